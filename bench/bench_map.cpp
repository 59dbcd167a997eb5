// The tile map's hot paths on the largest map, 256 x 256 tiles: the line
// test over 100 tiles (budget 2 us), the area scan (2 us), the block
// distances round a tile (40 us), a terrain change in play with its
// notices, masks, block distances and the navigation's re-triangulation of
// the tile (60 us), the map's checksum with the navigation's (0.3 ms) and
// the reveal of the whole map (5 ms). No library does the same job, so
// there are no reference pairs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "game/loop/GameManager.h"
#include "game/world/Map.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"

namespace {

constexpr uint8_t kRock = 1;
constexpr uint8_t kFloor = 2;

// A world attached to a game manager (no engine) with a 256 x 256 map: its
// left half open floor, its right half a maze of short walls; in a private
// install folder.
class MapBench {
public:
    MapBench()
    {
        char pattern[] = "/tmp/deeps-bench-map-XXXXXX";
        if (mkdtemp(pattern))
            m_folder = std::string(pattern) + "/";
        std::error_code ec;
        std::filesystem::create_directories(m_folder + "Data", ec);
        SetBaseDirectory(m_folder.c_str());
        SetLogDirectory(m_folder.c_str());
        ResetTagHint();
        world = std::make_unique<CWorld>();
        if (m_manager.AttachWorld(world.get()) != 1)
            return;
        world->Players.CreatePlayer(2, &NeutralPlayerId);
        world->Players.CreatePlayer(3, &world->LocalPlayerId);
        world->TerrainTypes.Allocate(256);
        Define(kRock, kTerrainSolid | kTerrainDiggable, 1000, 1000);
        Define(kFloor, kTerrainOwnable, 100, 100);
        if (world->Map.Open(world.get(), 256, 256) != 1)
            return;
        CMap& map = world->Map;
        for (int32_t y = 0; y < 256; ++y) {
            for (int32_t x = 0; x < 256; ++x) {
                const bool wall = x >= 128 && ((x % 9 == 0 && y % 4 != 0) || (y % 11 == 0 && x % 5 != 0));
                map.ChangeTerrain(x, y, wall ? kRock : kFloor, world->LocalPlayerId, 0, 0);
            }
        }
        ok = true;
    }
    ~MapBench()
    {
        if (m_manager.World)
            m_manager.DetachWorld();
        world.reset();
        NeutralPlayerId = 0;
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ec);
    }

    std::unique_ptr<CWorld> world;
    bool ok = false;

private:
    void Define(uint8_t id, uint32_t flags, uint16_t initial, uint16_t full)
    {
        TerrainDefinition& terrain = world->TerrainTypes.Records[id];
        terrain.Id = id;
        terrain.Flags = flags;
        terrain.InitialHealth = initial;
        terrain.FullHealth = full;
        terrain.TerrainAtFullHealth = id;
        terrain.TerrainAtZeroHealth = id;
        ++world->TerrainTypes.Used;
    }

    CGameManager m_manager;
    std::string m_folder;
};

MapBench& Bench()
{
    static MapBench bench;
    return bench;
}

CFixedVector TilePoint(double x, double y)
{
    return CFixedVector{int32_t(x * 4096), int32_t(y * 4096), 0};
}

void BM_IsLineClear100Tiles(benchmark::State& state)
{
    MapBench& bench = Bench();
    if (!bench.ok) {
        state.SkipWithError("no map");
        return;
    }
    // A clear line 100 tiles long over open floor: 140 tiles crossed.
    const CFixedVector from = TilePoint(10.5, 10.5);
    const CFixedVector to = TilePoint(90.5, 70.5);
    int32_t clear = 0;
    for (auto _ : state) {
        clear = bench.world->Map.IsLineClear(from, to, 0, 1);
        benchmark::DoNotOptimize(clear);
    }
    state.counters["clear"] = clear;
}

void BM_BeginAreaScan(benchmark::State& state)
{
    MapBench& bench = Bench();
    if (!bench.ok) {
        state.SkipWithError("no map");
        return;
    }
    for (auto _ : state) {
        bench.world->Map.BeginAreaScan(150, 40);
        benchmark::DoNotOptimize(bench.world->Map.IsInSight(2, 2));
    }
}

void BM_UpdateBlockDistances(benchmark::State& state)
{
    MapBench& bench = Bench();
    if (!bench.ok) {
        state.SkipWithError("no map");
        return;
    }
    const int32_t shortRange = int32_t(state.range(0));
    for (auto _ : state)
        bench.world->Map.UpdateBlockDistances(60, 60, shortRange);
}

void BM_ChangeTerrainInPlay(benchmark::State& state)
{
    MapBench& bench = Bench();
    if (!bench.ok) {
        state.SkipWithError("no map");
        return;
    }
    CMap& map = bench.world->Map;
    bool wall = false;
    for (auto _ : state) {
        wall = !wall;
        map.ChangeTerrain(60, 60, wall ? kRock : kFloor, bench.world->LocalPlayerId, 1, 1);
    }
}

void BM_GetChecksum(benchmark::State& state)
{
    MapBench& bench = Bench();
    if (!bench.ok) {
        state.SkipWithError("no map");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.world->Map.GetChecksum());
}

// The elements' part of the checksum alone (the rest is the navigation's).
void BM_GetElementsChecksum(benchmark::State& state)
{
    MapBench& bench = Bench();
    if (!bench.ok) {
        state.SkipWithError("no map");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.world->Map.GetElementsChecksum());
}

void BM_RefreshAll(benchmark::State& state)
{
    MapBench& bench = Bench();
    if (!bench.ok) {
        state.SkipWithError("no map");
        return;
    }
    for (auto _ : state)
        bench.world->Map.RefreshAll();
}

} // namespace

BENCHMARK(BM_IsLineClear100Tiles);
BENCHMARK(BM_BeginAreaScan);
BENCHMARK(BM_UpdateBlockDistances)->Arg(0)->Arg(1);
BENCHMARK(BM_ChangeTerrainInPlay);
BENCHMARK(BM_GetChecksum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetElementsChecksum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshAll)->Unit(benchmark::kMillisecond);
