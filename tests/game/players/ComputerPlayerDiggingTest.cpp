// The computer player's digger: the gold areas it remembers, the trip to
// the nearest one, the spiral of gold tags round a target, and the tunnel's
// head that tags rock, bridges water, walks round indestructible rock and
// records a breach into an enemy's land.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "game/nav/NavigationSystem.h"
#include "game/players/ComputerPlayer.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/GlobalVariables.h"

namespace {

using namespace commandtest;

constexpr uint8_t kDigSeam = 10;         // diggable gold, 50 a tile
constexpr int16_t kDigSeamValue = 50;
constexpr uint8_t kDigBridgeFloor = 12;
constexpr uint8_t kDigBridge = 8;
constexpr uint8_t kDigStoneBridge = 17;
constexpr uint8_t kDigLair = 2;

class ComputerDigging : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        DefineTerrain(kDigSeam, kTerrainSolid | kTerrainDiggable, 500, 500).SpecialValue = kDigSeamValue;
        DefineTerrain(kDigBridgeFloor, kTerrainRoomFloor | kTerrainOwnable, 50, 50);
        DefineRoomType(kDigLair, kRoomFloor, kRoomFlagOnOwnFloor);
        DefineRoomType(kDigBridge, kDigBridgeFloor, kRoomFlagOnWater);
        DefineRoomType(kDigStoneBridge, kDigBridgeFloor, kRoomFlagOnWater | kRoomFlagOnLava);
        DefineObjectType(76);
        GetGlobalVariables()->SetValue(104, 50);
        world->WaterTerrainTypeId = kWater;
    }

    // A map of rock, the computer player attached and allowed everywhere.
    void Open(uint32_t width, uint32_t height, uint8_t fill = kRock)
    {
        OpenGrid(width, height);
        FillRect(0, 0, int32_t(width) - 1, int32_t(height) - 1, fill);
        cp.Attach(world.get(), &Local());
        cp.Reset();
        cp.MaxBuildArea[0] = 0;
        cp.MaxBuildArea[1] = 0;
        cp.MaxBuildArea[2] = int32_t(width) - 1;
        cp.MaxBuildArea[3] = int32_t(height) - 1;
    }
    // A lair of the player over a rectangle, centred on (cx, cy).
    CRoom* OwnRoom(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t cx, int32_t cy)
    {
        CRoom* room = AddRoom(kDigLair, local, Square(x0, y0, x1, y1));
        room->CentrePos[0] = uint16_t(cx);
        room->CentrePos[1] = uint16_t(cy);
        return room;
    }
    std::set<std::pair<int32_t, int32_t>> DigTasks(int32_t type)
    {
        std::set<std::pair<int32_t, int32_t>> tiles;
        WorkerTask task;
        for (int32_t more = Local().Tasks.GetFirstTask(type, &task); more;
             more = Local().Tasks.GetNextTask(task.Id, &task))
            tiles.emplace(task.X, task.Y);
        return tiles;
    }
    static ComputerPlayerTile T(int32_t x, int32_t y) { return ComputerPlayerTile{uint16_t(x), uint16_t(y)}; }
    void Head(int32_t x, int32_t y) { cp.DigRoomAtCurrent = T(x, y); }
    void Target(int32_t x, int32_t y) { cp.DigRoomAt = T(x, y); }
    void Rebuild() { Map().Navigation->RebuildIfEdited(); }

    ComputerPlayer cp;
};

// A tile's column and row, compared as one pair.
#define EXPECT_DIG_TILE(tile, x, y) \
    EXPECT_EQ(std::make_pair(int32_t((tile).X), int32_t((tile).Y)), std::make_pair(int32_t(x), int32_t(y)))

