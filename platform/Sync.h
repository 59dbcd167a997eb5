#pragma once
// Thread synchronisation: recursive critical sections, counting semaphores
// with timed waits, and auto- and manual-reset events with a wait on any of
// several events.
//
// Timeouts are in milliseconds of real elapsed time, measured on the
// monotonic clock of the standard library (not the overridable game clock of
// Clock.h: a wait must end even while a test holds that clock still).
// kWaitInfinite waits without a time limit.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace platform {

constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;
// What WaitForAnyEvent answers when the time limit passed first.
constexpr int kWaitTimeout = -1;

// A lock that the thread holding it may take again; it is free once every
// Enter has been matched by a Leave.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    // True when the lock was taken (or taken again by its holder).
    bool TryEnter() { return m_mutex.try_lock(); }
    // Only the holding thread may leave.
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for the lifetime of the object.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CriticalSectionLock() { m_section.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& m_section;
};

// A counting semaphore: a wait takes one unit of the count, a release gives
// units back; the count never goes above its maximum. It has no owner, so any
// thread may release it.
class Semaphore {
public:
    // initialCount is clamped to 0..maximumCount; a maximum below 1 is 1.
    Semaphore(int32_t initialCount, int32_t maximumCount);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Takes one unit, waiting at most timeoutMs for one to become available.
    // True when a unit was taken, false when the time ran out.
    bool Wait(uint32_t timeoutMs = kWaitInfinite);

    // Gives back count units. Fails (false, count unchanged) when count is
    // not positive or the new count would exceed the maximum. The count
    // before the release goes to *previousCount when given.
    bool Release(int32_t count = 1, int32_t* previousCount = nullptr);

    int32_t Count() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_available;
    int32_t m_count;
    int32_t m_maximum;
};

// An event is signalled or not. Setting it signals it. A wait on a signalled
// event returns at once; a manual-reset event stays signalled until Reset,
// an auto-reset event is cleared by the one wait that it releases.
class Event {
public:
    Event(bool manualReset, bool initiallySignalled);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // A manual-reset event releases every waiter; an auto-reset event
    // releases one (or stays signalled until a wait comes).
    void Set();
    void Reset();
    // True when the event was signalled within timeoutMs.
    bool Wait(uint32_t timeoutMs = kWaitInfinite);

    bool IsManualReset() const { return m_manualReset; }

private:
    friend int WaitForAnyEvent(Event* const* events, size_t count, uint32_t timeoutMs);
    const bool m_manualReset;
    bool m_signalled; // guarded by the events' shared lock
};

// Waits until any of the count events is signalled or timeoutMs passes.
// Answers the index of the signalled event (the lowest index when several
// are), after clearing that one event when it is auto-reset; kWaitTimeout
// when the time ran out. An empty or null list answers kWaitTimeout at once,
// whatever the time limit. Null entries in the list are never signalled.
int WaitForAnyEvent(Event* const* events, size_t count, uint32_t timeoutMs);

} // namespace platform
