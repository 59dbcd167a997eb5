// The navigation system as the tile map uses it: open and close, the shape
// bytes, the checksum and dump, and the map-level route question.
#include "game/nav/NavigationSystem.h"

#include <gtest/gtest.h>

#include "fixtures/TempDir.h"
#include "library/ErrorReport.h"
#include "library/LogFile.h"

namespace {

// Exercises NavigationSystem through its callers' operations: opening a map, writing and reading
// shape bytes, summing, dumping and asking for routes. Each test opens its own small maps, but two
// things outlive a single object. One is g_NavigationMover, which a route question overwrites. The
// other is the map that FindNavigationPath answers from, which follows the order of Open and
// Close. Shapes are written either plainly, with a rebuild of the whole map before routes are
// asked, or through the call that updates at once.
TEST(NavigationSystem, OpensClosesAndSumsItsChecksum)
{
    NavigationSystem nav;
    EXPECT_EQ(nav.IsOpened(), 0);
    EXPECT_EQ(nav.GetChecksum(), 0u);
    ASSERT_EQ(nav.Open(30, 20, nullptr), 1);
    // width + height + both opened flags
    EXPECT_EQ(nav.GetChecksum(), 52u);
    nav.SetTileShape(3, 4, 8);
    nav.SetTileShapeAndUpdate(5, 5, 0x14);
    // Shape bytes are added as plain numbers on top of 30 + 20 + 2, so the sum becomes 52 + 8 + 20
    // = 80.
    EXPECT_EQ(nav.GetChecksum(), 52u + 8 + 0x14);
    // The shapes are stored row by row, so tile (3, 4) of a map 30 wide is at 4 * 30 + 3 = 123.
    EXPECT_EQ(nav.GetTileShapes()[4 * 30 + 3], 8);
    EXPECT_EQ(nav.GetTileShape(5, 5), 0x14);
    nav.Close();
    EXPECT_EQ(nav.IsOpened(), 0);
    EXPECT_EQ(nav.GetChecksum(), 0u);
    // A second Close on a closed system is accepted, and the system can still be asked to open
    // afterwards.
    nav.Close();
    // A width of 0 and a width of 300 are both refused, and a refused Open leaves the system
    // closed.
    EXPECT_EQ(nav.Open(0, 20, nullptr), 0);
    EXPECT_EQ(nav.Open(300, 20, nullptr), 0);
    EXPECT_EQ(nav.IsOpened(), 0);
}

TEST(NavigationSystem, TilesOffTheMapReadAsWallsAndTakeNoWrites)
{
    NavigationSystem nav;
    ASSERT_EQ(nav.Open(8, 8, nullptr), 1);
    const uint32_t sum = nav.GetChecksum();
    // One step past each border, then the extremes. A bounds test has to come before the index is
    // computed, as INT32_MAX * 8 would overflow.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {8, 0}, {0, 8}, {INT32_MIN, 3}, {3, INT32_MAX}}) {
        nav.SetTileShape(x, y, 3);
        nav.SetTileShapeAndUpdate(x, y, 3);
        EXPECT_EQ(nav.GetTileShape(x, y), 8);
        // The tile reads as a wall, yet this answers 0, because the question is about door bytes
        // and 8 is below them.
        EXPECT_EQ(nav.IsTileShapeBlocked(x, y), 0);
    }
    // A write that wrapped around, such as (8, 0) landing on (0, 1), would have moved the sum by
    // 3.
    EXPECT_EQ(nav.GetChecksum(), sum);
}

TEST(NavigationSystem, IsTileShapeBlockedMeansADoor)
{
    NavigationSystem nav;
    ASSERT_EQ(nav.Open(4, 4, nullptr), 1);
    // Covers each value a byte can hold. Doors begin at 16 because the owner's number sits in the
    // high four bits.
    for (int shape = 0; shape < 256; ++shape) {
        nav.SetTileShape(1, 1, static_cast<uint8_t>(shape));
        EXPECT_EQ(nav.IsTileShapeBlocked(1, 1), shape > 15 ? 1 : 0) << shape;
    }
}