TEST_F(ComputerDigging, TheFourNearestGoldAreasAreKeptAndEqualDistancesKeepTheirScanOrder)
{
    Open(24, 24);
    OwnRoom(11, 11, 11, 11, 11, 11);
    // Five single seams at squared distance 25 from the room's centre, and
    // one far off; (14, 15) is found in row 15 before (11, 16).
    for (auto [x, y] : std::vector<std::pair<int32_t, int32_t>>{{11, 6}, {6, 11}, {16, 11}, {14, 15}, {11, 16}, {1, 1}})
        SetTile(x, y, kDigSeam);
    cp.FindGoldDeposits();
    EXPECT_DIG_TILE(cp.GoldDeposits[0], 11, 6);
    EXPECT_DIG_TILE(cp.GoldDeposits[1], 6, 11);
    EXPECT_DIG_TILE(cp.GoldDeposits[2], 16, 11);
    EXPECT_DIG_TILE(cp.GoldDeposits[3], 14, 15);
    for (const ComputerPlayerGoldDeposit& deposit : cp.GoldDeposits)
        EXPECT_EQ(deposit.Value, kDigSeamValue);
    // A nearer seam pushes the farthest out.
    SetTile(11, 13, kDigSeam);
    cp.FindGoldDeposits();
    EXPECT_DIG_TILE(cp.GoldDeposits[0], 11, 13);
    EXPECT_DIG_TILE(cp.GoldDeposits[3], 16, 11);
}

TEST_F(ComputerDigging, AnAreaSumsItsValueAtItsAverageTileOrTheSpiralsFirstTileThatCanBeReached)
{
    Open(20, 20);
    OwnRoom(2, 2, 2, 2, 2, 2);
    // A 2 x 3 seam: average (10, 11).
    FillRect(10, 10, 11, 12, kDigSeam);
    // A ring of gold round an indestructible tile at (5, 15): its average
    // is that tile, the spiral's first step (one right) is gold.
    FillRect(4, 14, 6, 16, kDigSeam);
    SetTile(5, 15, kImpenetrable);
    cp.FindGoldDeposits();
    EXPECT_DIG_TILE(cp.GoldDeposits[0], 10, 11);
    EXPECT_EQ(cp.GoldDeposits[0].Value, 6 * kDigSeamValue);
    EXPECT_DIG_TILE(cp.GoldDeposits[1], 6, 15);
    EXPECT_EQ(cp.GoldDeposits[1].Value, 8 * kDigSeamValue);
    EXPECT_EQ(cp.GoldDeposits[2].Value, 0);
    // Without rooms the distances are measured to the heart.
    Local().SetDungeonHeartPosition(5, 18);
    world->Rooms.ReleaseRoom(Local().RoomList);
    ASSERT_EQ(Local().RoomList, 0);
    cp.FindGoldDeposits();
    EXPECT_DIG_TILE(cp.GoldDeposits[0], 6, 15);
}

TEST_F(ComputerDigging, GoingForGoldTakesTheCurrentAreaBeforeTheDepositsAreFoundAgain)
{
    Open(20, 20);
    OwnRoom(2, 2, 2, 2, 2, 2);
    SetTile(15, 15, kDigSeam);
    cp.GoldDeposits[2] = ComputerPlayerGoldDeposit{7, 8, 100};
    cp.CurrentGoldArea = 2;
    cp.GoForGold();
    EXPECT_DIG_TILE(cp.DigRoomAt, 7, 8);
    EXPECT_EQ(cp.CurrentGoldArea, 0);
    EXPECT_EQ(uint32_t(cp.Task), 5u);
    EXPECT_DIG_TILE(cp.GoldDeposits[0], 15, 15);
    // A zero value: no trip; the deposits are found again all the same.
    cp.Task = 0;
    cp.CurrentGoldArea = 1;
    cp.GoForGold();
    EXPECT_EQ(uint32_t(cp.Task), 0u);
    EXPECT_EQ(cp.CurrentGoldArea, 0);
}

