// The front end's scene "FrontEnd3DLevel": it loads headless beside the
// sample level's definitions with its 4 x 4 gate built and furnished over
// the creature's tile, and the gate creature takes its place there.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/rooms/Room.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/Object.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/FrontEndLevel.h"
#include "tools/SampleLevel.h"

namespace {

bool LoadFrontEnd(gametest::ScenarioDriver& driver)
{
    return tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) &&
           tools::MakeFrontEndLevelFiles().WriteAll(driver.Environment().Folder()) &&
           driver.Load(tools::kFrontEndLevelName);
}

TEST(LevelFrontEndTest, TheGateStandsBuiltOverTheCreatureTile)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(LoadFrontEnd(driver)) << driver.Environment().ReadMessageLog();
    CWorld& world = driver.World();
    EXPECT_EQ(world.Map.Width, 16u);
    const MapElement* tile = world.GetMapElement(2, 9);
    CRoom* gate = tile->GetRoom();
    ASSERT_NE(gate, nullptr) << tile->TerrainType << " " << tile->GetOwnerTag() << driver.Environment().ReadMessageLog();
    EXPECT_EQ(gate->TypeId, 21);
    EXPECT_EQ(gate->Size, 16);
    EXPECT_EQ(gate->Functional, 1);
    EXPECT_EQ(gate->GetFrontEndGateChainCount(), 8);
    EXPECT_NE(gate->GetFrontEndGemHolderTag(), 0);
    EXPECT_EQ(world.GetMapElement(5, 9)->GetRoom(), nullptr);

    // Four completed pet-dungeon levels put creature type 13 there; the
    // sample creature types may not hold it, so only a made one is checked.
    CPlayerSettings& player = GetSettings().Player;
    int32_t saved[CPlayerSettings::kPetDungeonLevels];
    for (int32_t i = 0; i < CPlayerSettings::kPetDungeonLevels; ++i) {
        saved[i] = player.PetDungeonLevelsCompleted[i];
        player.PetDungeonLevelsCompleted[i] = 0;
    }
    world.PlaceFrontEndGateCreature();
    int32_t creatures = 0;
    WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode,
                        [&](CThing* thing) { creatures += dynamic_cast<CCreature*>(thing) ? 1 : 0; });
    EXPECT_EQ(creatures, 0) << "no progress, no creature";
    for (int32_t i = 0; i < CPlayerSettings::kPetDungeonLevels; ++i)
        player.PetDungeonLevelsCompleted[i] = saved[i];
}

TEST(LevelFrontEndTest, TheSameBytesAndTheSameTurnsOnEveryRun)
{
    EXPECT_EQ(tools::MakeFrontEndLevelFiles().Files(), tools::MakeFrontEndLevelFiles().Files());
    std::vector<gametest::TurnRecord> runs[2];
    for (auto& run : runs) {
        gametest::ScenarioDriver driver;
        ASSERT_TRUE(LoadFrontEnd(driver));
        run = driver.Run(40);
    }
    EXPECT_EQ(gametest::ScenarioDriver::FirstDivergence(runs[0], runs[1]), "");
}

} // namespace
