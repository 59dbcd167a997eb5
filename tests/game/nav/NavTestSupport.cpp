/*
 * Checks a navigation mesh from the outside, through the map's accessors, against the tile bytes
 * it was built from, and supplies maps and movers for such checks. The mesh check walks triangles,
 * points, free lists and regions, and stops at the first broken rule with a message naming it.
 * Reachability is worked out a second way, by a search over plain tiles, and its result is what
 * the leg check takes to judge a route segment. The map makers return row-major byte arrays, which
 * must be loaded into a map of the same size. Random makers draw from a caller's generator or a
 * seed, so a run can be repeated.
 */
#include "NavTestSupport.h"

#include <algorithm>
#include <deque>

namespace navtest {

namespace {

// Edge i of a triangle runs from vertex i to vertex Next(i), so edge 2 closes the ring back to
// vertex 0.
constexpr int Next(int i) { return i == 2 ? 0 : i + 1; }

// Twice the signed area of a, b, c. The casts widen before subtracting, so large coordinates don't
// overflow. For (0,0), (0,1), (1,0) it gives 0*0 - 1*1 = -1, the sign every live mesh triangle
// must have.
int64_t Orient(const NavPoint& a, const NavPoint& b, const NavPoint& c)
{
    return (int64_t{b.x} - a.x) * (int64_t{c.y} - a.y) - (int64_t{b.y} - a.y) * (int64_t{c.x} - a.x);
}

// Indexed [dy][dx] by an edge's absolute extents, each capped at 3. The entry is the larger
// extent, but at least 1: an edge from (0,0) to (2,1) reads row 1, column 2 and gets 2.
constexpr uint8_t kWidthClass[4][4] = {
    {1, 1, 2, 3},
    {1, 1, 2, 3},
    {2, 2, 2, 3},
    {3, 3, 3, 3},
};

// Interiors of the triangle and of the square [x, x+1] x [y, y+1] overlap
// (separating axis test; touching counts as apart).
bool TriangleOverlapsTile(const NavPoint p[3], int32_t x, int32_t y)
{
    // The bounding box covers the tile's two axes of the separating axis test; the loop over the
    // edges below covers the triangle's three.
    int32_t minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < 3; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    // Equality counts as separated, so a triangle that only shares a border line with the tile
    // does not overlap it.
    if (maxX <= x || minX >= x + 1 || maxY <= y || minY >= y + 1) return false;
    const NavPoint corners[4] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
    for (int i = 0; i < 3; ++i) {
        // The triangle lies on the non-positive side of each edge line.
        bool allOutside = true;
        for (const NavPoint& c : corners) {
            // One corner strictly on the inner side is enough to rule this edge out as a
            // separator. A corner on the line gives 0 and does not count. This relies on the
            // triangle having negative orientation; with the opposite winding the sides would be
            // swapped.
            if (Orient(p[i], p[Next(i)], c) < 0) allOutside = false;
        }
        if (allOutside) return false;
    }
    return true;
}

} // namespace

::testing::AssertionResult CheckMesh(NavigationSystemMap& map, bool exact)
{
    // Slots below the high water mark are either live or on the free list, and the checks below
    // rely on that split when they index by slot.
    const int32_t hw = map.TriangleHighWater();
    const int32_t W = map.Width();
    const int32_t H = map.Height();
    // Counts and free lists.
    int32_t live = 0;
    for (int32_t t = 0; t < hw; ++t) live += map.IsTriangleLive(t);
    if (live != map.TrianglesInUse()) return ::testing::AssertionFailure() << "triangles in use " << map.TrianglesInUse() << " but " << live << " live";
    int32_t freeCount = 0;
    std::vector<uint8_t> seenFree(static_cast<size_t>(hw), 0);
    // Free triangles are chained through Neighbour[0], and a negative index ends the chain.
    for (int32_t f = map.FreeTriangleHead(); f >= 0; f = map.Triangle(f).Neighbour[0]) {
        // The range test comes first because the later tests index by f. The increment marks the
        // slot as seen, so a list that loops fails on its second visit instead of running forever.
        if (f >= hw || map.Triangle(f).Shape != kNavShapeFree || seenFree[static_cast<size_t>(f)]++) {
            return ::testing::AssertionFailure() << "bad free triangle list at " << f;
        }
        ++freeCount;
    }
    // The list has no repeats by now, so a shortfall here means a slot that is neither live nor
    // reachable for reuse.
    if (freeCount + live != hw) return ::testing::AssertionFailure() << "free triangles " << freeCount << " + live " << live << " != high water " << hw;
    const int32_t phw = map.PointHighWater();
    int32_t livePoints = 0;
    for (int32_t p = 0; p < phw; ++p) livePoints += map.Point(p).y != kNavFreePointY;
    if (livePoints != map.PointsInUse()) return ::testing::AssertionFailure() << "points in use mismatch";
    int32_t freePoints = 0;
    std::vector<uint8_t> seenFreePoints(static_cast<size_t>(phw), 0);
    // A free point is recognised by its y value, and its x holds the index of the next free point.
    for (int32_t f = map.FreePointHead(); f >= 0; f = map.Point(f).x) {
        if (f >= phw || map.Point(f).y != kNavFreePointY || seenFreePoints[static_cast<size_t>(f)]++) {
            return ::testing::AssertionFailure() << "bad free point list at " << f;
        }
        ++freePoints;
    }
    if (freePoints + livePoints != phw) return ::testing::AssertionFailure() << "free point list incomplete";
    // A triangulation of n points with h of them on the hull has 2n - 2 - h triangles. With four
    // hull points that is 2n - 6: four points alone give 2 triangles. The boundary edge count
    // further down checks the four.
    if (map.TrianglesInUse() != 2 * map.PointsInUse() - 6) return ::testing::AssertionFailure() << "triangles != 2 x points - 6";

    // Triangles.
    std::vector<uint8_t> pointUsed(static_cast<size_t>(phw), 0);
    std::vector<int64_t> areaByShape(256, 0);
    int64_t outsideArea = 0;
    int64_t totalArea = 0;
    int boundaryEdges = 0;
    std::vector<int32_t> boundaryTriangles;
    std::vector<uint32_t> regionCounts(kNavRegionCount, 0);
    for (int32_t t = 0; t < hw; ++t) {
        if (!map.IsTriangleLive(t)) continue;
        const NavTriangle& tri = map.Triangle(t);
        NavPoint p[3];
        for (int i = 0; i < 3; ++i) {
            const int32_t v = tri.Vertex[i];
            // Tested before the point is read, so that a stale index or a free point's link is not
            // taken for a coordinate.
            if (v < 0 || v >= phw || map.Point(v).y == kNavFreePointY) return ::testing::AssertionFailure() << "triangle " << t << " uses a free point";
            pointUsed[static_cast<size_t>(v)] = 1;
            p[i] = map.Point(v);
        }
        // Zero is rejected too, so degenerate triangles fail. The tile overlap test below depends
        // on this having passed.
        if (Orient(p[0], p[1], p[2]) >= 0) return ::testing::AssertionFailure() << "triangle " << t << " is not oriented";
        if (tri.EdgeFlags != 7) return ::testing::AssertionFailure() << "triangle " << t << " edge flags " << int(tri.EdgeFlags);
        for (int i = 0; i < 3; ++i) {
            const int dx = std::min(std::abs(p[Next(i)].x - p[i].x), 3);
            const int dy = std::min(std::abs(p[Next(i)].y - p[i].y), 3);
            // A stored width of 3 is accepted for any edge, while a smaller one must match the
            // table exactly. An edge with dx 5 and dy 1 is capped to dx 3 and gets class 3.
            if (tri.Width(i) != kWidthClass[dy][dx] && tri.Width(i) != 3) return ::testing::AssertionFailure() << "triangle " << t << " width " << i;
            const int32_t n = tri.Neighbour[i];
            if (n < 0) {
                ++boundaryEdges;
                // Triangles are visited in ascending order, so comparing with the last entry keeps
                // one with two hull edges from being listed twice. The list ends up sorted and
                // unique, as the hull ring comparison needs.
                if (boundaryTriangles.empty() || boundaryTriangles.back() != t) boundaryTriangles.push_back(t);
                continue;
            }
            if (!map.IsTriangleLive(n)) return ::testing::AssertionFailure() << "triangle " << t << " links a free slot";
            const NavTriangle& nt = map.Triangle(n);
            bool back = false;
            for (int k = 0; k < 3; ++k) {
                // Both triangles wind the same way, so the neighbour runs along the shared edge in
                // the opposite direction, and its link on that edge must lead back to t.
                if (nt.Vertex[k] == tri.Vertex[Next(i)] && nt.Vertex[Next(k)] == tri.Vertex[i] && nt.Neighbour[k] == t) back = true;
            }
            if (!back) return ::testing::AssertionFailure() << "neighbours " << t << " and " << n << " are not symmetric";
        }
        regionCounts[tri.Region()]++;
        if (tri.Region() >= kNavRegionCount) return ::testing::AssertionFailure() << "region id out of range";
        const int64_t area = map.GetTriangleArea2(t);
        totalArea += area;
        bool inside = true;
        // The map's border lines count as inside. Triangles are convex, so three vertices within
        // the rectangle put the whole triangle within it.
        for (const NavPoint& q : p) inside = inside && q.x >= 0 && q.y >= 0 && q.x <= W && q.y <= H;
        if (inside) {
            areaByShape[tri.Shape] += area;
            if (exact) {
                const int32_t x0 = std::min({p[0].x, p[1].x, p[2].x}), x1 = std::max({p[0].x, p[1].x, p[2].x});
                const int32_t y0 = std::min({p[0].y, p[1].y, p[2].y}), y1 = std::max({p[0].y, p[1].y, p[2].y});
                // Only tiles of the bounding box can overlap. They are all on the map here, since
                // x1 is at most W and y1 at most H.
                for (int32_t y = y0; y < y1; ++y) {
                    for (int32_t x = x0; x < x1; ++x) {
                        if (TriangleOverlapsTile(p, x, y) && map.GetTileShape(x, y) != tri.Shape) {
                            return ::testing::AssertionFailure() << "triangle " << t << " (shape " << int(tri.Shape) << ") overlaps tile (" << x << "," << y << ") of " << int(map.GetTileShape(x, y));
                        }
                    }
                }
            }
        } else {
            if (tri.Shape != kNavShapeOutside) return ::testing::AssertionFailure() << "triangle " << t << " outside the map has shape " << int(tri.Shape);
            outsideArea += area;
        }
    }
    for (int32_t p = 0; p < phw; ++p) {
        if (map.Point(p).y != kNavFreePointY && !pointUsed[static_cast<size_t>(p)]) return ::testing::AssertionFailure() << "point " << p << " is no vertex";
    }
    if (totalArea != 2LL * 1536 * 1536) return ::testing::AssertionFailure() << "total area " << totalArea;
    // Areas are doubled to stay whole numbers. For a 100 by 100 map the outside must sum to 2 *
    // (2359296 - 10000) = 4698592.
    if (outsideArea != 2LL * (1536LL * 1536 - int64_t{W} * H)) return ::testing::AssertionFailure() << "outside area " << outsideArea;
    std::vector<int64_t> tileArea(256, 0);
    for (int32_t y = 0; y < H; ++y) {
        // Each tile adds 2, its doubled area, to match the triangle sums. This catches wrong bytes
        // even without the exact check, though not two areas of equal size that are swapped.
        for (int32_t x = 0; x < W; ++x) tileArea[map.GetTileShape(x, y)] += 2;
    }
    if (tileArea != areaByShape) return ::testing::AssertionFailure() << "areas per byte differ from the tiles";
    // Each tile centre's byte through the point location; with the exact
    // check every triangle over a centre is already known to carry its byte,
    // so there a sample of the tiles exercises the location.
    const int32_t stride = exact ? 7 : 1;
    for (int32_t i = 0; i < W * H; i += stride) {
        const int32_t x = i % W, y = i / W;
        // Positions are in 1/256 of a tile, so the centre of column 3 is 3 * 256 + 128 = 896.
        const int32_t t = map.FindTriangleAt(x * 256 + 128, y * 256 + 128);
        if (t < 0 || map.Triangle(t).Shape != map.GetTileShape(x, y)) {
            return ::testing::AssertionFailure() << "tile (" << x << "," << y << ") centre lies in a triangle of another byte";
        }
    }
    // Hull ring and boundary.
    if (boundaryEdges != 4) return ::testing::AssertionFailure() << boundaryEdges << " boundary edges";
    // The ring is copied, sorted and stripped of repeats because its order and repeated entries
    // don't matter here, only which triangles it names.
    std::vector<int32_t> ring(map.HullRing().begin(), map.HullRing().end());
    std::sort(ring.begin(), ring.end());
    ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
    if (ring != boundaryTriangles) return ::testing::AssertionFailure() << "hull ring differs from the boundary triangles";
    // Regions.
    for (int id = 0; id < kNavRegionCount; ++id) {
        if (regionCounts[static_cast<size_t>(id)] != map.RegionTriangleCount(id)) {
            return ::testing::AssertionFailure() << "region " << id << " counts " << map.RegionTriangleCount(id) << " but " << regionCounts[static_cast<size_t>(id)] << " carry it";
        }
    }
    if (map.IsRegionValid(0)) return ::testing::AssertionFailure() << "region 0 valid";
    std::vector<std::vector<int32_t>> carriers(kNavRegionCount);
    for (int32_t t = 0; t < hw; ++t) {
        if (map.IsTriangleLive(t) && map.IsRegionValid(static_cast<int>(map.Triangle(t).Region()))) {
            carriers[map.Triangle(t).Region()].push_back(t);
        }
    }
    // Holds the id of the last region whose search reached each triangle. Ids start at 1, so 0
    // means unreached and nothing needs clearing between regions.
    std::vector<int32_t> mark(static_cast<size_t>(hw), 0);
    for (int id = 1; id < kNavRegionCount; ++id) {
        if (!map.IsRegionValid(id)) continue;
        const std::vector<int32_t>& set = carriers[static_cast<size_t>(id)];
        if (set.empty()) return ::testing::AssertionFailure() << "valid region " << id << " is empty";
        std::vector<int32_t> queue{set[0]};
        mark[static_cast<size_t>(set[0])] = id;
        size_t reached = 0;
        // The queue is never popped: reached is both the read position and, at the end, the number
        // of triangles found.
        while (reached < queue.size()) {
            const int32_t t = queue[reached++];
            // Walls are not followed as neighbours, so this can only trip on the starting
            // triangle. A wall further along the carrier list shows up as a count mismatch below.
            if (map.Triangle(t).Shape & kNavShapeNeverPassable) return ::testing::AssertionFailure() << "valid region " << id << " holds a wall";
            for (int i = 0; i < 3; ++i) {
                const int32_t n = map.Triangle(t).Neighbour[i];
                if (n < 0 || (map.Triangle(n).Shape & kNavShapeNeverPassable) || mark[static_cast<size_t>(n)] == id) continue;
                // A valid region must take in everything passable next to it, so meeting another
                // label means that two regions should share one.
                if (static_cast<int>(map.Triangle(n).Region()) != id) {
                    return ::testing::AssertionFailure() << "valid region " << id << " reaches triangle " << n << " of region " << map.Triangle(n).Region();
                }
                mark[static_cast<size_t>(n)] = id;
                queue.push_back(n);
            }
        }
        if (reached != set.size()) {
            return ::testing::AssertionFailure() << "valid region " << id << " is not one connected set (" << set.size() << " carry it, " << reached << " connected)";
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<uint8_t> ReachableTiles(const NavigationSystemMap& map, int32_t sx, int32_t sy)
{
    const int32_t W = map.Width(), H = map.Height();
    std::vector<uint8_t> reached(static_cast<size_t>(W) * H, 0);
    std::deque<std::pair<int32_t, int32_t>> queue;
    // The start must lie on the map, as it is indexed unchecked. It counts as reached whatever its
    // own byte is.
    reached[static_cast<size_t>(sy) * W + sx] = 1;
    queue.emplace_back(sx, sy);
    const int step[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        for (const auto& s : step) {
            const int32_t nx = x + s[0], ny = y + s[1];
            if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
            uint8_t& r = reached[static_cast<size_t>(ny) * W + nx];
            // Passability is asked from the tile being left to the tile being entered, in that
            // order. Marking on entry to the queue means a tile is queued at most once.
            if (r || !IsNavigationCellPassable(map.GetTileShape(x, y), map.GetTileShape(nx, ny))) continue;
            r = 1;
            queue.emplace_back(nx, ny);
        }
    }
    return reached;
}

::testing::AssertionResult LegStaysOnReachedTiles(const NavigationSystemMap& map, const std::vector<uint8_t>& reached,
                                                  int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    // A leg of no length crosses no interior, so it passes even on an unreached tile.
    if (ax == bx && ay == by) return ::testing::AssertionSuccess();
    const int64_t dx = int64_t{bx} - ax, dy = int64_t{by} - ay;
    // Parameters t = num / den (den > 0) where the leg meets a grid line.
    struct Fraction {
        __int128 num;
        __int128 den;
    };
    std::vector<Fraction> cuts{{0, 1}, {1, 1}};
    auto addCuts = [&](int64_t from, int64_t delta) {
        if (delta == 0) return;
        const int64_t lo = std::min(from, from + delta), hi = std::max(from, from + delta);
        for (int64_t k = (lo >> 8) + 1; k * 256 < hi; ++k) {
            __int128 num = k * 256 - from, den = delta;
            if (den < 0) {
                num = -num;
                den = -den;
            }
            cuts.push_back({num, den});
        }
    };
    addCuts(ax, dx);
    addCuts(ay, dy);
    // Comparing by cross products keeps the order exact, with no rounding that could put a cut on
    // the wrong side of a corner.
    std::sort(cuts.begin(), cuts.end(), [](const Fraction& a, const Fraction& b) { return a.num * b.den < b.num * a.den; });
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const Fraction& a = cuts[i];
        const Fraction& b = cuts[i + 1];
        // Equal cuts arise where the leg passes through a grid corner. The stretch between them
        // has no length and enters no tile.
        if (a.num * b.den == b.num * a.den) continue;
        // Midpoint of this stretch of the leg: coordinate = p + d * (a + b) / 2.
        const __int128 mnum = a.num * b.den + b.num * a.den;
        const __int128 mden = 2 * a.den * b.den;
        auto tileOf = [&](int64_t p, int64_t d, bool& onLine) {
            const __int128 num = p * mden + d * mnum;
            const __int128 den = mden * 256;
            __int128 q = num / den;
            // Division truncates toward zero, so negative quotients with a remainder are lowered
            // by one. Half a tile left of the map becomes -1, not 0, and is then rejected as off
            // the map.
            if (num % den != 0 && (num < 0) != (den < 0)) --q;
            onLine = num % den == 0;
            return static_cast<int32_t>(q);
        };
        bool onX = false, onY = false;
        const int32_t tx = tileOf(ax, dx, onX);
        const int32_t ty = tileOf(ay, dy, onY);
        if (onX || onY) continue;  // along a tile border: touching only
        if (tx < 0 || ty < 0 || tx >= map.Width() || ty >= map.Height() || !reached[static_cast<size_t>(ty) * map.Width() + tx]) {
            return ::testing::AssertionFailure() << "leg (" << ax << "," << ay << ")-(" << bx << "," << by << ") crosses tile (" << tx << "," << ty << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Expects one byte per tile, row by row. Until the mesh is updated it still describes the earlier
// bytes, so CheckMesh would compare the two and can fail.
void LoadShapes(NavigationSystemMap& map, const std::vector<uint8_t>& shapes)
{
    for (int32_t y = 0; y < map.Height(); ++y) {
        for (int32_t x = 0; x < map.Width(); ++x) map.SetTileShape(x, y, shapes[static_cast<size_t>(y) * map.Width() + x]);
    }
}

std::vector<uint8_t> MakeCaves(int32_t width, int32_t height, uint32_t seed, int wallPercent)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> wall(static_cast<size_t>(width) * height);
    // The remainder is 0 to 99, so a wallPercent of 0 gives no walls and 100 gives only walls.
    for (auto& w : wall) w = static_cast<int>(rng() % 100) < wallPercent;
    auto at = [&](int32_t x, int32_t y) {
        // Off the map counts as wall, which closes the border. A corner tile has five such cells
        // around it, enough by themselves to make it a wall after each round.
        if (x < 0 || y < 0 || x >= width || y >= height) return 1;
        return int{wall[static_cast<size_t>(y) * width + x]};
    };
    for (int round = 0; round < 4; ++round) {
        // Each round writes to a fresh buffer so that every count sees the previous round only,
        // not tiles already changed.
        std::vector<uint8_t> next(wall.size());
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                int walls = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) walls += at(x + dx, y + dy);
                }
                // The count covers all nine cells including the tile itself, so this is a majority
                // vote: a wall needs four wall neighbours to stay, an open tile five to fill in.
                next[static_cast<size_t>(y) * width + x] = walls >= 5;
            }
        }
        wall.swap(next);
    }
    std::vector<uint8_t> shapes(wall.size());
    for (size_t i = 0; i < wall.size(); ++i) shapes[i] = wall[i] ? 8 : 0;
    return shapes;
}

// Tiles that share an edge differ in parity, so with two different bytes every inner tile edge is
// a border between shapes.
std::vector<uint8_t> MakeCheckerboard(int32_t width, int32_t height, uint8_t a, uint8_t b)
{
    std::vector<uint8_t> shapes(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) shapes[static_cast<size_t>(y) * width + x] = ((x + y) & 1) ? b : a;
    }
    return shapes;
}

