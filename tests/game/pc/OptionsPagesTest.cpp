// The in-game options menu: opening and closing with the pause commands,
// the event window and the objective page, the value lines' cycles, the
// sliders (an untouched page writes nothing), the volume previews, the key
// capture and the user camera pages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/bridge/Camera.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/loop/GameManager.h"
#include "game/loop/LocalCommunication.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/pc/InGameWindowTable.h"
#include "game/players/Player.h"
#include "game/support/TestWorld.h"
#include "game/support/WorldDoubles.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/KeyBinding.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "sound/SysCommand.h"

namespace {

// Calls the options menu's press and frame handlers directly on an interface built from the
// in-game window table, without running a game loop. Tests set gadget or settings state, call a
// handler, and then read the outcome from three places: the global settings, the manager's command
// ring, and the lists kept by the sound and engine doubles. The settings, display, input and sound
// system are process-wide, so the fixture saves or resets what it changes and puts it back
// afterwards. Reading the ring empties it, so the order of checks within a test matters.
class OptionsPagesWorld : public gametest::TestWorld {
public:
    // Answers for the one player's tag and gives null for other tags. The fixture copies the same
    // tag into LocalPlayer, so the interface's lookups of its own player succeed.
    CPlayer* GetPlayer(uint16_t tag) override { return tag == player.TagId ? &player : nullptr; }
    CPlayer player;
};

// Plays with handles and records every stop and setting it is asked for.
class OptionsPagesSound : public gametest::RecordingSound {
public:
    SoundHandle PlaySound(SoundHandle handle, SoundBankHandle bank, int32_t sample) override
    {
        played.push_back(Played{handle, bank, sample, 0, 0, 0});
        // The counter moves on with each play, so two sounds get different handles and a later
        // stop can be matched to the play that started it.
        return nextHandle++;
    }
    int32_t* ExecuteCommand(int32_t* result, const QvSysCommand& command) override
    {
        // The command is recorded before the result pointer is looked at, so a caller that passes
        // null for the result still leaves an entry.
        commandValues.push_back({int32_t(command.CommandKind), command.Value});
        if (result)
            *result = eaxAnswer;
        return result;
    }
    std::vector<int32_t> Samples() const
    {
        std::vector<int32_t> out;
        for (const Played& p : played)
            out.push_back(p.sample);
        return out;
    }
    // Filters the recorded commands down to the stops and returns their handles in the order they
    // were issued. The list grows over the whole test; nothing clears it.
    std::vector<uint32_t> Stopped() const
    {
        std::vector<uint32_t> out;
        for (const auto& c : commandValues)
            if (c.first == int32_t(QvSysCommand::Kind::StopHandle))
                out.push_back(c.second);
        return out;
    }
    std::vector<std::pair<int32_t, uint32_t>> commandValues;
    // Written as the result of whatever command is executed, not just one kind. A test sets it
    // before calling the handler whose query it should answer.
    int32_t eaxAnswer = 0;
};

class OptionsPagesEngine : public gametest::RecordingEngine {
public:
    void SetGamma(float gamma) override { gammas.push_back(gamma); }
    int32_t IsGammaControlAvailable() override { return gammaAvailable; }
    void SetEnvironmentMapping(int32_t value) override { mappings.push_back(value); }
    int32_t GetCameraMode() override { return cameraMode; }
    // Hands out the double's own camera, so a test can write a distance and angles into it and let
    // the store handler read them back.
    CCamera* GetCamera() override { return &camera; }
    std::vector<float> gammas;
    std::vector<int32_t> mappings;
    int32_t gammaAvailable = 1;
    int32_t cameraMode = 4;
    CCamera camera;
};

class OptionsPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the display is opened, so that Open works with a known desktop and
        // not with the machine's own. TearDown sets the override back to zeros after closing.
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CVideoSettings& video = GetSettings().Video;
        // These five fields are saved here and not in SaveSettings because they are overwritten
        // before the display opens, while SaveSettings runs after that.
        savedVideo[0] = video.ScreenWidth;
        savedVideo[1] = video.ScreenHeight;
        savedVideo[2] = video.ScreenDepth;
        savedVideo[3] = video.ScreenWindowed;
        savedVideo[4] = video.EngineId;
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        video.EngineId = 3;
        ASSERT_EQ(GetDisplay().Open(), 1);
        // Runs before GameMode is forced to 1 below; saved any later, the test's own mode would be
        // what RestoreSettings puts back.
        SaveSettings();
        SetSoundSystem(&sound);
        manager.World = &world;
        manager.Engine = &engine;
        face = std::make_unique<CDefaultPlayerInterface>();
        face->GameManager = &manager;
        face->World = &world;
        face->LocalPlayer = world.player.TagId;
        // The interface pointer given here is the same one the tests pass as the last argument of
        // the handlers. Window ids such as 22 or 40 in the tests are looked up in the GUI this
        // call builds.
        ASSERT_EQ(face->Gui.CreateFromTable(GetInGameWindowTable(), face.get()), 1);
        GetSettings().Game.GameMode = 1;
    }
    void TearDown() override
    {
        // Gadgets go first, while the interface that holds the GUI still exists; the interface is
        // then destroyed before its sound system and display are taken away.
        face->Gui.DeleteGadgets();
        face.reset();
        SetSoundSystem(nullptr);
        RestoreSettings();
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = savedVideo[0];
        video.ScreenHeight = savedVideo[1];
        video.ScreenDepth = savedVideo[2];
        video.ScreenWindowed = savedVideo[3];
        video.EngineId = savedVideo[4];
    }
    void SaveSettings()
    {
        const CSettings& s = GetSettings();
        gameMode = s.Game.GameMode;
        gameSpeed = s.Game.GameSpeed;
        sound_[0] = s.Sound.SpeechVolume;
        sound_[1] = s.Sound.SoundQuality;
        gamma = s.Video.GammaLevel;
        shadow = s.Video.ShadowLevel;
        texture = s.Video.TextureReductionLevel;
        water = s.Video.TranslucentWater;
        mapping = s.Video.EnvironmentMapping;
        scroll = s.Player.ScrollSpeed;
        sensitivity = s.Player.MouseSensitivity;
        std::memcpy(cameras, s.Player.UserCameras, sizeof cameras);
        // The byte count comes from the local copy, whose type is taken from the settings field
        // itself, so a change to the key table's size carries over to both the save and the
        // restore.
        std::memcpy(keys, s.Player.KeyTable, sizeof keys);
    }
    void RestoreSettings()
    {
        CSettings& s = GetSettings();
        s.Game.GameMode = gameMode;
        s.Game.GameSpeed = gameSpeed;
        s.Sound.SpeechVolume = sound_[0];
        s.Sound.SoundQuality = sound_[1];
        s.Video.GammaLevel = gamma;
        s.Video.ShadowLevel = shadow;
        s.Video.TextureReductionLevel = texture;
        s.Video.TranslucentWater = water;
        s.Video.EnvironmentMapping = mapping;
        s.Player.ScrollSpeed = scroll;
        s.Player.MouseSensitivity = sensitivity;
        std::memcpy(s.Player.UserCameras, cameras, sizeof cameras);
        std::memcpy(s.Player.KeyTable, keys, sizeof keys);
    }
    // Pops until the ring is empty and writes each command as type, colon, first parameter: type
    // 92 with parameter 1 becomes "92:1". Because it drains, a second call returns just what was
    // queued in between.
    std::vector<std::string> Issued()
    {
        std::vector<std::string> out;
        PlayerCommand c;
        while (manager.CommandRing.Pop(&c))
            out.push_back(std::to_string(c.Type) + ":" + std::to_string(c.Param1));
        return out;
    }
    CWindow* Window(int32_t id) { return face->Gui.FindWindow(id); }
    // Follows the Next links n times from the window's first gadget, so 0 is the first one. Gives
    // null when the chain is shorter, but the window id itself must exist. Adding a gadget to a
    // window shifts the numbers used in the tests.
    CButton* Gadget(int32_t window, int32_t n)
    {
        CButton* g = Window(window)->FirstGadget;
        for (int32_t i = 0; g && i < n; ++i)
            g = g->Next;
        return g;
    }
    // The cast is unchecked: the caller must name a position that really holds a slider, such as 2
    // in window 26 or 2, 5 and 8 in window 27.
    CVerticalSlider* Slider(int32_t window, int32_t n) { return static_cast<CVerticalSlider*>(Gadget(window, n)); }

    // The world, manager and doubles are declared before the interface that points at them, so
    // they would outlive it even without the explicit reset in TearDown.
    OptionsPagesWorld world;
    CGameManager manager;
    OptionsPagesSound sound;
    OptionsPagesEngine engine;
    std::unique_ptr<CDefaultPlayerInterface> face;
    int32_t savedVideo[5] = {};
    int32_t gameMode = 0, gameSpeed = 0, gamma = 0, shadow = 0, texture = 0, water = 0, mapping = 0, scroll = 0,
            sensitivity = 0;
    int32_t sound_[2] = {};
    uint8_t cameras[CPlayerSettings::kUserCameraBytes] = {};
    decltype(CPlayerSettings::KeyTable) keys;
};

