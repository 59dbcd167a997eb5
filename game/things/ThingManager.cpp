/*
 * Creates, runs, destroys, saves and loads the things of the game, which fall into eight kinds.
 * Creatures come from a fixed pool whose members keep their tags and wait on a free list while out
 * of play; the other kinds are constructed in one heap and take a tag at construction. Things in
 * play hang on one list per kind, linked by tag, and the turn, the checksum, the save and the
 * shutdown walk those lists, while the counters are raised by the creators and lowered by the
 * destroyers. Init must succeed before anything can be created. Loading makes each thing under its
 * saved tag, and RestoreLinks is a separate step for afterwards.
 */
#include "game/things/ThingManager.h"

#include <algorithm>
#include <new>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/things/ActionPoint.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/EffectGenerator.h"
#include "game/things/Object.h"
#include "game/things/Shot.h"
#include "game/things/ThingMapAccess.h"
#include "game/things/Trap.h"
#include "game/world/Map.h"
#include "game/world/World.h"
#include "game/world/TagSerial.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"

namespace {

// The manager in use: set by Init and cleared by Shutdown, so GetThingManager returns null outside
// that span and callers must test for it.
ThingManager* g_thingManager = nullptr;

// The counter of each kind (kind order to counter order).
constexpr int32_t kCounterOfKind[kThingKindCount] = {
    kCounterCreatures, kCounterShots,        kCounterObjects,    kCounterTraps,
    kCounterDoors,     kCounterActionPoints, kCounterDeadBodies, kCounterEffectGenerators,
};

// Indexed by kind, in the same order as kCounterOfKind. A new kind needs an entry at the same
// place in both tables.
const char* const kKindNames[kThingKindCount] = {
    "creature", "shot", "object", "trap", "door", "action point", "dead body", "effect generator",
};

// A list never holds more members than there are tags, which bounds every
// walk of a damaged chain.
constexpr int32_t kWalkLimit = kTagTableSize;

// Gives null for tag 0 and for a tag no longer alive. The walks below take that null as the end of
// the list, so a broken link cuts a walk short and no dead entry is followed.
CThing* ThingOfTag(uint16_t tag)
{
    return tag != 0 && IsTagAlive(tag) ? TagCast<CThing>(ThingTagTable[tag]) : nullptr;
}

// 0, or a player the level made live (on the player manager's list).
bool IsLivePlayerOrNone(CWorld* world, uint16_t tag)
{
    if (tag == 0)
        return true;
    // Without a world no player can be confirmed, so just tag 0 passes.
    if (!world)
        return false;
    bool found = false;
    WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode,
                         [&](CPlayer* player) { found = found || player->TagId == tag; });
    return found;
}

// Returns 1 when all count bytes were read, else 0. The result code that FileReadExact stores is
// dropped, so callers learn that the read failed but not why.
int32_t ReadExact(FileSystem::QvFile* file, uint8_t* buffer, int32_t count)
{
    int32_t result = 0;
    return FileReadExact(&result, file, buffer, count) == 1 ? 1 : 0;
}

// Every heap kind keeps the 8-byte alignment that the heap's 8k + 4
// requests give its blocks.
static_assert(alignof(CObject) <= 8 && alignof(CDoor) <= 8 && alignof(CTrap) <= 8 && alignof(CShot) <= 8 &&
                  alignof(CDeadBody) <= 8 && alignof(CActionPoint) <= 8 && alignof(CEffectGenerator) <= 8,
              "heap things need at most 8-byte alignment");

} // namespace

ThingManager* GetThingManager()
{
    return g_thingManager;
}

// The result is at least 1, also while there are no globals, so callers can multiply or divide by
// it without a test of their own.
int32_t GetTurnsPerSecond()
{
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t turns = globals ? globals->GameTicksPerSecond() : 0;
    return turns >= 1 ? turns : 1;
}

// Gives -1 for a number that is no kind, which callers must test before they index Counters with
// it.
int32_t CounterOfKind(int32_t kind)
{
    return kind >= 0 && kind < kThingKindCount ? kCounterOfKind[kind] : -1;
}

// Sizes the heap for twice kOtherThingLimit blocks, each as large as the largest kind plus its
// header. With a largest request of 100 bytes a block counts as 112. A new heap kind must join the
// list in std::max, or its blocks could be larger than the estimate allows for.
size_t ThingManager::HeapSize()
{
    constexpr size_t kHeader = 12;
    const size_t largest = std::max({HeapRequestSize<CObject>(), HeapRequestSize<CDoor>(), HeapRequestSize<CTrap>(),
                                     HeapRequestSize<CShot>(), HeapRequestSize<CDeadBody>(),
                                     HeapRequestSize<CActionPoint>(), HeapRequestSize<CEffectGenerator>()});
    const size_t size = 2 * size_t(kOtherThingLimit) * (largest + kHeader) + 2 * kHeader;
    return (size + 7) & ~size_t(7);
}

ThingManager::ThingManager() = default;

ThingManager::~ThingManager()
{
    Shutdown();
}

int32_t ThingManager::GetCount(int32_t kind) const
{
    const int32_t counter = CounterOfKind(kind);
    return counter < 0 ? 0 : Counters[counter];
}

