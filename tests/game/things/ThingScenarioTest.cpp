// The golden thing scenario: Sample1's things, creatures of four players
// on a 32 x 32 map and two effect generators, run for 200 turns. Its
// per-turn seeds, checksums and world-log hashes (the world log carries the
// thing manager's dump) are golden: they change only when a thing rule
// changes on purpose. The same run with the thing block saved and read back
// after every turn records the same values.
//
// The world is built in place of the level: the Sample1 level's things
// file is still empty, and the creature types its definitions make carry
// no health until the creature type records are complete (a creature would
// die in its first turn). Once they are, these things move into the level.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/things/ThingTestSupport.h"

using gametest::ScenarioDriver;
using gametest::TestWorld;
using gametest::TurnRecord;
using namespace thingtest;

namespace {

constexpr int32_t kSampleTurns = 200;

struct SampleRun {
    std::vector<TurnRecord> records;
    int32_t reloadFailures = 0;
    uint32_t thingChecksum = 0;
};

SampleRun RunSample1(bool reloadEveryTurn)
{
    ScenarioDriver::Options options;
    auto made = std::make_unique<TestWorld>();
    TestWorld* world = made.get();
    options.World = std::move(made);
    options.ReloadThingsEveryTurn = reloadEveryTurn;
    options.DumpThingsInWorldLog = true;
    ScenarioDriver driver(std::move(options));
    EXPECT_TRUE(driver.Build([world](ScenarioDriver& d) {
        d.CreatePlayer(1);
        const uint16_t neutral = d.CreatePlayer(2);
        const uint16_t local = d.CreatePlayer(3);
        const uint16_t enemy = d.CreatePlayer(4);
        const uint16_t hero = GoodPlayerId;
        d.SetLocalPlayer(local);
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        OpenFloorMap(*world, 32, 32);
        for (int32_t i = 0; i < 32; ++i) {
            world->BlockTile(i, 0);
            world->BlockTile(i, 31);
            world->SetFloorHeight(i, 10, 512);
        }
        CreatureTypeData& soldier = world->AddCreatureType(kSoldier, 10);
        soldier.Width = 600;
        soldier.Height = 1000;
        CreatureTypeData& flyer = world->AddCreatureType(kFlyer, 20, 60);
        flyer.TypeFlags = kCreatureTypeFlies;
        flyer.Width = 400;
        flyer.Height = 400;
        const struct {
            uint16_t owner;
            uint8_t type;
            int32_t tileX;
            int32_t tileY;
            int32_t z;
        } creatures[] = {
            {local, kSoldier, 3, 3, 0},   {local, kSoldier, 4, 3, 0},  {local, kFlyer, 5, 10, 2000},
            {enemy, kSoldier, 20, 20, 0}, {enemy, kFlyer, 21, 20, 700}, {enemy, kSoldier, 22, 10, 0},
            {hero, kSoldier, 12, 25, 0},  {neutral, kFlyer, 16, 16, 0},
        };
        for (const auto& c : creatures) {
            CCreature* creature = nullptr;
            world->Things.NewCreature(c.type, c.owner, CFixedVector{Centre(c.tileX), Centre(c.tileY), c.z},
                                      &creature);
        }
        CEffectGenerator* steam = nullptr;
        world->Things.CreateEffectGenerator(1, CFixedVector{6 * kTile, 6 * kTile, 0}, 3, 2, &steam);
        steam->EffectIds[0] = 11;
        steam->EffectIds[2] = 12;
        steam->Frequency = 1;
        CEffectGenerator* drips = nullptr;
        world->Things.CreateEffectGenerator(2, CFixedVector{25 * kTile, 2 * kTile, 0}, 1, 4, &drips);
        drips->EffectIds[0] = drips->EffectIds[1] = drips->EffectIds[2] = drips->EffectIds[3] = 20;
        drips->Frequency = 0;
    }));
    driver.Run(kSampleTurns);
    SampleRun run;
    run.records = driver.Records();
    run.reloadFailures = driver.ReloadFailures();
    run.thingChecksum = driver.World().Things.GetChecksum();
    return run;
}

} // namespace

TEST(ThingScenario, Sample1IsGoldenAndSurvivesASaveAndReloadEveryTurn)
{
    const SampleRun plain = RunSample1(false);
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const SampleRun again = RunSample1(false);
#endif
    const SampleRun reloaded = RunSample1(true);
    ASSERT_EQ(plain.records.size(), size_t(kSampleTurns));
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(plain.records, again.records) << "two worlds fed the same packets give equal records";
#endif
    EXPECT_EQ(reloaded.reloadFailures, 0);
    EXPECT_EQ(reloaded.records, plain.records) << "the thing block carries the things' whole state";
    EXPECT_NE(plain.records.front().Seed, plain.records.back().Seed) << "the generators draw";
    // Golden values. Each creature draws its personal name and blood
    // colour when made, the world log holds its whole record, and the
    // creatures live their turns (idle states, needs, flying height, the
    // fight check's counter and the attackable bit in their logged flags).
    EXPECT_EQ(plain.records.back().Seed, 3847960645u);
    EXPECT_EQ(plain.records.back().Checksum, 1702098865u);
    EXPECT_EQ(plain.thingChecksum, 1066559u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 17658396059969532443ull);
}
