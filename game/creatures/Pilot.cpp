/*
 * Moves a creature along a planned path by summing steering forces, and keeps a measure of whether
 * it is getting anywhere. PlanPathTo copies the creature's position and permissions, then PlanPath
 * searches and keeps the first few path points together with the lengths of the legs.
 * SetMoverPermissions runs one Update, which gathers forces and contacts, tests the tiles and
 * records progress. Advance steps to the next kept point and plans afresh once the buffer is used
 * up. Positions are 16.16 tiles, while path lengths are in 1/16 tile. Write and Read share one
 * fixed record layout.
 */
#include "game/creatures/Pilot.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "game/creatures/Behaviour.h"
#include "game/creatures/Creature.h"
#include "game/creatures/Steering.h"
#include "game/nav/CreatureNavigation.h"
#include "game/nav/NavigationMover.h"
#include "game/nav/NavigationPath.h"
#include "library/ByteStream.h"
#include "library/Log.h"
#include "library/LogFormat.h"
#include "library/Vector.h"

using namespace steer;

namespace {

// The fraction of each gate at which the pilot's path crosses it: the
// middle.
constexpr int32_t kPilotGateFraction = 8192;

// A path point (1/256 tile) in 16.16.
SteerVector PathPoint(const NavigationPath& path, int32_t i)
{
    // Shifting by 8 takes 1/256 tile to 1/65536: 640, or 2.5 tiles, becomes 163840.
    return {Wrap(int64_t(path.Points[i].x) << 8), Wrap(int64_t(path.Points[i].y) << 8)};
}

// A leg's length in 1/16 tile.
int32_t LegLength(const SteerVector& from, const SteerVector& to)
{
    // A tile is 65536, so the shift leaves 16 units per tile: a distance of 98304 (1.5 tiles)
    // gives 24. A leg shorter than 1/16 tile counts as 0.
    return ApproxDistance(Subtract(to, from)) >> 12;
}

} // namespace

// One record serves all pilots and the next plan overwrites it. That is why PlanPath copies the
// points it needs, and why nobody may rely on this record between plans.
NavigationPath& GetPilotPathRecord()
{
    static NavigationPath path;
    return path;
}

Pilot::Pilot()
{
    Reset();
}

// Leaves the pilot without a path: path_finished is 1 and the total length 0, a state in which
// ComputePathProgress reports a complete path.
void Pilot::Reset()
{
    pos = vel = local_xaxis = local_yaxis = path_target_pos = SteerVector{};
    // In 16.16 the force limit is 1.5, the speed limit about 0.4 tile per step and the radius
    // about 0.2 tile.
    max_force = 0x18000;
    max_speed = 26214;
    radius = 13107;
    path_total_dist = path_subpath_dist = path_tail_dist = path_last_progress = 0;
    path_stuck_buffer = 0;
    path_total_count = 0;
    path_flags = 0;
    path_buffer_count = 0;
    path_count = 0;
    path_finished = 1;
    is_blocker = 0;
    ignore_blocker = 0;
    escape_stuck_mode = 0;
    tag_id = 0;
    for (int32_t i = 0; i < kPilotBufferSize; ++i) {
        subpath_buffer[i] = SteerVector{};
        subpath_dist[i] = 0;
    }
}

void Pilot::SetPositionAndVelocity(int32_t x, int32_t y, int32_t vx, int32_t vy)
{
    // World units have 12 fraction bits and the pilot 16, hence the factor 16: 4096 (one tile)
    // becomes 65536.
    pos = {Wrap(int64_t(x) * 16), Wrap(int64_t(y) * 16)};
    vel = {Wrap(int64_t(vx) * 16), Wrap(int64_t(vy) * 16)};
}

void Pilot::GetPosition(int32_t& x, int32_t& y) const
{
    // The shift drops the four extra fraction bits, rounding down for negative values too. A value
    // set from world units comes back unchanged as long as it fitted in 32 bits.
    x = pos.x >> 4;
    y = pos.y >> 4;
}

