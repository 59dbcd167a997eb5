// The in-game options menu (windows 22 to 35): opening and closing it, the
// objective page, the lines' drawing, the value lines and sliders that
// change the sound, video, player and game settings, the volume previews,
// the key list and the user camera pages. Settings change through their
// setters at once (they are this machine's own); what changes the game goes
// out as player commands for the next turn.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/EngineInterface.h"
#include "game/bridge/Camera.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/KeyBinding.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/Font.h"
#include "library/gfx/FontFace.h"
#include "sound/SoundSystem.h"
#include "sound/SpeechSystem.h"
#include "sound/SysCommand.h"

namespace {

// ToggleOptions hides this whole id range before it shows a page, so a page window with an id
// outside it would stay on screen when the menu closes. The objective window, 33, lies inside the
// range and has to be shown again afterwards.
constexpr int32_t kFirstOptionsWindow = 22;
constexpr int32_t kLastOptionsWindow = 35;
constexpr int32_t kMainPageWindow = 22;
constexpr int32_t kGraphicsWindow = 26;
constexpr int32_t kSoundWindow = 27;
constexpr int32_t kControlsWindow = 29;
constexpr int32_t kObjectiveWindow = 33;
// Outside the range of the options windows, so the hiding loop in ToggleOptions does not touch it;
// SuppressEventWindow hides and restores it.
constexpr int32_t kEventWindow = 40;
constexpr int32_t kOptionsBitmap = 3;        // "Options"
constexpr int32_t kKeyListBitmap = 4;        // "OptionsListBox"
constexpr int32_t kMultiplayerMode = 3;
// Issued with 1 to pause and 0 to resume.
constexpr int32_t kPauseCommand = 92;
constexpr int32_t kCameraCommand = 15;
constexpr int32_t kGameSpeedCommand = 46;
constexpr int32_t kWaterCommand = 103;
constexpr int32_t kOpenSample = 313;
constexpr int32_t kCloseSample = 314;
constexpr int32_t kIconIndent = 140;         // virtual units the text stands right of an icon
constexpr uint32_t kHoverColour = 0xFFFFFFFF;     // grey 255
constexpr uint32_t kLineColour = 0xFFC8C8C8;      // grey 200
constexpr uint32_t kTopLeft = 17;
constexpr uint32_t kAddSprite = 8;           // the sprite's hover flag
constexpr uint32_t kFlagOwnCampaign = 1u << 22;
constexpr int32_t kListRowSprite = 260;
constexpr int32_t kListSelectedSprite = 259;
// Slots 0, 1 and 2 become camera modes 13, 14 and 15.
constexpr int32_t kFirstUserCameraMode = 13;
// Four bytes of distance and three angles of two bytes. CameraStorePress writes by these offsets,
// so the layout and this size must change together.
constexpr int32_t kUserCameraSlotBytes = 10;
constexpr int32_t kOnText = 109;
constexpr int32_t kOffText = 110;

// Previews: speech, music, effects (sample, the interface's bank slot).
constexpr int32_t kPreviewSamples[CDefaultPlayerInterface::kVolumePreviewCount] = {837, 838, 797};
// Indices into SoundBanks, in the same order as the samples above; PreviewVolume reads both arrays
// with one index.
constexpr int32_t kPreviewBankSlots[CDefaultPlayerInterface::kVolumePreviewCount] = {3, 2, 4};
// The volume sliders of the sound page: gadget positions in window 27.
constexpr int32_t kVolumeSliderGadgets[CDefaultPlayerInterface::kVolumePreviewCount] = {2, 5, 8};

// The GUI callbacks get their interface as a plain pointer. The cast is right only if the callback
// was registered with a CDefaultPlayerInterface pointer. Null stays null, and callers test for it.
CDefaultPlayerInterface* Face(void* owner)
{
    return static_cast<CDefaultPlayerInterface*>(owner);
}

// Walks the window's gadget chain, counting from 0. A missing window or a chain that is too short
// gives null. The pages' sliders are found by such positions, so adding or removing a gadget ahead
// of one of them means changing the numbers used here.
CButton* NthGadget(CWindow* window, int32_t n)
{
    CButton* gadget = window ? window->FirstGadget : nullptr;
    for (int32_t i = 0; gadget && i < n; ++i)
        gadget = gadget->Next;
    return gadget;
}

// Asks the gadget itself whether it is a slider before the static cast; a null or a gadget of
// another kind gives null, which callers take as nothing to do.
CVerticalSlider* AsSlider(CButton* gadget)
{
    return gadget && gadget->IsSlider() ? static_cast<CVerticalSlider*>(gadget) : nullptr;
}

void SetVisible(CGuiManager& gui, int32_t id, int32_t visible)
{
    if (CWindow* window = gui.FindWindow(id))
        window->Visible = visible;
}

int32_t GameMode()
{
    return GetSettings().Game.GameMode;
}

void PlayMenuSample(int32_t sample)
{
    if (CSoundSystemInterface* sound = GetSoundSystem())
        sound->PlaySound(0, 0, sample);
}

// Handle 0 stands for no sound and is ignored, so callers may pass a handle that was not started
// or was already cleared.
void StopSoundHandle(uint32_t handle)
{
    if (handle == 0)
        return;
    if (CSoundSystemInterface* sound = GetSoundSystem()) {
        // The command needs a place for its result; nothing here depends on it.
        int32_t result = 0;
        sound->ExecuteCommand(&result, QvSysCommand::StopHandle(handle));
    }
}

// The setter's argument for a switch: 1 when it is off, else 0.
int32_t Toggled(int32_t stored)
{
    // Any nonzero value counts as on and turns to 0, so a stored 2 becomes 0 and not 1.
    return stored == 0 ? 1 : 0;
}

int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : value > high ? high : value;
}

// A setting as the slider shows it: converted as at page open and held to
// the slider's range, so that an untouched slider matches its setting.
int32_t SliderUnits(const CVerticalSlider& slider, int32_t value)
{
    // With a range of 0 to 100 a stored 120 compares as 100, so a slider standing at its end does
    // not overwrite the setting merely because the page is open.
    return Clamp(value, slider.GetMinimum(), slider.GetMaximum());
}

