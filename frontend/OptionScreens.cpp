/*
 * Drives the graphics, sound and control option screens through one state block, g_options. As a
 * screen opens, its Prepare function copies the settings into that block and sets the gadgets, so
 * it has to run before the matching Apply or Restore. Graphics choices mostly wait in g_options
 * until ApplyGraphicsOptions writes them, though a new display device is passed on at once and
 * gamma is previewed in the engine. Sound changes go straight into the settings, and g_options
 * holds the earlier values for RestoreSoundOptions. The control screen mixes both ways: key
 * bindings and mouse sensitivity are written at once, while game speed, scroll speed and mouse
 * inversion wait for ApplyControlOptions.
 */
#include "frontend/OptionScreens.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/EngineInterface.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndLabels.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/SetupText.h"
#include "game/gui/Buttons.h"
#include "game/gui/Gadget.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "library/DisplayDevice.h"
#include "library/KeyBinding.h"
#include "library/Settings.h"
#include "library/SystemInfo.h"
#include "library/TextSystem.h"
#include "sound/SoundSystem.h"
#include "sound/SysCommand.h"

namespace {

// Its fields play two roles: for graphics they are the pending choices, for sound and controls
// mostly the values to go back to. Look at the matching Prepare function before using a field for
// something else.
OptionScreenState g_options;

// Gadget keys of the three screens.
constexpr int32_t kWaterBox = 116, kEnvironmentBox = 118, kHardwareBox = 120, kHardwareLabel = 119;
constexpr int32_t kDeviceButton = 122, kModeButton = 124, kGammaLabel = 125, kGammaSlider = 126;
constexpr int32_t kShadowSlider = 128, kTextureButton = 680;
constexpr int32_t kMasterSlider = 139, kSpeechSlider = 141, kMusicSlider = 143, kEffectsSlider = 144;
constexpr int32_t kQSoundBox = 137, kEnvironmentalBox = 674, kEnvironmentalLabel = 675;
constexpr int32_t kQualityButton = 133, kHeadphonesButton = 135;
constexpr int32_t kMusicSwitchButton = 676, kSfxSwitchButton = 677, kSpeechSwitchButton = 678;
constexpr int32_t kInvertBox = 152, kSpeedSlider = 154, kSensitivitySlider = 156;
constexpr int32_t kScrollSlider = 158;
// The value boxes beside the controls screen's sliders.
constexpr int32_t kSpeedValue = 153, kSensitivityValue = 155, kScrollValue = 157;

// The key list's rows: 18 pixels high, five shown; the columns' pixel
// edges from the list's left edge.
constexpr int32_t kKeyRowHeight = 18;
constexpr int32_t kKeyRowsShown = 5;
constexpr int32_t kKeyNameRight = 304, kKeyModifierLeft = 306, kKeyModifierRight = 454;
constexpr int kKeyListFont = 2;

// Walks the window's gadget chain and returns the first one with this key. A missing window and a
// missing key both give null, and the helpers below turn that into "do nothing" or a fallback
// value.
CButton* Gadget(CFrontEndComponent& frontEnd, int32_t window, int32_t key)
{
    CWindow* found = frontEnd.Gui.FindWindow(window);
    for (CButton* gadget = found ? found->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
        if (gadget->KeyId == key)
            return gadget;
    }
    return nullptr;
}

// The IsSlider test comes before the cast because the key alone doesn't prove the gadget's class;
// a gadget of another type is treated like a missing one.
CVerticalSlider* SliderOf(CFrontEndComponent& frontEnd, int32_t window, int32_t key)
{
    CButton* gadget = Gadget(frontEnd, window, key);
    return gadget && gadget->IsSlider() ? static_cast<CVerticalSlider*>(gadget) : nullptr;
}

CCheckBoxButton* CheckBoxOf(CFrontEndComponent& frontEnd, int32_t window, int32_t key)
{
    CButton* gadget = Gadget(frontEnd, window, key);
    return gadget && gadget->Type == kGadgetCheckBox ? static_cast<CCheckBoxButton*>(gadget) : nullptr;
}

void SetSlider(CFrontEndComponent& frontEnd, int32_t window, int32_t key, int32_t value)
{
    if (CVerticalSlider* slider = SliderOf(frontEnd, window, key))
        slider->SetValue(value);
}

// The fallback is returned when the slider is missing, so callers pass the value they want kept in
// that case.
int32_t SliderValue(CFrontEndComponent& frontEnd, int32_t window, int32_t key, int32_t fallback)
{
    CVerticalSlider* slider = SliderOf(frontEnd, window, key);
    return slider ? slider->Value : fallback;
}

// Stores 1 for any nonzero value, so a setting that holds another true value still gives a plain 0
// or 1 in the box.
void SetCheck(CFrontEndComponent& frontEnd, int32_t window, int32_t key, int32_t value)
{
    if (CCheckBoxButton* box = CheckBoxOf(frontEnd, window, key))
        box->CheckState = value ? 1 : 0;
}

int32_t CheckValue(CFrontEndComponent& frontEnd, int32_t window, int32_t key, int32_t fallback)
{
    CCheckBoxButton* box = CheckBoxOf(frontEnd, window, key);
    return box ? box->CheckState : fallback;
}

void SetEnabled(CFrontEndComponent& frontEnd, int32_t window, int32_t key, int32_t enabled)
{
    if (CButton* gadget = Gadget(frontEnd, window, key))
        gadget->Enabled = enabled;
}

// A button's label: its text id in the second draw word.
void SetLabel(CFrontEndComponent& frontEnd, int32_t window, int32_t key, int32_t textId)
{
    if (CButton* gadget = Gadget(frontEnd, window, key))
        gadget->Arg2 = textId;
}

// Callbacks get their front end as an untyped pointer. A null one falls back to the global
// component, so they can also be called without an owner.
CFrontEndComponent& Owner(void* owner)
{
    return owner ? *static_cast<CFrontEndComponent*>(owner) : GetFrontEndComponent();
}

// Decides whether the software engine can be chosen: ApplyGraphicsOptions selects
// kEngineSoftware3DMmx only with MMX, and StepDisplayDevice needs it to accept a device that isn't
// usable.
bool HasMmx()
{
    return GetLibrarySystemInfo().processor.HasMmx();
}

// Texture reduction levels and sound qualities share one label cycle:
// 281, 1442, 1443 (medium, high, low), and their text ids.
constexpr int32_t kTextureCycle[3] = {1, 0, 2};
// The numbers run the other way from the texture levels: quality 3 is labelled high, while texture
// reduction 0 is. Both tables therefore list their values in label order, not numeric order.
constexpr int32_t kQualityCycle[3] = {2, 3, 1};

// Stepping back is done by adding 2 modulo 3, which avoids a negative index. With the texture
// cycle {1, 0, 2}, forward from 2 is index (2 + 1) % 3 = 0, giving 1; back from 1 is index (0 + 2)
// % 3 = 2, giving 2. A value not in the cycle restarts at its first entry.
int32_t NextInCycle(const int32_t (&cycle)[3], int32_t value, int32_t forward)
{
    for (int32_t i = 0; i < 3; ++i) {
        if (cycle[i] == value)
            return cycle[(i + (forward ? 1 : 2)) % 3];
    }
    return cycle[0];
}

// Less reduction means finer textures, so level 0 has the high label and level 2 the low one. An
// unknown level gives text id 0.
int32_t TextureLabelText(int32_t level)
{
    switch (level) {
    case 0: return 1442;
    case 1: return 281;
    case 2: return 1443;
    default: return 0;
    }
}

int32_t QualityLabelText(int32_t quality)
{
    switch (quality) {
    case 3: return 1442;
    case 1: return 1443;
    case 2: return 281;
    default: return 0;
    }
}

int32_t SwitchLabelText(int32_t on)
{
    return on ? 109 : 110;
}

// Must be called after each change of g_options.ScreenMode, since the button keeps its own text id
// and doesn't follow the state.
void ShowModeLabel(CFrontEndComponent& frontEnd)
{
    SetLabel(frontEnd, kGraphicsOptionsWindow, kModeButton, ScreenModeToTextId(g_options.ScreenMode));
}

// The hardware check box follows the chosen device.
void ShowHardwareBox(CFrontEndComponent& frontEnd, int32_t tick)
{
    const int32_t usable = IsDisplayDeviceUsable(g_options.Device) ? 1 : 0;
    SetEnabled(frontEnd, kGraphicsOptionsWindow, kHardwareBox, usable);
    SetEnabled(frontEnd, kGraphicsOptionsWindow, kHardwareLabel, usable);
    // A nonzero tick also overwrites the player's choice: the box becomes ticked for a usable
    // device and cleared for any other. With 0, only the enabled state of the box and its label
    // changes.
    if (tick) {
        g_options.Hardware3D = usable;
        SetCheck(frontEnd, kGraphicsOptionsWindow, kHardwareBox, usable);
    }
}

// The value boxes keep no copy of their text: these buffers hold it.
char g_percentTexts[3][16];

// Each value box has its own buffer, because a shared one would make all three show the text
// written last. A key other than the speed or sensitivity box uses the third buffer, so a fourth
// value box would need a new slot here. The longest 32-bit number with its percent sign takes 12
// characters and fits in 16.
void ShowPercent(CFrontEndComponent& frontEnd, int32_t key, int32_t percent)
{
    CButton* gadget = Gadget(frontEnd, kControlOptionsWindow, key);
    if (!gadget || gadget->Type != kGadgetTextBox)
        return;
    char (&text)[16] = g_percentTexts[key == kSpeedValue ? 0 : key == kSensitivityValue ? 1 : 2];
    std::snprintf(text, sizeof text, "%ld%%", long(percent));
    static_cast<CTextBox*>(gadget)->SetText(text);
}

// Turns slider positions into percentages: speed 4 gives 4 * 25 = 100%, sensitivity 10 gives 10 *
// 10 = 100%, and scroll 8 gives 8 * 25 - 100 = 100%. The scroll scale is shifted, so position 4
// shows 0% and lower positions show negative values.
void ShowControlPercents(CFrontEndComponent& frontEnd)
{
    ShowPercent(frontEnd, kSpeedValue, SliderValue(frontEnd, kControlOptionsWindow, kSpeedSlider, 0) * 25);
    ShowPercent(frontEnd, kSensitivityValue,
                SliderValue(frontEnd, kControlOptionsWindow, kSensitivitySlider, 0) * 10);
    ShowPercent(frontEnd, kScrollValue, SliderValue(frontEnd, kControlOptionsWindow, kScrollSlider, 0) * 25 - 100);
}

} // namespace

