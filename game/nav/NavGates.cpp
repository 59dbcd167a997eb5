// Gate routes: the edges a mover passes along a route, narrowed to a usable
// width around the taut path, with one point placed across each gate. The
// pilot walks through these points instead of hugging corners. Positions in
// 1/256 tile; directions are scaled to 1/16384 tile (x 64) for the
// narrowing, with 64-bit squares and roots.
#include "game/nav/NavigationSystemMap.h"

#include <algorithm>

#include "game/nav/NavMath.h"

namespace {

// Places x against the wedge with apex a whose arms run through l and r: -1 beyond the l arm, 1
// beyond the r arm, 0 between them or on an arm. With a at the origin, l = (1, -1) and r = (1, 1),
// the point (1, -2) gives -1, (1, 2) gives 1 and (1, 0) gives 0.
int GateSide(int64_t xx, int64_t xy, int64_t ax, int64_t ay, int64_t lx, int64_t ly, int64_t rx, int64_t ry)
{
    if (NavCross(lx - ax, ly - ay, xx - ax, xy - ay) < 0) return -1;
    if (NavCross(rx - ax, ry - ay, xx - ax, xy - ay) > 0) return 1;
    return 0;
}

int64_t Magnitude(int64_t v) { return v < 0 ? -v : v; }
int64_t WithSign(int64_t magnitude, int64_t sign) { return sign < 0 ? -magnitude : magnitude; }

// The bounds may come in either order, because a gate can run in any direction, and both count as
// inside.
bool Within(int64_t v, int64_t a, int64_t b) { return v >= std::min(a, b) && v <= std::max(a, b); }

} // namespace

// Keeps the end named by Side (0 First, 1 Second) and pulls the other end toward it until width -
// 256 is left, for widths of whole tiles. A gate from x = 0 to 1024 with width 512 and Side 0 ends
// as 0 to 256; width 256 collapses it onto the kept end. A gate already shorter than width stays
// as it is.
void NavigationSystemMap::NarrowGateFromEnd(RouteGate& gate, int32_t width)
{
    if (ApproxDistance(gate.SecondX - gate.FirstX, gate.SecondY - gate.FirstY) < width) return;
    const bool keepFirst = gate.Side == 0;
    const int64_t kx = keepFirst ? gate.FirstX : gate.SecondX;
    const int64_t ky = keepFirst ? gate.FirstY : gate.SecondY;
    const int64_t mx = keepFirst ? gate.SecondX : gate.FirstX;
    const int64_t my = keepFirst ? gate.SecondY : gate.FirstY;
    const int64_t dx = (mx - kx) * 64;
    const int64_t dy = (my - ky) * 64;
    // The root of squares shifted down by 14 is the length / 128, and << 13 turns that into the
    // length * 64. The quotients below are therefore a direction one tile (256) long, which k
    // multiplies.
    int64_t len = static_cast<int64_t>(IntSqrt64(static_cast<uint64_t>(((dx * dx) >> 14) + ((dy * dy) >> 14)))) << 13;
    // Ends that nearly coincide lose their squares in the shift and give a root of 0; 1 keeps the
    // divisions defined.
    if (len == 0) len = 1;
    const int64_t k = (width >> 8) - 1;
    const int64_t nx = kx + WithSign((Magnitude(dx) << 14) / len, dx) * k;
    const int64_t ny = ky + WithSign((Magnitude(dy) << 14) / len, dy) * k;
    if (keepFirst) {
        gate.SecondX = static_cast<int32_t>(nx);
        gate.SecondY = static_cast<int32_t>(ny);
    } else {
        gate.FirstX = static_cast<int32_t>(nx);
        gate.FirstY = static_cast<int32_t>(ny);
    }
}

