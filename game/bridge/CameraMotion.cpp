// The camera between mode changes: the per-frame update with its timed
// values, following things and creatures, the placing, turning and zooming
// operations, the view rectangle and the queries of the renderer and the
// interface.
#include <algorithm>

#include "game/bridge/Bridge.h"
#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/things/Object.h"
#include "game/things/Thing.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/Random.h"
#include "library/SineTable.h"
#include "library/gfx/SystemServices.h"

namespace {

constexpr int32_t kModePath = 18;
constexpr int32_t kModeMapPanel = 7;
constexpr int32_t kModeDeath = 11;
constexpr int32_t kObjectTypeRideable = 9;
constexpr int32_t kMaxCameraHeight = 12287;   // three tiles

// Negative angles wrap as well: -10 becomes 2038.
int32_t Mask(int32_t angle)
{
    return angle & 2047;
}

// An angle difference as a signed 11-bit value, -1024..1023.
int32_t Signed11(int32_t value)
{
    // Used on differences, this picks the shorter way round: from 100 to 1900 the raw 1800 becomes
    // -248.
    return ((value & 2047) ^ 1024) - 1024;
}

int32_t ClampRange(int32_t value, int32_t minimum, int32_t maximum)
{
    // In 64 bits, maximum - 1 cannot overflow even for the lowest int32_t.
    int64_t v = value;
    if (v > int64_t(maximum) - 1)
        v = int64_t(maximum) - 1;
    if (v < minimum)
        v = minimum;
    return int32_t(v);
}

// value moved towards target by elapsed / span of the way (64-bit).
int32_t Step(int32_t value, int32_t target, uint32_t elapsed, uint32_t span)
{
    // No time left means arrived, and this also keeps the division below from dividing by zero.
    if (span == 0)
        return target;
    // Callers store the result and move their last time to now, so each call covers a share of
    // what is left and the motion stays even. From 0 to 1000 in 100 ms: 25 ms give 250, and the
    // next 25 of the remaining 75 give 500.
    return int32_t(value + (int64_t(target) - value) * int64_t(elapsed) / int64_t(span));
}

// A tint transition of the bridge's colour ramp (none without a bridge).
void StartTint(CBridge* bridge, int32_t tint, int32_t milliseconds)
{
    if (bridge)
        bridge->ColourRamp.StartTransition(tint, GetTimerMilliseconds(), uint32_t(milliseconds));
}

} // namespace

// ---------------------------------------------------------------------------
// The frame.

void CCamera::Update(int32_t /*turn*/, int32_t fraction)
{
    // Read once and handed down, so the steps of one frame measure from the same instant.
    const uint32_t now = GetTimerMilliseconds();
    // This must come before the first use of a timer: the loaded end times count on another
    // session's clock.
    if (RebasePending) {
        RebasePending = false;
        RebaseTimers(now);
    }
    // Taken before anything moves the camera, so the pair holds the state the last frame ended
    // with.
    PreviousPosition = Position;
    for (int32_t i = 0; i < 3; ++i)
        PreviousAngles[i] = Angles[i];
    UpdateViewRect(now);
    // The timed projection scale runs in every mode.
    if (ProjectionEndTime != 0) {
        // End minus last is the time still to run. Unsigned subtraction keeps it right when the
        // millisecond clock wraps past zero.
        const uint32_t span = ProjectionEndTime - ProjectionLastTime;
        const uint32_t elapsed = now - ProjectionLastTime;
        if (elapsed < span) {
            ProjectionScale = Step(ProjectionScale, ProjectionTarget, elapsed, span);
            ProjectionLastTime = now;
        } else {
            ProjectionScale = ProjectionTarget;
            ProjectionEndTime = 0;
        }
    }
    switch (Mode) {
    case 1:
    case 2:
        // A blend out of a view bound to a thing (into another creature's
        // first-person view, the free close view or a followed thing's)
        // runs as in every other mode: the mode changes only at its end.
        if (IsBlending()) {
            // The blend writes position, angles and distances itself, so the move, zoom and yaw
            // timers are held until it is over.
            StepBlend(now);
            PauseTimers(now);
        } else if (Mode == 1) {
            // A thing that is gone leaves the camera where it last was.
            if (CThing* thing = LiveThing(FollowedThing))
                Position = thing->Position;
            PauseTimers(now);
        } else {
            StepFirstPerson(now, fraction);
        }
        break;
    case kModeMapPanel:
        PauseTimers(now);
        break;
    case kModePath:
        // The step can leave the path mode, so Mode is read again before the timers are held.
        StepPath(now);
        if (Mode == kModePath)
            PauseTimers(now);
        break;
    case kModeDeath:
        // Mode 11 lasts until 2000 ms after BlendLastTime, then gives way to the remembered map
        // view. Pitch is zeroed before that change begins.
        if (!IsBlending() && now - BlendLastTime > 2000u) {
            Angles[kPitch] = 0;
            StartTint(Bridge, 0, 256);
            SetMode(MapMode, 0);
        }
        // Holding the timers first makes their elapsed time 0 in the call below, so moves, zooms
        // and turns stand still while a mode blend or the following of a creature still runs.
        PauseTimers(now);
        StepFreeModes(now, fraction);
        break;
    default:
        StepFreeModes(now, fraction);
        break;
    }
    // Runs after the switch because any branch above may have changed the mode.
    KeepTileCacheWithMode();
    SyncRestFields();
}

