// The computer player's turn: the budget and the draws of each step, the
// task machine's own rules (the pause, an unknown task, the time-out), the
// countdowns, the event ring, the message reactions and the untagging of
// gold tasks while the commands remove them from the list being walked.
#include "game/players/ComputerPlayer.h"

#include <gtest/gtest.h>

#include <functional>

#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/GlobalVariables.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/Settings.h"

namespace cpturn {

constexpr uint8_t kGold = 40;   // diggable rock with a special value

// One step of the linear congruential generator behind world->GameSeed, done in unsigned 32-bit
// arithmetic so that it wraps modulo 2^32. Seed 1 gives 1664525 + 1013904223 = 1015568748. The
// constants have to match the world's generator, or the draw counts below no longer mean anything.
uint32_t NextSeed(uint32_t seed)
{
    return seed * 1664525u + 1013904223u;
}

// Recovers the number of draws from the seed alone, by replaying the generator from the old seed
// until it meets the new one. An untouched seed gives 0; -1 means the new seed was not met within
// 64 steps, as when the code under test set it in some other way.
int32_t DrawsBetween(uint32_t before, uint32_t after)
{
    for (int32_t n = 0; n <= 64; ++n) {
        if (before == after)
            return n;
        before = NextSeed(before);
    }
    return -1;
}

// Several steps of a turn leave no trace but the random numbers they take, so these tests use the
// number of draws as evidence of which steps ran.
class ComputerPlayerTurn : public commandtest::CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        ASSERT_EQ(world->MessageQueue.Init(world.get()), 1);
        world->LevelOptionByte |= 0x02;
        // At 4 ticks a second the 1680 ticks around which the time-out cases turn are 420 seconds
        // of play.
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        DefineTerrain(kGold, kTerrainSolid | kTerrainDiggable, 500, 500).SpecialValue = 1024;
        OpenGrid(20, 16);
        FillRect(0, 0, 19, 15, maptest::kRock);
        Local().TurnComputerPlayerOn();
        // Set last, so that nothing drawn during the setup can shift the sequence a test starts
        // from.
        world->GameSeed = 4242;
    }
    ComputerPlayer& Cp() { return *Local().ComputerPlayer; }
    int32_t Draws(const std::function<void()>& call)
    {
        const uint32_t before = world->GameSeed;
        call();
        return DrawsBetween(before, world->GameSeed);
    }
    // A message for the local player with the given id and data (made as
    // a plain message, then given its id, so no table rule merges it).
    PlayerMessage* Message(int32_t id, int32_t data1 = 0, int32_t data2 = 0)
    {
        // The pointer leads to the queue's own entry: the turn reads what is written here, and the
        // tests read the turn's flags back through it. A null is reported with EXPECT because
        // gtest's ASSERT macros cannot be used in a function that returns a value.
        PlayerMessage* m = world->MessageQueue.AddMessage(2, local, 0, 0, 1);
        EXPECT_NE(m, nullptr);
        if (m) {
            m->MessageId = id;
            m->Data1 = data1;
            m->Data2 = data2;
        }
        return m;
    }
};

// Both ended states leave before the first step: the return value is 0, the task counter is not
// advanced and the seed is not touched.
TEST_F(ComputerPlayerTurn, ALostPlayerDoesNothing)
{
    for (int32_t status : {kPlayerStatusBeaten, kPlayerStatusLost}) {
        Local().Status = status;
        Cp().TaskTimeCounter = 5;
        EXPECT_EQ(Draws([&] { EXPECT_EQ(Cp().ProcessTurn(), 0); }), 0);
        EXPECT_EQ(Cp().TaskTimeCounter, 5);
    }
}

