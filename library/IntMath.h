#pragma once
// Integer maths of the deterministic simulation: exact on every machine,
// no floating point. Angles are 11-bit: 2048 units per full turn.
#include <cstdint>

// floor(sqrt(x)) for every 32-bit x.
uint32_t IntSqrt(uint32_t x);

// The angle 0..2047 of the direction (a, b), measured from (0, -1) and
// growing towards (1, 0): (0, -1) is 0, (1, 0) 512, (0, 1) 1024, (-1, 0)
// 1536. (0, 0) gives 0.
int32_t IntArcTan2(int32_t a, int32_t b);

// The approximate length of a 3-D vector: exact (floored) while every
// component is below 2048 in magnitude, else computed on the components
// shifted right by 8 (all below 2^21) or by 18, and shifted back.
uint32_t IntVectorLength(int32_t x, int32_t y, int32_t z);
inline uint32_t IntVectorLength(const int32_t vector[3])
{
    return IntVectorLength(vector[0], vector[1], vector[2]);
}

// The seed table of IntSqrt, by the index of the argument's highest set bit:
// floor(sqrt(2^(k+1))), with 65535 for k = 31.
extern const uint16_t kIntSqrtSeeds[32];
// The slope table of IntArcTan2: entry i = floor(atan(i / 256) * 1024 / pi).
extern const uint16_t kIntArcTanTable[257];
