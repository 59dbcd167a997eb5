// The water ripple grid: a splash spreading, the 50 ms step, frozen shores,
// the window following the camera, and disturbances outside the window.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "game/bridge/Bridge.h"
#include "game/bridge/WaterGrid.h"

namespace water_grid_test {

// A world of water but for the tiles listed.
class PoolGrid : public CWaterGrid {
public:
    std::set<std::pair<int32_t, int32_t>> dry;

protected:
    bool IsWaterTile(int32_t column, int32_t row) override { return dry.count({column, row}) == 0; }
};

constexpr int32_t kTile = 4096;

// The game point at the centre of a tile.
int32_t WaterTileCentre(int32_t tile)
{
    return tile * kTile + kTile / 2;
}

int16_t HeightAt(const CWaterGrid& grid, int32_t cellX, int32_t cellY)
{
    return grid.Heights[size_t(grid.CellIndex(cellX, cellY))];
}

} // namespace water_grid_test

using namespace water_grid_test;

TEST(WaterGrid, CreateAndNormals)
{
    PoolGrid grid;
    EXPECT_EQ(grid.SetNormals(1), 0);  // not created
    ASSERT_EQ(grid.Create(32, 32, 2, nullptr), 1);
    EXPECT_EQ(grid.Width, 64);
    EXPECT_EQ(grid.Height, 64);
    EXPECT_EQ(grid.VertexStep, 4);
    EXPECT_EQ(grid.OriginX, kWaterNoOrigin);
    EXPECT_EQ(grid.Marker, 255);
    EXPECT_EQ(grid.SetNormals(1), 1);
    EXPECT_NE(grid.Normals.get(), nullptr);
    EXPECT_EQ(grid.SetNormals(1), 1);
    EXPECT_EQ(grid.SetNormals(0), 1);
    EXPECT_EQ(grid.Normals.get(), nullptr);
    const TileHeightRecord record = grid.GetHeightRecord();
    EXPECT_EQ(record.Subdivisions, 2);
    EXPECT_EQ(record.Width, 64);
    EXPECT_EQ(record.Normals, nullptr);

    struct Bad {
        int32_t across, down, cells;
    };
    for (const Bad& b : {Bad{3, 32, 2}, Bad{32, 0, 2}, Bad{-32, 32, 2}, Bad{32, 32, 3}, Bad{32, 32, 0},
                         Bad{65536, 65536, 2}}) {
        EXPECT_EQ(grid.Create(b.across, b.down, b.cells, nullptr), 0) << b.across << " " << b.down << " " << b.cells;
        EXPECT_EQ(grid.Created, 0);
    }
    grid.StepAt(1000);
    grid.Recentre(1, 1);
    grid.Disturb(0, 0, 100);
    EXPECT_EQ(grid.GetHeightRecord().Heights, nullptr);
    ASSERT_EQ(grid.Create(16, 16, 16, nullptr), 1);
    EXPECT_EQ(grid.VertexStep, 1);
    grid.Destroy();
    EXPECT_EQ(grid.Created, 0);
}

