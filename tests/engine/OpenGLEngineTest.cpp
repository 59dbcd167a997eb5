// The engine on the OpenGL device under Mesa's software renderer (EGL's
// surfaceless platform): device set-up takes the hardware path, a frame is
// drawn over the draw surface's own pixels and read back into it, and a GL
// failure at any step of set-up ends on the software path with "Engine Id"
// 4. Skipped where no EGL context can be had.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/EngineDevice.h"
#include "engine/EngineResources.h"
#include "engine/PCEngineInterface.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/Surface.h"
#include "platform/Device3DOpenGL.h"
#include "tests/engine/RenderRecorder.h"

using namespace rendertest;

namespace {

// Every buffer offset in this file is computed from this size, with rows taken as tightly packed:
// the draw surface, the back buffer and the rectangle's position all assume 64 x 48.
constexpr int32_t kGLWidth = 64;
constexpr int32_t kGLHeight = 48;

// Answers the engine's questions about the display during set-up. The size must be that of the
// memory back buffer, because each frame starts from that buffer's pixels and is read back into
// them.
class GLEngineDisplay : public CEngineDisplay {
public:
    // Borrowed, not owned. The tests declare the driver before the engine, so the engine is
    // destroyed first and can still detach from a live driver.
    platform::Device3DDriver* Driver = nullptr;
    bool GetDrawSurfaceSize(int32_t& width, int32_t& height) override
    {
        width = kGLWidth;
        height = kGLHeight;
        return true;
    }
    uint32_t GetDriverCaps2() override { return platform::kDDCaps2PrimaryGamma; }
    platform::Device3DDriver* GetDevice3DDriver() override { return Driver; }
};

// The engine over a memory back buffer of either depth.
class GLFrameEngine : public CPCEngineInterface {
public:
    GLEngineDisplay Display;
    QvPixelFormat Format = PixelFormatXRGB8888;
    // Sized for the wider format, 64 x 48 x 4 = 12288 bytes; RGB565 uses only the first 6144 of
    // them.
    std::vector<uint8_t> Back = std::vector<uint8_t>(size_t(kGLWidth) * kGLHeight * 4, 0);