// Starts from a clean state and can be called on a manager that is already open, since Shutdown
// runs first. Opened is set last, so the creators refuse to work until the pool, the heap and the
// tables are ready. On failure Shutdown releases what had been made, and 0 is returned.
int32_t ThingManager::Init(CWorld* world)
{
    Shutdown();
    g_thingManager = this;
    World = world;
    // The pointer to this manager and the current world are set before the pool is built, so both
    // are in place while the creatures are constructed.
    SetCurrentWorld(world);
    for (uint16_t& head : ThingsList)
        head = 0;
    FreeCreatureList = 0;
    for (int32_t& counter : Counters)
        counter = 0;
    // Each pool creature takes its tag now and keeps it for the game.
    CreaturePool.reset(new (std::nothrow) CCreature[kCreaturePoolSize]);
    // A creature whose construction got no tag could not be linked on the free list, which runs by
    // tags, so a single one without a tag makes Init fail.
    bool ok = CreaturePool != nullptr;
    for (int32_t i = 0; ok && i < kCreaturePoolSize; ++i)
        ok = CreaturePool[i].TagId != 0;
    if (ok)
        ok = ThingHeap.Create(HeapSize()) == 1;
    if (!ok) {
        LogMessage("ThingManager::Init: the creature pool or the thing heap could not be made\n");
        Shutdown();
        return 0;
    }
    BuildFreeCreatureList();
    CTrap::BuildTriggerTable();
    // The creature names of a language that has its own name file.
    LoadLocalizedCreatureNames();
    Opened = 1;
    return 1;
}

// Takes the things out of play first, because their memory lies in the pool and the heap released
// below. Init, its failure path and the destructor all call this, so it must also work on a
// manager that was not opened.
void ThingManager::Shutdown()
{
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        // Destroys the head until the list is empty. Reading the head afresh each time means that
        // no link of a destroyed thing is needed.
        for (int32_t guard = 0; ThingsList[kind] != 0 && guard < kWalkLimit; ++guard) {
            const uint16_t head = ThingsList[kind];
            CThing* thing = ThingOfTag(head);
            if (!thing)
                break;
            thing->Destroy();
            if (ThingsList[kind] == head)
                break;  // a thing that does not leave its list: drop the list
        }
        ThingsList[kind] = 0;
    }
    CreaturePool.reset();
    ThingHeap.Destroy();
    FreeCreatureList = 0;
    for (int32_t& counter : Counters)
        counter = 0;
    // Cleared just when it points to this manager, so that closing one manager does not unhook
    // another that has been opened since.
    if (g_thingManager == this)
        g_thingManager = nullptr;
    // The process-wide world pointer is shared with the player manager;
    // the world clears it when it detaches.
    World = nullptr;
    Opened = 0;
}

// Rebuilds the list from nothing and discards the old links, so no creature may be in play when it
// runs. Init calls it on a new pool, and RemoveAll after emptying the kind lists.
void ThingManager::BuildFreeCreatureList()
{
    FreeCreatureList = 0;
    if (!CreaturePool)
        return;
    // In array order, each at the head: the last of the array is handed
    // out first.
    for (int32_t i = 0; i < kCreaturePoolSize; ++i) {
        CCreature& creature = CreaturePool[i];
        creature.FreeNode = TagLink{};
        InsertTagListHead(FreeCreatureList, &creature, &CCreature::FreeNode);
    }
}

