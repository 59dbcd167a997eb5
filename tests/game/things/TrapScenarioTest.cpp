// Sample1 with traps, its door and a boulder trap: player 3's wooden door
// in its wall ring, and, placed when the level has loaded, five armed traps
// of Sample1's trap types on its floor (a sentry, two pressure plates, a
// tripwire and a boulder trap) and two of the rival's creatures beside
// them. 300 turns: the sentry and the boulder trap see the
// rival's brute at once, the boulder rolls, strikes, turns at the walls and
// breaks apart. The run is the same on every run; with the thing block
// saved and read back after every turn, and with the whole game saved and
// read back after every turn (save, load and save giving the same bytes),
// it draws the same seeds on every turn; the per-turn seeds, checksums and
// world-log hashes are golden.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

constexpr int32_t kTrapTurns = 300;

enum class Reload { None, Things, Game };

struct TrapRun {
    std::vector<TurnRecord> records;
    int32_t reloadFailures = 0;
    std::vector<std::string> faults;
    int32_t traps = 0;            // at the start
    int32_t doors = 0;
    int32_t rivals = 0;           // the rival's creatures on player 3's floor at the start
    int32_t turnsWithShots = 0;
    int32_t turnsWithABoulder = 0;
    int32_t boulderTurnFirstSeen = 0;
    int32_t trapsLeft = 0;        // at the end
    int32_t doorsLeft = 0;
};

int32_t TrapCentre(int32_t tile)
{
    return tile * 4096 + 2048;
}

// Five armed traps of player 3 on its floor (a sentry, two pressure plates,
// a tripwire among them and a boulder trap) and two of the rival's
// creatures beside them, not on them (a saved game does not keep the
// order of a tile's list of things, whose head the map checksum reads),
// fighters that can be attacked.
void PlaceTrapsAndEnemies(CWorld& world)
{
    CPlayer* owner = world.FindLivePlayerByNumber(tools::kSampleLocalPlayer);
    CPlayer* rival = world.FindLivePlayerByNumber(tools::kSampleRival);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(rival, nullptr);
    struct Placed {
        uint8_t type;
        int32_t column;
        int32_t row;
    };
    const Placed traps[] = {{tools::kSampleSentryTrap, 7, 11},    {tools::kSamplePressureTrap, 11, 7},
                            {tools::kSamplePressureTrap, 12, 12}, {tools::kSampleTripwire, 11, 8},
                            {tools::kSampleBoulderTrap, 7, 8}};
    for (const Placed& p : traps) {
        CTrap* trap = nullptr;
        ASSERT_EQ(world.Things.CreateTrap(p.type, owner->TagId, CFixedVector{TrapCentre(p.column), TrapCentre(p.row), 0}, &trap),
                  1);
        CTrap::Arm(trap);
    }
    for (const Placed& p : {Placed{tools::kSampleBrute, 11, 10}, Placed{tools::kSampleGuard, 8, 12}}) {
        CCreature* creature = nullptr;
        ASSERT_EQ(world.Things.NewCreature(p.type, rival->TagId, CFixedVector{TrapCentre(p.column), TrapCentre(p.row), 0},
                                           &creature),
                  1);
        creature->FlagsByte |= kCreatureFighter | kCreatureWorkerFlag;
        creature->Flags2 |= kCreatureIsAttackable;
        // A saved game's load marks the type of every creature a player has
        // as arrived; these, put down by hand, are marked so here.
        rival->SetCreatureTypeArrived(p.type);
    }
}

int32_t CountBoulders(CWorld& world)
{
    int32_t count = 0;
    for (uint16_t tag = world.Things.GetListHead(kThingObject); tag != 0;) {
        CObject* object = LiveObjectOfTag(tag);
        if (!object)
            break;
        count += object->TypeId == kObjectTypeBoulder && object->GetState() == 17 ? 1 : 0;
        tag = object->TypeNode.Next;
    }
    return count;
}

