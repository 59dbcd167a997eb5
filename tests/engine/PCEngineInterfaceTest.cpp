// The 3-D engine's interface on a test device: attach, resources by name,
// the frame sequence with its device recovery, the present into 16- and
// 32-bit back buffers, projection and picks.
#include <cstdio>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineHeap.h"
#include "engine/EngineResources.h"
#include "engine/EngineTexture.h"
#include "engine/PCEngineInterface.h"
#include "engine/ScreenPrimitives.h"
#include "engine/Shadows.h"
#include "engine/VisibleTiles.h"
#include "fixtures/TempDir.h"
#include "tools/TextureCacheFolder.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/gfx/Surface.h"
#include "platform/Clock.h"

namespace {

// Collects the message log of this thread while it lives.
struct LogCapture {
    std::vector<std::string> lines;
    // The sink that was set before, put back by the destructor so that captures can be nested.
    LogMessageSinkSlot previous;
    LogCapture()
    {
        // The sink is a plain function pointer, so the lambda captures nothing and finds its
        // object through the user pointer. That pointer is this object's address, so a LogCapture
        // must stay where it was made.
        previous = SetThreadLogMessageSink(
            [](const char* text, void* user) { static_cast<LogCapture*>(user)->lines.emplace_back(text); }, this);
    }
    ~LogCapture() { SetThreadLogMessageSink(previous.sink, previous.user); }
    // Counts lines and not occurrences: a line that holds the text twice counts once. Messages
    // logged before the capture was made are not seen.
    int Count(const std::string& part) const
    {
        int n = 0;
        for (const std::string& line : lines)
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

// A millisecond clock the test moves.
struct ManualClock {
    // Held in microseconds, so one millisecond is 1000. The override reads this field at each
    // call, so adding to it moves the clock at once.
    uint64_t micros = 1000000;
    ManualClock()
    {
        platform::SetClockOverride([this] { return micros; });
    }
    // The override refers to this object and has to go before the object does.
    ~ManualClock() { platform::SetClockOverride(nullptr); }
};

// The device: a memory back buffer of a chosen depth, and switches for the
// display's activity, mode changes and failing initialisations.
class TestEngine : public CPCEngineInterface {
public:
    TestEngine()
    {
        // Width and height already have their initial values when the constructor body runs, so
        // the buffer gets its full 640 x 480 size.
        SetBackBuffer(PixelFormatRGB565);
    }
    // Detaching happens here because virtual calls still reach this class's overrides. By the time
    // the base destructor runs, they no longer would.
    ~TestEngine() override
    {
        if (Started)
            Detach();
    }

    // Fills the new buffer with 0xAB, which lets a test tell untouched bytes from written ones.
    // The size comes from the current width and height, so a test that changed those would have to
    // call this again.
    void SetBackBuffer(const QvPixelFormat& format)
    {
        backFormat = format;
        backPixels.assign(size_t(width) * size_t(height) * format.BytesPerPixel(), 0xAB);
    }

    int32_t InitialiseDevice() override
    {
        // Counted before the failure check, so failed attempts are included.
        ++initialisations;
        if (failInitialisations > 0) {
            --failInitialisations;
            DeviceReady = 0;
            return 0;
        }
        return CPCEngineInterface::InitialiseDevice();
    }

    int32_t width = 640;
    int32_t height = 480;
    QvPixelFormat backFormat;
    std::vector<uint8_t> backPixels;
    bool lockFails = false;
    bool active = true;
    bool modeChanged = false;
    // How many of the coming initialisations fail. Each failure uses one up, after which the real
    // initialisation runs again.
    int32_t failInitialisations = 0;
    int32_t initialisations = 0;
    int32_t locks = 0;
    std::set<std::string> frameImages;

protected:
    void GetScreenSize(int32_t& w, int32_t& h) override
    {
        w = width;
        h = height;
    }
    bool LockBackBuffer(QvSurface& surface) override
    {
        if (lockFails)
            return false;
        ++locks;
        // The surface is laid over backPixels, so a test can read the presented picture there
        // after the frame.
        surface.Init(QvSize{width, height}, backFormat, backPixels.data(), 0);
        return true;
    }
    void UnlockBackBuffer() override {}
    bool IsAppActive() override { return active; }
    bool ScreenModeChanged() override
    {
        // Reports a mode change once and then forgets it, so one change cannot make every
        // following frame initialise the device again.
        const bool changed = modeChanged;
        modeChanged = false;
        return changed;
    }
    // Matches the full frame name, such as Flame0, against the names the test has listed.
    bool FrameImageExists(const char* name) override { return frameImages.count(name) != 0; }
};

// The game as the engine reads it: a map, a camera looking straight down.
class TestView : public CEngineWorldView {
public:
    bool GetCameraView(EngineCameraView& out) override
    {
        // The camera is written even when the answer is false, so callers have to go by the return
        // value.
        out = camera;
        return hasCamera;
    }
    int32_t GetMapWidth() override { return mapWidth; }
    int32_t GetMapHeight() override { return mapHeight; }
    bool IsTileOnMap(int32_t x, int32_t y) override { return x >= 0 && y >= 0 && x < mapWidth && y < mapHeight; }
    bool IsTileBlocked(int32_t x, int32_t y) override { return blocked.count({x, y}) != 0; }
    bool GetTileFlags(int32_t x, int32_t y, uint8_t& flags, uint16_t& owner) override
    {
        // Every tile gets the same plain answer, and the outputs are filled even for a tile off
        // the map, where only the return value tells the difference.
        flags = 0;
        owner = ownerWord;
        return IsTileOnMap(x, y);
    }
    uint16_t GetWorldLocalPlayerId() override { return 3; }
    int32_t IsTextWindowAllowed() override { return textWindow; }
    void GetMapPanelSize(int32_t& w, int32_t& h) override
    {
        w = panelWidth;
        h = panelHeight;
    }
    int32_t GetMapPanelTexture() override { return panelTexture; }

    EngineCameraView camera;
    bool hasCamera = true;
    int32_t mapWidth = 64;
    int32_t mapHeight = 64;
    std::set<std::pair<int32_t, int32_t>> blocked;
    uint16_t ownerWord = 0x2003;
    int32_t textWindow = 0;
    // With no panel size the map panel view draws no scene.
    int32_t panelWidth = 0;
    int32_t panelHeight = 0;
    // -1 stands for no picture, while 0 is a valid one.
    int32_t panelTexture = -1;
};

// A camera above tile (32, 32), 8 tiles up, looking down (view z = engine
// z, which points down), over the whole 640 x 480 screen.
EngineCameraView LookDown()
{
    EngineCameraView camera;
    camera.Mode = 3;
    camera.ViewLeft = 0;
    camera.ViewTop = 0;
    camera.ViewRight = 640;
    camera.ViewBottom = 480;
    // The middle of tile (32, 32) is half a tile, 2048, past its corner. With Distance at 0 the
    // eye is at the target itself.
    camera.Target = CFixedVector{32 * 4096 + 2048, 32 * 4096 + 2048, 8 * 4096};
    camera.Orientation.SetIdentity(1);
    camera.Distance = 0;
    // The scale gives pixels per tile at depth one, so a tile 8 tiles below the eye covers 320 / 8
    // = 40 pixels. The projection and pick tests rely on this number.
    camera.Zoom = 4096;  // projection scale 320
    camera.ViewRange = 20 * 4096;
    return camera;
}

struct EngineFixture : ::testing::Test {
    void SetUp() override
    {
        // Textures and meshes are held in global tables that outlive a test, so each test starts
        // by emptying them.
        ReleaseEngineResources();
        engine.WorldView = &view;
        view.camera = LookDown();
        // Settings are global too, so a cache folder set by another test is removed here.
        GetSettings().Paths.TextureCachePath[0] = '\0';
    }
    // Attaches, runs one frame and answers whether every step succeeded.
    bool Frame(int32_t fraction = 0)
    {
        // The fraction counts in 1/256 of a turn, so 128 is half a turn.
        RenderTime time{1, fraction};
        if (!engine.BeginFrame())
            return false;
        // Stops at the first step that fails and leaves the later ones out, so after a false
        // answer the frame may still be open.
        const bool ok = engine.RenderFrame(&time) && engine.Begin2D() && engine.End2D() && engine.EndFrame();
        return ok;
    }
    // Declared before the engine, so the test clock stays in force until the engine has been
    // destroyed.
    ManualClock clock;
    TestEngine engine;
    TestView view;
};

} // namespace

TEST_F(EngineFixture, AttachLogsTheHeapAndLoadsTheFourBuiltInTextures)
{
    LogCapture log;
    ASSERT_EQ(engine.Attach(nullptr), 1);
    EXPECT_EQ(log.Count("Engine Heap Size: "), 1);
    EXPECT_TRUE(EngineHeapIsInitialised());
    EXPECT_STREQ(GetTextureName(engine.TextureLightning), "AA_Lightning");
    EXPECT_STREQ(GetTextureName(engine.TextureCursor), "AA_Cursor");
    EXPECT_STREQ(GetTextureName(engine.TextureIceRing), "AA_Ice Ring");
    EXPECT_STREQ(GetTextureName(engine.TextureWhite), "AA_White");
    // Attaching starts the counter at 1, and the first complete frame makes it 2.
    EXPECT_EQ(engine.FrameCounter, 1);
    EXPECT_EQ(engine.DeviceReady, 1);
    EXPECT_EQ(engine.DeviceRecreate, 0);
    engine.Detach();
    EXPECT_FALSE(EngineHeapIsInitialised());
    EXPECT_EQ(engine.DeviceReady, 0);
}

TEST_F(EngineFixture, AttachForgetsWhatAnEarlierGameLeftInTheViewAndTheLightFlicker)
{
    // An earlier game's last camera and flicker draws.
    GetEngineView().View.ProjectionScale = 400.0f;
    // The engine view is global. Without the reset in Attach, these values would let a pick
    // succeed through a camera that no longer exists.
    GetEngineView().CentreX = 320.0f;
    TileLightFlickerSeed() = 12345;
    ASSERT_EQ(engine.Attach(nullptr), 1);
    EXPECT_EQ(GetEngineView().View.ProjectionScale, EngineView{}.View.ProjectionScale);
    EXPECT_EQ(GetEngineView().CentreX, 0.0f);
    EXPECT_EQ(TileLightFlickerSeed(), 0u);
    // So a pick before the first frame finds nothing.
    GroundPoint point;
    EXPECT_FALSE(ScreenToGround(0.0f, 320.0f, 240.0f, point));
    engine.Detach();
}

TEST_F(EngineFixture, ATextureCacheFolderThatCannotBeMadeIsLoggedAndTheEngineStarts)
{
    // Under a parent folder that does not exist (an install folder gone).
    const std::string cache = ::testing::TempDir() + "deeps-no-such-folder/sub/VrnTextureCache";
    char* path = GetSettings().Paths.TextureCachePath;
    // The size is taken from the settings array, because sizeof on path would give the size of a
    // pointer.
    std::snprintf(path, sizeof GetSettings().Paths.TextureCachePath, "%s", cache.c_str());
    LogCapture log;
    EXPECT_EQ(engine.Attach(nullptr), 1);
    // A cache that cannot be made is reported once and does not stop the start, so Attach still
    // answers 1.
    EXPECT_EQ(log.Count("Engine: cannot create the texture cache folder "), 1);
    EXPECT_EQ(log.Count("Engine Heap Size: "), 1);
    engine.Detach();
    path[0] = '\0';
}

TEST_F(EngineFixture, AttachFailsWithoutADeviceAndRetriesTheSecondInitialisation)
{
    // Attach initialises the device twice. If the first attempt fails it gives up and answers 0,
    // and Detach may still be called afterwards. A failure of the second attempt is only noted in
    // DeviceRecreate.
    engine.failInitialisations = 1;
    EXPECT_EQ(engine.Attach(nullptr), 0);
    engine.Detach();

    // The device comes up first, then its second initialisation fails: the
    // engine is attached and the next frame tries again.
    ReleaseEngineResources();
    engine.WorldView = &view;
    struct SecondFails : TestEngine {
        int32_t InitialiseDevice() override
        {
            // Fails the second call only. The third, made by BeginFrame, succeeds and clears the
            // recreate flag.
            if (++calls == 2) {
                DeviceReady = 0;
                return 0;
            }
            return CPCEngineInterface::InitialiseDevice();
        }
        int32_t calls = 0;
    } second;
    second.WorldView = &view;
    ASSERT_EQ(second.Attach(nullptr), 1);
    EXPECT_EQ(second.DeviceRecreate, 1);
    EXPECT_EQ(second.BeginFrame(), 1) << "the recreate flag brings the device back";
    EXPECT_EQ(second.DeviceRecreate, 0);
}

// A texture name is the resource prefix, then S_, A_ or AA_ for kind 1, 2 or 3, then the name,
// while kind 9 adds nothing. Bits 19 and 20 of the flags become multiples of 4096, so 0x180000
// gives 3 * 4096. For meshes, mesh flag 1 adds the unique prefix and 2 adds g_. Flag 4 asks for
// numbered frames, counted upwards from 0.
TEST_F(EngineFixture, LoadResourceByNameFormsItsNames)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    CSettings& settings = GetSettings();
    const int32_t blood = settings.Player.UseBlood;
    // Blood is switched off so that flag 0x40000 selects the g_ names. The saved value is put back
    // at the end, because settings are shared between tests.
    settings.Player.UseBlood = 0;
    engine.frameImages = {"Flame0", "Flame1", "Flame2", "Gap1", "Gap2"};
    struct Case {
        const char* prefix;
        const char* name;
        int32_t kind;
        uint32_t flags;
        int32_t meshFlags;
        int32_t answer;
        const char* internal;  // texture internal name or mesh name; "" for none
        uint32_t textureFlags;
    } const cases[] = {
        {"", "Rock", 1, 0, 0, 1, "S_Rock", 0},
        {"Lvl1", "Rock", 1, 0, 0, 1, "Lvl1S_Rock", 0},
        {"", "Icon", 2, 0, 0, 1, "A_Icon", 4},
        {"", "Icon2", 2, 0x80000, 0, 1, "A_Icon2", 4 + 4096},
        {"", "Glow", 3, 0x80000, 0, 1, "AA_Glow", 0x10 + 4096},
        {"", "Wide", 1, 0x180000, 0, 1, "S_Wide", 3 * 4096},
        {"", "Page", 9, 0, 0, 1, "Page", 128},
        {"", "Gore", 9, 0x40000 | 0x80000, 0, 1, "g_Gore", 4224},
        {"", "Imp", 6, 0, 0, 1, "Imp", 0},
        {"", "Imp", 6, 0x40000, 0, 1, "g_Imp", 0},
        {"", "Imp", 5, 0, 1, 1, "uniuquemeshImp", 0},
        {"", "Imp", 4, 0, 3, 1, "uniuquemeshg_Imp", 0},
        {"", "Imp", 8, 0, 2, 1, "g_Imp", 0},
        {"", "Flame", 3, 4, 0, 1, "AA_Flame", 0x10},
        {"", "Gap", 3, 4, 0, 0, "", 0},  // frame 0 missing: refused though 1 and 2 exist
        {"", "Any", 0, 0, 0, 0, "", 0},
        {"", "Any", 10, 0, 0, 0, "", 0},
        {"", "Any", -1, 0, 0, 0, "", 0},
        {"", "Nothing", 7, 0, 0, 1, "", 0},
    };
    for (const Case& c : cases) {
        engine.SetResourcePrefix(c.prefix);
        // A value that is neither zero nor expected, so a refused request must be seen to clear
        // the handle.
        uint32_t handle = 77;
        EXPECT_EQ(engine.LoadResourceByName(c.name, c.kind, c.flags, &handle, 1, c.meshFlags), c.answer)
            << c.name << " kind " << c.kind;
        // These rows must give handle 0. That includes kind 7, which is answered with success
        // although nothing is loaded.
        if (!c.internal[0]) {
            EXPECT_EQ(handle, 0u) << c.name;
            continue;
        }
        // Meshes and textures have separate tables, so the kind decides which one the handle is
        // looked up in.
        const bool mesh = c.kind == 4 || c.kind == 5 || c.kind == 6 || c.kind == 8;
        EXPECT_STREQ(mesh ? GetMeshName(handle) : GetTextureName(handle), c.internal) << c.name;
        if (!mesh) {
            EXPECT_EQ(GetTextureFlags(handle), c.textureFlags) << c.name;
        }
    }
    uint32_t handle = 0;
    ASSERT_EQ(engine.LoadResourceByName("Flame", 3, 4, &handle, 1, 0), 1);
    EXPECT_EQ(GetTextureFrameCount(handle), 3);
    // With blood on, the clean flag changes nothing.
    settings.Player.UseBlood = 1;
    engine.SetResourcePrefix("");
    ASSERT_EQ(engine.LoadResourceByName("Blood", 6, 0x40000, &handle, 1, 0), 1);
    EXPECT_STREQ(GetMeshName(handle), "Blood");
    settings.Player.UseBlood = blood;
}

// Whether an animated texture loads and how many frames it has is read by
// the simulation: a clean variant answers as the plain resource does, with
// blood on or off, though only the plain frames exist; it draws its own.
TEST_F(EngineFixture, ACleanAnimationAnswersAsThePlainOne)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    CSettings& settings = GetSettings();
    const int32_t blood = settings.Player.UseBlood;
    // Gush has only plain frames and Drip only a clean one. The plain frames decide, so Gush loads
    // with two frames and Drip is refused, whichever way blood is set.
    engine.frameImages = {"Gush0", "Gush1", "g_Drip0"};
    struct Case {
        const char* name;
        int32_t answer;
        int32_t frames;
    } const cases[] = {{"Gush", 1, 2}, {"Drip", 0, 0}};
    for (int32_t useBlood : {1, 0}) {
        settings.Player.UseBlood = useBlood;
        for (const Case& c : cases) {
            // Empties the tables so that a texture loaded in the previous round cannot answer this
            // request.
            ReleaseEngineResources();
            uint32_t handle = 0;
            // 0x40004 joins the clean flag 0x40000 with flag 4 for numbered frames.
            EXPECT_EQ(engine.LoadResourceByName(c.name, 1, 0x40004, &handle, 1, 0), c.answer) << c.name << useBlood;
            EXPECT_EQ(GetTextureFrameCount(handle), c.frames) << c.name << useBlood;
        }
    }
    settings.Player.UseBlood = blood;
}