// Holds the move, zoom and yaw timers by shifting both clock values so that the time left stays
// the same. With last 1000, end 1500 and now 1800 they become 1800 and 2300, still 500 ms. The
// projection and mode blend timers are not touched.
void CCamera::PauseTimers(uint32_t now)
{
    auto pause = [now](uint32_t& end, uint32_t& last) {
        if (end == 0)
            return;
        // The order matters: last is still the old value here and is overwritten only at the end.
        end = now + (end - last);
        // An end time of 0 means no timer, so a sum that wraps to exactly 0 is stored as 1. The
        // other timers set in this file do the same.
        if (end == 0)
            end = 1;
        last = now;
    };
    pause(MoveEndTime, MoveLastTime);
    pause(ZoomEndTime, ZoomLastTime);
    pause(YawTurnEndTime, YawTurnLastTime);
}

// One frame of a mode blend. Each value moves by the elapsed share of the time left, and at the
// end BeginModeBlend takes over.
void CCamera::StepBlend(uint32_t now)
{
    // The tint takes 256 ms, so it starts once no more than that is left of the blend. Clearing
    // the flag keeps later frames from starting it again.
    if ((Flags & kCameraTintPending) && BlendEndTime - now <= 256u) {
        if (TagCast<CCreature>(LiveThing(FollowedThing)))
            StartTint(Bridge, 0, 256);  // the creature type's view tint
        Flags &= ~kCameraTintPending;
    }
    const uint32_t span = BlendEndTime - BlendLastTime;
    const uint32_t elapsed = now - BlendLastTime;
    if (elapsed < span) {
        Distance = Step(Distance, BlendTargetDistance, elapsed, span);
        ViewRadius = Step(ViewRadius, BlendTargetViewRadius, elapsed, span);
        ProjectionScale = Step(ProjectionScale, BlendTargetProjection, elapsed, span);
        Position.x = Step(Position.x, BlendTargetPosition.x, elapsed, span);
        Position.y = Step(Position.y, BlendTargetPosition.y, elapsed, span);
        Position.z = Step(Position.z, BlendTargetPosition.z, elapsed, span);
        for (int32_t i = 0; i < 3; ++i) {
            // Angles take the shorter way round. From 2000 to 100 the difference is 148, not
            // -1900, and half of it gives 2074, masked to 26.
            const int32_t difference = Signed11(BlendTargetAngles[i] - Angles[i]);
            Angles[i] = int16_t(Mask(Angles[i] + int32_t(int64_t(difference) * elapsed / span)));
        }
        BlendLastTime = now;
        UpdateOrientation();
    } else {
        // The time is up, so the change is completed with no duration instead of by another
        // partial step.
        BeginModeBlend(0);
    }
}