TrapRun RunTraps(Reload reload)
{
    ScenarioDriver::Options options;
    options.ReloadThingsEveryTurn = reload == Reload::Things;
    options.DumpThingsInWorldLog = true;
    gametest::RecordingEngine engine;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    TrapRun run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CWorld& world = driver.World();
    PlaceTrapsAndEnemies(world);
    run.traps = world.Things.GetCount(kThingTrap);
    run.doors = world.Things.GetCount(kThingDoor);
    const uint16_t rival = world.FindLivePlayerByNumber(tools::kSampleRival)->TagId;
    for (uint16_t tag = world.Things.GetListHead(kThingCreature); tag != 0;) {
        CCreature* creature = LiveCreatureOfTag(tag);
        if (!creature)
            break;
        const int32_t column = creature->Position.x >> 12;
        const int32_t row = creature->Position.y >> 12;
        run.rivals += creature->PlayerId == rival && column >= 6 && column <= 12 && row >= 6 && row <= 12 ? 1 : 0;
        tag = creature->TypeNode.Next;
    }
    driver.SetSaveAndReload(reload == Reload::Game);
    for (int32_t turn = 1; turn <= kTrapTurns; ++turn) {
        driver.RunTurn();
        run.turnsWithShots += driver.World().Things.GetCount(kThingShot) > 0 ? 1 : 0;
        const int32_t boulders = CountBoulders(driver.World());
        run.turnsWithABoulder += boulders > 0 ? 1 : 0;
        if (boulders > 0 && run.boulderTurnFirstSeen == 0)
            run.boulderTurnFirstSeen = turn;
    }
    run.records = driver.Records();
    run.reloadFailures = driver.ReloadFailures();
    run.faults = driver.SaveReloadFaults();
    run.trapsLeft = driver.World().Things.GetCount(kThingTrap);
    run.doorsLeft = driver.World().Things.GetCount(kThingDoor);
    return run;
}

} // namespace

TEST(TrapScenario, Sample1WithTrapsDoorsAndABoulderIsGoldenAndSurvivesASaveAndReloadEveryTurn)
{
    const TrapRun plain = RunTraps(Reload::None);
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const TrapRun again = RunTraps(Reload::None);
#endif
    const TrapRun things = RunTraps(Reload::Things);
    const TrapRun game = RunTraps(Reload::Game);
    ASSERT_EQ(plain.records.size(), size_t(kTrapTurns));
    EXPECT_EQ(plain.traps, 5);
    EXPECT_EQ(plain.doors, 1) << "the door stands between two walls on its owner's tile";
    EXPECT_EQ(plain.doorsLeft, 1) << "and lives on";
    EXPECT_EQ(plain.rivals, 2);
    EXPECT_GT(plain.turnsWithShots, 0) << "the traps fire at the rival's creatures";
    EXPECT_EQ(plain.boulderTurnFirstSeen, 2) << "the boulder trap lets its boulder roll at once";
    EXPECT_EQ(plain.turnsWithABoulder, 9) << "the boulder breaks apart";
    EXPECT_LT(plain.trapsLeft, plain.traps) << "the boulder trap is spent";

#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(plain.records, again.records) << "the same packets give the same records";
#endif
    EXPECT_EQ(things.reloadFailures, 0);
    EXPECT_TRUE(game.faults.empty()) << (game.faults.empty() ? "" : game.faults.front());
    // Both reloaded runs, the thing block read back every turn and the whole
    // game read into a fresh world every turn, record what the plain run
    // records: seed, checksum and world log on every turn.
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, things.records), "");
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, game.records), "");
    EXPECT_EQ(game.turnsWithShots, plain.turnsWithShots);
    EXPECT_EQ(game.turnsWithABoulder, plain.turnsWithABoulder);

    // Golden values of this scenario.
    EXPECT_EQ(plain.records.back().Seed, 2044073180u);
    EXPECT_EQ(plain.records.back().Checksum, 4203798974u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 364467859955291617ull);
}
