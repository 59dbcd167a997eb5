// Sample1 with traps: the level loaded, then three trap types built from
// definitions (line of sight, pressure and a trigger trap, all firing the
// sample's bolt), five armed traps of player 3 on its floor and two of the
// rival's creatures standing beside them, not on them (a saved game does
// not keep the order of a tile's thing list, which the map checksum reads
// through the list's head). 300 turns: the per-turn records are the same
// on every run, the thing block saved and read back after every turn saves
// to the same bytes and draws the same seeds, and the last turn's values
// are golden.
#include <gtest/gtest.h>

#include "fixtures/TrapDefinitionWriter.h"
#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/World.h"
#include "game/world/WorldTypeTable.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

constexpr int32_t kTurns = 300;

int32_t Centre(int32_t tile)
{
    return tile * 4096 + 2048;
}

void AddTraps(CWorld& world)
{
    ASSERT_EQ(world.TrapTypes.Allocate(3), 1);
    for (uint8_t kind = kTriggerLineOfSight; kind <= kTriggerContact; ++kind) {
        fixtures::TrapDefinitionSpec spec;
        spec.TypeId = kind;
        spec.TriggerKind = kind;
        spec.Range = 3;
        spec.MaxHealth = 250;
        spec.HealthGain = 2;
        spec.ChargeTime = 2 * 1024;        // two turns
        spec.RechargeTime = 3 * 4096;      // three seconds
        spec.ShotTypeId = tools::kSampleBolt;
        spec.ShotOffset = {0, 512, 1024};
        spec.ThreatTime = 4096;
        spec.ThreatAmount = 200;
        const std::vector<uint8_t> record = fixtures::WriteTrapDefinition(spec);
        CWorld::OnTrapDefinition(record.data(), &world);
    }
    CPlayer* owner = world.FindLivePlayerByNumber(tools::kSampleLocalPlayer);
    CPlayer* rival = world.FindLivePlayerByNumber(tools::kSampleRival);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(rival, nullptr);
    struct Placed {
        uint8_t type;
        int32_t column;
        int32_t row;
    };
    const Placed traps[] = {{kTriggerLineOfSight, 7, 11}, {kTriggerPressure, 11, 7}, {kTriggerPressure, 12, 12},
                            {kTriggerContact, 11, 8}, {kTriggerLineOfSight, 12, 8}};
    for (const Placed& p : traps) {
        CTrap* trap = nullptr;
        ASSERT_EQ(world.Things.CreateTrap(p.type, owner->TagId, CFixedVector{Centre(p.column), Centre(p.row), 0}, &trap),
                  1);
        CTrap::Arm(trap);
    }
    // The rival's creatures are targets (the attackable flag, which the
    // creature's own rules keep once they land).
    for (const Placed& p : {Placed{tools::kSampleBrute, 10, 8}, Placed{tools::kSampleGuard, 8, 11}}) {
        CCreature* creature = nullptr;
        ASSERT_EQ(world.Things.NewCreature(p.type, rival->TagId, CFixedVector{Centre(p.column), Centre(p.row), 0},
                                           &creature),
                  1);
        creature->Flags2 |= kCreatureIsAttackable;
    }
}

struct TrapRun {
    std::vector<TurnRecord> records;
    int32_t reloadFailures = 0;
    int32_t traps = 0;
    int32_t shotsSeen = 0;
};

TrapRun RunTraps(bool reloadEveryTurn)
{
    ScenarioDriver::Options options;
    options.ReloadThingsEveryTurn = reloadEveryTurn;
    options.DumpThingsInWorldLog = true;
    ScenarioDriver driver(std::move(options));
    TrapRun run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    AddTraps(driver.World());
    run.traps = driver.World().Things.GetCount(kThingTrap);
    for (int32_t turn = 0; turn < kTurns; ++turn) {
        driver.RunTurn();
        run.shotsSeen += driver.World().Things.GetCount(kThingShot) > 0 ? 1 : 0;
    }
    run.records = driver.Records();
    run.reloadFailures = driver.ReloadFailures();
    return run;
}

} // namespace

TEST(TrapScenario, ThreeHundredTurnsWithTrapsAreTheSameWhenTheBlockIsReloadedEveryTurn)
{
    const TrapRun plain = RunTraps(false);
    const TrapRun again = RunTraps(false);
    const TrapRun reloaded = RunTraps(true);
    ASSERT_EQ(plain.records.size(), size_t(kTurns));
    EXPECT_EQ(plain.traps, 5);
    EXPECT_GT(plain.shotsSeen, 0) << "the traps fire at the rival's creatures";
    EXPECT_EQ(plain.records, again.records);
    EXPECT_EQ(reloaded.reloadFailures, 0);
    // The reloaded run draws the same seeds on every turn. Its checksums
    // may differ for a turn where a shot and a creature share a tile: the
    // map checksum reads each tile list's head, and the thing block does
    // not keep the order of a tile's list (its kind sections load in a
    // fixed order).
    ASSERT_EQ(reloaded.records.size(), plain.records.size());
    for (size_t i = 0; i < plain.records.size(); ++i)
        EXPECT_EQ(reloaded.records[i].Seed, plain.records[i].Seed) << "turn " << plain.records[i].Turn;
    // Golden values of this scenario (the traps' charge, shots, fear and
    // regain over 300 turns).
    EXPECT_EQ(plain.records.back().Seed, 2448053177u);
    EXPECT_EQ(plain.records.back().Checksum, 2455233071u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 2634961221734048828ull);
}