// Flag bit 17 (or the preload option) reads a texture's images at the
// request; without it they wait for the first frame that draws them.
TEST_F(EngineFixture, APreloadedTextureIsReadAtTheRequest)
{
    fixtures::TempDir install;
    std::string why;
    ASSERT_EQ(tools::WriteTextureCacheFolder(install.Path(), &why), 0) << why;
    CSettings& settings = GetSettings();
    // No separator is put between the two parts, so this needs the install path to end in one.
    std::snprintf(settings.Paths.TextureCachePath, sizeof settings.Paths.TextureCachePath, "%sVrnTextureCache",
                  install.Path().c_str());
    const int32_t savedPreload = settings.Game.PreloadResources;
    // The option is off for the first two requests, so only the flag can make the difference
    // between them.
    settings.Game.PreloadResources = 0;
    ASSERT_EQ(engine.Attach(nullptr), 1);
    // Gives the texture's first level, or null when there is no texture or no slot. The null
    // checks further down keep a missing level from being taken for an unread one.
    auto firstLevel = [](uint32_t handle) -> CTextureLevel* {
        CEngineTexture* texture = GetEngineTexture(GetEngineTextureIndex(handle));
        return texture && !texture->Slots.empty() ? texture->Slots[0] : nullptr;
    };
    uint32_t later = 0, now = 0, option = 0;
    ASSERT_EQ(engine.LoadResourceByName("Earth", 1, 0, &later, 1, 0), 1);
    ASSERT_EQ(engine.LoadResourceByName("Rock", 1, 0x20000, &now, 1, 0), 1);
    // Switched on only after the other two requests, which shows that the option acts at the time
    // of the request.
    settings.Game.PreloadResources = 1;
    ASSERT_EQ(engine.LoadResourceByName("Gold", 1, 0, &option, 1, 0), 1);
    ASSERT_NE(firstLevel(later), nullptr);
    ASSERT_NE(firstLevel(now), nullptr);
    ASSERT_NE(firstLevel(option), nullptr);
    // The level object is already there. Only its surface is missing until a frame draws the
    // texture.
    EXPECT_EQ(firstLevel(later)->Surface, nullptr);
    EXPECT_NE(firstLevel(now)->Surface, nullptr);
    EXPECT_NE(firstLevel(option)->Surface, nullptr);
    // Detached by hand because the temporary folder ends with this test body, before the fixture's
    // engine does.
    engine.Detach();
    settings.Game.PreloadResources = savedPreload;
    settings.Paths.TextureCachePath[0] = '\0';
}

