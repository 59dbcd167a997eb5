// Sample1 as a player sees it: the level loaded with the bridge in front of
// the 3-D engine on the software device, its tiles built from the pieces
// the sample terrain and room definitions name (the sample meshes and
// texture cache), drawn at 640 x 480 from three fixed cameras with a fixed
// clock and compared exactly with committed pictures
// (LevelPictures/*.png beside this file; written afresh, not compared,
// only when DEEPS_WRITE_GOLDEN names a folder): the level start as the
// bridge's own camera shows it, three key frames of the sample camera
// path, a map view over the local
// player's rooms and walls, a ground view in its heart, the water and
// lava pools of the revealed map with ripples on the water, the sample
// effects of every generation type a second after they were made, a
// fight with a lightning shot from one creature to another, two tile
// cursor frames, the walls the ground-view flag raises, and one engine
// walked through the map, ground, possession and map views again, each
// view the same as a fresh engine draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineResources.h"
#include "fixtures/BuildPaths.h"
#include "engine/PCEngineInterface.h"
#include "engine/RenderQueue.h"
#include "engine/VisibleTiles.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/Effect.h"
#include "game/creatures/Creature.h"
#include "game/things/Shot.h"
#include "game/things/ThingManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "library/DataPaths.h"
#include "library/Display.h"
#include "library/RuntimeRandom.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/Surface.h"
#include "platform/Clock.h"
#include "platform/Device3DOpenGL.h"
#include "tests/engine/GoldenPicture.h"
#include "tools/SampleCameraPaths.h"
#include "tools/SampleEffects.h"
#include "tools/SampleImages.h"
#include "tools/SampleLevel.h"
#include "tools/SampleMeshes.h"
#include "tools/TextureCacheFolder.h"

namespace bridgelevelpicture_test {

// The committed pictures, in the folder beside this source file, found in
// the source folder when the test runs (fixtures/BuildPaths.h): __FILE__
// would name the folder of whichever clone compiled the object, which the
// compiler cache shares between clones.
std::string LevelPictureFolder()
{
    return fixtures::SourcePath("tests/game/bridge/LevelPictures");
}

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// The OpenGL device's display: the draw surface is the engine's memory
// back buffer, which each frame is drawn over and read back into.
class GLPictureDisplay : public CEngineDisplay {
public:
    platform::Device3DDriver* Driver = nullptr;
    bool GetDrawSurfaceSize(int32_t& width, int32_t& height) override
    {
        width = kWidth;
        height = kHeight;
        return true;
    }
    platform::Device3DDriver* GetDevice3DDriver() override { return Driver; }
};

// The software device (or, with a driver given, the OpenGL device) over a
// 640 x 480, 16-bit memory back buffer.
class PictureEngine : public CPCEngineInterface {
public:
    PictureEngine() : pixels(size_t(kWidth) * kHeight) {}
    std::vector<uint16_t> pixels;
    GLPictureDisplay GLDisplay;

    goldentest::Picture Shown() const
    {
        goldentest::Picture picture;
        picture.width = kWidth;
        picture.height = kHeight;
        for (uint16_t p : pixels) {
            const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            picture.pixels.push_back(0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) |
                                     (b << 3 | b >> 2));
        }
        return picture;
    }

protected:
    void GetScreenSize(int32_t& width, int32_t& height) override
    {
        width = kWidth;
        height = kHeight;
    }
    bool LockBackBuffer(QvSurface& surface) override
    {
        surface.Init(QvSize{kWidth, kHeight}, PixelFormatRGB565, reinterpret_cast<uint8_t*>(pixels.data()), 0);
        return true;
    }
    void UnlockBackBuffer() override {}
    bool IsAppActive() override { return true; }
    bool ScreenModeChanged() override { return false; }
    bool HasHardware3D() override { return GLDisplay.Driver != nullptr || CPCEngineInterface::HasHardware3D(); }
    CEngineDisplay& GetEngineDisplay() override
    {
        return GLDisplay.Driver ? GLDisplay : CPCEngineInterface::GetEngineDisplay();
    }
};

