/*
 * Loads a font resource into a private copy and serves its glyph records and 4-bit coverage
 * pixels. Loading checks the header, the offset table and every glyph record, and notes for each
 * code whether it can be drawn; later lookups read the copy without repeating those checks.
 * Unpacking brings raw, run-length and one-bit glyphs to the same layout, two pixels per byte with
 * the high nibble first. Checking and unpacking share one run-length walker, so they agree on
 * where a stream ends.
 */
#include "library/gfx/FontFace.h"

#include <cstring>
#include <new>
#include <vector>

#include "library/ByteStream.h"
#include "library/CharMap.h"
#include "library/Log.h"

namespace {

// The glyph offset table starts right after these bytes. The code here reads the magic at 0, the
// line height at 5 and the highest code at 6.
constexpr size_t kHeaderBytes = 8;

// Low byte first: 0x34, 0x12 gives 0x1234. Building the value from bytes needs no alignment and
// does not depend on the host's byte order.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Bytes of unpacked 4-bit pixels a glyph of this size needs.
uint64_t NeededBytes(uint32_t width, uint32_t height) { return (uint64_t(width) * height + 1) / 2; }

// Bytes of one-bit data that unpack to twice unpackedSize pixels.
uint64_t OneBitBytes(uint32_t unpackedSize) { return (uint64_t(unpackedSize) * 2 + 7) / 8; }

// Reads nibbles high first from bytes [0, size).
struct NibbleReader {
    const uint8_t* data;
    size_t nibbles; // 2 x size
    size_t at = 0;
    bool Next(uint32_t& v)
    {
        if (at >= nibbles)
            return false;
        const uint8_t b = data[at >> 1];
        // Byte 0xA3 yields 10 and then 3.
        v = (at & 1) ? (b & 0x0F) : (b >> 4);
        ++at;
        return true;
    }
};

// Walks a run-length stream: calls put(value, count) for each run. Returns
// 1 when the end marker was reached, 0 when the data ended first, -1 when
// the pixels would pass limit (put is not called for the overflowing run).
template <class Put> int WalkRunLength(const uint8_t* data, size_t size, uint64_t limit, Put put)
{
    NibbleReader in{data, size * 2};
    uint64_t written = 0;
    for (;;) {
        uint32_t v;
        if (!in.Next(v))
            return 0;
        // A nonzero nibble is one pixel. A zero is followed by a count and a value, and a count of
        // zero ends the stream. Nibbles 5, 0 3 15, 0 0 give one pixel of 5, three of 15, then the
        // end; a pixel of value 0 needs the run form.
        uint32_t count = 1;
        if (v == 0) {
            if (!in.Next(count))
                return 0;
            if (count == 0)
                return 1;
            if (!in.Next(v))
                return 0;
        }
        // Checked before put is called, so put can write its whole run without bounds checks of
        // its own.
        if (written + count > limit)
            return -1;
        put(v, count, written);
        written += count;
    }
}

} // namespace

bool ReadGlyphRecord(const uint8_t* file, size_t size, size_t offset, QvGlyphRecord& record, const char** why)
{
    // offset is compared with size first, since size - offset is unsigned and would wrap to a huge
    // number.
    if (offset > size || size - offset < kGlyphRecordHeaderBytes) {
        *why = "glyph record outside the file";
        return false;
    }
    ByteReader in(file + offset, size - offset);
    QvGlyphRecord r;
    r.character = in.U16();
    in.Skip(6);
    r.unpackedSize = in.U32();
    r.packing = in.U8();
    in.Skip(3);
    r.width = in.U16();
    r.height = in.U16();
    r.xOffset = in.I8();
    r.yOffset = in.I8();
    r.advance = in.U16();
    // Points into the caller's buffer, which must outlive the record. pixelBytes reaches to the
    // end of the file, not to the end of this glyph, so the checks below guard against leaving the
    // file.
    r.pixels = file + offset + kGlyphRecordHeaderBytes;
    r.pixelBytes = size - offset - kGlyphRecordHeaderBytes;
    if (r.width > 255) {
        *why = "glyph wider than 255 pixels";
        return false;
    }
    // Refusing 3 also means the run-length and one-bit flags are never both set in an accepted
    // record.
    if (r.packing > kGlyphPackOneBit) {
        *why = "packing byte outside 0 to 2";
        return false;
    }
    // A 7 by 5 glyph has 35 pixels and needs 18 bytes. Those 18 bytes hold 36 pixels, so its
    // one-bit form takes (36 + 7) / 8 = 5 bytes.
    if (r.unpackedSize != NeededBytes(r.width, r.height)) {
        *why = "unpacked size does not match the glyph's width and height";
        return false;
    }
    if (r.packing & kGlyphPackOneBit) {
        if (OneBitBytes(r.unpackedSize) > r.pixelBytes) {
            *why = "one-bit pixels run past the file";
            return false;
        }
    } else if (r.packing & kGlyphPackRunLength) {
        // Walks the stream with an empty callback, only to learn that it ends within the file and
        // the glyph. An early end marker is accepted.
        const int end = WalkRunLength(r.pixels, r.pixelBytes, uint64_t(r.unpackedSize) * 2,
                                      [](uint32_t, uint32_t, uint64_t) {});
        if (end != 1) {
            *why = end == 0 ? "run-length pixels run past the file" : "run-length pixels overflow the glyph";
            return false;
        }
    } else if (r.unpackedSize > r.pixelBytes) {
        *why = "pixels run past the file";
        return false;
    }
    // The caller's record is written only on success; on failure only *why is set.
    record = r;
    return true;
}

