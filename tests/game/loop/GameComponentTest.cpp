// The game component on a headless 640 x 480 display with the real game
// manager and world and the sample level Sample1, on a manual clock: the
// attach and detach orders, the pace of turns, what runs next, failed starts
// that undo themselves, the screen-mode walk, a recorded game played back,
// the end text of a multiplayer game and the performance report.
#include "game/loop/GameComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/PCEngineInterface.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/Camera.h"
#include "game/loop/GameEndText.h"
#include "game/loop/GameManager.h"
#include "game/loop/LocalCommunication.h"
#include "game/loop/PacketRecorder.h"
#include "game/loop/PerformanceCounters.h"
#include "game/loop/ResyncSave.h"
#include "game/pc/PlayerInterface.h"
#include "game/support/WorldDoubles.h"
#include "game/support/WorldTestSupport.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/EventDispatcher.h"
#include "library/LibraryCore.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/Screen.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Window.h"
#include "tools/LanguageFolder.h"
#include "tools/SampleLevel.h"

namespace {

using gametest::Journal;

// Parameters left out stay 0; every other field of the command keeps the value that PlayerCommand
// gives it by default.
PlayerCommand Command(int32_t type, uint16_t player, int32_t p1 = 0, int32_t p2 = 0)
{
    PlayerCommand command;
    command.Type = type;
    command.Player = player;
    command.Param1 = p1;
    command.Param2 = p2;
    return command;
}

// Packs a tile into one command parameter, x in the low 16 bits and y in the high 16. TileWord(12,
// 8) is 8 * 65536 + 12 = 524300. The cast of x through uint16_t keeps a negative x from spreading
// its sign bits into the half that holds y.
int32_t TileWord(int32_t x, int32_t y)
{
    return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}

// The bridge: its connection, attach and camera as the test says.
class JournalBridge : public CBridge {
public:
    // The journal is borrowed and must outlive the bridge.
    explicit JournalBridge(Journal* journal) : m_journal(journal) {}
    // The event is noted before the answer is chosen, so a refused connect still shows in the
    // journal. The base is then not called, and IsConnected stays false.
    int32_t Connect(CEngineInterface* engine) override
    {
        m_journal->Add("bridge connect");
        return connectResult ? CBridge::Connect(engine) : 0;
    }
    // Noted only while connected, so a disconnect after a refused connect adds no event. The check
    // has to come before the base call, which ends the connection.
    void Disconnect() override
    {
        if (IsConnected())
            m_journal->Add("bridge disconnect");
        CBridge::Disconnect();
    }
    // Does not reach the base, so no engine is started and the result is the test's alone. Results
    // are used up from the front: with {0, 1} the first attach fails, the second succeeds, and
    // later ones succeed because the list is empty.
    int32_t Attach(CVideoSettings*) override
    {
        m_journal->Add("engine attach");
        ++attaches;
        return attachResults.empty() ? 1 : Take(attachResults);
    }
    void Detach() override { m_journal->Add("engine detach"); }
    // Without a camera the callers get nullptr, which makes a saved game leave out the camera's
    // block.
    CCamera* GetCamera() override { return hasCamera ? &camera : nullptr; }
    // Keeps the last id given, for the test to read, and does not pass it on to the base.
    void SetViewPlayerId(uint16_t id) override { viewPlayer = id; }

    // Removes and returns the first result. The list must not be empty, since front() on an empty
    // vector is undefined; Attach checks that before it calls.
    static int32_t Take(std::vector<int32_t>& results)
    {
        const int32_t result = results.front();
        results.erase(results.begin());
        return result;
    }

