// Scaled RLE sprites: placement tables, refusals and drawing through them.
#include <gtest/gtest.h>

#include <random>

#include "fixtures/GuardedSurface.h"
#include "fixtures/RleSpriteWriter.h"
#include "library/gfx/RleSpriteScaled.h"

using fixtures::GuardedSurface;
using fixtures::kTransparent;

namespace {

// Points the shared draw state at g with the whole surface as clip. Call it before
// BuildSpriteScaleTables, which cuts spans at the clip. The state holds raw pointers, so the
// surface and both tables must outlive the draws.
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

// Copies the first n column spans out of the shared table, so a later build can be compared with
// them.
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
    // The expected spans fit edges at (i + 0.5) * 6 / 4 rounded down: 0, 2, 3, 5, 6, hence counts
    // 2, 1, 2, 1.
    EXPECT_EQ(Counts(4), (std::vector<int>{2, 1, 2, 1}));
    EXPECT_EQ(GetSpriteUpScaling(), 1);

    ASSERT_EQ(BuildSpriteScaleTables(7, 3, 5, 5, 5, 5), 0);
    EXPECT_EQ(Columns(5), (std::vector<std::pair<int, int>>{{7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}}));
    EXPECT_EQ(GetSpriteRowSpans()[0].start, 3);
    // Equal sizes do not count as scaling up.
    EXPECT_EQ(GetSpriteUpScaling(), 0);

    // Halving keeps one source column in two. The others get count 0 but still have an entry, so
    // indexing by source column stays valid.
    ASSERT_EQ(BuildSpriteScaleTables(0, 0, 8, 8, 4, 4), 0);
    EXPECT_EQ(Counts(8), (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));

    // Each step is 2 wide and starts half a step in, so the first span begins at 10 + 1 = 11.
    ASSERT_EQ(BuildSpriteScaleTables(10, 0, 3, 3, 6, 6), 0);
    EXPECT_EQ(Columns(3), (std::vector<std::pair<int, int>>{{11, 2}, {13, 2}, {15, 2}}));

    // Unclipped, the first span would be -2 to 0. It is cut to an empty span at 0 while the later
    // ones keep their full width.
    ASSERT_EQ(BuildSpriteScaleTables(-3, 0, 4, 4, 8, 8), 0);
    EXPECT_EQ(Columns(4), (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {2, 2}, {4, 2}}));

    ASSERT_EQ(BuildSpriteScaleTables(95, 0, 4, 4, 8, 8), 0); // cut at the clip width
    EXPECT_EQ(Columns(4), (std::vector<std::pair<int, int>>{{96, 2}, {98, 2}, {100, 0}, {100, 0}}));

    // A destination of size zero is accepted and gives empty spans, unlike a source of size zero,
    // which the next test expects to be refused.
    ASSERT_EQ(BuildSpriteScaleTables(5, 5, 4, 4, 0, 0), 0);
    EXPECT_EQ(Counts(4), (std::vector<int>{0, 0, 0, 0}));

    // The spans always follow each other without gaps.
    ASSERT_EQ(BuildSpriteScaleTables(-40, 3, 256, 7, 333, 19), 0);
    // The last of the 256 entries has no follower, so the loop stops one short. Clipped entries
    // must join up as well, since the build starts at -40.
    for (int i = 0; i + 1 < 256; ++i)
        EXPECT_EQ(GetSpriteColumnSpans()[i].start + GetSpriteColumnSpans()[i].count, GetSpriteColumnSpans()[i + 1].start);
}

