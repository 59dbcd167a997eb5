#include "library/gfx/GlyphWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "library/gfx/Draw.h"

namespace {

// The unpack buffer shared by every writer (main thread only). It starts at
// 2048 bytes and only grows.
std::vector<uint8_t>& GlyphScratch()
{
    static std::vector<uint8_t> scratch;
    return scratch;
}

inline uint32_t Coverage(const uint8_t* pixels, uint32_t index)
{
    const uint8_t b = pixels[index >> 1];
    return (index & 1) ? (b & 0x0F) : (b >> 4);
}

// Calls op(pixel value, coverage) for every visible glyph pixel of non-zero
// coverage and stores the value back. P is the pixel type (uint16_t or
// uint32_t).
template <class P, class Op> void WalkRun(const GlyphRun& run, const QvDrawState& state, Op op)
{
    const int32_t pitch = state.surface->pitch;
    const int32_t w = run.source.right - run.source.left;
    for (int32_t gy = run.source.top; gy < run.source.bottom; ++gy) {
        uint8_t* row = state.origin + static_cast<ptrdiff_t>(run.destination.y + gy - run.source.top) * pitch +
                       static_cast<ptrdiff_t>(run.destination.x) * static_cast<ptrdiff_t>(sizeof(P));
        uint32_t index = static_cast<uint32_t>(gy) * run.width + static_cast<uint32_t>(run.source.left);
        for (int32_t i = 0; i < w; ++i, ++index) {
            // Coverage 0 leaves the pixel alone in every writer.
            const uint32_t n = Coverage(run.pixels, index);
            if (n == 0)
                continue;
            P value;
            std::memcpy(&value, row + i * sizeof(P), sizeof(P));
            op(value, n);
            std::memcpy(row + i * sizeof(P), &value, sizeof(P));
        }
    }
}

// The font colour's channels reduced to the target's widths.
struct Channels {
    int32_t r, g, b;
};
Channels Reduce(uint32_t colour, int rBits, int gBits, int bBits)
{
    return {static_cast<int32_t>(((colour >> 16) & 0xFF) >> (8 - rBits)),
            static_cast<int32_t>(((colour >> 8) & 0xFF) >> (8 - gBits)),
            static_cast<int32_t>((colour & 0xFF) >> (8 - bBits))};
}

// M + floor(trunc(S x (K - M) x n / 15) / S) with S = 1 << scaleShift.
inline int32_t BlendChannel(int32_t m, int32_t k, uint32_t n, int scaleShift)
{
    const int64_t d = (int64_t(k - m) * (int64_t(1) << scaleShift) * int64_t(n)) / 15;
    return m + static_cast<int32_t>(d >> scaleShift);
}

// A 16- or 32-bit layout: channel positions and widths and the scale of
// each channel's blend.
struct Layout {
    int rShift, rBits, rScale;
    int gShift, gBits, gScale;
    int bShift, bBits, bScale;
    uint32_t keep; // bits left unchanged by the blend
};

constexpr Layout k555{10, 5, 3, 5, 5, 5, 0, 5, 0, 0x8000};
constexpr Layout k565{11, 5, 3, 5, 6, 5, 0, 5, 0, 0};
constexpr Layout k4444{8, 4, 8, 4, 4, 4, 0, 4, 0, 0xF000};
constexpr Layout k8888{16, 8, 16, 8, 8, 8, 0, 8, 0, 0xFF000000};

// The blended value of every channel value M at every coverage n for one
// colour, so that a pixel costs three look-ups. One set per layout, kept
// for the colour last drawn (glyphs are drawn on the main thread only).
struct BlendTables {
    bool valid = false;
    Channels colour{};
    uint8_t r[16][256];
    uint8_t g[16][256];
    uint8_t b[16][256];
};

template <const Layout& l> const BlendTables& TablesFor(const Channels& k)
{
    static BlendTables t;
    if (t.valid && t.colour.r == k.r && t.colour.g == k.g && t.colour.b == k.b)
        return t;
    for (uint32_t n = 0; n < 16; ++n) {
        for (int32_t m = 0; m < (1 << l.rBits); ++m)
            t.r[n][m] = static_cast<uint8_t>(BlendChannel(m, k.r, n, l.rScale));
        for (int32_t m = 0; m < (1 << l.gBits); ++m)
            t.g[n][m] = static_cast<uint8_t>(BlendChannel(m, k.g, n, l.gScale));
        for (int32_t m = 0; m < (1 << l.bBits); ++m)
            t.b[n][m] = static_cast<uint8_t>(BlendChannel(m, k.b, n, l.bScale));
    }
    t.colour = k;
    t.valid = true;
    return t;
}

template <class P, const Layout& l> int Blend(const GlyphRun& run, const QvDrawState& state)
{
    const Channels k = Reduce(run.font->GetColour().colour, l.rBits, l.gBits, l.bBits);
    constexpr uint32_t rMax = (1u << l.rBits) - 1, gMax = (1u << l.gBits) - 1, bMax = (1u << l.bBits) - 1;
    const BlendTables& t = TablesFor<l>(k);
    WalkRun<P>(run, state, [&t](P& value, uint32_t n) {
        if (n == 0)
            return;
        const uint32_t v = value;
        const uint32_t r = t.r[n][(v >> l.rShift) & rMax];
        const uint32_t g = t.g[n][(v >> l.gShift) & gMax];
        const uint32_t b = t.b[n][(v >> l.bShift) & bMax];
        value = static_cast<P>((v & l.keep) | (r << l.rShift) | (g << l.gShift) | (b << l.bShift));
    });
    return 0;
}

} // namespace

