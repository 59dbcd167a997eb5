#pragma once
// Figure geometry shared by the drawing routine tables and the translucent
// routines: which pixels a run, line, circle, disc, triangle, debug text or
// run-coded sprite covers, clipped to {L, T, R, B} (right and bottom
// exclusive). Each figure writes through a canvas:
//   canvas.Pixel(x, y)        one pixel, already inside the clip
//   canvas.Span(x, y, n)      n > 0 pixels of row y from x, inside the clip
//   canvas.Column(x, y, n)    n > 0 pixels of column x from y, inside the clip
// Internal to library/gfx.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "library/gfx/DrawDebugFont.h"
#include "library/gfx/RleSprite.h"

namespace drawgeom {

struct Clip {
    int32_t L = 0, T = 0, R = 0, B = 0;
    bool Empty() const { return L >= R || T >= B; }
    bool Inside(int64_t x, int64_t y) const { return x >= L && x < R && y >= T && y < B; }
};

// Overlap with all four edges inclusive: boxes that only touch overlap.
inline bool Overlaps(int64_t l, int64_t t, int64_t r, int64_t b, const Clip& c)
{
    return !(c.R < l || r < c.L || c.B < t || b < c.T);
}

// Pixel storage for 1, 2, 3 and 4 bytes per pixel; 3-byte pixels low byte first.
template <int N> inline void Store(uint8_t* p, uint32_t v)
{
    if constexpr (N == 1) {
        *p = static_cast<uint8_t>(v);
    } else if constexpr (N == 2) {
        const uint16_t s = static_cast<uint16_t>(v);
        std::memcpy(p, &s, 2);
    } else if constexpr (N == 3) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        std::memcpy(p, &v, 4);
    }
}

