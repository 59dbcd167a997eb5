// The 3-D front end's navigation waits for the camera: a target's state
// acts on the first frame after the camera left its path mode (18); a path
// that does not load leaves the camera as it was, so the state acts at
// once.
#include "FrontEndSupport.h"

#include "engine/EngineInterface.h"
#include "game/bridge/Camera.h"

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

} // namespace
