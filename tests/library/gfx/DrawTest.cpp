// The 2-D drawing API and its routine tables: state, clipping, figure
// geometry at every depth, pixel rules and draw modes.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <utility>

#include "fixtures/GuardedSurface.h"
#include "library/gfx/Draw.h"
#include "library/gfx/DrawRoutines.h"
#include "library/gfx/Screen.h"
#include "library/gfx/ScreenSurface.h"

using fixtures::GuardedSurface;

namespace {

// AtEveryDepth walks these by index, so pattern 0 is the 8-bit one and serves as the reference the
// deeper three are compared with.
const QvPixelFormat kDepthFormats[4] = {fixtures::kTestFormat8, PixelFormatRGB565, PixelFormatRGB888,
                                        PixelFormatARGB8888};
// Drawing calls take both a deep colour and a palette index. With every bit set in both, a drawn
// pixel is non-zero at each depth and the patterns can be compared.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint8_t kIndex = 0xFF;

// A target with plain modes.
void Target(GuardedSurface& g, uint32_t flags = 0, const uint8_t* blend = nullptr, const uint8_t* remap = nullptr)
{
    // The draw state is global and keeps a pointer to g.surface, so g has to stay alive for as
    // long as anything is drawn. Leaving out a table passes null for it, even when the flags ask
    // for that mode.
    SetDrawSurfaceWithModes(&g.surface, flags, blend, remap);
}

// Draws the same thing at every depth; returns the four patterns and checks
// the guards.
std::array<std::string, 4> AtEveryDepth(int w, int h, const std::function<void()>& draw,
                                        const QvRect* clip = nullptr)
{
    // Each depth gets a fresh surface, so nothing drawn at one depth can hide a missing pixel at
    // the next.
    std::array<std::string, 4> out;
    for (int d = 0; d < 4; ++d) {
        GuardedSurface g(w, h, kDepthFormats[d]);
        Target(g);
        // The clip is cut to the current surface, so it can only be set once the target is in
        // place.
        if (clip != nullptr)
            SetClipRect(clip);
        draw();
        EXPECT_TRUE(g.GuardsIntact()) << "depth " << d;
        out[d] = g.Pattern();
    }
    return out;
}

std::set<std::pair<int, int>> Pixels(const std::string& pattern, int w)
{
    // A pattern row is w characters and a line feed, hence the stride of w + 1. With w = 40, index
    // 43 gives x = 43 % 41 = 2 and y = 43 / 41 = 1.
    std::set<std::pair<int, int>> s;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '#')
            s.insert({static_cast<int>(i % (w + 1)), static_cast<int>(i / (w + 1))});
    return s;
}

size_t Count(const std::string& pattern)
{
    return static_cast<size_t>(std::count(pattern.begin(), pattern.end(), '#'));
}

// A blend table that counts: every blend adds one to the old pixel, so a
// pixel's value is the number of times it was blended.
std::vector<uint8_t> CountingBlend()
{
    // The table works as a counter only with kDrawBlendSource, where the new index picks the row
    // (a) and the old pixel the column (b). In the other order b would be the drawn index and the
    // count would be lost. The count wraps from 255 to 0.
    std::vector<uint8_t> t(65536);
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            t[a * 256 + b] = static_cast<uint8_t>(b + 1);
    return t;
}

} // namespace

