// A player's money (the spread over the gold rooms, losses, overflow on the
// floor), mana (the cap, the once-a-second step, its warnings and limits),
// the upkeeps, the dismissal of summoned workers, and the money invariant
// over random scenarios.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/PlayerStartMoney.h"
#include "game/rooms/GoldRoomTestSupport.h"
#include "game/world/UmbrexSpellType.h"
#include "library/Settings.h"

namespace {

using namespace goldtest;

constexpr uint8_t kMoneyWorkerType = 1;
constexpr uint8_t kMoneyOtherType = 2;
constexpr uint8_t kMoneyBannerType = 12;

// Adds what the mana tests need to the gold fixture: five spell types whose upkeeps the tests set,
// a worker type and a plain creature type, and a banner object. The turn is 100 and a second lasts
// four turns, so clock values such as 96 and 97 are chosen around that.
class PlayerMoney : public GoldFixture {
protected:
    void SetUp() override
    {
        GoldFixture::SetUp();
        ASSERT_EQ(world->UmbrexSpellTypes.Allocate(5), 1);
        // Record n holds id n + 1, and SpellType relies on this when it looks up an id at index id
        // - 1.
        for (uint8_t id = 1; id <= 5; ++id)
            world->UmbrexSpellTypes.Records[id - 1].Id = id;
        world->UmbrexSpellTypes.Used = 5;
        DefineCreatureType(kMoneyWorkerType).TypeFlags = kCreatureTypeWorker | (1u << 7);
        DefineCreatureType(kMoneyOtherType).TypeFlags = 0;
        world->GetCreatureType(kMoneyWorkerType)->MaxHealth = 100;
        world->GetCreatureType(kMoneyOtherType)->MaxHealth = 100;
        DefineObjectType(kMoneyBannerType).Health = 100;
        manager.GameTurn = 100;
    }
    // A call-to-arms banner standing at (8, 8), and the call on it.
    CObject* RaiseBanner()
    {
        CObject* banner = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(kMoneyBannerType, local, CFixedVector{Centre(8), Centre(8), 0}, &banner));
        if (!banner)
            return nullptr;
        if (banner->Health <= 0)
            banner->Health = 100;
        CPlayer& p = Local();
        // The call is switched on by its flag and its banner's tag alone. Each test sets the tick
        // at which charging ends itself, since that decides whether upkeep is due.
        p.PlayerFlags |= CPlayer::kFlagCallToArmsOn;
        p.CallToArmsTag = banner->TagId;
        return banner;
    }
    void TearDown() override
    {
        // The settings are global and outlive the fixture. The mana step test changes both, so
        // they are put back to the single-player values 1 and 1 for the tests that follow.
        GetSettings().Game.GameMode = 1;
        GetSettings().Game.ManaRegeneration = 1;
        GoldFixture::TearDown();
    }
    UmbrexSpellType& SpellType(uint8_t id) { return world->UmbrexSpellTypes.Records[id - 1]; }
    int32_t Tally(const std::vector<CRoom*>& rooms)
    {
        int32_t sum = 0;
        for (CRoom* room : rooms)
            sum += room->GetGoldTally();
        return sum;
    }
};

TEST_F(PlayerMoney, AGainWithoutATileOrWithTheDirectFlagMovesMoneyAlone)
{
    // Money is kept at the ends of the 32-bit range instead of wrapping. A loss clipped there
    // still answers the full amount: -10 from INT32_MIN + 5 leaves INT32_MIN and answers 10.
    struct Case {
        int32_t money, amount, direct, column, row;
        int32_t expected, answer;
    } cases[] = {
        {0, 1000, 0, 0, 5, 1000, 0},       // column 0: no tile
        {0, 1000, 0, 5, 0, 1000, 0},       // row 0
        {10, 1000, 1, 5, 5, 1010, 0},      // direct
        {500, -300, 1, 0, 0, 200, 300},    // a direct loss answers the amount
        {INT32_MAX - 5, 10, 1, 0, 0, INT32_MAX, 0},
        {INT32_MIN + 5, -10, 1, 0, 0, INT32_MIN, 10},
    };
    for (const Case& c : cases) {
        Local().Money = c.money;
        EXPECT_EQ(Local().AddMoney(c.amount, c.direct, c.column, c.row), c.answer);
        EXPECT_EQ(Local().Money, c.expected);
    }
    EXPECT_EQ(FloorGold(), 0) << "nothing lies on the floor";
}

TEST_F(PlayerMoney, AGainIsSpreadEvenlyAndTheLastCoinsGoWholeToTheFirstRoom)
{
    // The gold rooms in list order: two treasuries with room to spare and a
    // full heart (the newest room heads the list).
    CRoom* heart = Build(kHeart, 10, 5, 14, 9);
    // A heart of 5 by 5 tiles stores gold on its 16 outer tiles, so this fills it completely.
    ASSERT_EQ(heart->StoreGoldOnTile(10, 5, 16 * kHeartPerTile), 0);
    CRoom* second = Build(kTreasury, 2, 5, 3, 5);
    CRoom* first = Build(kTreasury, 2, 2, 3, 2);
    ASSERT_EQ(Local().RoomList, first->TagId);
    const int32_t before = Local().Money;
    // The full heart still counts in the division, so the shares are 300 / 3 = 100, then 100 / 3 =
    // 33, 34 / 3 = 11, 12 / 3 = 4 and 4 / 3 = 1. Each treasury has 149 by then; the last 2 coins
    // make a share of 0 and go whole to the first room, giving 151.
    EXPECT_EQ(Local().AddMoney(300, 0, 4, 4), 0);
    EXPECT_EQ(first->GetGoldTally(), 151);
    EXPECT_EQ(second->GetGoldTally(), 149);
    EXPECT_EQ(heart->GetGoldTally(), int32_t(16 * kHeartPerTile));
    EXPECT_EQ(Local().Money, before + 300);
    EXPECT_EQ(GoldAt(4, 4, kLooseGold), 0);
}

