// The network level "Net4": it loads headless beside the sample level's
// definitions, with its four domains, walls, view starts and gold seams,
// and runs the same turns twice alike.
#include <gtest/gtest.h>

#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "tools/NetLevel.h"
#include "tools/SampleLevel.h"

namespace {

// The steps are joined with &&, so a failed write ends the helper before the load is tried. The
// files have to be in the driver's folder before Load runs.
bool LoadNet4(gametest::ScenarioDriver& driver)
{
    // Net4 uses Sample1's terrain, values and creature types.
    return tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) &&
           tools::MakeNetLevelFiles().WriteAll(driver.Environment().Folder()) && driver.Load(tools::kNetLevelName);
}

TEST(LevelNetTest, FourDomainsEachWithItsFloorWallsViewAndGoldSeam)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(LoadNet4(driver)) << driver.Environment().ReadMessageLog();
    CWorld& world = driver.World();
    EXPECT_EQ(world.Map.Width, 48u);
    EXPECT_EQ(world.Map.Height, 48u);
    EXPECT_EQ(world.Players.NumberOfPlayersCreated, 6) << "the heroes, the neutral player, players 3 to 6";
    EXPECT_EQ(std::u16string(world.LevelTitle), u"Four Corners");
    for (int32_t i = 0; i < tools::kNetPlayers; ++i) {
        CPlayer* player = world.FindLivePlayerByNumber(tools::kNetFirstPlayer + i);
        ASSERT_NE(player, nullptr) << i;
        EXPECT_EQ(player->Money, 3000);
        // The domain's own tile is its reference point: owned floor there, wall 3 columns to the
        // right, and a tile 3 rows up with the same owner.
        const tools::NetDomain d = tools::NetDomainOf(i);
        EXPECT_EQ(world.GetMapElement(uint32_t(d.column), uint32_t(d.row))->TerrainType, 8) << i;
        EXPECT_EQ(world.GetMapElement(uint32_t(d.column), uint32_t(d.row))->GetOwnerTag(), player->TagId) << i;
        EXPECT_EQ(world.GetMapElement(uint32_t(d.column + 3), uint32_t(d.row))->TerrainType, 7) << i;
        EXPECT_EQ(world.GetMapElement(uint32_t(d.column), uint32_t(d.row - 3))->GetOwnerTag(), player->TagId) << i;
        // The signs point from the domain towards the middle of the 48-tile map, so one formula
        // finds the gold seam in all four domains. A column of 10 is below 24 and gives 10 + 5 =
        // 15, while a column of 37 gives 37 - 5 = 32.
        const int32_t sx = d.column < 24 ? 1 : -1;
        const int32_t sy = d.row < 24 ? 1 : -1;
        EXPECT_EQ(world.GetMapElement(uint32_t(d.column + 5 * sx), uint32_t(d.row + 5 * sy))->TerrainType, 6) << i;
    }
    EXPECT_EQ(world.GetMapElement(0, 0)->TerrainType, 1);
    // Tile indexes run from 0 to 47, so this is the corner opposite (0, 0).
    EXPECT_EQ(world.GetMapElement(47, 47)->TerrainType, 1);
    EXPECT_EQ(world.GetMapElement(24, 24)->TerrainType, 2);
    // The local player of a sample run is player 3, in the north-west.
    EXPECT_EQ(world.GetViewStartTile().X, 10);
    EXPECT_EQ(world.GetViewStartTile().Y, 10);
}

TEST(LevelNetTest, TheSameBytesAndTheSameTurnsOnEveryRun)
{
    // Two separate builds must match first; otherwise runs could differ because of their input and
    // not because of the simulation.
    EXPECT_EQ(tools::MakeNetLevelFiles().Files(), tools::MakeNetLevelFiles().Files());
    std::vector<gametest::TurnRecord> runs[2];
    // Each run gets its own driver and loads the level afresh, so no world state passes from the
    // first 200 turns to the second.
    for (auto& run : runs) {
        gametest::ScenarioDriver driver;
        ASSERT_TRUE(LoadNet4(driver));
        run = driver.Run(200);
    }
    EXPECT_EQ(gametest::ScenarioDriver::FirstDivergence(runs[0], runs[1]), "");
}

} // namespace
