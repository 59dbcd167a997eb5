// Torture: a creature of the room's owner whips a victim that lies on a
// device, or lies down on a free device of its own will; a creature dropped
// on a device is strapped in; an ally frees tortured creatures. The torture
// group drives the victim's health, confession and conversion.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/things/Object.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/MapInternal.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/SineTable.h"

namespace {

constexpr uint8_t kRoomTorture = 12;
constexpr uint8_t kDeviceWheel = 8;
constexpr uint8_t kDeviceSecond = 61;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateChoose = 127;
constexpr int32_t kStateAtVictim = 128;
constexpr int32_t kStateWhipping = 129;
constexpr int32_t kStateMount = 130;
constexpr int32_t kStateOnDevice = 131;
constexpr int32_t kStateReleased = 133;
constexpr int32_t kStateRescuer = 134;
constexpr int32_t kStateWaiting = 136;
constexpr int32_t kGroupTortured = 15;
constexpr int32_t kMoveToVictim = 0x20;
constexpr int32_t kMoveToDevice = 0x68;
constexpr int32_t kMoveToOccupied = 0xE0;
constexpr int32_t kMoveRescue = 0xE8;
constexpr int32_t kInstanceWhip = 63;
constexpr int32_t kInstanceWheel = 36;
constexpr int32_t kInstanceSecond = 37;
constexpr int32_t kAnimationTortured = 17;
constexpr int32_t kTriggerStrapped = 8;
constexpr uint32_t kTypeMayUseSecondDevice = 0x80000;
constexpr int32_t kStandOff = 2457;          // from a victim on an interior tile
constexpr int32_t kWallStandOff = 1024;      // from a victim on a tile beside a wall
// Compared with Measure, which divides the squared distance by 4096. An offset of 4096 along one
// axis gives exactly 4096 and fails, so the reach is just under one tile.
constexpr int64_t kMountReach = 4096;        // squared-distance measure to mount a device
// In the same measure this is about 5016 units, or 1.22 tiles. State 136 makes no same-tile test,
// so a device on a neighbouring tile can also be taken.
constexpr int64_t kWaitingReach = 6143;
constexpr int32_t kUprightRotation = 1536;
constexpr uint8_t kNoWall = 255;

// The job data of the torture states.
constexpr int32_t kLastX = StateData::kJobFieldsStart;
constexpr int32_t kLastY = StateData::kJobFieldsStart + 4;
// One byte behind the two 32-bit coordinates. Mount writes it and state 131 uses it up, while the
// whipping state keeps its last position in the coordinates.
constexpr int32_t kWallSide = StateData::kJobFieldsStart + 8;

// Directions by index: up, right, down, left.
constexpr int32_t kDirection[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

// A range of 0 gives 0 without calling Random, so the world's seed is left alone.
uint32_t Draw(CWorld* world, uint32_t range, int line)
{
    return range == 0 ? 0 : Random(range, &world->GameSeed, "TortureStates", line);
}

bool TortureDetails()
{
    return GetSettings().Video.TortureDetails == 1;
}

// The direction away from a wall on side s (0 up .. 3 right-hand turn).
int32_t AwayFromWall(int32_t side)
{
    // The opposite side is two steps on: a wall on side 0 (up) gives 2 (down), and side 3 gives 1.
    // Times 512 the result is a facing angle, so 2 becomes 1024, half a turn.
    return ((side + 2) % 4) & 3;
}

CRoom* TortureRoomUnder(CWorld* world, const CCreature& c)
{
    // The room's owner is not compared, so this also finds a torture room of another player. A
    // rescuer in state 134 depends on that.
    MapElement* tile = world->GetMapElementAtPoint(c.Position);
    return tile && tile->IsRoomOfType(kRoomTorture) ? tile->GetRoom() : nullptr;
}

// Squared distance scaled down by 4096, in 64 bits so that the squares do not overflow. Callers
// compare it with limits in the same scale or with each other.
int64_t Measure(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return dx * dx / 4096 + dy * dy / 4096;
}

CFixedVector TileCentreOf(const CFixedVector& p)
{
    // The shift drops the place within the tile: 10000 is in tile 2, whose centre is 10240.
    // Whippers compare their targets for equality, which works because each target is such a
    // centre.
    return CFixedVector{(p.x >> 12) * 4096 + 2048, (p.y >> 12) * 4096 + 2048, 0};
}

// The creatures on a point's tile, by tag (a state change may relink them).
std::vector<CCreature*> CreaturesOn(CWorld* world, const CFixedVector& point)
{
    std::vector<uint16_t> tags;
    if (const MapElement* tile = world->GetMapElementAtPoint(point))
        mapdetail::FindThing(*tile, [&](CThing* thing) {
            if (thing->Type == kThingCreature)
                tags.push_back(thing->TagId);
            // Returning false keeps the search going, so it visits the whole tile instead of
            // stopping at the first creature.
            return false;
        });
    std::vector<CCreature*> creatures;
    for (uint16_t tag : tags)
        if (CCreature* c = LiveCreatureOfTag(tag))
            creatures.push_back(c);
    return creatures;
}

bool IsVictim(const CCreature& c)
{
    // The waiting state is tested by number, so a creature between devices counts as a victim
    // whatever its group.
    return c.State.CurrentState == kStateWaiting || c.State.GetGroup() == kGroupTortured;
}

CCreature* FirstVictimOn(CWorld* world, const CFixedVector& point)
{
    for (CCreature* c : CreaturesOn(world, point))
        if (IsVictim(*c))
            return c;
    return nullptr;
}

void ClearRotation(CCreature& c)
{
    for (int16_t& r : c.RenderInfo.Rotation)
        r = 0;
}

// The pose of a creature strapped on a device. 0 when the device killed
// it (a second-kind device and a type that may not lie on one).
int32_t Pose(CCreature& c, const CObject& device, bool onDevice)
{
    const int32_t column = device.Position.x >> 12;
    const int32_t row = device.Position.y >> 12;
    // The tile's column and row set the speed and the sense of the turning, so devices on
    // different tiles need not turn alike.
    const int32_t rate = GetTileRotationRate(column, row);
    const int32_t direction = GetTileParityDirection(column, row);
    const MapElement* tile = OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
    const CFixedVector centre{column * 4096 + 2048, row * 4096 + 2048, c.Position.z};
    if (tile->IsRoomPlacementTile()) {
        if (device.TypeId == kDeviceSecond) {
            if (!c.TypeData || !(c.TypeData->TypeFlags & kTypeMayUseSecondDevice)) {
                // The creature is dead after this. The 0 tells Mount and state 131 to stop working
                // on it.
                c.Kill();
                return 0;
            }
            c.MoveTo(centre);
            c.Angle = 0;
            return 1;
        }
        c.MoveTo(centre);
        if (onDevice) {
            c.RenderInfo.Rotation[0] = kUprightRotation;
            c.RenderInfo.Rotation[1] = 0;
            // One step of the turn for each call, and the mask wraps it both ways: 2040 plus 16
            // gives 8, and 8 minus 16 gives 2040.
            c.Angle = uint16_t((c.Angle + rate * direction) & 2047);
        }
        return 1;
    }
    // Off the interior tiles only the wheel has a pose to set; a creature on another device stays
    // as it is.
    if (device.TypeId != kDeviceWheel)
        return 1;
    // Here the roll turns, not the facing angle. It moves on the mounting call too, so the first
    // step is taken before state 131 runs.
    c.RenderInfo.Rotation[2] = int16_t((c.RenderInfo.Rotation[2] + rate * direction) & 2047);
    c.RenderInfo.Rotation[1] = 0;
    // Beside a wall the victim keeps the place it was strapped at.
    int32_t side = -1;
    if (!tile->GetRoomWallSides(&side))
        c.MoveTo(CFixedVector{device.Position.x, device.Position.y, c.Position.z});
    // While strapped, the last position is kept equal to the present one. On mounting, the wheel
    // instance starts only if none is active, so one begun by state 136 is not doubled.
    if (onDevice)
        c.LastPosition = c.Position;
    else if (!c.IsInstanceActive())
        c.StartInstanceWithPlayCountAt(kInstanceWheel, 1, device.Position, 0, 0, 0);
    return 1;
}

// Strapping onto a device: the position (one's own beside a wall, facing
// away from it), the state, the trigger, the holder and the pose. 0 when
// the creature is gone or the state was refused.
int32_t Mount(CState& s, CCreature& c, CObject& device, CRoom& room)
{
    const MapElement* tile = OpenMap->GetMapElement(uint32_t(device.Position.x >> 12), uint32_t(device.Position.y >> 12));
    int32_t side = -1;
    CFixedVector at{device.Position.x, device.Position.y, c.Position.z};
    if (tile->GetRoomWallSides(&side)) {
        at = c.Position;
        const uint16_t facing = uint16_t(AwayFromWall(side) * 512);
        c.Angle = facing;
        c.LastAngle = facing;
        s.Data.SetU8(kWallSide, uint8_t(side));
    } else {
        s.Data.SetU8(kWallSide, kNoWall);
    }
    // The move and the facing come before the state change, so a refused state leaves the creature
    // already placed and turned.
    c.MoveTo(at);
    if (!s.SetState(kStateOnDevice))
        return 0;
    // The state change cleared the job data: the wall side is kept again.
    s.Data.SetU8(kWallSide, side >= 0 ? uint8_t(side) : kNoWall);
    c.FireTriggerEvent(kTriggerStrapped);
    // Set before the pose, because Pose may kill the creature, and then only its 0 comes back.
    c.PrisonOwner = room.Owner;
    return Pose(c, device, false);
}

CObject* DeviceOf(uint16_t tag)
{
    return tag != 0 ? LiveObjectOfTag(tag) : nullptr;
}

} // namespace

// Entry to the job: rooms with victims come first, if the owner has tortured creatures at all,
// then rooms with space. Both walks end in state 127. From there a torturer alternates between 128
// and 129, while a volunteer goes through 130 to 131. Returns 1 only when a walk was started.
int32_t CState::TryJobTorture()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    if (!owner)
        return 0;
    CRoom* room = nullptr;
    if (owner->TorturedCreatureTypeList != 0 && owner->FindOccupiedTortureRoom(c.Position, &room, &c) && room &&
        CreatureInitMovement(room, kStateChoose, kMoveToOccupied))
        return 1;
    // The first search may have filled this in even though its walk was refused, so it is cleared
    // before the second.
    room = nullptr;
    if (owner->FindTortureRoomWithSpace(c.Position, &room, &c) && room &&
        CreatureInitMovement(room, kStateChoose, kMoveCheckAllDoors))
        return 1;
    return 0;
}

