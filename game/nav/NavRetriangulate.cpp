// Re-triangulation: keeping the mesh equal to the tile bytes. A tile change
// rebuilds the mesh over that tile only; a level load or a map reset rebuilds
// the whole map.
#include "game/nav/NavigationSystemMap.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "library/Log.h"

namespace {

constexpr int Next(int i) { return i == 2 ? 0 : i + 1; }

enum SideAction { kConstrain = 0, kRelease = 1 };

} // namespace

void NavigationSystemMap::RetriangulateArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    m_mapChanged = 1;
    NoteMeshChange();
    if (!m_opened) return;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (x0 < 0 || y0 < 0) return;
    if (x0 == x1 || y0 == y1) return;
    ++m_stats.Retriangulations;
    const bool single = x1 == x0 + 1 && y1 == y0 + 1;
    // Areas on the border, or on the margin row or column inside it, are
    // rebuilt whole: the boundary of a partial area needs a tile on each side.
    const bool whole = x0 < 1 || y0 < 1 || x1 + 1 >= m_width || y1 + 1 >= m_height;
    if (!whole) {
        if (RetriangulatePartial(x0, y0, x1, y1, single)) {
            RefreshHullRing();
            return;
        }
        // A bounded step gave up (never seen in practice): the tile bytes
        // are the truth, so build the whole map from them.
        ++m_stats.WholeMapFallbacks;
        LogMessage("NavigationSystemMap: area (%d,%d)-(%d,%d) rebuilt with the whole map\n", x0, y0, x1, y1);
    }
    if (!RetriangulateWhole()) {
        ++m_stats.MeshFailures;
        LogMessage("NavigationSystemMap: the whole-map triangulation failed\n");
    }
    BuildHullRing();
}

bool NavigationSystemMap::RetriangulateWhole()
{
    InitialiseMesh();
    if (!InsertRectangle(0, 0, m_width, m_height, 0)) return false;
    if (!Decompose(0, 0, m_width, m_height, true)) return false;
    RunFlipPass(0, 0, m_width, m_height);
    return true;
}

