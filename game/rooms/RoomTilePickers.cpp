// The room-tile pickers that the creature walks use: they follow the room's
// chain of tiles (FirstSlab, then each tile's NextRoomTile). The chain is
// map data that a saved game restores, so every step is bounded by the
// room's size and checked against the map.
#include "game/rooms/Room.h"

#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/Vector.h"

namespace {

struct ChainTile {
    int32_t Column;
    int32_t Row;
};

// The tile after (column, row) on the room's chain, or the chain's first
// tile at its end (or at a tile off the map).
ChainTile NextOnChain(CWorld& world, const CRoom& room, ChainTile tile)
{
    const MapElement* element = world.GetMapElement(tile.Column, tile.Row);
    if (!element || (element->NextRoomTile[0] == 0 && element->NextRoomTile[1] == 0))
        return {room.FirstSlab[0], room.FirstSlab[1]};
    return {element->NextRoomTile[0], element->NextRoomTile[1]};
}

bool IsUsable(CWorld& world, ChainTile tile)
{
    const MapElement* element = world.GetMapElement(tile.Column, tile.Row);
    return element && !element->IsRoomPlacementTile() && GetNavigationTileShape(tile.Column, tile.Row) == 0;
}

void TileCentre(ChainTile tile, CFixedVector& out)
{
    out.x = tile.Column * 4096 + 2048;
    out.y = tile.Row * 4096 + 2048;
    out.z = 0;
}

} // namespace

int32_t CRoom::GetFirstUsableTilePosition(CFixedVector& out) const
{
    CWorld* world = GetCurrentWorld();
    if (!world || Size <= 0)
        return 0;
    ChainTile tile{FirstSlab[0], FirstSlab[1]};
    for (int32_t i = 0; i < Size; ++i) {
        if (IsUsable(*world, tile)) {
            TileCentre(tile, out);
            return 1;
        }
        const ChainTile next = NextOnChain(*world, *this, tile);
        if (next.Column == FirstSlab[0] && next.Row == FirstSlab[1])
            break;   // the chain ended
        tile = next;
    }
    return 0;
}

int32_t CRoom::GetRandomUsableTilePosition(CFixedVector& out) const
{
    CWorld* world = GetCurrentWorld();
    if (!world || Size <= 0)
        return 0;
    ChainTile tile{FirstSlab[0], FirstSlab[1]};
    const uint32_t steps = Random(uint32_t(Size), &world->GameSeed, "RoomTilePickers", __LINE__);
    for (uint32_t i = 0; i < steps; ++i)
        tile = NextOnChain(*world, *this, tile);
    for (int32_t i = 0; i < Size; ++i) {
        if (IsUsable(*world, tile)) {
            TileCentre(tile, out);
            return 1;
        }
        tile = NextOnChain(*world, *this, tile);
    }
    return 0;
}
