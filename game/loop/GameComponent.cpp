/*
 * Runs one game from start to end and picks the component that follows it. Run calls StartGame,
 * repeats RunFrameStep and PaceFrame until QuitRequested is set, then calls EndGame and
 * ChooseNext. The start connects the bridge, then attaches turn source, engine, world and player
 * interface to Manager; when a step fails, a reason is stored and UndoStart takes back what was
 * done. The game settings carry the state from run to run: FrontEndActive, FrontEnd2D and
 * LoadSavedGame select the steps that apply, and the end of a run changes them for the next.
 */
#include "game/loop/GameComponent.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/PCEngineInterface.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/Camera.h"
#include "game/bridge/GameMessage.h"
#include "game/loop/CommunicationInterface.h"
#include "game/loop/FrontEndScene.h"
#include "game/loop/GameEndText.h"
#include "game/loop/GameMessageText.h"
#include "game/loop/GameWorld.h"
#include "game/loop/LocalCommunication.h"
#include "game/loop/NetworkCommunication.h"
#include "game/loop/PacketRecorder.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/DiscFile.h"
#include "library/Display.h"
#include "library/FilePath.h"
#include "library/LibraryCore.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"
#include "library/gfx/Font.h"
#include "library/gfx/InputEvents.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/Screen.h"
#include "library/gfx/ScreenSurface.h"
#include "library/gfx/SystemServices.h"
#include "library/gfx/TextRender.h"
#include "platform/Sleep.h"

namespace {

constexpr int32_t kMultiplayerMode = 3;
constexpr int32_t kFrontEndSceneMode = 5;
constexpr int32_t kSoftwareEngine = kEngineSoftware3DMmx;
// The display entry whose 3-D device a first run takes.
constexpr int32_t kDefaultD3DDeviceEntry = 2;
// The front end's own level, and the player it is seen as.
constexpr const char16_t* kFrontEndLevelName = u"FrontEnd3DLevel";
constexpr int32_t kFrontEndLocalPlayer = 3;
// After a multiplayer game: a pause before the end text (ms), and how
// long it stays (ms).
constexpr uint32_t kEndTextPauseMs = 50;
constexpr uint32_t kEndTextShowMs = 5000;
// The camera mode a game leaves the camera in.
constexpr int32_t kCameraModeAfterGame = 3;
// The font the end text is drawn with: the text system's first.
constexpr int kEndTextFont = 0;
// The two values are equal but belong to different setters of the text renderer, one horizontal
// and one vertical.
constexpr int kAlignCentre = 2;
constexpr int kAlignMiddle = 2;

bool IsZeroGuid(const QvGuid& guid)
{
    static const QvGuid zero;
    return std::memcmp(&guid.Data1, &zero.Data1, sizeof guid.Data1) == 0 && guid.Data2 == 0 && guid.Data3 == 0 &&
           std::memcmp(guid.Data4, zero.Data4, sizeof guid.Data4) == 0;
}

// The next smaller size of a refused width, false for any other width.
bool NextSmallerMode(int32_t width, int32_t* nextWidth, int32_t* nextHeight)
{
    // Each size leads to the next row, so repeated calls walk down the table: 1600 gives
    // 1280x1024, then 1024x768, and so on to 400x300, where no row matches. Only the width is
    // compared, so a width that is not listed, such as 1920, has no smaller size.
    static const struct {
        int32_t from, width, height;
    } kSteps[] = {{1600, 1280, 1024}, {1280, 1024, 768}, {1024, 800, 600},
                  {800, 640, 480},    {640, 512, 384},   {512, 400, 300}};
    for (const auto& step : kSteps) {
        if (step.from == width) {
            *nextWidth = step.width;
            *nextHeight = step.height;
            return true;
        }
    }
    return false;
}

// A name from outside (command line, registry, recording, lobby) converted
// to narrow text; false when it is not a plain file name.
bool PlainNarrowName(const char16_t* wide, char (&name)[CGameSettings::kNameLength])
{
    // LoadGame and LoadLevel paste the name into a path, so both tests have to pass before name
    // may be used.
    if (WideToNarrow(wide, name, int(sizeof name)) != 1)
        return false;
    return IsPlainFileName(name);
}

// The lines a load logs, kept to tell the user why it failed: the first
// that names a data file and its fault, and the last.
struct LoadLines {
    std::string fileLine;
    std::string lastLine;

