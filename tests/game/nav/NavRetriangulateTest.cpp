// Re-triangulation: the mesh stays equal to the tile bytes through random
// edits of every kind, on maps from one tile to 256 x 256, and route answers
// stay equal to a tile-level search.
#include "game/nav/NavigationSystemMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "NavTestSupport.h"

namespace {

// Edits tile bytes on generated and hand-made maps and checks after the edits that the mesh still
// matches the bytes. Tile writes come in two forms: one stores the byte and rebuilds around it,
// the other only stores it, so a whole-map or area rebuild must follow before the mesh is checked.
// Random tests also send routes through CheckRandomRoute, which sets the global mover, works out
// the reachable tiles and compares them with the path search. Other tests build two maps in
// different ways and compare the results, or read the map's counters to tell which kind of work
// was done.
struct EditCase {
    int32_t width;
    int32_t height;
    int edits;
    uint32_t seed;
};

// GoogleTest finds this overload through the type's namespace and uses it to print the parameter.
// The seed is not shown, so the two 64x64 cases print alike.
void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height;
}

// Asks a route between two random tiles that are neither walls nor doors
// and compares the answer with the tile search; a found path must end at
// the goal and each leg must stay on tiles the mover can reach.
void CheckRandomRoute(NavigationSystemMap& map, std::mt19937& rng)
{
    // Floor tiles have no never-passable bit and a byte below 16; door bytes start at 16. The
    // search gives up after 50 tries, so a map with little or no floor cannot hang the test.
    auto pickTile = [&](int32_t& x, int32_t& y) {
        for (int tries = 0; tries < 50; ++tries) {
            x = static_cast<int32_t>(rng() % map.Width());
            y = static_cast<int32_t>(rng() % map.Height());
            const uint8_t s = map.GetTileShape(x, y);
            if (!(s & kNavShapeNeverPassable) && s < 16) return true;
        }
        return false;
    };
    int32_t sx, sy, gx, gy;
    // Finding no usable tile is not a failure: the route check is skipped for this round.
    if (!pickTile(sx, sy) || !pickTile(gx, gy)) return;
    g_NavigationMover = navtest::RandomMover(rng);
    // Anywhere inside the tiles, corners and sides included.
    const int32_t fsx = sx * 256 + static_cast<int32_t>(rng() % 257), fsy = sy * 256 + static_cast<int32_t>(rng() % 257);
    // The offset runs from 0 to 256 inclusive, and 256 is already the next tile's first unit: tile
    // 3 with offset 256 gives 1024, and 1024 >> 8 is 4.
    const int32_t fgx = gx * 256 + static_cast<int32_t>(rng() % 257), fgy = gy * 256 + static_cast<int32_t>(rng() % 257);
    // A point on a tile's far side belongs to the next tile: ask from the
    // tile the point lies in.
    const int32_t tsx = std::min(fsx >> 8, map.Width() - 1), tsy = std::min(fsy >> 8, map.Height() - 1);
    // The clamp matters on the far edge: on a map 8 wide, tile 7 with offset 256 gives 2048 >> 8 =
    // 8, which is no column, so tile 7 is used.
    const int32_t tgx = std::min(fgx >> 8, map.Width() - 1), tgy = std::min(fgy >> 8, map.Height() - 1);
    const uint8_t ss = map.GetTileShape(tsx, tsy), gs = map.GetTileShape(tgx, tgy);
    // A point on a border between a usable tile and a wall or door is
    // ambiguous for the tile search: use the tile centres then.
    int32_t qsx = fsx, qsy = fsy, qgx = fgx, qgy = fgy;
    int32_t bsx = tsx, bsy = tsy, bgx = tgx, bgy = tgy;
    if ((ss & kNavShapeNeverPassable) || ss >= 16 || fsx % 256 == 0 || fsy % 256 == 0 || fsx % 256 == 256) {
        // The tile from pickTile is known to be floor, while the one the point fell into may not
        // be. Query point and search tile move together, so both searches start from the same
        // place.
        qsx = sx * 256 + 128;
        qsy = sy * 256 + 128;
        bsx = sx;
        bsy = sy;
    }
    if ((gs & kNavShapeNeverPassable) || gs >= 16 || fgx % 256 == 0 || fgy % 256 == 0) {
        qgx = gx * 256 + 128;
        qgy = gy * 256 + 128;
        bgx = gx;
        bgy = gy;
    }
    // The result is one byte per tile, row by row, hence the index y * width + x. It is used
    // twice: for the expected answer and for checking each leg.
    const std::vector<uint8_t> reached = navtest::ReachableTiles(map, bsx, bsy);
    const bool expected = reached[static_cast<size_t>(bgy) * map.Width() + bgx] != 0;
    NavigationPath path;
    const int found = map.FindNavigationPath(path, qsx, qsy, qgx, qgy, kNavRouteMode);
    ASSERT_EQ(found != 0, expected) << "route (" << qsx << "," << qsy << ")-(" << qgx << "," << qgy << ")";
    if (!found) return;
    // Stops here on an empty path, since the next lines index Count - 1.
    ASSERT_GT(path.Count, 0);
    EXPECT_EQ(path.Points[path.Count - 1].x, qgx);
    EXPECT_EQ(path.Points[path.Count - 1].y, qgy);
    // The path's points do not begin with the start, so the first leg runs from the query's start
    // to point 0 and each later leg from the point before.
    int32_t ax = qsx, ay = qsy;
    for (int32_t i = 0; i < path.Count; ++i) {
        ASSERT_TRUE(navtest::LegStaysOnReachedTiles(map, reached, ax, ay, path.Points[i].x, path.Points[i].y));
        ax = path.Points[i].x;
        ay = path.Points[i].y;
    }
}

class NavRandomEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(NavRandomEdits, KeepTheMeshEqualToTheTilesAndRoutesEqualToATileSearch)
{
    const EditCase c = GetParam();
    // One seed drives both the edits and the caves, so a failing case repeats exactly.
    std::mt19937 rng(c.seed);
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(c.width, c.height));
    navtest::LoadShapes(map, navtest::MakeCaves(c.width, c.height, c.seed));
    map.RetriangulateWholeMap();
    ASSERT_TRUE(navtest::CheckMesh(map, true));
    for (int edit = 0; edit < c.edits; ++edit) {
        const int32_t x = static_cast<int32_t>(rng() % c.width);
        const int32_t y = static_cast<int32_t>(rng() % c.height);
        map.SetTileShapeAndUpdate(x, y, navtest::RandomShape(rng));
        ASSERT_TRUE(navtest::CheckMesh(map, true)) << "after edit " << edit << " at (" << x << "," << y << ")";
        // Starts with edit 0, so a case of 100 edits asks 34 routes.
        if (edit % 3 == 0) {
            CheckRandomRoute(map, rng);
            // A fatal assertion inside a helper returns only from the helper. Without this test
            // the loop would go on after a failed route.
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_EQ(map.Stats().WalkScans, 0u);
    EXPECT_EQ(map.Stats().WholeMapFallbacks, 0u);
    EXPECT_EQ(map.Stats().MeshFailures, 0u);
    EXPECT_EQ(map.Stats().FunnelBoundHits, 0u);
}

// 10,000 edits in all, most on the larger maps.
INSTANTIATE_TEST_SUITE_P(Maps, NavRandomEdits,
                         ::testing::Values(EditCase{1, 1, 100, 1}, EditCase{2, 2, 200, 2}, EditCase{3, 3, 300, 3},
                                           EditCase{1, 9, 200, 4}, EditCase{9, 1, 200, 5}, EditCase{4, 6, 500, 6},
                                           EditCase{8, 8, 1000, 7}, EditCase{13, 7, 1000, 8},
                                           EditCase{16, 16, 1500, 9}, EditCase{32, 20, 1500, 10},
                                           EditCase{64, 64, 1500, 11}, EditCase{64, 64, 2000, 12}));

TEST(NavRetriangulate, ClusteredEditsOnA256MapKeepTheMeshEqualToTheTiles)
{
    std::mt19937 rng(256);
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(256, 256));
    navtest::LoadShapes(map, navtest::MakeCaves(256, 256, 99));
    map.RetriangulateWholeMap();
    ASSERT_TRUE(navtest::CheckMesh(map, false));
    int32_t cx = 0, cy = 0;
    for (int edit = 0; edit < 2000; ++edit) {
        // A new centre every 25 edits gives 80 clusters, so many edits land on or beside tiles
        // changed shortly before.
        if (edit % 25 == 0) {
            cx = static_cast<int32_t>(rng() % 256);
            cy = static_cast<int32_t>(rng() % 256);
        }
        // The offset is -4 to 4, giving a 9 x 9 patch around the centre. Near the map's edge the
        // clamp gathers edits on column 0 or 255.
        const int32_t x = std::clamp(cx + static_cast<int32_t>(rng() % 9) - 4, 0, 255);
        const int32_t y = std::clamp(cy + static_cast<int32_t>(rng() % 9) - 4, 0, 255);
        map.SetTileShapeAndUpdate(x, y, navtest::RandomShape(rng));
        // True at edits 99, 199 and so on to 1999, so the last edit is checked too. That makes 20
        // mesh checks with 5 routes each.
        if (edit % 100 == 99) {
            ASSERT_TRUE(navtest::CheckMesh(map, false)) << "after edit " << edit;
            for (int q = 0; q < 5; ++q) {
                CheckRandomRoute(map, rng);
                if (HasFatalFailure()) return;
            }
        }
    }
    EXPECT_EQ(map.Stats().WalkScans, 0u);
    EXPECT_EQ(map.Stats().WholeMapFallbacks, 0u);
    EXPECT_EQ(map.Stats().MeshFailures, 0u);
}

