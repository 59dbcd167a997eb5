// A creature as a mover: its permissions from its owner, flags and type, and
// the creature route question, on the declared creature and player records.
#include "game/nav/CreatureNavigation.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/Player.h"

namespace {

class CreatureNavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = std::make_unique<CPlayer>();
        owner->Number = 1;
        other = std::make_unique<CPlayer>();
        other->Number = 2;
        creature = std::make_unique<CCreature>();
        creature->PlayerId = owner->TagId;
        creature->TypeData = &type;
        ASSERT_NE(owner->TagId, 0);
        ASSERT_NE(creature->TagId, 0);
    }

    CreatureTypeData type;
    std::unique_ptr<CPlayer> owner;
    std::unique_ptr<CPlayer> other;
    std::unique_ptr<CCreature> creature;
};

TEST_F(CreatureNavigationTest, TheMoverComesFromTheOwnerTheFlagsAndTheType)
{
    creature->Flags = kCreatureIgnoringDoors | kCreatureCheckingAllDoors | (1u << 15);
    type.TypeFlags = kCreatureTypeEntersClass3 | 1u;
    SetNavigationMoverFromCreature(*creature);
    EXPECT_EQ(g_NavigationMover.Player, 1);
    EXPECT_EQ(g_NavigationMover.IgnoringDoors, 1);
    EXPECT_EQ(g_NavigationMover.IgnoringLockedRegion, 0);
    EXPECT_EQ(g_NavigationMover.CheckingAllDoors, 1);
    EXPECT_EQ(g_NavigationMover.MayEnterClass3, 1);
    EXPECT_EQ(g_NavigationMover.MayEnterClass1, 0);

    creature->Flags = kCreatureIgnoringLockedRegion;
    type.TypeFlags = kCreatureTypeEntersClass1;
    creature->PlayerId = other->TagId;
    SetNavigationMoverFromCreature(*creature);
    EXPECT_EQ(g_NavigationMover.Player, 2);
    EXPECT_EQ(g_NavigationMover.IgnoringDoors, 0);
    EXPECT_EQ(g_NavigationMover.IgnoringLockedRegion, 1);
    EXPECT_EQ(g_NavigationMover.CheckingAllDoors, 0);
    EXPECT_EQ(g_NavigationMover.MayEnterClass3, 0);
    EXPECT_EQ(g_NavigationMover.MayEnterClass1, 1);

    // No type, or an owner tag that names no live player.
    creature->TypeData = nullptr;
    creature->PlayerId = 0;
    SetNavigationMoverFromCreature(*creature);
    EXPECT_EQ(g_NavigationMover.Player, 0);
    EXPECT_EQ(g_NavigationMover.MayEnterClass1, 0);
    EXPECT_EQ(GetNavigationPlayerNumber(creature->TagId), 0);  // a creature is no player
    EXPECT_EQ(GetNavigationPlayerNumber(other->TagId), 2);
}

TEST_F(CreatureNavigationTest, TheRouteQuestionWritesTheMovementFlagsIntoTheCreature)
{
    NavigationSystem nav;
    ASSERT_EQ(nav.Open(9, 3, nullptr), 1);
    // A corridor through a locked door of the creature's owner.
    for (int32_t x = 0; x < 9; ++x) {
        nav.SetTileShape(x, 0, 8);
        nav.SetTileShape(x, 2, 8);
    }
    nav.SetTileShape(0, 1, 8);
    nav.SetTileShape(8, 1, 8);
    nav.SetTileShape(4, 1, 0x14);
    nav.RetriangulateWholeMap();
    creature->Position = CFixedVector{1 * 4096 + 2048, 1 * 4096 + 2048, 0};
    const CFixedVector target{7 * 4096 + 2048, 1 * 4096 + 2048, 0};
    creature->Flags = (1u << 15) | kCreatureIgnoringLockedRegion;
    EXPECT_EQ(IsCreatureRouteAvailable(creature.get(), target, 0), 0);
    EXPECT_EQ(creature->Flags, 1u << 15);
    EXPECT_EQ(IsCreatureRouteAvailable(creature.get(), target, kMoveIgnoringDoors | kMoveIgnoringLockedRegion), 1);
    EXPECT_EQ(creature->Flags, (1u << 15) | kCreatureIgnoringDoors | kCreatureIgnoringLockedRegion);
    // Checking all doors stops it at its own locked door, ignoring or not.
    EXPECT_EQ(IsCreatureRouteAvailable(creature.get(), target, kMoveIgnoringDoors | kMoveCheckingAllDoors), 0);
    EXPECT_EQ(creature->Flags, (1u << 15) | kCreatureIgnoringDoors | kCreatureCheckingAllDoors);
    // Another player's creature passes the door (not owner-only).
    creature->PlayerId = other->TagId;
    EXPECT_EQ(IsCreatureRouteAvailable(creature.get(), target, 0), 1);
    EXPECT_EQ(IsCreatureRouteAvailable(nullptr, target, 0), 0);

    // The map-level question names the player by its tag.
    const CFixedVector& from = creature->Position;
    EXPECT_EQ(nav.IsRouteAvailable(from.x, from.y, target.x, target.y, owner->TagId, 0, 0, 0, 0), 0);
    EXPECT_EQ(g_NavigationMover.Player, 1);
    EXPECT_EQ(nav.IsRouteAvailable(from.x, from.y, target.x, target.y, owner->TagId, 1, 0, 0, 0), 1);
    EXPECT_EQ(nav.IsRouteAvailable(from.x, from.y, target.x, target.y, other->TagId, 0, 0, 0, 0), 1);
    EXPECT_EQ(nav.IsRouteAvailable(from.x, from.y, target.x, target.y, other->TagId, 0, 0, 0, 1), 0);
}

} // namespace