TEST(WaterGrid, ASplashSpreadsOnceEvery50Milliseconds)
{
    PoolGrid grid;
    ASSERT_EQ(grid.Create(32, 32, 2, nullptr), 1);
    ASSERT_EQ(grid.SetNormals(1), 1);
    grid.Recentre(10, 10);
    grid.Disturb(WaterTileCentre(10), WaterTileCentre(10), 4096);
    EXPECT_EQ(HeightAt(grid, 21, 21), 4096);
    grid.StepAt(1000);
    EXPECT_EQ(HeightAt(grid, 21, 21), 0);
    for (auto [x, y] : {std::pair{20, 21}, std::pair{22, 21}, std::pair{21, 20}, std::pair{21, 22}})
        EXPECT_EQ(HeightAt(grid, x, y), 1022) << x << "," << y;
    EXPECT_EQ(HeightAt(grid, 23, 21), 0);
    const int32_t* normal = &grid.Normals[size_t(grid.CellIndex(21, 21)) * 3];
    EXPECT_EQ(normal[0], 0);
    EXPECT_EQ(normal[1], 65536);
    EXPECT_EQ(grid.Normals[size_t(grid.CellIndex(22, 21)) * 3], (0 - 0) * 4);
    EXPECT_EQ(grid.Normals[size_t(grid.CellIndex(20, 21)) * 3 + 0], (0 - 0) * 4);
    EXPECT_EQ(grid.Normals[size_t(grid.CellIndex(21, 22)) * 3 + 2], (0 - 0) * 4);
    EXPECT_EQ(grid.Normals[size_t(grid.CellIndex(23, 21)) * 3 + 0], 1022 * 4);  // left high, right low

    // A second step within 50 ms does nothing; at 50 ms it runs (the
    // centre swings back: (4 x 1022) / 4 - 4096, damped).
    grid.StepAt(1049);
    EXPECT_EQ(HeightAt(grid, 21, 21), 0);
    grid.StepAt(1050);
    EXPECT_EQ(HeightAt(grid, 21, 21), -3070);
    // The clock wrapping between steps still counts 50 ms.
    grid.LastStepTime = 0xFFFFFFF0u;
    grid.StepAt(0x10u);
    EXPECT_EQ(HeightAt(grid, 21, 21), -3070);
    grid.StepAt(0x22u);
    EXPECT_NE(HeightAt(grid, 21, 21), -3070);
}

TEST(WaterGrid, VelocitiesAreClampedAndHeightsDamped)
{
    PoolGrid grid;
    ASSERT_EQ(grid.Create(32, 32, 2, nullptr), 1);
    grid.Recentre(10, 10);
    grid.Disturb(WaterTileCentre(10), WaterTileCentre(10), 32767);
    grid.StepAt(100);
    EXPECT_EQ(grid.Velocities[size_t(grid.CellIndex(21, 21))], -4096);
    EXPECT_EQ(HeightAt(grid, 21, 21), 28642);  // (32767 - 4096) x 0.999
    EXPECT_EQ(grid.Velocities[size_t(grid.CellIndex(20, 21))], 4096);
    EXPECT_EQ(HeightAt(grid, 20, 21), 4091);
    // Damping truncates toward zero on both sides.
    grid.Disturb(WaterTileCentre(3), WaterTileCentre(3), -4096);
    grid.StepAt(200);
    EXPECT_EQ(HeightAt(grid, 6, 7), -1022);
}

TEST(WaterGrid, ShoresAreFrozen)
{
    PoolGrid grid;
    grid.dry.insert({9, 10});  // the tile west of the splash
    ASSERT_EQ(grid.Create(32, 32, 2, nullptr), 1);
    grid.Recentre(10, 10);
    // Cells 18 and 19 lie over the dry tile; cell 20 has it on its left.
    grid.Disturb(WaterTileCentre(10), WaterTileCentre(10), 4096);
    for (uint32_t t = 100; t < 2000; t += 50) {
        grid.StepAt(t);
        EXPECT_EQ(HeightAt(grid, 20, 21), 0) << t;
        EXPECT_EQ(HeightAt(grid, 19, 21), 0) << t;
        EXPECT_EQ(grid.Velocities[size_t(grid.CellIndex(20, 21))], 0) << t;
    }
    EXPECT_NE(HeightAt(grid, 22, 21), 0);
}

