// The fight record: attacker lists, registering and leaving a target,
// availability, the per-turn fight check's cadence, the answer to a new
// attacker and the recharges.
#include <array>

#include "game/creatures/FightTestSupport.h"

using namespace fighttest;

namespace {

// Checks both ends of an attack: the attacker's Attacking tag and attack type, and the target's
// melee and ranged lists. Tests fill the record by hand and then call the method under test, so it
// starts from known values. FightWorld::SetUp puts the turn at 100, and creatures from At stand
// still because their LastPosition equals their Position.
class FightRecordTest : public FightWorld {};

// A tag of 0 means a free place. The result runs from 0 to 16, and a tag standing in both lists
// counts twice.
int32_t Occupied(const CCreature& c)
{
    int32_t n = 0;
    for (int32_t i = 0; i < 8; ++i)
        n += (c.Fight.MeleeAttackers[i] != 0) + (c.Fight.RangeAttackers[i] != 0);
    return n;
}

} // namespace

TEST_F(FightRecordTest, ANinthMeleeAttackerIsRefusedAndSixteenMakeTheTargetUnattackable)
{
    CCreature* target = At(local, 5, 5);
    // The second argument picks the list: 1 is melee, 0 is ranged. The tags are plain numbers,
    // accepted although the test makes no creatures for them.
    for (uint16_t i = 0; i < 8; ++i)
        ASSERT_EQ(target->AddAttacker(uint16_t(100 + i), 1), 1);
    EXPECT_EQ(target->AddAttacker(200, 1), 0) << "the ninth melee attacker";
    EXPECT_TRUE(target->Flags2 & kCreatureIsAttackable) << "the ranged places are still free";
    for (uint16_t i = 0; i < 8; ++i)
        ASSERT_EQ(target->AddAttacker(uint16_t(300 + i), 0), 1);
    EXPECT_FALSE(target->Flags2 & kCreatureIsAttackable);
    // 304 was the fifth ranged tag, so place 4 becomes empty. The hole stays open, with no later
    // tag moved into it, and 16 - 1 = 15 places remain taken.
    target->RemoveAttacker(304);
    EXPECT_EQ(target->Fight.RangeAttackers[4], 0);
    EXPECT_EQ(Occupied(*target), 15);
}

TEST_F(FightRecordTest, ARangedAttackerFindingTheRangedListFullClosesInAndGivesUpWhenBothAreFull)
{
    CCreature* target = At(enemy, 5, 5);
    CCreature* attacker = At(local, 7, 5);
    for (uint16_t i = 0; i < 8; ++i)
        target->Fight.RangeAttackers[i] = uint16_t(100 + i);
    attacker->Fight.Attacking = target->TagId;
    attacker->Fight.SetAttackType(CCreature::kAttackRangedCreature);
    // EngageTarget works from the target and the attack type in the record, so both are set before
    // it. With no ranged place left it takes melee place 0 and changes the attack type to match.
    attacker->EngageTarget();
    EXPECT_EQ(attacker->Fight.GetAttackType(), CCreature::kAttackMeleeCreature);
    EXPECT_EQ(target->Fight.MeleeAttackers[0], attacker->TagId);
    EXPECT_EQ(attacker->State.CurrentState, 199);
    // (600 + 600 / 2)^2 >> 12
    EXPECT_EQ(attacker->Fight.AttackRangeSquared, 900 * 900 >> 12);

    CCreature* late = At(local, 3, 5);
    for (uint16_t i = 1; i < 8; ++i)
        target->Fight.MeleeAttackers[i] = uint16_t(200 + i);
    late->Fight.Attacking = target->TagId;
    late->Fight.SetAttackType(CCreature::kAttackRangedCreature);
    late->EngageTarget();
    // Melee was full too, place 0 being held by the first attacker. The type has to go back to
    // ranged after the failed attempt, and target and state are reset with it.
    EXPECT_EQ(late->Fight.Attacking, 0);
    EXPECT_EQ(late->Fight.GetAttackType(), CCreature::kAttackRangedCreature) << "restored";
    EXPECT_EQ(late->State.CurrentState, kCreatureStateIdle);
}

