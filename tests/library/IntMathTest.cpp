#include "library/IntMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The integer method the library used before its square root went to the
// processor: Newton's method from the seed table, divisions only.
uint32_t NewtonSqrt(uint32_t x)
{
    if (x == 0) return 0;
    uint32_t r = kIntSqrtSeeds[31 - __builtin_clz(x)];
    for (;;) {
        const uint32_t q = x / r;
        if (q >= r) return r;
        r = (r + q) / 2;
    }
}

// The length as the branches define it, on NewtonSqrt.
uint32_t PlainVectorLength(int32_t x, int32_t y, int32_t z)
{
    auto magnitude = [](int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); };
    const uint32_t mx = magnitude(x), my = magnitude(y), mz = magnitude(z);
    if (mx < 2048 && my < 2048 && mz < 2048) return NewtonSqrt(mx * mx + my * my + mz * mz);
    const unsigned shift = (mx < (1u << 21) && my < (1u << 21) && mz < (1u << 21)) ? 8 : 18;
    const uint32_t sx = mx >> shift, sy = my >> shift, sz = mz >> shift;
    return NewtonSqrt(sx * sx + sy * sy + sz * sz) << shift;
}

bool IsFloorSqrt(uint32_t x, uint32_t r)
{
    const uint64_t r64 = r;
    return r64 * r64 <= x && (r64 + 1) * (r64 + 1) > x;
}

} // namespace

TEST(IntMath, SqrtSeedTable)
{
    for (int k = 0; k < 31; ++k) {
        const uint64_t power = uint64_t{1} << (k + 1);
        const uint64_t s = kIntSqrtSeeds[k];
        EXPECT_TRUE(s * s <= power && (s + 1) * (s + 1) > power) << "k " << k;
    }
    EXPECT_EQ(kIntSqrtSeeds[0], 1);
    EXPECT_EQ(kIntSqrtSeeds[26], 11585);
    EXPECT_EQ(kIntSqrtSeeds[30], 46340);
    EXPECT_EQ(kIntSqrtSeeds[31], 65535);
}

TEST(IntMath, SqrtValues)
{
    struct Case {
        uint32_t x, root;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{8, 2}, Case{9, 3},
                          Case{0x80000000u, 46340}, Case{0xFFFFFFFFu, 65535}, Case{0xFFFE0001u, 65535},
                          Case{0xFFFE0000u, 65534}, Case{2147395600u, 46340}, Case{2147395599u, 46339}}) {
        EXPECT_EQ(IntSqrt(c.x), c.root) << c.x;
    }
}

TEST(IntMath, SqrtIsFloorSqrtOverSampledRange)
{
    // Every value below 2^20, both sides of every square, and a spread of
    // values across the whole range.
    for (uint32_t x = 0; x < (1u << 20); ++x) ASSERT_TRUE(IsFloorSqrt(x, IntSqrt(x))) << x;
    for (uint32_t r = 1; r <= 65535; ++r) {
        const uint32_t square = r * r;
        ASSERT_EQ(IntSqrt(square), r);
        ASSERT_EQ(IntSqrt(square - 1), r - 1);
        if (r < 65535) {
            ASSERT_EQ(IntSqrt(square + 2 * r), r);
        }
    }
    uint32_t x = 1;
    for (int i = 0; i < 2000000; ++i) {
        x = x * 1664525u + 1013904223u;
        ASSERT_TRUE(IsFloorSqrt(x, IntSqrt(x))) << x;
    }
    for (int k = 0; k < 32; ++k) {
        const uint32_t p = 1u << k;
        ASSERT_TRUE(IsFloorSqrt(p, IntSqrt(p)));
        ASSERT_TRUE(IsFloorSqrt(p - 1 + p, IntSqrt(p - 1 + p)));
    }
}

