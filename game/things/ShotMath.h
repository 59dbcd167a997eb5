#pragma once
// Integer helpers of the shot rules: squared horizontal distances in the
// fight code's unit ((dx² >> 12) + (dy² >> 12), as divisions) and a 64-bit
// floor square root. Internal to game/things.
#include <algorithm>
#include <cmath>
#include <cstdint>


namespace shotmath {

// |d| kept below 2^31 so that its square and a sum of two stay in 64 bits;
// world distances never come near it.
inline int64_t ClampDistance(int64_t d)
{
    const int64_t a = d < 0 ? -d : d;
    return std::min<int64_t>(a, int64_t(1) << 31);
}

// dx² / 4096 + dy² / 4096, squares in 64 bits.
inline int64_t DistanceSquared(int64_t dx, int64_t dy)
{
    const int64_t x = ClampDistance(dx);
    const int64_t y = ClampDistance(dy);
    return x * x / 4096 + y * y / 4096;
}

// floor(sqrt(x)) for every x up to 2^63; the 32-bit IntSqrt below 2^32.
inline uint64_t IntSqrt64(uint64_t x)
{
    if (x <= 0xFFFFFFFFull)
        return IntSqrt(uint32_t(x));
    // The double's square root is correctly rounded; the integer fix-up
    // makes the floor exact on every machine.
    uint64_t r = uint64_t(std::sqrt(double(x)));
    while (r > 0 && (r > 0xFFFFFFFFull || r * r > x))
        --r;
    while (r < 0xFFFFFFFFull && (r + 1) * (r + 1) <= x)
        ++r;
    return r;
}

} // namespace shotmath
