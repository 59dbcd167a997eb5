#include "game/creatures/Behaviour.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/Pilot.h"
#include "game/creatures/Steering.h"
#include "game/nav/NavigationMover.h"

using namespace steer;

Behaviour::Behaviour(const char* name)
{
    std::strncpy(m_name, name, sizeof m_name - 1);
}

// --- The table and the weighted list ---

namespace {

// The eight behaviour objects, made together in table order.
struct BehaviourSet {
    Seek seek;
    Arrival arrival;
    Separation separation;
    Avoid_Obstacle avoidObstacle;
    Repel_Obstacle repelObstacle;
    Formation formation;
    Avoid_Walls avoidWalls;
    Follow_Path followPath;
    Behaviour* table[kBehaviourCount] = {&seek,          &arrival,       &separation, &avoidObstacle,
                                         &repelObstacle, &formation, &avoidWalls, &followPath};
};

BehaviourWeight g_weights[kMaxBehaviourWeights];
int32_t g_weightCount = 0;

// Shares of a push by separation class, row the other creature's class and
// column the creature's own (1..5): o / (o + m) to three decimals, except
// (5, 4), which is 0.75.
constexpr int32_t kSeparationTable[5][5] = {
    {32768, 21823, 16384, 13107, 10878},
    {43712, 32768, 26214, 21823, 18743},
    {49152, 39321, 32768, 28114, 24576},
    {52428, 43712, 37421, 32768, 29097},
    {54591, 46792, 40960, 49152, 32768},
};

} // namespace

Behaviour* const* GetBehaviourTable()
{
    static BehaviourSet set;
    return set.table;
}

Behaviour* FindBehaviour(const char* name)
{
    Behaviour* const* table = GetBehaviourTable();
    for (int32_t i = 0; i < kBehaviourCount; ++i)
        if (std::strcmp(table[i]->GetName(), name) == 0) return table[i];
    return nullptr;
}

void ClearBehaviourWeights()
{
    g_weightCount = 0;
}

int32_t AddBehaviourWeight(const char* name, int32_t weight)
{
    Behaviour* behaviour = FindBehaviour(name);
    if (behaviour == nullptr || g_weightCount >= kMaxBehaviourWeights) return 0;
    g_weights[g_weightCount++] = BehaviourWeight{weight, behaviour};
    return 1;
}

void SetUpBehaviourWeights()
{
    ClearBehaviourWeights();
    AddBehaviourWeight("avoid_walls", 39321);
    AddBehaviourWeight("repel_obstacle", 26214);
    AddBehaviourWeight("follow_path", 22937);
    AddBehaviourWeight("separation", 8519);
}

int32_t GetBehaviourWeightCount()
{
    return g_weightCount;
}

const BehaviourWeight* GetBehaviourWeights()
{
    return g_weights;
}

int32_t SeparationClassOf(int32_t separationValue)
{
    return std::clamp(separationValue >> 12, 1, 5);
}

int32_t SeparationTableEntry(int32_t otherClass, int32_t selfClass)
{
    return kSeparationTable[std::clamp(otherClass, 1, 5) - 1][std::clamp(selfClass, 1, 5) - 1];
}

int32_t GetCreatureSeparationValue(const CCreature& creature)
{
    // A creature without type data pushes and is pushed as the lightest
    // class.
    return creature.TypeData ? int32_t(creature.TypeData->Property58) : 4096;
}

int32_t GetSeparationClass(const CCreature& creature)
{
    return SeparationClassOf(GetCreatureSeparationValue(creature));
}

// --- Helpers shared by the behaviours ---

