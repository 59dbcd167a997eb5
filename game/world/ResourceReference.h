#pragma once
// ResourceReference: the compact form in which the game names an engine
// resource (a mesh, a texture, an effect) to the engine: the handle that the
// engine answered for the resource's name and the parameters of the
// resource description, laid out by kind.
//
// A resource description in the world data files is a 64-byte name and a
// 20-byte parameter block (ResourceParameters). The reference keeps the
// kind's parameters in a 10-byte area whose layout depends on the kind; the
// area is held as bytes (little-endian fields at fixed offsets) so that a
// later Set of another kind overlays exactly the bytes it writes and leaves
// the rest, as the stored form does.
#include <cstdint>

// The 20-byte parameter block of a resource description.
struct ResourceParameters {
    uint32_t Flags = 0;
    int32_t Value1 = 0;
    int32_t Value2 = 0;
    uint16_t Value3 = 0;
    uint16_t Value4 = 0;
    uint8_t Kind = 0;   // 0 = no resource, 1..8
    uint8_t Value5 = 0;
    uint8_t Value6 = 0;
    uint8_t Unused = 0;

    static constexpr int kStoredSize = 20;
    // Reads the block from 20 stored bytes.
    static ResourceParameters FromBytes(const uint8_t bytes[kStoredSize]);
};

struct ResourceReference {
    static constexpr int kParameterBytes = 10;
    static constexpr int kStoredSize = 27;  // parameters, kind, flags, handle, two user words

    // The kind parameters, by kind (offsets in this area):
    //  1, 2, 3: Value1 (0, 32-bit), Value2 (4, 32-bit), Value3's low byte (8, 16-bit)
    //  5:       Value1 (0, 32-bit), Value2's low byte (4, 16-bit)
    //  6:       Value3 (0), Value4 (2), Value2's low half (4), Value1's low half (6),
    //           all 16-bit; Value5 (8) and Value6 (9), bytes
    //  7:       Value1 (0, 32-bit)
    //  4, 8:    none; the area is not written
    uint8_t Parameters[kParameterBytes] = {};
    uint8_t Kind = 0;        // 0 = none, 1..8
    uint32_t Flags = 0;      // the description's flags; bit 0 set when Kind is not 0
    uint32_t Handle = 0;     // the engine's answer for the resource name
    uint32_t UserWord1 = 0;  // written by the reference's user
    uint32_t UserWord2 = 0;

    // Every field and the whole parameter area become 0.
    void Clear();
    // Stores the handle; for kinds 1..8 also the kind, the kind parameters
    // and the flags; a kind of 0 or above 8 leaves those as they were. Last,
    // bit 0 of the flags is set when the stored kind is not 0.
    void Set(uint32_t handle, const ResourceParameters& parameters);

    // Little-endian fields of the parameter area.
    uint16_t ParameterU16(int offset) const;
    uint32_t ParameterU32(int offset) const;
    void SetParameterU16(int offset, uint16_t value);
    void SetParameterU32(int offset, uint32_t value);
    void SetParameterU8(int offset, uint8_t value);

    // The 27-byte stored form, field by field.
    void ToBytes(uint8_t out[kStoredSize]) const;
};
