#pragma once
// The navigation map: one shape byte per tile and a planar triangle mesh over
// the whole map in which every triangle carries the shape byte of the tiles
// it covers, so that one triangle stands for a rectangle of equal tiles.
// Routes are searched over triangles, reachability is answered from region
// labels kept in the triangles, and the mesh is rebuilt locally whenever a
// tile's byte changes.
//
// Units: mesh points are tile corners (whole tiles); query positions are in
// 1/256 tile; path lengths in 1/256 tile. The mesh lies inside an outer square
// from (-256, -256) to (1280, 1280) tiles, never passable outside the map.
//
// The mesh is working state, rebuilt from the tile bytes and never stored:
// its layout depends on the order of the edits, and its region labels and
// the widths their fills add on the order of the queries. The world settles
// it at every turn's end and after a saved game is read (a whole rebuild
// when a tile changed, ForgetQueries otherwise: NavigationSystem::
// RebuildIfEdited), so a game reloaded from a save routes as the game that
// saved it.
//
// Capacities: a map of W x H tiles can need a vertex at every tile corner
// plus the four outer corners, (W + 1)(H + 1) + 4 points, and a triangulation
// of P points inside a four-cornered hull has 2P - 6 triangles. Both are
// allocated once when the map opens; indices are 32-bit, and nothing is
// allocated while the game runs.
//
// Determinism: every mesh change depends only on the mesh and its arguments,
// never on which triangle a location walk happened to start from (the start
// cache only makes walks shorter), so queries from outside the game turn
// cannot change how the mesh evolves.
//
// Everything here runs on the main thread inside the game turn and nothing
// is re-entrant.
#include <cstdint>
#include <vector>

#include "game/nav/NavigationMover.h"
#include "game/nav/NavigationPath.h"

// A mesh point: a tile corner. A free slot holds kNavFreePointY in y and the
// next free slot in x.
struct NavPoint {
    int32_t x = 0;
    int32_t y = 0;
};
inline constexpr int32_t kNavFreePointY = 0x8000;

// A mesh triangle. Corners are ordered so that
// cross(P1 - P0, P2 - P0) < 0 (counter-clockwise as seen on the map, with x
// growing to the right and y downward). Edge i runs from Vertex[i] to
// Vertex[(i + 1) % 3] and Neighbour[i] is the triangle across it (-1 on the
// outer boundary). A free slot has Shape kNavShapeFree and the next free slot
// in Neighbour[0].
struct NavTriangle {
    int32_t Vertex[3] = {0, 0, 0};
    int32_t Neighbour[3] = {-1, -1, -1};
    uint8_t Shape = 255;
    uint8_t EdgeFlags = 7;          // bits 0-2 always set; bit 3 + i: edge i constrained
    uint16_t WidthsAndRegion = 0;   // bits 2i..2i+1: width class 1..3 of edge i; bits 6-15: region id

    int Width(int edge) const { return (WidthsAndRegion >> (2 * edge)) & 3; }
    uint32_t Region() const { return WidthsAndRegion >> 6; }
    bool IsConstrained(int edge) const { return (EdgeFlags >> (3 + edge)) & 1; }
};
inline constexpr uint8_t kNavShapeFree = 255;

// A triangle's corner coordinates in tiles (the outer square fits 16 bits).
struct NavCorners {
    int16_t X[3] = {0, 0, 0};
    int16_t Y[3] = {0, 0, 0};
};

// An entry of the route search's open list.
struct NavHeapEntry {
    int32_t Key = 0;
    int32_t Triangle = 0;
};
inline constexpr uint8_t kNavShapeOutside = 15;

