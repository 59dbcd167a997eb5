#pragma once
// CWaterGrid: the rippling of water surfaces. A square window of height
// cells follows the camera; a damped wave equation runs in it at most every
// 50 ms. Cells over tiles that are not water, or off the map, are frozen at
// height 0, so waves reflect at shores. The tile geometry reads the heights
// (and normals) of the cells under water tiles.
//
// The grid is toroidal: the cell of absolute cell coordinates (X, Y) is
// stored at (X AND (W - 1), Y AND (H - 1)), so moving the window never
// moves data; only the cells that enter it are re-marked and cleared.
// Heights are 16-bit (a disturbance of 4096 is a large splash), velocities
// are clamped to -4096 .. 4096 a step.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ProceduralTileMesh.h"

class CBridge;

inline constexpr uint32_t kWaterStepMilliseconds = 50;
inline constexpr int32_t kWaterVelocityLimit = 4096;
inline constexpr int32_t kWaterNoOrigin = 4095;  // the window's origin before the first recentre

class CWaterGrid {
public:
    CWaterGrid() = default;
    virtual ~CWaterGrid() = default;
    CWaterGrid(const CWaterGrid&) = delete;
    CWaterGrid& operator=(const CWaterGrid&) = delete;

    // A window of tilesAcross x tilesDown tiles of cellsPerTile cells each
    // way; every count a power of two. 1, or 0 (nothing kept) when a count
    // is not one or an allocation fails.
    int32_t Create(int32_t tilesAcross, int32_t tilesDown, int32_t cellsPerTile, CBridge* owner);
    void Destroy();
    // Normals on or off: 0 when not created (or the allocation fails), 1
    // otherwise.
    int32_t SetNormals(int32_t on);
    // Moves the window's centre to the tile (a, b): the cells that enter it
    // are re-marked and cleared, the rest keep their ripples.
    void Recentre(int32_t a, int32_t b);
    // One step of the wave equation when 50 ms or more have passed since
    // the last one: Step reads the platform's millisecond clock, StepAt
    // takes the time.
    void Step();
    void StepAt(uint32_t now);
    // A disturbance: the cell at the centre of the tile holding the game
    // point (x, y; 4096 a tile) takes the height. A point whose cell lies
    // outside the window is dropped (it would wrap into another place).
    void Disturb(int32_t x, int32_t y, int32_t height);

    // Whether a tile lies wholly in the current window (its cells are its
    // own, not wrapped ones of another tile).
    bool IsTileInWindow(int32_t column, int32_t row) const;
    // What the tile geometry reads: the heights and normals with n = cells
    // per tile (null heights when not created).
    TileHeightRecord GetHeightRecord() const;

    // Storage index of a cell by absolute cell coordinates.
    int32_t CellIndex(int32_t x, int32_t y) const { return (y & (Height - 1)) * Width + (x & (Width - 1)); }

    std::unique_ptr<int32_t[]> Normals;     // W x H x 3 (x, y, z); only while normals are on
    std::unique_ptr<int16_t[]> Heights;     // W x H
    std::unique_ptr<int16_t[]> Velocities;  // W x H
    std::unique_ptr<int32_t[]> Solid;       // W x H; nonzero: frozen
    int32_t Width = 0;                      // cells
    int32_t Height = 0;
    uint8_t Marker = 255;
    int32_t Created = 0;
    int32_t CellsPerTile = 0;
    int32_t OriginX = kWaterNoOrigin;       // cells
    int32_t OriginY = kWaterNoOrigin;
    int32_t NormalsOn = 0;
    int32_t VertexStep = 0;                 // 8 / cells per tile, at least 1
    CBridge* Owner = nullptr;
    uint32_t LastStepTime = 0;              // milliseconds

protected:
    // Whether a tile is water on the map (the owner's world: on the map and
    // its terrain has the water flag).
    virtual bool IsWaterTile(int32_t column, int32_t row);

private:
    int32_t Shift() const;
    std::vector<uint8_t> m_frozen;  // scratch of Step: 1 for a frozen cell
};
