// The navigation's results pinned by a hash: a fixed run of tile edits and
// route questions must give the same mesh and the same paths on every run,
// compiler and optimisation level. The hash changes only when a rule of the
// mesh, the search or the funnel changes on purpose.
#include "game/nav/NavigationSystemMap.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "NavTestSupport.h"

namespace {

struct Fnv {
    uint64_t value = 14695981039346656037ULL;
    void Add(int64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            value ^= static_cast<uint8_t>(v >> (8 * i));
            value *= 1099511628211ULL;
        }
    }
};

void HashMesh(const NavigationSystemMap& map, Fnv& h)
{
    h.Add(map.TrianglesInUse());
    h.Add(map.PointsInUse());
    for (int32_t t = 0; t < map.TriangleHighWater(); ++t) {
        const NavTriangle& tri = map.Triangle(t);
        h.Add(tri.Shape);
        if (tri.Shape == kNavShapeFree) continue;
        for (int i = 0; i < 3; ++i) {
            h.Add(map.Point(tri.Vertex[i]).x);
            h.Add(map.Point(tri.Vertex[i]).y);
            h.Add(tri.Neighbour[i]);
        }
        h.Add(tri.WidthsAndRegion);
    }
}

TEST(NavGolden, EditsAndRoutesGiveTheRecordedHash)
{
    std::mt19937 rng(2024);
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(96, 80));
    navtest::LoadShapes(map, navtest::MakeCaves(96, 80, 17));
    map.RetriangulateWholeMap();
    Fnv h;
    HashMesh(map, h);
    NavigationPath path;
    for (int step = 0; step < 3000; ++step) {
        const int32_t x = static_cast<int32_t>(rng() % 96), y = static_cast<int32_t>(rng() % 80);
        map.SetTileShapeAndUpdate(x, y, navtest::RandomShape(rng));
        if (step % 10 != 0) continue;
        g_NavigationMover = navtest::RandomMover(rng);
        const int32_t sx = static_cast<int32_t>(rng() % (96 * 256)), sy = static_cast<int32_t>(rng() % (80 * 256));
        const int32_t gx = static_cast<int32_t>(rng() % (96 * 256)), gy = static_cast<int32_t>(rng() % (80 * 256));
        for (int32_t mode : {kNavRouteMode, 8192, 0}) {
            h.Add(map.FindNavigationPath(path, sx, sy, gx, gy, mode));
            h.Add(path.Count);
            for (int32_t i = 0; i < path.Count; ++i) {
                h.Add(path.Points[i].x);
                h.Add(path.Points[i].y);
            }
        }
    }
    HashMesh(map, h);
    EXPECT_EQ(map.Stats().WholeMapFallbacks, 0u);
    EXPECT_EQ(map.Stats().WalkScans, 0u);
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, h.value);
    EXPECT_STREQ(text, "0xfc6d2e58e8e2c2e9");
}

} // namespace