TEST(NavRetriangulate, SettingATileAndBackLeavesNoVertexAtItsCorners)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(16, 16));
    map.SetTileShapeAndUpdate(7, 7, 8);
    // Points are looked up by tile corner, not by map unit: (8, 8) is the far corner of tile (7,
    // 7).
    EXPECT_GE(map.FindPointAt(8, 8), 0);
    map.SetTileShapeAndUpdate(7, 7, 0);
    for (auto [x, y] : {std::pair{7, 7}, {8, 7}, {7, 8}, {8, 8}}) EXPECT_EQ(map.FindPointAt(x, y), -1);
    // The map's own four corners and four points beyond the grid, the same four that the
    // checkerboard test adds to 257 * 257.
    EXPECT_EQ(map.PointsInUse(), 8);
    EXPECT_TRUE(navtest::CheckMesh(map, true));
}

TEST(NavRetriangulate, TheSameByteAgainChangesNothing)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(16, 16));
    map.SetTileShapeAndUpdate(5, 6, 8);
    NavigationPath path;
    g_NavigationMover = NavigationMover{};
    // The query brings the changed flag back to 0, as the next line confirms. A later 1 could then
    // come only from the repeated write.
    map.FindNavigationPath(path, 256, 256, 3000, 3000, kNavRouteMode);
    ASSERT_EQ(map.GetMapChanged(), 0);
    // Taken after the first write, which does its own rebuild and must not count against the
    // second.
    const uint64_t before = map.Stats().Retriangulations;
    map.SetTileShapeAndUpdate(5, 6, 8);
    EXPECT_EQ(map.Stats().Retriangulations, before);
    EXPECT_EQ(map.GetMapChanged(), 0);
    // Writes off the map do nothing.
    map.SetTileShapeAndUpdate(16, 0, 8);
    map.SetTileShapeAndUpdate(-1, 3, 8);
    EXPECT_EQ(map.Stats().Retriangulations, before);
}

