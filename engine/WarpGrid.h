#pragma once
// The tile warp grid: every map tile may carry a lattice of 2 x 2 x 5
// points that bends the tile geometry near it. A point is mapped through
// the lattices of a 3 x 3 tile neighbourhood by trilinear interpolation of
// the (possibly displaced) lattice points; undisplaced lattices leave it
// where it is.
//
// Units are map tiles; lattice points lie half a tile apart in x and y and
// half a unit apart in z from -2.5 to -0.5.
#include <cstdint>

#include "engine/Matrix3.h"

inline constexpr int32_t kWarpLatticePoints = 20;
inline constexpr int32_t kWarpLevels = 5;
inline constexpr int32_t kWarpGridEntries = 12; // tile column x 4 + tile row, columns and rows 0..2

// Index of a lattice point: (xbit x 2 + ybit) x 5 + level.
constexpr int32_t WarpLatticeIndex(int32_t xbit, int32_t ybit, int32_t level)
{
    return (xbit * 2 + ybit) * kWarpLevels + level;
}

struct WarpGrid {
    const Vector3* Lattices[kWarpGridEntries] = {}; // each 20 points
    float X0 = 0.0f; // the neighbourhood's origin, map units
    float Y0 = 0.0f;
};

// One corner-table entry: for a cell (cx, cy), the grid positions of the
// lattices at (cx, cy), (cx + 1, cy), (cx, cy + 1), (cx + 1, cy + 1) and the
// index of each corner's level 0 inside its lattice.
struct WarpCorner {
    uint8_t Position[4];
    uint8_t Base[4];
};
static_assert(sizeof(WarpCorner) == 8);

// Fills the 64-entry corner table (engine start); entry cx x 8 + cy.
void BuildWarpCornerTable();
const WarpCorner& GetWarpCorner(int32_t entry);

// The 20 undisplaced points of tile (tileX, tileY).
void InitWarpLattice(Vector3* lattice, int32_t tileX, int32_t tileY);
void CopyWarpLattice(Vector3* destination, const Vector3* source);
// A grid of 12 lattice pointers (column x 4 + row) and the origin.
void SetWarpGrid(WarpGrid& grid, const Vector3* const* lattices, float x0, float y0);
// The warped position of (x, y, z). A point outside the neighbourhood's
// five cells by five by four (or not finite), or one whose lattice is
// missing, is returned unchanged.
void WarpPoint(const WarpGrid& grid, float x, float y, float z, Vector3& out);
