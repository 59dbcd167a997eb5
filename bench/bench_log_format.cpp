// The world log's cost: the scenario tests write and hash the whole world
// log every turn, which took most of their time.
//
// - WorldLogDuel1: CWorld::WriteWorldLog of the level "Duel1" through the
//   world log's hashing sink, as the scenario driver takes it each turn,
//   with the two computer players of the Duel1 scenario test; arg 0 just
//   loaded, arg 2000 after that many turns (creatures, rooms and tasks to
//   dump). Counters: bytes and lines of one log, and the time per byte and
//   per line.
// - HashedLine: LogMessage with the thread's lines hashed (the mode the
//   world log runs in) for the kinds of line the log is made of.
// - FormatLine: FormatLogLine (".../ours") against snprintf
//   (".../reference") on the same lines into the same 512-byte buffer.
// - WorkerLine: the task stack's twelve-number worker line, built as its
//   dump builds it (AppendLogNumber) and logged hashed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "game/world/WorldLog.h"
#include "library/Log.h"
#include "library/LogFormat.h"
#include "library/Settings.h"

#include "bench/Duel1Slot.h"
#include "bench/SampleLevelBench.h"

namespace {

void WorldLogDuel1(benchmark::State& state)
{
    samplebench::Duel1Game game;
    if (!game.Loaded()) {
        state.SkipWithError("the level did not load");
        return;
    }
    gametest::ScenarioDriver& driver = game.Driver();
    for (int64_t turn = 0; turn < state.range(0); ++turn)
        samplebench::RunTurn(driver);
    CWorld& world = driver.World();
    WorldLogHashSink sink;
    WorldLogSink* previous = SetWorldLogSink(&sink);
    size_t bytes = 0;
    size_t lines = 0;
    // The fastest log too: on a busy machine most logs are interrupted or
    // find their caches emptied by others, the fastest rarely.
    double fastest = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sink.Reset();
        world.WriteWorldLog();
        benchmark::DoNotOptimize(sink.Hash);
        fastest = std::min(fastest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        bytes = sink.Bytes;
        lines = sink.Lines;
    }
    state.counters["fastest_us"] = fastest;
    SetWorldLogSink(previous);
    state.counters["bytes"] = double(bytes);
    state.counters["lines"] = double(lines);
    // Seconds per byte and per line.
    const auto perUnit = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["per_byte"] = benchmark::Counter(double(bytes), perUnit);
    state.counters["per_line"] = benchmark::Counter(double(lines), perUnit);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(WorldLogDuel1)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

// The kinds of line the world log is made of, each called with a small
// counter so the numbers change from call to call.
enum Line { kOneNumber, kTwoNumbers, kText, kHex, kSeparator };

void LogLine(int line, int32_t i)
{
    switch (line) {
    case kOneNumber: LogMessage("        Type %d\n", i); break;
    case kTwoNumbers: LogMessage("        Position (%d, %d)\n", i * 37, -i); break;
    case kText: LogMessage("  ME Player TagId %d [%s]\n", i, "Keeper"); break;
    case kHex: LogMessage("  Checksum %x\n", uint32_t(i) * 2654435761u); break;
    default: LogMessage("%s", kWorldLogSeparator); break;
    }
}

// Lines are timed 256 at a time; fastest_ns is a line of the fastest batch.
constexpr int kBatch = 256;

// Times batches of lines logged in hash mode, logBatchLine(i) logging the
// i-th line of a batch.
template <class LogBatchLine>
void TimeHashedBatches(benchmark::State& state, LogBatchLine logBatchLine)
{
    LogTextHash hash;
    const LogMessageSinkSlot previous = SetThreadLogMessageHash(&hash);
    double fastest = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < kBatch; ++i)
            logBatchLine(i);
        fastest = std::min(fastest, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    RestoreThreadLogMessageSink(previous);
    benchmark::DoNotOptimize(hash.Hash);
    state.SetBytesProcessed(int64_t(hash.Bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
    state.counters["fastest_ns"] = fastest / kBatch;
}

void HashedLine(benchmark::State& state)
{
    const int line = int(state.range(0));
    TimeHashedBatches(state, [line](int32_t i) { LogLine(line, i); });
}
BENCHMARK(HashedLine)->ArgName("line")->DenseRange(kOneNumber, kSeparator);

template <bool Ours>
void FormatLine(benchmark::State& state)
{
    char out[512];
    const int line = int(state.range(0));
    int32_t i = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        const int32_t v = i++ & 1023;
        int n;
        if (line == kOneNumber)
            n = Ours ? FormatLogLine(out, sizeof out, "        Type %d\n", v)
                     : std::snprintf(out, sizeof out, "        Type %d\n", v);
        else
            n = Ours ? FormatLogLine(out, sizeof out, "        Position (%d, %d)\n", v * 37, -v)
                     : std::snprintf(out, sizeof out, "        Position (%d, %d)\n", v * 37, -v);
        benchmark::DoNotOptimize(out);
        bytes += n;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK_TEMPLATE(FormatLine, true)->Name("FormatLine/ours")->ArgName("line")->Arg(kOneNumber)->Arg(kTwoNumbers);
BENCHMARK_TEMPLATE(FormatLine, false)->Name("FormatLine/reference")->ArgName("line")->Arg(kOneNumber)->Arg(kTwoNumbers);

// The task stack's worker line as TaskStack::Dump writes it: twelve
// numbers appended one by one to a line, then logged hashed.
void WorkerLine(benchmark::State& state)
{
    TimeHashedBatches(state, [](int32_t i) {
        char line[160];
        int used = FormatLogLine(line, sizeof line, "        Worker:");
        for (int32_t k = 0; k < 12; ++k)
            used += AppendLogNumber(line + used, sizeof line - size_t(used), uint16_t(i * k * 37));
        LogMessage("%s\n", line);
    });
}
BENCHMARK(WorkerLine);

} // namespace