TEST_F(ComputerPlayerTurn, NoBudgetStillCountsDownAndMakesTheTwoDraws)
{
    // TendancySpeed 0: the countdowns and the draws of the steps 10 and 13
    // happen; step 11 draws nothing and the task machine does not run.
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        // Eight seeds show that the count of two does not depend on the values drawn. The counters
        // are set again for each seed because every turn moves them by one.
        world->GameSeed = seed;
        Cp().TendancySpeed = 0;
        Cp().Task = 9;
        Cp().TaskTimeCounter = 0;
        Cp().CannotAttackCounter = 5;
        Cp().CallToArmsCounter = 1;
        Cp().UntagGoldCounter = 3;
        EXPECT_EQ(Draws([&] { EXPECT_EQ(Cp().ProcessTurn(), 1); }), 2) << seed;
        EXPECT_EQ(Cp().Task, 9u) << "the machine did not run";
        EXPECT_EQ(Cp().TaskTimeCounter, 1);
        EXPECT_EQ(Cp().CannotAttackCounter, 4);
        EXPECT_EQ(Cp().CallToArmsCounter, 0);
        EXPECT_EQ(Cp().UntagGoldCounter, 2);
    }
    Cp().CannotAttackCounter = 0;
    Cp().ProcessTurn();
    EXPECT_EQ(Cp().CannotAttackCounter, 0) << "a counter at 0 stays there";
}

TEST_F(ComputerPlayerTurn, WithABudgetStepElevenDrawsToo)
{
    // The speed is left as turning the player on set it; the third draw shows that it gives a
    // budget. Task 8 ends the turn without changing, so the three draws belong to the turn's own
    // steps and not to the task machine.
    Cp().Flags = 0;   // no worker summoning
    Cp().Task = 8;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        world->GameSeed = seed;
        EXPECT_EQ(Draws([&] { Cp().ProcessTurn(); }), 3) << seed;
    }
}

TEST_F(ComputerPlayerTurn, WorkersAreWantedBelowTheLimitsAndARatioOfZeroSetsNoLimitByArea)
{
    struct Case {
        uint8_t ratio;
        int32_t area;
        uint8_t maximum;
        int32_t draws;   // 3 of the turn, 2 more for the summoning point
    };
    // The limit by area is the area divided by the ratio, and the maximum applies beside it. 100 /
    // 50 allows 2 workers, so one is wanted and the summoning point costs two more draws; 0 / 50
    // allows none, and a maximum of 0 forbids them whatever the area. A ratio of 0 has to be
    // tested before the division and then leaves only the maximum in force.
    const Case cases[] = {
        {0, 0, 10, 5},      // no limit by area
        {50, 0, 10, 3},     // 0 / 50 = 0 workers by area
        {50, 100, 10, 5},   // 2 by area
        {50, 100, 0, 3},    // no workers at all
        {1, 1000000, 10, 5},
    };
    Cp().Flags = 0xFFFF;   // as every settings block and preset leave it
    // Step 13 never runs: its creature steps draw on their own.
    Cp().ProbabilityOfMovingCreatureForResearch = 3;
    for (const Case& c : cases) {
        Cp().Task = 8;
        Cp().TilesPerImpRatio = c.ratio;
        Cp().MaximumImps = c.maximum;
        Local().DungeonArea = c.area;
        EXPECT_EQ(Draws([&] { Cp().ProcessTurn(); }), c.draws) << int(c.ratio) << " " << c.area;
    }
}

TEST_F(ComputerPlayerTurn, TheTaskMachinesOwnRules)
{
    struct Case {
        const char* name;
        uint32_t task;
        uint8_t speed;
        uint32_t timesOut;
        int32_t counterBefore;
        uint32_t taskAfter;
        int32_t counterAfter;
    };
    // The first cases have budget to spare, yet tasks 9 and 8 use up the turn at once: 9 stops at
    // the pause, 4, with its counter cleared, and 8 only counts on from 7 to 8. The time-out cases
    // run with speed 0, so the time-out does not need a budget. A task survives the turn that
    // brings its counter to 1680 and is dropped on the next one.
    const Case cases[] = {
        {"task 9 becomes the pause and ends the turn", 9, 3, 0, 7, 4, 0},
        {"task 15 likewise", 15, 1, 0, 7, 4, 0},
        {"the pause falls back to task 0", 4, 1, 0, 7, 0, 0},
        {"task 8 ends the turn", 8, 5, 0, 7, 8, 8},
        {"a task past the time-out is dropped", 8, 0, 1, 1680, 0, 0},
        {"a task at the time-out is kept", 8, 0, 1, 1679, 8, 1680},
        {"without the time-out a task runs on", 8, 0, 0, 100000, 8, 100001},
    };
    for (const Case& c : cases) {
        Cp().Task = c.task;
        // No case is expected to end on 3, so a change that took the next task in place of the
        // pause or of task 0 would show up.
        Cp().NextTask = 3;
        Cp().TendancySpeed = c.speed;
        Cp().TimesOut = c.timesOut;
        Cp().TaskTimeCounter = c.counterBefore;
        Cp().ProcessTurn();
        EXPECT_EQ(Cp().Task, c.taskAfter) << c.name;
        EXPECT_EQ(Cp().TaskTimeCounter, c.counterAfter) << c.name;
    }
}

