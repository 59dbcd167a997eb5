// The hero invasion of the second sample level "Sample2": its triggers
// bring four parties in over the first minute and a half (raiders of player
// 3's rooms, thieves of its gold, trap breakers walking to its heart past
// its traps, and sappers shut in a pocket of earth who must dig their way
// out to break player 5's wall), and the level runs 4,000 turns with no
// command. The raiders strike rooms, a thief takes gold, the sapper digs
// its way out and its party strikes the wall, and a trap breaker takes a
// trap apart; each is counted, asserted and shown with the run. The
// per-turn records (seed, checksum, world-log hash) are golden: a
// fingerprint of each block of 100 turns, the records of every 500th turn
// and the last, and a fingerprint of all (under the sanitizers the first
// 1,500 turns are held to theirs); two runs give the same records.
//
// The golden values live in Sample2InvasionScenarioGolden.inc. They change
// only when a rule the heroes or the level follow changes on purpose, or
// Sample2's data. To re-record them, run the golden test with
// DEEPS_WRITE_GOLDEN set to the path of that file (in a plain build), and
// say in the commit why they moved.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/ScenarioGolden.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/world/World.h"
#include "tools/Sample2Level.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace sample2invasion {

using gametest::GoldenSample;

#include "Sample2InvasionScenarioGolden.inc"

constexpr int32_t kTurns = 4000;
// Under the sanitizers the runs stop after the first 1,500 turns and are
// held to the golden values of those turns (and the golden test's second
// run is left to the plain build).
#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kRunTurns = 1500;
#else
constexpr int32_t kRunTurns = kTurns;
#endif
constexpr size_t kBlockRecords = 100;
constexpr size_t kSampleEvery = 500;

// What the heroes were seen doing.
constexpr int32_t kInstanceStrikeRoom = 11;
constexpr int32_t kInstanceStrikeWall = 9;
constexpr int32_t kStateTunnel = 186;
constexpr int32_t kStateDisarmPrepare = 205;
constexpr int32_t kStateDisarmWork = 206;
constexpr int32_t kInstanceDig = 1;
constexpr int32_t kInstanceDigGold = 2;
constexpr uint8_t kBreakableTrap = 6;
constexpr uint8_t kThiefJobs[] = {13, 14, 17, 25};
// The invading parties' indices (the level's own heroes carry party 0).
constexpr uint8_t kFirstParty = 1;
constexpr uint8_t kLastParty = 4;

struct Events {
    int32_t heroesArrived = 0;     // the most party members seen at once
    int32_t roomStrikes = 0;       // turns a hero struck a room
    int32_t wallStrikes = 0;       // turns a hero struck a wall
    int32_t thefts = 0;            // thieves seen holding gold or carrying loot
    int32_t tunnelTurns = 0;       // turns a hero was seen in the tunnelling state
    std::set<std::pair<int32_t, int32_t>> tunnelTiles;   // tiles a tunneller dug at (column, row)
    int32_t disarmTurns = 0;       // turns a hero worked at a trap
    int32_t trapsAtStart = -1;     // player 3's breakable traps
    int32_t trapsAtEnd = 0;
    std::map<int32_t, int32_t> stateTurns;   // party members' turns by state
};

struct InvasionRun {
    std::vector<TurnRecord> records;
    Events events;
};

int32_t CountBreakableTraps(CWorld& world)
{
    int32_t count = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingTrap], &CThing::TypeNode, [&](CThing* thing) {
        const CTrap* trap = static_cast<const CTrap*>(thing);
        if (trap->TypeId == kBreakableTrap)
            ++count;
    });
    return count;
}

void Observe(CWorld& world, Events& e, std::set<uint16_t>& thieves)
{
    int32_t members = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        if (thing->PlayerId != GoodPlayerId)
            return;
        const CCreature& c = *static_cast<const CCreature*>(thing);
        if (c.PartyId < kFirstParty || c.PartyId > kLastParty)
            return;
        ++members;
        ++e.stateTurns[c.State.CurrentState];
        if (c.Instance.Type == kInstanceStrikeRoom)
            ++e.roomStrikes;
        if (c.Instance.Type == kInstanceStrikeWall)
            ++e.wallStrikes;
        if (c.State.CurrentState == kStateTunnel) {
            ++e.tunnelTurns;
            if (c.Instance.Type == kInstanceDig || c.Instance.Type == kInstanceDigGold)
                e.tunnelTiles.insert({c.Instance.Target.x >> 12, c.Instance.Target.y >> 12});
        }
        if (c.State.CurrentState == kStateDisarmWork)
            ++e.disarmTurns;
        bool thief = false;
        for (uint8_t job : kThiefJobs)
            thief = thief || c.GoodJob == job;
        if (thief && (c.GoldHeld > 0 || c.CarryingId != 0) && thieves.insert(c.TagId).second)
            ++e.thefts;
    });
    e.heroesArrived = std::max(e.heroesArrived, members);
    const int32_t traps = CountBreakableTraps(world);
    if (e.trapsAtStart < 0)
        e.trapsAtStart = traps;
    e.trapsAtEnd = traps;
}

