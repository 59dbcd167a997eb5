#pragma once
// The headless scenario driver: builds or loads a world without engine or
// window, runs it turn by turn, and records per turn the world's random
// seed, its checksum and a hash of its world log. Golden scenarios commit
// those records; two runs of the same scenario, at any optimisation level
// and with either compiler, must record the same values.
//
// It drives a world in one of two ways:
// - turn by turn (Attach/Build/Load, then RunTurn/Run): each turn's packet,
//   as AddCommand/SetPacket left it (damaged ones included), goes straight
//   to the world's ProcessGameTurn; for tests of the world's own rules;
// - as a game (StartGame/StartLevel, then RunFrame/RunFrames): the game
//   manager runs the game the way the game component does, with the local
//   turn source and a packet recorder, one CGameManager::RunFrame a frame on
//   a manual clock that moves one turn period a frame, so exactly one turn
//   runs each frame (a playback runs at 1 turn a frame). Commands given with
//   AddInput travel as player input does: queued on the game manager,
//   drained to the turn source, packed into the next turn packet. The game
//   can be recorded (RecordTo) or a recording played back (PlayBack),
//   and a scripted packet list can be written as a recording
//   (WriteScriptAsRecording) and played.
//
// Turn by turn it can also run in the save-and-reload mode: after a turn
// (once it is recorded) the world is saved, the old world is detached and
// destroyed, the file is read into a freshly made and attached world, and
// the game goes on with that world; the world saved again right after the
// load must give the same bytes. A field that a load neither reads nor
// resets thus starts from its constructed value, not from its running one.
// Comparing such a run with a plain one (FirstDivergence) shows what a
// saved game leaves out. The state that no saved game holds yet is carried
// from the old world to the fresh one by name (ReloadExceptions), never
// masked in the comparison.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/loop/GameManager.h"
#include "game/loop/LocalCommunication.h"
#include "game/loop/PacketRecorder.h"
#include "game/loop/TurnPacket.h"
#include "game/support/WorldTestSupport.h"
#include "game/world/World.h"
#include "platform/Clock.h"

namespace gametest {

struct TurnRecord {
    uint32_t Turn = 0;          // the game turn that ran
    uint32_t Seed = 0;          // GameSeed after the turn
    uint32_t Checksum = 0;      // ComputeChecksum after the turn
    uint64_t WorldLogHash = 0;  // hash of the world log written after the turn (0 when not taken)
    // Turn by turn: ProcessGameTurn's answer. As a game: RunFrame's (0 when
    // the game ended in that frame).
    int32_t StillInGame = 1;