bool NavigationSystemMap::RetriangulatePartial(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool single)
{
    if (!m_meshInitialised) InitialiseMesh();
    // Boundary vertices and sides, then constrain the sides so that nothing
    // inside the area reaches across them.
    for (int side = 0; side < 4; ++side) {
        if (!InsertBoundarySide(side, x0, y0, x1, y1)) return false;
    }
    if (!WalkBoundary(x0, y0, x1, y1, kConstrain)) return false;
    if (!single) {
        for (int32_t y = y0 + 1; y < y1; ++y) {
            for (int32_t x = x0 + 1; x < x1; ++x) {
                const int32_t p = FindPointAt(x, y);
                if (p >= 0 && !RemoveVertex(p)) return false;
            }
        }
    }
    // Fill: one byte for a single tile or a small uniform area, else the
    // rectangle decomposition.
    const uint8_t first = m_tiles[y0 * m_width + x0];
    bool uniform = single;
    if (!single && x1 - x0 <= 3 && y1 - y0 <= 3) {
        uniform = true;
        for (int32_t y = y0; y < y1 && uniform; ++y) {
            for (int32_t x = x0; x < x1 && uniform; ++x) uniform = m_tiles[y * m_width + x] == first;
        }
    }
    if (uniform) {
        if (!InsertRectangle(x0, y0, x1, y1, first)) return false;
    } else {
        if (!Decompose(x0, y0, x1, y1, false)) return false;
        // The decomposition constrained the sides of its rectangles: release
        // every edge of a triangle inside the area except those on the
        // area's own boundary, which the clean-up below releases.
        auto inside = [&](const NavPoint& p) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; };
        auto onBoundary = [&](const NavPoint& a, const NavPoint& b) {
            return (a.x == b.x && (a.x == x0 || a.x == x1)) || (a.y == b.y && (a.y == y0 || a.y == y1));
        };
        for (int32_t t = 0; t < m_triangleHighWater; ++t) {
            if (!IsTriangleLive(t)) continue;
            NavTriangle& tri = m_triangles[t];
            if ((tri.EdgeFlags >> 3) == 0) continue;
            const NavPoint* corners[3] = {&m_points[tri.Vertex[0]], &m_points[tri.Vertex[1]], &m_points[tri.Vertex[2]]};
            if (!inside(*corners[0]) || !inside(*corners[1]) || !inside(*corners[2])) continue;
            for (int e = 0; e < 3; ++e) {
                if (!onBoundary(*corners[e], *corners[Next(e)]))
                    tri.EdgeFlags = static_cast<uint8_t>(tri.EdgeFlags & ~(8 << e));
            }
        }
    }
    RunFlipPass(x0, y0, x1, y1);
    // Release the boundary, then remove the boundary vertices that no longer
    // separate different bytes, the last listed first.
    m_boundaryList.clear();
    if (!WalkBoundary(x0, y0, x1, y1, kRelease)) return false;
    for (size_t i = m_boundaryList.size(); i-- > 0;) {
        const int32_t p = FindPointAt(m_boundaryList[i].x, m_boundaryList[i].y);
        if (p < 0) continue;
        int32_t t = TriangleAtPoint(p);
        if (t < 0) return false;
        int c = CornerOf(t, p);
        const uint8_t shape = m_triangles[t].Shape;
        int32_t cur = t;
        bool same = true;
        for (int32_t step = 0; step <= m_trianglesInUse; ++step) {
            const int32_t n = m_triangles[cur].Neighbour[c];
            if (n < 0 || m_triangles[n].Shape != shape) {
                same = false;
                break;
            }
            if (n == t) break;
            cur = n;
            c = CornerOf(cur, p);
        }
        if (same && !RemoveVertex(p)) return false;
    }
    return true;
}

// Side 0 top, 1 bottom, 2 left, 3 right: a vertex at both ends and wherever
// the pair of tiles on either side of the line changes, then the side as a
// segment.
bool NavigationSystemMap::InsertBoundarySide(int side, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const bool horizontal = side < 2;
    const int32_t line = side == 0 ? y0 : side == 1 ? y1 : side == 2 ? x0 : x1;
    const int32_t from = horizontal ? x0 : y0;
    const int32_t to = horizontal ? x1 : y1;
    auto pair = [&](int32_t at) {
        const int32_t before = horizontal ? GetTileShape(at, line - 1) : GetTileShape(line - 1, at);
        const int32_t after = horizontal ? GetTileShape(at, line) : GetTileShape(line, at);
        return (before << 8) | after;
    };
    auto insert = [&](int32_t at) {
        return horizontal ? InsertVertex(at, line) >= 0 : InsertVertex(line, at) >= 0;
    };
    if (!insert(from)) return false;
    int32_t last = pair(from);
    for (int32_t at = from + 1; at < to; ++at) {
        const int32_t p = pair(at);
        if (p == last) continue;
        if (!insert(at)) return false;
        last = p;
    }
    if (!insert(to)) return false;
    return horizontal ? InsertSegment(from, line, to, line) : InsertSegment(line, from, line, to);
}

// Walks one side of the area edge by edge; at each step the triangle whose
// edge leaves the current vertex toward the side's end lies inside the area.
bool NavigationSystemMap::WalkSide(int32_t fx, int32_t fy, int32_t tx, int32_t ty, int action)
{
    int32_t x = fx, y = fy;
    for (int32_t guard = 0; x != tx || y != ty; ++guard) {
        if (guard > m_width + m_height + 2) return false;
        int32_t t;
        int e;
        if (!FindVertexEdgeToward(x, y, tx, ty, t, e)) return false;
        NavTriangle& tri = m_triangles[t];
        if (action == kConstrain) {
            tri.EdgeFlags = static_cast<uint8_t>(tri.EdgeFlags | (8 << e));
        } else {
            // The regions on both sides of the released edge may now join.
            TouchRegions(t);
            if (m_boundaryList.size() == m_boundaryList.capacity()) return false;
            m_boundaryList.push_back(NavPoint{x, y});
            tri.EdgeFlags = static_cast<uint8_t>(tri.EdgeFlags & ~(8 << e));
        }
        const NavPoint& end = m_points[tri.Vertex[Next(e)]];
        x = end.x;
        y = end.y;
    }
    return true;
}

