// Scaled RLE sprites: placement tables, refusals and drawing through them.
#include <gtest/gtest.h>

#include <random>

#include "fixtures/GuardedSurface.h"
#include "fixtures/RleSpriteWriter.h"
#include "library/gfx/RleSpriteScaled.h"

using fixtures::GuardedSurface;
using fixtures::kTransparent;

namespace {

void SetTarget(GuardedSurface& g, uint32_t flags, const uint8_t* blend = nullptr, const uint8_t* remap = nullptr)
{
    SpriteDrawState& s = GetSpriteDrawState();
    s.pitch = g.surface.pitch;
    s.destinationBase = g.surface.data;
    s.clipLeft = 0;
    s.clipTop = 0;
    s.clipWidth = g.surface.width;
    s.clipHeight = g.surface.height;
    s.drawFlags = flags;
    s.blendTable = blend;
    s.remapTable = remap;
}

std::vector<std::pair<int, int>> Columns(int n)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < n; ++i)
        v.push_back({GetSpriteColumnSpans()[i].start, GetSpriteColumnSpans()[i].count});
    return v;
}

std::vector<int> Counts(int n)
{
    std::vector<int> v;
    for (auto [start, count] : Columns(n))
        v.push_back(count);
    return v;
}

} // namespace

TEST(RleSpriteScaledTest, PlacementTables)
{
    GuardedSurface g(100, 100, fixtures::kTestFormat8);
    SetTarget(g, 0);
    ASSERT_EQ(BuildSpriteScaleTables(0, 0, 4, 4, 6, 6), 0);
    EXPECT_EQ(Counts(4), (std::vector<int>{2, 1, 2, 1}));
    EXPECT_EQ(GetSpriteUpScaling(), 1);

    ASSERT_EQ(BuildSpriteScaleTables(7, 3, 5, 5, 5, 5), 0);
    EXPECT_EQ(Columns(5), (std::vector<std::pair<int, int>>{{7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}}));
    EXPECT_EQ(GetSpriteRowSpans()[0].start, 3);
    EXPECT_EQ(GetSpriteUpScaling(), 0);

    ASSERT_EQ(BuildSpriteScaleTables(0, 0, 8, 8, 4, 4), 0);
    EXPECT_EQ(Counts(8), (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));

    ASSERT_EQ(BuildSpriteScaleTables(10, 0, 3, 3, 6, 6), 0);
    EXPECT_EQ(Columns(3), (std::vector<std::pair<int, int>>{{11, 2}, {13, 2}, {15, 2}}));

    ASSERT_EQ(BuildSpriteScaleTables(-3, 0, 4, 4, 8, 8), 0);
    EXPECT_EQ(Columns(4), (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {2, 2}, {4, 2}}));

    ASSERT_EQ(BuildSpriteScaleTables(95, 0, 4, 4, 8, 8), 0); // cut at the clip width
    EXPECT_EQ(Columns(4), (std::vector<std::pair<int, int>>{{96, 2}, {98, 2}, {100, 0}, {100, 0}}));

    ASSERT_EQ(BuildSpriteScaleTables(5, 5, 4, 4, 0, 0), 0);
    EXPECT_EQ(Counts(4), (std::vector<int>{0, 0, 0, 0}));

    // The spans always follow each other without gaps.
    ASSERT_EQ(BuildSpriteScaleTables(-40, 3, 256, 7, 333, 19), 0);
    for (int i = 0; i + 1 < 256; ++i)
        EXPECT_EQ(GetSpriteColumnSpans()[i].start + GetSpriteColumnSpans()[i].count, GetSpriteColumnSpans()[i + 1].start);
}

TEST(RleSpriteScaledTest, RefusesSizesThatWouldOverrunOrDivideByZero)
{
    GuardedSurface g(16, 16, fixtures::kTestFormat8);
    SetTarget(g, 0);
    ASSERT_EQ(BuildSpriteScaleTables(0, 0, 2, 2, 4, 4), 0);
    const std::vector<std::pair<int, int>> before = Columns(2);
    const int bad[][4] = {{0, 4, 4, 4}, {4, 0, 4, 4}, {257, 4, 4, 4}, {4, 300, 4, 4}, {4, 4, -1, 4}, {-5, 4, 4, 4}};
    for (const auto& b : bad)
        EXPECT_EQ(BuildSpriteScaleTables(0, 0, b[0], b[1], b[2], b[3]), -1) << b[0] << " " << b[1];
    EXPECT_EQ(Columns(2), before);

    // A sprite reaching past the built entries (or past 256) is refused.
    const std::vector<int> px(3 * 3, 5);
    const auto bytes = fixtures::WriteRleSprite(3, 3, px);
    QvRleSprite s;
    ASSERT_EQ(MakeRleSprite(s, bytes.data(), bytes.size(), 3, 3), 0);
    EXPECT_EQ(DrawRleSpriteScaled(0, 0, &s), -1);
    ASSERT_EQ(BuildSpriteScaleTables(0, 0, 256, 256, 16, 16), 0);
    EXPECT_EQ(DrawRleSpriteScaled(254, 0, &s), -1);
    EXPECT_EQ(DrawRleSpriteScaled(0, 254, &s), -1);
    EXPECT_EQ(DrawRleSpriteScaled(-1, 0, &s), -1);
    EXPECT_EQ(DrawRleSpriteScaled(253, 253, &s), 0);
    EXPECT_TRUE(g.GuardsIntact());
}

