/*
 * Draws figures, debug text and run-length sprites straight into the memory of the current target,
 * at one, two, three or four bytes per pixel. A figure call reads the clip from the shared drawing
 * state, turns its colour into a pen, joins that pen to the target's origin and pitch in a canvas,
 * and passes the canvas to the drawgeom helpers that work out which pixels to touch. Sprite calls
 * use writers in place of a canvas. The base class composes rectangles, circles and triangles from
 * the per-depth virtual routines. The drawing state is read afresh in each call, so it must be set
 * up beforehand.
 */
#include "library/gfx/DrawRoutines.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "library/gfx/DrawGeometry.h"
#include "library/gfx/RleSpriteTrueColour.h"
#include "library/gfx/Screen.h"

using drawgeom::Clip;
using drawgeom::Load;
using drawgeom::Store;

namespace {

// Saturates instead of wrapping: 2147483648 becomes 2147483647, where a bare cast would turn a far
// right position into a far left one.
int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The state's clip, or an empty one when there is nothing to draw into.
Clip StateClip()
{
    // Routines that test the clip for emptiness rely on these null checks: once past that test
    // they use s.surface->pitch and s.origin without checking again.
    const QvDrawState& s = GetDrawState();
    if (s.surface == nullptr || s.surface->data == nullptr || s.origin == nullptr)
        return Clip{};
    // Right and bottom are exclusive, as the fill loops below show by stopping before k.R and k.B.
    return Clip{s.clip.left, s.clip.top, s.clip.right, s.clip.bottom};
}

// 0xFF000000 | red << 16 | green << 8 | blue of library palette entry n.
uint32_t PaletteColour(uint8_t n)
{
    // n is a byte, so it cannot index past a 256-entry palette. Red 255, green 128, blue 0 gives
    // 0xFFFF8000.
    const QvPaletteEntry& e = GetLibraryPalette()[n];
    return 0xFF000000u | (static_cast<uint32_t>(e.red) << 16) | (static_cast<uint32_t>(e.green) << 8) | e.blue;
}

uint32_t ShiftsToPixel(uint32_t colour)
{
    const ChannelShift* sh = GetDrawState().shifts;
    return sh[0].Apply(colour) | sh[1].Apply(colour) | sh[2].Apply(colour) | sh[3].Apply(colour);
}

// A colour as a pixel of a depth: the 16-bit routines follow the target's
// masks through the channel shifts; 24 and 32 bits write RGB888 / ARGB8888.
template <int N> uint32_t PlainPixel(uint32_t colour, uint8_t index)
{
    // An 8-bit target uses only the index and the deeper ones only the colour, so a caller must
    // fill in both halves of a QvColour for a figure to look alike at every depth.
    if constexpr (N == 1)
        return index;
    else if constexpr (N == 2)
        return ShiftsToPixel(colour) & 0xFFFF;
    else if constexpr (N == 3)
        return colour & 0xFFFFFF;
    else
        return colour;
}

template <int N> uint32_t PalettePixel(uint8_t n)
{
    return PlainPixel<N>(PaletteColour(n), n);
}

// The blend modes differ in which operand picks the 256-byte row of the table: the pen's index for
// BlendSource, the old pixel for BlendDest.
enum class PenMode { Plain, BlendSource, BlendDest };

// How a figure's pixel is written: a plain value, or (8-bit targets) a blend
// of the index with the old pixel through the blend table.
struct Pen {
    PenMode mode = PenMode::Plain;
    uint32_t value = 0;
    uint8_t index = 0;
    // Set whenever mode is a blend mode. Either operand can be 0 to 255, so the lookups reach
    // across 65536 bytes.
    const uint8_t* table = nullptr;
};

// The pixel rule of the figure routines. A blend or remap flag whose table
// is missing draws the plain pixel.
template <int N> Pen FigurePen(QvColour c)
{
    const QvDrawState& s = GetDrawState();
    const uint32_t f = s.drawFlags;
    Pen pen;
    pen.index = c.index;
    pen.value = PlainPixel<N>(c.colour, c.index);
    // Blending shuts out remapping: with a blend flag set the remap branch is not reached, even at
    // a depth or with a missing table where the blend itself falls back to the plain pixel.
    if ((f & (kDrawBlendSource | kDrawBlendDest)) != 0) {
        if constexpr (N == 1) {
            if (s.blendTable != nullptr) {
                // When both blend flags are set, the source mode wins.
                pen.mode = (f & kDrawBlendSource) != 0 ? PenMode::BlendSource : PenMode::BlendDest;
                pen.table = s.blendTable;
            }
        }
    } else if ((f & kDrawRemap) != 0 && s.remapTable != nullptr) {
        // The remapped index is looked up in the library palette, so the RGB value the caller
        // passed no longer counts.
        pen.value = PalettePixel<N>(s.remapTable[c.index]);
        if constexpr (N == 1)
            pen.value = s.remapTable[c.index];
    }
    return pen;
}

template <int N> void FillRun(uint8_t* p, int n, uint32_t v)
{
    if constexpr (N == 1) {
        // n must not be negative, because the cast to size_t would turn it into an enormous
        // length. Only the low byte of v is stored.
        std::memset(p, static_cast<int>(v), static_cast<size_t>(n));
    } else {
        for (int i = 0; i < n; ++i, p += N)
            Store<N>(p, v);
    }
}

// Writes pixels for the drawgeom helpers. No method here checks coordinates, so whatever it is
// given must already lie inside the clip.
template <int N> struct TableCanvas {
    uint8_t* origin;
    ptrdiff_t pitch;
    Pen pen;

    // Both factors are widened before multiplying, so large offsets do not overflow 32 bits. With
    // N = 3 and a pitch of 1920, pixel (10, 2) lies 2 * 1920 + 10 * 3 = 3870 bytes from the
    // origin.
    uint8_t* At(int32_t x, int32_t y) const { return origin + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * N; }
    void Put(uint8_t* p) const
    {
        switch (pen.mode) {
        case PenMode::Plain:
            Store<N>(p, pen.value);
            break;
        // The blend cases read and write a single byte, which fits because FigurePen picks them
        // for 8-bit targets only. With pen index 3 over old pixel 10 this reads entry 3 * 256 + 10
        // = 778; BlendDest would read 10 * 256 + 3 = 2563.
        case PenMode::BlendSource:
            *p = pen.table[pen.index * 256 + *p];
            break;
        case PenMode::BlendDest:
            *p = pen.table[*p * 256 + pen.index];
            break;
        }
    }
    void Pixel(int32_t x, int32_t y) { Put(At(x, y)); }
    void Span(int32_t x, int32_t y, int32_t n)
    {
        uint8_t* p = At(x, y);
        // A plain pen does not depend on the old pixels, so the run can be filled at once; a blend
        // must read each pixel before replacing it.
        if (pen.mode == PenMode::Plain) {
            FillRun<N>(p, n, pen.value);
            return;
        }
        for (int32_t i = 0; i < n; ++i, p += N)
            Put(p);
    }
    void Column(int32_t x, int32_t y, int32_t n)
    {
        uint8_t* p = At(x, y);
        for (int32_t i = 0; i < n; ++i, p += pitch)
            Put(p);
    }
};

// Tolerates a missing surface by using pitch 0, because the circle, line and run routines build
// their canvas before the clip is looked at.
template <int N> TableCanvas<N> MakeCanvas(const Pen& pen)
{
    const QvDrawState& s = GetDrawState();
    return TableCanvas<N>{s.origin, s.surface != nullptr ? s.surface->pitch : 0, pen};
}

// The library palette as pixels of a depth. Converting all 256 entries
// costs less than converting every pixel of a sprite, so the table is kept
// and rebuilt only when the palette or the target's channel shifts change
// (a 1 KB compare per sprite).
template <int N> struct PalettePixels {
    QvPaletteEntry palette[256];
    // Copied at every depth but compared only for 16 bits, the one depth whose pixels depend on
    // the shifts.
    ChannelShift shifts[4];
    uint32_t pixels[256];
    bool valid = false;
    uint64_t generation = 0; // counts rebuilds, so that converted sprites know theirs are stale
};

bool SameShifts(const ChannelShift* a, const ChannelShift* b)
{
    // Comparing field by field keeps any padding bytes in ChannelShift out of the result.
    for (int i = 0; i < 4; ++i)
        if (a[i].mask != b[i].mask || a[i].leftShift != b[i].leftShift || a[i].rightShift != b[i].rightShift)
            return false;
    return true;
}

template <int N> const PalettePixels<N>& PalettePixelTable()
{
    // Each depth has its own static table, so switching between depths does not force rebuilds.
    // The returned reference is to this one object, whose contents change at the next rebuild.
    static PalettePixels<N> cache;
    const QvPaletteEntry* palette = GetLibraryPalette();
    const ChannelShift* shifts = GetDrawState().shifts;
    // valid is tested first, since before the first build the stored palette means nothing and a
    // chance match would hand out unconverted pixels.
    if (cache.valid && std::memcmp(cache.palette, palette, sizeof cache.palette) == 0 &&
        (N != 2 || SameShifts(cache.shifts, shifts)))
        return cache;
    std::memcpy(cache.palette, palette, sizeof cache.palette);
    for (int i = 0; i < 4; ++i)
        cache.shifts[i] = shifts[i];
    for (int i = 0; i < 256; ++i)
        cache.pixels[i] = PalettePixel<N>(static_cast<uint8_t>(i));
    cache.valid = true;
    // The first built table has generation 1. The count is kept per depth, so equal numbers from
    // two depths do not mean equal pixels.
    ++cache.generation;
    return cache;
}

// Sprite writers: where each literal pixel byte goes.
template <int N> struct PaletteWriter {
    const uint32_t* table;
    // step is the distance in bytes from one destination pixel to the next and need not equal N.
    // Source bytes index the 256-entry table directly, so no value can run past it.
    void Run(uint8_t* dst, const uint8_t* src, int n, int step) const
    {
        for (int i = 0; i < n; ++i, dst += step)
            Store<N>(dst, table[src[i]]);
    }
};

// Ignores the source bytes: the sprite supplies only the shape and the pen the colour. The blend
// formulas match TableCanvas::Put, but the mode is tested once per run, not per pixel.
template <int N> struct SolidWriter {
    Pen pen;
    void Run(uint8_t* dst, const uint8_t*, int n, int step) const
    {
        switch (pen.mode) {
        case PenMode::Plain:
            for (int i = 0; i < n; ++i, dst += step)
                Store<N>(dst, pen.value);
            break;
        case PenMode::BlendSource:
            for (int i = 0; i < n; ++i, dst += step)
                *dst = pen.table[pen.index * 256 + *dst];
            break;
        case PenMode::BlendDest:
            for (int i = 0; i < n; ++i, dst += step)
                *dst = pen.table[*dst * 256 + pen.index];
            break;
        }
    }
};

// Holds no data of its own, so one shared object per depth is enough. DrawRect, DrawRectOutline,
// DrawCircle and DrawTriangle are inherited and come back here through the virtual calls.
template <int N> class DrawRoutinesDepth final : public DrawRoutineTable {
public:
    void PlotPixel(int32_t x, int32_t y, QvColour colour) override
    {
        const Clip k = StateClip();
        // This test must come before drawing, as the canvas computes the address without any
        // check.
        if (!k.Inside(x, y))
            return;
        auto c = MakeCanvas<N>(FigurePen<N>(colour));
        c.Pixel(x, y);
    }

    void FillRect(const QvRect* rect, QvColour colour) override
    {
        const Clip k = StateClip();
        if (rect == nullptr || k.Empty())
            return;
        // Not put in order: a reversed rectangle fills nothing.
        const int32_t l = std::max(rect->left, k.L), t = std::max(rect->top, k.T);
        // Lifting right and bottom to at least left and top keeps the size from going negative.
        // With a clip of 0 to 100, left 50 and right 20 give l = 50 and r = 50, so nothing is
        // drawn.
        const int32_t r = std::max(std::min(rect->right, k.R), l), b = std::max(std::min(rect->bottom, k.B), t);
        if (l >= r || t >= b)
            return;
        auto c = MakeCanvas<N>(FigurePen<N>(colour));
        for (int32_t y = t; y < b; ++y)
            c.Span(l, y, r - l);
    }

    void DrawCircleOutline(int32_t x, int32_t y, int32_t radius, QvColour colour) override
    {
        auto c = MakeCanvas<N>(FigurePen<N>(colour));
        drawgeom::CircleOutline(c, StateClip(), x, y, radius, false);
    }

    void FillCircle(int32_t x, int32_t y, int32_t radius, QvColour colour) override
    {
        auto c = MakeCanvas<N>(FigurePen<N>(colour));
        drawgeom::Disc(c, StateClip(), x, y, radius);
    }

    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, QvColour colour) override
    {
        auto c = MakeCanvas<N>(FigurePen<N>(colour));
        drawgeom::Line(c, StateClip(), x1, y1, x2, y2);
    }