// State 127: whip a victim nobody whips yet, else lie down on a free device.
template <>
int32_t CState::spJobState<127>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    MapElement* under = World->GetMapElementAtPoint(c.Position);
    if (!under || !under->IsPlayersRoomOfType(kRoomTorture, c.PlayerId, 0))
        return 0;
    CRoom* room = under->GetRoom();
    CPlayer* owner = c.GetOwner();
    if (!room || !owner)
        return 0;
    // Tags are gathered first and looked up again one by one, because the loop below starts
    // movements. A creature that is gone or has left the room is then skipped.
    std::vector<uint16_t> listed;
    WalkTagList<CCreature>(room->CreatureList, &CCreature::RoomNode, [&](CCreature* v) { listed.push_back(v->TagId); });
    for (uint16_t tag : listed) {
        CCreature* v = LiveCreatureOfTag(tag);
        if (!v || v == &c || v->RoomId != room->TagId)
            continue;
        const CFixedVector t = TileCentreOf(v->Position);
        bool taken = false;
        WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
            const CCreature* other = static_cast<const CCreature*>(thing);
            // Only a creature of the same owner already in state 129 on this tile blocks the
            // victim. One still walking there or turning in state 128 does not.
            taken = taken || (other != &c && other->State.CurrentState == kStateWhipping &&
                              other->State.TorturingTargetPositionX == t.x &&
                              other->State.TorturingTargetPositionY == t.y);
        });
        // States 128 and 129 know the victim only by this tile centre, not by its tag, so the
        // target must be set before the walk begins.
        TorturingTargetPositionX = t.x;
        TorturingTargetPositionY = t.y;
        if (taken)
            continue;
        CFixedVector stand = t;
        const MapElement* tile = World->GetMapElementAtPoint(t);
        int32_t side = -1;
        if (tile && tile->IsRoomPlacementTile()) {
            // A random spot on a circle round the centre. At 2457 units a spot straight along an
            // axis lies 409 past the tile's edge at 2048, while on a diagonal each offset is about
            // 1737 and stays on the tile.
            const int32_t a = int32_t(Draw(World, 2048, __LINE__));
            stand.x += int32_t((int64_t(CosineOf(a)) * kStandOff) >> 16);
            stand.y += int32_t((int64_t(SineOf(a)) * kStandOff) >> 16);
        } else if (tile && tile->GetRoomWallSides(&side)) {
            // Beside a wall the spot is fixed, on the open side. With the wall up, y grows by
            // 1024, a quarter tile, which stays on the victim's tile.
            const int32_t d = AwayFromWall(side);
            stand.x += kDirection[d][0] * kWallStandOff;
            stand.y += kDirection[d][1] * kWallStandOff;
        }
        if (InitMovementToPosition(stand.x, stand.y, kStateAtVictim, kMoveToVictim))
            return 1;
    }
    const uint16_t size = c.TypeData ? c.TypeData->RoomValue : 0;
    uint16_t device = 0;
    // Reached only when no victim could be approached. The room must have capacity for twice the
    // creature's room value, so a value of 3 asks for 6.
    if (room->HasCapacityFor(uint16_t(2 * size)) && room->FindFreeTortureDevice(&c, &device))
        if (CObject* d = DeviceOf(device)) {
            const CFixedVector centre = TileCentreOf(d->Position);
            if (InitMovementToPosition(centre.x, centre.y, kStateMount, kMoveToDevice)) {
                // Marked as voluntary only once the walk is accepted, so a refused walk leaves the
                // flag as it was.
                c.Flags2 |= kCreatureTortureVoluntary;
                return 1;
            }
        }
    return 0;
}

