// The player's Umbrex spells: cost, recharge, the can-cast checks and the
// casts at a point and on creatures and objects, with the commands that
// carry them.
#include <gtest/gtest.h>

#include <limits>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Shot.h"
#include "game/things/ShotTypeData.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/UmbrexSpellType.h"
#include "library/ByteStream.h"

namespace {

using namespace maptest;
using namespace commandtest;

constexpr uint8_t kPsWorker = 1;
constexpr uint8_t kPsWarrior = 2;
constexpr uint8_t kPsReaper = 3;
constexpr uint8_t kPsCrate = 20;
// Shot types: 7 summons creatures, 8 heals, 9 does nothing of its own, 21
// starts above its target.
constexpr uint8_t kShotSummon = 7;
constexpr uint8_t kShotHeal = 8;
constexpr uint8_t kShotPlain = 9;
constexpr uint8_t kShotRaised = 21;
// Spells: 3 plain at a point, 4 summons workers, 5 the reaper, 14 once a
// game, 20 heals an own creature, 21 hits an object, 22 has no base shot.
constexpr uint8_t kSpellPoint = 3;
constexpr uint8_t kSpellWorker = 4;
constexpr uint8_t kSpellReaper = 5;
constexpr uint8_t kSpellOnce = 14;
constexpr uint8_t kSpellHeal = 20;
constexpr uint8_t kSpellObject = 21;
constexpr uint8_t kSpellNoBase = 22;

// Gives the local player a square of claimed floor inside rock, seven spells, and the shot,
// creature and object types they use. All spells start available and the mana covers hundreds of
// casts, so each test takes away just what it is about.
class PlayerSpells : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        OpenGrid(16, 16);
        FillRect(0, 0, 15, 15, kRock, neutral);
        FillRect(2, 2, 12, 12, kClaimed, local);
        for (uint8_t id : {kPsWorker, kPsWarrior, kPsReaper}) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.TypeFlags = (id == kPsWorker ? kCreatureTypeWorker : 0) | (id == kPsReaper ? 1u << 14 : 0) |
                             (1u << 1) | (1u << 2);
            type.MaxHealth = 100;
            type.Width = 400;
            type.Height = 600;
            type.TurnRate = 2048;
            type.MovementSpeeds[0] = 300;
        }
        DefineObjectType(kPsCrate, objectflag::kCrate).Health = 100;
        ASSERT_EQ(world->ShotTypes.Allocate(8), 1);
        for (uint8_t id : {kShotSummon, kShotHeal, kShotPlain, kShotRaised}) {
            ShotTypeData& shot = Insert(world->ShotTypes, id);
            shot.Life = 10;
            shot.ProcessId = id == kShotSummon ? 1 : id == kShotHeal ? 3 : 0;
        }
        ASSERT_EQ(world->UmbrexSpellTypes.Allocate(8), 1);
        Spell(kSpellPoint, kShotPlain, 5, 5).Time = 40;
        // Value208 depends on the shot: here it is the type of creature to summon, and for the
        // healing spell below it is the amount that the shot carries in Data1.
        Spell(kSpellWorker, kShotSummon, 5, 5).Value208 = kPsWorker;
        Spell(kSpellReaper, kShotPlain, 5, 5);
        Spell(kSpellOnce, kShotPlain, 5, 5);
        Spell(kSpellHeal, kShotHeal, 5, 1).Value208 = 10;
        Spell(kSpellObject, kShotRaised, 5, 5);
        // Its base shot is 0 and only the upgraded one, Byte275, is set, so an upgrade can be
        // tested without a base.
        Spell(kSpellNoBase, 0, 5, 1).Byte275 = kShotPlain;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        GetGlobalVariables()->SetValue(94, 4);
        // A turn other than 0 lets the tests tell a recorded cast time from the 0 of a spell that
        // was not cast.
        manager.GameTurn = 100;
        Local().MaxMana = 100000;
        Local().CurrentMana = 50000;
        // The counter is wider than the ids because a uint8_t would wrap from 255 to 0 and never
        // reach 256.
        for (int32_t id = 1; id < 256; ++id)
            Local().SetUmbrexSpellAvailability(uint8_t(id), 3);
    }
    // Appends a record and returns it for further settings. The reference stays valid because the
    // table got its eight places beforehand and only Used grows; the seven spells of SetUp fit in
    // them.
    UmbrexSpellType& Spell(uint8_t id, uint8_t shot, uint8_t checkA, uint8_t checkB)
    {
        WorldTypeTable<UmbrexSpellType>& table = world->UmbrexSpellTypes;
        UmbrexSpellType& spell = table.Records[table.Used++];
        spell.Id = id;
        spell.Byte240 = shot;
        spell.HandlerIndexA = checkA;
        spell.HandlerIndexB = checkB;
        spell.ManaCost = 100;
        return spell;
    }
    CCreature* Creature(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY)
    {
        CCreature* c = AddCreature(type, owner, Centre(tileX), Centre(tileY));
        if (c)
            c->State.SetState(1);
        return c;
    }
    CFixedVector Point(int32_t x, int32_t y) { return CFixedVector{Centre(x), Centre(y), 0}; }
    int32_t Shots() { return world->Things.GetCount(kThingShot); }
    CShot* LastShot() { return dynamic_cast<CShot*>(GetTaggedObject(world->Things.GetListHead(kThingShot))); }
};

} // namespace

