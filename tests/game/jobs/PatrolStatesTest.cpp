// The small movement jobs: patrols along action points, waiting, exploring,
// running away and fleeing from a tremor.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/things/ActionPoint.h"
#include "game/world/MapTestSupport.h"
#include "library/Random.h"

namespace {

using namespace maptest;

// The tests put a walker on a small map, run one state handler or job starter at a time, and check
// the walk it orders and how many random numbers it used. The creature is never moved: a started
// walk shows as state 6 with a target and a follow-up state, and a test that wants the follow-up
// sets it by hand. Draws are checked by replaying Random from the seed saved before the call and
// comparing the result with the world's seed, so an extra or missing draw in a handler fails a
// test even when the target is right. Positions are in units of 4096 to a tile.
constexpr uint8_t kPsWalker = 3;

class PatrolStates : public MapFixture {
protected:
    // The floor covers tiles 1 to 22 inside a rim of rock. The turn and the seed are fixed because
    // the timers and the draw counts below are computed from them.
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(24, 24);
        FillRect(0, 0, 23, 23, kRock, neutral);
        FillRect(1, 1, 22, 22, kFloor, neutral);
        CreatureTypeData& type = DefineCreatureType(kPsWalker);
        type.MaxHealth = 100;
        type.Width = 400;
        type.Height = 600;
        type.TurnRate = 2048;
        type.MovementSpeeds[0] = 300;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        manager.GameTurn = 100;
        world->GameSeed = 12345;
    }
    // Runs whatever state is current, so when a handler switches state, the next Run carries out
    // the new one.
    static int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
    // An owner of 0 stands for the local player. The walker is put into state 1, from which the
    // tests enter the state they examine.
    CCreature* Walker(int32_t column, int32_t row, uint16_t owner = 0)
    {
        CCreature* c = AddCreature(kPsWalker, owner ? owner : local, Centre(column), Centre(row));
        if (c)
            c->State.SetState(1);
        return c;
    }
    // The corners are tile numbers, not positions, and may be given in either order. A next of 0
    // names no following point.
    CActionPoint* Point(uint8_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t next = 0,
                        uint16_t wait = 0)
    {
        CActionPoint* point = nullptr;
        EXPECT_TRUE(world->Things.CreateActionPoint(id, uint16_t(x1), uint16_t(y1), uint16_t(x2), uint16_t(y2),
                                                    &point));
        if (point) {
            point->NextWaypointId = next;
            point->WaitTimer = wait;
        }
        return point;
    }
    // The walk a state started: the tile of its target and the state after.
    static bool Walking(const CCreature* c) { return c->State.CurrentState == 6; }
    // Shifting by 12 divides by 4096, so a target at 26624, the centre of column 6, gives 6.
    static int32_t TargetColumn(const CCreature* c) { return c->State.GetUtilityTargetX() >> 12; }
    static int32_t TargetRow(const CCreature* c) { return c->State.GetUtilityTargetY() >> 12; }
    // The seed after n draws from seed.
    static uint32_t After(uint32_t seed, int32_t n, uint32_t range = 5)
    {
        // The seed is a copy, so replaying the draws leaves the world's own seed alone.
        for (int32_t i = 0; i < n; ++i)
            Random(range, &seed, "test", 0);
        return seed;
    }
};

} // namespace

