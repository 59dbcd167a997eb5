// Tunnelling: the start, the straight run that digs, the trace round what
// cannot be dug, the wall tracers' race, the stand point, state 186 and its
// stroll when the trace runs in a circle, and job data from outside.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/jobs/TunnelData.h"
#include "game/jobs/WorkerJobs.h"
#include "game/world/MapTestSupport.h"

namespace {

using namespace maptest;

constexpr uint8_t kTsDigger = 3;
constexpr uint8_t kTsWalker = 4;

class TunnelStates : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        for (uint8_t id : {kTsDigger, kTsWalker}) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.MaxHealth = 100;
            type.Width = 400;
            type.Height = 600;
            type.TurnRate = 1024;   // a quarter turn a turn
            type.MovementSpeeds[0] = 300;
        }
        DefineCreatureType(kTsDigger).TypeFlags |= kCreatureTypeWorker;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        manager.GameTurn = 100;
        world->GameSeed = 12345;
    }
    void Grid(uint32_t width, uint32_t height)
    {
        OpenGrid(width, height);
        FillRect(0, 0, int32_t(width) - 1, int32_t(height) - 1, kRock, neutral);
        FillRect(1, 1, int32_t(width) - 2, int32_t(height) - 2, kFloor, neutral);
    }
    // An owned wall at full health: a full wall of its owner.
    void OwnWall(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t owner)
    {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                SetTile(x, y, kWall, owner, 800);
    }
    static int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
    CCreature* Digger(int32_t column, int32_t row, uint8_t type = kTsDigger)
    {
        CCreature* c = AddCreature(type, hero, Centre(column), Centre(row));
        if (c)
            c->State.SetState(1);
        return c;
    }
    // Starts a tunnel to a tile with arrival state 1.
    static void Start(CCreature* c, int32_t column, int32_t row)
    {
        ASSERT_EQ(c->State.StartTunnellingTo(CFixedVector{Centre(column), Centre(row), 0}, 1), 1);
    }
    static int32_t NextColumn(const CCreature* c) { return c->State.Data.I32(kTunnelTileXAt) >> 12; }
    static int32_t NextRow(const CCreature* c) { return c->State.Data.I32(kTunnelTileYAt) >> 12; }
    static bool Walking(const CCreature* c) { return c->State.CurrentState == 6; }
    static int32_t TargetColumn(const CCreature* c) { return c->State.GetUtilityTargetX() >> 12; }
    static int32_t TargetRow(const CCreature* c) { return c->State.GetUtilityTargetY() >> 12; }
};

} // namespace

TEST_F(TunnelStates, OnlyADiggerMayTunnelAndTheStartKeepsTheTargetAndTheArrival)
{
    Grid(24, 24);
    CCreature* walker = Digger(4, 4, kTsWalker);
    CCreature* digger = Digger(5, 4);
    EXPECT_EQ(walker->State.CanTunnel(), 0);
    EXPECT_EQ(digger->State.CanTunnel(), 1);
    // A target off the map is refused and the state stays.
    EXPECT_EQ(digger->State.StartTunnellingTo(CFixedVector{Centre(30), Centre(4), 0}, 1), 0);
    EXPECT_EQ(digger->State.StartTunnellingTo(CFixedVector{-4096, Centre(4), 0}, 1), 0);
    EXPECT_EQ(digger->State.CurrentState, 1);
    ASSERT_EQ(digger->State.StartTunnellingTo(CFixedVector{Centre(17), Centre(9) + 100, 0}, 224), 1);
    const StateData& d = digger->State.Data;
    EXPECT_EQ(digger->State.CurrentState, 186);
    EXPECT_EQ(d.U16(kTunnelTargetColumnAt), 17);
    EXPECT_EQ(d.U16(kTunnelTargetRowAt), 9);
    EXPECT_EQ(d.I32(kTunnelArrivalStateAt), 224);
    EXPECT_EQ(d.I32(kTunnelTileXAt), Centre(5));
    EXPECT_EQ(d.I32(kTunnelDigFromYAt), Centre(4));
    EXPECT_EQ(d.U8(kTunnelTracingAt), 0);
}