namespace {

bool IsWorkerType(const CCreature* creature)
{
    return creature && creature->TypeData && (creature->TypeData->TypeFlags & kCreatureTypeWorker);
}

// Turns the creature toward a 16.16 point; the angle still to turn (0 when
// facing it, and 0 without a creature).
int32_t TurnToward(CCreature* creature, const SteerVector& goal)
{
    if (creature == nullptr) return 0;
    return creature->TurnTowards(CFixedVector{goal.x >> 4, goal.y >> 4, 0});
}

// Whether the pilot is near enough to its last point for the behaviours
// that stand down there: on the last sub-path (or, with finishedToo, done)
// and within the margin of the current point.
bool IsNearLastPoint(const Pilot& pilot, int32_t margin, bool finishedToo)
{
    if (!(pilot.IsOnLastSubPath() || (finishedToo && pilot.path_finished))) return false;
    return ApproxDistance(Subtract(pilot.pos, pilot.CurrentPoint())) <= margin;
}

} // namespace

// --- The behaviours ---

void Seek::GetSteeringForce(SteerVector& force, Pilot&, CCreature*)
{
    force = {};
}

void Arrival::GetSteeringForce(SteerVector& force, Pilot&, CCreature*)
{
    force = {};
}

void Formation::GetSteeringForce(SteerVector& force, Pilot&, CCreature*)
{
    force = {};
}

namespace {

struct SeparationSum {
    SteerVector sum;
    int32_t selfClass = 1;
    SteerVector heading;   // Normalise(vel)
};

void AddSeparation(CCreature* self, CCreature* other, void* context)
{
    if (other == self) return;
    const Pilot& m = self->Pilot;
    if (m.is_blocker) return;
    const Pilot& o = other->Pilot;
    SeparationSum& acc = *static_cast<SeparationSum*>(context);
    const SteerVector d = Subtract(m.pos, o.pos);
    const int32_t s = ApproxDistance(d);
    const int64_t r = int64_t(m.radius) + o.radius;
    // Beyond both radii (or on the same point) the push is zero, and so is
    // what it adds whatever the weights: most neighbours end here.
    if (!(s <= r && s != 0)) return;
    const SteerVector u = Normalise(d);
    const int64_t ratio = (int64_t(s) << 16) / r;
    int64_t f;
    if (ratio <= 655) {
        f = m.max_force;
    } else if (o.is_blocker && !m.ignore_blocker) {
        f = (int64_t(1) << 32) / ratio - 65536;
    } else {
        const int64_t e = IntSqrt(uint32_t(ratio));
        f = e == 0 ? m.max_force : (int64_t(1) << 32) / e - 65536;
    }
    const SteerVector push = Scale(u, Wrap(f));
    const int32_t k = SeparationTableEntry(GetSeparationClass(*other), acc.selfClass);
    const int32_t w = Wrap((65536 + int64_t(Dot(u, acc.heading))) / 2);
    acc.sum = Add(acc.sum, Scale(push, Mul(Wrap(int64_t(w) + 13107), k)));
}

} // namespace

void Separation::GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature* creature)
{
    force = {};
    if ((pilot.path_flags & kPathNoSeparationNearLast) &&
        IsNearLastPoint(pilot, Wrap(int64_t(pilot.radius) + 0x8000), true))
        return;
    if (creature == nullptr) return;
    SeparationSum acc;
    acc.selfClass = GetSeparationClass(*creature);
    acc.heading = Normalise(pilot.vel);
    ForEachCreatureNear(creature, Mul(pilot.radius, 78643), AddSeparation, &acc);

    // Away from the creature the fight code wants avoided.
    if (const Pilot* avoided = creature->GetAvoidCreaturePilot()) {
        const SteerVector d = Subtract(pilot.pos, avoided->pos);
        const SteerVector u = Normalise(d);
        const int32_t s = ApproxDistance(d);
        if (s != 0) {
            const int64_t range = creature->GetAvoidRange() & 0xFFFF;
            const int64_t reach = int64_t(pilot.radius) + (range << 16);
            if (reach >= s) {
                const int64_t ratio = (int64_t(s) << 16) / reach;
                const int64_t f = ratio >= 656 ? (int64_t(1) << 32) / ratio - 65536 : pilot.max_force;
                acc.sum = Add(acc.sum, Scale(u, Wrap(f)));
            }
        }
    }
    force = acc.sum;
}