// Returns the pool creature behind a tag, or null. The address is checked against the pool's
// bounds, so a live tag that belongs to something else, such as a door or a player, is refused.
CCreature* ThingManager::GetPoolCreature(uint16_t tag) const
{
    if (!CreaturePool || tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CCreature* creature = TagCast<CCreature>(ThingTagTable[tag]);
    const CCreature* first = &CreaturePool[0];
    if (!creature || creature < first || creature >= first + kCreaturePoolSize)
        return nullptr;
    return creature;
}

// Decides from the links alone, without a walk. The head of the list has no Previous, so it is
// recognised by FreeCreatureList instead. This works because FreeNode is emptied whenever a
// creature leaves the list.
bool ThingManager::IsOnFreeCreatureList(const CCreature* creature) const
{
    // A pool creature out of play is in no kind list and on the free list.
    return creature && creature->Type == kThingInNoList &&
           (creature->FreeNode.Previous != 0 || FreeCreatureList == creature->TagId);
}

// --- Creators ---

int32_t ThingManager::NewCreature(uint8_t typeId, uint16_t player, const CFixedVector& position, CCreature** out)
{
    // Takes the head of the free list. If the list is empty the tag is 0, which GetPoolCreature
    // refuses, so the call returns 0.
    return CreateCreature(FreeCreatureList, typeId, player, position, out);
}

// Brings the pool creature named by poolTag into play. NewCreature passes the head of the free
// list, and the loader the tag from a saved record, which may stand anywhere in the list. The
// refusals come before the first change, so a call that returns 0 leaves the list and the counter
// as they were.
int32_t ThingManager::CreateCreature(uint16_t poolTag, uint8_t typeId, uint16_t player,
                                     const CFixedVector& position, CCreature** out)
{
    if (!Opened || !World)
        return 0;
    // By the base id; a saved creature of a substitute type names its own
    // id, which the record answers to as well.
    CreatureTypeData* type = World->GetCreatureTypeByBaseId(typeId);
    // For a substitute type with base id 5 and alternate id 40, both 5 and 40 lead to the same
    // record. An id found the second way is accepted just when it is that record's alternate id.
    if (!type) {
        type = World->GetCreatureType(typeId);
        if (type && !((type->TypeFlags & kCreatureTypeSubstitute) && type->AlternateTypeId == typeId))
            type = nullptr;
    }
    if (!type)
        return 0;
    // The creature is given the alternate id whenever its type is a substitute, so in the same
    // example a request for 5 also makes a 40. The world must have the id that is made, not just
    // the one asked for.
    const uint8_t made = (type->TypeFlags & kCreatureTypeSubstitute) ? type->AlternateTypeId : typeId;
    if (!World->HasCreatureType(made) || Counters[kCounterCreatures] >= kCreaturePoolSize)
        return 0;
    CCreature* creature = GetPoolCreature(poolTag);
    if (!IsOnFreeCreatureList(creature))
        return 0;
    // The creature leaves the free list before Init brings it into play, and its empty node then
    // tells IsOnFreeCreatureList that it is taken.
    RemoveFromTagList(FreeCreatureList, creature, &CCreature::FreeNode);
    creature->FreeNode = TagLink{};
    // The pool creature keeps its tag: a new serial tells presentation
    // that this is another creature.
    RenewTagSerial(creature->TagId);
    creature->TypeId = made;
    creature->Init(position, player, type);
    ++Counters[kCounterCreatures];
    if (out)
        *out = creature;
    return 1;
}

// Objects: the world must have the type and a tag must be free.
int32_t ThingManager::CreateObject(uint8_t typeId, uint16_t player, const CFixedVector& position, CObject** out)
{
    if (!Opened || !World || !World->HasObjectType(typeId))
        return 0;
    // No forced tag: the object takes whatever tag its construction gets. If there is no tag or no
    // memory, nothing has been counted or linked yet.
    CObject* object = ConstructInHeap<CObject>(false, 0);
    if (!object)
        return 0;
    object->TypeId = typeId;
    object->Init(position, player);
    ++Counters[kCounterObjects];
    if (out)
        *out = object;
    return 1;
}


int32_t ThingManager::CreateShot(uint8_t typeId, uint16_t player, const CFixedVector& position, uint16_t angle,
                                 CShot** out, int32_t extra)
{
    return MakeShot(false, 0, typeId, player, position, angle, out, extra);
}

// Shared by CreateShot, which lets the shot take a free tag, and the loader, which demands the
// saved tag. The type is checked before the heap is touched, so an unknown type costs no tag.
int32_t ThingManager::MakeShot(bool forced, uint16_t tag, uint8_t typeId, uint16_t player,
                               const CFixedVector& position, uint16_t angle, CShot** out, int32_t extra)
{
    if (!Opened || !World || !World->HasShotType(typeId))
        return 0;
    CShot* shot = ConstructInHeap<CShot>(forced, tag);
    if (!shot)
        return 0;
    shot->TypeId = typeId;
    shot->Init(position, angle, player, extra);
    ++Counters[kCounterShots];
    if (out)
        *out = shot;
    return 1;
}


// Allocates and constructs a thing of one heap kind, or returns null with nothing left behind.
// With forced set, the thing must end up under the given tag. The caller still has to set the type
// or id, call Init and raise the counter.
template <class T>
T* ThingManager::ConstructInHeap(bool forced, uint16_t tag)
{
    // Running out of tags is an ordinary refusal, found here before a block is allocated.
    if (!Opened || ThingTagFreeCount <= 0)
        return nullptr;
    void* block = ThingHeap.Alloc(HeapRequestSize<T>());
    if (!block)
        return nullptr;
    // The wanted tag reaches the constructor through these two globals, so they must be set
    // immediately before the construction.
    if (forced) {
        ThingTagForcedId = tag;
        ThingTagForcedFlag = 1;
    }
    T* thing = new (block) T();
    // The construction took the forced id or refused it: either way it is
    // no longer pending.
    ThingTagForcedFlag = 0;
    // A forced tag that could not be had, for instance because a live thing holds it, shows up as
    // a different TagId. Placement new does not own the block, so the destructor is called by hand
    // and the block freed separately.
    if (thing->TagId == 0 || (forced && thing->TagId != tag)) {
        thing->~T();
        ThingHeap.Free(block);
        return nullptr;
    }
    return thing;
}

// The plain creators of doors, traps and bodies call the Under variants without a forced tag; the
// loader calls those variants directly with the saved one.
int32_t ThingManager::CreateDoor(uint8_t typeId, uint16_t player, const CFixedVector& position, int32_t direction,
                                 CDoor** out)
{
    return CreateDoorUnder(false, 0, typeId, player, position, direction, out);
}

int32_t ThingManager::CreateTrap(uint8_t typeId, uint16_t player, const CFixedVector& position, CTrap** out)
{
    return CreateTrapUnder(false, 0, typeId, player, position, out);
}

int32_t ThingManager::CreateDeadBody(uint8_t creatureTypeId, const CFixedVector& position, uint16_t angle,
                                     uint16_t /*player*/, uint8_t level, CDeadBody** out)
{
    return CreateDeadBodyUnder(false, 0, creatureTypeId, position, angle, level, out);
}

// Opened is not tested here because ConstructInHeap does that.
int32_t ThingManager::CreateDoorUnder(bool forced, uint16_t tag, uint8_t typeId, uint16_t player,
                                      const CFixedVector& position, int32_t direction, CDoor** out)
{
    if (!World || !World->HasDoorType(typeId))
        return 0;
    CDoor* door = ConstructInHeap<CDoor>(forced, tag);
    if (!door)
        return 0;
    door->TypeId = typeId;
    // The door's Init is also told whether the tag was forced, which is the case just for a door
    // that is being loaded; a trap's Init gets no such sign.
    door->Init(position, player, direction, forced);
    ++Counters[kCounterDoors];
    if (out)
        *out = door;
    return 1;
}

int32_t ThingManager::CreateTrapUnder(bool forced, uint16_t tag, uint8_t typeId, uint16_t player,
                                      const CFixedVector& position, CTrap** out)
{
    if (!World || !World->HasTrapType(typeId))
        return 0;
    CTrap* trap = ConstructInHeap<CTrap>(forced, tag);
    if (!trap)
        return 0;
    trap->TypeId = typeId;
    trap->Init(player, position);
    ++Counters[kCounterTraps];
    if (out)
        *out = trap;
    return 1;
}

// The type is that of the creature the body came from, so it is looked up among the creature
// types. The level is passed on unchecked; the loader tests its range before it calls this.
int32_t ThingManager::CreateDeadBodyUnder(bool forced, uint16_t tag, uint8_t creatureTypeId,
                                          const CFixedVector& position, uint16_t angle, uint8_t level,
                                          CDeadBody** out)
{
    if (!World || !World->HasCreatureType(creatureTypeId))
        return 0;
    CDeadBody* body = ConstructInHeap<CDeadBody>(forced, tag);
    if (!body)
        return 0;
    body->CreatureTypeId = creatureTypeId;
    body->Init(position, angle, level);
    ++Counters[kCounterDeadBodies];
    if (out)
        *out = body;
    return 1;
}

// There is no type to look up, so the call fails just when ConstructInHeap does.
int32_t ThingManager::CreateActionPoint(uint8_t id, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                                        CActionPoint** out)
{
    CActionPoint* point = ConstructInHeap<CActionPoint>(false, 0);
    if (!point)
        return 0;
    point->Id = id;
    point->Init(x1, y1, x2, y2);
    ++Counters[kCounterActionPoints];
    if (out)
        *out = point;
    return 1;
}

// Like an action point, a generator has an id but no type that the world must know, so the heap
// and the tags are its sole limits.
int32_t ThingManager::CreateEffectGenerator(uint8_t id, const CFixedVector& position, int32_t width,
                                            int32_t height, CEffectGenerator** out)
{
    CEffectGenerator* generator = ConstructInHeap<CEffectGenerator>(false, 0);
    if (!generator)
        return 0;
    generator->Id = id;
    generator->Init(position, width, height);
    ++Counters[kCounterEffectGenerators];
    if (out)
        *out = generator;
    return 1;
}

// --- Destroyers ---

uint16_t ThingManager::DestroyCreature(uint16_t tag)
{
    CCreature* creature = GetPoolCreature(tag);
    if (!creature || creature->Type != kThingCreature) {
        LogMessage("ThingManager::DestroyCreature: tag %d names no creature in play\n", tag);
        return 0;
    }
    const uint16_t next = creature->Release();
    creature->FreeNode = TagLink{};
    // A saved game does not carry the free list's order: reading one
    // rebuilds the list in pool order (the last pool creature at the head,
    // BuildFreeCreatureList). The released creature therefore takes its
    // pool-order place rather than the head, so that a game read back hands
    // out the same pool creatures, and checksums the same head, as the game
    // that was saved.
    CCreature* after = nullptr;
    // The list runs from high to low pool places. With 9, 7 and 3 free, releasing 5 passes 9 and
    // 7, stops at 3 and leaves after at 7, so the order becomes 9, 7, 5, 3. Comparing addresses is
    // enough because the pool is one array.
    for (uint16_t tag = FreeCreatureList; tag != 0;) {
        CCreature* free = static_cast<CCreature*>(ThingTagTable[tag]);
        if (!free || free < creature)
            break;
        after = free;
        tag = free->FreeNode.Next;
    }
    if (!after) {
        InsertTagListHead(FreeCreatureList, creature, &CCreature::FreeNode);
    } else {
        // Both links of the released creature are filled while after still names the old
        // successor. Changing after's Next any earlier would lose the rest of the list.
        creature->FreeNode.Previous = after->TagId;
        creature->FreeNode.Next = after->FreeNode.Next;
        // At the tail Next is 0, so this test relies on entry 0 of the tag table being empty.
        if (CTag* following = ThingTagTable[after->FreeNode.Next])
            static_cast<CCreature*>(following)->FreeNode.Previous = creature->TagId;
        after->FreeNode.Next = creature->TagId;
    }
    --Counters[kCounterCreatures];
    return next;
}

// Shared by the seven heap kinds. A tag that is dead or belongs to another kind is logged and
// refused, so passing a trap's tag to DestroyDoor changes nothing.
template <class T>
uint16_t ThingManager::DestroyInHeap(uint16_t tag, int32_t kind)
{
    T* thing = TagCast<T>(ThingOfTag(tag));
    if (!thing || thing->Type != kind) {
        LogMessage("ThingManager: tag %d names no %s in play\n", tag, kKindNames[kind]);
        return 0;
    }
    // Release must come first: it yields the following tag while the thing still exists. After the
    // destructor and Free, the thing must not be read again.
    const uint16_t next = thing->Release();
    thing->~T();
    ThingHeap.Free(thing);
    --Counters[kCounterOfKind[kind]];
    return next;
}

// This and the destroyers below return the tag that came next in the kind list, or 0 at its end or
// on failure.
uint16_t ThingManager::DestroyObject(uint16_t tag)
{
    return DestroyInHeap<CObject>(tag, kThingObject);
}

uint16_t ThingManager::DestroyDoor(uint16_t tag)
{
    return DestroyInHeap<CDoor>(tag, kThingDoor);
}

uint16_t ThingManager::DestroyTrap(uint16_t tag)
{
    return DestroyInHeap<CTrap>(tag, kThingTrap);
}

uint16_t ThingManager::DestroyShot(uint16_t tag)
{
    return DestroyInHeap<CShot>(tag, kThingShot);
}

uint16_t ThingManager::DestroyActionPoint(uint16_t tag)
{
    return DestroyInHeap<CActionPoint>(tag, kThingActionPoint);
}

uint16_t ThingManager::DestroyDeadBody(uint16_t tag)
{
    return DestroyInHeap<CDeadBody>(tag, kThingDeadBody);
}

uint16_t ThingManager::DestroyEffectGenerator(uint16_t tag)
{
    return DestroyInHeap<CEffectGenerator>(tag, kThingEffectGenerator);
}

// Accepts null, and leaves alone a thing whose Type is no kind number.
void ThingManager::DestroyThing(CThing* thing)
{
    if (thing && thing->Type >= 0 && thing->Type < kThingKindCount)
        thing->Destroy();
}

// --- The turn ---

int32_t ThingManager::ProcessTurn()
{
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        uint16_t tag = ThingsList[kind];
        for (int32_t guard = 0; tag != 0 && guard < kWalkLimit; ++guard) {
            CThing* thing = ThingOfTag(tag);
            if (!thing)
                break;
            if (!thing->Process())
                thing->Kill();
            // The next tag is read after the call: a thing created or
            // destroyed by this one has already repaired the links.
            if (ThingTagTable[tag] != thing || thing->Type != kind) {
                LogMessage("ThingManager::ProcessTurn: %s %d left its list during its own turn\n", kKindNames[kind],
                           tag);
                break;
            }
            tag = thing->TypeNode.Next;
        }
    }
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        uint16_t tag = ThingsList[kind];
        for (int32_t guard = 0; tag != 0 && guard < kWalkLimit; ++guard) {
            CThing* thing = ThingOfTag(tag);
            if (!thing)
                break;
            // Destroy returns the following tag, because the links of the destroyed thing can no
            // longer be read.
            tag = thing->IsDead() ? thing->Destroy() : thing->TypeNode.Next;
        }
    }
    return 1;
}

