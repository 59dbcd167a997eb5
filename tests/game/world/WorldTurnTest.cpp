/*
 * Runs whole game turns and checks which steps happen, in which order, and how pause, game over,
 * the time limit or a leaving player changes them. The WorldTurn fixture gives a ScenarioDriver a
 * TurnWorld and connects recording doubles for the engine, the sound and the player interface. The
 * doubles and the world write to one Journal, so events from different sources can be compared by
 * their position in it. Commands are queued for a turn number, the first turn being 1, and reach
 * the world's handlers through the table built in SetUp.
 */
#include "game/world/World.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/TestWorld.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ActionPoint.h"
#include "library/Settings.h"

using gametest::Journal;
using gametest::RecordingEngine;
using gametest::RecordingPlayerInterface;
using gametest::RecordingSound;
using gametest::ScenarioDriver;
using gametest::SoundSystemGuard;
using gametest::TestWorld;

namespace {

// The entry of the shared StateTable that the fixture turns into a fighting state; SetUp saves its
// old content and TearDown puts it back.
constexpr int32_t kFightState = 50;

// A test world with two command handlers: one that records itself in the
// journal, one that makes its player leave the game.
class TurnWorld : public TestWorld {
public:
    int32_t Record(const PlayerCommand& command)
    {
        if (journal)
            journal->Add("world command " + std::to_string(command.Type));
        ++commandsRun;
        return 1;
    }
    int32_t Leave(const PlayerCommand& command)
    {
        // Param1 is passed on as the second argument. The tests send 1 with the local player and 0
        // with another one, and the outcomes differ.
        RemovePlayerFromGame(command, command.Param1);
        return 1;
    }
    Journal* journal = nullptr;
    int32_t commandsRun = 0;
};

// The casts turn members of TurnWorld into handlers of its base class, which is valid only while
// the world that runs them really is a TurnWorld. The row with type 0 and no handler closes the
// table.
const WorldCommandEntry kTurnCommands[] = {
    {1, static_cast<WorldCommandHandler>(&TurnWorld::Leave)},
    {47, static_cast<WorldCommandHandler>(&TurnWorld::Record)},
    {0, nullptr},
};

PlayerCommand Command(int32_t type, uint16_t player, int32_t param1 = 0)
{
    PlayerCommand command;
    command.Type = type;
    command.Player = player;
    command.Param1 = param1;
    return command;
}

class WorldTurn : public ::testing::Test {
protected:
    explicit WorldTurn(int32_t gameMode = 1, int32_t frontEnd = 0)
    {
        ScenarioDriver::Options options;
        options.GameMode = gameMode;
        options.FrontEndActive = frontEnd;
        auto made = std::make_unique<TurnWorld>();
        // The driver takes ownership of the world below, so this plain pointer is kept for the
        // tests. It is valid until TearDown resets the driver.
        world = made.get();
        world->journal = &journal;
        options.World = std::move(made);
        driver = std::make_unique<ScenarioDriver>(std::move(options));
    }
    void SetUp() override
    {
        savedState = StateTable[kFightState];
        StateTable[kFightState].GroupId = kStateGroupFighting;
        driver->Manager().Engine = &engine;
        driver->Manager().PlayerInterface = &ui;
        ASSERT_TRUE(driver->Attach());
        world->BuildCommandTable(kTurnCommands);
        // The numbers matter: when the time limit runs out in a skirmish, players 1 and 2 keep
        // playing while 3 and 4 lose.
        hero = driver->CreatePlayer(1);
        neutral = driver->CreatePlayer(2);
        local = driver->CreatePlayer(3);
        other = driver->CreatePlayer(4);
        driver->SetLocalPlayer(local);
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        // StartFight creates creatures of type 1, so the type has to exist before any test calls
        // it.
        world->AddCreatureType(1, 100);
    }
    void TearDown() override
    {
        // The driver and its world go first, while the doubles they point to and the changed state
        // entry are still in place.
        driver.reset();
        StateTable[kFightState] = savedState;
    }
    // Puts two creatures of different owners on the same spot, in the fighting state and aiming at
    // each other. No battle exists yet when this returns; one forms at the end of the next turn.
    void StartFight()
    {
        CCreature* a = nullptr;
        CCreature* b = nullptr;
        world->Things.NewCreature(1, other, CFixedVector{4096, 4096, 0}, &a);
        world->Things.NewCreature(1, hero, CFixedVector{4096, 4096, 0}, &b);
        a->State.CurrentState = b->State.CurrentState = kFightState;
        a->AttackTarget = b->TagId;
        b->AttackTarget = a->TagId;
    }
    CPlayer* Player(uint16_t tag) { return world->GetPlayer(tag); }

