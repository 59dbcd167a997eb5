// What a room holds and what it is worth: the capacity tests, the lists of
// creatures, objects, auto-placed objects, dead bodies and lights, the
// room's health, its change of owner and its destroyed state; and the
// re-linking of saved room links after a saved game was read.
//
// Units: capacity units (a creature or body counts its creature type's room
// size, an object its object type's storage size); health points.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "game/bridge/Light.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/rooms/TortureLoad.h"
#include "game/things/DeadBody.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/Log.h"
#include "library/Random.h"
#include "sound/SoundSystem.h"

namespace {

constexpr uint8_t kRoomBridge = 8;
constexpr uint8_t kRoomGuardPost = 9;
constexpr uint8_t kRoomWorkshop = 10;
constexpr uint8_t kRoomPrison = 11;
constexpr uint8_t kRoomTorture = 12;
constexpr uint8_t kRoomGraveyard = 14;
constexpr uint8_t kRoomCombatPit = 16;
constexpr uint8_t kRoomStoneBridge = 17;
constexpr uint8_t kRoomType22 = 22;
constexpr uint8_t kFood = 9;
constexpr int32_t kGroupTorture = 15;
constexpr int32_t kGuardJob = 6;
constexpr int32_t kMessageRoomFull = 42;
constexpr int32_t kMessageRoomLost = 35;
constexpr int32_t kMessageRoomTaken = 32;
constexpr int32_t kMessageRoomTakenFromNeutral = 33;
constexpr int32_t kVarPrisonBreakChance = 151;
constexpr int32_t kTakeOverEffect = 8;
constexpr int32_t kTakeOverSample = 247;
constexpr int32_t kPrisonSafeCapacity = 2;   // 16-bit in the prison's data

CWorld* ContentsWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

CPlayer* LivePlayerTag(uint16_t tag)
{
    CWorld* world = ContentsWorld();
    return world && tag != 0 && IsTagAlive(tag) ? world->GetPlayer(tag) : nullptr;
}

void QueueMessage(int32_t id, uint16_t player, int32_t data1, int32_t data2)
{
    if (CWorld* world = ContentsWorld())
        world->MessageQueue.AddMessage(id, player, data1, data2, 1);
}

// While a saved game is read, the things leave the rooms because the world
// is replaced, not because they went: the rooms' counts are the saved
// game's (its rooms block, or the rooms as they stand when only the things
// are read again), and the restored links take no capacity, so a leaving
// thing gives none back.
bool ReadingSavedGame()
{
    CWorld* world = ContentsWorld();
    return world && (world->Status & kWorldReadingSavedGame) != 0;
}

uint16_t CreatureUnits(const CCreature* creature)
{
    return creature && creature->TypeData ? creature->TypeData->RoomValue : 0;
}

uint16_t ObjectUnits(const CObject* object)
{
    return object && object->TypeData ? object->TypeData->StorageSize : 0;
}

uint16_t BodyUnits(const CDeadBody* body)
{
    return body && body->TypeData ? body->TypeData->RoomValue : 0;
}

void TakeUnits(uint16_t& used, uint16_t& kind, uint16_t units)
{
    used = uint16_t(used + units);
    kind = uint16_t(kind + units);
}

// A remove gives back only what the room holds: with fewer units used than
// the thing's size both counters stay.
void GiveUnits(uint16_t& used, uint16_t& kind, uint16_t units)
{
    if (used >= units) {
        used = uint16_t(used - units);
        kind = uint16_t(kind - units);
    }
}

// The owner's room count: never below 0 and never past its width.
template <class Count>
void AddRoomCount(Count& count, int32_t change)
{
    if (change < 0 && count > 0)
        --count;
    else if (change > 0 && count < std::numeric_limits<Count>::max())
        ++count;
}

// Whether a thing is on a list already: it has a neighbour or heads it.
// Links member at the end of the list. The saved-game restore walks each
// kind's things from the newest on and appends them, which gives back a room
// list whose members joined in the order they were made (gold piles, which a
// store makes and links at once): linked at the head they would come back
// reversed, and the head the checksum sums would change with a load.
template <class T>
void AppendTagListTail(uint16_t& head, T* member, TagLink T::*link)
{
    (member->*link).Previous = 0;
    (member->*link).Next = 0;
    if (head == 0) {
        head = member->TagId;
        return;
    }
    uint16_t last = head;
    for (int32_t guard = 0; guard < kTagIdCount; ++guard) {
        CTag* at = ThingTagTable[last];
        const uint16_t next = at ? (static_cast<T*>(at)->*link).Next : 0;
        if (next == 0 || !ThingTagTable[next])
            break;
        last = next;
    }
    if (CTag* at = ThingTagTable[last]) {
        (static_cast<T*>(at)->*link).Next = member->TagId;
        (member->*link).Previous = last;
    }
}

bool IsListed(uint16_t head, uint16_t tag, const TagLink& node)
{
    return head == tag || node.Previous != 0 || node.Next != 0;
}

// A room's stored objects are listed in the order of the object kind list
// (the newest object first), not in the order they were stored. Play may
// store an older object after a newer one (a crate carried back, gold
// dropped from the hand), and a saved game holds no list links: its load
// can only rebuild the list from the kind list, which it keeps. The crate
// places, the crate a worker fetches, the food a computer player looks at
// and the order piles turn loose follow this list, so play keeps the order
// the load rebuilds. The list must already be in that order.
void LinkInKindOrder(uint16_t& head, CObject* object)
{
    std::vector<uint16_t> listed;
    WalkTagList<CObject>(head, &CObject::RoomNode, [&](CObject* member) {
        if (listed.size() < size_t(kTagIdCount))
            listed.push_back(member->TagId);
    });
    // How many of the listed objects are newer (nearer the kind list's
    // head); the walk ends once all are found.
    size_t newer = 0;
    uint16_t tag = object->TypeNode.Previous;
    for (int32_t guard = 0; tag != 0 && newer < listed.size() && guard < kTagIdCount; ++guard) {
        const CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
        if (!thing)
            break;
        if (std::find(listed.begin(), listed.end(), tag) != listed.end())
            ++newer;
        tag = thing->TypeNode.Previous;
    }
    if (newer == 0) {
        InsertTagListHead(head, object, &CObject::RoomNode);
        return;
    }
    CObject* before = static_cast<CObject*>(ThingTagTable[listed[newer - 1]]);
    TagLink& own = object->RoomNode;
    own.Previous = before->TagId;
    own.Next = before->RoomNode.Next;
    if (CTag* after = ThingTagTable[own.Next])
        static_cast<CObject*>(after)->RoomNode.Previous = object->TagId;
    before->RoomNode.Next = object->TagId;
}

// The owner's search for another room of this type with space; rooms and
// players are built in parallel, so the search is asked for only where the
// player has it.
template <class Player>
bool OwnerHasOtherRoomFor(Player* owner, CRoom& room, uint16_t units, CCreature* creature)
{
    if (!owner)
        return false;
    if constexpr (requires(CRoom* found) {
                      owner->FindBestRoomForCreature(room.TypeId, units, creature->Position, &found, creature);
                  }) {
        CRoom* found = nullptr;
        return owner->FindBestRoomForCreature(room.TypeId, units, creature->Position, &found, creature) && found;
    } else {
        bool any = false;
        WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* other) {
            any = any || (other != &room && other->TypeId == room.TypeId && other->HasCapacityFor(units));
        });
        return any;
    }
}

CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

const MapElement* TileUnder(const CFixedVector& point)
{
    const int32_t column = point.x >> 12;
    const int32_t row = point.y >> 12;
    if (!OpenMap || !OpenMap->Opened || point.x < 0 || point.y < 0 ||
        !OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)))
        return nullptr;
    return OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
}

// The things on a tile, collected first (the caller may move them).
std::vector<CThing*> ThingsOnTile(const MapElement* element)
{
    std::vector<CThing*> things;
    uint16_t tag = element ? element->MapWhoHead : 0;
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CThing* thing = IsTagAlive(tag) ? TagCast<CThing>(GetTaggedObject(tag)) : nullptr;
        if (!thing)
            break;
        things.push_back(thing);
        tag = thing->MapWhoNode.Next;
    }
    return things;
}

// The room a saved RoomId names, when it is a room in use; otherwise the
// id is cleared with one log line.
CRoom* RoomOfSavedLink(uint16_t& roomId, const char* kind, uint16_t thing)
{
    if (roomId == 0)
        return nullptr;
    CRoom* room = OpenRoomManager ? OpenRoomManager->GetRoom(roomId) : nullptr;
    if (!room) {
        LogMessage("Saved game: %s %d names room %d, which is no room in use: its room link is dropped\n", kind, thing,
                   roomId);
        roomId = 0;
    }
    return room;
}

