#pragma once
// Integer helpers of the navigation code. Every product that can pass 32 bits
// is formed in 64 bits, so results are exact and the same on every machine.
#include <cstdint>

// floor(sqrt(x)) for every 64-bit x; equals IntSqrt for 32-bit values.
uint64_t IntSqrt64(uint64_t x);

// The cross product a.x * b.y - a.y * b.x of two vectors, exact.
inline int64_t NavCross(int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    return ax * by - ay * bx;
}

// The orientation of c against the directed line a -> b: cross(b - a, c - a).
// Negative: c lies on the side of the line that the mesh calls inside (x
// grows to the right, y downward).
inline int64_t NavOrient(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy)
{
    return NavCross(bx - ax, by - ay, cx - ax, cy - ay);
}

// The cheap length estimate of the route code: max(|dx|, |dy|) plus half the
// smaller one. Components up to 2^29 in magnitude.
inline int32_t ApproxDistance(int32_t dx, int32_t dy)
{
    const int32_t a = dx < 0 ? -dx : dx;
    const int32_t b = dy < 0 ? -dy : dy;
    return a > b ? a + (b >> 1) : b + (a >> 1);
}

// The exact length, floored, of a vector of 1/256 tile; 64-bit squares, so
// every distance on the navigation plane is right.
inline int32_t NavLength(int64_t dx, int64_t dy)
{
    return static_cast<int32_t>(IntSqrt64(static_cast<uint64_t>(dx * dx + dy * dy)));
}