// State 128: at the victim: turn to it, then start whipping.
template <>
int32_t CState::spJobState<128>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const CFixedVector target{TorturingTargetPositionX, TorturingTargetPositionY, 0};
    if (!World->GetMapElementAtPoint(target))
        return 0;
    // The victim is looked up afresh on the target tile, so it may be another one than state 127
    // chose. With none left the state ends.
    CCreature* victim = FirstVictimOn(World, target);
    if (!victim)
        return 0;
    // A nonzero result means the turn is not finished, so the state stays and tries again.
    if (c.TurnTowards(victim->Position) != 0)
        return 1;
    c.CancelInstance();
    SetState(kStateIdle);
    if (!SetState(kStateWhipping))
        return 0;
    // Written again after the state changes, from the local copy, because state 129 needs the same
    // target.
    TorturingTargetPositionX = target.x;
    TorturingTargetPositionY = target.y;
    // Played once and started after the state change; its end is what sends state 129 back to 128.
    c.StartInstanceWithPlayCount(kInstanceWhip, 1, victim->TagId);
    return 1;
}

// State 129: whipping until the instance ends, then back to the victim.
template <>
int32_t CState::spJobState<129>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    // A whipper that was moved since the last turn stops its lash. The age test skips the first
    // turns, when the stored position may not have been written yet.
    if (Age > 1 && (c.Position.x != Data.I32(kLastX) || c.Position.y != Data.I32(kLastY)) && c.IsInstanceActive())
        c.CancelInstance();
    Data.SetI32(kLastX, c.Position.x);
    Data.SetI32(kLastY, c.Position.y);
    const CFixedVector target{TorturingTargetPositionX, TorturingTargetPositionY, 0};
    CCreature* victim = World->GetMapElementAtPoint(target) ? FirstVictimOn(World, target) : nullptr;
    if (victim) {
        c.TurnTowards(victim->Position);
        if (c.IsInstanceActive())
            return 1;
    }
    // Reached when the lash has ended or the victim is gone. State 128 sorts out which: it turns
    // and starts a new lash, or ends when the tile is empty.
    SetState(kStateIdle);
    if (!SetState(kStateAtVictim))
        return 0;
    TorturingTargetPositionX = target.x;
    TorturingTargetPositionY = target.y;
    return 1;
}