TEST_F(PatrolStates, ThePatrolWalksToATileOfItsActionPointAreaAndNoWhereElse)
{
    struct Case {
        const char* name;
        int32_t x1, y1, x2, y2;
        int32_t draws;   // draws of one accepted try
    };
    // A side one tile long needs no draw, so the number of draws is the number of sides longer
    // than that: 0 for a single tile, 1 for a column or row, 2 for an area. Swapped corners change
    // nothing.
    const Case cases[] = {
        {"one tile", 6, 7, 6, 7, 0},
        {"a column", 6, 4, 6, 9, 1},
        {"a row", 4, 7, 9, 7, 1},
        {"an area", 4, 4, 9, 9, 2},
        {"an area given the wrong way round", 9, 9, 4, 4, 2},
    };
    // Points of earlier cases stay in the world, so each case takes an id of its own.
    uint8_t id = 1;
    for (const Case& k : cases) {
        Point(id, k.x1, k.y1, k.x2, k.y2);
        CCreature* c = Walker(15, 15);
        c->GoodJobData = id;
        ASSERT_EQ(c->State.SetState(173), 1);
        // The seed is saved after SetState, so only the draws made by the handler itself are
        // counted.
        const uint32_t seed = world->GameSeed;
        EXPECT_EQ(Run(c), 1) << k.name;
        ASSERT_TRUE(Walking(c)) << k.name;
        EXPECT_EQ(c->State.UtilityNewState, 174) << k.name;
        EXPECT_EQ(world->GameSeed, After(seed, k.draws)) << k.name;
        // The right column and the bottom row are never drawn.
        const int32_t l = std::min(k.x1, k.x2), r = std::max(k.x1, k.x2);
        const int32_t t = std::min(k.y1, k.y2), b = std::max(k.y1, k.y2);
        EXPECT_GE(TargetColumn(c), l) << k.name;
        // Columns 4 to 9 give targets in 4 to 8. When both corners share a column, that column is
        // the only choice and nothing is taken off.
        EXPECT_LE(TargetColumn(c), l == r ? l : r - 1) << k.name;
        EXPECT_GE(TargetRow(c), t) << k.name;
        EXPECT_LE(TargetRow(c), t == b ? t : b - 1) << k.name;
        c->Kill();
        world->Things.ProcessTurn();
        ++id;
    }
}

