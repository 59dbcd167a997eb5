// Creature instances: the table, starting and replacing, the timed, duo and
// single forms of the per-turn processing and the play count. The render
// info's frame state (which the creature's turn advances) is set by hand
// here, so each case shows exactly what ends an instance.
#include <gtest/gtest.h>

#include "game/creatures/CreatureInstance.h"
#include "game/things/ThingTestSupport.h"

using namespace thingtest;

namespace {

constexpr uint8_t kAnimated = 7;   // a type with kind-6 animations 5 and 8

class InstanceTest : public ThingWorld {
protected:
    void SetUp() override
    {
        ThingWorld::SetUp();
        CreatureTypeData& type = world->AddCreatureType(kAnimated, 10);
        type.Width = 400;
        type.Height = 800;
        for (int32_t id : {5, 8, 13, 21}) {
            AnimationRecord& record = type.Animations[id];
            record.Kind = 6;
            record.Flags = kAnimationPresent;
            record.Handle = uint32_t(100 + id);
            record.SetParameterU16(4, 12);   // frames of the main part
            record.SetParameterU16(6, 12);   // kind-6 frame count
        }
        type.FootstepFrames[8][0] = 3;
        type.FootstepFrames[8][1] = 9;
        creature = Creature(local, Centre(4), Centre(4), 0, kAnimated);
        ASSERT_NE(creature, nullptr);
        SetTurn(100);
    }
    void TearDown() override
    {
        BuildInstanceTable();
        ThingWorld::TearDown();
    }
    void SetTurn(uint32_t turn) { driver->Manager().GameTurn = turn; }
    // One processing in a turn, with the animation still advancing or not.
    void ProcessAt(uint32_t turn)
    {
        SetTurn(turn);
        creature->ProcessInstance();
    }
    CRenderInfo& Info() { return creature->RenderInfo; }