// A texture made by size takes a surface's picture into its first level.
TEST_F(EngineFixture, UpdateTextureCopiesASurfaceIntoTheFirstLevel)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    uint32_t handle = 0;
    ASSERT_EQ(engine.CreateTexture("Panel", 32, 32, 0, &handle), 1);
    std::vector<uint32_t> pixels(32 * 32, 0xFF336699u);
    QvSurface surface;
    // The surface refers to the vector's memory, so pixels must outlive it. One row is 32 pixels
    // of 4 bytes, 128 bytes.
    surface.Init(QvSize{32, 32}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(pixels.data()), 32 * 4);
    EXPECT_EQ(engine.UpdateTexture(handle, &surface, 0), 1);
    CEngineTexture* texture = GetEngineTexture(GetEngineTextureIndex(handle));
    ASSERT_NE(texture, nullptr);
    ASSERT_FALSE(texture->Slots.empty());
    ASSERT_NE(texture->Slots[0], nullptr);
    EXPECT_NE(texture->Slots[0]->Surface, nullptr) << "the picture is in the level";
    EXPECT_EQ(engine.UpdateTexture(handle, &surface, 1), 1) << "unchanged: kept";
    // Both a missing surface and a handle without a texture are answered with 0.
    EXPECT_EQ(engine.UpdateTexture(handle, nullptr, 0), 0);
    EXPECT_EQ(engine.UpdateTexture(9999, &surface, 0), 0) << "no such texture";
    engine.Detach();
}

