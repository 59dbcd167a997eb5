// The fighting states run by direct calls: when fear takes over, whom a
// scared creature backs away from, a surrounded one fighting on, the
// back-off step and its end, following the possessed creature, and the
// steps that bend a backing velocity at walls.
#include <array>

#include "game/creatures/FightTestSupport.h"

using namespace fighttest;

namespace {

// Calls the state functions directly, one step at a time. Tests that need a fight under way first
// call Fighting, then change what matters to them, such as fear, timer or terrain, and look at the
// new state and at both sides of the attack.
class FightStatesTest : public FightWorld {
protected:
    void SetUp() override
    {
        FightWorld::SetUp();
        // The back-off timer starts from this 8 and grows by 40 - 8 = 32 for each r. Fear 120 over
        // threshold 50 gives r = 2, so the timer is 8 + 2 x 32 = 72.
        SetVariable(211, 8);
        SetVariable(212, 40);
    }
    // c attacks t in melee from the fighting state 200, already scared for
    // two turns with a fear above its threshold.
    void Fighting(CCreature* c, CCreature* t)
    {
        c->Fight.Attacking = t->TagId;
        c->Fight.SetAttackType(CCreature::kAttackMeleeCreature);
        // EngageTarget leaves the attacker in state 199, so 200 is entered by a separate call.
        // Fear and its counter come last, so the state function sees these values whatever the two
        // calls did to the record.
        c->EngageTarget();
        ASSERT_EQ(c->SetState(200), 1);
        c->Fight.CurrentFear = 120;   // threshold 50: r = 2
        c->Fight.OverThreatCounter = 2;
    }
};

} // namespace

TEST_F(FightStatesTest, AScaredCreatureBacksOffExceptFromAFasterPursuerOrAsCategory0)
{
    struct Case {
        const char* name;
        uint8_t type;
        int32_t enemyRunSpeed;
        uint8_t timer;
    };
    // The creature's own run speed is 512, and an equal speed doesn't count as faster. State 203
    // is entered in each case; a timer of 0 means that the backing time is already over, and
    // spBackOff then tries to withdraw.
    const Case cases[] = {
        {"slower enemy", kCategory2, 256, 8 + 2 * 32},
        {"as fast", kCategory2, 512, 8 + 2 * 32},
        {"faster enemy", kCategory2, 1024, 0},
        {"category 0", kCategory0, 256, 0},
    };
    for (const Case& test : cases) {
        Type(kCategory3).MovementSpeeds[1] = test.enemyRunSpeed;
        CCreature* c = At(local, 5, 5, test.type);
        CCreature* t = At(enemy, 6, 5, kCategory3);
        Fighting(c, t);
        EXPECT_EQ(c->State.spFighting(), 1) << test.name;
        EXPECT_EQ(c->State.CurrentState, 203) << test.name;
        EXPECT_EQ(c->Fight.BackOffTimer, test.timer) << test.name;
        c->Destroy();
        t->Destroy();
    }
}

TEST_F(FightStatesTest, ASurroundedCreatureNeitherWithdrawsNorBacksOff)
{
    // With these seven solid, the one open neighbour of tile 5, 5 is 6, 5, where the enemy stands.
    SetTiles({{4, 4}, {5, 4}, {6, 4}, {4, 5}, {4, 6}, {5, 6}, {6, 6}}, kShapeSolid);
    Type(kCategory2).Property105 = 4096;   // reaches the next tile
    CCreature* c = At(local, 5, 5);
    CCreature* t = At(enemy, 6, 5);
    Fighting(c, t);
    t->Fight.Attacking = c->TagId;
    ASSERT_EQ(c->IsSurrounded(), 1);
    EXPECT_EQ(c->State.spFighting(), 1);
    EXPECT_EQ(c->State.CurrentState, 200) << "it fights on";
    EXPECT_EQ(c->Fight.Attacking, t->TagId);
}

TEST_F(FightStatesTest, ATargetThatIsNoLongerAttackableIsDroppedAndANewOneSought)
{
    CCreature* c = At(local, 5, 5);
    CCreature* t = At(enemy, 6, 5);
    Fighting(c, t);
    c->Fight.CurrentFear = 0;
    t->Flags |= kCreatureLeaving;
    // Works the attackable bit out again from the new flag; without it the one set in At would
    // still stand.
    t->UpdateIsAttackable();
    EXPECT_EQ(c->State.spFighting(), 0) << "no other enemy";
    EXPECT_EQ(c->Fight.Attacking, 0);
    EXPECT_EQ(t->Fight.MeleeAttackers[0], 0);
}

