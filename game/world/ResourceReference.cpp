/*
 * Turns a stored resource description into a compact reference and writes that reference back out
 * as bytes. FromBytes decodes the block, Set packs the values its kind needs into the byte area
 * through the little-endian setters, and ToBytes stores the result. Set leaves bytes it does not
 * write as they were, so a reused reference needs Clear first if no old parameters may remain.
 */
#include "game/world/ResourceReference.h"

#include "library/ByteStream.h"

ResourceParameters ResourceParameters::FromBytes(const uint8_t bytes[kStoredSize])
{
    // The reads follow the stored order: three 32-bit fields, two 16-bit ones and four bytes make
    // 20.
    ByteReader reader(bytes, kStoredSize);
    ResourceParameters p;
    p.Flags = reader.U32();
    p.Value1 = reader.I32();
    p.Value2 = reader.I32();
    p.Value3 = reader.U16();
    p.Value4 = reader.U16();
    p.Kind = reader.U8();
    p.Value5 = reader.U8();
    p.Value6 = reader.U8();
    p.Unused = reader.U8();
    return p;
}

void ResourceReference::Clear()
{
    *this = ResourceReference{};
}

uint16_t ResourceReference::ParameterU16(int offset) const
{
    // The low byte comes first: 0x34, 0x12 reads as 0x1234. Offset + 1 must stay inside the area.
    return uint16_t(Parameters[offset] | (Parameters[offset + 1] << 8));
}

uint32_t ResourceReference::ParameterU32(int offset) const
{
    return uint32_t(ParameterU16(offset)) | (uint32_t(ParameterU16(offset + 2)) << 16);
}

void ResourceReference::SetParameterU16(int offset, uint16_t value)
{
    Parameters[offset] = uint8_t(value);
    Parameters[offset + 1] = uint8_t(value >> 8);
}

void ResourceReference::SetParameterU32(int offset, uint32_t value)
{
    SetParameterU16(offset, uint16_t(value));
    SetParameterU16(offset + 2, uint16_t(value >> 16));
}

void ResourceReference::SetParameterU8(int offset, uint8_t value)
{
    Parameters[offset] = value;
}

void ResourceReference::Set(uint32_t handle, const ResourceParameters& p)
{
    Handle = handle;
    switch (p.Kind) {
    case 1:
    case 2:
    case 3:
        SetParameterU32(0, uint32_t(p.Value1));
        SetParameterU32(4, uint32_t(p.Value2));
        // Written as 16 bits, so byte 9 becomes 0.
        SetParameterU16(8, uint16_t(p.Value3 & 0xFF));
        break;
    case 5:
        SetParameterU32(0, uint32_t(p.Value1));
        SetParameterU16(4, uint16_t(uint32_t(p.Value2) & 0xFF));
        break;
    case 6:
        SetParameterU16(0, p.Value3);
        SetParameterU16(2, p.Value4);
        SetParameterU16(4, uint16_t(uint32_t(p.Value2)));
        SetParameterU16(6, uint16_t(uint32_t(p.Value1)));
        SetParameterU8(8, p.Value5);
        SetParameterU8(9, p.Value6);
        break;
    case 7:
        SetParameterU32(0, uint32_t(p.Value1));
        break;
    // Kinds 4 and 8 also end here, but the range test below still stores their kind and flags.
    default:
        break;
    }
    if (p.Kind >= 1 && p.Kind <= 8) {
        Kind = p.Kind;
        Flags = p.Flags;
    }
    // Tests the stored kind, not the one passed in, so an earlier kind still sets the bit.
    if (Kind != 0)
        Flags |= 1u;
}

void ResourceReference::ToBytes(uint8_t out[kStoredSize]) const
{
    ByteWriter writer;
    // The order is the stored layout: 10 + 1 + 4 * 4 = 27 bytes.
    writer.Bytes(Parameters, kParameterBytes);
    writer.U8(Kind);
    writer.U32(Flags);
    writer.U32(Handle);
    writer.U32(UserWord1);
    writer.U32(UserWord2);
    const std::vector<uint8_t>& bytes = writer.Data();
    for (int i = 0; i < kStoredSize; ++i)
        out[i] = bytes[size_t(i)];
}