uint8_t RandomShape(std::mt19937& rng)
{
    // Out of 16 kinds, 6 are floor, 4 wall, 1 each for the bytes 1, 3 and 4, and the remaining 3
    // are doors.
    const uint32_t kind = rng() % 16;
    if (kind < 6) return 0;
    if (kind < 10) return 8;
    if (kind < 11) return 1;
    if (kind < 12) return 3;
    if (kind < 13) return 4;
    // A door of player 1..3, maybe locked (4), maybe owner-only (2).
    const uint8_t owner = static_cast<uint8_t>(1 + rng() % 3);
    // The owner sits in the upper four bits. Owner 2, locked and not owner-only, gives 32 + 4 =
    // 36.
    return static_cast<uint8_t>((owner << 4) | (rng() % 2 ? 4 : 0) | (rng() % 2 ? 2 : 0));
}

// Players are 1 to 3, the same range as the door owners in RandomShape, so a mover meets both its
// own doors and others'. CheckingAllDoors is set one time in four, the other flags half the time.
NavigationMover RandomMover(std::mt19937& rng)
{
    NavigationMover m;
    m.Player = static_cast<int32_t>(1 + rng() % 3);
    m.IgnoringDoors = static_cast<int32_t>(rng() % 2);
    m.IgnoringLockedRegion = static_cast<int32_t>(rng() % 2);
    m.MayEnterClass3 = static_cast<int32_t>(rng() % 2);
    m.CheckingAllDoors = static_cast<int32_t>(rng() % 4 == 0);
    m.MayEnterClass1 = static_cast<int32_t>(rng() % 2);
    return m;
}

