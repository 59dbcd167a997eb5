// Fear and threat: the threat spread among opponents, the weighting by the
// distance from home, the fear reduction, being scared, the back-off time
// and the wish to retreat home.
#include <array>

#include "game/creatures/FightTestSupport.h"

using namespace fighttest;

namespace {

// Fear grows with the distance from the owner's heart, so fixed hearts make each expected value
// depend on the tile alone. The base set-up runs first because the players have to exist before
// their hearts can be placed.
class FearTest : public FightWorld {
protected:
    void SetUp() override
    {
        FightWorld::SetUp();
        // Hearts in the corners: the local player's at (0, 0).
        player(local)->SetDungeonHeartPosition(0, 0);
        player(enemy)->SetDungeonHeartPosition(15, 15);
    }
};

} // namespace

TEST_F(FearTest, ACreatureSpreadsAThirdOfItsThreatToEachOfThreeOpponentsAndNothingWithoutOne)
{
    CCreature* c = At(local, 5, 5);   // threat 90
    CCreature* target = At(enemy, 6, 5);
    CCreature* ranged = At(enemy, 8, 5);
    CCreature* melee = At(enemy, 5, 6);
    // Opponents are found through these links, not by searching the surroundings. Slots 2 and 5
    // are used with empty ones before them, so the search may not stop at the first gap. 90 / 3
    // gives each opponent 30.
    c->Fight.Attacking = target->TagId;
    c->Fight.RangeAttackers[2] = ranged->TagId;
    c->Fight.MeleeAttackers[5] = melee->TagId;
    c->SpreadThreat();
    for (CCreature* receiver : {target, ranged, melee}) {
        EXPECT_EQ(receiver->Fight.TempFear, 30);
        EXPECT_EQ(receiver->Fight.ThreatThing, c->TagId);
    }
    CCreature* alone = At(local, 10, 10);
    CCreature* near = At(enemy, 11, 10);
    // The enemy stands on the next tile but no link joins the two, so it receives nothing.
    alone->SpreadThreat();
    EXPECT_EQ(near->Fight.TempFear, 0);
}

TEST_F(FearTest, ThreatBoostsRaiseTheShare)
{
    player(local)->ThreatBoostCounts[0] = 1;   // + 30%
    player(local)->ThreatBoostCounts[1] = 2;   // + 80%
    CCreature* c = At(local, 5, 5);
    CCreature* target = At(enemy, 6, 5);
    c->Fight.Attacking = target->TagId;
    c->SpreadThreat();
    // The boosts are applied one after the other, each cut to a whole number: 90 x 130 / 100 =
    // 117, then 117 x 180 / 100 = 210. A single opponent gets the whole of it.
    EXPECT_EQ(target->Fight.TempFear, 90 * 130 / 100 * 180 / 100);
}

TEST_F(FearTest, TheFearReductionTakesATenthAPointAndTenOrMoreLeaveNoFear)
{
    struct Case {
        int32_t count;
        uint16_t fear;
    };
    // A count of 11 would give (10 - 11) x 100 x 10 / 100 = -10: the fear
    // must not wrap to 65526.
    for (const Case& test : {Case{0, 100}, Case{1, 90}, Case{9, 10}, Case{10, 0}, Case{11, 0}, Case{-3, 100}}) {
        // The count is kept in an unsigned byte but read as signed: -3 is stored as 253 and must
        // count as no reduction, not as a large one.
        player(local)->FearReductionCount = uint8_t(int8_t(test.count));
        CCreature* c = At(local, 5, 5);
        c->AddFear(100, 77);
        EXPECT_EQ(c->Fight.TempFear, test.fear) << test.count;
        // When nothing of the fear is left, the source of the threat is not recorded either.
        EXPECT_EQ(c->Fight.ThreatThing, test.fear > 0 ? 77 : 0) << test.count;
        c->Destroy();
    }
}

TEST_F(FearTest, FearSaturatesAndIsWeightedByTheDistanceFromHome)
{
    struct Case {
        int32_t tileX;
        uint16_t current;
    };
    // Heart at (0, 0): home distance = max(|dx|, |dy|), counted to 10 tiles.
    for (const Case& test : {Case{0, 0}, Case{5, 500}, Case{10, 1000}, Case{14, 1000}}) {
        CCreature* c = At(local, test.tileX, 0);
        c->AddFear(1000, 5);
        // Besides spreading threat, this call turns the fear gathered in TempFear into CurrentFear
        // and empties it. At tile 5 that is 1000 x 5 / 10 = 500. Tile 14 counts as 10, so all 1000
        // remain.
        c->SpreadThreat();
        EXPECT_EQ(c->Fight.CurrentFear, test.current) << test.tileX;
        EXPECT_EQ(c->Fight.TempFear, 0);
        c->Destroy();
    }
    CCreature* c = At(local, 12, 12);
    c->AddFear(60000, 5);
    c->AddFear(60000, 5);
    // The sum of 120000 does not fit in 16 bits and stops at the top instead of wrapping.
    EXPECT_EQ(c->Fight.TempFear, 65535);
}

