// Route questions and tile edits on the navigation map, against Detour.
//
// Maps: cave maps of 64, 128 and 256 tiles square (walls, floor, water of
// class 1 the mover may enter, lava of class 3 it may not, other players'
// doors it may pass) and a 256 x 256 checkerboard of classes 0 and 1.
//
// .../ours: FindNavigationPath from tile centre to tile centre, in route
// mode (the taut path) and in gate mode (fraction 8192), over the same list
// of reachable pairs; consecutive pairs differ, so the route cache never
// answers. Each iteration asks every pair once and the counters give the
// median, mean and 99th percentile per question in microseconds.
//
// .../reference: Detour's findNearestPoly for both ends, findPath and
// findStraightPath (at most 256 points, as our path record) on a navmesh that
// Recast builds from the same tiles: 2 x 2 cells a tile, agent radius 0,
// monotone regions (its watershed partition left holes in these maps, which
// made paths partial), exact contours, the classes and doors as area types and lava excluded by the
// query filter, as the mover's permissions have it; area costs 1, 4, 16 for
// classes 0, 1, 2, as our search weighs them. The navmesh is tiled, 64 x 64
// map tiles a Recast tile, since the checkerboard's one polygon per map tile
// would pass the 65,535 vertices of a single tile. Detour's node pool holds 65,534 nodes,
// the most its 16-bit node indices allow; paths it still returns partial are
// counted ("partial").
//
// Unreachable pairs (different caves) are timed apart: our region labels
// answer them without a search; Detour searches the start's component.
//
// TileEdit/...: one interior tile turned to a wall or back and the mesh
// rebuilt over it (SetTileShapeAndUpdate), time per edit.
//
// Path lengths (tiles, counters "length"): ours, Detour's, and a 4-neighbour
// grid A* with the same class costs, string-pulled between tile centres
// ("grid_length"), reported beside the timings; they are not goals.
//
// Detour is used when the build defines DEEPS_HAVE_RECAST and links Recast
// and Detour (Debian's librecast-dev); otherwise only ours is built.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "game/nav/NavMath.h"
#include "game/nav/NavigationSystemMap.h"

#if defined(DEEPS_HAVE_RECAST) && __has_include(<recastnavigation/DetourNavMeshQuery.h>)
#define NAV_BENCH_DETOUR 1
#include <recastnavigation/DetourNavMeshQuery.h>

#include "bench/RecastTile.h"
#endif

namespace {

constexpr uint8_t kFloor = 0, kWater = 1, kLava = 3, kWall = 8, kOtherDoor = 0x20;

struct Pair {
    int32_t sx, sy, gx, gy;  // tiles
};

struct BenchMap {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> tiles;
    NavigationMover mover;
    std::vector<Pair> reachable;
    std::vector<Pair> unreachable;
};

NavigationMover BenchMover()
{
    NavigationMover m;
    m.Player = 1;
    m.MayEnterClass1 = 1;
    return m;
}

uint8_t& At(BenchMap& map, int32_t x, int32_t y)
{
    return map.tiles[static_cast<size_t>(y) * map.width + x];
}

// Caves grown by a cellular automaton, then blobs of water and lava and a
// few doors of another player in the open.
std::vector<uint8_t> MakeCaves(int32_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> wall(static_cast<size_t>(size) * size);
    for (auto& w : wall) w = rng() % 100 < 45;
    auto isWall = [&](int32_t x, int32_t y) {
        return x < 0 || y < 0 || x >= size || y >= size ? 1 : int{wall[static_cast<size_t>(y) * size + x]};
    };
    for (int round = 0; round < 4; ++round) {
        std::vector<uint8_t> next(wall.size());
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) {
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) n += isWall(x + dx, y + dy);
                }
                next[static_cast<size_t>(y) * size + x] = n >= 5;
            }
        }
        wall.swap(next);
    }
    std::vector<uint8_t> tiles(wall.size());
    for (size_t i = 0; i < wall.size(); ++i) tiles[i] = wall[i] ? kWall : kFloor;
    const int blobs = size * size / 600;
    for (int b = 0; b < blobs; ++b) {
        const uint8_t liquid = b % 3 == 0 ? kLava : kWater;
        const int32_t cx = static_cast<int32_t>(rng() % size), cy = static_cast<int32_t>(rng() % size);
        const int32_t r = 1 + static_cast<int32_t>(rng() % 3);
        for (int32_t y = std::max(0, cy - r); y <= std::min(size - 1, cy + r); ++y) {
            for (int32_t x = std::max(0, cx - r); x <= std::min(size - 1, cx + r); ++x) {
                uint8_t& t = tiles[static_cast<size_t>(y) * size + x];
                if (t == kFloor && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) t = liquid;
            }
        }
    }
    for (int d = 0; d < size / 4; ++d) {
        const int32_t x = static_cast<int32_t>(rng() % size), y = static_cast<int32_t>(rng() % size);
        uint8_t& t = tiles[static_cast<size_t>(y) * size + x];
        if (t == kFloor) t = kOtherDoor;
    }
    return tiles;
}

