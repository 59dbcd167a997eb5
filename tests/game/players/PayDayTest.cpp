// The creature pool's takes, the pay-day clock and what a pay day does to
// a player's creatures, and getting paid from a treasury's piles.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/rooms/GoldRoomTestSupport.h"
#include "game/world/GlobalVariables.h"

namespace {

using namespace goldtest;

constexpr uint8_t kPaidWorker = 1;
constexpr uint8_t kPaidSoldier = 2;
constexpr int32_t kWage = 100;

// Defines one worker type and one waged type, with the game standing at turn 100. The two clock
// variables are in seconds and the tests expect four turns a second, so a clock started at turn
// 100 has its first pay day at 140 and the next at 620.
class PayDay : public GoldFixture {
protected:
    void SetUp() override
    {
        GoldFixture::SetUp();
        CreatureTypeData& worker = DefineCreatureType(kPaidWorker);
        worker.TypeFlags = kCreatureTypeWorker;
        worker.MaxHealth = 100;
        worker.Pay = 10;
        CreatureTypeData& soldier = DefineCreatureType(kPaidSoldier);
        soldier.MaxHealth = 100;
        soldier.Pay = kWage;
        soldier.MaxGold = 1000;
        Globals().SetValue(33, 120);   // seconds between pay days
        Globals().SetValue(51, 10);    // seconds to the first
        Globals().SetValue(kVariableLateArrivalPayLimit, 20);
        manager.GameTurn = 100;
    }
    CCreature* Soldier(int32_t x = 2, int32_t y = 2)
    {
        return AddCreature(kPaidSoldier, local, x * 4096 + 2048, y * 4096 + 2048);
    }
    // Sets the turn counter directly, forward or back. Nothing else in the world advances with it,
    // so a test that wants a pay day calls ProcessPayDay itself.
    void At(uint32_t turn) { manager.GameTurn = turn; }
};

} // namespace

TEST_F(PayDay, OnlyAPoolCountAboveZeroHasCreaturesAndCoversATake)
{
    struct Case {
        int32_t number, take;
        int32_t has, taken, left;
    } cases[] = {
        {2, 3, 1, 0, 2},    // three from a pool of two: refused, two stay
        {2, 2, 1, 1, 0},
        {0, 1, 0, 0, 0},
        {-2, 1, 0, 0, -2},  // a pool driven below 0 gives nothing
    };
    CCreaturePool& pool = Local().CreaturePool;
    for (const Case& c : cases) {
        // The pool is kept from case to case, so it is cleared first. AddCreatures then counts
        // from 0, and a negative number leaves the count below 0.
        pool.ClearType(kPaidSoldier);
        pool.AddCreatures(kPaidSoldier, c.number);
        EXPECT_EQ(pool.HasCreaturesOfType(kPaidSoldier), c.has) << c.number;
        EXPECT_EQ(pool.TakeCreatures(kPaidSoldier, c.take), c.taken) << c.number << " take " << c.take;
        EXPECT_EQ(pool.GetCount(kPaidSoldier), c.left) << c.number;
    }
}

TEST_F(PayDay, AWorkerLeavesTheClockStillAndTheFirstOtherCreatureStartsIt)
{
    CPlayer& player = Local();
    // This type has a wage of 10 too, so a missing wage is not what leaves the clock at 0.
    AddCreature(kPaidWorker, local, 2 * 4096, 2 * 4096);
    EXPECT_EQ(player.WorldPayDayTime, 0);
    player.ProcessPayDay();
    EXPECT_EQ(player.WorldPayDayTime, 0) << "no clock, no pay day";

    CCreature* first = Soldier();
    EXPECT_EQ(player.WorldPayDayTime, 100 + 10 * 4);
    EXPECT_EQ(player.LastPayDayTime, 100);
    EXPECT_NE(player.PlayerFlags & CPlayer::kPlayerFlagPayDayTimer, 0u);
    // Made before the clock ran, it is owed its first pay day.
    EXPECT_EQ(first->GetPaid, 0);
    EXPECT_EQ(player.GetTurnsUntilPayDay(), 40);

    At(125);   // 15 turns before the pay day, within the late-arrival limit
    // An arrival within the limit is marked as paid ahead, so the coming pay day will owe it
    // nothing.
    EXPECT_EQ(Soldier(3, 2)->GetPaid, 1);
    At(119);   // 21 turns before: not late
    EXPECT_EQ(Soldier(4, 2)->GetPaid, 0);
}

