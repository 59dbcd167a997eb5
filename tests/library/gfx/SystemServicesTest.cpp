/*
 * Drives the performance timer from a counter source whose frequency, count and failure flag are
 * plain globals, so each rate and each failure can be set by hand; the local date and time and the
 * freeing of PNG info structs are checked too. The timer's state is global and outlives a test, so
 * the fixture puts the fake in before a timer test and takes it out afterwards. A test sets the
 * frequency first, then calls InitTimer, which stores rate and start, and only then moves the
 * count or the clock.
 */
#include "library/gfx/SystemServices.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <png.h>

namespace {

// A fake high-resolution counter the tests set by hand.
uint64_t g_fakeFrequency = 0;
uint64_t g_fakeCount = 0;
// When set, the fakes still store their value but return false, so the timer has to go by the
// return value.
bool g_fakeFails = false;

bool FakeFrequency(uint64_t* f)
{
    *f = g_fakeFrequency;
    return !g_fakeFails;
}

bool FakeCounter(uint64_t* c)
{
    *c = g_fakeCount;
    return !g_fakeFails;
}

const PerformanceCounterSource kFake{&FakeFrequency, &FakeCounter};

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fakeFails = false;
        // Not zero, so that a start count left unsubtracted would show: 5000 counts at 3579 per
        // millisecond are already 1 ms.
        g_fakeCount = 5000;
        SetPerformanceCounterSource(&kFake);
    }
    void TearDown() override
    {
        SetPerformanceCounterSource(nullptr);
        // Runs after the source is swapped, so that the stored rate and start no longer come from
        // the fake.
        InitTimer();
    }
};

} // namespace

TEST_F(TimerTest, CounterRates)
{
    struct Case {
        uint64_t frequency;
        int32_t usable;
        uint32_t countsPerMillisecond;
    };
    // The last row passes the divisor test but not the rate limit: 32,000,001,000 halved three
    // times is 4,000,000,125, and divided by 125 that is 32,000,001.
    const Case cases[] = {
        {3579545, 1, 3579},
        {1193182, 1, 1193},
        {5000, 0, 5},                        // too slow
        {1ull << 34, 1, (1u << 31) / 125},   // halved three times, divisor 125
        {1ull << 36, 0, 0},                  // divisor would fall below 125
        {0x8000000000000000ull | 3579545, 1, 3579}, // the top bit is ignored
        {0, 0, 0},
        {32000001000ull, 0, 0}, // above 32,000,000 per millisecond after scaling
    };
    for (const Case& c : cases) {
        g_fakeFrequency = c.frequency;
        InitTimer();
        EXPECT_EQ(GetPerformanceTimer().usable, c.usable) << c.frequency;
        // A 0 in the table means the stored rate is not checked.
        if (c.countsPerMillisecond != 0) {
            EXPECT_EQ(GetPerformanceTimer().countsPerMillisecond, c.countsPerMillisecond) << c.frequency;
        }
    }
}

TEST_F(TimerTest, CountsFromTheStartOnTheMillisecondScale)
{
    platform::ManualClock clock(7000000); // millisecond clock at 7000
    g_fakeFrequency = 3579545;
    InitTimer();
    ASSERT_EQ(GetPerformanceTimer().usable, 1);
    EXPECT_EQ(GetTimerMilliseconds(), 7000u);
    g_fakeCount += 3579 * 250 + 3578; // 250.99 ms of counts: truncated
    EXPECT_EQ(GetTimerMilliseconds(), 7250u);
    // The fallback reads the clock itself and adds nothing to the last result, so the reading goes
    // from 7250 to 7003.
    g_fakeFails = true; // a failing counter falls back to the millisecond clock
    clock.AdvanceMilliseconds(3);
    EXPECT_EQ(GetTimerMilliseconds(), 7003u);
}

TEST_F(TimerTest, UnusableCounterFallsBackToTheMillisecondClock)
{
    platform::ManualClock clock(1000000);
    g_fakeFrequency = 5000;
    InitTimer();
    // At 5 counts per millisecond this would be 200,000 ms; the result of 1042 shows that the
    // count is not used.
    g_fakeCount += 1000000;
    clock.AdvanceMilliseconds(42);
    EXPECT_EQ(GetTimerMilliseconds(), 1042u);

    g_fakeFails = true;
    InitTimer();
    EXPECT_EQ(GetPerformanceTimer().usable, 0);
    EXPECT_EQ(GetTimerMilliseconds(), 1042u);
}

TEST(SystemServices, RealTimerFollowsTheMonotonicClock)
{
    InitTimer();
    ASSERT_EQ(GetPerformanceTimer().usable, 1);
    EXPECT_EQ(GetPerformanceTimer().countsPerMillisecond, 1000u);
    platform::ManualClock clock(2000000);
    // Takes a new start under the manual clock: 2,000,000 is 2000 ms, and 1500 ms more make 3500.
    InitTimer();
    clock.AdvanceMilliseconds(1500);
    EXPECT_EQ(GetTimerMilliseconds(), 3500u);
}

TEST(SystemServices, LocalDateAndTime)
{
    platform::LocalDateTime fixed;
    fixed.year = 2026;
    fixed.month = 12;
    fixed.day = 14;
    fixed.dayOfWeek = 1;
    fixed.hour = 5;
    fixed.minute = 30;
    fixed.second = 59;
    fixed.millisecond = 250;
    platform::SetLocalTimeOverride([fixed] { return fixed; });
    QvTimeOfDay t;
    QvDate d;
    EXPECT_EQ(&GetLocalTimeOfDay(t), &t);
    EXPECT_EQ(&GetLocalDate(d), &d);
    // Cleared before the checks, so the fixed time cannot reach later tests.
    platform::SetLocalTimeOverride(nullptr);
    EXPECT_EQ(t.hour, 5);
    EXPECT_EQ(t.minute, 30);
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.millisecond, 250);
    EXPECT_EQ(d.day, 14);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.year, 2026);
    EXPECT_EQ(d.dayOfWeek, 1);
}

TEST(SystemServices, ReleasePngInfoFreesAndClears)
{
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);
    png_infop info = png_create_info_struct(reader);
    ASSERT_NE(info, nullptr);
    // Takes the pointer's address so that it can set it to null, which is what makes the second
    // call harmless.
    ReleasePngInfo(reader, &info);
    EXPECT_EQ(info, nullptr);
    ReleasePngInfo(reader, &info); // already released: nothing to do
    ReleasePngInfo(reader, nullptr);
    png_destroy_read_struct(&reader, nullptr, nullptr);
}