TEST_F(EngineFixture, NamesThatDoNotFitAreRefused)
{
    LogCapture log;
    const std::string longName(300, 'x');
    // The engine is not attached here, so the name check has to work without a device. The handle
    // starts at 5 to show that a refusal sets it to 0.
    uint32_t handle = 5;
    EXPECT_EQ(engine.LoadResourceByName(longName.c_str(), 1, 0, &handle, 1, 0), 0);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(engine.LoadResourceByName(longName.c_str(), 6, 0, &handle, 1, 1), 0);
    // One message for the texture and one for the mesh. The count is taken before the calls below,
    // so they play no part in it.
    EXPECT_EQ(log.Count("too long"), 2);
    EXPECT_EQ(GetTextureCount(), 0);

    // With its end mark, unique_Rock needs 12 of the 16 bytes. unique_LongerName would need 18, so
    // it is refused and the output is emptied instead of being cut short.
    char out[16];
    EXPECT_EQ(UniqueResourceName(out, sizeof out, "Rock", 1), 1);
    EXPECT_STREQ(out, "unique_Rock");
    EXPECT_EQ(UniqueResourceName(out, sizeof out, "Rock", 0), 1);
    EXPECT_STREQ(out, "Rock");
    EXPECT_EQ(UniqueResourceName(out, sizeof out, "LongerName", 1), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(EngineFixture, ThePrefixKeepsAtMost31Characters)
{
    // The answer counts the end mark: five letters give 6, a prefix cut to 31 characters gives 32,
    // and null, which clears the prefix, gives 1.
    EXPECT_EQ(engine.SetResourcePrefix("Level"), 6);
    EXPECT_STREQ(engine.GetResourcePrefix(), "Level");
    const std::string longPrefix(40, 'p');
    EXPECT_EQ(engine.SetResourcePrefix(longPrefix.c_str()), 32);
    EXPECT_EQ(std::string(engine.GetResourcePrefix()), std::string(31, 'p'));
    EXPECT_EQ(engine.SetResourcePrefix(nullptr), 1);
    EXPECT_STREQ(engine.GetResourcePrefix(), "");
}

TEST_F(EngineFixture, TheFrameRunsInOrderAndRefusesOutOfOrderCalls)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    EXPECT_EQ(engine.Begin2D(), 0) << "no frame open";
    EXPECT_EQ(engine.EndFrame(), 0);
    // These counters are global and carry over from earlier tests, so the test compares
    // differences.
    const uint32_t stamp = GetEngineFrameTiming().FrameStamp;
    const uint32_t presented = GetEngineFrameTiming().PresentedFrames;
    ASSERT_EQ(engine.BeginFrame(), 1);
    EXPECT_EQ(engine.BeginFrame(), 0) << "a frame is already open";
    RenderTime time{5, 128};
    EXPECT_EQ(engine.RenderFrame(&time), 1);
    EXPECT_EQ(engine.LastTiming.RenderTurn, 5);
    EXPECT_FLOAT_EQ(GetEngineView().SubTurnFraction, 0.5f);
    EXPECT_EQ(engine.Begin2D(), 1);
    EXPECT_EQ(engine.Begin2D(), 0) << "twice in a frame";
    // A refused EndFrame changes nothing. The frame stays open and can still be closed properly
    // after End2D.
    EXPECT_EQ(engine.EndFrame(), 0) << "during the 2-D phase";
    EXPECT_EQ(engine.InFrame, 1);
    EXPECT_EQ(engine.End2D(), 1);
    EXPECT_EQ(engine.End2D(), 0);
    EXPECT_EQ(engine.EndFrame(), 1);
    EXPECT_EQ(engine.InFrame, 0);
    EXPECT_EQ(GetEngineFrameTiming().FrameStamp, stamp + 1);
    EXPECT_EQ(GetEngineFrameTiming().PresentedFrames, presented + 1);
    EXPECT_EQ(engine.FrameCounter, 2);
}

TEST_F(EngineFixture, TheFractionIsClampedToTheTurn)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    // The range is 0 to 256 for one turn: 1278 would be almost five turns and is held at 1, -20 is
    // held at 0, and 64 / 256 gives 0.25.
    for (const auto& [fraction, expected] : {std::pair{1278, 1.0f}, {-20, 0.0f}, {64, 0.25f}}) {
        ASSERT_TRUE(Frame(fraction));
        EXPECT_FLOAT_EQ(GetEngineView().SubTurnFraction, expected) << fraction;
    }
}

