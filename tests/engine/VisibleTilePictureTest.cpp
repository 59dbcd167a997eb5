// A whole frame of a level on the software path: Sample1 built by the
// stand-in tile builder, found, refreshed, lit and drawn by the visible
// tile set into a 320 x 240 camera viewport of the smallest screen mode,
// read from the rasteriser's colour buffer and compared exactly with
// committed pictures
// (tests/engine/SoftwareRasterGolden/tiles_*.png, written afresh only when
// DEEPS_WRITE_GOLDEN names a folder): an overview, a ground view through
// the occluded fill, and a view over the map's edge. Also a thousand frames
// of a moving camera through the engine, which leave no record behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "engine/EngineHeap.h"
#include "engine/EngineResources.h"
#include "engine/PCEngineInterface.h"
#include "engine/RenderQueue.h"
#include "engine/StaticGeometry.h"
#include "engine/VisibleTiles.h"
#include "fixtures/TempDir.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/Screen.h"
#include "platform/Display.h"
#include "tests/engine/GoldenPicture.h"
#include "tests/engine/StandInTiles.h"
#include "tools/TextureCacheFolder.h"

namespace visibletilepictures_test {

// The viewport is smaller than the mode, so a row of the colour buffer can be longer than a row of
// the picture; Shown has to step by the buffer's width.
constexpr int32_t kTilesScreenWidth = 320;   // the camera's viewport
constexpr int32_t kTilesScreenHeight = 240;
constexpr int32_t kTilesModeWidth = 400;     // the smallest screen mode
constexpr int32_t kTilesModeHeight = 300;
constexpr float kPi = 3.14159265f;

// The three views of the pictures and the benchmark.
EngineCameraView OverviewCamera()
{
    // Up is negative z: this eye is at -12, against -1.2 for the ground view.
    return standintiles::HeadingView(Vector3{16.0f, 30.0f, -12.0f}, -kPi / 2.0f, 0.85f, kTilesScreenWidth,
                                     kTilesScreenHeight, 40.0f, 0u);
}
EngineCameraView GroundCamera()
{
    return standintiles::HeadingView(Vector3{9.5f, 9.5f, -1.2f}, 0.35f, 0.12f, kTilesScreenWidth,
                                     kTilesScreenHeight, 24.0f, 1u | 2u | 8u);
}
EngineCameraView EdgeCamera()
{
    return standintiles::HeadingView(Vector3{4.0f, 14.0f, -6.0f}, kPi + 0.3f, 0.55f, kTilesScreenWidth,
                                     kTilesScreenHeight, 30.0f, 0u);
}

// The software engine over the stand-in, on the headless display.
class VisibleTilePictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_EQ(tools::WriteTextureCacheFolder(install.Path(), &why), 0) << why;
        CSettings& settings = GetSettings();
        CVideoSettings& video = settings.Video;
        savedId = video.EngineId;
        savedFilter = video.SoftwareFilter;
        // The saved copy has to match the settings field byte for byte in size, since memcpy moves
        // the whole array in both directions.
        static_assert(sizeof savedCache == sizeof settings.Paths.TextureCachePath);
        std::memcpy(savedCache, settings.Paths.TextureCachePath, sizeof savedCache);
        video.EngineId = kEngineSoftware3DMmx;
        video.SoftwareFilter = 0;
        // The folder name is joined on without a separator, so install.Path() has to end with one.
        std::snprintf(settings.Paths.TextureCachePath, sizeof settings.Paths.TextureCachePath, "%sVrnTextureCache",
                      install.Path().c_str());
        CDisplay& display = GetDisplay();
        ASSERT_EQ(display.Open(), 1);
        ASSERT_EQ(display.SetScreenMode({kTilesModeWidth, kTilesModeHeight, 16, 0, 0, 0}), 1);
        ReleaseEngineResources();
        engine.OuterInterface = &standIn;
        engine.WorldView = &standIn;
        ASSERT_EQ(engine.Attach(nullptr), 1);
        standIn.Load(engine);
        // Set only once Attach has succeeded: a failed ASSERT leaves SetUp early, but TearDown
        // still runs and must not detach an engine that was not attached.
        attached = true;
    }
    void TearDown() override
    {
        if (attached)
            engine.Detach();
        // The engine has let go by now; its resources are released while the display is still
        // open, and the display closes last.
        ReleaseEngineResources();
        GetDisplay().Close();
        CSettings& settings = GetSettings();
        settings.Video.EngineId = savedId;
        settings.Video.SavedEngineId = savedId;
        settings.Video.SoftwareFilter = savedFilter;
        std::memcpy(settings.Paths.TextureCachePath, savedCache, sizeof savedCache);
    }

    void Frame()
    {
        // The same time is passed for each frame, so the pictures do not depend on a clock.
        const RenderTime time{1, 128};
        // The 2D pass is opened and closed empty to complete the frame's sequence. An ASSERT that
        // fails here leaves only Frame, so a caller that loops has to ask HasFatalFailure itself.
        ASSERT_EQ(engine.BeginFrame(), 1);
        ASSERT_EQ(engine.RenderFrame(&time), 1);
        ASSERT_EQ(engine.Begin2D(), 1);
        ASSERT_EQ(engine.End2D(), 1);
        ASSERT_EQ(engine.EndFrame(), 1);
        ++standIn.FrameNumber;
    }

    // The viewport's pixels of the rasteriser's colour buffer.
    goldentest::Picture Shown()
    {
        goldentest::Picture shown;
        if (!engine.ColourBuffer || engine.BufferWidth < kTilesScreenWidth ||
            engine.BufferHeight < kTilesScreenHeight) {
            ADD_FAILURE() << "no colour buffer of the screen's size";
            return shown;
        }
        shown.width = kTilesScreenWidth;
        shown.height = kTilesScreenHeight;
        // Rows are stepped by BufferWidth, not by 320: in a buffer 400 wide, the pixel (0, 1) is
        // at index 400. The top byte is forced to 255 so that pictures compare as opaque.
        for (int32_t y = 0; y < kTilesScreenHeight; ++y)
            for (int32_t x = 0; x < kTilesScreenWidth; ++x)
                shown.pixels.push_back(engine.ColourBuffer[size_t(y) * size_t(engine.BufferWidth) + size_t(x)] |
                                       0xFF000000u);
        return shown;
    }

    fixtures::TempDir install;
    standintiles::StandInTileBuilder standIn;
    CPCEngineInterface engine;
    bool attached = false;
    int32_t savedId = 0;
    int32_t savedFilter = 0;
    char savedCache[260] = {};
};

