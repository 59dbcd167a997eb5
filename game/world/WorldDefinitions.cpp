// The world's nine definition tables: how a definition record enters its
// table, and the queries of the definition families (interface positions 21
// to 114).
//
// Eight tables keep their records sorted by their 8-bit type id, ascending,
// with the newest first among equal ids; the Terrain table keeps each record
// at the index of its id (record i holds terrain i, id 0 for an empty slot).
#include "game/world/World.h"

#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/DoorTypeData.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ShotTypeData.h"
#include "game/things/TrapTypeData.h"
#include "game/world/CreatureDefinition.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/DefinitionRecords.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/UmbrexSpellType.h"
#include "library/Log.h"

#include <algorithm>

namespace {

// The sort key of each kind's records.
uint8_t IdOf(const RoomDefinition& r) { return r.TypeId; }
// The creature key comes from a method, not a field, because it can differ from TypeId.
// OnCreatureDefinition passes the same kind of id to InsertSorted, and the two must agree or the
// table loses its order.
uint8_t IdOf(const CreatureTypeData& r) { return r.GetTypeId(); }
uint8_t IdOf(const CreatureSpellType& r) { return r.Id; }
uint8_t IdOf(const UmbrexSpellType& r) { return r.Id; }
uint8_t IdOf(const DoorTypeData& r) { return r.TypeId; }
uint8_t IdOf(const TrapTypeData& r) { return r.TypeId; }
uint8_t IdOf(const ObjectTypeData& r) { return r.TypeId; }
uint8_t IdOf(const ShotTypeData& r) { return r.TypeId; }

// The order key (the place in the interface's panels) of the kinds that
// have one.
uint8_t OrderOf(const RoomDefinition& r) { return r.OrderKey; }
// Creature spells, objects and shots have no overload here, so IdByOrder does not compile for
// them; their order queries go through FirstIdForOrderZero instead.
uint8_t OrderOf(const CreatureTypeData& r) { return r.OrderKey; }
uint8_t OrderOf(const UmbrexSpellType& r) { return r.OrderKey; }
uint8_t OrderOf(const DoorTypeData& r) { return r.OrderKey; }
uint8_t OrderOf(const TrapTypeData& r) { return r.OrderKey; }

// The field has different names in the record types; these overloads let InsertSorted read it the
// same way for all eight sorted kinds.
uint32_t ChecksumOf(const RoomDefinition& r) { return r.DefinitionChecksum; }
uint32_t ChecksumOf(const CreatureTypeData& r) { return r.DefinitionChecksum; }
uint32_t ChecksumOf(const CreatureSpellType& r) { return r.Checksum; }
uint32_t ChecksumOf(const UmbrexSpellType& r) { return r.Checksum; }
uint32_t ChecksumOf(const DoorTypeData& r) { return r.DefinitionChecksum; }
uint32_t ChecksumOf(const TrapTypeData& r) { return r.DefinitionChecksum; }
uint32_t ChecksumOf(const ObjectTypeData& r) { return r.DefinitionChecksum; }
uint32_t ChecksumOf(const ShotTypeData& r) { return r.DefinitionChecksum; }

// The engine pointer handed to the builders. It is null while the world has no game manager, so a
// definition can enter its table before an engine exists, and Build is then called with null.
CEngineInterface* EngineOf(const CWorld* world)
{
    return world->GameManager ? world->GameManager->Engine : nullptr;
}

// Inserts a record of a sorted kind: every used record whose id is not
// smaller than the new id moves up one place, the new record is built in
// the place freed below them (so the newest comes first among equal ids),
// and its checksum joins the table's. A record beyond the allocated count is
// dropped. The freed place is reset first, so nothing of the record that
// moved out of it stays behind in fields the builder does not write.
template <class Record, class Build>
void InsertSorted(WorldTypeTable<Record>& table, uint8_t id, Build build)
{
    // This check must come before the move below, whose first step writes to Records[Used], a
    // place that exists only while Used is less than Allocated. The drop is silent, and the
    // definition callbacks still answer 1, so the rest of the file is read.
    if (!table.Records || table.Used >= table.Allocated)
        return;
    // Starts at the free place just past the last used record and walks down.
    uint32_t place = table.Used;
    // With ids 3, 5, 5, 8 and a new 5, the records 8, 5 and 5 each move up one place, the walk
    // stops at 3, and the new record goes to index 1. Comparing with > instead of >= would put it
    // behind the older fives.
    while (place > 0 && IdOf(table.Records[place - 1]) >= id) {
        table.Records[place] = table.Records[place - 1];
        --place;
    }
    Record& record = table.Records[place];
    record = Record{};
    // The builder fills the record where it lies, while Used still has the old count. The id it
    // stores must give the same IdOf as the id passed in, since the place was chosen by the
    // latter.
    build(record);
    // Read only after the build, because the reset record holds nothing of the new definition
    // before it. The sum is unsigned and wraps on overflow, and it does not depend on the order in
    // which the records arrived.
    table.DataChecksum += ChecksumOf(record);
    ++table.Used;
}

// The table is ascending, so record 0 has the smallest id. An empty table gives 0, which the
// queries also use for "no such type".
template <class Record>
uint8_t FirstId(const WorldTypeTable<Record>& table)
{
    return table.Used ? IdOf(table.Records[0]) : 0;
}

// A plain scan from the bottom, so among equal ids it finds the newest. The signed 64-bit result
// has room for every 32-bit index as well as -1 for an absent id.
template <class Record>
int64_t IndexOf(const WorldTypeTable<Record>& table, uint8_t id)
{
    for (uint32_t i = 0; i < table.Used; ++i)
        if (IdOf(table.Records[i]) == id)
            return i;
    return -1;
}

// The id after the record with this id, the first after the last; 0 when
// the id is not in the table.
template <class Record>
uint8_t NextId(const WorldTypeTable<Record>& table, uint8_t id)
{
    const int64_t i = IndexOf(table, id);
    // This also covers the empty table, so the lines below never read Records[0] or Records[Used -
    // 1] when there is no record.
    if (i < 0)
        return 0;
    // With ids 2, 4 and 9, the id after 4 is 9 and the id after 9 is 2. A single record is
    // followed by itself, so a caller walking the table has to stop when its starting id comes
    // round again; 0 never marks the end.
    return i + 1 < int64_t(table.Used) ? IdOf(table.Records[i + 1]) : IdOf(table.Records[0]);
}

// The id before the record with this id, the last before the first.
template <class Record>
uint8_t PreviousId(const WorldTypeTable<Record>& table, uint8_t id)
{
    const int64_t i = IndexOf(table, id);
    if (i < 0)
        return 0;
    // With ids 2, 4 and 9, the id before 4 is 2 and the id before 2 is 9.
    return i == 0 ? IdOf(table.Records[table.Used - 1]) : IdOf(table.Records[i - 1]);
}

// The index is a position in ascending id order, not an id. Inserting a smaller id shifts the
// positions above it, so an index should not be kept across loading.
template <class Record>
uint8_t IdAt(const WorldTypeTable<Record>& table, int32_t index)
{
    // The sign is tested before the cast, which would otherwise turn a negative index into a large
    // unsigned one.
    return index >= 0 && uint32_t(index) < table.Used ? IdOf(table.Records[index]) : 0;
}

// The sorted search: from index min(id - 1, used - 1) down, the first
// record whose key equals the id; a smaller key (or the bottom) ends it.
template <class Record, class Key>
Record* FindSorted(const WorldTypeTable<Record>& table, uint8_t id, Key key)
{
    // With distinct ids from 1 up, the record with id n has at most n - 1 records below it, so its
    // index cannot exceed n - 1 and the search may start there. For ids 1, 2, 5, a search for 5
    // starts at min(4, 2) = 2 and hits at once. Id 0 or an empty table starts at -1 and finds
    // nothing; the signed 64-bit arithmetic keeps that -1 from wrapping.
    for (int64_t i = std::min<int64_t>(int64_t(id) - 1, int64_t(table.Used) - 1); i >= 0; --i) {
        const uint8_t found = key(table.Records[i]);
        if (found == id)
            return &table.Records[i];
        // Keys only get smaller further down, so the id cannot follow. Searching 3 in 1, 2, 5
        // passes over 5 and ends here at 2.
        if (found < id)
            return nullptr;
    }
    return nullptr;
}

// Searches by the key InsertSorted orders by. The answer points into the table itself, and a later
// insertion moves records up, so a pointer taken before it may then show a different type.
template <class Record>
Record* Find(const WorldTypeTable<Record>& table, uint8_t id)
{
    return FindSorted(table, id, [](const Record& r) { return IdOf(r); });
}

// Order keys are not sorted, so the whole table is scanned; if two records share a key, the one
// with the lower id is found. The keys are 8-bit, so an order outside 0 to 255 matches nothing and
// gives 0.
template <class Record>
uint8_t IdByOrder(const WorldTypeTable<Record>& table, int32_t order)
{
    for (uint32_t i = 0; i < table.Used; ++i)
        if (OrderOf(table.Records[i]) == order)
            return IdOf(table.Records[i]);
    return 0;
}

// Kinds without an order key answer the first id for order 0.
template <class Record>
uint8_t FirstIdForOrderZero(const WorldTypeTable<Record>& table, int32_t order)
{
    return order == 0 ? FirstId(table) : 0;
}

} // namespace