TEST_F(PlayerSpells, TheWorkerSpellCostsOneStepMorePerWorkerFromTheFreeNumber)
{
    struct Case {
        int32_t workers;
        int32_t cost;
    };
    // Counts on from case to case, since the workers made so far stay: five become six with a
    // single new one.
    int32_t made = 0;
    for (const Case c : {Case{2, 100}, Case{3, 100}, Case{4, 100}, Case{5, 200}, Case{6, 300}}) {
        for (; made < c.workers; ++made)
            Creature(kPsWorker, local, 3 + made, 3);
        // Four workers are free of surcharge. Each one above adds the base price once more: with 5
        // the spell costs 100 x (1 + 5 - 4) = 200 and with 6 it costs 300.
        EXPECT_EQ(Local().GetUmbrexSpellCost(kSpellWorker), c.cost) << c.workers;
    }
    // With six workers the price is three times 2^30, more than an int32_t holds, so the largest
    // value comes back instead of a wrapped one.
    world->GetUmbrexSpellType(kSpellWorker)->ManaCost = 1 << 30;
    EXPECT_EQ(Local().GetUmbrexSpellCost(kSpellWorker), std::numeric_limits<int32_t>::max()) << "saturated";
    EXPECT_EQ(Local().GetUmbrexSpellCost(kSpellPoint), 100) << "other spells cost their own price";
    EXPECT_EQ(Local().GetUmbrexSpellCost(99), 0);
}

TEST_F(PlayerSpells, ARechargeOf40FromTurn100IsReadyAtTurn140)
{
    ASSERT_EQ(Local().CastUmbrexSpellAtPoint(kSpellPoint, Point(5, 5), 0), 1);
    EXPECT_EQ(Local().CurrentMana, 49900);
    EXPECT_EQ(Local().OneShotManaLoss, 100);
    EXPECT_EQ(Shots(), 1);
    struct Case {
        uint32_t turn;
        int32_t can;
        int32_t left;
        int32_t percent;
    };
    // The percentage is the elapsed part of the 40 turns, rounded down: at turn 139 it is 39 x 100
    // / 40 = 97.5, given as 97. Casting opens when the time left reaches 0, at 140 itself.
    for (const Case c : {Case{100, 0, 40, 0}, Case{120, 0, 20, 50}, Case{139, 0, 1, 97}, Case{140, 1, 0, 100}}) {
        manager.GameTurn = c.turn;
        EXPECT_EQ(Local().CanCastUmbrexSpellAtPoint(kSpellPoint, Point(5, 5), 0), c.can) << c.turn;
        EXPECT_EQ(Local().GetUmbrexSpellRechargeTime(kSpellPoint), c.left) << c.turn;
        EXPECT_EQ(Local().GetUmbrexSpellRechargePercent(kSpellPoint), c.percent) << c.turn;
    }
}

