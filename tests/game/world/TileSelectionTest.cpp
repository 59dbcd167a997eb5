// The dig selection commands: the rectangle's shell walk (40), clearing a
// rectangle (41) and the seam fill (42), the tasks they make and the order
// of their ids, the free-task reserve and the refusals off the map.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/world/CommandTestSupport.h"

namespace {

using namespace commandtest;
using Tiles = std::vector<std::pair<int32_t, int32_t>>;

// Runs the selection commands for the local player and reads the outcome back from that player's
// task stack. A fresh stack hands out rising ids, so listing the tasks by id recovers the order in
// which a command visited the tiles.
class TileSelection : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        // Rock (the map's first terrain) is diggable; gold is diggable and
        // valuable.
        GetTerrain(kGold).Flags |= kTerrainDiggable;
    }

    TaskStack& Tasks() { return Local().Tasks; }

    // The tiles of the player's tasks in the order of their ids: the order
    // in which a fresh stack handed them out.
    Tiles TaskOrder(int32_t type)
    {
        Tiles tiles;
        // Ids start at 1. GetTask fails for an id without a task, so gaps are skipped.
        for (uint16_t id = 1; id < kTaskSlotCount; ++id) {
            WorkerTask task;
            if (Tasks().GetTask(id, &task) && task.Type == type)
                tiles.emplace_back(task.X, task.Y);
        }
        return tiles;
    }
    int32_t TypeAt(int32_t x, int32_t y) { return Tasks().FindTaskTypeAtPosition(x, y); }
    // Each corner travels packed in one word. The order of the two matters, as the walk starts at
    // the first.
    int32_t Select(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        return Execute(40, local, TileWord(x0, y0), TileWord(x1, y1));
    }
};

TEST_F(TileSelection, AFourByThreeRectangleIsWalkedInLShapedShells)
{
    OpenGrid(8, 8);
    EXPECT_EQ(Select(0, 0, 3, 2), 1);
    // Shell n holds the tiles whose larger distance from the first corner is n, and the direction
    // alternates. Shell 1 goes down column 1 and back along row 1; shell 2 goes along row 2 and up
    // column 2. Shell 3 is column 3 alone, because the rectangle has just three rows.
    EXPECT_EQ(TaskOrder(kTaskDig), (Tiles{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0},
                                          {3, 0}, {3, 1}, {3, 2}}));
}

TEST_F(TileSelection, ARectangleGivenFromItsLowerRightCornerIsWalkedFromThere)
{
    OpenGrid(8, 8);
    EXPECT_EQ(Select(3, 2, 0, 0), 1);
    // The walk of the test above turned by half: each (x, y) there is (3 - x, 2 - y) here, so (1,
    // 0) becomes (2, 2).
    EXPECT_EQ(TaskOrder(kTaskDig), (Tiles{{3, 2}, {2, 2}, {2, 1}, {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2},
                                          {0, 2}, {0, 1}, {0, 0}}));
}

TEST_F(TileSelection, EveryCornerOrderSelectsEachTileOnceStartingAtTheFirstCorner)
{
    OpenGrid(12, 12);
    const std::pair<int32_t, int32_t> corners[4][2] = {
        {{2, 3}, {7, 5}}, {{7, 5}, {2, 3}}, {{2, 5}, {7, 3}}, {{7, 3}, {2, 5}}};
    for (const auto& pair : corners) {
        // Empties the stack and starts the ids afresh, so that TaskOrder shows the walk of this
        // pair alone.
        Local().Tasks.Open();
        ASSERT_EQ(Select(pair[0].first, pair[0].second, pair[1].first, pair[1].second), 1);
        const Tiles order = TaskOrder(kTaskDig);
        // Columns 2 to 7 by rows 3 to 5: 6 * 3 = 18 tiles, whichever corners name them.
        ASSERT_EQ(order.size(), 18u);
        EXPECT_EQ(order.front(), pair[0]);
        EXPECT_EQ(Tasks().GetTaskCount(kTaskDig), 18);
        for (int32_t y = 3; y <= 5; ++y)
            for (int32_t x = 2; x <= 7; ++x)
                EXPECT_EQ(TypeAt(x, y), kTaskDig) << x << "," << y;
    }
}

TEST_F(TileSelection, AOneTileRectangleSelectsExactlyThatTile)
{
    OpenGrid(8, 8);
    // With both corners on one tile the walk has to end after its first step.
    EXPECT_EQ(Select(4, 5, 4, 5), 1);
    EXPECT_EQ(TaskOrder(kTaskDig), (Tiles{{4, 5}}));
}

