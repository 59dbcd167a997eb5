// The player's hand (taking creatures and things up, dropping them), the
// possession swap and the call to arms.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/MapTestSupport.h"
#include "game/world/UmbrexSpellType.h"

namespace {

using namespace maptest;

constexpr uint8_t kPhImp = 1;
constexpr uint8_t kPhWarrior = 2;
constexpr uint8_t kPhGold = 1;
constexpr uint8_t kPhGoldPile = 2;
constexpr uint8_t kPhBanner = 10;
constexpr uint8_t kPhCrate = 20;

// Lays a claimed field inside rock, tiles 2 to 12 each way, so what the tests place stands on the
// local player's ground. Creatures are taken up in two steps, TakeCreatureInHand and then
// AddThingToHand, while objects go straight to the second. The game stands at turn 100 with four
// ticks a second, and the pickup and charge tests count from there.
class PlayerHand : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(16, 16);
        FillRect(0, 0, 15, 15, kRock, neutral);
        FillRect(2, 2, 12, 12, kClaimed, local);
        for (uint8_t id : {kPhImp, kPhWarrior}) {
            CreatureTypeData& type = DefineCreatureType(id);
            // May be picked up (bit 1) and selected (bit 2).
            type.TypeFlags = (id == kPhImp ? kCreatureTypeWorker : 0) | (1u << 1) | (1u << 2);
            type.MaxHealth = 100;
            type.Width = 400;
            type.Height = 600;
            type.MaxGold = 100;
            type.TurnRate = 2048;
            type.MovementSpeeds[0] = 300;
            type.Pay = id == kPhWarrior ? 50 : 0;
        }
        DefineObjectType(kPhGold, objectflag::kGoldFlag).Health = 100;
        DefineObjectType(kPhGoldPile, objectflag::kGoldFlag).Health = 100;
        DefineObjectType(kPhBanner).Health = 100;
        DefineObjectType(kPhCrate, objectflag::kCrate).Health = 100;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        manager.GameTurn = 100;
        Local().MaxNumberOfThingsInHand = 64;
    }
    CPlayer& Local() { return *world->GetPlayer(local); }
    CObject* Object(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY)
    {
        CObject* object = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(type, owner, CFixedVector{Centre(tileX), Centre(tileY), 0}, &object));
        // An object made without health is raised to 100, so that in the banner test a health of 0
        // or less can only mean the object was killed.
        if (object && object->Health <= 0)
            object->Health = 100;
        return object;
    }
    CCreature* Creature(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY)
    {
        CCreature* c = AddCreature(type, owner, Centre(tileX), Centre(tileY));
        // State 1 is the starting point the tests compare with, to show that a refused pickup or
        // an unanswered call changed nothing.
        if (c)
            c->State.SetState(1);
        return c;
    }
    // Prepares the creature first and then puts its tag into the hand. Null means that one of the
    // two steps refused; if it was the second, the first is not undone here.
    CCreature* TakeUp(CCreature* c)
    {
        if (!Local().TakeCreatureInHand(c) || !Local().AddThingToHand(1, c->TagId))
            return nullptr;
        return c;
    }
};

} // namespace

// Offers 70 crates for each maximum, six more than the hand can ever hold. A maximum of 200 still
// ends at 64, so the smaller of the two decides, and a maximum of 0 takes none.
TEST_F(PlayerHand, TheHandHoldsAtMostItsMaximumAndNeverMoreThan64)
{
    struct Case {
        int32_t maximum;
        int32_t held;
    };
    for (const Case c : {Case{0, 0}, Case{64, 64}, Case{200, 64}}) {
        Local().NumberOfThingsInHand = 0;
        Local().MaxNumberOfThingsInHand = uint8_t(c.maximum);
        int32_t taken = 0;
        for (int32_t i = 0; i < 70; ++i) {
            CObject* crate = Object(kPhCrate, local, 2 + i % 10, 2 + i / 10);
            ASSERT_NE(crate, nullptr);
            taken += Local().AddThingToHand(1, crate->TagId);
        }
        EXPECT_EQ(taken, c.held) << c.maximum;
        EXPECT_EQ(Local().NumberOfThingsInHand, c.held) << c.maximum;
        Local().DestroyThingsInHand();
        EXPECT_EQ(Local().NumberOfThingsInHand, 0);
        world->Things.ProcessTurn();
    }
}

