// Tunnelling: a hero-side creature whose type digs reaches a place that no
// route leads to by walking straight at it, digging each rock tile in the
// way from a free tile beside it, and tracing round what it cannot dig
// (indestructible rock, its own side's full walls, lava). The tunnel is
// planned one tile at a time in state 186; its fields live in the state's
// job data (TunnelData.h).
//
// Off-map tiles are walls to every test here. Every trace is bounded by
// 4 x width x height moves, so that a saved game or a map of any shape
// ends each plan.
//
// Positions in world units (4096 a tile); tiles as (column, row).
#include <cstdlib>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/FightSupport.h"
#include "game/jobs/JobStates.h"
#include "game/jobs/TunnelData.h"
#include "game/jobs/WorkerJobs.h"
#include "game/rooms/Room.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "sound/SoundSystem.h"

namespace tunnelling {

constexpr int32_t kStateTunnel = 186;
constexpr int32_t kStateIdleAfterInstance = 4;
constexpr int32_t kStateStroll = 86;

constexpr int32_t kInstanceDig = 1;
constexpr int32_t kInstanceDigGold = 2;
constexpr int32_t kMoveAvoidLocked = 2;
// How near (world units, in x and in y) the digger must stand to the point
// it digs from.
constexpr int32_t kDigReach = 1365;
// The obstacle depth (tiles) beyond which no leave tile is looked for.
constexpr int32_t kMaxObstacleDepth = 81;
constexpr int32_t kTraceReturns = 4;
constexpr int32_t kMusicRaise = 256;
// The stroll of a creature whose trace ran in a circle: radius in tiles
// round its tile, length in seconds.
constexpr int32_t kStrollRadius = 3;
constexpr int32_t kStrollSeconds = 10;

constexpr uint32_t kTerrainBlocksTunnel = kTerrainLava;

struct Tile {
    int32_t Column = 0;
    int32_t Row = 0;
    bool operator==(const Tile& other) const { return Column == other.Column && Row == other.Row; }
    Tile Step(int32_t heading) const
    {
        return Tile{Column + kTunnelHeadings[heading & 3][0], Row + kTunnelHeadings[heading & 3][1]};
    }
};

CFixedVector Centre(const Tile& t)
{
    return CFixedVector{t.Column * 4096 + 2048, t.Row * 4096 + 2048, 0};
}

Tile TileOf(int32_t x, int32_t y)
{
    return Tile{x >> 12, y >> 12};
}

// The map as the tunnel sees it, for one creature's player.
class TunnelMap {
public:
    TunnelMap(CWorld& world, uint16_t player) : m_world(world), m_player(player & kOwnerTagMask) {}

    const MapElement* At(const Tile& t) const
    {
        return m_world.IsTileOnMap(t.Column, t.Row) ? m_world.GetMapElement(t.Column, t.Row) : nullptr;
    }
    static uint32_t Flags(const MapElement& e) { return e.GetTerrain().Flags; }
    bool Own(const MapElement& e) const { return e.GetOwnerTag() == m_player; }

