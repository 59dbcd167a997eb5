// Route and path search: the route mode's taut path, the gate mode, the
// route cache, doors, and the guards on long paths.
#include "game/nav/NavigationSystemMap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "game/nav/NavMath.h"
#include "NavTestSupport.h"

namespace {

// Builds a map from rows of text: '#' wall (8), '.' floor (0), other
// characters from the legend.
void LoadText(NavigationSystemMap& map, const std::vector<std::string>& rows, const std::map<char, uint8_t>& legend = {})
{
    ASSERT_TRUE(map.Open(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size())));
    for (int32_t y = 0; y < map.Height(); ++y) {
        for (int32_t x = 0; x < map.Width(); ++x) {
            const char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
            uint8_t shape = c == '#' ? 8 : 0;
            if (legend.count(c)) shape = legend.at(c);
            map.SetTileShape(x, y, shape);
        }
    }
    map.RetriangulateWholeMap();
}

int32_t Centre(int32_t tile) { return tile * 256 + 128; }

NavigationMover Walker(int player = 1)
{
    NavigationMover m;
    m.Player = player;
    return m;
}

TEST(NavRoute, StartAndGoalInOneTriangleGiveTheGoalAlone)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(12, 12));
    g_NavigationMover = Walker();
    NavigationPath path;
    ASSERT_EQ(map.FindNavigationPath(path, 300, 400, 2000, 1900, kNavRouteMode), 1);
    ASSERT_EQ(path.Count, 1);
    EXPECT_EQ(path.Points[0].x, 2000);
    EXPECT_EQ(path.Points[0].y, 1900);
    EXPECT_EQ(path.StartX, 300);
    EXPECT_EQ(path.GoalY, 1900);
}

TEST(NavRoute, ThePathBendsAroundAWallCorner)
{
    NavigationSystemMap map;
    LoadText(map, {
                      "..........",
                      "..........",
                      "..######..",
                      "..######..",
                      "..######..",
                      "..........",
                  });
    g_NavigationMover = Walker();
    NavigationPath path;
    // From left of the block to right of it, along the row through its middle.
    ASSERT_EQ(map.FindNavigationPath(path, Centre(0), Centre(3), Centre(9), Centre(3), kNavRouteMode), 1);
    ASSERT_EQ(path.Count, 3);
    // The two corners of one side of the block.
    const bool above = path.Points[0].y == 2 * 256;
    EXPECT_EQ(path.Points[0].x, 2 * 256);
    EXPECT_EQ(path.Points[0].y, above ? 2 * 256 : 5 * 256);
    EXPECT_EQ(path.Points[1].x, 8 * 256);
    EXPECT_EQ(path.Points[1].y, path.Points[0].y);
    EXPECT_EQ(path.Points[2].x, Centre(9));
}

// A corridor with one door tile in it; the legend gives the door's byte.
struct DoorCase {
    const char* what;
    uint8_t door;
    NavigationMover mover;
    bool passes;
};

TEST(NavRoute, DoorsTable)
{
    auto mover = [](int player, int ignoring, int checkingAll) {
        NavigationMover m = Walker(player);
        m.IgnoringDoors = ignoring;
        m.CheckingAllDoors = checkingAll;
        return m;
    };
    const DoorCase cases[] = {
        {"own open door", 0x10, mover(1, 0, 0), true},
        {"own locked door", 0x14, mover(1, 0, 0), false},
        {"own locked door, ignoring doors", 0x14, mover(1, 1, 0), true},
        {"own locked door, checking all doors", 0x14, mover(1, 1, 1), false},
        {"other's locked door", 0x24, mover(1, 0, 0), true},
        {"other's owner-only door", 0x22, mover(1, 1, 0), false},
        {"own owner-only door", 0x12, mover(1, 0, 0), true},
        {"other's door, checking all doors", 0x20, mover(1, 0, 1), false},
    };
    for (const DoorCase& c : cases) {
        NavigationSystemMap map;
        LoadText(map, {"#######", "#..D..#", "#######"}, {{'D', c.door}});
        g_NavigationMover = c.mover;
        NavigationPath path;
        const int found = map.FindNavigationPath(path, Centre(1), Centre(1), Centre(5), Centre(1), kNavRouteMode);
        EXPECT_EQ(found != 0, c.passes) << c.what;
        EXPECT_EQ(path.Count > 0, c.passes) << c.what;
    }
}

