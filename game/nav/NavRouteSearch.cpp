// Route search: a greedy best-first search over triangles from each end
// (the shorter taut path wins), the funnel pass that pulls a route taut, and
// the route cache.
#include "game/nav/NavigationSystemMap.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <iterator>

#include "game/nav/NavMath.h"

namespace {

// Which side of the wedge from apex A through the gate (L, R) the point X
// lies on: -1 beyond L, +1 beyond R, 0 inside.
int GateSide(int64_t xx, int64_t xy, int64_t ax, int64_t ay, int64_t lx, int64_t ly, int64_t rx, int64_t ry)
{
    if (NavCross(lx - ax, ly - ay, xx - ax, xy - ay) < 0) return -1;
    if (NavCross(rx - ax, ry - ay, xx - ax, xy - ay) > 0) return 1;
    return 0;
}

// The masks that select, from a triangle's six width bits, everything but
// the bits of the edge it is left through.
constexpr uint8_t kLeaveMask[3] = {60, 51, 15};

} // namespace

int FindNavigationPath(NavigationPath& path, int32_t sx, int32_t sy, int32_t gx, int32_t gy, int32_t mode)
{
    NavigationSystemMap* map = GetCurrentNavigationMap();
    if (map == nullptr) {
        path.StartX = sx;
        path.StartY = sy;
        path.GoalX = gx;
        path.GoalY = gy;
        path.Count = 0;
        return 0;
    }
    return map->FindNavigationPath(path, sx, sy, gx, gy, mode);
}

int IsNavigationRouteAvailable(int32_t sx, int32_t sy, int32_t gx, int32_t gy)
{
    NavigationSystemMap* map = GetCurrentNavigationMap();
    return map ? map->IsRouteAvailable(sx, sy, gx, gy) : 0;
}

void NavigationSystemMap::SetSearchPositions(int32_t sx, int32_t sy, int32_t gx, int32_t gy)
{
    m_searchStartX = sx;
    m_searchStartY = sy;
    m_searchGoalX = gx;
    m_searchGoalY = gy;
}

int NavigationSystemMap::FindNavigationPath(NavigationPath& path, int32_t sx, int32_t sy, int32_t gx, int32_t gy,
                                            int32_t mode)
{
    path.StartX = sx;
    path.StartY = sy;
    path.GoalX = gx;
    path.GoalY = gy;
    path.Count = 0;
    if (!m_opened) return 0;
    // Every search in this system is made for size class 0.
    const int32_t sizeClass = 0;
    if (mode == kNavRouteMode && !m_mapChanged && sx == m_cachedStartX && sy == m_cachedStartY &&
        gx == m_cachedGoalX && gy == m_cachedGoalY && sizeClass == m_cachedSizeClass &&
        g_NavigationMover == m_cachedMover) {
        ++m_stats.CacheHits;
        if (m_cachedRouteLength != -1) {
            int64_t length = 0;
            path.Count = RouteToPath(sx, sy, gx, gy, m_forwardRoute.data(), m_cachedRouteLength, path, length);
        }
        return path.Count > 0 ? 1 : 0;
    }
    ++m_stats.RouteSearches;
    m_mapChanged = 0;
    m_cachedSizeClass = sizeClass;
    m_cachedStartX = sx;
    m_cachedStartY = sy;
    m_cachedGoalX = gx;
    m_cachedGoalY = gy;
    m_cachedMover = g_NavigationMover;
    m_cachedRouteLength = -1;
    SetSearchPositions(sx, sy, gx, gy);
    const int32_t startTriangle = FindTriangleAt(sx, sy);
    const int32_t goalTriangle = FindTriangleAt(gx, gy);
    if (startTriangle < 0 || goalTriangle < 0) return 0;
    if (!AreTrianglesInSameRegion(startTriangle, goalTriangle)) return 0;
    if (mode == kNavRouteMode) {
        m_cachedRouteLength = FindBestTriangleRoute(startTriangle, goalTriangle);
        if (m_cachedRouteLength != -1 && m_routeIsForward) {
            // The forward route's taut path was made while choosing.
            path.Count = m_scratchForward.Count;
            std::copy(m_scratchForward.Points, m_scratchForward.Points + path.Count, path.Points);
        } else if (m_cachedRouteLength != -1) {
            int64_t length = 0;
            path.Count = RouteToPath(sx, sy, gx, gy, m_forwardRoute.data(), m_cachedRouteLength, path, length);
        }
    } else {
        // The end triangles found above: finding them again gives the same.
        BuildGateRouteBetween(m_gateRoute, sx, sy, gx, gy, startTriangle, goalTriangle, 4096);
        GateRouteToPath(m_gateRoute, path, mode);
    }
    return path.Count > 0 ? 1 : 0;
}