// Empties the kind lists but keeps the manager open, unlike Shutdown, so the pool and the heap
// remain for new things. It stops with 0 at the first thing that cannot be removed, and then the
// free list and the creature counter are left untouched.
int32_t ThingManager::RemoveAll()
{
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        for (int32_t guard = 0; ThingsList[kind] != 0 && guard < kWalkLimit; ++guard) {
            const uint16_t head = ThingsList[kind];
            CThing* thing = ThingOfTag(head);
            if (!thing || !thing->Remove() || ThingsList[kind] == head) {
                LogMessage("ThingManager::RemoveAll: %s %d could not be removed\n", kKindNames[kind], head);
                return 0;
            }
        }
    }
    // With the kind lists empty the whole pool is out of play, so the free list can be rebuilt in
    // pool order, and the creature counter must go to 0 with it.
    BuildFreeCreatureList();
    Counters[kCounterCreatures] = 0;
    return 1;
}

// Meant to follow a complete Load, which does not call it: by then a thing can find others that
// stood later in the file. It stops at the first thing that fails, and the tile lists are then not
// sorted.
int32_t ThingManager::RestoreLinks()
{
    for (const ThingSection& section : kThingSections) {
        uint16_t tag = ThingsList[section.Kind];
        for (int32_t guard = 0; tag != 0 && guard < kWalkLimit; ++guard) {
            CThing* thing = ThingOfTag(tag);
            if (!thing)
                break;
            if (!thing->RestoreLinks())
                return 0;
            tag = thing->TypeNode.Next;
        }
    }
    // Comes last, so that it sorts the tile lists as they stand once the things have restored
    // their links.
    SortTileLists();
    return 1;
}

