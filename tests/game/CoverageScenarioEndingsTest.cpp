// Each way a game of Sample1 can end, in each game mode: a player's heart
// is broken by the other player (it is beaten: its rooms turn to ruins and
// its creatures are sent away, and, but on a campaign level, the last
// player standing wins) or by the heroes (it has lost), or player 3 is
// declared the winner (the others lose) or the loser, on a campaign level,
// a skirmish, a multiplayer game and a pet dungeon. Each ending comes at
// turn 20 (a blow to the heart between two turns, or a packet) and the
// game runs on to turn 120, so that the defeat's and the victory's turns
// play too. Each run's players' results are held, and its last record and
// fingerprint are golden: they move when a rule of a game's end moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace coverageendings {

constexpr int32_t kTurns = 120;
constexpr uint32_t kEndingTurn = 20;

// The commands of the world that end a game (their packet form); 0 for a
// blow that breaks a heart.
constexpr int32_t kHeartBroken = 0;
constexpr int32_t kWinLevel = 84;
constexpr int32_t kLoseLevel = 85;
// More than any heart's health.
constexpr int32_t kBlow = 1 << 24;

struct EndingCase {
    const char* name;
    int32_t mode;        // 1 campaign, 2 skirmish, 3 multiplayer, 4 pet dungeon
    int32_t command;
    int32_t byPlayer;    // the number of the player whose packet or blow ends the game (1: the heroes)
    int32_t victim;      // the number of the player whose heart is broken
    int32_t status3;     // the players' results at the end
    int32_t status4;
    uint32_t checksum;   // golden: the last record's checksum and the run's fingerprint
    uint64_t fingerprint;
};

struct EndingRun {
    std::vector<TurnRecord> records;
    int32_t status[2] = {-1, -1};
};

EndingRun PlayEnding(const EndingCase& c)
{
    ScenarioDriver::Options options;
    options.GameMode = c.mode;
    ScenarioDriver driver(std::move(options));
    EndingRun run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CPlayer* by = driver.World().FindLivePlayerByNumber(c.byPlayer);
    if (!by) {
        ADD_FAILURE() << "no player " << c.byPlayer;
        return run;
    }
    if (c.command != kHeartBroken) {
        driver.AddCommand(kEndingTurn, commandtest::MakeCommand(c.command, by->TagId));
    } else {
        const uint16_t breaker = by->TagId;
        const int32_t victim = c.victim;
        driver.SetAfterTurn([breaker, victim](ScenarioDriver& d) {
            if (d.World().GetGameTurn() != kEndingTurn)
                return;
            if (CPlayer* player = d.World().FindLivePlayerByNumber(victim))
                player->DamageDungeonHeart(-kBlow, breaker);
        });
    }
    driver.Run(kTurns);
    run.records = driver.Records();
    for (int32_t i = 0; i < 2; ++i) {
        const CPlayer* player = driver.World().FindLivePlayerByNumber(i == 0 ? 3 : 4);
        run.status[i] = player ? player->Status : -1;
    }
    return run;
}

// Statuses: 0 playing, 1 beaten, 2 won, 3 lost.
const EndingCase kEndings[] = {
    {"campaign, player 3 breaks player 4's heart", 1, kHeartBroken, 3, 4, 0, 1, 713314146u, 539194014963006987ull},
    {"campaign, player 4 breaks player 3's heart", 1, kHeartBroken, 4, 3, 1, 0, 3109244563u, 12573638317871282429ull},
    {"campaign, the heroes break player 3's heart", 1, kHeartBroken, 1, 3, 3, 0, 3109234422u, 14213971437119498914ull},
    {"campaign, player 3 wins", 1, kWinLevel, 3, 0, 2, 0, 862548692u, 4863799909448896840ull},
    {"campaign, player 3 loses", 1, kLoseLevel, 3, 0, 3, 0, 862548691u, 5019518094274007525ull},
    {"skirmish, player 4 breaks player 3's heart", 2, kHeartBroken, 4, 3, 1, 2, 3383876272u, 12711206670098717601ull},
    {"skirmish, player 3 wins", 2, kWinLevel, 3, 0, 2, 3, 1853659332u, 7603646770586413834ull},
    {"multiplayer, the heroes break player 4's heart", 3, kHeartBroken, 1, 4, 2, 3, 681642779u, 11491664797743185742ull},
    {"pet dungeon, player 3 wins", 4, kWinLevel, 3, 0, 2, 0, 1911552587u, 8177762259564508182ull},
    {"pet dungeon, player 3 loses", 4, kLoseLevel, 3, 0, 3, 0, 862548691u, 5019518094274007525ull},
};

} // namespace coverageendings

TEST(CoverageScenario, Sample1EndsInEachWayInEachGameMode)
{
    using namespace coverageendings;
    for (const EndingCase& c : kEndings) {
        SCOPED_TRACE(c.name);
        const EndingRun run = PlayEnding(c);
        ASSERT_EQ(run.records.size(), size_t(kTurns));
        EXPECT_EQ(run.status[0], c.status3);
        EXPECT_EQ(run.status[1], c.status4);
        EXPECT_EQ(run.records.back().Checksum, c.checksum);
        EXPECT_EQ(ScenarioDriver::Fingerprint(run.records), c.fingerprint);
    }
}