TEST(RleSpriteScaledTest, RefusesSizesThatWouldOverrunOrDivideByZero)
{
    GuardedSurface g(16, 16, fixtures::kTestFormat8);
    SetTarget(g, 0);
    // A good build comes first so the refused calls have something to leave unchanged. It also
    // leaves tables of two entries per axis for the draw below.
    ASSERT_EQ(BuildSpriteScaleTables(0, 0, 2, 2, 4, 4), 0);
    const std::vector<std::pair<int, int>> before = Columns(2);
    // Each row is source width, source height, destination width, destination height. A source
    // side must lie between 1 and 256, and a destination side must not be negative.
    const int bad[][4] = {{0, 4, 4, 4}, {4, 0, 4, 4}, {257, 4, 4, 4}, {4, 300, 4, 4}, {4, 4, -1, 4}, {-5, 4, 4, 4}};
    for (const auto& b : bad)
        EXPECT_EQ(BuildSpriteScaleTables(0, 0, b[0], b[1], b[2], b[3]), -1) << b[0] << " " << b[1];
    EXPECT_EQ(Columns(2), before);

    // A sprite reaching past the built entries (or past 256) is refused.
    const std::vector<int> px(3 * 3, 5);
    const auto bytes = fixtures::WriteRleSprite(3, 3, px);
    QvRleSprite s;
    ASSERT_EQ(MakeRleSprite(s, bytes.data(), bytes.size(), 3, 3), 0);
    // The refused builds left the 2 x 2 tables in place, so a 3 x 3 sprite at entry 0 reaches one
    // entry too far.
    EXPECT_EQ(DrawRleSpriteScaled(0, 0, &s), -1);
    // The first two arguments of the draws below are table entries, not pixels. With 256 entries a
    // 3-wide sprite may start at 253, as 253 + 3 = 256, but not at 254.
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
    // The fixed seed repeats the same trials on each run, so the trial number in a failure message
    // is enough to find the case again.
    std::mt19937 rng(99);
    for (int trial = 0; trial < 200; ++trial) {
        const int w = 1 + static_cast<int>(rng() % 12), h = 1 + static_cast<int>(rng() % 12);
        std::vector<int> px(static_cast<size_t>(w) * h);
        for (int& v : px)
            v = rng() % 3 == 0 ? kTransparent : static_cast<int>(rng() % 256);
        // Alternate trials keep the skip codes at row ends, so both encodings of the same picture
        // get drawn.
        const auto bytes = fixtures::WriteRleSprite(w, h, px, trial % 2 == 0);
        QvRleSprite s;
        ASSERT_EQ(MakeRleSprite(s, bytes.data(), bytes.size(), w, h), 0);
        // Positions from -15 to 24 and sizes from 0 to 39 on a 32 x 32 surface give sprites cut at
        // the edges, fully outside or of no size.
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
                // A flip picks the mirrored table entry and leaves the spans alone: with w = 5,
                // source column 1 uses entry 3.
                const ScaleSpan& cs = GetSpriteColumnSpans()[(flags & 1) ? w - 1 - c : c];
                const ScaleSpan& rs = GetSpriteRowSpans()[(flags & 2) ? h - 1 - r : r];
                // The build has already cut the spans to the clip, which is the whole surface
                // here, so no bounds test is needed.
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
    // One literal pixel 3, a skip of one (0xFF), one literal pixel 4, then the end of the row.
    const uint8_t rows[] = {0x01, 3, 0xFF, 0x01, 4, 0x00};
    QvRleSprite s;
    ASSERT_EQ(MakeRleSprite(s, rows, sizeof rows, 3, 1), 0);
    std::vector<uint8_t> blend(65536);
    // The high index byte counts double, so swapping the operands changes the result: 3 over 2
    // gives 8, while 2 over 3 gives 7.
    for (int i = 0; i < 65536; ++i)
        blend[i] = static_cast<uint8_t>((i >> 8) * 2 + (i & 0xFF));
    uint8_t remap[256];
    for (int i = 0; i < 256; ++i)
        remap[i] = static_cast<uint8_t>(i + 100);

    // Doubling: each pixel a 2 x 2 block starting at destX + 1; blended
    // once per destination pixel, each against its own old value.
    GuardedSurface g(10, 4, fixtures::kTestFormat8);
    // The backdrop holds x + y, which is the old value used in the blend indexes below.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            g.Set(x, y, static_cast<uint32_t>(x + y));
    // With both blend bits set the source-first order applies, as the expected indexes show.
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
    // The doubled tables from the earlier build still apply, since SetTarget changes the draw
    // state and not the spans.
    ASSERT_EQ(DrawRleSpriteScaled(0, 0, &s), 0);
    EXPECT_EQ(g.Get(1, 1), 103u);
    EXPECT_EQ(g.Get(6, 2), 104u);
    // Destination-first blend.
    g.Set(1, 1, 9);
    // The pixel was just reset to 9, so the expected value is 9 * 2 + 3 = 21. Source-first order
    // would give 3 * 2 + 9 = 15.
    SetTarget(g, 0x10, blend.data(), remap);
    ASSERT_EQ(DrawRleSpriteScaled(0, 0, &s), 0);
    EXPECT_EQ(g.Get(1, 1), blend[9 * 256 + 3]);
    // A mode whose table is missing copies.
    SetTarget(g, 0x20, blend.data(), nullptr);
    // The blend table is present here, but a missing remap table must lead to a plain copy and not
    // to blending.
    ASSERT_EQ(DrawRleSpriteScaled(0, 0, &s), 0);
    EXPECT_EQ(g.Get(1, 1), 3u);
    SetTarget(g, 0x08, nullptr, nullptr);
    ASSERT_EQ(DrawRleSpriteScaled(0, 0, &s), 0);
    EXPECT_EQ(g.Get(6, 2), 4u);
    EXPECT_TRUE(g.GuardsIntact());
}

namespace {

// The drawing loop the scaled sprites had before their per-draw column map
// and per-mode loops: every literal pixel of every destination row looks up
// its span, cuts it to the clip and switches on the mode. Same pixels.
void PlainScaledDraw(int32_t tx, int32_t ty, const QvRleSprite& sprite)
{
    const SpriteDrawState& s = GetSpriteDrawState();
    const int32_t w = sprite.width, h = sprite.height;
    int mode = 0; // copy, remap, blend source, blend destination
    // The bits are tested in order of priority, and a bit whose table is missing stops the search
    // with mode 0. It does not pass on to the next bit.
    if ((s.drawFlags & 0x20) != 0) {
        if (s.remapTable != nullptr)
            mode = 1;
    } else if ((s.drawFlags & 0x08) != 0) {
        if (s.blendTable != nullptr)
            mode = 2;
    } else if ((s.drawFlags & 0x10) != 0 && s.blendTable != nullptr) {
        mode = 3;
    }
    const bool flipX = (s.drawFlags & 0x01) != 0, flipY = (s.drawFlags & 0x02) != 0;
    // A negative clip size becomes 0, because std::clamp needs its lower limit not to exceed the
    // upper one.
    const int32_t limitX = std::max(0, s.clipWidth), limitY = std::max(0, s.clipHeight);
    const uint8_t* p = sprite.data;
    for (int32_t i = 0; i < h; ++i) {
        // ty is the first table entry the sprite uses. A flip mirrors within the sprite's own h
        // entries and not within the whole table.
        const ScaleSpan& rs = GetSpriteRowSpans()[ty + (flipY ? h - 1 - i : i)];
        const int32_t rowFrom = std::clamp(rs.start, 0, limitY);
        // Using rowFrom as the lower limit turns a span outside the clip into an empty range
        // instead of a reversed one.
        const int32_t rowTo = std::clamp(rs.start + std::max(rs.count, 0), rowFrom, limitY);
        const uint8_t* rowCodes = p;
        // Moves p to the next row even when this one draws nothing. Literal bytes must be stepped
        // over, because a pixel of value 0 would otherwise pass for the end code.
        for (uint8_t b; (b = *p++) != 0;)
            if (b < 0x80)
                p += b;
        // Each destination row replays the same codes from rowCodes, so a source row spanning
        // three lines is decoded three times.
        for (int32_t row = rowFrom; row < rowTo; ++row) {
            uint8_t* line = s.destinationBase + static_cast<ptrdiff_t>(row) * s.pitch;
            int32_t j = 0;
            for (const uint8_t* q = rowCodes;;) {
                const uint8_t b = *q++;
                if (b == 0)
                    break;
                if (b >= 0x80) {
                    // Skip codes hold 256 minus the length: 0xFE skips 2 and 0x80 skips 128, the
                    // longest.
                    j += 256 - b;
                    continue;
                }
                for (int32_t n = 0; n < b; ++n, ++j) {
                    // A row may hold more pixels than the box is wide. The extra ones are dropped,
                    // since their index would leave the sprite's own span entries, but they are
                    // still counted.
                    if (j >= w)
                        continue;
                    const ScaleSpan& cs = GetSpriteColumnSpans()[tx + (flipX ? w - 1 - j : j)];
                    const int32_t from = std::clamp(cs.start, 0, limitX);
                    const int32_t to = std::clamp(cs.start + std::max(cs.count, 0), from, limitX);
                    const uint8_t src = q[n];
                    // A blend reads d before overwriting it, so each destination pixel in the span
                    // mixes with its own old value.
                    for (int32_t c = from; c < to; ++c) {
                        uint8_t& d = line[c];
                        d = mode == 0   ? src
                            : mode == 1 ? s.remapTable[src]
                            : mode == 2 ? s.blendTable[src * 256 + d]
                                        : s.blendTable[d * 256 + src];
                    }
                }
                q += b;
            }
        }
    }
}

} // namespace

// Random sprites (some with rows longer than the box), scales up and down,
// flips, every mode, entry offsets, and a clip narrowed after the build.
TEST(RleSpriteScaledTest, SamePixelsAsThePlainLoop)
{
    std::mt19937 rng(31337);
    std::vector<uint8_t> blend(65536);
    for (size_t i = 0; i < blend.size(); ++i)
        blend[i] = static_cast<uint8_t>(rng());
    uint8_t remap[256];
    for (uint8_t& r : remap)
        r = static_cast<uint8_t>(rng());
    for (int trial = 0; trial < 600; ++trial) {
        const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 30);
        std::vector<uint8_t> bytes;
        for (int r = 0; r < h; ++r) {
            // In one trial out of five the rows may run up to 8 pixels past the box.
            const int limit = trial % 5 == 0 ? w + static_cast<int>(rng() % 9) : w;
            // Each step has a one in eight chance of ending the row early, so short and empty rows
            // occur. Their missing pixels count as transparent.
            for (int col = 0; col < limit && rng() % 8 != 0;) {
                // Runs stay between 1 and 10, so a literal code is below 0x80 and a skip code is
                // at least 246.
                const int n = std::min(limit - col, 1 + static_cast<int>(rng() % 10));
                if (rng() % 3 == 0) {
                    bytes.push_back(static_cast<uint8_t>(256 - n));
                } else {
                    bytes.push_back(static_cast<uint8_t>(n));
                    for (int i = 0; i < n; ++i)
                        bytes.push_back(static_cast<uint8_t>(rng()));
                }
                col += n;
            }
            bytes.push_back(0);
        }
        // Constructed directly because MakeRleSprite refuses rows wider than the box, which some
        // trials need.
        const QvRleSprite sprite(bytes.data(), static_cast<uint16_t>(w), static_cast<uint16_t>(h));
        const int tx = static_cast<int>(rng() % 3), ty = static_cast<int>(rng() % 3);
        const int dx = static_cast<int>(rng() % 60) - 20, dy = static_cast<int>(rng() % 50) - 15;
        const int dw = static_cast<int>(rng() % 90), dh = static_cast<int>(rng() % 70);
        // Six random bits cover both flips, the blend and remap modes and their mixtures, plus
        // 0x04, which the plain loop ignores.
        const uint32_t flags = static_cast<uint32_t>(rng() % 64);
        GuardedSurface fast(64, 48, fixtures::kTestFormat8), plain(64, 48, fixtures::kTestFormat8);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                // Both surfaces get the same noise, because the blend modes read what is already
                // there.
                const uint32_t v = static_cast<uint32_t>(rng());
                fast.Set(x, y, v & 0xFF);
                plain.Set(x, y, v & 0xFF);
            }
        SetTarget(fast, flags, trial % 7 == 0 ? nullptr : blend.data(), trial % 11 == 0 ? nullptr : remap);
        // The tables get tx and ty entries more than the sprite needs, so a sprite starting at
        // that entry ends exactly at the last one.
        ASSERT_EQ(BuildSpriteScaleTables(dx, dy, w + tx, h + ty, dw, dh), 0);
        // The spans were built for a width of 64, so the draw has to cut them again at 40 by
        // itself.
        if (trial % 4 == 0) // a clip narrowed after the tables were built
            GetSpriteDrawState().clipWidth = 40;
        ASSERT_EQ(DrawRleSpriteScaled(tx, ty, &sprite), 0);
        SpriteDrawState& s = GetSpriteDrawState();
        // Switching the base pointer is enough: both surfaces have the same size and format, so
        // pitch, clip, flags and tables carry over.
        s.destinationBase = plain.surface.data;
        PlainScaledDraw(tx, ty, sprite);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(fast.Get(x, y), plain.Get(x, y)) << "trial " << trial << " at " << x << "," << y;
        ASSERT_TRUE(fast.GuardsIntact());
    }
}