TEST(NavRoute, TheSameQuestionIsAnsweredFromTheCacheUntilTheMapOrTheMoverChanges)
{
    NavigationSystemMap map;
    LoadText(map, {
                      "............",
                      "....####....",
                      "....#..#....",
                      "............",
                  });
    g_NavigationMover = Walker();
    NavigationPath first, second;
    ASSERT_EQ(map.FindNavigationPath(first, Centre(0), Centre(0), Centre(11), Centre(3), kNavRouteMode), 1);
    const uint64_t searches = map.Stats().RouteSearches;
    ASSERT_EQ(map.FindNavigationPath(second, Centre(0), Centre(0), Centre(11), Centre(3), kNavRouteMode), 1);
    EXPECT_EQ(map.Stats().RouteSearches, searches);
    EXPECT_EQ(map.Stats().CacheHits, 1u);
    ASSERT_EQ(second.Count, first.Count);
    for (int32_t i = 0; i < first.Count; ++i) EXPECT_EQ(second.Points[i].x, first.Points[i].x);
    // Another mover asks again.
    g_NavigationMover.MayEnterClass3 = 1;
    map.FindNavigationPath(second, Centre(0), Centre(0), Centre(11), Centre(3), kNavRouteMode);
    EXPECT_EQ(map.Stats().RouteSearches, searches + 1);
    // A tile change makes the same question search again.
    map.FindNavigationPath(second, Centre(0), Centre(0), Centre(11), Centre(3), kNavRouteMode);
    EXPECT_EQ(map.Stats().RouteSearches, searches + 1);
    map.SetTileShapeAndUpdate(9, 2, 8);
    map.FindNavigationPath(second, Centre(0), Centre(0), Centre(11), Centre(3), kNavRouteMode);
    EXPECT_EQ(map.Stats().RouteSearches, searches + 2);
    // A gate-mode question is never answered from the cache.
    map.FindNavigationPath(second, Centre(0), Centre(0), Centre(11), Centre(3), 8192);
    EXPECT_EQ(map.Stats().RouteSearches, searches + 3);
}

TEST(NavRoute, AnUnreachableGoalIsRefusedByTheRegionsWithoutASearch)
{
    NavigationSystemMap map;
    LoadText(map, {
                      "....#....",
                      "....#....",
                      "....#....",
                  });
    g_NavigationMover = Walker();
    NavigationPath path;
    EXPECT_EQ(map.FindNavigationPath(path, Centre(0), Centre(0), Centre(8), Centre(2), kNavRouteMode), 0);
    EXPECT_EQ(map.FindNavigationPath(path, Centre(8), Centre(1), Centre(1), Centre(2), kNavRouteMode), 0);
    EXPECT_EQ(map.Stats().TriangleSearches, 0u);
    EXPECT_EQ(path.Count, 0);
    // Both regions are valid now; still no search.
    EXPECT_EQ(map.FindNavigationPath(path, Centre(1), Centre(0), Centre(7), Centre(0), kNavRouteMode), 0);
    EXPECT_EQ(map.Stats().TriangleSearches, 0u);
    EXPECT_EQ(map.Stats().RegionFills, 1u);
    // Opening the wall joins both sides.
    map.SetTileShapeAndUpdate(4, 1, 0);
    EXPECT_EQ(map.FindNavigationPath(path, Centre(1), Centre(0), Centre(7), Centre(0), kNavRouteMode), 1);
    EXPECT_TRUE(navtest::CheckMesh(map, true));
}

