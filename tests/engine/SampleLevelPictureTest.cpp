// What a player sees of Sample1 on the software path: the level's 32 x 32
// tiles seen from straight above, one quad per tile with its terrain's
// picture from the sample texture cache, queued directly into the frame
// (no tile builder is attached, so the visible tile set adds nothing of
// its own), drawn through the vertex pipeline and the software
// rasteriser, presented into the headless
// display's 16-bit screen and compared exactly with a committed picture
// (tests/engine/SoftwareRasterGolden/sample_level.png, written afresh only
// when DEEPS_WRITE_GOLDEN names a folder).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineHeap.h"
#include "engine/EngineResources.h"
#include "engine/EngineTexture.h"
#include "engine/PCEngineInterface.h"
#include "fixtures/TempDir.h"
#include "fixtures/WorldDataWriter.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/Screen.h"
#include "platform/Display.h"
#include "tests/engine/GoldenPicture.h"
#include "tests/engine/RenderRecorder.h"
#include "tests/engine/SampleOverhead.h"
#include "tools/SampleLevel.h"
#include "tools/TextureCacheFolder.h"

namespace {

constexpr int32_t kSampleScreenWidth = 400;
constexpr int32_t kSampleScreenHeight = 300;

// The game as the engine reads it here: the sample map and a camera 16
// tiles above the map's centre looking straight down, over the whole
// screen; the map's 32 tiles span 288 rows, 9 pixels a tile (projection
// scale 1844 x 320 / 4096 = 144 at 16 tiles).
sampleoverhead::SampleOverheadView SampleLevelView()
{
    return sampleoverhead::SampleOverheadView(kSampleScreenWidth, kSampleScreenHeight,
                                              CFixedVector{16 * 4096, 16 * 4096, 16 * 4096}, 1844);
}

TEST(SampleLevelPictureTest, TheSampleLevelSeenFromAbove)
{
    const std::vector<std::string> terrains = sampleoverhead::SampleTerrainNames();
    ASSERT_EQ(terrains.size(), size_t(tools::kSampleLevelSize * tools::kSampleLevelSize));
    fixtures::TempDir install;
    std::string why;
    ASSERT_EQ(tools::WriteTextureCacheFolder(install.Path(), &why), 0) << why;

    CSettings& settings = GetSettings();
    CVideoSettings& video = settings.Video;
    const int32_t savedId = video.EngineId;
    const int32_t savedFilter = video.SoftwareFilter;
    char savedCache[sizeof settings.Paths.TextureCachePath];
    std::memcpy(savedCache, settings.Paths.TextureCachePath, sizeof savedCache);
    video.EngineId = kEngineSoftware3DMmx;
    video.SoftwareFilter = 0;
    std::snprintf(settings.Paths.TextureCachePath, sizeof settings.Paths.TextureCachePath, "%sVrnTextureCache",
                  install.Path().c_str());

    CDisplay& display = GetDisplay();
    ASSERT_EQ(display.Open(), 1);
    ASSERT_EQ(display.SetScreenMode({kSampleScreenWidth, kSampleScreenHeight, 16, 0, 0, 0}), 1);
    ReleaseEngineResources();
    goldentest::Picture shown;
    {
        sampleoverhead::SampleOverheadView view = SampleLevelView();
        CPCEngineInterface engine;
        engine.WorldView = &view;
        ASSERT_EQ(engine.Attach(nullptr), 1);

        // Each terrain's picture as a tile texture; a tile is 9 pixels
        // wide, so the chain's smallest level (16 x 16), as a mip choice
        // would take it.
        std::map<std::string, CTextureLevel*> levels;
        for (const std::string& name : terrains) {
            if (levels.count(name))
                continue;
            uint32_t handle = 0;
            ASSERT_EQ(engine.LoadResourceByName(name.c_str(), 1, 0, &handle, 1, 0), 1) << name;
            CEngineTexture* texture = GetEngineTexture(GetEngineTextureIndex(handle));
            ASSERT_NE(texture, nullptr) << name;
            ASSERT_GE(texture->Slots.size(), size_t(4)) << name;
            CTextureLevel* level = texture->Slots[0];
            for (size_t mip = 1; mip < 4 && texture->Slots[mip]; ++mip)
                level = texture->Slots[mip];
            ASSERT_NE(level, nullptr) << name;
            levels[name] = level;
        }

        const RenderTime time{1, 0};
        ASSERT_EQ(engine.BeginFrame(), 1);
        ASSERT_EQ(engine.RenderFrame(&time), 1);
        // One quad per tile on the ground (engine z = 0), the whole picture
        // on it, opaque and depth-tested.
        auto* ground = new (EngineAlloc(sizeof(rendertest::MeshPrimitive))) rendertest::MeshPrimitive;
        PushFramePrimitive(ground);
        for (int32_t y = 0; y < tools::kSampleLevelSize; ++y)
            for (int32_t x = 0; x < tools::kSampleLevelSize; ++x) {
                rendertest::Mesh tile;
                const float left = float(x), top = float(y);
                tile.Positions = {{left, top, 0}, {left + 1, top, 0}, {left + 1, top + 1, 0}, {left, top + 1, 0}};
                tile.Triangles = {0, 1, 2, 0, 2, 3};
                tile.Coordinates = {0, 0, 1, 0, 1, 1, 0, 1};
                ground->Meshes.push_back(tile);
                const std::string& terrain = terrains[size_t(y * tools::kSampleLevelSize + x)];
                AppendBatchEntry(levels.at(terrain), kRenderDepthTest | kRenderDepthWrite, ground,
                                 uint16_t(ground->Meshes.size() - 1), 2, 4, 0);
            }
        ASSERT_EQ(engine.Begin2D(), 1);
        ASSERT_EQ(engine.End2D(), 1);
        const uint32_t presented = GetEngineFrameTiming().PresentedFrames;
        ASSERT_EQ(engine.EndFrame(), 1);
        EXPECT_EQ(GetEngineFrameTiming().PresentedFrames, presented + 1);
        EXPECT_TRUE(engine.LastFullClear) << "a new viewport clears";

        // The display shows the frame.
        ASSERT_EQ(display.SwapScreen(), 0);
        platform::PresentedFrame frame;
        ASSERT_TRUE(platform::GetPresentedFrame(GetScreenWindow(), frame));
        ASSERT_EQ(frame.width, kSampleScreenWidth);
        ASSERT_EQ(frame.height, kSampleScreenHeight);
        shown.width = frame.width;
        shown.height = frame.height;
        for (uint32_t pixel : frame.pixels)
            shown.pixels.push_back(pixel | 0xFF000000u);
        engine.Detach();
    }
    ReleaseEngineResources();
    display.Close();
    video.EngineId = savedId;
    video.SavedEngineId = savedId;
    video.SoftwareFilter = savedFilter;
    std::memcpy(settings.Paths.TextureCachePath, savedCache, sizeof savedCache);

    // The map's square in the middle of the screen, the screen round it
    // black (the clear; the 16-bit dither lifts black by at most one step).
    auto dark = [&](int32_t x, int32_t y) {
        return (shown.pixels[size_t(y * kSampleScreenWidth + x)] & 0xF8F8F8u) == 0;
    };
    EXPECT_TRUE(dark(0, 0));
    EXPECT_TRUE(dark(kSampleScreenWidth - 1, kSampleScreenHeight - 1));
    EXPECT_TRUE(dark(kSampleScreenWidth / 2 - 145, kSampleScreenHeight / 2));
    EXPECT_FALSE(dark(kSampleScreenWidth / 2, kSampleScreenHeight / 2));
    goldentest::ExpectGoldenPicture(goldentest::RasterGoldenFolder(), "SoftwareRasterGolden-failures", "sample_level", shown);
}

} // namespace