// The title font for a page's first line, the line font for the others:
// the interface's scaled fonts where they are loaded, else the GUI font.
const QvFont* LineFont(bool title)
{
    // A scaled font object can exist without a face loaded, hence the test of the face kind as
    // well as the pointer. The result can still be null if the GUI font is missing, and the
    // drawing code checks for that.
    const QvFont* scaled = GetScaledFont(title ? 2 : 1);
    if (scaled && scaled->GetFaceKind() != kFontFaceKindNone)
        return scaled;
    return GetGlobalFont(0);
}

// Volume sliders: 0 speech, 1 music, 2 effects, 3 master.
void SyncVolumeSlider(CButton* gadget, void* owner, int32_t which)
{
    // Runs from the slider's frame callback and polls: the slider's position is compared with the
    // setting, and a difference is taken as the player having moved the thumb.
    CDefaultPlayerInterface* face = Face(owner);
    CVerticalSlider* slider = AsSlider(gadget);
    if (!face || !slider)
        return;
    CSoundSettings& sound = GetSettings().Sound;
    // Indexed by which, so the order here must match the cases of the switch below.
    const int32_t stored[4] = {sound.SpeechVolume, sound.MusicVolume, sound.SoundEffectVolume, sound.MasterVolume};
    const int32_t value = slider->GetValue();
    // Without this comparison the setter would run on every frame the page is shown.
    if (value != SliderUnits(*slider, stored[which])) {
        switch (which) {
        case 0: sound.SetSpeechVolume(value); break;
        case 1: sound.SetMusicVolume(value); break;
        case 2: sound.SetSoundEffectVolume(value); break;
        default: sound.SetMasterVolume(value); break;
        }
    }
    // The master slider has no preview sample. The preview comes after the setter, so the new
    // volume is already stored when the sample starts.
    if (which < CDefaultPlayerInterface::kVolumePreviewCount)
        face->PreviewVolume(*slider, which);
}

// The same polling as for the volumes, for settings that need nothing beyond their setter. The
// setter is a plain function pointer, so the lambdas passed in cannot capture and fetch the
// settings themselves.
void SyncPlainSlider(CButton* gadget, int32_t stored, void (*apply)(int32_t value))
{
    CVerticalSlider* slider = AsSlider(gadget);
    if (!slider)
        return;
    const int32_t value = slider->GetValue();
    if (value != SliderUnits(*slider, stored))
        apply(value);
}

// A position that holds no slider is skipped silently, so a wrong number shows up as a slider that
// does not follow its setting.
void SetSliderFrom(CWindow* window, int32_t n, int32_t value)
{
    if (CVerticalSlider* slider = AsSlider(NthGadget(window, n)))
        slider->SetValue(value);
}

// 16-bit wide text of a narrow text row into buffer (count characters).
void RowToWide(uint32_t row, char16_t* buffer, size_t count)
{
    // Emptied first, so that a missing text row leaves an empty string instead of the previous
    // row's text. The buffer needs room for at least one character.
    buffer[0] = 0;
    if (const char* text = GetText(row))
        TextToWide(text, buffer, count);
}

// One buffer shared by all rows of the key list: the pointer GetKeyActionText returns holds its
// text until the next call.
char16_t g_keyActionText[512];

} // namespace

// ---- Opening and closing ----------------------------------------------------------------

bool CDefaultPlayerInterface::IsFirstPersonCamera() const
{
    return CCamera::GetModeClass(CameraMode()) == 1;
}

// A nonzero flag records whether the event window is visible and hides it; zero puts the recorded
// state back. A window that was already hidden therefore stays hidden after the menu closes,
// instead of being forced open.
void CDefaultPlayerInterface::SuppressEventWindow(int32_t flag)
{
    CWindow* window = Gui.FindWindow(kEventWindow);
    if (!window)
        return;
    if (flag) {
        OptionsByte = uint8_t(window->Visible ? 1 : 0);
        window->Visible = 0;
    } else {
        window->Visible = OptionsByte;
    }
}

// QueueOptionsText and DrawKeyList skip their work when nothing differs from what they last wrote.
// This discards those records. A line count of -1 can't equal a real count, which is 0 or more, so
// the next comparison fails and the bitmap is written.
void CDefaultPlayerInterface::ForgetShownOptionsTexts()
{
    // The bitmaps may have been made again (a rebuilt GUI) or written by
    // their set-up: the next frame writes every text.
    OptionsShownLineCount = -1;
    // The list bitmaps keep their own records, apart from the page texts, and are reset to the
    // default state along with them.
    KeyListShown = ListBitmapState{};
    SaveListShown = ListBitmapState{};
}

// One function opens and closes the menu, by the state of OptionsOpen. Both ways it hides the
// whole window range first and then shows what belongs to the new state.
void CDefaultPlayerInterface::ToggleOptions()
{
    // A player whose play has ended (killed: the turn of it is kept) gets no
    // menu.
    if (const CPlayer* player = LocalPlayerRecord(); player && player->GameTickDied != 0)
        return;
    AbortDrag();
    // Opening follows this interface's own word: the paused word changes
    // only a turn after command 92, so a second press before then must
    // close the menu, not open it again.
    const bool open = OptionsOpen == 0;
    // A multiplayer game runs on while the menu is open, so no pause command goes out in that
    // mode.
    if (GameMode() != kMultiplayerMode) {
        // This is the game's state as of now, which may lag behind a command already issued.
        // Closing therefore sends the resume without looking at it; opening looks at it only to
        // avoid pausing a game that is paused already.
        const bool paused = GameManager && GameManager->Paused;
        if (!open)
            IssueCommand(kPauseCommand, 0);
        else if (!paused)
            IssueCommand(kPauseCommand, 1);
    }
    // Done on opening too: it clears away a subpage or the separately opened objective page before
    // the main page appears.
    for (int32_t id = kFirstOptionsWindow; id <= kLastOptionsWindow; ++id)
        SetVisible(Gui, id, 0);
    if (open) {
        // OptionsOpen is set with the window, since it decides the direction of the next press,
        // even if that comes before the pause has taken effect.
        SetVisible(Gui, kMainPageWindow, 1);
        OptionsOpen = 1;
        ForgetShownOptionsTexts();
        // The objective line answers only where it is drawn.
        if (CButton* objective = NthGadget(Gui.FindWindow(kMainPageWindow), 1))
            objective->Enabled = (GameMode() == 1 || GameMode() == 4) ? 1 : 0;
        PlayMenuSample(kOpenSample);
        SuppressEventWindow(1);
    } else {
        // The objective page may have been open before the menu. The loop above hid its window but
        // left OptionsPageWord alone, so the word tells whether to bring the page back.
        OptionsOpen = 0;
        PlayMenuSample(kCloseSample);
        if (OptionsPageWord == 1)
            SetVisible(Gui, kObjectiveWindow, 1);
        SuppressEventWindow(0);
        // Hidden pages get no frame calls: what they hold must end here.
        StopVolumePreviews();
        // A row left waiting for a key would otherwise take the next key pressed in the game as
        // its new binding.
        KeyCaptureFlag = 0;
    }
    // The player information and ally windows are toggled only if their words say they are open,
    // which closes them; an unconditional call would open a closed one.
    if (PlayerInfoOpen == 1)
        PlayerInfoButtonPress();
    if (AllyWindowOpen == 1)
        ToggleAllyWindow(0, 0, this);
}

