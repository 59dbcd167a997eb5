#include "game/rooms/Room.h"

#include "game/world/Map.h"

int32_t CRoom::ChangeHealth(uint16_t, int32_t amount)
{
    Health += amount;
    if (Health < 0)
        Health = 0;
    return Health;
}

int32_t CRoom::AddSacrificeItem(int32_t, uint8_t, uint8_t)
{
    return 0;
}

int32_t CRoom::MatchSacrificeRecipe(const WorldSacrifice&, int32_t* result)
{
    if (result)
        *result = 0;
    return 0;
}

int32_t CRoom::StoreGoldOnTile(int32_t, int32_t, int32_t amount)
{
    return amount;  // nothing stored yet
}

int32_t CRoom::IsOutsideInnerSquare(int32_t column, int32_t row) const
{
    const int32_t dx = column - FirstSlab[0];
    const int32_t dy = row - FirstSlab[1];
    return (dx >= 1 && dx <= 3 && dy >= 1 && dy <= 3) ? 0 : 1;
}

int32_t CRoom::HasFreePlacementTile(int32_t, int32_t) const
{
    return 1;
}

int32_t CRoom::ProducePortalCreature(uint8_t, CCreature** out)
{
    if (out)
        *out = nullptr;
    return 0;
}

void CRoom::GetHeroGateTile(int32_t* column, int32_t* row) const
{
    if (column)
        *column = FirstSlab[0];
    if (row)
        *row = FirstSlab[1];
}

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
        visit(element);
        column = element->NextRoomTile[0];
        row = element->NextRoomTile[1];
        if (column == 0 && row == 0)
            break;
    }
}

} // namespace

void CRoom::RevealAllTiles()
{
    WalkRoomTiles(*this, [](MapElement* element) { element->SetRevealed(); });
}

void CRoom::HideAllTiles()
{
    WalkRoomTiles(*this, [](MapElement* element) { element->ClearRevealed(); });
}
