/*
 * Checks how CRenderInfo plays animation records: the tests build records in memory, hand them to
 * SetAnimation and step the result with Advance. SetAnimation derives a per-turn step from the
 * record and the global turn rate, and Advance adds it to a position in which 4096 is a whole part
 * or cycle, handling wraps, part changes, waiting records and scale changes on the way.
 * RenderInfoTest installs its own global variables for this, while the last test runs in a game
 * world because it watches the world's random seed. Event phases, effect modes, jitter and the
 * saved form are checked on members set directly.
 */
#include "game/things/RenderInfo.h"

#include <gtest/gtest.h>

#include "fixtures/ThingBlockWriter.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/GlobalVariables.h"
#include "library/ByteStream.h"

using namespace thingtest;

namespace {

// An animation record: kind, flags, the frame counts at offsets 4 (M), 6
// (main), 8 (start) and 9 (end), the move distance at 0 and the resources.
AnimationRecord Record(uint8_t kind, uint32_t flags, uint16_t m, uint16_t main, uint8_t start = 0, uint8_t end = 0,
                       int32_t distance = 0)
{
    AnimationRecord r;
    r.SetParameterU32(0, uint32_t(distance));
    r.SetParameterU16(4, m);
    r.SetParameterU16(6, main);
    r.SetParameterU8(8, start);
    r.SetParameterU8(9, end);
    r.Kind = kind;
    // The present bit is added here, so callers pass only the flags their case is about.
    r.Flags = flags | kAnimationPresent;
    // Three different numbers let a test tell which part is playing: GetAnimationResource gives
    // 100 for the main part, 101 for the start part and 102 for the end part.
    r.Handle = 100;
    r.UserWord1 = 101;
    r.UserWord2 = 102;
    return r;
}

// Four game turns a second for the frame changes.
class RenderInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous pointer is kept because m_globals dies with the fixture; without the
        // restore in TearDown the global pointer would outlive its object.
        m_saved = GetGlobalVariables();
        m_globals.Reset();
        m_globals.SetValue(kVariableGameTicksPerSecond, 4);
        SetGlobalVariables(&m_globals);
    }
    void TearDown() override { SetGlobalVariables(m_saved); }

    GlobalVariables m_globals;
    GlobalVariables* m_saved = nullptr;
};

} // namespace

TEST_F(RenderInfoTest, ANewAndAResetRenderInfo)
{
    CRenderInfo info;
    EXPECT_EQ(info.Scale, 4096);
    EXPECT_EQ(info.SecondScale, 4096);
    EXPECT_EQ(info.PhaseEnd, 4096);
    EXPECT_EQ(info.NextSpeed, 4096);
    EXPECT_EQ(info.FlagBits, kRenderLoop);
    EXPECT_EQ(info.StateByte, kRenderVisible);
    EXPECT_EQ(info.Tint[3], 255);
    // CRenderInfo keeps the record's address and not a copy, as the pointer comparisons in these
    // tests show, so a record has to live as long as the render info that plays it.
    const AnimationRecord walk = Record(6, 0, 16, 16);
    info.SetAnimation(&walk, 0, 0, 1);
    // These members are moved off their defaults first, so the values checked below can only come
    // from Reset.
    info.Scale = 100;
    info.FrameChange = 7;
    info.StateByte = 0;
    info.Reset();
    EXPECT_EQ(info.Animation, nullptr);
    EXPECT_EQ(info.Scale, 4096);
    EXPECT_EQ(info.FrameChange, 0);
    EXPECT_EQ(info.StateByte, kRenderVisible);
}

