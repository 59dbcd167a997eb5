/*
 * Checks AlphaBlendBlit by comparing what it writes with a slow per-pixel model and with values
 * worked out by hand. The random test fills a guarded destination, keeps a copy of its pixels,
 * blits, and then derives each expected pixel from that copy, the source and the mode. Mode 0
 * blends, mode 1 copies whatever the alpha, and mode 2 stipples on RGB565 and blends elsewhere.
 * The stipple reader is global state, so the test that installs one takes it out again; otherwise
 * mode 0 on RGB565 would change for later blits.
 */
#include "library/gfx/AlphaBlit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// A surface in the middle of a larger buffer: guard bytes before, after and
// in each row's padding must survive every blit.
struct AlphaSurface {
    static constexpr int kGuard = 64;
    static constexpr uint8_t kFill = 0xA5;
    std::vector<uint8_t> buffer;
    QvSurface surface;
    int32_t rowBytes;

    // The padding makes the pitch differ from the row length, so a blit that steps rows by width
    // alone goes wrong here: five RGB565 pixels give rowBytes 10 and pitch 16. The surface points
    // into buffer, which must therefore not be resized after construction.
    AlphaSurface(int32_t width, int32_t height, const QvPixelFormat& format, int32_t padding = 6)
    {
        rowBytes = static_cast<int32_t>(width * format.BytesPerPixel());
        const int32_t pitch = rowBytes + padding;
        buffer.assign(static_cast<size_t>(2 * kGuard + pitch * height), kFill);
        surface.Init({width, height}, format, buffer.data() + kGuard, pitch);
    }

    uint32_t Get(int32_t x, int32_t y) const
    {
        // A 16-bit pixel fills just the low half of the zeroed v on a little-endian machine, so
        // results compare directly with plain numbers. memcpy also copes with rows the padding
        // leaves unaligned: an XRGB8888 row of one pixel has pitch 10.
        const uint32_t bytes = surface.BytesPerPixel();
        uint32_t v = 0;
        std::memcpy(&v, surface.data + static_cast<ptrdiff_t>(y) * surface.pitch + x * bytes, bytes);
        return v;
    }

    void Set(int32_t x, int32_t y, uint32_t v)
    {
        std::memcpy(surface.data + static_cast<ptrdiff_t>(y) * surface.pitch + x * surface.BytesPerPixel(), &v,
                    surface.BytesPerPixel());
    }

    // True when every byte outside the pixel rows is untouched.
    bool GuardsIntact() const
    {
        const auto* base = surface.data;
        // Three areas are scanned in turn: the guard before the first row, the gap after the
        // pixels of each row (the last row included), and whatever follows pitch x height.
        for (const uint8_t* p = buffer.data(); p < base; ++p)
            if (*p != kFill)
                return false;
        for (int32_t y = 0; y < surface.height; ++y)
            for (int32_t i = rowBytes; i < surface.pitch; ++i)
                if (base[static_cast<ptrdiff_t>(y) * surface.pitch + i] != kFill)
                    return false;
        for (const uint8_t* p = base + static_cast<ptrdiff_t>(surface.pitch) * surface.height;
             p < buffer.data() + buffer.size(); ++p)
            if (*p != kFill)
                return false;
        return true;
    }
};

// ARGB8888 input whose rows follow each other without gaps, which At relies on when it multiplies
// y by the width. New pixels start as zero, fully transparent black.
struct Source {
    std::vector<uint32_t> pixels;
    QvSurface surface;
    Source(int32_t width, int32_t height) : pixels(static_cast<size_t>(width * height))
    {
        surface.Init({width, height}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(pixels.data()), 0);
    }
    uint32_t& At(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y * surface.width + x)]; }
};

// The plain rule per channel: D + floor((S - D) x a / 256).
int32_t Blend(int32_t s, int32_t d, int32_t a)
{
    const int32_t n = (s - d) * a;
    // Integer division in C++ rounds towards zero, so negative products are negated and rounded up
    // to get a true floor. For s 0, d 8, a 65 the product is -520 and q is -3, giving 5; plain
    // division would give -2 and 6.
    const int32_t q = n >= 0 ? n / 256 : -((-n + 255) / 256);
    return d + q;
}

int Width(uint32_t mask) { return __builtin_popcount(mask); }
// __builtin_ctz is undefined for zero, hence the separate answer for an empty mask.
int Low(uint32_t mask) { return mask == 0 ? 0 : __builtin_ctz(mask); }

