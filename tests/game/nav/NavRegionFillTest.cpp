// Region fills: a fill walks the ring of triangles around each point at
// most once and remembers which rings it walked; what it remembers must not
// carry into a later fill, or that fill would leave widths out.
#include "game/nav/NavigationSystemMap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "NavTestSupport.h"

namespace {

// A map that filled its regions in an earlier turn and forgot them, and a
// map rebuilt from the same tiles that never filled any, make the same
// queries, the same edit (a wall opened, which splits and joins regions and
// fills them again) and more queries: both must end with the same widths
// and labels. Several cave maps and query counts. (The rebuilt map proves
// nothing alone: without a first turn it fills as the played map should.)
TEST(NavRegionFill, AFillWalksTheRingsAnEarlierFillWalkedAgain)
{
    struct Case {
        uint32_t seed;
        int queries;
    };
    const Case cases[] = {{77, 60}, {5, 20}, {123, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        // Caves whose floors mix class 0 and class 1 tiles, so that many
        // points lie inside the floor with passable triangles all round:
        // the rings the corner rule widens.
        std::vector<uint8_t> caves = navtest::MakeCaves(48, 48, c.seed, 40);
        for (size_t i = 0; i < caves.size(); ++i)
            if (caves[i] == 0 && (i * 7 + i / 48 * 3) % 5 == 0) caves[i] = 1;
        NavigationSystemMap played, fresh;
        for (NavigationSystemMap* map : {&played, &fresh}) {
            ASSERT_TRUE(map->Open(48, 48));
            navtest::LoadShapes(*map, caves);
            map->RetriangulateWholeMap();
        }
        NavigationMover walker;
        walker.Player = 1;
        g_NavigationMover = walker;
        std::mt19937 rng(c.seed);
        auto point = [&] { return static_cast<int32_t>(rng() % (48 * 256)); };
        NavigationPath path;
        for (int q = 0; q < c.queries; ++q) {
            const int32_t sx = point(), sy = point(), gx = point(), gy = point();
            played.FindNavigationPath(path, sx, sy, gx, gy, kNavRouteMode);
        }
        ASSERT_GT(played.Stats().RegionFills, 0u);
        played.ForgetQueries();
        ASSERT_TRUE(navtest::SameMeshAndRegions(played, fresh, false));

        // The wall tile nearest the middle.
        int32_t wx = -1, wy = -1;
        for (int32_t r = 0; r < 24 && wx < 0; ++r)
            for (int32_t y = 24 - r; y <= 24 + r && wx < 0; ++y)
                for (int32_t x = 24 - r; x <= 24 + r && wx < 0; ++x)
                    if (caves[static_cast<size_t>(y) * 48 + x] == 8) {
                        wx = x;
                        wy = y;
                    }
        ASSERT_GE(wx, 0);
        const uint64_t fillsBefore = fresh.Stats().RegionFills;
        std::vector<int32_t> points;
        for (int q = 0; q < 2 * c.queries; ++q) points.push_back(point());
        for (NavigationSystemMap* map : {&played, &fresh}) {
            for (size_t i = 0; i + 3 < points.size(); i += 4)
                map->FindNavigationPath(path, points[i], points[i + 1], points[i + 2], points[i + 3], kNavRouteMode);
            map->SetTileShapeAndUpdate(wx, wy, 0);
            for (size_t i = 2; i + 3 < points.size(); i += 4)
                map->FindNavigationPath(path, points[i + 1], points[i], points[i + 3], points[i + 2], kNavRouteMode);
        }
        EXPECT_GT(fresh.Stats().RegionFills, fillsBefore);
        EXPECT_TRUE(navtest::SameMeshAndRegions(played, fresh, false));
        EXPECT_TRUE(navtest::CheckMesh(played, false));
    }
}

} // namespace
