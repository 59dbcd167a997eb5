#pragma once
// Shared tables and helpers of the creature job states: the four sides of a
// tile, the nine points inside a tile, the side order of a job tile, and the
// job-data offsets of the area stroll.
#include <cstdint>

// Side k of a tile as a (column, row) step: 0 above, 1 right, 2 below,
// 3 left.
inline constexpr int32_t kSideOffsets[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

// The three offsets (world units inside a tile) of the nine-point table.
inline constexpr int32_t kNinePointOffsets[3] = {682, 2047, 3412};

// The area stroll's fields in the state's job data (StateData bytes; the
// tunnel writes the same four before it enters the stroll).
inline constexpr int32_t kAreaCentreXAt = 20;   // tile column
inline constexpr int32_t kAreaCentreYAt = 24;   // tile row
inline constexpr int32_t kAreaRadiusAt = 28;    // tiles, unsigned
inline constexpr int32_t kAreaEndTurnAt = 32;   // game turn, unsigned

// The side to try first and the step (+1 or -1, modulo 4) to the next side,
// for the offset (dx, dy) of a worker's tile from its job tile: the major
// axis gives the side, the minor component the step; a tie goes to the
// column axis.
void GetSideOrder(int32_t dx, int32_t dy, int32_t* step, uint16_t* side);
