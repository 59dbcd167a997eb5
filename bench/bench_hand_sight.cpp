// The hand and sight of creatures at full pool, on a 128 x 128 map of open
// floor with 448 creatures (the first half of the local player, the second
// half of an enemy):
//  - HandSight/RevealMapAround: RevealMapAround for 448 creatures of the
//    local player that have just changed tile, in one turn (the tiles are
//    hidden again between iterations, outside the timing). Budget: under
//    0.5 ms.
//  - HandSight/CheckSneakDetection: one sneak test on an enemy tile against
//    224 watchers of the tile's owner and 224 of the sneaking player (448
//    creatures walked). Budget: under 40 us.
//  - HandSight/GetInfoText: a creature's information text. Without a
//    language folder loaded the text table is absent and the call forms
//    the personal name and gives an empty text; the formatting of the rows
//    themselves is timed by the text benchmarks. Budget: under 5 us.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/CreatureBenchWorld.h"
#include "game/world/MapElement.h"

using namespace creaturebench;

namespace {

void HideAll(CreatureBenchWorld& world)
{
    for (int32_t y = 0; y < kMapSize; ++y)
        for (int32_t x = 0; x < kMapSize; ++x)
            world.Map.GetMapElement(uint32_t(x), uint32_t(y))->ClearRevealed();
}

void BM_RevealMapAround(benchmark::State& state)
{
    CreatureBenchWorld world("hand-sight", true);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    world.LocalPlayerId = world.PlayerTag(3);
    for (CCreature* c : world.Creatures()) {
        c->PlayerId = world.PlayerTag(3);
        c->TypeData->RevealRadius = 3 * 4096;
    }
    for (auto _ : state) {
        state.PauseTiming();
        HideAll(world);
        state.ResumeTiming();
        for (CCreature* c : world.Creatures())
            c->RevealMapAround();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.Creatures().size()));
}

void BM_CheckSneakDetection(benchmark::State& state)
{
    CreatureBenchWorld world("hand-sight", true);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    const uint16_t enemy = world.PlayerTag(4);
    // The sneaker stands in a corner far from every watcher, so that the
    // whole list is walked.
    CCreature* sneaker = world.Creatures().front();
    sneaker->MoveTo(CFixedVector{2 * 4096 + 2048, 2 * 4096 + 2048, 0});
    world.Map.GetMapElement(2, 2)->SetOwner(enemy);
    for (CCreature* c : world.Creatures())
        if (c != sneaker && c->Position.x < 12 * 4096 && c->Position.y < 12 * 4096)
            c->MoveTo(CFixedVector{100 * 4096, 100 * 4096, 0});
    int64_t sneaking = 0;
    for (auto _ : state) {
        sneaker->SneakingAs = 0;
        sneaker->CheckSneakDetection(2, 2);
        sneaking += sneaker->SneakingAs != 0;
    }
    benchmark::DoNotOptimize(sneaking);
    state.counters["unseen"] = double(sneaking) / double(state.iterations());
}

void BM_GetInfoText(benchmark::State& state)
{
    CreatureBenchWorld world("hand-sight", true);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    world.LocalPlayerId = world.PlayerTag(3);
    char16_t buffer[kThingTextLength];
    CCreature* creature = world.Creatures().front();
    for (auto _ : state) {
        creature->GetInfoText(buffer);
        benchmark::DoNotOptimize(buffer[0]);
    }
}

} // namespace

BENCHMARK(BM_RevealMapAround)->Name("HandSight/RevealMapAround")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckSneakDetection)->Name("HandSight/CheckSneakDetection")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetInfoText)->Name("HandSight/GetInfoText")->Unit(benchmark::kNanosecond);