TEST_F(TunnelStates, AReachableTargetIsLeftToTheOrdinaryWalkAtOnce)
{
    Grid(24, 24);
    CCreature* c = Digger(4, 4);
    Start(c, 15, 9);
    EXPECT_EQ(Run(c), 1);
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(c->State.UtilityNewState, 1);
    EXPECT_EQ(TargetColumn(c), 15);
    EXPECT_EQ(TargetRow(c), 9);
}

TEST_F(TunnelStates, NeutralRockIsDugFromTheFreeTileOnTheDiggersSideGoldWithTheGoldDig)
{
    Grid(24, 24);
    FillRect(10, 1, 10, 22, kRock, neutral);   // the map cut in two
    SetTile(10, 5, kGold, neutral, 500);
    CCreature* c = Digger(5, 5);
    Start(c, 15, 5);
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(NextColumn(c), 10);
    EXPECT_EQ(NextRow(c), 5);
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(c->State.UtilityNewState, 186);
    EXPECT_EQ(TargetColumn(c), 9);
    EXPECT_EQ(TargetRow(c), 5);
    // At the stand point: turn, then dig with the gold dig (2) or the
    // plain dig (1).
    for (const auto& [terrain, instance] : {std::pair<uint8_t, int32_t>{kGold, 2}, {kRock, 1}}) {
        SetTile(10, 5, terrain, neutral, 500);
        c->CancelInstance();
        c->MoveToWithoutFloorCheck(CFixedVector{Centre(9), Centre(5), 0});
        ASSERT_EQ(c->State.SetState(186), 1);
        c->Angle = 0;
        // The first turn turns it to face east, the next digs.
        EXPECT_EQ(Run(c), 1) << int(terrain);
        if (!c->IsInstanceActive()) {
            EXPECT_EQ(Run(c), 1) << int(terrain);
        }
        ASSERT_TRUE(c->IsInstanceActive()) << int(terrain);
        EXPECT_EQ(c->Instance.Type, instance) << int(terrain);
        EXPECT_EQ(c->Instance.Target.x, Centre(10)) << int(terrain);
        // While the dig runs, the state waits.
        EXPECT_EQ(Run(c), 1) << int(terrain);
    }
}

TEST_F(TunnelStates, TheStandPointIsTheFirstFreeReachableSideInItsOrder)
{
    Grid(24, 24);
    CCreature* c = Digger(14, 8);
    c->State.Data.SetI32(kTunnelTileXAt, Centre(10));
    c->State.Data.SetI32(kTunnelTileYAt, Centre(5));
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> rock;
        int32_t expect, column, row;
    };
    // The digger lies east and south: (11, 5), (10, 6), (9, 5), (10, 4).
    const Case cases[] = {
        {"the side facing the digger's column", {}, 1, 11, 5},
        {"then the side facing its row", {{11, 5}}, 1, 10, 6},
        {"then the far column side", {{11, 5}, {10, 6}}, 1, 9, 5},
        {"then the far row side", {{11, 5}, {10, 6}, {9, 5}}, 1, 10, 4},
        {"none", {{11, 5}, {10, 6}, {9, 5}, {10, 4}}, 0, 0, 0},
    };
    for (const Case& k : cases) {
        FillRect(9, 4, 11, 6, kFloor, neutral);
        for (const auto& [x, y] : k.rock)
            SetTile(x, y, kRock, neutral, 1000);
        c->State.Data.SetI32(kTunnelDigFromXAt, 0);
        EXPECT_EQ(c->State.FindTunnelStandPoint(), k.expect) << k.name;
        if (k.expect) {
            EXPECT_EQ(c->State.Data.I32(kTunnelDigFromXAt), Centre(k.column)) << k.name;
            EXPECT_EQ(c->State.Data.I32(kTunnelDigFromYAt), Centre(k.row)) << k.name;
        }
    }
    // A next tile on the map's edge: the sides off the map are passed over.
    c->State.Data.SetI32(kTunnelTileXAt, Centre(0));
    c->State.Data.SetI32(kTunnelTileYAt, Centre(5));
    EXPECT_EQ(c->State.FindTunnelStandPoint(), 1);
    EXPECT_EQ(c->State.Data.I32(kTunnelDigFromXAt), Centre(1));
}