    int32_t connectResult = 1;
    std::vector<int32_t> attachResults;  // one per attach; 1 when none is left
    // Counts refused attaches too and runs on over several games, so a test that plays twice sets
    // it back to 0 in between.
    int32_t attaches = 0;
    uint16_t viewPlayer = 0;
    CCamera camera;
    bool hasCamera = true;

private:
    Journal* m_journal;
};

// The local turn source, its attach and detach noted; onPacket runs for
// every packet handed out.
class JournalTurnSource : public CLocalCommunication {
public:
    // One class serves both the local and the network slot; the name tells their events apart, as
    // in "source attach" and "network attach".
    JournalTurnSource(Journal* journal, const char* name) : m_journal(journal), m_name(name) {}
    // A refusal skips the base attach but has already been noted, so the journal then holds an
    // attach with no detach to match it.
    int32_t Attach() override
    {
        m_journal->Add(m_name + " attach");
        return attachResult ? CLocalCommunication::Attach() : 0;
    }
    void Detach() override { m_journal->Add(m_name + " detach"); }
    // A call that yields no packet returns 0 and is neither counted nor passed to onPacket.
    // Otherwise the count goes up before the callback runs, so a callback that finds packets == 3
    // is looking at the third packet.
    int32_t GetNextTurnPacket(TurnPacket& packet) override
    {
        if (!CLocalCommunication::GetNextTurnPacket(packet))
            return 0;
        ++packets;
        if (onPacket)
            onPacket(packet);
        return 1;
    }
    int32_t attachResult = 1;
    int32_t packets = 0;
    // Gets the filled packet by reference before the caller does, so a change made here reaches
    // the game.
    std::function<void(TurnPacket&)> onPacket;

private:
    Journal* m_journal;
    std::string m_name;
};

// The real world, its attach, detach and turns noted.
class JournalWorld : public CWorld {
public:
    explicit JournalWorld(Journal* journal) : m_journal(journal) {}
    int32_t Attach() override
    {
        m_journal->Add("world attach");
        return attachResult ? CWorld::Attach() : 0;
    }
    // Unlike the bridge's and the turn source's detach, this one goes on to the base, because the
    // world behind it is the real one and has been attached for real.
    void Detach() override
    {
        m_journal->Add("world detach");
        CWorld::Detach();
    }
    // The time is taken before the turn is run. There is one entry for each call, so the size of
    // turnTimes is also the number of turns played.
    int32_t ProcessGameTurn(const TurnPacket& packet) override
    {
        turnTimes.push_back(GetTimerMilliseconds());
        return CWorld::ProcessGameTurn(packet);
    }
    int32_t attachResult = 1;
    std::vector<uint32_t> turnTimes;  // ms of the timer at each turn

private:
    Journal* m_journal;
};

// The player interface: onInput runs at each input step (frame counts
// from 1) and may queue commands or ask for the window to close.
class JournalInterface : public CPlayerInterface {
public:
    explicit JournalInterface(Journal* journal) : m_journal(journal) {}
    // As with the other doubles, a refusal is noted and the base is left alone, so a failed start
    // can be told from one that never got this far.
    int32_t Attach(uint16_t localPlayerId) override
    {
        m_journal->Add("interface attach");
        return attachResult ? CPlayerInterface::Attach(localPlayerId) : 0;
    }
    void Detach() override { m_journal->Add("interface detach"); }
    // Replaces the base's input step without calling it, so window messages are not pumped here
    // and a test that posts one must pump it itself. The frame is counted before onInput runs, so
    // the callback sees 1 in the first frame.
    int32_t ProcessInput(int32_t) override
    {
        ++frames;
        if (onInput)
            onInput(*this);
        return 1;
    }
    int32_t attachResult = 1;
    int32_t frames = 0;
    std::function<void(JournalInterface&)> onInput;

private:
    Journal* m_journal;
};

// A registered front end whose Enter answers as told.
class FrontEndDouble : public CComponent {
public:
    int Init() override { return 1; }
    void Shutdown() override {}
    // Counts the call even when the answer is a refusal.
    int Enter() override
    {
        ++enters;
        return enterResult;
    }
    void Leave() override { ++leaves; }
    CComponent* Run() override { return nullptr; }
    int32_t enterResult = 1;
    int32_t enters = 0;
    int32_t leaves = 0;
};

// Runs a CGameComponent on doubles handed in through its Parts. Settings, display, timer and
// recorder are global to the program, so SetUp keeps the values it changes and TearDown puts them
// back. The doubles share one journal, which gives a single order of events across all of them.
class GameComponentTest : public ::testing::Test {
public:  // the failed-start table's cases reach the doubles
    void SetUp() override
    {
        // The manual clock has to be in place before InitTimer, so that the timer starts on it;
        // from then on time passes only as the clock is moved.
        clock.emplace(uint64_t(5000) * 1000);
        InitTimer();
        CSettings& settings = GetSettings();
        // Kept before the first setting is changed; taken later, it would hold the test's own
        // values and TearDown would restore those.
        savedGame = Snapshot();
        savedVideo = {settings.Video.ScreenWidth, settings.Video.ScreenHeight, settings.Video.ScreenDepth,
                      settings.Video.ScreenWindowed, settings.Video.ScreenSwap, settings.Video.EngineId,
                      settings.Video.SavedEngineId};
        savedUseChecksum = settings.UseChecksum;
        // A copy of the text, since the buffer it comes from is overwritten further down.
        std::snprintf(savedSavePath, sizeof savedSavePath, "%s", settings.Paths.SavePath);
        savedFrontEnd = GetRegisteredComponent(kFrontEndComponent);

        // Mode 1 is played on the local turn source. Mode 3, which some tests set, takes the
        // network one.
        settings.Game.GameMode = 1;
        settings.Game.FrontEndActive = 0;
        settings.Game.FrontEnd2D = 0;
        settings.Game.FrontEndRequested = 0;
        settings.Game.ExitRequested = 0;
        settings.Game.PreviousGameMode = 0;
        settings.Game.LocalPlayerNumber = 3;
        settings.Game.GenerateSpecials = 0;
        settings.Game.SetLevelName(u"Sample1");
        settings.UseChecksum = 1;
        // Ends in a slash because file names are appended to it directly, as in SavePath +
        // "Ten.sav".
        std::snprintf(settings.Paths.SavePath, sizeof settings.Paths.SavePath, "%sData/Save/",
                      environment.Folder().c_str());
        SetVideo(640, 480, 16, kEngineSoftware3DMmx);
        // A fixed name, so that no result depends on the machine the test runs on.
        SetComputerNameSource([](std::string& name) {
            name = "testpc";
            return true;
        });
        // The desktop mode and the device table are settled before the display is opened. TearDown
        // closes the display first and undoes both afterwards.
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        ResetDisplayDeviceTable();
        ASSERT_EQ(GetDisplay().Open(), 1);
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(environment.Folder()));
        // The close flag and the end text are globals too; a close request left by another test
        // would end the game after its first frame.
        SetCloseRequested(0);
        GameEndTextId = 0;

        // The component borrows these; they are members of the fixture declared ahead of it, so
        // they are destroyed after it. A slot set to nullptr makes the component use the program's
        // own part, as the front end test does with the player interface.
        component.Parts.Bridge = &bridge;
        component.Parts.Engine3D = &engine3D;
        component.Parts.LocalTurnSource = &source;
        component.Parts.NetworkTurnSource = &network;
        component.Parts.World = &world;
        component.Parts.PlayerInterface = &ui;
        // Frames are held to this rate on the manual clock, about 16.7 ms each. A value of 0 turns
        // the waiting off.
        component.MaxFramesPerSecond = 60;
    }
    // Runs after a failed assertion as well, so what a test leaves open or changed is put right
    // here and not at the end of its body.
    void TearDown() override
    {
        GetPacketRecorder().Close();
        // The recorder is shared by all tests; a quit turn or a pace left from a playback would
        // otherwise carry over into the next game.
        GetPacketRecorder().QuitTurn = 0;
        GetPacketRecorder().TurnsPerFrame = 0;
        SetCloseRequested(0);
        GameEndTextId = 0;
        GetDisplay().Close();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        SetComputerNameSource({});
        // A test may leave a front end of its own registered, even one local to its body, so the
        // earlier pointer has to go back before the registry is used again.
        RegisterComponent(kFrontEndComponent, savedFrontEnd);
        CSettings& settings = GetSettings();
        Restore(savedGame);
        CVideoSettings& video = settings.Video;
        video.ScreenWidth = savedVideo[0];
        video.ScreenHeight = savedVideo[1];
        video.ScreenDepth = savedVideo[2];
        video.ScreenWindowed = savedVideo[3];
        video.ScreenSwap = savedVideo[4];
        video.EngineId = savedVideo[5];
        video.SavedEngineId = savedVideo[6];
        settings.UseChecksum = savedUseChecksum;
        std::snprintf(settings.Paths.SavePath, sizeof settings.Paths.SavePath, "%s", savedSavePath);
        // The reverse of SetUp: the manual clock goes first, then the timer starts again without
        // it.
        clock.reset();
        InitTimer();
    }