TEST_F(EngineFixture, TwoFrameStartsInOneMillisecondCountAsOneApart)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    ASSERT_TRUE(Frame());
    // The test clock stands still, so both frames start in the same millisecond. The gap is taken
    // as 1 ms, which gives 1000 frames a second and avoids a division by zero.
    ASSERT_TRUE(Frame());
    EXPECT_EQ(GetEngineFrameTiming().FramesPerSecond, 1000);
    // 40000 microseconds are 40 ms, so 1000 / 40 = 25.
    clock.micros += 40000;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(GetEngineFrameTiming().FramesPerSecond, 25);
}

TEST_F(EngineFixture, AFailedReinitialisationIsRetriedNextFrame)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    // A mode change re-initialises the device and skips the frame; it fails.
    engine.modeChanged = true;
    engine.failInitialisations = 1;
    // This call uses up both the mode change and the one failure. The retry in the next frame can
    // therefore come only from the DeviceRecreate flag.
    EXPECT_EQ(engine.BeginFrame(), 0);
    EXPECT_EQ(engine.DeviceRecreate, 1) << "kept for the next frame";
    EXPECT_EQ(engine.DeviceReady, 0);
    // The next frame tries again, succeeds and draws.
    EXPECT_TRUE(Frame());
    EXPECT_EQ(engine.DeviceRecreate, 0);
    EXPECT_EQ(engine.DeviceReady, 1);
}

