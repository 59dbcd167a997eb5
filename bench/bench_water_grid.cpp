// The water ripple grid: one step of the bridge's 64 x 64 window (32 x 32
// tiles, 2 cells a tile) with normals on, over a pool with a few shores and
// a ripple running. Goal: under 20 microseconds a step. Also the window's
// recentre by one tile (every cell re-marked, two columns cleared).
//
// No reference: no library runs this damped wave on a toroidal window.
#include "game/bridge/WaterGrid.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// A pool with a dry tile every 7 tiles each way.
class BenchPool : public CWaterGrid {
protected:
    bool IsWaterTile(int32_t column, int32_t row) override { return (column % 7) != 3 || (row % 7) != 3; }
};

void WaterGridStep(benchmark::State& state)
{
    BenchPool grid;
    grid.Create(32, 32, 2, nullptr);
    grid.SetNormals(1);
    grid.Recentre(40, 40);
    uint32_t now = 0;
    int32_t splash = 0;
    for (auto _ : state) {
        if ((splash++ & 15) == 0)
            grid.Disturb((40 + (splash & 7)) * 4096 + 2048, (40 - (splash & 3)) * 4096 + 2048, 4096);
        now += 50;
        grid.StepAt(now);
        benchmark::DoNotOptimize(grid.Heights[0]);
    }
}
BENCHMARK(WaterGridStep);

void WaterGridRecentre(benchmark::State& state)
{
    BenchPool grid;
    grid.Create(32, 32, 2, nullptr);
    int32_t x = 0;
    for (auto _ : state) {
        grid.Recentre(x++, 40);
        benchmark::DoNotOptimize(grid.Solid[0]);
    }
}
BENCHMARK(WaterGridRecentre);

} // namespace