TEST_F(ComputerDigging, ATunnelStartsAtTheNearestRoomOrTheHeart)
{
    Open(20, 20);
    Local().SetDungeonHeartPosition(3, 4);
    Target(15, 15);
    EXPECT_EQ(cp.StartTunnel(5), 4);
    EXPECT_DIG_TILE(cp.DigRoomAtCurrent, 3, 4);
    EXPECT_EQ(uint32_t(cp.Task), 7u);
    EXPECT_EQ(uint32_t(cp.NextTask), 6u);
    OwnRoom(2, 2, 2, 2, 2, 2);
    OwnRoom(12, 12, 12, 12, 12, 12);
    OwnRoom(18, 11, 18, 11, 18, 11);
    cp.WallHug = 1;
    cp.StartTunnel(1);
    EXPECT_DIG_TILE(cp.DigRoomAtCurrent, 12, 12);
    EXPECT_EQ(uint32_t(cp.WallHug), 0u);
}

TEST_F(ComputerDigging, TheGoldSpiralTagsTheSevenBySevenSquareRoundTheTargetThenPlansAgain)
{
    Open(20, 20, kDigSeam);
    Target(10, 10);
    Head(10, 10);
    cp.Task = 6;
    EXPECT_EQ(cp.WorkTargetArea(255), 255 - 49);
    EXPECT_EQ(uint32_t(cp.Task), 0u);
    const auto tagged = DigTasks(kTaskDigValuable);
    EXPECT_EQ(tagged.size(), 49u);
    for (auto [x, y] : tagged) {
        EXPECT_LE(std::abs(x - 10), 3) << x;
        EXPECT_LE(std::abs(y - 10), 3) << y;
    }
    EXPECT_EQ(cp.UntagGoldCounter, 240);
}

TEST_F(ComputerDigging, TheGoldSpiralGoesOnAcrossTurnsAndEndsFromAnyLoadedLegState)
{
    Open(20, 20, kDigSeam);
    Target(10, 10);
    Head(10, 10);
    EXPECT_EQ(cp.WorkTargetArea(3), 0);
    EXPECT_EQ(DigTasks(kTaskDigValuable),
              (std::set<std::pair<int32_t, int32_t>>{{10, 10}, {11, 10}, {11, 11}}));
    // Leg counters a saved game may hold (0..8) all end within the square's
    // walk.
    for (int8_t maxX : {0, 1, 8})
        for (int8_t maxY : {0, 7, 8})
            for (uint8_t leg : {1, 2}) {
                cp.Task = 6;
                Head(10, 10);
                Target(2, 2);
                cp.MaxX = maxX;
                cp.MaxY = maxY;
                cp.InnerLoopXOrY = leg;
                cp.DigDX = 1;
                cp.DigDY = 1;
                for (int32_t turn = 0; turn < 10 && cp.Task == 6; ++turn)
                    cp.WorkTargetArea(255);
                EXPECT_EQ(uint32_t(cp.Task), 0u) << int(maxX) << " " << int(maxY) << " " << int(leg);
            }
}

TEST_F(ComputerDigging, TheHeadWalksOverOpenFloorAndWaitsOnTheRockItTagged)
{
    Open(20, 10);
    OwnRoom(2, 4, 4, 6, 3, 5);
    Head(3, 5);
    Target(12, 5);
    cp.Task = 7;
    cp.NextTask = 6;
    Rebuild();
    EXPECT_EQ(cp.DigTowardsTarget(3), 0);
    EXPECT_DIG_TILE(cp.DigRoomAtCurrent, 5, 5);
    EXPECT_EQ(DigTasks(kTaskDig), (std::set<std::pair<int32_t, int32_t>>{{5, 5}}));
    EXPECT_EQ(uint32_t(cp.Task), 7u);
    EXPECT_EQ(cp.UntagGoldCounter, 240);
    // Dug out: the head moves on to the next rock.
    Local().Tasks.RemoveTask(kTaskDig, 5, 5);
    SetTile(5, 5, kClaimed, local);
    Rebuild();
    cp.DigTowardsTarget(2);
    EXPECT_DIG_TILE(cp.DigRoomAtCurrent, 6, 5);
    EXPECT_EQ(DigTasks(kTaskDig), (std::set<std::pair<int32_t, int32_t>>{{6, 5}}));
}

