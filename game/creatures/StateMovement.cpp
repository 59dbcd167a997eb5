// The utility movement states of group 2: 6 walks to a point, 7 into a
// room, 8 closes in on a thing until it is within a range, 9 walks for a
// number of turns. Each start plans a path for the creature's pilot and
// stores the walk in UtilityStateData; each turn the state's process
// handler reads the pilot's progress and, on arrival, enters the state
// stored in UtilityNewState.
//
// UtilityStateData layouts (little-endian, packed):
//   6 and 9: target x (0), target y (4), FailedMoveState (8); 9 adds
//            TurnCounter (12)
//   7:       RoomId (0, 16-bit), RoomTypeId (2, byte), target x (3),
//            target y (7), FailedMoveState (11)
//   8:       target x (0), target y (4), FailedMoveState (8), ThingId (12,
//            16-bit), RangeSquared (14), ReCalcNavCounter (18)
// Saved games bring these bytes from outside: a ThingId or RoomId counts
// only while it names a live thing or room of the expected kind, and the
// counters may hold any value.
//
// Units: points in world units (4096 a tile); squared distances in the
// fight code's planar form (dx^2 >> 12) + (dy^2 >> 12); the pilot's path
// progress in 16.16 (65536 = arrived).
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/nav/CreatureNavigation.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/SineTable.h"

using worldcommand::LiveCreature;
using worldcommand::LiveThing;

namespace {

constexpr int32_t kStateMoveTo = 6;
constexpr int32_t kStateMoveToRoom = 7;
constexpr int32_t kStateMoveWithinRangeOfThing = 8;
constexpr int32_t kStatePartyWalk = 186;
constexpr int32_t kStatePartyLeaderWaits = 223;
constexpr int32_t kStatePartyMemberWalk = 224;
constexpr int32_t kStateBackOff = 203;
constexpr int32_t kStatePatrolWithJob = 173;
constexpr int32_t kStatePatrol = 227;
// Path-planning flag bit 1: the first plan of a chase (bits 0 and 7 are in
// State.h).
constexpr int32_t kMoveFirstPlanOfChase = 2;
constexpr int32_t kPathArrived = 65536;
// Below this squared distance (about a third of a tile) the walking
// animation finishes its cycle instead of looping.
constexpr uint32_t kWalkEndDistanceSquared = 512;
constexpr int32_t kReCalcNavTurns = 10;
constexpr int32_t kTypeIdLosesHealthWalking = 46;
// The animation id of an instance during which the creature does not walk.
constexpr int32_t kStandingInstanceAnimation = 4;
// The type flag that keeps no back-off time.
constexpr uint32_t kCreatureTypeNoBackOff = 1u << 3;
constexpr int32_t kFightCategoryFromBehind = 3;
constexpr int32_t kBehindRanged = 8192;   // two tiles
constexpr int32_t kBehindMelee = 1024;    // a quarter tile
// Seconds of a chase after a retreating creature (level variables, bytes).
constexpr int32_t kVariableHeroRetreatChase = 213;
constexpr int32_t kVariableRetreatChase = 214;

// Little-endian fields of the utility data.
int32_t ReadI32(const uint8_t* data, int32_t at)
{
    return int32_t(uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8) | (uint32_t(data[at + 2]) << 16) |
                   (uint32_t(data[at + 3]) << 24));
}
void WriteI32(uint8_t* data, int32_t at, int32_t value)
{
    for (int32_t i = 0; i < 4; ++i)
        data[at + i] = uint8_t(uint32_t(value) >> (8 * i));
}
void WriteU16(uint8_t* data, int32_t at, uint16_t value)
{
    data[at] = uint8_t(value);
    data[at + 1] = uint8_t(value >> 8);
}

// Where the target point and FailedMoveState lie for a state.
int32_t TargetOffset(int32_t state) { return state == kStateMoveToRoom ? 3 : 0; }
int32_t FailedOffset(int32_t state) { return state == kStateMoveToRoom ? 11 : 8; }

uint32_t PlanarDistanceSquared(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    const int64_t dx = int64_t(ax) - bx;
    const int64_t dy = int64_t(ay) - by;
    return uint32_t(uint64_t(((dx * dx) >> 12) + ((dy * dy) >> 12)));
}

