// Region labels: connected sets of passable triangles, filled lazily when a
// query needs them, so that a query for an unreachable target fails without
// a route search. A region whose valid flag is set holds exactly one
// connected set; every mesh change clears the flag of the regions it could
// join or split. ForgetQueries drops every label at a turn's end.
#include "game/nav/NavigationSystemMap.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr int Prev(int i) { return i == 0 ? 2 : i - 1; }

} // namespace

void NavigationSystemMap::SetRegionLabel(int32_t t, uint32_t id)
{
    NavTriangle& tri = m_triangles[t];
    --m_regionCount[tri.Region()];
    ++m_regionCount[id];
    tri.WidthsAndRegion = static_cast<uint16_t>((tri.WidthsAndRegion & 0x3F) | (id << 6));
}

void NavigationSystemMap::RemoveRegionLabel(int32_t t)
{
    const uint32_t id = m_triangles[t].Region();
    if (id == 0) return;
    m_regionValid[id] = 0;
    SetRegionLabel(t, 0);
}

void NavigationSystemMap::InvalidateRegionOf(int32_t t)
{
    if (t < 0) return;
    const uint32_t id = m_triangles[t].Region();
    if (id != 0) m_regionValid[id] = 0;
}

void NavigationSystemMap::TouchRegions(int32_t t)
{
    InvalidateRegionOf(t);
    const NavTriangle& tri = m_triangles[t];
    for (int i = 0; i < 3; ++i) InvalidateRegionOf(tri.Neighbour[i]);
}

// The first unused id; else the invalid id with the fewest triangles; else,
// when every id labels a valid region (a map of many small caves), the valid
// one with the fewest triangles, whose labels are then taken away and filled
// again when a query needs them. Ties go to the lowest id.
uint32_t NavigationSystemMap::ChooseRegionId()
{
    for (uint32_t id = 1; id < kNavRegionCount; ++id) {
        if (m_regionCount[id] == 0) return id;
    }
    uint32_t best = 0;
    for (int pass = 0; pass < 2 && best == 0; ++pass) {
        for (uint32_t id = 1; id < kNavRegionCount; ++id) {
            if (pass == 0 && m_regionValid[id]) continue;
            if (best == 0 || m_regionCount[id] < m_regionCount[best]) best = id;
        }
    }
    for (int32_t t = 0; t < m_triangleHighWater && m_regionCount[best] != 0; ++t) {
        if (IsTriangleLive(t) && m_triangles[t].Region() == best) SetRegionLabel(t, 0);
    }
    m_regionValid[best] = 0;
    return best;
}

// Corner rule: a vertex surrounded by passable triangles (the turn around it
// closes without reaching the outer boundary) gets width class 3 on every
// edge that meets it.
void NavigationSystemMap::ApplyCornerRule(int32_t t)
{
    const NavTriangle& tri = m_triangles[t];
    if (tri.Shape & kNavShapeNeverPassable) return;
    for (int corner = 0; corner < 3; ++corner) {
        const int32_t v = m_triangles[t].Vertex[corner];
        if (m_cornerRuled[v] == m_fillGeneration) continue;
        int32_t cur = t;
        int c = corner;
        bool closed = false;
        for (int32_t step = 0; step <= m_trianglesInUse; ++step) {
            const int32_t n = m_triangles[cur].Neighbour[c];
            if (n < 0 || (m_triangles[n].Shape & kNavShapeNeverPassable)) break;
            if (n == t) {
                closed = true;
                break;
            }
            cur = n;
            c = CornerOf(cur, v);
        }
        m_cornerRuled[v] = m_fillGeneration;
        if (!closed) continue;
        cur = t;
        c = corner;
        do {
            NavTriangle& r = m_triangles[cur];
            if (!m_isWidened[cur]) {
                // Listed at most once per slot: the list never outgrows
                // the capacity it reserved.
                m_isWidened[cur] = 1;
                m_widened.push_back(cur);
            }
            r.WidthsAndRegion = static_cast<uint16_t>(r.WidthsAndRegion | (3 << (2 * c)) | (3 << (2 * Prev(c))));
            cur = r.Neighbour[c];
            c = CornerOf(cur, v);
        } while (cur != t);
    }
}

