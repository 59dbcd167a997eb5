// The game manager's frame step: its order, the command drain, the inactive
// hold, the 2-D front end, failures, the render fraction, pausing, the
// game start, attach and detach.
#include "game/loop/GameManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameManagerDoubles.h"
#include "game/bridge/GameMessage.h"
#include "game/loop/LocalCommunication.h"
#include "game/loop/PerformanceCounters.h"
#include "library/Settings.h"

using looptest::Command;

namespace {

using Events = std::vector<std::string>;

// The fixture adds nothing of its own; it only gives this file's tests a suite name. Its doubles
// for engine, world, interface, sound and turn source write each call into one shared journal, so
// comparing journal.events checks both which steps ran and in what order.
class GameManagerFrame : public looptest::GameManagerFixture {};

} // namespace

TEST_F(GameManagerFrame, TheStepsOfAFrameRunInTheirOrder)
{
    // With no arguments this connects the engine, world, interface and scripted turn source, so a
    // frame goes through all its steps.
    AttachAll();
    engine.claimType = 5;
    // The listener stands at the camera position plus the view offset: 4096 + 10, 8192 - 20 and
    // 100 + 30 give the 4106,8172,130 expected first in the journal.
    engine.camera.Position = {4096, 8192, 100};
    engine.camera.ViewOffset = {10, -20, 30};
    ui.input = {Command(5), Command(47)};
    // A packet carries the number the game turn will have once it has run, so the first one, run
    // at turn 1, is numbered 2.
    source.Add(2, {Command(47)});
    EXPECT_EQ(manager.RunFrame(1), 1);
    // The whole list is compared, so an extra, missing or moved call fails. Input comes before the
    // drain, which lets this frame's commands leave at once. The drain comes before the packet,
    // and the turn before the drawing, so the renderer already sees turn 2. The "world command 47"
    // comes from the packet, not from the interface's command, which has only been queued with the
    // source.
    EXPECT_EQ(journal.events, (Events{
                                  "listener 4106,8172,130",
                                  "input 1",
                                  "engine command 5",  // claimed: acts at once
                                  "source queue 47",   // a world command: to the turn source
                                  "source packet",
                                  "sound process",
                                  "world turn 1",
                                  "world command 47",
                                  "sound update",
                                  "speech update 1",
                                  "begin frame",
                                  "render 2",
                                  "begin 2d",
                                  "draw",
                                  "end 2d",
                                  "end frame",
                              }));
    EXPECT_EQ(manager.GameTurn, 2u);
    EXPECT_EQ(manager.EngineCommandCount, 1);
    EXPECT_EQ(manager.QueuedCommandCount, 1);
    EXPECT_EQ(GetPerformanceCounters().WorldTurns.Count, 1);
    EXPECT_EQ(GetPerformanceCounters().EngineFrames.Count, 1);
}

