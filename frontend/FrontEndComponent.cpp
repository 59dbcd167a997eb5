/*
 * Runs the front end as a program component: Init sets up input and sound banks, Enter sets the
 * screen mode and builds art, windows and lists, Run repeats RunIteration until the exit flag is
 * set, and Leave takes it all down. An iteration polls input, updates the GUI and the visible
 * window, does the idle work and then draws if a frame is due. StartScene and RunFrame serve the
 * scene interface instead, where a step updates without drawing. One static component holds the
 * state and is registered before main starts.
 */
#include "frontend/FrontEndComponent.h"

#include "frontend/CampaignMap.h"
#include "frontend/FrontEndArt.h"
#include "frontend/FrontEndInput.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/MenuRenderers.h"
#include "frontend/FrontEndScreens.h"
#include "game/gui/ListBox.h"
#include "game/gui/SaveGameList.h"
#include "game/loop/NetworkSession.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/LibraryCore.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/gfx/Draw.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/ScreenSurface.h"
#include "library/gfx/SystemServices.h"
#include "platform/Sleep.h"
#include "sound/SoundSystem.h"
#include "sound/SpeechSystem.h"
#include "sound/SysCommand.h"

using namespace frontend_screens;

namespace {

constexpr int32_t kScreenWidth = 640, kScreenHeight = 480;
// Campaign levels that Enter may open (level 25 never is).
constexpr int32_t kLastOpenedLevel = 24;

// List boxes and their row heights in screen pixels: (gadget, window,
// height).
struct RowHeight {
    int32_t key, window, height;
};
// Enter applies these after the windows exist: {72, 8, 30} gives list box 72 in window 8 rows of
// 30 pixels. A row whose window or gadget is not found is passed over.
constexpr RowHeight kRowHeights[] = {
    {72, 8, 30},   {150, 17, 19}, {12, 3, 36},  {469, 33, 19}, {477, 34, 19}, {696, 48, 19},
    {86, 9, 19},   {462, 32, 19}, {220, 11, 19}, {203, 10, 19}, {580, 39, 19},
};

// The test RunIteration falls back on when no IsMinimised callback is set.
bool DisplayIsMinimised()
{
    return !GetDisplay().IsAppActive();
}

// A null rect fills the whole surface, and a null surface is ignored, so callers can pass a
// display surface without checking it.
void FillBlack(QvScreenSurface* surface, const QvRect* rect)
{
    if (!surface)
        return;
    const QvStandardColour& black = GetDisplay().Colour(kColourBlack);
    FillScreenSurface(*surface, rect, black.Value() | 0xFF000000u, black.index, 0);
}

} // namespace

// Returns a reference into the player settings, so callers can read the entry window and also set
// it, as Init does with window 1.
int32_t& FrontEndEntryWindow()
{
    return GetSettings().Player.ReturnMenu;
}

int CFrontEndComponent::Init()
{
    m_engine = nullptr;
    FrameSkip = 0;
    // Cleared first, so that callbacks not assigned below stay empty.
    Hooks = InputCallbacks{};
    Hooks.OnKeyEx = OnFrontEndKey;
    Hooks.OnMouseButton = OnFrontEndMouse;
    Hooks.OnMessage = OnFrontEndCharacter;
    InstallFrontEndInputMethod(*this);
    CGameSettings& game = GetSettings().Game;
    // The request is cleared once it is carried out, or the next Init would wipe the campaign
    // progress again.
    if (game.GetNewCampaign() == 1) {
        ResetCampaignProgress();
        game.SetNewCampaign(0);
    }
    FrontEndEntryWindow() = 1;
    LoadFrontEndBanks(*this);
    // Enter sets this after the title screen and movies, so they play on the first entry after
    // Init and not on later ones.
    IntroShown = 0;
    LastInputTime = GetTimerMilliseconds();
    return 1;
}