TEST(NavRoute, OpeningAWallBetweenTwoValidRegionsJoinsThem)
{
    // The wall tile's corners and sides already exist (its neighbours differ),
    // so the edit changes only the triangles of that tile.
    NavigationSystemMap map;
    LoadText(map, {
                      "#########",
                      "#...#...#",
                      "#.#.#.#.#",
                      "#...#...#",
                      "#########",
                  });
    g_NavigationMover = Walker();
    NavigationPath path;
    ASSERT_EQ(map.FindNavigationPath(path, Centre(1), Centre(1), Centre(7), Centre(3), kNavRouteMode), 0);
    ASSERT_EQ(map.FindNavigationPath(path, Centre(7), Centre(1), Centre(5), Centre(3), kNavRouteMode), 1);
    map.SetTileShapeAndUpdate(4, 2, 0);
    EXPECT_EQ(map.FindNavigationPath(path, Centre(1), Centre(1), Centre(7), Centre(3), kNavRouteMode), 1);
    EXPECT_TRUE(navtest::CheckMesh(map, true));
}

TEST(NavRoute, ACheckerboardOfWallsUsesEveryRegionIdAndStaysRight)
{
    // 2,048 single-tile caves: far more than 299 region ids.
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(64, 64));
    navtest::LoadShapes(map, navtest::MakeCheckerboard(64, 64, 0, 8));
    map.RetriangulateWholeMap();
    g_NavigationMover = Walker();
    std::mt19937 rng(5);
    NavigationPath path;
    for (int q = 0; q < 1500; ++q) {
        int32_t sx = static_cast<int32_t>(rng() % 64), sy = static_cast<int32_t>(rng() % 64);
        int32_t gx = static_cast<int32_t>(rng() % 64), gy = static_cast<int32_t>(rng() % 64);
        if ((sx + sy) & 1) sx ^= 1;
        if ((gx + gy) & 1) gx ^= 1;
        const int expected = sx == gx && sy == gy ? 1 : 0;
        ASSERT_EQ(map.FindNavigationPath(path, Centre(sx), Centre(sy), Centre(gx), Centre(gy), kNavRouteMode), expected);
    }
    EXPECT_GT(map.Stats().RegionFills, 299u);
    EXPECT_TRUE(navtest::CheckMesh(map, false));
}

// A region fill applies the corner rule to the triangles it walks from its
// start, so the widths it leaves depend on which query came first. A game
// read back from a save starts from a whole rebuild with no query made, so
// the running game forgets its queries at every turn's end: after that both
// hold the same mesh and answer the next queries alike.
TEST(NavRoute, ForgettingTheQueriesLeavesTheMeshAWholeRebuildGives)
{
    const std::vector<uint8_t> caves = navtest::MakeCaves(48, 48, 77, 40);
    NavigationSystemMap played, readBack;
    for (NavigationSystemMap* map : {&played, &readBack}) {
        ASSERT_TRUE(map->Open(48, 48));
        navtest::LoadShapes(*map, caves);
        map->RetriangulateWholeMap();
    }
    g_NavigationMover = Walker();
    std::mt19937 rng(12);
    auto randomPoint = [&] { return static_cast<int32_t>(rng() % (48 * 256)); };
    NavigationPath path;
    for (int q = 0; q < 60; ++q) {
        const int32_t sx = randomPoint(), sy = randomPoint(), gx = randomPoint(), gy = randomPoint();
        played.FindNavigationPath(path, sx, sy, gx, gy, kNavRouteMode);
    }
    ASSERT_GT(played.Stats().RegionFills, 0u);
    // The queries left labels and corner widths a read-back game lacks.
    ASSERT_FALSE(navtest::SameMeshAndRegions(played, readBack));
    played.ForgetQueries();
    EXPECT_TRUE(navtest::SameMeshAndRegions(played, readBack));
    EXPECT_EQ(played.GetMapChanged(), 1) << "the route cache answers only after a new search";
    EXPECT_TRUE(navtest::CheckMesh(played, true));
    // The next turn's queries give the same paths and leave the same mesh.
    for (int q = 0; q < 60; ++q) {
        const int32_t sx = randomPoint(), sy = randomPoint(), gx = randomPoint(), gy = randomPoint();
        NavigationPath a, b;
        const int foundA = played.FindNavigationPath(a, sx, sy, gx, gy, q % 2 ? kNavRouteMode : 8192);
        const int foundB = readBack.FindNavigationPath(b, sx, sy, gx, gy, q % 2 ? kNavRouteMode : 8192);
        ASSERT_EQ(foundA, foundB) << "query " << q;
        ASSERT_EQ(a.Count, b.Count) << "query " << q;
        for (int32_t i = 0; i < a.Count; ++i) {
            EXPECT_EQ(a.Points[i].x, b.Points[i].x) << "query " << q << " point " << i;
            EXPECT_EQ(a.Points[i].y, b.Points[i].y) << "query " << q << " point " << i;
        }
    }
    EXPECT_TRUE(navtest::SameMeshAndRegions(played, readBack));
}

