// The crypt: its centre object, the power counters kept in step with the
// laid creature (also when it died without leaving), the decorations and
// the reset; and the crypt job's states.
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"

namespace {

// The fixture furnishes crypts on a test map and reads back the player's power counters, so a test
// can compare the creature a room holds with the count it should have raised. Its two creature
// types share power 9 but differ in their number of decorations, which lets one counter be fed
// from two types. SetCryptCreature raises the counter for a laid creature and lowers it again when
// the crypt is released, cleared of a dead occupant or reset.
class Crypt : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kCentre = 142;
    static constexpr uint8_t kDecoration = 143;
    static constexpr uint8_t kPowerType = 21;     // power 9, 40 decorations
    static constexpr uint8_t kSamePower = 26;     // power 9, 20 decorations
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(kCentre).Health = 100;
        DefineObjectType(kDecoration).Health = 100;
        for (uint8_t type : {kPowerType, kSamePower}) {
            CreatureTypeData& t = DefineCreatureType(type);
            t.MaxHealth = 100;
            t.RoomValue = 1;
        }
    }
    // A 3 x 3 crypt with every tile interior, furnished.
    CRoom* Crypt3(int32_t x0, int32_t y0, uint16_t owner = 0)
    {
        CRoom* room = Rect(kCrypt, x0, y0, x0 + 2, y0 + 2, owner);
        // The tiles must be marked interior before FurnishCrypt runs, because the centre is chosen
        // by its eight interior neighbours. In a 3 x 3 room only the middle tile has all eight, so
        // Crypt3(1, 1) puts the centre at (2, 2).
        for (int32_t y = y0; y <= y0 + 2; ++y)
            for (int32_t x = x0; x <= x0 + 2; ++x)
                MarkInterior(x, y);
        room->FurnishCrypt();
        return room;
    }
    // The index is a power, not a creature type: types 21 and 26 are both read back under index 9.
    int32_t Power(uint16_t player, int32_t index) { return P(player).CryptPowersPeopleActive[index]; }
    std::vector<CObject*> Decorations(const CRoom* room)
    {
        std::vector<CObject*> out;
        WalkTagList<CObject>(room->ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
            // The type test keeps another auto-placed object on the same list, such as a centre
            // object, out of the count.
            if (object->TypeId == kDecoration)
                out.push_back(object);
        });
        return out;
    }
};

} // namespace

