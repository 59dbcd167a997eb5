#include "game/things/ThingManager.h"

#include <new>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/things/ActionPoint.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/EffectGenerator.h"
#include "game/things/Object.h"
#include "game/things/Trap.h"
#include "game/world/World.h"
#include "library/Log.h"

namespace {
ThingManager* g_thingManager = nullptr;
} // namespace

ThingManager* GetThingManager()
{
    return g_thingManager;
}

// One preallocated creature: raw storage that a creature is constructed in
// when the pool hands it out, so that a free slot holds no tag.
struct ThingManager::CreatureSlot {
    alignas(CCreature) unsigned char Storage[sizeof(CCreature)];
};

ThingManager::ThingManager() = default;

ThingManager::~ThingManager()
{
    Shutdown();
}

int32_t ThingManager::Init(CWorld* world)
{
    Shutdown();
    m_pool.reset(new (std::nothrow) CreatureSlot[kCreaturePoolSize]);
    if (!m_pool)
        return 0;
    // The free list hands out slot 0 first.
    for (int32_t i = 0; i < kCreaturePoolSize; ++i)
        m_freeSlots[i] = kCreaturePoolSize - 1 - i;
    m_freeCreatureCount = kCreaturePoolSize;
    World = world;
    g_thingManager = this;
    SetCurrentWorld(world);
    return 1;
}

void ThingManager::Shutdown()
{
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        while (ThingsList[kind] != 0) {
            CThing* thing = dynamic_cast<CThing*>(ThingTagTable[ThingsList[kind]]);
            if (!thing) {
                // A head naming something that is no thing: drop the list.
                ThingsList[kind] = 0;
                break;
            }
            DestroyThing(thing);
        }
        NumberOfThings[kind] = 0;
    }
    m_pool.reset();
    m_freeCreatureCount = 0;
    if (g_thingManager == this)
        g_thingManager = nullptr;
    World = nullptr;
}

void ThingManager::ProcessTurn()
{
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        WalkTagList<CThing>(ThingsList[kind], &CThing::TypeNode, [](CThing* thing) {
            if (!thing->Process())
                thing->Kill();
        });
    }
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        WalkTagList<CThing>(ThingsList[kind], &CThing::TypeNode, [this](CThing* thing) {
            if (thing->IsDead() && thing->Remove())
                DestroyThing(thing);
        });
    }
}

int32_t ThingManager::RemoveAll()
{
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        while (ThingsList[kind] != 0) {
            CThing* thing = dynamic_cast<CThing*>(ThingTagTable[ThingsList[kind]]);
            if (!thing || !thing->Remove())
                return 0;
            DestroyThing(thing);
        }
    }
    return 1;
}

int32_t ThingManager::RestoreLinks()
{
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        for (CTag* tag = ThingTagTable[ThingsList[kind]]; tag;) {
            CThing* thing = static_cast<CThing*>(tag);
            if (!thing->RestoreLinks())
                return 0;
            tag = ThingTagTable[thing->TypeNode.Next];
        }
    }
    return 1;
}

uint32_t ThingManager::GetChecksum()
{
    uint32_t sum = 0;
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        sum += uint32_t(NumberOfThings[kind]);
        sum += ThingsList[kind];
        WalkTagList<CThing>(ThingsList[kind], &CThing::TypeNode, [&sum](CThing* thing) { sum += thing->GetChecksum(); });
    }
    return sum;
}

void ThingManager::Dump()
{
    LogMessage("  ThingManager:\n");
    for (int32_t kind = 0; kind < kThingKindCount; ++kind)
        LogMessage("    ThingsList[%d] %d (%d)\n", kind, ThingsList[kind], NumberOfThings[kind]);
}

// The things block of saved games is empty until its issue fills it: saves
// and loads go through with nothing of it written or read.
int32_t ThingManager::Save(FileSystem::QvFile*)
{
    return 1;
}

int32_t ThingManager::Load(FileSystem::QvFile*)
{
    return 1;
}

void ThingManager::Link(CThing* thing, uint16_t owner)
{
    InsertTagListHead(ThingsList[thing->Type], thing, &CThing::TypeNode);
    ++NumberOfThings[thing->Type];
    thing->PlayerId = owner;
    if (owner != 0 && IsTagAlive(owner)) {
        if (CPlayer* player = dynamic_cast<CPlayer*>(ThingTagTable[owner])) {
            InsertTagListHead(player->ThingsOwnedList[thing->Type], thing, &CThing::PlayerNode);
            ++player->TotalNumberOfOwnedThings[thing->Type];
        }
    }
}

void ThingManager::Unlink(CThing* thing)
{
    if (thing->Type < 0 || thing->Type >= kThingKindCount)
        return;
    RemoveFromTagList(ThingsList[thing->Type], thing, &CThing::TypeNode);
    --NumberOfThings[thing->Type];
    if (thing->PlayerId != 0 && IsTagAlive(thing->PlayerId)) {
        if (CPlayer* player = dynamic_cast<CPlayer*>(ThingTagTable[thing->PlayerId])) {
            RemoveFromTagList(player->ThingsOwnedList[thing->Type], thing, &CThing::PlayerNode);
            --player->TotalNumberOfOwnedThings[thing->Type];
        }
    }
    thing->Type = kThingInNoList;
}