TEST(DrawStateTest, ClipIsCutToViewAndSurface)
{
    GuardedSurface g(640, 480, PixelFormatRGB565);
    Target(g);
    // Larger than the surface on all four sides, so each edge has to be cut. The result 1 says
    // that something is left to draw in.
    QvRect big{-10, -10, 5000, 5000};
    EXPECT_EQ(SetClipRect(&big), 1);
    EXPECT_EQ(GetClipRect()->left, 0);
    EXPECT_EQ(GetClipRect()->right, 640);
    EXPECT_EQ(GetClipRect()->bottom, 480);

    // Lies wholly to the right of the 640-pixel surface. The call returns 0 and the clip becomes
    // all zeros instead of keeping the previous rectangle.
    QvRect outside{700, 10, 800, 20};
    EXPECT_EQ(SetClipRect(&outside), 0);
    const QvRect* c = GetClipRect();
    // The OR is zero only if all four edges are zero.
    EXPECT_EQ(c->left | c->top | c->right | c->bottom, 0);
    // An empty clip draws nothing, whatever the figure.
    FillRectOrClip(nullptr, kWhite, kIndex);
    FillCircle(5, 5, 40, kWhite, kIndex);
    EXPECT_EQ(Count(g.Pattern()), 0u);

    // A view hanging off the top-left: the clip stays inside the surface.
    QvRect view{-20, -30, 100, 100};
    // The clip is kept in view coordinates. Surface column 0 is view column 20 here, and the
    // view's right edge at surface column 100 is view column 20 + 100 = 120. The same sum gives
    // rows 30 to 130. Setting the view also replaces the empty clip from above.
    EXPECT_EQ(SetDrawViewRect(&view), 1);
    EXPECT_EQ(GetClipRect()->left, 20);
    EXPECT_EQ(GetClipRect()->top, 30);
    EXPECT_EQ(GetClipRect()->right, 120);
    EXPECT_EQ(GetClipRect()->bottom, 130);
    FillRectOrClip(nullptr, kWhite, kIndex);
    // 120 - 20 columns by 130 - 30 rows: only the part of the view that lies on the surface is
    // filled.
    EXPECT_EQ(Count(g.Pattern()), 100u * 100u);
    EXPECT_EQ(g.Get(0, 0), 0xFFFFu);
    EXPECT_TRUE(g.GuardsIntact());

    // A reversed view is put in order.
    QvRect reversed{50, 60, 10, 20};
    // Left and right are swapped, and so are top and bottom, giving 10, 20, 50, 60.
    SetDrawViewRect(&reversed);
    EXPECT_EQ(GetDrawState().view.left, 10);
    EXPECT_EQ(GetDrawState().view.bottom, 60);
}

TEST(DrawStateTest, TableFollowsBitsPerPixel)
{
    // A depth without a table of its own, such as 15 or 4, falls back to the 8-bit routines. The
    // tables are compared by address, so each accessor has to return the same object on every
    // call.
    const std::pair<uint32_t, DrawRoutineTable*> cases[] = {
        {8, &DrawRoutines8Bit()},  {16, &DrawRoutines16Bit()}, {24, &DrawRoutines24Bit()},
        {32, &DrawRoutines32Bit()}, {15, &DrawRoutines8Bit()}, {4, &DrawRoutines8Bit()},
    };
    for (const auto& [bits, table] : cases) {
        QvSurface s;
        QvPixelFormat f{};
        f.bitsPerPixel = bits;
        uint8_t pixels[64] = {};
        s.Init(QvSize{2, 2}, f, pixels, 0);
        SetDrawSurface(&s);
        EXPECT_EQ(GetDrawRoutineTable(), table) << bits;
    }
    // The draw state still points at the last surface of the loop, which no longer exists, so the
    // pointer is cleared before the test ends.
    SetDrawSurface(nullptr);
    EXPECT_EQ(GetDrawState().surface, nullptr);
}

TEST(DrawStateTest, NoTargetDrawsNothing)
{
    GuardedSurface g(8, 8, PixelFormatARGB8888);
    // The surface is made the target first and then taken away, so that a routine still using the
    // old target would leave marks in g.
    Target(g);
    SetDrawSurface(nullptr);
    FillRectOrClip(nullptr, kWhite, kIndex);
    PlotPixel(1, 1, kWhite, kIndex);
    // Calls the routine straight from the table, past the API functions, so the routine itself has
    // to cope with having no surface. The table pointer stays usable after the target is cleared.
    GetDrawRoutineTable()->FillClipRect(QvColour{kWhite, kIndex});
    EXPECT_EQ(Count(g.Pattern()), 0u);
}