TEST_F(ComputerDigging, OnTheDiagonalTheHeadStepsAlongYFirst)
{
    Open(20, 20);
    OwnRoom(4, 4, 4, 4, 4, 4);
    Head(4, 4);
    Target(8, 8);
    EXPECT_EQ(cp.AdvanceDig(), 1);
    EXPECT_DIG_TILE(cp.DigRoomAtCurrent, 4, 5) << "|dy| = |dx| goes along y";
    EXPECT_EQ(cp.AdvanceDig(), 1);
    EXPECT_DIG_TILE(cp.DigRoomAtCurrent, 5, 5) << "then the smaller y offset goes along x";
    Head(4, 7);
    EXPECT_EQ(cp.AdvanceDig(), 1);
    EXPECT_DIG_TILE(cp.DigRoomAtCurrent, 5, 7) << "the smaller y offset goes along x";
}

TEST_F(ComputerDigging, ReachingTheTargetFinishesTheTunnelWithTheHeadOnIt)
{
    Open(20, 10, kClaimed);
    Head(2, 5);
    Target(9, 5);
    cp.Task = 7;
    cp.NextTask = 6;
    EXPECT_EQ(cp.AdvanceDig(), 0);
    EXPECT_DIG_TILE(cp.DigRoomAtCurrent, 9, 5);
    EXPECT_EQ(cp.DigTowardsTarget(5), 4);
    EXPECT_EQ(uint32_t(cp.Task), 6u);
    EXPECT_EQ(uint32_t(cp.NextTask), 4u);
}

// Water and lava: the bridge types the player has decide whether the tunnel
// crosses.
TEST_F(ComputerDigging, WaterAndLavaAreBridgedWithTheTypesThePlayerHas)
{
    struct Case {
        const char* name;
        uint8_t liquid;
        int32_t bridge;
        int32_t stone;
        uint8_t built;   // 0: the tunnel ends there
    };
    const Case cases[] = {
        {"water, both", kWater, 3, 3, kDigBridge},
        {"water, stone bridges only", kWater, 1, 3, kDigStoneBridge},
        {"water, stone bridge researchable only", kWater, 1, 2, 0},
        {"lava, both", kLava, 3, 3, kDigStoneBridge},
        {"lava, wooden bridge only", kLava, 3, 1, 0},
    };
    Open(16, 8, kClaimed);
    FillRect(0, 0, 15, 7, kClaimed, local);
    int32_t row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillRect(6, row, 8, row, c.liquid);
        Local().RoomInfo[kDigBridge].Availability = c.bridge;
        Local().RoomInfo[kDigStoneBridge].Availability = c.stone;
        Head(6, row);
        Target(12, row);
        cp.Task = 7;
        cp.NextTask = 6;
        cp.DigTowardsTarget(1);
        if (c.built == 0) {
            EXPECT_EQ(uint32_t(cp.Task), 6u);
            EXPECT_EQ(At(6, row)->GetRoomTag(), 0);
        } else {
            EXPECT_EQ(uint32_t(cp.Task), 7u);
            CRoom* bridge = world->Rooms.GetRoom(At(6, row)->GetRoomTag());
            ASSERT_NE(bridge, nullptr);
            EXPECT_EQ(bridge->TypeId, c.built);
            EXPECT_DIG_TILE(cp.DigRoomAtCurrent, 7, row);
        }
        row += 1;
    }
}

TEST_F(ComputerDigging, ARoomCorridorOutsideTheBuildAreaIsAbandonedButAPortalTunnelIsNot)
{
    Open(20, 10);
    Head(3, 5);
    Target(15, 5);
    cp.MaxBuildArea[2] = 10;
    cp.Task = 7;
    cp.NextTask = 2;
    EXPECT_EQ(cp.DigTowardsTarget(5), 0);
    EXPECT_EQ(uint32_t(cp.Task), 4u);
    EXPECT_EQ(uint32_t(cp.NextTask), 4u);
    cp.Task = 7;
    cp.NextTask = 4;
    cp.DigTowardsTarget(2);
    EXPECT_EQ(uint32_t(cp.Task), 7u);
    EXPECT_EQ(DigTasks(kTaskDig), (std::set<std::pair<int32_t, int32_t>>{{3, 5}}));
}