// Hands out the live block, not a copy: what a caller writes here is used by the next callback,
// Apply or Restore.
OptionScreenState& GetOptionScreenState()
{
    return g_options;
}

// Finds an offered mode close to the wanted index. The index is first clamped to the table, then
// the search goes upward from it, and downward only if nothing is found. With modes 2 and 5
// offered, index 3 gives 5, although 2 is nearer; index 6 gives 5 as well. When no mode is
// offered, the clamped index comes back, so the result is a valid table index but not proof that
// the mode is offered.
int32_t PickOfferedScreenMode(const OptionScreenState& state, int32_t index)
{
    if (index < 0)
        index = 0;
    if (index >= kScreenModeCount)
        index = kScreenModeCount - 1;
    for (int32_t mode = index; mode < kScreenModeCount; ++mode) {
        if (state.ModeOffered[mode])
            return mode;
    }
    for (int32_t mode = index - 1; mode >= 0; --mode) {
        if (state.ModeOffered[mode])
            return mode;
    }
    return index;
}

// A mode counts as offered only when the lookup returns that same mode; any other answer means a
// different mode would be used in its place.
void ComputeOfferedScreenModes(OptionScreenState& state)
{
    const CVideoSettings& video = GetSettings().Video;
    for (int32_t mode = 0; mode < kScreenModeCount; ++mode)
        state.ModeOffered[mode] = video.FindAvailableScreenMode(mode) == mode ? 1 : 0;
    // These two flags can only take a mode away. They come after the loop because the loop writes
    // every entry and would undo them.
    if (!video.Res1280x1024Enabled)
        state.ModeOffered[5] = 0;
    if (!video.Res1600x1200Enabled)
        state.ModeOffered[6] = 0;
}