    // The two names are held as strings of their own, since the settings' buffers are rewritten
    // during a test.
    struct GameFields {
        int32_t mode, previous, local, active, only, requested, exit, loadSaved, specials;
        std::u16string level, saved;
    };
    // The values are matched to GameFields by position alone. Most are int32_t, so two in the
    // wrong order would still compile and be restored into each other's settings; keep this list
    // and the struct in step.
    static GameFields Snapshot()
    {
        const CGameSettings& game = GetSettings().Game;
        return {game.GameMode,       game.PreviousGameMode, game.LocalPlayerNumber,
                game.FrontEndActive, game.FrontEnd2D,       game.FrontEndRequested,
                game.ExitRequested,  game.LoadSavedGame,    game.GenerateSpecials,
                game.LevelName,      game.SavedGameName};
    }
    // The names are set first and the plain fields after them, so that anything the name setters
    // change along the way, such as LoadSavedGame, ends with the kept value.
    static void Restore(const GameFields& fields)
    {
        CGameSettings& game = GetSettings().Game;
        game.SetSavedGameName(fields.saved.c_str());
        game.SetLevelName(fields.level.c_str());
        game.GameMode = fields.mode;
        game.PreviousGameMode = fields.previous;
        game.LocalPlayerNumber = fields.local;
        game.FrontEndActive = fields.active;
        game.FrontEnd2D = fields.only;
        game.FrontEndRequested = fields.requested;
        game.ExitRequested = fields.exit;
        game.LoadSavedGame = fields.loadSaved;
        game.GenerateSpecials = fields.specials;
    }
    // Also sets full screen, no swap and no pending engine (SavedEngineId 0). A test that wants a
    // swap or a pending engine must set it after this call.
    static void SetVideo(int32_t width, int32_t height, int32_t depth, int32_t engine)
    {
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = width;
        video.ScreenHeight = height;
        video.ScreenDepth = depth;
        video.ScreenWindowed = 0;
        video.ScreenSwap = 0;
        video.EngineId = engine;
        video.SavedEngineId = 0;
    }
    // Nothing of a game is left attached or connected.
    void ExpectNothingAttached()
    {
        // Both ends of each link are checked: the manager's pointers to its parts, then the parts'
        // pointers back to the manager. A stop that cleared one side only would fail here.
        EXPECT_EQ(component.Manager.TurnSource, nullptr);
        EXPECT_EQ(component.Manager.Engine, nullptr);
        EXPECT_EQ(component.Manager.World, nullptr);
        EXPECT_EQ(component.Manager.PlayerInterface, nullptr);
        EXPECT_EQ(source.GameManager, nullptr);
        EXPECT_EQ(network.GameManager, nullptr);
        EXPECT_EQ(world.GameManager, nullptr);
        EXPECT_EQ(ui.GameManager, nullptr);
        EXPECT_FALSE(bridge.IsConnected());
        EXPECT_EQ(engine3D.OuterInterface, nullptr);
        // No detach without an attach (a refused attach has none).
        for (const char* part : {"source", "network", "engine", "world", "interface"}) {
            const std::string attach = std::string(part) + " attach";
            const std::string detach = std::string(part) + " detach";
            // Counts over the whole journal, so a test that plays several games clears the events
            // before each one or accepts their sum.
            const auto count = [&](const std::string& event) {
                return std::count(journal.events.begin(), journal.events.end(), event);
            };
            // At most, not equal: a part that refuses is noted as attaching and has no detach. A
            // failed world attach gives one "world attach" and no "world detach", which passes.
            EXPECT_LE(count(detach), count(attach)) << part;
        }
    }
    // Closes the window once the clock has run ms from the first frame.
    void CloseAfter(uint32_t ms)
    {
        // Replaces any earlier onInput. The start time is taken once and kept in the fixture, not
        // per game, so a second game in the same test would count from the first one's start. With
        // ms = 0 the close is asked for in the first frame.
        ui.onInput = [this, ms](JournalInterface&) {
            if (!firstFrameTime)
                firstFrameTime = GetTimerMilliseconds();
            if (GetTimerMilliseconds() - *firstFrameTime >= ms)
                SetCloseRequested(1);
        };
    }
    // The search goes on one character after each hit, so overlapping matches are counted too.
    size_t Count(const std::string& text, const std::string& part) const
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // One event a line in the order they happened, for the message of a failed check.
    std::string Events() const
    {
        std::string text;
        for (const std::string& event : journal.events)
            text += event + "\n";
        return text;
    }
    // Captures what this thread logs while it lives.
    class LogLines {
    public:
        // Registers this object's address as the sink's user pointer and keeps the sink that was
        // there, so captures can be nested as long as they end in reverse order.
        LogLines() : m_previous(SetThreadLogMessageSink(&LogLines::Add, this)) {}
        ~LogLines() { SetThreadLogMessageSink(m_previous.sink, m_previous.user); }
        // A copy would put the earlier sink back a second time, while the registered address still
        // named the first object.
        LogLines(const LogLines&) = delete;
        LogLines& operator=(const LogLines&) = delete;
        const std::string& Text() const { return m_text; }

    private:
        static void Add(const char* line, void* user) { static_cast<LogLines*>(user)->m_text += line; }
        std::string m_text;
        // Declared after m_text because its initializer installs the sink: the text must already
        // exist when the first line can arrive.
        LogMessageSinkSlot m_previous;
    };
    // One whole game. Enter is expected to answer 1 for a failed start as well; the failure shows
    // in Run returning nullptr, in the log and in GetStartFailure. The check is an EXPECT because
    // an ASSERT cannot be used in a function that returns a value, and so Leave runs in either
    // case.
    CComponent* Play()
    {
        EXPECT_EQ(component.Enter(), 1);
        CComponent* next = component.Run();
        component.Leave();
        return next;
    }