TEST_F(EngineFixture, ALostSurfaceRecreatesTheDeviceAtTheNextFrame)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    ASSERT_EQ(engine.BeginFrame(), 1);
    // The loss is signalled through a global flag in the middle of the frame. EndFrame still
    // succeeds and only passes the request on to the next BeginFrame.
    g_EngineDeviceLost = 1;
    EXPECT_EQ(engine.EndFrame(), 1);
    EXPECT_EQ(engine.DeviceRecreate, 1);
    const int32_t before = engine.initialisations;
    EXPECT_TRUE(Frame());
    EXPECT_EQ(engine.initialisations, before + 1);
    EXPECT_EQ(engine.DeviceRecreate, 0);
}

TEST_F(EngineFixture, FocusLostAndBackBringsTheDeviceBack)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    engine.active = false;
    EXPECT_EQ(engine.BeginFrame(), 0);
    EXPECT_EQ(engine.DeviceReady, 0) << "released while inactive";
    // Taken after the release, so any attempt to bring the device back while the application is
    // inactive would show as a higher count.
    const int32_t before = engine.initialisations;
    EXPECT_EQ(engine.BeginFrame(), 0);
    EXPECT_EQ(engine.initialisations, before) << "not retried while inactive";
    engine.active = true;
    EXPECT_TRUE(Frame()) << "no mode change needed";
    EXPECT_EQ(engine.DeviceReady, 1);
}

TEST_F(EngineFixture, ThePresentConvertsInto16And32BitBackBuffersOnly)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    // A frame whose view leaves the map needs a full clear: black.
    engine.SetBackBuffer(PixelFormatRGB565);
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(engine.LastFullClear);
    EXPECT_EQ(engine.backPixels[0], 0);
    EXPECT_EQ(engine.backPixels.back(), 0);
    // Marks one pixel. It reaches the back buffer only if neither of the next two frames clears
    // the colour buffer.
    engine.ColourBuffer[0] = 0xFF123456u;  // kept: the next frame need not clear
    engine.SetBackBuffer(PixelFormatXRGB8888);
    // Same camera, map all round: no clear; the colour buffer goes out as is.
    view.camera.Target = CFixedVector{32 * 4096, 32 * 4096, 2 * 4096};
    ASSERT_TRUE(Frame());  // the viewport is the same: only the corners decide
    ASSERT_TRUE(Frame());
    EXPECT_FALSE(engine.LastFullClear);
    // The colour is stored with its lowest byte first, so 0xFF123456 appears as 0x56, 0x34, 0x12.
    EXPECT_EQ(engine.backPixels[0], 0x56);
    EXPECT_EQ(engine.backPixels[1], 0x34);
    EXPECT_EQ(engine.backPixels[2], 0x12);

    LogCapture log;
    // Neither an 8-bit nor a 24-bit buffer is written. The frames still count as presented, and
    // the second frame at each depth shows that the message is not repeated.
    for (const QvPixelFormat& format : {PixelFormat8Palette, PixelFormatRGB888}) {
        engine.SetBackBuffer(format);
        const uint32_t presented = GetEngineFrameTiming().PresentedFrames;
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(Frame());
        EXPECT_EQ(GetEngineFrameTiming().PresentedFrames, presented + 2);
        for (uint8_t byte : engine.backPixels)
            ASSERT_EQ(byte, 0xAB) << "nothing written";
    }
    EXPECT_EQ(log.Count("back buffer"), 2) << "one line per depth";

    // A back buffer that cannot be locked loses the picture but not the frame, so the caller's
    // sequence goes on.
    engine.lockFails = true;
    const uint32_t presented = GetEngineFrameTiming().PresentedFrames;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(GetEngineFrameTiming().PresentedFrames, presented + 1) << "the frame counts without a picture";
}

// A 16-bit back buffer takes the dithered conversion, 5-5-5 or 5-6-5 by the
// surface's green mask; a 32-bit one the colour buffer as it is.
TEST_F(EngineFixture, ThePresentDithersInto16BitBackBuffers)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    view.camera.Target = CFixedVector{32 * 4096, 32 * 4096, 2 * 4096};
    ASSERT_TRUE(Frame());  // the first frame clears (a new viewport)
    ASSERT_TRUE(Frame());
    ASSERT_FALSE(engine.LastFullClear);
    // Joins the two bytes of a pixel, low byte first. Rows follow each other without padding, so
    // the offset is y * width + x pixels.
    auto pixel16 = [&](int32_t x, int32_t y) {
        const size_t at = (size_t(y) * size_t(engine.width) + size_t(x)) * 2;
        return uint16_t(engine.backPixels[at] | engine.backPixels[at + 1] << 8);
    };
    // 3 in every channel: 0 where the dither adds 0 to 4, 1 where 5 to 7.
    struct Case {
        int32_t x, y;
        uint16_t expected555, expected565;
    } const cases[] = {
        {0, 0, 0x0000, 0x0000},  // dither 0
        {1, 0, 0x0000, 0x0020},  // 4: green's 6 bits take (3 + 4) >> 2 = 1
        {3, 0, 0x0421, 0x0841},  // 5
        {0, 1, 0x0421, 0x0841},  // 6
        {2, 3, 0x0421, 0x0841},  // 6
        {1, 1, 0x0000, 0x0020},  // 2: (3 + 2) >> 2 = 1
    };
    for (const QvPixelFormat& format : {PixelFormatRGB555, PixelFormatRGB565}) {
        engine.SetBackBuffer(format);
        for (const Case& c : cases)
            engine.ColourBuffer[size_t(c.y) * size_t(engine.width) + size_t(c.x)] = 0xFF030303u;
        // Adding a dither value to 255 would pass the top of the range, so this pixel shows that
        // the sum is held at full white and does not wrap to dark.
        engine.ColourBuffer[size_t(5) * size_t(engine.width) + 7] = 0xFFFFFFFFu;  // white saturates
        ASSERT_TRUE(Frame());
        // A full clear would have wiped the planted pixels and made the comparisons below
        // meaningless.
        ASSERT_FALSE(engine.LastFullClear);
        const bool is555 = format.greenMask == PixelFormatRGB555.greenMask;
        for (const Case& c : cases)
            EXPECT_EQ(pixel16(c.x, c.y), is555 ? c.expected555 : c.expected565) << c.x << "," << c.y;
        EXPECT_EQ(pixel16(7, 5), is555 ? 0x7FFF : 0xFFFF);
    }
}

