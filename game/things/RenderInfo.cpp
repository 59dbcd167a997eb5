/*
 * Moves an animation and its two scales forward turn by turn in 20.12 fixed point, where 4096
 * stands for one whole part or cycle. SetAnimation queues a record or starts it through
 * StartAnimation; Advance then steps the scales and either the frame position (kind 6) or the
 * phase. UpdateFrames leads a kind 6 record from its start part through the main part to its end
 * part, and starts the queued record when the end is reached. Save and Load carry the playback
 * counters and flags but no record pointer, which RestoreAnimation puts back.
 */
#include "game/things/RenderInfo.h"
#include "game/things/RenderInfoSeed.h"

#include <algorithm>

#include "game/creatures/Creature.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/IntMath.h"
#include "library/Log.h"
#include "library/Random.h"

// Random start phases draw from this seed instead of the world's GameSeed, so they do not shift
// the world's random sequence.
uint32_t RenderInfoPhaseSeed = kRenderInfoPhaseSeedStart;

void ResetRenderInfoPhaseSeed()
{
    RenderInfoPhaseSeed = kRenderInfoPhaseSeedStart;
}

namespace {

constexpr int32_t kOne = 4096;          // 1.0 in 20.12
constexpr int32_t kFrameChangeCap = 4095;

// 20.12 quotient a / b = (a x 4096) / b, truncated; false when b is 0.
bool FixedDivide(int64_t a, int64_t b, int64_t& out)
{
    // out is left untouched on a zero divisor, so callers preset it or test the result.
    if (b == 0)
        return false;
    out = (a * kOne) / b;
    return true;
}

int64_t FixedMultiply(int64_t a, int64_t b)
{
    // Both factors carry the 4096, so one of them is divided out again: 6144 x 8192 gives 12288,
    // which is 1.5 x 2 = 3.
    return (a * b) / kOne;
}

// A scale stays a sign-extended 16-bit value.
int32_t Low16(int64_t v)
{
    // Values past 32767 turn negative: 40000 becomes -25536.
    return int16_t(uint16_t(uint64_t(v) & 0xFFFFu));
}

// One of the two scales: its value, target, step and turns.
struct ScaleRef {
    // References into the render info's own fields, so the helpers below change Scale or
    // SecondScale directly.
    int32_t& value;
    int32_t& target;
    int32_t& step;
    uint16_t& turns;
};

void AdvanceScale(ScaleRef s, bool returnToZero)
{
    // A step of 0 means that no move is running.
    if (s.step == 0)
        return;
    const int32_t step = s.step;
    s.value = Low16(int64_t(s.value) + step);
    // The sign of the step tells from which side the target is approached. Steps are truncated, so
    // the last one may pass the target and is pulled back: 4096 to 8192 in 3 turns steps by 1365,
    // stands at 8191 after three turns and lands on 8192 in the fourth.
    const bool reached = step > 0 ? s.value >= s.target : s.value <= s.target;
    if (!reached)
        return;
    s.value = s.target;
    s.step = 0;
    // Only a growing scale turns back. The way back has a negative step, so it ends here and does
    // not start another trip.
    if (step <= 0 || !returnToZero)
        return;
    const int32_t oldTarget = s.target;
    const uint16_t turns = s.turns;
    s.turns = 0;
    s.target = 0;
    if (oldTarget == 0)
        return;
    if (turns == 0) {
        // No turn count to spread the return over: it is taken at once.
        s.value = 0;
        return;
    }
    // The return takes the turn count of the way out: from 8192 with 3 turns the step is -2730.
    // The turn count therefore has to be kept until the target is reached.
    const int32_t back = Low16(-(oldTarget / int32_t(turns)));
    if (back != 0) {
        s.step = back;
        s.turns = turns;
    }
}

void SetScaleTargetOf(ScaleRef s, int32_t target, int32_t turns)
{
    s.turns = 0;
    // Already at the target: a move still running is stopped.
    if (s.value == target) {
        s.step = 0;
        return;
    }
    s.target = Low16(target);
    if (turns == 0) {
        // A change without turns is taken at once.
        s.value = s.target;
        s.step = 0;
        return;
    }
    // Truncated towards zero; AdvanceScale makes up for the lost remainder when it clamps to the
    // target.
    const int32_t step = (s.target - s.value) / turns;
    if (step != 0) {
        s.step = Low16(step);
        s.turns = uint16_t(turns);
    }
}

} // namespace