// Expects the crossing to be filled in. With both ends nearer to it than half the width the gate
// stays whole; with one end near, the gate is narrowed from that end; otherwise both ends move in.
// The middle cases overwrite Side, so a caller that needs its own value must set it again
// afterwards.
void NavigationSystemMap::NarrowGateAroundCrossing(RouteGate& gate, int32_t width)
{
    const int32_t f = ApproxDistance(gate.FirstX - gate.CrossingX, gate.FirstY - gate.CrossingY);
    const int32_t m = ApproxDistance(gate.SecondX - gate.CrossingX, gate.SecondY - gate.CrossingY);
    if (f < width / 2 && m < width / 2) return;
    if (f < (width + 2) / 2) {
        gate.Side = 0;
        NarrowGateFromEnd(gate, width);
        return;
    }
    if (m < (width + 2) / 2) {
        gate.Side = 1;
        NarrowGateFromEnd(gate, width);
        return;
    }
    // Both ends are far from the crossing: keep width / 512 tiles of the
    // gate on each side of it.
    const int64_t dx = (int64_t{gate.SecondX} - gate.FirstX) * 64;
    const int64_t dy = (int64_t{gate.SecondY} - gate.FirstY) * 64;
    const int64_t o = static_cast<int64_t>(IntSqrt64(static_cast<uint64_t>(((dy * dy) >> 14) + ((dx * dx) >> 14))));
    const int64_t r = o * 128;
    // A direction one tile long again, through 1/16384 and then >> 6. For a gate from x = 0 to
    // 4096 crossed at 2048 with width 1024, ux is 256 and k is 2, so the ends become 1536 and
    // 2560.
    const int64_t ux = r == 0 ? 0 : WithSign((Magnitude(dx) << 14) / r, dx) >> 6;
    const int64_t uy = r == 0 ? 0 : WithSign((Magnitude(dy) << 14) / r, dy) >> 6;
    const int64_t k = width >> 9;
    const int64_t fx = gate.CrossingX - ux * k;
    const int64_t fy = gate.CrossingY - uy * k;
    // An end moves just when its new place is still on the gate, so narrowing cannot lengthen it.
    // The test for the second end already sees the moved first one.
    if (Within(fx, gate.FirstX, gate.SecondX) && Within(fy, gate.FirstY, gate.SecondY)) {
        gate.FirstX = static_cast<int32_t>(fx);
        gate.FirstY = static_cast<int32_t>(fy);
    }
    const int64_t sx = gate.CrossingX + ux * k;
    const int64_t sy = gate.CrossingY + uy * k;
    if (Within(sx, gate.FirstX, gate.SecondX) && Within(sy, gate.FirstY, gate.SecondY)) {
        gate.SecondX = static_cast<int32_t>(sx);
        gate.SecondY = static_cast<int32_t>(sy);
    }
}

// Intersects the gate with the line through p and q by solving for t, the share of the way from
// First to Second in 1/16384. A gate from (0, 0) to (0, 1024) and the points (-256, 512) and (256,
// 512) give t = 8192 and the crossing (0, 512). The line is not cut off at p or q; the gate alone
// bounds the answer. cx and cy are written on success only.
bool NavigationSystemMap::FindGateCrossing(const RouteGate& gate, int32_t px, int32_t py, int32_t qx, int32_t qy,
                                           int32_t& cx, int32_t& cy)
{
    const int64_t ex = (int64_t{gate.SecondX} - gate.FirstX) * 64;
    const int64_t ey = (int64_t{gate.SecondY} - gate.FirstY) * 64;
    const int64_t lx = (int64_t{px} - qx) * 64;
    const int64_t ly = (int64_t{py} - qy) * 64;
    const int64_t m = (ey * lx) >> 14;
    const int64_t r = (ex * ly) >> 14;
    const int64_t num = ((ly * ((int64_t{gate.FirstX} - px) * 64)) >> 14) - ((lx * ((int64_t{gate.FirstY} - py) * 64)) >> 14);
    // Equal products mean that the line is parallel to the gate or that p equals q; there is no
    // single crossing, and the division below would be by zero.
    if (m == r) return false;
    const int64_t den = num < 0 ? r - m : m - r;
    const int64_t t = (Magnitude(num) << 14) / den;
    if (t < -16384 || t > 16384) return false;
    const int64_t x = gate.FirstX + (((t * ex) >> 14) >> 6);
    const int64_t y = gate.FirstY + (((t * ey) >> 14) >> 6);
    if (!Within(x, gate.FirstX, gate.SecondX) || !Within(y, gate.FirstY, gate.SecondY)) return false;
    cx = static_cast<int32_t>(x);
    cy = static_cast<int32_t>(y);
    return true;
}

// A position outside the mesh is located as -1, which leaves the route empty with Count 0.
void NavigationSystemMap::BuildGateRoute(GateRoute& gates, int32_t sx, int32_t sy, int32_t gx, int32_t gy,
                                         int32_t width)
{
    BuildGateRouteBetween(gates, sx, sy, gx, gy, FindTriangleAt(sx, sy), FindTriangleAt(gx, gy), width);
}

