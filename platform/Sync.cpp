#include "platform/Sync.h"

#include <algorithm>
#include <chrono>

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Every event shares one lock and one condition, so that a thread can wait
// on several events at once and see a consistent picture of all of them.
// Setting any event wakes every waiter, which then re-checks its own list;
// the program has only a handful of threads, so the extra wake-ups are cheap.
std::mutex& EventLock()
{
    static std::mutex lock;
    return lock;
}

std::condition_variable& EventChanged()
{
    static std::condition_variable changed;
    return changed;
}

SteadyClock::time_point DeadlineAfter(uint32_t timeoutMs)
{
    return SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
}

} // namespace

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount)
    : m_maximum(std::max<int32_t>(maximumCount, 1))
{
    m_count = std::clamp<int32_t>(initialCount, 0, m_maximum);
}

bool Semaphore::Wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    auto ready = [this] { return m_count > 0; };
    if (timeoutMs == kWaitInfinite)
        m_available.wait(lock, ready);
    else if (!m_available.wait_until(lock, DeadlineAfter(timeoutMs), ready))
        return false;
    --m_count;
    return true;
}

bool Semaphore::Release(int32_t count, int32_t* previousCount)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (previousCount)
        *previousCount = m_count;
    if (count <= 0 || count > m_maximum - m_count)
        return false;
    m_count += count;
    if (count == 1)
        m_available.notify_one();
    else
        m_available.notify_all();
    return true;
}

int32_t Semaphore::Count() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
}

Event::Event(bool manualReset, bool initiallySignalled)
    : m_manualReset(manualReset), m_signalled(initiallySignalled)
{
}

void Event::Set()
{
    {
        std::lock_guard<std::mutex> lock(EventLock());
        m_signalled = true;
    }
    EventChanged().notify_all();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(EventLock());
    m_signalled = false;
}

bool Event::Wait(uint32_t timeoutMs)
{
    Event* self = this;
    return WaitForAnyEvent(&self, 1, timeoutMs) == 0;
}

int WaitForAnyEvent(Event* const* events, size_t count, uint32_t timeoutMs)
{
    if (!events || count == 0)
        return kWaitTimeout;
    // Called with the events' lock held: the lowest signalled index, after
    // clearing an auto-reset event, or kWaitTimeout.
    auto takeSignalled = [events, count]() -> int {
        for (size_t i = 0; i < count; ++i) {
            Event* event = events[i];
            if (event && event->m_signalled) {
                if (!event->m_manualReset)
                    event->m_signalled = false;
                return static_cast<int>(i);
            }
        }
        return kWaitTimeout;
    };
    const auto deadline = DeadlineAfter(timeoutMs == kWaitInfinite ? 0 : timeoutMs);
    std::unique_lock<std::mutex> lock(EventLock());
    for (;;) {
        int index = takeSignalled();
        if (index != kWaitTimeout)
            return index;
        if (timeoutMs == kWaitInfinite)
            EventChanged().wait(lock);
        else if (EventChanged().wait_until(lock, deadline) == std::cv_status::timeout)
            return takeSignalled(); // an event set right at the deadline still counts
    }
}

} // namespace platform