TEST_F(TileSelection, CornersAreClampedIntoTheMapAndARectangleWhollyOffItIsRefused)
{
    OpenGrid(5, 4);
    // Clamped to (0, 0) and (4, 3), which is the whole map of 5 * 4 = 20 tiles.
    EXPECT_EQ(Select(-3, -2, 40, 40), 1);
    const Tiles order = TaskOrder(kTaskDig);
    EXPECT_EQ(order.size(), 20u);
    EXPECT_EQ(order.front(), (std::pair<int32_t, int32_t>{0, 0}));
    Tasks().Open();
    // Clamped to the corners (4, 3) and (2, 0): three columns of four rows.
    EXPECT_EQ(Select(40, 40, 2, -9), 1);
    EXPECT_EQ(TaskOrder(kTaskDig).front(), (std::pair<int32_t, int32_t>{4, 3}));
    EXPECT_EQ(Tasks().GetTaskCount(kTaskDig), 12);
    Tasks().Open();
    // The rectangles lie past the right edge, the bottom edge and the left edge. Clamping would
    // turn each into a strip along the border, so the refusal has to be decided from the corners
    // as they were given.
    for (const auto& [a, b] : std::vector<std::pair<int32_t, int32_t>>{
             {TileWord(5, 0), TileWord(9, 3)}, {TileWord(0, 4), TileWord(4, 9)}, {TileWord(-5, -5), TileWord(-1, 3)}}) {
        EXPECT_EQ(Execute(40, local, a, b), 0);
        EXPECT_EQ(Execute(41, local, a, b), 0);
    }
    EXPECT_EQ(Tasks().GetFreeTaskCount(), kTaskPoolSize);
}

TEST_F(TileSelection, DoorTilesGetDoorTasksValuableRockGoldTasksAndOpenTilesNone)
{
    OpenGrid(6, 6);
    // Row 1 now reads rock, gold, floor, water and door, so one selection meets each outcome.
    SetTile(1, 1, kGold, neutral);
    SetTile(2, 1, kFloor, neutral);
    SetTile(3, 1, kWater, neutral);
    SetTile(4, 1, kFloor, neutral);
    // The flag decides here, not the terrain: this tile is floor like (2, 1), which gets no task.
    At(4, 1)->FlagByte |= kTileDoorFlag;
    EXPECT_EQ(Select(0, 1, 4, 1), 1);
    EXPECT_EQ(TypeAt(0, 1), kTaskDig);
    EXPECT_EQ(TypeAt(1, 1), kTaskDigValuable);
    EXPECT_EQ(TypeAt(2, 1), 0);
    EXPECT_EQ(TypeAt(3, 1), 0);
    EXPECT_EQ(TypeAt(4, 1), kTaskBreakDoor);
    // Selected again: every task stays as it is.
    const int32_t free = Tasks().GetFreeTaskCount();
    EXPECT_EQ(Select(0, 1, 4, 1), 1);
    EXPECT_EQ(Tasks().GetFreeTaskCount(), free);
}

TEST_F(TileSelection, TwentyFreeTasksAreKeptAndEachRefusedTileIsResetOnScreen)
{
    OpenGrid(8, 8);
    // Fill the stack down to 21 free tasks with jobs elsewhere.
    for (int32_t i = 0; Tasks().GetFreeTaskCount() > 21; ++i)
        ASSERT_TRUE(Tasks().AddTask(7, 100 + i % 100, 100 + i / 100));
    // With 21 tasks free, one can be taken before the reserve of 20 is reached, so (0, 0) gets it
    // and the other two tiles are refused. The command still returns 1. The filler jobs start at
    // (100, 100), off this map, and so never meet a selected tile.
    EXPECT_EQ(Select(0, 0, 2, 0), 1);
    EXPECT_EQ(TaskOrder(kTaskDig), (Tiles{{0, 0}}));
    EXPECT_EQ(Tasks().GetFreeTaskCount(), 20);
    // One message for each tile left without a task, in the order of the walk: (1, 0), then (2,
    // 0).
    const std::vector<GameMessage> resets = engine.MessagesOf(kMessageResetTileCell);
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(std::make_tuple(resets[0].Param1, resets[0].Param2, resets[0].Param3), std::make_tuple(1, 0, 0));
    EXPECT_EQ(std::make_tuple(resets[1].Param1, resets[1].Param2, resets[1].Param3), std::make_tuple(2, 0, 0));
}

TEST_F(TileSelection, ClearingARectangleLeavesDoorTasks)
{
    OpenGrid(6, 6);
    SetTile(1, 1, kGold, neutral);
    At(2, 1)->FlagByte |= kTileDoorFlag;
    SetTile(3, 1, kFloor, neutral);
    ASSERT_TRUE(Tasks().AddTask(3, 3, 1));   // a claim task on open floor
    EXPECT_EQ(Select(0, 0, 4, 2), 1);
    // Given from the opposite corner to the selection, yet it covers the same tiles. The dig tasks
    // of both kinds go; the door task and the claim task stay.
    EXPECT_EQ(Execute(41, local, TileWord(4, 2), TileWord(0, 0)), 1);
    EXPECT_EQ(Tasks().GetTaskCount(kTaskDig), 0);
    EXPECT_EQ(Tasks().GetTaskCount(kTaskDigValuable), 0);
    EXPECT_EQ(TypeAt(2, 1), kTaskBreakDoor);
    EXPECT_EQ(TypeAt(3, 1), 3);
}

