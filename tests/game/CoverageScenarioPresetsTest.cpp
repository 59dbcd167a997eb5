// The computer player under each of its presets: the level "Duel1" played
// as a custom game, with no command from outside, four times, each time
// with both players' computer players on presets the Duel1 scenario does
// not play (player 3 takes the first of a pair after the load, player 4
// the second from its custom game's slot): presets 1 and 2, 3 and 4, 5 and
// 6, 7 and 8. The presets differ in how big and how far apart they build
// rooms, whether they dig corridors straight or round, when and whether
// they attack, how they use traps and doors, and which spells they prefer;
// each run plays its pair's choices over the first part of a game: the
// workers' first digging and claiming and, for presets 1 to 4, the first
// rooms (presets 5 to 8 have laid out none by then).
// The last record and the fingerprint of each run are golden: they move
// when a rule the computer players follow moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "game/players/ComputerPlayer.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/Duel1Level.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace coveragepresets {

// Under the sanitizers the runs stop after their first kShortTurns turns,
// whose fingerprint both builds hold.
constexpr int32_t kShortTurns = 300;
#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kLongTurns = kShortTurns;
constexpr int32_t kTurns = kShortTurns;
#else
// Presets 1 to 4 lay out their first rooms within 3,000 turns; presets 5
// to 8 are still digging then, and their first 1,500 turns play it.
constexpr int32_t kLongTurns = 3000;
constexpr int32_t kTurns = 1500;
#endif

uint64_t ShortFingerprint(const std::vector<TurnRecord>& records)
{
    const size_t n = std::min(records.size(), size_t(kShortTurns));
    return ScenarioDriver::Fingerprint(std::vector<TurnRecord>(records.begin(), records.begin() + n));
}

// The custom game's slots, a setting of the whole program, restored after
// the run.
class PresetSlots {
public:
    explicit PresetSlots(int32_t eastPreset)
    {
        int32_t* kinds = GetSettings().Game.ComputerPlayerKinds;
        std::copy(kinds, kinds + kSlots, m_saved.begin());
        kinds[tools::kDuel1East] = eastPreset;
    }
    ~PresetSlots()
    {
        int32_t* kinds = GetSettings().Game.ComputerPlayerKinds;
        std::copy(m_saved.begin(), m_saved.end(), kinds);
    }

private:
    static constexpr size_t kSlots = sizeof(CGameSettings::ComputerPlayerKinds) / sizeof(int32_t);
    std::array<int32_t, kSlots> m_saved{};
};

struct PresetRun {
    std::vector<TurnRecord> records;
    int32_t rooms[2] = {0, 0};   // rooms each player holds at the end
};

PresetRun PlayPresets(int32_t westPreset, int32_t eastPreset, int32_t turns)
{
    PresetSlots slots(eastPreset);
    ScenarioDriver::Options options;
    options.GameMode = 2;
    ScenarioDriver driver(std::move(options));
    PresetRun run;
    if (!tools::MakeDuel1LevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kDuel1LevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CPlayer* west = driver.World().Players.GetPlayerByNumber(tools::kDuel1West);
    EXPECT_TRUE(west && west->ComputerPlayer);
    if (west) {
        EXPECT_EQ(west->SetComputerPlayerPreset(westPreset), 1);
    }
    driver.Run(turns);
    run.records = driver.Records();
    for (int32_t side = 0; side < 2; ++side) {
        CPlayer* player = driver.World().Players.GetPlayerByNumber(side == 0 ? tools::kDuel1West : tools::kDuel1East);
        if (player)
            WalkTagList<CRoom>(player->RoomList, &CRoom::PlayerNode, [&](CRoom*) { ++run.rooms[side]; });
    }
    return run;
}

} // namespace coveragepresets

using coveragepresets::PlayPresets;
using coveragepresets::PresetRun;

TEST(CoverageScenario, Duel1ComputerPlayersOfPresetsOneToEightBuildTheirDomains)
{
    using coveragepresets::kLongTurns;
    using coveragepresets::kTurns;
    const PresetRun runs[4] = {PlayPresets(1, 2, kLongTurns), PlayPresets(3, 4, kLongTurns),
                               PlayPresets(5, 6, kTurns), PlayPresets(7, 8, kTurns)};
    ASSERT_EQ(runs[0].records.size(), size_t(kLongTurns));
    ASSERT_EQ(runs[1].records.size(), size_t(kLongTurns));
    ASSERT_EQ(runs[2].records.size(), size_t(kTurns));
    ASSERT_EQ(runs[3].records.size(), size_t(kTurns));
#ifndef DEEPS_SCENARIO_SANITIZED
    // Rooms held at the end, the heart included: presets 1 and 2 build
    // most, 3 and 4 a treasury and a lair each, 5 to 8 none yet.
    const int32_t rooms[4][2] = {{runs[0].rooms[0], runs[0].rooms[1]}, {runs[1].rooms[0], runs[1].rooms[1]},
                                 {runs[2].rooms[0], runs[2].rooms[1]}, {runs[3].rooms[0], runs[3].rooms[1]}};
    const int32_t expected[4][2] = {{3, 11}, {3, 3}, {1, 1}, {1, 1}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rooms[i][0], expected[i][0]) << "run " << i;
        EXPECT_EQ(rooms[i][1], expected[i][1]) << "run " << i;
    }
#endif
    // Golden values: they move when a rule the computer players follow
    // under these presets moves.
    using coveragepresets::ShortFingerprint;
    EXPECT_EQ(ShortFingerprint(runs[0].records), 8228053699307669305ull);
    EXPECT_EQ(ShortFingerprint(runs[1].records), 5528213988766361943ull);
    EXPECT_EQ(ShortFingerprint(runs[2].records), 4410346016997953426ull);
    EXPECT_EQ(ShortFingerprint(runs[3].records), 6011541786738840978ull);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(runs[0].records.back().Checksum, 423587560u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(runs[0].records), 13878971241029977191ull);
    EXPECT_EQ(runs[1].records.back().Checksum, 2103969576u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(runs[1].records), 16467121306481772567ull);
    EXPECT_EQ(runs[2].records.back().Checksum, 218040680u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(runs[2].records), 934127407921088773ull);
    EXPECT_EQ(runs[3].records.back().Checksum, 4111747264u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(runs[3].records), 15413779062359424091ull);
#endif
}
