// A crowd walking: 448 creatures to random targets on a 128 x 128 map of
// crowded rooms joined by corridors one and two tiles wide, each planning
// again when it arrives, against Detour's crowd.
//
// .../ours: one game turn is, for each of the 448 creatures, what the
// creature code does for a walker: the pilot takes the creature's position
// and its own velocity, Pilot::SetMoverPermissions runs the update (the
// weighted behaviours, contacts, limits, the tile test), the creature moves
// to the pilot's position (its tile list follows), and a creature whose path
// is finished plans to its next target at once (Pilot::PlanPathTo). Speed
// 0.25 tile a turn, radius 0.1 tile.
//
// .../reference: dtCrowd with 448 agents on a Recast navmesh of the same
// tiles (2 x 2 cells a tile, no erosion, as bench_nav builds it), the same
// start points and the same target lists; one dtCrowd::update of 0.25 s is
// one turn, and an agent within half a tile of its target is sent to the
// next. Agent parameters are the usual ones of Detour's own demo: radius 0.1
// tile, speed 1 tile a second (0.25 a turn), acceleration 8, collision range
// 12 radii, path optimisation range 30 radii, anticipated turns, visibility
// and topology optimisation, obstacle avoidance (quality 3) and separation
// (weight 2). Unlike ours, the crowd spreads path planning over its updates
// through a request queue (at most a few searches per update, the rest wait
// and walk their partial corridors), while ours plans every finished path
// in the turn it finishes: a turn of ours includes all of its planning.
//
// Counters: median, mean and 99th percentile of one turn in milliseconds of
// the thread's processor time (the machine may be shared), over 400 turns
// after 40 of warm-up; the arrivals in those turns; for ours, the route
// searches they ran (arrivals and the re-plans of stuck pilots).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/creatures/Behaviour.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/Pilot.h"
#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/PlayerManager.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/World.h"
#include "library/FilePath.h"
#include "library/LogFile.h"

#if defined(DEEPS_HAVE_RECAST) && __has_include(<recastnavigation/DetourCrowd.h>)
#define STEER_BENCH_DETOUR 1
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "bench/RecastTile.h"
#endif

namespace {

constexpr int32_t kSize = 128;
constexpr int32_t kCrowd = kCreaturePoolSize;   // 448
constexpr int32_t kTargetsEach = 64;
constexpr int32_t kWarmUpTurns = 40;
constexpr int32_t kTimedTurns = 400;
constexpr int32_t kSpeed = 1024;                 // world units a turn: 0.25 tile
constexpr int32_t kWidth = 800;                  // world units: radius 0.1 tile

struct Lcg {
    uint32_t state;
    uint32_t Next(uint32_t range)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    }
};

struct Tile {
    int32_t x, y;
};

struct Scene {
    std::vector<uint8_t> open;             // 1 = floor
    std::vector<Tile> starts;              // one per creature
    std::vector<std::vector<Tile>> targets;
};

