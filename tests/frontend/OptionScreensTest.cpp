// The option screens: the mode and label buttons' steps, the sound screen's
// back button, the gamma slider's stored level, the controls screen's
// percentages and key binding (a refused key keeps the row waiting), and
// the graphics screen's OK storing through the video settings.
#include "frontend/OptionScreens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FrontEndSupport.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndInput.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/FrontEndScreens.h"
#include "game/gui/Buttons.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "library/KeyBinding.h"
#include "library/Settings.h"
#include "sound/SoundSystem.h"
#include "sound/SysCommand.h"

namespace {

// The tests call the option screens' handlers directly and then read the results from the global
// settings and option state. Where gadgets are involved, the windows are first built from the
// front end's table, then the screen's prepare function runs, and only then are gadgets looked up
// by window and key id and given values. Because settings and state outlive a test, the fixture
// copies them beforehand and puts them back afterwards. The preview test also installs a recording
// sound system, so that plays and stops can be checked without a driver.
constexpr uint32_t kOptionsKeyA = 0x1E;
constexpr uint32_t kOptionsKeyLeftShift = 0x2A;

// Walks the window's linked gadget list and returns the first gadget with the key id, or null when
// the window or the key is missing. Callers static_cast the result to the slider or text box they
// expect, so a key given here must belong to a gadget of that type.
CButton* OptionsGadget(CFrontEndComponent& frontEnd, int32_t window, int32_t key)
{
    CWindow* found = frontEnd.Gui.FindWindow(window);
    // A window that was not found starts the loop at null, so it ends in the same null result as
    // an unknown key.
    for (CButton* gadget = found ? found->FirstGadget : nullptr; gadget; gadget = gadget->Next)
        if (gadget->KeyId == key)
            return gadget;
    return nullptr;
}

// Keeps the settings the screens write and the screens' state as they were.
class OptionScreensTest : public fetest::FrontEndDisplayFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the copies are taken, so the values put back later are
        // the ones that hold after its own set-up.
        fetest::FrontEndDisplayFixture::SetUp();
        CSettings& settings = GetSettings();
        // The array positions are the only link between saving and restoring: index n here must
        // feed the matching setter in TearDown.
        m_sound[0] = settings.Sound.MasterVolume;
        m_sound[1] = settings.Sound.SpeechVolume;
        m_sound[2] = settings.Sound.MusicVolume;
        m_sound[3] = settings.Sound.SoundEffectVolume;
        m_sound[4] = settings.Sound.MusicSwitch;
        m_sound[5] = settings.Sound.SfxSwitch;
        m_sound[6] = settings.Sound.SpeechSwitch;
        m_sound[7] = settings.Sound.Headphones;
        m_sound[8] = settings.Sound.SoundQuality;
        m_video[0] = settings.Video.GammaLevel;
        m_video[1] = settings.Video.ShadowLevel;
        m_video[2] = settings.Video.TextureReductionLevel;
        m_video[3] = settings.Video.EngineId;
        m_video[4] = settings.Video.ScreenModeType;
        // The size comes from the member array, so kKeyTableSlots bindings are copied here and the
        // same number written back.
        std::memcpy(m_keys, settings.Player.KeyTable, sizeof m_keys);
        m_player[0] = settings.Player.ScrollSpeed;
        m_player[1] = settings.Player.MouseSensitivity;
        m_player[2] = settings.Game.GameSpeed;
        m_state = GetOptionScreenState();
    }
    void TearDown() override
    {
        // The gadgets are deleted first, before the settings go back and before the base fixture
        // is torn down.
        m_frontEnd.Gui.DeleteGadgets();
        CSettings& settings = GetSettings();
        settings.Sound.SetMasterVolume(m_sound[0]);
        settings.Sound.SetSpeechVolume(m_sound[1]);
        settings.Sound.SetMusicVolume(m_sound[2]);
        settings.Sound.SetSoundEffectVolume(m_sound[3]);
        settings.Sound.SetMusicSwitch(m_sound[4]);
        settings.Sound.SetSfxSwitch(m_sound[5]);
        settings.Sound.SetSpeechSwitch(m_sound[6]);
        settings.Sound.SetHeadphones(m_sound[7]);
        settings.Sound.SetSoundQuality(m_sound[8]);
        // This setter takes the level by pointer, unlike its neighbours, so it gets the address of
        // the saved element.
        settings.Video.SetGammaLevel(&m_video[0]);
        settings.Video.SetShadowLevel(m_video[1]);
        settings.Video.SetTextureReductionLevel(m_video[2]);
        settings.Video.SetEngineId(m_video[3]);
        settings.Video.ScreenModeType = m_video[4];
        std::memcpy(settings.Player.KeyTable, m_keys, sizeof m_keys);
        settings.Player.SetScrollSpeed(m_player[0]);
        settings.Player.SetMouseSensitivity(m_player[1]);
        settings.Game.SetGameSpeed(m_player[2]);
        // Assigning through the returned reference replaces the whole state at once, including the
        // key highlight and the preview handle that tests leave changed.
        GetOptionScreenState() = m_state;
        fetest::FrontEndDisplayFixture::TearDown();
    }
    // ASSERT_EQ needs a void function, as it returns on failure. That return leaves this helper
    // and not the test that called it.
    void BuildScreens() { ASSERT_EQ(m_frontEnd.Gui.CreateFromTable(GetFrontEndWindowTable(), &m_frontEnd), 1); }

    CFrontEndComponent m_frontEnd;
    int32_t m_sound[9] = {};
    int32_t m_video[5] = {};
    int32_t m_player[3] = {};
    KeyBinding m_keys[kKeyTableSlots] = {};
    OptionScreenState m_state;
};