// While the options menu is open the objective page itself is left as it is, because the menu
// controls that window then; the player information and ally windows are still closed.
void CDefaultPlayerInterface::ToggleObjective()
{
    AbortDrag();
    if (OptionsOpen != 1) {
        if (OptionsPageWord == 1) {
            SetVisible(Gui, kObjectiveWindow, 0);
            OptionsPageWord = 0;
            SuppressEventWindow(0);
        } else {
            SetVisible(Gui, kObjectiveWindow, 1);
            OptionsPageWord = 1;
            // The objective page and the menu pages write to the same text bitmap, so the record
            // of what it shows can't be relied on after a change of page.
            ForgetShownOptionsTexts();
            SuppressEventWindow(1);
        }
    }
    if (PlayerInfoOpen == 1)
        PlayerInfoButtonPress();
    if (AllyWindowOpen == 1)
        ToggleAllyWindow(0, 0, this);
}

// The GUI calls plain functions with two numbers and the owner. This and the similar functions
// below turn such a call into a method call and do nothing without an owner.
void ToggleOptionsMenu(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->ToggleOptions();
}

void ToggleObjectivePage(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->ToggleObjective();
}

void OnObjectiveButtonPress(int32_t, int32_t, void* owner)
{
    ToggleObjectivePage(0, 0, owner);
}

void OnObjectivePageButtonFrame(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget)
        return;
    // Two kinds of button share this callback, told apart by Param1. With the menu closed and the
    // objective page open, the kind with Param1 1 is disabled and the other enabled; in the
    // remaining combinations of the two words it is the reverse. Just one kind thus answers at a
    // time.
    if (gadget->Param1 == 1)
        gadget->Enabled = (face->OptionsOpen == 1 || face->OptionsPageWord == 0) ? 1 : 0;
    else
        gadget->Enabled = (face->OptionsOpen == 0 && face->OptionsPageWord == 1) ? 1 : 0;
}

// ---- Line drawing -----------------------------------------------------------------------

void CDefaultPlayerInterface::DrawOptionsIcon(CButton& gadget)
{
    // Arg3 is the icon's sprite number. If no such sprite is found the icon is left out and the
    // line's text is still drawn.
    const ResourceReference* sprite = GuiSprite(gadget.Arg3);
    if (!sprite)
        return;
    QvRect rect;
    gadget.GetRect(rect);
    // A square on screen: the gadget's height in pixels both ways.
    int32_t width = gadget.Height;
    // Gadgets are measured on a virtual screen of 2560 by 1920, whose units are not square on
    // every display. The height is turned into pixels and then into horizontal units: a height of
    // 140 gives a width of 105 at 1920 by 1080, and 140 at 1024 by 768. The 64-bit product
    // matters, since a height of 400 at 2160 lines already exceeds 32 bits. Without a screen size
    // the height is used, which also avoids a division by zero.
    if (Gui.ScreenWidth > 0 && Gui.ScreenHeight > 0)
        width = int32_t(int64_t(gadget.Height) * Gui.ScreenHeight * 2560 / (int64_t(1920) * Gui.ScreenWidth));
    static constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
    // Options must be nonzero for a gadget to react to the pointer; DrawOptionsLine picks its text
    // colour by the same test, so icon and text light up together.
    const uint32_t flags = (gadget.Hover && gadget.Options != 0) ? kAddSprite : 0;
    DrawPanelSprite(*sprite, QvRect{rect.left, rect.top, rect.left + width, rect.top + gadget.Height}, kWhite, flags,
                    6);
}

void CDefaultPlayerInterface::DrawOptionsLine(CButton& gadget, int32_t textId)
{
    QvRect rect;
    gadget.GetRect(rect);
    // The indent depends on the line having an icon, not on the icon being drawn, so a disabled
    // line keeps its text in place.
    if (gadget.Arg3 != 0)
        rect.left += kIconIndent;
    if (gadget.Enabled == 1 && gadget.Arg3 != 0)
        DrawOptionsIcon(gadget);
    // The first gadget of a window is its title. Reordering a page's gadgets so moves the title
    // font to another line.
    const bool title = gadget.Window && gadget.Window->FirstGadget == &gadget;
    const QvFont* font = LineFont(title);
    const uint32_t colour = (gadget.Options != 0 && gadget.Hover) ? kHoverColour : kLineColour;
    // The bitmap covers the pages' area from the top of their windows.
    QvPoint at, origin;
    // Both corners are converted to pixels before they are subtracted, because the text is placed
    // in the bitmap in pixels relative to the window's corner.
    Gui.VirtualToScreenPoint(at, QvPoint{rect.left, rect.top});
    QvRect window;
    if (gadget.Window)
        gadget.Window->GetRect(window);
    Gui.VirtualToScreenPoint(origin, QvPoint{window.left, window.top});
    // A line without a text is still queued as an empty string, so that its clear and upload bits
    // take effect.
    const char* text = textId > 0 ? GetText(uint32_t(textId)) : nullptr;
    if (font)
        QueueOptionsText(at.x - origin.x, at.y - origin.y, text ? text : "", colour, *font, gadget.Arg1 & 1,
                         (gadget.Arg1 >> 1) & 1);
}

