// Player 3 tags work for its workers on Sample1 at turn 2 by packets alone:
// a block of earth east of its walls (command 40), the gold seam by one
// click (command 42) and its own door's tile (command 40 on a door-flagged
// tile, a door job). The workers then dig, mine, claim, reinforce and haul
// for 2,000 turns, hastening and teleporting with their spells as they set
// off; the run asserts that they dig, mine, claim, hasten and teleport,
// reinforce a worn wall of their own to full health and convert player 4's
// floor.
// The per-turn seeds, checksums and world-log hashes are golden, as a
// fingerprint of every 100-turn block, samples and the whole run; the
// same run saved and read into a fresh world after every turn
// saves the same bytes again after each load and holds golden values of
// its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ThingManager.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

namespace workertagscenario {

using gametest::ScenarioDriver;
using gametest::TurnRecord;

constexpr int32_t kTurns = 2000;
constexpr int32_t kBlock = 100;
constexpr uint32_t kTagTurn = 2;
// The earth block east of player 3's wall ring, beside the corridor.
constexpr int32_t kBlockTiles[4] = {14, 10, 16, 12};
constexpr int32_t kSeamColumn = 27, kSeamRow = 6;
// Earth between the chamber's north-east corner and the seam.
constexpr int32_t kPathTiles[4] = {25, 8, 25, 10};

struct Outcome {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    int32_t tasksAfterTagging = 0;   // the most dig, seam and door tasks at once
    int32_t earthDug = 0;        // tiles of the block no longer solid at the end
    int32_t goldMined = 0;
    int32_t mostBusyWorkers = 0; // workers of player 3 on a tile job in one turn
    int32_t mostClaimed = 0;     // most tiles of claimed floor player 3 held beyond its domain
    int32_t teleports = 0;       // turns a worker vanished in
    int32_t speedCasts = 0;      // turns a worker's speed spell was cast in
    int32_t wornWallsMended = 0; // most of player 3's worn walls at full health at once
    int32_t rivalFloorTaken = 0; // most tiles of player 4's floor no longer its own at once
};

PlayerCommand Command(int32_t type, uint16_t player, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
{
    PlayerCommand command;
    command.Type = type;
    command.Player = player;
    command.Param1 = p1;
    command.Param2 = p2;
    command.Param3 = p3;
    return command;
}

int32_t TileWord(int32_t x, int32_t y) { return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); }

Outcome RunScenario(bool saveAndReload, int32_t turns = kTurns)
{
    ScenarioDriver::Options options;
    options.ReloadEveryTurnUntil = kTurns;
    ScenarioDriver driver(std::move(options));
    Outcome run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    const uint16_t me = driver.World().Players.GetPlayerByNumber(tools::kSampleLocalPlayer)->TagId;
    driver.AddCommand(kTagTurn, Command(40, me, TileWord(kBlockTiles[0], kBlockTiles[1]),
                                        TileWord(kBlockTiles[2], kBlockTiles[3])));
    driver.AddCommand(kTagTurn, Command(42, me, TileWord(kSeamColumn, kSeamRow), 1));
    // The way from the chamber's corner to the seam.
    driver.AddCommand(kTagTurn, Command(40, me, TileWord(kPathTiles[0], kPathTiles[1]),
                                        TileWord(kPathTiles[2], kPathTiles[3])));
    driver.AddCommand(kTagTurn, Command(40, me, TileWord(tools::kSampleDoorColumn, tools::kSampleDoorRow),
                                        TileWord(tools::kSampleDoorColumn, tools::kSampleDoorRow)));
    // Each worker's state and speed-spell turn after the turn before.
    std::vector<int32_t> lastStates, lastSpellTurns;
    std::vector<bool> wornAtStart, rivalAtStart;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& w = d.World();
        CPlayer* local = w.Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
        if (!local)
            return;
        int32_t claimed = 0;
        for (int32_t y = 0; y < tools::kSampleLevelSize; ++y) {
            for (int32_t x = 0; x < tools::kSampleLevelSize; ++x) {
                const MapElement* tile = w.Map.GetMapElement(uint32_t(x), uint32_t(y));
                const bool floor = tile && !IsSolidTerrain(tile->GetTerrain());
                claimed += floor && tile->GetOwnerTag() == me && x > tools::kSampleDoorColumn ? 1 : 0;
            }
        }
        run.mostClaimed = std::max(run.mostClaimed, claimed);
        // The worn walls and player 4's floor as the first turn left them,
        // then what became of them.
        const bool first = wornAtStart.empty();
        int32_t mended = 0;
        for (const auto& wall : tools::kSampleWornWalls) {
            const MapElement* tile = w.Map.GetMapElement(uint32_t(wall[0]), uint32_t(wall[1]));
            const bool full = tile && tile->GetOwnerTag() == me && tile->Health == tile->GetTerrain().FullHealth;
            if (first)
                wornAtStart.push_back(!full);
            mended += wornAtStart[size_t(&wall - tools::kSampleWornWalls)] && full ? 1 : 0;
        }
        run.wornWallsMended = std::max(run.wornWallsMended, mended);
        int32_t taken = 0;
        const CPlayer* rival = w.Players.GetPlayerByNumber(tools::kSampleRival);
        const auto& floor = tools::kSampleRivalFloorTiles;
        size_t at = 0;
        for (int32_t y = floor[1]; y <= floor[3]; ++y)
            for (int32_t x = floor[0]; x <= floor[2]; ++x, ++at) {
                const MapElement* tile = w.Map.GetMapElement(uint32_t(x), uint32_t(y));
                const bool rivals = tile && rival && tile->GetOwnerTag() == rival->TagId &&
                                    tile->GetRoomTag() == 0 && !IsSolidTerrain(tile->GetTerrain());
                if (first)
                    rivalAtStart.push_back(rivals);
                taken += rivalAtStart[at] && !rivals ? 1 : 0;
            }
        run.rivalFloorTaken = std::max(run.rivalFloorTaken, taken);
        size_t worker = 0;
        WalkTagList<CThing>(w.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
            const CCreature* c = static_cast<CCreature*>(thing);
            if (c->TypeId != tools::kSampleWorker)
                return;
            if (lastStates.size() <= worker) {
                lastStates.push_back(0);
                lastSpellTurns.push_back(0);
            }
            run.teleports += c->State.CurrentState == 51 && lastStates[worker] != 51 ? 1 : 0;
            run.speedCasts += c->TimeLastFiredSpell[0] != lastSpellTurns[worker] ? 1 : 0;
            lastStates[worker] = c->State.CurrentState;
            lastSpellTurns[worker++] = c->TimeLastFiredSpell[0];
        });
        run.tasksAfterTagging = std::max(run.tasksAfterTagging, local->Tasks.GetTaskCount(1) +
                                                                    local->Tasks.GetTaskCount(2) +
                                                                    local->Tasks.GetTaskCount(11));
        int32_t busy = 0;
        WalkTagList<CThing>(w.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
            const CCreature* c = static_cast<CCreature*>(thing);
            const int32_t s = c->State.CurrentState;
            const int32_t heading = s == 6 || s == 7 ? c->State.UtilityNewState : s;
            busy += c->PlayerId == me && heading >= 13 && heading <= 26 ? 1 : 0;
        });
        run.mostBusyWorkers = std::max(run.mostBusyWorkers, busy);
        run.goldMined = local->Stats.GoldMined;
        int32_t dug = 0;
        for (int32_t y = kBlockTiles[1]; y <= kBlockTiles[3]; ++y)
            for (int32_t x = kBlockTiles[0]; x <= kBlockTiles[2]; ++x)
                if (const MapElement* tile = w.Map.GetMapElement(uint32_t(x), uint32_t(y)))
                    dug += IsSolidTerrain(tile->GetTerrain()) ? 0 : 1;
        run.earthDug = dug;
    });
    driver.SetSaveAndReload(saveAndReload);
    run.records = driver.Run(turns);
    run.faults = driver.SaveReloadFaults();
    return run;
}

} // namespace workertagscenario

