// A whole level over 10,000 game turns: a 128 x 128 level made here with the
// sample definitions (the fixture writers, loaded with LoadLevel). Players 3
// to 6 each own a 60 x 60 quarter of claimed floor with a 5 x 5 heart
// (furnished by its room settings record), 4 hatcheries, 4 treasuries, 2
// lairs, 2 libraries, 2 workshops and 2 training rooms, a strip of open
// floor to claim and a block of earth with a gold seam, and 100 creatures:
// 40 workers and 60 of the sample's fighters, scholars and smiths, who eat,
// sleep, are paid, research, manufacture and train.
//
// - LevelTurn/Turns: 10,000 turns on one core: thread CPU time of one whole
//   world turn, median, p99 and slowest in ms, and route searches a turn.
//   Budget: p99 under 2.5 ms. Two runs are made and must end on the same
//   checksum and seed ("same_end" 1).
// The sample data has no portal room type, so the quarters hold none.
// No library does the same job, so there are no reference pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/SampleLevelBench.h"
#include "game/players/Player.h"
#include "game/things/ThingManager.h"

// The scenario driver (level loading into a private install folder) lives
// with the tests, in the library both link (deeps_scenario_support).
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldTestSupport.h"

namespace {

namespace wd = fixtures::worlddata;

constexpr int32_t kSize = 128;
constexpr int32_t kQuarter = 60;
constexpr int32_t kCreaturesPerPlayer = 100;
constexpr int32_t kWorkersPerPlayer = 40;
constexpr int32_t kTurns = 10000;
constexpr const char* kLevelName = "LevelTurn";

// Sample terrains.
constexpr uint8_t kRock = 1;
constexpr uint8_t kEarth = 2;
constexpr uint8_t kFloor = 3;
constexpr uint8_t kGold = 6;
constexpr uint8_t kClaimedFloor = 8;
constexpr uint8_t kTreasuryFloor = 9;
constexpr uint8_t kLairFloor = 10;
constexpr uint8_t kHatcheryFloor = 11;
constexpr uint8_t kHeartFloor = 12;
constexpr uint8_t kLibraryFloor = 13;
constexpr uint8_t kWorkshopFloor = 15;
constexpr uint8_t kTrainingFloor = 16;
constexpr uint8_t kSettingValue = 14;

struct Origin {
    int32_t x, y;
};
Origin QuarterOf(int32_t number)
{
    const int32_t i = number - 3;
    return Origin{2 + (i % 2) * 63, 2 + (i / 2) * 63};
}

// A quarter's tile at (dx, dy) from its corner.
uint8_t QuarterTerrain(int32_t dx, int32_t dy)
{
    auto in = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return dx >= x0 && dx <= x1 && dy >= y0 && dy <= y1; };
    if (in(27, 27, 31, 31))
        return kHeartFloor;
    // Four 3 x 3 hatcheries and treasuries in two rows, a column apart.
    if (dx >= 2 && dx < 18 && dx % 4 != 1) {
        if (dy >= 2 && dy <= 4)
            return kHatcheryFloor;
        if (dy >= 6 && dy <= 8)
            return kTreasuryFloor;
    }
    if (in(2, 12, 7, 17) || in(10, 12, 15, 17))
        return kLairFloor;
    // The work rooms: 5 x 5 each, in two columns.
    for (const int32_t x0 : {38, 46}) {
        if (in(x0, 2, x0 + 4, 6))
            return kLibraryFloor;
        if (in(x0, 9, x0 + 4, 13))
            return kWorkshopFloor;
        if (in(x0, 16, x0 + 4, 20))
            return kTrainingFloor;
    }
    // Open floor to claim, and earth with a gold seam to dig.
    if (in(2, 44, 24, 50))
        return kFloor;
    if (in(40, 40, 57, 57))
        return dx >= 47 && dx <= 50 ? kGold : kEarth;
    return kClaimedFloor;
}

