// The save-and-reload mode of the scenario driver on the sample level:
// saved and read back after every turn, the game goes on exactly as the
// plain run does (seed, checksum and world log on every turn), and every
// save after a load equals the one before it.
#include <gtest/gtest.h>

#include <functional>

#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "game/world/WorldSave.h"
#include "tools/SampleLevel.h"

namespace {

struct SampleRun {
    std::vector<gametest::TurnRecord> Records;
    std::vector<std::string> Faults;
};

// The plain run is the reference: a divergence is what the saved game
// leaves out; save, load, save must agree on every turn.
void ExpectSameRun(const SampleRun& plain, const SampleRun& reloaded)
{
    EXPECT_TRUE(reloaded.Faults.empty()) << (reloaded.Faults.empty() ? "" : reloaded.Faults.front());
    EXPECT_EQ(gametest::ScenarioDriver::FirstDivergence(plain.Records, reloaded.Records), "");
}

SampleRun RunSample(bool saveAndReload, int32_t turns, const std::function<void(CWorld&)>& setUp = {})
{
    gametest::ScenarioDriver::Options options;
    options.GenerateSpecials = 1;  // a draw of the seed every turn
    gametest::ScenarioDriver driver(std::move(options));
    SampleRun run;
    EXPECT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
    EXPECT_TRUE(driver.Load(tools::kSampleLevelName));
    if (setUp)
        setUp(driver.World());
    driver.SetSaveAndReload(saveAndReload);
    run.Records = driver.Run(turns);
    run.Faults = driver.SaveReloadFaults();
    return run;
}

TEST(SaveReloadScenario, SampleLevelGoesOnAsThePlainRun)
{
    const SampleRun plain = RunSample(false, 30);
    const SampleRun reloaded = RunSample(true, 30);
    ASSERT_EQ(plain.Records.size(), 30u);
    ExpectSameRun(plain, reloaded);
}

TEST(SaveReloadScenario, TimedAreaAndLevelStateCarryOver)
{
    // A timed area counting down, a level time limit and a score: all in
    // the level state a saved game carries.
    auto setUp = [](CWorld& world) {
        world.TimedAreas[2] = TimedAreaRect{1, 1, 6, 5};
        world.TimedAreaKeys[2] = 4;
        world.TimedAreaCounters[2] = 12;
        world.LevelTimeLimit = 25;
        world.LevelScore = 40;
        world.LevelScoreSet = 1;
    };
    const SampleRun plain = RunSample(false, 20, setUp);
    const SampleRun reloaded = RunSample(true, 20, setUp);
    ExpectSameRun(plain, reloaded);
}

TEST(SaveReloadScenario, DivergenceNamesTheFirstTurnAndField)
{
    std::vector<gametest::TurnRecord> a = {{1, 2, 3, 4, 1}, {2, 5, 6, 7, 1}};
    std::vector<gametest::TurnRecord> b = a;
    EXPECT_EQ(gametest::ScenarioDriver::FirstDivergence(a, b), "");
    b[1].Checksum = 9;
    EXPECT_EQ(gametest::ScenarioDriver::FirstDivergence(a, b), "turn 2: checksum 9, expected 6");
    b.pop_back();
    EXPECT_EQ(gametest::ScenarioDriver::FirstDivergence(a, b), "runs of 2 and 1 turns");
}

} // namespace