// Reaches the tiles through the things standing on them, so empty tiles cost nothing. The position
// shifted by 12 gives the tile: x = 10000 lies on tile 2.
void ThingManager::SortTileLists()
{
    if (!thingmap::OpenMap())
        return;
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        uint16_t tag = ThingsList[kind];
        for (int32_t guard = 0; tag != 0 && guard < kWalkLimit; ++guard) {
            CThing* thing = ThingOfTag(tag);
            if (!thing)
                break;
            if (thing->MapWhoType == kMapWhoOnTile && thingmap::IsOnMap(thing->Position)) {
                MapElement* tile = thingmap::OpenMap()->GetMapElement(uint32_t(thing->Position.x >> 12),
                                                                      uint32_t(thing->Position.y >> 12));
                // Only a list that something joined out of order since it was
                // last sorted can be out of order.
                if (tile && !tile->ThingListSorted && SortTileList(tile->MapWhoHead))
                    tile->ThingListSorted = 1;
            }
            tag = thing->TypeNode.Next;
        }
    }
}

// Puts the things of one tile in ascending tag order, so that 7, 3, 5 becomes 3, 5, 7. Returns
// whether the list is known to be whole and in order.
bool ThingManager::SortTileList(uint16_t& head)
{
    // Most tiles hold one thing, or are already in order: only look.
    bool sorted = true;
    int32_t count = 0;
    // The first look counts the things and compares each tag with the one before it. It changes
    // nothing, so a broken link found here leaves the list as it was.
    for (uint16_t tag = head, last = 0; tag != 0 && count < kWalkLimit; ++count) {
        CThing* thing = ThingOfTag(tag);
        if (!thing)
            return false;  // a damaged list is left as it is
        if (tag < last)
            sorted = false;
        last = tag;
        tag = thing->MapWhoNode.Next;
    }
    if (sorted || count < 2)
        return count < kWalkLimit;   // a list longer than any can be is not known to be whole
    // The scratch vector is a member, and clear keeps its memory, so sorting many tiles does not
    // allocate for each one.
    m_tileScratch.clear();
    for (uint16_t tag = head; tag != 0 && int32_t(m_tileScratch.size()) < count;) {
        m_tileScratch.push_back(tag);
        tag = ThingOfTag(tag)->MapWhoNode.Next;
    }
    std::sort(m_tileScratch.begin(), m_tileScratch.end());
    const size_t n = m_tileScratch.size();
    // Both links are written anew from the sorted tags, with 0 at either end. The old links are no
    // longer needed, since the tags were copied out first.
    for (size_t i = 0; i < n; ++i) {
        CThing* thing = ThingOfTag(m_tileScratch[i]);
        thing->MapWhoNode.Previous = i == 0 ? 0 : m_tileScratch[i - 1];
        thing->MapWhoNode.Next = i + 1 == n ? 0 : m_tileScratch[i + 1];
    }
    head = m_tileScratch[0];
    return true;
}

