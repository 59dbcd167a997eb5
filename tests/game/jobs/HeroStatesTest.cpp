// The hero jobs: hunting, the walk to the heart, party following, appearing,
// rising out of a portal, the own tile on a ring and the hero's withdrawal
// to a flagged action point.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ActionPoint.h"
#include "game/things/RenderInfo.h"
#include "game/world/MapTestSupport.h"
#include "library/Random.h"

namespace {

using namespace maptest;

// These ids are chosen by the tests themselves. kHsHeartType numbers a room type, the other three
// number creature types, and kHsHunter is defined in the one test that uses it.
constexpr uint8_t kHsWalker = 3;
constexpr uint8_t kHsOther = 4;
constexpr uint8_t kHsHeartType = 5;
constexpr uint8_t kHsHunter = 6;

// Each test starts on a 24 by 24 grid of neutral floor with a rim of rock one tile wide, two equal
// creature types, and a fixed turn and seed, so that walks and random draws come out the same on
// each run.
class HeroStates : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(24, 24);
        FillRect(0, 0, 23, 23, kRock, neutral);
        FillRect(1, 1, 22, 22, kFloor, neutral);
        for (uint8_t id : {kHsWalker, kHsOther}) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.MaxHealth = 100;
            type.Width = 400;
            type.Height = 600;
            type.TurnRate = 2048;
            type.MovementSpeeds[0] = 300;
        }
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        manager.GameTurn = 100;
        world->GameSeed = 12345;
    }
    // Calls the handler of the state the creature is in now, once, and nothing else: no turn
    // passes and Age does not grow. Once a handler has started a walk the current state is 6, so a
    // test must call SetState again before it can run the same job a second time.
    static int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
    CCreature* Make(int32_t column, int32_t row, uint16_t owner, uint8_t type = kHsWalker)
    {
        CCreature* c = AddCreature(type, owner, Centre(column), Centre(row));
        if (c)
            c->State.SetState(1);
        return c;
    }
    // State 6 is the walk. While it lasts, UtilityNewState holds the state to enter on arrival,
    // which is why the tests check the two together.
    static bool Walking(const CCreature* c) { return c->State.CurrentState == 6; }
    // A tile is 4096 units wide, so a shift by 12 turns a position into a tile number: 30720 >> 12
    // is 7.
    static int32_t TargetColumn(const CCreature* c) { return c->State.GetUtilityTargetX() >> 12; }
    static int32_t TargetRow(const CCreature* c) { return c->State.GetUtilityTargetY() >> 12; }
    // Replays n draws on its own copy of the seed, leaving the world's seed alone. Comparing the
    // result with GameSeed after a handler has run shows how many draws the handler took.
    static uint32_t After(uint32_t seed, int32_t n, uint32_t range)
    {
        for (int32_t i = 0; i < n; ++i)
            Random(range, &seed, "test", 0);
        return seed;
    }
    CPlayer* P(uint16_t tag) { return world->GetPlayer(tag); }
    // A leader and a member following it in state 222.
    std::pair<CCreature*, CCreature*> Party(int32_t leaderColumn, int32_t leaderRow, uint16_t angle,
                                            uint8_t place, int32_t memberColumn, int32_t memberRow)
    {
        // The leader stays in state 1; only the member enters 222. The shared PartyId, the two
        // flags and the leader's tag are all in place before that state is set.
        CCreature* leader = Make(leaderColumn, leaderRow, hero);
        CCreature* member = Make(memberColumn, memberRow, hero);
        leader->Angle = angle;
        leader->PartyId = 1;
        leader->FlagsByte |= kCreaturePartyLeader;
        member->PartyId = 1;
        member->FlagsByte |= kCreaturePartyMember;
        member->MyLeadersId = leader->TagId;
        member->PositionInParty = place;
        // An EXPECT, because gtest's ASSERT macros return without a value and so cannot stand in a
        // function that returns a pair.
        EXPECT_EQ(member->State.SetState(222), 1);
        return {leader, member};
    }
};

} // namespace

