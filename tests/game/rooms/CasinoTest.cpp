// The casino: its pay-out tile and switch, the mode, the gamblers' costs,
// the jackpot and its party (counted once), a slapped and an unpaid winner.
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/State.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/support/MessageTestSupport.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"

namespace {

// Sets up a world with a switch type and a loose gold type, and helpers that build a casino, its
// gamblers and piles of gold. The tests read costs and winnings from the piles, the gold held and
// the owner's money.
class Casino : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kSwitch = 95;
    static constexpr uint8_t kLooseGold = 1;
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(kSwitch).Health = 100;
        DefineObjectType(kLooseGold, objectflag::kGoldFlag).Health = 100;
        // The values differ so that a result shows which one was used: 199 leads to 4 x 10 = 40
        // per gambler in mode 0, 200 to 4 x 5 = 20 in mode 1, 207 to a win of 30 x 4 = 120 ticks,
        // and 209 to winnings of 400.
        GetGlobalVariables()->SetValue(199, 10);
        GetGlobalVariables()->SetValue(200, 5);
        GetGlobalVariables()->SetValue(207, 30);
        GetGlobalVariables()->SetValue(208, 50);
        GetGlobalVariables()->SetValue(209, 400);
    }
    // A 3 x 3 casino whose bottom two rows are interior: its pay-out tile is
    // the first placement tile (a casino's follow the checkerboard) with no
    // placement tile above, (x0 + 1, y0 + 1) for an even x0 + y0.
    CRoom* Casino3(int32_t x0, int32_t y0)
    {
        CRoom* room = Rect(kCasino, x0, y0, x0 + 2, y0 + 2);
        for (int32_t y = y0 + 1; y <= y0 + 2; ++y)
            for (int32_t x = x0; x <= x0 + 2; ++x)
                MarkInterior(x, y);
        return room;
    }
    // An owner of 0 stands for the local player. The creature is assigned to the room as well as
    // placed, because the room's costs and parties work on its assigned creatures.
    CCreature* Gambler(CRoom* room, int32_t x, int32_t y, uint16_t owner = 0)
    {
        CCreature* c = Creature(kSoldier, owner ? owner : local, x, y);
        c->GoldHeld = 100;
        EXPECT_EQ(room->AssignCreature(c), 1);
        return c;
    }
    CObject* Gold(int32_t x, int32_t y, int32_t amount)
    {
        CObject* gold = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(kLooseGold, neutral, CFixedVector{Centre(x), Centre(y), 0}, &gold));
        gold->AddGoldHeld(amount);
        return gold;
    }
    // Lists the loose gold that is still alive by following the object list from its head. Dead
    // piles are left out, since an emptied one can still be found by its tag.
    std::vector<CObject*> Loose()
    {
        std::vector<CObject*> out;
        for (uint16_t tag = world->Things.ThingsList[kThingObject]; tag != 0;) {
            CObject* object = TagCast<CObject>(GetTaggedObject(tag));
            if (!object)
                break;
            if (object->TypeId == kLooseGold && !object->IsDead())
                out.push_back(object);
            tag = object->TypeNode.Next;
        }
        return out;
    }
    size_t Messages(int32_t id) { return test::LiveMessages(world->MessageQueue, id).size(); }
};

} // namespace

TEST_F(Casino, FurnishingFindsThePayOutTileAndPlacesTheSwitch)
{
    // 2 + 2 is even, so the pay-out tile is (3, 3), as worked out above Casino3.
    CRoom* casino = Casino3(2, 2);
    casino->FurnishCasino();
    int32_t column = -1, row = -1;
    ASSERT_EQ(casino->GetCasinoPayOutTile(&column, &row), 1);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(casino->GetActivated(), 1);
    EXPECT_EQ(casino->Functional, 1);
    ASSERT_NE(casino->ThingList, 0);
    CObject* modeSwitch = LiveObjectOfTag(casino->ThingList);
    EXPECT_EQ(modeSwitch->TypeId, kSwitch);
    // Positions have 12 fraction bits, as the shifts by 12 in the tests below show, so 4096 is a
    // height of one whole unit.
    EXPECT_EQ(modeSwitch->Position.z, 4096);
}