TEST_F(VisibleTilePictureTest, ThreeViewsOfTheSampleLevel)
{
    struct View {
        const char* name;
        EngineCameraView camera;
        bool ceilings;
    } views[] = {
        {"tiles_overview", OverviewCamera(), false},
        {"tiles_ground", GroundCamera(), true},
        {"tiles_edge", EdgeCamera(), false},
    };
    for (const View& view : views) {
        standIn.Camera = view.camera;
        standIn.Ceilings = view.ceilings;
        // Ceilings may differ from the view before, so records built for that view must not be
        // reused.
        FlushTileCache();
        Frame();
        Frame();
        EXPECT_TRUE(engine.LastFullClear) << view.name << ": the camera's viewport is not the screen";
        EXPECT_GT(GetTileRecordCount(), 0) << view.name;
        const goldentest::Picture shown = Shown();
        ASSERT_EQ(shown.width, kTilesScreenWidth);
        ASSERT_EQ(shown.height, kTilesScreenHeight);
        // Something of the level is drawn: many colours.
        std::set<uint32_t> colours(shown.pixels.begin(), shown.pixels.end());
        // A blank frame would also pass if the pictures were being written afresh; the count of
        // colours catches it.
        EXPECT_GT(colours.size(), size_t(50)) << view.name;
        goldentest::ExpectGoldenPicture(goldentest::RasterGoldenFolder(), "SoftwareRasterGolden-failures", view.name, shown);
    }
}

TEST_F(VisibleTilePictureTest, APickOverAnAnimatedMeshNamesItsThing)
{
    // From above: the pick's ground plane lies below the eye.
    standIn.Camera = OverviewCamera();
    Frame();
    Frame();
    int32_t picked = 0;
    for (const auto& [tile, things] : standIn.Things)
        for (const auto& thing : things) {
            if (!thing.Animated)
                continue;
            int32_t x = 0, y = 0;
            // World positions are 20.12 fixed point, 4096 to a tile: 9.5 becomes 38912.
            const CFixedVector at{int32_t(thing.X * 4096.0f), int32_t(thing.Y * 4096.0f), 600};
            engine.WorldToScreen(at, &x, &y);
            if (x < 0 || y < 0 || x >= kTilesScreenWidth || y >= kTilesScreenHeight)
                continue;
            PickResult pick;
            ASSERT_EQ(engine.PickScreenPoint(x, y, 1, pick), 1);
            // Not every projected mesh has to be hit, since something else may lie in front of it.
            // A hit of this kind must name a creature, and the count below asks for at least one.
            if (pick.HitKind == 3) {
                EXPECT_TRUE(standIn.IsThingCreature(pick.Tag));
                ++picked;
            }
        }
    EXPECT_GT(picked, 0) << "some animated mesh in view is picked";
    // The primitives hold no object at a corner of the screen.
    PickResult pick;
    ASSERT_EQ(engine.PickScreenPoint2D(0, 0, pick), 1);
    EXPECT_EQ(pick.HitKind, 0);
}