// ---- record callbacks of the type pass --------------------------------------

int32_t CWorld::OnTerrainDefinition(const uint8_t* record, void* user)
{
    // The cast is unchecked: user must be the CWorld pointer that was installed together with the
    // callback. The same holds for the other definition callbacks below.
    CWorld* world = static_cast<CWorld*>(user);
    WorldTypeTable<TerrainDefinition>& table = world->TerrainTypes;
    // The id's offset counts from the end of the flags, which take four bytes each at the front of
    // the callback record. The other kinds with an id offset find theirs in the same way.
    const uint8_t id = record[4 * kTerrainFlagCount + kTerrainIdOffset];
    // A terrain lives at the index of its id: an id the table has no place
    // for is dropped like a record beyond the count.
    if (!table.Records || id >= table.Allocated) {
        LogMessage("Terrain definition %u dropped: the terrain table has %u places\n", unsigned(id),
                   unsigned(table.Allocated));
        // Answering 0 would make the reader fail the whole file, so a dropped terrain still
        // answers nonzero and the following records are read.
        return 1;
    }
    TerrainDefinition& terrain = table.Records[id];
    // Clears whatever the slot held before, so that no earlier value remains in a field the
    // builder leaves alone.
    terrain = TerrainDefinition{};
    terrain.Build(record, EngineOf(world));
    table.DataChecksum += terrain.Checksum;
    ++table.Used;
    // The later record wins when several terrains have the flag.
    if (terrain.Flags & kTerrainWater)
        world->WaterTerrainTypeId = terrain.Id;
    // Tested apart from the water flag, so a terrain with both flags sets both ids. If no terrain
    // has a flag, the matching id keeps the value it had before.
    if (terrain.Flags & kTerrainLava)
        world->LavaTerrainTypeId = terrain.Id;
    return 1;
}