TEST_F(OptionsPagesTest, OpeningPausesASinglePlayerGameAndClosingResumesIt)
{
    CWindow* event = Window(40);
    event->Visible = 1;
    Window(25)->Visible = 1;
    ToggleOptionsMenu(0, 0, face.get());
    EXPECT_EQ(face->OptionsOpen, 1);
    EXPECT_EQ(Window(22)->Visible, 1);
    EXPECT_EQ(Window(25)->Visible, 0);
    EXPECT_EQ(event->Visible, 0);
    // A second press before the pause has reached the game closes the menu:
    // the menu follows its own word, not the paused word.
    ToggleOptionsMenu(0, 0, face.get());
    EXPECT_EQ(face->OptionsOpen, 0);
    EXPECT_EQ(Window(22)->Visible, 0);
    EXPECT_EQ(event->Visible, 1);
    // Nothing drains the ring between the two presses, so the manager's paused word stays 0 and
    // both the pause and the resume are still queued here.
    EXPECT_EQ(Issued(), (std::vector<std::string>{"92:1", "92:0"}));
    // Sample 313 goes with opening the menu and 314 with closing it.
    EXPECT_EQ(sound.Samples(), (std::vector<int32_t>{313, 314}));

    // A game paused already is not paused again; closing resumes it.
    manager.Paused = 1;
    ToggleOptionsMenu(0, 0, face.get());
    ToggleOptionsMenu(0, 0, face.get());
    EXPECT_EQ(Issued(), (std::vector<std::string>{"92:0"}));

    // In a multiplayer game nothing is paused.
    manager.Paused = 0;
    GetSettings().Game.GameMode = 3;
    ToggleOptionsMenu(0, 0, face.get());
    EXPECT_EQ(face->OptionsOpen, 1);
    ToggleOptionsMenu(0, 0, face.get());
    EXPECT_TRUE(Issued().empty());
}