    void DrawHorizontalLine(int32_t x, int32_t y, int32_t length, QvColour colour) override
    {
        auto c = MakeCanvas<N>(FigurePen<N>(colour));
        drawgeom::HorizontalRun(c, StateClip(), x, y, length);
    }

    void DrawVerticalLine(int32_t x, int32_t y, int32_t length, QvColour colour) override
    {
        auto c = MakeCanvas<N>(FigurePen<N>(colour));
        drawgeom::VerticalRun(c, StateClip(), x, y, length);
    }

    void FillClipRect(QvColour colour) override
    {
        const Clip k = StateClip();
        if (k.Empty())
            return;
        // The pen is built here and not by FigurePen, so the blend and remap flags have no effect
        // on this fill.
        Pen pen;
        pen.value = PlainPixel<N>(colour.colour, colour.index);
        auto c = MakeCanvas<N>(pen);
        for (int32_t y = k.T; y < k.B; ++y)
            c.Span(k.L, y, k.R - k.L);
    }

    void DrawDebugText(int32_t x, int32_t y, const char* text, QvColour colour) override
    {
        // As in FillClipRect, the plain pen keeps debug text out of blending and remapping.
        Pen pen;
        pen.value = PlainPixel<N>(colour.colour, colour.index);
        auto c = MakeCanvas<N>(pen);
        drawgeom::DebugText(c, StateClip(), x, y, text, false, 0xFFE0);
    }

