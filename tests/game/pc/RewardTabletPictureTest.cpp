// The flying tablets as the software engine draws them at 640 x 480: the
// reward tablet with the call to arms' face twelve steps into its flight
// with its sparkles, the fight alert's tablet and the alarm's ring, made
// from the sample meshes; compared exactly with the committed pictures
// (tests/game/pc/RewardTabletGolden; DEEPS_WRITE_GOLDEN=folder rewrites).
#include <gtest/gtest.h>

#include "engine/EnginePrimitive.h"
#include "engine/ScreenPrimitives.h"
#include "fixtures/BuildPaths.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/things/RenderInfo.h"
#include "library/Settings.h"
#include "platform/Clock.h"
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
protected:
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
};

TEST_F(RewardTabletPictureTest, TabletsInFlight)
{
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
        Present(scratch);
        Begin2D();
        clock.AdvanceMilliseconds(16);
    }
    raster_test::GuardedTarget target(640, 480);
    for (auto* t : {&reward, &ui.FightTablet, &ui.AlarmTablet})
        ui.DrawTablet(*t);
    EXPECT_FALSE(reward.Particles.empty());
    Present(target);
    ASSERT_EQ(target.GuardDamage(), 0);
    goldentest::ExpectGoldenPicture(fixtures::SourcePath("tests/game/pc/RewardTabletGolden"),
                                    "RewardTabletGolden-failures", "tablets_640x480", Snapshot(target));
}

} // namespace rewardtabletpicture
