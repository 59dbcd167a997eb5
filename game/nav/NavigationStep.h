#pragma once
// One straight step over the navigation map: how far along the segment from
// a start point to a target the mover's cells let it go. Positions are in
// world units (4096 a tile).
#include <cstdint>

class CCreature;

// The shape byte of a tile (8, never passable, off the map).
using NavigationShapeReader = uint8_t (*)(int32_t column, int32_t row);

// Walks the segment from (startX, startY) to (targetX, targetY) cell by
// cell, asking the cell test for the mover in g_NavigationMover (set by the
// caller, as before every query) with the route questions' movement flags
// (kMoveIgnoringDoors, kMoveIgnoringLockedRegion, kMoveCheckingAllDoors)
// added for this step only. Writes the farthest point of the segment that
// the cells allow, the start included: the target and 1 when every crossing
// is allowed; else the segment's last point inside the cell before the
// first refused crossing, and 0. Where the segment passes exactly through a
// tile corner, the cell beside it in x is entered first.
int32_t ResolveNavigationStep(int32_t startX, int32_t startY, int32_t targetX, int32_t targetY, int32_t* outX,
                              int32_t* outY, int32_t flags, NavigationShapeReader shapes);
// The same from the creature's position over the open map's shapes.
int32_t ResolveNavigationStep(int32_t targetX, int32_t targetY, const CCreature& creature, int32_t* outX,
                              int32_t* outY, int32_t flags);
