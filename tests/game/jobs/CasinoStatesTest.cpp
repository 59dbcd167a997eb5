// The casino job: the stake, the choice during a party, the drunk messages,
// the free game search and the winner's collection from a treasury.
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/support/MessageTestSupport.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"

namespace {

// A furnished casino of 5 x 3 tiles for the local player, with helpers that put gamblers and games
// where a test needs them. Tests mostly set a state and its data by hand and call the state's
// method directly, without running game turns.
class CasinoStates : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kSwitch = 95;
    static constexpr uint8_t kPile = 3;
    static constexpr uint8_t kTableA = 87;
    static constexpr uint8_t kBar = 68;
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(kSwitch).Health = 100;
        for (uint8_t type : {kTableA, kBar})
            DefineObjectType(type).Health = 100;
        ObjectTypeData& pile = DefineObjectType(kPile, objectflag::kGoldFlag);
        pile.Health = 100;
        pile.StorageSize = 1;
        RoomDefinition* casinoType = world->GetRoomType(kCasino);
        casinoType->WorkObjectTypes[0] = kTableA;
        casinoType->WorkObjectTypes[3] = kBar;
        GetGlobalVariables()->SetValue(200, 5);
        GetGlobalVariables()->SetValue(24, 100);
        casino = Rect(kCasino, 2, 2, 6, 4);
        // Rows 3 and 4 are marked as interior; row 2 stays unmarked.
        for (int32_t x = 2; x <= 6; ++x)
            for (int32_t y = 3; y <= 4; ++y)
                MarkInterior(x, y);
        casino->FurnishCasino();
    }
    // The creature is also assigned to the casino; one that merely stands on the map is not its
    // gambler.
    CCreature* Gambler(int32_t x, int32_t y, int32_t gold)
    {
        CCreature* c = Creature(kSoldier, local, x, y);
        c->GoldHeld = gold;
        EXPECT_EQ(casino->AssignCreature(c), 1);
        return c;
    }
    // Places a game by hand and links it both ways: the room lists the object, and the object is
    // marked as auto-placed.
    CObject* Game(uint8_t type, int32_t x, int32_t y)
    {
        CObject* object = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(type, local, CFixedVector{Centre(x), Centre(y), 0}, &object));
        casino->AddAutoPlacedObject(object);
        object->AutoPlaced = 1;
        return object;
    }
    // A seed whose next two draws of 100 give a drink and then a drunk.
    uint32_t DrunkSeed()
    {
        // Tries seeds from 1 upwards and has no other end than a match. About 3 in 16 seeds fit
        // (75 of 100 times 25 of 100), so it stops soon.
        for (uint32_t s = 1;; ++s) {
            // Random advances the seed it is given, so the draws use a copy and s can be returned
            // as it was before them.
            uint32_t t = s;
            const uint32_t a = Random(100, &t, "test", 0);
            const uint32_t b = Random(100, &t, "test", 0);
            if (a < 75 && b < 25)
                return s;
        }
    }
    size_t Messages(int32_t id) { return test::LiveMessages(world->MessageQueue, id).size(); }

    CRoom* casino = nullptr;
};

} // namespace

TEST_F(CasinoStates, ACreatureWithGoldEqualToTheStakeDoesNotGamble)
{
    CCreature* poor = Gambler(3, 3, 5);
    EXPECT_EQ(poor->State.TryJobCasino(), 0);
    // The choice is called directly as well, since it checks the gold again by itself.
    poor->State.SetState(145);
    EXPECT_EQ(poor->State.CasinoChooseGame(), 0);
    poor->GoldHeld = -5;
    EXPECT_EQ(poor->State.TryJobCasino(), 0) << "the stake's absolute value";
}

TEST_F(CasinoStates, APartyCasinoSendsEveryChoosingCreatureDancing)
{
    CCreature* c = Gambler(3, 3, 5);   // no gold needed during a party
    casino->DiscoModeActive = 1;
    c->State.SetState(145);
    DrawCounter draws(&world->GameSeed);
    EXPECT_EQ(c->State.CasinoChooseGame(), 1);
    // The same 5 gold is refused without a party, so the answer 1 comes from the party alone; no
    // draw means no game was picked.
    EXPECT_EQ(draws.Count("CasinoStates"), 0) << "no game is chosen";
}