TEST_F(OptionScreensTest, ModeButtonsWalkOnlyToOfferedModes)
{
    OptionScreenState& state = GetOptionScreenState();
    // Clearing every flag first makes modes 2 and 3 the only ones offered, whatever the state held
    // before.
    std::memset(state.ModeOffered, 0, sizeof state.ModeOffered);
    state.ModeOffered[2] = 1;   // 640 x 480
    state.ModeOffered[3] = 1;   // 800 x 600
    state.ScreenMode = 3;
    OptionsModeButton(0, 124, &m_frontEnd);
    EXPECT_EQ(state.ScreenMode, 3) << "no higher mode is offered: the left press keeps 800 x 600";
    // The same gadget key goes to the second handler, which steps down: 3 becomes 2.
    OptionsModeButtonDown(0, 124, &m_frontEnd);
    EXPECT_EQ(state.ScreenMode, 2);
    // Nothing below 2 is offered, so another step down leaves the mode where it is instead of
    // wrapping round to 3.
    OptionsModeButtonDown(0, 124, &m_frontEnd);
    EXPECT_EQ(state.ScreenMode, 2);
    OptionsModeButton(0, 124, &m_frontEnd);
    EXPECT_EQ(state.ScreenMode, 3);

    // An offered index is returned unchanged. With 2 and 3 offered, 0 lies below both and gives 2,
    // while 4 and 6 lie above both and give 3.
    struct {
        int32_t index, expected;
    } const picks[] = {{0, 2}, {2, 2}, {3, 3}, {4, 3}, {6, 3}};
    for (const auto& pick : picks)
        EXPECT_EQ(PickOfferedScreenMode(state, pick.index), pick.expected) << "index " << pick.index;
}

TEST_F(OptionScreensTest, LabelCyclesStepBothWays)
{
    // Labels 281, 1442, 1443 onwards on a left press: levels 1, 0, 2 and
    // qualities 2, 3, 1.
    EXPECT_EQ(NextTextureReduction(1, 1), 0);
    EXPECT_EQ(NextTextureReduction(0, 1), 2);
    EXPECT_EQ(NextTextureReduction(2, 1), 1);
    // A second argument of 0 reverses the cycle: level 1 goes to 2 here, where a left press takes
    // it to 0.
    EXPECT_EQ(NextTextureReduction(1, 0), 2);
    EXPECT_EQ(NextSoundQuality(2, 1), 3);
    EXPECT_EQ(NextSoundQuality(3, 1), 1);
    EXPECT_EQ(NextSoundQuality(1, 1), 2);
    // Backwards again: quality 2 drops to 1, where a left press raises it to 3.
    EXPECT_EQ(NextSoundQuality(2, 0), 1);
}

