// What the simulation reads of presentation resources depends only on the
// data files: Sample1's every definition loads through the bridge and the
// 3-D engine on the software device with "Use Blood" on and off, video
// settings changed, and back buffers of another size and depth, and every
// answer (success, handle, frame count) and every turn's record agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineResources.h"
#include "engine/PCEngineInterface.h"
#include "game/bridge/Bridge.h"
#include "game/support/ScenarioDriver.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/Surface.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

// Turns played by each run. The baseline must hold exactly this many records, one for each turn,
// before anything is compared.
constexpr int32_t kAnswerTurns = 40;

// The software device over a memory back buffer, recording the answer of
// every resource the game asks for by name.
class AnswerRecordingEngine : public CPCEngineInterface {
public:
    // The buffer takes 4 bytes a pixel when wide and 2 otherwise: 640 x 480 x 2 is 614400 bytes,
    // 1024 x 768 x 4 is 3145728.
    AnswerRecordingEngine(int32_t width, int32_t height, bool wide)
        : m_width(width), m_height(height), m_wide(wide), m_pixels(size_t(width) * size_t(height) * (wide ? 4 : 2))
    {
    }
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle, int32_t option,
                               int32_t meshFlags) override
    {
        // The base class writes to a local handle, so the record has one even when the caller
        // passes null, and reads 0 if nothing is written.
        uint32_t local = 0;
        const int32_t answer = CPCEngineInterface::LoadResourceByName(name, kind, flags, &local, option, meshFlags);
        if (handle)
            *handle = local;
        // Only kinds 1 to 3 are asked for a frame count. Other kinds are recorded with 0 frames,
        // so their handles never reach the texture call.
        const bool texture = kind >= 1 && kind <= 3;
        // One string for each call, in call order. A null name is recorded as empty text, because
        // std::string cannot be built from null.
        answers.push_back(std::string(name ? name : "") + " kind " + std::to_string(kind) + " flags " +
                          std::to_string(flags) + " -> " + std::to_string(answer) + " handle " +
                          std::to_string(local) + " frames " +
                          std::to_string(texture ? GetTextureFrameCount(local) : 0));
        return answer;
    }
    std::vector<std::string> answers;

protected:
    void GetScreenSize(int32_t& width, int32_t& height) override
    {
        width = m_width;
        height = m_height;
    }
    bool LockBackBuffer(QvSurface& surface) override
    {
        // The surface points into m_pixels, which this engine owns, so it must not be used after
        // the engine is gone.
        surface.Init(QvSize{m_width, m_height}, m_wide ? PixelFormatARGB8888 : PixelFormatRGB565, m_pixels.data(), 0);
        return true;
    }
    void UnlockBackBuffer() override {}
    bool IsAppActive() override { return true; }
    bool ScreenModeChanged() override { return false; }

private:
    int32_t m_width;
    int32_t m_height;
    bool m_wide;
    std::vector<uint8_t> m_pixels;
};

struct AnswerVariant {
    const char* name;
    int32_t useBlood;
    int32_t width;
    int32_t height;
    bool wide;
    int32_t textureReduction;
    int32_t highResTextures;
    int32_t machineSpec;
    int32_t meshReduction;
};

// Copies taken from one run. They outlive its engine and driver, so that two runs can be compared
// afterwards.
struct AnswerRun {
    std::vector<std::string> answers;
    std::vector<TurnRecord> records;
};

// Plays the sample level once under the variant's settings and puts the global settings back
// before returning. The settings are changed before Connect and Attach, so the loads made there
// already run under them.
AnswerRun RunAnswerVariant(const AnswerVariant& variant)
{
    CSettings& settings = GetSettings();
    CVideoSettings& video = settings.Video;
    // The restore at the end reads this array by index, so the order here and there must stay the
    // same.
    const int32_t saved[] = {video.TextureReductionLevel, video.HighResTextures, video.MachineSpecLevel,
                             video.PMeshReductionLevel};
    const int32_t savedBlood = settings.Player.UseBlood;
    settings.Player.UseBlood = variant.useBlood;
    settings.Video.TextureReductionLevel = variant.textureReduction;
    settings.Video.HighResTextures = variant.highResTextures;
    settings.Video.MachineSpecLevel = variant.machineSpec;
    settings.Video.PMeshReductionLevel = variant.meshReduction;

    AnswerRun run;
    // Handles count from the first: every run starts with empty tables.
    ReleaseEngineResources();
    {
        // Declared before the bridge and the driver, so it is destroyed after both; the bridge is
        // given a pointer to it.
        AnswerRecordingEngine engine(variant.width, variant.height, variant.wide);
        CBridge bridge;
        ScenarioDriver::Options options;
        ScenarioDriver driver(std::move(options));
        // EXPECT, not ASSERT: gtest's fatal checks cannot be used in a function that returns a
        // value, and going on lets the settings be restored.
        EXPECT_EQ(bridge.Connect(&engine), 1) << variant.name;
        EXPECT_EQ(driver.Manager().AttachEngine(&bridge, &settings.Video), 1) << variant.name;
        // The files must be in the driver's folder before Load. If either step fails, the records
        // stay empty and the message log is reported.
        if (tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) &&
            driver.Load(tools::kSampleLevelName)) {
            driver.Run(kAnswerTurns);
            run.records = driver.Records();
        } else {
            ADD_FAILURE() << variant.name << ": " << driver.Environment().ReadMessageLog();
        }
        // The manager lets go of the bridge before the bridge lets go of the engine, the reverse
        // of the order above. The answers are copied last, so loads made up to this point count
        // too.
        driver.Manager().DetachEngine();
        bridge.Disconnect();
        run.answers = engine.answers;
    }
    video.TextureReductionLevel = saved[0];
    video.HighResTextures = saved[1];
    video.MachineSpecLevel = saved[2];
    video.PMeshReductionLevel = saved[3];
    settings.Player.UseBlood = savedBlood;
    return run;
}

} // namespace

TEST(BridgeResourceAnswers, TheSimulationReadsTheSameResourceAnswersUnderEveryPresentationSetting)
{
    // The first row is the baseline. The second changes only the blood setting, the third also
    // reduces textures and meshes, and the fourth keeps blood but changes the back buffer's size
    // and depth.
    const AnswerVariant variants[] = {
        {"plain 640 x 480 x 16", 1, 640, 480, false, 0, 0, 0, 0},
        {"no blood", 0, 640, 480, false, 0, 0, 0, 0},
        {"no blood, reduced textures and meshes", 0, 640, 480, false, 2, 0, 2, -4},
        {"1024 x 768 x 32, high-res textures, high spec", 1, 1024, 768, true, 0, 1, 8, 0},
    };
    const AnswerRun first = RunAnswerVariant(variants[0]);
    ASSERT_EQ(first.records.size(), size_t(kAnswerTurns));
    // Attach's own textures, the digits and the definitions' resources.
    ASSERT_GT(first.answers.size(), 20u);
    for (size_t i = 1; i < std::size(variants); ++i) {
        const AnswerRun other = RunAnswerVariant(variants[i]);
        // Whole lists are compared, so an extra, missing or reordered load fails as well as a
        // changed answer. Matching handles rely on each run starting with empty resource tables.
        EXPECT_EQ(other.answers, first.answers) << variants[i].name;
        EXPECT_EQ(ScenarioDriver::FirstDivergence(first.records, other.records), "") << variants[i].name;
    }
}