bool ThingManager::IsPoolCreature(const CThing* thing) const
{
    if (!m_pool)
        return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(thing);
    const unsigned char* first = m_pool[0].Storage;
    const unsigned char* end = first + sizeof(CreatureSlot) * kCreaturePoolSize;
    return p >= first && p < end;
}

CCreature* ThingManager::TakeCreatureSlot()
{
    if (m_freeCreatureCount == 0 || !m_pool)
        return nullptr;
    int32_t slot = m_freeSlots[--m_freeCreatureCount];
    return new (m_pool[slot].Storage) CCreature();
}

void ThingManager::ReturnCreatureSlot(CCreature* creature)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(creature);
    int32_t slot = int32_t((p - m_pool[0].Storage) / ptrdiff_t(sizeof(CreatureSlot)));
    creature->~CCreature();
    m_freeSlots[m_freeCreatureCount++] = slot;
}

void ThingManager::DestroyThing(CThing* thing)
{
    if (!thing)
        return;
    Unlink(thing);
    if (IsPoolCreature(thing))
        ReturnCreatureSlot(static_cast<CCreature*>(thing));
    else
        delete thing;
}

namespace {

// Constructs a thing of type T when a tag is free; null otherwise or when
// the tag table refused it.
template <class T>
T* ConstructTagged()
{
    if (ThingTagFreeCount <= 0)
        return nullptr;
    T* thing = new (std::nothrow) T();
    if (thing && thing->TagId == 0) {
        delete thing;
        return nullptr;
    }
    return thing;
}

} // namespace

int32_t ThingManager::NewCreature(uint8_t typeId, uint16_t owner, const CFixedVector& position, CCreature** out)
{
    if (out)
        *out = nullptr;
    if (!World || ThingTagFreeCount <= 0)
        return 0;
    CreatureTypeData* type = World->GetCreatureTypeByBaseId(typeId);
    if (!type)
        return 0;
    CCreature* creature = TakeCreatureSlot();
    if (!creature)
        return 0;
    if (creature->TagId == 0) {
        ReturnCreatureSlot(creature);
        return 0;
    }
    creature->TypeId = typeId;
    creature->TypeData = type;
    creature->Level = 1;
    creature->Position = position;
    Link(creature, owner);
    if (out)
        *out = creature;
    return 1;
}

int32_t ThingManager::CreateObject(uint8_t typeId, uint16_t owner, const CFixedVector& position, CObject** out)
{
    if (out)
        *out = nullptr;
    if (!World || !World->HasObjectType(typeId))
        return 0;
    CObject* object = ConstructTagged<CObject>();
    if (!object)
        return 0;
    object->TypeId = typeId;
    object->TypeData = World->GetObjectType(typeId);
    object->Position = position;
    Link(object, owner);
    if (out)
        *out = object;
    return 1;
}

int32_t ThingManager::CreateDoor(uint8_t typeId, uint16_t owner, const CFixedVector& position, int32_t orientation,
                                 CDoor** out)
{
    if (out)
        *out = nullptr;
    if (!World || !World->HasDoorType(typeId))
        return 0;
    CDoor* door = ConstructTagged<CDoor>();
    if (!door)
        return 0;
    door->TypeId = typeId;
    door->TypeData = World->GetDoorType(typeId);
    door->Orientation = uint8_t(orientation);
    door->Position = position;
    Link(door, owner);
    if (out)
        *out = door;
    return 1;
}

int32_t ThingManager::CreateTrap(uint8_t typeId, uint16_t owner, const CFixedVector& position, CTrap** out)
{
    if (out)
        *out = nullptr;
    if (!World || !World->HasTrapType(typeId))
        return 0;
    CTrap* trap = ConstructTagged<CTrap>();
    if (!trap)
        return 0;
    trap->TypeId = typeId;
    trap->TypeData = World->GetTrapType(typeId);
    trap->Position = position;
    Link(trap, owner);
    if (out)
        *out = trap;
    return 1;
}

int32_t ThingManager::CreateEffectGenerator(uint8_t id, const CFixedVector& position, int32_t width, int32_t height,
                                            CEffectGenerator** out)
{
    if (out)
        *out = nullptr;
    CEffectGenerator* generator = ConstructTagged<CEffectGenerator>();
    if (!generator)
        return 0;
    generator->Id = id;
    generator->Position = position;
    generator->Width = uint8_t(width);
    generator->Height = uint8_t(height);
    Link(generator, 0);
    if (out)
        *out = generator;
    return 1;
}

int32_t ThingManager::CreateActionPoint(uint8_t id, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                                        CActionPoint** out)
{
    if (out)
        *out = nullptr;
    CActionPoint* point = ConstructTagged<CActionPoint>();
    if (!point)
        return 0;
    point->Id = id;
    point->X1 = x1;
    point->Y1 = y1;
    point->X2 = x2;
    point->Y2 = y2;
    point->Position.SetTileCorner(x1, y1);
    Link(point, 0);
    if (out)
        *out = point;
    return 1;
}

int32_t ThingManager::CreateDeadBody(uint8_t creatureTypeId, const CFixedVector& position, uint16_t angle,
                                     uint16_t owner, uint8_t level, CDeadBody** out)
{
    if (out)
        *out = nullptr;
    CDeadBody* body = ConstructTagged<CDeadBody>();
    if (!body)
        return 0;
    body->CreatureTypeId = creatureTypeId;
    body->Level = level;
    body->Angle = angle;
    body->Position = position;
    Link(body, owner);
    if (out)
        *out = body;
    return 1;
}
