// The triangle mesh of the navigation map: storage, point location, vertex
// insertion and removal, edge flips, segment insertion and the hull ring.
#include "game/nav/NavigationSystemMap.h"

#include <algorithm>
#include <cstddef>
#include <vector>
#include <cstdlib>
#include <new>

#include "game/nav/NavMath.h"
#include "library/Log.h"

namespace {

// Edge i of a triangle runs from corner i to corner Next(i), and Neighbour[i] is the triangle
// across it. Prev(i) is thus the corner opposite edge i.
constexpr int Next(int i) { return i == 2 ? 0 : i + 1; }
constexpr int Prev(int i) { return i == 0 ? 2 : i - 1; }

// The outer square, in tiles and in 1/256 tile.
constexpr int32_t kOuterMin = -256;
constexpr int32_t kOuterMax = 1280;
constexpr int32_t kOuterMinFine = kOuterMin * 256;
constexpr int32_t kOuterMaxFine = kOuterMax * 256;

// The reference point of the tie-break, beyond the largest map's lower right
// corner, in 1/256 tile.
constexpr int64_t kReferenceFine = 257 * 256;

// Width class of an edge by its extent in tiles, [min(dy, 3)][min(dx, 3)].
constexpr uint8_t kWidthClass[4][4] = {
    {1, 1, 2, 3},
    {1, 1, 2, 3},
    {2, 2, 2, 3},
    {3, 3, 3, 3},
};

int Sign(int64_t v) { return (v > 0) - (v < 0); }

// The side of the reference point (257, 257) tiles against the directed line
// a -> b (1/256 tile), never 0 for a != b: a reference exactly on the line is
// moved by the infinitesimal (e, e^2), so that every point on an edge or a
// vertex has exactly one triangle toward the reference.
int ReferenceSide(int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    const int64_t o = NavOrient(ax, ay, bx, by, kReferenceFine, kReferenceFine);
    if (o != 0) return Sign(o);
    // Moving the reference by (e, e^2) changes the orientation by (bx - ax) * e^2 - (by - ay) * e.
    // The height difference outweighs the rest for a tiny e, and the x difference decides for
    // horizontal lines alone.
    if (by != ay) return Sign(ay - by);
    return Sign(bx - ax);
}

// The map whose Open succeeded last, until that same map is closed. The pointer does not own it.
NavigationSystemMap* g_CurrentNavigationMap = nullptr;

} // namespace

NavigationSystemMap* GetCurrentNavigationMap()
{
    return g_CurrentNavigationMap;
}

NavigationSystemMap::NavigationSystemMap()
{
    // Which edges a mover of each size class may cross, by the triangle's
    // width bits with those of every other edge set: class 0 every edge,
    // class 1 edges of width 2 or 3, class 2 edges of width 3.
    for (int index = 0; index < 64; ++index) {
        m_edgeTables[0][index] = 1;
        // Edge i has its width in bits 2i and 2i + 1, and 0x2A holds the high bit of all three
        // edges. For edge 0 of width 2 with the other edges' bits set, the index is 0x3E: it
        // passes here for class 1 but is not 0x3F, so class 2 is refused.
        m_edgeTables[1][index] = (index & 0x2A) == 0x2A ? 1 : 0;
        m_edgeTables[2][index] = index == 0x3F ? 1 : 0;
    }
}

NavigationSystemMap::~NavigationSystemMap()
{
    Close();
}

bool NavigationSystemMap::Open(int32_t width, int32_t height)
{
    // Closing first allows an open map to be opened again with another size. It also means that a
    // refused size leaves the map closed, not as it was.
    Close();
    // The outer square and the whole-map area are sized for maps of at most
    // 256 tiles a side.
    if (width < 1 || width > 256 || height < 1 || height > 256) {
        LogMessage("NavigationSystemMap: cannot open a map of %d x %d tiles\n", width, height);
        return false;
    }
    // The arrays are sized once for the fullest mesh. A triangulation of n points with four of
    // them on the hull has 2n - 6 triangles: a 256 x 256 map has 66049 tile corners, hence 66053
    // points with the outer square's and at most 132100 triangles.
    const int64_t corners = static_cast<int64_t>(width + 1) * (height + 1);
    const int32_t points = static_cast<int32_t>(corners + 4);
    const int32_t triangles = 2 * points - 6;
    try {
        m_tiles.assign(width * height, 0);
        m_tileSum = 0;
        m_triangles.assign(triangles, NavTriangle{});
        m_points.assign(points, NavPoint{0, kNavFreePointY});
        m_pointTriangle.assign(points, -1);
        m_vertexAt.assign(corners, -1);
        m_stamps.assign(triangles, 0);
        m_fillQueue.assign(triangles, 0);
        m_cornerRuled.assign(points, 0);
        m_widened.clear();
        m_widened.reserve(static_cast<size_t>(triangles));
        m_isWidened.assign(triangles, 0);
        m_flipStack.assign(kNavFlipStackSize, 0);
        m_skyline.assign(width, 0);
        m_boundaryList.clear();
        m_boundaryList.reserve(static_cast<size_t>(2 * (width + height) + 8));
        m_floodStack.assign(triangles, 0);
        m_corridor.assign(triangles, 0);
        m_chainLeft.assign(points, 0);
        m_chainRight.assign(points, 0);
        m_corridorTriangles.assign(static_cast<size_t>(3) * triangles, 0);
        m_polygonStack.assign(static_cast<size_t>(2) * points + 2, PolygonFrame{0, 0, 0, 0, -1, 0});
        m_chainLeftHolder.assign(points, 0);
        m_chainRightHolder.assign(points, 0);
        m_corridorLinks.assign(static_cast<size_t>(3) * triangles, 0);
        m_corridorFlags.assign(triangles, 0);
        m_corridorSlits.assign(triangles, CorridorSlit{});
        m_parents.assign(triangles, 0);
        m_heap.assign(triangles + 2, NavHeapEntry{});
        m_corners.assign(triangles, NavCorners{});
        m_inHullRing.assign(triangles, 0);
        m_gateEnds.assign(static_cast<size_t>(2) * triangles, NavPathPoint{});
        m_forwardRoute.assign(triangles, 0);
        m_backwardRoute.assign(triangles, 0);
        m_hullRing.reserve(kNavHullRingSize);
        // The slot count doubles until it reaches an eighth of the triangle count or the maximum,
        // whichever comes first.
        int32_t slots = kKeptRouteSlotsMin;
        while (slots < kKeptRouteSlotsMax && slots < triangles / 8) slots *= 2;
        m_keptRoutes.assign(static_cast<size_t>(slots), KeptRoute{});
        const int64_t store = std::clamp(int64_t{triangles} * 8, int64_t{kKeptRouteStoreMin}, int64_t{kKeptRouteStoreMax});
        m_keptRouteStore.assign(static_cast<size_t>(store), 0);
        m_keptGates.assign(kKeptGateSlots, KeptGates{});
        m_keptGateStore.assign(kKeptGateStore, RouteGate{});
        m_keptGateRouteStore.assign(kKeptGateRouteStore, 0);
    } catch (const std::bad_alloc&) {
        LogMessage("NavigationSystemMap: out of memory for a map of %d x %d tiles\n", width, height);
        Close();
        return false;
    }
    m_width = width;
    m_height = height;
    m_triangleCapacity = triangles;
    m_pointCapacity = points;
    m_triangleHighWater = triangles;  // every slot is made free below
    m_meshInitialised = false;
    m_mapChanged = 1;
    m_cachedRouteLength = -1;
    m_opened = 1;
    // The outer square has to exist before the tiles are cut into it. The map becomes the current
    // one after both steps, so a failed Open does not publish it.
    InitialiseMesh();
    RetriangulateWholeMap();
    g_CurrentNavigationMap = this;
    return true;
}

void NavigationSystemMap::Close()
{
    if (g_CurrentNavigationMap == this) g_CurrentNavigationMap = nullptr;
    // The second test lets Open's failure path release what it had allocated before m_opened was
    // set.
    if (!m_opened && m_triangles.empty()) return;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    auto release = [](auto& v) { std::remove_reference_t<decltype(v)>().swap(v); };
    release(m_tiles);
    m_tileSum = 0;
    release(m_triangles);
    release(m_points);
    release(m_pointTriangle);
    release(m_vertexAt);
    release(m_stamps);
    release(m_fillQueue);
    release(m_cornerRuled);
    release(m_widened);
    release(m_isWidened);
    release(m_flipStack);
    release(m_skyline);
    release(m_boundaryList);
    release(m_floodStack);
    release(m_corridor);
    release(m_chainLeft);
    release(m_chainRight);
    release(m_corridorTriangles);
    release(m_polygonStack);
    release(m_chainLeftHolder);
    release(m_chainRightHolder);
    release(m_corridorLinks);
    release(m_corridorFlags);
    release(m_corridorSlits);
    release(m_parents);
    release(m_heap);
    release(m_corners);
    release(m_inHullRing);
    release(m_gateEnds);
    release(m_forwardRoute);
    release(m_backwardRoute);
    release(m_hullRing);
    release(m_keptRoutes);
    release(m_keptRouteStore);
    release(m_keptGates);
    release(m_keptGateStore);
    release(m_keptGateRouteStore);
    NoteMeshChange();
    m_width = 0;
    m_height = 0;
    m_triangleCapacity = 0;
    m_pointCapacity = 0;
    m_triangleHighWater = 0;
    m_trianglesInUse = 0;
    m_freeTriangle = -1;
    m_pointHighWater = 0;
    m_pointsInUse = 0;
    m_freePoint = -1;
    m_meshInitialised = false;
    m_opened = 0;
}