// Connected components of tiles for the mover; -1 for tiles it cannot stand on.
std::vector<int32_t> Components(const BenchMap& map)
{
    std::vector<int32_t> comp(map.tiles.size(), -1);
    g_NavigationMover = map.mover;
    int32_t next = 0;
    const int step[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (int32_t start = 0; start < static_cast<int32_t>(map.tiles.size()); ++start) {
        if (comp[static_cast<size_t>(start)] >= 0 || map.tiles[static_cast<size_t>(start)] != kFloor) continue;
        std::deque<int32_t> queue{start};
        comp[static_cast<size_t>(start)] = next;
        while (!queue.empty()) {
            const int32_t i = queue.front();
            queue.pop_front();
            const int32_t x = i % map.width, y = i / map.width;
            for (const auto& s : step) {
                const int32_t nx = x + s[0], ny = y + s[1];
                if (nx < 0 || ny < 0 || nx >= map.width || ny >= map.height) continue;
                const int32_t j = ny * map.width + nx;
                if (comp[static_cast<size_t>(j)] >= 0) continue;
                if (!IsNavigationCellPassable(map.tiles[static_cast<size_t>(i)], map.tiles[static_cast<size_t>(j)])) continue;
                comp[static_cast<size_t>(j)] = next;
                queue.push_back(j);
            }
        }
        ++next;
    }
    return comp;
}

void ChoosePairs(BenchMap& map, uint32_t seed)
{
    const std::vector<int32_t> comp = Components(map);
    std::mt19937 rng(seed);
    std::vector<int32_t> floors;
    for (int32_t i = 0; i < static_cast<int32_t>(map.tiles.size()); ++i) {
        if (map.tiles[static_cast<size_t>(i)] == kFloor) floors.push_back(i);
    }
    for (int tries = 0; tries < 200000 && (map.reachable.size() < 200 || map.unreachable.size() < 100); ++tries) {
        const int32_t a = floors[rng() % floors.size()], b = floors[rng() % floors.size()];
        if (a == b) continue;
        const Pair p{a % map.width, a / map.width, b % map.width, b / map.width};
        if (comp[static_cast<size_t>(a)] == comp[static_cast<size_t>(b)]) {
            if (map.reachable.size() < 200) map.reachable.push_back(p);
        } else if (map.unreachable.size() < 100) {
            map.unreachable.push_back(p);
        }
    }
}

const BenchMap& GetMap(const std::string& name)
{
    static std::map<std::string, std::unique_ptr<BenchMap>> maps;
    auto& slot = maps[name];
    if (slot) return *slot;
    slot = std::make_unique<BenchMap>();
    BenchMap& map = *slot;
    map.name = name;
    map.mover = BenchMover();
    if (name == "checker256") {
        map.width = map.height = 256;
        map.tiles.resize(256 * 256);
        for (int32_t y = 0; y < 256; ++y) {
            for (int32_t x = 0; x < 256; ++x) At(map, x, y) = ((x + y) & 1) ? kWater : kFloor;
        }
        map.reachable.push_back(Pair{0, 0, 255, 255});
        map.reachable.push_back(Pair{255, 0, 0, 255});
    } else {
        const int32_t size = std::stoi(name.substr(5));
        map.width = map.height = size;
        map.tiles = MakeCaves(size, 1000 + static_cast<uint32_t>(size));
    }
    ChoosePairs(map, 7);
    return map;
}

int32_t Centre(int32_t tile) { return tile * 256 + 128; }

double LengthOf(const NavigationPath& path, int32_t sx, int32_t sy)
{
    double length = 0;
    double ax = sx, ay = sy;
    for (int32_t i = 0; i < path.Count; ++i) {
        length += std::hypot(path.Points[i].x - ax, path.Points[i].y - ay);
        ax = path.Points[i].x;
        ay = path.Points[i].y;
    }
    return length / 256.0;
}

struct Timings {
    std::vector<double> us;
    void Report(benchmark::State& state)
    {
        if (us.empty()) return;
        std::sort(us.begin(), us.end());
        double sum = 0;
        for (double u : us) sum += u;
        state.counters["median_us"] = us[us.size() / 2];
        state.counters["mean_us"] = sum / static_cast<double>(us.size());
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    }
};

template <typename F>
double TimeUs(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

// The grid reference for path lengths: 4-neighbour A* with the class costs,
// then pulled tight between tile centres wherever the straight line crosses
// only tiles the mover may enter.
double GridLength(const BenchMap& map, const Pair& p)
{
    g_NavigationMover = map.mover;
    const int32_t w = map.width, n = map.width * map.height;
    std::vector<int32_t> cost(static_cast<size_t>(n), INT32_MAX), parent(static_cast<size_t>(n), -1);
    using Entry = std::pair<int32_t, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const int32_t start = p.sy * w + p.sx, goal = p.gy * w + p.gx;
    cost[static_cast<size_t>(start)] = 0;
    open.emplace(0, start);
    const int step[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    while (!open.empty()) {
        const auto [f, i] = open.top();
        open.pop();
        if (i == goal) break;
        const int32_t x = i % w, y = i / w;
        for (const auto& s : step) {
            const int32_t nx = x + s[0], ny = y + s[1];
            if (nx < 0 || ny < 0 || nx >= w || ny >= map.height) continue;
            const int32_t j = ny * w + nx;
            const int r = IsNavigationCellPassable(map.tiles[static_cast<size_t>(i)], map.tiles[static_cast<size_t>(j)]);
            if (!r) continue;
            const int32_t c = cost[static_cast<size_t>(i)] + (1 << (2 * (r - 1)));
            if (c >= cost[static_cast<size_t>(j)]) continue;
            cost[static_cast<size_t>(j)] = c;
            parent[static_cast<size_t>(j)] = i;
            open.emplace(c + std::abs(nx - p.gx) + std::abs(ny - p.gy), j);
        }
    }
    std::vector<int32_t> cells;
    for (int32_t i = goal; i != -1; i = parent[static_cast<size_t>(i)]) cells.push_back(i);
    std::reverse(cells.begin(), cells.end());
    auto visible = [&](int32_t a, int32_t b) {
        const double ax = a % w + 0.5, ay = a / w + 0.5, bx = b % w + 0.5, by = b / w + 0.5;
        const int steps = static_cast<int>(std::ceil(std::hypot(bx - ax, by - ay) * 32)) + 1;
        for (int k = 0; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps;
            const int32_t tx = static_cast<int32_t>(ax + (bx - ax) * t), ty = static_cast<int32_t>(ay + (by - ay) * t);
            const uint8_t s = map.tiles[static_cast<size_t>(ty) * w + tx];
            if (s == kWall || s == kLava) return false;
        }
        return true;
    };
    double length = 0;
    size_t at = 0;
    while (at + 1 < cells.size()) {
        size_t next = at + 1;
        for (size_t k = cells.size() - 1; k > at + 1; --k) {
            if (visible(cells[at], cells[k])) {
                next = k;
                break;
            }
        }
        const int32_t a = cells[at], b = cells[next];
        length += std::hypot((b % w) - (a % w), (b / w) - (a / w));
        at = next;
    }
    return length;
}

NavigationSystemMap& OurMap(const BenchMap& map)
{
    static std::map<std::string, std::unique_ptr<NavigationSystemMap>> built;
    auto& slot = built[map.name];
    if (!slot) {
        slot = std::make_unique<NavigationSystemMap>();
        slot->Open(map.width, map.height);
        for (int32_t y = 0; y < map.height; ++y) {
            for (int32_t x = 0; x < map.width; ++x) slot->SetTileShape(x, y, map.tiles[static_cast<size_t>(y) * map.width + x]);
        }
        slot->RetriangulateWholeMap();
    }
    return *slot;
}

void QueryOurs(benchmark::State& state, const std::string& name, int32_t mode, bool reachable)
{
    const BenchMap& map = GetMap(name);
    NavigationSystemMap& nav = OurMap(map);
    const std::vector<Pair>& pairs = reachable ? map.reachable : map.unreachable;
    if (pairs.empty()) {
        state.SkipWithError("no pairs");
        return;
    }
    g_NavigationMover = map.mover;
    // The same pairs come back on every iteration: time the searches, not
    // the routes kept from the first.
    nav.SetKeepingRoutes(false);
    NavigationPath path;
    // Regions are labelled once after a change; label them before timing.
    for (const Pair& p : pairs) nav.FindNavigationPath(path, Centre(p.sx), Centre(p.sy), Centre(p.gx), Centre(p.gy), mode);
    Timings timings;
    int failures = 0;
    const NavigationStats before = nav.Stats();
    for (auto _ : state) {
        for (const Pair& p : pairs) {
            int found = 0;
            timings.us.push_back(TimeUs([&] {
                found = nav.FindNavigationPath(path, Centre(p.sx), Centre(p.sy), Centre(p.gx), Centre(p.gy), mode);
            }));
            failures += found != (reachable ? 1 : 0);
            benchmark::DoNotOptimize(path.Count);
        }
    }
    timings.Report(state);
    state.counters["wrong"] = failures;
    const NavigationStats& after = nav.Stats();
    if (after.TriangleSearches > before.TriangleSearches) {
        state.counters["expanded"] = static_cast<double>(after.TrianglesExpanded - before.TrianglesExpanded) /
                                     static_cast<double>(after.TriangleSearches - before.TriangleSearches);
    }
    if (reachable && mode == kNavRouteMode) {
        double length = 0, grid = 0;
        for (const Pair& p : pairs) {
            nav.FindNavigationPath(path, Centre(p.sx), Centre(p.sy), Centre(p.gx), Centre(p.gy), mode);
            length += LengthOf(path, Centre(p.sx), Centre(p.sy));
            grid += GridLength(map, p);
        }
        state.counters["length"] = length / static_cast<double>(pairs.size());
        state.counters["grid_length"] = grid / static_cast<double>(pairs.size());
    }
}

void TileEdit(benchmark::State& state, const std::string& name)
{
    const BenchMap& map = GetMap(name);
    NavigationSystemMap nav;
    nav.Open(map.width, map.height);
    for (int32_t y = 0; y < map.height; ++y) {
        for (int32_t x = 0; x < map.width; ++x) nav.SetTileShape(x, y, map.tiles[static_cast<size_t>(y) * map.width + x]);
    }
    nav.RetriangulateWholeMap();
    std::mt19937 rng(3);
    std::vector<std::pair<int32_t, int32_t>> tiles;
    for (int i = 0; i < 4096; ++i) {
        tiles.emplace_back(2 + static_cast<int32_t>(rng() % (map.width - 4)), 2 + static_cast<int32_t>(rng() % (map.height - 4)));
    }
    size_t next = 0;
    bool back = false;
    for (auto _ : state) {
        const auto [x, y] = tiles[next];
        const uint8_t original = map.tiles[static_cast<size_t>(y) * map.width + x];
        nav.SetTileShapeAndUpdate(x, y, back ? original : (original == kWall ? kFloor : kWall));
        if (back) next = (next + 1) % tiles.size();
        back = !back;
    }
    state.counters["fallbacks"] = static_cast<double>(nav.Stats().WholeMapFallbacks);
}

// The whole-map rebuild a turn ends with when a tile changed (a worker dug
// or claimed): what that rule costs a turn, against TileEdit's single tile.
void WholeRebuild(benchmark::State& state, const std::string& name)
{
    const BenchMap& map = GetMap(name);
    NavigationSystemMap nav;
    nav.Open(map.width, map.height);
    for (int32_t y = 0; y < map.height; ++y) {
        for (int32_t x = 0; x < map.width; ++x) nav.SetTileShape(x, y, map.tiles[static_cast<size_t>(y) * map.width + x]);
    }
    for (auto _ : state) {
        nav.RetriangulateWholeMap();
        benchmark::ClobberMemory();
    }
}

#ifdef NAV_BENCH_DETOUR

using recast_tile::kCellSize;
using recast_tile::kMapTilesPerNavTile;
constexpr unsigned char kAreaFloor = 1, kAreaWater = 2, kAreaClass2 = 3, kAreaLava = 4, kAreaDoor = 5;
constexpr unsigned short kFlagWalk = 1, kFlagLava = 2;

unsigned char AreaOf(uint8_t shape)
{
    if (shape & kWall) return RC_NULL_AREA;
    if (shape >> 4) return kAreaDoor;
    switch (shape & 3) {
    case 0: return kAreaFloor;
    case 1: return kAreaWater;
    case 2: return kAreaClass2;
    default: return kAreaLava;
    }
}

struct DetourMap {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    ~DetourMap()
    {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

bool BuildTile(rcContext& ctx, const BenchMap& map, int tx, int ty, dtNavMesh& mesh)
{
    return recast_tile::BuildTile(
        ctx, map.width, map.height, tx, ty, mesh,
        [&](int mx, int my) { return AreaOf(map.tiles[static_cast<size_t>(my) * map.width + mx]); },
        [](unsigned char area) { return area == kAreaLava ? kFlagLava : kFlagWalk; });
}

DetourMap* GetDetour(const BenchMap& map)
{
    static std::map<std::string, std::unique_ptr<DetourMap>> built;
    auto& slot = built[map.name];
    if (slot) return slot.get();
    slot = std::make_unique<DetourMap>();
    DetourMap& d = *slot;
    const int tilesX = (map.width + kMapTilesPerNavTile - 1) / kMapTilesPerNavTile;
    const int tilesY = (map.height + kMapTilesPerNavTile - 1) / kMapTilesPerNavTile;
    dtNavMeshParams params{};
    params.orig[0] = params.orig[1] = params.orig[2] = 0.0f;
    params.tileWidth = params.tileHeight = static_cast<float>(kMapTilesPerNavTile);
    params.maxTiles = tilesX * tilesY;
    params.maxPolys = kMapTilesPerNavTile * kMapTilesPerNavTile * 2;
    d.mesh = dtAllocNavMesh();
    rcContext ctx(false);
    if (!dtStatusSucceed(d.mesh->init(&params))) return nullptr;
    for (int ty = 0; ty < tilesY; ++ty) {
        for (int tx = 0; tx < tilesX; ++tx) {
            if (!BuildTile(ctx, map, tx, ty, *d.mesh)) return nullptr;
        }
    }
    d.query = dtAllocNavMeshQuery();
    if (!dtStatusSucceed(d.query->init(d.mesh, 65534))) return nullptr;
    d.filter.setIncludeFlags(kFlagWalk);
    d.filter.setExcludeFlags(kFlagLava);
    d.filter.setAreaCost(kAreaFloor, 1.0f);
    d.filter.setAreaCost(kAreaWater, 4.0f);
    d.filter.setAreaCost(kAreaClass2, 16.0f);
    d.filter.setAreaCost(kAreaDoor, 1.0f);
    return slot.get();
}

struct DetourResult {
    bool found = false;
    bool partial = false;
    double length = 0;
};

DetourResult DetourQuery(DetourMap& d, const Pair& p, std::vector<dtPolyRef>& corridor)
{
    DetourResult r;
    const float start[3] = {p.sx + 0.5f, 1.0f, p.sy + 0.5f};
    const float goal[3] = {p.gx + 0.5f, 1.0f, p.gy + 0.5f};
    const float extents[3] = {0.5f, 1.0f, 0.5f};
    dtPolyRef startRef = 0, goalRef = 0;
    float startPos[3], goalPos[3];
    d.query->findNearestPoly(start, extents, &d.filter, &startRef, startPos);
    d.query->findNearestPoly(goal, extents, &d.filter, &goalRef, goalPos);
    if (!startRef || !goalRef) return r;
    int count = 0;
    const dtStatus status = d.query->findPath(startRef, goalRef, startPos, goalPos, &d.filter, corridor.data(), &count,
                                              static_cast<int>(corridor.size()));
    if (!dtStatusSucceed(status) || count == 0) return r;
    r.partial = (status & DT_PARTIAL_RESULT) != 0 || corridor[static_cast<size_t>(count - 1)] != goalRef;
    float straight[256 * 3];
    int straightCount = 0;
    d.query->findStraightPath(startPos, goalPos, corridor.data(), count, straight, nullptr, nullptr, &straightCount, 256);
    r.found = straightCount > 0 && !r.partial;
    for (int i = 1; i < straightCount; ++i) {
        r.length += std::hypot(straight[3 * i] - straight[3 * i - 3], straight[3 * i + 2] - straight[3 * i - 1]);
    }
    return r;
}

void QueryReference(benchmark::State& state, const std::string& name, bool reachable)
{
    const BenchMap& map = GetMap(name);
    DetourMap* d = GetDetour(map);
    if (!d) {
        state.SkipWithError("Recast could not build the navmesh");
        return;
    }
    const std::vector<Pair>& pairs = reachable ? map.reachable : map.unreachable;
    if (pairs.empty()) {
        state.SkipWithError("no pairs");
        return;
    }
    std::vector<dtPolyRef> corridor(1 << 17);
    Timings timings;
    int failures = 0, partial = 0;
    double length = 0;
    for (auto _ : state) {
        for (const Pair& p : pairs) {
            DetourResult r;
            timings.us.push_back(TimeUs([&] { r = DetourQuery(*d, p, corridor); }));
            failures += r.found != reachable;
            partial += r.partial;
        }
    }
    timings.Report(state);
    state.counters["wrong"] = failures;
    state.counters["partial"] = partial;
    if (reachable) {
        for (const Pair& p : pairs) length += DetourQuery(*d, p, corridor).length;
        state.counters["length"] = length / static_cast<double>(pairs.size());
    }
}

#endif

int RegisterAll()
{
    for (const char* name : {"caves64", "caves128", "caves256", "checker256"}) {
        const std::string map = name;
        benchmark::RegisterBenchmark(("Route/" + map + "/ours").c_str(), [map](benchmark::State& s) {
            QueryOurs(s, map, kNavRouteMode, true);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Gates/" + map + "/ours").c_str(), [map](benchmark::State& s) {
            QueryOurs(s, map, 8192, true);
        })->Unit(benchmark::kMillisecond);
#ifdef NAV_BENCH_DETOUR
        benchmark::RegisterBenchmark(("Route/" + map + "/reference").c_str(), [map](benchmark::State& s) {
            QueryReference(s, map, true);
        })->Unit(benchmark::kMillisecond);
#endif
        if (map != "checker256") {
            benchmark::RegisterBenchmark(("Unreachable/" + map + "/ours").c_str(), [map](benchmark::State& s) {
                QueryOurs(s, map, kNavRouteMode, false);
            })->Unit(benchmark::kMillisecond);
#ifdef NAV_BENCH_DETOUR
            benchmark::RegisterBenchmark(("Unreachable/" + map + "/reference").c_str(), [map](benchmark::State& s) {
                QueryReference(s, map, false);
            })->Unit(benchmark::kMillisecond);
#endif
        }
        benchmark::RegisterBenchmark(("TileEdit/" + map + "/ours").c_str(), [map](benchmark::State& s) {
            TileEdit(s, map);
        });
        benchmark::RegisterBenchmark(("WholeRebuild/" + map + "/ours").c_str(), [map](benchmark::State& s) {
            WholeRebuild(s, map);
        })->Unit(benchmark::kMillisecond);
    }
    return 0;
}

[[maybe_unused]] const int kRegistered = RegisterAll();

} // namespace