    bool operator==(const TurnRecord&) const = default;
};

// A weekday afternoon (Wednesday 11 March 2026, 15:30:00): no clock notice
// falls in it, so golden scenarios do not depend on when they run.
platform::LocalDateTime FixedWeekdayAfternoon();

// What a reload into a fresh world carries over from the old world, each
// by name, because no saved game holds it. Each exception ends when the
// saved game comes to hold the field.
struct ReloadExceptions {
    // Each player's cap of the mana gain from its tiles (mana per second).
    // The map's load sums it afresh from the owned tiles' present terrain,
    // while play changes it only when a tile changes owner; the mana step
    // caps the gain with it. The saved game's list-order block now carries
    // it and a load gives it back, so carrying it over changes nothing;
    // off by default, kept for the tests that name it.
    bool MaxManaGainPerSecond = false;
    // The tag table's search hint. The saved game's list-order block holds
    // it now and a load gives it back, so carrying it over changes
    // nothing; kept for the tests that name it.
    bool TagHint = true;
};

// The reload cadence under the sanitizers: every turn for the first turns,
// then every tenth. The reloaded runs that are compared with their plain
// run record the same whatever the cadence; an instrumented build pays
// for every load many times over, and what it looks for (a bad read, a
// leak on the reload path) shows in the first turns.
// A scenario's second plain run (the same packets into a second world of
// the same process must give the same records) is left to the plain build
// too: under the sanitizers it runs the same code on the same data again,
// and a state carried over from the first world changes the records in
// either build.
#if defined(__SANITIZE_ADDRESS__)
#define DEEPS_SCENARIO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEEPS_SCENARIO_SANITIZED 1
#endif
#endif
#ifdef DEEPS_SCENARIO_SANITIZED
inline constexpr uint32_t kSanitizedReloadEveryTurnUntil = 60;
inline constexpr uint32_t kSanitizedReloadEveryN = 10;
#endif

class ScenarioDriver {
public:
    struct Options {
        int32_t GameMode = 1;
        int32_t FrontEndActive = 0;
        int32_t GenerateSpecials = 0;
        // The player number of this machine's player in a loaded level.
        int32_t LocalPlayerNumber = 3;
        platform::LocalDateTime Clock = FixedWeekdayAfternoon();
        bool HashWorldLog = true;
        // The world to drive; null makes a plain CWorld (tests pass a
        // derived world to add command handlers).
        std::unique_ptr<CWorld> World;
        // After every turn the thing block is saved, every thing removed
        // and the block read back as a saved game's reader does (with the
        // reading flag up, the tag hint reset, the links restored and the
        // forced id cleared), and saved again: the two blocks must be equal.
        // The rest of the world stays as it is. ReloadFailures counts the
        // turns at which a step failed or the blocks differed.
        bool ReloadThingsEveryTurn = false;
        // The hashed world log carries the thing manager's dump: the world
        // log writes it itself, so this asks for nothing more (kept for the
        // tests that set it).
        bool DumpThingsInWorldLog = false;
        // As a game: the level name a recording's header carries for a
        // built world (a loaded level or a playback sets its own).
        std::u16string LevelName = u"Scenario";
        // Makes the fresh world the save-and-reload mode reads each save
        // into; null makes a plain CWorld. A test that drives a derived
        // world gives a maker of the same kind.
        std::function<std::unique_ptr<CWorld>()> MakeWorld;
        // Reads each save back into the running world instead of a fresh
        // one (the older, weaker mode: a field the load forgets keeps its
        // running value). Only for a test that needs the same object.
        bool ReloadIntoSameWorld = false;
        // The state a saved game does not hold, carried over a reload.
        ReloadExceptions Exceptions;
        // The reload cadence: after every game turn up to this one, then
        // after every ReloadEveryNAfter-th turn, so that a long run stays
        // cheap. Under the sanitizers a run that carries the tag hint
        // (whose records do not depend on the cadence) reloads less often
        // still (kSanitizedReloadEveryTurnUntil), and so does the
        // things-only reload (ReloadThingsEveryTurn).
        uint32_t ReloadEveryTurnUntil = 500;
        uint32_t ReloadEveryNAfter = 10;
        // false for a run whose reloaded records do depend on the cadence
        // (a load that does not yet rebuild all that play left behind):
        // the sanitizers then keep its own cadence, so that its golden
        // values hold in both builds.
        bool CadenceFreeRecords = true;
    };

    ScenarioDriver();
    explicit ScenarioDriver(Options options);
    ~ScenarioDriver();
    ScenarioDriver(const ScenarioDriver&) = delete;
    ScenarioDriver& operator=(const ScenarioDriver&) = delete;

    // Attaches the world to the driver's game manager (with the engine,
    // player interface and turn source set beforehand, if any). The tag
    // hint is reset first, as at every game start. false when the attach
    // fails.
    bool Attach();
    // Builds a world in place of a level: attaches it, then lets the
    // builder create players, things and level state.
    bool Build(const std::function<void(ScenarioDriver&)>& builder);
    // Attaches the world and loads a level by name from the editor folder
    // of the install folder (Environment().Folder() "data/editor/Maps/");
    // false when either fails.
    bool Load(const char* levelName);

    // Makes player number (1..7) live; its tag, 0 on failure. Numbers 1 and
    // 2 also become the hero side and the neutral player.
    uint16_t CreatePlayer(int32_t number);
    void SetLocalPlayer(uint16_t tag) { m_world->LocalPlayerId = tag; }