TEST(NavigationSystem, DumpWritesItsLinesToTheWorldLog)
{
    fixtures::TempDir dir;
    const std::string savedLogFolder = GetLogDirectory();
    // The logs are closed before each folder change, so no log file stays open across it. The
    // second close also comes before MESSAGE.LOG is read back.
    g_LibraryLogs.CloseLogs();
    SetLogDirectory(dir.Path().c_str());
    NavigationSystem nav;
    ASSERT_EQ(nav.Open(12, 7, nullptr), 1);
    nav.SetTileShape(0, 0, 8);
    nav.Dump();
    g_LibraryLogs.CloseLogs();
    SetLogDirectory(savedLogFolder.c_str());
    std::string text;
    ASSERT_TRUE(fixtures::ReadFileBytes(dir.File("MESSAGE.LOG"), text));
    // The map's own sum counts a single opened flag: 12 + 7 + 1 + 8 = 28, one less than
    // GetChecksum would add up for the system.
    EXPECT_NE(text.find("  NavigationSystem:\n    Opened 1\n    NavigationSystemMap Checksum 28\n"
                        "  NavigationSystemMap:\n    Opened 1\n    Size (12,7)\n"),
              std::string::npos)
        << text;
}

TEST(NavigationSystem, IsRouteAvailableTakesWorldUnitsAndAssumesNoClass1Ability)
{
    NavigationSystem nav;
    ASSERT_EQ(nav.Open(16, 8, nullptr), 1);
    // A wall across the map but for one class 1 tile.
    for (int32_t y = 0; y < 8; ++y) nav.SetTileShape(8, y, y == 4 ? 1 : 8);
    // The loop above used the plain write, so the map is rebuilt once here. The later
    // SetTileShapeAndUpdate calls need no such step.
    nav.RetriangulateWholeMap();
    // With 4096 units to a tile, these are the centres of columns 2 and 13 on either side of the
    // wall in column 8, and of row 4, which lines up with the gap.
    const int32_t left = 2 * 4096 + 2048, right = 13 * 4096 + 2048, middle = 4 * 4096 + 2048;
    EXPECT_EQ(nav.IsRouteAvailable(left, middle, left, 1 * 4096, 0, 0, 0, 0, 0), 1);
    // The last query's class 1 ability does not carry over.
    g_NavigationMover.MayEnterClass1 = 1;
    EXPECT_EQ(nav.IsRouteAvailable(left, middle, right, middle, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(g_NavigationMover.MayEnterClass1, 0);
    // Open the class 1 tile: now it is floor.
    nav.SetTileShapeAndUpdate(8, 4, 0);
    EXPECT_EQ(nav.IsRouteAvailable(left, middle, right, middle, 0, 0, 0, 0, 0), 1);
    // A locked region needs its permission.
    nav.SetTileShapeAndUpdate(8, 4, 4);
    EXPECT_EQ(nav.IsRouteAvailable(left, middle, right, middle, 0, 0, 0, 0, 0), 0);
    // The third of the five trailing flags is the permission for locked regions; with it the same
    // query succeeds.
    EXPECT_EQ(nav.IsRouteAvailable(left, middle, right, middle, 0, 0, 1, 0, 0), 1);
}

TEST(NavigationSystem, FindNavigationPathAnswersFromTheMapOpenedLast)
{
    NavigationPath path;
    {
        // The inner scope destroys both systems while the path object lives on, so the last query
        // runs with no map left. These coordinates count 256 to a tile: 300 and 400 lie in tile 1,
        // and 3 * 256 + 128 = 896 is the middle of tile 3.
        NavigationSystem first, second;
        ASSERT_EQ(first.Open(8, 8, nullptr), 1);
        first.SetTileShapeAndUpdate(3, 3, 8);
        ASSERT_EQ(second.Open(8, 8, nullptr), 1);
        // (3, 3) is a wall in the first map only.
        EXPECT_EQ(FindNavigationPath(path, 300, 300, 3 * 256 + 128, 3 * 256 + 128, kNavRouteMode), 1);
        // Closing the map that answers leaves none answering.
        second.Close();
        EXPECT_EQ(FindNavigationPath(path, 300, 300, 400, 400, kNavRouteMode), 0);
        // The first map was never closed, yet it did not take over when the second one was.
        // Opening it again is what makes it answer.
        ASSERT_EQ(first.Open(8, 8, nullptr), 1);
        EXPECT_EQ(FindNavigationPath(path, 300, 300, 400, 400, kNavRouteMode), 1);
    }
    EXPECT_EQ(FindNavigationPath(path, 300, 300, 400, 400, kNavRouteMode), 0);
    // A failed search leaves the path empty, although the same object was used for a search that
    // succeeded just before.
    EXPECT_EQ(path.Count, 0);
}

} // namespace