TEST_F(Casino, WithoutAPayOutTileThereIsNoSwitchAndNothingIsCharged)
{
    CRoom* casino = Rect(kCasino, 2, 2, 4, 4);   // no interior tile at all
    casino->FurnishCasino();
    int32_t column = 0, row = 0;
    EXPECT_EQ(casino->GetCasinoPayOutTile(&column, &row), 0);
    EXPECT_EQ(casino->GetActivated(), 0);
    EXPECT_EQ(casino->ThingList, 0) << "no switch at tile (0, 0)";
    CCreature* gambler = Gambler(casino, 3, 3);
    P(local).Money = 500;
    // Turn 16 is one on which a casino does charge its gamblers, so the unchanged money comes from
    // the missing tile and not from the timing.
    manager.GameTurn = 16;
    casino->ProcessCasinoTurn();
    casino->CasinoPayOut(-40, gambler);
    EXPECT_EQ(P(local).Money, 500);
    casino->SetData32(2, 9999);   // a pay-out tile off the map counts as none
    casino->SetData32(10, 1);
    EXPECT_EQ(casino->GetCasinoPayOutTile(&column, &row), 0);
}

TEST_F(Casino, TheCostComesFromTheTakingsThenFromTheOwnerButNeverFromADebtor)
{
    CRoom* casino = Casino3(2, 2);
    casino->FurnishCasino();
    CCreature* gambler = Gambler(casino, 3, 3);
    CObject* takings = Gold(3, 3, 100);
    casino->CasinoPayOut(-40, gambler);
    EXPECT_EQ(int32_t(takings->GoldHeld), 60);
    // Only 60 is left for a cost of 100, so the pile is used up. The owner's money is not compared
    // here; it is set afresh for the next step.
    casino->CasinoPayOut(-100, gambler);
    EXPECT_TRUE(takings->IsDead()) << "emptied";
    P(local).Money = -50;
    casino->CasinoPayOut(-30, gambler);
    EXPECT_EQ(P(local).Money, -50) << "a player in debt pays nothing";
    // A positive amount goes the other way and is laid down as gold on the pay-out tile in column
    // 3. The emptied pile is dead, so Loose finds just this one.
    casino->CasinoPayOut(25, gambler);
    std::vector<CObject*> loose = Loose();
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_EQ(int32_t(loose[0]->GoldHeld), 25);
    EXPECT_EQ(loose[0]->Position.x >> 12, 3);
}

TEST_F(Casino, TheSwitchCommandFlipsTheModeOfACasinoOnly)
{
    CRoom* casino = Casino3(2, 2);
    casino->FurnishCasino();
    EXPECT_EQ(casino->GetCasinoModeSwitch(), 0);
    casino->ToggleCasinoMode();
    EXPECT_EQ(casino->GetCasinoModeSwitch(), 1);
    // The flip also changes the state of the switch object, not just the mode stored in the room.
    EXPECT_EQ(LiveObjectOfTag(casino->ThingList)->GetState(), 49);
    CRoom* lair = Rect(kLair, 8, 8, 9, 9);
    lair->ToggleCasinoMode();
    EXPECT_EQ(lair->Data[1], 0) << "another room's data is left alone";
    EXPECT_EQ(lair->GetCasinoModeSwitch(), 0);
}

