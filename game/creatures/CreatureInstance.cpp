// A creature's instances: starting, cancelling and the per-turn processing
// of its one current instance (CreatureInstanceRecord).
//
// The frame state that ends an instance (the render info's FrameChange,
// ReachedEnd and Wrapped) is simulation: it advances only inside the game
// turn. The sample a start plays is presentation and changes nothing else.
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureInstance.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/world/World.h"
#include "library/Log.h"

namespace {

uint32_t CurrentTurn()
{
    const CWorld* world = GetCurrentWorld();
    return world ? world->GetGameTurn() : 0;
}

bool IsNoInstance(int32_t type) { return type == kInstanceNone || type == kInstanceIdle; }

// Step phases (4096ths of the animation) from a frame number of the type's
// FootstepFrames and the record's kind-6 frame count. A record without
// frames has no step moments.
int32_t StepPhase(uint32_t frame, uint32_t frames)
{
    return frames == 0 ? 0 : int32_t(frame * 4096u / frames);
}

} // namespace

int32_t CCreature::IsInstanceActive() const
{
    return IsNoInstance(Instance.Type) ? 0 : 1;
}

int32_t CCreature::CancelInstance()
{
    if (!GetInstanceDescriptor(Instance.Type).Cancellable)
        return 0;
    Instance.Clear();
    return 1;
}

int32_t CCreature::GetInstanceAnimationId() const
{
    return Instance.Type == kInstanceNone ? 0 : GetInstanceDescriptor(Instance.Type).AnimationId;
}

int32_t CCreature::HasInstanceAnimation(int32_t type) const
{
    const InstanceDescriptor& row = GetInstanceDescriptor(type);
    if (row.AnimationId == 0 || !TypeData)
        return 0;
    return (TypeData->GetAnimation(row.AnimationId).Flags & kAnimationPresent) ? 1 : 0;
}

int32_t CCreature::StartInstance(int32_t instance, uint16_t /*target*/, int32_t data1, int32_t data2, int32_t data3)
{
    return StartInstance(instance, data1, data2, data3);
}

int32_t CCreature::StartInstance(int32_t type, int32_t data1, int32_t data2, int32_t data3)
{
    Flags2 |= kCreaturePlayInstanceAnimation;
    // Only the table's ids are started (a stored id outside it would be
    // refused by the saved-game reader); the running instance stays.
    if (type < 0 || type >= kInstanceCount) {
        LogMessage("CCreature::StartInstance: instance %d is not in the table\n", type);
        return 0;
    }
    if (IsInstanceActive()) {
        if (!GetInstanceDescriptor(Instance.Type).Cancellable)
            return 0;
        Instance.Clear();
    }
    const InstanceDescriptor& row = InstanceTable[type];
    if (row.AnimationId != 0 && row.Duration == 0 && TypeData) {
        const AnimationRecord& record = TypeData->GetAnimation(row.AnimationId);
        const bool ended = (RenderInfo.HasFlag(kRenderReachedEnd) || RenderInfo.HasFlag(kRenderWrapped)) &&
                           !RenderInfo.HasFlag(kRenderLoop);
        const bool running = RenderInfo.Animation != nullptr && RenderInfo.Animation->Handle == record.Handle &&
                             RenderInfo.AnimationId == row.AnimationId && !ended;
        if (!running) {
            if (record.Kind == 6) {
                const uint32_t frames = AnimationMainFrameCount(record);
                const int32_t id = row.AnimationId < kCreatureFootstepCount ? row.AnimationId : 0;
                RenderInfo.EventPhase = StepPhase(TypeData->FootstepFrames[id][0], frames);
                RenderInfo.SecondEventPhase = StepPhase(TypeData->FootstepFrames[id][1], frames);
            } else {
                RenderInfo.EventPhase = 0;
                RenderInfo.SecondEventPhase = 0;
            }
            RenderInfo.SetAnimation(&record, 4096, row.AnimationId, 1);
        }
    }
    if ((RenderInfo.CurrentFrame <= RenderInfo.LastFrame || RenderInfo.CurrentFrame == 0) && row.SampleId != 0)
        PlaySample(row.SampleId);
    Instance.Duo_Complete = 0;
    Instance.PlayCounter = 0;
    Instance.Type = type;
    Instance.StartTime = int32_t(CurrentTurn());
    Instance.Data1 = data1;
    Instance.Data2 = data2;
    Instance.Data3 = data3;
    return 1;
}

