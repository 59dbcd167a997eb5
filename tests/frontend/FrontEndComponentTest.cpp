// The front end as the game component reaches it: registered and installed
// as the front-end scene before main runs; when its Enter fails (the
// 640 x 480 mode refused) a game over the front end's level ends before
// anything is attached.
#include "frontend/FrontEndComponent.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/TempDir.h"
#include "game/creatures/Creature.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/loop/FrontEndScene.h"
#include "game/loop/GameComponent.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "platform/Display.h"
#include "tools/FrontEndLevel.h"
#include "tools/SampleLevel.h"

namespace {

TEST(FrontEndComponent, IsRegisteredAndIsTheScene)
{
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    EXPECT_EQ(GetRegisteredComponent(kFrontEndComponent), &frontEnd);
    EXPECT_EQ(GetFrontEndScene(), static_cast<CFrontEndScene*>(&frontEnd));
    EXPECT_EQ(GetRegisteredComponent(kGameComponent), &GetGameComponent());
    EXPECT_EQ(frontEnd.Init(), 1);
    EXPECT_EQ(frontEnd.Run(), nullptr);
}

TEST(FrontEndComponent, AGameOverTheFrontEndLevelEndsBeforeAnythingIsAttached)
{
    fixtures::TempDir dir;
    g_LibraryLogs.CloseLogs();
    SetLogDirectory(dir.Path().c_str());
    // A desktop of 512 x 384 offers no 640 x 480 mode.
    platform::SetDesktopDisplayModeOverride(512, 384, 32);
    ResetDisplayDeviceTable();
    CSettings& settings = GetSettings();
    CVideoSettings& video = settings.Video;
    const int32_t saved[] = {video.ScreenWidth, video.ScreenHeight, video.ScreenDepth, video.ScreenWindowed,
                             video.EngineId,    settings.Game.FrontEndActive};
    video.ScreenWidth = 512;
    video.ScreenHeight = 384;
    video.ScreenDepth = 16;
    video.ScreenWindowed = 0;
    video.EngineId = kEngineSoftware3DMmx;
    settings.Game.FrontEndActive = 1;
    ASSERT_EQ(GetDisplay().Open(), 1);

    CGameComponent component;
    ASSERT_EQ(component.Enter(), 1);
    EXPECT_EQ(component.Run(), nullptr);
    EXPECT_EQ(component.Manager.TurnSource, nullptr);
    EXPECT_EQ(component.Manager.World, nullptr);
    g_LibraryLogs.CloseLogs();
    std::string log;
    fixtures::ReadFileBytes(dir.File("MESSAGE.LOG"), log);
    EXPECT_NE(log.find("Front end: the 640 x 480 screen mode could not be set\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Game start failed: the front end did not start\n"), std::string::npos) << log;

    GetDisplay().Close();
    ResetDisplayDeviceTable();
    platform::SetDesktopDisplayModeOverride(0, 0, 0);
    video.ScreenWidth = saved[0];
    video.ScreenHeight = saved[1];
    video.ScreenDepth = saved[2];
    video.ScreenWindowed = saved[3];
    video.EngineId = saved[4];
    settings.Game.FrontEndActive = saved[5];
    SetLogDirectory(nullptr);
}

// The scene's level loads into a world that is handed to the front end;
// starting the scene puts the gate's creature in place: whatever stood on
// the gate's creature tile goes, and with no pet-dungeon level completed
// no creature takes its place.
TEST(FrontEndComponent, TheSceneTakesItsLevelsWorldAndStartingItSetsTheGateCreature)
{
    CSettings& settings = GetSettings();
    CPlayerSettings& player = settings.Player;
    const int32_t savedActive = settings.Game.FrontEndActive;
    int32_t savedProgress[CPlayerSettings::kPetDungeonLevels];
    for (int32_t i = 0; i < CPlayerSettings::kPetDungeonLevels; ++i) {
        savedProgress[i] = player.PetDungeonLevelsCompleted[i];
        player.PetDungeonLevelsCompleted[i] = 0;
    }
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    {
        gametest::ScenarioDriver driver;
        settings.Game.FrontEndActive = 1;
        const bool loaded = tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) &&
                            tools::MakeFrontEndLevelFiles().WriteAll(driver.Environment().Folder()) &&
                            driver.Load(tools::kFrontEndLevelName);
        settings.Game.FrontEndActive = savedActive;
        ASSERT_TRUE(loaded) << driver.Environment().ReadMessageLog();
        CWorld& world = driver.World();
        EXPECT_EQ(frontEnd.SceneWorld(), &world);

        constexpr int32_t kGateColumn = 2, kGateRow = 9;
        CCreature* stranger = nullptr;
        ASSERT_EQ(world.Things.NewCreature(tools::kSampleBrawler, NeutralPlayerId,
                                           CFixedVector{kGateColumn * 4096 + 2048, kGateRow * 4096 + 2048, 0},
                                           &stranger),
                  1);
        ASSERT_NE(stranger, nullptr);
        auto creaturesOnTheTile = [&] {
            int32_t count = 0;
            WalkTagList<CThing>(world.GetMapElement(kGateColumn, kGateRow)->MapWhoHead, &CThing::MapWhoNode,
                                [&](CThing* thing) { count += dynamic_cast<CCreature*>(thing) ? 1 : 0; });
            return count;
        };
        ASSERT_EQ(creaturesOnTheTile(), 1);
        frontEnd.StartScene();
        EXPECT_EQ(creaturesOnTheTile(), 0);
    }
    // The game over, the scene lets the world go.
    frontEnd.SetEngineInterface(nullptr);
    EXPECT_EQ(frontEnd.SceneWorld(), nullptr);
    frontEnd.StartScene();
    for (int32_t i = 0; i < CPlayerSettings::kPetDungeonLevels; ++i)
        player.PetDungeonLevelsCompleted[i] = savedProgress[i];
}

} // namespace