// Tiles beyond the border, and those of a closed map, read as never passable, so neighbours can be
// probed without a range test.
uint8_t NavigationSystemMap::GetTileShape(int32_t x, int32_t y) const
{
    if (!m_opened || x < 0 || y < 0 || x >= m_width || y >= m_height) return kNavShapeNeverPassable;
    return m_tiles[y * m_width + x];
}

// Stores the shape without touching the mesh; the caller has to retriangulate the area before
// routes can take it into account.
void NavigationSystemMap::SetTileShape(int32_t x, int32_t y, uint8_t shape)
{
    if (!m_opened || x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    uint8_t& stored = m_tiles[y * m_width + x];
    // The difference may wrap below zero, and unsigned addition puts it right: with a sum of 9,
    // changing a tile from 5 to 2 gives 6. Each write to m_tiles has to keep the sum in step,
    // since GetChecksum does not read the tiles.
    m_tileSum += uint32_t(shape) - stored;
    stored = shape;
}

void NavigationSystemMap::SetTileShapeAndUpdate(int32_t x, int32_t y, uint8_t shape)
{
    if (!m_opened || x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    uint8_t& stored = m_tiles[y * m_width + x];
    // An unchanged shape returns before the costly retriangulation of the tile.
    if (stored == shape) return;
    m_tileSum += uint32_t(shape) - stored;
    stored = shape;
    RetriangulateArea(x, y, x + 1, y + 1);
}

// An open map of 10 x 8 tiles whose shapes are 0 gives 10 + 8 + 1 = 19.
uint32_t NavigationSystemMap::GetChecksum() const
{
    uint32_t sum = static_cast<uint32_t>(m_width) + static_cast<uint32_t>(m_height) + static_cast<uint32_t>(m_opened);
    return sum + m_tileSum;
}

// --- Storage ---------------------------------------------------------------

int32_t NavigationSystemMap::AllocTriangle()
{
    // Takes a slot from the free list, which is threaded through Neighbour[0], then from the slots
    // not used so far, and gives -1 when both are spent. The new triangle is counted in region 0
    // and has no corners yet, so SetTriangle must follow.
    int32_t t;
    if (m_freeTriangle >= 0) {
        t = m_freeTriangle;
        m_freeTriangle = m_triangles[t].Neighbour[0];
    } else if (m_triangleHighWater < m_triangleCapacity) {
        t = m_triangleHighWater++;
    } else {
        return -1;
    }
    NoteMeshChange();
    NavTriangle& tri = m_triangles[t];
    tri = NavTriangle{};
    tri.Shape = 0;
    ++m_trianglesInUse;
    ++m_regionCount[0];
    return t;
}

void NavigationSystemMap::FreeTriangle(int32_t t)
{
    NoteMeshChange();
    if (m_inHullRing[t]) m_hullRingStale = true;
    NavTriangle& tri = m_triangles[t];
    // The region has to be read before the next line wipes it, or the wrong count would go down.
    --m_regionCount[tri.Region()];
    tri.WidthsAndRegion = 0;
    tri.Shape = kNavShapeFree;
    tri.EdgeFlags = 7;
    tri.Neighbour[0] = m_freeTriangle;
    tri.Neighbour[1] = tri.Neighbour[2] = -1;
    m_freeTriangle = t;
    --m_trianglesInUse;
}

int32_t NavigationSystemMap::AllocPoint(int32_t x, int32_t y)
{
    // Free points form a list through their x, with kNavFreePointY in y marking them as free. As
    // with triangles, freed slots are reused before new ones, and -1 means that there is no room.
    int32_t p;
    if (m_freePoint >= 0) {
        p = m_freePoint;
        m_freePoint = m_points[p].x;
    } else if (m_pointHighWater < m_pointCapacity) {
        p = m_pointHighWater++;
    } else {
        return -1;
    }
    m_points[p] = NavPoint{x, y};
    m_pointTriangle[p] = -1;
    ++m_pointsInUse;
    // The lookup table covers the tile corners of the map, (width + 1) to a row. The outer
    // square's corners lie beyond it and are not entered.
    if (x >= 0 && y >= 0 && x <= m_width && y <= m_height) {
        m_vertexAt[y * (m_width + 1) + x] = p;
    }
    return p;
}

void NavigationSystemMap::FreePoint(int32_t p)
{
    NavPoint& pt = m_points[p];
    // The table entry has to be cleared while x and y still hold the position; x becomes the list
    // link below.
    if (pt.x >= 0 && pt.y >= 0 && pt.x <= m_width && pt.y <= m_height) {
        m_vertexAt[pt.y * (m_width + 1) + pt.x] = -1;
    }
    pt.x = m_freePoint;
    pt.y = kNavFreePointY;
    m_pointTriangle[p] = -1;
    m_freePoint = p;
    --m_pointsInUse;
}

// Rewrites a triangle's corners, neighbours and constrained flags (bit i for edge i), and with
// them the corner cache and edge widths. Shape and region stay. The corners must turn the mesh's
// way, with a negative orientation. Links are set in this triangle alone; a neighbour that pointed
// elsewhere needs LinkBack.
void NavigationSystemMap::SetTriangle(int32_t t, int32_t v0, int32_t v1, int32_t v2, int32_t n0, int32_t n1,
                                      int32_t n2, unsigned constrained)
{
    NoteMeshChange();
    if (m_inHullRing[t]) m_hullRingStale = true;
    NavTriangle& tri = m_triangles[t];
    tri.Vertex[0] = v0;
    tri.Vertex[1] = v1;
    tri.Vertex[2] = v2;
    tri.Neighbour[0] = n0;
    tri.Neighbour[1] = n1;
    tri.Neighbour[2] = n2;
    // The constrained bits sit three places up: edges 0 and 2 constrained, 5, give 7 | 40 = 47.
    tri.EdgeFlags = static_cast<uint8_t>(7 | ((constrained & 7) << 3));
    m_pointTriangle[v0] = t;
    m_pointTriangle[v1] = t;
    m_pointTriangle[v2] = t;
    NavCorners& corners = m_corners[t];
    const int32_t v[3] = {v0, v1, v2};
    int32_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = m_points[v[i]].x;
        y[i] = m_points[v[i]].y;
        // Coordinates run from -256 to 1280 and so fit 16 bits.
        corners.X[i] = static_cast<int16_t>(x[i]);
        corners.Y[i] = static_cast<int16_t>(y[i]);
    }
    // The edge widths as ComputeEdgeWidths gives them, from the corners
    // already at hand.
    uint16_t widths = 0;
    for (int i = 0; i < 3; ++i) {
        const int j = Next(i);
        const int32_t dx = std::min(std::abs(x[j] - x[i]), 3);
        const int32_t dy = std::min(std::abs(y[j] - y[i]), 3);
        // An edge spanning 1 tile across and 2 down has class 2; as edge 2 it is stored as 2 << 4
        // = 32. Longer spans are capped at 3, the table's last row and column.
        widths = static_cast<uint16_t>(widths | (kWidthClass[dy][dx] << (2 * i)));
    }
    tri.WidthsAndRegion = static_cast<uint16_t>((tri.WidthsAndRegion & ~0x3F) | widths);
}

// Makes the triangle across the edge point back to t. Two triangles run along a shared edge in
// opposite directions, so the neighbour's edge is looked up with the ends swapped. A hull edge has
// nobody to tell.
void NavigationSystemMap::LinkBack(int32_t t, int edge)
{
    const NavTriangle& tri = m_triangles[t];
    const int32_t n = tri.Neighbour[edge];
    if (n < 0) return;
    const int k = EdgeTo(n, tri.Vertex[Next(edge)], tri.Vertex[edge]);
    if (k >= 0) m_triangles[n].Neighbour[k] = t;
    NoteMeshChange();
}

int NavigationSystemMap::CornerOf(int32_t t, int32_t point) const
{
    const NavTriangle& tri = m_triangles[t];
    for (int i = 0; i < 3; ++i) {
        if (tri.Vertex[i] == point) return i;
    }
    return -1;
}

// The edge index of t that runs from `from` to `to`, or -1.
int NavigationSystemMap::EdgeTo(int32_t t, int32_t from, int32_t to) const
{
    const NavTriangle& tri = m_triangles[t];
    for (int i = 0; i < 3; ++i) {
        if (tri.Vertex[i] == from && tri.Vertex[Next(i)] == to) return i;
    }
    return -1;
}

void NavigationSystemMap::ComputeEdgeWidths(int32_t t)
{
    NavTriangle& tri = m_triangles[t];
    uint16_t widths = 0;
    for (int i = 0; i < 3; ++i) {
        const NavPoint& a = m_points[tri.Vertex[i]];
        const NavPoint& b = m_points[tri.Vertex[Next(i)]];
        const int32_t dx = std::min(std::abs(b.x - a.x), 3);
        const int32_t dy = std::min(std::abs(b.y - a.y), 3);
        widths = static_cast<uint16_t>(widths | (kWidthClass[dy][dx] << (2 * i)));
    }
    // The region number above the low six bits is kept.
    tri.WidthsAndRegion = static_cast<uint16_t>((tri.WidthsAndRegion & ~0x3F) | widths);
}

int64_t NavigationSystemMap::GetTriangleArea2(int32_t t) const
{
    const NavTriangle& tri = m_triangles[t];
    const NavPoint& a = m_points[tri.Vertex[0]];
    const NavPoint& b = m_points[tri.Vertex[1]];
    const NavPoint& c = m_points[tri.Vertex[2]];
    // Twice the area stays a whole number: half of one tile gives 1.
    const int64_t o = NavOrient(a.x, a.y, b.x, b.y, c.x, c.y);
    return o < 0 ? -o : o;
}

uint8_t NavigationSystemMap::NewStampGeneration()
{
    // A triangle is marked when its stamp equals the current generation, so starting a new marking
    // costs no clearing. After 255 the byte would wrap and old stamps would look fresh, so they
    // are wiped and counting restarts at 1; 0 stays free to mean unmarked.
    if (m_stampGeneration == 255) {
        std::fill(m_stamps.begin(), m_stamps.end(), uint8_t{0});
        m_stampGeneration = 1;
    } else {
        ++m_stampGeneration;
    }
    return m_stampGeneration;
}

// --- The starting mesh -------------------------------------------------------

void NavigationSystemMap::InitialiseMesh()
{
    NoteMeshChange();
    // Slots above the high-water level were never used and are still free.
    for (int32_t t = 0; t < m_triangleHighWater; ++t) {
        NavTriangle& tri = m_triangles[t];
        tri = NavTriangle{};
        tri.Shape = kNavShapeFree;
    }
    for (int32_t p = 0; p < m_pointHighWater; ++p) {
        m_points[p] = NavPoint{0, kNavFreePointY};
        m_pointTriangle[p] = -1;
    }
    std::fill(m_vertexAt.begin(), m_vertexAt.end(), -1);
    // The mesh starts as two triangles over the outer square, which fill slots 0 and 1.
    m_triangleHighWater = 2;
    m_trianglesInUse = 2;
    m_freeTriangle = -1;
    // Points 0 to 3 are the corners of the outer square, and FindPointAt looks for them under
    // these numbers. They lie on the hull, where VertexDegree gives -1, so RemoveVertex refuses
    // them.
    m_points[0] = NavPoint{kOuterMin, kOuterMin};
    m_points[1] = NavPoint{kOuterMax, kOuterMin};
    m_points[2] = NavPoint{kOuterMax, kOuterMax};
    m_points[3] = NavPoint{kOuterMin, kOuterMax};
    m_pointHighWater = 4;
    m_pointsInUse = 4;
    m_freePoint = -1;
    for (int i = 0; i < kNavRegionCount; ++i) {
        m_regionCount[i] = 0;
        m_regionValid[i] = 0;
    }
    m_regionCount[0] = 2;
    // The two triangles share the diagonal between points 3 and 1: it is edge 0 of both, run as 3
    // -> 1 in the first and 1 -> 3 in the second. Their other edges have no neighbour and form the
    // hull.
    SetTriangle(0, 3, 1, 0, 1, -1, -1, 0);
    SetTriangle(1, 1, 3, 2, 0, -1, -1, 0);
    m_triangles[0].Shape = kNavShapeOutside;
    m_triangles[1].Shape = kNavShapeOutside;
    std::fill(m_stamps.begin(), m_stamps.end(), uint8_t{0});
    m_stampGeneration = 1;
    // Triangle 0 is live now, so it serves as the first start for each cell.
    for (int32_t& cell : m_startCache) cell = 0;
    for (int32_t& cell : m_fineStart) cell = 0;
    m_meshInitialised = true;
    BuildHullRing();
}

// --- Point location ------------------------------------------------------------

int32_t NavigationSystemMap::StartTriangleForCell(int cell)
{
    // Gives a live triangle to begin a walk from, preferring the cell's own last answer, then a
    // cell beside it, then the other cells, and at last the first live triangle in storage. The
    // choice is a hint that shortens the walk; the triangle need not lie in the cell. The answer
    // is remembered for the cell.
    int32_t t = m_startCache[cell];
    if (IsTriangleLive(t)) return t;
    const int cx = cell & 3;
    const int cy = cell >> 2;
    const int around[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
    t = -1;
    for (const auto& a : around) {
        if (a[0] < 0 || a[0] > 3 || a[1] < 0 || a[1] > 3) continue;
        const int32_t c = m_startCache[a[1] * 4 + a[0]];
        if (IsTriangleLive(c)) {
            t = c;
            break;
        }
    }
    for (int i = 0; t < 0 && i < 16; ++i) {
        if (IsTriangleLive(m_startCache[i])) t = m_startCache[i];
    }
    for (int32_t i = 0; t < 0 && i < m_triangleHighWater; ++i) {
        if (IsTriangleLive(i)) t = i;
    }
    m_startCache[cell] = t;
    return t;
}

int32_t NavigationSystemMap::LocateTriangle(int32_t x, int32_t y)
{
    if (!m_meshInitialised) return -1;
    // The outer square's border still belongs to the mesh.
    if (x < kOuterMinFine || x > kOuterMaxFine || y < kOuterMinFine || y > kOuterMaxFine) return -1;
    // A coarse cell is 64 tiles wide, as 64 * 256 = 1 << 14: x = 25600, tile 100, falls in column
    // 1. Positions outside the map are clamped into the border cells.
    const int cx = std::clamp(x >> 14, 0, 3);
    const int cy = std::clamp(y >> 14, 0, 3);
    const int cell = cy * 4 + cx;
    const int fine = std::clamp(y >> kNavFineCellShift, 0, kNavFineCells - 1) * kNavFineCells +
                     std::clamp(x >> kNavFineCellShift, 0, kNavFineCells - 1);
    // The fine grid's last answer is usually closer to the point; the coarse grid steps in when
    // that triangle is gone.
    int32_t start = m_fineStart[fine];
    if (!IsTriangleLive(start)) start = StartTriangleForCell(cell);
    if (start < 0) return -1;
    int32_t t = WalkToPoint(start, x, y);
    if (t < 0) {
        ++m_stats.WalkScans;
        // The scan tests the triangles one by one, so it gives the right answer where the walk ran
        // into the hull or its bound.
        t = ScanForPoint(x, y);
    }
    if (t >= 0) {
        m_startCache[cell] = t;
        m_fineStart[fine] = t;
    }
    return t;
}

// Walks from t toward the point: across the one edge the point lies outside
// of, or around the vertex between two such edges. -1 when the walk passes
// its bound (a walk can circle in a mesh that is far from Delaunay).
int32_t NavigationSystemMap::WalkToPoint(int32_t t, int32_t x, int32_t y)
{
    const int32_t bound = m_trianglesInUse + 64;
    for (int32_t step = 0; step < bound; ++step) {
        const NavTriangle& tri = m_triangles[t];
        bool outside[3];
        int count = 0;
        for (int i = 0; i < 3; ++i) {
            const NavPoint& a = m_points[tri.Vertex[i]];
            const NavPoint& b = m_points[tri.Vertex[Next(i)]];
            // Corners are scaled from tiles to 1/256 tile to match the point. A positive
            // orientation puts the point strictly outside the edge; 0 counts as inside, so a point
            // on a shared edge is accepted by whichever triangle the walk meets first.
            outside[i] = NavOrient(int64_t{a.x} * 256, int64_t{a.y} * 256, int64_t{b.x} * 256, int64_t{b.y} * 256, x, y) > 0;
            count += outside[i];
        }
        if (count == 0) return t;
        if (count == 1) {
            const int i = outside[0] ? 0 : outside[1] ? 1 : 2;
            const int32_t n = tri.Neighbour[i];
            if (n < 0) return -1;
            t = n;
            continue;
        }
        // Outside two edges: turn around the vertex they share.
        int corner = 0;
        // Edges i and Next(i) meet at corner Next(i). If edges 2 and 0 are the ones crossed, the
        // corner is 0.
        for (int i = 0; i < 3; ++i) {
            if (outside[i] && outside[Next(i)]) corner = Next(i);
        }
        // Afterwards the point lies in the wedge of the new triangle at that corner. It may still
        // be beyond the far edge, which the next step of the loop tests.
        if (!RotateAroundVertex(x, y, t, corner)) return -1;
    }
    return -1;
}

int32_t NavigationSystemMap::ScanForPoint(int32_t x, int32_t y) const
{
    for (int32_t t = 0; t < m_triangleHighWater; ++t) {
        if (!IsTriangleLive(t)) continue;
        const NavTriangle& tri = m_triangles[t];
        bool inside = true;
        for (int i = 0; i < 3 && inside; ++i) {
            const NavPoint& a = m_points[tri.Vertex[i]];
            const NavPoint& b = m_points[tri.Vertex[Next(i)]];
            inside = NavOrient(int64_t{a.x} * 256, int64_t{a.y} * 256, int64_t{b.x} * 256, int64_t{b.y} * 256, x, y) <= 0;
        }
        if (inside) return t;
    }
    return -1;
}

// Turns around the corner's vertex until the triangle's wedge there holds the point (dx, dy),
// which is a position in 1/256 tile and not an offset. A point on a spoke fits the triangles on
// both sides of it, and the first one met is taken. The arguments change on success only.
bool NavigationSystemMap::RotateAroundVertex(int32_t dx, int32_t dy, int32_t& triangle, int& corner)
{
    int32_t t = triangle;
    int c = corner;
    const int32_t v = m_triangles[t].Vertex[c];
    const NavPoint& vp = m_points[v];
    const int64_t vx = int64_t{vp.x} * 256;
    const int64_t vy = int64_t{vp.y} * 256;
    // Turning always toward the side the point lies on never turns back; a
    // boundary in the way forces the other way round.
    int forced = 0;  // 0: free, 1: only across edge c, 2: only across edge c + 2
    const int32_t bound = 2 * m_trianglesInUse + 8;
    for (int32_t step = 0; step < bound; ++step) {
        const NavTriangle& tri = m_triangles[t];
        const NavPoint& a = m_points[tri.Vertex[Next(c)]];
        const NavPoint& b = m_points[tri.Vertex[Prev(c)]];
        // e1 tests the spoke leaving the vertex, edge c, and e2 the spoke coming back to it, edge
        // Prev(c). A positive value means that the point lies beyond that spoke.
        const int64_t e1 = NavOrient(vx, vy, int64_t{a.x} * 256, int64_t{a.y} * 256, dx, dy);
        const int64_t e2 = NavOrient(int64_t{b.x} * 256, int64_t{b.y} * 256, vx, vy, dx, dy);
        if (e1 <= 0 && e2 <= 0) {
            triangle = t;
            corner = c;
            return true;
        }
        bool acrossFirst = forced == 1 || (forced == 0 && e1 > 0);
        int32_t n = tri.Neighbour[acrossFirst ? c : Prev(c)];
        if (n < 0) {
            // The hull stops the turn in one direction, after which the other direction is kept to
            // the end. Meeting the hull a second time means that the whole fan was seen without a
            // match.
            if (forced != 0) return false;
            forced = acrossFirst ? 2 : 1;
            acrossFirst = !acrossFirst;
            n = tri.Neighbour[acrossFirst ? c : Prev(c)];
            if (n < 0) return false;
        }
        t = n;
        c = CornerOf(t, v);
        if (c < 0) return false;
    }
    return false;
}

// Turns around the corner's vertex to the one triangle whose wedge holds the
// direction toward the reference point.
bool NavigationSystemMap::RotateTowardReference(int32_t& triangle, int& corner) const
{
    int32_t t = triangle;
    int c = corner;
    const int32_t v = m_triangles[t].Vertex[c];
    const NavPoint& vp = m_points[v];
    const int64_t vx = int64_t{vp.x} * 256;
    const int64_t vy = int64_t{vp.y} * 256;
    int forced = 0;
    const int32_t bound = 2 * m_trianglesInUse + 8;
    for (int32_t step = 0; step < bound; ++step) {
        const NavTriangle& tri = m_triangles[t];
        const NavPoint& a = m_points[tri.Vertex[Next(c)]];
        const NavPoint& b = m_points[tri.Vertex[Prev(c)]];
        // These sides are not 0, so the strict tests below leave one matching wedge, where
        // RotateAroundVertex could accept two.
        const int s1 = ReferenceSide(vx, vy, int64_t{a.x} * 256, int64_t{a.y} * 256);
        const int s2 = ReferenceSide(int64_t{b.x} * 256, int64_t{b.y} * 256, vx, vy);
        if (s1 < 0 && s2 < 0) {
            triangle = t;
            corner = c;
            return true;
        }
        bool acrossFirst = forced == 1 || (forced == 0 && s1 > 0);
        int32_t n = tri.Neighbour[acrossFirst ? c : Prev(c)];
        if (n < 0) {
            if (forced != 0) return false;
            forced = acrossFirst ? 2 : 1;
            acrossFirst = !acrossFirst;
            n = tri.Neighbour[acrossFirst ? c : Prev(c)];
            if (n < 0) return false;
        }
        t = n;
        c = CornerOf(t, v);
        if (c < 0) return false;
    }
    return false;
}

int32_t NavigationSystemMap::FindTriangleAt(int32_t x, int32_t y)
{
    // For a point on an edge or vertex the walk may return any of the triangles touching it,
    // depending on the remembered start. The tie-break below makes the answer depend on the mesh
    // and the position alone, so the same point does not change triangles between questions.
    int32_t t = LocateTriangle(x, y);
    if (t < 0) return -1;
    const NavTriangle& tri = m_triangles[t];
    for (int i = 0; i < 3; ++i) {
        const NavPoint& a = m_points[tri.Vertex[i]];
        if (int64_t{a.x} * 256 == x && int64_t{a.y} * 256 == y) {
            int c = i;
            // A failed turn leaves t unchanged, and the triangle found first is the answer.
            if (!RotateTowardReference(t, c)) return t;
            return t;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const NavPoint& a = m_points[tri.Vertex[i]];
        const NavPoint& b = m_points[tri.Vertex[Next(i)]];
        const int64_t ax = int64_t{a.x} * 256, ay = int64_t{a.y} * 256;
        const int64_t bx = int64_t{b.x} * 256, by = int64_t{b.y} * 256;
        if (NavOrient(ax, ay, bx, by, x, y) == 0) {
            // If the reference lies beyond the edge, the point belongs to the neighbour. On an
            // edge from tile (0, 10) to (5, 10) the orientation of the reference is 5 * 247 > 0:
            // the triangle above gives way to the one below. A hull edge has no neighbour, so t
            // stays.
            if (ReferenceSide(ax, ay, bx, by) > 0 && tri.Neighbour[i] >= 0) return tri.Neighbour[i];
            return t;
        }
    }
    return t;
}

int32_t NavigationSystemMap::FindPointAt(int32_t x, int32_t y) const
{
    if (!m_meshInitialised) return -1;
    // Positions here are whole tiles. On the map the table answers directly, with -1 for a corner
    // that is no vertex; beyond it just the outer square's four corners can match.
    if (x >= 0 && y >= 0 && x <= m_width && y <= m_height) {
        return m_vertexAt[y * (m_width + 1) + x];
    }
    for (int32_t p = 0; p < 4; ++p) {
        if (m_points[p].x == x && m_points[p].y == y) return p;
    }
    return -1;
}

// A live triangle having the point as a vertex.
int32_t NavigationSystemMap::TriangleAtPoint(int32_t point)
{
    // The remembered triangle is a hint: flips and removals can free it or give it other corners
    // without updating this entry. It is checked before use, and a stale one is replaced by
    // locating the point.
    int32_t t = m_pointTriangle[point];
    if (IsTriangleLive(t) && CornerOf(t, point) >= 0) return t;
    const NavPoint& p = m_points[point];
    t = LocateTriangle(p.x * 256, p.y * 256);
    if (t >= 0 && CornerOf(t, point) >= 0) {
        m_pointTriangle[point] = t;
        return t;
    }
    return -1;
}

bool NavigationSystemMap::FindVertexCorner(int32_t x, int32_t y, int32_t& triangle, int& corner)
{
    const int32_t p = FindPointAt(x, y);
    if (p < 0) return false;
    const int32_t t = TriangleAtPoint(p);
    if (t < 0) return false;
    triangle = t;
    corner = CornerOf(t, p);
    return true;
}

// The lowest-numbered triangle around the corner's vertex, so that work
// started at a vertex does not depend on how the vertex was found.
void NavigationSystemMap::CanonicalCorner(int32_t& triangle, int& corner) const
{
    const int32_t v = m_triangles[triangle].Vertex[corner];
    int32_t best = triangle;
    // One turn is enough when the triangles close around the vertex. At the hull the first turn
    // stops early, and the second goes the other way from the same triangle to reach the rest.
    for (int dir = 0; dir < 2; ++dir) {
        int32_t t = triangle;
        int c = corner;
        for (int32_t step = 0; step <= m_trianglesInUse; ++step) {
            const int32_t n = m_triangles[t].Neighbour[dir == 0 ? c : Prev(c)];
            if (n < 0 || n == triangle) break;
            t = n;
            c = CornerOf(t, v);
            best = std::min(best, t);
        }
        if (t >= 0 && m_triangles[t].Neighbour[dir == 0 ? c : Prev(c)] == triangle) break;
    }
    triangle = best;
    corner = CornerOf(best, v);
}

int NavigationSystemMap::VertexDegree(int32_t triangle, int corner) const
{
    // Counts the triangles around a vertex by crossing edge c until the first comes round again. A
    // vertex on the hull has no closed ring and gives -1, which is what keeps hull vertices from
    // being removed.
    const int32_t v = m_triangles[triangle].Vertex[corner];
    int32_t t = triangle;
    int c = corner;
    for (int degree = 1; degree <= m_trianglesInUse; ++degree) {
        const int32_t n = m_triangles[t].Neighbour[c];
        if (n < 0) return -1;
        if (n == triangle) return degree;
        t = n;
        c = CornerOf(t, v);
        if (c < 0) return -1;
    }
    return -1;
}

bool NavigationSystemMap::FindDirectedEdge(int32_t from, int32_t to, int32_t& triangle, int& edge)
{
    // Looks through the triangles around the first point for the one whose edge runs from -> to in
    // that direction; the triangle on the other side holds the edge reversed and does not match.
    // The second pass turns the other way, to reach triangles the hull hid from the first.
    const int32_t start = TriangleAtPoint(from);
    if (start < 0) return false;
    for (int dir = 0; dir < 2; ++dir) {
        int32_t t = start;
        int c = CornerOf(t, from);
        for (int32_t step = 0; step <= m_trianglesInUse; ++step) {
            const NavTriangle& tri = m_triangles[t];
            if (tri.Vertex[Next(c)] == to) {
                triangle = t;
                edge = c;
                return true;
            }
            const int32_t n = tri.Neighbour[dir == 0 ? c : Prev(c)];
            if (n < 0 || n == start) break;
            t = n;
            c = CornerOf(t, from);
        }
    }
    return false;
}

bool NavigationSystemMap::FindVertexEdgeToward(int32_t vx, int32_t vy, int32_t tx, int32_t ty, int32_t& triangle,
                                               int& edge)
{
    const int32_t v = FindPointAt(vx, vy);
    if (v < 0 || (vx == tx && vy == ty)) return false;
    const int32_t start = TriangleAtPoint(v);
    if (start < 0) return false;
    const int64_t dx = int64_t{tx} - vx;
    const int64_t dy = int64_t{ty} - vy;
    for (int dir = 0; dir < 2; ++dir) {
        int32_t t = start;
        int c = CornerOf(t, v);
        for (int32_t step = 0; step <= m_trianglesInUse; ++step) {
            const NavTriangle& tri = m_triangles[t];
            const NavPoint& a = m_points[tri.Vertex[Next(c)]];
            const int64_t ex = int64_t{a.x} - vx;
            const int64_t ey = int64_t{a.y} - vy;
            // Cross product 0 means that the spoke lies along the line, and a positive dot product
            // rules out the one pointing away. From (2, 2) toward (8, 5), a spoke to (4, 3) gives
            // 0 and 15 and is taken; one to (0, 1) gives 0 and -15.
            if (NavCross(ex, ey, dx, dy) == 0 && ex * dx + ey * dy > 0) {
                triangle = t;
                edge = c;
                return true;
            }
            const int32_t n = tri.Neighbour[dir == 0 ? c : Prev(c)];
            if (n < 0 || n == start) break;
            t = n;
            c = CornerOf(t, v);
        }
    }
    return false;
}

// --- Inserting vertices ------------------------------------------------------

int32_t NavigationSystemMap::InsertVertex(int32_t x, int32_t y)
{
    if (!m_meshInitialised) return -1;
    const int32_t existing = FindPointAt(x, y);
    if (existing >= 0) return existing;
    // Only tile corners of the map become vertices.
    if (x < 0 || y < 0 || x > m_width || y > m_height) return -1;
    // Either way of splitting takes one point and two triangles. Testing for room here lets the
    // split functions allocate without checking for -1.
    if (m_pointsInUse >= m_pointCapacity || m_trianglesInUse + 2 > m_triangleCapacity) return -1;
    int32_t t = LocateTriangle(x * 256, y * 256);
    if (t < 0) return -1;
    const NavTriangle& tri = m_triangles[t];
    int onEdge = -1;
    for (int i = 0; i < 3; ++i) {
        const NavPoint& a = m_points[tri.Vertex[i]];
        const NavPoint& b = m_points[tri.Vertex[Next(i)]];
        // An existing vertex was already returned above, so the point can lie on at most one of
        // the three edges.
        if (NavOrient(a.x, a.y, b.x, b.y, x, y) == 0) onEdge = i;
    }
    if (onEdge >= 0) {
        int32_t u = tri.Neighbour[onEdge];
        if (u < 0) return -1;
        // Split from the lower-numbered side, whichever one the walk found.
        if (u < t) {
            const int j = EdgeTo(u, tri.Vertex[Next(onEdge)], tri.Vertex[onEdge]);
            if (j < 0) return -1;
            t = u;
            onEdge = j;
        }
        const int32_t p = AllocPoint(x, y);
        SplitEdge(t, onEdge, p);
        return p;
    }
    const int32_t p = AllocPoint(x, y);
    SplitTriangle(t, p);
    return p;
}

// Splits t in three through the point inside it. t keeps its first two
// corners and takes the point as its third.
void NavigationSystemMap::SplitTriangle(int32_t t, int32_t p)
{
    // A copy, since SetTriangle overwrites t while its old corners, links and flags are still
    // needed. The region calls come before the change, while t still has its old links and label.
    const NavTriangle old = m_triangles[t];
    TouchRegions(t);
    RemoveRegionLabel(t);
    const int32_t t1 = AllocTriangle();
    const int32_t t2 = AllocTriangle();
    const unsigned f = old.EdgeFlags >> 3;
    const int32_t a = old.Vertex[0], b = old.Vertex[1], c = old.Vertex[2];
    // Each of the three keeps one old edge as its edge 0, with that edge's constrained flag; the
    // edges meeting at the new point are unconstrained.
    SetTriangle(t, a, b, p, old.Neighbour[0], t1, t2, f & 1);
    SetTriangle(t1, b, c, p, old.Neighbour[1], t2, t, (f >> 1) & 1);
    SetTriangle(t2, c, a, p, old.Neighbour[2], t, t1, (f >> 2) & 1);
    m_triangles[t1].Shape = old.Shape;
    m_triangles[t2].Shape = old.Shape;
    // The neighbour across a-b already points to t. Those across b-c and c-a still do too, and
    // have to be turned to the new triangles.
    LinkBack(t1, 0);
    LinkBack(t2, 0);
}

// Splits t and its neighbour across edge i, each in two, through the point
// on that edge. The halves of the split edge keep its constrained flags.
void NavigationSystemMap::SplitEdge(int32_t t, int i, int32_t p)
{
    const NavTriangle T = m_triangles[t];
    const int32_t u = T.Neighbour[i];
    const NavTriangle U = m_triangles[u];
    const int j = EdgeTo(u, T.Vertex[Next(i)], T.Vertex[i]);
    const int32_t a = T.Vertex[i], b = T.Vertex[Next(i)], c = T.Vertex[Prev(i)];
    const int32_t d = U.Vertex[Prev(j)];
    const unsigned ft = T.EdgeFlags >> 3, fu = U.EdgeFlags >> 3;
    // Named by their ends: the split edge seen from t is ab and from u is ba, and c and d are the
    // corners opposite it in t and u.
    const unsigned fab = (ft >> i) & 1, fbc = (ft >> Next(i)) & 1, fca = (ft >> Prev(i)) & 1;
    const unsigned gba = (fu >> j) & 1, gad = (fu >> Next(j)) & 1, gdb = (fu >> Prev(j)) & 1;
    const int32_t nbc = T.Neighbour[Next(i)], nca = T.Neighbour[Prev(i)];
    const int32_t nad = U.Neighbour[Next(j)], ndb = U.Neighbour[Prev(j)];
    TouchRegions(t);
    TouchRegions(u);
    RemoveRegionLabel(t);
    RemoveRegionLabel(u);
    const int32_t tb = AllocTriangle();
    const int32_t ua = AllocTriangle();
    // t = (a, p, c), tb = (p, b, c), u = (b, p, d), ua = (p, a, d).
    SetTriangle(t, a, p, c, ua, tb, nca, fab | (fca << 2));
    SetTriangle(tb, p, b, c, u, nbc, t, fab | (fbc << 1));
    SetTriangle(u, b, p, d, tb, ua, ndb, gba | (gdb << 2));
    SetTriangle(ua, p, a, d, t, nad, u, gba | (gad << 1));
    m_triangles[tb].Shape = T.Shape;
    m_triangles[ua].Shape = U.Shape;
    // t keeps its outer edge c-a and u keeps d-b, so the neighbours of b-c and a-d are the ones
    // that need a new link.
    LinkBack(tb, 1);
    LinkBack(ua, 1);
}

// --- Flips ---------------------------------------------------------------------

int NavigationSystemMap::ShouldFlipEdge(int32_t triangle, int edge) const
{
    // Answers 1 when the other diagonal of the two triangles' quadrilateral is shorter. Triangles
    // of different shape are left alone, since their common edge is a border between tiles.
    // Constrained edges are not tested here; FlipEdge refuses them.
    const NavTriangle& T = m_triangles[triangle];
    const int32_t u = T.Neighbour[edge];
    if (u < 0) return 0;
    const NavTriangle& U = m_triangles[u];
    if (T.Shape != U.Shape) return 0;
    const int j = EdgeTo(u, T.Vertex[Next(edge)], T.Vertex[edge]);
    if (j < 0) return 0;
    const NavPoint& S = m_points[T.Vertex[edge]];
    const NavPoint& R = m_points[T.Vertex[Next(edge)]];
    const NavPoint& Q = m_points[T.Vertex[Prev(edge)]];
    const NavPoint& P = m_points[U.Vertex[Prev(j)]];
    // Both triangles made by the flip must turn the mesh's way. This fails when S and R are not
    // strictly on opposite sides of Q-P, where the new triangles would overlap or be flat.
    if (!(NavOrient(Q.x, Q.y, S.x, S.y, P.x, P.y) < 0 && NavOrient(Q.x, Q.y, R.x, R.y, P.x, P.y) > 0)) return 0;
    const int64_t newLength = (int64_t{P.x} - Q.x) * (P.x - Q.x) + (int64_t{P.y} - Q.y) * (P.y - Q.y);
    const int64_t oldLength = (int64_t{S.x} - R.x) * (S.x - R.x) + (int64_t{S.y} - R.y) * (S.y - R.y);
    // Squared lengths compare exactly. With S = (0, 0), R = (4, 0), Q = (2, -1) and P = (2, 1) the
    // new length is 4 against 16, so the edge should flip. Equal lengths answer 0; otherwise a
    // square's diagonals could be flipped back and forth without end.
    return newLength < oldLength ? 1 : 0;
}

int NavigationSystemMap::FlipEdge(int32_t triangle, int edge)
{
    const int32_t t = triangle;
    const NavTriangle T = m_triangles[t];
    const int32_t u = T.Neighbour[edge];
    // A hull edge, a constrained one, or a quadrilateral that is not strictly convex gives 0 with
    // the mesh unchanged. Shorter or longer does not matter here, as ReduceVertexDegree flips for
    // other reasons.
    if (u < 0 || T.IsConstrained(edge)) return 0;
    const NavTriangle U = m_triangles[u];
    const int j = EdgeTo(u, T.Vertex[Next(edge)], T.Vertex[edge]);
    if (j < 0 || U.IsConstrained(j)) return 0;
    const int32_t s = T.Vertex[edge], r = T.Vertex[Next(edge)], q = T.Vertex[Prev(edge)];
    const int32_t p = U.Vertex[Prev(j)];
    const NavPoint& S = m_points[s];
    const NavPoint& R = m_points[r];
    const NavPoint& Q = m_points[q];
    const NavPoint& P = m_points[p];
    if (!(NavOrient(Q.x, Q.y, S.x, S.y, P.x, P.y) < 0 && NavOrient(Q.x, Q.y, R.x, R.y, P.x, P.y) > 0)) return 0;
    // A flip between different shape bytes moves the border between them;
    // the connected sets on both sides may change.
    if (T.Shape != U.Shape) {
        TouchRegions(t);
        TouchRegions(u);
    }
    const unsigned ft = T.EdgeFlags >> 3, fu = U.EdgeFlags >> 3;
    const unsigned frq = (ft >> Next(edge)) & 1, fqs = (ft >> Prev(edge)) & 1;
    const unsigned fsp = (fu >> Next(j)) & 1, fpr = (fu >> Prev(j)) & 1;
    const int32_t nrq = T.Neighbour[Next(edge)], nqs = T.Neighbour[Prev(edge)];
    const int32_t nsp = U.Neighbour[Next(j)], npr = U.Neighbour[Prev(j)];
    // t = (q, s, p), u = (p, r, q); the new diagonal p-q is unconstrained.
    SetTriangle(t, q, s, p, nqs, nsp, u, fqs | (fsp << 1));
    SetTriangle(u, p, r, q, npr, nrq, t, fpr | (frq << 1));
    // Each triangle keeps one of its outer edges and takes one from the other as its edge 1. The
    // neighbours across those two edges still point to the old owner.
    LinkBack(t, 1);
    LinkBack(u, 1);
    return 1;
}

// --- Segments --------------------------------------------------------------------

bool NavigationSystemMap::InsertSegment(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    // Makes the segment appear as one or more mesh edges between existing vertices. It adds no
    // vertex and sets no constrained flag. A missing end counts as nothing to do and gives true;
    // false means that the mesh could not be changed to hold the segment.
    if (ax == bx && ay == by) return true;
    const int32_t a = FindPointAt(ax, ay);
    const int32_t b = FindPointAt(bx, by);
    if (a < 0 || b < 0) return true;
    return InsertSegmentPoints(a, b);
}

bool NavigationSystemMap::InsertSegmentPoints(int32_t from, int32_t to)
{
    // Works from vertex to vertex along the segment: each round follows an existing edge or clears
    // a corridor as far as the next vertex on the line. If a later round fails, the pieces already
    // made stay in the mesh.
    const NavPoint B = m_points[to];
    int32_t current = from;
    for (int32_t guard = 0; current != to; ++guard) {
        if (guard > m_pointsInUse) return false;
        const NavPoint A = m_points[current];
        int32_t t;
        int c;
        // An edge already leaving toward B ends at B or at a vertex on the way.
        if (FindVertexEdgeToward(A.x, A.y, B.x, B.y, t, c)) {
            current = m_triangles[t].Vertex[Next(c)];
            continue;
        }
        t = TriangleAtPoint(current);
        if (t < 0) return false;
        c = CornerOf(t, current);
        // No spoke is collinear with the segment, so exactly one wedge holds it.
        if (!RotateAroundVertex(B.x * 256, B.y * 256, t, c)) return false;
        // The corridor: the triangles the segment passes through, up to B or
        // to the first vertex lying on it.
        int32_t count = 0;
        m_corridor[count++] = t;
        // ea -> eb is the edge by which the segment leaves the triangle, in that triangle's own
        // direction, so the next triangle holds it as eb -> ea. The two ends stay on opposite
        // sides of the segment through the loop below.
        int32_t ea = m_triangles[t].Vertex[Next(c)];
        int32_t eb = m_triangles[t].Vertex[Prev(c)];
        int32_t n = m_triangles[t].Neighbour[Next(c)];
        int32_t stop = -1;
        while (stop < 0) {
            // Running into the hull means that the segment cannot be followed, and the count limit
            // ends a walk that goes round in circles.
            if (n < 0 || count >= m_trianglesInUse) return false;
            const int k = EdgeTo(n, eb, ea);
            if (k < 0) return false;
            m_corridor[count++] = n;
            const int32_t w = m_triangles[n].Vertex[Prev(k)];
            if (w == to) {
                stop = to;
                break;
            }
            const NavPoint& W = m_points[w];
            const int sw = Sign(NavOrient(A.x, A.y, B.x, B.y, W.x, W.y));
            // A vertex on the segment ends this corridor early; the outer loop goes on from it.
            if (sw == 0) {
                stop = w;
                break;
            }
            const NavPoint& EA = m_points[ea];
            // With w on the side opposite ea, the segment passes between those two; otherwise it
            // passes between w and eb. The replaced end is the one on the same side as w, which
            // keeps the pair astride the line.
            const int sa = Sign(NavOrient(A.x, A.y, B.x, B.y, EA.x, EA.y));
            const int32_t here = n;
            if (sa == -sw) {
                // Leaves through ea -> w.
                n = m_triangles[here].Neighbour[Next(k)];
                eb = w;
            } else {
                // Leaves through w -> eb.
                n = m_triangles[here].Neighbour[Prev(k)];
                ea = w;
            }
        }
        if (!RetriangulateCorridor(current, stop, count)) return false;
        current = stop;
    }
    return true;
}

namespace {

// > 0 when d lies strictly inside the circle through a, b and c, in either
// orientation of a, b, c. Coordinates are tiles within the outer square, so
// every term fits 64 bits.
int InCircle(const NavPoint& a, const NavPoint& b, const NavPoint& c, const NavPoint& d)
{
    const int64_t adx = a.x - d.x, ady = a.y - d.y;
    const int64_t bdx = b.x - d.x, bdy = b.y - d.y;
    const int64_t cdx = c.x - d.x, cdy = c.y - d.y;
    const int64_t al = adx * adx + ady * ady;
    const int64_t bl = bdx * bdx + bdy * bdy;
    const int64_t cl = cdx * cdx + cdy * cdy;
    // The determinant's sign flips with the turning direction of a, b, c, and the orientation
    // factor cancels that. For (0, 0), (2, 0), (0, 2) the point (1, 1) gives 8 and so 1, while (2,
    // 2) is on the circle and gives 0.
    const int64_t det = adx * (bdy * cl - bl * cdy) - ady * (bdx * cl - bl * cdx) + al * (bdx * cdy - bdy * cdx);
    return Sign(det) * Sign(NavOrient(a.x, a.y, b.x, b.y, c.x, c.y));
}

} // namespace

// Replaces the corridor of triangles that the segment a-b crosses by a
// triangulation that has a-b as an edge. The polygon on each side of the
// segment runs from a through the chain of corridor vertices on that side to
// b; it is triangulated from its base a-b down, each triangle taking the
// chain vertex whose circle through the base's ends holds no other (the
// first of equals in corridor order), which for such polygons always gives a
// valid triangle. A chain may visit a vertex twice: a vertex all of whose
// triangles lie in the corridor hangs off the chain by one edge, which then
// joins two new triangles. The new triangles reuse the corridor's slots and
// keep its shape byte; the corridor's outer edges keep their neighbours and
// flags. Fails, changing nothing, when a crossed edge is constrained.
bool NavigationSystemMap::RetriangulateCorridor(int32_t a, int32_t b, int32_t count)
{
    const NavPoint A = m_points[a];
    const NavPoint B = m_points[b];
    // The chains in corridor order; for each entry the corridor triangle that
    // holds the polygon edge from the entry before it (or from a).
    int32_t sizes[2] = {0, 0};
    std::vector<int32_t>* chains[2] = {&m_chainLeft, &m_chainRight};
    std::vector<int32_t>* holders[2] = {&m_chainLeftHolder, &m_chainRightHolder};
    // The stamps tell later whether a triangle across a polygon edge belongs to the corridor
    // itself.
    const uint8_t stamp = NewStampGeneration();
    for (int32_t j = 0; j < count; ++j) m_stamps[m_corridor[j]] = stamp;
    // Finds the edge leading to the next corridor triangle and tests both copies of its
    // constrained flag, then adds its two ends to the chains. Nothing in the mesh has been written
    // yet, so the early returns need no undoing.
    for (int32_t j = 0; j + 1 < count; ++j) {
        const NavTriangle& tri = m_triangles[m_corridor[j]];
        int exit = -1;
        for (int i = 0; i < 3; ++i) {
            if (tri.Neighbour[i] == m_corridor[j + 1]) exit = i;
        }
        if (exit < 0 || tri.IsConstrained(exit)) return false;
        const int32_t u = m_corridor[j + 1];
        const int back = EdgeTo(u, tri.Vertex[Next(exit)], tri.Vertex[exit]);
        if (back < 0 || m_triangles[u].IsConstrained(back)) return false;
        for (int32_t v : {tri.Vertex[exit], tri.Vertex[Next(exit)]}) {
            const NavPoint& P = m_points[v];
            // The ends of a crossed edge lie strictly off the segment, so the side is never in
            // doubt. Neighbouring crossed edges share an end, which is entered once.
            const int side = NavOrient(A.x, A.y, B.x, B.y, P.x, P.y) > 0 ? 0 : 1;
            int32_t& n = sizes[side];
            if (n > 0 && (*chains[side])[n - 1] == v) continue;
            (*chains[side])[n] = v;
            (*holders[side])[n] = j;
            ++n;
        }
    }
    if (sizes[0] == 0 || sizes[1] == 0) return false;
    // The outer edge between two consecutive polygon vertices, from the
    // corridor triangle that holds it: its neighbour and constrained flag.
    auto outerEdge = [&](int32_t holder, int32_t u, int32_t v, int32_t& neighbour, unsigned& constrained) {
        const NavTriangle& tri = m_triangles[m_corridor[holder]];
        for (int i = 0; i < 3; ++i) {
            const int32_t p = tri.Vertex[i], q = tri.Vertex[Next(i)];
            if ((p == u && q == v) || (p == v && q == u)) {
                neighbour = tri.Neighbour[i];
                constrained = tri.IsConstrained(i) ? 1u : 0u;
                return true;
            }
        }
        return false;
    };
    int32_t made = 0;
    int32_t slits = 0;
    int32_t tops[2] = {-1, -1};
    for (int side = 0; side < 2; ++side) {
        const std::vector<int32_t>& chain = *chains[side];
        const std::vector<int32_t>& holder = *holders[side];
        const int32_t size = sizes[side];
        const int sign = side == 0 ? 1 : -1;
        int32_t top = 0;
        // A frame is a polygon still to be filled: its base A-B, the chain entries Lo to Hi beyond
        // it, and the triangle and edge the base belongs to. The first base is the segment and has
        // no parent.
        m_polygonStack[top++] = PolygonFrame{a, b, 0, size - 1, -1, 0};
        while (top > 0) {
            const PolygonFrame f = m_polygonStack[--top];
            if (f.Lo > f.Hi) {
                // A polygon edge: f.A is the vertex before chain[f.Lo] and
                // f.B is chain[f.Lo] (or b past the chain's end).
                const int32_t h = f.Lo < size ? holder[f.Lo] : count - 1;
                int32_t neighbour;
                unsigned constrained;
                if (!outerEdge(h, f.A, f.B, neighbour, constrained)) return false;
                int32_t* links = &m_corridorLinks[3 * f.Parent];
                m_corridorFlags[f.Parent] |= constrained << f.ParentEdge;
                if (neighbour >= 0 && m_stamps[neighbour] == stamp) {
                    // Both sides of this edge lie in the corridor.
                    m_corridorSlits[slits++] = CorridorSlit{f.A, f.B, f.Parent, f.ParentEdge};
                    links[f.ParentEdge] = -1;
                } else {
                    links[f.ParentEdge] = neighbour;
                }
                continue;
            }
            int32_t best = f.Lo;
            for (int32_t i = f.Lo + 1; i <= f.Hi; ++i) {
                if (InCircle(m_points[f.A], m_points[f.B], m_points[chain[best]], m_points[chain[i]]) > 0) best = i;
            }
            const int32_t c = chain[best];
            const NavPoint& P = m_points[f.A];
            const NavPoint& Q = m_points[f.B];
            const NavPoint& R = m_points[c];
            // A flat or reversed triangle, or more triangles than there are slots, gives up before
            // the mesh is touched.
            if (Sign(NavOrient(P.x, P.y, Q.x, Q.y, R.x, R.y)) != sign || made >= count) return false;
            const int32_t k = made++;
            int32_t* tri = &m_corridorTriangles[3 * k];
            int32_t* links = &m_corridorLinks[3 * k];
            // Edge 0 is the frame's base; left triangles are (B, A, c), right
            // ones (A, B, c), so that both turn the mesh's way.
            tri[0] = side == 0 ? f.B : f.A;
            tri[1] = side == 0 ? f.A : f.B;
            tri[2] = c;
            links[0] = links[1] = links[2] = -1;
            m_corridorFlags[k] = 0;
            if (f.Parent >= 0) {
                // Links are stored as final triangle numbers: new triangle k will take the slot
                // m_corridor[k]. Parent and child are joined here from both sides.
                links[0] = m_corridor[f.Parent];
                m_corridorLinks[3 * f.Parent + f.ParentEdge] = m_corridor[k];
            } else {
                tops[side] = k;
            }
            // The edge to the vertex before c, then the edge to the one after.
            const int edgeBefore = side == 0 ? 1 : 2;
            const int edgeAfter = side == 0 ? 2 : 1;
            // The chosen vertex splits the chain in two, and each part is a smaller polygon with
            // one of the new edges as its base. An empty part, Lo > Hi, is a finished polygon edge
            // handled at the top of the loop.
            m_polygonStack[top++] = PolygonFrame{f.A, c, f.Lo, best - 1, k, edgeBefore};
            m_polygonStack[top++] = PolygonFrame{c, f.B, best + 1, f.Hi, k, edgeAfter};
        }
    }
    // A chain of n vertices takes n triangles, and both chains together must use up the corridor's
    // slots: two triangles with one crossed edge have chains of one vertex each.
    if (made != count || tops[0] < 0 || tops[1] < 0) return false;
    // The first triangle of each side has the segment as its edge 0, so these two are neighbours
    // across it.
    m_corridorLinks[3 * tops[0]] = m_corridor[tops[1]];
    m_corridorLinks[3 * tops[1]] = m_corridor[tops[0]];
    // Pair the two new triangles on each edge both of whose sides lay in the
    // corridor.
    for (int32_t i = 0; i < slits; ++i) {
        const CorridorSlit& x = m_corridorSlits[i];
        // Already joined as the partner of an earlier entry.
        if (m_corridorLinks[3 * x.Triangle + x.Edge] != -1) continue;
        bool paired = false;
        for (int32_t j = i + 1; j < slits && !paired; ++j) {
            const CorridorSlit& y = m_corridorSlits[j];
            // The partner reaches the same edge from the other side, so its ends come in reverse
            // order.
            if (y.From != x.To || y.To != x.From || m_corridorLinks[3 * y.Triangle + y.Edge] != -1) continue;
            m_corridorLinks[3 * x.Triangle + x.Edge] = m_corridor[y.Triangle];
            m_corridorLinks[3 * y.Triangle + y.Edge] = m_corridor[x.Triangle];
            paired = true;
        }
        if (!paired) return false;
    }
    // Commit: the corridor's regions may join or split.
    const uint8_t shape = m_triangles[m_corridor[0]].Shape;
    // The labels are taken off while the corridor still has its old corners and links; the loop
    // after this one overwrites them.
    for (int32_t j = 0; j < count; ++j) {
        TouchRegions(m_corridor[j]);
        RemoveRegionLabel(m_corridor[j]);
    }
    for (int32_t k = 0; k < count; ++k) {
        const int32_t* tri = &m_corridorTriangles[3 * k];
        const int32_t* links = &m_corridorLinks[3 * k];
        const int32_t t = m_corridor[k];
        SetTriangle(t, tri[0], tri[1], tri[2], links[0], links[1], links[2], m_corridorFlags[k]);
        m_triangles[t].Shape = shape;
        NoteMeshChange();
    }
    for (int32_t k = 0; k < count; ++k) {
        // A separate pass, because a neighbour may itself be a corridor triangle: its edge is
        // found by its corners, which must be the new ones.
        for (int i = 0; i < 3; ++i) LinkBack(m_corridor[k], i);
    }
    return true;
}

// --- Removing vertices ----------------------------------------------------------

int NavigationSystemMap::ReduceVertexDegree(int32_t& triangle, int& corner)
{
    // Flips spokes away from the vertex until at most four are left, each flip lowering the degree
    // by one. Returns 3 or 4 with the triangle and corner to go on from, -1 when the ring does not
    // close, and 0 when no spoke can be flipped. Flips already made are kept in each case.
    int32_t t = triangle;
    int c = corner;
    const int32_t v = m_triangles[t].Vertex[c];
    int sinceFlip = 0;
    for (int32_t guard = 0; guard <= 4 * m_trianglesInUse + 16; ++guard) {
        const int degree = VertexDegree(t, c);
        if (degree < 0) return -1;
        if (degree <= 4) {
            triangle = t;
            corner = c;
            return degree;
        }
        // A flip of spoke c keeps t around v (as its corner 1).
        if (FlipEdge(t, c)) {
            sinceFlip = 0;
            c = CornerOf(t, v);
            continue;
        }
        // More refusals in a row than there are spokes means that a full turn found nothing to
        // flip, so further turns would not either.
        if (++sinceFlip > degree) break;
        t = m_triangles[t].Neighbour[c];
        c = CornerOf(t, v);
    }
    triangle = t;
    corner = c;
    return 0;
}

bool NavigationSystemMap::RemoveVertexOfDegree3(int32_t triangle, int corner)
{
    // Replaces the three triangles (v, a, b), (v, b, w) and (v, w, a) by (a, b, w) in the first
    // one's slot, then frees the other two and the point. Flags on the three spokes vanish with
    // them.
    const int32_t t0 = triangle;
    const NavTriangle T0 = m_triangles[t0];
    const int32_t v = T0.Vertex[corner];
    const int32_t a = T0.Vertex[Next(corner)], b = T0.Vertex[Prev(corner)];
    const int32_t t1 = T0.Neighbour[Prev(corner)];  // (v, b, w)
    const int32_t t2 = T0.Neighbour[corner];        // (v, w, a)
    if (t1 < 0 || t2 < 0) return false;
    const int k1 = CornerOf(t1, v), k2 = CornerOf(t2, v);
    if (k1 < 0 || k2 < 0) return false;
    const NavTriangle T1 = m_triangles[t1];
    const NavTriangle T2 = m_triangles[t2];
    const int32_t w = T1.Vertex[Prev(k1)];
    // Checks that the three triangles really close into a ring around v before anything is
    // changed.
    if (T1.Vertex[Next(k1)] != b || T2.Vertex[Next(k2)] != w || T2.Vertex[Prev(k2)] != a) return false;
    // The edge opposite the vertex is edge Next(corner), and its constrained flag is three bits
    // higher.
    const unsigned f0 = (T0.EdgeFlags >> (3 + Next(corner))) & 1;
    const unsigned f1 = (T1.EdgeFlags >> (3 + Next(k1))) & 1;
    const unsigned f2 = (T2.EdgeFlags >> (3 + Next(k2))) & 1;
    for (int32_t x : {t0, t1, t2}) {
        TouchRegions(x);
        RemoveRegionLabel(x);
    }
    FreeTriangle(t1);
    FreeTriangle(t2);
    SetTriangle(t0, a, b, w, T0.Neighbour[Next(corner)], T1.Neighbour[Next(k1)], T2.Neighbour[Next(k2)],
                f0 | (f1 << 1) | (f2 << 2));
    // The neighbour across edge 0 already points to t0; the other two pointed to the freed
    // triangles.
    LinkBack(t0, 1);
    LinkBack(t0, 2);
    FreePoint(v);
    return true;
}

bool NavigationSystemMap::RemoveVertexOfDegree4(int32_t triangle, int corner)
{
    int32_t ring[4];
    int k[4];
    ring[0] = triangle;
    k[0] = corner;
    const int32_t v = m_triangles[triangle].Vertex[corner];
    for (int i = 1; i < 4; ++i) {
        // Crossing edge Prev(k) moves on to the triangle that starts where this one ends, so each
        // ring entry's second outer corner is the next one's first. The fourth must lead back to
        // the first.
        ring[i] = m_triangles[ring[i - 1]].Neighbour[Prev(k[i - 1])];
        if (ring[i] < 0) return false;
        k[i] = CornerOf(ring[i], v);
        if (k[i] < 0) return false;
    }
    if (m_triangles[ring[3]].Neighbour[Prev(k[3])] != ring[0]) return false;
    NavTriangle T[4];
    for (int i = 0; i < 4; ++i) T[i] = m_triangles[ring[i]];
    // Ring (v, a, b), (v, b, d), (v, d, e), (v, e, a); far edges a-b, b-d,
    // d-e, e-a with their neighbours and flags.
    int32_t link[4];
    int32_t nfar[4];
    unsigned ffar[4];
    for (int i = 0; i < 4; ++i) {
        link[i] = T[i].Vertex[Next(k[i])];
        nfar[i] = T[i].Neighbour[Next(k[i])];
        ffar[i] = (T[i].EdgeFlags >> (3 + Next(k[i]))) & 1;
    }
    const int32_t a = link[0], b = link[1], d = link[2], e = link[3];
    auto orient = [this](int32_t p, int32_t q, int32_t r) {
        const NavPoint& P = m_points[p];
        const NavPoint& Q = m_points[q];
        const NavPoint& R = m_points[r];
        return NavOrient(P.x, P.y, Q.x, Q.y, R.x, R.y);
    };
    // A diagonal can be used if both triangles it makes turn strictly the mesh's way. A ring with
    // a dent or a straight corner may allow just one of the two; a-d is taken when both fit. If
    // neither does, the function returns with the mesh unchanged.
    const bool diagonalAD = orient(a, b, d) < 0 && orient(d, e, a) < 0;
    const bool diagonalBE = orient(b, d, e) < 0 && orient(e, a, b) < 0;
    if (!diagonalAD && !diagonalBE) return false;
    for (int i = 0; i < 4; ++i) {
        TouchRegions(ring[i]);
        RemoveRegionLabel(ring[i]);
    }
    FreeTriangle(ring[1]);
    FreeTriangle(ring[3]);
    const int32_t t0 = ring[0], t2 = ring[2];
    if (diagonalAD) {
        SetTriangle(t0, a, b, d, nfar[0], nfar[1], t2, ffar[0] | (ffar[1] << 1));
        SetTriangle(t2, d, e, a, nfar[2], nfar[3], t0, ffar[2] | (ffar[3] << 1));
    } else {
        SetTriangle(t0, b, d, e, nfar[1], nfar[2], t2, ffar[1] | (ffar[2] << 1));
        SetTriangle(t2, e, a, b, nfar[3], nfar[0], t0, ffar[3] | (ffar[0] << 1));
    }
    // Edges 0 and 1 of both triangles are outer edges in either case, and edge 2 is the diagonal,
    // whose links were set directly. The outer neighbours may still point to a freed triangle or
    // to the wrong one of the pair.
    for (int i = 0; i < 2; ++i) {
        LinkBack(t0, i);
        LinkBack(t2, i);
    }
    FreePoint(v);
    return true;
}

bool NavigationSystemMap::RemoveVertex(int32_t point)
{
    // Flips the vertex down to three or four triangles and fills the hole without it. False means
    // that the vertex is still there, as for hull vertices or a ring no flip can reduce. The edges
    // around it may have changed by then, so false does not promise an untouched mesh.
    int32_t t = TriangleAtPoint(point);
    if (t < 0) return false;
    int c = CornerOf(t, point);
    CanonicalCorner(t, c);
    const int degree = ReduceVertexDegree(t, c);
    if (degree == 3) return RemoveVertexOfDegree3(t, c);
    if (degree == 4) return RemoveVertexOfDegree4(t, c);
    return false;
}

// --- Hull ring ---------------------------------------------------------------------

void NavigationSystemMap::BuildHullRing()
{
    NoteMeshChange();
    // Lists the triangles along the outer border in order, one entry for each hull edge. In the
    // starting mesh both triangles have two hull edges, and the ring is 0, 0, 1, 1.
    int32_t start = -1;
    int startEdge = -1;
    auto boundaryEdge = [this](int32_t t) {
        for (int i = 0; i < 3; ++i) {
            if (m_triangles[t].Neighbour[i] < 0) return i;
        }
        return -1;
    };
    // A triangle of the old ring that is still on the border saves the scan over the whole mesh.
    for (int32_t t : m_hullRing) {
        if (IsTriangleLive(t) && boundaryEdge(t) >= 0) {
            start = t;
            startEdge = boundaryEdge(t);
            break;
        }
    }
    for (int32_t t = 0; start < 0 && t < m_triangleHighWater; ++t) {
        if (IsTriangleLive(t) && boundaryEdge(t) >= 0) {
            start = t;
            startEdge = boundaryEdge(t);
        }
    }
    // The marks are cleared through the old list, so this has to come before the list is emptied.
    for (int32_t t : m_hullRing) m_inHullRing[t] = 0;
    m_hullRing.clear();
    m_hullRingStale = false;
    if (start < 0) return;
    int32_t t = start;
    int e = startEdge;
    do {
        // Stops at the ring's fixed size, which leaves the later hull edges out of the list.
        if (static_cast<int>(m_hullRing.size()) >= kNavHullRingSize) break;
        m_hullRing.push_back(t);
        m_inHullRing[t] = 1;
        // The next boundary edge starts at this edge's end: turn around it.
        const int32_t v = m_triangles[t].Vertex[Next(e)];
        int c = Next(e);
        bool turned = true;
        // Crosses one triangle after another around the edge's end until one has no neighbour
        // there: that edge is the next piece of the hull. The step limit ends the build if the
        // links go in a circle without reaching the border.
        for (int32_t step = 0;; ++step) {
            if (step > m_trianglesInUse) {
                turned = false;
                break;
            }
            const int32_t n = m_triangles[t].Neighbour[c];
            if (n < 0) break;
            t = n;
            c = CornerOf(t, v);
        }
        if (!turned) break;
        e = c;
    } while (!(t == start && e == startEdge));
}

void NavigationSystemMap::RefreshHullRing()
{
    // The ring's triangles fan out from the outer square's corners, so a
    // rebuild turns around them: only when one of them changed.
    if (m_hullRingStale) BuildHullRing();
}