TEST_F(VisibleTilePictureTest, TileDecorationsOfKindsOneAndTwoTakeTheOverrideTexturesAsTheirLayer)
{
    TileRecord* record = FindOrCreateTileRecord(7, 7);
    ASSERT_NE(record, nullptr);
    // Decorations are attached to the current record, so it has to be set before either Create
    // call.
    SetCurrentTileRecord(record);
    // Kinds 1 and 2 replace the colour passed in and add a layer texture. Kind 0 keeps the colour,
    // whose lowest byte goes to x: 0x102030 gives x = 0x30, y = 0x20 and z = 0x10.
    const struct {
        bool marker;
        int32_t kind;
        Vector3 colour;   // 0 .. 255
        int32_t layer;
        uint32_t flags;
    } cases[] = {
        {false, 1, {128.0f, 128.0f, 200.0f}, standIn.WaterTexture, 0x1u | kPrimitiveLayerTexture},
        {true, 2, {255.0f, 0.0f, 0.0f}, standIn.LavaTexture, 0x1u | kPrimitiveLayerTexture},
        {true, 0, {0x30, 0x20, 0x10}, 0, 0x1u},
    };
    for (const auto& c : cases) {
        const int32_t made = c.marker
                                 ? engine.CreateTileMarker(7, 7, standIn.PropHandle, 1, 0x102030u, 0x1u, 0, 2048.0f, c.kind)
                                 : engine.CreateTileMesh(7, 7, standIn.PropHandle, 1, 2, 0x102030u, 0x1u, 0, 2048.0f,
                                                         c.kind);
        ASSERT_EQ(made, 1);
        // A new decoration goes to the head of the list, so the head is the one this round made.
        auto* mesh = dynamic_cast<CEngineStaticMesh*>(record->StaticPrimitives);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->Flags, c.flags) << c.kind;
        EXPECT_EQ(mesh->Textures.LayerTexture, c.layer) << c.kind;
        // 2048 / 4096 = 0.5.
        EXPECT_EQ(mesh->TexturePhase, 0.5f) << "20.12";
        EXPECT_NEAR(mesh->Geometry.Colour.x, c.colour.x, 1e-3f) << c.kind;
        EXPECT_NEAR(mesh->Geometry.Colour.y, c.colour.y, 1e-3f) << c.kind;
        EXPECT_NEAR(mesh->Geometry.Colour.z, c.colour.z, 1e-3f) << c.kind;
        EXPECT_FALSE(mesh->Geometry.Groups.empty());
    }
    // The mesh at the centre of quarter 2 and the marker at the tile's
    // centre, each turned a quarter: the prop's top corner (0.25, 0.25)
    // lands at (-0.25, 0.25) from the placement.
    const auto lowest = [](const CEngineStaticMesh* mesh) {
        Vector3 least{1e9f, 1e9f, 0.0f};
        for (const auto& group : mesh->Geometry.Groups)
            for (const auto& vertex : group.Vertices) {
                least.x = std::min(least.x, vertex.Position.x);
                least.y = std::min(least.y, vertex.Position.y);
            }
        return least;
    };
    // The newest comes first: the head is the third case's marker, and two steps on is the first
    // case's mesh.
    const auto* marker = static_cast<CEngineStaticMesh*>(record->StaticPrimitives);
    const auto* quarter = static_cast<CEngineStaticMesh*>(marker->Next->Next);
    // The turn takes (x, y) to (-y, x). The least x therefore comes from the prop's greatest y,
    // 0.75, and the least y from its least x, 0.25.
    EXPECT_NEAR(lowest(marker).x, 7.5f - 0.75f, 1e-3f);
    EXPECT_NEAR(lowest(marker).y, 7.5f + 0.25f, 1e-3f);
    EXPECT_NEAR(lowest(quarter).x, 7.75f - 0.75f, 1e-3f);
    EXPECT_NEAR(lowest(quarter).y, 7.75f + 0.25f, 1e-3f);
    // The pointer is global and must not outlast the record, which later frames or TearDown free.
    SetCurrentTileRecord(nullptr);
}

TEST_F(VisibleTilePictureTest, AThousandFramesOfAMovingCameraLeaveNoRecordBehind)
{
    const auto run = [&](int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            const float t = float(i) / float(frames) * 2.0f * kPi;
            // One lap is a circle of radius 10 round (16, 16), with z swinging between -0.5 and
            // -2.5.
            const Vector3 eye{16.0f + 10.0f * std::cos(t), 16.0f + 10.0f * std::sin(t), -1.5f - std::sin(2.0f * t)};
            // The view flags change every 50 frames: frames 0 to 49 pass 0, frames 50 to 99 pass
            // 9, and so on.
            standIn.Camera = standintiles::HeadingView(eye, t + kPi / 2.0f, 0.3f, kTilesScreenWidth,
                                                       kTilesScreenHeight, 16.0f, (i / 50) % 2 ? 9u : 0u);
            Frame();
            if (HasFatalFailure())
                return;
            ASSERT_LT(GetTileRecordCount(), 3000);
        }
        // No camera: nothing is used and every record goes.
        standIn.HaveCamera = false;
        Frame();
        Frame();
        standIn.HaveCamera = true;
        EXPECT_EQ(GetTileRecordCount(), 0);
    };
    run(500);
    // The first lap may leave lasting allocations such as grown tables, so the second lap is
    // measured against its end and not against the start.
    const uint64_t afterFirst = GetEngineHeapStatistics().bytesInUse;
    run(500);
    EXPECT_EQ(GetEngineHeapStatistics().bytesInUse, afterFirst) << "the second lap holds no more than the first";
    // Shows that tiles were really built, without which the memory check would prove nothing.
    EXPECT_GT(standIn.StaticBuilds, 0);
}

} // namespace visibletilepictures_test
