// Work on the sample level: no worker job starts instances yet, so the
// scenario does, at set turns, what the workers' jobs will: the first of
// player 3's workers claims the corridor's neutral floor tile by tile, the
// second mines the gold seam and digs the earth beside it. The level gives
// the work amounts (per second, stored per turn) and the experience of a
// hit. The per-turn seeds, checksums and world-log hashes of 400 turns are
// golden and hold when the thing block is saved and read back after every
// turn.
//
// Saved and read back whole every turn, the game goes on as the plain run:
// the tiles changed in play keep the block distances play gave them.
#include <gtest/gtest.h>

#include "fixtures/WorldDataWriter.h"
#include "game/creatures/Creature.h"
#include "game/creatures/WorkAmounts.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

constexpr int32_t kWorkTurns = 400;
constexpr int32_t kInstanceDig = 1;
constexpr int32_t kInstanceMineGold = 2;
constexpr int32_t kInstanceClaimFloor = 4;
// The sample level's corridor (row 9, columns 14 to 21, neutral floor), a
// tile of its gold seam and the earth beside it.
constexpr int32_t kCorridorRow = 9;
constexpr int32_t kCorridorFirst = 14;
constexpr int32_t kCorridorLast = 21;
constexpr int32_t kSeam[2] = {26, 6};
constexpr int32_t kEarth[2] = {25, 6};

// The sample level with the work values added to its global values.
fixtures::LevelFileSet LevelWithWorkValues()
{
    namespace wd = fixtures::worlddata;
    tools::SampleLevelContent content = tools::MakeSampleLevelContent();
    const struct {
        int32_t k;
        int32_t perSecond;
    } amounts[] = {{1, 80}, {4, -60}, {5, -120}};
    for (const auto& a : amounts)
        content.variables.push_back(fixtures::VariableRecord(work::kWorkAmountVariable[a.k], a.perSecond));
    content.variables.push_back(fixtures::VariableRecord(work::kVariableWorkExperience, 5));
    fixtures::LevelFileSet files = tools::MakeSampleLevelFiles();
    files.Add("data/editor/GlobalVariables.vwd",
              fixtures::WorldDataWriter().AddRecords(wd::kVariables, content.variables).Build());
    return files;
}

std::vector<CCreature*> FindWorkers(CWorld& world)
{
    std::vector<CCreature*> workers;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        CCreature* c = static_cast<CCreature*>(thing);
        const CPlayer* owner = world.GetPlayer(c->PlayerId);
        if (c->TypeId == tools::kSampleWorker && owner && owner->Number == tools::kSampleLocalPlayer &&
            workers.size() < 2)
            workers.push_back(c);
    });
    return workers;
}

CFixedVector TileCorner(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096, row * 4096, 0};
}

// What the scenario starts at the end of a turn (the creatures' turns take
// the instances on from the next turn).
void DirectWorkers(ScenarioDriver& driver)
{
    CWorld& world = driver.World();
    const uint32_t turn = world.GetGameTurn();
    std::vector<CCreature*> workers = FindWorkers(world);
    if (workers.size() < 2)
        return;
    CCreature* claimer = workers[0];
    CCreature* miner = workers[1];
    // The two are driven by hand: they wait in the worker state that does
    // nothing (50) instead of choosing jobs of their own.
    for (CCreature* worker : {claimer, miner})
        if (worker->State.CurrentState != 50)
            worker->State.SetState(50);
    if (turn % 4 == 1 && !claimer->IsInstanceActive()) {
        for (int32_t column = kCorridorFirst; column <= kCorridorLast; ++column) {
            const MapElement* tile = world.GetMapElement(column, kCorridorRow);
            if (tile && tile->IsNeutralFloorSpecial()) {
                claimer->StartInstanceAt(kInstanceClaimFloor, TileCorner(column, kCorridorRow), 0, 0, 0);
                break;
            }
        }
    }
    if (turn % 6 == 2 && !miner->IsInstanceActive()) {
        const MapElement* seam = world.GetMapElement(kSeam[0], kSeam[1]);
        const MapElement* earth = world.GetMapElement(kEarth[0], kEarth[1]);
        if (seam && seam->IsNeutralSpecialWall() && (turn / 6) % 3 != 0)
            miner->StartInstanceAt(kInstanceMineGold, TileCorner(kSeam[0], kSeam[1]), 0, 0, 0);
        else if (earth && earth->IsDestructibleSolid())
            miner->StartInstanceAt(kInstanceDig, TileCorner(kEarth[0], kEarth[1]), 0, 0, 0);
    }
}

struct WorkRun {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    int32_t reloadFailures = 0;
    int32_t claimed = 0;        // corridor tiles of player 3
    int32_t goldMined = 0;      // player 3's statistic
    bool earthDug = false;
};

WorkRun RunWork(bool reloadThings, bool saveAndReload)
{
    ScenarioDriver::Options options;
    options.ReloadThingsEveryTurn = reloadThings;
    gametest::RecordingEngine engine;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    WorkRun run;
    if (!LevelWithWorkValues().WriteAll(driver.Environment().Folder()) || !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    if (FindWorkers(driver.World()).size() < 2) {
        ADD_FAILURE() << "the sample level lacks the scenario's workers";
        return run;
    }
    driver.SetAfterTurn(DirectWorkers);
    driver.SetSaveAndReload(saveAndReload);
    run.records = driver.Run(kWorkTurns);
    run.faults = driver.SaveReloadFaults();
    run.reloadFailures = driver.ReloadFailures();

    CWorld& world = driver.World();
    std::vector<CCreature*> workers = FindWorkers(world);
    const uint16_t owner = workers.empty() ? 0 : workers[0]->PlayerId;
    for (int32_t column = kCorridorFirst; column <= kCorridorLast; ++column) {
        const MapElement* tile = world.GetMapElement(column, kCorridorRow);
        run.claimed += tile && tile->GetOwnerTag() == owner ? 1 : 0;
    }
    if (CPlayer* player = world.GetPlayer(owner))
        run.goldMined = player->Stats.GoldMined;
    const MapElement* earth = world.GetMapElement(kEarth[0], kEarth[1]);
    run.earthDug = earth && !earth->IsDestructibleSolid();
    return run;
}

} // namespace

TEST(WorkScenario, WorkersDigMineAndClaimGoldenAndSurviveReloadingThingsEveryTurn)
{
    const WorkRun plain = RunWork(false, false);
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const WorkRun again = RunWork(false, false);
#endif
    const WorkRun things = RunWork(true, false);
    ASSERT_EQ(plain.records.size(), size_t(kWorkTurns));
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(plain.records, again.records);
#endif
    EXPECT_EQ(things.reloadFailures, 0);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, things.records), "");
    // The work took effect: corridor tiles claimed, gold mined, earth dug.
    EXPECT_GE(plain.claimed, 3);
    EXPECT_GT(plain.goldMined, 0);
    EXPECT_TRUE(plain.earthDug);
    // Golden values.
    EXPECT_EQ(plain.records.back().Seed, 4102407081u);
    EXPECT_EQ(plain.records.back().Checksum, 1966429048u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 5679922994234606746ull);
}

TEST(WorkScenario, WorkersDigMineAndClaimSurviveSavingEveryTurn)
{
    const WorkRun plain = RunWork(false, false);
    const WorkRun saved = RunWork(false, true);
    ASSERT_EQ(plain.records.size(), size_t(kWorkTurns));
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, saved.records), "");
}
