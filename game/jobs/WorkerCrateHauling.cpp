// The worker's crate hauling: a loose crate dragged into a workshop (32),
// and a crate fetched from a workshop or the floor to its trap blueprint
// (34, 35), which it arms, or door blueprint (36, 37), which it builds;
// with the job searches that find blueprints waiting for crates.
//
// Positions in world units (4096 a tile).
#include <cstdint>

#include "engine/EngineInterface.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/players/TaskStack.h"
#include "game/rooms/Room.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Thing.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"

namespace {

// States 34 and 36 are entered at the crate and hand over to 35 and 37 at the blueprint, so each
// crate job runs through one of two pairs: 34 then 35 for a trap, 36 then 37 for a door.
constexpr int32_t kStateFindWork = 10;
constexpr int32_t kStateTrapCrate = 34;
constexpr int32_t kStateAtTrap = 35;
constexpr int32_t kStateDoorCrate = 36;
constexpr int32_t kStateAtDoor = 37;
constexpr int32_t kTaskTrapCrate = 9;
constexpr int32_t kTaskDoorCrate = 10;
constexpr int32_t kMoveReach = 128;
constexpr int32_t kMoveCarry = 232;
constexpr uint8_t kRoomWorkshop = 10;
// The kinds run in the opposite order to the task types: a door is kind 0 but task 10, a trap is
// kind 1 but task 9. One therefore can't be had from the other by adding an offset;
// ImpTakeCrateTask maps them explicitly.
constexpr uint32_t kCrateKindDoor = 0;
constexpr uint32_t kCrateKindTrap = 1;
constexpr int32_t kSampleStored = 806;
constexpr int32_t kSampleDoorBuilt = 807;
constexpr int32_t kSampleTrapArmed = 808;

// Half a tile is added to the tile's corner, so column 3 gives 3 * 4096 + 2048 = 14336. Shifting
// right by 12 undoes it: 14336 >> 12 is 3 again.
CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// Squared distance, which is enough for comparing and needs no root. The differences are widened
// first because a gap of 46341 units, little more than 11 tiles, already overflows 32 bits when
// squared.
int64_t Distance2(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}

// Tags are stored instead of pointers, so each use has to resolve them again. Tag 0, a dead tag or
// a thing of another class gives null, which callers must test.
template <class T>
T* LiveOfTag(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    return TagCast<T>(ThingTagTable[tag]);
}

bool IsCrate(const CObject* object)
{
    return object && (object->TypeFlags() & objectflag::kCrate) && !const_cast<CObject*>(object)->IsDead();
}

// A blueprint of the player that waits for a crate: its task type (9 trap,
// 10 door) and the crate object type it needs; 0 for anything else.
int32_t BlueprintOf(CThing* thing, uint16_t player, uint8_t* crateType)
{
    // crateType is written only on a match, so callers set it to 0 beforehand. A blueprint without
    // type data still counts as one, with crate type 0.
    if (CTrap* trap = TagCast<CTrap>(thing); trap && trap->Blueprint && trap->PlayerId == player) {
        *crateType = trap->TypeData ? trap->TypeData->CrateObjectType : 0;
        return kTaskTrapCrate;
    }
    if (CDoor* door = TagCast<CDoor>(thing); door && door->Blueprint && door->PlayerId == player) {
        *crateType = door->TypeData ? door->TypeData->CrateObjectType : 0;
        return kTaskDoorCrate;
    }
    return 0;
}

// Any task type other than 9 is looked up as a door, so callers pass only a type that BlueprintOf
// has returned as nonzero.
CObject* CrateInWorkshop(const CRoom& room, int32_t taskType, uint8_t crateType)
{
    const uint16_t tag = taskType == kTaskTrapCrate ? room.FindTrapCrate(crateType) : room.FindDoorCrate(crateType);
    return LiveOfTag<CObject>(tag);
}

void PlayWorkerSample(CCreature& worker, int32_t sample)
{
    worker.PlaySample(sample);
}

} // namespace

// ---------------------------------------------------------------------------
// Starting a crate job.