TEST_F(PlayerSpells, TheChecksRefuseWhatThePlayerHasNotGotOrCannotPay)
{
    struct Case {
        const char* name;
        int32_t availability;
        int32_t mana;
        int32_t flags;
        int32_t cast;
    };
    const Case cases[] = {
        {"available and paid", 3, 500, 0, 1},
        {"researchable only", 2, 500, 0, 0},
        {"not available", 1, 500, 0, 0},
        {"too little mana", 3, 99, 0, 0},
        {"free: no checks, no payment", 1, 0, CPlayer::kCastFree, 1},
    };
    for (const Case& c : cases) {
        // Forgets the cast of the case before. The turn stays at 100, so that cast's recharge
        // would refuse the later cases and hide the reason under test.
        Local().UmbrexSpellInfo[kSpellPoint] = PlayerTypeInfo{};
        Local().SetUmbrexSpellAvailability(kSpellPoint, c.availability);
        Local().CurrentMana = c.mana;
        const int32_t shots = Shots();
        EXPECT_EQ(Local().CastUmbrexSpellAtPoint(kSpellPoint, Point(5, 5), c.flags), c.cast) << c.name;
        EXPECT_EQ(Shots(), shots + c.cast) << c.name;
        // Only a paid cast changes the two numbers: 500 becomes 400 and the turn is recorded,
        // while a refusal and a free cast leave both.
        EXPECT_EQ(Local().CurrentMana, c.cast && !c.flags ? c.mana - 100 : c.mana) << c.name;
        EXPECT_EQ(Local().UmbrexSpellInfo[kSpellPoint].TimeLastCast, c.cast && !c.flags ? 100 : 0) << c.name;
    }
}

TEST_F(PlayerSpells, OneReaperAtATimeAndTheOncePerGameSpellStaysUsedAfterAReload)
{
    EXPECT_EQ(Local().CanCastUmbrexSpellAtPoint(kSpellReaper, Point(5, 5), 0), 1);
    Creature(kPsReaper, local, 6, 6);
    EXPECT_EQ(Local().CanCastUmbrexSpellAtPoint(kSpellReaper, Point(5, 5), 0), 0);
    EXPECT_EQ(Local().CastUmbrexSpellAtPoint(kSpellReaper, Point(5, 5), 0), 0);

    ASSERT_EQ(Local().CastUmbrexSpellAtPoint(kSpellOnce, Point(5, 5), 0), 1);
    // Far beyond a recharge, so what refuses the spell is the mark of its one use.
    manager.GameTurn = 1000;
    EXPECT_EQ(Local().CanCastUmbrexSpellAtPoint(kSpellOnce, Point(5, 5), 0), 0);
    ByteWriter out;
    Local().WriteRawBlock(out);
    CPlayer& other = Enemy();
    ByteReader in(out.Data());
    // The block is read into a different player, so whatever it then knows of the spell's use came
    // from the saved bytes.
    other.ReadRawBlock(in);
    ASSERT_TRUE(in.Ok());
    other.CurrentMana = 50000;
    // Mana and availability are given anew, which leaves the used mark as the only ground for
    // refusal.
    other.SetUmbrexSpellAvailability(kSpellOnce, 3);
    EXPECT_EQ(other.CanCastUmbrexSpellAtPoint(kSpellOnce, Point(5, 5), 0), 0) << "the flag is saved";
    EXPECT_EQ(other.CanCastUmbrexSpellAtPoint(kSpellPoint, Point(5, 5), 0), 0)
        << "the other player has not got the plain spell";
}

