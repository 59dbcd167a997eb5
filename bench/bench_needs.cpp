// The needs of a keeper's creatures over whole game turns: a 128 x 128 level
// made here with the sample definitions (the fixture writers, loaded with
// LoadLevel): players 3 to 6 each own a 60 x 60 quarter of claimed floor
// with a 5 x 5 heart (furnished at full health by its room settings record),
// 8 hatcheries and 8 treasuries of 3 x 3 tiles, 2 lairs of 6 x 6 tiles and
// 100 creatures of the sample fighters, which grow hungry every 30
// seconds, sleep (the brawlers) and are paid every 5 minutes (the first
// pay day 5 minutes in). The creatures start on staggered turns: each
// quarter's creatures are placed in rows, so their walks to food and pay
// spread over many turns.
//
// - Needs/Turn: 100 turns of warm-up, then 1,400 timed turns (the first pay
//   day falls at turn 1,200): thread CPU time of one turn, median, p99 and
//   max in ms; the turns of the pay day reported on their own. Budget:
//   median under 2 ms, p99 under 6 ms.
// - Needs/FindHatchery: CPlayer::FindHatcheryForCreature for a creature of
//   player 3 with its 8 hatcheries holding food (after 600 turns, a
//   chicken put into each that holds none); route queries per call and the
//   share of calls that found one reported.
//   Budget: under 200 us.
// - Needs/PayRoomChoice: state 187 (the choice of the gold room and the
//   walk to it) for a creature owed its wage, with 8 treasuries and the
//   heart to choose from; route queries per call reported. Budget: under
//   200 us.
// The sample data has no portal room type, so AttractCreature is not timed
// here. No library does the same job, so there are no reference pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/SampleLevelBench.h"
#include "game/creatures/Creature.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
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
constexpr int32_t kWarmUpTurns = 100;
constexpr int32_t kTimedTurns = 1400;
constexpr int32_t kHatcheryWarmUpTurns = 600;
constexpr const char* kLevelName = "Needs";

// Sample terrains.
constexpr uint8_t kRock = 1;
constexpr uint8_t kFloor = 3;
constexpr uint8_t kClaimedFloor = 8;
constexpr uint8_t kTreasuryFloor = 9;
constexpr uint8_t kLairFloor = 10;
constexpr uint8_t kHatcheryFloor = 11;
constexpr uint8_t kHeartFloor = 12;
constexpr uint8_t kSettingValue = 14;

struct Origin {
    int32_t x, y;
};
Origin QuarterOf(int32_t number)
{
    const int32_t i = number - 3;
    return Origin{2 + (i % 2) * 63, 2 + (i / 2) * 63};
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
        *owner = uint8_t(number);
        if (dx >= 27 && dx <= 31 && dy >= 27 && dy <= 31)
            return kHeartFloor;
        if (dx >= 2 && dx < 34 && dx % 4 != 1) {
            if (dy >= 2 && dy <= 4)
                return kHatcheryFloor;
            if (dy >= 6 && dy <= 8)
                return kTreasuryFloor;
        }
        if (dy >= 12 && dy <= 17 && ((dx >= 2 && dx <= 7) || (dx >= 10 && dx <= 15)))
            return kLairFloor;
        return kClaimedFloor;
    }
    return kFloor;
}

fixtures::LevelFileSet NeedsLevelFiles()
{
    std::vector<samplebench::UmbrexPlayer> umbrex;
    for (int32_t number = 3; number <= 6; ++number)
        umbrex.push_back({number, QuarterOf(number).x + 29, QuarterOf(number).y + 29});
    const auto players = samplebench::PlayerRecords(umbrex);
    const fixtures::MapChunk map = samplebench::SquareMap(kSize, TerrainAt);

    fixtures::ThingsChunk things;
    const uint8_t types[4] = {tools::kSampleBrawler, tools::kSampleArcher, tools::kSampleScout, tools::kSampleBrute};
    for (int32_t number = 3; number <= 6; ++number) {
        const Origin o = QuarterOf(number);
        samplebench::AddThing(things, wd::kThingRoomSettings,
                              fixtures::RoomSettingsThing(o.x + 29, o.y + 29, 0, 100, kSettingValue, 1));
        for (int32_t k = 0; k < kCreaturesPerPlayer; ++k) {
            fixtures::CreatureThingFields fields;
            fields.column = o.x + 2 + (k % 25) * 2;
            fields.row = o.y + 38 + (k / 25) * 5;
            fields.type = types[k % 4];
            fields.flags = 0x09;   // a fighter, attackable
            samplebench::AddThing(things, wd::kThingPlayerCreature, fixtures::PlayerCreatureThing(fields, 0, uint8_t(number)));
        }
    }
    return samplebench::LevelFiles(kLevelName, players, map, things);
}

using samplebench::QuietOptions;
using samplebench::RouteSearches;
using samplebench::RunTurn;
using samplebench::ThreadUs;

