// The worker's hauling of loose objects to their rooms: library items
// (books and other research items) dragged to a library (states 30, 31 and
// 33), and crates sent towards a workshop, whose arrival (state 32) is the
// workshop's.
//
// Positions in world units (4096 a tile).
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/players/TaskStack.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kStateFindWork = 10;
constexpr int32_t kStateSparklingItemArrived = 31;
constexpr int32_t kStateCrateArrived = 32;
constexpr int32_t kStateItemArrived = 33;
constexpr int32_t kTaskCarry = 8;
constexpr int32_t kMoveCarry = 232;
constexpr int32_t kMoveReach = 128;
constexpr int32_t kSampleItemStored = 806;
constexpr uint8_t kRoomLibrary = 6;
constexpr uint8_t kRoomWorkshop = 10;
constexpr uint32_t kCarriedFlags = objectflag::kSpecial | objectflag::kSparkles | objectflag::kCrate;

CObject* LiveObjectOf(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type == kThingObject ? static_cast<CObject*>(thing) : nullptr;
}

uint32_t FlagsOf(const CObject& object)
{
    return object.TypeData ? object.TypeData->Flags : 0;
}

std::vector<uint16_t> ThingsOn(const MapElement* tile)
{
    std::vector<uint16_t> tags;
    if (tile)
        WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode,
                            [&](CThing* thing) { tags.push_back(thing->TagId); });
    return tags;
}

} // namespace

int32_t CState::ImpStartCarryingObject(CObject* object)
{
    if (!Creature || !World || !object)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    if (!owner)
        return 0;
    if (object->IsBeingDragged() && c.DraggingId != object->TagId)
        return 0;
    if (object->RoomId != 0)
        return 0;
    const uint32_t flags = FlagsOf(*object);
    const int32_t size = object->TypeData ? object->TypeData->StorageSize : 0;
    CFixedVector target;
    int32_t arrival = 0;
    if (flags & (objectflag::kSparkles | objectflag::kSpecial)) {
        arrival = (flags & objectflag::kSparkles) ? kStateSparklingItemArrived : kStateItemArrived;
        CRoom* library = nullptr;
        // A library that has no place left for a research item would refuse
        // it on arrival, and the worker would bring it back for ever.
        if (!owner->FindNearestReachableRoomWithSpace(&c, kRoomLibrary, size, c.Position, &library, kMoveReach) ||
            !library || !library->HasFreeResearchItemPlace() ||
            !library->FindNearestResearchItemTile(c.Position, &target))
            return 0;
    } else if (flags & objectflag::kCrate) {
        arrival = kStateCrateArrived;
        CRoom* workshop = nullptr;
        int32_t column = 0, row = 0;
        if (!owner->FindNearestReachableRoomWithSpace(&c, kRoomWorkshop, size, c.Position, &workshop, kMoveReach) ||
            !workshop || !workshop->GetRandomFreeTilePosition(&column, &row))
            return 0;
        target = CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
    } else {
        return 0;
    }
    if (!ImpMoveTo(target, arrival, kMoveCarry, 1))
        return 0;
    if (c.DraggingId == object->TagId)
        return 1;
    c.StopDragging();
    c.StartDragging(object->TagId);
    return 1;
}

// State 30: at a loose object to carry.
template <>
int32_t CState::spJobState<30>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    TaskStack* tasks = ImpTasks();
    if (tasks && ImpTaskIs(kTaskCarry)) {
        tasks->RemoveTaskById(ImpTaskID);
        ImpTaskID = 0;
        for (uint16_t tag : ThingsOn(World->GetMapElementAtPoint(c.Position))) {
            CObject* object = LiveObjectOf(tag);
            if (!object || object->PlayerId != NeutralPlayerId || object->IsDead() ||
                !(FlagsOf(*object) & kCarriedFlags))
                continue;
            if (ImpStartCarryingObject(object))
                return 1;
        }
    } else {
        ImpTaskID = 0;
    }
    return SetState(kStateFindWork);
}

namespace {

// States 31 and 33: with a library item at a library.
int32_t DeliverLibraryItem(CState& state, uint32_t flag, bool playSample)
{
    if (!state.Creature || !state.World)
        return 0;
    CCreature& c = *state.Creature;
    CObject* object = LiveObjectOf(c.DraggingId);
    c.StopDragging();
    if (!object || !(FlagsOf(*object) & flag))
        return 0;
    MapElement* tile = state.World->GetMapElementAtPoint(c.Position);
    CRoom* room = tile && tile->GetRoomTag() != 0 ? tile->GetRoom() : nullptr;
    if (room && room->Owner == c.PlayerId && room->CanTakeResearchItemAt(c.Position) &&
        room->StoreResearchItem(object)) {
        if (playSample)
            c.PlaySample(kSampleItemStored);
        return state.SetState(kStateFindWork);
    }
    // The library filled up or went: another one, if any; else the item is
    // left where it lies and the worker looks for other work (it is not
    // kept waiting in this state for ever).
    if (state.ImpStartCarryingObject(object))
        return 1;
    return state.SetState(kStateFindWork);
}

} // namespace

template <>
int32_t CState::spJobState<31>()
{
    return DeliverLibraryItem(*this, objectflag::kSparkles, true);
}

template <>
int32_t CState::spJobState<33>()
{
    return DeliverLibraryItem(*this, objectflag::kSpecial, false);
}