int32_t CWorld::OnRoomDefinition(const uint8_t* record, void* user)
{
    CWorld* world = static_cast<CWorld*>(user);
    // The id is read straight from the callback record because the place must be known before the
    // record is built. The room builder also gets the world, unlike those of doors, traps,
    // objects, spells and shots.
    InsertSorted(world->RoomTypes, record[4 * kRoomFlagCount + kRoomIdOffset],
                 [&](RoomDefinition& room) { room.Build(record, world, EngineOf(world)); });
    // Answers 1 even when InsertSorted dropped the record because the table was full, so a surplus
    // definition does not end the reading of the file.
    return 1;
}

int32_t CWorld::OnCreatureDefinition(const uint8_t* record, void* user)
{
    CWorld* world = static_cast<CWorld*>(user);
    // Sorted by the type id, as the table's records are compared: the own
    // id for a type with type flag bit 27, else the base id.
    InsertSorted(world->CreatureTypes, CreatureDefinitionRecord(record).GetTypeId(),
                 [&](CreatureTypeData& type) { type.Build(record, world, EngineOf(world)); });
    return 1;
}

// Doors, traps, objects, both spell kinds and shots all take this path: read the id behind the
// flags, make room in the sorted table, build in place with the engine. They differ only in the
// table and the offset constants, which must belong to the same kind.
int32_t CWorld::OnDoorDefinition(const uint8_t* record, void* user)
{
    CWorld* world = static_cast<CWorld*>(user);
    InsertSorted(world->DoorTypes, record[4 * kDoorFlagCount + kDoorIdOffset],
                 [&](DoorTypeData& type) { type.Build(record, EngineOf(world)); });
    return 1;
}