// Every figure covers the same pixels at 8, 16, 24 and 32 bits and writes
// nothing outside the surface.
TEST(DrawFigureTest, SamePixelsAtEveryDepth)
{
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    // Most figures reach past an edge of the 40 x 30 surface on purpose, so that clipping is
    // compared across the depths together with the shapes, and a stray write lands in the guards.
    const Case cases[] = {
        {"pixels", [] { PlotPixel(0, 0, kWhite, kIndex); PlotPixel(39, 29, kWhite, kIndex); PlotPixel(40, 3, kWhite, kIndex); }},
        {"fill", [] { QvRect r{-5, 3, 12, 50}; FillRect(&r, kWhite, kIndex); }},
        {"outline", [] { QvRect r{30, 20, 45, 35}; DrawRectOutline(&r, kWhite, kIndex); }},
        {"lines", [] {
             // Enters through the left edge and leaves through the right one, so both ends are
             // clipped.
             DrawLine(-10, 5, 50, 30, kWhite, kIndex);
             DrawLine(39, 0, 0, 29, kWhite, kIndex);
             // Runs straight down and out through the bottom, while the next line runs right to
             // left across the whole width with both ends outside.
             DrawLine(3, 3, 3, 80, kWhite, kIndex);
             DrawLine(45, 7, -3, 7, kWhite, kIndex);
         }},
        {"runs", [] { DrawHorizontalLine(38, 1, 10, kWhite, kIndex); DrawVerticalLine(2, 27, -40, kWhite, kIndex); }},
        {"circles", [] { DrawCircleOutline(0, 15, 9, kWhite, kIndex); FillCircle(35, 25, 7, kWhite, kIndex); DrawCircleOutline(20, 14, 1, kWhite, kIndex); }},
        {"triangles", [] {
             // One corner lies above and left of the surface and another below it. The second
             // triangle has a flat top and sticks out on the right.
             GetDrawRoutineTable()->DrawTriangle(-5, -3, 30, 10, 8, 40, QvColour{kWhite, kIndex});
             GetDrawRoutineTable()->DrawTriangle(30, 2, 44, 2, 36, 12, QvColour{kWhite, kIndex});
         }},
        {"text", [] { DrawDebugText(1, 1, "Hi!\n\tgj@", kWhite, kIndex); }},
        {"wide text", [] {
             const char16_t text[] = {u'A', 0x80, 0x84, u'z', 0};
             GetDrawRoutineTable()->DrawDebugTextWide(2, 20, text, QvColour{kWhite, kIndex});
         }},
    };
    for (const Case& c : cases) {
        const auto p = AtEveryDepth(40, 30, c.draw);
        // Four blank surfaces would also be equal, so the reference must contain at least one
        // drawn pixel.
        EXPECT_GT(Count(p[0]), 0u) << c.name;
        for (int d = 1; d < 4; ++d)
            EXPECT_EQ(p[d], p[0]) << c.name << " depth " << d << "\n" << p[0] << "\n" << p[d];
    }
}