    void DrawDebugTextWide(int32_t x, int32_t y, const char16_t* text, QvColour colour) override
    {
        Pen pen;
        pen.value = PlainPixel<N>(colour.colour, colour.index);
        auto c = MakeCanvas<N>(pen);
        drawgeom::DebugText(c, StateClip(), x, y, text, true, 0xFFE0);
    }

    void DrawSprite(int32_t x, int32_t y, const QvRleSprite* sprite) override
    {
        const Clip k = StateClip();
        if (sprite == nullptr || k.Empty())
            return;
        const QvDrawState& s = GetDrawState();
        if constexpr (N == 1) {
            // This state is shared and DrawRleSprite is passed only a position and a sprite, so
            // the target, clip and flags are refreshed before each draw.
            SpriteDrawState& d = GetSpriteDrawState();
            d.pitch = s.surface->pitch;
            d.clipWidth = k.R - k.L;
            d.clipHeight = k.B - k.T;
            d.drawFlags = s.drawFlags;
            d.destinationBase = s.origin;
            d.blendTable = s.blendTable;
            d.clipLeft = k.L;
            d.clipTop = k.T;
            // The position is passed relative to the clip's corner: x = 120 with a clip left of
            // 100 becomes 20. Subtracting in 64 bits and clamping keeps extreme positions on their
            // own side.
            DrawRleSprite(Clamp32(static_cast<int64_t>(x) - k.L), Clamp32(static_cast<int64_t>(y) - k.T), sprite);
        } else {
            // Converted once per palette and depth; pixel by pixel only when
            // the sprite is too large to keep converted.
            const PalettePixels<N>& table = PalettePixelTable<N>();
            if (!DrawRleSpriteTrueColour(N, s.origin, s.surface->pitch, k, x, y, *sprite, s.drawFlags,
                                         RleSpritePalettePixels{table.pixels, table.generation})) {
                // The fallback uses the same pixel table and flags as the converted path, so both
                // take their colours from one conversion.
                PaletteWriter<N> writer{table.pixels};
                drawgeom::SpriteRows<N>(writer, s.origin, s.surface->pitch, k, x, y, *sprite, s.drawFlags);
            }
        }
    }