TEST_F(OptionScreensTest, SoundBackRestoresVolumesButNotSwitches)
{
    BuildScreens();
    CSoundSettings& sound = GetSettings().Sound;
    // Four different volumes, so that a restore which mixed up two of them would fail the checks
    // at the end.
    sound.SetMasterVolume(80);
    sound.SetSpeechVolume(70);
    sound.SetMusicVolume(60);
    sound.SetSoundEffectVolume(50);
    sound.SetMusicSwitch(1);
    sound.SetSfxSwitch(1);
    sound.SetSpeechSwitch(1);
    sound.SetHeadphones(0);
    // Preparing must follow the setters: the sliders take their positions from the settings, as
    // the master slider's 80 shows, and the back button later returns to these values.
    frontend_screens::PrepareSoundOptions(m_frontEnd);
    auto* master = static_cast<CVerticalSlider*>(OptionsGadget(m_frontEnd, kSoundOptionsWindow, 139));
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->Value, 80);

    const int32_t keys[4] = {139, 141, 143, 144};
    // Each slider is moved to 10 and given one frame, after which the settings already read 10.
    // Changes therefore act at once, without an OK, and that is why the back button has something
    // to undo.
    for (int32_t key : keys) {
        auto* slider = static_cast<CVerticalSlider*>(OptionsGadget(m_frontEnd, kSoundOptionsWindow, key));
        ASSERT_NE(slider, nullptr);
        slider->SetValue(10);
        OptionsSoundSliderFrame(slider, &m_frontEnd);
    }
    EXPECT_EQ(sound.MasterVolume, 10);
    EXPECT_EQ(sound.SoundEffectVolume, 10);
    // These three presses take the music, effects and speech switches from 1 to 0 between them,
    // and key 135 takes Headphones from 0 to 1.
    OptionsSoundButton(0, 676, &m_frontEnd);
    OptionsSoundButton(0, 677, &m_frontEnd);
    OptionsSoundButton(0, 678, &m_frontEnd);
    OptionsSoundButton(0, 135, &m_frontEnd);
    EXPECT_EQ(OptionsGadget(m_frontEnd, kSoundOptionsWindow, 676)->Arg2, 110);
    EXPECT_EQ(sound.Headphones, 1);

    // Command 28 is the back button, sent through the general command handler as a click on the
    // screen would be.
    FrontEndCommand(0, 28, &m_frontEnd);
    EXPECT_EQ(sound.MasterVolume, 80);
    EXPECT_EQ(sound.SpeechVolume, 70);
    EXPECT_EQ(sound.MusicVolume, 60);
    EXPECT_EQ(sound.SoundEffectVolume, 50);
    // Headphones returns to 0 along with the volumes, although it was changed by a button like the
    // switches.
    EXPECT_EQ(sound.Headphones, 0);
    // The three switches were 1 when the screen was prepared, so 0 here means that the presses
    // outlast the back button.
    EXPECT_EQ(sound.MusicSwitch, 0);
    EXPECT_EQ(sound.SfxSwitch, 0);
    EXPECT_EQ(sound.SpeechSwitch, 0);
}

TEST_F(OptionScreensTest, GammaFortyFiveStores6144)
{
    // Both directions are checked on the same pair, so a level stored from slider position 45
    // shows as 45 when the screen is opened again.
    EXPECT_EQ(GammaSliderToLevel(45), 6144);
    EXPECT_EQ(GammaLevelToSlider(6144), 45);
    BuildScreens();
    frontend_screens::PrepareGraphicsOptions(m_frontEnd);
    auto* gamma = static_cast<CVerticalSlider*>(OptionsGadget(m_frontEnd, kGraphicsOptionsWindow, 126));
    ASSERT_NE(gamma, nullptr);
    // The sliders are moved after the prepare step, so these values and not the loaded ones are
    // what the OK command finds.
    gamma->SetValue(45);
    auto* shadow = static_cast<CVerticalSlider*>(OptionsGadget(m_frontEnd, kGraphicsOptionsWindow, 128));
    ASSERT_NE(shadow, nullptr);
    shadow->SetValue(3);
    OptionsTextureButton(0, 680, &m_frontEnd);
    // The level after the press is read from the state because the test does not fix the level it
    // started from.
    const int32_t texture = GetOptionScreenState().TextureReduction;
    // Command 30 is the OK button; the gamma, shadow and texture levels are all expected in the
    // video settings after this one call.
    FrontEndCommand(0, 30, &m_frontEnd);
    const CVideoSettings& video = GetSettings().Video;
    EXPECT_EQ(video.GammaLevel, 6144);
    EXPECT_EQ(video.ShadowLevel, 3);
    EXPECT_EQ(video.TextureReductionLevel, texture);
}

