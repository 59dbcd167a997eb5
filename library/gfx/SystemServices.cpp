#include "library/gfx/SystemServices.h"

#include "platform/Clock.h"

#include <png.h>

namespace {

bool RealFrequency(uint64_t* countsPerSecond)
{
    *countsPerSecond = 1000000; // the monotonic clock counts microseconds
    return true;
}

bool RealCounter(uint64_t* count)
{
    *count = platform::MonotonicMicroseconds();
    return true;
}

constexpr PerformanceCounterSource kRealCounter{&RealFrequency, &RealCounter};

// Zero-initialised before any static constructor runs: until InitTimer has
// run, the timer is unusable and the millisecond clock answers.
const PerformanceCounterSource* g_counter = &kRealCounter;
PerformanceTimer g_timer;

struct TimerInitialiser {
    TimerInitialiser() { InitTimer(); }
} g_timerInitialiser;

} // namespace

void SetPerformanceCounterSource(const PerformanceCounterSource* source)
{
    g_counter = source != nullptr ? source : &kRealCounter;
}

const PerformanceTimer& GetPerformanceTimer() { return g_timer; }

void InitTimer()
{
    g_timer.usable = 0;
    g_timer.startMilliseconds = platform::MonotonicMilliseconds();
    uint64_t frequency = 0, start = 0;
    if (!g_counter->frequency(&frequency) || !g_counter->counter(&start))
        return;
    g_timer.startCount = start;
    // Bring the rate under 2^32 (the top bit is ignored), scaling the
    // divisor of 1000 ms per second with it.
    uint32_t divisor = 1000;
    while (((frequency >> 32) & 0x7FFFFFFFu) != 0) {
        frequency >>= 1;
        divisor >>= 1;
    }
    if (divisor < 125)
        return;
    g_timer.countsPerMillisecond = static_cast<uint32_t>(frequency) / divisor;
    g_timer.usable = g_timer.countsPerMillisecond >= 10 && g_timer.countsPerMillisecond <= 32000000 ? 1 : 0;
}

uint32_t GetTimerMilliseconds()
{
    uint64_t now = 0;
    if (g_timer.usable == 0 || !g_counter->counter(&now))
        return platform::MonotonicMilliseconds();
    const auto elapsed = static_cast<int64_t>(now - g_timer.startCount);
    // The quotient wraps at 2^32 like the millisecond clock itself.
    return g_timer.startMilliseconds + static_cast<uint32_t>(elapsed / g_timer.countsPerMillisecond);
}

QvTimeOfDay& GetLocalTimeOfDay(QvTimeOfDay& record)
{
    const platform::LocalDateTime now = platform::LocalNow();
    record.hour = now.hour;
    record.minute = now.minute;
    record.second = now.second;
    record.millisecond = now.millisecond;
    return record;
}

QvDate& GetLocalDate(QvDate& record)
{
    const platform::LocalDateTime now = platform::LocalNow();
    record.day = now.day;
    record.month = now.month;
    record.year = now.year;
    record.dayOfWeek = now.dayOfWeek;
    return record;
}

void ReleasePngInfo(png_struct_def* reader, png_info_def** info)
{
    if (info != nullptr && *info != nullptr && reader != nullptr)
        png_destroy_info_struct(reader, info);
}