// Moves to the next offered mode in the given direction, skipping those not offered. It doesn't
// wrap: at either end, or when nothing further is offered, the current mode stays.
void StepScreenMode(OptionScreenState& state, int32_t up)
{
    if (up) {
        for (int32_t mode = state.ScreenMode + 1; mode < kScreenModeCount; ++mode) {
            if (state.ModeOffered[mode]) {
                state.ScreenMode = mode;
                return;
            }
        }
    } else {
        for (int32_t mode = state.ScreenMode - 1; mode >= 0; --mode) {
            if (state.ModeOffered[mode]) {
                state.ScreenMode = mode;
                return;
            }
        }
    }
}

// Moves one device up or down without wrapping and returns 1 if the device changed. On a refusal
// it returns 0 before anything is written, so the state, settings and labels still agree.
int32_t StepDisplayDevice(CFrontEndComponent& frontEnd, int32_t up)
{
    const int32_t count = GetDisplayDeviceCount();
    const int32_t next = g_options.Device + (up ? 1 : -1);
    if (next < 0 || next >= count)
        return 0;
    // A device that isn't usable for hardware drawing is accepted only if the processor has MMX,
    // as the software engine is then the one left to draw with.
    if (!IsDisplayDeviceUsable(next) && !HasMmx())
        return 0;
    g_options.Device = next;
    CVideoSettings& video = GetSettings().Video;
    // Unlike the other graphics choices, the device goes into the settings right away instead of
    // waiting for ApplyGraphicsOptions. The list of modes is recomputed only after that.
    video.SetGuidIndex(next);
    SetChosenDisplayDevice(next);
    ComputeOfferedScreenModes(g_options);
    // The mode chosen before may not be offered any more, so it is picked again from the new list.
    // This has to follow ComputeOfferedScreenModes, which fills the table it reads.
    g_options.ScreenMode = PickOfferedScreenMode(g_options, g_options.ScreenMode);
    ShowModeLabel(frontEnd);
    // The device button is labelled by a label number in its third draw word, not by a text id,
    // because device names aren't in the text tables. BuildOptionLabelStrips puts the device names
    // at the matching numbers.
    if (CButton* button = Gadget(frontEnd, kGraphicsOptionsWindow, kDeviceButton))
        button->Arg3 = kDeviceLabelBase + next;
    ShowHardwareBox(frontEnd, 1);
    return 1;
}

// Despite its name, a nonzero left steps forward through the cycle: 1, 0, 2 and back to 1.
int32_t NextTextureReduction(int32_t level, int32_t left)
{
    return NextInCycle(kTextureCycle, level, left);
}

// Steps like NextTextureReduction, with a nonzero left going forward: 2, 3, 1 and back to 2.
int32_t NextSoundQuality(int32_t quality, int32_t left)
{
    return NextInCycle(kQualityCycle, quality, left);
}

// Scales 0-30 slider steps to 0-4096 levels: 30 gives 4096, 15 gives 2048, and 20 gives 81920 / 30
// = 2730 with the fraction dropped. The product is taken in 64 bits so that a large value can't
// overflow before the division.
int32_t GammaSliderToLevel(int32_t value)
{
    return int32_t(int64_t(value) * 4096 / 30);
}

// The opposite scaling, also rounding toward zero: 2048 * 30 / 4096 = 15. The result isn't limited
// to the slider's range, so PrepareGraphicsOptions clamps it.
int32_t GammaLevelToSlider(int32_t level)
{
    return int32_t(int64_t(level) * 30 / 4096);
}

// Only arms the wait; the binding itself happens when BindPressedKey gets the next key. A row
// outside the action table is ignored and leaves a wait already running as it was.
void StartKeyBinding(int32_t row)
{
    if (row < 0 || row >= kKeyActionCount)
        return;
    g_options.KeyWaiting = 1;
    g_options.KeyRow = row;
}