int32_t CWorld::OnTrapDefinition(const uint8_t* record, void* user)
{
    CWorld* world = static_cast<CWorld*>(user);
    InsertSorted(world->TrapTypes, record[4 * kTrapFlagCount + kTrapIdOffset],
                 [&](TrapTypeData& type) { type.Build(record, EngineOf(world)); });
    return 1;
}

int32_t CWorld::OnObjectDefinition(const uint8_t* record, void* user)
{
    CWorld* world = static_cast<CWorld*>(user);
    InsertSorted(world->ObjectTypes, record[4 * kObjectFlagCount + kObjectIdOffset],
                 [&](ObjectTypeData& type) { type.Build(record, EngineOf(world)); });
    return 1;
}

int32_t CWorld::OnUmbrexSpellDefinition(const uint8_t* record, void* user)
{
    CWorld* world = static_cast<CWorld*>(user);
    InsertSorted(world->UmbrexSpellTypes, record[4 * kUmbrexSpellFlagCount + kUmbrexSpellIdOffset],
                 [&](UmbrexSpellType& type) { type.Build(record, EngineOf(world)); });
    return 1;
}

int32_t CWorld::OnCreatureSpellDefinition(const uint8_t* record, void* user)
{
    CWorld* world = static_cast<CWorld*>(user);
    InsertSorted(world->CreatureSpellTypes, record[4 * kCreatureSpellFlagCount + kCreatureSpellIdOffset],
                 [&](CreatureSpellType& type) { type.Build(record, EngineOf(world)); });
    return 1;
}

int32_t CWorld::OnShotDefinition(const uint8_t* record, void* user)
{
    CWorld* world = static_cast<CWorld*>(user);
    InsertSorted(world->ShotTypes, record[4 * kShotFlagCount + kShotIdOffset],
                 [&](ShotTypeData& type) { type.Build(record, EngineOf(world)); });
    return 1;
}

// The key is the room's floor terrain. Rooms are visited in ascending id order, so when several
// share a floor terrain the lowest id wins; 0 means that no room has it.
uint8_t CWorld::FindRoomTypeIdByKey(uint8_t terrainId)
{
    for (int32_t i = 0; i < GetNumberOfRoomTypes(); ++i) {
        // Each position is turned into an id and the id into a record. The second step is a search
        // that can answer null, hence the test before the record is used.
        const RoomDefinition* room = GetRoomType(GetRoomTypeIdAt(i));
        if (room && room->FloorTerrainId == terrainId)
            return room->TypeId;
    }
    return 0;
}

// ---- Terrain (21-32) ----------------------------------------------------------
// The searches are bounded by the table's capacity and skip empty slots.

uint8_t CWorld::GetFirstTerrainTypeId()
{
    // The loop runs to Allocated, not Used, because the slots in use can have gaps: with terrains
    // 3 and 7, a bound of two would see neither. Each terrain sits at its own id, so the first
    // filled slot has the lowest id.
    for (uint32_t i = 0; i < TerrainTypes.Allocated; ++i)
        if (TerrainTypes.Records[i].Id)
            return TerrainTypes.Records[i].Id;
    return 0;
}