CRenderInfo::CRenderInfo() = default;

void CRenderInfo::Reset()
{
    // With no current record the next SetAnimation starts at once instead of queueing. The owner
    // tag, the queued record and CurrentFrame are not touched here.
    Animation = nullptr;
    ScaleStep = 0;
    SecondScaleStep = 0;
    FrameChange = 0;
    PhaseStep = 0;
    JitterAngle[0] = JitterAngle[1] = JitterAngle[2] = 0;
    Scale = kOne;
    SecondScale = kOne;
    StateByte |= kRenderVisible;
}

bool CRenderInfo::IsOwnRenderInfoOfCreature() const
{
    // Tag 0 means no owner. The tag must be alive before the table entry is used.
    if (OwnerTag == 0 || !IsTagAlive(OwnerTag))
        return false;
    const CThing* owner = TagCast<const CThing>(ThingTagTable[OwnerTag]);
    if (!owner || owner->Type != kThingCreature)
        return false;
    // Only the creature's embedded render info is simulation state; the
    // interface's, bridge's and engine's copies never draw.
    return &static_cast<const CCreature*>(owner)->RenderInfo == this;
}

void CRenderInfo::SetAnimation(const AnimationRecord* record, int32_t speed, uint8_t id, int32_t force)
{
    // Waits only behind a record that has not reached its end. Kinds other than 6 keep
    // kRenderReachedEnd set from StartAnimation, so they are replaced at once even without force.
    if (!force && Animation && !HasFlag(kRenderReachedEnd)) {
        // There is one queue slot, so a later call replaces a record that is still waiting.
        NextAnimation = record;
        NextSpeed = speed;
        NextAnimationId = id;
        // Lets a looping record run out at the end of its present cycle; otherwise UpdateFrames
        // would keep wrapping and never get to the queued one.
        SetFlag(kRenderStopLooping, true);
        DrawFlags[0] |= kDrawStopAtEnd;
        return;
    }
    NextAnimation = nullptr;
    Rotation[0] = Rotation[1] = Rotation[2] = 0;
    Animation = record;
    // Keeps the handle of the requested record even when an alternative is chosen below.
    // RestoreAnimation follows the same rule.
    AnimationResource = record ? record->Handle : 0;
    SetFlag(kRenderPlayingAlternativeAnim, false);
    if (record && (record->Flags & kAnimationAlternatives) && IsOwnRenderInfoOfCreature()) {
        CWorld* world = GetCurrentWorld();
        uint32_t scratch = 0;
        uint32_t* seed = world ? &world->GameSeed : &scratch;
        // The draw stands first in the condition on purpose of order: it advances GameSeed for
        // each record with kAnimationAlternatives, whether or not the creature flag is set.
        // Swapping the two tests would change the number of draws and so the world's later random
        // results.
        if (Random(2, seed, "RenderInfo", __LINE__) == 1 && (record->Flags & kAnimationCreatureAlternative)) {
            const CCreature* creature = static_cast<const CCreature*>(ThingTagTable[OwnerTag]);
            if (const AnimationRecord* alternative = creature->GetAlternativeAnimation()) {
                Animation = alternative;
                SetFlag(kRenderPlayingAlternativeAnim, true);
            }
        }
    }
    StartAnimation(speed, id);
}

// Puts a record back without StartAnimation, so the frame position and flags stay. The alternative
// is chosen again from the kRenderPlayingAlternativeAnim flag and not by a new draw, so that flag
// must already be restored.
void CRenderInfo::RestoreAnimation(const AnimationRecord* record)
{
    NextAnimation = nullptr;
    Animation = record;
    if (record && HasFlag(kRenderPlayingAlternativeAnim) && OwnerTag != 0 && IsTagAlive(OwnerTag)) {
        if (const CCreature* creature = TagCast<const CCreature>(ThingTagTable[OwnerTag])) {
            if (const AnimationRecord* alternative = creature->GetAlternativeAnimation())
                Animation = alternative;
        }
    }
    AnimationResource = record ? record->Handle : 0;
}