int NavigationSystemMap::IsRouteAvailable(int32_t sx, int32_t sy, int32_t gx, int32_t gy)
{
    if (!m_opened) return 0;
    const int32_t sizeClass = 0;
    if (!m_mapChanged && sx == m_cachedStartX && sy == m_cachedStartY && gx == m_cachedGoalX && gy == m_cachedGoalY &&
        sizeClass == m_cachedSizeClass && g_NavigationMover == m_cachedMover) {
        // A kept route always gives a path (its last point is the goal).
        ++m_stats.CacheHits;
        return m_cachedRouteLength != -1 ? 1 : 0;
    }
    ++m_stats.RouteSearches;
    // The full search leaves these positions behind too.
    SetSearchPositions(sx, sy, gx, gy);
    const int32_t startTriangle = FindTriangleAt(sx, sy);
    const int32_t goalTriangle = FindTriangleAt(gx, gy);
    if (startTriangle < 0 || goalTriangle < 0) return 0;
    if (!AreTrianglesInSameRegion(startTriangle, goalTriangle)) return 0;
    // The forward search, into the backward route's array: the forward one
    // may be the cache's.
    return SearchTriangleRoute(goalTriangle, startTriangle, false, m_backwardRoute) >= 0 ? 1 : 0;
}

// --- The open list ------------------------------------------------------------
// A binary heap on keys with the search's exact tie rules: a pushed entry
// rises past parents of equal key; a sinking entry takes the right child only
// when it is strictly smaller than the left, and stops only when it is
// strictly smaller than that child. Sized to the triangle capacity, since a
// triangle is pushed at most once per search. Entry 0 is unused (1-based).

namespace {

struct OpenList {
    // heap[0] is a sentinel with key -1, so that a rising entry (keys are
    // never negative) stops at the top without a bound test; while an entry
    // sinks, a second sentinel with the largest key stands after the last
    // entry, so that a missing right child is never taken.
    NavHeapEntry* heap;
    int32_t size = 0;

    explicit OpenList(NavHeapEntry* storage) : heap(storage) { heap[0] = NavHeapEntry{-1, -1}; }

    void Push(int32_t triangle, int32_t key)
    {
        int32_t pos = ++size;
        while (key <= heap[pos >> 1].Key) {
            heap[pos] = heap[pos >> 1];
            pos >>= 1;
        }
        heap[pos] = NavHeapEntry{key, triangle};
    }

    int32_t Pop()
    {
        const int32_t top = heap[1].Triangle;
        const NavHeapEntry last = heap[size];
        --size;
        if (size == 0) return top;
        heap[size + 1] = NavHeapEntry{INT32_MAX, -1};
        int32_t pos = 1;
        for (;;) {
            const int32_t left = 2 * pos;
            if (left > size) break;
            const int32_t child = left + (heap[left + 1].Key < heap[left].Key ? 1 : 0);
            if (last.Key < heap[child].Key) break;
            heap[pos] = heap[child];
            pos = child;
        }
        heap[pos] = last;
        return top;
    }
};

} // namespace

