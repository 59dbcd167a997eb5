#include "game/things/ThingMapAccess.h"

#include "game/world/Map.h"
#include "game/world/World.h"

namespace thingmap {

CMap* OpenMap()
{
    CWorld* world = GetCurrentWorld();
    if (!world || !world->Map.MapElements || world->Map.Width == 0 || world->Map.Height == 0)
        return nullptr;
    return &world->Map;
}

bool IsOnMap(const CFixedVector& p)
{
    const CMap* map = OpenMap();
    return map && p.x >= 0 && p.y >= 0 && uint32_t(p.x >> 12) < map->Width && uint32_t(p.y >> 12) < map->Height;
}

uint8_t TileShape(int32_t, int32_t)
{
    return 0;
}

uint32_t TerrainFlagsAt(const CFixedVector&)
{
    return 0;
}

int32_t TerrainSpecialValueAt(const CFixedVector&)
{
    return 0;
}

uint16_t TileOwnerAt(const CFixedVector& p)
{
    CMap* map = OpenMap();
    if (!map || !IsOnMap(p))
        return 0;
    return map->GetMapElement(uint32_t(p.x >> 12), uint32_t(p.y >> 12))->GetOwnerTag();
}

bool IsInBlockingDoorFrame(const CFixedVector&)
{
    return false;
}

bool IsBesideOwnedFloor(const CFixedVector&, uint16_t)
{
    return false;
}

void ChangeTileHealth(const CFixedVector&, int32_t, uint16_t) {}

bool IsLineClear(const CFixedVector&, const CFixedVector&)
{
    return true;
}

} // namespace thingmap
