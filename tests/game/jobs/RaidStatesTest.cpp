// Hero raids: the two starters, the walk into a room and its strikes, the
// party brought along, the wall search and its standing tile, the strikes
// at a wall, the strike where a room wrecker stands and the walk to a trap.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/world/MapTestSupport.h"

namespace {

using namespace maptest;

// Tests the raid jobs on a 24 by 24 map of open floor inside a rock border, calling one state
// handler at a time. A room raid goes from its starter to 179, walks in, strikes in 180 and
// carries on in 181; a wall raid starts in 183, walks to a tile beside the wall, and passes
// through 184 to 185, with 182 as the repeated search. State 267 strikes the room a creature
// stands in. Tests enter the arrival states directly instead of playing out the walks.
// GoodAttackPlayerId carries the target, and the state's data carries the chosen wall between
// handlers.
constexpr uint8_t kRsRaider = 3;
// Only the flag matters to the search, not the type number: the lair below gets the same flag and
// is raided as well.
constexpr uint8_t kRsVisited = 5;    // a room type heroes visit (flag 0x80)
constexpr uint8_t kRsIgnored = 6;    // one they do not
constexpr uint8_t kRsLair = 2;
constexpr uint8_t kRsScorer = 4;     // a type of value to the world's choice

class RaidStates : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(24, 24);
        FillRect(0, 0, 23, 23, kRock, neutral);
        FillRect(1, 1, 22, 22, kFloor, neutral);
        for (uint8_t id : {kRsRaider, kRsScorer}) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.MaxHealth = 100;
            type.Width = 400;
            type.Height = 600;
            // A full circle a turn, so turning hardly delays a strike.
            type.TurnRate = 2048;
            type.MovementSpeeds[0] = 300;
        }
        DefineCreatureType(kRsScorer).Property129 = 5;
        DefineRoomType(kRsLair, kRoomFloor, 0x80);
        DefineRoomType(kRsVisited, kRoomFloor, 0x80);
        DefineRoomType(kRsIgnored, kRoomFloor, 0);
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        manager.GameTurn = 100;
        // A fixed seed makes the random picks of rooms and tiles the same on every run.
        world->GameSeed = 12345;
    }
    // Runs only the handler of the state the creature is in now. A return of 1 means the state
    // goes on or has handed over to another; 0 means it gave up or wants a new job chosen.
    static int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
    CCreature* Make(int32_t column, int32_t row, uint16_t owner)
    {
        CCreature* c = AddCreature(kRsRaider, owner, Centre(column), Centre(row));
        // A known idle state, so a starter that refuses can be seen to leave it at 1.
        if (c)
            c->State.SetState(1);
        return c;
    }
    // A target of 0 means that none is set, which leaves the choice to the starter.
    CCreature* Raider(int32_t column, int32_t row, uint16_t target)
    {
        CCreature* c = Make(column, row, hero);
        if (c)
            c->GoodAttackPlayerId = target;
        return c;
    }
    static bool Walking(const CCreature* c) { return c->State.CurrentState == 6; }
    // A tile is 4096 units wide, so shifting by 12 gives its column: a target x of 47104 lies in
    // column 11.
    static int32_t TargetColumn(const CCreature* c) { return c->State.GetUtilityTargetX() >> 12; }
    static int32_t TargetRow(const CCreature* c) { return c->State.GetUtilityTargetY() >> 12; }
    // The wall searches leave the column at offset 20 and the row at offset 24, and state 185
    // reads them back. The strike test writes the same two places itself, so the offsets must stay
    // in step with the handlers.
    static int32_t WallColumn(const CCreature* c) { return c->State.Data.I32(20); }
    static int32_t WallRow(const CCreature* c) { return c->State.Data.I32(24); }
    // An owned wall at full health.
    void Wall(int32_t column, int32_t row, uint16_t owner) { SetTile(column, row, kWall, owner, 800); }
    void Own(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t owner)
    {
        FillRect(x0, y0, x1, y1, kClaimed, owner);
    }
    // A room of the target's that its owner counts (the whole-list pick
    // draws in the owner's count).
    CRoom* CountedRoom(uint8_t type, uint16_t owner, const std::vector<std::pair<int32_t, int32_t>>& tiles)
    {
        CRoom* room = AddRoom(type, owner, tiles);
        ++PlayerOf(owner)->NumberOfRooms;
        return room;
    }
    // Ends a running strike at once, so that the next Run gets past the handler's wait.
    static void Clear(CCreature* c)
    {
        c->CancelInstance();
        c->ClearInstance();
    }
};

} // namespace