TEST_F(RenderInfoTest, FrameChangeForSpeed)
{
    struct Case {
        const char* name;
        AnimationRecord record;
        uint8_t id;
        int32_t speed;
        int32_t frameChange;
    };
    // The rows for ids 0 and 3 fit M x 4096 / (main frames x 4 turns), cut off at 4095: 16 x 4096
    // / (8 x 4) is 2048, and a single main frame would give 16384. Ids 1 and 2 take the frame
    // change from the speed and the move distance instead, which is why id 3 with speed 2048 still
    // gets 1024.
    const Case cases[] = {
        {"16 of 16 frames, 4 turns a second: a cycle a second", Record(6, 0, 16, 16), 0, 0, 1024},
        {"half the frames: twice as fast", Record(6, 0, 16, 8), 0, 0, 2048},
        {"twice the frames: half as fast", Record(6, 0, 16, 32), 0, 0, 512},
        {"a cycle in under a turn is capped", Record(6, 0, 16, 1), 0, 0, 4095},
        {"no frame count: a zero divisor gives the cap", Record(6, 0, 0, 16), 0, 0, 4095},
        {"no main frames: the same", Record(6, 0, 16, 0), 0, 0, 4095},
        {"walking without a move distance stands still", Record(6, 0, 16, 16, 0, 0, 0), 1, 2048, 0},
        {"walking at twice the distance per turn", Record(6, 0, 16, 16, 0, 0, 4096), 1, 2048, 2048},
        {"walking at the distance per turn", Record(6, 0, 16, 16, 0, 0, 4096), 2, 1024, 1024},
        {"another id ignores the speed", Record(6, 0, 16, 16, 0, 0, 4096), 3, 2048, 1024},
        {"another kind has no frame change", Record(1, 0, 16, 16), 0, 0, 0},
    };
    for (const Case& c : cases) {
        CRenderInfo info;
        info.SetAnimation(&c.record, c.speed, c.id, 1);
        EXPECT_EQ(info.FrameChange, c.frameChange) << c.name;
        if (c.record.Kind == 6) {
            EXPECT_EQ(info.Speed, c.speed) << c.name;
            EXPECT_FALSE(info.HasFlag(kRenderReachedEnd)) << c.name;
        } else {
            // A record of another kind counts as ended from the start, which is what lets the next
            // SetAnimation replace it without waiting.
            EXPECT_TRUE(info.HasFlag(kRenderReachedEnd)) << c.name << ": it can be replaced at once";
        }
    }
}

TEST_F(RenderInfoTest, AnAnimationSetWhileAKindSixOnePlaysWaitsForItsEnd)
{
    const AnimationRecord walk = Record(6, 0, 16, 16);
    const AnimationRecord attack = Record(6, 0, 16, 8);
    CRenderInfo info;
    info.SetAnimation(&walk, 0, 0, 1);
    // The last argument decides here: 0 lets the playing kind-6 record finish and stores the new
    // one with its speed and id, while 1 replaces the playing record immediately.
    info.SetAnimation(&attack, 512, 3, 0);
    EXPECT_EQ(info.Animation, &walk);
    EXPECT_EQ(info.NextAnimation, &attack);
    EXPECT_EQ(info.NextSpeed, 512);
    EXPECT_EQ(info.NextAnimationId, 3);
    EXPECT_TRUE(info.HasFlag(kRenderStopLooping));
    EXPECT_TRUE(info.DrawFlags[0] & kDrawStopAtEnd);
    // The walk moves 1024 a turn, so three advances bring it to 3072 and the fourth reaches 4096,
    // where the waiting record takes over.
    for (int32_t turn = 1; turn <= 3; ++turn) {
        info.Advance();
        EXPECT_EQ(info.Animation, &walk) << turn;
    }
    info.Advance();
    EXPECT_EQ(info.Animation, &attack) << "it starts in the advance in which the walk ends";
    EXPECT_EQ(info.AnimationId, 3);
    EXPECT_EQ(info.NextAnimation, nullptr);
    EXPECT_EQ(info.CurrentFrame, 0);
    // The stored speed of 512 plays no part for id 3; the 8 main frames give 16 x 4096 / (8 x 4) =
    // 2048.
    EXPECT_EQ(info.FrameChange, 2048);

    // While a record of another kind plays, a new one replaces it at once.
    const AnimationRecord stand = Record(1, 0, 16, 16);
    // Passing 1 puts stand in place of the attack although that is of kind 6. The call after it
    // passes 0, so there the replacement depends on the kind of stand alone.
    info.SetAnimation(&stand, 0, 4, 1);
    info.SetAnimation(&walk, 0, 1, 0);
    EXPECT_EQ(info.Animation, &walk);
}

