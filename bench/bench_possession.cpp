// One walking step of a possessed creature (camera mode 2): Up and Right
// held, 33 ms after the previous step, over the creature benchmarks' world
// (a 128 x 128 map of floor, 448 creatures). The step reads the creature,
// the camera, the tiles round the eye and the navigation shapes, and queues
// its camera and view commands; the four or five commands are popped from
// the ring again each round (a few nanoseconds, inside the timing: pausing
// the timer would cost more than the step). The engine double applies nothing, so every step
// starts from the same eye and crosses the same tile boundary.
#include <benchmark/benchmark.h>

#include "bench/CreatureBenchWorld.h"
#include "game/bridge/Camera.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/players/Player.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "platform/Display.h"

namespace {

class PossessionBenchEngine : public CEngineInterface {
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

void BM_PossessionMoveStep(benchmark::State& state)
{
    platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
    ResetDisplayDeviceTable();
    CVideoSettings& video = GetSettings().Video;
    video.ScreenWidth = 1024;
    video.ScreenHeight = 768;
    video.ScreenDepth = 32;
    video.ScreenWindowed = 0;
    if (GetDisplay().Open() != 1) {
        state.SkipWithError("no headless display");
        return;
    }
    {
        creaturebench::CreatureBenchWorld world("possession", true);
        if (!world.Ok() || world.Creatures().empty()) {
            state.SkipWithError("the world was not made");
            GetDisplay().Close();
            return;
        }
        PossessionBenchEngine engine;
        engine.camera.Mode = 2;
        CGameManager& manager = world.Manager();
        manager.Engine = &engine;
        manager.World = &world;
        CDefaultPlayerInterface ui;
        const uint16_t local = world.PlayerTag(3);
        if (!manager.AttachPlayerInterface(&ui, local)) {
            state.SkipWithError("the interface did not attach");
        } else {
            CCreature* creature = world.Creatures().front();
            CreatureTypeData& type = *creature->TypeData;
            type.ViewHeight = 1500;
            type.Property136 = 300;    // collision radius
            type.Property139 = 200;    // swing
            type.Property140 = 300;    // bob
            type.Property141 = 3;      // step rate
            world.GetPlayer(local)->CreaturePossessed = creature->TagId;
            // Near the tile's corner, so that the step crosses into the
            // next tiles and every collision test runs.
            engine.camera.Position = CFixedVector{(creature->Position.x & ~4095) + 4000,
                                                  (creature->Position.y & ~4095) + 100, 3000};
            engine.camera.Angles[CCamera::kYaw] = 300;
            CDefaultPlayerInterface::ResetPossessionWalk();
            CDefaultPlayerInterface::PossessionInput input;
            input.Up = 1;
            input.Right = 1;
            input.Now = 1000;
            ui.PossessionStep(input);
            // The measured step must be a walk: a camera move among its
            // commands.
            input.Now += 33;
            ui.PossessionStep(input);
            bool moved = false;
            PlayerCommand first;
            while (manager.CommandRing.Pop(&first))
                moved = moved || first.Type == 2;
            if (!moved)
                state.SkipWithError("the step did not walk");
            for (auto _ : state) {
                input.Now += 33;
                ui.PossessionStep(input);
                PlayerCommand drop;
                while (manager.CommandRing.Pop(&drop)) {
                }
            }
            manager.DetachPlayerInterface();
        }
        manager.Engine = nullptr;
    }
    GetDisplay().Close();
    ResetDisplayDeviceTable();
    platform::SetDesktopDisplayModeOverride(0, 0, 0);
}
BENCHMARK(BM_PossessionMoveStep)->Unit(benchmark::kMicrosecond);

}  // namespace
