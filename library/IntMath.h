#pragma once
// Integer maths of the deterministic simulation: exact on every machine.
// Angles are 11-bit: 2048 units per full turn.
//
// IntSqrt and IntVectorLength take the square root with the processor's
// double-precision square root, which is as exact as the integer method:
// IEEE 754 rounds a square root correctly (one result on every machine, in
// every rounding mode), a 32-bit integer is exact in a double, and the root
// of a 32-bit non-square lies at least 2^-17 below the next integer while a
// double near 2^16 is off by at most 2^-37, so truncation always gives
// floor(sqrt(x)). It is several times faster than Newton's method from the
// seed table (kIntSqrtSeeds), whose divisions it replaced; the tests keep that
// method as the reference.
#include <emmintrin.h>

#include <cstdint>

// floor(sqrt(x)) for every 32-bit x.
inline uint32_t IntSqrt(uint32_t x)
{
    // x as a double: its bits below the exponent of 2^52, less 2^52. Unlike
    // the scalar conversion this writes the whole register, so successive
    // calls do not wait for each other's square roots.
    const __m128d twoTo52 = _mm_castsi128_pd(_mm_cvtsi64_si128(0x4330000000000000LL));
    const __m128d d = _mm_sub_sd(_mm_castsi128_pd(_mm_cvtsi64_si128(0x4330000000000000LL | x)), twoTo52);
    return static_cast<uint32_t>(_mm_cvttsd_si32(_mm_sqrt_sd(d, d)));
}

// value clamped to the signed 32-bit range: a product or sum taken in 64
// bits and stored in a 32-bit field.
inline int32_t SaturateToInt32(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// The angle 0..2047 of the direction (a, b), measured from (0, -1) and
// growing towards (1, 0): (0, -1) is 0, (1, 0) 512, (0, 1) 1024, (-1, 0)
// 1536. (0, 0) gives 0.
int32_t IntArcTan2(int32_t a, int32_t b);

// The approximate length of a 3-D vector: exact (floored) while every
// component is below 2048 in magnitude, else computed on the components
// shifted right by 8 (all below 2^21) or by 18, and shifted back.
inline uint32_t IntVectorLength(int32_t x, int32_t y, int32_t z)
{
    const uint32_t mx = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    const uint32_t my = y < 0 ? 0u - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
    const uint32_t mz = z < 0 ? 0u - static_cast<uint32_t>(z) : static_cast<uint32_t>(z);
    // All three are below a power of two exactly when their OR is. Each
    // range has its own code with fixed shifts. A branch-free form (the
    // shift count chosen from the OR, shifts by that count) was measured
    // too: twice as fast on long runs of vectors whose range changes at
    // random, but 1.3 to 1.6 times slower when the range repeats, as it does
    // for the vectors one caller measures; its longer chain of dependent
    // steps before the root costs more than a predicted branch.
    const uint32_t all = mx | my | mz;
    if (all < 2048) return IntSqrt(mx * mx + my * my + mz * mz);
    // Below 3 x 2^26 after either shift: the sums fit 32 bits.
    if (all < (1u << 21)) return IntSqrt((mx >> 8) * (mx >> 8) + (my >> 8) * (my >> 8) + (mz >> 8) * (mz >> 8)) << 8;
    return IntSqrt((mx >> 18) * (mx >> 18) + (my >> 18) * (my >> 18) + (mz >> 18) * (mz >> 18)) << 18;
}
inline uint32_t IntVectorLength(const int32_t vector[3])
{
    return IntVectorLength(vector[0], vector[1], vector[2]);
}

// The seed table of IntSqrt, by the index of the argument's highest set bit:
// floor(sqrt(2^(k+1))), with 65535 for k = 31.
extern const uint16_t kIntSqrtSeeds[32];
// The slope table of IntArcTan2: entry i = floor(atan(i / 256) * 1024 / pi).
extern const uint16_t kIntArcTanTable[257];