uint8_t CWorld::GetNextTerrainTypeId(uint8_t id)
{
    const int64_t capacity = TerrainTypes.Allocated;
    // Looks above the id first. With a capacity of 8 and id 5, this tries slots 6 and 7, and the
    // loop below then tries 0 to 5.
    for (int64_t i = int64_t(id) + 1; i < capacity; ++i)
        if (TerrainTypes.Records[i].Id)
            return TerrainTypes.Records[i].Id;
    // The wrap includes the id's own slot last, so the only terrain is followed by itself. The
    // capacity test is needed because the id may lie beyond the table. Unlike NextId, the given id
    // need not be in the table.
    for (int64_t i = 0; i <= id && i < capacity; ++i)
        if (TerrainTypes.Records[i].Id)
            return TerrainTypes.Records[i].Id;
    return 0;
}

uint8_t CWorld::GetPreviousTerrainTypeId(uint8_t id)
{
    const int64_t capacity = TerrainTypes.Allocated;
    // Starts at the slot below the id, or at the last slot if the id lies beyond the table. With a
    // capacity of 8 and id 5, this tries 4 down to 1.
    for (int64_t i = std::min<int64_t>(int64_t(id) - 1, capacity - 1); i >= 1; --i)
        if (TerrainTypes.Records[i].Id)
            return TerrainTypes.Records[i].Id;
    // Wraps to the top and comes down to the id's own slot, here 7 to 5, so a lone terrain is its
    // own predecessor.
    for (int64_t i = capacity - 1; i >= id; --i)
        if (TerrainTypes.Records[i].Id)
            return TerrainTypes.Records[i].Id;
    return 0;
}

uint8_t CWorld::GetTerrainTypeIdAt(int32_t index)
{
    // Record 0 is never counted.
    int32_t n = 0;
    // Counts filled slots to turn a position into an id: with terrains 2 and 5, index 0 gives 2
    // and index 1 gives 5. A negative index or one past the last terrain gives 0.
    for (uint32_t i = 1; i < TerrainTypes.Allocated; ++i) {
        const uint8_t id = TerrainTypes.Records[i].Id;
        // The counter advances only for a filled slot, since && skips n++ when the id is 0.
        if (id && n++ == index)
            return id;
    }
    return 0;
}

int32_t CWorld::HasTerrainType(uint8_t id)
{
    return id < TerrainTypes.Allocated && TerrainTypes.Records[id].Id == id ? 1 : 0;
}

// Goes from the point to its map element and from there to the slot of the element's terrain. Null
// means either that there is no element at the point or that its terrain id is beyond the table.
TerrainDefinition* CWorld::GetTerrainTypeAtPoint(const CFixedVector& point)
{
    const MapElement* element = GetMapElementAtPoint(point);
    return element ? GetTerrainType(element->TerrainType) : nullptr;
}

TerrainDefinition* CWorld::GetTerrainTypeAtTile(int32_t x, int32_t y)
{
    const MapElement* element = GetMapElement(x, y);
    return element ? GetTerrainType(element->TerrainType) : nullptr;
}

// Unlike the getters of the sorted kinds, a non-null answer does not prove that the terrain was
// defined; a caller that needs to know must look at the Id of the slot, which is 0 when empty.
TerrainDefinition* CWorld::GetTerrainType(uint8_t id)
{
    // The slot of the id, empty or not; none beyond the table.
    return id < TerrainTypes.Allocated ? &TerrainTypes.Records[id] : nullptr;
}

int32_t CWorld::GetNumberOfTerrainTypes() { return int32_t(TerrainTypes.Used); }
// For terrains the capacity also limits the ids: the highest one the table can hold is one less
// than this.
int32_t CWorld::GetTerrainTypeCapacity() { return int32_t(TerrainTypes.Allocated); }
uint32_t CWorld::GetTerrainTypeChecksum() { return TerrainTypes.DataChecksum; }
// Terrains have no order key, so only order 0 has an answer, the lowest terrain id in use.
uint8_t CWorld::FindTerrainTypeIdByOrder(int32_t order) { return order == 0 ? GetFirstTerrainTypeId() : 0; }

