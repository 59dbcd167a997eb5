// The program's main in process: a headless display, a manual clock (every
// wait moves it on), the test program's private config folder and the
// sample install folder's language and level. A present listener raises
// the close request once the game runs.
#include "app/GameMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/StartupState.h"
#include "fixtures/LogCapture.h"
#include "fixtures/TempDir.h"
#include "frontend/ConnectionScreens.h"
#include "frontend/FrontEndComponent.h"
#include "game/loop/GameComponent.h"
#include "game/loop/PacketRecorder.h"
#include "library/Component.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/ErrorReport.h"
#include "library/EventDispatcher.h"
#include "library/FilePath.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "library/StringHelpers.h"
#include "library/SystemInfo.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"
#include "library/gfx/Surface.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/NamedMutex.h"
#include "platform/Window.h"
#include "sound/SoundSystem.h"

namespace {

using apptest::Count;
using apptest::Narrow;

// A sound system that starts, and counts its shut-downs.
class StartingSound : public CSoundSystem {
public:
    int32_t IsInitialised() override { return initialised; }
    int32_t Init(int32_t) override
    {
        initialised = 1;
        return 1;
    }
    void Shutdown() override
    {
        if (initialised)
            ++shutdowns;
        initialised = 0;
    }
    int32_t initialised = 0;
    int32_t shutdowns = 0;
};

class RefusingComponent : public CComponent {
public:
    int Init() override { return 0; }
    void Shutdown() override {}
    int Enter() override { return 1; }
    void Leave() override {}
    CComponent* Run() override { return nullptr; }
};

class GameMainTest : public ::testing::Test {
public:  // the failure table's cases reach the fixture
    void SetUp() override
    {
        install = apptest::SampleInstallFolder();
        clock.emplace(uint64_t(100000) * 1000);
        InitTimer();
        SetBusyWaitOverride([this](uint32_t ms) { clock->AdvanceMilliseconds(ms); });
        SetCycleCounterOverride([this] { return clock->NowMicroseconds() * 400; });
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        ResetDisplayDeviceTable();

        savedBase = GetBaseDirectory();
        // Levels are read below the base directory.
        SetBaseDirectory(install.c_str());
        CSettings& settings = GetSettings();
        savedEditorPath = settings.Paths.EditorPath;
        const std::string editor = install + "data\\editor\\";
        StringCopy(settings.Paths.EditorPath, sizeof settings.Paths.EditorPath, editor.c_str());
        SetTextFolder((install + "data/Text/").c_str());
        ResetRunFields();

        GetGameMainHooks() = GameMainHooks{};
        programFile = work.File("program");
        fixtures::WriteFileBytes(programFile, "deeps", 5);
        GetGameMainHooks().programFile = [this] { return programFile.c_str(); };
        EventDispatcher::Add(kEventChannelPresent, &OnPresent, this);
        SetCloseRequested(0);
    }
    void TearDown() override
    {
        EventDispatcher::Remove(kEventChannelPresent, &OnPresent, this);
        GetGameMainHooks() = GameMainHooks{};
        SetSoundSystem(nullptr);
        SetCloseRequested(0);
        platform::SetMessageBoxAnswerHook(nullptr);
        if (GetDisplay().IsOpen())
            GetDisplay().Close();
        if (IsTextSystemOpen())
            CloseTextSystem();
        SetTextFolder(nullptr);
        ResetRunFields();
        CSettings& settings = GetSettings();
        StringCopy(settings.Paths.EditorPath, sizeof settings.Paths.EditorPath, savedEditorPath.c_str());
        SetBaseDirectory(savedBase.c_str());
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        SetBusyWaitOverride({});
        SetCycleCounterOverride({});
        clock.reset();
        InitTimer();
        SetProgramFileChecksum(0);
    }

    // Fields of the settings that a run sets for itself only.
    static void ResetRunFields()
    {
        CSettings& settings = GetSettings();
        CGameSettings& game = settings.Game;
        game.LevelFromCommandLine = 0;
        game.PetDungeonFromCommandLine = 0;
        game.FrontEndActive = 0;
        game.FrontEnd2D = 0;
        game.FrontEnd2DPreferred = 0;
        game.FrontEndRequested = 0;
        game.ExitRequested = 0;
        game.GameMode = 0;
        game.UseProgramFileStamp = 1;
        game.LogOutOfSync = 0;
        settings.UseChecksum = 1;
        g_LibraryLogs.errorScreens = 1;
        PacketRecorder& recorder = GetPacketRecorder();
        recorder.Close();
        recorder.TurnsPerFrame = 0;
        recorder.QuitTurn = 0;
        SetForcedDisplayDevice(-1);
    }