TEST(IntMath, ArcTanTable)
{
    for (int i = 0; i <= 256; ++i) {
        const long double angle = std::atan(static_cast<long double>(i) / 256.0L) * 1024.0L / 3.14159265358979323846264338L;
        EXPECT_EQ(kIntArcTanTable[i], static_cast<uint16_t>(std::floor(angle))) << i;
    }
    const uint16_t head[] = {0, 1, 2, 3, 5, 6, 7, 8, 10, 11};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(kIntArcTanTable[i], head[i]);
    EXPECT_EQ(kIntArcTanTable[253], 254);
    EXPECT_EQ(kIntArcTanTable[254], 254);
    EXPECT_EQ(kIntArcTanTable[255], 255);
    EXPECT_EQ(kIntArcTanTable[256], 256);
}

TEST(IntMath, ArcTanDirectionsAndSigns)
{
    struct Case {
        int32_t a, b, angle;
    };
    const Case cases[] = {
        {0, 0, 0},       {0, -1, 0},       {1, 0, 512},       {0, 1, 1024},      {-1, 0, 1536},
        {5, 0, 512},     {1, 1, 768},      {1, -1, 256},      {-1, -1, 1792},    {-1, 1, 1280},
        // Each row of the sign table, off the diagonal: slope 1/2 is entry 128 = 151.
        {2, 1, 512 + 151}, {1, 2, 1024 - 151}, {2, -1, 512 - 151}, {1, -2, 151},
        {-2, 1, 1536 - 151}, {-1, 2, 1024 + 151}, {-2, -1, 1536 + 151}, {-1, -2, 2048 - 151},
        // 2048 - 0 wraps to 0.
        {-1, -1000, 0},
        {INT32_MIN, 0, 1536}, {0, INT32_MIN, 0}, {INT32_MAX, INT32_MIN, 255}, {INT32_MIN, INT32_MIN, 1792},
    };
    for (const Case& c : cases) EXPECT_EQ(IntArcTan2(c.a, c.b), c.angle) << c.a << "," << c.b;

    // Components of 2^24 and more keep their angle: the slope is not wrapped
    // to 32 bits.
    EXPECT_EQ(IntArcTan2(1 << 25, 1 << 25), 768);
    EXPECT_EQ(IntArcTan2(1 << 30, -(1 << 29)), 512 - 151);
}

TEST(IntMath, ArcTanStaysNearTheTrueAngle)
{
    // The slope and the table are both truncated: each costs at most about one
    // unit, so the angle stays within two and a half units of the true one.
    for (int a = -300; a <= 300; a += 7) {
        for (int b = -300; b <= 300; b += 11) {
            if (a == 0 && b == 0) continue;
            const int32_t angle = IntArcTan2(a, b);
            ASSERT_GE(angle, 0);
            ASSERT_LT(angle, 2048);
            double truth = std::atan2(static_cast<double>(a), static_cast<double>(-b)) * 1024.0 / M_PI;
            if (truth < 0) truth += 2048.0;
            double diff = std::fabs(angle - truth);
            if (diff > 1024) diff = 2048 - diff;
            ASSERT_LT(diff, 2.5) << a << "," << b;
        }
    }
}

TEST(IntMath, VectorLength)
{
    EXPECT_EQ(IntVectorLength(3, 4, 0), 5u);
    EXPECT_EQ(IntVectorLength(-3, 0, -4), 5u);
    EXPECT_EQ(IntVectorLength(0, 0, 0), 0u);
    EXPECT_EQ(IntVectorLength(2047, 2047, 2047), IntSqrt(3u * 2047 * 2047));
    // 2048 leaves the exact path: (8, 0, 0) << 8.
    EXPECT_EQ(IntVectorLength(2048, 0, 0), 2048u);
    EXPECT_EQ(IntVectorLength(2048 + 255, 0, 0), 2048u);
    EXPECT_EQ(IntVectorLength(3 * 256 * 100, 4 * 256 * 100, 0), 500u * 256);
    // 2^21 and beyond: shifted by 18.
    EXPECT_EQ(IntVectorLength(1 << 21, 0, 0), 1u << 21);
    EXPECT_EQ(IntVectorLength((1 << 21) + (1 << 18) - 1, 0, 0), 1u << 21);
    // Extremes do not overflow.
    EXPECT_EQ(IntVectorLength(INT32_MIN, 0, 0), 0x80000000u);
    EXPECT_EQ(IntVectorLength(INT32_MIN, INT32_MIN, INT32_MIN), IntSqrt(3u * 8192 * 8192) << 18);
    const int32_t v[3] = {3, 4, 12};
    EXPECT_EQ(IntVectorLength(v), 13u);
}