// Collects a page's lines over one frame and compares them with those last written. Only the call
// with the upload flag touches the bitmap, so one page costs at most one upload per frame, and an
// unchanged page costs none.
void CDefaultPlayerInterface::QueueOptionsText(int32_t x, int32_t y, const char* text, uint32_t colour,
                                               const QvFont& font, int32_t clear, int32_t upload)
{
    // Starts the set anew; otherwise this frame's lines would be appended to those of the frame
    // before.
    if (clear)
        OptionsLineCount = 0;
    // Lines beyond the array's size are dropped, but the call goes on, so an upload flag on a
    // dropped line still works.
    if (OptionsLineCount < kOptionsTextLines) {
        OptionsTextLine& line = OptionsLines[OptionsLineCount++];
        line.X = x;
        line.Y = y;
        line.Colour = colour;
        line.Font = &font;
        // The text goes in as an argument and not as the format, so a percent sign in it is
        // harmless. A longer text is cut to fit and still ends in a zero.
        std::snprintf(line.Text, sizeof line.Text, "%s", text ? text : "");
    }
    if (!upload)
        return;
    TextBitmap& bitmap = GuiTexts[kOptionsBitmap];
    // The address of the pixels is part of the comparison: a bitmap made again at another address
    // has lost its texts even if the lines are the same.
    bool same = OptionsShownLineCount == OptionsLineCount && OptionsShownPixels == bitmap.Surface.data;
    // Position, colour, font address and text all count. Moving the pointer onto a line changes
    // its colour and so causes the page to be written again.
    for (int32_t i = 0; same && i < OptionsLineCount; ++i) {
        const OptionsTextLine& a = OptionsLines[i];
        const OptionsTextLine& b = OptionsShownLines[i];
        same = a.X == b.X && a.Y == b.Y && a.Colour == b.Colour && a.Font == b.Font && std::strcmp(a.Text, b.Text) == 0;
    }
    if (same)
        return;
    // The page's texts as they stand: the bitmap is cleared (transparent),
    // written and handed to the engine once.
    CEngineInterface* engine = Engine();
    ClearTextBitmap(bitmap, 1);
    for (int32_t i = 0; i < OptionsLineCount; ++i) {
        const OptionsTextLine& line = OptionsLines[i];
        RenderTextToBitmap(engine, bitmap, line.X, line.Y, line.Text, line.Colour, kTopLeft, 0, *line.Font, 0);
        // Copied whole, because OptionsLines is overwritten by the next frame's lines while this
        // copy serves as the reference.
        OptionsShownLines[i] = line;
    }
    UploadTextBitmap(engine, bitmap);
    OptionsShownLineCount = OptionsLineCount;
    OptionsShownPixels = bitmap.Surface.data;
}

void DrawOptionsButton(CButton* gadget, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner); face && gadget)
        face->DrawOptionsLine(*gadget, gadget->Arg2);
}

void DrawOptionsButtonCampaign(CButton* gadget, void* owner)
{
    // The same two game modes for which ToggleOptions enables the objective line, so the line is
    // drawn where it can be pressed. Change both tests together.
    if (GameMode() == 1 || GameMode() == 4)
        DrawOptionsButton(gadget, owner);
}

// Later tests override earlier ones: the game mode wins over the campaign flag. With the flag set,
// mode 1 gives 2913 but mode 3 gives 2915; without the flag, mode 1 keeps the gadget's own text.
int32_t CDefaultPlayerInterface::QuitLineText(int32_t textId, uint32_t playerFlags, int32_t gameMode)
{
    int32_t text = textId;
    if (playerFlags & kFlagOwnCampaign)
        text = 2913;
    if (gameMode == 2)
        text = 2914;
    else if (gameMode == kMultiplayerMode)
        text = 2915;
    return text;
}

void DrawQuitButton(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || !gadget)
        return;
    // Without a world or a player the flags count as 0, so the text then depends on the game mode
    // and the gadget alone.
    const CPlayer* player = face->World ? face->World->GetPlayer(face->LocalPlayer) : nullptr;
    face->DrawOptionsLine(*gadget, CDefaultPlayerInterface::QuitLineText(gadget->Arg2, player ? player->PlayerFlags : 0,
                                                                         GameMode()));
}

// ---- Value lines ------------------------------------------------------------------------

namespace {

// Draws the given text in place of the gadget's own Arg2. A number of 0 or less draws nothing at
// all.
void DrawValue(CButton* gadget, void* owner, int32_t textId)
{
    if (CDefaultPlayerInterface* face = Face(owner); face && gadget && textId > 0)
        face->DrawOptionsLine(*gadget, textId);
}

int32_t OnOff(int32_t value)
{
    return value ? kOnText : kOffText;
}

} // namespace

// These lines read their setting anew at each draw, so a press shows its effect at the next frame
// without a message to the line.
void DrawEnvironmentalEffectsValue(CButton* g, void* o) { DrawValue(g, o, OnOff(GetSettings().Sound.EnvironmentalEffects)); }
void DrawMusicSwitchValue(CButton* g, void* o) { DrawValue(g, o, OnOff(GetSettings().Sound.MusicSwitch)); }
void DrawSpeechSwitchValue(CButton* g, void* o) { DrawValue(g, o, OnOff(GetSettings().Sound.SpeechSwitch)); }
void DrawSfxSwitchValue(CButton* g, void* o) { DrawValue(g, o, OnOff(GetSettings().Sound.SfxSwitch)); }
void DrawQSoundValue(CButton* g, void* o) { DrawValue(g, o, OnOff(GetSettings().Sound.QSound)); }
void DrawTranslucentWaterValue(CButton* g, void* o) { DrawValue(g, o, OnOff(GetSettings().Video.TranslucentWater)); }
void DrawEnvironmentMappingValue(CButton* g, void* o) { DrawValue(g, o, OnOff(GetSettings().Video.EnvironmentMapping)); }
void DrawAlternativeScrollValue(CButton* g, void* o) { DrawValue(g, o, OnOff(GetSettings().Player.AlternativeScroll)); }
void DrawInvertMouseValue(CButton* g, void* o) { DrawValue(g, o, OnOff(GetSettings().Player.InvertMouse)); }
void DrawMessageTabsValue(CButton* g, void* o) { DrawValue(g, o, OnOff(GetSettings().Player.MessageTabsEnabled)); }
void DrawWorldTooltipsValue(CButton* g, void* o) { DrawValue(g, o, OnOff(GetSettings().Player.WorldTooltipsEnabled)); }

void DrawHeadphonesValue(CButton* gadget, void* owner)
{
    DrawValue(gadget, owner, GetSettings().Sound.Headphones ? 1465 : 111);
}

// The text rows for 1 and 3 are those of texture levels 2 and 0 below: sound quality counts
// upwards while texture reduction counts downwards. A value outside 1 to 3 draws no line.
void DrawSoundQualityValue(CButton* gadget, void* owner)
{
    switch (GetSettings().Sound.SoundQuality) {
    case 1: DrawValue(gadget, owner, 1443); break;
    case 2: DrawValue(gadget, owner, 281); break;
    case 3: DrawValue(gadget, owner, 1442); break;
    default: break;
    }
}