    void DrawSpriteSolid(int32_t x, int32_t y, const QvRleSprite* sprite, QvColour colour) override
    {
        const Clip k = StateClip();
        if (sprite == nullptr || k.Empty())
            return;
        const QvDrawState& s = GetDrawState();
        SolidWriter<N> writer;
        writer.pen.value = PlainPixel<N>(colour.colour, colour.index);
        writer.pen.index = colour.index;
        if constexpr (N == 1) {
            // Sprites blend on 8-bit targets but never remap.
            if ((s.drawFlags & (kDrawBlendSource | kDrawBlendDest)) != 0 && s.blendTable != nullptr) {
                // Without a blend flag or table the mode stays Plain and the sprite is drawn in
                // the solid colour. Source wins over dest, as in FigurePen.
                writer.pen.mode = (s.drawFlags & kDrawBlendSource) != 0 ? PenMode::BlendSource : PenMode::BlendDest;
                writer.pen.table = s.blendTable;
            }
        }
        drawgeom::SpriteRows<N>(writer, s.origin, s.surface->pitch, k, x, y, *sprite, s.drawFlags);
    }
};

DrawRoutinesDepth<1> g_routines8;
DrawRoutinesDepth<2> g_routines16;
DrawRoutinesDepth<3> g_routines24;
DrawRoutinesDepth<4> g_routines32;

