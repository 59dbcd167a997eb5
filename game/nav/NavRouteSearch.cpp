// Route search: a greedy best-first search over triangles from each end
// (the shorter taut path wins), the funnel pass that pulls a route taut, and
// the route cache.
#include "game/nav/NavigationSystemMap.h"

#include <algorithm>
#include <climits>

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
        if (m_cachedRouteLength != -1) {
            int64_t length = 0;
            path.Count = RouteToPath(sx, sy, gx, gy, m_forwardRoute.data(), m_cachedRouteLength, path, length);
        }
    } else {
        BuildGateRoute(m_gateRoute, sx, sy, gx, gy, 4096);
        GateRouteToPath(m_gateRoute, path, mode);
    }
    return path.Count > 0 ? 1 : 0;
}

// --- The open list ------------------------------------------------------------
// A binary heap on keys with the search's exact tie rules: a pushed entry
// rises past parents of equal key; a sinking entry takes the right child only
// when it is strictly smaller than the left, and stops only when it is
// strictly smaller than that child. Sized to the triangle capacity, since a
// triangle is pushed at most once per search.

void NavigationSystemMap::HeapPush(int32_t triangle, int32_t key)
{
    int32_t pos = ++m_heapSize;
    while (pos > 1 && key <= m_heap[pos >> 1].Key) {
        m_heap[pos] = m_heap[pos >> 1];
        pos >>= 1;
    }
    m_heap[pos] = HeapEntry{key, triangle};
}

int32_t NavigationSystemMap::HeapPop()
{
    const int32_t top = m_heap[1].Triangle;
    const HeapEntry last = m_heap[m_heapSize];
    --m_heapSize;
    if (m_heapSize == 0) return top;
    int32_t pos = 1;
    for (;;) {
        const int32_t left = 2 * pos;
        if (left > m_heapSize) break;
        int32_t child = left;
        const int32_t rightKey = left + 1 <= m_heapSize ? m_heap[left + 1].Key : INT32_MAX;
        if (rightKey < m_heap[left].Key) child = left + 1;
        if (last.Key < m_heap[child].Key) break;
        m_heap[pos] = m_heap[child];
        pos = child;
    }
    m_heap[pos] = last;
    return top;
}

// The search grows from `seed` until `target` tops the open list. A step
// from N into T (forward: the mover walks from the neighbour into the
// expanded triangle, since the search runs from the goal back to the start)
// or from T into N (backward) must pass the cell test; the key of N is its
// squared distance in tiles from the search's start position, times 4 to
// the power of the class of the cell stepped into. Nothing of the distance
// already travelled counts: the search is greedy. Each triangle keeps the
// parent from which it was first reached. The route is listed from the
// target back to the seed; the result is its last index, or -1.
int32_t NavigationSystemMap::SearchTriangleRoute(int32_t seed, int32_t target, bool backward,
                                                 std::vector<int32_t>& route)
{
    ++m_stats.TriangleSearches;
    const uint8_t stamp = NewStampGeneration();
    for (int32_t t : m_hullRing) m_stamps[t] = stamp;
    const uint8_t* edgeTable = m_edgeTables[m_cachedSizeClass];
    const int32_t sx = m_searchStartX >> 8;
    const int32_t sy = m_searchStartY >> 8;
    m_heapSize = 0;
    m_heap[0] = HeapEntry{-1, -1};
    m_parents[seed] = seed;
    m_stamps[seed] = stamp;
    HeapPush(seed, 1);
    auto expand = [&](int32_t t) {
        const NavTriangle& tri = m_triangles[t];
        const unsigned widths = tri.WidthsAndRegion & 0x3F;
        for (int i = 0; i < 3; ++i) {
            const int32_t n = tri.Neighbour[i];
            if (n < 0 || m_stamps[n] == stamp) continue;
            if (!edgeTable[widths | kLeaveMask[i]]) continue;
            const NavTriangle& nt = m_triangles[n];
            const int r = backward ? IsNavigationCellPassable(tri.Shape, nt.Shape)
                                   : IsNavigationCellPassable(nt.Shape, tri.Shape);
            if (r == 0) continue;
            int32_t best = 16777215;
            for (int k = 0; k < 3; ++k) {
                const NavPoint& p = m_points[nt.Vertex[k]];
                const int32_t dx = p.x - sx;
                const int32_t dy = p.y - sy;
                best = std::min(best, dx * dx + dy * dy);
            }
            m_stamps[n] = stamp;
            m_parents[n] = t;
            HeapPush(n, best << (2 * (r - 1)));
        }
    };
    for (;;) {
        if (m_heapSize == 0) return -1;
        if (m_heap[1].Triangle == target) break;
        const int32_t first = HeapPop();
        int32_t second = -1;
        if (m_heapSize != 0) {
            if (m_heap[1].Triangle == target) break;
            second = HeapPop();
        }
        expand(first);
        if (second >= 0) expand(second);
    }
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
    int64_t forwardLength = 0;
    RouteToPath(sx, sy, gx, gy, m_forwardRoute.data(), forward, m_scratchForward, forwardLength);
    // The backward search measures its keys against the goal.
    SetSearchPositions(gx, gy, sx, sy);
    const int32_t backward = SearchTriangleRoute(startTriangle, goalTriangle, true, m_backwardRoute);
    int64_t backwardLength = 0;
    if (backward >= 0) {
        RouteToPath(gx, gy, sx, sy, m_backwardRoute.data(), backward, m_scratchBackward, backwardLength);
    }
    SetSearchPositions(sx, sy, gx, gy);
    if (backward < 0) return -1;
    if (backwardLength >= forwardLength) return forward;
    for (int32_t i = 0; i <= backward; ++i) {
        m_forwardRoute[i] = m_backwardRoute[backward - i];
    }
    return backward;
}

bool NavigationSystemMap::GateEnds(int32_t t, int32_t next, int32_t& lx, int32_t& ly, int32_t& rx, int32_t& ry) const
{
    const NavTriangle& tri = m_triangles[t];
    for (int j = 0; j < 3; ++j) {
        if (tri.Neighbour[j] != next) continue;
        const NavPoint& first = m_points[tri.Vertex[j == 2 ? 0 : j + 1]];
        const NavPoint& second = m_points[tri.Vertex[j]];
        lx = first.x * 256;
        ly = first.y * 256;
        rx = second.x * 256;
        ry = second.y * 256;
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
        int32_t lx = gx, ly = gy, rx = gx, ry = gy;
        GateEnds(route[0], route[1], lx, ly, rx, ry);
        int32_t leftRestart = 0, rightRestart = 0;
        // A taut path turns at most at every gate end once; the bound only
        // guards against a mesh fault.
        int64_t corners = 0;
        const int64_t maxCorners = 2 * int64_t{last} + 4;
        for (int32_t f = 1;; ++f) {
            int32_t nlx = gx, nly = gy, nrx = gx, nry = gy;
            int cl, cr;
            if (f < last) {
                GateEnds(route[f], route[f + 1], nlx, nly, nrx, nry);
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
                GateEnds(route[f], route[f + 1], lx, ly, rx, ry);
                leftRestart = rightRestart = f;
            }
        }
    }
    length += NavLength(gx - ax, gy - ay);
    path.Points[stored++] = NavPathPoint{gx, gy};
    path.Count = stored;
    return stored;
}