    static void Watch(const char* text, void* user)
    {
        LoadLines& lines = *static_cast<LoadLines*>(user);
        std::string line = text;
        // Line ends are cut so that the line fits inside a one-line message. A text of nothing but
        // line ends is skipped and does not replace the last line.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.empty())
            return;
        // The first file line is kept and later ones leave it alone, while lastLine is overwritten
        // each time. Searching backwards from position 0 can match only at the start of the line.
        if (lines.fileLine.empty() &&
            (line.rfind("World data file ", 0) == 0 || line.rfind("Level file ", 0) == 0))
            lines.fileLine = line;
        lines.lastLine = line;
    }
    // The reason to give: the file's line, else the last line.
    const std::string& Reason() const { return fileLine.empty() ? lastLine : fileLine; }
};

// Watches the calling thread's log lines for the life of the object.
class WatchLoadLines {
public:
    // Remembers the watcher that was there before, which the destructor puts back, so watches may
    // be nested. The LoadLines object has to outlive this one, because its address is handed to
    // the log.
    explicit WatchLoadLines(LoadLines& lines) : m_previous(SetThreadLogLineWatcher(&LoadLines::Watch, &lines)) {}
    ~WatchLoadLines() { SetThreadLogLineWatcher(m_previous.watcher, m_previous.user); }
    // A copy would put the previous watcher back a second time, perhaps over one set since.
    WatchLoadLines(const WatchLoadLines&) = delete;
    WatchLoadLines& operator=(const WatchLoadLines&) = delete;

private:
    LogLineWatcherSlot m_previous;
};

} // namespace

// ---- Component slots --------------------------------------------------------

int CGameComponent::Init()
{
    return 1;
}

void CGameComponent::Shutdown() {}

int CGameComponent::Enter()
{
    ClearExit();
    // A run normally ends with this flag set, so it must be cleared before the component runs
    // again, or the frame loop would be passed over.
    QuitRequested = 0;
    return 1;
}

void CGameComponent::Leave()
{
    GetPacketRecorder().Close();
}

CComponent* CGameComponent::Run()
{
    // The flat front end by itself (-FE): nothing runs here, the front end
    // runs as its own component.
    CGameSettings& game = GetSettings().Game;
    // With LoadSavedGame set the game does start, even when the flat front end is selected.
    if (game.FrontEnd2D && !game.FrontEndActive && !game.LoadSavedGame)
        return GetRegisteredComponent(kFrontEndComponent);
    // A failed start has already undone itself, so EndGame must not follow it.
    if (!StartGame())
        return nullptr;
    // The pacing fields still hold the previous run's times; this makes the first PaceFrame start
    // them anew.
    m_paceStarted = false;
    while (!QuitRequested) {
        const uint32_t frameStart = GetTimerMilliseconds();
        RunFrameStep();
        PaceFrame(frameStart);
    }
    EndGame();
    return ChooseNext();
}

// ---- Connections ------------------------------------------------------------

CBridge& CGameComponent::Bridge() const
{
    // A null entry in Parts means the program's shared object, here and in the three methods
    // below. The choice is made on each call, so Parts has to stay the same from StartGame to
    // EndGame, or the end would disconnect another object than the start connected.
    return Parts.Bridge ? *Parts.Bridge : GetBridge();
}

CPCEngineInterface& CGameComponent::Engine3D() const
{
    return Parts.Engine3D ? *Parts.Engine3D : GetPCEngineInterface();
}

CWorld& CGameComponent::World() const
{
    return Parts.World ? *Parts.World : GetGameWorld();
}

CPlayerInterface& CGameComponent::PlayerInterface() const
{
    return Parts.PlayerInterface ? *Parts.PlayerInterface : GetDefaultPlayerInterface();
}

// ---- The display ------------------------------------------------------------

