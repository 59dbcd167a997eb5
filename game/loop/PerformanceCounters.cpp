#include "game/loop/PerformanceCounters.h"

namespace {

// A duration stored in a 32-bit counter: the timer wraps at 2^32 ms, so a
// reading above INT32_MAX is a clock step, not a real turn.
int32_t Clamp(uint32_t duration)
{
    return duration > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(duration);
}

// Totals saturate instead of wrapping over a very long run.
int32_t SaturatingAdd(int32_t total, int32_t add)
{
    return total > INT32_MAX - add ? INT32_MAX : total + add;
}

} // namespace

void TimingCounter::Add(uint32_t duration, uint32_t longThreshold)
{
    const int32_t ms = Clamp(duration);
    if (ms > HighestTime)
        HighestTime = ms;
    if (duration > longThreshold)
        ++LongCount;
    ++Count;
    TotalTime = SaturatingAdd(TotalTime, ms);
    Accumulated = SaturatingAdd(Accumulated, ms);
    if (++AccumulatedCount == 4) {
        AverageOfFour = Accumulated / 4;
        Accumulated = 0;
        AccumulatedCount = 0;
    }
}

PerformanceCounters& GetPerformanceCounters()
{
    static PerformanceCounters counters;
    return counters;
}