bool UnpackGlyphPixels(const QvGlyphRecord& record, uint8_t* out, size_t outBytes)
{
    // The one-bit and run-length paths OR their nibbles in, so the buffer must start at zero. This
    // also leaves pixels after an early end marker blank.
    std::memset(out, 0, outBytes);
    const uint64_t outNibbles = uint64_t(outBytes) * 2;
    if (record.packing & kGlyphPackOneBit) {
        // A set bit is coverage 15; twice the unpacked size in pixels.
        uint64_t pixels = uint64_t(record.unpackedSize) * 2;
        bool whole = true;
        if (pixels > outNibbles) {
            pixels = outNibbles;
            whole = false;
        }
        // When the output or the data is too short, as many pixels as fit are still written and
        // the result is false.
        if ((pixels + 7) / 8 > record.pixelBytes) {
            pixels = uint64_t(record.pixelBytes) * 8;
            whole = false;
        }
        // Bits are read from the top down. Pixel 9 tests mask 0x40 of byte 1 and sets the low
        // nibble of out[4].
        for (uint64_t i = 0; i < pixels; ++i)
            if (record.pixels[i >> 3] & (0x80 >> (i & 7)))
                out[i >> 1] |= (i & 1) ? 0x0F : 0xF0;
        return whole;
    }
    if (record.packing & kGlyphPackRunLength) {
        const int end = WalkRunLength(record.pixels, record.pixelBytes, outNibbles,
                                      [out](uint32_t v, uint32_t count, uint64_t at) {
                                          for (uint64_t i = at; i < at + count; ++i)
                                              out[i >> 1] |= static_cast<uint8_t>((i & 1) ? v : (v << 4));
                                      });
        return end == 1;
    }
    // Raw pixels already have the output layout, so a copy is enough; true means that out was
    // filled completely.
    const size_t n = record.pixelBytes < outBytes ? record.pixelBytes : outBytes;
    std::memcpy(out, record.pixels, n);
    return n == outBytes;
}

QvFourBitFontFace::~QvFourBitFontFace()
{
    // Gives back the reference taken in LoadFontFaceResource.
    if (m_converter != nullptr)
        m_converter->Release();
}

uint8_t QvFourBitFontFace::GetSingleByteCount() const
{
    return m_converter != nullptr ? m_converter->GetLeadValue() : 255;
}

uint16_t QvFourBitFontFace::DecodeChar(const uint8_t*& cursor) const
{
    return DecodeMultiByteChar(cursor, GetSingleByteCount());
}

bool QvFourBitFontFace::IsIncompleteChar(const uint8_t* cursor) const
{
    return IsIncompleteMultiByteChar(cursor, GetSingleByteCount());
}

// This is the highest code itself, not a count, so the tables hold one entry more.
uint16_t QvFourBitFontFace::GetLastCode() const { return m_image ? Get16(m_image.get() + 6) : 0; }

uint16_t QvFourBitFontFace::GetLineHeight() const { return m_image ? m_image[5] : 0; }

uint32_t QvFourBitFontFace::GetCapabilities() const { return m_image ? 14 : 3; }

uint32_t QvFourBitFontFace::GetKind() const { return m_image ? kFontFaceKindFourBit : kFontFaceKindNone; }