TEST_F(PlayerMoney, ALossIsDrawnEvenlyAndAnswersWhatWasTaken)
{
    // A loss is shared like a gain, with the empty heart counted as a third room. For 60 from 100
    // and 100 the shares are 20, 6, 2 and 1, leaving 71 in each; the last 2 coins come from the
    // first room, which ends at 69. In the uneven case the first room gives its 10 in the first
    // round and the second room gives the other 90.
    struct Case {
        const char* name;
        int32_t firstGold, secondGold;
        int32_t loss;
        int32_t taken, firstLeft, secondLeft;
    } cases[] = {
        {"share 0: each room gives what it can", 1, 1, 2, 2, 0, 0},
        {"an even split, the last coins from the first room", 100, 100, 60, 60, 69, 71},
        {"an uneven room runs dry first", 10, 150, 100, 100, 0, 60},
        {"more than the rooms hold", 50, 20, 500, 70, 0, 0},
        {"nothing", 50, 20, 0, 0, 50, 20},
    };
    int32_t row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRoom* heart = Build(kHeart, 10, row, 10, row);
        CRoom* second = Build(kTreasury, 6, row, 7, row);
        CRoom* first = Build(kTreasury, 2, row, 3, row);
        // Money starts at 0 and grows with each store below, so that it equals the two rooms' gold
        // before the loss is taken.
        Local().Money = 0;
        first->StoreGoldOnTile(first->FirstSlab[0], first->FirstSlab[1], c.firstGold);
        second->StoreGoldOnTile(second->FirstSlab[0], second->FirstSlab[1], c.secondGold);
        EXPECT_EQ(Local().AddMoney(-c.loss, 0, 0, 0), c.taken);
        EXPECT_EQ(first->GetGoldTally(), c.firstLeft);
        EXPECT_EQ(second->GetGoldTally(), c.secondLeft);
        EXPECT_EQ(heart->GetGoldTally(), 0);
        EXPECT_EQ(Local().Money, c.firstLeft + c.secondLeft);
        // The share depends on the number of gold rooms, so each case must leave the player's room
        // list empty for the next.
        for (CRoom* room : {first, second, heart})
            R().ReleaseRoom(room->TagId);
        Sweep();
        row += 2;
    }
}

TEST_F(PlayerMoney, GoldTheRoomsCannotHoldLiesAsNeutralGoldWhereItWasEarned)
{
    // One treasury tile holds 100, so 30 of the 130 coins find no place.
    CRoom* room = Build(kTreasury, 2, 2, 2, 2);
    EXPECT_EQ(Local().AddMoney(130, 0, 7, 8), 0);
    EXPECT_EQ(room->GetGoldTally(), 100);
    const std::vector<CObject*> loose = ObjectsAt(7, 8, kLooseGold);
    // The overflow forms a single pile, placed at the centre of the tile named in the call.
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_EQ(loose[0]->GoldHeld, 30);
    EXPECT_EQ(loose[0]->PlayerId, neutral);
    EXPECT_EQ(loose[0]->Position.x, 7 * 4096 + 2048);
    EXPECT_EQ(loose[0]->Position.y, 8 * 4096 + 2048);
    EXPECT_EQ(Local().Money, 100) << "the floor's gold is nobody's money";
}

TEST_F(PlayerMoney, StartingMoneyNoRoomHoldsGoesToTheHeartThenTheTreasuriesAtSetUp)
{
    // The level's starting gold is Money before any room stands; at set-up
    // it goes into the heart on the heart position, then into treasuries
    // with space (in list order), and only what no room holds stays Money.
    struct Case {
        const char* name;
        int32_t money;          // Money before the set-up, none of it in rooms
        bool heartPosition;     // the heart position names the heart
        int32_t stored, heartGold, treasuryGold, moneyAfter;
    } cases[] = {
        {"all fits in the heart", 500, true, 500, 500, 0, 500},
        {"the heart's 16 outer tiles full, the rest to the treasury", 900, true, 900, 800, 100, 900},
        {"more than both hold stays Money", 1200, true, 1000, 800, 200, 1200},
        {"no heart on the heart position: the treasury alone", 150, false, 150, 0, 150, 150},
        {"nothing unplaced", 0, true, 0, 0, 0, 0},
    };
    int32_t slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on its own ground: three columns of slots, two rows.
        const int32_t x = 1 + (slot % 3) * 6;
        // Slots are 6 columns and 7 rows apart, enough for a heart of 5 by 5, a free line and the
        // treasury below it. Slot 4 stands at x 7, row 8.
        const int32_t row = 1 + (slot / 3) * 7;
        ++slot;
        CRoom* heart = Build(kHeart, x, row, x + 4, row + 4);
        CRoom* treasury = Build(kTreasury, x, row + 6, x + 1, row + 6);
        // The true position is the heart's middle tile. The false one lies 9 columns from its left
        // edge, outside this heart, which is then passed over even though it has space.
        Local().SetDungeonHeartPosition(c.heartPosition ? x + 2 : x + 9, row + 2);
        // The rooms are empty here, so the whole amount is unplaced. Storing it does not raise
        // Money, since this gold is already counted there.
        Local().Money = c.money;
        // The heart takes up to 16 x 50 = 800 and the two treasury tiles up to 200. Of 1200 coins
        // 1000 are stored, and Money stays at 1200.
        EXPECT_EQ(StoreUnplacedMoney(Local()), c.stored);
        EXPECT_EQ(heart->GetGoldTally(), c.heartGold);
        EXPECT_EQ(treasury->GetGoldTally(), c.treasuryGold);
        EXPECT_EQ(Local().Money, c.moneyAfter);
        // In the 1200 case Money is still 200 above the rooms' gold, and the answer is 0 because
        // neither room has space left.
        EXPECT_EQ(StoreUnplacedMoney(Local()), 0) << "a second set-up finds nothing unplaced";
        EXPECT_EQ(GoldAt(x + 2, row + 2, kLooseGold), 0) << "nothing is dropped";
        for (CRoom* room : {treasury, heart})
            R().ReleaseRoom(room->TagId);
        Sweep();
    }
}

