// The shared small states and their operations: the side order of a job
// tile, a free spot near a creature, lengthening a knock-down, getting up
// when slapped, stepping out of a room.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/jobs/WorkerJobs.h"
#include "game/things/RenderInfo.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"

using namespace thingtest;

namespace {

class SharedStates : public ThingWorld {
protected:
    void SetUp() override
    {
        ThingWorld::SetUp();
        driver->Manager().GameTurn = 1000;
        creature = Creature(local, Centre(8), Centre(8));
    }
    void OwnOnly(int32_t x, int32_t y)
    {
        for (int32_t row = 0; row < 16; ++row)
            for (int32_t column = 0; column < 16; ++column)
                world->Map.GetMapElement(uint32_t(column), uint32_t(row))->OwnerWord =
                    column == x && row == y ? local : neutral;
    }
    uint32_t Now() const { return world->GetGameTurn(); }

    CCreature* creature = nullptr;
};

} // namespace

TEST(SharedStateSideOrder, TheMajorAxisGivesTheSideAndTheMinorTheStep)
{
    struct Case {
        int32_t dx, dy;
        uint16_t side;
        int32_t step;
    };
    const Case cases[] = {
        {3, 3, 1, 1},   {-3, 3, 3, -1}, {0, 0, 0, 1},   {0, 5, 2, 1},   {0, -5, 0, 1},  {5, 0, 1, 1},
        {-5, 0, 3, 1},  {2, 5, 2, -1},  {5, 2, 1, 1},   {5, -6, 0, 1},  {5, -2, 1, -1}, {-2, 5, 2, 1},
        {-5, 2, 3, -1}, {-2, -5, 0, -1}, {-5, -2, 3, 1},
    };
    for (const Case& c : cases) {
        uint16_t side = 99;
        int32_t step = 99;
        GetSideOrder(c.dx, c.dy, &step, &side);
        EXPECT_EQ(side, c.side) << c.dx << ", " << c.dy;
        EXPECT_EQ(step, c.step) << c.dx << ", " << c.dy;
    }
}

TEST_F(SharedStates, TheRingOfOneTileTestsEightPlacesAndNeverTheLowerRightCorner)
{
    // Only one tile of the ring is the owner's at a time; the owner has no
    // rooms, so the ring is always used.
    struct Case {
        int32_t dx, dy;
        bool found;
    };
    const Case cases[] = {{-1, -1, true}, {0, -1, true}, {1, -1, true}, {1, 0, true},  {-1, 1, true},
                          {0, 1, true},   {-1, 0, true}, {1, 1, false}, {0, 0, false}, {2, 0, false}};
    for (const Case& c : cases) {
        OwnOnly(8 + c.dx, 8 + c.dy);
        for (int32_t draw = 0; draw < 8; ++draw) {
            CFixedVector out{-1, -1, -1};
            const int32_t found = creature->FindFreePositionNear(out, 1);
            EXPECT_EQ(found, c.found ? 1 : 0) << c.dx << ", " << c.dy;
            if (c.found) {
                EXPECT_EQ(out.x, Centre(8 + c.dx));
                EXPECT_EQ(out.y, Centre(8 + c.dy));
            }
        }
    }
}

TEST_F(SharedStates, AnEnemyTileIsTakenOnlyByALeavingCreature)
{
    OwnOnly(-1, -1);
    CFixedVector out;
    EXPECT_EQ(creature->FindFreePositionNear(out, 1), 0);
    creature->Flags |= kCreatureLeaving;
    EXPECT_EQ(creature->FindFreePositionNear(out, 1), 1);
}

