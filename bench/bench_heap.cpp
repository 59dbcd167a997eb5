// The small heap against the runtime allocator on the thing manager's kind
// of load: a hundred to a few thousand live records of 40 to 300 bytes, freed and
// replaced in random order.
#include "library/SmallHeap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr size_t kHeapBytes = 786432;

std::vector<size_t> Sizes()
{
    std::mt19937 rng(42);
    std::vector<size_t> sizes(4096);
    for (size_t& s : sizes)
        s = 40 + rng() % 261;
    return sizes;
}

template <typename Alloc, typename Free>
void Churn(benchmark::State& state, Alloc&& alloc, Free&& release)
{
    const size_t kLive = static_cast<size_t>(state.range(0));
    const std::vector<size_t> sizes = Sizes();
    std::vector<void*> live(kLive);
    for (size_t i = 0; i < kLive; ++i)
        live[i] = alloc(sizes[i % sizes.size()]);
    std::mt19937 rng(7);
    size_t next = 0;
    for (auto _ : state) {
        const size_t slot = rng() % kLive;
        release(live[slot]);
        live[slot] = alloc(sizes[next++ % sizes.size()]);
        benchmark::DoNotOptimize(live[slot]);
    }
    for (void* p : live)
        release(p);
}

void BM_HeapChurnOurs(benchmark::State& state)
{
    CSmallHeap heap;
    if (!heap.Create(kHeapBytes)) {
        state.SkipWithError("heap");
        return;
    }
    Churn(state, [&](size_t n) { return heap.Alloc(n); }, [&](void* p) { heap.Free(p); });
}

void BM_HeapChurnReference(benchmark::State& state)
{
    Churn(state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

} // namespace

// Live record counts: a quiet level and a crowded one.
BENCHMARK(BM_HeapChurnOurs)->Name("heap_churn/ours")->Arg(100)->Arg(2000);
BENCHMARK(BM_HeapChurnReference)->Name("heap_churn/reference")->Arg(100)->Arg(2000);