    // Declared first and so destroyed last, after the component and the doubles that work with its
    // files.
    gametest::WorldEnvironment environment;
    // Optional because its life is shorter than the fixture's: made in SetUp and dropped in
    // TearDown before the timer is started again.
    std::optional<platform::ManualClock> clock;
    std::optional<uint32_t> firstFrameTime;
    bool saved = false;
    // Must stay ahead of the doubles below, which keep its address.
    Journal journal;
    JournalBridge bridge{&journal};
    // The program's own engine interface, not a double. Because the bridge's attach is faked, the
    // tests look only at its OuterInterface link.
    CPCEngineInterface engine3D;
    JournalTurnSource source{&journal, "source"};
    JournalTurnSource network{&journal, "network"};
    JournalWorld world{&journal};
    JournalInterface ui{&journal};
    CGameComponent component;

private:
    GameFields savedGame{};
    std::vector<int32_t> savedVideo;
    int32_t savedUseChecksum = 1;
    char savedSavePath[kMaxPath] = {};
    CComponent* savedFrontEnd = nullptr;
};

TEST_F(GameComponentTest, PlaysSample1FourTurnsASecondUntilTheWindowCloses)
{
    // At 60 frames a second the ten seconds give some 600 frames, and at four turns a second some
    // 40 turns.
    CloseAfter(10000);
    EXPECT_EQ(Play(), nullptr);

    const std::vector<std::string> attaches = {"bridge connect", "source attach", "engine attach", "world attach",
                                               "interface attach"};
    // Not the plain reverse of the attaches: the turn source came second but goes right after the
    // interface, before the world and the engine.
    const std::vector<std::string> detaches = {"interface detach", "source detach", "world detach", "engine detach",
                                               "bridge disconnect"};
    // Asserted, not just expected, because the iterators below step five events into the journal
    // and would run past the end of a shorter one.
    ASSERT_EQ(journal.events.size(), attaches.size() + detaches.size()) << Events() << environment.ReadMessageLog();
    EXPECT_EQ(std::vector<std::string>(journal.events.begin(), journal.events.begin() + 5), attaches);
    EXPECT_EQ(std::vector<std::string>(journal.events.begin() + 5, journal.events.end()), detaches);
    ExpectNothingAttached();

    // The first turn at once, then one each 250 ms (a frame late at most,
    // and the clock takes back half of that): about 40 turns in 10 s.
    const std::vector<uint32_t>& turns = world.turnTimes;
    // The turn at 0 ms plus one for each full 250 ms up to 10000 gives at most 41. The lower limit
    // leaves room for turns that wait for the next frame.
    ASSERT_GE(turns.size(), 38u);
    EXPECT_LE(turns.size(), 41u);
    for (size_t i = 1; i < turns.size(); ++i) {
        // A turn is not run early, and it is late by a frame at most: 250 + 16.7 is under 267, and
        // 268 allows for rounding to whole milliseconds.
        EXPECT_GE(turns[i] - turns[i - 1], 250u) << i;
        EXPECT_LE(turns[i] - turns[i - 1], 268u) << i;
    }
    // Paced at 60 frames a second.
    EXPECT_GE(ui.frames, 599);
    // 600 frame periods fit into the ten seconds, and the first frame at 0 ms makes 601; the
    // limits allow for rounding around that.
    EXPECT_LE(ui.frames, 602);

    EXPECT_EQ(bridge.viewPlayer, NeutralPlayerId);
    EXPECT_EQ(bridge.camera.Mode, 3);
    EXPECT_EQ(bridge.camera.Position.x, 0);
    // Writing the performance report clears Running, and the single "World Time:" heading in the
    // log shows that it was written once.
    EXPECT_EQ(component.Manager.Running, 0) << "the report was written";
    EXPECT_EQ(Count(environment.ReadMessageLog(), "World Time:\n"), 1u);
}

TEST_F(GameComponentTest, ASavedGamePlaysOnFromItsTurn)
{
    // A game saved at its tenth game turn (the camera's block of a saved
    // game comes with the camera: without one it is skipped).
    bridge.hasCamera = false;
    // At four turns and 60 frames a second the counter stays at 10 for about 15 frames; the saved
    // flag stops the game from being written again in those that follow. The close is asked for
    // whether or not the save worked, so a failed save ends in the ASSERT below and not in an
    // endless loop.
    ui.onInput = [this](JournalInterface& self) {
        if (self.GameManager->GameTurn == 10 && !saved) {
            const std::string path = std::string(GetSettings().Paths.SavePath) + "Ten.sav";
            saved = world.SaveGame(path.c_str()) == 1;
            SetCloseRequested(1);
        }
    };
    EXPECT_EQ(Play(), nullptr);
    ASSERT_TRUE(saved);

    SetCloseRequested(0);
    // Journal and turn times start afresh, so the checks below are about the second game alone.
    journal.events.clear();
    world.turnTimes.clear();
    uint32_t firstTurn = 0;
    // 0 stands for "not seen yet", which works because the loaded game is expected to start at
    // turn 10.
    ui.onInput = [&firstTurn](JournalInterface& self) {
        if (!firstTurn)
            firstTurn = self.GameManager->GameTurn;
        if (self.GameManager->GameTurn >= 20)
            SetCloseRequested(1);
    };
    // The name goes in without a folder, while the file was written under SavePath; the component
    // joins the two.
    GetSettings().Game.SetSavedGameName(u"Ten.sav");
    EXPECT_EQ(Play(), nullptr);
    // The turn counter came from the file. A game that had started the level anew would show a
    // smaller number here.
    EXPECT_EQ(firstTurn, 10u);
    // From turn 10 to turn 20 takes at least ten turns.
    EXPECT_GE(world.turnTimes.size(), 10u);
    // Counted from 0, so the interface is the fifth event, the same place as in a new game:
    // loading a save adds no attach and skips none.
    EXPECT_EQ(journal.IndexOf("interface attach"), 4) << Events();
    ExpectNothingAttached();
}