TEST_F(OptionsPagesTest, AKilledPlayerGetsNoMenu)
{
    // A recorded death tick on the local player makes the toggle return without opening the menu
    // or queuing a pause.
    world.player.GameTickDied = 40;
    ToggleOptionsMenu(0, 0, face.get());
    EXPECT_EQ(face->OptionsOpen, 0);
    EXPECT_TRUE(Issued().empty());
}

TEST_F(OptionsPagesTest, PausingCommandsReachTheNextTurnPacket)
{
    CLocalCommunication source;
    ASSERT_EQ(source.Attach(), 1);
    manager.TurnSource = &source;
    manager.World = nullptr;   // no world to ask: every command goes to the turn source
    ToggleOptionsMenu(0, 0, face.get());
    // The slot number becomes a camera command of type 15 with parameter 13 + slot, so slot 1
    // gives the 14 checked below.
    face->CameraSlotPress(1);
    // The commands sit in the manager's ring until this call passes them to the turn source.
    // Building the packet before it would give a packet without them.
    manager.DrainCommandRing();
    TurnPacket packet;
    source.BuildTurnPacket(packet);
    ASSERT_EQ(packet.CommandCount, 2);
    EXPECT_EQ(packet.Commands[0].Type, 92);
    EXPECT_EQ(packet.Commands[0].Param1, 1);
    EXPECT_EQ(packet.Commands[1].Type, 15);
    EXPECT_EQ(packet.Commands[1].Param1, 14);
    // The turn source is a local of this test while the manager lives on until the fixture is
    // destroyed, so the pointer is cleared before it dangles.
    manager.TurnSource = nullptr;
}