    // A failed ASSERT leaves the test body before its own Detach, so the engine is detached here.
    // It has to happen in this destructor: once it has finished, Display is gone and virtual calls
    // no longer reach this class's overrides.
    ~GLFrameEngine() override
    {
        if (Started)
            Detach();
    }
    uint32_t Pixel(int32_t x, int32_t y) const
    {
        const size_t bytes = Format.BytesPerPixel();
        uint32_t value = 0;
        // Copying into a zeroed word leaves a 16-bit pixel in the low half on a little-endian
        // machine, so it compares directly with values such as 0xFC08. At two bytes per pixel, (2,
        // 2) is read at (2 * 64 + 2) * 2 = 260.
        std::memcpy(&value, Back.data() + (size_t(y) * kGLWidth + size_t(x)) * bytes, bytes);
        return value;
    }
    void Fill(uint32_t value)
    {
        const size_t bytes = Format.BytesPerPixel();
        for (size_t i = 0; i < size_t(kGLWidth) * kGLHeight; ++i)
            std::memcpy(Back.data() + i * bytes, &value, bytes);
    }

protected:
    void GetScreenSize(int32_t& w, int32_t& h) override
    {
        w = kGLWidth;
        h = kGLHeight;
    }
    // The surface points straight at Back, so Pixel() sees what the engine writes with no copy in
    // between, and unlocking has nothing to do.
    bool LockBackBuffer(QvSurface& surface) override
    {
        surface.Init(QvSize{kGLWidth, kGLHeight}, Format, Back.data(), 0);
        return true;
    }
    void UnlockBackBuffer() override {}
    bool IsAppActive() override { return true; }
    bool ScreenModeChanged() override { return false; }
    bool HasHardware3D() override { return true; }
    CEngineDisplay& GetEngineDisplay() override { return Display; }
};

// The failure is fixed when the driver is made, so each simulated failure needs a driver of its
// own.
std::unique_ptr<platform::Device3DDriver> MakeGLDriver(platform::OpenGLFailure failure = platform::OpenGLFailure::None)
{
    platform::OpenGLDriverOptions options;
    options.AllowSoftwareRenderer = true;
    options.SimulatedFailure = failure;
    return platform::CreateOpenGLDriver(options);
}

// Tries a throwaway driver and closes it again, so the tests start with a fresh one. A null driver
// counts as unavailable, and a driver that failed to open is closed as well.
bool GLAvailable()
{
    std::unique_ptr<platform::Device3DDriver> driver = MakeGLDriver();
    const bool open = driver && driver->OpenDirect3D();
    if (driver)
        driver->CloseDirect3D();
    return open;
}

struct GLEngineFixture : ::testing::Test {
    void SetUp() override
    {
        if (!GLAvailable())
            GTEST_SKIP() << "no OpenGL 3.3 context through EGL";
        ReleaseEngineResources();
        GetSettings().Paths.TextureCachePath[0] = '\0';
        savedId = GetSettings().Video.EngineId;
        // Asking for the hardware engine is what makes a fallback visible: set-up that ends on the
        // software path changes this value, and the tests read it back.
        GetSettings().Video.EngineId = kEngineDirect3D;
        g_TextureOperationValue = 0;
    }
    void TearDown() override
    {
        GetSettings().Video.EngineId = savedId;
        GetSettings().Video.SavedEngineId = savedId;
    }
    int32_t savedId = 0;
};

// A flat screen-space rectangle of one colour, drawn in the 2-D phase.
void AddRectangle(float x0, float y0, float x1, float y1, float r, float g, float b)
{
    // The queue is handed a bare pointer that it may follow after this function returns, so the
    // primitive cannot be a local object.
    auto* primitive = new (EngineAlloc(sizeof(MeshPrimitive))) MeshPrimitive;
    primitive->Perspective = false;
    Mesh mesh;
    mesh.Space = Mesh::Screen;
    mesh.Positions = {{x0, y0, 0.5f}, {x1, y0, 0.5f}, {x1, y1, 0.5f}, {x0, y1, 0.5f}};
    mesh.Triangles = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 4; ++i)
        mesh.Colours.insert(mesh.Colours.end(), {r, g, b});
    primitive->Meshes = {mesh};
    PushFramePrimitive(primitive);
    // The 2 and 4 must agree with the mesh above: two triangles over four corners.
    AppendBatchEntry(nullptr, 0, primitive, 0, 2, 4, 0);
}

// Runs one frame in the order the engine expects, with the rectangle added between Begin2D and
// End2D. A failed ASSERT leaves only this function; the calling test goes on to its own checks.
void RunFrame(GLFrameEngine& engine, bool withRectangle)
{
    RenderTime time{1, 0};
    ASSERT_EQ(engine.BeginFrame(), 1);
    ASSERT_EQ(engine.RenderFrame(&time), 1);
    ASSERT_EQ(engine.Begin2D(), 1);
    if (withRectangle)
        AddRectangle(8, 8, 40, 32, 255, 128, 64);
    ASSERT_EQ(engine.End2D(), 1);
    ASSERT_EQ(engine.EndFrame(), 1);
}

