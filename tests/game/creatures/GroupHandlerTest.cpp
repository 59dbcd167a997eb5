// The state-group handlers: temple, casino, training, prison, torture,
// sulking, pit watching and the ungrouped exit.
#include <gtest/gtest.h>
#include "game/support/MessageTestSupport.h"

#include "game/creatures/CreatureTurnTestSupport.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/rooms/RoomManager.h"
#include "game/world/MapElement.h"

using namespace creatureturntest;

namespace {

// Calls the enter, per-turn and exit handlers of a creature's state groups directly, one per-turn
// call standing for one game turn, and checks what they change. Where a handler needs them, a test
// first sets numbered globals and type properties, then makes a creature, writes its countdown
// into State.Data and makes the call. From the per-turn handlers, 1 means the creature stays in
// its state and 0 that it leaves. Effects show up in health, gold, mana, anger and messages, and a
// countdown still running holds them back.
class GroupHandler : public CreatureTurnWorld {
protected:
    // Owner 0 is replaced by the local player, so a test names an owner just where it matters. The
    // tile is the same for every creature made here, which keeps position out of the comparisons.
    CCreature* Make(uint16_t owner = 0) { return Creature(owner ? owner : local, Centre(3), Centre(3)); }
};

} // namespace

TEST_F(GroupHandler, TheTempleHealsCalmsAndGivesManaOnceASecond)
{
    // The mask turns -50 into 65486, the same 16 bits. Read back as signed, they take 50 off, so
    // an anger of 1000 becomes 950.
    SetGlobal(102, uint32_t(-50) & 0xFFFF);   // anger a second, 16-bit signed
    SetGlobal(115, 30);
    SetGlobal(112, 50);
    Type(kSoldier).Property74 = 10;
    // With a heal of 30, health 60 becomes 90, while 90 + 30 = 120 is cut to the full 100.
    const struct {
        int32_t health;
        bool converted;
        int32_t healthAfter;
        int32_t mana;
    } cases[] = {
        {100, false, 100, 10},   // full health: healed by 0
        {60, false, 90, 10},
        {90, false, 100, 10},    // the gap is smaller than the heal
        {100, true, 100, 25},    // converted: 10 + 10 x 150 / 100
    };
    for (const auto& k : cases) {
        CCreature* c = Make();
        c->Health = k.health;
        if (k.converted)
            c->Flags2 |= kCreatureHasBeenConverted;
        for (int32_t i = 0; i < 6; ++i)
            c->State.Anger.Values[i] = 1000;
        // The player outlives the creature, so mana must be zeroed for each case. Otherwise the
        // second case would start from the 20 left by the two gains of the first.
        player(local)->CurrentMana = 0;
        player(local)->MaxMana = 1000;   // the heart's room for mana
        // A countdown of 0 makes the very next call act, so the checks below see the effect of one
        // call.
        c->State.Data.SetU8(StateData::kPrayCountdown, 0);
        EXPECT_EQ(c->State.ProcessPray(), 1);
        EXPECT_EQ(c->Health, k.healthAfter) << k.health;
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(c->State.Anger.Get(i), 950) << "value " << i;
        EXPECT_EQ(player(local)->CurrentMana, k.mana) << k.converted;
        // The acting call reloads the countdown itself, so the rhythm goes on without help from
        // the caller.
        EXPECT_EQ(c->State.Data.U8(StateData::kPrayCountdown), 4) << "again in a second";
        EXPECT_EQ(c->State.ProcessPray(), 1);
        EXPECT_EQ(player(local)->CurrentMana, k.mana) << "waits for the second to pass";
        EXPECT_EQ(c->State.ProcessPray(), 1);
        EXPECT_EQ(c->State.ProcessPray(), 1);
        EXPECT_EQ(c->State.Anger.Get(0), 950) << "three turns wait";
        EXPECT_EQ(c->State.ProcessPray(), 1);
        EXPECT_EQ(c->State.Anger.Get(0), 900) << "the fourth turn, a second after the first, acts again";
        things().DestroyThing(c);
    }
}

