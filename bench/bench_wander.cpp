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
//    (CState::StartRunningAway) in one turn. Budget: under 1 ms.
//  - Wander/ExploreTwentyRouteTests: CState::TryJobExplore of a creature
//    walled into a pocket, so that all 20 drawn tiles pass the tile tests
//    and fail the route test. Budget: under 0.5 ms.
//  - Wander/LeaversChoosePortals: 200 creatures of a beaten player choose
//    the nearest portal and plan their path to it across the map (state
//    194) in one turn. Budget: under 10 ms.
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
            fled += c->State.StartRunningAway(64, 62, 20480);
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

} // namespace

BENCHMARK(BM_WanderTurn)->Name("Wander/Turn")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TremorFlee)->Name("Wander/TremorFlee")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExploreRouteTests)->Name("Wander/ExploreTwentyRouteTests")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeaversChoosePortals)->Name("Wander/LeaversChoosePortals")->Unit(benchmark::kMillisecond);