void CCamera::StepFreeModes(uint32_t now, int32_t fraction)
{
    // A mode blend owns the same fields as the steps below, so none of them runs beside it.
    if (IsBlending()) {
        StepBlend(now);
        PauseTimers(now);
        return;
    }
    if (ZoomEndTime != 0) {
        const uint32_t span = ZoomEndTime - ZoomLastTime;
        const uint32_t elapsed = now - ZoomLastTime;
        if (elapsed < span) {
            Distance = Step(Distance, ZoomTarget, elapsed, span);
            ZoomLastTime = now;
        } else {
            Distance = ZoomTarget;
            ZoomEndTime = 0;
        }
    }
    // A tag that no longer names a living creature is dropped, and a move under way then heads for
    // MoveTarget.
    CCreature* creature = TagCast<CCreature>(LiveThing(MoveFollowCreature));
    if (!creature)
        MoveFollowCreature = 0;
    if (MoveEndTime != 0) {
        // Read again each frame, so a timed move to a walking creature closes in on where it is
        // now.
        const CFixedVector target = creature ? creature->Position : MoveTarget;
        const uint32_t span = MoveEndTime - MoveLastTime;
        const uint32_t elapsed = now - MoveLastTime;
        if (elapsed < span) {
            Position.x = Step(Position.x, target.x, elapsed, span);
            Position.y = Step(Position.y, target.y, elapsed, span);
            Position.z = Step(Position.z, target.z, elapsed, span);
            MoveLastTime = now;
        } else {
            // Takes the target exactly, leaving no rounding rest from the partial steps.
            Position = target;
            MoveEndTime = 0;
        }
    }
    // Following starts only after the timed move has arrived. Earlier it would overwrite Position
    // and the camera would jump to the creature.
    if (creature && Mode != kModePath && MoveEndTime == 0)
        FollowCreature(creature, fraction);
    if (YawTurnEndTime != 0) {
        const uint32_t span = YawTurnEndTime - YawTurnLastTime;
        const uint32_t elapsed = now - YawTurnLastTime;
        if (elapsed < span) {
            // The turn runs on a value that is not wrapped, which keeps its direction across 0. A
            // turn by 100 from 2000 ends at 2100, and only the copy in Angles is masked, to 52.
            YawTurnValue = int16_t(Step(YawTurnValue, YawTurnEnd, elapsed, span));
            YawTurnLastTime = now;
            Angles[kYaw] = int16_t(Mask(YawTurnValue));
        } else {
            Angles[kYaw] = int16_t(Mask(YawTurnEnd));
            YawTurnEndTime = 0;
        }
    }
    UpdateOrientation();
}

// Keeps the camera on the creature and turns it slowly along the line between RoutePoint and the
// creature. RoutePoint stays between calls and is replaced only when it is reached or the way to
// it is blocked.
void CCamera::FollowCreature(CCreature* creature, int32_t fraction)
{
    const CFixedVector current = creature->Position;
    const CFixedVector* last = creature->GetLastPosition();
    // The creature's position changes by game turns, so the drawn point is interpolated between
    // its last and current one by the part of the turn gone by.
    CFixedVector seen = InterpolatePosition(last ? *last : current, current, fraction);
    if (CWorld* world = World()) {
        // Only questions about the map: nothing of the world changes.
        const bool sameTile = current.x == RoutePoint.x && current.y == RoutePoint.y;
        if (!world->IsPathClear(current, RoutePoint, 1) || sameTile) {
            CFixedVector route;
            // When no route is found the old RoutePoint stays.
            if (CFixedVector* found = world->FindRoute(&route, current, 3))
                RoutePoint = *found;
        }
    }
    // Standing exactly on the point, height included, gives no direction to look along, so the yaw
    // takes a fixed value.
    if (current.x == RoutePoint.x && current.y == RoutePoint.y && current.z == RoutePoint.z) {
        Position = seen;
        Angles[kYaw] = 1024;
    } else {
        // When only the height differs there is still no direction, and the yaw is kept.
        const int32_t wanted = (current.x == RoutePoint.x && current.y == RoutePoint.y)
                                   ? Angles[kYaw]
                                   : IntArcTan2(current.x - RoutePoint.x, current.y - RoutePoint.y);
        // The shake is applied to the interpolated point before it becomes Position.
        if (Bridge)
            Bridge->ApplyShake(seen);
        Position = seen;
        // An eighth of the remaining angle a call, at most 32: 800 off turns 32, 80 off turns 10.
        // Less than 8 off turns nothing, as the division drops it.
        const int32_t turn = std::clamp(Signed11(wanted - Angles[kYaw]) / 8, -32, 32);
        Angles[kYaw] = int16_t(Mask(Angles[kYaw] + turn));
    }
    UpdateOrientation();
}