TEST(DrawFigureTest, ExactPixelsOfSmallFigures)
{
    using P = std::set<std::pair<int, int>>;
    // Circle outline radius 2: twelve pixels, the corners left out.
    auto p = AtEveryDepth(40, 40, [] { DrawCircleOutline(20, 20, 2, kWhite, kIndex); })[0];
    // Three pixels on each side of the square from 18 to 22, for i = 19 to 21. No pixel is
    // inserted twice, so the set holds 4 * 3 = 12.
    P circle;
    for (int i = 19; i <= 21; ++i) {
        circle.insert({i, 18});
        circle.insert({i, 22});
        circle.insert({18, i});
        circle.insert({22, i});
    }
    EXPECT_EQ(Pixels(p, 40), circle);
    p = AtEveryDepth(40, 40, [] { FillCircle(20, 20, 2, kWhite, kIndex); })[0];
    // The rows are 3, 5, 5, 5 and 3 pixels wide: the twelve of the outline and the nine inside it.
    EXPECT_EQ(Count(p), 21u);

    // At radius 1 the outline has as many pixels as the filled disc of radius 1 in the list below.
    const std::pair<int, size_t> outlineCounts[] = {{1, 5}, {2, 12}, {5, 28}};
    // A structured binding cannot be captured by name in C++17, so the lambda takes a copy of r
    // through an initialiser.
    for (auto [r, n] : outlineCounts)
        EXPECT_EQ(Count(AtEveryDepth(40, 40, [r = r] { DrawCircleOutline(20, 20, r, kWhite, kIndex); })[0]), n) << r;
    // Radius 0 is still one pixel, the centre.
    const std::pair<int, size_t> discCounts[] = {{0, 1}, {1, 5}, {2, 21}, {3, 37}, {6, 129}};
    for (auto [r, n] : discCounts)
        EXPECT_EQ(Count(AtEveryDepth(40, 40, [r = r] { FillCircle(20, 20, r, kWhite, kIndex); })[0]), n) << r;

    // A sloped line includes both end points, and a half rounds up: at x = 1 the exact height is
    // 0.5 and row 1 is drawn, at x = 3 it is 1.5 and row 2 is drawn.
    EXPECT_EQ(Pixels(AtEveryDepth(10, 10, [] { DrawLine(0, 0, 4, 2, kWhite, kIndex); })[0], 10),
              (P{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}));
    // A line whose ends coincide draws nothing, not even a single point.
    EXPECT_EQ(Count(AtEveryDepth(10, 10, [] { DrawLine(5, 5, 5, 5, kWhite, kIndex); })[0]), 0u);
    EXPECT_EQ(Pixels(AtEveryDepth(10, 10, [] { DrawLine(5, 5, 6, 6, kWhite, kIndex); })[0], 10), (P{{5, 5}, {6, 6}}));
    // Unlike a sloped line, a vertical one leaves out its lower end, here row 8. The next check
    // swaps the ends and expects the same rows, so the row left out depends on position and not on
    // direction.
    EXPECT_EQ(Pixels(AtEveryDepth(10, 10, [] { DrawLine(3, 3, 3, 8, kWhite, kIndex); })[0], 10),
              (P{{3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}}));
    EXPECT_EQ(Pixels(AtEveryDepth(10, 10, [] { DrawLine(3, 8, 3, 3, kWhite, kIndex); })[0], 10),
              (P{{3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}}));
    // A negative length runs to the left and leaves out the starting column: from 5 by -4 gives
    // columns 1 to 4.
    EXPECT_EQ(Pixels(AtEveryDepth(10, 10, [] { DrawHorizontalLine(5, 3, -4, kWhite, kIndex); })[0], 10),
              (P{{1, 3}, {2, 3}, {3, 3}, {4, 3}}));
    // A run on the clip's bottom row passes the box test and draws nothing.
    EXPECT_EQ(Count(AtEveryDepth(10, 10, [] { DrawHorizontalLine(0, 10, 5, kWhite, kIndex); })[0]), 0u);

    // Right and bottom are exclusive, so this rectangle is one pixel in size, and its outline
    // draws nothing. The 2 x 2 one after it is the smallest outline checked to draw, and it is all
    // border.
    EXPECT_EQ(Count(AtEveryDepth(10, 10, [] { QvRect r{2, 2, 3, 3}; DrawRectOutline(&r, kWhite, kIndex); })[0]), 0u);
    EXPECT_EQ(Pixels(AtEveryDepth(10, 10, [] { QvRect r{2, 2, 4, 4}; DrawRectOutline(&r, kWhite, kIndex); })[0], 10),
              (P{{2, 2}, {3, 2}, {2, 3}, {3, 3}}));
    // A reversed rectangle passes the box test but fills nothing.
    EXPECT_EQ(Count(AtEveryDepth(20, 20, [] { QvRect r{10, 10, 2, 2}; FillRect(&r, kWhite, kIndex); })[0]), 0u);
    // A filled triangle with its three points on one row draws nothing.
    EXPECT_EQ(Count(AtEveryDepth(20, 20, [] {
                  GetDrawRoutineTable()->DrawTriangle(1, 5, 9, 5, 15, 5, QvColour{kWhite, kIndex});
              })[0]),
              0u);
}

TEST(DrawFigureTest, LineClippedAtTheWindowEdges)
{
    // Only the clipped end points are drawn at those positions.
    QvRect clip{0, 0, 40, 40};
    // The surface is larger than the clip, so a pixel drawn beyond the clip lands on the surface
    // and shows up in the pattern.
    const auto p = AtEveryDepth(60, 60, [] { DrawLine(-10, 5, 50, 30, kWhite, kIndex); }, &clip)[0];
    const auto px = Pixels(p, 60);
    EXPECT_TRUE(px.count({0, 9}));
    // The full line is at height 5 + 49 * 25 / 60 = 25.4 at x = 39, which would round to row 25.
    // At the clip edge x = 40 it is at 25.8, and the clipped line ends on row 26.
    EXPECT_TRUE(px.count({39, 26}));
    for (auto [x, y] : px) {
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 40);
    }
    // The line is wider than it is high, so it has exactly one pixel in each of the 40 columns.
    EXPECT_EQ(px.size(), 40u);
}

