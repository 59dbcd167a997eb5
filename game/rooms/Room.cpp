/*
 * Tests a tile against a fixed square offset from FirstSlab, and walks the tile chain to reveal or
 * hide the room on the map.
 */
#include "game/rooms/Room.h"

#include "game/rooms/RoomChain.h"
#include "game/world/Map.h"

int32_t CRoom::IsOutsideInnerSquare(int32_t column, int32_t row) const
{
    const int32_t dx = column - FirstSlab[0];
    const int32_t dy = row - FirstSlab[1];
    // With FirstSlab at (10, 10), tile (13, 11) gives 0 and tile (14, 11) gives 1.
    return (dx >= 1 && dx <= 3 && dy >= 1 && dy <= 3) ? 0 : 1;
}


void CRoom::MarkAllTilesChanged()
{
    ForEachRoomTile(*this, [](int32_t x, int32_t y) { OpenMap->GetMapElement(uint32_t(x), uint32_t(y))->SetRevealed(); });
}

void CRoom::ClearAllTilesChanged()
{
    ForEachRoomTile(*this, [](int32_t x, int32_t y) { OpenMap->GetMapElement(uint32_t(x), uint32_t(y))->ClearRevealed(); });
}