// The mesh of a map rebuilt whole, slot by slot.
bool SameMesh(const NavigationSystemMap& a, const NavigationSystemMap& b)
{
    // Equal high-water marks also let the loops use an index from one map on the other.
    if (a.TriangleHighWater() != b.TriangleHighWater() || a.PointHighWater() != b.PointHighWater()) return false;
    for (int32_t t = 0; t < a.TriangleHighWater(); ++t) {
        const NavTriangle& x = a.Triangle(t);
        const NavTriangle& y = b.Triangle(t);
        if (std::memcmp(x.Vertex, y.Vertex, sizeof x.Vertex) || x.Shape != y.Shape) return false;
        // A free slot must still agree in vertices and shape, but its neighbours are not compared.
        if (x.Shape != kNavShapeFree && std::memcmp(x.Neighbour, y.Neighbour, sizeof x.Neighbour)) return false;
    }
    for (int32_t p = 0; p < a.PointHighWater(); ++p) {
        if (a.Point(p).x != b.Point(p).x || a.Point(p).y != b.Point(p).y) return false;
    }
    return true;
}

TEST(NavRetriangulate, EditsOnTheBorderOrItsMarginRebuildTheWholeMap)
{
    const std::vector<uint8_t> caves = navtest::MakeCaves(20, 15, 5);
    // On a 20 x 15 map the first four tiles lie on the left, top, right and bottom border. (18, 5)
    // and (5, 13) lie one tile in from the right and bottom.
    for (auto [x, y] : {std::pair{0, 7}, {7, 0}, {19, 7}, {7, 14}, {18, 5}, {5, 13}}) {
        NavigationSystemMap edited, whole;
        ASSERT_TRUE(edited.Open(20, 15));
        ASSERT_TRUE(whole.Open(20, 15));
        navtest::LoadShapes(edited, caves);
        edited.RetriangulateWholeMap();
        // The byte must differ from the present one, because writing the same byte again rebuilds
        // nothing.
        const uint8_t shape = edited.GetTileShape(x, y) == 8 ? 0 : 8;
        edited.SetTileShapeAndUpdate(x, y, shape);
        navtest::LoadShapes(whole, caves);
        whole.SetTileShape(x, y, shape);
        whole.RetriangulateWholeMap();
        // Slots are compared by number, so a mesh of the same form but numbered differently would
        // fail.
        EXPECT_TRUE(SameMesh(edited, whole)) << "edit at (" << x << "," << y << ")";
    }
}

TEST(NavRetriangulate, ACheckerboardIsOneRectanglePerTileAndFillsTheCapacity)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(256, 256));
    // Side neighbours alternate between 0 and 8, so no two tiles can share a larger rectangle and
    // each grid corner is needed.
    navtest::LoadShapes(map, navtest::MakeCheckerboard(256, 256, 0, 8));
    map.RetriangulateWholeMap();
    EXPECT_EQ(map.PointsInUse(), 257 * 257 + 4);
    EXPECT_EQ(map.PointCapacity(), 66053);
    // Two triangles for each of the 65,536 tiles make 131,072. The ring between the map's 1,024
    // border points and the four outer points adds 1,024 + 4 = 1,028.
    EXPECT_EQ(map.TrianglesInUse(), 132100);
    EXPECT_EQ(map.TriangleCapacity(), 132100);
    EXPECT_TRUE(navtest::CheckMesh(map, false));
    EXPECT_EQ(map.Stats().MeshFailures, 0u);
}