InvasionRun RunScenario(int32_t turns)
{
    ScenarioDriver::Options options;
    options.LocalPlayerNumber = tools::kSample2West;
    ScenarioDriver driver(std::move(options));
    InvasionRun run;
    if (!tools::MakeSample2LevelFiles(tools::Sample2Invasion::kWith).WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSample2LevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    std::set<uint16_t> thieves;
    driver.SetAfterTurn([&](ScenarioDriver& d) { Observe(d.World(), run.events, thieves); });
    run.records = driver.Run(turns);
    return run;
}

const gametest::GoldenFormat kGoldenFormat{"Sample2InvasionScenarioTest", kBlockRecords, kSampleEvery, true};

bool WriteGolden(const char* path, const std::vector<TurnRecord>& records)
{
    return gametest::WriteScenarioGolden(path, kGoldenFormat, records);
}

void ExpectGolden(const std::vector<TurnRecord>& records)
{
    gametest::ExpectScenarioGolden(
        records, gametest::MakeGoldenValues(kGoldenRecordCount, kGoldenBlocks, kGoldenSamples, kGoldenFingerprint),
        kGoldenFormat);
}

std::string Describe(const Events& e)
{
    return "heroes " + std::to_string(e.heroesArrived) + " room strikes " + std::to_string(e.roomStrikes) +
           " wall strikes " + std::to_string(e.wallStrikes) + " thefts " + std::to_string(e.thefts) + " tunnel " +
           std::to_string(e.tunnelTurns) + " dug " + std::to_string(e.tunnelTiles.size()) + " disarm " +
           std::to_string(e.disarmTurns) + " traps " +
           std::to_string(e.trapsAtStart) + " -> " + std::to_string(e.trapsAtEnd) + " | states " + [&] {
               std::string text;
               for (const auto& [state, count] : e.stateTurns)
                   text += std::to_string(state) + ":" + std::to_string(count) + " ";
               return text;
           }();
}

} // namespace sample2invasion

TEST(Sample2InvasionScenario, PartiesArriveByTriggersRaidStealAndTunnelGoldenAndTheRunRepeats)
{
    using namespace sample2invasion;
    if (const char* path = std::getenv("DEEPS_WRITE_GOLDEN")) {
        const InvasionRun plain = RunScenario(kTurns);
        ASSERT_TRUE(WriteGolden(path, plain.records)) << path;
        GTEST_SKIP() << "golden values written to " << path << "\n" << Describe(plain.events);
    }
    const InvasionRun first = RunScenario(kRunTurns);
    ASSERT_EQ(first.records.size(), size_t(kRunTurns));
    const Events& e = first.events;
    SCOPED_TRACE(Describe(e));
    // The four parties (nine heroes) came in by the level's triggers.
    EXPECT_EQ(e.heroesArrived, 9);
    // The raiders struck player 3's rooms, a thief took gold and the
    // sapper set about tunnelling out of its pocket.
    EXPECT_GT(e.roomStrikes, 0);
    EXPECT_GT(e.thefts, 0);
    EXPECT_GT(e.tunnelTurns, 0);
    // The sapper dug at least one tile of its tunnel and its party struck
    // player 5's wall.
    EXPECT_GE(e.tunnelTiles.size(), 1u);
    EXPECT_GT(e.wallStrikes, 0);
    // A trap breaker faced a trap, worked at it, and a trap is gone.
    EXPECT_GT(e.stateTurns.count(kStateDisarmPrepare) ? e.stateTurns.at(kStateDisarmPrepare) : 0, 0);
    EXPECT_GT(e.disarmTurns, 0);
    EXPECT_LT(e.trapsAtEnd, e.trapsAtStart);
    ExpectGolden(first.records);

#ifndef DEEPS_SCENARIO_SANITIZED
    // The second run is left to the plain build: under the sanitizers it
    // runs the same code on the same data again.
    const InvasionRun second = RunScenario(kRunTurns);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(first.records, second.records), "");
#endif
}
