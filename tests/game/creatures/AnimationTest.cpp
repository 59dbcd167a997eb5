// The per-turn choice of a creature's animation: dying, standing, walking
// and its modes, the step moments of speed-driven animations, the effect
// material of several conditions and the frozen pause.
#include <gtest/gtest.h>

#include "game/creatures/CreatureTurnTestSupport.h"

namespace {

using namespace creatureturntest;

// Checks which animation a creature shows for its condition, by setting that condition on a fresh
// creature, calling UpdateAnimation and reading the result from RenderInfo. The fixture first
// fills the soldier type with the animation records the choices need, since a choice the type has
// no record for leaves the creature without a look. Tests replace single records through Give or
// set up object types where the look comes from elsewhere. Those that call UpdateAnimation
// repeatedly on one creature rely on the look and its turn count carrying over between calls.
class AnimationTest : public CreatureTurnWorld {
protected:
    void SetUp() override
    {
        CreatureTurnWorld::SetUp();
        CreatureTypeData& soldier = Type(kSoldier);
        for (int32_t id : {1, 2, 7, 19, 24, 34, 38, 39, 41})
            Give(id, 1, 8);
        soldier.MovementSpeeds[0] = 400;
    }
    void Give(int32_t id, uint8_t kind, uint16_t frames)
    {
        AnimationRecord& r = Type(kSoldier).Animations[id];
        r.Kind = kind;
        // A record counts as existing only with this flag; the bat test clears it to take a look
        // away.
        r.Flags = kAnimationPresent;
        // The handle differs for each id and stays clear of the object types' 512 and 509, so a
        // look can be traced to its record.
        r.Handle = uint32_t(1000 + id);
        r.SetParameterU16(4, frames);
    }
    CCreature* Standing()
    {
        CCreature* c = Creature(local, Centre(3), Centre(3));
        // Starts from no look at all, so whatever a test reads afterwards was put there by the
        // calls it makes. The suspended-state test depends on this.
        c->RenderInfo.Reset();
        return c;
    }
};

TEST_F(AnimationTest, TheDyingShowSevenWhileAnInstanceRunsElseFortyOne)
{
    CCreature* c = Standing();
    c->CreatureDying = 1;
    // Type 0 stands for no running instance, which selects 41; the second creature's nonzero type
    // selects 7.
    c->Instance.Type = 0;
    c->UpdateAnimation();
    EXPECT_EQ(c->RenderInfo.AnimationId, 41);
    CCreature* d = Standing();
    d->CreatureDying = 1;
    d->Instance.Type = 16;
    d->UpdateAnimation();
    EXPECT_EQ(d->RenderInfo.AnimationId, 7);
}

TEST_F(AnimationTest, StandingWalkingAndTheMovementModes)
{
    struct Case {
        int32_t mode, drunk, animation;
    };
    // The mode is the same in both rows, so the drunken timer alone moves the choice from 38 to
    // 34.
    const Case cases[] = {{2, 0, 38}, {2, 1, 34}};
    for (const Case& k : cases) {
        CCreature* c = Standing();
        c->MovementMode = k.mode;
        c->DrunkenTimer = uint16_t(k.drunk);
        c->UpdateAnimation();
        EXPECT_EQ(c->RenderInfo.AnimationId, k.animation) << k.mode << " " << k.drunk;
    }
    CCreature* still = Standing();
    still->UpdateAnimation();
    EXPECT_EQ(still->RenderInfo.AnimationId, 39);
}

TEST_F(AnimationTest, TheBatAndChickenFormsTakeTheirObjectTypesMainAnimation)
{
    auto look = [&](uint8_t objectType, uint32_t handle) {
        world->AddObjectType(objectType);
        AnimationRecord& r = world->objectTypes[objectType].Animations[kObjectMainAnimation];
        r.Kind = 1;
        r.Flags = kAnimationPresent;
        r.Handle = handle;
        r.SetParameterU16(4, 8);
        // The record's address is returned because the tests compare pointers: RenderInfo must
        // refer to the object type's own record, not to a copy.
        return &r;
    };
    const AnimationRecord* bat = look(12, 512);
    const AnimationRecord* chicken = look(9, 509);

    CCreature* b = Standing();
    b->Flags |= kCreatureVampireIsBat;
    b->UpdateAnimation();
    // The id is 1 for both forms, and the soldier has its own animation 1 as well, so the id alone
    // does not say whose look is playing. The pointer and the resource handle do.
    EXPECT_EQ(b->RenderInfo.AnimationId, 1);
    EXPECT_EQ(b->RenderInfo.Animation, bat);
    EXPECT_EQ(b->RenderInfo.AnimationResource, 512u);
    CCreature* c = Standing();
    c->ChickenTimer = 10;
    c->Pilot.vel = {20000, 0};  // a running chicken's look plays
    c->UpdateAnimation();
    EXPECT_EQ(c->RenderInfo.AnimationId, 1);
    EXPECT_EQ(c->RenderInfo.Animation, chicken);

    // A read-back game keeps only the id: the form's look comes back, not
    // the type's own animation 1.
    c->RenderInfo.Animation = nullptr;
    c->RestoreLinks();
    EXPECT_EQ(c->RenderInfo.Animation, chicken);
    // An arbitrary mark well past the start: a look begun again would fall below it, while one
    // that continues can only stay or move on.
    c->RenderInfo.CurrentFrame = 1234;
    c->UpdateAnimation();
    EXPECT_GE(c->RenderInfo.CurrentFrame, 1234) << "the look goes on, not started again";

    // A form whose object type has no main animation has no look.
    world->objectTypes[12].Animations[kObjectMainAnimation].Flags = 0;
    CCreature* none = Standing();
    none->Flags |= kCreatureVampireIsBat;
    // The soldier's own animation 1 is present, yet it must not be used as a substitute for the
    // missing bat look.
    none->UpdateAnimation();
    EXPECT_EQ(none->RenderInfo.AnimationId, 0);
    EXPECT_EQ(none->RenderInfo.Animation, nullptr);
}

TEST_F(AnimationTest, DraggingAndSleepingHaveTheirOwnAnimations)
{
    CCreature* c = Standing();
    c->DraggingId = 77;
    c->UpdateAnimation();
    EXPECT_EQ(c->RenderInfo.AnimationId, 19);
    CCreature* s = Standing();
    Put(s, 76);
    // Set beforehand so that the check below proves the update clears this bit.
    s->RenderInfo.DrawFlags[0] = 1;
    s->UpdateAnimation();
    EXPECT_EQ(s->RenderInfo.AnimationId, 24);
    EXPECT_EQ(s->RenderInfo.DrawFlags[0] & 1, 0);
}

TEST_F(AnimationTest, AnAnimationTheTypeLacksResetsTheLook)
{
    // 39 is what an idle creature picks, so blanking that one record makes the choice land on a
    // missing animation.
    Type(kSoldier).Animations[39] = AnimationRecord{};
    CCreature* c = Standing();
    c->UpdateAnimation();
    EXPECT_EQ(c->RenderInfo.Animation, nullptr);
}

TEST_F(AnimationTest, StepMomentsOfASpeedDrivenAnimation)
{
    Give(39, 6, 8);
    Type(kSoldier).FootstepFrames[39][0] = 2;
    Type(kSoldier).FootstepFrames[39][1] = 6;
    CCreature* c = Standing();
    c->UpdateAnimation();
    // Moments are in 4096ths of the whole animation: frame 2 of 8 gives 2 * 4096 / 8 = 1024, and
    // frame 6 gives 3072.
    EXPECT_EQ(c->RenderInfo.EventPhase, 1024);
    EXPECT_EQ(c->RenderInfo.SecondEventPhase, 3072);
    // A frame count of 0 gives no moments instead of a division by zero.
    Give(39, 6, 0);
    CCreature* d = Standing();
    d->UpdateAnimation();
    // The step frames are still 2 and 6, so the zeros come from the frame count alone.
    EXPECT_EQ(d->RenderInfo.EventPhase, 0);
    EXPECT_EQ(d->RenderInfo.SecondEventPhase, 0);
}

TEST_F(AnimationTest, TheFrozenMaterialWinsOverFireAndTheFrozenDoNotAdvance)
{
    CCreature* c = Standing();
    c->UpdateAnimation();
    // Taken after the first update, which starts the animation; from then on each unfrozen update
    // adds one turn.
    const uint16_t played = c->RenderInfo.TurnsPlayed;
    c->UpdateAnimation();
    EXPECT_EQ(c->RenderInfo.TurnsPlayed, played + 1);
    c->OnFireCounter = 5;
    c->UpdateAnimation();
    const int32_t fire = c->RenderInfo.EffectValue[0];
    EXPECT_NE(fire, 0);
    // The fire counter is left running, so both conditions hold at once and the value read next
    // shows which one wins. It must differ from the fire value and still not be 0, which means no
    // effect.
    c->FreezeTimer = 5;
    const uint16_t before = c->RenderInfo.TurnsPlayed;
    c->UpdateAnimation();
    EXPECT_NE(c->RenderInfo.EffectValue[0], fire);
    EXPECT_NE(c->RenderInfo.EffectValue[0], 0);
    EXPECT_EQ(c->RenderInfo.TurnsPlayed, before);
    c->OnFireCounter = 0;
    c->FreezeTimer = 0;
    // The effect is worked out afresh from the counters, so with both at 0 the material goes away.
    c->UpdateAnimation();
    EXPECT_EQ(c->RenderInfo.EffectValue[0], 0);
}

TEST_F(AnimationTest, ASuspendedStateKeepsItsLook)
{
    CCreature* c = Standing();
    // Without the suspension this idle creature would get animation 39; with it the update leaves
    // the empty look as it was.
    c->State.SuspendTime = 3;
    c->UpdateAnimation();
    EXPECT_EQ(c->RenderInfo.Animation, nullptr);
}

} // namespace