bool NavigationSystemMap::WalkBoundary(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int action)
{
    return WalkSide(x0, y0, x0, y1, action) && WalkSide(x0, y1, x1, y1, action) &&
           WalkSide(x1, y1, x1, y0, action) && WalkSide(x1, y0, x0, y0, action);
}

// Covers the area with rectangles of equal bytes: always the leftmost of the
// lowest columns not yet covered, as wide as the run of equal bytes in its
// row allows and as tall as every row below keeps them equal.
bool NavigationSystemMap::Decompose(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool wholeMap)
{
    const int32_t columns = x1 - x0;
    if (columns <= 0 || y1 <= y0) return true;
    for (int32_t i = 0; i < columns; ++i) m_skyline[i] = y0;
    // The lowest skyline never falls, and the columns left of the last pick
    // already stand above its row: the next column at that row, if any, lies
    // right of the last rectangle, so the whole skyline is scanned only when
    // the row is used up.
    int32_t row = y0;
    int32_t from = 0;
    for (;;) {
        int32_t best = -1;
        for (int32_t i = from; i < columns; ++i) {
            if (m_skyline[i] == row) {
                best = i;
                break;
            }
        }
        if (best < 0) {
            for (int32_t i = 0; i < columns; ++i) {
                const int32_t s = m_skyline[i];
                if (s < y1 && (best < 0 || s < m_skyline[best])) best = i;
            }
            if (best < 0) return true;
            row = m_skyline[best];
        }
        int32_t run = best;
        while (run + 1 < columns && m_skyline[run + 1] == row) ++run;
        const uint8_t* tiles = m_tiles.data();
        const uint8_t shape = tiles[row * m_width + x0 + best];
        int32_t width = 1;
        while (best + width <= run && tiles[row * m_width + x0 + best + width] == shape) ++width;
        int32_t height = 1;
        for (bool equal = true; row + height < y1 && equal;) {
            const uint8_t* r = tiles + (row + height) * m_width + x0 + best;
            for (int32_t i = 0; i < width && equal; ++i) equal = r[i] == shape;
            if (equal) ++height;
        }
        for (int32_t i = best; i < best + width; ++i) m_skyline[i] = row + height;
        from = best + width;
        // The whole map starts filled with 0.
        if (wholeMap && shape == 0) continue;
        const int32_t rx0 = x0 + best, rx1 = x0 + best + width;
        if (!InsertRectangle(rx0, row, rx1, row + height, shape)) return false;
        // Inside a partial area the triangles not yet covered keep the bytes
        // of the mesh before the change. A flip or a later side's insertion
        // across this rectangle's sides would give its triangles such a
        // stale byte, or stretch them over tiles of another byte: its sides
        // stay constrained until the whole area is filled.
        if (!wholeMap && !WalkBoundary(rx0, row, rx1, row + height, kConstrain)) return false;
        RunFlipPass(rx0, row, rx1, row + height);
    }
}

