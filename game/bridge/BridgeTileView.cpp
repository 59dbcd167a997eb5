// The bridge's answers to what the engine's generated tile meshes read of
// the world: room words, the terrain's wall-shape bytes, the point tests and
// two global variables.
#include <cstring>

#include "game/bridge/Bridge.h"

#include "engine/EngineResources.h"
#include "game/loop/GameManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace {

CWorld* TileViewWorld(const CBridge& bridge)
{
    return bridge.GameManager ? bridge.GameManager->World : nullptr;
}

const MapElement* TileViewElement(const CBridge& bridge, int32_t column, int32_t row)
{
    CWorld* world = TileViewWorld(bridge);
    return world && world->IsTileOnMap(column, row) ? world->GetMapElement(column, row) : nullptr;
}

} // namespace

uint32_t CBridge::GetResourceHandle(const ResourceReference* resource)
{
    // A reference holds the handle the engine's loading by name gave (a
    // place in its texture table); the tile surfaces want the engine
    // texture that handle names. Taking the handle itself drew each
    // surface with whichever texture happened to sit at that index.
    if (!resource || resource->Handle == 0)
        return 0;
    const int32_t index = GetEngineTextureIndex(resource->Handle);
    return index < 0 ? 0 : uint32_t(index);
}

bool CBridge::GetTileRoomWord(int32_t column, int32_t row, uint16_t& roomWord)
{
    const MapElement* element = TileViewElement(*this, column, row);
    roomWord = element ? element->RoomWord : 0;
    return element != nullptr;
}

bool CBridge::GetTileWallShape(int32_t column, int32_t row, uint8_t bytes[8])
{
    std::memset(bytes, 0, 8);
    const MapElement* element = TileViewElement(*this, column, row);
    if (!element)
        return false;
    std::memcpy(bytes, element->GetTerrain().Bytes, 8);
    return true;
}

bool CBridge::IsPointObstructed(int32_t x, int32_t y, int32_t z)
{
    CWorld* world = TileViewWorld(*this);
    return world && world->IsPointObstructed(CFixedVector{x, y, z}) != 0;
}

bool CBridge::IsPointBlocked(int32_t x, int32_t y, int32_t z)
{
    CWorld* world = TileViewWorld(*this);
    return world && world->IsPointBlocked(CFixedVector{x, y, z}) != 0;
}

bool CBridge::IsDoorAtPoint(int32_t x, int32_t y, int32_t z)
{
    CWorld* world = TileViewWorld(*this);
    return world && world->FindDoorAtPoint(CFixedVector{x, y, z}, nullptr) != 0;
}

int32_t CBridge::GetGlobalVariable(int32_t id)
{
    const GlobalVariables* globals = TileViewWorld(*this) ? GetGlobalVariables() : nullptr;
    return globals ? globals->GetI32(id) : 0;
}