TEST_F(TunnelStates, TheHerosOwnWallsAreTracedRoundNotDug)
{
    Grid(24, 24);
    FillRect(12, 1, 12, 22, kRock, neutral);
    OwnWall(8, 3, 8, 7, hero);
    CCreature* c = Digger(4, 5);
    Start(c, 16, 5);
    EXPECT_EQ(c->State.PlanTunnelStep(), 1);
    // Round the wall to the tile beyond it on the straight line.
    EXPECT_EQ(NextColumn(c), 9);
    EXPECT_EQ(NextRow(c), 5);
    EXPECT_EQ(c->State.Data.U8(kTunnelTracingAt), 0);
    EXPECT_EQ(c->State.Data.U16(kTunnelLeaveColumnAt), 9);
    EXPECT_EQ(c->State.Data.U16(kTunnelTraceStartColumnAt), 7);
    EXPECT_EQ(c->State.Data.U8(kTunnelRouteOpenAt), 1);
    // On from there: the neutral rock is dug.
    EXPECT_EQ(c->State.PlanTunnelStep(), 1);
    EXPECT_EQ(NextColumn(c), 12);
    EXPECT_EQ(NextRow(c), 5);
    // An enemy's full wall is rock to dig.
    c->State.Data.SetI32(kTunnelTileXAt, Centre(4));
    OwnWall(8, 3, 8, 7, local);
    EXPECT_EQ(c->State.PlanTunnelStep(), 1);
    EXPECT_EQ(NextColumn(c), 8);
}

TEST_F(TunnelStates, AnObstacleOf81TilesEndsPlanningWithTheRouteStillOpen)
{
    // Indestructible rock across the whole map: 80 tiles deep along row 5,
    // 81 along row 18.
    Grid(100, 24);
    FillRect(10, 1, 89, 22, kImpenetrable, neutral);
    FillRect(90, 12, 90, 22, kImpenetrable, neutral);
    struct Case {
        int32_t row, depth, expect;
    };
    for (const Case k : {Case{5, 80, 1}, Case{18, 81, 0}}) {
        CCreature* c = Digger(5, k.row);
        Start(c, 95, k.row);
        const int32_t planned = c->State.PlanTunnelStep();
        EXPECT_EQ(c->State.Data.U8(kTunnelRouteOpenAt), 1) << k.depth;
        if (k.expect == 0) {
            EXPECT_EQ(planned, 0) << k.depth;
            EXPECT_EQ(c->State.Data.U8(kTunnelTracingAt), 1) << k.depth;
        } else {
            EXPECT_EQ(c->State.Data.U16(kTunnelLeaveColumnAt), 10 + k.depth) << k.depth;
            EXPECT_EQ(c->State.Data.U16(kTunnelTraceStartColumnAt), 9) << k.depth;
        }
    }
}