// Both the processor's root and the floor of the true root are
// non-decreasing in x and change value only where x reaches a square; so
// agreeing on both sides of every square means agreeing on every 32-bit x.
TEST(IntMath, SqrtEqualsTheNewtonMethodOnEveryInput)
{
    for (uint32_t r = 1; r <= 65535; ++r) {
        const uint32_t square = r * r;
        ASSERT_EQ(IntSqrt(square), NewtonSqrt(square)) << square;
        ASSERT_EQ(IntSqrt(square - 1), NewtonSqrt(square - 1)) << square - 1;
    }
    ASSERT_EQ(IntSqrt(0xFFFFFFFFu), NewtonSqrt(0xFFFFFFFFu));
    ASSERT_EQ(IntSqrt(0), 0u);
    uint32_t x = 7;
    for (int i = 0; i < 1000000; ++i) {
        x = x * 1664525u + 1013904223u;
        const uint32_t v = x >> (x & 31); // every magnitude
        ASSERT_EQ(IntSqrt(v), NewtonSqrt(v)) << v;
    }
}

TEST(IntMath, VectorLengthEqualsTheBranchingDefinition)
{
    uint32_t seed = 3;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    // Components of every scale, mixed, with the edges of each range.
    const int32_t edges[] = {0, 1, -1, 2047, -2047, 2048, -2048, (1 << 21) - 1, -(1 << 21) + 1, 1 << 21, -(1 << 21),
                             INT32_MAX, INT32_MIN, INT32_MIN + 1};
    for (int32_t x : edges)
        for (int32_t y : edges)
            for (int32_t z : edges) ASSERT_EQ(IntVectorLength(x, y, z), PlainVectorLength(x, y, z)) << x << "," << y << "," << z;
    for (int i = 0; i < 1000000; ++i) {
        int32_t c[3];
        for (int32_t& v : c) {
            const uint32_t r = next();
            v = static_cast<int32_t>(r) >> (r % 32); // sign kept, every magnitude
        }
        ASSERT_EQ(IntVectorLength(c[0], c[1], c[2]), PlainVectorLength(c[0], c[1], c[2]))
            << c[0] << "," << c[1] << "," << c[2];
    }
}

// The edges of each range, one component at a time and all three together,
// with both signs: the sums land on squares (v, 0, 0) and just beside them
// (v, 1, 0), and each range's shift drops the same low bits as the
// definition's.
TEST(IntMath, VectorLengthAtEveryRangeEdgeEqualsTheDefinition)
{
    std::vector<int32_t> magnitudes;
    for (int32_t v = 0; v < 2048 + 300; ++v)
        magnitudes.push_back(v);
    for (int32_t v = 8; v < 8192; v += 7) {
        magnitudes.push_back(v << 8);
        magnitudes.push_back((v << 8) + 255);
    }
    for (int32_t k = -300; k < 300; ++k)
        magnitudes.push_back((1 << 21) + k);
    for (int32_t v = 8; v < 8192; v += 5) {
        magnitudes.push_back(v << 18);
        magnitudes.push_back(static_cast<int32_t>((static_cast<uint32_t>(v) << 18) + ((1u << 18) - 1)));
    }
    magnitudes.push_back(INT32_MAX);
    for (int32_t m : magnitudes) {
        for (int32_t v : {m, -m}) {
            const int32_t cases[][3] = {{v, 0, 0}, {0, v, 0}, {0, 0, v}, {v, 1, 0}, {1, v, -1}, {v, v, 0}, {v, -v, v}};
            for (const auto& c : cases)
                ASSERT_EQ(IntVectorLength(c[0], c[1], c[2]), PlainVectorLength(c[0], c[1], c[2]))
                    << c[0] << "," << c[1] << "," << c[2];
        }
    }
    EXPECT_EQ(IntVectorLength(INT32_MIN, 1, -1), PlainVectorLength(INT32_MIN, 1, -1));
}
