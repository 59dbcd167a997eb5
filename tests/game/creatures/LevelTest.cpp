// Experience and levels: the threshold, the capped gain, the pit's cap, the
// health kept as a fraction across a level change and the level ring.
#include <gtest/gtest.h>

#include "game/creatures/CreatureTurnTestSupport.h"

namespace {

using namespace creatureturntest;

// Soldiers here have a threshold of 1000 points and a maximum health of 1000 at level 1 and 1500
// at level 2, so most expected numbers follow from those values. Each test adjusts the shared type
// data or a global, makes a creature and calls its experience and level methods directly, with no
// turn run in between. The creature reads the type data when a method is called, so a change made
// halfway through a test affects the creature already standing.
constexpr int32_t kPitCap = 192;

class LevelTest : public CreatureTurnWorld {
protected:
    void SetUp() override
    {
        CreatureTurnWorld::SetUp();
        Type(kSoldier).ExperiencePerLevel = 1000;
        Type(kSoldier).MaxHealth = 1000;
        Type(kSoldier).WorkBonusPerLevel = 410;
        // Level 2 has 150% health.
        GetGlobalVariables()->LevelPercentages[kLevelTableMaxHealth][0] = 150;
        // A cap of 10 stays clear of the low levels used here; the pit tests lower it to 2.
        SetGlobal(kPitCap, 10);
    }
    // Health is filled from the type data as it stands at this call, so a test must set the
    // maximum before it.
    CCreature* Fresh()
    {
        CCreature* c = Creature(local, Centre(3), Centre(3));
        c->Health = c->GetMaxHealth();
        return c;
    }
};

TEST_F(LevelTest, ExperiencePastTheThresholdIsLostAtTheLevelUp)
{
    CCreature* c = Fresh();
    EXPECT_EQ(c->AddExperiencePoints(999), 999);
    EXPECT_EQ(c->Level, 1);
    // 999 + 1500 is 2499, yet the result is 0 and not 1499, and only one level is gained.
    EXPECT_EQ(c->AddExperiencePoints(1500), 0);
    EXPECT_EQ(c->Level, 2);
}

TEST_F(LevelTest, NegativeExperienceStopsAtZeroAndNeverLowersTheLevel)
{
    CCreature* c = Fresh();
    c->AddExperiencePoints(300);
    EXPECT_EQ(c->AddExperiencePoints(-100), 200);
    // 200 - 500 would be -300 and is held at 0.
    EXPECT_EQ(c->AddExperiencePoints(-500), 0);
    EXPECT_EQ(c->AddExperiencePoints(INT32_MIN), 0);
    EXPECT_EQ(c->Level, 1);
}

TEST_F(LevelTest, NoThresholdMeansNoExperience)
{
    Type(kSoldier).ExperiencePerLevel = 0;
    CCreature* c = Fresh();
    EXPECT_EQ(c->AddExperiencePoints(50), 0);
    EXPECT_EQ(c->Level, 1);
}

TEST_F(LevelTest, APitFighterAtTheCapGainsNothingFromAnySource)
{
    SetGlobal(kPitCap, 2);
    CCreature* c = Fresh();
    c->Level = 2;
    c->Flags |= kCreatureCombatPitFighter;
    EXPECT_EQ(c->AddExperiencePoints(5000), 0);
    c->AddExperienceCapped(5000);
    EXPECT_EQ(c->ExperiencePoints, 0);
    EXPECT_EQ(c->Level, 2);
    // Level and cap stay equal; without the flag the same creature gains again, so the cap binds
    // pit fighters only.
    c->Flags &= ~kCreatureCombatPitFighter;
    c->AddExperiencePoints(100);
    EXPECT_EQ(c->ExperiencePoints, 100);
}

TEST_F(LevelTest, TheCappedGainStopsAtTheThresholdAndLevelsUp)
{
    CCreature* c = Fresh();
    c->AddExperienceCapped(400);
    EXPECT_EQ(c->ExperiencePoints, 400);
    c->AddExperienceCapped(5000);
    EXPECT_EQ(c->Level, 2);
    EXPECT_EQ(c->ExperiencePoints, 0);
    c->AddExperienceCapped(-20);
    EXPECT_EQ(c->ExperiencePoints, 0);
}

TEST_F(LevelTest, LevelUpKeepsTheHealthFractionAndAddsTheWorkBonus)
{
    CCreature* c = Fresh();
    c->Health = 500;   // half of 1000
    c->WorkModifier = 4096;
    EXPECT_EQ(c->LevelUp(), 2);
    EXPECT_EQ(c->Health, 750);   // half of 1500
    EXPECT_EQ(c->WorkModifier, 4096 + 410);
    // Down again: the fraction of 1500 kept, the experience cleared, the
    // work rate kept.
    c->ExperiencePoints = 123;
    // 750 of 1500 is half, which gives 500 of the 1000 at level 1.
    EXPECT_EQ(c->LevelDown(), 1);
    EXPECT_EQ(c->Health, 500);
    EXPECT_EQ(c->ExperiencePoints, 0);
    EXPECT_EQ(c->WorkModifier, 4096 + 410);
}

TEST_F(LevelTest, LevelChangesStopAtTheEndsAndForTheDead)
{
    CCreature* c = Fresh();
    c->Level = 10;
    c->ExperiencePoints = 5;
    EXPECT_EQ(c->LevelUp(), 10);
    c->Level = 1;
    EXPECT_EQ(c->LevelDown(), 1);
    // A refused change of level leaves the experience alone, unlike a real step down, which clears
    // it.
    EXPECT_EQ(c->ExperiencePoints, 5);
    c->Health = 0;
    EXPECT_EQ(c->LevelUp(), 1);
}

// Large healths and a maximum of 0: the fraction is formed in 64 bits, and
// with no maximum the creature counts as whole.
TEST_F(LevelTest, LevelUpOfLargeHealthsAndOfAZeroMaximum)
{
    Type(kSoldier).MaxHealth = 60000;
    CCreature* c = Fresh();
    c->Health = 30000;
    c->LevelUp();
    // The new maximum is 150% of 60000, or 90000. The product 30000 * 90000 is 2.7 billion, more
    // than a signed 32-bit value holds.
    EXPECT_EQ(c->Health, 45000);

    Type(kSoldier).MaxHealth = 0;
    CCreature* d = Creature(local, Centre(4), Centre(4));
    d->Health = 77;
    EXPECT_EQ(d->LevelUp(), 2);
    EXPECT_EQ(d->Level, 2);
}

TEST_F(LevelTest, APitFighterReachingTheReleaseLevelIsLetGo)
{
    SetGlobal(kPitCap, 2);
    CCreature* c = Fresh();
    c->Flags |= kCreatureCombatPitFighter;
    Put(c, 139);
    c->LevelUp();
    EXPECT_EQ(c->State.CurrentState, 1);
}

TEST_F(LevelTest, TheLevelRingShowsHalfATurnOfProgress)
{
    CCreature* c = Fresh();
    // The angle is 1024 + points * 1024 / 1000, rounded down: 250 points add 256, and 999 add
    // 1022, so the ring stops short of 2048.
    const struct {
        int32_t points, angle;
    } cases[] = {{0, 1024}, {500, 1536}, {250, 1280}, {999, 2046}};
    for (const auto& k : cases) {
        c->ExperiencePoints = k.points;
        EXPECT_EQ(c->GetExperienceAngle(), k.angle) << k.points;
    }
    Type(kSoldier).ExperiencePerLevel = 0;
    c->ExperiencePoints = 300;
    // Without a threshold there is nothing to divide by, and the ring stays at its start whatever
    // the points.
    EXPECT_EQ(c->GetExperienceAngle(), 1024);
    // The threshold is clamped to 65534.
    Type(kSoldier).ExperiencePerLevel = 60000;
    GetGlobalVariables()->LevelPercentages[kLevelTableExperiencePerLevel][0] = 200;
    c->Level = 2;
    // 200% of 60000 would be 120000.
    EXPECT_EQ(c->GetExperienceNeeded(), 65534);
}

} // namespace
