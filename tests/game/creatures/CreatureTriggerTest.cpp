// A creature's trigger tree: the event form over its top chain, the repeat
// rule of its actions, its own conditions and actions, and chains from
// level data that lead back to themselves.
#include <gtest/gtest.h>

#include "fixtures/WorldDataWriter.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/World.h"

using namespace thingtest;

namespace {

// Checks a creature's triggers at two depths. The tree tests write node records into the world's
// two shared tables with Build, point the creature at a root with SetTriggerRoot, fire events, and
// read the result from the creature's own fields. The other tests skip the tables and hand one
// loose node from When or Act straight to the creature's condition or action method. Build has to
// come before SetTriggerRoot, because the repeat count is taken from the root's node at that
// moment.
constexpr uint8_t kEventAttacked = 6;
constexpr uint8_t kActionHunger = 29;
constexpr uint8_t kActionFighter = 36;

// One row of a test tree. In these trees positive ids are conditions and negative ids are actions,
// a child may be either, and 0 in next or child ends that link.
struct Node {
    int16_t id;
    uint8_t type;
    int32_t data1;
    int32_t data2;
    int16_t next;
    int16_t child;
    uint8_t repeat;
};

// Packs two byte operands into one data word, low byte first: D(4, 7) is 4 + 7 * 256 = 1796.
constexpr int32_t D(uint8_t b0, uint8_t b1 = 0) { return int32_t(uint32_t(b0) | (uint32_t(b1) << 8)); }

class CreatureTriggerTest : public ThingWorld {
protected:
    void SetUp() override
    {
        ThingWorld::SetUp();
        // With a HungerValue of 5 each run of the hunger action adds 5 to HungerNeed, so that
        // field counts the runs. The type must exist before the creature is made.
        world->AddCreatureType(kSoldier, 10).HungerValue = 5;
        creature = Creature(local, Centre(3), Centre(3));
        ASSERT_NE(creature, nullptr);
    }
    void TearDown() override
    {
        // The level percentages live outside the world, so a test that changes them would
        // otherwise leak its values into the next one.
        GetGlobalVariables()->Reset();
        ThingWorld::TearDown();
    }
    // Fills the world's node tables as the level reader does.
    void Build(const std::vector<Node>& whens, const std::vector<Node>& actions)
    {
        // The tables get exactly as many slots as there are nodes, which keeps the appends below
        // in range. A failed assertion here leaves Build only, not the test that called it.
        ASSERT_TRUE(world->AllocateTriggerTables(int32_t(whens.size()), int32_t(actions.size())));
        for (const Node& n : whens)
            world->TriggerWhens[world->NumberOfUsedTriggerWhens++].InitFromRecord(
                fixtures::TriggerNodeBytes(n.data1, n.data2, n.id, n.next, n.child, n.type, n.repeat).data());
        // Actions are written with repeat 0 whatever their row says: the repeat rule under test
        // sits on the condition above them.
        for (const Node& n : actions)
            world->TriggerActions[world->NumberOfUsedTriggerActions++].InitFromRecord(
                fixtures::TriggerNodeBytes(n.data1, n.data2, n.id, n.next, n.child, n.type, 0).data());
    }
    // For a condition Data1 selects the comparison and Data2 is the value compared against.
    TriggerWhen When(uint8_t type, int32_t op, int32_t value)
    {
        TriggerWhen node;
        node.Type = type;
        node.Data1 = op;
        node.Data2 = value;
        return node;
    }
    TriggerAction Act(uint8_t type, int32_t data1 = 0, int32_t data2 = 0)
    {
        TriggerAction node;
        node.Type = type;
        node.Data1 = data1;
        node.Data2 = data2;
        return node;
    }

    CCreature* creature = nullptr;
};

TEST_F(CreatureTriggerTest, AnEventRunsTheEnabledTopNodesOfItsType)
{
    // 1 (event 6) -> child -1 (fighter); next 2 (event 5) -> child -2.
    Build({{1, kEventAttacked, 0, 0, 2, -1, 2}, {2, 5, 0, 0, 0, -2, 2}},
          {{-1, kActionFighter, D(1), 0, 0, 0, 0}, {-2, kActionHunger, 0, 0, 0, 0, 0}});
    creature->SetTriggerRoot(1);
    EXPECT_EQ(creature->TriggerRootRepeatCount, 2);
    // Both top nodes are visited, but node 2 waits for event 5, so HungerNeed staying 0 proves
    // that its child was left alone.
    creature->FireTriggerEvent(kEventAttacked);
    EXPECT_EQ(creature->FlagsByte & kCreatureFighter, kCreatureFighter);
    EXPECT_EQ(creature->State.HungerNeed, 0u);

    // A disabled top node runs nothing.
    creature->SetFighter(0);
    world->FindTriggerWhen(1)->SetEnabled(0);
    creature->FireTriggerEvent(kEventAttacked);
    EXPECT_EQ(creature->FlagsByte & kCreatureFighter, 0);
}

TEST_F(CreatureTriggerTest, AnActionUnderRepeatOneRunsOnceUnderTwoEveryTime)
{
    for (uint8_t repeat : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "repeat " << int(repeat));
        // Each pass builds the same ids again, so the earlier tables have to go first.
        world->ReleaseTriggers();
        creature->State.HungerNeed = 0;
        Build({{1, kEventAttacked, 0, 0, 0, -1, repeat}}, {{-1, kActionHunger, 0, 0, 0, 0, 0}});
        creature->SetTriggerRoot(1);
        for (int32_t i = 0; i < 3; ++i)
            creature->FireTriggerEvent(kEventAttacked);
        // Three events give 3 * 5 = 15 when the action runs every time, and 5 when it runs once.
        EXPECT_EQ(creature->State.HungerNeed, repeat == 1 ? 5u : 15u);
    }
}

