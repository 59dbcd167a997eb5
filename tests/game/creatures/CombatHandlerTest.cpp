// The tables of the combat handlers: the weapon hit pairs by material kind
// and the creature spell conditions.
#include <gtest/gtest.h>

#include "game/creatures/CreatureInstance.h"
#include "game/creatures/CreatureTurnTestSupport.h"
#include "game/creatures/FightTestSupport.h"
#include "game/creatures/InstanceCombatRules.h"
#include "game/creatures/WeaponSounds.h"
#include "game/things/Shot.h"
#include "game/things/ShotTypeData.h"
#include "game/world/CreatureSpellType.h"

namespace {

using namespace creatureturntest;

// An unknown weapon id gives a null entry, which has to be checked before it is dereferenced. An
// unknown material kind instead gives a pair of zeros, as kinds 0 and 8, just outside 1 to 7, show
// below.
TEST(WeaponSounds, PairsFollowTheStoredMaterialOrder)
{
    const WeaponSoundEntry* metal = FindWeaponSound(1);
    ASSERT_NE(metal, nullptr);
    EXPECT_STREQ(metal->BankName, "WEAPON_METAL");
    struct Case {
        int32_t kind;
        uint16_t sample, effect;
    };
    // Kinds 6 and 7 are stored the other way round.
    const Case cases[] = {{1, 276, 0}, {4, 443, 313}, {5, 274, 313}, {6, 274, 0}, {7, 445, 0}, {0, 0, 0}, {8, 0, 0}};
    for (const Case& k : cases) {
        const WeaponHitPair pair = WeaponHitPairFor(*metal, k.kind);
        EXPECT_EQ(pair.Sample, k.sample) << k.kind;
        EXPECT_EQ(pair.Effect, k.effect) << k.kind;
    }
    // The effect depends on the weapon as well as the material: for kind 4, entries 1 and 15 give
    // 313 but entry 2 gives none.
    EXPECT_EQ(WeaponHitPairFor(*FindWeaponSound(2), 4).Effect, 0);
    EXPECT_EQ(WeaponHitPairFor(*FindWeaponSound(15), 4).Effect, 313);
    EXPECT_EQ(FindWeaponSound(4), nullptr);
    EXPECT_EQ(FindWeaponSound(255), nullptr);
}

// Spell ids start at 1 and condition kinds at 0, so in the test below spell n has kind n - 1:
// spell 3 tests kind 2.
class SpellConditions : public CreatureTurnWorld {
protected:
    void SetUp() override
    {
        CreatureTurnWorld::SetUp();
        // Spells 1..7 with condition kinds 0..6 (the record's second byte).
        world->CreatureSpellTypes.Allocate(7);
        for (uint8_t i = 0; i < 7; ++i) {
            CreatureSpellType& s = world->CreatureSpellTypes.Records[i];
            s.Id = uint8_t(i + 1);
            s.Bytes[1] = i;
        }
        // The records are filled in place above, so the count of used ones is set by hand to
        // match.
        world->CreatureSpellTypes.Used = 7;
    }
};

// One creature goes through all the checks and keeps what earlier steps gave it, so the order
// matters: the fight state must come before the checks of spells 4 to 6, and the timers after they
// have passed once.
TEST_F(SpellConditions, EachKindTestsItsOwnCondition)
{
    CCreature* c = Creature(local, Centre(3), Centre(3));
    c->Health = c->GetMaxHealth();
    EXPECT_EQ(IsCreatureSpellUsable(c, 1), 0) << "kind 0 is never usable";
    EXPECT_EQ(IsCreatureSpellUsable(c, 2), 1);
    c->SpeedChangeTimer = 3;
    EXPECT_EQ(IsCreatureSpellUsable(c, 2), 0);
    EXPECT_EQ(IsCreatureSpellUsable(c, 3), 0) << "at full health";
    // One point under half: with a maximum of 100 this is 49, clearly below the limit however the
    // half itself is treated.
    c->Health = c->GetMaxHealth() / 2 - 1;
    EXPECT_EQ(IsCreatureSpellUsable(c, 3), 1);
    // Kinds 3 to 5 need a fight.
    EXPECT_EQ(IsCreatureSpellUsable(c, 4), 0);
    Put(c, 199);
    // The next three checks rest on the state's group, so the test stops here if state 199 is not
    // a fighting one.
    ASSERT_EQ(c->State.GetGroup(), kStateGroupFighting);
    EXPECT_EQ(IsCreatureSpellUsable(c, 4), 1);
    EXPECT_EQ(IsCreatureSpellUsable(c, 5), 1);
    EXPECT_EQ(IsCreatureSpellUsable(c, 6), 1);
    // The creature is still fighting, so the refusals that follow come from the timers. A timer
    // counts as running from 1 up.
    c->ArmourTimer = 1;
    c->InvulnerableTimer = 1;
    c->InvisibleTimer = 1;
    EXPECT_EQ(IsCreatureSpellUsable(c, 4), 0);
    EXPECT_EQ(IsCreatureSpellUsable(c, 5), 0);
    EXPECT_EQ(IsCreatureSpellUsable(c, 6), 0);
    EXPECT_EQ(IsCreatureSpellUsable(c, 7), 0) << "kinds above 5";
    EXPECT_EQ(IsCreatureSpellUsable(c, 99), 0) << "no such spell";
    EXPECT_EQ(IsCreatureSpellUsable(nullptr, 2), 0);
}

// --- The melee blow (17) ---

TEST(MeleeRules, TheAngleBonusCountsWholeTwentiethsAboveFifteen)
{
    struct Case {
        int32_t angle;
        int32_t damage;
    };
    // u = a / 20: 1023 gives 51 (+51 %), 320 gives 16 (+16 %), 300 gives
    // 15 (none); the bonus goes toward zero.
    const Case cases[] = {{1023, -151}, {320, -116}, {300, -100}, {319, -100}, {0, -100}};
    for (const Case& k : cases)
        EXPECT_EQ(combatrules::DamageWithAngleBonus(-100, k.angle), k.damage) << k.angle;
    // 51 % of 7 is 3.57, cut to 3, so the blow is -10; rounding to the nearest would give -11.
    EXPECT_EQ(combatrules::DamageWithAngleBonus(-7, 1023), -10);
    // From the positions: the map direction from victim to attacker. An
    // attacker due south (+y) is at 1024, folded to 1022 (u = 51); due
    // north at 0; due east at 512 (u = 25).
    EXPECT_EQ(combatrules::MeleeAngleBonus(-100, 0, 5000, 0, 0), -151);
    EXPECT_EQ(combatrules::MeleeAngleBonus(-100, 0, -5000, 0, 0), -100);
    EXPECT_EQ(combatrules::MeleeAngleBonus(-100, 5000, 0, 0, 0), -125);
    // Adding 51 % to the lowest value does not fit in 32 bits. It must stay at the limit, as
    // wrapping round could turn the damage into a gain.
    EXPECT_EQ(combatrules::DamageWithAngleBonus(INT32_MIN, 1023), INT32_MIN) << "saturates";
}

TEST(MeleeRules, TheAttackModifiersScaleInTurn)
{
    struct Case {
        int32_t first, second, damage;
    };
    // The second modifier works on the result of the first: 5 makes -150 of -100, and 2 adds 30 %
    // of that, giving -195 and not the -180 of adding both at once. Negative modifiers leave the
    // damage as it is.
    const Case cases[] = {{0, 0, -100}, {5, 0, -150}, {0, 2, -130}, {5, 2, -195}, {-3, -1, -100}};
    for (const Case& k : cases)
        EXPECT_EQ(combatrules::ScaleByAttackModifiers(-100, k.first, k.second), k.damage) << k.first << k.second;
}

// A blow here costs 20 health before any angle bonus and has a recharge of 4 turns. The handler
// returns 1 while the blow is still waiting and 0 once it is over, whether or not it did harm.
class MeleeHandler : public fighttest::FightWorld {
protected:
    static constexpr int32_t kInstanceMelee = 17;
    void SetUp() override
    {
        FightWorld::SetUp();
        CreatureTypeData& type = Type(fighttest::kCategory0);
        type.MeleeDamage = 20;
        type.MeleeRechargeTurns = 4;
        type.MeleeHitEffectId = 1;
    }
    // Starts the blow at the current turn and runs its handler at turn at.
    int32_t Strike(CCreature* attacker, int32_t data1, uint32_t at)
    {
        // One test strikes several times with the same attacker, so what the last blow left is
        // cleared first.
        attacker->ClearInstance();
        EXPECT_EQ(attacker->StartInstance(kInstanceMelee, data1, 0, 0), 1);
        // Set after the instance is started, so that this earlier time is the one the handler
        // reads. A blow run at turn 100 counts as begun at 90, well past the recharge of 4.
        attacker->Instance.StartTime = int32_t(at) - 10;   // the recharge has passed
        SetTurn(at);
        return (attacker->*InstanceTable[kInstanceMelee].Handler)();
    }
};

// With a recharge of 4 the handler waits at 0, 1, 2 and 3 turns after the start and strikes at 4.
TEST_F(MeleeHandler, TheBlowWaitsTheRechargeLessOneThenStrikes)
{
    // The attacker stands due north of its victim: no angle bonus.
    CCreature* attacker = AtPoint(local, Centre(5), Centre(5) - 700, fighttest::kCategory0);
    CCreature* victim = At(enemy, 5, 5);
    const int32_t health = victim->Health;
    ASSERT_EQ(attacker->StartInstance(kInstanceMelee, victim->TagId, 0, 0), 1);
    // Read back from the instance, so the turns below count from the time the handler itself uses.
    const uint32_t start = uint32_t(attacker->Instance.StartTime);
    for (uint32_t turn = start; turn <= start + 3; ++turn) {
        SetTurn(turn);
        EXPECT_EQ((attacker->*InstanceTable[kInstanceMelee].Handler)(), 1) << turn - start;
    }
    EXPECT_EQ(victim->Health, health);
    SetTurn(start + 4);
    EXPECT_EQ((attacker->*InstanceTable[kInstanceMelee].Handler)(), 0);
    EXPECT_EQ(victim->Health, health - 20);
}

TEST_F(MeleeHandler, ABlowFromBehindTheMapDirectionDoesHalfAgain)
{
    // Due south of the victim: the direction 1024 folds to 1022, u = 51.
    CCreature* attacker = AtPoint(local, Centre(5), Centre(5) + 700, fighttest::kCategory0);
    CCreature* victim = At(enemy, 5, 5);
    const int32_t health = victim->Health;
    attacker->Flags |= kCreaturePossessed;   // strikes at once
    EXPECT_EQ(Strike(attacker, victim->TagId, 100), 0);
    // 51 % of 20 is 10.2, cut to 10, so the victim loses 30.
    EXPECT_EQ(victim->Health, health - 30);
}

TEST_F(MeleeHandler, AnInvulnerableVictimTakesNothingButTheBlowEnds)
{
    CCreature* attacker = AtPoint(local, Centre(5), Centre(5) - 700, fighttest::kCategory0);
    CCreature* victim = At(enemy, 5, 5);
    victim->InvulnerableTimer = 10;
    const int32_t health = victim->Health;
    // The handler still returns 0, so an attacker does not stay in its blow because the victim
    // cannot be hurt.
    EXPECT_EQ(Strike(attacker, victim->TagId, 200), 0);
    EXPECT_EQ(victim->Health, health);
}

TEST_F(MeleeHandler, AStaleTargetEndsTheBlowWithoutEffect)
{
    CCreature* attacker = AtPoint(local, Centre(5), Centre(5) - 700, fighttest::kCategory0);
    CCreature* victim = At(enemy, 5, 5);
    const int32_t health = victim->Health;
    ASSERT_EQ(world->ShotTypes.Allocate(2), 1);
    struct Case {
        const char* what;
        int32_t data1;
    };
    // The third case holds the victim's own tag in its low 16 bits: if the value were cut to 16
    // bits before the range check, the blow would land on the victim.
    const Case cases[] = {
        {"no tag", 0},
        {"a tag of no thing", 4000},
        {"a tag beyond 16 bits", 0x10000 + victim->TagId},
        {"a negative value", -int32_t(victim->TagId)},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Strike(attacker, k.data1, 300), 0) << k.what;
        EXPECT_EQ(victim->Health, health) << k.what;
    }
    // A victim that left the map.
    victim->RemoveFromMapWho();
    // The tag still names the same creature here; only its place on the map is gone, and that
    // alone must stop the blow.
    EXPECT_EQ(Strike(attacker, victim->TagId, 300), 0);
    EXPECT_EQ(victim->Health, health);
}