void CCamera::StepFirstPerson(uint32_t now, int32_t fraction)
{
    // The bounce rises for 250 ms and falls for 250 ms, with its peak at k / 2: 1024 above the
    // base, or 512 with the low flag.
    if (Flags & kCameraBounceRunning) {
        const int64_t k = (Flags & kCameraBounceLow) ? 1024 : 2048;
        const int64_t e = int64_t(now - BounceStartTime);
        if (e < 250) {
            Position.z = int32_t(BounceBaseHeight + k * e / 500);
        } else if (e < 500) {
            Position.z = int32_t(BounceBaseHeight + (500 - e) * k / 500);
        } else {
            Flags &= ~kCameraBounceRunning;
            // Each height is worked out from the base and not from the previous frame, so ending
            // on the base leaves no drift.
            Position.z = BounceBaseHeight;
        }
    }
    CThing* thing = LiveThing(FollowedThing);
    if (CCreature* creature = TagCast<CCreature>(thing)) {
        UpdateLandingBob(creature);
        // Bound by reference, since the countdown must last between frames.
        int32_t& v = CreaturePitchCountdown;
        if (v != 0) {
            // Counting from 512 lowers the pitch by 32 a call to 256, where the count holds. A
            // count below 256 raises it again: 128 gives 384 and the next call 416.
            Angles[kPitch] = int16_t(Mask(v > 256 ? v : 512 - v));
            if (v != 256)
                v = std::max(v - 32, 0);
        } else {
            Angles[kPitch] = int16_t(std::clamp<int32_t>(Angles[kPitch], 256, 768));
        }
        UpdateOrientation();
    } else if (CObject* object = TagCast<CObject>(thing)) {
        // Only objects of this type carry the view. Any other sends the camera back to the
        // remembered map view, and nothing more is done for this frame.
        if (object->TypeId != kObjectTypeRideable) {
            SetMode(MapMode, 0);
            return;
        }
        const CFixedVector* last = object->GetLastPosition();
        Position = InterpolatePosition(last ? *last : object->Position, object->Position, fraction);
        const uint16_t* lastAngle = object->GetLastAngle();
        const int32_t from = lastAngle ? *lastAngle : object->Angle;
        const int32_t difference = GetAngleDifference(from, object->Angle);
        // The difference comes without a sign, so the direction of the turn is asked for
        // separately.
        const int32_t signedDifference = IsPositiveTurn(from, object->Angle) ? difference : -difference;
        // The fraction is limited to 0..256 so the yaw cannot run past the object's angle.
        Angles[kYaw] = int16_t(Mask(from + signedDifference * std::clamp(fraction, 0, 256) / 256));
        int32_t& k = ObjectPitchCountdown;
        if (k != 0) {
            // A nod from 512 dips the pitch to 256 at the halfway point and brings it back, in 16
            // calls of 32.
            Angles[kPitch] = int16_t(Mask(k <= 256 ? 512 - k : k));
            k = std::max(k - 32, 0);
        } else {
            Angles[kPitch] = 512;
            // A nod now and then, fixed by where the object is.
            uint32_t seedY = uint32_t(object->Position.y);
            uint32_t seedX = uint32_t(object->Position.x);
            uint32_t seed = Random(8838u, &seedY, __FILE__, __LINE__) ^ Random(5874u, &seedX, __FILE__, __LINE__);
            if (Random(20u, &seed, __FILE__, __LINE__) == 0)
                k = 512;
        }
        UpdateOrientation();
    }
    // The free-mode timers do not advance in this view, so they are held and not found expired on
    // leaving it.
    PauseTimers(now);
}

// A fraction of 128 gives the midpoint. The result is kept on the map even when the inputs or the
// fraction lie outside their range.
CFixedVector CCamera::InterpolatePosition(const CFixedVector& a, const CFixedVector& b, int32_t fraction) const
{
    auto lerp = [fraction](int32_t from, int32_t to) {
        return int32_t(from + (int64_t(to) - from) * fraction / 256);
    };
    int32_t width = 0;
    int32_t height = 0;
    MapSize(width, height);
    CFixedVector out;
    // The inner max keeps the upper bound from falling below 0 when the map has no size, since
    // clamp needs ordered bounds.
    out.x = std::clamp<int64_t>(lerp(a.x, b.x), 0, std::max<int64_t>(int64_t(width) * 4096 - 1, 0));
    out.y = std::clamp<int64_t>(lerp(a.y, b.y), 0, std::max<int64_t>(int64_t(height) * 4096 - 1, 0));
    out.z = std::clamp(lerp(a.z, b.z), 0, kMaxCameraHeight);
    return out;
}

// ---------------------------------------------------------------------------
// Placement.

void CCamera::SetPosition(const CFixedVector& point)
{
    // During a blend Position belongs to StepBlend, which would carry on from any value set here,
    // so the call is ignored. The other placement calls are refused for the same reason.
    if ((LockFlags & kCameraLockPosition) || IsBlending())
        return;
    Position = point;
    ClampPosition(Position);
}

void CCamera::MoveBy(const CFixedVector& delta)
{
    if ((LockFlags & kCameraLockPosition) || IsBlending())
        return;
    // Added as unsigned because overflow of signed integers is undefined. The clamp then brings
    // the point back into range.
    Position.x = int32_t(uint32_t(Position.x) + uint32_t(delta.x));
    Position.y = int32_t(uint32_t(Position.y) + uint32_t(delta.y));
    Position.z = int32_t(uint32_t(Position.z) + uint32_t(delta.z));
    ClampPosition(Position);
}