    static int32_t OnPresent(int, void*, void* user)
    {
        auto* test = static_cast<GameMainTest*>(user);
        test->presents.push_back(GetTimerMilliseconds());
        if (test->closeAfterPresents > 0 && int32_t(test->presents.size()) >= test->closeAfterPresents)
            SetCloseRequested(1);
        return 0;
    }

    int Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "deeps");
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        return GameMain(int(arguments.size()), argv.data());
    }

    // Nothing of a run stays open.
    void ExpectNothingOpen(const char* what)
    {
        EXPECT_FALSE(GetDisplay().IsOpen()) << what;
        EXPECT_FALSE(IsTextSystemOpen()) << what;
        EXPECT_FALSE(AreComponentsInitialised()) << what;
        platform::NamedMutex probe(kProgramMutexName);
        EXPECT_FALSE(probe.AlreadyExists()) << what;
    }

    std::optional<platform::ManualClock> clock;
    fixtures::TempDir work;
    fixtures::LogCapture log;
    std::string install;
    std::string programFile;
    std::string savedBase;
    std::string savedEditorPath;
    std::vector<uint32_t> presents;  // timer ms of each present event
    int32_t closeAfterPresents = 12;
};

TEST_F(GameMainTest, ALevelFromTheCommandLineRunsUntilTheCloseRequestThenShowsBothSplashScreens)
{
    EXPECT_EQ(Run({"-LEVEL", "Sample1"}), 0);
    const std::string text = log.Messages();
    EXPECT_EQ(Count(text, "Cmd Line: "), 1u) << text;
    EXPECT_NE(text.find("Cmd Line: deeps -LEVEL Sample1 \n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unable to load level"), std::string::npos) << text;
    EXPECT_EQ(text.find("Game start failed"), std::string::npos) << text;
    // The performance report follows a game that ran.
    EXPECT_EQ(Count(text, "World Time:"), 1u) << text;
    const CGameSettings& game = GetSettings().Game;
    EXPECT_EQ(game.GameMode, 1);
    EXPECT_EQ(game.LocalPlayerNumber, 3);
    EXPECT_EQ(Narrow(game.LevelName), "Sample1");
    // The sound system starts (headless, on the null sink) and the speech
    // with it.
    EXPECT_EQ(GetStartupState().NoSound, 0);
    EXPECT_STREQ(GetAppName(), "Deeps");
    EXPECT_NE(GetStartupState().ProgramFileChecksum, 0u);
    EXPECT_EQ(GetProgramFileChecksum(), GetStartupState().ProgramFileChecksum);
    EXPECT_EQ(GetPacketRecorder().ProgramFileStamp, GetStartupState().ProgramFileStamp);

    // The last two presents are the splash screens, 5000 ms apart, and the
    // run ends 5000 ms after the second.
    ASSERT_GE(presents.size(), 4u);
    const uint32_t second = presents.back();
    auto first = std::find_if(presents.rbegin(), presents.rend(), [second](uint32_t t) { return t != second; });
    ASSERT_NE(first, presents.rend());
    EXPECT_GE(second - *first, kSplashMilliseconds);
    EXPECT_LT(second - *first, kSplashMilliseconds + 100);
    EXPECT_GE(GetTimerMilliseconds() - second, kSplashMilliseconds);
    EXPECT_LT(GetTimerMilliseconds() - second, kSplashMilliseconds + 100);
    EXPECT_EQ(GetDisplay().CurrentMode().width, 640);
    ExpectNothingOpen("after a normal run");
}

TEST_F(GameMainTest, ItRunsAgainInTheSameProcess)
{
    EXPECT_EQ(Run({"-LEVEL", "Sample1"}), 0);
    presents.clear();
    EXPECT_EQ(Run({"-level", "Sample1", "-NOCHECKSUM", "-LOGOOS"}), 0);
    // Each run starts the message log afresh.
    EXPECT_EQ(Count(log.Messages(), "Cmd Line: deeps -level Sample1 -NOCHECKSUM -LOGOOS \n"), 1u) << log.Messages();
    EXPECT_EQ(Count(log.Messages(), "World Time:"), 1u) << log.Messages();
    EXPECT_GE(presents.size(), 12u);
    EXPECT_EQ(GetSettings().UseChecksum, 0);
    EXPECT_EQ(GetSettings().Game.LogOutOfSync, 1);
    ExpectNothingOpen("after two runs");
}

