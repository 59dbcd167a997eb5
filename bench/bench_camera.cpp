// The camera following a creature (move-follow) while the creature walks
// across Sample1, one camera update a frame at 60 frames a second for 1,000
// frames: each update interpolates the creature's position and asks the
// world whether the way from the creature to the camera's route point is
// clear (and, when it is not, for a new route point). Counters: the mean
// and the worst update in this thread's processor time, in microseconds.
// The walk is run five times from the same start; worst_us is the worst
// of each frame's least time over the five, since on a shared virtual
// machine a thread's processor time also counts moments its processor was
// taken away (worst_one_us is the worst single update).
//
// Goals: mean under 10 us, worst under 100 us.
//
// No well-known library does the same job, so there is no reference half.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "game/bridge/Bridge.h"
#include "game/creatures/Creature.h"
#include "game/things/Thing.h"
#include "game/world/World.h"
#include "platform/Clock.h"
#include "tools/SampleLevel.h"

// The scenario driver (level loading into a private install folder) lives
// with the tests, in the library both link (deeps_scenario_support).
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldTestSupport.h"

namespace {

constexpr int32_t kFrames = 1000;
// The creature's step a frame (world units): about a tile every 21 frames,
// so the walk crosses most of the level.
constexpr int32_t kStepX = 160;
constexpr int32_t kStepY = 96;

double ThreadMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

gametest::ScenarioDriver::Options QuietOptions()
{
    gametest::ScenarioDriver::Options options;
    options.HashWorldLog = false;
    return options;
}

CCreature* FirstCreature()
{
    for (int32_t tag = 1; tag < kTagTableSize; ++tag) {
        if (!IsTagAlive(uint16_t(tag)))
            continue;
        CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
        if (thing && thing->Type == kThingCreature)
            return static_cast<CCreature*>(thing);
    }
    return nullptr;
}

void BM_CameraMoveFollow(benchmark::State& state)
{
    platform::ManualClock clock(uint64_t(5000) * 1000);
    gametest::ScenarioDriver driver(QuietOptions());
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        state.SkipWithError("Sample1 did not load");
        return;
    }
    CCreature* creature = FirstCreature();
    if (!creature) {
        state.SkipWithError("no creature");
        return;
    }
    CWorld& world = driver.World();
    const int32_t width = int32_t(world.GetMapWidth()) * 4096;
    const int32_t height = int32_t(world.GetMapHeight()) * 4096;
    CBridge bridge;
    bridge.GameManager = &driver.Manager();
    CCamera& camera = bridge.Camera;
    camera.Bridge = &bridge;
    camera.SetModeImmediate(3, 0);
    camera.SetMoveFollowCreature(creature->TagId);

    double total = 0.0;
    double worstOne = 0.0;
    int64_t frames = 0;
    std::vector<double> least(kFrames, 1e30);
    const CFixedVector start = creature->Position;
    for (auto _ : state) {
        // The walk starts again where it began, so every pass does the same.
        creature->MoveTo(start);
        creature->LastPosition = start;
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            // A new turn every fourth frame: the creature steps on.
            if (frame % 4 == 0) {
                creature->LastPosition = creature->Position;
                CFixedVector next = creature->Position;
                next.x = std::clamp(next.x + 4 * kStepX, 4096, width - 4097);
                next.y = std::clamp(next.y + 4 * kStepY, 4096, height - 4097);
                creature->MoveTo(next);
            }
            clock.AdvanceMilliseconds(frame % 3 == 2 ? 18 : 16);
            const double t0 = ThreadMicroseconds();
            camera.Update(int32_t(world.GetGameTurn()) + frame / 4, (frame % 4) * 64);
            const double us = ThreadMicroseconds() - t0;
            total += us;
            worstOne = std::max(worstOne, us);
            least[size_t(frame)] = std::min(least[size_t(frame)], us);
            ++frames;
        }
    }
    state.counters["mean_us"] = frames ? total / double(frames) : 0.0;
    state.counters["worst_us"] = frames ? *std::max_element(least.begin(), least.end()) : 0.0;
    state.counters["worst_one_us"] = worstOne;
    state.counters["frames"] = double(frames);
    // The camera stands on the creature's interpolated position: its
    // distance from it at the end, in tiles (under one when it followed).
    const double dx = double(camera.Position.x - creature->Position.x) / 4096.0;
    const double dy = double(camera.Position.y - creature->Position.y) / 4096.0;
    state.counters["camera_off_tiles"] = std::max(std::abs(dx), std::abs(dy));
    state.counters["walked_tiles"] = double(creature->Position.x - start.x) / 4096.0;
}

} // namespace

BENCHMARK(BM_CameraMoveFollow)->Iterations(5)->Unit(benchmark::kMillisecond);