TEST_F(GLEngineFixture, FramesAreDrawnOverTheDrawSurfaceAndReadBackIntoIt)
{
    struct Case {
        QvPixelFormat format;
        uint32_t cleared;     // the processor's pixels before the frame
        uint32_t rectangle;   // (255, 128, 64) in the format
        uint32_t changed;     // a pixel the processor writes between frames
    };
    // Both rows hold the same colours. In RGB565 the cleared 0x203040 becomes 4 << 11 | 12 << 5 |
    // 8 = 0x2188, and (255, 128, 64) becomes 31 << 11 | 32 << 5 | 8 = 0xFC08.
    const Case cases[] = {
        {PixelFormatXRGB8888, 0x203040u, 0xFF8040u, 0x0000FFu},
        {PixelFormatRGB565, 0x2188u, 0xFC08u, 0x001Fu},
    };
    for (const Case& c : cases) {
        std::unique_ptr<platform::Device3DDriver> driver = MakeGLDriver();
        GLFrameEngine engine;
        engine.Format = c.format;
        engine.Display.Driver = driver.get();
        ASSERT_EQ(engine.Attach(nullptr), 1);
        // Attach also returns 1 when it falls back to software, so the path taken has to be
        // checked separately.
        EXPECT_FALSE(IsRenderQueueSoftware());
        EXPECT_EQ(GetSettings().Video.EngineId, kEngineDirect3D);
        engine.Fill(c.cleared);
        RunFrame(engine, true);
        // The rectangle spans x 8 to 40 and y 8 to 32: (20, 20) lies inside, (2, 2) and (50, 40)
        // outside. Exact equality shows that untouched pixels survive the trip through the device
        // unchanged, in 16 bits too.
        EXPECT_EQ(engine.Pixel(2, 2), c.cleared) << c.format.bitsPerPixel;
        EXPECT_EQ(engine.Pixel(20, 20), c.rectangle) << c.format.bitsPerPixel;
        EXPECT_EQ(engine.Pixel(50, 40), c.cleared) << c.format.bitsPerPixel;
        // What the processor draws between frames survives the next frame.
        const size_t bytes = c.format.BytesPerPixel();
        std::memcpy(engine.Back.data() + (size_t(45) * kGLWidth + 60) * bytes, &c.changed, bytes);
        // No rectangle is queued this time, so the one still seen at (20, 20) can only come from
        // the back buffer's earlier pixels.
        RunFrame(engine, false);
        EXPECT_EQ(engine.Pixel(60, 45), c.changed) << c.format.bitsPerPixel;
        EXPECT_EQ(engine.Pixel(20, 20), c.rectangle) << c.format.bitsPerPixel;
        engine.Detach();
    }
}

TEST_F(GLEngineFixture, EveryGLFailureEndsOnTheSoftwarePathWithEngineIdFour)
{
    using platform::OpenGLFailure;
    const OpenGLFailure failures[] = {OpenGLFailure::Context, OpenGLFailure::Version, OpenGLFailure::Framebuffer,
                                      OpenGLFailure::Shader};
    for (OpenGLFailure failure : failures) {
        // The previous pass left the software id here, so without this reset the next pass would
        // not ask for the hardware path.
        GetSettings().Video.EngineId = kEngineDirect3D;
        std::unique_ptr<platform::Device3DDriver> driver = MakeGLDriver(failure);
        GLFrameEngine engine;
        engine.Display.Driver = driver.get();
        ASSERT_EQ(engine.Attach(nullptr), 1) << int(failure);
        EXPECT_TRUE(IsRenderQueueSoftware()) << int(failure);
        EXPECT_EQ(GetSettings().Video.EngineId, kEngineSoftware3DMmx) << int(failure);
        engine.Detach();
    }
    // A device without a capability the engine needs.
    GetSettings().Video.EngineId = kEngineDirect3D;
    platform::OpenGLDriverOptions options;
    options.AllowSoftwareRenderer = true;
    // Here no GL step is made to fail; the device merely lacks the inverse source alpha factor
    // that ordinary alpha blending needs, and the engine must turn it down for that alone.
    options.RemovedCaps.DestBlendCaps = platform::kD3DBlendCapsInvSrcAlpha;
    std::unique_ptr<platform::Device3DDriver> driver = platform::CreateOpenGLDriver(options);
    GLFrameEngine engine;
    engine.Display.Driver = driver.get();
    ASSERT_EQ(engine.Attach(nullptr), 1);
    EXPECT_TRUE(IsRenderQueueSoftware());
    EXPECT_EQ(GetSettings().Video.EngineId, kEngineSoftware3DMmx);
    engine.Detach();
}

} // namespace
