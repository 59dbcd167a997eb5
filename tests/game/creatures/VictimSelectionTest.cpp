// Victim selection: the category scores, incompatibility, the worker's one
// tile, the category-0 rule away from home, the support spell's
// precedence, the final distance check and being surrounded.
#include <array>
#include <climits>

#include "game/creatures/FightTestSupport.h"
#include "game/things/DeadBody.h"
#include "game/things/ShotTypeData.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"

using namespace fighttest;

namespace {

// Places creatures, traps and bodies at chosen tiles, then asks a searcher for its victim, either
// through one category's search, which returns a tag, or through SelectAVictim, which also engages
// the target and fills the Fight fields. Distances are squared and shifted right by 12, so n tiles
// come to n x n x 4096: one tile is 4096, three are 36864. The tests set type flags, spell slots
// and attacker lists by hand before the search, because the scores are read from them.
class VictimTest : public FightWorld {
protected:
    void SetUp() override
    {
        FightWorld::SetUp();
        // The two hearts stand in opposite corners, so a tile's coordinates decide whether it is
        // near home: (1, 1) is for the local player, (10, 10) is not. The base set-up has to run
        // first, as it makes the players.
        player(local)->SetDungeonHeartPosition(0, 0);
        player(enemy)->SetDungeonHeartPosition(15, 15);
    }
    // Fills n places of a candidate's lists with live attackers of a type.
    void Attackers(CCreature* target, int32_t n, uint8_t type)
    {
        // Writes the tags straight into places 0 to n - 1 without starting an attack. The
        // attackers are real creatures, so their tags resolve, and they belong to the searcher's
        // own side, so they are no candidates themselves.
        for (int32_t i = 0; i < n; ++i)
            target->Fight.MeleeAttackers[i] = At(local, 15, 0, type)->TagId;
    }
};

} // namespace

TEST_F(VictimTest, Category4PrefersATargetThatThreeFightersAttackToACloserLoneOne)
{
    CCreature* searcher = At(local, 4, 4, kCategory4);
    CCreature* lone = At(enemy, 5, 4);      // d = 4096: score 4096 + 9 H
    CCreature* busy = At(enemy, 4, 7);      // d = 9 x 4096: score + 3 H
    Attackers(busy, 3, kCategory2);
    // Three attackers save the busy target 6 H against 32768 of extra distance, so it wins once H
    // is above 5461.
    EXPECT_EQ(searcher->FindVictimForCategory4(INT64_MAX), busy->TagId);
    (void)lone;
}

TEST_F(VictimTest, Category3WeighsFightersThenCategory4AttackersThenNobody)
{
    CCreature* searcher = At(local, 4, 4, kCategory3);
    CCreature* nobody = At(enemy, 5, 4);     // d + 17 H
    CCreature* archers = At(enemy, 4, 6);    // d + (1 + 8) H
    Attackers(archers, 1, kCategory4);
    // Archers score 16384 + 9 H against 4096 + 17 H for the unattacked one, so they win once H is
    // above 1536. This is asked before the third candidate exists, because that one beats both.
    EXPECT_EQ(searcher->FindVictimForCategory3(INT64_MAX), archers->TagId);
    CCreature* fought = At(enemy, 4, 8);     // d + 2 H
    Attackers(fought, 2, kCategory1);
    // Four tiles away is 65536 + 2 H; against the archers' 16384 + 9 H it wins once H is above
    // 7021.
    EXPECT_EQ(searcher->FindVictimForCategory3(INT64_MAX), fought->TagId);
    (void)nobody;
}

TEST_F(VictimTest, Category1PrefersACategory4EnemyOverACloserCategory2One)
{
    CCreature* searcher = At(local, 4, 4, kCategory1);
    At(enemy, 6, 4, kCategory2);                        // 16384 + H
    CCreature* archer = At(enemy, 4, 8, kCategory4);    // 65536
    // With no distance limit passed in, only the scores decide: the category-2 enemy's extra H
    // must exceed 49152 for the farther archer to win.
    EXPECT_EQ(searcher->FindVictimForCategory1(INT64_MAX), archer->TagId);
}