    // Blocked for the straight run: blocked to walkers, or lava.
    bool Stops(const Tile& t) const
    {
        const MapElement* e = At(t);
        return !e || m_world.IsTileBlocked(t.Column, t.Row) || (Flags(*e) & kTerrainBlocksTunnel);
    }
    bool Diggable(const Tile& t, bool tracing) const
    {
        const MapElement* e = At(t);
        return e && e->IsDestructibleSolid() && !Own(*e) && !(tracing && (Flags(*e) & kTerrainBlocksTunnel));
    }
    bool Open(const Tile& t) const
    {
        const MapElement* e = At(t);
        return e && !(Flags(*e) & (kTerrainSolid | kTerrainBlocksTunnel));
    }
    bool TracingWall(const Tile& t) const
    {
        const MapElement* e = At(t);
        if (!e)
            return true;
        const uint32_t f = Flags(*e);
        const uint32_t hard = kTerrainSolid | kTerrainIndestructible;
        return (f & hard) == hard || (f & kTerrainBlocksTunnel) || (e->IsFullOwnedWall() && Own(*e));
    }
    // Passed over while looking for the far side of an obstacle.
    bool PartOfObstacle(const Tile& t) const
    {
        const MapElement* e = At(t);
        if (!e)
            return true;
        const uint32_t f = Flags(*e);
        return ((f & kTerrainSolid) && ((f & kTerrainIndestructible) || Own(*e))) || (f & kTerrainBlocksTunnel);
    }
    int64_t Rounds() const
    {
        return 4 * int64_t(m_world.GetMapWidth()) * int64_t(m_world.GetMapHeight());
    }

private:
    CWorld& m_world;
    uint16_t m_player;
};

// A wall tracer of the race: turn -1 keeps the obstacle on its left, +1 on
// its right. It starts beside the obstacle lying towards its probe side.
struct Tracer {
    Tile Pos;
    int32_t Heading;
    int32_t Probe;
    int32_t Turn;
    Tracer(const Tile& start, int32_t obstacle, int32_t turn)
        : Pos(start), Heading((obstacle - turn) & 3), Probe(obstacle & 3), Turn(turn)
    {
    }
    // Into the probe side when it is free (turning towards it), else on
    // along the heading, turning away from the obstacle at each wall, four
    // tries at most.
    void Move(const TunnelMap& map)
    {
        if (!map.TracingWall(Pos.Step(Probe))) {
            Pos = Pos.Step(Probe);
            Heading = (Heading + Turn) & 3;
            Probe = (Heading + Turn) & 3;
            return;
        }
        for (int32_t tries = 0; tries < 4; ++tries) {
            if (!map.TracingWall(Pos.Step(Heading))) {
                Pos = Pos.Step(Heading);
                return;
            }
            Heading = (Heading - Turn) & 3;
            Probe = (Heading + Turn) & 3;
        }
    }
};

// One step from cur towards the target: along the axis of the larger
// distance (the row on a tie); the heading of the step is returned.
int32_t StepTowards(Tile& cur, const Tile& target)
{
    const int32_t dx = target.Column - cur.Column, dy = target.Row - cur.Row;
    if (std::abs(dx) > std::abs(dy)) {
        cur.Column += dx >= 0 ? 1 : -1;
        return dx >= 0 ? 1 : 3;
    }
    cur.Row += dy >= 0 ? 1 : -1;
    return dy >= 0 ? 2 : 0;
}

Tile Target(const StateData& data)
{
    return Tile{data.U16(kTunnelTargetColumnAt), data.U16(kTunnelTargetRowAt)};
}

void SetTile(StateData& data, const Tile& t)
{
    const CFixedVector c = Centre(t);
    data.SetI32(kTunnelTileXAt, c.x);
    data.SetI32(kTunnelTileYAt, c.y);
}

// The arrival state kept in the job data, kept inside the state table.
int32_t ArrivalState(const StateData& data)
{
    const int32_t state = data.I32(kTunnelArrivalStateAt);
    return state >= 0 && state < kCreatureStateCount ? state : kCreatureStateIdle;
}

} // namespace tunnelling

// --- Starting ---

int32_t CState::CanTunnel() const
{
    if (!Creature || !Creature->TypeData || !(Creature->TypeData->TypeFlags & kCreatureTypeWorker))
        return 0;
    return CanSetState(tunnelling::kStateTunnel) ? 1 : 0;
}

namespace tunnelling {

int32_t StartTunnel(CState& state, const Tile& target, int32_t stateOnArrival)
{
    if (!state.Creature || !state.World || !state.World->IsTileOnMap(target.Column, target.Row))
        return 0;
    if (!state.SetState(kStateTunnel))
        return 0;
    if (CSoundSystemInterface* sound = GetSoundSystem())
        sound->RaiseMusicLevel(kMusicRaise);
    StateData& data = state.Data;
    const CCreature& c = *state.Creature;
    data.SetU16(kTunnelTargetColumnAt, uint16_t(target.Column));
    data.SetU16(kTunnelTargetRowAt, uint16_t(target.Row));
    data.SetI32(kTunnelTileXAt, c.Position.x);
    data.SetI32(kTunnelTileYAt, c.Position.y);
    data.SetI32(kTunnelDigFromXAt, c.Position.x);
    data.SetI32(kTunnelDigFromYAt, c.Position.y);
    data.SetI32(kTunnelArrivalStateAt, stateOnArrival);
    data.SetU8(kTunnelTracingAt, 0);
    return 1;
}

} // namespace tunnelling

int32_t CState::StartTunnellingTo(const CFixedVector& point, int32_t stateOnArrival)
{
    if (point.x < 0 || point.y < 0)
        return 0;
    return tunnelling::StartTunnel(*this, tunnelling::Tile{point.x / 4096, point.y / 4096}, stateOnArrival);
}

int32_t CState::StartTunnellingToRoom(CRoom* room, int32_t stateOnArrival)
{
    if (!room)
        return 0;
    return tunnelling::StartTunnel(*this, tunnelling::Tile{room->FirstSlab[0], room->FirstSlab[1]}, stateOnArrival);
}

// --- Planning ---