TEST_F(GameComponentTest, AnInactiveWindowHoldsTheGameButTheLoopGoesOnAtItsPaceUntilClosed)
{
    // The window loses the focus once the game has started.
    uint64_t presents = 0;
    // Everything is done in the first input step. The present count is read there, before that
    // frame is presented, which is why the check below expects exactly one more.
    ui.onInput = [this, &presents](JournalInterface& self) {
        if (self.frames == 1) {
            presents = platform::GetPresentCount(GetScreenWindow());
            platform::PostWindowMessage(GetMainWindow(), platform::WM_ACTIVATE, platform::WA_INACTIVE, 0);
            // Pumped by hand, since the interface double's input step does not do it; otherwise
            // the window would not learn that it has lost the focus.
            PumpMessages();
            // Measures the two seconds from the loss of focus. The read further down relies on
            // this having run in frame 1.
            firstFrameTime = GetTimerMilliseconds();
        }
        if (GetTimerMilliseconds() - *firstFrameTime >= 2000)
            SetCloseRequested(1);
    };
    EXPECT_EQ(Play(), nullptr);
    // The active state belongs to the window system and not to the component, so it is given back
    // before the next test plays.
    platform::PostWindowMessage(GetMainWindow(), platform::WM_ACTIVATE, platform::WA_ACTIVE, 0);
    PumpMessages();
    EXPECT_EQ(world.turnTimes.size(), 1u) << "the local game holds after its first turn";
    // Two seconds at 60 frames a second are 120 frames, plus the first one. A loop that ran
    // unpaced while inactive would give far more.
    EXPECT_GE(ui.frames, 119);
    EXPECT_LE(ui.frames, 123);
    EXPECT_EQ(platform::GetPresentCount(GetScreenWindow()), presents + 1) << "the first frame's only";
    ExpectNothingAttached();
}

TEST_F(GameComponentTest, AReturnToTheFrontEndRunsItselfAgainOverTheFrontEndLevel)
{
    // The program's own player interface: its input step pumps the window
    // messages and drops the events, and a close request ends the game.
    component.Parts.PlayerInterface = nullptr;
    // The request and the close are both set before the start, so the first frame is also the
    // last, and the choice of what runs next is made right after it.
    GetSettings().Game.FrontEndRequested = 1;
    SetCloseRequested(1);
    EXPECT_EQ(Play(), &component);
    EXPECT_EQ(world.turnTimes.size(), 1u) << "the first frame still runs";
    const CGameSettings& game = GetSettings().Game;
    // The component has rewritten the settings for its own next start: the mode played until now
    // moves to PreviousGameMode and the front end's level takes the place of Sample1. That second
    // start is not run here.
    EXPECT_EQ(game.GameMode, 5);
    EXPECT_EQ(game.PreviousGameMode, 1);
    EXPECT_EQ(std::u16string(game.LevelName), u"FrontEnd3DLevel");
    EXPECT_EQ(game.LocalPlayerNumber, 3);
    EXPECT_EQ(game.LoadSavedGame, 0);
    EXPECT_EQ(game.FrontEndActive, 1);
}

TEST_F(GameComponentTest, WhatRunsNext)
{
    FrontEndDouble frontEnd;
    CGameComponent other;
    RegisterComponent(kFrontEndComponent, &frontEnd);
    // Gives the front end a component to go to, so the second case can tell that the answer came
    // from the front end and not from the game component.
    frontEnd.SwitchTo(&other);
    // activeAfter is what FrontEndActive must hold after the call, because ChooseNext changes that
    // flag as well as answering. In the first case the exit wins although a return to the front
    // end is also requested.
    struct Case {
        const char* what;
        int32_t exit, active, requested;
        CComponent* next;
        int32_t activeAfter;
    };
    const Case cases[] = {
        {"the program is to end", 1, 0, 1, nullptr, 0},
        {"the front end over its level, returning", 0, 1, 1, &other, 0},
        {"the front end over its level alone", 0, 1, 0, nullptr, 1},
        {"a game, nothing asked", 0, 0, 0, nullptr, 0},
        {"a game, back to the front end", 0, 0, 1, &component, 1},
    };
    // All the inputs are set anew in each round, since ChooseNext writes to the settings and one
    // case's result would otherwise feed the next.
    for (const Case& c : cases) {
        CGameSettings& game = GetSettings().Game;
        game.ExitRequested = c.exit;
        game.FrontEndActive = c.active;
        game.FrontEndRequested = c.requested;
        game.GameMode = 1;
        EXPECT_EQ(component.ChooseNext(), c.next) << c.what;
        EXPECT_EQ(game.FrontEndActive, c.activeAfter) << c.what;
    }
}