TEST(NavRoute, ThePreferredOfTheTwoSearchesReadsFromStartToGoal)
{
    std::mt19937 rng(31);
    int backwardWins = 0, forwardKept = 0;
    for (int round = 0; round < 40; ++round) {
        NavigationSystemMap map;
        ASSERT_TRUE(map.Open(40, 40));
        navtest::LoadShapes(map, navtest::MakeCaves(40, 40, 300 + static_cast<uint32_t>(round), 40));
        map.RetriangulateWholeMap();
        g_NavigationMover = Walker();
        for (int q = 0; q < 20; ++q) {
            const int32_t sx = static_cast<int32_t>(rng() % (40 * 256)), sy = static_cast<int32_t>(rng() % (40 * 256));
            const int32_t gx = static_cast<int32_t>(rng() % (40 * 256)), gy = static_cast<int32_t>(rng() % (40 * 256));
            const int32_t st = map.FindTriangleAt(sx, sy), gt = map.FindTriangleAt(gx, gy);
            if (!map.AreTrianglesInSameRegion(st, gt)) continue;
            map.SetSearchPositions(sx, sy, gx, gy);
            const int32_t forward = map.FindTriangleRoute(st, gt);
            ASSERT_GE(forward, 0);
            EXPECT_EQ(map.ForwardRoute()[0], st);
            EXPECT_EQ(map.ForwardRoute()[forward], gt);
            NavigationPath scratch;
            int64_t forwardLength = 0, backwardLength = 0;
            map.RouteToPath(sx, sy, gx, gy, map.ForwardRoute(), forward, scratch, forwardLength);
            const std::vector<int32_t> forwardRoute(map.ForwardRoute(), map.ForwardRoute() + forward + 1);
            map.SetSearchPositions(gx, gy, sx, sy);
            const int32_t backward = map.FindTriangleRouteBackward(st, gt);
            ASSERT_GE(backward, 0);
            EXPECT_EQ(map.BackwardRoute()[0], gt);
            EXPECT_EQ(map.BackwardRoute()[backward], st);
            map.RouteToPath(gx, gy, sx, sy, map.BackwardRoute(), backward, scratch, backwardLength);
            const std::vector<int32_t> backwardRoute(map.BackwardRoute(), map.BackwardRoute() + backward + 1);
            map.SetSearchPositions(sx, sy, gx, gy);
            const int32_t best = map.FindBestTriangleRoute(st, gt);
            const std::vector<int32_t> chosen(map.ForwardRoute(), map.ForwardRoute() + best + 1);
            if (backwardLength < forwardLength) {
                ++backwardWins;
                EXPECT_EQ(chosen, std::vector<int32_t>(backwardRoute.rbegin(), backwardRoute.rend()));
            } else {
                ++forwardKept;
                EXPECT_EQ(chosen, forwardRoute);
            }
        }
    }
    EXPECT_GT(backwardWins, 0);
    EXPECT_GT(forwardKept, 0);
}

TEST(NavRoute, PathLengthsAreRightAcrossTheWholeMap)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(256, 256));
    const int32_t t = map.FindTriangleAt(128, 128);
    NavigationPath path;
    int64_t length = 0;
    const int32_t route[1] = {t};
    // 254 tiles diagonally: the square of the difference passes 32 bits.
    EXPECT_EQ(map.RouteToPath(256, 256, 255 * 256, 255 * 256, route, 0, path, length), 1);
    EXPECT_EQ(length, static_cast<int64_t>(IntSqrt64(2ULL * 65024 * 65024)));
    EXPECT_EQ(path.Count, 1);
}

