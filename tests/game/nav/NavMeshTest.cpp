// The triangle mesh: its starting form, vertex insertion, flips, point
// location and its tie-break, on small maps.
#include "game/nav/NavigationSystemMap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "NavTestSupport.h"

namespace {

int DegreeOf(NavigationSystemMap& map, int32_t x, int32_t y)
{
    int count = 0;
    const int32_t p = map.FindPointAt(x, y);
    for (int32_t t = 0; t < map.TriangleHighWater(); ++t) {
        if (!map.IsTriangleLive(t)) continue;
        for (int i = 0; i < 3; ++i) count += map.Triangle(t).Vertex[i] == p;
    }
    return count;
}

TEST(NavMesh, OpenedMapOfZeroBytesHasOnlyItsCornersAndIsZeroInside)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(20, 12));
    EXPECT_EQ(map.PointsInUse(), 8);  // the outer square and the map's corners
    EXPECT_EQ(map.TrianglesInUse(), 10);
    EXPECT_TRUE(navtest::CheckMesh(map, true));
    EXPECT_EQ(map.GetChecksum(), 20u + 12u + 1u);
    EXPECT_EQ(map.Stats().WalkScans, 0u);
}

TEST(NavMesh, RefusesSizesOutsideOneTo256)
{
    NavigationSystemMap map;
    for (auto size : {std::pair{0, 5}, {5, 0}, {257, 4}, {4, 257}, {-1, 3}}) {
        EXPECT_FALSE(map.Open(size.first, size.second));
        EXPECT_FALSE(map.IsOpen());
        EXPECT_EQ(map.GetChecksum(), 0u);
    }
    EXPECT_TRUE(map.Open(1, 1));
    EXPECT_TRUE(navtest::CheckMesh(map, true));
    EXPECT_TRUE(map.Open(256, 256));
    EXPECT_TRUE(navtest::CheckMesh(map, false));
}

TEST(NavMesh, InitialiseMeshIsTheOuterSquare)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(4, 4));
    map.InitialiseMesh();
    ASSERT_EQ(map.TrianglesInUse(), 2);
    const NavTriangle& t0 = map.Triangle(0);
    EXPECT_EQ(t0.Vertex[0], 3);
    EXPECT_EQ(t0.Vertex[1], 1);
    EXPECT_EQ(t0.Vertex[2], 0);
    EXPECT_EQ(t0.Neighbour[0], 1);
    EXPECT_EQ(t0.Neighbour[1], -1);
    EXPECT_EQ(t0.Shape, kNavShapeOutside);
    EXPECT_EQ(map.Triangle(1).Neighbour[0], 0);
    EXPECT_EQ(map.Point(2).x, 1280);
    EXPECT_EQ(map.Point(2).y, 1280);
    EXPECT_EQ(map.HullRing().size(), 4u);
}

TEST(NavMesh, InsertVertexAtAVertexChangesNothingAndOnAnEdgeMakesFourTriangles)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(8, 8));
    const int32_t triangles = map.TrianglesInUse();
    EXPECT_EQ(map.InsertVertex(0, 0), map.FindPointAt(0, 0));
    EXPECT_EQ(map.TrianglesInUse(), triangles);
    // (4, 0) lies on the map's top side, an edge of the mesh.
    ASSERT_GE(map.InsertVertex(4, 0), 0);
    EXPECT_EQ(DegreeOf(map, 4, 0), 4);
    EXPECT_EQ(map.TrianglesInUse(), triangles + 2);
    // Off the map rectangle nothing is inserted.
    EXPECT_EQ(map.InsertVertex(9, 3), -1);
    EXPECT_EQ(map.InsertVertex(-1, 3), -1);
}

TEST(NavMesh, InsertVertexInsideATriangleSplitsItInThree)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(8, 8));
    // The map is two triangles of byte 0; (1, 3) lies strictly inside one.
    int32_t inside = 0;
    for (int32_t t = 0; t < map.TriangleHighWater(); ++t) {
        if (map.IsTriangleLive(t) && map.Triangle(t).Shape == 0) ++inside;
    }
    ASSERT_EQ(inside, 2);
    ASSERT_GE(map.InsertVertex(1, 3), 0);
    EXPECT_EQ(DegreeOf(map, 1, 3), 3);
    inside = 0;
    for (int32_t t = 0; t < map.TriangleHighWater(); ++t) {
        if (map.IsTriangleLive(t) && map.Triangle(t).Shape == 0) ++inside;
    }
    EXPECT_EQ(inside, 4);
}

