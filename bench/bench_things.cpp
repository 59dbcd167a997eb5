// The thing manager's hot paths:
//  - heap churn: 200 create-destroy pairs among 3,000 live blocks of the
//    heap kinds' mixed sizes, in the thing heap (ours) and through malloc
//    and free (reference), the same sequence of sizes and frees;
//  - the movement step of 448 creatures in a turn;
//  - fear spread over 448 enemies within five tiles;
//  - saving and loading the thing block of 448 creatures and 3,000 effect
//    generators (the load includes emptying the manager first, as the
//    saved-game reader does).
// Budgets: 0.2 ms a churn round, 0.15 ms a movement turn, 50 us a fear
// spread, 5 ms a save and 5 ms a load.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/ThingBlockWriter.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/things/ActionPoint.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/EffectGenerator.h"
#include "game/things/Object.h"
#include "game/things/Shot.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/world/World.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"
#include "library/SmallHeap.h"

namespace {

constexpr int32_t kLiveBlocks = 3000;
constexpr int32_t kChurnPairs = 200;

// The request sizes of the heap kinds, cycled through for mixed blocks.
const std::vector<size_t>& KindSizes()
{
    static const std::vector<size_t> sizes = {
        ThingManager::HeapRequestSize<CObject>(),    ThingManager::HeapRequestSize<CDoor>(),
        ThingManager::HeapRequestSize<CTrap>(),      ThingManager::HeapRequestSize<CShot>(),
        ThingManager::HeapRequestSize<CDeadBody>(),  ThingManager::HeapRequestSize<CActionPoint>(),
        ThingManager::HeapRequestSize<CEffectGenerator>(),
    };
    return sizes;
}

// A fixed pseudo-random sequence of which live block to free and which
// kind to make, shared by both runs.
struct ChurnPlan {
    std::vector<size_t> initialSizes;
    std::vector<int32_t> victims;
    std::vector<size_t> newSizes;
    ChurnPlan()
    {
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t range) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % range;
        };
        const std::vector<size_t>& sizes = KindSizes();
        for (int32_t i = 0; i < kLiveBlocks; ++i)
            initialSizes.push_back(sizes[next(uint32_t(sizes.size()))]);
        for (int32_t i = 0; i < kChurnPairs; ++i) {
            victims.push_back(int32_t(next(kLiveBlocks)));
            newSizes.push_back(sizes[next(uint32_t(sizes.size()))]);
        }
    }
};

const ChurnPlan& Plan()
{
    static const ChurnPlan plan;
    return plan;
}

void BM_HeapChurnOurs(benchmark::State& state)
{
    const ChurnPlan& plan = Plan();
    CSmallHeap heap;
    if (!heap.Create(ThingManager::HeapSize())) {
        state.SkipWithError("heap");
        return;
    }
    std::vector<void*> live;
    for (size_t size : plan.initialSizes)
        live.push_back(heap.Alloc(size));
    for (auto _ : state) {
        for (int32_t i = 0; i < kChurnPairs; ++i) {
            void*& slot = live[size_t(plan.victims[size_t(i)])];
            heap.Free(slot);
            slot = heap.Alloc(plan.newSizes[size_t(i)]);
            benchmark::DoNotOptimize(slot);
        }
    }
    state.counters["blocks"] = double(heap.UsedCount());
}

void BM_HeapChurnReference(benchmark::State& state)
{
    const ChurnPlan& plan = Plan();
    std::vector<void*> live;
    for (size_t size : plan.initialSizes)
        live.push_back(std::malloc(size));
    for (auto _ : state) {
        for (int32_t i = 0; i < kChurnPairs; ++i) {
            void*& slot = live[size_t(plan.victims[size_t(i)])];
            std::free(slot);
            slot = std::malloc(plan.newSizes[size_t(i)]);
            benchmark::DoNotOptimize(slot);
        }
    }
    for (void* block : live)
        std::free(block);
}

// A world in a private folder with a 64 x 64 map, four players and one
// creature type, attached to a game manager.
class BenchWorld : public CWorld {
public:
    BenchWorld()
    {
        m_type.TypeId = 2;
        m_type.MaxHealth = 100;
        m_type.Width = 600;
        m_type.Height = 1000;
        m_type.TypeFlags = 1u << 13;   // flies: no gravity, so the creatures keep moving
        const char* base = std::getenv("TMPDIR");
        m_folder = std::string(base && *base ? base : "/tmp") + "/deeps-bench-things-" + std::to_string(::getpid()) + "/";
        std::error_code ec;
        std::filesystem::create_directories(m_folder + "Data", ec);
        SetBaseDirectory(m_folder.c_str());
        SetLogDirectory(m_folder.c_str());
        ResetTagHint();
        m_manager.GameTurn = 1;
        m_ok = m_manager.AttachWorld(this) == 1 && Map.Open(this, 64, 64) == 1;
        for (int32_t number = 1; m_ok && number <= 4; ++number) {
            uint16_t tag = 0;
            m_ok = Players.CreatePlayer(number, &tag) == 1;
            m_players[number] = tag;
        }
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
    }
    ~BenchWorld() override
    {
        if (m_manager.World)
            m_manager.DetachWorld();
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return id == 2 ? &m_type : nullptr; }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == 2 ? &m_type : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == 2 ? 1 : 0; }

    bool Ok() const { return m_ok; }
    uint16_t PlayerTag(int32_t number) const { return m_players[number]; }

    // count creatures of a player spread over the map (or within radius
    // tiles of a point when radius is given).
    void AddCreatures(int32_t count, uint16_t owner, int32_t centreX = 0, int32_t centreY = 0, int32_t radius = 0)
    {
        for (int32_t i = 0; i < count; ++i) {
            CFixedVector at;
            if (radius > 0) {
                at.x = centreX + (i * 977 % (2 * radius * 4096)) - radius * 4096;
                at.y = centreY + (i * 613 % (2 * radius * 4096)) - radius * 4096;
            } else {
                at.x = (4 + i % 56) * 4096 + 2048;
                at.y = (4 + i / 56 % 56) * 4096 + 2048;
            }
            at.z = 1000;
            CCreature* creature = nullptr;
            Things.NewCreature(2, owner, at, &creature);
        }
    }

