// Sample1 (or another sample level) as the program shows it, for the
// in-game interface's pictures: the
// game component with the real game manager, world, bridge, software engine
// and interface, in a window of the display backend the test chose (the
// headless one for the committed pictures, SDL2 under Xvfb for their
// real-window twin), on a manual clock, with the sample data set written
// as deeps_makedata writes it. A frame is read back as the window was
// presented, software pointer included.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineResources.h"
#include "engine/GoldenPicture.h"
#include "engine/PCEngineInterface.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/InjectedPointer.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Bridge.h"
#include "game/loop/GameComponent.h"
#include "game/loop/GameManager.h"
#include "game/loop/LocalCommunication.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/support/WorldTestSupport.h"
#include "game/world/World.h"
#include "library/DataPaths.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/Screen.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "sound/SoundSystem.h"
#include "tools/LanguageFolder.h"
#include "tools/SampleCameraPaths.h"
#include "tools/SampleEffects.h"
#include "tools/SampleImages.h"
#include "tools/SampleLevel.h"
#include "tools/Sample2Level.h"
#include "tools/SampleMeshes.h"
#include "tools/TextureCacheFolder.h"

namespace uiscreen {

// The frames each picture is taken after (40 ms each on the manual clock)
// and the game turn they reach.
inline constexpr int32_t kInterfaceScreenFrames = 30;
inline constexpr uint32_t kInterfaceScreenTurn = 6;

// The committed pictures of the interface over Sample1.
inline std::string InterfaceScreenGoldenFolder() { return fixtures::SourcePath("tests/game/pc/InterfaceScreenGolden"); }

// The sample data set, made once a test program: the English texts and
// fonts, the levels' files, the texture cache, meshes, images (the cursor
// pictures among them), camera paths and effects. Empty on failure, with
// the reason in *why.
inline const std::string& InterfaceScreenData(std::string* why)
{
    static std::string reason;
    static const std::unique_ptr<fixtures::TempDir> folder = [] {
        auto made = std::make_unique<fixtures::TempDir>();
        const std::filesystem::path root(made->Path());
        std::string whyNot;
        if (tools::MakeEnglishLanguageFolder(root / "data" / "Text" / "English", tools::kDefaultFontFolder,
                                             &whyNot) != 0 ||
            tools::WriteSampleLevel(root, &whyNot) != 0 || tools::WriteTextureCacheFolder(root, &whyNot) != 0 ||
            tools::WriteSampleMeshes(root, &whyNot) != 0 || tools::WriteSampleImages(root, &whyNot) != 0 ||
            tools::WriteSampleCameraPaths(root, &whyNot) != 0 || tools::WriteSampleEffects(root, &whyNot) != 0) {
            reason = whyNot;
            return std::unique_ptr<fixtures::TempDir>();
        }
        return made;
    }();
    static const std::string empty;
    if (why)
        *why = reason;
    return folder ? folder->Path() : empty;
}

// The program's interface, noting its frames.
class ScreenInterface : public CDefaultPlayerInterface {
public:
    int32_t ProcessInput(int32_t active) override
    {
        ++frames;
        const int32_t result = CDefaultPlayerInterface::ProcessInput(active);
        // The commands of the frame noted (and left queued for the turn).
        if (GameManager) {
            std::vector<PlayerCommand> queued;
            PlayerCommand command;
            while (GameManager->CommandRing.Pop(&command))
                queued.push_back(command);
            for (const PlayerCommand& c : queued) {
                GameManager->CommandRing.Push(c);
                issued.push_back(c);
            }
        }
        return result;
    }
    int32_t frames = 0;
    std::vector<PlayerCommand> issued;
};

class InterfaceScreenFixture : public ::testing::Test {
protected:
    // The frame's length on the manual clock (ms); set before the start.
    int32_t frameMs = 40;

    // Opens the display at width x height in a window (of SDL2 when
    // realWindow is set, of the headless backend otherwise) and starts
    // Sample1; false (with a failure noted) when a step fails.
    bool StartSample1(int32_t width, int32_t height)
    {
        return StartLevel(width, height, u"Sample1", tools::MakeSampleLevelFiles());
    }

    // As StartSample1, with Sample2 (players 3, 4 and 5: two other ruling
    // players beside the local player 3).
    bool StartSample2(int32_t width, int32_t height)
    {
        return StartLevel(width, height, u"Sample2", tools::MakeSample2LevelFiles());
    }

