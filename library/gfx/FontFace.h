#pragma once
// Font faces: the shared glyph sets that fonts draw with.
//
// QvFontFace is the face interface, a resource of the text system's
// resource index (kind 4) and reference counted as one; QvFourBitFontFace is
// the one face format, a loaded "F4PM" file of 4-bit coverage glyphs:
//
//   0  4  magic "F4PM"
//   4  1  not read
//   5  1  line height in pixels
//   6  2  highest character code N
//   8  4 x (N + 1)  offset of each code's glyph record from the file start
//
// Glyph record: 0 character value (32 = a space: advances, draws nothing),
// 2..7 not read, 8 unpacked size in bytes, 12 packing flags (1 run-length,
// 2 one-bit, 0 plain), 13..15 not read, 16 width, 18 height, 20 x offset
// (signed), 21 y offset (signed), 22 advance, 24 pixel data.
//
// Unpacked pixels are 4-bit coverage (0 transparent .. 15 full), rows of
// width pixels back to back, two per byte, the even pixel in the high
// nibble.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "library/Resource.h"
#include "library/gfx/MultiByte.h"

class QvWideTable;

// Capability bits of a face.
enum : uint32_t {
    kFontCapColour = 2,       // accepts a colour
    kFontCapAntialias = 8,    // can be drawn anti-aliased
};

inline constexpr uint32_t kFontFaceKindFourBit = 4; // resource kind of a 4-bit face
inline constexpr uint32_t kFontFaceKindNone = 5;    // no face, or a face without data

struct QvGlyphMetrics {
    uint16_t advance = 0;
    uint16_t height = 0;
};

// The reference count is the resource's: it starts at 1 (the loader's
// reference, handed to whoever asked the index), the index keeps one while
// the entry stays loaded, and every font holding the face keeps one.
class QvFontFace : public QvResource {
public:
    QvFontFace() = default;

    // The next character code of a narrow text; advances the cursor by one
    // or two bytes and never past the terminator. The caller checks for the
    // terminator first.
    virtual uint16_t DecodeChar(const uint8_t*& cursor) const = 0;
    // True when the character under the cursor is cut by the terminator.
    virtual bool IsIncompleteChar(const uint8_t* cursor) const = 0;
    virtual uint16_t GetLastCode() const = 0;
    // {advance, line height}; {0, 0} for a code above the highest or when empty.
    virtual QvGlyphMetrics GetGlyphMetrics(uint16_t code) const = 0;
    virtual uint16_t GetLineHeight() const = 0;
    virtual uint32_t GetCapabilities() const = 0;
    virtual uint32_t GetKind() const = 0;

protected:
    ~QvFontFace() override = default;
};

// One glyph record read from a face, its pixel data still packed.
struct QvGlyphRecord {
    uint16_t character = 0;    // 32 = a space
    uint32_t unpackedSize = 0; // bytes of the unpacked 4-bit image
    uint8_t packing = 0;       // bit 0 run-length, bit 1 one-bit
    uint16_t width = 0;        // pixels, at most 255
    uint16_t height = 0;       // pixels
    int8_t xOffset = 0;        // from the pen
    int8_t yOffset = 0;
    uint16_t advance = 0;      // pixels
    const uint8_t* pixels = nullptr; // record + 24
    size_t pixelBytes = 0;     // bytes from pixels to the end of the file
};

inline constexpr uint8_t kGlyphPackRunLength = 1;
inline constexpr uint8_t kGlyphPackOneBit = 2;
inline constexpr size_t kGlyphRecordHeaderBytes = 24;

class QvFourBitFontFace final : public QvFontFace {
public:
    // An empty face: kind 5, capabilities 3, no glyphs.
    QvFourBitFontFace() = default;

    uint16_t DecodeChar(const uint8_t*& cursor) const override;
    bool IsIncompleteChar(const uint8_t* cursor) const override;
    uint16_t GetLastCode() const override;
    QvGlyphMetrics GetGlyphMetrics(uint16_t code) const override;
    uint16_t GetLineHeight() const override;
    uint32_t GetCapabilities() const override;
    uint32_t GetKind() const override;

    // The record of a code; false for a code above the highest, a glyph
    // left out at load, or when empty.
    bool GetGlyphRecord(uint16_t code, QvGlyphRecord& record) const;
    // The record's pixel data; null where GetGlyphRecord answers false.
    const uint8_t* GetGlyphPixels(uint16_t code) const;

    // The single-byte count L the face decodes with: the wide converter's
    // lead value, or 255 (every byte a single-byte code) when the face has
    // no converter.
    uint8_t GetSingleByteCount() const;
    // The language's wide converter the face decodes with, or null; no
    // reference added.
    const QvWideTable* GetWideConverter() const { return m_converter; }

private:
    friend int LoadFontFaceResource(const uint8_t*, size_t, QvWideTable*, QvFontFace**, const char*);
    ~QvFourBitFontFace() override;

    std::unique_ptr<uint8_t[]> m_image; // the whole file
    size_t m_size = 0;
    std::vector<uint8_t> m_drawable;    // per code 0..N: 1 when its glyph record passed the checks
    QvWideTable* m_converter = nullptr; // one reference held, or none
};

// Checks a whole "F4PM" file and builds a face holding a copy of it. The
// converter (the language's wide converter, resource 1, or null) gets a
// reference added and gives the face the lead value L its texts decode
// with. A glyph record that breaks the format (its offset inside the header
// or past the file, a width above 255, a packing byte outside 0 to 2, an
// unpacked size other than its width and height need, packed pixels that
// run past the file or, run-length packed, lack their end marker) is left
// out: that code draws as absent, like a code above the highest, and one
// log line naming source (the file's path, or null) counts them. 0 with
// *face set (one reference, the caller's); -1 with one log line naming
// source when the magic or the highest code's offset table does not agree
// with the file, or memory runs out.
int LoadFontFaceResource(const uint8_t* data, size_t size, QvWideTable* converter, QvFontFace** face,
                         const char* source = nullptr);

// Checks one glyph record at offset of a file of size bytes; on success
// fills record. Without a log line; the loader reports.
bool ReadGlyphRecord(const uint8_t* file, size_t size, size_t offset, QvGlyphRecord& record, const char** why);

// Unpacks a glyph's pixels into out (outBytes bytes), high nibble first.
// Run-length data is read only up to the record's pixel bytes and written
// only up to outBytes; pixels past the end of the stream are 0. Plain
// glyphs are copied. Returns false when the packed data ends early or would
// overrun out (out is still fully written).
bool UnpackGlyphPixels(const QvGlyphRecord& record, uint8_t* out, size_t outBytes);