// ---- Room (33-42) -------------------------------------------------------------

uint8_t CWorld::GetFirstRoomTypeId() { return FirstId(RoomTypes); }
// Goes round the table in ascending id order and answers 0 only for an id that is not there.
uint8_t CWorld::GetNextRoomTypeId(uint8_t id) { return NextId(RoomTypes, id); }
uint8_t CWorld::GetPreviousRoomTypeId(uint8_t id) { return PreviousId(RoomTypes, id); }
uint8_t CWorld::GetRoomTypeIdAt(int32_t index) { return IdAt(RoomTypes, index); }
int32_t CWorld::HasRoomType(uint8_t id) { return Find(RoomTypes, id) ? 1 : 0; }
// Null for an id without a record, and for id 0, which the sorted search never looks up. The
// pointer should be fetched again after more rooms were loaded.
RoomDefinition* CWorld::GetRoomType(uint8_t id) { return Find(RoomTypes, id); }
int32_t CWorld::GetNumberOfRoomTypes() { return int32_t(RoomTypes.Used); }
int32_t CWorld::GetRoomTypeCapacity() { return int32_t(RoomTypes.Allocated); }
// The sum of the checksums of the rooms that entered the table; dropped records add nothing.
uint32_t CWorld::GetRoomTypeChecksum() { return RoomTypes.DataChecksum; }
uint8_t CWorld::FindRoomTypeIdByOrder(int32_t order) { return IdByOrder(RoomTypes, order); }

// ---- Creature (43-52, 113, 114) -----------------------------------------------

uint8_t CWorld::GetFirstCreatureTypeId() { return FirstId(CreatureTypes); }
uint8_t CWorld::GetNextCreatureTypeId(uint8_t id) { return NextId(CreatureTypes, id); }
uint8_t CWorld::GetPreviousCreatureTypeId(uint8_t id) { return PreviousId(CreatureTypes, id); }
uint8_t CWorld::GetCreatureTypeIdAt(int32_t index) { return IdAt(CreatureTypes, index); }
int32_t CWorld::HasCreatureType(uint8_t id) { return Find(CreatureTypes, id) ? 1 : 0; }
// Takes the id that GetTypeId gives, not the base id; GetCreatureTypeByBaseId compares the latter.
CreatureTypeData* CWorld::GetCreatureType(uint8_t id) { return Find(CreatureTypes, id); }
int32_t CWorld::GetNumberOfCreatureTypes() { return int32_t(CreatureTypes.Used); }
int32_t CWorld::GetCreatureTypeCapacity() { return int32_t(CreatureTypes.Allocated); }
uint32_t CWorld::GetCreatureTypeChecksum() { return CreatureTypes.DataChecksum; }
uint8_t CWorld::FindCreatureTypeIdByOrder(int32_t order) { return IdByOrder(CreatureTypes, order); }

// Finds the same record as FindCreatureTypeIdByOrder but answers its base id. For a type at order
// 3 with base id 7 and own id 40 in use, that function gives 40 and this one 7.
uint8_t CWorld::GetCreatureTypeBaseIdByOrder(int32_t order)
{
    for (uint32_t i = 0; i < CreatureTypes.Used; ++i)
        if (CreatureTypes.Records[i].OrderKey == order)
            return CreatureTypes.Records[i].TypeId;
    return 0;
}

CreatureTypeData* CWorld::GetCreatureTypeByBaseId(uint8_t id)
{
    return FindSorted(CreatureTypes, id, [](const CreatureTypeData& r) { return r.TypeId; });
}

// ---- CreatureSpell (53-62) ----------------------------------------------------

