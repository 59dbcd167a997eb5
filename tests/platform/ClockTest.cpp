/*
 * Checks the platform clock under a ManualClock and in real time, and the override of local time.
 * A ManualClock takes over the monotonic readings for its scope, so real time is measured only
 * after the inner block closes. The local time override has no such scope and is ended by passing
 * an empty function.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include "platform/Sleep.h"

TEST(Clock, ManualClockReplacesAndRestoresTheMonotonicClock)
{
    {
        platform::ManualClock clock(5000000);
        EXPECT_EQ(platform::MonotonicMilliseconds(), 5000u);
        clock.AdvanceMilliseconds(250);
        EXPECT_EQ(platform::MonotonicMilliseconds(), 5250u);
        EXPECT_EQ(platform::MonotonicMicroseconds(), 5250000u);
    }
    uint64_t a = platform::MonotonicMicroseconds();
    uint64_t b = platform::MonotonicMicroseconds();
    EXPECT_LE(a, b);
}

TEST(Clock, AManualClockServesASleepByMovingOn)
{
    {
        platform::ManualClock clock(1000);
        // The sleep moves the manual clock and takes no real time: 1000 + 5000 * 1000 = 5001000
        // microseconds.
        platform::SleepMilliseconds(5000);
        EXPECT_EQ(platform::MonotonicMicroseconds(), 5001000u);
        platform::SleepMilliseconds(0);
        EXPECT_EQ(platform::MonotonicMicroseconds(), 5001000u);
    }
    // Without one the wait is real (and 0 is none).
    const uint64_t before = platform::MonotonicMicroseconds();
    platform::SleepMilliseconds(0);
    platform::SleepMilliseconds(2);
    EXPECT_GE(platform::MonotonicMicroseconds() - before, 2000u);
}

TEST(Clock, LocalTimeOverride)
{
    platform::LocalDateTime fixed;
    fixed.year = 2001;
    fixed.month = 2;
    fixed.day = 3;
    platform::SetLocalTimeOverride([fixed] { return fixed; });
    EXPECT_EQ(platform::LocalNow().year, 2001);
    platform::SetLocalTimeOverride({});
    EXPECT_GE(platform::LocalNow().year, 2020);
}