void CRenderInfo::StartAnimation(int32_t speed, uint8_t id)
{
    // From here on "the record" is the one that plays: the alternative one
    // when it was chosen.
    const AnimationRecord* record = Animation;
    DrawFlags[1] &= uint8_t(~kDrawSecondClearedOnStart);
    DrawFlags[2] &= uint8_t(~kDrawThirdClearedOnStart);
    AnimationId = id;
    // Zeroed before SetFrameSpeed, which copies Speed to LastSpeed and may compare the new speed
    // with it.
    Speed = 0;
    LastSpeed = 0;
    TurnsPlayed = 0;
    const uint8_t kind = record ? record->Kind : 0;
    // A kind 5 record takes both scales from its move distance, unless the owner was set through
    // SetOwnerTagKeepScale.
    if (record && kind == 5 && !(DrawFlags[2] & kDrawOwnerKeepsScale)) {
        Scale = SecondScale = AnimationMoveDistance(*record);
    }
    // Stops scale moves of the previous record; the scales stay where they are.
    ScaleStep = 0;
    SecondScaleStep = 0;
    DrawFlags[0] &= uint8_t(~kDrawStopAtEnd);
    LastFrame = LastPhase = CurrentFrame = Phase = 0;
    FrameChange = PhaseStep = StradlingAnims = 0;
    FromPart = ToPart = 0;

    SetFlag(kRenderLoop, true);
    // Set for every kind at first; SetFrameSpeed clears it again when a kind 6 record starts to
    // run.
    SetFlag(kRenderReachedEnd, true);
    SetFlag(kRenderWrapped, false);
    SetFlag(kRenderStopLooping, false);
    SetFlag(kRenderPlayingStartAnim, false);
    SetFlag(kRenderPlayingEndAnim, false);
    if (record && (record->Flags & kAnimationHasStart))
        SetFlag(kRenderPlayingStartAnim, true);

    // Must follow the part flags above, because the frame count is chosen by them.
    SetFrameSpeed(speed);

    if (!record)
        return;
    const bool cycles = (record->Flags & kAnimationCyclesByPhase) != 0;
    // Both marks are needed: UpdateFrames reads kRenderStopLooping, while AdvancePhase reads
    // kDrawStopAtEnd.
    if ((cycles || kind == 6) && (record->Flags & kAnimationStopAtEnd)) {
        SetFlag(kRenderStopLooping, true);
        DrawFlags[0] |= kDrawStopAtEnd;
    }
    if (cycles) {
        int32_t count = 1;
        if (kind >= 1 && kind <= 3)
            count = AnimationWideStartFrameCount(*record);
        else if (kind == 5)
            count = AnimationFrameCount(*record);
        // Guards the divisions by count below.
        if (count == 0)
            count = 1;
        // A record of 8 frames steps by 512 and starts at a multiple of 512, so the phase always
        // falls on a frame boundary.
        if (record->Flags & kAnimationRandomStart)
            Phase = LastPhase = int32_t(Random(uint32_t(count), &RenderInfoPhaseSeed, "RenderInfo", __LINE__)) *
                                (kOne / count);
        PhaseStep = kind == 6 ? 512 : kOne / count;
    }
    if (kind == 1 || kind == 3)
        Tint[0] = Tint[1] = Tint[2] = Tint[3] = 255;
    else
        Tint[3] = 255;
    // Makes the next JitterAngles call take the angles of that moment as its new base.
    JitterBaseSet = 0;
    JitterSeed = 0;
}

