/*
 * Draws small fonts, built in memory and loaded as faces, onto guarded surfaces and compares the
 * resulting pixels. The fixture tests pin exact values for blending, solid drawing, clipping, view
 * offset and refused calls. The kernel tests keep a copy of the background, compute the expected
 * pixels from it with DefinedBlend and compare them with what the writer drew. The golden tests
 * send a whole string through the text renderer and compare a hex dump of the result. The draw
 * surface is set outside the writer, so both it and a font accepted by SetFont must be in place
 * before RenderGlyph draws.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "FontTestFont.h"
#include "fixtures/GuardedSurface.h"
#include "library/gfx/Draw.h"
#include "library/gfx/GlyphWriter.h"
#include "library/gfx/TextRender.h"

using namespace fonttest;
using fixtures::GuardedSurface;

namespace {

// Code 0: 3 x 1 with coverage 15, 8, 1. Code 1: 4 x 2 full. Code 2: a space.
// Code 3: 2 x 2 of coverage 8, 7, 0, 15 (the solid writers' thresholds).
class GlyphWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixtures::F4pmFont font;
        font.lineHeight = 4;
        font.glyphs.push_back(Glyph(0, 3, 1, 0, 0, 4, {15, 8, 1}, fixtures::F4pmPacking::RunLength));
        font.glyphs.push_back(Glyph(1, 4, 2, 0, 0, 5, std::vector<uint8_t>(8, 15)));
        font.glyphs.push_back(Space(2, 3));
        font.glyphs.push_back(Glyph(3, 2, 2, 0, 0, 3, {8, 7, 0, 15}, fixtures::F4pmPacking::Plain));
        face = LoadFace(fixtures::WriteF4pm(font));
        ASSERT_NE(face, nullptr);
    }
    // Runs even when the assertion in SetUp failed, which is why face may still be null here.
    void TearDown() override
    {
        // The surface given to Render is a local of the test body and is already destroyed, so the
        // setting must not carry over into the next test.
        SetDrawSurface(nullptr);
        if (face != nullptr)
            face->Release();
    }
    // Draws one glyph with a fresh writer. A refused font gives -2, which keeps it apart from the
    // -1 that RenderGlyph itself returns. The target stays set as the draw surface afterwards.
    int Render(GuardedSurface& target, const QvFont& font, uint16_t code, int x, int y, QvRect* box)
    {
        SetDrawSurface(&target.surface);
        QvFontWriter writer;
        if (writer.SetFont(font) != 0)
            return -2;
        return writer.RenderGlyph(QvPoint{x, y}, code, box);
    }
    QvFontFace* face = nullptr;
};

// The comparison works in both directions: slots 13 and 28 must be filled and the others must be
// null, so a new writer in the table needs this condition extended.
TEST_F(GlyphWriterTest, TableHoldsOnlyTheColourWritersOfTheFourBitFace)
{
    for (int i = 0; i < kGlyphWriterTableSize; ++i)
        EXPECT_EQ(GlyphWriterTable[i] != nullptr, i == 13 || i == 28) << i;
}

// A font with neither face nor modes is refused, and so is one that has a face but no colour or
// anti-aliasing choice. MakeFont sets all three, and SetFont then accepts the font although this
// test has set no draw surface.
TEST_F(GlyphWriterTest, FontWriterRefusesUnsetModesAndMissingFaces)
{
    QvFontWriter writer;
    QvFont unset;
    EXPECT_EQ(writer.SetFont(unset), -1);
    QvFont noColour;
    noColour.SetFace(face);
    EXPECT_EQ(writer.SetFont(noColour), -1);
    EXPECT_EQ(writer.RenderGlyph(QvPoint{0, 0}, 0, nullptr), -1);
    EXPECT_EQ(writer.SetFont(MakeFont(face, 0xFFFFFF, true)), 0);
}

// With K = 31 over M = 0, coverage 8 gives 31 x 8 / 15 = 16 and coverage 1 gives 31 / 15 = 2, both
// rounded down. The surface is one pixel wider than the glyph to show that the pixel after it
// stays black.
TEST_F(GlyphWriterTest, BlendWhiteOnBlack555)
{
    GuardedSurface target(4, 1, PixelFormatRGB555);
    QvRect box{};
    ASSERT_EQ(Render(target, MakeFont(face, 0xFFFFFF, true), 0, 0, 0, &box), 0);
    EXPECT_EQ(target.Get(0, 0), 0x7FFFu);                          // 31
    EXPECT_EQ(target.Get(1, 0), (16u << 10) | (16u << 5) | 16u);   // 16
    EXPECT_EQ(target.Get(2, 0), (2u << 10) | (2u << 5) | 2u);      // 2
    EXPECT_EQ(target.Get(3, 0), 0u);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 3);
    EXPECT_TRUE(target.GuardsIntact());
}

// Falling values round differently per channel. At coverage 8, red is trunc(8 x -31 x 8 / 15) =
// -132, and floor(-132 / 8) = -17 leaves 14. Blue has scale 1, so -248 / 15 truncates to -16 and
// leaves 15. Green ends at 14 like red.
TEST_F(GlyphWriterTest, BlendBlackOnWhite1555KeepsTheTopBit)
{
    GuardedSurface target(3, 1, PixelFormatARGB1555);
    for (int x = 0; x < 3; ++x)
        target.Set(x, 0, 0xFFFF);
    ASSERT_EQ(Render(target, MakeFont(face, 0x000000, true), 0, 0, 0, nullptr), 0);
    EXPECT_EQ(target.Get(0, 0), 0x8000u);
    EXPECT_EQ(target.Get(1, 0), 0x8000u | (14u << 10) | (14u << 5) | 15u);
}

// Coverage 8 divides evenly here, 255 x 8 / 15 = 136, so no rounding shows: black over white
// leaves 255 - 136 = 119 in each channel. The top byte comes from the target, 0xFF in the first
// surface and 0 in the second.
TEST_F(GlyphWriterTest, Blend32Bit)
{
    GuardedSurface target(3, 1, PixelFormatARGB8888);
    for (int x = 0; x < 3; ++x)
        target.Set(x, 0, 0xFFFFFFFF);
    ASSERT_EQ(Render(target, MakeFont(face, 0x000000, true), 0, 0, 0, nullptr), 0);
    EXPECT_EQ(target.Get(0, 0), 0xFF000000u);
    EXPECT_EQ(target.Get(1, 0), 0xFF777777u); // 119
    GuardedSurface dark(3, 1, PixelFormatXRGB8888);
    ASSERT_EQ(Render(dark, MakeFont(face, 0xFFFFFF, true), 0, 0, 0, nullptr), 0);
    EXPECT_EQ(dark.Get(1, 0), 0x00888888u); // 136
}

// For 1555 and 565 the solid writer draws a pixel at coverage 8 and skips it at 7. For 4444 and
// 8888 there is no such cut: the coverage becomes the alpha, and coverage 0 leaves the pixel as it
// was.
TEST_F(GlyphWriterTest, SolidWriterThresholdsAndAlpha)
{
    // Coverage 8, 7 / 0, 15.
    GuardedSurface s1555(2, 2, PixelFormatARGB1555);
    ASSERT_EQ(Render(s1555, MakeFont(face, 0xFF0000, false), 3, 0, 0, nullptr), 0);
    EXPECT_EQ(s1555.Get(0, 0), 0xFC00u);
    EXPECT_EQ(s1555.Get(1, 0), 0u);
    EXPECT_EQ(s1555.Get(1, 1), 0xFC00u);

    GuardedSurface s565(2, 2, PixelFormatRGB565);
    ASSERT_EQ(Render(s565, MakeFont(face, 0x00FF00, false), 3, 0, 0, nullptr), 0);
    EXPECT_EQ(s565.Get(0, 0), 0x07E0u);
    EXPECT_EQ(s565.Get(1, 0), 0u);

    GuardedSurface s4444(2, 2, PixelFormatARGB4444);
    ASSERT_EQ(Render(s4444, MakeFont(face, 0x0000FF, false), 3, 0, 0, nullptr), 0);
    EXPECT_EQ(s4444.Get(0, 0), 0x800Fu);
    EXPECT_EQ(s4444.Get(1, 0), 0x700Fu);
    EXPECT_EQ(s4444.Get(0, 1), 0u);
    EXPECT_EQ(s4444.Get(1, 1), 0xF00Fu);

    GuardedSurface s32(2, 2, PixelFormatARGB8888);
    // The top byte 0xAB of the colour does not reach the surface; the alpha is coverage x 17, so 7
    // gives 119 = 0x77 and 15 gives 0xFF.
    ASSERT_EQ(Render(s32, MakeFont(face, 0xAB123456, false), 3, 0, 0, nullptr), 0);
    EXPECT_EQ(s32.Get(0, 0), 0x88123456u); // 8 x 17 = 136
    EXPECT_EQ(s32.Get(1, 0), 0x77123456u);
    EXPECT_EQ(s32.Get(0, 1), 0u);
    EXPECT_EQ(s32.Get(1, 1), 0xFF123456u);
}

// The 4 x 2 glyph at (1, 1) spans columns 1 to 4, and the clip starts at 3, so columns 3 and 4
// remain. The box reports the clipped part, with right and bottom exclusive.
TEST_F(GlyphWriterTest, ClipCutsTheGlyphAtTheLeftEdge)
{
    GuardedSurface target(8, 4, PixelFormatRGB565);
    SetDrawSurface(&target.surface);
    QvRect clip{3, 0, 8, 4};
    SetClipRect(&clip);
    QvFontWriter writer;
    ASSERT_EQ(writer.SetFont(MakeFont(face, 0xFFFFFF, false)), 0);
    QvRect box{};
    ASSERT_EQ(writer.RenderGlyph(QvPoint{1, 1}, 1, &box), 0);
    EXPECT_EQ(box.left, 3);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.right, 5);
    EXPECT_EQ(box.bottom, 3);
    EXPECT_EQ(target.Pattern(),
              "........\n"
              "...##...\n"
              "...##...\n"
              "........\n");
    // Wholly outside: -1, nothing drawn, the box untouched.
    QvRect untouched{7, 7, 7, 7};
    EXPECT_EQ(writer.RenderGlyph(QvPoint{-10, 1}, 1, &untouched), -1);
    EXPECT_EQ(untouched.left, 7);
    EXPECT_TRUE(target.GuardsIntact());
}

// Both formats return -1 and draw nothing, but they differ in the box: the 24-bit target has it
// filled in before the call fails, while the 8-bit target leaves it alone. A caller cannot take a
// changed box as proof of drawing.
TEST_F(GlyphWriterTest, TargetsWithoutAWriter)
{
    GuardedSurface s24(4, 2, PixelFormatRGB888);
    QvRect box{9, 9, 9, 9};
    EXPECT_EQ(Render(s24, MakeFont(face, 0xFFFFFF, true), 1, 0, 0, &box), -1);
    EXPECT_EQ(box.right, 4); // the visible rectangle
    EXPECT_EQ(s24.Pattern(), "....\n....\n");

    GuardedSurface s8(4, 2, fixtures::kTestFormat8);
    QvRect box8{9, 9, 9, 9};
    EXPECT_EQ(Render(s8, MakeFont(face, 0xFFFFFF, true), 1, 0, 0, &box8), -1);
    EXPECT_EQ(box8.left, 9);
    EXPECT_EQ(s8.Pattern(), "....\n....\n");
}

// A space succeeds and reports an empty box at the pen, left = right = 1. Code 4 is beyond the
// glyphs of the face, so it fails and leaves the box untouched.
TEST_F(GlyphWriterTest, SpacesAndMissingCodes)
{
    GuardedSurface target(4, 2, PixelFormatRGB565);
    QvRect box{9, 9, 9, 9};
    EXPECT_EQ(Render(target, MakeFont(face, 0xFFFFFF, true), 2, 1, 1, &box), 0);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.right, 1);
    EXPECT_EQ(box.bottom, 1);
    QvRect missing{9, 9, 9, 9};
    EXPECT_EQ(Render(target, MakeFont(face, 0xFFFFFF, true), 4, 0, 0, &missing), -1);
    EXPECT_EQ(missing.left, 9);
    EXPECT_EQ(target.Pattern(), "....\n....\n");
}

// The pen is relative to the view's top left corner: (0, 0) lands on surface pixel (4, 2), and the
// 4 x 2 glyph exactly fills the view.
TEST_F(GlyphWriterTest, ViewOffsetAddressesFromTheOrigin)
{
    GuardedSurface target(8, 4, PixelFormatRGB565);
    SetDrawSurface(&target.surface);
    QvRect view{4, 2, 8, 4};
    SetDrawViewRect(&view);
    QvFontWriter writer;
    ASSERT_EQ(writer.SetFont(MakeFont(face, 0xFFFFFF, false)), 0);
    ASSERT_EQ(writer.RenderGlyph(QvPoint{0, 0}, 1, nullptr), 0);
    EXPECT_EQ(target.Pattern(),
              "........\n"
              "........\n"
              "....####\n"
              "....####\n");
    EXPECT_TRUE(target.GuardsIntact());
}

// The anti-aliased blend as defined, per channel, in plain integers:
// M + floor(trunc(S x (K - M) x n / 15) / S). The writer blends eight pixels
// at a time; these tests hold it to this definition.
struct BlendLayout {
    const QvPixelFormat* format;
    // Position and width of each channel in the pixel, and the factor S of the definition. S sets
    // how much of the fraction survives the truncation before the floor.
    int shift[3], bits[3], scale[3]; // red, green, blue
    // Bits taken over from the background pixel unchanged; 0 where the three channels use all the
    // bits.
    uint32_t keep;
};
// The scale is not always 1 << shift: red of 555 and 565 uses 8. That matters for small falls.
// With K - M = -1 and coverage 1, 8 x -1 / 15 truncates to 0 and the pixel stays, whereas a scale
// of 1024 would give -68 and floor to -1.
const BlendLayout kBlendLayouts[] = {
    {&PixelFormatRGB555, {10, 5, 0}, {5, 5, 5}, {8, 32, 1}, 0x8000},
    {&PixelFormatRGB565, {11, 5, 0}, {5, 6, 5}, {8, 32, 1}, 0},
    {&PixelFormatARGB4444, {8, 4, 0}, {4, 4, 4}, {256, 16, 1}, 0xF000},
    {&PixelFormatARGB8888, {16, 8, 0}, {8, 8, 8}, {65536, 256, 1}, 0xFF000000u},
};

// C++ division rounds toward zero, so one is taken off when there is a remainder and the signs
// differ: -5 / 8 gives -1, and -16 / 8 stays -2. b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// pixel is in the target's layout, colour is 0xRRGGBB and n is a coverage from 0 to 15. At n = 0
// the pixel comes back unchanged, and at n = 15 the division is exact and each channel lands on K.
uint32_t DefinedBlend(const BlendLayout& l, uint32_t pixel, uint32_t colour, uint32_t n)
{
    uint32_t out = pixel & l.keep;
    const int colourShift[3] = {16, 8, 0};
    for (int c = 0; c < 3; ++c) {
        const int64_t max = (1 << l.bits[c]) - 1;
        const int64_t m = (pixel >> l.shift[c]) & max;
        // The colour is cut to the channel width by dropping its low bits, so 0x30 becomes 6 in
        // five bits.
        const int64_t k = ((colour >> colourShift[c]) & 0xFF) >> (8 - l.bits[c]);
        const int64_t t = l.scale[c] * (k - m) * int64_t(n) / 15; // C++ division truncates
        // The sum stays between M and K, so it fits the channel and cannot spill into its
        // neighbour.
        out |= static_cast<uint32_t>(m + FloorDiv(t, l.scale[c])) << l.shift[c];
    }
    return out;
}

// A face with one glyph (code 0) of the given size and coverage.
QvFontFace* OneGlyphFace(int width, int height, const std::vector<uint8_t>& coverage)
{
    fixtures::F4pmFont font;
    font.lineHeight = static_cast<uint16_t>(height);
    font.glyphs.push_back(Glyph(0, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, 0,
                                static_cast<uint16_t>(width), coverage));
    return LoadFace(fixtures::WriteF4pm(font));
}

// Every channel value under every coverage: row j of a glyph 128 wide has
// coverage (i + j) mod 16 at column i, and two draws over backgrounds whose
// channels run through (i + 128 d + 16 j) give every value with every
// coverage, for colours at the ends and the middle of the range.
// Each kernel up to the widest the processor has (a wider one asked for
// where it is missing runs the widest there is).
class GlyphBlendTest : public ::testing::TestWithParam<int> {
protected:
    // The setter hands back the former limit. TearDown restores it, since the limit would
    // otherwise stay in force for tests that run later.
    void SetUp() override { m_previous = GlyphWriterLimitKernel(GetParam()); }
    void TearDown() override { GlyphWriterLimitKernel(m_previous); }
    int m_previous = 2;
};
// The suffix names the limit asked for. Any value other than 0 or 1 is called Avx512, so a further
// value needs its own name, because test names must be unique.
INSTANTIATE_TEST_SUITE_P(Kernels, GlyphBlendTest, ::testing::Values(0, 1, 2), [](const auto& info) {
    return info.param == 0 ? "Sse2" : info.param == 1 ? "Avx2" : "Avx512";
});

TEST_P(GlyphBlendTest, EveryChannelValueAndCoverageMatchesTheDefinition)
{
    std::vector<uint8_t> coverage;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 128; ++i)
            coverage.push_back(static_cast<uint8_t>((i + j) % 16));
    QvFontFace* face = OneGlyphFace(128, 16, coverage);
    ASSERT_NE(face, nullptr);
    const uint32_t colours[] = {0x000000, 0xFFFFFF, 0x808080, 0x7F7F7F, 0x3080C0, 0xC08030, 0x010203, 0xFEFDFC};
    for (const BlendLayout& l : kBlendLayouts) {
        for (uint32_t colour : colours) {
            // Eight-bit channels have 256 values and a row holds 128, so two draws are needed. A
            // given value sits at the same column modulo 16 in every row, because 16 y does not
            // change that remainder; its coverage therefore rises by one per row and passes
            // through all sixteen.
            for (int draw = 0; draw < 2; ++draw) {
                GuardedSurface target(132, 16, *l.format);
                std::vector<uint32_t> before(128 * 16);
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 128; ++x) {
                        // Repeats the row number in every hex digit, so the kept bits vary too: in
                        // row 9 the alpha of 4444 is 9 and that of 8888 is 0x99.
                        uint32_t p = static_cast<uint32_t>(y * 0x11111111u) & l.keep;
                        // The step of 85 gives the three channels different values within a pixel,
                        // so mixing them up would show.
                        for (int c = 0; c < 3; ++c)
                            p |= static_cast<uint32_t>((x + 128 * draw + 16 * y + 85 * c) & ((1 << l.bits[c]) - 1))
                                 << l.shift[c];
                        before[y * 128 + x] = p;
                        target.Set(x + 2, y, p);
                    }
                SetDrawSurface(&target.surface);
                QvFontWriter writer;
                ASSERT_EQ(writer.SetFont(MakeFont(face, colour, true)), 0);
                ASSERT_EQ(writer.RenderGlyph(QvPoint{2, 0}, 0, nullptr), 0);
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 128; ++x)
                        ASSERT_EQ(target.Get(x + 2, y), DefinedBlend(l, before[y * 128 + x], colour, (x + y) % 16))
                            << l.format->bitsPerPixel << " bits, colour " << colour << " at " << x << "," << y;
                EXPECT_TRUE(target.GuardsIntact());
            }
        }
    }
    // The last target went out of scope with the loop, so it must not remain the draw surface.
    SetDrawSurface(nullptr);
    face->Release();
}

// Glyphs of every width from 1 (one pixel at a time) to past the groups of
// eight, clipped on any side, over random backgrounds.
TEST_P(GlyphBlendTest, RandomGlyphsAndClipsMatchTheDefinition)
{
    // The fixed seed makes a reported trial number reproducible. Adding or reordering calls to rng
    // changes all trials after that point.
    std::mt19937 rng(4242);
    for (int trial = 0; trial < 400; ++trial) {
        const BlendLayout& l = kBlendLayouts[trial % 4];
        const int width = 1 + trial % 40, height = 1 + static_cast<int>(rng() % 12);
        std::vector<uint8_t> coverage(static_cast<size_t>(width * height));
        // About three pixels in eight end up with coverage 0, where the background must survive
        // exactly.
        for (uint8_t& c : coverage)
            c = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng() % 16);
        QvFontFace* face = OneGlyphFace(width, height, coverage);
        ASSERT_NE(face, nullptr);
        GuardedSurface target(48, 16, *l.format);
        std::vector<uint32_t> before(48 * 16);
        for (int i = 0; i < 48 * 16; ++i) {
            before[i] = static_cast<uint32_t>(rng());
            // The copy must hold what a 16-bit surface can store, or the comparison below would
            // fail on the upper half.
            if (l.format->bitsPerPixel == 16)
                before[i] &= 0xFFFF;
            target.Set(i % 48, i / 48, before[i]);
        }
        const uint32_t colour = static_cast<uint32_t>(rng()) & 0xFFFFFF;
        // x runs from -6 to 13 and y from -4 to 7. With sizes up to 40 x 12 on a 48 x 16 surface,
        // glyphs can stick out on all four sides even before the clip applies.
        const int x = static_cast<int>(rng() % 20) - 6, y = static_cast<int>(rng() % 12) - 4;
        QvRect clip{static_cast<int>(rng() % 6), static_cast<int>(rng() % 4), 48 - static_cast<int>(rng() % 6), 16};
        SetDrawSurface(&target.surface);
        SetClipRect(&clip);
        QvFontWriter writer;
        ASSERT_EQ(writer.SetFont(MakeFont(face, colour, true)), 0);
        // The result is not checked, because a glyph can fall wholly outside the clip, for example
        // one of width 1 at x = -6. The loop below then expects an unchanged background.
        writer.RenderGlyph(QvPoint{x, y}, 0, nullptr);
        // Compares the whole surface, not just the glyph, so stray writes inside it are caught as
        // well. gx and gy lead back from the surface pixel to the coverage entry.
        for (int py = 0; py < 16; ++py)
            for (int px = 0; px < 48; ++px) {
                uint32_t expected = before[py * 48 + px];
                const int gx = px - x, gy = py - y;
                if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom && gx >= 0 && gx < width &&
                    gy >= 0 && gy < height)
                    expected = DefinedBlend(l, expected, colour, coverage[gy * width + gx]);
                ASSERT_EQ(target.Get(px, py), expected) << "trial " << trial << " at " << px << "," << py;
            }
        EXPECT_TRUE(target.GuardsIntact());
        SetDrawSurface(nullptr);
        face->Release();
    }
}

// The golden text: "abc" with the golden font, anti-aliased colour
// 0x3080C0, pen at (1, 0) of a 16 x 6 surface filled with a mid grey.
// Hand checks: at 8888 coverage 1 of red 0x30 over 0x80 gives 0x80 +
// floor(trunc(65536 x -80 / 15) / 65536) = 0x7A, blue 0xC0 over 0x80 gives
// 0x80 + 4; at 555 coverage 1 of red 6 over 16 gives 16 + floor(-5 / 8) = 15.
std::string Golden(const QvPixelFormat& format, uint32_t background)
{
    QvFontFace* face = LoadFace(fixtures::WriteF4pm(GoldenFontDescription()));
    EXPECT_NE(face, nullptr);
    GuardedSurface target(16, 6, format);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 16; ++x)
            target.Set(x, y, background);
    SetDrawSurface(&target.surface);
    QvTextRenderer renderer;
    QvRect box{};
    // With advance 5 the glyphs start at columns 1, 6 and 11, and 'c' is 2 wide, so the box ends
    // at 13. The vertical offset of 1 and the height of 4 give rows 1 to 4.
    EXPECT_EQ(renderer.DrawTextInRect(QvRect{1, 0, 16, 6}, "abc", MakeFont(face, 0xFF3080C0, true), &box), 0);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.right, 13);
    EXPECT_EQ(box.bottom, 5);
    EXPECT_TRUE(target.GuardsIntact());
    SetDrawSurface(nullptr);
    face->Release();
    std::string rows;
    char cell[16];
    // Dumps just the box. Each row reads as four pixels of 'a', one gap, three of 'b', two gaps
    // and two of 'c'; the trailing space of each row is part of the expected strings.
    for (int y = 1; y < 5; ++y) {
        for (int x = 1; x < 13; ++x) {
            std::snprintf(cell, sizeof cell, format.bitsPerPixel == 32 ? "%08X " : "%04X ", target.Get(x, y));
            rows += cell;
        }
        rows += "\n";
    }
    return rows;
}

// Channels go from 16, 16, 16 towards 6, 16, 24. Coverage 5, the first pixel of 'c', gives red 16
// + floor(-26 / 8) = 12 and blue 16 + 2 = 18, which is 3212.
TEST(GlyphGoldenTest, Text555)
{
    EXPECT_EQ(Golden(PixelFormatRGB555, 0x4210), 
              "4210 3E10 3A11 3A11 4210 1A18 4210 1A18 4210 4210 3212 2615 \n"
              "3612 3212 3213 2E13 4210 1A18 1A18 4210 4210 4210 2615 3212 \n"
              "2A14 2A14 2615 2215 4210 4210 1A18 1A18 4210 4210 1A18 4210 \n"
              "2216 1E16 1A17 1A18 4210 1A18 4210 1A18 4210 4210 4210 4210 \n");
}

// Green has six bits here, 32 in both background and colour, so it never moves. Coverage 10 gives
// red 16 + floor(-53 / 8) = 9 and blue 16 + 5 = 21, which is 4C15.
TEST(GlyphGoldenTest, Text565)
{
    EXPECT_EQ(Golden(PixelFormatRGB565, 0x8410), 
              "8410 7C10 7411 7411 8410 3418 8410 3418 8410 8410 6412 4C15 \n"
              "6C12 6412 6413 5C13 8410 3418 3418 8410 8410 8410 4C15 6412 \n"
              "5414 5414 4C15 4415 8410 8410 3418 3418 8410 8410 3418 8410 \n"
              "4416 3C16 3417 3418 8410 3418 8410 3418 8410 8410 8410 8410 \n");
}

// Four bits are so coarse that coverages 1 to 3 all give F788: red falls by one and blue, 4 x 3 /
// 15, has not yet risen.
TEST(GlyphGoldenTest, Text4444)
{
    EXPECT_EQ(Golden(PixelFormatARGB4444, 0xF888), 
              "F888 F788 F788 F788 F888 F38C F888 F38C F888 F888 F689 F48A \n"
              "F689 F689 F689 F589 F888 F38C F38C F888 F888 F888 F48A F689 \n"
              "F58A F58A F48A F48A F888 F888 F38C F38C F888 F888 F38C F888 \n"
              "F48B F38B F38B F38C F888 F38C F888 F38C F888 F888 F888 F888 \n");
}

// Coverage 5 gives red 0x80 - 27 = 0x65 and blue 0x80 + 21 = 0x95: the fall of 26.67 rounds away
// from the background, the rise of 21.33 towards it.
TEST(GlyphGoldenTest, Text8888)
{
    EXPECT_EQ(Golden(PixelFormatARGB8888, 0xFF808080), 
              "FF808080 FF7A8084 FF758088 FF70808C FF808080 FF3080C0 FF808080 FF3080C0 FF808080 FF808080 FF658095 FF4A80AA \n"
              "FF6A8091 FF658095 FF608099 FF5A809D FF808080 FF3080C0 FF3080C0 FF808080 FF808080 FF808080 FF4A80AA FF658095 \n"
              "FF5580A2 FF5080A6 FF4A80AA FF4580AE FF808080 FF808080 FF3080C0 FF3080C0 FF808080 FF808080 FF3080C0 FF808080 \n"
              "FF4080B3 FF3A80B7 FF3580BB FF3080C0 FF808080 FF3080C0 FF808080 FF3080C0 FF808080 FF808080 FF808080 FF808080 \n");
}

} // namespace
