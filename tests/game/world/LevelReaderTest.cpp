// The level pass's records on fixture levels: players, map tiles, the
// thing kinds, and the rules that keep bad level data from reaching the
// world (repeated players, things off the map or without an owner, parties
// beyond the 24).
#include <gtest/gtest.h>

#include <map>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/RoomDefinition.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/TestWorld.h"
#include "game/things/ActionPoint.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/EffectGenerator.h"
#include "game/things/Object.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/LevelTestSupport.h"
#include "game/world/MapElement.h"
#include "library/Random.h"
#include "library/Settings.h"

namespace {

using fixtures::RecordBytes;
using leveltest::TestLevel;
namespace wd = fixtures::worlddata;

// A world whose object, creature, door, trap and room types come from
// tables the test fills (the definition builders keep only ids so far).
class ReaderWorld : public gametest::TestWorld {
public:
    int32_t HasDoorType(uint8_t id) override { return doorTypes.count(id) ? 1 : 0; }
    // The pointer leads into the map itself, so what a test changes in its table is what the
    // reader sees. Adding further types leaves it valid, since std::map does not move its entries.
    // An unknown id gives null, in step with HasDoorType returning 0.
    DoorTypeData* GetDoorType(uint8_t id) override
    {
        auto found = doorTypes.find(id);
        return found == doorTypes.end() ? nullptr : &found->second;
    }
    int32_t HasTrapType(uint8_t id) override { return trapTypes.count(id) ? 1 : 0; }
    TrapTypeData* GetTrapType(uint8_t id) override
    {
        auto found = trapTypes.find(id);
        return found == trapTypes.end() ? nullptr : &found->second;
    }
    int32_t GetNumberOfRoomTypes() override { return int32_t(roomTypes.size()); }
    // The index is a place in ascending id order, not an id: with room type 12 alone, index 0
    // gives 12. It must lie between 0 and the table's size, because advancing past the end is
    // undefined. At the size itself the result is 0.
    uint8_t GetRoomTypeIdAt(int32_t index) override
    {
        auto it = roomTypes.begin();
        std::advance(it, index);
        return it == roomTypes.end() ? 0 : it->first;
    }
    RoomDefinition* GetRoomType(uint8_t id) override
    {
        auto found = roomTypes.find(id);
        return found == roomTypes.end() ? nullptr : &found->second;
    }

    // Tests fill these tables before loading, since the reader looks the types up while it places
    // things. Indexing with a new id adds a default entry, which already makes the type exist.
    std::map<uint8_t, DoorTypeData> doorTypes;
    std::map<uint8_t, TrapTypeData> trapTypes;
    std::map<uint8_t, RoomDefinition> roomTypes;
};

// Joins a driver to a ReaderWorld whose tables a test can still reach. The driver owns the world,
// and each fixture has its own, so nothing carries over between levels loaded in one test.
struct ReaderFixture {
    // Not owned: it stays valid only as long as the driver holds the world it was given.
    ReaderWorld* world = nullptr;
    std::unique_ptr<gametest::ScenarioDriver> driver;

