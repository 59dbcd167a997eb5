/*
 * Lets tile-map tests run against a live CWorld while the calls the map makes to its engine and
 * sound system land in vectors the test can read. SetUp installs the recording engine in the game
 * manager, attaches a new world, then creates the players and fills the terrain table; the test
 * adds its other types, opens a grid and places things, in that order, because placing looks the
 * type up. The placing helpers mostly write tile words, thing lists and navigation shapes
 * directly, so they also tell the map's work summary about the change. TearDown undoes the global
 * state and checks that the thing tags came back.
 */
#pragma once
// Support of the tile-map tests: an engine and a sound system that record
// what the map asks of them, a file in memory, and a fixture with an
// attached world, four players (hero side 1, neutral 2, local 3, enemy 4),
// definition tables the test fills and helpers that put terrain, rooms and
// things on tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "game/bridge/Camera.h"
#include "game/bridge/EngineInterface.h"
#include "game/bridge/GameMessage.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/support/WorldTestSupport.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/DiscFile.h"
#include "library/Settings.h"
#include "sound/SoundSystem.h"

namespace maptest {

class MapRecordingEngine : public CEngineInterface {
public:
    // Gives handle 1 for whatever name is asked, so no resource file is needed. The handle is
    // written unconditionally, so callers must pass a real pointer.
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        *handle = 1;
        return 1;
    }
    int32_t ProcessEngineMessage(const GameMessage& message) override
    {
        messages.push_back(message);
        return 1;
    }
    // Reports success but hands back a null effect, so callers must cope with having no object to
    // hold. The second vector and the int16_t argument are not recorded.
    int32_t CreateEffectIfVisible(int32_t effectId, uint16_t player, const CFixedVector& position,
                                  const CFixedVector&, int16_t, CEffect** out) override
    {
        effects.push_back({effectId, player, position});
        if (out)
            *out = nullptr;
        return 1;
    }
    // As with effects, the call succeeds with a null light. The arguments are kept in call order
    // for the test to compare.
    int32_t CreateLight(const CFixedVector& position, int32_t red, int32_t green, int32_t blue, int32_t intensity,
                        int32_t radius, uint32_t flags, void** light) override
    {
        lights.push_back({position, red, green, blue, intensity, radius, flags});
        if (light)
            *light = nullptr;
        return 1;
    }
    void RemoveLightAtPoint(const CFixedVector& position) override { removedLights.push_back(position); }
    int32_t GetCameraMode() override { return cameraMode; }
    CCamera* GetCamera() override { return &camera; }
    // Answers from flaggedCells, which the test fills with {column, row} pairs, column first. With
    // the set left empty, the answer is 0 for every cell.
    int32_t TestTileCellFlag(int32_t column, int32_t row) override
    {
        return flaggedCells.count({column, row}) ? 1 : 0;
    }

    // The notices of one id, in order.
    std::vector<GameMessage> MessagesOf(int32_t id) const
    {
        // The result holds copies, so it stays usable after the test or OpenGrid clears messages.
        std::vector<GameMessage> out;
        for (const GameMessage& m : messages)
            if (m.Id == id)
                out.push_back(m);
        return out;
    }

    struct Effect {
        int32_t id;
        uint16_t player;
        CFixedVector position;
    };
    struct Light {
        CFixedVector position;
        int32_t red, green, blue, intensity, radius;
        uint32_t flags;
    };
    std::vector<GameMessage> messages;
    std::vector<Effect> effects;
    std::vector<Light> lights;
    std::vector<CFixedVector> removedLights;
    std::set<std::pair<int32_t, int32_t>> flaggedCells;
    CCamera camera;
    int32_t cameraMode = 3;
};

// Registers itself as the sound system for exactly its own lifetime, so two of these must not
// overlap: the first to go would unregister the other. The fixture declares it before the manager
// and the world, so it is destroyed after them.
class MapRecordingSound : public CSoundSystem {
public:
    MapRecordingSound() { SetSoundSystem(this); }
    ~MapRecordingSound() override { SetSoundSystem(nullptr); }