TEST_F(SharedStates, AHitOnAKnockedDownCreatureLengthensItsStun)
{
    world->creatureTypes[kSoldier].Times120to123[0] = 40;
    GetGlobalVariables()->SetValue(181, 100);
    struct Case {
        int32_t left;          // turns of the knock-down left before the hit
        int32_t leftAfter;
    };
    const Case cases[] = {{10, 20}, {30, 40}, {0, 0}, {20, 40}};
    for (const Case& c : cases) {
        creature->State.StartedAt = int32_t(Now()) - (40 - c.left);
        creature->State.ExtendStun();
        EXPECT_EQ(40 - (int32_t(Now()) - creature->State.StartedAt), c.leftAfter) << c.left;
    }
    // A value of 0 adds nothing.
    GetGlobalVariables()->SetValue(181, 0);
    creature->State.StartedAt = int32_t(Now()) - 30;
    creature->State.ExtendStun();
    EXPECT_EQ(creature->State.StartedAt, int32_t(Now()) - 30);
}

TEST_F(SharedStates, ASlappedKnockedDownCreatureGetsUpOnceItsFallHasPlayed)
{
    creature->State.CurrentState = 255;
    creature->RenderInfo.FlagBits = 0;
    EXPECT_EQ(creature->State.GetUpWhenSlapped(7), 7) << "still falling: nothing changes";
    EXPECT_EQ(creature->State.CurrentState, 255);
    creature->RenderInfo.FlagBits |= kRenderReachedEnd;
    EXPECT_EQ(creature->State.GetUpWhenSlapped(7), 1);
    EXPECT_EQ(creature->State.CurrentState, 257);
    // In any other state the previous result stands.
    EXPECT_EQ(creature->State.GetUpWhenSlapped(5), 5);
}

TEST_F(SharedStates, SteppingOutOfARoomWithNoRoomUnderTheCreatureGivesUp)
{
    ASSERT_EQ(creature->State.SetState(215), 1);
    EXPECT_EQ(creature->State.StepOutOfRoom(), 0);
}

TEST_F(SharedStates, AFrozenCreatureStaysUntilItsTimerRunsOut)
{
    ASSERT_EQ(creature->State.SetState(218), 1);
    creature->FreezeTimer = 3;
    EXPECT_EQ(creature->State.StayFrozen(), 1);
    creature->FreezeTimer = 0;
    EXPECT_EQ(creature->State.StayFrozen(), 0);
    EXPECT_EQ(creature->State.CurrentState, 1);
}

TEST_F(SharedStates, APauseEndsAfterItsTurns)
{
    ASSERT_EQ(creature->State.SetState(212), 1);
    driver->Manager().GameTurn += 14;
    EXPECT_EQ(creature->State.PauseAWhile(), 1);
    EXPECT_EQ(creature->State.CurrentState, 212);
    driver->Manager().GameTurn += 1;
    EXPECT_EQ(creature->State.PauseAWhile(), 1);
    EXPECT_EQ(creature->State.CurrentState, 1);
}

TEST_F(SharedStates, TheWaitingStatesLastWhileAnInstanceRunsAndGiveUpWithoutOne)
{
    // States 95, 211, 252, 260, 264 and 268 wait for the instance that took
    // the creature into them; instances 0 and 21 (idle) are none.
    struct Case {
        uint8_t instance;
        int32_t stays;
    };
    const Case cases[] = {{0, 0}, {21, 0}, {1, 1}, {5, 1}, {20, 1}, {22, 1}};
    for (int32_t state : {95, 211, 252, 260, 264, 268}) {
        for (const Case& c : cases) {
            creature->State.CurrentState = state;
            creature->Instance.Type = c.instance;
            // The call through the table is made outside the assertion: g++'s
            // alignment check, given a member-function-pointer call inside
            // the assertion's expression, checks a wrong pointer for the
            // fixture and reports it misaligned.
            CState& machine = creature->State;
            const StateHandler handler = StateTable[state].Handler;
            const int32_t stays = (machine.*handler)();
            EXPECT_EQ(stays, c.stays) << "state " << state << ", instance " << int(c.instance);
        }
    }
    creature->Instance.Type = 0;
}
