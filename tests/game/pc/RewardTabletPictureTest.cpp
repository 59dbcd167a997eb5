// The flying tablets as the software engine draws them at 640 x 480: the
// reward tablet with the call to arms' face twelve steps into its flight
// with its sparkles, the fight alert's tablet and the alarm's ring, made
// from the sample meshes; compared exactly with the committed pictures
// (tests/game/pc/RewardTabletGolden; DEEPS_WRITE_GOLDEN=folder rewrites).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/EnginePrimitive.h"
#include "engine/ScreenPrimitives.h"
#include "fixtures/BuildPaths.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/things/RenderInfo.h"
#include "library/Display.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "platform/Display.h"
#include "platform/Window.h"
#include "platform/Clock.h"
#include "tests/engine/RootWindowPicture.h"
#include "tests/engine/WorldPrimitiveHarness.h"

namespace rewardtabletpicture {

using namespace worldharness;

// The engine interface the tablets load through and queue their sparkles
// to: the meshes from the sample set, the sparkle as a picture.
class TabletPictureEngine : public CEngineInterface {
public:
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        *handle = kind == 3 ? uint32_t(sparkle) : uint32_t(RegisterMeshResource(name, 1, 1, 0) + 1);
        return 1;
    }
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float layer, CRenderInfo* info) override
    {
        if (!info || !info->Animation)
            return 0;
        const int32_t size = int32_t(info->Animation->ParameterU32(0));
        CreateEngine2DSprite(x, y, size, size, layer * 0.1f, int32_t(info->Animation->Handle), 1, 1, 1, 1, 0, 0);
        return 1;
    }
    int32_t sparkle = 0;
};

class RewardTabletPictureTest : public WorldPrimitiveWorld {
public:
    void SetUp() override
    {
        WorldPrimitiveWorld::SetUp();
        if (HasFatalFailure())
            return;
        art.Sizes["Gold"] = {32, 32};
        art.Sizes["Spark"] = {64, 64};
        savedDetail = GetSettings().Video.MachineSpecLevel;
        GetSettings().Video.MachineSpecLevel = 5;
        engine.sparkle = FileTexture("Spark");
        manager.Engine = &engine;
        ui.GameManager = &manager;
        ui.GuiEnabled = 1;
        ui.Gui.ScreenWidth = 640;
        ui.Gui.ScreenHeight = 480;
        StartFramePrimitives(640, 480);
        Begin2D();
    }
    void TearDown() override
    {
        GetSettings().Video.MachineSpecLevel = savedDetail;
        WorldPrimitiveWorld::TearDown();
    }

    platform::ManualClock clock{5'000'000};
    TabletPictureEngine engine;
    CGameManager manager;
    CDefaultPlayerInterface ui;
    int32_t savedDetail = 0;

    static std::string GoldenFolder() { return fixtures::SourcePath("tests/game/pc/RewardTabletGolden"); }
    static void PresentFrame(raster_test::GuardedTarget& target) { Present(target); }
    friend void DrawTabletsInFlight(RewardTabletPictureTest& test, raster_test::GuardedTarget& target);
};

// Twelve frames of the three tablets in flight, then the thirteenth drawn
// into target.
void DrawTabletsInFlight(RewardTabletPictureTest& test, raster_test::GuardedTarget& target)
{
    CDefaultPlayerInterface& ui = test.ui;
    ASSERT_EQ(ui.LoadRewardResources(), 1);
    ASSERT_NE(ui.RewardTablet.Mesh.Handle, 0u);
    ASSERT_NE(ui.AlarmTablet.Mesh.Handle, 0u);
    ui.TabletSeed = 1234;
    // The reward tablet: the call to arms' face from the middle toward the
    // bottom left; the fight tablet and the alarm's ring without delay.
    auto& reward = ui.RewardTablet;
    reward.X = 320.0f;
    reward.Y = 200.0f;
    reward.TargetX = 80.0f;
    reward.TargetY = 440.0f;
    reward.Scale = 0.75f;
    reward.TargetScale = 0.0f;
    reward.FramePosition = uint16_t(7 * 4096 / 52);
    ui.ShowFightAlert(0, 0);
    ui.FightTablet.NextStepTime = 0;
    ui.ShowAlarmAlert(0, 0);
    ui.AlarmTablet.NextStepTime = 0;
    raster_test::GuardedTarget scratch(640, 480);
    for (int32_t frame = 0; frame < 12; ++frame) {
        for (auto* t : {&reward, &ui.FightTablet, &ui.AlarmTablet}) {
            ui.DrawTablet(*t);
            ui.StepTablet(*t);
        }
        RewardTabletPictureTest::PresentFrame(scratch);
        Begin2D();
        test.clock.AdvanceMilliseconds(16);
    }
    for (auto* t : {&reward, &ui.FightTablet, &ui.AlarmTablet})
        ui.DrawTablet(*t);
    EXPECT_FALSE(reward.Particles.empty());
    RewardTabletPictureTest::PresentFrame(target);
    ASSERT_EQ(target.GuardDamage(), 0);
}

