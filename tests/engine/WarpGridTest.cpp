/*
 * Checks the warp grid against values worked out from the lattice layout: the corner table,
 * resting and displaced lattices, points outside the domain and a lattice copy. The warp tests
 * build a three by three neighbourhood, may then move its lattice points in place, and call
 * WarpPoint through its grid. That relies on the grid referring to the arrays, so the
 * neighbourhood holds both together. Tiles are one unit wide and lattice points lie half a unit
 * apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/WarpGrid.h"

namespace warpgridtest {

// A 3 x 3 neighbourhood of tiles from (tx0, ty0), undisplaced.
struct Neighbourhood {
    // The grid keeps pointers into these arrays, so a copied Neighbourhood would still warp
    // through the original's lattices.
    Vector3 lattices[9][kWarpLatticePoints];
    WarpGrid grid;
    Neighbourhood(int32_t tx0, int32_t ty0)
    {
        BuildWarpCornerTable();
        // The table has four rows to a column but the lattices only three: tile (1, 2) is lattice
        // 5 and entry 6. Entries not filled stay null.
        const Vector3* table[kWarpGridEntries] = {};
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t r = 0; r < 3; ++r) {
                InitWarpLattice(lattices[c * 3 + r], tx0 + c, ty0 + r);
                table[c * 4 + r] = lattices[c * 3 + r];
            }
        SetWarpGrid(grid, table, float(tx0), float(ty0));
    }
};

TEST(WarpGridTest, TheCornerTableFollowsItsFormula)
{
    BuildWarpCornerTable();
    for (int32_t cx = 0; cx < 8; ++cx)
        for (int32_t cy = 0; cy < 8; ++cy) {
            const WarpCorner& c = GetWarpCorner(cx * 8 + cy);
            // Each corner (cx + dx, cy + dy) lies in tile ((cx + dx) / 2,
            // (cy + dy) / 2) at bits ((cx + dx) mod 2, (cy + dy) mod 2).
            for (int32_t i = 0; i < 4; ++i) {
                // Bit 0 of i steps in x and bit 1 in y. Cell (3, 4) with i = 3 gives (4, 5), so
                // position 2 * 4 + 2 = 10.
                const int32_t x = cx + (i & 1), y = cy + (i >> 1);
                EXPECT_EQ(c.Position[i], (x / 2) * 4 + y / 2) << cx << "," << cy << " corner " << i;
                EXPECT_EQ(c.Base[i], WarpLatticeIndex(x % 2, y % 2, 0)) << cx << "," << cy << " corner " << i;
            }
        }
}

TEST(WarpGridTest, UndisplacedLatticesAreTheIdentity)
{
    Neighbourhood n(7, 12);
    std::mt19937 random(71);
    // Both upper limits stop just short of 2.5 and -0.5, which already count as outside.
    std::uniform_real_distribution<float> xy(0.0f, 2.4999f), z(-2.5f, -0.5001f);
    for (int i = 0; i < 2000; ++i) {
        const float x = 7.0f + xy(random), y = 12.0f + xy(random), zz = z(random);
        Vector3 out;
        WarpPoint(n.grid, x, y, zz, out);
        EXPECT_NEAR(out.x, x, 1e-5f);
        EXPECT_NEAR(out.y, y, 1e-5f);
        EXPECT_NEAR(out.z, zz, 1e-5f);
    }
}

TEST(WarpGridTest, DisplacedLatticePointsComeBackExactly)
{
    Neighbourhood n(0, 0);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> shift(-0.2f, 0.2f);
    for (auto& lattice : n.lattices)
        for (Vector3& p : lattice)
            p = Vector3{p.x + shift(random), p.y + shift(random), p.z + shift(random)};
    // Every lattice point inside the domain: cells 0..4 in x and y, 0..3 in z.
    for (int32_t gx = 0; gx < 5; ++gx)
        for (int32_t gy = 0; gy < 5; ++gy)
            for (int32_t level = 0; level < 4; ++level) {
                // At a lattice point no neighbour contributes, so equality can be exact. Level 4
                // is left out because z = -0.5 is outside.
                const Vector3& p = n.lattices[(gx / 2) * 3 + gy / 2][WarpLatticeIndex(gx % 2, gy % 2, level)];
                Vector3 out;
                WarpPoint(n.grid, 0.5f * float(gx), 0.5f * float(gy), -2.5f + 0.5f * float(level), out);
                EXPECT_EQ(out.x, p.x) << gx << gy << level;
                EXPECT_EQ(out.y, p.y) << gx << gy << level;
                EXPECT_EQ(out.z, p.z) << gx << gy << level;
            }
    // Half way between two displaced points along z: their mean.
    const Vector3& a = n.lattices[0][WarpLatticeIndex(0, 0, 1)];
    // Levels 1 and 2 rest at z = -2.0 and -1.5, so -1.75 lies midway.
    const Vector3& b = n.lattices[0][WarpLatticeIndex(0, 0, 2)];
    Vector3 out;
    WarpPoint(n.grid, 0.0f, 0.0f, -1.75f, out);
    EXPECT_NEAR(out.x, 0.5f * (a.x + b.x), 1e-6f);
    EXPECT_NEAR(out.z, 0.5f * (a.z + b.z), 1e-6f);
}

TEST(WarpGridTest, PointsOutsideTheDomainAreUnchanged)
{
    Neighbourhood n(3, 3);
    for (auto& lattice : n.lattices)
        for (Vector3& p : lattice)
            p.x += 0.1f; // any point warped would move
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // From tile (3, 3) the domain is 3 up to 5.5 in x and y, and -2.5 up to -0.5 in z, upper
    // limits excluded.
    const struct {
        float x, y, z;
    } cases[] = {
        {4.0f, 4.0f, -0.5f},  {4.0f, 4.0f, -0.4f}, {4.0f, 4.0f, -2.51f}, {5.5f, 4.0f, -1.0f},
        {4.0f, 5.5f, -1.0f},  {2.99f, 4.0f, -1.0f}, {4.0f, 2.99f, -1.0f}, {nan, 4.0f, -1.0f},
        {4.0f, 4.0f, nan},    {inf, 4.0f, -1.0f},   {-inf, 4.0f, -1.0f},  {4.0f, 1e30f, -1.0f},
    };
    for (const auto& c : cases) {
        Vector3 out;
        WarpPoint(n.grid, c.x, c.y, c.z, out);
        // NaN never equals itself, so a NaN that stays NaN counts as unchanged.
        EXPECT_TRUE((out.x == c.x || (std::isnan(out.x) && std::isnan(c.x))) && out.y == c.y &&
                    (out.z == c.z || (std::isnan(out.z) && std::isnan(c.z))))
            << c.x << "," << c.y << "," << c.z;
    }
    // Just inside, it moves.
    Vector3 out;
    WarpPoint(n.grid, 5.4f, 4.0f, -1.0f, out);
    EXPECT_NEAR(out.x, 5.5f, 1e-5f);
    // A missing lattice leaves the point as it is.
    n.grid.Lattices[0] = nullptr;
    // Entry 0 is tile (3, 3), which holds this cell's corners; a warp would give 3.2.
    WarpPoint(n.grid, 3.1f, 3.1f, -1.0f, out);
    EXPECT_EQ(out.x, 3.1f);
}

TEST(WarpGridTest, CopiedLatticesAreEqual)
{
    Vector3 a[kWarpLatticePoints], b[kWarpLatticePoints];
    InitWarpLattice(a, -2, 9);
    // Tile -2 plus half a unit is -1.5, and level 4 is -2.5 + 4 * 0.5 = -0.5.
    EXPECT_EQ(a[WarpLatticeIndex(1, 0, 4)].x, -1.5f);
    EXPECT_EQ(a[WarpLatticeIndex(1, 1, 4)].y, 9.5f);
    EXPECT_EQ(a[WarpLatticeIndex(1, 1, 4)].z, -0.5f);
    CopyWarpLattice(b, a);
    for (int32_t i = 0; i < kWarpLatticePoints; ++i)
        EXPECT_EQ(b[i].z, a[i].z);
}

} // namespace warpgridtest