TEST_F(OptionScreensTest, ControlPercentagesAndOk)
{
    BuildScreens();
    frontend_screens::PrepareControlOptions(m_frontEnd);
    auto* scroll = static_cast<CVerticalSlider*>(OptionsGadget(m_frontEnd, kControlOptionsWindow, 158));
    auto* speed = static_cast<CVerticalSlider*>(OptionsGadget(m_frontEnd, kControlOptionsWindow, 154));
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(speed, nullptr);
    scroll->SetValue(5);
    speed->SetValue(16);
    // One call, handed only the scroll slider, and both texts are checked after it. The scales
    // differ: scroll position 5 reads 25%, speed position 16 reads 400%.
    OptionsPercentFrame(scroll, &m_frontEnd);
    auto* scrollText = static_cast<CTextBox*>(OptionsGadget(m_frontEnd, kControlOptionsWindow, 157));
    auto* speedText = static_cast<CTextBox*>(OptionsGadget(m_frontEnd, kControlOptionsWindow, 153));
    ASSERT_NE(scrollText, nullptr);
    EXPECT_STREQ(scrollText->Text, "25%");
    EXPECT_STREQ(speedText->Text, "400%");
    FrontEndCommand(0, 57, &m_frontEnd);
    // The settings receive the slider positions 5 and 16, not the percentages shown beside them.
    EXPECT_EQ(GetSettings().Player.ScrollSpeed, 5);
    EXPECT_EQ(GetSettings().Game.GameSpeed, 16);
}

TEST_F(OptionScreensTest, RefusedKeyKeepsTheRowWaitingAndBackRestoresTheTable)
{
    CPlayerSettings& player = GetSettings().Player;
    // Starting from the default table keeps the test independent of the bindings that were loaded
    // before it.
    player.SetDefaultKeyTable();
    BuildScreens();
    frontend_screens::PrepareControlOptions(m_frontEnd);
    int32_t row = 0;
    // Finds the first row whose slot is neither 4, 5 nor in 16 to 21. A row with slot 20 is passed
    // over, for example, while one with slot 7 would end the search.
    for (; row < kKeyActionCount; ++row) {
        const int32_t slot = CPlayerSettings::GetKeyActionId(row);
        if (slot != 4 && slot != 5 && slot != 20 && slot != 21 && (slot < 16 || slot > 19))
            break;
    }
    // If every row were passed over, row would equal kKeyActionCount, which is not a valid row for
    // the calls below.
    ASSERT_LT(row, kKeyActionCount);
    const int32_t slot = CPlayerSettings::GetKeyActionId(row);
    // A copy, not a reference, because binding the new key overwrites this slot and the old value
    // is needed at the end.
    const KeyBinding before = player.KeyTable[slot];

    OptionsKeyRowPress(row, 0, &m_frontEnd);
    EXPECT_EQ(IsWaitingForKey(), 1);
    // The highlight holds the row on the screen, while KeyTable is indexed by slot; GetKeyActionId
    // translates between the two.
    EXPECT_EQ(GetOptionScreenState().KeyHighlight, row);
    EXPECT_EQ(BindPressedKey(kOptionsKeyLeftShift, 0), 0) << "a modifier alone is refused";
    EXPECT_EQ(IsWaitingForKey(), 1);
    // The accepted key comes through the front end's own key hook.
    OnFrontEndKey(kOptionsKeyA, 1, 2, 0);
    EXPECT_EQ(IsWaitingForKey(), 0);
    EXPECT_EQ(GetOptionScreenState().KeyHighlight, kNoKeyRow);
    EXPECT_EQ(player.KeyTable[slot].Key, kOptionsKeyA);
    // The key accepted a moment ago now returns 0, so a zero result covers both a refused key and
    // a press that no row is waiting for.
    EXPECT_EQ(BindPressedKey(kOptionsKeyA, 0), 0) << "no row waits";

    // Command 56 is the back button, which must undo the binding even though it was already
    // written to the table.
    FrontEndCommand(0, 56, &m_frontEnd);
    EXPECT_EQ(player.KeyTable[slot].Key, before.Key);
    EXPECT_EQ(player.KeyTable[slot].Modifiers, before.Modifiers);
}

} // namespace

// ---- The sliders' previews -------------------------------------------------

