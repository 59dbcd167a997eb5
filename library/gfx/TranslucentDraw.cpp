/*
 * Draws clipped shapes, debug text and sprites straight into a surface's pixel memory at one, two,
 * three or four bytes per pixel. The routines are written once, as a template on the byte count,
 * and one shared instance per depth is handed out by the accessors at the end. A shape call cuts
 * the clip to the surface, returns early if nothing can show, then builds a canvas that stores or
 * blends the pixels, mostly at positions chosen by the drawgeom algorithms. Sprites take the same
 * path with a small run writer in place of the canvas. Nothing is kept between calls.
 */
#include "library/gfx/TranslucentDraw.h"

#include <algorithm>

#include "library/gfx/DrawGeometry.h"

using drawgeom::Clip;
using drawgeom::Load;
using drawgeom::Store;

namespace {

// The caller's clip cut to the surface: no call writes outside its pixels.
Clip SurfaceClip(const QvSurface& s, const QvRect& r)
{
    if (s.data == nullptr)
        return Clip{};
    // Right and bottom are exclusive: on a surface 100 wide, a clip from -5 to 120 becomes 0 to
    // 100.
    Clip k{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, s.width), std::min(r.bottom, s.height)};
    // An empty or reversed intersection is replaced by the default Clip. PlotPixel tests only
    // Inside, so it relies on that Clip containing no point.
    if (k.Empty())
        return Clip{};
    return k;
}

// A rectangle argument, normalised into `r`; false when there is none or it
// misses the clip.
bool VisibleRect(const QvRect* rect, const Clip& k, QvRect& r)
{
    if (rect == nullptr)
        return false;
    // A copy is normalised, so the caller's rectangle stays as it was passed.
    r = *rect;
    r.Normalise();
    return drawgeom::Overlaps(r.left, r.top, r.right, r.bottom, k);
}

// A figure's pixel: P, or P mixed into the old pixel with weight w / 256
// channel by channel, each channel at its own bit position.
template <int N> struct BlendCanvas {
    uint8_t* data;
    ptrdiff_t pitch;
    // Already converted to the surface's format and cut to N bytes, so it can be stored or masked
    // directly.
    uint32_t value;
    bool blend;
    // 0 to 255 over a divisor of 256, so the top weight stops just short of the colour: 0 mixed
    // with 255 gives 255 * 255 >> 8 = 254.
    uint32_t weight;
    uint32_t masks[3];
    uint32_t alphaMask;

    // Neither this nor the writers below check bounds: positions must already lie inside the
    // surface clip. Widening before the multiplication keeps the offset in pointer-sized
    // arithmetic.
    uint8_t* At(int32_t x, int32_t y) const { return data + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * N; }
    // Moves d's channel towards p's without shifting it down to bit 0. When p is the smaller, the
    // unsigned difference wraps, and the final mask drops the excess high bits: with mask 0xFF, d
    // = 200, p = 100 and w = 128, the wrapped sum ends in 150. That mask also removes fraction
    // bits which would spill into the channel below.
    static uint32_t MixChannel(uint32_t d, uint32_t p, uint32_t m, uint32_t w)
    {
        const uint32_t dc = d & m;
        return m & (dc + ((((p & m) - dc) * w) >> 8));
    }
    // Bits that belong to neither the alpha mask nor a colour mask come out as zero.
    uint32_t Mix(uint32_t d) const
    {
        return (d & alphaMask) | MixChannel(d, value, masks[0], weight) | MixChannel(d, value, masks[1], weight) |
               MixChannel(d, value, masks[2], weight);
    }
    void Put(uint8_t* p) const { Store<N>(p, blend ? Mix(Load<N>(p)) : value); }
    void Pixel(int32_t x, int32_t y) { Put(At(x, y)); }
    // Repeats Mix's arithmetic inline, so a change to the blend has to be made in both places, or
    // horizontal spans will differ from single pixels and columns. A length of zero or less writes
    // nothing.
    void Span(int32_t x, int32_t y, int32_t n)
    {
        uint8_t* p = At(x, y);
        if (!blend) {
            for (int32_t i = 0; i < n; ++i, p += N)
                Store<N>(p, value);
            return;
        }
        // Locals, so that the loop keeps them in registers.
        const uint32_t v = value, w = weight, a = alphaMask, r = masks[0], g = masks[1], b = masks[2];
        for (int32_t i = 0; i < n; ++i, p += N) {
            const uint32_t d = Load<N>(p);
            Store<N>(p, (d & a) | MixChannel(d, v, r, w) | MixChannel(d, v, g, w) | MixChannel(d, v, b, w));
        }
    }
    void Column(int32_t x, int32_t y, int32_t n)
    {
        uint8_t* p = At(x, y);
        for (int32_t i = 0; i < n; ++i, p += pitch)
            Put(p);
    }
};