void DropSavedLink(uint16_t& roomId, const char* kind, uint16_t thing)
{
    LogMessage("Saved game: %s %d is linked into room %d already: its room link is dropped\n", kind, thing, roomId);
    roomId = 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Capacity.

int32_t CRoom::HasCapacityFor(uint16_t units) const
{
    if (TypeId == kRoomWorkshop && !HasCrateSpace(nullptr))
        return 0;
    int64_t reserved = 0;
    if (TypeId == kRoomGuardPost)
        if (CPlayer* owner = LivePlayerTag(Owner))
            WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
                if (thing->Type != kThingCreature)
                    return;
                const CCreature* creature = static_cast<CCreature*>(thing);
                if (creature->State.ReturnToJobId == kGuardJob && creature->State.ReturnRoomTagId == TagId)
                    ++reserved;
            });
    return int64_t(UsedCapacity) + units + reserved <= int64_t(TotalCapacity) ? 1 : 0;
}

int32_t CRoom::HasObjectCapacityFor(uint16_t units) const
{
    return int32_t(UsedObjectCapacity) + units <= int32_t(TotalCapacity) ? 1 : 0;
}

int32_t CRoom::MakeSpace(int16_t units)
{
    // The tags first: a creature that a state change takes out of the room
    // loses its links, which must not end the walk.
    std::vector<uint16_t> tags;
    for (uint16_t tag = CreatureList; tag != 0 && tags.size() < size_t(kTagIdCount);) {
        CCreature* creature = LiveCreatureOfTag(tag);
        if (!creature)
            break;
        tags.push_back(tag);
        tag = creature->RoomNode.Next;
    }
    int32_t left = units;
    for (uint16_t tag : tags) {
        CCreature* creature = LiveCreatureOfTag(tag);
        if (!creature || creature->RoomId != TagId)
            continue;
        const uint16_t size = CreatureUnits(creature);
        if (size == 0)
            continue;
        if (creature->SetState(1)) {
            left = int16_t(left - size);
            if (left <= 0)
                return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Creatures.

int32_t CRoom::AssignCreature(CCreature* creature)
{
    if (!creature || TypeId == 0)
        return 0;
    // A creature this room holds already keeps its place.
    if (creature->RoomId == TagId && IsListed(CreatureList, creature->TagId, creature->RoomNode))
        return 1;
    if (TypeId == kRoomPrison) {
        const MapElement* tile = TileUnder(creature->Position);
        if (!tile || !tile->IsRoomOfType(kRoomPrison) || !tile->IsRoomPlacementTile())
            return 0;
    }
    // One room list at a time: a creature still listed in another room
    // leaves it first, since it has one room node.
    if (creature->RoomId != 0 && creature->RoomId != TagId)
        if (CRoom* other = OpenRoomManager ? OpenRoomManager->GetRoom(creature->RoomId) : nullptr)
            other->RemoveCreature(creature);
    if (TypeId == kRoomCombatPit && (creature->Flags & kCreatureCombatPitFighter)) {
        InsertTagListHead(CreatureList, creature, &CCreature::RoomNode);
        creature->RoomId = TagId;
        return 1;
    }
    const uint16_t units = CreatureUnits(creature);
    if (HasCapacityFor(units)) {
        InsertTagListHead(CreatureList, creature, &CCreature::RoomNode);
        creature->RoomId = TagId;
        TakeUnits(UsedCapacity, UsedCreatureCapacity, units);
        if (TypeId == kRoomTorture)
            if (CPlayer* owner = LivePlayerTag(Owner)) {
                bool listed = false;
                WalkTagList<CCreature>(owner->TorturedCreatureTypeList, &CCreature::PlayerTorturedCreatureTypeListNode,
                                       [&](CCreature* other) { listed = listed || other->TypeId == creature->TypeId; });
                if (!listed)
                    InsertTagListHead(owner->TorturedCreatureTypeList, creature,
                                      &CCreature::PlayerTorturedCreatureTypeListNode);
            }
        if (TypeId == kRoomPrison) {
            const int32_t safe = Data[kPrisonSafeCapacity] | (Data[kPrisonSafeCapacity + 1] << 8);
            if (UsedCapacity > safe) {
                QueueMessage(kMessageRoomFull, Owner, kRoomPrison, 0);
                CWorld* world = ContentsWorld();
                const GlobalVariables* globals = GetGlobalVariables();
                const uint32_t r = world ? Random(100, &world->GameSeed, "RoomContents", __LINE__) : 0;
                const int64_t chance = int64_t(UsedCapacity - safe) * (globals ? globals->GetU8(kVarPrisonBreakChance) : 0);
                if (world && int64_t(r) < chance)
                    ReleaseAllPrisoners();
            }
        }
        return 1;
    }
    if (TypeId == kRoomGuardPost) {
        bool guardAway = false;
        WalkTagList<CCreature>(CreatureList, &CCreature::RoomNode, [&](CCreature* guard) {
            const MapElement* tile = TileUnder(guard->Position);
            guardAway = guardAway || !tile || tile->GetRoomTag() != TagId;
        });
        if (guardAway) {
            QueueMessage(kMessageRoomFull, Owner, TypeId, 0);
            creature->SetState(1);
            return 0;
        }
    }
    if (!OwnerHasOtherRoomFor(LivePlayerTag(Owner), *this, units, creature))
        QueueMessage(kMessageRoomFull, Owner, TypeId, 0);
    creature->SetState(1);
    return 0;
}

int32_t CRoom::AddCreature(CCreature* creature)
{
    if (!creature || TypeId == 0 || IsListed(CreatureList, creature->TagId, creature->RoomNode))
        return 0;
    InsertTagListHead(CreatureList, creature, &CCreature::RoomNode);
    creature->RoomId = TagId;
    return 1;
}

int32_t CRoom::RestoreCreatureLink(CCreature* creature)
{
    if (!creature || TypeId == 0 || IsListed(CreatureList, creature->TagId, creature->RoomNode))
        return 0;
    AppendTagListTail(CreatureList, creature, &CCreature::RoomNode);
    creature->RoomId = TagId;
    if (TypeId == kRoomTorture)
        RestoreTorturedTypeLink(*this, creature);
    return 1;
}

void CRoom::AddCreature(uint16_t thing)
{
    // The level load hands the graveyard its bodies by tag.
    if (CDeadBody* body = IsTagAlive(thing) ? TagCast<CDeadBody>(GetTaggedObject(thing)) : nullptr) {
        AddDeadBody(body);
        return;
    }
    if (CCreature* creature = LiveCreatureOfTag(thing))
        AddCreature(creature);
}

void CRoom::RemoveCreature(CCreature* creature)
{
    if (!creature || creature->RoomId != TagId)
        return;
    if (TypeId == kRoomTorture)
        if (CPlayer* owner = LivePlayerTag(Owner)) {
            bool stillTortured = false;
            WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
                if (thing == creature || thing->Type != kThingCreature)
                    return;
                const CCreature* other = static_cast<CCreature*>(thing);
                stillTortured = stillTortured ||
                                (other->TypeId == creature->TypeId && other->State.GetGroup() == kGroupTorture);
            });
            if (!stillTortured && (owner->TorturedCreatureTypeList == creature->TagId ||
                                   creature->PlayerTorturedCreatureTypeListNode.Previous != 0)) {
                RemoveFromTagList(owner->TorturedCreatureTypeList, creature,
                                  &CCreature::PlayerTorturedCreatureTypeListNode);
                creature->PlayerTorturedCreatureTypeListNode = TagLink{};
            }
        }
    RemoveFromTagList(CreatureList, creature, &CCreature::RoomNode);
    creature->RoomNode = TagLink{};
    creature->RoomId = 0;
    if (!ReadingSavedGame())
        GiveUnits(UsedCapacity, UsedCreatureCapacity, CreatureUnits(creature));
}

// ---------------------------------------------------------------------------
// Objects.

int32_t CRoom::AddObject(CObject* object)
{
    if (!object || TypeId == 0)
        return 0;
    if (object->RoomId == TagId && IsListed(ObjectList, object->TagId, object->RoomNode))
        return 1;
    const uint16_t units = ObjectUnits(object);
    if (!HasCapacityFor(units))
        return 0;
    LinkInKindOrder(ObjectList, object);
    object->RoomId = TagId;
    TakeUnits(UsedCapacity, UsedObjectCapacity, units);
    if (object->TypeId == kFood)
        if (CPlayer* owner = LivePlayerTag(Owner))
            owner->ReleaseFreeRangeChicken(object);
    return 1;
}

int32_t CRoom::RestoreObjectLink(CObject* object)
{
    if (!object || object->AutoPlaced)
        return 0;
    if (TypeId == 0 || IsListed(ObjectList, object->TagId, object->RoomNode))
        return 0;
    LinkInKindOrder(ObjectList, object);
    object->RoomId = TagId;
    if (object->TypeData && (object->TypeData->Flags & objectflag::kSpecial)) {
        // A stored research item is drawn small and still.
        object->RenderInfo.Scale = 2400;
        object->RenderInfo.SecondScale = 2400;
        object->RenderInfo.ScaleTarget = 0;
        object->RenderInfo.SecondScaleTarget = 0;
    }
    return 1;
}

void CRoom::RemoveObject(CObject* object)
{
    if (!object || object->RoomId != TagId)
        return;
    RemoveFromTagList(ObjectList, object, &CObject::RoomNode);
    object->RoomNode = TagLink{};
    object->RoomId = 0;
    if (!ReadingSavedGame())
        GiveUnits(UsedCapacity, UsedObjectCapacity, ObjectUnits(object));
}

void CRoom::RemoveThing(CObject* object)
{
    if (!object)
        return;
    if (object->AutoPlaced)
        RemoveAutoPlacedObject(object);
    else
        RemoveObject(object);
}

void CRoom::RemoveAllObjects()
{
    for (int32_t guard = 0; ObjectList != 0 && guard < kTagIdCount; ++guard) {
        CObject* object = LiveObjectOfTag(ObjectList);
        if (!object || object->RoomId != TagId) {
            ObjectList = 0;
            break;
        }
        RemoveObject(object);
    }
}

void CRoom::AddAutoPlacedObject(CObject* object)
{
    if (!object)
        return;
    InsertTagListHead(ThingList, object, &CObject::AutoPlacedObjectNode);
    object->RoomId = TagId;
    CWorld* world = ContentsWorld();
    const TerrainDefinition* terrain = world && TypeData && world->HasTerrainType(TypeData->FloorTerrainId)
                                           ? world->GetTerrainType(TypeData->FloorTerrainId)
                                           : nullptr;
    if (terrain && (terrain->Flags & 0x20000000u)) {
        object->RenderInfo.Tint[0] = uint8_t(terrain->FirstColour[0]);
        object->RenderInfo.Tint[1] = uint8_t(terrain->FirstColour[1]);
        object->RenderInfo.Tint[2] = uint8_t(terrain->FirstColour[2]);
    }
}

void CRoom::RemoveAutoPlacedObject(CObject* object)
{
    if (!object || object->RoomId != TagId)
        return;
    RemoveFromTagList(ThingList, object, &CObject::AutoPlacedObjectNode);
    object->AutoPlacedObjectNode = TagLink{};
    object->RoomId = 0;
}

void CRoom::RemoveAllAutoPlacedObjects()
{
    CWorld* world = ContentsWorld();
    for (int32_t guard = 0; ThingList != 0 && guard < kTagIdCount; ++guard) {
        CObject* object = LiveObjectOfTag(ThingList);
        if (!object || object->RoomId != TagId) {
            ThingList = 0;
            break;
        }
        const uint16_t tag = object->TagId;
        RemoveAutoPlacedObject(object);
        if (world)
            world->Things.DestroyObject(tag);
    }
}

// ---------------------------------------------------------------------------
// Dead bodies.

int32_t CRoom::CanTakeDeadBodyAt(CDeadBody* body, const CFixedVector& point) const
{
    if (!body || TypeId != kRoomGraveyard || !HasCapacityFor(BodyUnits(body)))
        return 0;
    const MapElement* tile = TileUnder(point);
    if (!tile || !tile->IsRoomPlacementTile())
        return 0;
    const int32_t column = point.x >> 12;
    const int32_t row = point.y >> 12;
    bool occupied = false;
    WalkTagList<CDeadBody>(DeadBodyList, &CDeadBody::RoomNode, [&](CDeadBody* other) {
        occupied = occupied || ((other->Position.x >> 12) == column && (other->Position.y >> 12) == row);
    });
    if (occupied)
        return 0;
    int32_t result = 0;
    for (uint8_t type = 31; type <= 34; ++type) {
        CObject* stone = nullptr;
        if (tile->FindObjectOfType(type, &stone) && stone && stone->KindU32(0) == 0)
            result = 1;
    }
    return result;
}

int32_t CRoom::AddDeadBody(CDeadBody* body)
{
    if (!body || TypeId == 0)
        return 0;
    // A body kept by a room already is not taken twice.
    if (body->RoomId != 0)
        return body->RoomId == TagId ? 1 : 0;
    const uint16_t units = BodyUnits(body);
    if (!HasCapacityFor(units))
        return 0;
    InsertTagListHead(DeadBodyList, body, &CDeadBody::RoomNode);
    // A body its owner's already keeps its place in the owner's list.
    if (body->PlayerId != Owner)
        body->SetOwner(Owner);
    body->RoomId = TagId;
    TakeUnits(UsedCapacity, UsedDeadBodyCapacity, units);
    if (TypeId != kRoomGraveyard)
        return 1;
    // A body that is not laid on a free tombstone stays listed and counted
    // (the worker who drags it moves it on): it is taken all the same.
    const MapElement* tile = TileUnder(body->Position);
    if (!tile || !tile->IsRoomPlacementTile())
        return 1;
    const int32_t column = body->Position.x >> 12;
    const int32_t row = body->Position.y >> 12;
    bool lyingThere = false;
    WalkTagList<CDeadBody>(DeadBodyList, &CDeadBody::RoomNode, [&](CDeadBody* other) {
        lyingThere = lyingThere || ((other->Position.x >> 12) == column && (other->Position.y >> 12) == row &&
                                    !other->IsBeingDragged());
    });
    if (lyingThere)
        return 1;
    bool stone = false;
    for (uint8_t type = 31; type <= 34 && !stone; ++type) {
        CObject* found = nullptr;
        stone = tile->FindObjectOfType(type, &found) && found;
    }
    if (!stone)
        return 1;
    const CFixedVector laid{column * 4096 + 2048, row * 4096 + 1024, 0};
    body->MoveTo(laid);
    body->Angle = 1024;
    body->LastAngle = 1024;
    body->LastPosition = laid;
    return 1;
}

int32_t CRoom::RestoreDeadBodyLink(CDeadBody* body)
{
    if (!body || TypeId == 0 || IsListed(DeadBodyList, body->TagId, body->RoomNode))
        return 0;
    // The owner's change would take a body with RoomId set out of its room:
    // the id is set after it.
    body->RoomId = 0;
    if (body->PlayerId != Owner)
        body->SetOwner(Owner);
    AppendTagListTail(DeadBodyList, body, &CDeadBody::RoomNode);
    body->RoomId = TagId;
    return 1;
}

void CRoom::RemoveDeadBody(CDeadBody* body)
{
    if (!body || body->RoomId != TagId)
        return;
    RemoveFromTagList(DeadBodyList, body, &CDeadBody::RoomNode);
    body->RoomNode = TagLink{};
    body->RoomId = 0;
    if (!ReadingSavedGame())
        GiveUnits(UsedCapacity, UsedDeadBodyCapacity, BodyUnits(body));
}

// The room's lights: a chain through the lights' own links (bridge-thing
// handles), the head in LightList. Presentation: a light the bridge has
// already ended reads as gone and ends the chain there.
namespace {

CLight* RoomLight(uint16_t handle)
{
    CBridgeThing* thing = BridgeThings::FromHandle(handle);
    return thing && thing->Kind == kBridgeThingLight ? static_cast<CLight*>(thing) : nullptr;
}

} // namespace

void CRoom::AddLight(uint16_t light)
{
    CLight* added = RoomLight(light);
    if (!added)
        return;
    added->RoomPrevious = 0;
    added->RoomNext = int16_t(LightList);
    if (CLight* head = RoomLight(LightList))
        head->RoomPrevious = int16_t(light);
    added->RoomTag = TagId;
    LightList = light;
}

void CRoom::RemoveLight(uint16_t light)
{
    CLight* removed = RoomLight(light);
    if (!removed) {
        if (LightList == light)
            LightList = 0;
        return;
    }
    const uint16_t next = uint16_t(removed->RoomNext);
    const uint16_t previous = uint16_t(removed->RoomPrevious);
    if (CLight* before = RoomLight(previous))
        before->RoomNext = int16_t(next);
    if (LightList == light)
        LightList = next;
    if (CLight* after = RoomLight(next))
        after->RoomPrevious = int16_t(previous);
    if (LightList != 0 && !RoomLight(LightList))
        LightList = 0;
    removed->RoomNext = removed->RoomPrevious = 0;
    removed->RoomTag = 0;
}

// ---------------------------------------------------------------------------
// Saved room links.

void RestoreRoomLink(CCreature* creature)
{
    if (!creature)
        return;
    if (CRoom* room = RoomOfSavedLink(creature->RoomId, "creature", creature->TagId))
        if (!room->RestoreCreatureLink(creature))
            DropSavedLink(creature->RoomId, "creature", creature->TagId);
}

void RestoreRoomLink(CObject* object)
{
    if (!object || object->AutoPlaced)
        return;
    if (CRoom* room = RoomOfSavedLink(object->RoomId, "object", object->TagId))
        if (!room->RestoreObjectLink(object))
            DropSavedLink(object->RoomId, "object", object->TagId);
}

void RestoreRoomLink(CDeadBody* body)
{
    if (!body)
        return;
    const uint16_t thing = body->TagId;
    if (CRoom* room = RoomOfSavedLink(body->RoomId, "dead body", thing)) {
        const uint16_t saved = body->RoomId;
        if (!room->RestoreDeadBodyLink(body)) {
            body->RoomId = saved;
            DropSavedLink(body->RoomId, "dead body", thing);
        }
    }
}

// ---------------------------------------------------------------------------
// Health and owner.

int32_t CRoom::GetMaxHealthForSize(int32_t tiles) const
{
    CWorld* world = ContentsWorld();
    if (!world || !TypeData || !world->HasTerrainType(TypeData->FloorTerrainId))
        return 0;
    const int64_t full = int64_t(tiles) * world->GetTerrainType(TypeData->FloorTerrainId)->FullHealth;
    return int32_t(std::clamp<int64_t>(full, INT32_MIN, INT32_MAX));
}

int32_t CRoom::ChangeHealth(uint16_t player, int32_t amount)
{
    if (amount >= 0) {
        const int64_t raised = int64_t(Health) + amount;
        Health = int32_t(std::min<int64_t>(raised, GetMaxHealthForSize(Size)));
        return Health;
    }
    Health = int32_t(std::max<int64_t>(int64_t(Health) + amount, INT32_MIN));
    if (Health > 0)
        return Health;
    // A room worn down by a tag that names no live player stays its
    // owner's, at 0.
    if (!LivePlayerTag(player)) {
        Health = 0;
        return Health;
    }
    ChangeOwner(player);
    CWorld* world = ContentsWorld();
    const TerrainDefinition* terrain = world && TypeData && world->HasTerrainType(TypeData->FloorTerrainId)
                                           ? world->GetTerrainType(TypeData->FloorTerrainId)
                                           : nullptr;
    const int64_t start = int64_t(Size) * (terrain ? terrain->InitialHealth : 0);
    Health = int32_t(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX));
    return Health;
}