    // Declared before the doubles because they take its address. Members are destroyed in reverse
    // order, so it also outlives them.
    Journal journal;
    TurnWorld* world = nullptr;
    RecordingSound sound{&journal};
    SoundSystemGuard soundGuard{&sound};
    RecordingEngine engine{&journal};
    RecordingPlayerInterface ui{&journal};
    std::unique_ptr<ScenarioDriver> driver;
    StateDescriptor savedState;
    uint16_t hero = 0, neutral = 0, local = 0, other = 0;
};

// Game mode 2, in which running out of time makes players lose; the fixture's usual mode 1 only
// marks the time as up.
class SkirmishTurn : public WorldTurn {
protected:
    SkirmishTurn() : WorldTurn(2) {}
};

class FrontEndTurn : public WorldTurn {
protected:
    FrontEndTurn() : WorldTurn(5, 1) {}
};

} // namespace

TEST_F(WorldTurn, StepsRunInTheirOrder)
{
    world->Map.Open(world, 16, 16);
    CActionPoint* point = nullptr;
    world->Things.CreateActionPoint(1, 2, 2, 3, 3, &point);
    // A count of 1 runs out in the very next turn, so that turn sends the area notice.
    world->SetTimedArea(1, 1);
    world->AddTremor(8 * 4096, 8 * 4096, 50, 4096);
    StartFight();
    GetGlobalVariables()->BattleMusicLow = 1;
    GetGlobalVariables()->BattleMusicMiddle = 10000;
    GetGlobalVariables()->BattleMusicHigh = 20000;
    driver->AddCommand(1, Command(47, local));
    // Drops what the setup above has logged, so the positions found below belong to this turn
    // alone.
    journal.events.clear();
    driver->RunTurn();
    const int32_t command = journal.IndexOf("world command 47");
    const int32_t area = journal.IndexOf("notice 6");
    const int32_t dust = journal.IndexOf("effect 43");
    const int32_t shake = journal.IndexOf("sample 748");
    // A missing event has position -1. With the command known to be present, the chain of
    // smaller-than checks also proves that the other three events took place.
    ASSERT_GE(command, 0);
    EXPECT_LT(command, area) << "the commands run before the timed areas count down";
    EXPECT_LT(area, dust) << "the level events come after the managers";
    EXPECT_LT(dust, shake);
    EXPECT_EQ(journal.IndexOf("music 257"), -1) << "the battle forms at the end of this turn";
    journal.events.clear();
    driver->RunTurn();
    EXPECT_LT(journal.IndexOf("sample 748"), journal.IndexOf("music 257")) << "tremors before battles";
}

TEST_F(WorldTurn, GameOverRunsOnlyTheCommands)
{
    CActionPoint* point = nullptr;
    world->Things.CreateActionPoint(1, 2, 2, 3, 3, &point);
    world->SetTimedArea(1, 1);
    world->LevelTimeLimit = 5;
    // Set before the turn starts. The queued command still runs and the player still counts as in
    // the game, but both countdowns keep their values.
    world->SetGameOver(1);
    driver->AddCommand(1, Command(47, local));
    EXPECT_EQ(driver->RunTurn().StillInGame, 1);
    EXPECT_EQ(world->commandsRun, 1);
    EXPECT_EQ(world->TimedAreaCounters[0], 1) << "timed areas do not count down";
    EXPECT_EQ(world->LevelTimeLimit, 5);
    EXPECT_TRUE(engine.messages.empty());
}