TEST_F(GameMainTest, ASecondInstanceReturnsZeroAtOnce)
{
    platform::NamedMutex first(kProgramMutexName);
    ASSERT_FALSE(first.AlreadyExists());
    // The program's 3-D device is chosen (and logged) only by the copy that
    // holds the lock.
    int deviceChoices = 0;
    GetGameMainHooks().afterSingleInstance = [&deviceChoices] { ++deviceChoices; };
    EXPECT_EQ(Run({"-LEVEL", "Sample1"}), 0);
    EXPECT_EQ(deviceChoices, 0);
    EXPECT_EQ(log.Messages().find("Cmd Line: "), std::string::npos);
    EXPECT_TRUE(presents.empty());
    EXPECT_FALSE(GetDisplay().IsOpen());
}

TEST_F(GameMainTest, QAloneStartsTheLevelNamedLevel)
{
    // There is no level "LEVEL": the game cannot start, the run ends with
    // status 1 and the user is told the level is missing.
    EXPECT_EQ(Run({"-Q"}), 1);
    EXPECT_EQ(GetSettings().Game.GameMode, 1);
    EXPECT_EQ(Narrow(GetSettings().Game.LevelName), "LEVEL");
    EXPECT_NE(log.Messages().find("Unable to load level, LEVEL"), std::string::npos);
    EXPECT_NE(log.Messages().find("Level LEVEL: its file "), std::string::npos) << log.Messages();
    const std::string failure = GetGameComponent().GetStartFailure();
    EXPECT_EQ(failure.find("cannot start the level LEVEL: its file "), 0u) << failure;
    EXPECT_NE(failure.find("/data/editor/Maps/LEVEL.vwd does not exist"), std::string::npos) << failure;
    ExpectNothingOpen("-Q");
}

// The front end's frame hook for the next test: notes whether the main
// menu showed and ends the run at once when it has (or after 50 frames).
int32_t g_frontEndFrames = 0;
bool g_mainMenuShown = false;

void EndTheFrontEndAtTheMainMenu(CFrontEndComponent& frontEnd)
{
    CWindow* visible = frontEnd.FindVisibleWindow();
    g_mainMenuShown = g_mainMenuShown || (visible && visible->Id == 1);
    if (g_mainMenuShown || ++g_frontEndFrames >= 50)
        frontEnd.RequestExit();
}

TEST_F(GameMainTest, WithoutALevelOptionTheFrontEndIsChosenAndTheRunEnds)
{
    g_frontEndFrames = 0;
    g_mainMenuShown = false;
    GetFrontEndComponent().AfterFrameForTest = EndTheFrontEndAtTheMainMenu;
    EXPECT_EQ(Run({}), 0);
    GetFrontEndComponent().AfterFrameForTest = nullptr;
    const CGameSettings& game = GetSettings().Game;
    EXPECT_EQ(game.GameMode, 5);
    EXPECT_EQ(game.FrontEndActive, 1);
    EXPECT_EQ(game.FrontEnd2DPreferred, 1);
    EXPECT_EQ(Narrow(game.LevelName), "FrontEnd3DLevel");
    // The front end ran over the game component and showed its main menu.
    EXPECT_TRUE(g_mainMenuShown) << g_frontEndFrames << " frames\n" << log.Messages();
    // The splash screens all the same.
    EXPECT_GE(GetTimerMilliseconds() - presents.back(), kSplashMilliseconds);
    ExpectNothingOpen("front end");
}

TEST_F(GameMainTest, PdStartsThePetDungeonAndTheMemoryClassIsKept)
{
    GetGameMainHooks().memoryClass = [] { return uint8_t(1); };
    // There is no level "LEVEL" to be the pet dungeon: the run ends.
    EXPECT_EQ(Run({"-PD"}), 1);
    EXPECT_EQ(GetSettings().Game.GameMode, 4);
    EXPECT_EQ(GetSettings().Game.LocalPlayerNumber, 3);
    EXPECT_EQ(GetStartupState().MemoryClass, 1);
    ExpectNothingOpen("-PD");
}

TEST_F(GameMainTest, FeKeepsItsOwnChoiceOfStart)
{
    // The flat front end runs by itself and shows its main menu.
    g_frontEndFrames = 0;
    g_mainMenuShown = false;
    GetFrontEndComponent().AfterFrameForTest = EndTheFrontEndAtTheMainMenu;
    EXPECT_EQ(Run({"-FE"}), 0);
    GetFrontEndComponent().AfterFrameForTest = nullptr;
    EXPECT_TRUE(g_mainMenuShown) << g_frontEndFrames << " frames\n" << log.Messages();
    const CGameSettings& game = GetSettings().Game;
    // Start-up's mode 1 became the front end's own mode 5 when its art
    // loaded at entry.
    EXPECT_EQ(game.GameMode, 5);
    EXPECT_EQ(GetStartupState().FrontEndChosen, 1);
    EXPECT_EQ(game.FrontEndActive, 0);
    ExpectNothingOpen("-FE");
}

