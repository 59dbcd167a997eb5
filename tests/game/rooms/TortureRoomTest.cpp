// The torture room: the device search (own tile first, taken devices
// skipped), the conversion of a victim and the tile rotation.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "tests/game/support/MessageTestSupport.h"

namespace {

// Each test gets a room of 5 x 3 tiles on (2, 2) to (6, 4) without devices, and places those it
// needs itself.
class TortureRoom : public roomrules::RoomRulesFixture {
protected:
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(8);
        DefineObjectType(61);
        room = Rect(kTorture, 2, 2, 6, 4);
    }
    // Puts the device on the centre of the tile and links it into the room's list of placed
    // objects. Creating the object alone would not link it to this room.
    CObject* Device(uint8_t type, int32_t x, int32_t y)
    {
        CObject* device = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(type, local, CFixedVector{Centre(x), Centre(y), 0}, &device));
        room->AddAutoPlacedObject(device);
        device->AutoPlaced = 1;
        return device;
    }
    CRoom* room = nullptr;
};

} // namespace

TEST_F(TortureRoom, AVictimOnADevicesTileGetsItEvenWhenAnotherIsNearer)
{
    CObject* own = Device(8, 3, 3);
    CObject* near = Device(61, 4, 3);
    // At the right edge of tile (3, 3): nearer to the device on (4, 3).
    CCreature* victim = Creature(kSoldier, enemy, 3, 3);
    victim->MoveToWithoutFloorCheck(CFixedVector{3 * 4096 + 4000, Centre(3), 0});
    uint16_t device = 0;
    ASSERT_EQ(room->FindFreeTortureDevice(victim, &device), 1);
    EXPECT_EQ(device, own->TagId);
    // Another creature strapped on it takes it: the nearest free one.
    CCreature* other = Creature(kSoldier, enemy, 3, 3);
    // Nothing ties the creature to the device directly. It takes the device by standing on the
    // same tile in state 131, so the search passes over the victim's own tile and gives the other
    // device.
    other->State.CurrentState = 131;
    ASSERT_EQ(room->FindFreeTortureDevice(victim, &device), 1);
    EXPECT_EQ(device, near->TagId);
    // The creature has not moved, so its state alone makes the device on (3, 3) free again for
    // this search.
    other->State.CurrentState = 136;
    EXPECT_EQ(room->FindFreeTortureDeviceNear(Centre(3), Centre(3), &device), 1);
    EXPECT_EQ(device, own->TagId) << "the search by point counts only state 131";
    other->State.CurrentState = 1;
}

TEST_F(TortureRoom, AConvertedVictimChangesSidesWithItsMessagesAndTheStatistic)
{
    CCreature* victim = Creature(kSoldier, enemy, 3, 3);
    // Gives the victim some anger first, so that the 0 read after the conversion shows that it was
    // cleared.
    victim->State.Anger.Add(1, 100);
    const int32_t before = P(local).Stats.CreaturesConverted;
    room->ConvertTortureVictim(victim);
    EXPECT_EQ(victim->PlayerId, local);
    EXPECT_EQ(victim->State.CurrentState, 1);
    EXPECT_EQ(victim->State.Anger.Get(1), 0);
    EXPECT_EQ(P(local).Stats.CreaturesConverted, before + 1);
    EXPECT_EQ(test::LiveMessages(world->MessageQueue, 57).size(), 1u);
    EXPECT_EQ(test::LiveMessages(world->MessageQueue, 58).size(), 1u);
}

TEST_F(TortureRoom, NeighbouringTilesTurnInOppositeSensesAtFourToSevenUnits)
{
    for (int32_t x = 0; x < 6; ++x)
        for (int32_t y = 0; y < 6; ++y) {
            // The sense changes sign with each step in x, so two tiles side by side turn against
            // each other.
            EXPECT_EQ(GetTileParityDirection(x, y), -GetTileParityDirection(x + 1, y));
            EXPECT_GE(GetTileRotationRate(x, y), 4);
            EXPECT_LE(GetTileRotationRate(x, y), 7);
        }
    // The angle is turn times rate, signed by the tile's sense and wrapped to 0 to 2047. Tile (1,
    // 2) turns by 7 a turn and stands at 70 after ten turns. Tile (2, 2) turns the other way by 4,
    // and its -40 wraps to 2008.
    manager.GameTurn = 10;
    EXPECT_EQ(GetTileRotationAngle(1, 2), (10 * 7) & 2047);
    EXPECT_EQ(GetTileRotationAngle(2, 2), (-10 * 4) & 2047);
}
