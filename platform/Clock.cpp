/*
 * Answers time queries from an installed override if there is one, otherwise from the system:
 * steady_clock for monotonic readings, gettimeofday for the calendar, sleep_for for waiting. The
 * three overrides share one mutex. ManualClock plugs a single atomic counter into both the clock
 * and the sleep override, so a sleep under it advances time at once instead of waiting.
 */
#include "platform/Clock.h"
#include "platform/Sleep.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <sys/time.h>
#include <thread>

namespace platform {
namespace {

std::mutex g_overrideLock;
std::function<uint64_t()> g_clockOverride;
std::function<LocalDateTime()> g_localOverride;
std::function<void(uint32_t)> g_sleepOverride;

uint64_t RealMicroseconds()
{
    // The first call fixes the start, so real readings begin near 0.
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

} // namespace

uint64_t MonotonicMicroseconds()
{
    // The override is copied so that it runs outside the lock and may itself call the setters.
    std::function<uint64_t()> fn;
    {
        std::lock_guard<std::mutex> lock(g_overrideLock);
        fn = g_clockOverride;
    }
    return fn ? fn() : RealMicroseconds();
}

uint32_t MonotonicMilliseconds()
{
    // Dropping the high bits gives the wrap: 4294967296 ms, about 49.7 days, reads as 0 again.
    return static_cast<uint32_t>(MonotonicMicroseconds() / 1000u);
}

LocalDateTime LocalNow()
{
    {
        std::lock_guard<std::mutex> lock(g_overrideLock);
        if (g_localOverride)
            return g_localOverride();
    }
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    time_t seconds = tv.tv_sec;
    struct tm parts {};
    localtime_r(&seconds, &parts);
    LocalDateTime out;
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.dayOfWeek = parts.tm_wday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    // A leap second can arrive as 60; 59 keeps the field in its range.
    out.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
    out.millisecond = static_cast<int>(tv.tv_usec / 1000);
    return out;
}

void SleepMilliseconds(uint32_t ms)
{
    std::function<void(uint32_t)> fn;
    {
        std::lock_guard<std::mutex> lock(g_overrideLock);
        fn = g_sleepOverride;
    }
    if (fn)
        fn(ms);
    else if (ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetSleepOverride(std::function<void(uint32_t)> sleep)
{
    std::lock_guard<std::mutex> lock(g_overrideLock);
    g_sleepOverride = std::move(sleep);
}

void SetClockOverride(std::function<uint64_t()> microseconds)
{
    std::lock_guard<std::mutex> lock(g_overrideLock);
    g_clockOverride = std::move(microseconds);
}

void SetLocalTimeOverride(std::function<LocalDateTime()> now)
{
    std::lock_guard<std::mutex> lock(g_overrideLock);
    g_localOverride = std::move(now);
}

struct ManualClock::State {
    std::atomic<uint64_t> now;
};

ManualClock::ManualClock(uint64_t startMicroseconds) : m_state(new State)
{
    m_state->now.store(startMicroseconds);
    State* state = m_state;
    SetClockOverride([state] { return state->now.load(); });
    // Widened before multiplying, so a long sleep cannot overflow 32 bits.
    SetSleepOverride([state](uint32_t ms) { state->now += uint64_t(ms) * 1000u; });
}

ManualClock::~ManualClock()
{
    // The lambdas hold the raw state pointer, so both overrides go before it is freed.
    SetSleepOverride({});
    SetClockOverride({});
    delete m_state;
}

void ManualClock::AdvanceMilliseconds(uint32_t ms) { m_state->now += uint64_t(ms) * 1000u; }
void ManualClock::AdvanceMicroseconds(uint64_t us) { m_state->now += us; }
uint64_t ManualClock::NowMicroseconds() const { return m_state->now.load(); }

} // namespace platform