namespace {

struct ObstacleAhead {
    int32_t reach = 0;
    bool found = false;
    int64_t bestT = 0;
    SteerVector local;   // the winner's local force
};

void ConsiderObstacleAhead(const Pilot& pilot, const SteeringObstacle& obstacle, void* context)
{
    ObstacleAhead& acc = *static_cast<ObstacleAhead*>(context);
    const SteerVector rel = Subtract(obstacle.position, pilot.pos);
    // In the pilot's frame: x ahead, y to the side.
    const int64_t x = Dot(rel, pilot.local_xaxis);
    const int64_t y = Dot(rel, pilot.local_yaxis);
    const int64_t R = obstacle.radius;
    if (x <= 0 || x - R > acc.reach) return;
    if ((y < 0 ? -y : y) >= int64_t(pilot.radius) + R) return;
    // The hit distance along the heading, in 64 bits with a signed result.
    const int64_t c = -2 * x;
    const int64_t xs = x >> 18, ys = y >> 18;
    const int64_t v = 4 * (((c * c) >> 16) - xs * xs - ys * ys + ((R * R) >> 16));
    if (v <= 0) return;
    const int64_t t = (2 * x - int64_t(IntSqrt64(uint64_t(v)))) >> 1;
    if (t < 0) return;
    if (acc.found && t >= acc.bestT) return;
    acc.found = true;
    acc.bestT = t;
    acc.local = {0, Wrap((-y * 65536) / x - 65536)};
}

} // namespace

void Avoid_Obstacle::GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature*)
{
    force = {};
    if ((pilot.path_flags & kPathSnapToLast) && IsNearLastPoint(pilot, Wrap(int64_t(pilot.radius) + 65536), false))
        return;
    ObstacleAhead acc;
    acc.reach = Length(pilot.vel) / 2;
    ForEachObstacleNear(pilot, acc.reach, ConsiderObstacleAhead, &acc);
    if (!acc.found) return;
    // Back to the world frame.
    force = Add(Scale(pilot.local_xaxis, acc.local.x), Scale(pilot.local_yaxis, acc.local.y));
}

namespace {

struct RepelSum {
    Pilot* pilot = nullptr;
    SteerVector sum;
};

void RepelFrom(const Pilot&, const SteeringObstacle& obstacle, void* context)
{
    RepelSum& acc = *static_cast<RepelSum*>(context);
    Pilot& pilot = *acc.pilot;
    const SteerVector d = Subtract(pilot.pos, obstacle.position);
    const int32_t s = Length(d);
    const SteerVector u = Normalise(d);
    if (s == 0 || int64_t(s) > int64_t(pilot.radius) + obstacle.radius) return;
    if (obstacle.flags & kObstacleSolid)
        pilot.AddContact(u, uint16_t(kContactSolid | ((obstacle.flags & kObstacleHeart) ? kContactHeart : 0)));
    else
        acc.sum = Add(acc.sum, Scale(u, pilot.max_force));
}

} // namespace

void Repel_Obstacle::GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature*)
{
    force = {};
    if ((pilot.path_flags & kPathSnapToLast) && IsNearLastPoint(pilot, Wrap(int64_t(pilot.radius) + 65536), false))
        return;
    if (pilot.escape_stuck_mode) return;
    RepelSum acc;
    acc.pilot = &pilot;
    ForEachObstacleNear(pilot, Wrap(int64_t(pilot.radius) + 65536), RepelFrom, &acc);
    force = acc.sum;
}

namespace {

constexpr int32_t kInvalidDistance = INT32_MIN;

// The distance along the unit direction n from P to the circle of the
// radius around K; kInvalidDistance when the line misses it.
int32_t DistanceToCircle(const SteerVector& P, const SteerVector& n, const SteerVector& K, int32_t radius)
{
    const SteerVector rel = Subtract(P, K);
    const int64_t a = Dot(n, n);
    const int64_t b = 2 * int64_t(Dot(n, rel));
    const int64_t h = int64_t(Dot(rel, rel)) - ((int64_t(radius) * radius) >> 16);
    const int64_t q = 4 * (((b * b) >> 16) - ((a * h) >> 16));
    if (q <= 0) return kInvalidDistance;
    const int64_t root = int64_t(IntSqrt64(uint64_t(q)));
    return Wrap(std::min((-b - root) >> 1, (root - b) >> 1));
}

} // namespace