void DrawTextureQualityValue(CButton* gadget, void* owner)
{
    switch (GetSettings().Video.TextureReductionLevel) {
    case 0: DrawValue(gadget, owner, 1442); break;
    case 1: DrawValue(gadget, owner, 281); break;
    case 2: DrawValue(gadget, owner, 1443); break;
    default: break;
    }
}

// The setting is changed first and then read back, so what follows acts on what was really stored.
// Switching off also stops the music that is playing now; switching on starts nothing here.
void CDefaultPlayerInterface::ToggleMusicSwitch()
{
    CSoundSettings& sound = GetSettings().Sound;
    sound.SetMusicSwitch(Toggled(sound.MusicSwitch));
    if (sound.MusicSwitch == 0)
        if (CSoundSystemInterface* system = GetSoundSystem())
            StopSoundHandle(system->GetMusicHandle());
}

void CDefaultPlayerInterface::ToggleSpeechSwitch()
{
    CSoundSettings& sound = GetSettings().Sound;
    sound.SetSpeechSwitch(Toggled(sound.SpeechSwitch));
    // Cuts off the speech being spoken, which would otherwise run to its end after the switch is
    // off.
    if (sound.SpeechSwitch == 0)
        StopSoundHandle(GetSpeechSystem().GetCurrentHandle());
}

void CDefaultPlayerInterface::ToggleEnvironmentMapping()
{
    CVideoSettings& video = GetSettings().Video;
    video.SetEnvironmentMapping(Toggled(video.EnvironmentMapping));
    // The engine gets the value as stored after the setter, so the picture and the setting agree.
    // Without an engine the setting alone changes.
    if (CEngineInterface* engine = Engine())
        engine->SetEnvironmentMapping(video.EnvironmentMapping);
}

void CDefaultPlayerInterface::ToggleMessageTabs()
{
    CPlayerSettings& player = GetSettings().Player;
    player.SetMessageTabsEnabled(Toggled(player.MessageTabsEnabled));
    // The tabs are updated or hidden at once, according to the stored value.
    if (player.MessageTabsEnabled)
        UpdateMessageTabs();
    else
        HideMessageTabs();
}

void OnEnvironmentalEffectsPress(int32_t, int32_t, void*)
{
    // Only the setting changes here. UpdateSoundAvailability passes it on to the sound system when
    // the line gets its frame call.
    CSoundSettings& sound = GetSettings().Sound;
    sound.SetEnvironmentalEffects(Toggled(sound.EnvironmentalEffects));
}

void OnMusicSwitchPress(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->ToggleMusicSwitch();
}

void OnSpeechSwitchPress(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->ToggleSpeechSwitch();
}

void OnSfxSwitchPress(int32_t, int32_t, void*)
{
    CSoundSettings& sound = GetSettings().Sound;
    sound.SetSfxSwitch(Toggled(sound.SfxSwitch));
}

void OnQSoundPress(int32_t, int32_t, void*)
{
    CSoundSettings& sound = GetSettings().Sound;
    sound.SetQSound(Toggled(sound.QSound));
}

void OnSoundQualityPress(int32_t, int32_t, void*)
{
    // 1, 2, 3, then 1 again; anything else starts at 1.
    CSoundSettings& sound = GetSettings().Sound;
    const int32_t quality = sound.SoundQuality;
    sound.SetSoundQuality(quality >= 1 && quality <= 2 ? quality + 1 : 1);
}

void OnHeadphonesPress(int32_t, int32_t, void*)
{
    CSoundSettings& sound = GetSettings().Sound;
    sound.SetHeadphones(Toggled(sound.Headphones));
}

void OnTranslucentWaterPress(int32_t, int32_t, void* owner)
{
    CVideoSettings& video = GetSettings().Video;
    video.SetTranslucentWater(Toggled(video.TranslucentWater));
    // The setting is already stored at this point. The command's arguments are zeros, so it does
    // not carry the new value itself.
    if (CDefaultPlayerInterface* face = Face(owner))
        face->IssueCommand(kWaterCommand, 0, 0, 0);
}

void OnEnvironmentMappingPress(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->ToggleEnvironmentMapping();
}

void OnTextureQualityPress(int32_t, int32_t, void*)
{
    // One level less, from 0 round to 2: 0, 2, 1, 0.
    CVideoSettings& video = GetSettings().Video;
    const int32_t level = video.TextureReductionLevel;
    // A stored level outside 1 and 2 leads to 2, so an odd value such as 5 is back in the cycle
    // after one press.
    video.SetTextureReductionLevel(level >= 1 && level <= 2 ? level - 1 : 2);
}

void OnAlternativeScrollPress(int32_t, int32_t, void*)
{
    CPlayerSettings& player = GetSettings().Player;
    player.SetAlternativeScroll(Toggled(player.AlternativeScroll));
}

void OnInvertMousePress(int32_t, int32_t, void*)
{
    CPlayerSettings& player = GetSettings().Player;
    player.SetInvertMouse(Toggled(player.InvertMouse));
}

void OnMessageTabsPress(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->ToggleMessageTabs();
}

void OnWorldTooltipsPress(int32_t, int32_t, void*)
{
    CPlayerSettings& player = GetSettings().Player;
    player.SetWorldTooltipsEnabled(Toggled(player.WorldTooltipsEnabled));
}

// ---- Sliders ----------------------------------------------------------------------------

CVerticalSlider* CDefaultPlayerInterface::PageSlider(int32_t window, int32_t n)
{
    // Null if the window is missing, has too few gadgets or holds something other than a slider at
    // that position.
    return AsSlider(NthGadget(Gui.FindWindow(window), n));
}

void OnSoundPageOpen(int32_t, int32_t, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face)
        return;
    // The sliders must be set from the settings before their frame callbacks run. Those callbacks
    // take a difference for a move by the player and would write the old slider positions over the
    // settings.
    CWindow* window = face->Gui.FindWindow(kSoundWindow);
    const CSoundSettings& sound = GetSettings().Sound;
    SetSliderFrom(window, 2, sound.SpeechVolume);
    SetSliderFrom(window, 5, sound.MusicVolume);
    SetSliderFrom(window, 8, sound.SoundEffectVolume);
    SetSliderFrom(window, 11, sound.MasterVolume);
}