TEST_F(MeleeHandler, TheReaperTakesItsOwnSidesCreatureWhole)
{
    CreatureTypeData& type = Type(fighttest::kCategory0);
    type.TypeFlags |= kCreatureTypeOneShotReaper;
    CCreature* reaper = AtPoint(local, Centre(5), Centre(5) - 700, fighttest::kCategory0);
    CCreature* own = At(local, 5, 5);
    // Set beforehand so that the test can see the reaper's blow take it away again.
    own->Flags |= kCreatureDeadBodyOnDestroy;
    EXPECT_EQ(Strike(reaper, own->TagId, 400), 0);
    EXPECT_EQ(own->IsDead(), 1);
    EXPECT_FALSE(own->Flags & kCreatureDeadBodyOnDestroy);
    EXPECT_EQ(reaper->State.CurrentState, 242);
}

// --- The other handlers ---

class OtherHandler : public fighttest::FightWorld {
protected:
    // Unlike Strike, this starts no instance: it only sets the turn and calls the handler from the
    // table, so each test fills in the instance fields its handler reads.
    int32_t Run(CCreature* c, int32_t instance, uint32_t at)
    {
        SetTurn(at);
        return (c->*InstanceTable[instance].Handler)();
    }
};

TEST_F(OtherHandler, TheWaitsEndAfterTheirTurns)
{
    CCreature* c = At(local, 4, 4);
    struct Case {
        int32_t instance;
        uint32_t lastWaiting;
    };
    // The second number is the last turn after the start that still returns 1: instance 13 waits
    // at 1005 and ends at 1006.
    const Case cases[] = {{13, 5}, {45, 8}, {60, 3}, {61, 1}, {63, 5}};
    for (const Case& k : cases) {
        c->Instance.Clear();
        c->Instance.Type = k.instance;
        c->Instance.StartTime = 1000;
        // Instance 60 moves the creature to its target when it ends, so the target is where it
        // already stands.
        c->Instance.Target = c->Position;
        EXPECT_EQ(Run(c, k.instance, 1000 + k.lastWaiting), 1) << k.instance;
        EXPECT_EQ(Run(c, k.instance, 1001 + k.lastWaiting), 0) << k.instance;
    }
}