bool IsWorkerType(const CCreature& creature)
{
    return creature.TypeData && (creature.TypeData->TypeFlags & kCreatureTypeWorker);
}

bool IsPartyLeader(const CCreature& creature)
{
    return creature.PartyId != kNoParty && (creature.FlagsByte & kCreaturePartyLeader) && creature.PositionInParty > 0;
}

// The members of the leader's party whose type has the worker bit (the
// party walk's carriers), in the owner's creature list order; stops when
// visit answers true.
template <class Visit>
bool ForEachPartyCarrier(const CCreature& leader, Visit&& visit)
{
    const CPlayer* owner = leader.GetOwner();
    if (!owner)
        return false;
    bool done = false;
    WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (done || thing->Type != kThingCreature)
            return;
        CCreature* member = static_cast<CCreature*>(thing);
        if (member == &leader || member->PartyId != leader.PartyId || !(member->FlagsByte & kCreaturePartyMember) ||
            !IsWorkerType(*member))
            return;
        done = visit(*member);
    });
    return done;
}

// 1 when the point lies on the map.
bool IsOnMap(const CFixedVector& point)
{
    CWorld* world = GetCurrentWorld();
    return world && world->GetMapElementAtPoint(point) != nullptr;
}

const MapElement* TileUnder(const CCreature& creature)
{
    CWorld* world = GetCurrentWorld();
    return world ? world->GetMapElementAtPoint(creature.Position) : nullptr;
}

} // namespace

// --- Utility data ---

int32_t CState::GetUtilityTargetX() const { return ReadI32(UtilityStateData, TargetOffset(CurrentState)); }
int32_t CState::GetUtilityTargetY() const { return ReadI32(UtilityStateData, TargetOffset(CurrentState) + 4); }
int32_t CState::GetFailedMoveState() const { return ReadI32(UtilityStateData, FailedOffset(CurrentState)); }
uint16_t CState::GetUtilityThingId() const { return uint16_t(UtilityStateData[12] | (UtilityStateData[13] << 8)); }
int32_t CState::GetUtilityRangeSquared() const { return ReadI32(UtilityStateData, 14); }
int32_t CState::GetUtilityReCalcNavCounter() const { return ReadI32(UtilityStateData, 18); }
int32_t CState::GetUtilityTurnCounter() const { return ReadI32(UtilityStateData, 12); }
void CState::SetUtilityTurnCounter(int32_t turns) { WriteI32(UtilityStateData, 12, turns); }

namespace {

// Arrival: the walk ends and the creature enters the state it walked for.
// 1 when that change was allowed.
int32_t Arrive(CState& state)
{
    state.Creature->StopNavigation();
    const int32_t changed = state.SetState(state.UtilityNewState);
    state.UtilityNewState = kCreatureStateIdle;
    return changed;
}

// The common start of states 6 and 7 (the state's target is stored by the
// caller after the state is set).
void BeginWalk(CState& state, int32_t walkState, int32_t stateOnArrival, int32_t x, int32_t y)
{
    CCreature& creature = *state.Creature;
    if (creature.MovementEnd)
        creature.RenderInfo.AnimationId = 0;
    creature.MovementEnd = 0;
    state.SetState(walkState);
    state.UtilityNewState = stateOnArrival;
    if (CState::GetGroup(state.StateBeforeUtilityState) == kStateGroupFighting &&
        CState::GetGroup(stateOnArrival) != kStateGroupFighting) {
        // (The diagnostic text of the room walk is not kept: nothing reads
        // it.)
        creature.LeaveFight();
    }
    WriteI32(state.UtilityStateData, FailedOffset(walkState), 0);
    WriteI32(state.UtilityStateData, TargetOffset(walkState), x);
    WriteI32(state.UtilityStateData, TargetOffset(walkState) + 4, y);
    if (creature.IsInstanceActive())
        creature.CancelInstance();
}

// Every creature whose type digs (the worker type, a hero's tunneller, a
// player's other digging types) drives its own pilot in a walk: the
// creature's turn steers no type with the digging flag, so without this it
// stood where each walk began, its path progress at 0, for good.
bool DrivesOwnPilot(const CCreature& creature)
{
    return IsWorkerType(creature);
}

// Steps 3 and 4 of spMoveTo: the worker drives its pilot itself; near the
// target the walking animation ends its cycle.
void WalkStep(CCreature& creature, int32_t targetX, int32_t targetY)
{
    if (DrivesOwnPilot(creature)) {
        int32_t vx = 0, vy = 0;
        creature.Pilot.GetVelocity(vx, vy);
        creature.Pilot.SetPositionAndVelocity(creature.Position.x, creature.Position.y, vx, vy);
        creature.Pilot.SetMoverPermissions(&creature);
        int32_t x = 0, y = 0;
        creature.Pilot.GetPosition(x, y);
        creature.MoveTo(CFixedVector{x, y, 0});
    }
    if (PlanarDistanceSquared(creature.Position.x, creature.Position.y, targetX, targetY) < kWalkEndDistanceSquared) {
        creature.RenderInfo.FlagBits &= uint8_t(~kRenderLoop);
        creature.MovementEnd = 1;
    } else {
        creature.RenderInfo.FlagBits |= kRenderLoop;
    }
}

} // namespace

