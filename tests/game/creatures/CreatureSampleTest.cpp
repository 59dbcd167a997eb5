// Sample1 with its creatures: the level's nine creatures, built from the
// sample's own creature types, run for 200 turns. The per-turn seeds,
// checksums and world-log hashes (the log carries every creature's whole
// record) are golden; the same run with the thing block saved and read back
// after every turn records the same values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

constexpr int32_t kCreatureSampleTurns = 200;

// The driver's direct mode attaches no engine of its own.
void AttachEngine(ScenarioDriver& driver, CEngineInterface& engine)
{
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
}

struct SampleRun {
    std::vector<TurnRecord> records;
    int32_t reloadFailures = 0;
    int32_t creatures = 0;
    std::vector<std::string> reloadFaults;
};

// reloadGame: the whole game saved after every turn and read into a fresh
// world (the driver's save-and-reload mode).
SampleRun RunSample(bool reloadEveryTurn, bool reloadGame = false)
{
    ScenarioDriver::Options options;
    options.ReloadThingsEveryTurn = reloadEveryTurn;
    options.DumpThingsInWorldLog = true;
    // An engine that finds every resource: the creatures' animations get
    // their frame counts, as in a windowed game.
    gametest::RecordingEngine engine;
    ScenarioDriver driver(std::move(options));
    AttachEngine(driver, engine);
    SampleRun run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    run.creatures = driver.World().Things.GetCount(kThingCreature);
    driver.SetSaveAndReload(reloadGame);
    driver.Run(kCreatureSampleTurns);
    run.records = driver.Records();
    run.reloadFailures = driver.ReloadFailures();
    run.reloadFaults = driver.SaveReloadFaults();
    return run;
}

} // namespace

TEST(CreatureSample, TheLevelsCreaturesComeFromItsTypes)
{
    gametest::RecordingEngine engine;
    ScenarioDriver driver;
    AttachEngine(driver, engine);
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kSampleLevelName));
    CWorld& world = driver.World();
    EXPECT_EQ(world.Things.GetCount(kThingCreature), 11);
    const CreatureTypeData* worker = world.GetCreatureType(tools::kSampleWorker);
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->MaxHealth, 75);
    EXPECT_EQ(worker->MovementSpeeds[0], 1024) << "4096 a second at 4 turns a second";
    EXPECT_EQ(worker->TypeFlags & kCreatureTypeWorker, kCreatureTypeWorker);
    EXPECT_EQ(worker->HasAnimation(1), 1) << "the test engine finds every resource";
    const CreatureTypeData* bat = world.GetCreatureType(tools::kSampleBat);
    ASSERT_NE(bat, nullptr);
    EXPECT_EQ(bat->TypeFlags & kCreatureTypeFlies, kCreatureTypeFlies);
    for (uint8_t id = tools::kSampleWorker; id <= tools::kSampleTool; ++id)
        EXPECT_NE(world.GetCreatureType(id), nullptr) << "type " << int(id);
    int32_t seen = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        const CCreature* c = static_cast<const CCreature*>(thing);
        EXPECT_EQ(c->Health, c->GetMaxHealth());
        EXPECT_EQ(c->State.CurrentState, 1);
        ++seen;
    });
    EXPECT_EQ(seen, 11);
}

TEST(CreatureSample, TwoHundredTurnsAreGoldenAndSurviveASaveAndReloadEveryTurn)
{
    const SampleRun plain = RunSample(false);
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const SampleRun again = RunSample(false);
#endif
    const SampleRun reloaded = RunSample(true);
    ASSERT_EQ(plain.records.size(), size_t(kCreatureSampleTurns));
    EXPECT_EQ(plain.creatures, 11);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(plain.records, again.records) << "the same packets give the same records";
#endif
    EXPECT_EQ(reloaded.reloadFailures, 0);
    EXPECT_EQ(reloaded.records, plain.records) << "the creature records carry the creatures' whole state";
    // The whole game saved after every turn and read into a fresh world:
    // every save reads back to the same bytes and the run equals the plain
    // one (the tag hint carried over by name, as no saved game holds it).
    const SampleRun loaded = RunSample(false, true);
    EXPECT_TRUE(loaded.reloadFaults.empty()) << (loaded.reloadFaults.empty() ? "" : loaded.reloadFaults.front());
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, loaded.records), "");
    // Golden values. The seed moves with the creatures' name and
    // blood-colour draws at load, the level's effect generator each turn
    // and the creatures' own turns (idle actions), and with the level's
    // chicken, which draws its size at load and draws as it wanders.
    EXPECT_EQ(plain.records.back().Seed, 1296937156u);
    EXPECT_EQ(plain.records.back().Checksum, 3455982329u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 15692541951733492008ull);
}
