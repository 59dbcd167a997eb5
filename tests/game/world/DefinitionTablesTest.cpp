// The world's definition tables: sorted insertion, the terrain table by id,
// the queries of the definition families, and a definitions file read
// through the world's record callbacks.
#include "DefinitionTestDoubles.h"
#include "WorldDataTestSupport.h"

#include "game/world/DefinitionRecords.h"

#include <gtest/gtest.h>

using fixtures::RecordBytes;
using fixtures::WorldDataWriter;
namespace wd = fixtures::worlddata;
using namespace definitiontest;

namespace {

// A callback record as the reader hands it: flagCount flags of 1, then the
// stored record.
std::vector<uint8_t> TableCallback(int32_t flagCount, const std::vector<uint8_t>& stored)
{
    // A flag takes four bytes and only its lowest one is set, so it reads as 1 as a little-endian
    // 32-bit number and adds just 1 to a byte sum.
    std::vector<uint8_t> record(size_t(4 * flagCount), 0);
    for (int32_t f = 0; f < flagCount; ++f)
        record[size_t(4 * f)] = 1;
    // The stored record begins at byte 4 * flagCount. Offsets such as wd::kRoomIdAt count from
    // there, which is why callers fill the stored part first and this function puts the flags in
    // front.
    record.insert(record.end(), stored.begin(), stored.end());
    return record;
}

// The floor matters beyond the floor queries: with floor 25 and no such terrain the order key is
// not taken over, while the rooms left at floor 0 here keep theirs.
std::vector<uint8_t> Room(uint8_t id, uint8_t order = 0, uint8_t floor = 0)
{
    return TableCallback(kRoomFlagCount,
                    RecordBytes(wd::kRoomSize).U8(wd::kRoomIdAt, id).U8(wd::kRoomOrderAt, order).U8(wd::kRoomTerrainAt, floor));
}

// The terrain flags go in as a 32-bit value at byte 400 of the stored record, not of the callback
// record.
std::vector<uint8_t> Terrain(uint8_t id, uint32_t flags = 0)
{
    return TableCallback(kTerrainFlagCount, RecordBytes(wd::kTerrainSize).U8(wd::kTerrainIdAt, id).U32(400, flags));
}

// A creature with an id of its own needs both ownId and kCreatureTypeFlagOwnId in typeFlags. The
// plain creatures of these tests leave both at 0 and go by baseId.
std::vector<uint8_t> Creature(uint8_t baseId, uint8_t ownId = 0, uint32_t typeFlags = 0, uint8_t order = 0)
{
    return TableCallback(kCreatureFlagCount, RecordBytes(wd::kCreatureSize)
                                            .U8(wd::kCreatureBaseIdAt, baseId)
                                            .U8(wd::kCreatureOwnIdAt, ownId)
                                            .U32(wd::kCreatureTypeFlagsAt, typeFlags)
                                            .U8(wd::kCreatureOrderAt, order));
}

std::vector<uint8_t> Shot(uint8_t id) { return TableCallback(kShotFlagCount, RecordBytes(wd::kShotSize).U8(wd::kShotIdAt, id)); }

// Reads the ids by index from 0 up, so the result shows the table's own order and keeps
// duplicates.
std::vector<uint8_t> RoomIds(CWorld* world)
{
    std::vector<uint8_t> ids;
    for (int32_t i = 0; i < world->GetNumberOfRoomTypes(); ++i)
        ids.push_back(world->GetRoomTypeIdAt(i));
    return ids;
}

// GoogleTest makes a new fixture object for each test, so the global values and the sound double
// are installed before the test body and taken back after it.
class DefinitionTablesTest : public worlddatatest::WorldDataTest {
protected:
    // Declared before the sound, so it is destroyed after it: the previous global variables come
    // back last.
    PublishedGlobals globals;
    InstalledSound sound;
};

TEST_F(DefinitionTablesTest, DescendingIdsEndAscending)
{
    TableWorld world;
    // Descending ids are the hardest case for a sorted insertion: each new record belongs at index
    // 0 and moves those already there. Room returns a temporary vector, so the pointer passed is
    // valid only until the call is over.
    for (uint8_t id : {9, 7, 5, 3, 1})
        EXPECT_EQ(CWorld::OnRoomDefinition(Room(id).data(), world.world.get()), 1);
    EXPECT_EQ(RoomIds(world.world.get()), (std::vector<uint8_t>{1, 3, 5, 7, 9}));
    // The three remaining places for an insertion: 4 goes between 3 and 5, 10 after the last, 0
    // before the first.
    for (uint8_t id : {4, 10, 0})
        CWorld::OnRoomDefinition(Room(id).data(), world.world.get());
    EXPECT_EQ(RoomIds(world.world.get()), (std::vector<uint8_t>{0, 1, 3, 4, 5, 7, 9, 10}));
}

TEST_F(DefinitionTablesTest, EqualIdsKeepTheNewestFirst)
{
    TableWorld world;
    // Three rooms of id 4, told apart by their order keys.
    for (uint8_t order : {11, 12, 13})
        CWorld::OnRoomDefinition(Room(4, order).data(), world.world.get());
    // The smaller id arrives last and goes to the front, moving the three rooms of id 4 to indexes
    // 1 to 3 without changing their order among themselves.
    CWorld::OnRoomDefinition(Room(2, 20).data(), world.world.get());
    ASSERT_EQ(world->GetNumberOfRoomTypes(), 4);
    EXPECT_EQ(world->RoomTypes.Records[0].OrderKey, 20);
    EXPECT_EQ(world->RoomTypes.Records[1].OrderKey, 13);
    EXPECT_EQ(world->RoomTypes.Records[2].OrderKey, 12);
    EXPECT_EQ(world->RoomTypes.Records[3].OrderKey, 11);
    // The search walks down from index min(id - 1, used - 1) = 3 and
    // answers the first record of the id it meets there: the oldest.
    ASSERT_NE(world->GetRoomType(4), nullptr);
    EXPECT_EQ(world->GetRoomType(4)->OrderKey, 11);
    // The walk from id 2 at index 0 goes up to index 1, while the one below wraps to index 3. Both
    // records have id 4, so the answers are equal.
    EXPECT_EQ(world->GetNextRoomTypeId(2), 4);
    EXPECT_EQ(world->GetPreviousRoomTypeId(2), 4);
}

TEST_F(DefinitionTablesTest, RecordsBeyondTheCapacityAreDropped)
{
    TableWorld world(3);
    // The checksum expected of the table: the sum over the records that fit, ids 1 to 3.
    uint32_t kept = 0;
    for (uint8_t id : {1, 2, 3, 4, 5}) {
        std::vector<uint8_t> record = Shot(id);
        if (id <= 3)
            kept += CallbackRecordChecksum(record.data(), record.size());
        // The callback answers 1 for ids 4 and 5 too, so its result does not tell whether a record
        // was stored. The count and checksum below do.
        EXPECT_EQ(CWorld::OnShotDefinition(record.data(), world.world.get()), 1);
    }
    EXPECT_EQ(world->GetNumberOfShotTypes(), 3);
    EXPECT_EQ(world->GetShotTypeCapacity(), 3);
    EXPECT_EQ(world->GetShotTypeChecksum(), kept);
    EXPECT_EQ(world->HasShotType(4), 0);
    // A table that was never allocated drops every record.
    CWorld bare;
    EXPECT_EQ(CWorld::OnShotDefinition(Shot(1).data(), &bare), 1);
    EXPECT_EQ(bare.GetNumberOfShotTypes(), 0);
    EXPECT_EQ(bare.GetShotType(1), nullptr);
}

TEST_F(DefinitionTablesTest, EveryKindCountsItsRecordsAndChecksums)
{
    // What the test needs to know of a definition family, so that one loop can run the same check
    // on them all. The member pointers are to non-const methods and need a non-const world.
    struct Kind {
        int32_t (*callback)(const uint8_t*, void*);
        int32_t flags;
        int32_t size;
        // Counted from the start of the stored record, without the flags that TableCallback puts
        // in front.
        int32_t idAt;
        int32_t (CWorld::*count)();
        uint32_t (CWorld::*checksum)();
        int32_t (CWorld::*has)(uint8_t);
    } kinds[] = {
        {&CWorld::OnRoomDefinition, kRoomFlagCount, wd::kRoomSize, wd::kRoomIdAt, &CWorld::GetNumberOfRoomTypes,
         &CWorld::GetRoomTypeChecksum, &CWorld::HasRoomType},
        {&CWorld::OnCreatureDefinition, kCreatureFlagCount, wd::kCreatureSize, wd::kCreatureBaseIdAt,
         &CWorld::GetNumberOfCreatureTypes, &CWorld::GetCreatureTypeChecksum, &CWorld::HasCreatureType},
        {&CWorld::OnDoorDefinition, kDoorFlagCount, wd::kDoorSize, wd::kDoorIdAt, &CWorld::GetNumberOfDoorTypes,
         &CWorld::GetDoorTypeChecksum, &CWorld::HasDoorType},
        {&CWorld::OnTrapDefinition, kTrapFlagCount, wd::kTrapSize, wd::kTrapIdAt, &CWorld::GetNumberOfTrapTypes,
         &CWorld::GetTrapTypeChecksum, &CWorld::HasTrapType},
        {&CWorld::OnObjectDefinition, kObjectFlagCount, wd::kObjectSize, wd::kObjectIdAt,
         &CWorld::GetNumberOfObjectTypes, &CWorld::GetObjectTypeChecksum, &CWorld::HasObjectType},
        {&CWorld::OnUmbrexSpellDefinition, kUmbrexSpellFlagCount, wd::kUmbrexSpellSize, wd::kUmbrexSpellIdAt,
         &CWorld::GetNumberOfUmbrexSpellTypes, &CWorld::GetUmbrexSpellTypeChecksum, &CWorld::HasUmbrexSpellType},
        {&CWorld::OnCreatureSpellDefinition, kCreatureSpellFlagCount, wd::kCreatureSpellSize, wd::kCreatureSpellIdAt,
         &CWorld::GetNumberOfCreatureSpellTypes, &CWorld::GetCreatureSpellTypeChecksum,
         &CWorld::HasCreatureSpellType},
        {&CWorld::OnShotDefinition, kShotFlagCount, wd::kShotSize, wd::kShotIdAt, &CWorld::GetNumberOfShotTypes,
         &CWorld::GetShotTypeChecksum, &CWorld::HasShotType},
        {&CWorld::OnTerrainDefinition, kTerrainFlagCount, wd::kTerrainSize, wd::kTerrainIdAt,
         &CWorld::GetNumberOfTerrainTypes, &CWorld::GetTerrainTypeChecksum, &CWorld::HasTerrainType},
    };
    for (const Kind& kind : kinds) {
        // A kind has no name here, so a failure is told apart by its record size.
        SCOPED_TRACE(kind.size);
        // A new world for each kind, so that count and checksum start from zero.
        TableWorld world;
        uint32_t sum = 0;
        for (uint8_t id : {3, 1, 2}) {
            // An all-zero record but for its id: the checksum is the flag
            // count plus the id.
            std::vector<uint8_t> record = TableCallback(kind.flags, RecordBytes(size_t(kind.size)).U8(size_t(kind.idAt), id));
            // Over the three records this comes to three times the flag count plus 6, the sum of
            // the ids.
            sum += uint32_t(kind.flags) + id;
            EXPECT_EQ(kind.callback(record.data(), world.world.get()), 1);
        }
        // The raw pointer is needed because ->* is an operator of its own: neither TableWorld nor
        // unique_ptr passes it on as they do ->.
        EXPECT_EQ((world.world.get()->*kind.count)(), 3);
        EXPECT_EQ((world.world.get()->*kind.checksum)(), sum);
        for (uint8_t id : {1, 2, 3})
            EXPECT_EQ((world.world.get()->*kind.has)(id), 1) << int(id);
        EXPECT_EQ((world.world.get()->*kind.has)(4), 0);
    }
}

TEST_F(DefinitionTablesTest, AFamilyWalksItsTableInOrder)
{
    TableWorld world;
    // The order key is ten times the id: 50, 10 and 20. Sorted by id, the table holds 1, 2, 5.
    for (uint8_t id : {5, 1, 2})
        CWorld::OnRoomDefinition(Room(id, uint8_t(id * 10)).data(), world.world.get());
    CWorld* w = world.world.get();
    EXPECT_EQ(w->GetFirstRoomTypeId(), 1);
    EXPECT_EQ(w->GetNextRoomTypeId(1), 2);
    EXPECT_EQ(w->GetNextRoomTypeId(5), 1);      // after the last, the first
    EXPECT_EQ(w->GetPreviousRoomTypeId(1), 5);  // before the first, the last
    EXPECT_EQ(w->GetPreviousRoomTypeId(5), 2);
    // An id that is not in the table has no neighbours: the answer is 0, not the nearest id. The
    // terrain table differs, where the next after an absent id is still found.
    EXPECT_EQ(w->GetNextRoomTypeId(3), 0);
    EXPECT_EQ(w->GetPreviousRoomTypeId(3), 0);
    EXPECT_EQ(w->GetRoomTypeIdAt(2), 5);
    // Index 3 equals the count and is the first one past the end. Like -1 it answers 0.
    EXPECT_EQ(w->GetRoomTypeIdAt(3), 0);
    EXPECT_EQ(w->GetRoomTypeIdAt(-1), 0);
    // With ids 1, 2, 5: 5 is found from index 2; 4 sees 5, then 2 < 4.
    EXPECT_EQ(w->HasRoomType(5), 1);
    EXPECT_EQ(w->HasRoomType(4), 0);
    EXPECT_EQ(w->HasRoomType(0), 0);
    // The search starts from the last record, index 2, and ends there at once, as 5 is already
    // below 255.
    EXPECT_EQ(w->HasRoomType(255), 0);
    // The answer is the address of the record in the table, not of a copy. With distinct ids from
    // 1 up at most n - 1 records lie before id n, so a search for 2 may start at index 1.
    EXPECT_EQ(w->GetRoomType(2), &w->RoomTypes.Records[1]);
    EXPECT_EQ(w->GetRoomTypeCapacity(), 16);
    EXPECT_EQ(w->FindRoomTypeIdByOrder(50), 5);
    // Order 30 would belong to id 3, which was not added.
    EXPECT_EQ(w->FindRoomTypeIdByOrder(30), 0);
    // Kinds without an order key answer the first id for order 0 only.
    for (uint8_t id : {8, 6})
        CWorld::OnShotDefinition(Shot(id).data(), w);
    // The first id is the lowest after sorting, 6, although 8 was added before it.
    EXPECT_EQ(w->FindShotTypeIdByOrder(0), 6);
    EXPECT_EQ(w->FindShotTypeIdByOrder(1), 0);
    EXPECT_EQ(w->FindObjectTypeIdByOrder(0), 0);  // an empty table
    EXPECT_EQ(w->GetFirstObjectTypeId(), 0);
}

TEST_F(DefinitionTablesTest, ACreatureWithItsOwnIdIsSortedAndFoundByThatId)
{
    TableWorld world;
    CWorld* w = world.world.get();
    // Type 40 is a variant of base type 3 that carries its own id.
    CWorld::OnCreatureDefinition(Creature(3, 0, 0, 7).data(), w);
    // Sorted by its own id 40 and not by base id 3, so it stays behind 12 when that arrives next.
    CWorld::OnCreatureDefinition(Creature(3, 40, kCreatureTypeFlagOwnId, 8).data(), w);
    CWorld::OnCreatureDefinition(Creature(12, 0, 0, 9).data(), w);
    CWorld::OnCreatureDefinition(Creature(1, 0, 0, 10).data(), w);
    ASSERT_EQ(w->GetNumberOfCreatureTypes(), 4);
    EXPECT_EQ(w->GetCreatureTypeIdAt(0), 1);
    EXPECT_EQ(w->GetCreatureTypeIdAt(1), 3);
    EXPECT_EQ(w->GetCreatureTypeIdAt(2), 12);
    EXPECT_EQ(w->GetCreatureTypeIdAt(3), 40);
    ASSERT_NE(w->GetCreatureType(40), nullptr);
    // The record keeps both ids: TypeId the base, AlternateTypeId the creature's own.
    EXPECT_EQ(w->GetCreatureType(40)->TypeId, 3);
    EXPECT_EQ(w->GetCreatureType(40)->AlternateTypeId, 40);
    EXPECT_EQ(w->GetCreatureType(12)->OrderKey, 9);
    // By base id and by order.
    ASSERT_NE(w->GetCreatureTypeByBaseId(3), nullptr);
    // Two records have base id 3, at indexes 1 and 3. The plain creature is answered, not the
    // variant.
    EXPECT_EQ(w->GetCreatureTypeByBaseId(3)->GetTypeId(), 3);
    EXPECT_EQ(w->GetCreatureTypeByBaseId(2), nullptr);
    // Order 8 belongs to the variant. This query answers its base id 3, the next one its own id
    // 40.
    EXPECT_EQ(w->GetCreatureTypeBaseIdByOrder(8), 3);
    EXPECT_EQ(w->FindCreatureTypeIdByOrder(8), 40);
    EXPECT_EQ(w->GetCreatureTypeBaseIdByOrder(99), 0);
}

TEST_F(DefinitionTablesTest, TerrainRecordsSitAtTheIndexOfTheirId)
{
    // Ten slots take the ids 0 to 9. Unlike the sorted tables, capacity here limits the id and not
    // just the number of records.
    TableWorld world(10);
    CWorld* w = world.world.get();
    for (uint8_t id : {7, 2, 4})
        EXPECT_EQ(CWorld::OnTerrainDefinition(Terrain(id).data(), w), 1);
    // Counts the records present, not the slots up to the highest id.
    EXPECT_EQ(w->GetNumberOfTerrainTypes(), 3);
    EXPECT_EQ(w->GetTerrainTypeCapacity(), 10);
    EXPECT_EQ(w->TerrainTypes.Records[7].Id, 7);
    EXPECT_EQ(w->GetTerrainType(4), &w->TerrainTypes.Records[4]);
    EXPECT_EQ(w->HasTerrainType(4), 1);
    EXPECT_EQ(w->HasTerrainType(5), 0);
    EXPECT_EQ(w->GetFirstTerrainTypeId(), 2);
    EXPECT_EQ(w->FindTerrainTypeIdByOrder(0), 2);
    EXPECT_EQ(w->FindTerrainTypeIdByOrder(1), 0);
    // Next and previous skip empty slots and wrap.
    EXPECT_EQ(w->GetNextTerrainTypeId(2), 4);
    EXPECT_EQ(w->GetNextTerrainTypeId(4), 7);
    EXPECT_EQ(w->GetNextTerrainTypeId(7), 2);
    // Slot 5 is empty, yet the walk goes on upwards from there and finds 7.
    EXPECT_EQ(w->GetNextTerrainTypeId(5), 7);
    EXPECT_EQ(w->GetPreviousTerrainTypeId(7), 4);
    EXPECT_EQ(w->GetPreviousTerrainTypeId(2), 7);
    // 200 lies beyond the ten slots, so the walk down begins at the end of the table and meets 7
    // first.
    EXPECT_EQ(w->GetPreviousTerrainTypeId(200), 7);
    // Counted from record 1: index 0 is the first present id.
    EXPECT_EQ(w->GetTerrainTypeIdAt(0), 2);
    EXPECT_EQ(w->GetTerrainTypeIdAt(2), 7);
    EXPECT_EQ(w->GetTerrainTypeIdAt(3), 0);
}

TEST_F(DefinitionTablesTest, TerrainIdsBeyondTheTableAreDroppedWithOneLogLine)
{
    // The ids 0 to 5 fit. 6 is the first beyond the table and 255 the largest a byte can hold.
    TableWorld world(6);
    CWorld* w = world.world.get();
    EXPECT_EQ(CWorld::OnTerrainDefinition(Terrain(6).data(), w), 1);
    EXPECT_EQ(CWorld::OnTerrainDefinition(Terrain(255).data(), w), 1);
    EXPECT_EQ(w->GetNumberOfTerrainTypes(), 0);
    // A dropped record leaves the checksum alone as well as the count.
    EXPECT_EQ(w->GetTerrainTypeChecksum(), 0u);
    std::string log = MessageLog();
    EXPECT_NE(log.find("Terrain definition 6 dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("Terrain definition 255 dropped"), std::string::npos) << log;
    // Queries beyond the table answer nothing.
    EXPECT_EQ(w->HasTerrainType(6), 0);
    EXPECT_EQ(w->GetTerrainType(6), nullptr);
    EXPECT_EQ(w->GetTerrainType(255), nullptr);
    // So do they before the table exists.
    CWorld bare;
    EXPECT_EQ(bare.HasTerrainType(0), 0);
    EXPECT_EQ(bare.GetTerrainType(0), nullptr);
    EXPECT_EQ(bare.GetFirstTerrainTypeId(), 0);
    EXPECT_EQ(bare.GetNextTerrainTypeId(3), 0);
    EXPECT_EQ(bare.GetPreviousTerrainTypeId(3), 0);
    EXPECT_EQ(bare.GetTerrainTypeIdAt(0), 0);
    EXPECT_EQ(bare.GetTerrainTypeAtTile(0, 0), nullptr);
}

TEST_F(DefinitionTablesTest, WaterAndLavaTerrainsNameTheWorldsLiquids)
{
    TableWorld world;
    CWorld* w = world.world.get();
    CWorld::OnTerrainDefinition(Terrain(3, kTerrainWater).data(), w);
    CWorld::OnTerrainDefinition(Terrain(5, kTerrainLava).data(), w);
    EXPECT_EQ(w->GetWaterTerrainTypeId(), 3);
    EXPECT_EQ(w->GetLavaTerrainTypeId(), 5);
    // The later record wins.
    CWorld::OnTerrainDefinition(Terrain(9, kTerrainWater).data(), w);
    // The last record delivered with the flag decides, not the lowest id, and the lava id is left
    // as it was.
    EXPECT_EQ(w->GetWaterTerrainTypeId(), 9);
    EXPECT_EQ(w->GetLavaTerrainTypeId(), 5);
}

TEST_F(DefinitionTablesTest, RoomsAreFoundByTheirFloorTerrain)
{
    // The default of 16 slots would drop the terrains 17 and 20. With 32, terrain 25 is within the
    // table but absent, which is the case the orphan room needs.
    TableWorld world(32);
    CWorld* w = world.world.get();
    // The floors come before the rooms, because a room's terrain must be defined by the time its
    // record arrives.
    for (uint8_t id : {14, 17, 20})
        CWorld::OnTerrainDefinition(Terrain(id, kTerrainRoomFloor).data(), w);
    CWorld::OnRoomDefinition(Room(3, 1, 17).data(), w);
    CWorld::OnRoomDefinition(Room(1, 2, 14).data(), w);
    CWorld::OnRoomDefinition(Room(6, 3, 17).data(), w);
    // A room whose floor terrain is not defined still takes its place and
    // counts, with little more than its id and checksum.
    const std::vector<uint8_t> orphan = Room(8, 4, 25);
    CWorld::OnRoomDefinition(orphan.data(), w);
    EXPECT_EQ(w->FindRoomTypeIdByKey(14), 1);
    EXPECT_EQ(w->FindRoomTypeIdByKey(17), 3);  // the first in id order
    // Terrain 20 is defined, but no room has it as its floor.
    EXPECT_EQ(w->FindRoomTypeIdByKey(20), 0);
    // The orphan's record names 25, but its FloorTerrainId stayed 0, so a search by that key
    // misses it.
    EXPECT_EQ(w->FindRoomTypeIdByKey(25), 0);
    ASSERT_EQ(w->GetNumberOfRoomTypes(), 4);
    const RoomDefinition* room = w->GetRoomType(8);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->FloorTerrainId, 0);
    EXPECT_EQ(room->OrderKey, 0);
    EXPECT_EQ(room->DefinitionChecksum, CallbackRecordChecksum(orphan.data(), orphan.size()));
}

TEST_F(DefinitionTablesTest, ADefinitionsFileFillsTheTablesThroughTheReader)
{
    // Terrains before rooms, as a level's files deliver them; the rooms in
    // descending order, one listed twice; and a second file read twice,
    // which fills its table only to the counts it was given.
    WorldDataWriter writer;
    // These are stored records without flags. The reader puts the flags in front before it calls
    // back.
    writer.AddRecords(wd::kTerrain, {RecordBytes(wd::kTerrainSize).U8(wd::kTerrainIdAt, 2).U32(400, kTerrainRoomFloor),
                                     RecordBytes(wd::kTerrainSize).U8(wd::kTerrainIdAt, 1)});
    std::vector<std::vector<uint8_t>> rooms;
    for (uint8_t id : {4, 3, 3, 1})
        rooms.push_back(RecordBytes(wd::kRoomSize).U8(wd::kRoomIdAt, id).U8(wd::kRoomTerrainAt, 2).U8(wd::kRoomOrderAt, id));
    writer.AddRecords(wd::kRoom, rooms);
    writer.AddRecords(wd::kShot, {RecordBytes(wd::kShotSize).U8(wd::kShotIdAt, 9), RecordBytes(wd::kShotSize).U8(wd::kShotIdAt, 8)});
    const std::string path = Write("Rooms.vwd", writer);

    // Four slots: enough for terrain ids 1 and 2, and exactly filled by the four rooms of the
    // first read.
    TableWorld world(4);
    CWorld* w = world.world.get();
    // Replaces the four slots by three before anything is read, so that the second read finds room
    // for one more shot.
    w->ShotTypes.Allocate(3);
    WorldDataReader set;
    // The world given here comes back as the callback's second argument, through which the static
    // function finds its tables.
    set.Terrain = {nullptr, &CWorld::OnTerrainDefinition, w};
    set.Room = {nullptr, &CWorld::OnRoomDefinition, w};
    set.Shot = {nullptr, &CWorld::OnShotDefinition, w};
    ASSERT_EQ(set.ReadFile(path.c_str()), 1);
    // The second read drops all four rooms, their table being full. Of the shots, 9 still fits and
    // 8 does not, which leaves 8, 9, 9.
    ASSERT_EQ(set.ReadFile(path.c_str()), 1);

    EXPECT_EQ(RoomIds(w), (std::vector<uint8_t>{1, 3, 3, 4}));
    // All the rooms have floor 2, so the lowest id among them is answered.
    EXPECT_EQ(w->FindRoomTypeIdByKey(2), 1);
    EXPECT_EQ(w->GetNumberOfShotTypes(), 3);
    EXPECT_EQ(w->GetShotTypeIdAt(0), 8);
    EXPECT_EQ(w->GetShotTypeIdAt(2), 9);
    EXPECT_EQ(w->HasTerrainType(2), 1);
    // Terrains read again go to the same slots, yet their checksums are added again. One read
    // gives 2 * 46 for the flags of two records, plus ids 2 and 1 and the room floor flag 0x10,
    // together 111. Two reads give 222.
    EXPECT_EQ(w->GetTerrainTypeChecksum(), 2u * (2u * 46u) + 2u * (2u + 0x10u + 1u));
}

} // namespace
