// The creature state machine: the permission rule, the state change with
// its group handlers, the per-turn update, the activity index and the
// state block.
#include <gtest/gtest.h>

#include "fixtures/CreatureBlockWriter.h"
#include "fixtures/ThingBlockWriter.h"
#include "game/creatures/State.h"
#include "game/things/ThingTestSupport.h"
#include "library/ByteStream.h"

using namespace thingtest;

namespace {

// Exercises the state object that a creature carries, mostly by placing the creature in a state,
// calling one method and reading the fields. CanSetState only answers whether a change is allowed;
// SetState also runs the exit and enter handlers of the groups and restarts the counters; Process
// advances the current state by one turn. WriteBlock, Save and Load carry the fields as a block of
// 273 bytes. While a creature walks, UtilityNewState names the state it walks to, and the rule and
// the group are judged by that state.
class StateMachine : public ThingWorld {
protected:
    CCreature* Make() { return Creature(local, Centre(3), Centre(3)); }
    // Puts the creature in a state without the rule (a test's shortcut).
    static void Put(CCreature* c, int32_t state, int32_t utilityNew = 0)
    {
        // No group handler runs here and neither StartedAt nor Age is touched, so use SetState
        // where the movement mode or the counters matter.
        c->State.CurrentState = state;
        c->State.UtilityNewState = utilityNew;
    }
};

} // namespace

TEST_F(StateMachine, PermissionRule)
{
    // Each row gives the state left, the state walked to, the state asked for and the answer. The
    // group left is looked up in the mask of the state asked for, with the classes deciding some
    // cases. Asking for the current state is no exception: 1 to 1 passes, but 2 to 2 is refused
    // because it has group 0.
    CCreature* c = Make();
    const struct {
        int32_t from;
        int32_t utilityNew;
        int32_t to;
        int32_t allowed;
        const char* why;
    } cases[] = {
        {10, 0, 53, 0, "worker job (class 8, group 3) to research (class 8, group 4)"},
        {1, 0, 53, 1, "idle (group 1) is in research's mask"},
        {75, 0, 209, 1, "two class 3 states of group 7"},
        {209, 0, 75, 1, "and back"},
        {207, 0, 208, 0, "class 3 of group 0 cannot replace class 3"},
        {207, 0, 216, 1, "any class 3 state may enter dying"},
        {0, 0, 135, 0, "class 100, group 0 both"},
        {135, 0, 0, 0, "and back"},
        {1, 0, 1, 1, "the same state of a nonzero group"},
        {2, 0, 2, 0, "the same state of group 0"},
        {7, 53, 54, 1, "walking to research counts as being in group 4"},
        {7, 114, 54, 0, "walking to prison counts as group 14, which research's mask lacks"},
        {7, 53, 10, 0, "walking to research: group 3 allows 0 and 1 only"},
        {54, 0, 114, 1, "prison allows any group"},
        {53, 0, 79, 1, "lair from research (mask W + 10, 19 holds 4)"},
        {114, 0, 79, 0, "lair from prison (group 14 not in the mask)"},
    };
    for (const auto& k : cases) {
        // Both fields are written for each row, so a walk's target from one row cannot affect the
        // next.
        Put(c, k.from, k.utilityNew);
        EXPECT_EQ(c->State.CanSetState(k.to), k.allowed) << k.why;
    }
    // Walking towards research counts as group 4: a research state (class
    // 8) from the walk's class 9 passes the mask test by group 4 itself.
    Put(c, 7, 53);
    EXPECT_EQ(c->State.CanSetState(55), 1);
    // Ids outside the table are answered with 0, at both ends.
    EXPECT_EQ(c->State.CanSetState(279), 0) << "no such state";
    EXPECT_EQ(c->State.CanSetState(-1), 0);
}

