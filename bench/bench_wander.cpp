// The small movement jobs on a 128 x 128 map of open neutral floor with 20
// action points in four chains of five:
//  - Wander/Turn: the creature pass of ThingManager::ProcessTurn for 300
//    creatures, a hundred each patrolling the chains, waiting and
//    exploring (the rest of the pool removed); a creature that gives its
//    job up is put back to it. Counters: median, mean and 99th percentile
//    of one turn in milliseconds of the thread's processor time, over 400
//    turns after 40 of warm-up, and the jobs restarted per turn (each an
//    explore's route tests or a patrol's path plan). Budget: median under
//    1 ms, 99th percentile under 2.5 ms.
//  - Wander/TremorFlee: 100 creatures beside a tremor flee from it
//    (CState::FleeFrom) in one turn. Budget: under 1 ms.
//  - Wander/ExploreTwentyRouteTests: CState::TryJobExplore of a creature
//    walled into a pocket, so that all 20 drawn tiles pass the tile tests
//    and fail the route test. Budget: under 0.5 ms.
//  - Wander/LeaversChoosePortals: 200 creatures of a beaten player choose
//    the nearest portal and plan their path to it across the map (state
//    194) in one turn. Budget: under 10 ms.
//  - Wander/LevelTurn: whole world turns of a 128 x 128 level made here with
//    the sample definitions: players 3 to 6 each with a heart in a corner
//    domain, open neutral floor between, 20 action points in four chains
//    of five, and 300 heroes, a hundred each patrolling the chains (job 23),
//    waiting (job 22) and exploring (job 24) as the level gives them their
//    jobs. 100 turns of warm-up, then 1,000 timed: median, p99 and max of
//    one turn's thread CPU time in ms, route searches a turn, and the heroes
//    on each job at the end. Budget: median under 1 ms, p99 under 2.5 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "bench/CreatureBenchWorld.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/things/ActionPoint.h"
#include "game/world/MapElement.h"

// The scenario driver (level loading into a private install folder) lives
// with the tests, in the library both link (deeps_scenario_support).
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldTestSupport.h"

#include "bench/SampleLevelBench.h"

using namespace creaturebench;

namespace {

double ThreadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Four chains of five points (ids 1..20), each a 3 x 3 area, the last of a
// chain leading back to its first.
bool MakeChains(CWorld& world)
{
    for (int32_t id = 1; id <= 20; ++id) {
        const int32_t chain = (id - 1) / 5;
        const int32_t step = (id - 1) % 5;
        const uint16_t x = uint16_t(10 + step * 22);
        const uint16_t y = uint16_t(10 + chain * 30);
        CActionPoint* point = nullptr;
        if (!world.Things.CreateActionPoint(uint8_t(id), x, y, uint16_t(x + 2), uint16_t(y + 2), &point) || !point)
            return false;
        point->NextWaypointId = uint8_t(step == 4 ? id - 4 : id + 1);
        point->WaitTimer = 8;
    }
    return true;
}

double Percentile(std::vector<double>& ms, int32_t percent)
{
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, ms.size() * size_t(percent) / 100)];
}

// Puts a creature to its job: patrolling (from its chain's first point),
// waiting or exploring. 1 when the job was taken.
int32_t StartJob(CCreature& c, int32_t kind, int32_t index)
{
    c.State.SetState(1);
    switch (kind) {
    case 0:
        c.GoodJobData = 1 + (index % 4) * 5;
        return c.State.SetState(173);
    case 1:
        return c.State.TryJobWait();
    default:
        return c.State.TryJobExplore();
    }
}

void BM_WanderTurn(benchmark::State& state)
{
    CreatureBenchWorld world("wander-turn", false);
    if (!world.Ok() || !MakeChains(world)) {
        state.SkipWithError("world");
        return;
    }
    std::vector<CCreature*> jobs[3];
    for (size_t i = 0; i < world.Creatures().size(); ++i) {
        CCreature* c = world.Creatures()[i];
        if (i < 300) {
            StartJob(*c, int32_t(i % 3), int32_t(i));
            jobs[i % 3].push_back(c);
        } else {
            c->Kill();
        }
    }
    world.Things.ProcessTurn();
    std::vector<double> ms;
    int64_t restarts = 0;
    for (auto _ : state) {
        ms.clear();
        for (int32_t turn = 0; turn < 440; ++turn) {
            const double start = ThreadMilliseconds();
            world.Things.ProcessTurn();
            const double elapsed = ThreadMilliseconds() - start;
            if (turn >= 40)
                ms.push_back(elapsed);
            ++world.Manager().GameTurn;
            // A creature that gave its job up (back in the idle state or
            // choosing another) takes it again, outside the timing.
            for (int32_t kind = 0; kind < 3; ++kind)
                for (size_t k = 0; k < jobs[kind].size(); ++k) {
                    CCreature* c = jobs[kind][k];
                    const int32_t s = c->State.CurrentState;
                    const int32_t waiting = s == 6 ? c->State.UtilityNewState : s;
                    const bool onJob = kind == 0   ? (waiting >= 173 && waiting <= 175)
                                       : kind == 1 ? waiting == 176
                                                   : waiting == 225;
                    if (!onJob) {
                        StartJob(*c, kind, int32_t(k));
                        if (turn >= 40)
                            ++restarts;
                    }
                }
        }
    }
    double sum = 0;
    for (double m : ms)
        sum += m;
    if (!ms.empty()) {
        state.counters["mean_ms"] = sum / double(ms.size());
        state.counters["median_ms"] = Percentile(ms, 50);
        state.counters["p99_ms"] = Percentile(ms, 99);
        state.counters["restarts_per_turn"] = double(restarts) / double(ms.size());
    }
}