TEST_F(RaidStates, TheRoomRaidStartsOnlyAgainstALivePlayerWithAVisitedRoomItCanReach)
{
    // local: a visited room; enemy: a room heroes do not visit; neutral:
    // no rooms.
    AddRoom(kRsVisited, local, Square(14, 14, 15, 15));
    AddRoom(kRsIgnored, enemy, Square(5, 18, 6, 19));
    struct Case {
        const char* name;
        int32_t target;    // 0 none (the world chooses), 1 local, 2 enemy, 3 neutral, 4 a tag of no player
        bool walledIn;     // local's room closed off by rock
        bool localScores;  // local owns a creature of value
        int32_t expect;
    };
    const Case cases[] = {
        {"a visited room in reach", 1, false, false, 1},
        {"a visited room walled in", 1, true, false, 0},
        {"a target whose rooms heroes do not visit", 2, false, false, 0},
        {"a target without rooms", 3, false, false, 0},
        {"a tag that names no player", 4, false, false, 0},
        {"no target and nobody of value", 0, false, false, 0},
        {"no target: the world picks the leading player", 0, false, true, 1},
    };
    for (const Case& k : cases) {
        // The four fills below lay the ring of 12 tiles round local's room at (14, 14) to (15,
        // 15). It is laid anew for each case, so rock from the walled-in case does not stay for
        // the next.
        const uint8_t ring = k.walledIn ? kRock : kFloor;
        FillRect(13, 13, 16, 13, ring, neutral);
        FillRect(13, 16, 16, 16, ring, neutral);
        FillRect(13, 14, 13, 15, ring, neutral);
        FillRect(16, 14, 16, 15, ring, neutral);
        CCreature* scorer = k.localScores ? AddCreature(kRsScorer, local, Centre(20), Centre(4)) : nullptr;
        CCreature* raider = Raider(4, 4, 0);
        // The last entry is the raider's own tag: it names a living thing, but no player. That is
        // why the raider is made before its target is set.
        const uint16_t targets[] = {0, local, enemy, neutral, raider->TagId};
        raider->GoodAttackPlayerId = targets[k.target];
        EXPECT_EQ(raider->State.TryJobRaidRooms(), k.expect) << k.name;
        EXPECT_EQ(raider->State.CurrentState, k.expect ? 179 : 1) << k.name;
        if (k.target == 0) {
            // The world's choice is written into the raider, where the later states find it. When
            // nobody qualifies, it stays 0.
            EXPECT_EQ(raider->GoodAttackPlayerId, k.expect ? local : 0) << k.name;
        }
        raider->Kill();
        if (scorer)
            scorer->Kill();
        // Processes the killed creatures before the next case makes its own, so that they do not
        // influence it.
        world->Things.ProcessTurn();
    }
}