void CCamera::SetOffset(const CFixedVector& offset)
{
    if ((LockFlags & kCameraLockPosition) || IsBlending())
        return;
    ViewOffset = offset;
}

void CCamera::SetMoveTarget(const CFixedVector& point)
{
    // Class-1 modes take no move target, matching the refusal in BeginTransition.
    if ((LockFlags & kCameraLockPosition) || IsBlending() || GetModeClass(Mode) == 1)
        return;
    MoveTarget = point;
}

void CCamera::SetMoveFollowCreature(uint16_t tag)
{
    MoveFollowCreature = tag;
}

int32_t CCamera::BeginTransition(uint32_t duration)
{
    if (GetModeClass(Mode) == 1)
        return Mode - 1;
    if ((LockFlags & kCameraLockPosition) || IsBlending())
        return 0;
    // Without a duration one is derived from the squared distance, capped at 500 ms. Four tiles
    // along x are 16384 units: a quarter is 4096, its square shifted by 12 is 4096, and a tenth is
    // 409 ms. Eight tiles would give 1638 and are cut to 500.
    if (duration == 0) {
        const uint64_t dx = uint64_t(std::abs(int64_t(MoveTarget.x) - Position.x)) / 4;
        const uint64_t dy = uint64_t(std::abs(int64_t(MoveTarget.y) - Position.y)) / 4;
        const uint64_t d = (((dy * dy) >> 12) + ((dx * dx) >> 12)) / 10u;
        duration = uint32_t(std::min<uint64_t>(d, 500));
    }
    const uint32_t now = GetTimerMilliseconds();
    MoveLastTime = now;
    MoveEndTime = now + duration;
    if (MoveEndTime == 0)
        MoveEndTime = 1;
    // Brings the fields read by the scripts up to date now, so a condition tested before the next
    // Update already sees the move.
    SyncRestFields();
    return 1;
}

// ---------------------------------------------------------------------------
// Distance and projection.

void CCamera::SetDistance(int32_t value, uint32_t duration)
{
    if (duration == 0) {
        Distance = ClampRange(value, MinDistance, MaxDistance);
        return;
    }
    const uint32_t now = GetTimerMilliseconds();
    ZoomTarget = value;
    ZoomLastTime = now;
    ZoomEndTime = now + duration;
    if (ZoomEndTime == 0)
        ZoomEndTime = 1;
}

void CCamera::ZoomBy(int32_t delta)
{
    if (LockFlags & kCameraLockDistance)
        return;
    // The sum is made in 64 bits and cut to the int32_t range first, so a huge delta ends at a
    // limit and does not wrap to the other one.
    Distance = ClampRange(int32_t(std::clamp<int64_t>(int64_t(Distance) + delta, INT32_MIN, INT32_MAX)), MinDistance,
                          MaxDistance);
}

void CCamera::SetViewRadius(int32_t value)
{
    ViewRadius = ClampRange(value, MinViewRadius, MaxViewRadius);
}

void CCamera::AdjustViewRadius(int32_t delta)
{
    if (LockFlags & kCameraLockViewRadius)
        return;
    SetViewRadius(int32_t(std::clamp<int64_t>(int64_t(ViewRadius) + delta, INT32_MIN, INT32_MAX)));
}

void CCamera::SetProjectionScale(int32_t value)
{
    ProjectionScale = ClampRange(value, MinProjection, MaxProjection);
}

void CCamera::AdjustProjectionScale(int32_t delta)
{
    if (LockFlags & kCameraLockProjection)
        return;
    SetProjectionScale(int32_t(std::clamp<int64_t>(int64_t(ProjectionScale) + delta, INT32_MIN, INT32_MAX)));
}

void CCamera::SetProjectionScaleTimed(int32_t value, uint32_t duration)
{
    if (duration == 0) {
        ProjectionScale = value;
        // Ends a timed change under way, which would otherwise move the scale off this value in
        // the next Update.
        ProjectionEndTime = 0;
        return;
    }
    const uint32_t now = GetTimerMilliseconds();
    ProjectionTarget = value;
    ProjectionLastTime = now;
    ProjectionEndTime = now + duration;
    if (ProjectionEndTime == 0)
        ProjectionEndTime = 1;
}

// ---------------------------------------------------------------------------
// Angles.