TEST_F(FightStatesTest, BackingOffStepsAwayThenReturnsToTheFightWhenNoLongerScared)
{
    CCreature* c = At(local, 5, 5);
    CCreature* t = At(enemy, 6, 5);
    Fighting(c, t);
    // SetState(203) keeps this timer: the 4 below is 5 less the one that spBackOff takes off.
    c->Fight.BackOffTimer = 5;
    ASSERT_EQ(c->SetState(203), 1);
    c->Angle = 512;   // facing east, towards the target
    c->Fight.OverThreatCounter = 2;
    EXPECT_EQ(c->State.spBackOff(), 1);
    EXPECT_EQ(c->Fight.BackOffTimer, 4);
    EXPECT_EQ(c->MovementMode, 2);
    // Speed 128 x 24 = 3072 (a multiple of 16), backwards: west.
    EXPECT_EQ(c->TransitiveVelocity.x, -3072);
    EXPECT_EQ(c->TransitiveVelocity.y, 0);

    // The timer still has turns left, so it is the lost fear that ends the state. The creature
    // goes to 199, not straight back to 200.
    c->Fight.CurrentFear = 0;
    EXPECT_EQ(c->State.spBackOff(), 1);
    EXPECT_EQ(c->State.CurrentState, 199) << "not scared any more";
}

TEST_F(FightStatesTest, WhenTheBackOffTimeRunsOutACreatureWithNowhereToGoGivesUp)
{
    CCreature* c = At(local, 5, 5);
    CCreature* t = At(enemy, 6, 5);
    Fighting(c, t);
    c->Fight.BackOffTimer = 0;
    ASSERT_EQ(c->SetState(203), 1);
    EXPECT_EQ(c->State.spBackOff(), 0) << "no lair and no rooms: no withdrawal";
    EXPECT_EQ(c->Fight.Attacking, 0);
    EXPECT_EQ(t->Fight.MeleeAttackers[0], 0);
}

TEST_F(FightStatesTest, ABackingStepIsBentAlongAWallOrRefusedInACorner)
{
    CCreature* c = At(local, 5, 5);
    CFixedVector open{-3072, 0, 0};
    EXPECT_EQ(c->AdjustStepForWalls(open), 1);
    EXPECT_EQ(open.x, -3072);
    SetTiles({{4, 4}, {4, 5}, {4, 6}}, kShapeSolid);
    CFixedVector intoWall{-3072, -3072, 0};
    EXPECT_EQ(c->AdjustStepForWalls(intoWall), 1);
    EXPECT_EQ(intoWall.x, 0) << "slides along the wall";
    // The free axis comes out four times as long: 4 x -3072 = -12288.
    EXPECT_EQ(intoWall.y, -12288);
    // Together with the three tiles above, all eight neighbours are now solid, and no direction is
    // left.
    SetTiles({{5, 4}, {6, 4}, {5, 6}, {6, 6}, {6, 5}}, kShapeSolid);
    CFixedVector boxed{-3072, -3072, 0};
    EXPECT_EQ(c->AdjustStepForWalls(boxed), 0);
}

TEST_F(FightStatesTest, OnlyALiveCreatureOfTheSamePlayerIsFollowed)
{
    CCreature* follower = At(local, 5, 5);
    CCreature* possessed = At(local, 8, 8);
    possessed->Flags |= kCreaturePossessed;
    CCreature* stranger = At(enemy, 9, 9);
    follower->State.Anger.State = kAngerContent;   // the test type has no anger thresholds
    for (uint16_t tag : {uint16_t(0), uint16_t(4000), stranger->TagId, follower->TagId}) {
        EXPECT_EQ(follower->State.StartFollowingPossessed(tag), 0) << tag;
        EXPECT_EQ(follower->PossessedCreatureFollowing, 0);
    }
    EXPECT_EQ(follower->State.StartFollowingPossessed(possessed->TagId), 1);
    EXPECT_EQ(follower->State.CurrentState, 246);
    EXPECT_EQ(follower->PossessedCreatureFollowing, possessed->TagId);
    EXPECT_EQ(follower->State.spFollowPossessed(), 1);
    // The state looks at the flag again on this call, so the end of possession ends the following
    // and clears the tag.
    possessed->Flags &= ~kCreaturePossessed;
    EXPECT_EQ(follower->State.spFollowPossessed(), 0);
    EXPECT_EQ(follower->PossessedCreatureFollowing, 0);
}

TEST_F(FightStatesTest, AStaleDeadBodyWordIsClearedAndTheStateGivesUp)
{
    CCreature* c = At(local, 5, 5);
    CCreature* other = At(enemy, 6, 5);
    c->State.Data.SetU16(CState::kDeadBodyWord, other->TagId);   // a creature, not a dead body
    EXPECT_EQ(c->State.spApproachDeadBody(), 0);
    EXPECT_EQ(c->State.Data.U16(CState::kDeadBodyWord), 0);
    EXPECT_EQ(c->State.spRetreatArrived(), 0);
    EXPECT_EQ(c->MovementMode, 0);
}

TEST_F(FightStatesTest, AfterAKillACreatureWithoutTheBodyFlagPlaysItsVictoryInState260)
{
    CCreature* c = At(local, 5, 5);
    ASSERT_EQ(c->SetState(200), 1);
    // Written by hand here; ForgetTarget and LeaveFight set it when a target's health is gone.
    // spFighting acts on it although no target was ever set.
    c->Fight.SetAttackType(CCreature::kAttackTargetDied);
    EXPECT_EQ(c->State.spFighting(), 1);
    EXPECT_EQ(c->State.CurrentState, 260);
}