TEST_F(VictimTest, AnIncompatibleEnemyAt8000BeatsACompatibleOneAt7500)
{
    Type(kCategory2).TypeFlags |= CCreature::kTypeIncompatibleSeeker;
    Type(kCategory1).TypeFlags |= CCreature::kTypeIncompatibleMark;
    CCreature* searcher = AtPoint(local, Centre(2), Centre(8));
    // 5725^2 >> 12 = 8001 (x 7 / 8 = 7000); 5543^2 >> 12 = 7501.
    CCreature* compatible = AtPoint(enemy, Centre(2) + 5543, Centre(8));
    CCreature* incompatible = AtPoint(enemy, Centre(2) - 5725, Centre(8), kCategory1);
    // Pins the shifted distance, since the case rests on narrow margins: 8001 x 7 / 8 = 7000 is
    // below 7501, while the unweighted 8001 is above it.
    ASSERT_EQ(searcher->GetDistanceSquaredTo(incompatible->Position), 8001);
    EXPECT_EQ(searcher->FindVictimForCategory2(INT64_MAX), incompatible->TagId);
    // Nobody moves; only the mark goes. Without the 7 / 8 weight 8001 loses to 7501, which shows
    // that the flag and not the position or list order decided the first search.
    Type(kCategory1).TypeFlags &= ~CCreature::kTypeIncompatibleMark;
    EXPECT_EQ(searcher->FindVictimForCategory2(INT64_MAX), compatible->TagId);
}

TEST_F(VictimTest, OfEqualCandidatesTheFirstFoundWins)
{
    CCreature* searcher = At(local, 8, 8);
    CCreature* first = At(enemy, 9, 8);
    At(enemy, 7, 8);
    // The enemy's list runs from the newest creature: the last made is first.
    const uint16_t head = player(enemy)->ThingsOwnedList[kThingCreature];
    // Guards the premise: if the list began with the oldest creature, the next check could not
    // tell list order from order of creation.
    EXPECT_NE(head, first->TagId);
    // Both stand one tile off and score the same, so an equal score must not replace the candidate
    // already held.
    EXPECT_EQ(searcher->FindVictimForCategory2(INT64_MAX), head);
}

TEST_F(VictimTest, AWorkerSeesOneTileAndPlansNoPath)
{
    Type(kWorkerType).SecondDistance = 8;   // a path limit a worker does not use
    CCreature* worker = At(local, 4, 4, kWorkerType);
    // 4200 x 4200 >> 12 = 4306, just over the one tile's 4096; the nearer one at 4000 gives 3906,
    // just under it.
    CCreature* far = AtPoint(enemy, Centre(4) + 4200, Centre(4));
    EXPECT_EQ(worker->FindVictimForCategory2(INT64_MAX), 0);
    CCreature* near = AtPoint(enemy, Centre(4) + 4000, Centre(4));
    EXPECT_EQ(worker->FindVictimForCategory2(INT64_MAX), near->TagId);
    (void)far;
}

TEST_F(VictimTest, Category0FightsAtHomeAndEnemyWorkersAnywhereButPassesOverHeroesAway)
{
    CCreature* homeGuard = At(local, 1, 1, kCategory0);
    CCreature* heroNearHome = At(hero, 2, 1);
    EXPECT_EQ(homeGuard->FindVictimForCategory0(INT64_MAX), heroNearHome->TagId);

    CCreature* away = At(local, 10, 10, kCategory0);
    At(hero, 11, 10);
    // The withdrawal has nowhere to go (no lair, no rooms): the hero is
    // passed over, not fought.
    EXPECT_EQ(away->FindVictimForCategory0(INT64_MAX), 0);
    EXPECT_EQ(away->Fight.Attacking, 0);
    CCreature* worker = At(hero, 10, 12, kWorkerType);
    // The worker is two tiles away and the hero only one, so the hero is still being passed over
    // rather than losing on distance.
    EXPECT_EQ(away->FindVictimForCategory0(INT64_MAX), worker->TagId);
}

