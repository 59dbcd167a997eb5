#pragma once
// Whole game turns of the second sample level ("Sample2", 64 x 64), for the
// benches of its rooms: 200 turns of warm-up, then 1,000 timed turns; the
// thread CPU time of one turn reported as median, p99 and max in ms, with
// the creatures alive at the end. Include once per bench program, after
// the scenario driver's sources.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "game/loop/TurnPacket.h"
#include "game/world/World.h"
#include "bench/SampleLevelBench.h"
#include "tools/Sample2Level.h"

namespace sample2bench {

// The thread clock and the packet-stamped turn are the sample benches' own.
using samplebench::RunTurn;
using samplebench::ThreadUs;

inline void TimeSample2Turns(benchmark::State& state)
{
    constexpr int32_t kWarmUp = 200;
    constexpr int32_t kTimed = 1000;
    gametest::ScenarioDriver::Options options;
    options.HashWorldLog = false;
    gametest::ScenarioDriver driver(std::move(options));
    if (!tools::MakeSample2LevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSample2LevelName)) {
        state.SkipWithError("the level did not load");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        for (int32_t turn = 0; turn < kWarmUp + kTimed; ++turn) {
            const double t0 = ThreadUs();
            RunTurn(driver);
            const double t1 = ThreadUs();
            if (turn >= kWarmUp)
                ms.push_back((t1 - t0) / 1e3);
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
    state.counters["creatures"] = double(driver.World().Things.GetCount(kThingCreature));
}

} // namespace sample2bench
