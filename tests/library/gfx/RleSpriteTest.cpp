// RLE sprites: row validation, the 8-bit sprite routine and the sprite slots
// of every routine table, against a plain reference decoder.
#include <gtest/gtest.h>

#include <random>

#include "fixtures/GuardedSurface.h"
#include "fixtures/RleSpriteWriter.h"
#include "library/gfx/Draw.h"
#include "library/gfx/DrawRoutines.h"
#include "library/gfx/RleSprite.h"
#include "library/gfx/Screen.h"

using fixtures::GuardedSurface;
using fixtures::kTransparent;

namespace {

// Ordered from one to four bytes per pixel. The table test relies on index 0 being the 8-bit
// format, whose pattern the other depths are compared with.
const QvPixelFormat kSpriteDepthFormats[4] = {fixtures::kTestFormat8, PixelFormatRGB565, PixelFormatRGB888,
                                              PixelFormatARGB8888};

// One picture in two forms: pixels holds it row by row as kTransparent or a byte value, and bytes
// holds its encoding. bytes sits beside sprite so the data lives as long as the sprite is drawn.
struct TestSprite {
    int width, height;
    std::vector<int> pixels;
    std::vector<uint8_t> bytes;
    QvRleSprite sprite;
};

TestSprite MakeTestSprite(int width, int height, uint32_t seed, bool keepTrailingSkips = false)
{
    std::mt19937 rng(seed);
    TestSprite t{width, height, std::vector<int>(static_cast<size_t>(width) * height), {}, {}};
    for (int y = 0; y < height; ++y) {
        // Rows of mixed runs, some wholly transparent, some empty at the end.
        int x = 0;
        while (x < width) {
            // Runs are 1 to 9 pixels long, about a third of them clear, and the inner loop cuts
            // the last one at the row's edge.
            const int n = 1 + static_cast<int>(rng() % 9);
            const bool clear = rng() % 3 == 0;
            // Colours run from 1 to 255. Leaving out 0 keeps a drawn pixel distinct from a surface
            // that still holds zeros.
            for (int i = 0; i < n && x < width; ++i, ++x)
                t.pixels[y * width + x] = clear ? kTransparent : static_cast<int>(1 + rng() % 255);
        }
        // Rows 3, 8, 13 and so on are made wholly transparent, whatever the runs above put there.
        if (y % 5 == 3)
            for (x = 0; x < width; ++x)
                t.pixels[y * width + x] = kTransparent;
    }
    t.bytes = fixtures::WriteRleSprite(width, height, t.pixels, keepTrailingSkips);
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns one.
    EXPECT_EQ(MakeRleSprite(t.sprite, t.bytes.data(), t.bytes.size(), width, height), 0);
    return t;
}

// The reference: every opaque source pixel placed by the geometry rule and
// written when inside the clip.
template <class F> void Reference(const TestSprite& t, int x, int y, uint32_t flags, const QvRect& clip, F&& write)
{
    for (int r = 0; r < t.height; ++r)
        for (int c = 0; c < t.width; ++c) {
            const int v = t.pixels[r * t.width + c];
            if (v == kTransparent)
                continue;
            // A flip mirrors inside the sprite's box and does not move the box: with x = 10 and
            // width 4, source column 0 lands on 13.
            const int dx = (flags & 1) ? x + t.width - 1 - c : x + c;
            const int dy = (flags & 2) ? y + t.height - 1 - r : y + r;
            // The clip's right and bottom edges are exclusive.
            if (dx >= clip.left && dx < clip.right && dy >= clip.top && dy < clip.bottom)
                write(dx, dy, static_cast<uint8_t>(v));
        }
}

// Fills the shared state by hand for the 8-bit routine. The clip rectangle becomes a corner plus a
// size, and callers pass sprite positions relative to that corner. Call it before each draw that
// changes surface, clip or mode.
void Set8BitSpriteState(GuardedSurface& g, const QvRect& clip, uint32_t flags, const uint8_t* blend = nullptr)
{
    SpriteDrawState& s = GetSpriteDrawState();
    s.pitch = g.surface.pitch;
    s.destinationBase = g.surface.data;
    s.clipLeft = clip.left;
    s.clipTop = clip.top;
    s.clipWidth = clip.right - clip.left;
    s.clipHeight = clip.bottom - clip.top;
    s.drawFlags = flags;
    s.blendTable = blend;
}

// Packs a four-byte palette entry with its first byte in bits 16 to 23 and its third in the lowest
// byte. The fourth byte is ignored and the top byte is always 0xFF.
uint32_t Palette32(const uint8_t* palette, uint8_t n)
{
    return 0xFF000000u | (palette[n * 4] << 16) | (palette[n * 4 + 1] << 8) | palette[n * 4 + 2];
}

} // namespace

