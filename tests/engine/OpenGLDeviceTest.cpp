// The OpenGL device under Mesa's software renderer, through EGL's
// surfaceless platform: the render queue's Direct3D path draws into its
// framebuffer, which is read back. Skipped where no EGL context can be had.
#include "platform/Device3DOpenGL.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/engine/RenderRecorder.h"

#if __has_include(<GL/glcorearb.h>) && __has_include(<EGL/egl.h>)
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#define DEEPS_TEST_GL_TEXTURES 1
#endif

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

// A vertex without texture stages: position, rhw, colour.
struct DepthVertex {
    float x, y, z, rhw;
    uint32_t colour;
};

// Fills the 16 x 16 framebuffer with one colour at one depth (depth test
// and write on) and answers the centre pixel.
Pixel DrawAtDepth(platform::Device3D* device, float z, uint32_t colour)
{
    using namespace platform;
    DepthVertex v[4] = {{0, 0, z, 1, colour}, {16, 0, z, 1, colour}, {16, 16, z, 1, colour}, {0, 16, z, 1, colour}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    device->DrawIndexedPrimitive(kD3DPtTriangleList, kD3DFvfXyzRhw | kD3DFvfDiffuse, v, 4, indices, 6, kD3DDrawFlags);
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(ReadOpenGLFrame(device, pixels, w, h));
    return At(pixels, w, 8, 8);
}

TEST(OpenGLDeviceTest, TheDepthClearAndADeviceWithoutZBuffer)
{
    platform::OpenGLDriverOptions options;
    options.AllowSoftwareRenderer = true;
    std::unique_ptr<platform::Device3DDriver> driver = platform::CreateOpenGLDriver(options);
    if (!driver || !driver->OpenDirect3D())
        GTEST_SKIP() << "no OpenGL 3.3 context through EGL";
    using namespace platform;
    for (int32_t bits : {16, 0}) {
        SetOpenGLDepthBits(bits);
        Device3D* device = driver->CreateDevice(16, 16);
        ASSERT_NE(device, nullptr) << bits;
        device->SetRenderState(kD3DRsZEnable, 1);
        device->SetRenderState(kD3DRsZWriteEnable, 1);
        EXPECT_EQ(DrawAtDepth(device, 0.2f, 0xFFFF0000u).r, 255);
        // Farther: hidden behind the red with a z-buffer, drawn without.
        const Pixel far = DrawAtDepth(device, 0.5f, 0xFF00FF00u);
        EXPECT_EQ(far.g, bits ? 0 : 255) << bits;
        // After the clear to the farthest depth it is drawn.
        EXPECT_TRUE(ClearOpenGLDepth(device));
        EXPECT_EQ(DrawAtDepth(device, 0.5f, 0xFF0000FFu).b, 255) << bits;
        driver->ReleaseDevice(device);
    }
    SetOpenGLDepthBits(24);
    EXPECT_FALSE(ClearOpenGLDepth(nullptr));
    driver->CloseDirect3D();
}

#if DEEPS_TEST_GL_TEXTURES
// A texture of RGBA bytes made straight through GL (the device's context is
// current after any of its calls).
GLuint MakeStageTexture(int32_t width, const std::vector<uint8_t>& rgba)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return texture;
}

// A vertex of three stages: position, rhw, colour, three (u, v) pairs.
struct StageVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float uv[6];
};