private:
    CreatureTypeData m_type;
    std::string m_folder;
    CGameManager m_manager;
    uint16_t m_players[8] = {};
    bool m_ok = false;
};

void BM_MoveCreatures(benchmark::State& state)
{
    BenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    world.AddCreatures(kCreaturePoolSize, world.PlayerTag(3));
    std::vector<CCreature*> creatures;
    WalkTagList<CThing>(world.Things.GetListHead(kThingCreature), &CThing::TypeNode,
                        [&](CThing* thing) { creatures.push_back(static_cast<CCreature*>(thing)); });
    int32_t turn = 0;
    for (auto _ : state) {
        // Each turn a push of up to a quarter tile, turning with the
        // turn and the creature, so that the walks cross tiles. The pushes
        // of eight turns sum to 0, so each creature circles its own start
        // and the creatures stay spread over the map however long the run
        // (a drift would heap them all on the corner tiles, and the step
        // would measure the walk of one tile's list of hundreds of things).
        for (size_t i = 0; i < creatures.size(); ++i) {
            CCreature* creature = creatures[i];
            const int32_t phase = (turn + int32_t(i)) % 8;
            const int32_t quarter = (phase + 2) % 8;
            creature->TransitiveVelocity = CFixedVector{(2 * phase - 7) * 2500, (2 * quarter - 7) * 2500, 0};
            benchmark::DoNotOptimize(creature->Move());
        }
        ++turn;
    }
    state.counters["creatures"] = double(creatures.size());
}

void BM_ScareEnemies(benchmark::State& state)
{
    BenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    const int32_t centre = 32 * 4096 + 2048;
    world.AddCreatures(kCreaturePoolSize, world.PlayerTag(4), centre, centre, 5);
    // The source: a thing of the local player in the middle of them.
    CTrap source;
    source.Type = kThingTrap;
    source.PlayerId = world.PlayerTag(3);
    source.Position = CFixedVector{centre, centre, 1000};
    for (auto _ : state)
        source.ScareEnemiesInRange(source.PlayerId, 100, 5 * 4096);
    state.counters["enemies"] = double(world.Things.GetCount(kThingCreature));
}

// 448 creatures and 3,000 effect generators.
void FillForSave(BenchWorld& world)
{
    world.AddCreatures(kCreaturePoolSize, world.PlayerTag(3));
    for (int32_t i = 0; i < 3000; ++i) {
        CEffectGenerator* generator = nullptr;
        world.Things.CreateEffectGenerator(uint8_t(i), CFixedVector{(i % 64) * 4096, (i / 64 % 64) * 4096, 0}, 2, 2,
                                           &generator);
    }
}

void BM_SaveThingBlock(benchmark::State& state)
{
    BenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    FillForSave(world);
    size_t bytes = 0;
    for (auto _ : state) {
        fixtures::MemoryFile file;
        benchmark::DoNotOptimize(world.Things.Save(&file));
        bytes = file.Bytes().size();
    }
    state.counters["bytes"] = double(bytes);
}

void BM_LoadThingBlock(benchmark::State& state)
{
    BenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    FillForSave(world);
    fixtures::MemoryFile saved;
    world.Things.Save(&saved);
    const std::vector<uint8_t> block = saved.Bytes();
    int32_t ok = 1;
    for (auto _ : state) {
        world.Things.RemoveAll();
        ResetTagHint();
        fixtures::MemoryFile file(block);
        ok &= world.Things.Load(&file);
        ok &= world.Things.RestoreLinks();
        ClearForcedTagId();
    }
    if (!ok)
        state.SkipWithError("the block did not load");
    state.counters["things"] = double(world.Things.GetCount(kThingCreature) + world.Things.GetCount(kThingEffectGenerator));
}

} // namespace

BENCHMARK(BM_HeapChurnOurs)->Name("ThingHeapChurn/200pairs/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeapChurnReference)->Name("ThingHeapChurn/200pairs/reference")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveCreatures)->Name("Move/448creatures")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScareEnemies)->Name("ScareEnemiesInRange/448enemies/5tiles")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveThingBlock)->Name("ThingBlock/Save/448creatures+3000generators")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadThingBlock)->Name("ThingBlock/Load/448creatures+3000generators")->Unit(benchmark::kMillisecond);