int32_t CState::ImpTakeCrateJob(uint16_t taskId, int32_t taskType, int32_t column, int32_t row, CObject* crate,
                                 uint8_t crateType)
{
    // The worker's earlier task is let go first, and the new one is recorded only once the walk
    // has been accepted. A refused walk returns 0 with the earlier task already released.
    ImpReleaseTask();
    if (!ImpMoveTo(crate->Position, taskType == kTaskTrapCrate ? kStateTrapCrate : kStateDoorCrate, kMoveCarry, 0))
        return 0;
    // The walk leads to the crate, but the recorded tile is the blueprint's. ImpPickUpCrate reads
    // it back for the second leg, and states 35 and 37 use it to find the blueprint.
    ImpRecordJob(taskId, column, row, 0, 0, taskType, 0);
    // The crate job's surface word names the crate object type to fetch.
    ImpTaskSurface = crateType;
    return 1;
}

// Starts from one tile, which the player must own, and picks the crate from the workshop nearest
// to the blueprint, not to the worker.
int32_t CState::ImpEvaluateBlueprint(int32_t column, int32_t row, MapElement* tile)
{
    CPlayer* owner = ImpOwner();
    TaskStack* tasks = ImpTasks();
    if (!Creature || !owner || !tasks || !tile || !World || tile->GetOwnerTag() != owner->TagId)
        return 0;
    CThing* found = nullptr;
    uint8_t crateType = 0;
    int32_t type = 0;
    if (tile->FindThingOfKindAndId(kThingTrap, owner->TagId, &found) && found)
        type = BlueprintOf(found, owner->TagId, &crateType);
    // The door is tried when the tile has no trap or its trap is no longer a blueprint. found is
    // reused, so it points at the thing that gave the type.
    if (type == 0 && tile->FindThingOfKindAndId(kThingDoor, owner->TagId, &found) && found)
        type = BlueprintOf(found, owner->TagId, &crateType);
    if (type == 0)
        return 0;
    uint16_t id = 0;
    // An existing task for this type and tile is reused; one is added only when the search fails,
    // which avoids duplicates. The same pattern recurs in the other searches.
    if (!tasks->FindTask(type, column, row, &id) && !tasks->AddTask(type, column, row, &id))
        return 0;
    if (tasks->GetTaskWorker(id, 0, 0) != 0)
        return 0;
    // The nearest workshop holding a crate for the blueprint: by its first
    // tile for a trap, by its centre tile for a door.
    CObject* best = nullptr;
    int64_t bestDistance = 0;
    WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kRoomWorkshop)
            return;
        CObject* crate = CrateInWorkshop(*room, type, crateType);
        if (!crate || !CanMoveToPosition(crate->Position, kMoveCarry))
            return;
        const CFixedVector reference = type == kTaskTrapCrate ? TileCentre(room->FirstSlab[0], room->FirstSlab[1])
                                                              : TileCentre(room->CentrePos[0], room->CentrePos[1]);
        // With a blueprint centred on tile 5,5 and a reference tile 8,9 the gaps are 12288 and
        // 16384 units, giving 419430400.
        const int64_t d = Distance2(found->Position, reference);
        // The strict comparison keeps the earlier room in the list when two are equally far.
        if (!best || d < bestDistance) {
            best = crate;
            bestDistance = d;
        }
    });
    return best ? ImpTakeCrateJob(id, type, column, row, best, crateType) : 0;
}