int32_t CState::RaceWallTracers(int32_t startColumn, int32_t startRow, int32_t goalColumn, int32_t goalRow,
                                int32_t heading) const
{
    using namespace tunnelling;
    if (!Creature || !World)
        return 0;
    const TunnelMap map(*World, Creature->PlayerId);
    const Tile start{startColumn, startRow}, goal{goalColumn, goalRow};
    Tracer left(start, heading, -1), right(start, heading, +1);
    int32_t visits = 0;
    const int64_t rounds = map.Rounds();
    for (int64_t round = 0; round < rounds; ++round) {
        if (left.Pos == start && ++visits == 4)
            return 0;
        if (left.Pos == goal)
            return 1;
        left.Move(map);
        if (right.Pos == goal)
            return 0;
        right.Move(map);
    }
    return 0;
}

int32_t CState::PlanTunnelStep()
{
    using namespace tunnelling;
    if (!Creature || !World)
        return 0;
    const TunnelMap map(*World, Creature->PlayerId);
    Data.SetU8(kTunnelRouteOpenAt, 1);
    const Tile target = Target(Data);
    if (Data.U8(kTunnelTracingAt) != 1) {
        // The straight run towards the target.
        Tile cur = TileOf(Data.I32(kTunnelTileXAt), Data.I32(kTunnelTileYAt));
        bool firstFreeChecked = false;
        int32_t heading = 0;
        // Each step shortens the distance to the target by one tile, so
        // the run ends; the bound only guards the arithmetic.
        for (int64_t n = 0;; ++n) {
            SetTile(Data, cur);
            if (cur == target || n > map.Rounds())
                return 0;
            heading = StepTowards(cur, target);
            if (map.Stops(cur))
                break;
            if (!firstFreeChecked) {
                firstFreeChecked = true;
                if (CanMoveToPosition(Centre(target), 0))
                    return 0;
            }
        }
        if (map.Diggable(cur, false)) {
            SetTile(Data, cur);
            return 1;
        }
        // An obstacle that cannot be dug: trace round it from the last free
        // tile to the first tile beyond it on the straight line.
        const Tile s = TileOf(Data.I32(kTunnelTileXAt), Data.I32(kTunnelTileYAt));
        Data.SetU8(kTunnelHeadingAt, uint8_t(heading));
        Data.SetU8(kTunnelTracingAt, 1);
        Tile leave = s;
        bool found = false;
        for (int32_t n = 0; n < kMaxObstacleDepth; ++n) {
            StepTowards(leave, target);
            if (!map.PartOfObstacle(leave)) {
                found = true;
                break;
            }
        }
        if (!found)
            return 0;
        Data.SetU16(kTunnelLeaveColumnAt, uint16_t(leave.Column));
        Data.SetU16(kTunnelLeaveRowAt, uint16_t(leave.Row));
        Data.SetU16(kTunnelTraceStartColumnAt, uint16_t(s.Column));
        Data.SetU16(kTunnelTraceStartRowAt, uint16_t(s.Row));
        const int32_t leftHand = RaceWallTracers(s.Column, s.Row, leave.Column, leave.Row, heading);
        Data.SetU8(kTunnelLeftHandAt, uint8_t(leftHand));
        Data.SetU8(kTunnelHeadingAt, uint8_t((leftHand ? heading + 1 : heading - 1) & 3));
    }

    // Tracing along the obstacle's border.
    const bool leftHand = Data.U8(kTunnelLeftHandAt) == 1;
    const Tile leave{Data.U16(kTunnelLeaveColumnAt), Data.U16(kTunnelLeaveRowAt)};
    const Tile s{Data.U16(kTunnelTraceStartColumnAt), Data.U16(kTunnelTraceStartRowAt)};
    int32_t h = Data.U8(kTunnelHeadingAt) & 3;
    Tile pos = TileOf(Data.I32(kTunnelTileXAt), Data.I32(kTunnelTileYAt));
    int32_t returns = kTraceReturns;
    const int64_t rounds = map.Rounds();
    for (int64_t moves = 0; moves < rounds; ++moves) {
        if (pos == leave) {
            SetTile(Data, leave);
            Data.SetU8(kTunnelTracingAt, 0);
            return 1;
        }
        const int32_t side = (leftHand ? h - 1 : h + 1) & 3;
        const Tile p = pos.Step(side);
        if (map.Diggable(p, true)) {
            SetTile(Data, p);
            Data.SetU8(kTunnelHeadingAt, uint8_t(side));
            return 1;
        }
        if (map.Open(p)) {
            pos = p;
            h = side;
            if (pos == s)
                break;
            continue;
        }
        bool moved = false;
        for (int32_t tries = 0; tries < 4; ++tries) {
            const Tile f = pos.Step(h);
            if (map.Diggable(f, true)) {
                SetTile(Data, f);
                Data.SetU8(kTunnelHeadingAt, uint8_t(h));
                return 1;
            }
            if (map.Open(f)) {
                pos = f;
                moved = true;
                break;
            }
            h = (leftHand ? h + 1 : h - 1) & 3;
        }
        if (!moved) {
            SetTile(Data, pos.Step(h));
            Data.SetU8(kTunnelHeadingAt, uint8_t(h));
            return 1;
        }
        if (pos == s && --returns == 0)
            break;
    }
    Data.SetU8(kTunnelRouteOpenAt, 0);
    return 0;
}