TEST_F(HeroStates, AFollowerStandsAlongThePartyDirectionOfItsLeadersAngle)
{
    struct Case {
        uint16_t angle;
        // The offset of the expected tile from the leader's tile, with +1 in dy meaning one row
        // further south.
        int32_t dx, dy;
    };
    // Directions: 0 (0, +1), 1 (-1, 0), 2 (0, -1), 3 (+1, 0); the borders
    // 256 and 768 themselves give 3.
    const Case cases[] = {
        {0, 0, 1},     {255, 0, 1},   {256, 1, 0},   {257, -1, 0},  {767, -1, 0}, {768, 1, 0},
        {769, 0, -1},  {1279, 0, -1}, {1280, 1, 0},  {1792, 1, 0},  {1793, 0, 1}, {2047, 0, 1},
    };
    for (const Case& k : cases) {
        // Place 2 stands one step from the leader, so the offset is the party direction itself.
        // With angle 257 the direction is (-1, 0) and the target is (9, 10).
        auto [leader, member] = Party(10, 10, k.angle, 2, 14, 14);
        EXPECT_EQ(Run(member), 1) << k.angle;
        ASSERT_TRUE(Walking(member)) << k.angle;
        // Arrival leads back into 222, so the member goes on following after the walk.
        EXPECT_EQ(member->State.UtilityNewState, 222) << k.angle;
        EXPECT_EQ(TargetColumn(member), 10 + k.dx) << k.angle;
        EXPECT_EQ(TargetRow(member), 10 + k.dy) << k.angle;
        // The pair is removed before the next case puts a new leader and member on the same tiles.
        leader->Kill();
        member->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(HeroStates, AFollowerTurnsLeftRoundBlockedTilesAndStopsAfterFiveFailuresInARow)
{
    struct Case {
        const char* name;
        uint8_t place;
        int32_t column, row;   // where the member ends up standing
    };
    // Leader at (10, 10) facing angle 0 (direction 0, south); rock at
    // (10, 12): the third place turns left (direction 3, east) there.
    FillRect(10, 12, 10, 12, kRock, neutral);
    const Case cases[] = {
        {"place 1 takes one step", 1, 10, 11},
        {"place 6 takes three, turning east at the rock", 6, 12, 11},
    };
    // Place 6 goes from (10, 10) to (10, 11), finds rock at (10, 12), turns east and takes (11,
    // 11) and (12, 11). The turn is kept: (11, 12) is free, yet the third step does not go back to
    // south.
    for (const Case& k : cases) {
        auto [leader, member] = Party(10, 10, 0, k.place, 14, 14);
        EXPECT_EQ(Run(member), 1) << k.name;
        ASSERT_TRUE(Walking(member)) << k.name;
        EXPECT_EQ(TargetColumn(member), k.column) << k.name;
        EXPECT_EQ(TargetRow(member), k.row) << k.name;
        leader->Kill();
        member->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(HeroStates, AFollowerWhoseLeaderIsWalledInStaysOnTheLeadersTileAndStopsPushing)
{
    // A one-tile pocket: every direction fails five times in a row.
    FillRect(1, 1, 22, 22, kRock, neutral);
    // Leader and member share this single floor tile, so a step in any of the four directions
    // meets rock.
    FillRect(5, 5, 5, 5, kFloor, neutral);
    auto [leader, member] = Party(5, 5, 0, 8, 5, 5);
    // All three parts are set to something other than zero, so that the checks below show the
    // handler clearing each of them.
    member->ForceVelocity = CFixedVector{100, -50, 7};
    // Read after the party is made and just before the handler runs, so that draws made during the
    // set-up cannot count.
    const uint32_t seed = world->GameSeed;
    EXPECT_EQ(Run(member), 1);
    EXPECT_EQ(member->ForceVelocity.x, 0);
    EXPECT_EQ(member->ForceVelocity.y, 0);
    EXPECT_EQ(member->ForceVelocity.z, 0);
    ASSERT_TRUE(Walking(member));
    EXPECT_EQ(TargetColumn(member), 5);
    EXPECT_EQ(TargetRow(member), 5);
    // One draw of range 9 is all the handler takes here, however many steps are refused.
    EXPECT_EQ(world->GameSeed, After(seed, 1, 9));
}

TEST_F(HeroStates, AFollowerOfAWalkingLeaderHeadsForWhereTheLeaderWalksTo)
{
    auto [leader, member] = Party(3, 3, 0, 2, 14, 14);
    // The leader still stands at (3, 3) when the member's handler runs. The expected target (10,
    // 11) is one step south of the walk's end, where a count from the leader's own tile would give
    // (3, 4).
    ASSERT_EQ(leader->State.InitMovementToPosition(Centre(10), Centre(10), 1, 0), 1);
    // Set after the walk has begun, so the party direction is south whatever starting the walk did
    // to the angle.
    leader->Angle = 0;
    EXPECT_EQ(Run(member), 1);
    ASSERT_TRUE(Walking(member));
    EXPECT_EQ(TargetColumn(member), 10);
    EXPECT_EQ(TargetRow(member), 11);
}

TEST_F(HeroStates, AMemberWithoutALiveLeaderOfItsSideLeavesTheParty)
{
    struct Case {
        const char* name;
        int32_t leader;   // 0 none, 1 dead, 2 an enemy creature, 3 a tag of no creature
    };
    const Case cases[] = {{"no leader", 0}, {"a dead leader", 1}, {"an enemy", 2}, {"a player's tag", 3}};
    for (const Case& k : cases) {
        // Following (222) and the tunneller's way back (224) must both give up in the same way:
        // answer 0, and clear the leader's tag, the party id and the member flag.
        for (int32_t state : {222, 224}) {
            CCreature* member = Make(8, 8, hero);
            member->PartyId = 1;
            member->FlagsByte |= kCreaturePartyMember;
            CCreature* other = nullptr;
            uint16_t tag = 0;
            if (k.leader == 1 || k.leader == 2) {
                // The dead leader belongs to the member's own side, so its death is the reason for
                // leaving; the live one belongs to the local player, so there the reason is its
                // side.
                other = Make(12, 12, k.leader == 1 ? hero : local);
                tag = other->TagId;
                if (k.leader == 1) {
                    other->Kill();
                    world->Things.ProcessTurn();
                    // Forgotten here because it has already been killed and taken through a turn;
                    // the clean-up at the end of the loop must not touch it again.
                    other = nullptr;
                }
            } else if (k.leader == 3) {
                // A tag that is not zero but names a player, so a check for zero alone would not
                // catch it.
                tag = local;
            }
            member->MyLeadersId = tag;
            ASSERT_EQ(member->State.SetState(state), 1);
            EXPECT_EQ(Run(member), 0) << k.name << " " << state;
            EXPECT_EQ(member->MyLeadersId, 0) << k.name << " " << state;
            EXPECT_EQ(member->PartyId, 0) << k.name << " " << state;
            EXPECT_EQ(member->FlagsByte & kCreaturePartyMember, 0) << k.name << " " << state;
            member->Kill();
            if (other)
                other->Kill();
            world->Things.ProcessTurn();
        }
    }
}

TEST_F(HeroStates, TheTunnellerHandsTheWayBackAndItsFollowerStopsFollowing)
{
    CCreature* leader = Make(5, 5, hero);
    CCreature* tunneller = Make(12, 12, hero);
    // The two point at each other: the tunneller keeps its leader, and the leader takes the
    // tunneller as the one to follow for as long as it is in 223.
    tunneller->MyLeadersId = leader->TagId;
    leader->MyLeadersId = tunneller->TagId;
    ASSERT_EQ(leader->State.SetState(223), 1);
    // While the tunneller digs, the leader keeps one step behind it.
    tunneller->Angle = 0;
    EXPECT_EQ(Run(leader), 1);
    ASSERT_TRUE(Walking(leader));
    EXPECT_EQ(leader->State.UtilityNewState, 223);
    EXPECT_EQ(TargetColumn(leader), 12);
    // Angle 0 gives the step (0, +1), so the leader aims at (12, 13) while the tunneller stands on
    // (12, 12).
    EXPECT_EQ(TargetRow(leader), 13);
    // The run above left the leader walking in state 6. It is put back into 223 so that the
    // hand-over finds it as a follower.
    ASSERT_EQ(leader->State.SetState(223), 1);
    // Arrived: the leader goes back to choosing, the tunneller rejoins.
    ASSERT_EQ(tunneller->State.SetState(224), 1);
    // This one call changes two creatures: the tunneller goes to 222 and the leader it points at
    // goes to 1.
    EXPECT_EQ(Run(tunneller), 1);
    EXPECT_EQ(tunneller->State.CurrentState, 222);
    EXPECT_EQ(leader->State.CurrentState, 1);
    // A follower of a tunneller back in the party gives up.
    ASSERT_EQ(leader->State.SetState(223), 1);
    EXPECT_EQ(Run(leader), 0);
    EXPECT_EQ(leader->MyLeadersId, 0);
}

TEST_F(HeroStates, TheHuntGoesFromCreatureToCreatureAndEndsAtTheHeart)
{
    struct Case {
        const char* name;
        int32_t others;      // creatures of the target player besides the hunter
        bool hunterIsTargets;
        bool deadPlayer;
        int32_t expect;      // handler's answer
        int32_t arrival;     // state after the walk, 0 when no walk
    };
    const Case cases[] = {
        {"a player without creatures: straight to the heart", 0, false, false, 1, 178},
        {"the hunter drawn itself: to the heart", 0, true, false, 1, 178},
        {"another creature drawn: to it", 1, false, false, 1, 177},
        {"a target player that has gone", 1, false, true, 0, 0},
    };
    // No heart room is built in this test. State 177 walks to the stored position alone, whereas
    // TryJobAttackHeart, tested further down, wants a room there.
    P(local)->SetDungeonHeartPosition(18, 18);
    for (const Case& k : cases) {
        CCreature* hunter = Make(4, 4, k.hunterIsTargets ? local : hero);
        std::vector<CCreature*> others;
        // With a single other creature, a hero's hunter has only one to draw, so the expected
        // target does not hang on the seed.
        for (int32_t i = 0; i < k.others; ++i)
            others.push_back(Make(12, 6, local));
        // The hunter's own tag is not zero and names no player, which stands in for a target
        // player that has gone.
        hunter->GoodAttackPlayerId = k.deadPlayer ? uint16_t(hunter->TagId) : local;
        ASSERT_EQ(hunter->State.SetState(177), 1);
        EXPECT_EQ(Run(hunter), k.expect) << k.name;
        if (k.arrival) {
            ASSERT_TRUE(Walking(hunter)) << k.name;
            // Arrival in 177 runs the hunt again and so picks a next creature; arrival in 178 is
            // the heart, where the job ends.
            EXPECT_EQ(hunter->State.UtilityNewState, k.arrival) << k.name;
            EXPECT_EQ(TargetColumn(hunter), k.arrival == 178 ? 18 : 12) << k.name;
            EXPECT_EQ(TargetRow(hunter), k.arrival == 178 ? 18 : 6) << k.name;
        } else {
            EXPECT_FALSE(Walking(hunter)) << k.name;
        }
        hunter->Kill();
        for (CCreature* c : others)
            c->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(HeroStates, TheHuntStartsAtTheFirstReachableCreatureOfTheLeadingPlayer)
{
    // The hunter's own type scores nothing.
    CreatureTypeData& hunterType = DefineCreatureType(kHsHunter);
    hunterType = *world->GetCreatureType(kHsWalker);
    // The copy above also overwrote the id with the walker's, so it has to be set back.
    hunterType.TypeId = kHsHunter;
    // The scores are given after the copy. Set earlier, the 5 would have been copied into the
    // hunter's type as well.
    DefineCreatureType(kHsWalker).Property129 = 5;
    DefineCreatureType(kHsOther).Property129 = 3;
    CCreature* hunter = Make(4, 4, hero, kHsHunter);
    // Zero leaves the choice of player to the job; a value already set, as for the second hunter
    // below, is taken as the player to hunt.
    hunter->GoodAttackPlayerId = 0;
    // Without a leading player the job is not taken.
    EXPECT_EQ(hunter->State.TryJobHuntCreatures(), 0);
    EXPECT_EQ(hunter->GoodAttackPlayerId, 0);
    // Enemy: 3 + 3; local: 5 + 3 leads. An unreachable one is passed over.
    Make(6, 6, enemy, kHsOther);
    Make(8, 6, enemy, kHsOther);
    CCreature* walledIn = Make(20, 20, local);
    FillRect(19, 19, 21, 21, kRock, neutral);
    FillRect(20, 20, 20, 20, kFloor, neutral);
    CCreature* open = Make(10, 14, local, kHsOther);
    (void)walledIn;
    EXPECT_EQ(hunter->State.TryJobHuntCreatures(), 1);
    // The chosen player is written back to the creature, so state 177 finds its target there on
    // arrival.
    EXPECT_EQ(hunter->GoodAttackPlayerId, local);
    ASSERT_TRUE(Walking(hunter));
    EXPECT_EQ(hunter->State.UtilityNewState, 177);
    // The newest creature heads the list; the walled-in one is skipped.
    EXPECT_EQ(TargetColumn(hunter), open->Position.x >> 12);
    EXPECT_EQ(TargetRow(hunter), open->Position.y >> 12);
    // A named player that has gone is not hunted.
    CCreature* second = Make(4, 5, hero);
    second->GoodAttackPlayerId = second->TagId;
    EXPECT_EQ(second->State.TryJobHuntCreatures(), 0);
}

TEST_F(HeroStates, TheHeartAttackWalksToATileOfTheHeartRoom)
{
    DefineRoomType(kHsHeartType, kRoomFloor);
    CRoom* heart = AddRoom(kHsHeartType, local, {{15, 15}, {16, 15}, {15, 16}, {16, 16}});
    ASSERT_NE(heart, nullptr);
    CCreature* c = Make(3, 3, hero);
    c->GoodAttackPlayerId = local;
    // No heart room at the heart position: not taken.
    P(local)->SetDungeonHeartPosition(10, 10);
    EXPECT_EQ(c->State.TryJobAttackHeart(), 0);
    // (16, 16) is one of the four tiles of the room, so the position now leads to the heart.
    P(local)->SetDungeonHeartPosition(16, 16);
    EXPECT_EQ(c->State.TryJobAttackHeart(), 1);
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(c->State.UtilityNewState, 178);
    // Any of the room's four tiles will do, so the checks give a range and not one tile.
    EXPECT_GE(TargetColumn(c), 15);
    EXPECT_LE(TargetColumn(c), 16);
    EXPECT_GE(TargetRow(c), 15);
    EXPECT_LE(TargetRow(c), 16);
    // Arrival ends the job at once.
    ASSERT_EQ(c->State.SetState(178), 1);
    EXPECT_EQ(Run(c), 0);
}

TEST_F(HeroStates, AnAppearingCreatureShowsItselfOnTheEighthTurnAndCollapses)
{
    CCreature* c = Make(6, 6, hero);
    ASSERT_EQ(c->State.SetState(269), 1);
    // Hidden by hand after the state is entered, so that the loop can show the handler leaving the
    // creature unseen for seven turns.
    c->RenderInfo.StateByte &= uint8_t(~kRenderVisible);
    for (int32_t age = 1; age <= 7; ++age) {
        // Run does not make a creature older, so the test sets the age the handler looks at.
        c->State.Age = age;
        EXPECT_EQ(Run(c), 1) << age;
        EXPECT_EQ(c->State.CurrentState, 269) << age;
        EXPECT_EQ(c->RenderInfo.StateByte & kRenderVisible, 0) << age;
    }
    c->State.Age = 8;
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(c->State.CurrentState, 210);
    EXPECT_NE(c->RenderInfo.StateByte & kRenderVisible, 0);
    EXPECT_EQ(c->LastPosition.x, Centre(6));
    EXPECT_EQ(c->LastPosition.z, 8192);
}

TEST_F(HeroStates, ARisingCreatureClimbsEightTurnsAndWalksOneTileSouth)
{
    CCreature* c = Make(6, 6, hero);
    ASSERT_EQ(c->State.SetState(278), 1);
    for (int32_t turn = 1; turn <= 7; ++turn) {
        EXPECT_EQ(Run(c), 1) << turn;
        // The climb is 512 units a run, from 512 after the first to 3584 after the seventh. The
        // test sets no age here, because the height follows from the runs alone.
        EXPECT_EQ(c->Position.z, 512 * turn) << turn;
        EXPECT_EQ(c->State.CurrentState, 278) << turn;
    }
    EXPECT_EQ(Run(c), 1);
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(c->State.UtilityNewState, 1);
    EXPECT_EQ(TargetColumn(c), 6);
    EXPECT_EQ(TargetRow(c), 7);
    // 6 * 4096 + 6144 is 30720, which is also 7 * 4096 + 2048: the middle of row 7.
    EXPECT_EQ(c->State.GetUtilityTargetY(), 6 * 4096 + 6144);
}

TEST_F(HeroStates, TheOwnTileOnARingIsFoundOrEveryPlaceIsLookedAtOnce)
{
    CCreature* c = Make(10, 10, hero);
    // Odd starting values show whether a failed search leaves the result alone: x must still be 1
    // afterwards.
    CFixedVector out{1, 2, 3};
    // No tile of the hero's on the ring: 0 after one draw.
    uint32_t seed = world->GameSeed;
    EXPECT_EQ(c->State.FindHeroRandomPosition(3, out), 0);
    // The square ring of radius 3 has 8 * 3 = 24 tiles, hence one draw of range 24.
    EXPECT_EQ(world->GameSeed, After(seed, 1, 24));
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(c->State.FindHeroRandomPosition(0, out), 0);
    // One owned floor tile on the ring of radius 3 and one off it.
    FillRect(13, 9, 13, 9, kClaimed, hero);
    // This tile is only one step from (10, 10), so it lies inside the ring and must not be found.
    FillRect(11, 11, 11, 11, kClaimed, hero);
    seed = world->GameSeed;
    // Just one tile of the ring fits, so the answer is the same wherever on the ring the search
    // begins.
    EXPECT_EQ(c->State.FindHeroRandomPosition(3, out), 1);
    EXPECT_EQ(out.x, Centre(13));
    EXPECT_EQ(out.y, Centre(9));
    EXPECT_EQ(out.z, 0);
    // An owned wall is blocked; near the map's edge the ring leaves the map.
    FillRect(13, 9, 13, 9, kWall, hero);
    EXPECT_EQ(c->State.FindHeroRandomPosition(3, out), 0);
    CCreature* edge = Make(1, 1, hero);
    FillRect(2, 2, 2, 2, kClaimed, hero);
    // Around (1, 1) the ring of radius 2 runs from -1 to 3, partly outside the map. The owned tile
    // (2, 2) is only one step away, so the search still fails; (1, 3), claimed next, is on the
    // ring.
    EXPECT_EQ(edge->State.FindHeroRandomPosition(2, out), 0);
    FillRect(1, 3, 1, 3, kClaimed, hero);
    EXPECT_EQ(edge->State.FindHeroRandomPosition(2, out), 1);
    EXPECT_EQ(out.x, Centre(1));
    EXPECT_EQ(out.y, Centre(3));
}

TEST_F(HeroStates, AHeroWithdrawsOnlyWithItsFlagAndOnlyToAFlaggedReachableActionPoint)
{
    CActionPoint* plain = nullptr;
    CActionPoint* sealed = nullptr;
    CActionPoint* flagged = nullptr;
    ASSERT_TRUE(world->Things.CreateActionPoint(1, 16, 4, 17, 5, &plain));
    ASSERT_TRUE(world->Things.CreateActionPoint(2, 20, 20, 20, 20, &sealed));
    ASSERT_TRUE(world->Things.CreateActionPoint(3, 15, 15, 16, 16, &flagged));
    // The sealed point has the flag but no way in, and the plain one can be reached but has no
    // flag. Neither may be chosen, and each fails for a different reason.
    sealed->Flags = 1;
    FillRect(19, 19, 21, 21, kRock, neutral);
    FillRect(20, 20, 20, 20, kFloor, neutral);
    CCreature* c = Make(4, 4, hero);
    EXPECT_EQ(c->State.StartWithdraw(), 0);
    c->FlagsByte |= 0x10;
    // The hero now has its own flag, 0x10, but no point is both flagged and reachable yet, so the
    // answer is still 0.
    EXPECT_EQ(c->State.StartWithdraw(), 0);
    flagged->Flags = 1;
    EXPECT_EQ(c->State.StartWithdraw(), 1);
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(c->State.UtilityNewState, 266);
    EXPECT_EQ(TargetColumn(c), 15);
    EXPECT_EQ(TargetRow(c), 15);
}