// Goes through the player's blueprint list in order and takes the first that has no worker and a
// reachable crate. Distance plays no part here, unlike in ImpEvaluateBlueprint.
int32_t CState::ImpFindBlueprintTask()
{
    CPlayer* owner = ImpOwner();
    TaskStack* tasks = ImpTasks();
    if (!Creature || !owner || !tasks)
        return 0;
    BlueprintList& list = owner->Blueprints;
    // The index moves on only past an entry that is kept. After a removal the same slot is read
    // again, and the shrunken count is tested before that.
    for (int32_t i = 0; i < list.NumberOfUsedItems;) {
        const uint16_t tag = list.Tags[i];
        CThing* thing = LiveOfTag<CThing>(tag);
        uint8_t crateType = 0;
        const int32_t type = thing ? BlueprintOf(thing, owner->TagId, &crateType) : 0;
        if (type == 0) {
            list.Remove(tag);
            continue;
        }
        ++i;
        const int32_t column = thing->Position.x >> 12;
        const int32_t row = thing->Position.y >> 12;
        uint16_t id = 0;
        if (!tasks->FindTask(type, column, row, &id) && !tasks->AddTask(type, column, row, &id))
            return 0;
        if (tasks->GetTaskWorker(id, 0, 0) != 0)
            continue;
        CObject* chosen = nullptr;
        WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
            // The walk isn't broken off after a hit, so this test turns the remaining visits into
            // no-ops and the first suitable workshop wins.
            if (chosen || room->TypeId != kRoomWorkshop)
                return;
            CObject* crate = CrateInWorkshop(*room, type, crateType);
            // Both ends must be reachable: a crate the worker can get to is no use if the
            // blueprint is cut off.
            if (crate && CanMoveToPosition(crate->Position, kMoveCarry) &&
                CanMoveToPosition(thing->Position, kMoveCarry))
                chosen = crate;
        });
        if (chosen)
            return ImpTakeCrateJob(id, type, column, row, chosen, crateType);
    }
    return 0;
}

// Works the other way round from the blueprint searches: the crate is given, and the nearest
// blueprint to the worker that needs it is sought among the player's owned traps or doors.
int32_t CState::ImpTakeCrateTask(CObject* crate)
{
    CPlayer* owner = ImpOwner();
    TaskStack* tasks = ImpTasks();
    if (!Creature || !owner || !tasks || !IsCrate(crate))
        return 0;
    const uint32_t kind = crate->KindU32(objectdata::kCrateType);
    // Kind 1 becomes task 9 and kind 0 becomes task 10; any other kind yields 0 and the crate is
    // refused.
    const int32_t wanted = kind == kCrateKindTrap ? kTaskTrapCrate : kind == kCrateKindDoor ? kTaskDoorCrate : 0;
    if (wanted == 0)
        return 0;
    CThing* best = nullptr;
    int64_t bestDistance = 0;
    WalkTagList<CThing>(owner->ThingsOwnedList[wanted == kTaskTrapCrate ? kThingTrap : kThingDoor], &CThing::PlayerNode,
                        [&](CThing* thing) {
                            uint8_t crateType = 0;
                            if (BlueprintOf(thing, owner->TagId, &crateType) != wanted || crateType != crate->TypeId)
                                return;
                            const int64_t d = Distance2(Creature->Position, thing->Position);
                            if (!best || d < bestDistance) {
                                best = thing;
                                bestDistance = d;
                            }
                        });
    if (!best)
        return 0;
    const int32_t column = best->Position.x >> 12;
    const int32_t row = best->Position.y >> 12;
    uint16_t id = 0;
    if (!tasks->FindTask(wanted, column, row, &id) && !tasks->AddTask(wanted, column, row, &id))
        return 0;
    if (tasks->GetTaskWorker(id, 0, 0) != 0 || !CanMoveToPosition(best->Position, kMoveReach))
        return 0;
    return ImpTakeCrateJob(id, wanted, column, row, crate, crate->TypeId);
}

// Looks for a blueprint that a crate in this one workshop can serve. The first pass takes only
// tasks without a worker; the second may also take one over. If A is held and B is free, B is
// chosen even when A comes first in the list.
int32_t CState::ImpDeliverCrateFromWorkshop(CRoom* workshop)
{
    CPlayer* owner = ImpOwner();
    TaskStack* tasks = ImpTasks();
    if (!Creature || !owner || !tasks || !workshop || workshop->TypeId != kRoomWorkshop)
        return 0;
    BlueprintList& list = owner->Blueprints;
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < list.NumberOfUsedItems;) {
            const uint16_t tag = list.Tags[i];
            CThing* thing = LiveOfTag<CThing>(tag);
            uint8_t crateType = 0;
            const int32_t type = thing ? BlueprintOf(thing, owner->TagId, &crateType) : 0;
            if (type == 0) {
                // An unfit entry goes and the pass starts again.
                list.Remove(tag);
                i = 0;
                continue;
            }
            ++i;
            CObject* crate = CrateInWorkshop(*workshop, type, crateType);
            if (!crate)
                continue;
            const int32_t column = thing->Position.x >> 12;
            const int32_t row = thing->Position.y >> 12;
            uint16_t id = 0;
            if (!tasks->FindTask(type, column, row, &id) && !tasks->AddTask(type, column, row, &id))
                continue;
            CCreature* holder = ImpHolderOf(id, 0, 0);
            if (tasks->GetTaskWorker(id, 0, 0) != 0 && pass == 0)
                continue;
            if (holder) {
                // The holder must be displaceable and must accept going back to finding work
                // before this worker takes the task. If either fails, the next blueprint is tried.
                if (!ImpMayDisplace(*holder) || !holder->SetState(kStateFindWork))
                    continue;
            }
            return ImpTakeCrateJob(id, type, column, row, crate, crateType);
        }
    }
    return 0;
}

