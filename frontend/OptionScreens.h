#pragma once
// The option screens of the front end's options menu: graphics (window 15),
// sound (window 16) and controls (window 17). Each screen reads the settings
// when it opens and keeps what it found, so that its back button can put
// values back: the graphics screen stores on OK, the sound screen at once
// (back restores the volumes and mixer options, not the three switches),
// the controls screen binds keys and sets the mouse sensitivity at once and
// stores the rest on OK.
#include <cstdint>

#include "library/KeyTable.h"
#include "library/VideoSettings.h"

class CButton;
class CFrontEndComponent;

// Window ids of the three screens.
inline constexpr int32_t kGraphicsOptionsWindow = 15;
inline constexpr int32_t kSoundOptionsWindow = 16;
inline constexpr int32_t kControlOptionsWindow = 17;
// The key list's highlighted row when none is.
inline constexpr int32_t kNoKeyRow = 255;
// The gamma slider's range: gamma x 30.
inline constexpr int32_t kGammaSliderMin = 15;
inline constexpr int32_t kGammaSliderMax = 60;
// Label numbers of the graphics screen's buttons: the screen modes are 0-6,
// the texture reduction levels start at 7, the 3-D devices at 10.
inline constexpr int32_t kTextureLabelBase = 7;
inline constexpr int32_t kDeviceLabelBase = 10;
// The sliders' preview samples of the front-end bank.
inline constexpr int32_t kSpeechPreviewSample = 837;
inline constexpr int32_t kMusicPreviewSample = 838;

struct OptionScreenState {
    // Graphics, as found when the screen opened and as chosen since.
    int32_t TranslucentWater = 0;
    int32_t EnvironmentMapping = 0;
    int32_t Hardware3D = 0;
    int32_t GammaSlider = 30;        // gamma x 30, 15-60
    int32_t ShadowLevel = 0;         // 0-3
    int32_t ScreenMode = 2;          // 0-6
    int32_t TextureReduction = 0;    // 0-2
    int32_t Device = 0;              // the chosen 3-D device's index
    uint8_t ModeOffered[kScreenModeCount] = {};
    // Sound, as found when the screen opened.
    int32_t MasterVolume = 0, SpeechVolume = 0, MusicVolume = 0, EffectsVolume = 0;
    int32_t EnvironmentalEffects = 0, QSound = 0, SoundQuality = 0, Headphones = 0;
    int32_t MusicSwitch = 0, SfxSwitch = 0, SpeechSwitch = 0;
    // The preview sounds of the speech and music sliders (0 none).
    uint32_t SpeechPreview = 0, MusicPreview = 0;
    // Controls, as found when the screen opened.
    int32_t GameSpeed = 0, MouseSensitivity = 0, ScrollSpeed = 0, InvertMouse = 0;
    KeyBinding SavedKeys[kKeyTableSlots] = {};
    // Key binding: waiting for a key for row KeyRow; the highlighted row.
    int32_t KeyWaiting = 0;
    int32_t KeyRow = 0;
    int32_t KeyHighlight = kNoKeyRow;
};

OptionScreenState& GetOptionScreenState();

// The mode offered from index upwards, else from index - 1 downwards; the
// index itself when no mode is offered.
int32_t PickOfferedScreenMode(const OptionScreenState& state, int32_t index);
// Recomputes the seven offered flags from the video settings.
void ComputeOfferedScreenModes(OptionScreenState& state);
// The mode button: up (left press) or down (right press) to the next
// offered mode; nothing changes when there is none that way.
void StepScreenMode(OptionScreenState& state, int32_t up);
// The device button: 1 when the device changed.
int32_t StepDisplayDevice(CFrontEndComponent& frontEnd, int32_t up);
// The texture reduction button: left steps the labels 281, 1442, 1443
// (levels 1, 0, 2) onwards, right the other way.
int32_t NextTextureReduction(int32_t level, int32_t left);
// The sound quality button: the same label order (qualities 2, 3, 1).
int32_t NextSoundQuality(int32_t quality, int32_t left);
// The gamma slider value as a stored 20.12 fixed-point level, and back.
int32_t GammaSliderToLevel(int32_t value);
int32_t GammaLevelToSlider(int32_t level);

// Key binding on the controls screen.
void StartKeyBinding(int32_t row);
// The front end's keyboard hook hands on presses while the waiting flag is
// up: scan code and modifier bits (1 Shift, 2 Ctrl, 4 Alt). 1 when bound
// (the waiting ends), 0 when refused (the row keeps waiting).
int32_t BindPressedKey(uint32_t scanCode, uint32_t modifiers);
// 1 while a key-list row waits for its key.
int32_t IsWaitingForKey();
// The 512-byte key table of the player settings, out and back.
void SaveKeyTable();
void RestoreKeyTable();

// Press, frame and draw callbacks of the three screens' gadgets.
void OptionsModeButton(int32_t value1, int32_t value2, void* owner);
void OptionsModeButtonDown(int32_t value1, int32_t value2, void* owner);
void OptionsDeviceButton(int32_t value1, int32_t value2, void* owner);
void OptionsDeviceButtonDown(int32_t value1, int32_t value2, void* owner);
void OptionsTextureButton(int32_t value1, int32_t value2, void* owner);
void OptionsTextureButtonDown(int32_t value1, int32_t value2, void* owner);
void OptionsGammaFrame(CButton* gadget, void* owner);
void OptionsSoundSliderFrame(CButton* gadget, void* owner);
void OptionsSoundCheckBox(int32_t value1, int32_t value2, void* owner);
void OptionsSoundButton(int32_t value1, int32_t value2, void* owner);
void OptionsSoundButtonDown(int32_t value1, int32_t value2, void* owner);
void OptionsMouseSensitivityFrame(CButton* gadget, void* owner);
void OptionsPercentFrame(CButton* gadget, void* owner);
void OptionsKeyRowPress(int32_t row, int32_t value2, void* owner);
void DrawKeyList(CButton* gadget, void* owner);
class CListBox;
// The key list's rows: the 63 actions.
int32_t OptionsKeyListCount(CListBox* list, void* owner);
const char16_t* OptionsKeyListText(CListBox* list, int32_t row, void* owner);

// The label strips of the graphics and sound screens' buttons (every label
// each button can show, the graphics screen's device names included), in
// their windows' hover slots; from the art loading.
void BuildOptionLabelStrips(CFrontEndComponent& frontEnd);