void OnGraphicsPageOpen(int32_t, int32_t, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face)
        return;
    CWindow* window = face->Gui.FindWindow(kGraphicsWindow);
    const CVideoSettings& video = GetSettings().Video;
    // A gamma level of 4096 puts the slider at 30, and 6144 puts it at 45. SyncGammaSlider uses
    // the same formula for its comparison, so the two must be changed together.
    SetSliderFrom(window, 2, int32_t(int64_t(video.GammaLevel) * 30 / 4096));
    SetSliderFrom(window, 8, video.ShadowLevel);
}

void OnControlsPageOpen(int32_t, int32_t, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face)
        return;
    CWindow* window = face->Gui.FindWindow(kControlsWindow);
    // Game speed belongs to the game settings and the other two to the player settings; each
    // position must match the gadget whose frame callback reads it.
    SetSliderFrom(window, 2, GetSettings().Game.GameSpeed);
    SetSliderFrom(window, 4, GetSettings().Player.ScrollSpeed);
    SetSliderFrom(window, 6, GetSettings().Player.MouseSensitivity);
}

// The last argument picks the volume by the order used in SyncVolumeSlider.
void OnSpeechVolumeFrame(CButton* gadget, void* owner) { SyncVolumeSlider(gadget, owner, 0); }
void OnMusicVolumeFrame(CButton* gadget, void* owner) { SyncVolumeSlider(gadget, owner, 1); }
void OnEffectsVolumeFrame(CButton* gadget, void* owner) { SyncVolumeSlider(gadget, owner, 2); }
void OnMasterVolumeFrame(CButton* gadget, void* owner) { SyncVolumeSlider(gadget, owner, 3); }

void CDefaultPlayerInterface::SyncGammaSlider(CVerticalSlider& slider)
{
    // Gamma levels are 4096 for 1.0; the slider shows thirtieths.
    CVideoSettings& video = GetSettings().Video;
    const int32_t value = slider.GetValue();
    if (value == SliderUnits(slider, int32_t(int64_t(video.GammaLevel) * 30 / 4096)))
        return;
    // The way back from thirtieths: 45 becomes 6144. The product is formed in 64 bits before the
    // division.
    const int32_t level = int32_t(int64_t(value) * 4096 / 30);
    video.SetGammaLevel(&level);
    // The engine takes gamma as a factor, so 45 is passed as 1.5 and 30 as 1.0.
    if (CEngineInterface* engine = Engine())
        engine->SetGamma(float(value) / 30.0f);
}

// Game speed affects the game itself, so besides storing the setting it issues a command with the
// new value. The comparison keeps a resting slider from issuing a command on every frame.
void CDefaultPlayerInterface::SyncGameSpeedSlider(CVerticalSlider& slider)
{
    CGameSettings& game = GetSettings().Game;
    const int32_t value = slider.GetValue();
    if (value == SliderUnits(slider, game.GameSpeed))
        return;
    game.SetGameSpeed(value);
    IssueCommand(kGameSpeedCommand, value, 0, 0);
}

// The slider test comes first, so the reference passed on is not made from a null pointer.
void OnGammaSliderFrame(CButton* gadget, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner); face && AsSlider(gadget))
        face->SyncGammaSlider(*AsSlider(gadget));
}

void OnShadowSliderFrame(CButton* gadget, void*)
{
    SyncPlainSlider(gadget, GetSettings().Video.ShadowLevel,
                    [](int32_t value) { GetSettings().Video.SetShadowLevel(value); });
}

void OnGameSpeedFrame(CButton* gadget, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner); face && AsSlider(gadget))
        face->SyncGameSpeedSlider(*AsSlider(gadget));
}

void OnScrollSpeedFrame(CButton* gadget, void*)
{
    SyncPlainSlider(gadget, GetSettings().Player.ScrollSpeed,
                    [](int32_t value) { GetSettings().Player.SetScrollSpeed(value); });
}

void OnMouseSensitivityFrame(CButton* gadget, void*)
{
    SyncPlainSlider(gadget, GetSettings().Player.MouseSensitivity,
                    [](int32_t value) { GetSettings().Player.SetMouseSensitivity(value); });
}

// ---- Volume previews --------------------------------------------------------------------

void CDefaultPlayerInterface::PreviewVolume(CVerticalSlider& slider, int32_t which)
{
    // Also protects the three arrays indexed below.
    if (which < 0 || which >= kVolumePreviewCount)
        return;
    // A reference, so that starting and stopping update the stored handle and StopVolumePreviews
    // finds it later.
    uint32_t& handle = VolumePreviewHandles[which];
    // The slider's user value remembers between frames that a hold is in progress. Pressing the
    // thumb starts the sample and sets it to 1; while the thumb is held nothing more happens; on
    // release it returns to 0 and the sample is stopped.
    if (slider.GetUserValue() == 0) {
        // Only a held thumb previews: the arrows and the track do not.
        if (slider.State == 3 && handle == 0) {
            if (CSoundSystemInterface* sound = GetSoundSystem())
                handle = sound->PlaySound(0, SoundBanks[kPreviewBankSlots[which]], kPreviewSamples[which]);
            // Set even if no sound could be started, so a failed start is not tried again on each
            // frame of the same hold.
            slider.SetUserValue(1);
        }
    } else if (slider.State != 3) {
        slider.SetUserValue(0);
        StopSoundHandle(handle);
        handle = 0;
    }
}

void CDefaultPlayerInterface::StopVolumePreviews()
{
    // Does for all preview sliders what a release would do, since a hidden page gets no further
    // frame calls. The handles are stopped even if a slider can't be found.
    for (int32_t which = 0; which < kVolumePreviewCount; ++which) {
        if (CVerticalSlider* slider = PageSlider(kSoundWindow, kVolumeSliderGadgets[which]))
            slider->SetUserValue(0);
        StopSoundHandle(VolumePreviewHandles[which]);
        VolumePreviewHandles[which] = 0;
    }
}

// ---- Availability lines -----------------------------------------------------------------

void CDefaultPlayerInterface::UpdateSoundAvailability(CButton& label)
{
    // Starts out negative, so without a sound system the effects count as unavailable.
    int32_t result = -1;
    // This both asks and applies: the command hands the current setting to the sound system, and a
    // negative result means it was not accepted.
    if (CSoundSystemInterface* sound = GetSoundSystem())
        sound->ExecuteCommand(&result, QvSysCommand::SetEAX(uint32_t(GetSettings().Sound.EnvironmentalEffects)));
    const int32_t enabled = result < 0 ? 0 : 1;
    label.Enabled = enabled;
    // The gadget after the label shows its value and is enabled or disabled with it, so the two
    // must stay neighbours in the window.
    if (label.Next)
        label.Next->Enabled = enabled;
}