TEST_F(PayDay, APayDayOwesTheWageAndPaysAheadCreaturesSkipExactlyOne)
{
    CPlayer& player = Local();
    CCreature* owed = Soldier();
    CCreature* ahead = Soldier(3, 2);
    ahead->GetPaid = 1;
    owed->PaymentAttempts = 2;
    // The soldier paid ahead is left out, so two soldiers at 100 give 100. Once the pay day has
    // used up that mark the total is 200, and the 100 then already owed is not added to it.
    EXPECT_EQ(player.GetTotalWages(), kWage);

    // One turn short of 140 pins the boundary: the pay day falls on the turn itself and not
    // before.
    At(139);
    player.ProcessPayDay();
    EXPECT_EQ(owed->PaymentNeeded, 0) << "not due yet";
    At(140);
    player.ProcessPayDay();
    EXPECT_EQ(owed->PaymentNeeded, kWage);
    // The pay day also clears the two failed visits set above. With two attempts still counted,
    // TryToGetPaid would not send the creature for its new wage.
    EXPECT_EQ(owed->PaymentAttempts, 0);
    EXPECT_EQ(ahead->PaymentNeeded, 0);
    EXPECT_EQ(ahead->GetPaid, 0);
    EXPECT_EQ(player.GetTotalWages(), 2 * kWage);
    EXPECT_EQ(player.WorldPayDayTime, 140 + 120 * 4) << "480 turns from this pay day";
    EXPECT_EQ(player.LastPayDayTime, 140);

    At(620);
    player.ProcessPayDay();
    // An unpaid wage carries over, so the second pay day raises the debt from 100 to 200, while
    // the soldier that skipped the first is now owed its first 100.
    EXPECT_EQ(owed->PaymentNeeded, 2 * kWage);
    EXPECT_EQ(ahead->PaymentNeeded, kWage);
}

TEST_F(PayDay, APayDayDuringTheCallToArmsPassesOverEveryCreature)
{
    CPlayer& player = Local();
    CCreature* owed = Soldier();
    CCreature* ahead = Soldier(3, 2);
    ahead->GetPaid = 1;
    player.PlayerFlags |= CPlayer::kFlagCallToArmsOn;
    At(140);
    player.ProcessPayDay();
    // The debt stays 0 although the next pay day is already set to 620, so this call does not put
    // the missed wage on the creature's account.
    EXPECT_EQ(owed->PaymentNeeded, 0);
    EXPECT_EQ(ahead->GetPaid, 1) << "kept for the next pay day";
    EXPECT_EQ(player.WorldPayDayTime, 620) << "the clock runs on";
}

TEST_F(PayDay, TheCheckSendsAnOwedCreatureAndStopsAfterTwoFailedVisits)
{
    CCreature* c = Soldier();
    struct Case {
        int32_t owed, attempts;
        bool skip;
        int32_t state;
    } cases[] = {
        {100, 0, false, 187},
        {100, 1, false, 187},
        {100, 2, false, 1},   // two failed visits: no further one
        {0, 0, false, 1},
        {100, 0, true, 1},    // the skip flag lets one check pass
    };
    for (const Case& k : cases) {
        // One creature serves every case, so state 1 is restored each time; a check that sends it
        // off leaves it in 187.
        c->State.SetState(1);
        c->PaymentNeeded = k.owed;
        c->PaymentAttempts = uint8_t(k.attempts);
        if (k.skip)
            c->Flags2 |= kCreatureSkipNextPayment;
        c->State.TryToGetPaid();
        EXPECT_EQ(c->State.CurrentState, k.state) << k.owed << " " << k.attempts << " " << k.skip;
        // The check itself clears the flag, so one setting holds back a single visit and the next
        // check goes by the debt again.
        EXPECT_EQ(c->Flags2 & kCreatureSkipNextPayment, 0u);
    }
}

TEST_F(PayDay, OwedAHundredAndTakingItKeepsFiftyAndEndsThePayAnger)
{
    CRoom* treasury = Build(kTreasury, 2, 2, 4, 4);
    ASSERT_NE(treasury, nullptr);
    EXPECT_EQ(treasury->StoreGoldOnTile(3, 3, 100), 0);
    CCreature* c = Soldier(3, 3);
    c->PaymentNeeded = 100;
    c->State.Anger.Add(4, 500);
    c->State.SetState(189);
    EXPECT_EQ(c->State.spJobState<189>(), 0);
    // The two amounts differ: the full 100 leaves the piles and settles the debt, but the soldier
    // ends up holding only 50.
    EXPECT_EQ(c->GoldHeld, 50);
    EXPECT_EQ(c->PaymentNeeded, 0);
    EXPECT_EQ(c->State.Anger.Get(4), 0);
    EXPECT_EQ(Local().Money, 0) << "the wage left the player's piles";

    // Nothing left on the tile: a failed visit.
    c->PaymentNeeded = 100;
    EXPECT_EQ(c->State.spJobState<189>(), 0);
    EXPECT_EQ(c->PaymentAttempts, 1);
    EXPECT_EQ(c->PaymentNeeded, 100);
}
