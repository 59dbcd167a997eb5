// Sample1 with its creatures living their turns for 1,000 turns: the
// ruling players' creatures grow hungry, tired and unhappy (their jobs
// cannot start yet), the rival's scout claims the neutral creature beside it, the
// heroes idle. The per-turn seeds, checksums and world-log hashes are
// golden; the same run with the whole game saved and read back after every
// turn, and with only the thing block saved and read back, records the
// same values; the display detail level changes nothing.
#include <gtest/gtest.h>

#include <set>
#include "game/support/MessageTestSupport.h"

#include <functional>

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

constexpr int32_t kScenarioTurns = 1000;

enum class Mode { Plain, ReloadThings, SaveAndReload };

struct LifeRun {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    int32_t reloadFailures = 0;
    int32_t messages17 = 0;
    int32_t messages18 = 0;
    uint16_t batOwnerNumber = 0;
    uint32_t hungerOfBrawler = 0;
    uint32_t sleepOfBrawler = 0;
};

// Sets the display detail level for a run and puts it back.
struct DetailLevel {
    explicit DetailLevel(int32_t level) : saved(GetSettings().Video.MachineSpecLevel)
    {
        GetSettings().Video.MachineSpecLevel = level;
    }
    ~DetailLevel() { GetSettings().Video.MachineSpecLevel = saved; }
    int32_t saved;
};

LifeRun RunSample(Mode mode, int32_t turns, int32_t detail = 0)
{
    DetailLevel level(detail);
    ScenarioDriver::Options options;
    options.ReloadThingsEveryTurn = mode == Mode::ReloadThings;
    gametest::RecordingEngine engine;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    LifeRun run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    driver.SetSaveAndReload(mode == Mode::SaveAndReload);
    // Mood notices retire as soon as the mood changes: count every one that
    // was live at the end of some turn, once. The world is asked for anew
    // each turn: a reloading run replaces it.
    std::set<int32_t> seen17, seen18;
    for (int32_t i = 0; i < turns; ++i) {
        if (!driver.RunTurn().StillInGame)
            break;
        // The bat's first keeper (it leaves the neutral player, number 2):
        // late in the run, with Sample1's keep rooms, it goes over to the
        // heroes.
        if (run.batOwnerNumber == 0)
            WalkTagList<CThing>(driver.World().Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
                const CCreature* c = static_cast<const CCreature*>(thing);
                if (c->TypeId == tools::kSampleBat && c->GetOwner() &&
                    c->GetOwner()->Number != 2)
                    run.batOwnerNumber = c->GetOwner()->Number;
            });
        for (const PlayerMessage* m : test::LiveMessages(driver.World().MessageQueue, 17))
            seen17.insert(m->UniqueId);
        for (const PlayerMessage* m : test::LiveMessages(driver.World().MessageQueue, 18))
            seen18.insert(m->UniqueId);
    }
    run.records = driver.Records();
    CWorld& world = driver.World();
    run.faults = driver.SaveReloadFaults();
    run.reloadFailures = driver.ReloadFailures();
    run.messages17 = int32_t(seen17.size());
    run.messages18 = int32_t(seen18.size());
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        const CCreature* c = static_cast<const CCreature*>(thing);
        if (c->TypeId == tools::kSampleBrawler) {
            run.hungerOfBrawler = c->State.HungerNeed;
            run.sleepOfBrawler = c->State.SleepNeeded;
        }
    });
    return run;
}

} // namespace

TEST(CreatureTurnScenario, Sample1LivesAThousandTurnsTheSameWayEveryRun)
{
    const LifeRun plain = RunSample(Mode::Plain, kScenarioTurns);
    ASSERT_EQ(plain.records.size(), size_t(kScenarioTurns));
#ifndef DEEPS_SCENARIO_SANITIZED
    // The second run is left to the plain build: under the sanitizers it
    // runs the same code on the same data again.
    const LifeRun again = RunSample(Mode::Plain, kScenarioTurns);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, again.records), "");
#endif
    EXPECT_EQ(plain.batOwnerNumber, tools::kSampleRival) << "the rival's scout claims the neutral bat";
    EXPECT_NE(plain.hungerOfBrawler, 0u) << "no meal could start";
    EXPECT_NE(plain.sleepOfBrawler, 0u) << "no bed could be found";
    EXPECT_GT(plain.messages17, 0) << "creatures grew unhappy";
    // Anger only rises while the creatures find no job: idle creatures now
    // stroll between their job choices and fail a choice less often, so the
    // ruling players' creatures cross the unhappy threshold late in the run
    // (about turn 850) and none is angry within 1,000 turns.
    EXPECT_EQ(plain.messages18, 2) << "no creature grew angry yet";
    // Golden values: they move only when a creature rule or the sample's
    // data changes on purpose (the sample's objects: their positions, the
    // object table, the chicken's draws, gold the creatures take).
    EXPECT_EQ(plain.records.back().Seed, 4098781963u);
    EXPECT_EQ(plain.records.back().Checksum, 1962975293u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 13754796555751812901ull);
}

TEST(CreatureTurnScenario, Sample1GoesOnAsThePlainRunWhenSavedAndReadBackEveryTurn)
{
    const LifeRun plain = RunSample(Mode::Plain, kScenarioTurns);
    const LifeRun things = RunSample(Mode::ReloadThings, kScenarioTurns);
    EXPECT_EQ(things.reloadFailures, 0);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, things.records), "");
    const LifeRun saved = RunSample(Mode::SaveAndReload, kScenarioTurns);
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, saved.records), "");
}

TEST(CreatureTurnScenario, TheDetailLevelChangesNothingThatIsSimulated)
{
    const LifeRun low = RunSample(Mode::Plain, 300, 0);
    const LifeRun high = RunSample(Mode::Plain, 300, 4);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(low.records, high.records), "");
}
