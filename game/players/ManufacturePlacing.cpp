// A player's doors and traps: placing them as paid blueprints with their
// manufacture orders, selling them, and the manufacture points that turn
// the first order into a crate.
#include <cstdint>

#include "engine/EngineInterface.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Thing.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "sound/SoundSystem.h"

namespace {

constexpr int32_t kMessageNoMoney = 55;
constexpr int32_t kNoMoneyForDoorOrTrap = 6;
constexpr int32_t kSamplePlaced = 243;
constexpr int32_t kSampleSold = 244;
constexpr int32_t kSampleRefund = 245;
constexpr int32_t kPlacedDoorEffect = 249;
constexpr uint32_t kDoorAnyOrientation = 0x40;
constexpr int32_t kVarManufactureDecay = 138;  // points per second, unsigned 16
constexpr uint8_t kRoomWorkshop = 10;

// The player's own manager comes first, then the open room manager. The result is null when
// neither has a world, so callers test it.
CWorld* WorldOf(const CPlayer& player)
{
    if (player.Manager && player.Manager->World)
        return player.Manager->World;
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// A tile is 4,096 units wide and 2,048 is half of that: column 3, row 5 gives x 14,336 and y
// 22,528, with z left at 0.
CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// A given handle is passed in and then overwritten with the new sound's; with null the new handle
// is dropped. Without a sound system, or with bank 0, the handle stays as it was.
void PlaySample(SoundBankHandle bank, int32_t sample, const CFixedVector& point, uint32_t* handle)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || bank == 0)
        return;
    const int32_t at[3] = {point.x, point.y, point.z};
    const uint32_t played = sound->PlaySoundAt(handle ? *handle : 0, bank, sample, at);
    if (handle)
        *handle = played;
}

void SendDoorTileNotice(CWorld* world, int32_t column, int32_t row, int32_t on, uint16_t owner)
{
    GameMessage message;
    message.Id = kMessageDoorOnTile;
    message.Param1 = PackTileWord(column, row);
    message.Param2 = on;
    message.Param3 = owner;
    world->SendEngineMessage(message);
}

// The sell methods pass column and row unchecked. A negative one becomes a huge unsigned number
// before the map test sees it, -1 turning into 4,294,967,295.
MapElement* TileOf(CWorld* world, int32_t column, int32_t row)
{
    if (!world || !world->Map.Opened || !world->Map.IsTileOnMap(uint32_t(column), uint32_t(row)))
        return nullptr;
    return world->Map.GetMapElement(uint32_t(column), uint32_t(row));
}

// The player's first live thing of a kind on the tile: a door or trap sold
// a moment ago lies dead on its tile until the thing manager's turn, and is
// not sold twice.
template <class T>
T* FirstLiveOwned(const MapElement& tile, int32_t kind, uint16_t player)
{
    T* found = nullptr;
    WalkTagList<CThing>(tile.MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
        if (!found && thing->Type == kind && thing->PlayerId == player && !thing->IsDead())
            found = TagCast<T>(thing);
    });
    return found;
}

// The cost of a door or trap set against Money, which may be a debt.
bool CanPay(const CPlayer& player, uint16_t cost)
{
    // The comparison is signed and 64 bits wide, so a debt stays below every cost: with Money at
    // -5 even a cost of 0 is refused, while 500 pays exactly for 500.
    return int64_t(cost) <= int64_t(player.Money);
}

} // namespace

// Does not look at what the player holds, so CanPay has to come first. The cost is taken and
// counted as spent even when there is no world to show the effect in.
void CPlayer::PayForDoorOrTrap(uint16_t cost, int32_t column, int32_t row)
{
    AddMoney(-int32_t(cost), 0, 0, 0);
    Stats.MoneySpent += cost;
    if (CWorld* world = WorldOf(*this))
        world->ShowValueEffect(TagId, TileCentre(column, row), cost, 0);
}

