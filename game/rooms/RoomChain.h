#pragma once
// The walk along a room's chain of tiles: FirstSlab, then each tile's
// next-tile bytes. The chain is map data that saved games restore, so the
// walk stops at (0, 0) (never a room tile), at a tile off the map and after
// width x height tiles.
#include <cstdint>

#include "game/rooms/Room.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"

// Calls visit(column, row) for each tile; the next tile is read before the
// visit, so a visit may change the tile's next bytes.
template <class Visit>
void ForEachRoomTile(const CRoom& room, Visit&& visit)
{
    if (!OpenMap || !OpenMap->Opened)
        return;
    uint32_t column = room.FirstSlab[0];
    uint32_t row = room.FirstSlab[1];
    uint64_t guard = uint64_t(OpenMap->Width) * OpenMap->Height;
    while (guard-- > 0 && (column != 0 || row != 0) && OpenMap->IsTileOnMap(column, row)) {
        const MapElement* element = OpenMap->GetMapElement(column, row);
        const uint32_t nextColumn = element->NextRoomTile[0];
        const uint32_t nextRow = element->NextRoomTile[1];
        visit(int32_t(column), int32_t(row));
        column = nextColumn;
        row = nextRow;
    }
}