// Several types may share a power, as 2, 21 and 31 share 9, and a type without one gives -1. The
// limits 0 and 255 are tried too, so an odd type byte must not yield a usable index.
TEST(CryptPowers, TheTableGivesEachTypeItsPower)
{
    struct Case {
        uint8_t type;
        int32_t power;
    } cases[] = {{5, 0},   {34, 1},  {20, 2},  {45, 3},  {8, 4},   {42, 5},  {23, 6},  {44, 7},  {13, 8},
                 {37, 8},  {2, 9},   {21, 9},  {31, 9},  {16, 10}, {19, 11}, {3, 12},  {15, 12}, {41, 13},
                 {18, 14}, {24, 14}, {40, 15}, {17, 16}, {30, 16}, {4, 17},  {43, 17}, {1, -1},  {14, -1},
                 {27, -1}, {28, -1}, {46, -1}, {255, -1}, {0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(GetCryptPowerIndex(c.type), c.power) << int(c.type);
}

TEST_F(Crypt, ACounterNeverGoesBelowZeroAndWrapsInEightBits)
{
    // The counter starts at 0, so lowering it would give -1; the floor holds it at 0.
    P(local).ChangeCryptPower(3, -1);
    EXPECT_EQ(Power(local, 3), 0);
    // 127 is the largest signed eight-bit value. One more wraps to -128, and the floor then turns
    // that into 0.
    P(local).ChangeCryptPower(3, 127);
    P(local).ChangeCryptPower(3, 1);
    EXPECT_EQ(Power(local, 3), 0) << "127 + 1 wraps negative and becomes 0";
    // The table's powers run from 0 to 17, so a change at 18 must leave that element alone. It is
    // read straight from the array to show this.
    P(local).ChangeCryptPower(18, 1);
    EXPECT_EQ(P(local).CryptPowersPeopleActive[18], 0) << "indices above 17 are not the crypt's";
}

TEST_F(Crypt, TheCentreObjectStandsOnTheFirstTileWithEightInteriorNeighbours)
{
    CRoom* crypt = Crypt3(2, 2);
    CObject* centre = crypt->GetCryptCentreObject();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->TypeId, kCentre);
    EXPECT_EQ(centre->Position.x, Centre(3));
    // Bytes 2 and 4 of the room data hold the centre's column and row, here tile (3, 3) of a room
    // that starts at (2, 2).
    EXPECT_EQ(crypt->Data[2], 3);
    EXPECT_EQ(crypt->Data[4], 3);
    EXPECT_EQ(crypt->GetData32(6), 1);
    EXPECT_EQ(crypt->Functional, 1);

    // Two rows can't give any tile eight neighbours inside the room, so no centre is placed, yet
    // the crypt still counts as functional.
    CRoom* flat = Rect(kCrypt, 8, 2, 12, 3);
    flat->FurnishCrypt();
    EXPECT_EQ(flat->GetCryptCentreObject(), nullptr);
    EXPECT_EQ(flat->Functional, 1) << "functional without a centre";
    // The room data starts with the centre's tag. Pointing it at a creature shows that the lookup
    // checks what kind of thing the tag names before returning it.
    flat->Data[0] = uint8_t(Creature(kSoldier, local, 10, 10)->TagId);   // a tag of another kind
    EXPECT_EQ(flat->GetCryptCentreObject(), nullptr);
}

TEST_F(Crypt, TwoCryptsOfOnePowerCountTwoAndReleasingOneLeavesOne)
{
    CRoom* a = Crypt3(1, 1);
    CRoom* b = Crypt3(6, 1);
    // Tile (3, 2) is just east of the centre at (2, 2), and (8, 2) stands the same way to the
    // second crypt's centre at (7, 2).
    CCreature* first = Creature(kPowerType, local, 3, 2);
    CCreature* second = Creature(kSamePower, local, 8, 2);
    a->SetCryptCreature(first->TagId);
    b->SetCryptCreature(second->TagId);
    EXPECT_EQ(Power(local, 9), 2);
    EXPECT_EQ(a->GetOccupantTag(), first->TagId);
    // Tag 0 releases the crypt: the outgoing creature's power goes down by one, from 2 to 1, and
    // the other crypt's share stays.
    b->SetCryptCreature(0);
    EXPECT_EQ(Power(local, 9), 1);
    EXPECT_EQ(b->GetOccupantTag(), 0);
}

TEST_F(Crypt, ALaidCreatureThatDiedWithoutLeavingGivesItsPowerBackAndFreesTheCrypt)
{
    CRoom* crypt = Crypt3(1, 1);
    CCreature* laid = Creature(kPowerType, local, 3, 2);
    crypt->SetCryptCreature(laid->TagId);
    ASSERT_EQ(Power(local, 9), 1);
    // Setting the health directly skips every state change, so no exit handler runs and the room
    // still names the creature. The crypt has to notice the death by itself and take the counter
    // from 1 to 0.
    laid->Health = 0;
    crypt->ClearDeadCryptCreature();
    EXPECT_EQ(Power(local, 9), 0) << "lowered although the tag names no live creature";
    EXPECT_EQ(crypt->GetOccupantTag(), 0);
    crypt->SetCryptCreature(0);
    EXPECT_EQ(Power(local, 9), 0) << "nothing is lowered twice";
}

TEST_F(Crypt, AResetLowersThePowerItRaised)
{
    CRoom* crypt = Crypt3(1, 1);
    CCreature* laid = Creature(kPowerType, local, 3, 2);
    crypt->SetCryptCreature(laid->TagId);
    // These give the reset something to remove, both the objects and the count kept at byte 12 of
    // the room data.
    crypt->AddCryptDecorations(3);
    crypt->ResetCrypt();
    EXPECT_EQ(Power(local, 9), 0);
    EXPECT_EQ(crypt->GetOccupantTag(), 0);
    EXPECT_TRUE(Decorations(crypt).empty());
    EXPECT_EQ(crypt->GetData32(12), 0);
}

TEST_F(Crypt, DecorationsNeverLandOnTheCentreTileOrTheTileEastOfIt)
{
    // In a 5 x 5 room nine tiles qualify as a centre, (2, 2) to (4, 4), so the choice of the first
    // one is really tested.
    CRoom* crypt = Rect(kCrypt, 1, 1, 5, 5);
    for (int32_t y = 1; y <= 5; ++y)
        for (int32_t x = 1; x <= 5; ++x)
            MarkInterior(x, y);
    crypt->FurnishCrypt();   // centre at (2, 2): the first tile with eight interior neighbours
    ASSERT_EQ(crypt->Data[2], 2);
    // Two of the nine tiles around the centre are barred. With 60 objects over the other seven, a
    // missing exclusion would be very likely to show.
    crypt->AddCryptDecorations(60);
    const std::vector<CObject*> laid = Decorations(crypt);
    ASSERT_EQ(laid.size(), 60u);
    EXPECT_EQ(crypt->GetData32(12), 60);
    for (const CObject* d : laid) {
        // A tile is 4096 units wide, so shifting by 12 turns a position into its tile: 9216 >> 12
        // is 2.
        const int32_t x = d->Position.x >> 12;
        const int32_t y = d->Position.y >> 12;
        EXPECT_TRUE(x >= 1 && x <= 3 && y >= 1 && y <= 3) << x << "," << y;
        // The tile east of the centre is where the laid creature stands, so it has to stay clear
        // as well.
        EXPECT_FALSE(y == 2 && (x == 2 || x == 3)) << x << "," << y;
        EXPECT_EQ(d->AutoPlaced, 1);
        EXPECT_LT(d->Angle, 2048);
    }
    crypt->ClearCryptDecorations();
    EXPECT_TRUE(Decorations(crypt).empty());
}

TEST_F(Crypt, TheJobWalksToAFreeCryptAndWaitsAtATakenOne)
{
    CRoom* crypt = Crypt3(1, 1);
    CCreature* first = Creature(kPowerType, local, 1, 1);
    EXPECT_EQ(first->State.TryJobCrypt(), 1);
    EXPECT_EQ(first->State.CurrentState, 274);
    // The creature already stands on the crypt, so this call takes it at once: the room stores its
    // tag and power 9 rises to 1.
    EXPECT_EQ(first->State.GoToCrypt(), 1);
    EXPECT_EQ(crypt->GetOccupantTag(), first->TagId);
    EXPECT_EQ(Power(local, 9), 1);

    CCreature* second = Creature(kSamePower, local, 1, 3);
    second->State.SetState(274);
    EXPECT_EQ(second->State.GoToCrypt(), 0) << "taken, and no decorations yet";
    // Byte 12 counts the decorations laid. Setting it to 40 by hand stands for an occupant that
    // has lain down, which is what lets a second creature wait.
    crypt->SetData32(12, 40);
    second->State.SetState(274);
    EXPECT_EQ(second->State.GoToCrypt(), 1);
    EXPECT_EQ(second->State.CurrentState, 276);

    first->Health = 0;
    // The wait releases the dead occupant and takes its place. Both types have power 9, so the
    // counter goes down and up again and ends at 1.
    EXPECT_EQ(second->State.WaitAtCrypt(), 1);
    EXPECT_EQ(crypt->GetOccupantTag(), second->TagId) << "a dead laid creature keeps nobody out";
    EXPECT_EQ(Power(local, 9), 1);

    CCreature* outsider = Creature(kPowerType, local, 10, 10);
    outsider->State.SetState(274);
    EXPECT_EQ(outsider->State.GoToCrypt(), 0) << "not on a crypt";
    // This creature does stand on the crypt, unlike the one before, so its refusal comes from
    // ownership and not from position.
    CCreature* enemyOne = Creature(kPowerType, enemy, 2, 2);
    enemyOne->State.SetState(274);
    EXPECT_EQ(enemyOne->State.GoToCrypt(), 0) << "not its owner's crypt";
}

TEST_F(Crypt, LyingDownLaysTheTypesDecorationsOnce)
{
    CRoom* crypt = Crypt3(1, 1);
    struct Case {
        uint8_t type;
        size_t decorations;
    } cases[] = {{kPowerType, 40}, {kSoldier, 0}};
    for (const Case& c : cases) {
        CCreature* laid = Creature(c.type, local, 3, 2);   // the stand tile, east of the centre
        ASSERT_EQ(crypt->AssignCreature(laid), 1);
        laid->Angle = 1536;
        laid->State.SetState(275);
        EXPECT_EQ(laid->State.LieInCrypt(), 1);
        EXPECT_EQ(Decorations(crypt).size(), c.decorations) << int(c.type);
        EXPECT_TRUE(laid->IsInstanceActive()) << "instance 80 plays";
        // Ending the instance lets LieInCrypt run again with nothing playing; the 40 decorations
        // must not become 80.
        laid->CancelInstance();
        EXPECT_EQ(laid->State.LieInCrypt(), 1);
        EXPECT_EQ(Decorations(crypt).size(), c.decorations) << "once";
        // Both cases use the same crypt, so without this the soldier's expected 0 would be met by
        // the 40 left from the first type.
        crypt->ClearCryptDecorations();
    }
}

TEST_F(Crypt, TheGroupExitReleasesOnlyTheLaidCreature)
{
    CRoom* crypt = Crypt3(1, 1);
    CCreature* laid = Creature(kPowerType, local, 3, 2);
    CCreature* waiting = Creature(kSamePower, local, 1, 1);
    laid->State.SetState(275);
    waiting->State.SetState(276);
    crypt->SetCryptCreature(laid->TagId);
    ASSERT_EQ(Power(local, 9), 1);
    // Leaving the crypt states runs the exit for a creature that merely waits. It has to compare
    // itself with the occupant's tag, or it would release a crypt that another creature still lies
    // in.
    waiting->State.SetState(1);
    EXPECT_EQ(crypt->GetOccupantTag(), laid->TagId);
    EXPECT_EQ(Power(local, 9), 1);
    laid->State.SetState(1);
    EXPECT_EQ(crypt->GetOccupantTag(), 0);
    EXPECT_EQ(Power(local, 9), 0);
}
