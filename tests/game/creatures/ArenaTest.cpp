// Arena1, the fight level: its armies load from the sample creature types
// with the fight's level values, and 600 turns of it are golden, the same
// when the thing block is saved and read back after every turn.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/ArenaLevel.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

constexpr int32_t kTurns = 600;

struct ArenaRun {
    std::vector<TurnRecord> records;
    int32_t reloadFailures = 0;
};

ArenaRun RunArena(bool reloadEveryTurn)
{
    ScenarioDriver::Options options;
    options.ReloadThingsEveryTurn = reloadEveryTurn;
    options.DumpThingsInWorldLog = true;
    gametest::RecordingEngine engine;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    ArenaRun run;
    if (!tools::MakeArenaLevelFiles().WriteAll(driver.Environment().Folder()) || !driver.Load(tools::kArenaLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    driver.Run(kTurns);
    run.records = driver.Records();
    run.reloadFailures = driver.ReloadFailures();
    return run;
}

} // namespace

TEST(Arena, TheArmiesAndTheFightValuesLoad)
{
    gametest::RecordingEngine engine;
    ScenarioDriver driver;
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    ASSERT_TRUE(tools::MakeArenaLevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kArenaLevelName)) << driver.Environment().ReadMessageLog();
    CWorld& world = driver.World();
    EXPECT_EQ(world.Map.Width, uint32_t(tools::kArenaLevelSize));
    const int32_t expected = 2 * (tools::kArenaFightersPerPlayer + tools::kArenaWorkersPerPlayer) + tools::kArenaHeroes;
    EXPECT_EQ(world.Things.GetCount(kThingCreature), expected);
    int32_t categories[5] = {};
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        const CCreature* c = static_cast<const CCreature*>(thing);
        if (c->PlayerId != GoodPlayerId && c->TypeData && c->TypeId != tools::kSampleWorker)
            ++categories[c->TypeData->FightCategory];
        EXPECT_EQ((c->FlagsByte & kCreatureFighter) != 0, c->TypeId != tools::kSampleWorker);
        EXPECT_TRUE(c->FlagsByte & kCreatureWorkerFlag) << "attackable";
    });
    for (int32_t category = 0; category < 5; ++category)
        EXPECT_EQ(categories[category], 16) << category;
    EXPECT_EQ(GetGlobalVariables()->GetU8(211), 8);
    EXPECT_EQ(GetGlobalVariables()->GetU8(212), 40);
    EXPECT_EQ(GetGlobalVariables()->GameTicksPerSecond(), 4) << "the shared values still hold";
}

TEST(Arena, SixHundredTurnsAreGoldenAndSurviveASaveAndReloadEveryTurn)
{
    const ArenaRun plain = RunArena(false);
    const ArenaRun reloaded = RunArena(true);
    ASSERT_EQ(plain.records.size(), size_t(kTurns));
    EXPECT_EQ(reloaded.reloadFailures, 0);
    EXPECT_EQ(reloaded.records, plain.records);
    // Golden values. The front ranks see each other, close in through the
    // walk states and start their strikes (which do no damage until the
    // strike handlers exist).
    EXPECT_EQ(plain.records.back().Seed, 4021995209u);
    EXPECT_EQ(plain.records.back().Checksum, 4060967748u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 17171174788373878363ull);
}
