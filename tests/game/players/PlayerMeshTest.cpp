// The players' meshes: claimed tiles for every record, the hero side's
// wall parts and outposts when player 1 starts, and a failed load that
// leaves a handle of 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

namespace playermeshes {

bool Loaded(const gametest::RecordingEngine& engine, const std::string& name, int32_t kind, uint32_t flags)
{
    return std::any_of(engine.resources.begin(), engine.resources.end(), [&](const auto& r) {
        return r.name == name && r.kind == kind && r.flags == flags;
    });
}

} // namespace playermeshes

TEST(PlayerMeshes, ClaimedWallAndOutpostMeshesLoadByNameAndAFailedLoadLeavesZero)
{
    gametest::RecordingEngine engine;
    engine.failResource = "Herowall_LevelDefaultPart5";
    gametest::ScenarioDriver driver;
    ASSERT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
    CWorld& world = driver.World();
    // The manager asks for them again itself, so that the engine is known.
    ASSERT_EQ(world.Players.LoadClaimedMeshes("Claimed Floor"), 1);
    ASSERT_EQ(world.Players.LoadClaimedMeshes("Claimed Top"), 1);
    ASSERT_EQ(world.Players.LoadHeroWallMeshes("Herowall_LevelDefault"), 1);
    ASSERT_EQ(world.Players.LoadHeroOutpostMeshes(), 1);

    // Record index n is player number n + 1; five meshes each.
    EXPECT_TRUE(playermeshes::Loaded(engine, "Claimed Floor0_0", 4, 0x20000));
    EXPECT_TRUE(playermeshes::Loaded(engine, "Claimed Top6_4", 4, 0x20000));
    CPlayer* seventh = world.Players.GetPlayerByNumber(7);
    ASSERT_NE(seventh, nullptr);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_NE(seventh->ClaimedFloorMeshes[i], 0u);
        EXPECT_NE(seventh->ClaimedTopMeshes[i], 0u);
        EXPECT_NE(seventh->ClaimedFloorMeshes[i], seventh->ClaimedTopMeshes[i]);
    }
    // The wall parts 4 to 8 (part 6 with flags 4), part 5's load failed.
    EXPECT_TRUE(playermeshes::Loaded(engine, "Herowall_LevelDefaultPart6", 4, 4));
    EXPECT_TRUE(playermeshes::Loaded(engine, "Herowall_LevelDefaultPart8", 4, 0));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(world.GetWorldParameter(i), 0);
    EXPECT_NE(world.GetWorldParameter(4), 0);
    EXPECT_EQ(world.GetWorldParameter(5), 0) << "a failed load leaves no stale handle";
    EXPECT_NE(world.GetWorldParameter(8), 0);
    EXPECT_TRUE(playermeshes::Loaded(engine, "hero_outpost_floor4", 4, 0));
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_NE(world.GetWorldSetting(i), 0);
    // A campaign level: the level number modulo 20, in twentieths of 4096.
    int32_t variant = -1;
    world.GetWorldParameterValue(&variant);
    EXPECT_EQ(variant, int32_t(GetSettings().Player.LevelNumber % 20) * 4096 / 20);
}

TEST(PlayerMeshes, WithoutAnEngineEveryHandleIsZero)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
    CWorld& world = driver.World();
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(world.GetWorldParameter(i), 0);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(world.GetWorldSetting(i), 0);
    for (int32_t n = 1; n <= 7; ++n)
        EXPECT_EQ(world.Players.GetPlayerByNumber(n)->ClaimedFloorMeshes[0], 0u);
}