TEST(DrawFigureTest, TrianglesSharingAnEdgeDoNotOverlap)
{
    GuardedSurface g(40, 40, fixtures::kTestFormat8);
    const auto blend = CountingBlend();
    // The two triangles share the edge from (30, 5) to (10, 35). A pixel drawn by both of them
    // would count to 2.
    Target(g, kDrawBlendSource, blend.data());
    GetDrawRoutineTable()->DrawTriangle(2, 2, 30, 5, 10, 35, QvColour{0, 1});
    GetDrawRoutineTable()->DrawTriangle(30, 5, 10, 35, 38, 38, QvColour{0, 1});
    // This bounds overlap only. Zero is accepted everywhere because the loop also visits the
    // pixels outside both triangles.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            EXPECT_LE(g.Get(x, y), 1u) << x << "," << y;
    EXPECT_TRUE(g.GuardsIntact());
}

TEST(DrawFigureTest, DebugTextTabsAndLineEnds)
{
    // "A\tB" at x = 17: A at 17 advances to 22; the tab gives 32.
    const auto a = AtEveryDepth(64, 20, [] { DrawDebugText(17, 2, "A", kWhite, kIndex); })[0];
    const auto ab = AtEveryDepth(64, 20, [] { DrawDebugText(17, 2, "A\tB", kWhite, kIndex); })[0];
    const auto b = AtEveryDepth(64, 20, [] { DrawDebugText(32, 2, "B", kWhite, kIndex); })[0];
    // The expected picture is A and B drawn separately and laid over each other, so the test fails
    // if the tab lands elsewhere or draws something itself.
    std::string merged = a;
    for (size_t i = 0; i < merged.size(); ++i)
        if (b[i] == '#')
            merged[i] = '#';
    EXPECT_EQ(ab, merged);
    // y = B - 6 draws, y = B - 5 does not.
    EXPECT_GT(Count(AtEveryDepth(20, 20, [] { DrawDebugText(1, 14, "X", kWhite, kIndex); })[0]), 0u);
    EXPECT_EQ(Count(AtEveryDepth(20, 20, [] { DrawDebugText(1, 15, "X", kWhite, kIndex); })[0]), 0u);
    // A line feed whose next line would end below the clip stops the text.
    EXPECT_EQ(AtEveryDepth(20, 12, [] { DrawDebugText(1, 1, "X\nX", kWhite, kIndex); })[0],
              AtEveryDepth(20, 12, [] { DrawDebugText(1, 1, "X", kWhite, kIndex); })[0]);
}

TEST(DrawPixelTest, PlainPixelPerDepth)
{
    // Alpha 0x80, red 0xFF, green 0x80, blue 0x40. RGB565 keeps the top bits of each: 255 >> 3 =
    // 31, 128 >> 2 = 32, 64 >> 3 = 8. The 8-bit target ignores the colour and stores index 7, and
    // the 24-bit one drops the alpha.
    const uint32_t colour = 0x80FF8040;
    const std::pair<QvPixelFormat, uint32_t> cases[] = {
        {fixtures::kTestFormat8, 0x07},
        {PixelFormatRGB565, (31u << 11) | (32u << 5) | 8u},
        {PixelFormatRGB555, (31u << 10) | (16u << 5) | 8u},
        {PixelFormatARGB4444, 0x8F84},
        {PixelFormatRGB888, 0xFF8040},
        {PixelFormatARGB8888, 0x80FF8040},
    };
    for (const auto& [format, expected] : cases) {
        GuardedSurface g(4, 4, format);
        Target(g);
        PlotPixel(1, 2, colour, 7);
        EXPECT_EQ(g.Get(1, 2), expected) << format.bitsPerPixel;
        EXPECT_TRUE(g.GuardsIntact());
    }
}