// --- The thing block ---

int32_t ThingManager::Save(FileSystem::QvFile* file)
{
    uint16_t tags[kWalkLimit];
    for (const ThingSection& section : kThingSections) {
        // The records run from the tail to the head, so that loading them in
        // file order and linking each at the head rebuilds the same list.
        int32_t length = 0;
        for (uint16_t tag = ThingsList[section.Kind]; tag != 0 && length < kWalkLimit;) {
            CThing* thing = ThingOfTag(tag);
            if (!thing)
                break;
            tags[length++] = tag;
            tag = thing->TypeNode.Next;
        }
        int32_t count = length;
        // Load reads exactly as many records as this count says, so it must match what is written
        // below. For creatures it comes from the counter, which must therefore agree with the
        // length of the list.
        if (section.Kind == kThingCreature) {
            count = Counters[kCounterCreatures];
        } else if (section.Kind == kThingObject) {
            // Objects marked AutoPlaced are left out of the count here and of the records below,
            // and the two tests must stay alike. A list of five with two such objects gives a
            // count of 3.
            count = 0;
            for (int32_t i = 0; i < length; ++i)
                count += static_cast<CObject*>(ThingTagTable[tags[i]])->AutoPlaced ? 0 : 1;
        }
        // Two 32-bit numbers, the eight bytes that Load reads before each section.
        ByteWriter header;
        header.I32(section.Id);
        header.I32(count);
        int32_t result = 0;
        if (FileWriteExact(&result, file, header.Data().data(), int32_t(header.Size())) != 1)
            return 0;
        for (int32_t i = length - 1; i >= 0; --i) {
            CThing* thing = static_cast<CThing*>(ThingTagTable[tags[i]]);
            if (section.Kind == kThingObject && static_cast<CObject*>(thing)->AutoPlaced)
                continue;
            if (!thing->Save(file))
                return 0;
        }
    }
    return 1;
}

// Gives a loaded thing somewhere on the map for its Init, which takes a position before the rest
// of the record has been read.
CFixedVector ThingManager::LoadPlaceholder() const
{
    // The tile (1, 1), or tile 0 along a side of the map shorter than two.
    const uint32_t width = World ? World->Map.Width : 0;
    const uint32_t height = World ? World->Map.Height : 0;
    CFixedVector point;
    point.x = width >= 2 ? kLoadPlaceholder : 0;
    point.y = height >= 2 ? kLoadPlaceholder : 0;
    point.z = kLoadPlaceholder;
    return point;
}