TEST_F(Casino, OneWinnerAtATimeAndAPartyCountsOnceForItsOwner)
{
    CRoom* casino = Casino3(2, 2);
    casino->FurnishCasino();
    CCreature* winner = Gambler(casino, 2, 3);
    CCreature* other = Gambler(casino, 3, 3);
    // The win is started on the player, yet it marks the casino, the winner and the other gambler:
    // the winner goes to state 152 and the onlooker to 153.
    P(local).StartCasinoBigWin(winner);
    EXPECT_EQ(P(local).GetDiscoInfernoCount(), 1);
    EXPECT_EQ(casino->DiscoModeActive, 1);
    EXPECT_EQ(winner->CasinoBigWinnerWinnings, 400) << "the least jackpot above the wages";
    EXPECT_EQ(winner->CasinoBigWinnerGameTickRemaining, 30 * 4);
    EXPECT_EQ(winner->State.CurrentState, 152);
    EXPECT_EQ(other->State.CurrentState, 153);
    EXPECT_EQ(Messages(73), 1u);
    // The first winner still has ticks remaining, so the call must leave the second gambler and
    // the party count as they are.
    P(local).StartCasinoBigWin(other);
    EXPECT_EQ(other->CasinoBigWinnerGameTickRemaining, 0) << "the existing winner stays the only one";
    EXPECT_EQ(P(local).GetDiscoInfernoCount(), 1);
    // Running the winner's ticks down by hand ends the win but not the party. The room is still in
    // disco mode, so another win must not raise the player's count to 2.
    winner->CasinoBigWinnerGameTickRemaining = 0;
    P(local).StartCasinoBigWin(other);
    EXPECT_EQ(P(local).GetDiscoInfernoCount(), 1) << "a second jackpot in a running party";
}

TEST_F(Casino, ThePartyEndsOnceWhenItIsBothOverAndEmpty)
{
    CRoom* casino = Casino3(2, 2);
    casino->FurnishCasino();
    CCreature* winner = Gambler(casino, 2, 3);
    // The turn is set before the win, because the length of the party is counted from the turn it
    // starts on.
    manager.GameTurn = 1000;
    P(local).StartCasinoBigWin(winner);
    ASSERT_EQ(P(local).GetDiscoInfernoCount(), 1);
    casino->RemoveCreature(winner);
    // With four turns to a second, 90 x 4 = 360 turns after turn 1000 is 1360, and this is one
    // turn later. The room is empty by now, so both conditions for the end hold.
    manager.GameTurn = 1000 + 90 * 4 + 1;
    casino->ProcessCasinoTurn();
    EXPECT_EQ(casino->DiscoModeActive, 0);
    EXPECT_EQ(P(local).GetDiscoInfernoCount(), 0) << "not -1";
}

TEST_F(Casino, EmptyingOrHandingOverACasinoEndsItsPartyAndRecountsEveryPlayer)
{
    CRoom* casino = Casino3(2, 2);
    casino->FurnishCasino();
    CCreature* winner = Gambler(casino, 2, 3);
    P(local).StartCasinoBigWin(winner);
    ASSERT_EQ(P(local).GetDiscoInfernoCount(), 1);
    // The old owner's count must drop and the new owner must not take the party over, so both
    // players are checked.
    casino->ChangeOwner(enemy);
    EXPECT_EQ(casino->DiscoModeActive, 0);
    EXPECT_EQ(P(local).GetDiscoInfernoCount(), 0);
    EXPECT_EQ(P(enemy).GetDiscoInfernoCount(), 0);
}

TEST_F(Casino, EveryFourSecondsEachGamblerCostsItsStake)
{
    CRoom* casino = Casino3(2, 2);
    casino->FurnishCasino();
    Gambler(casino, 2, 3);
    Gambler(casino, 3, 3);
    CObject* takings = Gold(3, 3, 1000);
    // Costs fall on turns that divide by 16, which is four seconds of four turns. Turn 15 must
    // therefore leave the pile alone, while 16 and 32 each charge once.
    manager.GameTurn = 15;
    casino->ProcessCasinoTurn();
    EXPECT_EQ(int32_t(takings->GoldHeld), 1000);
    manager.GameTurn = 16;
    casino->ProcessCasinoTurn();
    EXPECT_EQ(int32_t(takings->GoldHeld), 1000 - 2 * 40) << "mode 0: 4 x 10 each";
    casino->SetCasinoMode(1, 0);
    manager.GameTurn = 32;
    casino->ProcessCasinoTurn();
    EXPECT_EQ(int32_t(takings->GoldHeld), 920 - 2 * 20) << "mode 1: 4 x 5 each";
}

