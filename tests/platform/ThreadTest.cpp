/*
 * Checks a thread's life cycle: start, a second start refused while running, join with the exit
 * code, and reuse of the same object. The thread function reports back through a Report on the
 * test's stack, which is read only after a join and must outlive the thread.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Report {
    uint32_t seenId = 0;
    int value = 0;
};

// Adds to value instead of setting it, so the tests can tell how many times the function ran.
uint32_t RecordAndAnswer(void* user)
{
    auto* report = static_cast<Report*>(user);
    report->seenId = CurrentThreadId();
    report->value += 1;
    return 1234;
}

} // namespace

TEST(Thread, RunsTheFunctionWithItsUserValueAndJoinsWithItsExitCode)
{
    Report report;
    Thread thread;
    EXPECT_EQ(thread.Id(), 0u);
    ASSERT_TRUE(thread.Start(RecordAndAnswer, &report));
    EXPECT_TRUE(thread.IsStarted());
    EXPECT_FALSE(thread.Start(RecordAndAnswer, &report)); // already running
    // Taken before Join, while the object still stands for a running thread, to compare with the
    // id the thread saw itself.
    const uint32_t id = thread.Id();
    uint32_t code = 0;
    ASSERT_TRUE(thread.Join(&code));
    EXPECT_EQ(code, 1234u);
    EXPECT_EQ(report.value, 1);
    EXPECT_EQ(report.seenId, id);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, CurrentThreadId());
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_FALSE(thread.Join()); // nothing left to join

    // The object can start another thread, which gets a new id.
    ASSERT_TRUE(thread.Start(RecordAndAnswer, &report));
    EXPECT_NE(thread.Id(), id);
    EXPECT_TRUE(thread.Join());
    EXPECT_EQ(report.value, 2);
}

TEST(Thread, CurrentThreadIdIsStableAndNonzero)
{
    const uint32_t id = CurrentThreadId();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(CurrentThreadId(), id);
}

TEST(Thread, RefusesANullFunctionAndJoinsOnDestruction)
{
    Thread refused;
    EXPECT_FALSE(refused.Start(nullptr, nullptr));
    // A refused start leaves nothing to join.
    EXPECT_FALSE(refused.Join());

    Report report;
    {
        // The inner scope makes the destructor do the join; without it the read of report.value
        // below would race with the thread.
        Thread thread;
        ASSERT_TRUE(thread.Start(RecordAndAnswer, &report));
    } // joined here
    EXPECT_EQ(report.value, 1);
}