namespace {

// The search loop, with the direction of the cell test fixed at compile
// time. Every array is the caller's; nothing is allocated. The mover, the
// heap's size and the count of expanded triangles are locals, so that the
// stores into the stamps (bytes, which may alias anything) do not make the
// compiler read them again at every step.
template <bool kBackward>
bool RunTriangleSearch(const NavTriangle* triangles, const NavCorners* corners, uint8_t* stamps, uint8_t stamp,
                       int32_t* parents, NavHeapEntry* heap, const uint8_t* edgeTable, bool everyEdge,
                       const NavigationMover& mover, int32_t sx, int32_t sy, int32_t seed, int32_t target,
                       uint64_t& expandedTotal)
{
    OpenList open(heap);
    parents[seed] = seed;
    stamps[seed] = stamp;
    open.Push(seed, 1);
    uint64_t expanded = 0;
    bool found = false;
    for (;;) {
        if (open.size == 0) break;
        if (open.heap[1].Triangle == target) {
            found = true;
            break;
        }
        int32_t expand[2] = {open.Pop(), -1};
        if (open.size != 0) {
            if (open.heap[1].Triangle == target) {
                found = true;
                break;
            }
            expand[1] = open.Pop();
        }
        for (int32_t t : expand) {
            if (t < 0) break;
            ++expanded;
            const NavTriangle& tri = triangles[t];
            const uint8_t tShape = tri.Shape;
            const unsigned widths = tri.WidthsAndRegion & 0x3F;
            for (int i = 0; i < 3; ++i) {
                const int32_t n = tri.Neighbour[i];
                if (n < 0 || stamps[n] == stamp) continue;
                if (!everyEdge && !edgeTable[widths | kLeaveMask[i]]) continue;
                const uint8_t nShape = triangles[n].Shape;
                const int r = kBackward ? NavigationStepClass(mover, tShape, nShape)
                                        : NavigationStepClass(mover, nShape, tShape);
                if (r == 0) continue;
                const NavCorners& c = corners[n];
                int32_t best = 16777215;
                for (int k = 0; k < 3; ++k) {
                    const int32_t dx = c.X[k] - sx;
                    const int32_t dy = c.Y[k] - sy;
                    best = std::min(best, dx * dx + dy * dy);
                }
                stamps[n] = stamp;
                parents[n] = t;
                open.Push(n, best << (2 * (r - 1)));
            }
        }
    }
    expandedTotal += expanded;
    return found;
}

} // namespace

// The search grows from `seed` until `target` tops the open list; each round
// pops two triangles (unless the second is the target) and expands both in
// turn, edges 0, 1, 2. A step from N into T (forward: the mover walks from
// the neighbour into the expanded triangle, since the search runs from the
// goal back to the start) or from T into N (backward) must pass the cell
// test; the key of N is its smallest squared distance in tiles from the
// search's start position to a corner, times 4 to the power of the class of
// the cell stepped into. Nothing of the distance already travelled counts:
// the search is greedy. Each triangle keeps the parent from which it was
// first reached. The route is listed from the target back to the seed; the
// result is its last index, or -1.
int32_t NavigationSystemMap::SearchTriangleRoute(int32_t seed, int32_t target, bool backward,
                                                 std::vector<int32_t>& route)
{
    // Only size class 0 reads nothing but links, shapes and corners (the
    // other classes read the edge widths, which region fills change).
    if (!m_keepingRoutes || m_cachedSizeClass != 0 || m_keptRoutes.empty())
        return RunTriangleRouteSearch(seed, target, backward, route);
    if (m_keptRoutesVersion != m_meshVersion) {
        DropKeptRoutes();
        m_keptRoutesVersion = m_meshVersion;
    }
    const int32_t keyX = m_searchStartX >> 8;
    const int32_t keyY = m_searchStartY >> 8;
    const NavigationMover& mover = g_NavigationMover;
    uint32_t hash = uint32_t(seed) * 0x9E3779B1u;
    hash = (hash ^ uint32_t(target)) * 0x85EBCA77u;
    hash = (hash ^ uint32_t(keyX) ^ (uint32_t(keyY) << 16)) * 0xC2B2AE3Du;
    hash = (hash ^ uint32_t(mover.Player) ^ (backward ? 0x100u : 0u) ^ uint32_t(mover.IgnoringDoors << 9) ^
            uint32_t(mover.IgnoringLockedRegion << 10) ^ uint32_t(mover.MayEnterClass3 << 11) ^
            uint32_t(mover.CheckingAllDoors << 12) ^ uint32_t(mover.MayEnterClass1 << 13)) *
           0x27D4EB2Fu;
    const uint32_t mask = uint32_t(m_keptRoutes.size()) - 1;
    uint32_t slot = (hash ^ (hash >> 15)) & mask;
    for (;; slot = (slot + 1) & mask) {
        const KeptRoute& kept = m_keptRoutes[slot];
        if (kept.Generation != m_keptGeneration) break;
        if (kept.Seed == seed && kept.Target == target && kept.KeyX == keyX && kept.KeyY == keyY &&
            kept.Backward == int32_t(backward) && kept.Mover == mover) {
            ++m_stats.TriangleRoutesReused;
            const auto from = m_keptRouteStore.begin() + kept.Offset;
            if (kept.Last >= 0) std::copy(from, from + kept.Last + 1, route.begin());
            return kept.Last;
        }
    }
    const int32_t last = RunTriangleRouteSearch(seed, target, backward, route);
    const int32_t entries = last + 1;
    // A table at most half full keeps its probes short.
    const int32_t storeSize = int32_t(m_keptRouteStore.size());
    if (m_keptCount >= int32_t(m_keptRoutes.size() / 2) || m_keptStoreUsed + entries > storeSize) {
        if (entries > storeSize) return last;
        DropKeptRoutes();
        slot = (hash ^ (hash >> 15)) & mask;
    }
    KeptRoute& kept = m_keptRoutes[slot];
    kept.Seed = seed;
    kept.Target = target;
    kept.KeyX = keyX;
    kept.KeyY = keyY;
    kept.Mover = mover;
    kept.Generation = m_keptGeneration;
    kept.Backward = int32_t(backward);
    kept.Last = last;
    kept.Offset = m_keptStoreUsed;
    if (entries > 0) std::copy(route.begin(), route.begin() + entries, m_keptRouteStore.begin() + m_keptStoreUsed);
    m_keptStoreUsed += entries;
    ++m_keptCount;
    return last;
}