TEST_F(FightRecordTest, StoppingLeavingAndClearingKeepBothSidesOfEveryAttackConsistent)
{
    CCreature* target = At(enemy, 5, 5);
    CCreature* a = At(local, 6, 5);
    CCreature* b = At(local, 4, 5);
    for (CCreature* c : {a, b}) {
        c->Fight.Attacking = target->TagId;
        c->Fight.SetAttackType(CCreature::kAttackMeleeCreature);
        c->EngageTarget();
    }
    ASSERT_EQ(Occupied(*target), 2);
    a->StopAttacking();
    EXPECT_EQ(a->Fight.Attacking, 0);
    EXPECT_EQ(Occupied(*target), 1);

    target->Pilot.is_blocker = 1;
    target->Pilot.ignore_blocker = 1;
    // Zero health goes with the kAttackTargetDied checked below; the ForgetTarget test shows that
    // a target with health left gives no such mark.
    target->Health = 0;
    target->LeaveFight();
    EXPECT_EQ(Occupied(*target), 0);
    EXPECT_EQ(b->Fight.Attacking, 0);
    EXPECT_EQ(b->Fight.GetAttackType(), CCreature::kAttackTargetDied) << "the target died under it";
    EXPECT_EQ(target->Pilot.is_blocker, 0);
    EXPECT_EQ(target->Pilot.ignore_blocker, 0);
}

TEST_F(FightRecordTest, ADoorAttackIsInNoAttackerList)
{
    CCreature* attacker = At(local, 5, 5);
    CCreature* bystander = At(enemy, 6, 5);
    attacker->Fight.Attacking = bystander->TagId;   // a tag whose lists must not change
    attacker->Fight.SetAttackType(CCreature::kAttackMeleeThing);
    // Planted by hand, so a StopAttacking that took the attacker off the lists whatever the attack
    // type would fail here.
    bystander->Fight.MeleeAttackers[0] = attacker->TagId;
    attacker->StopAttacking();
    EXPECT_EQ(bystander->Fight.MeleeAttackers[0], attacker->TagId) << "type 4 removes nothing";
}

TEST_F(FightRecordTest, ForgettingAReleasedTargetMarksItDeadOnlyWhenItsHealthIsGone)
{
    CCreature* target = At(enemy, 5, 5);
    CCreature* attacker = At(local, 6, 5);
    attacker->Fight.Attacking = target->TagId;
    attacker->ForgetTarget(uint16_t(target->TagId + 1));
    EXPECT_EQ(attacker->Fight.Attacking, target->TagId) << "another tag changes nothing";
    attacker->ForgetTarget(target->TagId);
    EXPECT_EQ(attacker->Fight.Attacking, 0);
    EXPECT_NE(attacker->Fight.GetAttackType(), CCreature::kAttackTargetDied);
    // The call before cleared Attacking. It has to name the target again, or ForgetTarget would
    // ignore the tag as it did the first one.
    attacker->Fight.Attacking = target->TagId;
    target->Health = 0;
    attacker->ForgetTarget(target->TagId);
    EXPECT_EQ(attacker->Fight.GetAttackType(), CCreature::kAttackTargetDied);
}

