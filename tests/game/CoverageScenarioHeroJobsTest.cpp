// Heroes at every job on Sample1 as the room work scenario plays it (a
// library, workshop and training room on player 3's floor, its scholars
// and smiths): a hero of the level's fighting types stands in the chamber
// for each job a hero may be given (1 to 28 but 20 and 21: sleeping,
// eating, research, training, manufacture, guarding, torture, prayer, the
// casino, leaving, raids on rooms, walls, the treasury, the library and
// the workshop, sulking, rebellion, hunting, the heart, waiting, patrols
// with and without a chain of action points, exploring, stealing gold,
// pit fights, prison visits and the crypt), each sent against player 3,
// and a second set of the raids and the heart's attack without a player
// named. 400 turns. The run's last record and fingerprint are golden:
// they move when a rule of a hero's job moves.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/creatures/Creature.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace coverageherojobs {

#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kTurns = 200;
#else
constexpr int32_t kTurns = 400;
#endif
constexpr int32_t kShortTurns = 200;
namespace wd = fixtures::worlddata;

// The patrol's chain: three action points round the chamber, the last
// leading back to the first.
constexpr uint8_t kFirstWaypoint = 2;

fixtures::LevelFileSet HeroJobsLevel()
{
    tools::SampleLevelContent content = tools::MakeSampleLevelContent();
    tools::AddSampleRoomWorkers(content);
    auto addThing = [&](int32_t kind, const std::vector<uint8_t>& bytes) {
        fixtures::ThingEntry entry;
        entry.kind = kind;
        entry.bytes = bytes;
        content.things.things.push_back(entry);
    };
    addThing(wd::kThingActionPoint, fixtures::ActionPointThing(18, 10, 19, 11, 2, 0, 0, kFirstWaypoint, 3));
    addThing(wd::kThingActionPoint, fixtures::ActionPointThing(23, 10, 24, 11, 0, 0, 0, 3, 4));
    addThing(wd::kThingActionPoint, fixtures::ActionPointThing(16, 9, 17, 9, 0, 0, 0, 4, kFirstWaypoint));
    const uint8_t fighters[] = {tools::kSampleBrawler, tools::kSampleArcher, tools::kSampleGuard, tools::kSampleScout,
                                tools::kSampleBrute};
    int32_t placed = 0;
    auto hero = [&](uint8_t job, uint8_t target, int32_t jobData) {
        fixtures::CreatureThingFields fields;
        fields.column = 18 + placed % 7;
        fields.row = 10 + (placed / 7) % 5;
        fields.type = fighters[placed % 5];
        fields.level = uint8_t(1 + placed % 3);
        ++placed;
        addThing(wd::kThingHeroCreature, fixtures::HeroCreatureThing(fields, jobData, target, job, 3, 255, 0));
    };
    for (uint8_t job = 1; job <= 28; ++job)
        if (job != 20 && job != 21)
            hero(job, uint8_t(tools::kSampleLocalPlayer), 0);
    // A patrol along the chain, and the raids and the heart without a
    // player named (the strongest side is taken).
    hero(23, 0, kFirstWaypoint);
    for (uint8_t job : {11, 12, 13, 14, 17, 18, 19, 25})
        hero(job, 0, 0);
    return tools::MakeSampleLevelFiles(content);
}

struct HeroRun {
    std::vector<TurnRecord> records;
    int32_t heroesAtStart = 0;
    int32_t heroesAtEnd = 0;
    std::map<int32_t, int32_t> stateTurns;   // hero-turns per state
};

int32_t CountHeroes(CWorld& world, std::map<int32_t, int32_t>* states)
{
    const CPlayer* heroes = world.Players.GetPlayerByNumber(1);
    if (!heroes)
        return 0;
    int32_t count = 0;
    WalkTagList<CThing>(heroes->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (thing->Type != kThingCreature)
            return;
        ++count;
        if (states)
            ++(*states)[static_cast<CCreature*>(thing)->State.CurrentState];
    });
    return count;
}

HeroRun PlayHeroJobs()
{
    ScenarioDriver driver;
    HeroRun run;
    if (!HeroJobsLevel().WriteAll(driver.Environment().Folder()) || !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    run.heroesAtStart = CountHeroes(driver.World(), nullptr);
    driver.SetAfterTurn([&](ScenarioDriver& d) { CountHeroes(d.World(), &run.stateTurns); });
    run.records = driver.Run(kTurns);
    run.heroesAtEnd = CountHeroes(driver.World(), nullptr);
    return run;
}

uint64_t ShortHeroFingerprint(const std::vector<TurnRecord>& records)
{
    return ScenarioDriver::Fingerprint(ScenarioDriver::Slice(records, 0, size_t(kShortTurns)));
}

} // namespace coverageherojobs

TEST(CoverageScenario, Sample1HeroesAtEveryJobGoAgainstPlayer3)
{
    using namespace coverageherojobs;
    const HeroRun run = PlayHeroJobs();
    ASSERT_EQ(run.records.size(), size_t(kTurns));
    // The level's two heroes and the 35 placed.
    EXPECT_EQ(run.heroesAtStart, 37);
    // Heroes idled and wandered (90, 87), patrolled (173, 227), waited
    // (176), raided walls (183 to 185) and one turned rebel (271).
    for (const int32_t state : {87, 90, 173, 176, 183, 184, 185, 227, 271})
        EXPECT_GT(run.stateTurns.count(state) ? run.stateTurns.at(state) : 0, 0) << "state " << state;
    EXPECT_EQ(ShortHeroFingerprint(run.records), 1187285742487435078ull);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(run.heroesAtEnd, 36);
    EXPECT_EQ(run.records.back().Checksum, 3865581431u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(run.records), 3385239547630762214ull);
#endif
}