TEST_F(WorldTurn, WhilePausedTimedAreasStillCountDownAndNothingElseRuns)
{
    CActionPoint* point = nullptr;
    world->Things.CreateActionPoint(1, 2, 2, 3, 3, &point);
    world->SetTimedArea(1, 2);
    world->LevelTimeLimit = 5;
    driver->Manager().SetPaused(1);
    // The command is queued for the turn at which the game stands still, so both paused runs read
    // the same packet and the handler runs twice.
    const uint32_t turn = driver->Manager().GameTurn;
    driver->AddCommand(turn, Command(47, local));
    driver->Run(2);
    EXPECT_EQ(driver->Manager().GameTurn, turn) << "a paused game does not advance its turn";
    EXPECT_EQ(world->commandsRun, 2) << "the packet of the paused turn runs each time";
    // The area was set to 2 and each paused run took one off, so it ended in the second run with a
    // single notice.
    EXPECT_EQ(world->IsTimedAreaActive(0), 0);
    ASSERT_EQ(engine.messages.size(), 1u);
    EXPECT_EQ(engine.messages[0].Id, kMessageAreaChanged);
    EXPECT_EQ(world->LevelTimeLimit, 5);
    driver->Manager().SetPaused(0);
    driver->RunTurn();
    EXPECT_EQ(world->LevelTimeLimit, 4);
}

TEST_F(SkirmishTurn, TimeLimitEndsTheGameForTheUmbrexPlayersOnce)
{
    world->LevelTimeLimit = 1;
    driver->RunTurn();
    EXPECT_EQ(world->LevelTimeLimit, 0);
    EXPECT_EQ(world->IsLevelTimeUp(), 1);
    EXPECT_EQ(Player(local)->Status, kPlayerStatusLost);
    EXPECT_EQ(Player(other)->Status, kPlayerStatusLost);
    EXPECT_EQ(Player(hero)->Status, kPlayerStatusPlaying);
    EXPECT_EQ(Player(neutral)->Status, kPlayerStatusPlaying);
    // Put back by hand so that a second ending would show. The limit also has to stay at 0 and not
    // go on to -1.
    Player(local)->Status = kPlayerStatusPlaying;
    driver->Run(3);
    EXPECT_EQ(Player(local)->Status, kPlayerStatusPlaying) << "the next turns do not repeat it";
    EXPECT_EQ(world->LevelTimeLimit, 0);
}

TEST_F(WorldTurn, TimeLimitOutsideSkirmishAndMultiplayerOnlySetsTheBit)
{
    world->LevelTimeLimit = 1;
    driver->RunTurn();
    EXPECT_EQ(world->IsLevelTimeUp(), 1);
    EXPECT_EQ(Player(local)->Status, kPlayerStatusPlaying);
}

TEST_F(WorldTurn, TheSmallestTimeLimitWrapsInsteadOfOverflowing)
{
    // A saved game's or a trigger's value: counted down as 32-bit turns.
    world->LevelTimeLimit = INT32_MIN;
    driver->RunTurn();
    EXPECT_EQ(world->LevelTimeLimit, INT32_MAX);
    EXPECT_EQ(world->IsLevelTimeUp(), 0);
}

TEST_F(FrontEndTurn, TheFrontEndSceneRunsItsTurns)
{
    world->LevelTimeLimit = 3;
    driver->Run(2);
    EXPECT_EQ(world->LevelTimeLimit, 1);
    EXPECT_EQ(ui.textWindows, 0) << "the text window belongs to single levels";
}

TEST_F(WorldTurn, TheLocalPlayerLeavingEndsTheGameAfterTheTurn)
{
    // Both commands are in the packet of turn 2, the leaving one first. Turn 1 therefore passes
    // normally, and the recorder shows whether the packet is read to its end.
    driver->AddCommand(2, Command(1, local, 1));
    driver->AddCommand(2, Command(47, local));
    // The settings are shared, so the flag is cleared first; the 1 found later then comes from
    // this run.
    GetSettings().Game.ExitRequested = 0;
    const auto& records = driver->Run(10);
    ASSERT_EQ(records.size(), 2u) << "the driver stops when the local player left";
    EXPECT_EQ(records[0].StillInGame, 1);
    EXPECT_EQ(records[1].StillInGame, 0);
    EXPECT_EQ(world->commandsRun, 1) << "the rest of the packet still runs";
    EXPECT_EQ(world->IsGameOver(), 1);
    EXPECT_NE(Player(local)->PlayerFlags & kPlayerFlagLeftGame, 0u);
    EXPECT_EQ(Player(local)->PlayerFlags & kPlayerFlagActive, 0u);
    EXPECT_EQ(GetSettings().Game.ExitRequested, 1) << "the quit flag";
    // Every other player hears of it.
    int32_t notices = 0;
    for (int32_t i = 0; i < world->MessageQueue.GetCount(); ++i) {
        const PlayerMessage* m = world->MessageQueue.GetMessage(i);
        EXPECT_EQ(m->MessageId, 85);
        EXPECT_EQ(m->Data1, local);
        EXPECT_NE(m->PlayerId, local);
        ++notices;
    }
    // Four players less the one who left: each message goes to another player and carries the
    // leaver's tag in Data1.
    EXPECT_EQ(notices, 3);
}