TEST_F(ComputerDigging, AFullTaskStackStopsTheTurnAndTheTileIsTaggedLater)
{
    Open(20, 10);
    Head(3, 5);
    Target(15, 5);
    cp.Task = 7;
    cp.NextTask = 6;
    // 450 places in use (slot 0 counts as one).
    for (int32_t i = 0; i < 449; ++i)
        ASSERT_EQ(Local().Tasks.AddTask(4, i % 20, 100 + i / 20), 1) << i;
    EXPECT_EQ(cp.DigTowardsTarget(5), 0);
    EXPECT_TRUE(DigTasks(kTaskDig).empty());
    Local().Tasks.RemoveTask(4, 0, 100);
    cp.DigTowardsTarget(5);
    EXPECT_EQ(DigTasks(kTaskDig).size(), 1u);
}

TEST_F(ComputerDigging, ABreachIsRecordedWhereTheTunnelMeetsTheEnemysLand)
{
    Open(20, 10);
    SetTile(11, 6, kClaimed, enemy);   // diagonal to the head
    Head(10, 5);
    Target(15, 5);
    cp.Task = 7;
    cp.NextTask = 4;
    cp.BlibBlubBlob = 0x30 | uint32_t(Enemy().Number + 1);
    cp.EnemyBreaches[Enemy().Number].Tunnels[0].Start = T(1, 1);
    EXPECT_EQ(cp.DigTowardsTarget(3), 2);
    EXPECT_EQ(uint32_t(cp.Task), 4u);
    EXPECT_EQ(cp.BlibBlubBlob, 0x30u);
    EXPECT_DIG_TILE(cp.EnemyBreaches[Enemy().Number].Tunnels[1].Start, 10, 5);
    EXPECT_DIG_TILE(cp.EnemyBreaches[Enemy().Number].Tunnels[1].End, 15, 5);
    EXPECT_EQ(cp.IsNextToEnemyLand(T(9, 5)), 0);
    EXPECT_EQ(cp.IsNextToEnemyLand(T(12, 7)), 1);
    SetTile(0, 0, kClaimed, local);
    EXPECT_EQ(cp.IsNextToEnemyLand(T(0, 0)), 0) << "own land, and the corner's off-map neighbours";
}

TEST_F(ComputerDigging, ATargetInsideARingOfIndestructibleRockEndsTheTunnel)
{
    Open(20, 20, kClaimed);
    FillRect(8, 8, 14, 14, kImpenetrable);
    FillRect(9, 9, 13, 13, kClaimed);
    Head(3, 11);
    Target(11, 11);
    cp.Task = 7;
    cp.NextTask = 4;
    Rebuild();
    EXPECT_EQ(cp.DigTowardsTarget(5), 4);
    EXPECT_EQ(uint32_t(cp.Task), 4u);
    EXPECT_EQ(uint32_t(cp.WallHug), 0u);
    EXPECT_DIG_TILE(cp.WallHugStart, 7, 11);
    EXPECT_DIG_TILE(cp.WallHugEnd, 9, 11) << "the first open tile beyond the rock";
    EXPECT_EQ(cp.WallHugDistance, 9);
}

TEST_F(ComputerDigging, AWallWalkEndsWhenTheTargetIsRockAllTheWay)
{
    // The tiles beyond the wall up to the target are all indestructible: the
    // set-up's stepping stops at the target and the walk cannot reach it.
    Open(20, 20, kClaimed);
    FillRect(8, 8, 14, 14, kImpenetrable);
    Head(3, 11);
    Target(11, 11);
    EXPECT_EQ(cp.AdvanceDig(), 0);
    EXPECT_DIG_TILE(cp.WallHugEnd, 11, 11);
    EXPECT_EQ(uint32_t(cp.WallHug), 0u);
}