// Reads one record in two parts. The short header holds what is needed to create the thing, such
// as its type, owner and tag; once it exists, its own Load reads the rest. The fields must be
// taken in the order in which they were written. A failure is logged and returns 0, and things
// made from earlier records stay in play.
int32_t ThingManager::LoadRecord(FileSystem::QvFile* file, int32_t kind)
{
    switch (kind) {
    case kThingCreature: {
        uint8_t bytes[kCreatureHeaderSize];
        if (!ReadExact(file, bytes, int32_t(sizeof bytes))) {
            LogMessage("ThingManager::Load: the block ends inside a creature record\n");
            return 0;
        }
        ByteReader in(bytes, sizeof bytes);
        const uint8_t type = in.U8();
        const uint16_t tag = in.U16();
        const uint16_t player = in.U16();
        // The owner is checked before the creature is made, since Init is given this tag and must
        // not get one that belongs to no live player.
        if (!IsLivePlayerOrNone(World, player)) {
            LogMessage("ThingManager::Load: creature %d: owner %d is no live player\n", tag, player);
            return 0;
        }
        CCreature* creature = GetPoolCreature(tag);
        // This also catches a tag that occurs twice in the file: the first record took the
        // creature off the free list, so the second is refused.
        if (!IsOnFreeCreatureList(creature)) {
            LogMessage("ThingManager::Load: creature tag %d is not a free pool creature\n", tag);
            return 0;
        }
        // A pool creature keeps its tag: no forced id is armed for it.
        if (!CreateCreature(tag, type, player, LoadPlaceholder(), &creature)) {
            LogMessage("ThingManager::Load: creature %d of type %d could not be created\n", tag, type);
            return 0;
        }
        return creature->Load(file);
    }
    case kThingActionPoint: {
        uint8_t bytes[kActionPointHeaderSize];
        if (!ReadExact(file, bytes, int32_t(sizeof bytes))) {
            LogMessage("ThingManager::Load: the block ends inside an action point record\n");
            return 0;
        }
        ByteReader in(bytes, sizeof bytes);
        const uint8_t id = in.U8();
        const uint16_t x1 = in.U16();
        const uint16_t y1 = in.U16();
        const uint16_t x2 = in.U16();
        const uint16_t y2 = in.U16();
        const uint16_t tag = in.U16();
        // Forcing the tag keeps references by tag in the rest of the saved game valid. A tag that
        // is already in use makes the construction fail, so a duplicate record stops the load.
        CActionPoint* point = ConstructInHeap<CActionPoint>(true, tag);
        if (!point) {
            LogMessage("ThingManager::Load: action point %d could not be created under its tag\n", tag);
            return 0;
        }
        point->Id = id;
        // Coordinates are part of this header, so an action point needs no placeholder position.
        point->Init(x1, y1, x2, y2);
        ++Counters[kCounterActionPoints];
        return point->Load(file);
    }
    case kThingDoor:
    case kThingTrap:
    case kThingDeadBody:
        return LoadTrapDoorOrBody(file, kind);
    case kThingEffectGenerator: {
        uint8_t bytes[kEffectGeneratorHeaderSize];
        if (!ReadExact(file, bytes, int32_t(sizeof bytes))) {
            LogMessage("ThingManager::Load: the block ends inside an effect generator record\n");
            return 0;
        }
        ByteReader in(bytes, sizeof bytes);
        const uint8_t id = in.U8();
        const uint16_t width = in.U16();
        const uint16_t height = in.U16();
        const uint16_t tag = in.U16();
        CEffectGenerator* generator = ConstructInHeap<CEffectGenerator>(true, tag);
        if (!generator) {
            LogMessage("ThingManager::Load: effect generator %d could not be created under its tag\n", tag);
            return 0;
        }
        generator->Id = id;
        // Width and height are final here, while the position is a placeholder.
        generator->Init(LoadPlaceholder(), width, height);
        ++Counters[kCounterEffectGenerators];
        return generator->Load(file);
    }
    case kThingObject: {
        // Objects whose rooms placed them are not saved; every record here
        // is an object of section 194.
        uint8_t bytes[kObjectHeaderSize];
        if (!ReadExact(file, bytes, int32_t(sizeof bytes))) {
            LogMessage("ThingManager::Load: the block ends inside an object record\n");
            return 0;
        }
        ByteReader in(bytes, sizeof bytes);
        const uint8_t type = in.U8();
        const uint16_t tag = in.U16();
        const uint16_t player = in.U16();
        // Checked here because this path builds the object itself instead of going through
        // CreateObject, which would not take a forced tag.
        if (!World->HasObjectType(type)) {
            LogMessage("ThingManager::Load: object %d: type %d does not exist\n", tag, type);
            return 0;
        }
        if (!IsLivePlayerOrNone(World, player)) {
            LogMessage("ThingManager::Load: object %d: owner %d is no live player\n", tag, player);
            return 0;
        }
        CObject* object = ConstructInHeap<CObject>(true, tag);
        if (!object) {
            LogMessage("ThingManager::Load: object %d could not be created under its tag\n", tag);
            return 0;
        }
        object->TypeId = type;
        // Init gets a third argument that CreateObject leaves out, which lets it tell a loaded
        // object from a new one.
        object->Init(LoadPlaceholder(), player, true);
        ++Counters[kCounterObjects];
        return object->Load(file);
    }
    case kThingShot: {
        uint8_t bytes[kShotHeaderSize];
        if (!ReadExact(file, bytes, int32_t(sizeof bytes))) {
            LogMessage("ThingManager::Load: the block ends inside a shot record\n");
            return 0;
        }
        ByteReader in(bytes, sizeof bytes);
        const uint8_t type = in.U8();
        const uint16_t tag = in.U16();
        const uint16_t player = in.U16();
        if (!IsLivePlayerOrNone(World, player)) {
            LogMessage("ThingManager::Load: shot %d: owner %d is no live player\n", tag, player);
            return 0;
        }
        CShot* shot = nullptr;
        // MakeShot checks the type and raises the counter itself. The angle and the extra value
        // are passed as 0.
        if (!MakeShot(true, tag, type, player, LoadPlaceholder(), 0, &shot, 0)) {
            LogMessage("ThingManager::Load: shot %d of type %d could not be created under its tag\n", tag, type);
            return 0;
        }
        return shot->Load(file);
    }
    default:
        // Every section names one of the kinds above.
        LogMessage("ThingManager::Load: no record of kind %d can be read\n", kind);
        return 0;
    }
}

