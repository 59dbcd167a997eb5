/*
 * Checks the lock, the semaphore and both kinds of event, within one thread and between two. A
 * wait with limit 0 probes a state without blocking, but a successful one also uses up a semaphore
 * count or an auto-reset signal, so the order of the checks is part of each test. Helper threads
 * get their data through the one user pointer that Thread::Start hands on, and a test joins them
 * before it reads what they wrote.
 */
#include "platform/Sync.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace platform;

namespace {

// Real elapsed milliseconds of a call, for lower bounds only: a wait that
// times out must not end before its limit. Upper bounds are left alone,
// since a loaded machine may wake a thread late.
template <typename F>
int64_t ElapsedMs(F&& f)
{
    // The steady clock never jumps with the system time. The cast drops fractions, so 29.9 ms
    // counts as 29: rounding can't make a wait that ended early look long enough.
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(CriticalSection, HolderMayEnterAgainOtherThreadsMayNot)
{
    CriticalSection section;
    section.Enter();
    section.Enter();
    // A successful TryEnter counts as an entry too, the third here, so three Leaves are needed
    // below.
    EXPECT_TRUE(section.TryEnter());

    struct Probe {
        CriticalSection* section;
        bool got = true;
    } probe{&section};
    // Runs on the other thread because the holder's own TryEnter would succeed. A lock that was
    // obtained is given back at once, or it would stay held by a thread that has ended.
    auto tryFromOtherThread = [](void* user) -> uint32_t {
        auto* p = static_cast<Probe*>(user);
        p->got = p->section->TryEnter();
        if (p->got)
            p->section->Leave();
        return 0;
    };

    Thread other;
    ASSERT_TRUE(other.Start(tryFromOtherThread, &probe));
    ASSERT_TRUE(other.Join());
    EXPECT_FALSE(probe.got);

    // Still held after two of the three Leaves.
    section.Leave();
    section.Leave();
    // Set back to true so that a false afterwards must come from the new run and not from the one
    // before.
    probe.got = true;
    ASSERT_TRUE(other.Start(tryFromOtherThread, &probe));
    ASSERT_TRUE(other.Join());
    EXPECT_FALSE(probe.got);

    section.Leave();
    ASSERT_TRUE(other.Start(tryFromOtherThread, &probe));
    ASSERT_TRUE(other.Join());
    EXPECT_TRUE(probe.got);
}

TEST(Semaphore, TimedWaitTimesOutThenSucceedsAfterRelease)
{
    Semaphore sem(0, 1);
    bool got = true;
    EXPECT_GE(ElapsedMs([&] { got = sem.Wait(30); }), 30);
    EXPECT_FALSE(got);

    EXPECT_TRUE(sem.Release());
    EXPECT_TRUE(sem.Wait(0));
    // Wait(0) took the single count that Release had added.
    EXPECT_EQ(sem.Count(), 0);
}

TEST(Semaphore, ReleaseFromAnotherThreadWakesAnEndlessWait)
{
    Semaphore sem(0, 1);
    Thread releaser;
    ASSERT_TRUE(releaser.Start([](void* user) -> uint32_t { return static_cast<Semaphore*>(user)->Release() ? 1 : 0; },
        &sem));
    // Works in either order: if the other thread releases first, the count stays at 1 until this
    // wait takes it.
    EXPECT_TRUE(sem.Wait(kWaitInfinite));
    uint32_t code = 0;
    ASSERT_TRUE(releaser.Join(&code));
    EXPECT_EQ(code, 1u);
}

TEST(Semaphore, CountNeverExceedsItsMaximum)
{
    Semaphore sem(5, 2); // initial count clamped to the maximum
    EXPECT_EQ(sem.Count(), 2);
    int32_t previous = -1;
    // A refused release still reports the count it found.
    EXPECT_FALSE(sem.Release(1, &previous));
    EXPECT_EQ(previous, 2);
    EXPECT_TRUE(sem.Wait(0));
    EXPECT_TRUE(sem.Wait(0));
    EXPECT_FALSE(sem.Wait(0));
    // All or nothing: from 0, adding 3 would pass the maximum of 2, so none are added. The
    // previous count of 0 read two lines below confirms it.
    EXPECT_FALSE(sem.Release(3));
    EXPECT_FALSE(sem.Release(0));
    EXPECT_TRUE(sem.Release(2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(sem.Count(), 2);
}

TEST(Event, AutoResetReleasesOneWaitManualResetStaysSignalled)
{
    // The first argument chooses manual reset, the second the initial state.
    Event autoEvent(false, false);
    Event manualEvent(true, false);
    EXPECT_FALSE(autoEvent.Wait(0));
    EXPECT_FALSE(manualEvent.Wait(0));

    autoEvent.Set();
    manualEvent.Set();
    EXPECT_TRUE(autoEvent.Wait(0));
    EXPECT_FALSE(autoEvent.Wait(0)); // cleared by the first wait
    EXPECT_TRUE(manualEvent.Wait(0));
    EXPECT_TRUE(manualEvent.Wait(0)); // stays signalled
    manualEvent.Reset();
    EXPECT_FALSE(manualEvent.Wait(0));

    Event initially(false, true);
    EXPECT_TRUE(initially.Wait(0));
    EXPECT_FALSE(initially.Wait(0));
}

TEST(Event, TimedWaitTimesOut)
{
    Event event(true, false);
    bool got = true;
    // Nothing sets this event, so the limit alone can end the wait.
    EXPECT_GE(ElapsedMs([&] { got = event.Wait(25); }), 25);
    EXPECT_FALSE(got);
}

TEST(Event, WaitAnyAnswersTheSignalledIndex)
{
    Event a(false, false), b(true, false), c(false, false);
    Event* list[] = {&a, &b, &c};

    EXPECT_EQ(WaitForAnyEvent(list, 3, 20), kWaitTimeout);

    c.Set();
    EXPECT_EQ(WaitForAnyEvent(list, 3, 0), 2);
    EXPECT_EQ(WaitForAnyEvent(list, 3, 0), kWaitTimeout); // c was auto-reset

    // Several signalled: the lowest index wins; only that one is cleared.
    b.Set();
    c.Set();
    EXPECT_EQ(WaitForAnyEvent(list, 3, 0), 1);
    EXPECT_EQ(WaitForAnyEvent(list, 3, 0), 1); // b is manual-reset
    b.Reset();
    // Event c was set before the two waits that answered 1 and is still signalled: a wait that
    // picks one event leaves the others untouched.
    EXPECT_EQ(WaitForAnyEvent(list, 3, 0), 2);

    EXPECT_EQ(WaitForAnyEvent(list, 0, 0), kWaitTimeout);
    // Despite the endless limit this returns at once; with nothing to wait on it would otherwise
    // hang the test.
    EXPECT_EQ(WaitForAnyEvent(nullptr, 3, kWaitInfinite), kWaitTimeout);
}

TEST(Event, WaitAnyWakesWhenAnotherThreadSets)
{
    Event a(false, false), b(false, false);
    Event* list[] = {&a, &b};
    Thread setter;
    ASSERT_TRUE(setter.Start([](void* user) -> uint32_t {
        static_cast<Event*>(user)->Set();
        return 0;
    }, &b));
    EXPECT_EQ(WaitForAnyEvent(list, 2, kWaitInfinite), 1);
    EXPECT_TRUE(setter.Join());
    // The wait above used up b's auto-reset signal, so none is left.
    EXPECT_FALSE(b.Wait(0));
}