void Pilot::GetVelocity(int32_t& x, int32_t& y) const
{
    x = vel.x >> 4;
    y = vel.y >> 4;
}

// Answers 1 when a path was found, 0 without one or without a creature. The creature's three
// permission flags are replaced by those of this order and stay set after the call.
int32_t Pilot::PlanPathTo(CCreature* creature, const CFixedVector& target, int32_t movementFlags)
{
    if (creature == nullptr) return 0;
    // Cleared first, so that a permission given by an earlier order does not outlast it.
    uint32_t flags =
        creature->Flags & ~(kCreatureIgnoringDoors | kCreatureIgnoringLockedRegion | kCreatureCheckingAllDoors);
    if (movementFlags & kMoveIgnoringDoors) flags |= kCreatureIgnoringDoors;
    if (movementFlags & kMoveIgnoringLockedRegion) flags |= kCreatureIgnoringLockedRegion;
    if (movementFlags & kMoveCheckingAllDoors) flags |= kCreatureCheckingAllDoors;
    creature->Flags = flags;
    // The flags must be stored before this, as the mover is set from the creature.
    SetNavigationMoverFromCreature(*creature);
    // PlanPath searches from pos, so the position has to be set first. Each new order starts from
    // rest.
    SetPositionAndVelocity(creature->Position.x, creature->Position.y, 0, 0);
    uint8_t pathFlags = 0;
    if (movementFlags & kMovePreciseArrival) pathFlags |= kPathPreciseArrival;
    if (movementFlags & kMoveNoArrival) pathFlags |= kPathNoArrival;
    // Either snap flag gives both path flags.
    if (movementFlags & (kMoveSnapToLast | kMoveSnapToLastToo)) pathFlags |= kPathSnapToLast | kPathNoSeparationNearLast;
    return PlanPath(SteerVector{Wrap(int64_t(target.x) * 16), Wrap(int64_t(target.y) * 16)}, pathFlags);
}

// Replaces the current path by one to the creature's own position. The movement flags of 0 also
// take away its three door and region permissions.
void Pilot::Stop(CCreature* creature)
{
    if (creature == nullptr) return;
    PlanPathTo(creature, creature->Position, 0);
    SetPositionAndVelocity(creature->Position.x, creature->Position.y, 0, 0);
}

int32_t Pilot::PlanPath(const SteerVector& target, uint8_t flags)
{
    NavigationPath& path = GetPilotPathRecord();
    // The search works in 1/256 tile, so both ends lose the low 8 bits of their 16.16 values.
    FindNavigationPath(path, pos.x >> 8, pos.y >> 8, target.x >> 8, target.y >> 8, kPilotGateFraction);
    const int32_t n = std::clamp(path.Count, 0, kNavPathMaxPoints);
    // Kept at full precision, because Advance passes it back in to plan the rest of the way.
    path_target_pos = target;
    path_total_dist = path_subpath_dist = path_tail_dist = 0;
    // A new path is not measured against the progress or the stuck bits of the old one.
    path_last_progress = 0;
    path_stuck_buffer = 0;
    if (n > 0) {
        // The count is a byte: a path of 256 points is held as 255, which
        // still tells "more than the buffer".
        path_total_count = uint8_t(std::min(n, 255));
        // With 8 points the buffer holds points 0 to 4, path_subpath_dist covers the four legs
        // between them, and path_tail_dist the three legs from point 4 to point 7.
        path_buffer_count = uint8_t(std::min(n, kPilotBufferSize));
        // The total includes the leg from the pilot to the first point. The other two sums leave
        // it out, as ComputePathProgress measures the current leg afresh.
        int64_t total = LegLength(pos, PathPoint(path, 0));
        for (int32_t i = 0; i + 1 < n; ++i) total += LegLength(PathPoint(path, i), PathPoint(path, i + 1));
        path_total_dist = Wrap(total);
        for (int32_t i = 0; i < path_buffer_count; ++i) subpath_buffer[i] = PathPoint(path, i);
        // The unused end of the buffer holds nothing from an earlier path:
        // it is saved and dumped, and must not depend on the creature's
        // history of paths.
        for (int32_t i = path_buffer_count; i < kPilotBufferSize; ++i) {
            subpath_buffer[i] = SteerVector{};
            subpath_dist[i] = 0;
        }
        int64_t ahead = 0;
        for (int32_t i = 0; i + 1 < path_buffer_count; ++i) {
            subpath_dist[i] = LegLength(subpath_buffer[i], subpath_buffer[i + 1]);
            ahead += subpath_dist[i];
        }
        // No leg follows the last kept point within the buffer, so Advance subtracts nothing
        // there. The index is valid because n > 0 makes the count at least 1.
        subpath_dist[path_buffer_count - 1] = 0;
        path_subpath_dist = Wrap(ahead);
        int64_t tail = 0;
        for (int32_t i = path_buffer_count - 1; i + 1 < n; ++i) tail += LegLength(PathPoint(path, i), PathPoint(path, i + 1));
        path_tail_dist = Wrap(tail);
        path_count = 0;
        path_finished = 0;
    } else {
        // Without a path the pilot counts as finished, with nothing in its buffer to follow.
        path_total_count = 0;
        path_buffer_count = 0;
        path_count = 0;
        path_finished = 1;
    }
    path_flags = flags;
    return n > 0 ? 1 : 0;
}

