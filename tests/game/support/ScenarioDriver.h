#pragma once
// The headless scenario driver: builds or loads a world without engine or
// window, feeds it turn packets in their memory form, runs N game turns the
// way the game manager's turn loop does, and records per turn the world's
// random seed, its checksum and a hash of its world log. Golden scenarios
// commit those records; two runs of the same scenario, at any optimisation
// level and with either compiler, must record the same values.
//
// Later issues extend it: loading a level by name, turn-packet recordings,
// the save-and-reload-every-turn mode. The hooks for them are the
// World()/Manager() accessors and the per-turn callback.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "game/loop/GameManager.h"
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
    int32_t StillInGame = 1;    // ProcessGameTurn's answer

    bool operator==(const TurnRecord&) const = default;
};

// A weekday afternoon (Wednesday 11 March 2026, 15:30:00): no clock notice
// falls in it, so golden scenarios do not depend on when they run.
platform::LocalDateTime FixedWeekdayAfternoon();

class ScenarioDriver {
public:
    struct Options {
        int32_t GameMode = 1;
        int32_t FrontEndActive = 0;
        int32_t GenerateSpecials = 0;
        platform::LocalDateTime Clock = FixedWeekdayAfternoon();
        bool HashWorldLog = true;
        // The world to drive; null makes a plain CWorld (tests pass a
        // derived world to add command handlers).
        std::unique_ptr<CWorld> World;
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
    // Attaches the world and loads a level by name from the install folder
    // (Environment().Folder()); false when either fails. Levels load once
    // the level-loading code exists.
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
    // A 64-bit FNV-1a hash of every field of every record.
    static uint64_t Fingerprint(const std::vector<TurnRecord>& records);

    CWorld& World() { return *m_world; }
    CGameManager& Manager() { return m_manager; }
    WorldEnvironment& Environment() { return m_environment; }

private:
    uint64_t HashNewWorldLog();

    WorldEnvironment m_environment;
    Options m_options;
    std::unique_ptr<CWorld> m_world;
    CGameManager m_manager;
    std::map<uint32_t, TurnPacket> m_packets;
    std::vector<TurnRecord> m_records;
    std::function<void(ScenarioDriver&)> m_afterTurn;
    size_t m_logOffset = 0;
    bool m_attached = false;
    // Settings the driver changes, restored afterwards.
    int32_t m_savedGameMode = 0;
    int32_t m_savedFrontEnd = 0;
    int32_t m_savedSpecials = 0;
    int32_t m_savedExit = 0;
};

} // namespace gametest
