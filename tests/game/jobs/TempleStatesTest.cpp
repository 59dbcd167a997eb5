// Prayer: a creature in the pool is offered up without a trace and a third
// offering completes a recipe; one on the floor starts to pray; the second
// creature on a tile moves on; the temple's change and the reward's walk.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "game/world/WorldSacrifice.h"
#include "tests/game/support/MessageTestSupport.h"

namespace {

// Builds a temple of 5 by 5 tiles whose inner tiles are the pool and whose outer ring is floor. A
// test places a creature on one or the other, sets its state and age directly and runs one
// handler, so each step of prayer is checked without the walk that leads to it.
class TempleStates : public roomrules::RoomRulesFixture {
protected:
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineRoomType(13, maptest::kRoomFloor);
        world->LevelOptionByte |= 0x02;
        manager.GameTurn = 50;
        temple = Rect(13, 2, 2, 6, 6);
        // Marking 3 to 5 on both axes as interior leaves a border one tile wide, so (4, 4) is in
        // the pool while (2, 2) and (2, 4) are floor.
        for (int32_t y = 3; y <= 5; ++y)
            for (int32_t x = 3; x <= 5; ++x)
                MarkInterior(x, y);
        temple->CentrePos[0] = 4;
        temple->CentrePos[1] = 4;
    }
    // Messages add up over a test, so this is a running total of the offerings answered with no
    // reward.
    int32_t NoReward()
    {
        int32_t n = 0;
        for (const PlayerMessage* m : test::LiveMessages(world->MessageQueue, 71))
            n += m->Data1 == 1;
        return n;
    }
    CRoom* temple = nullptr;
};

} // namespace

TEST_F(TempleStates, ACreatureInThePoolIsOfferedWithoutATraceAndTheThirdCompletesTheRecipe)
{
    WorldSacrifice recipe;
    recipe.NumberOfItems = 3;
    // Every slot gets the same beast, and NumberOfItems of 3 makes three of them complete the
    // recipe.
    for (WorldSacrificeItem& item : recipe.Items)
        item = WorldSacrificeItem{1, kBeast, 0};
    recipe.Reward.Reward = 3;
    recipe.Reward.DataInfo.Data = 0;
    ASSERT_EQ(world->AddSacrificeCombination(recipe), 1);
    for (int32_t i = 0; i < 3; ++i) {
        CCreature* offered = Creature(kBeast, local, 4, 4);
        offered->State.CurrentState = 101;
        offered->State.Age = 1;
        EXPECT_EQ(offered->State.spJobState<101>(), 0);
        EXPECT_EQ(offered->Health, 0);
        EXPECT_NE(offered->Flags & kCreatureLeaveNoTrace, 0u);
        EXPECT_EQ(offered->Flags & kCreatureDeadBodyOnDestroy, 0u);
        // The total goes 1, 2 and then stays at 2, because the completing offering adds no such
        // message.
        EXPECT_EQ(NoReward(), i < 2 ? i + 1 : 2) << "the third offering is rewarded";
    }
    EXPECT_EQ(temple->GetSacrificeQueueLength(), 0);
}

TEST_F(TempleStates, OnTheFloorOfItsOwnTempleACreatureChoosesAPlace)
{
    CCreature* c = Creature(kSoldier, local, 2, 2);
    c->State.CurrentState = 101;
    c->State.Age = 1;
    EXPECT_EQ(c->State.spJobState<101>(), 1);
    EXPECT_EQ(c->State.CurrentState, 103);
    CCreature* stranger = Creature(kSoldier, enemy, 2, 3);
    stranger->State.CurrentState = 101;
    // The stranger stands on the same kind of floor tile, so the owner alone makes the difference.
    EXPECT_EQ(stranger->State.spJobState<101>(), 0) << "another player's temple floor";
}

TEST_F(TempleStates, TheSecondCreatureOnATileLooksForAnotherPlace)
{
    Creature(kSoldier, local, 2, 4);
    CCreature* second = Creature(kSoldier, local, 2, 4);
    // Only the second creature's handler is run; the first is there just to occupy the tile.
    second->State.CurrentState = 104;
    EXPECT_EQ(second->State.spJobState<104>(), 1);
    EXPECT_EQ(second->State.CurrentState, 103);
}

TEST_F(TempleStates, AChangedTempleWaitsATurnThenStartsAgainOnItsOwnFloor)
{
    CCreature* c = Creature(kSoldier, local, 2, 2);
    c->State.CurrentState = 107;
    c->State.Age = 1;
    EXPECT_EQ(c->State.spJobState<107>(), 1);
    c->State.Age = 2;
    EXPECT_EQ(c->State.spJobState<107>(), 1);
    EXPECT_EQ(c->State.CurrentState, 101);
    CCreature* out = Creature(kSoldier, local, 9, 9);
    // Tile (9, 9) lies outside the temple, so at age 2 the state gives up instead of going back to
    // 101.
    out->State.CurrentState = 107;
    out->State.Age = 2;
    EXPECT_EQ(out->State.spJobState<107>(), 0);
}

TEST_F(TempleStates, TheTempleSearchFindsTheOwnersTempleAndTellsNothingWithoutOne)
{
    CCreature* c = Creature(kSoldier, local, 9, 9);
    CRoom* found = nullptr;
    EXPECT_EQ(P(local).FindTemple(c->Position, &found, c), 1);
    EXPECT_EQ(found, temple);
    temple->TotalCapacity = 1;
    EXPECT_EQ(P(local).FindTemple(c->Position, &found, c), 0) << "no room for a creature of size 2";
    CCreature* e = Creature(kSoldier, enemy, 9, 9);
    EXPECT_EQ(P(enemy).FindTemple(e->Position, &found, e), 0);
    // The first search left the temple in found, so a null here shows that a failed search clears
    // the result rather than leaving an old room in it.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(world->MessageQueue.GetCount(), 0);
}