// A camera at eye (tiles, z down) looking along a compass heading (radians
// from +x towards +y), pitched down by pitch radians, with a quarter turn's
// field of view across the screen.
struct Shot {
    const char* name;
    int32_t mode;          // camera mode: 2 ground, 3 map view
    float eye[3];
    float heading;
    float pitch;
    float range;           // tiles
};

void PlaceCamera(CCamera& camera, const Shot& shot)
{
    const float ch = std::cos(shot.heading), sh = std::sin(shot.heading);
    const float cp = std::cos(shot.pitch), sp = std::sin(shot.pitch);
    const float forward[3] = {ch * cp, sh * cp, sp};
    const float right[3] = {-sh, ch, 0.0f};
    const float down[3] = {forward[1] * right[2] - forward[2] * right[1], forward[2] * right[0] - forward[0] * right[2],
                           forward[0] * right[1] - forward[1] * right[0]};
    const float* columns[3] = {right, down, forward};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            camera.Orientation.m[3 * r + c] = columns[c][r];
    camera.Mode = shot.mode;
    camera.ViewRect = QvBox{0, 0, kWidth, kHeight};
    camera.Position = CFixedVector{int32_t(std::lround(shot.eye[0] * 4096.0f)),
                                   int32_t(std::lround(shot.eye[1] * 4096.0f)),
                                   int32_t(std::lround(-shot.eye[2] * 4096.0f))};
    camera.ViewOffset = CFixedVector{};
    camera.Distance = 0;
    camera.ProjectionScale = kWidth / 2 * 4096 / 320;
    camera.ViewRadius = int32_t(shot.range * 4096.0f);
    camera.LockCount = 0;
}

class BridgeLevelPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSettings& settings = GetSettings();
        savedId = settings.Video.EngineId;
        savedFilter = settings.Video.SoftwareFilter;
        savedTranslucent = settings.Video.TranslucentWater;
        savedAmbient = settings.Video.AmbientLight;
        savedHighWalls = settings.Video.HighWalls;
        savedCache = settings.Paths.TextureCachePath;
        settings.Video.EngineId = kEngineSoftware3DMmx;
        engine.GLDisplay.Driver = glDriver.get();
        settings.Video.SoftwareFilter = 0;
        settings.Video.TranslucentWater = 1;
        const std::string folder = driver.Environment().Folder();
        std::snprintf(settings.Paths.TextureCachePath, sizeof settings.Paths.TextureCachePath, "%sVrnTextureCache",
                      folder.c_str());
        std::string why;
        ASSERT_EQ(tools::WriteSampleEffects(folder, &why), 0) << why;
        ASSERT_EQ(tools::WriteSampleMeshes(folder, &why), 0) << why;
        ASSERT_EQ(tools::WriteTextureCacheFolder(folder, &why), 0) << why;
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(folder));
        // The bridge reads the meshes through the mesh files' manager, as
        // the program does from its install folder.
        int32_t result = 0;
        ASSERT_EQ(MountWadArchive(&result, settings.Paths.MeshFiles, "%sdata\\Meshes.Wad", folder.c_str()), 0);
        meshesMounted = true;
        ASSERT_EQ(tools::WriteSampleCameraPaths(folder, &why), 0) << why;
        ASSERT_EQ(MountWadArchive(&result, settings.Paths.PathFiles, "%sdata\\Paths.wad", folder.c_str()), 0);
        // The software device draws into the headless display's screen.
        CDisplay& display = GetDisplay();
        ASSERT_EQ(display.Open(), 1);
        displayOpen = true;
        ASSERT_EQ(display.SetScreenMode({kWidth, kHeight, 16, 0, 0, 0}), 1);
        // The display chose the software device for its mode; a fixture
        // with a driver draws on the OpenGL device instead.
        if (glDriver)
            settings.Video.EngineId = kEngineDirect3D;
        ReleaseEngineResources();
        ASSERT_EQ(bridge.Connect(&engine), 1);
        ASSERT_EQ(driver.Manager().AttachEngine(&bridge, &settings.Video), 1);
        attached = true;
        ASSERT_TRUE(driver.Load(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
        driver.Run(8);
        // The player's ambient light a quarter of full brightness (the
        // command the interface's brightness keys send).
        PlayerCommand ambient;
        ambient.Type = 87;
        ambient.Param1 = 1024 - (settings.Video.AmbientLight >> 12);
        EXPECT_EQ(engine.ProcessWorldMessage(ambient), 1);
    }
    void TearDown() override
    {
        if (attached) {
            driver.Manager().DetachEngine();
            bridge.Disconnect();
        }
        ReleaseEngineResources();
        if (displayOpen)
            GetDisplay().Close();
        if (meshesMounted) {
            GetSettings().Paths.MeshFiles.UnmountAll();
            GetSettings().Paths.PathFiles.UnmountAll();
        }
        if (texturesMounted)
            GetSettings().Paths.EngineTextureFiles.UnmountAll();
        CSettings& settings = GetSettings();
        settings.Video.EngineId = savedId;
        settings.Video.SavedEngineId = savedId;
        settings.Video.SoftwareFilter = savedFilter;
        settings.Video.TranslucentWater = savedTranslucent;
        settings.Video.AmbientLight = savedAmbient;
        settings.Video.HighWalls = savedHighWalls;
        settings.Video.GroundView = 0;
        std::snprintf(settings.Paths.TextureCachePath, sizeof settings.Paths.TextureCachePath, "%s", savedCache.c_str());
    }

    // One frame from the shot's camera. The bridge's own frame update (the
    // camera's motion) is left out: the engine draws straight from the
    // placed camera.
    goldentest::Picture Draw(const Shot& shot)
    {
        PlaceCamera(bridge.Camera, shot);
        clock.AdvanceMilliseconds(40);
        const RenderTime time{int32_t(driver.World().GetGameTurn()), 128};
        EXPECT_EQ(bridge.BeginFrame(), 1);
        EXPECT_EQ(engine.RenderFrame(&time), 1);
        EXPECT_EQ(bridge.Begin2D(), 1);
        EXPECT_EQ(bridge.End2D(), 1);
        EXPECT_EQ(bridge.EndFrame(), 1);
        return engine.Shown();
    }

    // One frame as the program draws it: the bridge's frame update moves
    // the camera (its mode's definition, the focus, bump and shake) before
    // the engine draws.
    goldentest::Picture DrawAsPlayed(uint32_t milliseconds = 40)
    {
        clock.AdvanceMilliseconds(milliseconds);
        const RenderTime time{int32_t(driver.World().GetGameTurn()), 128};
        EXPECT_EQ(bridge.BeginFrame(), 1);
        EXPECT_EQ(bridge.RenderFrame(&time), 1);
        EXPECT_EQ(bridge.Begin2D(), 1);
        EXPECT_EQ(bridge.End2D(), 1);
        EXPECT_EQ(bridge.EndFrame(), 1);
        return engine.Shown();
    }

    // The sample bitmaps (the effect elements' sprites among them), read
    // through the engine textures' manager as the program does.
    void MountSampleTextures()
    {
        const std::string folder = driver.Environment().Folder();
        std::string why;
        ASSERT_EQ(tools::WriteSampleImages(folder, &why), 0) << why;
        int32_t result = 0;
        ASSERT_EQ(MountWadArchive(&result, GetSettings().Paths.EngineTextureFiles, "%sdata\\EngineTextures.wad",
                                  folder.c_str()),
                  0);
        texturesMounted = true;
    }

    // Steps the bridge's effects by 50 ms ticks, as the frame update does.
    void TickEffects(int32_t ticks)
    {
        for (int32_t i = 0; i < ticks; ++i) {
            clock.AdvanceMilliseconds(50);
            bridge.UpdateEffects(1);
        }
    }

    // Pixels that are not the clear's black.
    static int32_t Lit(const goldentest::Picture& picture)
    {
        int32_t lit = 0;
        for (uint32_t p : picture.pixels)
            lit += (p & 0xF0F0F0u) != 0;
        return lit;
    }

    platform::ManualClock clock{uint64_t(5000) * 1000};
    gametest::ScenarioDriver driver{gametest::ScenarioDriver::Options{}};
    // Set before SetUp by a fixture that draws on the OpenGL device.
    std::unique_ptr<platform::Device3DDriver> glDriver;
    PictureEngine engine;
    CBridge bridge;
    int32_t savedId = 0;
    int32_t savedFilter = 0;
    int32_t savedTranslucent = 0;
    int32_t savedAmbient = 0;
    int32_t savedHighWalls = 0;
    std::string savedCache;
    bool attached = false;
    bool displayOpen = false;
    bool meshesMounted = false;
    bool texturesMounted = false;
};

