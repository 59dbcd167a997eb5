// The world interface's map operations (positions 115-147, 177, 194, 195,
// 213, 224 and 225): short queries over the tile map and forwards to it.
//
// Tiles and points reach these operations from player commands, the
// interface and game code: a tile off the map (or a closed map) gives no
// element (null), is blocked and obstructed, and fails every placement test.
#include "game/world/Map.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"

uint32_t CWorld::GetMapWidth()
{
    return Map.Width;
}

uint32_t CWorld::GetMapHeight()
{
    return Map.Height;
}

MapElement* CWorld::GetMapElementAtPoint(const CFixedVector& point)
{
    // Positions count 4096 to a tile, so the shift by 12 gives the tile: x = 10240 lies in tile 2.
    // The shift rounds downwards, so x = -1 gives tile -1 and not tile 0, and a point just outside
    // the edge is not taken for one on the border tile.
    return GetMapElement(point.x >> 12, point.y >> 12);
}

MapElement* CWorld::GetMapElement(int32_t x, int32_t y)
{
    // The signed coordinates have to pass the map's test before the casts: -1 as a uint32_t would
    // be 4294967295 and index far outside the map.
    return Map.Opened && Map.IsTileOnMap(x, y) ? Map.GetMapElement(uint32_t(x), uint32_t(y)) : nullptr;
}

uint16_t* CWorld::GetMapColourCodes()
{
    // The caller gets a pointer to the map's own codes, so what it writes there changes the map.
    return Map.ColourCodes;
}

int32_t CWorld::ComputeTileColourCode(int32_t x, int32_t y)
{
    return Map.ComputeTileColourCode(x, y);
}

int32_t CWorld::UpdateTileColourCode(int32_t x, int32_t y)
{
    return Map.UpdateTileColourCode(x, y);
}

void CWorld::UpdateColourCodesInRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Map.UpdateColourCodesInRect(x, y, width, height);
}

void CWorld::RefreshColourCodesInRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t highlight)
{
    Map.RefreshColourCodesInRect(x, y, width, height, highlight);
}

void CWorld::RefreshTileColourCode(int32_t x, int32_t y, int32_t highlight)
{
    Map.RefreshTileColourCode(x, y, highlight);
}

int32_t CWorld::IsTileOnMap(int32_t x, int32_t y)
{
    // Opened is not looked at here, so a 1 is no promise that GetMapElement finds an element: on a
    // closed map that one still answers null.
    return Map.IsTileOnMap(x, y) ? 1 : 0;
}

int32_t CWorld::IsPointOnMap(const CFixedVector& point)
{
    return IsTileOnMap(point.x >> 12, point.y >> 12);
}

int32_t CWorld::GetFloorHeightAtPoint(const CFixedVector& point)
{
    const MapElement* element = GetMapElementAtPoint(point);
    // Without an element there is no floor to measure, and the answer is a fixed height of 4096.
    return element ? element->GetFloorHeight(point) : 4096;
}

int32_t CWorld::IsTileBlocked(int32_t x, int32_t y)
{
    // This test has to stay in front of the map's own IsTileBlocked, so that the map is asked only
    // about tiles it holds.
    if (!Map.Opened || !Map.IsTileOnMap(x, y))
        return 1;
    return Map.IsTileBlocked(x, y) ? 1 : 0;
}

int32_t CWorld::IsPointBlocked(const CFixedVector& point)
{
    return IsTileBlocked(point.x >> 12, point.y >> 12);
}

int32_t CWorld::IsMapElementSolid(const MapElement* element)
{
    // A null element counts as not solid, the opposite of IsTileBlocked, which answers 1 for a
    // tile off the map. A caller that passes on a result of GetMapElement has to treat null itself
    // if the edge should count as solid.
    return element && CMap::IsElementBlocking(*element) ? 1 : 0;
}

int32_t CWorld::IsPointObstructed(const CFixedVector& point)
{
    return IsTileObstructed(point.x >> 12, point.y >> 12);
}

