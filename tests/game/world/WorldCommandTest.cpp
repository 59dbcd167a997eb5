/*
 * Checks how a world finds and runs the handler for a player command. The fixture attaches a
 * CommandWorld through the driver, then replaces its command table with a small test list whose
 * handlers note each type they get. Commands arrive either straight through ExecuteCommand or in a
 * TurnPacket that the driver runs as a turn. The last test builds the table from the game's own
 * list instead.
 */
#include "game/world/World.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"

using gametest::Journal;
using gametest::RecordingEngine;
using gametest::ScenarioDriver;

namespace {

// A world with a few command handlers that record the commands they run.
class CommandWorld : public CWorld {
public:
    // Answers 5, neither 0 nor 1, so a test can see that ExecuteCommand passes on the handler's
    // own value.
    int32_t Record(const PlayerCommand& command)
    {
        seen.push_back(command.Type);
        if (journal)
            journal->Add("world command " + std::to_string(command.Type));
        return 5;
    }
    // Notes the type before refusing, which tells a refusal apart from a command that reached no
    // handler; both answer 0.
    int32_t Refuse(const PlayerCommand& command)
    {
        seen.push_back(command.Type);
        return 0;
    }
    std::vector<int32_t> seen;
    Journal* journal = nullptr;
};

// Turns a CommandWorld member into the CWorld member type the table holds. Calling the result is
// valid only on an object that really is a CommandWorld.
int32_t (CWorld::*Handler(int32_t (CommandWorld::*member)(const PlayerCommand&)))(const PlayerCommand&)
{
    return static_cast<WorldCommandHandler>(member);
}

const WorldCommandEntry kTestCommands[] = {
    {1, Handler(&CommandWorld::Record)},
    {47, Handler(&CommandWorld::Record)},
    {137, Handler(&CommandWorld::Refuse)},
    {138, Handler(&CommandWorld::Record)},   // outside the table: skipped
    {-4, Handler(&CommandWorld::Record)},    // outside the table: skipped
    {0, nullptr},
};

PlayerCommand Command(int32_t type)
{
    PlayerCommand command;
    command.Type = type;
    return command;
}

class WorldCommands : public ::testing::Test {
protected:
    WorldCommands()
    {
        ScenarioDriver::Options options;
        auto made = std::make_unique<CommandWorld>();
        // Taken before the move: the driver owns the world from then on, and this pointer is good
        // only as long as the driver.
        world = made.get();
        options.World = std::move(made);
        driver = std::make_unique<ScenarioDriver>(std::move(options));
    }
    void SetUp() override
    {
        driver->Manager().Engine = &engine;
        ASSERT_TRUE(driver->Attach());
        // Comes after the attach so that the test entries are the ones left in the table.
        world->BuildCommandTable(kTestCommands);
    }
    void TearDown() override
    {
        driver.reset();
    }
    CommandWorld* world = nullptr;
    RecordingEngine engine;
    std::unique_ptr<ScenarioDriver> driver;
};

} // namespace

TEST_F(WorldCommands, HandlesCommandKnowsTheTableAndTheOutOfSyncMarker)
{
    for (int32_t type = -5; type < 300; ++type) {
        // 117 has no entry in the test list and is still answered 1, while the listed 138 and -4
        // are answered 0.
        int32_t expected = (type == 1 || type == 47 || type == 137 || type == 117) ? 1 : 0;
        EXPECT_EQ(world->HandlesCommand(type), expected) << type;
    }
}

TEST_F(WorldCommands, ExecuteCommandAsksTheEngineFirstAndAnswersTheHandler)
{
    Journal journal;
    world->journal = &journal;
    RecordingEngine journalled(&journal);
    journalled.claimType = 47;
    driver->Manager().Engine = &journalled;
    EXPECT_EQ(world->ExecuteCommand(Command(47)), 5);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"engine command 47", "world command 47"}));
    EXPECT_EQ(world->ExecuteCommand(Command(137)), 0) << "the handler's refusal is passed on";
    journalled.claimType = 4;
    EXPECT_EQ(world->ExecuteCommand(Command(4)), 0) << "claimed by the engine, no world handler";
    EXPECT_EQ(journalled.claimedCommands, (std::vector<int32_t>{47, 4}));
    EXPECT_EQ(world->ExecuteCommand(Command(200)), 0);
    EXPECT_EQ(world->ExecuteCommand(Command(-1)), 0);
    // The journalled engine dies with this test, before TearDown destroys the driver, so the
    // manager must not keep pointing at it.
    driver->Manager().Engine = &engine;
}

TEST_F(WorldCommands, PacketRunsHandledCommandsInOrderAndSkipsTheRest)
{
    TurnPacket packet;
    const int32_t types[] = {47, 200, 117, 2, -3, 1, 137};
    for (int32_t type : types)
        packet.Commands[packet.CommandCount++] = Command(type);
    driver->SetPacket(1, packet);
    driver->RunTurn();
    // 137 is noted although it refuses; 117 counts as handled but has no recording entry.
    EXPECT_EQ(world->seen, (std::vector<int32_t>{47, 1, 137}));
}

TEST_F(WorldCommands, ACountAbove16RunsOnlyTheCommandsAPacketHolds)
{
    TurnPacket packet;
    for (auto& command : packet.Commands)
        command = Command(1);
    // The loop above filled every slot, so 16 runs from a count of 255 show the limit at work.
    packet.CommandCount = 255;
    driver->SetPacket(1, packet);
    driver->RunTurn();
    EXPECT_EQ(world->seen.size(), 16u);
}

TEST_F(WorldCommands, AnEmptyPacketStillRunsTheTurn)
{
    world->LevelTimeLimit = 3;
    TurnPacket packet;
    driver->SetPacket(1, packet);
    driver->RunTurn();
    EXPECT_EQ(world->LevelTimeLimit, 2);
}

TEST_F(WorldCommands, AttachCopiesTheStaticListsAndTheLevelVariablesDispatchByTheirTable)
{
    world->BuildCommandTable(WorldCommandList);
    for (int32_t type = 0; type < kWorldCommandCount; ++type) {
        bool listed = false;
        // Type 0 ends the list, so slot 0 is expected to stay empty.
        for (const WorldCommandEntry* e = WorldCommandList; e->Type != 0; ++e)
            listed = listed || e->Type == type;
        EXPECT_EQ(world->CommandTable[type] != nullptr, listed) << type;
    }
    LevelVariableRecord record;
    record.Id = 500;
    world->OnLevelVariable(record);  // outside the table: ignored
    record.Id = -1;
    world->OnLevelVariable(record);
}
