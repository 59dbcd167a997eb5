#pragma once
// The library's cross-thread lock: a semaphore with a count of at most one,
// and its scoped holder. Streams and the turn-source queues share resources
// between threads through it.
#include "platform/Sync.h"

// An unnamed semaphore with initial count 1 and maximum 1: free when created.
class QvSemaphore {
public:
    QvSemaphore() : m_semaphore(1, 1) {}
    QvSemaphore(const QvSemaphore&) = delete;
    QvSemaphore& operator=(const QvSemaphore&) = delete;

    platform::Semaphore& Handle() { return m_semaphore; }

private:
    platform::Semaphore m_semaphore;
};

// Holds a QvSemaphore and releases it on destruction when held. The
// semaphore has no owner thread, so a holder must not try to take it twice;
// Acquire on a holder that already holds it answers 1 at once.
class QvSemaphoreLock {
public:
    // held: true when the caller already holds the semaphore and hands it
    // over to this holder; nothing is waited for here.
    QvSemaphoreLock(QvSemaphore& semaphore, bool held) : m_semaphore(semaphore), m_held(held) {}
    ~QvSemaphoreLock() { Release(); }
    QvSemaphoreLock(const QvSemaphoreLock&) = delete;
    QvSemaphoreLock& operator=(const QvSemaphoreLock&) = delete;

    // Waits for the semaphore: without a time limit when block is nonzero,
    // else at most 5 ms. Sets and returns the held flag (1 when obtained).
    int Acquire(int block);
    // When held, releases the semaphore once and clears the held flag,
    // answering 1 when the release succeeded; 0 when not held.
    int Release();

    bool IsHeld() const { return m_held; }

private:
    QvSemaphore& m_semaphore;
    bool m_held;
};