    ReaderFixture()
    {
        gametest::ScenarioDriver::Options options;
        auto owned = std::make_unique<ReaderWorld>();
        // The plain pointer has to be taken before the move below, which leaves the unique_ptr
        // empty.
        world = owned.get();
        options.World = std::move(owned);
        driver = std::make_unique<gametest::ScenarioDriver>(std::move(options));
    }
    std::string Log() { return driver->Environment().ReadMessageLog(); }
    // Takes the level's player number, not the tag that things store in PlayerId. Tests compare a
    // thing's owner with the TagId of the player found this way.
    CPlayer* Player(int32_t number) { return world->FindLivePlayerByNumber(number); }
    // Walks the world's list for one thing kind and keeps the entries that really are of the
    // requested class. The result follows the list's order, so tests that check single things sort
    // them by column or type first.
    template <class Thing>
    std::vector<Thing*> All(int32_t kind)
    {
        std::vector<Thing*> out;
        WalkTagList<CThing>(world->Things.GetListHead(kind), &CThing::TypeNode, [&](CThing* thing) {
            if (Thing* typed = dynamic_cast<Thing*>(thing))
                out.push_back(typed);
        });
        return out;
    }
};

TEST(LevelReaderTest, PlayersTakeTheirNamesGoldAndTheLocalView)
{
    ReaderFixture f;
    TestLevel level;
    // The last argument switches the computer player on; player 5 below leaves it out and so must
    // keep empty settings.
    fixtures::RecordBytes computer = fixtures::PlayerRecord(4, 100, 0, 0, 0, "", 1);
    // The computer player's settings: the record's bytes 8 to 165.
    for (size_t i = 0; i < kComputerPlayerSettingsLevelBytes; ++i)
        computer.U8(8 + i, uint8_t(i + 1));
    level.players.push_back(computer);
    level.players.push_back(fixtures::PlayerRecord(5, 0, 7, 0, 0, ""));
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();
    EXPECT_EQ(std::u16string(f.Player(1)->Name), u"Good Player");
    EXPECT_EQ(std::u16string(f.Player(2)->Name), u"Neutral Player");
    EXPECT_EQ(std::u16string(f.Player(3)->Name), u"Keeper");
    EXPECT_EQ(std::u16string(f.Player(4)->Name), u"Umbrex 4");
    EXPECT_EQ(f.Player(3)->Money, 2500);
    EXPECT_EQ(f.Player(4)->Money, 100);
    EXPECT_EQ(f.Player(4)->ComputerPlayerOn, 1);
    EXPECT_EQ(f.Player(3)->ComputerPlayerOn, 0);
    const uint8_t* settings = f.Player(4)->ComputerPlayerSettings;
    EXPECT_EQ(settings[0], 1);
    EXPECT_EQ(settings[157], 158);
    EXPECT_EQ(settings[158], 0) << "two zero bytes after the level's 158";
    EXPECT_EQ(settings[159], 0);
    EXPECT_EQ(f.Player(5)->ComputerPlayerSettings[0], 0) << "no computer player, no settings";
    EXPECT_EQ(f.Player(5)->TriggerRoot, 7);
    // The good and neutral ids are tags set up during the load, and later tests rely on them to
    // recognise owners.
    EXPECT_EQ(GoodPlayerId, f.Player(1)->TagId);
    EXPECT_EQ(NeutralPlayerId, f.Player(2)->TagId);
    EXPECT_EQ(f.world->GetLocalPlayerId(), f.Player(3)->TagId);
    EXPECT_EQ(f.world->GetViewStartTile().X, 4);
    EXPECT_EQ(f.world->GetViewStartTile().Y, 5);
}

TEST(LevelReaderTest, MultiplayerGamesNameUmbrexPlayersFromTheSession)
{
    gametest::ScenarioDriver::Options options;
    options.GameMode = 3;
    gametest::ScenarioDriver driver(std::move(options));
    // The name must be in the session settings before the load, which is when the players receive
    // their names.
    GetSettings().Game.SetPlayerName(3, u"Alice");
    TestLevel level;
    // The result is kept and not asserted at once, because a failed ASSERT leaves the test and
    // would skip the reset below. The settings are shared by the whole process, so the name would
    // then reach later tests.
    const bool loaded = level.Load(driver);
    GetSettings().Game.SetPlayerName(3, u"");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(std::u16string(driver.World().FindLivePlayerByNumber(3)->Name), u"Alice");
}

TEST(LevelReaderTest, ASavedGameReadKeepsTheLocalPlayer)
{
    ReaderFixture f;
    TestLevel level;
    // Write, Attach and LoadLevel are called one by one instead of through level.Load, because the
    // saved-game flag has to be set between attaching the world and reading the level.
    ASSERT_TRUE(level.Write(*f.driver));
    ASSERT_TRUE(f.driver->Attach());
    // Or-ing the bit in keeps the other status bits that Attach may have set.
    f.world->Status |= kWorldReadingSavedGame;
    ASSERT_TRUE(f.world->LoadLevel(level.name.c_str()));
    // With the flag set, the local player and the view start stay at 0, where the same default
    // level otherwise gives player 3 and column 4.
    EXPECT_EQ(f.world->GetLocalPlayerId(), 0);
    EXPECT_EQ(f.world->GetViewStartTile().X, 0);
}

TEST(LevelReaderTest, ARepeatedOrOutOfRangePlayerNumberFailsTheLevel)
{
    // 3 repeats the player that the test level already contains, while 0 and 8 are out of range.
    // Each number needs a fresh fixture, as a failed load leaves a partly filled world.
    for (int32_t number : {3, 0, 8}) {
        SCOPED_TRACE(number);
        ReaderFixture f;
        TestLevel level;
        level.players.push_back(fixtures::PlayerRecord(number, 0, 0, 0, 0, ""));
        // A bad player makes the whole load fail, unlike a bad thing, which is skipped with a
        // message while the load goes on.
        EXPECT_FALSE(level.Load(*f.driver));
        EXPECT_NE(f.Log().find("Level player " + std::to_string(number) + " cannot be made"), std::string::npos);
        // The players before it stay.
        EXPECT_NE(f.Player(3), nullptr);
    }
}

TEST(LevelReaderTest, TilesTakeTheirTerrainOwnerAndLiquid)
{
    ReaderFixture f;
    TestLevel level;
    level.SetTile(8, 8, 7, 3, 0x2);   // player 3's wall, lava under it
    level.SetTile(9, 8, 7, 9, 0x0);   // an owner number without a player
    level.SetTile(10, 8, 99, 3, 0x0); // a terrain the level does not define
    level.SetTile(11, 8, 3, 3, 0x0);  // floor is not ownable: neutral
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();
    const MapElement* wall = f.world->GetMapElement(8, 8);
    EXPECT_EQ(wall->TerrainType, 7);
    EXPECT_EQ(wall->GetOwnerTag(), f.Player(3)->TagId);
    // The stored liquid value 0x2 ends up as a bit in the owner word, next to the owner's tag, so
    // both must be readable from the same tile.
    EXPECT_NE(wall->OwnerWord & kOwnerLavaUnderRoom, 0);
    // Tag 0 means no owner at all. That differs from the floor tile at (11, 8), which is given to
    // the neutral player although the level names player 3.
    EXPECT_EQ(f.world->GetMapElement(9, 8)->GetOwnerTag(), 0);
    // An undefined terrain does not fail the level: the tile falls back to the initial terrain.
    EXPECT_EQ(f.world->GetMapElement(10, 8)->TerrainType, kTerrainInitial);
    EXPECT_EQ(f.world->GetMapElement(11, 8)->GetOwnerTag(), NeutralPlayerId);
    EXPECT_EQ(f.world->GetMapElement(11, 8)->OwnerWord & kOwnerLavaUnderRoom, 0);
}

TEST(LevelReaderTest, ARoomFloorThatCannotBeBuiltEndsAsTheStoredTerrainAndOwner)
{
    ReaderFixture f;
    RoomDefinition bridge;
    bridge.TypeId = 12;
    bridge.FloorTerrainId = 9;
    bridge.Flags = 1;  // built over water
    // The table takes a copy, so the definition has to be complete before this line.
    f.world->roomTypes[12] = bridge;
    TestLevel level;
    RecordBytes floor(wd::kTerrainSize);
    floor.U32(400, 0x10 | 0x4).U8(wd::kTerrainIdAt, 9).U16(471, 50).U16(511, 50);
    level.terrains.push_back(floor.Bytes());
    // Terrain 9 is the FloorTerrainId of room type 12, which makes this tile a room floor
    // belonging to player 3 and not plain terrain.
    level.SetTile(8, 8, 9, 3);
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();
    // The owner cannot build room tiles yet: the tile is the stored floor
    // of the stored owner, not the water it went through.
    EXPECT_EQ(f.world->GetMapElement(8, 8)->TerrainType, 9);
    EXPECT_EQ(f.world->GetMapElement(8, 8)->GetOwnerTag(), f.Player(3)->TagId);
}

TEST(LevelReaderTest, ObjectsTakeTheirTypeOwnerGoldAndContent)
{
    ReaderFixture f;
    // Types 28 and 99 are left out on purpose of the level's records below: 28 is never placed,
    // and 99 must be refused.
    for (uint8_t id : {5, 7, 20, 21, 54, 128, 129})
        f.world->AddObjectType(id);
    // The flags decide how a record's remaining values are used, so they must be set before the
    // load.
    f.world->objectTypes[20].Flags = 0x40;  // gold
    f.world->objectTypes[21].Flags = 0x8;   // content by the sub-value
    f.world->objectTypes[5].Flags = 0x10;   // content by its own type
    f.world->objectTypes[54].Flags = 0x10;
    TestLevel level;
    level.AddThing(194, fixtures::ObjectThing(2, 2, 28, 3).Bytes());        // never placed
    // Type 7 is replaced according to its sub-value: 17 gives 129 and 18 gives 128, while 3 leaves
    // the type as it is.
    level.AddThing(194, fixtures::ObjectThing(2, 3, 7, 3, 17).Bytes());     // becomes 129
    level.AddThing(194, fixtures::ObjectThing(2, 4, 7, 3, 18).Bytes());     // becomes 128
    level.AddThing(194, fixtures::ObjectThing(2, 5, 7, 3, 3).Bytes());      // stays 7
    level.AddThing(194, fixtures::ObjectThing(3, 2, 20, 3, 0, 750).Bytes());
    level.AddThing(194, fixtures::ObjectThing(3, 3, 21, 9, 44).Bytes());   // owner 9: none
    level.AddThing(194, fixtures::ObjectThing(3, 4, 5, 2).Bytes());
    level.AddThing(194, fixtures::ObjectThing(3, 5, 54, 2).Bytes());
    level.AddThing(194, fixtures::ObjectThing(-1, 5, 54, 2).Bytes());      // off the map
    level.AddThing(194, fixtures::ObjectThing(4, 5, 99, 2).Bytes());       // no such type
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();

    std::map<uint8_t, CObject*> byType;
    // Records that should be placed all end with different types, so none replaces another in this
    // map.
    for (CObject* object : f.All<CObject>(kThingObject))
        byType[object->TypeId] = object;
    if (byType.empty()) {
        // The thing manager creates objects once their own issue lands;
        // until then each one is refused and skipped with its line.
        EXPECT_NE(f.Log().find("Level object of type 129 at (2, 3) cannot be made, skipped"), std::string::npos);
        GTEST_SKIP() << "no object can be created before the objects issue lands";
    }
    // Ten records less the unplaced type 28, the one off the map and the unknown type 99 leave 7.
    // The off-map record shares type 54 with a placed object, so its log line below, not this
    // count, shows that it was skipped.
    EXPECT_EQ(byType.size(), 7u);
    EXPECT_EQ(byType.count(28), 0u);
    ASSERT_EQ(byType.count(129), 1u);
    // A tile is 4096 units wide and objects stand at its centre: column 2 gives 8192 + 2048 =
    // 10240. Shifting a position right by 12 therefore returns the column.
    EXPECT_EQ(byType[129]->Position.x, 2 * 4096 + 2048);
    EXPECT_EQ(byType[129]->Position.y, 3 * 4096 + 2048);
    EXPECT_EQ(byType[129]->PlayerId, f.Player(3)->TagId);
    EXPECT_EQ(byType.count(128), 1u);
    EXPECT_EQ(byType.count(7), 1u);
    EXPECT_EQ(byType[20]->GoldHeld, 750);
    // An owner number without a player does not stop an object from being placed; it just has no
    // owner. Doors, traps and player creatures are skipped in that case.
    EXPECT_EQ(byType[21]->PlayerId, 0);
    // Flag 0x8 takes the content id from the record's sub-value, 44, and not from the type, 21.
    EXPECT_EQ(byType[21]->ContentKind, 4);
    EXPECT_EQ(byType[21]->ContentId, 44);
    EXPECT_EQ(byType[5]->ContentKind, 1);
    EXPECT_EQ(byType[5]->ContentId, 5);
    // Type 54 carries the same 0x10 flag as type 5 and also uses its own id as content, but its
    // kind is 0 where type 5 gets 1.
    EXPECT_EQ(byType[54]->ContentKind, 0);
    EXPECT_EQ(byType[54]->ContentId, 54);
    const std::string log = f.Log();
    EXPECT_NE(log.find("Level object at (-1, 5) is off the map, skipped"), std::string::npos);
    EXPECT_NE(log.find("Level object of type 99 at (4, 5) cannot be made, skipped"), std::string::npos);
}

TEST(LevelReaderTest, AnUnplacedObjectStillCountsInTheLevelChecksum)
{
    uint32_t checksums[2] = {};
    // Both passes load the same level except for the one record, so the difference between the
    // checksums is that record's contribution alone.
    for (int32_t with = 0; with < 2; ++with) {
        ReaderFixture f;
        TestLevel level;
        if (with)
            level.AddThing(194, fixtures::ObjectThing(2, 2, 28, 3, 5, 6).Bytes());
        ASSERT_TRUE(level.Load(*f.driver));
        // No object types are registered in this world, so the record is counted without any
        // object being made from it.
        checksums[with] = f.world->LevelChecksum;
    }
    // The record (6 flags and its bytes, the unused ones cleared), the
    // things header's count going from 0 to 1.
    std::vector<uint8_t> record;
    leveltest::AppendFlags(record, 6);
    const std::vector<uint8_t> stored = fixtures::ObjectThing(2, 2, 28, 3, 5, 6).Bytes();
    record.insert(record.end(), stored.begin(), stored.end());
    // The subtraction is unsigned and wraps, so the difference holds even when the checksum itself
    // passes the end of its range.
    EXPECT_EQ(checksums[1] - checksums[0], leveltest::SignedByteSum(record) + 1);
}

TEST(LevelReaderTest, DoorsAndTrapsNeedTheMapAndAnOwner)
{
    ReaderFixture f;
    f.world->doorTypes[2].TypeId = 2;
    f.world->doorTypes[3].TypeId = 3;
    f.world->doorTypes[3].Flags = 0x40;  // a low door keeps orientation 2
    f.world->trapTypes[4].TypeId = 4;
    // Walls either side of (0 .. 2, 8): the map's edge counts as a wall.
    f.world->BlockTile(1, 8);
    // These two tiles lie directly above and below the door at (5, 8), which gives orientation 0.
    // The door at (0, 8) is closed in from left and right and gets 1.
    f.world->BlockTile(5, 7);
    f.world->BlockTile(5, 9);
    TestLevel level;
    level.AddThing(196, fixtures::DoorThing(0, 8, 2, 3, 0).Bytes());       // left off the map, right blocked
    level.AddThing(196, fixtures::DoorThing(5, 8, 2, 3, 0x3).Bytes());     // above and below blocked; locked blueprint
    level.AddThing(196, fixtures::DoorThing(9, 9, 3, 3, 0x1).Bytes());     // low: 2; locked
    level.AddThing(196, fixtures::DoorThing(9, 10, 2, 8, 0).Bytes());      // no player 8
    // The two valid traps differ in their last value, 1 and 0. One of them must end up armed and
    // the other as a blueprint.
    level.AddThing(195, fixtures::TrapThing(10, 10, 4, 3, 1).Bytes());
    level.AddThing(195, fixtures::TrapThing(11, 10, 4, 3, 0).Bytes());
    level.AddThing(195, fixtures::TrapThing(11, 99, 4, 3, 0).Bytes());     // off the map
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();

    const std::vector<CDoor*> doors = f.All<CDoor>(kThingDoor);
    // The test is skipped only if both lists are empty. Once either kind can be created, the
    // checks below apply to both.
    if (doors.empty() && f.All<CTrap>(kThingTrap).empty()) {
        // The thing manager creates doors and traps once their own issue
        // lands; until then each one is refused and skipped with its line.
        EXPECT_NE(f.Log().find("Level door of type 2 at (5, 8) cannot be made, skipped"), std::string::npos);
        EXPECT_NE(f.Log().find("Level trap of type 4 at (10, 10) cannot be made, skipped"), std::string::npos);
        GTEST_SKIP() << "no door or trap can be created before the doors and traps issue lands";
    }
    ASSERT_EQ(doors.size(), 3u);
    std::map<int32_t, CDoor*> byColumn;
    // The column identifies a door, since the three that survive stand in columns 0, 5 and 9. The
    // fourth record, also in column 9, has no owner and must leave no door.
    for (CDoor* door : doors)
        byColumn[door->Position.x >> 12] = door;
    EXPECT_EQ(byColumn[0]->Orientation, 1);
    EXPECT_EQ(byColumn[5]->Orientation, 0);
    // The value 0x3 asks for both a lock and a blueprint, and the blueprint wins.
    EXPECT_EQ(byColumn[5]->Blueprint, 1);
    EXPECT_EQ(byColumn[5]->DoorLock, 0);  // a blueprint cannot be locked
    EXPECT_EQ(byColumn[9]->Orientation, 2);
    EXPECT_EQ(byColumn[9]->DoorLock, 3);
    const std::vector<CTrap*> traps = f.All<CTrap>(kThingTrap);
    ASSERT_EQ(traps.size(), 2u);
    int32_t armed = 0;
    for (CTrap* trap : traps)
        armed += trap->Blueprint == 0;
    EXPECT_EQ(armed, 1);
    const std::string log = f.Log();
    EXPECT_NE(log.find("Level door at (9, 10) is off the map or has no owner, skipped"), std::string::npos);
    EXPECT_NE(log.find("Level trap at (11, 99) is off the map or has no owner, skipped"), std::string::npos);
}

TEST(LevelReaderTest, ActionPointsAreSquaresOrRectanglesKeptInTheMap)
{
    ReaderFixture f;
    TestLevel level;
    // Reaching 2 tiles each way from (10, 10) gives corners (8, 8) and (12, 12), both included.
    level.AddThing(197, fixtures::ActionPointThing(10, 10, 0, 2, 5, 0xFF, 33, 1, 2).Bytes());
    // The start column -3 is raised to 0 and the far corner is cut to 15, the last column and row.
    // Row 4 is already inside and stays. Unlike other things off the map, the action point is
    // kept.
    level.AddThing(197, fixtures::ActionPointThing(-3, 4, 40, 200, 0, 0, 0, 2, 0).Bytes());
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();
    CActionPoint* square = f.world->FindActionPointById(1);
    CActionPoint* clamped = f.world->FindActionPointById(2);
    ASSERT_NE(square, nullptr);
    ASSERT_NE(clamped, nullptr);
    EXPECT_EQ(square->X1, 8);
    EXPECT_EQ(square->Y1, 8);
    EXPECT_EQ(square->X2, 12);
    EXPECT_EQ(square->Y2, 12);
    EXPECT_EQ(square->TriggerRoot, 33);
    EXPECT_EQ(square->NextWaypointId, 2);
    EXPECT_EQ(square->WaitTimer, 20);       // 5 seconds at 4 turns a second
    // The record sets all eight bits, 0xFF, so bits 1, 6 and 7 are dropped on reading.
    EXPECT_EQ(square->Flags, 0x3D);         // bits 0, 2, 3, 4, 5
    EXPECT_EQ(clamped->X1, 0);
    EXPECT_EQ(clamped->Y1, 4);
    EXPECT_EQ(clamped->X2, 15);
    EXPECT_EQ(clamped->Y2, 15);
}

TEST(LevelReaderTest, CreaturesTakeTheirShareOfHealthAndGoldAtTheirLevel)
{
    ReaderFixture f;
    CreatureTypeData& type = f.world->AddCreatureType(6, 10);
    type.MaxHealth = 100;
    type.MaxGold = 40;
    f.world->AddCreatureType(28, 10).MaxHealth = 100;
    TestLevel level;
    level.variables.push_back(fixtures::VariableRecord(65, 1, 150, 1));  // health at level 3: 150%
    // One set of fields serves all the records. Bytes() fixes each record when it is added, so
    // later changes do not reach it, and whatever is not changed carries over: level 3, half
    // health and a quarter of the gold.
    fixtures::CreatureThingFields fields;
    fields.column = 7;
    fields.row = 8;
    fields.level = 3;
    fields.healthPercent = 50;
    fields.goldPercent = 25;
    fields.type = 6;
    fields.triggerRoot = 9;
    fields.flags = 0x07;  // fighter, and the party bits a neutral creature ignores
    level.AddThing(198, fixtures::NeutralCreatureThing(fields, 4).Bytes());
    fields.column = 8;
    fields.flags = 0x86;  // party bits and the dying bit
    level.AddThing(199, fixtures::HeroCreatureThing(fields, 77, 3, 19, 5, 2, 0x7).Bytes());
    fields.column = 9;
    fields.type = 28;
    fields.flags = 0;
    level.AddThing(199, fixtures::HeroCreatureThing(fields, 0, 0, 0, 0, 0, 0).Bytes());
    fields.column = 10;
    fields.type = 6;
    // This record and the next stand on the same tile and differ only in their owner, 3 or 9, so
    // the owner alone decides which one is placed.
    level.AddThing(200, fixtures::PlayerCreatureThing(fields, 500, 3).Bytes());
    level.AddThing(200, fixtures::PlayerCreatureThing(fields, 500, 9).Bytes());  // no player 9
    fields.type = 99;
    level.AddThing(198, fixtures::NeutralCreatureThing(fields, 0).Bytes());      // no type 99
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();

    std::map<int32_t, CCreature*> byColumn;
    for (CCreature* creature : f.All<CCreature>(kThingCreature))
        byColumn[creature->Position.x >> 12] = creature;
    // Six records give four creatures. Both refused ones were meant for column 10, where they
    // would share a key with the valid creature, so the log lines at the end confirm the skips.
    ASSERT_EQ(byColumn.size(), 4u);
    CCreature* neutral = byColumn[7];
    EXPECT_EQ(neutral->PlayerId, NeutralPlayerId);
    EXPECT_EQ(neutral->Level, 3);
    // The level's share applies to the maximum first: 100 x 150% is 150, and half of that is 75.
    // Gold has no such step, so it is simply 40 x 25% = 10.
    EXPECT_EQ(neutral->Health, 75);     // 50% of 100 x 150%
    EXPECT_EQ(neutral->GoldHeld, 10);   // 25% of 40
    EXPECT_EQ(neutral->TriggerRoot, 9);
    EXPECT_EQ(neutral->WanderRadius, 4);
    // The record held 0x07, and only bit 0 remains. The hero below keeps its party bits, as 0x86
    // comes through whole.
    EXPECT_EQ(neutral->FlagsByte, 0x01);
    // Starting at 75 out of 150 must leave this at 0, as the missing health comes from the level
    // and not from a hit.
    EXPECT_EQ(neutral->DamagedUntil, 0);
    CCreature* hero = byColumn[8];
    EXPECT_EQ(hero->PlayerId, GoodPlayerId);
    EXPECT_EQ(hero->FlagsByte, 0x86);
    EXPECT_EQ(hero->GoodJob, 19);
    EXPECT_EQ(hero->GoodJobData, 77);
    // The record names the player by number, 3, and the creature stores that player's tag.
    EXPECT_EQ(hero->GoodAttackPlayerId, f.Player(3)->TagId);
    EXPECT_EQ(hero->WanderRadius, 5);
    EXPECT_EQ(hero->PartyId, 2);
    // The last value of the hero's record, 0x7, has three bits set, and each of these three flags
    // must be on.
    EXPECT_NE(hero->Flags2 & kCreatureDestroysRooms, 0u);
    EXPECT_NE(hero->Flags2 & kCreatureIsTool, 0u);
    EXPECT_NE(hero->Flags2 & kCreatureDieInstantly, 0u);
    // Flag bit 7 begins its dying; with DieInstantly set it is killed at once.
    EXPECT_LE(hero->Health, 0);
    EXPECT_EQ(byColumn[9]->Health, 75); // type 28: set raw, to the same share
    EXPECT_EQ(byColumn[10]->PlayerId, f.Player(3)->TagId);
    for (int32_t kind = 0; kind < kAngerValueCount; ++kind)
        EXPECT_EQ(byColumn[10]->State.Anger.Values[kind], kind == 5 ? 500 : 0) << "the level's anger alone, kind 5";
    const std::string log = f.Log();
    EXPECT_NE(log.find("Level player creature at (10, 8) has no owner, skipped"), std::string::npos);
    EXPECT_NE(log.find("Level neutral creature of type 99 at (10, 8) cannot be made, skipped"), std::string::npos);
}

TEST(LevelReaderTest, PartiesBodiesAndGeneratorsKeepTheirRecords)
{
    ReaderFixture f;
    TestLevel level;
    // A party member is stored as 32 raw bytes, and the party keeps them as they are until its
    // creatures are needed.
    std::vector<uint8_t> member(32, 0);
    member[24] = 5;   // the member's own trigger root
    member[28] = 6;   // creature type
    level.AddThing(201, fixtures::InvasionPartyThing("Heroes", 4, 3, {member}).Bytes());
    // Parties are indexed from 0 to 23, so 24 is the first index past the end and must not be
    // written to the array.
    level.AddThing(201, fixtures::InvasionPartyThing("Lost", 4, 24, {member}).Bytes());
    level.AddThing(202, fixtures::DeadBodyThing(6, 9, 12, 4).Bytes());
    level.AddThing(203, fixtures::EffectGeneratorThing(7, 9, 3, 2, {1, 2, 3, 4}, 8, 11).Bytes());
    ASSERT_TRUE(level.Load(*f.driver)) << f.Log();

    const InvasionParty& party = f.world->InvasionParties[3];
    EXPECT_EQ(party.PartyIndex, 3);
    EXPECT_EQ(party.TriggerRoot, 4);
    EXPECT_EQ(party.Members[0][28], 6);
    EXPECT_NE(f.Log().find("Level invasion party 24 is not one of the 24 parties, skipped"), std::string::npos);

    // Dead bodies are created once their own issue lands; until then the
    // angle is drawn and the body refused.
    const std::vector<CDeadBody*> bodies = f.All<CDeadBody>(kThingDeadBody);
    // Random changes the seed it is given, so the test repeats the draw on its own copy.
    // Afterwards the angle can be compared with the body's, and the seed with the world's.
    uint32_t seed = 1;  // the seed of a freshly attached world
    const uint32_t angle = Random(2048, &seed, "test", 0) & 2047;
    if (bodies.empty()) {
        // A refused body must still use up its draw, or the random numbers that follow would
        // depend on whether it could be made. The match also shows that this load draws exactly
        // once.
        EXPECT_EQ(f.world->GameSeed, seed) << "the body's angle is drawn all the same";
    } else {
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(bodies[0]->Angle, angle);
        EXPECT_EQ(bodies[0]->CreatureTypeId, 12);
        EXPECT_EQ(bodies[0]->Level, 4);
        EXPECT_EQ(bodies[0]->PlayerId, NeutralPlayerId);
    }

    CEffectGenerator* generator = f.world->FindEffectGeneratorById(11);
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->Width, 3);
    EXPECT_EQ(generator->Height, 2);
    EXPECT_EQ(generator->Flags, 8);
    EXPECT_EQ(generator->EffectIds[3], 4);
}

