/*
 * Routes key, mouse and character events to the front end's component, draws its text inputs,
 * tracks list rows and scroll bars, and loads, loops and flushes its sounds. A press deals first
 * with the text focus, then the hooks, then the GUI; a typed character reaches the GUI only while
 * a text entry runs. The mouse handler sets and drops the focus, and the input drawing reads it to
 * place the caret. Banks must be loaded before the loops start, because loading zeroes the loop
 * handles; flushing zeroes them again so that a later start plays them anew.
 */
#include "frontend/FrontEndArt.h"
#include "frontend/FrontEndInput.h"

#include "frontend/OptionScreens.h"

#include <cstring>

#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/HighScores.h"
#include "frontend/LobbyPlayerList.h"
#include "game/gui/GadgetSounds.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/PacketRecorder.h"
#include "game/pc/Ime.h"
#include "library/Display.h"
#include "library/DiscFile.h"
#include "library/LibraryCore.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/SystemServices.h"
#include "library/gfx/TextRender.h"
#include "sound/SoundSystem.h"
#include "sound/SysCommand.h"

namespace {

// The window message of a typed character.
constexpr uint32_t kCharacterMessage = 258;
// Bytes of an input's line converted for drawing.
constexpr size_t kLineBytes = 512;
// Pixels a line is laid out in before it is shifted into its box.
constexpr int32_t kUnboundedLine = 1 << 20;
// The two loops: (bank, sample).
constexpr int32_t kAtmosLoopSample = 746;
constexpr int32_t kMusicLoopSample = 341;
// The gadget sound row whose bank is FRONT_END; rows 27-36 else take the
// parchment's.
constexpr int32_t kFrontEndSoundRow = 32;
constexpr int32_t kLastFrontEndSoundRow = 36;

// Indexed by bank number: LoadFrontEndBanks stores the handle of name n in SoundBanks[n], so the
// order here must stay that of the bank constants.
constexpr const char* kBankNames[kFrontEndBankCount] = {
    "OPTIONS_MUSIC", "OPTIONS_SPEECH",   "ONE_SHOT_ATMOS",     "MUSIC",
    "FRONT_END",     "OBJECT_FE_MAP",    "OBJECT_FE_WINDOW",   "OBJECT_FE_PENDULUM",
    "OBJECT_FE_PARCHMENT",
};
// The order Leave flushes the banks in.
constexpr int32_t kFlushOrder[kFrontEndBankCount] = {
    kBankWindowObjects, kBankParchment, kBankOneShotAtmos, kBankMusic,       kBankFrontEnd,
    kBankMapObjects,    kBankPendulum,  kBankOptionsMusic, kBankOptionsSpeech,
};

// Gadget callbacks carry their owner untyped. Null means the program's own component; anything
// else must really be a CFrontEndComponent, as the cast cannot check it.
CFrontEndComponent& FrontEndOf(void* owner)
{
    return owner ? *static_cast<CFrontEndComponent*>(owner) : GetFrontEndComponent();
}

// The system's input method on the program's main window.
class CSystemInputMethod final : public CFrontEndInputMethod {
public:
    int32_t Attach() override { return m_ime.Attach(GetMainWindow()); }
    void Detach() override { m_ime.Detach(); }
    void SetMaxCompositionLength(uint32_t n) override { m_ime.SetMaxCompositionLength(n); }
    std::u16string GetCompositionText() override { return m_ime.GetCompositionText(); }
    int32_t GetCandidateCount() override { return m_ime.GetCandidateCount(); }
    std::u16string GetCandidate(int32_t n) override { return m_ime.GetCandidate(n); }
    int32_t GetSelectedCandidate() override { return m_ime.GetSelectedCandidate(); }

private:
    IME::CIME m_ime;
};

// Set by SetFrontEndInputMethod; null selects the system's input method. Nothing here deletes it,
// so the object must live for as long as it is installed.
CFrontEndInputMethod* g_inputMethod = nullptr;

// The right and bottom edges lie outside, so adjoining rectangles never share a point: with
// 20-pixel rows starting at y 100, y 120 belongs to the second row only.
bool PointIn(const QvRect& rect, int32_t x, int32_t y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// A text input has the focus while its entry runs: an entry ended by Enter,
// Escape or a window change takes the focus with it.
CTextInput* FocusedInput(CFrontEndComponent& frontEnd)
{
    if (!frontEnd.TextFocus || !frontEnd.FocusedInput)
        return nullptr;
    const CGuiManager& gui = frontEnd.Gui;
    // The GUI can end an entry or move it to another gadget without telling the component, so the
    // stored focus is compared with the GUI's state at each query and dropped once they disagree.
    if (!gui.TextEntryActive || gui.TextGadget != frontEnd.FocusedInput) {
        frontEnd.TextFocus = 0;
        frontEnd.FocusedInput = nullptr;
        return nullptr;
    }
    return frontEnd.FocusedInput;
}

// The press lies outside the focused input: its entry ends and it takes the
// edited text (or its previous one back, when it restores an empty edit).
void LeaveFocusedInput(CFrontEndComponent& frontEnd, CTextInput& input)
{
    CGuiManager& gui = frontEnd.Gui;
    // The edit buffer and its length are read after this call, so the code relies on their
    // surviving the end of the entry.
    gui.EndEntry();
    if (input.RestoreIfEmpty && gui.EditLength == 0)
        input.SetText(input.SavedText);
    else
        input.SetText(gui.EditBuffer);
    // The input let go of the pointer too, so that this press reaches the
    // gadget under it rather than starting the same entry again.
    input.State = 0;
    input.Editing = 0;
    if (gui.ActiveGadget == &input)
        gui.ActiveGadget = nullptr;
    if (gui.TextGadget == &input)
        gui.TextGadget = nullptr;
    frontEnd.TextFocus = 0;
    frontEnd.FocusedInput = nullptr;
    // Called last, when the text is stored and the focus is gone, so the handler sees the finished
    // input. Clicking away from the chat line ends its edit without calling its handler.
    if (input.KeyId != kLobbyChatInput && input.OnLeftPress)
        input.OnLeftPress(input.Param1, input.Param2, &frontEnd);
}

// Gives the focus to the first text input in the visible window's gadget list that contains the
// point. When none does, the focus stays as it was.
void FocusInputAt(CFrontEndComponent& frontEnd, int32_t x, int32_t y)
{
    CWindow* window = frontEnd.FindVisibleWindow();
    for (CButton* gadget = window ? window->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
        if (gadget->Type != kGadgetTextInput)
            continue;
        QvRect rect;
        gadget->GetScreenRect(rect);
        if (PointIn(rect, x, y)) {
            // The GUI has not seen the press yet, so no entry need be running for this input. If
            // none follows, FocusedInput drops the focus at the next press.
            frontEnd.TextFocus = 1;
            frontEnd.FocusedInput = static_cast<CTextInput*>(gadget);
            frontEnd.FocusRect = rect;
            return;
        }
    }
}

void PlayDemo(CFrontEndComponent& frontEnd)
{
    char path[kMaxPath];
    if (!BuildRecordingPath(kDemoRecordingName, path) || !DiscFileExists(path))
        return;
    // A recording that does not open starts nothing (the recorder logs why).
    if (!GetPacketRecorder().OpenForPlayback(kDemoRecordingName, 1, 0))
        return;
    if (frontEnd.StartGameOverFrontEnd)
        GetSettings().Game.FrontEndRequested = 1;
    // The switch comes last, so the game component is chosen only once the recording is open; a
    // missing or unreadable recording leaves the front end running.
    frontEnd.SwitchTo(GetRegisteredComponent(kGameComponent));
}

// One renderer serves every input, so alignment set for one would carry over to the next.
// DrawTextInput sets both alignments before measuring and puts back 0 and 4 afterwards.
QvTextRenderer& InputTextRenderer()
{
    static QvTextRenderer renderer;
    return renderer;
}

// The characters the input method may compose into an input.
int32_t CompositionRoom(const CTextInput& input, int32_t length)
{
    int32_t limit = kOtherComposition;
    if (input.KeyId == kLobbyChatInput)
        limit = kChatComposition;
    else if (input.Window && input.Window->Id == kHighScoreWindow)
        limit = kHighScoreComposition;
    // Clamped because the caller converts the result to unsigned: a line three characters over its
    // limit must give 0, not -3 turned into a huge allowance.
    return limit > length ? limit - length : 0;
}

// The point is the caret's top left corner. DrawTextInput passes the bottom of the text as y, so
// the caret hangs below the line, just after its last character.
void FillCaret(const CFrontEndComponent& frontEnd, int32_t x, int32_t y)
{
    const FrontEndArtSet& art = GetFrontEndArt();
    const QvColour& colour = frontEnd.StartGameOverFrontEnd ? art.TextColourHighlight : art.TextColourDefault;
    const QvRect caret{x, y, x + kCaretWidth, y + kCaretHeight};
    FillRect(&caret, colour.colour, colour.index);
}

} // namespace

// ---- Hooks ------------------------------------------------------------------------------

FrontEndInputHooks& GetFrontEndInputHooks()
{
    // The controls screen takes the presses while one of its rows waits; the
    // lobby's chat line keeps them while it is being edited; the campaign
    // map and the lobby's alliance boxes take the clicks.
    static FrontEndInputHooks hooks = [] {
        // Built on the first call and handed out by reference, so a hook replaced by a caller
        // stays replaced. The event handlers test each hook for null before using it, so one can
        // also be cleared.
        FrontEndInputHooks made;
        made.IsWaitingForKey = [](CFrontEndComponent&) { return IsWaitingForKey(); };
        made.BindPressedKey = [](CFrontEndComponent&, uint32_t key, uint32_t modifiers) {
            BindPressedKey(key, modifiers);
        };
        made.IsLobbyChatInUse = [](CFrontEndComponent& frontEnd) { return IsChatInputEditing(frontEnd) ? 1 : 0; };
        // The typed characters reach the line through the character hook and
        // the GUI's text entry; the press itself only has to stop here, so
        // that no hot key acts while a message is typed.
        made.LobbyChatKey = [](CFrontEndComponent&, uint32_t, uint32_t) {};
        made.CampaignMapClick = [](CFrontEndComponent& frontEnd, int32_t, int32_t) {
            frontend_screens::CampaignMapClick(frontEnd);
        };
        made.LobbyPlayerListClick = ToggleAllianceWishAt;
        return made;
    }();
    return hooks;
}

void OnFrontEndKey(uint32_t key, uint32_t pressed, uint32_t modifiers, uint32_t)
{
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    // Taken before the release test, so letting go of a key counts as activity too, although only
    // presses act.
    frontEnd.LastInputTime = GetTimerMilliseconds();
    if (!pressed)
        return;
    const FrontEndInputHooks& hooks = GetFrontEndInputHooks();
    // The modifiers are compared as a whole, here and for the screen mode key: a further modifier
    // bit held down stops the shortcut.
    if (modifiers == (kFrontEndShift | kFrontEndCtrl) && key == kDemoKey)
        PlayDemo(frontEnd);
    if (hooks.IsWaitingForKey && hooks.BindPressedKey && hooks.IsWaitingForKey(frontEnd))
        hooks.BindPressedKey(frontEnd, key, modifiers);
    if (hooks.IsLobbyChatInUse && hooks.LobbyChatKey && hooks.IsLobbyChatInUse(frontEnd)) {
        hooks.LobbyChatKey(frontEnd, key, modifiers);
        // Keeps the screen mode key from acting during chat typing. The demo shortcut is tested
        // earlier and still works then.
        return;
    }
    if (modifiers == kFrontEndCtrl && key == kScreenModeKey)
        GetDisplay().ResetScreenMode();
}

void OnFrontEndMouse(uint32_t button, uint32_t pressed, int32_t x, int32_t y, uint32_t)
{
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    frontEnd.LastInputTime = GetTimerMilliseconds();
    if (pressed) {
        // A press inside the focused input leaves its entry running. A press elsewhere must end it
        // before FocusInputAt looks for a new input, or the old text would be lost when the focus
        // is overwritten.
        if (CTextInput* input = FocusedInput(frontEnd); input && !PointIn(frontEnd.FocusRect, x, y))
            LeaveFocusedInput(frontEnd, *input);
        FocusInputAt(frontEnd, x, y);
        const FrontEndInputHooks& hooks = GetFrontEndInputHooks();
        if (hooks.CampaignMapClick)
            hooks.CampaignMapClick(frontEnd, x, y);
        if (frontEnd.FrontEndScreen == 16 && hooks.LobbyPlayerListClick)
            hooks.LobbyPlayerListClick(frontEnd, x, y);
    }
    // Releases come here as well, and presses come last: going from input A to input B, A has
    // stored its text and let go of the pointer before the GUI handles the press on B.
    frontEnd.Gui.MouseButtonEvent(x, y, int32_t(button), pressed ? 1 : 0);
}

void OnFrontEndCharacter(uint32_t message, uint32_t character, uint32_t, uint32_t)
{
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    frontEnd.LastInputTime = GetTimerMilliseconds();
    // Other messages only refresh the input time. The cast keeps one UTF-16 unit, so a character
    // outside the basic plane has to arrive as two messages.
    if (message == kCharacterMessage && frontEnd.Gui.IsTextEntryActive())
        frontEnd.Gui.KeyInput(char16_t(character), &frontEnd);
}

// ---- Input method -------------------------------------------------------------------------

CFrontEndInputMethod& GetFrontEndInputMethod()
{
    // An installed method wins. The system's object is created only at the first call that finds
    // none installed, and then lasts until the program ends.
    if (g_inputMethod)
        return *g_inputMethod;
    static CSystemInputMethod system;
    return system;
}

// Null brings the system's method back. The method being replaced is not detached here.
void SetFrontEndInputMethod(CFrontEndInputMethod* method)
{
    g_inputMethod = method;
}

void InstallFrontEndInputMethod(CFrontEndComponent& frontEnd)
{
    // These look up the current method at every call instead of holding on to one, so a later
    // SetFrontEndInputMethod takes effect without installing again.
    frontEnd.AttachInputMethod = [] { return GetFrontEndInputMethod().Attach(); };
    frontEnd.DetachInputMethod = [] { GetFrontEndInputMethod().Detach(); };
    frontEnd.InputMethodCandidateCount = [] { return GetFrontEndInputMethod().GetCandidateCount(); };
}

// ---- Text inputs ----------------------------------------------------------------------------

void DrawTextInput(CButton* gadget, void* owner)
{
    if (!gadget || gadget->Type != kGadgetTextInput)
        return;
    CFrontEndComponent& frontEnd = FrontEndOf(owner);
    auto& input = *static_cast<CTextInput*>(gadget);
    CGuiManager& gui = frontEnd.Gui;
    // All three must hold: the gadget is in its editing state, the GUI's entry belongs to it, and
    // that entry is running. Otherwise the stored text is drawn, not the edit buffer.
    const bool editing = input.State == 1 && gui.TextGadget == &input && gui.IsTextEntryActive();
    const int32_t fontNumber = input.Arg2;
    // Enabled 3 selects bottom alignment and always shows the stored text; 1 is the ordinary
    // input; any other value draws nothing.
    const bool bottom = input.Enabled == 3;
    if (input.Enabled != 1 && !bottom)
        return;
    // Bottom-aligned inputs accept fonts 1 to 3, ordinary ones 1, 2, 3, 5 and 6. Any other number
    // draws nothing.
    if (bottom ? (fontNumber < 1 || fontNumber > 3)
               : (fontNumber < 1 || fontNumber > 6 || fontNumber == 4))
        return;
    QvFont* font = GetGlobalFont(fontNumber);
    if (!font)
        return;

    std::u16string line;
    if (editing && !bottom) {
        // The room shrinks as the line grows, so it is worked out again at each draw. The composed
        // text is appended to the drawn line only and does not enter the edit buffer here.
        if (frontEnd.ImeAttached)
            GetFrontEndInputMethod().SetMaxCompositionLength(uint32_t(CompositionRoom(input, gui.EditLength)));
        line.assign(gui.EditBuffer, size_t(gui.EditLength));
        if (frontEnd.ImeAttached)
            line += GetFrontEndInputMethod().GetCompositionText();
    } else {
        line = input.Text;
    }
    char narrow[kLineBytes];
    // This is the last early return. All of them come before the clip rectangle is changed, so
    // none has to restore it.
    if (!TextToNarrow(line.c_str(), narrow, sizeof narrow))
        return;

    QvRect screen;
    input.GetScreenRect(screen);
    // Copied by value, so that the old rectangle is still at hand after SetClipRect and can be put
    // back at the end.
    const QvRect previousClip = *GetClipRect();
    SetClipRect(&screen);
    QvTextRenderer& renderer = InputTextRenderer();
    const bool centred = !bottom && (input.Options & 0xFFFF) == 2;
    renderer.SetHorizontalAlignment(centred ? 2 : 0);
    renderer.SetVerticalAlignment(bottom ? 5 : 2);
    // A left-aligned line gets a very wide rectangle so that its full width can be measured; a
    // centred one needs the real box to be centred in.
    QvRect rect{screen.left, screen.top, centred ? screen.right : screen.left + kUnboundedLine, screen.bottom};
    QvRect box;
    renderer.MeasureTextInRect(rect, narrow, *font, &box);
    // A line wider than its box keeps its end inside.
    const int32_t overflow = (box.right - box.left) - (screen.right - screen.left);
    if (overflow > 0) {
        renderer.SetHorizontalAlignment(0);
        rect = QvRect{screen.left - overflow, screen.top, screen.left - overflow + kUnboundedLine, screen.bottom};
        box.left -= overflow;
        box.right -= overflow;
        if (centred) {
            const int32_t width = box.right - box.left;
            box.left = screen.left - overflow;
            box.right = box.left + width;
        }
    }
    // The font is shared with other text, so its colour is saved here and put back after drawing.
    // The high word of Options asks for black; the low word chose the centring.
    const QvFontColour colour = font->GetColour();
    const bool black = (uint32_t(input.Options) >> 16) == 1;
    if (black) {
        const QvStandardColour& opaqueBlack = GetDisplay().Colour(kColourBlack);
        font->SetColour(QvFontColour{opaqueBlack.Value() | 0xFF000000u, opaqueBlack.index});
    }
    renderer.DrawTextInRect(rect, narrow, *font, nullptr);
    if (black)
        font->SetColour(colour);
    renderer.SetHorizontalAlignment(0);
    renderer.SetVerticalAlignment(4);
    if (editing && frontEnd.TextFocus && frontEnd.FocusedInput == &input) {
        // An empty line measures as an empty box, which gives no place for the caret. It then goes
        // to the middle of the height, and to the left edge or, for centred text, the middle of
        // the width.
        const int32_t caretY = box.bottom > box.top ? box.bottom : (screen.top + screen.bottom) / 2;
        FillCaret(frontEnd, box.right > box.left ? box.right : (centred ? (screen.left + screen.right) / 2 : screen.left),
                  caretY);
    }
    SetClipRect(&previousClip);
}

// ---- Lists ---------------------------------------------------------------------------------

int32_t FirstVisibleRow(const CListBox* list)
{
    const CVerticalSlider* bar = list ? list->ScrollBar() : nullptr;
    // A disabled bar means that the rows fit, so the first row shows whatever value the bar still
    // holds.
    return bar && bar->Enabled ? bar->GetValue() : 0;
}

void TrackListHover(CButton* gadget, void* owner)
{
    if (!gadget || gadget->Type != kGadgetListBox)
        return;
    auto* list = static_cast<CListBox*>(gadget);
    const int32_t height = list->RowHeight;
    if (height <= 0)
        return;
    CFrontEndComponent& frontEnd = FrontEndOf(owner);
    QvRect screen;
    list->GetScreenRect(screen);
    const QvPoint pointer = frontEnd.Gui.Pointer;
    const int32_t rows = (screen.bottom - screen.top) / height;
    for (int32_t row = 0; row < rows; ++row) {
        const QvRect rect{screen.left, screen.top + row * height, screen.right, screen.top + (row + 1) * height};
        if (PointIn(rect, pointer.x, pointer.y)) {
            // With 20-pixel rows from y 100, first visible row 3 and the pointer at y 145, this
            // gives (60 + 145 - 100) / 20 = 5, the third row on screen. A pointer outside the full
            // rows leaves HoveredRow unchanged.
            list->HoveredRow = (height * FirstVisibleRow(list) + pointer.y - screen.top) / height;
            return;
        }
    }
}

void FitListScrollBar(CListBox* list, int32_t height)
{
    if (!list)
        return;
    if (height <= 0)
        height = kDefaultListRowHeight;
    // The bar is expected right after its list in the gadget order; a list followed by anything
    // but a slider is left alone.
    CButton* next = list->Next;
    if (!next || !next->IsSlider())
        return;
    auto* bar = static_cast<CVerticalSlider*>(next);
    CGuiManager* manager = list->Manager();
    const int32_t screenWidth = manager && manager->ScreenWidth > 0 ? manager->ScreenWidth : kVirtualWidth;
    // The bar's 16 pixels in the list's virtual units.
    const int32_t allowance = kListBarPixels * kVirtualWidth / screenWidth;
    // The hit area follows the width, so that the list does not claim presses over the strip given
    // to the bar.
    const auto setWidth = [list](int32_t width) {
        list->Width = width;
        list->HitLeft = list->HitTop = 0;
        list->HitRight = width;
        list->HitBottom = list->Height;
    };
    // Undoes the narrowing of an earlier call before deciding again. Without it a list 200 wide
    // with an allowance of 16 would go to 184, then 168; instead it returns to 200 and then to
    // 184.
    if (bar->Enabled) {
        bar->Enabled = 0;
        setWidth(list->Width + allowance);
    }
    QvRect screen;
    list->GetScreenRect(screen);
    const int32_t visible = (screen.bottom - screen.top) / height;
    const int32_t count = list->GetCount();
    if (count <= visible)
        return;
    setWidth(list->Width - allowance);
    // With 30 rows and 10 visible the range is 0 to 20, and at 20 the last row sits at the bottom.
    // The bar's present value is passed on so that refilling a list need not scroll it back to the
    // top.
    bar->SetRange(0, count - visible, bar->GetValue());
    bar->Enabled = 1;
}

// ---- Sounds ----------------------------------------------------------------------------------

const char* FrontEndBankName(int32_t bank)
{
    return bank >= 0 && bank < kFrontEndBankCount ? kBankNames[bank] : "";
}

void LoadFrontEndBanks(CFrontEndComponent& frontEnd)
{
    // Cleared before the sound system is looked for, so that without sound the handles read as
    // none and not as those of an earlier entry.
    for (uint32_t& handle : frontEnd.SoundBanks)
        handle = 0;
    for (uint32_t& handle : frontEnd.LoopHandles)
        handle = 0;
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound)
        return;
    for (int32_t bank = 0; bank < kFrontEndBankCount; ++bank)
        frontEnd.SoundBanks[bank] = sound->LoadSoundBank("GLOBAL\\", kBankNames[bank]);
    GadgetSoundRow* rows = GetGadgetSoundTable();
    for (int32_t row = kFirstFrontEndSoundRow; row <= kLastFrontEndSoundRow; ++row) {
        // The gadget sound table keeps its own copies of the handles, so these rows must be filled
        // again after every load.
        const int32_t bank = row == kFrontEndSoundRow ? kBankFrontEnd : kBankParchment;
        rows[row].BankHandle = frontEnd.SoundBanks[bank];
    }
}

void StartFrontEndLoops(CFrontEndComponent& frontEnd)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || !frontEnd.StartGameOverFrontEnd)
        return;
    // A handle other than 0 marks a loop as started, so repeated calls do not stack it. If playing
    // returns 0, the next call tries again.
    if (!frontEnd.LoopHandles[0])
        frontEnd.LoopHandles[0] = sound->PlaySound(0, frontEnd.SoundBanks[kBankOneShotAtmos], kAtmosLoopSample);
    if (!frontEnd.LoopHandles[1])
        frontEnd.LoopHandles[1] = sound->PlaySound(0, frontEnd.SoundBanks[kBankMusic], kMusicLoopSample);
}

void FlushFrontEndBanks(CFrontEndComponent& frontEnd)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound)
        return;
    for (int32_t bank : kFlushOrder) {
        int32_t result = 0;
        // The result is not read, so a flush that fails does not keep the remaining banks from
        // being flushed.
        sound->ExecuteCommand(&result, QvSysCommand::FlushCatagory(frontEnd.SoundBanks[bank]));
    }
    // The loops' samples went with their banks.
    frontEnd.LoopHandles[0] = frontEnd.LoopHandles[1] = 0;
}
