#pragma once
// The phase of the moon at the local date and time: -1 at a new moon,
// rising through 0 (full moon, the middle of the lunation) to +1 just before
// the next new moon. The display object computes it once when it opens; the
// secret level near a new moon depends on it.
#include <cstdint>

// The Julian day number of a calendar date (Gregorian from 15 October 1582;
// year 0 does not exist, year -1 is 1 BC). The day starts at noon.
int32_t JulianDayNumber(int month, int day, int year);

// The Julian day number and the fraction of a day after its noon of the
// n-th new moon counted from the new moon of January 1900 (n = 0).
void NewMoonJulianDate(int32_t n, int32_t& day, double& fraction);

// The moon phase for the current local date and time (platform::LocalNow);
// 0 when the date lies outside the 10,000 lunations after January 1900.
// Writes its working to standard output.
float ComputeMoonPhase();

// True within 2.5 per cent of a lunation of a new moon: phase <= -0.95 or
// phase >= 0.95.
bool IsNearNewMoon(float phase);
