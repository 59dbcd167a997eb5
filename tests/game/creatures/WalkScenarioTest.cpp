// Walks on the sample level: no job sends creatures walking yet, so the
// scenario does, at set turns, the way job and fight code will: the local
// player's workers and the neutral bat walk to points, the local brawler
// closes in on a worker (attacking it by order) and the worker, which
// carries a trigger tree, is told it is attacked; the workers run
// instances on the way. Tiles never change, so a saved game's rebuilt mesh equals
// the live one. The per-turn seeds, checksums and world-log hashes of 1,000
// turns are golden and hold when the world is saved and read back after
// every turn.
#include <gtest/gtest.h>

#include "fixtures/WorldDataWriter.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

constexpr int32_t kWalkTurns = 1000;
constexpr int32_t kIdle = 1;
constexpr int32_t kEventAttacked = 6;
// The brawler stops within 3 tiles of its target (planar squared distance).
constexpr int32_t kChaseRange = 9 * 4096;

int32_t WalkCentre(int32_t tile) { return tile * 4096 + 2048; }

// The tree of the chased worker, part of the level's trigger data (a saved game carries
// the node states of the level's tree): when the bat is attacked it shows
// its health for 5 seconds and, once, becomes a fighter; below a level test
// its hunger grows each time.
fixtures::LevelFileSet LevelWithTree()
{
    struct Node {
        int32_t kind;   // 213 When, 214 Action
        int16_t id;
        uint8_t type;
        int32_t data1, data2;
        int16_t next, child;
        uint8_t repeat;
    };
    const Node nodes[] = {
        {213, 1, kEventAttacked, 0, 0, 3, -1, 2},
        {213, 2, 49, 5, 1, 0, -3, 2},   // level >= 1
        {213, 3, kEventAttacked, 0, 0, 0, -2, 1},
        {214, -1, 30, 5, 0, 0, 2, 0},
        {214, -2, 36, 1, 0, 0, 0, 0},
        {214, -3, 29, 0, 0, 0, 0, 0},
    };
    fixtures::TriggersChunk chunk;
    for (const Node& n : nodes)
        chunk.entries.push_back(
            {n.kind, fixtures::TriggerNodeBytes(n.data1, n.data2, n.id, n.next, n.child, n.type, n.repeat), {}});
    fixtures::LevelFileSet files = tools::MakeSampleLevelFiles();
    const std::string suffix = std::string(tools::kSampleLevelName) + "Triggers.vld";
    std::string path;
    for (const auto& [name, bytes] : files.Files())
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            path = name;
    EXPECT_FALSE(path.empty());
    files.Add(path, fixtures::WorldDataWriter().AddTriggers(chunk).Build());
    return files;
}

// The level's creatures by role: the workers and the brawler are the ones
// the level places, not ones the local player's heart summoned or its
// portal brought in since (a summoned worker may take a lower free tag):
// the workers are found by the tags they had at load once those are known,
// the brawler is the local player's of the lowest tag.
struct Cast {
    CCreature* workers[2] = {};
    CCreature* brawler = nullptr;
    CCreature* bat = nullptr;
};

Cast FindCast(CWorld& world, const uint16_t (&workerTags)[2])
{
    Cast cast;
    int32_t workers = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        CCreature* c = static_cast<CCreature*>(thing);
        const CPlayer* owner = world.GetPlayer(c->PlayerId);
        const bool local = owner && owner->Number == tools::kSampleLocalPlayer;
        if (c->TypeId == tools::kSampleWorker && local) {
            if (workerTags[0] == 0 && workers < 2)
                cast.workers[workers++] = c;
            for (int32_t i = 0; i < 2; ++i)
                if (workerTags[i] != 0 && c->TagId == workerTags[i])
                    cast.workers[i] = c;
        } else if (c->TypeId == tools::kSampleBrawler && local && (!cast.brawler || c->TagId < cast.brawler->TagId))
            cast.brawler = c;
        else if (c->TypeId == tools::kSampleBat && !cast.bat)
            cast.bat = c;
    });
    return cast;
}