void NavigationSystemMap::FillRegion(int32_t s)
{
    ++m_stats.RegionFills;
    m_queriesLabelled = true;
    if (++m_fillGeneration == 0) {
        std::fill(m_cornerRuled.begin(), m_cornerRuled.end(), 0u);
        m_fillGeneration = 1;
    }
    const uint32_t id = ChooseRegionId();
    m_regionValid[id] = 1;
    auto label = [this, id](int32_t t) {
        const uint32_t old = m_triangles[t].Region();
        if (old != 0) m_regionValid[old] = 0;
        SetRegionLabel(t, id);
    };
    label(s);
    // Every triangle is queued at most once, so the queue holds them all.
    int32_t head = 0;
    int32_t tail = 0;
    m_fillQueue[tail++] = s;
    ApplyCornerRule(s);
    while (head < tail) {
        const int32_t t = m_fillQueue[head++];
        bool ruled = t == s;
        for (int i = 0; i < 3; ++i) {
            const int32_t n = m_triangles[t].Neighbour[i];
            if (n < 0) continue;
            const NavTriangle& nt = m_triangles[n];
            if ((nt.Shape & kNavShapeNeverPassable) || nt.Region() == id) continue;
            if (!ruled) {
                ApplyCornerRule(t);
                ruled = true;
            }
            label(n);
            m_fillQueue[tail++] = n;
        }
    }
}

int NavigationSystemMap::AreTrianglesInSameRegion(int32_t a, int32_t b)
{
    if (!IsTriangleLive(a) || !IsTriangleLive(b)) return 0;
    const NavTriangle& ta = m_triangles[a];
    const NavTriangle& tb = m_triangles[b];
    if ((ta.Shape | tb.Shape) & kNavShapeNeverPassable) return 0;
    const uint32_t ra = ta.Region();
    const uint32_t rb = tb.Region();
    if ((ra != 0 && m_regionValid[ra]) || (rb != 0 && m_regionValid[rb])) return ra == rb ? 1 : 0;
    FillRegion(a);
    return m_triangles[a].Region() == m_triangles[b].Region() ? 1 : 0;
}

void NavigationSystemMap::ForgetQueries()
{
    // The route cache answers again only after a search (as after a
    // rebuild, which sets the same flag).
    m_mapChanged = 1;
    if (!m_opened || !m_queriesLabelled) return;
    m_queriesLabelled = false;
    // Only the corner rule raises widths above those of a triangle's
    // corners (a mesh change sets them from the corners): the triangles it
    // raised get theirs again, and every label goes.
    for (int32_t t : m_widened) {
        m_isWidened[t] = 0;
        if (IsTriangleLive(t)) ComputeEdgeWidths(t);
    }
    m_widened.clear();
    uint32_t live = 0;
    for (int32_t t = 0; t < m_triangleHighWater; ++t) {
        if (!IsTriangleLive(t)) continue;
        m_triangles[t].WidthsAndRegion = static_cast<uint16_t>(m_triangles[t].WidthsAndRegion & 0x3F);
        ++live;
    }
#ifndef NDEBUG
    for (int32_t t = 0; t < m_triangleHighWater; ++t) {
        if (!IsTriangleLive(t)) continue;
        const uint16_t kept = m_triangles[t].WidthsAndRegion;
        ComputeEdgeWidths(t);
        assert(m_triangles[t].WidthsAndRegion == kept);
    }
#endif
    for (int id = 0; id < kNavRegionCount; ++id) {
        m_regionCount[id] = 0;
        m_regionValid[id] = 0;
    }
    m_regionCount[0] = live;
}