TEST(RleSpriteMakeTest, AcceptsSoundRowsAndRefusesBadOnes)
{
    // Width 8: two clear, the pixels 7 8 9, three clear (left out).
    const uint8_t row[] = {0xFE, 0x03, 0x07, 0x08, 0x09, 0x00};
    QvRleSprite s;
    // Receives the number of bytes the rows took up, here all 6 including the end code.
    size_t used = 0;
    EXPECT_EQ(MakeRleSprite(s, row, sizeof row, 8, 1, &used), 0);
    EXPECT_EQ(used, sizeof row);
    EXPECT_EQ(s.width, 8);
    // The writer must produce the same bytes from the plain pixels, which ties the test encoder to
    // the format the library accepts.
    EXPECT_EQ(fixtures::WriteRleSprite(8, 1, {-1, -1, 7, 8, 9, -1, -1, -1}), std::vector<uint8_t>(row, row + 6));

    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
        int width, height;
    };
    // Each case breaks one rule. The second, for example, covers 2 + 1 + 3 = 6 columns in a box of
    // 5, although its last code is just a skip.
    const Bad bad[] = {
        {"row wider than the box", {0x05, 1, 2, 3, 4, 5, 0x00}, 4, 1},
        {"skip past the box", {0xFE, 0x01, 1, 0xFD, 0x00}, 5, 1},
        // 3 x 128 = 384 pixels: an 8-bit counter would wrap to 128 and pass.
        {"counter past 255", {0x80, 0x80, 0x80, 0x00}, 300, 1},
        {"literal past the data", {0x04, 1, 2}, 8, 1},
        {"row without end", {0x01, 1}, 8, 1},
        {"too few rows", {0x00, 0x00}, 8, 3},
        {"width out of range", {0x00}, 70000, 1},
        {"negative height", {0x00}, 8, -1},
    };
    for (const Bad& b : bad) {
        // Starts from known values, so the checks below can show that a refusal leaves the target
        // sprite as it was.
        QvRleSprite keep{row, 3, 3};
        EXPECT_EQ(MakeRleSprite(keep, b.bytes.data(), b.bytes.size(), b.width, b.height), -1) << b.name;
        EXPECT_EQ(keep.data, row) << b.name;
        EXPECT_EQ(keep.width, 3) << b.name;
    }
    // 0x80 skips 128: 300 wide holds two of them and a 44-pixel literal.
    std::vector<uint8_t> wide = {0x80, 0x80, 44};
    // Adds the 44 literal pixels, all 0. Inside a literal run a 0 is a pixel, so the row ends only
    // at the 0 pushed next, and 128 + 128 + 44 fills the 300 columns exactly.
    wide.resize(wide.size() + 44, 0);
    wide.push_back(0);
    EXPECT_EQ(MakeRleSprite(s, wide.data(), wide.size(), 300, 1), 0);
    // An empty sprite needs no data.
    EXPECT_EQ(MakeRleSprite(s, nullptr, 0, 0, 5), 0);
    EXPECT_EQ(MakeRleSprite(s, nullptr, 0, 5, 0), 0);
}