TEST_F(WorldTurn, AnotherPlayerLeavingDoesNotEndTheGame)
{
    driver->AddCommand(1, Command(1, other, 0));
    EXPECT_EQ(driver->RunTurn().StillInGame, 1);
    EXPECT_EQ(world->IsGameOver(), 0);
    EXPECT_EQ(Player(other)->PlayerFlags & kPlayerFlagActive, 0u);
    // The player is no longer active, but the flag for having left is set only in the local
    // player's case above.
    EXPECT_EQ(Player(other)->PlayerFlags & kPlayerFlagLeftGame, 0u);
}

TEST_F(WorldTurn, LeavingWithATagThatIsNoLivePlayerChangesNothing)
{
    CActionPoint* point = nullptr;
    world->Things.CreateActionPoint(1, 2, 2, 3, 3, &point);
    // The checksum before and after stands for the state of the world, so a change to it would
    // show without naming each field.
    const uint32_t before = world->ComputeChecksum();
    world->RemovePlayerFromGame(Command(1, point->TagId), 1);
    world->RemovePlayerFromGame(Command(1, 0), 1);
    world->RemovePlayerFromGame(Command(1, 4000), 1);
    EXPECT_EQ(world->ComputeChecksum(), before);
    EXPECT_EQ(world->MessageQueue.GetCount(), 0);
}

TEST_F(WorldTurn, WithoutALiveLocalPlayerTheGameGoesOn)
{
    CActionPoint* point = nullptr;
    world->Things.CreateActionPoint(1, 2, 2, 3, 3, &point);
    // No tag at all, the tag of a live thing that is not a player, and a tag nothing was given:
    // none of them may end the game.
    for (uint16_t tag : {uint16_t(0), point->TagId, uint16_t(3000)}) {
        driver->SetLocalPlayer(tag);
        EXPECT_EQ(driver->RunTurn().StillInGame, 1) << tag;
    }
}

TEST_F(WorldTurn, TextWindowOpensOnceAtTurnTwoOfASingleLevel)
{
    driver->RunTurn();
    EXPECT_EQ(ui.textWindows, 0);
    // Pausing holds the counter at turn 2, so the condition for opening the window is met again
    // and again. A check of the turn number alone would open it three times.
    driver->Manager().SetPaused(1);
    driver->Run(3);  // turn 2 three times
    EXPECT_EQ(ui.textWindows, 1);
    driver->Manager().SetPaused(0);
    driver->Run(3);
    EXPECT_EQ(ui.textWindows, 1);
}

TEST_F(WorldTurn, DiagnosticLinesWithinTheirWindow)
{
    CSettings& settings = GetSettings();
    settings.TraceTurns = 1;
    settings.TraceFirstTurn = 2;
    // First and last turn are both inside the window, so 2 to 2 logs exactly one of the three
    // turns.
    settings.TraceLastTurn = 2;
    driver->Run(3);
    // Switched off again before the checks, because the settings are shared with later tests.
    settings.TraceTurns = 0;
    settings.TraceFirstTurn = 0;
    settings.TraceLastTurn = 0;
    const std::string log = driver->Environment().ReadMessageLog();
    EXPECT_EQ(log.find("**** GameTurn 1 ****"), std::string::npos);
    EXPECT_NE(log.find("**** GameTurn 2 ****\n"), std::string::npos);
    EXPECT_EQ(log.find("**** GameTurn 3 ****"), std::string::npos);
    // Compared only as far as "PM ", so the value that follows is left open.
    EXPECT_NE(log.find("Checksums: Exe 0, Level 0, Data 0, TM 1c8, Map 0, RM 1, PM "), std::string::npos);
}