TEST_F(RewardTabletPictureTest, TabletsInFlight)
{
    raster_test::GuardedTarget target(640, 480);
    DrawTabletsInFlight(*this, target);
    goldentest::ExpectGoldenPicture(GoldenFolder(), "RewardTabletGolden-failures", "tablets_640x480",
                                    Snapshot(target));
}

// The same picture shown in a real SDL2 window under a virtual X display
// and read back from the X server. Runs only with DEEPS_TEST_DISPLAY=1 and
// a DISPLAY, e.g.: DEEPS_TEST_DISPLAY=1 xvfb-run -a -s '-screen 0 800x600x24'
//   build/tests/deeps_tests_game --gtest_filter='RewardTabletPicture*'
TEST_F(RewardTabletPictureTest, TabletsInFlightInARealWindow)
{
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (!wanted || std::strcmp(wanted, "1") != 0 || !x11 || !*x11)
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 with a DISPLAY to run";
    raster_test::GuardedTarget target(640, 480);
    DrawTabletsInFlight(*this, target);
    const goldentest::Picture drawn = Snapshot(target);
    goldentest::Picture golden;
    ASSERT_TRUE(goldentest::ReadArgb(GoldenFolder() + "/tablets_640x480.png", golden));
    EXPECT_EQ(drawn.pixels, golden.pixels);

    CVideoSettings& video = GetSettings().Video;
    const int32_t saved[] = {video.ScreenWidth, video.ScreenHeight, video.ScreenDepth, video.ScreenWindowed};
    platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
    ASSERT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Sdl));
    video.ScreenWidth = 640;
    video.ScreenHeight = 480;
    video.ScreenDepth = 32;
    video.ScreenWindowed = 1;
    CDisplay& display = GetDisplay();
    bool opened = display.Open() == 1;
    bool read = false;
    goldentest::Picture root;
    if (opened && display.LockScreen() == 1) {
        const QvSurface& surface = display.DrawSurfaceDesc();
        EXPECT_EQ(surface.BytesPerPixel(), 4u);
        if (surface.BytesPerPixel() == 4)
        for (int32_t y = 0; y < surface.height && y < drawn.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(surface.data + int64_t(y) * surface.pitch);
            for (int32_t x = 0; x < surface.width && x < drawn.width; ++x)
                row[x] = drawn.pixels[size_t(y) * size_t(drawn.width) + size_t(x)] & 0xFFFFFFu;
        }
        display.UnlockScreen();
        display.SwapScreen();
        for (int32_t pump = 0; pump < 10; ++pump)
            PumpMessages();
        read = goldentest::ReadRootWindow(root);
    }
    display.Close();
    EXPECT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Headless));
    platform::SetDesktopDisplayModeOverride(0, 0, 0);
    video.ScreenWidth = saved[0];
    video.ScreenHeight = saved[1];
    video.ScreenDepth = saved[2];
    video.ScreenWindowed = saved[3];
    ASSERT_TRUE(opened);
    ASSERT_TRUE(read) << "xwd could not read the root window";
    if (const char* folder = std::getenv("DEEPS_WRITE_SCREENSHOT"); folder && *folder)
        goldentest::WritePng(std::string(folder) + "/tablets_xvfb.png", root);
    EXPECT_TRUE(goldentest::RootShowsPicture(root, golden)) << "the window's picture differs from the committed one";
}

} // namespace rewardtabletpicture
