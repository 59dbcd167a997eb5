// Sample1 with its objects: gold piles, a chicken and the call-to-arms
// banner on player 3's floor, a candle, a gold special and the level dial,
// run for 300 turns. The per-turn seeds, checksums and world-log hashes
// (the log carries every thing's whole record) are golden; the same run
// with the thing block saved and read back after every turn, and with the
// whole game saved and read back after every turn, records the same values.
#include <gtest/gtest.h>

#include <map>

#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

constexpr int32_t kObjectSampleTurns = 300;

enum class Reload { None, Things, Game };

struct SampleRun {
    std::vector<TurnRecord> records;
    int32_t reloadFailures = 0;
    std::vector<std::string> faults;
    std::map<uint8_t, int32_t> objects;   // by type
    std::map<uint8_t, int32_t> states;    // the state of the last object of each type
};

SampleRun RunSample(Reload reload)
{
    ScenarioDriver::Options options;
    options.ReloadThingsEveryTurn = reload == Reload::Things;
    options.DumpThingsInWorldLog = true;
    gametest::RecordingEngine engine;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    SampleRun run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    driver.SetSaveAndReload(reload == Reload::Game);
    driver.Run(kObjectSampleTurns);
    run.records = driver.Records();
    run.reloadFailures = driver.ReloadFailures();
    run.faults = driver.SaveReloadFaults();
    for (uint16_t tag = driver.World().Things.GetListHead(kThingObject); tag != 0;) {
        CObject* object = LiveObjectOfTag(tag);
        if (!object)
            break;
        ++run.objects[object->TypeId];
        run.states[object->TypeId] = object->GetState();
        tag = object->TypeNode.Next;
    }
    return run;
}

} // namespace

TEST(ObjectSample, ThreeHundredTurnsAreGoldenAndSurviveASaveAndReloadEveryTurn)
{
    const SampleRun plain = RunSample(Reload::None);
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const SampleRun again = RunSample(Reload::None);
#endif
    const SampleRun things = RunSample(Reload::Things);
    const SampleRun game = RunSample(Reload::Game);
    ASSERT_EQ(plain.records.size(), size_t(kObjectSampleTurns));
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(plain.records, again.records) << "the same packets give the same records";
#endif
    EXPECT_EQ(things.reloadFailures, 0);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, things.records), "") << "the object records carry the objects' whole state";
    EXPECT_TRUE(game.faults.empty()) << (game.faults.empty() ? "" : game.faults.front());
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, game.records), "");

    // Every object lives on: the gold piles rest, the banner pulses, the
    // special sparkles, the candle flickers, the dial waits; the chicken
    // wanders or pecks, and the eggs the hatchery laid have hatched into
    // six more. The piles (type 3) hold the loose gold the
    // treasury took in and the starting money the furnished hearts took.
    // The two hearts stand with their objects (heart 13, plinth 100, three
    // guards 94, the glows 86 and 88) and the hatchery with its own (the
    // coop and post types 35 and 78).
    const std::map<uint8_t, int32_t> kinds{{1, 1},  {2, 1},  {3, 9},   {9, 7},   {10, 1},  {13, 2},
                                           {35, 1}, {78, 4},  {86, 2},  {88, 2},  {94, 6},
                                           {100, 2}, {110, 1}, {121, 1}, {130, 1}};
    EXPECT_EQ(plain.objects, kinds);
    EXPECT_EQ(plain.states.at(1), 16);
    EXPECT_EQ(plain.states.at(10), 14);
    EXPECT_EQ(plain.states.at(121), 21);
    EXPECT_EQ(plain.states.at(110), 33);
    EXPECT_EQ(plain.states.at(130), 0);

    // Golden values: the seed moves with the chicken's draws, the
    // special's sparkle timer and the creatures' turns and the generator's
    // draws.
    EXPECT_EQ(plain.records.back().Seed, 1861406818u);
    EXPECT_EQ(plain.records.back().Checksum, 4020580642u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 8438995726704373314ull);
}