void CCamera::SetAngles(int32_t yaw, int32_t twist, int32_t pitch)
{
    // Sets the angles whatever the lock flags say. Locks and blends are respected in RotateBy.
    Angles[kYaw] = int16_t(Mask(yaw));
    Angles[kTwist] = int16_t(Mask(twist));
    Angles[kPitch] = int16_t(Mask(pitch));
    UpdateOrientation();
}

void CCamera::SetYaw(int32_t yaw)
{
    Angles[kYaw] = int16_t(Mask(yaw));
    UpdateOrientation();
}

void CCamera::SetTwist(int32_t twist)
{
    Angles[kTwist] = int16_t(Mask(twist));
}

void CCamera::RotateBy(int32_t dyaw, int32_t dtwist, int32_t dpitch)
{
    // The blend steers the angles towards its own targets, so turns are ignored until it ends.
    if (IsBlending())
        return;
    bool changed = false;
    const bool free = GetModeClass(Mode) == 1;
    if (!(LockFlags & kCameraLockYaw) && dyaw != 0) {
        Angles[kYaw] = int16_t(Mask(Angles[kYaw] + dyaw));
        changed = true;
    }
    if (!(LockFlags & kCameraLockTwist) && dtwist != 0) {
        if (free) {
            Angles[kTwist] = int16_t(Mask(Angles[kTwist] + dtwist));
        } else {
            // Map views keep the twist within 512 of level.
            int32_t t = Mask(Angles[kTwist]);
            // Moves level to 2048 so that both sides of it form one unbroken range. The limits are
            // then 1536 and 2560: a twist of 500 becomes 2548, and adding 100 passes 2560 and
            // gives 512.
            if (t < 1024)
                t += 2048;
            const int32_t delta = Signed11(dtwist);
            const int32_t sum = t + delta;
            Angles[kTwist] = int16_t(sum < 1536 ? 1536 : sum > 2560 ? 512 : Mask(sum));
        }
        changed = true;
    }
    if (!(LockFlags & kCameraLockPitch) && dpitch != 0) {
        // Class-1 modes turn freely round the circle, while other modes hold the pitch in 0..460:
        // 450 plus 50 gives 460.
        if (free)
            Angles[kPitch] = int16_t(Mask(Angles[kPitch] + dpitch));
        else
            Angles[kPitch] = int16_t(std::clamp(Mask(Angles[kPitch]) + Signed11(dpitch), 0, 460));
        changed = true;
    }
    if (changed)
        UpdateOrientation();
}

void CCamera::TurnYawBy(int32_t delta)
{
    // Only records where the turn starts and ends. SetTurnDuration starts the clock, so it has to
    // be called afterwards.
    YawTurnValue = Angles[kYaw];
    YawTurnEnd = int16_t(Angles[kYaw] + delta);
}

void CCamera::TurnYawTo(int32_t angle)
{
    YawTurnValue = Angles[kYaw];
    // The end may lie outside 0..2047 to keep the shorter way: from 2000 to 100 it is 2148, a turn
    // of 148.
    YawTurnEnd = int16_t(Angles[kYaw] + Signed11(angle - Angles[kYaw]));
}

void CCamera::SetTurnDuration(uint32_t duration)
{
    if (duration == 0 || GetModeClass(Mode) == 1)
        return;
    const uint32_t now = GetTimerMilliseconds();
    YawTurnLastTime = now;
    YawTurnEndTime = now + duration;
    if (YawTurnEndTime == 0)
        YawTurnEndTime = 1;
}

void CCamera::SnapYaw(int32_t tolerance)
{
    // The low byte read as signed is the distance to the nearest multiple of 256, an eighth of a
    // turn: 250 gives -6 and 262 gives 6.
    const int32_t low = int8_t(uint8_t(Angles[kYaw] & 0xFF));
    // Rounds to that multiple: 250 + 127 = 377 is masked to 256. The mask also wraps at the top,
    // so 2040 becomes 0.
    if (std::abs(low) < tolerance)
        Angles[kYaw] = int16_t((Angles[kYaw] + 127) & 0x700);
    UpdateOrientation();
}

void CCamera::LeanBy(int32_t delta)
{
    int32_t t = Mask(Angles[kTwist]);
    // When locked or blending the push is ignored, but the settling below still happens.
    if (delta != 0 && !(LockFlags & kCameraLockPosition) && !IsBlending()) {
        t = Mask(t + delta);
        // On this side of level the lean stops at 64. A push of 10 on 40 makes 50, which the
        // settling then halves to 25.
        if (t >= 65 && t <= 1023)
            t = 64;
    }
    // The lean settles back each call.
    if (t >= 1024)
        t = t + (2048 - t) / 2;
    else
        t = t - t / 2;
    Angles[kTwist] = int16_t(Mask(t));
    UpdateOrientation();
}

