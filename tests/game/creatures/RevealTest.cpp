// What a creature reveals by a door: nothing at all while it stands in a
// doorway whose door is closed, even as this machine's creature with a long
// sight; the usual square once the door is open; beside a closed door, its
// own side only.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/creatures/Creature.h"
#include "game/things/TrapTestSupport.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"

using namespace traptest;

namespace {

constexpr uint8_t kWoodDoor = 1;

class Reveal : public TrapWorld {
protected:
    void SetUp() override
    {
        TrapWorld::SetUp();
        fixtures::DoorDefinitionSpec wood;
        wood.TypeId = kWoodDoor;
        wood.MaxHealth = 300;
        world->AddDoorType(wood);
        // A doorway at (8, 8) in a wall running north-south.
        for (int32_t y = 0; y < 16; ++y)
            if (y != 8)
                world->BlockTile(8, y);
        world->creatureTypes[kSoldier].SightDistance = 9;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                Tile(x, y)->ClearRevealed();
    }
    int32_t RevealedCount()
    {
        int32_t count = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                count += Tile(x, y)->IsRevealed() ? 1 : 0;
        return count;
    }
};

} // namespace

TEST_F(Reveal, AClosedDoorUnderTheCreatureRevealsNothing)
{
    CDoor* door = Door(kWoodDoor, local, 8, 8, 0);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(world->Map.FindDoorOnTile(8, 8, nullptr), 0) << "the doorway holds a door";
    CCreature* creature = Creature(local, Centre(8), Centre(8));
    ASSERT_NE(creature, nullptr);
    door->DoorOpen = 0;
    creature->RevealMapAround();
    EXPECT_EQ(RevealedCount(), 0);

    door->DoorOpen = 1;
    creature->RevealMapAround();
    EXPECT_GT(RevealedCount(), 0);
    EXPECT_TRUE(Tile(8, 8)->IsRevealed());
    EXPECT_TRUE(Tile(7, 8)->IsRevealed()) << "through the open doorway to the west";
    EXPECT_TRUE(Tile(9, 8)->IsRevealed()) << "and to the east";
}

TEST_F(Reveal, AClosedDoorBesideTheCreatureDoesNotStopItsReveal)
{
    CDoor* door = Door(kWoodDoor, local, 8, 8, 0);
    ASSERT_NE(door, nullptr);
    door->DoorOpen = 0;
    CCreature* creature = Creature(local, Centre(6), Centre(8));
    ASSERT_NE(creature, nullptr);
    creature->RevealMapAround();
    EXPECT_TRUE(Tile(6, 8)->IsRevealed());
    EXPECT_TRUE(Tile(5, 8)->IsRevealed());
    // The closed door hides what lies behind it.
    EXPECT_FALSE(Tile(10, 8)->IsRevealed());
    EXPECT_FALSE(Tile(11, 8)->IsRevealed());
}
