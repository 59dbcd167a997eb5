#pragma once
// The library's millisecond clock and local time.
//
// GetTimerMilliseconds reads a high-resolution counter scaled to
// milliseconds from a start taken at static initialisation, falling back to
// the plain millisecond clock when the counter's rate is unusable. Both
// clocks are the monotonic clock of platform/Clock.h, so tests drive them
// with platform::ManualClock.
#include <cstdint>

// The counter behind the timer: its rate in counts per second and its
// current count; each returns false when it cannot answer.
struct PerformanceCounterSource {
    bool (*frequency)(uint64_t* countsPerSecond);
    bool (*counter)(uint64_t* count);
};

struct PerformanceTimer {
    int32_t usable = 0;                // 0: GetTimerMilliseconds uses the millisecond clock
    uint32_t countsPerMillisecond = 0; // 10 .. 32,000,000 when usable
    uint32_t startMilliseconds = 0;    // millisecond clock at InitTimer
    uint64_t startCount = 0;           // counter at InitTimer
};

// Sets up the timer; runs once among the static initialisers. Tests call it
// again after installing a counter.
void InitTimer();

// Milliseconds on the millisecond clock's scale, wrapping at 2^32.
uint32_t GetTimerMilliseconds();

// The timer's current set-up (for tests and diagnostics).
const PerformanceTimer& GetPerformanceTimer();

// Replaces the counter (null restores the real one, the monotonic clock
// counted in microseconds). Takes effect at the next InitTimer.
void SetPerformanceCounterSource(const PerformanceCounterSource* source);

struct QvTimeOfDay {
    int32_t hour = 0;        // 0..23
    int32_t minute = 0;      // 0..59
    int32_t second = 0;      // 0..59
    int32_t millisecond = 0; // 0..999
};

struct QvDate {
    int32_t day = 1;       // 1..31
    int32_t month = 1;     // 1..12
    int32_t year = 1970;   // e.g. 2026
    int32_t dayOfWeek = 0; // 0 = Sunday .. 6
};

QvTimeOfDay& GetLocalTimeOfDay(QvTimeOfDay& record);
QvDate& GetLocalDate(QvDate& record);

// libpng's reader and info records (png.h stays out of this header).
struct png_struct_def;
struct png_info_def;

// When *info is set, frees it through libpng's info-structure destroy call
// and clears it. libpng frees through the reader the info was made with,
// so the reader is passed too; without a reader nothing can be freed.
void ReleasePngInfo(png_struct_def* reader, png_info_def** info);