void CRenderInfo::SetFrameSpeed(int32_t speed)
{
    if (!Animation || Animation->Kind != 6)
        return;
    // While an animation is being run to its end, only a higher speed may break in; any other
    // request is dropped.
    if (DrawFlags[0] & kDrawUntilEnd) {
        if (speed <= Speed)
            return;
        DrawFlags[0] &= uint8_t(~kDrawUntilEnd);
    }
    LastSpeed = Speed;
    SetFlag(kRenderReachedEnd, false);

    // The length is that of the part now playing, so this has to run again whenever the part
    // changes; CarryOvershoot does so.
    int32_t frames = AnimationMainFrameCount(*Animation);
    if (HasFlag(kRenderPlayingStartAnim))
        frames = AnimationStartFrameCount(*Animation);
    else if (HasFlag(kRenderPlayingEndAnim))
        frames = AnimationEndFrameCount(*Animation);
    const int64_t p = int64_t(frames) * kOne;
    const int64_t m = int64_t(AnimationFrameCount(*Animation)) * kOne;
    const int64_t g = int64_t(GetTurnsPerSecond()) * kOne;

    // 1.0 / ((P / M) x g). A zero divisor (a record without frame counts)
    // gives the fastest change, so that a queued animation still starts.
    int64_t change = kFrameChangeCap;
    int64_t ratio = 0;
    int64_t one = 0;
    // A part of 30 frames with a frame count of 15 at 20 turns per second gives ratio 8192,
    // product 163840 and a change of 102, so the part ends in its 41st turn.
    if (FixedDivide(p, m, ratio) && FixedDivide(kOne, FixedMultiply(ratio, g), one))
        change = one;
    // For these two ids the change follows the speed. With distance 200 and 20 turns per second
    // perTurn is 10; speed 5 gives the factor 2048, and a change of 102 becomes 51. Distance 0
    // stops the frames, and a distance too short to give 1 per turn leaves the change unscaled.
    if (AnimationId == 1 || AnimationId == 2) {
        const int64_t d = uint16_t(uint32_t(AnimationMoveDistance(*Animation)) & 0xFFFFu);
        if (d == 0) {
            change = 0;
        } else {
            int64_t perTurn = 0;
            FixedDivide(d, g, perTurn);
            int64_t factor = 0;
            if (perTurn > 0 && FixedDivide(speed, perTurn, factor))
                change = FixedMultiply(change, factor);
        }
    }
    // Stays just under one whole part. From a CurrentFrame of at most 4096 the sum is below 8192,
    // so the single subtraction in UpdateFrames is enough to wrap.
    FrameChange = SaturateToInt32(std::min<int64_t>(change, kFrameChangeCap));
    PhaseStep = std::min(PhaseStep, kFrameChangeCap);
    Speed = speed;
}

void CRenderInfo::CarryOvershoot(int32_t fromCount, int32_t toCount)
{
    // The caller must have switched the part flags already, since this works out the change for
    // the new part.
    SetFrameSpeed(Speed);
    const int64_t m = int64_t(AnimationFrameCount(*Animation)) * kOne;
    int64_t to = 0;
    int64_t from = 0;
    int64_t ratio = 0;
    int64_t carried = 0;
    // Nearly overshoot x fromCount / toCount; a zero divisor carries 0.
    if (FixedDivide(int64_t(toCount) * kOne, m, to) && FixedDivide(int64_t(fromCount) * kOne, m, from) &&
        FixedDivide(to, from, ratio) && FixedDivide(int64_t(CurrentFrame) - kOne, ratio, carried))
        CurrentFrame = SaturateToInt32(carried);
    else
        CurrentFrame = 0;
}