// Type, tile and money are checked in that order, so the no-money message comes up only for a tile
// the door could stand on. Once the door is created and paid for, the call returns 1.
int32_t CPlayer::PlaceDoor(int32_t column, int32_t row, uint8_t type)
{
    CWorld* world = WorldOf(*this);
    const DoorTypeData* definition = world ? world->GetDoorType(type) : nullptr;
    if (!definition)
        return 0;
    const int32_t any = (definition->Flags & kDoorAnyOrientation) ? 1 : 0;
    if (!world->CanPlaceDoorOnTile(column, row, TagId, any))
        return 0;
    // Blocked tiles at column - 1 and column + 1 give 1, blocked tiles at row - 1 and row + 1 give
    // 0. The value 2 remains for a type that takes any orientation or a tile where neither pair is
    // blocked. With all four blocked the column pair wins, being tested first.
    int32_t orientation = 2;
    if (!any) {
        if (world->IsTileBlocked(column - 1, row) && world->IsTileBlocked(column + 1, row))
            orientation = 1;
        else if (world->IsTileBlocked(column, row - 1) && world->IsTileBlocked(column, row + 1))
            orientation = 0;
    }
    if (!CanPay(*this, definition->BuildCost)) {
        world->MessageQueue.AddMessage(kMessageNoMoney, TagId, kNoMoneyForDoorOrTrap, 0, 1);
        return 0;
    }
    // Made first and paid only once it stands: a door that cannot be made
    // costs nothing.
    CDoor* door = nullptr;
    if (!world->Things.CreateDoor(type, TagId, TileCentre(column, row), orientation, &door) || !door)
        return 0;
    PayForDoorOrTrap(definition->BuildCost, column, row);
    // The order carries the door's own position, from which FindWorkshopForItem later measures the
    // distance to each workshop.
    Manufacture.AddItem(kManufactureDoor, type, door->Position.x, door->Position.y, door->Position.z, this);
    Blueprints.Add(door->TagId);
    if (TagId == world->GetLocalPlayerId()) {
        world->CreateEffectAt(kPlacedDoorEffect, TagId, door->Position, 0, nullptr);
        PlaySample(definition->SoundBank, kSamplePlaced, door->Position, &door->SoundHandle);
    }
    ResetCreatureRoutes();
    if (world->GameManager && world->GameManager->Engine)
        world->GameManager->Engine->RemoveLightsOnTile(column, row);
    return 1;
}

// Follows PlaceDoor, but has no orientation to choose and tests the tile before the type. Nothing
// is charged or queued unless the trap was created.
int32_t CPlayer::PlaceTrap(int32_t column, int32_t row, uint8_t type)
{
    CWorld* world = WorldOf(*this);
    if (!world || !world->CanPlaceTrapOnTile(column, row, TagId))
        return 0;
    const TrapTypeData* definition = world->GetTrapType(type);
    if (!definition)
        return 0;
    if (!CanPay(*this, definition->GoldCost)) {
        world->MessageQueue.AddMessage(kMessageNoMoney, TagId, kNoMoneyForDoorOrTrap, 0, 1);
        return 0;
    }
    CTrap* trap = nullptr;
    if (!world->Things.CreateTrap(type, TagId, TileCentre(column, row), &trap) || !trap)
        return 0;
    PayForDoorOrTrap(definition->GoldCost, column, row);
    Manufacture.AddItem(kManufactureTrap, type, trap->Position.x, trap->Position.y, trap->Position.z, this);
    Blueprints.Add(trap->TagId);
    if (TagId == world->GetLocalPlayerId())
        PlaySample(definition->SoundBank, kSamplePlaced, trap->Position, &trap->SoundHandle);
    ResetCreatureRoutes();
    return 1;
}

// Returns 0 unless a live door of this player stands on the tile. A door without type data is
// still removed, for a value of 0 and without sounds.
int32_t CPlayer::SellDoor(int32_t column, int32_t row)
{
    CWorld* world = WorldOf(*this);
    MapElement* tile = TileOf(world, column, row);
    CDoor* door = tile ? FirstLiveOwned<CDoor>(*tile, kThingDoor, TagId) : nullptr;
    if (!door)
        return 0;
    const DoorTypeData* type = door->TypeData;
    const int32_t value = type ? type->GetSellValue() : 0;
    if (type)
        PlaySample(type->SoundBank, kSampleSold, door->Position, &door->SoundHandle);
    // RemoveItem goes by type, not by door. With orders for types 2, 5 and 2, selling either type
    // 2 blueprint withdraws the first order, and the points are cleared so that they do not count
    // towards type 5. Selling the type 5 blueprint withdraws a later order, so the points stay
    // with the first.
    if (door->Blueprint) {
        if (Manufacture.RemoveItem(kManufactureDoor, door->TypeId))
            ManufactureCompleted = 0;
        Blueprints.Remove(door->TagId);
    }
    world->ShowValueEffect(TagId, door->Position, value, 0);
    AddMoney(value, 0, column, row);
    // The notice and both flag updates read the door or its owner, so they come before Kill.
    if (type && (type->Flags & kDoorFlagHidden)) {
        SendDoorTileNotice(world, column, row, 0, door->PlayerId);
        world->Map.SetDoorFlag(column, row, 0);
        CDoor::UpdateTileFlags(door, 0);
    }
    // Copied because the refund sound plays after Kill, when the door should no longer be read.
    // For the same reason that sound gets no handle to store.
    const CFixedVector at = door->Position;
    door->Kill();
    if (type)
        PlaySample(type->SoundBank, kSampleRefund, at, nullptr);
    return 1;
}

