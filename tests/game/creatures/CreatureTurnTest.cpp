// A creature's turn (CCreature::Process): the speed of a badly hurt
// creature for one turn, regeneration, the worker's count-down, the
// flying height, the fight record's counters, the footprint counters and
// the pilot's limits.
#include <gtest/gtest.h>

#include "game/creatures/CreatureTurnTestSupport.h"
#include "library/Settings.h"

using namespace creatureturntest;

namespace {

class CreatureTurn : public CreatureTurnWorld {};

} // namespace

TEST_F(CreatureTurn, ABadlyHurtCreatureIsSlowForTheTurnOnlyAndRechargesAtHalfRate)
{
    Type(kSoldier).MovementSpeeds[0] = 1000;
    const struct {
        int32_t health;   // of 100
        bool slowed;
    } cases[] = {{19, true}, {20, false}, {100, false}};
    for (const auto& k : cases) {
        CCreature* c = Creature(local, Centre(3), Centre(3));
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->GetSpeed(), 1000);
        c->Health = k.health;
        c->TimeLastFiredSpell[1] = 50;
        c->TimeLastUsedMelee = 60;
        const bool odd = (Turn() & 1) != 0;
        c->Process();
        EXPECT_EQ(c->GetSpeed(), 1000) << k.health << ": the base speed is back at the turn's end";
        EXPECT_EQ(c->Pilot.max_speed, 1000 * 16) << "the pilot's limit follows the speed";
        const int32_t grown = k.slowed && odd ? 1 : 0;
        EXPECT_EQ(c->TimeLastFiredSpell[1], 50 + grown) << k.health;
        EXPECT_EQ(c->TimeLastUsedMelee, 60 + grown) << k.health;
        driver->RunTurn();
    }
}

TEST_F(CreatureTurn, ACreatureOnItsOwnFloorRegeneratesUpToItsMaximum)
{
    Type(kSoldier).RegenerationRate = 3;
    const struct {
        int32_t health;
        bool ownFloor;
        int32_t after;
    } cases[] = {
        {100, true, 100},   // full: no change at all
        {90, true, 93},
        {99, true, 100},    // cut to the maximum
        {90, false, 90},    // another player's floor
    };
    for (const auto& k : cases) {
        CCreature* c = Creature(local, Centre(4), Centre(4));
        world->Map.GetMapElement(4, 4)->OwnerWord = k.ownFloor ? local : enemy;
        c->Health = k.health;
        c->ModifyingPlayerId = 0;
        c->Process();
        EXPECT_EQ(c->Health, k.after) << k.health << (k.ownFloor ? " own" : " foreign");
        things().DestroyThing(c);
    }
}

TEST_F(CreatureTurn, ACountingDownWorkerDiesAfterFiveSecondsUnlessItsPlayerCanPay)
{
    turnWorld->countDownSpell.Value226 = 50;   // the spell's mana cost
    const struct {
        int32_t mana;
        int32_t startedAgo;   // turns
        bool alive;
        bool stillCounting;
    } cases[] = {
        {50, 30, true, false},    // enough mana: the count-down ends
        {49, 19, true, true},     // not yet five seconds
        {49, 20, false, true},    // five seconds at four turns a second
    };
    driver->Run(40);
    for (const auto& k : cases) {
        player(local)->CurrentMana = k.mana;
        CCreature* c = Creature(local, Centre(5), Centre(5), 0, kWorker);
        c->CountDownStartTick = int32_t(Turn()) - k.startedAgo;
        c->Process();
        EXPECT_EQ(c->IsDead() == 0, k.alive) << k.mana << " " << k.startedAgo;
        EXPECT_EQ(c->CountDownStartTick != 0, k.stillCounting) << k.mana << " " << k.startedAgo;
        things().DestroyThing(c);
    }
}

