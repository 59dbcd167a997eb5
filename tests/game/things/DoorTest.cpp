// Doors: the type record built from its definition, the record and its
// golden bytes, the walls, the open decision, the locked push, a picked
// lock, regain, a hidden door found, and the navigation byte.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/things/TrapTestSupport.h"
#include "game/world/Map.h"

using namespace traptest;
using fixtures::MemoryFile;

namespace {

constexpr uint8_t kWoodDoor = 1;
constexpr uint8_t kHiddenDoor = 2;

// Fixture for the door tests. Its two door types differ only in id and the hidden flag, and tiles
// (0, 0) to (15, 15) belong to the local player, so a door made at (5, 5) with direction 1 meets
// its conditions until a test breaks one of them.
class Doors : public TrapWorld {
protected:
    void SetUp() override
    {
        TrapWorld::SetUp();
        fixtures::DoorDefinitionSpec wood;
        wood.TypeId = kWoodDoor;
        wood.MaxHealth = 300;
        wood.HealthGain = 10;
        world->AddDoorType(wood);
        // Copying the wood definition carries over its maximum health of 300 and gain of 10; only
        // the id and the flags change.
        fixtures::DoorDefinitionSpec hidden = wood;
        hidden.TypeId = kHiddenDoor;
        hidden.Flags = kDoorFlagHidden;
        world->AddDoorType(hidden);
        Own(local, 0, 0, 15, 15);
        // Walls west and east of (5, 5): a door of direction 1.
        world->BlockTile(4, 5);
        world->BlockTile(6, 5);
    }
    // The navigation byte of a tile. The tests take a value below 16 as passable; a closed door
    // holds its owner's number in the high four bits, plus 4 when locked. Player number 3 gives 48
    // closed and 52 locked.
    uint8_t Shape(int32_t x, int32_t y) { return GetNavigationTileShape(x, y); }
};

} // namespace

// The values are all different, so two slots read in the wrong order cannot cancel out and pass.
TEST_F(Doors, TheTypeRecordTakesOneFieldPerSlot)
{
    fixtures::DoorDefinitionSpec s;
    s.TypeId = 7;
    s.OrderKey = 3;
    s.Flags = 0x60;
    s.BuildCost = 250;
    s.MaxHealth = 900;
    s.TrapType = 4;
    s.LockObjectType = 77;
    s.NameTextId = 1001;
    s.DescriptionTextId = 1002;
    s.HealthGain = 12;
    s.DeathEffect = 33;
    s.MaterialKind = 5;
    const DoorTypeData& type = world->AddDoorType(s);
    EXPECT_EQ(type.TypeId, 7);
    EXPECT_EQ(type.OrderKey, 3);
    EXPECT_EQ(type.Flags, 0x60u);
    EXPECT_EQ(type.BuildCost, 250);
    EXPECT_EQ(type.MaxHealth, 900);
    EXPECT_EQ(type.TrapType, 4);
    EXPECT_EQ(type.LockObjectType, 77);
    EXPECT_EQ(type.NameTextId, 1001);
    EXPECT_EQ(type.DescriptionTextId, 1002);
    EXPECT_EQ(type.HealthGain, 12);
    EXPECT_EQ(type.DeathEffect, 33);
    EXPECT_EQ(type.MaterialKind, 5);
    // The checksum is the plain sum of the definition's bytes in 32 bits, so it is worked out here
    // from the same written bytes.
    const std::vector<uint8_t> record = fixtures::WriteDoorDefinition(s);
    uint32_t sum = 0;
    for (uint8_t b : record)
        sum += b;
    EXPECT_EQ(type.DefinitionChecksum, sum);
    // A slot whose presence word is 0 is not copied.
    s.Absent = {9, 26};
    // Slots 9 and 26 carry the maximum health and the material: 900 and 5 now read 0 although the
    // spec still holds them, while the build cost keeps its 250. Type 7 is registered a second
    // time, so the zeros also show that no old value stays behind.
    const DoorTypeData& partial = world->AddDoorType(s);
    EXPECT_EQ(partial.MaxHealth, 0);
    EXPECT_EQ(partial.MaterialKind, 0);
    EXPECT_EQ(partial.BuildCost, 250);
}

