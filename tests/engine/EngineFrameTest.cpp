// A frame of the engine interface on the software path: a 2-D primitive
// made between Begin2D and End2D takes depth range 1, is drawn at the
// present through the software drawing table and is freed afterwards.
#include <gtest/gtest.h>

#include "engine/EngineResources.h"
#include "engine/PCEngineInterface.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/Surface.h"
#include "tests/engine/RenderRecorder.h"

using namespace rendertest;

namespace {

// An engine that draws into 640 x 480 pixels of ordinary memory and reports no hardware, which
// sends Attach to the software path.
class FrameEngine : public CPCEngineInterface {
public:
    // Detaches when a failed ASSERT leaves the test early. It has to happen in this class, because
    // virtual calls made from the base destructor would no longer reach the overrides below.
    ~FrameEngine() override
    {
        if (Started)
            Detach();
    }
    std::vector<uint8_t> back = std::vector<uint8_t>(size_t(640) * 480 * 4, 0);

protected:
    void GetScreenSize(int32_t& w, int32_t& h) override
    {
        w = 640;
        h = 480;
    }
    bool LockBackBuffer(QvSurface& surface) override
    {
        surface.Init(QvSize{640, 480}, PixelFormatARGB8888, back.data(), 0);
        return true;
    }
    void UnlockBackBuffer() override {}
    bool IsAppActive() override { return true; }
    bool ScreenModeChanged() override { return false; }
    bool HasHardware3D() override { return false; }
};

TEST(EngineFrameTest, FramePrimitivesAreDrawnAtThePresentAndFreed)
{
    ReleaseEngineResources();
    GetSettings().Paths.TextureCachePath[0] = '\0';
    const int32_t savedId = GetSettings().Video.EngineId;
    SoftwareRecorder recorder;
    CurrentRecorder() = &recorder;
    const SoftwareDrawTable table = RecordingTable();
    SetSoftwareDrawTable(&table);
    {
        // The engine lives in an inner block, so it is gone before the drawing table and the
        // recorder are taken away.
        FrameEngine engine;
        ASSERT_EQ(engine.Attach(nullptr), 1);
        EXPECT_EQ(GetSettings().Video.EngineId, kEngineSoftware3DMmx);  // no hardware: software stored
        EXPECT_TRUE(IsRenderQueueSoftware());
        RenderTime time{1, 0};
        ASSERT_EQ(engine.BeginFrame(), 1);
        ASSERT_EQ(engine.RenderFrame(&time), 1);
        EXPECT_EQ(g_CurrentDepthRange, 0);
        ASSERT_EQ(engine.Begin2D(), 1);
        EXPECT_EQ(g_CurrentDepthRange, 1);
        int destroyed = 0;
        // Built in the engine heap because the engine, not the test, destroys it. DestroyCount
        // points to a local that outlives it and records that this happens once.
        auto* primitive = new (EngineAlloc(sizeof(MeshPrimitive))) MeshPrimitive;
        primitive->DestroyCount = &destroyed;
        primitive->Perspective = false;
        Mesh mesh;
        mesh.Space = Mesh::Screen;
        mesh.Positions = {{10, 10, 0.5f}, {50, 10, 0.5f}, {50, 40, 0.5f}};
        mesh.Triangles = {0, 1, 2};
        primitive->Meshes = {mesh};
        PushFramePrimitive(primitive);
        AppendBatchEntry(nullptr, 0x320, primitive, 0, 1, 3, 0);
        ASSERT_EQ(engine.End2D(), 1);
        // Drops whatever the earlier calls logged, so the comparison below sees the output of
        // EndFrame alone.
        recorder.Log.clear();
        ASSERT_EQ(engine.EndFrame(), 1);
        // Screen coordinates arrive multiplied by 16: 10 becomes 160, 50 becomes 800 and 40
        // becomes 640.
        EXPECT_EQ(recorder.Log, "select 0x320 0\ntriz (160,160) (800,160) (800,640)\n");
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(GetFramePrimitives(), nullptr);
        engine.Detach();
        EXPECT_FALSE(IsEngineInitialised());
    }
    // The recorder and the table are locals, so the global references to them are cleared before
    // the test returns.
    SetSoftwareDrawTable(nullptr);
    CurrentRecorder() = nullptr;
    GetSettings().Video.EngineId = savedId;
    GetSettings().Video.SavedEngineId = savedId;
}

} // namespace
