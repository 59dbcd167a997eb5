// A creature that changes owner takes the place in its new owner's list
// that a saved game's load gives it (the load links each player's list in
// the order of the manager's creature list), whatever the change: a
// neutral creature claimed, a rebel gone over to the heroes, a creature
// handed to another player. At the head of the new owner's list, where
// the change used to put it, the game read back from a save differed
// from the game played on (the player's checksum sums the list's head).
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/CreatureTurnTestSupport.h"

using namespace creatureturntest;

namespace {

class OwnerListOrder : public CreatureTurnWorld {
protected:
    std::vector<uint16_t> OwnedList(uint16_t owner)
    {
        std::vector<uint16_t> tags;
        WalkTagList<CThing>(player(owner)->ThingsOwnedList[kThingCreature], &CThing::PlayerNode,
                            [&](CThing* thing) { tags.push_back(thing->TagId); });
        return tags;
    }
    // The order a load gives: the manager's list, the owner's creatures.
    std::vector<uint16_t> ManagerOrder(uint16_t owner)
    {
        std::vector<uint16_t> tags;
        WalkTagList<CThing>(things().ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
            if (thing->PlayerId == owner)
                tags.push_back(thing->TagId);
        });
        return tags;
    }
};

} // namespace

TEST_F(OwnerListOrder, ACreatureThatChangesOwnerSitsWhereALoadPutsIt)
{
    struct Case {
        const char* name;
        int32_t moved;   // which of the four creatures goes over (made oldest first)
    };
    const Case cases[] = {{"the oldest", 0}, {"one between the new owner's", 1}, {"the newest", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made in turn: the manager's list runs newest first, so the new
        // owner's older creature comes after the moved one and its newer
        // creature before it.
        std::vector<CCreature*> made = {Creature(enemy, Centre(3), Centre(3)), Creature(hero, Centre(4), Centre(3)),
                                        Creature(enemy, Centre(5), Centre(3)), Creature(enemy, Centre(6), Centre(3))};
        for (CCreature* creature : made)
            ASSERT_NE(creature, nullptr);
        CCreature* moved = made[size_t(c.moved)];
        const uint16_t to = moved->PlayerId == hero ? enemy : hero;
        moved->SetOwner(to);
        EXPECT_EQ(moved->PlayerId, to);
        EXPECT_EQ(OwnedList(to), ManagerOrder(to));
        EXPECT_EQ(OwnedList(enemy), ManagerOrder(enemy));
        for (CCreature* creature : made)
            creature->Kill();
        driver->RunTurn();
    }
}