// Rooms of 4 to 14 tiles a side scattered over the map, each joined to the
// one before by an L-shaped corridor of width 1 or 2; then the creatures'
// starts and targets on the floor of the largest connected part.
const Scene& GetScene()
{
    static Scene scene = [] {
        Scene s;
        s.open.assign(size_t(kSize) * kSize, 0);
        auto at = [&](int32_t x, int32_t y) -> uint8_t& { return s.open[size_t(y) * kSize + size_t(x)]; };
        Lcg lcg{20241214};
        Tile previous{0, 0};
        for (int32_t i = 0; i < 40; ++i) {
            const int32_t w = 4 + int32_t(lcg.Next(11)), h = 4 + int32_t(lcg.Next(11));
            const int32_t x0 = 1 + int32_t(lcg.Next(uint32_t(kSize - 2 - w)));
            const int32_t y0 = 1 + int32_t(lcg.Next(uint32_t(kSize - 2 - h)));
            for (int32_t y = y0; y < y0 + h; ++y)
                for (int32_t x = x0; x < x0 + w; ++x) at(x, y) = 1;
            // A pillar or two in the bigger rooms.
            if (w > 8 && h > 8) at(x0 + w / 2, y0 + h / 2) = 0;
            const Tile centre{x0 + w / 2 - 1, y0 + h / 2 - 1};
            if (i > 0) {
                const int32_t wide = 1 + int32_t(lcg.Next(2));
                int32_t x = previous.x, y = previous.y;
                for (; x != centre.x; x += x < centre.x ? 1 : -1)
                    for (int32_t k = 0; k < wide; ++k) at(x, std::min(y + k, kSize - 2)) = 1;
                for (; y != centre.y; y += y < centre.y ? 1 : -1)
                    for (int32_t k = 0; k < wide; ++k) at(std::min(x + k, kSize - 2), y) = 1;
            }
            previous = centre;
        }
        // The largest 4-connected part.
        std::vector<int32_t> part(s.open.size(), -1);
        int32_t best = -1;
        size_t bestSize = 0;
        for (int32_t start = 0; start < kSize * kSize; ++start) {
            if (!s.open[size_t(start)] || part[size_t(start)] >= 0) continue;
            std::vector<int32_t> stack{start};
            part[size_t(start)] = start;
            size_t count = 0;
            while (!stack.empty()) {
                const int32_t t = stack.back();
                stack.pop_back();
                ++count;
                const int32_t x = t % kSize, y = t / kSize;
                const int32_t next[4] = {t - 1, t + 1, t - kSize, t + kSize};
                const bool ok[4] = {x > 0, x < kSize - 1, y > 0, y < kSize - 1};
                for (int32_t k = 0; k < 4; ++k)
                    if (ok[k] && s.open[size_t(next[k])] && part[size_t(next[k])] < 0) {
                        part[size_t(next[k])] = start;
                        stack.push_back(next[k]);
                    }
            }
            if (count > bestSize) {
                bestSize = count;
                best = start;
            }
        }
        std::vector<Tile> floor;
        for (int32_t t = 0; t < kSize * kSize; ++t)
            if (part[size_t(t)] == best) floor.push_back({t % kSize, t / kSize});
        for (int32_t i = 0; i < kCrowd; ++i) {
            s.starts.push_back(floor[lcg.Next(uint32_t(floor.size()))]);
            std::vector<Tile> list;
            for (int32_t k = 0; k < kTargetsEach; ++k) list.push_back(floor[lcg.Next(uint32_t(floor.size()))]);
            s.targets.push_back(list);
        }
        return s;
    }();
    return scene;
}

struct Timings {
    std::vector<double> ms;
    void Report(benchmark::State& state, int64_t arrivals)
    {
        if (ms.empty()) return;
        std::sort(ms.begin(), ms.end());
        double sum = 0;
        for (double m : ms) sum += m;
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["mean_ms"] = sum / double(ms.size());
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters["arrivals"] = double(arrivals);
    }
};

// The thread's processor time, so that a turn's figure does not count the
// time other programs on a shared machine took the processor away.
double ThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <typename F>
double TimeMs(F&& f)
{
    const double t0 = ThreadMs();
    f();
    return ThreadMs() - t0;
}

// --- Ours ---

class BenchWorld : public CWorld {
public:
    BenchWorld()
    {
        m_type.TypeId = 2;
        m_type.MaxHealth = 100;
        m_type.Width = kWidth;
        m_type.Height = 1000;
        m_type.TurnRate = 1024;
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return GetCreatureType(id); }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == 2 ? &m_type : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == 2 ? 1 : 0; }

private:
    CreatureTypeData m_type;
};

int32_t Centre(int32_t tile)
{
    return tile * 4096 + 2048;
}

struct OurCrowd {
    std::string folder;
    CGameManager manager;
    BenchWorld world;
    std::vector<CCreature*> creatures;
    std::vector<int32_t> next;   // index of each creature's next target
    bool ok = false;