TEST_F(BridgeLevelPictureTest, TheLevelStartAndThreeKeyFramesOfTheSamplePath)
{
    // No camera placed by the test: the game's level start (as the game
    // component sends it once the level is loaded) puts the camera over
    // the local player's start tile in map view.
    GameMessage levelStarted;
    levelStarted.Param1 = 1;
    levelStarted.Id = kMessageLevelStart;
    bridge.ProcessEngineMessage(levelStarted);
    const goldentest::Picture start = DrawAsPlayed();
    EXPECT_GT(Lit(start), kWidth * kHeight / 4);
    goldentest::ExpectGoldenPicture(LevelPictureFolder(), "LevelPictures-failures", "level_start", start);
    // Then the sample flight (30 key frames a second over three seconds)
    // from the start tile, drawn at its start, after one second and after
    // two.
    const ViewStartTile tile = driver.World().GetViewStartTile();
    ASSERT_EQ(bridge.Camera.PlayPath(tools::kSampleCameraPathNumber, tile.X, tile.Y, 1), 1);
    const struct {
        const char* name;
        uint32_t after;   // ms since the frame before
    } keys[] = {{"level_path_start", 0}, {"level_path_1s", 1000}, {"level_path_2s", 1000}};
    for (const auto& key : keys) {
        const goldentest::Picture picture = DrawAsPlayed(key.after);
        EXPECT_EQ(bridge.Camera.Mode, 18) << key.name;   // the path mode
        EXPECT_GT(Lit(picture), kWidth * kHeight / 8) << key.name;
        goldentest::ExpectGoldenPicture(LevelPictureFolder(), "LevelPictures-failures", key.name, picture);
    }
}

TEST_F(BridgeLevelPictureTest, TheMapViewOverTheRoomsAndWalls)
{
    const Shot shot{"level_map_view", 3, {9.0f, 13.0f, -7.5f}, -1.5708f, 1.15f, 40.0f};
    const goldentest::Picture picture = Draw(shot);
    // The player's own area is revealed; the rest shows nothing.
    EXPECT_GT(Lit(picture), kWidth * kHeight / 4);
    goldentest::ExpectGoldenPicture(LevelPictureFolder(), "LevelPictures-failures", shot.name, picture);
}

TEST_F(BridgeLevelPictureTest, TheGroundViewInTheHeart)
{
    // From player 3's claimed column west of its ring, looking north over
    // its 5 x 5 heart in the corner.
    const Shot shot{"level_ground_view", 2, {4.5f, 8.6f, -1.1f}, -1.75f, 0.2f, 24.0f};
    const goldentest::Picture picture = Draw(shot);
    EXPECT_GT(Lit(picture), kWidth * kHeight / 2);
    goldentest::ExpectGoldenPicture(LevelPictureFolder(), "LevelPictures-failures", shot.name, picture);
}

TEST_F(BridgeLevelPictureTest, TheWaterAndLavaPoolsWithRipples)
{
    // The whole map revealed on this machine, and drops into the water
    // pool that spread for a second of 50 ms steps.
    driver.World().Map.RefreshAll();
    const Shot shot{"level_pools", 3, {16.0f, 29.0f, -10.0f}, -1.5708f, 1.1f, 40.0f};
    PlaceCamera(bridge.Camera, shot);
    bridge.WaterGrid.Recentre(16, 24);
    bridge.WaterGrid.Disturb(22 * 4096 + 2048, 23 * 4096 + 2048, 4096);
    bridge.WaterGrid.Disturb(21 * 4096 + 2048, 22 * 4096 + 2048, -3072);
    for (uint32_t step = 1; step <= 20; ++step)
        bridge.WaterGrid.StepAt(5000 + step * 50);
    const goldentest::Picture picture = Draw(shot);
    EXPECT_GT(Lit(picture), kWidth * kHeight / 2);
    goldentest::ExpectGoldenPicture(LevelPictureFolder(), "LevelPictures-failures", shot.name, picture);
}

