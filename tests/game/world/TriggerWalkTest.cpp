// The walk of trigger trees: the repeat rule over several turns, the order
// of a walk, ids that name no node, chains that lead back to themselves and
// very long or deep trees, the event form, switching subtrees on and off,
// and the id lookup.
#include <gtest/gtest.h>

#include "game/world/TriggerTestSupport.h"

using namespace triggertest;

namespace {

class TriggerWalk : public TriggerFixture {};

// A root When (always true) whose child is one Action; below the Action a
// When that shows whether the Action's child chain was walked. The world
// walks its root chain with the root's own RepeatCount, turn after turn.
TEST_F(TriggerWalk, TheRepeatRuleOverThreeTurns)
{
    struct Case {
        uint8_t repeat;         // the root When's RepeatCount in the level
        int32_t answer;         // what the Action answers
        int32_t runs[3];        // calls of the Action in turns 1, 2, 3
        int32_t below[3];       // walks of its child chain
    };
    const Case cases[] = {
        {0, 1, {0, 0, 0}, {0, 0, 0}},    // disabled: never
        {1, 1, {1, 0, 0}, {1, 0, 0}},    // once, then disabled
        {1, 0, {1, 1, 1}, {0, 0, 0}},    // not run: tried again, children never
        {255, 1, {1, 1, 1}, {1, 1, 1}},  // every turn
        {255, 0, {1, 1, 1}, {0, 0, 0}},
        {2, 1, {1, 1, 1}, {1, 1, 1}},    // above 1 means every time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "repeat " << int(c.repeat) << " answer " << c.answer);
        Build({When(1, 43, 0, 0, 0, -1, c.repeat), When(2, 43, 0, 0, 0, 0, 1)}, {Action(-1, 99, 0, 0, 0, 2)});
        RecordingScope scope;
        scope.answers[-1] = c.answer;
        for (int32_t turn = 0; turn < 3; ++turn) {
            const int32_t runsBefore = scope.Count(-1);
            const int32_t belowBefore = scope.Count(2);
            world->WalkTriggers(1, c.repeat, scope);
            EXPECT_EQ(scope.Count(-1) - runsBefore, c.runs[turn]) << "turn " << turn + 1;
            EXPECT_EQ(scope.Count(2) - belowBefore, c.below[turn]) << "turn " << turn + 1;
            // The When itself stays enabled and is evaluated every turn.
            EXPECT_EQ(scope.Count(1), c.repeat ? turn + 1 : 0);
        }
    }
}

TEST_F(TriggerWalk, ChainsRunInNextOrderDepthFirst)
{
    // 1 -> (child -1 -> (child 3), -2) ; next 2 -> (child -3)
    Build({When(1, 43, 0, 0, 2, -1, 255), When(2, 43, 0, 0, 0, -3, 255), When(3, 43, 0, 0, 0, 0, 255)},
          {Action(-1, 99, 0, 0, -2, 3), Action(-2, 99), Action(-3, 99)});
    RecordingScope scope;
    world->WalkTriggers(1, 255, scope);
    EXPECT_EQ(scope.order, (std::vector<int16_t>{1, -1, 3, -2, 2, -3}));
}

TEST_F(TriggerWalk, AFalseConditionOrADisabledNodeSkipsItsChildrenButNotItsNext)
{
    Build({When(1, 43, 0, 0, 2, -1, 255), When(2, 43, 0, 0, 0, -2, 255)},
          {Action(-1, 99), Action(-2, 99, 0, 0, -3), Action(-3, 99)});
    ActionNode(-2).SetEnabled(0);
    RecordingScope scope;
    scope.answers[1] = 0;
    world->WalkTriggers(1, 255, scope);
    // -2 is disabled: it is passed over, its Next still runs.
    EXPECT_EQ(scope.order, (std::vector<int16_t>{1, 2, -3}));
}

TEST_F(TriggerWalk, AnIdThatNamesNoNodeEndsItsChain)
{
    Build({When(1, 43, 0, 0, 77, -9, 255), When(2, 43)}, {Action(-1, 99, 0, 0, 55)});
    RecordingScope scope;
    world->WalkTriggers(1, 255, scope);   // child -9 and next 77 name nothing
    world->WalkTriggers(-1, 1, scope);    // next 55 is a When id nobody has
    world->WalkTriggers(40, 1, scope);
    EXPECT_EQ(scope.order, (std::vector<int16_t>{1, -1}));
    // An empty table finds nothing at all.
    Build({}, {});
    world->WalkTriggers(1, 1, scope);
    world->WalkTriggers(-1, 1, scope);
    EXPECT_EQ(scope.order.size(), 2u);
}

TEST_F(TriggerWalk, ARepeatedIdNamesItsFirstNode)
{
    Build({When(5, 43, 11), When(5, 43, 22), When(6, 43)}, {Action(-3, 99, 1), Action(-3, 99, 2)});
    EXPECT_EQ(WhenNode(5).Data1, 11);
    EXPECT_EQ(&WhenNode(5), &world->TriggerWhens[0]);
    int32_t index = -1;
    EXPECT_EQ(world->FindTriggerAction(-3, &index)->Data1, 1);
    EXPECT_EQ(index, 0);
    // Nodes of the other sign cannot be named by any chain.
    EXPECT_EQ(world->FindTriggerWhen(-3), nullptr);
    EXPECT_EQ(world->FindTriggerAction(5), nullptr);
}

TEST_F(TriggerWalk, NodesAppendedAfterALookupAreFound)
{
    ASSERT_TRUE(world->AllocateTriggerTables(3, 1));
    world->TriggerWhens[world->NumberOfUsedTriggerWhens++].InitFromRecord(RecordOf(When(1, 43)).data());
    EXPECT_NE(world->FindTriggerWhen(1), nullptr);
    EXPECT_EQ(world->FindTriggerWhen(2), nullptr);
    world->TriggerWhens[world->NumberOfUsedTriggerWhens++].InitFromRecord(RecordOf(When(2, 43)).data());
    world->TriggerWhens[world->NumberOfUsedTriggerWhens++].InitFromRecord(RecordOf(When(1, 43, 9)).data());
    ASSERT_NE(world->FindTriggerWhen(2), nullptr);
    EXPECT_EQ(world->FindTriggerWhen(1)->Data1, 0);   // still the first
    // New tables forget the old ones.
    Build({When(7, 43)}, {});
    EXPECT_EQ(world->FindTriggerWhen(1), nullptr);
    EXPECT_NE(world->FindTriggerWhen(7), nullptr);
    world->ReleaseTriggers();
    EXPECT_EQ(world->FindTriggerWhen(7), nullptr);
}

TEST_F(TriggerWalk, ANextCycleStopsAtTheVisitLimitWithOneLogLine)
{
    Build({When(1, 43, 0, 0, 2, 0, 255), When(2, 43, 0, 0, 1, 0, 255)}, {});
    RecordingScope scope;
    world->WalkTriggers(1, 255, scope);
    EXPECT_EQ(scope.Count(1) + scope.Count(2), kTriggerWalkVisitLimit);
    world->WalkTriggers(1, 255, scope);
    EXPECT_EQ(LogLines("stopped after 65536 node visits"), 1);
}

TEST_F(TriggerWalk, AChildCycleUnderRepeat255Ends)
{
    // When 1 (255) -> Action -1 -> child When 1 again: the action never
    // disables itself.
    Build({When(1, 43, 0, 0, 0, -1, 255)}, {Action(-1, 99, 0, 0, 0, 1)});
    RecordingScope scope;
    world->WalkTriggers(1, 255, scope);
    EXPECT_EQ(scope.Count(1) + scope.Count(-1), kTriggerWalkVisitLimit);
}

TEST_F(TriggerWalk, ACycleThatEndsThroughDisabledActionsRunsAsBuilt)
{
    // Under a When of repeat 1 each action disables itself when it runs,
    // so the loop back to the When ends by itself.
    Build({When(1, 43, 0, 0, 0, -1, 1)}, {Action(-1, 99, 0, 0, 0, 1)});
    RecordingScope scope;
    world->WalkTriggers(1, 1, scope);
    EXPECT_EQ(scope.order, (std::vector<int16_t>{1, -1, 1}));
    EXPECT_EQ(LogLines("node visits"), 0);
}

TEST_F(TriggerWalk, A32767NodeChainAndA32767DeepTreeWalkCompletely)
{
    std::vector<NodeSpec> chain;
    std::vector<NodeSpec> deep;
    for (int32_t id = 1; id <= 32767; ++id) {
        chain.push_back(When(int16_t(id), 43, 0, 0, int16_t(id < 32767 ? id + 1 : 0), 0, 255));
        deep.push_back(When(int16_t(id), 43, 0, 0, 0, int16_t(id < 32767 ? id + 1 : 0), 255));
    }
    Build(chain, {});
    RecordingScope scope;
    world->WalkTriggers(1, 255, scope);
    EXPECT_EQ(scope.order.size(), 32767u);
    EXPECT_EQ(scope.order.back(), 32767);

    Build(deep, {});
    RecordingScope deepScope;
    world->WalkTriggers(1, 255, deepScope);
    EXPECT_EQ(deepScope.order.size(), 32767u);
    EXPECT_TRUE(world->TriggerLookup.WalkStack().empty());
}

TEST_F(TriggerWalk, AWalkStartedByAnActionRunsWithinTheOuterWalk)
{
    Build({When(1, 43, 0, 0, 2, -1, 255), When(2, 43, 0, 0, 0, 0, 255), When(10, 43, 0, 0, 0, -10, 255)},
          {Action(-1, 99), Action(-10, 99)});
    RecordingScope scope;
    scope.onCall = [&](int16_t id) {
        if (id == -1)
            world->WalkTriggers(10, 255, scope);
    };
    world->WalkTriggers(1, 255, scope);
    EXPECT_EQ(scope.order, (std::vector<int16_t>{1, -1, 10, -10, 2}));
    EXPECT_TRUE(world->TriggerLookup.WalkStack().empty());
}

// ---- Events ------------------------------------------------------------------

class TriggerEvents : public TriggerFixture {};

TEST_F(TriggerEvents, OnlyTheTopLevelChainIsSearchedAndConditionsAreNotEvaluated)
{
    // Top chain 1 -> 2 -> -1 -> 3: the Action ends it. When 4 (an event
    // node deeper in the tree, below 1) is never found.
    Build({When(1, 56, 0, 0, 2, 4, 255), When(2, 57, 0, 0, -1, -3, 1), When(3, 56, 0, 0, 0, -4, 255),
           When(4, 56, 0, 0, 0, -5, 255)},
          {Action(-1, 99, 0, 0, 3), Action(-3, 99), Action(-4, 99), Action(-5, 99)});
    RecordingScope scope;
    world->FireTriggerEvents(1, 56, 0, 0, scope);
    // When 1 matched: its child When 4 is walked (evaluated) as an ordinary
    // child, not as an event.
    EXPECT_EQ(scope.order, (std::vector<int16_t>{4, -5}));
    scope.order.clear();
    world->FireTriggerEvents(1, 57, 0, 0, scope);
    EXPECT_EQ(scope.order, (std::vector<int16_t>{-3}));
    // When 2 has RepeatCount 1: its action ran once and is now disabled.
    scope.order.clear();
    world->FireTriggerEvents(1, 57, 0, 0, scope);
    EXPECT_TRUE(scope.order.empty());
    // A disabled event node does not fire.
    WhenNode(1).SetEnabled(0);
    world->FireTriggerEvents(1, 56, 0, 0, scope);
    EXPECT_TRUE(scope.order.empty());
}

TEST_F(TriggerEvents, Type53MatchesItsKeysAndKeys0And241ToggleTheContinualInvasion)
{
    struct Case {
        uint8_t b0, b1;
        int32_t key1, key2;
        bool fires;
        int32_t invasionAfter;
    };
    const Case cases[] = {
        {5, 6, 5, 6, true, 0},
        {5, 6, 6, 5, false, 0},
        {5, 6, 5, 7, false, 0},
        {5, 6, 261, 6, false, 0},     // keys are compared whole, not as bytes
        {0, 241, 0, 241, true, 1},
        {0, 240, 0, 241, false, 0},   // no match: no toggle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.b0) << "," << int(c.b1) << " keys " << c.key1 << "," << c.key2);
        world->SetContinualHeroInvasion(0);
        Build({When(1, 53, D(c.b0, c.b1), 0, 0, -1, 255)}, {Action(-1, 99)});
        RecordingScope scope;
        world->FireTriggerEvents(1, 53, c.key1, c.key2, scope);
        EXPECT_EQ(scope.Count(-1), c.fires ? 1 : 0);
        EXPECT_EQ(world->IsContinualHeroInvasion(), c.invasionAfter);
    }
    // Twice toggles back.
    world->SetContinualHeroInvasion(0);
    RecordingScope scope;
    world->FireTriggerEvents(1, 53, 0, 241, scope);
    world->FireTriggerEvents(1, 53, 0, 241, scope);
    EXPECT_EQ(world->IsContinualHeroInvasion(), 0);
}

TEST_F(TriggerEvents, AChainThatLeadsBackRunsEachNodeOnce)
{
    const std::vector<std::vector<int16_t>> nexts = {
        {2, 1},          // 1 -> 2 -> 1
        {2, 3, 2},       // 1 -> 2 -> 3 -> 2
        {1},             // 1 -> 1
        {2, 3, 0},       // ends
    };
    for (const auto& next : nexts) {
        std::vector<NodeSpec> whens;
        std::vector<NodeSpec> actions;
        for (size_t i = 0; i < next.size(); ++i) {
            const int16_t id = int16_t(i + 1);
            whens.push_back(When(id, 58, 0, 0, next[i], int16_t(-id), 255));
            actions.push_back(Action(int16_t(-id), 99));
        }
        Build(whens, actions);
        RecordingScope scope;
        world->FireTriggerEvents(1, 58, 0, 0, scope);
        ASSERT_EQ(scope.order.size(), next.size());
        for (size_t i = 0; i < next.size(); ++i)
            EXPECT_EQ(scope.Count(int16_t(-int32_t(i) - 1)), 1);
    }
}

TEST_F(TriggerEvents, AThousandNodeTopChainFiresEveryMatch)
{
    std::vector<NodeSpec> whens;
    for (int32_t id = 1; id <= 1000; ++id)
        whens.push_back(When(int16_t(id), uint8_t(id % 2 ? 60 : 61), 0, 0, int16_t(id < 1000 ? id + 1 : 0), -1, 255));
    Build(whens, {Action(-1, 99)});
    RecordingScope scope;
    world->FireTriggerEvents(1, 60, 0, 0, scope);
    EXPECT_EQ(scope.Count(-1), 500);
}

TEST_F(TriggerEvents, APlayersEventRunsThroughThePlayersScope)
{
    // Player 3's tree: event 60 (a slap) adds 1 to flag 9.
    Build({When(1, 60, 0, 0, 0, -1, 255)}, {Action(-1, 7, D(9, 0x12), 1)});
    CPlayer& player = Player(local);
    player.SetTriggerRoot(1);
    player.FireEventTriggers(60, 0, 0);
    player.FireEventTriggers(60, 0, 0);
    player.FireEventTriggers(59, 0, 0);
    EXPECT_EQ(world->TriggerFlag[9], 2);
    // A player without a tree fires nothing.
    Player(enemy).FireEventTriggers(60, 0, 0);
    EXPECT_EQ(world->TriggerFlag[9], 2);
}

// ---- Switching subtrees ----------------------------------------------------

TEST_F(TriggerWalk, SwitchingVisitsWhenChildrenAndSiblingsButNotActionChildren)
{
    // 1 (child -1, next 2); -1 (next -2, child 4); 2 (child 3); 4 (child 5).
    Build({When(1, 43, 0, 0, 2, -1, 0), When(2, 43, 0, 0, 0, 3, 0), When(3, 43, 0, 0, 0, 0, 0),
           When(4, 43, 0, 0, 0, 5, 0), When(5, 43, 0, 0, 0, 0, 0)},
          {Action(-1, 99, 0, 0, -2, 4), Action(-2, 99)});
    struct Case {
        int16_t start;
        int32_t enable;
        std::vector<int16_t> whensOn;
        std::vector<bool> actionsOn;   // -1, -2
    };
    const std::vector<Case> cases = {
        {1, 1, {1, 2, 3}, {true, true}},
        {2, 1, {2, 3}, {false, false}},
        {-1, 1, {}, {true, true}},
        {-2, 1, {}, {false, true}},
        {4, 1, {4, 5}, {false, false}},
        {0, 1, {}, {false, false}},
        {99, 1, {}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        for (int16_t id = 1; id <= 5; ++id)
            WhenNode(id).SetEnabled(0);
        ActionNode(-1).SetEnabled(0);
        ActionNode(-2).SetEnabled(0);
        world->SetTriggersEnabled(c.start, c.enable);
        for (int16_t id = 1; id <= 5; ++id) {
            const bool on = std::find(c.whensOn.begin(), c.whensOn.end(), id) != c.whensOn.end();
            EXPECT_EQ((WhenNode(id).Flags & 1u) != 0, on) << id;
            EXPECT_EQ(WhenNode(id).RepeatCount, on ? 1 : 0) << id;
        }
        EXPECT_EQ((ActionNode(-1).Flags & 1u) != 0, c.actionsOn[0]);
        EXPECT_EQ((ActionNode(-2).Flags & 1u) != 0, c.actionsOn[1]);
    }
}

TEST_F(TriggerWalk, SwitchingACycleEndsAndSwitchesEachNode)
{
    // A Child cycle 1 -> 2 -> 1 and a Next cycle -1 -> -2 -> -1 below 2.
    Build({When(1, 43, 0, 0, 0, 2, 255), When(2, 43, 0, 0, -1, 1, 255)},
          {Action(-1, 99, 0, 0, -2), Action(-2, 99, 0, 0, -1)});
    world->SetTriggersEnabled(1, 0);
    EXPECT_EQ(WhenNode(1).Flags & 1u, 0u);
    EXPECT_EQ(WhenNode(2).Flags & 1u, 0u);
    EXPECT_EQ(ActionNode(-1).Flags & 1u, 0u);
    EXPECT_EQ(ActionNode(-2).Flags & 1u, 0u);
    world->SetTriggersEnabled(2, 1);
    EXPECT_EQ(WhenNode(1).RepeatCount, 1);
    EXPECT_EQ(ActionNode(-2).Flags & 1u, 1u);
}

// The world's turn walks its root (with the root's repeat value), then the
// invasion parties' roots with repeat 1.
TEST_F(TriggerWalk, TheTurnWalksTheWorldTreeThenThePartyTrees)
{
    OpenGrid(4, 4);
    // World tree: When 1 (255) adds 1 to flag 0 every turn. Party 2's
    // tree: When 2 (255) adds 1 to flag 1 every turn, its chain's repeat
    // value 1 applying only to nodes at the top of the chain.
    Build({When(1, 43, 0, 0, 0, -1, 255), When(2, 43, 0, 0, 0, -2, 255), When(3, 43, 0, 0, 0, 0, 255)},
          {Action(-1, 7, D(0, 0x12), 1), Action(-2, 7, D(1, 0x12), 1), Action(-3, 7, D(2, 0x12), 1)});
    world->SetTriggerRoot(1);
    world->TakeTriggerRootRepeatCount();
    EXPECT_EQ(world->TriggerRootRepeatCount, 255);
    world->InvasionParties[2].TriggerRoot = 2;
    // A party root walked with repeat 1: an Action at the top of its chain
    // runs once.
    world->InvasionParties[5].TriggerRoot = -3;
    TurnPacket packet;
    for (int32_t turn = 0; turn < 3; ++turn)
        world->ProcessGameTurn(packet);
    EXPECT_EQ(world->TriggerFlag[0], 3);
    EXPECT_EQ(world->TriggerFlag[1], 3);
    EXPECT_EQ(world->TriggerFlag[2], 1);
    // A root that names no node walks nothing and takes repeat value 0.
    world->SetTriggerRoot(40);
    world->TakeTriggerRootRepeatCount();
    EXPECT_EQ(world->TriggerRootRepeatCount, 0);
}

// Each player's turn walks its tree with its root node's RepeatCount.
TEST_F(TriggerWalk, APlayersTurnWalksItsTree)
{
    Build({When(1, 33, 0, 0, 0, -1, 1), When(2, 33, 0, 0, 0, -2, 255)},
          {Action(-1, 7, D(3, 0x12), 1), Action(-2, 7, D(4, 0x12), 1)});
    Player(local).SetTriggerRoot(1);
    Player(enemy).SetTriggerRoot(2);
    for (int32_t turn = 0; turn < 3; ++turn)
        world->Players.ProcessTurn();
    EXPECT_EQ(world->TriggerFlag[3], 1);
    EXPECT_EQ(world->TriggerFlag[4], 3);
}

} // namespace