void CRenderInfo::UpdateFrames()
{
    StradlingAnims = 0;
    FromPart = uint16_t(HasFlag(kRenderPlayingStartAnim) ? kPartStart
                        : HasFlag(kRenderPlayingEndAnim) ? kPartEnd
                                                         : kPartMain);
    // A finished record is held on its last frame and goes straight to the queue test at the
    // bottom.
    if (HasFlag(kRenderReachedEnd)) {
        LastFrame = CurrentFrame = kOne;
        FrameChange = 0;
    } else {
        const bool untilEnd = (DrawFlags[0] & kDrawUntilEnd) != 0;
        // Standing still: a queued record waits too, as the queue is not looked at on this path.
        if (FrameChange == 0 && !untilEnd)
            return;
        LastFrame = CurrentFrame;
        CurrentFrame = SaturateToInt32(int64_t(CurrentFrame) + (untilEnd ? AnimateUntilEndFrameChange : FrameChange));
        if (CurrentFrame < kOne)
            return;
        DrawFlags[2] |= kDrawCycleFinished;
        const AnimationRecord& record = *Animation;
        const bool hasEnd = (record.Flags & kAnimationHasEnd) != 0;
        if (!HasFlag(kRenderPlayingEndAnim)) {
            if (HasFlag(kRenderPlayingStartAnim)) {
                // StradlingAnims tells which parts this turn touched: 1 from start to main, 2 from
                // start through the whole main part into the end part, 3 from main to end.
                StradlingAnims = 1;
                // Cleared before CarryOvershoot, which would otherwise take the start part's
                // length again.
                SetFlag(kRenderPlayingStartAnim, false);
                FromPart = kPartStart;
                ToPart = kPartMain;
                CarryOvershoot(AnimationStartFrameCount(record), AnimationMainFrameCount(record));
                // The carried overshoot can be longer than a very short main part; then the end
                // part begins in the same turn.
                if (CurrentFrame > kOne && hasEnd) {
                    StradlingAnims = 2;
                    SetFlag(kRenderPlayingEndAnim, true);
                    ToPart = kPartEnd;
                    CarryOvershoot(AnimationMainFrameCount(record), AnimationEndFrameCount(record));
                }
                // Whatever still lies beyond one part is cut off, so a turn goes no further than
                // this.
                CurrentFrame = std::min(CurrentFrame, kOne);
                return;
            }
            if (HasFlag(kRenderLoop) && !HasFlag(kRenderStopLooping)) {
                // The remainder is kept for an even pace: 4050 + 102 = 4152 continues at 56.
                CurrentFrame -= kOne;
                SetFlag(kRenderWrapped, true);
                return;
            }
            if (hasEnd) {
                StradlingAnims = 3;
                SetFlag(kRenderPlayingEndAnim, true);
                FromPart = kPartMain;
                ToPart = kPartEnd;
                CarryOvershoot(AnimationMainFrameCount(record), AnimationEndFrameCount(record));
                CurrentFrame = std::min(CurrentFrame, kOne);
                return;
            }
        }
        // Reached when the end part is over, or when the main part is over with no loop and no end
        // part left.
        CurrentFrame = kOne;
        DrawFlags[0] &= uint8_t(~kDrawUntilEnd);
        SetFlag(kRenderReachedEnd, true);
    }
    // Both finished cases meet here. SetAnimation empties the queue slot and is forced, so the
    // record starts and is not queued again.
    if (NextAnimation)
        SetAnimation(NextAnimation, NextSpeed, NextAnimationId, 1);
}

void CRenderInfo::AdvancePhase()
{
    LastPhase = Phase;
    Phase += PhaseStep;
    if (Phase >= PhaseEnd) {
        // Holds the phase at the end and stops it; from the next turn on LastPhase equals Phase.
        // Otherwise the remainder is carried into the next cycle.
        if (DrawFlags[0] & kDrawStopAtEnd) {
            Phase = PhaseEnd;
            PhaseStep = 0;
        } else {
            Phase -= PhaseEnd;
        }
    }
}

void CRenderInfo::Advance()
{
    // Without a record the scales stand still as well.
    if (!Animation)
        return;
    const bool returnToZero = (DrawFlags[0] & kDrawReturnScaleToZero) != 0;
    AdvanceScale({Scale, ScaleTarget, ScaleStep, ScaleTurns}, returnToZero);
    AdvanceScale({SecondScale, SecondScaleTarget, SecondScaleStep, SecondScaleTurns}, returnToZero);
    // The frame update may start the queued record; the phase cycle below
    // is the one of the record playing before it.
    const AnimationRecord* record = Animation;
    if (record->Kind == 6)
        UpdateFrames();
    else if (record->Flags & kAnimationCyclesByPhase)
        AdvancePhase();
    // Also counts the turn in which UpdateFrames started a queued record, so that record is at 1
    // after this call.
    ++TurnsPlayed;
}

void CRenderInfo::SetScaleTarget(int32_t target, int32_t turns)
{
    SetScaleTargetOf({Scale, ScaleTarget, ScaleStep, ScaleTurns}, target, turns);
}

void CRenderInfo::SetSecondScaleTarget(int32_t target, int32_t turns)
{
    SetScaleTargetOf({SecondScale, SecondScaleTarget, SecondScaleStep, SecondScaleTurns}, target, turns);
}