TEST_F(RaidStates, TheRaiderWalksIntoTheNearestVisitedRoomAndStrikesIt)
{
    // This room is the closest to the raider at (4, 4) but lacks the flag, so picking it would
    // show that the search ignores the flag.
    AddRoom(kRsIgnored, local, Square(5, 5, 6, 6));
    CRoom* far = AddRoom(kRsVisited, local, Square(18, 18, 19, 19));
    CRoom* near = AddRoom(kRsLair, local, Square(10, 10, 11, 11));
    (void)far;
    CCreature* c = Raider(4, 4, local);
    ASSERT_EQ(c->State.TryJobRaidRooms(), 1);
    EXPECT_EQ(Run(c), 1);
    ASSERT_EQ(c->State.CurrentState, 7) << "a walk into the room";
    EXPECT_EQ(c->State.UtilityNewState, 180);
    // Of the two flagged rooms, the one at (10, 10) is nearer than the one at (18, 18).
    EXPECT_EQ(c->State.GetUtilityRoomId(), near->TagId);
    // Arrived: the first strike, then the next tile.
    ASSERT_EQ(c->State.SetState(180), 1);
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(c->State.CurrentState, 181);
    EXPECT_EQ(c->Instance.Type, 11);
    // While the strike runs, 181 waits.
    EXPECT_EQ(Run(c), 1);
    // The handler of 181 returns 1 without starting a walk as long as the instance is active.
    EXPECT_EQ(c->State.CurrentState, 181);
    // Off the room's tiles it heads for a random tile of the room.
    Clear(c);
    // The creature was put into 180 without walking, so it still stands at (4, 4), outside the
    // room.
    EXPECT_EQ(Run(c), 1);
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(c->State.UtilityNewState, 180);
    // The tile is drawn at random, so only the room's bounds, 10 to 11 on both axes, can be
    // checked.
    EXPECT_GE(TargetColumn(c), 10);
    EXPECT_LE(TargetColumn(c), 11);
    EXPECT_GE(TargetRow(c), 10);
    EXPECT_LE(TargetRow(c), 11);
    // On a room tile it strikes once more and the job is chosen again.
    CCreature* inside = Raider(10, 10, local);
    ASSERT_EQ(inside->State.SetState(181), 1);
    // The 0 asks for a new job, yet the strike has already been started, as the instance type
    // shows.
    EXPECT_EQ(Run(inside), 0);
    EXPECT_EQ(inside->Instance.Type, 11);
}

TEST_F(RaidStates, ALeaderBringsOnlyItsWaitingFollowersToTheRaid)
{
    struct Member {
        const char* name;
        uint8_t party;
        bool follower;
        int32_t state;   // 222, or 6 walking with 222 on arrival, or another
        uint16_t owner;
        bool joins;
    };
    const Member members[] = {
        {"waiting in 222", 1, true, 222, 0, true},
        {"walking to 222", 1, true, 6, 0, true},
        {"in another party", 2, true, 222, 0, false},
        {"without the follower flag", 1, false, 222, 0, false},
        {"idle", 1, true, 1, 0, false},
    };
    // The first pass arrives at a room (180 to 181, job 11), the second at a wall (184 to 185, job
    // 12); the rule for who comes along is the same for both.
    for (int32_t wall = 0; wall < 2; ++wall) {
        CCreature* leader = Raider(10, 10, local);
        leader->PartyId = 1;
        leader->FlagsByte |= kCreaturePartyLeader;
        std::vector<CCreature*> made;
        for (const Member& m : members) {
            CCreature* c = Make(4, 4 + int32_t(made.size()), hero);
            c->PartyId = m.party;
            if (m.follower)
                c->FlagsByte |= kCreaturePartyMember;
            // Everyone gets the leader's tag, including those who must stay behind, so the tag
            // alone does not make a follower join.
            c->MyLeadersId = leader->TagId;
            // The walk puts the member in state 6 with 222 as its state on arrival, which has to
            // count as waiting too.
            if (m.state == 6)
                ASSERT_EQ(c->State.InitMovementToPosition(Centre(8), Centre(8), 222, 0), 1);
            else
                ASSERT_EQ(c->State.SetState(m.state), 1);
            made.push_back(c);
        }
        ASSERT_EQ(leader->State.SetState(wall ? 184 : 180), 1);
        EXPECT_EQ(Run(leader), 1);
        EXPECT_EQ(leader->State.CurrentState, wall ? 185 : 181);
        for (size_t i = 0; i < made.size(); ++i) {
            const Member& m = members[i];
            CCreature* c = made[i];
            if (m.joins) {
                // A joiner gets the leader's job and target with its job data at 0, and state 226
                // to set out from.
                EXPECT_EQ(c->State.CurrentState, 226) << m.name;
                EXPECT_EQ(c->GoodJob, wall ? 12 : 11) << m.name;
                EXPECT_EQ(c->GoodAttackPlayerId, local) << m.name;
                EXPECT_EQ(c->GoodJobData, 0) << m.name;
            } else {
                EXPECT_NE(c->State.CurrentState, 226) << m.name;
                EXPECT_EQ(c->GoodJob, 0) << m.name;
            }
            c->Kill();
        }
        leader->Kill();
        // Party 1 is used again in the second pass, so the first pass's members have to be gone by
        // then.
        world->Things.ProcessTurn();
    }
}

