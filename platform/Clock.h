#pragma once
// The one monotonic millisecond clock and the local date and time.
//
// Every part of the program that needs "now" asks here, so that tests can
// replace both with fakes (SetClockOverride / SetLocalTimeOverride) and so
// that no two subsystems compare readings of different clocks.
#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds since an arbitrary start, monotonic, wrapping at 2^32 like
// the tick counts the game compares with unsigned subtraction.
uint32_t MonotonicMilliseconds();

// Microseconds since the same start, 64-bit (never wraps in practice); the
// high-resolution counter of the library timer.
uint64_t MonotonicMicroseconds();

// Local calendar date and time, in the fields the library's logs and the
// moon phase use.
struct LocalDateTime {
    int year = 1970;     // e.g. 2026
    int month = 1;       // 1..12
    int day = 1;         // 1..31
    int dayOfWeek = 4;   // 0 = Sunday .. 6
    int hour = 0;        // 0..23
    int minute = 0;      // 0..59
    int second = 0;      // 0..59
    int millisecond = 0; // 0..999
};

LocalDateTime LocalNow();

// Test hooks. An empty function restores the real clock. The override
// functions must be callable from any thread.
void SetClockOverride(std::function<uint64_t()> microseconds);
void SetLocalTimeOverride(std::function<LocalDateTime()> now);

// A manual clock for tests: starts at the given time and moves only when
// told. Installing it replaces the monotonic clock until it is destroyed.
class ManualClock {
public:
    explicit ManualClock(uint64_t startMicroseconds = 0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void AdvanceMilliseconds(uint32_t ms);
    void AdvanceMicroseconds(uint64_t us);
    uint64_t NowMicroseconds() const;

private:
    struct State;
    State* m_state;
};

} // namespace platform