    OurCrowd()
    {
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/deeps-bench-steer-" + std::to_string(::getpid()) + "/";
        std::error_code ec;
        std::filesystem::create_directories(folder + "Data", ec);
        SetBaseDirectory(folder.c_str());
        SetLogDirectory(folder.c_str());
        manager.GameTurn = 1;
        ok = manager.AttachWorld(&world) == 1 && world.Map.Open(&world, kSize, kSize) == 1;
        uint16_t players[2] = {};
        for (int32_t number = 1; ok && number <= 2; ++number) ok = world.Players.CreatePlayer(number, &players[number - 1]) == 1;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        if (!ok) return;
        const Scene& scene = GetScene();
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
                world.Map.Navigation->SetTileShape(x, y, scene.open[size_t(y) * kSize + size_t(x)] ? kShapeFloor : kShapeSolid);
        world.Map.Navigation->RetriangulateWholeMap();
        for (int32_t i = 0; ok && i < kCrowd; ++i) {
            CCreature* creature = nullptr;
            const Tile start = scene.starts[size_t(i)];
            ok = world.Things.NewCreature(2, players[i % 2], CFixedVector{Centre(start.x), Centre(start.y), 0},
                                          &creature) == 1;
            if (!ok) break;
            creature->Pilot.max_speed = kSpeed * 16;
            creature->Pilot.radius = uint16_t((kWidth / 2) * 16);
            creatures.push_back(creature);
            next.push_back(0);
            Plan(i);
        }
    }
    ~OurCrowd()
    {
        manager.DetachWorld();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void Plan(int32_t i)
    {
        const Tile target = GetScene().targets[size_t(i)][size_t(next[size_t(i)]++ % kTargetsEach)];
        creatures[size_t(i)]->Pilot.PlanPathTo(creatures[size_t(i)], CFixedVector{Centre(target.x), Centre(target.y), 0}, 0);
    }
    // One game turn of walking; the arrivals.
    int32_t Turn()
    {
        int32_t arrivals = 0;
        for (int32_t i = 0; i < kCrowd; ++i) {
            CCreature* creature = creatures[size_t(i)];
            Pilot& pilot = creature->Pilot;
            int32_t vx = 0, vy = 0;
            pilot.GetVelocity(vx, vy);
            pilot.SetPositionAndVelocity(creature->Position.x, creature->Position.y, vx, vy);
            pilot.SetMoverPermissions(creature);
            int32_t x = 0, y = 0;
            pilot.GetPosition(x, y);
            creature->MoveTo(CFixedVector{x, y, 0});
            if (pilot.path_finished) {
                ++arrivals;
                Plan(i);
            }
        }
        return arrivals;
    }
};

void CrowdOurs(benchmark::State& state)
{
    auto crowd = std::make_unique<OurCrowd>();
    if (!crowd->ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    for (int32_t turn = 0; turn < kWarmUpTurns; ++turn) crowd->Turn();
    Timings timings;
    int64_t arrivals = 0;
    const NavigationStats& stats = crowd->world.Map.Navigation->GetMap().Stats();
    const uint64_t searchesBefore = stats.RouteSearches;
    for (auto _ : state) {
        for (int32_t turn = 0; turn < kTimedTurns; ++turn)
            timings.ms.push_back(TimeMs([&] { arrivals += crowd->Turn(); }));
    }
    state.counters["searches"] = double(stats.RouteSearches - searchesBefore);
    timings.Report(state, arrivals);
}

#ifdef STEER_BENCH_DETOUR

// --- Reference: Detour's crowd ---

using recast_tile::kCellSize;
using recast_tile::kMapTilesPerNavTile;
constexpr unsigned char kAreaFloor = 1;
constexpr unsigned short kFlagWalk = 1;
constexpr float kAgentRadius = 0.1f;

bool BuildTile(rcContext& ctx, const Scene& scene, int tx, int ty, dtNavMesh& mesh)
{
    return recast_tile::BuildTile(
        ctx, kSize, kSize, tx, ty, mesh,
        [&](int mx, int my) { return scene.open[size_t(my) * kSize + size_t(mx)] ? kAreaFloor : RC_NULL_AREA; },
        [](unsigned char) { return kFlagWalk; });
}

struct DetourCrowd {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtCrowd* crowd = nullptr;
    std::vector<int> agents;
    std::vector<int32_t> next;
    std::vector<float> goal;   // x, z of each agent's target
    bool ok = false;

    DetourCrowd()
    {
        const Scene& scene = GetScene();
        const int tiles = (kSize + kMapTilesPerNavTile - 1) / kMapTilesPerNavTile;
        dtNavMeshParams params{};
        params.tileWidth = params.tileHeight = float(kMapTilesPerNavTile);
        params.maxTiles = tiles * tiles;
        params.maxPolys = kMapTilesPerNavTile * kMapTilesPerNavTile * 2;
        mesh = dtAllocNavMesh();
        rcContext ctx(false);
        if (!dtStatusSucceed(mesh->init(&params))) return;
        for (int ty = 0; ty < tiles; ++ty)
            for (int tx = 0; tx < tiles; ++tx)
                if (!BuildTile(ctx, scene, tx, ty, *mesh)) return;
        query = dtAllocNavMeshQuery();
        if (!dtStatusSucceed(query->init(mesh, 65534))) return;
        crowd = dtAllocCrowd();
        if (!crowd->init(kCrowd, kAgentRadius, mesh)) return;
        dtCrowdAgentParams ap{};
        ap.radius = kAgentRadius;
        ap.height = 1.0f;
        ap.maxAcceleration = 8.0f;
        ap.maxSpeed = float(kSpeed) / 4096.0f * 4.0f;   // tiles a second
        ap.collisionQueryRange = ap.radius * 12.0f;
        ap.pathOptimizationRange = ap.radius * 30.0f;
        ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                         DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
        ap.obstacleAvoidanceType = 3;
        ap.separationWeight = 2.0f;
        for (int32_t i = 0; i < kCrowd; ++i) {
            const Tile start = scene.starts[size_t(i)];
            const float pos[3] = {float(start.x) + 0.5f, 1.0f, float(start.y) + 0.5f};
            const int id = crowd->addAgent(pos, &ap);
            if (id < 0) return;
            agents.push_back(id);
            next.push_back(0);
            goal.push_back(0.0f);
            goal.push_back(0.0f);
            Plan(i);
        }
        ok = true;
    }
    ~DetourCrowd()
    {
        dtFreeCrowd(crowd);
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
    void Plan(int32_t i)
    {
        const Tile target = GetScene().targets[size_t(i)][size_t(next[size_t(i)]++ % kTargetsEach)];
        const float point[3] = {float(target.x) + 0.5f, 1.0f, float(target.y) + 0.5f};
        const float extents[3] = {0.5f, 1.0f, 0.5f};
        dtPolyRef ref = 0;
        float nearest[3];
        query->findNearestPoly(point, extents, crowd->getFilter(0), &ref, nearest);
        goal[size_t(i) * 2] = point[0];
        goal[size_t(i) * 2 + 1] = point[2];
        if (ref) crowd->requestMoveTarget(agents[size_t(i)], ref, nearest);
    }
    int32_t Turn()
    {
        crowd->update(0.25f, nullptr);
        int32_t arrivals = 0;
        for (int32_t i = 0; i < kCrowd; ++i) {
            const dtCrowdAgent* agent = crowd->getAgent(agents[size_t(i)]);
            const float dx = agent->npos[0] - goal[size_t(i) * 2], dz = agent->npos[2] - goal[size_t(i) * 2 + 1];
            if (dx * dx + dz * dz < 0.25f) {
                ++arrivals;
                Plan(i);
            }
        }
        return arrivals;
    }
};

void CrowdReference(benchmark::State& state)
{
    auto crowd = std::make_unique<DetourCrowd>();
    if (!crowd->ok) {
        state.SkipWithError("Detour's crowd could not be set up");
        return;
    }
    for (int32_t turn = 0; turn < kWarmUpTurns; ++turn) crowd->Turn();
    Timings timings;
    int64_t arrivals = 0;
    for (auto _ : state) {
        for (int32_t turn = 0; turn < kTimedTurns; ++turn)
            timings.ms.push_back(TimeMs([&] { arrivals += crowd->Turn(); }));
    }
    timings.Report(state, arrivals);
}

#endif

int RegisterAll()
{
    benchmark::RegisterBenchmark("Crowd448/rooms128/ours", CrowdOurs)->Unit(benchmark::kMillisecond)->Iterations(1);
#ifdef STEER_BENCH_DETOUR
    benchmark::RegisterBenchmark("Crowd448/rooms128/reference", CrowdReference)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
#endif
    return 0;
}

[[maybe_unused]] const int kRegistered = RegisterAll();

} // namespace