    SoundHandle PlaySoundAt(SoundHandle handle, SoundBankHandle bank, int32_t sample,
                            const int32_t position[3]) override
    {
        // The three coordinates are copied out because the array belongs to the caller and may not
        // outlive the call.
        played.push_back({handle, bank, sample, position[0], position[1], position[2]});
        return 0;
    }
    int32_t ApplySetting(int32_t setting, int32_t value) override
    {
        settings.emplace_back(setting, value);
        return 1;
    }
    void UpdateRoomAmbience(int32_t width, int32_t height, const uint16_t* grid) override
    {
        // Copies the whole grid into one flat vector per call, so later changes to the caller's
        // array do not alter the record. A 4 x 3 grid gives 12 words.
        grids.emplace_back(grid, grid + width * height);
    }
    // Only the first angle is kept; the others are dropped.
    void SetListenerDirection(const int16_t* angles) override { directions.push_back(angles[0]); }
    int32_t IsSFXEnabled() override { return sfx; }

    struct Played {
        SoundHandle handle;
        SoundBankHandle bank;
        int32_t sample, x, y, z;
    };
    std::vector<Played> played;
    std::vector<std::pair<int32_t, int32_t>> settings;
    std::vector<std::vector<uint16_t>> grids;
    std::vector<int16_t> directions;
    // Returned as is by IsSFXEnabled; a test sets it to 0 to act as if sound effects were off.
    int32_t sfx = 1;
};

// A file in memory: reads from its bytes, writes append until the write
// limit runs out (a full disc).
class MemoryFile : public FileSystem::QvFile {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::vector<uint8_t> data) : bytes(std::move(data)) {}

    int32_t Close() override { return 0; }
    int32_t Read(void* buffer, int32_t count) override
    {
        // Reads stop short at the end of the data: with 10 bytes and position 8, a read of 4
        // returns 2 and the next returns 0. The subtraction is unsigned, so position must never
        // pass bytes.size(), and count must not be negative.
        const size_t n = std::min<size_t>(size_t(count), bytes.size() - position);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n > 0)
            std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        return int32_t(n);
    }
    int32_t Write(const void* buffer, int32_t count) override
    {
        // The limit is spent across calls, not per call: with a limit of 6, two writes of 4 return
        // 4 and then 2, and further writes return 0. What did fit stays in bytes, as a partly
        // written file would.
        const int32_t n = std::min(count, writeLimit);
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + n);
        writeLimit -= n;
        return n;
    }
    // Leaves position alone and returns -1, so code under test can only read straight through.
    int32_t Seek(int32_t, int32_t) override { return -1; }
    int32_t GetSize() override { return int32_t(bytes.size()); }
    // This is the read position. Writes go to the end of bytes and do not move it.
    int32_t Tell() override { return int32_t(position); }
    const void* Map() override { return nullptr; }
    int32_t Flush(int32_t* result) override { return *result = 0; }
    int32_t Open(int32_t* result, const char*, uint32_t) override { return *result = -1; }

    std::vector<uint8_t> bytes;
    size_t position = 0;
    int32_t writeLimit = 1 << 30;
};

// Terrain ids of the fixture's level.
inline constexpr uint8_t kRock = 1;           // the map's first terrain: solid, destructible
inline constexpr uint8_t kFloor = 2;          // open neutral floor, claimable
inline constexpr uint8_t kClaimed = 3;        // owned floor
inline constexpr uint8_t kWall = 9;           // an owned wall
inline constexpr uint8_t kWater = 4;
inline constexpr uint8_t kLava = 5;
inline constexpr uint8_t kGold = 6;           // a valuable wall
inline constexpr uint8_t kRoomFloor = 8;
inline constexpr uint8_t kImpenetrable = 7;   // indestructible rock

class MapFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are global, so the mode is kept here and put back by TearDown for the tests
        // that follow.
        m_savedMode = GetSettings().Game.GameMode;
        GetSettings().Game.GameMode = 1;
        manager.Engine = &engine;
        world = std::make_unique<CWorld>();
        ASSERT_EQ(manager.AttachWorld(world.get()), 1);
        ASSERT_TRUE(world->Players.CreatePlayer(1, &hero));
        ASSERT_TRUE(world->Players.CreatePlayer(2, &neutral));
        ASSERT_TRUE(world->Players.CreatePlayer(3, &local));
        ASSERT_TRUE(world->Players.CreatePlayer(4, &enemy));
        // These globals mirror the tags just handed out, so they can only be set once the players
        // exist.
        NeutralPlayerId = neutral;
        GoodPlayerId = hero;
        world->LocalPlayerId = local;
        // Terrain records are indexed directly by a uint8_t id, hence 256 of them. The other
        // tables are filled in id order by Insert and need only as many records as a test defines.
        world->TerrainTypes.Allocate(256);
        world->RoomTypes.Allocate(32);
        world->ObjectTypes.Allocate(200);
        world->CreatureTypes.Allocate(32);
        world->DoorTypes.Allocate(8);
        world->TrapTypes.Allocate(8);
        // The conversions form a cycle the tests can walk: rock at zero health becomes floor,
        // floor at full health becomes claimed floor, and claimed floor at zero health falls back
        // to floor. A wall at zero health turns to rock. Terrains given no conversion here turn
        // into themselves.
        DefineTerrain(kRock, kTerrainSolid | kTerrainDiggable, 1000, 1000).TerrainAtZeroHealth = kFloor;
        DefineTerrain(kFloor, kTerrainOwnable, 0, 100).ExtraFlags = kTerrainExtraClaimableNeutralFloor;
        GetTerrain(kFloor).TerrainAtFullHealth = kClaimed;
        DefineTerrain(kClaimed, kTerrainOwnable | kTerrainClaimable, 100, 100).TerrainAtZeroHealth = kFloor;
        GetTerrain(kClaimed).TerrainAtFullHealth = kClaimed;
        DefineTerrain(kWall, kTerrainSolid | kTerrainOwnable, 800, 800).TerrainAtZeroHealth = kRock;
        GetTerrain(kWall).TerrainAtFullHealth = kWall;
        DefineTerrain(kWater, kTerrainWater | kTerrainNumberedVariants, 0, 0);
        DefineTerrain(kLava, kTerrainLava | kTerrainNumberedVariants, 0, 0);
        DefineTerrain(kGold, kTerrainSolid, 500, 500).SpecialValue = 200;
        DefineTerrain(kImpenetrable, kTerrainSolid | kTerrainIndestructible, 0, 0);
        DefineTerrain(kRoomFloor, kTerrainRoomFloor | kTerrainOwnable, 50, 50);
    }

    void TearDown() override
    {
        // The manager was given a raw pointer to the world, so it lets go before the world is
        // destroyed.
        manager.DetachWorld();
        world.reset();
        // Tile lists in the world link to these things, so they are freed only after the world is
        // gone. The tag count below is checked after both steps, since either may still hold tags
        // before then.
        m_standIns.clear();
        NeutralPlayerId = 0;
        GoodPlayerId = 0;
        GetSettings().Game.GameMode = m_savedMode;
        EXPECT_EQ(ThingTagFreeCount, kTagIdCount) << "every tag given back";
        EXPECT_EQ(OpenMap, nullptr);
        ResetTagHint();
    }

    TerrainDefinition& GetTerrain(uint8_t id) { return world->TerrainTypes.Records[id]; }
    // Defining an id again resets its flags, healths and conversions but keeps its other fields,
    // such as ExtraFlags and SpecialValue. Both conversions default to the terrain itself, so set
    // them on the returned record afterwards.
    TerrainDefinition& DefineTerrain(uint8_t id, uint32_t flags, uint16_t initial, uint16_t full)
    {
        TerrainDefinition& terrain = GetTerrain(id);
        // An Id of 0 marks a record not yet used, so redefining a terrain does not count it twice.
        // Terrain 0 itself cannot be told apart this way.
        if (terrain.Id == 0)
            ++world->TerrainTypes.Used;
        terrain.Id = id;
        terrain.Flags = flags;
        terrain.InitialHealth = initial;
        terrain.FullHealth = full;
        terrain.TerrainAtFullHealth = id;
        terrain.TerrainAtZeroHealth = id;
        // Terrains defined after the map opened are seen at once.
        if (world->Map.Opened) {
            // This table holds pointers, so fields changed later through the returned reference
            // are seen too. The work summary is invalidated because it may rest on the earlier
            // definition.
            TerrainTypeTable[id] = &terrain;
            world->Map.WorkSummary().Invalidate();
        }
        return terrain;
    }

    // Records of the sorted tables: inserted in id order.
    template <class Record>
    static Record& Insert(WorldTypeTable<Record>& table, uint8_t id)
    {
        // Finds the first record whose id is not below the new one. With ids 2, 5 and 9, asking
        // for 5 returns the existing record, while 4 stops at index 1 and moves 5 and 9 up.
        // References and TypeData pointers taken earlier may then point at a different record, so
        // define all types before keeping any. Capacity is not checked; stay within the sizes
        // allocated in SetUp.
        uint32_t at = 0;
        while (at < table.Used && table.Records[at].TypeId < id)
            ++at;
        if (at < table.Used && table.Records[at].TypeId == id)
            return table.Records[at];
        // Runs from the top down so that each record is copied before its slot is overwritten.
        for (uint32_t i = table.Used; i > at; --i)
            table.Records[i] = table.Records[i - 1];
        // The slot still holds the record that was moved up, so it is blanked before taking the
        // new id.
        table.Records[at] = Record{};
        table.Records[at].TypeId = id;
        ++table.Used;
        return table.Records[at];
    }
    RoomDefinition& DefineRoomType(uint8_t id, uint8_t floorTerrain, uint32_t flags = 0)
    {
        RoomDefinition& room = Insert(world->RoomTypes, id);
        room.FloorTerrainId = floorTerrain;
        room.Flags = flags;
        return room;
    }
    ObjectTypeData& DefineObjectType(uint8_t id, uint32_t flags = 0)
    {
        ObjectTypeData& type = Insert(world->ObjectTypes, id);
        type.Flags = flags;
        return type;
    }
    CreatureTypeData& DefineCreatureType(uint8_t id, uint8_t dropFlags = 0)
    {
        CreatureTypeData& type = Insert(world->CreatureTypes, id);
        type.DropFlags = dropFlags;
        return type;
    }
    DoorTypeData& DefineDoorType(uint8_t id, uint32_t flags = 0)
    {
        DoorTypeData& type = Insert(world->DoorTypes, id);
        type.Flags = flags;
        return type;
    }
    TrapTypeData& DefineTrapType(uint8_t id) { return Insert(world->TrapTypes, id); }

    CMap& Map() { return world->Map; }
    // Opens a width x height map, every tile rock; notices from here on.
    void OpenGrid(uint32_t width, uint32_t height)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(Map().Open(world.get(), width, height), 1);
        // Only messages are cleared. Effects, lights and sounds recorded while opening would stay.
        engine.messages.clear();
    }
    MapElement* At(int32_t x, int32_t y) { return Map().GetMapElement(uint32_t(x), uint32_t(y)); }

    // Sets a tile's terrain and owner directly, with its navigation shape
    // and the workers' block summary (no notices, no other bookkeeping).
    void SetTile(int32_t x, int32_t y, uint8_t terrain, uint16_t owner = 0, uint16_t health = 0)
    {
        MapElement* element = At(x, y);
        element->TerrainType = terrain;
        // The low 12 bits hold the owner tag and the top 4 are kept: 0x3005 with owner 0x012
        // becomes 0x3012. An owner above 0xFFF would spill into the kept bits.
        element->OwnerWord = uint16_t((element->OwnerWord & 0xF000) | owner);
        element->Health = health;
        Map().NoteWorkTile(x, y, true);
        const TerrainDefinition& t = GetTerrain(terrain);
        // Solid is tested first, so a terrain that is both solid and something else blocks as
        // solid.
        const uint8_t shape = IsSolidTerrain(t)   ? kShapeSolid
                              : IsWaterTerrain(t) ? kShapeWater
                              : IsLavaTerrain(t)  ? kShapeLava
                                                  : kShapeFloor;
        SetNavigationTileShape(x, y, shape);
    }
    void FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t terrain, uint16_t owner = 0)
    {
        // Both corners are included: (1,1) to (3,2) sets 6 tiles. Each tile's health becomes 0,
        // SetTile's default.
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                SetTile(x, y, terrain, owner);
    }

    // Puts a thing at a point and on the list of its tile.
    void PlaceThing(CThing* thing, int32_t x, int32_t y, int32_t z = 0)
    {
        // The position is set first because the tile is looked up from it. The thing is not taken
        // off any list it is already on, so place it only once.
        thing->Position = CFixedVector{x, y, z};
        MapElement* element = world->GetMapElementAtPoint(thing->Position);
        ASSERT_NE(element, nullptr);
        // Things go in at the head, so the last one placed on a tile is met first.
        InsertTagListHead(element->MapWhoHead, thing, &CThing::MapWhoNode);
        Map().NoteWorkTile(element, false);
    }
    // A tile is 4096 units wide, so the centre of tile 3 is 3 * 4096 + 2048 = 14336.
    static int32_t Centre(int32_t tile) { return tile * 4096 + 2048; }

    CObject* AddObject(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY)
    {
        return AddObjectAt(type, owner, Centre(tileX), Centre(tileY));
    }
    // Objects, doors and traps are created by the thing manager once their
    // own issues land; until then these stand-ins of the declared kinds are
    // made here, owned by the fixture and in no kind or player list, and put
    // on their tile's list by hand.
    template <class T>
    T* StandIn(int32_t kind, uint16_t owner)
    {
        auto made = std::make_unique<T>();
        made->Type = kind;
        made->PlayerId = owner;
        // The raw pointer is taken before ownership moves into m_standIns. It stays valid as that
        // vector grows, because only the unique_ptrs move, and ends with TearDown.
        T* thing = made.get();
        m_standIns.push_back(std::move(made));
        return thing;
    }
    CObject* AddObjectAt(uint8_t type, uint16_t owner, int32_t x, int32_t y, int32_t z = 0)
    {
        CObject* object = StandIn<CObject>(kThingObject, owner);
        object->TypeId = type;
        // Looked up once, here, so the type must already be defined, and defining a lower id later
        // would shift the record under this pointer.
        object->TypeData = world->GetObjectType(type);
        PlaceThing(object, x, y, z);
        return object;
    }
    // A creature from the pool: its init puts it on its tile's list (and
    // on the floor, which is kept at height 0 here).
    CCreature* AddCreature(uint8_t type, uint16_t owner, int32_t x, int32_t y)
    {
        CCreature* creature = nullptr;
        EXPECT_TRUE(world->Things.NewCreature(type, owner, CFixedVector{x, y, 0}, &creature));
        // The EXPECT above records a failure without stopping, so this check keeps a failed
        // creation from being dereferenced, and the caller then gets null.
        if (creature)
            creature->MoveToWithoutFloorCheck(CFixedVector{x, y, 0});
        return creature;
    }
    CDoor* AddDoor(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY, int32_t orientation = 0)
    {
        CDoor* door = StandIn<CDoor>(kThingDoor, owner);
        door->TypeId = type;
        door->TypeData = world->GetDoorType(type);
        door->Orientation = uint8_t(orientation);
        PlaceThing(door, Centre(tileX), Centre(tileY));
        // Player 4 gives 0x50, and an owner with no player gives 0x10, so the value is never zero.
        // It replaces the shape SetTile wrote, so lay the terrain before the door; a later SetTile
        // would wipe it out.
        SetNavigationTileShape(tileX, tileY, uint8_t(0x10 | (GetPlayerNumber(owner) << 4)));
        return door;
    }
    // Unlike a door, a trap leaves the tile's navigation shape as it was.
    CTrap* AddTrap(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY)
    {
        CTrap* trap = StandIn<CTrap>(kThingTrap, owner);
        trap->TypeId = type;
        trap->TypeData = world->GetTrapType(type);
        PlaceThing(trap, Centre(tileX), Centre(tileY));
        return trap;
    }

    // A room of a type over the given tiles, chained in the given order.
    CRoom* AddRoom(uint8_t type, uint16_t owner, const std::vector<std::pair<int32_t, int32_t>>& tiles)
    {
        uint16_t tag = 0;
        EXPECT_TRUE(world->Rooms.CreateRoom(type, owner, &tag));
        CRoom* room = world->Rooms.GetPoolRoom(tag);
        // The room is filled in by hand from the list, which must not be empty, since front and
        // back are read below. A tile listed twice would count twice here and have its link
        // overwritten.
        room->Size = int32_t(tiles.size());
        for (size_t i = 0; i < tiles.size(); ++i) {
            MapElement* element = At(tiles[i].first, tiles[i].second);
            element->RoomWord = uint16_t((element->RoomWord & 0xF000) | room->TagId);
            element->OwnerWord = uint16_t((element->OwnerWord & 0xF000) | owner);
            // The floor comes from the room's type, so call DefineRoomType first; without type
            // data the tile keeps its terrain.
            if (room->TypeData)
                element->TerrainType = room->TypeData->FloorTerrainId;
            Map().NoteWorkTile(tiles[i].first, tiles[i].second, true);
            SetNavigationTileShape(tiles[i].first, tiles[i].second, kShapeFloor);
            // Each tile stores the coordinates of the next: (2,2), (3,2), (2,3) links the first to
            // the second and the second to the third. The last tile's link is left untouched, so
            // LastSlab marks the end. Coordinates are cut to a byte and must stay below 256.
            if (i + 1 < tiles.size()) {
                element->NextRoomTile[0] = uint8_t(tiles[i + 1].first);
                element->NextRoomTile[1] = uint8_t(tiles[i + 1].second);
            }
        }
        room->FirstSlab[0] = uint8_t(tiles.front().first);
        room->FirstSlab[1] = uint8_t(tiles.front().second);
        room->LastSlab[0] = uint8_t(tiles.back().first);
        room->LastSlab[1] = uint8_t(tiles.back().second);
        return room;
    }
    // Lists the tiles row by row with both corners included, which becomes the chain order in
    // AddRoom: (1,1) to (2,2) gives (1,1), (2,1), (1,2), (2,2).
    static std::vector<std::pair<int32_t, int32_t>> Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        std::vector<std::pair<int32_t, int32_t>> tiles;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                tiles.emplace_back(x, y);
        return tiles;
    }

    CPlayer* PlayerOf(uint16_t tag) { return world->GetPlayer(tag); }
    int32_t GetPlayerNumber(uint16_t tag)
    {
        CPlayer* player = PlayerOf(tag);
        // An unknown tag, including owner 0 when no player has it, counts as number 0, which
        // AddDoor relies on for ownerless doors.
        return player ? player->Number : 0;
    }

    // Members are destroyed in reverse order, so the environment, sound and engine declared here
    // outlive the manager and world that use them.
    gametest::WorldEnvironment environment;
    MapRecordingSound sound;
    MapRecordingEngine engine;
    CGameManager manager;
    std::unique_ptr<CWorld> world;
    uint16_t hero = 0;
    uint16_t neutral = 0;
    uint16_t local = 0;
    uint16_t enemy = 0;

private:
    int32_t m_savedMode = 0;
    std::vector<std::unique_ptr<CThing>> m_standIns;
};

} // namespace maptest
