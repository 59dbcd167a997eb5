// A player's domain rectangle against a load. The rectangle is not saved:
// a load starts from the level's rectangle and widens it with every tile
// the player owns then. Play widens it as tiles are claimed; a player that
// lost a tile during a turn has it worked out the load's way at the turn's
// end, so that a game read back holds the rectangle the running game holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "tools/Duel1Level.h"

namespace {

using Area = std::array<int32_t, 4>;

Area AreaOf(CWorld& world, int32_t number)
{
    const CPlayer* player = world.Players.GetPlayerByNumber(number);
    return player ? Area{player->OwnedArea[0], player->OwnedArea[1], player->OwnedArea[2], player->OwnedArea[3]}
                  : Area{};
}

} // namespace

TEST(OwnedAreaReload, AGameReadBackHoldsTheRectangleThePlayedGameHolds)
{
    struct Case {
        const char* name;
        bool loseIt;        // the far tile goes back to the neutral player
        bool widerAfter;    // the played rectangle still takes the tile in
    };
    const Case cases[] = {
        {"a far tile claimed and kept", false, true},
        {"a far tile claimed and lost again", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gametest::ScenarioDriver driver;
        ASSERT_TRUE(tools::MakeDuel1LevelFiles().WriteAll(driver.Environment().Folder()));
        ASSERT_TRUE(driver.Load(tools::kDuel1LevelName));
        driver.Run(1);
        CWorld& world = driver.World();
        CPlayer* player = world.Players.GetPlayerByNumber(3);
        ASSERT_NE(player, nullptr);
        const Area before = AreaOf(world, 3);
        // A tile three columns past the rectangle, on the map's inside.
        const int32_t column = std::min(before[2] + 3, int32_t(world.Map.Width) - 3);
        const int32_t row = before[1] + 1;
        ASSERT_GT(column, before[2]);
        const MapElement* tile = world.Map.GetMapElement(uint32_t(column), uint32_t(row));
        const uint16_t formerOwner = tile->GetOwnerTag();
        const uint8_t formerTerrain = tile->TerrainType;
        ASSERT_NE(formerOwner, player->TagId);
        // The player's claimed floor: the terrain of a tile it owns outside
        // its rooms.
        uint8_t claimed = 0;
        for (uint32_t r = 0; r < world.Map.Height && !claimed; ++r)
            for (uint32_t col = 0; col < world.Map.Width && !claimed; ++col) {
                const MapElement* owned = world.Map.GetMapElement(col, r);
                if (owned->GetOwnerTag() == player->TagId && !owned->GetRoom())
                    claimed = owned->TerrainType;
            }
        ASSERT_NE(claimed, 0);
        world.Map.ChangeTerrain(column, row, claimed, player->TagId, 1, 1);
        driver.Run(1);
        EXPECT_EQ(AreaOf(world, 3)[2], column + 1) << "a claimed tile widens the rectangle";
        if (c.loseIt) {
            world.Map.ChangeTerrain(column, row, formerTerrain, formerOwner, 1, 1);
            driver.Run(1);
        }
        const Area played = AreaOf(world, 3);
        EXPECT_EQ(played[2] > before[2], c.widerAfter);
        EXPECT_EQ(driver.SaveAndReload(), "");
        EXPECT_EQ(AreaOf(driver.World(), 3), played);
    }
}
