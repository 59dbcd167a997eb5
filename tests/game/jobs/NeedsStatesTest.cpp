// Sleeping and eating: the lair's states, the sleeping effect's rhythm, the
// stale and lost lairs, the choice and eating of chickens and chickens
// dropped on a creature.
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/RenderInfo.h"
#include "library/IntMath.h"

namespace {

class NeedsStates : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kLairObject = 40;
    static constexpr uint8_t kSwallowingLair = 23;
    static constexpr uint8_t kChicken = 9;
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(kLairObject, objectflag::kLair).StorageSize = 1;
        DefineObjectType(kSwallowingLair, objectflag::kLair).StorageSize = 1;
        CreatureTypeData& soldier = *world->GetCreatureType(kSoldier);
        soldier.LairKind = kLairObject;
        soldier.SleepTurns = 100;
        soldier.HungerValue = 1;
        soldier.FoodHealth = 15;
        world->GetObjectType(kChicken)->Health = 100;
        world->GetObjectType(kLairObject)->Health = 100;
        world->GetObjectType(kSwallowingLair)->Health = 100;
        manager.GameTurn = 50;
        sleeper = Creature(kSoldier, local, 4, 4);
    }
    CObject* Make(uint8_t type, int32_t x, int32_t y)
    {
        CObject* object = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(type, local, CFixedVector{x, y, 0}, &object));
        return object;
    }
    CObject* GiveLair(uint8_t type = kLairObject)
    {
        CObject* lair = Make(type, Centre(4), Centre(4));
        sleeper->LairId = lair->TagId;
        return lair;
    }
    // The creature's visibility is read from the lowest bit of the third draw flag byte.
    static bool Visible(const CRenderInfo& info) { return (info.DrawFlags[2] & 1) != 0; }

    CCreature* sleeper = nullptr;
};

} // namespace

TEST_F(NeedsStates, TheSleepingEffectCountdownComesRoundOnTheFortyNinthTurn)
{
    GiveLair();
    // A need this large keeps the creature asleep through all 98 turns, so no call ends the state
    // early.
    sleeper->State.SleepNeeded = 1000;
    sleeper->State.SetState(83);
    for (int32_t turn = 1; turn <= 98; ++turn) {
        sleeper->State.Age = turn;
        ASSERT_EQ(sleeper->State.spJobState<83>(), 1) << turn;
        const int32_t countdown = sleeper->State.Data.U8(StateData::kJobFieldsStart);
        // The countdown reads 47 after turn 1 and 0 after turn 48, and turn 49 loads 48 again. Its
        // period is therefore 49 turns, which puts the next reload on turn 98.
        if (turn == 49 || turn == 98) {
            EXPECT_EQ(countdown, 48) << "the effect's turn " << turn;
        } else if (turn < 49) {
            EXPECT_EQ(countdown, 48 - turn) << turn;
        }
    }
}

TEST_F(NeedsStates, ARestedHealthyCreatureWakesOnItsFirstTurnOnTheLair)
{
    CObject* lair = GiveLair();
    // The creature starts 500 units east of the lair, so the equal positions checked below show
    // that the state moved it onto the lair, even on the turn it wakes.
    sleeper->MoveToWithoutFloorCheck(CFixedVector{Centre(4) + 500, Centre(4), 0});
    sleeper->State.SleepNeeded = 0;
    sleeper->State.SetState(83);
    sleeper->State.Age = 1;
    EXPECT_EQ(sleeper->State.spJobState<83>(), 0);
    EXPECT_EQ(sleeper->Position.x, lair->Position.x);
    EXPECT_TRUE(Visible(sleeper->RenderInfo));
}

TEST_F(NeedsStates, AStaleLairTagIsClearedBeforeTheSleepJobUsesIt)
{
    CCreature* other = Creature(kSoldier, local, 8, 8);
    // The tag belongs to a live creature, so a check that merely asks whether the tag is in use
    // would accept it as a lair.
    sleeper->LairId = other->TagId;   // a tag that names no object
    sleeper->State.SleepNeeded = 10;
    EXPECT_EQ(sleeper->State.TryJobSleep(), 0);
    EXPECT_EQ(sleeper->LairId, 0);
    sleeper->LairId = 3000;           // a tag that names nothing
    sleeper->State.SetState(82);
    EXPECT_EQ(sleeper->State.spJobState<82>(), 0);
    EXPECT_EQ(sleeper->LairId, 0);
}