// Region ids 1..299 label connected sets of passable triangles; 0 is none.
inline constexpr int kNavRegionCount = 300;
// Entries of the flip pass's stack; the pass stops when this many less four
// are waiting.
inline constexpr int kNavFlipStackSize = 1000;
inline constexpr int kNavFlipStackStop = 996;
inline constexpr int kNavHullRingSize = 100;
// The kept routes, sized by the triangle capacity when the map opens: 8
// route entries a triangle in the store they share (16,384 to 262,144, 1 MB
// from a map of 128 x 128 tiles up), and table slots a power of two at least
// an eighth of the triangle capacity (1,024 to 8,192, 56 bytes each). Larger
// ones kept more routes in a battle of 448 creatures but gave no faster
// turn: their misses cost what the searches saved.
inline constexpr int32_t kKeptRouteStoreMin = 16384;
inline constexpr int32_t kKeptRouteStoreMax = 262144;
inline constexpr int32_t kKeptRouteSlotsMin = 1024;
inline constexpr int32_t kKeptRouteSlotsMax = 8192;
// The kept gate routes: table slots (a power of two; at most half are used
// before everything is dropped), the gates they share and the triangle
// routes they share (each route's forward route, which the route cache of
// a following route-mode question reads). About 1.6 MB a map.
inline constexpr int32_t kKeptGateSlots = 4096;
inline constexpr int32_t kKeptGateStore = 32768;
inline constexpr int32_t kKeptGateRouteStore = 131072;

// Counters of the rare paths, for tests and diagnostics. None of them is
// part of the game state.
struct NavigationStats {
    uint64_t RouteSearches = 0;      // FindNavigationPath calls that searched
    uint64_t CacheHits = 0;          // route-mode calls answered from the cache
    uint64_t TriangleSearches = 0;   // best-first searches run (two per route)
    uint64_t TrianglesExpanded = 0;  // triangles those searches expanded
    uint64_t TriangleRoutesReused = 0; // searches answered from the kept routes instead
    uint64_t GateRoutesReused = 0;   // gate routes copied from the kept gate routes instead of built
    uint64_t RegionFills = 0;
    uint64_t Retriangulations = 0;
    uint64_t WalkScans = 0;          // location walks that passed their bound and scanned
    uint64_t WholeMapFallbacks = 0;  // area rebuilds that failed and rebuilt the whole map
    uint64_t MeshFailures = 0;       // whole-map rebuilds that failed (never expected)
    uint64_t FunnelBoundHits = 0;    // funnel passes stopped by their bound
};

class NavigationSystemMap {
public:
    NavigationSystemMap();
    ~NavigationSystemMap();
    NavigationSystemMap(const NavigationSystemMap&) = delete;
    NavigationSystemMap& operator=(const NavigationSystemMap&) = delete;

