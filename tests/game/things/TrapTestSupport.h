/*
 * Builds a small playable world for thing tests and hands out ready-made creatures, traps and
 * doors in it. A test world double answers type lookups from its own maps, which a test fills
 * before it places a trap or door of that type. The fixture passes that world to a scenario
 * driver, keeps a plain pointer to it, and sets up players, floor and creature types before each
 * test. The helpers then create things through the world's thing manager and run turns through the
 * driver. A separate writer lays out the leading bytes that several saved thing records share.
 */
#pragma once
// The world of the trap, door, body and action-point tests: the thing
// tests' world (16 x 16 open floor, hero 1, neutral 2, local 3, enemy 4,
// four turns a second, creature types 2 and 3) with trap and door types
// built from definitions written by the fixture writers.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "fixtures/DoorDefinitionWriter.h"
#include "fixtures/ShotDefinitionWriter.h"
#include "game/things/ShotTypeData.h"
#include "game/world/WorldTypeTable.h"
#include "fixtures/TrapDefinitionWriter.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/loop/GameManager.h"
#include "game/world/MapElement.h"
#include "game/things/ThingTestSupport.h"

namespace traptest {

using thingtest::Centre;
using thingtest::kSoldier;
using thingtest::kTile;

class TrapWorldDouble : public gametest::TestWorld {
public:
    int32_t HasTrapType(uint8_t id) override { return trapTypes.count(id) ? 1 : 0; }
    // An unknown id gives null. The pointer leads into a std::map node, so it stays valid when
    // further types are added.
    TrapTypeData* GetTrapType(uint8_t id) override
    {
        auto found = trapTypes.find(id);
        return found == trapTypes.end() ? nullptr : &found->second;
    }
    int32_t HasDoorType(uint8_t id) override { return doorTypes.count(id) ? 1 : 0; }
    DoorTypeData* GetDoorType(uint8_t id) override
    {
        auto found = doorTypes.find(id);
        return found == doorTypes.end() ? nullptr : &found->second;
    }
    // Writes the spec as a binary record and builds the type from it, so tests go through the same
    // Build call as a real record. Adding an id twice rebuilds the existing entry in place, and
    // references returned earlier then show the new values.
    TrapTypeData& AddTrapType(const fixtures::TrapDefinitionSpec& spec)
    {
        const std::vector<uint8_t> record = fixtures::WriteTrapDefinition(spec);
        TrapTypeData& type = trapTypes[spec.TypeId];
        type.Build(record.data(), nullptr);
        return type;
    }
    DoorTypeData& AddDoorType(const fixtures::DoorDefinitionSpec& spec)
    {
        const std::vector<uint8_t> record = fixtures::WriteDoorDefinition(spec);
        DoorTypeData& type = doorTypes[spec.TypeId];
        type.Build(record.data(), nullptr);
        return type;
    }
    std::map<uint8_t, TrapTypeData> trapTypes;
    std::map<uint8_t, DoorTypeData> doorTypes;
};

class TrapWorld : public ::testing::Test {
protected:
    TrapWorld()
    {
        gametest::ScenarioDriver::Options options;
        auto made = std::make_unique<TrapWorldDouble>();
        // The plain pointer is taken before the move, because `made` is empty afterwards.
        // Ownership travels through the options into the driver.
        world = made.get();
        options.World = std::move(made);
        driver = std::make_unique<gametest::ScenarioDriver>(std::move(options));
    }
    void SetUp() override
    {
        ASSERT_TRUE(driver->Attach());
        hero = driver->CreatePlayer(1);
        neutral = driver->CreatePlayer(2);
        local = driver->CreatePlayer(3);
        enemy = driver->CreatePlayer(4);
        driver->SetLocalPlayer(local);
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        ASSERT_TRUE(thingtest::OpenFloorMap(*world, 16, 16));
        CreatureTypeData& soldier = world->AddCreatureType(kSoldier, 10);
        soldier.Width = 600;
        soldier.Height = 1000;
        soldier.TurnRate = 100;
        CreatureTypeData& flyer = world->AddCreatureType(thingtest::kFlyer, 10);
        flyer.TypeFlags = kCreatureTypeFlies;
        flyer.Width = 400;
        flyer.Height = 400;
        ASSERT_EQ(world->ShotTypes.Allocate(32), 1);
    }
    // The world goes away with the driver, so `world` and things obtained from it must not be used
    // after this.
    void TearDown() override { driver.reset(); }

