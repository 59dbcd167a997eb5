// What the save-and-reload mode's fresh world shows: a game read from its
// saved game into a new world goes on exactly as the plain run, except for
// the state no saved game holds, which the driver carries over by name;
// the render infos' phase seed starts afresh at every game and every load.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ThingManager.h"
#include "game/things/RenderInfo.h"
#include "game/things/RenderInfoSeed.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

TEST(FreshWorldReload, TheCadenceReloadsEveryTurnAndThenEveryNth)
{
    ScenarioDriver::Options options;
    options.ReloadEveryTurnUntil = 5;
    options.ReloadEveryNAfter = 4;
    ScenarioDriver driver(std::move(options));
    for (uint32_t turn : {1u, 2u, 5u, 8u, 12u})
        EXPECT_TRUE(driver.ReloadsAfterTurn(turn)) << turn;
    for (uint32_t turn : {6u, 7u, 9u, 13u})
        EXPECT_FALSE(driver.ReloadsAfterTurn(turn)) << turn;
}

TEST(FreshWorldReload, ADriverOnADerivedWorldReloadsIntoOneOfItsMaker)
{
    struct Derived : CWorld {
        int32_t made = 0;   // which of the maker's worlds, 0 for the driver's first
    };
    int32_t made = 0;
    ScenarioDriver::Options options;
    options.World = std::make_unique<Derived>();
    options.MakeWorld = [&made]() -> std::unique_ptr<CWorld> {
        auto world = std::make_unique<Derived>();
        world->made = ++made;
        return world;
    };
    ScenarioDriver driver(std::move(options));
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kSampleLevelName));
    EXPECT_EQ(driver.SaveAndReload(), "");
    EXPECT_EQ(made, 1);
    const Derived* now = dynamic_cast<Derived*>(&driver.World());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->made, 1) << "a fresh world, not the old one";
}

// The random start phase of an animation is drawn from a seed of its own,
// which starts from the same value at every game's start and every load:
// what ran before in the process changes nothing.
TEST(FreshWorldReload, TheRenderPhaseSeedStartsAfreshAtEveryGameAndEveryLoad)
{
    auto loadSample = [](uint32_t seedBefore, uint32_t* atAttach) {
        RenderInfoPhaseSeed = seedBefore;
        ScenarioDriver driver;
        EXPECT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
        EXPECT_TRUE(driver.Attach());
        *atAttach = RenderInfoPhaseSeed;
        driver.Manager().DetachWorld();
        EXPECT_TRUE(driver.Load(tools::kSampleLevelName));
        driver.Run(20);
        const uint32_t afterRun = RenderInfoPhaseSeed;
        // A load of the game's own save draws as the fresh game did.
        RenderInfoPhaseSeed = seedBefore + 1;
        EXPECT_EQ(driver.SaveAndReload(), "");
        return std::make_pair(afterRun, RenderInfoPhaseSeed);
    };
    uint32_t atFirstAttach = 0, atSecondAttach = 0;
    const auto first = loadSample(kRenderInfoPhaseSeedStart, &atFirstAttach);
    const auto second = loadSample(123456789u, &atSecondAttach);
    EXPECT_EQ(atFirstAttach, kRenderInfoPhaseSeedStart);
    EXPECT_EQ(atSecondAttach, kRenderInfoPhaseSeedStart);
    EXPECT_EQ(first, second);
}

// An unhappy notice (message 17) follows its creature while the creature is
// in play. A creature that leaves play goes back to the creature pool, whose
// object keeps its tag and the state it had, while a loaded game's pool is
// newly made: were the notice to follow the pool object, it would live on
// in the running game (the stale anger state still 1) and retire at once
// after a load. Out of play, the notice times out as any other, in both.
TEST(FreshWorldReload, AnUnhappyNoticeOfACreatureOutOfPlayTimesOutAsAfterALoad)
{
    constexpr int32_t kNoticeTurns = 210;
    struct Run {
        std::vector<TurnRecord> records;
        int32_t liveAfter = -1;      // turns after the creature left play that the notice was live
        std::string fault;
    };
    auto run = [](bool reload) {
        Run result;
        ScenarioDriver::Options options;
        ScenarioDriver driver(std::move(options));
        EXPECT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
        EXPECT_TRUE(driver.Load(tools::kSampleLevelName));
        // Past the hearts' waking (their ninth second), which starts the
        // workers' summoning: a summoned worker would take the freed tag
        // below, and the notice would follow it. No worker is summoned in
        // this run after that.
        driver.Run(100);
        CWorld& world = driver.World();
        for (int32_t number = 1; number <= 8; ++number)
            if (CPlayer* player = world.Players.GetPlayerByNumber(number))
                player->ImpGenerateTick = INT32_MAX;
        // Notices other than 14, 21, 48 and 49 need the level's message switch.
        world.LevelOptionByte |= 0x02;
        CCreature* creature = nullptr;
        WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
            if (!creature && thing->PlayerId == world.LocalPlayerId)
                creature = static_cast<CCreature*>(thing);
        });
        if (!creature) {
            ADD_FAILURE() << "Sample1 has no creature of the local player";
            return result;
        }
        AngerRecord& anger = creature->State.Anger;
        anger.Values[0] = std::min(anger.UnhappyAt, 32767);
        anger.UpdateState();
        EXPECT_EQ(anger.State, kAngerUnhappy);
        const PlayerMessage* notice = world.MessageQueue.AddMessage(17, creature->PlayerId, 0, creature->TagId, 1);
        if (!notice) {
            ADD_FAILURE() << "the notice was refused";
            return result;
        }
        const int32_t uniqueId = notice->UniqueId;
        creature->Destroy();
        // Sample1's portal would bring a creature of the pool back into
        // play: the pool is emptied, so that the creature stays out.
        if (CPlayer* owner = world.GetPlayer(world.LocalPlayerId))
            for (int32_t type = 1; type < 256; ++type)
                owner->CreaturePool.ClearType(uint8_t(type));
        if (reload)
            result.fault = driver.SaveAndReload();
        for (int32_t turn = 0; turn < kNoticeTurns; ++turn) {
            if (driver.World().MessageQueue.FindMessageByUniqueId(uniqueId))
                result.liveAfter = turn;
            driver.RunTurn();
        }
        result.records = driver.Records();
        return result;
    };
    const Run plain = run(false);
    const Run loaded = run(true);
    EXPECT_EQ(loaded.fault, "");
    // Live from its queueing until its timeout (200 turns of age).
    EXPECT_EQ(plain.liveAfter, 199);
    EXPECT_EQ(loaded.liveAfter, plain.liveAfter);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, loaded.records), "");
}