TEST_F(EngineFixture, ANarrowViewportDrawsNoSceneButPresents)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    view.camera.ViewRight = 32;
    // The scene drawing overwrites this field with the eye's tile, so if -99 is still there
    // afterwards, the scene was skipped.
    GetEngineView().EyeTileX = -99;
    const uint32_t presented = GetEngineFrameTiming().PresentedFrames;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(GetEngineView().EyeTileX, -99) << "the body stopped before the eye's tile";
    EXPECT_EQ(GetEngineFrameTiming().PresentedFrames, presented + 1);
}

TEST_F(EngineFixture, TheMapPanelViewWithoutAPanelSizeDrawsNoScene)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    view.camera.Mode = 7;
    GetEngineView().EyeTileX = -99;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(GetEngineView().EyeTileX, -99);
    view.panelWidth = 640;
    view.panelHeight = 480;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(GetEngineView().View.ProjectionScale, 240.0f);
    // The inset is placed relative to the panel size: at 640 x 480 its left edge is 466 and its
    // bottom 225. The next test doubles the panel and gets 932 and 66 + 384 = 450.
    EXPECT_EQ(GetEngineView().View.ViewportLeft, 466.0f);
    EXPECT_EQ(GetEngineView().View.ViewportBottom, 225.0f);
}

TEST_F(EngineFixture, TheMapPanelViewFramesTheInsetWithTheInterfacesPanelPicture)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    view.camera.Mode = 7;
    view.panelWidth = 1280;
    view.panelHeight = 960;
    view.panelTexture = 0;
    RenderTime time{1, 0};
    ASSERT_TRUE(engine.BeginFrame());
    ASSERT_TRUE(engine.RenderFrame(&time));
    // Looked at between RenderFrame and EndFrame, because the list of frame primitives is empty
    // again once the frame has ended.
    const auto* sprite = dynamic_cast<const CEngine2DSprite*>(GetFramePrimitives());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->X, 932);
    EXPECT_EQ(sprite->Y, 66);
    EXPECT_EQ(sprite->Width, 256);
    EXPECT_EQ(sprite->Height, 384);
    EXPECT_FLOAT_EQ(sprite->Z, 0.5f);
    EXPECT_EQ(sprite->Flags, 0u);
    EXPECT_EQ(engine.In2D, 0) << "the interface's own 2-D phase is not opened";
    ASSERT_TRUE(engine.Begin2D() && engine.End2D() && engine.EndFrame());
    EXPECT_EQ(GetFramePrimitives(), nullptr);

    // No picture from the interface: nothing is drawn over the inset.
    view.panelTexture = -1;
    ASSERT_TRUE(engine.BeginFrame());
    ASSERT_TRUE(engine.RenderFrame(&time));
    EXPECT_EQ(GetFramePrimitives(), nullptr);
    ASSERT_TRUE(engine.Begin2D() && engine.End2D() && engine.EndFrame());
}

TEST_F(EngineFixture, ACloseCameraCapsTheViewRangeAt32)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    view.camera.ViewRange = 40 * 4096;
    // Flag 1 marks the close camera. Without it the range of 40 tiles is used in full.
    view.camera.ViewFlags = 1;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(GetEngineView().View.ViewRange, 32.0f);
    view.camera.ViewFlags = 0;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(GetEngineView().View.ViewRange, 40.0f);
}

TEST_F(EngineFixture, WorldToScreenProjectsAndSaturates)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    ASSERT_TRUE(Frame());
    int32_t x = 0;
    int32_t y = 0;
    // A point 8 tiles below the eye (game z 0) and one tile east.
    EXPECT_EQ(engine.WorldToScreen(CFixedVector{33 * 4096 + 2048, 32 * 4096 + 2048, 0}, &x, &y), 1);
    EXPECT_EQ(x, 320 + 40);
    EXPECT_EQ(y, 240);
    // The eye itself: depth raised to 0.1, the viewport centre.
    EXPECT_EQ(engine.WorldToScreen(view.camera.Target, &x, &y), 1);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    // Far off to the side and just in front of the eye, with a long lens:
    // saturated.
    view.camera.Zoom = 16 * 4096;
    // The projection uses the view set up by the last frame, so a changed camera takes effect only
    // after another frame has run.
    ASSERT_TRUE(Frame());
    // At the ordinary scale of 320 this point would land near 1.68 billion, still inside the
    // 32-bit range. The longer lens is what pushes it past the limit, where the result must stop
    // at the largest or smallest value.
    EXPECT_EQ(engine.WorldToScreen(CFixedVector{INT32_MAX, INT32_MIN, 8 * 4096}, &x, &y), 1);
    EXPECT_EQ(x, INT32_MAX);
    EXPECT_EQ(y, INT32_MIN);
}