TEST(DrawModeTest, EightBitBlendAndRemap)
{
    // The second term makes the row count: i * 7 cut to a byte depends only on the low byte of i.
    // Entry (7, 9) is 63 + 21 = 84 and entry (9, 7) is 49 + 27 = 76, so swapped indices are
    // noticed.
    std::vector<uint8_t> blend(65536);
    for (int i = 0; i < 65536; ++i)
        blend[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 3);
    uint8_t remap[256];
    for (int i = 0; i < 256; ++i)
        remap[i] = static_cast<uint8_t>(255 - i);

    GuardedSurface g(8, 8, fixtures::kTestFormat8);
    g.Set(1, 1, 9);
    Target(g, kDrawBlendSource, blend.data());
    PlotPixel(1, 1, 0, 7);
    EXPECT_EQ(g.Get(1, 1), blend[7 * 256 + 9]);
    // The blend above changed the pixel, so the old value is put back before each mode.
    g.Set(1, 1, 9);
    Target(g, kDrawBlendDest, blend.data());
    PlotPixel(1, 1, 0, 7);
    EXPECT_EQ(g.Get(1, 1), blend[9 * 256 + 7]);
    g.Set(1, 1, 9);
    // With both bits set the source order wins: the new index selects the row.
    Target(g, kDrawBlendSource | kDrawBlendDest, blend.data());
    PlotPixel(1, 1, 0, 7);
    EXPECT_EQ(g.Get(1, 1), blend[7 * 256 + 9]);
    // The index goes through the table before it is stored: remap[7] = 255 - 7 = 248.
    Target(g, kDrawRemap, nullptr, remap);
    PlotPixel(2, 2, 0, 7);
    EXPECT_EQ(g.Get(2, 2), 248u);
    // FillClipRect ignores the modes.
    Target(g, kDrawBlendSource, blend.data());
    GetDrawRoutineTable()->FillClipRect(QvColour{0, 7});
    EXPECT_EQ(g.Get(5, 5), 7u);
}

TEST(DrawModeTest, MissingTablesDrawPlainPixels)
{
    const uint32_t modes[] = {kDrawBlendSource, kDrawBlendDest, kDrawRemap, kDrawBlendSource | kDrawRemap};
    for (uint32_t mode : modes) {
        for (const QvPixelFormat& f : kDepthFormats) {
            GuardedSurface g(8, 8, f);
            // The flags ask for a mode but both tables stay null. The routines must then draw as
            // if no mode were set.
            Target(g, mode);
            PlotPixel(1, 1, 0xFF102030, 7);
            QvRect r{2, 2, 6, 6};
            FillRect(&r, 0xFF102030, 7);
            // The reference gets the same calls without flags. It becomes the target only after g
            // is finished, because there is one draw target at a time.
            GuardedSurface plain(8, 8, f);
            Target(plain);
            PlotPixel(1, 1, 0xFF102030, 7);
            FillRect(&r, 0xFF102030, 7);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    EXPECT_EQ(g.Get(x, y), plain.Get(x, y)) << mode << " " << f.bitsPerPixel;
        }
    }
}

TEST(DrawModeTest, RemapReadsThePaletteAndOutlivesTheScreenSurface)
{
    uint8_t palette[1024] = {};
    palette[200 * 4 + 0] = 0x12;
    palette[200 * 4 + 1] = 0x34;
    palette[200 * 4 + 2] = 0x56;
    QvPaletteEntry saved[256], entries[256];
    // The palette is shared by the whole program, so the old entries are saved here and put back
    // at the end of the test.
    GetPaletteEntries(saved, 0, 256);
    for (int i = 0; i < 256; ++i)
        entries[i] = QvPaletteEntry{palette[i * 4], palette[i * 4 + 1], palette[i * 4 + 2], palette[i * 4 + 3]};
    SetPaletteEntries(entries, 0, 256);
    uint8_t remap[256] = {};
    // Sets up the chain the deep targets follow: index 7 is remapped to 200, and palette entry 200
    // supplies the colour 0x12, 0x34, 0x56.
    remap[7] = 200;

    GuardedSurface pixels(4, 4, PixelFormatARGB8888);
    QvScreenSurface screen;
    screen.desc = pixels.surface; // as a lock leaves it
    screen.drawFlags = kDrawRemap;
    screen.remapTable = remap;
    SetDrawScreenSurface(&screen);
    EXPECT_EQ(GetDrawState().surface, &screen.desc);
    EXPECT_EQ(GetDrawState().drawFlags, kDrawRemap);
    EXPECT_EQ(GetDrawState().remapTable, remap);
    // Only the surface is cleared. The flags and the remap table stay, which the plots below rely
    // on.
    SetDrawScreenSurface(nullptr);
    EXPECT_EQ(GetDrawState().surface, nullptr);
    // A memory surface set afterwards keeps the modes.
    GuardedSurface g32(4, 4, PixelFormatARGB8888);
    SetDrawSurface(&g32.surface);
    PlotPixel(0, 0, 0x00ABCDEF, 7);
    // The passed colour 0x00ABCDEF is ignored in remap mode, and the pixel gets the palette colour
    // with full alpha.
    EXPECT_EQ(g32.Get(0, 0), 0xFF123456u);
    GuardedSurface g24(4, 4, PixelFormatRGB888);
    SetDrawSurface(&g24.surface);
    PlotPixel(0, 0, 0x00ABCDEF, 7);
    EXPECT_EQ(g24.Get(0, 0), 0x123456u);
    GuardedSurface g16(4, 4, PixelFormatRGB565);
    SetDrawSurface(&g16.surface);
    PlotPixel(0, 0, 0x00ABCDEF, 7);
    EXPECT_EQ(g16.Get(0, 0), ((0x12u >> 3) << 11) | ((0x34u >> 2) << 5) | (0x56u >> 3));
    // Blend bits on deep targets draw the plain colour.
    Target(g32, kDrawBlendSource, nullptr, remap);
    PlotPixel(1, 1, 0x00ABCDEF, 7);
    EXPECT_EQ(g32.Get(1, 1), 0x00ABCDEFu);
    SetPaletteEntries(saved, 0, 256);
}