TEST_F(CreatureTurn, AFlyerClimbsTowardsItsCruisingHeightThenBobs)
{
    CCreature* c = Creature(local, Centre(6), Centre(6), 0, kFlyer);
    const int32_t cruise = (8192 - c->GetHeight()) / 2;
    const struct {
        int32_t z;
        int32_t floor;
        int16_t modifier;
        bool movingUp;
        int32_t expectedZ;
        int16_t expectedModifier;
        bool expectedUp;
    } cases[] = {
        {cruise - 1000, 0, 0, true, cruise - 880, 0, true},      // 1000 below: up 120
        {cruise + 1000, 0, 0, true, cruise + 880, 0, true},      // 1000 above: down 120
        {cruise - 300, 0, 0, true, cruise - 180, 120, true},     // close: the bob, up
        {cruise, 0, 361, true, cruise - 120, 241, false},        // the bob turns down above 360
        {cruise, 0, -361, false, cruise + 120, -241, true},      // and up below -360
        {cruise - 1000, 3000, 0, true, cruise - 880, 120, true}, // a walker below: the bob
    };
    for (const auto& k : cases) {
        c->Position.z = k.z;
        c->FlyingHeightModifier = k.modifier;
        c->Flags = k.movingUp ? (c->Flags | kCreatureFlyingCreatureMovingUp) : (c->Flags & ~kCreatureFlyingCreatureMovingUp);
        EXPECT_EQ(c->StepFlyingHeight(k.floor), k.expectedZ) << k.z << " " << k.modifier;
        EXPECT_EQ(c->FlyingHeightModifier, k.expectedModifier) << k.z << " " << k.modifier;
        EXPECT_EQ((c->Flags & kCreatureFlyingCreatureMovingUp) != 0, k.expectedUp) << k.z << " " << k.modifier;
    }
    // Under a walker taller than where it would go, it is lifted over it.
    c->Position.z = 0;
    c->FlyingHeightModifier = 0;
    EXPECT_EQ(c->StepFlyingHeight(7000), 8192 - c->GetHeight());
}

TEST_F(CreatureTurn, TheFightRecordsCountersRunDown)
{
    CCreature* c = Creature(local, Centre(7), Centre(7));
    CCreature* other = Creature(enemy, Centre(9), Centre(9));
    c->Fight.AvoidCreature = other->TagId;
    c->Fight.AvoidCounter = 2;
    c->Fight.RetreatingCreature = other->TagId;
    c->Fight.AvoidRetreatersCounter = 58;
    c->Fight.CreatureRetreatingCounter = 3;
    c->Process();
    EXPECT_EQ(c->Fight.AvoidCounter, 1);
    EXPECT_EQ(c->Fight.AvoidCreature, other->TagId);
    EXPECT_EQ(c->Fight.AvoidRetreatersCounter, 59);
    c->Process();
    EXPECT_EQ(c->Fight.AvoidCounter, 0);
    EXPECT_EQ(c->Fight.AvoidCreature, 0) << "forgotten when the counter reaches 0";
    EXPECT_EQ(c->Fight.RetreatingCreature, 0) << "given up at 60";
    EXPECT_EQ(c->Fight.CreatureRetreatingCounter, 0);
    EXPECT_EQ(c->Fight.AvoidRetreatersCounter, 0);
}

TEST_F(CreatureTurn, FootprintCountersRunWhateverTheDetailLevel)
{
    const int32_t saved = GetSettings().Video.MachineSpecLevel;
    for (const int32_t detail : {0, 4}) {
        GetSettings().Video.MachineSpecLevel = detail;
        CCreature* c = Creature(local, Centre(8), Centre(8));
        c->NBloodFootprints = 3;
        c->NWaterFootprints = 5;
        c->Process();
        EXPECT_EQ(c->NBloodFootprints, 2) << detail;
        EXPECT_EQ(c->NWaterFootprints, 5) << detail << ": blood first";
        c->Position.z = c->FloorHeight + 4096;   // in the air: both cleared
        c->Process();
        EXPECT_EQ(c->NBloodFootprints, 0) << detail;
        EXPECT_EQ(c->NWaterFootprints, 0) << detail;
        things().DestroyThing(c);
    }
    GetSettings().Video.MachineSpecLevel = saved;
}

TEST_F(CreatureTurn, APilotTakesItsLimitsFromTheCreature)
{
    Type(kSoldier).MovementSpeeds[0] = 700;
    CCreature* c = Creature(local, Centre(2), Centre(2));
    EXPECT_EQ(c->Pilot.max_speed, 700 * 16);
    EXPECT_EQ(c->Pilot.radius, 300 * 16) << "half of the 600 width";
    EXPECT_EQ(c->Pilot.vel, (SteerVector{0, 0}));
    c->SetSpeed(5000);
    EXPECT_EQ(c->Pilot.max_speed, 4095 * 16) << "the speed is at most 4095";
    c->Flags |= kCreatureIgnoringDoorsBit | kCreatureIgnoringLockedRegionBit | kCreatureCheckingAllDoorsBit;
    c->StopNavigation();
    EXPECT_EQ(c->Flags & (kCreatureIgnoringDoorsBit | kCreatureIgnoringLockedRegionBit), 0u);
    EXPECT_EQ(c->Pilot.vel, (SteerVector{0, 0}));
}