// The reference pixel for one source pixel over one destination pixel.
uint32_t ReferencePixel(const QvPixelFormat& f, uint32_t s, uint32_t d, int mode)
{
    const uint32_t a = s >> 24;
    // Returning early keeps the whole destination pixel, alpha bits included. Running alpha 0
    // through the blend below would clear the alpha bit of a 5551 pixel.
    if (mode != 1 && a == 0)
        return d;
    // Alpha 255 has to count as a copy, because the division by 256 never quite reaches the
    // source: 255 over 0 would blend to 255 x 255 / 256 = 254.
    const bool copy = mode == 1 || a == 255;
    const uint32_t masks[3] = {f.redMask, f.greenMask, f.blueMask};
    uint32_t out = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const uint32_t m = masks[ch];
        const int w = Width(m), lo = Low(m);
        // Channels run red, green, blue in step with masks, so the source shifts are 16, 8 and 0.
        const uint32_t sc = (s >> (16 - 8 * ch)) & 0xFF;
        uint32_t v;
        if (copy) {
            v = sc >> (8 - w);
        } else {
            const uint32_t dc = ((d & m) >> lo) << (8 - w); // low bits zero, no repetition
            v = static_cast<uint32_t>(Blend(static_cast<int32_t>(sc), static_cast<int32_t>(dc),
                                            static_cast<int32_t>(a))) >>
                (8 - w);
        }
        out |= v << lo;
    }
    if (f.Equals(PixelFormatXRGB8888))
        return out | (copy ? ((d & 0xFF000000) | (a << 24)) : (d & 0xFF000000));
    // Bit 15 comes from the destination even for RGB555, so the model demands that a blit leaves
    // that bit alone in both formats.
    if (f.Equals(PixelFormatRGB555) || f.Equals(PixelFormatARGB1555))
        return out | (d & 0x8000);
    if (f.Equals(PixelFormatARGB4444))
        return out | (d & 0xF000);
    if (f.Equals(PixelFormatRGB565))
        return out;
    // Other 16-bit formats: alpha bits set by copies, the alpha's top bits
    // in blends.
    if (copy)
        return out | f.alphaMask;
    // With one alpha bit the source alpha is cut at 128: 0x80 >> 7 sets the bit and 0x7F >> 7
    // clears it.
    const int aw = Width(f.alphaMask);
    return out | (aw == 0 ? 0 : (a >> (8 - aw)) << Low(f.alphaMask));
}

uint32_t Copy565(uint32_t s) { return ((s >> 19 & 31) << 11) | ((s >> 10 & 63) << 5) | (s >> 3 & 31); }

// Alpha sits in the lowest bit here, below blue. This is the one entry of kDestinations that
// reaches the last branch of ReferencePixel, and it must stay defined above that array, which
// copies it during initialisation.
const QvPixelFormat kFormat5551 = [] {
    QvPixelFormat f;
    f.Set(0xF800, 0x7C0, 0x3E, 0x1, 16, 0);
    return f;
}();

const QvPixelFormat kDestinations[] = {PixelFormatRGB565, PixelFormatRGB555, PixelFormatARGB1555,
                                       PixelFormatXRGB8888, PixelFormatARGB4444, kFormat5551};

// About a quarter of the pixels get alpha 0 and a quarter alpha 255. Both take their own path in
// the blit, and evenly spread alphas would hit each just once in 256 pixels.
uint32_t RandomSourcePixel(std::mt19937& rng)
{
    const uint32_t colour = rng() & 0xFFFFFF;
    switch (rng() % 4) {
    case 0:
        return colour; // alpha 0
    case 1:
        return colour | 0xFF000000;
    default:
        return colour | (rng() & 0xFF000000);
    }
}

// Installs a stipple reader for one scope. The destructor clears it even when a failed ASSERT
// leaves the test early.
struct StippleSwitch {
    explicit StippleSwitch(int (*reader)()) { SetStippleAlphaReader(reader); }
    ~StippleSwitch() { SetStippleAlphaReader(nullptr); }
};

int StippleOn() { return 1; }

} // namespace

