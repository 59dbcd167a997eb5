#pragma once
// What the thing rules ask of the tile map, in one place: the tile tests of
// the movement step, the line test of the fear rule and the wall damage of
// a thing thrown against a wall. Internal to game/things.
#include <cstdint>

#include "library/Vector.h"

class CMap;

namespace thingmap {

// The open map of the attached world, or null.
CMap* OpenMap();
// 1 when the point lies on the open map (negative coordinates do not).
bool IsOnMap(const CFixedVector& point);
// The navigation shape byte of a tile on the map (8, blocked, off it).
uint8_t TileShape(int32_t column, int32_t row);
// The terrain flags of the tile under a point on the map.
uint32_t TerrainFlagsAt(const CFixedVector& point);
// The special value (the gold of a seam) of the terrain under a point.
int32_t TerrainSpecialValueAt(const CFixedVector& point);
// The owner tag of the tile under a point.
uint16_t TileOwnerAt(const CFixedVector& point);
// 1 when the point lies in the frame of a door that blocks movers (a door
// whose type has flag 0x40 never does).
bool IsInBlockingDoorFrame(const CFixedVector& point);
// 1 when one of the four side neighbours of the tile under a point is floor
// owned by the player.
bool IsBesideOwnedFloor(const CFixedVector& point, uint16_t player);
// Changes the health of the tile under a point by a signed amount.
void ChangeTileHealth(const CFixedVector& point, int32_t amount, uint16_t player);
// 1 when nothing blocks the straight line between two points (doors block
// unless low).
bool IsLineClear(const CFixedVector& from, const CFixedVector& to);

// Terrain flag bits the thing rules test.
inline constexpr uint32_t kTerrainFlagSolid = 0x1;
inline constexpr uint32_t kTerrainFlagIndestructible = 0x2;

} // namespace thingmap