int32_t CState::ImpStartCarryingCrate(CObject* crate)
{
    // A crate goes where any carried object goes: the object's own choice
    // of room sends it to a workshop.
    if (!IsCrate(crate))
        return 0;
    return ImpStartCarryingObject(crate);
}

// ---------------------------------------------------------------------------
// The states.

// State 32: with a crate at a workshop.
template <>
int32_t CState::spJobState<32>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    // The tag is resolved before the drag ends, so the lookup doesn't depend on what StopDragging
    // leaves in DraggingId. States 35 and 37 keep the same order.
    CObject* crate = LiveOfTag<CObject>(c.DraggingId);
    c.StopDragging();
    if (!IsCrate(crate))
        return 0;
    MapElement* under = World->GetMapElementAtPoint(c.Position);
    CRoom* room = under ? under->GetRoom() : nullptr;
    const uint16_t size = crate->TypeData ? crate->TypeData->StorageSize : 0;
    // StoreObject comes last, so it is attempted only in a room of the worker's own player with
    // space for the crate. Without type data the size counts as 0.
    if (room && room->Owner == c.PlayerId && room->HasCapacityFor(size) && room->StoreObject(crate)) {
        PlayWorkerSample(c, kSampleStored);
        return SetState(kStateFindWork);
    }
    // Reached when the room is missing, foreign, full or refuses the crate. The drag has already
    // ended, so carrying is started afresh.
    return ImpStartCarryingCrate(crate);
}

// States 34 and 36: at the crate for a trap or a door blueprint.
int32_t CState::ImpPickUpCrate(uint32_t kind, int32_t arrival)
{
    // Creature and World are used unchecked here; states 34 and 36 test both before calling.
    CCreature& c = *Creature;
    MapElement* under = World->GetMapElementAtPoint(c.Position);
    CObject* chosen = nullptr;
    if (under) {
        WalkTagList<CThing>(under->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            CObject* object = TagCast<CObject>(thing);
            if (chosen || !IsCrate(object) || object->KindU32(objectdata::kCrateType) != kind ||
                object->KindU8(objectdata::kCrateTypeId) != ImpTaskSurface)
                return;
            // The second leg is requested during the search, so a crate is chosen only if the walk
            // to the blueprint was accepted. Otherwise the next matching crate on the tile gets a
            // try.
            if (ImpMoveTo(TileCentre(ImpTaskPositionX, ImpTaskPositionY), arrival, kMoveCarry, 0))
                chosen = object;
        });
    }
    if (!chosen) {
        // The crate is gone or the blueprint can't be reached, so the task itself is removed. The
        // blueprint stays, and a later search can add a task for it again.
        if (TaskStack* tasks = ImpTasks())
            tasks->RemoveTaskById(ImpTaskID);
        return SetState(kStateFindWork);
    }
    CRoom* room = under->GetRoom();
    // A stored crate must leave its room's keeping before it is dragged away. One lying loose on
    // the floor fails the RoomId test and is skipped. under can't be null here, since chosen is
    // set only when it exists.
    if (room && chosen->RoomId == room->TagId)
        room->ReleaseObject(chosen);
    chosen->RenderInfo.Advance();
    c.StartDragging(chosen->TagId);
    return 1;
}

template <>
int32_t CState::spJobState<34>()
{
    return Creature && World ? ImpPickUpCrate(kCrateKindTrap, kStateAtTrap) : 0;
}

