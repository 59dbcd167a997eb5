// Sprites drawn from their converted rows at 16, 24 and 32 bits against the
// pixel-by-pixel walk of the run codes (drawgeom::SpriteRows with a palette
// look-up per pixel), which the routine tables used before and still use for
// sprites too large to convert.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "fixtures/GuardedSurface.h"
#include "fixtures/RleSpriteWriter.h"
#include "library/gfx/Draw.h"
#include "library/gfx/DrawGeometry.h"
#include "library/gfx/RleSpriteTrueColour.h"
#include "library/gfx/Screen.h"

using fixtures::GuardedSurface;

namespace {

template <int N> struct PlainWriter {
    const uint32_t* pixels;
    void Run(uint8_t* dst, const uint8_t* src, int n, int step) const
    {
        for (int i = 0; i < n; ++i, dst += step)
            drawgeom::Store<N>(dst, pixels[src[i]]);
    }
};

void DrawPlain(int n, GuardedSurface& g, const drawgeom::Clip& k, int x, int y, const QvRleSprite& s, uint32_t flags,
               const uint32_t* pixels)
{
    const ptrdiff_t pitch = g.surface.pitch;
    if (n == 2) {
        PlainWriter<2> w{pixels};
        drawgeom::SpriteRows<2>(w, g.surface.data, pitch, k, x, y, s, flags);
    } else if (n == 3) {
        PlainWriter<3> w{pixels};
        drawgeom::SpriteRows<3>(w, g.surface.data, pitch, k, x, y, s, flags);
    } else {
        PlainWriter<4> w{pixels};
        drawgeom::SpriteRows<4>(w, g.surface.data, pitch, k, x, y, s, flags);
    }
}

const QvPixelFormat& FormatOf(int n)
{
    return n == 2 ? PixelFormatRGB565 : n == 3 ? PixelFormatRGB888 : PixelFormatARGB8888;
}

// Rows of random runs: long opaque stretches, single pixels, wholly clear
// rows, rows that end early, index 0 pixels; sometimes a row whose codes run
// past the box (as a record made without MakeRleSprite may hold).
std::vector<uint8_t> RandomRows(std::mt19937& rng, int width, int height, bool allowOverlong)
{
    std::vector<uint8_t> bytes;
    for (int r = 0; r < height; ++r) {
        const int limit = allowOverlong && rng() % 6 == 0 ? width + 1 + static_cast<int>(rng() % 40) : width;
        const bool sparse = rng() % 4 == 0;
        for (int col = 0; col < limit;) {
            if (rng() % 5 == 0)
                break; // the rest of the row is clear
            const int n = std::min(limit - col, 1 + static_cast<int>(rng() % (rng() % 3 == 0 ? 127 : 12)));
            if (sparse || rng() % 3 == 0) {
                bytes.push_back(static_cast<uint8_t>(256 - std::min(n, 128)));
                col += std::min(n, 128);
            } else {
                bytes.push_back(static_cast<uint8_t>(n));
                for (int i = 0; i < n; ++i)
                    bytes.push_back(static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng()));
                col += n;
            }
        }
        bytes.push_back(0);
    }
    return bytes;
}

// Random bytes under every pixel, from a fixed block at an offset.
void Fill(GuardedSurface& g, size_t offset)
{
    static const std::vector<uint8_t> noise = [] {
        std::vector<uint8_t> bytes(1 << 16);
        uint32_t x = 7;
        for (uint8_t& b : bytes) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(x >> 24);
        }
        return bytes;
    }();
    const size_t rowBytes = static_cast<size_t>(g.surface.width) * g.surface.format.BytesPerPixel();
    for (int y = 0; y < g.surface.height; ++y) {
        uint8_t* row = g.surface.data + static_cast<size_t>(y) * static_cast<size_t>(g.surface.pitch);
        std::memcpy(row, noise.data() + (offset + static_cast<size_t>(y) * 409) % (noise.size() - rowBytes), rowBytes);
    }
}

} // namespace