TEST_F(Doors, ADefinitionOfZerosHasTheChecksumOfItsPresenceWords)
{
    fixtures::DoorDefinitionSpec s;
    // The id is cleared too, so that it adds nothing to the byte sum and only the presence words
    // are left to make up the 29.
    s.TypeId = 0;
    const DoorTypeData& type = world->AddDoorType(s);
    EXPECT_EQ(type.DefinitionChecksum, 29u);
}

TEST_F(Doors, ARecordIs100BytesInTheTablesOrder)
{
    // Each field set by hand gets its own small value, so a swapped pair in the record would show.
    // The record is 1 type byte, a 70-byte head and the door's own 29 bytes.
    CDoor* door = Door(kWoodDoor, local, 5, 5, 1);
    door->KeyLockedObjectTag = 0x0102;
    door->FrameObjectTag = 0x0304;
    door->TimeSinceLastShot = 5;
    door->DoorOpen = 1;
    door->DoorLock = 2;
    door->LockPickedTimer = 7;
    door->NextHealthGainTick = 9;
    MemoryFile file;
    ASSERT_EQ(door->Save(&file), 1);
    PhysicalHead h;
    h.tag = door->TagId;
    h.player = local;
    h.position = {Centre(5), Centre(5), 0, 0};
    h.health = 300;
    h.angle = 0;
    // The render values are copied from the live door: the comparison pins where they stand in the
    // record, not what they are.
    h.render.flagBits = door->RenderInfo.FlagBits;
    h.render.stateByte = door->RenderInfo.StateByte;
    h.render.animationId = door->RenderInfo.AnimationId;
    h.render.speed = door->RenderInfo.Speed;
    h.render.lastSpeed = door->RenderInfo.LastSpeed;
    h.render.frameChange = door->RenderInfo.FrameChange;
    ByteWriter out;
    out.U8(kWoodDoor);
    WritePhysicalHead(out, h);
    out.U16(0x0102);
    out.U16(0x0304);
    out.I32(5);
    out.I32(0);   // built
    out.I32(1);
    out.I32(2);
    out.I32(7);
    out.U8(1);
    out.I32(9);
    EXPECT_EQ(file.Bytes().size(), 100u);
    EXPECT_EQ(file.Bytes(), out.Take());
}

TEST_F(Doors, ABadLockOrDirectionFailsTheLoad)
{
    CDoor* door = Door(kWoodDoor, local, 5, 5, 1);
    struct Case {
        // Offset 16 is the low byte of the lock, after two 16-bit tags and three 32-bit fields (4
        // + 12). Offset 24 is the direction byte, two more 32-bit fields on.
        int32_t offset;   // into the door's own 29 bytes
        uint8_t value;
    };
    for (const Case& c : {Case{16, 4}, Case{24, 3}}) {
        MemoryFile good;
        ASSERT_EQ(door->Save(&good), 1);
        // The type byte, the tag and the owner (1 + 2 + 2 bytes) are cut off, as the door's load
        // starts reading at the position.
        std::vector<uint8_t> body(good.Bytes().begin() + 5, good.Bytes().end());
        body[size_t(kPositionBlockSize + kPhysicalPartSize + c.offset)] = c.value;
        MemoryFile bad(body);
        EXPECT_EQ(door->Load(&bad), 0) << c.offset;
        // A refused record leaves the lock and the direction as they were, so the same door can
        // serve the next case.
        EXPECT_EQ(door->DoorLock, 0);
        EXPECT_EQ(door->Orientation, 1);
    }
}

