// Small scenes through the software rasteriser, compared exactly with
// committed PNG pictures (tests/engine/SoftwareRasterGolden). A mismatch
// writes the actual picture and a difference picture into
// "SoftwareRasterGolden-failures/" under the working folder. The pictures
// are written afresh, and not compared, only when DEEPS_WRITE_GOLDEN names
// a folder; re-record them only when a drawing rule changes on purpose.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/SoftwareRaster.h"
#include "engine/SoftwareRasterSupport.h"
#include "tests/engine/GoldenPicture.h"
#include "fixtures/PngWriter.h"
#include "fixtures/TempDir.h"

namespace {

using namespace raster_test;
using namespace goldentest;

// Compares with the committed picture, or writes it when asked to.
void ExpectGolden(const std::string& name, const Picture& actual)
{
    ExpectGoldenPicture(goldentest::RasterGoldenFolder(), "SoftwareRasterGolden-failures", name, actual);
}

Picture Snapshot(GuardedTarget& target)
{
    Picture picture;
    picture.width = target.Width();
    picture.height = target.Height();
    picture.pixels = target.Colours();
    EXPECT_EQ(target.GuardDamage(), 0);
    return picture;
}

// A fixed pseudo-random sequence, the same with every compiler and library.
struct Sequence {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int32_t Range(int32_t low, int32_t high) { return low + int32_t(Next() % uint32_t(high - low + 1)); }
};

// A page with both hard edges and smooth ramps, and alpha in every range.
std::vector<uint32_t> ScenePage()
{
    std::vector<uint32_t> page(256 * 256);
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t u = 0; u < 256; ++u) {
            const uint32_t checker = ((u / 32) ^ (v / 32)) & 1;
            const uint32_t alpha = (u + v * 2) & 0xFF;
            const uint32_t red = checker ? 255 - u : u;
            const uint32_t green = v;
            const uint32_t blue = checker ? 200 : (u * v) >> 8;
            page[v * 256 + u] = alpha << 24 | red << 16 | green << 8 | blue;
        }
    // A bright border column and row at the page's far edges.
    for (uint32_t i = 0; i < 256; ++i) {
        page[i * 256 + 255] = 0xFFFFFF00u;
        page[255 * 256 + i] = 0xFF00FFFFu;
    }
    return page;
}

class SoftwareRasterGoldenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_page = ScenePage();
        SetSoftwareTexelBase(m_page.data());
        ResetSpanFiller();
        if (GetSoftwareDepthParity() != 0)
            ToggleSoftwareDepthParity();
        SetSoftware555(false);
    }
    void TearDown() override
    {
        SetSoftwareTexelBase(nullptr);
        ResetSpanFiller();
        if (GetSoftwareDepthParity() != 0)
            ToggleSoftwareDepthParity();
    }

    // An opaque background of two triangles at middle depth.
    void Background(int32_t width, int32_t height)
    {
        SelectSpanFiller(0x100, false);
        const uint32_t z = MakeSoftwareDepth(16000, GetSoftwareDepthParity());
        const SoftwareVertex a = Vertex(0, 0, 0xFF808080u, z, 0, 0);
        const SoftwareVertex b = Vertex(16 * width, 0, 0xFFFFFFFFu, z, 4096, 0);
        const SoftwareVertex c = Vertex(0, 16 * height, 0xFF4080C0u, z, 0, 4096);
        const SoftwareVertex d = Vertex(16 * width, 16 * height, 0xFFC08040u, z, 4096, 4096);
        RasteriseTriangleZ(&a, &b, &c);
        RasteriseTriangleZ(&b, &d, &c);
    }

    // Random triangles of all sizes, colours, depths (near and far of the
    // background) and page coordinates, including some off the edges.
    void Triangles(Sequence& sequence, int count, int32_t width, int32_t height, bool withDepth)
    {
        const int32_t parity = GetSoftwareDepthParity();
        for (int n = 0; n < count; ++n) {
            SoftwareVertex v[3];
            const int32_t cx = sequence.Range(-8, width + 8), cy = sequence.Range(-8, height + 8);
            const int32_t size = sequence.Range(2, width / 2);
            for (SoftwareVertex& vertex : v) {
                vertex.X = 16 * cx + sequence.Range(-16 * size, 16 * size);
                vertex.Y = 16 * cy + sequence.Range(-16 * size, 16 * size);
                vertex.Colour = sequence.Next() | 0x40404040u;
                vertex.Depth = MakeSoftwareDepth(sequence.Range(8000, 24000), parity);
                vertex.U = uint32_t(sequence.Range(-2048, 6144));
                vertex.V = uint32_t(sequence.Range(-2048, 6144));
            }
            if (withDepth)
                RasteriseTriangleZ(&v[0], &v[1], &v[2]);
            else
                RasteriseTriangle(&v[0], &v[1], &v[2]);
        }
    }

    std::vector<uint32_t> m_page;
};

