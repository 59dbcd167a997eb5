// The entry console on a headless 640 x 480 display: its screen, its keys
// (given to the key handler as the input layer would, and once through the
// input thread), each command's console lines, and its commands registered
// once however often it is entered.
#include "app/EntryComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/LogCapture.h"
#include "fixtures/RecordingWriter.h"
#include "fixtures/TempDir.h"
#include "game/loop/PacketRecorder.h"
#include "library/Console.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/FilePath.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "AppTestSupport.h"

using apptest::Narrow;

namespace {

// A component that notes its Enter.
class NotingComponent : public CComponent {
public:
    int Init() override { return 1; }
    void Shutdown() override {}
    int Enter() override
    {
        ++enters;
        return 1;
    }
    void Leave() override {}
    CComponent* Run() override { return nullptr; }
    int enters = 0;
};

// The console, display, settings, component registry and packet recorder are shared by the whole
// process, so SetUp saves what it overwrites and TearDown puts it back. Without that, one test's
// screen mode or registered component would reach the next.
class EntryComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedBase = GetBaseDirectory();
        SetBaseDirectory(folder.Path().c_str());
        // A fixed desktop mode, set before the device table is reset and the display opened, keeps
        // the results independent of the machine. TearDown drops it by passing zeros.
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        ResetDisplayDeviceTable();
        CVideoSettings& video = GetSettings().Video;
        // The order matters: TearDown reads these back by index, 0 for the width up to 4 for the
        // engine id.
        saved = {video.ScreenWidth, video.ScreenHeight, video.ScreenDepth, video.ScreenWindowed, video.EngineId};
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 16;
        video.ScreenWindowed = 1;
        ASSERT_EQ(GetDisplay().Open(), 1);
        savedLevel = GetSettings().Game.LevelName;
        GetConsole().Clear();
        for (ComponentSlot slot : {kGameComponent, kNetworkComponent})
            savedSlots.push_back(GetRegisteredComponent(slot));
        // The switching commands look their target up in the registry, so a test can compare
        // GetNextComponent with the address of one of these two members.
        RegisterComponent(kGameComponent, &game);
        RegisterComponent(kNetworkComponent, &network);
        // The request is process-wide, and one left at 1 would end Run at once.
        SetCloseRequested(0);
        ASSERT_EQ(entry.Init(), 1);
        ASSERT_EQ(entry.Enter(), 1);
    }
    void TearDown() override
    {
        entry.Leave();
        // The console outlives the fixture and must not keep a pointer to the command list inside
        // entry.
        GetConsole().SetCommandList(nullptr);
        GetConsole().Clear();
        // The slots were pushed game first, then network. They must be put back before the
        // fixture's own components are destroyed, or the registry would point at dead objects.
        RegisterComponent(kGameComponent, savedSlots[0]);
        RegisterComponent(kNetworkComponent, savedSlots[1]);
        GetPacketRecorder().Close();
        GetPacketRecorder().TurnsPerFrame = 0;
        GetDisplay().Close();
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = saved[0];
        video.ScreenHeight = saved[1];
        video.ScreenDepth = saved[2];
        video.ScreenWindowed = saved[3];
        video.EngineId = saved[4];
        GetSettings().Game.SetLevelName(savedLevel.c_str());
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        SetCloseRequested(0);
        SetBaseDirectory(savedBase.c_str());
    }

    // Types the line and Enter, as the console would get them; the lines
    // printed by it.
    std::vector<std::string> Type(const std::string& line)
    {
        GetConsole().Clear();
        for (char c : line)
            GetConsole().HandleChar(c);
        // The 8 marks a key going down; with 0 the handler would take it as a key-up and ignore
        // it. No modifiers means the line is submitted.
        entry.HandleKey(kEntryScanEnter, 8, 0);
        std::vector<std::string> lines;
        // PrintedLine(0) is the newest line, so counting down from the last index gives the lines
        // in the order they were printed.
        for (int32_t i = GetConsole().PrintedCount() - 1; i >= 0; --i) {
            // A std::string must not be built from a null pointer, so a null line is stored as an
            // empty one.
            const char* printed = GetConsole().PrintedLine(i);
            lines.push_back(printed ? printed : "");
        }
        return lines;
    }

    // Declared first and so destroyed last: the folder that served as base directory outlives the
    // log and the component.
    fixtures::TempDir folder;
    fixtures::LogCapture log;
    CEntryComponent entry;
    NotingComponent game;
    NotingComponent network;
    std::vector<CComponent*> savedSlots;
    std::vector<int32_t> saved;
    std::u16string savedLevel;
    std::string savedBase;
};

