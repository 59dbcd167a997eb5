// The bridge's own part of a frame (everything but the 3-D engine's draw,
// which an engine double stands in for) at 60 frames a second with 500
// lights and as many live effect elements as the bridge's 4,096 things
// leave room for (about 3,550): mean under 0.5 ms, the worst frame
// (one that ticks) under 1.5 ms. The worst frame is the worst of each
// frame's lesser time in two runs of the same frames (see below). A whole-map area-changed message on a
// 256 x 256 map: under 30 ms. The connected dig marks over 256 x 256
// markable tiles: under 2 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

namespace {

// A 64 x 64 bridge map with a walled 56 x 56 room, 500 lights, 40
// emitters keeping the rest of the bridge's 4,096 things alive as elements and the camera in the first-person
// mode (the torch sound's search runs every frame).
struct FrameRig {
    FrameRig() : clock(uint64_t(1000) * 1000)
    {
        manager.World = &world;
        bridge.GameManager = &manager;
        bridge.Connect(&next);
        bridge.CreateBridgeMap(64, 64);
        bridge.MapReady = 1;
        bridge.Camera.Mode = 2;
        bridge.Camera.Position = CFixedVector{32 * 4096, 32 * 4096, 4096};
        for (int32_t i = 0; i < 64; ++i)
            for (int32_t j = 0; j < 64; ++j)
                if (i < 4 || j < 4 || i >= 60 || j >= 60)
                    world.BlockTile(i, j);
        bridge.EffectElements.Records.push_back(effectbench::BouncingElement(1));
        bridge.EffectElements.Allocated = 1;
        bridge.Effects.Records.push_back(effectbench::RingEmitter(2));
        bridge.Effects.Allocated = 1;
        // The lights first: the bridge's thing table holds 4,096 things, so
        // the elements fill what the lights and emitters leave.
        for (int32_t i = 0; i < 500; ++i) {
            const CFixedVector at{(5 + i % 50) * 4096 + 1000, (5 + (i / 50) * 5) * 4096 + 3000, 4096};
            bridge.MakeLight(at, 255, 200, 100, 128, 4096, 0);
        }
        for (int32_t i = 0; i < 40; ++i) {
            const CFixedVector at{(8 + (i % 8) * 6) * 4096 + 2048, (8 + (i / 8) * 9) * 4096 + 2048, 2048};
            CEffect* effect = nullptr;
            bridge.CreateEffect(2, 0, at, at, int16_t(i * 50), &effect);
            if (effect)
                effect->LifeCounting = 0;
        }
        for (int32_t i = 0; i < 120; ++i)
            bridge.UpdateEffects(1);
        bridge.EffectTickTime = GetTimerMilliseconds();
    }
    ~FrameRig()
    {
        bridge.DestroyAllEffectsAndLights();
        bridge.Disconnect();
    }
    int64_t Elements() const
    {
        int64_t live = 0;
        for (CEffect* e = bridge.EffectList; e; e = e->Next)
            live += e->ElementCount();
        return live;
    }
    int64_t Lights() const
    {
        int64_t n = 0;
        for (CLight* l = bridge.LightList; l; l = l->Next)
            ++n;
        return n;
    }
    platform::ManualClock clock;
    gametest::TestWorld world;
    CGameManager manager;
    effectbench::SeeingEngine next;
    CBridge bridge;
};

double ThreadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// One frame of the 60 frames a second sequence: 16 or 17 ms apart, a tick
// every third frame.
void StepFrame(FrameRig& rig, int32_t frame, RenderTime& time)
{
    rig.clock.AdvanceMilliseconds(frame % 3 == 2 ? 18 : 16);
    time.RenderTurn = 1 + frame / 15;
    time.RenderFraction = (frame % 15) * 17;
}

void BM_BridgeFrameAt60(benchmark::State& state)
{
    // Each frame in this thread's processor time, so that a busy machine's
    // preemptions do not count.
    std::vector<double> first;
    {
        FrameRig rig;
        RenderTime time{1, 0};
        int32_t frame = 0;
        for (auto _ : state) {
            StepFrame(rig, frame, time);
            const double start = ThreadMilliseconds();
            rig.bridge.RenderFrame(&time);
            first.push_back(ThreadMilliseconds() - start);
            ++frame;
        }
        state.counters["elements"] = double(rig.Elements());
        state.counters["lights"] = double(rig.Lights());
    }
    // The same frames again on a fresh rig (the clock, seeds and things
    // start as before, so every frame does the same work): a frame's cost
    // is the lesser of its two timings. On a shared virtual machine the
    // processor time of a thread also counts moments its processor was
    // taken away, which land on different frames in each run; a frame
    // that is slow by its own work is slow in both.
    std::vector<double> least = first;
    {
        FrameRig rig;
        RenderTime time{1, 0};
        for (int32_t frame = 0; frame < int32_t(least.size()); ++frame) {
            StepFrame(rig, frame, time);
            const double start = ThreadMilliseconds();
            rig.bridge.RenderFrame(&time);
            least[size_t(frame)] = std::min(least[size_t(frame)], ThreadMilliseconds() - start);
        }
    }
    const auto worstOf = [](const std::vector<double>& times, int64_t& at) {
        double worst = 0.0;
        at = -1;
        for (size_t i = 0; i < times.size(); ++i)
            if (times[i] > worst) {
                worst = times[i];
                at = int64_t(i);
            }
        return worst;
    };
    int64_t worstFrame = -1, worstFirstFrame = -1;
    state.counters["worst_ms"] = worstOf(least, worstFrame);
    state.counters["worst_frame"] = double(worstFrame);
    state.counters["worst_one_run_ms"] = worstOf(first, worstFirstFrame);
    state.counters["frames_over_1.5ms"] =
        double(std::count_if(least.begin(), least.end(), [](double ms) { return ms > 1.5; }));
    std::vector<double> sorted = least;
    std::sort(sorted.begin(), sorted.end());
    state.counters["p99_ms"] = sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}

// A world with an open 256 x 256 map and the bridge's level started on it.
struct WholeMapRig {
    explicit WholeMapRig(uint32_t terrainFlags, int16_t special)
    {
        char pattern[] = "/tmp/deeps-bench-bridge-frame-XXXXXX";
        if (mkdtemp(pattern))
            folder = std::string(pattern) + "/";
        std::error_code ec;
        std::filesystem::create_directories(folder + "Data", ec);
        SetBaseDirectory(folder.c_str());
        SetLogDirectory(folder.c_str());
        ResetTagHint();
        world = std::make_unique<CWorld>();
        if (manager.AttachWorld(world.get()) != 1)
            return;
        world->Players.CreatePlayer(3, &world->LocalPlayerId);
        world->TerrainTypes.Allocate(256);
        TerrainDefinition& terrain = world->TerrainTypes.Records[1];
        terrain.Id = 1;
        terrain.Flags = terrainFlags;
        terrain.SpecialValue = special;
        terrain.InitialHealth = terrain.FullHealth = 100;
        terrain.TerrainAtFullHealth = terrain.TerrainAtZeroHealth = 1;
        ++world->TerrainTypes.Used;
        if (world->Map.Open(world.get(), 256, 256) != 1)
            return;
        manager.Engine = &bridge;
        bridge.GameManager = &manager;
        bridge.Connect(&next);
        bridge.CreateBridgeMap(256, 256);
        bridge.MapReady = 1;
        ok = true;
    }
    ~WholeMapRig()
    {
        bridge.DestroyAllEffectsAndLights();
        bridge.Disconnect();
        bridge.GameManager = nullptr;
        manager.Engine = nullptr;
        if (manager.World)
            manager.DetachWorld();
        world.reset();
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    std::unique_ptr<CWorld> world;
    CGameManager manager;
    effectbench::SeeingEngine next;
    CBridge bridge;
    bool ok = false;
};

void BM_WholeMapAreaChanged256(benchmark::State& state)
{
    WholeMapRig rig(kTerrainSolid, 0);
    if (!rig.ok) {
        state.SkipWithError("no map");
        return;
    }
    const GameMessage message{0, PackTileWord(256, 256), 0, kMessageAreaChanged};
    for (auto _ : state)
        rig.bridge.ProcessEngineMessage(message);
}

void BM_ConnectedMarks256(benchmark::State& state)
{
    WholeMapRig rig(kTerrainSolid | kTerrainDiggable, 200);
    if (!rig.ok) {
        state.SkipWithError("no map");
        return;
    }
    int32_t value = 1;
    for (auto _ : state) {
        rig.bridge.SetConnectedTileMarks(128, 128, value);
        value ^= 1;
    }
}

} // namespace

BENCHMARK(BM_BridgeFrameAt60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeMapAreaChanged256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectedMarks256)->Unit(benchmark::kMillisecond);