uint32_t CRenderInfo::GetAnimationResource(int32_t part) const
{
    if (!Animation)
        return 0;
    // A part the record does not have falls through to the main resource at the bottom. This reads
    // the record that plays, so an alternative gives its own handle, unlike AnimationResource.
    switch (part) {
    case kPartStart:
        if (Animation->Flags & kAnimationHasStart)
            return Animation->UserWord1;
        break;
    case kPartEnd:
        if (Animation->Flags & kAnimationHasEnd)
            return Animation->UserWord2;
        break;
    // Picks the part by the flags that UpdateFrames maintains.
    case kPartPlaying:
        if (HasFlag(kRenderPlayingStartAnim) && (Animation->Flags & kAnimationHasStart))
            return Animation->UserWord1;
        if (HasFlag(kRenderPlayingEndAnim) && (Animation->Flags & kAnimationHasEnd))
            return Animation->UserWord2;
        break;
    default:
        break;
    }
    return Animation->Handle;
}

void CRenderInfo::SetEffectMaterial(int32_t value, int32_t amount)
{
    // The value goes in slot 0 here and in slot 1 in SetEffectOverride; the other slot is zeroed
    // so that no old value remains.
    EffectValue[0] = value;
    EffectValue[1] = 0;
    EffectValue[2] = amount;
    DrawFlags[0] &= uint8_t(~kDrawEffectMode1);
    DrawFlags[1] = uint8_t((DrawFlags[1] & ~kDrawEffectMode2) | kDrawEffectMode3);
}

void CRenderInfo::SetEffectOverride(int32_t value, int32_t amount, int32_t mode)
{
    EffectValue[0] = 0;
    EffectValue[1] = value;
    EffectValue[2] = amount;
    // All three mode flags are cleared before one is set, which keeps them exclusive.
    DrawFlags[1] &= uint8_t(~(kDrawEffectMode2 | kDrawEffectMode3));
    DrawFlags[0] &= uint8_t(~kDrawEffectMode1);
    if (mode)
        DrawFlags[1] |= kDrawEffectMode2;
    else
        DrawFlags[0] |= kDrawEffectMode1;
}

void CRenderInfo::ClearEffectMaterial()
{
    EffectValue[0] = EffectValue[1] = EffectValue[2] = 0;
    DrawFlags[0] &= uint8_t(~kDrawEffectMode1);
    DrawFlags[1] &= uint8_t(~(kDrawEffectMode2 | kDrawEffectMode3));
}

void CRenderInfo::SetOwnerTag(uint16_t tag)
{
    OwnerTag = tag;
    DrawFlags[2] &= uint8_t(~kDrawOwnerKeepsScale);
}

void CRenderInfo::SetOwnerTagKeepScale(uint16_t tag)
{
    OwnerTag = tag;
    // StartAnimation tests this flag, so the owner has to be set before the animation is.
    DrawFlags[2] |= kDrawOwnerKeepsScale;
}

void CRenderInfo::JitterAngles()
{
    // The first call after a start only stores the base and draws nothing. The second and third
    // angle are stored swapped, and the draws below read them back the same way.
    if (!JitterBaseSet) {
        JitterBase[0] = JitterAngle[0];
        JitterBase[1] = JitterAngle[2];
        JitterBase[2] = JitterAngle[1];
        JitterBaseSet = 1;
        return;
    }
    // The second, the third and the first angle, in this order.
    auto draw = [this](int32_t base) {
        // The offset is added to the stored base and not to the last angle, so the jitter does not
        // drift away. The mask keeps 0 to 2047: base 10 with a draw of 0 gives -15, which becomes
        // 2033.
        const int32_t offset = int32_t(Random(50, &JitterSeed, "RenderInfo", __LINE__)) - 25;
        return uint16_t((base + offset) & 2047);
    };
    // The draws share JitterSeed, so another order would hand the same numbers to other angles.
    JitterAngle[1] = draw(JitterBase[2]);
    JitterAngle[2] = draw(JitterBase[1]);
    JitterAngle[0] = draw(JitterBase[0]);
}

int32_t CRenderInfo::CheckEventPhase(int32_t a, int32_t b) const
{
    int32_t first = EventPhase;
    int32_t second = SecondEventPhase;
    // Phase 0 stands for no event. A missing second phase repeats the first, so it adds no event
    // of its own.
    if (first == 0 && second == 0)
        return 0;
    if (second == 0)
        second = first;
    // A negative distance means the frame wrapped this turn: from 4000 to 100 is -3900, corrected
    // to 196.
    int64_t covered = int64_t(CurrentFrame) - LastFrame;
    if (covered < 0)
        covered += kOne;
    // a and b are 256ths of the distance covered this turn, so 0 and 256 span all of it. Both ends
    // of the window are excluded.
    int64_t from = LastFrame + int64_t(a) * covered / 256;
    int64_t to = LastFrame + int64_t(b) * covered / 256;
    auto inside = [&](int64_t phase) { return phase > from && phase < to; };
    if (inside(first) || inside(second))
        return 1;
    // A window that runs past the cycle's end is tested again one cycle
    // down, as long as it still reaches past it.
    while (to > kOne) {
        from -= kOne;
        to -= kOne;
        if (inside(first) || inside(second))
            return 2;
    }
    return 0;
}