void NavigationSystemMap::BuildGateRouteBetween(GateRoute& gates, int32_t sx, int32_t sy, int32_t gx, int32_t gy,
                                                int32_t startTriangle, int32_t goalTriangle, int32_t width)
{
    // Reset before the early return below, so that a failed question leaves no gates or route
    // length from the one before.
    gates.Count = 0;
    gates.StartX = sx;
    gates.StartY = sy;
    gates.GoalX = gx;
    gates.GoalY = gy;
    m_cachedRouteLength = -1;
    SetSearchPositions(sx, sy, gx, gy);
    if (startTriangle < 0 || goalTriangle < 0) return;
    // As the kept triangle routes: only searches of size class 0 read
    // nothing that region fills change.
    const bool keeping = m_keepingRoutes && m_cachedSizeClass == 0 && !m_keptGates.empty();
    if (!keeping) {
        m_cachedRouteLength = FindBestTriangleRoute(startTriangle, goalTriangle);
        // The forward route's taut path and gate ends were made while
        // choosing (the last funnel pass run); the backward one's are made
        // again, reading from the start.
        if (m_cachedRouteLength >= 0)
            BuildRouteGates(gates, sx, sy, gx, gy, m_forwardRoute.data(), m_cachedRouteLength, width,
                            m_routeIsForward);
        return;
    }
    if (m_keptGatesVersion != m_meshVersion) {
        DropKeptGates();
        m_keptGatesVersion = m_meshVersion;
    }
    const NavigationMover& mover = g_NavigationMover;
    // Fields may overlap in the hash, and the two triangles are not in it at all; the full
    // comparison in the probe loop decides whether an entry matches.
    uint32_t hash = uint32_t(sx) * 0x9E3779B1u;
    hash = (hash ^ uint32_t(sy)) * 0x85EBCA77u;
    hash = (hash ^ uint32_t(gx)) * 0xC2B2AE3Du;
    hash = (hash ^ uint32_t(gy)) * 0x27D4EB2Fu;
    hash = (hash ^ uint32_t(width) ^ (uint32_t(mover.Player) << 24) ^ (uint32_t(mover.IgnoringDoors) << 27) ^
            (uint32_t(mover.IgnoringLockedRegion) << 28) ^ (uint32_t(mover.MayEnterClass3) << 29) ^
            (uint32_t(mover.CheckingAllDoors) << 30) ^ (uint32_t(mover.MayEnterClass1) << 31)) *
           0x9E3779B1u;
    const uint32_t mask = uint32_t(m_keptGates.size()) - 1;
    uint32_t slot = (hash ^ (hash >> 16)) & mask;
    for (;; slot = (slot + 1) & mask) {
        const KeptGates& kept = m_keptGates[slot];
        // A slot of an older generation counts as empty. Entries are not removed singly, so the
        // first empty slot proves that the question is new, and it is also where the answer will
        // be stored.
        if (kept.Generation != m_keptGatesGeneration) break;
        if (kept.StartX == sx && kept.StartY == sy && kept.GoalX == gx && kept.GoalY == gy &&
            kept.StartTriangle == startTriangle && kept.GoalTriangle == goalTriangle && kept.Width == width &&
            kept.Mover == mover) {
            ++m_stats.GateRoutesReused;
            // The triangle searches the first answer made are answered too.
            m_stats.TriangleRoutesReused += uint64_t(kept.Searches);
            // The route is restored along with the gates, so that m_cachedRouteLength and
            // m_forwardRoute read as they do after a search. A kept failure has Last = -1 and no
            // entries to copy.
            m_cachedRouteLength = kept.Last;
            if (kept.Last >= 0) {
                const auto route = m_keptGateRouteStore.begin() + kept.RouteOffset;
                std::copy(route, route + kept.Last + 1, m_forwardRoute.begin());
            }
            const auto from = m_keptGateStore.begin() + kept.GateOffset;
            std::copy(from, from + kept.GateCount, gates.Gates);
            gates.Count = kept.GateCount;
            return;
        }
    }
    const uint64_t searchesBefore = m_stats.TriangleSearches + m_stats.TriangleRoutesReused;
    m_cachedRouteLength = FindBestTriangleRoute(startTriangle, goalTriangle);
    if (m_cachedRouteLength >= 0)
        BuildRouteGates(gates, sx, sy, gx, gy, m_forwardRoute.data(), m_cachedRouteLength, width, m_routeIsForward);
    const int32_t routeEntries = m_cachedRouteLength + 1;
    const int32_t gateStoreSize = int32_t(m_keptGateStore.size());
    const int32_t routeStoreSize = int32_t(m_keptGateRouteStore.size());
    // An answer larger than a whole store is returned without being kept.
    if (routeEntries > routeStoreSize || gates.Count > gateStoreSize) return;
    // A table at most half full keeps its probes short.
    if (m_keptGatesCount >= int32_t(m_keptGates.size() / 2) ||
        m_keptGateRouteStoreUsed + routeEntries > routeStoreSize || m_keptGateStoreUsed + gates.Count > gateStoreSize) {
        // Dropping empties the table, so the entry must go back to its home slot; left further
        // along the old probe, it would be hidden behind an empty slot.
        DropKeptGates();
        slot = (hash ^ (hash >> 16)) & mask;
    }
    KeptGates& kept = m_keptGates[slot];
    kept.StartX = sx;
    kept.StartY = sy;
    kept.GoalX = gx;
    kept.GoalY = gy;
    kept.StartTriangle = startTriangle;
    kept.GoalTriangle = goalTriangle;
    kept.Width = width;
    kept.Mover = mover;
    kept.Generation = m_keptGatesGeneration;
    kept.Last = m_cachedRouteLength;
    kept.Searches = int32_t(m_stats.TriangleSearches + m_stats.TriangleRoutesReused - searchesBefore);
    kept.RouteOffset = m_keptGateRouteStoreUsed;
    kept.GateOffset = m_keptGateStoreUsed;
    kept.GateCount = gates.Count;
    if (routeEntries > 0)
        std::copy(m_forwardRoute.begin(), m_forwardRoute.begin() + routeEntries,
                  m_keptGateRouteStore.begin() + m_keptGateRouteStoreUsed);
    std::copy(gates.Gates, gates.Gates + gates.Count, m_keptGateStore.begin() + m_keptGateStoreUsed);
    m_keptGateRouteStoreUsed += routeEntries;
    m_keptGateStoreUsed += gates.Count;
    ++m_keptGatesCount;
}

