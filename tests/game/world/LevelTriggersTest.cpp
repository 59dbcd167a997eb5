// The trigger node tables as a level builds them: nodes from their file
// records, the lookup by id, switching subtrees on and off, and the
// preparation after the level was read.
#include <gtest/gtest.h>

#include "fixtures/WorldDataWriter.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/LevelTestSupport.h"
#include "game/world/World.h"

namespace {

std::vector<uint8_t> Node(int32_t data1, int32_t data2, int16_t id, int16_t next, int16_t child, uint8_t type,
                          uint8_t repeat)
{
    return fixtures::TriggerNodeBytes(data1, data2, id, next, child, type, repeat);
}

class LevelTriggersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(driver.Attach()); }

    // Fills the tables as the level reader does, from node records.
    void Build(const std::vector<std::vector<uint8_t>>& whens, const std::vector<std::vector<uint8_t>>& actions)
    {
        CWorld& world = driver.World();
        ASSERT_TRUE(world.AllocateTriggerTables(int32_t(whens.size()), int32_t(actions.size())));
        for (const auto& when : whens)
            world.TriggerWhens[world.NumberOfUsedTriggerWhens++].InitFromRecord(when.data());
        for (const auto& action : actions)
            world.TriggerActions[world.NumberOfUsedTriggerActions++].InitFromRecord(action.data());
    }
    TriggerWhen& When(int16_t id) { return *driver.World().FindTriggerWhen(id); }
    TriggerAction& Action(int16_t id) { return *driver.World().FindTriggerAction(id); }

    gametest::ScenarioDriver driver;
};

TEST_F(LevelTriggersTest, NodesFromRecordsAreEnabledByTheirRepeatCount)
{
    Build({Node(1, 2, 1, 0, -1, 5, 0), Node(3, 4, 2, 0, 0, 6, 1), Node(0, 0, 3, 0, 0, 7, 255)},
          {Node(9, 8, -1, 0, 0, 16, 7)});
    EXPECT_EQ(When(1).Flags, 2u);  // from the level, disabled
    EXPECT_EQ(When(1).RepeatCount, 0);
    EXPECT_EQ(When(2).Flags, 3u);
    EXPECT_EQ(When(3).Flags, 3u);
    EXPECT_EQ(When(3).RepeatCount, 255);
    EXPECT_EQ(When(2).Data1, 3);
    EXPECT_EQ(When(1).Child, -1);
    // An Action node never keeps the stored repeat byte.
    EXPECT_EQ(Action(-1).Flags, 3u);
    EXPECT_EQ(Action(-1).RepeatCount, 0);
    EXPECT_EQ(Action(-1).Type, 16);
}

// An id that names no node finds nothing (the chain that names it ends
// there), in a full table as in an empty one.
TEST_F(LevelTriggersTest, AnUnknownIdFindsNoNode)
{
    Build({Node(0, 0, 5, 0, 0, 1, 1), Node(0, 0, 6, 0, 0, 1, 1)}, {});
    EXPECT_EQ(driver.World().FindTriggerWhen(99), nullptr);
    EXPECT_EQ(driver.World().FindTriggerWhen(6), &driver.World().TriggerWhens[1]);
    EXPECT_EQ(driver.World().FindTriggerAction(-1), nullptr);
    int32_t index = -1;
    EXPECT_EQ(driver.World().FindTriggerAction(-7, &index), nullptr);
    EXPECT_EQ(index, 0);
}

TEST_F(LevelTriggersTest, SwitchingAWhenChainVisitsChildrenAndSiblings)
{
    // When 1 -> child -1 (action, next -2, child 4) ; next When 2 -> child 3.
    Build({Node(0, 0, 1, 2, -1, 1, 0), Node(0, 0, 2, 0, 3, 1, 0), Node(0, 0, 3, 0, 0, 1, 0),
           Node(0, 0, 4, 0, 0, 1, 0)},
          {Node(0, 0, -1, -2, 4, 16, 0), Node(0, 0, -2, 0, 0, 16, 0)});
    CWorld& world = driver.World();
    for (int16_t id : {-1, -2})
        Action(id).SetEnabled(0);
    world.SetTriggersEnabled(1, 1);
    for (int16_t id : {1, 2, 3}) {
        EXPECT_EQ(When(id).RepeatCount, 1) << id;
        EXPECT_EQ(When(id).Flags & 1u, 1u) << id;
    }
    EXPECT_EQ(Action(-1).Flags & 1u, 1u);
    EXPECT_EQ(Action(-2).Flags & 1u, 1u);
    // An Action's own child chain is not visited.
    EXPECT_EQ(When(4).Flags & 1u, 0u);
    EXPECT_EQ(When(4).RepeatCount, 0);

    world.SetTriggersEnabled(-1, 0);
    EXPECT_EQ(Action(-1).Flags & 1u, 0u);
    EXPECT_EQ(Action(-2).Flags & 1u, 0u);
    EXPECT_EQ(When(1).Flags & 1u, 1u);
    world.SetTriggersEnabled(0, 0);  // nothing
    EXPECT_EQ(When(1).Flags & 1u, 1u);
}

