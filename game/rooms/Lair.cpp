// The lair (room type 2): it holds the creatures' lair objects, finds a
// lair room and a free tile for a creature, places the lair object and lets
// a resting creature heal.
//
// Positions in world units (4096 a tile); distances compared squared in
// 4096ths.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace {

constexpr uint8_t kRoomLair = 2;
constexpr int32_t kMoveIgnoreLocked = 2;
constexpr int32_t kAvailable = 3;
constexpr int32_t kMessageNoRoom = 41;
constexpr int32_t kMessageRoomsFull = 42;
constexpr int32_t kMessageRoomUnreachable = 43;
constexpr int32_t kMessageDataLair = 2;
constexpr int32_t kVarRestHealth = 75;   // signed 16, a second
constexpr int32_t kVarRestAnger = 76;    // signed 16, a second
constexpr int32_t kAngerRest = 5;

// The creature's own tile, then its eight neighbours, as (column, row)
// offsets.
constexpr int32_t kLairTileOrder[9][2] = {{0, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1},
                                          {1, 1},  {1, 0},   {1, -1}, {0, -1}};

CWorld* LairWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// Negative coordinates are turned away before the cast to uint32_t, where -1 would become
// 4294967295. A neighbour tile beyond the map's edge therefore comes back as null, and callers
// must test for that.
MapElement* TileAt(int32_t column, int32_t row)
{
    if (column < 0 || row < 0 || !OpenMap || !OpenMap->Opened ||
        !OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)))
        return nullptr;
    return OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
}

bool IsLairObject(const CObject& object)
{
    return (object.TypeFlags() & objectflag::kLair) != 0;
}

// The live objects on a tile (collected by tag first).
std::vector<CObject*> ObjectsOn(const MapElement& tile)
{
    std::vector<CObject*> objects;
    uint16_t tag = tile.MapWhoHead;
    // The guard ends the walk after kTagIdCount steps even if the chain loops back on itself. A
    // dead tag ends it early, and the objects gathered so far are still returned.
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CThing* thing = IsTagAlive(tag) ? TagCast<CThing>(ThingTagTable[tag]) : nullptr;
        if (!thing)
            break;
        if (thing->Type == kThingObject)
            objects.push_back(static_cast<CObject*>(thing));
        tag = thing->MapWhoNode.Next;
    }
    return objects;
}

// Squares are taken in 64 bits because 12 tiles (49152 units) squared already exceeds int32_t. One
// tile apart on one axis gives 4096 and two give 16384, so the result serves for comparing, not as
// a length.
uint32_t Measure(int32_t column, int32_t row, const CFixedVector& from)
{
    const int64_t dx = int64_t(column) * 4096 + 2048 - from.x;
    const int64_t dy = int64_t(row) * 4096 + 2048 - from.y;
    return uint32_t(uint64_t(dx * dx) >> 12) + uint32_t(uint64_t(dy * dy) >> 12);
}

} // namespace

// A saved or stale LairId counts only while it names a live object.
CObject* LiveLairOf(const CCreature& creature)
{
    const uint16_t tag = creature.LairId;
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    // A live tag can name a thing that is no object, so Type is tested before the cast.
    if (!thing || thing->Type != kThingObject || thing->IsDead())
        return nullptr;
    return static_cast<CObject*>(thing);
}

// --- Handlers ---

void CRoom::LairOnRelease()
{
    RemoveAllObjects();
}

void CRoom::LairOnChangeSize()
{
    // The tiles are read first and AddObject runs afterwards, so no tile chain is being walked
    // while the room takes objects in. Objects that already have a RoomId are passed over, which
    // keeps a lair from being added twice.
    std::vector<CObject*> found;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        if (const MapElement* tile = TileAt(x, y))
            for (CObject* object : ObjectsOn(*tile))
                if (IsLairObject(*object) && object->PlayerId == Owner && object->RoomId == 0)
                    found.push_back(object);
    });
    for (CObject* object : found)
        AddObject(object);
}

