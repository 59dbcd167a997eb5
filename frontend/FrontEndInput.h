#pragma once
// The front end's input: the key, mouse and character hooks it hands to the
// input layer at every poll (they keep the idle clock, give the text inputs
// their focus, forward events to the GUI and to the screens that take them
// and carry the demo and screen-mode hot keys), the drawing of its text
// inputs with the input method's composition, the hover row and scroll bar
// of its list boxes, and its sound banks and loops.
#include <cstdint>
#include <string>

class CButton;
class CFrontEndComponent;
class CListBox;

// Modifier bits of the key hook.
inline constexpr uint32_t kFrontEndShift = 1;
inline constexpr uint32_t kFrontEndCtrl = 2;
inline constexpr uint32_t kFrontEndAlt = 4;
// The demo key (D) and the screen-mode key (Enter), as scan codes.
inline constexpr uint32_t kDemoKey = 32;
inline constexpr uint32_t kScreenModeKey = 28;
// The recording the demo key plays back.
inline constexpr const char* kDemoRecordingName = "DemoLoad";
// The lobby's chat line and the candidate window (the high-score window's
// id is in HighScores.h).
inline constexpr int32_t kLobbyChatInput = 460;
inline constexpr int32_t kCandidateWindowId = 47;
// Characters the input method may compose into an input, the typed text
// included: the lobby's chat line, the high-score names, any other input.
inline constexpr int32_t kChatComposition = 64;
inline constexpr int32_t kHighScoreComposition = 12;
inline constexpr int32_t kOtherComposition = 9;
// The caret under the end of a focused input's text, in pixels.
inline constexpr int32_t kCaretWidth = 10;
inline constexpr int32_t kCaretHeight = 3;
// Pixels a list gives up to its scroll bar.
inline constexpr int32_t kListBarPixels = 16;
// The row height FitListScrollBar takes for 0 (pixels).
inline constexpr int32_t kDefaultListRowHeight = 10;

// The hooks (user: unused; the front end is the program's one).
// key: scan code; pressed 8 or 0; modifiers: kFrontEnd* bits.
void OnFrontEndKey(uint32_t key, uint32_t pressed, uint32_t modifiers, uint32_t user);
// button 240-242; x, y in screen pixels.
void OnFrontEndMouse(uint32_t button, uint32_t pressed, int32_t x, int32_t y, uint32_t user);
// message: the window message (258 a typed character).
void OnFrontEndCharacter(uint32_t message, uint32_t character, uint32_t zero, uint32_t user);

// Calls into the screens that take input: by default the controls screen,
// the lobby's chat line and alliance boxes and the campaign map (tests may
// put others in; null: the event goes on).
struct FrontEndInputHooks {
    // The controls screen: 1 while it waits for a key to bind; the press
    // then goes to its BindPressedKey (scan code, modifier bits).
    int32_t (*IsWaitingForKey)(CFrontEndComponent& frontEnd) = nullptr;
    void (*BindPressedKey)(CFrontEndComponent& frontEnd, uint32_t key, uint32_t modifiers) = nullptr;
    // The lobby: 1 while its chat line is in use; the press then goes to
    // its chat (key, modifier bits) and nothing else sees it.
    int32_t (*IsLobbyChatInUse)(CFrontEndComponent& frontEnd) = nullptr;
    void (*LobbyChatKey)(CFrontEndComponent& frontEnd, uint32_t key, uint32_t modifiers) = nullptr;
    // A press's click for the campaign map and, on the lobby screen, for the
    // lobby's player list (screen pixels).
    void (*CampaignMapClick)(CFrontEndComponent& frontEnd, int32_t x, int32_t y) = nullptr;
    void (*LobbyPlayerListClick)(CFrontEndComponent& frontEnd, int32_t x, int32_t y) = nullptr;
};
FrontEndInputHooks& GetFrontEndInputHooks();

// The input method as the front end's entries use it: attached to the main
// window while an entry runs, the composition drawn after the typed text,
// the candidates listed in window 47.
class CFrontEndInputMethod {
public:
    virtual ~CFrontEndInputMethod() = default;
    // 0 when attached, -1 when it cannot be.
    virtual int32_t Attach() = 0;
    virtual void Detach() = 0;
    // Characters the composition may still hold.
    virtual void SetMaxCompositionLength(uint32_t n) = 0;
    virtual std::u16string GetCompositionText() = 0;
    virtual int32_t GetCandidateCount() = 0;
    virtual std::u16string GetCandidate(int32_t n) = 0;
    virtual int32_t GetSelectedCandidate() = 0;
};
// The front end's input method: the system's (through IME::CIME on the
// main window) unless a test put another in.
CFrontEndInputMethod& GetFrontEndInputMethod();
// Tests: replaces it (null: the system's again).
void SetFrontEndInputMethod(CFrontEndInputMethod* method);
// Installs the input-method hooks of the component (attach, detach, the
// candidate count) over GetFrontEndInputMethod.
void InstallFrontEndInputMethod(CFrontEndComponent& frontEnd);

// OnDraw of the front end's text inputs.
void DrawTextInput(CButton* gadget, void* owner);
// OnFrame of the front end's list boxes: the row under the pointer.
void TrackListHover(CButton* gadget, void* owner);
// Lays a list out for its rows of height pixels (0: 10): the scroll bar
// (the gadget after the list) shows, and the list gives it 16 pixels, only
// when the rows do not fit; the bar then counts rows.
void FitListScrollBar(CListBox* list, int32_t height);
// The first row a list shows: its bar's value while the bar is enabled.
int32_t FirstVisibleRow(const CListBox* list);

// The nine sound banks, loaded at Init, and the gadget sound rows 27-36.
void LoadFrontEndBanks(CFrontEndComponent& frontEnd);
// The two loops of the front end over the game component, each started once.
void StartFrontEndLoops(CFrontEndComponent& frontEnd);
// Leave: every category of the nine banks flushed, in the fixed order.
void FlushFrontEndBanks(CFrontEndComponent& frontEnd);

// The sound banks by their order of loading.
enum FrontEndBank : int32_t {
    kBankOptionsMusic,
    kBankOptionsSpeech,
    kBankOneShotAtmos,
    kBankMusic,
    kBankFrontEnd,
    kBankMapObjects,
    kBankWindowObjects,
    kBankPendulum,
    kBankParchment,
    kFrontEndBankCount
};
const char* FrontEndBankName(int32_t bank);