// Two corridors three tiles tall, joined at one end, with a rib two tiles
// tall every other column, alternately from the top and from the bottom: the
// taut path zigzags around the ribs' corners, far more often than a path
// record holds.
TEST(NavRoute, AVeryLongPathKeeps255CornersThenTheGoal)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(256, 9));
    for (int32_t y = 0; y < 9; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            const int32_t row = y < 4 ? y - 1 : y - 5;  // 0..2 inside a corridor
            const bool corridor = y != 0 && y != 4 && y != 8 && x > 0 && x < 255;
            const bool rib = x >= 4 && x <= 250 && ((x % 4 == 0 && row <= 1) || (x % 4 == 2 && row >= 1));
            const bool gap = y == 4 && x == 254;
            map.SetTileShape(x, y, (corridor && !rib) || gap ? 0 : 8);
        }
    }
    map.RetriangulateWholeMap();
    g_NavigationMover = Walker();
    NavigationPath path;
    const int32_t sx = Centre(1), sy = Centre(2), gx = Centre(1), gy = Centre(6);
    ASSERT_EQ(map.FindNavigationPath(path, sx, sy, gx, gy, kNavRouteMode), 1);
    ASSERT_EQ(path.Count, kNavPathMaxPoints);
    EXPECT_EQ(path.Points[255].x, gx);
    EXPECT_EQ(path.Points[255].y, gy);
    // The length counts the whole path, beyond the points kept: two corridor
    // lengths at least.
    const int32_t st = map.FindTriangleAt(sx, sy), gt = map.FindTriangleAt(gx, gy);
    map.SetSearchPositions(sx, sy, gx, gy);
    const int32_t last = map.FindBestTriangleRoute(st, gt);
    ASSERT_GT(last, 255);
    int64_t length = 0;
    map.RouteToPath(sx, sy, gx, gy, map.ForwardRoute(), last, path, length);
    EXPECT_GE(length, 2 * 252 * 256);
    int64_t kept = 0;
    int32_t ax = sx, ay = sy;
    for (int32_t i = 0; i < 255; ++i) {
        kept += NavLength(path.Points[i].x - ax, path.Points[i].y - ay);
        ax = path.Points[i].x;
        ay = path.Points[i].y;
    }
    EXPECT_LT(kept, length * 3 / 4);
    // Gate mode keeps 255 gates and the goal.
    ASSERT_EQ(map.FindNavigationPath(path, sx, sy, gx, gy, 8192), 1);
    EXPECT_EQ(path.Count, kNavMaxGates);
    EXPECT_EQ(path.Points[path.Count - 1].x, gx);
    EXPECT_EQ(path.Points[path.Count - 1].y, gy);
    EXPECT_EQ(map.Stats().FunnelBoundHits, 0u);
}

TEST(NavRoute, QueriesOutsideTheOuterSquareFindNothing)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(16, 16));
    g_NavigationMover = Walker();
    NavigationPath path;
    EXPECT_EQ(map.FindNavigationPath(path, -70000, 10, 300, 300, kNavRouteMode), 0);
    EXPECT_EQ(map.FindNavigationPath(path, 300, 300, 300, 400000, kNavRouteMode), 0);
    EXPECT_EQ(map.FindNavigationPath(path, 300, 300, INT32_MIN, INT32_MIN, 8192), 0);
    // A goal off the map but inside the square is never passable.
    EXPECT_EQ(map.FindNavigationPath(path, 300, 300, -300, 300, kNavRouteMode), 0);
}

// --- Gate mode -------------------------------------------------------------------

