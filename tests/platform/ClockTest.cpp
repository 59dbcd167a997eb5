#include "platform/Clock.h"

#include <gtest/gtest.h>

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