TEST_F(FearTest, ThreeTurnsAboveTheThresholdScareButAtHomeFearCountsNothing)
{
    CCreature* far = At(local, 12, 12);
    CCreature* home = At(local, 0, 0);
    int32_t scaredOn = 0;
    for (int32_t turn = 1; turn <= 4; ++turn) {
        for (CCreature* c : {far, home}) {
            // At (12, 12) the whole 60 counts and exceeds the threshold of 50. On the heart's own
            // tile the weight is 0, so the same fear comes to nothing.
            c->AddFear(60, 9);   // threshold 50
            c->SpreadThreat();
        }
        EXPECT_EQ(home->IsScared(), 0) << turn;
        if (far->IsScared() && scaredOn == 0)
            scaredOn = turn;
    }
    EXPECT_EQ(scaredOn, 3);
    far->Fight.CurrentFear = 0;
    EXPECT_EQ(far->IsScared(), 0);
    // IsScared itself resets the counter once the fear is gone, so the turns above the threshold
    // have to follow each other.
    EXPECT_EQ(far->Fight.OverThreatCounter, 0);
}

TEST_F(FearTest, ACategory0CreatureIsScaredAtOnceByANonWorkerButNotByWorkers)
{
    // It stands on its own heart, where fear weighs nothing, so any scare here must come from the
    // list of attackers.
    CCreature* c = At(local, 0, 0, kCategory0);
    CCreature* worker = At(enemy, 1, 0, kWorkerType);
    c->Fight.MeleeAttackers[0] = worker->TagId;
    EXPECT_EQ(c->IsScared(), 0);
    CCreature* soldier = At(enemy, 0, 1);
    c->Fight.MeleeAttackers[1] = soldier->TagId;
    EXPECT_EQ(c->IsScared(), 1) << "even at its heart";
    // The attacker is still in its slot; the type's flag alone overrules it.
    Type(kCategory0).TypeFlags |= CCreature::kTypeFearless;
    EXPECT_EQ(c->IsScared(), 0);
}

TEST_F(FearTest, TheBackOffTimeShortensWithTheFearAndStaysWithinAByte)
{
    SetVariable(211, 10);
    SetVariable(212, 80);
    struct Case {
        uint16_t fear;
        uint8_t timer;
    };
    // Threshold 50: r = fear / 50, at most 4; 10 + (4 - r) x 70 would be
    // 290 at r = 0, which a byte would wrap to 34.
    for (const Case& test : {Case{0, 255}, Case{50, 220}, Case{150, 80}, Case{200, 10}, Case{1000, 10}}) {
        CCreature* c = At(local, 5, 5);
        c->Fight.CurrentFear = test.fear;
        c->SetBackOffTimerFromFear();
        EXPECT_EQ(c->Fight.BackOffTimer, test.timer) << test.fear;
        c->Destroy();
    }
    SetVariable(212, 40);
    CCreature* c = At(local, 5, 5);
    c->Fight.CurrentFear = 100;
    c->SetBackOffTimerFromFear();
    // The range is now 40 - 10 = 30, and a fear of 100 gives r = 2, so the result is 70.
    EXPECT_EQ(c->Fight.BackOffTimer, 10 + 2 * 30);
    // A threshold of 0 cannot be divided by, so the timer is set to 0 instead.
    Type(kCategory2).FearThreshold = 0;
    c->SetBackOffTimerFromFear();
    EXPECT_EQ(c->Fight.BackOffTimer, 0);
}

TEST_F(FearTest, AHurtCreatureFarFromHomeWantsToRetreatAndAHeroOnlyWithItsFlag)
{
    struct Case {
        const char* name;
        uint16_t* owner;
        int32_t tileX;
        uint8_t flags;
        int32_t health;
        int32_t wants;
    };
    // For the local player, both the distance from the heart at (0, 0) and low health are needed.
    // For a hero, bit 0x10 decides: with it a hero at tile 1 wants to go, without it one at tile
    // 14 does not.
    const Case cases[] = {
        {"far and hurt", &local, 8, 0, 10, 1},
        {"near and hurt", &local, 5, 0, 10, 0},
        {"far and healthy", &local, 8, 0, 90, 0},
        {"hero with bit 4", &hero, 1, 0x10, 10, 1},
        {"hero without", &hero, 14, 0, 10, 0},
    };
    for (const Case& test : cases) {
        CCreature* c = At(*test.owner, test.tileX, 0);
        c->FlagsByte |= test.flags;
        c->Health = test.health;
        EXPECT_EQ(c->WantsToRetreatHome(), test.wants) << test.name;
        c->Destroy();
    }
}