TEST_F(LevelTriggersTest, AChainThatLeadsBackEnds)
{
    // 1 -> 2 -> 1, and a Next that names no node (which ends its chain):
    // switching still ends and reaches every node once.
    Build({Node(0, 0, 1, 2, 0, 1, 1), Node(0, 0, 2, 1, 77, 1, 1)}, {Node(0, 0, -1, -1, 0, 16, 0)});
    driver.World().SetTriggersEnabled(1, 0);
    EXPECT_EQ(When(1).RepeatCount, 0);
    EXPECT_EQ(When(2).RepeatCount, 0);
    driver.World().SetTriggersEnabled(-1, 0);
    EXPECT_EQ(Action(-1).Flags & 1u, 0u);
}

TEST_F(LevelTriggersTest, TimesInSecondsBecomeTurnsForTheirTypesOnly)
{
    Build({Node(0, 30, 1, 0, 0, 34, 1), Node(0, 30, 2, 0, 0, 2, 1), Node(0, 30, 3, 0, 0, 3, 1)},
          {Node(0, 5, -1, 0, 0, 16, 0), Node(0, 5, -2, 0, 0, 23, 0), Node(0, 5, -3, 0, 0, 24, 0)});
    GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
    driver.World().ConvertTriggerTimes();
    EXPECT_EQ(When(1).Data2, 120);
    EXPECT_EQ(When(2).Data2, 120);
    EXPECT_EQ(When(3).Data2, 30);
    EXPECT_EQ(Action(-1).Data2, 20);
    EXPECT_EQ(Action(-2).Data2, 20);
    EXPECT_EQ(Action(-3).Data2, 5);
}

TEST_F(LevelTriggersTest, PartyAndMemberTreesWaitSwitchedOff)
{
    Build({Node(0, 0, 1, 0, 0, 1, 1), Node(0, 0, 2, 0, 0, 1, 1), Node(0, 0, 3, 0, 0, 1, 1)}, {});
    CWorld& world = driver.World();
    InvasionParty party;
    party.PartyIndex = 4;
    party.TriggerRoot = 1;
    party.Members[2][24] = 2;  // member 2's root, int16 at 24
    world.SetInvasionParty(party);
    world.DisableInvasionPartyTriggers();
    EXPECT_EQ(When(1).Flags & 1u, 0u);
    EXPECT_EQ(When(2).Flags & 1u, 0u);
    EXPECT_EQ(When(3).Flags & 1u, 1u);
}

TEST_F(LevelTriggersTest, ReleaseEmptiesTheTablesFlagsAndTimers)
{
    Build({Node(0, 0, 1, 0, 0, 1, 1)}, {Node(0, 0, -1, 0, 0, 1, 0)});
    CWorld& world = driver.World();
    world.TriggerFlag[5] = 1;
    world.TriggerTimer[3] = 40;
    world.ReleaseTriggers();
    EXPECT_EQ(world.TriggerWhens, nullptr);
    EXPECT_EQ(world.NumberOfTriggerWhens + world.NumberOfUsedTriggerWhens + world.NumberOfTriggerActions +
                  world.NumberOfUsedTriggerActions,
              0);
    EXPECT_EQ(world.TriggerFlag[5], 0);
    EXPECT_EQ(world.TriggerTimer[3], 0);
}

// Through a whole level: the trigger file builds the tables, records beyond
// the header's counts are dropped, and the finishing pass converts the
// times and takes the root's repeat value.
TEST(LevelTriggersLoadTest, TheTriggerFileBuildsTheTablesAndTheFinishingPassPreparesThem)
{
    gametest::ScenarioDriver driver;
    leveltest::TestLevel level;
    fixtures::RecordBytes information(level.level.information.size());
    information.U16(fixtures::worlddata::kInfoTriggerRootAt, 1).U16(fixtures::worlddata::kInfoTicksPerSecondAt, 4);
    level.level.information = information.Bytes();
    level.triggers.entries.push_back({213, Node(0, 30, 1, 0, -1, 34, 255), {}});
    level.triggers.entries.push_back({214, Node(0, 2, -1, 0, 0, 16, 0), {}});
    level.triggers.entries.push_back({213, Node(0, 1, 2, 0, 0, 34, 1), {}});  // beyond the count
    level.triggers.whenCount = 1;
    level.triggers.actionCount = 2;
    ASSERT_TRUE(level.Load(driver)) << driver.Environment().ReadMessageLog();
    CWorld& world = driver.World();
    EXPECT_EQ(world.NumberOfTriggerWhens, 1);
    EXPECT_EQ(world.NumberOfUsedTriggerWhens, 1);
    EXPECT_EQ(world.NumberOfTriggerActions, 2);
    EXPECT_EQ(world.NumberOfUsedTriggerActions, 1);
    EXPECT_EQ(world.TriggerRoot, 1);
    EXPECT_EQ(world.TriggerRootRepeatCount, 255);
    EXPECT_EQ(world.TriggerWhens[0].Data2, 120);
    EXPECT_EQ(world.TriggerActions[0].Data2, 8);
}

} // namespace