TEST_F(VictimTest, ASelectedEnemyIsEngagedInMeleeWithinATileAndByASpellFarther)
{
    SetSpells({{1u, 4 * 4096, 0, 8}});   // a ranged spell reaching four tiles
    Type(kCategory2).SpellSlots[0].SpellId = 1;
    CCreature* c = At(local, 4, 4);
    CCreature* target = At(enemy, 7, 4);
    ASSERT_EQ(c->SelectAVictim(), 1);
    EXPECT_EQ(c->Fight.Attacking, target->TagId);
    EXPECT_EQ(c->Fight.GetAttackType(), CCreature::kAttackRangedCreature);
    // The reach is stored squared in the same scale as the distances: 16384 x 16384 >> 12 = 65536.
    // The target at three tiles, 36864, lies inside it.
    EXPECT_EQ(c->Fight.AttackRangeSquared, 16384 * 4);
    EXPECT_EQ(target->Fight.RangeAttackers[0], c->TagId);
    EXPECT_EQ(c->State.CurrentState, 199);

    // The slot belongs to the type, so this also takes the spell from the first creature, whose
    // checks must come before it. With no spell left, even a foe two tiles off is engaged in
    // melee.
    Type(kCategory2).SpellSlots[0].SpellId = 0;
    CCreature* brawler = At(local, 10, 10);
    CCreature* foe = At(enemy, 12, 10);
    ASSERT_EQ(brawler->SelectAVictim(), 1);
    EXPECT_EQ(brawler->Fight.Attacking, foe->TagId);
    EXPECT_EQ(brawler->Fight.GetAttackType(), CCreature::kAttackMeleeCreature);
    EXPECT_EQ(foe->Fight.MeleeAttackers[0], brawler->TagId);
}

TEST_F(VictimTest, TheNearestEnemyTrapThatIsNeitherHiddenNorABlueprintIsAVictim)
{
    constexpr uint8_t kTrapType = 3;
    world->TrapTypes.Allocate(1);
    world->TrapTypes.Records[0].TypeId = kTrapType;
    world->TrapTypes.Records[0].MaxHealth = 100;
    world->TrapTypes.Used = 1;
    // Sets both marks on each trap, so that no case depends on the state in which CreateTrap
    // leaves them.
    auto trapAt = [&](uint16_t owner, int32_t x, int32_t y, bool hidden, bool blueprint) {
        CTrap* trap = nullptr;
        EXPECT_EQ(things().CreateTrap(kTrapType, owner, CFixedVector{Centre(x), Centre(y), 0}, &trap), 1);
        trap->SetInvisible(hidden ? 1 : 0);
        trap->Blueprint = blueprint ? 1 : 0;
        return trap;
    };
    CCreature* c = At(local, 4, 4);
    // The three traps to be refused stand one tile away and the expected one three, so a filter
    // that let one through would change the result.
    trapAt(local, 4, 5, false, false);    // its own side's
    trapAt(enemy, 5, 4, true, false);     // hidden
    trapAt(enemy, 4, 3, false, true);     // a blueprint
    CTrap* visible = trapAt(enemy, 7, 4, false, false);
    trapAt(enemy, 4, 8, false, false);    // farther
    ASSERT_EQ(c->SelectAVictim(), 1);
    EXPECT_EQ(c->Fight.Attacking, visible->TagId);
    EXPECT_EQ(c->Fight.GetAttackType(), CCreature::kAttackMeleeThing);
    // The product is taken before the shift: 1624 x 1624 >> 12 = 643.
    EXPECT_EQ(c->Fight.AttackRangeSquared, (600 + 1024) * (600 + 1024) >> 12);
    EXPECT_EQ(c->State.CurrentState, 199);

    // A worker type takes a trap only within half a tile.
    CCreature* worker = At(local, 12, 12, kWorkerType);
    // A trap one tile away is 4096, beyond the half tile's 2048 x 2048 >> 12 = 1024. The one
    // placed next at 2000 gives 976 and is taken.
    trapAt(enemy, 13, 12, false, false);
    EXPECT_EQ(worker->SelectAVictim(), 0);
    CTrap* under = nullptr;
    ASSERT_EQ(things().CreateTrap(kTrapType, enemy, CFixedVector{Centre(12) + 2000, Centre(12), 0}, &under), 1);
    under->Blueprint = 0;
    ASSERT_EQ(worker->SelectAVictim(), 1);
    EXPECT_EQ(worker->Fight.Attacking, under->TagId);
}

