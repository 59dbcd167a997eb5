#pragma once
// CFrontEndComponent: the run mode of the menus and screens before and
// between games. It runs either by itself as the component loop's current
// component (Run) or over the game component's front-end level, which
// reaches it as the installed front-end scene and through the component
// registry (kFrontEndComponent). It owns one GUI built from the front-end
// window table at every entry; its navigation and commands are in
// FrontEndNavigation.h.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "game/gui/GuiManager.h"
#include "game/loop/FrontEndScene.h"
#include "library/Component.h"
#include "library/gfx/InputEvents.h"

class CWorld;
class CEngineInterface;
class CTextInput;

// Hover slots of the menu windows and buttons per slot.
inline constexpr int32_t kHoverSlots = 16;
inline constexpr int32_t kHoverButtons = 30;
// Milliseconds between two drawn frames of the front end's own loop.
inline constexpr uint32_t kFrontEndDrawIntervalMs = 16;
// The title screen's time at the first entry of a run, and the pause after
// the screen is blacked, in ms.
inline constexpr uint32_t kTitleScreenMs = 10000;
inline constexpr uint32_t kEnterBlackPauseMs = 50;

class CFrontEndComponent : public CComponent, public CFrontEndScene {
public:
    // Resets a new campaign when "NewCampaign" asks for it and makes the
    // main menu the entry window; 1.
    int Init() override;
    void Shutdown() override {}
    // 1, or 0 when the 640 x 480 mode cannot be set.
    int Enter() override;
    void Leave() override;
    // The front end's own loop until the exit flag is set; the component
    // chosen by the last switch (none after a plain exit request).
    CComponent* Run() override;

    // One iteration of Run's loop (input, GUI, state machine, draw at most
    // once per 16 ms, the close test). Public for the loop's tests and the
    // benchmark.
    void RunIteration();

    // A null engine ends the game: the world goes with it.
    void SetEngineInterface(CEngineInterface* engine) override;
    // Cursor mode, the two sound loops, the campaign lights and the gate
    // creature of the front end's level.
    void StartScene() override;
    // Input with the front end's hooks, the GUI update, the visible window's
    // per-frame callback and UpdateIdle.
    void RunFrame() override;
    // Draws the GUI onto the draw surface (nothing when it cannot be
    // locked).
    void Draw() override;
    int32_t DrawFrame();

    // The idle movies and the per-frame state machine.
    void UpdateIdle();
    // The state machine's sound upkeep, once a frame: music level 255 (the
    // game's music loop silent), the speech, the sound system and its
    // engine's per-frame service.
    void SoundUpkeep();
    // The state machine's input-method step, once a frame: attached while a
    // text entry runs (window 47 placed for its candidates), detached
    // otherwise.
    void InputMethodStep();
    // The first visible window of the GUI list, none when all are hidden.
    CWindow* FindVisibleWindow() const;
    // The pointer image (mode 0 the plain pointer, 1 the busy one;
    // FrontEndArt.h); the atmosphere and music loops, each started once,
    // over the game component only; the campaign lights of the 3-D front
    // end (lighting the markers of the installed campaign-map scene).
    void SetCursorMode(int32_t mode);
    void StartFrontEndLoops();
    void RefreshCampaignLights();

    // The world that has just loaded the scene's level (installed as the
    // world's front-end scene hook).
    void TakeWorld(CWorld* world) { m_world = world; }
    CWorld* SceneWorld() const { return m_world; }
    CEngineInterface* Engine() const { return m_engine; }

    // Polls input with the front end's hooks; pumps window messages only
    // while no text entry runs.
    void PollFrontEndInput();