TEST(NavGates, NarrowingFromAnEndKeeps15TilesForTheWidth4096)
{
    RouteGate gate;
    gate.FirstX = 0;
    gate.FirstY = 0;
    gate.SecondX = 20 * 256;
    gate.SecondY = 0;
    gate.Side = 0;
    NavigationSystemMap::NarrowGateFromEnd(gate, 4096);
    EXPECT_EQ(gate.FirstX, 0);
    EXPECT_EQ(gate.SecondX, 15 * 256);
    gate.SecondX = 20 * 256;
    gate.Side = 1;
    NavigationSystemMap::NarrowGateFromEnd(gate, 4096);
    EXPECT_EQ(gate.SecondX, 20 * 256);
    EXPECT_EQ(gate.FirstX, 5 * 256);
    // A short gate stays.
    gate.FirstX = 0;
    gate.SecondX = 10 * 256;
    NavigationSystemMap::NarrowGateFromEnd(gate, 4096);
    EXPECT_EQ(gate.FirstX, 0);
    EXPECT_EQ(gate.SecondX, 10 * 256);
}

TEST(NavGates, NarrowingALongDiagonalGateKeepsItsLength)
{
    // 250 tiles diagonally: the 32-bit squares of the narrowing would wrap.
    RouteGate gate;
    gate.SecondX = 250 * 256;
    gate.SecondY = 250 * 256;
    NavigationSystemMap::NarrowGateFromEnd(gate, 4096);
    const int32_t kept = NavLength(gate.SecondX, gate.SecondY);
    EXPECT_NEAR(kept, 15 * 256, 15 * 256 / 100);
    EXPECT_EQ(gate.SecondX, gate.SecondY);
}

TEST(NavGates, NarrowingAroundACrossingKeeps8TilesOnEachSide)
{
    RouteGate gate;
    gate.FirstX = 0;
    gate.FirstY = 1000;
    gate.SecondX = 40 * 256;
    gate.SecondY = 1000;
    gate.CrossingX = 20 * 256;
    gate.CrossingY = 1000;
    NavigationSystemMap::NarrowGateAroundCrossing(gate, 4096);
    EXPECT_EQ(gate.FirstX, 12 * 256);
    EXPECT_EQ(gate.SecondX, 28 * 256);
    EXPECT_EQ(gate.FirstY, 1000);
    // A crossing near an end narrows from that end.
    gate.FirstX = 0;
    gate.SecondX = 40 * 256;
    gate.CrossingX = 3 * 256;
    gate.Side = 1;
    NavigationSystemMap::NarrowGateAroundCrossing(gate, 4096);
    EXPECT_EQ(gate.Side, 0);
    EXPECT_EQ(gate.FirstX, 0);
    EXPECT_EQ(gate.SecondX, 15 * 256);
}

TEST(NavGates, CrossingOfAGateWithALine)
{
    RouteGate gate;
    gate.FirstX = 0;
    gate.FirstY = 512;
    gate.SecondX = 1024;
    gate.SecondY = 512;
    int32_t x = 0, y = 0;
    ASSERT_TRUE(NavigationSystemMap::FindGateCrossing(gate, 300, 0, 300, 2000, x, y));
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 512);
    // Parallel, or crossing beyond the gate's ends: none.
    EXPECT_FALSE(NavigationSystemMap::FindGateCrossing(gate, 0, 0, 1000, 0, x, y));
    EXPECT_FALSE(NavigationSystemMap::FindGateCrossing(gate, 2000, 0, 2000, 100, x, y));
}

TEST(NavGates, FractionZeroPlacesEachPointOnTheKeptEndAnd16384IsClamped)
{
    GateRoute gates;
    gates.GoalX = 5000;
    gates.GoalY = 6000;
    gates.Count = 3;
    gates.Gates[0] = RouteGate{0, 0, 1024, 0, 0, 0, 0};
    gates.Gates[1] = RouteGate{0, 512, 1024, 512, 0, 0, 1};
    NavigationPath path;
    NavigationSystemMap::GateRouteToPath(gates, path, 0);
    ASSERT_EQ(path.Count, 3);
    EXPECT_EQ(path.Points[0].x, 0);
    EXPECT_EQ(path.Points[1].x, 1024);
    EXPECT_EQ(path.Points[2].x, 5000);
    EXPECT_EQ(path.Points[2].y, 6000);
    NavigationPath clamped, top;
    NavigationSystemMap::GateRouteToPath(gates, clamped, 16384);
    NavigationSystemMap::GateRouteToPath(gates, top, 16383);
    EXPECT_EQ(clamped.Points[0].x, top.Points[0].x);
    EXPECT_EQ(clamped.Points[0].x, 1023);
    EXPECT_EQ(clamped.Points[1].x, 1);
    NavigationSystemMap::GateRouteToPath(gates, path, 8192);
    EXPECT_EQ(path.Points[0].x, 512);
    EXPECT_EQ(path.Points[1].x, 512);
}

