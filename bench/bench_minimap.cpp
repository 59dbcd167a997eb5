// The minimap's picture of a 256 x 256 map with a colour code on every tile
// (owned, unowned and uncoloured mixed): the whole-map rebuild and the
// zoom-2 rebuild with its heart pointer (goal: each under 400 us), and the
// disc's texture coordinates and the view box's frame (goal: each under
// 5 us). None of them may allocate.
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"

#include "game/pc/Minimap.h"

namespace {

// Times four minimap routines under Google Benchmark, feeding them generated data instead of a
// loaded game. The two rebuild benchmarks share one lazily built set of buffers, while the disc
// and view box benchmarks work on stack storage. A turn or yaw that changes on each pass varies
// the input. Where allocations are counted, setup comes before the counting starts.
constexpr int32_t kMapSide = 256;

struct MinimapBenchData {
    std::vector<uint16_t> codes;
    std::vector<uint8_t> table;
    std::vector<uint8_t> background;
    std::vector<uint8_t> pixels;

    MinimapBenchData()
        : codes(size_t(kMapSide) * kMapSide), table(static_cast<size_t>(minimap::kColourTableBytes), 255),
          background(static_cast<size_t>(minimap::kBytes)), pixels(static_cast<size_t>(minimap::kBytes))
    {
        uint32_t seed = 12345;
        for (uint16_t& code : codes) {
            // Unsigned arithmetic wraps, so each run gets the same codes. The low bits of such a
            // generator repeat quickly, hence the shift: the first seed becomes 3554416254, its
            // top half is 54236, and modulo 44 that gives code 28.
            seed = seed * 1103515245u + 12345u;
            code = uint16_t((seed >> 16) % 44);
        }
        for (size_t i = 0; i < background.size(); ++i)
            background[i] = uint8_t(i * 7);
    }
};

MinimapBenchData& BenchData()
{
    // Built on the first call, which both rebuilds make before they zero the counter, so these
    // vectors are not counted.
    static MinimapBenchData data;
    return data;
}

void BM_MinimapWholeMapRebuild(benchmark::State& state)
{
    MinimapBenchData& data = BenchData();
    uint32_t turn = 0;
    benchalloc::g_allocations = 0;
    benchalloc::g_counting = true;
    for (auto _ : state) {
        minimap::FlashNeutralEntries(data.table.data(), 2, ++turn);
        minimap::BuildWholeMap(data.pixels.data(), data.background.data(), data.codes.data(), kMapSide, kMapSide,
                               data.table.data());
        benchmark::DoNotOptimize(data.pixels.data());
    }
    // Counting stops before the counters map is touched, since inserting into it allocates. The
    // figure reported is the total over the whole loop, not per iteration.
    benchalloc::g_counting = false;
    state.counters["allocations"] = double(benchalloc::g_allocations.load());
}
BENCHMARK(BM_MinimapWholeMapRebuild);

void BM_MinimapZoomedRebuild(benchmark::State& state)
{
    MinimapBenchData& data = BenchData();
    uint32_t turn = 0;
    int32_t dots[minimap::kMaxPointerDots][2];
    benchalloc::g_allocations = 0;
    benchalloc::g_counting = true;
    for (auto _ : state) {
        ++turn;
        // Cycles through 50 focus values: turn 1 gives 101 * 4096 + 1234 = 414930. The 1234 keeps
        // the focus off exact multiples of 4096.
        const int32_t focus = (100 + int32_t(turn % 50)) * 4096 + 1234;
        minimap::FlashNeutralEntries(data.table.data(), 2, turn);
        minimap::BuildZoomed(data.pixels.data(), data.background.data(), data.codes.data(), kMapSide, kMapSide,
                             data.table.data(), 2, focus, focus);
        const int32_t count = minimap::HeartPointerDots(dots, minimap::kMaxPointerDots, 30, 30, 2, focus, focus, turn);
        // Must follow BuildZoomed, which writes the same pixels.
        minimap::PlotDots(data.pixels.data(), dots, count);
        benchmark::DoNotOptimize(data.pixels.data());
    }
    benchalloc::g_counting = false;
    state.counters["allocations"] = double(benchalloc::g_allocations.load());
}
BENCHMARK(BM_MinimapZoomedRebuild);

void BM_MinimapDiscCoordinates(benchmark::State& state)
{
    float uv[minimap::kDiscVertices][2];
    int32_t yaw = 0;
    for (auto _ : state) {
        // The mask keeps the angle within 0 to 2047: a yaw of 2051 becomes 3. As 7 is odd, all
        // 2048 angles come up before one repeats.
        minimap::DiscTextureCoordinates(uv, (yaw += 7) & 2047);
        benchmark::DoNotOptimize(uv);
    }
}
BENCHMARK(BM_MinimapDiscCoordinates);

void BM_MinimapViewBox(benchmark::State& state)
{
    const float ground[4][2] = {{100.5f, 90.25f}, {140.0f, 90.25f}, {92.0f, 120.0f}, {150.0f, 120.0f}};
    minimap::ViewBoxFrame frame;
    int32_t yaw = 0;
    benchalloc::g_allocations = 0;
    benchalloc::g_counting = true;
    for (auto _ : state) {
        minimap::ComputeViewBox(frame, ground, (yaw += 7) & 2047, kMapSide, kMapSide, 119.0f, 420.0f, 103.0f,
                                16.0f, 368.0f, 222.0f, 472.0f);
        benchmark::DoNotOptimize(frame);
    }
    benchalloc::g_counting = false;
    state.counters["allocations"] = double(benchalloc::g_allocations.load());
}
BENCHMARK(BM_MinimapViewBox);

} // namespace