int32_t CWorld::IsTileObstructed(int32_t x, int32_t y)
{
    const MapElement* element = GetMapElement(x, y);
    if (!element)
        return 1;
    // A blocked tile is obstructed in any case; the bit in the owner word adds tiles that are not
    // blocked. The ?: applies to the whole condition, since || binds tighter.
    return Map.IsTileBlocked(x, y) || (element->OwnerWord & kOwnerObstructed) ? 1 : 0;
}

int32_t CWorld::FindDoorOnTile(int32_t x, int32_t y, CDoor** door)
{
    return Map.FindDoorOnTile(x, y, door);
}

int32_t CWorld::FindDoorAtPoint(const CFixedVector& point, CDoor** door)
{
    return Map.FindDoorAtPoint(point, door);
}

int32_t CWorld::IsRoomTile(int32_t x, int32_t y)
{
    const MapElement* element = GetMapElement(x, y);
    return element && element->GetRoomTag() != 0 ? 1 : 0;
}

int32_t CWorld::IsPlayersRoomTile(int32_t x, int32_t y, uint16_t player)
{
    return Map.IsPlayersRoomTile(x, y, player);
}

int32_t CWorld::CanBuildRoomOnTile(int32_t x, int32_t y, uint16_t player, uint8_t roomType)
{
    // The tile is handed on unchecked: refusing one off the map is left to the map's own test, as
    // in the other placement queries here.
    return Map.CanBuildRoomOnTile(x, y, player, roomType);
}

int32_t CWorld::CanDropCreatureOnTile(int32_t x, int32_t y, uint16_t player, uint8_t creatureType)
{
    return Map.CanDropCreatureOnTile(x, y, player, creatureType);
}

int32_t CWorld::CanDropObjectOnTile(int32_t x, int32_t y, uint16_t player, uint8_t objectType)
{
    return Map.CanDropObjectOnTile(x, y, player, objectType);
}

// The fourth value (a creature type in the interface's calls) is not used
// by the test.
int32_t CWorld::IsOwnedOpenTile(int32_t x, int32_t y, uint16_t player, int32_t)
{
    return Map.IsOwnedOpenTile(x, y, player);
}

int32_t CWorld::HasDoorOfTypeOnTile(int32_t x, int32_t y, uint16_t player)
{
    return Map.HasDoorOfTypeOnTile(x, y, player);
}

int32_t CWorld::IsDoorOnTileStill(int32_t x, int32_t y)
{
    return Map.IsDoorOnTileStill(x, y);
}

int32_t CWorld::CanPlaceDoorOnTile(int32_t x, int32_t y, uint16_t player, int32_t anyOrientation)
{
    return Map.CanPlaceDoorOnTile(x, y, player, anyOrientation);
}

int32_t CWorld::HasTrapOfTypeOnTile(int32_t x, int32_t y, uint16_t player)
{
    return Map.HasTrapOfTypeOnTile(x, y, player);
}

int32_t CWorld::CanPlaceTrapOnTile(int32_t x, int32_t y, uint16_t player)
{
    return Map.CanPlaceTrapOnTile(x, y, player);
}

int32_t CWorld::IsTileMarked(int32_t x, int32_t y)
{
    const MapElement* element = GetMapElement(x, y);
    // The mark asked for is the element's revealed state; a tile without an element is not marked.
    return element && element->IsRevealed() ? 1 : 0;
}

CFixedVector* CWorld::FindRoute(CFixedVector* out, const CFixedVector& from, int32_t radius)
{
    // The answer is a single point, the farthest clear one the map finds for this start and
    // radius, not a chain of steps.
    return Map.FindFarthestClearPoint(out, from, radius);
}

int32_t CWorld::IsPathClear(const CFixedVector& from, const CFixedVector& to, int32_t doorMode)
{
    // The last argument is fixed at 1, as in the targeting queries of possession; those also fix
    // the door mode, at 0.
    return Map.IsLineClear(from, to, doorMode, 1);
}

int32_t CWorld::IsTileOwnedRoomOfKind(int32_t x, int32_t y, uint16_t player)
{
    return Map.IsTileOwnedRoomOfKind(x, y, player);
}
