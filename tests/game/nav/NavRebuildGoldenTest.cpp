// The whole-map rebuild pinned by a hash of everything a later edit or route
// reads: every triangle slot (corners as point slots, neighbours, flags,
// shape, widths and region), every point slot, the free lists, the high
// water marks and the hull ring. A running game rebuilds its mesh whole at
// the end of every turn that changed a tile and a loaded game builds it from
// the tiles alone; both must plan the same paths, so a faster rebuild has to
// give exactly the mesh the recorded one gave, slot for slot.
#include "game/nav/NavigationSystemMap.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "NavTestSupport.h"

namespace {

struct StateHash {
    uint64_t value = 14695981039346656037ULL;
    void Add(int64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            value ^= static_cast<uint8_t>(v >> (8 * i));
            value *= 1099511628211ULL;
        }
    }
};

void HashWholeState(const NavigationSystemMap& map, StateHash& h)
{
    h.Add(map.TrianglesInUse());
    h.Add(map.TriangleHighWater());
    h.Add(map.FreeTriangleHead());
    h.Add(map.PointsInUse());
    h.Add(map.PointHighWater());
    h.Add(map.FreePointHead());
    for (int32_t t = 0; t < map.TriangleHighWater(); ++t) {
        const NavTriangle& tri = map.Triangle(t);
        h.Add(tri.Shape);
        h.Add(tri.EdgeFlags);
        h.Add(tri.WidthsAndRegion);
        for (int i = 0; i < 3; ++i) {
            h.Add(tri.Vertex[i]);
            h.Add(tri.Neighbour[i]);
        }
    }
    for (int32_t p = 0; p < map.PointHighWater(); ++p) {
        h.Add(map.Point(p).x);
        h.Add(map.Point(p).y);
    }
    for (int32_t t : map.HullRing()) h.Add(t);
}

std::string HashText(const StateHash& h)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, h.value);
    return text;
}

// Random tile edits in batches, each batch closed by a whole rebuild as a
// game turn closes; a route question now and then between edits so that
// region labels and the corner rule take part.
std::string RunRebuildTurns(int32_t width, int32_t height, const std::vector<uint8_t>& tiles, uint32_t seed, int turns,
                     int editsPerTurn)
{
    std::mt19937 rng(seed);
    NavigationSystemMap map;
    EXPECT_TRUE(map.Open(width, height));
    navtest::LoadShapes(map, tiles);
    map.RetriangulateWholeMap();
    StateHash h;
    HashWholeState(map, h);
    NavigationPath path;
    for (int turn = 0; turn < turns; ++turn) {
        for (int e = 0; e < editsPerTurn; ++e) {
            const int32_t x = static_cast<int32_t>(rng() % static_cast<uint32_t>(width));
            const int32_t y = static_cast<int32_t>(rng() % static_cast<uint32_t>(height));
            map.SetTileShapeAndUpdate(x, y, navtest::RandomShape(rng));
            g_NavigationMover = navtest::RandomMover(rng);
            const int32_t sx = static_cast<int32_t>(rng() % static_cast<uint32_t>(width * 256));
            const int32_t sy = static_cast<int32_t>(rng() % static_cast<uint32_t>(height * 256));
            const int32_t gx = static_cast<int32_t>(rng() % static_cast<uint32_t>(width * 256));
            const int32_t gy = static_cast<int32_t>(rng() % static_cast<uint32_t>(height * 256));
            h.Add(map.FindNavigationPath(path, sx, sy, gx, gy, kNavRouteMode));
        }
        HashWholeState(map, h);
        map.RetriangulateWholeMap();
        HashWholeState(map, h);
    }
    EXPECT_EQ(map.Stats().MeshFailures, 0u);
    return HashText(h);
}

TEST(NavRebuildGolden, WholeRebuildsAfterEditsGiveTheRecordedMesh)
{
    struct Case {
        const char* name;
        int32_t width;
        int32_t height;
        std::vector<uint8_t> tiles;
        uint32_t seed;
        int turns;
        int edits;
        const char* expected;
    };
    const Case cases[] = {
        {"caves 96x80", 96, 80, navtest::MakeCaves(96, 80, 17), 5, 40, 3, "0x7d934b0d47a6e898"},
        {"caves 128x128", 128, 128, navtest::MakeCaves(128, 128, 1128), 6, 12, 5, "0x8532c283d2090af5"},
        {"open 64x64", 64, 64, std::vector<uint8_t>(64 * 64, 0), 7, 40, 2, "0x3d77f91672419b59"},
        {"checker 40x24", 40, 24, navtest::MakeCheckerboard(40, 24, 0, 8), 8, 20, 4, "0xe11c411938e9d6cf"},
        {"caves 256x256", 256, 256, navtest::MakeCaves(256, 256, 1256), 9, 3, 8, "0x092360f582137751"},
        {"strip 1x200", 1, 200, navtest::MakeCaves(1, 200, 3, 30), 10, 10, 2, "0xe2455d2467176138"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunRebuildTurns(c.width, c.height, c.tiles, c.seed, c.turns, c.edits), c.expected) << c.name;
    }
}

} // namespace
