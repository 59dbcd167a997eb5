// Sample1 played as a game: started through StartLevel and the game
// manager, given real commands as player input (digs, a possession, slaps,
// a spell, speed changes, a pause) and recorded; the recording played back
// through the same path gives the same seed, checksum and world-log hash
// on every turn, and no out-of-sync report. The recording's bytes and the
// game's records are golden.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/TempDir.h"
#include "game/creatures/Creature.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

constexpr int32_t kFrames = 240;

PlayerCommand Input(int32_t type, uint16_t player, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
{
    PlayerCommand command;
    command.Type = type;
    command.Player = player;
    command.Param1 = p1;
    command.Param2 = p2;
    command.Param3 = p3;
    return command;
}

int32_t PackedTile(int32_t x, int32_t y)
{
    return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}

bool ReportsOutOfSync(const std::string& log)
{
    return log.find("Out Of Sync") != std::string::npos || log.find("Need To Resync") != std::string::npos;
}

uint16_t FirstCreatureOf(CWorld& world, uint16_t player, uint8_t type)
{
    uint16_t found = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        const CCreature* c = static_cast<const CCreature*>(thing);
        if (found == 0 && c->PlayerId == player && c->TypeId == type)
            found = c->TagId;
    });
    return found;
}

// The player's input, frame by frame.
void AddCommands(ScenarioDriver& driver)
{
    CWorld& world = driver.World();
    const uint16_t local = world.GetLocalPlayerId();
    const uint16_t worker = FirstCreatureOf(world, local, tools::kSampleWorker);
    const uint16_t brawler = FirstCreatureOf(world, local, tools::kSampleBrawler);
    driver.AddInput(3, Input(40, local, PackedTile(14, 6), PackedTile(16, 8)));   // dig an area
    driver.AddInput(5, Input(42, local, PackedTile(15, 12), 1));                  // and a connected one
    driver.AddInput(20, Input(62, local, worker));                                // slap the worker
    driver.AddInput(24, Input(62, local, brawler));                               // and the brawler
    driver.AddInput(30, Input(55, local, 1, brawler));                            // a spell on the brawler
    driver.AddInput(40, Input(46, local, 8));                                     // game speed 8
    driver.AddInput(60, Input(92, local, 1));                                     // pause
    driver.AddInput(70, Input(92, local, 0));                                     // and go on
    driver.AddInput(80, Input(20, local, brawler, 1));                            // possess the brawler
    driver.AddInput(90, Input(25, local, 10 * 4096 + 2048, 10 * 4096 + 2048));    // walk it
    driver.AddInput(120, Input(21, local));                                       // end the possession
    driver.AddInput(130, Input(45, local, -4));                                   // slower
    driver.AddInput(150, Input(41, local, PackedTile(14, 6), PackedTile(15, 7))); // undo part of the dig
}

uint64_t Hash(const std::string& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        hash ^= uint8_t(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

TEST(SamplePlayback, ASample1GameWithCommandsPlaysBackIdenticallyThroughStartLevel)
{
    std::vector<TurnRecord> live, played;
    std::string recording;
    {
        ScenarioDriver driver;
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
        ASSERT_TRUE(driver.RecordTo("sample"));
        ASSERT_TRUE(driver.StartLevel(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
        AddCommands(driver);
        live = driver.RunFrames(kFrames);
        driver.EndGame();
        EXPECT_FALSE(ReportsOutOfSync(driver.Environment().ReadMessageLog()));
        ASSERT_TRUE(fixtures::ReadFileBytes(driver.Environment().Folder() + "PacketRecord/sample.sav", recording));
    }
    {
        ScenarioDriver playback;
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(playback.Environment().Folder()));
        std::filesystem::create_directories(playback.Environment().Folder() + "PacketRecord");
        ASSERT_TRUE(fixtures::WriteFileBytes(playback.Environment().Folder() + "PacketRecord/sample.sav",
                                             recording.data(), recording.size()));
        ASSERT_TRUE(playback.PlayBack("sample"));
        ASSERT_TRUE(playback.StartLevel()) << playback.Environment().ReadMessageLog();
        played = playback.RunFrames(kFrames);
        EXPECT_FALSE(ReportsOutOfSync(playback.Environment().ReadMessageLog()))
            << "the replay departs from the recorded game";
    }
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(ScenarioDriver::FirstDivergence(live, played), "");
    // The commands change the game: without them it runs otherwise.
    {
        ScenarioDriver quiet;
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(quiet.Environment().Folder()));
        ASSERT_TRUE(quiet.StartLevel(tools::kSampleLevelName));
        EXPECT_NE(ScenarioDriver::FirstDivergence(live, quiet.RunFrames(kFrames)), "");
    }
    // Golden values: the game's records and the recording's bytes (its
    // header, and every turn's packet with the sender's seed and checksum).
    ASSERT_EQ(live.size(), size_t(kFrames));
    EXPECT_EQ(live.back().Seed, 1312519640u);
    EXPECT_EQ(live.back().Checksum, 3471526734u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(live), 1361209523636925165ull);
    EXPECT_EQ(recording.size(), 7262u);
    EXPECT_EQ(Hash(recording), 7543307236934551962ull);
}

// The speed commands as player input: each keeps the game within 2 to 16
// turns a second, whatever it asks, and a change is summed from the speed
// the game has. The game speed paces the turns in real time (and a
// network game's resync saves); no world value reads it, so the records
// above do not show it.
TEST(SamplePlayback, SpeedCommandsKeepTheGameWithinTwoToSixteenTurnsASecond)
{
    ScenarioDriver driver;
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.StartLevel(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
    const uint16_t local = driver.World().GetLocalPlayerId();
    const struct {
        PlayerCommand command;
        int32_t speed;   // turns a second after the command's turn
    } steps[] = {
        {Input(46, local, 40), 16},  {Input(45, local, -1), 15}, {Input(45, local, 3), 16},
        {Input(46, local, 13), 13},  {Input(45, local, -100), 2}, {Input(46, local, -5), 2},
        {Input(45, local, 10), 12},
    };
    int32_t frame = 1;
    for (const auto& step : steps) {
        driver.AddInput(frame, step.command);
        driver.RunFrame();
        EXPECT_EQ(driver.Manager().TurnsPerSecond, step.speed) << "frame " << frame;
        ++frame;
    }
}