// Raising the generation makes the filled slots stale at once, without touching them.
void NavigationSystemMap::DropKeptGates()
{
    m_keptGatesCount = 0;
    m_keptGateStoreUsed = 0;
    m_keptGateRouteStoreUsed = 0;
    if (++m_keptGatesGeneration == 0) {
        // Every generation number has been used: empty the slots for real.
        std::fill(m_keptGates.begin(), m_keptGates.end(), KeptGates{});
        m_keptGatesGeneration = 1;
    }
}

// The gates of the route t[0..last], guided by the taut path P0, P1, ...
// (the last is the goal). A gate is dropped when the next gate lies wholly
// inside the wedges seen from both ends of the last kept gate through it; a
// kept gate is narrowed around where the guide path crosses it. At most 255
// gates are kept, then the goal's.
void NavigationSystemMap::BuildRouteGates(GateRoute& gates, int32_t sx, int32_t sy, int32_t gx, int32_t gy,
                                          const int32_t* route, int32_t last, int32_t width, bool guideMade)
{
    int64_t length = 0;
    const NavigationPath& guidePath = guideMade ? m_scratchForward : m_scratchGuide;
    const int32_t guideCount =
        guideMade ? m_scratchForward.Count : RouteToPath(sx, sy, gx, gy, route, last, m_scratchGuide, length);
    const NavPathPoint* guide = guidePath.Points;
    // The funnel pass left each gate's ends in m_gateEnds, two a gate.
    const NavPathPoint* ends = m_gateEnds.data();
    const int32_t lastGuide = guideCount - 1;
    int32_t i = 0;
    int32_t vx = sx, vy = sy;
    gates.Count = 0;
    // Both ends sit on the goal, so a point placed at any fraction of this gate is the goal.
    auto addFinal = [&]() {
        RouteGate& g = gates.Gates[gates.Count++];
        g = RouteGate{};
        g.FirstX = g.SecondX = gx;
        g.FirstY = g.SecondY = gy;
        g.Side = 0;
    };
    if (last == 0) {
        addFinal();
        return;
    }
    int32_t ax = sx, ay = sy, bx = sx, by = sy;
    int32_t lx = ends[0].x, ly = ends[0].y, rx = ends[1].x, ry = ends[1].y;
    // l and r hold gate k - 1, which is judged against gate k; after the last real gate the goal
    // stands in for the next one. The count limit leaves a place for the final entry.
    for (int32_t k = 1; k <= last && gates.Count < kNavMaxGates - 1; ++k) {
        int32_t nlx = gx, nly = gy, nrx = gx, nry = gy;
        if (k < last) {
            nlx = ends[2 * k].x;
            nly = ends[2 * k].y;
            nrx = ends[2 * k + 1].x;
            nry = ends[2 * k + 1].y;
        }
        const bool keep = GateSide(nlx, nly, ax, ay, lx, ly, rx, ry) != 0 ||
                          GateSide(nrx, nry, ax, ay, lx, ly, rx, ry) != 0 ||
                          GateSide(nlx, nly, bx, by, lx, ly, rx, ry) != 0 ||
                          GateSide(nrx, nry, bx, by, lx, ly, rx, ry) != 0;
        if (keep) {
            RouteGate& g = gates.Gates[gates.Count];
            g = RouteGate{};
            g.FirstX = lx;
            g.FirstY = ly;
            g.SecondX = rx;
            g.SecondY = ry;
            // d measures the gate's ends from guide point i and e from the point after it. When
            // the next point is as near or nearer, the guide moves on one step, so that v and
            // guide[i] are the ends of the leg being followed. At the last point e equals d and
            // nothing moves.
            const int32_t d0 = ApproxDistance(lx - guide[i].x, ly - guide[i].y);
            const int32_t d1 = ApproxDistance(rx - guide[i].x, ry - guide[i].y);
            int32_t e0 = d0, e1 = d1;
            if (i != lastGuide) {
                e0 = ApproxDistance(lx - guide[i + 1].x, ly - guide[i + 1].y);
                e1 = ApproxDistance(rx - guide[i + 1].x, ry - guide[i + 1].y);
            }
            int32_t distance;
            int32_t side;
            if (std::min(d0, d1) < std::min(e0, e1)) {
                side = d1 <= d0 ? 1 : 0;
                distance = std::min(d0, d1);
            } else {
                side = e1 <= e0 ? 1 : 0;
                distance = std::min(e0, e1);
                if (i != lastGuide) {
                    vx = guide[i].x;
                    vy = guide[i].y;
                    ++i;
                }
            }
            g.Side = side;
            if (distance < 256) {
                // The path passes within a tile of the gate's end.
                NarrowGateFromEnd(g, width);
            } else {
                int32_t cx, cy;
                // The gate may be crossed by the current leg or by the one after it; in the second
                // case the guide moves on as well. With no crossing found, the gate is narrowed
                // from its nearer end.
                bool found = FindGateCrossing(g, vx, vy, guide[i].x, guide[i].y, cx, cy);
                if (!found && i != lastGuide) {
                    found = FindGateCrossing(g, guide[i].x, guide[i].y, guide[i + 1].x, guide[i + 1].y, cx, cy);
                    if (found) {
                        vx = guide[i].x;
                        vy = guide[i].y;
                        ++i;
                    }
                }
                if (found) {
                    g.CrossingX = cx;
                    g.CrossingY = cy;
                    NarrowGateAroundCrossing(g, width);
                } else {
                    NarrowGateFromEnd(g, width);
                }
            }
            // Restores the end nearer the guide, which NarrowGateAroundCrossing may have replaced.
            g.Side = side;
            // The narrowed ends become the two apexes for judging the gates that follow.
            ax = g.FirstX;
            ay = g.FirstY;
            bx = g.SecondX;
            by = g.SecondY;
            ++gates.Count;
        }
        lx = nlx;
        ly = nly;
        rx = nrx;
        ry = nry;
    }
    addFinal();
}