void CCamera::StartBounce(int32_t a, int32_t high)
{
    // A second request must not restart the bounce: it would take a height in mid-air as the base.
    if (Flags & kCameraBounceRunning)
        return;
    // Clears the three bounce bits together, so nothing of the last bounce's settings remains.
    Flags = (Flags & ~7u) | kCameraBounceRunning | (uint32_t(a & 1) << 1) | (uint32_t(high & 1) << 2);
    BounceStartTime = GetTimerMilliseconds();
    BounceBaseHeight = Position.z;
}

// A landing starts a bump of half a sine wave: phase 1 grows by 64 a call and passes 1024 at the
// sixteenth, where the height returns to the base.
void CCamera::UpdateLandingBob(CCreature* creature)
{
    if (creature && creature->CameraBump) {
        // The creature's mark is used up here, so one landing gives one bump.
        creature->CameraBump = 0;
        BumpPhase = 1;
        BumpBase = Position.z;
    }
    if (BumpPhase == 0)
        return;
    BumpPhase += 64;
    if (BumpPhase > 1024) {
        BumpPhase = 0;
        Position.z = BumpBase;
    } else {
        Position.z = BumpBase + SineOf(BumpPhase & 0x7FF) / 32;
    }
}

// ---------------------------------------------------------------------------
// The view rectangle.

void CCamera::StartViewRectBlend(const QvBox& target, uint32_t duration)
{
    if (duration == 0) {
        // Nothing to blend over: the rectangle is taken at once.
        ViewRect = StartViewRect = TargetViewRect = target;
        ViewRectDuration = 0;
        return;
    }
    // Starting from the rectangle drawn now lets a blend be replaced midway without a jump.
    StartViewRect = ViewRect;
    TargetViewRect = target;
    ViewRectStartTime = GetTimerMilliseconds();
    // A duration other than 0 is what marks a running blend in UpdateViewRect.
    ViewRectDuration = duration;
}

void CCamera::UpdateViewRect(uint32_t now)
{
    if (ViewRectDuration != 0) {
        const uint32_t elapsed = now - ViewRectStartTime;
        if (elapsed < ViewRectDuration) {
            const int64_t d = ViewRectDuration;
            const int64_t e = elapsed;
            // A weighted mean: 500 ms into a blend of 2000, an edge going from 0 to 100 stands at
            // 25.
            auto edge = [d, e](int32_t from, int32_t to) { return int32_t((to * e + from * (d - e)) / d); };
            ViewRect.left = edge(StartViewRect.left, TargetViewRect.left);
            ViewRect.top = edge(StartViewRect.top, TargetViewRect.top);
            ViewRect.right = edge(StartViewRect.right, TargetViewRect.right);
            ViewRect.bottom = edge(StartViewRect.bottom, TargetViewRect.bottom);
        } else {
            ViewRect = TargetViewRect;
            ViewRectDuration = 0;
        }
        // While a blend runs, the choice of rectangle below must not overwrite it.
        return;
    }
    if (FrontEndRunning())
        return;
    QvBox rect;
    // Order of precedence: a hidden view gives an empty rectangle except on a path, then a held
    // full-screen request the letterbox outside ground modes, then the mode's own.
    if ((Flags & kCameraViewHidden) && Mode != kModePath)
        rect = QvBox{0, 0, 0, 0};
    else if (LockCount > 0 && !IsGroundMode(Mode))
        rect = LetterboxRect();
    else
        rect = ModeRect(Mode);
    // All three are kept equal, so the target compared in RequestFullScreen is the one in effect.
    ViewRect = StartViewRect = TargetViewRect = rect;
}

void CCamera::SetViewRect(const QvBox& rect)
{
    // Stored in any case, but drawn at once only if the current mode uses it. Modes 3, 4, 5 and 7
    // use the close-view rectangle.
    GeneralViewRect = rect;
    const bool closeMode = Mode == 3 || Mode == 4 || Mode == 5 || Mode == kModeMapPanel;
    if (!FrontEndRunning() && !closeMode) {
        ViewRect = StartViewRect = TargetViewRect = rect;
        ViewRectDuration = 0;
    }
}

void CCamera::SetCloseViewRect(const QvBox& rect)
{
    CloseViewRect = rect;
    if (!FrontEndRunning() && (Mode == 3 || Mode == 4 || Mode == 5 || Mode == kModeMapPanel)) {
        ViewRect = StartViewRect = TargetViewRect = rect;
        ViewRectDuration = 0;
    }
}

