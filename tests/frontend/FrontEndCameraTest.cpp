// The 3-D front end's navigation waits for the camera: a target's state
// acts on the first frame after the camera left its path mode (18); a path
// that does not load leaves the camera as it was, so the state acts at
// once.
#include "FrontEndSupport.h"

#include <memory>
#include <string>

#include "engine/EngineInterface.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/Camera.h"
#include "library/DataPaths.h"
#include "tools/FrontEndLevel.h"
#include "tools/SampleCameraPaths.h"

using namespace fetest;

namespace {

class CameraDoubleEngine : public CEngineInterface {
public:
    CCamera* GetCamera() override { return &camera; }
    CCamera camera;
};

class FrontEndCameraTest : public FrontEndFixture {};

TEST_F(FrontEndCameraTest, EachTargetActsTheFrameAfterTheCameraPathEnds)
{
    struct Case {
        int32_t target, window;
    };
    for (const Case& c : {Case{2, 3}, Case{5, 4}, Case{7, 8}, Case{12, 40}}) {
        GetSettings().Game.FrontEnd2DPreferred = 0;
        CameraDoubleEngine engine;
        EnterWith(1);
        frontEnd().SetEngineInterface(&engine);
        ASSERT_EQ(frontEnd().FlatFrontEnd, 0);
        Frame(2);
        ASSERT_TRUE(Visible(1));
        engine.camera.Flags = 0;
        FrontEndNavigate(1, c.target | (255 << 16), &frontEnd());
        EXPECT_NE(engine.camera.Flags & (1u << 3), 0u) << c.target;
        // The sample path does not exist here: no path mode, and the state
        // would act at the next frame. A running path holds it back.
        EXPECT_NE(engine.camera.Mode, 18);
        engine.camera.Mode = 18;
        Frame(3);
        EXPECT_FALSE(Visible(c.window)) << c.target;
        engine.camera.Mode = 1;
        Frame();
        EXPECT_TRUE(Visible(c.window)) << c.target;
        frontEnd().Leave();
        frontEnd().SetEngineInterface(nullptr);
    }
}

// The sample set's path archive mounted, and a camera over a map the size
// of the front end's level, as the bridge has it.
class BridgeCameraEngine : public CEngineInterface {
public:
    CCamera* GetCamera() override { return camera; }
    CCamera* camera = nullptr;
};

class FrontEndSamplePathTest : public FrontEndFixture {
protected:
    void SetUp() override
    {
        FrontEndFixture::SetUp();
        std::string why;
        ASSERT_EQ(tools::WriteSampleCameraPaths(std::filesystem::path(folder.Path()), &why), 0) << why;
        int32_t result = 0;
        ASSERT_EQ(MountWadArchive(&result, GetSettings().Paths.PathFiles, "%sdata\\Paths.wad", folder.Path().c_str()),
                  0);
        bridge = std::make_unique<CBridge>();
        bridge->MapWidth = tools::kFrontEndLevelSize;
        bridge->MapHeight = tools::kFrontEndLevelSize;
        camera().Bridge = bridge.get();
        camera().Reset();
        camera().Mode = 3;
        engine.camera = &camera();
    }
    void TearDown() override
    {
        if (frontEnd().Entered)
            frontEnd().Leave();
        frontEnd().SetEngineInterface(nullptr);
        GetSettings().Paths.PathFiles.UnmountAll();
        bridge.reset();
        FrontEndFixture::TearDown();
    }
    CCamera& camera() { return bridge->Camera; }
    // One front-end frame, then the camera's update of the game's frame.
    void SceneFrame()
    {
        Frame();
        camera().Update(1, 0);
    }

    fixtures::TempDir folder;
    std::unique_ptr<CBridge> bridge;
    BridgeCameraEngine engine;
};

TEST_F(FrontEndSamplePathTest, EachFrontEndPathLoadsAndPlaysForOneSecond)
{
    for (int32_t number = tools::kFrontEndFirstCameraPath; number <= tools::kFrontEndLastCameraPath; ++number) {
        camera().Mode = 3;
        ASSERT_EQ(camera().PlayPath(number, tools::kFrontEndPathTileX, tools::kFrontEndPathTileY, 1), 1) << number;
        EXPECT_EQ(camera().Mode, 18) << number;
        EXPECT_EQ(camera().PathPointCount, tools::kFrontEndCameraPathKeys) << number;
        // 30 key frames a second: the path ends after its 29 steps.
        int32_t frames = 0;
        while (camera().Mode == 18 && frames < 200) {
            clock->AdvanceMilliseconds(kFrontEndDrawIntervalMs);
            camera().Update(1, 0);
            ++frames;
        }
        EXPECT_GE(frames * int32_t(kFrontEndDrawIntervalMs), 900) << number;
        EXPECT_LE(frames * int32_t(kFrontEndDrawIntervalMs), 1000) << number;
        EXPECT_EQ(camera().Mode, 3) << number;
    }
}

TEST_F(FrontEndSamplePathTest, TheMenusWaitForTheSamplePaths)
{
    GetSettings().Game.FrontEnd2DPreferred = 0;
    EnterWith(1);
    frontEnd().SetEngineInterface(&engine);
    ASSERT_EQ(frontEnd().FlatFrontEnd, 0);
    // The entry's state flies path 250 before the main menu shows, and the
    // campaign target path 271 before the single-player menu shows.
    struct Step {
        int32_t target, window;
    };
    for (const Step& step : {Step{0, 1}, Step{2, 3}}) {
        if (step.target)
            FrontEndNavigate(1, step.target | (255 << 16), &frontEnd());
        else
            SceneFrame();
        ASSERT_EQ(camera().Mode, 18) << step.window;
        int32_t frames = 0;
        while (camera().Mode == 18 && frames < 200) {
            EXPECT_FALSE(Visible(step.window)) << step.window;
            SceneFrame();
            ++frames;
        }
        EXPECT_GT(frames, 50) << step.window;
        SceneFrame();
        EXPECT_TRUE(Visible(step.window)) << step.window;
    }
}

} // namespace
