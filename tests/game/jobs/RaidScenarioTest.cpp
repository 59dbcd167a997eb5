// Hero raids on a whole level: on Sample2 a hero sent to raid the western
// player's rooms comes to strike one, and one sent to break the walls of
// the player without a portal comes to strike a wall, through the real turn (walks, arrival states and the
// state machine's permissions); the same run twice gives the same
// checksums.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "tools/Sample2Level.h"

namespace {

using gametest::ScenarioDriver;
using gametest::TurnRecord;

constexpr int32_t kRaidTurns = 600;
// The sample levels' shared terrain of a player's own wall, and where the
// wall breaker's target gets a wall: east of the lair of Sample2's player
// without a portal (columns 43 to 45, rows 45 and 46), on its claimed floor.
constexpr uint8_t kSharedWallTerrain = 7;
constexpr int32_t kWallColumn = 46;
constexpr int32_t kWallFirstRow = 45;
constexpr int32_t kWallLastRow = 46;

struct RaidRun {
    bool struck = false;
    int32_t struckAt = 0;            // the turn after which the strike was seen
    int32_t stateAtStrike = 0;
    std::vector<TurnRecord> records;
};

// Sends the first hero of the level, moved into the target player's
// visited room nearest its heart, off on a raid of the job and runs until
// it strikes (instance 11 a room, 9 a wall) or the turns run out.
RaidRun Raid(int32_t job, int32_t targetNumber, int32_t heartIndex)
{
    RaidRun run;
    ScenarioDriver::Options options;
    options.LocalPlayerNumber = tools::kSample2West;
    ScenarioDriver driver(std::move(options));
    if (!tools::MakeSample2LevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSample2LevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CWorld& world = driver.World();
    CPlayer* target = world.Players.GetPlayerByNumber(targetNumber);
    CCreature* hero = nullptr;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        if (!hero && thing->PlayerId == GoodPlayerId)
            hero = static_cast<CCreature*>(thing);
    });
    if (!target || !hero) {
        ADD_FAILURE() << "Sample2 has the target player and heroes";
        return run;
    }
    const tools::Sample2Tile heart = tools::kSample2Hearts[heartIndex];
    CRoom* room = nullptr;
    const CFixedVector fromHeart{heart.column * 4096 + 2048, heart.row * 4096 + 2048, 0};
    if (!target->FindNearestFlaggedRoom(fromHeart, &room) || !room) {
        ADD_FAILURE() << "the target has a visited room";
        return run;
    }
    // The domains are open floor: a wall breaker gets two tiles of its
    // target's own wall beside the target's lair.
    if (job == 12)
        for (int32_t row = kWallFirstRow; row <= kWallLastRow; ++row)
            world.Map.ChangeTerrain(kWallColumn, row, kSharedWallTerrain, target->TagId, 1, 1);
    const CFixedVector inRoom{room->FirstSlab[0] * 4096 + 2048, room->FirstSlab[1] * 4096 + 2048, 0};
    hero->MoveTo(inRoom);
    hero->LastPosition = inRoom;
    hero->SetGoodJob(job, target->TagId, 0);
    hero->SetState(226);
    const uint16_t heroTag = hero->TagId;
    const int32_t instance = job == 11 ? 11 : 9;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        if (run.struck)
            return;
        CCreature* c = worldcommand::LiveCreature(heroTag);
        if (c && c->Instance.Type == instance) {
            run.struck = true;
            run.struckAt = int32_t(d.World().GetGameTurn());
            run.stateAtStrike = c->State.CurrentState;
        }
    });
    run.records = driver.Run(kRaidTurns);
    return run;
}

} // namespace

TEST(RaidScenario, OnSample2AHeroRaidsRoomsAndWallsAndTheRunRepeats)
{
    struct Case {
        const char* name;
        int32_t job;
        int32_t target;       // player number
        int32_t heartIndex;   // of that player's heart in the level's table
        std::vector<int32_t> strikingStates;
    };
    const Case cases[] = {
        {"the room raid", 11, tools::kSample2West, 0, {180, 181, 267}},
        {"the wall raid", 12, tools::kSample2Portalless, 2, {185}},
    };
    for (const Case& k : cases) {
        const RaidRun first = Raid(k.job, k.target, k.heartIndex);
        EXPECT_TRUE(first.struck) << k.name;
        EXPECT_NE(std::find(k.strikingStates.begin(), k.strikingStates.end(), first.stateAtStrike),
                  k.strikingStates.end())
            << k.name << ": struck in state " << first.stateAtStrike;
        const RaidRun second = Raid(k.job, k.target, k.heartIndex);
        EXPECT_EQ(second.struckAt, first.struckAt) << k.name;
        EXPECT_EQ(ScenarioDriver::FirstDivergence(first.records, second.records), "") << k.name;
    }
}