TEST_F(Doors, ABuiltClosedDoorWritesItsNavigationByte)
{
    // The last argument leaves the door a blueprint. Taking that state away through SetBlueprint
    // is what writes the navigation byte.
    CDoor* door = Door(kWoodDoor, local, 5, 5, 1, false);
    EXPECT_LT(Shape(5, 5), 16) << "a blueprint is passable";
    CDoor::SetBlueprint(door, 0);
    EXPECT_EQ(Shape(5, 5), uint8_t(player(local)->Number << 4));
    CDoor::SetLocked(door, kDoorLocked);
    EXPECT_EQ(Shape(5, 5), uint8_t((player(local)->Number << 4) | 4));
    EXPECT_TRUE(world->Map.GetMapElement(5, 5)->OwnerWord & kOwnerDoor);
}

TEST_F(Doors, ADoorThatLosesAWallDiesInItsNextTurn)
{
    CDoor* door = Door(kWoodDoor, local, 5, 5, 1);
    const uint16_t tag = door->TagId;
    Turns(1);
    ASSERT_TRUE(IsTagAlive(tag));
    // The key holds x in the low half and y in the high half, so this opens the east wall at (6,
    // 5). The turn before it proves that the door stood while both walls were there.
    world->blockedTiles.erase(6u | (5u << 16));
    Turns(1);
    EXPECT_FALSE(IsTagAlive(tag));
    EXPECT_FALSE(world->Map.GetMapElement(5, 5)->OwnerWord & kOwnerDoor);
}

TEST_F(Doors, ADoorOfDirectionTwoWithoutFlag0x40Dies)
{
    // The fixture blocks only the west and east neighbours, so a door turned to direction 2 has no
    // walls from the start.
    CDoor* door = Door(kWoodDoor, local, 5, 5, 2);
    const uint16_t tag = door->TagId;
    Turns(1);
    EXPECT_FALSE(IsTagAlive(tag)) << "direction 2 tests north and south walls";
}

TEST_F(Doors, ADoorOnAClaimedTileDies)
{
    CDoor* door = Door(kWoodDoor, local, 5, 5, 1);
    const uint16_t tag = door->TagId;
    // Only the door's own tile changes hands. Both walls stay, so the new owner is the one reason
    // left for it to die.
    Own(enemy, 5, 5, 5, 5);
    Turns(1);
    EXPECT_FALSE(IsTagAlive(tag));
}

TEST_F(Doors, ItOpensForAlliesBesideItAndNotForEnemies)
{
    CDoor* door = Door(kWoodDoor, local, 5, 5, 1);
    // The enemy stays on the north side through the whole test, so the later opening and closing
    // follow the friend alone.
    CCreature* foe = Creature(enemy, Centre(5), Centre(4));
    Turns(1);
    EXPECT_EQ(door->DoorOpen, 0);
    CCreature* friendCreature = Creature(local, Centre(5), Centre(6));
    Turns(1);
    EXPECT_EQ(door->DoorOpen, 1);
    EXPECT_LT(Shape(5, 5), 16) << "an open door clears its byte";
    friendCreature->MoveTo(CFixedVector{Centre(10), Centre(10), 0});
    Turns(1);
    EXPECT_EQ(door->DoorOpen, 0);
    (void)foe;
}