void Pilot::Advance()
{
    // The leg after the point just passed becomes the current one, measured from pos from now on.
    // It must leave the sum before the index moves, or it would be counted twice.
    path_subpath_dist = Wrap(int64_t(path_subpath_dist) - subpath_dist[path_count]);
    ++path_count;
    // Equal in every state a game reaches; "at or past" also keeps a record
    // from a saved game whose index ran past its buffer inside the buffer.
    if (path_count >= path_buffer_count) PlanPath(path_target_pos, path_flags);
}

// The share of the path covered, 65536 being all of it. With a total of 160 and 40 left it gives
// 65536 - 16384 = 49152. It turns negative when the pilot is further from the end than at
// planning.
int32_t Pilot::ComputePathProgress() const
{
    // Also keeps the division below from a zero total.
    if (path_finished || path_total_dist == 0) return 65536;
    const int64_t left = int64_t(LegLength(pos, CurrentPoint())) + path_subpath_dist + path_tail_dist;
    return Wrap(65536 - (left * 65536) / path_total_dist);
}

int32_t Pilot::StuckShare() const
{
    // Counts the set bits among the latest 15 and scales them to 65536: 5 set bits give 21845. The
    // 16th bit of the history is masked out.
    return (std::popcount(uint32_t(path_stuck_buffer & 0x7FFF)) << 16) / 15;
}

void Pilot::AddContact(const SteerVector& normal, uint16_t flags)
{
    // Contacts beyond the array are dropped. The test for a negative count matters because Read
    // takes the count as stored.
    if (contact_count < 0 || contact_count >= kPilotMaxContacts) return;
    contacts[contact_count].normal = normal;
    contacts[contact_count].flags = flags;
    ++contact_count;
}

void Pilot::SetMoverPermissions(CCreature* creature)
{
    // With a speed limit of 0 the whole step is skipped, so neither the contacts nor the stuck
    // history change.
    if (max_speed == 0 || creature == nullptr) return;
    SetNavigationMoverFromCreature(*creature);
    Update(creature);
}