// The 8-bit routine, straight and clipped paths, against the reference over
// random positions and flips, including boxes cut on every side.
TEST(RleSpriteDrawTest, BothPathsMatchTheReference)
{
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 300; ++trial) {
        const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 20);
        const TestSprite t = MakeTestSprite(w, h, static_cast<uint32_t>(rng()), trial % 2 == 0);
        // The clip lies inside the 40 x 30 surface, so a write just past its edge lands on a pixel
        // that gets compared.
        const QvRect clip{static_cast<int>(rng() % 6), static_cast<int>(rng() % 6), 30 + static_cast<int>(rng() % 10),
                          25 + static_cast<int>(rng() % 5)};
        const int x = static_cast<int>(rng() % 80) - 40, y = static_cast<int>(rng() % 60) - 30;
        const uint32_t flags = static_cast<uint32_t>(rng() % 4) | 0x24; // outline and remap bits change nothing
        GuardedSurface straight(40, 30, fixtures::kTestFormat8), clipped(40, 30, fixtures::kTestFormat8),
            expected(40, 30, fixtures::kTestFormat8);
        // The state is set again for each surface because it names the draw target. Both paths
        // then get the same position, measured from the clip corner.
        Set8BitSpriteState(straight, clip, flags);
        DrawRleSpriteWithPath(x - clip.left, y - clip.top, &t.sprite, RleSpritePath::Best);
        Set8BitSpriteState(clipped, clip, flags);
        DrawRleSpriteWithPath(x - clip.left, y - clip.top, &t.sprite, RleSpritePath::Clipped);
        Reference(t, x, y, flags, clip, [&](int px, int py, uint8_t v) { expected.Set(px, py, v); });
        // Pattern compares which pixels are set and not their colours. The loop below then
        // compares the values.
        ASSERT_EQ(straight.Pattern(), expected.Pattern()) << trial;
        for (int py = 0; py < 30; ++py)
            for (int px = 0; px < 40; ++px) {
                ASSERT_EQ(straight.Get(px, py), expected.Get(px, py)) << trial;
                ASSERT_EQ(clipped.Get(px, py), expected.Get(px, py)) << trial;
            }
        ASSERT_TRUE(straight.GuardsIntact());
        ASSERT_TRUE(clipped.GuardsIntact());
    }
}

TEST(RleSpriteDrawTest, LongRunsAndCodeEdges)
{
    // A 300-wide row: skip 128, literal 127 (with a 0 pixel inside), skip 1,
    // literal 44. Drawn at every offset class the counts exceed 255.
    std::vector<int> px(300, kTransparent);
    // Pixels 128 to 254 form a run of 127, the longest a literal code can hold. The | 1 keeps
    // values off 0, so the pixel at 130 is the single 0 among them.
    for (int i = 128; i < 255; ++i)
        px[i] = i == 130 ? 0 : (i & 0xFF) | 1;
    for (int i = 256; i < 300; ++i)
        px[i] = 77;
    TestSprite t{300, 2, px, {}, {}};
    // The second row is the first one reversed, so it opens with the 44-pixel literal and ends
    // with the long skip.
    t.pixels.insert(t.pixels.end(), px.rbegin(), px.rend());
    t.bytes = fixtures::WriteRleSprite(300, 2, t.pixels);
    ASSERT_EQ(MakeRleSprite(t.sprite, t.bytes.data(), t.bytes.size(), 300, 2), 0);
    for (int flags = 0; flags < 4; ++flags) {
        // On a 320-wide surface, 0 shows the whole sprite, -100 cuts the left side, 50 cuts the
        // right side, and -299 leaves just the last column.
        const int xs[] = {0, -100, 50, -299};
        for (int x : xs) {
            GuardedSurface g(320, 4, fixtures::kTestFormat8), e(320, 4, fixtures::kTestFormat8);
            // A filled background makes the literal pixel of value 0 visible. On a zeroed surface
            // a skipped 0 would look correct.
            g.Clear(0xEE);
            e.Clear(0xEE);
            const QvRect clip{0, 0, 320, 4};
            Set8BitSpriteState(g, clip, static_cast<uint32_t>(flags));
            DrawRleSprite(x, 1, &t.sprite);
            Reference(t, x, 1, static_cast<uint32_t>(flags), clip, [&](int a, int b, uint8_t v) { e.Set(a, b, v); });
            for (int yy = 0; yy < 4; ++yy)
                for (int xx = 0; xx < 320; ++xx)
                    ASSERT_EQ(g.Get(xx, yy), e.Get(xx, yy)) << flags << " " << x << " " << xx;
            EXPECT_TRUE(g.GuardsIntact());
        }
    }
}