// Drops bits above the pixel's N bytes; two bytes keep 0xFFFF. Four bytes are handled apart
// because shifting a 32-bit value by 32 is undefined.
template <int N> uint32_t LowBits(uint32_t v)
{
    return N == 4 ? v : v & ((1u << (8 * N)) - 1);
}

// Resolves flags and colour once per call, so the pixel loops only test blend. If both blend flags
// are set, 0x10 decides the weight: an alpha of 64 gives 255 - 64 = 191 instead of 64. A null
// colour gives an unblended zero, though the routines below return before that can happen.
template <int N> BlendCanvas<N> MakeCanvas(const QvSurface& s, uint32_t flags, PixelColour* colour)
{
    BlendCanvas<N> c{};
    c.data = s.data;
    c.pitch = s.pitch;
    c.value = colour != nullptr ? LowBits<N>(colour->ColourToPixel(s.format)) : 0;
    c.blend = (flags & 0x18) != 0 && colour != nullptr;
    const uint32_t alpha = colour != nullptr ? colour->colour >> 24 : 0;
    c.weight = (flags & 0x10) != 0 ? 255 - alpha : alpha;
    c.masks[0] = s.format.redMask;
    c.masks[1] = s.format.greenMask;
    c.masks[2] = s.format.blueMask;
    c.alphaMask = s.format.alphaMask;
    return c;
}

// Paints sprite runs in one value; the source bytes are ignored, so only the run's position and
// length matter. step is in bytes and may be negative to walk leftwards.
template <int N> struct ValueWriter {
    uint32_t value;
    void Run(uint8_t* dst, const uint8_t*, int n, int step) const
    {
        for (int i = 0; i < n; ++i, dst += step)
            Store<N>(dst, value);
    }
};

// Looks up each source byte in the table. An index can be anything from 0 to 255, so the table
// must hold 256 entries, already in the surface's format.
template <int N> struct TableWriter {
    const uint32_t* table;
    void Run(uint8_t* dst, const uint8_t* src, int n, int step) const
    {
        for (int i = 0; i < n; ++i, dst += step)
            Store<N>(dst, table[src[i]]);
    }
};

