// Every shot process in play on Sample1: the level is given one shot type
// of its own for each of the 39 processes (each runs its process at the
// shot's first turn and ends, as the spells' shots do), and player 3 fires
// one of them a turn, in the order of the processes, at the first of
// player 4's creatures still standing (summons, heals, speed, armour,
// mana, experience, hunger, strikes, freezing, turncoats, chickens,
// whirlwinds, the dead raised, boulders, conversion, possession, tremors,
// fear, the reaper, draining, poison and the trap breaker), then the game
// runs on to turn 200 while what the shots set going plays out. The run's
// last record and fingerprint are golden: they move when a shot process
// moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/ShotDefinitionWriter.h"
#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/Shot.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace coverageshots {

constexpr int32_t kTurns = 200;
constexpr int32_t kProcessCount = 39;
constexpr uint8_t kFirstShotType = 30;   // the level's own shot types for processes 1..39
constexpr uint32_t kFirstShotTurn = 10;

tools::SampleLevelContent ProcessLevel()
{
    tools::SampleLevelContent content = tools::MakeSampleLevelContent();
    for (int32_t process = 1; process <= kProcessCount; ++process) {
        fixtures::ShotDefinitionSpec shot;
        shot.name = "Process" + std::to_string(process);
        shot.typeId = uint8_t(kFirstShotType + process - 1);
        shot.life = 1;
        shot.size = 120;
        shot.processId = uint8_t(process);
        shot.processEvents = kShotOnStart;
        shot.flags = 0x4;   // limited life
        // A creature type (the brawler) and a count or a time for the
        // processes that read them.
        shot.data1 = tools::kSampleBrawler;
        shot.data2 = 40;
        content.levelShotTypes.push_back(fixtures::ShotDefinitionRecord(shot));
    }
    return content;
}

struct ShotsRun {
    std::vector<TurnRecord> records;
    int32_t fired = 0;
};

CCreature* TargetOf(CWorld& world, uint16_t player)
{
    CCreature* found = nullptr;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        CCreature* c = static_cast<CCreature*>(thing);
        if (!found && c->PlayerId == player && !c->IsDead() && !(c->Flags & kCreatureInHand))
            found = c;
    });
    return found;
}

ShotsRun PlayShots()
{
    ScenarioDriver driver;
    ShotsRun run;
    if (!tools::MakeSampleLevelFiles(ProcessLevel()).WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    const CPlayer* local = driver.World().FindLivePlayerByNumber(tools::kSampleLocalPlayer);
    const CPlayer* rival = driver.World().FindLivePlayerByNumber(tools::kSampleRival);
    if (!local || !rival) {
        ADD_FAILURE() << "no players 3 and 4";
        return run;
    }
    const uint16_t p3 = local->TagId, p4 = rival->TagId;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& world = d.World();
        const uint32_t turn = world.GetGameTurn();
        if (turn < kFirstShotTurn || turn >= kFirstShotTurn + kProcessCount)
            return;
        CCreature* target = TargetOf(world, p4);
        if (!target)
            target = TargetOf(world, p3);
        if (!target)
            return;
        const uint8_t type = uint8_t(kFirstShotType + (turn - kFirstShotTurn));
        CShot* shot = nullptr;
        if (!world.Things.CreateShot(type, p3, target->Position, 0, &shot, 1) || !shot)
            return;
        shot->TargetThing = target->TagId;
        ++run.fired;
    });
    run.records = driver.Run(kTurns);
    return run;
}

} // namespace coverageshots

TEST(CoverageScenario, Sample1ShotsOfEveryProcessHitPlayer4sCreatures)
{
    using namespace coverageshots;
    const ShotsRun run = PlayShots();
    ASSERT_EQ(run.records.size(), size_t(kTurns));
    EXPECT_EQ(run.fired, kProcessCount);
    // Golden values: they move when a shot process moves.
    EXPECT_EQ(run.records.back().Checksum, 1698896930u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(run.records), 4060311729746562487ull);
}