void CDefaultPlayerInterface::UpdateGammaAvailability(CButton& label)
{
    CEngineInterface* engine = Engine();
    // No engine counts as no gamma control.
    const int32_t enabled = engine && engine->IsGammaControlAvailable() ? 1 : 0;
    label.Enabled = enabled;
    if (label.Next)
        label.Next->Enabled = enabled;
}

void OnEnvironmentalEffectsFrame(CButton* gadget, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner); face && gadget)
        face->UpdateSoundAvailability(*gadget);
}

void OnGammaLabelFrame(CButton* gadget, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner); face && gadget)
        face->UpdateGammaAvailability(*gadget);
}

void OnCameraButtonFrame(CButton* gadget, void* owner)
{
    // The button is off while the camera is in first person and comes back by itself, as the mode
    // is looked at on each call.
    if (CDefaultPlayerInterface* face = Face(owner); face && gadget)
        gadget->Enabled = face->IsFirstPersonCamera() ? 0 : 1;
}

// ---- Key bindings -----------------------------------------------------------------------

int32_t CountKeyActions(CListBox*, void*)
{
    // GetKeyActionText and OnKeyListPress check rows against this same count.
    return kKeyActionCount;
}

const char16_t* GetKeyActionText(CListBox*, int32_t row, void*)
{
    // A row out of range gives an empty string and not null, so callers can read the result
    // without a test.
    g_keyActionText[0] = 0;
    if (row >= 0 && row < kKeyActionCount)
        RowToWide(uint32_t(CPlayerSettings::GetKeyActionTextId(row)), g_keyActionText,
                  sizeof g_keyActionText / sizeof g_keyActionText[0]);
    return g_keyActionText;
}

void OnKeyListPress(int32_t selected, int32_t, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    if (!face || selected < 0 || selected >= kKeyActionCount)
        return;
    // Arms the capture; BindCapturedKey then uses the row noted here. Choosing another row while
    // one is waiting simply moves the capture to the new row.
    face->KeyCaptureFlag = 1;
    face->KeyCaptureAction = selected;
}

// The result tells whether the key was used up as a binding: 1 if it was stored, 0 if no row is
// waiting or the key was refused.
int32_t CDefaultPlayerInterface::BindCapturedKey(uint32_t key, uint32_t modifiers)
{
    if (!KeyCaptureFlag)
        return 0;
    const int32_t row = KeyCaptureAction;
    // A refused key leaves the capture armed, so the player can try another key without choosing
    // the row again.
    if (!GetSettings().Player.BindKey(row, CPlayerSettings::GetKeyActionId(row), key, modifiers))
        return 0;
    KeyCaptureFlag = 0;
    return 1;
}

// Works in pixels from the top of the list. With rows of 20, a scroll of 50 and a height of 100,
// row 0 starts at -50; rows 0 and 1 end above the list and are skipped, rows 2 to 7 are drawn, and
// row 8 at 110 ends the loop. Rows cut by an edge are drawn at full height.
void CDefaultPlayerInterface::DrawListRowBackgrounds(const CListBox& list, const QvRect& screen, int32_t rows,
                                                     int32_t rowHeight, int32_t scroll)
{
    const int32_t height = screen.bottom - screen.top;
    // Without the pointer over the list no row is highlighted, as -1 matches none.
    const int32_t highlight = list.Hover ? list.Selected : -1;
    for (int32_t row = 0, y = -scroll; row < rows && rowHeight > 0; ++row, y += rowHeight) {
        if (y + rowHeight <= 0)
            continue;
        if (y >= height)
            break;
        const int32_t sprite = row == highlight ? kListSelectedSprite : kListRowSprite;
        if (const ResourceReference* background = GuiSprite(sprite)) {
            QvPoint topLeft, bottomRight;
            // The rows are laid out in pixels to line up with the text bitmap, but the sprite call
            // takes virtual units, so both corners are converted back.
            Gui.ScreenToVirtualPoint(topLeft, {screen.left, screen.top + y});
            Gui.ScreenToVirtualPoint(bottomRight, {screen.right, screen.top + y + rowHeight});
            static constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
            DrawPanelSprite(*background, QvRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}, kWhite, 0, 7);
        }
    }
}

void CDefaultPlayerInterface::DrawKeyList(CListBox& list)
{
    CEngineInterface* engine = Engine();
    QvRect screen;
    list.GetScreenRect(screen);
    // The viewport is narrowed to the list for the drawing below and set back to the full screen
    // at the end. A return added in between would leave later drawing confined to the list.
    if (engine)
        engine->Set2DViewport(screen);
    TextBitmap& bitmap = GuiTexts[kKeyListBitmap];
    const QvFont* font = LineFont(false);
    // Rows one line apart, so that the scroll bar spans the 63 actions
    // (GetFace hands out a reference of its own).
    if (list.RowHeight == 0 && font) {
        QvFontFace* face = font->GetFace();
        // Read before the face is released, since the face must not be used afterwards.
        const int32_t height = face ? face->GetLineHeight() : 0;
        if (face)
            face->Release();
        if (height > 0)
            list.SetRowHeight(height);
    }
    if (list.Enabled == 1 && font) {
        const int32_t rowHeight = list.GetEffectiveRowHeight();
        // A missing or disabled scroll bar means the list stands at its top.
        const int32_t scroll = list.ScrollBar() && list.ScrollBar()->Enabled ? list.ScrollBar()->GetValue() : 0;
        const int32_t height = screen.bottom - screen.top;
        DrawListRowBackgrounds(list, screen, kKeyActionCount, rowHeight, scroll);
        // The texts are written again only when what they show changed.
        const KeyBinding* bindings = GetSettings().Player.KeyTable;
        // The copy of the bindings is compared and filled with the size of the settings' table, so
        // it must be at least that large.
        static_assert(sizeof KeyListBindings >= sizeof GetSettings().Player.KeyTable);
        // Folds flag and row into one number: -1 for no capture. Starting, moving or ending a
        // capture changes it, and with it the highlighted text.
        const int32_t capture = KeyCaptureFlag ? KeyCaptureAction : -1;
        // A changed binding is found by comparing the whole table, so code that changes keys
        // elsewhere need not tell this list.
        const bool same = KeyListShown.Scroll == scroll && KeyListShown.RowHeight == rowHeight &&
                          KeyListShown.Capture == capture && KeyListShown.Pixels == bitmap.Surface.data &&
                          std::memcmp(KeyListBindings, bindings, sizeof GetSettings().Player.KeyTable) == 0;
        if (!same) {
            KeyListShown.Scroll = scroll;
            KeyListShown.RowHeight = rowHeight;
            KeyListShown.Capture = capture;
            KeyListShown.Pixels = bitmap.Surface.data;
            std::memcpy(KeyListBindings, bindings, sizeof GetSettings().Player.KeyTable);
            RenderKeyListTexts(list, bitmap, *font, rowHeight, scroll, height);
        }
        // The bitmap is drawn at every call, whether or not its texts were written again.
        DrawGuiText(bitmap, screen.left, screen.top, 6);
    }
    if (engine)
        engine->Set2DViewport(QvRect{0, 0, Gui.ScreenWidth, Gui.ScreenHeight});
}