    // Allocates the tile bytes and the mesh for 1..256 x 1..256 tiles, sets
    // every byte to 0 and triangulates the whole map. false (closed) for
    // another size or when memory runs out. This map becomes the one that
    // FindNavigationPath answers from.
    bool Open(int32_t width, int32_t height);
    // Frees everything; nothing when closed.
    void Close();
    bool IsOpen() const { return m_opened != 0; }
    int32_t GetOpened() const { return m_opened; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

    // Tile bytes, row by row (index = y x width + x).
    const uint8_t* TileShapes() const { return m_tiles.data(); }
    // The tile's byte; 8 (never passable) off the map.
    uint8_t GetTileShape(int32_t x, int32_t y) const;
    // Stores the byte without touching the mesh; nothing off the map.
    void SetTileShape(int32_t x, int32_t y, uint8_t shape);
    // Stores the byte and, when it changed, rebuilds the mesh over the tile.
    void SetTileShapeAndUpdate(int32_t x, int32_t y, uint8_t shape);
    // width + height + opened + the sum of the tile bytes; 0 when closed.
    uint32_t GetChecksum() const;

    // --- Mesh -----------------------------------------------------------
    // The starting mesh: the outer square as two never-passable triangles.
    void InitialiseMesh();
    // The triangle containing the point (1/256 tile; its boundary counts);
    // -1 outside the outer square.
    int32_t LocateTriangle(int32_t x, int32_t y);
    // As LocateTriangle, but a point on an edge or a vertex always gives the
    // same triangle: the one toward the point (257, 257) tiles.
    int32_t FindTriangleAt(int32_t x, int32_t y);
    // The point slot of the vertex at (x, y) tiles, or -1.
    int32_t FindPointAt(int32_t x, int32_t y) const;
    // A triangle and corner at which (x, y) tiles is a vertex; false when it
    // is not one.
    bool FindVertexCorner(int32_t x, int32_t y, int32_t& triangle, int& corner);
    // The triangle and edge whose edge leaves the vertex (vx, vy) exactly
    // toward (tx, ty) (tiles); false when there is none.
    bool FindVertexEdgeToward(int32_t vx, int32_t vy, int32_t tx, int32_t ty, int32_t& triangle, int& edge);
    // Turns around the vertex at the given corner to the triangle whose wedge
    // contains the point (dx, dy) (1/256 tile); false when the turn fails.
    bool RotateAroundVertex(int32_t dx, int32_t dy, int32_t& triangle, int& corner);
    // Makes (x, y) tiles a vertex; its point slot, or -1 when it cannot
    // (outside the map rectangle, or no room).
    int32_t InsertVertex(int32_t x, int32_t y);
    // The flip test: same shape bytes on both sides, a strictly convex
    // quadrilateral and a strictly shorter new diagonal.
    int ShouldFlipEdge(int32_t triangle, int edge) const;
    // Replaces the edge by the other diagonal; 0 (nothing changed) when there
    // is no neighbour, either side is constrained or the quadrilateral is not
    // strictly convex.
    int FlipEdge(int32_t triangle, int edge);
    // Makes the segment between two vertices (tiles) a chain of mesh edges.
    // true when done or when an end is not a vertex; false when it could not
    // (a constrained edge in the way).
    bool InsertSegment(int32_t ax, int32_t ay, int32_t bx, int32_t by);
    // Flips spokes of the corner's vertex until it has 3 or 4 triangles;
    // returns 3 or 4 (the triangle and corner then name the vertex again),
    // -1 for a vertex on the outer boundary, 0 when no spoke can be flipped.
    int ReduceVertexDegree(int32_t& triangle, int& corner);
    bool RemoveVertexOfDegree3(int32_t triangle, int corner);
    bool RemoveVertexOfDegree4(int32_t triangle, int corner);
    void ComputeEdgeWidths(int32_t triangle);
    // Twice the triangle's area in square tiles.
    int64_t GetTriangleArea2(int32_t triangle) const;
    void BuildHullRing();
    // Rebuilds the hull ring when one of its triangles changed since.
    void RefreshHullRing();

    // --- Re-triangulation -------------------------------------------------
    // Rebuilds the mesh over the area (tiles, exclusive right and bottom, any
    // order). Areas on row or column 0 or the last two rows or columns are
    // rebuilt as the whole map.
    void RetriangulateArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void RetriangulateWholeMap() { RetriangulateArea(0, 0, 256, 256); }
    bool InsertRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t shape);
    int32_t RunFlipPass(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    // --- Regions ----------------------------------------------------------
    // 1 when a passable path of triangles joins a and b (doors, locks and
    // classes do not split regions), filling a region when neither is known.
    int AreTrianglesInSameRegion(int32_t a, int32_t b);
    // Forgets what the queries since the last whole rebuild left in the
    // mesh: every region label and valid flag, the width classes the corner
    // rule of a region fill added, and the route cache. A fill applies the
    // corner rule to the triangles it walks from its start, so the widths
    // it leaves depend on which query came first; forgotten at every turn's
    // end, the mesh is again the one a whole rebuild from the same tiles
    // gives, which is what a saved game read back starts from.
    void ForgetQueries();

    // --- Routes -------------------------------------------------------------
    int FindNavigationPath(NavigationPath& path, int32_t sx, int32_t sy, int32_t gx, int32_t gy, int32_t mode);
    // Whether FindNavigationPath in route mode would give a path, from one
    // search: a route found growing from either end is found from the other
    // too. The route cache answers when it holds these positions; otherwise
    // the cache and the routes it keeps are left as they are.
    int IsRouteAvailable(int32_t sx, int32_t sy, int32_t gx, int32_t gy);
    // The search's start and goal positions (1/256 tile) that the route
    // searches measure their keys against.
    void SetSearchPositions(int32_t sx, int32_t sy, int32_t gx, int32_t gy);
    // The route from the start triangle to the goal triangle in the forward
    // route array; the index of its last entry, or -1.
    int32_t FindBestTriangleRoute(int32_t startTriangle, int32_t goalTriangle);
    // The two searches it runs: the forward one grows from the goal back to
    // the start and lists the route start first; the backward one grows from
    // the start, measures against the goal (the caller swaps the search
    // positions) and lists the goal first. The index of the last entry, or -1.
    int32_t FindTriangleRoute(int32_t startTriangle, int32_t goalTriangle)
    {
        return SearchTriangleRoute(goalTriangle, startTriangle, false, m_forwardRoute);
    }
    int32_t FindTriangleRouteBackward(int32_t startTriangle, int32_t goalTriangle)
    {
        return SearchTriangleRoute(startTriangle, goalTriangle, true, m_backwardRoute);
    }
    const int32_t* BackwardRoute() const { return m_backwardRoute.data(); }
    const int32_t* ForwardRoute() const { return m_forwardRoute.data(); }
    // The taut path from (sx, sy) to (gx, gy) through the route t[0..last]
    // into the record's points; returns the count and adds the path's length
    // (1/256 tile) to `length`. At most 255 corners are kept, then the goal.
    int32_t RouteToPath(int32_t sx, int32_t sy, int32_t gx, int32_t gy, const int32_t* route, int32_t last,
                        NavigationPath& path, int64_t& length);
    void BuildGateRoute(GateRoute& gates, int32_t sx, int32_t sy, int32_t gx, int32_t gy, int32_t width);
    // The same with the end triangles already found (FindTriangleAt of
    // the start and of the goal).
    void BuildGateRouteBetween(GateRoute& gates, int32_t sx, int32_t sy, int32_t gx, int32_t gy, int32_t startTriangle,
                               int32_t goalTriangle, int32_t width);
    static void GateRouteToPath(const GateRoute& gates, NavigationPath& path, int32_t fraction);
    static void NarrowGateFromEnd(RouteGate& gate, int32_t width);
    static void NarrowGateAroundCrossing(RouteGate& gate, int32_t width);
    // The crossing of the gate with the line through P and Q; false when
    // there is none within the gate.
    static bool FindGateCrossing(const RouteGate& gate, int32_t px, int32_t py, int32_t qx, int32_t qy,
                                 int32_t& cx, int32_t& cy);

    // --- Read-only views for tests and diagnostics ------------------------
    const NavTriangle& Triangle(int32_t t) const { return m_triangles[t]; }
    const NavPoint& Point(int32_t p) const { return m_points[p]; }
    int32_t TriangleCapacity() const { return m_triangleCapacity; }
    int32_t PointCapacity() const { return m_pointCapacity; }
    int32_t TriangleHighWater() const { return m_triangleHighWater; }
    int32_t TrianglesInUse() const { return m_trianglesInUse; }
    int32_t FreeTriangleHead() const { return m_freeTriangle; }
    int32_t PointHighWater() const { return m_pointHighWater; }
    int32_t PointsInUse() const { return m_pointsInUse; }
    int32_t FreePointHead() const { return m_freePoint; }
    bool IsTriangleLive(int32_t t) const
    {
        return t >= 0 && t < m_triangleHighWater && m_triangles[t].Shape != kNavShapeFree;
    }
    const std::vector<int32_t>& HullRing() const { return m_hullRing; }
    uint32_t RegionTriangleCount(int id) const { return m_regionCount[id]; }
    bool IsRegionValid(int id) const { return m_regionValid[id] != 0; }
    int32_t GetMapChanged() const { return m_mapChanged; }
    const NavigationStats& Stats() const { return m_stats; }
    // Whether searches answer from the routes kept since the mesh last
    // changed (on by default; a benchmark of the search itself turns it
    // off). The answers are the same either way.
    void SetKeepingRoutes(bool keep) { m_keepingRoutes = keep; }
    NavigationStats& Stats() { return m_stats; }

private:
    // Storage.
    int32_t AllocTriangle();
    void FreeTriangle(int32_t t);
    int32_t AllocPoint(int32_t x, int32_t y);
    void FreePoint(int32_t p);
    // Rewrites a triangle's corners, links and constrained flags (the
    // `constrained` bits 0..2 for edges 0..2); keeps its shape and region.
    void SetTriangle(int32_t t, int32_t v0, int32_t v1, int32_t v2, int32_t n0, int32_t n1, int32_t n2,
                     unsigned constrained);
    // Points the neighbour across edge i of t back at t.
    void LinkBack(int32_t t, int edge);
    int CornerOf(int32_t t, int32_t point) const;
    int EdgeTo(int32_t t, int32_t from, int32_t to) const;
    int32_t TriangleAtPoint(int32_t point);
    bool FindDirectedEdge(int32_t from, int32_t to, int32_t& triangle, int& edge);
    void CanonicalCorner(int32_t& triangle, int& corner) const;
    // The number of triangles around the corner's vertex; -1 when the vertex
    // is on the outer boundary.
    int VertexDegree(int32_t triangle, int corner) const;
    int32_t WalkToPoint(int32_t t, int32_t x, int32_t y);
    int32_t ScanForPoint(int32_t x, int32_t y) const;
    int32_t StartTriangleForCell(int cell);
    bool RotateTowardReference(int32_t& triangle, int& corner) const;
    void SplitTriangle(int32_t t, int32_t p);
    void SplitEdge(int32_t t, int edge, int32_t p);
    bool InsertSegmentPoints(int32_t from, int32_t to);
    bool RetriangulateCorridor(int32_t a, int32_t b, int32_t count);
    bool RemoveVertex(int32_t point);
    uint8_t NewStampGeneration();

    // Re-triangulation steps.
    bool RetriangulatePartial(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool single);
    bool RetriangulateWhole();
    bool InsertBoundarySide(int side, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    bool WalkSide(int32_t fx, int32_t fy, int32_t tx, int32_t ty, int action);
    bool WalkBoundary(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int action);
    bool Decompose(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool wholeMap);
    void FlipPush(int32_t t);

    // Regions.
    void SetRegionLabel(int32_t t, uint32_t id);
    void RemoveRegionLabel(int32_t t);
    void InvalidateRegionOf(int32_t t);
    // Invalidates the regions of t and of its three neighbours: called for
    // every triangle whose shape or extent changes, since a valid region
    // must stay exactly one connected set.
    void TouchRegions(int32_t t);
    uint32_t ChooseRegionId();
    void FillRegion(int32_t s);
    void ApplyCornerRule(int32_t t);

    // Route search.
    int32_t SearchTriangleRoute(int32_t seed, int32_t target, bool backward, std::vector<int32_t>& route);
    int32_t RunTriangleRouteSearch(int32_t seed, int32_t target, bool backward, std::vector<int32_t>& route);
    bool GateEnds(int32_t t, int32_t next, int32_t& lx, int32_t& ly, int32_t& rx, int32_t& ry) const;
    // guideMade: the route is the forward one whose taut path is in
    // m_scratchForward and whose gate ends are in m_gateEnds; otherwise
    // both are made here.
    void BuildRouteGates(GateRoute& gates, int32_t sx, int32_t sy, int32_t gx, int32_t gy, const int32_t* route,
                         int32_t last, int32_t width, bool guideMade);

    int32_t m_opened = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint8_t> m_tiles;
    // The sum of m_tiles (wrapping), kept as each tile changes so that the
    // turn's checksum does not read every tile.
    uint32_t m_tileSum = 0;

    // Mesh storage.
    std::vector<NavTriangle> m_triangles;
    std::vector<NavPoint> m_points;
    std::vector<int32_t> m_pointTriangle;  // a triangle having the point as a vertex
    std::vector<int32_t> m_vertexAt;       // (W + 1) x (H + 1) tile corners -> point slot or -1
    int32_t m_triangleCapacity = 0;
    int32_t m_pointCapacity = 0;
    int32_t m_triangleHighWater = 0;
    int32_t m_trianglesInUse = 0;
    int32_t m_freeTriangle = -1;
    int32_t m_pointHighWater = 0;
    int32_t m_pointsInUse = 0;
    int32_t m_freePoint = -1;
    bool m_meshInitialised = false;
    uint8_t m_stampGeneration = 1;
    std::vector<uint8_t> m_stamps;
    int32_t m_startCache[16] = {};
    // Finer start triangles: the last triangle found in each 8 x 8 tile
    // cell of the map (cells past the map's edge share the edge's). Only a
    // shorter walk: a located triangle never depends on where a walk began.
    static constexpr int kNavFineCellShift = 11;  // 8 tiles in 1/256 tile
    static constexpr int kNavFineCells = 32;      // a side of the largest map
    int32_t m_fineStart[kNavFineCells * kNavFineCells] = {};
    std::vector<int32_t> m_hullRing;
    std::vector<uint8_t> m_inHullRing;  // per triangle slot: in the hull ring
    bool m_hullRingStale = true;

    // Regions (32-bit counts of live triangles per id; entry 0 counts the
    // live triangles without a label).
    uint32_t m_regionCount[kNavRegionCount] = {};
    uint8_t m_regionValid[kNavRegionCount] = {};
    std::vector<int32_t> m_fillQueue;
    // Per point slot: the fill whose corner rule last walked the ring of
    // triangles around the point. Every triangle of the ring reaches the
    // same answer (closed or not) and a closed ring sets the same widths
    // from any of them, so a fill walks each ring once.
    std::vector<uint32_t> m_cornerRuled;
    uint32_t m_fillGeneration = 0;
    // The triangle slots whose widths the corner rule raised since the
    // queries were last forgotten (each listed once, flagged per slot):
    // every other live triangle still has the widths of its corners.
    std::vector<int32_t> m_widened;
    std::vector<uint8_t> m_isWidened;
    // Set by a region fill: ForgetQueries has labels and widths to undo.
    bool m_queriesLabelled = false;

    // Re-triangulation working state.
    std::vector<int32_t> m_flipStack;
    int32_t m_flipStackSize = 0;
    std::vector<int32_t> m_skyline;
    std::vector<NavPoint> m_boundaryList;
    std::vector<int32_t> m_floodStack;
    // Segment insertion: the corridor of crossed triangles, the chains on
    // either side (with the corridor triangle holding each chain edge), the
    // new triangles (vertex triples, links and constrained bits), the edges
    // whose both sides lay in the corridor, and the polygon frames.
    struct PolygonFrame {
        int32_t A;
        int32_t B;
        int32_t Lo;
        int32_t Hi;
        int32_t Parent;      // new triangle across A-B, -1 for the base a-b
        int32_t ParentEdge;  // its edge index on A-B
    };
    struct CorridorSlit {
        int32_t From = 0;
        int32_t To = 0;
        int32_t Triangle = 0;
        int32_t Edge = 0;
    };
    std::vector<int32_t> m_corridor;
    std::vector<int32_t> m_chainLeft;
    std::vector<int32_t> m_chainRight;
    std::vector<int32_t> m_chainLeftHolder;
    std::vector<int32_t> m_chainRightHolder;
    std::vector<int32_t> m_corridorTriangles;
    std::vector<int32_t> m_corridorLinks;
    std::vector<unsigned> m_corridorFlags;
    std::vector<CorridorSlit> m_corridorSlits;
    std::vector<PolygonFrame> m_polygonStack;

    // Route search state.
    std::vector<int32_t> m_parents;
    std::vector<NavHeapEntry> m_heap;  // the open list, 1-based
    // Each triangle's corners, beside the triangle records, so that the
    // search reads a neighbour's corners from one place.
    std::vector<NavCorners> m_corners;
    std::vector<int32_t> m_forwardRoute;
    std::vector<int32_t> m_backwardRoute;
    int32_t m_searchStartX = 0;
    int32_t m_searchStartY = 0;
    int32_t m_searchGoalX = 0;
    int32_t m_searchGoalY = 0;
    // The route cache: the last question and its answer. The mover is part
    // of the key, so a second mover never gets the first one's route.
    int32_t m_mapChanged = 1;
    int32_t m_cachedStartX = 0;
    int32_t m_cachedStartY = 0;
    int32_t m_cachedGoalX = 0;
    int32_t m_cachedGoalY = 0;
    int32_t m_cachedSizeClass = 0;
    NavigationMover m_cachedMover;
    int32_t m_cachedRouteLength = -1;
    uint8_t m_edgeTables[3][64] = {};
    bool m_routeIsForward = false;  // the last best route was the forward one
    std::vector<NavPathPoint> m_gateEnds;  // the funnel's gate ends, two a gate
    NavigationPath m_scratchForward;
    NavigationPath m_scratchBackward;
    NavigationPath m_scratchGuide;
    GateRoute m_gateRoute;

    // Kept routes. A search of size class 0 reads only the triangles'
    // links, shapes and corners, the hull ring, the mover, its seed and
    // target and the whole tile its keys are measured from; so while none of
    // the mesh changes, the same question has the same answer, and the
    // answer found the first time is copied instead of searched again.
    // m_meshVersion counts every change to the triangles and the hull ring;
    // the kept routes hold for one version only. A fixed table (open
    // addressing) and a fixed store of route entries, allocated when the map
    // opens; when either is full, everything kept is dropped.
    struct KeptRoute {
        int32_t Seed = 0;
        int32_t Target = 0;
        int32_t KeyX = 0;
        int32_t KeyY = 0;
        NavigationMover Mover;
        uint32_t Generation = 0;  // an entry of another generation is empty
        int32_t Backward = 0;
        int32_t Last = -1;        // the search's answer: last route index or -1
        int32_t Offset = 0;       // its route in m_keptRouteStore
    };
    void NoteMeshChange() { ++m_meshVersion; }
    void DropKeptRoutes();
    uint64_t m_meshVersion = 0;
    uint64_t m_keptRoutesVersion = 0;
    uint32_t m_keptGeneration = 1;
    int32_t m_keptCount = 0;
    int32_t m_keptStoreUsed = 0;
    bool m_keepingRoutes = true;
    std::vector<KeptRoute> m_keptRoutes;
    std::vector<int32_t> m_keptRouteStore;

    // Kept gate routes. A gate route reads, besides the two triangle
    // searches (the kept routes above tell what they read), only the
    // corners of the route's triangles and its exact end positions and
    // width; so while none of the mesh changes, the same question has the
    // same gates and the same chosen triangle route, and both are copied
    // instead of searched, pulled taut and narrowed again. Region labels
    // and the widths their fills add are not read (searches of size class
    // 0 only), so forgetting the queries at a turn's end keeps them.
    struct KeptGates {
        int32_t StartX = 0;
        int32_t StartY = 0;
        int32_t GoalX = 0;
        int32_t GoalY = 0;
        int32_t StartTriangle = 0;
        int32_t GoalTriangle = 0;
        int32_t Width = 0;
        NavigationMover Mover;
        uint32_t Generation = 0;  // an entry of another generation is empty
        int32_t Last = -1;        // the chosen route's last index, or -1
        int32_t Searches = 0;     // triangle searches the first answer ran or reused
        int32_t RouteOffset = 0;  // its forward route in m_keptGateRouteStore
        int32_t GateOffset = 0;   // its gates in m_keptGateStore
        int32_t GateCount = 0;
    };
    void DropKeptGates();
    uint64_t m_keptGatesVersion = 0;
    uint32_t m_keptGatesGeneration = 1;
    int32_t m_keptGatesCount = 0;
    int32_t m_keptGateStoreUsed = 0;
    int32_t m_keptGateRouteStoreUsed = 0;
    std::vector<KeptGates> m_keptGates;
    std::vector<RouteGate> m_keptGateStore;
    std::vector<int32_t> m_keptGateRouteStore;

    NavigationStats m_stats;
};

// The navigation map that FindNavigationPath answers from: the last one
// opened, or null.
NavigationSystemMap* GetCurrentNavigationMap();