// Passes a figure's spans to this table's own horizontal run slot.
struct SlotSpanCanvas {
    // Lets the base class fill a triangle without knowing the pixel size. Each run goes through a
    // virtual routine that clips it and picks the pen again, so blend and remap flags apply as for
    // any line.
    DrawRoutineTable* table;
    QvColour colour;
    void Pixel(int32_t x, int32_t y) { table->DrawHorizontalLine(x, y, 1, colour); }
    void Span(int32_t x, int32_t y, int32_t n) { table->DrawHorizontalLine(x, y, n, colour); }
    void Column(int32_t x, int32_t y, int32_t n) { table->DrawVerticalLine(x, y, n, colour); }
};

} // namespace

void DrawRoutineTable::DrawRect(const QvRect* rect, QvColour colour)
{
    if ((GetDrawState().drawFlags & kDrawOutline) != 0)
        DrawRectOutline(rect, colour);
    else
        FillRect(rect, colour);
}

void DrawRoutineTable::DrawRectOutline(const QvRect* rect, QvColour colour)
{
    if (rect == nullptr)
        return;
    // The edges are widened first because right minus left can need 33 bits: -2147483648 to
    // 2147483647 is 4294967295 wide.
    const int64_t l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
    const int64_t w = r - l, h = b - t;
    // Each side stops one pixel short and the next starts at that corner, so from 2 by 2 upwards
    // no corner is drawn twice, which matters when blending. For left 10, top 20, right 15, bottom
    // 24: top covers x 10 to 13, right y 20 to 22, bottom x 11 to 14, left y 21 to 23.
    DrawHorizontalLine(rect->left, rect->top, Clamp32(w - 1), colour);
    DrawVerticalLine(Clamp32(r - 1), rect->top, Clamp32(h - 1), colour);
    DrawHorizontalLine(Clamp32(l + 1), Clamp32(b - 1), Clamp32(w - 1), colour);
    DrawVerticalLine(rect->left, Clamp32(t + 1), Clamp32(h - 1), colour);
}

void DrawRoutineTable::DrawCircle(int32_t x, int32_t y, int32_t radius, QvColour colour)
{
    if ((GetDrawState().drawFlags & kDrawOutline) != 0)
        DrawCircleOutline(x, y, radius, colour);
    else
        FillCircle(x, y, radius, colour);
}

void DrawRoutineTable::DrawTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                    QvColour colour)
{
    if ((GetDrawState().drawFlags & kDrawOutline) != 0) {
        DrawLine(x1, y1, x2, y2, colour);
        DrawLine(x2, y2, x3, y3, colour);
        DrawLine(x3, y3, x1, y1, colour);
        return;
    }
    // The runs go to this same table, so the filled triangle comes out in the depth of whichever
    // derived object was called.
    SlotSpanCanvas c{this, colour};
    drawgeom::FilledTriangle(c, StateClip(), x1, y1, x2, y2, x3, y3);
}

// This and the next three functions return references to objects that live as long as the program;
// callers do not own them.
DrawRoutineTable& DrawRoutines8Bit()
{
    return g_routines8;
}

DrawRoutineTable& DrawRoutines16Bit()
{
    return g_routines16;
}

DrawRoutineTable& DrawRoutines24Bit()
{
    return g_routines24;
}

DrawRoutineTable& DrawRoutines32Bit()
{
    return g_routines32;
}

DrawRoutineTable& DrawRoutinesForBits(uint32_t bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 16:
        return g_routines16;
    case 24:
        return g_routines24;
    case 32:
        return g_routines32;
    default:
        return g_routines8;
    }
}
