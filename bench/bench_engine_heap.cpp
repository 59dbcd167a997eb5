// The engine heap against the runtime allocator (glibc's malloc and free)
// on the engine's own kinds of load, each as allocation and release pairs:
//  - frame: a frame's primitives of 64 to 2,048 bytes, all freed when the
//    frame is presented;
//  - tiles: the same frames with long-lived tile records between them, a
//    few of which are replaced every frame;
//  - random: random sizes kept live and freed in random order.
// Both sides run the same size and order sequence; the payloads are
// touched once so neither side is timed on memory it never uses.
#include "engine/EngineHeap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint64_t kHeapBytes = 18u * 1024u * 1024u; // the default for a small machine
constexpr size_t kPrimitives = 2000;                  // a frame's primitives
constexpr size_t kTileRecords = 1500;
constexpr size_t kTilesReplaced = 40;                 // tile records refreshed a frame
constexpr size_t kRandomLive = 2000;

struct Sequence {
    std::vector<size_t> primitiveSizes;
    std::vector<size_t> tileSizes;
    std::vector<size_t> tileSlots;
    std::vector<size_t> randomSizes;
    std::vector<size_t> randomSlots;
};

const Sequence& Sizes()
{
    static const Sequence sequence = [] {
        Sequence s;
        std::mt19937 rng(1215);
        for (size_t i = 0; i < kPrimitives; ++i)
            s.primitiveSizes.push_back(64 + rng() % (2048 - 64 + 1));
        for (size_t i = 0; i < 4096; ++i) {
            s.tileSizes.push_back(200 + rng() % 600);
            s.tileSlots.push_back(rng() % kTileRecords);
            s.randomSizes.push_back(16 + rng() % 8192);
            s.randomSlots.push_back(rng() % kRandomLive);
        }
        return s;
    }();
    return sequence;
}

struct Ours {
    Ours() { EngineHeapInit(kHeapBytes); }
    ~Ours() { EngineHeapRelease(); }
    void* Alloc(size_t n) { return EngineAlloc(n); }
    void Free(void* p) { EngineFree(p); }
};

struct Reference {
    void* Alloc(size_t n) { return std::malloc(n); }
    void Free(void* p) { std::free(p); }
};

template <typename Heap>
void RunFrame(Heap& heap, std::vector<void*>& frame)
{
    const Sequence& s = Sizes();
    for (size_t i = 0; i < kPrimitives; ++i) {
        void* p = heap.Alloc(s.primitiveSizes[i]);
        *static_cast<char*>(p) = 1;
        frame[i] = p;
    }
    benchmark::ClobberMemory();
    for (void* p : frame)
        heap.Free(p);
}

template <typename Heap>
void Frame(benchmark::State& state)
{
    Heap heap;
    std::vector<void*> frame(kPrimitives);
    for (auto _ : state)
        RunFrame(heap, frame);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPrimitives));
}

template <typename Heap>
void Tiles(benchmark::State& state)
{
    const Sequence& s = Sizes();
    Heap heap;
    std::vector<void*> tiles(kTileRecords);
    for (size_t i = 0; i < kTileRecords; ++i)
        tiles[i] = heap.Alloc(s.tileSizes[i % s.tileSizes.size()]);
    std::vector<void*> frame(kPrimitives);
    size_t next = 0;
    for (auto _ : state) {
        // Tile records refreshed between the frames' primitives.
        for (size_t i = 0; i < kTilesReplaced; ++i, ++next) {
            const size_t slot = s.tileSlots[next % s.tileSlots.size()];
            heap.Free(tiles[slot]);
            tiles[slot] = heap.Alloc(s.tileSizes[next % s.tileSizes.size()]);
            *static_cast<char*>(tiles[slot]) = 1;
        }
        RunFrame(heap, frame);
    }
    for (void* p : tiles)
        heap.Free(p);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPrimitives + kTilesReplaced));
}

template <typename Heap>
void Random(benchmark::State& state)
{
    const Sequence& s = Sizes();
    Heap heap;
    std::vector<void*> live(kRandomLive);
    for (size_t i = 0; i < kRandomLive; ++i)
        live[i] = heap.Alloc(s.randomSizes[i]);
    size_t next = 0;
    for (auto _ : state) {
        const size_t slot = s.randomSlots[next % s.randomSlots.size()];
        heap.Free(live[slot]);
        void* p = heap.Alloc(s.randomSizes[next % s.randomSizes.size()]);
        *static_cast<char*>(p) = 1;
        live[slot] = p;
        ++next;
    }
    for (void* p : live)
        heap.Free(p);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

} // namespace

BENCHMARK(Frame<Ours>)->Name("engine_heap_frame/ours");
BENCHMARK(Frame<Reference>)->Name("engine_heap_frame/reference");
BENCHMARK(Tiles<Ours>)->Name("engine_heap_tiles/ours");
BENCHMARK(Tiles<Reference>)->Name("engine_heap_tiles/reference");
BENCHMARK(Random<Ours>)->Name("engine_heap_random/ours");
BENCHMARK(Random<Reference>)->Name("engine_heap_random/reference");