TEST_F(PlayerHand, ATakenCreatureIsHeldAndDroppedFromTheTop)
{
    CCreature* a = Creature(kPhWarrior, local, 4, 4);
    CCreature* b = Creature(kPhWarrior, local, 5, 4);
    ASSERT_NE(TakeUp(a), nullptr);
    ASSERT_NE(TakeUp(b), nullptr);
    EXPECT_EQ(a->State.CurrentState, 78);
    EXPECT_TRUE(a->Flags & kCreatureInHand);
    EXPECT_EQ(a->PickupTick, 100);
    EXPECT_EQ(a->GetMapWhoList(), 0) << "off the map";
    EXPECT_FALSE(Local().AddThingToHand(1, a->TagId)) << "not twice";
    uint16_t tag = 0;
    // Positions count from the top: b was taken last, so it is number 1 and is also the one the
    // drop below lets go.
    EXPECT_EQ(Local().GetThingInHand(1, &tag), b->TagId);
    // Off the map: refused, the hand unchanged.
    EXPECT_EQ(Local().DropThingFromHand(CFixedVector{-5, Centre(3), 0}, 0), 0);
    EXPECT_EQ(Local().NumberOfThingsInHand, 2);
    ASSERT_EQ(Local().DropThingFromHand(CFixedVector{Centre(8), Centre(8), 8192}, 512), 1);
    EXPECT_EQ(b->State.CurrentState, 76);
    EXPECT_FALSE(b->Flags & kCreatureInHand);
    EXPECT_EQ(b->Angle, 512);
    EXPECT_EQ(Local().NumberOfThingsInHand, 1);
    EXPECT_EQ(Local().IsThingInHand(a->TagId), 1);
}

TEST_F(PlayerHand, AnotherPlayersCreatureIsRefusedUnlessThisPlayerMayPickItUp)
{
    CCreature* theirs = Creature(kPhWarrior, enemy, 6, 6);
    EXPECT_EQ(Local().TakeCreatureInHand(theirs), 0) << "a command cannot take another's creature";
    EXPECT_EQ(theirs->State.CurrentState, 1);
    // Disguised as ours by the enemy: refused by the hand itself as well.
    theirs->SneakingAs = local;
    EXPECT_EQ(Local().AddThingToHand(1, theirs->TagId), 0);
    EXPECT_EQ(Local().NumberOfThingsInHand, 0);
    // A creature already in a hand cannot be prepared again.
    CCreature* ours = Creature(kPhWarrior, local, 5, 5);
    ASSERT_NE(TakeUp(ours), nullptr);
    EXPECT_EQ(world->GetPlayer(enemy)->TakeCreatureInHand(ours), 0);
}

TEST_F(PlayerHand, GoldDroppedOnNothingGoesNeutralWithItsEffectOnAWagedCreatureIsItsPay)
{
    CObject* pile = Object(kPhGoldPile, local, 4, 4);
    ASSERT_NE(pile, nullptr);
    pile->AddGoldHeld(300);
    ASSERT_EQ(Local().AddThingToHand(1, pile->TagId), 1);
    // Taking the pile up changes the type of the same object from 2 to 1 and leaves its 300 gold
    // as it was.
    EXPECT_EQ(pile->TypeId, kPhGold) << "a pile in the hand is gold of type 1";
    EXPECT_EQ(int32_t(pile->GoldHeld), 300);
    engine.effects.clear();
    ASSERT_EQ(Local().DropThingFromHand(CFixedVector{Centre(7), Centre(7), 8192}, 0), 1);
    EXPECT_EQ(pile->PlayerId, neutral);
    ASSERT_FALSE(engine.effects.empty());
    EXPECT_EQ(engine.effects.back().id, 32);

    CCreature* paid = Creature(kPhWarrior, local, 8, 8);
    CObject* gold = Object(kPhGold, local, 4, 5);
    ASSERT_EQ(Local().AddThingToHand(1, gold->TagId), 1);
    // Data3 is set to the receiver's tag before the drop. The gold then remembers that creature
    // and keeps its owner, where the drop on bare ground above made it neutral.
    Local().Instance.Data3 = paid->TagId;
    ASSERT_EQ(Local().DropThingFromHand(paid->Position, 0), 1);
    EXPECT_EQ(gold->WhoGetsThisFromADrop, paid->TagId);
    EXPECT_EQ(gold->PlayerId, local);
}