void CRenderInfo::Save(ByteWriter& out) const
{
    // Order and widths must match Load exactly. Scales, phases and the record pointers are not
    // written.
    out.I32(NextSpeed);
    out.U8(NextAnimationId);
    out.I32(LastFrame);
    out.I32(CurrentFrame);
    out.I32(FrameChange);
    out.I32(Speed);
    out.I32(LastSpeed);
    out.I32(AnimateUntilEndFrameChange);
    out.I32(StradlingAnims);
    out.U8(FlagBits);
    out.U8(AnimationId);
    out.U8(StateByte);
}

void CRenderInfo::Load(ByteReader& in)
{
    // Brings back the alternative flag within FlagBits, so this has to come before
    // RestoreAnimation.
    NextSpeed = in.I32();
    NextAnimationId = in.U8();
    LastFrame = in.I32();
    CurrentFrame = in.I32();
    FrameChange = in.I32();
    Speed = in.I32();
    LastSpeed = in.I32();
    AnimateUntilEndFrameChange = in.I32();
    StradlingAnims = in.I32();
    FlagBits = in.U8();
    AnimationId = in.U8();
    StateByte = in.U8();
}

uint32_t CRenderInfo::GetChecksum() const
{
    // Covers the saved values except StateByte. Unsigned arithmetic lets the sum wrap.
    uint32_t sum = uint32_t(AnimationId) + NextAnimationId + uint32_t(AnimateUntilEndFrameChange) +
                   uint32_t(LastSpeed) + uint32_t(StradlingAnims) + uint32_t(CurrentFrame) + uint32_t(LastFrame) +
                   uint32_t(Speed) + uint32_t(FrameChange) + uint32_t(NextSpeed);
    // Adds the number of set bits and not the byte's value: FlagBits 5 adds 2. Bit 7 is left out.
    for (int32_t bit = 0; bit < 7; ++bit)
        sum += (FlagBits >> bit) & 1u;
    return sum;
}

void CRenderInfo::Dump() const
{
    // Prints the values that GetChecksum adds, with the flags split up, so two differing sums can
    // be traced to a field.
    LogMessage("    RenderInfo:\n");
    LogMessage("      NextSpeed %d\n", NextSpeed);
    LogMessage("      NextAnimationId %d\n", NextAnimationId);
    LogMessage("      LastFrame %d\n", LastFrame);
    LogMessage("      CurrentFrame %d\n", CurrentFrame);
    LogMessage("      FrameChange %d\n", FrameChange);
    LogMessage("      Speed %d\n", Speed);
    LogMessage("      LastSpeed %d\n", LastSpeed);
    LogMessage("      AnimateUntilEndFrameChange %d\n", AnimateUntilEndFrameChange);
    LogMessage("      StradlingAnims %d\n", StradlingAnims);
    LogMessage("      Loop %d\n", HasFlag(kRenderLoop) ? 1 : 0);
    LogMessage("      ReachedEnd %d\n", HasFlag(kRenderReachedEnd) ? 1 : 0);
    LogMessage("      Wrapped %d\n", HasFlag(kRenderWrapped) ? 1 : 0);
    LogMessage("      StopLooping %d\n", HasFlag(kRenderStopLooping) ? 1 : 0);
    LogMessage("      PlayingStartAnim %d\n", HasFlag(kRenderPlayingStartAnim) ? 1 : 0);
    LogMessage("      PlayingEndAnim %d\n", HasFlag(kRenderPlayingEndAnim) ? 1 : 0);
    LogMessage("      PlayingAlternativeAnim %d\n", HasFlag(kRenderPlayingAlternativeAnim) ? 1 : 0);
    LogMessage("      AnimationId %d\n", AnimationId);
}