TEST_F(OptionsPagesTest, ObjectivePageOpensOutsideTheMenuAndItsLinesFollowIt)
{
    CWindow* page = Window(33);
    Window(40)->Visible = 1;
    OnObjectiveButtonPress(0, 0, face.get());
    EXPECT_EQ(face->OptionsPageWord, 1);
    EXPECT_EQ(page->Visible, 1);
    EXPECT_EQ(Window(40)->Visible, 0);

    // Lines with Value1 1 (back, return) answer in the menu or without the
    // page; the continue line only on the page outside the menu.
    struct {
        int32_t options, objective, backEnabled, continueEnabled;
    } cases[] = {{0, 1, 0, 1}, {1, 1, 1, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}};
    // The rows cover the four combinations. The continue line is enabled for options 0 with
    // objective 1 and for no other row; the back line has the opposite value each time.
    for (const auto& c : cases) {
        face->OptionsOpen = c.options;
        face->OptionsPageWord = c.objective;
        // The text box's scroll bar stands second.
        OnObjectivePageButtonFrame(Gadget(33, 2), face.get());
        OnObjectivePageButtonFrame(Gadget(33, 3), face.get());
        EXPECT_EQ(Gadget(33, 2)->Enabled, c.backEnabled) << c.options << c.objective;
        EXPECT_EQ(Gadget(33, 3)->Enabled, c.continueEnabled) << c.options << c.objective;
    }
    // The last row left the menu open and the page word at 0, so both are set back to an open page
    // outside the menu before the toggles below.
    face->OptionsOpen = 0;
    face->OptionsPageWord = 1;

    // Under the menu the page stays as it is; closing the menu shows it again.
    ToggleOptionsMenu(0, 0, face.get());
    EXPECT_EQ(page->Visible, 0);
    // With the menu open the objective press is ignored: the page word keeps its 1, which is what
    // lets the next toggle bring the page back.
    OnObjectiveButtonPress(0, 0, face.get());
    EXPECT_EQ(face->OptionsPageWord, 1);
    ToggleOptionsMenu(0, 0, face.get());
    EXPECT_EQ(page->Visible, 1);
    OnObjectiveButtonPress(0, 0, face.get());
    EXPECT_EQ(face->OptionsPageWord, 0);
    EXPECT_EQ(page->Visible, 0);
}

TEST_F(OptionsPagesTest, ObjectiveLineAnswersOnlyInTheCampaignModes)
{
    const struct {
        int32_t mode, enabled;
    } cases[] = {{1, 1}, {2, 0}, {3, 0}, {4, 1}};
    for (const auto& c : cases) {
        GetSettings().Game.GameMode = c.mode;
        // The enabled state is read right after opening, so each mode needs an opening of its own.
        // The second toggle closes the menu again; without it the next round would close it
        // instead of opening it.
        ToggleOptionsMenu(0, 0, face.get());
        EXPECT_EQ(Gadget(22, 1)->Enabled, c.enabled) << c.mode;
        ToggleOptionsMenu(0, 0, face.get());
    }
}

TEST_F(OptionsPagesTest, QuitLineTextsByModeAndFlag)
{
    // In mode 1 the flag in bit 22 decides between the caller's own text, 12, and 2913. Modes 2
    // and 3 give 2914 and 2915 whether the flag is set or not. Mode 4 is checked with the flag set
    // and gives 2913.
    const struct {
        uint32_t flags;
        int32_t mode, text;
    } cases[] = {{0, 1, 12}, {1u << 22, 1, 2913}, {0, 2, 2914}, {1u << 22, 2, 2914}, {0, 3, 2915},
                 {1u << 22, 3, 2915}, {1u << 22, 4, 2913}};
    for (const auto& c : cases)
        EXPECT_EQ(CDefaultPlayerInterface::QuitLineText(12, c.flags, c.mode), c.text) << c.flags << " " << c.mode;
}