uint8_t CWorld::GetFirstCreatureSpellTypeId() { return FirstId(CreatureSpellTypes); }
uint8_t CWorld::GetNextCreatureSpellTypeId(uint8_t id) { return NextId(CreatureSpellTypes, id); }
uint8_t CWorld::GetPreviousCreatureSpellTypeId(uint8_t id) { return PreviousId(CreatureSpellTypes, id); }
uint8_t CWorld::GetCreatureSpellTypeIdAt(int32_t index) { return IdAt(CreatureSpellTypes, index); }
int32_t CWorld::HasCreatureSpellType(uint8_t id) { return Find(CreatureSpellTypes, id) ? 1 : 0; }
CreatureSpellType* CWorld::GetCreatureSpellType(uint8_t id) { return Find(CreatureSpellTypes, id); }
int32_t CWorld::GetNumberOfCreatureSpellTypes() { return int32_t(CreatureSpellTypes.Used); }
int32_t CWorld::GetCreatureSpellTypeCapacity() { return int32_t(CreatureSpellTypes.Allocated); }
uint32_t CWorld::GetCreatureSpellTypeChecksum() { return CreatureSpellTypes.DataChecksum; }
// Creature spells have no order key: order 0 gives the lowest id, any other order 0.
uint8_t CWorld::FindCreatureSpellTypeIdByOrder(int32_t order) { return FirstIdForOrderZero(CreatureSpellTypes, order); }

// ---- UmbrexSpell (63-72) ------------------------------------------------------

uint8_t CWorld::GetFirstUmbrexSpellTypeId() { return FirstId(UmbrexSpellTypes); }
uint8_t CWorld::GetNextUmbrexSpellTypeId(uint8_t id) { return NextId(UmbrexSpellTypes, id); }
uint8_t CWorld::GetPreviousUmbrexSpellTypeId(uint8_t id) { return PreviousId(UmbrexSpellTypes, id); }
uint8_t CWorld::GetUmbrexSpellTypeIdAt(int32_t index) { return IdAt(UmbrexSpellTypes, index); }
int32_t CWorld::HasUmbrexSpellType(uint8_t id) { return Find(UmbrexSpellTypes, id) ? 1 : 0; }
UmbrexSpellType* CWorld::GetUmbrexSpellType(uint8_t id) { return Find(UmbrexSpellTypes, id); }
int32_t CWorld::GetNumberOfUmbrexSpellTypes() { return int32_t(UmbrexSpellTypes.Used); }
int32_t CWorld::GetUmbrexSpellTypeCapacity() { return int32_t(UmbrexSpellTypes.Allocated); }
uint32_t CWorld::GetUmbrexSpellTypeChecksum() { return UmbrexSpellTypes.DataChecksum; }
// Uses the stored order key, unlike the creature spells, so the answer does not follow the id
// order of the table.
uint8_t CWorld::FindUmbrexSpellTypeIdByOrder(int32_t order) { return IdByOrder(UmbrexSpellTypes, order); }

// ---- Door (73-82) -------------------------------------------------------------

uint8_t CWorld::GetFirstDoorTypeId() { return FirstId(DoorTypes); }
uint8_t CWorld::GetNextDoorTypeId(uint8_t id) { return NextId(DoorTypes, id); }
uint8_t CWorld::GetPreviousDoorTypeId(uint8_t id) { return PreviousId(DoorTypes, id); }
uint8_t CWorld::GetDoorTypeIdAt(int32_t index) { return IdAt(DoorTypes, index); }
int32_t CWorld::HasDoorType(uint8_t id) { return Find(DoorTypes, id) ? 1 : 0; }
DoorTypeData* CWorld::GetDoorType(uint8_t id) { return Find(DoorTypes, id); }
int32_t CWorld::GetNumberOfDoorTypes() { return int32_t(DoorTypes.Used); }
int32_t CWorld::GetDoorTypeCapacity() { return int32_t(DoorTypes.Allocated); }
uint32_t CWorld::GetDoorTypeChecksum() { return DoorTypes.DataChecksum; }
uint8_t CWorld::FindDoorTypeIdByOrder(int32_t order) { return IdByOrder(DoorTypes, order); }

