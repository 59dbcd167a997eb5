#include "app/GameMain.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/CommandLineOptions.h"
#include "app/EntryComponent.h"
#include "app/StartupState.h"
#include "frontend/ConnectionScreens.h"
#include "frontend/FrontEndComponent.h"
#include "game/loop/GameComponent.h"
#include "game/loop/NetworkComponent.h"
#include "game/loop/NetworkSession.h"
#include "game/loop/PacketRecorder.h"
#include "library/CodePage.h"
#include "library/Component.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/ErrorReport.h"
#include "library/LibraryCore.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/SystemInfo.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"
#include "library/gfx/ScreenSurface.h"
#include "library/gfx/SystemServices.h"
#include "library/image/GraphicFileLoader.h"
#include "platform/NamedMutex.h"
#include "platform/Sleep.h"
#include "platform/Window.h"
#include "sound/SoundSystem.h"
#include "sound/SpeechSystem.h"

namespace {

constexpr uint32_t kTextApplicationTitle = 42;
constexpr uint32_t kTextNo3dParagraph1 = 2;
constexpr uint32_t kTextNo3dParagraph2 = 2912;
constexpr int32_t kTextBufferSize = 512;
constexpr uint32_t kMinimumDirectXGeneration = 6;
constexpr const char16_t* kDefaultLevelName = u"LEVEL";
constexpr const char16_t* kFrontEndLevelName = u"FrontEnd3DLevel";
constexpr int32_t kLocalPlayerNumber = 3;
constexpr int32_t kGameModeLevel = 1;
constexpr int32_t kGameModePetDungeon = 4;
constexpr int32_t kGameModeFrontEnd = 5;
constexpr const char* kSplashPictures[] = {"2d-BG\\Splash1.png", "2d-BG\\Splash2.png"};

// The wide form of text 42, shared with the 3-D requirement box.
char16_t g_applicationTitle[kTextBufferSize];

// The program's four components, each in its slot unless the slot already
// holds one (the game component, front end and network console register
// themselves; a test may have put a stand-in there).
void RegisterProgramComponents()
{
    if (!GetRegisteredComponent(kEntryComponent))
        RegisterComponent(kEntryComponent, &GetEntryComponent());
    if (!GetRegisteredComponent(kGameComponent))
        RegisterComponent(kGameComponent, &GetGameComponent());
    if (!GetRegisteredComponent(kFrontEndComponent))
        RegisterComponent(kFrontEndComponent, &GetFrontEndComponent());
    if (!GetRegisteredComponent(kNetworkComponent))
        RegisterComponent(kNetworkComponent, &GetNetworkComponent());
}

bool ProcessorHasMmx()
{
    const GameMainHooks& hooks = GetGameMainHooks();
    return hooks.processorHasMmx ? hooks.processorHasMmx() : GetDisplay().GetProcessorInfo().HasMmx();
}

// ---- Scoped owners: each closes what its step opened ------------------------

class TextSystemOwner {
public:
    ~TextSystemOwner() { CloseTextSystem(); }
};

class DisplayOwner {
public:
    ~DisplayOwner() { GetDisplay().Close(); }
};

class SoundOwner {
public:
    ~SoundOwner()
    {
        if (CSoundSystemInterface* sound = GetSoundSystem())
            sound->Shutdown();
    }
};

class SpeechOwner {
public:
    ~SpeechOwner() { GetSpeechSystem().Shutdown(); }
};

class NetworkOwner {
public:
    ~NetworkOwner()
    {
        const GameMainHooks& hooks = GetGameMainHooks();
        if (hooks.closeNetwork)
            hooks.closeNetwork();
        else
            NetworkSession::Close();
    }
};

class ComponentsOwner {
public:
    ~ComponentsOwner() { ShutdownComponents(); }
};

// ---- Steps ------------------------------------------------------------------

// A log-line watcher that keeps the latest line, without its line end.
void KeepLastLine(const char* text, void* user)
{
    std::string& line = *static_cast<std::string*>(user);
    line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
}

void LogCommandLine(int argc, char** argv)
{
    // One line: the pieces go through the message log one by one.
    LogMessage("Cmd Line: ");
    for (int i = 0; i < argc; ++i)
        LogMessage("%s ", argv[i] ? argv[i] : "");
    LogMessage("\n");
}

void SetApplicationName()
{
    int result = 0;
    g_applicationTitle[0] = 0;
    char narrow[kTextBufferSize];
    const char* text = GetText(kTextApplicationTitle);
    if (text && TextToWide(text, g_applicationTitle, kTextBufferSize) == 1 &&
        WideToNarrow(g_applicationTitle, narrow, kTextBufferSize) == 1) {
        SetAppName(&result, narrow);
        return;
    }
    SetAppName(&result, kDefaultApplicationName);
}

// A text of the language as UTF-8 for the desktop; false when missing.
bool LanguageTextAsUtf8(uint32_t row, std::string& out)
{
    const char* text = GetText(row);
    char16_t wide[kTextBufferSize];
    char narrow[kTextBufferSize];
    if (!text || TextToWide(text, wide, kTextBufferSize) != 1 || WideToNarrow(wide, narrow, kTextBufferSize) != 1)
        return false;
    out = CodePageToUtf8(narrow);
    return true;
}

// False when the machine has neither MMX for the software engine nor a
// usable 3-D device and the user has been told so.
bool Check3DRequirement()
{
    const GameMainHooks& hooks = GetGameMainHooks();
    const int32_t device = hooks.findUsable3DDevice ? hooks.findUsable3DDevice() : FindUsable3DDevice();
    if (ProcessorHasMmx() || device >= 0)
        return true;
    std::string first;
    std::string second;
    if (!LanguageTextAsUtf8(kTextNo3dParagraph1, first) || !LanguageTextAsUtf8(kTextNo3dParagraph2, second))
        return true;
    const std::string text = first + "\n\n" + second;
    char caption[kTextBufferSize];
    std::string captionUtf8 = GetAppName();
    if (g_applicationTitle[0] && WideToNarrow(g_applicationTitle, caption, kTextBufferSize) == 1)
        captionUtf8 = CodePageToUtf8(caption);
    platform::ShowMessageBox(GetMainWindow(), text.c_str(), captionUtf8.c_str(), platform::MB_ICONERROR);
    return false;
}

// DEEPS_OPENGL=1 chooses the device for the run whatever the settings
// hold: a stored software engine (Engine Id 4, from a run without the
// device) gives way to the hardware one when it is usable. Only memory
// changes, so the next run without the variable keeps the stored choice.
void TakeRequestedHardware3D()
{
    const GameMainHooks& hooks = GetGameMainHooks();
    if (!hooks.hardware3DRequested || !hooks.hardware3DRequested())
        return;
    CVideoSettings& video = GetSettings().Video;
    if (video.EngineId == kEngineDirect3D)
        return;
    const int32_t device = hooks.findUsable3DDevice ? hooks.findUsable3DDevice() : FindUsable3DDevice();
    if (device < 0) {
        LogMessage("Engine: DEEPS_OPENGL=1, but no usable hardware 3-D device; Engine Id %d kept\n", video.EngineId);
        return;
    }
    LogMessage("Engine: DEEPS_OPENGL=1 takes the hardware 3-D device (Engine Id %d) for this run in place of the "
               "stored Engine Id %d\n", kEngineDirect3D, video.EngineId);
    video.EngineId = kEngineDirect3D;
    video.SavedEngineId = 0;
}

void ChooseStart(const StartupState& state)
{
    CGameSettings& game = GetSettings().Game;
    if (game.LevelFromCommandLine) {
        game.GameMode = kGameModeLevel;
        game.LocalPlayerNumber = kLocalPlayerNumber;
    } else if (game.PetDungeonFromCommandLine) {
        game.GameMode = kGameModePetDungeon;
        game.LocalPlayerNumber = kLocalPlayerNumber;
    } else if (!state.FrontEndChosen) {
        game.FrontEnd2DPreferred = 1;
        game.FrontEndActive = 1;
        game.GameMode = kGameModeFrontEnd;
        game.SetLevelName(kFrontEndLevelName);
        game.LoadSavedGame = 0;
        game.LocalPlayerNumber = kLocalPlayerNumber;
    }
}

// Waits until the library timer has moved on by ms (no wait when the end
// would wrap past 2^32), through the platform's one wait.
void WaitTimer(uint32_t ms)
{
    const uint32_t start = GetTimerMilliseconds();
    const uint32_t end = start + ms;
    if (end < start)
        return;
    for (;;) {
        const uint32_t now = GetTimerMilliseconds();
        if (now >= end || now < start)
            return;
        platform::SleepMilliseconds(end - now);
    }
}

void ShowSplashScreens()
{
    CDisplay& display = GetDisplay();
    const CVideoSettings& video = GetSettings().Video;
    QvDisplayMode mode;
    mode.width = 640;
    mode.height = 480;
    mode.bitsPerPixel = video.ScreenDepth;
    mode.windowed = video.ScreenWindowed;
    mode.swap = 1;
    mode.hardware3D = 0;
    display.SetScreenMode(mode);
    for (const char* name : kSplashPictures) {
        QvScreenSurface picture;
        int32_t result = 0;
        // A missing picture is no error: the screen is presented and the
        // wait runs all the same.
        if (LoadArtToSurface(&result, picture, GetSettings().Paths.FrontEndFiles, name,
                             uint32_t(GetSettings().Game.GetArtFileKinds())) == 0) {
            if (QvScreenSurface* back = display.GetDrawSurface()) {
                // A window that keeps its own size (800 x 600 in a window)
                // shows the picture in its middle on black.
                int32_t x = 0;
                int32_t y = 0;
                SplashOrigin(GetScreenSurfaceDesc(*back), GetScreenSurfaceDesc(picture), &x, &y);
                FillScreenSurface(*back, nullptr, display.Colour(kColourBlack).Value(), 0, 0);
                BlitScreenSurface(*back, x, y, picture, nullptr, 0);
            }
            ReleaseScreenSurface(picture);
        }
        display.SwapScreen();
        WaitTimer(kSplashMilliseconds);
    }
}

} // namespace