    // Queues a command for the packet of a game turn.
    void AddCommand(uint32_t turn, const PlayerCommand& command);
    // Replaces the packet of a game turn as it stands (its count byte too).
    void SetPacket(uint32_t turn, const TurnPacket& packet);

    // Runs the packet of the current game turn and records the turn; the
    // game turn advances unless the game manager is paused.
    TurnRecord RunTurn();
    // Runs turns until count turns ran or the local player left.
    const std::vector<TurnRecord>& Run(int32_t count);
    // Called after each turn, before it is recorded.
    void SetAfterTurn(std::function<void(ScenarioDriver&)> hook) { m_afterTurn = std::move(hook); }

    const std::vector<TurnRecord>& Records() const { return m_records; }

    // The save-and-reload mode (turn by turn; a loaded level only: the
    // load reads the level again by the game settings' level name, which
    // Load sets). Each fault is one line: the turn, and what failed (the
    // save, the load, or the first byte where the save after the load
    // differs from the one before it).
    void SetSaveAndReload(bool on) { m_saveAndReload = on; }
    const std::vector<std::string>& SaveReloadFaults() const { return m_saveReloadFaults; }
    // Saves the world to a file of the environment's folder, reads it back
    // (into a fresh world unless the options ask for the same one) and
    // saves again; "" when both saves are equal, else the fault.
    std::string SaveAndReload();
    // Whether the save-and-reload mode reloads after the given game turn
    // under the options' cadence.
    bool ReloadsAfterTurn(uint32_t turn) const;
    bool ReloadsThingsAfterTurn(uint32_t turn) const;
    // How many reloads the save-and-reload mode made.
    int32_t ReloadsMade() const { return m_reloadsMade; }
    // The first turn and field where two runs differ ("" when they agree
    // over the turns both ran, and ran as many).
    static std::string FirstDivergence(const std::vector<TurnRecord>& expected, const std::vector<TurnRecord>& actual);
    // The 64-bit FNV-1a hash of the world's world log, written through the
    // hashing sink.
    static uint64_t HashWorldLog(CWorld& world);
    // A 64-bit FNV-1a hash of every field of every record.
    static uint64_t Fingerprint(const std::vector<TurnRecord>& records);
    // Records first .. first + count - 1, cut at the end of the run.
    static std::vector<TurnRecord> Slice(const std::vector<TurnRecord>& records, size_t first, size_t count);
    // The fingerprint of each whole block of `block` records (a last,
    // shorter block is left out).
    static std::vector<uint64_t> BlockFingerprints(const std::vector<TurnRecord>& records, size_t block);
    // Block fingerprints as a C++ array literal, three to a line, for a
    // failure message to be pasted back as the golden values.
    static std::string BlocksLiteral(const std::vector<uint64_t>& blocks);

    // ---- As a game ----

    // The engine interface and the local player's interface the game
    // attaches (none by default).
    void SetEngine(CEngineInterface* engine) { m_engine = engine; }
    void SetPlayerInterface(CPlayerInterface* playerInterface) { m_playerInterface = playerInterface; }
    // Records the game's turn packets into the recording of that name (in
    // "PacketRecord" of the install folder); before the game starts. With
    // the settings' UseChecksum each packet carries the world's checksum.
    bool RecordTo(const char* name);
    // Plays the recording of that name back at 1 turn a frame, from the
    // game's first turn; before the game starts. Its header's level name
    // becomes the game settings' level name (what StartLevel then loads).
    // A quit turn ends the game when the game turn reaches it.
    bool PlayBack(const char* name, int32_t quitTurn = 0);
    // Writes the scripted packet list as a recording of that name: record
    // t is the packet given for turn t (AddCommand/SetPacket; an empty one
    // where none was given), for t = 1 to turns, with the level name of
    // the options and no seed or checksum. A playback runs record t as the
    // t-th turn, so a pause shifts nothing. False when a packet holds more
    // than 16 commands or the file cannot be written.
    bool WriteScriptAsRecording(const char* name, int32_t turns);