// A point of the open floor in front of the heart's ground view: d tiles
// along the view's heading from its eye and s tiles to its right, on the
// floor (world units).
CFixedVector FloorAhead(CWorld& world, float d, float s)
{
    constexpr float kEyeX = 9.2f, kEyeY = 12.6f, kHeading = -0.8f;
    const float fx = std::cos(kHeading), fy = std::sin(kHeading);
    CFixedVector at{int32_t(std::lround((kEyeX + fx * d - fy * s) * 4096.0f)),
                    int32_t(std::lround((kEyeY + fy * d + fx * s) * 4096.0f)), 0};
    at.z = world.GetFloorHeightAtPoint(at);
    return at;
}

TEST_F(BridgeLevelPictureTest, TheSampleEffectsOfEveryGenerationType)
{
    MountSampleTextures();
    // Effects 1 to 19 (generation types 0 to 18) on a grid of the open
    // floor in front of the camera, 0.3 s after they were made. Elements
    // are made only where the view of the frame before sees them.
    const Shot shot{"effects_generation", 2, {9.2f, 12.6f, -2.0f}, -0.8f, 0.45f, 24.0f};
    Draw(shot);
    const uint16_t player = driver.World().LocalPlayerId;
    int32_t made = 0;
    for (int32_t type = 0; type < 19; ++type) {
        CFixedVector at = FloorAhead(driver.World(), 2.5f + float(type / 5), float(type % 5) - 2.0f);
        at.z += 512;
        CEffect* effect = nullptr;
        made += bridge.CreateEffect(type + 1, player, at, at, int16_t(type * 100), &effect);
    }
    EXPECT_EQ(made, 19);
    TickEffects(6);
    const goldentest::Picture picture = Draw(shot);
    EXPECT_GT(Lit(picture), kWidth * kHeight / 4);
    goldentest::ExpectGoldenPicture(LevelPictureFolder(), "LevelPictures-failures", shot.name, picture);
}

TEST_F(BridgeLevelPictureTest, AFightWithALightningShot)
{
    // Two of the sample level's creatures stand on the open floor a few
    // tiles apart; a shot of the first carries a three-bolt lightning to
    // the second.
    CCreature* fighters[2] = {};
    int32_t found = 0;
    for (int32_t tag = 1; tag < kTagTableSize && found < 2; ++tag) {
        if (!IsTagAlive(uint16_t(tag)))
            continue;
        CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
        if (thing && thing->Type == kThingCreature)
            fighters[found++] = static_cast<CCreature*>(thing);
    }
    ASSERT_EQ(found, 2);
    for (int32_t i = 0; i < 2; ++i) {
        const CFixedVector at = FloorAhead(driver.World(), i == 0 ? 2.5f : 4.0f, i == 0 ? -0.8f : 0.8f);
        fighters[i]->MoveTo(at);
        fighters[i]->LastPosition = at;
    }
    ASSERT_GT(driver.World().GetNumberOfShotTypes(), 0);
    CShot* shot = nullptr;
    CFixedVector launch = fighters[0]->Position;
    launch.z += 1024;
    ASSERT_EQ(GetThingManager()->CreateShot(driver.World().GetShotTypeIdAt(0), fighters[0]->PlayerId, launch, 0,
                                            &shot, 0),
              1);
    shot->TargetThing = fighters[1]->TagId;
    shot->CastByThingId = fighters[0]->TagId;
    // Drawn as procedural lightning of three bolts (kind 7).
    AnimationRecord bolt;
    bolt.Kind = 7;
    bolt.Flags = kAnimationPresent;
    bolt.SetParameterU32(0, 7);
    shot->RenderInfo.Animation = &bolt;
    shot->RenderInfo.StateByte |= kRenderVisible;
    // The bolts' jags come from the process-wide runtime generator: from
    // its first state, whatever ran before.
    SeedRuntimeRandom(1);
    const Shot camera{"fight_lightning", 2, {9.2f, 12.6f, -1.6f}, -0.8f, 0.3f, 24.0f};
    const goldentest::Picture picture = Draw(camera);
    EXPECT_GT(Lit(picture), kWidth * kHeight / 4);
    goldentest::ExpectGoldenPicture(LevelPictureFolder(), "LevelPictures-failures", camera.name, picture);
    shot->RenderInfo.Animation = nullptr;
}