// Returns 1 only when the key was bound. Without a waiting row it does nothing and returns 0.
int32_t BindPressedKey(uint32_t scanCode, uint32_t modifiers)
{
    if (!g_options.KeyWaiting)
        return 0;
    const int32_t row = g_options.KeyRow;
    // On a refused key the function leaves with KeyWaiting and the highlight still set, so the
    // player can press another key for the same row. Clearing them before this call would end the
    // wait after one rejected key.
    if (!GetSettings().Player.BindKey(row, CPlayerSettings::GetKeyActionId(row), scanCode, modifiers))
        return 0;
    g_options.KeyWaiting = 0;
    g_options.KeyHighlight = kNoKeyRow;
    return 1;
}

int32_t IsWaitingForKey()
{
    return g_options.KeyWaiting;
}

void SaveKeyTable()
{
    std::memcpy(g_options.SavedKeys, GetSettings().Player.KeyTable, sizeof g_options.SavedKeys);
}

// Needs a SaveKeyTable call beforehand, since it overwrites the whole live table with the saved
// one. The raw copy bypasses BindKey, which is why WriteKeyTable follows it.
void RestoreKeyTable()
{
    CPlayerSettings& player = GetSettings().Player;
    std::memcpy(player.KeyTable, g_options.SavedKeys, sizeof player.KeyTable);
    player.WriteKeyTable();
}

// ---- Gadget callbacks ------------------------------------------------------

void OptionsModeButton(int32_t, int32_t, void* owner)
{
    StepScreenMode(g_options, 1);
    ShowModeLabel(Owner(owner));
}

void OptionsModeButtonDown(int32_t, int32_t, void* owner)
{
    StepScreenMode(g_options, 0);
    ShowModeLabel(Owner(owner));
}

void OptionsDeviceButton(int32_t, int32_t, void* owner)
{
    StepDisplayDevice(Owner(owner), 1);
}

void OptionsDeviceButtonDown(int32_t, int32_t, void* owner)
{
    StepDisplayDevice(Owner(owner), 0);
}

void OptionsTextureButton(int32_t, int32_t, void* owner)
{
    g_options.TextureReduction = NextTextureReduction(g_options.TextureReduction, 1);
    SetLabel(Owner(owner), kGraphicsOptionsWindow, kTextureButton, TextureLabelText(g_options.TextureReduction));
}

void OptionsTextureButtonDown(int32_t, int32_t, void* owner)
{
    g_options.TextureReduction = NextTextureReduction(g_options.TextureReduction, 0);
    SetLabel(Owner(owner), kGraphicsOptionsWindow, kTextureButton, TextureLabelText(g_options.TextureReduction));
}

// A moved gamma slider is seen at once unless gamma is switched off.
void OptionsGammaFrame(CButton* gadget, void* owner)
{
    if (!gadget || !gadget->IsSlider())
        return;
    const int32_t value = static_cast<CVerticalSlider*>(gadget)->Value;
    // Comparing with the last value seen keeps the engine from being called again while the slider
    // rests.
    if (value == g_options.GammaSlider)
        return;
    // Recorded even if gamma is switched off or there is no engine, so the state follows the
    // slider. The engine takes a fraction, so position 15 becomes 0.5 and 30 becomes 1.0; the
    // saved gamma level changes only in ApplyGraphicsOptions.
    g_options.GammaSlider = value;
    CEngineInterface* engine = Owner(owner).Engine();
    if (engine && GetSettings().Video.GammaEnabled)
        engine->SetGamma(float(value) / 30.0f);
}

namespace {

// The preview banks of the speech and music sliders, loaded at the first
// drag (0 until then, or when the sound system cannot load them).
constexpr const char* kPreviewBankFolder = "GLOBAL\\";
uint32_t g_previewBanks[2] = {};

// While the thumb is held one preview plays; it stops when the thumb is let
// go.
void UpdatePreview(CVerticalSlider& slider, int32_t which)
{
    uint32_t& handle = which == 0 ? g_options.SpeechPreview : g_options.MusicPreview;
    CSoundSystemInterface* sound = GetSoundSystem();
    // The handle test makes the sample start once per drag instead of on each frame. If loading or
    // playing gives 0, the handle stays 0 and the next frame of the drag tries again.
    if (slider.Dragging && handle == 0 && sound && sound->IsInitialised()) {
        uint32_t& bank = g_previewBanks[which];
        // The bank is kept after the preview stops, so later drags reuse it without loading it
        // again.
        if (bank == 0)
            bank = sound->LoadSoundBank(kPreviewBankFolder, which == 0 ? "OPTIONS_SPEECH" : "OPTIONS_MUSIC");
        if (bank != 0)
            handle = sound->PlaySound(0, bank, which == 0 ? kSpeechPreviewSample : kMusicPreviewSample);
    } else if (!slider.Dragging && handle != 0) {
        if (sound) {
            int32_t result = 0;
            sound->ExecuteCommand(&result, QvSysCommand::StopHandle(handle));
        }
        // Cleared even without a sound system to send the stop to; a leftover handle would block
        // the preview of the next drag.
        handle = 0;
    }
}

} // namespace

// The four volume sliders: a setter runs only for a changed value; the
// speech and music sliders play their preview while dragged.
void OptionsSoundSliderFrame(CButton* gadget, void* owner)
{
    (void)owner;
    if (!gadget || !gadget->IsSlider())
        return;
    CVerticalSlider* slider = static_cast<CVerticalSlider*>(gadget);
    // Runs before the volume is compared, since the preview depends on whether the thumb is held
    // and not on whether the value moved. Holding the thumb still is enough to start it.
    if (gadget->KeyId == kSpeechSlider || gadget->KeyId == kMusicSlider)
        UpdatePreview(*slider, gadget->KeyId == kSpeechSlider ? 0 : 1);
    CSoundSettings& sound = GetSettings().Sound;
    const int32_t value = slider->Value;
    switch (gadget->KeyId) {
    case kMasterSlider:
        if (value != sound.MasterVolume)
            sound.SetMasterVolume(value);
        break;
    case kSpeechSlider:
        if (value != sound.SpeechVolume)
            sound.SetSpeechVolume(value);
        break;
    case kMusicSlider:
        if (value != sound.MusicVolume)
            sound.SetMusicVolume(value);
        break;
    case kEffectsSlider:
        if (value != sound.SoundEffectVolume)
            sound.SetSoundEffectVolume(value);
        break;
    default: break;
    }
}