// ---- Trap (83-92) -------------------------------------------------------------

uint8_t CWorld::GetFirstTrapTypeId() { return FirstId(TrapTypes); }
uint8_t CWorld::GetNextTrapTypeId(uint8_t id) { return NextId(TrapTypes, id); }
uint8_t CWorld::GetPreviousTrapTypeId(uint8_t id) { return PreviousId(TrapTypes, id); }
uint8_t CWorld::GetTrapTypeIdAt(int32_t index) { return IdAt(TrapTypes, index); }
int32_t CWorld::HasTrapType(uint8_t id) { return Find(TrapTypes, id) ? 1 : 0; }
TrapTypeData* CWorld::GetTrapType(uint8_t id) { return Find(TrapTypes, id); }
int32_t CWorld::GetNumberOfTrapTypes() { return int32_t(TrapTypes.Used); }
int32_t CWorld::GetTrapTypeCapacity() { return int32_t(TrapTypes.Allocated); }
uint32_t CWorld::GetTrapTypeChecksum() { return TrapTypes.DataChecksum; }
uint8_t CWorld::FindTrapTypeIdByOrder(int32_t order) { return IdByOrder(TrapTypes, order); }

// ---- Object (93-102) ----------------------------------------------------------

uint8_t CWorld::GetFirstObjectTypeId() { return FirstId(ObjectTypes); }
uint8_t CWorld::GetNextObjectTypeId(uint8_t id) { return NextId(ObjectTypes, id); }
uint8_t CWorld::GetPreviousObjectTypeId(uint8_t id) { return PreviousId(ObjectTypes, id); }
uint8_t CWorld::GetObjectTypeIdAt(int32_t index) { return IdAt(ObjectTypes, index); }
int32_t CWorld::HasObjectType(uint8_t id) { return Find(ObjectTypes, id) ? 1 : 0; }
ObjectTypeData* CWorld::GetObjectType(uint8_t id) { return Find(ObjectTypes, id); }
int32_t CWorld::GetNumberOfObjectTypes() { return int32_t(ObjectTypes.Used); }
int32_t CWorld::GetObjectTypeCapacity() { return int32_t(ObjectTypes.Allocated); }
uint32_t CWorld::GetObjectTypeChecksum() { return ObjectTypes.DataChecksum; }
// Objects have no order key either, so a caller that counts orders upward gets one id and then 0.
// To list them all, use GetObjectTypeIdAt with positions below GetNumberOfObjectTypes.
uint8_t CWorld::FindObjectTypeIdByOrder(int32_t order) { return FirstIdForOrderZero(ObjectTypes, order); }

// ---- Shot (103-112) -----------------------------------------------------------

uint8_t CWorld::GetFirstShotTypeId() { return FirstId(ShotTypes); }
uint8_t CWorld::GetNextShotTypeId(uint8_t id) { return NextId(ShotTypes, id); }
uint8_t CWorld::GetPreviousShotTypeId(uint8_t id) { return PreviousId(ShotTypes, id); }
uint8_t CWorld::GetShotTypeIdAt(int32_t index) { return IdAt(ShotTypes, index); }
int32_t CWorld::HasShotType(uint8_t id) { return Find(ShotTypes, id) ? 1 : 0; }
ShotTypeData* CWorld::GetShotType(uint8_t id) { return Find(ShotTypes, id); }
int32_t CWorld::GetNumberOfShotTypes() { return int32_t(ShotTypes.Used); }
int32_t CWorld::GetShotTypeCapacity() { return int32_t(ShotTypes.Allocated); }
uint32_t CWorld::GetShotTypeChecksum() { return ShotTypes.DataChecksum; }
// As for objects, only order 0 can give a shot; GetShotTypeIdAt reaches the others by position.
uint8_t CWorld::FindShotTypeIdByOrder(int32_t order) { return FirstIdForOrderZero(ShotTypes, order); }