// State 130: a creature lands on, or walked to, a device and is strapped.
template <>
int32_t CState::spJobState<130>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CRoom* room = TortureRoomUnder(World, c);
    uint16_t tag = 0;
    if (!room || !room->FindFreeTortureDevice(&c, &tag))
        return 0;
    CObject* device = DeviceOf(tag);
    // Sharing the tile is not enough by itself: offsets of 3000 on both axes measure 4394 and are
    // refused.
    if (!device || (device->Position.x >> 12) != (c.Position.x >> 12) ||
        (device->Position.y >> 12) != (c.Position.y >> 12) || Measure(device->Position, c.Position) >= kMountReach)
        return 0;
    return Mount(*this, c, *device, *room);
}

// State 131: on the device.
template <>
int32_t CState::spJobState<131>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const uint8_t side = Data.U8(kWallSide);
    if (side != kNoWall) {
        const uint16_t facing = uint16_t(AwayFromWall(side) * 512);
        c.Angle = facing;
        c.LastAngle = facing;
        // The facing kept by Mount is applied once, then the side is cleared so that later turns
        // leave the angle to Pose.
        Data.SetU8(kWallSide, kNoWall);
    }
    // A type without this animation stays strapped, but gets no instance and no turning pose.
    if (!c.TypeData || !c.TypeData->HasAnimation(kAnimationTortured))
        return 1;
    CRoom* room = TortureRoomUnder(World, c);
    uint16_t tag = 0;
    if (room && room->FindFreeTortureDevice(&c, &tag)) {
        CObject* device = DeviceOf(tag);
        if (!device || (device->TypeId != kDeviceWheel && device->TypeId != kDeviceSecond))
            return 0;
        // The instance plays once, so it is started again whenever it has run out.
        if (!c.IsInstanceActive())
            c.StartInstanceWithPlayCountAt(device->TypeId == kDeviceWheel ? kInstanceWheel : kInstanceSecond, 1,
                                           device->Position, 0, 0, 0);
        if (!Pose(c, *device, true))
            return 0;
        if (!TortureDetails())
            device->RenderInfo.DrawFlags[1] &= uint8_t(~0x01);
        return 1;
    }
    // With no device found the creature is not let go: it waits in state 136, where it still
    // counts as a victim.
    SetState(kStateWaiting);
    return 1;
}