// Every kernel the processor has (16-byte blends, 32-byte blends with AVX2,
// masked stores with AVX-512), with a byte mask and with the top bit of
// 32-bit pixels as the mark.
TEST(RleSpriteTrueColourTest, SamePixelsAsThePixelWalkOverRandomSprites)
{
    std::mt19937 rng(2024);
    uint32_t pixels[256];
    constexpr int kW = 90, kH = 40;
    for (int trial = 0; trial < 1500; ++trial) {
        const int n = 2 + trial % 3;
        const bool marked = trial % 2 == 0; // with n = 4: every pixel opaque, as the tables draw them
        for (uint32_t& p : pixels)
            p = static_cast<uint32_t>(rng()) | (marked ? 0x80000000u : 0u);
        const int previous = RleSpriteTrueColourLimitKernel(trial % 3);
        const RleSpritePalettePixels palette{pixels, static_cast<uint64_t>(trial) + 1};
        const int width = 1 + static_cast<int>(rng() % (trial % 7 == 0 ? 200 : 40));
        const int height = 1 + static_cast<int>(rng() % 30);
        const std::vector<uint8_t> bytes = RandomRows(rng, width, height, trial % 4 == 0);
        const QvRleSprite sprite(bytes.data(), static_cast<uint16_t>(width), static_cast<uint16_t>(height));
        // Several draws of the same record: the conversion is reused.
        for (int draw = 0; draw < 4; ++draw) {
            const int x = static_cast<int>(rng() % (kW + width)) - width;
            const int y = static_cast<int>(rng() % (kH + height)) - height;
            const uint32_t flags = static_cast<uint32_t>(rng() % 4) | (rng() % 2 ? 0x38u : 0u);
            int l = static_cast<int>(rng() % 30), t = static_cast<int>(rng() % 15);
            drawgeom::Clip k{l, t, l + static_cast<int>(rng() % (kW - l + 1)), t + static_cast<int>(rng() % (kH - t + 1))};
            if (rng() % 3 == 0)
                k = drawgeom::Clip{0, 0, kW, kH};
            GuardedSurface fast(kW, kH, FormatOf(n)), plain(kW, kH, FormatOf(n));
            Fill(fast, static_cast<size_t>(trial * 7 + draw) * 131);
            Fill(plain, static_cast<size_t>(trial * 7 + draw) * 131);
            ASSERT_TRUE(DrawRleSpriteTrueColour(n, fast.surface.data, fast.surface.pitch, k, x, y, sprite, flags, palette));
            DrawPlain(n, plain, k, x, y, sprite, flags, pixels);
            ASSERT_TRUE(fast.GuardsIntact()) << trial;
            for (int yy = 0; yy < kH; ++yy) {
                const size_t rowBytes = static_cast<size_t>(kW) * static_cast<size_t>(n);
                const uint8_t* a = fast.surface.data + static_cast<size_t>(yy) * static_cast<size_t>(fast.surface.pitch);
                const uint8_t* b = plain.surface.data + static_cast<size_t>(yy) * static_cast<size_t>(plain.surface.pitch);
                if (std::memcmp(a, b, rowBytes) == 0)
                    continue;
                for (int xx = 0; xx < kW; ++xx)
                    ASSERT_EQ(fast.Get(xx, yy), plain.Get(xx, yy))
                        << "trial " << trial << " draw " << draw << " at " << xx << "," << yy << " depth " << n
                        << " flags " << flags << " sprite " << width << "x" << height << " at " << x << "," << y;
            }
        }
        RleSpriteTrueColourLimitKernel(previous);
    }
}

// The conversion is made again whenever what it was made from changes: the
// palette's pixels, the target's depth, the data the record points at; copies
// of a record keep theirs when one of them moves on.
TEST(RleSpriteTrueColourTest, ConversionFollowsPaletteDepthAndData)
{
    const std::vector<uint8_t> a = fixtures::WriteRleSprite(3, 1, {1, 2, 3});
    const std::vector<uint8_t> b = fixtures::WriteRleSprite(3, 1, {4, fixtures::kTransparent, 5});
    uint32_t pixels[256];
    for (uint32_t i = 0; i < 256; ++i)
        pixels[i] = i * 0x01010101u;
    QvRleSprite sprite;
    ASSERT_EQ(MakeRleSprite(sprite, a.data(), a.size(), 3, 1), 0);
    const drawgeom::Clip k{0, 0, 4, 1};
    auto draw = [&](int n, const QvRleSprite& s, uint64_t generation) {
        GuardedSurface g(4, 1, FormatOf(n));
        EXPECT_TRUE(DrawRleSpriteTrueColour(n, g.surface.data, g.surface.pitch, k, 0, 0, s, 0, {pixels, generation}));
        EXPECT_TRUE(g.GuardsIntact());
        return std::vector<uint32_t>{g.Get(0, 0), g.Get(1, 0), g.Get(2, 0), g.Get(3, 0)};
    };
    EXPECT_EQ(draw(4, sprite, 1), (std::vector<uint32_t>{0x01010101, 0x02020202, 0x03030303, 0}));
    pixels[2] = 0xCAFEF00D;
    // Same generation: the kept conversion (the caller promises a new
    // generation whenever the pixels change).
    EXPECT_EQ(draw(4, sprite, 1)[1], 0x02020202u);
    EXPECT_EQ(draw(4, sprite, 2)[1], 0xCAFEF00Du);
    EXPECT_EQ(draw(2, sprite, 2), (std::vector<uint32_t>{0x0101, 0xF00D, 0x0303, 0}));
    EXPECT_EQ(draw(3, sprite, 2)[1], 0xFEF00Du);

    QvRleSprite copy = sprite;
    copy.data = b.data();
    EXPECT_EQ(draw(3, copy, 2), (std::vector<uint32_t>{0x040404, 0, 0x050505, 0}));
    EXPECT_EQ(draw(3, sprite, 2), (std::vector<uint32_t>{0x010101, 0xFEF00D, 0x030303, 0}));
    // Made again over the same bytes: no conversion carried over.
    ASSERT_EQ(MakeRleSprite(copy, a.data(), a.size(), 3, 1), 0);
    EXPECT_EQ(copy.converted, nullptr);
}

