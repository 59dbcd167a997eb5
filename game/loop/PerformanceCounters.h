#pragma once
// PerformanceCounters: the run-wide timing counters of a game. The game
// manager feeds the world-turn and engine-frame figures; the navigation
// code, the worker creatures and the computer player feed their own calls
// and times. Every counter is cleared when a game starts, and the game's
// performance report prints them when it ends.
//
// Times are whole milliseconds of the library timer. Nothing here is part
// of the simulation: the figures differ from machine to machine and are
// neither saved nor checksummed.
#include <cstdint>

// A running figure of durations: how many, their total, the highest, and
// the average of the latest complete group of four (the running group is
// collected in Accumulated / AccumulatedCount, so no history is kept).
struct TimingCounter {
    int32_t Count = 0;             // durations added
    int32_t TotalTime = 0;         // ms
    int32_t HighestTime = 0;       // ms
    int32_t LongCount = 0;         // durations above the caller's long threshold
    int32_t AverageOfFour = 0;     // ms: sum / 4 of the latest complete group
    int32_t Accumulated = 0;       // ms of the running group
    int32_t AccumulatedCount = 0;  // 0..3 durations in the running group

    // Adds one duration (ms): count, total and highest, and every fourth
    // duration stores the group's average and starts a new group. A
    // duration above longThreshold (ms) also counts as long.
    void Add(uint32_t duration, uint32_t longThreshold = UINT32_MAX);
};

struct PerformanceCounters {
    int32_t NavigationCalls = 0;
    int32_t ImpCalls = 0;
    int32_t ImpTotalTime = 0;            // ms
    int32_t ImpHighestTime = 0;          // ms
    int32_t ComputerPlayerCalls = 0;
    int32_t ComputerPlayerTotalTime = 0;  // ms
    int32_t ComputerPlayerHighestTime = 0;  // ms
    // World turns (long: above kLongWorldTurnMs) and engine frames.
    TimingCounter WorldTurns;
    TimingCounter EngineFrames;

    void Clear() { *this = PerformanceCounters{}; }
};

// A world turn above this many ms counts as a long one.
inline constexpr uint32_t kLongWorldTurnMs = 25;

// The program's counters.
PerformanceCounters& GetPerformanceCounters();