void Avoid_Walls::GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature*)
{
    force = {};
    const SteerVector P = pilot.pos;
    const SteerVector A = Add(P, pilot.vel);
    const int32_t tx = P.x >> 16;
    const int32_t ty = P.y >> 16;
    const uint8_t s0 = GetTileShapeAt(tx, ty);
    auto passable = [s0](int32_t x, int32_t y) { return IsNavigationCellPassable(s0, GetTileShapeAt(x, y)) != 0; };
    const int32_t radius = pilot.radius;

    const SteerVector d = Subtract(A, P);
    const int32_t L = Length(d);
    const SteerVector n = L == 0 ? d : DivideBy(d, L);
    const int32_t sx = n.x < 0 ? -1 : 1;
    const int32_t sy = n.y < 0 ? -1 : 1;

    if (!passable(tx + sx, ty + sy) && passable(tx, ty + sy) && passable(tx + sx, ty)) {
        // Round the corner of the diagonal tile. A zero radius gives no
        // corner force.
        const SteerVector K{Wrap(int64_t(tx + (sx > 0 ? 1 : 0)) << 16), Wrap(int64_t(ty + (sy > 0 ? 1 : 0)) << 16)};
        const int32_t t = radius == 0 ? kInvalidDistance : DistanceToCircle(P, n, K, radius);
        if (t != kInvalidDistance && t > 0 && t <= L) {
            const SteerVector H = Add(P, Scale(n, t));
            const SteerVector N = DivideBy(Subtract(H, K), radius);
            force = Subtract(Scale(N, Wrap(2 * int64_t(Dot(Subtract(H, A), N)))), pilot.vel);
        }
    } else {
        if (sx < 0 && !passable(tx - 1, ty)) {
            const int64_t wall = int64_t(tx) << 16;
            if (A.x < wall + radius) force.x = Wrap((wall + radius - A.x) * 2);
        } else if (sx > 0 && !passable(tx + 1, ty)) {
            const int64_t wall = int64_t(tx + 1) << 16;
            if (wall - radius < A.x) force.x = Wrap((wall - radius - A.x) * 2);
        }
        if (sy < 0 && !passable(tx, ty - 1)) {
            const int64_t wall = int64_t(ty) << 16;
            if (A.y < wall + radius) force.y = Wrap((wall + radius - A.y) * 2);
        } else if (sy > 0 && !passable(tx, ty + 1)) {
            const int64_t wall = int64_t(ty + 1) << 16;
            if (wall - radius < A.y) force.y = Wrap((wall - radius - A.y) * 2);
        }
    }

    if (pilot.escape_stuck_mode) {
        // Sideways, toward the side of the way ahead that is open.
        const SteerVector v = Add(Subtract(pilot.CurrentPoint(), P), pilot.vel);
        int32_t a = 0, b = 0;
        if (Magnitude(v.y) < Magnitude(v.x))
            a = Sign(v.x);
        else
            b = Sign(v.y);
        const bool sideOneBlocked = (!passable(tx + b, ty - a) || !passable(tx + b + a, ty + b - a)) &&
                                    passable(tx - b, ty + a) && passable(tx + a - b, ty + b + a);
        if (!sideOneBlocked)
            force = Add(force, SteerVector{2 * b, -2 * a});
        else
            force = Add(force, SteerVector{-2 * b, 2 * a});
    }
}