template <int N> inline uint32_t Load(const uint8_t* p)
{
    if constexpr (N == 1) {
        return *p;
    } else if constexpr (N == 2) {
        uint16_t s;
        std::memcpy(&s, p, 2);
        return s;
    } else if constexpr (N == 3) {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

// A run of length pixels from x (a negative length runs left and ends just
// before x). Arithmetic in 64 bits so that no length wraps.
template <class C> void HorizontalRun(C& c, const Clip& k, int64_t x, int64_t y, int64_t length)
{
    if (length < 0) {
        x += length;
        length = -length;
    }
    if (y < k.T || y >= k.B || x + length < k.L || x >= k.R)
        return;
    if (x < k.L) {
        length = x + length - k.L;
        x = k.L;
    }
    if (x + length > k.R)
        length = k.R - x;
    if (length > 0)
        c.Span(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(length));
}

template <class C> void VerticalRun(C& c, const Clip& k, int64_t x, int64_t y, int64_t length)
{
    if (length < 0) {
        y += length;
        length = -length;
    }
    if (x < k.L || x >= k.R || y + length < k.T || y >= k.B)
        return;
    if (y < k.T) {
        length = y + length - k.T;
        y = k.T;
    }
    if (y + length > k.B)
        length = k.B - y;
    if (length > 0)
        c.Column(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(length));
}

// a * b / d rounded toward zero, without overflow for 32-bit coordinates.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t d)
{
    return static_cast<int64_t>(static_cast<__int128>(a) * b / d);
}

// Clips a line's end points along one axis to [lo, hi): a1/a2 are the
// coordinates on that axis, b1/b2 on the other, moved to stay on the line.
// False when the whole line lies outside.
inline bool ClipAxis(int64_t& a1, int64_t& b1, int64_t& a2, int64_t& b2, int64_t lo, int64_t hi)
{
    if (a1 < lo) {
        if (a2 < lo)
            return false;
        b1 = b1 - MulDiv(a1 - lo, b1 - b2, a1 - a2);
        a1 = lo;
        if (a2 >= hi) {
            b2 = b2 - MulDiv(a2 - hi + 1, b2 - b1, a2 - a1);
            a2 = hi - 1;
        }
    } else if (a1 >= hi) {
        if (a2 >= hi)
            return false;
        b1 = b1 - MulDiv(a1 - hi + 1, b1 - b2, a1 - a2);
        a1 = hi - 1;
        if (a2 < lo) {
            b2 = b2 - MulDiv(a2 - lo, b2 - b1, a2 - a1);
            a2 = lo;
        }
    } else if (a2 < lo) {
        b2 = b2 - MulDiv(a2 - lo, b2 - b1, a2 - a1);
        a2 = lo;
    } else if (a2 >= hi) {
        b2 = b2 - MulDiv(a2 - hi + 1, b2 - b1, a2 - a1);
        a2 = hi - 1;
    }
    return true;
}

// A line: horizontal and vertical ones become runs (one pixel short); any
// other is clipped at its end points and stepped by Bresenham, both end
// points drawn.
template <class C> void Line(C& c, const Clip& k, int32_t ix1, int32_t iy1, int32_t ix2, int32_t iy2)
{
    if (k.Empty())
        return;
    int64_t x1 = ix1, y1 = iy1, x2 = ix2, y2 = iy2;
    if (x1 == x2) {
        VerticalRun(c, k, x1, y1, y2 - y1);
        return;
    }
    if (y1 == y2) {
        HorizontalRun(c, k, x1, y1, x2 - x1);
        return;
    }
    // Clip in x, then in y.
    if (!ClipAxis(x1, y1, x2, y2, k.L, k.R))
        return;
    if (!ClipAxis(y1, x1, y2, x2, k.T, k.B))
        return;
    const int64_t dx = x2 - x1, dy = y2 - y1;
    const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    const int64_t sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    int64_t x = x1, y = y1;
    // The clipped end points lie inside the clip and every step stays in
    // their bounding box; the test only guards against a mistake here
    // ever reaching memory.
    auto plot = [&](int64_t px, int64_t py) {
        if (k.Inside(px, py))
            c.Pixel(static_cast<int32_t>(px), static_cast<int32_t>(py));
    };
    plot(x, y);
    if (ax > ay) {
        int64_t e = 2 * ay - ax;
        while (x != x2) {
            if (e >= 0) {
                y += sy;
                e -= 2 * ax;
            }
            e += 2 * ay;
            x += sx;
            plot(x, y);
        }
    } else {
        int64_t e = 2 * ax - ay;
        while (y != y2) {
            if (e >= 0) {
                x += sx;
                e -= 2 * ay;
            }
            e += 2 * ax;
            y += sy;
            plot(x, y);
        }
    }
}

// Circle outline. With writeOnce the axis and diagonal points are written
// once; without it they are written twice, as the routine tables do.
template <class C> void CircleOutline(C& c, const Clip& k, int32_t cx32, int32_t cy32, int32_t r32, bool writeOnce)
{
    if (k.Empty() || r32 < 0)
        return;
    const int64_t cx = cx32, cy = cy32, r = r32;
    auto plot = [&](int64_t px, int64_t py) {
        if (k.Inside(px, py))
            c.Pixel(static_cast<int32_t>(px), static_cast<int32_t>(py));
    };
    if (r == 0) {
        plot(cx, cy);
        return;
    }
    if (writeOnce && !Overlaps(cx - r, cy - r, cx + r, cy + r, k))
        return;
    if (r == 1) {
        plot(cx - 1, cy);
        plot(cx, cy - 1);
        plot(cx + 1, cy);
        plot(cx, cy + 1);
        plot(cx, cy);
        return;
    }
    auto eight = [&](int64_t x, int64_t y) {
        plot(cx - x, cy - y);
        plot(cx + x, cy - y);
        plot(cx - x, cy + y);
        plot(cx + x, cy + y);
        plot(cx - y, cy - x);
        plot(cx + y, cy - x);
        plot(cx - y, cy + x);
        plot(cx + y, cy + x);
    };
    int64_t x, y = r, d;
    if (writeOnce) {
        plot(cx, cy - r);
        plot(cx, cy + r);
        plot(cx - r, cy);
        plot(cx + r, cy);
        x = 1;
        d = 9 - 2 * r;
    } else {
        x = 0;
        d = 3 - 2 * r;
    }
    while (x < y) {
        eight(x, y);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }
    if (x == y) {
        if (writeOnce) {
            plot(cx - x, cy - y);
            plot(cx + x, cy - y);
            plot(cx - x, cy + y);
            plot(cx + x, cy + y);
        } else {
            eight(x, y);
        }
    }
}

// Filled disc: every pixel once, each row between the outline's leftmost
// and rightmost pixels.
template <class C> void Disc(C& c, const Clip& k, int32_t cx32, int32_t cy32, int32_t r32)
{
    if (k.Empty() || r32 < 0)
        return;
    const int64_t cx = cx32, cy = cy32, r = r32;
    if (r <= 1) {
        CircleOutline(c, k, cx32, cy32, r32, true);
        return;
    }
    if (!Overlaps(cx - r, cy - r, cx + r, cy + r, k))
        return;
    auto span = [&](int64_t row, int64_t half) { HorizontalRun(c, k, cx - half, row, 2 * half + 1); };
    span(cy, r);
    int64_t x = 1, y = r, d = 9 - 2 * r;
    while (x < y) {
        span(cy - x, y);
        span(cy + x, y);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            span(cy - y, x);
            span(cy + y, x);
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }
    if (x == y) {
        span(cy - x, y);
        span(cy + x, y);
    }
}

// Filled triangle in 16.16 fixed point: rows from the top point's y to the
// bottom point's y - 1; the right edge's own pixels are not drawn.
template <class C> void FilledTriangle(C& c, const Clip& k, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                       int32_t x3, int32_t y3)
{
    if (k.Empty())
        return;
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y2 > y3) {
        std::swap(x2, x3);
        std::swap(y2, y3);
    }
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    struct Edge {
        int64_t x0;    // 16.16 at row y0
        int64_t y0;
        int64_t slope; // 16.16 per row
        int64_t At(int64_t y) const { return x0 + slope * (y - y0); }
    };
    auto edge = [](int64_t xu, int64_t yu, int64_t xl, int64_t yl) {
        Edge e{xu * 65536, yu, 0};
        if (yl != yu)
            e.slope = ((xl - xu) * 65536) / (yl - yu);
        return e;
    };
    // Rows y0..y1 - 1 between two edges, those outside the clip passed over
    // arithmetically so that a tall triangle costs nothing off screen.
    auto rows = [&](const Edge& left, const Edge& right, int64_t from, int64_t to) {
        from = std::max<int64_t>(from, k.T);
        to = std::min<int64_t>(to, k.B);
        for (int64_t y = from; y < to; ++y) {
            const int64_t l = left.At(y) >> 16, r = right.At(y) >> 16;
            HorizontalRun(c, k, l, y, r - l);
        }
    };
    const int64_t xA = x1, yA = y1, xB = x2, yB = y2, xZ = x3, yZ = y3;
    if (yA == yB) {
        if (yB == yZ)
            return;
        const Edge az = edge(xA, yA, xZ, yZ), bz = edge(xB, yB, xZ, yZ);
        if (xA < xB)
            rows(az, bz, yA, yZ);
        else
            rows(bz, az, yA, yZ);
        return;
    }
    const Edge az = edge(xA, yA, xZ, yZ), ab = edge(xA, yA, xB, yB);
    const bool azLeft = az.slope < ab.slope;
    rows(azLeft ? az : ab, azLeft ? ab : az, yA, yB);
    if (yB == yZ)
        return;
    const Edge bz = edge(xB, yB, xZ, yZ);
    rows(azLeft ? az : bz, azLeft ? bz : az, yB, yZ);
}

// Built-in debug text over 8- or 16-bit characters. tabMask is what the pen
// is ANDed with after a tab's +32.
template <class C, class Char> void DebugText(C& c, const Clip& k, int32_t x, int32_t y, const Char* text,
                                              bool wideGlyphs, int64_t tabMask)
{
    if (text == nullptr || text[0] == 0 || k.Empty())
        return;
    int64_t py = y;
    if (py + 6 > k.B || py < k.T || static_cast<int64_t>(x) + 6 > k.R)
        return;
    int64_t pen = x;
    for (const Char* s = text; *s != 0; ++s) {
        int64_t code;
        if constexpr (sizeof(Char) == 1)
            code = static_cast<signed char>(*s);
        else
            code = static_cast<uint16_t>(*s);
        if (code == 10) {
            py += 8;
            if (py + 6 > k.B)
                return;
            pen = x;
            continue;
        }
        if (code == 9) {
            pen = (pen + 32) & tabMask;
            continue;
        }
        int64_t glyph = code - 32;
        const int64_t last = wideGlyphs ? kDebugFontGlyphs - 1 : 95;
        if (glyph < 0 || glyph > last)
            glyph = 0;
        const uint8_t* g = kDebugFont[glyph];
        if (pen >= k.L && pen + 6 <= k.R) {
            for (int row = 0; row < 6; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g[row] & (0x40 >> col))
                        c.Pixel(static_cast<int32_t>(pen + col), static_cast<int32_t>(py + row));
        }
        pen += g[6];
    }
}

// Run-coded sprite placement. The source pixel of column col of stored row
// row lands at (x + col, y + row), mirrored by flags 0x01 and 0x02, and is
// written only inside the clip and when col < width. Rows wholly outside
// are stepped over; columns outside are cut from each run.
//
// Writer: writer.Run(dst, src, n, step) writes the n pixel bytes src[0..n)
// at dst, dst + step, ... (step = +N or -N bytes).
template <int N, class W>
void SpriteRows(W& writer, uint8_t* origin, ptrdiff_t pitch, const Clip& k, int32_t x32, int32_t y32,
                const QvRleSprite& sprite, uint32_t flags, bool allowStraight = true)
{
    const int64_t w = sprite.width, h = sprite.height;
    if (w == 0 || h == 0 || sprite.data == nullptr || k.Empty())
        return;
    const int64_t x = x32, y = y32;
    const bool flipX = (flags & 0x01) != 0, flipY = (flags & 0x02) != 0;
    // Visible stored rows [r0, r1) and visible source columns [c0, c1).
    int64_t r0, r1, c0, c1;
    if (!flipY) {
        r0 = std::max<int64_t>(0, k.T - y);
        r1 = std::min<int64_t>(h, k.B - y);
    } else {
        r0 = std::max<int64_t>(0, y + h - k.B);
        r1 = std::min<int64_t>(h, y + h - k.T);
    }
    if (!flipX) {
        c0 = std::max<int64_t>(0, k.L - x);
        c1 = std::min<int64_t>(w, k.R - x);
    } else {
        c0 = std::max<int64_t>(0, x + w - k.R);
        c1 = std::min<int64_t>(w, x + w - k.L);
    }
    if (r0 >= r1 || c0 >= c1)
        return;
    const uint8_t* p = sprite.data;
    for (int64_t r = 0; r < r0; ++r) {
        for (uint8_t b; (b = *p++) != 0;)
            if (b < 0x80)
                p += b;
    }
    const ptrdiff_t rowStep = flipY ? -pitch : pitch;
    const int step = flipX ? -N : N;
    uint8_t* row = origin + static_cast<ptrdiff_t>(flipY ? y + h - 1 - r0 : y + r0) * pitch;
    const int64_t col0 = flipX ? x + w - 1 : x; // destination column of source column 0
    const bool straight = allowStraight && c0 == 0 && c1 == w;
    for (int64_t r = r0; r < r1; ++r, row += rowStep) {
        uint8_t* base = row + static_cast<ptrdiff_t>(col0) * N;
        int64_t col = 0;
        if (straight) {
            for (uint8_t b; (b = *p++) != 0;) {
                if (b >= 0x80) {
                    col += 256 - b;
                    continue;
                }
                int64_t n = b;
                if (col + n > w) // a malformed row never reaches past the box
                    n = std::max<int64_t>(0, w - col);
                if (n > 0)
                    writer.Run(base + static_cast<ptrdiff_t>(col) * step, p, static_cast<int>(n), step);
                col += b;
                p += b;
            }
        } else {
            for (uint8_t b; (b = *p++) != 0;) {
                if (b >= 0x80) {
                    col += 256 - b;
                    continue;
                }
                const int64_t from = std::max<int64_t>(col, c0), to = std::min<int64_t>(col + b, c1);
                if (from < to)
                    writer.Run(base + static_cast<ptrdiff_t>(from) * step, p + (from - col), static_cast<int>(to - from),
                               step);
                col += b;
                p += b;
            }
        }
    }
}

} // namespace drawgeom