TEST_F(GameComponentTest, AFailedStartUndoesItselfWithOneLogLine)
{
    // arrange is handed the fixture because the table's lambdas capture nothing. It breaks one
    // thing in an otherwise working start, and line is the one log line that must follow.
    struct Case {
        const char* what;
        std::function<void(GameComponentTest&)> arrange;
        const char* line;
    };
    const Case cases[] = {
        {"no screen mode",
         [](GameComponentTest&) { SetDisplayDeviceTable({DisplayDeviceRecord{}}); },
         "Game start failed: no screen mode could be set\n"},
        {"the bridge", [](GameComponentTest& t) { t.bridge.connectResult = 0; },
         "Game start failed: the engine bridge did not connect\n"},
        {"the turn source", [](GameComponentTest& t) { t.source.attachResult = 0; },
         "Game start failed: the turn source did not attach\n"},
        {"the network turn source",
         [](GameComponentTest& t) {
             // The mode has to change too, or the local source would be attached and the network's
             // refusal would go unnoticed.
             GetSettings().Game.GameMode = 3;
             t.network.attachResult = 0;
         },
         "Game start failed: the turn source did not attach\n"},
        {"the software engine, not retried", [](GameComponentTest& t) { t.bridge.attachResults = {0}; },
         "Game start failed: the engine did not attach\n"},
        {"the hardware engine, then the software one",
         [](GameComponentTest& t) {
             // Both attaches must be refused: with a single 0 the second try, on the software
             // engine, would succeed and the game would start. The line names the software engine
             // because that try was the last.
             GetSettings().Video.EngineId = kEngineDirect3D;
             t.bridge.attachResults = {0, 0};
         },
         "Game start failed: the software engine did not attach\n"},
        {"the world", [](GameComponentTest& t) { t.world.attachResult = 0; },
         "Game start failed: the world did not attach\n"},
        {"the level", [](GameComponentTest&) { GetSettings().Game.SetLevelName(u"Missing"); },
         "Unable to load level, Missing\n"},
        {"a level name with ..", [](GameComponentTest&) { GetSettings().Game.SetLevelName(u".."); },
         "Game start failed: the level's name is not a plain file name\n"},
        {"a level name with a folder", [](GameComponentTest&) { GetSettings().Game.SetLevelName(u"../Sample1"); },
         "Game start failed: the level's name is not a plain file name\n"},
        {"the saved game", [](GameComponentTest&) { GetSettings().Game.SetSavedGameName(u"Missing.sav"); },
         "Game start failed: the saved game Missing.sav could not be read\n"},
        {"a saved game's name with ..", [](GameComponentTest&) { GetSettings().Game.SetSavedGameName(u"..\\x.sav"); },
         "Game start failed: the saved game's name is not a plain file name\n"},
        {"the player interface", [](GameComponentTest& t) { t.ui.attachResult = 0; },
         "Game start failed: the player interface did not attach\n"},
        {"the front end",
         [](GameComponentTest&) {
             // Static because only its address is registered, and the start that uses it runs
             // after this lambda has returned.
             static FrontEndDouble refusing;
             refusing.enterResult = 0;
             RegisterComponent(kFrontEndComponent, &refusing);
             GetSettings().Game.FrontEndActive = 1;
         },
         "Game start failed: the front end did not start\n"},
        // Last: it damages the level the others load.
        {"a level that does not load",
         [](GameComponentTest& t) {
             // Reads the whole level file and writes back its first 100 bytes, so the file is
             // found but ends too soon. Unlike the other cases this is not undone by the reset at
             // the top of the loop, so a new case has to go above it.
             GetSettings().Game.SetLevelName(u"Sample1");
             std::string bytes;
             fixtures::ReadFileBytes(t.environment.Folder() + "data/editor/Maps/Sample1.vwd", bytes);
             fixtures::WriteFileBytes(t.environment.Folder() + "data/editor/Maps/Sample1.vwd", bytes.data(), 100);
         },
         "Unable to load level, Sample1\n"},
    };
    // Each round first puts back everything an earlier case may have changed, and only then lets
    // its own case break something. A new kind of failure needs its reset added here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        journal.events.clear();
        bridge.connectResult = 1;
        bridge.attachResults.clear();
        source.attachResult = network.attachResult = world.attachResult = ui.attachResult = 1;
        GetSettings().Game.GameMode = 1;
        GetSettings().Game.FrontEndActive = 0;
        // Also ends the saved-game cases: the cases after them must start from the level again and
        // not from the missing save.
        GetSettings().Game.SetLevelName(u"Sample1");
        GetSettings().Video.EngineId = kEngineSoftware3DMmx;
        GetSettings().Video.SavedEngineId = 0;
        // Undoes the first case, whose one device has no modes at all; without this every later
        // start would fail at the screen mode.
        ResetDisplayDeviceTable();
        c.arrange(*this);

        std::string log;
        {
            // The inner block limits the capture to the game itself; the text is copied out before
            // the earlier sink comes back.
            LogLines lines;
            EXPECT_EQ(Play(), nullptr);
            log = lines.Text();
        }
        ExpectNothingAttached();
        EXPECT_EQ(Count(log, c.line), 1u) << log;
        // The first count finds the expected line once; the sum of both kinds also rules out a
        // second failure line with other words.
        EXPECT_EQ(Count(log, "Game start failed") + Count(log, "Unable to load level"), 1u) << log;
        // The user's line for the failed start, which the program prints.
        const std::string failure = component.GetStartFailure();
        // rfind with position 0 can match only at the start, so this tests how the text begins.
        EXPECT_TRUE(failure.rfind("cannot start the ", 0) == 0 || failure.rfind("cannot load the saved game", 0) == 0)
            << failure;
        // A game that did not start writes no performance report.
        EXPECT_EQ(Count(log, "World Time:"), 0u);
    }
    // The software engine is not tried again; the hardware one is, once.
    RegisterComponent(kFrontEndComponent, nullptr);
}

TEST_F(GameComponentTest, ARefusedModeWalksDownToTheLastTry)
{
    // A display that has only 640 x 480 at 16 bits.
    DisplayDeviceRecord device;
    // The fields are width, height, depth and a last one left at 0. Since the depth is 16, even
    // the 640 x 480 step of the walk is refused while the walk is at 32 bits.
    device.modes.push_back({640, 480, 16, 0});
    SetDisplayDeviceTable({device});
    SetVideo(1600, 1200, 32, kEngineDirect3D);
    GetSettings().Video.ScreenSwap = 1;

    int32_t hardware3D = 1;
    LogLines lines;
    ASSERT_EQ(component.SetUpDisplay(&hardware3D), 1);
    // The walk goes down through the sizes at the asked depth, seven refusals in all, and then
    // takes 640 x 480 at 16 bits. That last step succeeds and so leaves no line.
    EXPECT_EQ(lines.Text(),
              "Screen Mode 1600*1200 (32 bpp) is not available\n"
              "Screen Mode 1280*1024 (32 bpp) is not available\n"
              "Screen Mode 1024*768 (32 bpp) is not available\n"
              "Screen Mode 800*600 (32 bpp) is not available\n"
              "Screen Mode 640*480 (32 bpp) is not available\n"
              "Screen Mode 512*384 (32 bpp) is not available\n"
              "Screen Mode 400*300 (32 bpp) is not available\n");
    const QvDisplayMode& mode = GetDisplay().CurrentMode();
    EXPECT_EQ(mode.width, 640);
    EXPECT_EQ(mode.height, 480);
    EXPECT_EQ(mode.bitsPerPixel, 16);
    // Swap and device surfaces are kept from the request although size and depth have changed, as
    // the engine is still the hardware one.
    EXPECT_EQ(mode.swap, 1);
    EXPECT_EQ(mode.hardware3D, 1);
    EXPECT_EQ(hardware3D, 1);
    EXPECT_EQ(GetSettings().Video.SavedEngineId, kEngineDirect3D) << "the current engine kept as pending";
}