TEST(WaterGrid, TheWindowFollowsTheCamera)
{
    PoolGrid grid;
    ASSERT_EQ(grid.Create(32, 32, 2, nullptr), 1);
    grid.Recentre(10, 10);
    // The window covers cells -12 .. 51 (tiles -6 .. 25) each way.
    EXPECT_TRUE(grid.IsTileInWindow(-6, 0));
    EXPECT_TRUE(grid.IsTileInWindow(25, 25));
    EXPECT_FALSE(grid.IsTileInWindow(26, 10));
    EXPECT_FALSE(grid.IsTileInWindow(10, -7));
    // Fill every cell with a ripple.
    for (int32_t i = 0; i < 64 * 64; ++i)
        grid.Heights[size_t(i)] = 100;
    grid.Recentre(10, 10);  // unchanged: nothing happens
    EXPECT_EQ(HeightAt(grid, 51, 0), 100);
    grid.Recentre(11, 10);  // one tile east: cells 52 and 53 enter, -12 and -11 leave
    for (int32_t y = -12; y < 52; ++y) {
        EXPECT_EQ(HeightAt(grid, 52, y), 0);
        EXPECT_EQ(HeightAt(grid, 53, y), 0);
        EXPECT_EQ(HeightAt(grid, 51, y), 100);
        EXPECT_EQ(HeightAt(grid, -10, y), 100);
    }
    EXPECT_TRUE(grid.IsTileInWindow(26, 10));
    EXPECT_FALSE(grid.IsTileInWindow(-6, 10));
    // Moving by more than the window clears it all.
    grid.Recentre(100, -100);
    for (int32_t i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(grid.Heights[size_t(i)], 0);
    // Re-marking follows the new tiles: the dry tile now in the window.
    grid.dry.insert({101, -100});
    grid.Recentre(101, -100);
    EXPECT_NE(grid.Solid[size_t(grid.CellIndex(202, -200))], 0);
    EXPECT_EQ(grid.Solid[size_t(grid.CellIndex(204, -200))], 0);
}

TEST(WaterGrid, DisturbancesOutsideTheWindowAreDropped)
{
    PoolGrid grid;
    ASSERT_EQ(grid.Create(32, 32, 2, nullptr), 1);
    grid.Disturb(WaterTileCentre(10), WaterTileCentre(10), 500);  // no window yet
    grid.Recentre(10, 10);
    EXPECT_EQ(HeightAt(grid, 21, 21), 0);
    struct Case {
        int32_t x, y;
        bool kept;
    };
    const Case cases[] = {
        {WaterTileCentre(25), WaterTileCentre(10), true},  {WaterTileCentre(26), WaterTileCentre(10), false}, {WaterTileCentre(-6), WaterTileCentre(-6), true},
        {WaterTileCentre(-7), WaterTileCentre(10), false}, {-1, WaterTileCentre(10), true},          {INT32_MIN, INT32_MIN, false},
        {INT32_MAX, 0, false},           {WaterTileCentre(10), WaterTileCentre(58), false},
    };
    for (const Case& c : cases) {
        for (int32_t i = 0; i < 64 * 64; ++i)
            grid.Heights[size_t(i)] = 0;
        grid.Disturb(c.x, c.y, 700);
        int32_t changed = 0;
        for (int32_t i = 0; i < 64 * 64; ++i)
            changed += grid.Heights[size_t(i)] != 0;
        EXPECT_EQ(changed, c.kept ? 1 : 0) << c.x << "," << c.y;
    }
    // Heights beyond 16 bits are held at the limit.
    grid.Disturb(WaterTileCentre(10), WaterTileCentre(10), 100000);
    EXPECT_EQ(HeightAt(grid, 21, 21), 32767);
}

TEST(WaterGrid, TheBridgeOwnsTheRampAndTheGrid)
{
    CBridge bridge;
    bridge.SetGamma(1.5f);
    EXPECT_EQ(bridge.ColourRamp.Gamma, 1.5f);
    EXPECT_EQ(bridge.WaterGrid.Created, 0);
    // Off any world every tile is dry.
    ASSERT_EQ(bridge.WaterGrid.Create(32, 32, 2, &bridge), 1);
    bridge.WaterGrid.Recentre(0, 0);
    EXPECT_NE(bridge.WaterGrid.Solid[0], 0);
}