bool LoadNeeds(gametest::ScenarioDriver& driver, benchmark::State& state)
{
    if (!NeedsLevelFiles().WriteAll(driver.Environment().Folder()) || !driver.Load(kLevelName)) {
        state.SkipWithError(("the level did not load: " + driver.Environment().ReadMessageLog()).c_str());
        return false;
    }
    return true;
}

void BM_NeedsTurn(benchmark::State& state)
{
    gametest::ScenarioDriver driver(QuietOptions());
    if (!LoadNeeds(driver, state))
        return;
    CWorld& world = driver.World();
    std::vector<double> ms;
    double payDayMax = 0;
    for (auto _ : state) {
        for (int32_t turn = 0; turn < kWarmUpTurns + kTimedTurns; ++turn) {
            CPlayer* first = world.Players.GetPlayerByNumber(3);
            const int32_t paidBefore = first ? first->LastPayDayTime : 0;
            const double t0 = ThreadUs();
            RunTurn(driver);
            const double t1 = ThreadUs();
            if (turn < kWarmUpTurns)
                continue;
            ms.push_back((t1 - t0) / 1e3);
            if (first && first->LastPayDayTime != paidBefore)
                payDayMax = std::max(payDayMax, (t1 - t0) / 1e3);
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
    state.counters["payday_ms"] = payDayMax;
    state.counters["creatures"] = double(world.Things.GetCount(kThingCreature));
}
BENCHMARK(BM_NeedsTurn)->Name("Needs/Turn")->Unit(benchmark::kMillisecond)->Iterations(1);

// A creature of player 3 after the warm-up, when the hatcheries hold food.
CCreature* FirstCreatureOf(CWorld& world, int32_t number)
{
    CPlayer* player = world.Players.GetPlayerByNumber(number);
    CCreature* found = nullptr;
    if (player)
        WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
            if (!found && thing->Type == kThingCreature)
                found = static_cast<CCreature*>(thing);
        });
    return found;
}

void BM_FindHatchery(benchmark::State& state)
{
    gametest::ScenarioDriver driver(QuietOptions());
    if (!LoadNeeds(driver, state))
        return;
    CWorld& world = driver.World();
    // Long enough for every hatchery to have laid food.
    for (int32_t turn = 0; turn < kHatcheryWarmUpTurns; ++turn)
        RunTurn(driver);
    CPlayer* player = world.Players.GetPlayerByNumber(3);
    CCreature* creature = FirstCreatureOf(world, 3);
    if (!player || !creature) {
        state.SkipWithError("no creature of player 3");
        return;
    }
    // A chicken in each hatchery that holds none yet, so that every one of
    // the 8 is a candidate.
    WalkTagList<CRoom>(player->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != 4 || room->ObjectList != 0)
            return;
        CObject* chicken = nullptr;
        const CFixedVector at{room->CentrePos[0] * 4096 + 2048, room->CentrePos[1] * 4096 + 2048, 0};
        if (world.Things.CreateObject(9, player->TagId, at, &chicken) && chicken)
            room->AddObject(chicken);
    });
    const uint64_t before = RouteSearches(world);
    int64_t found = 0;
    for (auto _ : state) {
        CRoom* room = nullptr;
        found += player->FindHatcheryForCreature(creature->Position, &room, creature);
    }
    state.counters["found"] = double(found) / double(state.iterations());
    state.counters["routes_per_call"] = double(RouteSearches(world) - before) / double(state.iterations());
}
BENCHMARK(BM_FindHatchery)->Name("Needs/FindHatchery")->Unit(benchmark::kMicrosecond);

void BM_PayRoomChoice(benchmark::State& state)
{
    gametest::ScenarioDriver driver(QuietOptions());
    if (!LoadNeeds(driver, state))
        return;
    CWorld& world = driver.World();
    for (int32_t turn = 0; turn < kWarmUpTurns; ++turn)
        RunTurn(driver);
    CCreature* creature = FirstCreatureOf(world, 3);
    if (!creature) {
        state.SkipWithError("no creature of player 3");
        return;
    }
    const CFixedVector home = creature->Position;
    const uint64_t before = RouteSearches(world);
    int64_t walking = 0;
    for (auto _ : state) {
        state.PauseTiming();
        creature->StopNavigation();
        creature->MoveTo(home);
        creature->SetState(kCreatureStateIdle);
        creature->PaymentNeeded = 100;
        creature->PaymentAttempts = 0;
        creature->SetState(187);
        state.ResumeTiming();
        creature->State.Process();
        walking += creature->State.CurrentState != 187 ? 1 : 0;
    }
    state.counters["left_state"] = double(walking) / double(state.iterations());
    state.counters["routes_per_call"] = double(RouteSearches(world) - before) / double(state.iterations());
}
BENCHMARK(BM_PayRoomChoice)->Name("Needs/PayRoomChoice")->Unit(benchmark::kMicrosecond);

} // namespace