bool QvFourBitFontFace::GetGlyphRecord(uint16_t code, QvGlyphRecord& record) const
{
    // The order matters: m_drawable has entries only up to the last code, so the code must be
    // compared before it is used as an index.
    if (!m_image || code > GetLastCode() || !m_drawable[code])
        return false;
    const uint8_t* image = m_image.get();
    const size_t offset = Get32(image + kHeaderBytes + size_t(code) * 4);
    // Every record was checked when the face was loaded.
    const uint8_t* p = image + offset;
    record.character = Get16(p);
    record.unpackedSize = Get32(p + 8);
    record.packing = p[12];
    record.width = Get16(p + 16);
    record.height = Get16(p + 18);
    record.xOffset = static_cast<int8_t>(p[20]);
    record.yOffset = static_cast<int8_t>(p[21]);
    record.advance = Get16(p + 22);
    record.pixels = p + kGlyphRecordHeaderBytes;
    record.pixelBytes = m_size - offset - kGlyphRecordHeaderBytes;
    return true;
}

const uint8_t* QvFourBitFontFace::GetGlyphPixels(uint16_t code) const
{
    QvGlyphRecord record;
    return GetGlyphRecord(code, record) ? record.pixels : nullptr;
}

QvGlyphMetrics QvFourBitFontFace::GetGlyphMetrics(uint16_t code) const
{
    QvGlyphRecord record;
    // A code that cannot be drawn gets default metrics, without the face's line height.
    if (!GetGlyphRecord(code, record))
        return {};
    return {record.advance, GetLineHeight()};
}

// Returns 0 with a new face in *face, or -1 with *face left as it was. The data is copied, so the
// caller's buffer is not needed afterwards.
int LoadFontFaceResource(const uint8_t* data, size_t size, QvWideTable* converter, QvFontFace** face,
                         const char* source)
{
    if (face == nullptr)
        return -1;
    const char* why = nullptr;
    uint32_t lastCode = 0;
    if (data == nullptr || size < kHeaderBytes || std::memcmp(data, "F4PM", 4) != 0) {
        why = "short file or bad magic";
    } else {
        lastCode = Get16(data + 6);
        // The last code is inclusive, hence the + 1: a last code of 255 needs 8 + 256 * 4 = 1032
        // bytes.
        if (kHeaderBytes + (uint64_t(lastCode) + 1) * 4 > size)
            why = "glyph offset table runs past the file";
    }
    if (why != nullptr) {
        LogMessage("Font face %s: %s\n", ResourceSourceName(source), why);
        return -1;
    }
    // A glyph that breaks the format draws as absent (like a code above the
    // highest: no room, no pixels); the face keeps every other glyph.
    const uint64_t tableEnd = kHeaderBytes + (uint64_t(lastCode) + 1) * 4;
    std::vector<uint8_t> drawable(size_t(lastCode) + 1, 0);
    uint32_t rejected = 0, firstRejected = 0;
    const char* firstWhy = nullptr;
    // The counter is wider than the 16-bit code, so the loop still ends when lastCode is 65535.
    for (uint32_t code = 0; code <= lastCode; ++code) {
        const uint32_t offset = Get32(data + kHeaderBytes + size_t(code) * 4);
        const char* glyphWhy = nullptr;
        QvGlyphRecord record;
        // An offset below the table's end would read header or table bytes as a glyph.
        if (offset < tableEnd)
            glyphWhy = "glyph record inside the header";
        else
            ReadGlyphRecord(data, size, offset, record, &glyphWhy);
        // ReadGlyphRecord sets the reason on each failure, so a null reason stands for success
        // here.
        if (glyphWhy == nullptr) {
            drawable[code] = 1;
        } else if (rejected++ == 0) {
            firstRejected = code;
            firstWhy = glyphWhy;
        }
    }
    auto* loaded = new (std::nothrow) QvFourBitFontFace();
    uint8_t* image = loaded != nullptr ? new (std::nothrow) uint8_t[size] : nullptr;
    // image is also null when the face itself could not be allocated, so one test covers both
    // failures, and deleting a null pointer does nothing.
    if (image == nullptr) {
        delete loaded;
        LogMessage("Font face %s: out of memory\n", ResourceSourceName(source));
        return -1;
    }
    if (rejected != 0)
        LogMessage("Font face %s: %u of its %u glyphs cannot be drawn and are left out (code %u: %s)\n",
                   ResourceSourceName(source), rejected, lastCode + 1, firstRejected, firstWhy);
    // The copy holds the same bytes that were just checked, so the offsets and the drawable marks
    // stay true for it.
    std::memcpy(image, data, size);
    loaded->m_image.reset(image);
    loaded->m_size = size;
    loaded->m_drawable = std::move(drawable);
    if (converter != nullptr) {
        converter->AddRef();
        loaded->m_converter = converter;
    }
    *face = loaded;
    return 0;
}