// Every filler, both parities for the depth-tested ones, over the same
// background and triangles.
TEST_F(SoftwareRasterGoldenTest, EachFiller)
{
    for (int depthTested = 0; depthTested < 2; ++depthTested)
        for (int32_t position : {0, 1, 2, 4, 5, 6})
            for (int32_t parity = 0; parity < 1 + depthTested; ++parity) {
                GuardedTarget target(64, 64);
                if (parity)
                    ToggleSoftwareDepthParity();
                Background(64, 64);
                SelectSpanFillerAt(depthTested != 0, position);
                Sequence sequence{uint32_t(77 + position)};
                Triangles(sequence, 24, 64, 64, depthTested != 0);
                const std::string name = std::string(depthTested ? "depth" : "plain") + std::to_string(position) +
                                         (depthTested ? "_parity" + std::to_string(parity) : std::string());
                ExpectGolden(name, Snapshot(target));
                if (parity)
                    ToggleSoftwareDepthParity();
            }
}

// A clear, then two frames without one: the parity alternates and each
// frame's triangles are tested against the last frame's depths.
TEST_F(SoftwareRasterGoldenTest, ClearThenTwoFramesWithout)
{
    GuardedTarget target(96, 72);
    Sequence sequence{5};
    for (int frame = 0; frame < 3; ++frame) {
        if (frame == 0)
            ClearSoftwareBuffers(96, 72, target.ColourBase(), target.ColourPitch(), target.DepthBase(),
                                 target.DepthPitch());
        else
            ToggleSoftwareDepthParity();
        SelectSpanFiller(0x100, frame == 2);
        Triangles(sequence, 12, 96, 72, true);
        SelectSpanFiller(0x120, false);
        Triangles(sequence, 6, 96, 72, true);
        ExpectGolden("frame" + std::to_string(frame), Snapshot(target));
    }
}

// Slivers: thin and near-degenerate triangles of both windings, some of
// them with a doubled area at or below half a square pixel.
TEST_F(SoftwareRasterGoldenTest, Slivers)
{
    GuardedTarget target(80, 64);
    SelectSpanFiller(0x100, false);
    Sequence sequence{31};
    for (int n = 0; n < 40; ++n) {
        SoftwareVertex v[3];
        const int32_t x = sequence.Range(0, 16 * 80), y = sequence.Range(0, 16 * 64);
        const int32_t dx = sequence.Range(-16 * 40, 16 * 40), dy = sequence.Range(-16 * 40, 16 * 40);
        const int32_t width = sequence.Range(0, 24);
        // One draw a statement: the order of a call's arguments is unspecified.
        const int32_t lean = sequence.Range(-3, 3);
        v[0] = Vertex(x, y, 0, 0, 0, 0);
        v[1] = Vertex(x + dx, y + dy, 0, 0, 4096, 0);
        v[2] = Vertex(x + dx + width, y + dy + lean, 0, 0, 4096, 4096);
        for (SoftwareVertex& vertex : v) {
            vertex.Colour = sequence.Next();
            vertex.Depth = MakeSoftwareDepth(sequence.Range(1, 30000), 0);
        }
        if (n & 1)
            RasteriseTriangleZ(&v[0], &v[1], &v[2]);
        else
            RasteriseTriangleZ(&v[0], &v[2], &v[1]);
    }
    ExpectGolden("slivers", Snapshot(target));
}