    CGuiManager Gui;
    // Cleared before each GUI update; a callback that sets it to 1
    // suppresses this iteration's drawing.
    uint8_t FrameSkip = 0;
    InputCallbacks Hooks;
    uint32_t LastInputTime = 0;      // ms of the last key, mouse or character event
    uint8_t HoverFlags[kHoverSlots][kHoverButtons] = {};
    uint8_t FrontEndScreen = 0;
    int32_t FrontEndFlags = 0;       // option bits written by the commands
    int32_t FrontEndState = 0;       // the pending action of the state machine, 0-29
    int32_t FlatFrontEnd = 0;        // 1: the 2-D front end
    int32_t StartGameOverFrontEnd = 0;   // 1: the front end runs over the game component
    int32_t SelectedLevel = 0;       // the selected campaign level, 0-30
    int32_t FrontEndWindowShown = 0;
    int32_t EntryStepDone = 0;       // the state machine's entry step ran in this entry
    int32_t IntroShown = 0;          // title and intro movies shown in this run
    uint32_t NextDrawTime = 0;       // ms
    int32_t CurrentBackground = 0;   // flat background, 0 (none) to 10
    int32_t BackgroundPending = 0;   // the flat background is drawn before the next GUI draw
    int32_t MessageBoxLatch = 0;
    int32_t OnceOnlyMessageShown = 0;    // text 2115 shown in this run
    int32_t ReturnWindow = 0;        // of the level and availability screens: 32 or 9
    int32_t NetworkSessionActive = 0;
    int32_t LocalNetworkState = 0;   // the local player's host bits when last stored
    int32_t SelectedRow = -1;        // the selected row of the current list
    int32_t ImeAttached = 0;         // the input method is attached to the main window
    int32_t LevelPictureFlags[2] = {};
    int32_t CursorRestore = 0;       // the software cursor's background restore
    int32_t Entered = 0;             // between Enter and Leave
    // The message box's texts (ids) as last shown.
    int32_t MessageTitle = 0, MessageText = 0, MessageSecond = 0;
    // The saved-game list (file names as found) and its selected entry.
    std::vector<std::u16string> SavedGames;
    int32_t SelectedSavedGame = 0;
    // The typed level name of the pet-dungeon screens.
    std::u16string TypedLevelName;
    std::u16string MessageCustomText;    // the message box's own text, when given
    int32_t ErrorText = 0;           // the connection screens' error text id
    int32_t ConnectingTextId = 0;    // the status text shown before a join
    int32_t ResultLevel = 0;         // the level of the last campaign result (secret n: n + 25)
    int32_t RememberedLevel = 0;     // the level selected when a level list opened
    int32_t PlayerCounts[2] = {};    // the skirmish set-up's two player-count words
    int32_t SelectedSlots[2] = {-1, -1};

    // Guards what the lobby's callbacks fill on the network library's
    // threads. Made with the component and never deleted: a callback may
    // still hold it while the front end leaves.
    std::recursive_mutex LobbyLock;

    // Tests: the minimised query (default: the display's window is not
    // active).
    bool (*IsMinimised)() = nullptr;
    // The main window's input method: attach answers 0 once attached, -1
    // when it cannot be (null: attach answers -1 and detach has nothing to
    // do). Init installs the front end's input method (FrontEndInput.h);
    // tests put a fake in.
    int32_t (*AttachInputMethod)() = nullptr;
    void (*DetachInputMethod)() = nullptr;
    // The candidates the input method offers now (null: none).
    int32_t (*InputMethodCandidateCount)() = nullptr;
    // Tests: called at the end of every frame's update, over the game
    // component or by itself.
    void (*AfterFrameForTest)(CFrontEndComponent&) = nullptr;

    // ---- Input, text focus, sounds and menu item renderers ----
    // The text input that has the focus (TextFocus 1) and its screen
    // rectangle (pixels).
    int32_t TextFocus = 0;
    CTextInput* FocusedInput = nullptr;
    QvRect FocusRect;
    // The nine front-end sound banks (FrontEndBank order) and the atmosphere
    // and music loops (0 none).
    uint32_t SoundBanks[9] = {};
    uint32_t LoopHandles[2] = {};
    // The slider sample while a slider is dragged (0 none).
    uint32_t SliderSoundHandle = 0;
    // Slider animation counters: per renderer family, per slot (a slider's
    // second draw word), first arrow, second arrow, knob; frames left, -1 idle.
    int8_t SliderCounters[7][16][3] = {};

private:
    CEngineInterface* m_engine = nullptr;
    CWorld* m_world = nullptr;
};

// The program's front end, registered as kFrontEndComponent and installed
// as the front-end scene.
CFrontEndComponent& GetFrontEndComponent();

// The window the front end opens at its next entry (the player settings'
// return menu, kept in memory and in saved games).
int32_t& FrontEndEntryWindow();