TEST(LevelReaderTest, InactiveOrOffMapRoomSettingsAreNotCounted)
{
    // Loads a fresh level with just these room settings and returns its checksum, so results
    // differ only through the records. It uses EXPECT_TRUE because a failed ASSERT returns without
    // a value, which a lambda with a result cannot do.
    auto checksum = [](const std::vector<std::vector<uint8_t>>& records) {
        ReaderFixture f;
        TestLevel level;
        for (const auto& record : records)
            level.AddThing(204, record);
        EXPECT_TRUE(level.Load(*f.driver));
        return f.world->LevelChecksum;
    };
    const std::vector<uint8_t> inactive = fixtures::RoomSettingsThing(5, 5, 2, 50, 12, 0).Bytes();
    // Column 50 is outside the map although the record is active, so each of the two uncounted
    // records fails for a different reason.
    const std::vector<uint8_t> offMap = fixtures::RoomSettingsThing(50, 5, 2, 50, 12, 1).Bytes();
    const std::vector<uint8_t> counted = fixtures::RoomSettingsThing(5, 5, 2, 50, 12, 1).Bytes();
    const uint32_t none = checksum({});
    // Each record raises the things header's count by 1.
    EXPECT_EQ(checksum({inactive, offMap}), none + 2);
    std::vector<uint8_t> record;
    leveltest::AppendFlags(record, 6);
    std::vector<uint8_t> stored = counted;
    // Bytes 12 to 15 do not count towards the checksum, so they are cleared before the expected
    // sum is taken.
    stored[12] = stored[13] = stored[14] = stored[15] = 0;
    record.insert(record.end(), stored.begin(), stored.end());
    // A counted record adds its flags and bytes on top of the 1 that every record adds to the
    // header.
    EXPECT_EQ(checksum({counted}), none + 1 + leveltest::SignedByteSum(record));
}

} // namespace