// Returns 0 when the screen mode cannot be set, before any art or window is created and without
// setting Entered. Otherwise the steps build on each other: mode, text colours, art and windows,
// lists, and the entry window last.
int CFrontEndComponent::Enter()
{
    CSettings& settings = GetSettings();
    CGameSettings& game = settings.Game;
    CPlayerSettings& player = settings.Player;
    CDisplay& display = GetDisplay();

    SetCursorBackgroundRestore(1);
    CursorRestore = 1;
    // Stops at the first level with status 0 or 2 and turns a 0 into 2, so at most one level
    // changes per entry. With levels 1 to 3 at another status and level 4 at 0, level 4 becomes 2
    // and level 5 is not looked at.
    for (int32_t level = 1; level <= kLastOpenedLevel; ++level) {
        const int32_t status = player.GetLevelStatus(level);
        if (status == 0 || status == 2) {
            if (status == 0)
                player.SetLevelStatus(level, 2);
            break;
        }
    }

    SelectedRow = -1;
    SelectedSlots[0] = SelectedSlots[1] = -1;
    ClearExit();
    if (NetworkSession::GetLibrary())
        NetworkSession::Reopen();
    // The preference is copied into the flag in force. Leave clears that flag but not the
    // preference, so the next entry gets the same choice.
    game.FrontEnd2D = game.FrontEnd2DPreferred;
    FlatFrontEnd = game.FrontEnd2D ? 1 : 0;
    StartGameOverFrontEnd = game.FrontEndActive ? 1 : 0;
    QvDisplayMode mode;
    mode.width = kScreenWidth;
    mode.height = kScreenHeight;
    mode.bitsPerPixel = settings.Video.ScreenDepth;
    mode.windowed = settings.Video.ScreenWindowed;
    // Swap and hardware3D are opposites: a front end over a running game asks for 3D hardware, a
    // plain one for a swapping screen.
    mode.swap = StartGameOverFrontEnd ? 0 : 1;
    mode.hardware3D = StartGameOverFrontEnd ? 1 : 0;
    if (!display.SetScreenMode(mode)) {
        // Takes back the cursor setting made at the top, so that a failed entry leaves it switched
        // off.
        SetCursorBackgroundRestore(0);
        CursorRestore = 0;
        LogMessage("Front end: the 640 x 480 screen mode could not be set\n");
        return 0;
    }
    Gui.RefreshScreenSize();

    // Both surfaces are blackened so that neither shows old contents when they are swapped.
    FillBlack(display.GetDrawSurface(), nullptr);
    FillBlack(display.GetPrimarySurface(), nullptr);
    platform::SleepMilliseconds(kEnterBlackPauseMs);

    if (!IntroShown) {
        // The title screen stands for its time; the CD probe finds no
        // device on this platform. The maker's intro, then the game's.
        ShowTitleScreen(*this);
        platform::SleepMilliseconds(kTitleScreenMs);
        PlayMovie(*this, "MarlpikeIntro.tgq");
        PlayMovie(*this, "Intro.tgq");
        IntroShown = 1;
    }

    QvRect corner;
    corner.Set(12, 435, 201, 473);
    FillBlack(display.GetDrawSurface(), &corner);
    FillBlack(display.GetPrimarySurface(), &corner);

    // Has to precede LoadArt, which colours a font and sets the default label colour from the
    // highlight colour chosen here.
    SetTextStyles(*this);
    TextFocus = 0;
    FocusedInput = nullptr;
    FrontEndFlags = 0;
    MessageBoxLatch = 0;
    // The art's loading builds the GUI and its labels.
    LoadArt(*this);
    LoadHighScores(*this);
    for (const RowHeight& row : kRowHeights) {
        CWindow* window = Gui.FindWindow(row.window);
        for (CButton* gadget = window ? window->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
            // The type test is what makes the cast below valid, so it has to stay beside the key
            // test.
            if (gadget->KeyId == row.key && gadget->Type == kGadgetListBox) {
                static_cast<CListBox*>(gadget)->SetRowHeight(row.height);
                break;
            }
        }
    }
    AttachListRenderers(*this);
    BuildLevelLists(*this);

    EntryStepDone = 0;
    FrontEndWindowShown = 0;
    FrontEndOpenEntryWindow(*this);
    LevelPictureFlags[0] = LevelPictureFlags[1] = 0;
    RestartCredits(*this);
    LastInputTime = GetTimerMilliseconds();
    // Due at once, so the first iteration draws without waiting for an interval.
    NextDrawTime = LastInputTime;
    ImeAttached = 0;
    // Set last, because Run does not loop until entry has fully succeeded.
    Entered = 1;
    return 1;
}

