// A level whose script changes flags, a timer, a timed area and the score
// over 20 turns, loaded from its files and run by the scenario driver: the
// state the script leaves turn by turn, and the per-turn seeds and
// checksums, which are golden.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/LevelTestSupport.h"
#include "game/world/TriggerTestSupport.h"
#include "game/world/World.h"

namespace {

using fixtures::TriggerNodeBytes;

using triggertest::D;

// The level: 4 game turns a second; action point 1 over tiles (3, 3) to
// (6, 6). Its world tree (times in seconds, as the level stores them):
//   When 1 always, every turn:     flag 0 += 1; score += 5
//   When 2 turn >= 1 s, once:      start timer 3; timed area of point 1 for 2 s
//   When 3 timer 3 ran >= 2 s, every turn: flag 1 = 99; flag 2 = flag 0
//   When 4 flag 0 == 15, once:     score = 1000
leveltest::TestLevel ScriptedLevel()
{
    leveltest::TestLevel level;
    level.name = "Script";
    fixtures::RecordBytes information(level.level.information.size());
    information.U16(fixtures::worlddata::kInfoTriggerRootAt, 1).U16(fixtures::worlddata::kInfoTicksPerSecondAt, 4);
    level.level.information = information.Bytes();
    level.AddThing(fixtures::worlddata::kThingActionPoint,
                   fixtures::ActionPointThing(3, 3, 6, 6, 0, 0, 0, 1, 0).Bytes());
    auto when = [&](int16_t id, uint8_t type, int32_t data1, int32_t data2, int16_t next, int16_t child,
                    uint8_t repeat) {
        level.triggers.entries.push_back({213, TriggerNodeBytes(data1, data2, id, next, child, type, repeat), {}});
    };
    auto action = [&](int16_t id, uint8_t type, int32_t data1, int32_t data2, int16_t next) {
        level.triggers.entries.push_back({214, TriggerNodeBytes(data1, data2, id, next, 0, type, 0), {}});
    };
    when(1, 43, 0, 0, 2, -1, 255);
    when(2, 34, D(5), 1, 3, -3, 1);
    when(3, 2, D(5, 3, 1), 2, 4, -5, 255);
    when(4, 1, D(3, 0, 1), 15, 0, -7, 1);
    action(-1, 7, D(0, 0x12), 1, -2);       // flag 0 += 1
    action(-2, 7, D(128, 0x12), 5, 0);      // score += 5
    action(-3, 8, D(3), 0, -4);             // timer 3 starts
    action(-4, 16, D(1, 1), 2, 0);          // timed area of point 1
    action(-5, 7, D(1, 0x0A), 99, -6);      // flag 1 = 99
    action(-6, 7, D(2, 0x08), 0, 0);        // flag 2 = flag 0
    action(-7, 7, D(128, 0x0A), 1000, 0);   // score = 1000
    level.triggers.whenCount = 4;
    level.triggers.actionCount = 7;
    return level;
}

struct Seen {
    uint8_t flag0, flag1, flag2;
    int32_t timer3;
    int32_t score;
    int32_t timedArea;
    uint32_t players;   // the players' part of the checksum (their mana grows each second)
};

TEST(TriggerScenario, AScriptedLevelSetsFlagsTimersATimedAreaAndTheScoreOver20Turns)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(ScriptedLevel().Load(driver)) << driver.Environment().ReadMessageLog();
    CWorld& world = driver.World();
    ASSERT_EQ(world.TriggerRoot, 1);
    ASSERT_EQ(world.TriggerRootRepeatCount, 255);
    std::vector<Seen> seen;
    driver.SetAfterTurn([&](gametest::ScenarioDriver& d) {
        CWorld& w = d.World();
        seen.push_back({w.TriggerFlag[0], w.TriggerFlag[1], w.TriggerFlag[2], w.TriggerTimer[3],
                        int32_t(w.LevelScore), w.IsTimedAreaActive(0), w.Players.GetChecksum()});
    });
    const auto& records = driver.Run(20);
    ASSERT_EQ(records.size(), 20u);
    ASSERT_EQ(seen.size(), 20u);