void CRoom::LairOnChangeOwner()
{
    // Each round reads the head of the list afresh and relies on DestroyLair or RemoveObject
    // having taken the previous head off. The guard bounds the rounds should the head stay in
    // place.
    for (int32_t guard = 0; ObjectList != 0 && guard < kTagIdCount; ++guard) {
        CObject* object = IsTagAlive(ObjectList) ? TagCast<CObject>(ThingTagTable[ObjectList]) : nullptr;
        // A head that is dead or names another room cannot be followed any further, so the whole
        // list is dropped.
        if (!object || object->RoomId != TagId) {
            ObjectList = 0;
            break;
        }
        if (IsLairObject(*object))
            object->DestroyLair();
        else
            RemoveObject(object);
    }
}

// --- Lair operations ---

int32_t CRoom::ContainsCreaturesLair(const CCreature* creature) const
{
    const CObject* lair = creature ? LiveLairOf(*creature) : nullptr;
    return lair && lair->RoomId == TagId ? 1 : 0;
}

// The room question is put with the creature's player, not with this room's tag. One lair object
// of any owner is enough to make the tile taken.
int32_t CRoom::IsFreeLairTile(int32_t column, int32_t row, const CCreature* creature) const
{
    const MapElement* tile = TileAt(column, row);
    if (!tile || !creature || !tile->IsPlayersRoomOfType(kRoomLair, creature->PlayerId, 1))
        return 0;
    for (CObject* object : ObjectsOn(*tile))
        if (IsLairObject(*object))
            return 0;
    return 1;
}

// Tries the creature's tile and its eight neighbours first, then walks the room's tile chain from
// a random tile. On success it returns 1 and writes the tile's centre; on 0 it leaves out as it
// was.
int32_t CRoom::FindLairPosition(const CCreature* creature, CFixedVector* out)
{
    if (!creature || !out)
        return 0;
    const int32_t column = creature->Position.x >> 12;
    const int32_t row = creature->Position.y >> 12;
    for (const auto& offset : kLairTileOrder) {
        if (IsFreeLairTile(column + offset[0], row + offset[1], creature)) {
            *out = CFixedVector{(column + offset[0]) * 4096 + 2048, (row + offset[1]) * 4096 + 2048, 0};
            return 1;
        }
    }
    CFixedVector start{};
    if (!GetRandomTilePosition(&start))
        return 0;
    const int32_t startColumn = start.x >> 12;
    const int32_t startRow = start.y >> 12;
    int32_t x = startColumn;
    int32_t y = startRow;
    // The walk stops with 0 once it is back at the starting tile; the step limit ends it even if
    // the chain never returns there.
    for (int32_t step = 0; step <= Size; ++step) {
        if (IsFreeLairTile(x, y, creature)) {
            *out = CFixedVector{x * 4096 + 2048, y * 4096 + 2048, 0};
            return 1;
        }
        const MapElement* tile = TileAt(x, y);
        if (!tile)
            return 0;
        int32_t nextX = tile->NextRoomTile[0];
        int32_t nextY = tile->NextRoomTile[1];
        // A next tile of (0, 0) marks the end of the chain, so the walk goes on from FirstSlab.
        // With tiles A, B, C and a start at B, the order is B, C, A.
        if (nextX == 0 && nextY == 0) {
            nextX = FirstSlab[0];
            nextY = FirstSlab[1];
        }
        x = nextX;
        y = nextY;
        if (x == startColumn && y == startRow)
            return 0;
    }
    return 0;
}

int32_t CRoom::PlaceLair(CCreature* creature)
{
    if (!creature)
        return 0;
    // The lair goes to the centre of the creature's tile, whatever the exact position: x 10000 is
    // column 2, which gives 2 * 4096 + 2048 = 10240.
    const CFixedVector at{(creature->Position.x >> 12) * 4096 + 2048, (creature->Position.y >> 12) * 4096 + 2048, 0};
    CObject* lair = nullptr;
    if (!creature->MakeLair(at, &lair) || !lair)
        return 0;
    return AddObject(lair);
}