int32_t CState::FindTunnelStandPoint()
{
    using namespace tunnelling;
    if (!Creature || !World)
        return 0;
    const Tile next = TileOf(Data.I32(kTunnelTileXAt), Data.I32(kTunnelTileYAt));
    const Tile here = TileOf(Creature->Position.x, Creature->Position.y);
    const int32_t sx = next.Column < here.Column ? -1 : 1;
    const int32_t sy = next.Row < here.Row ? -1 : 1;
    const Tile candidates[4] = {{next.Column - sx, next.Row},
                                {next.Column, next.Row - sy},
                                {next.Column + sx, next.Row},
                                {next.Column, next.Row + sy}};
    for (const Tile& t : candidates) {
        if (!World->IsTileOnMap(t.Column, t.Row) || World->IsTileBlocked(t.Column, t.Row))
            continue;
        const CFixedVector point = Centre(t);
        if (!CanMoveToPosition(point, kMoveAvoidLocked))
            continue;
        Data.SetI32(kTunnelDigFromXAt, point.x);
        Data.SetI32(kTunnelDigFromYAt, point.y);
        return 1;
    }
    return 0;
}

// --- State 186 ---

template <>
int32_t CState::spJobState<186>()
{
    using namespace tunnelling;
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    const int32_t tileX = Data.I32(kTunnelTileXAt), tileY = Data.I32(kTunnelTileYAt);
    const Tile next = TileOf(tileX, tileY);
    // A next tile off the map (from a saved game) is a wall nobody digs.
    if (!World->IsTileOnMap(next.Column, next.Row))
        return 0;
    const Tile target = Target(Data);
    const CFixedVector targetCentre = Centre(target);
    const int32_t arrival = ArrivalState(Data);
    if (World->IsTileBlocked(next.Column, next.Row)) {
        const int64_t dx = int64_t(c.Position.x) - Data.I32(kTunnelDigFromXAt);
        const int64_t dy = int64_t(c.Position.y) - Data.I32(kTunnelDigFromYAt);
        if (std::llabs(dx) <= kDigReach && std::llabs(dy) <= kDigReach) {
            const CFixedVector aim{tileX, tileY, 0};
            if (c.TurnTowards(aim) != 0)
                return 1;
            const MapElement* tile = World->GetMapElement(next.Column, next.Row);
            const int32_t instance = tile && tile->GetTerrain().SpecialValue != 0 ? kInstanceDigGold : kInstanceDig;
            return c.StartInstanceAt(instance, aim, 0, 0, 0) ? 1 : 0;
        }
        if (FindTunnelStandPoint() &&
            InitMovementToPosition(Data.I32(kTunnelDigFromXAt), Data.I32(kTunnelDigFromYAt), kStateTunnel, 0))
            return 1;
        return 0;
    }
    if (InitMovementToPosition(targetCentre.x, targetCentre.y, arrival, 0))
        return 1;
    if (PlanTunnelStep()) {
        if (FindTunnelStandPoint() &&
            InitMovementToPosition(Data.I32(kTunnelDigFromXAt), Data.I32(kTunnelDigFromYAt), kStateTunnel, 0))
            return 1;
        SetState(kStateIdleAfterInstance);
        return 0;
    }
    if (Data.U8(kTunnelRouteOpenAt) == 1)
        return InitMovementToPosition(targetCentre.x, targetCentre.y, arrival, 0) ? 1 : 0;
    // The trace ran in a circle: stroll round here for a while.
    Data.SetI32(kAreaCentreXAt, c.Position.x >> 12);
    Data.SetI32(kAreaCentreYAt, c.Position.y >> 12);
    Data.SetI32(kAreaRadiusAt, kStrollRadius);
    Data.SetI32(kAreaEndTurnAt, int32_t(World->GetGameTurn() + uint32_t(kStrollSeconds * fight::TurnsPerSecond())));
    SetState(kStateStroll);
    return 1;
}