// Every destination format and mode, random pixels and positions (partly
// outside on every side): each drawn pixel matches the plain rule, every
// pixel outside the drawn area is untouched, and no guard byte changes.
TEST(AlphaBlendBlit, MatchesThePlainRuleAndClipsToTheDestination)
{
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(2024);
    for (const QvPixelFormat& format : kDestinations) {
        for (int mode = 0; mode < 3; ++mode) {
            for (int trial = 0; trial < 40; ++trial) {
                const int32_t dw = 1 + static_cast<int32_t>(rng() % 37), dh = 1 + static_cast<int32_t>(rng() % 9);
                const int32_t sw = 1 + static_cast<int32_t>(rng() % 41), sh = 1 + static_cast<int32_t>(rng() % 11);
                AlphaSurface dst(dw, dh, format);
                std::vector<uint32_t> before(static_cast<size_t>(dw * dh));
                for (int32_t y = 0; y < dh; ++y)
                    for (int32_t x = 0; x < dw; ++x) {
                        // Get returns 16-bit pixels with the upper half zero, so the saved value
                        // needs the same cut or untouched pixels would compare unequal.
                        const uint32_t v = rng() & (format.bitsPerPixel == 16 ? 0xFFFF : 0xFFFFFFFF);
                        dst.Set(x, y, v);
                        before[static_cast<size_t>(y * dw + x)] = v;
                    }
                Source src(sw, sh);
                for (auto& p : src.pixels)
                    p = RandomSourcePixel(rng);
                // The rectangle is never empty and never leaves the source: with sw 10 and left 7,
                // right falls in 8 to 10. Refused rectangles have their own test.
                QvRect rect{static_cast<int32_t>(rng() % sw), static_cast<int32_t>(rng() % sh), sw, sh};
                rect.right = rect.left + 1 + static_cast<int32_t>(rng() % (sw - rect.left));
                rect.bottom = rect.top + 1 + static_cast<int32_t>(rng() % (sh - rect.top));
                // Positions run from -10 to dw + 9, so some blits miss the destination altogether.
                // These must still return 0 and change nothing.
                const int32_t x = static_cast<int32_t>(rng() % (dw + 20)) - 10;
                const int32_t y = static_cast<int32_t>(rng() % (dh + 20)) - 10;

                ASSERT_EQ(AlphaBlendBlit(dst.surface, x, y, src.surface, &rect, mode), 0);
                ASSERT_TRUE(dst.GuardsIntact()) << "format bits " << format.redMask << " mode " << mode;

                const bool stipple = mode == 2 && format.Equals(PixelFormatRGB565);
                for (int32_t py = 0; py < dh; ++py)
                    for (int32_t px = 0; px < dw; ++px) {
                        const uint32_t d = before[static_cast<size_t>(py * dw + px)];
                        const int32_t ax = px - x, ay = py - y; // position in the drawn area
                        uint32_t expected = d;
                        if (ax >= 0 && ay >= 0 && ax < rect.Width() && ay < rect.Height()) {
                            const uint32_t s = src.At(rect.left + ax, rect.top + ay);
                            if (stipple) {
                                // The top three alpha bits pick an entry, and its low four bits
                                // say which pixels of a 2 x 2 cell are copied. Alpha 64 picks
                                // entry 2, which is 8, so just bit 3 is set.
                                static const uint8_t pattern[8] = {0, 8, 8, 9, 9, 7, 7, 15};
                                // Counters run down to 0 at the bottom-right of the requested
                                // rectangle, not of its clipped part, so clipping must not shift
                                // the pattern.
                                const int rowCounter = rect.Height() - 1 - ay, pixelCounter = rect.Width() - 1 - ax;
                                const int bit = 2 * (rowCounter & 1) + (pixelCounter & 1);
                                if (pattern[s >> 29] >> bit & 1)
                                    expected = Copy565(s);
                            } else {
                                // Mode 2 on the other formats is expected to equal mode 0.
                                expected = ReferencePixel(format, s, d, mode == 2 ? 0 : mode);
                            }
                        }
                        ASSERT_EQ(dst.Get(px, py), expected)
                            << "mask " << std::hex << format.redMask << std::dec << " mode " << mode << " at " << px
                            << "," << py << " blit at " << x << "," << y;
                    }
            }
        }
    }
}