TEST_F(ComputerPlayerTurn, TheEventRingRespondsToTheHeadEvent)
{
    // Task 9 serves as a probe. Had any budget reached the task machine, 9 would have become 4, so
    // finding 9 afterwards proves that the event used up all three units. The head index moves on
    // from 1 to 2 only when the event is finished.
    Cp().TendancySpeed = 3;
    Cp().Task = 9;
    Cp().EventTask[1] = 1;
    Cp().CurrentEventTask = 1;
    Cp().NumberOfEventTasks = 1;
    Cp().ProcessTurn();
    EXPECT_EQ(Cp().NumberOfEventTasks, 0u) << "the response finished the head event";
    EXPECT_EQ(Cp().CurrentEventTask, 2u);
    EXPECT_EQ(Cp().Task, 9u) << "and spent the budget";
    // Another kind spends the budget and stays.
    Cp().EventTask[2] = 2;
    Cp().NumberOfEventTasks = 1;
    Cp().ProcessTurn();
    EXPECT_EQ(Cp().NumberOfEventTasks, 1u);
    EXPECT_EQ(Cp().Task, 9u);
}

TEST_F(ComputerPlayerTurn, MessagesAreDealtWithAsTheirIdsSay)
{
    // Availability 3 makes a type buildable here, while type 9 with 2 counts as not available: its
    // request is dealt with but sets no room.
    Local().SetRoomAvailability(7, 3);
    Local().SetRoomAvailability(2, 3);
    Local().SetRoomAvailability(9, 2);
    struct Case {
        const char* name;
        int32_t id;
        int32_t data1;
        std::function<void(ComputerPlayer&)> setup;
        int32_t flagged;
        int32_t nextSet;
        int32_t next;
        int32_t fight;
    };
    auto none = [](ComputerPlayer&) {};
    // The expected columns are bit 0 of the message's flags, the room request and the fight flag.
    // In a request, 0x80 added to the type asks for a bigger room, so 0x87 is a bigger room of
    // type 7 and 0x82 one of type 2. A message can act and still stay unflagged: id 47 with the
    // switches off reports the fight but is left in place.
    const Case cases[] = {
        {"13 stays", 13, 0, none, 0, 0, 0, 0},
        {"0 stays", 0, 0, none, 0, 0, 0, 0},
        {"22 stays", 22, 0, none, 0, 0, 0, 0},
        {"26 stays", 26, 0, none, 0, 0, 0, 0},
        {"another id is dealt with", 5, 0, none, 1, 0, 0, 0},
        {"an attack", 1, 0, none, 1, 0, 0, 1},
        {"a wall attacked", 12, 0, none, 1, 0, 0, 1},
        {"an attack with the switch off", 47, 0, [](ComputerPlayer& c) { c.Flags = 0; }, 0, 0, 0, 1},
        {"a room attacked", 34, 0, none, 1, 0, 0, 1},
        {"unhappy, switch off", 17, 0, none, 1, 0, 0, 0},
        {"unhappy, switch on", 17, 0, [](ComputerPlayer& c) { c.UnhappyCreaturesHappy = 1; }, 1, 0, 0, 0},
        {"angry, both off", 18, 0, none, 1, 0, 0, 0},
        {"no room of a type not available", 41, 9, none, 1, 0, 0, 0},
        {"no room of an available type", 41, 7, none, 1, 1, 7, 0},
        {"a bigger room of an available type", 41, 0x87, none, 1, 1, 0x87, 0},
        {"the type being built", 41, 7, [](ComputerPlayer& c) { c.CurrentRoomToBuild = 0x87; }, 1, 0, 0, 0},
        {"the research wait holds the request back", 41, 7,
         [](ComputerPlayer& c) {
             c.NextRoomToBuildSet = 1;
             c.NextRoomToBuild = kComputerPlayerResearchWait;
         },
         0, 1, kComputerPlayerResearchWait, 0},
        {"the portal after a room gives way", 41, 7,
         [](ComputerPlayer& c) {
             c.NextRoomToBuildSet = 1;
             c.NextRoomToBuild = 3;
         },
         1, 1, 7, 0},
        {"the portal note is dropped for a lost room, and with nothing left to build comes back", 35, 0,
         [](ComputerPlayer& c) {
             c.NextRoomToBuildSet = 1;
             c.NextRoomToBuild = 3;
         },
         0, 1, 3, 0},
        {"full rooms: bigger", 42, 7, [](ComputerPlayer& c) { c.BuildNewRoomWhenMoreSpaceRequired = 0; }, 1, 1,
         0x87, 0},
        {"full rooms: a new one", 42, 7, none, 1, 1, 7, 0},
        {"full rooms: never", 42, 7, [](ComputerPlayer& c) { c.BuildNewRoomWhenMoreSpaceRequired = 2; }, 1, 0, 0,
         0},
        {"a portal taken over: a bigger lair", 32, 3,
         [](ComputerPlayer& c) {
             c.AutomaticallyBuildBiggerLairWhenPortalTakenOver = 1;
             c.BuildNewRoomWhenMoreSpaceRequired = 0;
         },
         1, 1, 0x82, 0},
        {"another room taken over", 32, 4,
         [](ComputerPlayer& c) { c.AutomaticallyBuildBiggerLairWhenPortalTakenOver = 1; }, 1, 0, 0, 0},
        {"a portal taken over, switch off", 32, 3, none, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(world->MessageQueue.Init(world.get()), 1);
        // Turning the player on again undoes what the previous case's setup changed. The order
        // matters: the flags are set after it, and the case's own setup comes last so that it can
        // override both. Speed 0 keeps the task machine from using up the room request before it
        // is checked.
        Local().TurnComputerPlayerOn();
        Cp().Flags = 0xFFFF;
        Cp().TendancySpeed = 0;
        c.setup(Cp());
        PlayerMessage* m = Message(c.id, c.data1);
        ASSERT_NE(m, nullptr);
        Cp().ProcessTurn();
        EXPECT_EQ(m->ComputerPlayerFlags & 1, c.flagged) << c.name;
        EXPECT_EQ(int32_t(Cp().NextRoomToBuildSet), c.nextSet) << c.name;
        EXPECT_EQ(int32_t(Cp().NextRoomToBuild), c.next) << c.name;
        EXPECT_EQ(int32_t(Cp().FightGoingOn), c.fight) << c.name;
    }
}

TEST_F(ComputerPlayerTurn, AMessageDealtWithIsPassedOverAndOneLeftCostsNothing)
{
    Local().SetRoomAvailability(7, 3);
    // Unflagged, this message would ask for a room of type 7, so an unset request proves that the
    // flag alone keeps it from being read again. The draw count of 3 equals that of a turn without
    // messages.
    PlayerMessage* done = Message(41, 7);
    done->ComputerPlayerFlags = 1;
    PlayerMessage* waiting = Message(13);
    Cp().Flags = 0;
    Cp().Task = 8;
    for (int32_t turn = 0; turn < 3; ++turn)
        EXPECT_EQ(Draws([&] { Cp().ProcessTurn(); }), 3);
    EXPECT_EQ(Cp().NextRoomToBuildSet, 0u);
    EXPECT_EQ(waiting->ComputerPlayerFlags, 0);
}

TEST_F(ComputerPlayerTurn, GoldTasksAreAllUntaggedThoughEachCommandRemovesFromTheList)
{
    // Three neighbouring tiles and one apart give four entries to remove in one walk. A walk that
    // steps on from an entry its own command has just removed would leave some of them behind. The
    // plain dig task on rock is the control.
    for (int32_t x : {3, 4, 5, 9})
        FillRect(x, 2, x, 2, kGold);
    for (int32_t x : {3, 4, 5, 9})
        ASSERT_EQ(Local().Tasks.AddTask(kTaskDigValuable, x, 2), 1);
    ASSERT_EQ(Local().Tasks.AddTask(kTaskDig, 6, 6), 1);
    Cp().TendancySpeed = 0;
    // The untagging happens on the turn that brings the counter to 0: 2 becomes 1 and nothing
    // happens, then 1 becomes 0 and the gold tasks go.
    Cp().UntagGoldCounter = 2;
    Cp().ProcessTurn();
    EXPECT_EQ(Local().Tasks.GetTaskCount(kTaskDigValuable), 4) << "not yet";
    Cp().ProcessTurn();
    EXPECT_EQ(Cp().UntagGoldCounter, 0);
    EXPECT_EQ(Local().Tasks.GetTaskCount(kTaskDigValuable), 0);
    EXPECT_EQ(Local().Tasks.GetTaskCount(kTaskDig), 1) << "rock tasks stay";
    // A full rooms message untags them as well.
    for (int32_t x : {3, 4})
        ASSERT_EQ(Local().Tasks.AddTask(kTaskDigValuable, x, 2), 1);
    // The counter is at 0 by now and stays there, so only the message can cause this second
    // untagging.
    Message(42, 7);
    Cp().ProcessTurn();
    EXPECT_EQ(Local().Tasks.GetTaskCount(kTaskDigValuable), 0);
}

TEST_F(ComputerPlayerTurn, ThePlayersTurnRunsItWhileItIsOn)
{
    Cp().TendancySpeed = 0;
    Local().ProcessComputerPlayerTurn();
    EXPECT_EQ(Cp().TaskTimeCounter, 1);
    // The player's whole turn calls it once.
    Local().ProcessTurn();
    EXPECT_EQ(Cp().TaskTimeCounter, 2);
    // Only the switch is cleared; the computer player's state stays, which is why its counter can
    // still be read and found unchanged.
    Local().ComputerPlayerOn = 0;
    Local().ProcessTurn();
    EXPECT_EQ(Cp().TaskTimeCounter, 2);
}

} // namespace cpturn