TEST_F(RenderInfoTest, ALoopingKindSixAnimationWraps)
{
    const AnimationRecord walk = Record(6, 0, 12, 16);   // 768 a turn
    CRenderInfo info;
    info.SetAnimation(&walk, 0, 0, 1);
    for (int32_t turn = 0; turn < 5; ++turn)
        info.Advance();
    EXPECT_EQ(info.CurrentFrame, 3840);
    EXPECT_FALSE(info.HasFlag(kRenderWrapped));
    // The sixth step goes from 3840 to 4608. The 512 beyond 4096 are kept, so the cycle loses no
    // time when it wraps, and LastFrame holds the position before the wrap.
    info.Advance();
    EXPECT_EQ(info.LastFrame, 3840);
    EXPECT_EQ(info.CurrentFrame, 512);
    EXPECT_TRUE(info.HasFlag(kRenderWrapped));
    EXPECT_TRUE(info.DrawFlags[2] & kDrawCycleFinished);
    EXPECT_EQ(info.TurnsPlayed, 6);
}

TEST_F(RenderInfoTest, StartMainAndEndPartsCarryTheirOvershoot)
{
    const AnimationRecord attack = Record(6, kAnimationHasStart | kAnimationHasEnd | kAnimationStopAtEnd, 16, 16, 5, 8);
    CRenderInfo info;
    info.SetAnimation(&attack, 0, 0, 1);
    EXPECT_TRUE(info.HasFlag(kRenderPlayingStartAnim));
    EXPECT_TRUE(info.HasFlag(kRenderStopLooping)) << "a kind-6 record that stops at its end";
    // 16 x 4096 / (5 x 4) is 3276.8, and the fraction is dropped.
    EXPECT_EQ(info.FrameChange, 3276) << "the start part's 5 frames";
    EXPECT_EQ(info.GetAnimationResource(kPartPlaying), 101u);
    info.Advance();
    info.Advance();
    // 6552: 2456 past the start part, about 2456 x 5 / 16 into the main part.
    EXPECT_EQ(info.StradlingAnims, 1);
    EXPECT_EQ(info.FromPart, kPartStart);
    EXPECT_EQ(info.ToPart, kPartMain);
    EXPECT_FALSE(info.HasFlag(kRenderPlayingStartAnim));
    // The overshoot is rescaled because a unit of position lasts longer in a part with more
    // frames: 2456 x 5 / 16 = 767.5, stored as 767. Without that the main part would start too far
    // in.
    EXPECT_EQ(info.CurrentFrame, 767);
    EXPECT_EQ(info.FrameChange, 1024);
    EXPECT_EQ(info.GetAnimationResource(kPartPlaying), 100u);
    // From 767 at 1024 a turn the position passes 1791, 2815 and 3839, then reaches 4863, so the
    // fourth advance is the one that crosses into the end part.
    for (int32_t turn = 0; turn < 4; ++turn)
        info.Advance();
    EXPECT_EQ(info.StradlingAnims, 3);
    EXPECT_EQ(info.FromPart, kPartMain);
    EXPECT_EQ(info.ToPart, kPartEnd);
    EXPECT_TRUE(info.HasFlag(kRenderPlayingEndAnim));
    EXPECT_EQ(info.FrameChange, 2048) << "the end part's 8 frames";
    EXPECT_EQ(info.GetAnimationResource(kPartPlaying), 102u);
    // The number of turns is left open here; the loop relies on Advance raising kRenderReachedEnd
    // once the end part is over.
    while (!info.HasFlag(kRenderReachedEnd))
        info.Advance();
    EXPECT_EQ(info.CurrentFrame, 4096);
    // One more advance is needed to see the standing state: the frame change drops to 0 and
    // LastFrame catches up with CurrentFrame at 4096.
    info.Advance();
    EXPECT_EQ(info.FrameChange, 0) << "an ended animation stands at its last frame";
    EXPECT_EQ(info.LastFrame, 4096);
}

TEST_F(RenderInfoTest, ARandomStartWithEightFramesStartsAtAMultipleOf512)
{
    const AnimationRecord flicker = Record(5, kAnimationCyclesByPhase | kAnimationRandomStart, 8, 0, 0, 0, 4096);
    int32_t differentPhases = 0;
    int32_t lastPhase = -1;
    for (int32_t i = 0; i < 32; ++i) {
        CRenderInfo info;
        info.SetAnimation(&flicker, 0, 0, 1);
        // Eight frames share a cycle of 4096, so a multiple of 512 is the beginning of a frame,
        // and the step of 512 moves one frame a turn.
        EXPECT_EQ(info.Phase % 512, 0);
        EXPECT_EQ(info.LastPhase, info.Phase);
        EXPECT_EQ(info.PhaseStep, 512);
        // This counts changes from one start to the next, not distinct phases. The first pass
        // always counts because lastPhase begins at -1, so a result above 1 needs at least one
        // real change.
        differentPhases += info.Phase != lastPhase ? 1 : 0;
        lastPhase = info.Phase;
    }
    EXPECT_GT(differentPhases, 1);
}