void BM_TremorFlee(benchmark::State& state)
{
    CreatureBenchWorld world("wander-flee", false);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    std::vector<CCreature*> near;
    for (size_t i = 0; i < 100 && i < world.Creatures().size(); ++i) {
        CCreature* c = world.Creatures()[i];
        c->MoveTo(CFixedVector{(54 + int32_t(i % 20)) * 4096 + 2048, (60 + int32_t(i / 20)) * 4096 + 2048, 0});
        near.push_back(c);
    }
    int64_t fled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (CCreature* c : near) {
            c->State.SetState(1);
            c->Flags2 = (c->Flags2 | kCreatureIsAttackable) & ~kCreatureFleeing;
        }
        state.ResumeTiming();
        for (CCreature* c : near)
            fled += c->State.FleeFrom(64, 62, 20480);
    }
    state.counters["fled_per_turn"] = double(fled) / double(state.iterations());
}

void BM_ExploreRouteTests(benchmark::State& state)
{
    CreatureBenchWorld world("wander-explore", false);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    // A pocket of one tile at (64, 64) with a solid ring round it.
    for (int32_t y = 63; y <= 65; ++y)
        for (int32_t x = 63; x <= 65; ++x)
            if (x != 64 || y != 64)
                world.Map.Navigation->SetTileShape(x, y, kShapeSolid);
    world.Map.Navigation->RetriangulateWholeMap();
    CCreature* c = world.Creatures()[0];
    c->MoveTo(CFixedVector{64 * 4096 + 2048, 64 * 4096 + 2048, 0});
    int64_t taken = 0;
    for (auto _ : state)
        taken += c->State.TryJobExplore();
    state.counters["taken"] = double(taken);
}

void BM_LeaversChoosePortals(benchmark::State& state)
{
    CreatureBenchWorld world("wander-leave", true);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    // Two portals of the winner in the map's far corners.
    for (const int32_t corner : {2, 122}) {
        uint16_t tag = 0;
        if (!world.Rooms.CreateRoom(3, world.PlayerTag(4), &tag)) {
            state.SkipWithError("portal");
            return;
        }
        CRoom* room = world.Rooms.GetPoolRoom(tag);
        room->FirstSlab[0] = room->LastSlab[0] = uint8_t(corner);
        room->FirstSlab[1] = room->LastSlab[1] = uint8_t(corner);
        room->Size = 1;
    }
    std::vector<CCreature*> leavers;
    for (CCreature* c : world.Creatures())
        if (c->PlayerId == world.PlayerTag(3) && leavers.size() < 200)
            leavers.push_back(c);
    int64_t walking = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (CCreature* c : leavers) {
            c->State.SetState(1);
            c->State.SetState(194);
        }
        state.ResumeTiming();
        for (CCreature* c : leavers)
            walking += (c->State.*StateTable[194].Handler)();
    }
    int32_t onTheirWay = 0;
    for (CCreature* c : leavers)
        onTheirWay += c->State.CurrentState == 6 && c->State.UtilityNewState == 195 ? 1 : 0;
    state.counters["leavers"] = double(leavers.size());
    state.counters["on_their_way"] = double(onTheirWay);
    benchmark::DoNotOptimize(walking);
}

