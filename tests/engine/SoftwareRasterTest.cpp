// The software rasteriser and frame buffer: the edge cases in one table,
// coverage against a pixel-centre rule computed independently, shared
// edges drawn once, clipping that changes no visible pixel, guard bands
// that are never touched, the filler choice, the quads, the conversions
// and the buffers' life.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/SoftwareRaster.h"
#include "engine/SoftwareRasterSupport.h"
#include "library/Log.h"
#include "platform/Display.h"

namespace {

using namespace raster_test;

// Collects the message log of this thread while it lives.
struct LogLines {
    // Messages in the order they arrived. The sink appends a copy, so an entry stays valid after
    // the logged text is gone.
    std::vector<std::string> lines;
    // The sink this thread had before, put back on destruction so that collectors can be nested.
    LogMessageSinkSlot previous;
    LogLines()
    {
        // The lambda captures nothing, so it converts to a plain function pointer, and the object
        // travels as the user pointer instead. The address is registered, so the object has to
        // stay where it was built.
        previous = SetThreadLogMessageSink(
            [](const char* text, void* user) { static_cast<LogLines*>(user)->lines.emplace_back(text); }, this);
    }
    ~LogLines() { SetThreadLogMessageSink(previous.sink, previous.user); }
};

// Leaves the rasteriser as a fresh device would: no page, parity 0, the
// first depth-tested filler, 5-6-5.
class SoftwareRasterTest : public ::testing::Test {
protected:
    // The rasteriser's state is global to the process, so it is reset both before and after a
    // test, and no test depends on which one ran first.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Covers page, filler, parity and 16-bit layout only. The switches for plain loops and
    // conversions are not touched here, so a test that changes them sets them back itself.
    static void Reset()
    {
        // Pages are local vectors of the tests. Unbinding keeps the rasteriser from holding a
        // pointer to one that has been destroyed.
        SetSoftwareTexelBase(nullptr);
        // Besides choosing the first filler, this forgets the last flags. Otherwise a later
        // SelectSpanFiller with the same flags would be taken for a repeat and change nothing.
        ResetSpanFiller();
        if (GetSoftwareDepthParity() != 0)
            ToggleSoftwareDepthParity();
        // The tests reach parity 0 by toggling only when it is 1; the layout can simply be set.
        SetSoftware555(false);
    }
};

// Is the pixel centre (16 px + 8, 16 py + 8) inside the triangle by the
// rule rows in (y_top, y_bottom], columns in [x_left, x_right)? Exact
// rational comparisons on the three edges, independent of the rasteriser.
bool CoversCentre(const SoftwareVertex& a, const SoftwareVertex& b, const SoftwareVertex& c, int64_t px, int64_t py)
{
    // Works in 1/16 pixel units throughout. For the vertices (20,24), (400,24), (100,400), row 1
    // has its centre at 24, equal to the top, and is left out; row 24 has its centre at 392 and is
    // the last one in.
    const SoftwareVertex* v[3] = {&a, &b, &c};
    const int64_t cy = 16 * py + 8, cx = 16 * px + 8;
    // Widened to 64 bits before any arithmetic, because the products further down multiply two
    // coordinate differences and then a denominator.
    int64_t top = std::min({int64_t(a.Y), int64_t(b.Y), int64_t(c.Y)});
    int64_t bottom = std::max({int64_t(a.Y), int64_t(b.Y), int64_t(c.Y)});
    // Also rejects a triangle whose three Y values are equal, since no value lies above top and at
    // or below bottom when they coincide. Past this test at least two edges are not horizontal.
    if (!(cy > top && cy <= bottom))
        return false;
    // The cross-section at cy: min and max of x over the edges spanning cy,
    // each x = num / den with den > 0.
    bool have = false;
    // The 0 / 1 start values are placeholders. The flag have makes the first spanning edge replace
    // them, so they never take part in a comparison.
    int64_t minNum = 0, minDen = 1, maxNum = 0, maxDen = 1;
    for (int i = 0; i < 3; ++i) {
        const SoftwareVertex& p = *v[i];
        const SoftwareVertex& q = *v[(i + 1) % 3];
        // A horizontal edge would give a zero denominator. Nothing is lost by skipping it, because
        // its two ends also belong to the other edges.
        if (p.Y == q.Y)
            continue;
        // Ordering the ends by Y makes the denominator positive, which the cross-multiplied
        // comparisons below rely on: a negative one would flip the inequality.
        const SoftwareVertex& up = p.Y < q.Y ? p : q;
        const SoftwareVertex& down = p.Y < q.Y ? q : p;
        // Both ends are included. A centre row passing exactly through a vertex meets two edges
        // there, and both give the same x, so the minimum and maximum stay right.
        if (cy < up.Y || cy > down.Y)
            continue;
        const int64_t den = int64_t(down.Y) - up.Y;
        // x at cy is num / den. For the edge (20,24) to (100,400) at cy 40: den = 376, num = 20 *
        // 376 + 80 * 16 = 8800, so x is about 23.4.
        const int64_t num = int64_t(up.X) * den + (int64_t(down.X) - up.X) * (cy - up.Y);
        // Compares num / den with the stored fraction by cross-multiplying, so no division rounds
        // the crossing point.
        if (!have || num * minDen < minNum * den) {
            minNum = num;
            minDen = den;
        }
        if (!have || num * maxDen > maxNum * den) {
            maxNum = num;
            maxDen = den;
        }
        have = true;
    }
    // The left side is inclusive and the right exclusive, which gives a centre on a shared edge to
    // one neighbour only. With the crossings 23.4 and 387.2 at cy 40, centres 24 to 376 pass:
    // columns 1 to 23.
    return have && cx * minDen >= minNum && cx * maxDen < maxNum;
}

// Draws through the plain additive filler with a page of 2s, so that each
// drawing of a pixel adds 1 to its blue channel.
void CountingSetUp(std::vector<uint32_t>& page)
{
    // A texel of 2 is the smallest that adds anything: white modulation gives (2 * 2 * 32640) >>
    // 16 = 1, while a texel of 1 would give 0. The page belongs to the caller and has to outlive
    // the drawing, as only its address is bound.
    page = FlatPage(0x00000002u);
    SetSoftwareTexelBase(page.data());
    // Without 0x100 the filler comes from the table that has no depth test, so a second drawing of
    // the same pixel is counted and not rejected by depth.
    SelectSpanFiller(0x1, false);
}

// ---------------------------------------------------------------------------
// The edge cases.

struct EdgeCase {
    // Shown through SCOPED_TRACE when an expectation in the case fails.
    const char* name;
    // The body captures the test's locals by reference, so it may only run while the test function
    // is active.
    std::function<void()> check;
};

// Each case starts from the state Reset leaves and binds its own page, filler and target. A case
// that selects no filler therefore runs with position 0 of the depth-tested table.
TEST_F(SoftwareRasterTest, EdgeCases)
{
    // Declared before the table because several cases bind its data, and it has to live until the
    // last of them has run.
    const std::vector<uint32_t> pattern = PatternPage();
    const std::vector<EdgeCase> cases = {
        {"three vertices on one row draw nothing",
         [&] {
             GuardedTarget t(32, 16);
             SetSoftwareTexelBase(pattern.data());
             // Y values 40, 33 and 47 all fall in pixel row 2, which spans 32 to 47.
             const SoftwareVertex a = Vertex(16, 40), b = Vertex(300, 33), c = Vertex(200, 47);
             RasteriseTriangleZ(&a, &b, &c);
             for (uint32_t p : t.Colours())
                 EXPECT_EQ(p, 0u);
         }},
        {"two vertices on a row give one part, the pixels of the centre rule",
         [&] {
             GuardedTarget t(32, 32);
             std::vector<uint32_t> page;
             CountingSetUp(page);
             // The two vertices at Y 24 form a flat top, so there is no upper part. Y 24 is also
             // the centre of row 1, which puts the top rule to the test: row 1 stays empty and row
             // 2 is the first drawn.
             const SoftwareVertex a = Vertex(20, 24), b = Vertex(400, 24), c = Vertex(100, 400);
             RasteriseTriangle(&a, &b, &c);
             for (int y = 0; y < 32; ++y)
                 for (int x = 0; x < 32; ++x)
                     EXPECT_EQ(t.Pixel(x, y), CoversCentre(a, b, c, x, y) ? 1u : 0u) << x << "," << y;
         }},
        {"two triangles sharing an edge draw each pixel once",
         [&] {
             GuardedTarget t(32, 32);
             std::vector<uint32_t> page;
             CountingSetUp(page);
             // Edge b-c is walked from b to c by the first triangle and from c to b by the second,
             // so the result must not depend on direction. Its ends lie off the pixel grid.
             const SoftwareVertex a = Vertex(8, 8), b = Vertex(16 * 31 + 8, 16 * 5 + 3), c = Vertex(16 * 3 + 1, 16 * 31 + 8),
                                  d = Vertex(16 * 31 + 8, 16 * 31 + 8);
             RasteriseTriangle(&a, &b, &c);
             RasteriseTriangle(&b, &d, &c);
             // Looks for double drawing only. That no gap is left along shared edges is checked in
             // SharedEdgesDrawEachPixelOnce.
             int twice = 0;
             for (uint32_t p : t.Colours())
                 twice += p > 1 ? 1 : 0;
             EXPECT_EQ(twice, 0);
         }},
        {"a sliver of at most half a square pixel is flat, with its left edge's first vertex",
         [&] {
             // The three vertices differ in colour, depth and texel, so taking the values from a
             // or c, or interpolating between them, would show in the pixel or in the depth.
             SetSoftwareTexelBase(pattern.data());
             SelectSpanFiller(0x100, false);
             // Doubled area 120: rows 0..7 of column 5. The left edge of the
             // only part starts at b for either winding.
             const SoftwareVertex a = Vertex(88, 0, 0xFF0000FFu, 50, 16 * 10, 16 * 20);
             // The values expected everywhere in the sliver: white, depth 200 and, since 16 units
             // make a texel and 8 reach its centre, texel (30, 40).
             const SoftwareVertex b = Vertex(88, 120, 0xFFFFFFFFu, 200, 16 * 30 + 8, 16 * 40 + 8);
             const SoftwareVertex c = Vertex(89, 120, 0x00FF00FFu, 900, 16 * 60, 16 * 70);
             for (int winding = 0; winding < 2; ++winding) {
                 GuardedTarget t(16, 16);
                 if (winding == 0)
                     RasteriseTriangleZ(&a, &b, &c);
                 else
                     RasteriseTriangleZ(&a, &c, &b);
                 const uint32_t texel = pattern[40 * 256 + 30];
                 uint32_t expected = 0;
                 // Modulation by white is not the identity: (2 * t * 32640) >> 16 equals t * 255 /
                 // 256 rounded down, so 255 becomes 254 and 200 becomes 199.
                 for (int s = 0; s < 32; s += 8)
                     expected |= uint32_t((2 * ((texel >> s) & 0xFF) * 32640) >> 16) << s;
                 for (int y = 0; y < 16; ++y)
                     for (int x = 0; x < 16; ++x) {
                         // Column 5 has its centre at x 88, exactly on the left edge, which counts
                         // as inside. Row 7 has its centre at 120, exactly the bottom, which
                         // counts as well.
                         const bool inside = x == 5 && y <= 7;
                         EXPECT_EQ(t.Pixel(x, y), inside ? expected : 0u) << winding << ":" << x << "," << y;
                         EXPECT_EQ(t.Depth(x, y), inside ? 200u : kSoftwareDepthClear);
                     }
             }
         }},
        {"equal depth passes in both parities; nearer-only otherwise",
         [&] {
             const std::vector<uint32_t> page = FlatPage(0xFFFFFFFFu);
             SetSoftwareTexelBase(page.data());
             SelectSpanFiller(0x100, false);
             for (int parity = 0; parity < 2; ++parity) {
                 if (GetSoftwareDepthParity() != parity)
                     ToggleSoftwareDepthParity();
                 // 1000 in parity 0 and 65536 - 1000 = 64536 in parity 1. The negation reverses
                 // the order of near and far, which is why the comparison reverses too.
                 const uint32_t z = MakeSoftwareDepth(1000, parity);
                 for (int delta : {0, 1, -1}) {
                     GuardedTarget t(8, 8);
                     // Only this pixel gets a stored depth next to the new one. The others keep
                     // the clear value, so pixel (1, 1) shows that the triangle was drawn at all.
                     t.Depth(2, 2) = uint16_t(z + uint32_t(delta));
                     // Equal depth at the three corners keeps the interpolated value constant, so
                     // the comparison at (2, 2) is against exactly z.
                     const SoftwareVertex a = Vertex(0, 0, 0xFFFFFFFFu, z), b = Vertex(128, 0, 0xFFFFFFFFu, z),
                                          c = Vertex(0, 128, 0xFFFFFFFFu, z);
                     RasteriseTriangleZ(&a, &b, &c);
                     // Parity 0: stored >= new passes; parity 1: stored <= new.
                     const bool passes = delta == 0 || (parity == 0 ? delta > 0 : delta < 0);
                     EXPECT_EQ(t.Pixel(2, 2) != 0, passes) << parity << " " << delta;
                     EXPECT_EQ(t.Pixel(1, 1) != 0, true);
                 }
             }
         }},
        {"after a clear every depth of either parity passes (the clear value 0x8000)",
         [&] {
             const std::vector<uint32_t> page = FlatPage(0xFFFFFFFFu);
             SetSoftwareTexelBase(page.data());
             SelectSpanFiller(0x100, false);
             for (int parity = 0; parity < 2; ++parity)
                 for (int64_t depth : {int64_t(0), int64_t(1), int64_t(16000), int64_t(32767), int64_t(99999)}) {
                     GuardedTarget t(8, 8);
                     // 0x8000 is 32768, just between the two ranges: parity 0 gives 1 to 32767,
                     // which is not above it, and parity 1 gives 32769 to 65535, which is not
                     // below it.
                     ClearSoftwareBuffers(8, 8, t.ColourBase(), t.ColourPitch(), t.DepthBase(), t.DepthPitch());
                     EXPECT_EQ(t.Depth(3, 3), 0x8000u);
                     // Has to follow the clear, which sets the parity back to 0. Toggled before
                     // it, the parity would be lost and the depths below would be made for the
                     // wrong comparison.
                     if (parity)
                         ToggleSoftwareDepthParity();
                     const uint32_t z = MakeSoftwareDepth(depth, parity);
                     const SoftwareVertex a = Vertex(0, 0, 0xFFFFFFFFu, z), b = Vertex(128, 0, 0xFFFFFFFFu, z),
                                          c = Vertex(0, 128, 0xFFFFFFFFu, z);
                     RasteriseTriangleZ(&a, &b, &c);
                     EXPECT_NE(t.Pixel(1, 1), 0u) << parity << " " << depth;
                     // A passing pixel also stores its depth, and the stored value is the
                     // parity-adjusted one.
                     EXPECT_EQ(t.Depth(1, 1), z);
                 }
         }},
        {"a frame without a clear draws over the last frame's nearest values",
         [&] {
             const std::vector<uint32_t> white = FlatPage(0xFFFFFFFFu), grey = FlatPage(0xFF808080u);
             SelectSpanFiller(0x100, false);
             GuardedTarget t(8, 8);
             SetSoftwareTexelBase(white.data());
             // 1 is the nearest depth parity 0 can hold, so in that parity only another depth of 1
             // would pass over it.
             const uint32_t nearest = MakeSoftwareDepth(1, 0);
             SoftwareVertex a = Vertex(0, 0, 0xFFFFFFFFu, nearest), b = Vertex(128, 0, 0xFFFFFFFFu, nearest),
                            c = Vertex(0, 128, 0xFFFFFFFFu, nearest);
             RasteriseTriangleZ(&a, &b, &c);
             // Stands for the start of the next frame: the depth buffer keeps its contents and
             // only the direction of the comparison changes.
             ToggleSoftwareDepthParity();
             SetSoftwareTexelBase(grey.data());
             // The farthest depth of parity 1 is 65536 - 32767 = 32769. The stored 1 is below
             // that, so even this one passes.
             a.Depth = b.Depth = c.Depth = MakeSoftwareDepth(32767, 1);
             RasteriseTriangleZ(&a, &b, &c);
             // The grey page after white modulation: alpha 255 becomes 254 and 0x80 becomes 0x7F.
             // White left over from the first triangle would read 0xFEFEFEFE.
             EXPECT_EQ(t.Pixel(1, 1), 0xFE7F7F7Fu);
         }},
        {"software depth is clamped to 1..32767 before the parity negation",
         [&] {
             EXPECT_EQ(MakeSoftwareDepth(0, 0), 1u);
             EXPECT_EQ(MakeSoftwareDepth(-5, 0), 1u);
             // Clamping to 1 first is what keeps the negated value within 16 bits: 65536 - 1 =
             // 65535, whereas 65536 - 0 would not fit.
             EXPECT_EQ(MakeSoftwareDepth(0, 1), 65535u);
             EXPECT_EQ(MakeSoftwareDepth(32767, 0), 32767u);
             EXPECT_EQ(MakeSoftwareDepth(32768, 0), 32767u);
             EXPECT_EQ(MakeSoftwareDepth(40000, 1), 32769u);
             EXPECT_EQ(MakeSoftwareDepth(100, 1), 65436u);
         }},
        {"texel alpha below 4 leaves the pixel under alpha blending; 252..255 replaces it",
         [&] {
             SelectSpanFiller(0x20, false);
             // The values sit on both sides of the two limits, 3 and 4, 251 and 252, as alpha is
             // taken in steps of four.
             for (uint32_t alpha : {0u, 1u, 3u, 4u, 251u, 252u, 255u}) {
                 GuardedTarget t(8, 8);
                 t.Pixel(1, 1) = 0x11223344u;
                 const std::vector<uint32_t> page = FlatPage(alpha << 24 | 0xC0A080u);
                 // Bound again on each pass because the page is a new vector each time.
                 SetSoftwareTexelBase(page.data());
                 const SoftwareVertex a = Vertex(0, 0), b = Vertex(128, 0), c = Vertex(0, 128);
                 RasteriseTriangle(&a, &b, &c);
                 // The expected colour after white modulation: 0xC0, 0xA0 and 0x80 each lose one
                 // and give 0xBF, 0x9F and 0x7F, and alpha 252 gives 251.
                 const uint32_t modulated = ((2 * alpha * 32640) >> 16) << 24 | 0xBF9F7Fu;
                 if (alpha < 4)
                     EXPECT_EQ(t.Pixel(1, 1), 0x11223344u) << alpha;
                 else if (alpha >= 252)
                     EXPECT_EQ(t.Pixel(1, 1), modulated) << alpha;
                 else
                     EXPECT_NE(t.Pixel(1, 1), 0x11223344u) << alpha;
             }
         }},
        {"alpha blending mixes by F(a) with the destination",
         [&] {
             SelectSpanFiller(0x20, false);
             GuardedTarget t(8, 8);
             t.Pixel(1, 1) = 0x00000064u; // blue 100
             const std::vector<uint32_t> page = FlatPage(0x800000C8u); // alpha 128 (a = 32), blue 200
             SetSoftwareTexelBase(page.data());
             const SoftwareVertex a = Vertex(0, 0), b = Vertex(128, 0), c = Vertex(0, 128);
             RasteriseTriangle(&a, &b, &c);
             // 2097152 / 255 rounds down to 8224, slightly more than half of 16384, the weight
             // shared between source and destination.
             const int32_t f = 32 * 65536 / 255;
             const int32_t modulated = (2 * 200 * 32640) >> 16; // 199
             // Each share is rounded down before the sum: (4 * 199 * 8224) >> 16 = 99 and (400 *
             // 8160) >> 16 = 49, so blue is 148. Rounding the sum once would give 149.
             const int32_t blue = ((4 * modulated * f) >> 16) + ((4 * 100 * (16384 - f)) >> 16);
             // The destination's alpha is 0, so only the source share is left: 4 * 127 * 8224 >>
             // 16 = 63.
             const int32_t alpha = ((4 * ((2 * 128 * 32640) >> 16) * f) >> 16);
             EXPECT_EQ(t.Pixel(1, 1), uint32_t(alpha) << 24 | uint32_t(blue));
         }},
        {"additive saturates at 255",
         [&] {
             SelectSpanFiller(0x1, false);
             GuardedTarget t(8, 8);
             t.Pixel(1, 1) = 0x10F0F010u;
             const std::vector<uint32_t> page = FlatPage(0x20202020u);
             SetSoftwareTexelBase(page.data());
             const SoftwareVertex a = Vertex(0, 0), b = Vertex(128, 0), c = Vertex(0, 128);
             RasteriseTriangle(&a, &b, &c);
             // 0x20 modulated by white is 0x1F. Alpha and blue give 0x10 + 0x1F = 0x2F, while red
             // and green would reach 0x10F and stop at 0xFF without carrying into the next
             // channel. Alpha is added like a colour.
             EXPECT_EQ(t.Pixel(1, 1), 0x2FFFFF2Fu);
         }},
        {"u and v past the page edge wrap (point sampling)",
         [&] {
             SelectSpanFiller(0, false);
             // Flags 0 select position 5, the bilinear filler, even with filtering off. Point
             // sampling without a depth test has to be asked for by position.
             SelectSpanFillerAt(false, 0);
             SetSoftwareTexelBase(pattern.data());
             GuardedTarget t(8, 8);
             // u = 4096 + 3 texels + half, v = -1 texel + half: texel (3, 255).
             const uint32_t u = 4096 + 16 * 3 + 8, v = uint32_t(-16 + 8);
             const SoftwareVertex a = Vertex(0, 0, 0xFFFFFFFFu, 1, u, v), b = Vertex(128, 0, 0xFFFFFFFFu, 1, u, v),
                                  c = Vertex(0, 128, 0xFFFFFFFFu, 1, u, v);
             RasteriseTriangle(&a, &b, &c);
             const uint32_t texel = pattern[255 * 256 + 3];
             uint32_t expected = 0;
             for (int s = 0; s < 32; s += 8)
                 expected |= uint32_t((2 * ((texel >> s) & 0xFF) * 32640) >> 16) << s;
             EXPECT_EQ(t.Pixel(1, 1), expected);
         }},
        {"bilinear at a texel centre is the texel; at u = 255.5 texels it mixes texel 255 with texel 0",
         [&] {
             // Position 5 is the opaque bilinear filler, here from the table without depth test.
             SelectSpanFillerAt(false, 5);
             std::vector<uint32_t> page = FlatPage(0);
             // Only two texels of row 10 are set, the last and the first, so any blue in the
             // result comes from one or both of them.
             page[10 * 256 + 255] = 0xFF0000C8u;
             page[10 * 256 + 0] = 0xFF000064u;
             SetSoftwareTexelBase(page.data());
             // 4088 is the centre of texel 255. 4096 lies halfway between that centre and the next
             // one, which wraps to texel 0.
             for (uint32_t u : {uint32_t(16 * 255 + 8), uint32_t(16 * 256)}) {
                 GuardedTarget t(8, 8);
                 // The centre of row 10, so the rows above and below, which are 0, have no weight
                 // in the result.
                 const uint32_t v = 16 * 10 + 8;
                 const SoftwareVertex a = Vertex(0, 0, 0xFFFFFFFFu, 1, u, v), b = Vertex(128, 0, 0xFFFFFFFFu, 1, u, v),
                                      c = Vertex(0, 128, 0xFFFFFFFFu, 1, u, v);
                 RasteriseTriangle(&a, &b, &c);
                 // 200 at the centre and 150 on the border. After modulation these read 199 and
                 // 149.
                 const int32_t blue = u == 16 * 255 + 8 ? 200 : (200 + 100) / 2;
                 EXPECT_EQ(t.Pixel(1, 1) & 0xFF, uint32_t((2 * blue * 32640) >> 16)) << u;
             }
         }},
        {"a triangle more than 2047 pixels across draws nothing",
         [&] {
             GuardedTarget t(16, 16);
             std::vector<uint32_t> page;
             CountingSetUp(page);
             // 32767 units are just under 2048 pixels, the largest extent that is still drawn;
             // 32768 units are 2048 pixels exactly and are refused.
             const SoftwareVertex a = Vertex(0, 0), b = Vertex(32767, 0), c = Vertex(0, 32767);
             RasteriseTriangle(&a, &b, &c);
             EXPECT_EQ(t.Pixel(0, 0), 1u);
             // Its constructor points the rasteriser here, so the second triangle cannot reach t.
             GuardedTarget t2(16, 16);
             const SoftwareVertex d = Vertex(32768, 0);
             RasteriseTriangle(&a, &d, &c);
             EXPECT_EQ(t2.Pixel(0, 0), 0u);
         }},
        {"nothing is drawn while no page is bound",
         [&] {
             GuardedTarget t(16, 16);
             // With no page there is nothing to sample, so both the triangle and the quad have to
             // return without reading through the null pointer.
             SetSoftwareTexelBase(nullptr);
             SelectSpanFiller(0x100, false);
             const SoftwareVertex a = Vertex(0, 0), b = Vertex(200, 0), c = Vertex(0, 200);
             RasteriseTriangleZ(&a, &b, &c);
             DrawQuad(0, 0, 0, 0, 4, 4, 0xFFFFFFFFu);
             for (uint32_t p : t.Colours())
                 EXPECT_EQ(p, 0u);
         }},
        {"white converts to 0x7FFF (5-5-5) and 0xFFFF (5-6-5) under every dither value",
         [&] {
             const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
             for (bool layout555 : {true, false}) {
                 SetSoftware555(layout555);
                 std::vector<uint16_t> out(16, 0);
                 // The last two arguments are pitches in bytes: 4 pixels of 4 bytes in the source
                 // and 4 of 2 bytes in the output.
                 ConvertFrameTo16(white.data(), out.data(), 4, 4, 16, 8);
                 // The dither is added before the low bits are dropped, so on white the sum has to
                 // stop at 255. If it wrapped, white pixels would turn dark wherever the dither is
                 // not 0.
                 for (uint16_t p : out)
                     EXPECT_EQ(p, layout555 ? 0x7FFFu : 0xFFFFu);
             }
         }},
        {"5-5-5: 3 in every channel converts to 0 under dither 0..4 and to 0x0421 under 5..7",
         [&] {
             SetSoftware555(true);
             const std::vector<uint32_t> three(16, 0x00030303u);
             // Filled with a value the conversion cannot give here, so a pixel expected to be 0 is
             // shown to have been written.
             std::vector<uint16_t> out(16, 0xAAAA);
             ConvertFrameTo16(three.data(), out.data(), 4, 4, 16, 8);
             // The value added at each pixel of a 4 x 4 tile. With 3 in a channel, 3 + 4 = 7 still
             // drops to 0 when the low three bits go, and 3 + 5 = 8 becomes 1; 1 in each channel
             // is 0x0421.
             const int dither[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};
             for (int y = 0; y < 4; ++y)
                 for (int x = 0; x < 4; ++x)
                     EXPECT_EQ(out[size_t(y * 4 + x)], dither[y][x] >= 5 ? 0x0421u : 0u) << x << "," << y;
         }},
        {"a quad texel of alpha 1 to 3 is skipped by the blended quad and drawn by the alpha-tested one",
         [&] {
             for (uint32_t alpha : {1u, 3u}) {
                 const std::vector<uint32_t> page = FlatPage(alpha << 24 | 0x405060u);
                 SetSoftwareTexelBase(page.data());
                 GuardedTarget t(8, 8);
                 t.Pixel(0, 0) = 0x01020304u;
                 // Alpha 1 and 3 fall in the lowest step of four, which blending treats as fully
                 // transparent.
                 DrawQuadBlended(0, 0, 0, 0, 1, 1, 0xFFFFFFFFu);
                 EXPECT_EQ(t.Pixel(0, 0), 0x01020304u);
                 // The alpha test skips only a texel alpha of exactly 0, and the plain white
                 // colour copies the texel without modulation.
                 DrawQuadAlphaTested(0, 0, 0, 0, 1, 1, 0xFFFFFFFFu);
                 EXPECT_EQ(t.Pixel(0, 0), alpha << 24 | 0x405060u);
                 t.Pixel(0, 0) = 0x01020304u;
                 // Colour alpha 0 makes the written alpha 0, yet the pixel is drawn: the test
                 // looks at the texel's own alpha, before modulation. 0x40 * 255 / 256 gives 0x3F.
                 DrawQuadAlphaTested(0, 0, 0, 0, 1, 1, 0x00FFFFFFu);
                 EXPECT_EQ(t.Pixel(0, 0), 0x003F4F5Fu); // x 255 / 256
             }
         }},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Also drops the page bound by the previous case, which died with that case.
        Reset();
        c.check();
    }
}

// The quads' arithmetic, one case per kind and colour.
TEST_F(SoftwareRasterTest, QuadsTable)
{
    struct QuadCase {
        const char* name;
        // The arguments are x, y, u, v, width, height and colour, the signature shared by the four
        // kinds of quad.
        void (*draw)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
        uint32_t destination, texel, colour, expected;
    };
    const int32_t f32 = 32 * 65536 / 255; // a = 32 (texel alpha 0x80)
    // s arrives already multiplied by 4, d does not, hence the 4 on one side only. For blue 200
    // and white, s = (8 * 200 * 255 * 128) >> 16 = 796 and the result over 0 is 99. For colour 64
    // over 100, s = 200 gives 25 + 49 = 74.
    auto blend = [&](int32_t s, int32_t d) { return uint32_t(((s * f32) >> 16) + ((4 * d * (16384 - f32)) >> 16)); };
    const QuadCase cases[] = {
        {"plain copy", DrawQuad, 0x11111111u, 0x80C86432u, 0xFFFFFFFFu, 0x80C86432u},
        {"copy modulated: texel x colour / 256", DrawQuad, 0x11111111u, 0x80C86432u, 0x80808080u,
         0x40643219u},
        {"alpha-tested skips alpha 0", DrawQuadAlphaTested, 0x11111111u, 0x00C86432u, 0xFFFFFFFFu, 0x11111111u},
        {"alpha-tested modulated", DrawQuadAlphaTested, 0x11111111u, 0x80C86432u, 0x80808080u, 0x40643219u},
        {"additive plain", DrawQuadAdditive, 0x10F00010u, 0x80C86432u, 0xFFFFFFFFu, 0x90FF6442u},
        // Half the scale of DrawQuad on purpose: 200 x 128 / 512 = 50.
        {"additive modulated: texel x colour / 512", DrawQuadAdditive, 0x00000000u, 0x80C86432u, 0x80808080u,
         0x2032190Cu},
        {"blended plain (colour 255 everywhere)", DrawQuadBlended, 0x00000000u, 0x80000000u | 200u, 0xFFFFFFFFu,
         blend((8 * 128 * 255 * 128) >> 16, 0) << 24 | blend((8 * 200 * 255 * 128) >> 16, 0)},
        {"blended modulated over a destination", DrawQuadBlended, 0x00000064u, 0x80000000u | 200u, 0x40404040u,
         blend((8 * 128 * 64 * 128) >> 16, 0) << 24 | blend((8 * 200 * 64 * 128) >> 16, 100)},
    };
    for (const QuadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> page = FlatPage(c.texel);
        SetSoftwareTexelBase(page.data());
        GuardedTarget t(4, 4);
        t.Pixel(1, 1) = c.destination;
        // The page is flat, so the source position (7, 9) has no influence on the value.
        c.draw(1, 1, 7, 9, 1, 1, c.colour);
        EXPECT_EQ(t.Pixel(1, 1), c.expected);
        // The quad is one pixel wide, so its right-hand neighbour has to keep the 0 the target
        // started with.
        EXPECT_EQ(t.Pixel(2, 1), 0u);
    }
}

// Quads read only inside the page and write only inside the buffer.
TEST_F(SoftwareRasterTest, QuadsAreClippedToPageAndBuffer)
{
    const std::vector<uint32_t> page = PatternPage();
    SetSoftwareTexelBase(page.data());
    GuardedTarget t(16, 16);
    // From (250, 252) the page offers 6 columns and 4 rows of the 40 asked for. Placed at (-3,
    // -2), they reach the buffer only in columns 0 to 2 and rows 0 to 1.
    DrawQuad(-3, -2, 250, 252, 40, 40, 0xFFFFFFFFu); // runs off the page and the buffer
    // Negative texel coordinates are skipped, not wrapped: texel 0 is 5 columns and 2 rows into
    // the quad and lands at (15, 14).
    DrawQuad(10, 12, -5, -2, 20, 20, 0xFFFFFFFFu);
    // Touches rows 5 to 7 only, so the pixels checked below are left alone.
    DrawQuadAdditive(-100, 5, 0, 0, 1000, 3, 0xFFFFFFFFu);
    // x + width exceeds a 32-bit integer here, so the clipping has to cope with that. The quad
    // also overlaps the second one, but the texels it reads there, (0, 0) to (1, 1), have alpha 0
    // or 1, which blending skips, so the checks below still hold.
    DrawQuadBlended(14, 14, 0, 0, 2147483647, 2147483647, 0xFFFFFFFFu);
    EXPECT_EQ(t.GuardDamage(), 0);
    // Texel (u + i, v + j) lands at (x + i, y + j): pixel (0, 0) of the
    // first quad is texel (253, 254); the second quad starts at (15, 14).
    EXPECT_EQ(t.Pixel(0, 0), page[254 * 256 + 253]);
    // Texel (250 + 3 + 2, 252 + 2 + 1) = (255, 255), the last one of the page.
    EXPECT_EQ(t.Pixel(2, 1), page[255 * 256 + 255]);
    EXPECT_EQ(t.Pixel(3, 0), 0u); // u 256 is outside the page
    EXPECT_EQ(t.Pixel(2, 2), 0u); // v 256 is outside the page
    EXPECT_EQ(t.Pixel(15, 14), page[0 * 256 + 0]);
    EXPECT_EQ(t.Pixel(15, 15), page[1 * 256 + 0]);
    // One column left of texel 0, where u would be -1.
    EXPECT_EQ(t.Pixel(14, 14), 0u);
}

// A page of random texels, bound.
std::vector<uint32_t> BindRandomPage(std::mt19937& random)
{
    std::uniform_int_distribution<uint32_t> any;
    std::vector<uint32_t> page(256 * 256);
    for (uint32_t& texel : page)
        texel = any(random);
    SetSoftwareTexelBase(page.data());
    // Returning the local moves or elides it, so the texels keep their address and the binding
    // made above stays valid. The caller has to keep the result while it draws.
    return page;
}

// Draws once with the plain loops and once with the SIMD ones into targets
// of 41 x 37 and expects the same pixels and no write outside.
template <typename Draw>
void ExpectSimdEqualsPlain(int32_t n, Draw draw)
{
    // Constructing simd redirects the rasteriser to it, so each pass has to select its own target.
    GuardedTarget plain(41, 37), simd(41, 37);
    for (int32_t pass = 0; pass < 2; ++pass) {
        (pass == 0 ? plain : simd).Select();
        SetSoftwarePlainLoops(pass == 0);
        // Runs twice and must do the same each time. Random numbers are therefore drawn by the
        // caller beforehand, and not inside the callable.
        draw();
    }
    // The fixture does not reset this switch, so the SIMD loops are turned back on here, before
    // any assertion can return.
    SetSoftwarePlainLoops(false);
    SetSoftwareRenderTarget(nullptr, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(simd.GuardDamage(), 0);
    for (int32_t j = 0; j < 37; ++j)
        for (int32_t i = 0; i < 41; ++i)
            ASSERT_EQ(plain.Pixel(i, j), simd.Pixel(i, j)) << n << ": " << i << "," << j;
}

// Filtered opaque rectangles whose texels map one to one onto pixels (2-D
// sprites at their own size, the SIMD filler's four-pixel path) give the
// plain loop's pixels: on texel centres or between, any colour, cut by the
// target's edges, and texels wrapping past the page's edges.
TEST_F(SoftwareRasterTest, SimdFilteredSpritesEqualThePlainLoop)
{
    std::mt19937 random(731);
    std::uniform_int_distribution<uint32_t> any;
    const std::vector<uint32_t> page = BindRandomPage(random);
    // Screen values are in 1/16 pixel: corners from 10 pixels outside to pixel 40, sides of 1 to
    // 30 pixels. The texture offset spans three pages.
    std::uniform_int_distribution<int32_t> corner(-10 * 16, 40 * 16), side(1 * 16, 30 * 16), offset(0, 4096 * 3);
    for (int32_t n = 0; n < 300; ++n) {
        const int32_t left = corner(random), top = corner(random);
        const int32_t right = left + side(random), bottom = top + side(random);
        // Page units are 16 a texel, as screen units are 16 a pixel; near
        // the right edge of the page every few rectangles.
        int32_t du = n % 4 < 2 ? 4096 - 16 * 3 - left : offset(random);
        int32_t dv = offset(random);
        // Every other one on texel centres (whole texels from the corner).
        if (n % 2 == 1) {
            // With an offset of whole texels a pixel centre, 16 * p + 8, falls on a texel centre,
            // where filtering gives the texel itself. The other rectangles mix neighbours.
            du -= du % 16;
            dv -= dv % 16;
        }
        // Every third rectangle is white, the others have a random colour.
        const uint32_t colour = n % 3 == 0 ? 0xFFFFFFFFu : any(random);
        SoftwareVertex v[4];
        const int32_t xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
        for (int32_t k = 0; k < 4; ++k) {
            v[k].X = xs[k];
            v[k].Y = ys[k];
            // One pixel moves u by 16 units, exactly one texel. A negative sum becomes a large
            // unsigned value, which still wraps to the right texel because 4096 divides 2 to the
            // 32.
            v[k].U = uint32_t(xs[k] + du);
            v[k].V = uint32_t(ys[k] + dv);
            v[k].Colour = colour;
        }
        // The two triangles share the diagonal from v[0] to v[2], so together they cover the
        // rectangle once.
        ExpectSimdEqualsPlain(n, [&v] {
            SelectSpanFillerAt(false, 5);
            RasteriseTriangle(&v[0], &v[1], &v[2]);
            RasteriseTriangle(&v[0], &v[2], &v[3]);
        });
        // A failed ASSERT inside the helper returns from the helper only. Without this check the
        // loop would go on and report the same fault for later rectangles.
        if (HasFatalFailure())
            return;
    }
}

// The SIMD copy quads give the plain loop's pixels, modulated or not, at
// every width and cut (odd widths leave a tail of the four-pixel steps).
TEST_F(SoftwareRasterTest, SimdCopyQuadsEqualThePlainLoop)
{
    std::mt19937 random(73);
    std::uniform_int_distribution<uint32_t> any;
    const std::vector<uint32_t> page = BindRandomPage(random);
    // Positions and sizes reach past the 41 x 37 target on each side, texel starts run off both
    // ends of the page, and a side of 0 gives an empty quad.
    std::uniform_int_distribution<int32_t> place(-20, 50), side(0, 45), texelAt(-10, 250);
    for (int32_t n = 0; n < 200; ++n) {
        const int32_t x = place(random), y = place(random), u = texelAt(random), v = texelAt(random);
        const int32_t width = side(random), height = side(random);
        // Every fifth quad is white and takes the unmodulated copy; the others are modulated.
        const uint32_t colour = n % 5 == 0 ? 0xFFFFFFFFu : any(random);
        ExpectSimdEqualsPlain(n, [&] { DrawQuad(x, y, u, v, width, height, colour); });
        if (HasFatalFailure())
            return;
    }
}

// The filler each set of render flags selects.
TEST_F(SoftwareRasterTest, SpanFillerSelection)
{
    struct Choice {
        uint32_t flags;
        bool filter;
        bool depthTested;
        // Index into the table named by depthTested. The same index means the same kind of filler
        // in both tables.
        int32_t position;
    };
    // The rows show the rules: 0x100 picks the depth-tested table, 0x1 gives additive and wins
    // over 0x20, which gives blending, and 0x80 alone changes nothing. Filtering moves 0, 1 and 2
    // to 5, 6 and 4, but opaque drawing without depth test uses 5 either way.
    const Choice choices[] = {
        {0x100, false, true, 0},         {0x100, true, true, 5},          {0x120, false, true, 1},
        {0x120, true, true, 6},          {0x101, false, true, 2},         {0x101, true, true, 4},
        {0x121, false, true, 2},         {0x180, false, true, 0},         {0, false, false, 5},
        {0, true, false, 5},             {0x20, false, false, 1},         {0x20, true, false, 6},
        {0x1, false, false, 2},          {0x1, true, false, 4},           {0x2002, false, false, 5},
    };
    for (const Choice& c : choices) {
        SelectSpanFiller(c.flags, c.filter);
        bool depthTested = false;
        EXPECT_EQ(SelectedSpanFiller(&depthTested), c.position) << std::hex << c.flags << " " << c.filter;
        EXPECT_EQ(depthTested, c.depthTested) << std::hex << c.flags;
    }
    // The same flags again change nothing, even after another selection by
    // position; a reset forgets them.
    SelectSpanFiller(0x20, false);
    // The repeat is recognised by the flags remembered from the call before.
    SelectSpanFiller(0x20, false);
    EXPECT_EQ(SelectedSpanFiller(nullptr), 1);
    ResetSpanFiller();
    bool depthTested = false;
    // After a reset the filler is the depth-tested position 0, which differs from what flags 0
    // would select.
    EXPECT_EQ(SelectedSpanFiller(&depthTested), 0);
    EXPECT_TRUE(depthTested);
    // Flags 0 have to take effect although nothing but a reset came before: the forgotten state
    // must not be mistaken for flags of 0.
    SelectSpanFiller(0, false);
    EXPECT_EQ(SelectedSpanFiller(&depthTested), 5);
    EXPECT_FALSE(depthTested);
}

// Random triangles of both windings cover exactly the pixels whose centres
// the rule puts inside them.
TEST_F(SoftwareRasterTest, CoverageFollowsThePixelCentreRule)
{
    std::vector<uint32_t> page;
    CountingSetUp(page);
    std::mt19937 random(12345);
    // From 8 pixels outside to pixel 40 on a 32-pixel target, so triangles lie inside it, across
    // its edges and outside it.
    std::uniform_int_distribution<int32_t> coordinate(-16 * 8, 16 * 40);
    for (int n = 0; n < 400; ++n) {
        // A new target for each triangle starts the counts at 0 again.
        GuardedTarget t(32, 32);
        // C++ leaves the order of the two calls open, so x and y may be swapped between compilers.
        // The check uses the same vertices and holds for any of them.
        const SoftwareVertex a = Vertex(coordinate(random), coordinate(random));
        const SoftwareVertex b = Vertex(coordinate(random), coordinate(random));
        const SoftwareVertex c = Vertex(coordinate(random), coordinate(random));
        RasteriseTriangle(&a, &b, &c);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(t.Pixel(x, y), CoversCentre(a, b, c, x, y) ? 1u : 0u)
                    << n << " at " << x << "," << y << ": (" << a.X << "," << a.Y << ") (" << b.X << "," << b.Y
                    << ") (" << c.X << "," << c.Y << ")";
        ASSERT_EQ(t.GuardDamage(), 0);
    }
}

// A fan round a centre and a grid of split squares, with vertices off the
// pixel grid, cover each pixel of their area exactly once.
TEST_F(SoftwareRasterTest, SharedEdgesDrawEachPixelOnce)
{
    std::vector<uint32_t> page;
    CountingSetUp(page);
    {
        GuardedTarget t(64, 64);
        // Off the pixel grid on both axes, so the 13 edges meeting here cross the centres at
        // uneven positions.
        const SoftwareVertex centre = Vertex(16 * 31 + 5, 16 * 33 + 11);
        // A closed ring of 13 vertices outside the buffer, taken in turn.
        std::vector<SoftwareVertex> ring;
        // With radius 70 pixels the ring's sides stay about 68 from the middle, while the buffer's
        // corners are about 45 away. The fan therefore covers the whole buffer.
        for (int i = 0; i < 13; ++i) {
            const double angle = i * 2 * 3.14159265358979 / 13;
            ring.push_back(Vertex(int32_t(16 * 32 + 16 * 70 * std::cos(angle)),
                                  int32_t(16 * 32 + 16 * 70 * std::sin(angle))));
        }
        // The modulo joins the last vertex to the first and closes the ring.
        for (int i = 0; i < 13; ++i)
            RasteriseTriangle(&centre, &ring[size_t(i)], &ring[size_t((i + 1) % 13)]);
        // Exactly 1 catches both faults at once: 0 would be a gap along an edge and 2 a pixel
        // drawn by both neighbours.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(t.Pixel(x, y), 1u) << x << "," << y;
        EXPECT_EQ(t.GuardDamage(), 0);
    }
    {
        GuardedTarget t(64, 64);
        std::mt19937 random(7);
        std::uniform_int_distribution<int32_t> jitter(-7, 7);
        // Grid points 10 pixels apart from -10 to 70, jittered off the grid.
        SoftwareVertex grid[9][9];
        // The jitter moves a point by at most 21 units, about 1.3 pixels. That is too little to
        // fold a 10-pixel cell, and the outer points stay outside the 64-pixel buffer.
        for (int j = 0; j < 9; ++j)
            for (int i = 0; i < 9; ++i)
                grid[j][i] = Vertex(16 * (10 * i - 10) + 3 * jitter(random), 16 * (10 * j - 10) + 3 * jitter(random));
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                // Alternate the diagonal and the winding.
                if ((i + j) & 1) {
                    // The diagonal runs from (j, i) to (j + 1, i + 1) here and between the other
                    // two corners in the else branch, where the triangles also turn the other way.
                    RasteriseTriangle(&grid[j][i], &grid[j][i + 1], &grid[j + 1][i + 1]);
                    RasteriseTriangle(&grid[j + 1][i + 1], &grid[j + 1][i], &grid[j][i]);
                } else {
                    RasteriseTriangle(&grid[j][i], &grid[j + 1][i], &grid[j][i + 1]);
                    RasteriseTriangle(&grid[j + 1][i + 1], &grid[j][i + 1], &grid[j + 1][i]);
                }
            }
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(t.Pixel(x, y), 1u) << x << "," << y;
    }
}

// A random triangle drawn into a small buffer shows exactly the pixels it
// shows in the same window of a larger one: clipping pre-steps every value.
TEST_F(SoftwareRasterTest, ClippingChangesNoVisiblePixel)
{
    const std::vector<uint32_t> page = PatternPage();
    SetSoftwareTexelBase(page.data());
    std::mt19937 random(99);
    std::uniform_int_distribution<int32_t> coordinate(-16 * 100, 16 * 140);
    std::uniform_int_distribution<uint32_t> any;
    // The three kinds appear twice, because the first half of each six runs unfiltered and the
    // second half filtered.
    const uint32_t flagsSet[] = {0x100, 0x120, 0x101, 0x100, 0x120, 0x101};
    for (int n = 0; n < 240; ++n) {
        const bool filter = n % 6 >= 3;
        SelectSpanFiller(flagsSet[n % 6], filter);
        SoftwareVertex v[3];
        // The depth is kept to 15 bits, the range of parity 0, and u and v span four pages, so
        // wrapping is included.
        for (SoftwareVertex& vertex : v)
            vertex = Vertex(coordinate(random), coordinate(random), any(random), any(random) & 0x7FFF,
                            any(random) & 0x3FFF, any(random) & 0x3FFF);
        if (n % 4 == 3) {
            // A sliver: steep colour gradients whose lanes saturate.
            v[2].X = v[0].X + int32_t(any(random) % 9) - 4;
            v[2].Y = v[1].Y + int32_t(any(random) % 9) - 4;
            v[0].Colour = 0;
            v[2].Colour = 0xFFFFFFFFu;
        }
        GuardedTarget small(40, 40);
        RasteriseTriangleZ(&v[0], &v[1], &v[2]);
        EXPECT_EQ(small.GuardDamage(), 0);
        // Copied now, because the next target takes over the rasteriser and the vertices are about
        // to be moved.
        const std::vector<uint32_t> seen = small.Colours();
        GuardedTarget large(240, 240);
        // The small buffer is the window at (100, 100) of the large one.
        for (SoftwareVertex& vertex : v) {
            // A shift by whole pixels keeps each vertex's position within its pixel. A fractional
            // shift would change the coverage and the comparison would mean nothing.
            vertex.X += 16 * 100;
            vertex.Y += 16 * 100;
        }
        RasteriseTriangleZ(&v[0], &v[1], &v[2]);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(seen[size_t(y * 40 + x)], large.Pixel(100 + x, 100 + y)) << n << " at " << x << "," << y;
    }
}

// Triangles far off screen, up to 32768 pixels away, or straddling the
// edges, write nothing outside the buffers.
TEST_F(SoftwareRasterTest, FarTrianglesNeverTouchTheGuardBands)
{
    const std::vector<uint32_t> page = PatternPage();
    SetSoftwareTexelBase(page.data());
    std::mt19937 random(2024);
    std::uniform_int_distribution<int32_t> centre(-16 * 32768, 16 * 32768);
    std::uniform_int_distribution<int32_t> near(-16 * 80, 16 * 120);
    // With size, an extent can pass the 2047-pixel limit and the triangle is refused. With smaller
    // it stays within 2000 pixels and reaches the clipping.
    std::uniform_int_distribution<int32_t> size(-16 * 2100, 16 * 2100), smaller(-16 * 1000, 16 * 1000);
    std::uniform_int_distribution<uint32_t> any;
    const uint32_t flags[] = {0x100, 0x120, 0x101, 0x0, 0x20, 0x1};
    // One target serves all the draws, so damage from any of them is still there at the end. The
    // guard is twice the default width.
    GuardedTarget t(37, 29, 16);
    for (int n = 0; n < 3000; ++n) {
        // The flags change on each draw and the filter every six, so twelve draws go through each
        // combination.
        SelectSpanFiller(flags[n % 6], (n / 6) % 2 == 1);
        const bool far = n % 2 == 0;
        const int32_t cx = far ? centre(random) : near(random), cy = far ? centre(random) : near(random);
        SoftwareVertex v[3];
        for (SoftwareVertex& vertex : v) {
            // Multiples of 4 are even and therefore far, so the largest triangles come only with
            // distant centres.
            const int32_t dx = n % 4 ? smaller(random) : size(random);
            const int32_t dy = n % 4 ? smaller(random) : size(random);
            vertex = Vertex(cx + dx, cy + dy, any(random), any(random), any(random), any(random));
        }
        // Both entry points run with whichever filler is selected, from either table.
        RasteriseTriangleZ(&v[0], &v[1], &v[2]);
        RasteriseTriangle(&v[0], &v[1], &v[2]);
        // Screen units become pixels here. u and v run from -20 to 279 and the sizes from 0 to
        // 399, so the quad is cut by the page as well as by the buffer.
        DrawQuad(cx / 16, cy / 16, int32_t(any(random) % 300) - 20, int32_t(any(random) % 300) - 20,
                 int32_t(any(random) % 400), int32_t(any(random) % 400), any(random));
    }
    EXPECT_EQ(t.GuardDamage(), 0);
    int drawn = 0;
    for (uint32_t p : t.Colours())
        drawn += p != 0 ? 1 : 0;
    // Guards against an empty success: if nothing had been drawn, the guard bands would be intact
    // as well.
    EXPECT_GT(drawn, 37 * 29 / 2); // the near ones did draw
}

// Clear and conversions stop at the width: nothing right of the rectangle
// or below it is written.
TEST_F(SoftwareRasterTest, ClearAndConversionsStayInsideTheRectangle)
{
    // Widths 1 to 9 include multiples of four and the remainders 1, 2 and 3, where a wide store
    // could run past the end of a row.
    for (int32_t width = 1; width <= 9; ++width) {
        GuardedTarget t(12, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 12; ++x) {
                // Neither this nor the depth 7 is a value the clear writes, so an overwritten
                // pixel outside the rectangle is visible.
                t.Pixel(x, y) = 0x00FFFFFFu;
                t.Depth(x, y) = 7;
            }
        ClearSoftwareBuffers(width, 3, t.ColourBase(), t.ColourPitch(), t.DepthBase(), t.DepthPitch());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool inside = x < width && y < 3;
                EXPECT_EQ(t.Pixel(x, y), inside ? 0u : 0x00FFFFFFu);
                EXPECT_EQ(t.Depth(x, y), inside ? kSoftwareDepthClear : 7u);
            }
        std::vector<uint16_t> out16(16 * 5, 0xABCD);
        // Four rows are converted although three were cleared, so the last one carries the
        // 0x00FFFFFF fill. The output pitch of 32 bytes is 16 pixels, wider than any tested width.
        ConvertFrameTo16(t.ColourBase(), out16.data(), width, 4, t.ColourPitch(), 32);
        std::vector<uint32_t> out32(16 * 5, 0xABCDEF01u);
        ConvertFrameTo32(t.ColourBase(), out32.data(), width, 4, t.ColourPitch(), 64);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = x < width && y < 4;
                if (!inside) {
                    // The fill has to survive right of the width and in the fifth row. Inside the
                    // rectangle only the 32-bit result is compared, as a plain copy.
                    EXPECT_EQ(out16[size_t(y * 16 + x)], 0xABCDu);
                    EXPECT_EQ(out32[size_t(y * 16 + x)], 0xABCDEF01u);
                } else {
                    EXPECT_EQ(out32[size_t(y * 16 + x)], t.Pixel(x, y));
                }
            }
        EXPECT_EQ(t.GuardDamage(), 0);
    }
}

