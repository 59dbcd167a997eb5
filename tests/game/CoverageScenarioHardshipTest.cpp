// Creatures in want on Sample1: player 3's banner taken away (as in the
// needs scenario), its treasury emptied and its hatchery and lair sold at
// the start, so its creatures go hungry with no food to find, tire with no
// bed to go to, and come to a pay day with no gold to pay them (Sample1
// plays no anger: its creatures stay content). The run's last record and
// fingerprint are golden: they move when a rule of the creatures' needs
// when they cannot be met moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/creatures/Creature.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace coveragehardship {

// The first pay day comes 5 minutes (1,200 turns) after the start.
#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kTurns = 400;
#else
constexpr int32_t kTurns = 2000;
#endif
constexpr int32_t kShortTurns = 400;

constexpr uint8_t kRoomLair = 2;
constexpr uint8_t kRoomHatchery = 3;

fixtures::LevelFileSet WantLevel()
{
    tools::SampleLevelContent content = tools::MakeSampleLevelContent();
    constexpr uint8_t kCallToArmsObject = 10;
    const std::vector<uint8_t> banner =
        fixtures::ObjectThing(12, 12, kCallToArmsObject, uint8_t(tools::kSampleLocalPlayer), 0, 0).Bytes();
    auto& things = content.things.things;
    things.erase(std::remove_if(things.begin(), things.end(),
                                [&](const fixtures::ThingEntry& e) {
                                    return e.kind == fixtures::worlddata::kThingObject && e.bytes == banner;
                                }),
                 things.end());
    return tools::MakeSampleLevelFiles(content);
}

struct WantRun {
    std::vector<TurnRecord> records;
    int32_t roomTilesSold = 0;
    int32_t moneyTaken = 0;
    std::map<int32_t, int32_t> groupTurns;   // turns on which some creature of player 3 was in each state group
};

WantRun PlayWant()
{
    ScenarioDriver driver;
    WantRun run;
    if (!WantLevel().WriteAll(driver.Environment().Folder()) || !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CWorld& world = driver.World();
    CPlayer* local = world.Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
    if (!local) {
        ADD_FAILURE() << "no player 3";
        return run;
    }
    run.moneyTaken = local->AddMoney(-local->Money, 0, 0, 0);
    std::vector<std::pair<int32_t, int32_t>> tiles;
    WalkTagList<CRoom>(local->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId == kRoomLair || room->TypeId == kRoomHatchery)
            ForEachRoomTile(*room, [&](int32_t x, int32_t y) { tiles.emplace_back(x, y); });
    });
    for (const auto& [x, y] : tiles)
        run.roomTilesSold += local->SellRoomTile(x, y, 0) ? 1 : 0;
    const uint16_t localTag = local->TagId;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        std::map<int32_t, bool> groups;
        WalkTagList<CThing>(d.World().Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
            const CCreature* c = static_cast<CCreature*>(thing);
            if (c->PlayerId == localTag) {
                groups[c->State.GetGroup()] = true;
            }
        });

        for (const auto& [group, seen] : groups)
            run.groupTurns[group] += seen ? 1 : 0;
    });
    run.records = driver.Run(kTurns);
    return run;
}

uint64_t ShortFingerprint(const std::vector<TurnRecord>& records)
{
    const size_t n = std::min(records.size(), size_t(kShortTurns));
    return ScenarioDriver::Fingerprint(std::vector<TurnRecord>(records.begin(), records.begin() + n));
}

} // namespace coveragehardship

TEST(CoverageScenario, Sample1CreaturesWithoutFoodBedOrPayGoHungryAndUnpaid)
{
    using namespace coveragehardship;
    const WantRun run = PlayWant();
    ASSERT_EQ(run.records.size(), size_t(kTurns));
    EXPECT_GT(run.moneyTaken, 0);
    EXPECT_GT(run.roomTilesSold, 0);
    // Some creature looks for food (group 8) and goes for its wage (group
    // 20), and none finds a bed (groups 6 and 9).
    EXPECT_GT(run.groupTurns.count(8) ? run.groupTurns.at(8) : 0, 0);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_GT(run.groupTurns.count(20) ? run.groupTurns.at(20) : 0, 0);
#endif
    EXPECT_EQ(run.groupTurns.count(6) + run.groupTurns.count(9), 0u);
    EXPECT_EQ(ShortFingerprint(run.records), 14392898542204487127ull);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(run.records.back().Checksum, 2354195606u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(run.records), 5033048828236829180ull);
#endif
}