TEST_F(CreatureTriggerTest, HealthAndGoldConditionsCompareLevelScaledShares)
{
    // Level 3 doubles the maximum health (100 -> 200) and the gold (40 -> 80).
    GetGlobalVariables()->LevelPercentages[kLevelTableMaxHealth][1] = 200;
    GetGlobalVariables()->LevelPercentages[kLevelTableMaxGold][1] = 200;
    creature->TypeData->MaxGold = 40;
    creature->Level = 3;
    struct Case {
        uint8_t type;
        int32_t health, gold, maxHealth;
        int32_t op, value, expected;
    };
    // Operation 3 asks for equality. A health of 100 out of 100 * 200 / 100 = 200 is 50 %, and
    // gold of 40 out of 80 is 50 % as well.
    const Case cases[] = {
        {36, 200, 0, 100, 3, 100, 1},   // full health at level 3
        {36, 100, 0, 100, 3, 50, 1},    // half of the level-3 maximum, not of the level-1 one
        {36, 100, 0, 100, 3, 100, 0},
        {36, -20, 0, 100, 3, 0, 1},     // a negative health reads as 0 %
        {36, 50, 0, 0, 3, 0, 1},        // a maximum of 0 reads as 0 %
        {37, 100, 40, 100, 3, 50, 1},
        {37, 100, -5, 100, 1, 1, 1},
        {49, 100, 0, 100, 5, 3, 1},     // level >= 3
        {49, 100, 0, 100, 4, 3, 0},     // level > 3
        {12, 100, 0, 100, 3, 0, 0},     // an event type is never true
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " value " << c.value);
        // The maximum belongs to the type, not the creature, so every row sets it again; one row
        // leaves it at 0.
        creature->TypeData->MaxHealth = uint16_t(c.maxHealth);
        creature->Health = c.health;
        creature->GoldHeld = c.gold;
        EXPECT_EQ(creature->TestTriggerCondition(When(c.type, c.op, c.value)), c.expected);
    }
}

TEST_F(CreatureTriggerTest, AGoodJobIsGivenOnlyToAFreeHeroCreature)
{
    const int32_t before = creature->GoodJob;
    // The action returns 1 even when it gives no job, so only the fields show whether it took
    // effect.
    EXPECT_EQ(creature->ExecuteTriggerAction(Act(15, D(4, 7), 33)), 1);   // an Umbrex creature
    EXPECT_EQ(creature->GoodJob, before);

    CCreature* heroCreature = Creature(hero, Centre(5), Centre(5));
    ASSERT_NE(heroCreature, nullptr);
    // A non-zero PrisonOwner alone is enough to refuse the job; clearing it lets the same action
    // through.
    heroCreature->PrisonOwner = local;
    EXPECT_EQ(heroCreature->ExecuteTriggerAction(Act(15, D(4, 7), 33)), 1);
    EXPECT_EQ(heroCreature->GoodJob, 0);
    heroCreature->PrisonOwner = 0;
    EXPECT_EQ(heroCreature->ExecuteTriggerAction(Act(15, D(4, 7), 33)), 1);
    // The job is the high byte, 7, the player to attack comes from the low byte, and 33 is passed
    // on from the second data word.
    EXPECT_EQ(heroCreature->GoodJob, 7);
    EXPECT_EQ(heroCreature->GoodAttackPlayerId, enemy);
    EXPECT_EQ(heroCreature->GoodJobData, 33);
    EXPECT_EQ(heroCreature->State.CurrentState, 1);
}