TEST_F(OptionsPagesTest, ValueLinesCycle)
{
    CSettings& s = GetSettings();
    s.Sound.SoundQuality = 1;
    std::vector<int32_t> qualities;
    for (int i = 0; i < 3; ++i) {
        OnSoundQualityPress(0, 0, face.get());
        qualities.push_back(s.Sound.SoundQuality);
    }
    EXPECT_EQ(qualities, (std::vector<int32_t>{2, 3, 1}));
    // Zero lies outside the 1, 2, 3 cycle; a press from there moves into it at 1.
    s.Sound.SoundQuality = 0;
    OnSoundQualityPress(0, 0, face.get());
    EXPECT_EQ(s.Sound.SoundQuality, 1);

    // This cycle runs downwards and wraps from 0 to 2, unlike the sound quality, which counts up
    // and wraps from 3 to 1.
    s.Video.TextureReductionLevel = 0;
    std::vector<int32_t> levels;
    for (int i = 0; i < 3; ++i) {
        OnTextureQualityPress(0, 0, face.get());
        levels.push_back(s.Video.TextureReductionLevel);
    }
    EXPECT_EQ(levels, (std::vector<int32_t>{2, 1, 0}));

    s.Video.TranslucentWater = 0;
    OnTranslucentWaterPress(0, 0, face.get());
    EXPECT_EQ(s.Video.TranslucentWater, 1);
    // The water press queues a command besides changing the setting. The sound and texture presses
    // before it queued nothing, or they would show in this list.
    EXPECT_EQ(Issued(), (std::vector<std::string>{"103:0"}));

    s.Video.EnvironmentMapping = 1;
    OnEnvironmentMappingPress(0, 0, face.get());
    EXPECT_EQ(s.Video.EnvironmentMapping, 0);
    // The engine is given the new value, 0, not the one before the press.
    EXPECT_EQ(engine.mappings, (std::vector<int32_t>{0}));
}

TEST_F(OptionsPagesTest, GammaSliderShowsThirtiethsAndStoresLevels)
{
    CSettings& s = GetSettings();
    // Level 4096 stands for a gamma of 1.0 and shows as 30, so one slider step is 4096 / 30
    // levels. The 45 set below becomes 45 * 4096 / 30 = 6144, and the engine gets 6144 / 4096 =
    // 1.5.
    s.Video.GammaLevel = 4096;
    OnGraphicsPageOpen(0, 0, face.get());
    CVerticalSlider* gammaSlider = Slider(26, 2);
    EXPECT_EQ(gammaSlider->GetValue(), 30);
    OnGammaSliderFrame(gammaSlider, face.get());
    EXPECT_EQ(s.Video.GammaLevel, 4096);
    EXPECT_TRUE(engine.gammas.empty());

    gammaSlider->SetValue(45);
    OnGammaSliderFrame(gammaSlider, face.get());
    EXPECT_EQ(s.Video.GammaLevel, 6144);
    ASSERT_EQ(engine.gammas.size(), 1u);
    EXPECT_FLOAT_EQ(engine.gammas[0], 1.5f);
    // The slider has not moved since the last frame, so the engine is not called a second time.
    OnGammaSliderFrame(gammaSlider, face.get());
    EXPECT_EQ(engine.gammas.size(), 1u);
}