    // A plain shot type: flies at a speed, killed when blocked or on a hit.
    ShotTypeData* AddShotType(uint8_t id, uint32_t flags = 0)
    {
        fixtures::ShotDefinitionSpec spec;
        spec.name = "Bolt";
        spec.typeId = id;
        spec.life = 40;
        spec.speed = 4096 * 8;
        spec.size = 100;
        spec.flags = flags;
        const std::vector<uint8_t> record = fixtures::ShotCallbackRecord(spec);
        // The type is registered through the world's definition callback, then fetched by id for
        // the caller to adjust.
        CWorld::OnShotDefinition(record.data(), world);
        return world->GetShotType(id);
    }

    ThingManager& things() { return world->Things; }
    CPlayer* player(uint16_t tag) { return world->GetPlayer(tag); }
    MapElement* Tile(int32_t x, int32_t y) { return world->Map.GetMapElement(uint32_t(x), uint32_t(y)); }
    // Gives the tiles of a rectangle (inclusive) to a player.
    void Own(uint16_t owner, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        // Both corners count: 2,2 to 4,3 covers six tiles. Only the owner bits of each word are
        // replaced and the other bits survive, so `owner` must fit inside the mask.
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x)
                Tile(x, y)->OwnerWord = uint16_t((Tile(x, y)->OwnerWord & ~kOwnerTagMask) | owner);
    }
    // Takes a position in world units, unlike Trap and Door below, which take tile numbers and
    // place the thing at the tile's centre. A failed creation is recorded but does not stop the
    // test, and the result may then be null.
    CCreature* Creature(uint16_t owner, int32_t x, int32_t y, uint8_t type = kSoldier)
    {
        CCreature* creature = nullptr;
        EXPECT_EQ(things().NewCreature(type, owner, CFixedVector{x, y, 0}, &creature), 1);
        if (creature)
            creature->Flags2 |= kCreatureIsAttackable;
        return creature;
    }
    // Pass false for `armed` to keep the trap in the state CreateTrap leaves it in.
    CTrap* Trap(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY, bool armed = true)
    {
        CTrap* trap = nullptr;
        EXPECT_EQ(things().CreateTrap(type, owner, CFixedVector{Centre(tileX), Centre(tileY), 0}, &trap), 1);
        if (trap && armed)
            CTrap::Arm(trap);
        return trap;
    }
    // A door gets its blueprint state cleared here unless `built` is false, which lets a test look
    // at the door as CreateDoor left it.
    CDoor* Door(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY, int32_t direction, bool built = true)
    {
        CDoor* door = nullptr;
        EXPECT_EQ(things().CreateDoor(type, owner, CFixedVector{Centre(tileX), Centre(tileY), 0}, direction, &door),
                  1);
        if (door && built)
            CDoor::SetBlueprint(door, 0);
        return door;
    }
    uint32_t Turn() { return world->GetGameTurn(); }
    // Changes only the turn counter. Nothing is processed for the turns skipped; use Turns for
    // that.
    void SetTurn(uint32_t turn) { world->GameManager->GameTurn = turn; }
    // Runs whole turns through the driver; a count of zero or less runs none.
    void Turns(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            driver->RunTurn();
    }

    // Not owned; the driver below holds the world.
    TrapWorldDouble* world = nullptr;
    std::unique_ptr<gametest::ScenarioDriver> driver;
    // The player tags stay 0 until SetUp has created the players.
    uint16_t hero = 0;
    uint16_t neutral = 0;
    uint16_t local = 0;
    uint16_t enemy = 0;
};

} // namespace traptest

#include "fixtures/ThingBlockWriter.h"
#include "library/ByteStream.h"

namespace traptest {

// The common head of the trap, door and body records from the table: tag,
// owner, position block and the physical part (health, angle, modifying
// player, the two health turns, the render block).
struct PhysicalHead {
    uint16_t tag = 0;
    uint16_t player = 0;
    fixtures::PositionFields position;
    int32_t health = 0;
    uint16_t angle = 0;
    fixtures::RenderBlockFields render;
};

// The order and width of these writes are the record layout, so neither may change alone. The
// fixed fields take 34 bytes, followed by the render block, and the caller appends whatever its
// own record needs after that.
inline void WritePhysicalHead(ByteWriter& out, const PhysicalHead& h)
{
    out.U16(h.tag);
    out.U16(h.player);
    out.I32(h.position.x);
    out.I32(h.position.y);
    out.I32(h.position.z);
    out.I16(h.position.floorHeight);
    out.I32(h.health);
    out.U16(h.angle);
    out.U16(0);   // modifying player
    out.I32(0);   // show health until
    out.I32(0);   // damaged until
    const std::vector<uint8_t> render = fixtures::RenderBlockBytes(h.render);
    out.Bytes(render.data(), render.size());
}

} // namespace traptest