TEST(DrawModeTest, EightBitBlendedFiguresBlendEachPixelOnceExceptCircleOutlinePoints)
{
    const auto blend = CountingBlend();
    GuardedSurface g(40, 40, fixtures::kTestFormat8);
    Target(g, kDrawBlendSource, blend.data());
    // The disc covers columns and rows 14 to 26 at most and the rectangle ends before 9, so their
    // counts do not mix.
    FillCircle(20, 20, 6, 0, 1);
    QvRect r{2, 2, 9, 7};
    FillRect(&r, 0, 1);
    DrawRectOutline(&r, 0, 1); // border now 2 everywhere, once each
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // Right and bottom are exclusive, so the last column is 8 and the last row is 6. A
            // corner drawn by two sides of the outline would count to 3.
            const bool inRect = x >= 2 && x < 9 && y >= 2 && y < 7;
            const bool border = inRect && (x == 2 || x == 8 || y == 2 || y == 6);
            if (border)
                EXPECT_EQ(g.Get(x, y), 2u) << x << "," << y;
            else
                EXPECT_LE(g.Get(x, y), 1u) << x << "," << y;
        }

    // The outline of radius 3 writes its axis and diagonal points twice.
    g.Clear(0);
    DrawCircleOutline(20, 20, 3, 0, 1);
    // The eight points where the mirrored arcs of the circle meet: four on the axes at distance 3
    // and four on the diagonals at offset 2, 2.
    const std::pair<int, int> twice[] = {{17, 20}, {23, 20}, {20, 17}, {20, 23}, {18, 18}, {22, 18}, {18, 22}, {22, 22}};
    for (auto [x, y] : twice)
        EXPECT_EQ(g.Get(x, y), 2u) << x << "," << y;
    EXPECT_TRUE(g.GuardsIntact());
}

// Exact buffers of one small scene at 8 and 32 bits.
TEST(DrawGoldenTest, SmallScene)
{
    // Laid out as Pattern returns it, with a line feed after every row.
    const char* expected =
        "..........\n"
        ".#######..\n"
        ".#.....#..\n"
        ".#..#..#..\n"
        ".#.###.#..\n"
        ".#..#..#..\n"
        ".#.....#..\n"
        ".#######..\n"
        "#.........\n"
        ".#########\n";
    const auto p = AtEveryDepth(10, 10, [] {
        QvRect r{1, 1, 8, 8};
        DrawRectOutline(&r, kWhite, kIndex);
        FillCircle(4, 4, 1, kWhite, kIndex);
        // A sloped line keeps both ends, (0, 8) and (1, 9). The run after it starts at column 2 on
        // the last row, and its length of 100 is cut at the right edge.
        DrawLine(0, 8, 1, 9, kWhite, kIndex);
        DrawHorizontalLine(2, 9, 100, kWhite, kIndex);
    });
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(p[d], expected) << d;
}
