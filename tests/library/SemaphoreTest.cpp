/*
 * Checks the scoped lock over a semaphore, first within one thread and then between two. The
 * cross-thread tests take the semaphore on the test's thread, start TryFromOtherThread on a second
 * one and pass results back through an Attempt. Its fields have no lock of their own, so they are
 * read after Join has returned. The semaphore's count shows who holds it: 1 when free, 0 while a
 * lock has it.
 */
#include "library/Semaphore.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

struct Attempt {
    QvSemaphore* semaphore;
    int block;
    int got = -1;
    int64_t elapsedMs = 0;
};

// Tries to take the semaphore from another thread and gives it back.
uint32_t TryFromOtherThread(void* user)
{
    auto* attempt = static_cast<Attempt*>(user);
    // Starts without a hold; if Acquire succeeds, the destructor gives the semaphore back when the
    // function returns.
    QvSemaphoreLock lock(*attempt->semaphore, false);
    auto start = std::chrono::steady_clock::now();
    attempt->got = lock.Acquire(attempt->block);
    // The cast drops fractions, so a wait of 4.9 ms counts as 4 and fails the check for at least
    // 5.
    attempt->elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return 0;
}

} // namespace

TEST(QvSemaphoreLock, AcquireAndReleaseAroundAScope)
{
    QvSemaphore semaphore;
    {
        QvSemaphoreLock lock(semaphore, false);
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_EQ(lock.Release(), 0); // not held
        EXPECT_EQ(lock.Acquire(0), 1);
        EXPECT_TRUE(lock.IsHeld());
        EXPECT_EQ(semaphore.Handle().Count(), 0);
    } // released here
    EXPECT_EQ(semaphore.Handle().Count(), 1);

    QvSemaphoreLock lock(semaphore, false);
    EXPECT_EQ(lock.Acquire(1), 1);
    EXPECT_EQ(lock.Release(), 1);
    EXPECT_EQ(lock.Release(), 0);
    EXPECT_EQ(semaphore.Handle().Count(), 1);
}

TEST(QvSemaphoreLock, NonBlockingAcquireGivesUpAfterFiveMilliseconds)
{
    QvSemaphore semaphore;
    QvSemaphoreLock mine(semaphore, false);
    ASSERT_EQ(mine.Acquire(1), 1);

    Attempt attempt{&semaphore, 0};
    platform::Thread other;
    ASSERT_TRUE(other.Start(TryFromOtherThread, &attempt));
    ASSERT_TRUE(other.Join());
    EXPECT_EQ(attempt.got, 0);
    EXPECT_GE(attempt.elapsedMs, 5);

    // Once released, the other thread gets it.
    EXPECT_EQ(mine.Release(), 1);
    // The same Attempt serves again, as the thread overwrites both results.
    ASSERT_TRUE(other.Start(TryFromOtherThread, &attempt));
    ASSERT_TRUE(other.Join());
    EXPECT_EQ(attempt.got, 1);
    EXPECT_EQ(semaphore.Handle().Count(), 1); // its lock gave it back
}

TEST(QvSemaphoreLock, BlockingAcquireWaitsForTheHolder)
{
    QvSemaphore semaphore;
    auto lock = std::make_unique<QvSemaphoreLock>(semaphore, false);
    ASSERT_EQ(lock->Acquire(1), 1);
    Attempt attempt{&semaphore, 1};
    platform::Thread other;
    ASSERT_TRUE(other.Start(TryFromOtherThread, &attempt));
    // The other thread may be waiting already or not yet have reached Acquire. Either order must
    // end with got at 1, so the test needs no signal between the threads.
    lock.reset(); // the destructor releases
    ASSERT_TRUE(other.Join());
    EXPECT_EQ(attempt.got, 1);
}

TEST(QvSemaphoreLock, AcquireWhileHeldDoesNotDeadlockOrForgetTheHold)
{
    QvSemaphore semaphore;
    QvSemaphoreLock lock(semaphore, false);
    ASSERT_EQ(lock.Acquire(1), 1);
    // Repeated calls through the same lock report success but take nothing more: one Release
    // brings the count back to 1.
    EXPECT_EQ(lock.Acquire(1), 1);
    EXPECT_EQ(lock.Acquire(0), 1);
    EXPECT_EQ(lock.Release(), 1);
    EXPECT_EQ(semaphore.Handle().Count(), 1);
}

TEST(QvSemaphoreLock, HandedOverHoldIsReleasedByTheNewHolder)
{
    QvSemaphore semaphore;
    // Takes the count without a lock; passing true below makes the lock treat that hold as its own
    // and release it.
    ASSERT_TRUE(semaphore.Handle().Wait(0));
    {
        QvSemaphoreLock lock(semaphore, true);
        EXPECT_TRUE(lock.IsHeld());
    }
    EXPECT_EQ(semaphore.Handle().Count(), 1);
}