TEST(AlphaBlendBlit, Refusals)
{
    Source src(4, 3);
    AlphaSurface dst(8, 8, PixelFormatRGB565);
    // Right and bottom are exclusive, so whole reaches exactly to the edges of the 4 x 3 source
    // and is accepted, while pastRight goes one column too far.
    const QvRect inverted{2, 0, 1, 3}, pastRight{0, 0, 5, 3}, negative{-1, 0, 2, 2}, whole{0, 0, 4, 3};
    EXPECT_EQ(AlphaBlendBlit(dst.surface, 0, 0, src.surface, &inverted, 0), -1);
    EXPECT_EQ(AlphaBlendBlit(dst.surface, 0, 0, src.surface, &pastRight, 0), -1);
    EXPECT_EQ(AlphaBlendBlit(dst.surface, 0, 0, src.surface, &negative, 0), -1);
    EXPECT_EQ(AlphaBlendBlit(dst.surface, 0, 0, src.surface, &whole, 0), 0);

    // Each copy of the good source surface has a single field spoiled, so the refusal can be
    // traced to that field.
    QvSurface xrgb = src.surface;
    xrgb.format = PixelFormatXRGB8888;
    EXPECT_EQ(AlphaBlendBlit(dst.surface, 0, 0, xrgb, nullptr, 0), -1);
    QvSurface empty = src.surface;
    empty.width = 0;
    EXPECT_EQ(AlphaBlendBlit(dst.surface, 0, 0, empty, nullptr, 0), -1);
    QvSurface noPixels = src.surface;
    noPixels.data = nullptr;
    EXPECT_EQ(AlphaBlendBlit(dst.surface, 0, 0, noPixels, nullptr, 0), -1);

    // Destinations it cannot draw into: ARGB8888, 24-bit, palettised.
    for (const QvPixelFormat& f : {PixelFormatARGB8888, PixelFormatRGB888, PixelFormatABGR8888}) {
        AlphaSurface other(4, 4, f);
        EXPECT_EQ(AlphaBlendBlit(other.surface, 0, 0, src.surface, nullptr, 0), -1);
    }
    QvPixelFormat palettised;
    // The depth is 16 bits like several accepted formats, so depth alone cannot be what gets this
    // destination refused.
    palettised.Set(0, 0, 0, 0, 16, 1);
    AlphaSurface paletteSurface(4, 4, palettised);
    EXPECT_EQ(AlphaBlendBlit(paletteSurface.surface, 0, 0, src.surface, nullptr, 0), -1);
    EXPECT_TRUE(dst.GuardsIntact());
}

TEST(AlphaBlendBlit, AlphaZeroLeavesTheDestinationExceptInOpaqueMode)
{
    Source src(5, 2);
    for (auto& p : src.pixels)
        p = 0x00FFFFFF;
    for (int mode = 0; mode < 3; ++mode) {
        AlphaSurface dst(5, 2, PixelFormatRGB565);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 5; ++x)
                dst.Set(x, y, 0x1234);
        ASSERT_EQ(AlphaBlendBlit(dst.surface, 0, 0, src.surface, nullptr, mode), 0);
        // The first and last pixels are checked, so a blit that stops early or starts late is
        // noticed.
        EXPECT_EQ(dst.Get(4, 1), mode == 1 ? 0xFFFFu : 0x1234u) << "mode " << mode;
        EXPECT_EQ(dst.Get(0, 0), mode == 1 ? 0xFFFFu : 0x1234u) << "mode " << mode;
    }
}

// The expected numbers are written out instead of taken from ReferencePixel, so a mistake in the
// model cannot hide the same mistake in the blit.
TEST(AlphaBlendBlit, PinnedValues)
{
    // Alpha 128, red 255 over red 0 in 565: (255 x 128 / 256) >> 3 = 15.
    Source src(1, 1);
    src.At(0, 0) = 0x80FF0000;
    AlphaSurface dst565(1, 1, PixelFormatRGB565);
    dst565.Set(0, 0, 0);
    ASSERT_EQ(AlphaBlendBlit(dst565.surface, 0, 0, src.surface, nullptr, 0), 0);
    EXPECT_EQ(dst565.Get(0, 0) >> 11, 15u);

    // Black at alpha 128 over white: 248 - 124 = 124 for red and blue
    // (15 in 5 bits), 252 - 126 = 126 for green (31 in 6 bits).
    src.At(0, 0) = 0x80000000;
    dst565.Set(0, 0, 0xFFFF);
    ASSERT_EQ(AlphaBlendBlit(dst565.surface, 0, 0, src.surface, nullptr, 0), 0);
    EXPECT_EQ(dst565.Get(0, 0), (15u << 11) | (31u << 5) | 15u);

    // A 1555 destination keeps its alpha bit, a 4444 one its alpha nibble,
    // under copies and blends.
    for (uint32_t s : {0xFF000000u, 0x80FFFFFFu}) {
        src.At(0, 0) = s;
        AlphaSurface d1555(1, 1, PixelFormatARGB1555);
        d1555.Set(0, 0, 0x8000);
        ASSERT_EQ(AlphaBlendBlit(d1555.surface, 0, 0, src.surface, nullptr, 0), 0);
        EXPECT_EQ(d1555.Get(0, 0) & 0x8000, 0x8000u);
        AlphaSurface d4444(1, 1, PixelFormatARGB4444);
        d4444.Set(0, 0, 0x5000);
        // Mode 1 copies both source pixels, and nibble 5 has to survive although the source alphas
        // are 0xFF and 0x80.
        ASSERT_EQ(AlphaBlendBlit(d4444.surface, 0, 0, src.surface, nullptr, 1), 0);
        EXPECT_EQ(d4444.Get(0, 0) & 0xF000, 0x5000u);
    }

    // XRGB8888: a copy ORs the source alpha into the top byte; a blend keeps it.
    AlphaSurface d8888(2, 1, PixelFormatXRGB8888);
    d8888.Set(0, 0, 0x01000000);
    d8888.Set(1, 0, 0x01000000);
    Source two(2, 1);
    two.At(0, 0) = 0x40102030;
    two.At(1, 0) = 0x40102030;
    ASSERT_EQ(AlphaBlendBlit(d8888.surface, 0, 0, two.surface, nullptr, 1), 0);
    EXPECT_EQ(d8888.Get(0, 0), 0x41102030u);
    // The copy changed this pixel, so it is reset before the blend. Alpha 64 is a quarter: 0x10,
    // 0x20 and 0x30 over 0 become 4, 8 and 0x0C, under the kept top byte 0x01.
    d8888.Set(0, 0, 0x01000000);
    ASSERT_EQ(AlphaBlendBlit(d8888.surface, 0, 0, two.surface, nullptr, 0), 0);
    EXPECT_EQ(d8888.Get(0, 0), 0x0104080Cu);
}