TEST_F(OtherHandler, TheJumpHidesTheCreatureAtItsTargetAndTheNextInstanceShowsIt)
{
    CCreature* c = At(local, 4, 4);
    c->Instance.Type = 60;
    c->Instance.StartTime = 50;
    c->Instance.Target = CFixedVector{Centre(9), Centre(7), 0};
    // Instance 60 still waits 3 turns after its start, so 54 - 50 = 4 is the first turn that ends
    // it and makes the jump.
    EXPECT_EQ(Run(c, 60, 54), 0);
    EXPECT_EQ(c->Position.x, Centre(9));
    EXPECT_EQ(c->LastPosition.y, Centre(7));
    EXPECT_FALSE(c->RenderInfo.StateByte & kRenderVisible);
    c->Instance.StartTime = 54;
    // Instance 61 waits 1 turn, so 2 turns after the new start it ends and makes the creature
    // visible again.
    EXPECT_EQ(Run(c, 61, 56), 0);
    EXPECT_TRUE(c->RenderInfo.StateByte & kRenderVisible);
}

TEST_F(OtherHandler, TheKnockDownLastsWhileTheStateDoes)
{
    CCreature* c = At(local, 4, 4);
    c->State.CurrentState = 255;
    EXPECT_EQ(Run(c, 52, 10), 1);
    EXPECT_TRUE(c->RenderInfo.FlagBits & kRenderStopLooping);
    // The handler counts no turns; leaving state 255 is what ends it.
    c->State.CurrentState = 1;
    EXPECT_EQ(Run(c, 52, 11), 0);
}