bool NavigationSystemMap::InsertRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t shape)
{
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (x0 == x1 || y0 == y1) return true;
    if (InsertVertex(x0, y0) < 0 || InsertVertex(x0, y1) < 0 || InsertVertex(x1, y1) < 0 || InsertVertex(x1, y0) < 0) {
        return false;
    }
    if (!InsertSegment(x0, y0, x0, y1) || !InsertSegment(x0, y1, x1, y1) || !InsertSegment(x1, y1, x1, y0) ||
        !InsertSegment(x1, y0, x0, y0)) {
        return false;
    }
    // Fill: every triangle inside the sides takes the byte. The sides are
    // chains of edges, so a flood from the triangle at the top left corner
    // that never crosses an edge lying on a side reaches exactly them.
    int32_t seed;
    int e;
    if (!FindVertexEdgeToward(x0, y0, x0, y1, seed, e)) return false;
    const int64_t target = 2 * int64_t{x1 - x0} * (y1 - y0);
    int64_t sum = 0;
    const uint8_t stamp = NewStampGeneration();
    int32_t top = 0;
    m_stamps[seed] = stamp;
    m_floodStack[top++] = seed;
    while (top > 0) {
        const int32_t t = m_floodStack[--top];
        if (m_triangles[t].Shape != shape) {
            TouchRegions(t);
            m_triangles[t].Shape = shape;
            NoteMeshChange();
        }
        sum += GetTriangleArea2(t);
        const NavTriangle& tri = m_triangles[t];
        for (int i = 0; i < 3; ++i) {
            const int32_t n = tri.Neighbour[i];
            if (n < 0 || m_stamps[n] == stamp) continue;
            const NavPoint& a = m_points[tri.Vertex[i]];
            const NavPoint& b = m_points[tri.Vertex[Next(i)]];
            const bool onSide = (a.x == b.x && (a.x == x0 || a.x == x1)) || (a.y == b.y && (a.y == y0 || a.y == y1));
            if (onSide) continue;
            m_stamps[n] = stamp;
            m_floodStack[top++] = n;
        }
    }
    return sum == target;
}

void NavigationSystemMap::FlipPush(int32_t t)
{
    if (!IsTriangleLive(t)) return;
    if (m_triangles[t].Shape & kNavShapeNeverPassable) return;
    if (m_stamps[t] == m_stampGeneration) return;
    if (static_cast<int>(m_flipStackSize) >= kNavFlipStackSize) return;
    m_stamps[t] = m_stampGeneration;
    m_flipStack[m_flipStackSize++] = t;
}

int32_t NavigationSystemMap::RunFlipPass(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    NewStampGeneration();
    m_flipStackSize = 0;
    const int32_t corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}};
    for (const auto& corner : corners) {
        const int32_t t = FindTriangleAt(corner[0] * 256, corner[1] * 256);
        if (t < 0) continue;
        FlipPush(t);
        for (int i = 0; i < 3; ++i) FlipPush(m_triangles[t].Neighbour[i]);
        const int32_t p = FindPointAt(corner[0], corner[1]);
        const int c = p >= 0 ? CornerOf(t, p) : -1;
        if (c < 0) continue;
        // Every triangle around the corner's vertex.
        int32_t cur = t;
        int k = c;
        for (int32_t step = 0; step <= m_trianglesInUse; ++step) {
            const int32_t n = m_triangles[cur].Neighbour[k];
            if (n < 0 || n == t) break;
            FlipPush(n);
            cur = n;
            k = CornerOf(cur, p);
        }
        cur = t;
        k = c;
        for (int32_t step = 0; step <= m_trianglesInUse; ++step) {
            const int32_t n = m_triangles[cur].Neighbour[(k + 2) % 3];
            if (n < 0 || n == t) break;
            FlipPush(n);
            cur = n;
            k = CornerOf(cur, p);
        }
    }
    int32_t flips = 0;
    while (m_flipStackSize > 0) {
        const int32_t t = m_flipStack[--m_flipStackSize];
        for (int i = 0; i < 3; ++i) {
            if (!ShouldFlipEdge(t, i) || !FlipEdge(t, i)) continue;
            ++flips;
            if (m_flipStackSize >= kNavFlipStackStop) return flips;
            for (int k = 0; k < 3; ++k) FlipPush(m_triangles[t].Neighbour[k]);
        }
    }
    return flips;
}
