/*
 * Turns the local clock into a Julian day and a fraction counted from noon, then steps through
 * successive new moons until two of them enclose that moment. The position between the two, scaled
 * to run from -1 towards +1, is the phase. Both sides keep whole days and fraction apart, so they
 * are compared and subtracted part by part.
 */
#include "library/MoonPhase.h"

#include <cmath>
#include <cstdio>

#include "platform/Clock.h"

int32_t JulianDayNumber(int month, int day, int year)
{
    // The first day of the Gregorian calendar, as day + 31 * (month + 12 * year).
    constexpr int32_t kGregorianStart = 15 + 31 * (10 + 12 * 1582);
    int32_t y = year;
    if (y < 0) ++y;   // no year 0
    int32_t m;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the year's end.
    if (month > 2) {
        m = month + 1;
    } else {
        --y;
        m = month + 13;
    }
    int32_t jul = int32_t(std::floor(365.25 * y) + std::floor(30.6001 * m)) + day + 1720995;
    // Weighting months by 31 keeps dates in order for this test. For 1 January 2000, y is 1999 and
    // century 19, so the correction is 2 - 19 + 4 = -13 and the result 2451545.
    if (day + 31 * (month + 12 * year) >= kGregorianStart) {
        const int32_t century = int32_t(0.01 * y);
        jul += 2 - century + int32_t(0.25 * century);
    }
    return jul;
}

void NewMoonJulianDate(int32_t n, int32_t& day, double& fraction)
{
    constexpr double kRadians = 3.14159265 / 180.0;
    const double c = n;                  // lunations since January 1900
    const double t = c / 1236.85;        // Julian centuries
    const double t2 = t * t;
    const double sunAnomaly = 359.2242 + 29.105356 * c;
    const double moonAnomaly = 306.0253 + 385.816918 * c + 0.010730 * t2;
    int32_t jd = 2415020 + 28 * n;
    // The 28 whole days of each lunation are already in jd; only the remaining 1.53058868 are
    // added up here.
    double extra = 0.75933 + 1.53058868 * c + (1.178e-4 - 1.55e-7 * t) * t2;
    extra += (0.1734 - 3.93e-4 * t) * std::sin(kRadians * sunAnomaly) - 0.4068 * std::sin(kRadians * moonAnomaly);
    // Rounds down for negative values too: -0.3 gives whole -1 and fraction 0.7.
    const int32_t whole = int32_t(extra >= 0.0 ? std::floor(extra) : std::ceil(extra - 1.0));
    day = jd + whole;
    fraction = extra - whole;
}

namespace {

// (day, fraction) pairs compared by day first, fraction second.
bool Before(int32_t dayA, double fracA, int32_t dayB, double fracB)
{
    return dayA < dayB || (dayA == dayB && fracA < fracB);
}

} // namespace

float ComputeMoonPhase()
{
    const platform::LocalDateTime now = platform::LocalNow();
    std::printf("Calculating Julian date for today (%d/%d/%d)\n", now.day, now.month, now.year);

    // Julian days begin at noon: a morning belongs to the day before.
    int32_t today = JulianDayNumber(now.month, now.day, now.year);
    const int32_t secondsOfDay = now.hour * 3600 + now.minute * 60 + now.second;
    double todayFraction;
    if (now.hour >= 12) {
        todayFraction = double(secondsOfDay - 12 * 3600) / 86400.0;
    } else {
        // 09:00 becomes the previous day plus 21 hours, a fraction of 0.875.
        --today;
        todayFraction = double(secondsOfDay + 12 * 3600) / 86400.0;
    }
    std::printf("Today's Julian date is %d + %f\n", today, todayFraction);

    int32_t dayA = 0, dayB = 0;
    double fracA = 0.0, fracB = 0.0;
    NewMoonJulianDate(1, dayB, fracB);
    for (int32_t n = 1; n <= 10000; ++n) {
        dayA = dayB;
        fracA = fracB;
        NewMoonJulianDate(n + 1, dayB, fracB);
        // The earlier new moon belongs to the interval and the later one does not, so age /
        // lunation stays below 1. An age of a quarter lunation gives -0.5.
        if (!Before(today, todayFraction, dayA, fracA) && Before(today, todayFraction, dayB, fracB)) {
            const double age = (todayFraction - fracA) + double(today - dayA);
            std::printf("The moon is %f days old\n", age);
            const double lunation = (fracB - fracA) + double(dayB - dayA);
            return float(2.0 * age / lunation - 1.0);
        }
    }
    return 0.0f;
}

bool IsNearNewMoon(float phase)
{
    return phase <= -0.95f || phase >= 0.95f;
}