uint8_t TerrainAt(int32_t x, int32_t y, uint8_t* owner)
{
    *owner = 2;
    if (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1)
        return kRock;
    for (int32_t number = 3; number <= 6; ++number) {
        const Origin o = QuarterOf(number);
        const int32_t dx = x - o.x;
        const int32_t dy = y - o.y;
        if (dx < 0 || dy < 0 || dx >= kQuarter || dy >= kQuarter)
            continue;
        const uint8_t terrain = QuarterTerrain(dx, dy);
        *owner = terrain == kFloor || terrain == kEarth || terrain == kGold ? 2 : uint8_t(number);
        return terrain;
    }
    return kEarth;
}

fixtures::LevelFileSet LevelTurnFiles()
{
    std::vector<samplebench::UmbrexPlayer> umbrex;
    for (int32_t number = 3; number <= 6; ++number)
        umbrex.push_back({number, QuarterOf(number).x + 29, QuarterOf(number).y + 29});
    const auto players = samplebench::PlayerRecords(umbrex);
    const fixtures::MapChunk map = samplebench::SquareMap(kSize, TerrainAt);

    fixtures::ThingsChunk things;
    const uint8_t fighters[6] = {tools::kSampleBrawler, tools::kSampleArcher, tools::kSampleScholar,
                                 tools::kSampleScout,   tools::kSampleSmith,  tools::kSampleBrute};
    for (int32_t number = 3; number <= 6; ++number) {
        const Origin o = QuarterOf(number);
        samplebench::AddThing(things, wd::kThingRoomSettings,
                              fixtures::RoomSettingsThing(o.x + 29, o.y + 29, 0, 100, kSettingValue, 1));
        for (int32_t k = 0; k < kCreaturesPerPlayer; ++k) {
            fixtures::CreatureThingFields fields;
            fields.column = o.x + 2 + (k % 20) * 2;
            fields.row = o.y + 24 + (k / 20) * 3;
            if (k < kWorkersPerPlayer) {
                fields.type = tools::kSampleWorker;
            } else {
                fields.type = fighters[k % 6];
                fields.flags = 0x09;   // a fighter, attackable
            }
            samplebench::AddThing(things, wd::kThingPlayerCreature, fixtures::PlayerCreatureThing(fields, 0, uint8_t(number)));
        }
    }
    return samplebench::LevelFiles(kLevelName, players, map, things);
}

struct RunResult {
    std::vector<double> ms;
    uint64_t routes = 0;
    uint32_t checksum = 0;
    uint32_t seed = 0;
    int32_t creatures = 0;
    bool loaded = false;
};

RunResult RunLevel()
{
    RunResult result;
    gametest::ScenarioDriver driver(samplebench::QuietOptions());
    if (!LevelTurnFiles().WriteAll(driver.Environment().Folder()) || !driver.Load(kLevelName))
        return result;
    result.loaded = true;
    CWorld& world = driver.World();
    const uint64_t before = samplebench::RouteSearches(world);
    result.ms.reserve(kTurns);
    for (int32_t turn = 0; turn < kTurns; ++turn) {
        const double t0 = samplebench::ThreadUs();
        samplebench::RunTurn(driver);
        const double t1 = samplebench::ThreadUs();
        result.ms.push_back((t1 - t0) / 1e3);
    }
    result.routes = samplebench::RouteSearches(world) - before;
    result.checksum = world.ComputeChecksum();
    result.seed = world.GetGameSeed();
    result.creatures = world.Things.GetCount(kThingCreature);
    return result;
}

void BM_LevelTurns(benchmark::State& state)
{
    RunResult first;
    RunResult second;
    for (auto _ : state) {
        first = RunLevel();
        second = RunLevel();
    }
    if (!first.loaded || !second.loaded || first.ms.empty()) {
        state.SkipWithError("the level did not load");
        return;
    }
    std::vector<double> ms = first.ms;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
    state.counters["routes_per_turn"] = double(first.routes) / double(first.ms.size());
    state.counters["creatures_at_end"] = double(first.creatures);
    state.counters["same_end"] = first.checksum == second.checksum && first.seed == second.seed ? 1 : 0;
    if (first.checksum != second.checksum || first.seed != second.seed)
        state.SkipWithError("the two runs ended on different checksums");
}
BENCHMARK(BM_LevelTurns)->Name("LevelTurn/Turns")->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