TEST(NavGates, AStraightCorridorYieldsFewGates)
{
    // One tile wide, alternating floor classes 0 and 2, so that the route
    // crosses many triangles in a straight line.
    std::string corridor = "#";
    for (int i = 0; i < 60; ++i) corridor += (i & 1) ? 'c' : '.';
    corridor += "#";
    NavigationSystemMap map;
    LoadText(map, {std::string(62, '#'), corridor, std::string(62, '#')}, {{'c', 2}});
    g_NavigationMover = Walker();
    NavigationPath path;
    ASSERT_EQ(map.FindNavigationPath(path, Centre(1), Centre(1), Centre(60), Centre(1), kNavRouteMode), 1);
    EXPECT_EQ(path.Count, 1);
    ASSERT_EQ(map.FindNavigationPath(path, Centre(1), Centre(1), Centre(60), Centre(1), 8192), 1);
    EXPECT_LE(path.Count, 3);
    EXPECT_EQ(path.Points[path.Count - 1].x, Centre(60));
    for (int32_t i = 0; i < path.Count; ++i) {
        EXPECT_GE(path.Points[i].y, 256);
        EXPECT_LE(path.Points[i].y, 512);
    }
}

TEST(NavGates, GatePointsStayOnTilesTheMoverReaches)
{
    std::mt19937 rng(8);
    for (int round = 0; round < 20; ++round) {
        NavigationSystemMap map;
        ASSERT_TRUE(map.Open(48, 48));
        navtest::LoadShapes(map, navtest::MakeCaves(48, 48, 900 + static_cast<uint32_t>(round), 42));
        map.RetriangulateWholeMap();
        g_NavigationMover = Walker();
        for (int q = 0; q < 20; ++q) {
            const int32_t sx = static_cast<int32_t>(rng() % 48), sy = static_cast<int32_t>(rng() % 48);
            const int32_t gx = static_cast<int32_t>(rng() % 48), gy = static_cast<int32_t>(rng() % 48);
            if (map.GetTileShape(sx, sy) != 0 || map.GetTileShape(gx, gy) != 0) continue;
            const std::vector<uint8_t> reached = navtest::ReachableTiles(map, sx, sy);
            NavigationPath path;
            const int found = map.FindNavigationPath(path, Centre(sx), Centre(sy), Centre(gx), Centre(gy), 8192);
            ASSERT_EQ(found != 0, reached[static_cast<size_t>(gy) * 48 + gx] != 0);
            if (!found) continue;
            EXPECT_EQ(path.Points[path.Count - 1].x, Centre(gx));
            for (int32_t i = 0; i < path.Count; ++i) {
                // Each gate point lies on a mesh edge between reached tiles
                // (or on their border with a wall).
                const int32_t px = path.Points[i].x, py = path.Points[i].y;
                bool nearReached = false;
                for (int dy = -1; dy <= 0 && !nearReached; ++dy) {
                    for (int dx = -1; dx <= 0 && !nearReached; ++dx) {
                        const int32_t tx = (px + dx) >> 8, ty = (py + dy) >> 8;
                        if (tx >= 0 && ty >= 0 && tx < 48 && ty < 48) nearReached = reached[static_cast<size_t>(ty) * 48 + tx] != 0;
                    }
                }
                EXPECT_TRUE(nearReached) << "gate point (" << px << "," << py << ")";
            }
        }
    }
}

} // namespace

