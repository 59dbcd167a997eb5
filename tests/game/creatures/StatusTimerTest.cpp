// The status timers of a creature's turn and the setters that start them:
// speed changes, freezing, poison, fear, fire, the chicken and the alphas.
#include <gtest/gtest.h>

#include "game/creatures/CreatureTurnTestSupport.h"
#include "library/Random.h"

namespace {

using namespace creatureturntest;

class StatusTimerTest : public CreatureTurnWorld {
protected:
    // The three walking modes get speeds of 400, 800 and 1200. They are written after the base
    // setup so that it cannot replace them, and the expected speeds in the tests are worked out
    // from them.
    void SetUp() override
    {
        CreatureTurnWorld::SetUp();
        CreatureTypeData& soldier = Type(kSoldier);
        soldier.MovementSpeeds[0] = 400;
        soldier.MovementSpeeds[1] = 800;
        soldier.MovementSpeeds[2] = 1200;
    }
    // Starts at 400, the same as mode 0, so a speed that is restored to the walk speed reads 400
    // again.
    CCreature* Walker()
    {
        CCreature* c = Creature(local, Centre(3), Centre(3));
        c->SetSpeed(400);
        return c;
    }
};

TEST_F(StatusTimerTest, ATemporarySpeedChangeLastsItsSecondsAndIsNotRenewed)
{
    CCreature* c = Walker();
    // 300 percent of 400 is 1200, and 2 seconds are stored as 8 turns, four to the second.
    c->ChangeSpeedTemporarily(300, 2);
    EXPECT_EQ(c->GetSpeed(), 1200);
    EXPECT_EQ(c->SpeedChangeTimer, 8);
    EXPECT_EQ(c->ReloadSpeed, 1);
    // While the timer runs a second change is ignored altogether: neither its speed nor its longer
    // time is taken.
    c->ChangeSpeedTemporarily(50, 9);
    EXPECT_EQ(c->GetSpeed(), 1200);
    EXPECT_EQ(c->SpeedChangeTimer, 8);
    // Seven of the eight turns leave the change in force; the eighth call ends it and restores
    // 400.
    for (int i = 0; i < 7; ++i)
        c->ProcessStatusTimers();
    EXPECT_EQ(c->GetSpeed(), 1200);
    c->ProcessStatusTimers();
    EXPECT_EQ(c->GetSpeed(), 400);
}

TEST_F(StatusTimerTest, ASlowingChangeKeepsAQuarterOfTheWalkSpeed)
{
    CCreature* c = Walker();
    // 10 percent of 400 would be 40, but the result is held at a quarter of the walk speed, 100.
    c->ChangeSpeedTemporarily(10, 1);
    EXPECT_EQ(c->GetSpeed(), 100);
}

TEST_F(StatusTimerTest, TheWalkSpeedComesBackOnlyWhenBothSpeedTimersEnd)
{
    CCreature* c = Walker();
    c->ChangeSpeedTemporarily(200, 1);   // 4 turns
    // Unlike the seconds above, the 6 here is counted in turns. The speed rises from 800 to 1200.
    c->SetAlert(150, 6);
    EXPECT_EQ(c->GetSpeed(), 1200);
    for (int i = 0; i < 4; ++i)
        c->ProcessStatusTimers();
    // The speed change has run out by now, but the alert has two turns left and holds the speed
    // up. Restoring 400 at this point would cut the alert short.
    EXPECT_EQ(c->GetSpeed(), 1200);
    c->ProcessStatusTimers();
    c->ProcessStatusTimers();
    EXPECT_EQ(c->CreatureAlertTimer, 0);
    EXPECT_EQ(c->GetSpeed(), 400);
}

TEST_F(StatusTimerTest, FreezingStopsThePoisonUntilTheCreatureThaws)
{
    CCreature* c = Walker();
    c->SetPoisoned(5, 10);
    c->Freeze(2);
    EXPECT_EQ(c->FreezeTimer, 2);
    EXPECT_EQ(c->State.CurrentState, 218);
    c->Freeze(50);   // no renewal while frozen
    EXPECT_EQ(c->FreezeTimer, 2);
    const int32_t health = c->Health;
    // The two frozen turns change neither health nor the poison timer, and that includes the turn
    // on which the freeze runs out. The third call is the first to take 5 health and count the
    // poison from 10 to 9.
    c->ProcessStatusTimers();
    EXPECT_EQ(c->RenderInfo.Tint[3], 128);
    c->ProcessStatusTimers();
    EXPECT_EQ(c->Health, health);
    EXPECT_EQ(c->PoisonedTimer, 10);
    c->ProcessStatusTimers();
    EXPECT_EQ(c->Health, health - 5);
    EXPECT_EQ(c->PoisonedTimer, 9);
    EXPECT_EQ(c->RenderInfo.Tint[3], 255);
}

TEST_F(StatusTimerTest, TheOneShotReaperIsNeverFrozenAndKeepsNoTimers)
{
    Type(kSoldier).TypeFlags |= kCreatureTypeOneShotReaper;
    CCreature* c = Walker();
    c->Freeze(10);
    EXPECT_EQ(c->FreezeTimer, 0);
    // Set directly to show that the whole timer step is skipped for this type: the value stays at
    // 3 after a turn.
    c->InvisibleTimer = 3;
    c->ProcessStatusTimers();
    EXPECT_EQ(c->InvisibleTimer, 3);
}

TEST_F(StatusTimerTest, FireDrawsNineTimesATurnAndEndsItsPlayer)
{
    CCreature* c = Walker();
    c->SetOnFire(2, enemy);
    // The copy is advanced by hand with nine draws and then compared with the game's seed. A
    // change in the number of draws per burning turn shifts the random sequence for whatever draws
    // next, so the count is part of the behaviour.
    uint32_t seed = Seed();
    c->ProcessStatusTimers();
    for (int i = 0; i < 9; ++i)
        Random(2, &seed, "", 0);
    EXPECT_EQ(Seed(), seed);
    EXPECT_EQ(c->OnFirePlayerId, enemy);
    c->ProcessStatusTimers();
    EXPECT_EQ(c->OnFireCounter, 0);
    EXPECT_EQ(c->OnFirePlayerId, 0);
    // Once the counter is 0 a turn must leave the seed alone.
    const uint32_t after = Seed();
    c->ProcessStatusTimers();
    EXPECT_EQ(Seed(), after);
}

TEST_F(StatusTimerTest, FearAddsFromItsSourceEveryTurn)
{
    CCreature* c = Walker();
    CCreature* source = Creature(enemy, Centre(6), Centre(6));
    // 7 fear a turn for 2 turns: the third call adds nothing, so the total is 14 and not 21.
    c->SetFeared(7, 2);
    c->FearedByCreatureId = source->TagId;
    c->ProcessStatusTimers();
    c->ProcessStatusTimers();
    c->ProcessStatusTimers();
    EXPECT_EQ(c->Fight.TempFear, 14);
}

TEST_F(StatusTimerTest, TheChickenTurnsBackIntoAnIdleCreature)
{
    CCreature* c = Walker();
    Put(c, 5);
    // One turn left, so a single call ends the spell; state 1 is the row whose handler is
    // CState::spIdle.
    c->ChickenTimer = 1;
    c->ProcessStatusTimers();
    EXPECT_EQ(c->State.CurrentState, 1);
}

TEST_F(StatusTimerTest, InvisibleCreaturesAreDrawnFaint)
{
    CCreature* c = Walker();
    c->InvisibleTimer = 2;
    // A colour left over from before must be cleared to 0 as well, not just the fourth value
    // lowered to 100.
    c->RenderInfo.Tint[0] = 40;
    c->ProcessStatusTimers();
    EXPECT_EQ(c->RenderInfo.Tint[3], 100);
    EXPECT_EQ(c->RenderInfo.Tint[0], 0);
}

TEST_F(StatusTimerTest, ObedienceSpeedsUpOnce)
{
    CCreature* c = Walker();
    // 400 grows by a quarter to 500. A second call must not build on that, which would give 625.
    c->SetObedient(10);
    EXPECT_EQ(c->GetSpeed(), 500);
    c->SetObedient(10);
    EXPECT_EQ(c->GetSpeed(), 500);
}

TEST_F(StatusTimerTest, TheSpeedOfAModeFollowsHealthAndPossession)
{
    CCreature* c = Walker();
    c->Health = c->GetMaxHealth();
    EXPECT_EQ(c->GetSpeedForMovementMode(0), 400);
    EXPECT_EQ(c->GetSpeedForMovementMode(1), 800);
    EXPECT_EQ(c->GetSpeedForMovementMode(2), 1200);
    // At a tenth of full health the speed drops to a fifth, 800 to 160.
    c->Health = c->GetMaxHealth() / 10;
    EXPECT_EQ(c->GetSpeedForMovementMode(1), 160);
    c->Health = c->GetMaxHealth();
    GetGlobalVariables()->ModifierPercentages[21] = 50;
    c->Flags |= kCreaturePossessed;
    EXPECT_EQ(c->GetSpeedForMovementMode(1), 1200);
    // Cleared before the other flag is set, so that 600 shows the effect of the influence alone.
    c->Flags &= ~kCreaturePossessed;
    c->Flags2 |= kCreatureInfluencedByPossessed;
    EXPECT_EQ(c->GetSpeedForMovementMode(1), 600);
}

TEST_F(StatusTimerTest, TheSpeedOfAModeIsTheTurnsSpeedRules)
{
    // One set of rules makes the turn's speed and the speed a mode shows:
    // wounds, water and lava (not for a flying type), the owner's speed
    // bonus, possession, each step kept within the stored speed's range.
    struct Case {
        const char* name;
        uint8_t type;
        // Used both as the stored speed of mode 1 and as the argument of ApplySpeedRules, so that
        // the two ways can be compared.
        int32_t speed;
        bool hurt, water, lava;
        int8_t ownerBonus;
        uint32_t flags, flags2;
        int32_t expected;
    } cases[] = {
        {"plain", kSoldier, 800, false, false, false, 0, 0, 0, 800},
        {"wounded", kSoldier, 800, true, false, false, 0, 0, 0, 160},
        {"a wounded worker keeps its pace", kWorker, 800, true, false, false, 0, 0, 0, 800},
        {"water", kSoldier, 800, false, true, false, 0, 0, 0, 400},
        {"lava", kSoldier, 800, false, false, true, 0, 0, 0, 1200},
        {"a flyer over water", kFlyer, 800, false, true, false, 0, 0, 0, 800},
        {"the owner's speed bonus", kSoldier, 800, false, false, false, 2, 0, 0, 960},
        {"possessed", kSoldier, 800, false, false, false, 0, kCreaturePossessed, 0, 1200},
        {"following the possessed", kSoldier, 800, false, false, false, 0, 0, kCreatureInfluencedByPossessed, 600},
        {"kept in range at each step", kSoldier, 3000, false, false, true, 0, kCreaturePossessed, 0, 4095},
        {"wounded on water, possessed", kSoldier, 1000, true, true, false, 0, kCreaturePossessed, 0, 150},
    };
    // Possession adds this 50 percent: 800 becomes 1200. In the last case the rules combine: 1000
    // falls to 200 by wounds, to 100 by water, and rises to 150. An owner bonus of 2 gives 20
    // percent, 800 to 960.
    GetGlobalVariables()->ModifierPercentages[21] = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCreature* creature = Creature(local, Centre(3), Centre(3), 0, c.type);
        ASSERT_NE(creature, nullptr);
        Type(c.type).MovementSpeeds[1] = c.speed;
        creature->Health = c.hurt ? creature->GetMaxHealth() / 10 : creature->GetMaxHealth();
        creature->Flags |= c.flags;
        creature->Flags2 |= c.flags2;
        player(local)->SpeedBonus = c.ownerBonus;
        EXPECT_EQ(creature->ApplySpeedRules(c.speed, c.water, c.lava), c.expected);
        // GetSpeedForMovementMode takes no water or lava argument, so those cases are checked
        // through ApplySpeedRules alone.
        if (!c.water && !c.lava) {
            EXPECT_EQ(creature->GetSpeedForMovementMode(1), c.expected) << "on dry ground";
        }
        creature->Flags &= ~c.flags;
        creature->Flags2 &= ~c.flags2;
        // The bonus belongs to the player, not to this case's creature, and would otherwise carry
        // over to later checks.
        player(local)->SpeedBonus = 0;
    }
}

TEST_F(StatusTimerTest, SkeletonArmyMembersRememberTheirTurn)
{
    CCreature* c = Walker();
    c->SetSkeletonArmyMember();
    EXPECT_NE(c->Flags & kCreatureSkeletonFromSkeletonArmy, 0u);
    // Just the low 16 bits of the turn are kept, so the value wraps: turn 65537 would be stored as
    // 1.
    EXPECT_EQ(c->SkeletonCreationTime, uint16_t(Turn()));
}

} // namespace