TEST(WorkerTagScenario, TaggedRockGoldAndADoorTileAreWorkedGolden)
{
    using namespace workertagscenario;
#ifdef DEEPS_SCENARIO_SANITIZED
    const int32_t turns = 400;
#else
    const int32_t turns = kTurns;
#endif
    const Outcome plain = RunScenario(false, turns);
    ASSERT_EQ(plain.records.size(), size_t(turns));
    // The tagged tiles became tasks: the earth block, the way to the seam
    // and the seam (24 without the way).
    EXPECT_GE(plain.tasksAfterTagging, 27);
    EXPECT_GE(plain.mostBusyWorkers, 1);
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const Outcome again = RunScenario(false, turns);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, again.records), "");
#endif
    // Golden values: they move when a worker rule or Sample1's data changes.
    // Under the sanitizers the run's first blocks are held to the same
    // values.
    const std::vector<uint64_t> blocks = ScenarioDriver::BlockFingerprints(plain.records, kBlock);
    const std::vector<uint64_t> expected = {
    17365077498028494296ull, 1841663120195455874ull, 7131762554213980955ull,
    9074744151772916554ull, 16442226194165145476ull, 10728552608043913398ull,
    5423817585996026431ull, 16640934183332665376ull, 3015616788412317555ull,
    18031519292115385958ull, 15552163728372758843ull, 16116266096865359867ull,
    9755838415110587363ull, 1107045702138535660ull, 16476905239164128219ull,
    12814619685739944831ull, 14595346368605014066ull, 13275284135249084864ull,
    7612771971549806062ull, 12361372533856240940ull,
    };
    const std::vector<uint64_t> prefix(expected.begin(),
                                       expected.begin() + std::min(expected.size(), blocks.size()));
    EXPECT_EQ(blocks, prefix) << ScenarioDriver::BlocksLiteral(blocks);
    EXPECT_EQ(plain.records[0].Checksum, 2905190493u);
    EXPECT_EQ(plain.records[299].Checksum, 1774060568u);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_GT(plain.earthDug, 0) << "the workers dig the tagged earth";
    EXPECT_GT(plain.goldMined, 0) << "and mine the seam";
    EXPECT_GT(plain.mostClaimed, 0) << "claim floor beyond their door";
    EXPECT_GT(plain.teleports, 0) << "a worker teleports to a far job";
    EXPECT_GT(plain.speedCasts, 0) << "and hastens when it sets off";
    EXPECT_GT(plain.wornWallsMended, 0) << "reinforce a worn wall of their own to full health";
    EXPECT_GT(plain.rivalFloorTaken, 0) << "and convert player 4's floor";
    EXPECT_EQ(plain.records[999].Checksum, 4077068196u);
    EXPECT_EQ(plain.records.back().Seed, 2798124164u);
    EXPECT_EQ(plain.records.back().Checksum, 663192303u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 10790631691212305865ull);
#endif
}

TEST(WorkerTagScenario, SavedAndReadBackEveryTurnSavesTheSameBytesAndHoldsItsOwnGoldenTurns)
{
    using namespace workertagscenario;
#ifdef DEEPS_SCENARIO_SANITIZED
    const int32_t turns = 400;
#else
    const int32_t turns = kTurns;
#endif
    const Outcome saved = RunScenario(true, turns);
    ASSERT_EQ(saved.records.size(), size_t(turns));
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(saved.records.back().Seed, 2798124164u);
    EXPECT_EQ(saved.records.back().Checksum, 663192303u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(saved.records), 6552705435939798076ull);
#endif
}