TEST_F(SoftwareRasterTest, ClearResetsTheParity)
{
    GuardedTarget t(4, 4);
    ToggleSoftwareDepthParity();
    EXPECT_EQ(GetSoftwareDepthParity(), 1);
    ClearSoftwareBuffers(4, 4, t.ColourBase(), t.ColourPitch(), t.DepthBase(), t.DepthPitch());
    // The cleared depth lies between the two ranges, so a frame may start over in either parity;
    // the clear settles on 0.
    EXPECT_EQ(GetSoftwareDepthParity(), 0);
}

// The buffers: aligned, cleared, drawn into, refused while held (one log
// line), made again after a release.
TEST_F(SoftwareRasterTest, BuffersLife)
{
    // Buffers are refused while others are held, so any left from before are given back first.
    // With none held this does nothing, as the double release at the end shows.
    ReleaseSoftwareBuffers();
    uint16_t* depth = nullptr;
    // No back surface is needed to get buffers. The odd width makes it likely that row or size
    // rounding would show at the last pixel.
    uint32_t* colour = InitSoftwareBuffers(nullptr, &depth, 33, 7);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(colour) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(depth) % 64, 0u);
    // The last pixel sits at 33 * 7 - 1, so rows follow each other without padding even though the
    // width is no multiple of four.
    EXPECT_EQ(colour[33 * 7 - 1], 0u);
    EXPECT_EQ(depth[33 * 7 - 1], kSoftwareDepthClear);
    // The rasteriser draws into them.
    const std::vector<uint32_t> page = FlatPage(0xFFFFFFFFu);
    SetSoftwareTexelBase(page.data());
    // Pixel (32, 6) is that same last element. No target was set here, so this shows that the
    // initialisation binds the new buffers itself.
    DrawQuad(32, 6, 0, 0, 1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(colour[33 * 7 - 1], 0xFFFFFFFFu);
    {
        LogLines log;
        // A non-null start value, never dereferenced, shows that a refusal writes null to the
        // output.
        uint16_t* second = reinterpret_cast<uint16_t*>(1);
        EXPECT_EQ(InitSoftwareBuffers(nullptr, &second, 33, 7), nullptr);
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    ReleaseSoftwareBuffers();
    DrawQuad(0, 0, 0, 0, 1, 1, 0xFFFFFFFFu); // no target: nothing, no crash
    {
        LogLines log;
        EXPECT_EQ(InitSoftwareBuffers(nullptr, &depth, 0, 7), nullptr);
        // 2 to the 40 pixels is more than a 32-bit product can hold, so the size has to be refused
        // and not wrapped to a small one. Each refusal logs one line.
        EXPECT_EQ(InitSoftwareBuffers(nullptr, &depth, 1 << 20, 1 << 20), nullptr);
        EXPECT_EQ(log.lines.size(), 2u);
    }
    colour = InitSoftwareBuffers(nullptr, &depth, 8, 8);
    EXPECT_NE(colour, nullptr);
    ReleaseSoftwareBuffers();
    // The second release has nothing to free and must be harmless.
    ReleaseSoftwareBuffers();
}

// The 16-bit layout follows the back surface's green mask; an 8-bit back
// surface skips the analysis and still gets its buffers.
TEST_F(SoftwareRasterTest, BuffersReadTheBackSurfaceFormat)
{
    platform::DisplayDevice* device = nullptr;
    ASSERT_EQ(platform::CreateDisplayDevice(nullptr, &device), platform::DD_OK);
    struct Format {
        uint32_t bits, red, green, blue;
        // The layout expected afterwards: true only for the 16-bit format whose green mask has
        // five bits, 0x03E0.
        bool layout555;
    };
    const Format formats[] = {
        {16, 0x7C00, 0x03E0, 0x001F, true},
        {16, 0xF800, 0x07E0, 0x001F, false},
        {32, 0xFF0000, 0x00FF00, 0x0000FF, false},
    };
    for (const Format& f : formats) {
        platform::DisplaySurfaceDesc desc;
        desc.flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT | platform::DDSD_PIXELFORMAT;
        desc.width = 8;
        desc.height = 8;
        desc.caps = platform::DDSCAPS_OFFSCREENPLAIN;
        desc.format = platform::DisplayFormatForDepth(f.bits);
        desc.format.redMask = f.red;
        desc.format.greenMask = f.green;
        desc.format.blueMask = f.blue;
        platform::DisplaySurface* surface = nullptr;
        ASSERT_EQ(device->CreateSurface(desc, &surface), platform::DD_OK);
        // The surface is asked for its actual format, since the device may create it with other
        // masks than requested.
        platform::DisplaySurfaceDesc made;
        surface->GetSurfaceDesc(made);
        // Starts from the opposite layout, so the expected value can only come from reading the
        // surface.
        SetSoftware555(!f.layout555);
        uint16_t* depth = nullptr;
        EXPECT_NE(InitSoftwareBuffers(surface, &depth, 8, 8), nullptr);
        // The layout is checked only if the device kept the requested green mask; otherwise the
        // expectation would not apply.
        if (made.format.greenMask == f.green) {
            EXPECT_EQ(SoftwareUses555(), f.layout555) << f.bits;
        }
        // Needed on each pass, because the next initialisation would be refused while these
        // buffers are held.
        ReleaseSoftwareBuffers();
        surface->Release();
    }
    platform::DisplaySurfaceDesc desc;
    desc.flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT | platform::DDSD_PIXELFORMAT;
    desc.width = 8;
    desc.height = 8;
    desc.caps = platform::DDSCAPS_OFFSCREENPLAIN;
    desc.format = platform::DisplayFormatForDepth(8);
    platform::DisplaySurface* surface = nullptr;
    ASSERT_EQ(device->CreateSurface(desc, &surface), platform::DD_OK);
    // Set to the value Reset does not leave, so a default written by the initialisation would be
    // noticed below.
    SetSoftware555(true);
    uint16_t* depth = nullptr;
    EXPECT_NE(InitSoftwareBuffers(surface, &depth, 8, 8), nullptr);
    EXPECT_NE(depth, nullptr);
    EXPECT_TRUE(SoftwareUses555()); // left as it was
    ReleaseSoftwareBuffers();
    surface->Release();
    device->Release();
}

} // namespace