namespace cpturn {

// A saved game read back keeps its computer players: the game settings'
// slots turn them on and give them their preset only for a new level.
TEST_F(ComputerPlayerTurn, ASavedGamesComputerPlayerKeepsItsStateWhenTheSlotsAreApplied)
{
    // The settings are shared by the whole process, so the mode and the slot's kind are put back
    // at the end. The checks in between are all EXPECT, which do not leave the function, so the
    // restore is reached even when one fails.
    CGameSettings& game = GetSettings().Game;
    const int32_t mode = game.GameMode;
    const int32_t kind = game.ComputerPlayerKinds[4];
    game.GameMode = 2;
    game.ComputerPlayerKinds[4] = 0;
    CPlayer& four = Enemy();
    four.MaxMana = 1000;
    four.TurnComputerPlayerOn();
    // Values that differ from preset 0, which would leave task 0 and speed 1, so that applying the
    // preset by mistake cannot go unnoticed.
    four.ComputerPlayer->Task = 6;
    four.ComputerPlayer->TendancySpeed = 7;
    four.CurrentMana = 10;
    world->Status |= kWorldReadingSavedGame;
    world->ApplyGameSettings();
    EXPECT_EQ(four.ComputerPlayer->Task, 6u);
    EXPECT_EQ(four.ComputerPlayer->TendancySpeed, 7);
    EXPECT_EQ(four.CurrentMana, 10);
    world->Status &= uint8_t(~kWorldReadingSavedGame);
    world->ApplyGameSettings();
    EXPECT_EQ(four.ComputerPlayerOn, 1);
    EXPECT_EQ(four.ComputerPlayer->Task, 0u);
    EXPECT_EQ(four.ComputerPlayer->TendancySpeed, 1);
    EXPECT_EQ(four.ComputerPlayer->DefaultRoomSize, 25) << "preset 0";
    // The 10 already held plus a start mana of 100, well under the cap of 1000. With the reading
    // flag still set nothing was added.
    EXPECT_EQ(four.CurrentMana, 110);
    game.GameMode = mode;
    game.ComputerPlayerKinds[4] = kind;
}

} // namespace cpturn
