#pragma once
// The 16-bit sample arithmetic of the fades and mixes. Gains are single
// precision; a scaled sample is rounded to the nearest integer (ties to
// even) and every result saturates to -32768..32767. A ramp's gain for its
// k-th sample (counted from the ramp's start) is start + k x step, so a
// ramp gives the same samples however its buffers are cut. Samples are
// little-endian and need no alignment.
#include <cstdint>

namespace SampleMath {

// Scales count samples; sample i gets the gain of ramp index first + i,
// below 0 taken as 0.
void Ramp(uint8_t* samples, uint32_t count, float start, float step, uint32_t first);

// dest[i] = dest[i] + side[i], saturating.
void Mix(uint8_t* dest, const uint8_t* side, uint32_t count);

// dest[i] = round(dest[i] x (1 - t)) + round(side[i] x t), saturating, with
// t = (first + i) x step held to 0..1: the previous part fades out as the
// new one fades in.
void CrossMix(uint8_t* dest, const uint8_t* side, uint32_t count, float step, uint32_t first);

} // namespace SampleMath
