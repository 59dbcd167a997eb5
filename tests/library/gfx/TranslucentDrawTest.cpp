// The translucent drawing routines: the channel blend, blending each pixel
// of a figure once, clipping to the surface, and the same pixels at every
// depth.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "fixtures/GuardedSurface.h"
#include "fixtures/RleSpriteWriter.h"
#include "library/gfx/TranslucentDraw.h"

using fixtures::GuardedSurface;

namespace {

// Depths other than 16, 24 and 32 get the 8-bit routines. The result is a reference to the table
// itself, not a copy.
BlendDrawRoutineTable& TableFor(const QvPixelFormat& f)
{
    switch (f.bitsPerPixel) {
    case 16:
        return BlendDrawRoutines16Bit();
    case 24:
        return BlendDrawRoutines24Bit();
    case 32:
        return BlendDrawRoutines32Bit();
    default:
        return BlendDrawRoutines8Bit();
    }
}

// 8-bit with masks, so that the 8-bit routines have something to blend.
constexpr QvPixelFormat kRGB332{0xE0, 0x1C, 0x03, 0, 8, 0};
// One format for each of the four tables, so a loop over them runs every set of routines.
const QvPixelFormat kFormats[4] = {kRGB332, PixelFormatRGB565, PixelFormatRGB888, PixelFormatARGB8888};

using Figure = std::function<void(BlendDrawRoutineTable&, const QvSurface&, const QvRect&, uint32_t, PixelColour*)>;

// One or more draw calls under a name for the failure messages. Flags and colour are passed in, so
// the same figure can be drawn plain and blended.
struct NamedFigure {
    const char* name;
    Figure draw;
};

// The coordinates are meant for a 40 x 30 surface, and several figures cross its edges on purpose.
// The calls inside one figure must not share a pixel: it would be blended twice and fail the test
// that expects one blend per pixel.
const NamedFigure kFigures[] = {
    {"pixel", [](auto& t, auto& s, auto& c, uint32_t f, PixelColour* p) { t.PlotPixel(s, c, f, 3, 4, p); }},
    {"runs", [](auto& t, auto& s, auto& c, uint32_t f, PixelColour* p) {
         // Both runs have their ends in falling order, and the second one goes far past the top
         // edge.
         t.DrawHorizontalLine(s, c, f, 30, 2, 20, p);
         t.DrawVerticalLine(s, c, f, 1, 20, -30, p);
     }},
    {"lines", [](auto& t, auto& s, auto& c, uint32_t f, PixelColour* p) {
         // Starts and ends outside the 40 columns, so the line is cut at both sides.
         t.DrawLine(s, c, f, -10, 5, 50, 30, p);
         t.DrawLine(s, c, f, 2, 0, 38, 12, p);
     }},
    {"rect outline", [](auto& t, auto& s, auto& c, uint32_t f, PixelColour* p) {
         QvRect r{25, 18, 4, 3}; // reversed corners are put in order
         t.DrawRectOutline(s, c, f, &r, p);
     }},
    {"fill rect", [](auto& t, auto& s, auto& c, uint32_t f, PixelColour* p) {
         // Reversed in both directions, and reaching past the left edge once put in order.
         QvRect r{30, 25, -5, 10};
         t.FillRect(s, c, f, &r, p);
     }},
    {"circles", [](auto& t, auto& s, auto& c, uint32_t f, PixelColour* p) {
         t.DrawCircleOutline(s, c, f, 12, 12, 9, p);
         // Crosses the right and the top edge: 38 + 5 is past column 39 and 4 - 5 is above row 0.
         t.DrawCircleOutline(s, c, f, 38, 4, 5, p);
     }},
    {"discs", [](auto& t, auto& s, auto& c, uint32_t f, PixelColour* p) {
         t.FillCircle(s, c, f, 30, 20, 6, p);
         // The centre itself is off the surface; only the right part of the disc shows.
         t.FillCircle(s, c, f, -1, 10, 4, p);
         t.FillCircle(s, c, f, 5, 5, 1, p);
     }},
    {"triangle", [](auto& t, auto& s, auto& c, uint32_t f, PixelColour* p) {
         t.DrawTriangle(s, c, f, 5, 5, 30, 8, 12, 28, p);
     }},
    {"triangle outline", [](auto& t, auto& s, auto& c, uint32_t f, PixelColour* p) {
         // Bit 2 is added to the caller's flags rather than replacing them, so a blend bit still
         // takes effect.
         t.DrawTriangle(s, c, f | 0x04, 5, 5, 30, 8, 12, 28, p);
     }},
    {"text", [](auto& t, auto& s, auto& c, uint32_t f, PixelColour* p) { t.DrawDebugText(s, c, f, 2, 2, "Ok\tW", p); }},
};

// Black ARGB8888 under white with alpha 128, blended once: 127 per channel.
constexpr uint32_t kHalfWhite = 0x80FFFFFF;

} // namespace