TEST_F(EngineFixture, PicksMeetTheGroundOrNothing)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    ASSERT_TRUE(Frame());
    PickResult pick;
    // 40 pixels off the middle at scale 320 and 6 tiles of depth is 40 / 320 * 6 = 0.75 tiles.
    // Added to the eye's 32.5 this gives 33.25, inside tile 33.
    EXPECT_EQ(engine.PickScreenPoint(320 + 40, 240, 0, pick), 1);
    EXPECT_EQ(pick.Valid, 1);
    // The plane two tiles above the ground lies 6 tiles below the eye.
    EXPECT_EQ(pick.TileX, 33);
    EXPECT_EQ(pick.WorldX, int32_t(33.25f * 4096.0f));
    EXPECT_EQ(pick.TileY, 32);
    // Clamped to the map.
    EXPECT_EQ(engine.PickScreenPoint(-100000, -100000, 0, pick), 1);
    EXPECT_EQ(pick.TileX, 0);
    EXPECT_EQ(pick.WorldX, 0);
    // A camera looking level: the ray never meets the plane ahead.
    view.camera.Orientation = Matrix3{};
    view.camera.Orientation.m[0] = 1.0f;
    view.camera.Orientation.m[5] = 1.0f;  // view z along world y
    view.camera.Orientation.m[7] = -1.0f;
    ASSERT_TRUE(Frame());
    // The call answers 1 even when the ray meets nothing, so callers have to look at Valid or
    // HitKind before using the position.
    EXPECT_EQ(engine.PickScreenPoint(320, 400, 0, pick), 1);
    EXPECT_EQ(pick.Valid, 0);
    EXPECT_EQ(pick.HitKind, kPickNothing);
    GroundPoint ground;
    EXPECT_FALSE(ScreenToGround(0.0f, 320.0f, 400.0f, ground)) << "below the middle the ray rises";
    EXPECT_TRUE(engine.IsFullClearNeeded()) << "a corner above the horizon";
}

TEST_F(EngineFixture, TheEngineClaimsThreeCommandTypesAndClampsTheAmbientLight)
{
    EXPECT_EQ(engine.HandlesWorldMessage(87), 1);
    EXPECT_EQ(engine.HandlesWorldMessage(103), 1);
    EXPECT_EQ(engine.HandlesWorldMessage(104), 1);
    EXPECT_EQ(engine.HandlesWorldMessage(86), 0);
    CVideoSettings& video = GetSettings().Video;
    const int32_t saved = video.AmbientLight;
    // The level is the parameter divided by 4096, held between 0 and 0.5: 9000 would be about 2.2
    // and becomes 0.5, while 1024 gives 0.25. The engine holds it times 255, and the setting holds
    // it as 4096ths shifted up by 12 bits.
    for (const auto& [param, level] : {std::pair{-9000, 0.0f}, {9000, 0.5f}, {1024, 0.25f}}) {
        video.AmbientLight = 0;  // each command reads the setting the last one wrote
        PlayerCommand command;
        command.Type = 87;
        command.Param1 = param;
        EXPECT_EQ(engine.ProcessWorldMessage(command), 1);
        EXPECT_FLOAT_EQ(engine.AmbientLight[0], level * 255.0f) << param;
        EXPECT_EQ(video.AmbientLight, int32_t(std::lround(level * 4096.0f)) << 12) << "written back";
    }
    video.AmbientLight = saved;
    PlayerCommand ignored;
    ignored.Type = 104;
    EXPECT_EQ(engine.ProcessWorldMessage(ignored), 1);
    // A rectangle far outside the map is clipped, not walked.
    GameMessage area;
    // Walked tile by tile, this rectangle would cover nearly four billion tiles, so the message
    // has to be cut to the 64 x 64 map first.
    area.Id = 6;
    area.Param1 = PackTileWord(-30000, -30000);
    area.Param2 = PackTileWord(0x7FFF, 0x7FFF);
    EXPECT_EQ(engine.ProcessEngineMessage(area), 1);
}

TEST_F(EngineFixture, ADeviceReleasedInsideAFrameEndsItSafely)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    ASSERT_EQ(engine.BeginFrame(), 1);
    // The frame that is already open can still be drawn and closed with success, so the caller
    // need not treat this case apart. The lost device shows only at the next BeginFrame.
    engine.ReleaseDevice();  // the display's mode change begins mid-frame
    RenderTime time{1, 0};
    EXPECT_EQ(engine.RenderFrame(&time), 1);
    EXPECT_EQ(engine.EndFrame(), 1);
    EXPECT_EQ(engine.BeginFrame(), 0) << "no device until it is initialised again";
}

TEST_F(EngineFixture, DeviceSetUpMakesTheShadowTexturesAndEveryFrameAdaptsTheRadiusAndRestartsThem)
{
    ASSERT_EQ(engine.Attach(nullptr), 1);
    ShadowState& shadows = GetShadowState();
    for (int32_t i = 0; i < kDynamicShadowTextures; ++i)
        ASSERT_NE(GetEngineTexture(shadows.DynamicTextures[i]), nullptr) << i;
    // Set-up also installs the function that selects the shadow lights.
    EXPECT_EQ(GetShadowOperations().SelectShadowLights, &SelectShadowLights);
    EXPECT_EQ(shadows.Radius, 2.5f);
    // Two shadows move the counter away from 0, so the reset made by the next frame can be seen.
    BeginDynamicShadow();
    BeginDynamicShadow();
    // Ten frames a second: the radius shrinks by 0.1 a frame; every frame
    // starts again from dynamic texture 0.
    ASSERT_TRUE(Frame());
    // Read after one frame, because the frame rate is only under the test's control from here on.
    const float first = shadows.Radius;
    for (int32_t frame = 0; frame < 3; ++frame) {
        // 100000 microseconds are 100 ms, ten frames a second, which is slow enough for the radius
        // to shrink.
        clock.micros += 100000;
        ASSERT_TRUE(Frame());
        EXPECT_EQ(shadows.DynamicCounter, 0);
    }
    // Three frames take off 3 * 0.1, and the radius does not go below zero. The tolerance covers
    // the rounding of repeated subtraction.
    EXPECT_NEAR(shadows.Radius, std::max(first - 0.3f, 0.0f), 1e-5f);
}