TEST_F(GameComponentTest, TheSoftwareEngineAsksForNoDeviceSurfacesAndNoSwap)
{
    SetVideo(640, 480, 16, kEngineDirect3D);
    GetSettings().Video.ScreenSwap = 1;
    // A pending engine takes over when the display is set up: it moves into EngineId and the
    // pending slot goes back to 0.
    GetSettings().Video.SavedEngineId = kEngineSoftware3DMmx;  // chosen on the options screen
    // Goes in as 1 and comes back as what was really set up, 0 for the software engine.
    int32_t hardware3D = 1;
    ASSERT_EQ(component.SetUpDisplay(&hardware3D), 1);
    EXPECT_EQ(GetSettings().Video.EngineId, kEngineSoftware3DMmx);
    EXPECT_EQ(GetSettings().Video.SavedEngineId, 0);
    EXPECT_EQ(hardware3D, 0);
    // The setting still asks for a swap; the software engine overrides it for the mode that is
    // set.
    EXPECT_EQ(GetDisplay().CurrentMode().swap, 0);
    EXPECT_EQ(GetDisplay().CurrentMode().hardware3D, 0);

    // A failed attach of the software engine is not retried.
    bridge.attachResults = {0};
    EXPECT_EQ(Play(), nullptr);
    EXPECT_EQ(bridge.attaches, 1);
    // The hardware engine is retried once as the software one.
    GetSettings().Video.EngineId = kEngineDirect3D;
    GetSettings().Video.SavedEngineId = 0;
    bridge.attaches = 0;
    // The hardware engine's attach fails and the retry succeeds, so this game does start and needs
    // CloseAfter to end it. The game before it failed ahead of its first frame, so the start time
    // is still unset.
    bridge.attachResults = {0, 1};
    CloseAfter(0);
    EXPECT_EQ(Play(), nullptr);
    EXPECT_EQ(bridge.attaches, 2);
    EXPECT_EQ(GetSettings().Video.EngineId, kEngineSoftware3DMmx);
    // Not only the setting has changed: the screen mode in use is without device surfaces too.
    EXPECT_EQ(GetDisplay().CurrentMode().hardware3D, 0);
}

TEST_F(GameComponentTest, ARecordedGamePlaysBackToItsQuitTurnInStep)
{
    constexpr uint32_t kTurns = 400;
    // One turn a frame: each input step moves the clock a turn period and
    // a millisecond on, and the frame loop does not wait.
    component.MaxFramesPerSecond = 0;
    // The first frame does not move the clock, because the first turn is due at once. After that
    // 251 ms is just over the 250 ms period, so each frame has a turn due.
    ui.onInput = [this](JournalInterface& self) {
        if (self.frames > 1)
            clock->AdvanceMilliseconds(251);
        const uint16_t local = self.LocalPlayer;
        // Commands are given in a few early frames and one late one, so the recording holds filled
        // packets among the empty ones and the playback has something that could go wrong.
        switch (self.frames) {
        case 2: self.GameManager->QueueCommand(Command(40, local, TileWord(2, 2), TileWord(12, 8))); break;
        case 3: self.GameManager->QueueCommand(Command(42, local, TileWord(27, 6), 1)); break;
        case 5: self.GameManager->QueueCommand(Command(46, local, 8)); break;
        case 9: self.GameManager->QueueCommand(Command(41, local, TileWord(8, 8), TileWord(4, 4))); break;
        case 150: self.GameManager->QueueCommand(Command(40, local, TileWord(20, 20), TileWord(24, 24))); break;
        default: break;
        }
        // The close is seen at the next frame, which still runs its turn.
        if (self.GameManager->GameTurn >= kTurns - 1)
            SetCloseRequested(1);
    };
    // Opened before the game starts, so that the recording begins with the first turn.
    ASSERT_EQ(GetPacketRecorder().OpenForRecording("ComponentRun"), 1);
    EXPECT_EQ(Play(), nullptr);
    // The local source may run a second turn in a frame, so the recording
    // can go a few turns past the quit turn.
    const size_t recordedTurns = world.turnTimes.size();
    // Also the lower limit that the playback needs: it can reach its quit turn only if that many
    // turns were recorded.
    ASSERT_GE(recordedTurns, size_t(kTurns));
    ASSERT_LE(recordedTurns, size_t(kTurns) + 4);

    SetCloseRequested(0);
    // The input callback is taken away for the playback: commands must now come from the recording
    // alone, and the clock is no longer pushed on by the test. The frame count goes back to 0
    // because it runs on from the first game.
    world.turnTimes.clear();
    ui.onInput = {};
    ui.frames = 0;
    g_LibraryLogs.CloseLogs();
    // Played at one turn a frame up to turn 400, even where the recording goes a few turns
    // further.
    ASSERT_EQ(GetPacketRecorder().OpenForPlayback("ComponentRun", 1, int32_t(kTurns)), 1);
    EXPECT_EQ(Play(), nullptr);
    EXPECT_EQ(world.turnTimes.size(), size_t(kTurns)) << "the recorded turns up to the quit turn";
    EXPECT_EQ(ui.frames, int32_t(kTurns)) << "one turn a frame";
    const std::string log = environment.ReadMessageLog();
    EXPECT_EQ(log.find("Out Of Sync"), std::string::npos) << log;
    EXPECT_EQ(log.find("Gone Out Of Sync"), std::string::npos);
}