namespace {

// The SIMD fillers give the plain loops' pixels: every filler of both
// tables, both parities, random triangles over a random background, with
// coordinates round the page's edges and sizes that give odd row widths.
TEST_F(SoftwareRasterTest, SimdFillersEqualThePlainLoops)
{
    std::vector<uint32_t> page(256 * 256);
    std::mt19937 random(4242);
    std::uniform_int_distribution<uint32_t> any;
    for (uint32_t& texel : page)
        texel = any(random);
    SetSoftwareTexelBase(page.data());
    std::uniform_int_distribution<int32_t> coordinate(-16 * 10, 16 * 50);
    std::uniform_int_distribution<int32_t> edge(-40, 40);
    for (int depthTested = 0; depthTested < 2; ++depthTested)
        for (int32_t position : {0, 1, 2, 4, 5, 6})
            for (int32_t parity = 0; parity < 2; ++parity) {
                SCOPED_TRACE(std::to_string(depthTested) + "/" + std::to_string(position) + "/" +
                             std::to_string(parity));
                if (GetSoftwareDepthParity() != parity)
                    ToggleSoftwareDepthParity();
                // Chosen by position, since some entries, such as position 0 without depth test,
                // are not reached through the flags.
                SelectSpanFillerAt(depthTested != 0, position);
                GuardedTarget plain(41, 37), simd(41, 37);
                for (int y = 0; y < 37; ++y)
                    for (int x = 0; x < 41; ++x) {
                        const uint32_t colour = any(random);
                        const uint16_t depth = uint16_t(any(random));
                        // Both targets start from the same random colours and depths, so blending
                        // has varied destinations and depth tests go both ways.
                        plain.Pixel(x, y) = simd.Pixel(x, y) = colour;
                        plain.Depth(x, y) = simd.Depth(x, y) = depth;
                    }
                for (int n = 0; n < 60; ++n) {
                    SoftwareVertex v[3];
                    for (SoftwareVertex& vertex : v) {
                        vertex.X = coordinate(random);
                        vertex.Y = coordinate(random);
                        vertex.Colour = any(random);
                        vertex.Depth = any(random) & 0xFFFF;
                        // Near the page's edges (multiples of 4096) or anywhere.
                        vertex.U = n % 2 ? uint32_t(4096 * int32_t(any(random) % 3) + edge(random)) : any(random);
                        vertex.V = n % 3 ? uint32_t(4096 * int32_t(any(random) % 3) + edge(random)) : any(random);
                    }
                    // Each triangle goes to both targets before the next, and the pictures build
                    // up. A single difference can therefore carry on into later draws and the
                    // final comparison.
                    plain.Select();
                    SetSoftwarePlainLoops(true);
                    RasteriseTriangleZ(&v[0], &v[1], &v[2]);
                    simd.Select();
                    SetSoftwarePlainLoops(false);
                    RasteriseTriangleZ(&v[0], &v[1], &v[2]);
                }
                for (int y = 0; y < 37; ++y)
                    for (int x = 0; x < 41; ++x) {
                        ASSERT_EQ(plain.Pixel(x, y), simd.Pixel(x, y)) << x << "," << y;
                        // Depth is compared too, since a filler could give the right colour and
                        // still store a wrong depth.
                        ASSERT_EQ(plain.Depth(x, y), simd.Depth(x, y)) << x << "," << y;
                    }
                SetSoftwareRenderTarget(nullptr, 0, nullptr, 0, 0, 0);
            }
    SetSoftwarePlainLoops(false);
}

// The SIMD conversion gives the plain loop's values at every width and
// starting column, in both layouts.
TEST_F(SoftwareRasterTest, SimdConversionEqualsThePlainLoop)
{
    std::mt19937 random(77);
    std::uniform_int_distribution<uint32_t> any;
    std::vector<uint32_t> source(48 * 7);
    for (uint32_t& p : source)
        p = any(random);
    // Saturation cases: channels near 255.
    for (size_t i = 0; i < source.size(); i += 5)
        source[i] |= 0x00FCFDFEu;
    // Both SIMD paths: SSE2 alone, and AVX2 first where the processor has
    // it.
    for (bool avx2 : {false, true})
        for (bool layout555 : {true, false}) {
            SetSoftware555(layout555);
            // Takes effect only for the SIMD pass, and the widths are run once with and once
            // without it.
            SetSoftwareAvx2Conversions(avx2);
            // The widest run, 40 pixels from column 3, ends at 43 and stays within the 48-pixel
            // row.
            for (int32_t width = 1; width <= 40; ++width)
                for (int32_t start : {0, 1, 3}) {
                    // Comparing the whole vectors, fill included, also catches a store left of the
                    // start or right of the width.
                    std::vector<uint16_t> plain(48 * 7, 0x1234), simd(48 * 7, 0x1234);
                    SetSoftwarePlainConversions(true);
                    // Source and destination start at the same column, so for 1 and 3 neither
                    // pointer is aligned for a full-width load or store.
                    ConvertFrameTo16(&source[size_t(start)], &plain[size_t(start)], width, 7, 48 * 4, 48 * 2);
                    SetSoftwarePlainConversions(false);
                    ConvertFrameTo16(&source[size_t(start)], &simd[size_t(start)], width, 7, 48 * 4, 48 * 2);
                    ASSERT_EQ(plain, simd) << avx2 << " " << layout555 << " " << width << " " << start;
                }
        }
    // Turned back on for later tests, as Reset does not cover this switch.
    SetSoftwareAvx2Conversions(true);
}

} // namespace