// --- Starting walks ---

namespace {

// Steps 3 to 5 of the point walk (and the room walk's form): a hero sends
// its party, a party leader hands the walk to a carrier of its party.
int32_t SendParty(CState& state, const CFixedVector* point, CRoom* room, int32_t stateOnArrival)
{
    CCreature& creature = *state.Creature;
    if (creature.PlayerId == GoodPlayerId && IsWorkerType(creature)) {
        const int32_t started = room ? state.StartTunnellingToRoom(room, stateOnArrival)
                                     : state.StartTunnellingTo(*point, stateOnArrival);
        if (started)
            return 1;
    }
    if (!IsPartyLeader(creature))
        return 0;
    uint16_t carrier = 0;
    ForEachPartyCarrier(creature, [&](CCreature& member) {
        const int32_t started = room ? member.State.StartTunnellingToRoom(room, kStatePartyMemberWalk)
                                     : member.State.StartTunnellingTo(*point, kStatePartyMemberWalk);
        if (started)
            carrier = member.TagId;
        return started != 0;
    });
    if (carrier == 0)
        return 0;
    creature.MyLeadersId = carrier;
    state.SetState(kStatePartyLeaderWaits);
    return 1;
}

// The hero and party rules of the reachability tests.
int32_t PartyMayMove(CState& state)
{
    CCreature& creature = *state.Creature;
    if (creature.PlayerId == GoodPlayerId && IsWorkerType(creature) && state.CanSetState(kStatePartyWalk))
        return 1;
    if (!IsPartyLeader(creature))
        return 0;
    return ForEachPartyCarrier(creature,
                               [](CCreature& member) { return member.State.CanSetState(kStatePartyWalk) != 0; })
               ? 1
               : 0;
}

} // namespace

int32_t CState::InitMovementToPosition(int32_t x, int32_t y, int32_t stateOnArrival, int32_t flags)
{
    if (!Creature)
        return 0;
    CCreature& creature = *Creature;
    const CFixedVector point{x, y, 0};
    if (IsPositionUnblocked(point) && creature.Pilot.PlanPathTo(&creature, point, flags)) {
        BeginWalk(*this, kStateMoveTo, stateOnArrival, x, y);
        creature.MoveFromWorkCounter = 0;
        return 1;
    }
    if (!(flags & kMoveMaySendParty))
        return 0;
    return SendParty(*this, &point, nullptr, stateOnArrival);
}

int32_t CState::CreatureInitMovement(CRoom* room, int32_t stateOnArrival, int32_t flags)
{
    if (!Creature || !room)
        return 0;
    CCreature& creature = *Creature;
    creature.MoveFromWorkCounter = 0;
    const MapElement* tile = TileUnder(creature);
    if (tile && tile->GetRoomTag() == room->TagId) {
        SetState(kCreatureStateIdle);
        return SetState(stateOnArrival);
    }
    CFixedVector point;
    if (!room->GetRandomUsableTilePosition(point))
        return 0;
    if (IsPositionUnblocked(point) && creature.Pilot.PlanPathTo(&creature, point, flags)) {
        BeginWalk(*this, kStateMoveToRoom, stateOnArrival, point.x, point.y);
        WriteU16(UtilityStateData, 0, room->TagId);
        UtilityStateData[2] = room->TypeId;
        return 1;
    }
    if (!(flags & kMoveMaySendParty))
        return 0;
    return SendParty(*this, nullptr, room, stateOnArrival);
}

