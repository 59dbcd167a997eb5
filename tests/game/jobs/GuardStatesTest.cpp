// Guarding and the alarm: the corner classes, the patrol round a square
// and an L-shaped post, the alarm run's budget, the summoning of guards
// and the answer to a trap's alarm.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/rooms/RoomRulesTestSupport.h"

namespace {

// Drives the guard and alarm states one handler at a time. A test lays out posts tile by tile,
// puts a creature in a numbered state, fills in its job fields and calls spJobState for that
// number itself; tile classes and the raising of an alarm are asked for directly. Results are read
// from the return value, the state entered and the walk begun. No walk is played out, so StandAt
// puts the creature where one would have ended. Patrol and alarm states use the same bytes of the
// job fields for different things, so the state is set before its fields are written.
class GuardStates : public roomrules::RoomRulesFixture {
protected:
    static constexpr int32_t kCorner = StateData::kJobFieldsStart;
    // Two 16-bit values sit at +8 and +10, after the alarm's x and y at +0 and +4. The patrol
    // tests write one 32-bit value at +8 over the same four bytes.
    static constexpr int32_t kAlarmBudget = StateData::kJobFieldsStart + 8;
    static constexpr int32_t kAlarmPost = StateData::kJobFieldsStart + 10;
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        manager.GameTurn = 100;
        // The summoning test's sums rest on this 10: each guard sent takes it from the budget.
        world->GetCreatureType(kSoldier)->ThreatValue = 10;
        world->GetCreatureType(kSoldier)->MovementSpeeds[1] = 300;
    }
    CRoom* Post(const std::vector<std::pair<int32_t, int32_t>>& tiles, uint16_t owner = 0)
    {
        // An owner of 0 stands for the local player.
        CRoom* room = AddRoom(kGuardPost, owner ? owner : local, tiles);
        room->TotalCapacity = uint16_t(4 * room->Size);
        room->UpdateCentre();
        return room;
    }
    // The walk a state started: its arrival state and target.
    static std::pair<int32_t, int32_t> Target(const CCreature* c)
    {
        return {c->State.GetUtilityTargetX(), c->State.GetUtilityTargetY()};
    }
    void StandAt(CCreature* c, int32_t x, int32_t y)
    {
        // Leaves the creature in state 1, so a caller sets the state under test afterwards.
        c->State.SetState(1);
        c->MoveToWithoutFloorCheck(CFixedVector{x, y, 0});
    }
};

} // namespace

TEST_F(GuardStates, CornerClassesOfASquareAndAnLShapedPost)
{
    // Square takes two opposite corner tiles, both included, so this post is 3 x 3.
    Post(Square(2, 2, 4, 4));
    // An L: a column of three and a row of three sharing (8, 4).
    Post({{8, 2}, {8, 3}, {8, 4}, {9, 4}, {10, 4}});
    CRoom* other = Rect(kLair, 12, 2, 13, 3);
    (void)other;
    CCreature* guard = Creature(kSoldier, local, 3, 3);
    struct Case {
        int32_t x, y, cls;
    };
    // Classes 0 to 3 are the north-west, north-east, south-east and south-west corners, and 8 is
    // no corner; y grows southwards. The bend (8, 4) has post tiles to its north and east, as (2,
    // 4) has, so it is 3 too. Each end of the L has one neighbour and counts as 1.
    const Case cases[] = {
        {2, 2, 0}, {4, 2, 1}, {4, 4, 2}, {2, 4, 3},   // the four corners
        {3, 2, 8}, {3, 3, 8},                         // a side and the middle
        {8, 2, 1}, {10, 4, 1}, {8, 4, 3}, {9, 4, 8},  // the L's ends and its bend
        {12, 2, 8}, {0, 0, 8},                        // another room, plain floor
    };
    for (const Case& k : cases)
        EXPECT_EQ(guard->State.ClassifyGuardTile(k.x, k.y), k.cls) << k.x << "," << k.y;
    Post({{2, 8}}, enemy);
    EXPECT_EQ(guard->State.ClassifyGuardTile(2, 8), 8) << "another player's post";
}

