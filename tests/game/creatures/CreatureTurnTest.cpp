// A creature's turn (CCreature::Process): the speed of a badly hurt
// creature for one turn, regeneration, the worker's count-down, the
// flying height, the fight record's counters, the footprint counters, the
// pilot's limits and the gold a worker picks up.
#include <gtest/gtest.h>

#include "game/creatures/CreatureTurnTestSupport.h"
#include "game/things/Object.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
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

TEST_F(CreatureTurn, AWorkerPicksUpGoldUpToItsMaximumAndNoMore)
{
    world->AddObjectType(1);   // gold
    Type(kWorker).MaxGold = 500;
    auto pile = [&](int32_t column, int32_t gold) {
        CObject* object = nullptr;
        EXPECT_EQ(things().CreateObject(1, NeutralPlayerId, {Centre(column), Centre(6), 0}, &object), 1);
        if (object)
            object->GoldHeld = gold;
        return object;
    };
    // The worker's maximum at its level, as the turn scales it: a worker
    // without gold empties a larger pile down to what it can carry.
    CObject* big = pile(6, 1000000);
    CCreature* probe = Creature(local, Centre(6), Centre(6), 0, kWorker);
    probe->Process();
    const int32_t maxGold = probe->GoldHeld;
    ASSERT_GT(maxGold, 0);
    EXPECT_EQ(int32_t(big->GoldHeld), 1000000 - maxGold);
    things().DestroyThing(probe);
    things().DestroyThing(big);

    const struct {
        int32_t held;
        int32_t pile;
        int32_t heldAfter;
        int32_t pileAfter;   // -1: the emptied pile is gone
    } cases[] = {
        {maxGold - 1, 100, maxGold, 99},   // one short of the maximum: takes one coin
        {maxGold, 100, maxGold, 100},      // full: the pile stays as it is
        {0, 100, 100, -1},                 // the whole pile, which goes
    };
    int32_t column = 8;
    for (const auto& k : cases) {
        CObject* gold = pile(column, k.pile);
        const uint16_t goldTag = gold->TagId;
        CCreature* c = Creature(local, Centre(column), Centre(6), 0, kWorker);
        c->GoldHeld = k.held;
        c->Process();
        things().ProcessTurn();   // the sweep removes what was killed
        EXPECT_EQ(c->GoldHeld, k.heldAfter) << k.held;
        if (k.pileAfter < 0)
            EXPECT_FALSE(IsTagAlive(goldTag)) << k.held;
        else
            EXPECT_EQ(int32_t(gold->GoldHeld), k.pileAfter) << k.held;
        things().DestroyThing(c);
        if (IsTagAlive(goldTag))
            things().DestroyThing(gold);
        column += 2;
    }
}

// A creature that comes onto a tile whose flag byte has bit 5 (the map's
// settled bit, read here as the objective flag) enters its objective tile
// once and reaches the objective that names it; a type that reveals traps
// shows the hidden traps of its enemies on the 3 x 3 tiles round it.
TEST_F(CreatureTurn, ANewTileShowsTheObjectiveFlagAndHiddenEnemyTraps)
{
    world->Map.GetMapElement(4, 4)->FlagByte |= kTileObjective;
    world->Map.GetMapElement(8, 8)->FlagByte &= uint8_t(~kTileObjective);
    CCreature* c = Creature(local, Centre(4), Centre(4));
    CCreature* other = Creature(local, Centre(8), Centre(8));
    world->SetLevelObjective(2, c->TagId, 1);
    world->SetLevelObjective(3, other->TagId, 1);
    for (CCreature* k : {c, other}) {
        k->LastPosition = k->Position;
        k->LastPosition.x -= 4096;   // it came from the tile to the west
        k->Process();
    }
    EXPECT_NE(c->Flags2 & kCreatureEnteredObjectiveTile, 0u);
    EXPECT_EQ(world->GetLevelObjective(2)->Reached, 1);
    EXPECT_EQ(other->Flags2 & kCreatureEnteredObjectiveTile, 0u) << "an unflagged tile";
    EXPECT_EQ(world->GetLevelObjective(3)->Reached, 0);

    constexpr uint8_t kTrapType = 3;
    world->TrapTypes.Allocate(1);
    world->TrapTypes.Records[0].TypeId = kTrapType;
    world->TrapTypes.Records[0].MaxHealth = 100;
    world->TrapTypes.Used = 1;
    auto hidden = [&](uint16_t owner, int32_t x, int32_t y) {
        CTrap* trap = nullptr;
        EXPECT_EQ(things().CreateTrap(kTrapType, owner, CFixedVector{Centre(x), Centre(y), 0}, &trap), 1);
        trap->SetInvisible(1);
        return trap;
    };
    CTrap* near = hidden(enemy, 11, 9);
    CTrap* own = hidden(local, 9, 10);
    CTrap* far = hidden(enemy, 12, 10);
    struct Case {
        bool reveals;
        bool shown;
    };
    for (const Case& k : {Case{false, false}, Case{true, true}}) {
        Type(kSoldier).TypeFlags = k.reveals ? kCreatureTypeRevealsTraps : 0u;
        CCreature* seer = Creature(local, Centre(10), Centre(10));
        seer->LastPosition = seer->Position;
        seer->LastPosition.y += 4096;
        seer->Process();
        EXPECT_EQ(near->IsInvisible() == 0, k.shown);
        if (k.shown) {
            EXPECT_EQ(seer->GetFightProcessCounter(), 10u);
        }
        things().DestroyThing(seer);
    }
    EXPECT_EQ(own->IsInvisible(), 1) << "its own side's trap";
    EXPECT_EQ(far->IsInvisible(), 1) << "two tiles away";
    Type(kSoldier).TypeFlags = 0;
}