    // Starts a game as the game component does: the game manager's
    // StartGame, the tag hint reset, the turn source, the engine (when
    // set) and the world attached; then the builder makes the world's
    // players, things and level state in place of a level; then the player
    // interface (when set) for the world's local player, and the turn
    // clock. False when an attach fails.
    bool StartGame(const std::function<void(ScenarioDriver&)>& builder = {});
    // The same with a level loaded by name in place of the builder (null:
    // the game settings' level name, as a playback sets it).
    bool StartLevel(const char* levelName = nullptr);
    // Queues a command as player input before the given frame (1 is the
    // game's first); it reaches the world in that frame's turn. At most 32
    // a frame: the game manager's ring refuses more.
    void AddInput(int32_t frame, const PlayerCommand& command);
    // One frame: the clock moves one turn period on (not before the first
    // frame), the frame's input is queued, CGameManager::RunFrame runs with
    // the window active, and the turn that ran is recorded. RunFrame's
    // answer.
    int32_t RunFrame();
    // Runs frames until count ran or the game ended.
    const std::vector<TurnRecord>& RunFrames(int32_t count);
    // Detaches everything in the game component's order and closes the
    // recorder; the destructor does it too.
    void EndGame();

    // Reads a saved game into a fresh attached world in place of the
    // driven one (attaching first when nothing is), carrying over only the
    // named exceptions; the fault, or "". The game goes on from the saved
    // turn.
    std::string ReadSavedGame(const std::string& path);

    // The world being driven. The save-and-reload mode replaces it after a
    // reload: take it again after running turns, never keep a reference.
    CWorld& World() { return *m_world; }
    int32_t ReloadFailures() const { return m_reloadFailures; }
    // One save, remove, load and save of the thing block as above; true
    // when every step succeeded and both blocks are equal.
    bool ReloadThings();
    CGameManager& Manager() { return m_manager; }
    WorldEnvironment& Environment() { return m_environment; }
    int32_t FramesRun() const { return m_frame; }
    PacketRecorder& Recorder() { return m_recorder; }
    CLocalCommunication& TurnSource();

private:
    void RecordTurn(TurnRecord& record);
    std::unique_ptr<CWorld> MakeFreshWorld() const;
    // Detaches and destroys the world, reads the saved game at path into a
    // fresh attached one and carries the named exceptions over; the fault,
    // or "".
    std::string ReadIntoFreshWorld(const std::string& path);
    bool AttachForGame(const char16_t* levelName);

    WorldEnvironment m_environment;
    Options m_options;
    std::unique_ptr<CWorld> m_world;
    CGameManager m_manager;
    std::map<uint32_t, TurnPacket> m_packets;
    std::vector<TurnRecord> m_records;
    std::function<void(ScenarioDriver&)> m_afterTurn;
    bool m_attached = false;
    bool m_saveAndReload = false;
    int32_t m_reloadsMade = 0;
    std::vector<std::string> m_saveReloadFaults;
    int32_t m_reloadFailures = 0;
    // As a game.
    class CountingTurnSource;
    std::unique_ptr<CountingTurnSource> m_turnSource;
    PacketRecorder m_recorder;
    CEngineInterface* m_engine = nullptr;
    CPlayerInterface* m_playerInterface = nullptr;
    std::optional<platform::ManualClock> m_clock;
    std::multimap<int32_t, PlayerCommand> m_input;
    int32_t m_frame = 0;
    bool m_gameStarted = false;
    // Settings the driver changes, restored afterwards.
    int32_t m_savedGameMode = 0;
    int32_t m_savedFrontEnd = 0;
    int32_t m_savedSpecials = 0;
    int32_t m_savedLocalPlayer = 0;
    int32_t m_savedExit = 0;
    int32_t m_savedProgramFileStamp = 1;
    int32_t m_savedLoadSavedGame = 0;
    std::u16string m_savedLevelName;
    std::string m_savedSavePath;
};

} // namespace gametest