TEST_F(PlayerSpells, HealingAtFullHealthDoesNothingAndCostsNothing)
{
    CCreature* c = Creature(kPsWarrior, local, 5, 5);
    c->Health = c->GetMaxHealth();
    EXPECT_EQ(Local().CastUmbrexSpellOnCreature(kSpellHeal, c->TagId, 0), 0);
    EXPECT_EQ(Local().CurrentMana, 50000);
    EXPECT_EQ(Local().UmbrexSpellInfo[kSpellHeal].TimeLastCast, 0);
    EXPECT_EQ(Shots(), 0);
    c->Health = 40;
    ASSERT_EQ(Local().CastUmbrexSpellOnCreature(kSpellHeal, c->TagId, 0), 1);
    EXPECT_EQ(Local().CurrentMana, 49900);
    CShot* shot = LastShot();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->TargetThing, c->TagId);
    EXPECT_EQ(shot->Data1, 10);
    EXPECT_EQ(shot->ForceCollision, 1) << "an own-creature spell tracks its target";
    // An enemy's creature fails the own-creature check.
    CCreature* theirs = Creature(kPsWarrior, enemy, 6, 6);
    theirs->Health = 10;
    // Moves on in time so that the cast made at turn 100 cannot be the cause; the target is also
    // damaged, so its owner is what fails.
    manager.GameTurn = 200;
    EXPECT_EQ(Local().CastUmbrexSpellOnCreature(kSpellHeal, theirs->TagId, 0), 0);
}

TEST_F(PlayerSpells, AFreeCastOnAThingStillPaysAndOnlyAShotIsPaidFor)
{
    CCreature* c = Creature(kPsWarrior, local, 5, 5);
    c->Health = 10;
    Local().SetUmbrexSpellAvailability(kSpellHeal, 1);
    // The flag lifts the availability check, as availability 1 would refuse the cast, but unlike a
    // cast at a point it still takes the 100 mana and records the turn.
    ASSERT_EQ(Local().CastUmbrexSpellOnCreature(kSpellHeal, c->TagId, CPlayer::kCastFree), 1);
    EXPECT_EQ(Local().CurrentMana, 49900);
    EXPECT_EQ(Local().UmbrexSpellInfo[kSpellHeal].TimeLastCast, 100);
    // No base shot: nothing is cast and nothing paid, even with an upgrade.
    Local().SetUmbrexSpellUpgraded(kSpellNoBase, 1);
    EXPECT_EQ(Local().CastUmbrexSpellOnCreature(kSpellNoBase, c->TagId, 0), 0);
    EXPECT_EQ(Local().CurrentMana, 49900);
    EXPECT_EQ(Local().UmbrexSpellInfo[kSpellNoBase].TimeLastCast, 0);
    // On an object the raised shot type starts at the object itself.
    CObject* crate = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(kPsCrate, local, Point(7, 7), &crate));
    crate->Health = 100;
    ASSERT_EQ(Local().CastUmbrexSpellOnObject(kSpellObject, crate->TagId, 0), 1);
    EXPECT_EQ(LastShot()->Position.z, crate->Position.z);
    EXPECT_EQ(LastShot()->ForceCollision, 0);
    // The tag is valid but belongs to a creature, so the kind of the thing is checked and not only
    // that it exists.
    EXPECT_EQ(Local().CastUmbrexSpellOnObject(kSpellObject, c->TagId, 0), 0) << "a creature is no object";
}

TEST_F(PlayerSpells, CommandsCastAtFullPriceWhateverTheirFlags)
{
    // Bit 0 (free) and bit 1 (reveal marks) of the packet's flags are
    // cleared: the cast pays.
    const int32_t param1 = int32_t((uint32_t(0x3) << 16) | kSpellPoint);
    EXPECT_EQ(Execute(54, local, param1, Centre(5), Centre(5)), 1);
    EXPECT_EQ(Local().CurrentMana, 49900);
    EXPECT_EQ(Shots(), 1);
    CCreature* c = Creature(kPsWarrior, local, 5, 5);
    c->Health = 10;
    // Command 55 takes the target's tag where 54 takes coordinates. Together with the first cast
    // it costs 200, from 50000 to 49800.
    EXPECT_EQ(Execute(55, local, int32_t((uint32_t(0x1) << 16) | kSpellHeal), c->TagId), 1);
    EXPECT_EQ(Local().CurrentMana, 49800);
}