int QvGlyphWriterBase::WriteOther(const GlyphRun&, const QvDrawState&) const { return -1; }

int QvGlyphWriterBase::RenderGlyph(QvPoint position, uint16_t code, QvRect* outBox, const QvFont& font) const
{
    const QvDrawState& state = GetDrawState();
    const QvSurface* target = state.surface;
    QvFontFace* face = font.PeekFace();
    if (face == nullptr || face->GetKind() != kFontFaceKindFourBit)
        return -1;
    if (target == nullptr || target->format.palettised != 0 || state.origin == nullptr)
        return -1;
    const auto* fourBit = static_cast<const QvFourBitFontFace*>(face);
    QvGlyphRecord record;
    if (!fourBit->GetGlyphRecord(code, record))
        return -1;
    if (record.character == 32) {
        if (outBox != nullptr)
            outBox->Set(position.x, position.y, position.x, position.y);
        return 0;
    }

    // Place and clip, in 64 bits so that no far pen wraps.
    const int64_t px = int64_t(position.x) + record.xOffset;
    const int64_t py = int64_t(position.y) + record.yOffset;
    const QvRect& clip = state.clip;
    const int64_t left = std::max<int64_t>(px, clip.left);
    const int64_t top = std::max<int64_t>(py, clip.top);
    const int64_t right = std::max<int64_t>(std::min<int64_t>(px + record.width, clip.right), left);
    const int64_t bottom = std::max<int64_t>(std::min<int64_t>(py + record.height, clip.bottom), top);
    if (right == left || bottom == top)
        return -1;

    const uint8_t* pixels = record.pixels;
    if (record.packing != 0) {
        std::vector<uint8_t>& scratch = GlyphScratch();
        if (scratch.size() < std::max<size_t>(2048, record.unpackedSize))
            scratch.resize(std::max<size_t>(2048, record.unpackedSize));
        UnpackGlyphPixels(record, scratch.data(), record.unpackedSize);
        pixels = scratch.data();
    }

    GlyphRun run;
    run.destination = {static_cast<int32_t>(left), static_cast<int32_t>(top)};
    run.pixels = pixels;
    run.bytesPerRow = (record.width + 1u) / 2;
    run.source.Set(static_cast<int32_t>(left - px), static_cast<int32_t>(top - py),
                   static_cast<int32_t>(right - px), static_cast<int32_t>(bottom - py));
    run.font = &font;
    run.width = static_cast<uint8_t>(record.width);
    if (outBox != nullptr)
        outBox->Set(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                    static_cast<int32_t>(bottom));

    const QvPixelFormat& f = target->format;
    if (f.Equals(PixelFormatARGB1555) || f.Equals(PixelFormatRGB555))
        return Write555(run, state);
    if (f.Equals(PixelFormatRGB565))
        return Write565(run, state);
    if (f.Equals(PixelFormatARGB4444))
        return Write4444(run, state);
    if (f.Equals(PixelFormatARGB8888) || f.Equals(PixelFormatXRGB8888))
        return Write32(run, state);
    return WriteOther(run, state);
}