TEST_F(PatrolStates, APatrolWithoutAPointOrWithItsAreaOffTheMapEnds)
{
    // The map has columns and rows 0 to 23, so this point exists but its area lies wholly outside.
    Point(1, 40, 40, 40, 40);
    struct Case {
        const char* name;
        int32_t goodJobData;
    };
    for (const Case k : {Case{"no point named", 0}, Case{"no such point", 9}, Case{"off the map", 1}}) {
        CCreature* c = Walker(5, 5);
        c->GoodJobData = k.goodJobData;
        ASSERT_EQ(c->State.SetState(173), 1);
        EXPECT_EQ(Run(c), 0) << k.name;
        EXPECT_FALSE(Walking(c)) << k.name;
        c->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(PatrolStates, AWaitTimerOfZeroSendsThePatrolOnToTheNextPointOnTheNextTurn)
{
    Point(1, 5, 5, 5, 5, 2, 0);
    Point(2, 12, 12, 12, 12);
    CCreature* c = Walker(5, 5);
    c->GoodJobData = 1;
    ASSERT_EQ(c->State.SetState(174), 1);
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(c->State.CurrentState, 175);
    EXPECT_EQ(c->GoodJobData, 2);
    // The delay is stored as the turn at which the wait ends, here the current turn 100 plus a
    // wait of 0. The point to visit next is already in GoodJobData while the creature waits.
    EXPECT_EQ(c->GoodTimeDelay, 100);
    // This turn it still strolls about its tile.
    EXPECT_EQ(Run(c), 1);
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(c->State.UtilityNewState, 175);
    // The two distances add up to 1, so the stroll goes straight to a side neighbour, never
    // diagonally.
    EXPECT_EQ(std::abs(TargetColumn(c) - 5) + std::abs(TargetRow(c) - 5), 1) << "a neighbouring tile";
    // The next turn it goes on to point 2.
    manager.GameTurn = 101;
    // The creature is still in the walking state from the stroll, so the test takes it out and
    // enters 175 again as if it had arrived. The wait is over only when the turn has passed the
    // stored one: 100 still strolls, 101 moves on.
    c->State.SetState(1);
    ASSERT_EQ(c->State.SetState(175), 1);
    EXPECT_EQ(Run(c), 1);
    // State 175 only hands over to 173. It takes another run to pick a target, which can only be
    // (12, 12) as point 2 covers a single tile.
    EXPECT_EQ(c->State.CurrentState, 173);
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(TargetColumn(c), 12);
    EXPECT_EQ(TargetRow(c), 12);
}

TEST_F(PatrolStates, TheStrollTreatsNeighboursOffTheMapAsBlocked)
{
    // A creature in the map's corner tile with rock around: no neighbour is
    // open, so it stays (1) without walking.
    FillRect(0, 0, 2, 2, kRock, neutral);
    SetTile(0, 0, kFloor, neutral);
    CCreature* c = Walker(0, 0);
    // The delay lies far beyond turn 100, so the creature stays in the strolling branch instead of
    // going on to a next point.
    c->GoodTimeDelay = 1000;
    ASSERT_EQ(c->State.SetState(175), 1);
    EXPECT_EQ(Run(c), 1);
    EXPECT_FALSE(Walking(c));
}

TEST_F(PatrolStates, WaitingPlaysTheIdleInstanceAndStrollsEvery50To84Turns)
{
    CCreature* c = Walker(8, 8);
    ASSERT_EQ(c->State.TryJobWait(), 1);
    EXPECT_EQ(c->State.CurrentState, 176);
    EXPECT_EQ(c->State.SuspendTime, 1) << "one turn standing, not as many as the game has run";
    // The timer equals the current turn and so has not run out yet, which selects the idle
    // instance rather than a stroll.
    c->State.DataTimerTick = 100;
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(c->Instance.Type, 43);
    EXPECT_EQ(Run(c), 1) << "stays while the instance runs";
    // A running instance holds the creature in this state, so it is cancelled before the strolls
    // are tested.
    c->CancelInstance();
    for (uint32_t seed : {1u, 77u, 4242u, 99999u}) {
        world->GameSeed = seed;
        manager.GameTurn = 101;
        c->State.SetState(1);
        ASSERT_EQ(c->State.SetState(176), 1);
        // Turn 101 is past a timer of 100, so the stroll is due. Its target stays within the
        // creature's own tile, and the timer is set anew to between 151 and 185.
        c->State.DataTimerTick = 100;
        EXPECT_EQ(Run(c), 1);
        ASSERT_TRUE(Walking(c));
        EXPECT_EQ(c->State.UtilityNewState, 176);
        EXPECT_EQ(TargetColumn(c), 8);
        EXPECT_EQ(TargetRow(c), 8);
        EXPECT_GE(c->State.DataTimerTick, 101 + 50);
        EXPECT_LE(c->State.DataTimerTick, 101 + 84);
    }
}

TEST_F(PatrolStates, ExploringTakesTenStepsOverNeutralLand)
{
    CCreature* c = Walker(10, 10);
    ASSERT_EQ(c->State.TryJobExplore(), 1);
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(c->State.UtilityNewState, 225);
    EXPECT_EQ(At(TargetColumn(c), TargetRow(c))->GetOwnerTag(), neutral);
    // The job data holds the steps still to go. The walk that TryJobExplore has just started is
    // not taken off it.
    EXPECT_EQ(c->State.Data.I32(20), 10);
    int32_t steps = 0;
    // Every pass acts as if the walk had finished. The creature itself stays on (10, 10), so each
    // target is measured from there. The first walk is not counted, which leaves ten more before
    // the handler returns 0.
    for (;;) {
        c->State.SetState(1);
        ASSERT_EQ(c->State.SetState(225), 1);
        if (!Run(c))
            break;
        ASSERT_TRUE(Walking(c));
        EXPECT_LE(std::abs(TargetColumn(c) - 10), 2);
        EXPECT_LE(std::abs(TargetRow(c) - 10), 2);
        ++steps;
    }
    EXPECT_EQ(steps, 10);
}

TEST_F(PatrolStates, NoExploringWithoutNeutralLand)
{
    // All the floor is claimed and only the rock rim stays neutral, so the job uses up its tries
    // before it refuses.
    FillRect(1, 1, 22, 22, kClaimed, local);
    CCreature* c = Walker(10, 10);
    const uint32_t seed = world->GameSeed;
    EXPECT_EQ(c->State.TryJobExplore(), 0);
    EXPECT_EQ(world->GameSeed, After(seed, 40, 24)) << "20 tries, column then row";
}

TEST_F(PatrolStates, RunningAwayDrawsExactly22NumbersWhenNoPointIsAcceptable)
{
    // The creature stands in a one-tile pocket: every point but its own
    // lies behind rock; seeds that never draw the creature's own point.
    FillRect(0, 0, 23, 23, kRock, neutral);
    SetTile(8, 8, kFloor, neutral);
    CCreature* c = Walker(8, 8);
    int32_t tested = 0;
    // Ten tries of two draws each are replayed first to skip seeds that would pick the creature's
    // own tile. Each draw of 0 to 4 is an offset of -2 to 2, so a pair of 2 and 2 means no offset
    // at all.
    for (uint32_t seed = 1; tested < 3 && seed < 200; ++seed) {
        uint32_t s = seed;
        bool own = false;
        for (int32_t i = 0; i < 10 && !own; ++i) {
            const uint32_t a = Random(5, &s, "test", 0);
            const uint32_t b = Random(5, &s, "test", 0);
            own = a == 2 && b == 2;
        }
        if (own)
            continue;
        world->GameSeed = seed;
        c->State.SetState(1);
        ASSERT_EQ(c->State.SetState(220), 1);
        EXPECT_EQ(Run(c), 0);
        // The ten failed pairs account for 20 draws, and two more follow before the handler gives
        // up.
        EXPECT_EQ(world->GameSeed, After(seed, 22));
        ++tested;
    }
    // Without this check the test would pass having examined nothing, should too few seeds below
    // 200 qualify.
    EXPECT_EQ(tested, 3);
}

TEST_F(PatrolStates, RunningAwayGoesToAVisiblePointWithinTwoTiles)
{
    CCreature* c = Walker(8, 8);
    ASSERT_EQ(c->State.SetState(220), 1);
    EXPECT_EQ(Run(c), 1);
    ASSERT_TRUE(Walking(c));
    EXPECT_EQ(c->State.UtilityNewState, 221);
    EXPECT_LE(std::abs(TargetColumn(c) - 8), 2);
    EXPECT_LE(std::abs(TargetRow(c) - 8), 2);
}

// --- Fleeing from a tremor ---

TEST_F(PatrolStates, TheFleeBoxLiesBeyondTheSourceOnTheCreaturesSide)
{
    // The box's corner is (r + 8192) / 4096 tiles from the source on the
    // creature's side, less 2; its own land is the only own land about.
    struct Case {
        const char* name;
        int32_t sx, sy, radius;
        int32_t x0, y0;
    };
    // Each axis is worked out by itself. With radius 0 the step is 8192 / 4096 = 2 tiles, so a
    // source in column 7 west of the creature gives 7 + 2 - 2 = 7, and one in column 13 east of it
    // gives 13 - 2 - 2 = 9. Radius 16384 makes the step 6, hence 7 + 6 - 2 = 11. On an axis where
    // source and creature are level there is no step, only the 2 taken off: 10 - 2 = 8.
    const Case cases[] = {
        {"from the west, radius 0", 7, 10, 0, 7, 8},
        {"from the west, radius 4 tiles", 7, 10, 16384, 11, 8},
        {"from the north", 10, 6, 0, 8, 6},
        {"from the south-east", 13, 13, 0, 9, 9},
    };
    for (const Case& k : cases) {
        // The floor is made neutral again for each case, or the land claimed for the previous one
        // could draw the creature to the wrong place.
        FillRect(1, 1, 22, 22, kFloor, neutral);
        FillRect(k.x0, k.y0, k.x0 + 3, k.y0 + 4, kClaimed, local);
        CCreature* c = Walker(10, 10);
        // FleeFrom turns away creatures without this flag, so every test that expects a flight
        // sets it.
        c->Flags2 |= kCreatureIsAttackable;
        EXPECT_EQ(c->State.FleeFrom(k.sx, k.sy, k.radius), 1) << k.name;
        ASSERT_TRUE(Walking(c)) << k.name;
        EXPECT_EQ(c->State.UtilityNewState, 1) << k.name;
        EXPECT_GE(TargetColumn(c), k.x0) << k.name;
        EXPECT_LE(TargetColumn(c), k.x0 + 3) << k.name;
        EXPECT_GE(TargetRow(c), k.y0) << k.name;
        EXPECT_LE(TargetRow(c), k.y0 + 4) << k.name;
        EXPECT_TRUE(c->Flags2 & kCreatureFleeing) << k.name;
        c->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(PatrolStates, WithoutOwnLandInTheBoxTheCreatureFleesStraightAway)
{
    CCreature* c = Walker(10, 10);
    c->Flags2 |= kCreatureIsAttackable;
    // The source is two tiles west and two south of the creature, so fleeing straight away leads
    // north-east. Rows grow towards the south.
    EXPECT_EQ(c->State.FleeFrom(8, 12, 0), 1);
    ASSERT_TRUE(Walking(c));
    EXPECT_GE(TargetColumn(c), 10) << "east, away from the source";
    EXPECT_LE(TargetRow(c), 10) << "north, away from the source";
    EXPECT_TRUE(c->Flags2 & kCreatureFleeing);
}

TEST_F(PatrolStates, AnUnreachableOwnTileEndsTheSearchAfter25DrawsOnTheMapOr625InAll)
{
    // The own tile of the box is walled in, so no draw succeeds.
    struct Case {
        const char* name;
        int32_t column, row, sx, sy, radius;
        int32_t ownX, ownY;
        bool exact;   // every draw on the map: exactly 25 pairs
    };
    // The first box starts at (7, 8), so the own tile (8, 9) is inside it. In the second the step
    // is 6 tiles and the corner 18 + 6 - 2 = 22, which leaves only columns and rows 22 and 23 on
    // the map. Draws that fall off the map do not count towards the 25, so the limit of 625 pairs
    // applies there.
    const Case cases[] = {
        {"inside the map", 10, 10, 7, 10, 0, 8, 9, true},
        // Box corner (22, 22): only two columns and rows of the draws lie
        // on the map.
        {"at the map's corner", 20, 20, 18, 18, 16384, 22, 23, false},
    };
    for (const Case& k : cases) {
        FillRect(1, 1, 22, 22, kFloor, neutral);
        // The ring of rock is cut off at the map's edge, and the own tile is then set in its
        // middle.
        FillRect(k.ownX - 1, k.ownY - 1, std::min(k.ownX + 1, 23), std::min(k.ownY + 1, 23), kRock, neutral);
        SetTile(k.ownX, k.ownY, kClaimed, local);
        CCreature* c = Walker(k.column, k.row);
        c->Flags2 |= kCreatureIsAttackable;
        const uint32_t seed = world->GameSeed;
        // Own land that cannot be reached still counts as found, so the creature does not fall
        // back on fleeing straight away and the call returns 0.
        EXPECT_EQ(c->State.FleeFrom(k.sx, k.sy, k.radius), 0) << k.name;
        int32_t draws = 0;
        // The number of draws is found by stepping the old seed until it meets the world's. The
        // bound ends the loop if they never meet, and the count of 2001 it leaves then fails
        // either check.
        for (uint32_t s = seed; s != world->GameSeed && draws <= 2000; ++draws)
            Random(5, &s, "test", 0);
        if (k.exact)
            EXPECT_EQ(draws, 50) << k.name;
        else
            EXPECT_LE(draws, 1250) << k.name;
        EXPECT_FALSE(c->Flags2 & kCreatureFleeing) << k.name;
        c->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(PatrolStates, SomeCreaturesDoNotFleeAndAFleeingOneStopsOnAFivePercentDraw)
{
    struct Case {
        const char* name;
        void (*prepare)(CCreature&);
        int32_t result;
    };
    // The result does not tell whether a creature fled: a settling one returns 1, yet it starts no
    // walk.
    const Case refused[] = {
        {"dying", [](CCreature& c) { c.CreatureDying = 1; }, 0},
        {"not attackable", [](CCreature& c) { c.Flags2 &= ~kCreatureIsAttackable; }, 0},
        {"a prisoner", [](CCreature& c) { c.PrisonOwner = 1; }, 0},
        {"settling", [](CCreature& c) { c.State.SetState(210); }, 1},
    };
    for (const Case& k : refused) {
        CCreature* c = Walker(10, 10);
        // The flag is set before prepare runs, so that the case for a creature that is not
        // attackable can clear it again.
        c->Flags2 |= kCreatureIsAttackable;
        k.prepare(*c);
        EXPECT_EQ(c->State.FleeFrom(8, 10, 0), k.result) << k.name;
        EXPECT_FALSE(Walking(c)) << k.name;
        // The marks set by prepare are taken off before the creature is killed, so the removal is
        // the same in every case.
        c->CreatureDying = 0;
        c->PrisonOwner = 0;
        c->Kill();
        world->Things.ProcessTurn();
    }
    // A seed whose first Random(100) is below 5 ends the flight.
    uint32_t seed = 1;
    // Random(100) gives 0 to 99, and the five values 0 to 4 make up the five percent. The search
    // works on a copy of the seed, so the call below makes that same draw first.
    for (;; ++seed) {
        uint32_t s = seed;
        if (Random(100, &s, "test", 0) < 5)
            break;
    }
    CCreature* c = Walker(10, 10);
    c->Flags2 |= kCreatureIsAttackable | kCreatureFleeing;
    world->GameSeed = seed;
    EXPECT_EQ(c->State.FleeFrom(8, 10, 0), 1);
    // The flight ends in state 210, the settling state that refuses a new flight in the cases
    // above.
    EXPECT_EQ(c->State.CurrentState, 210);
    EXPECT_FALSE(c->Flags2 & kCreatureFleeing);
}
