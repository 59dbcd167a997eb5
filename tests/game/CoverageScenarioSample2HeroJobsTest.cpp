// Heroes at every job on Sample2, where player 3 holds every room a job
// looks for (prison, torture room, temple, casino, combat pit, crypt,
// guard post): beside the level's own eleven heroes, a hero for each job
// a hero may be given (1 to 28 but 20 and 21) stands on the unowned floor
// along player 3's southern border, sent against player 3. 500 turns. The
// run's last record and fingerprint are golden: they move when a rule of
// a hero's job moves.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/creatures/Creature.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ThingManager.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "tools/Sample2Level.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace coveragesample2heroes {

#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kTurns = 200;
#else
constexpr int32_t kTurns = 500;
#endif
constexpr int32_t kShortTurns = 200;
namespace wd = fixtures::worlddata;

bool AddHeroes(fixtures::LevelFileSet& files)
{
    const std::string path = std::string("data/editor/Maps/") + tools::kSample2LevelName + "Things.vld";
    const auto found = files.Files().find(path);
    if (found == files.Files().end())
        return false;
    std::vector<fixtures::ThingEntry> heroes;
    const uint8_t fighters[] = {tools::kSampleBrawler, tools::kSampleArcher, tools::kSampleGuard, tools::kSampleScout,
                                tools::kSampleBrute};
    auto hero = [&](int32_t column, int32_t row, uint8_t job) {
        fixtures::CreatureThingFields fields;
        fields.column = column;
        fields.row = row;
        fields.type = fighters[heroes.size() % 5];
        fields.level = uint8_t(1 + heroes.size() % 4);
        fixtures::ThingEntry entry;
        entry.kind = wd::kThingHeroCreature;
        entry.bytes = fixtures::HeroCreatureThing(fields, 0, uint8_t(tools::kSample2West), job, 3, 255, 0).Bytes();
        heroes.push_back(entry);
    };
    int32_t placed = 0;
    for (uint8_t job = 1; job <= 28; ++job) {
        if (job == 20 || job == 21)
            continue;
        hero(6 + placed % 20, 33 + placed / 20, job);
        ++placed;
    }
    std::vector<uint8_t> bytes = found->second;
    if (!fixtures::AppendThingsToFile(bytes, heroes))
        return false;
    files.Add(path, bytes);
    return true;
}

struct Sample2HeroRun {
    std::vector<TurnRecord> records;
    int32_t heroesAtStart = 0;
    int32_t heroesAtEnd = 0;
    std::map<int32_t, int32_t> stateTurns;
};

int32_t CountSample2Heroes(CWorld& world, std::map<int32_t, int32_t>* states)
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

Sample2HeroRun PlaySample2Heroes()
{
    ScenarioDriver driver;
    Sample2HeroRun run;
    fixtures::LevelFileSet files = tools::MakeSample2LevelFiles();
    if (!AddHeroes(files) || !files.WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSample2LevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    run.heroesAtStart = CountSample2Heroes(driver.World(), nullptr);
    driver.SetAfterTurn([&](ScenarioDriver& d) { CountSample2Heroes(d.World(), &run.stateTurns); });
    run.records = driver.Run(kTurns);
    run.heroesAtEnd = CountSample2Heroes(driver.World(), nullptr);
    return run;
}

uint64_t ShortSample2HeroFingerprint(const std::vector<TurnRecord>& records)
{
    return ScenarioDriver::Fingerprint(ScenarioDriver::Slice(records, 0, size_t(kShortTurns)));
}

} // namespace coveragesample2heroes

TEST(CoverageScenario, Sample2HeroesAtEveryJobGoAgainstPlayer3AndItsRooms)
{
    using namespace coveragesample2heroes;
    const Sample2HeroRun run = PlaySample2Heroes();
    ASSERT_EQ(run.records.size(), size_t(kTurns));
    EXPECT_EQ(run.heroesAtStart, 37);
    // Heroes patrolled (173, 227), waited (176), raided walls (183) and
    // one turned rebel (271).
    for (const int32_t state : {173, 176, 183, 227, 271})
        EXPECT_GT(run.stateTurns.count(state) ? run.stateTurns.at(state) : 0, 0) << "state " << state;
    EXPECT_EQ(ShortSample2HeroFingerprint(run.records), 4281934887557257491ull);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(run.heroesAtEnd, 37);
    EXPECT_EQ(run.records.back().Checksum, 1474483155u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(run.records), 8582680978360649091ull);
#endif
}
