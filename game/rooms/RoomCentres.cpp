// Rooms whose tiles changed between interior and edge tiles outside a
// change of size: their centre and way in are worked out again from the
// tiles as they stand at the end of the turn (and of a saved game's load).
#include <algorithm>

#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"

void CRoomManager::NoteTileMaskChange(int32_t column, int32_t row, uint8_t before)
{
    if (!OpenMap || !OpenMap->IsTileOnMap(column, row))
        return;
    const MapElement* element = OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
    if ((before == kInteriorMask) == (element->NeighbourMask == kInteriorMask))
        return;
    const uint16_t tag = element->GetRoomTag();
    if (tag == 0 || !GetRoom(tag))
        return;
    if (std::find(ChangedCentreRooms.begin(), ChangedCentreRooms.end(), tag) == ChangedCentreRooms.end())
        ChangedCentreRooms.push_back(tag);
}

void CRoomManager::RefreshChangedCentres()
{
    // Each room once, in the order noted; a room released since is passed
    // over.
    std::vector<uint16_t> rooms;
    rooms.swap(ChangedCentreRooms);
    for (uint16_t tag : rooms)
        if (CRoom* room = GetRoom(tag))
            room->UpdateCentre();
}
