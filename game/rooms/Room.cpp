#include "game/rooms/Room.h"

#include "game/world/Map.h"

namespace {

// Calls visit(element) for each tile of the room's chain from its first
// tile; the chain ends at (0, 0) and never runs longer than the map.
template <class Visit>
void WalkRoomTiles(const CRoom& room, Visit&& visit)
{
    if (!OpenMap || !OpenMap->Opened)
        return;
    uint32_t column = room.FirstSlab[0];
    uint32_t row = room.FirstSlab[1];
    uint32_t guard = OpenMap->Width * OpenMap->Height;
    while (guard-- > 0 && OpenMap->IsTileOnMap(column, row)) {
        MapElement* element = OpenMap->GetMapElement(column, row);
        visit(element, int32_t(column), int32_t(row));
        column = element->NextRoomTile[0];
        row = element->NextRoomTile[1];
        if (column == 0 && row == 0)
            break;
    }
}

} // namespace

int32_t CRoom::IsOutsideInnerSquare(int32_t column, int32_t row) const
{
    const int32_t dx = column - FirstSlab[0];
    const int32_t dy = row - FirstSlab[1];
    return (dx >= 1 && dx <= 3 && dy >= 1 && dy <= 3) ? 0 : 1;
}

int32_t CRoom::HasFreePlacementTile(int32_t column, int32_t row)
{
    if (!OpenMap || !OpenMap->Opened || !OpenMap->IsTileOnMap(column, row))
        return 0;
    if (!OpenMap->GetMapElement(uint32_t(column), uint32_t(row))->IsRoomPlacementTile())
        return 1;
    int32_t placementTiles = 0;
    int32_t creatures = 0;
    WalkRoomTiles(*this, [&](MapElement* element, int32_t, int32_t) {
        if (element->IsRoomPlacementTile()) {
            ++placementTiles;
            element->CountActiveThings(&creatures);
        }
    });
    return creatures < placementTiles ? 1 : 0;
}

void CRoom::RevealAllTiles()
{
    WalkRoomTiles(*this, [](MapElement* element, int32_t, int32_t) { element->SetRevealed(); });
}

void CRoom::HideAllTiles()
{
    WalkRoomTiles(*this, [](MapElement* element, int32_t, int32_t) { element->ClearRevealed(); });
}

// The jobs that re-examine a room when a tile beside it changes come with
// the rooms and creature-jobs issues.
void CRoom::OnNeighbourTileChanged() {}
