#pragma once
// The 2-D vectors of the steering code: 16.16 fixed point in tiles (65536 =
// one tile), forces and velocities per game turn.
//
// Every product is formed in 64 bits and every sum wraps to 32 bits the same
// way on every machine (two's complement, C++20), so a pilot record read
// from a saved game can hold any values without undefined arithmetic. On the
// values a game produces (positions within the map, speeds below a tile a
// turn) nothing wraps and the results are the exact fixed-point ones.
#include <cstdint>

#include "game/nav/NavMath.h"
#include "library/IntMath.h"

struct SteerVector {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const SteerVector&) const = default;
};

namespace steer {

// A 64-bit value wrapped to 32 bits.
inline int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint64_t>(v));
}

// |v| as a 32-bit unsigned value (the most negative value gives 2^31).
inline uint32_t Magnitude(int32_t v)
{
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// a x b >> 16: the product of two 16.16 values.
inline int32_t Mul(int32_t a, int32_t b)
{
    return Wrap((int64_t(a) * b) >> 16);
}

inline SteerVector Add(const SteerVector& a, const SteerVector& b)
{
    return {Wrap(int64_t(a.x) + b.x), Wrap(int64_t(a.y) + b.y)};
}

inline SteerVector Subtract(const SteerVector& a, const SteerVector& b)
{
    return {Wrap(int64_t(a.x) - b.x), Wrap(int64_t(a.y) - b.y)};
}

inline SteerVector Negate(const SteerVector& v)
{
    return {Wrap(-int64_t(v.x)), Wrap(-int64_t(v.y))};
}

// v x s >> 16 per component.
inline SteerVector Scale(const SteerVector& v, int32_t s)
{
    return {Mul(v.x, s), Mul(v.y, s)};
}

// (v << 16) / s per component; v itself when s is 0.
inline SteerVector DivideBy(const SteerVector& v, int32_t s)
{
    if (s == 0) return v;
    return {Wrap((int64_t(v.x) * 65536) / s), Wrap((int64_t(v.y) * 65536) / s)};
}

// The dot product, each product a 16.16 product.
inline int32_t Dot(const SteerVector& a, const SteerVector& b)
{
    return Wrap(((int64_t(a.x) * b.x) >> 16) + ((int64_t(a.y) * b.y) >> 16));
}

// The length in three ranges: exact while both magnitudes are below 4096
// (1/16 tile), from the components shifted right by 8 below 0x400000 (64
// tiles), else shifted right by 18. Not CFixedVector's 3-D length, whose
// limits differ.
inline int32_t Length(const SteerVector& v)
{
    const uint32_t a = Magnitude(v.x);
    const uint32_t b = Magnitude(v.y);
    if (a < 4096 && b < 4096) return static_cast<int32_t>(IntSqrt(a * a + b * b));
    if (a < 0x400000 && b < 0x400000) {
        const uint32_t p = a >> 8, q = b >> 8;
        return static_cast<int32_t>(IntSqrt(p * p + q * q) << 8);
    }
    const uint32_t p = a >> 18, q = b >> 18;
    return Wrap(int64_t(IntSqrt(p * p + q * q)) << 18);
}

// The unit vector of v (65536 long, to the precision of each range), zero
// for zero.
inline SteerVector Normalise(const SteerVector& v)
{
    const uint32_t a = Magnitude(v.x);
    const uint32_t b = Magnitude(v.y);
    if (a < 4096 && b < 4096) {
        const uint32_t e = IntSqrt((a * a + b * b) << 6);
        const int64_t k = e == 0 ? 0 : 0x80000 / e;
        return {Wrap(v.x * k), Wrap(v.y * k)};
    }
    uint32_t e;
    int64_t k;
    if (a < 0x400000 && b < 0x400000) {
        const uint32_t p = a >> 8, q = b >> 8;
        e = IntSqrt(p * p + q * q);
        k = e == 0 ? 0 : 0x1000000 / e;
    } else {
        const uint32_t p = a >> 18, q = b >> 18;
        e = IntSqrt(p * p + q * q);
        k = e == 0 ? 0 : 0x4000 / e;
    }
    return {Wrap((v.x * k) >> 16), Wrap((v.y * k) >> 16)};
}

// v shortened to the limit when it is not below it. A zero vector stays
// zero whatever the limit (a limit of 0 or less comes only from a saved
// game).
inline SteerVector Truncate(const SteerVector& v, int32_t limit)
{
    const int32_t length = Length(v);
    if (length < limit || length == 0) return v;
    const int64_t factor = (int64_t(limit) * 65536) / length;
    return {Wrap((v.x * factor) >> 16), Wrap((v.y * factor) >> 16)};
}

// (x, y) -> (-y, x): a quarter turn.
inline SteerVector Perpendicular(const SteerVector& v)
{
    return {Wrap(-int64_t(v.y)), v.x};
}

// max(|dx|, |dy|) + half the smaller: the route code's cheap length, in 64
// bits and capped at the largest 32-bit value.
inline int32_t ApproxDistance(const SteerVector& v)
{
    const int64_t a = Magnitude(v.x);
    const int64_t b = Magnitude(v.y);
    const int64_t d = a > b ? a + (b >> 1) : b + (a >> 1);
    return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

inline int32_t Sign(int32_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

} // namespace steer
