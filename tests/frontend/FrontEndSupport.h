#pragma once
// The front end's test set-up: a headless 640 x 480 display with its input
// system (the GUI tests' fixture), a manual clock, the campaign progress and
// game settings saved and restored, and the flat front end entered by
// itself (not over the game component).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fixtures/InjectedPointer.h"
#include "fixtures/TempDir.h"
#include "frontend/FrontEndArt.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndNavigation.h"
#include <chrono>
#include <thread>

#include "game/gui/GadgetSounds.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "library/LibraryCore.h"
#include "library/RegistryKey.h"
#include "library/SettingsKeys.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/WadFileStorage.h"
#include "platform/Clock.h"
#include "tools/FrontEndPictures.h"
#include "tools/LanguageFolder.h"

namespace fetest {

// The sample English texts and the sample front-end archive as the tools
// make them, made once per run.
struct FrontEndSampleData {
    fixtures::TempDir folder;
    bool made = false;
    std::string why;
    FrontEndSampleData()
    {
        made = tools::MakeEnglishLanguageFolder(std::filesystem::path(folder.Path()) / "English",
                                                tools::kDefaultFontFolder, &why) == 0 &&
               tools::WriteFrontEndWad(folder.Path(), &why) == 0;
    }
    std::string Wad() const { return folder.Path() + "/data/FrontEnd.wad"; }
};

inline FrontEndSampleData& SampleData()
{
    static FrontEndSampleData data;
    return data;
}

inline const char* SampleLanguageName()
{
    return "English";
}

inline bool NeverMinimised()
{
    return false;
}

// A headless display at 640 x 480 with its input system; input injected
// through the platform devices.
class FrontEndDisplayFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CVideoSettings& video = GetSettings().Video;
        m_savedVideo[0] = video.ScreenWidth;
        m_savedVideo[1] = video.ScreenHeight;
        m_savedVideo[2] = video.ScreenDepth;
        m_savedVideo[3] = video.ScreenWindowed;
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        ASSERT_EQ(GetDisplay().Open(), 1);
        ResetGadgetSoundBanks();
    }
    void TearDown() override
    {
        ResetGadgetSoundBanks();
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = m_savedVideo[0];
        video.ScreenHeight = m_savedVideo[1];
        video.ScreenDepth = m_savedVideo[2];
        video.ScreenWindowed = m_savedVideo[3];
    }

    static bool WaitUntil(bool (*condition)(int32_t, int32_t), int32_t a, int32_t b)
    {
        return fixtures::WaitUntil(condition, a, b);
    }

    // Moves the pointer to a screen pixel by injected movement.
    static void MoveTo(int32_t x, int32_t y) { ASSERT_TRUE(fixtures::MovePointerTo(x, y)); }

private:
    int32_t m_savedVideo[4] = {};
};

class FrontEndFixture : public FrontEndDisplayFixture {
protected:
    void SetUp() override
    {
        FrontEndDisplayFixture::SetUp();
        clock = std::make_unique<platform::ManualClock>(1000000);
        CSettings& settings = GetSettings();
        std::memcpy(m_status, settings.Player.LevelStatus, sizeof m_status);
        std::memcpy(m_attempts, settings.Player.LevelAttempts, sizeof m_attempts);
        m_levelNumber = settings.Player.LevelNumber;
        m_secret = settings.Player.SecretLevelNumber;
        CGameSettings& game = settings.Game;
        m_game[0] = game.FrontEndActive;
        m_game[1] = game.FrontEnd2D;
        m_game[2] = game.FrontEnd2DPreferred;
        m_game[3] = game.GameMode;
        m_game[4] = game.PreviousGameMode;
        m_game[5] = game.FrontEndRequested;
        m_game[6] = game.LocalPlayerNumber;
        m_game[7] = game.LoadSavedGame;
        game.FrontEndActive = 0;
        game.FrontEnd2DPreferred = 1;
        // The Game and Player groups' keys, so that "NewCampaign" can be stored: 0, an
        // ongoing campaign.
        {
            QvRegistryKey product, configuration, group, playerGroup;
            if (product.OpenMakerKey(kProductKeyName, 1) == 0 &&
                product.CreateSubKey(kConfigurationKeyName, configuration) == 0) {
                configuration.CreateSubKey(kGameGroupKeyName, group);
                configuration.CreateSubKey(kPlayerGroupKeyName, playerGroup);
            }
        }
        game.SetNewCampaign(0);
        SetCloseRequested(0);
        frontEnd().IsMinimised = NeverMinimised;
        frontEnd().ClearExit();
    }
    void TearDown() override
    {
        CFrontEndComponent& fe = frontEnd();
        if (fe.Entered)
            fe.Leave();
        if (m_sampleOpen) {
            CloseTextSystem();
            SetTextLanguageNameSource(nullptr);
            SetTextFolder(nullptr);
            GetSettings().Paths.FrontEndFiles.UnmountAll();
            m_sampleOpen = false;
        }
        fe.ClearExit();
        fe.IsMinimised = nullptr;
        fe.FrontEndState = 0;
        fe.OnceOnlyMessageShown = 0;
        fe.SavedGames.clear();
        SetCloseRequested(0);
        CSettings& settings = GetSettings();
        std::memcpy(settings.Player.LevelStatus, m_status, sizeof m_status);
        std::memcpy(settings.Player.LevelAttempts, m_attempts, sizeof m_attempts);
        settings.Player.LevelNumber = m_levelNumber;
        settings.Player.SecretLevelNumber = m_secret;
        CGameSettings& game = settings.Game;
        game.FrontEndActive = m_game[0];
        game.FrontEnd2D = m_game[1];
        game.FrontEnd2DPreferred = m_game[2];
        game.GameMode = m_game[3];
        game.PreviousGameMode = m_game[4];
        game.FrontEndRequested = m_game[5];
        game.LocalPlayerNumber = m_game[6];
        game.LoadSavedGame = m_game[7];
        clock.reset();
        FrontEndDisplayFixture::TearDown();
    }

