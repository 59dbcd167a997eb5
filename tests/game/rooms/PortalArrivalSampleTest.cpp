// A creature that comes through a sample level's portal appears on the
// portal's centre tile, whose floor the portal raises, and steps off it as
// it settles: within a few turns it stands on the portal's flat floor, from
// which it can walk out of the portal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/creatures/Creature.h"
#include "game/nav/CreatureNavigation.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "tools/Sample2Level.h"
#include "tools/SampleLevel.h"

namespace portalarrivalsample {

constexpr uint8_t kPortalRoom = 3;
// A creature's state while it comes out of a portal.
constexpr int32_t kStateArriving = 193;
// The portal's arrival instance, then the turn that settles the creature.
constexpr int32_t kSettleTurns = 20;

fixtures::LevelFileSet Sample1Files()
{
    return tools::MakeSampleLevelFiles();
}

fixtures::LevelFileSet Sample2Files()
{
    return tools::MakeSample2LevelFiles();
}

struct ArrivalCase {
    const char* level;
    fixtures::LevelFileSet (*files)();
    int32_t player;
};

const ArrivalCase kArrivalCases[] = {
    {tools::kSampleLevelName, Sample1Files, tools::kSampleLocalPlayer},
    {tools::kSample2LevelName, Sample2Files, tools::kSample2West},
    {tools::kSample2LevelName, Sample2Files, tools::kSample2East},
};

} // namespace portalarrivalsample

TEST(PortalArrivalSample, ACreatureThatComesThroughASampleLevelsPortalStepsOffItsRaisedCentreWithinAFewTurns)
{
    using namespace portalarrivalsample;
    for (const ArrivalCase& c : kArrivalCases) {
        SCOPED_TRACE(std::string(c.level) + ", player " + std::to_string(c.player));
        gametest::ScenarioDriver::Options options;
        options.HashWorldLog = false;
        gametest::ScenarioDriver driver(std::move(options));
        ASSERT_TRUE(c.files().WriteAll(driver.Environment().Folder()));
        ASSERT_TRUE(driver.Load(c.level)) << driver.Environment().ReadMessageLog();
        CPlayer* player = driver.World().Players.GetPlayerByNumber(c.player);
        ASSERT_NE(player, nullptr);
        CRoom* portal = player->FindNearestRoomOfType(kPortalRoom, CFixedVector{0, 0, 0});
        ASSERT_NE(portal, nullptr);
        player->PlayerFlags |= kPlayerFlagPortalsOpen;
        CCreature* creature = nullptr;
        ASSERT_EQ(portal->CreateArrivingCreature(tools::kSampleBrawler, &creature), 1);
        ASSERT_NE(creature, nullptr);
        const int32_t column = portal->FirstSlab[0] + 1;
        const int32_t row = portal->FirstSlab[1] + 1;
        EXPECT_EQ(creature->Position.x >> 12, column);
        EXPECT_EQ(creature->Position.y >> 12, row);

        int32_t turns = 0;
        while (turns < kSettleTurns && creature->State.CurrentState == kStateArriving) {
            driver.RunTurn();
            ++turns;
        }
        EXPECT_NE(creature->State.CurrentState, kStateArriving) << "still arriving after " << turns << " turns";
        // One tile south of the centre, on the portal's own flat floor.
        EXPECT_EQ(creature->Position.x >> 12, column);
        EXPECT_EQ(creature->Position.y >> 12, row + 1);
        // The floor beyond the portal's south edge is within its reach.
        const CFixedVector beyond{column * 4096 + 2048, (row + 2) * 4096 + 2048, 0};
        EXPECT_NE(IsCreatureRouteAvailable(creature, beyond, 0), 0)
            << "from " << (creature->Position.x >> 12) << "," << (creature->Position.y >> 12);
    }
}