TEST_F(BridgeLevelPictureTest, TheTileCursorFrames)
{
    // Two tile cursors on the open floor in front of the heart's ground
    // view: one with all five sides in the first glow colour, one with all
    // five in the second. Each is a thing drawn as the procedural cursor
    // frame (kind 7, generator 3) whose render info names the sides.
    ASSERT_GT(driver.World().GetNumberOfShotTypes(), 0);
    AnimationRecord frame;
    frame.Kind = 7;
    frame.Flags = kAnimationPresent;
    frame.SetParameterU32(0, 3);
    const struct {
        float ahead, right;
        uint8_t sides;
    } cursors[] = {{2.5f, -0.9f, 0x1F}, {3.5f, 1.1f, 0x3F}};
    CShot* shots[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        const CFixedVector at = FloorAhead(driver.World(), cursors[i].ahead, cursors[i].right);
        ASSERT_EQ(GetThingManager()->CreateShot(driver.World().GetShotTypeIdAt(0), driver.World().LocalPlayerId, at,
                                                0, &shots[i], 0),
                  1);
        shots[i]->RenderInfo.Animation = &frame;
        shots[i]->RenderInfo.StateByte |= kRenderVisible;
        shots[i]->RenderInfo.CursorSides = cursors[i].sides;
    }
    // The glow starts at 0 and rises 0.004 a millisecond from the first
    // frame that draws a cursor: the third frame shows it at 0.96.
    const Shot camera{"tile_cursor", 2, {9.2f, 12.6f, -1.6f}, -0.8f, 0.3f, 24.0f};
    const goldentest::Picture dark = Draw(camera);
    clock.AdvanceMilliseconds(200);
    Draw(camera);
    const goldentest::Picture picture = Draw(camera);
    EXPECT_GT(Lit(picture), kWidth * kHeight / 4);
    int32_t changed = 0;
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        changed += picture.pixels[i] != dark.pixels[i];
    EXPECT_GT(changed, 0) << "the glow shows";
    goldentest::ExpectGoldenPicture(LevelPictureFolder(), "LevelPictures-failures", camera.name, picture);
    for (CShot* shot : shots)
        shot->RenderInfo.Animation = nullptr;
}

} // namespace bridgelevelpicture_test