TEST_F(GameManagerFrame, TheDrainSendsEachCommandWhereItIsTaken)
{
    // The two flags choose which sides are connected; the two counts say how many times the engine
    // acted on the command and how many times it went to the turn source. An engine claim does not
    // use a command up, so type 47 can count on both sides.
    struct Case {
        const char* what;
        bool world;
        bool turnSource;
        int32_t type;
        int32_t engineCount;
        int32_t queuedCount;
    };
    // With a world, its command table decides what goes on, so type 2 is dropped; without one
    // there is no table to ask, and the same type 2 is queued.
    const Case cases[] = {
        {"claimed and a world command: both", true, true, 47, 1, 1},
        {"the out-of-sync marker is a world command", true, true, 117, 0, 1},
        {"neither side takes it: dropped", true, true, 2, 0, 0},
        {"without a world every command goes on", false, true, 2, 0, 1},
        {"without a turn source only the engine acts", true, false, 47, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh manager for each case starts its counters at zero, so the expected counts stand
        // alone.
        CGameManager drain;
        looptest::FrameEngine claiming(&journal);
        claiming.claimType = 47;
        drain.Engine = &claiming;
        drain.World = c.world ? &world : nullptr;
        looptest::ScriptedTurnSource target(&journal);
        drain.TurnSource = c.turnSource ? &target : nullptr;
        // The world is set here as a bare pointer and not through AttachWorld, so the test fills
        // the command table itself before the drain consults it.
        world.BuildCommandTable(world.commands);
        ASSERT_EQ(drain.QueueCommand(Command(c.type)), 1);
        drain.DrainCommandRing();
        // The ring is empty afterwards in every case: a command that neither side takes leaves it
        // too and is not kept for a later frame.
        EXPECT_EQ(drain.CommandRing.Count(), 0);
        EXPECT_EQ(drain.EngineCommandCount, c.engineCount);
        EXPECT_EQ(int32_t(claiming.claimedCommands.size()), c.engineCount);
        EXPECT_EQ(drain.QueuedCommandCount, c.queuedCount);
        EXPECT_EQ(int32_t(target.queued.size()), c.queuedCount);
    }
}

TEST_F(GameManagerFrame, CommandsLeaveTheRingInQueueOrderAndAFullRingRefuses)
{
    AttachAll();
    // Param1 carries each command's place in the queue, so the order can be checked after the
    // drain.
    for (int32_t i = 0; i < PlayerCommandRing::kCapacity; ++i)
        ASSERT_EQ(manager.QueueCommand(Command(47, i)), 1);
    // A full ring refuses the new command and overwrites none of the old: 0 to 31 come out below,
    // and 99 does not.
    EXPECT_EQ(manager.QueueCommand(Command(47, 99)), 0) << "the 33rd is dropped";
    manager.DrainCommandRing();
    ASSERT_EQ(source.queued.size(), 32u);
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_EQ(source.queued[size_t(i)].Param1, i);
}

TEST_F(GameManagerFrame, AnInactiveWindowHoldsTheLocalGameAfterTheInput)
{
    AttachAll();
    ui.input = {Command(47)};
    source.Add(2);
    // The argument says whether the window is active. With 0 the frame stops after the input step
    // but still returns 1, because a hold does not end the game.
    EXPECT_EQ(manager.RunFrame(0), 1);
    EXPECT_EQ(journal.events, (Events{"listener 0,0,0", "input 0"}));
    EXPECT_EQ(manager.CommandRing.Count(), 1) << "the ring is not drained";
    EXPECT_EQ(manager.GameTurn, 1u);
    EXPECT_EQ(GetPerformanceCounters().EngineFrames.Count, 0) << "nothing is drawn";

    // A turn source that runs while inactive (the network's) goes on.
    source.runsWhileInactive = 1;
    // The first frame left its command in the ring and its packet with the source, so the frame
    // that is allowed to go on finds both.
    journal.events.clear();
    EXPECT_EQ(manager.RunFrame(0), 1);
    EXPECT_NE(journal.IndexOf("source queue 47"), -1);
    EXPECT_NE(journal.IndexOf("world turn 1"), -1);
    EXPECT_NE(journal.IndexOf("end frame"), -1);
}

TEST_F(GameManagerFrame, TheTwoDimensionalFrontEndRunsNoGame)
{
    AttachAll();
    // This switch stops the frame earlier than an inactive window does: not even the input is
    // read, and the waiting packet is not fetched.
    GetSettings().Game.FrontEnd2D = 1;
    source.Add(2);
    EXPECT_EQ(manager.RunFrame(1), 1);
    EXPECT_EQ(journal.events, (Events{"listener 0,0,0"}));
}

TEST_F(GameManagerFrame, WhatEndsTheGameAndWhatOnlySkipsTheDrawing)
{
    AttachAll();
    // A zero from the input step ends the game before the drain and before any turn, so the packet
    // added below is still waiting for the next call.
    ui.inputResult = 0;
    source.Add(2);
    EXPECT_EQ(manager.RunFrame(1), 0);
    EXPECT_EQ(journal.events, (Events{"listener 0,0,0", "input 1"}));

    ui.inputResult = 1;
    // A zero from the end of the 2-D layer makes RunFrame return 0 at once, and the engine's
    // end-frame step is not reached.
    engine.end2DResult = 0;
    journal.events.clear();
    EXPECT_EQ(manager.RunFrame(1), 0);
    EXPECT_EQ(journal.events.back(), "end 2d");

    engine.end2DResult = 1;
    engine.endFrameResult = 0;
    EXPECT_EQ(manager.RunFrame(1), 0);

    // A failed begin-frame skips the whole drawing but not the timing.
    engine.endFrameResult = 1;
    engine.beginFrameResult = 0;
    // Earlier frames of this test may have been counted already, so the check compares against the
    // count taken just before the call.
    const int32_t frames = GetPerformanceCounters().EngineFrames.Count;
    journal.events.clear();
    EXPECT_EQ(manager.RunFrame(1), 1);
    EXPECT_EQ(journal.events.back(), "begin frame");
    EXPECT_EQ(GetPerformanceCounters().EngineFrames.Count, frames + 1);

    // Without a 2-D layer the interface is not drawn, and the frame ends.
    engine.beginFrameResult = 1;
    // Failing to begin the 2-D layer is milder than failing to end it: only the interface drawing
    // is left out, and RunFrame still returns 1.
    engine.begin2DResult = 0;
    journal.events.clear();
    EXPECT_EQ(manager.RunFrame(1), 1);
    EXPECT_EQ(journal.IndexOf("draw"), -1);
    EXPECT_EQ(journal.events.back(), "end frame");
}

TEST_F(GameManagerFrame, WithoutAnEngineNothingIsDrawnAndTheListenerIsTheOrigin)
{
    // The first argument leaves the engine out. The frame still gets as far as the speech update,
    // but no begin-frame follows and no engine frame is timed.
    AttachAll(false);
    source.Add(2);
    EXPECT_EQ(manager.RunFrame(1), 1);
    EXPECT_EQ(journal.events.front(), "listener 0,0,0");
    EXPECT_EQ(journal.events.back(), "speech update 1");
    EXPECT_EQ(GetPerformanceCounters().EngineFrames.Count, 0);
}

// At 4 turns a second and about 60 frames a second the local source hands
// out a turn every 15th or 16th frame; between turns the fraction rises
// from 0 towards 256.
TEST_F(GameManagerFrame, TheRenderFractionRisesBetweenTurnsAndFreezesWhilePaused)
{
    // The real local source is used here in place of the scripted one, because the test is about
    // its turn clock.
    CLocalCommunication local;
    local.Recorder = &recorder;
    AttachAll(true, true, &local);
    local.StartTurnClock();
    std::vector<int32_t> turnFrames;
    for (int32_t frame = 0; frame < 64; ++frame) {
        const uint32_t before = manager.GameTurn;
        ASSERT_EQ(manager.RunFrame(1), 1);
        if (manager.GameTurn != before)
            turnFrames.push_back(frame);
        // Steps of 17, 16 and 16 ms average 16.3 ms, so a 250 ms turn spans 15.3 frames, hence
        // gaps of 15 or 16. Frame 63 runs at 1029 ms, late enough for the turns due at 0, 250,
        // 500, 750 and 1000 ms.
        clock->AdvanceMilliseconds(frame % 3 == 0 ? 17 : 16);
    }
    ASSERT_GE(turnFrames.size(), 4u);
    EXPECT_EQ(turnFrames[0], 0) << "the first turn runs at once";
    for (size_t i = 1; i < turnFrames.size(); ++i) {
        const int32_t gap = turnFrames[i] - turnFrames[i - 1];
        EXPECT_TRUE(gap == 15 || gap == 16) << gap;
    }
    // This is a reference, so the frames drawn later while paused show up in it as well.
    const std::vector<RenderTime>& times = engine.renderTimes;
    for (size_t i = 1; i < times.size(); ++i) {
        // Only frames that draw the same turn are compared, because the fraction falls back when a
        // new turn arrives.
        if (times[i].RenderTurn == times[i - 1].RenderTurn) {
            EXPECT_GT(times[i].RenderFraction, times[i - 1].RenderFraction) << i;
        }
        // A whole turn is 256. The slack covers a turn picked up one frame late: 17 ms is 17 * 256
        // / 250, or about 17 units.
        EXPECT_LT(times[i].RenderFraction, 256 + 20) << i;
    }
    // The first turn runs before the first drawing, so that drawing shows turn 2 with no time
    // passed since.
    EXPECT_EQ(times[0].RenderFraction, 0);
    EXPECT_EQ(times[0].RenderTurn, 2);

    // Paused: the fraction stays where it was, the turn does not move.
    manager.SetPaused(1);
    // The value is copied, since the vector behind times keeps growing in the loop. Forty frames
    // of 16 ms make 640 ms, over two turn periods, so a fraction that still ran would show.
    const RenderTime frozen = times.back();
    for (int32_t frame = 0; frame < 40; ++frame) {
        clock->AdvanceMilliseconds(16);
        ASSERT_EQ(manager.RunFrame(1), 1);
    }
    EXPECT_EQ(times.back().RenderFraction, frozen.RenderFraction);
    // The source is a local of this test while the manager belongs to the fixture and outlives it,
    // so it must be detached before it goes out of scope.
    manager.DetachTurnSource();
}

TEST_F(GameManagerFrame, TheFractionRunsPastAWholeTurnWhileTheGameIsBehind)
{
    AttachAll();
    // Starting the clock 5000 ms in the past puts the game 20 turns behind, and no packet is there
    // to catch up with.
    source.Clock.Start(GetTimerMilliseconds() - 5000);
    EXPECT_EQ(manager.RunFrame(1), 1);
    // The time since the last turn is capped at a period + 999 ms.
    EXPECT_EQ(engine.renderTimes.back().RenderFraction, (250 + 999) * 256 / 250);

    // Without a turn source the fraction is 0.
    manager.DetachTurnSource();
    EXPECT_EQ(manager.RunFrame(1), 1);
    EXPECT_EQ(engine.renderTimes.back().RenderFraction, 0);
}

TEST_F(GameManagerFrame, PausingTwiceAndResumingOnceRestoresTheFirstSavedTurn)
{
    manager.GameTurn = 10;
    manager.SetPaused(1);
    manager.GameTurn = 12;
    // The second pause finds the game paused already and must not save again, or turn 12 would
    // replace the saved 10.
    manager.SetPaused(1);
    EXPECT_EQ(manager.PausedTurn, 10);
    manager.SetPaused(0);
    EXPECT_EQ(manager.Paused, 0);
    EXPECT_EQ(manager.GameTurn, 10u);
    manager.SetPaused(0);
    EXPECT_EQ(manager.GameTurn, 10u) << "resuming a running game changes nothing";
}

// The turn that pauses still counts; while paused the turns run but the
// game turn stays; the turn that resumes counts on from the saved turn.
TEST_F(GameManagerFrame, TurnsRunWhilePausedButTheGameTurnStaysPut)
{
    AttachAll();
    // The second packet pauses at turn 2: 2 is saved, and the turn still counts to 3. The next two
    // run as turn 3 and leave it there. The fifth resumes, goes back to the saved 2 and counts to
    // 3, so the last packet runs as turn 3 once more and ends at 4.
    const std::vector<std::vector<PlayerCommand>> packets = {
        {}, {Command(92, 1)}, {}, {Command(47)}, {Command(92, 0)}, {},
    };
    std::vector<uint32_t> turns;
    for (const auto& commands : packets) {
        source.Add(manager.GameTurn + 1, commands);
        ASSERT_EQ(manager.RunFrame(1), 1);
        turns.push_back(manager.GameTurn);
    }
    EXPECT_EQ(turns, (std::vector<uint32_t>{2, 3, 3, 3, 3, 4}));
    EXPECT_EQ(world.turnsRun, (std::vector<uint32_t>{1, 2, 3, 3, 3, 3}));
    EXPECT_NE(journal.IndexOf("world command 47"), -1) << "a paused turn still runs its commands";
    EXPECT_NE(journal.IndexOf("speech update 0"), -1) << "no new speech starts while paused";
}

TEST_F(GameManagerFrame, StartGameResetsTheGame)
{
    // Each field gets a value a fresh game would not have, so a reset that is left out shows up
    // below.
    manager.GameTurn = 500;
    manager.TurnsPerSecond = 10;
    manager.SetPaused(1);
    manager.OutOfSync = 1;
    manager.OutOfSyncTurn = 44;
    manager.NextResyncTurn = 480;
    manager.ResyncIndex = 1;
    manager.UseOlderResync = 1;
    manager.OlderResyncTried = 1;
    manager.ResyncSaveCount = 3;
    manager.LastTurnReportTime = 77;
    manager.Engine = &engine;
    manager.QueueCommand(Command(47));
    GetPerformanceCounters().WorldTurns.Add(30, kLongWorldTurnMs);
    EXPECT_EQ(manager.StartGame(), 1);
    EXPECT_EQ(manager.Running, 1);
    EXPECT_EQ(manager.GameTurn, 1u);
    EXPECT_EQ(manager.TurnsPerSecond, 10) << "only the front end's scene goes back to 4";
    EXPECT_EQ(manager.Paused, 0);
    EXPECT_EQ(manager.PausedTurn, 0);
    EXPECT_EQ(manager.Engine, nullptr);
    EXPECT_EQ(manager.OutOfSync, 0);
    EXPECT_EQ(manager.OutOfSyncTurn, 0);
    // The first save threshold is a fixed 120 and is not scaled by the rate of 10 turns a second
    // kept above.
    EXPECT_EQ(manager.NextResyncTurn, 120);
    EXPECT_EQ(manager.ResyncIndex, 0);
    EXPECT_EQ(manager.UseOlderResync, 0);
    EXPECT_EQ(manager.OlderResyncTried, 0);
    EXPECT_EQ(manager.ResyncSaveCount, 0);
    EXPECT_EQ(manager.LastTurnReportTime, 0);
    EXPECT_EQ(manager.CommandRing.Count(), 0) << "no command crosses into the next game";
    EXPECT_EQ(GetPerformanceCounters().WorldTurns.Count, 0);

    // Game mode 5 is the front end's scene, the one start that puts the rate back to 4.
    GetSettings().Game.GameMode = 5;
    manager.StartGame();
    EXPECT_EQ(manager.TurnsPerSecond, 4);
}

TEST_F(GameManagerFrame, AMultiplayerStartDeletesOnlyThisMachinesResyncSaves)
{
    // The names differ only in the machine name and the index, so the deletion has to go by exact
    // names; other machines may keep their saves in the same folder.
    const std::string mine1 = ResyncPath(1), mine2 = ResyncPath(2);
    const std::string other = environment.Folder() + "Save/Resync(otherpc1).nsav";
    for (const std::string& path : {mine1, mine2, other})
        ASSERT_TRUE(fixtures::WriteFileBytes(path, "x", 1));
    manager.StartGame();
    EXPECT_TRUE(std::filesystem::exists(mine1)) << "a single-player start keeps them";
    GetSettings().Game.GameMode = 3;
    manager.StartGame();
    EXPECT_FALSE(std::filesystem::exists(mine1));
    EXPECT_FALSE(std::filesystem::exists(mine2));
    EXPECT_TRUE(std::filesystem::exists(other));
    // The start just before has already removed both files, so this one finds nothing to delete.
    EXPECT_EQ(manager.StartGame(), 1) << "missing saves are no failure";
}

TEST_F(GameManagerFrame, AttachSetsTheBackPointersAndDetachClearsThem)
{
    ASSERT_EQ(manager.AttachTurnSource(&source), 1);
    ASSERT_EQ(manager.AttachEngine(&engine, &GetSettings().Video), 1);
    ASSERT_EQ(manager.AttachWorld(&world), 1);
    ASSERT_EQ(manager.AttachPlayerInterface(&ui, 7), 1);
    EXPECT_EQ(engine.attachedWith, &GetSettings().Video);
    // All four parts share the base class that holds the GameManager back pointer, so one loop can
    // check them.
    for (CGameManagerInterface* attached :
         std::initializer_list<CGameManagerInterface*>{&source, &engine, &world, &ui})
        EXPECT_EQ(attached->GameManager, &manager);
    EXPECT_EQ(manager.TurnSource, &source);
    EXPECT_EQ(manager.PlayerInterface, &ui);
    journal.events.clear();
    DetachAll();
    // Each part hears of its detach exactly once, and the interface goes first and the engine
    // last.
    EXPECT_EQ(journal.events, (Events{"interface detach", "source detach", "world detach", "engine detach"}));
    for (CGameManagerInterface* detached :
         std::initializer_list<CGameManagerInterface*>{&source, &engine, &world, &ui})
        EXPECT_EQ(detached->GameManager, nullptr);
    EXPECT_EQ(manager.World, nullptr);
    EXPECT_EQ(manager.Engine, nullptr);
}

TEST_F(GameManagerFrame, AFailedAttachLeavesNothingConnected)
{
    // Each double refuses its attach. The manager must then keep no pointer to the part, and the
    // part none to the manager, so neither side can call the other later.
    source.attachResult = 0;
    engine.attachResult = 0;
    world.attachResult = 0;
    ui.attachResult = 0;
    EXPECT_EQ(manager.AttachTurnSource(&source), 0);
    EXPECT_EQ(manager.AttachEngine(&engine, nullptr), 0);
    EXPECT_EQ(manager.AttachWorld(&world), 0);
    EXPECT_EQ(manager.AttachPlayerInterface(&ui, 3), 0);
    for (CGameManagerInterface* refused :
         std::initializer_list<CGameManagerInterface*>{&source, &engine, &world, &ui})
        EXPECT_EQ(refused->GameManager, nullptr);
    EXPECT_EQ(manager.TurnSource, nullptr);
    EXPECT_EQ(manager.Engine, nullptr);
    EXPECT_EQ(manager.World, nullptr);
    EXPECT_EQ(manager.PlayerInterface, nullptr);
    EXPECT_EQ(manager.AttachWorld(nullptr), 0);
}

TEST_F(GameManagerFrame, NoticesReachTheEngineAndAreCounted)
{
    GameMessage message;
    message.Id = kMessageLevelStart;
    // Without an engine the answer is 1 and the count stays, so a caller cannot tell a dropped
    // notice by the result alone.
    EXPECT_EQ(manager.ForwardEngineMessage(message), 1) << "no engine: dropped";
    EXPECT_EQ(manager.ForwardedMessageCount, 0);
    manager.Engine = &engine;
    EXPECT_EQ(manager.ForwardEngineMessage(message), 7) << "the engine's answer";
    EXPECT_EQ(manager.ForwardedMessageCount, 1);
    ASSERT_EQ(engine.messages.size(), 1u);
    EXPECT_EQ(engine.messages[0].Id, kMessageLevelStart);
    // The engine was set as a bare pointer and not attached, so it is taken away the same way.
    manager.Engine = nullptr;
}

TEST(TimingCounter, KeepsCountTotalHighestLongAndTheAverageOfEachFour)
{
    TimingCounter counter;
    // The four add up to 64, so their average is 16, and only the 30 ms entry is above the long
    // limit.
    for (uint32_t ms : {10u, 30u, 20u, 4u})
        counter.Add(ms, kLongWorldTurnMs);
    EXPECT_EQ(counter.Count, 4);
    EXPECT_EQ(counter.TotalTime, 64);
    EXPECT_EQ(counter.HighestTime, 30);
    EXPECT_EQ(counter.LongCount, 1);
    EXPECT_EQ(counter.AverageOfFour, 16);
    // The fifth entry opens a new group of four; the published average stays until that group is
    // full.
    counter.Add(100, kLongWorldTurnMs);
    EXPECT_EQ(counter.AverageOfFour, 16) << "the running group is not complete";
    EXPECT_EQ(counter.AccumulatedCount, 1);
    // Read as a signed number this value would be negative. It is capped at INT32_MAX instead, and
    // adding it to the total of 164 stops at that limit and does not wrap.
    counter.Add(0xFFFFFFF0u);  // a clock step, not a turn
    EXPECT_EQ(counter.HighestTime, INT32_MAX);
    EXPECT_EQ(counter.TotalTime, INT32_MAX) << "totals saturate";
}