// Checks which corner state 97 picks first, then feeds each target of state 98 back in as the next
// starting point, for one full round.
TEST_F(GuardStates, TheSquarePatrolVisitsTheCornersNorthEastSouthEastSouthWestNorthWest)
{
    Post(Square(2, 2, 4, 4));
    CCreature* guard = Creature(kSoldier, local, 3, 3);
    guard->State.SetState(97);
    guard->State.Age = 1;
    ASSERT_EQ(guard->State.spJobState<97>(), 1);
    EXPECT_EQ(guard->State.UtilityNewState, 98);
    EXPECT_EQ(Target(guard), std::make_pair(4 * 4096 + 2560, 4 * 4096 + 2560))
        << "the spiral meets (4, 4) after (4, 3), before the other corners";
    StandAt(guard, Centre(2), Centre(2));
    guard->State.SetState(97);
    ASSERT_EQ(guard->State.spJobState<97>(), 1);
    EXPECT_EQ(Target(guard), std::make_pair(2 * 4096 + 1536, 2 * 4096 + 1536)) << "its own corner tile";
    // Targets lie 512 off the tile centre, towards the post's outer corner. For class 1 on tile
    // (4, 2), x is 2048 + 512 = 2560 into the tile and y is 2048 - 512 = 1536.
    const std::pair<int32_t, int32_t> expected[] = {
        {4 * 4096 + 2560, 2 * 4096 + 1536},   // class 1
        {4 * 4096 + 2560, 4 * 4096 + 2560},   // class 2
        {2 * 4096 + 1536, 4 * 4096 + 2560},   // class 3
        {2 * 4096 + 1536, 2 * 4096 + 1536},   // class 0
    };
    const int32_t classes[] = {1, 2, 3, 0};
    for (int32_t i = 0; i < 4; ++i) {
        // The target is read before StandAt, which changes the state.
        const auto [x, y] = Target(guard);
        StandAt(guard, x, y);
        guard->State.SetState(98);
        guard->State.Data.SetI32(kCorner + 8, 100000);   // no look for a guard spot
        // The field holds the corner just reached, and the handler replaces it with the one it now
        // heads for: 0 becomes 1, and 3 becomes 0 again.
        guard->State.Data.SetI32(kCorner, i == 0 ? 0 : classes[i - 1]);
        ASSERT_EQ(guard->State.spJobState<98>(), 1) << i;
        EXPECT_EQ(guard->State.Data.I32(kCorner), classes[i]) << i;
        EXPECT_EQ(Target(guard), expected[i]) << i;
        EXPECT_EQ(guard->GetFightProcessCounter(), 10u);
    }
}

TEST_F(GuardStates, TheLShapedPatrolTurnsRoundTheInnerCorner)
{
    // Rows 2-4 of column 2, then row 4 out to column 4; and a 2 x 2 block on
    // top right making the inner corner at (3, 3).
    Post({{2, 2}, {3, 2}, {2, 3}, {3, 3}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {4, 5}, {5, 5}});
    CCreature* guard = Creature(kSoldier, local, 3, 2);
    guard->State.SetState(98);
    guard->State.Data.SetI32(kCorner + 8, 100000);
    // Going south down column 3, the guard comes to row 4, where the post carries on east to (4,
    // 4). The walk therefore ends on tile (3, 4), 512 east and 512 north of its centre, next to
    // the notch it has to go round.
    guard->State.Data.SetI32(kCorner, 1);   // heading south along the east edge
    ASSERT_EQ(guard->State.spJobState<98>(), 1);
    EXPECT_EQ(guard->State.Data.I32(kCorner), 5) << "the inner corner";
    EXPECT_EQ(Target(guard), std::make_pair(3 * 4096 + 2560, 4 * 4096 + 1536));
}

TEST_F(GuardStates, AGuardOffItsPostGivesUpAndABlockedOneWaitsAndStartsAgain)
{
    Post(Square(2, 2, 4, 4));
    CCreature* guard = Creature(kSoldier, local, 8, 8);
    guard->State.SetState(97);
    EXPECT_EQ(guard->State.spJobState<97>(), 0);
    guard->State.SetState(99);
    guard->State.Age = 1;
    EXPECT_EQ(guard->State.spJobState<99>(), 1) << "the first turn waits";
    guard->State.Age = 2;
    EXPECT_EQ(guard->State.spJobState<99>(), 0);
    // Age is 2 again, as in the run that gave up; standing on the post is what now leads back to
    // state 97.
    StandAt(guard, Centre(3), Centre(3));
    guard->State.SetState(99);
    guard->State.Age = 2;
    EXPECT_EQ(guard->State.spJobState<99>(), 1);
    EXPECT_EQ(guard->State.CurrentState, 97);
}