TEST(NavMesh, FindTriangleAtACornerOfFourTrianglesTakesTheOneTowardIncreasingXAndY)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(8, 8));
    map.SetTileShapeAndUpdate(3, 3, 8);
    map.SetTileShapeAndUpdate(4, 4, 8);
    // (4, 4) is a corner of the walls (3, 3) and (4, 4): the triangle toward
    // increasing x and y covers tile (4, 4).
    const int32_t t = map.FindTriangleAt(4 * 256, 4 * 256);
    ASSERT_GE(t, 0);
    EXPECT_EQ(map.Triangle(t).Shape, 8);
    // On the wall's top side (an edge) it is the triangle below the edge.
    const int32_t u = map.FindTriangleAt(4 * 256 + 100, 4 * 256);
    ASSERT_GE(u, 0);
    EXPECT_EQ(map.Triangle(u).Shape, 8);
    // On its left side it is the triangle to the right.
    const int32_t w = map.FindTriangleAt(4 * 256, 4 * 256 + 100);
    EXPECT_EQ(map.Triangle(w).Shape, 8);
    // The same answer whatever the start cache held before.
    for (int32_t x : {0, 2000, 1000}) {
        map.LocateTriangle(x, x);
        EXPECT_EQ(map.FindTriangleAt(4 * 256, 4 * 256), t);
    }
}

TEST(NavMesh, PointsOutsideTheOuterSquareLocateNothing)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(8, 8));
    EXPECT_EQ(map.LocateTriangle(-256 * 256 - 1, 0), -1);
    EXPECT_EQ(map.FindTriangleAt(0, 1280 * 256 + 1), -1);
    EXPECT_EQ(map.FindTriangleAt(INT32_MIN, INT32_MAX), -1);
    EXPECT_GE(map.FindTriangleAt(-256 * 256, -256 * 256), 0);
    EXPECT_EQ(map.Triangle(map.FindTriangleAt(-1000, 5)).Shape, kNavShapeOutside);
}

TEST(NavMesh, FlipsAcrossConstrainedOrConcaveEdgesAreRefused)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(8, 8));
    // An edge on the outer boundary has no neighbour.
    int32_t outer = map.HullRing()[0];
    int boundaryEdge = 0;
    while (map.Triangle(outer).Neighbour[boundaryEdge] >= 0) ++boundaryEdge;
    EXPECT_EQ(map.FlipEdge(outer, boundaryEdge), 0);
    // Find an interior edge of the map with a convex quadrilateral, flip it
    // and flip it back; then a non-convex one is refused and changes nothing.
    int flipped = 0, refused = 0;
    for (int32_t t = 0; t < map.TriangleHighWater(); ++t) {
        if (!map.IsTriangleLive(t)) continue;
        for (int e = 0; e < 3; ++e) {
            const NavTriangle before = map.Triangle(t);
            if (before.Neighbour[e] < 0) continue;
            const NavTriangle neighbourBefore = map.Triangle(before.Neighbour[e]);
            // A flip between different bytes would move the border between them.
            if (neighbourBefore.Shape != before.Shape) continue;
            if (map.FlipEdge(t, e)) {
                ++flipped;
                map.BuildHullRing();
                EXPECT_TRUE(navtest::CheckMesh(map, true));
            } else {
                ++refused;
                const NavTriangle& after = map.Triangle(t);
                EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
                EXPECT_EQ(std::memcmp(&map.Triangle(before.Neighbour[e]), &neighbourBefore, sizeof before), 0);
            }
        }
    }
    EXPECT_GT(flipped, 0);
    EXPECT_GT(refused, 0);
}

TEST(NavMesh, ShouldFlipOnlyBetweenEqualBytesToAStrictlyShorterDiagonal)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(16, 16));
    map.SetTileShapeAndUpdate(5, 5, 8);
    for (int32_t t = 0; t < map.TriangleHighWater(); ++t) {
        if (!map.IsTriangleLive(t)) continue;
        for (int e = 0; e < 3; ++e) {
            const int32_t n = map.Triangle(t).Neighbour[e];
            if (n >= 0 && map.Triangle(n).Shape != map.Triangle(t).Shape) {
                EXPECT_EQ(map.ShouldFlipEdge(t, e), 0);
            }
        }
    }
    // After a flip pass no edge wants flipping inside the area it covered.
    map.RunFlipPass(0, 0, 16, 16);
    EXPECT_TRUE(navtest::CheckMesh(map, true));
}

TEST(NavMesh, InsertSegmentMakesTheSegmentAChainOfEdges)
{
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(8, 8));
    ASSERT_GE(map.InsertVertex(3, 3), 0);
    ASSERT_GE(map.InsertVertex(5, 5), 0);
    ASSERT_TRUE(map.InsertSegment(3, 3, 5, 5));
    int32_t t;
    int e;
    ASSERT_TRUE(map.FindVertexEdgeToward(3, 3, 5, 5, t, e));
    EXPECT_EQ(map.Triangle(t).Vertex[(e + 1) % 3], map.FindPointAt(5, 5));
}

} // namespace
