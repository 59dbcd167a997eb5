#include "sound/RoomGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// A listener-relative coordinate (world units) as a cell offset, rounded to
// the nearest cell; false when it lies outside the grid (or is no number).
bool CellOffset(float coordinate, int32_t* offset)
{
    const float cells = -coordinate / 4096.0f;
    if (!(std::fabs(cells) <= float(RoomGrid::kSide)))
        return false;
    const int32_t rounded = int32_t(std::lrint(cells));
    if (rounded < -int32_t(RoomGrid::kSide / 2) || rounded > int32_t(RoomGrid::kSide / 2))
        return false;
    *offset = rounded;
    return true;
}

} // namespace

RoomGrid& RoomGrid::Instance()
{
    static RoomGrid grid;
    return grid;
}

void RoomGrid::Store(uint32_t width, uint32_t height, const uint16_t* cells)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const size_t count = cells ? size_t(width) * height : 0;
    m_width = cells ? width : 0;
    m_height = cells ? height : 0;
    m_cells.assign(cells, cells + count);
}

void RoomGrid::GetRuns(uint32_t index, uint32_t* horizontal, uint32_t* vertical) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    RunsLocked(index, horizontal, vertical);
}

void RoomGrid::RunsLocked(uint32_t index, uint32_t* horizontal, uint32_t* vertical) const
{
    *horizontal = 0;
    *vertical = 0;
    if (!HasGrid() || index >= kCellCount)
        return;
    const uint16_t value = m_cells[index];
    uint32_t h = 0;
    for (uint32_t i = index; i < kCellCount && m_cells[i] == value; ++i)
        ++h;
    // Down to index 0, as the vertical run does.
    for (uint32_t i = index; i > 0 && m_cells[i - 1] == value; --i)
        ++h;
    uint32_t w = 0;
    for (uint32_t i = index; i < kCellCount && m_cells[i] == value; i += kSide)
        ++w;
    for (uint32_t i = index; i >= kSide && m_cells[i - kSide] == value; i -= kSide)
        ++w;
    *horizontal = h;
    *vertical = w;
}

float RoomGrid::ExtentFactor(uint32_t index) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return ExtentLocked(index);
}

float RoomGrid::ExtentLocked(uint32_t index) const
{
    uint32_t h, w;
    RunsLocked(index, &h, &w);
    return std::min(1.0f, 0.05f * float(h) * float(w));
}

uint16_t RoomGrid::GetCellAt(float x, float z, float* extent) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    *extent = 0.5f;
    if (!HasGrid())
        return 0;
    int32_t column, row;
    uint32_t index = kCentre;
    // A position beyond the grid on either axis reads the centre cell, never
    // a cell of another row or one before the grid.
    if (CellOffset(x, &column) && CellOffset(z, &row))
        index = uint32_t(int32_t(kCentre) + column + int32_t(kSide) * row);
    const uint16_t handle = m_cells[index];
    if (handle != 0)
        *extent = ExtentLocked(index);
    return handle;
}

uint16_t RoomGrid::GetCentreCell(float* extent) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    *extent = 0.0f;
    if (!HasGrid())
        return 0;
    *extent = ExtentLocked(kCentre);
    return m_cells[kCentre];
}