TEST_F(VictimTest, ASpellWhoseShotHitsDeadBodiesTargetsTheNearestFreeBody)
{
    constexpr uint8_t kBodyShot = 9;
    world->ShotTypes.Allocate(1);
    world->ShotTypes.Records[0].TypeId = kBodyShot;
    world->ShotTypes.Used = 1;
    SetSpells({{1u << 1, 6 * 4096, 0, 8}});   // a spell carried by a shot
    // Ties the spell to the shot type made above, whose HitKind the loop then changes.
    world->CreatureSpellTypes.Records[0].Bytes[0] = kBodyShot;
    Type(kCategory2).SpellSlots[0].SpellId = 1;
    CCreature* c = At(local, 4, 4);
    CDeadBody* body = nullptr;
    ASSERT_EQ(things().CreateDeadBody(kCategory2, CFixedVector{Centre(6), Centre(4), 0}, 0, neutral, 1, &body), 1);
    CDeadBody* farther = nullptr;
    ASSERT_EQ(things().CreateDeadBody(kCategory2, CFixedVector{Centre(4), Centre(9), 0}, 0, neutral, 1, &farther),
              1);

    struct Case {
        uint8_t hitKind;
        int32_t result;
    };
    // The refused kind goes first, since a successful selection leaves a target and a new state on
    // the creature that would colour the next case.
    for (const Case& k : {Case{0, 0}, Case{4, 1}}) {
        world->ShotTypes.Records[0].HitKind = k.hitKind;
        ASSERT_EQ(c->SelectAVictim(), k.result) << int(k.hitKind);
    }
    EXPECT_EQ(c->Fight.Attacking, body->TagId);
    EXPECT_EQ(c->Fight.GetAttackType(), CCreature::kAttackSupport);
    EXPECT_EQ(c->Fight.GetSpellNo(), 0);
    EXPECT_EQ(c->Fight.AttackRangeSquared, 6 * 4096 * 6);
    EXPECT_EQ(c->State.CurrentState, 199);
}

TEST_F(VictimTest, AReadySupportSpellHealsAHurtFightingFriendEvenWithAnEnemyInReach)
{
    // Spell 1: support, condition 2 (below half health), reach 5 tiles.
    SetSpells({{1u << 2, 5 * 4096, 2, 8}});
    Type(kCategory2).SpellSlots[0].SpellId = 1;
    CCreature* healer = At(local, 4, 4);
    CCreature* friendly = At(local, 6, 4);
    // The enemy is one tile away and the friend two, so choosing by distance alone would take the
    // enemy.
    At(enemy, 5, 4);
    friendly->SetState(200);
    friendly->Health = 20;   // below a quarter of 100
    ASSERT_EQ(healer->SelectAVictim(), 1);
    EXPECT_EQ(healer->Fight.Attacking, friendly->TagId);
    EXPECT_EQ(healer->Fight.GetAttackType(), CCreature::kAttackSupport);
    EXPECT_EQ(healer->Fight.GetSpellNo(), 0);
    EXPECT_EQ(healer->State.CurrentState, 199);
    EXPECT_EQ(friendly->Fight.MeleeAttackers[0], 0) << "a support spell registers nowhere";
}