void NavigationSystemMap::DropKeptRoutes()
{
    m_keptCount = 0;
    m_keptStoreUsed = 0;
    if (++m_keptGeneration == 0) {
        // Every generation number has been used: empty the slots for real.
        std::fill(m_keptRoutes.begin(), m_keptRoutes.end(), KeptRoute{});
        m_keptGeneration = 1;
    }
}

// The search itself, as told above, without the kept routes.
int32_t NavigationSystemMap::RunTriangleRouteSearch(int32_t seed, int32_t target, bool backward,
                                                    std::vector<int32_t>& route)
{
    ++m_stats.TriangleSearches;
    const uint8_t stamp = NewStampGeneration();
    for (int32_t t : m_hullRing) m_stamps[t] = stamp;
    const uint8_t* edgeTable = m_edgeTables[m_cachedSizeClass];
    const bool everyEdge = m_cachedSizeClass == 0;
    const int32_t sx = m_searchStartX >> 8;
    const int32_t sy = m_searchStartY >> 8;
    const NavigationMover mover = g_NavigationMover;
    const bool found = backward
        ? RunTriangleSearch<true>(m_triangles.data(), m_corners.data(), m_stamps.data(), stamp, m_parents.data(),
                                  m_heap.data(), edgeTable, everyEdge, mover, sx, sy, seed, target,
                                  m_stats.TrianglesExpanded)
        : RunTriangleSearch<false>(m_triangles.data(), m_corners.data(), m_stamps.data(), stamp, m_parents.data(),
                                   m_heap.data(), edgeTable, everyEdge, mover, sx, sy, seed, target,
                                   m_stats.TrianglesExpanded);
    if (!found) return -1;
    int32_t count = 0;
    int32_t t = target;
    route[count++] = t;
    while (t != seed) {
        if (count >= m_triangleCapacity) return -1;
        t = m_parents[t];
        route[count++] = t;
    }
    return count - 1;
}

int32_t NavigationSystemMap::FindBestTriangleRoute(int32_t startTriangle, int32_t goalTriangle)
{
    const int32_t forward = SearchTriangleRoute(goalTriangle, startTriangle, false, m_forwardRoute);
    if (forward < 0) return -1;
    const int32_t sx = m_searchStartX, sy = m_searchStartY, gx = m_searchGoalX, gy = m_searchGoalY;
    // The backward search measures its keys against the goal.
    SetSearchPositions(gx, gy, sx, sy);
    const int32_t backward = SearchTriangleRoute(startTriangle, goalTriangle, true, m_backwardRoute);
    SetSearchPositions(sx, sy, gx, gy);
    if (backward < 0) return -1;
    // Both searches often find the same triangles, one list the reverse of
    // the other. The route chosen then has these triangles whichever taut
    // path measures shorter, and its path and gate ends are the forward
    // pass's: the backward pass is not needed.
    if (backward == forward &&
        std::equal(m_forwardRoute.begin(), m_forwardRoute.begin() + forward + 1,
                   std::make_reverse_iterator(m_backwardRoute.begin() + backward + 1))) {
        int64_t forwardLength = 0;
        RouteToPath(sx, sy, gx, gy, m_forwardRoute.data(), forward, m_scratchForward, forwardLength);
        m_routeIsForward = true;
        return forward;
    }
    // The forward route's taut path last, so that its gate ends stay in
    // m_gateEnds for the gates built on it.
    int64_t backwardLength = 0;
    RouteToPath(gx, gy, sx, sy, m_backwardRoute.data(), backward, m_scratchBackward, backwardLength);
    int64_t forwardLength = 0;
    RouteToPath(sx, sy, gx, gy, m_forwardRoute.data(), forward, m_scratchForward, forwardLength);
    m_routeIsForward = backwardLength >= forwardLength;
    if (m_routeIsForward) return forward;
    for (int32_t i = 0; i <= backward; ++i) {
        m_forwardRoute[i] = m_backwardRoute[backward - i];
    }
    return backward;
}

