/*
 * Checks float vector addition and interpolation, and the conversion of a tile's column and row
 * into its corner's world position, at 4096 units per tile.
 */
#include "library/Vector.h"

#include <gtest/gtest.h>

TEST(Vector, FloatAddAndLerp)
{
    CFloatVector a{1.0f, 2.0f, 3.0f}, b{5.0f, -2.0f, 3.5f}, out;
    a.Add(out, b);
    EXPECT_FLOAT_EQ(out.x, 6.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    EXPECT_FLOAT_EQ(out.z, 6.5f);
    // A quarter of the way from a to b: x is 1 + (5 - 1) * 0.25 = 2.
    LerpVector3(out, a, b, 0.25f);
    EXPECT_FLOAT_EQ(out.x, 2.0f);
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 3.125f);
}

TEST(Vector, TileCornerInWorldUnits)
{
    struct Case { int32_t column, row, x, y; };
    const Case cases[] = {
        {0, 0, 0, 0},
        {3, 7, 3 * 4096, 7 * 4096},
        // The column keeps only its low 24 bits before the shift.
        {0x1000005, 1, 5 * 4096, 4096},
        {-1, -1, static_cast<int32_t>(0xFFFFF000u), -4096},
    };
    for (const Case& c : cases) {
        CFixedVector v;
        // A non-zero start proves that SetTileCorner itself clears z.
        v.z = 99;
        v.SetTileCorner(c.column, c.row);
        EXPECT_EQ(v.x, c.x) << c.column;
        EXPECT_EQ(v.y, c.y) << c.row;
        EXPECT_EQ(v.z, 0);
    }
}
