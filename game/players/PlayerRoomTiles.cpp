// A player's single-tile room building and selling, through the room
// manager, which keeps every room one side-connected group of tiles.
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace {

CWorld* WorldOf(const CPlayer& player)
{
    if (player.Manager && player.Manager->World)
        return player.Manager->World;
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

} // namespace

// flags1: free (no cost test, nothing paid); flags2: skip the tile test;
// flags3: the room's orientation (8 leaves it as it is).
int32_t CPlayer::BuildRoomTile(int32_t column, int32_t row, uint8_t roomType, uint32_t turn, int32_t flags1,
                               int32_t flags2, int32_t flags3)
{
    (void)turn;  // the build sound of a later turn is presentation
    CWorld* world = WorldOf(*this);
    const RoomDefinition* definition = world ? world->GetRoomType(roomType) : nullptr;
    if (!definition)
        return 0;
    if (!flags1 && uint32_t(definition->CostPerTile) > uint32_t(Money))
        return 0;
    if (!flags2 && !world->CanBuildRoomOnTile(column, row, TagId, roomType))
        return 0;
    int32_t change = 0;
    if (!world->Rooms.AddRoomTile(column, row, roomType, TagId, kMaxRoomsPerPlayer - int32_t(NumberOfRooms), &change,
                                  flags3))
        return 0;
    NumberOfRooms = uint8_t(NumberOfRooms + change);
    if (!flags1)
        AddMoney(-int32_t(definition->CostPerTile), 0, 0, 0);
    return 1;
}

int32_t CPlayer::SellRoomTile(int32_t column, int32_t row, int32_t refund)
{
    CWorld* world = WorldOf(*this);
    if (!world || !world->Map.Opened || !world->Map.IsTileOnMap(column, row))
        return 0;
    // Only this player's own room tiles are sold.
    const MapElement* element = world->Map.GetMapElement(uint32_t(column), uint32_t(row));
    if (element->GetOwnerTag() != TagId || !world->Rooms.GetRoom(element->GetRoomTag()))
        return 0;
    // The refunded sale (the player's command) pays the sell value, which
    // comes with the money rules: until then it sells nothing.
    if (refund)
        return 0;
    int32_t change = 0;
    if (!world->Rooms.RemoveRoomTile(column, row, kMaxRoomsPerPlayer - int32_t(NumberOfRooms), &change))
        return 0;
    NumberOfRooms = uint8_t(NumberOfRooms + change);
    return 1;
}