TEST_F(RenderInfoTest, APhaseCycleWrapsOrStopsAtItsEnd)
{
    const AnimationRecord loop = Record(5, kAnimationCyclesByPhase, 4, 0, 0, 0, 4096);
    CRenderInfo info;
    info.SetAnimation(&loop, 0, 0, 1);
    for (int32_t turn = 0; turn < 5; ++turn)
        info.Advance();
    // Four frames give a step of 1024; five turns make 5120, which wraps to 1024.
    EXPECT_EQ(info.Phase, 1024);
    const AnimationRecord once = Record(5, kAnimationCyclesByPhase | kAnimationStopAtEnd, 4, 0, 0, 0, 4096);
    info.SetAnimation(&once, 0, 0, 1);
    for (int32_t turn = 0; turn < 5; ++turn)
        info.Advance();
    // Five steps of 1024 pass 4096 whether the phase begins at 0 or goes on from 1024, so the stop
    // at the end is reached in either case.
    EXPECT_EQ(info.Phase, 4096);
    EXPECT_EQ(info.PhaseStep, 0);
}

TEST_F(RenderInfoTest, AScaleThatReturnsToZeroComesBackInAsManyTurns)
{
    const AnimationRecord stand = Record(1, 0, 1, 1);
    CRenderInfo info;
    info.SetAnimation(&stand, 0, 0, 1);
    info.DrawFlags[0] |= kDrawReturnScaleToZero;
    info.SetScaleTarget(8192, 4);
    // (8192 - 4096) / 4 turns = 1024.
    EXPECT_EQ(info.ScaleStep, 1024);
    for (int32_t turn = 0; turn < 4; ++turn)
        info.Advance();
    EXPECT_EQ(info.Scale, 8192);
    EXPECT_EQ(info.ScaleTarget, 0);
    // On arrival the target becomes 0 and the same four turns are used for the way back: -8192 / 4
    // = -2048. The step differs from the one going up because the scale had started at 4096 and
    // not at 0.
    EXPECT_EQ(info.ScaleStep, -2048);
    for (int32_t turn = 0; turn < 4; ++turn)
        info.Advance();
    EXPECT_EQ(info.Scale, 0);
    EXPECT_EQ(info.ScaleStep, 0);
}

TEST_F(RenderInfoTest, ScaleTargets)
{
    const AnimationRecord stand = Record(1, 0, 1, 1);
    CRenderInfo info;
    info.SetAnimation(&stand, 0, 0, 1);
    info.SetScaleTarget(4099, 4);
    // The integer division 3 / 4 gives 0, so no movement begins and the scale stays at 4096
    // instead of jumping to the target.
    EXPECT_EQ(info.ScaleStep, 0) << "a difference of 3 over 4 turns leaves a still scale";
    info.Advance();
    EXPECT_EQ(info.Scale, 4096);

    info.SetScaleTarget(5096, 10);
    EXPECT_EQ(info.ScaleStep, 100);
    info.SetScaleTarget(4099, 4);
    // The new step would again be 3 / 4 = 0, and taking it would freeze the scale short of its
    // target. With the old step the next advance gets to 4196, past 4099, and is held at 4099.
    EXPECT_EQ(info.ScaleStep, 100) << "a moving scale keeps its step";
    info.Advance();
    EXPECT_EQ(info.Scale, 4099) << "and stops at the new target it passed";
    EXPECT_EQ(info.ScaleStep, 0);

    info.SetSecondScaleTarget(2000, 0);
    EXPECT_EQ(info.SecondScale, 2000) << "without turns the change is taken at once";
    info.SetScaleTarget(40000, 1);
    info.Advance();
    // 40000 does not fit in 16 signed bits and becomes 40000 - 65536 = -25536.
    EXPECT_EQ(info.Scale, int16_t(40000 & 0xFFFF)) << "a scale is a 16-bit value";
}