TEST(TranslucentDrawTest, ChannelBlendValues)
{
    GuardedSurface g(4, 1, PixelFormatARGB8888);
    PixelColour c{kHalfWhite};
    QvRect clip{0, 0, 4, 1};
    // Bit 3 weighs the colour by its alpha: (255 * 128 + 0 * 128) / 256 = 127, which is 0x7F. A
    // second blend gives (255 * 128 + 127 * 128) / 256 = 191, or 0xBF, so a pixel that is blended
    // twice can be told from one blended once.
    BlendDrawRoutines32Bit().PlotPixel(g.surface, clip, 0x08, 0, 0, &c);
    EXPECT_EQ(g.Get(0, 0), 0x007F7F7Fu);
    BlendDrawRoutines32Bit().PlotPixel(g.surface, clip, 0x08, 0, 0, &c);
    EXPECT_EQ(g.Get(0, 0), 0x00BFBFBFu);
    // Bit 4 weighs the colour by 255 - alpha: 255 * 127 / 256 = 126, which is 0x7E. With alpha 255
    // the weight is 0.
    BlendDrawRoutines32Bit().PlotPixel(g.surface, clip, 0x10, 1, 0, &c);
    EXPECT_EQ(g.Get(1, 0), 0x007E7E7Eu);
    // Bits 3 and 4 together weigh like bit 4; alpha 255 with bit 4 changes nothing.
    BlendDrawRoutines32Bit().PlotPixel(g.surface, clip, 0x18, 2, 0, &c);
    EXPECT_EQ(g.Get(2, 0), 0x007E7E7Eu);
    PixelColour opaque{0xFFFFFFFF};
    BlendDrawRoutines32Bit().PlotPixel(g.surface, clip, 0x10, 3, 0, &opaque);
    EXPECT_EQ(g.Get(3, 0), 0u);
    // The destination's alpha byte stays in the blend modes; plain writes P whole.
    g.Set(3, 0, 0x55000000);
    BlendDrawRoutines32Bit().PlotPixel(g.surface, clip, 0x08, 3, 0, &c);
    EXPECT_EQ(g.Get(3, 0), 0x557F7F7Fu);
    BlendDrawRoutines32Bit().PlotPixel(g.surface, clip, 0, 3, 0, &c);
    EXPECT_EQ(g.Get(3, 0), kHalfWhite);

    GuardedSurface g16(2, 1, PixelFormatRGB565);
    PixelColour white{0x80FFFFFF};
    BlendDrawRoutines16Bit().PlotPixel(g16.surface, QvRect{0, 0, 2, 1}, 0x08, 0, 0, &white);
    // Half of the channel maxima 31, 63 and 31 is 15, 31 and 15, which packs to 0x7BEF.
    EXPECT_EQ(g16.Get(0, 0), 0x7BEFu);
    // A run of one pixel has to give the same value as PlotPixel.
    BlendDrawRoutines16Bit().DrawHorizontalLine(g16.surface, QvRect{0, 0, 2, 1}, 0x08, 1, 0, 1, &white);
    EXPECT_EQ(g16.Get(1, 0), 0x7BEFu);
    EXPECT_TRUE(g.GuardsIntact());
    EXPECT_TRUE(g16.GuardsIntact());
}

