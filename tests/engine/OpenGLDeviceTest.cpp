// The OpenGL device under Mesa's software renderer, through EGL's
// surfaceless platform: the render queue's Direct3D path draws into its
// framebuffer, which is read back. Skipped where no EGL context can be had.
#include "platform/Device3DOpenGL.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/engine/RenderRecorder.h"

using namespace rendertest;

namespace {

struct Pixel {
    int r, g, b;
};
Pixel At(const std::vector<uint32_t>& pixels, int32_t width, int32_t x, int32_t y)
{
    const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
    return Pixel{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

Mesh FlatQuad(float x0, float y0, float x1, float y1, float z, float r, float g, float b)
{
    Mesh mesh;
    mesh.Space = Mesh::Screen;
    mesh.Positions = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    mesh.Triangles = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 4; ++i)
        mesh.Colours.insert(mesh.Colours.end(), {r, g, b});
    return mesh;
}

TEST(OpenGLDeviceTest, DrawsTheRenderQueuesTrianglesWithBlending)
{
    platform::OpenGLDriverOptions options;
    options.AllowSoftwareRenderer = true;
    std::unique_ptr<platform::Device3DDriver> driver = platform::CreateOpenGLDriver(options);
    if (!driver || !driver->OpenDirect3D())
        GTEST_SKIP() << "no OpenGL 3.3 context through EGL";
    ASSERT_TRUE(driver->CreateViewport());
    platform::Device3D* device = driver->CreateDevice(64, 48);
    ASSERT_NE(device, nullptr);
    {
        RenderWorld world(device);
        Set2DClipRect(0.0f, 64.0f, 0.0f, 48.0f);
        MeshPrimitive primitive;
        primitive.Perspective = false;
        primitive.Meshes = {FlatQuad(8, 8, 40, 40, 0.5f, 255, 128, 64), FlatQuad(24, 16, 56, 32, 0.2f, 0, 0, 255)};
        primitive.Alpha = 0.5f;
        g_CurrentDepthRange = 1;
        BatchEntry& opaque = AppendEntry(&primitive, 0, 2, 4);
        opaque.PassFlags[0] = 0x180;
        opaque.TextureCount = opaque.PassCount = opaque.TexturesPerPass[0] = 1;
        opaque.DepthRange = 1;
        BatchEntry& blended = AppendEntry(&primitive, 1, 2, 4);
        blended.PassFlags[0] = 0x4320;  // alpha blend, alpha from the vertex colour
        blended.TextureCount = blended.PassCount = blended.TexturesPerPass[0] = 1;
        blended.DepthRange = 1;
        world.Present();
    }
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(platform::ReadOpenGLFrame(device, pixels, width, height));
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    const Pixel outside = At(pixels, width, 2, 2);
    EXPECT_EQ(outside.r + outside.g + outside.b, 0);
    const Pixel plain = At(pixels, width, 12, 36);
    EXPECT_NEAR(plain.r, 255, 3);
    EXPECT_NEAR(plain.g, 128, 3);
    EXPECT_NEAR(plain.b, 64, 3);
    // Half of the blue quad over the orange one.
    const Pixel mixed = At(pixels, width, 32, 24);
    EXPECT_NEAR(mixed.r, 128, 3);
    EXPECT_NEAR(mixed.g, 64, 3);
    EXPECT_NEAR(mixed.b, 32 + 127, 3);
    // Half of the blue quad over black.
    const Pixel alone = At(pixels, width, 50, 24);
    EXPECT_NEAR(alone.b, 127, 3);
    EXPECT_EQ(alone.r, 0);
    // A surface written in comes back as it was.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    ASSERT_TRUE(platform::WriteOpenGLFrame(device, pixels));
    std::vector<uint32_t> back;
    ASSERT_TRUE(platform::ReadOpenGLFrame(device, back, width, height));
    EXPECT_EQ(back, pixels);
    EXPECT_FALSE(platform::WriteOpenGLFrame(device, std::vector<uint32_t>(3)));
    driver->ReleaseDevice(device);
    driver->CloseDirect3D();
}

} // namespace