template <>
int32_t CState::spJobState<36>()
{
    return Creature && World ? ImpPickUpCrate(kCrateKindDoor, kStateAtDoor) : 0;
}

// State 35: the crate at its trap blueprint arms the trap.
template <>
int32_t CState::spJobState<35>()
{
    if (!Creature || !World || Creature->DraggingId == 0)
        return 0;
    CCreature& c = *Creature;
    CObject* crate = LiveOfTag<CObject>(c.DraggingId);
    c.StopDragging();
    CPlayer* owner = c.GetOwner();
    if (owner && IsCrate(crate) && crate->KindU32(objectdata::kCrateType) == kCrateKindTrap) {
        CTrap* armed = nullptr;
        WalkTagList<CThing>(owner->ThingsOwnedList[kThingTrap], &CThing::PlayerNode, [&](CThing* thing) {
            CTrap* trap = TagCast<CTrap>(thing);
            // The job's position is in tiles while the trap's is in world units, hence the shift.
            // Blueprint, tile and crate type must all agree, because the trap may have changed
            // while the crate was on its way.
            if (!armed && trap && trap->Blueprint && (trap->Position.x >> 12) == ImpTaskPositionX &&
                (trap->Position.y >> 12) == ImpTaskPositionY && trap->TypeData &&
                trap->TypeData->CrateObjectType == crate->KindU8(objectdata::kCrateTypeId))
                armed = trap;
        });
        if (armed) {
            // The crate is used up only when a trap was matched; otherwise it is left undragged
            // where it is.
            crate->Kill();
            CTrap::Arm(armed);
            PlayWorkerSample(c, kSampleTrapArmed);
            owner->Blueprints.Remove(armed->TagId);
        }
    }
    // The task is removed whether or not a trap was armed, so a failed delivery doesn't leave it
    // held by this worker.
    if (TaskStack* tasks = ImpTasks())
        tasks->RemoveTaskById(ImpTaskID);
    return SetState(kStateFindWork);
}

// State 37: the crate at its door blueprint builds the door.
template <>
int32_t CState::spJobState<37>()
{
    if (!Creature || !World || Creature->DraggingId == 0)
        return 0;
    CCreature& c = *Creature;
    CObject* crate = LiveOfTag<CObject>(c.DraggingId);
    c.StopDragging();
    CPlayer* owner = c.GetOwner();
    if (owner && IsCrate(crate) && crate->KindU32(objectdata::kCrateType) == kCrateKindDoor) {
        CDoor* built = nullptr;
        // Same matching as for traps, over the player's doors: the first blueprint on the recorded
        // tile that takes this crate type.
        WalkTagList<CThing>(owner->ThingsOwnedList[kThingDoor], &CThing::PlayerNode, [&](CThing* thing) {
            CDoor* door = TagCast<CDoor>(thing);
            if (!built && door && door->Blueprint && (door->Position.x >> 12) == ImpTaskPositionX &&
                (door->Position.y >> 12) == ImpTaskPositionY && door->TypeData &&
                door->TypeData->CrateObjectType == crate->KindU8(objectdata::kCrateTypeId))
                built = door;
        });
        if (built) {
            crate->Kill();
            PlayWorkerSample(c, kSampleDoorBuilt);
            // Clearing the blueprint mark turns the plan into a door, and removing its tag from
            // the list keeps the blueprint searches from meeting it again.
            CDoor::SetBlueprint(built, 0);
            owner->Blueprints.Remove(built->TagId);
            // For door types with this flag, the engine message and the map's door flag are set
            // together, both with 1 and for the same tile, so the two agree.
            if (built->TypeData->Flags & kDoorFlagHidden) {
                GameMessage message;
                message.Id = kMessageDoorOnTile;
                message.Param1 = PackTileWord(ImpTaskPositionX, ImpTaskPositionY);
                message.Param2 = 1;
                message.Param3 = built->PlayerId;
                World->SendEngineMessage(message);
                World->Map.SetDoorFlag(ImpTaskPositionX, ImpTaskPositionY, 1);
            }
        }
    }
    if (TaskStack* tasks = ImpTasks())
        tasks->RemoveTaskById(ImpTaskID);
    return SetState(kStateFindWork);
}