int32_t CGameComponent::SetUpDisplay(int32_t* hardware3D)
{
    CVideoSettings& video = GetSettings().Video;
    CDisplay& display = GetDisplay();
    if (video.SavedEngineId != 0) {
        video.SetEngineId(video.SavedEngineId);
        video.SavedEngineId = 0;
    } else {
        video.SavedEngineId = video.EngineId;
    }
    int32_t swap = video.ScreenSwap;
    // hardware3D works both ways: the caller's value goes into the mode, unless the software
    // engine turns it off here for the caller as well.
    if (video.EngineId == kSoftwareEngine) {
        *hardware3D = 0;
        swap = 0;
    }
    display.SetModeResetAllowed(1);

    QvDisplayMode mode;
    mode.width = video.ScreenWidth;
    mode.height = video.ScreenHeight;
    mode.bitsPerPixel = video.ScreenDepth;
    mode.windowed = video.ScreenWindowed;
    mode.swap = swap;
    mode.hardware3D = *hardware3D;
    // Each refused size is replaced by the next smaller one, with depth and window setting
    // unchanged: a refused 1024x768 is followed by 800x600, 640x480, 512x384 and 400x300.
    for (;;) {
        if (display.SetScreenMode(mode))
            return 1;
        int32_t width = 0;
        int32_t height = 0;
        if (!NextSmallerMode(mode.width, &width, &height))
            break;
        mode.width = width;
        mode.height = height;
    }
    // The last resort changes the depth as well, which the loop above never does. The size that
    // worked is not stored in the video settings by this method, so they keep the size asked for.
    mode.width = 640;
    mode.height = 480;
    mode.bitsPerPixel = 16;
    return display.SetScreenMode(mode) ? 1 : 0;
}

// ---- The start --------------------------------------------------------------