::testing::AssertionResult SameMeshAndRegions(const NavigationSystemMap& a, const NavigationSystemMap& b,
                                              bool edgeFlags)
{
    // Compared first so that the loop can index both maps by the same slots.
    if (a.TriangleHighWater() != b.TriangleHighWater())
        return ::testing::AssertionFailure() << "high water " << a.TriangleHighWater() << " and " << b.TriangleHighWater();
    // Free slots are compared as well, so the two free lists must also be chained alike through
    // Neighbour[0].
    for (int32_t t = 0; t < a.TriangleHighWater(); ++t) {
        const NavTriangle& x = a.Triangle(t);
        const NavTriangle& y = b.Triangle(t);
        for (int i = 0; i < 3; ++i)
            if (x.Vertex[i] != y.Vertex[i] || x.Neighbour[i] != y.Neighbour[i])
                return ::testing::AssertionFailure() << "triangle " << t << " links";
        if (x.Shape != y.Shape || (edgeFlags && x.EdgeFlags != y.EdgeFlags) || x.WidthsAndRegion != y.WidthsAndRegion)
            return ::testing::AssertionFailure() << "triangle " << t << " widths and region " << x.WidthsAndRegion
                                                 << " and " << y.WidthsAndRegion;
    }
    // Runs over every id, valid or not, so leftover counts of invalid regions must agree too.
    for (int id = 0; id < kNavRegionCount; ++id)
        if (a.RegionTriangleCount(id) != b.RegionTriangleCount(id) || a.IsRegionValid(id) != b.IsRegionValid(id))
            return ::testing::AssertionFailure() << "region " << id;
    return ::testing::AssertionSuccess();
}

} // namespace navtest