// A network source double: at its third packet the game ends with the
// host-silent text, as the network source does when the host goes quiet.
TEST_F(GameComponentTest, AMultiplayerGameEndedByTheNetworkShowsItsTextCentredForFiveSeconds)
{
    // Must outlive the text system, which is closed and has its folder taken away before this goes
    // out of scope.
    fixtures::TempDir texts;
    std::string why;
    ASSERT_EQ(tools::MakeEnglishLanguageFolder(std::filesystem::path(texts.Path()) / "English",
                                               tools::kDefaultFontFolder, &why),
              0)
        << why;
    // Folder and language have to be known before the text system is opened, because it reads its
    // texts from there.
    SetTextFolder(texts.Path().c_str());
    SetTextLanguageNameSource([] { return "English"; });
    ASSERT_EQ(OpenTextSystem(), 1);
    ASSERT_NE(GetText(kTextHostSilent), nullptr);

    GetSettings().Game.GameMode = 3;
    GameEndTextId = kTextSessionLost;  // left by an earlier game: cleared at the start
    network.onPacket = [this](TurnPacket&) {
        // Already at the first packet the id left by the earlier game must be gone; otherwise that
        // text could be shown for this game.
        EXPECT_NE(GameEndTextId, kTextSessionLost);
        if (network.packets == 3) {
            GameEndTextId = kTextHostSilent;
            world.SetGameOver(1);
        }
    };
    // Static so that the lambda can write to it without a capture. Without captures the lambda
    // converts to a plain function, and the same one can be given to Add and to Remove.
    static uint32_t lastPresent = 0;
    auto onPresent = [](int, void*, void*) -> int32_t {
        lastPresent = GetTimerMilliseconds();
        return 0;
    };
    // Overwritten at each present, so after the game it holds the time of the last one, the frame
    // with the text.
    EventDispatcher::Add(1, onPresent, nullptr);
    const CComponent* next = Play();
    EventDispatcher::Remove(1, onPresent, nullptr);
    const uint32_t end = GetTimerMilliseconds();
    CloseTextSystem();
    SetTextLanguageNameSource(nullptr);
    SetTextFolder(nullptr);

    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(network.packets, 3);
    // Can be exact because the clock is manual: after the text is presented, the five seconds'
    // wait is all that moves it.
    EXPECT_EQ(end - lastPresent, 5000u);
    platform::PresentedFrame frame;
    ASSERT_TRUE(platform::GetPresentedFrame(GetScreenWindow(), frame));
    // The box starts inside out, left at the frame's width and right at -1, so that the first lit
    // pixel sets all four sides. If nothing is lit, right stays below left and the ASSERT stops
    // the test before the centre is worked out.
    int32_t left = frame.width, right = -1, top = frame.height, bottom = -1;
    int32_t other = 0;
    int32_t white = 0;
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x) {
            // Drops the top byte, which is no colour, so that black compares equal to 0.
            const uint32_t pixel = frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)] & 0xFFFFFFu;
            if (pixel == 0)
                continue;
            // A pixel of 0x848284 splits into 132, 130 and 132; the channels differ by 2, so it
            // counts as grey.
            const int32_t r = int32_t(pixel >> 16), g = int32_t((pixel >> 8) & 0xFF), b = int32_t(pixel & 0xFF);
            // White text over black: greys only (within the rounding of
            // the 16-bit screen's five and six bits a channel).
            if (std::abs(r - g) > 8 || std::abs(g - b) > 8)
                ++other;
            white += pixel == 0xFFFFFFu;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, left) << "the text was drawn";
    EXPECT_EQ(other, 0);
    EXPECT_GT(white, 0);
    // The middle of the lit box against the middle of the 640 x 480 screen.
    EXPECT_NEAR((left + right) / 2.0, 320.0, 3.0);
    EXPECT_NEAR((top + bottom) / 2.0, 240.0, 6.0);
}

// The report's lines, exactly, from set counters and from none.
TEST(GameManagerReport, LinesAreGoldenAndAZeroDivisorCountsAsOne)
{
    std::string text;
    // The sink is a plain function without captures, so the string it adds to travels as the user
    // pointer.
    const LogMessageSinkSlot previous =
        SetThreadLogMessageSink([](const char* line, void* user) { *static_cast<std::string*>(user) += line; }, &text);
    PerformanceCounters& counters = GetPerformanceCounters();
    // The counters are global to the program; a full copy is kept and written back at the end.
    const PerformanceCounters saved = counters;

    CGameManager manager;
    manager.Running = 1;
    counters.Clear();
    // The navigation average is taken over the world turns and not over the calls: 90 / 4 = 22.5,
    // printed as 22. The others divide time by calls and also drop the fraction: 50 / 7 gives 7
    // and 10 / 3 gives 3.
    counters.NavigationCalls = 90;
    counters.ImpCalls = 7;
    counters.ImpTotalTime = 50;
    counters.ImpHighestTime = 12;
    counters.ComputerPlayerCalls = 3;
    counters.ComputerPlayerTotalTime = 10;
    counters.ComputerPlayerHighestTime = 6;
    // Four turns of 100 ms in all, so the average is 25 and the usages are 50 / 100 and 10 / 100.
    // The long frames are the 30 and 40 ms turns.
    for (uint32_t ms : {10u, 30u, 20u, 40u})
        counters.WorldTurns.Add(ms, kLongWorldTurnMs);
    for (uint32_t ms : {5u, 6u, 7u})
        counters.EngineFrames.Add(ms);
    manager.WritePerformanceReport();
    EXPECT_EQ(manager.Running, 0);
    EXPECT_EQ(text,
              "Navigation:\n"
              "  Calls:           90\n"
              "  Average:         22ms\n"
              "Imps:\n"
              "  Calls:            7\n"
              "  Total Time:      50ms\n"
              "  Highest:         12ms\n"
              "  Average:          7ms\n"
              "Computer Player:\n"
              "  Calls:            3\n"
              "  Total Time:      10ms\n"
              "  Highest:          6ms\n"
              "  Average:          3ms\n"
              "World Time:\n"
              "  Frames            4\n"
              "  Long Frames       2\n"
              "  Total Time      100ms\n"
              "  Highest          40ms\n"
              "  Average          25ms\n"
              "  Imp Usage:    50.00%\n"
              "  CP Usage:     10.00%\n"
              "Engine Time:\n"
              "  Frames           3\n"
              "  Total Time      18ms\n"
              "  Highest          7ms\n"
              "  Average          6ms\n");

    text.clear();
    // With the counters cleared there are no calls, turns or frames, so each average and usage
    // would divide by 0. Counted as 1, the divisor gives the total itself: 5, 9 and 2 ms.
    counters.Clear();
    counters.NavigationCalls = 5;
    counters.ImpTotalTime = 9;
    counters.ComputerPlayerTotalTime = 2;
    manager.WritePerformanceReport();
    // Each average is searched for together with the heading that follows it, since the label
    // alone appears in several sections and would not say which one matched.
    EXPECT_NE(text.find("  Average:          5ms\nImps:"), std::string::npos) << text;
    EXPECT_NE(text.find("  Average:          9ms\nComputer"), std::string::npos) << text;
    EXPECT_NE(text.find("  Average:          2ms\nWorld"), std::string::npos) << text;
    // The world time is 0 as well and counts as 1 ms: 9 / 1 is 900% and 2 / 1 is 200%. The usage
    // is not capped at 100.
    EXPECT_NE(text.find("  Imp Usage:   900.00%\n  CP Usage:    200.00%\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Average           0ms\n  Imp"), std::string::npos) << text;
    EXPECT_NE(text.find("Engine Time:\n  Frames           0\n  Total Time       0ms\n  Highest          0ms\n"
                        "  Average          0ms\n"),
              std::string::npos)
        << text;

    // Reached even when a check above has failed, because all of them are EXPECTs. The sink has to
    // go back before text is destroyed, since it writes into it.
    counters = saved;
    SetThreadLogMessageSink(previous.sink, previous.user);
}

} // namespace