void CCamera::SetViewRectNow(const QvBox& rect)
{
    if (FrontEndRunning())
        return;
    ViewRect = StartViewRect = TargetViewRect = rect;
    ViewRectDuration = 0;
}

void CCamera::ResetSavedView(int32_t clear)
{
    if (FrontEndRunning())
        return;
    // Stops a running blend first, or the next Update would replace the rectangle set here.
    ViewRectDuration = 0;
    ViewRectStartTime = 0;
    if (clear)
        ViewRect = StartViewRect = TargetViewRect = QvBox{};
    else
        ViewRect = StartViewRect = TargetViewRect = CloseViewRect;
}

void CCamera::RequestFullScreen(int32_t push)
{
    if (push) {
        // Requests nest, so the push is counted even where the rectangle is not changed now.
        ++LockCount;
        if (IsBlending() || IsGroundMode(Mode))
            return;
        const QvBox letterbox = LetterboxRect();
        // A second push finds the letterbox already the target and does not restart the 2000 ms.
        if (!(TargetViewRect == letterbox))
            StartViewRectBlend(letterbox, 2000);
        return;
    }
    // A pop without a push leaves the count at 0.
    if (LockCount <= 0) {
        LockCount = 0;
        return;
    }
    // Only the pop that brings the count from 1 to 0 blends back. From 2 to 1 the letterbox stays.
    const int32_t was = LockCount--;
    if (was == 1 && !IsBlending() && !IsGroundMode(Mode)) {
        const QvBox rect = ModeRect(Mode);
        if (!(TargetViewRect == rect))
            StartViewRectBlend(rect, 2000);
    }
}

// ---------------------------------------------------------------------------
// Queries.

bool CCamera::AcceptsPlayerInput() const
{
    // A held full-screen request blocks input in map views but not in ground modes.
    if (LockCount > 0 && !IsGroundMode(Mode))
        return false;
    if (IsBlending())
        return false;
    return Mode != kModeDeath && Mode != kModePath;
}

bool CCamera::IsBusy() const
{
    // Unlike the input test, a held request counts here in ground modes too.
    return LockCount > 0 || MoveEndTime != 0 || IsBlending() || Mode == kModePath;
}

bool CCamera::CanScroll() const
{
    // A running blend does not forbid scrolling, though it does stop player input.
    if (LockCount > 0 && !IsGroundMode(Mode))
        return false;
    return Mode != kModePath;
}

bool CCamera::IsFreeCloseView() const
{
    if (LockCount > 0 || (Flags & kCameraGroundBlend))
        return false;
    return !(Mode == 1 || Mode == 2 || Mode == 10 || Mode == 11 || Mode == kModePath);
}

bool CCamera::IsGroundView() const
{
    // One ground end of the blend is enough here, while IsBlendingGroundViews needs both.
    if (IsBlending())
        return IsGroundMode(BlendFromMode) || IsGroundMode(BlendToMode);
    // A path has no fixed kind of view, so its flag decides.
    if (Mode == kModePath)
        return (Flags & kCameraPathGround) != 0;
    return IsGroundMode(Mode);
}

bool CCamera::IsBlendingGroundViews() const
{
    if (IsBlending())
        return IsGroundMode(BlendFromMode) && IsGroundMode(BlendToMode);
    return IsGroundMode(Mode);
}

bool CCamera::IsPerspectiveView() const
{
    // True also while blending between a ground and a map view, when IsGroundView is true as well.
    return !IsBlendingGroundViews();
}

bool CCamera::IsGroundOrPathView() const
{
    auto counts = [](int32_t mode) { return IsGroundMode(mode) || mode == kModePath; };
    if (IsBlending())
        return counts(BlendFromMode) || counts(BlendToMode);
    return counts(Mode);
}

float CCamera::GetViewRadius() const
{
    // In tiles, the larger of twice the distance and the set radius: a distance of 8192 gives 4.0
    // and wins over a radius of 12288, which is 3.0.
    return std::max(float(2.0 * double(Distance) / 4096.0), float(double(ViewRadius) / 4096.0));
}

uint32_t CCamera::GetViewFlags() const
{
    // A settled ground mode gives 1 + 2 + 8 = 11, a settled map view 4, and a blend between the
    // two 2 + 4 + 8 = 14.
    return (IsBlendingGroundViews() ? 1u : 0u) | (IsGroundView() ? 2u : 0u) | (IsPerspectiveView() ? 4u : 0u) |
           (IsGroundOrPathView() ? 8u : 0u);
}
