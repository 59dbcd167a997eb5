// Textured quads on the OpenGL device under Mesa's software renderer: the
// sample texture cache's terrain pictures placed in texture pages (GL
// textures uploaded from their memory copies) and drawn texel for texel.
// Skipped where no EGL context can be had.
#include "platform/Device3DOpenGL.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/EngineDevice.h"
#include "engine/EngineTexture.h"
#include "engine/TexturePage.h"
#include "fixtures/TempDir.h"
#include "fixtures/TextureCacheWriter.h"
#include "tests/engine/RenderRecorder.h"

namespace opengltexturetest {

using namespace rendertest;

// The coordinates run from 0 to 1 over the picture, not over the page it is placed in. A quad 64
// pixels wide therefore shows a 64-texel picture at one texel per pixel, which the exact
// comparison depends on.
Mesh TexturedQuad(float x0, float y0, float x1, float y1)
{
    Mesh mesh;
    mesh.Space = Mesh::Screen;
    mesh.Positions = {{x0, y0, 0.5f}, {x1, y0, 0.5f}, {x1, y1, 0.5f}, {x0, y1, 0.5f}};
    mesh.Triangles = {0, 1, 2, 0, 2, 3};
    mesh.Coordinates = {0, 0, 1, 0, 1, 1, 0, 1};
    return mesh;
}

// The terrain pictures of the sample cache, 64 x 64 with their chains.
void WriteTerrainCache(const std::string& folder, const std::vector<std::string>& names)
{
    fixtures::TextureCacheWriter writer;
    for (const std::string& name : names) {
        std::vector<uint32_t> picture = fixtures::PatternPicture(name, 64, 64);
        // Adds three levels per picture, of side 64, 32 and 16, named for example RockMM0, RockMM1
        // and RockMM2. Each picture is halved from the one before, and HalvePicture needs the side
        // as it was before the loop divides it.
        for (uint32_t side = 64, mip = 0; side >= 16; side /= 2, ++mip) {
            writer.Add(name + "MM" + std::to_string(mip), side, side,
                       fixtures::TextureCacheWriter::Compress(picture, side, side));
            picture = fixtures::HalvePicture(picture, side, side);
        }
    }
    ASSERT_TRUE(writer.Write(folder));
}

TEST(OpenGLTextureTest, QuadsShowTheTerrainPicturesTexelForTexel)
{
    platform::OpenGLDriverOptions options;
    options.AllowSoftwareRenderer = true;
    std::unique_ptr<platform::Device3DDriver> driver = platform::CreateOpenGLDriver(options);
    if (!driver || !driver->OpenDirect3D())
        GTEST_SKIP() << "no OpenGL 3.3 context through EGL";
    ASSERT_TRUE(driver->CreateViewport());
    platform::Device3D* device = driver->CreateDevice(128, 64);
    ASSERT_NE(device, nullptr);
    fixtures::TempDir dir;
    const std::vector<std::string> names = {"Rock", "Lava"};
    WriteTerrainCache(dir.Path(), names);
    std::vector<uint32_t> pixels;
    // Filled inside the block below, because the page memory it is read from belongs to the
    // texture system, which is closed before the comparison.
    std::vector<std::vector<uint32_t>> expected(2, std::vector<uint32_t>(64 * 64));
    {
        RenderWorld world(device);
        // No engine is attached in this test, so the shared device state is set by hand. It is
        // cleared again before the device is released, so that it never points at a dead device.
        GetEngineDeviceState().Device = device;
        std::string folder = dir.Path();
        folder.pop_back();
        SetTextureCacheFolder(folder.c_str());
        ASSERT_EQ(OpenTextureSystem(device, 1, 0, 0), 1);
        // The expected texels are read below as two-byte words, which would be wrong for a format
        // of another size.
        ASSERT_EQ(GetTextureSystem().TextureFormat.Bits, 16u);
        Set2DClipRect(0.0f, 128.0f, 0.0f, 64.0f);
        g_CurrentDepthRange = 1;
        MeshPrimitive primitive;
        primitive.Perspective = false;
        primitive.Meshes = {TexturedQuad(0, 0, 64, 64), TexturedQuad(64, 0, 128, 64)};
        CTextureLevel* levels[2] = {};
        for (int i = 0; i < 2; ++i) {
            CTextureRequest r;
            r.InitSingle(names[size_t(i)].c_str(), names[size_t(i)].c_str(), 0, 1.0f, 0);
            levels[i] = GetEngineTexture(FindOrCreateTexture(r, 1))->Slots[0];
            // Entry i draws mesh i with picture i, so Rock fills the left half of the framebuffer
            // and Lava the right half.
            BatchEntry& entry = AppendEntry(&primitive, uint16_t(i), 2, 4);
            entry.PassFlags[0] = 0x180;
            entry.TextureCount = entry.PassCount = entry.TexturesPerPass[0] = 1;
            entry.DepthRange = 1;
            entry.Levels[0] = levels[i];
            UseTextureLevel(levels[i], 0);
        }
        world.Present();
        // What each quad should show: its level's texels in the page's
        // memory copy, 4-4-4-4 widened to 8 bits.
        for (int i = 0; i < 2; ++i) {
            CTextureLevel* level = levels[i];
            ASSERT_TRUE(level->Page);
            // A scale of 0.5 means the picture covers half of its page's width. Drawing the whole
            // page by mistake would thus give a different image.
            ASSERT_FLOAT_EQ(level->UScale, 0.5f);
            auto* memory = static_cast<platform::Device3DMemorySurface*>(
                static_cast<CEngineDDSurface*>(level->Page->Surface)->GetDeviceSurface());
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    uint16_t t = 0;
                    // The level's corner in the page is added to both coordinates. Pitch counts
                    // bytes, so the row is multiplied by it directly while the column takes two
                    // bytes per texel.
                    std::memcpy(&t, memory->Pixels() + (level->Y + y) * memory->Pitch() + (level->X + x) * 2, 2);
                    // Multiplying by 17 repeats the four bits, so 0xF becomes 255 and 0x8 becomes
                    // 136. A texel of 0x0F84 gives 0xFF8844; the top four bits are left out.
                    expected[size_t(i)][size_t(y * 64 + x)] =
                        uint32_t((t >> 8 & 0xF) * 17) << 16 | uint32_t((t >> 4 & 0xF) * 17) << 8 | (t & 0xF) * 17u;
                }
        }
        int32_t width = 0, height = 0;
        ASSERT_TRUE(platform::ReadOpenGLFrame(device, pixels, width, height));
        ASSERT_EQ(width, 128);
        CloseTextureSystem();
        GetEngineDeviceState().Device = nullptr;
    }
    // The pictures are not flat: the comparison means something.
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(std::set<uint32_t>(expected[size_t(i)].begin(), expected[size_t(i)].end()).size(), 8u);
    EXPECT_NE(expected[0], expected[1]);
    int worst = 0;
    for (int i = 0; i < 2; ++i)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Both quads share rows of 128 pixels, so i * 64 steps to the second one. The
                // shifts below cover the three colour channels and ignore the top byte.
                const uint32_t got = pixels[size_t(y * 128 + i * 64 + x)];
                const uint32_t want = expected[size_t(i)][size_t(y * 64 + x)];
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)));
            }
    // One step of a 4-bit channel is 17 after widening, so a bound of 3 allows for rounding but
    // still catches a texel that is off by a single step.
    EXPECT_LE(worst, 3);
    driver->ReleaseDevice(device);
    driver->CloseDirect3D();
}

} // namespace opengltexturetest
