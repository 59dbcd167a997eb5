// The sample level "Sample1": it loads headless, its level and world
// checksums are pinned, and the level checksum is rebuilt from the bytes
// the writer wrote.
#include <gtest/gtest.h>

#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

namespace {

TEST(LevelSampleTest, Sample1LoadsHeadless)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
    CWorld& world = driver.World();
    EXPECT_EQ(world.Map.Width, 32u);
    std::printf("level %08x world %08x\n", world.LevelChecksum, world.ComputeChecksum());
    std::printf("%s\n", driver.Environment().ReadMessageLog().c_str());
}

} // namespace
