// The game side's 20.12 numbers and world vectors: exact integer recipes,
// wrap-around included, that every build must compute bit for bit.
#include <gtest/gtest.h>

#include <climits>

#include "game/bridge/Fixed.h"
#include "library/SineTable.h"
#include "library/Vector.h"

namespace {

CFixedVector V(int32_t x, int32_t y, int32_t z)
{
    CFixedVector v;
    v.Set(x, y, z);
    return v;
}

void ExpectVector(const CFixedVector& v, int32_t x, int32_t y, int32_t z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

} // namespace

TEST(Fixed, MultiplyDivideAndAdd)
{
    struct Case {
        int32_t a, b, product;
    } const products[] = {
        {-1, 4096, -1}, {-1, 1, -1}, {1, 1, 0}, {65536, 4096, 65536}, {4096, 4096, 4096},
        // 2^20 x 2^24 >> 12 = 2^32: the true result wraps to its low 32 bits.
        {1 << 20, 1 << 24, 0},
    };
    for (const Case& c : products)
        EXPECT_EQ(CFixed::Multiply(c.a, c.b), c.product) << c.a << " x " << c.b;
    EXPECT_EQ(CFixed::Divide(4096, 8192), 2048);
    EXPECT_EQ(CFixed::Divide(1, 3), 1365);
    EXPECT_EQ(CFixed::Divide(4096, -4096), -4096);
    EXPECT_EQ(CFixed::Divide(4096, 0), 0) << "a divisor of 0 gives 0";
    EXPECT_EQ(CFixed::Add(INT32_MAX, 1), INT32_MIN) << "wraps";
}

TEST(FixedVector, SetClearAndTileCorner)
{
    CFixedVector v;
    ExpectVector(v, 0, 0, 0);
    EXPECT_EQ(&v.Set(1, -2, 3), &v);
    ExpectVector(v, 1, -2, 3);
    EXPECT_EQ(&v.Clear(), &v);
    ExpectVector(v, 0, 0, 0);
    v.SetTileCorner(3, 5);
    ExpectVector(v, 12288, 20480, 0);
}

TEST(FixedVector, SumsAndDifferencesWrapAt32Bits)
{
    const CFixedVector a = V(INT32_MAX, INT32_MIN, 7);
    const CFixedVector b = V(1, -1, -7);
    ExpectVector(a.Sum(b), INT32_MIN, INT32_MAX, 0);
    ExpectVector(a.SumTo(b), INT32_MIN, INT32_MAX, 0);
    ExpectVector(b.Difference(a), int32_t(0x80000002u), INT32_MAX, -14);
    CFixedVector c = a;
    EXPECT_EQ(&c.AddInPlace(b), &c);
    ExpectVector(c, INT32_MIN, INT32_MAX, 0);
    // The operands are left as they were.
    ExpectVector(a, INT32_MAX, INT32_MIN, 7);
    ExpectVector(V(10, 20, 30).Difference(V(1, 2, 3)), 9, 18, 27);
}

TEST(FixedVector, DistanceSquared2D)
{
    EXPECT_EQ(V(0, 0, 0).DistanceSquared2D(V(4096, 0, 999)), 4096) << "one tile on x; z ignored";
    EXPECT_EQ(V(0, 0, 0).DistanceSquared2D(V(3, 0, 0)), 0) << "9 >> 12";
    EXPECT_EQ(V(4096, 4096, 0).DistanceSquared2D(V(0, 0, 0)), 8192) << "either sign";
    // 700 tiles on each axis: still exact in 32 bits.
    EXPECT_EQ(V(0, 0, 0).DistanceSquared2D(V(700 * 4096, 0, 0)), 700 * 700 * 4096);
    // The most negative difference: its square is 2^62, whose shifted low
    // 32 bits are 0.
    EXPECT_EQ(V(0, 0, 0).DistanceSquared2D(V(INT32_MIN, 0, 0)), 0);
    // Far apart the two squares' sum wraps instead of overflowing.
    const int32_t big = 1 << 21;  // 512 tiles: each square is 2^30
    EXPECT_EQ(V(0, 0, 0).DistanceSquared2D(V(big, big, 0)), int32_t(uint32_t(1) << 31));
}

TEST(FixedVector, Rotated2D)
{
    ExpectVector(CFixedVector::Rotated2D(4096, 0, 5, 512), 0, -4096, 5);
    ExpectVector(CFixedVector::Rotated2D(4096, 0, 0, 0), 4096, 0, 0);
    ExpectVector(CFixedVector::Rotated2D(4096, 0, 0, 1024), -4096, 0, 0);
    ExpectVector(CFixedVector::Rotated2D(0, 4096, 0, 512), 4096, 0, 0);
    // Angles keep their low 11 bits.
    ExpectVector(CFixedVector::Rotated2D(4096, 0, 0, 2048 + 512), 0, -4096, 0);
    // Truncation: the table's entries are truncated, and >> 16 floors.
    const CFixedVector r = CFixedVector::Rotated2D(100, 0, 0, 1);
    EXPECT_EQ(r.x, (100 * kSineTable[513]) >> 16);
    EXPECT_EQ(r.y, (0 - 100 * kSineTable[1]) >> 16);
    // Past the stated range the 32-bit products wrap: 65536 x 65536 is 2^32,
    // whose low 32 bits are 0.
    ExpectVector(CFixedVector::Rotated2D(65536, 0, 0, 0), 0, 0, 0);
}