TEST_F(RenderInfoTest, EffectMaterialsSetOneModeEach)
{
    CRenderInfo info;
    info.SetEffectMaterial(7, 3);
    EXPECT_EQ(info.EffectValue[0], 7);
    EXPECT_EQ(info.EffectValue[2], 3);
    // The mode bits are spread over two words: mode 1 is in DrawFlags[0], modes 2 and 3 are in
    // DrawFlags[1]. A change of mode therefore has to clear bits in both, which the checks below
    // follow from 3 to 2 to 1 to none.
    EXPECT_EQ(info.DrawFlags[1] & (kDrawEffectMode2 | kDrawEffectMode3), kDrawEffectMode3);
    info.SetEffectOverride(9, 1, 1);
    EXPECT_EQ(info.EffectValue[0], 0);
    EXPECT_EQ(info.EffectValue[1], 9);
    EXPECT_EQ(info.DrawFlags[1] & (kDrawEffectMode2 | kDrawEffectMode3), kDrawEffectMode2);
    EXPECT_EQ(info.DrawFlags[0] & kDrawEffectMode1, 0);
    // The last argument selects the mode: 1 gave mode 2 above, and 0 gives mode 1.
    info.SetEffectOverride(9, 1, 0);
    EXPECT_EQ(info.DrawFlags[0] & kDrawEffectMode1, kDrawEffectMode1);
    EXPECT_EQ(info.DrawFlags[1] & (kDrawEffectMode2 | kDrawEffectMode3), 0);
    info.ClearEffectMaterial();
    EXPECT_EQ(info.EffectValue[1], 0);
    EXPECT_EQ(info.DrawFlags[0] & kDrawEffectMode1, 0);
}

TEST_F(RenderInfoTest, EventPhasesWithinTheLastAdvance)
{
    struct Case {
        const char* name;
        int32_t last;
        int32_t current;
        int32_t first;
        int32_t second;
        int32_t a;
        int32_t b;
        int32_t result;
    };
    // The arguments a and b cut a window out of the last advance in 256ths: 0 to 128 of 1000..2000
    // is 1000..1500, which leaves out 1700. When the cycle has wrapped, 3500 to 500 is read as
    // 3500..4596, so phase 200 counts as 4296 and gives 2. In the last row the unset second phase
    // would fall inside as 4096, so the result of 0 shows that a phase of 0 means no event.
    const Case cases[] = {
        {"no event phases", 1000, 2000, 0, 0, 0, 256, 0},
        {"inside", 1000, 2000, 1500, 0, 0, 256, 1},
        {"on the window's edge is outside", 1000, 2000, 1000, 0, 0, 256, 0},
        {"the second phase alone", 1000, 2000, 0, 1500, 0, 256, 1},
        {"only the first half of the advance", 1000, 2000, 1700, 0, 0, 128, 0},
        {"past the cycle's end", 3500, 500, 200, 0, 0, 256, 2},
        {"outside", 3500, 500, 1000, 0, 0, 256, 0},
    };
    for (const Case& c : cases) {
        CRenderInfo info;
        info.LastFrame = c.last;
        info.CurrentFrame = c.current;
        info.EventPhase = c.first;
        info.SecondEventPhase = c.second;
        EXPECT_EQ(info.CheckEventPhase(c.a, c.b), c.result) << c.name;
    }
}

TEST_F(RenderInfoTest, TheSavedBlockIs36BytesAndReadsBack)
{
    CRenderInfo info;
    info.NextSpeed = 1111;
    info.NextAnimationId = 2;
    info.LastFrame = 3;
    info.CurrentFrame = 4;
    info.FrameChange = 5;
    // A negative speed shows that the sign survives saving and loading.
    info.Speed = -6;
    info.LastSpeed = 7;
    info.AnimateUntilEndFrameChange = 8;
    info.StradlingAnims = 3;
    info.FlagBits = 0x55;
    info.AnimationId = 9;
    // A new render info has kRenderVisible here, so reading back 0 proves that Load set the byte.
    info.StateByte = 0;
    ByteWriter out;
    info.Save(out);
    fixtures::RenderBlockFields fields;
    fields.nextSpeed = 1111;
    fields.nextAnimationId = 2;
    fields.lastFrame = 3;
    fields.currentFrame = 4;
    fields.frameChange = 5;
    fields.speed = -6;
    fields.lastSpeed = 7;
    fields.untilEndFrameChange = 8;
    fields.stradling = 3;
    fields.flagBits = 0x55;
    fields.animationId = 9;
    fields.stateByte = 0;
    ASSERT_EQ(out.Size(), size_t(kRenderInfoSavedSize));
    // The checksum is a sum and does not depend on which member holds which value; this comparison
    // with separately built bytes is what fixes the order and width of the saved members.
    EXPECT_EQ(out.Data(), fixtures::RenderBlockBytes(fields));

    CRenderInfo back;
    ByteReader in(out.Data());
    back.Load(in);
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(back.GetChecksum(), info.GetChecksum());
    // 9 + 2 + 8 + 7 + 3 + 4 + 3 - 6 + 5 + 1111, and the four set flag bits.
    EXPECT_EQ(info.GetChecksum(), 1146u + 4u);
    EXPECT_EQ(back.StateByte, 0);
    EXPECT_EQ(back.Speed, -6);
}