void SplashOrigin(const QvSurface& screen, const QvSurface& picture, int32_t* x, int32_t* y)
{
    *x = screen.width > picture.width ? (screen.width - picture.width) / 2 : 0;
    *y = screen.height > picture.height ? (screen.height - picture.height) / 2 : 0;
}

GameMainHooks& GetGameMainHooks()
{
    static GameMainHooks hooks;
    return hooks;
}

bool IsDirectXRecentEnough(CDisplay& display)
{
    const GameMainHooks& hooks = GetGameMainHooks();
    if (hooks.directXVersion)
        return hooks.directXVersion() >= kMinimumDirectXGeneration;
    (void)display;
    return GetDirectXVersion(GetLibrarySystemInfo()) >= kMinimumDirectXGeneration;
}

int GameMain(int argc, char** argv)
{
    const GameMainHooks& hooks = GetGameMainHooks();

    // 1. One instance at a time; the lock goes with the last owner.
    // Nothing is logged before this test: the log belongs to the copy that
    // runs.
    auto mutex = std::make_unique<platform::NamedMutex>(kProgramMutexName);
    if (mutex->AlreadyExists()) {
        TellUser("another copy of the program is running; this one ends");
        return 0;
    }
    if (hooks.afterSingleInstance)
        hooks.afterSingleInstance();

    // 2-3. COM is not needed on this platform.
    StartupState& state = GetStartupState();
    state = StartupState{};
    SetForcedDisplayDevice(-1);
    int iconResult = 0;
    SetAppIconId(&iconResult, kApplicationIconId);
    state.NoSound = 0;
    // A close request left by an earlier run in this process is no
    // reason to end this one.
    SetCloseRequested(0);

    // 4-5.
    state.MemoryClass = hooks.memoryClass ? hooks.memoryClass() : MeasureMemoryClass();
    FingerprintProgramFile(hooks.programFile ? hooks.programFile() : GetProgramFilePath(), state);
    GetPacketRecorder().ProgramFileStamp = state.ProgramFileStamp;
    // Sessions hosted by another build are not joinable: the lobby and the
    // session list compare this checksum.
    SetProgramFileChecksum(state.ProgramFileChecksum);

    // 6-9.
    LoadSettings();
    LogCommandLine(argc, argv);
    GetSettings().Game.SetLevelName(kDefaultLevelName);
    if (ApplyCommandLineOptions(argc, argv, state) != 0)
        return 1;

    // 10-11.
    std::string textFault;
    int32_t textOpened = 0;
    {
        const LogLineWatcherSlot previous = SetThreadLogLineWatcher(&KeepLastLine, &textFault);
        textOpened = OpenTextSystem();
        SetThreadLogLineWatcher(previous.watcher, previous.user);
    }
    TextSystemOwner text;
    if (!textOpened) {
        TellUser("the text system did not open: %s",
                 textFault.empty() ? "no language text could be read" : textFault.c_str());
        return 1;
    }
    SetApplicationName();

    // 12.
    if (!Check3DRequirement()) {
        TellUser("no usable 3-D device, and the processor has no MMX for the software engine");
        return 1;
    }
    TakeRequestedHardware3D();

    // 13-14.
    std::unique_ptr<DisplayOwner> display = std::make_unique<DisplayOwner>();
    if (!(hooks.openDisplay ? hooks.openDisplay() : GetDisplay().Open())) {
        LogMessage("Start-up failed: the display did not open\n");
        TellUser("the display did not open (see MESSAGE.LOG)");
        return 1;
    }
    GetDisplay().Logs().errorScreens = g_LibraryLogs.errorScreens;
    if (GetSettings().Video.DefaultsApplied)
        GetSettings().Video.ClearDefaultsApplied();

    // 15. A sound system that will not start is no reason to stop.
    std::unique_ptr<SoundOwner> sound;
    std::unique_ptr<SpeechOwner> speech;
    if (!state.NoSound) {
        CSoundSystemInterface* system = GetSoundSystem();
        if (system && !system->IsInitialised()) {
            if (!system->Init(GetSettings().Sound.NumberOfVoices)) {
                system->Shutdown();
                state.NoSound = 1;
            }
        }
        if (!system)
            state.NoSound = 1;
        if (!state.NoSound) {
            sound = std::make_unique<SoundOwner>();
            if (!(hooks.initSpeech ? hooks.initSpeech() : GetSpeechSystem().Init())) {
                LogMessage("Start-up failed: speech did not start\n");
                TellUser("speech did not start (see MESSAGE.LOG)");
                return 1;
            }
            speech = std::make_unique<SpeechOwner>();
        }
    }

    // 16.
    NetworkOwner network;
    if (!(hooks.openNetwork ? hooks.openNetwork() : NetworkSession::Open())) {
        LogMessage("Start-up failed: the network session layer did not open\n");
        TellUser("the network session layer did not open (see MESSAGE.LOG)");
        return 1;
    }

    // 17-18.
    if (!IsDirectXRecentEnough(GetDisplay())) {
        LogMessage("Start-up failed: DirectX is older than generation %u\n", kMinimumDirectXGeneration);
        TellUser("DirectX is older than generation %u", kMinimumDirectXGeneration);
        return 1;
    }
    RegisterProgramComponents();
    ComponentsOwner components;
    if (!InitComponents()) {
        LogMessage("Start-up failed: a component did not initialise\n");
        TellUser("a component did not initialise (see MESSAGE.LOG)");
        return 1;
    }

    // 19-20.
    ChooseStart(state);
    GetGameComponent().ClearStartFailure();
    RunComponentLoop(GetRegisteredComponent(kGameComponent));

    // A run that ends because its game could not start says so at once,
    // before the splash screens, and ends with status 1.
    int result = 0;
    if (const char* failure = GetGameComponent().GetStartFailure(); failure[0]) {
        TellUser("%s", failure);
        result = 1;
    }

    // Shut-down: the splash screens, then the owners close the
    // components, the network layer, speech, sound, the display, the text
    // system and the mutex, in that order.
    ShowSplashScreens();
    return result;
}
