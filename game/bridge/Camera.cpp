/*
 * Holds a view's position, angles, distance, projection and radius, and moves it between numbered
 * modes. A request enters through SetMode, which may swap in a remembered map mode or park the
 * request while a path runs. ApplyMode then takes limits from the mode's definition and fills the
 * BlendTarget fields, and BeginModeBlend either arms a timer or copies the targets into the live
 * fields at once. End times are timer milliseconds with 0 for "not running", so a computed end of
 * 0 is stored as 1. WriteBlock and ReadBlock carry the same state through a save, after which
 * RebaseTimers shifts the times to the present clock.
 */
#include "game/bridge/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/bridge/Bridge.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/things/DeadBody.h"
#include "game/things/Object.h"
#include "game/things/Thing.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Display.h"
#include "library/Log.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"

namespace {

// Also the highest number IsModeNumber accepts.
constexpr int32_t kModePath = 18;
constexpr int32_t kModeMapPanel = 7;
constexpr int32_t kModeDeath = 11;
constexpr int32_t kModeFirstPerson = 2;
constexpr int32_t kMultiplayerGameMode = 3;
// Creature TypeId for which ApplyMode halves the projection.
constexpr int32_t kCreatureTypeHalfProjection = 45;

// Angles count 2048 steps to a full turn. The bit mask also wraps negative values: -128 gives
// 1920.
int32_t Mask(int32_t angle)
{
    return angle & 2047;
}

// value clamped to minimum .. maximum - 1; the minimum wins an empty range.
int32_t ClampRange(int32_t value, int32_t minimum, int32_t maximum)
{
    // 64 bits keep maximum - 1 from overflowing at INT32_MIN. The upper test comes first: 10 in
    // 0..10 gives 9, while 5 in the empty range 5..5 first drops to 4 and is then lifted back to
    // 5.
    int64_t v = value;
    if (v > int64_t(maximum) - 1)
        v = int64_t(maximum) - 1;
    if (v < minimum)
        v = minimum;
    return int32_t(v);
}

// Tint transitions of the bridge's colour ramp, which its frame update
// steps (none without a bridge).
void StartTint(CBridge* bridge, int32_t tint, int32_t milliseconds)
{
    if (bridge)
        bridge->ColourRamp.StartTransition(tint, GetTimerMilliseconds(), uint32_t(milliseconds));
}
// Takes no start time, unlike StartTint: the tint is meant to follow one already begun, as the two
// tints of the death view do.
void QueueTint(CBridge* bridge, int32_t tint, int32_t milliseconds)
{
    if (bridge)
        bridge->ColourRamp.QueueTransition(tint, uint32_t(milliseconds));
}
// The engine's ground-view flag, kept in the video settings: the engine's
// wall lattices stand taller while it is 1. Tiles built under the other
// value would keep their lattices, so any change flushes the engine's tiles
// (also where the mode stays a ground mode and the flag still falls: a
// second possession, the death view).
void SetGroundView(CCamera& camera, int32_t value)
{
    // A reference, so the write below changes the setting itself. It has to be stored before the
    // flush, so that tiles rebuilt afterwards are built under the new value.
    int32_t& flag = GetSettings().Video.GroundView;
    if (flag == value)
        return;
    flag = value;
    camera.FlushTileCache();
}

// The x, y, z order must match WriteVector, since both serve the same saved block.
CFixedVector ReadVector(ByteReader& in)
{
    CFixedVector v;
    v.x = in.I32();
    v.y = in.I32();
    v.z = in.I32();
    return v;
}

void WriteVector(ByteWriter& out, const CFixedVector& v)
{
    out.I32(v.x);
    out.I32(v.y);
    out.I32(v.z);
}

// 0 lies outside the range, which lets DeferredMode use it for "no request". A number accepted
// here can still have class 0, such as 6 or 12, and ApplyMode refuses those.
bool IsModeNumber(int32_t mode)
{
    return mode >= 1 && mode <= 18;
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle.

CCamera::CCamera()
{
    Orientation.SetIdentity(0);
}

CCamera::~CCamera() = default;

// The number is not padded: 7 gives EnginePath7.xcs. A short buffer gets a cut but terminated
// name.
void CameraPathFileName(char* out, size_t size, int32_t number)
{
    if (out && size > 0)
        std::snprintf(out, size, "EnginePath%d.xcs", number);
}

// The camera keeps tags rather than pointers because a thing can die while the camera still refers
// to it. Look a tag up here at each use and expect null for tag 0 or a dead thing.
CThing* CCamera::LiveThing(uint16_t tag) const
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    return TagCast<CThing>(GetTaggedObject(tag));
}

// Null when any link of the chain is absent; ApplyMode then takes the floor height as 0.
CWorld* CCamera::World() const
{
    return Bridge && Bridge->GameManager ? Bridge->GameManager->World : nullptr;
}

// Without a bridge both sizes stay 0. SetBoundsFrom then makes an empty range, and ClampRange
// answers its minimum, 0.
void CCamera::MapSize(int32_t& width, int32_t& height) const
{
    width = 0;
    height = 0;
    if (Bridge) {
        Bridge->GetBridgeMapSize(&width, &height);
        // Before the bridge map is built the world's map stands for it.
        if (width <= 0 || height <= 0) {
            width = Bridge->GetMapWidth();
            height = Bridge->GetMapHeight();
        }
    }
}

QvBox CCamera::ScreenRect() const
{
    const QvDisplayMode& mode = GetDisplay().CurrentMode();
    return QvBox{0, 0, mode.width, mode.height};
}

// Leaves out an eighth of the height at the top and at the bottom: a 480 line display gives 60 to
// 420.
QvBox CCamera::LetterboxRect() const
{
    const QvDisplayMode& mode = GetDisplay().CurrentMode();
    return QvBox{0, mode.height / 8, mode.width, mode.height - mode.height / 8};
}

QvBox CCamera::ModeRect(int32_t mode) const
{
    return (mode == 3 || mode == 4 || mode == 5 || mode == kModeMapPanel) ? CloseViewRect : GeneralViewRect;
}

bool CCamera::FrontEndRunning() const
{
    return GetSettings().Game.FrontEndActive != 0;
}

// Order matters: ReadBlock overwrites every saved field, so values that must not rest at zero,
// such as the yaw and MapMode, are set after it.
void CCamera::Reset()
{
    FreePath();
    PathOffset[0] = PathOffset[1] = PathOffset[2] = 0.0f;
    // The whole block goes to zero.
    uint8_t zeros[kCameraBlockBytes] = {};
    ReadBlock(zeros);
    RebasePending = false;
    BumpPhase = 0;
    BumpBase = 0;
    // Written directly instead of through SetGroundView, so a reset does not flush the tiles.
    GetSettings().Video.GroundView = 0;
    TileCacheGround = false;
    // An eighth of a turn. The orientation is derived from the angles and has to be rebuilt after
    // this.
    Angles[kYaw] = 256;
    UpdateOrientation();
    // SetMode replaces a requested map mode by these two in some cases, so they need a valid map
    // mode from the start.
    MapMode = 3;
    MapModeBefore7 = 3;
    // While the front end runs, its view rectangles are left as they are. Otherwise start and
    // target are made equal with no duration, so no rectangle blend is under way.
    if (!FrontEndRunning()) {
        const QvBox screen = ScreenRect();
        GeneralViewRect = CloseViewRect = screen;
        ViewRect = StartViewRect = TargetViewRect = screen;
        ViewRectStartTime = 0;
        ViewRectDuration = 0;
    }
    SyncRestFields();
}

// Both fields are copies derived from the end times and are not in the saved block. Call this
// after changing MoveEndTime or BlendEndTime, or they go stale.
void CCamera::SyncRestFields()
{
    MovingToTarget = MoveEndTime != 0 ? 1 : 0;
    TimedModeEndTime = BlendEndTime;
}

// ---------------------------------------------------------------------------
// Mode definitions.

void CCamera::SetModeDefinition(const uint8_t* record, int32_t size)
{
    // A null record, one that is too short or one with a mode outside 1..18 is ignored, and the
    // definition held before stays in force.
    if (!record)
        return;
    // The level reader hands the record behind its 17 presence words; a
    // bare record is taken too.
    const int32_t flagBytes = 4 * CameraModeDefinition::kPresenceWords;
    // The longer form is tested first, because a record with its presence words would also pass
    // the size test for a bare one.
    const uint8_t* data = nullptr;
    if (size >= flagBytes + CameraModeDefinition::kRecordBytes)
        data = record + flagBytes;
    else if (size >= CameraModeDefinition::kRecordBytes)
        data = record;
    else
        return;
    // The reads follow the record's layout, so their order is fixed. The mode number comes near
    // the end, which is why the record is decoded into a local before it can be checked and
    // stored.
    ByteReader in(data, CameraModeDefinition::kRecordBytes);
    CameraModeDefinition d;
    d.Default = ReadVector(in);
    d.Minimum = ReadVector(in);
    d.Maximum = ReadVector(in);
    d.ViewRadius = in.I32();
    d.MinViewRadius = in.I32();
    d.MaxViewRadius = in.I32();
    d.Distance = in.I32();
    d.MinDistance = in.I32();
    d.MaxDistance = in.I32();
    d.Projection = in.I32();
    d.MinProjection = in.I32();
    d.MaxProjection = in.I32();
    d.LockFlags = in.U32();
    d.Reserved = in.I16();
    d.Twist = in.I16();
    d.Angle = in.I16();
    d.Mode = in.U8();
    d.Padding = in.U8();
    if (!IsModeNumber(d.Mode))
        return;
    std::fill(std::begin(d.Present), std::end(d.Present), 1u);
    // A range of 1000 to 4000 becomes 1000 to 2000. The difference is taken in 64 bits so that
    // extreme limits cannot overflow.
    if (GetSettings().Video.MachineSpecLevel < 5) {
        // Slower machines see less far: a third of the distance range.
        d.MaxDistance = int32_t(int64_t(d.MinDistance) + (int64_t(d.MaxDistance) - d.MinDistance) / 3);
        d.Present[10] = 1;
    }
    Definitions[d.Mode] = d;
}

const CameraModeDefinition& CCamera::GetModeDefinition(int32_t mode) const
{
    // A number outside the table gets an empty definition, so callers need no null test.
    static const CameraModeDefinition empty;
    return mode >= 0 && mode < kDefinitionSlots ? Definitions[mode] : empty;
}

// ---------------------------------------------------------------------------
// The saved block.

void CCamera::WriteBlock(uint8_t* out) const
{
    // The order and width of these writes are the save format. ReadBlock must mirror them exactly,
    // and a new field also changes kCameraBlockBytes. The final copy takes its length from the
    // bytes written, so out must have room for the whole block.
    ByteWriter w;
    WriteVector(w, MinBounds);
    WriteVector(w, MaxBounds);
    w.I32(MinDistance);
    w.I32(MaxDistance);
    w.I32(MinProjection);
    w.I32(MaxProjection);
    w.I32(MinViewRadius);
    w.I32(MaxViewRadius);
    WriteVector(w, Position);
    WriteVector(w, ViewOffset);
    w.I32(Distance);
    for (int16_t angle : Angles)
        w.U16(uint16_t(angle));
    w.I32(ViewRadius);
    w.I32(ProjectionScale);
    w.U32(LockFlags);
    WriteVector(w, PreviousPosition);
    for (int16_t angle : PreviousAngles)
        w.U16(uint16_t(angle));
    w.I32(Mode);
    w.I32(BlendFromMode);
    w.I32(DeferredMode);
    w.U16(DeferredThing);
    WriteVector(w, BlendTargetPosition);
    w.I32(BlendTargetDistance);
    for (uint16_t angle : BlendTargetAngles)
        w.U16(angle);
    w.I32(BlendTargetViewRadius);
    w.I32(BlendTargetProjection);
    w.I32(BlendToMode);
    w.U32(BlendEndTime);
    w.U32(BlendLastTime);
    w.I32(MapViewDistance);
    w.I32(MapMode);
    w.I32(MapModeBefore7);
    w.U16(FollowedThing);
    WriteVector(w, MoveTarget);
    w.U32(MoveEndTime);
    w.U32(MoveLastTime);
    w.U16(MoveFollowCreature);
    WriteVector(w, RoutePoint);
    w.I32(ZoomTarget);
    w.U32(ZoomEndTime);
    w.U32(ZoomLastTime);
    w.I16(YawTurnValue);
    w.I16(YawTurnEnd);
    w.U32(YawTurnEndTime);
    w.U32(YawTurnLastTime);
    w.I32(ProjectionTarget);
    w.U32(ProjectionEndTime);
    w.U32(ProjectionLastTime);
    w.I32(ObjectPitchCountdown);
    w.I32(CreaturePitchCountdown);
    w.U32(Flags);
    w.U32(BounceStartTime);
    w.I32(BounceBaseHeight);
    // The count is saved in 16 bits: 40000 is stored as 32767 and a negative count as 0.
    w.I16(int16_t(std::clamp(LockCount, 0, 32767)));
    const std::vector<uint8_t>& bytes = w.Data();
    std::copy(bytes.begin(), bytes.end(), out);
}

void CCamera::ReadBlock(const uint8_t* data)
{
    // Takes values as they come, without range checks. Load checks them afterwards, and Reset
    // passes zeros, which leaves Mode at 0, a number of no class.
    ByteReader in(data, kCameraBlockBytes);
    MinBounds = ReadVector(in);
    MaxBounds = ReadVector(in);
    MinDistance = in.I32();
    MaxDistance = in.I32();
    MinProjection = in.I32();
    MaxProjection = in.I32();
    MinViewRadius = in.I32();
    MaxViewRadius = in.I32();
    Position = ReadVector(in);
    ViewOffset = ReadVector(in);
    Distance = in.I32();
    for (int16_t& angle : Angles)
        angle = int16_t(in.U16());
    ViewRadius = in.I32();
    ProjectionScale = in.I32();
    LockFlags = in.U32();
    PreviousPosition = ReadVector(in);
    for (int16_t& angle : PreviousAngles)
        angle = int16_t(in.U16());
    Mode = in.I32();
    BlendFromMode = in.I32();
    DeferredMode = in.I32();
    DeferredThing = in.U16();
    BlendTargetPosition = ReadVector(in);
    BlendTargetDistance = in.I32();
    for (uint16_t& angle : BlendTargetAngles)
        angle = in.U16();
    BlendTargetViewRadius = in.I32();
    BlendTargetProjection = in.I32();
    BlendToMode = in.I32();
    BlendEndTime = in.U32();
    BlendLastTime = in.U32();
    MapViewDistance = in.I32();
    MapMode = in.I32();
    MapModeBefore7 = in.I32();
    FollowedThing = in.U16();
    MoveTarget = ReadVector(in);
    MoveEndTime = in.U32();
    MoveLastTime = in.U32();
    MoveFollowCreature = in.U16();
    RoutePoint = ReadVector(in);
    ZoomTarget = in.I32();
    ZoomEndTime = in.U32();
    ZoomLastTime = in.U32();
    YawTurnValue = in.I16();
    YawTurnEnd = in.I16();
    YawTurnEndTime = in.U32();
    YawTurnLastTime = in.U32();
    ProjectionTarget = in.I32();
    ProjectionEndTime = in.U32();
    ProjectionLastTime = in.U32();
    ObjectPitchCountdown = in.I32();
    CreaturePitchCountdown = in.I32();
    Flags = in.U32();
    BounceStartTime = in.U32();
    BounceBaseHeight = in.I32();
    LockCount = in.I16();
    SyncRestFields();
}

// Returns 1 on success and 0 for a null file or an incomplete write.
int32_t CCamera::Save(FileSystem::QvFile* file)
{
    uint8_t block[kCameraBlockBytes];
    WriteBlock(block);
    int32_t result = 0;
    if (!file || FileWriteExact(&result, file, block, kCameraBlockBytes) != 1) {
        LogMessage("Camera: the camera block could not be written\n");
        return 0;
    }
    return 1;
}

int32_t CCamera::Load(FileSystem::QvFile* file)
{
    // Reading into a local first means a short file leaves the camera as it was. A multiplayer
    // load also reads the block, which moves the file past it, before leaving the present view in
    // place.
    uint8_t block[kCameraBlockBytes];
    int32_t result = 0;
    if (!file || FileReadExact(&result, file, block, kCameraBlockBytes) != 1) {
        LogMessage("Camera: the saved camera block is short\n");
        return 0;
    }
    // A resync save of a multiplayer game carries another machine's view.
    if (GetSettings().Game.GameMode == kMultiplayerGameMode)
        return 1;
    ReadBlock(block);
    // Saved values are made safe: modes outside 1..18 give the default
    // map view, angles wrap, a request count cannot be negative; tags are
    // tested whenever they are used.
    if (!IsModeNumber(Mode))
        Mode = 3;
    if (!IsModeNumber(BlendFromMode))
        BlendFromMode = 3;
    if (!IsModeNumber(BlendToMode))
        BlendToMode = 3;
    if (!IsModeNumber(MapMode))
        MapMode = 3;
    if (!IsModeNumber(MapModeBefore7))
        MapModeBefore7 = 3;
    // Falls back to 0 rather than 3, because a bad number here should mean no waiting request, not
    // a change to the map view.
    if (!IsModeNumber(DeferredMode))
        DeferredMode = 0;
    // Wraps each angle into one turn: 2100 becomes 52.
    for (int32_t i = 0; i < 3; ++i) {
        Angles[i] = int16_t(Mask(Angles[i]));
        PreviousAngles[i] = int16_t(Mask(PreviousAngles[i]));
        BlendTargetAngles[i] = uint16_t(Mask(BlendTargetAngles[i]));
    }
    if (LockCount < 0)
        LockCount = 0;
    BumpPhase = 0;
    // Marks that the end times just read still belong to the saved clock, until RebaseTimers has
    // shifted them.
    RebasePending = true;
    // The orientation is not saved, so it is rebuilt here, after the angles have been wrapped.
    UpdateOrientation();
    SyncRestFields();
    return 1;
}

// Saved times are another session's clock values: each running timer keeps
// what it had left, at most a minute, from now.
void CCamera::RebaseTimers(uint32_t now)
{
    // What is left is counted from the timer's last step: end 10500 and last 10000 leave 500, so
    // at now 2000 the new end is 2500. The unsigned difference holds across a wrap of the clock,
    // and an end earlier than last comes out huge and is cut to 60000.
    auto rebase = [now](uint32_t& end, uint32_t& last) {
        if (end == 0)
            return;
        const uint32_t left = std::min<uint32_t>(end - last, 60000u);
        end = now + left;
        if (end == 0)
            end = 1;
        last = now;
    };
    rebase(BlendEndTime, BlendLastTime);
    rebase(MoveEndTime, MoveLastTime);
    rebase(ZoomEndTime, ZoomLastTime);
    rebase(YawTurnEndTime, YawTurnLastTime);
    rebase(ProjectionEndTime, ProjectionLastTime);
    // The bounce stores only its start time, with no record of how far it had come, so it begins
    // again from now.
    if (Flags & kCameraBounceRunning)
        BounceStartTime = now;
    if (BlendEndTime == 0)
        BlendLastTime = now;
    // A path is not saved: a block saved during one goes back to the map.
    if (Mode == kModePath) {
        // MapMode is used only if it really is a map view. Mode must leave the path before the
        // SetMode call below, which would otherwise park the request again.
        Mode = GetModeClass(MapMode) == 2 ? MapMode : 3;
        Flags &= ~(kCameraPathNoLetterbox | kCameraPathGround);
        if (DeferredMode != 0) {
            // Copied out first, because the fields are cleared before the request is handed on.
            const int32_t mode = DeferredMode;
            const uint16_t thing = DeferredThing;
            DeferredMode = 0;
            DeferredThing = 0;
            SetMode(mode, thing);
        }
    }
}

// ---------------------------------------------------------------------------
// Modes.

int32_t CCamera::GetModeClass(int32_t mode)
{
    // Class 1 covers views tied to the ground or a thing, and the death view; 2 is the map views,
    // 3 the map panel, 4 a path. Class 0 is everything else, for example 8 or 16. ApplyMode blends
    // for 500 ms within a class and 2000 ms between classes.
    switch (mode) {
    case 1:
    case 2:
    case 10:
    case 11:
        return 1;
    case 3:
    case 4:
    case 5:
    case 9:
    case 13:
    case 14:
    case 15:
        return 2;
    case 7:
        return 3;
    case 18:
        return 4;
    default:
        return 0;
    }
}

// Narrower than class 1: mode 1 shares that class but does not raise the ground-view flag.
bool CCamera::IsGroundMode(int32_t mode)
{
    return mode == 2 || mode == 10 || mode == 11;
}

// Touches bit 0 alone and does nothing for a dead tag. SetMode sets the bit on the followed thing
// when the view leaves it, and BeginModeBlend clears it when an immediate change arrives.
void CCamera::SetFocusBit(uint16_t tag, bool on)
{
    if (CThing* thing = LiveThing(tag)) {
        if (on)
            thing->CameraFocusFlags |= 1u;
        else
            thing->CameraFocusFlags &= uint8_t(~1u);
    }
}

// The result is 1 even when the request is parked or ApplyMode refuses it, so it does not tell the
// caller that the mode changed.
int32_t CCamera::SetMode(int32_t mode, int32_t thing)
{
    const uint16_t tag = uint16_t(thing);
    // A new request replaces one still waiting; there is a single slot.
    DeferredMode = 0;
    const int32_t currentClass = GetModeClass(Mode);
    // Coming back from a class 1 view, or during a blend, the view returns to the remembered map
    // mode and not the one asked for: with MapMode 4, a request for 3 from mode 2 gives 4. The
    // focus bit is set now because ApplyMode overwrites FollowedThing.
    if ((currentClass == 1 || IsBlending()) && GetModeClass(mode) == 2) {
        if (LiveThing(FollowedThing))
            SetFocusBit(FollowedThing, true);
        else
            FollowedThing = 0;
        mode = MapMode;
        StartTint(Bridge, 0, 256);
    }
    // Mode is set back to MapMode before ApplyMode runs, which records it as BlendFromMode.
    if (currentClass == 2 && GetModeClass(mode) == 1) {
        MoveFollowCreature = 0;
        Mode = MapMode;
    }
    // The panel returns to the map mode it was opened from: opened from 5, a later request for 3
    // gives 5.
    if (Mode == kModeMapPanel && GetModeClass(mode) == 2)
        mode = MapModeBefore7;
    else if (GetModeClass(Mode) == 2 && mode == kModeMapPanel)
        MapModeBefore7 = Mode;
    if (mode == kModePath && Mode != kModePath)
        PathPreviousMode = Mode;
    // First person leaves its tint pending. The death view is left out here because ApplyMode
    // starts tints of its own; other modes go back to tint 0 over 256 ms.
    if (mode == kModeFirstPerson) {
        Flags |= kCameraTintPending;
    } else if (mode != kModeDeath) {
        StartTint(Bridge, 0, 256);
        Flags &= ~kCameraTintPending;
    }
    // A running path is not interrupted. The request waits in the deferred fields, and a later one
    // overwrites it.
    if (Mode == kModePath) {
        DeferredMode = mode;
        DeferredThing = tag;
    } else {
        ApplyMode(mode, tag);
    }
    SyncRestFields();
    return 1;
}

// The flag holds only during this call and makes ApplyMode use a blend time of 0. The death view
// passes a fixed time and still takes its 3000 ms.
int32_t CCamera::SetModeImmediate(int32_t mode, int32_t thing)
{
    Flags |= kCameraImmediate;
    const int32_t result = SetMode(mode, thing);
    Flags &= ~kCameraImmediate;
    return result;
}

void CCamera::SetBoundsFrom(const CameraModeDefinition& d)
{
    // The x and y limits come from the map at 4096 units a tile, and only z from the definition. A
    // map 128 tiles wide gives 524288, and since ClampRange excludes the maximum, the furthest x
    // is 524287, still in the last tile. Very large maps stop at INT32_MAX.
    int32_t width = 0;
    int32_t height = 0;
    MapSize(width, height);
    MinBounds = CFixedVector{0, 0, d.Minimum.z};
    MaxBounds = CFixedVector{int32_t(int64_t(width) * 4096 > INT32_MAX ? INT32_MAX : width * 4096),
                             int32_t(int64_t(height) * 4096 > INT32_MAX ? INT32_MAX : height * 4096), d.Maximum.z};
    MinDistance = d.MinDistance;
    MaxDistance = d.MaxDistance;
    MinViewRadius = d.MinViewRadius;
    MaxViewRadius = d.MaxViewRadius;
    MinProjection = d.MinProjection;
    MaxProjection = d.MaxProjection;
    // This replaces the lock bits too, so ApplyMode has to test the mode lock before calling here.
    LockFlags = d.LockFlags;
}

// Call after SetBoundsFrom and after the targets are filled in. Maxima are exclusive: a limit of
// 4000 allows 3999. The target position is not touched.
void CCamera::ClampTargets()
{
    BlendTargetViewRadius = ClampRange(BlendTargetViewRadius, MinViewRadius, MaxViewRadius);
    BlendTargetDistance = ClampRange(BlendTargetDistance, MinDistance, MaxDistance);
    BlendTargetProjection = ClampRange(BlendTargetProjection, MinProjection, MaxProjection);
}

void CCamera::ClampPosition(CFixedVector& point) const
{
    point.x = ClampRange(point.x, MinBounds.x, MaxBounds.x);
    point.y = ClampRange(point.y, MinBounds.y, MaxBounds.y);
    point.z = ClampRange(point.z, MinBounds.z, MaxBounds.z);
}

// Returns 0 when the lock or a class 0 mode stops the change. By then the ground flag, the view
// rectangle, BlendFromMode and FollowedThing have already been updated, and they stay so.
int32_t CCamera::ApplyMode(int32_t mode, int32_t thing)
{
    const uint16_t tag = uint16_t(thing);
    // 1. The engine's ground-level tile form follows the mode.
    SetGroundView(*this, 0);
    // BlendToMode still names the target of the previous blend here; it takes the new mode only
    // further down.
    if (IsGroundMode(Mode) && !IsGroundMode(BlendToMode)) {
        FlushTileCache();
    } else if (!IsGroundMode(Mode) && IsGroundMode(BlendToMode)) {
        SetGroundView(*this, 1);
        FlushTileCache();
    }
    // 2.
    if (GetModeClass(Mode) == 2)
        MapViewDistance = Distance;
    // 3. The blend time.
    uint32_t blendTime = GetModeClass(Mode) == GetModeClass(mode) ? 500u : 2000u;
    // Leaving the map panel is a cut, not a blend.
    if (Mode == kModeMapPanel && mode != kModeMapPanel)
        blendTime = 0;
    if (Flags & kCameraImmediate)
        blendTime = 0;
    // 4. The view rectangle of the new mode.
    const QvBox rect = ModeRect(mode);
    // Compared with the target, not the current rectangle, so a rectangle blend already heading
    // there is not restarted.
    if (!(rect == TargetViewRect))
        StartViewRectBlend(rect, blendTime);
    // 5.
    BlendFromMode = Mode;
    FollowedThing = tag;
    if (LockFlags & kCameraLockMode)
        return 0;
    // 6.
    const int32_t definitionMode = (mode == 13 || mode == 14 || mode == 15) ? 9 : mode;
    // Modes 13 to 15 share the definition of mode 9; their angles come from the settings below.
    const CameraModeDefinition& d = GetModeDefinition(definitionMode);
    if (GetModeClass(mode) == 0)
        return 0;
    // These two take effect at once, without a blend, and keep the limits of the mode before.
    if (mode == kModeMapPanel || mode == kModePath) {
        Mode = mode;
        BlendToMode = mode;
        return 1;
    }
    CWorld* world = World();
    if (mode == 1 || mode == 2 || mode == 10) {
        // 7. Views bound to the ground or to a thing.
        SetBoundsFrom(d);
        BlendTargetDistance = d.Distance;
        BlendTargetProjection = d.Projection;
        BlendTargetViewRadius = d.ViewRadius;
        CThing* target = LiveThing(tag);
        CCreature* creature = TagCast<CCreature>(target);
        CObject* object = TagCast<CObject>(target);
        BlendTargetAngles[kPitch] = 512;
        BlendTargetAngles[kTwist] = uint16_t(Mask(d.Angle));
        // If the tag names neither a live creature nor a live object, the last branch keeps the
        // present x and y and takes the height from the definition.
        if (creature) {
            BlendTargetPosition = creature->Position;
            const int32_t eye = creature->TypeData ? creature->TypeData->ViewHeight : 0;
            BlendTargetPosition.z += eye;
            BlendTargetAngles[kYaw] = uint16_t(Mask(creature->Angle));
            CreaturePitchCountdown = 0;
            // The minimum is halved along with the target, or ClampTargets would undo it: 600 with
            // a minimum of 400 becomes 300 with 200, where the old minimum would lift it to 400.
            if (creature->TypeId == kCreatureTypeHalfProjection) {
                BlendTargetProjection /= 2;
                MinProjection /= 2;
            }
        } else if (object) {
            BlendTargetPosition = object->Position;
            // Object types carry no view height of their own yet: the
            // view stands on the floor.
            BlendTargetPosition.z = world ? world->GetFloorHeightAtPoint(object->Position) : 0;
            BlendTargetAngles[kYaw] = uint16_t(Mask(object->Angle));
            ObjectPitchCountdown = 0;
        } else {
            BlendTargetPosition = CFixedVector{Position.x, Position.y, d.Default.z};
            BlendTargetAngles[kYaw] = 0;
        }
        ClampTargets();
        // Mode keeps its old value while a timed blend runs; only BlendToMode names the new one.
        // The map and death views set both at once.
        BlendToMode = mode;
        Flags |= kCameraGroundBlend;
        BeginModeBlend(blendTime);
        return 1;
    }
    if (mode == kModeDeath) {
        // 10. The death view.
        SetBoundsFrom(d);
        // Lets the target radius of 0 below pass ClampTargets unchanged.
        MinViewRadius = 0;
        CThing* target = LiveThing(tag);
        CDeadBody* body = target && target->Type == kThingDeadBody ? TagCast<CDeadBody>(target) : nullptr;
        if (body) {
            CreatureTypeData* type = world ? world->GetCreatureType(body->CreatureTypeId) : nullptr;
            // Shifts the point by the view height along the body's angle. The shift by 16 divides
            // by 65536, so a height of 512 and a cosine of 65536 add 512 to y. The product needs
            // 64 bits.
            const int64_t h = type ? type->ViewHeight : 0;
            const int32_t angle = body->Angle;
            CFixedVector point = body->Position;
            point.x = int32_t(point.x - ((h * SineOf(angle)) >> 16));
            point.y = int32_t(point.y + ((h * CosineOf(angle)) >> 16));
            // The floor is read at the shifted point, not at the body, since the two may differ in
            // height.
            point.z = (world ? world->GetFloorHeightAtPoint(point) : 0) + 256;
            BlendTargetPosition = point;
            // Angles fixed per body, from seeds of its own (no game seed).
            uint32_t seedX = uint32_t(body->Position.x);
            uint32_t seedY = uint32_t(body->Position.y);
            // The seeds are locals taken from the body's x and y, so the same resting place gives
            // the same three numbers, and no shared random state moves.
            const uint32_t a = Random(489304u, &seedX, __FILE__, __LINE__);
            const uint32_t b = Random(8824u, &seedY, __FILE__, __LINE__);
            uint32_t seed = a ^ b;
            const int32_t r1 = int32_t(Random(256u, &seed, __FILE__, __LINE__));
            const int32_t r2 = int32_t(Random(512u, &seed, __FILE__, __LINE__));
            const int32_t r3 = int32_t(Random(256u, &seed, __FILE__, __LINE__));
            // Offsets below zero wrap: -28 becomes 2020.
            BlendTargetAngles[kTwist] = uint16_t(Mask(r1 - 128));
            BlendTargetAngles[kPitch] = uint16_t(Mask(r2 + 768));
            // The yaw is relative to where the view looks now, unlike the pitch and twist.
            BlendTargetAngles[kYaw] = uint16_t(Mask(Angles[kYaw] + r3 - 128));
            body->CameraFocusFlags &= uint8_t(~1u);
        } else {
            CFixedVector point{Position.x, Position.y, 0};
            // With no body to show, the view sinks to 256 above the floor beneath it and takes a
            // fixed pitch and twist.
            point.z = (world ? world->GetFloorHeightAtPoint(point) : 0) + 256;
            BlendTargetPosition = point;
            BlendTargetAngles[kYaw] = uint16_t(Mask(Angles[kYaw]));
            BlendTargetAngles[kPitch] = 400;
            BlendTargetAngles[kTwist] = 200;
        }
        // The two tints of 1500 ms together fill the 3000 ms blend started below, so change these
        // times together.
        StartTint(Bridge, 9, 1500);
        QueueTint(Bridge, 7, 1500);
        BlendTargetViewRadius = 0;
        BlendTargetDistance = Distance;
        BlendTargetProjection = d.MinProjection;
        ClampTargets();
        Flags |= kCameraGroundBlend;
        Mode = kModeDeath;
        BlendToMode = kModeDeath;
        BeginModeBlend(3000);
        return 1;
    }
    // 8 and 9. Map views.
    SetBoundsFrom(d);
    BlendTargetPosition = CFixedVector{Position.x, Position.y, d.Default.z};
    // An immediate change uses the definition's distance; otherwise the view returns to the
    // distance stored when a map view was last left.
    BlendTargetDistance = (Flags & kCameraImmediate) ? d.Distance : MapViewDistance;
    // Rounds the yaw to the nearest multiple of 8: 259 gives 256 and 261 gives 264. Near the full
    // turn, 2046 rounds to 2048, which the mask turns into 0.
    BlendTargetAngles[kYaw] = uint16_t(Mask((Angles[kYaw] + 4) & ~7));
    BlendTargetAngles[kTwist] = uint16_t(Mask(d.Twist));
    BlendTargetAngles[kPitch] = uint16_t(Mask(d.Angle));
    if (mode >= 13) {
        // The user's stored cameras: 10 bytes each (distance, yaw, pitch,
        // twist).
        const uint8_t* slot = GetSettings().Player.UserCameras + 10 * (mode - 13);
        ByteReader in(slot, 10);
        // Read only to step over the stored distance; MapViewDistance supplies the distance
        // instead, in an immediate change too.
        in.I32();
        BlendTargetAngles[kYaw] = uint16_t(Mask(in.I16()));
        BlendTargetAngles[kPitch] = uint16_t(Mask(in.I16()));
        BlendTargetAngles[kTwist] = uint16_t(Mask(in.I16()));
        BlendTargetDistance = MapViewDistance;
    }
    BlendTargetViewRadius = d.ViewRadius;
    BlendTargetProjection = d.Projection;
    // Making both projections equal keeps the rescaling below from altering the distance, apart
    // from rounding.
    if (Flags & kCameraImmediate)
        ProjectionScale = d.Projection;
    if (GetModeClass(Mode) == 2 && ProjectionScale != 0) {
        // Keep the apparent size across a change of projection.
        const int64_t w = std::max(GetDisplay().CurrentMode().width, 1);
        const int64_t scaled = (w * BlendTargetDistance / ProjectionScale) * BlendTargetProjection / w;
        BlendTargetDistance = int32_t(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
    }
    ClampTargets();
    Mode = mode;
    BlendToMode = mode;
    BeginModeBlend(blendTime);
    return 1;
}

void CCamera::BeginModeBlend(uint32_t duration)
{
    const uint32_t now = GetTimerMilliseconds();
    // A timed blend only sets its clock here; position, angles and the other live values are not
    // yet changed.
    if (duration != 0) {
        BlendLastTime = now;
        BlendEndTime = now + duration;
        if (BlendEndTime == 0)
            BlendEndTime = 1;
        SyncRestFields();
        return;
    }
    SetGroundView(*this, 0);
    Flags &= ~kCameraGroundBlend;
    int32_t dx = 0;
    int32_t dy = 0;
    GetDisplay().GetMouseMovement(dx, dy);
    // Compares the old mode with the new, so it must come before Mode takes BlendToMode below.
    // Going to a ground mode also sets again the flag just cleared.
    if (IsGroundMode(Mode) && !IsGroundMode(BlendToMode)) {
        FlushTileCache();
    } else if (!IsGroundMode(Mode) && IsGroundMode(BlendToMode)) {
        SetGroundView(*this, 1);
        FlushTileCache();
        Flags |= kCameraGroundBlend;
    }
    Position = BlendTargetPosition;
    Distance = BlendTargetDistance;
    for (int32_t i = 0; i < 3; ++i)
        Angles[i] = int16_t(Mask(BlendTargetAngles[i]));
    UpdateOrientation();
    ViewRadius = BlendTargetViewRadius;
    ProjectionScale = BlendTargetProjection;
    Mode = BlendToMode;
    BlendEndTime = 0;
    BlendLastTime = now;
    // The view has arrived at the thing, so the focus bit SetMode may have set is taken off.
    SetFocusBit(FollowedThing, false);
    SyncRestFields();
}

void CCamera::FlushTileCache()
{
    if (Bridge)
        Bridge->FlushTileCache();
}

// Remembers whether the last mode seen was a ground mode and flushes only when that changes, so
// repeated calls in one mode cost nothing.
void CCamera::KeepTileCacheWithMode()
{
    const bool ground = IsGroundMode(Mode);
    if (ground == TileCacheGround)
        return;
    TileCacheGround = ground;
    FlushTileCache();
}

void CCamera::UpdateOrientation()
{
    // 1024 steps are half a turn, so 512 gives a quarter turn, about 1.5708 radians.
    auto angleOf = [](int32_t v) { return float(Mask(v)) * 3.14159265f / 1024.0f; };
    auto rz = [](float a) {
        Matrix3 m;
        const float c = std::cos(a);
        const float s = std::sin(a);
        m.m[0] = c;
        m.m[1] = s;
        m.m[3] = -s;
        m.m[4] = c;
        m.m[8] = 1.0f;
        return m;
    };
    auto rx = [](float a) {
        Matrix3 m;
        const float c = std::cos(a);
        const float s = std::sin(a);
        m.m[0] = 1.0f;
        m.m[4] = c;
        m.m[5] = -s;
        m.m[7] = s;
        m.m[8] = c;
        return m;
    };
    // Yaw, pitch and twist are multiplied in that order. Rotations do not commute, so another
    // order would turn the view differently.
    Matrix3 acc;
    acc.SetIdentity(1);
    // acc = acc x R: Multiply answers b x this.
    rz(angleOf(Angles[kYaw])).Multiply(acc, acc);
    rx(angleOf(Angles[kPitch])).Multiply(acc, acc);
    rz(angleOf(Angles[kTwist])).Multiply(acc, acc);
    Orientation = acc;
}

// The offset goes into the returned copy only. Position stays without it, so the offset cannot
// build up over repeated calls.
CFixedVector CCamera::GetViewPosition() const
{
    // Added as unsigned so that a far-off offset wraps instead of
    // overflowing; real positions stay far inside 32 bits.
    CFixedVector view;
    view.x = int32_t(uint32_t(Position.x) + uint32_t(ViewOffset.x));
    view.y = int32_t(uint32_t(Position.y) + uint32_t(ViewOffset.y));
    view.z = int32_t(uint32_t(Position.z) + uint32_t(ViewOffset.z));
    return view;
}