// Takes down what Enter built. The network handlers are cleared before the lobby data they fill,
// and the art goes while FlatFrontEnd still has the value it was loaded with.
void CFrontEndComponent::Leave()
{
    NetworkSessionActive = 0;
    FlushFrontEndBanks(*this);
    FreeLevelLists(*this);
    FreeMovieThumbnails(*this);
    SavedGames.clear();
    SharedSaveGameList().FreeData();
    Gui.DeleteGadgets();
    TextFocus = 0;
    FocusedInput = nullptr;
    // The lobby's callbacks run on the library's threads: none may be
    // running when what they fill goes.
    NetworkSession::ClearHandlers();
    ResetLobby(*this);
    FreeArt(*this);
    SetCursorBackgroundRestore(0);
    CursorRestore = 0;
    // The chosen connection window is the player settings' NextMenu
    // already. The flat front end is over: a game it started is no front
    // end.
    GetSettings().Game.FrontEnd2D = 0;
    Entered = 0;
}

void CFrontEndComponent::PollFrontEndInput()
{
    // Tells the poll whether a text field is being typed in.
    PollInput(&Hooks, 0, 0, Gui.IsTextEntryActive() ? 1 : 0);
}

void CFrontEndComponent::RunIteration()
{
    PollFrontEndInput();
    const bool minimised = IsMinimised ? IsMinimised() : DisplayIsMinimised();
    if (!minimised) {
        // Cleared before the updates and tested after them, so that anything run in between can
        // set it to 1 and suppress this one draw.
        FrameSkip = 0;
        Gui.Update(this);
        if (CWindow* visible = FindVisibleWindow()) {
            if (visible->OnCount)
                visible->OnCount(visible, 0, this);
        }
        UpdateIdle();
        if (FrameSkip != 1) {
            const uint32_t now = GetTimerMilliseconds();
            // The signed difference keeps working when the 32-bit timer wraps: with now at
            // 0xFFFFFFFE and the next draw at 5 it is -7, so the frame waits 7 more milliseconds.
            if (int32_t(now - NextDrawTime) >= 0) {
                int32_t soundResult = 0;
                GetSoundSystem()->ExecuteCommand(&soundResult, QvSysCommand::Process());
                // The screen is swapped only if a frame was drawn, so a failed lock does not bring
                // up a stale one.
                if (DrawFrame())
                    GetDisplay().SwapScreen();
                // Counted from this frame and not from the time it was due, so a late frame is not
                // followed by a burst of catching up.
                NextDrawTime = now + kFrontEndDrawIntervalMs;
            }
        }
    }
    // Every iteration, a minimised or skipped one too, so that the front
    // end can always be closed.
    if (IsCloseRequested())
        RequestExit();
    if (AfterFrameForTest)
        AfterFrameForTest(*this);
}

// Without a successful Enter it goes straight on to the next component. The exit flag is tested
// between iterations, so an iteration that asks for the exit still finishes.
CComponent* CFrontEndComponent::Run()
{
    if (!Entered)
        return GetNextComponent();
    while (!GetExitFlag())
        RunIteration();
    return GetNextComponent();
}

// Returns 1 when the GUI was drawn and the back surface may be swapped in, 0 when there are no
// windows or the screen could not be locked.
int32_t CFrontEndComponent::DrawFrame()
{
    CDisplay& display = GetDisplay();
    if (!Gui.FirstWindow())
        return 0;
    // The background is a surface blit, done while the screen is unlocked.
    if (FlatFrontEnd && BackgroundPending) {
        DrawFlatBackground(*this);
        // Cleared so that the background is blitted once for each selection and not every frame.
        BackgroundPending = 0;
    }
    if (!display.LockScreen())
        return 0;
    Gui.Draw(this);
    if (ImeAttached) {
        constexpr int32_t kCandidateWindow = 47;
        // Drawn after the GUI and under the same lock, so the candidates lie on top of the
        // windows.
        if (CWindow* candidates = Gui.FindWindow(kCandidateWindow); candidates && candidates->Visible)
            DrawCandidateList(*this);
    }
    display.UnlockScreen();
    return 1;
}