// Handles both check boxes of the sound screen: the key tells which one was clicked, and its state
// is read back from the gadget. The setter is skipped when the setting already has that value.
void OptionsSoundCheckBox(int32_t, int32_t key, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    CSoundSettings& sound = GetSettings().Sound;
    const int32_t on = CheckValue(frontEnd, kSoundOptionsWindow, key, 0);
    if (key == kQSoundBox && on != sound.QSound)
        sound.SetQSound(on);
    else if (key == kEnvironmentalBox && on != sound.EnvironmentalEffects)
        sound.SetEnvironmentalEffects(on);
}

namespace {

// Shared by both click directions, but only the quality button uses the direction; the others just
// toggle. Each label is built from the setting read back after its setter, so it shows the value
// the settings hold.
void SoundButton(CFrontEndComponent& frontEnd, int32_t key, int32_t left)
{
    CSoundSettings& sound = GetSettings().Sound;
    switch (key) {
    case kQualityButton:
        sound.SetSoundQuality(NextSoundQuality(sound.SoundQuality, left));
        SetLabel(frontEnd, kSoundOptionsWindow, key, QualityLabelText(sound.SoundQuality));
        break;
    case kHeadphonesButton:
        sound.SetHeadphones(sound.Headphones ? 0 : 1);
        SetLabel(frontEnd, kSoundOptionsWindow, key, sound.Headphones ? 1465 : 111);
        break;
    case kMusicSwitchButton:
        sound.SetMusicSwitch(sound.MusicSwitch ? 0 : 1);
        SetLabel(frontEnd, kSoundOptionsWindow, key, SwitchLabelText(sound.MusicSwitch));
        break;
    case kSfxSwitchButton:
        sound.SetSfxSwitch(sound.SfxSwitch ? 0 : 1);
        SetLabel(frontEnd, kSoundOptionsWindow, key, SwitchLabelText(sound.SfxSwitch));
        break;
    case kSpeechSwitchButton:
        sound.SetSpeechSwitch(sound.SpeechSwitch ? 0 : 1);
        SetLabel(frontEnd, kSoundOptionsWindow, key, SwitchLabelText(sound.SpeechSwitch));
        break;
    default: break;
    }
}

} // namespace

void OptionsSoundButton(int32_t, int32_t key, void* owner)
{
    SoundButton(Owner(owner), key, 1);
}

void OptionsSoundButtonDown(int32_t, int32_t key, void* owner)
{
    SoundButton(Owner(owner), key, 0);
}

// Sensitivity is written while the slider moves, so RestoreControlOptions has to put the old value
// back. The percentages are refreshed on each call, changed or not.
void OptionsMouseSensitivityFrame(CButton* gadget, void* owner)
{
    if (!gadget || !gadget->IsSlider())
        return;
    CPlayerSettings& player = GetSettings().Player;
    const int32_t value = static_cast<CVerticalSlider*>(gadget)->Value;
    if (value != player.MouseSensitivity)
        player.SetMouseSensitivity(value);
    ShowControlPercents(Owner(owner));
}

// Refreshes the texts only. The game and scroll speed sliders are read when ApplyControlOptions
// runs, so moving them leaves the settings untouched.
void OptionsPercentFrame(CButton*, void* owner)
{
    ShowControlPercents(Owner(owner));
}

void OptionsKeyRowPress(int32_t row, int32_t, void*)
{
    // StartKeyBinding makes the same range test; repeating it here keeps the highlight from moving
    // to a row for which no wait would start.
    if (row < 0 || row >= kKeyActionCount)
        return;
    g_options.KeyHighlight = row;
    StartKeyBinding(row);
}

// Draws the visible rows in three columns: action name, modifier and key. The scroll bar's value
// is the first row shown, or 0 without a scroll bar. With the list's top at 100, the third row
// drawn (i = 2) covers 136 to 154.
void DrawKeyList(CButton* gadget, void* owner)
{
    (void)owner;
    if (!gadget || gadget->Type != kGadgetListBox)
        return;
    CListBox* list = static_cast<CListBox*>(gadget);
    QvRect box;
    gadget->GetScreenRect(box);
    const CPlayerSettings& player = GetSettings().Player;
    const int32_t first = list->ScrollBar() ? list->ScrollBar()->Value : 0;
    for (int32_t i = 0; i < kKeyRowsShown; ++i) {
        const int32_t row = first + i;
        // Rows rise with i, so once one is past the action table the rest are too, and the loop
        // can end.
        if (row < 0 || row >= kKeyActionCount)
            break;
        const int32_t top = box.top + i * kKeyRowHeight;
        const QvRect rowRect{box.left, top, box.right, top + kKeyRowHeight};
        if (row == g_options.KeyHighlight)
            DrawSetupHighlight(rowRect);
        const int32_t textId = CPlayerSettings::GetKeyActionTextId(row);
        if (const char* name = textId ? GetText(uint32_t(textId)) : nullptr)
            DrawSetupText(QvRect{box.left, top, box.left + kKeyNameRight, top + kKeyRowHeight}, name,
                             kKeyListFont, kSetupAlignCentre);
        char narrow[256];
        // The modifier and key names are both read from the one buffer that GetKeyTextBuffer
        // returns. The modifier therefore has to be converted and drawn before GetKeyName is
        // called below.
        if (player.GetKeyModifierText(row) && TextToNarrow(GetKeyTextBuffer(), narrow, sizeof narrow) == 1)
            DrawSetupText(QvRect{box.left + kKeyModifierLeft, top, box.left + kKeyModifierRight,
                                    top + kKeyRowHeight},
                             narrow, kKeyListFont, kSetupAlignCentre);
        player.GetKeyName(row);
        // An action without a key name leaves its column blank, and so does a text that can't be
        // converted.
        if (GetKeyTextBuffer()[0] && TextToNarrow(GetKeyTextBuffer(), narrow, sizeof narrow) == 1)
            DrawSetupText(QvRect{box.left + kKeyModifierRight, top, box.right, top + kKeyRowHeight}, narrow,
                             kKeyListFont, kSetupAlignCentre);
    }
}