TEST_F(GroupHandler, TheCasinoNeedsMoreGoldThanTheStakeAndALiveRoom)
{
    // The stake is stored as a negative amount and compared by its size: gold must be above 100,
    // so 100 fails and 101 passes.
    SetGlobal(200, -100);   // the stake
    SetGlobal(199, 7);      // won a second in mode 0
    SetGlobal(201, 20);
    SetGlobal(205, 1000);
    Type(kSoldier).MaxGold = 5000;   // room in the purse for the winnings
    TestRoom casino(local, 15);
    // In the winning case 101 + 7 = 108, so the stake is a threshold here and is not taken off the
    // winnings.
    const struct {
        int32_t gold;
        bool liveRoom;
        int32_t result;
        int32_t goldAfter;
    } cases[] = {
        {100, true, 0, 100},    // out of stake
        {101, false, 0, 101},   // the room is gone: leave
        {101, true, 1, 108},    // mode 0 wins
    };
    for (const auto& k : cases) {
        CCreature* c = Make();
        c->GoldHeld = k.gold;
        // No room carries tag 4000. The gold would be enough in that case, so its 0 comes from the
        // room check.
        c->RoomId = k.liveRoom ? casino.room.TagId : 4000;
        c->State.Data.SetU8(StateData::kCasinoCountdown, 0);
        EXPECT_EQ(c->State.ProcessCasino(), k.result) << k.gold << " " << k.liveRoom;
        EXPECT_EQ(c->GoldHeld, k.goldAfter);
        // The 20 from global 201 goes to values 5, 0 and 3 when the creature stays. A creature
        // told to leave keeps both its gold and its anger unchanged.
        EXPECT_EQ(c->State.Anger.Get(5), k.result ? 20 : 0);
        EXPECT_EQ(c->State.Anger.Get(0), k.result ? 20 : 0);
        EXPECT_EQ(c->State.Anger.Get(3), k.result ? 20 : 0);
        things().DestroyThing(c);
    }
    // Entering with no more gold than the stake is refused.
    CCreature* c = Make();
    c->GoldHeld = 100;
    EXPECT_EQ(c->State.EnterCasino(), 0);
    // Fearless for the casino's seconds after leaving.
    SetGlobal(203, 3);
    c->Flags2 |= kCreatureCasinoGamblingFearless;
    c->State.ExitCasino();
    EXPECT_EQ(c->Flags2 & kCreatureCasinoGamblingFearless, 0u);
    EXPECT_EQ(c->FearlessUntil, int32_t(Turn()) + 12);
}

TEST_F(GroupHandler, TrainingStopsAtTheTopLevelAndWithoutMoney)
{
    SetGlobal(126, 4);                       // the highest level training reaches
    SetGlobal(149, uint32_t(-25) & 0xFFFF);  // the fee a second, a cost
    // The fee is compared before it is taken: 24 is less than 25, so the 24 stays untouched, while
    // 25 pays in full and ends at 0. At level 4 the result is still 1, so reaching the top does
    // not send the creature away.
    const struct {
        uint8_t level;
        int32_t money;
        int32_t result;
        int32_t moneyAfter;
        int32_t messages;
    } cases[] = {
        {4, 1000, 1, 1000, 0},   // at the top: no training, no fee
        {2, 24, 0, 24, 1},       // too little money: message 55 and leave
        {2, 25, 1, 0, 0},        // pays the fee
    };
    // The money lies in a one-tile treasury, which pays the fee.
    world->AddObjectType(3);
    world->objectTypes[3].Flags = objectflag::kGoldFlag;
    SetGlobal(24, 100000);
    uint16_t tag = 0;
    ASSERT_TRUE(world->Rooms.CreateRoom(1, local, &tag));
    CRoom* treasury = world->Rooms.GetRoom(tag);
    MapElement* tile = world->Map.GetMapElement(12, 12);
    // The low 12 bits of the word take the room's tag, and the mask keeps the upper four as they
    // were. The bounds, size and capacity set below must describe this same single tile.
    tile->RoomWord = uint16_t((tile->RoomWord & 0xF000) | tag);
    treasury->FirstSlab[0] = treasury->LastSlab[0] = 12;
    treasury->FirstSlab[1] = treasury->LastSlab[1] = 12;
    treasury->Size = 1;
    treasury->TotalCapacity = 1;
    int32_t messages = 0;
    for (const auto& k : cases) {
        CCreature* c = Make();
        c->Level = k.level;
        // Gold left by the previous case has to go first: the top-level creature spends nothing,
        // and its 1000 would add to the next case's 24.
        treasury->TakeGoldFromTile(12, 12, treasury->GetGoldTally());
        treasury->StoreGoldOnTile(12, 12, k.money);
        // Gold was put on the tile, not written into Money, so this makes sure the owner's balance
        // followed before the fee is judged by it.
        ASSERT_EQ(player(local)->Money, k.money);
        c->State.Data.SetU8(StateData::kTrainPayCountdown, 0);
        EXPECT_EQ(c->State.ProcessTraining(), k.result) << int(k.level) << " " << k.money;
        EXPECT_EQ(player(local)->Money, k.moneyAfter) << int(k.level) << " " << k.money;
        // The queue is not emptied between cases, so the expected count is a running total: 0,
        // then 1, then still 1.
        messages += k.messages;
        EXPECT_EQ(Messages(55), messages);
        things().DestroyThing(c);
    }
    // Entering without the money is refused with the message.
    CCreature* c = Make();
    // This writes the balance alone, without the treasury; 3 is well below the fee of 25.
    player(local)->Money = 3;
    EXPECT_EQ(c->State.EnterTraining(), 0);
    // The refusal's notice (55, key 5) is still live from the case above, so
    // that one stands for it.
    ASSERT_EQ(messages, 1);
    EXPECT_EQ(Messages(55), messages);
    const PlayerMessage* m = test::FirstMessage(world->MessageQueue, 55);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Data1, 5);
}