TEST_F(RenderInfoTest, JitterVariesAroundItsBaseWithItsOwnSeed)
{
    CRenderInfo info;
    info.JitterAngle[0] = 10;
    info.JitterAngle[1] = 2040;
    info.JitterAngle[2] = 1000;
    info.JitterAngles();
    EXPECT_EQ(info.JitterBaseSet, 1);
    EXPECT_EQ(info.JitterAngle[1], 2040) << "the first call only takes the base";
    for (int32_t i = 0; i < 20; ++i) {
        info.JitterAngles();
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t base = k == 0 ? 10 : k == 1 ? 2040 : 1000;
            // Angles run round a circle of 2048, so the difference is masked and then brought into
            // the range -1023 to 1024. With base 2040 an angle of 16 is 24 ahead, and with base 10
            // an angle of 2033 gives 2023, which becomes -25. Measuring from the base and not from
            // the previous angle also shows that the jitter does not add up over the calls.
            int32_t d = (int32_t(info.JitterAngle[k]) - base) & 2047;
            if (d > 1024)
                d -= 2048;
            EXPECT_GE(d, -25);
            EXPECT_LE(d, 24);
        }
    }
}

namespace {

// The empty subclass gives the test a suite name of its own on top of ThingWorld. It does not
// derive from RenderInfoTest, so the four turns a second are not set up here, and no frame change
// is checked.
class CreatureRenderInfo : public ThingWorld {};

} // namespace

TEST_F(CreatureRenderInfo, TheAlternativeChoiceDrawsOnlyOnTheCreaturesOwnRenderInfo)
{
    CCreature* creature = Creature(local, Centre(2), Centre(2));
    // The owner tag ties the render info to its creature; the test stops here if it does not
    // match, since the seed checks below are about the creature's own render info.
    ASSERT_EQ(creature->RenderInfo.OwnerTag, creature->TagId);
    const AnimationRecord plain = Record(6, 0, 16, 16);
    const AnimationRecord choice = Record(6, kAnimationCreatureAlternative, 16, 16);
    // A change of GameSeed is the sign that a random number was drawn. The cases that must not
    // draw come first, so all three can be compared with this one starting value.
    const uint32_t seed = world->GameSeed;
    creature->RenderInfo.SetAnimation(&plain, 0, 0, 1);
    EXPECT_EQ(world->GameSeed, seed) << "a record without choices";
    CRenderInfo copy = creature->RenderInfo;
    copy.SetAnimation(&choice, 0, 0, 1);
    EXPECT_EQ(world->GameSeed, seed) << "a presentation copy never draws";
    creature->RenderInfo.SetAnimation(&choice, 0, 0, 1);
    EXPECT_NE(world->GameSeed, seed) << "the creature's own render info draws";
    EXPECT_EQ(creature->RenderInfo.Animation, &choice) << "its type has no alternative record yet";
    EXPECT_FALSE(creature->RenderInfo.HasFlag(kRenderPlayingAlternativeAnim));
    const uint32_t after = world->GameSeed;
    // 1234 stands for a position loaded from a save; SetAnimation would start the record again,
    // while RestoreAnimation only has to attach it to the state already there.
    creature->RenderInfo.CurrentFrame = 1234;
    creature->RenderInfo.RestoreAnimation(&choice);
    EXPECT_EQ(world->GameSeed, after) << "a restart after a load draws nothing";
    EXPECT_EQ(creature->RenderInfo.CurrentFrame, 1234) << "and keeps the loaded frames";
    EXPECT_EQ(creature->RenderInfo.Animation, &choice);
}
