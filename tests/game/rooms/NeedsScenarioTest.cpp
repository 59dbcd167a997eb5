// Creatures that eat, sleep and are paid on Sample1 as the tools make it
// (player 3's furnished 5 x 5 heart with its portal, hatchery, treasury and
// lair, and player 4's furnished heart with its treasury and lair, both
// hearts at health 100 %), but for player 3's call-to-arms banner, which
// would keep its creatures from every need. The creatures need food every 30 seconds and
// the brawler sleep every 2 minutes; the first pay day comes 5 minutes after the start
// and then every 5 minutes. At turn 2,500 the scenario destroys player 4's
// heart by player 3's hand, and player 4's domain is dismantled. The
// per-turn seeds, checksums and world-log hashes of 4,000 turns are golden;
// the same run saved and read into a fresh world (every turn up to turn
// 500, then every tenth) saves the same bytes again after each load and
// holds golden values of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/creatures/Creature.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace needsscenario {

constexpr int32_t kTurns = 4000;
constexpr uint32_t kHeartDestroyedAt = 2500;

struct Run {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    bool heartDestroyed = false;   // player 4's heart object was there to destroy
    // Turns on which some creature was eating (state group 8), sleeping in
    // its lair (groups 6 and 9) or on its way to its wage (group 20).
    int32_t eatingTurns = 0;
    int32_t sleepingTurns = 0;
    int32_t payTurns = 0;
    int32_t rivalStatus = 0;
    uint16_t rivalKilledBy = 0;
    uint16_t localTag = 0;
    int32_t localHeartHealth = 0;
    int32_t localMoney = 0;
    // The hearts each player destroyed, from the players' statistics.
    int32_t localHeartsDestroyed = 0;
    int32_t rivalHeartsDestroyed = 0;
};

// Sample1 as the tools make it, without player 3's call-to-arms banner,
// which keeps every creature of player 3 called to arms, away from food,
// sleep and pay day.
fixtures::LevelFileSet NeedsLevel()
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

CObject* HeartObjectOf(CWorld& world, const CPlayer& player)
{
    const MapElement* tile = world.GetMapElement(player.DungeonHeartPosition[0], player.DungeonHeartPosition[1]);
    CRoom* room = tile ? world.Rooms.GetRoom(tile->GetRoomTag()) : nullptr;
    for (uint16_t tag = room ? room->ThingList : 0; tag != 0;) {
        CObject* object = LiveObjectOfTag(tag);
        if (!object)
            break;
        if (object->TypeId == 13)
            return object;
        tag = object->AutoPlacedObjectNode.Next;
    }
    return nullptr;
}

Run RunScenario(bool saveAndReload, int32_t turns = kTurns)
{
    gametest::RecordingEngine engine;
    ScenarioDriver::Options options;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    Run run;
    if (!NeedsLevel().WriteAll(driver.Environment().Folder()) || !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& world = d.World();
        bool eating = false, sleeping = false, paying = false;
        WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
            const int32_t group = static_cast<CCreature*>(thing)->State.GetGroup();
            eating = eating || group == 8;
            sleeping = sleeping || group == 6 || group == 9;
            paying = paying || group == 20;
        });
        run.eatingTurns += eating ? 1 : 0;
        run.sleepingTurns += sleeping ? 1 : 0;
        run.payTurns += paying ? 1 : 0;
        if (world.GetGameTurn() != kHeartDestroyedAt)
            return;
        CPlayer* local = world.Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
        CPlayer* rival = world.Players.GetPlayerByNumber(tools::kSampleRival);
        CObject* heart = rival ? HeartObjectOf(world, *rival) : nullptr;
        if (!local || !heart)
            return;
        run.heartDestroyed = true;
        // The blow and the end of the turn's sweep of the dead object, so
        // that no dead heart is saved between turns.
        rival->ChangeHeartHealth(-heart->Health, local->TagId);
        world.Things.DestroyObject(heart->TagId);
    });
    driver.SetSaveAndReload(saveAndReload);
    run.records = driver.Run(turns);
    run.faults = driver.SaveReloadFaults();
    CWorld& world = driver.World();
    if (CPlayer* rival = world.Players.GetPlayerByNumber(tools::kSampleRival)) {
        run.rivalStatus = rival->Status;
        run.rivalKilledBy = rival->KilledByPlayerId;
        run.rivalHeartsDestroyed = rival->Stats.DungeonHeartsDestroyed;
    }
    if (CPlayer* local = world.Players.GetPlayerByNumber(tools::kSampleLocalPlayer)) {
        run.localTag = local->TagId;
        CObject* heart = HeartObjectOf(world, *local);
        run.localHeartHealth = heart ? heart->Health : 0;
        run.localMoney = local->Money;
        run.localHeartsDestroyed = local->Stats.DungeonHeartsDestroyed;
    }
    return run;
}

} // namespace needsscenario

TEST(NeedsScenario, CreaturesEatSleepAndArePaidAndABeatenHeartEndsItsDomainGolden)
{
    const needsscenario::Run plain = needsscenario::RunScenario(false);
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const needsscenario::Run again = needsscenario::RunScenario(false);
#endif
    ASSERT_EQ(plain.records.size(), size_t(needsscenario::kTurns));
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, again.records), "");
#endif
    EXPECT_TRUE(plain.heartDestroyed);
    EXPECT_EQ(plain.rivalKilledBy, plain.localTag);
    // Beaten by another player, not lost to the heroes: no result message
    // (51 is the lost player's).
    EXPECT_EQ(plain.rivalStatus, kPlayerStatusBeaten);
    EXPECT_EQ(plain.localHeartsDestroyed, 1);
    EXPECT_EQ(plain.rivalHeartsDestroyed, 0);
    EXPECT_GT(plain.localHeartHealth, 0);
    EXPECT_GT(plain.sleepingTurns, 0);
    EXPECT_GT(plain.payTurns, 0);
    // Golden values: they move when a rule of the hearts, the needs, pay
    // day, the dismantling or the end-of-game statistics changes, or
    // Sample1's data.
    EXPECT_EQ(plain.records.back().Seed, 2972115173u);
    EXPECT_EQ(plain.records.back().Checksum, 834329319u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 10834929028193296045ull);
}

TEST(NeedsScenario, SavedAndReadBackSavesTheSameBytesAndHoldsItsOwnGoldenTurns)
{
    // The whole run: the games saved after the heart died and while its
    // domain is dismantled read back the same.
    const int32_t turns = needsscenario::kTurns;
    const needsscenario::Run saved = needsscenario::RunScenario(true, turns);
    ASSERT_EQ(saved.records.size(), size_t(turns));
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(saved.records.back().Seed, 2972115173u);
    EXPECT_EQ(saved.records.back().Checksum, 834329315u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(saved.records), 13554377145254039387ull);
#endif
}


TEST(NeedsScenario, ReadBackEqualsThePlainRunCarryingOnlyTheListOrders)
{
    // Read into a fresh world after every turn, carrying over only the
    // list orders no saved game holds, the game goes on as the plain run.
    constexpr int32_t turns = 300;
    const needsscenario::Run saved = needsscenario::RunScenario(true, turns);
    const needsscenario::Run plain = needsscenario::RunScenario(false, turns);
    ASSERT_EQ(saved.records.size(), size_t(turns));
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, saved.records), "");
}
