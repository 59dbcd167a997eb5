// The scenario driver running games through the game manager: one turn a
// frame, player input reaching the turn of its frame, the engine and the
// interface attached in the game component's order, recording and
// playback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameManagerDoubles.h"
#include "GameManagerScenario.h"
#include "fixtures/RecordingWriter.h"
#include "fixtures/TempDir.h"
#include "fixtures/TurnPacketWriter.h"
#include "game/support/ScenarioDriver.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;
using looptest::Command;

namespace {

// A fixture world that notes the turn in which each score command ran.
class NotingWorld : public looptest::ScenarioWorld {
public:
    int32_t ProcessGameTurn(const TurnPacket& packet) override
    {
        for (int32_t i = 0; i < packet.CommandCount && i < kTurnPacketMaxCommands; ++i)
            if (packet.Commands[i].Type == looptest::kScenarioScore)
                scored.push_back({GetGameTurn(), packet.Commands[i].Param1});
        return ScenarioWorld::ProcessGameTurn(packet);
    }
    struct Scored {
        uint32_t turn;
        int32_t amount;
        bool operator==(const Scored&) const = default;
    };
    std::vector<Scored> scored;
};

ScenarioDriver::Options NotingOptions(NotingWorld** world)
{
    ScenarioDriver::Options options = looptest::ScenarioOptions();
    auto made = std::make_unique<NotingWorld>();
    *world = made.get();
    options.World = std::move(made);
    return options;
}

} // namespace

TEST(GameManagerDriver, EachFrameRunsOneTurnAndInputReachesTheTurnOfItsFrame)
{
    NotingWorld* world = nullptr;
    ScenarioDriver driver(NotingOptions(&world));
    ASSERT_TRUE(driver.StartGame(looptest::BuildScenarioWorld));
    driver.AddInput(1, Command(looptest::kScenarioScore, 5));
    driver.AddInput(4, Command(looptest::kScenarioScore, 7));
    driver.AddInput(4, Command(2, 1));  // the world does not take it: dropped
    driver.AddInput(6, Command(46, 2));  // half speed: still one turn a frame
    const std::vector<TurnRecord>& records = driver.RunFrames(10);
    ASSERT_EQ(records.size(), 10u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Turn, uint32_t(i + 1));
        EXPECT_EQ(records[i].StillInGame, 1);
    }
    EXPECT_EQ(world->scored, (std::vector<NotingWorld::Scored>{{1, 5}, {4, 7}}));
    EXPECT_EQ(world->GetLevelScore(), 12);
    EXPECT_EQ(driver.Manager().TurnsPerSecond, 2);
    EXPECT_EQ(driver.TurnSource().Commands().Count(), 0);
}

TEST(GameManagerDriver, TheGameAttachesInTheGameComponentsOrderAndDetachesInReverse)
{
    looptest::Journal journal;
    looptest::FrameEngine engine(&journal);
    looptest::FrameInterface ui(&journal);
    looptest::FrameSound sound(&journal);
    looptest::FrameSpeech speech(&journal);
    looptest::SoundAndSpeechGuard guard(&sound, &speech);
    {
        ScenarioDriver driver(looptest::ScenarioOptions());
        driver.SetEngine(&engine);
        driver.SetPlayerInterface(&ui);
        ASSERT_TRUE(driver.StartGame(looptest::BuildScenarioWorld));
        const uint16_t local = driver.World().GetLocalPlayerId();
        EXPECT_EQ(journal.IndexOf("engine attach"), 0);
        EXPECT_EQ(journal.IndexOf("interface attach " + std::to_string(local)), int32_t(journal.events.size()) - 1);
        EXPECT_EQ(driver.RunFrame(), 1);
        EXPECT_NE(journal.IndexOf("draw"), -1);
        journal.events.clear();
        driver.EndGame();
        // The world's map-closed notice still reaches the engine: the world
        // goes before the engine.
        EXPECT_EQ(journal.events, (std::vector<std::string>{"interface detach", "notice 2", "engine detach"}));
        EXPECT_EQ(driver.RunFrame(), 0) << "no game";
    }
}

// A recording without commands is 68 bytes and 29 a turn; played back it
// replaces the live packets and ends at its quit turn.
TEST(GameManagerDriver, RecordsAndPlaysBack)
{
    ScenarioDriver recording(looptest::ScenarioOptions());
    ASSERT_TRUE(recording.RecordTo("quiet"));
    ASSERT_TRUE(recording.StartGame(looptest::BuildScenarioWorld));
    recording.RunFrames(12);
    recording.EndGame();
    std::string bytes;
    ASSERT_TRUE(fixtures::ReadFileBytes(recording.Environment().Folder() + "PacketRecord/quiet.sav", bytes));
    EXPECT_EQ(bytes.size(), 68u + 12u * 29u);
    EXPECT_EQ(bytes.substr(0, 13), std::string("LoopScenario\0", 13)) << "the header names the level";

    NotingWorld* world = nullptr;
    ScenarioDriver playback(NotingOptions(&world));
    fixtures::RecordingWriter writer("LoopScenario");
    for (uint32_t turn = 1; turn <= 8; ++turn)
        writer.AddTurn(fixtures::MakePacket(turn + 1, {Command(looptest::kScenarioScore, int32_t(turn))}));
    std::filesystem::create_directories(playback.Environment().Folder() + "PacketRecord");
    ASSERT_TRUE(writer.WriteTo(playback.Environment().Folder() + "PacketRecord/scored.sav"));
    ASSERT_TRUE(playback.PlayBack("scored", 6));
    playback.AddInput(2, Command(looptest::kScenarioScore, 100));  // replaced by the recorded packet
    ASSERT_TRUE(playback.StartGame(looptest::BuildScenarioWorld));
    const std::vector<TurnRecord>& records = playback.RunFrames(20);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records.back().StillInGame, 0) << "the quit turn ended the game";
    EXPECT_EQ(world->GetLevelScore(), 1 + 2 + 3 + 4 + 5 + 6);
}

TEST(GameManagerDriver, AScriptedListWrittenAsARecordingRunsRecordByRecord)
{
    NotingWorld* world = nullptr;
    ScenarioDriver driver(NotingOptions(&world));
    driver.AddCommand(1, Command(92, 1));  // pause: the game turn stays at 2
    driver.AddCommand(2, Command(looptest::kScenarioScore, 3));
    driver.AddCommand(3, Command(92, 0));
    driver.AddCommand(4, Command(looptest::kScenarioScore, 4));
    TurnPacket damaged;
    damaged.CommandCount = 17;
    driver.SetPacket(9, damaged);
    EXPECT_FALSE(driver.WriteScriptAsRecording("damaged", 9)) << "a packet of 17 commands cannot be stored";
    ASSERT_TRUE(driver.WriteScriptAsRecording("script", 5));
    ASSERT_TRUE(driver.PlayBack("script"));
    ASSERT_TRUE(driver.StartGame(looptest::BuildScenarioWorld));
    const std::vector<TurnRecord>& records = driver.RunFrames(5);
    std::vector<uint32_t> turns;
    for (const TurnRecord& record : records)
        turns.push_back(record.Turn);
    EXPECT_EQ(turns, (std::vector<uint32_t>{1, 2, 2, 2, 3}));
    // The turn that resumes counts on from the turn the pause began in.
    EXPECT_EQ(world->scored, (std::vector<NotingWorld::Scored>{{2, 3}, {2, 4}}));
}