TEST_F(PlayerHand, AStaleEntryIsDiscardedAndAnEmptyHandDropsNothing)
{
    EXPECT_EQ(Local().DropThingFromHand(CFixedVector{Centre(3), Centre(3), 0}, 0), 0);
    // The tag is written straight into the hand and belongs to no thing made here. The drop
    // removes the entry and still returns 1, so 1 does not prove that anything was put down; only
    // the empty hand above returns 0.
    Local().ThingInHand[0] = 4000;
    Local().NumberOfThingsInHand = 1;
    EXPECT_EQ(Local().DropThingFromHand(CFixedVector{Centre(3), Centre(3), 0}, 0), 1);
    EXPECT_EQ(Local().NumberOfThingsInHand, 0);
}

TEST_F(PlayerHand, MovingTheCallWhileItsBannerIsInTheHandDestroysTheNewBanner)
{
    CObject* banner = Object(kPhBanner, local, 4, 4);
    Local().SetCallToArms(4, 4, banner->TagId);
    EXPECT_EQ(Local().IsCallToArmsOn(), 1);
    int32_t column = 0, row = 0;
    Local().GetCallToArmsTile(&column, &row);
    EXPECT_EQ(column, 4);
    EXPECT_EQ(row, 4);
    ASSERT_EQ(Local().AddThingToHand(1, banner->TagId), 1);
    CObject* second = Object(kPhBanner, local, 9, 9);
    // The call cannot move while its banner is held: tag and tile stay with the first banner, and
    // the new one is killed, so it does not stand on the map without a call.
    Local().SetCallToArms(9, 9, second->TagId);
    EXPECT_EQ(Local().CallToArmsTag, banner->TagId);
    Local().GetCallToArmsTile(&column, &row);
    EXPECT_EQ(column, 4) << "the old call stays";
    EXPECT_LE(second->Health, 0) << "killed";
    // Out of the hand, a move sends the old banner away.
    Local().NumberOfThingsInHand = 0;
    // With the count at 0 the first banner is no longer held, although the test never removes its
    // tag from the array. The move now goes through and the old banner changes to state 20.
    CObject* third = Object(kPhBanner, local, 10, 10);
    Local().SetCallToArms(10, 10, third->TagId);
    EXPECT_EQ(Local().CallToArmsTag, third->TagId);
    EXPECT_EQ(banner->GetState(), 20);
}

TEST_F(PlayerHand, WorkersNeverAnswerTheCallAndCreaturesAnsweringAreNotSentAgain)
{
    CCreature* imp = Creature(kPhImp, local, 3, 3);
    CCreature* warrior = Creature(kPhWarrior, local, 6, 3);
    CCreature* answering = Creature(kPhWarrior, local, 7, 3);
    // Marked by hand as already answering, so a change of its state below would mean that it had
    // been sent a second time.
    answering->Flags |= kCreatureCallToArmsOn;
    const int32_t answeringState = answering->State.CurrentState;
    CObject* banner = Object(kPhBanner, local, 8, 8);
    Local().SetCallToArms(8, 8, banner->TagId);
    EXPECT_EQ(imp->State.CurrentState, 1);
    EXPECT_FALSE(imp->Flags & kCreatureCallToArmsOn);
    EXPECT_TRUE(warrior->Flags & kCreatureCallToArmsOn);
    // The order may still be pending or may already have led to a related state, so 190 itself,
    // 190 in UtilityNewState and any state of its group all count as answering.
    EXPECT_EQ(warrior->State.CurrentState == 190 || warrior->State.UtilityNewState == 190 ||
                  CState::GetGroup(warrior->State.CurrentState) == CState::GetGroup(190),
              true);
    EXPECT_EQ(answering->State.CurrentState, answeringState);
    Local().EndCallToArms();
    EXPECT_EQ(Local().IsCallToArmsOn(), 0);
    EXPECT_EQ(Local().CallToArmsManaTick, 0);
    EXPECT_FALSE(warrior->Flags & kCreatureCallToArmsOn);
    EXPECT_EQ(warrior->State.CurrentState, 1);
}