// The availability question answers what the full route question answers,
// for movers of every permission on a map of walls, water, lava, locked
// regions and doors, whether the route cache holds the question or not; and
// it leaves the cache answering as it did.
TEST(NavRoute, AvailabilityAgreesWithTheFullSearchAndKeepsTheCache)
{
    std::vector<std::string> rows(24, std::string(24, '.'));
    std::mt19937 rng(47);
    const char kinds[] = "..........##~~L!DdO";
    for (std::string& row : rows)
        for (char& c : row) c = kinds[rng() % (sizeof kinds - 1)];
    const std::map<char, uint8_t> legend = {{'~', 1}, {'L', 3}, {'!', 4}, {'D', 0x10}, {'d', 0x14}, {'O', 0x22}};
    NavigationSystemMap asked, plain;
    LoadText(asked, rows, legend);
    LoadText(plain, rows, legend);
    int reachable = 0, unreachable = 0;
    for (int moverKind = 0; moverKind < 4; ++moverKind) {
        NavigationMover mover = Walker(1 + moverKind % 2);
        mover.MayEnterClass1 = moverKind & 1;
        mover.MayEnterClass3 = (moverKind >> 1) & 1;
        mover.IgnoringDoors = moverKind == 3;
        g_NavigationMover = mover;
        for (int pair = 0; pair < 150; ++pair) {
            const int32_t sx = Centre(int32_t(rng() % 24)), sy = Centre(int32_t(rng() % 24));
            const int32_t gx = Centre(int32_t(rng() % 24)), gy = Centre(int32_t(rng() % 24));
            NavigationPath expected, got;
            plain.FindNavigationPath(expected, sx, sy, gx, gy, kNavRouteMode);
            // Every third question is first asked in full, so that the
            // cache holds it.
            if (pair % 3 == 0) asked.FindNavigationPath(got, sx, sy, gx, gy, kNavRouteMode);
            EXPECT_EQ(asked.IsRouteAvailable(sx, sy, gx, gy), expected.Count > 0 ? 1 : 0) << pair;
            // The full question after it gives the same path as on a map
            // that was never asked the availability question.
            asked.FindNavigationPath(got, sx, sy, gx, gy, kNavRouteMode);
            ASSERT_EQ(got.Count, expected.Count) << pair;
            for (int32_t i = 0; i < got.Count; ++i) {
                EXPECT_EQ(got.Points[i].x, expected.Points[i].x) << pair;
                EXPECT_EQ(got.Points[i].y, expected.Points[i].y) << pair;
            }
            (expected.Count > 0 ? reachable : unreachable) += 1;
        }
    }
    // Both answers occur often enough to mean something.
    EXPECT_GT(reachable, 100);
    EXPECT_GT(unreachable, 100);
}

TEST(NavRoute, EveryEdgeMayBeCrossedSoAGapOfOneTileLetsARouteThrough)
{
    // A wall down column 5 with a gap of w tiles ending on row 3; the route
    // from the bottom left to the bottom right goes through the gap, pulled
    // taut around the two corners under it. Every search is made for the
    // smallest mover, so the narrowest gap passes as well as the widest.
    for (int32_t w : {1, 2, 3}) {
        std::vector<std::string> rows(9, std::string(11, '.'));
        for (int32_t y = 0; y < 9; ++y)
            if (y < 4 - w || y > 3) rows[size_t(y)][5] = '#';
        NavigationSystemMap map;
        LoadText(map, rows);
        g_NavigationMover = Walker();
        NavigationPath path;
        ASSERT_EQ(map.FindNavigationPath(path, Centre(1), Centre(7), Centre(9), Centre(7), kNavRouteMode), 1) << w;
        ASSERT_EQ(path.Count, 3) << w;
        EXPECT_EQ(path.Points[0].x, 5 * 256) << w;
        EXPECT_EQ(path.Points[0].y, 4 * 256) << w;
        EXPECT_EQ(path.Points[1].x, 6 * 256) << w;
        EXPECT_EQ(path.Points[1].y, 4 * 256) << w;
        EXPECT_EQ(path.Points[2].x, Centre(9)) << w;
        EXPECT_EQ(path.Points[2].y, Centre(7)) << w;
        EXPECT_EQ(map.IsRouteAvailable(Centre(1), Centre(6), Centre(9), Centre(6)), 1) << w;
    }
}
