// The engine asked for OpenGL in a real window (SDL2): the device's context
// comes from a hidden SDL2 window beside the screen's, every frame is drawn
// over the back buffer's pixels and read back into it, and the screen's
// present shows both. Runs only when DEEPS_TEST_DISPLAY=1 and DISPLAY is
// set (./test.sh runs it under Xvfb, where the renderer is llvmpipe).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/EngineDevice.h"
#include "engine/EngineResources.h"
#include "engine/PCEngineInterface.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/Screen.h"
#include "library/gfx/ScreenSurface.h"
#include "platform/Device3DOpenGL.h"
#include "platform/Display.h"
#include "tests/engine/RenderRecorder.h"

using namespace rendertest;

namespace {

// The screen mode, the device's draw surface and the row length used to index the presented frame
// all rely on this size.
constexpr int32_t kWindowWidth = 640;
constexpr int32_t kWindowHeight = 480;

// Both variables are needed, and the first must be exactly "1". The pointers are tested before use
// because getenv returns null for a variable that is not set.
bool WindowTestsWanted()
{
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    return wanted && std::strcmp(wanted, "1") == 0 && display && display[0] != '\0';
}

// The screen's back buffer as the device's draw surface.
class WindowEngineDisplay : public CEngineDisplay {
public:
    // Borrowed from the test, which declares the driver outside the engine's block so that it
    // outlives the engine.
    platform::Device3DDriver* Driver = nullptr;
    bool GetDrawSurfaceSize(int32_t& width, int32_t& height) override
    {
        width = kWindowWidth;
        height = kWindowHeight;
        return true;
    }
    // Looked up on each call rather than kept, so the engine gets whichever surface the screen
    // holds at that moment.
    platform::DisplaySurface* GetBackSurface() override { return GetBackBufferSurface().surface; }
    uint32_t GetDriverCaps2() override { return 0; }
    platform::Device3DDriver* GetDevice3DDriver() override { return Driver; }
};

class WindowEngine : public CPCEngineInterface {
public:
    WindowEngineDisplay Display;
    // Covers a test body left early by a failed ASSERT. Detaching here, while Display and this
    // class's overrides still exist, is what lets the engine reach its display during shutdown.
    ~WindowEngine() override
    {
        if (Started)
            Detach();
    }

protected:
    void GetScreenSize(int32_t& w, int32_t& h) override
    {
        w = kWindowWidth;
        h = kWindowHeight;
    }
    bool LockBackBuffer(QvSurface& surface) override
    {
        QvScreenSurface& back = GetBackBufferSurface();
        if (LockScreenSurface(back, nullptr) != 0)
            return false;
        // Taken after the lock, because the description carries the address of the pixels, which
        // the engine then uses directly.
        CopyScreenSurfaceDesc(surface, back);
        return surface.data != nullptr;
    }
    void UnlockBackBuffer() override { UnlockScreenSurface(GetBackBufferSurface()); }
    bool IsAppActive() override { return true; }
    bool ScreenModeChanged() override { return false; }
    bool HasHardware3D() override { return true; }
    CEngineDisplay& GetEngineDisplay() override { return Display; }
};

// Queues a green rectangle over x 100 to 300 and y 100 to 200. The two pixels tested at the end
// are chosen against these bounds.
void AddWindowRectangle()
{
    auto* primitive = new (EngineAlloc(sizeof(MeshPrimitive))) MeshPrimitive;
    primitive->Perspective = false;
    Mesh mesh;
    mesh.Space = Mesh::Screen;
    mesh.Positions = {{100, 100, 0.5f}, {300, 100, 0.5f}, {300, 200, 0.5f}, {100, 200, 0.5f}};
    mesh.Triangles = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 4; ++i)
        mesh.Colours.insert(mesh.Colours.end(), {0.0f, 255.0f, 0.0f});
    primitive->Meshes = {mesh};
    PushFramePrimitive(primitive);
    AppendBatchEntry(nullptr, 0, primitive, 0, 2, 4, 0);
}

