#pragma once
// Glyph writers: put one glyph of a font onto the current draw surface of
// the 2-D layer (Draw.h). A glyph is unpacked, placed at the pen with its
// offsets, clipped to the drawing clip rectangle and written by the routine
// for the target's pixel format. Coordinates are origin-relative, like every
// drawing call.
//
// Which writer draws a font is chosen from GlyphWriterTable by the font's
// anti-aliasing switch, face kind and colour mode; QvFontWriter makes that
// choice once per drawing call and forwards every glyph.
#include <cstdint>

#include "library/gfx/Font.h"
#include "library/gfx/Surface.h"

struct QvDrawState;

// What a per-format writer draws: the visible part of one unpacked glyph.
struct GlyphRun {
    QvPoint destination;         // origin-relative pixel of the first visible glyph pixel
    const uint8_t* pixels = nullptr; // unpacked 4-bit coverage of the whole glyph
    uint32_t bytesPerRow = 0;    // (width + 1) / 2; carried, rows are not byte-aligned
    QvRect source;               // visible part, in glyph pixels
    const QvFont* font = nullptr;
    uint8_t width = 0;           // glyph width: coverage of (gx, gy) is nibble gy x width + gx
};

class QvGlyphWriter {
public:
    virtual ~QvGlyphWriter() = default;
    // Draws the glyph of code with its pen at position. 0 when drawn or a
    // space, else -1. outBox (may be null) receives the drawn rectangle,
    // {x, y, x, y} for a space; it is left alone when the glyph is
    // missing or wholly clipped.
    virtual int RenderGlyph(QvPoint position, uint16_t code, QvRect* outBox, const QvFont& font) const = 0;
};

class QvGlyphWriterBase : public QvGlyphWriter {
public:
    int RenderGlyph(QvPoint position, uint16_t code, QvRect* outBox, const QvFont& font) const final;

protected:
    // Per pixel format; each gives 0, or -1 for a format it does not draw.
    virtual int Write555(const GlyphRun& run, const QvDrawState& state) const = 0; // ARGB 1555 and RGB 555
    virtual int Write565(const GlyphRun& run, const QvDrawState& state) const = 0;
    virtual int Write4444(const GlyphRun& run, const QvDrawState& state) const = 0;
    virtual int WriteOther(const GlyphRun& run, const QvDrawState& state) const; // always -1
    virtual int Write32(const GlyphRun& run, const QvDrawState& state) const = 0; // ARGB and XRGB 8888
};

// Not anti-aliased, colour mode 1: pixels of enough coverage take the colour.
class QvSolidColourWriter final : public QvGlyphWriterBase {
protected:
    int Write555(const GlyphRun& run, const QvDrawState& state) const override;
    int Write565(const GlyphRun& run, const QvDrawState& state) const override;
    int Write4444(const GlyphRun& run, const QvDrawState& state) const override;
    int Write32(const GlyphRun& run, const QvDrawState& state) const override;
};

// Anti-aliased, colour mode 1: every visible pixel moves toward the colour by
// its coverage / 15.
class QvBlendColourWriter final : public QvGlyphWriterBase {
protected:
    int Write555(const GlyphRun& run, const QvDrawState& state) const override;
    int Write565(const GlyphRun& run, const QvDrawState& state) const override;
    int Write4444(const GlyphRun& run, const QvDrawState& state) const override;
    int Write32(const GlyphRun& run, const QvDrawState& state) const override;
};

// 30 entries indexed by (anti-aliasing x 5 + face kind) x 3 + colour mode.
// Only the colour writers of the 4-bit face exist (entries 13 and 28); no
// operation selects the texture mode, so its entries are null.
inline constexpr int kGlyphWriterTableSize = 30;
extern const QvGlyphWriter* const GlyphWriterTable[kGlyphWriterTableSize];

class QvFontWriter {
public:
    QvFontWriter() = default;
    QvFontWriter(const QvFontWriter&) = delete;
    QvFontWriter& operator=(const QvFontWriter&) = delete;
    virtual ~QvFontWriter() = default;

    // Copies the font and chooses its writer: -1 (and no writer) for a
    // colour mode of 3 or more, a face kind of 5 or more, or an empty table
    // entry; else 0.
    int SetFont(const QvFont& font);
    // The chosen writer's RenderGlyph with the copied font; -1 without one.
    int RenderGlyph(QvPoint position, uint16_t code, QvRect* outBox) const;

    const QvFont& GetFont() const { return m_font; }

private:
    QvFont m_font;
    const QvGlyphWriter* m_writer = nullptr;
};

// Test hooks. The anti-aliased writer blends with the widest kernel the
// processor has, up to a limit: 0 16-byte lanes, 1 AVX2, 2 AVX-512.
// LimitKernel sets the limit and answers the previous one; KernelLevel
// answers the kernel now in use.
int GlyphWriterLimitKernel(int level);
int GlyphWriterKernelLevel();