TEST_F(OptionsPagesTest, AnUntouchedPageWritesNothing)
{
    CSettings& s = GetSettings();
    // Settings outside the sliders' ranges or between their steps.
    s.Player.MouseSensitivity = 2;
    s.Player.ScrollSpeed = 10;
    s.Game.GameSpeed = 4;
    s.Video.GammaLevel = 4000;
    s.Video.ShadowLevel = 1;
    s.Sound.SpeechVolume = 70;
    // Opening a page loads its sliders from the settings. It must come before the frame handlers,
    // which compare against what was loaded.
    OnGraphicsPageOpen(0, 0, face.get());
    OnControlsPageOpen(0, 0, face.get());
    OnSoundPageOpen(0, 0, face.get());
    EXPECT_EQ(Slider(29, 6)->GetValue(), 5);
    // 4000 * 30 / 4096 is 29.3 and shows as 29. Writing that back would give about 3959, so a
    // handler that stored the shown value unasked would shift the setting.
    EXPECT_EQ(Slider(26, 2)->GetValue(), 29);
    for (int frame = 0; frame < 3; ++frame) {
        OnGammaSliderFrame(Slider(26, 2), face.get());
        OnShadowSliderFrame(Slider(26, 8), face.get());
        OnGameSpeedFrame(Slider(29, 2), face.get());
        OnScrollSpeedFrame(Slider(29, 4), face.get());
        OnMouseSensitivityFrame(Slider(29, 6), face.get());
        OnSpeechVolumeFrame(Slider(27, 2), face.get());
    }
    EXPECT_EQ(s.Player.MouseSensitivity, 2);
    EXPECT_EQ(s.Video.GammaLevel, 4000);
    EXPECT_EQ(s.Player.ScrollSpeed, 10);
    EXPECT_EQ(s.Game.GameSpeed, 4);
    EXPECT_EQ(s.Sound.SpeechVolume, 70);
    EXPECT_TRUE(Issued().empty());
    EXPECT_TRUE(engine.gammas.empty());

    // A moved slider writes its value once.
    Slider(29, 6)->SetValue(12);
    OnMouseSensitivityFrame(Slider(29, 6), face.get());
    EXPECT_EQ(s.Player.MouseSensitivity, 12);
    Slider(29, 2)->SetValue(8);
    OnGameSpeedFrame(Slider(29, 2), face.get());
    OnGameSpeedFrame(Slider(29, 2), face.get());
    EXPECT_EQ(s.Game.GameSpeed, 8);
    // Two frames at the new speed give one command. Moving the sensitivity slider changed its
    // setting without queuing anything.
    EXPECT_EQ(Issued(), (std::vector<std::string>{"46:8"}));
}

TEST_F(OptionsPagesTest, AHeldThumbPreviewsOnceAndLettingGoStopsIt)
{
    CVerticalSlider* speech = Slider(27, 2);
    // The arrows play nothing.
    for (int32_t state : {1, 2, 0}) {
        speech->State = state;
        OnSpeechVolumeFrame(speech, face.get());
    }
    EXPECT_TRUE(sound.played.empty());

    speech->State = 3;
    // State 3 is the held thumb. The first of the four frames starts the sample and stores its
    // handle; the others find the preview running and start nothing.
    for (int frame = 0; frame < 4; ++frame)
        OnSpeechVolumeFrame(speech, face.get());
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0].sample, 837);
    // Copied before the release, because letting go sets the stored handle back to 0 and the stop
    // could no longer be matched to it.
    const uint32_t handle = face->VolumePreviewHandles[0];
    EXPECT_NE(handle, 0u);
    speech->State = 0;
    OnSpeechVolumeFrame(speech, face.get());
    EXPECT_EQ(sound.Stopped(), (std::vector<uint32_t>{handle}));
    EXPECT_EQ(face->VolumePreviewHandles[0], 0u);
    EXPECT_EQ(speech->GetUserValue(), 0);

    // The music and effects previews have their own samples.
    Slider(27, 5)->State = 3;
    OnMusicVolumeFrame(Slider(27, 5), face.get());
    Slider(27, 8)->State = 3;
    OnEffectsVolumeFrame(Slider(27, 8), face.get());
    EXPECT_EQ(sound.Samples(), (std::vector<int32_t>{837, 838, 797}));

    // The menu closing under held thumbs stops both previews.
    face->OptionsOpen = 1;
    // The open word was set by hand, so this toggle takes the closing path. The three stops
    // checked next are the earlier speech preview plus the music and effects ones.
    ToggleOptionsMenu(0, 0, face.get());
    EXPECT_EQ(sound.Stopped().size(), 3u);
    EXPECT_EQ(face->VolumePreviewHandles[1], 0u);
    EXPECT_EQ(face->VolumePreviewHandles[2], 0u);
    EXPECT_EQ(Slider(27, 5)->GetUserValue(), 0);
}

