#include "game/nav/NavMath.h"

#include <bit>

uint64_t IntSqrt64(uint64_t x)
{
    if (x < 2) return x;
    // Newton's method from a power of two not below the root: each step only
    // shrinks r, and it stops at the first r with r * r <= x.
    const int bits = 64 - std::countl_zero(x);
    uint64_t r = uint64_t{1} << ((bits + 1) / 2);
    for (;;) {
        const uint64_t q = x / r;
        if (q >= r) return r;
        r = (r + q) / 2;
    }
}