// Keeps SellDoor's rule that points are cleared only when the first order is withdrawn, but has no
// tile flags to take back.
int32_t CPlayer::SellTrap(int32_t column, int32_t row)
{
    CWorld* world = WorldOf(*this);
    MapElement* tile = TileOf(world, column, row);
    CTrap* trap = tile ? FirstLiveOwned<CTrap>(*tile, kThingTrap, TagId) : nullptr;
    if (!trap)
        return 0;
    const TrapTypeData* type = trap->TypeData;
    const int32_t value = type ? type->GetSellValue() : 0;
    if (type)
        PlaySample(type->SoundBank, kSampleSold, trap->Position, &trap->SoundHandle);
    world->ShowValueEffect(TagId, trap->Position, value, 0);
    AddMoney(value, 0, column, row);
    if (trap->Blueprint) {
        if (Manufacture.RemoveItem(kManufactureTrap, trap->TypeId))
            ManufactureCompleted = 0;
        Blueprints.Remove(trap->TagId);
    }
    const CFixedVector at = trap->Position;
    trap->Kill();
    if (type)
        PlaySample(type->SoundBank, kSampleRefund, at, nullptr);
    return 1;
}

// The change is signed and the count has no lower bound, so additions and removals must balance:
// any count other than 0 holds off DecayManufacturePoints.
void CPlayer::ChangeManufacturingCreatures(int32_t change)
{
    NumberOfManufacturingCreatures += change;
}

// Returns 1 only when this call made a crate. Finishing an order sets the count to 0 instead of
// subtracting the price: with 1,000 needed and 990 held, 50 more points make 1,040, and the
// surplus 40 do not carry over to the next order. Negative points count as 0.
int32_t CPlayer::AddManufacturePoints(int32_t points, CCreature* creature)
{
    // Points wait on an order no workshop can take yet: they stop at the
    // top of the 16-bit count instead of wrapping to nothing.
    const uint32_t sum = uint32_t(ManufactureCompleted) + uint32_t(points < 0 ? 0 : points);
    ManufactureCompleted = uint16_t(sum > 65535u ? 65535u : sum);
    if (!Manufacture.IsItemComplete(ManufactureCompleted))
        return 0;
    ManufactureItem item;
    Manufacture.PeekItem(&item);
    CWorld* world = WorldOf(*this);
    const ObjectTypeData* crateType = world ? world->GetObjectType(Manufacture.GetCrateObjectType(item)) : nullptr;
    // A missing crate type gives size 0, so the search can still find a workshop and
    // CompleteManufacture can report the missing type, which gets the order dropped.
    const uint16_t size = crateType ? crateType->StorageSize : 0;
    CRoom* workshop = nullptr;
    if (!FindWorkshopForItem(item, kRoomWorkshop, size, &workshop))
        return 0;
    const int32_t made = workshop->CompleteManufacture(item, creature);
    // An order whose crate was made is done; one whose type is gone is
    // dropped; one whose crate could not be made waits with its points.
    if (made == kCrateMade || made == kCrateTypeMissing) {
        ManufactureCompleted = 0;
        Manufacture.PopItem(nullptr);
    }
    return made == kCrateMade ? 1 : 0;
}

int32_t CPlayer::GetManufactureProgressPercent() const
{
    return Manufacture.GetProgressPercent(ManufactureCompleted);
}

// Picks the nearest room of the type that has a creature in it and capacity for the size. Only a
// smaller distance replaces the best so far, so the earlier room in the list wins a tie. The out
// pointer, when given, is written on failure too, with null.
int32_t CPlayer::FindWorkshopForItem(const ManufactureItem& item, uint8_t roomType, uint16_t size, CRoom** out)
{
    CRoom* best = nullptr;
    uint32_t bestDistance = 0;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != roomType || room->CreatureList == 0 || !room->HasObjectCapacityFor(size))
            return;
        // The rooms' distance measure: squares in 4096ths of a tile, summed.
        const int64_t dx = int64_t(room->CentrePos[0]) * 4096 + 2048 - item.Position[0];
        const int64_t dy = int64_t(room->CentrePos[1]) * 4096 + 2048 - item.Position[1];
        // The squares need 64 bits, as 256 tiles is already 2 to the 20th units. A centre 3
        // columns and 4 rows away gives 36,864 + 65,536 = 102,400.
        const uint32_t distance = uint32_t(uint64_t(dx * dx) >> 12) + uint32_t(uint64_t(dy * dy) >> 12);
        if (!best || distance < bestDistance) {
            best = room;
            bestDistance = distance;
        }
    });
    if (out)
        *out = best;
    return best ? 1 : 0;
}

// Acts on one turn in each second, the one whose number divides evenly by the turns per second,
// and only while no creature is manufacturing.
void CPlayer::DecayManufacturePoints()
{
    CWorld* world = WorldOf(*this);
    if (ManufactureCompleted == 0 || NumberOfManufacturingCreatures != 0 || !world)
        return;
    const uint32_t turnsPerSecond = uint32_t(GetTurnsPerSecond());
    if (world->GetGameTurn() % turnsPerSecond != 0)
        return;
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t decay = globals ? globals->GetU16(kVarManufactureDecay) : 0;
    // Stops at 0 so that the unsigned count cannot wrap: with a decay of 50, 80 points become 30
    // and 30 become 0. Without the global variables the decay is 0.
    ManufactureCompleted = uint16_t(ManufactureCompleted > decay ? ManufactureCompleted - decay : 0);
}