// Puts one point on each gate, fraction / 16384 of the way from the end named by Side. On a gate
// from x = 0 to 1024, a fraction of 4096 gives 256 for Side 0 and 768 for Side 1. The last entry
// is set apart as the exact goal, and an empty route gives an empty path.
void NavigationSystemMap::GateRouteToPath(const GateRoute& gates, NavigationPath& path, int32_t fraction)
{
    const int64_t q = std::clamp(fraction, 0, 16383);
    path.StartX = gates.StartX;
    path.StartY = gates.StartY;
    path.GoalX = gates.GoalX;
    path.GoalY = gates.GoalY;
    path.Count = gates.Count;
    for (int32_t k = 0; k + 1 < gates.Count; ++k) {
        const RouteGate& g = gates.Gates[k];
        const int64_t dx = int64_t{g.SecondX} - g.FirstX;
        const int64_t dy = int64_t{g.SecondY} - g.FirstY;
        if (g.Side == 0) {
            path.Points[k].x = static_cast<int32_t>(g.FirstX + ((dx * q) >> 14));
            path.Points[k].y = static_cast<int32_t>(g.FirstY + ((dy * q) >> 14));
        } else {
            path.Points[k].x = static_cast<int32_t>(g.SecondX - ((dx * q) >> 14));
            path.Points[k].y = static_cast<int32_t>(g.SecondY - ((dy * q) >> 14));
        }
    }
    if (gates.Count > 0) path.Points[gates.Count - 1] = NavPathPoint{gates.GoalX, gates.GoalY};
}