// ---- The open, apply and restore operations -----------------------------

namespace frontend_screens {

// Loads the video settings into g_options first and then sets the gadgets from there, so both
// start out equal. Nothing is written to the video settings here.
void PrepareGraphicsOptions(CFrontEndComponent& frontEnd)
{
    CVideoSettings& video = GetSettings().Video;
    g_options.TranslucentWater = video.TranslucentWater;
    g_options.EnvironmentMapping = video.EnvironmentMapping;
    g_options.ShadowLevel = video.ShadowLevel;
    g_options.TextureReduction = video.TextureReductionLevel;
    g_options.GammaSlider = GammaLevelToSlider(video.GammaLevel);
    if (g_options.GammaSlider < kGammaSliderMin)
        g_options.GammaSlider = kGammaSliderMin;
    if (g_options.GammaSlider > kGammaSliderMax)
        g_options.GammaSlider = kGammaSliderMax;
    g_options.Device = GetChosenDisplayDevice();
    // A negative device index becomes 0, because the index is used below for lookups and for the
    // label number.
    if (g_options.Device < 0)
        g_options.Device = 0;
    g_options.Hardware3D = video.EngineId == kEngineDirect3D ? 1 : 0;
    ComputeOfferedScreenModes(g_options);
    // Mode 2 is the starting choice if the current resolution matches no offered mode. If several
    // offered modes have that size, the last one in the table wins.
    g_options.ScreenMode = 2;
    for (int32_t mode = 0; mode < kScreenModeCount; ++mode) {
        const ScreenModeSize& size = GetScreenModeSize(mode);
        if (g_options.ModeOffered[mode] && size.width == video.ScreenWidth && size.height == video.ScreenHeight)
            g_options.ScreenMode = mode;
    }

    SetCheck(frontEnd, kGraphicsOptionsWindow, kWaterBox, g_options.TranslucentWater);
    SetCheck(frontEnd, kGraphicsOptionsWindow, kEnvironmentBox, g_options.EnvironmentMapping);
    // The box is a real choice only if both engines can run. Without a usable device there is no
    // hardware drawing, and without MMX ApplyGraphicsOptions selects Direct3D whether it is ticked
    // or not.
    const int32_t offered = IsDisplayDeviceUsable(g_options.Device) && HasMmx() ? 1 : 0;
    SetEnabled(frontEnd, kGraphicsOptionsWindow, kHardwareBox, offered);
    SetEnabled(frontEnd, kGraphicsOptionsWindow, kHardwareLabel, offered);
    SetCheck(frontEnd, kGraphicsOptionsWindow, kHardwareBox, g_options.Hardware3D);
    SetSlider(frontEnd, kGraphicsOptionsWindow, kGammaSlider, g_options.GammaSlider);
    SetSlider(frontEnd, kGraphicsOptionsWindow, kShadowSlider, g_options.ShadowLevel);
    CEngineInterface* engine = frontEnd.Engine();
    // Without an engine to ask, gamma counts as unavailable and its slider and label are disabled.
    const int32_t gamma = engine && engine->IsGammaControlAvailable() ? 1 : 0;
    SetEnabled(frontEnd, kGraphicsOptionsWindow, kGammaSlider, gamma);
    SetEnabled(frontEnd, kGraphicsOptionsWindow, kGammaLabel, gamma);
    ShowModeLabel(frontEnd);
    SetLabel(frontEnd, kGraphicsOptionsWindow, kTextureButton, TextureLabelText(g_options.TextureReduction));
    if (CButton* button = Gadget(frontEnd, kGraphicsOptionsWindow, kDeviceButton))
        button->Arg3 = kDeviceLabelBase + g_options.Device;
}

// Writes the pending graphics choices to the settings. The check boxes and sliders are read from
// the gadgets first, each falling back to its g_options value if the gadget is missing; the mode,
// device and texture level are already current there because their buttons update the state.
void ApplyGraphicsOptions(CFrontEndComponent& frontEnd)
{
    CVideoSettings& video = GetSettings().Video;
    g_options.TranslucentWater = CheckValue(frontEnd, kGraphicsOptionsWindow, kWaterBox, g_options.TranslucentWater);
    g_options.EnvironmentMapping =
        CheckValue(frontEnd, kGraphicsOptionsWindow, kEnvironmentBox, g_options.EnvironmentMapping);
    g_options.Hardware3D = CheckValue(frontEnd, kGraphicsOptionsWindow, kHardwareBox, g_options.Hardware3D);
    g_options.GammaSlider = SliderValue(frontEnd, kGraphicsOptionsWindow, kGammaSlider, g_options.GammaSlider);
    g_options.ShadowLevel = SliderValue(frontEnd, kGraphicsOptionsWindow, kShadowSlider, g_options.ShadowLevel);

    video.SetShadowLevel(g_options.ShadowLevel);
    const int32_t gamma = GammaSliderToLevel(g_options.GammaSlider);
    video.SetGammaLevel(&gamma);
    video.SetScreenModeType(g_options.ScreenMode);
    video.SetTranslucentWater(g_options.TranslucentWater);
    video.SetEnvironmentMapping(g_options.EnvironmentMapping);
    // If the device index has no record, the stored device identifier is left as it was.
    if (const DisplayDeviceRecord* device = GetDisplayDevice(g_options.Device))
        video.SetD3DDeviceGuid(&device->guid);
    // Direct3D is the default, and the software engine needs both an unticked box and MMX. On a
    // processor without MMX, an unticked box therefore still gives Direct3D.
    int32_t engine = kEngineDirect3D;
    if (!g_options.Hardware3D && HasMmx())
        engine = kEngineSoftware3DMmx;
    video.SetEngineId(engine);
    const ScreenModeSize& size = GetScreenModeSize(g_options.ScreenMode);
    // The options screen offers no choice of depth, windowed state or swap, so their current
    // values are passed through unchanged.
    video.SetScreenMode(size.width, size.height, video.ScreenDepth, video.ScreenWindowed, video.ScreenSwap,
                        g_options.Hardware3D);
    video.SetTextureReductionLevel(g_options.TextureReduction);
}

void PrepareSoundOptions(CFrontEndComponent& frontEnd)
{
    const CSoundSettings& sound = GetSettings().Sound;
    // These copies are taken before the player can touch a gadget. The callbacks write straight to
    // the settings, so the old values would otherwise be lost to RestoreSoundOptions.
    g_options.MasterVolume = sound.MasterVolume;
    g_options.SpeechVolume = sound.SpeechVolume;
    g_options.MusicVolume = sound.MusicVolume;
    g_options.EffectsVolume = sound.SoundEffectVolume;
    g_options.EnvironmentalEffects = sound.EnvironmentalEffects;
    g_options.QSound = sound.QSound;
    g_options.SoundQuality = sound.SoundQuality;
    g_options.Headphones = sound.Headphones;
    g_options.MusicSwitch = sound.MusicSwitch;
    g_options.SfxSwitch = sound.SfxSwitch;
    g_options.SpeechSwitch = sound.SpeechSwitch;
    SetSlider(frontEnd, kSoundOptionsWindow, kMasterSlider, sound.MasterVolume);
    SetSlider(frontEnd, kSoundOptionsWindow, kSpeechSlider, sound.SpeechVolume);
    SetSlider(frontEnd, kSoundOptionsWindow, kMusicSlider, sound.MusicVolume);
    SetSlider(frontEnd, kSoundOptionsWindow, kEffectsSlider, sound.SoundEffectVolume);
    SetCheck(frontEnd, kSoundOptionsWindow, kQSoundBox, sound.QSound);
    SetCheck(frontEnd, kSoundOptionsWindow, kEnvironmentalBox, sound.EnvironmentalEffects);
    SetLabel(frontEnd, kSoundOptionsWindow, kQualityButton, QualityLabelText(sound.SoundQuality));
    SetLabel(frontEnd, kSoundOptionsWindow, kHeadphonesButton, sound.Headphones ? 1465 : 111);
    SetLabel(frontEnd, kSoundOptionsWindow, kMusicSwitchButton, SwitchLabelText(sound.MusicSwitch));
    SetLabel(frontEnd, kSoundOptionsWindow, kSfxSwitchButton, SwitchLabelText(sound.SfxSwitch));
    SetLabel(frontEnd, kSoundOptionsWindow, kSpeechSwitchButton, SwitchLabelText(sound.SpeechSwitch));
    // Environmental effects are offered only when the sound system takes
    // the command (its answer 0) with the current value.
    CSoundSystemInterface* system = GetSoundSystem();
    // The tests are ordered so that the command is sent only to a sound system that exists and is
    // initialised; if either fails, the box and its label are disabled.
    const int32_t environmental =
        system && system->IsInitialised() &&
                system->ApplySetting(kSoundSettingEnvironmentalEffects, sound.EnvironmentalEffects) == 0
            ? 1
            : 0;
    SetEnabled(frontEnd, kSoundOptionsWindow, kEnvironmentalBox, environmental);
    SetEnabled(frontEnd, kSoundOptionsWindow, kEnvironmentalLabel, environmental);
}

// Puts the values copied by PrepareSoundOptions back through the setters. Without that call first,
// it would write whatever g_options happens to hold over the player's settings.
void RestoreSoundOptions(CFrontEndComponent&)
{
    CSoundSettings& sound = GetSettings().Sound;
    sound.SetMasterVolume(g_options.MasterVolume);
    sound.SetSpeechVolume(g_options.SpeechVolume);
    sound.SetMusicVolume(g_options.MusicVolume);
    sound.SetSoundEffectVolume(g_options.EffectsVolume);
    sound.SetHeadphones(g_options.Headphones);
    sound.SetQSound(g_options.QSound);
    sound.SetEnvironmentalEffects(g_options.EnvironmentalEffects);
    sound.SetSoundQuality(g_options.SoundQuality);
}

void PrepareControlOptions(CFrontEndComponent& frontEnd)
{
    const CGameSettings& game = GetSettings().Game;
    const CPlayerSettings& player = GetSettings().Player;
    g_options.GameSpeed = game.GameSpeed;
    g_options.MouseSensitivity = player.MouseSensitivity;
    g_options.ScrollSpeed = player.ScrollSpeed;
    g_options.InvertMouse = player.InvertMouse;
    // Drops a wait left from an earlier visit; otherwise the first key pressed could be bound to
    // the old row.
    g_options.KeyWaiting = 0;
    g_options.KeyHighlight = kNoKeyRow;
    // Has to be done before any row is pressed, because BindPressedKey changes the live table
    // directly and RestoreKeyTable depends on this copy.
    SaveKeyTable();
    SetSlider(frontEnd, kControlOptionsWindow, kSpeedSlider, game.GameSpeed);
    SetSlider(frontEnd, kControlOptionsWindow, kSensitivitySlider, player.MouseSensitivity);
    SetSlider(frontEnd, kControlOptionsWindow, kScrollSlider, player.ScrollSpeed);
    SetCheck(frontEnd, kControlOptionsWindow, kInvertBox, player.InvertMouse);
    // Comes last because the percentages are calculated from the slider positions set just above.
    ShowControlPercents(frontEnd);
}

// Key table and sensitivity are the two things changed while the screen is open, so only they are
// put back. Game speed, scroll speed and inversion were never written and need no undoing.
void RestoreControlOptions(CFrontEndComponent&)
{
    g_options.KeyWaiting = 0;
    g_options.KeyHighlight = kNoKeyRow;
    RestoreKeyTable();
    GetSettings().Player.SetMouseSensitivity(g_options.MouseSensitivity);
}

// Saves the three values that waited in the gadgets; a missing gadget keeps its current setting.
// Bindings and sensitivity are already in place and only the key wait is ended.
void ApplyControlOptions(CFrontEndComponent& frontEnd)
{
    g_options.KeyWaiting = 0;
    g_options.KeyHighlight = kNoKeyRow;
    CPlayerSettings& player = GetSettings().Player;
    player.SetInvertMouse(CheckValue(frontEnd, kControlOptionsWindow, kInvertBox, player.InvertMouse));
    GetSettings().Game.SetGameSpeed(SliderValue(frontEnd, kControlOptionsWindow, kSpeedSlider, GetSettings().Game.GameSpeed));
    player.SetScrollSpeed(SliderValue(frontEnd, kControlOptionsWindow, kScrollSlider, player.ScrollSpeed));
}

} // namespace frontend_screens

