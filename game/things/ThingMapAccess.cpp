/*
 * Answers the thing rules' questions about points and tiles, looking the map up again on every
 * call and keeping no state. A point becomes a tile by dropping its low 12 bits, so a tile is
 * 4,096 units wide. The terrain and owner queries share one element lookup and answer 0 when it
 * finds none.
 */
#include "game/things/ThingMapAccess.h"

#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"

namespace thingmap {

namespace {

// The element under a point on the open map, or null.
MapElement* ElementAt(const CFixedVector& p)
{
    CMap* map = OpenMap();
    if (!map || !IsOnMap(p))
        return nullptr;
    return map->GetMapElement(uint32_t(p.x >> 12), uint32_t(p.y >> 12));
}

} // namespace

CMap* OpenMap()
{
    CWorld* world = GetCurrentWorld();
    if (!world || !world->Map.Opened || !world->Map.MapElements || world->Map.Width == 0 || world->Map.Height == 0)
        return nullptr;
    return &world->Map;
}

bool IsOnMap(const CFixedVector& p)
{
    const CMap* map = OpenMap();
    // The sign tests come before the unsigned casts. With a width of 85, x = 348,159 gives column
    // 84 and passes, while 348,160 gives 85 and fails.
    return map && p.x >= 0 && p.y >= 0 && uint32_t(p.x >> 12) < map->Width && uint32_t(p.y >> 12) < map->Height;
}

uint8_t TileShape(int32_t column, int32_t row)
{
    return GetNavigationTileShape(column, row);
}

uint32_t TerrainFlagsAt(const CFixedVector& point)
{
    const MapElement* element = ElementAt(point);
    return element ? element->GetTerrain().Flags : 0;
}

int32_t TerrainSpecialValueAt(const CFixedVector& point)
{
    const MapElement* element = ElementAt(point);
    return element ? element->GetTerrain().SpecialValue : 0;
}

uint16_t TileOwnerAt(const CFixedVector& point)
{
    const MapElement* element = ElementAt(point);
    return element ? element->GetOwnerTag() : 0;
}

bool IsInBlockingDoorFrame(const CFixedVector& point)
{
    CMap* map = OpenMap();
    if (!map || !IsOnMap(point))
        return false;
    CDoor* door = nullptr;
    if (!map->IsPointInDoorFrame(point, &door))
        return false;
    // A door whose type has flag 0x40 never blocks.
    return !(door && door->TypeData && (door->TypeData->Flags & 0x40));
}

bool IsBesideOwnedFloor(const CFixedVector& point, uint16_t player)
{
    const MapElement* element = ElementAt(point);
    return element && element->IsBesideOwnedFloor(player);
}

void ChangeTileHealth(const CFixedVector& point, int32_t amount, uint16_t player)
{
    CMap* map = OpenMap();
    // The map gets the address of the local copy, so anything written back through it does not
    // reach the caller.
    if (map && IsOnMap(point))
        map->ChangeTileHealth(point.x >> 12, point.y >> 12, &amount, player);
}

bool IsLineClear(const CFixedVector& from, const CFixedVector& to)
{
    const CMap* map = OpenMap();
    // With no open map the line counts as clear, unlike the other yes-or-no tests here, which then
    // answer false.
    return !map || map->IsLineClear(from, to, 0, 1) != 0;
}

} // namespace thingmap