// One step: sum the forces, turn them along walls, limit the velocity, test the tiles, then record
// progress. The order matters, as each stage works on the result of the one before.
void Pilot::Update(CCreature* creature)
{
    // Emptied before the behaviours run, since they receive this pilot and add the contacts that
    // are handled below.
    contact_count = 0;

    // The weighted behaviours.
    SteerVector F;
    const BehaviourWeight* weights = GetBehaviourWeights();
    for (int32_t i = 0, count = GetBehaviourWeightCount(); i < count; ++i) {
        SteerVector force;
        weights[i].behaviour->GetSteeringForce(force, *this, creature);
        // Each force is limited before its weight is applied, so one behaviour cannot swamp the
        // others by sheer size. The sum is limited again further down.
        F = Add(F, Scale(Truncate(force, max_force), weights[i].weight));
    }

    // Solid contacts, the last recorded first: the force and the velocity
    // lose their part toward each wall they press against and gain a full
    // push along it.
    if (contact_count > 0) {
        SteerVector push;
        for (int32_t i = std::min(contact_count, kPilotMaxContacts) - 1; i >= 0; --i) {
            const SteerVector n = contacts[i].normal;
            // The normal points away from the wall. A contact is skipped when the motion already
            // leaves it by about 0.05 (3276 / 65536) or more.
            if (Dot(Add(F, vel), n) >= 3276) continue;
            // For a wall whose normal is (65536, 0), m and e are 0 and o is 65536: force and
            // velocity lose their x part and keep y.
            const int32_t m = Wrap(65536 - int64_t(Mul(n.x, n.x)));
            const int32_t o = Wrap(65536 - int64_t(Mul(n.y, n.y)));
            const int32_t e = Mul(n.x, n.y);
            F.x = Wrap(int64_t(Mul(m, F.x)) - Mul(e, F.y));
            F.y = Wrap(int64_t(Mul(o, F.y)) - Mul(e, F.x));
            vel.x = Wrap(int64_t(Mul(m, vel.x)) - Mul(e, vel.y));
            vel.y = Wrap(int64_t(Mul(o, vel.y)) - Mul(e, vel.x));
            // The normal turned by a quarter runs along the wall. It is flipped if it opposes the
            // present motion, so the push does not send the creature back.
            SteerVector s{Wrap(-int64_t(n.y)), n.x};
            if (Dot(Add(F, vel), s) < 0) s = Negate(s);
            // Summed apart from F, so that the push along one wall does not affect the test of the
            // next.
            push = Add(push, Scale(s, max_force));
        }
        F = Add(F, push);
    }

    // Unit mass: the force is the change of velocity.
    F = Truncate(F, max_force);
    vel = Truncate(Add(vel, F), max_speed);
    SteerVector N = Add(pos, vel);

    // When the last point is nearer than this step would reach, the pilot lands on it and stops
    // instead of overshooting. The tile test below still applies to that step.
    if ((path_flags & kPathSnapToLast) && IsOnLastSubPath() &&
        ApproxDistance(Subtract(CurrentPoint(), pos)) < ApproxDistance(vel)) {
        N = CurrentPoint();
        vel = SteerVector{};
    }

    // The tiles: a step into a tile the mover may not enter becomes a slide
    // along one axis, or a sidestep, or no step at all.
    const int32_t ax = pos.x >> 16, ay = pos.y >> 16;
    // At the default speed limit a step is at most about 0.4 tile, so each index changes by one at
    // most.
    const int32_t bx = N.x >> 16, by = N.y >> 16;
    // Whether a tile may be entered depends on the shape of the tile being left as well.
    const uint8_t from = GetTileShapeAt(ax, ay);
    auto passable = [from](int32_t x, int32_t y) { return IsNavigationCellPassable(from, GetTileShapeAt(x, y)) != 0; };
    if (passable(bx, by)) {
        pos = N;
    } else if (passable(bx, ay)) {
        // Going from tile (3, 5) to a blocked (4, 6) with (4, 5) open, only x advances. The y
        // velocity is dropped so that it does not carry into the next step.
        pos.x = N.x;
        vel.y = 0;
    } else if (passable(ax, by)) {
        pos.y = N.y;
        vel.x = 0;
    } else {
        // Both slides failed, so the step is turned by a quarter, one way and then the other. With
        // dx 1 and dy 0 the tiles tried are (ax, ay + 1) and (ax, ay - 1).
        const int32_t dx = bx - ax, dy = by - ay;
        const SteerVector v = Subtract(N, pos);
        if (passable(ax - dy, ay + dx))
            pos = Add(pos, SteerVector{Wrap(-int64_t(v.y)), v.x});
        else if (passable(ax + dy, ay - dx))
            pos = Add(pos, SteerVector{v.y, Wrap(-int64_t(v.x))});
        else
            path_stuck_buffer = uint16_t((path_stuck_buffer << 1) | 1);
    }

    // Taken after the tile test, so the axes follow the velocity that a slide has left.
    local_xaxis = Normalise(vel);
    local_yaxis = Perpendicular(local_xaxis);

    const int32_t progress = ComputePathProgress();
    // Equal progress also sets the bit, so standing still counts as stuck. A step blocked on all
    // sides has already shifted in a bit above and adds a second one here.
    path_stuck_buffer = uint16_t((path_stuck_buffer << 1) | (progress <= path_last_progress ? 1 : 0));
    path_last_progress = progress;
}