// Texture coordinates across the page's edges, point-sampled and bilinear,
// including u or v at texel 255 where the bilinear neighbours wrap to 0.
TEST_F(SoftwareRasterGoldenTest, PageEdgeWrap)
{
    for (bool filter : {false, true}) {
        GuardedTarget target(64, 64);
        SelectSpanFiller(0x100, filter);
        // Magnified corner of the page: texels 250..261 across 64 pixels.
        const uint32_t lo = 16 * 250, hi = 16 * 262;
        const SoftwareVertex a = Vertex(0, 0, 0xFFFFFFFFu, 100, lo, lo);
        const SoftwareVertex b = Vertex(16 * 64, 0, 0xFFFFFFFFu, 100, hi, lo);
        const SoftwareVertex c = Vertex(0, 16 * 64, 0xFFFFFFFFu, 100, lo, hi);
        const SoftwareVertex d = Vertex(16 * 64, 16 * 64, 0xFFFFFFFFu, 100, hi, hi);
        RasteriseTriangleZ(&a, &b, &c);
        RasteriseTriangleZ(&b, &d, &c);
        ExpectGolden(filter ? "wrap_bilinear" : "wrap_point", Snapshot(target));
    }
}

// Each quad kind, plain and coloured, over a background.
TEST_F(SoftwareRasterGoldenTest, Quads)
{
    GuardedTarget target(160, 120);
    Background(160, 120);
    using QuadDrawer = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
    const QuadDrawer drawers[] = {DrawQuad, DrawQuadAlphaTested, DrawQuadBlended, DrawQuadAdditive};
    for (int kind = 0; kind < 4; ++kind)
        for (int coloured = 0; coloured < 2; ++coloured) {
            const int32_t x = 4 + kind * 39, y = 4 + coloured * 58;
            drawers[kind](x, y, 20 + kind * 30, 100 + coloured * 40, 36, 54, coloured ? 0xC080FF40u : 0xFFFFFFFFu);
        }
    // Clipped at the edges of the buffer and of the page.
    DrawQuadBlended(150, -10, 230, 0, 40, 40, 0xFFFFFFFFu);
    DrawQuadAdditive(-20, 100, 0, 240, 60, 40, 0xFFFFFFFFu);
    ExpectGolden("quads", Snapshot(target));
}

// The 16-bit present at widths 1 to 9 in both layouts, each width in a band
// of rows starting at a different row, shown with 5- and 6-bit values
// widened to 8 bits.
TEST_F(SoftwareRasterGoldenTest, Conversions16)
{
    Picture source;
    source.width = 64;
    source.height = 64;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            source.pixels.push_back(0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 |
                                    uint32_t((x * 7 + y * 3) & 0xFF));
    for (bool layout555 : {true, false}) {
        SetSoftware555(layout555);
        Picture out;
        out.width = 64;
        out.height = 64;
        out.pixels.assign(64 * 64, 0xFF000000u);
        std::vector<uint16_t> back(64 * 64, 0);
        for (int32_t width = 1; width <= 9; ++width) {
            const int32_t top = (width - 1) * 7;
            ConvertFrameTo16(&source.pixels[size_t(top * 64 + width * 3)], &back[size_t(top * 64 + width * 3)],
                             width, 7, 64 * 4, 64 * 2);
        }
        for (size_t i = 0; i < back.size(); ++i) {
            const uint32_t p = back[i];
            uint32_t r, g, b;
            if (layout555) {
                r = (p >> 10) & 31;
                g = (p >> 5) & 31;
                b = p & 31;
                g = g << 3 | g >> 2;
            } else {
                r = (p >> 11) & 31;
                g = (p >> 5) & 63;
                b = p & 31;
                g = g << 2 | g >> 4;
            }
            out.pixels[i] = 0xFF000000u | (r << 3 | r >> 2) << 16 | g << 8 | (b << 3 | b >> 2);
        }
        ExpectGolden(layout555 ? "convert555" : "convert565", out);
    }
}

} // namespace