TEST_F(GuardStates, TheAlarmBudgetSaturatesAndOnlyRaisersOfClassThreeRun)
{
    CRoom* post = Post(Square(2, 2, 4, 4));
    CCreature* raiser = Creature(kSoldier, local, 9, 9);
    const CFixedVector enemyAt{Centre(12), Centre(9), 0};
    EXPECT_EQ(raiser->State.RaiseAlarm(enemyAt, 100), 0) << "not a raising type";
    world->GetCreatureType(kSoldier)->DisplayCategory = 3;
    // The budget is kept as a signed 16-bit number. Without the limit, 100000 would be cut to
    // 34464 and read back as -31072, a budget already spent.
    ASSERT_EQ(raiser->State.RaiseAlarm(enemyAt, 100000), 1);
    EXPECT_EQ(raiser->State.UtilityNewState, 251);
    EXPECT_EQ(int16_t(raiser->State.Data.U16(kAlarmBudget)), 32767);
    EXPECT_EQ(raiser->State.Data.U16(kAlarmPost), post->TagId);
    // 20480 is five tiles of 4096. The second point is eleven tiles away in x alone, so it is out
    // of reach.
    EXPECT_EQ(P(local).IsAnsweringAlarmNear(enemyAt, 20480), 1);
    EXPECT_EQ(P(local).IsAnsweringAlarmNear(CFixedVector{Centre(1), Centre(1), 0}, 20480), 0);
    CCreature* second = Creature(kSoldier, local, 10, 9);
    EXPECT_EQ(second->State.RaiseAlarm(CFixedVector{Centre(13), Centre(9), 0}, 5), 0)
        << "an alarm already raised within five tiles";
}

TEST_F(GuardStates, SummoningStopsAfterTheGuardThatMakesTheBudgetNegative)
{
    CRoom* post = Post(Square(2, 2, 5, 5));
    std::vector<CCreature*> guards;
    for (int32_t i = 0; i < 4; ++i) {
        CCreature* g = Creature(kSoldier, local, 2 + i, 3);
        ASSERT_EQ(post->AddCreature(g), 1);
        guards.push_back(g);
    }
    guards[0]->Health = 25;   // a quarter of its health: stays
    CCreature* raiser = Creature(kSoldier, local, 4, 5);
    raiser->State.SetState(199);
    raiser->State.SetState(251);
    raiser->State.Data.SetI32(StateData::kJobFieldsStart, Centre(12));
    raiser->State.Data.SetI32(StateData::kJobFieldsStart + 4, Centre(9));
    // With 15 to spend, the first healthy guard leaves 5 and the second -5. The third then finds
    // the budget negative and stays.
    raiser->State.Data.SetU16(kAlarmBudget, 15);
    raiser->State.Data.SetU16(kAlarmPost, post->TagId);
    ASSERT_EQ(raiser->State.spJobState<251>(), 1);
    EXPECT_EQ(raiser->State.CurrentState, 252);
    int32_t sent = 0;
    for (CCreature* g : guards)
        sent += g->State.UtilityNewState == 254 ? 1 : 0;
    EXPECT_EQ(guards[0]->State.UtilityNewState, 0);
    EXPECT_EQ(sent, 2) << "10 leaves 5, the next leaves -5 and is still sent";
}

TEST_F(GuardStates, ASummonedGuardRunsThirtyTurnsAfterArriving)
{
    CCreature* guard = Creature(kSoldier, local, 3, 3);
    guard->State.SetState(254);
    guard->SetMovementMode(1, 300);
    // The game turn stays at 100 throughout, so the thirty turns are counted by the calls
    // themselves; the 31st ends the state.
    for (int32_t turn = 1; turn <= 30; ++turn)
        ASSERT_EQ(guard->State.spJobState<254>(), 1) << turn;
    EXPECT_EQ(guard->State.spJobState<254>(), 0);
}