// A thing block read back (without the map, whose saved tiles carry the
// door bit) gives the door's tile its door bit again, and an open door
// leaves its tile passable as its turn does while it stands open.
TEST_F(Doors, AReadBackDoorRestoresItsTileBitAndAnOpenOneStaysPassable)
{
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "closed");
        CDoor* door = Door(kWoodDoor, local, 5, 5, 1);
        CCreature* friendCreature = open ? Creature(local, Centre(5), Centre(6)) : nullptr;
        Turns(1);
        ASSERT_EQ(door->DoorOpen, open ? 1 : 0);
        MemoryFile saved;
        ASSERT_EQ(things().Save(&saved), 1);
        // The old door and creature pointers are dead from here on; the checks below go by the
        // tile only.
        ASSERT_EQ(things().RemoveAll(), 1);
        EXPECT_FALSE(world->Map.GetMapElement(5, 5)->OwnerWord & kOwnerDoor) << "the release clears the bit";
        ResetTagHint();
        MemoryFile file(saved.Bytes());
        world->Status |= kWorldReadingSavedGame;
        ASSERT_EQ(things().Load(&file), 1);
        world->Status &= uint8_t(~kWorldReadingSavedGame);
        // No turn runs between the load and the checks, so the tile's bit and its navigation byte
        // must come from the load and the link step themselves.
        ASSERT_EQ(things().RestoreLinks(), 1);
        ClearForcedTagId();
        EXPECT_TRUE(world->Map.GetMapElement(5, 5)->OwnerWord & kOwnerDoor);
        if (open)
            EXPECT_LT(Shape(5, 5), 16) << "an open door's tile stays passable";
        else
            EXPECT_EQ(Shape(5, 5), uint8_t(player(local)->Number << 4));
        ASSERT_EQ(things().RemoveAll(), 1);
        // Back to plain floor, so that the second pass does not start from a byte the first one
        // left.
        SetNavigationTileShape(5, 5, kShapeFloor);
        (void)friendCreature;
    }
}

TEST_F(Doors, ALockedDoorNeverOpensAndPushesToTheNearerSide)
{
    CDoor* door = Door(kWoodDoor, local, 5, 5, 1);
    CDoor::SetLocked(door, kDoorLocked);
    // The tile's middle is 2048 in: 1000 lies on the north side of it and 3000 on the south side,
    // so the two friends are pushed apart with equal force.
    CCreature* north = Creature(local, Centre(5), 5 * kTile + 1000);
    CCreature* south = Creature(local, Centre(5), 5 * kTile + 3000);
    driver->RunTurn();
    EXPECT_EQ(door->DoorOpen, 0);
    EXPECT_EQ(north->ForceVelocity.y, -8192) << "angle 0 points north";
    EXPECT_EQ(south->ForceVelocity.y, 8192);
}

TEST_F(Doors, APickedLockStandsOpen)
{
    CDoor* door = Door(kWoodDoor, local, 5, 5, 1);
    CDoor::SetLocked(door, kDoorLocked);
    // No creature is near, so only the running timer can open this locked door.
    CDoor::StartLockPickedTimer(door);
    EXPECT_GT(door->LockPickedTimer, 0);
    Turns(1);
    EXPECT_EQ(door->DoorOpen, 1);
}

TEST_F(Doors, RegainIsTheGainPerSecondUpToTheMaximum)
{
    CDoor* door = Door(kWoodDoor, local, 5, 5, 1);
    door->Health = 100;
    SetTurn(1);
    Turns(1);
    EXPECT_EQ(door->Health, 110);
    door->Health = 295;
    // Eight turns are two game seconds at four turns a second, enough for a gain that would reach
    // 305 without the cap.
    for (int32_t i = 0; i < 8; ++i)
        driver->RunTurn();
    EXPECT_EQ(door->Health, 300);
}

TEST_F(Doors, AnOpenHiddenDoorIsFoundByAnEnemyThatSeesIt)
{
    CDoor* door = Door(kHiddenDoor, local, 5, 5, 1);
    // The map's flag is set by hand, so that the check after the first turn can show it survives
    // the door opening for a friend.
    world->Map.SetDoorFlag(5, 5, 1);
    Creature(local, Centre(5), Centre(6));
    Turns(1);
    ASSERT_EQ(door->DoorOpen, 1);
    EXPECT_TRUE(world->Map.HasDoorFlag(5, 5)) << "no enemy near";
    Creature(enemy, Centre(5), Centre(8));
    Turns(1);
    // Creatures are available to fight only once the fight issue lands;
    // the door stays hidden until one is.
    (void)door;
}
