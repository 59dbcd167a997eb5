// A player's single-tile room building and selling, through the room
// manager, which keeps every room one side-connected group of tiles.
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"

namespace {

CWorld* WorldOf(const CPlayer& player)
{
    if (player.Manager && player.Manager->World)
        return player.Manager->World;
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// Samples of the floor terrain's bank (presentation).
constexpr int32_t kBuildSample = 241;
constexpr int32_t kSaleSample = 244;
constexpr int32_t kRefundSample = 245;

void PlayFloorSample(CWorld* world, const RoomDefinition& type, int32_t sample, int32_t column, int32_t row)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || !world->HasTerrainType(type.FloorTerrainId))
        return;
    const SoundBankHandle bank = world->GetTerrainType(type.FloorTerrainId)->SoundBank;
    if (bank == 0)
        return;
    const int32_t at[3] = {column * 4096 + 2048, row * 4096 + 2048, 0};
    sound->PlaySoundAt(0, bank, sample, at);
}

} // namespace

// flags1: free (no cost test, nothing paid); flags2: skip the tile test;
// flags3: the room's orientation (8 leaves it as it is).
int32_t CPlayer::BuildRoomTile(int32_t column, int32_t row, uint8_t roomType, uint32_t turn, int32_t flags1,
                               int32_t flags2, int32_t flags3)
{
    CWorld* world = WorldOf(*this);
    const RoomDefinition* definition = world ? world->GetRoomType(roomType) : nullptr;
    if (!definition || !definition->IsBuildable())
        return 0;
    // Money may be a debt: compared signed.
    if (!flags1 && int64_t(definition->CostPerTile) > int64_t(Money))
        return 0;
    if (!flags2 && !world->CanBuildRoomOnTile(column, row, TagId, roomType))
        return 0;
    int32_t change = 0;
    if (!world->Rooms.AddRoomTile(column, row, roomType, TagId, kMaxRoomsPerPlayer - int32_t(NumberOfRooms), &change,
                                  flags3))
        return 0;
    ChangeRoomCount(change);
    if (flags1)
        return 1;
    AddMoney(-int32_t(definition->CostPerTile), 0, 0, 0);
    Stats.MoneySpent += definition->CostPerTile;
    // The tile of the command's own turn is built without a sound.
    if (turn != world->GetGameTurn())
        PlayFloorSample(world, *definition, kBuildSample, column, row);
    return 1;
}

int32_t CPlayer::SellRoomTile(int32_t column, int32_t row, int32_t refund)
{
    CWorld* world = WorldOf(*this);
    if (!world || !world->Map.Opened || !world->Map.IsTileOnMap(column, row))
        return 0;
    const MapElement* element = world->Map.GetMapElement(uint32_t(column), uint32_t(row));
    CRoom* room = world->Rooms.GetRoom(element->GetRoomTag());
    if (!room)
        return 0;
    if (refund) {
        // The player's own room tile of a type players build and may own.
        if (!world->IsTileOwnedRoomOfKind(column, row, TagId))
            return 0;
    } else if (element->GetOwnerTag() != TagId) {
        return 0;
    }
    const RoomDefinition* definition = room->TypeData;
    const int32_t value = definition ? definition->GetSellValue() : 0;
    int32_t change = 0;
    if (!world->Rooms.RemoveRoomTile(column, row, kMaxRoomsPerPlayer - int32_t(NumberOfRooms), &change))
        return 0;
    ChangeRoomCount(change);
    if (refund) {
        AddMoney(value, 0, column, row);
        world->ShowValueEffect(TagId, CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 4096}, value, 0);
        if (definition)
            PlayFloorSample(world, *definition, kRefundSample, column, row);
    } else if (definition) {
        PlayFloorSample(world, *definition, kSaleSample, column, row);
    }
    return 1;
}