namespace {

// T lies inside an obstacle: a probe at T with the pilot's radius finds an
// obstacle whose radius reaches T.
bool IsPointInsideObstacle(const Pilot& pilot, const SteerVector& T)
{
    Pilot probe;
    probe.pos = T;
    probe.radius = pilot.radius;
    struct Probe {
        SteerVector point;
        bool inside = false;
    } acc{T, false};
    ForEachObstacleNear(probe, 78643,
                        [](const Pilot&, const SteeringObstacle& obstacle, void* context) {
                            Probe& p = *static_cast<Probe*>(context);
                            if (obstacle.radius >= ApproxDistance(Subtract(p.point, obstacle.position)))
                                p.inside = true;
                        },
                        &acc);
    return acc.inside;
}

// The force toward a goal while the creature faces it: (goal - pos) x
// (base - crowding) - vel, with the crowding the pilot radii round the
// current point (at most 1.0). While it still turns, only the braking.
SteerVector TowardGoal(Pilot& pilot, CCreature* creature, const SteerVector& goal, int32_t base)
{
    int32_t k = 0;
    if (TurnToward(creature, goal) == 0)
        k = base - std::min(SumCreatureRadiiNear(pilot.CurrentPoint(), 62259), 65536);
    return Subtract(Scale(Subtract(goal, pilot.pos), k), pilot.vel);
}

} // namespace

void Follow_Path::GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature* creature)
{
    // Stuck: plan again toward the target, keeping the stuck history, and
    // try to get unstuck until the history clears.
    if (pilot.ComputePathProgress() != 65536 && pilot.StuckShare() > 21844) {
        const uint16_t history = pilot.path_stuck_buffer;
        pilot.PlanPath(pilot.path_target_pos, pilot.path_flags);
        pilot.path_stuck_buffer = history;
        pilot.escape_stuck_mode = 1;
    }
    if (pilot.escape_stuck_mode) {
        const int32_t share = pilot.ComputePathProgress() != 65536 ? pilot.StuckShare() : 0;
        if (share < 8739) pilot.escape_stuck_mode = 0;
    }

    const SteerVector brake = Negate(pilot.vel);
    if (IsWorkerType(creature)) {
        if (!pilot.HasPath() || pilot.path_finished) {
            force = brake;
            return;
        }
        SteerVector goal;
        if (pilot.IsOnLastSubPath()) {
            goal = pilot.path_target_pos;
            if (ApproxDistance(Subtract(goal, pilot.pos)) < 6553) pilot.path_finished = 1;
        } else {
            if (ApproxDistance(Subtract(pilot.CurrentPoint(), pilot.pos)) < 0x8000) pilot.Advance();
            goal = pilot.CurrentPoint();
        }
        force = TurnToward(creature, goal) == 0
                    ? Subtract(Scale(Subtract(goal, pilot.pos),
                                     119602 - std::min(SumCreatureRadiiNear(pilot.CurrentPoint(), 62259), 65536)),
                               pilot.vel)
                    : brake;
        return;
    }

    if (!pilot.HasPath() || pilot.path_finished) {
        force = brake;
        return;
    }
    SteerVector goal;
    if (pilot.IsOnLastSubPath()) {
        goal = pilot.path_target_pos;
        const int32_t tolerance = (pilot.path_flags & kPathPreciseArrival) ? 6553 : 0x8000;
        if (ApproxDistance(Subtract(goal, pilot.pos)) < Mul(tolerance, pilot.radius) &&
            ApproxDistance(pilot.vel) < 24904)
            pilot.path_finished = 1;
    } else {
        const SteerVector T = pilot.CurrentPoint();
        const int32_t toT = ApproxDistance(Subtract(T, pilot.pos));
        if (toT < Mul(78643, pilot.radius) || (toT < 0xCCCC && IsPointInsideObstacle(pilot, T))) pilot.Advance();
        goal = pilot.CurrentPoint();
    }

    if (!pilot.IsOnLastSubPath() || (pilot.path_flags & kPathNoArrival)) {
        force = TowardGoal(pilot, creature, goal, 66846);
        return;
    }
    // Arrival: slow down to half the distance left per turn.
    if (TurnToward(creature, goal) != 0) {
        force = brake;
        return;
    }
    const SteerVector d = Subtract(goal, pilot.pos);
    const int32_t L = Length(d);
    if (L == 0) {
        force = {};
        return;
    }
    const int32_t speed = std::min<int32_t>(pilot.max_speed, Wrap((int64_t(L) * 65536) / 0x20000));
    force = Subtract(Scale(DivideBy(d, L), speed), pilot.vel);
}