TEST_F(CreatureTurn, AHandHeldCreatureGrowsAngryOnceASecondAfterTwentySeconds)
{
    Type(kSoldier).Property115 = 300;
    Type(kSoldier).UnhappyThreshold = 32767;
    driver->Run(200);
    while (Turn() % 4 != 0)
        driver->RunTurn();
    CCreature* c = Creature(local, Centre(3), Centre(3));
    c->Flags |= kCreatureInHand;
    const int32_t tps = 4;
    for (const int32_t ago : {20 * tps, 20 * tps + 1}) {
        c->State.Anger.ClearAll();
        c->PickupTick = int32_t(Turn()) - ago;
        c->Process();
        EXPECT_EQ(c->State.Anger.Get(5), ago > 20 * tps ? 300 : 0) << ago << ": only once the turn is later";
    }
}

TEST_F(CreatureTurn, AFrightenedCreatureLooksForAWayFromAThingButNotFromACreature)
{
    Type(kSoldier).FearThreshold = 10;
    CEffectGenerator* thing = Generator(1, 7, 5, 1, 1);
    CCreature* other = Creature(enemy, Centre(8), Centre(8));
    const struct {
        uint16_t threat;
        uint16_t fear;
        bool draws;
        bool cleared;
    } cases[] = {
        {thing->TagId, 11, true, true},     // a thing two tiles off: the flee point is drawn
        {other->TagId, 11, false, true},    // a creature: no flee point, still forgotten
        {thing->TagId, 10, false, true},    // not above the threshold: forgotten all the same
        {4000, 11, false, false},           // a tag of nothing is left as it is
    };
    player(local)->SetDungeonHeartPosition(15, 15);   // ten tiles from home: the fear counts in full
    for (const auto& k : cases) {
        CCreature* c = Creature(local, Centre(5), Centre(5));
        Put(c, 50);   // a state that draws nothing of its own
        c->Flags2 |= kCreatureIsAttackable;
        c->Fight.TempFear = k.fear;   // the turn's threat step makes it the current fear
        c->Fight.ThreatThing = k.threat;
        c->Fight.ThreatThingThreshold = 5;
        const uint32_t seed = Seed();
        c->Process();
        EXPECT_EQ(Seed() != seed, k.draws) << k.threat << " " << k.fear;
        EXPECT_EQ(c->Fight.ThreatThing == 0, k.cleared) << k.threat << " " << k.fear;
        things().DestroyThing(c);
    }
}

TEST_F(CreatureTurn, ABadlyHurtWalkerCoversAFifthOfItsWayInTheTurn)
{
    Type(kSoldier).MovementSpeeds[0] = 1000;
    Type(kSoldier).TurnRate = 1024;
    int32_t steer = -1;
    for (int32_t id = 1; id < kCreatureStateCount && steer < 0; ++id)
        if ((StateTable[id].Flags & kStateFlagSteer) && StateTable[id].Handler == &CState::spDoNothing)
            steer = id;
    ASSERT_GE(steer, 0);
    // World units along x in the first turn from rest: the speed limit and
    // the steering force both scale with the turn's speed.
    int32_t walked[2] = {};
    const int32_t healths[2] = {100, 19};
    for (int32_t i = 0; i < 2; ++i) {
        CCreature* c = Creature(local, Centre(2), Centre(8));
        Put(c, steer);
        c->Health = healths[i];
        ASSERT_EQ(c->Pilot.PlanPathTo(c, CFixedVector{Centre(13), Centre(8), 0}, 0), 1);
        const int32_t x = c->Position.x;
        c->Process();
        walked[i] = c->Position.x - x;
        EXPECT_EQ(c->GetSpeed(), 1000) << healths[i] << ": the base speed again after the turn";
        things().DestroyThing(c);
    }
    EXPECT_GT(walked[0], 0);
    EXPECT_NEAR(walked[1] * 5, walked[0], 10) << walked[0] << " and " << walked[1];
}