// Each source pixel fills its span rectangle; transparent ones leave theirs.
TEST(RleSpriteScaledTest, DrawsEverySpanAtEveryScaleAndFlip)
{
    std::mt19937 rng(99);
    for (int trial = 0; trial < 200; ++trial) {
        const int w = 1 + static_cast<int>(rng() % 12), h = 1 + static_cast<int>(rng() % 12);
        std::vector<int> px(static_cast<size_t>(w) * h);
        for (int& v : px)
            v = rng() % 3 == 0 ? kTransparent : static_cast<int>(rng() % 256);
        const auto bytes = fixtures::WriteRleSprite(w, h, px, trial % 2 == 0);
        QvRleSprite s;
        ASSERT_EQ(MakeRleSprite(s, bytes.data(), bytes.size(), w, h), 0);
        const int dx = static_cast<int>(rng() % 40) - 15, dy = static_cast<int>(rng() % 40) - 15;
        const int dw = static_cast<int>(rng() % 40), dh = static_cast<int>(rng() % 40);
        const uint32_t flags = static_cast<uint32_t>(rng() % 4);
        GuardedSurface g(32, 32, fixtures::kTestFormat8), e(32, 32, fixtures::kTestFormat8);
        g.Clear(0xEE);
        e.Clear(0xEE);
        SetTarget(g, flags);
        ASSERT_EQ(BuildSpriteScaleTables(dx, dy, w, h, dw, dh), 0);
        ASSERT_EQ(DrawRleSpriteScaled(0, 0, &s), 0);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const int v = px[r * w + c];
                if (v == kTransparent)
                    continue;
                const ScaleSpan& cs = GetSpriteColumnSpans()[(flags & 1) ? w - 1 - c : c];
                const ScaleSpan& rs = GetSpriteRowSpans()[(flags & 2) ? h - 1 - r : r];
                for (int y = rs.start; y < rs.start + rs.count; ++y)
                    for (int x = cs.start; x < cs.start + cs.count; ++x)
                        e.Set(x, y, static_cast<uint32_t>(v));
            }
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(g.Get(x, y), e.Get(x, y)) << trial << " at " << x << "," << y;
        ASSERT_TRUE(g.GuardsIntact());
    }
}

TEST(RleSpriteScaledTest, ModesAndDoubling)
{
    const uint8_t rows[] = {0x01, 3, 0xFF, 0x01, 4, 0x00};
    QvRleSprite s;
    ASSERT_EQ(MakeRleSprite(s, rows, sizeof rows, 3, 1), 0);
    std::vector<uint8_t> blend(65536);
    for (int i = 0; i < 65536; ++i)
        blend[i] = static_cast<uint8_t>((i >> 8) * 2 + (i & 0xFF));
    uint8_t remap[256];
    for (int i = 0; i < 256; ++i)
        remap[i] = static_cast<uint8_t>(i + 100);

    // Doubling: each pixel a 2 x 2 block starting at destX + 1; blended
    // once per destination pixel, each against its own old value.
    GuardedSurface g(10, 4, fixtures::kTestFormat8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            g.Set(x, y, static_cast<uint32_t>(x + y));
    SetTarget(g, 0x08 | 0x10, blend.data(), remap);
    ASSERT_EQ(BuildSpriteScaleTables(0, 0, 3, 1, 6, 2), 0);
    ASSERT_EQ(DrawRleSpriteScaled(0, 0, &s), 0);
    // Spans start half a step in: columns 1-2, 3-4, 5-6 and rows 1-2.
    EXPECT_EQ(g.Get(1, 0), 1u);
    EXPECT_EQ(g.Get(1, 1), blend[3 * 256 + 2]);
    EXPECT_EQ(g.Get(2, 2), blend[3 * 256 + 4]);
    EXPECT_EQ(g.Get(3, 1), 4u); // transparent
    EXPECT_EQ(g.Get(6, 2), blend[4 * 256 + 8]);
    EXPECT_EQ(g.Get(6, 3), 9u);
    EXPECT_EQ(g.Get(7, 1), 8u);

    // Remap wins over both blend bits.
    SetTarget(g, 0x20 | 0x08, blend.data(), remap);
    ASSERT_EQ(DrawRleSpriteScaled(0, 0, &s), 0);
    EXPECT_EQ(g.Get(1, 1), 103u);
    EXPECT_EQ(g.Get(6, 2), 104u);
    // Destination-first blend.
    g.Set(1, 1, 9);
    SetTarget(g, 0x10, blend.data(), remap);
    ASSERT_EQ(DrawRleSpriteScaled(0, 0, &s), 0);
    EXPECT_EQ(g.Get(1, 1), blend[9 * 256 + 3]);
    // A mode whose table is missing copies.
    SetTarget(g, 0x20, blend.data(), nullptr);
    ASSERT_EQ(DrawRleSpriteScaled(0, 0, &s), 0);
    EXPECT_EQ(g.Get(1, 1), 3u);
    SetTarget(g, 0x08, nullptr, nullptr);
    ASSERT_EQ(DrawRleSpriteScaled(0, 0, &s), 0);
    EXPECT_EQ(g.Get(6, 2), 4u);
    EXPECT_TRUE(g.GuardsIntact());
}
