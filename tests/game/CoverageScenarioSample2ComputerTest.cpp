// The computer player on the level of many rooms, "Sample2", played as a
// custom game with no command from outside: players 3, 4 and 5 all play by
// their computer players (player 3 by preset 0, player 4 by preset 1 from
// its custom game's slot, player 5, with no portal and angry creatures, by
// preset 2), so that the computer player's care of a domain it did not lay
// out runs against every kind of room: its prisoners and what it does with
// them, its torture room and temple, its angry and unhappy creatures, its
// workers and the rooms it adds, while the level's heroes patrol, wait and
// explore. The run's last record and fingerprint are golden: they move when
// a rule the computer players follow on such a domain moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "game/players/ComputerPlayer.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/Sample2Level.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace coveragesample2computer {

constexpr int32_t kShortTurns = 300;
#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kTurns = kShortTurns;
#else
constexpr int32_t kTurns = 2000;
#endif

// The custom game's slots, a setting of the whole program, restored after
// the run.
class Sample2Slots {
public:
    Sample2Slots()
    {
        int32_t* kinds = GetSettings().Game.ComputerPlayerKinds;
        std::copy(kinds, kinds + kSlots, m_saved.begin());
        kinds[tools::kSample2East] = 1;
        kinds[tools::kSample2Portalless] = 2;
    }
    ~Sample2Slots()
    {
        int32_t* kinds = GetSettings().Game.ComputerPlayerKinds;
        std::copy(m_saved.begin(), m_saved.end(), kinds);
    }

private:
    static constexpr size_t kSlots = sizeof(CGameSettings::ComputerPlayerKinds) / sizeof(int32_t);
    std::array<int32_t, kSlots> m_saved{};
};

struct Sample2Run {
    std::vector<TurnRecord> records;
    int32_t computerPlayersOn = 0;
};

Sample2Run PlaySample2()
{
    Sample2Slots slots;
    ScenarioDriver::Options options;
    options.GameMode = 2;
    ScenarioDriver driver(std::move(options));
    Sample2Run run;
    if (!tools::MakeSample2LevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSample2LevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    if (CPlayer* west = driver.World().Players.GetPlayerByNumber(tools::kSample2West)) {
        west->TurnComputerPlayerOn();
        west->SetComputerPlayerPreset(0);
    }
    for (int32_t number : {tools::kSample2West, tools::kSample2East, tools::kSample2Portalless})
        if (const CPlayer* player = driver.World().Players.GetPlayerByNumber(number))
            run.computerPlayersOn += player->ComputerPlayerOn ? 1 : 0;
    run.records = driver.Run(kTurns);
    return run;
}

uint64_t ShortFingerprint(const std::vector<TurnRecord>& records)
{
    const size_t n = std::min(records.size(), size_t(kShortTurns));
    return ScenarioDriver::Fingerprint(std::vector<TurnRecord>(records.begin(), records.begin() + n));
}

} // namespace coveragesample2computer

TEST(CoverageScenario, Sample2ThreeComputerPlayersKeepEveryKindOfRoom)
{
    using namespace coveragesample2computer;
    const Sample2Run run = PlaySample2();
    ASSERT_EQ(run.records.size(), size_t(kTurns));
    EXPECT_EQ(run.computerPlayersOn, 3);
    // Golden values: they move when a rule the computer players follow on
    // such a domain moves.
    EXPECT_EQ(ShortFingerprint(run.records), 1238307047804367383ull);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(run.records.back().Checksum, 2064913251u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(run.records), 16445619416294361591ull);
#endif
}