TEST_F(OtherHandler, TurningTowardsATargetNeedsALiveCreature)
{
    // Half of the 512 between the creature's angle and its target to the east, so one step stops
    // visibly short of the target.
    Type(fighttest::kCategory2).TurnRate = 256;
    CCreature* c = At(local, 4, 4);
    CCreature* other = At(enemy, 8, 4);
    c->Angle = 0;
    c->Instance.Data1 = 0x10000 + other->TagId;
    EXPECT_EQ(Run(c, 40, 10), 1);
    EXPECT_EQ(c->Angle, 0) << "a value beyond 16 bits names nothing";
    c->Instance.Data1 = other->TagId;
    EXPECT_EQ(Run(c, 40, 11), 1);
    EXPECT_EQ(c->Angle, 256) << "a turn-rate step towards 512";
}

TEST_F(OtherHandler, PrayerHealsOnlyWhilePraying)
{
    CCreature* c = At(local, 4, 4);
    EXPECT_EQ(Run(c, 50, 10), 0);
    c->Flags |= kCreaturePraying;
    const int32_t health = c->Health;
    EXPECT_EQ(Run(c, 50, 11), 1);
    // The global values hold no prayer healing yet: it reads 0.
    EXPECT_EQ(c->Health, health);
}

// The effect acts once more than N turns have passed since the start time, then moves the start
// time to the current turn. With N = 4 and a start at 100 it acts at 105, and from there at 110
// and 115.
TEST_F(OtherHandler, ThePerTypeEffectActsMoreThanNTurnsOnThenEveryNPlusOne)
{
    // Type 5 heals its player's creatures by 5 with N = 4.
    CreatureTypeData& healer = Fighter(5, 2);
    (void)healer;
    CCreature* c = At(local, 4, 4, 5);
    CCreature* friendly = At(local, 6, 4);
    CCreature* foe = At(enemy, 8, 4);
    friendly->Health = 50;
    foe->Health = 50;
    c->Instance.Type = 80;
    c->Instance.StartTime = 100;
    std::vector<uint32_t> acted;
    for (uint32_t turn = 100; turn <= 116; ++turn) {
        const int32_t before = friendly->Health;
        EXPECT_EQ(Run(c, 80, turn), 1);
        if (friendly->Health != before) {
            EXPECT_EQ(friendly->Health, before + 5);
            acted.push_back(turn);
        }
    }
    EXPECT_EQ(acted, (std::vector<uint32_t>{105, 110, 115}));
    EXPECT_EQ(foe->Health, 50) << "only its own player's creatures";
    // The start time is that of the last action, not of the instance's beginning; the period is
    // counted from it.
    EXPECT_EQ(c->Instance.StartTime, 115);
}

TEST_F(OtherHandler, ATypeWithoutAnEffectOnlyWaits)
{
    CCreature* c = At(local, 4, 4, fighttest::kWorkerType);   // type 1: no effect
    c->Instance.Type = 80;
    c->Instance.StartTime = 100;
    EXPECT_EQ(Run(c, 80, 200), 1);
    // A hundred turns have passed, yet the start time has not moved, so no action was counted.
    EXPECT_EQ(c->Instance.StartTime, 100);
}

TEST_F(OtherHandler, TortureWithoutAFreeDeviceStopsAndClearsTheInstance)
{
    CCreature* c = At(local, 4, 4);
    c->Instance.Type = 36;
    c->Instance.StartTime = 10;
    // The handler returns 1 even though it has cleared the instance, so the return value alone
    // does not tell that an instance is still set.
    EXPECT_EQ(Run(c, 36, 11), 1);
    EXPECT_EQ(c->Instance.Type, 0) << "cleared: no room gives a device";
}

} // namespace