int32_t OptionsKeyListCount(CListBox*, void*)
{
    return kKeyActionCount;
}

// The list draws its own rows (DrawKeyList); the text is for the GUI's
// default drawing only.
const char16_t* OptionsKeyListText(CListBox*, int32_t, void*)
{
    return u"";
}

// Collects the texts each option button can show and has them built into label strips, one set per
// window. An entry's position in the vector is its label number, so the order of the loops
// matters: inserting or moving an entry shifts all numbers after it, including the device numbers
// StepDisplayDevice uses.
void BuildOptionLabelStrips(CFrontEndComponent& frontEnd)
{
    // The set-up buttons' text is drawn in front-end font 3.
    constexpr int32_t kSetupLabelFont = 3;
    std::vector<ListLabelEntry> graphics;
    // Label numbers 0-6 the screen modes, 7-9 the texture levels, 10 on the
    // devices.
    for (int32_t mode = 0; mode < kTextureLabelBase; ++mode)
        graphics.push_back(ListLabelEntry{ScreenModeToTextId(mode), nullptr, kModeButton});
    for (int32_t text : {1443, 281, 1442})
        graphics.push_back(ListLabelEntry{text, nullptr, kTextureButton});
    const int32_t devices = GetDisplayDeviceCount();
    // Stops at the kHoverButtons limit, so devices beyond it get no label. These entries carry
    // text id 0 and the name itself, pointing into the device record instead of copying it.
    for (int32_t i = 0; i < devices && kDeviceLabelBase + i < kHoverButtons; ++i)
        if (const DisplayDeviceRecord* device = GetDisplayDevice(i))
            graphics.push_back(ListLabelEntry{0, device->name, kDeviceButton});
    BuildListLabelStrips(frontEnd, kGraphicsOptionsWindow, GetWindowHoverSlot(kGraphicsOptionsWindow),
                         graphics.data(), int32_t(graphics.size()), kSetupLabelFont);

    // Numbered from 0 again for this window: 0-2 quality, 3-4 headphones, then an on and off pair
    // for each switch, with music at 5-6, effects at 7-8 and speech at 9-10.
    std::vector<ListLabelEntry> sound;
    for (int32_t text : {1443, 281, 1442})
        sound.push_back(ListLabelEntry{text, nullptr, kQualityButton});
    for (int32_t text : {1465, 111})
        sound.push_back(ListLabelEntry{text, nullptr, kHeadphonesButton});
    for (int32_t key : {kMusicSwitchButton, kSfxSwitchButton, kSpeechSwitchButton})
        for (int32_t text : {109, 110})
            sound.push_back(ListLabelEntry{text, nullptr, key});
    BuildListLabelStrips(frontEnd, kSoundOptionsWindow, GetWindowHoverSlot(kSoundOptionsWindow), sound.data(),
                         int32_t(sound.size()), kSetupLabelFont);
}