// The first turn hides the creature inside the lair. Once the lair is dead, the state has to show
// it again before it ends, or the creature would go on living unseen.
TEST_F(NeedsStates, WakingFromALostSwallowingLairShowsTheCreatureAndEnds)
{
    CObject* lair = GiveLair(kSwallowingLair);
    sleeper->State.SetState(84);
    sleeper->State.Age = 1;
    EXPECT_EQ(sleeper->State.spJobState<84>(), 1);
    EXPECT_FALSE(Visible(sleeper->RenderInfo));
    lair->Kill();
    sleeper->State.Age = 2;
    EXPECT_EQ(sleeper->State.spJobState<84>(), 0) << "not stuck in the state";
    EXPECT_TRUE(Visible(sleeper->RenderInfo));
}

TEST_F(NeedsStates, ATypeThatNeverSleepsTakesNoLairJob)
{
    world->GetCreatureType(kSoldier)->SleepTurns = 0;
    // The sleeper stands inside a lair room of its own, so the refusals come from SleepTurns being
    // 0 and not from the lack of a room.
    Rect(kLair, 2, 2, 6, 6);
    sleeper->State.SetState(79);
    EXPECT_EQ(sleeper->State.spJobState<79>(), 0);
    EXPECT_EQ(sleeper->State.TryJobSleep(), 0);
    EXPECT_EQ(sleeper->State.TryToMakeLair(), 0);
    EXPECT_EQ(sleeper->LairId, 0);
}

TEST_F(NeedsStates, AChickenWithinATileIsEatenForHealthAndOneUnitOfHunger)
{
    Rect(kHatchery, 2, 2, 6, 6);
    sleeper->Health = 50;
    sleeper->State.HungerNeed = 2;
    sleeper->State.Anger.Add(1, 100);
    // A distance of 1000 units is under a quarter of a tile, which is 4096 units wide.
    CObject* chicken = Make(kChicken, Centre(4) + 1000, Centre(4));
    // The sleeper already faces the chicken, so the meal does not have to wait for a turn towards
    // it.
    sleeper->Angle = uint16_t(IntArcTan2(1000, 0) & 2047);
    sleeper->State.SetState(93);
    // The state finds its chicken by the tag stored four bytes into the job fields; the first four
    // hold the flag for more hunger, checked below.
    sleeper->State.Data.SetU16(StateData::kJobFieldsStart + 4, chicken->TagId);
    EXPECT_EQ(sleeper->State.spJobState<93>(), 1);
    EXPECT_TRUE(chicken->IsDead());
    // The meal adds FoodHealth, 50 + 15 = 65, and takes one unit from HungerNeed, 2 - 1 = 1. As a
    // unit remains, the flag is set for state 94.
    EXPECT_EQ(sleeper->Health, 65);
    EXPECT_EQ(sleeper->State.HungerNeed, 1u);
    EXPECT_EQ(sleeper->State.Data.I32(StateData::kJobFieldsStart), 1) << "more hunger";
    EXPECT_EQ(sleeper->State.Anger.Get(1), 0);
    EXPECT_EQ(sleeper->State.CurrentState, 94);
    EXPECT_EQ(sleeper->State.LastAteTime, 50);
}

TEST_F(NeedsStates, AChickenDroppedOnASatedCreatureOnlyEndsItsHungerAnger)
{
    sleeper->Health = 50;
    sleeper->State.HungerNeed = 0;
    sleeper->State.Anger.Add(1, 100);
    // With no hunger the meal heals nothing, yet the anger still goes. The second call, with a
    // need of 3, both heals by 15 and lowers the need to 2.
    sleeper->State.EatLandedFood(nullptr);
    EXPECT_EQ(sleeper->Health, 50);
    EXPECT_EQ(sleeper->State.Anger.Get(1), 0);
    sleeper->State.HungerNeed = 3;
    sleeper->State.EatLandedFood(nullptr);
    EXPECT_EQ(sleeper->Health, 65);
    EXPECT_EQ(sleeper->State.HungerNeed, 2u);
}

TEST_F(NeedsStates, ATypeWithoutHungerNeverTakesTheEatingJob)
{
    world->GetCreatureType(kSoldier)->HungerValue = 0;
    // The need is set above zero so that the refusal cannot be put down to a creature that is
    // merely full.
    sleeper->State.HungerNeed = 5;
    EXPECT_EQ(sleeper->State.TryJobEat(), 0);
}
