// A creature's turn at full pool:
//  - CreatureTurn/ProcessTurn: the creature pass of ThingManager::ProcessTurn
//    for 448 creatures of two ruling players on a 128 x 128 map of open
//    floor: a third of them steering along paths the benchmark plans (a new
//    random target as soon as a path is finished), the rest idle, hungry or
//    tired (their needs checked, their job choices failing, their idle
//    states cycling). Counters: median, mean and 99th percentile of one turn
//    in milliseconds of the thread's processor time (the machine may be
//    shared), over 400 turns after 40 of warm-up. Budget: median under 1 ms,
//    99th percentile under 1.5 ms.
//  - CreatureTurn/StateProcess: CState::Process of one creature in its
//    player's idle state with a hunger need due, a sleep need and a happy
//    job choice that draws and fails every time. Budget: under 1 us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/CreatureBenchWorld.h"
#include "game/creatures/Pilot.h"
#include "game/creatures/State.h"

using namespace creaturebench;

namespace {

// A state whose table row steers and whose handler keeps the creature in
// it: the walkers stay on their paths whatever the state machine does.
int32_t SteeringState()
{
    for (int32_t id = 1; id < kCreatureStateCount; ++id)
        if ((StateTable[id].Flags & kStateFlagSteer) &&
            (StateTable[id].Handler == &CState::spDoNothing || StateTable[id].Handler == &CState::WaitForInstance))
            return id;
    return -1;
}

double ThreadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

uint32_t Next(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

CFixedVector RandomTarget(uint32_t& seed)
{
    return CFixedVector{int32_t(2 + Next(seed) % (kMapSize - 4)) * 4096 + 2048,
                        int32_t(2 + Next(seed) % (kMapSize - 4)) * 4096 + 2048, 0};
}

void BM_CreaturePass(benchmark::State& state)
{
    CreatureBenchWorld world("creature-turn", false);
    const int32_t steer = SteeringState();
    if (!world.Ok() || steer < 0) {
        state.SkipWithError(steer < 0 ? "no steering state" : "world");
        return;
    }
    uint32_t seed = 1234;
    std::vector<CCreature*> walkers;
    for (size_t i = 0; i < world.Creatures().size(); ++i) {
        CCreature* c = world.Creatures()[i];
        if (i % 3 == 0) {
            c->State.CurrentState = steer;
            c->Instance.Type = 5;   // keeps a stay-while-instance state
            c->Pilot.PlanPathTo(c, RandomTarget(seed), 0);
            walkers.push_back(c);
        }
    }
    std::vector<double> ms;
    int64_t walked = 0;   // world units the walkers moved, summed over x and y
    for (auto _ : state) {
        ms.clear();
        for (int32_t turn = 0; turn < 440; ++turn) {
            std::vector<CFixedVector> before;
            for (CCreature* c : walkers)
                before.push_back(c->Position);
            const double start = ThreadMilliseconds();
            world.Things.ProcessTurn();
            const double elapsed = ThreadMilliseconds() - start;
            for (size_t w = 0; w < walkers.size(); ++w)
                walked += std::abs(walkers[w]->Position.x - before[w].x) + std::abs(walkers[w]->Position.y - before[w].y);
            if (turn >= 40)
                ms.push_back(elapsed);
            ++world.Manager().GameTurn;
            for (CCreature* c : walkers)
                if (c->Pilot.path_finished)
                    c->Pilot.PlanPathTo(c, RandomTarget(seed), 0);
        }
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms)
        sum += m;
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["mean_ms"] = sum / double(ms.size());
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
    state.counters["creatures"] = double(world.Things.GetCount(kThingCreature));
    state.counters["walked_tiles"] = double(walked) / 4096.0;
}

void BM_StateProcess(benchmark::State& state)
{
    CreatureBenchWorld world("creature-turn", false);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    std::vector<CCreature*>& creatures = world.Creatures();
    int64_t processed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t turn = int32_t(world.GetGameTurn());
        for (CCreature* c : creatures) {
            CState& s = c->State;
            s.CurrentState = 89;
            s.HungerNeed = 1;
            s.SleepNeeded = 40;
            s.LastAttemptedHunger = s.LastAttemptedSleep = turn - 4;
            s.PayCheckedTime = turn + 4;
            s.LastGameTickSuccessfullyChoseHappyJob = 0;
            c->Health = 200;
        }
        state.ResumeTiming();
        for (CCreature* c : creatures)
            processed += c->State.Process() + 1;
    }
    benchmark::DoNotOptimize(processed);
    state.SetItemsProcessed(state.iterations() * int64_t(creatures.size()));
}

} // namespace

BENCHMARK(BM_CreaturePass)->Name("CreatureTurn/ProcessTurn")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateProcess)->Name("CreatureTurn/StateProcess")->Unit(benchmark::kMicrosecond);
