// The small movement jobs that need no room: patrolling a chain of the
// level's action points (173-175), exploring neutral land (job 24, state
// 225), waiting on the spot (job 22, state 176), running away a few steps
// (220), the pilot-driven run (265) and fleeing from a tremor
// (FleeFrom).
//
// Positions in world units (4096 a tile); game turns are the world's.
// Every draw is on the world's seed, in the order written here: the order is
// behaviour that every machine of a game must share.
#include <algorithm>
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/nav/CreatureNavigation.h"
#include "game/players/Player.h"
#include "game/things/ActionPoint.h"
#include "game/things/Door.h"
#include "game/things/Thing.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/Random.h"

namespace {

constexpr int32_t kStateIdle = 1;
constexpr int32_t kStatePatrolWalk = 173;
constexpr int32_t kStatePatrolArrived = 174;
constexpr int32_t kStatePatrolWait = 175;
constexpr int32_t kStateWait = 176;
constexpr int32_t kStateSettle = 210;
constexpr int32_t kStateRunAwayArrived = 221;
constexpr int32_t kStateExplore = 225;
constexpr int32_t kStateStunnedA = 263;
constexpr int32_t kStateStunnedB = 264;
constexpr int32_t kInstanceStandIdle = 43;
constexpr int32_t kPatrolTries = 4;
constexpr int32_t kExploreTries = 20;
constexpr int32_t kExploreStepsAtStart = 10;
constexpr int32_t kExploreStepTries = 5;
constexpr int32_t kRunAwayPoints = 10;
constexpr int32_t kFleeDraws = 25;
// Draws of the own-land search in all, on the map or off it: a box off the
// map's edge would otherwise draw for ever.
constexpr int32_t kFleeDrawLimit = 625;
constexpr int32_t kFleeTries = 25;
constexpr int32_t kPathComplete = 0x10000;
// Action point flag bit 6: solid tiles of its area are not targets.
constexpr uint8_t kActionPointSkipsSolid = 0x40;
// Creature type flags that let a creature onto liquid tiles.
constexpr uint32_t kTypeCrossesWater = 1u << 4;
constexpr uint32_t kTypeCrossesLava = 1u << 5;
// The job data field of the explore state (StateData bytes 20-23).
constexpr int32_t kExploreSteps = StateData::kJobFieldsStart;

constexpr int32_t kNinePoints[9][2] = {{682, 682},   {2047, 682},  {3412, 682},  {682, 2047}, {2047, 2047},
                                       {3412, 2047}, {682, 3412},  {2047, 3412}, {3412, 3412}};
constexpr int32_t kDirections[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

int32_t Draw(CWorld* world, uint32_t range, int line)
{
    return int32_t(Random(range, &world->GameSeed, __FILE__, line));
}

int32_t TileCentre(int32_t tile)
{
    return tile * 4096 + 2048;
}

MapElement* TileAt(CWorld* world, int32_t column, int32_t row)
{
    return world->Map.Opened && world->Map.IsTileOnMap(column, row)
               ? world->Map.GetMapElement(uint32_t(column), uint32_t(row))
               : nullptr;
}

// Whether a patrol may aim at a tile of an action point's area. A tile off
// the map counts as blocked.
bool IsPatrolTarget(const CCreature& creature, const CActionPoint& point, const MapElement* tile)
{
    if (!tile)
        return false;
    const uint32_t terrain = tile->GetTerrain().Flags;
    const uint32_t typeFlags = creature.TypeData ? creature.TypeData->TypeFlags : 0;
    const bool own = tile->GetOwnerTag() == creature.PlayerId;
    if ((point.Flags & kActionPointSkipsSolid) && (terrain & kTerrainSolid))
        return false;
    if (tile->IsFullOwnedWall() && own)
        return false;
    if ((terrain & kTerrainIndestructible) && own)
        return false;
    return ((terrain & kTerrainWater) && (typeFlags & kTypeCrossesWater)) ||
           ((terrain & kTerrainLava) && (typeFlags & kTypeCrossesLava)) || !(terrain & kTerrainIndestructible);
}

// An explore target: on the map, open, of the neutral player (every map
// tile has an owner, so the neutral player's tiles are the unowned land) and
// reachable.
bool IsExploreTarget(CWorld* world, CCreature* creature, int32_t column, int32_t row)
{
    const MapElement* tile = TileAt(world, column, row);
    if (!tile || world->IsTileBlocked(column, row) || tile->GetOwnerTag() != NeutralPlayerId)
        return false;
    return IsCreatureRouteAvailable(creature, CFixedVector{TileCentre(column), TileCentre(row), 0},
                                    kMoveCheckAllDoors) != 0;
}

// The action point a patrol heads for: the low byte of its GoodJobData
// (0 for none), or null.
const CActionPoint* PatrolPoint(CWorld* world, const CCreature* creature)
{
    if (!world || !creature)
        return nullptr;
    const uint8_t id = uint8_t(creature->GoodJobData & 0xFF);
    return id != 0 ? world->FindActionPointById(id) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Patrol: walk to a random tile of the current action point's area.

template <>
int32_t CState::spJobState<173>()
{
    const CActionPoint* point = PatrolPoint(World, Creature);
    if (!point)
        return 0;
    CCreature& c = *Creature;
    // An area given with its corners the wrong way round is read the right
    // way: a negative range would draw from four billion.
    const int32_t left = std::min(point->X1, point->X2);
    const int32_t right = std::max(point->X1, point->X2);
    const int32_t top = std::min(point->Y1, point->Y2);
    const int32_t bottom = std::max(point->Y1, point->Y2);
    for (int32_t attempt = 0; attempt < kPatrolTries; ++attempt) {
        int32_t column = left;
        int32_t row = top;
        if (left == right && top != bottom) {
            row = top + Draw(World, uint32_t(bottom - top), __LINE__);
        } else if (left != right && top == bottom) {
            column = left + Draw(World, uint32_t(right - left), __LINE__);
        } else if (left != right) {
            row = top + Draw(World, uint32_t(bottom - top), __LINE__);
            column = left + Draw(World, uint32_t(right - left), __LINE__);
        }
        if (IsPatrolTarget(c, *point, TileAt(World, column, row)) &&
            InitMovementToPosition(TileCentre(column), TileCentre(row), kStatePatrolArrived, kMoveMaySendParty))
            return 1;
    }
    return 0;
}

// Arrived: the next action point of the chain and the wait here.
template <>
int32_t CState::spJobState<174>()
{
    const CActionPoint* point = PatrolPoint(World, Creature);
    if (!point)
        return 0;
    CCreature& c = *Creature;
    c.GoodJobData = point->NextWaypointId;
    c.GoodTimeDelay = int32_t(CurrentTurn() + point->WaitTimer);
    return SetState(kStatePatrolWait);
}

// Waiting at the action point, strolling to a point of a neighbouring tile.
template <>
int32_t CState::spJobState<175>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (int64_t(c.GoodTimeDelay) < int64_t(CurrentTurn()))
        return SetState(kStatePatrolWalk);
    const int32_t column = c.Position.x >> 12;
    const int32_t row = c.Position.y >> 12;
    int32_t d = Draw(World, 4, __LINE__);
    for (int32_t attempt = 0; attempt < 4; ++attempt, ++d) {
        const int32_t x = column + kDirections[d & 3][0];
        const int32_t y = row + kDirections[d & 3][1];
        // Off the map counts as blocked.
        if (!TileAt(World, x, y) || World->IsTileBlocked(x, y))
            continue;
        const int32_t p = Draw(World, 9, __LINE__);
        if (InitMovementToPosition(x * 4096 + kNinePoints[p][0], y * 4096 + kNinePoints[p][1], kStatePatrolWait, 0))
            return 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Exploring.

int32_t CState::TryJobExplore()
{
    if (!Creature || !World || !World->Map.Opened)
        return 0;
    const uint32_t width = World->Map.Width;
    const uint32_t height = World->Map.Height;
    for (int32_t attempt = 0; attempt < kExploreTries; ++attempt) {
        const int32_t column = Draw(World, width, __LINE__);
        const int32_t row = Draw(World, height, __LINE__);
        if (!IsExploreTarget(World, Creature, column, row))
            continue;
        Data.SetI32(kExploreSteps, kExploreStepsAtStart);
        return InitMovementToPosition(TileCentre(column), TileCentre(row), kStateExplore, kMoveCheckAllDoors) ? 1 : 0;
    }
    return 0;
}

template <>
int32_t CState::spJobState<225>()
{
    if (!Creature || !World)
        return 0;
    const int32_t steps = Data.I32(kExploreSteps);
    if (steps == 0)
        return 0;
    Data.SetI32(kExploreSteps, steps - 1);
    const int32_t column = Creature->Position.x >> 12;
    const int32_t row = Creature->Position.y >> 12;
    for (int32_t attempt = 0; attempt < kExploreStepTries; ++attempt) {
        const int32_t x = column - 2 + Draw(World, 5, __LINE__);
        const int32_t y = row - 2 + Draw(World, 5, __LINE__);
        if (IsExploreTarget(World, Creature, x, y))
            return InitMovementToPosition(TileCentre(x), TileCentre(y), kStateExplore, kMoveCheckAllDoors) ? 1 : 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Waiting.

int32_t CState::TryJobWait()
{
    if (!SetState(kStateWait))
        return 0;
    // One turn standing, then the wait state runs.
    SuspendTime = 1;
    return 1;
}

template <>
int32_t CState::spJobState<176>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    if (int64_t(CurrentTurn()) <= int64_t(DataTimerTick)) {
        c.StartInstanceWithPlayCount(kInstanceStandIdle, 1);
        return 1;
    }
    const int32_t p = Draw(World, 9, __LINE__);
    const int32_t x = (c.Position.x >> 12) * 4096 + kNinePoints[p][0];
    const int32_t y = (c.Position.y >> 12) * 4096 + kNinePoints[p][1];
    DataTimerTick = int32_t(CurrentTurn() + 50 + uint32_t(Draw(World, 35, __LINE__)));
    return InitMovementToPosition(x, y, kStateWait, kMoveCheckAllDoors) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Running away: a random visible point up to two tiles off.

template <>
int32_t CState::spJobState<220>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    for (int32_t attempt = 0; attempt <= kRunAwayPoints; ++attempt) {
        const int32_t dx = Draw(World, 5, __LINE__) - 2;
        const int32_t dy = Draw(World, 5, __LINE__) - 2;
        if (attempt == kRunAwayPoints)
            break;
        const CFixedVector to{c.Position.x + dx * 4096, c.Position.y + dy * 4096, c.Position.z};
        if (!World->IsPointOnMap(to) || !World->Map.IsLineClear(c.Position, to, 0, 1))
            continue;
        return InitMovementToPosition(to.x, to.y, kStateRunAwayArrived, kMoveCheckAllDoors) ? 1 : 0;
    }
    return 0;
}

// The pilot-driven run along a planned path.
template <>
int32_t CState::spJobState<265>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    int32_t vx = 0;
    int32_t vy = 0;
    c.Pilot.GetVelocity(vx, vy);
    c.Pilot.SetPositionAndVelocity(c.Position.x, c.Position.y, vx, vy);
    c.Pilot.SetMoverPermissions(&c);
    int32_t x = 0;
    int32_t y = 0;
    c.Pilot.GetPosition(x, y);
    const CFixedVector next{x, y, c.Position.z};
    if (MapElement* tile = World->GetMapElementAtPoint(next)) {
        CPlayer* owner = c.GetOwner();
        WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            if (thing->Type != kThingDoor)
                return;
            const CDoor* door = static_cast<const CDoor*>(thing);
            if (door->DoorLock != kDoorLocked && owner && owner->IsEnemyOf(door->PlayerId))
                c.AttackSpecificCreature(door->TagId);
        });
    }
    c.MoveTo(next);
    if (c.Pilot.GetPathProgress() == kPathComplete) {
        c.StopNavigation();
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Fleeing from a tremor at a tile (column, row) with a radius (world units).

int32_t CState::FleeFrom(int32_t sx, int32_t sy, int32_t radius)
{
    if (!Creature || !World || !World->Map.Opened)
        return 0;
    CCreature& c = *Creature;
    int32_t rawGroup = 0;
    GetGroup(&rawGroup);
    const int32_t state = std::clamp(CurrentState, 0, kCreatureStateCount - 1);
    if (c.IsDying() || !(c.Flags2 & kCreatureIsAttackable) || c.PrisonOwner != 0 || rawGroup == kStateGroupUtility ||
        StateTable[state].StateClass == 1)
        return 0;
    if (c.Flags2 & kCreatureFleeing) {
        if (Draw(World, 100, __LINE__) < 5) {
            c.Flags2 &= ~kCreatureFleeing;
            if (SetState(kStateIdle))
                SetState(kStateSettle);
            return 1;
        }
    } else if (CurrentState == kStateSettle || CurrentState == kStateStunnedA || CurrentState == kStateStunnedB) {
        return 1;
    }

    const int32_t width = int32_t(World->Map.Width);
    const int32_t height = int32_t(World->Map.Height);
    const int32_t column = c.Position.x >> 12;
    const int32_t row = c.Position.y >> 12;
    // The box of own land to look in lies about (radius + 8192) / 4096
    // tiles beyond the source on the creature's side: the unit direction in
    // 4096ths times the distance in world units, shifted down to tiles.
    const int64_t dx = column - sx;
    const int64_t dy = row - sy;
    const int64_t e = std::max<int64_t>(1, IntSqrt(uint32_t(std::min<int64_t>(dx * dx + dy * dy, INT32_MAX))));
    const int64_t a = int64_t(radius) + 8192;
    int32_t x0 = int32_t(((dx * 4096 / e) * a >> 24) + sx - 2);
    int32_t y0 = int32_t(((dy * 4096 / e) * a >> 24) + sy - 2);
    x0 = std::clamp(x0, 0, width - 1);
    y0 = std::clamp(y0, 0, height - 1);
    const int32_t columnEnd = std::min(x0 + 4, width - 1);   // exclusive
    const int32_t rowEnd = std::min(y0 + 5, height - 1);     // inclusive
    const auto ownOpen = [&](const MapElement* tile) {
        return tile && !(tile->GetTerrain().Flags & kTerrainSolid) && tile->GetOwnerTag() == c.PlayerId;
    };
    bool boxHasOwnLand = false;
    for (int32_t y = y0; y <= rowEnd && !boxHasOwnLand; ++y)
        for (int32_t x = x0; x < columnEnd && !boxHasOwnLand; ++x)
            boxHasOwnLand = ownOpen(TileAt(World, x, y));

    if (boxHasOwnLand) {
        bool started = false;
        int32_t counted = 0;
        for (int32_t drawn = 0; drawn < kFleeDrawLimit && counted < kFleeDraws && !started; ++drawn) {
            const int32_t x = x0 + Draw(World, 5, __LINE__);
            const int32_t y = y0 + Draw(World, 5, __LINE__);
            const MapElement* tile = TileAt(World, x, y);
            if (!tile)
                continue;
            ++counted;
            started = ownOpen(tile) && InitMovementToPosition(TileCentre(x), TileCentre(y), kStateIdle,
                                                                kMoveCheckAllDoors);
        }
        if (!started)
            return 0;
    } else {
        // Straight away from the source, up to four tiles per tile of
        // distance on each axis.
        int32_t b = sx - column;
        if (b == 0)
            b = Draw(World, 2, __LINE__) == 0 ? -1 : 1;
        int32_t d = sy - row;
        if (d == 0)
            d = Draw(World, 2, __LINE__) == 0 ? -1 : 1;
        bool started = false;
        for (int32_t attempt = 0; attempt < kFleeTries && !started; ++attempt) {
            const int32_t m = Draw(World, uint32_t(4 * std::abs(b)), __LINE__);
            const int32_t n = Draw(World, uint32_t(4 * std::abs(d)), __LINE__);
            const CFixedVector to{c.Position.x + (b < 1 ? m : -m) * 4096, c.Position.y + (d < 1 ? n : -n) * 4096,
                                  c.Position.z};
            started = World->IsPointOnMap(to) && World->Map.IsLineClear(c.Position, to, 0, 1) &&
                      InitMovementToPosition(to.x, to.y, kStateIdle, kMoveCheckAllDoors);
        }
        if (!started)
            return 0;
    }
    c.Flags2 |= kCreatureFleeing;
    return 1;
}
