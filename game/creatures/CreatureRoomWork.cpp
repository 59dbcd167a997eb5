// A creature dropped on a room takes up the room's work: the room type's
// drop state and work job; off rooms (or on a room without a drop state)
// it goes into the dropped state and looks about for a fight.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Thing.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace {

constexpr uint8_t kRoomPortal = 3;
constexpr uint8_t kRoomPrison = 11;
constexpr uint8_t kRoomTorture = 12;
constexpr uint8_t kRoomTemple = 13;
constexpr uint8_t kRoomCombatPit = 16;
constexpr uint8_t kPortalSpecialPart = 4;
constexpr int32_t kStateDropped = 250;
constexpr uint32_t kDroppedFightCount = 10;

// The creature type's list of jobs it will not take. The definition record
// carries no such list, so no type refuses a job.
bool TypeRefusesJob(const CreatureTypeData* type, int32_t job)
{
    (void)type, (void)job;
    return false;
}

// Whether the device stands on the tile.
bool DeviceOnTile(uint16_t deviceTag, const MapElement* tile)
{
    CThing* device = deviceTag != 0 && IsTagAlive(deviceTag) ? TagCast<CThing>(GetTaggedObject(deviceTag)) : nullptr;
    CWorld* world = GetCurrentWorld();
    return device && world && world->GetMapElementAtPoint(device->Position) == tile;
}

} // namespace

int32_t CCreature::TryStartRoomWork(int32_t test)
{
    CWorld* world = GetCurrentWorld();
    MapElement* tile = world ? world->GetMapElementAtPoint(Position) : nullptr;
    CRoom* room = tile && tile->GetRoomTag() != 0 ? tile->GetRoom() : nullptr;
    if (test) {
        if (!room)
            return 1;
        switch (room->TypeId) {
        case kRoomPortal:
            return tile->NeighbourMask == kPortalSpecialPart ? 0 : 1;
        case kRoomPrison:
        case kRoomTemple:
        case kRoomCombatPit:
            return tile->IsRoomPlacementTile() ? 0 : 1;
        case kRoomTorture: {
            uint16_t device = 0;
            return room->FindFreeTortureDevice(this, &device) == 1 && DeviceOnTile(device, tile) ? 0 : 1;
        }
        default:
            return 1;
        }
    }
    if (CasinoBigWinnerGameTickRemaining != 0)
        return 0;
    int32_t dropState = room ? room->GetCreatureDropStateId() : 0;
    if (room && room->TypeId == kRoomTorture) {
        uint16_t device = 0;
        if (room->FindFreeTortureDevice(this, &device)) {
            if (!DeviceOnTile(device, tile))
                dropState = 0;
            else
                TorturedDuration = 0;
        }
    }
    const bool heroOrNeutral = PlayerId == GoodPlayerId || PlayerId == NeutralPlayerId;
    if (room && dropState != 0) {
        const int32_t job = room->GetWorkJobId();
        if (!heroOrNeutral && TypeRefusesJob(TypeData, job))
            return 0;
        SetState(1);
        if (!SetState(dropState))
            return 0;
        State.DroppedToDoJobId = job;
        return 1;
    }
    if (heroOrNeutral)
        return 0;
    State.DataTimerTick = world ? int32_t(world->GetGameTurn()) : 0;
    CPlayer* owner = GetOwner();
    if (owner && owner->IsCallToArmsOn())
        return 0;
    Flags = (Flags & ~kCreatureFightProcessCounter) | (kDroppedFightCount << kCreatureFightProcessCounterShift);
    SetState(kStateDropped);
    return 1;
}
