// One frame's input step of the in-game interface (three input passes, no
// events waiting, the pointer in the middle of a 640 x 480 headless screen)
// with the local player owning half of the 448-creature pool of the
// creature benchmarks' world. The step reads no map tile and walks no
// creature list while the player is active, so the map's size (128 x 128
// here) does not enter the time. A steady frame must allocate nothing: the
// allocation counter is on while it is timed, and a count other than 0
// fails the benchmark.
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "bench/CreatureBenchWorld.h"
#include "game/bridge/Camera.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "platform/Display.h"

namespace {

using benchalloc::g_allocations;
using benchalloc::g_counting;

class InputBenchEngine : public CEngineInterface {
public:
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        if (handle)
            *handle = 1;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (index)
            *index = 1;
        return 1;
    }
    CCamera* GetCamera() override { return &camera; }
    int32_t GetCameraMode() override { return camera.Mode; }
    CCamera camera;
};

void BM_ProcessInput(benchmark::State& state)
{
    platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
    ResetDisplayDeviceTable();
    CVideoSettings& video = GetSettings().Video;
    video.ScreenWidth = 640;
    video.ScreenHeight = 480;
    video.ScreenDepth = 32;
    video.ScreenWindowed = 0;
    if (GetDisplay().Open() != 1) {
        state.SkipWithError("no headless display");
        return;
    }
    GetDisplay().SetMousePosition(320, 240);
    {
        creaturebench::CreatureBenchWorld world("player_input", true);
        if (!world.Ok()) {
            state.SkipWithError("the world was not made");
            GetDisplay().Close();
            return;
        }
        InputBenchEngine engine;
        engine.camera.Mode = 3;
        CGameManager& manager = world.Manager();
        manager.Engine = &engine;
        manager.World = &world;
        CDefaultPlayerInterface ui;
        if (!manager.AttachPlayerInterface(&ui, world.PlayerTag(3))) {
            state.SkipWithError("the interface did not attach");
        } else {
            for (int32_t i = 0; i < 4; ++i)
                ui.ProcessInput(1);
            g_allocations = 0;
            g_counting = true;
            for (auto _ : state) {
                benchmark::DoNotOptimize(ui.ProcessInput(1));
                PlayerCommand drop;
                while (manager.CommandRing.Pop(&drop)) {
                }
            }
            g_counting = false;
            state.counters["allocations"] = double(g_allocations.load());
            if (g_allocations != 0)
                state.SkipWithError("a steady frame allocated");
            manager.DetachPlayerInterface();
        }
        manager.Engine = nullptr;
    }
    GetDisplay().Close();
    ResetDisplayDeviceTable();
    platform::SetDesktopDisplayModeOverride(0, 0, 0);
}
BENCHMARK(BM_ProcessInput)->Unit(benchmark::kMicrosecond);

}  // namespace
