// The player's instances: the hand's short timed actions (pick up a
// creature, an object or a dead body, drop, slap a creature or an object).
// One runs at a time; the player's update advances it once a turn. A pick-up
// takes the thing into the hand when its one turn has passed, so that the
// hand's animation and the world agree.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn;
// durations in game turns.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/things/DeadBody.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "sound/SoundSystem.h"

namespace {

constexpr int32_t kInstanceCount = 7;   // types 0..6
constexpr int32_t kEffectPickUp = 117;
constexpr int32_t kEffectHeight = 4096;
constexpr int32_t kDropHeight = 8192;
constexpr int32_t kObjectStatePickedUp = 22;
constexpr int32_t kSamplePickUp = 195;
constexpr uint8_t kRoomTreasury = 1;
constexpr uint8_t kRoomHeart = 5;
constexpr uint8_t kRoomWorkshop = 10;
constexpr uint32_t kObjectTypeShowsValue = 0x40;

using StartHandler = int32_t (CPlayer::*)();

struct InstanceDescriptor {
    StartHandler Start;
    StartHandler Process;
    StartHandler End;
    uint8_t Duration;        // game turns; 0 = until the process handler gives up
    uint8_t Interruptible;   // 1: a new instance may end it early
    int32_t Type;
};

const InstanceDescriptor kInstances[kInstanceCount] = {
    {nullptr, nullptr, nullptr, 0, 1, 0},
    {&CPlayer::StartPickUpCreature, nullptr, &CPlayer::TakeIntoHand, 1, 1, 1},
    {&CPlayer::StartPickUpObject, nullptr, &CPlayer::TakeIntoHand, 1, 1, 2},
    {&CPlayer::StartPickUpDeadBody, nullptr, &CPlayer::TakeIntoHand, 1, 1, 3},
    {&CPlayer::StartDrop, nullptr, nullptr, 3, 1, 4},
    {&CPlayer::StartSlapCreature, nullptr, nullptr, 3, 1, 5},
    {&CPlayer::StartSlapObject, nullptr, nullptr, 3, 1, 6},
};

// A saved game may hold any value: a type outside the table runs nothing.
const InstanceDescriptor* DescriptorOf(int32_t type)
{
    return type >= 0 && type < kInstanceCount ? &kInstances[type] : nullptr;
}

// The thing of a tag when the tag is alive and names a thing (tags of
// rooms and players share the table).
CThing* LiveThingOfTag(int32_t tag)
{
    if (tag <= 0 || tag > 0xFFFF || !IsTagAlive(uint16_t(tag)))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type >= 0 && thing->Type < kThingKindCount ? thing : nullptr;
}

template <class T>
T* LiveThingOfKind(int32_t tag, int32_t kind)
{
    CThing* thing = LiveThingOfTag(tag);
    return thing && thing->Type == kind && !thing->IsDead() ? static_cast<T*>(thing) : nullptr;
}

CRoom* LiveRoomOfTag(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    return TagCast<CRoom>(ThingTagTable[tag]);
}

int32_t CurrentTurn()
{
    const CWorld* world = GetCurrentWorld();
    return world ? int32_t(world->GetGameTurn()) : 0;
}

// The thing kind each pick-up expects of Data1.
int32_t PickUpKind(int32_t type)
{
    switch (type) {
    case 1:
        return kThingCreature;
    case 2:
        return kThingObject;
    case 3:
        return kThingDeadBody;
    default:
        return -1;
    }
}

} // namespace

int32_t CPlayer::StartInstance(int32_t type, int32_t data1, int32_t data2, int32_t data3)
{
    const InstanceDescriptor* descriptor = DescriptorOf(type);
    if (!descriptor)
        return 0;
    if (Instance.Type != 0 && !EndInstance())
        return 0;
    Instance.Data1 = data1;
    Instance.Data2 = data2;
    Instance.Data3 = data3;
    // The start handler sees Type 0: the old instance has ended.
    if (descriptor->Start && !(this->*descriptor->Start)()) {
        ClearInstance();
        return 0;
    }
    Instance.Type = type;
    Instance.StartTime = CurrentTurn();
    return 1;
}

int32_t CPlayer::ProcessInstance()
{
    if (Instance.Type == 0)
        return 1;
    const InstanceDescriptor* descriptor = DescriptorOf(Instance.Type);
    if (!descriptor) {
        ClearInstance();
        return 1;
    }
    if (descriptor->Duration > 0) {
        if (int64_t(CurrentTurn()) - Instance.StartTime < descriptor->Duration)
            return descriptor->Process ? (this->*descriptor->Process)() : 1;
    } else if (descriptor->Process && (this->*descriptor->Process)()) {
        return 1;
    }
    if (descriptor->End)
        (this->*descriptor->End)();
    ClearInstance();
    return 1;
}