bool NavigationSystemMap::GateEnds(int32_t t, int32_t next, int32_t& lx, int32_t& ly, int32_t& rx, int32_t& ry) const
{
    const NavTriangle& tri = m_triangles[t];
    // The corners kept beside the triangle are its vertices' points (set
    // together, in tiles): read from there, one load instead of two.
    const NavCorners& corners = m_corners[t];
    for (int j = 0; j < 3; ++j) {
        if (tri.Neighbour[j] != next) continue;
        const int first = j == 2 ? 0 : j + 1;
        assert(corners.X[first] == m_points[tri.Vertex[first]].x && corners.Y[first] == m_points[tri.Vertex[first]].y);
        assert(corners.X[j] == m_points[tri.Vertex[j]].x && corners.Y[j] == m_points[tri.Vertex[j]].y);
        lx = corners.X[first] * 256;
        ly = corners.Y[first] * 256;
        rx = corners.X[j] * 256;
        ry = corners.Y[j] * 256;
        return true;
    }
    return false;
}

// The funnel: the apex looks through the gates of the route one after the
// other, narrowing the wedge (L, R); when a new end falls beyond the other
// side, that side's end is a corner of the path, the apex moves there and
// the pass restarts from the gate where that end was last taken.
int32_t NavigationSystemMap::RouteToPath(int32_t sx, int32_t sy, int32_t gx, int32_t gy, const int32_t* route,
                                         int32_t last, NavigationPath& path, int64_t& length)
{
    int32_t stored = 0;
    int64_t ax = sx, ay = sy;
    auto emit = [&](int32_t x, int32_t y) {
        length += NavLength(x - ax, y - ay);
        if (stored < kNavPathMaxPoints - 1) path.Points[stored++] = NavPathPoint{x, y};
        ax = x;
        ay = y;
    };
    if (last > 0) {
        // Each gate's ends once, since the funnel comes back to earlier gates.
        NavPathPoint* ends = m_gateEnds.data();
        for (int32_t f = 0; f < last; ++f) {
            int32_t lx = gx, ly = gy, rx = gx, ry = gy;
            GateEnds(route[f], route[f + 1], lx, ly, rx, ry);
            ends[2 * f] = NavPathPoint{lx, ly};
            ends[2 * f + 1] = NavPathPoint{rx, ry};
        }
        int32_t lx = ends[0].x, ly = ends[0].y, rx = ends[1].x, ry = ends[1].y;
        int32_t leftRestart = 0, rightRestart = 0;
        // A taut path turns at most at every gate end once; the bound only
        // guards against a mesh fault.
        int64_t corners = 0;
        const int64_t maxCorners = 2 * int64_t{last} + 4;
        for (int32_t f = 1;; ++f) {
            int32_t nlx = gx, nly = gy, nrx = gx, nry = gy;
            int cl, cr;
            if (f < last) {
                nlx = ends[2 * f].x;
                nly = ends[2 * f].y;
                nrx = ends[2 * f + 1].x;
                nry = ends[2 * f + 1].y;
                cl = GateSide(nlx, nly, ax, ay, lx, ly, rx, ry);
                cr = GateSide(nrx, nry, ax, ay, lx, ly, rx, ry);
            } else {
                cr = GateSide(gx, gy, ax, ay, lx, ly, rx, ry);
                if (cr == 0) break;
                cl = cr;
            }
            if (cl == 0) {
                lx = nlx;
                ly = nly;
                leftRestart = f;
            }
            if (cr == 0) {
                rx = nrx;
                ry = nry;
                rightRestart = f;
            }
            if (cr == -1 || cl == 1) {
                if (++corners > maxCorners) {
                    ++m_stats.FunnelBoundHits;
                    break;
                }
                if (cr == -1) {
                    emit(lx, ly);
                    f = leftRestart;
                } else {
                    emit(rx, ry);
                    f = rightRestart;
                }
                lx = ends[2 * f].x;
                ly = ends[2 * f].y;
                rx = ends[2 * f + 1].x;
                ry = ends[2 * f + 1].y;
                leftRestart = rightRestart = f;
            }
        }
    }
    length += NavLength(gx - ax, gy - ay);
    path.Points[stored++] = NavPathPoint{gx, gy};
    path.Count = stored;
    return stored;
}
