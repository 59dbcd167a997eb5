// One frame of a flying tablet at detail level 5: the tablet drawn (its
// mesh recorded with the 24 vertices of a tablet, sparkles spawned at each
// vertex) and stepped, and every live sparkle queued to a recording engine
// double (target 30 us). The flight is kept going, so the frame always
// spawns and the sparkle count stays at its steady state.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "library/Settings.h"
#include "platform/Clock.h"

namespace {

class RewardBenchEngine : public CEngineInterface {
public:
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        if (handle)
            *handle = 1;
        return 1;
    }
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo*) override
    {
        queued.push_back(x + y + int32_t(depth));
        return 1;
    }
    std::vector<int32_t> queued;
};

class RewardBenchInterface : public CDefaultPlayerInterface {
public:
    void QueueTabletMesh(const FlyingTablet& tablet, const Matrix3&, std::vector<QvPoint>& vertices) override
    {
        ++meshes;
        vertices.clear();
        for (int32_t i = 0; i < 24; ++i)
            vertices.push_back(QvPoint{int32_t(tablet.X) + (i % 4) * 10, int32_t(tablet.Y) + (i / 4) * 10});
    }
    int32_t meshes = 0;
};

void BM_FlyingTabletFrame(benchmark::State& state)
{
    platform::ManualClock clock(5'000'000);
    CVideoSettings& video = GetSettings().Video;
    const int32_t savedDetail = video.MachineSpecLevel;
    video.MachineSpecLevel = 5;
    RewardBenchEngine engine;
    CGameManager manager;
    manager.Engine = &engine;
    RewardBenchInterface ui;
    ui.GameManager = &manager;
    ui.GuiEnabled = 1;
    ui.LoadRewardResources();
    ui.ShowCallToArmsAlert(0, 0);
    ui.CallToArmsTablet.TargetX = 600.0f;
    ui.CallToArmsTablet.TargetY = 440.0f;
    engine.queued.reserve(4096);
    size_t sparkles = 0;
    for (auto _ : state) {
        engine.queued.clear();
        ui.DrawTablet(ui.CallToArmsTablet);
        ui.StepTablet(ui.CallToArmsTablet);
        if (ui.CallToArmsTablet.Step >= 31)
            ui.CallToArmsTablet.Step = 0;
        sparkles = engine.queued.size();
        benchmark::DoNotOptimize(sparkles);
    }
    state.counters["sparkles"] = double(sparkles);
    video.MachineSpecLevel = savedDetail;
}
BENCHMARK(BM_FlyingTabletFrame);

} // namespace