void CFrontEndComponent::Draw()
{
    DrawFrame();
}

void CFrontEndComponent::UpdateIdle()
{
    UpdateIdleMovies(*this);
    FrontEndUpdateState(*this);
}

void CFrontEndComponent::SoundUpkeep()
{
    // Level 255 gives the game's music loop no loudness: the front end
    // plays loops of its own.
    constexpr int32_t kFrontEndMusicLevel = 255;
    CSoundSystemInterface* sound = GetSoundSystem();
    sound->SetMusicLevel(kFrontEndMusicLevel);
    GetSpeechSystem().Update(1);
    sound->Update();
    int32_t result = 0;
    sound->ExecuteCommand(&result, QvSysCommand::Process());
}

// Keeps the input method attached while a text field is active. An attach that fails, or has no
// callback, leaves ImeAttached at 0 and is tried again on the next call; a return of 0 means
// attached.
void CFrontEndComponent::InputMethodStep()
{
    if (Gui.IsTextEntryActive()) {
        if (!ImeAttached)
            ImeAttached = (AttachInputMethod && AttachInputMethod() == 0) ? 1 : 0;
    } else if (ImeAttached) {
        if (DetachInputMethod)
            DetachInputMethod();
        ImeAttached = 0;
    }
    // Every frame, so that the candidates go when the entry ends.
    PlaceCandidateWindow(*this);
}

// Returns the first visible window in list order. The walk ends at null or at the root window,
// which is never returned itself.
CWindow* CFrontEndComponent::FindVisibleWindow() const
{
    for (CWindow* window = Gui.FirstWindow(); window && window != &Gui.RootWindow; window = window->Next) {
        if (window->Visible)
            return window;
    }
    return nullptr;
}

// The mode is passed on as the busy flag with the pointer shown: 0 gives the plain pointer, any
// other value the busy one if it is loaded.
void CFrontEndComponent::SetCursorMode(int32_t mode)
{
    SetFrontEndCursorMode(*this, 1, mode);
}

void CFrontEndComponent::StartFrontEndLoops()
{
    ::StartFrontEndLoops(*this);
}

// The leading :: picks the free function of the same name; without it this method would call
// itself without end.
void CFrontEndComponent::RefreshCampaignLights()
{
    ::RefreshCampaignLights();
}

// Removing the engine drops the world as well, so StartScene no longer touches a world that went
// with it.
void CFrontEndComponent::SetEngineInterface(CEngineInterface* engine)
{
    m_engine = engine;
    if (!engine)
        m_world = nullptr;
}

// Prepares the scene behind the menus: plain pointer, sound loops and campaign lights. The gate
// creature is placed only when a world has been handed over.
void CFrontEndComponent::StartScene()
{
    SetCursorMode(0);
    StartFrontEndLoops();
    RefreshCampaignLights();
    if (m_world)
        m_world->PlaceFrontEndGateCreature();
}

// One step for a caller with its own frame loop. Unlike RunIteration it does not test for a
// minimised window, draw, swap or check for a close request.
void CFrontEndComponent::RunFrame()
{
    PollFrontEndInput();
    FrameSkip = 0;
    Gui.Update(this);
    if (CWindow* visible = FindVisibleWindow()) {
        if (visible->OnCount)
            visible->OnCount(visible, 0, this);
    }
    UpdateIdle();
    if (AfterFrameForTest)
        AfterFrameForTest(*this);
}

// Built on the first call, so the registration below can use it before main whatever order the
// source files are initialised in.
CFrontEndComponent& GetFrontEndComponent()
{
    static CFrontEndComponent component;
    return component;
}

namespace {

// Registered before main runs, whenever the program links the front end.
[[maybe_unused]] const bool g_registered = [] {
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    RegisterComponent(kFrontEndComponent, &frontEnd);
    SetFrontEndScene(&frontEnd);
    // The lambda captures nothing and fetches the component again when a world arrives.
    SetFrontEndSceneHook([](CWorld* world) { GetFrontEndComponent().TakeWorld(world); });
    // The value only gives the variable something to be initialised with; the registration is the
    // side effect that counts.
    return true;
}();

} // namespace