void CDefaultPlayerInterface::RenderKeyListTexts(CListBox& list, TextBitmap& bitmap, const QvFont& font,
                                                 int32_t rowHeight, int32_t scroll, int32_t height)
{
    CEngineInterface* engine = Engine();
    // Cleared whole, because after scrolling the old rows would show through between the new ones.
    ClearTextBitmap(bitmap, 0);
    // Key names start at three fifths of the width, for example at 300 in a bitmap 500 wide.
    const int32_t keyColumn = bitmap.Width * 3 / 5;
    char narrow[512];
    char16_t keyText[kKeyTextBufferSize];
    // The same stepping as in DrawListRowBackgrounds; the two must agree or the texts slip off
    // their row sprites.
    for (int32_t row = 0, y = -scroll; row < kKeyActionCount && rowHeight > 0; ++row, y += rowHeight) {
        if (y + rowHeight <= 0)
            continue;
        if (y >= height)
            break;
        const uint32_t colour = row == KeyCaptureAction && KeyCaptureFlag ? kHoverColour : kLineColour;
        // Converted straight away, since the returned text lies in a shared buffer.
        TextToNarrow(GetKeyActionText(&list, row, this), narrow, sizeof narrow);
        RenderTextToBitmap(engine, bitmap, 0, y, narrow, colour, kTopLeft, 0, font, 0);
        // The bound keys: the modifiers first ("Ctrl+"), then the key.
        size_t length = 0;
        CPlayerSettings& player = GetSettings().Player;
        // Modifier text and key name both arrive through GetKeyTextBuffer, so the modifiers have
        // to be copied out before GetKeyName is called.
        if (player.GetKeyModifierText(row)) {
            // Leaves room for the plus sign and the closing zero. In a buffer of 8, at most 6
            // modifier characters are copied, the plus sign takes index 6, and the zero still fits
            // at index 7.
            for (const char16_t* p = GetKeyTextBuffer(); *p && length + 2 < kKeyTextBufferSize; ++p)
                keyText[length++] = *p;
            keyText[length++] = u'+';
        }
        player.GetKeyName(row);
        for (const char16_t* p = GetKeyTextBuffer(); *p && length + 1 < kKeyTextBufferSize; ++p)
            keyText[length++] = *p;
        keyText[length] = 0;
        TextToNarrow(keyText, narrow, sizeof narrow);
        RenderTextToBitmap(engine, bitmap, keyColumn, y, narrow, colour, kTopLeft, 0, font, 0);
    }
    // One upload after the last row, instead of one for each text.
    UploadTextBitmap(engine, bitmap);
}

void DrawInGameKeyList(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = Face(owner);
    // The dynamic cast gives null for a null gadget or one that is not a list, and then nothing is
    // drawn.
    if (CListBox* list = dynamic_cast<CListBox*>(gadget); face && list)
        face->DrawKeyList(*list);
}

// ---- User cameras -----------------------------------------------------------------------

void CDefaultPlayerInterface::CameraSlotPress(int32_t slot)
{
    if (slot < 0 || slot > 2)
        return;
    // Noted before the command goes out, so CameraBackPress can return to the mode in use at this
    // press.
    SavedCameraMode = CameraMode();
    // CameraStorePress writes to the slot chosen here.
    CameraSlot = uint8_t(slot);
    IssueCommand(kCameraCommand, slot + kFirstUserCameraMode, 0, 0);
}

void CDefaultPlayerInterface::CameraStorePress()
{
    const CCamera* camera = Camera();
    // The slot is checked again because it is used as an offset into the settings; a value above 2
    // would write past the third slot.
    if (!camera || CameraSlot > 2)
        return;
    // The slot as the camera reads it back: distance (32-bit), yaw, pitch
    // and twist (16-bit each), little-endian.
    uint8_t* slot = GetSettings().Player.UserCameras + kUserCameraSlotBytes * CameraSlot;
    // Unsigned, so that the shifts give plain bytes: 0x1234 is stored as 34 12 00 00.
    const uint32_t distance = uint32_t(camera->Distance);
    for (int32_t i = 0; i < 4; ++i)
        slot[i] = uint8_t(distance >> (8 * i));
    const int16_t angles[3] = {camera->Angles[CCamera::kYaw], camera->Angles[CCamera::kPitch],
                               camera->Angles[CCamera::kTwist]};
    // Yaw goes to bytes 4 and 5, pitch to 6 and 7, twist to 8 and 9. The cast to unsigned keeps
    // the bit pattern of negative angles, so -2 is stored as FE FF.
    for (int32_t i = 0; i < 3; ++i) {
        slot[4 + 2 * i] = uint8_t(uint16_t(angles[i]));
        slot[5 + 2 * i] = uint8_t(uint16_t(angles[i]) >> 8);
    }
}

// Sends the mode noted by CameraSlotPress and leaves CameraSlot as it is, so a later store still
// goes to the slot chosen last.
void CDefaultPlayerInterface::CameraBackPress()
{
    IssueCommand(kCameraCommand, SavedCameraMode, 0, 0);
}

// The slot number comes from the button as the first argument; CameraSlotPress rejects one outside
// 0 to 2.
void OnCameraSlotPress(int32_t slot, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->CameraSlotPress(slot);
}

void OnCameraStorePress(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->CameraStorePress();
}

void OnCameraBackPress(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = Face(owner))
        face->CameraBackPress();
}