TEST_F(StateMachine, GroupHandlersAndStateChange)
{
    CCreature* c = Make();
    ASSERT_EQ(c->State.CurrentState, 1);
    // Into the call to arms: its enter handler sets the run mode.
    int32_t changed = -1;
    // The second argument reports whether the group changed, which is separate from the return
    // value saying that the change was accepted.
    EXPECT_EQ(c->State.SetState(190, &changed), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(c->MovementMode, 1);
    EXPECT_EQ(c->State.CurrentState, 190);
    EXPECT_EQ(c->State.StartedAt, int32_t(world->GetGameTurn()));
    // Out of it: its exit handler walks again.
    EXPECT_EQ(c->State.SetState(1, &changed), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(c->MovementMode, 0);
    // The same state again restarts the counters and runs no handler.
    c->State.Age = 9;
    // Age and SuspendTime are made nonzero so that the restart shows. The call still returns 1
    // although no group was left or entered.
    c->State.SuspendTime = 2;
    EXPECT_EQ(c->State.SetState(1, &changed), 1);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(c->State.Age, 0);
    EXPECT_EQ(c->State.SuspendTime, 0);
}

TEST_F(StateMachine, OneWalkReplacedByAnotherPassesThroughIdle)
{
    CCreature* c = Make();
    ASSERT_EQ(c->State.SetState(6), 1);
    // A walk remembers the state it started from, here 1, and that state's group is the one left
    // when the walk is replaced.
    EXPECT_EQ(c->State.StateBeforeUtilityState, 1);
    c->State.StateBeforeUtilityState = 190;   // as if it had walked from the call to arms
    c->MovementMode = 1;
    // Passing through idle first leaves the call to arms, which sets MovementMode back to 0, and
    // then starts the new walk from state 1. A direct change from 6 to 7 would leave the planted
    // 190 and the run mode in place.
    ASSERT_EQ(c->State.SetState(7), 1);
    EXPECT_EQ(c->State.CurrentState, 7);
    EXPECT_EQ(c->State.StateBeforeUtilityState, 1) << "the walk started from state 1";
    EXPECT_EQ(c->MovementMode, 0) << "leaving the walk left the call to arms' group";
}

TEST_F(StateMachine, RefusedInAHandOrBeforeInit)
{
    CCreature* c = Make();
    c->Flags |= kCreatureInHand;
    // 7 is neither of the two answers SetState gives, so a write of either would show.
    int32_t changed = 7;
    EXPECT_EQ(c->State.SetState(2, &changed), 0);
    EXPECT_EQ(changed, 7) << "refused before changedGroup is touched";
    EXPECT_EQ(c->State.CanSetState(2), 1) << "the rule alone still answers";
    c->Flags &= ~kCreatureInHand;
    // A bare CState has not been through the opening that sets Opened, so even the idle state is
    // refused.
    CState loose;
    EXPECT_EQ(loose.SetState(1), 0) << "not opened";
}

TEST_F(StateMachine, ProcessSuspendsGivesUpAndStamps)
{
    CCreature* c = Make();
    world->LevelOptionByte = 0;
    // State 1 moves a creature on to its player's idle state (a new Age);
    // a do-nothing row keeps it where the count shows.
    Put(c, 50);
    // Each suspended turn returns 1 and takes one off: 3, 2, 1, 0. The fourth call is the first to
    // run the state; it returns 0, raises Age to 1 and stamps the turn.
    c->State.SuspendTime = 3;
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(c->State.Process(), 1) << "suspended turn " << i;
    EXPECT_EQ(c->State.SuspendTime, 0);
    EXPECT_EQ(c->State.Age, 0) << "a suspended turn changes nothing else";
    EXPECT_EQ(c->State.Process(), 0);
    EXPECT_EQ(c->State.Age, 1);
    EXPECT_EQ(c->State.GameTickLastUpdated, int32_t(world->GetGameTurn()));
    // Saved counters at their extremes wrap instead of overflowing.
    c->State.SuspendTime = INT32_MIN;
    EXPECT_EQ(c->State.Process(), 1);
    EXPECT_EQ(c->State.SuspendTime, INT32_MAX);
    c->State.SuspendTime = 0;
    c->State.Age = INT32_MAX;
    c->State.Process();
    // One more than INT32_MAX wraps to a negative number; the check asks only that Age is not
    // positive.
    EXPECT_LE(c->State.Age, 0);
    Put(c, 50);

    // A job row gives up (a worker's delivery of a library item while it
    // drags nothing): the creature is idle again in the same turn and
    // GameTickLastUpdated stays.
    Put(c, 31);
    // -5 is no real turn, so finding it unchanged shows that a turn in which the job gave up is
    // not stamped, although the caches are still cleared.
    c->State.GameTickLastUpdated = -5;
    c->State.LairCalculated = 1;
    EXPECT_EQ(c->State.Process(), 0);
    EXPECT_EQ(c->State.CurrentState, 1);
    EXPECT_EQ(c->State.GameTickLastUpdated, -5);
    EXPECT_EQ(c->State.LairCalculated, 0) << "the per-turn caches are cleared";

    // States 252 and 260 stay while an instance runs.
    Put(c, 252);
    // Only whether the type is zero matters to the wait: with 5 the creature stays in 252, with 0
    // the next turn takes it to idle.
    c->Instance.Type = 5;
    EXPECT_EQ(c->State.Process(), 0);
    EXPECT_EQ(c->State.CurrentState, 252);
    c->Instance.Type = 0;
    c->State.Process();
    EXPECT_EQ(c->State.CurrentState, 1);
    // The do-nothing rows stay.
    Put(c, 50);
    c->State.Process();
    EXPECT_EQ(c->State.CurrentState, 50);
}

TEST_F(StateMachine, InitStaggersThePeriodicChecks)
{
    driver->Run(13);
    CCreature* c = Make();
    const int32_t turn = int32_t(world->GetGameTurn());
    // The turn is rounded down to a multiple of 8 and the low three bits of the tag are added:
    // turn 13 and tag 6 give 8 + 6 = 14, which may lie slightly ahead of now. Creatures made on
    // the same turn thus spread their checks over eight turns.
    const int32_t spread = (turn & ~7) + (c->TagId & 7);
    EXPECT_EQ(c->State.CurrentState, 1);
    EXPECT_EQ(c->State.StartedAt, turn);
    EXPECT_EQ(c->State.Opened, 1);
    for (int32_t value : {c->State.LastAteTime, c->State.LastAttemptedHunger, c->State.LastSleptTime,
                          c->State.LastAttemptedSleep, c->State.PayCheckedTime})
        EXPECT_EQ(value, spread);
    EXPECT_EQ(c->State.DataLastGameTickInterrupted, turn);
    EXPECT_EQ(c->State.Data.GetIdleActionTurn(), 0);
}

TEST_F(StateMachine, GroupAndActivityIndex)
{
    CCreature* c = Make();
    // The creature walks (7) to research (53), so its group is given as 4, while the extra
    // argument receives the walk's own group, 2.
    Put(c, 7, 53);
    int32_t raw = -1;
    EXPECT_EQ(c->State.GetGroup(&raw), 4);
    EXPECT_EQ(raw, 2);
    EXPECT_EQ(c->State.GetStateTextId(), 2625);
    EXPECT_EQ(c->State.GetActivityIndex(), 20);
    // The mood index does not rise with the anger state: 1 gives 26 and 2 gives 25.
    c->State.Anger.State = 1;
    EXPECT_EQ(c->State.GetActivityIndexWithMood(), 26);
    c->State.Anger.State = 2;
    EXPECT_EQ(c->State.GetActivityIndexWithMood(), 25);
    // A worker: 4 fighting, 5 idle, else 6.
    c->TypeData->TypeFlags = kCreatureTypeWorker;
    Put(c, 200);
    EXPECT_EQ(c->State.GetActivityIndex(), 4);
    Put(c, 10);
    EXPECT_EQ(c->State.GetActivityIndex(), 6);
    // The state stays 10; the last task type alone turns the worker's answer from 6 to 5.
    c->State.LastTaskType = 6;
    EXPECT_EQ(c->State.GetActivityIndex(), 5);
    // The flags belong to the creature's type and not to the creature, so they are put back.
    c->TypeData->TypeFlags = 0;
}

TEST_F(StateMachine, TheStateBlockLiesAtItsOffsets)
{
    CCreature* c = Make();
    CState& s = c->State;
    s.CurrentState = 77;
    s.Anger.Values[0] = 5;
    s.Anger.UnhappyAt = 1;
    // UpdateState derives the anger state from the values and limits: 5 against a limit of 1 gives
    // 1, the value expected in the block below.
    s.Anger.UpdateState();
    s.ReturnRoomTagId = 0x1234;
    // Four different bytes make a wrong byte order visible, just as 0x1234 does for the two-byte
    // tag.
    s.Data.SetIdleActionTurn(0x01020304);
    s.UtilityNewState = 53;
    s.TorturingTargetPositionY = -2;
    ByteWriter out;
    s.WriteBlock(out);
    const std::vector<uint8_t>& bytes = out.Data();
    ASSERT_EQ(bytes.size(), 273u);
    fixtures::CreatureBlockFields f;
    f.Set("CurrentStateId", 77).Set("Anger0", 5).Set("AngerState", 1).Set("ReturnRoomTagId", 0x1234);
    f.Set("StateData", 0x01020304).Set("UtilityNewState", 53).Set("TorturingTargetPositionY", -2);
    // Opening the creature has already filled these times, so the expected block needs them too.
    // The five periodic ones share one value, which is why LastAteTime serves for all of them.
    f.Set("StartedAt", s.StartedAt).Set("Data.LastGameTickInterrupted", s.DataLastGameTickInterrupted);
    for (const char* name : {"LastAteTime", "LastAttemptedHunger", "LastSleptTime", "LastAttemptedSleep",
                             "PayCheckedTime"})
        f.Set(name, s.LastAteTime);
    EXPECT_EQ(bytes, fixtures::CreatureStateBlockBytes(f));
    // The fixture's layout and the game's own offset constants are kept separately, and these
    // lines hold them together.
    EXPECT_EQ(fixtures::CreatureStateBlockOffset("StateData"), kStateBlockStateDataAt);
    EXPECT_EQ(fixtures::CreatureStateBlockOffset("UtilityNewState"), kStateBlockUtilityNewStateAt);
    EXPECT_EQ(fixtures::CreatureStateBlockOffset("Anger0"), kStateBlockAngerAt);
    EXPECT_EQ(fixtures::CreatureStateBlockOffset("TorturingTargetPositionY"), kStateBlockTorturingYAt);

    // Save and load through a file: the same members, the links kept.
    fixtures::MemoryFile file;
    ASSERT_EQ(s.Save(&file), 1);
    CCreature* other = Make();
    fixtures::MemoryFile in(file.Bytes());
    ASSERT_EQ(other->State.Load(&in), 1);
    // Writing the loaded state out again compares all the saved fields at once, without naming
    // them.
    ByteWriter again;
    other->State.WriteBlock(again);
    EXPECT_EQ(again.Data(), bytes);
    // The link to the creature is not taken from the file; it must still point to the creature
    // that did the loading.
    EXPECT_EQ(other->State.Creature, other);
}

TEST_F(StateMachine, LoadRefusesShortAndBadBlocks)
{
    CCreature* c = Make();
    // Each bad block departs from this one in a single respect, and since this one loads at the
    // end, a refusal is due to that difference.
    const std::vector<uint8_t> good = fixtures::CreatureStateBlockBytes({});
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"a short block", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"state 279", fixtures::CreatureStateBlockBytes(fixtures::CreatureBlockFields().Set(
                                      "CurrentStateId", 279))});
    cases.push_back({"a utility state of -1", fixtures::CreatureStateBlockBytes(fixtures::CreatureBlockFields().Set(
                                                  "UtilityNewState", -1))});
    cases.push_back({"anger state 3",
                     fixtures::CreatureStateBlockBytes(fixtures::CreatureBlockFields().Set("AngerState", 3))});
    cases.push_back({"anger 65534", fixtures::CreatureStateBlockBytes(fixtures::CreatureBlockFields().Set(
                                        "Anger4", 65534))});
    cases.push_back({"negative anger", fixtures::CreatureStateBlockBytes(fixtures::CreatureBlockFields().Set(
                                           "Anger0", -1))});
    for (const Case& k : cases) {
        // 42 is set again before each attempt, so a Load that wrote the state before finding the
        // bad value would be noticed.
        c->State.CurrentState = 42;
        fixtures::MemoryFile file(k.bytes);
        EXPECT_EQ(c->State.Load(&file), 0) << k.why;
        EXPECT_EQ(c->State.CurrentState, 42) << k.why << " changes nothing";
    }
    fixtures::MemoryFile file(good);
    EXPECT_EQ(c->State.Load(&file), 1);
}