namespace wanderlevel {

namespace wd = fixtures::worlddata;

constexpr int32_t kSide = 128;
constexpr int32_t kDomain = 14;   // each player's corner square, tiles
constexpr uint8_t kRock = 1;
constexpr uint8_t kFloor = 3;
constexpr uint8_t kClaimedFloor = 8;
constexpr uint8_t kHeartFloor = 12;
constexpr uint8_t kJobWait = 22;
constexpr uint8_t kJobPatrol = 23;
constexpr uint8_t kJobExplore = 24;
constexpr const char* kLevelName = "WanderTurn";

int32_t DomainX(int32_t number) { return number % 2 ? 1 : kSide - 1 - kDomain; }
int32_t DomainY(int32_t number) { return number < 5 ? 1 : kSide - 1 - kDomain; }
// Point id (1..20) of chain c, step k: its area's top-left tile.
int32_t PointX(int32_t step) { return 24 + step * 20; }
int32_t PointY(int32_t chain) { return 24 + chain * 24; }

fixtures::LevelFileSet Files()
{
    auto terrainAt = [](int32_t x, int32_t y, uint8_t* owner) -> uint8_t {
        *owner = 2;
        if (x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1)
            return kRock;
        for (int32_t number = 3; number <= 6; ++number) {
            const int32_t dx = x - DomainX(number);
            const int32_t dy = y - DomainY(number);
            if (dx < 0 || dy < 0 || dx >= kDomain || dy >= kDomain)
                continue;
            *owner = uint8_t(number);
            return dx >= 4 && dx <= 8 && dy >= 4 && dy <= 8 ? kHeartFloor : kClaimedFloor;
        }
        return kFloor;
    };
    std::vector<samplebench::UmbrexPlayer> umbrex;
    for (int32_t number = 3; number <= 6; ++number)
        umbrex.push_back({number, DomainX(number) + 6, DomainY(number) + 6});
    fixtures::ThingsChunk things;
    for (int32_t number = 3; number <= 6; ++number)
        samplebench::AddThing(things, wd::kThingRoomSettings,
                              fixtures::RoomSettingsThing(DomainX(number) + 6, DomainY(number) + 6, 0, 100, 14, 1));
    for (int32_t id = 1; id <= 20; ++id) {
        const int32_t chain = (id - 1) / 5;
        const int32_t step = (id - 1) % 5;
        const int32_t x = PointX(step);
        const int32_t y = PointY(chain);
        samplebench::AddThing(things, wd::kThingActionPoint,
                              fixtures::ActionPointThing(x, y, x + 2, y + 2, 2, 0, 0, uint8_t(id),
                                                         uint8_t(step == 4 ? id - 4 : id + 1)));
    }
    const uint8_t types[5] = {tools::kSampleBrawler, tools::kSampleArcher, tools::kSampleGuard, tools::kSampleScout,
                              tools::kSampleBrute};
    for (int32_t k = 0; k < 300; ++k) {
        const int32_t kind = k % 3;
        const int32_t i = k / 3;
        fixtures::CreatureThingFields fields;
        fields.type = types[k % 5];
        fields.flags = 0x09;
        int32_t data = 0;
        uint8_t job = kJobWait;
        if (kind == 0) {
            // By the first point of its chain.
            const int32_t chain = i % 4;
            fields.column = PointX(0) + (i / 4) % 5;
            fields.row = PointY(chain) + 3 + (i / 20);
            data = 1 + chain * 5;
            job = kJobPatrol;
        } else {
            // Waiting and exploring heroes in rows on the open floor.
            fields.column = 22 + (i % 42) * 2;
            fields.row = (kind == 1 ? 36 : 84) + (i / 42) * 2;
            job = kind == 1 ? kJobWait : kJobExplore;
        }
        samplebench::AddThing(things, wd::kThingHeroCreature,
                              fixtures::HeroCreatureThing(fields, data, 0, job, 2, 0, 0));
    }
    return samplebench::LevelFiles(kLevelName, samplebench::PlayerRecords(umbrex),
                                   samplebench::SquareMap(kSide, terrainAt), things);
}

} // namespace wanderlevel

void BM_WanderLevelTurn(benchmark::State& state)
{
    constexpr int32_t kWarmUp = 100;
    constexpr int32_t kTimed = 1000;
    gametest::ScenarioDriver driver(samplebench::QuietOptions());
    if (!wanderlevel::Files().WriteAll(driver.Environment().Folder()) || !driver.Load(wanderlevel::kLevelName)) {
        state.SkipWithError("the level did not load");
        return;
    }
    CWorld& world = driver.World();
    std::vector<double> ms;
    uint64_t routes = 0;
    for (auto _ : state) {
        for (int32_t turn = 0; turn < kWarmUp + kTimed; ++turn) {
            if (turn == kWarmUp)
                routes = samplebench::RouteSearches(world);
            const double t0 = samplebench::ThreadUs();
            samplebench::RunTurn(driver);
            const double t1 = samplebench::ThreadUs();
            if (turn >= kWarmUp)
                ms.push_back((t1 - t0) / 1e3);
        }
    }
    int32_t patrolling = 0, waiting = 0, exploring = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        const CState& s = static_cast<CCreature*>(thing)->State;
        const int32_t at = s.CurrentState == 6 ? s.UtilityNewState : s.CurrentState;
        patrolling += at >= 173 && at <= 175;
        waiting += at == 176;
        exploring += at == 225;
    });
    state.counters["median_ms"] = Percentile(ms, 50);
    state.counters["p99_ms"] = Percentile(ms, 99);
    state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
    state.counters["routes_per_turn"] = double(samplebench::RouteSearches(world) - routes) / double(kTimed);
    state.counters["creatures"] = double(world.Things.GetCount(kThingCreature));
    state.counters["patrolling"] = patrolling;
    state.counters["waiting"] = waiting;
    state.counters["exploring"] = exploring;
}

} // namespace

BENCHMARK(BM_WanderLevelTurn)->Name("Wander/LevelTurn")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WanderTurn)->Name("Wander/Turn")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TremorFlee)->Name("Wander/TremorFlee")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExploreRouteTests)->Name("Wander/ExploreTwentyRouteTests")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeaversChoosePortals)->Name("Wander/LeaversChoosePortals")->Unit(benchmark::kMillisecond);