namespace {

// Records the bank loads, plays and stopped handles of the previews.
class PreviewSound : public CSoundSystemInterface {
public:
    int32_t IsInitialised() override { return 1; }
    int32_t Init(int32_t) override { return 1; }
    int32_t ResetDriver() override { return 1; }
    void Shutdown() override {}
    void ReleaseDriver() override {}
    void Update() override {}
    SoundBankHandle LoadSoundBank(const char*, const char* name) override
    {
        // The name is added before the size is read, so the first bank gets handle 1 and no loaded
        // bank gets 0.
        banks.emplace_back(name);
        return SoundBankHandle(banks.size());
    }
    SoundHandle PlaySoundAt(SoundHandle, SoundBankHandle, int32_t, const int32_t*) override { return 0; }
    SoundHandle PlaySound(SoundHandle, SoundBankHandle bank, int32_t sample) override
    {
        played.push_back({bank, sample});
        // Handles count up from 501, the first play giving 501 and the second 502, so they stand
        // apart from the small bank handles.
        return SoundHandle(500 + played.size());
    }
    SoundHandle PlaySoundData(SoundHandle, const void*) override { return 0; }
    SoundHandle CentreSound(SoundHandle handle) override { return handle; }
    SoundHandle MoveSound(SoundHandle handle, const int32_t*) override { return handle; }
    SoundHandle SetSoundParameter(SoundHandle handle, int32_t, int32_t) override { return handle; }
    int32_t* ExecuteCommand(int32_t* result, const QvSysCommand& command) override
    {
        // Only stops of a single handle are recorded; other commands just get the result 0.
        if (command.CommandKind == QvSysCommand::Kind::StopHandle)
            stopped.push_back(command.Value);
        *result = 0;
        return result;
    }
    void SetPlayer(CWorld*) override {}
    void ClearPlayer() override {}
    void SetListenerDirection(const int16_t*) override {}
    SoundBankHandle GetHandBank() override { return 0; }
    void FlushBanks() override {}
    void StopAll() override {}
    SoundHandle GetMusicHandle() override { return 0; }
    SoundHandle GetAmbienceHandle() override { return 0; }
    void SetMusicSwitch(int32_t) override {}
    int32_t IsSFXEnabled() override { return 1; }
    void EnableSFX(int32_t) override {}
    void SetListenerPosition(const int32_t*) override {}

    std::vector<std::string> banks;
    std::vector<std::pair<uint32_t, int32_t>> played;
    std::vector<uint32_t> stopped;
};

TEST_F(OptionScreensTest, DraggedSpeechAndMusicSlidersPreviewTheirSamples)
{
    PreviewSound sound;
    // The recorder is installed before the screen is prepared, so it is already in place when the
    // slider frames ask for sounds.
    SetSoundSystem(&sound);
    BuildScreens();
    frontend_screens::PrepareSoundOptions(m_frontEnd);
    auto* speech = static_cast<CVerticalSlider*>(OptionsGadget(m_frontEnd, kSoundOptionsWindow, 141));
    auto* music = static_cast<CVerticalSlider*>(OptionsGadget(m_frontEnd, kSoundOptionsWindow, 143));
    ASSERT_NE(speech, nullptr);
    ASSERT_NE(music, nullptr);
    // Setting the flag by hand stands in for holding the thumb with the mouse.
    speech->Dragging = 1;
    OptionsSoundSliderFrame(speech, &m_frontEnd);
    OptionsSoundSliderFrame(speech, &m_frontEnd);
    ASSERT_EQ(sound.played.size(), 1u) << "one preview while the thumb is held";
    EXPECT_EQ(sound.played[0].second, kSpeechPreviewSample);
    speech->Dragging = 0;
    OptionsSoundSliderFrame(speech, &m_frontEnd);
    // The first frame after release stops exactly the handle that the play returned, 501, and the
    // stored handle goes back to 0.
    EXPECT_EQ(sound.stopped, (std::vector<uint32_t>{501}));
    EXPECT_EQ(GetOptionScreenState().SpeechPreview, 0u);

    music->Dragging = 1;
    OptionsSoundSliderFrame(music, &m_frontEnd);
    music->Dragging = 0;
    OptionsSoundSliderFrame(music, &m_frontEnd);
    ASSERT_EQ(sound.played.size(), 2u);
    EXPECT_EQ(sound.played[1].second, kMusicPreviewSample);
    // The music preview adds one play and one stop of its own, which brings both counts to two.
    EXPECT_EQ(sound.stopped.size(), 2u);
    SetSoundSystem(nullptr);
}

} // namespace