TEST(RleSpriteDrawTest, EightBitBlendModes)
{
    std::vector<uint8_t> blend(65536);
    // The result depends on operand order: source 5 over 41 gives 5 ^ 123 = 126, while the swapped
    // index gives 41 ^ 15 = 38.
    for (int i = 0; i < 65536; ++i)
        blend[i] = static_cast<uint8_t>((i >> 8) ^ (i * 3));
    const uint8_t row[] = {0x02, 5, 6, 0xFF, 0x01, 7, 0x00};
    QvRleSprite s;
    ASSERT_EQ(MakeRleSprite(s, row, sizeof row, 4, 1), 0);
    // The flag says whether the source is the high index byte. 0x18 sets both blend bits, and
    // source first is expected to win.
    const std::pair<uint32_t, bool> modes[] = {{0x08, true}, {0x18, true}, {0x10, false}};
    for (auto [flags, sourceFirst] : modes) {
        GuardedSurface g(6, 1, fixtures::kTestFormat8);
        // Each column starts with a different value, so a blend that read the wrong destination
        // pixel would use another table entry.
        for (int x = 0; x < 6; ++x)
            g.Set(x, 0, 40 + x);
        Set8BitSpriteState(g, QvRect{0, 0, 6, 1}, flags, blend.data());
        DrawRleSprite(1, 0, &s);
        // The explicit copy is needed because a structured binding cannot be captured by the
        // default & before C++20.
        auto mix = [&, sourceFirst = sourceFirst](uint8_t src, uint8_t dst) { return sourceFirst ? blend[src * 256 + dst] : blend[dst * 256 + src]; };
        EXPECT_EQ(g.Get(0, 0), 40u);
        EXPECT_EQ(g.Get(1, 0), mix(5, 41));
        EXPECT_EQ(g.Get(2, 0), mix(6, 42));
        EXPECT_EQ(g.Get(3, 0), 43u); // skipped pixels are never touched
        EXPECT_EQ(g.Get(4, 0), mix(7, 44));
    }
    // A blend flag without a table copies.
    GuardedSurface g(6, 1, fixtures::kTestFormat8);
    Set8BitSpriteState(g, QvRect{0, 0, 6, 1}, 0x08, nullptr);
    DrawRleSprite(0, 0, &s);
    EXPECT_EQ(g.Get(0, 0), 5u);
    EXPECT_EQ(g.Get(3, 0), 7u);
}