// Non-degenerate blended figures blend every pixel once, at every depth,
// and cover the same pixels as the plain figure.
TEST(TranslucentDrawTest, BlendedFiguresBlendEachPixelOnce)
{
    for (const NamedFigure& fig : kFigures) {
        // Holds the pattern from the first format; the other depths are compared with it. It
        // starts empty again for each figure.
        std::string first;
        for (const QvPixelFormat& f : kFormats) {
            GuardedSurface plain(40, 30, f), blended(40, 30, f);
            BlendDrawRoutineTable& t = TableFor(f);
            const QvRect clip{0, 0, 40, 30};
            PixelColour c{kHalfWhite};
            // The plain drawing shows which pixels the figure covers, and the blended one is then
            // checked against it pixel by pixel.
            fig.draw(t, plain.surface, clip, 0, &c);
            fig.draw(t, blended.surface, clip, 0x08, &c);
            // Once: the blended pixel equals a single blended PlotPixel on black.
            GuardedSurface once(1, 1, f);
            // The expected value is taken from the routines at this depth, so no constant per
            // format is needed. ChannelBlendValues checks the blend arithmetic itself.
            t.PlotPixel(once.surface, QvRect{0, 0, 1, 1}, 0x08, 0, 0, &c);
            const uint32_t expected = once.Get(0, 0);
            // If one blend gave 0, a blended pixel could not be told from an untouched one.
            ASSERT_NE(expected, 0u);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                    if (plain.Get(x, y) != 0)
                        ASSERT_EQ(blended.Get(x, y), expected) << fig.name << " " << f.bitsPerPixel << " at " << x << "," << y;
                    else
                        ASSERT_EQ(blended.Get(x, y), 0u) << fig.name;
            if (first.empty())
                first = plain.Pattern();
            EXPECT_EQ(plain.Pattern(), first) << fig.name << " " << f.bitsPerPixel;
            // A figure that drew nothing would pass all the comparisons above.
            EXPECT_GT(std::count(first.begin(), first.end(), '#'), 0) << fig.name;
            EXPECT_TRUE(plain.GuardsIntact());
            EXPECT_TRUE(blended.GuardsIntact());
        }
    }
}

TEST(TranslucentDrawTest, CircleCounts)
{
    // Pairs of radius and pixel count. A disc of radius 2 is a 5 x 5 square without its corners,
    // 25 - 4 = 21, and its outline is that without the inner 3 x 3, 21 - 9 = 12. Around (20, 20)
    // even radius 6 stays inside the surface, so clipping takes nothing away.
    const std::pair<int, long> outline[] = {{1, 5}, {2, 12}, {5, 28}};
    const std::pair<int, long> disc[] = {{2, 21}, {3, 37}, {6, 129}};
    const QvRect clip{0, 0, 40, 40};
    PixelColour c{0xFFFFFFFF};
    for (auto [r, n] : outline) {
        GuardedSurface g(40, 40, PixelFormatARGB8888);
        BlendDrawRoutines32Bit().DrawCircleOutline(g.surface, clip, 0, 20, 20, r, &c);
        const std::string p = g.Pattern();
        EXPECT_EQ(std::count(p.begin(), p.end(), '#'), n) << r;
    }
    for (auto [r, n] : disc) {
        GuardedSurface g(40, 40, PixelFormatARGB8888);
        BlendDrawRoutines32Bit().FillCircle(g.surface, clip, 0, 20, 20, r, &c);
        const std::string p = g.Pattern();
        EXPECT_EQ(std::count(p.begin(), p.end(), '#'), n) << r;
    }
}

