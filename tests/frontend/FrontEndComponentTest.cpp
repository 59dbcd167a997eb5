// The front end as the game component reaches it: registered and installed
// as the front-end scene before main runs, and, until the front end is
// built, refusing to start with one log line, so that a game over the
// front end's level ends before anything is attached.
#include "frontend/FrontEndComponent.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/TempDir.h"
#include "game/loop/FrontEndScene.h"
#include "game/loop/GameComponent.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "platform/Display.h"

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
    platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
    ResetDisplayDeviceTable();
    CSettings& settings = GetSettings();
    CVideoSettings& video = settings.Video;
    const int32_t saved[] = {video.ScreenWidth, video.ScreenHeight, video.ScreenDepth, video.ScreenWindowed,
                             video.EngineId,    settings.Game.FrontEndActive};
    video.ScreenWidth = 640;
    video.ScreenHeight = 480;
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
    EXPECT_NE(log.find("Front end not available\n"), std::string::npos) << log;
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

} // namespace