    // The start of a level whose files are levelFiles, named level.
    bool StartLevel(int32_t width, int32_t height, const char16_t* level, const fixtures::LevelFileSet& levelFiles)
    {
        if (realWindow && !platform::SelectDisplayBackend(platform::DisplayBackend::Sdl)) {
            ADD_FAILURE() << "SDL2 cannot open the display";
            return false;
        }
        std::string why;
        const std::string& data = InterfaceScreenData(&why);
        EXPECT_FALSE(data.empty()) << why;
        if (data.empty())
            return false;
        // The input as a fresh program has it: no button or key held over
        // from a test before.
        ResetInputSystem();
        platform::ResetInputState();
        clock.emplace(uint64_t(7000) * 1000);
        InitTimer();
        // A fixed weekday afternoon: what the level shows must not depend on
        // the day the test runs (clock notices, the moon).
        platform::SetLocalTimeOverride([] { return gametest::FixedWeekdayAfternoon(); });
        timeFixed = true;
        CSettings& settings = GetSettings();
        CGameSettings& game = settings.Game;
        saved = {game.GameMode, game.FrontEndActive, game.FrontEnd2D, game.LocalPlayerNumber,
                 game.GenerateSpecials, settings.Video.ScreenWidth, settings.Video.ScreenHeight,
                 settings.Video.ScreenDepth, settings.Video.ScreenWindowed, settings.Video.EngineId,
                 settings.Video.SavedEngineId, settings.Video.SoftwareFilter, settings.Video.ShadowLevel};
        // The player's options as a fresh install has them: the view's
        // scrolling and turning and the tabs and tooltips follow them.
        CPlayerSettings& player = settings.Player;
        savedPlayer = {player.InvertMouse, player.AlternativeScroll, player.MouseSensitivity,
                       player.ScrollSpeed, player.MessageTabsEnabled, player.WorldTooltipsEnabled};
        player.InvertMouse = 0;
        player.AlternativeScroll = 0;
        player.MouseSensitivity = 2;
        player.ScrollSpeed = 10;
        player.MessageTabsEnabled = 1;
        player.WorldTooltipsEnabled = 1;
        savedLevel = game.LevelName;
        savedCache = settings.Paths.TextureCachePath;
        restore = true;
        game.GameMode = 1;
        game.FrontEndActive = 0;
        game.FrontEnd2D = 0;
        game.FrontEndRequested = 0;
        game.ExitRequested = 0;
        game.LocalPlayerNumber = 3;
        game.GenerateSpecials = 0;
        game.SetLevelName(level);
        settings.Video.ScreenWidth = width;
        settings.Video.ScreenHeight = height;
        settings.Video.ScreenDepth = 16;
        settings.Video.ScreenWindowed = 1;
        settings.Video.EngineId = kEngineSoftware3DMmx;
        settings.Video.SavedEngineId = 0;
        settings.Video.SoftwareFilter = 0;
        // Shadows as a fresh install draws them.
        settings.Video.ShadowLevel = 1;
        std::snprintf(settings.Paths.TextureCachePath, sizeof settings.Paths.TextureCachePath, "%sVrnTextureCache",
                      data.c_str());
        int32_t result = 0;
        MountWadArchive(&result, settings.Paths.MeshFiles, "%sdata\\Meshes.Wad", data.c_str());
        MountWadArchive(&result, settings.Paths.EngineTextureFiles, "%sdata\\EngineTextures.wad", data.c_str());
        MountWadArchive(&result, settings.Paths.SpriteFiles, "%sdata\\Sprite.Wad", data.c_str());
        MountWadArchive(&result, settings.Paths.PathFiles, "%sdata\\Paths.wad", data.c_str());
        mounted = true;
        textFolder = data + "data/Text";
        SetTextFolder(textFolder.c_str());
        SetTextLanguageNameSource([] { return "English"; });
        EXPECT_EQ(OpenTextSystem(), 1);
        textOpen = true;
        ResetDisplayDeviceTable();
        if (GetDisplay().Open() != 1) {
            ADD_FAILURE() << "the display did not open";
            return false;
        }
        displayOpen = true;
        // The window as the player's focus leaves it: active (without a
        // window manager nothing else activates it).
        platform::PostWindowMessage(GetMainWindow(), platform::WM_ACTIVATE, platform::WA_ACTIVE, 0);
        PumpMessages();
        if (!levelFiles.WriteAll(environment.Folder())) {
            ADD_FAILURE() << "the level files were not written";
            return false;
        }
        ReleaseEngineResources();
        SetCloseRequested(0);
        SetSoundSystem(useSoundDouble ? &sound : nullptr);
        component.Parts.Bridge = &bridge;
        component.Parts.Engine3D = &engine3D;
        component.Parts.LocalTurnSource = &source;
        component.Parts.NetworkTurnSource = &network;
        component.Parts.World = &world;
        component.Parts.PlayerInterface = &ui;
        component.MaxFramesPerSecond = 0;
        EXPECT_EQ(component.Enter(), 1);
        entered = true;
        if (component.StartGame() != 1) {
            std::string name;
            for (const char16_t* c = level; *c; ++c)
                name.push_back(char(*c));
            ADD_FAILURE() << name << " did not start: " << component.GetStartFailure() << "\n"
                          << environment.ReadMessageLog();
            return false;
        }
        started = true;
        return true;
    }

