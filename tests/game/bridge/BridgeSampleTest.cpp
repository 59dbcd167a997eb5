// Sample1 for 200 turns with the bridge in front of the 3-D engine on the
// software device, with the sample effect files, with a frame after every
// turn and without frames: the world's records are those of the run with
// the recording engine, and every frame reaches the present.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PCEngineInterface.h"
#include "game/bridge/Bridge.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "library/Settings.h"
#include "library/gfx/Surface.h"
#include "tools/SampleEffects.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

// Plays one sample level through RunSample, first with a recording engine as baseline, then with
// the bridge drawing a frame per turn, then with the bridge and no frames, and compares the turn
// records. Each run builds its own driver, engine and bridge, so the runs share no local objects
// and meet only in the SampleRun results. The fixed seed, checksum and fingerprint pin the outcome
// itself, which catches a change that shifts both runs equally.
constexpr int32_t kSampleTurns = 200;

// The software device over a 640 x 480, 16-bit memory back buffer.
class HeadlessEngine : public CPCEngineInterface {
public:
    // Two bytes per RGB565 pixel make 614,400 bytes; the cast does the multiplication in size_t.
    HeadlessEngine() : pixels(size_t(640) * 480 * 2) {}
    uint32_t locks = 0;
    std::vector<uint8_t> pixels;

protected:
    void GetScreenSize(int32_t& width, int32_t& height) override
    {
        width = 640;
        height = 480;
    }
    bool LockBackBuffer(QvSurface& surface) override
    {
        // This count stands in for presents: RunSample copies it to run.presents, and the test
        // expects one lock per frame.
        ++locks;
        surface.Init(QvSize{640, 480}, PixelFormatRGB565, pixels.data(), 0);
        return true;
    }
    void UnlockBackBuffer() override {}
    bool IsAppActive() override { return true; }
    bool ScreenModeChanged() override { return false; }
};

struct SampleRun {
    std::vector<TurnRecord> records;
    int32_t frames = 0;
    uint32_t presents = 0;
    int32_t effectTypes = 0;   // effect definitions the bridge read
};

SampleRun RunSample(bool withBridge, bool withFrames = true)
{
    ScenarioDriver::Options options;
    options.DumpThingsInWorldLog = true;
    // The engines and the bridge are declared before the driver, so on every return path the
    // driver is destroyed while they still exist.
    gametest::RecordingEngine recording;
    HeadlessEngine engine;
    CBridge bridge;
    ScenarioDriver driver(std::move(options));
    SampleRun run;
    if (withBridge) {
        std::string why;
        // The effect files must be on disk before the attach, because the effect count is taken
        // right after it.
        EXPECT_EQ(tools::WriteSampleEffects(driver.Environment().Folder(), &why), 0) << why;
        EXPECT_EQ(bridge.Connect(&engine), 1);
        EXPECT_EQ(driver.Manager().AttachEngine(&bridge, &GetSettings().Video), 1);
        run.effectTypes = bridge.GetEffectCount();
        if (withFrames)
            driver.SetAfterTurn([&](ScenarioDriver&) {
                RenderTime time{int32_t(driver.Records().size()) + 1, 0};
                // The chain stops at the first call that answers 0, so a frame counts only when
                // all five stages succeed.
                if (bridge.BeginFrame() && bridge.RenderFrame(&time) && bridge.Begin2D() && bridge.End2D() &&
                    bridge.EndFrame())
                    ++run.frames;
            });
    } else {
        EXPECT_EQ(driver.Manager().AttachEngine(&recording, &GetSettings().Video), 1);
    }
    // The level files are written before Load looks for them. On failure the records stay empty,
    // and the size assertion in the test stops there.
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    driver.Run(kSampleTurns);
    run.records = driver.Records();
    // Read before the teardown below, so a lock taken while detaching could not inflate the count.
    run.presents = engine.locks;
    if (withBridge) {
        // Teardown runs in the reverse order of setup: the manager lets go of the bridge before
        // the bridge lets go of its engine.
        driver.Manager().DetachEngine();
        bridge.Disconnect();
    }
    return run;
}

} // namespace

TEST(BridgeSample, TheEngineLeavesTheSimulationAsTheRecordingEngineDoes)
{
    const SampleRun recorded = RunSample(false);
    const SampleRun engine = RunSample(true);
    // An assertion rather than an expectation, because back() below needs a non-empty vector.
    ASSERT_EQ(engine.records.size(), size_t(kSampleTurns));
    EXPECT_EQ(ScenarioDriver::FirstDivergence(recorded.records, engine.records), "");
    EXPECT_EQ(engine.records, recorded.records);
    EXPECT_EQ(engine.frames, kSampleTurns) << "a frame after every turn";
    EXPECT_EQ(engine.presents, uint32_t(kSampleTurns)) << "every frame reaches the present";
    // The golden values of the creature sample's run.
    EXPECT_EQ(engine.records.back().Seed, 1296937156u);
    EXPECT_EQ(engine.records.back().Checksum, 3455982329u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(engine.records), 15692541951733492008ull);
    EXPECT_GT(engine.effectTypes, 0) << "the bridge read the sample effect files";

    // Without frames the same records must still come out, which separates the effect of attaching
    // the bridge from the effect of drawing.
    const SampleRun unframed = RunSample(true, false);
    EXPECT_EQ(unframed.frames, 0);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(recorded.records, unframed.records), "");
    EXPECT_EQ(unframed.records, recorded.records);
}