TEST_F(CreatureTriggerTest, TrackedCreaturesTakeAFreeRecordOrNone)
{
    // Five records taken: the sixth is used.
    for (int32_t i = 0; i < kLevelObjectiveCount - 1; ++i)
        world->SetLevelObjective(i, 900 + i, 1);
    EXPECT_EQ(creature->ExecuteTriggerAction(Act(42, D(4))), 1);
    EXPECT_EQ(world->GetLevelObjective(5)->Objective, creature->TagId);
    EXPECT_EQ(world->GetLevelObjective(5)->Value, 4);
    // b = 0 frees its record and clears the objective-tile flag.
    creature->Flags2 |= kCreatureEnteredObjectiveTile;
    EXPECT_EQ(creature->ExecuteTriggerAction(Act(42, D(0))), 1);
    EXPECT_EQ(world->GetLevelObjective(5)->Objective, 0);
    EXPECT_EQ(creature->Flags2 & kCreatureEnteredObjectiveTile, 0u);
    // All six taken: nothing changes.
    world->SetLevelObjective(5, 905, 1);
    EXPECT_EQ(creature->ExecuteTriggerAction(Act(42, D(4))), 1);
    for (int32_t i = 0; i < kLevelObjectiveCount; ++i)
        EXPECT_EQ(world->GetLevelObjective(i)->Objective, 900 + i);
}

TEST_F(CreatureTriggerTest, SmallCreatureActions)
{
    driver->Manager().GameTurn = 50;
    EXPECT_EQ(creature->ExecuteTriggerAction(Act(30, 10)), 1);
    // The operand counts in units of four turns: 50 + 40 = turn 90.
    EXPECT_EQ(creature->TriggerShowHealthUntil, 50 + 4 * 10);
    EXPECT_EQ(creature->ExecuteTriggerAction(Act(33, 5)), 1);
    // An operand of 5 is stored as 1, so the mode does not keep the number itself.
    EXPECT_EQ(creature->MovementMode, 1);
    EXPECT_EQ(creature->ExecuteTriggerAction(Act(33, 0)), 1);
    EXPECT_EQ(creature->MovementMode, 0);
    EXPECT_EQ(creature->ExecuteTriggerAction(Act(36, D(1))), 1);
    EXPECT_EQ(creature->FlagsByte & kCreatureFighter, kCreatureFighter);
    EXPECT_EQ(creature->ExecuteTriggerAction(Act(36, D(2))), 1);
    EXPECT_EQ(creature->FlagsByte & kCreatureFighter, 0);
    // Action 20's object cannot be made until objects are: nothing changes.
    EXPECT_EQ(creature->ExecuteTriggerAction(Act(20)), 1);
    EXPECT_EQ(creature->CarryingId, 0);
    // Action 43 changes nothing of the world.
    const uint32_t seed = world->GameSeed;
    EXPECT_EQ(creature->ExecuteTriggerAction(Act(43)), 1);
    EXPECT_EQ(world->GameSeed, seed);
    // This action kills the creature, so it comes last; the flag is set first to show that it is
    // removed.
    creature->Flags |= kCreatureDeadBodyOnDestroy;
    EXPECT_EQ(creature->ExecuteTriggerAction(Act(35, D(0))), 1);
    EXPECT_EQ(creature->Flags & kCreatureDeadBodyOnDestroy, 0u);
    EXPECT_NE(creature->Flags & kCreatureLeaveNoTrace, 0u);
    EXPECT_EQ(creature->IsDead(), 1);
}

TEST_F(CreatureTriggerTest, AChainThatLeadsBackToItselfStops)
{
    // 1 (event 6) -> child 2; 2 (level >= 1) -> child -1, next 2 (itself).
    for (uint8_t repeat : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "repeat " << int(repeat));
        world->ReleaseTriggers();
        creature->State.HungerNeed = 0;
        // Node 2's condition, level at least 1, holds for this creature, so nothing but the repeat
        // rule or the visit limit can end the work.
        Build({{1, kEventAttacked, 0, 0, 0, 2, 2}, {2, 49, 5, 1, 2, -1, repeat}},
              {{-1, kActionHunger, 0, 0, 0, 0, 0}});
        creature->SetTriggerRoot(1);
        const std::string log = Logged([&] { creature->FireTriggerEvent(kEventAttacked); });
        if (repeat == 1) {
            // The action disables itself: the loop then only evaluates the
            // condition until the visit limit.
            EXPECT_EQ(creature->State.HungerNeed, 5u);
            EXPECT_NE(log.find("stopped after 65536 node visits"), std::string::npos);
        } else {
            // Only more than one run is required, so the check does not depend on the exact number
            // of visits.
            EXPECT_GT(creature->State.HungerNeed, 5u);
        }
        // A root id naming an Action or no node fires nothing.
        creature->SetTriggerRoot(-1);
        creature->FireTriggerEvent(kEventAttacked);
        creature->SetTriggerRoot(77);
        // No node has id 77, so there is no repeat count to take and it falls to 0.
        EXPECT_EQ(creature->TriggerRootRepeatCount, 0);
        creature->FireTriggerEvent(kEventAttacked);
    }
}

} // namespace