TEST(OpenGLDeviceTest, TheThreeStagesCombineAsTheirStatesSay)
{
    platform::OpenGLDriverOptions options;
    options.AllowSoftwareRenderer = true;
    std::unique_ptr<platform::Device3DDriver> driver = platform::CreateOpenGLDriver(options);
    if (!driver || !driver->OpenDirect3D())
        GTEST_SKIP() << "no OpenGL 3.3 context through EGL";
    ASSERT_TRUE(driver->CreateViewport());
    platform::Device3D* device = driver->CreateDevice(16, 16);
    ASSERT_NE(device, nullptr);
    using namespace platform;
    device->SetViewport(0, 0, 16, 16, 0.0f, 1.0f);
    const GLuint red = MakeStageTexture(1, {255, 0, 0, 255});
    // du = +0.5 (64 of 128), dv = 0, luminance 1.
    const GLuint bump = MakeStageTexture(1, {64, 0, 255, 255});
    // Black on the left half, blue on the right.
    const GLuint halves = MakeStageTexture(2, {0, 0, 0, 255, 0, 0, 255, 255});
    device->SetTexture(0, red);
    device->SetTexture(1, bump);
    device->SetTexture(2, halves);
    // The whole framebuffer, stage 2 sampling the black half.
    StageVertex v[4];
    const float corners[4][2] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    for (int i = 0; i < 4; ++i)
        v[i] = StageVertex{corners[i][0], corners[i][1], 0.5f, 1.0f, 0xFFFFFFFFu,
                           {0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.5f}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const auto draw = [&] {
        device->DrawIndexedPrimitive(kD3DPtTriangleList, kD3DFvfXyzRhw | kD3DFvfDiffuse | (3u << 8), v, 4, indices, 6,
                                     kD3DDrawFlags);
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(ReadOpenGLFrame(device, pixels, w, h));
        return At(pixels, w, 8, 8);
    };
    // Stage 0 alone: texture x diffuse.
    Pixel p = draw();
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g + p.b, 0);
    // Stage 1 bumps stage 2's coordinates onto the blue half; stage 2 adds.
    device->SetTextureStageState(0, kD3DTssColorOp, kD3DTopModulate);
    device->SetTextureStageState(1, kD3DTssColorOp, kD3DTopBumpEnvMap);
    device->SetTextureStageState(1, kD3DTssColorArg1, kD3DTaTexture);
    device->SetTextureStageState(1, kD3DTssColorArg2, kD3DTaCurrent);
    device->SetTextureStageState(1, kD3DTssAlphaOp, kD3DTopDisable);
    device->SetTextureStageState(2, kD3DTssColorOp, kD3DTopAdd);
    device->SetTextureStageState(2, kD3DTssColorArg1, kD3DTaTexture);
    device->SetTextureStageState(2, kD3DTssColorArg2, kD3DTaCurrent);
    device->SetTextureStageState(2, kD3DTssAlphaOp, kD3DTopDisable);
    p = draw();
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.b, 255);
    // A zero bump matrix leaves the coordinates: black is added.
    for (uint32_t state : {kD3DTssBumpEnvMat00, kD3DTssBumpEnvMat11})
        device->SetTextureStageState(1, state, D3DFloatBits(0.0f));
    p = draw();
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.b, 0);
    // The luminance operation scales stage 2's texel: scale 0.5, offset 0.
    for (uint32_t state : {kD3DTssBumpEnvMat00, kD3DTssBumpEnvMat11})
        device->SetTextureStageState(1, state, D3DFloatBits(1.0f));
    device->SetTextureStageState(1, kD3DTssColorOp, kD3DTopBumpEnvMapLuminance);
    device->SetTextureStageState(1, kD3DTssBumpEnvLScale, D3DFloatBits(0.5f));
    device->SetTextureStageState(1, kD3DTssBumpEnvLOffset, D3DFloatBits(0.0f));
    p = draw();
    EXPECT_EQ(p.r, 255);
    EXPECT_NEAR(p.b, 128, 1);
    // Disabling stage 1 ends the cascade: stage 2 adds nothing.
    device->SetTextureStageState(1, kD3DTssColorOp, kD3DTopDisable);
    p = draw();
    EXPECT_EQ(p.b, 0);
    // Alpha from the diffuse colour alone (the vertex-alpha state) under
    // alpha blending over the red framebuffer.
    device->SetTextureStageState(0, kD3DTssAlphaOp, kD3DTopSelectArg1);
    device->SetTextureStageState(0, kD3DTssAlphaArg1, kD3DTaDiffuse);
    device->SetTextureStageState(0, kD3DTssColorOp, kD3DTopSelectArg1);
    device->SetTextureStageState(0, kD3DTssColorArg1, kD3DTaDiffuse);
    device->SetRenderState(kD3DRsSrcBlend, kD3DBlendSrcAlpha);
    device->SetRenderState(kD3DRsDestBlend, kD3DBlendInvSrcAlpha);
    device->SetRenderState(kD3DRsAlphaBlendEnable, 1);
    for (StageVertex& vertex : v)
        vertex.colour = 0x800000FFu;  // half-transparent blue
    p = draw();
    EXPECT_NEAR(p.r, 127, 2);
    EXPECT_NEAR(p.b, 128, 2);
    GLuint textures[3] = {red, bump, halves};
    glDeleteTextures(3, textures);
    driver->ReleaseDevice(device);
    driver->CloseDirect3D();
}
#endif

} // namespace