TEST_F(FightRecordTest, AStandingCreatureSearchesEveryTenthCallAWorkerEveryFourthAMovingOneEveryCall)
{
    struct Case {
        const char* name;
        uint8_t type;
        bool moves;
        std::vector<int32_t> searches;   // calls (1..20) on which the counter went back to 0
    };
    const Case cases[] = {
        {"standing fighter", kCategory2, false, {10, 20}},
        {"standing worker", kWorkerType, false, {4, 8, 12, 16, 20}},
        {"moving fighter", kCategory2, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const Case& test : cases) {
        CCreature* c = At(local, 8, 8, test.type);
        c->Flags &= ~kCreatureFightProcessCounter;   // a new creature's counter is spread by its tag
        std::vector<int32_t> searched;
        for (int32_t call = 1; call <= 20; ++call) {
            // Standing or moving is judged by LastPosition against Position. The creature stays on
            // its tile; putting LastPosition a tile back before each call makes it count as
            // moving.
            if (test.moves)
                c->LastPosition.x = c->Position.x - kTile;
            EXPECT_EQ(c->ProcessFight(), 0) << test.name << ": nobody to fight";
            // A counter at 0 after the call marks a search. For the worker it is nonzero after
            // calls 1 to 3 and 0 again after call 4.
            if (c->GetFightProcessCounter() == 0)
                searched.push_back(call);
        }
        EXPECT_EQ(searched, test.searches) << test.name;
        c->Destroy();
    }
}

TEST_F(FightRecordTest, OutsideTheCallToArmsRadiusACreatureIsAvailableOnlyWhenForced)
{
    CPlayer* owner = player(local);
    owner->PlayerFlags |= CPlayer::kFlagCallToArmsOn;
    owner->CallToArmsPosition[0] = 5;   // the call-to-arms tile
    owner->CallToArmsPosition[1] = 5;
    SetVariable(182, 3);
    struct Case {
        int32_t tileX;
        int32_t available;
        int32_t forced;
    };
    // 3 tiles: 9 x 4096 is not greater than the radius squared; 4 tiles is.
    for (const Case& test : {Case{8, 1, 1}, Case{9, 0, 1}, Case{5, 1, 1}}) {
        CCreature* c = At(local, test.tileX, 5);
        EXPECT_EQ(c->IsAvailableToFight(0), test.available) << test.tileX;
        EXPECT_EQ(c->IsAvailableToFight(1), test.forced) << test.tileX;
        c->Destroy();
    }
    // Tile 12, 12 is 7 tiles off on both axes, far outside the radius, so the 1 below depends on
    // the flag being off.
    owner->PlayerFlags &= ~CPlayer::kFlagCallToArmsOn;
    CCreature* c = At(local, 12, 12);
    EXPECT_EQ(c->IsAvailableToFight(0), 1);
    c->FreezeTimer = 5;
    EXPECT_EQ(c->IsAvailableToFight(1), 0) << "frozen, even when forced";
}

TEST_F(FightRecordTest, AFightingCreatureKeepsItsTargetWhileThatHasFewerThanTwoAttackers)
{
    CCreature* victim = At(local, 5, 5);
    CCreature* first = At(enemy, 6, 5);
    CCreature* second = At(enemy, 4, 5);
    victim->Fight.Attacking = first->TagId;
    victim->Fight.SetAttackType(CCreature::kAttackMeleeCreature);
    victim->EngageTarget();
    ASSERT_EQ(victim->State.GetGroup(), kStateGroupFighting);
    victim->RespondToAttack(second->TagId, 1);
    EXPECT_EQ(victim->Fight.Attacking, first->TagId) << "one attacker on its target";

    // One melee and one ranged attacker make two, so both lists count, and the empty places before
    // place 3 don't end the count.
    first->Fight.RangeAttackers[3] = At(local, 7, 7)->TagId;   // a second one
    victim->RespondToAttack(second->TagId, 1);
    EXPECT_EQ(victim->Fight.Attacking, second->TagId);
    EXPECT_EQ(victim->Fight.GetAttackType(), CCreature::kAttackMeleeCreature);
    EXPECT_EQ(second->Fight.MeleeAttackers[0], victim->TagId);
    // Without this removal a place would stay taken by a creature that fights elsewhere.
    EXPECT_EQ(first->Fight.MeleeAttackers[0], 0) << "it left the first target's list";
}

TEST_F(FightRecordTest, RechargesCountFromTheLastUseAndANegativeWorkRateCountsAsOne)
{
    // The fourth value is the recharge time of 8 turns. SetSpells numbers spells from 1, so this
    // one has id 1, which slot 0 of the type then names.
    SetSpells({{1u, 8192, 0, 8}});
    Type(kCategory2).SpellSlots[0].SpellId = 1;
    Type(kCategory2).PossessedWorkRate = 8;
    CCreature* c = At(local, 5, 5);
    // With 4096 here and no enhancement the spell's recharge is the plain 8 turns, which the sums
    // below rely on.
    c->WorkModifier = 4096;
    c->WorkEnhancement = 0;
    EXPECT_EQ(c->IsSpellReady(0), 1) << "never used";
    EXPECT_EQ(c->IsSpellReady(1), 0) << "no spell in the slot";
    EXPECT_EQ(c->IsMeleeReady(), 1);
    c->TimeLastFiredSpell[0] = 95;
    c->TimeLastUsedMelee = 95;
    EXPECT_EQ(c->IsSpellReady(0), 0) << "95 + 8 is not before 100";
    EXPECT_EQ(c->GetSpellRechargePercent(0), 5 * 100 / 8);
    // 95 + 8 = 103 must lie before the current turn, so 104 is the first turn on which the spell
    // is ready.
    SetTurn(104);
    EXPECT_EQ(c->IsSpellReady(0), 1);
    EXPECT_EQ(c->IsMeleeReady(), 1);
    EXPECT_EQ(c->GetMeleeRechargePercent(), 100);
    // 9 turns have passed since turn 95, so a plain recharge of 8 would be over; the two answers
    // of 0 show a longer one.
    c->WorkModifier = -4096;
    EXPECT_EQ(c->IsSpellReady(0), 0) << "a rate below 1 counts as 1: the recharge is long, not a division by 0";
    EXPECT_EQ(c->IsMeleeReady(), 0);
}

TEST_F(FightRecordTest, AnOrderedAttackIsSetAndDroppedWithItsTarget)
{
    CCreature* c = At(local, 5, 5);
    CCreature* target = At(enemy, 6, 5);
    c->AttackSpecificCreature(target->TagId);
    EXPECT_TRUE(c->Flags & kCreatureAttackAbnormalTargets);
    EXPECT_EQ(c->AttackTarget, target->TagId);
    // The order and the fight record are separate fields, so both are filled: StopAttacking has to
    // undo the flag, AttackTarget and the place in the target's list.
    c->Fight.Attacking = target->TagId;
    c->Fight.SetAttackType(CCreature::kAttackMeleeCreature);
    target->Fight.MeleeAttackers[0] = c->TagId;
    c->StopAttacking();
    EXPECT_FALSE(c->Flags & kCreatureAttackAbnormalTargets);
    EXPECT_EQ(c->AttackTarget, 0);
    EXPECT_EQ(target->Fight.MeleeAttackers[0], 0);
    CFixedVector mid;
    c->Fight.Attacking = target->TagId;
    c->GetFightMidpoint(mid);
    EXPECT_EQ(mid.x, (Centre(5) + Centre(6)) / 2);
}

TEST_F(FightRecordTest, SavedTagsThatNameNoLiveCreatureAreNeverUsedAsOne)
{
    // A saved game may hold any tag: a player's, another kind of thing's, a
    // free one.
    CCreature* c = At(local, 5, 5);
    CEffectGenerator* generator = Generator(1, 8, 8);
    const uint16_t wrong[] = {enemy, generator->TagId, 4000, 0};
    for (uint16_t tag : wrong) {
        c->Fight.Attacking = tag;
        c->Fight.SetAttackType(CCreature::kAttackMeleeCreature);
        for (int32_t i = 0; i < 8; ++i)
            c->Fight.MeleeAttackers[i] = c->Fight.RangeAttackers[i] = tag;
        c->Fight.AvoidCreature = tag;
        // SpreadThreat gives nothing to check here; it has to get through sixteen list places and
        // a target that name no creature.
        c->SpreadThreat();
        EXPECT_EQ(c->IsAttackedByNonWorker(), 0) << tag;
        EXPECT_EQ(c->ChooseAmongAttackers(), 0) << tag;
        if (tag != generator->TagId) {
            EXPECT_EQ(c->IsTargetInRange(), 0) << tag;
        }
        EXPECT_EQ(c->GetAvoidCreaturePilot(), nullptr) << tag;
        // State 200 can be entered with a bad target, so spFighting has to cope with one. Its
        // result is left open.
        EXPECT_EQ(c->SetState(200), 1);
        c->State.spFighting();
        c->SetState(kCreatureStateIdle);
        c->ClearAttackerLists();
        EXPECT_EQ(c->Fight.MeleeAttackers[0], 0) << tag;
        c->StopAttacking();
        EXPECT_EQ(c->Fight.Attacking, 0) << tag;
    }
    EXPECT_EQ(c->State.StartFollowingPossessed(enemy), 0);
    EXPECT_EQ(c->State.StartFollowingPossessed(generator->TagId), 0);
}