namespace bridgelevelpicture_test {

// The share of 16 x 16 blocks of two pictures in which any pixel differs.
double DifferingBlockShare(const goldentest::Picture& a, const goldentest::Picture& b)
{
    int32_t blocks = 0;
    int32_t differing = 0;
    for (int32_t by = 0; by < kHeight; by += 16)
        for (int32_t bx = 0; bx < kWidth; bx += 16) {
            ++blocks;
            bool differs = false;
            for (int32_t y = by; y < by + 16 && !differs; ++y)
                for (int32_t x = bx; x < bx + 16 && !differs; ++x)
                    differs = a.pixels[size_t(y) * kWidth + x] != b.pixels[size_t(y) * kWidth + x];
            differing += differs ? 1 : 0;
        }
    return double(differing) / blocks;
}

TEST_F(BridgeLevelPictureTest, TheGroundViewFlagStandsTheWallsTall)
{
    // Without "HighWalls" the walls of the heart's ground view stand low
    // while the engine's ground-view flag is 0; the camera's ground mode
    // raises the flag (and flushes the tiles), and the walls stand as tall
    // as "HighWalls" makes them: the heart's ground-view picture.
    GetSettings().Video.HighWalls = 0;
    const Shot shot{"level_ground_view", 2, {4.5f, 8.6f, -1.1f}, -1.75f, 0.2f, 24.0f};
    const goldentest::Picture low = Draw(shot);
    ASSERT_EQ(GetSettings().Video.GroundView, 0);
    bridge.Camera.SetModeImmediate(3, 0);
    bridge.Camera.SetModeImmediate(10, 0);
    ASSERT_EQ(GetSettings().Video.GroundView, 1);
    const goldentest::Picture tall = Draw(shot);
    EXPECT_GT(DifferingBlockShare(low, tall), 0.2);
    goldentest::ExpectGoldenPicture(LevelPictureFolder(), "LevelPictures-failures", shot.name, tall);
}

TEST_F(BridgeLevelPictureTest, OneEngineWalksTheViewsAndEachMatchesAFreshEngine)
{
    // One engine through the views a player walks: the level's map view,
    // the free ground view (player command 15), possession's first-person
    // view of a creature (engine message 11) and the map view again, each
    // reached through the camera's own blends over three seconds of
    // frames. Each is drawn, then drawn again at the same moment by an
    // engine that holds no tiles (every record freed, as a fresh engine
    // has none): the two must be the same picture, the committed one.
    // Without "HighWalls" the ground-view flag decides the walls' height,
    // so a tile kept from the other kind of view shows.
    GetSettings().Video.HighWalls = 0;
    GameMessage levelStarted;
    levelStarted.Param1 = 1;
    levelStarted.Id = kMessageLevelStart;
    bridge.ProcessEngineMessage(levelStarted);
    // One of the local player's own creatures, in its revealed rooms.
    const uint16_t player = driver.World().LocalPlayerId;
    CCreature* creature = nullptr;
    for (int32_t tag = 1; tag < kTagTableSize && !creature; ++tag) {
        if (!IsTagAlive(uint16_t(tag)))
            continue;
        CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
        if (thing && thing->Type == kThingCreature && thing->PlayerId == player)
            creature = static_cast<CCreature*>(thing);
    }
    ASSERT_NE(creature, nullptr);
    const struct {
        const char* name;
        int32_t mode;
        int32_t groundViewFlag;
    } views[] = {{"walk_map_view", 3, 0},
                 {"walk_ground_view", 10, 1},
                 // From one ground mode to another the flag falls and is
                 // not raised again.
                 {"walk_possession", 2, 0},
                 {"walk_map_view_back", 3, 0}};
    for (const auto& view : views) {
        if (view.mode == 10) {
            PlayerCommand command;
            command.Type = 15;
            command.Param1 = 10;
            command.Player = player;
            bridge.ProcessWorldMessage(command);
        } else if (view.mode == 2) {
            bridge.ProcessEngineMessage(GameMessage{creature->TagId, player, 0, 11});
        } else if (std::strcmp(view.name, "walk_map_view") != 0) {
            bridge.Camera.SetMode(3, 0);
        }
        // Frames of 100 ms for three seconds: every blend ends within them.
        for (int32_t i = 0; i < 30; ++i)
            DrawAsPlayed(100);
        EXPECT_EQ(bridge.Camera.Mode, view.mode) << view.name;
        EXPECT_FALSE(bridge.Camera.IsBlending()) << view.name;
        EXPECT_EQ(GetSettings().Video.GroundView, view.groundViewFlag) << view.name;
        const goldentest::Picture walked = DrawAsPlayed(0);
        EXPECT_GT(Lit(walked), kWidth * kHeight / 4) << view.name;
        FreeAllTileRecords();
        const goldentest::Picture fresh = DrawAsPlayed(0);
        EXPECT_EQ(DifferingBlockShare(walked, fresh), 0.0) << view.name;
        goldentest::ExpectGoldenPicture(LevelPictureFolder(), "LevelPictures-failures", view.name, walked);
    }
}

} // namespace bridgelevelpicture_test