int32_t CCreature::StartInstanceAt(int32_t instance, const CFixedVector& point, int32_t data1, int32_t data2,
                                   int32_t data3)
{
    if (!StartInstance(instance, data1, data2, data3))
        return 0;
    Instance.Target = point;
    return 1;
}

int32_t CCreature::StartInstanceWithPlayCount(int32_t type, int32_t count, int32_t data1, int32_t data2,
                                              int32_t data3)
{
    if (!StartInstance(type, data1, data2, data3))
        return 0;
    Instance.PlayCounter = uint8_t(count + 1);
    if (count <= 1)
        RenderInfo.FlagBits &= uint8_t(~kRenderLoop);
    return 1;
}

int32_t CCreature::StartInstanceWithPlayCountAt(int32_t type, int32_t count, const CFixedVector& target,
                                                int32_t data1, int32_t data2, int32_t data3)
{
    if (!StartInstanceWithPlayCount(type, count, data1, data2, data3))
        return 0;
    Instance.Target = target;
    return 1;
}

namespace {

// The play count, applied when the animation reports its end or a wrap:
// true when the animation part is complete.
bool ApplyPlayCount(CreatureInstanceRecord& instance, CRenderInfo& info)
{
    uint8_t& counter = instance.PlayCounter;
    if (counter == 0)
        return true;
    if (counter == 1) {
        // The last play has ended: the animation stops advancing, and its
        // FrameChange of 0 completes the instance.
        if (info.HasFlag(kRenderReachedEnd))
            counter = 255;
        return false;
    }
    --counter;
    if (counter == 1)
        info.FlagBits &= uint8_t(~kRenderLoop);
    else
        info.FlagBits &= uint8_t(~(kRenderReachedEnd | kRenderWrapped));
    return false;
}

bool EndedOrWrapped(const CRenderInfo& info)
{
    return info.HasFlag(kRenderReachedEnd) || info.HasFlag(kRenderWrapped);
}

} // namespace

int32_t CCreature::ProcessInstance()
{
    const int32_t type = Instance.Type;
    if (IsNoInstance(type))
        return 1;
    const InstanceDescriptor& row = GetInstanceDescriptor(type);

    if (row.Duration > 0) {
        // Unsigned, so that a start time ahead of the turn (a saved value)
        // reads as long past and ends the instance.
        if (CurrentTurn() - uint32_t(Instance.StartTime) <= row.Duration)
            return row.Handler ? (this->*row.Handler)() : 1;
        Instance.Clear();
        return 1;
    }

    if (row.Mode == kInstanceModeDuo) {
        if (!(Instance.Duo_Complete & kInstanceActionComplete)) {
            if (!row.Handler || (this->*row.Handler)() == 0) {
                // A handler may have replaced or cleared the instance.
                if (Instance.Type != type)
                    return 1;
                Instance.Duo_Complete |= kInstanceActionComplete;
            }
            if (Instance.Type != type)
                return 1;
        }
        if (!(Instance.Duo_Complete & kInstanceAnimationComplete)) {
            if (row.AnimationId == 0 || RenderInfo.FrameChange == 0)
                Instance.Duo_Complete |= kInstanceAnimationComplete;
            if (EndedOrWrapped(RenderInfo) && ApplyPlayCount(Instance, RenderInfo))
                Instance.Duo_Complete |= kInstanceAnimationComplete;
        }
        if ((Instance.Duo_Complete & (kInstanceActionComplete | kInstanceAnimationComplete)) ==
            (kInstanceActionComplete | kInstanceAnimationComplete))
            Instance.Clear();
        return 1;
    }

    if (row.Handler) {
        if ((this->*row.Handler)() == 0 && Instance.Type == type)
            Instance.Clear();
        return 1;
    }
    if (row.AnimationId == 0)
        return 1;   // lasts until replaced or cancelled
    if (RenderInfo.FrameChange == 0) {
        Instance.Clear();
        return 1;
    }
    if (EndedOrWrapped(RenderInfo) && ApplyPlayCount(Instance, RenderInfo))
        Instance.Clear();
    return 1;
}