// Logs the state field by field; the contact list is not among it.
void Pilot::Dump() const
{
    LogMessage("    Pilot Navigation:\n");
    LogMessage("      pos (%d, %d)\n", pos.x, pos.y);
    LogMessage("      vel (%d, %d)\n", vel.x, vel.y);
    LogMessage("      local_xaxis (%d, %d)\n", local_xaxis.x, local_xaxis.y);
    LogMessage("      local_yaxis (%d, %d)\n", local_yaxis.x, local_yaxis.y);
    LogMessage("      path_target_pos (%d, %d)\n", path_target_pos.x, path_target_pos.y);
    LogMessage("      projection_vector (%d, %d)\n", projection_vector.x, projection_vector.y);
    // One line, written whole: the world log takes a line per call.
    char line[256];
    // used is the offset at which the next piece is appended, and the size passed shrinks with it.
    int used = FormatLogLine(line, sizeof line, "      subpath_buffer: ");
    for (const SteerVector& point : subpath_buffer)
        used += FormatLogLine(line + used, sizeof line - size_t(used), "(%d, %d) ", point.x, point.y);
    // Five points of two 11-character values fit the line.
    LogMessage("%s\n", line);
    LogMessage("      radius %d\n", int32_t(radius));
    LogMessage("      max_force %d\n", max_force);
    LogMessage("      max_speed %d\n", max_speed);
    used = FormatLogLine(line, sizeof line, "      subpath_dist: ");
    for (int32_t dist : subpath_dist) used += FormatLogLine(line + used, sizeof line - size_t(used), "%d ", dist);
    LogMessage("%s\n", line);
    LogMessage("      path_total_dist %d\n", path_total_dist);
    LogMessage("      path_subpath_dist %d\n", path_subpath_dist);
    LogMessage("      path_tail_dist %d\n", path_tail_dist);
    LogMessage("      path_last_progress %d\n", path_last_progress);
    LogMessage("      path_stuck_buffer %d\n", int32_t(path_stuck_buffer));
    LogMessage("      path_total_count %d\n", int32_t(path_total_count));
    LogMessage("      path_flags %d\n", int32_t(path_flags));
    LogMessage("      path_buffer_count %d\n", int32_t(path_buffer_count));
    LogMessage("      path_count %d\n", int32_t(path_count));
    LogMessage("      path_finished %d\n", int32_t(path_finished));
    LogMessage("      is_blocker %d\n", int32_t(is_blocker));
    LogMessage("      ignore_blocker %d\n", int32_t(ignore_blocker));
    LogMessage("      escape_stuck_mode %d\n", int32_t(escape_stuck_mode));
    LogMessage("      tag_id %d\n", int32_t(tag_id));
}