int32_t CRoom::IsDamagedAndOwnedBy(uint16_t player) const
{
    return Owner == player && Health < GetMaxHealthForSize(Size) ? 1 : 0;
}

void CRoom::ChangeOwner(uint16_t newOwner)
{
    CPlayer* taker = LivePlayerTag(newOwner);
    if (!taker || TypeId == 0)
        return;
    CWorld* world = ContentsWorld();
    const uint16_t oldOwner = Owner;
    if (CPlayer* old = LivePlayerTag(oldOwner))
        AddRoomCount(old->NumberOfRooms, -1);
    RemoveFromOwner();
    InsertTagListHead(taker->RoomList, this, &CRoom::PlayerNode);
    Owner = newOwner;
    AddRoomCount(taker->NumberOfRooms, +1);
    if (CSoundSystemInterface* sound = GetSoundSystem(); sound && TypeData)
        SoundHandle = sound->PlaySound(SoundHandle, TypeData->SoundBank, kTakeOverSample);
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        MapElement* element = OpenMap->GetMapElement(uint32_t(x), uint32_t(y));
        element->SetOwner(newOwner);
        if (world && element->GetOwnerTag() == world->GetLocalPlayerId())
            element->MarkChanged();
        element->ReleaseOrphanedWalls();
        OpenMap->UpdateTileColourCode(x, y);
        if (world)
            world->CreateEffectAt(kTakeOverEffect, newOwner, TileCentre(x, y), 0, nullptr);
    });
    // Each object leaves the room before it changes hands, since a change to
    // its own owner leaves it where it is.
    for (int32_t guard = 0; ThingList != 0 && guard < kTagIdCount; ++guard) {
        CObject* object = LiveObjectOfTag(ThingList);
        if (!object || object->RoomId != TagId) {
            ThingList = 0;
            break;
        }
        RemoveAutoPlacedObject(object);
        object->SetOwner(newOwner);
    }
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        for (CThing* thing : ThingsOnTile(OpenMap->GetMapElement(uint32_t(x), uint32_t(y)))) {
            if (thing->Type != kThingObject)
                continue;
            CObject* object = static_cast<CObject*>(thing);
            if (object->AutoPlaced && object->RoomId == 0)
                AddAutoPlacedObject(object);
        }
    });
    OnChangeOwner();
    if (TypeId != kRoomBridge && TypeId != kRoomStoneBridge && TypeId != kRoomType22)
        taker->Stats.RoomsTakenOver += 1;
    const uint64_t points = uint64_t(uint32_t(Size)) * (TypeData ? TypeData->CostPerTile : 0) / 100u;
    taker->Stats.RoomExtraPoints = int32_t(
        std::min<int64_t>(int64_t(taker->Stats.RoomExtraPoints) + int64_t(std::min<uint64_t>(points, INT32_MAX)),
                          INT32_MAX));
    QueueMessage(kMessageRoomLost, oldOwner, TypeId, TagId);
    QueueMessage(oldOwner == NeutralPlayerId ? kMessageRoomTakenFromNeutral : kMessageRoomTaken, newOwner, TypeId,
                 TagId);
    if (OpenRoomManager)
        ForEachRoomTile(*this, [](int32_t x, int32_t y) { OpenRoomManager->UpdateTilePart(x, y); });
}

void CRoom::SetDestroyed(int32_t flag)
{
    if (TypeId != 5 && TypeId != 18 && TypeId != 20 && TypeId != 23)
        return;
    if (TypeId == 20)
        RemoveAllAutoPlacedObjects();
    FlagByte = uint8_t((FlagByte & ~1u) | (uint32_t(flag) & 1u));
    ForEachRoomTile(*this, [](int32_t x, int32_t y) {
        OpenMap->RefreshTile(x, y);
        if (OpenRoomManager)
            OpenRoomManager->UpdateTilePart(x, y);
    });
}
