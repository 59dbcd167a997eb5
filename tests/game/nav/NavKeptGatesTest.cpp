// Kept gate routes: a map that copies repeated gate questions from the gate
// routes kept since its mesh last changed gives exactly the gates, paths
// and following route-mode answers of a map that builds every one, through
// tile edits, forgotten queries, movers and widths.
#include "game/nav/NavigationSystemMap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "NavTestSupport.h"

namespace {

// Positions from six spots (1/256 tile), so that the same exact questions
// come back.
struct KeptGatesSpot {
    int32_t x, y;
};
KeptGatesSpot KeptGatesPosition(std::mt19937& rng, int32_t size)
{
    const int32_t k = int32_t(rng() % 6);
    const int32_t tx = 1 + k * (size - 3) / 5;
    const int32_t ty = 1 + ((k * 3) % 6) * (size - 3) / 5;
    return KeptGatesSpot{tx * 256 + 40 + 23 * k, ty * 256 + 180 - 17 * k};
}

::testing::AssertionResult SameGates(const GateRoute& a, const GateRoute& b)
{
    if (a.Count != b.Count) return ::testing::AssertionFailure() << "counts " << a.Count << " and " << b.Count;
    if (a.StartX != b.StartX || a.StartY != b.StartY || a.GoalX != b.GoalX || a.GoalY != b.GoalY)
        return ::testing::AssertionFailure() << "ends differ";
    for (int32_t i = 0; i < a.Count; ++i) {
        const RouteGate& g = a.Gates[i];
        const RouteGate& h = b.Gates[i];
        if (g.FirstX != h.FirstX || g.FirstY != h.FirstY || g.SecondX != h.SecondX || g.SecondY != h.SecondY ||
            g.CrossingX != h.CrossingX || g.CrossingY != h.CrossingY || g.Side != h.Side)
            return ::testing::AssertionFailure() << "gate " << i << " differs";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SamePath(const NavigationPath& a, const NavigationPath& b)
{
    if (a.Count != b.Count) return ::testing::AssertionFailure() << "counts " << a.Count << " and " << b.Count;
    for (int32_t i = 0; i < a.Count; ++i) {
        if (a.Points[i].x != b.Points[i].x || a.Points[i].y != b.Points[i].y)
            return ::testing::AssertionFailure() << "point " << i << " differs";
    }
    return ::testing::AssertionSuccess();
}

TEST(NavKeptGates, AnswersAreThoseOfAMapThatBuildsEveryGateRoute)
{
    constexpr int32_t kSize = 40;
    std::mt19937 rng(20261219u);
    NavigationSystemMap kept;
    NavigationSystemMap built;
    ASSERT_TRUE(built.Open(kSize, kSize));
    ASSERT_TRUE(kept.Open(kSize, kSize));
    built.SetKeepingRoutes(false);
    const std::vector<uint8_t> caves = navtest::MakeCaves(kSize, kSize, 11u, 35);
    navtest::LoadShapes(kept, caves);
    navtest::LoadShapes(built, caves);
    kept.RetriangulateWholeMap();
    built.RetriangulateWholeMap();
    const NavigationMover movers[3] = {navtest::RandomMover(rng), navtest::RandomMover(rng),
                                       NavigationMover{2, 0, 0, 1, 0, 1}};
    const int32_t fractions[3] = {8192, 0, 16383};
    const int32_t widths[2] = {4096, 1024};
    int32_t found = 0;
    for (int32_t round = 0; round < 40; ++round) {
        if (round % 4 == 3) {
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t x = 1 + int32_t(rng() % (kSize - 2));
                const int32_t y = 1 + int32_t(rng() % (kSize - 2));
                const uint8_t shape = navtest::RandomShape(rng);
                kept.SetTileShapeAndUpdate(x, y, shape);
                built.SetTileShapeAndUpdate(x, y, shape);
            }
        } else if (round % 4 == 1) {
            kept.ForgetQueries();
            built.ForgetQueries();
        }
        for (int32_t q = 0; q < 60; ++q) {
            const KeptGatesSpot from = KeptGatesPosition(rng, kSize);
            const KeptGatesSpot to = KeptGatesPosition(rng, kSize);
            const int32_t sx = from.x, sy = from.y, gx = to.x, gy = to.y;
            g_NavigationMover = movers[rng() % 3];
            NavigationPath a, b;
            if (q % 4 == 3) {
                // The gates themselves, at another width.
                const int32_t width = widths[rng() % 2];
                GateRoute* ga = new GateRoute;
                GateRoute* gb = new GateRoute;
                kept.BuildGateRoute(*ga, sx, sy, gx, gy, width);
                built.BuildGateRoute(*gb, sx, sy, gx, gy, width);
                EXPECT_TRUE(SameGates(*ga, *gb)) << "round " << round << " query " << q;
                delete ga;
                delete gb;
                continue;
            }
            const int32_t mode = fractions[rng() % 3];
            const int foundKept = kept.FindNavigationPath(a, sx, sy, gx, gy, mode);
            ASSERT_EQ(foundKept, built.FindNavigationPath(b, sx, sy, gx, gy, mode)) << "round " << round;
            ASSERT_TRUE(SamePath(a, b)) << "round " << round << " query " << q;
            found += foundKept;
            if (q % 4 == 1) {
                // The same question in route mode is answered from the route
                // cache, out of the route the gate question left behind.
                ASSERT_EQ(kept.FindNavigationPath(a, sx, sy, gx, gy, kNavRouteMode),
                          built.FindNavigationPath(b, sx, sy, gx, gy, kNavRouteMode));
                ASSERT_TRUE(SamePath(a, b)) << "round " << round << " query " << q << " route mode";
                ASSERT_EQ(kept.IsRouteAvailable(sx, sy, gx, gy), built.IsRouteAvailable(sx, sy, gx, gy));
            }
        }
        // Copying answers leaves the regions and widths as building them.
        ASSERT_TRUE(navtest::SameMeshAndRegions(kept, built)) << "round " << round;
    }
    EXPECT_GT(found, 100);
    EXPECT_GT(kept.Stats().GateRoutesReused, 100u);
    EXPECT_EQ(built.Stats().GateRoutesReused, 0u);
    EXPECT_EQ(kept.Stats().CacheHits, built.Stats().CacheHits);
    EXPECT_EQ(kept.Stats().RouteSearches, built.Stats().RouteSearches);
    // Every triangle search the building map ran was either run or answered
    // from what was kept.
    EXPECT_EQ(kept.Stats().TriangleSearches + kept.Stats().TriangleRoutesReused, built.Stats().TriangleSearches);
}

TEST(NavKeptGates, AMeshChangeDropsTheKeptGatesAndAForgottenTurnDoesNot)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(16, 16));
    for (int32_t y = 0; y < 16; ++y)
        map.SetTileShape(8, y, y == 12 ? 0 : 8);  // a wall with one gap
    map.RetriangulateWholeMap();
    g_NavigationMover = NavigationMover{1, 0, 0, 0, 0, 0};
    NavigationPath first, again, moved;
    ASSERT_EQ(map.FindNavigationPath(first, 2 * 256, 3 * 256, 13 * 256, 3 * 256, 8192), 1);
    EXPECT_EQ(map.Stats().GateRoutesReused, 0u);
    // The turn ends: labels go, the gates stay.
    map.ForgetQueries();
    ASSERT_EQ(map.FindNavigationPath(again, 2 * 256, 3 * 256, 13 * 256, 3 * 256, 8192), 1);
    EXPECT_EQ(map.Stats().GateRoutesReused, 1u);
    EXPECT_TRUE(SamePath(first, again));
    // Another position a 256th of a tile away is another question.
    ASSERT_EQ(map.FindNavigationPath(again, 2 * 256 + 1, 3 * 256, 13 * 256, 3 * 256, 8192), 1);
    EXPECT_EQ(map.Stats().GateRoutesReused, 1u);
    // The gap moves up: the first question is built again, through it.
    map.SetTileShapeAndUpdate(8, 12, 8);
    map.SetTileShapeAndUpdate(8, 4, 0);
    ASSERT_EQ(map.FindNavigationPath(moved, 2 * 256, 3 * 256, 13 * 256, 3 * 256, 8192), 1);
    EXPECT_EQ(map.Stats().GateRoutesReused, 1u);
    EXPECT_GE(first.Points[0].y, 12 * 256);
    EXPECT_LT(moved.Points[0].y, 6 * 256);
    // No route at all is kept too: the wall closes.
    map.SetTileShapeAndUpdate(8, 4, 8);
    EXPECT_EQ(map.FindNavigationPath(moved, 2 * 256, 3 * 256, 13 * 256, 3 * 256, 8192), 0);
    EXPECT_EQ(map.FindNavigationPath(moved, 2 * 256, 3 * 256, 13 * 256, 3 * 256, 8192), 0);
    EXPECT_EQ(moved.Count, 0);
}

} // namespace