TEST(OpenGLWindowTest, TheEngineDrawsThroughOpenGLIntoARealWindow)
{
    if (!WindowTestsWanted())
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 with a DISPLAY to run";
    // The backend is chosen before the screen is opened, and switched back to headless only after
    // the screen is closed.
    ASSERT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Sdl));
    ASSERT_EQ(OpenScreen(nullptr, 1, nullptr, nullptr), 0);
    ASSERT_EQ(SetScreenMode(kWindowWidth, kWindowHeight, 32, kScreenBlitPresent, nullptr), 0);
    platform::WindowHandle window = GetScreenWindow();
    ASSERT_NE(window, nullptr);

    platform::OpenGLDriverOptions options;
    options.AllowSoftwareRenderer = true;  // Xvfb's GL is llvmpipe
    options.Context = platform::OpenGLContextSource::HiddenWindow;
    std::unique_ptr<platform::Device3DDriver> driver = platform::CreateOpenGLDriver(options);
    ASSERT_NE(driver, nullptr);

    ReleaseEngineResources();
    GetSettings().Paths.TextureCachePath[0] = '\0';
    const int32_t savedId = GetSettings().Video.EngineId;
    // Asks for the hardware engine, so a fallback to software would show as a changed id after
    // Attach.
    GetSettings().Video.EngineId = kEngineDirect3D;
    {
        WindowEngine engine;
        engine.Display.Driver = driver.get();
        ASSERT_EQ(engine.Attach(nullptr), 1);
        EXPECT_FALSE(IsRenderQueueSoftware()) << "the OpenGL device was not taken";
        EXPECT_EQ(GetSettings().Video.EngineId, kEngineDirect3D);
        // Fetched so that a wrong colour at the end can be reported together with the renderer
        // that drew it. The software flag is not checked, as either kind of renderer will do.
        char renderer[128] = "";
        bool software = false;
        EXPECT_TRUE(platform::GetOpenGLRendererInfo(driver.get(), renderer, int32_t(sizeof renderer), software));
        for (int frame = 0; frame < 5; ++frame) {
            PumpMessages();
            // Repainting the whole back buffer each time removes the last frame's rectangle. Green
            // in the final picture therefore proves that the fifth frame was drawn, not that an
            // earlier one was left standing.
            ASSERT_EQ(FillScreenSurface(GetBackBufferSurface(), nullptr, 0xFF203040u, 0, 0), 0);
            RenderTime time{1, 0};
            ASSERT_EQ(engine.BeginFrame(), 1);
            ASSERT_EQ(engine.RenderFrame(&time), 1);
            ASSERT_EQ(engine.Begin2D(), 1);
            AddWindowRectangle();
            ASSERT_EQ(engine.End2D(), 1);
            ASSERT_EQ(engine.EndFrame(), 1);
            // Presenting comes after EndFrame, when the device's picture has been read back into
            // the back buffer; earlier, the window would miss the rectangle.
            ASSERT_EQ(PresentScreen(0), platform::DD_OK);
        }
        platform::PresentedFrame shown;
        ASSERT_TRUE(platform::GetPresentedFrame(window, shown));
        ASSERT_EQ(shown.width, kWindowWidth);
        // Reads what reached the window, not the back buffer. (10, 10) lies outside the rectangle
        // and must keep the fill colour; (200, 150), at index 150 * 640 + 200 = 96200, lies inside
        // and must be green. The mask drops the top byte, which carries no colour.
        EXPECT_EQ(shown.pixels[size_t(10) * kWindowWidth + 10] & 0xFFFFFFu, 0x203040u);
        EXPECT_EQ(shown.pixels[size_t(150) * kWindowWidth + 200] & 0xFFFFFFu, 0x00FF00u) << renderer;
        // The engine lets go of the device and the back buffer here, while the driver and the
        // screen are both still open.
        engine.Detach();
    }
    // The settings are shared by the whole test program, so the id found at the start is put back
    // for the tests that follow.
    GetSettings().Video.EngineId = savedId;
    GetSettings().Video.SavedEngineId = savedId;
    CloseScreen();
    EXPECT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Headless));
}

} // namespace