TEST_F(EntryComponentTest, EnterPrintsItsGreetingAndAFrameShowsTheScreen)
{
    // Index 0 is the newest line, so the greeting was printed first and an empty line after it.
    EXPECT_STREQ(GetConsole().PrintedLine(1), "Entered Entry Component");
    EXPECT_STREQ(GetConsole().PrintedLine(0), "");
    EXPECT_EQ(GetConsole().GetCommandList(), &entry.Commands());
    entry.RunFrame();
    EXPECT_EQ(entry.GetExitFlag(), 0);
}

TEST_F(EntryComponentTest, EscapeEndsTheProgramAndKeyUpsAreIgnored)
{
    entry.HandleKey(kEntryScanEscape, 0, 0);
    EXPECT_EQ(entry.GetExitFlag(), 0);
    entry.HandleKey(kEntryScanEscape, 8, 0);
    EXPECT_EQ(entry.GetExitFlag(), 1);
    // A null next component ends the program, where a switching command would leave the address of
    // the component to run next.
    EXPECT_EQ(entry.GetNextComponent(), nullptr);
    // The exit flag is already set, so Run comes back without waiting for another key.
    EXPECT_EQ(entry.Run(), nullptr);
}

TEST_F(EntryComponentTest, EscapeThroughTheInputLayerEndsRun)
{
    // The display's open made the keyboard. Both events are queued before
    // the run, so that its poll takes them all and none is left behind.
    platform::InjectKey(uint8_t(kEntryScanEscape), true);
    platform::InjectKey(uint8_t(kEntryScanEscape), false);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The input thread queues the events in its own time, so the test waits for both, giving up
    // after 20 seconds instead of hanging.
    while (GetPendingInputCount() < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    ASSERT_EQ(GetPendingInputCount(), 2u);
    EXPECT_EQ(entry.Run(), nullptr);
    EXPECT_EQ(entry.GetExitFlag(), 1);
    // The key-up was taken as well, though it does nothing; left in the shared queue it would
    // reach a later test.
    EXPECT_EQ(GetPendingInputCount(), 0u);
}

TEST_F(EntryComponentTest, TheCloseRequestEndsRun)
{
    SetCloseRequested(1);
    EXPECT_EQ(entry.Run(), nullptr);
}

TEST_F(EntryComponentTest, CtrlEnterReappliesTheScreenModeAndPlainEnterSubmits)
{
    entry.HandleKey(kEntryScanEnter, 8, kEntryResetModifiers);
    EXPECT_EQ(GetDisplay().CurrentMode().width, 640);
    // An empty history shows that Enter with the reset modifiers did not go to the console as a
    // submitted line.
    EXPECT_EQ(GetConsole().HistoryCount(), 0);
    EXPECT_EQ(Type("TEST"), (std::vector<std::string>{"Started Test", "Completed Test"}));
    EXPECT_EQ(GetConsole().HistoryCount(), 1);
}

TEST_F(EntryComponentTest, CommandsThatStartAComponentSwitchThroughTheRegistry)
{
    // A mode of -1 marks a command whose game mode and player number are not checked.
    struct Case {
        const char* line;
        CComponent* next;
        int32_t mode;
    };
    CGameSettings& settings = GetSettings().Game;
    const Case cases[] = {{"GAME", &game, 1}, {"GAMEPD", &game, 4}, {"FE", &game, 1}, {"FE3D", &game, 1},
                          {"NETWORK", &network, -1}};
    for (const Case& c : cases) {
        // Reset before each command, so that a mode found afterwards was written by this command
        // and not by the one before.
        settings.FrontEnd2D = 0;
        settings.GameMode = 0;
        // The exit flag stays set after a command; without this the next case would pass on the
        // old flag.
        entry.ClearExit();
        Type(c.line);
        EXPECT_EQ(entry.GetExitFlag(), 1) << c.line;
        EXPECT_EQ(entry.GetNextComponent(), c.next) << c.line;
        if (c.mode >= 0) {
            EXPECT_EQ(settings.GameMode, c.mode) << c.line;
            EXPECT_EQ(settings.LocalPlayerNumber, 3) << c.line;
        }
    }
    Type("FE");
    EXPECT_EQ(settings.FrontEnd2D, 1);
    EXPECT_EQ(settings.FrontEndActive, 1);
    EXPECT_EQ(settings.FrontEnd2DPreferred, 1);
    EXPECT_EQ(Narrow(settings.LevelName), "FrontEnd3DLevel");
    // Cleared by hand to show that FE3D does not set it. FrontEnd2DPreferred is still 1 from FE,
    // so its 0 below proves that FE3D clears it.
    settings.FrontEnd2D = 0;
    Type("FE3D");
    EXPECT_EQ(settings.FrontEnd2D, 0);
    EXPECT_EQ(settings.FrontEnd2DPreferred, 0);
    // TearDown does not restore these two fields, so they are cleared here for later tests.
    settings.FrontEndActive = 0;
    settings.FrontEnd2DPreferred = 0;
}

TEST_F(EntryComponentTest, VideoModesListedSetAndRefused)
{
    std::vector<std::string> lines = Type("VIDMODE");
    // One heading and twelve modes, so lines[n] describes mode n. The star marks the current mode:
    // number 4 at first, from the 640*480 windowed settings of SetUp, and number 6 after the
    // change.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Available Video Modes:");
    EXPECT_EQ(lines[1], "   1..320*200  8bbp");
    EXPECT_EQ(lines[4], "  *4..640*480 16bbp Windowed");
    EXPECT_EQ(lines[10], "   10..800*600 16bbp Windowed");

    EXPECT_EQ(Type("VIDMODE 6"), (std::vector<std::string>{"Video Mode Set: 400*300 16bbp Windowed"}));
    EXPECT_EQ(GetDisplay().CurrentMode().width, 400);
    EXPECT_EQ(GetSettings().Video.ScreenWidth, 400);
    lines = Type("VIDMODE");
    EXPECT_EQ(lines[6], "  *6..400*300 16bbp Windowed");
    EXPECT_EQ(lines[4], "   4..640*480 16bbp Windowed");

    // Modes run from 1 to 12, so 13 and 0 are the nearest numbers outside on either side. Both are
    // refused and the 400-wide mode stays.
    EXPECT_EQ(Type("VIDMODE 13"), (std::vector<std::string>{"Unknown Screen Mode", "Change Screen Mode Failed"}));
    EXPECT_EQ(Type("VIDMODE 0"), (std::vector<std::string>{"Unknown Screen Mode", "Change Screen Mode Failed"}));
    EXPECT_EQ(GetDisplay().CurrentMode().width, 400);
}

TEST_F(EntryComponentTest, EnginesListedAndChosenWithAndWithoutMmx)
{
    GetSettings().Video.SetEngineId(2);
    // Stands in for the processor check. Without MMX the fourth engine is neither listed nor
    // accepted, and the refusal keeps engine 2; with it, number 4 becomes valid.
    entry.ProcessorHasMmx = [] { return false; };
    EXPECT_EQ(Type("ENGINE"), (std::vector<std::string>{"Available Engines:", "   1..Software 2D", "  *2..Direct3D",
                                                         "   3..Software3D"}));
    EXPECT_EQ(Type("ENGINE 4"), (std::vector<std::string>{"Invalid Engine Id"}));
    EXPECT_EQ(GetSettings().Video.EngineId, 2);
    EXPECT_EQ(Type("ENGINE 0"), (std::vector<std::string>{"Invalid Engine Id"}));
    EXPECT_EQ(Type("ENGINE 3"), (std::vector<std::string>{"Engine, Software 3D selected"}));
    EXPECT_EQ(GetSettings().Video.EngineId, 3);

    entry.ProcessorHasMmx = [] { return true; };
    EXPECT_EQ(Type("ENGINE 4"), (std::vector<std::string>{"Engine, Software 3D MMX selected"}));
    EXPECT_EQ(Type("ENGINE").back(), "  *4..Software3D MMX");
    entry.ProcessorHasMmx = nullptr;
}

TEST_F(EntryComponentTest, D3DDevicesSelectedAndCleared)
{
    // A copy, not a reference, because the command overwrites the stored GUID and the old value
    // must be put back at the end.
    const QvGuid before = GetSettings().Video.D3DDeviceGuid;
    EXPECT_EQ(Type("D3D -1"), (std::vector<std::string>{"Cleared Selected D3D Device"}));
    const QvGuid& cleared = GetSettings().Video.D3DDeviceGuid;
    EXPECT_EQ(cleared.Data1, 0u);
    EXPECT_EQ(cleared.Data2, 0u);
    EXPECT_EQ(cleared.Data3, 0u);
    for (uint8_t b : cleared.Data4)
        EXPECT_EQ(b, 0u);
    EXPECT_EQ(Type("D3D 99"), (std::vector<std::string>{"Invalid D3D Device Selected"}));
    // The devices found depend on the machine, so only the heading is compared.
    EXPECT_EQ(Type("D3D").front(), "D3D Devices:");
    GetSettings().Video.SetD3DDeviceGuid(&before);
}

TEST_F(EntryComponentTest, LevelShownAndChosenByPlainNameOnly)
{
    GetSettings().Game.SetLevelName(u"Sample1");
    // Set to 1 so that the 0 below proves that choosing a level drops the pending saved game.
    GetSettings().Game.LoadSavedGame = 1;
    EXPECT_EQ(Type("LEVEL"), (std::vector<std::string>{"Level Selected, 'Sample1'"}));
    EXPECT_EQ(Type("LEVEL Arena"), (std::vector<std::string>{"Level Selected, 'Arena'"}));
    EXPECT_EQ(Narrow(GetSettings().Game.LevelName), "Arena");
    EXPECT_EQ(GetSettings().Game.LoadSavedGame, 0);
    // A path is refused without a line, the level kept.
    EXPECT_TRUE(Type("LEVEL \"../Arena\"").empty());
    EXPECT_EQ(Narrow(GetSettings().Game.LevelName), "Arena");
}

TEST_F(EntryComponentTest, PacketRecorderCommands)
{
    EXPECT_EQ(Type("PLOAD missing"), (std::vector<std::string>{"Packet Load setup failed - Check filename"}));
    EXPECT_EQ(Type("PSAVE take1"), (std::vector<std::string>{"PacketRecord: Saving to take1.sav"}));
    EXPECT_TRUE(GetPacketRecorder().IsRecording());
    EXPECT_EQ(Type("PRESET"), (std::vector<std::string>{"Packet Recording Stopped"}));
    EXPECT_FALSE(GetPacketRecorder().IsRecording());

    fixtures::RecordingWriter writer("Sample1", 0);
    // Playback needs a real recording, so one is written beside the take1.sav that PSAVE left.
    // PLIST then shows both, and PLOAD adds the .sav ending itself.
    ASSERT_TRUE(writer.WriteTo(folder.File("PacketRecord/take2.sav")));
    EXPECT_EQ(Type("PLIST"), (std::vector<std::string>{"Packet Records:", "take1.sav", "take2.sav"}));
    EXPECT_EQ(Type("PLOAD take2"), (std::vector<std::string>{"PacketRecord: Loading from take2.sav"}));
    EXPECT_EQ(GetPacketRecorder().GetMode(), PacketRecorder::kPlayingBack);
    EXPECT_EQ(Type("PFREQ 5"), (std::vector<std::string>{"PacketRecord: Render Frequency is 5"}));
    EXPECT_EQ(GetPacketRecorder().TurnsPerFrame, 5);
    // A negative count plays back at normal speed.
    EXPECT_EQ(Type("PFREQ -3"), (std::vector<std::string>{"PacketRecord: Render Frequency is 0"}));
    EXPECT_EQ(GetPacketRecorder().TurnsPerFrame, 0);
}

TEST_F(EntryComponentTest, ZBufferTestAndDisplayDevices)
{
    const std::vector<std::string> z = Type("ZBUFFER");
    ASSERT_EQ(z.size(), 1u);
    // Either answer is accepted, since only the presence of a single report line matters here.
    EXPECT_TRUE(z[0] == "Z Buffer is attached" || z[0] == "Z Buffer is NOT attached");
    const std::vector<std::string> devices = Type("D3D DEVICES");
    // This form prints one line per device and no heading, so with no devices the list is empty
    // and its first line must not be read.
    ASSERT_EQ(int32_t(devices.size()), GetDisplayDeviceCount());
    if (!devices.empty()) {
        EXPECT_EQ(devices[0].rfind("Device 0: ", 0), 0u);
    }
}

TEST_F(EntryComponentTest, EnteringAgainRegistersTheCommandsOnce)
{
    entry.Leave();
    EXPECT_NE(GetConsole().GetCommandList(), &entry.Commands());
    // Left: the commands are gone.
    EXPECT_EQ(entry.Commands().Execute("TEST", &entry), 0);
    // Entered twice with no Leave between, the case in which a second registration could double
    // the commands.
    ASSERT_EQ(entry.Enter(), 1);
    ASSERT_EQ(entry.Enter(), 1);
    EXPECT_EQ(Type("TEST"), (std::vector<std::string>{"Started Test", "Completed Test"}));
    GetConsole().Clear();
    // Run directly on the command list, so the console holds only the help text, where each
    // registration of TEST would show as a line of its own.
    entry.Commands().Execute("HELP", &entry);
    int32_t tests = 0;
    for (int32_t i = 0; i < GetConsole().PrintedCount(); ++i)
        if (std::strncmp(GetConsole().PrintedLine(i), "TEST", 4) == 0)
            ++tests;
    EXPECT_EQ(tests, 1);
}

} // namespace