// A clip reaching past the surface is cut to it: nothing is written outside.
TEST(TranslucentDrawTest, ClipIsCutToTheSurface)
{
    // One row of the sprite: a count of 5, five indexes, and a 0 that ends the row.
    const uint8_t row[] = {0x05, 1, 2, 3, 4, 5, 0x00};
    QvRleSprite sprite;
    ASSERT_EQ(MakeRleSprite(sprite, row, sizeof row, 5, 1), 0);
    uint32_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = 0x01010101u * static_cast<uint32_t>(i);
    for (const QvPixelFormat& f : kFormats) {
        GuardedSurface g(12, 10, f);
        BlendDrawRoutineTable& t = TableFor(f);
        const QvRect huge{-1000, -1000, 1000, 1000};
        PixelColour c{0xC0FFFFFF};
        for (const NamedFigure& fig : kFigures) {
            // The figures were laid out for 40 x 30, so on 12 x 10 many reach past the right and
            // bottom edges as well. They are drawn blended and plain, and the guards are checked
            // after both.
            fig.draw(t, g.surface, huge, 0x08, &c);
            fig.draw(t, g.surface, huge, 0, &c);
        }
        QvRect wide{-50, 3, 80, 9};
        t.FillRect(g.surface, huge, 0x08, &wide, &c);
        // Five columns from x = 9 on a surface 12 wide: two of them fall off the right side. The
        // next call loses two on the left.
        t.DrawSpriteSolid(g.surface, huge, 0x01, 9, 4, &sprite, &c);
        t.DrawSprite(g.surface, huge, 0x02, table, -2, 9, &sprite);
        EXPECT_TRUE(g.GuardsIntact()) << f.bitsPerPixel;
        // And a clip wholly outside draws nothing.
        GuardedSurface empty(12, 10, f);
        const QvRect outside{20, 20, 40, 40};
        for (const NamedFigure& fig : kFigures)
            fig.draw(t, empty.surface, outside, 0, &c);
        const std::string p = empty.Pattern();
        EXPECT_EQ(std::count(p.begin(), p.end(), '#'), 0);
    }
}

TEST(TranslucentDrawTest, SpritesNeverBlendAndMirror)
{
    // Two rows of 3. The first holds 1, 2, 3; in the second 0xFF skips one pixel, then a single 4
    // follows, and the rest of the row stays empty.
    const uint8_t rows[] = {0x03, 1, 2, 3, 0x00, 0xFF, 0x01, 4, 0x00};
    QvRleSprite sprite;
    ASSERT_EQ(MakeRleSprite(sprite, rows, sizeof rows, 3, 2), 0);
    uint32_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x10101);
    GuardedSurface g(3, 2, PixelFormatARGB8888);
    const QvRect clip{0, 0, 3, 2};
    // Bits 0 and 1 together mirror both ways, so the source pixel (x, y) lands at (2 - x, 1 - y):
    // index 1 goes from (0, 0) to (2, 1), and the 4 from (1, 1) to (1, 0). Bit 3 is set as well
    // but must not blend, so the table values arrive whole, top byte included.
    BlendDrawRoutines32Bit().DrawSprite(g.surface, clip, 0x01 | 0x02 | 0x08, table, 0, 0, &sprite);
    EXPECT_EQ(g.Get(2, 1), table[1]);
    EXPECT_EQ(g.Get(0, 1), table[3]);
    EXPECT_EQ(g.Get(1, 0), table[4]);
    EXPECT_EQ(g.Get(2, 0), 0u);
    PixelColour c{0x80FF0000};
    GuardedSurface s(3, 2, PixelFormatRGB565);
    BlendDrawRoutines16Bit().DrawSpriteSolid(s.surface, clip, 0x08, 0, 0, &sprite, &c);
    // Full red although alpha is 0x80 and bit 3 is set; a blend on black would give about half.
    EXPECT_EQ(s.Get(0, 0), 0xF800u);
    // A skipped pixel keeps what the surface had.
    EXPECT_EQ(s.Get(0, 1), 0u);
    EXPECT_EQ(s.Get(1, 1), 0xF800u);
}