// The order and widths here are the record's format. A change must be made in Read as well, and
// kPilotRecordSize must agree.
void Pilot::Write(ByteWriter& out) const
{
    out.U32(0);   // the contact list's address
    out.U32(0);   // the contact count's address
    // The whole array is written whatever contact_count says, which keeps the record at a fixed
    // size.
    for (const PilotContact& contact : contacts) {
        out.I32(contact.normal.x);
        out.I32(contact.normal.y);
        out.U16(contact.flags);
    }
    out.I32(contact_count);
    for (const SteerVector* v : {&pos, &vel, &local_xaxis, &local_yaxis, &path_target_pos, &projection_vector}) {
        out.I32(v->x);
        out.I32(v->y);
    }
    for (const SteerVector& point : subpath_buffer) {
        out.I32(point.x);
        out.I32(point.y);
    }
    out.U16(radius);
    out.I32(max_force);
    out.I32(max_speed);
    for (int32_t dist : subpath_dist) out.I32(dist);
    out.I32(path_total_dist);
    out.I32(path_subpath_dist);
    out.I32(path_tail_dist);
    out.I32(path_last_progress);
    out.U16(path_stuck_buffer);
    out.U8(path_total_count);
    out.U8(path_flags);
    // Bits 0-2 hold the buffer count, 3-5 the index, 6 finished and 7 blocker. Count 5 with index
    // 2 and both flags clear gives 5 + 16 = 21.
    out.U8(uint8_t((path_buffer_count & 7) | ((path_count & 7) << 3) | ((path_finished & 1) << 6) |
                   ((is_blocker & 1) << 7)));
    out.U8(uint8_t((ignore_blocker & 1) | ((escape_stuck_mode & 1) << 1)));
    out.U16(tag_id);
}

// Answers false on a short or impossible record and then leaves this pilot as it was.
bool Pilot::Read(ByteReader& in)
{
    // Checked once for the whole record, before anything is taken from the reader.
    if (in.Remaining() < size_t(kPilotRecordSize)) {
        LogMessage("Pilot::Read: the record is short (%d of %d bytes)\n", int32_t(in.Remaining()), kPilotRecordSize);
        in.Fail();
        return false;
    }
    // Filled apart and copied over only after the last check, so a rejected record never leaves a
    // half-read pilot.
    Pilot p;
    in.U32();
    in.U32();
    for (PilotContact& contact : p.contacts) {
        contact.normal.x = in.I32();
        contact.normal.y = in.I32();
        contact.flags = in.U16();
    }
    p.contact_count = in.I32();
    for (SteerVector* v : {&p.pos, &p.vel, &p.local_xaxis, &p.local_yaxis, &p.path_target_pos, &p.projection_vector}) {
        v->x = in.I32();
        v->y = in.I32();
    }
    for (SteerVector& point : p.subpath_buffer) {
        point.x = in.I32();
        point.y = in.I32();
    }
    p.radius = in.U16();
    p.max_force = in.I32();
    p.max_speed = in.I32();
    for (int32_t& dist : p.subpath_dist) dist = in.I32();
    p.path_total_dist = in.I32();
    p.path_subpath_dist = in.I32();
    p.path_tail_dist = in.I32();
    p.path_last_progress = in.I32();
    p.path_stuck_buffer = in.U16();
    p.path_total_count = in.U8();
    p.path_flags = in.U8();
    const uint8_t bits = in.U8();
    p.path_buffer_count = bits & 7;
    p.path_count = (bits >> 3) & 7;
    p.path_finished = (bits >> 6) & 1;
    p.is_blocker = (bits >> 7) & 1;
    const uint8_t more = in.U8();
    p.ignore_blocker = more & 1;
    p.escape_stuck_mode = (more >> 1) & 1;
    p.tag_id = in.U16();
    // Three bits can hold up to 7, more than the buffer has room for. An index past the count but
    // inside the buffer, such as 4 with a count of 3, is accepted, and Advance copes with it by
    // planning anew.
    if (p.path_buffer_count > kPilotBufferSize || p.path_count >= kPilotBufferSize) {
        LogMessage("Pilot::Read: buffer count %d or index %d lies outside the five-point buffer\n",
                   int32_t(p.path_buffer_count), int32_t(p.path_count));
        return false;
    }
    *this = p;
    return true;
}