namespace bridgelevelpicture_test {

TEST_F(BridgeLevelPictureTest, TheCreaturesOfTheRevealedMap)
{
    // The whole map revealed, seen from above the rival's rooms and the
    // chamber: the creatures that hold an animation stand on their floors
    // (the sample animation meshes, small patterned sheets) with their
    // icons above them and their shadow quads below. After eight turns
    // only three of the level's thirteen creatures hold one: the sample
    // creature types name idle, walk and die animations only, and a
    // creature whose state asks for another slot holds none and is not
    // drawn.
    driver.World().Map.RefreshAll();
    int32_t animated = 0;
    for (int32_t tag = 1; tag < kTagTableSize; ++tag) {
        if (!IsTagAlive(uint16_t(tag)))
            continue;
        CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
        if (thing && thing->Type == kThingCreature)
            animated += static_cast<CCreature*>(thing)->RenderInfo.Animation != nullptr;
    }
    EXPECT_EQ(animated, 3);
    const Shot shot{"level_creatures", 3, {22.0f, 20.0f, -6.0f}, -1.5708f, 0.9f, 40.0f};
    const goldentest::Picture picture = Draw(shot);
    EXPECT_GT(Lit(picture), kWidth * kHeight / 2);
    goldentest::ExpectGoldenPicture(LevelPictureFolder(), "LevelPictures-failures", shot.name, picture);
}

} // namespace bridgelevelpicture_test

namespace bridgelevelpicture_test {

// Sample1 on the OpenGL device (Mesa's llvmpipe through EGL) against the
// software device's committed pictures. The OpenGL device filters textures
// where the software device samples the nearest texel, so the sample's
// fine checker textures differ pixel by pixel; what the two must agree on
// is the dark ground: the water pool, lit only by the ambient light and
// the lights near it, and the centre tile of each dungeon heart, which a
// heart standing whole leaves without a floor piece (its heart object
// stands there; the sample heart has no mesh, so the clear colour shows).
// Near-black pixels (every channel below 24) of the two pictures count the
// same within 1%.
class BridgeLevelDevicesTest : public BridgeLevelPictureTest {
protected:
    BridgeLevelDevicesTest()
    {
        platform::OpenGLDriverOptions options;
        options.AllowSoftwareRenderer = true;
        // A context is tried on a driver of its own first.
        std::unique_ptr<platform::Device3DDriver> probe = platform::CreateOpenGLDriver(options);
        const bool available = probe && probe->OpenDirect3D();
        if (probe)
            probe->CloseDirect3D();
        if (available)
            glDriver = platform::CreateOpenGLDriver(options);
    }
    static int32_t Dark(const goldentest::Picture& picture)
    {
        int32_t dark = 0;
        for (uint32_t p : picture.pixels)
            dark += ((p >> 16) & 0xFF) < 24 && ((p >> 8) & 0xFF) < 24 && (p & 0xFF) < 24;
        return dark;
    }
    void DrawAndCompare(const Shot& shot, int32_t atLeastDark)
    {
        const goldentest::Picture opengl = Draw(shot);
        goldentest::Picture software;
        ASSERT_TRUE(goldentest::ReadArgb(LevelPictureFolder() + "/" + shot.name + ".png", software));
        const int32_t darkSoftware = Dark(software);
        const int32_t darkOpenGL = Dark(opengl);
        EXPECT_GE(darkSoftware, atLeastDark);
        EXPECT_LE(std::abs(darkSoftware - darkOpenGL), std::max(darkSoftware / 100, 16))
            << "software " << darkSoftware << ", OpenGL " << darkOpenGL;
    }
};

TEST_F(BridgeLevelDevicesTest, TheMapViewWithItsWaterPool)
{
    if (!glDriver)
        GTEST_SKIP() << "no OpenGL 3.3 context through EGL";
    ASSERT_FALSE(IsRenderQueueSoftware()) << driver.Environment().ReadMessageLog();
    DrawAndCompare(Shot{"level_map_view", 3, {9.0f, 13.0f, -7.5f}, -1.5708f, 1.15f, 40.0f}, 50000);
}

TEST_F(BridgeLevelDevicesTest, TheRevealedMapsCreaturesAndTheRivalsHeart)
{
    if (!glDriver)
        GTEST_SKIP() << "no OpenGL 3.3 context through EGL";
    ASSERT_FALSE(IsRenderQueueSoftware()) << driver.Environment().ReadMessageLog();
    driver.World().Map.RefreshAll();
    DrawAndCompare(Shot{"level_creatures", 3, {22.0f, 20.0f, -6.0f}, -1.5708f, 0.9f, 40.0f}, 1000);
}

} // namespace bridgelevelpicture_test
