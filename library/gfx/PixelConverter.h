#pragma once
// Conversion of runs of pixels between two QvPixelFormats: truecolour to
// truecolour, palette indices to truecolour, truecolour to palette indices,
// and a fast path from the two decoder formats (24-bit RGB888, 32-bit
// ARGB8888) into 16-bit surfaces. Set up once per pair of formats, then
// reused for every row.
//
// Pixels are little-endian values of the format's byte count. A palette is
// 256 entries of {red, green, blue, flags}.
//
// Palette to truecolour: each 8-bit entry channel keeps its top bits when
// the destination channel is narrower, and fills the destination channel
// exactly when it is as wide. A destination channel wider than 8 bits gets
// the 8 entry bits at its top, the bits below left 0 (entry 255 gives 1020
// of a 10-bit channel): placed at the bottom instead, a full channel would
// show at a quarter of its intensity. No standard format has such a channel.
#include <cstdint>
#include <vector>

#include "library/gfx/Surface.h"

struct QvPaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
};
static_assert(sizeof(QvPaletteEntry) == 4, "a palette entry is 4 bytes: red, green, blue, flags");

class PixelConverterObject {
public:
    virtual ~PixelConverterObject() = default;
    // Both convert count pixels with the same result; forward runs from the
    // first pixel to the last, backward from the last to the first (the safe
    // order when a row is widened in place).
    virtual void ConvertForward(uint8_t* destination, const uint8_t* source, int32_t count) = 0;
    virtual void ConvertBackward(uint8_t* destination, const uint8_t* source, int32_t count) = 0;
};

// RGB888 or ARGB8888 into a 2-byte format, two pixels per 32-bit word. An
// odd last pixel is not converted; it only narrows (backward does nothing).
class FastPairConverter final : public PixelConverterObject {
public:
    void SetUp(const QvPixelFormat& destination, bool source24Bit);
    void ConvertForward(uint8_t* destination, const uint8_t* source, int32_t count) override;
    void ConvertBackward(uint8_t* destination, const uint8_t* source, int32_t count) override;

private:
    bool m_source24 = false;
    uint32_t m_alphaValue = 0;  // ORed into every pair (both halves)
    uint32_t m_shift[4] = {};   // red, green, blue, alpha: left rotation of a byte pair
    uint32_t m_byteMask[4] = {}; // the channel's kept top bits, in both 16-bit halves
    bool m_to565 = false;       // destination is RGB565: the SIMD loops apply
};

class TrueColourConverter final : public PixelConverterObject {
public:
    void SetUp(const QvPixelFormat& source, const QvPixelFormat& destination);
    void ConvertForward(uint8_t* destination, const uint8_t* source, int32_t count) override;
    void ConvertBackward(uint8_t* destination, const uint8_t* source, int32_t count) override;

    // One pixel by the plain rule (also the reference of the fast loops).
    uint32_t ConvertOne(uint32_t pixel) const;

private:
    enum class Path { General, From565To8888, From8888To565, From888To565 };
    uint32_t m_rotation[4] = {};       // right rotation per channel
    uint32_t m_sourceMask[4] = {};
    uint32_t m_destinationMask[4] = {};
    uint32_t m_sourceWidth[4] = {};    // bits of each source channel
    uint32_t m_repeatSteps[4] = {};    // doublings that fill a widened channel
    uint32_t m_destinationBytes = 0;
    uint32_t m_sourceBytes = 0;
    uint32_t m_alphaFill = 0;
    Path m_path = Path::General;
};

class PaletteToTrueColourConverter final : public PixelConverterObject {
public:
    void SetUp(const QvPaletteEntry* palette, const QvPixelFormat& destination);
    void ConvertForward(uint8_t* destination, const uint8_t* source, int32_t count) override;
    void ConvertBackward(uint8_t* destination, const uint8_t* source, int32_t count) override;

private:
    uint32_t m_rightShift[3] = {};
    uint32_t m_leftShift[3] = {};
    uint32_t m_destinationMask[3] = {};
    uint32_t m_alphaFill = 0;
    uint32_t m_destinationBytes = 0;
    QvPaletteEntry m_palette[256];
    uint32_t m_pixelOf[256] = {}; // each index's finished pixel value
    uint16_t m_pixel16[256] = {}; // the same, for 2-byte destinations
};

class TrueColourToPaletteConverter final : public PixelConverterObject {
public:
    ~TrueColourToPaletteConverter() override;
    void SetUp(const QvPixelFormat& source, const QvPaletteEntry* palette);
    void ConvertForward(uint8_t* destination, const uint8_t* source, int32_t count) override;
    void ConvertBackward(uint8_t* destination, const uint8_t* source, int32_t count) override;

    // How many times the nearest-colour table has been built (for tests).
    int32_t TableBuilds() const { return m_tableBuilds; }
    bool HasTable() const { return m_table != nullptr; }

private:
    uint8_t Convert(uint32_t pixel) const;

    QvPaletteEntry m_palette[256];
    // The colours the table was built from: the table is keyed by the
    // palette's contents, so an entry edited in place rebuilds it.
    QvPaletteEntry m_tablePalette[256];
    bool m_tableValid = false;
    uint8_t* m_table = nullptr; // 32 x 32 x 32 entries, index r5 << 10 | g5 << 5 | b5
    int32_t m_tableBuilds = 0;
    uint32_t m_sourceMask[3] = {};
    uint32_t m_rightShift[3] = {};
    uint32_t m_leftShift[3] = {};
    uint32_t m_targetMask[3] = {};
    uint32_t m_sourceBytes = 0;
    bool m_from8888 = false; // source is ARGB8888/XRGB8888: the unrolled loop applies
};

// The index of the palette entry nearest by squared distance; the first of
// equally near entries.
uint8_t FindNearestPaletteIndex(const QvPaletteEntry* palette, uint32_t red, uint32_t green, uint32_t blue);

class PixelConverter {
public:
    enum Kind : int32_t { FastPair = 0, TrueColour = 1, PaletteToTrueColour = 2, TrueColourToPalette = 3, None = 4 };

    PixelConverter() = default;
    ~PixelConverter() { Reset(); }
    PixelConverter(const PixelConverter&) = delete;
    PixelConverter& operator=(const PixelConverter&) = delete;

    // Chooses and prepares the converter for this pair of formats.
    void SetFormats(const QvPixelFormat& destination, const QvPixelFormat& source, const QvPaletteEntry* palette,
                    int32_t count);
    // Backward when the source has fewer bytes per pixel than the
    // destination, else forward. Converts nothing while there is no object.
    void ConvertPixels(uint8_t* destination, const uint8_t* source, int32_t count);
    // rows of count pixels, each pointer stepping by its pitch; a null
    // destination converts in place.
    void ConvertRect(uint8_t* destination, const uint8_t* source, int32_t destinationPitch, int32_t sourcePitch,
                     int32_t rows, int32_t count);
    void Reset();

    Kind GetKind() const { return m_kind; }
    PixelConverterObject* GetObject() const { return m_object; }

private:
    PixelConverterObject* m_object = nullptr;
    uint32_t m_sourceBytes = 0;
    uint32_t m_destinationBytes = 0;
    Kind m_kind = None;
};

// Copies source into destination, converting between formats through the
// library's one global converter. 0, or -1 when either has no data.
int CopySurfaceConverted(QvSurface& destination, const QvSurface& source, const QvPaletteEntry* palette);