TEST_F(Casino, ASlappedWinnerDropsAQuarterOfItsWinningsOrWhatItHolds)
{
    CRoom* casino = Casino3(2, 2);
    casino->FurnishCasino();
    // The winner drops a quarter of its winnings, at most what it holds: 2000 gives 500 and leaves
    // 4500 of 5000, while a winner with only 100 drops it all. 10001 / 4 rounds down to 2500.
    // 40000 fits in the unsigned 16-bit field but would turn negative in a signed one. Larger
    // drops are split into more piles.
    struct Case {
        int32_t held;
        uint16_t winnings;
        size_t piles;
        int32_t left;
    } cases[] = {{5000, 2000, 1, 4500}, {5000, 10000, 2, 2500}, {20000, 40000, 3, 10000}, {100, 2000, 1, 0},
                 {5000, 10001, 2, 2500}};
    for (const Case& c : cases) {
        // Loose has finished its walk before the first pile is destroyed, so the destroying does
        // not disturb the list it follows.
        for (CObject* gold : Loose())
            world->Things.DestroyObject(gold->TagId);
        CCreature* winner = Gambler(casino, 2, 3);
        winner->GoldHeld = c.held;
        // The win is written straight into the creature, since a win started through the player
        // would set its own winnings.
        winner->CasinoBigWinnerGameTickRemaining = 50;
        winner->CasinoBigWinnerWinnings = c.winnings;
        casino->OnCasinoWinnerSlapped(winner);
        EXPECT_EQ(winner->GoldHeld, c.left) << c.held << "/" << c.winnings;
        const std::vector<CObject*> piles = Loose();
        EXPECT_EQ(piles.size(), c.piles);
        for (const CObject* pile : piles) {
            EXPECT_EQ(pile->Position.x >> 12, 2);
            // 12288 is 3 x 4096, so the gold starts three units up, above the winner's own tile in
            // column 2.
            EXPECT_EQ(pile->Position.z, 12288);
        }
        EXPECT_EQ(winner->CasinoBigWinnerSlappedCount, 1);
        // The winner leaves the room and dies so that the next case starts with a single gambler.
        casino->RemoveCreature(winner);
        winner->Kill();
    }
}

TEST_F(Casino, FromTheSecondSlapOnTheOwnersCreaturesGrowAngry)
{
    CRoom* casino = Casino3(2, 2);
    casino->FurnishCasino();
    CCreature* winner = Gambler(casino, 2, 3);
    // This creature is neither in the casino nor near it, so its anger shows that the slap reaches
    // the owner's creatures elsewhere.
    CCreature* other = Creature(kSoldier, local, 8, 8);
    winner->CasinoBigWinnerWinnings = 400;
    casino->OnCasinoWinnerSlapped(winner);
    EXPECT_EQ(Messages(76), 0u);
    EXPECT_EQ(other->State.Anger.Get(5), 0);
    casino->OnCasinoWinnerSlapped(winner);
    EXPECT_EQ(Messages(76), 1u);
    EXPECT_GT(other->State.Anger.Get(5), 0);
}

TEST_F(Casino, AnUnpaidWinnerAngersItsOwnersCreatures)
{
    CRoom* casino = Casino3(2, 2);
    CCreature* winner = Gambler(casino, 2, 3);
    CCreature* other = Creature(kSoldier, local, 8, 8);
    // The anger starts above zero, so the check needs a rise on top of what was there; overwriting
    // it with a smaller value would fail.
    other->State.Anger.Add(5, 1000);
    casino->OnCasinoWinnerExpired(winner);
    EXPECT_GT(other->State.Anger.Get(5), 1000);
    EXPECT_EQ(Messages(91), 1u);
}