// What the scenario sends at the end of a turn (the walks start in the
// turn's aftermath; the creatures' turns take them on from the next turn).
void Direct(ScenarioDriver& driver, const uint16_t (&workerTags)[2])
{
    CWorld& world = driver.World();
    const uint32_t turn = world.GetGameTurn();
    Cast cast = FindCast(world, workerTags);
    if (!cast.workers[0] || !cast.workers[1] || !cast.brawler || !cast.bat)
        return;
    // The workers walk between points of the west and the east side of the
    // local floor, the bat between two points of the chamber's west side,
    // and the brawler closes in on the second worker (by order, as the
    // fight code would send it) to within three tiles; the worker is told
    // it is attacked. None of them ends a turn on another's tile: a saved
    // game does not keep the order of a tile's list.
    static const int32_t kWestPoints[][2] = {{7, 7}, {7, 12}, {7, 9}};
    static const int32_t kEastPoints[][2] = {{12, 7}, {12, 12}, {12, 9}};
    static const int32_t kBatPoints[][2] = {{19, 11}, {19, 14}};
    const int32_t phase = int32_t(turn / 50);
    auto walk = [&](CCreature* c, const int32_t* p) {
        c->State.InitMovementToPosition(WalkCentre(p[0]), WalkCentre(p[1]), kIdle, 0);
    };
    if (turn % 50 == 3)
        walk(cast.workers[0], kWestPoints[phase % 3]);
    if (turn % 50 == 7)
        walk(cast.workers[1], kEastPoints[phase % 3]);
    if (turn % 60 == 11)
        walk(cast.bat, kBatPoints[(turn / 60) % 2]);
    if (turn % 80 == 25) {
        CCreature* target = cast.workers[1];
        cast.brawler->Fight.Attacking = target->TagId;
        cast.brawler->Flags |= kCreatureAttackAbnormalTargets;
        if (cast.brawler->State.InitMoveWithinRangeOfThing(target, kChaseRange, kIdle))
            target->FireTriggerEvent(kEventAttacked);
    }
    if (turn % 100 == 40)
        cast.workers[1]->StartInstance(25, 0, 0, 0);   // timed, 4 turns
    if (turn % 100 == 90)
        cast.workers[0]->StartInstanceWithPlayCount(43, 2, 0, 0, 0);
}

struct WalkRun {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    int32_t reloadFailures = 0;
    int32_t treeShowsHealthUntil = 0;
    uint8_t treeFlags = 0;
};

WalkRun RunWalks(bool reloadThings, bool saveAndReload)
{
    ScenarioDriver::Options options;
    options.ReloadThingsEveryTurn = reloadThings;
    gametest::RecordingEngine engine;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    WalkRun run;
    if (!LevelWithTree().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    const uint16_t noTags[2] = {0, 0};
    Cast cast = FindCast(driver.World(), noTags);
    if (!cast.bat || !cast.workers[1]) {
        ADD_FAILURE() << "the sample level lacks a creature of the scenario";
        return run;
    }
    const uint16_t workerTags[2] = {cast.workers[0]->TagId, cast.workers[1]->TagId};
    cast.workers[1]->SetTriggerRoot(1);
    driver.SetAfterTurn([&workerTags](ScenarioDriver& d) { Direct(d, workerTags); });
    driver.SetSaveAndReload(saveAndReload);
    run.records = driver.Run(kWalkTurns);
    run.faults = driver.SaveReloadFaults();
    run.reloadFailures = driver.ReloadFailures();
    cast = FindCast(driver.World(), workerTags);
    run.treeShowsHealthUntil = cast.workers[1] ? cast.workers[1]->TriggerShowHealthUntil : 0;
    run.treeFlags = cast.workers[1] ? cast.workers[1]->FlagsByte : 0;
    return run;
}

} // namespace

TEST(WalkScenario, ThousandTurnsOfWalksAreGoldenAndSurviveSavingEveryTurn)
{
    const WalkRun plain = RunWalks(false, false);
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const WalkRun again = RunWalks(false, false);
#endif
    const WalkRun things = RunWalks(true, false);
    const WalkRun saved = RunWalks(false, true);
    ASSERT_EQ(plain.records.size(), size_t(kWalkTurns));
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(plain.records, again.records);
#endif
    EXPECT_EQ(things.reloadFailures, 0);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, things.records), "");
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, saved.records), "");
    // The worker's tree ran when it was attacked.
    EXPECT_GT(plain.treeShowsHealthUntil, 0);
    EXPECT_EQ(plain.treeFlags & kCreatureFighter, kCreatureFighter);
    // Golden values.
    EXPECT_EQ(plain.records.back().Seed, 3877777542u);
    EXPECT_EQ(plain.records.back().Checksum, 1742076108u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 7377811470041767656ull);
}