// The wait is cost over upkeep in seconds, times four ticks: 100 / 20 is 5 seconds or 20 ticks, so
// the charge ends at tick 120. Without a spell record, or with an upkeep of 0, there is no wait
// and the tick is the current turn, 100. The zero must be caught before the division.
TEST_F(PlayerHand, TheChargeWaitsTheSpellsCostOverItsUpkeepInSeconds)
{
    struct Case {
        bool defined;
        int32_t cost;
        uint16_t upkeep;
        int32_t delay;
    };
    for (const Case c : {Case{false, 0, 0, 0}, Case{true, 100, 0, 0}, Case{true, 100, 20, 5 * 4}}) {
        if (c.defined) {
            // The table is filled once and kept for the later cases, so the undefined case has to
            // run first. Ids start at 1, which puts spell 3 in record 2.
            if (world->UmbrexSpellTypes.Used == 0) {
                ASSERT_EQ(world->UmbrexSpellTypes.Allocate(3), 1);
                for (uint8_t id = 1; id <= 3; ++id)
                    world->UmbrexSpellTypes.Records[id - 1].Id = id;
                world->UmbrexSpellTypes.Used = 3;
            }
            UmbrexSpellType& spell = world->UmbrexSpellTypes.Records[2];
            spell.ManaCost = c.cost;
            spell.Upkeep = c.upkeep;
        }
        Local().StartCallToArmsCharge();
        EXPECT_EQ(Local().CallToArmsManaTick, 100 + c.delay) << c.upkeep;
    }
}

TEST_F(PlayerHand, PossessionSwapsAndInfluencesTheCreaturesInSight)
{
    CCreature* possessed = Creature(kPhWarrior, local, 4, 4);
    CCreature* near = Creature(kPhWarrior, local, 6, 4);
    // Set before the possession starts, because SetCreaturePossessed records the gold held at that
    // moment.
    possessed->GoldHeld = 77;
    Local().SetCreaturePossessed(possessed->TagId, 1);
    EXPECT_EQ(Local().CreaturePossessed, possessed->TagId);
    EXPECT_EQ(Local().PossessedCreatureInitialGold, 77);
    possessed->Flags |= kCreaturePossessed;
    // The possessed flag of the creature passed in decides the direction: while it is set the call
    // marks those in sight, and once it is cleared the same call takes the mark away. The flag
    // therefore has to change before each call.
    Local().FlagCreaturesInSight(possessed);
    EXPECT_TRUE(near->Flags2 & kCreatureInfluencedByPossessed);
    possessed->Flags &= ~kCreaturePossessed;
    Local().FlagCreaturesInSight(possessed);
    EXPECT_FALSE(near->Flags2 & kCreatureInfluencedByPossessed);
    Local().SetCreaturePossessed(0, 0);
    EXPECT_EQ(Local().CreaturePossessed, 0);
}

TEST_F(PlayerHand, KilledByAndFreeRangeChickens)
{
    Local().SetKilledByPlayer(enemy, 321);
    EXPECT_EQ(Local().KilledByPlayerId, enemy);
    EXPECT_EQ(Local().GameTickDied, 321);
    // Null is an accepted argument here and is answered with 0.
    EXPECT_EQ(Local().ReleaseFreeRangeChicken(nullptr), 0);
}