int QvBlendColourWriter::Write555(const GlyphRun& run, const QvDrawState& state) const
{
    return Blend<uint16_t, k555>(run, state);
}
int QvBlendColourWriter::Write565(const GlyphRun& run, const QvDrawState& state) const
{
    return Blend<uint16_t, k565>(run, state);
}
int QvBlendColourWriter::Write4444(const GlyphRun& run, const QvDrawState& state) const
{
    return Blend<uint16_t, k4444>(run, state);
}
int QvBlendColourWriter::Write32(const GlyphRun& run, const QvDrawState& state) const
{
    return Blend<uint32_t, k8888>(run, state);
}

int QvSolidColourWriter::Write555(const GlyphRun& run, const QvDrawState& state) const
{
    const Channels k = Reduce(run.font->GetColour().colour, 5, 5, 5);
    const uint16_t pixel = static_cast<uint16_t>(0x8000 | (k.r << 10) | (k.g << 5) | k.b);
    WalkRun<uint16_t>(run, state, [pixel](uint16_t& v, uint32_t n) {
        if (n >= 8)
            v = pixel;
    });
    return 0;
}

int QvSolidColourWriter::Write565(const GlyphRun& run, const QvDrawState& state) const
{
    const Channels k = Reduce(run.font->GetColour().colour, 5, 6, 5);
    const uint16_t pixel = static_cast<uint16_t>((k.r << 11) | (k.g << 5) | k.b);
    WalkRun<uint16_t>(run, state, [pixel](uint16_t& v, uint32_t n) {
        if (n >= 8)
            v = pixel;
    });
    return 0;
}

int QvSolidColourWriter::Write4444(const GlyphRun& run, const QvDrawState& state) const
{
    const Channels k = Reduce(run.font->GetColour().colour, 4, 4, 4);
    const uint16_t rgb = static_cast<uint16_t>((k.r << 8) | (k.g << 4) | k.b);
    WalkRun<uint16_t>(run, state, [rgb](uint16_t& v, uint32_t n) {
        if (n != 0)
            v = static_cast<uint16_t>(rgb | (n << 12));
    });
    return 0;
}

int QvSolidColourWriter::Write32(const GlyphRun& run, const QvDrawState& state) const
{
    const uint32_t rgb = run.font->GetColour().colour & 0xFFFFFF;
    WalkRun<uint32_t>(run, state, [rgb](uint32_t& v, uint32_t n) {
        if (n != 0)
            v = rgb | ((n * 17) << 24);
    });
    return 0;
}

namespace {
const QvSolidColourWriter g_solidColourWriter;
const QvBlendColourWriter g_blendColourWriter;
} // namespace

const QvGlyphWriter* const GlyphWriterTable[kGlyphWriterTableSize] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, &g_solidColourWriter, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &g_blendColourWriter, nullptr,
};

int QvFontWriter::SetFont(const QvFont& font)
{
    m_writer = nullptr;
    const uint32_t mode = font.GetColourMode();
    const uint32_t kind = font.GetFaceKind();
    if (mode >= kFontModeUnset || kind >= kFontFaceKindNone)
        return -1;
    m_font = font;
    const uint32_t aa = font.GetAntialiasing() != 0 ? 1 : 0;
    m_writer = GlyphWriterTable[(aa * 5 + kind) * 3 + mode];
    return m_writer != nullptr ? 0 : -1;
}

int QvFontWriter::RenderGlyph(QvPoint position, uint16_t code, QvRect* outBox) const
{
    if (m_writer == nullptr)
        return -1;
    return m_writer->RenderGlyph(position, code, outBox, m_font);
}