TEST_F(TunnelStates, ATraceRunningInACircleClosesTheRouteAndTheDiggerStrollsNearby)
{
    Grid(24, 24);
    // A pocket walled in by indestructible rock; the target lies beyond.
    FillRect(3, 3, 7, 7, kImpenetrable, neutral);
    FillRect(4, 4, 6, 6, kFloor, neutral);
    CCreature* c = Digger(5, 5);
    Start(c, 15, 5);
    EXPECT_EQ(c->State.PlanTunnelStep(), 0);
    EXPECT_EQ(c->State.Data.U8(kTunnelRouteOpenAt), 0);
    EXPECT_EQ(c->State.Data.U16(kTunnelLeaveColumnAt), 8);
    // Neither tracer gets out: the right hand is taken.
    EXPECT_EQ(c->State.Data.U8(kTunnelLeftHandAt), 0);
    Start(c, 15, 5);
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(c->State.CurrentState, 86);
    EXPECT_EQ(c->State.Data.I32(kAreaCentreXAt), 5);
    EXPECT_EQ(c->State.Data.I32(kAreaCentreYAt), 5);
    EXPECT_EQ(c->State.Data.I32(kAreaRadiusAt), 3);
    EXPECT_EQ(c->State.Data.I32(kAreaEndTurnAt), 100 + 10 * 4);
}

TEST_F(TunnelStates, TheWallTracersRaceRoundTheShorterSide)
{
    Grid(24, 24);
    FillRect(12, 1, 12, 22, kRock, neutral);
    struct Case {
        const char* name;
        int32_t top, bottom;   // rows of the wall in column 8
        int32_t expect;
    };
    // From (7, 5) east to (9, 5): the left hand goes south, the right north.
    const Case cases[] = {
        {"shorter to the north", 2, 12, 0},
        {"shorter to the south", 1, 8, 1},
        {"a tie goes to the left hand, which moves first", 2, 8, 1},
    };
    CCreature* c = Digger(4, 5);
    for (const Case& k : cases) {
        FillRect(8, 1, 8, 22, kFloor, neutral);
        FillRect(8, k.top, 8, k.bottom, kImpenetrable, neutral);
        EXPECT_EQ(c->State.RaceWallTracers(7, 5, 9, 5, 1), k.expect) << k.name;
    }
}

TEST_F(TunnelStates, TheTracersAndTheTraceEndOnAnyMap)
{
    Grid(24, 24);
    CCreature* c = Digger(4, 5);
    // A goal off the map is never reached: the rounds run out.
    EXPECT_EQ(c->State.RaceWallTracers(4, 5, -3, 40, 1), 0);
    // Walled in on every side (off-map tiles count as walls).
    FillRect(0, 0, 23, 23, kImpenetrable, neutral);
    SetTile(0, 0, kFloor, neutral);
    EXPECT_EQ(c->State.RaceWallTracers(0, 0, 5, 5, 3), 0);
    // Tracing state from a saved game: a leave tile that cannot be reached
    // and a start tile off the map.
    Grid(24, 24);
    StateData& d = c->State.Data;
    d.SetI32(kTunnelTileXAt, Centre(4));
    d.SetI32(kTunnelTileYAt, Centre(5));
    d.SetU8(kTunnelTracingAt, 1);
    d.SetU16(kTunnelLeaveColumnAt, 60000);
    d.SetU16(kTunnelLeaveRowAt, 60000);
    d.SetU16(kTunnelTraceStartColumnAt, 60001);
    d.SetU8(kTunnelHeadingAt, 200);
    d.SetU8(kTunnelLeftHandAt, 1);
    EXPECT_EQ(c->State.PlanTunnelStep(), 0);
    EXPECT_EQ(d.U8(kTunnelRouteOpenAt), 0);
}

TEST_F(TunnelStates, JobDataFromOutsideNeverDigsOffTheMapOrEntersAStateOutsideTheTable)
{
    Grid(24, 24);
    CCreature* c = Digger(4, 5);
    Start(c, 15, 5);
    c->State.Data.SetI32(kTunnelTileXAt, -4096 * 3);
    EXPECT_EQ(Run(c), 0);
    c->State.Data.SetI32(kTunnelTileXAt, 4096 * 500);
    EXPECT_EQ(Run(c), 0);
    Start(c, 15, 5);
    c->State.Data.SetI32(kTunnelArrivalStateAt, 5000);
    EXPECT_EQ(Run(c), 1);
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(c->State.UtilityNewState, 1);
}