    CCreature* creature = nullptr;
};

TEST_F(InstanceTest, TheTableHoldsEveryRowAndRefusesOthers)
{
    for (int32_t id = 0; id < kInstanceCount; ++id) {
        EXPECT_EQ(GetInstanceDescriptor(id).Id, id);
        EXPECT_EQ(GetInstanceDescriptor(id).Cancellable, 1);
    }
    EXPECT_EQ(GetInstanceDescriptor(20).Duration, 8);
    EXPECT_EQ(GetInstanceDescriptor(42).Duration, 48);
    EXPECT_EQ(GetInstanceDescriptor(17).Mode, kInstanceModeDuo);
    EXPECT_EQ(GetInstanceDescriptor(80).SampleId, 215);
    // Ids outside the table read as the empty row.
    EXPECT_EQ(&GetInstanceDescriptor(81), &GetInstanceDescriptor(0));
    EXPECT_EQ(&GetInstanceDescriptor(-1), &GetInstanceDescriptor(0));
    ASSERT_EQ(creature->StartInstance(35, 0, 0, 0), 1);
    EXPECT_EQ(creature->StartInstance(81, 0, 0, 0), 0);
    EXPECT_EQ(creature->StartInstance(-3, 0, 0, 0), 0);
    EXPECT_EQ(creature->Instance.Type, 35) << "a refused start leaves the running instance";
}

TEST_F(InstanceTest, AMeleeBlowReplacesADigAndTheDigIsNotCalledAgain)
{
    creature->Flags2 &= ~kCreaturePlayInstanceAnimation;
    ASSERT_EQ(creature->StartInstanceAt(1, CFixedVector{1, 2, 3}, 11, 12, 13), 1);
    EXPECT_NE(creature->Flags2 & kCreaturePlayInstanceAnimation, 0u);
    EXPECT_EQ(creature->Instance.Target.y, 2);
    SetTurn(104);
    ASSERT_EQ(creature->StartInstance(17, 99, 0, 0), 1);
    const CreatureInstanceRecord& r = creature->Instance;
    EXPECT_EQ(r.Type, 17);
    EXPECT_EQ(r.Data1, 99);
    EXPECT_EQ(r.Data2, 0);
    EXPECT_EQ(r.StartTime, 104);
    // The record was cleared before the new start; the target is not set
    // again by the plain start.
    EXPECT_EQ(r.Target.y, 0);
    EXPECT_EQ(r.Duo_Complete, 0);
    EXPECT_EQ(creature->GetInstanceAnimationId(), 5);
}

TEST_F(InstanceTest, ATimedInstanceRunsItsDurationAndEndsTheTurnAfter)
{
    ASSERT_EQ(creature->StartInstance(20, 0, 0, 0), 1);   // duration 8, started in turn 100
    for (uint32_t turn = 101; turn <= 108; ++turn) {
        ProcessAt(turn);
        EXPECT_EQ(creature->IsInstanceActive(), 1) << "turn " << turn;
    }
    ProcessAt(109);
    EXPECT_EQ(creature->IsInstanceActive(), 0);
    EXPECT_EQ(creature->Instance.StartTime, 0);
}

TEST_F(InstanceTest, ADuoEndsWhenBothItsActionAndItsAnimationAreComplete)
{
    struct Case {
        const char* name;
        int32_t frameChange;   // while it advances, after the first turn
        uint8_t flags;         // render flags in the second turn
        uint8_t playCounter;
        int32_t activeAfterSecond;
    };
    const Case cases[] = {
        {"the animation stops advancing", 0, kRenderLoop, 0, 0},
        {"it wraps with no count", 300, kRenderLoop | kRenderWrapped, 0, 0},
        {"it still plays", 300, kRenderLoop, 0, 1},
        {"it wraps with plays left", 300, kRenderLoop | kRenderWrapped, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        creature->ClearInstance();
        ASSERT_EQ(creature->StartInstance(3, 0, 0, 0), 1);   // its handler completes at once
        Info().FrameChange = 300;
        Info().FlagBits = kRenderLoop;
        ProcessAt(101);
        EXPECT_EQ(creature->Instance.Duo_Complete, kInstanceActionComplete);
        EXPECT_EQ(creature->IsInstanceActive(), 1);
        Info().FrameChange = c.frameChange;
        Info().FlagBits = c.flags;
        creature->Instance.PlayCounter = c.playCounter;
        ProcessAt(102);
        EXPECT_EQ(creature->IsInstanceActive(), c.activeAfterSecond);
    }
}

TEST_F(InstanceTest, ASingleRowWithoutHandlerOrAnimationLastsUntilReplaced)
{
    InstanceTable[39].AnimationId = 0;
    ASSERT_EQ(creature->StartInstance(39, 0, 0, 0), 1);
    Info().FrameChange = 0;
    Info().FlagBits = kRenderReachedEnd;
    for (uint32_t turn = 101; turn < 140; ++turn)
        ProcessAt(turn);
    EXPECT_EQ(creature->IsInstanceActive(), 1);
    EXPECT_EQ(creature->CancelInstance(), 1);
    EXPECT_EQ(creature->IsInstanceActive(), 0);
    // Cancelling with nothing running also answers 1.
    EXPECT_EQ(creature->CancelInstance(), 1);
}

TEST_F(InstanceTest, InstanceTwentyOneCountsAsNone)
{
    ASSERT_EQ(creature->StartInstance(21, 5, 6, 7), 1);
    EXPECT_EQ(creature->Instance.Type, 21);
    EXPECT_EQ(creature->IsInstanceActive(), 0);
    Info().FrameChange = 0;
    ProcessAt(101);
    EXPECT_EQ(creature->Instance.Type, 21);
    EXPECT_EQ(creature->Instance.Data3, 7);
}

TEST_F(InstanceTest, TheSameAnimationStillRunningIsNotRestarted)
{
    ASSERT_EQ(creature->StartInstance(35, 0, 0, 0), 1);   // animation 8
    EXPECT_EQ(Info().AnimationId, 8);
    EXPECT_EQ(Info().EventPhase, 3 * 4096 / 12);
    EXPECT_EQ(Info().SecondEventPhase, 9 * 4096 / 12);
    Info().LastFrame = 1000;
    Info().CurrentFrame = 1400;
    Info().FlagBits = kRenderLoop;
    ASSERT_EQ(creature->StartInstance(66, 0, 0, 0), 1);   // also animation 8
    EXPECT_EQ(Info().CurrentFrame, 1400);
    // Ended and not looping: it starts again.
    Info().FlagBits = kRenderReachedEnd;
    ASSERT_EQ(creature->StartInstance(69, 0, 0, 0), 1);
    EXPECT_EQ(Info().CurrentFrame, 0);
}

TEST_F(InstanceTest, AnAnimationWithoutFramesHasNoStepMoments)
{
    creature->TypeData->Animations[8].SetParameterU16(6, 0);
    ASSERT_EQ(creature->StartInstance(35, 0, 0, 0), 1);
    EXPECT_EQ(Info().EventPhase, 0);
    EXPECT_EQ(Info().SecondEventPhase, 0);
}

TEST_F(InstanceTest, APlayCountOfOnePlaysTheAnimationOnce)
{
    ASSERT_EQ(creature->StartInstanceWithPlayCount(35, 1, 0, 0, 0), 1);
    EXPECT_EQ(creature->Instance.PlayCounter, 2);
    EXPECT_FALSE(Info().HasFlag(kRenderLoop));
    Info().FrameChange = 300;
    ProcessAt(101);   // still playing
    EXPECT_EQ(creature->Instance.PlayCounter, 2);
    Info().FlagBits = kRenderReachedEnd;
    ProcessAt(102);   // the play ends: the last one
    EXPECT_EQ(creature->Instance.PlayCounter, 1);
    ProcessAt(103);
    EXPECT_EQ(creature->Instance.PlayCounter, 255);
    EXPECT_EQ(creature->IsInstanceActive(), 1);
    Info().FrameChange = 0;   // it has stopped at its end
    ProcessAt(104);
    EXPECT_EQ(creature->IsInstanceActive(), 0);
}

TEST_F(InstanceTest, ALargerPlayCountLoopsAndStepsDownPerWrap)
{
    ASSERT_EQ(creature->StartInstanceWithPlayCountAt(35, 3, CFixedVector{5, 5, 0}, 0, 0, 0), 1);
    EXPECT_EQ(creature->Instance.PlayCounter, 4);
    EXPECT_EQ(creature->Instance.Target.x, 5);
    EXPECT_TRUE(Info().HasFlag(kRenderLoop));
    Info().FrameChange = 300;
    Info().FlagBits = kRenderLoop | kRenderWrapped;
    ProcessAt(101);
    EXPECT_EQ(creature->Instance.PlayCounter, 3);
    EXPECT_FALSE(Info().HasFlag(kRenderWrapped));
    Info().FlagBits |= kRenderWrapped;
    ProcessAt(102);
    EXPECT_EQ(creature->Instance.PlayCounter, 2);
    Info().FlagBits |= kRenderWrapped;
    ProcessAt(103);
    EXPECT_EQ(creature->Instance.PlayCounter, 1);
    EXPECT_FALSE(Info().HasFlag(kRenderLoop));
}

TEST_F(InstanceTest, TheTurnsAnimationStepEndsAnIdleInstance)
{
    // Played once, as an idle action starts it: the turn's advance brings
    // the animation to its end and the instance completes.
    ASSERT_EQ(creature->StartInstanceWithPlayCount(35, 1), 1);
    uint32_t turn = 101;
    for (; turn < 140 && creature->IsInstanceActive(); ++turn) {
        SetTurn(turn);
        creature->ProcessInstance();
        creature->UpdateAnimation();
    }
    EXPECT_EQ(creature->IsInstanceActive(), 0);
    EXPECT_LT(turn, 120u);
    // Frozen, nothing advances.
    ASSERT_EQ(creature->StartInstance(35, 0, 0, 0), 1);
    const int32_t frame = Info().CurrentFrame;
    creature->FreezeTimer = 5;
    creature->UpdateAnimation();
    EXPECT_EQ(Info().CurrentFrame, frame);
}

TEST_F(InstanceTest, HasInstanceAnimationReadsTheTypesRecord)
{
    EXPECT_EQ(creature->HasInstanceAnimation(35), 1);   // animation 8
    EXPECT_EQ(creature->HasInstanceAnimation(44), 0);   // animation 31: the type has none
    EXPECT_EQ(creature->HasInstanceAnimation(0), 0);
}

} // namespace