int32_t CPlayer::EndInstance()
{
    const InstanceDescriptor* descriptor = DescriptorOf(Instance.Type);
    if (descriptor && !descriptor->Interruptible)
        return 0;
    if (descriptor && descriptor->End)
        (this->*descriptor->End)();
    ClearInstance();
    return 1;
}

// ---------------------------------------------------------------------------
// Handlers.

int32_t CPlayer::StartPickUpCreature()
{
    CCreature* creature = LiveThingOfKind<CCreature>(Instance.Data1, kThingCreature);
    if (!creature || !TakeCreatureInHand(creature))
        return 0;
    if (CWorld* world = GetCurrentWorld()) {
        const CFixedVector at{creature->Position.x, creature->Position.y, kEffectHeight};
        world->CreateEffectAt(kEffectPickUp, TagId, at, 0, nullptr);
    }
    creature->Pilot.Stop(creature);
    creature->ForceVelocity = CFixedVector{};
    return 1;
}

int32_t CPlayer::StartPickUpObject()
{
    CObject* object = LiveThingOfKind<CObject>(Instance.Data1, kThingObject);
    if (!object)
        return 0;
    if (object->GetState() != kObjectStatePickedUp)
        object->SetState(kObjectStatePickedUp);
    object->ObjectFlagWord |= kObjectInHand;
    if (CRoom* room = LiveRoomOfTag(object->RoomId)) {
        const int32_t gold = object->GoldHeld;
        room->RemoveObject(object);
        if (room->TypeId == kRoomTreasury || room->TypeId == kRoomHeart) {
            // The pile leaves the room's gold and the player's money.
            room->SetGoldTally(int32_t(int64_t(room->GetGoldTally()) - gold));
            AddMoney(-gold, 1, 0, 0);
        } else if (room->TypeId == kRoomWorkshop) {
            // The crates left close up on their places; the crate's look
            // moves on.
            room->ArrangeCrates();
            object->RenderInfo.Advance();
        }
    }
    CWorld* world = GetCurrentWorld();
    if (world && (object->TypeFlags() & kObjectTypeShowsValue) && !IsThingInHand(object->TagId))
        world->ShowValueEffect(TagId, object->Position, object->GoldHeld, 0);
    if (object->TypeData)
        if (CSoundSystemInterface* sound = GetSoundSystem()) {
            const int32_t point[3] = {object->Position.x, object->Position.y, object->Position.z};
            object->SoundHandle = sound->PlaySoundAt(object->SoundHandle, object->TypeData->SoundBank, kSamplePickUp, point);
        }
    return 1;
}

int32_t CPlayer::StartPickUpDeadBody()
{
    CDeadBody* body = LiveThingOfKind<CDeadBody>(Instance.Data1, kThingDeadBody);
    if (!body)
        return 0;
    if (CRoom* room = LiveRoomOfTag(body->RoomId))
        room->RemoveDeadBody(body);
    return 1;
}

int32_t CPlayer::TakeIntoHand()
{
    // A saved instance may name anything: only a live thing of the kind the
    // pick-up expects is taken.
    const int32_t kind = PickUpKind(Instance.Type);
    CThing* thing = LiveThingOfTag(Instance.Data1);
    if (!thing || thing->Type != kind || thing->IsDead())
        return 0;
    return AddThingToHand(1, thing->TagId);
}

int32_t CPlayer::StartDrop()
{
    const uint16_t under = uint16_t(uint32_t(Instance.Data3) & 0xFFFFu);
    const int32_t angle = int32_t((uint32_t(Instance.Data3) >> 16) & 0x7FFu);
    CFixedVector point{Instance.Data1, Instance.Data2, kDropHeight};
    if (CThing* thing = LiveThingOfTag(under)) {
        point.x = thing->Position.x;
        point.y = thing->Position.y;
    }
    // A point off the map refuses the drop (the hand keeps its things).
    CWorld* world = GetCurrentWorld();
    if (!world || !world->IsPointOnMap(point))
        return 0;
    DropThingFromHand(point, angle);
    return 1;
}

int32_t CPlayer::StartSlapCreature()
{
    CCreature* creature = LiveThingOfKind<CCreature>(Instance.Data1, kThingCreature);
    if (!creature)
        return 0;
    creature->Slap(Instance.Data2, TagId);
    return 1;
}

int32_t CPlayer::StartSlapObject()
{
    CThing* thing = LiveThingOfTag(Instance.Data1);
    if (!thing || thing->Type != kThingObject || thing->PlayerId != TagId)
        return 0;
    static_cast<CObject*>(thing)->Slap(Instance.Data2);
    return 1;
}
