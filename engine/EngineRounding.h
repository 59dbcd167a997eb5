#pragma once
// The engine's one float-to-integer rounding: the integer nearest to
// x - 0.49999, which is a floor except within 0.00001 above an integer. It is
// formed in single precision by adding 1.5 x 2^23 and reading the mantissa,
// so it needs the round-to-nearest mode that the engine sets at start-up.
// Values beyond +-2^22 saturate there (the trick holds no more), NaN gives 0.
#include <cstdint>
#include <cstring>

inline constexpr float kEngineRoundLimit = 4194304.0f;  // 2^22

// The nearest integer to x (ties to even), by the same trick.
inline int32_t EngineRoundNearest(float shifted)
{
    if (!(shifted == shifted))
        return 0;
    if (shifted >= kEngineRoundLimit)
        return 4194304;
    if (shifted <= -kEngineRoundLimit)
        return -4194304;
    // The sum lies in [2^23, 2^24), where a float's unit is 1: its low
    // mantissa bits hold 2^22 + the rounded integer.
    const float sum = shifted + 12582912.0f;  // 1.5 x 2^23
    uint32_t bits = 0;
    std::memcpy(&bits, &sum, sizeof bits);
    return int32_t(bits & 0x7FFFFFu) - 0x400000;
}

inline int32_t EngineRoundDown(float x)
{
    return EngineRoundNearest(x - 0.49999f);
}

// The same for a level or an index: a negative result is taken as 0.
inline int32_t EngineRoundDownIndex(float x)
{
    const int32_t n = EngineRoundDown(x);
    return n < 0 ? 0 : n;
}