TEST_F(FearTest, OutnumberedWhenTheEnemysThreatWithinFiveTilesIsAtLeastThreeQuartersOfTheOwn)
{
    // The creature (local, at the centre of (5, 5)) weighs the threat of
    // its target's owner against its own side's, both summed over the
    // creatures within 20480 units (strictly) of it, each at its level's
    // threat value. The excess, (E - 3M/4) x 3/2 truncated, is what an
    // alarm run is asked to bring.
    GetGlobalVariables()->LevelPercentages[kLevelTableThreatValue][0] = 150;   // level 2
    struct Case {
        const char* name;
        uint16_t own, ownOther;   // threat values; ownOther 0: none
        uint16_t enemy;           // each enemy's threat value
        int32_t enemies, dx;      // how many, how far in x (world units)
        uint8_t enemyLevel;
        int32_t outnumbered, excess;
    };
    // The creature's own threat is part of its side. Two enemies of 40 give 80 against 75, and 5 x
    // 3 / 2 is cut to 7. With 160 on the own side the limit is 120. With nobody of any threat, 0
    // reaches 0 and counts as outnumbered.
    const Case cases[] = {
        {"exactly three quarters", 100, 0, 75, 1, 4096, 1, 1, 0},
        {"one short of it", 100, 0, 74, 1, 4096, 1, 0, 0},
        {"two enemies summed", 100, 0, 40, 2, 4096, 1, 1, 7},
        {"just inside the radius", 100, 0, 200, 1, 20479, 1, 1, 187},
        {"on the radius: out", 100, 0, 200, 1, 20480, 1, 0, 0},
        {"the own side summed", 100, 60, 119, 1, 4096, 1, 0, 0},
        {"the own side summed, reached", 100, 60, 120, 1, 4096, 1, 1, 0},
        {"a level-2 enemy at 150%", 100, 0, 50, 1, 4096, 2, 1, 0},
        {"a level-2 enemy just short", 100, 0, 49, 1, 4096, 2, 0, 0},
        {"nobody on either side", 0, 0, 0, 0, 4096, 1, 1, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each role has a type of its own, so the three threat values can be set without affecting
        // one another.
        Type(kCategory1).ThreatValue = test.own;
        Type(kCategory3).ThreatValue = test.ownOther;
        Type(kCategory4).ThreatValue = test.enemy;
        std::vector<CCreature*> made;
        CCreature* c = At(local, 5, 5, kCategory1);
        made.push_back(c);
        if (test.ownOther)
            made.push_back(At(local, 4, 5, kCategory3));
        // The target's owner decides whose threat is weighed; the target
        // itself stands far off here.
        CCreature* target = At(enemy, 15, 15, kCategory2);
        made.push_back(target);
        for (int32_t i = 0; i < test.enemies; ++i) {
            CCreature* e = AtPoint(enemy, Centre(5) + test.dx, Centre(5), kCategory4);
            e->Level = test.enemyLevel;
            made.push_back(e);
        }
        // The excess is compared only when the answer is 1; the start value of -99 matches no
        // expected result.
        int32_t excess = -99;
        EXPECT_EQ(c->IsOutnumberedBy(*target, &excess), test.outnumbered);
        if (test.outnumbered) {
            EXPECT_EQ(excess, test.excess);
        }
        // Every creature goes before the next case, since any left within the radius would be
        // added to its sums.
        for (CCreature* m : made)
            m->Destroy();
    }
}

TEST_F(FearTest, ATypesThreatIsScaledByTheLevelTableAndItsReachIsItsMeleeReach)
{
    GetGlobalVariables()->LevelPercentages[kLevelTableThreatValue][0] = 150;   // level 2
    Type(kCategory1).ThreatValue = 101;
    Type(kCategory1).Property105 = 1500;
    const CreatureTypeData& type = Type(kCategory1);
    EXPECT_EQ(type.GetThreatAtLevel(1), 101);
    EXPECT_EQ(type.GetThreatAtLevel(2), 151) << "101 x 150 / 100, truncated";
    EXPECT_EQ(type.GetReach(), 1500);

    CCreature* c = At(local, 5, 5, kCategory1);
    EXPECT_EQ(c->GetReach(), 1500);
    // Creating the creature has already raised its owner's count for this type, and the enemy's
    // count stays at 0.
    EXPECT_EQ(player(local)->GetPlayerCreatureInfo(kCategory1)->Count, 1);
    EXPECT_EQ(player(local)->GetPlayerCreatureInfo(kCategory1)->Count,
              player(local)->GetNumberOfCreaturesOfType(kCategory1));
    EXPECT_EQ(player(enemy)->GetPlayerCreatureInfo(kCategory1)->Count, 0);
}

TEST_F(FearTest, OnlyStateEightyThreeIsTheLairStateAndItKeepsTheCreatureOutOfFights)
{
    CCreature* c = At(local, 5, 5);
    const int32_t before = c->State.CurrentState;
    EXPECT_EQ(c->IsInLairState(), 0);
    ASSERT_EQ(c->IsAvailableToFight(0), 1);
    c->State.CurrentState = 83;
    EXPECT_EQ(c->IsInLairState(), 1);
    EXPECT_EQ(c->IsAvailableToFight(0), 0);
    // Putting the old state back makes the creature available again, so the answer follows the
    // current state and nothing is remembered.
    c->State.CurrentState = before;
    EXPECT_EQ(c->IsInLairState(), 0);
    EXPECT_EQ(c->IsAvailableToFight(0), 1);
}