    static CFrontEndComponent& frontEnd() { return GetFrontEndComponent(); }

    // The sample English texts open and the sample front-end archive
    // mounted as the front end's art, until TearDown.
    void UseSampleData()
    {
        FrontEndSampleData& data = SampleData();
        ASSERT_TRUE(data.made) << data.why;
        SetTextFolder(data.folder.Path().c_str());
        SetTextLanguageNameSource(SampleLanguageName);
        ASSERT_EQ(OpenTextSystem(), 1);
        CFileManager& files = GetSettings().Paths.FrontEndFiles;
        files.UnmountAll();
        QvWadFileStorage storage;
        int32_t result = -1;
        ASSERT_EQ(storage.Open(&result, data.Wad().c_str(), 0), 0);
        files.Mount(&result, storage);
        m_sampleOpen = true;
    }

    // The pointer over the middle of a menu button's label (its hit box as
    // last built).
    void PointAtLabel(int32_t window, int32_t key)
    {
        CButton* gadget = Gadget(window, key);
        ASSERT_NE(gadget, nullptr);
        const int32_t slot = (gadget->Options >> 16) & 0xFFFF;
        const MenuLabel& label = GetFrontEndArt().Labels[slot][gadget->Arg3 & 0xFFFF];
        ASSERT_EQ(label.Built, 1);
        MoveTo((label.Hit.left + label.Hit.right) / 2, (label.Hit.top + label.Hit.bottom) / 2);
    }

    // Init and Enter with the given entry window; the intro is taken as
    // shown unless asked for.
    void EnterWith(int32_t entry, bool intro = false)
    {
        CFrontEndComponent& fe = frontEnd();
        ASSERT_EQ(fe.Init(), 1);
        FrontEndEntryWindow() = entry;
        fe.IntroShown = intro ? 0 : 1;
        ASSERT_EQ(fe.Enter(), 1);
    }

    // One iteration of the loop, after the frame interval has passed.
    void Frame(int32_t count = 1)
    {
        for (int32_t i = 0; i < count; ++i) {
            clock->AdvanceMilliseconds(kFrontEndDrawIntervalMs);
            frontEnd().RunIteration();
        }
    }

    bool Visible(int32_t id) const
    {
        CWindow* window = frontEnd().Gui.FindWindow(id);
        return window && window->Visible;
    }
    int32_t VisibleWindowId() const
    {
        CWindow* window = frontEnd().FindVisibleWindow();
        return window ? window->Id : 0;
    }

    CButton* Gadget(int32_t window, int32_t key) const
    {
        CWindow* found = frontEnd().Gui.FindWindow(window);
        for (CButton* gadget = found ? found->FirstGadget : nullptr; gadget; gadget = gadget->Next)
            if (gadget->KeyId == key)
                return gadget;
        return nullptr;
    }

    // The pointer over a gadget (screen pixels of its centre).
    void PointAt(int32_t window, int32_t key)
    {
        CButton* gadget = Gadget(window, key);
        ASSERT_NE(gadget, nullptr);
        QvRect rect;
        gadget->GetScreenRect(rect);
        MoveTo((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }

    // A left press and release, each handed over by one loop iteration
    // without a draw between them (the clock does not move).
    void PressAndRelease()
    {
        for (bool down : {true, false}) {
            platform::InjectMouseButton(0, down);
            ASSERT_TRUE(WaitUntil([](int32_t n, int32_t) { return GetPendingInputCount() >= uint32_t(n); }, 1, 0));
            frontEnd().RunIteration();
        }
    }

    // Shows the window by the state machine's route to it.
    void ShowMainMenu()
    {
        EnterWith(1);
        Frame(2);
        ASSERT_TRUE(Visible(1));
    }

    std::unique_ptr<platform::ManualClock> clock;

private:
    int32_t m_status[CPlayerSettings::kCampaignLevels] = {};
    int32_t m_attempts[CPlayerSettings::kCampaignLevels] = {};
    uint8_t m_levelNumber = 1;
    int32_t m_secret = 0;
    int32_t m_game[8] = {};
    bool m_sampleOpen = false;
};

} // namespace fetest