TEST(RleSpriteTrueColourTest, SpritesTooLargeToConvertAreLeftToTheCaller)
{
    // 5000 x 600 at 4 bytes: 12 MB of pixels, twice that with the masks,
    // and the mirrored rows again: past what is kept.
    std::vector<uint8_t> rows(600, 0);
    const QvRleSprite sprite(rows.data(), 5000, 600);
    uint32_t pixels[256] = {};
    GuardedSurface g(8, 8, PixelFormatARGB8888);
    EXPECT_FALSE(DrawRleSpriteTrueColour(4, g.surface.data, g.surface.pitch, drawgeom::Clip{0, 0, 8, 8}, 0, 0, sprite, 0,
                                         {pixels, 1}));
    EXPECT_EQ(sprite.converted, nullptr);
    // Through the routine table the pixel walk draws it instead.
    std::vector<uint8_t> one = {0x01, 7, 0x00};
    one.resize(one.size() + 599, 0);
    const QvRleSprite big(one.data(), 5000, 600);
    SetDrawSurfaceWithModes(&g.surface, 0, nullptr, nullptr);
    DrawSpriteThroughTable(2, 3, &big);
    const QvPaletteEntry& e = GetLibraryPalette()[7];
    EXPECT_EQ(g.Get(2, 3), 0xFF000000u | (uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue);
    EXPECT_TRUE(g.GuardsIntact());
    SetDrawSurface(nullptr);
}

// Through the 16-bit routine table: a palette change between two draws of
// the same record shows at the second.
TEST(RleSpriteTrueColourTest, TableDrawsFollowThePalette)
{
    QvPaletteEntry saved[256];
    GetPaletteEntries(saved, 0, 256);
    const std::vector<uint8_t> bytes = fixtures::WriteRleSprite(2, 1, {9, 10});
    QvRleSprite sprite;
    ASSERT_EQ(MakeRleSprite(sprite, bytes.data(), bytes.size(), 2, 1), 0);
    GuardedSurface g(2, 1, PixelFormatRGB565);
    SetDrawSurfaceWithModes(&g.surface, 0, nullptr, nullptr);
    const QvPaletteEntry red{255, 0, 0, 0}, blue{0, 0, 255, 0};
    SetPaletteEntries(&red, 9, 1);
    DrawSpriteThroughTable(0, 0, &sprite);
    EXPECT_EQ(g.Get(0, 0), 0xF800u);
    SetPaletteEntries(&blue, 9, 1);
    DrawSpriteThroughTable(0, 0, &sprite);
    EXPECT_EQ(g.Get(0, 0), 0x001Fu);
    // A 555 target changes the pixels of the same palette.
    GuardedSurface g555(2, 1, PixelFormatRGB555);
    SetDrawSurfaceWithModes(&g555.surface, 0, nullptr, nullptr);
    SetPaletteEntries(&red, 9, 1);
    DrawSpriteThroughTable(0, 0, &sprite);
    EXPECT_EQ(g555.Get(0, 0), 0x7C00u);
    EXPECT_TRUE(g.GuardsIntact() && g555.GuardsIntact());
    SetDrawSurface(nullptr);
    SetPaletteEntries(saved, 0, 256);
}