template <int N> class BlendDrawRoutinesDepth final : public BlendDrawRoutineTable {
public:
    void DrawCircleOutline(const QvSurface& s, const QvRect& clip, uint32_t flags, int32_t cx, int32_t cy,
                           int32_t radius, PixelColour* colour) override
    {
        const Clip k = SurfaceClip(s, clip);
        if (k.Empty() || colour == nullptr)
            return;
        auto c = MakeCanvas<N>(s, flags, colour);
        drawgeom::CircleOutline(c, k, cx, cy, radius, true);
    }

    void FillCircle(const QvSurface& s, const QvRect& clip, uint32_t flags, int32_t cx, int32_t cy, int32_t radius,
                    PixelColour* colour) override
    {
        const Clip k = SurfaceClip(s, clip);
        if (k.Empty() || colour == nullptr)
            return;
        auto c = MakeCanvas<N>(s, flags, colour);
        drawgeom::Disc(c, k, cx, cy, radius);
    }

    void DrawHorizontalLine(const QvSurface& s, const QvRect& clip, uint32_t flags, int32_t x, int32_t y,
                            int32_t length, PixelColour* colour) override
    {
        const Clip k = SurfaceClip(s, clip);
        if (k.Empty() || colour == nullptr)
            return;
        auto c = MakeCanvas<N>(s, flags, colour);
        drawgeom::HorizontalRun(c, k, x, y, length);
    }

    void DrawVerticalLine(const QvSurface& s, const QvRect& clip, uint32_t flags, int32_t x, int32_t y, int32_t length,
                          PixelColour* colour) override
    {
        const Clip k = SurfaceClip(s, clip);
        if (k.Empty() || colour == nullptr)
            return;
        auto c = MakeCanvas<N>(s, flags, colour);
        drawgeom::VerticalRun(c, k, x, y, length);
    }

    void DrawLine(const QvSurface& s, const QvRect& clip, uint32_t flags, int32_t x1, int32_t y1, int32_t x2,
                  int32_t y2, PixelColour* colour) override
    {
        const Clip k = SurfaceClip(s, clip);
        if (k.Empty() || colour == nullptr)
            return;
        auto c = MakeCanvas<N>(s, flags, colour);
        drawgeom::Line(c, k, x1, y1, x2, y2);
    }

    void PlotPixel(const QvSurface& s, const QvRect& clip, uint32_t flags, int32_t x, int32_t y,
                   PixelColour* colour) override
    {
        const Clip k = SurfaceClip(s, clip);
        // No separate Empty test is needed, since an empty clip has no point inside it.
        if (!k.Inside(x, y) || colour == nullptr)
            return;
        auto c = MakeCanvas<N>(s, flags, colour);
        c.Pixel(x, y);
    }

    void DrawDebugText(const QvSurface& s, const QvRect& clip, uint32_t flags, int32_t x, int32_t y, const char* text,
                       PixelColour* colour) override
    {
        const Clip k = SurfaceClip(s, clip);
        if (k.Empty() || colour == nullptr)
            return;
        auto c = MakeCanvas<N>(s, flags, colour);
        drawgeom::DebugText(c, k, x, y, text, false, ~static_cast<int64_t>(31));
    }

    void DrawRectOutline(const QvSurface& s, const QvRect& clip, uint32_t flags, const QvRect* rect,
                         PixelColour* colour) override
    {
        const Clip k = SurfaceClip(s, clip);
        QvRect r;
        if (k.Empty() || colour == nullptr || !VisibleRect(rect, k, r))
            return;
        auto c = MakeCanvas<N>(s, flags, colour);
        const int64_t w = static_cast<int64_t>(r.right) - r.left, h = static_cast<int64_t>(r.bottom) - r.top;
        // Each side stops one pixel short, leaving the corner to the next side, so a blended
        // outline at least two pixels wide and high mixes no corner twice. For a 4 x 3 rectangle
        // at 0,0 the top covers x 0 to 2, the right y 0 to 1, the bottom x 1 to 3 and the left y 1
        // to 2: 10 pixels in all.
        drawgeom::HorizontalRun(c, k, r.left, r.top, w - 1);
        drawgeom::VerticalRun(c, k, static_cast<int64_t>(r.right) - 1, r.top, h - 1);
        drawgeom::HorizontalRun(c, k, static_cast<int64_t>(r.left) + 1, static_cast<int64_t>(r.bottom) - 1, w - 1);
        drawgeom::VerticalRun(c, k, r.left, static_cast<int64_t>(r.top) + 1, h - 1);
    }

    void FillRect(const QvSurface& s, const QvRect& clip, uint32_t flags, const QvRect* rect,
                  PixelColour* colour) override
    {
        const Clip k = SurfaceClip(s, clip);
        QvRect r;
        if (k.Empty() || colour == nullptr || !VisibleRect(rect, k, r))
            return;
        const int32_t l = std::max(r.left, k.L), t = std::max(r.top, k.T);
        // Raising the far edges to at least the near ones keeps the width and height from going
        // negative. With a clip ending at 100, a rectangle from 90 to 120 gives spans of 10
        // pixels.
        const int32_t rr = std::max(std::min(r.right, k.R), l), b = std::max(std::min(r.bottom, k.B), t);
        auto c = MakeCanvas<N>(s, flags, colour);
        for (int32_t y = t; y < b; ++y)
            if (rr > l)
                c.Span(l, y, rr - l);
    }

    void DrawTriangle(const QvSurface& s, const QvRect& clip, uint32_t flags, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2, int32_t x3, int32_t y3, PixelColour* colour) override
    {
        const Clip k = SurfaceClip(s, clip);
        if (k.Empty() || colour == nullptr)
            return;
        auto c = MakeCanvas<N>(s, flags, colour);
        if ((flags & 0x04) == 0) {
            drawgeom::FilledTriangle(c, k, x1, y1, x2, y2, x3, y3);
            return;
        }
        // Each corner keeps the value it had after the first of its two
        // lines, so a blended outline blends every corner once.
        struct Saved {
            bool inside;
            uint8_t* at;
            uint32_t value;
        };
        auto save = [&](int32_t x, int32_t y) {
            Saved v{k.Inside(x, y), nullptr, 0};
            // The address is formed only for a corner inside the clip; one outside may have no
            // pixel in the surface to read or restore.
            if (v.inside) {
                v.at = c.At(x, y);
                v.value = Load<N>(v.at);
            }
            return v;
        };
        drawgeom::Line(c, k, x1, y1, x2, y2);
        const Saved s1 = save(x1, y1), s2 = save(x2, y2);
        drawgeom::Line(c, k, x2, y2, x3, y3);
        // Corner 3 is first drawn by the second line, so it is saved here; saving it with the
        // other two would later put back the pixel from before the outline.
        const Saved s3 = save(x3, y3);
        drawgeom::Line(c, k, x3, y3, x1, y1);
        for (const Saved& v : {s1, s2, s3})
            if (v.inside)
                Store<N>(v.at, v.value);
    }

    void DrawSpriteSolid(const QvSurface& s, const QvRect& clip, uint32_t flags, int32_t x, int32_t y,
                         const QvRleSprite* sprite, PixelColour* colour) override
    {
        const Clip k = SurfaceClip(s, clip);
        if (k.Empty() || colour == nullptr || sprite == nullptr)
            return;
        // Only the plain value is taken from the colour: the blend flags and its alpha byte do not
        // mix anything here.
        ValueWriter<N> w{LowBits<N>(colour->ColourToPixel(s.format))};
        drawgeom::SpriteRows<N>(w, s.data, s.pitch, k, x, y, *sprite, flags);
    }

    void DrawSprite(const QvSurface& s, const QvRect& clip, uint32_t flags, const uint32_t* pixelTable, int32_t x,
                    int32_t y, const QvRleSprite* sprite) override
    {
        const Clip k = SurfaceClip(s, clip);
        if (k.Empty() || pixelTable == nullptr || sprite == nullptr)
            return;
        TableWriter<N> w{pixelTable};
        drawgeom::SpriteRows<N>(w, s.data, s.pitch, k, x, y, *sprite, flags);
    }
};

// The instances have no fields of their own, so one per depth can serve any number of surfaces.
BlendDrawRoutinesDepth<1> g_blend8;
BlendDrawRoutinesDepth<2> g_blend16;
BlendDrawRoutinesDepth<3> g_blend24;
BlendDrawRoutinesDepth<4> g_blend32;

} // namespace

// The caller picks the accessor that fits the surface. Addresses advance by N bytes per pixel and
// nothing compares N with the surface's format, so a wrong choice would write at wrong offsets.
// The returned reference is to a static object, not one to delete.
BlendDrawRoutineTable& BlendDrawRoutines8Bit()
{
    return g_blend8;
}

BlendDrawRoutineTable& BlendDrawRoutines16Bit()
{
    return g_blend16;
}

BlendDrawRoutineTable& BlendDrawRoutines24Bit()
{
    return g_blend24;
}

BlendDrawRoutineTable& BlendDrawRoutines32Bit()
{
    return g_blend32;
}