TEST(NavRetriangulate, LargerAreasRebuildFromTheirTiles)
{
    std::mt19937 rng(77);
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(40, 30));
    navtest::LoadShapes(map, navtest::MakeCaves(40, 30, 3));
    map.RetriangulateWholeMap();
    for (int round = 0; round < 200; ++round) {
        const int32_t x0 = 1 + static_cast<int32_t>(rng() % 30), y0 = 1 + static_cast<int32_t>(rng() % 20);
        // The far corner is exclusive and at least one past the near one, so the area is never
        // empty. The last tile written is (37, 27), clear of the border and of the margin inside
        // it.
        const int32_t x1 = std::min(x0 + 1 + static_cast<int32_t>(rng() % 8), 38);
        const int32_t y1 = std::min(y0 + 1 + static_cast<int32_t>(rng() % 8), 28);
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                // Stores the byte only, so the mesh lags behind the tiles until the area rebuild
                // below, which covers each tile written here.
                if (rng() % 3 == 0) map.SetTileShape(x, y, navtest::RandomShape(rng));
            }
        }
        // Corners in any order.
        if (round % 2) {
            map.RetriangulateArea(x1, y1, x0, y0);
        } else {
            map.RetriangulateArea(x0, y1, x1, y0);
        }
        ASSERT_TRUE(navtest::CheckMesh(map, true)) << "round " << round;
        CheckRandomRoute(map, rng);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(map.Stats().WholeMapFallbacks, 0u);
}

// An area over tiles whose old triangles carry the byte that a rectangle of
// the area takes, next to a tile written without a rebuild: every point
// ends with the byte a whole-map rebuild gives it, and the mesh is whole.
TEST(NavRetriangulate, AnAreaRebuildGivesTheBytesOfAWholeMapRebuild)
{
    // Both maps get the same bytes and differ only in the last rebuild. The corners (18, 6) and
    // (12, 2) span columns 12 to 17 and rows 2 to 5, so tile (14, 1) stays outside the area.
    auto build = [](NavigationSystemMap& map, bool whole) {
        ASSERT_TRUE(map.Open(21, 10));
        map.SetTileShapeAndUpdate(14, 3, 0xAF);
        map.SetTileShapeAndUpdate(14, 1, 0xA0);
        map.SetTileShapeAndUpdate(17, 3, 0xEA);
        map.SetTileShape(15, 3, 0xEA);
        if (whole)
            map.RetriangulateWholeMap();
        else
            map.RetriangulateArea(18, 6, 12, 2);
    };
    NavigationSystemMap area;
    NavigationSystemMap whole;
    build(area, false);
    build(whole, true);
    // An assertion that fails in the lambda leaves only the lambda, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;
    EXPECT_TRUE(navtest::CheckMesh(area, true));
    EXPECT_EQ(area.Stats().MeshFailures, 0u);
    EXPECT_EQ(area.Stats().WholeMapFallbacks, 0u) << "rebuilt as an area";
    // Every tile's centre and quarter points.
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 21; ++x) {
            // The same offset serves x and y, so the three samples lie along the tile's diagonal.
            for (int32_t q : {64, 128, 192}) {
                const int32_t a = area.FindTriangleAt(x * 256 + q, y * 256 + q);
                const int32_t w = whole.FindTriangleAt(x * 256 + q, y * 256 + q);
                ASSERT_GE(a, 0);
                ASSERT_GE(w, 0);
                // The two meshes may number their triangles differently, so only the bytes are
                // compared.
                EXPECT_EQ(area.Triangle(a).Shape, whole.Triangle(w).Shape) << "tile (" << x << "," << y << ") at " << q;
            }
        }
    }
}

TEST(NavRetriangulate, AnEmptyAreaOrANegativeCornerOnlyMarksTheMapChanged)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(16, 16));
    NavigationPath path;
    map.FindNavigationPath(path, 256, 256, 512, 512, kNavRouteMode);
    ASSERT_EQ(map.GetMapChanged(), 0);
    const uint64_t before = map.Stats().Retriangulations;
    map.RetriangulateArea(5, 5, 5, 9);
    EXPECT_EQ(map.GetMapChanged(), 1);
    // The flag is already 1 from the call before, so this negative corner and the area of no
    // height below are judged by the rebuild counter.
    map.RetriangulateArea(-1, 5, 3, 9);
    map.RetriangulateArea(4, 6, 9, 6);
    EXPECT_EQ(map.Stats().Retriangulations, before);
    EXPECT_TRUE(navtest::CheckMesh(map, true));
}

} // namespace