TEST_F(CasinoStates, TheDrunkMessagesComeAtThreeAndAtElevenDrunkCreatures)
{
    world->GetCreatureType(kSoldier)->Animations[34].Flags = kAnimationPresent;
    world->GetCreatureType(kSoldier)->Animations[19].Flags = kAnimationPresent;
    // Up to eleven creatures are assigned at once, so the capacity is set well above that.
    casino->TotalCapacity = 100;
    CObject* bar = Game(kBar, 5, 4);
    // The queue keeps a message from repeating at once, so message 75 is
    // looked at only up to its first showing.
    struct Case {
        // The drinker comes on top of this count: 2 makes the third drunk and brings message 75,
        // 10 makes the eleventh and brings message 89, while 1 and 9 stop one short.
        int32_t alreadyDrunk;
        int32_t drunk75;   // -1: not looked at
        size_t drunk89;
    } cases[] = {{1, 0, 0}, {2, 1, 0}, {9, -1, 0}, {10, -1, 1}};
    std::vector<CCreature*> crowd;
    for (const Case& c : cases) {
        // The crowd stays from case to case and is only topped up, by 1, 1, 7 and 1 creatures,
        // spread over columns 2 to 6.
        while (int32_t(crowd.size()) < c.alreadyDrunk) {
            CCreature* other = Gambler(2 + int32_t(crowd.size()) % 5, 2, 100);
            other->DrunkenTimer = 100;
            crowd.push_back(other);
        }
        CCreature* drinker = Gambler(4, 4, 100);
        drinker->State.SetState(146);
        drinker->State.Data.SetI32(StateData::kJobFieldsStart, 0);
        // The job data names the bar by its tag at offset 4, the same place where the search test
        // below records a game in use.
        drinker->State.Data.SetU16(StateData::kJobFieldsStart + 4, bar->TagId);
        // Set after the drinker is created and put in its state, so that draws made there cannot
        // use up the two that matter.
        world->GameSeed = DrunkSeed();
        // Cleared so that the counts below belong to this case alone.
        world->MessageQueue.RemoveMessages(local, 75, 0);
        world->MessageQueue.RemoveMessages(local, 89, 0);
        EXPECT_EQ(drinker->State.CasinoAtBar(), 1);
        EXPECT_NE(drinker->DrunkenTimer, 0);
        if (c.drunk75 >= 0) {
            EXPECT_EQ(Messages(75), size_t(c.drunk75)) << c.alreadyDrunk + 1 << " drunk";
        }
        EXPECT_EQ(Messages(89), c.drunk89) << c.alreadyDrunk + 1 << " drunk";
        // The drinker must not be counted in the next case: left drunk, the second case would
        // reach 4 drunk creatures instead of 3.
        drinker->DrunkenTimer = 0;
        casino->RemoveCreature(drinker);
        drinker->Kill();
    }
}

TEST_F(CasinoStates, TheNearestFreeGameIsFoundAndTheCreaturesOwnUseCountsLast)
{
    CCreature* c = Gambler(2, 3, 100);
    CObject* near = Game(kTableA, 3, 3);
    CObject* far = Game(kTableA, 6, 4);
    CObject* found = nullptr;
    ASSERT_EQ(casino->FindCasinoGameA(c, &found), 1);
    EXPECT_EQ(found, near);
    CCreature* other = Gambler(5, 4, 100);
    // Writing the table's tag into another gambler's job data is what makes the table count as in
    // use.
    other->State.Data.SetU16(StateData::kJobFieldsStart + 4, near->TagId);
    ASSERT_EQ(casino->FindCasinoGameA(c, &found), 1);
    EXPECT_EQ(found, far) << "the near one is in use";
    // Now both tables are taken, the near one by the other gambler and the far one by the searcher
    // itself; its own claim does not keep it from finding the far one.
    c->State.Data.SetU16(StateData::kJobFieldsStart + 4, far->TagId);
    ASSERT_EQ(casino->FindCasinoGameA(c, &found), 1);
    EXPECT_EQ(found, far) << "its own use does not count in the first pass";
    EXPECT_EQ(casino->FindCasinoGameB(c, &found), 0);
    // Tile (10, 10) lies outside the casino, which covers columns 2 to 6 and rows 2 to 4.
    CCreature* outside = Creature(kSoldier, local, 10, 10);
    EXPECT_EQ(casino->FindCasinoGameA(outside, &found), 0) << "not on a casino";
}

TEST_F(CasinoStates, AWinnerTakesWhatATreasuryHoldsAndGoesOnToTheNext)
{
    CRoom* treasury = Rect(kTreasury, 10, 10, 10, 10);
    ASSERT_EQ(treasury->StoreGoldOnTile(10, 10, 100), 0);
    // Far above the 300 won, so that the carrying limit does not cut what is taken.
    world->GetCreatureType(kSoldier)->MaxGold = 10000;
    CCreature* winner = Creature(kSoldier, local, 10, 10);
    winner->CasinoBigWinnerGameTickRemaining = 100;
    winner->CasinoBigWinnerWinnings = 300;
    winner->GoldHeld = 0;
    winner->State.SetState(157);
    winner->State.CasinoWinnerCollect();
    // The tile held 100 of the 300 owed: the creature takes it all, 200 stay owed and the
    // remaining time is left alone.
    EXPECT_EQ(winner->GoldHeld, 100);
    EXPECT_EQ(winner->CasinoBigWinnerWinnings, 200) << "lowered by what was taken";
    EXPECT_EQ(winner->CasinoBigWinnerGameTickRemaining, 100);

    ASSERT_EQ(treasury->StoreGoldOnTile(10, 10, 100), 0);
    // Lowered from 200 to 100 so that the refilled tile pays exactly the rest; reaching 0 ends the
    // job and clears the time.
    winner->CasinoBigWinnerWinnings = 100;
    winner->State.SetState(157);
    EXPECT_EQ(winner->State.CasinoWinnerCollect(), 0) << "paid in full: the job is over";
    EXPECT_EQ(winner->CasinoBigWinnerGameTickRemaining, 0);
}