TEST_F(RaidStates, TheWallSearchSpiralsAtMostThreeTilesEachWayRoundTheRoomTile)
{
    struct Case {
        const char* name;
        int32_t wallColumn, wallRow;   // relative to the one room tile
        bool found;
    };
    // A one-tile room at (11, 11): its tile is the search's centre.
    CountedRoom(kRsVisited, local, {{11, 11}});
    const Case cases[] = {
        {"beside it", 1, 0, true},
        {"the first ring's last corner", 1, -1, true},
        {"the far corner, six tiles walking", 3, 3, true},
        {"the last tile the spiral tests", 3, -3, true},
        {"one beyond the last run", 4, -3, false},
        {"four tiles away", 0, 4, false},
    };
    for (const Case& k : cases) {
        // Offsets count from the room tile: (3, -3) is the wall at (14, 8), the last one found,
        // and (4, -3) is (15, 8), one column too far.
        const int32_t wc = 11 + k.wallColumn, wr = 11 + k.wallRow;
        Wall(wc, wr, local);
        // The standing tile south of the wall, the target's floor.
        Own(wc, wr + 1, wc, wr + 1, local);
        CCreature* c = Raider(4, 4, local);
        // The starter accepts the job even when no wall is near enough; the search happens in 183,
        // whose 0 is the refusal.
        ASSERT_EQ(c->State.TryJobRaidWalls(), 1) << k.name;
        EXPECT_EQ(c->State.CurrentState, 183) << k.name;
        EXPECT_EQ(Run(c), k.found ? 1 : 0) << k.name;
        if (k.found) {
            EXPECT_EQ(WallColumn(c), wc) << k.name;
            EXPECT_EQ(WallRow(c), wr) << k.name;
            ASSERT_TRUE(Walking(c)) << k.name;
            EXPECT_EQ(c->State.UtilityNewState, 184) << k.name;
            EXPECT_EQ(TargetColumn(c), wc) << k.name;
            // The raider walks to the floor south of the wall, not to the wall tile itself.
            EXPECT_EQ(TargetRow(c), wr + 1) << k.name;
        }
        c->Kill();
        world->Things.ProcessTurn();
        // Clears the wall and its standing tile together, so that each case has only its own wall
        // to find.
        FillRect(wc, wr, wc, wr + 1, kFloor, neutral);
    }
}

