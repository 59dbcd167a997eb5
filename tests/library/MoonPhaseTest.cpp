#include "library/MoonPhase.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace {

float PhaseAt(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    platform::LocalDateTime when;
    when.year = year;
    when.month = month;
    when.day = day;
    when.hour = hour;
    when.minute = minute;
    when.second = second;
    platform::SetLocalTimeOverride([when] { return when; });
    const float phase = ComputeMoonPhase();
    platform::SetLocalTimeOverride({});
    return phase;
}

} // namespace

TEST(MoonPhase, JulianDays)
{
    EXPECT_EQ(JulianDayNumber(1, 1, 2000), 2451545);
    EXPECT_EQ(JulianDayNumber(10, 15, 1582), 2299161);   // first Gregorian day
    EXPECT_EQ(JulianDayNumber(10, 4, 1582), 2299160);    // the Julian day before it
    EXPECT_EQ(JulianDayNumber(1, 1, -4713), 0);   // 1 January 4713 BC

    // The new moon of 6 January 2000, 18:14 UT: 6 hours after that day's noon.
    int32_t day = 0;
    double fraction = 0;
    NewMoonJulianDate(1237, day, fraction);
    EXPECT_EQ(day, 2451550);
    EXPECT_NEAR(fraction, 0.26, 0.05);
}

TEST(MoonPhase, PhaseThroughALunation)
{
    struct Case {
        const char* name;
        int year, month, day, hour, minute;
        float low, high;
        bool nearNewMoon;
    };
    const Case cases[] = {
        {"just after a new moon", 2000, 1, 6, 20, 0, -1.0f, -0.99f, true},
        {"a morning a day later", 2000, 1, 7, 9, 0, -0.97f, -0.94f, true},
        {"full moon", 2000, 1, 21, 4, 40, -0.03f, 0.03f, false},
        {"first quarter", 2000, 1, 14, 12, 0, -0.55f, -0.45f, false},
        {"just before the next new moon", 2000, 2, 5, 6, 0, 0.98f, 1.0f, true},
        {"three days before it", 2000, 2, 2, 12, 0, 0.75f, 0.85f, false},
        {"eclipse new moon", 2024, 4, 8, 19, 0, -1.0f, -0.99f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float phase = PhaseAt(c.year, c.month, c.day, c.hour, c.minute);
        EXPECT_GE(phase, c.low);
        EXPECT_LE(phase, c.high);
        EXPECT_EQ(IsNearNewMoon(phase), c.nearNewMoon);
    }
}

TEST(MoonPhase, MorningsBelongToTheJulianDayBefore)
{
    // Across noon the phase moves by one second's worth, not by a day.
    const float beforeNoon = PhaseAt(2010, 6, 1, 11, 59, 59);
    const float atNoon = PhaseAt(2010, 6, 1, 12, 0, 0);
    EXPECT_GT(atNoon, beforeNoon);
    EXPECT_LT(atNoon - beforeNoon, 1e-4f);
    // Twelve hours on from the evening before: half a day of a 29.5-day lunation.
    const float evening = PhaseAt(2010, 5, 31, 18, 0, 0);
    const float morning = PhaseAt(2010, 6, 1, 6, 0, 0);
    EXPECT_NEAR(morning - evening, 2.0f * 0.5f / 29.53f, 0.002f);
}

TEST(MoonPhase, NearNewMoonBounds)
{
    EXPECT_TRUE(IsNearNewMoon(-1.0f));
    EXPECT_TRUE(IsNearNewMoon(-0.95f));
    EXPECT_FALSE(IsNearNewMoon(-0.94f));
    EXPECT_FALSE(IsNearNewMoon(0.0f));
    EXPECT_FALSE(IsNearNewMoon(0.94f));
    EXPECT_TRUE(IsNearNewMoon(0.95f));
    // Before the first counted lunation the phase is 0: not near.
    EXPECT_EQ(PhaseAt(1899, 6, 1, 12), 0.0f);
}