template <>
int32_t CState::spJobState<132>()
{
    return 0;
}

// State 133: released from the device.
template <>
int32_t CState::spJobState<133>()
{
    if (Creature) {
        // Upright pose and wheel roll are both held in the rotation, so clearing it and stopping
        // the instance removes the strapped look.
        ClearRotation(*Creature);
        if (Creature->IsInstanceActive())
            Creature->CancelInstance();
    }
    return 0;
}

// State 134: a rescuer frees the tortured creatures of its side.
template <>
int32_t CState::spJobState<134>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    // Half a second passes before anything is freed.
    if (Age < GetTurnsPerSecond() / 2)
        return 1;
    CPlayer* owner = c.GetOwner();
    if (!owner)
        return 0;
    const auto freeable = [&](const CCreature& v) {
        // A creature already in the released state is passed over, so that a second visit does not
        // release it again.
        return &v != &c && owner->IsAlliedWith(v.PlayerId) && v.State.GetGroup() == kGroupTortured &&
               v.State.CurrentState != kStateReleased;
    };
    for (CCreature* v : CreaturesOn(World, c.Position))
        if (freeable(*v)) {
            v->SetState(kStateReleased);
            // One creature is freed per visit. Returning at once also means the rest of the list
            // is not used after the state change.
            return 0;
        }
    CRoom* room = TortureRoomUnder(World, c);
    if (!room)
        return 0;
    bool found = false;
    int64_t best = 0;
    CFixedVector goal{};
    ForEachRoomTile(*room, [&](int32_t x, int32_t y) {
        const CFixedVector centre{x * 4096 + 2048, y * 4096 + 2048, 0};
        for (CCreature* v : CreaturesOn(World, centre)) {
            if (!freeable(*v))
                continue;
            const int64_t d = Measure(c.Position, centre);
            // The strict comparison keeps the first tile found when two are equally near.
            if (!found || d < best) {
                found = true;
                best = d;
                goal = centre;
            }
        }
    });
    // The walk leads back to this same state, which then frees the creature on the tile it
    // reached.
    return found && InitMovementToPosition(goal.x, goal.y, kStateRescuer, kMoveRescue) ? 1 : 0;
}

// State 135: leaving: the pose goes.
template <>
int32_t CState::spJobState<135>()
{
    if (Creature)
        ClearRotation(*Creature);
    return 0;
}

// State 136: waiting for a device.
template <>
int32_t CState::spJobState<136>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CRoom* room = TortureRoomUnder(World, c);
    uint16_t tag = 0;
    if (room && room->FindFreeTortureDevice(&c, &tag)) {
        CObject* device = DeviceOf(tag);
        if (device && Measure(device->Position, c.Position) < kWaitingReach) {
            if (device->TypeId != kDeviceWheel && device->TypeId != kDeviceSecond)
                return 0;
            // Any old instance is stopped and the device's own started before mounting, so that
            // Pose finds one active.
            if (c.IsInstanceActive())
                c.CancelInstance();
            c.StartInstanceWithPlayCountAt(device->TypeId == kDeviceWheel ? kInstanceWheel : kInstanceSecond, 1,
                                           device->Position, 0, 0, 0);
            if (!Mount(*this, c, *device, *room))
                return 0;
            // Mount has already set state 131; a creature still over a torture room is then passed
            // to state 130, which checks tile and reach and straps it in again.
            if (TortureRoomUnder(World, c)) {
                SetState(kStateMount);
                return 1;
            }
            return 0;
        }
    }
    // No device within reach: the strapped rotation is cleared before the state ends.
    ClearRotation(c);
    return 0;
}