TEST_F(TileSelection, PlayersWithoutWorkersGetNoTasks)
{
    OpenGrid(4, 4);
    // The command is accepted for this player and returns 1, but makes no tasks.
    EXPECT_EQ(Execute(40, hero, TileWord(0, 0), TileWord(3, 3)), 1);
    EXPECT_EQ(PlayerOf(hero)->Tasks.GetTaskCount(kTaskDig), 0);
}

// ---- The seam fill -------------------------------------------------------------------

TEST_F(TileSelection, ASeamIsFilledRowByRowWithEverySecondTileOfARunSeeded)
{
    OpenGrid(8, 8);
    FillRect(1, 2, 4, 3, kGold, neutral);
    // The last argument is the mode: 1 selects the seam and 0 clears it. The click is on (2, 2),
    // but the tasks begin at (1, 2), as the fill first runs back to the left end of the row.
    EXPECT_EQ(Execute(42, local, TileWord(2, 2), 1), 1);
    EXPECT_EQ(TaskOrder(kTaskDigValuable),
              (Tiles{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}}));
    // Clearing may start from any tile of the seam: (4, 3) reaches the same eight tiles as (2, 2)
    // did.
    EXPECT_EQ(Execute(42, local, TileWord(4, 3), 0), 1);
    EXPECT_EQ(Tasks().GetTaskCount(kTaskDigValuable), 0);
    EXPECT_EQ(Tasks().GetFreeTaskCount(), kTaskPoolSize);
}

TEST_F(TileSelection, ASeamTouchingOnlyDiagonallyIsNotSelected)
{
    OpenGrid(8, 8);
    // The fill spreads along rows and columns, so it stops at (2, 2) and takes the four tiles of
    // the first square.
    FillRect(1, 1, 2, 2, kGold, neutral);
    FillRect(3, 3, 4, 4, kGold, neutral);   // touches (2, 2) at a corner only
    SetTile(5, 1, kGold, neutral);          // a seam of its own
    EXPECT_EQ(Execute(42, local, TileWord(1, 1), 1), 1);
    EXPECT_EQ(Tasks().GetTaskCount(kTaskDigValuable), 4);
    EXPECT_EQ(TypeAt(3, 3), 0);
    EXPECT_EQ(TypeAt(5, 1), 0);
    // Rock around the seam is diggable but not valuable: untouched.
    EXPECT_EQ(TypeAt(0, 1), 0);
}

TEST_F(TileSelection, AClickOffTheMapOrOnRockThatIsNotValuableStartsNoSeam)
{
    OpenGrid(8, 8);
    FillRect(1, 1, 2, 2, kGold, neutral);
    // On a map of 8 by 8 the value 8 is the first one past either edge.
    EXPECT_EQ(Execute(42, local, TileWord(8, 1), 1), 0);
    EXPECT_EQ(Execute(42, local, TileWord(1, 8), 1), 0);
    EXPECT_EQ(Execute(42, local, TileWord(0, 0), 1), 1) << "rock: on the map but no seam";
    EXPECT_EQ(Tasks().GetFreeTaskCount(), kTaskPoolSize);
    // Only the low eight bits of each coordinate count.
    EXPECT_EQ(Execute(42, local, TileWord(0x101, 0x301), 1), 1);
    // 0x101 and 0x301 both reduce to 1, so the click lands on (1, 1) and takes the four gold
    // tiles.
    EXPECT_EQ(Tasks().GetTaskCount(kTaskDigValuable), 4);
}

TEST_F(TileSelection, AWholeMapSeamFillsThePoolAndEnds)
{
    // A seam of 65536 tiles is larger than the pool, so the fill has to end when it runs out of
    // tasks. It uses the pool to the last one and keeps no reserve of 20 as the rectangle does.
    OpenGrid(256, 256);
    FillRect(0, 0, 255, 255, kGold, neutral);
    EXPECT_EQ(Execute(42, local, TileWord(128, 128), 1), 1);
    EXPECT_EQ(Tasks().GetTaskCount(kTaskDigValuable), kTaskPoolSize);
    EXPECT_EQ(Tasks().GetFreeTaskCount(), 0);
    EXPECT_EQ(Execute(42, local, TileWord(0, 0), 0), 1);
    EXPECT_EQ(Tasks().GetFreeTaskCount(), kTaskPoolSize);
}

} // namespace