// The sprite slots of the four tables put the same pixels in the same
// places as the reference, at random positions, flips and clips.
TEST(RleSpriteTableTest, EveryDepthMatchesTheReference)
{
    uint8_t palette[1024];
    for (int i = 0; i < 1024; ++i)
        palette[i] = static_cast<uint8_t>(i * 37 + 11);
    QvPaletteEntry saved[256], entries[256];
    // The palette is shared state outside this test, so the old entries are kept here and written
    // back after the last trial.
    GetPaletteEntries(saved, 0, 256);
    // The library gets the same bytes that Palette32 reads, so the expected colours are worked out
    // without asking the library for them.
    for (int i = 0; i < 256; ++i)
        entries[i] = QvPaletteEntry{palette[i * 4], palette[i * 4 + 1], palette[i * 4 + 2], palette[i * 4 + 3]};
    SetPaletteEntries(entries, 0, 256);
    std::mt19937 rng(777);
    for (int trial = 0; trial < 120; ++trial) {
        const TestSprite t = MakeTestSprite(1 + static_cast<int>(rng() % 30), 1 + static_cast<int>(rng() % 20),
                                            static_cast<uint32_t>(rng()));
        const int x = static_cast<int>(rng() % 70) - 35, y = static_cast<int>(rng() % 50) - 25;
        // 0x38 sets both blend bits and the remap bit. No tables are passed, so the draw must
        // still be a plain copy like the reference.
        const uint32_t flags = static_cast<uint32_t>(rng() % 4) | (trial % 3 == 0 ? 0x38u : 0u);
        const QvRect clip{static_cast<int>(rng() % 5), static_cast<int>(rng() % 5), 36, 28};
        std::string firstPattern;
        for (int d = 0; d < 4; ++d) {
            const int n = static_cast<int>(kSpriteDepthFormats[d].BytesPerPixel());
            GuardedSurface g(36, 28, kSpriteDepthFormats[d]), e(36, 28, kSpriteDepthFormats[d]);
            SetDrawSurfaceWithModes(&g.surface, flags, nullptr, nullptr);
            SetClipRect(&clip);
            // Positions are surface coordinates here, unlike in the 8-bit routine called directly,
            // which takes them relative to the clip corner.
            DrawSpriteThroughTable(x, y, &t.sprite);
            Reference(t, x, y, flags, clip, [&](int a, int b, uint8_t v) {
                const uint32_t c = Palette32(palette, v);
                uint32_t p = v;
                // Keeps the top 5, 6 and 5 bits of red, green and blue. 0xFF804020 becomes 0x8000
                // + 0x200 + 4 = 0x8204.
                if (n == 2)
                    p = ((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F);
                else if (n == 3)
                    p = c & 0xFFFFFF;
                else if (n == 4)
                    p = c;
                e.Set(a, b, p);
            });
            for (int yy = 0; yy < 28; ++yy)
                for (int xx = 0; xx < 36; ++xx)
                    ASSERT_EQ(g.Get(xx, yy), e.Get(xx, yy)) << trial << " depth " << d;
            ASSERT_TRUE(g.GuardsIntact());

            // The solid slot covers the same pixels in one colour.
            GuardedSurface solid(36, 28, kSpriteDepthFormats[d]);
            // Just the flip bits are kept, so the solid draw covers the same place without any
            // mode bits.
            SetDrawSurfaceWithModes(&solid.surface, flags & 3, nullptr, nullptr);
            SetClipRect(&clip);
            DrawSpriteSolidThroughTable(x, y, &t.sprite, 0x00FFFFFF, 0xFF);
            GuardedSurface mask(36, 28, kSpriteDepthFormats[d]);
            // The mask writes 1 where the sprite is opaque. The colours differ from the solid
            // draw, but Pattern ignores that.
            Reference(t, x, y, flags, clip, [&](int a, int b, uint8_t) { mask.Set(a, b, 1); });
            ASSERT_EQ(solid.Pattern(), mask.Pattern()) << trial << " depth " << d;
            // The 8-bit pattern is stored on the first pass and checked against all four depths of
            // the same trial.
            if (d == 0)
                firstPattern = solid.Pattern();
            ASSERT_EQ(solid.Pattern(), firstPattern);
            ASSERT_TRUE(solid.GuardsIntact());
        }
    }
    SetPaletteEntries(saved, 0, 256);
}

TEST(RleSpriteTableTest, SolidPixelsPerDepthAndWideSprites)
{
    // 300 pixels wide: the 8-bit solid slot counts in int, not 8 bits.
    std::vector<int> px(300 * 2, 9);
    TestSprite t{300, 2, px, fixtures::WriteRleSprite(300, 2, px), {}};
    ASSERT_EQ(MakeRleSprite(t.sprite, t.bytes.data(), t.bytes.size(), 300, 2), 0);
    std::vector<uint8_t> blend(65536);
    for (int i = 0; i < 65536; ++i)
        blend[i] = static_cast<uint8_t>(i ^ (i >> 8));
    {
        GuardedSurface g(310, 3, fixtures::kTestFormat8);
        g.Clear(9);
        SetDrawSurfaceWithModes(&g.surface, kDrawBlendSource, blend.data(), nullptr);
        // Covers columns 5 to 304 on rows 1 and 2, so 304 is the last blended column and 305 must
        // keep its 9. The 8-bit format uses the final argument, 7, as its colour.
        DrawSpriteSolidThroughTable(5, 1, &t.sprite, 0, 7);
        EXPECT_EQ(g.Get(5, 1), blend[7 * 256 + 9]);
        EXPECT_EQ(g.Get(304, 2), blend[7 * 256 + 9]);
        EXPECT_EQ(g.Get(305, 2), 9u);
        SetDrawSurfaceWithModes(&g.surface, kDrawBlendDest, blend.data(), nullptr);
        // The first draw changed these pixels, so the backdrop goes back to 9 before the other
        // operand order is tried.
        g.Clear(9);
        DrawSpriteSolidThroughTable(5, 1, &t.sprite, 0, 7);
        EXPECT_EQ(g.Get(200, 1), blend[9 * 256 + 7]);
        EXPECT_TRUE(g.GuardsIntact());
    }
    // 32 bits: the solid slot keeps the colour's top byte, DrawSprite writes 0xFF.
    GuardedSurface g(4, 1, PixelFormatARGB8888);
    // A literal of one pixel: the first 0 is its value and the second one ends the row.
    const uint8_t row[] = {0x01, 0x00, 0x00};
    QvRleSprite one;
    ASSERT_EQ(MakeRleSprite(one, row, sizeof row, 1, 1), 0);
    SetDrawSurfaceWithModes(&g.surface, 0, nullptr, nullptr);
    DrawSpriteSolidThroughTable(0, 0, &one, 0x00123456, 0);
    EXPECT_EQ(g.Get(0, 0), 0x00123456u);
    DrawSpriteThroughTable(1, 0, &one); // pixel 0 is palette entry 0, never transparent
    // This needs palette entry 0 to be black when the test runs, since the test does not set the
    // palette itself.
    EXPECT_EQ(g.Get(1, 0), 0xFF000000u);
    // Flip left-right of the literal pixels 1 2 3 into columns 0 1 2.
    const uint8_t abc[] = {0x03, 1, 2, 3, 0x00};
    QvRleSprite s3;
    ASSERT_EQ(MakeRleSprite(s3, abc, sizeof abc, 3, 1), 0);
    GuardedSurface g8(3, 1, fixtures::kTestFormat8);
    SetDrawSurfaceWithModes(&g8.surface, kDrawFlipX, nullptr, nullptr);
    DrawSpriteThroughTable(0, 0, &s3);
    EXPECT_EQ(g8.Get(0, 0), 3u);
    EXPECT_EQ(g8.Get(2, 0), 1u);
}

// Exact buffers of one small mirrored sprite at 8 and 24 bits.
TEST(RleSpriteGoldenTest, MirroredSpriteBuffers)
{
    const std::vector<int> px = {1, 2, -1, 3, -1, 4, 5, -1, 6, -1, -1, 7};
    const auto bytes = fixtures::WriteRleSprite(4, 3, px);
    // Row two loses its trailing clear pixel, while the gap of two inside row three stays as the
    // skip 0xFE.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x02, 1, 2, 0xFF, 0x01, 3, 0x00, 0xFF, 0x02, 4, 5, 0x00, 0x01, 6, 0xFE, 0x01,
                                           7, 0x00}));
    QvRleSprite s;
    ASSERT_EQ(MakeRleSprite(s, bytes.data(), bytes.size(), 4, 3), 0);
    GuardedSurface g8(6, 5, fixtures::kTestFormat8);
    SetDrawSurfaceWithModes(&g8.surface, kDrawFlipX, nullptr, nullptr);
    DrawSpriteThroughTable(1, 1, &s);
    // The 4 x 3 sprite at (1, 1) leaves a border of one pixel. Its first row 1 2 - 3 becomes 3 - 2
    // 1 in columns 1 to 4.
    const uint32_t expected[5][6] = {
        {0, 0, 0, 0, 0, 0}, {0, 3, 0, 2, 1, 0}, {0, 0, 5, 4, 0, 0}, {0, 7, 0, 0, 6, 0}, {0, 0, 0, 0, 0, 0}};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(g8.Get(x, y), expected[y][x]) << x << "," << y;

    // 24 bits, solid, mirrored top to bottom as well: three bytes per pixel,
    // blue first; nothing in the row padding.
    GuardedSurface g24(6, 5, PixelFormatRGB888);
    SetDrawSurfaceWithModes(&g24.surface, kDrawFlipX | kDrawFlipY, nullptr, nullptr);
    DrawSpriteSolidThroughTable(1, 1, &s, 0x00112233, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // The 8-bit result doubles as a mask for the solid draw. With the extra vertical flip,
            // row y is compared with row 4 - y, so row 1 uses row 3.
            const bool set = y >= 1 && y <= 3 && expected[4 - y][x] != 0;
            EXPECT_EQ(g24.Get(x, y), set ? 0x112233u : 0u) << x << "," << y;
        }
    // Row 1, column 1 is set because the mask holds 7 there, and the lowest byte of 0x112233 comes
    // first in memory.
    EXPECT_EQ(g24.surface.data[g24.surface.pitch * 1 + 1 * 3 + 0], 0x33);
    EXPECT_TRUE(g24.GuardsIntact());
}