TEST(AlphaBlendBlit, StippleAlphaSwitchesModeZeroOn565Only)
{
    // Alpha 64 (coverage 1/4, pattern 0x08): only the pixel with both
    // counters odd is copied; the pattern is anchored at the bottom-right.
    Source src(3, 3);
    for (auto& p : src.pixels)
        p = 0x40FFFFFF;
    {
        AlphaSurface dst(3, 3, PixelFormatRGB565);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 3; ++x)
                dst.Set(x, y, 0);
        // Lives until the closing brace, so the blit after the block runs with the reader cleared.
        StippleSwitch on(&StippleOn);
        ASSERT_EQ(AlphaBlendBlit(dst.surface, 0, 0, src.surface, nullptr, 0), 0);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(dst.Get(x, y), (x == 1 && y == 1) ? 0xFFFFu : 0u) << x << "," << y;

        AlphaSurface d555(1, 1, PixelFormatRGB555);
        d555.Set(0, 0, 0);
        ASSERT_EQ(AlphaBlendBlit(d555.surface, 0, 0, src.surface, nullptr, 0), 0);
        // The top-left source pixel has both counters at 2, where the stipple would draw nothing
        // and leave 0. Blending gives 63 >> 3 = 7 in each channel, so the two results cannot be
        // confused.
        EXPECT_EQ(d555.Get(0, 0), ReferencePixel(PixelFormatRGB555, 0x40FFFFFF, 0, 0)); // blended
    }
    // Switch off again: mode 0 blends on 565.
    AlphaSurface dst(1, 1, PixelFormatRGB565);
    dst.Set(0, 0, 0);
    ASSERT_EQ(AlphaBlendBlit(dst.surface, 0, 0, src.surface, nullptr, 0), 0);
    EXPECT_EQ(dst.Get(0, 0), ReferencePixel(PixelFormatRGB565, 0x40FFFFFF, 0, 0));
}

TEST(AlphaBlendBlit, FarOffPositionsDrawNothing)
{
    Source src(4, 4);
    for (auto& p : src.pixels)
        p = 0xFFFFFFFF;
    AlphaSurface dst(8, 8, PixelFormatXRGB8888);
    // The extreme values would overflow if the blit added the width to the position in 32 bits.
    // The last two just miss: four columns from -4 end before column 0, and 8 is one past the last
    // column and row.
    const int32_t positions[][2] = {{INT32_MAX, 0}, {0, INT32_MAX}, {INT32_MIN, INT32_MIN}, {-4, 0}, {8, 8}};
    for (const auto& p : positions) {
        EXPECT_EQ(AlphaBlendBlit(dst.surface, p[0], p[1], src.surface, nullptr, 1), 0);
        EXPECT_TRUE(dst.GuardsIntact());
        // The pixels were never set, so they still hold the 0xA5 fill, which the opaque white
        // source would visibly replace.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                ASSERT_EQ(dst.Get(x, y), 0xA5A5A5A5u);
    }
}