void CCreature::RestInLair()
{
    const GlobalVariables* globals = GetGlobalVariables();
    // Only the healing depends on being alive; the anger change below is applied either way.
    if (!IsDead()) {
        const int32_t missing = GetMaxHealth() - Health;
        int32_t amount = globals ? globals->GetI16(kVarRestHealth) : 0;
        // Healing stops at the maximum: with 30 health to go and a rate of 50, the creature gets
        // 30.
        if (amount >= missing)
            amount = missing;
        ChangeHealth(amount, PlayerId, 0);
    }
    State.AddAnger(kAngerRest, globals ? globals->GetI16(kVarRestAnger) : 0, kAngerRest);
}

// Returns 1 with the chosen room in out, or 0 with out null. Only a failed search can send the
// player a message, and at most one.
int32_t CPlayer::FindLairRoom(const CFixedVector& point, CRoom** out, CCreature* creature)
{
    if (out)
        *out = nullptr;
    if (!creature || !creature->TypeData)
        return 0;
    const CWorld* world = LairWorld();
    const int64_t now = world ? int64_t(world->GetGameTurn()) : 0;
    const uint16_t units = creature->TypeData->RoomValue;
    CRoom* best = nullptr;
    uint32_t bestMeasure = 0;
    bool bestCompatible = false;
    bool any = false;
    bool full = false;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kRoomLair)
            return;
        any = true;
        if (!room->HasCapacityFor(units)) {
            // A full room counts towards the message only when more than four seconds have passed
            // since its last change of size. At 4 turns a second, a room resized on turn 100
            // counts from turn 117.
            if (int64_t(room->GameTickLastOnChangeSize) + 4 * int64_t(GetTurnsPerSecond()) < now)
                full = true;
            return;
        }
        if (!creature->State.CanMoveToRoom(room, kMoveCheckAllDoors))
            return;
        bool compatible = true;
        WalkTagList<CCreature>(room->CreatureList, &CCreature::RoomNode, [&](CCreature* other) {
            if (other != creature && creature->IsIncompatibleWith(*other))
                compatible = false;
        });
        const uint32_t d = Measure(room->FirstSlab[0], room->FirstSlab[1], point);
        // A room without an incompatible creature beats any with one.
        if (!best || (compatible && !bestCompatible) || (compatible == bestCompatible && d < bestMeasure)) {
            // Between rooms of equal standing only a smaller distance wins, so on a tie the one
            // earlier in RoomList stays.
            best = room;
            bestMeasure = d;
            bestCompatible = compatible;
        }
    });
    if (best) {
        if (out)
            *out = best;
        return 1;
    }
    // The player hears nothing while lairs are not available to them or while they are placing or
    // removing a room.
    if (GetRoomAvailability(kRoomLair) != kAvailable || IsPlacingRoom() || IsRemovingRoom())
        return 0;
    int32_t message = 0;
    if (!any) {
        message = kMessageNoRoom;
    } else {
        bool unreachable = false;
        // The choice above asked with kMoveCheckAllDoors, this walk with kMoveIgnoreLocked. A room
        // with capacity that was refused there but passes here therefore does not count as
        // unreachable.
        WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
            if (!unreachable && room->TypeId == kRoomLair && room->HasCapacityFor(units) &&
                !creature->State.CanMoveToRoom(room, kMoveIgnoreLocked))
                unreachable = true;
        });
        // One unreachable room with capacity outranks any number of full ones.
        if (unreachable)
            message = kMessageRoomUnreachable;
        else if (full)
            message = kMessageRoomsFull;
    }
    if (message != 0 && Manager && Manager->World)
        Manager->World->MessageQueue.AddMessage(message, creature->PlayerId, kMessageDataLair, 0, 1);
    return 0;
}