TEST_F(PlayerMoney, ManaIsCappedAtTheMaximumAndNeverBelowZero)
{
    // The sum must not wrap before it is limited: INT32_MAX plus INT32_MAX stays at the maximum,
    // and 5 plus INT32_MIN ends at 0.
    struct Case {
        int32_t mana, maxMana, amount, expected;
    } cases[] = {
        {100, 1000, 50, 150},
        {990, 1000, 50, 1000},
        {100, 1000, -150, 0},
        {100, 0, 5, 0},                        // no heart yet: no room for mana
        {INT32_MAX, INT32_MAX, 5, INT32_MAX},  // the hero side holds 2^31 - 1
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {5, 100, INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        Local().CurrentMana = c.mana;
        Local().MaxMana = c.maxMana;
        EXPECT_EQ(Local().AddMana(c.amount), c.expected);
        EXPECT_EQ(Local().CurrentMana, c.expected);
    }
    // Set directly, since AddMana would not leave a negative value. A cost of 0 can be paid even
    // then, a cost of 1 cannot.
    Local().CurrentMana = -5;
    EXPECT_EQ(Local().HasEnoughMana(0), 1);
    EXPECT_EQ(Local().HasEnoughMana(1), 0);
}

TEST_F(PlayerMoney, TheManaStepCreditsTheNetGainOnceASecond)
{
    // The costs are added back to the income before the cap and then taken off: the first case
    // gives min(150 + 30, 100) - 30 = 70. This is why the loss cases have a cap of 0, as min(0 +
    // 10, 0) - 10 = -10. Low regeneration halves towards zero, so 5 becomes 2 and -5 becomes -2;
    // high regeneration doubles 5 to 10.
    struct Case {
        const char* name;
        int32_t maxGain, costs, income, rate, mode, regeneration;
        int32_t mana, maxMana;
        int32_t expected;
    } cases[] = {
        {"the gain is capped, the costs are not", 100, 30, 150, 1, 1, 1, 1000, 100000, 1070},
        {"a positive net is multiplied", 1000, 0, 10, 3, 1, 1, 1000, 100000, 1030},
        {"a negative net is not", 0, 10, 0, 3, 1, 1, 1000, 100000, 990},
        {"the product stays in 32 bits", 1000, 0, 10, INT32_MAX, 1, 1, 1000, INT32_MAX, INT32_MAX},
        {"multiplayer, low regeneration, gain", 1000, 0, 5, 1, 3, 0, 1000, 100000, 1002},
        {"multiplayer, low regeneration, loss", 0, 5, 0, 1, 3, 0, 1000, 100000, 998},
        {"multiplayer, high regeneration", 1000, 0, 5, 1, 3, 2, 1000, 100000, 1010},
        {"the cap", 1000, 0, 500, 1, 1, 1, 1000, 1200, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayer& p = Local();
        GetSettings().Game.GameMode = c.mode;
        GetSettings().Game.ManaRegeneration = uint16_t(c.regeneration);
        p.MaxManaGainPerSecond = c.maxGain;
        // Written straight to the field, so the income is not lowered as AddTrapUpkeep would do.
        p.MaintainTrapManaPerSecond = c.costs;
        p.ManaGainPerSecond = c.income;
        p.ManaIncreaseRate = c.rate;
        p.CurrentMana = c.mana;
        p.MaxMana = c.maxMana;
        p.ManaGainTick = 97;   // three turns ago: not yet a second
        p.ManaStep();
        EXPECT_EQ(p.CurrentMana, c.mana);
        // A step is due once four turns have passed: 96 + 4 is the current turn 100, while 97 + 4
        // was still ahead.
        p.ManaGainTick = 96;
        p.ManaStep();
        EXPECT_EQ(p.CurrentMana, c.expected);
        EXPECT_EQ(p.ManaGainTick, 100);
        // The step before moved the clock to 100, so this call in the same turn must change
        // nothing.
        p.ManaStep();
        EXPECT_EQ(p.CurrentMana, c.expected) << "once a second";
    }
}

TEST_F(PlayerMoney, AStepThatEndsEarlyStillCountsItsSecond)
{
    CPlayer& p = Local();
    CCreature* possessed = AddCreature(kMoneyOtherType, local, 5 * 4096 + 2048, 5 * 4096 + 2048);
    ASSERT_NE(possessed, nullptr);
    p.CreaturePossessed = possessed->TagId;
    // The possessed creature names itself as its hypnotised creature. Any tag here makes it a
    // hypnotist, which adds level variable 116 to the cost.
    possessed->HypnotisedCreature = possessed->TagId;
    Globals().LevelFlagWord |= 1;            // possession costs mana
    Globals().SetValue(116, 1000);
    p.MaxManaGainPerSecond = 100000;
    p.ManaGainPerSecond = 100;
    p.MaxMana = 100000;
    p.CurrentMana = 0;
    // The clock is ten turns old, yet one second is credited and the clock goes to the current
    // turn, not to 94. Missed seconds are not made up for.
    p.ManaGainTick = 90;
    EXPECT_EQ(p.GetManaCosts(), 1000);
    // The net gain is 1100 - 1000 = 100, which cannot pay the 1000 of the possession, so the step
    // ends early. Had the clock not been moved by then, turn 101 would credit the gain again.
    p.ManaStep();
    EXPECT_EQ(p.CurrentMana, 100) << "credited once";
    EXPECT_EQ(p.ManaGainTick, 100) << "the second is counted although the step ended";
    manager.GameTurn = 101;
    p.ManaStep();
    EXPECT_EQ(p.CurrentMana, 100) << "not credited again on the next turn";
}

TEST_F(PlayerMoney, PossessionCostsItsTypesManaScaledByLevel)
{
    // The possessed creature's type costs 400 mana a second at level 1; the
    // level table of possession costs holds the percentage of level 3.
    CPlayer& p = Local();
    world->GetCreatureType(kMoneyOtherType)->PossessionCost = 400;
    CCreature* possessed = AddCreature(kMoneyOtherType, local, 5 * 4096 + 2048, 5 * 4096 + 2048);
    ASSERT_NE(possessed, nullptr);
    p.CreaturePossessed = possessed->TagId;
    Globals().SetValue(116, 1000);
    Globals().SetValue(226, 50);
    // Worked from the cost of 400: 150 percent gives 600, and 32000 percent gives 128000, which is
    // limited to 65534. The upgraded spell takes 50 percent of the 600, giving 300, and the
    // hypnotist pays 400 + 1000. In the last two cases the second answer is 0 as well, which tells
    // a cost that does not apply from one that comes to 0.
    struct Case {
        const char* name;
        bool levelFlag;
        uint8_t level;
        int16_t percent;     // level 3's entry of the table
        int32_t upgraded;
        bool hypnotist;
        bool dead;
        int32_t expected;
        int32_t applies;
    } cases[] = {
        {"level 1: the type's cost as it is", true, 1, 300, 0, false, false, 400, 1},
        {"a higher level: scaled by its percentage", true, 3, 150, 0, false, false, 600, 1},
        {"a negative percentage costs nothing", true, 3, -50, 0, false, false, 0, 1},
        {"kept below 65534", true, 3, 32000, 0, false, false, 65534, 1},
        {"the upgraded spell: by level variable 226", true, 3, 150, 1, false, false, 300, 1},
        {"a hypnotist: plus level variable 116", true, 1, 100, 0, true, false, 1400, 1},
        {"free where the level says so", false, 3, 150, 0, false, false, 0, 0},
        {"a dead creature costs nothing", true, 1, 100, 0, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.levelFlag)
            Globals().LevelFlagWord |= 1;
        else
            Globals().LevelFlagWord &= ~1u;
        possessed->Level = c.level;
        // The table begins with level 2, so level 3 is entry 1. Level 1 has no entry, which is why
        // the 300 percent in the first case changes nothing.
        Globals().LevelPercentages[kLevelTablePossessionCost][3 - 2] = c.percent;
        p.SetUmbrexSpellUpgraded(2, c.upgraded);
        possessed->HypnotisedCreature = c.hypnotist ? possessed->TagId : 0;
        // The dead case sets the health to 0 for the two queries only. It is put back because the
        // mana step after the loop needs a living creature.
        const int32_t health = possessed->Health;
        if (c.dead)
            possessed->Health = 0;
        // Starting from -1 shows that the call writes this answer in each case, also when the cost
        // is 0.
        int32_t applies = -1;
        EXPECT_EQ(p.GetPossessionManaCost(&applies), c.expected);
        EXPECT_EQ(applies, c.applies);
        EXPECT_EQ(p.GetManaCosts(), c.expected);
        possessed->Health = health;
    }
    // Mana that cannot pay a second of it ends the possession.
    Globals().LevelFlagWord |= 1;
    possessed->Level = 1;
    possessed->HypnotisedCreature = 0;
    p.SetUmbrexSpellUpgraded(2, 0);
    p.MaxMana = 1000;
    p.MaxManaGainPerSecond = 1000;
    p.ManaGainPerSecond = 0;
    // One short of the 400 a second costs. The income of 0 lies under the cap even with the costs
    // added back, so the net gain is 0 and the mana is still 399 when the payment is checked.
    p.CurrentMana = 399;
    p.ManaGainTick = 96;
    p.ManaStep();
    EXPECT_EQ(p.CreaturePossessed, 0) << "kicked out";
}

TEST_F(PlayerMoney, CostsAreTheUpkeepsTheCallToArmsTheReaperAndTheSecondsLosses)
{
    CPlayer& p = Local();
    SpellType(3).Upkeep = 200;
    SpellType(5).Upkeep = 300;
    // Percentage for the upgraded call to arms: 150 percent of the upkeep of 200 is 300.
    Globals().SetValue(227, 150);
    CreatureTypeData& reaperType = DefineCreatureType(3);
    reaperType.TypeFlags = 1u << 14;
    reaperType.MaxHealth = 100;
    p.MaintainTrapManaPerSecond = 10;
    p.MaintainImpManaPerSecond = 20;
    p.OneShotManaLoss = 5;
    // The base of 35 is the trap upkeep 10, the worker upkeep 20 and the one-off loss 5. Both time
    // limits are strict: in turn 100 a tick of 99 is past and costs mana, while a tick of 100 is
    // not. The upkeep of spell type 3 pays for the call and that of type 5 for the reaper.
    struct Case {
        const char* name;
        bool callToArms;
        int32_t chargedAt;
        int32_t upgraded;
        bool reaper;
        int32_t hornyTick;
        uint32_t reaperFlags2;
        int32_t expected;
    } cases[] = {
        {"upkeeps and the second's one-off losses", false, 0, 0, false, 0, 0, 35},
        {"the call to arms once charged", true, 99, 0, false, 0, 0, 35 + 200},
        {"not while it charges", true, 100, 0, false, 0, 0, 35},
        {"an upgraded call to arms", true, 99, 1, false, 0, 0, 35 + 300},
        {"the reaper past its time", false, 0, 0, true, 99, 0, 35 + 300},
        {"not before", false, 0, 0, true, 100, 0, 35},
        {"nor a one-shot reaper", false, 0, 0, true, 99, kCreatureIsOneShotReaper, 35},
    };
    CObject* banner = RaiseBanner();
    ASSERT_NE(banner, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.PlayerFlags = c.callToArms ? (p.PlayerFlags | CPlayer::kFlagCallToArmsOn)
                                     : (p.PlayerFlags & ~CPlayer::kFlagCallToArmsOn);
        p.CallToArmsManaTick = c.chargedAt;
        p.SetUmbrexSpellUpgraded(3, c.upgraded);
        CCreature* reaper = c.reaper ? AddCreature(3, local, 6 * 4096, 6 * 4096) : nullptr;
        if (reaper) {
            reaper->HornyTick = c.hornyTick;
            reaper->Flags2 |= c.reaperFlags2;
        }
        EXPECT_EQ(p.GetManaCosts(), c.expected);
        if (reaper) {
            // The reaper is removed from the player's creatures before the next case, where it
            // would otherwise still be found and charged.
            reaper->Kill();
            Sweep();
        }
    }
    // A reaper the player cannot pay for begins to vanish, and the second
    // is counted.
    p.PlayerFlags &= ~CPlayer::kFlagCallToArmsOn;
    CCreature* reaper = AddCreature(3, local, 6 * 4096, 6 * 4096);
    reaper->HornyTick = 0;
    p.MaxMana = 1000;
    // The reaper alone costs 300 a second, so 100 mana cannot keep it.
    p.CurrentMana = 100;
    p.MaxManaGainPerSecond = 1000;
    p.ManaGainPerSecond = 0;
    p.ManaGainTick = 96;
    p.ManaStep();
    EXPECT_EQ(reaper->State.CurrentState, 242);
    EXPECT_EQ(p.ManaGainTick, 100);
}

TEST_F(PlayerMoney, OnlyABannerStandingInTheWorldCostsMana)
{
    // The call's upkeep is 200 a second once charged; the player earns 50
    // and at most 100 a second, so that a charge takes mana away.
    CPlayer& p = Local();
    SpellType(3).Upkeep = 200;
    p.MaxMana = 10000;
    p.MaxManaGainPerSecond = 100;
    p.ManaGainPerSecond = 50;
    // With the banner standing the net is min(50 + 200, 100) - 200 = -100, so 1000 becomes 900.
    // From 100 the mana drops to 0, below the upkeep, and the banner collapses while the call
    // itself stays on. Held or gone there is no charge and the income of 50 is credited, giving
    // 150.
    struct Case {
        const char* name;
        enum { Standing, Held, Gone } banner;
        int32_t mana;
        int32_t costs;            // GetManaCosts
        int32_t manaAfter;        // after one mana step
        bool stillOn;             // the call after the step
        bool collapses;           // the banner enters state 15
    } cases[] = {
        {"active and paid for", Case::Standing, 1000, 200, 900, true, false},
        {"active, mana short: the banner collapses", Case::Standing, 100, 200, 0, true, true},
        {"held in the hand: no charge, no collapse", Case::Held, 100, 0, 150, true, false},
        {"gone: no charge, and the call ends", Case::Gone, 100, 0, 150, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* banner = RaiseBanner();
        ASSERT_NE(banner, nullptr);
        p.CallToArmsManaTick = 50;   // charged long ago
        if (c.banner == Case::Held) {
            // In the hand, marked as the pick-up instance marks it.
            p.ThingInHand[0] = banner->TagId;
            p.NumberOfThingsInHand = 1;
            // Being held takes both the entry in the hand and this flag on the object. The call's
            // own flag and tag stay as they are, so IsCallToArmsOn answers 1 while
            // IsCallToArmsActive answers 0.
            banner->ObjectFlagWord |= kObjectInHand;
        }
        if (c.banner == Case::Gone) {
            // After the sweep the call's tag names no living banner. The mana step notices this
            // and ends the call, which also clears its charging tick.
            banner->Kill();
            Sweep();
        }
        p.CurrentMana = c.mana;
        EXPECT_EQ(p.IsCallToArmsActive(), c.banner == Case::Standing ? 1 : 0);
        EXPECT_EQ(p.GetManaCosts(), c.costs);
        p.ManaGainTick = 96;
        p.ManaStep();
        EXPECT_EQ(p.CurrentMana, c.manaAfter);
        EXPECT_EQ(p.IsCallToArmsOn(), c.stillOn ? 1 : 0);
        // A banner that was swept away may not be read through the old pointer, so its state is
        // checked only in the other cases.
        if (c.banner != Case::Gone) {
            EXPECT_EQ(banner->GetState() == 15, c.collapses);
        }
        if (!c.stillOn) {
            EXPECT_EQ(p.CallToArmsManaTick, 0) << "ended";
        }
        // Clear the hand and the call for the next case.
        p.NumberOfThingsInHand = 0;
        p.PlayerFlags &= ~CPlayer::kFlagCallToArmsOn;
        if (c.banner != Case::Gone) {
            banner->Kill();
            Sweep();
        }
    }
}

TEST_F(PlayerMoney, TheEmptyManaClockRestartsFromNowNotFromAStaleTime)
{
    CPlayer& p = Local();
    // Twenty seconds between warnings, which is 80 turns.
    Globals().SetValue(110, 20);
    p.LastNoManaWarningTick = 5;   // long past
    p.CurrentMana = 0;
    p.ManaGainTick = 0;
    p.ManaStep();
    // The next warning is set for 180, counted from the current turn. Counted from the stale tick
    // it would be 85, already past, and the warning would come at once.
    EXPECT_EQ(p.LastNoManaWarningTick, 100 + 20 * 4);
}

TEST_F(PlayerMoney, LowManaWarnsFourTimesThenLetsWorkersGo)
{
    CPlayer& p = Local();
    Globals().SetValue(110, 1);     // one second between warnings
    Globals().SetValue(125, 500);   // the low-mana threshold
    AddCreature(kMoneyWorkerType, local, 5 * 4096 + 2048, 5 * 4096 + 2048);
    p.MaxMana = 1000;
    // With no more summoned workers than the free number the third warning
    // repeats; with more, the fourth comes and then the workers may go.
    struct Case {
        int32_t freeWorkers;
        std::vector<int32_t> ids;   // LastLowManaMessageId after each second
        bool canPop;
    } cases[] = {{1, {1, 2, 3, 4, 4, 4, 4}, false}, {0, {1, 2, 3, 4, 5, 5, 5}, true}};
    for (const Case& c : cases) {
        // There is one worker. Against a free number of 1 it is not surplus and the messages stop
        // at 4; against 0 it is, and message 5 comes with the permission to dismiss workers.
        Globals().SetValue(94, uint32_t(c.freeWorkers));
        p.PlayerFlags = (p.PlayerFlags | kPlayerFlagWarnAboutLowMana) & ~kPlayerFlagCanPopImps;
        p.LastLowManaWarningTick = 0;
        p.CurrentMana = 100;
        // Puts the clock one second back so that the first step is due at once. Each round then
        // adds four turns, which makes every call below a full second.
        p.ManaGainTick = int32_t(manager.GameTurn) - 4;
        std::vector<int32_t> ids;
        for (int32_t second = 0; second < 7; ++second) {
            p.ManaStep();
            ids.push_back(p.LastLowManaMessageId);
            manager.GameTurn += 4;
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ((p.PlayerFlags & kPlayerFlagCanPopImps) != 0, c.canPop);
        // The two flags change places: once workers may go, the player is no longer warned.
        EXPECT_EQ((p.PlayerFlags & kPlayerFlagWarnAboutLowMana) == 0, c.canPop);
    }
    // Mana at the threshold ends it all.
    p.CurrentMana = 600;
    // The turn has moved four on since the last step, so this one is due. With 600 mana against a
    // threshold of 500 it takes back the permission, clears the warning clock and allows warnings
    // again, so a later shortage starts from the first message.
    p.ManaStep();
    EXPECT_EQ(p.LastLowManaWarningTick, 0);
    EXPECT_FALSE(p.PlayerFlags & kPlayerFlagCanPopImps);
    EXPECT_TRUE(p.PlayerFlags & kPlayerFlagWarnAboutLowMana);
}

TEST_F(PlayerMoney, PopImpDismissesTheLoneLowestThenTheFirstIdleThenTheFarthest)
{
    Globals().SetValue(94, 0);
    // The rules apply in order, and a later one is used only if the earlier leaves a choice. In
    // the first case the lone level 1 worker goes although it is busy and the others are idle. In
    // the third no one is idle, so 3 tiles from the heart beats 1.
    struct Case {
        const char* name;
        std::vector<uint8_t> levels;
        std::vector<int32_t> idle;
        std::vector<int32_t> distance;   // tiles east of the heart
        int32_t expected;                // index, or -1 for none
    } cases[] = {
        {"the one lowest level", {2, 1, 2}, {1, 0, 1}, {1, 1, 1}, 1},
        {"two at the lowest: the first idle", {1, 1, 2}, {0, 1, 1}, {1, 1, 1}, 1},
        {"none idle: the farthest", {1, 1}, {0, 0}, {1, 3}, 1},
        {"equals: the first", {1, 1}, {0, 0}, {2, 2}, 0},
    };
    CPlayer& p = Local();
    p.DungeonHeartPosition[0] = 2;
    p.DungeonHeartPosition[1] = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another type's creature is never dismissed.
        CCreature* other = AddCreature(kMoneyOtherType, local, 18 * 4096, 10 * 4096);
        // This creature is at the lowest level and 16 tiles from the heart, so it would be a
        // strong choice if its type were not checked.
        other->Level = 1;
        std::vector<CCreature*> made;
        for (size_t i = 0; i < c.levels.size(); ++i)
            made.push_back(AddCreature(kMoneyWorkerType, local, (2 + c.distance[i]) * 4096 + 2048, 10 * 4096 + 2048));
        // The choice follows the player's creature list: give the values
        // in that order.
        std::vector<CCreature*> listed;
        // Walking the player's own list gives the order in which PopImp meets the workers. The
        // first of several equals depends on it, and it need not be the order of creation.
        WalkTagList<CThing>(p.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
            for (CCreature* creature : made)
                if (creature == thing)
                    listed.push_back(creature);
        });
        ASSERT_EQ(listed.size(), made.size());
        for (size_t i = 0; i < listed.size(); ++i) {
            listed[i]->Level = c.levels[i];
            listed[i]->Idle = c.idle[i];
            // The workers were placed in order of creation, so each is moved to the distance that
            // belongs to its place in the list.
            listed[i]->MoveToWithoutFloorCheck(CFixedVector{(2 + c.distance[i]) * 4096 + 2048, 10 * 4096 + 2048, 0});
            // Set on every worker, so that the flag's absence afterwards marks the one that was
            // dismissed.
            listed[i]->Flags |= kCreatureDeadBodyOnDestroy;
        }
        p.PopImp();
        for (size_t i = 0; i < listed.size(); ++i) {
            const bool chosen = int32_t(i) == c.expected;
            // A dismissed worker is not removed at once: its countdown starts in the current turn,
            // 100, and it leaves no body behind.
            EXPECT_EQ(listed[i]->CountDownStartTick, chosen ? 100 : 0) << i;
            EXPECT_EQ((listed[i]->Flags & kCreatureDeadBodyOnDestroy) == 0, chosen) << i;
        }
        EXPECT_EQ(other->CountDownStartTick, 0);
        for (CCreature* creature : made)
            creature->Kill();
        other->Kill();
        Sweep();
    }
    // No more summoned workers than the free number: nobody goes.
    Globals().SetValue(94, 1);
    CCreature* lone = AddCreature(kMoneyWorkerType, local, 5 * 4096, 10 * 4096);
    p.PopImp();
    EXPECT_EQ(lone->CountDownStartTick, 0);
}

TEST_F(PlayerMoney, WorkersAndTrapsMoveTheirUpkeepOutOfTheIncome)
{
    CPlayer& p = Local();
    SpellType(4).Upkeep = 7;
    p.ManaGainPerSecond = 100;
    // Creating the worker is enough to move 7 mana from the income to the worker upkeep. The
    // second creature is of another type and moves nothing.
    CCreature* worker = AddCreature(kMoneyWorkerType, local, 5 * 4096, 5 * 4096);
    CCreature* other = AddCreature(kMoneyOtherType, local, 6 * 4096, 5 * 4096);
    EXPECT_EQ(p.MaintainImpManaPerSecond, 7);
    EXPECT_EQ(p.ManaGainPerSecond, 93);
    p.AddTrapUpkeep(5);
    EXPECT_EQ(p.MaintainTrapManaPerSecond, 5);
    EXPECT_EQ(p.ManaGainPerSecond, 88);
    // The costs are 7 for the worker and 5 for the trap. The income fell by the same 12, so
    // removing both must bring back exactly 100.
    EXPECT_EQ(p.GetManaCosts(), 12);
    p.RemoveTrapUpkeep(5);
    worker->Kill();
    other->Kill();
    // The upkeep is checked after the sweep, when the killed creatures have left the player.
    Sweep();
    EXPECT_EQ(p.MaintainImpManaPerSecond, 0);
    EXPECT_EQ(p.MaintainTrapManaPerSecond, 0);
    EXPECT_EQ(p.ManaGainPerSecond, 100);
}

TEST_F(PlayerMoney, TheTrapWarningComesAtMostOnceInFifteenSeconds)
{
    CPlayer& p = Local();
    p.WarnNotEnoughManaForTraps();
    // The field holds the first turn in which the next warning may come, not the turn of the last
    // one. So turn 159 is refused and leaves it at 160, and turn 160 itself is allowed.
    EXPECT_EQ(p.LastTrapManaWarningTick, 100 + 15 * 4);
    manager.GameTurn = 159;
    p.WarnNotEnoughManaForTraps();
    EXPECT_EQ(p.LastTrapManaWarningTick, 160);
    manager.GameTurn = 160;
    p.WarnNotEnoughManaForTraps();
    EXPECT_EQ(p.LastTrapManaWarningTick, 220);
}

// Random turns of gains, losses, stores, takes and building: after each
// turn Money is the gold rooms' tallies, which are their piles' gold, and
// no gold is made or lost on the floor.
TEST_F(PlayerMoney, MoneyIsTheGoldInTheRoomsAfterEveryTurnOfRandomScenarios)
{
    for (uint32_t scenario = 1; scenario <= 6; ++scenario) {
        SCOPED_TRACE(scenario);
        // The scenario number is the seed, so a failing turn can be repeated exactly.
        std::mt19937 rng(scenario);
        auto pick = [&rng](int32_t n) { return int32_t(rng() % uint32_t(n)); };
        // Moves the rooms between scenarios: the top row is 5, 9 and 1 for scenarios 1, 2 and 3,
        // and the same again for the next three.
        const int32_t top = 1 + int32_t(scenario % 3) * 4;
        Build(kTreasury, 2, top, 3, top);
        Build(kTreasury, 8, top, 8, top + 1);
        Build(kHeart, 13, top, 17, top + 4);
        // The expected total counts the gold piles in the rooms as well as the loose ones. Gold
        // that only moves between a room and the open floor must leave it unchanged.
        int64_t onFloor = FloorGold();
        for (int32_t turn = 0; turn < 60; ++turn) {
            std::vector<CRoom*> rooms;
            // The list is gathered anew each turn, as building can change the rooms. The
            // treasuries are never released within a scenario, so it is not empty and the pick
            // below does not divide by zero.
            WalkTagList<CRoom>(Local().RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
                if (room->TypeId == kTreasury || (room->TypeId == kHeart && !room->IsDestroyed()))
                    rooms.push_back(room);
            });
            CRoom* room = rooms[size_t(pick(int32_t(rooms.size())))];
            const int32_t amount = 1 + pick(400);
            switch (pick(6)) {
            case 0:
                // The full amount is added to the total, since what the rooms cannot hold lies on
                // the named tile.
                Local().AddMoney(amount, 0, 1 + pick(18), 1 + pick(14));
                onFloor += amount;
                break;
            case 1:
                // The rooms may hold less than was asked for, so the amount really taken is used.
                onFloor -= Local().AddMoney(-amount, 0, 0, 0);
                break;
            case 2:
                room->StoreGold(room->FirstSlab[0], room->FirstSlab[1], amount);
                onFloor += amount;
                break;
            case 3:
                onFloor -= room->TakeGoldFromTile(room->FirstSlab[0], room->FirstSlab[1], amount);
                break;
            case 4: {
                // The free build of a treasury tile beside the first one.
                const int32_t x = 4 + pick(3);
                const int32_t y = top + pick(2);
                // A tile that already belongs to a room is left alone, and the turn then passes
                // without a change.
                if (At(x, y)->GetRoomTag() == 0) {
                    int32_t change = 0;
                    R().AddRoomTile(x, y, kTreasury, local, 96, &change, 8);
                }
                break;
            }
            default:
                break;
            }
            manager.GameTurn += 1;
            R().ProcessTurn();
            // Things killed during the turn are swept before counting, so that emptied piles do
            // not disturb the sums.
            Sweep();
            // A heart without its heart object is flagged destroyed once
            // its start-up is over; it keeps the gold it holds.
            rooms.clear();
            WalkTagList<CRoom>(Local().RoomList, &CRoom::PlayerNode, [&](CRoom* r) {
                if (r->TypeId == kTreasury || r->TypeId == kHeart)
                    rooms.push_back(r);
            });
            int64_t piles = 0;
            for (CRoom* r : rooms) {
                piles += PileGold(*r);
                const int32_t tally = r->GetGoldTally();
                // The room keeps its tally as a running number. Counting it afresh from the piles
                // must give the same value, or some step changed the one without the other.
                r->RecountGoldTally();
                ASSERT_EQ(r->GetGoldTally(), tally) << "turn " << turn;
            }
            // Money is compared with the tallies and then with the piles, so a failure shows which
            // of the two it has drifted from.
            ASSERT_EQ(Local().Money, Tally(rooms)) << "turn " << turn;
            ASSERT_EQ(int64_t(Local().Money), piles) << "turn " << turn;
            ASSERT_EQ(FloorGold(), onFloor) << "turn " << turn;
        }
        // The next scenario starts on a fresh floor.
        R().ReleaseAllRooms();
        Sweep();
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                // Loose gold belongs to no room and survives the release above, so it would enter
                // the next scenario's starting total.
                for (CObject* object : ObjectsAt(x, y, kLooseGold))
                    object->Kill();
                // Clears the lower 12 bits, which tie the tile to a room, and keeps the upper
                // four. The chain to the next room tile is cleared too, so that new rooms do not
                // follow old links.
                At(x, y)->RoomWord = uint16_t(At(x, y)->RoomWord & 0xF000);
                At(x, y)->NextRoomTile[0] = At(x, y)->NextRoomTile[1] = 0;
            }
        Sweep();
        FillRect(0, 0, 19, 15, maptest::kClaimed, local);
        // The rooms' gold is gone, so Money must start again at 0 to match the new, empty rooms.
        Local().Money = 0;
    }
}

} // namespace

// One creature is added before each question, so each answer tests one condition: a creature at
// all, a type with bit 14 set, and the right owner. The enemy's reaper exists before the player's
// own and must still not be found.
TEST_F(PlayerMoney, TheReaperIsThePlayersFirstCreatureOfAReaperType)
{
    CPlayer& p = Local();
    DefineCreatureType(3).TypeFlags = 1u << 14;
    DefineCreatureType(4).TypeFlags = 0;
    EXPECT_EQ(p.FindReaper(), 0) << "no creature";
    AddCreature(4, local, 5 * 4096, 5 * 4096);
    EXPECT_EQ(p.FindReaper(), 0) << "no reaper type";
    CCreature* theirs = AddCreature(3, enemy, 7 * 4096, 7 * 4096);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(p.FindReaper(), 0) << "another player's reaper";
    CCreature* first = AddCreature(3, local, 6 * 4096, 6 * 4096);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(p.FindReaper(), first->TagId);
}