// Doors, traps and bodies share one header layout, except that a body has its level after the
// type. The owner is checked for a body too, although it is not passed on to the body's creation.
int32_t ThingManager::LoadTrapDoorOrBody(FileSystem::QvFile* file, int32_t kind)
{
    // Header: type, (a body's level), tag, owner.
    const int32_t size = kind == kThingDeadBody ? 6 : 5;
    uint8_t bytes[6];
    if (!ReadExact(file, bytes, size)) {
        LogMessage("ThingManager::Load: the block ends inside a %s record\n", kKindNames[kind]);
        return 0;
    }
    ByteReader in(bytes, size_t(size));
    const uint8_t type = in.U8();
    const uint8_t level = kind == kThingDeadBody ? in.U8() : 0;
    const uint16_t tag = in.U16();
    const uint16_t player = in.U16();
    if (!IsLivePlayerOrNone(World, player)) {
        LogMessage("ThingManager::Load: %s %d: owner %d is no live player\n", kKindNames[kind], tag, player);
        return 0;
    }
    CThing* thing = nullptr;
    int32_t made = 0;
    if (kind == kThingDoor) {
        CDoor* door = nullptr;
        made = CreateDoorUnder(true, tag, type, player, LoadPlaceholder(), 1, &door);
        thing = door;
    } else if (kind == kThingTrap) {
        CTrap* trap = nullptr;
        made = CreateTrapUnder(true, tag, type, player, LoadPlaceholder(), &trap);
        thing = trap;
    } else {
        // The level is tested here because CreateDeadBodyUnder takes it as it comes.
        if (level < 1 || level > 10) {
            LogMessage("ThingManager::Load: dead body %d: level %d (1 to 10)\n", tag, level);
            return 0;
        }
        CDeadBody* body = nullptr;
        made = CreateDeadBodyUnder(true, tag, type, LoadPlaceholder(), 0, level, &body);
        thing = body;
    }
    if (!made) {
        LogMessage("ThingManager::Load: %s %d of type %d could not be created under its tag\n", kKindNames[kind], tag,
                   type);
        return 0;
    }
    // A creator that returned 1 has also set its pointer, so thing is not null here.
    return thing->Load(file);
}

// The count has been checked by Load. The first record that fails ends the section, because where
// the next one begins is then unknown.
int32_t ThingManager::LoadSection(FileSystem::QvFile* file, const ThingSection& section, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!LoadRecord(file, section.Kind))
            return 0;
    }
    return 1;
}

// Reads what Save wrote into a manager that is open and whose things have been cleared, since
// saved tags must be free. It goes through the sections in their fixed order and stops at the
// first error without undoing what it has made.
int32_t ThingManager::Load(FileSystem::QvFile* file)
{
    if (!Opened) {
        LogMessage("ThingManager::Load: the manager is not open\n");
        return 0;
    }
    for (const ThingSection& section : kThingSections) {
        uint8_t bytes[8];
        if (!ReadExact(file, bytes, int32_t(sizeof bytes))) {
            LogMessage("ThingManager::Load: the block ends before section %d\n", section.Id);
            return 0;
        }
        ByteReader in(bytes, sizeof bytes);
        const int32_t id = in.I32();
        const int32_t count = in.I32();
        // Sections carry no length in bytes, so one that is missing or out of place cannot be
        // skipped and ends the load.
        if (id != section.Id) {
            LogMessage("ThingManager::Load: section %d found where section %d belongs\n", id, section.Id);
            return 0;
        }
        // Creatures are limited by the pool, the other kinds by kOtherThingLimit. A count of 0 is
        // valid and means a header without records.
        const int32_t limit = section.Kind == kThingCreature ? kCreaturePoolSize : kOtherThingLimit;
        if (count < 0 || count > limit) {
            LogMessage("ThingManager::Load: section %d holds %d records (at most %d)\n", id, count, limit);
            return 0;
        }
        if (!LoadSection(file, section, count))
            return 0;
    }
    return 1;
}

// --- Checksum and world log ---

uint32_t ThingManager::GetChecksum()
{
    uint32_t sum = uint32_t(Opened) + FreeCreatureList;
    for (int32_t counter : Counters)
        sum += uint32_t(counter);
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        sum += ThingsList[kind];
        uint16_t tag = ThingsList[kind];
        for (int32_t guard = 0; tag != 0 && guard < kWalkLimit; ++guard) {
            CThing* thing = ThingOfTag(tag);
            if (!thing)
                break;
            sum += thing->GetChecksum();
            tag = thing->TypeNode.Next;
        }
    }
    return sum;
}

// Logs the manager's fields first and then has the things write their own lines, kind by kind in
// list order, so dumps of two equal games can be compared line by line.
void ThingManager::Dump()
{
    LogMessage("  ThingManager %d\n", Opened);
    LogMessage("    Opened %d\n", Opened);
    LogMessage("    FreeCreatureList %d\n", FreeCreatureList);
    LogMessage("    NumberOfCreaturesCreated %d\n", Counters[kCounterCreatures]);
    LogMessage("    NumberOfObjectsCreated %d\n", Counters[kCounterObjects]);
    LogMessage("    NumberOfDoorsCreated %d\n", Counters[kCounterDoors]);
    LogMessage("    NumberOfTrapsCreated %d\n", Counters[kCounterTraps]);
    LogMessage("    NumberOfShotsCreated %d\n", Counters[kCounterShots]);
    LogMessage("    NumberOfActionPointsCreated %d\n", Counters[kCounterActionPoints]);
    LogMessage("    NumberOfDeadBodysCreated %d\n", Counters[kCounterDeadBodies]);
    LogMessage("    NumberOfEffectGeneratorsCreated %d\n", Counters[kCounterEffectGenerators]);
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        uint16_t tag = ThingsList[kind];
        for (int32_t guard = 0; tag != 0 && guard < kWalkLimit; ++guard) {
            CThing* thing = ThingOfTag(tag);
            if (!thing)
                break;
            thing->Dump();
            tag = thing->TypeNode.Next;
        }
    }
}