TEST_F(OptionsPagesTest, AvailabilityLines)
{
    sound.eaxAnswer = -1;
    OnEnvironmentalEffectsFrame(Gadget(27, 16), face.get());
    EXPECT_EQ(Gadget(27, 16)->Enabled, 0);
    // The handler is given gadget 16 alone but also sets the enabled state of the one after it, so
    // the two change together.
    EXPECT_EQ(Gadget(27, 17)->Enabled, 0);
    sound.eaxAnswer = 0;
    OnEnvironmentalEffectsFrame(Gadget(27, 16), face.get());
    EXPECT_EQ(Gadget(27, 17)->Enabled, 1);

    engine.gammaAvailable = 0;
    OnGammaLabelFrame(Gadget(26, 1), face.get());
    // The label's frame handler switches the slider that follows it, here off because the engine
    // reports no gamma control.
    EXPECT_EQ(Gadget(26, 2)->Enabled, 0);

    engine.cameraMode = 2;
    OnCameraButtonFrame(Gadget(25, 4), face.get());
    EXPECT_EQ(Gadget(25, 4)->Enabled, 0);
    engine.cameraMode = 4;
    OnCameraButtonFrame(Gadget(25, 4), face.get());
    EXPECT_EQ(Gadget(25, 4)->Enabled, 1);
}

TEST_F(OptionsPagesTest, ARefusedBindingKeepsTheCaptureAndAnAcceptedOneEndsIt)
{
    EXPECT_EQ(CountKeyActions(nullptr, face.get()), 63);
    OnKeyListPress(0, 0, face.get());
    EXPECT_EQ(face->KeyCaptureFlag, 1);
    EXPECT_EQ(face->KeyCaptureAction, 0);
    // A row of the key list is not itself an index into the key table; the action id looked up for
    // the row is. The checks below read the table through it.
    const int32_t slot = CPlayerSettings::GetKeyActionId(0);
    // Shift alone is refused.
    EXPECT_EQ(face->BindCapturedKey(42, 0), 0);
    EXPECT_EQ(face->KeyCaptureFlag, 1);
    // "G" (scan code 34) with Ctrl is taken.
    EXPECT_EQ(face->BindCapturedKey(34, 2), 1);
    EXPECT_EQ(face->KeyCaptureFlag, 0);
    EXPECT_EQ(GetSettings().Player.KeyTable[slot].Key, 34u);
    EXPECT_EQ(GetSettings().Player.KeyTable[slot].Modifiers, 2u);
    // Without a capture nothing is bound.
    EXPECT_EQ(face->BindCapturedKey(35, 0), 0);

    // Rows past the list start no capture; closing the menu ends one.
    OnKeyListPress(63, 0, face.get());
    EXPECT_EQ(face->KeyCaptureFlag, 0);
    OnKeyListPress(0, 0, face.get());
    face->OptionsOpen = 1;
    ToggleOptionsMenu(0, 0, face.get());
    EXPECT_EQ(face->KeyCaptureFlag, 0);
}

TEST_F(OptionsPagesTest, UserCameraSlots)
{
    engine.cameraMode = 5;
    OnCameraSlotPress(2, 0, face.get());
    EXPECT_EQ(face->CameraSlot, 2);
    EXPECT_EQ(face->SavedCameraMode, 5);
    // Byte values that all differ within a field expose a wrong byte order. Each field is stored
    // low byte first, so 0x01020304 becomes 4, 3, 2, 1, followed by yaw, pitch and twist in two
    // bytes each.
    engine.camera.Distance = 0x01020304;
    engine.camera.Angles[CCamera::kYaw] = 0x0102;
    engine.camera.Angles[CCamera::kPitch] = 0x0304;
    engine.camera.Angles[CCamera::kTwist] = 0x0506;
    OnCameraStorePress(0, 0, face.get());
    const uint8_t expected[10] = {4, 3, 2, 1, 2, 1, 4, 3, 6, 5};
    // A slot takes 10 bytes, so slot 2 starts at byte 20.
    EXPECT_EQ(std::memcmp(GetSettings().Player.UserCameras + 20, expected, 10), 0);
    OnCameraBackPress(0, 0, face.get());
    OnCameraSlotPress(3, 0, face.get());   // no fourth slot
    // Choosing slot 2 gave 13 + 2 = 15, and going back sent the mode 5 saved at that moment. The
    // refused slot 3 added no command.
    EXPECT_EQ(Issued(), (std::vector<std::string>{"15:15", "15:5"}));
}

} // namespace
