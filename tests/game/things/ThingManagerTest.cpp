#include "game/things/ThingManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/TestWorld.h"
#include "game/things/ActionPoint.h"

using gametest::ScenarioDriver;
using gametest::TestWorld;

TEST(ThingManager, ThePoolHoldsFourHundredAndFortyEightCreatures)
{
    ScenarioDriver::Options options;
    auto made = std::make_unique<TestWorld>();
    TestWorld* world = made.get();
    options.World = std::move(made);
    ScenarioDriver driver(std::move(options));
    ASSERT_TRUE(driver.Attach());
    const uint16_t owner = driver.CreatePlayer(3);
    world->AddCreatureType(2, 10);
    ThingManager& things = world->Things;
    CCreature* creature = nullptr;
    EXPECT_EQ(things.NewCreature(9, owner, CFixedVector{}, &creature), 0) << "an unknown type";
    EXPECT_EQ(creature, nullptr);
    std::vector<CCreature*> made448;
    for (int i = 0; i < kCreaturePoolSize; ++i) {
        ASSERT_EQ(things.NewCreature(2, owner, CFixedVector{i, 0, 0}, &creature), 1) << i;
        made448.push_back(creature);
    }
    EXPECT_EQ(things.NewCreature(2, owner, CFixedVector{}, &creature), 0) << "the pool is empty";
    EXPECT_EQ(things.GetCount(kThingCreature), kCreaturePoolSize);
    CPlayer* player = world->GetPlayer(owner);
    EXPECT_EQ(player->TotalNumberOfOwnedThings[kThingCreature], kCreaturePoolSize);
    EXPECT_EQ(player->GetNumberOfCreaturesOfType(2), kCreaturePoolSize);
    // A dead creature is destroyed at the end of the turn and its slot and
    // tag come back.
    const uint16_t tag = made448[10]->TagId;
    made448[10]->Kill();
    driver.RunTurn();
    EXPECT_EQ(things.GetCount(kThingCreature), kCreaturePoolSize - 1);
    EXPECT_EQ(IsTagAlive(tag), 0);
    EXPECT_EQ(things.GetFreeCreatureCount(), 1);
    EXPECT_EQ(things.NewCreature(2, owner, CFixedVector{}, &creature), 1);
    EXPECT_EQ(things.RemoveAll(), 1);
    EXPECT_EQ(things.GetCount(kThingCreature), 0);
    EXPECT_EQ(player->ThingsOwnedList[kThingCreature], 0);
    EXPECT_EQ(things.GetFreeCreatureCount(), kCreaturePoolSize);
}

TEST(ThingManager, CreatorsRefuseWhenNoTagIsFree)
{
    ScenarioDriver driver;
    ASSERT_TRUE(driver.Attach());
    CActionPoint* point = nullptr;
    int32_t made = 0;
    while (driver.World().Things.CreateActionPoint(1, 0, 0, 0, 0, &point))
        ++made;
    EXPECT_EQ(made, kTagIdCount - 7);
    EXPECT_EQ(point, nullptr);
    EXPECT_EQ(ThingTagFreeCount, 0);
}