    for (size_t i = 0; i < seen.size(); ++i) {
        const int32_t turn = int32_t(records[i].Turn);
        SCOPED_TRACE(turn);
        const Seen& s = seen[i];
        EXPECT_EQ(s.flag0, turn);
        EXPECT_EQ(s.timer3, turn >= 4 ? 4 : 0);
        // Set at turn 4 for 8 turns, counted down from the next turn on.
        EXPECT_EQ(s.timedArea, turn >= 4 && turn < 12 ? 1 : 0);
        EXPECT_EQ(s.flag1, turn >= 12 ? 99 : 0);
        EXPECT_EQ(s.flag2, turn >= 12 ? turn : 0);
        EXPECT_EQ(s.score, turn < 15 ? 5 * turn : 1000 + 5 * (turn - 15));
    }
    // The once-only actions ran and are off; the every-turn ones stay on.
    EXPECT_EQ(world.FindTriggerAction(-3)->Flags & 1u, 0u);
    EXPECT_EQ(world.FindTriggerAction(-4)->Flags & 1u, 0u);
    EXPECT_EQ(world.FindTriggerAction(-7)->Flags & 1u, 0u);
    EXPECT_EQ(world.FindTriggerAction(-1)->Flags & 1u, 1u);
    EXPECT_EQ(world.FindTriggerAction(-5)->Flags & 1u, 1u);

    // The checksum adds the seed, which the map's effect generator moves
    // every turn, and the script's values: flags 0 to 2, timer 3, the score
    // and the enabled bits of the Action nodes (three of which are switched
    // off, at turns 4 and 15). Without the seed and those values it stays
    // the same every turn.
    for (size_t i = 0; i < records.size(); ++i) {
        const int32_t turn = int32_t(records[i].Turn);
        const Seen& s = seen[i];
        const uint32_t script = uint32_t(s.flag0 + s.flag1 + s.flag2 + s.timer3 + s.score) -
                                uint32_t((turn >= 4 ? 2 : 0) + (turn >= 15 ? 1 : 0));
        EXPECT_EQ(records[i].Checksum - records[i].Seed - script - s.players,
                  records[0].Checksum - records[0].Seed - uint32_t(seen[0].flag0 + seen[0].score) - seen[0].players)
            << turn;
    }

    // Golden: the seed and checksum after each turn.
    const std::pair<uint32_t, uint32_t> golden[20] = {
        {0xb4733ac5u, 0x349b1f50u}, {0xc656dd92u, 0x467ec223u},
        {0xa3a5a0e3u, 0x23cd857au}, {0x97377908u, 0x175f5da7u},
        {0xfb18b891u, 0x7b409d3fu}, {0xaebf0d4eu, 0x2ee6f202u},
        {0x1ac2c14fu, 0x9aeaa609u}, {0x213b8fe4u, 0xa16374a4u},
        {0x611a9e9du, 0xe142836bu}, {0xee426a4au, 0x6e6a4f1eu},
        {0xfbb5b7fbu, 0x7bdd9cd5u}, {0x7753da00u, 0xf77bbf4fu},
        {0xb61ed8e9u, 0x3646be47u}, {0x27ab5086u, 0xa7d335ebu},
        {0x29de10e7u, 0xaa05f9efu}, {0x9794d35cu, 0x17bcbc6bu},
        {0x04e99375u, 0x85117c93u}, {0xd4df5c02u, 0x55074527u},
        {0x0bf79813u, 0x8c1f813fu}, {0xcf4437f8u, 0x4f6c212bu},
    };
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(records[i].Turn, uint32_t(i + 1));
        EXPECT_EQ(records[i].Seed, golden[i].first);
        EXPECT_EQ(records[i].Checksum, golden[i].second);
        EXPECT_EQ(records[i].StillInGame, 1);
    }
    EXPECT_EQ(gametest::ScenarioDriver::Fingerprint(records), 0x9bc6ce913177f6b7ull);
}

TEST(TriggerScenario, TheScriptedLevelReadIntoAFreshWorldAfterEveryTurnRecordsTheSame)
{
    // The trigger tree's flags, timers, timed area and the score, and the
    // Action nodes' enabled bits, all carried by the saved game.
    auto run = [](bool saveAndReload) {
        gametest::ScenarioDriver driver;
        EXPECT_TRUE(ScriptedLevel().Load(driver)) << driver.Environment().ReadMessageLog();
        driver.SetSaveAndReload(saveAndReload);
        driver.Run(20);
        EXPECT_TRUE(driver.SaveReloadFaults().empty())
            << (driver.SaveReloadFaults().empty() ? "" : driver.SaveReloadFaults().front());
        return driver.Records();
    };
    const std::vector<gametest::TurnRecord> plain = run(false);
    ASSERT_EQ(plain.size(), 20u);
    EXPECT_EQ(gametest::ScenarioDriver::FirstDivergence(plain, run(true)), "");
}

} // namespace
