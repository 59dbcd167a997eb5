// The bridge's effects and lights: one 50 ms tick over 4,000 live elements
// (40 general emitters of 100 elements each, bouncing off the floor and off
// the walls of a walled room); 1,000 two-effect chains made and destroyed;
// and the wall torches of every tile of a 256 x 256 map recalculated.
// Targets: under 1 ms, under 0.5 ms and under 20 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/EffectBenchSupport.h"
#include "game/bridge/Bridge.h"
#include "game/loop/GameManager.h"
#include "game/players/PlayerManager.h"
#include "game/support/TestWorld.h"
#include "game/world/Map.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/Log.h"

namespace {

// A 24 x 24 walled room of floor (heights 0) on a 32 x 32 bridge map.
struct TickRig {
    TickRig()
    {
        manager.World = &world;
        bridge.GameManager = &manager;
        // The bridge, the engine behind it and the manager are all members of the rig, so the
        // pointers handed over here stay valid until the destructor has disconnected them.
        bridge.Connect(&next);
        bridge.CreateBridgeMap(32, 32);
        bridge.Camera.Mode = 2;
        // Blocks the tiles with an index below 4 or from 28 up, which leaves tiles 4 to 27 open on
        // both axes: 28 - 4 = 24 tiles a side.
        for (int32_t i = 0; i < 32; ++i)
            for (int32_t j = 0; j < 32; ++j)
                if (i < 4 || j < 4 || i >= 28 || j >= 28)
                    world.BlockTile(i, j);
        bridge.EffectElements.Records.push_back(effectbench::BouncingElement(1));
        bridge.EffectElements.Allocated = 1;
        // The ids follow the order of the records: a create call with type 1 gives the two-effect
        // chain, and one with type 2 the single emitter of the tick benchmark.
        bridge.Effects.Records.push_back(effectbench::RingEmitter(1, 2));
        bridge.Effects.Records.push_back(effectbench::RingEmitter(2));
        bridge.Effects.Allocated = 2;
    }
    ~TickRig()
    {
        bridge.DestroyAllEffectsAndLights();
        bridge.Disconnect();
    }
    // Members are destroyed in reverse order, so the bridge goes first, while the engine, manager
    // and world it was pointed at still exist. Keep it last.
    gametest::TestWorld world;
    CGameManager manager;
    effectbench::SeeingEngine next;
    CBridge bridge;
};

void BM_EffectTick4000Elements(benchmark::State& state)
{
    TickRig rig;
    for (int32_t i = 0; i < 40; ++i) {
        // A tile is 4096 units wide and 2048 is its middle. The emitters stand in eight columns
        // and five rows: i = 39 gives tile 5 + 7 * 2 = 19 across and 5 + 4 * 4 = 21 down, still
        // inside the room.
        const CFixedVector at{(5 + (i % 8) * 2) * 4096 + 2048, (5 + (i / 8) * 4) * 4096 + 2048, 2048};
        CEffect* effect = nullptr;
        rig.bridge.CreateEffect(2, 0, at, at, int16_t(i * 50), &effect);
        if (effect)
            effect->LifeCounting = 0;
    }
    // Runs 120 untimed ticks, six seconds at 50 ms each, so that the timed loop starts with
    // elements already in flight. They are counted before timing begins, so the counter gives the
    // load at the start.
    for (int32_t i = 0; i < 120; ++i)
        rig.bridge.UpdateEffects(1);
    int64_t live = 0;
    for (CEffect* e = rig.bridge.EffectList; e; e = e->Next)
        live += e->ElementCount();
    for (auto _ : state)
        rig.bridge.UpdateEffects(1);
    state.counters["elements"] = double(live);
}

void BM_CreateAndDestroy1000Chains(benchmark::State& state)
{
    TickRig rig;
    CEffect* made[1000];
    for (auto _ : state) {
        for (int32_t i = 0; i < 1000; ++i) {
            // The grid repeats after 400 chains: i = 400 falls on the tile of i = 0 again, but 400
            // % 7 = 1 moves it 100 units along. The largest shift, 600, stays within the tile.
            const CFixedVector at{(5 + i % 20) * 4096 + 100 * (i % 7), (5 + (i / 20) % 20) * 4096, 0};
            rig.bridge.CreateEffect(1, 0, at, at, 0, &made[i]);
        }
        // Reads the list head afresh each time instead of walking made, so it relies on
        // DestroyEffect unlinking what it destroys. The next iteration then starts from an empty
        // list.
        while (rig.bridge.EffectList)
            rig.bridge.DestroyEffect(rig.bridge.EffectList);
    }
    state.counters["effects"] = 2000;
}

// A 256 x 256 map: every ninth column and eleventh row a torch wall.
struct TorchRig {
    TorchRig()
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/deeps-bench-effects-XXXXXX";
        if (mkdtemp(pattern))
            folder = std::string(pattern) + "/";
        std::error_code ec;
        std::filesystem::create_directories(folder + "Data", ec);
        SetBaseDirectory(folder.c_str());
        SetLogDirectory(folder.c_str());
        ResetTagHint();
        world = std::make_unique<CWorld>();
        // Returning early leaves ok false, yet the constructor has still completed, so the
        // destructor runs in full on a half-built rig.
        if (manager.AttachWorld(world.get()) != 1)
            return;
        world->Players.CreatePlayer(3, &world->LocalPlayerId);
        // 256 records cover every value of the uint8_t id by which Define indexes them.
        world->TerrainTypes.Allocate(256);
        Define(1, kTerrainSolid | kTerrainLitFromNeighbours);
        Define(2, 0);
        if (world->Map.Open(world.get(), 256, 256) != 1)
            return;
        for (int32_t y = 0; y < 256; ++y)
            for (int32_t x = 0; x < 256; ++x)
                world->Map.ChangeTerrain(x, y, (x % 9 == 0 || y % 11 == 0) ? 1 : 2, 0, 0, 0);
        bridge.GameManager = &manager;
        bridge.Connect(&next);
        bridge.CreateBridgeMap(256, 256);
        ok = true;
    }
    ~TorchRig()
    {
        bridge.DestroyAllEffectsAndLights();
        bridge.Disconnect();
        bridge.GameManager = nullptr;
        if (manager.World)
            manager.DetachWorld();
        // Destroyed by hand, because as a member it would outlive this body, in which the logs are
        // closed and the folder is removed.
        world.reset();
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
    void Define(uint8_t id, uint32_t flags)
    {
        TerrainDefinition& terrain = world->TerrainTypes.Records[id];
        terrain.Id = id;
        terrain.Flags = flags;
        terrain.InitialHealth = terrain.FullHealth = 100;
        terrain.TerrainAtFullHealth = terrain.TerrainAtZeroHealth = id;
        ++world->TerrainTypes.Used;
    }
    std::string folder;
    std::unique_ptr<CWorld> world;
    CGameManager manager;
    effectbench::SeeingEngine next;
    CBridge bridge;
    bool ok = false;
};

void BM_RecalculateTileLighting256(benchmark::State& state)
{
    TorchRig rig;
    if (!rig.ok) {
        state.SkipWithError("no map");
        return;
    }
    for (auto _ : state) {
        // Nothing clears the lights between iterations, so passes after the first recalculate
        // tiles that have already been done.
        for (int32_t y = 0; y < 256; ++y)
            for (int32_t x = 0; x < 256; ++x)
                rig.bridge.RecalculateTileLighting(x, y, 1);
    }
    int64_t lights = 0;
    for (CLight* l = rig.bridge.LightList; l; l = l->Next)
        ++lights;
    state.counters["lights"] = double(lights);
}

} // namespace

BENCHMARK(BM_EffectTick4000Elements)->Name("Effects/Tick4000Elements")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateAndDestroy1000Chains)->Name("Effects/CreateDestroy1000Chains")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecalculateTileLighting256)->Name("Lights/RecalculateTileLighting256")->Unit(benchmark::kMillisecond);