int32_t CState::InitMoveWithinRangeOfThing(CThing* thing, int32_t rangeSquared, int32_t stateAfter)
{
    if (!Creature || !thing)
        return 0;
    CCreature& creature = *Creature;
    const CFixedVector target = thing->Position;
    if (!IsPositionUnblocked(target))
        return 0;
    if (!creature.Pilot.PlanPathTo(&creature, target, kMoveFirstPlanOfChase)) {
        if (thing->Type != kThingDoor)
            return 0;
        // A door is approached from the first side the creature can reach,
        // a quarter tile off the door.
        static const int32_t kSides[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        bool found = false;
        for (const auto& side : kSides) {
            const int64_t sx = int64_t(target.x) + side[0] * 4096;
            const int64_t sy = int64_t(target.y) + side[1] * 4096;
            if (sx < 0 || sy < 0 || sx > INT32_MAX || sy > INT32_MAX)
                continue;
            CFixedVector point{int32_t(sx), int32_t(sy), target.z};
            if (!IsOnMap(point) || !IsCreatureRouteAvailable(&creature, point, 0))
                continue;
            point.x -= side[0] * 1024;
            point.y -= side[1] * 1024;
            creature.Pilot.PlanPathTo(&creature, point, 0);
            found = true;
            break;
        }
        if (!found)
            return 0;
    }
    SetState(kStateMoveWithinRangeOfThing);
    UtilityNewState = stateAfter;
    WriteI32(UtilityStateData, 0, target.x);
    WriteI32(UtilityStateData, 4, target.y);
    WriteI32(UtilityStateData, 8, stateAfter);
    WriteU16(UtilityStateData, 12, thing->TagId);
    WriteI32(UtilityStateData, 14, rangeSquared);
    WriteI32(UtilityStateData, 18, kReCalcNavTurns);
    return 1;
}

int32_t CState::CanMoveToPosition(const CFixedVector& point, int32_t flags)
{
    if (!Creature)
        return 0;
    if (IsPositionUnblocked(point) && IsCreatureRouteAvailable(Creature, point, flags))
        return 1;
    if (!(flags & kMoveMaySendParty))
        return 0;
    return PartyMayMove(*this);
}

int32_t CState::CanMoveToRoom(CRoom* room, int32_t flags)
{
    if (!Creature || !room)
        return 0;
    CFixedVector point;
    if (!room->GetFirstUsableTilePosition(point))
        return 0;
    if (IsPositionUnblocked(point) && IsCreatureRouteAvailable(Creature, point, flags))
        return 1;
    if (!(flags & kMoveMaySendParty))
        return 0;
    return PartyMayMove(*this);
}

int32_t CState::TryJobPatrol()
{
    if (!Creature)
        return 0;
    return SetState(Creature->GoodJobData != 0 ? kStatePatrolWithJob : kStatePatrol);
}

// --- The process handlers ---

int32_t CState::spMoveTo()
{
    CCreature& creature = *Creature;
    if (creature.TypeId == kTypeIdLosesHealthWalking)
        creature.ChangeHealth(-1, creature.PlayerId, 0);
    if (creature.GetInstanceAnimationId() == kStandingInstanceAnimation)
        return 1;
    WalkStep(creature, GetUtilityTargetX(), GetUtilityTargetY());
    if (creature.Pilot.GetPathProgress() == kPathArrived)
        return Arrive(*this);
    return 1;
}

int32_t CState::spMoveToForNTurns()
{
    const int32_t turns = GetUtilityTurnCounter();
    if (turns != 0) {
        SetUtilityTurnCounter(turns - 1);
        return spMoveTo();
    }
    Creature->StopNavigation();
    return 0;
}

int32_t CState::spMoveToRoom()
{
    CCreature& creature = *Creature;
    WalkStep(creature, GetUtilityTargetX(), GetUtilityTargetY());
    if (creature.Pilot.GetPathProgress() != kPathArrived)
        return 1;
    creature.Pilot.SetPositionAndVelocity(creature.Position.x, creature.Position.y, 0, 0);
    const MapElement* tile = TileUnder(creature);
    const CRoom* room = tile ? tile->GetRoom() : nullptr;
    if (!room || room->TagId != GetUtilityRoomId() || room->TypeId != GetUtilityRoomTypeId())
        return 0;
    return Arrive(*this);
}

int32_t CState::spMoveWithinRangeOfThing()
{
    CCreature& creature = *Creature;
    const uint16_t attacking = creature.Fight.Attacking;
    if (!LiveThing(attacking)) {
        creature.StopAttacking();
        return Arrive(*this);
    }
    if (LiveCreature(attacking) && !(creature.Flags & kCreatureAttackAbnormalTargets)) {
        creature.StopAttacking();
        creature.SelectAVictim();
        if (creature.Fight.Attacking != attacking)
            return Arrive(*this);
    }
    if (!creature.IsSurrounded() && creature.IsScared()) {
        if (creature.PossessedCreatureFollowing != 0)
            return 1;
        const bool keepsNone = creature.TypeData && (creature.TypeData->TypeFlags & kCreatureTypeNoBackOff);
        creature.Fight.BackOffTimer = keepsNone ? 0 : creature.GetBackOffTimeFromFear();
        SetState(kStateBackOff);
        return 1;
    }
    // The thing the walk closes in on: a stored tag that no longer names a
    // live thing ends the walk.
    CThing* target = LiveThing(GetUtilityThingId());
    if (!target)
        return Arrive(*this);
    CCreature* targetCreature = target->Type == kThingCreature ? static_cast<CCreature*>(target) : nullptr;
    int32_t doorAllowance = 0;
    if (targetCreature) {
        if (targetCreature->IsRetreating()) {
            ++creature.Fight.CreatureRetreatingCounter;
            const GlobalVariables* globals = GetGlobalVariables();
            const int32_t seconds =
                globals ? globals->GetU8(creature.PlayerId == GoodPlayerId ? kVariableHeroRetreatChase
                                                                           : kVariableRetreatChase)
                        : 0;
            if (int32_t(creature.Fight.CreatureRetreatingCounter) > seconds * GetTurnsPerSecond()) {
                creature.Fight.AvoidRetreatersCounter = 0;
                creature.Fight.RetreatingCreature = targetCreature->TagId;
                creature.StopAttacking();
                return Arrive(*this);
            }
        } else {
            creature.Fight.CreatureRetreatingCounter = 0;
        }
    } else if (target->Type == kThingDoor) {
        doorAllowance = 1;
    }

    CWorld* world = GetCurrentWorld();
    const uint32_t distance = PlanarDistanceSquared(creature.Position.x, creature.Position.y, target->Position.x,
                                                    target->Position.y);
    if (int64_t(distance) < int64_t(GetUtilityRangeSquared()) && world &&
        world->Map.IsLineClear(creature.Position, target->Position, doorAllowance, 1))
        return Arrive(*this);

    const int32_t counter = int32_t(uint32_t(GetUtilityReCalcNavCounter()) - 1u);
    WriteI32(UtilityStateData, 18, counter);
    if (counter != 0)
        return spMoveTo();

    CFixedVector point = target->Position;
    if (targetCreature && creature.TypeData && creature.TypeData->FightCategory == kFightCategoryFromBehind) {
        // Behind the target, against its facing: two tiles for a ranged
        // attack, a quarter tile in melee.
        const int64_t t = creature.Fight.GetAttackType() == 0 ? kBehindRanged : kBehindMelee;
        const int64_t bx = int64_t(point.x) - ((t * SineOf(targetCreature->Angle)) >> 16);
        const int64_t by = int64_t(point.y) + ((t * CosineOf(targetCreature->Angle)) >> 16);
        if (bx >= 0 && by >= 0 && bx <= INT32_MAX && by <= INT32_MAX) {
            const CFixedVector behind{int32_t(bx), int32_t(by), point.z};
            if (IsPositionUnblocked(behind))
                point = behind;
        }
    }
    if (!IsPositionUnblocked(point))
        return Arrive(*this);
    if (creature.Position.x != GetUtilityTargetX() || creature.Position.y != GetUtilityTargetY()) {
        if (!creature.Pilot.PlanPathTo(&creature, point, 0))
            return Arrive(*this);
        WriteI32(UtilityStateData, 0, point.x);
        WriteI32(UtilityStateData, 4, point.y);
    }
    // Also when the creature already stood at the stored point: a counter
    // left at 0 would only be re-armed after it wrapped.
    WriteI32(UtilityStateData, 18, kReCalcNavTurns);
    return spMoveTo();
}
