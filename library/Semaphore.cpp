#include "library/Semaphore.h"

namespace {
// The wait of a non-blocking Acquire, in milliseconds.
constexpr uint32_t kTryWaitMs = 5;
}

int QvSemaphoreLock::Acquire(int block)
{
    // Waiting again for a semaphore this holder already has would block
    // forever (or fail and forget the hold), since the count is at most one.
    if (m_held)
        return 1;
    m_held = m_semaphore.Handle().Wait(block ? platform::kWaitInfinite : kTryWaitMs);
    return m_held ? 1 : 0;
}

int QvSemaphoreLock::Release()
{
    if (!m_held)
        return 0;
    m_held = false;
    return m_semaphore.Handle().Release() ? 1 : 0;
}