TEST_F(GroupHandler, HungryPrisonersLoseHealthEveryFourSecondsButNotTheNeutralsOwn)
{
    SetGlobal(55, uint32_t(-2) & 0xFFFF);
    Type(kSoldier).HungerValue = 1;
    TestRoom neutralPrison(neutral, 11);
    TestRoom localPrison(local, 11);
    // Sparing takes both sides: a neutral creature in the local prison and an enemy in the neutral
    // one each drop from 100 to 92, four times the 2 set above.
    const struct {
        uint16_t owner;
        CRoom* room;
        int32_t healthAfter;
    } cases[] = {
        {neutral, &neutralPrison.room, 100},
        {neutral, &localPrison.room, 92},
        {local, &localPrison.room, 92},
        {enemy, &neutralPrison.room, 92},
    };
    for (const auto& k : cases) {
        CCreature* c = Make(k.owner);
        // The creatures stand on the same tile in each case, so the stored tag is what tells the
        // handler which prison applies.
        c->RoomId = k.room->TagId;
        c->State.Data.SetGroupCountdown(0);
        EXPECT_EQ(c->State.ProcessPrison(), 1);
        EXPECT_EQ(c->Health, k.healthAfter);
        // The countdown is reloaded for the spared creature too, so a full wait follows whether or
        // not health was lost.
        EXPECT_EQ(c->State.Data.GetGroupCountdown(), 16) << "four seconds";
        things().DestroyThing(c);
    }
}

TEST_F(GroupHandler, TortureWithoutALiveRoomEnds)
{
    CCreature* c = Make(enemy);
    c->RoomId = 0;
    c->State.Data.SetU8(StateData::kTortureCountdown, 0);
    EXPECT_EQ(c->State.ProcessTorture(), 0);
    // The room is still missing, yet the answer is now 1: the room is looked at once the countdown
    // has run out, so a creature may stay on for a moment after losing its room.
    c->State.Data.SetU8(StateData::kTortureCountdown, 2);
    EXPECT_EQ(c->State.ProcessTorture(), 1) << "waits for its second";
}

TEST_F(GroupHandler, SulkingLastsWhileAngerValueFiveDoes)
{
    CCreature* c = Make();
    c->State.Anger.Values[5] = 10;
    EXPECT_EQ(c->State.ProcessSulk(), 1);
    // No timer is involved: the value is read afresh on each call, and the first call after it
    // reaches 0 ends the sulk.
    c->State.Anger.Values[5] = 0;
    EXPECT_EQ(c->State.ProcessSulk(), 0);
}

TEST_F(GroupHandler, WatchingThePitAngersOnceASecond)
{
    SetGlobal(135, 15);
    CCreature* c = Make();
    // A countdown of 1 costs one waiting call, and the second call acts. Both answer 1, so the
    // result does not tell whether anger was added.
    c->State.Data.SetGroupCountdown(1);
    EXPECT_EQ(c->State.ProcessPitWatch(), 1);
    EXPECT_EQ(c->State.Anger.Get(5), 0);
    EXPECT_EQ(c->State.ProcessPitWatch(), 1);
    EXPECT_EQ(c->State.Anger.Get(5), 15);
    EXPECT_EQ(c->State.Anger.Get(0), 15);
    EXPECT_EQ(c->State.Anger.Get(3), 15);
}

TEST_F(GroupHandler, TheUngroupedExitResetsScaleVelocitiesAndTheCallToArms)
{
    CCreature* c = Make();
    // Twice the 4096 that the exit restores, so the reset can be seen.
    c->SetScale(8192);
    c->SkipScaleSetting = 1;
    c->ForceVelocity = CFixedVector{1, 2, 3};
    c->TransitiveVelocity = CFixedVector{4, 5, 6};
    c->Flags |= kCreatureCallToArmsOn;
    EXPECT_EQ(c->State.ExitUngrouped(), 1);
    EXPECT_EQ(c->Scale, 4096);
    EXPECT_EQ(c->SkipScaleSetting, 0);
    // The braced list copies both vectors, so it has to be built after the exit; earlier copies
    // would still hold the old speeds.
    for (const CFixedVector& v : {c->ForceVelocity, c->TransitiveVelocity}) {
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.y, 0);
        EXPECT_EQ(v.z, 0);
    }
    EXPECT_EQ(c->Flags & kCreatureCallToArmsOn, 0u);
}

TEST_F(GroupHandler, TheReaperLosesTenHealthATurnUnlessItsPlayerWon)
{
    CCreature* c = Make();
    EXPECT_EQ(c->State.ProcessReaper(), 1);
    EXPECT_EQ(c->Health, 90);
    // With the status set, a second call leaves health at 90 instead of taking it to 80, and the
    // result stays 1.
    player(local)->Status = kPlayerStatusWon;
    EXPECT_EQ(c->State.ProcessReaper(), 1);
    EXPECT_EQ(c->Health, 90);
}