TEST_F(RaidStates, TheStandingTileIsTheFirstFreeNeighbourOfTheTargets)
{
    // The room's one tile is itself the target's wall: the search takes it
    // and its four neighbours are the case's.
    CountedRoom(kRsVisited, local, {{11, 11}});
    Wall(11, 11, local);
    struct Case {
        const char* name;
        uint16_t south, north, east, west;   // 0 the enemy's floor, 1 the target's floor, 2 the target's wall
        int32_t dc, dr;                      // the standing tile's offset; 9 none
    };
    const Case cases[] = {
        {"south first", 1, 1, 1, 1, 0, 1},
        {"then north", 0, 1, 1, 1, 0, -1},
        {"a blocked one is passed over", 2, 1, 1, 1, 0, -1},
        {"then east", 0, 0, 1, 1, 1, 0},
        {"then west", 0, 2, 0, 1, -1, 0},
        {"another player's floor does not count", 0, 0, 0, 0, 9, 9},
    };
    for (const Case& k : cases) {
        // The same order in which the handler tries the neighbours: south, north, east, west. In
        // the case "then west" the south and east are the enemy's and the north is a wall, which
        // leaves (10, 11).
        const std::pair<int32_t, int32_t> offsets[4] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
        const uint16_t kinds[4] = {k.south, k.north, k.east, k.west};
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t x = 11 + offsets[i].first, y = 11 + offsets[i].second;
            if (kinds[i] == 2)
                Wall(x, y, local);
            else
                Own(x, y, x, y, kinds[i] == 1 ? local : enemy);
        }
        CCreature* c = Raider(4, 4, local);
        ASSERT_EQ(c->State.SetState(183), 1);
        EXPECT_EQ(Run(c), k.dc == 9 ? 0 : 1) << k.name;
        // The wall is remembered even when no standing tile is found, so this holds for the
        // failing case as well.
        EXPECT_EQ(WallColumn(c), 11) << k.name;
        EXPECT_EQ(WallRow(c), 11) << k.name;
        if (k.dc != 9) {
            ASSERT_TRUE(Walking(c)) << k.name;
            EXPECT_EQ(TargetColumn(c), 11 + k.dc) << k.name;
            EXPECT_EQ(TargetRow(c), 11 + k.dr) << k.name;
        }
        c->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(RaidStates, AWallOnTheMapsEdgeIsStruckFromTheMapAndNeverFromBeyondIt)
{
    // A wall of the target's in the map's last column: its east neighbour is
    // off the map. Only the west one, on the map, is a standing tile.
    CountedRoom(kRsVisited, local, {{23, 20}});
    Wall(23, 20, local);
    // South and north go to the enemy, so neither can serve as a standing tile. East would be
    // column 24 on a map whose columns end at 23, which leaves only (22, 20).
    Own(23, 21, 23, 21, enemy);
    Own(23, 19, 23, 19, enemy);
    Own(22, 20, 22, 20, local);
    CCreature* c = Raider(4, 4, local);
    ASSERT_EQ(c->State.SetState(183), 1);
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(WallColumn(c), 23);
    EXPECT_EQ(WallRow(c), 20);
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(TargetColumn(c), 22);
    EXPECT_EQ(TargetRow(c), 20);
    // Without the west tile it gives up rather than stand off the map.
    Own(22, 20, 22, 20, enemy);
    CCreature* d = Raider(4, 5, local);
    ASSERT_EQ(d->State.SetState(183), 1);
    // The wall is still there and still the target's; the missing standing tile alone makes the
    // search fail.
    EXPECT_EQ(Run(d), 0);
}

TEST_F(RaidStates, TheWallIsStruckUntilItIsNoWallOfTheTargetsAndASavedTileOffTheMapSearchesAgain)
{
    struct Case {
        const char* name;
        int32_t column, row;   // the remembered wall tile
        uint8_t terrain;
        uint16_t owner;
        bool strikes;
    };
    Wall(12, 11, local);
    const Case cases[] = {
        {"the target's wall", 12, 11, kWall, 3, true},
        {"dug out", 12, 11, kFloor, 3, false},
        {"taken by another player", 12, 11, kWall, 4, false},
        {"a saved tile off the map", 40, 11, kWall, 3, false},
        {"a saved tile at a negative column", -1, 11, kWall, 3, false},
    };
    for (const Case& k : cases) {
        // Owner 3 in the table stands for local and anything else for the enemy. The cases with a
        // tile off the map leave the map as the previous case left it, since only their remembered
        // column matters.
        if (k.column == 12)
            SetTile(12, 11, k.terrain, k.owner == 3 ? local : enemy, 800);
        CCreature* c = Raider(12, 12, local);
        c->Angle = 0;
        ASSERT_EQ(c->State.SetState(185), 1);
        // Written after the state is entered, so that nothing done on entering can replace the
        // case's tile.
        c->State.Data.SetI32(20, k.column);
        c->State.Data.SetI32(24, k.row);
        EXPECT_EQ(Run(c), 1) << k.name;
        if (k.strikes) {
            // It turns towards the wall first, then strikes its centre.
            while (c->State.CurrentState == 185 && !c->IsInstanceActive())
                ASSERT_EQ(Run(c), 1) << k.name;
            EXPECT_EQ(c->State.CurrentState, 185) << k.name;
            EXPECT_EQ(c->Instance.Type, 9) << k.name;
            EXPECT_EQ(c->Instance.Target.x, Centre(12)) << k.name;
            EXPECT_EQ(c->Instance.Target.y, Centre(11)) << k.name;
        } else {
            // The handler still returns 1 here: losing the wall does not end the raid but passes
            // it to the second search.
            EXPECT_EQ(c->State.CurrentState, 182) << k.name;
        }
        c->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(RaidStates, TheSecondWallSearchKeepsItsTargetAndGivesUpWithoutOne)
{
    CRoom* room = CountedRoom(kRsVisited, local, {{11, 11}});
    Wall(12, 11, local);
    Own(12, 12, 12, 12, local);
    (void)room;
    struct Case {
        const char* name;
        uint16_t target;
        int32_t expect;
    };
    const Case cases[] = {
        {"the target kept", 0, 1},
        {"no target: none is chosen", 1, 0},
        {"a target of no player", 2, 0},
    };
    for (const Case& k : cases) {
        // Case 0 keeps local, case 1 has no target, and case 2 uses a tag that belongs to no
        // player.
        CCreature* c = Raider(4, 4, k.target == 0 ? local : k.target == 1 ? uint16_t(0) : uint16_t(0x0456));
        ASSERT_EQ(c->State.SetState(182), 1);
        EXPECT_EQ(Run(c), k.expect) << k.name;
        if (k.target == 1) {
            // Unlike the room raid's starter, state 182 does not ask the world for a target; it
            // gives up and leaves the field at 0.
            EXPECT_EQ(c->GoodAttackPlayerId, 0) << k.name;
        }
        c->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(RaidStates, ARoomWreckerStrikesTheRoomItStandsInOnceAStrike)
{
    AddRoom(kRsVisited, local, Square(10, 10, 11, 11));
    CCreature* c = Raider(10, 10, local);
    ASSERT_EQ(c->State.StartStrikingRoomHere(), 1);
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(c->State.UtilityNewState, 267);
    // The walk's target is the centre of the tile the creature is already on, so the usual arrival
    // leads it into 267.
    EXPECT_EQ(c->State.GetUtilityTargetX(), Centre(10));
    EXPECT_EQ(c->State.GetUtilityTargetY(), Centre(10));
    ASSERT_EQ(c->State.SetState(267), 1);
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(c->Instance.Type, 11);
    EXPECT_EQ(c->Instance.PlayCounter, 2) << "played once";
    // The second call finds the strike still active and must not start another.
    EXPECT_EQ(Run(c), 1) << "waits while it strikes";
    // Off the room: given up.
    CCreature* outside = Raider(4, 4, local);
    ASSERT_EQ(outside->State.SetState(267), 1);
    // The handler looks for the room under the creature again, so one that is off the room gives
    // up instead of striking.
    EXPECT_EQ(Run(outside), 0);
}