    // Ends Sample1's game and leaves the component before the test ends,
    // so that another world may run in the same test.
    void EndSample1()
    {
        if (started)
            component.EndGame();
        if (entered)
            component.Leave();
        started = entered = false;
    }

    // Frames of frameMs on the manual clock.
    void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            clock->AdvanceMilliseconds(uint32_t(frameMs));
            component.RunFrameStep();
        }
    }

    // The pointer to a screen pixel by injected input. In the real window
    // the X pointer is first taken out of the window (to the X screen's far
    // corner, outside an 800 x 600 window that the server places in the
    // middle of a larger screen), so that no motion of its own moves the
    // game's pointer after the injected one.
    void PointTo(int32_t x, int32_t y)
    {
        if (realWindow) {
            ASSERT_EQ(std::system("xdotool mousemove --sync 4000 4000 >/dev/null 2>&1"), 0)
                << "xdotool is needed to move the X pointer away";
            for (int32_t pump = 0; pump < 10; ++pump) {
                PumpMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        EXPECT_TRUE(fixtures::MovePointerTo(x, y));
    }

    // The window's last presented frame as ARGB rows.
    static goldentest::Picture Presented()
    {
        goldentest::Picture picture;
        platform::PresentedFrame frame;
        if (!platform::GetPresentedFrame(GetScreenWindow(), frame))
            return picture;
        picture.width = frame.width;
        picture.height = frame.height;
        picture.pixels.reserve(frame.pixels.size());
        for (uint32_t p : frame.pixels)
            picture.pixels.push_back(p | 0xFF000000u);
        return picture;
    }

    void TearDown() override
    {
        if (started)
            component.EndGame();
        if (entered)
            component.Leave();
        SetSoundSystem(nullptr);
        SetCloseRequested(0);
        ReleaseEngineResources();
        if (displayOpen)
            GetDisplay().Close();
        if (realWindow)
            platform::SelectDisplayBackend(platform::DisplayBackend::Headless);
        ResetDisplayDeviceTable();
        // The pointer's injected moves and the input's state go with the
        // window, so that the next test's pointer starts afresh.
        ResetInputSystem();
        platform::ResetInputState();
        if (textOpen) {
            CloseTextSystem();
            SetTextLanguageNameSource(nullptr);
            SetTextFolder(nullptr);
        }
        CSettings& settings = GetSettings();
        if (mounted) {
            settings.Paths.MeshFiles.UnmountAll();
            settings.Paths.EngineTextureFiles.UnmountAll();
            settings.Paths.SpriteFiles.UnmountAll();
            settings.Paths.PathFiles.UnmountAll();
        }
        if (restore) {
            CGameSettings& game = settings.Game;
            game.GameMode = saved[0];
            game.FrontEndActive = saved[1];
            game.FrontEnd2D = saved[2];
            game.LocalPlayerNumber = saved[3];
            game.GenerateSpecials = saved[4];
            game.SetLevelName(savedLevel.c_str());
            settings.Video.ScreenWidth = saved[5];
            settings.Video.ScreenHeight = saved[6];
            settings.Video.ScreenDepth = saved[7];
            settings.Video.ScreenWindowed = saved[8];
            settings.Video.EngineId = saved[9];
            settings.Video.SavedEngineId = saved[10];
            settings.Video.SoftwareFilter = saved[11];
            settings.Video.ShadowLevel = saved[12];
            std::snprintf(settings.Paths.TextureCachePath, sizeof settings.Paths.TextureCachePath, "%s",
                          savedCache.c_str());
            CPlayerSettings& player = settings.Player;
            player.InvertMouse = savedPlayer[0];
            player.AlternativeScroll = savedPlayer[1];
            player.MouseSensitivity = savedPlayer[2];
            player.ScrollSpeed = savedPlayer[3];
            player.MessageTabsEnabled = savedPlayer[4];
            player.WorldTooltipsEnabled = savedPlayer[5];
        }
        if (timeFixed)
            platform::SetLocalTimeOverride({});
        clock.reset();
        InitTimer();
    }

    // The real SDL2 window instead of the headless one; set before the start.
    bool realWindow = false;
    // The recording sound double instead of the program's (silent) sound
    // system; set before the start.
    bool useSoundDouble = true;
    gametest::WorldEnvironment environment;
    std::optional<platform::ManualClock> clock;
    CBridge bridge;
    CPCEngineInterface engine3D;
    CLocalCommunication source;
    CLocalCommunication network;
    CWorld world;
    ScreenInterface ui;
    gametest::RecordingSound sound;
    CGameComponent component;

private:
    std::vector<int32_t> saved;
    std::vector<int32_t> savedPlayer;
    std::u16string savedLevel;
    std::string savedCache;
    std::string textFolder;
    bool timeFixed = false, restore = false, mounted = false, textOpen = false, displayOpen = false, entered = false, started = false;
};

} // namespace uiscreen