TEST_F(VictimTest, TheFinalCheckRefusesATargetBeyondThreeTimesThePathLimitWithoutALine)
{
    // A creature following a possessed one takes its leader's target, which
    // passed no sight test: only the final check stands between them.
    Type(kCategory2).SightDistance = 2;    // H = 16384
    Type(kCategory2).SecondDistance = 3;   // G = 36864
    CCreature* leader = At(local, 1, 1);
    leader->Flags |= kCreaturePossessed;
    struct Case {
        int32_t tileX;
        bool blocked;
        int32_t taken;
    };
    // d = 10^2 x 4096: d / 3 = 136533 >= G and >= H: refused either way;
    // d = 5^2 x 4096: d / 3 = 34133 < G: taken whatever the line.
    for (const Case& test : {Case{14, false, 0}, Case{9, true, 1}, Case{9, false, 1}}) {
        CCreature* follower = At(local, 4, 8);
        CCreature* target = At(enemy, test.tileX, 8);
        // Five and ten tiles are both past the follower's two-tile sight, so the target can reach
        // it only through the leader. Both links must be set before the selection.
        leader->PossessedTargetTag = target->TagId;
        follower->PossessedCreatureFollowing = leader->TagId;
        if (test.blocked)
            SetTiles({{6, 7}, {6, 8}, {6, 9}}, kShapeSolid);
        const int32_t result = follower->SelectAVictim();
        // Choosing some other target counts as not taken, so the result and the tag are tested
        // together.
        EXPECT_EQ(result != 0 && follower->Fight.Attacking == target->TagId, test.taken != 0) << test.tileX;
        // The cases share one map and one leader. Ending the attack, removing both creatures and
        // restoring the floor keeps an earlier follower, target or wall out of the next case.
        follower->StopAttacking();
        follower->Destroy();
        target->Destroy();
        SetTiles({{6, 7}, {6, 8}, {6, 9}}, kShapeFloor);
    }
}

TEST_F(VictimTest, ACreatureIsSurroundedWhenEveryReachableSideHoldsAnAttacker)
{
    CCreature* c = At(local, 8, 8);
    EXPECT_EQ(c->IsSurrounded(), 0) << "open ground";
    // A pocket: walls on every side but the east, where an enemy attacks it.
    SetTiles({{7, 7}, {8, 7}, {9, 7}, {7, 8}, {7, 9}, {8, 9}, {9, 9}}, kShapeSolid);
    // The seven walls and this gap make up the eight tiles round the creature, so the east side
    // alone decides the answer.
    SetTiles({{9, 8}}, kShapeFloor);
    EXPECT_EQ(c->IsSurrounded(), 0) << "the east side is open";
    CCreature* attacker = At(enemy, 9, 8);
    // Only the attacker's own target is set, not the victim's attacker lists, so the answer comes
    // from who stands on the side and whom it attacks.
    attacker->Fight.Attacking = c->TagId;
    EXPECT_EQ(c->IsSurrounded(), 1);
    CCreature* bystander = At(local, 8, 8);
    (void)bystander;
    attacker->Fight.Attacking = 0;
    EXPECT_EQ(c->IsSurrounded(), 0) << "an enemy that attacks another does not close the side";
}

TEST_F(VictimTest, ChooseAmongAttackersTakesTheNearestReachableOne)
{
    CCreature* c = At(local, 8, 8);
    CCreature* far = At(enemy, 11, 8);
    CCreature* near = At(enemy, 9, 8);
    c->Fight.RangeAttackers[0] = far->TagId;
    // The nearer attacker sits in the other list, behind empty places, so the search has to cover
    // both lists and step over zeros as well as the dead tag after it.
    c->Fight.MeleeAttackers[4] = near->TagId;
    c->Fight.MeleeAttackers[5] = 4000;   // not a live creature
    EXPECT_EQ(c->ChooseAmongAttackers(), near->TagId);
}