TEST_F(ComputerDigging, AWallWalkDigsThroughRockBesideTheWallAndGoesOnAfterward)
{
    // A bar of indestructible rock across the way, rock round it.
    Open(20, 20);
    FillRect(2, 8, 6, 12, kClaimed, local);
    FillRect(9, 4, 9, 16, kImpenetrable);
    Head(6, 10);
    Target(14, 10);
    EXPECT_EQ(cp.AdvanceDig(), 1);
    EXPECT_DIG_TILE(cp.DigRoomAtCurrent, 7, 10) << "plain rock first";
    Head(8, 10);
    SetTile(7, 10, kClaimed, local);
    SetTile(8, 10, kClaimed, local);
    EXPECT_EQ(cp.AdvanceDig(), 1);
    EXPECT_EQ(uint32_t(cp.WallHug), 1u);
    EXPECT_DIG_TILE(cp.WallHugStart, 8, 10);
    EXPECT_DIG_TILE(cp.WallHugEnd, 10, 10);
    // The head digs along the wall's side, the wall kept on the chosen side.
    const int32_t along = cp.WallHugLeft ? 11 : 9;
    EXPECT_DIG_TILE(cp.DigRoomAtCurrent, 8, along);
}

TEST_F(ComputerDigging, AWallWalkRoundAnOpenPocketStopsAfterItsMoveLimit)
{
    // A saved walk whose start is not on the pocket's round: without a bound
    // it would go round for ever.
    Open(12, 12, kImpenetrable);
    FillRect(4, 4, 6, 6, kClaimed);
    cp.WallHug = 1;
    cp.WallHugLeft = 1;
    cp.WallHugHeading = 0;
    cp.WallHugStart = T(1, 1);
    cp.WallHugEnd = T(10, 10);
    cp.WallHugDistance = 1000;
    Head(4, 4);
    Target(10, 10);
    EXPECT_EQ(cp.AdvanceDig(), 0);
    EXPECT_EQ(uint32_t(cp.WallHug), 0u);
    EXPECT_EQ(cp.WallHugDistance, 32) << "nearest to the target: (6, 6)";
}

TEST_F(ComputerDigging, AWallWalkAtTheMapsEdgeNeverLeavesTheMap)
{
    Open(8, 8, kImpenetrable);
    SetTile(0, 0, kClaimed);
    cp.WallHug = 1;
    cp.WallHugLeft = 0;
    cp.WallHugHeading = 3;
    cp.WallHugStart = T(5, 5);
    cp.WallHugEnd = T(6, 6);
    Head(0, 0);
    Target(6, 6);
    EXPECT_EQ(cp.AdvanceDig(), 0);
    EXPECT_DIG_TILE(cp.DigRoomAtCurrent, 0, 0);
}

TEST_F(ComputerDigging, ASimulatedWalkRoundAnOpenRoomThatNeverComesBackStopsAfterItsMoveLimit)
{
    // From the middle of a room the walk meets the room's wall and follows
    // it round and round: the start is never walked on again and the end
    // lies in the rock.
    Open(16, 16, kImpenetrable);
    FillRect(3, 3, 12, 12, kClaimed);
    EXPECT_EQ(cp.ChooseWallHugSide(T(7, 7), T(14, 14), T(14, 14), 1000, 1), 0);
}

// The side: the simulated walks treat rock of no owner as wall and dig
// through owned walls, a segment each.
TEST_F(ComputerDigging, TheWallSideIsTheOneWhoseSimulatedWalkReachesTheEndWithinItsSegments)
{
    Open(16, 16, kImpenetrable);
    FillRect(1, 1, 14, 14, kClaimed);
    FillRect(5, 1, 5, 6, kImpenetrable);   // the bar the tunnel met at (5, 3)
    // Heading east into the bar: both walks reach (6, 3) over open floor.
    EXPECT_EQ(cp.ChooseWallHugSide(T(4, 3), T(6, 3), T(10, 3), 25, 1), 0);
    // The right-hand walk (up the bar) must dig two owned walls: it runs out
    // of the left walk's one segment plus one.
    SetTile(4, 2, kWall, local);
    SetTile(4, 1, kWall, local);
    EXPECT_EQ(cp.ChooseWallHugSide(T(4, 3), T(6, 3), T(10, 3), 25, 1), 1);
}

} // namespace
