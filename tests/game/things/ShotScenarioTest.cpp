// Sample1 with shots: the local player's brawler fires the sample's five
// shot types at the level's other creatures at turn 1, and the level runs
// for 100 turns. The per-turn seeds, checksums and world-log hashes (the
// log carries every shot's whole record) are golden, and the same run with
// the thing block saved and read back after every turn records the same
// values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/Shot.h"
#include "game/things/ShotTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

constexpr int32_t kShotTurns = 100;

CFixedVector TileCentre(int32_t column, int32_t row, int32_t z = 1024)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, z};
}

CCreature* FindCreature(CWorld& world, uint8_t type)
{
    CCreature* found = nullptr;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        CCreature* creature = static_cast<CCreature*>(thing);
        if (!found && creature->TypeId == type)
            found = creature;
    });
    return found;
}

// The five shots of turn 1; the count made.
int32_t FireShots(CWorld& world)
{
    CCreature* brawler = FindCreature(world, tools::kSampleBrawler);
    CCreature* guard = FindCreature(world, tools::kSampleGuard);
    CCreature* bat = FindCreature(world, tools::kSampleBat);
    if (!brawler || !guard || !bat)
        return 0;
    struct Fire {
        uint8_t type;
        CFixedVector from;
        CThing* target;
    };
    // The guard stands in the earth by the seam: the bolt aimed at it
    // stops at the corridor's end. The others fly at the bat in the
    // chamber; the stone is lobbed on the player's own floor. No two shots
    // end a turn on one tile: the thing block keeps each kind's list order
    // but not the order of a tile's list, which a reload rebuilds in load
    // order.
    const Fire fires[] = {
        {tools::kSampleBolt, TileCentre(18, 9), guard},
        {tools::kSampleFireball, TileCentre(17, 9), bat},
        {tools::kSampleLobbedStone, TileCentre(8, 10, 8192), brawler},
        {tools::kSampleSeeker, TileCentre(14, 9), bat},
        {tools::kSampleLightning, TileCentre(19, 12), bat},
    };
    int32_t made = 0;
    for (const Fire& f : fires) {
        CShot* shot = nullptr;
        if (!world.Things.CreateShot(f.type, brawler->PlayerId, f.from, 0, &shot, 1))
            continue;
        shot->CastByThingId = brawler->TagId;
        shot->CastBy = brawler->TagId;
        shot->StartPosition = f.from;
        shot->MaxRange = 20 * 4096;
        shot->TargetThing = f.type == tools::kSampleSeeker ? f.target->TagId : 0;
        shot->LaunchTowards(f.target->Position);
        ++made;
    }
    return made;
}

struct ShotRun {
    std::vector<TurnRecord> records;
    int32_t reloadFailures = 0;
    int32_t fired = 0;
    int32_t shotsLeft = 0;
    std::vector<std::string> reloadFaults;
};

// reloadGame: the whole game saved after every turn and read into a fresh
// world (the driver's save-and-reload mode).
ShotRun RunSample(bool reloadEveryTurn, bool reloadGame = false)
{
    ScenarioDriver::Options options;
    options.ReloadThingsEveryTurn = reloadEveryTurn;
    options.DumpThingsInWorldLog = true;
    gametest::RecordingEngine engine;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    ShotRun run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    run.fired = FireShots(driver.World());
    driver.SetSaveAndReload(reloadGame);
    for (int32_t turn = 0; turn < kShotTurns; ++turn)
        driver.RunTurn();
    run.records = driver.Records();
    run.reloadFailures = driver.ReloadFailures();
    run.reloadFaults = driver.SaveReloadFaults();
    run.shotsLeft = driver.World().Things.GetCount(kThingShot);
    return run;
}

} // namespace

TEST(ShotSample, TheSampleShotTypesLoadWithTheLevel)
{
    gametest::RecordingEngine engine;
    ScenarioDriver driver;
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kSampleLevelName));
    CWorld& world = driver.World();
    EXPECT_EQ(world.GetNumberOfShotTypes(), 11) << "the five shots, the boulder trap's and the five spells'";
    const ShotTypeData* seeker = world.GetShotType(tools::kSampleSeeker);
    ASSERT_NE(seeker, nullptr);
    EXPECT_EQ(seeker->ProcessId, 28);
    EXPECT_EQ(world.GetShotType(tools::kSampleFireball)->AreaKind, 2);
    EXPECT_EQ(world.GetShotType(tools::kSampleLobbedStone)->Flags & 0x18u, 0x18u);
}

TEST(ShotSample, AHundredTurnsOfShotsAreGoldenAndSurviveASaveAndReloadEveryTurn)
{
    const ShotRun plain = RunSample(false);
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const ShotRun again = RunSample(false);
#endif
    const ShotRun reloaded = RunSample(true);
    ASSERT_EQ(plain.records.size(), size_t(kShotTurns));
    EXPECT_EQ(plain.fired, 5);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(plain.records, again.records) << "the same packets give the same records";
#endif
    EXPECT_EQ(reloaded.reloadFailures, 0);
    EXPECT_EQ(reloaded.records, plain.records) << "the shot records carry the shots' whole state";
    // The whole game saved after every turn and read into a fresh world.
    const ShotRun loaded = RunSample(false, true);
    EXPECT_TRUE(loaded.reloadFaults.empty()) << (loaded.reloadFaults.empty() ? "" : loaded.reloadFaults.front());
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, loaded.records), "");
    EXPECT_EQ(plain.shotsLeft, 0) << "every shot's life ends within the run";
    // Golden values. No sample shot process draws from the seed: it moves
    // with the level's own draws (the creatures' turns, the chicken) only.
    EXPECT_EQ(plain.records.front().Checksum, 2905755900u);
    EXPECT_EQ(plain.records.back().Seed, 62154121u);
    EXPECT_EQ(plain.records.back().Checksum, 2220781611u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 5530521673804761178ull);
}
