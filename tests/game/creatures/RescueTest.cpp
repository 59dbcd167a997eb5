// The room a creature about to die may be rescued to: the player's uniform
// choice of a room of a type (in room-list order, destroyed rooms and other
// types passed over, no draw without a candidate), and the rescue's own
// order: while the rooms' rescue test refuses, no room is drawn and the
// creature stays where it is.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "game/rooms/Room.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/World.h"
#include "library/Random.h"

using namespace thingtest;

namespace {

constexpr uint8_t kGraveyard = 14;
constexpr uint8_t kLair = 2;
constexpr uint8_t kRoomDestroyedBit = 0x01;

class Rescue : public ThingWorld {
protected:
    void TearDown() override
    {
        player(local)->RoomList = 0;
        rooms.clear();
        ThingWorld::TearDown();
    }
    // A room of the local player at a tile, put at the head of its list.
    CRoom* AddRoom(uint8_t type, int32_t x, int32_t y, bool destroyed = false)
    {
        auto room = std::make_unique<CRoom>();
        room->TypeId = type;
        room->Owner = local;
        room->Size = 1;
        room->FirstSlab[0] = uint8_t(x);
        room->FirstSlab[1] = uint8_t(y);
        if (destroyed)
            room->FlagByte |= kRoomDestroyedBit;
        InsertTagListHead(player(local)->RoomList, room.get(), &CRoom::PlayerNode);
        rooms.push_back(std::move(room));
        return rooms.back().get();
    }

    std::vector<std::unique_ptr<CRoom>> rooms;
};

} // namespace

TEST_F(Rescue, APlayerWithoutARoomOfTheTypeDrawsNothing)
{
    AddRoom(kLair, 2, 2);
    AddRoom(kGraveyard, 3, 3, true);
    const uint32_t seed = world->GameSeed;
    EXPECT_EQ(player(local)->ChooseRandomRoomOfType(kGraveyard), nullptr);
    EXPECT_EQ(player(enemy)->ChooseRandomRoomOfType(kGraveyard), nullptr);
    EXPECT_EQ(world->GameSeed, seed);
}

TEST_F(Rescue, ARoomIsDrawnUniformlyInListOrderAmongTheLiveOnesOfItsType)
{
    CRoom* first = AddRoom(kGraveyard, 2, 2);
    AddRoom(kLair, 3, 3);
    AddRoom(kGraveyard, 4, 4, true);
    CRoom* last = AddRoom(kGraveyard, 5, 5);
    // The list runs from the last room added: the candidates are, in order,
    // the last graveyard and then the first.
    const CRoom* order[2] = {last, first};
    std::set<const CRoom*> chosen;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        world->GameSeed = seed * 2654435761u;
        uint32_t expectedSeed = world->GameSeed;
        const uint32_t pick = Random(2, &expectedSeed, "test", __LINE__);
        CRoom* room = player(local)->ChooseRandomRoomOfType(kGraveyard);
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room, order[pick]) << "seed " << seed;
        EXPECT_EQ(world->GameSeed, expectedSeed) << "one draw";
        chosen.insert(room);
    }
    EXPECT_EQ(chosen.size(), 2u) << "both live graveyards are chosen";
}

TEST_F(Rescue, WhileTheRoomsRescueTestRefusesNoRoomIsDrawnAndTheCreatureStays)
{
    AddRoom(kGraveyard, 2, 2);
    CCreature* creature = Creature(local, Centre(10), Centre(10));
    ASSERT_NE(creature, nullptr);
    creature->Level = 5;
    creature->Health = -3;
    const uint32_t seed = world->GameSeed;
    const CFixedVector at = creature->Position;
    EXPECT_EQ(creature->TryRoomRescue(), 0);
    EXPECT_EQ(world->GameSeed, seed);
    EXPECT_EQ(creature->Position.x, at.x);
    EXPECT_EQ(creature->Position.y, at.y);
    EXPECT_EQ(creature->Level, 5);
    EXPECT_EQ(creature->Health, -3);
}

TEST_F(Rescue, TheRoomsRescueTestIsTheGraveyardsLimitOfRaisedCreatures)
{
    constexpr uint32_t kGraveyardLimitFlag = 1u << 23;
    CRoom* yard = AddRoom(kGraveyard, 2, 2);
    CCreature* creature = Creature(local, Centre(10), Centre(10));
    ASSERT_NE(creature, nullptr);
    EXPECT_EQ(player(local)->PassesRoomRescueTest(creature), 0) << "graveyards of no capacity";
    yard->TotalCapacity = 1;
    EXPECT_EQ(player(local)->PassesRoomRescueTest(creature), 1);
    // One living creature of the limited kind fills the one place.
    CCreature* risen = Creature(local, Centre(12), Centre(12));
    ASSERT_NE(risen, nullptr);
    risen->TypeData->TypeFlags |= kGraveyardLimitFlag;
    EXPECT_EQ(player(local)->PassesRoomRescueTest(creature), 0);
    risen->TypeData->TypeFlags &= ~kGraveyardLimitFlag;
}
