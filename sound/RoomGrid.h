#pragma once
// RoomGrid: the bank handles of the 11 x 11 tiles around the listener, as
// the map last sent them (row-major, columns along world x, rows along
// world y, the listener's tile in the centre cell 60; 0 = no room or no
// bank). The game output reads it for its reverb and the room ambience
// groups it. Only an 11 x 11 grid answers the queries; another size reads
// as no grid. The map stores on the game thread while deferred voices ask
// for their reverb on the voice-start thread: every call takes the lock.
#include <cstdint>
#include <mutex>
#include <vector>

class RoomGrid {
public:
    static constexpr uint32_t kSide = 11;
    static constexpr uint32_t kCellCount = kSide * kSide;
    static constexpr uint32_t kCentre = 60;

    RoomGrid() = default;
    // The program's grid, created at first use.
    static RoomGrid& Instance();

    // Keeps a copy of width x height cells (row-major).
    void Store(uint32_t width, uint32_t height, const uint16_t* cells);
    // The handle of the cell under a listener-relative position (world
    // units, 4,096 per tile), the centre cell when the position lies outside
    // the grid. An empty cell (or no grid) gives 0 and extent 0.5.
    uint16_t GetCellAt(float x, float z, float* extent) const;
    // The centre cell's handle and extent (no grid: 0 and 0).
    uint16_t GetCentreCell(float* extent) const;
    // The runs of the cell's value through index: horizontal (consecutive
    // indices, across row ends) and vertical (steps of a row). 0 and 0
    // without a grid.
    void GetRuns(uint32_t index, uint32_t* horizontal, uint32_t* vertical) const;
    // min(1, 0.05 x horizontal run x vertical run).
    float ExtentFactor(uint32_t index) const;

    uint32_t Width() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_width;
    }
    uint32_t Height() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_height;
    }

private:
    void RunsLocked(uint32_t index, uint32_t* horizontal, uint32_t* vertical) const;
    float ExtentLocked(uint32_t index) const;
    bool HasGrid() const { return m_width == kSide && m_height == kSide && m_cells.size() == kCellCount; }

    mutable std::mutex m_lock;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    std::vector<uint16_t> m_cells;
};