int32_t CGameComponent::FailStart(const char* format, ...)
{
    // A longer reason is cut to 159 characters and still ends with a null.
    char reason[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    LogMessage("Game start failed: %s\n", reason);
    SetStartFailure("cannot start the game: %s", reason);
    UndoStart();
    // Constantly 0, so that StartGame can report, undo and leave in one return statement.
    return 0;
}

void CGameComponent::SetStartFailure(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The arguments must not point into m_startFailure itself, as it is being overwritten here.
    std::vsnprintf(m_startFailure, sizeof m_startFailure, format, args);
    va_end(args);
}

void CGameComponent::UndoStart()
{
    // The end-of-game order; a detach of what is not attached does nothing.
    Manager.DetachPlayerInterface();
    Manager.DetachTurnSource();
    Manager.DetachWorld();
    Manager.DetachEngine();
    // Manager was given this bridge as its engine, so the bridge is disconnected only after the
    // engine is detached.
    Bridge().Disconnect();
    SpriteBank.Free();
    // The flag is set only after a successful Enter and cleared after Leave, so each Enter gets at
    // most one Leave, whether the run fails here or ends in EndGame.
    if (m_frontEndEntered) {
        if (CComponent* frontEnd = GetRegisteredComponent(kFrontEndComponent))
            frontEnd->Leave();
        m_frontEndEntered = false;
    }
}

int32_t CGameComponent::StartGame()
{
    CSettings& settings = GetSettings();
    CGameSettings& game = settings.Game;
    CVideoSettings& video = settings.Video;
    CDisplay& display = GetDisplay();
    CWorld& world = World();
    CFrontEndScene* scene = GetFrontEndScene();
    // Only the game that sets it shows it.
    GameEndTextId = 0;
    // A reason left by an earlier failed start must not be taken for this one's.
    ClearStartFailure();
    m_frontEndEntered = false;

    // Only an unset device is filled in, so one that was chosen before stays. When the entry
    // cannot be read the start goes on without it.
    if (IsZeroGuid(video.D3DDeviceGuid)) {
        QvD3DDeviceInfo entry;
        if (display.GetD3DDeviceInfo(kDefaultD3DDeviceEntry, entry))
            video.SetD3DDeviceGuid(&entry.guid);
    }

    int32_t hardware3D = 1;
    if (!SetUpDisplay(&hardware3D))
        return FailStart("no screen mode could be set");

    if (game.FrontEndActive) {
        CComponent* frontEnd = GetRegisteredComponent(kFrontEndComponent);
        if (!frontEnd || !frontEnd->Enter())
            return FailStart("the front end did not start");
        // From here on UndoStart or EndGame owes the front end a Leave.
        m_frontEndEntered = true;
    }

    int32_t result = 0;
    SetCursorImage(&result, nullptr, nullptr, nullptr);
    world.ShowLoadingScreen();
    world.FreeLoadingScreen();
    world.RedrawLoadingProgress();

    if (!game.FrontEnd2D)
        Manager.StartGame();
    // Chosen even when the flat front end means that nothing is attached, because the turn clock
    // is started through this pointer further down in either case.
    m_turnSource = game.GameMode == kMultiplayerMode
                       ? (Parts.NetworkTurnSource ? Parts.NetworkTurnSource : &GetNetworkCommunication())
                       : (Parts.LocalTurnSource ? Parts.LocalTurnSource : &GetLocalCommunication());
    // Every game hands out the same tag ids.
    ResetTagHint();

    if (!game.FrontEnd2D) {
        // This comes before AttachEngine, which is handed the bridge and not the 3-D engine behind
        // it.
        if (!Bridge().Connect(&Engine3D()))
            return FailStart("the engine bridge did not connect");
        if (!Manager.AttachTurnSource(m_turnSource))
            return FailStart("the turn source did not attach");
        if (!Manager.AttachEngine(&Bridge(), &video)) {
            // Once more as the software engine, unless it already was.
            if (!hardware3D)
                return FailStart("the engine did not attach");
            hardware3D = 0;
            video.SetEngineId(kSoftwareEngine);
            if (!SetUpDisplay(&hardware3D))
                return FailStart("no screen mode could be set for the software engine");
            if (!Manager.AttachEngine(&Bridge(), &video))
                return FailStart("the software engine did not attach");
        }
        if (game.FrontEndActive && scene)
            scene->SetEngineInterface(&Bridge());
        if (!Manager.AttachWorld(&world))
            return FailStart("the world did not attach");
    }

    // LoadGame has already logged and stored a precise reason. Going through FailStart would
    // overwrite it, so only the undo is done here.
    if (!LoadGame()) {
        UndoStart();
        return 0;
    }

    if (!game.FrontEnd2D) {
        // Asked for after LoadGame, when the world holds the level or the saved game.
        const uint16_t localPlayer = world.GetLocalPlayerId();
        // Over the front end's own level the scene handles the pointer in its RunFrame, so no
        // player interface is attached. EndGame tests the same flag before it detaches one.
        if (!game.FrontEndActive) {
            CPlayerInterface& playerInterface = PlayerInterface();
            if (!Manager.AttachPlayerInterface(&playerInterface, localPlayer))
                return FailStart("the player interface did not attach");
            playerInterface.LocalPlayer = localPlayer;
        }
        if (CEngineInterface* front = Engine3D().OuterInterface) {
            front->SetLocalPlayerId(localPlayer);
            front->SetViewPlayerId(NeutralPlayerId);
        }
        world.ShowLoadingScreen();
        world.FreeLoadingScreen();
        // Sent after the player ids are set and the player interface is attached, so whatever
        // reacts to the level start finds them in place.
        GameMessage levelStarted;
        levelStarted.Param1 = 1;
        levelStarted.Id = kMessageLevelStart;
        world.SendEngineMessage(levelStarted);
    }

    world.ShowLoadingScreen();
    world.FreeLoadingScreen();
    // A multiplayer start whose players never all arrived ends at once.
    if (!world.WaitForPlayersToLoad())
        QuitRequested = 1;

    // The load and the wait for the other players lie before this call, so the time they took does
    // not count as turns the game has fallen behind.
    m_turnSource->StartTurnClock();
    if (game.FrontEndActive && scene)
        scene->StartScene();

    // Both buffers blank.
    const QvStandardColour blank = ColourFromPaletteIndex(0);
    PresentAndClearScreen(blank.Value(), blank.index);
    PresentAndClearScreen(blank.Value(), blank.index);
    return 1;
}

int32_t CGameComponent::LoadGame()
{
    CGameSettings& game = GetSettings().Game;
    CWorld& world = World();
    char name[CGameSettings::kNameLength];
    // Tested first, so a saved game wins over both the flat front end and LevelName.
    if (game.LoadSavedGame) {
        if (!PlainNarrowName(game.SavedGameName, name)) {
            LogMessage("Game start failed: the saved game's name is not a plain file name\n");
            SetStartFailure("cannot load the saved game: its name is not a plain file name");
            return 0;
        }
        char path[kMaxPath];
        const int length = std::snprintf(path, sizeof path, "%s%s", GetSettings().Paths.SavePath, name);
        // snprintf returns the length it wanted without the null, so a result equal to the buffer
        // size already means that the path was cut.
        if (length < 0 || size_t(length) >= sizeof path) {
            LogMessage("Game start failed: the saved game's path is too long\n");
            SetStartFailure("cannot load the saved game %s: its path is too long", name);
            return 0;
        }
        world.ShowLoadingScreen();
        world.FreeLoadingScreen();
        world.StartLoadingProgress();
        LoadLines lines;
        int32_t read = 0;
        {
            // The inner block ends the watch straight after the read. The failure message logged
            // below therefore cannot become the last line and hide the real reason.
            WatchLoadLines watch(lines);
            read = world.ReadSavedGame(path);
        }
        // Ended before the result is looked at, so that the progress display is closed on success
        // and on failure alike.
        world.EndLoadingProgress();
        if (!read) {
            LogMessage("Game start failed: the saved game %s could not be read\n", name);
            SetStartFailure("cannot load the saved game %s: %s", PathForDisplay(path).c_str(),
                            lines.Reason().empty() ? "it could not be read" : lines.Reason().c_str());
            return 0;
        }
        return 1;
    }
    // The flat front end has no level, so having nothing to load counts as success.
    if (game.FrontEnd2D)
        return 1;
    if (!PlainNarrowName(game.LevelName, name)) {
        LogMessage("Game start failed: the level's name is not a plain file name\n");
        SetStartFailure("cannot start the level: its name is not a plain file name");
        return 0;
    }
    return LoadLevel(name);
}

int32_t CGameComponent::LoadLevel(const char* name)
{
    CWorld& world = World();
    world.ShowLoadingScreen();
    world.FreeLoadingScreen();
    world.StartLoadingProgress();
    // A level that is not there is told as missing; the world would only
    // find that its files do not validate.
    char path[kMaxPath];
    const int length = std::snprintf(path, sizeof path, "%sMaps\\%s.vwd", GetSettings().Paths.EditorPath, name);
    // A path that was cut is not reported as missing: fits is false, the world tries the load
    // itself, and its log lines give the reason. Whenever missing is true, path is therefore
    // complete and can be shown to the user.
    const bool fits = length > 0 && size_t(length) < sizeof path;
    // A directory of that name counts as missing too.
    const bool missing = fits && (!DiscFileExists(path) || DiscIsDirectory(path));
    LoadLines lines;
    int32_t loaded = 0;
    if (missing) {
        LogMessage("Level %s: its file %s does not exist\n", name, PathForDisplay(path).c_str());
    } else {
        WatchLoadLines watch(lines);
        loaded = world.LoadLevel(name);
    }
    if (!loaded) {
        world.EndLoadingProgress();
        world.FreeLoadingScreen();
        SetGameMessageText("Unable to load level, %s", name);
        // The message text is not shown anywhere yet: the log keeps it.
        LogMessage("Unable to load level, %s\n", name);
        if (missing)
            SetStartFailure("cannot start the level %s: its file %s does not exist", name,
                            PathForDisplay(path).c_str());
        else
            SetStartFailure("cannot start the level %s: %s (see MESSAGE.LOG)", name,
                            lines.Reason().empty() ? "its files could not be read" : lines.Reason().c_str());
        return 0;
    }
    world.EndLoadingProgress();
    return 1;
}

// ---- The frame loop ---------------------------------------------------------

void CGameComponent::RunFrameStep()
{
    CSettings& settings = GetSettings();
    CGameSettings& game = settings.Game;
    CDisplay& display = GetDisplay();
    // Null unless the front end is active and a scene is installed, so the tests of scene below
    // cover both.
    CFrontEndScene* scene = game.FrontEndActive ? GetFrontEndScene() : nullptr;

    if (!display.IsAppActive()) {
        // Input that arrives while the window is inactive is dropped.
        InputEventRecord record;
        while (GetNextInputEvent(&record)) {
        }
        // Handling the messages can set QuitRequested, which is why it is tested at once, before a
        // turn is run.
        PumpMessages();
        if (QuitRequested)
            return;
    }
    // Read again, since the messages just handled may have activated the window. The rest of the
    // pass keeps to this one value.
    const int32_t active = display.IsAppActive() ? 1 : 0;
    // Setting the flag does not cut the pass short: the frame is finished, and Run leaves at its
    // next test.
    if (IsCloseRequested())
        QuitRequested = 1;

    if (game.FrontEndActive) {
        if (scene)
            scene->RunFrame();
        CComponent* frontEnd = GetRegisteredComponent(kFrontEndComponent);
        if (frontEnd && frontEnd->GetExitFlag())
            QuitRequested = 1;
    }
    // Called while the window is inactive too. The manager is told through active and has to
    // decide itself whether the game goes on.
    if (!game.FrontEnd2D && !Manager.RunFrame(active))
        QuitRequested = 1;
    // Taken before the swap. A request made while the window is inactive stays set until the first
    // active pass.
    if (active && Manager.ScreenshotRequested) {
        display.SaveScreenshot();
        Manager.ScreenshotRequested = 0;
    }
    if (scene)
        scene->Draw();
    if (active) {
        display.SwapScreen();
        if (settings.Video.EngineId != kSoftwareEngine)
            display.ClearScreen();
    }
}

void CGameComponent::PaceFrame(uint32_t frameStart)
{
    // Zero or a negative value means no limit, and it also keeps the divisions below from dividing
    // by zero.
    if (MaxFramesPerSecond <= 0)
        return;
    const uint32_t rate = uint32_t(MaxFramesPerSecond);
    if (!m_paceStarted) {
        m_paceStarted = true;
        m_paceStart = frameStart;
        m_paceFrames = 0;
    }
    ++m_paceFrames;
    // Deadlines from the start of the run of passes, so that whole
    // milliseconds add up to the rate exactly.
    const uint32_t deadline = m_paceStart + uint32_t(uint64_t(m_paceFrames) * 1000u / rate);
    const uint32_t now = GetTimerMilliseconds();
    // The unsigned difference read as signed stays right when the millisecond timer wraps: a
    // deadline of 5 and a time of 0xFFFFFFFB give 10 ms to wait.
    const int32_t ahead = int32_t(deadline - now);
    // A small delay is made up by shorter sleeps later. At 60 a second the limit is 1000 / 60 = 16
    // ms, so the schedule is restarted from 17 ms behind.
    if (ahead > 0) {
        platform::SleepMilliseconds(uint32_t(ahead));
    } else if (uint32_t(-ahead) > 1000u / rate) {
        // More than a pass behind: start over from here rather than run
        // the missed passes back to back.
        m_paceStart = now;
        m_paceFrames = 0;
    }
    // After a full second's passes the start moves on by 1000 ms and the count drops by the rate.
    // Later deadlines stay the same: at 60 a second, pass 61 is due at 1016 ms either way, and the
    // count stays small.
    if (m_paceFrames >= rate) {
        m_paceStart += 1000u;
        m_paceFrames -= rate;
    }
}

// ---- The end ----------------------------------------------------------------

void CGameComponent::EndGame()
{
    CGameSettings& game = GetSettings().Game;
    if (!game.FrontEnd2D) {
        // The camera is reached through the bridge, so it is put back before the bridge is
        // disconnected.
        if (CCamera* camera = Bridge().GetCamera()) {
            camera->SetPosition(CFixedVector{});
            camera->SetMode(kCameraModeAfterGame, 0);
        }
    }
    if (!game.FrontEndActive)
        Manager.DetachPlayerInterface();
    if (!game.FrontEnd2D) {
        // The same order as in UndoStart; a change to one belongs in the other.
        Manager.DetachTurnSource();
        Manager.DetachWorld();
        Manager.DetachEngine();
        Bridge().Disconnect();
        Manager.WritePerformanceReport();
    }
    SpriteBank.Free();
    if (game.FrontEndActive) {
        if (m_frontEndEntered) {
            if (CComponent* frontEnd = GetRegisteredComponent(kFrontEndComponent))
                frontEnd->Leave();
            m_frontEndEntered = false;
        }
        // Cleared last, because the tests above need the value this run was played with.
        // ChooseNext may now clear FrontEndActive, and a FrontEnd2D still set would then make Run
        // hand over to the front end instead of starting the chosen game.
        game.FrontEnd2D = 0;
    }
    if (game.GameMode == kMultiplayerMode && !game.FrontEndActive)
        ShowGameEndText();
}

void CGameComponent::ShowGameEndText()
{
    CDisplay& display = GetDisplay();
    const QvPoint origin{0, 0};
    SetMousePosition(&origin);
    const uint32_t black = display.Colour(kColourBlack).Value();
    // Both the draw surface and the visible one are blacked, so that the last game picture does
    // not come back with the swap. Either may be null and is then left out.
    if (QvScreenSurface* surface = display.GetDrawSurface())
        FillScreenSurface(*surface, nullptr, black, 0, 0);
    if (QvScreenSurface* surface = display.GetPrimarySurface())
        FillScreenSurface(*surface, nullptr, black, 0, 0);
    platform::SleepMilliseconds(kEndTextPauseMs);
    // Without the lock nothing can be drawn, and the method leaves without the long wait as well.
    if (!display.LockScreen())
        return;
    // With no text id, text or font, the black screen is still swapped in and held for the full
    // time.
    if (GameEndTextId != 0) {
        const char* text = GetText(uint32_t(GameEndTextId));
        QvFont* font = GetGlobalFont(kEndTextFont);
        if (text && font) {
            QvFontColour white;
            white.colour = 0xFFFFFFFFu;
            font->SetColour(white);
            QvTextRenderer renderer;
            renderer.SetHorizontalAlignment(kAlignCentre);
            renderer.SetVerticalAlignment(kAlignMiddle);
            QvRect screen;
            // The rectangle is the whole current screen mode, which may be smaller than the size
            // in the settings after SetUpDisplay has stepped down.
            screen.Set(0, 0, display.CurrentMode().width, display.CurrentMode().height);
            renderer.DrawTextInRect(screen, text, *font, nullptr);
        }
    }
    display.UnlockScreen();
    display.SwapScreen();
    platform::SleepMilliseconds(kEndTextShowMs);
}

// ---- What runs next ---------------------------------------------------------

CComponent* CGameComponent::ChooseNext()
{
    CGameSettings& game = GetSettings().Game;
    // A wish to leave the program wins over any request for the front end.
    if (game.ExitRequested)
        return nullptr;
    // The front end's own run is over: the flag is cleared so that the next run is a normal game,
    // and the front end names the component to go on with.
    if (game.FrontEndActive && game.FrontEndRequested) {
        game.FrontEndActive = 0;
        CComponent* frontEnd = GetRegisteredComponent(kFrontEndComponent);
        return frontEnd ? frontEnd->GetNextComponent() : nullptr;
    }
    if (game.FrontEndActive)
        return nullptr;
    if (game.FrontEndRequested) {
        // The next run shows the front end over its own level.
        game.FrontEndActive = 1;
        // Saved before the next line overwrites the mode, so that the mode of the game just played
        // is not lost.
        game.PreviousGameMode = game.GameMode;
        game.GameMode = kFrontEndSceneMode;
        game.SetLevelName(kFrontEndLevelName);
        game.LoadSavedGame = 0;
        game.LocalPlayerNumber = kFrontEndLocalPlayer;
        // The same component runs again, now with FrontEndActive set. FrontEndRequested is not
        // cleared here, so if it is still set when that run ends, the first branch above is taken.
        return this;
    }
    return nullptr;
}

// ---- The program's component ------------------------------------------------

CGameComponent& GetGameComponent()
{
    // Built on the first call, so the registration below gets a finished object even though it
    // happens during static initialisation.
    static CGameComponent component;
    return component;
}

namespace {

// Registered before main runs, whenever the program links the component.
[[maybe_unused]] const bool g_registered = [] {
    RegisterComponent(kGameComponent, &GetGameComponent());
    return true;
}();

} // namespace
