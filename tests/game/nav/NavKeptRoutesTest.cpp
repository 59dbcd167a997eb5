// Kept routes: a map that answers repeated searches from the routes kept
// since its mesh last changed gives exactly the answers of a map that
// searches every time, through tile edits, forgotten queries and movers.
#include "game/nav/NavigationSystemMap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "NavTestSupport.h"

namespace {

struct KeptRouteQuery {
    int32_t sx, sy, gx, gy;
    int32_t mode;  // kNavRouteMode, a gate fraction, or -1 for the availability test
};

// Positions from a small set of tiles (two points in each), so that the
// same questions come back and the searches' key tiles repeat.
int32_t KeptRoutePosition(std::mt19937& rng, int32_t size)
{
    const int32_t tile = 1 + int32_t(rng() % 6) * (size - 3) / 5;
    return tile * 256 + ((rng() & 1) ? 64 : 200);
}

TEST(NavKeptRoutes, AnswersAreThoseOfAMapThatSearchesEveryTime)
{
    constexpr int32_t kSize = 40;
    std::mt19937 rng(20261218u);
    NavigationSystemMap kept;
    NavigationSystemMap searched;
    ASSERT_TRUE(searched.Open(kSize, kSize));
    ASSERT_TRUE(kept.Open(kSize, kSize));
    searched.SetKeepingRoutes(false);
    const std::vector<uint8_t> caves = navtest::MakeCaves(kSize, kSize, 7u, 35);
    navtest::LoadShapes(kept, caves);
    navtest::LoadShapes(searched, caves);
    kept.RetriangulateWholeMap();
    searched.RetriangulateWholeMap();
    const NavigationMover movers[3] = {navtest::RandomMover(rng), navtest::RandomMover(rng),
                                       NavigationMover{1, 0, 0, 1, 0, 1}};
    int32_t compared = 0;
    for (int32_t round = 0; round < 40; ++round) {
        if (round % 4 == 3) {
            // A few tiles change (each map rebuilds its mesh over them), or
            // the turn ends.
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t x = 1 + int32_t(rng() % (kSize - 2));
                const int32_t y = 1 + int32_t(rng() % (kSize - 2));
                const uint8_t shape = navtest::RandomShape(rng);
                kept.SetTileShapeAndUpdate(x, y, shape);
                searched.SetTileShapeAndUpdate(x, y, shape);
            }
        } else if (round % 4 == 1) {
            kept.ForgetQueries();
            searched.ForgetQueries();
        }
        for (int32_t q = 0; q < 60; ++q) {
            const KeptRouteQuery query{KeptRoutePosition(rng, kSize), KeptRoutePosition(rng, kSize),
                                       KeptRoutePosition(rng, kSize), KeptRoutePosition(rng, kSize),
                                       q % 3 == 0 ? kNavRouteMode : (q % 3 == 1 ? 8192 : -1)};
            g_NavigationMover = movers[rng() % 3];
            if (query.mode == -1) {
                ASSERT_EQ(kept.IsRouteAvailable(query.sx, query.sy, query.gx, query.gy),
                          searched.IsRouteAvailable(query.sx, query.sy, query.gx, query.gy));
                continue;
            }
            NavigationPath a, b;
            const int foundKept = kept.FindNavigationPath(a, query.sx, query.sy, query.gx, query.gy, query.mode);
            const int foundSearched =
                searched.FindNavigationPath(b, query.sx, query.sy, query.gx, query.gy, query.mode);
            ASSERT_EQ(foundKept, foundSearched) << "round " << round << " query " << q;
            ASSERT_EQ(a.Count, b.Count) << "round " << round << " query " << q;
            for (int32_t i = 0; i < a.Count; ++i) {
                ASSERT_EQ(a.Points[i].x, b.Points[i].x) << "round " << round << " query " << q << " point " << i;
                ASSERT_EQ(a.Points[i].y, b.Points[i].y) << "round " << round << " query " << q << " point " << i;
            }
            compared += foundKept;
        }
    }
    EXPECT_GT(compared, 200);
    // The questions came back, and some answers were copied.
    EXPECT_GT(kept.Stats().TriangleRoutesReused, 50u);
    EXPECT_EQ(searched.Stats().TriangleRoutesReused, 0u);
    EXPECT_LT(kept.Stats().TriangleSearches, searched.Stats().TriangleSearches);
    EXPECT_EQ(kept.Stats().TriangleSearches + kept.Stats().TriangleRoutesReused, searched.Stats().TriangleSearches);
}

TEST(NavKeptRoutes, AMeshChangeDropsWhatWasKept)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(16, 16));
    for (int32_t y = 0; y < 16; ++y)
        map.SetTileShape(8, y, y == 12 ? 0 : 8);  // a wall with one gap
    map.RetriangulateWholeMap();
    g_NavigationMover = NavigationMover{1, 0, 0, 0, 0, 0};
    NavigationPath first, again, moved;
    ASSERT_EQ(map.FindNavigationPath(first, 2 * 256, 3 * 256, 13 * 256, 3 * 256, 4096), 1);
    const uint64_t searches = map.Stats().TriangleSearches;
    ASSERT_EQ(map.FindNavigationPath(again, 2 * 256, 3 * 256, 13 * 256, 3 * 256, 4096), 1);
    EXPECT_EQ(map.Stats().TriangleSearches, searches);
    EXPECT_EQ(map.Stats().TriangleRoutesReused, 2u);
    // The gap moves up: the same question is searched again and goes
    // through the new gap.
    map.SetTileShapeAndUpdate(8, 12, 8);
    map.SetTileShapeAndUpdate(8, 4, 0);
    ASSERT_EQ(map.FindNavigationPath(moved, 2 * 256, 3 * 256, 13 * 256, 3 * 256, 4096), 1);
    EXPECT_EQ(map.Stats().TriangleSearches, searches + 2);
    // The first point is placed across the wall's gap.
    EXPECT_GE(first.Points[0].y, 12 * 256);
    EXPECT_LT(moved.Points[0].y, 6 * 256);
    // Closing the map drops everything with it.
    map.Close();
    ASSERT_TRUE(map.Open(16, 16));
    ASSERT_EQ(map.FindNavigationPath(again, 2 * 256, 3 * 256, 13 * 256, 3 * 256, 4096), 1);
    EXPECT_EQ(map.Stats().TriangleRoutesReused, 2u);
}

} // namespace