TEST_F(GameMainTest, EachStartUpFailureReturnsOneWithNothingLeftOpen)
{
    struct Case {
        const char* what;
        std::function<void(GameMainTest&)> arrange;
    };
    StartingSound sound;
    RefusingComponent refusing;
    int32_t networkCloses = 0;
    int32_t boxes = 0;
    const Case cases[] = {
        {"a level that is no plain name", [](GameMainTest&) {}},
        {"the text system", [](GameMainTest& t) { SetTextFolder(t.work.File("no-text/").c_str()); }},
        {"the 3-D requirement",
         [](GameMainTest&) {
             GetGameMainHooks().processorHasMmx = [] { return false; };
             GetGameMainHooks().findUsable3DDevice = [] { return -1; };
         }},
        {"the display", [](GameMainTest&) { GetGameMainHooks().openDisplay = [] { return 0; }; }},
        {"speech",
         [&](GameMainTest&) {
             SetSoundSystem(&sound);
             GetGameMainHooks().initSpeech = [] { return 0; };
         }},
        {"the network layer", [](GameMainTest&) { GetGameMainHooks().openNetwork = [] { return 0; }; }},
        {"DirectX", [](GameMainTest&) { GetGameMainHooks().directXVersion = [] { return 5u; }; }},
        {"a component's Init", [&](GameMainTest&) { RegisterComponent(kNetworkComponent, &refusing); }},
    };
    platform::SetMessageBoxAnswerHook([](const char*, const char*, uint32_t) { return platform::IDOK; });
    const uint32_t boxesBefore = platform::MessageBoxCount();
    for (const Case& c : cases) {
        CComponent* savedNetwork = GetRegisteredComponent(kNetworkComponent);
        GetGameMainHooks() = GameMainHooks{};
        GetGameMainHooks().programFile = [this] { return programFile.c_str(); };
        GetGameMainHooks().closeNetwork = [&] { ++networkCloses; };
        c.arrange(*this);
        const bool badLevel = std::string(c.what) == "a level that is no plain name";
        EXPECT_EQ(Run({"-LEVEL", badLevel ? "../Sample1" : "Sample1"}), 1) << c.what;
        EXPECT_TRUE(presents.empty()) << c.what;
        ExpectNothingOpen(c.what);
        RegisterComponent(kNetworkComponent, savedNetwork);
        SetSoundSystem(nullptr);
        SetTextFolder((install + "data/Text/").c_str());
        ResetRunFields();
    }
    boxes = int32_t(platform::MessageBoxCount() - boxesBefore);
    EXPECT_EQ(boxes, 1);
    EXPECT_NE(std::string(platform::LastMessageBoxText()).find("\n\n"), std::string::npos);
    // The sound system that started was shut down after speech failed.
    EXPECT_EQ(sound.shutdowns, 1);
    // Closed by every case that opened it: the network layer, DirectX and
    // the component case.
    EXPECT_EQ(networkCloses, 3);
}

TEST(DirectXTest, TheStandInIsRecentEnough)
{
    EXPECT_TRUE(IsDirectXRecentEnough(GetDisplay()));
}

} // namespace

TEST(GameMainSplash, APictureGoesInTheMiddleOfALargerScreenAndAtItsCornerOtherwise)
{
    struct Case {
        int32_t screenWidth, screenHeight, pictureWidth, pictureHeight, x, y;
    };
    const Case cases[] = {
        {800, 600, 640, 480, 80, 60},   // a window that kept its size
        {640, 480, 640, 480, 0, 0},     // the splash mode itself
        {1024, 768, 640, 480, 192, 144},
        {512, 384, 640, 480, 0, 0},     // larger than the screen: its corner
        {800, 480, 640, 480, 80, 0},
        {801, 601, 640, 480, 80, 60},   // an odd margin rounds down
    };
    for (const Case& c : cases) {
        QvSurface screen;
        screen.width = c.screenWidth;
        screen.height = c.screenHeight;
        QvSurface picture;
        picture.width = c.pictureWidth;
        picture.height = c.pictureHeight;
        int32_t x = -1;
        int32_t y = -1;
        SplashOrigin(screen, picture, &x, &y);
        EXPECT_EQ(x, c.x) << c.screenWidth << " x " << c.screenHeight;
        EXPECT_EQ(y, c.y) << c.screenWidth << " x " << c.screenHeight;
    }
}
