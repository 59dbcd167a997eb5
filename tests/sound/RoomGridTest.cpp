// The room grid around the listener: the cell under a position, the extent
// of the room there, and positions or grids that fall outside.
#include <gtest/gtest.h>

#include <vector>

#include "sound/RoomGrid.h"

namespace {

constexpr float kGridTile = 4096.0f;

std::vector<uint16_t> Empty() { return std::vector<uint16_t>(RoomGrid::kCellCount, 0); }

void Fill(std::vector<uint16_t>& cells, uint32_t column0, uint32_t row0, uint32_t columns, uint32_t rows, uint16_t value)
{
    for (uint32_t r = row0; r < row0 + rows; ++r)
        for (uint32_t c = column0; c < column0 + columns; ++c)
            cells[r * RoomGrid::kSide + c] = value;
}

TEST(RoomGridTest, CellsUnderPositionsAndTheirExtent)
{
    std::vector<uint16_t> cells = Empty();
    Fill(cells, 4, 5, 3, 2, 7);  // a 3 x 2 room on the listener's tile
    cells[5 * 11 + 8] = 9;       // a one-tile room three columns east
    cells[0] = 3;                // the grid's first cell
    RoomGrid grid;
    grid.Store(11, 11, cells.data());

    struct Case {
        float x, z;
        uint16_t handle;
        float extent;
    };
    // Offsets are -x and -z in tiles: listener minus position.
    const Case cases[] = {
        {0.0f, 0.0f, 7, 0.3f},                   // h 3, w 2
        {kGridTile, 0.0f, 7, 0.3f},                  // column 4
        {-3 * kGridTile, 0.0f, 9, 0.05f},
        {-2.6f * kGridTile, 0.4f * kGridTile, 9, 0.05f}, // rounded to the nearest tile
        {-1.4f * kGridTile, 0.0f, 7, 0.3f},
        {0.0f, -2 * kGridTile, 0, 0.5f},             // an empty cell
        {5 * kGridTile, 5 * kGridTile, 3, 0.05f},        // cell 0
        // Beyond the grid on one axis: the centre cell, not another row's.
        {-6 * kGridTile, 0.0f, 7, 0.3f},
        {0.0f, 6 * kGridTile, 7, 0.3f},
        {7 * kGridTile, 5 * kGridTile, 7, 0.3f},
        {1e30f, 0.0f, 7, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x / kGridTile << ", " << c.z / kGridTile);
        float extent = -1.0f;
        EXPECT_EQ(grid.GetCellAt(c.x, c.z, &extent), c.handle);
        EXPECT_FLOAT_EQ(extent, c.extent);
    }
    float extent = -1.0f;
    EXPECT_EQ(grid.GetCentreCell(&extent), 7);
    EXPECT_FLOAT_EQ(extent, 0.3f);
    uint32_t h = 0, w = 0;
    grid.GetRuns(RoomGrid::kCentre, &h, &w);
    EXPECT_EQ(h, 3u);
    EXPECT_EQ(w, 2u);
}

TEST(RoomGridTest, OneRoomOverTheWholeGridHasFullExtent)
{
    std::vector<uint16_t> cells(RoomGrid::kCellCount, 4);
    RoomGrid grid;
    grid.Store(11, 11, cells.data());
    uint32_t h = 0, w = 0;
    grid.GetRuns(RoomGrid::kCentre, &h, &w);
    EXPECT_EQ(h, 121u);
    EXPECT_EQ(w, 11u);
    float extent = 0.0f;
    EXPECT_EQ(grid.GetCellAt(3 * kGridTile, -2 * kGridTile, &extent), 4);
    EXPECT_FLOAT_EQ(extent, 1.0f);
}

// The horizontal run reaches index 0 as the vertical one does.
TEST(RoomGridTest, TheHorizontalRunReachesTheFirstCell)
{
    std::vector<uint16_t> cells = Empty();
    cells[0] = 2;
    cells[1] = 2;
    cells[11] = 2;
    RoomGrid grid;
    grid.Store(11, 11, cells.data());
    uint32_t h = 0, w = 0;
    grid.GetRuns(1, &h, &w);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(w, 1u);
    grid.GetRuns(11, &h, &w);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(w, 2u);
    // Runs cross row ends: the last cell of row 0 and the first of row 1.
    cells = Empty();
    cells[10] = 5;
    cells[11] = 5;
    grid.Store(11, 11, cells.data());
    grid.GetRuns(11, &h, &w);
    EXPECT_EQ(h, 2u);
}

TEST(RoomGridTest, NoGridOrAnotherSizeReadsAsNoGrid)
{
    RoomGrid grid;
    float extent = -1.0f;
    EXPECT_EQ(grid.GetCellAt(0.0f, 0.0f, &extent), 0);
    EXPECT_FLOAT_EQ(extent, 0.5f);
    EXPECT_EQ(grid.GetCentreCell(&extent), 0);
    EXPECT_FLOAT_EQ(extent, 0.0f);

    std::vector<uint16_t> cells(12 * 12, 6);
    grid.Store(12, 12, cells.data());
    EXPECT_EQ(grid.Width(), 12u);
    EXPECT_EQ(grid.GetCellAt(0.0f, 0.0f, &extent), 0);
    EXPECT_FLOAT_EQ(extent, 0.5f);
    EXPECT_EQ(grid.GetCentreCell(&extent), 0);
    uint32_t h = 9, w = 9;
    grid.GetRuns(RoomGrid::kCentre, &h, &w);
    EXPECT_EQ(h + w, 0u);

    // Storing an 11 x 11 grid again (a size change) answers once more; a
    // later store replaces the copy.
    cells.assign(RoomGrid::kCellCount, 6);
    grid.Store(11, 11, cells.data());
    EXPECT_EQ(grid.GetCentreCell(&extent), 6);
    cells[RoomGrid::kCentre] = 8;
    EXPECT_EQ(grid.GetCentreCell(&extent), 6);
    grid.Store(11, 11, cells.data());
    EXPECT_EQ(grid.GetCentreCell(&extent), 8);
    grid.Store(11, 11, nullptr);
    EXPECT_EQ(grid.GetCentreCell(&extent), 0);
}

} // namespace
