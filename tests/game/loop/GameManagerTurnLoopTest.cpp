// The game manager's turn loop: periodic resync saves, the synchronisation
// check, resynchronisation and its failures, turn reports, the recorder's
// part, the end of a game, the world-turn timing.
#include "game/loop/GameManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameManagerDoubles.h"
#include "fixtures/RecordingWriter.h"
#include "fixtures/TurnPacketWriter.h"
#include "game/loop/GameMessageText.h"
#include "game/loop/LocalCommunication.h"
#include "game/loop/PerformanceCounters.h"
#include "library/ByteStream.h"
#include "library/Settings.h"

using looptest::Command;

namespace {

// The helpers feed a scripted source and step the manager one frame at a time, so a test can name
// the exact turn at which a save, report or resync happens. Packets are numbered one past the
// current game turn.
class GameManagerTurnLoop : public looptest::GameManagerFixture {
protected:
    // Runs count turns, one a frame, with empty packets.
    void RunTurns(int32_t count)
    {
        // The game turn is read anew on each pass, so the numbering stays right after a resync has
        // moved the game back to an older turn.
        for (int32_t i = 0; i < count; ++i) {
            source.Add(manager.GameTurn + 1);
            ASSERT_EQ(manager.RunFrame(1), 1) << "turn " << manager.GameTurn;
        }
    }
    // A packet that asks for a resync: an out-of-sync marker whose first
    // out-of-sync turn is firstTurn.
    void AddResyncRequest(int32_t firstTurn)
    {
        source.Add(manager.GameTurn + 1, {Command(kOutOfSyncCommandType, firstTurn, firstTurn, world.LocalPlayerId)});
        // The source derives this flag from the marker among the packet's commands; the check
        // makes sure the packet really asks for a resync before a test relies on it.
        ASSERT_EQ(source.due.back().ResyncNeeded, 1);
    }
    CPlayer* LocalPlayer() { return world.GetPlayer(world.LocalPlayerId); }
    // With no local player this is false, so a test that expects true also proves that the player
    // exists.
    bool LeftGame() { return LocalPlayer() && (LocalPlayer()->PlayerFlags & kPlayerFlagLeftGame) != 0; }

    void StartMultiplayer()
    {
        // The mode must be set before StartGame, which reads it to decide on deleting old resync
        // saves. The parts are attached afterwards because a start drops the engine pointer.
        GetSettings().Game.GameMode = 3;
        manager.StartGame();
        AttachAll(false, false);
        AddLocalPlayer();
    }
};

} // namespace

// A save is due once the turn passes NextResyncTurn. That starts at 120, so turn 121 saves and
// moves it to 240, and turn 241 saves and moves it to 360. The index flips before each save, so
// the two files take turns and the previous save survives the writing of the next.
TEST_F(GameManagerTurnLoop, MultiplayerSavesToFileTwoAtTurn121AndFileOneAtTurn241)
{
    StartMultiplayer();
    RunTurns(241);
    ASSERT_EQ(world.saves.size(), 2u);
    EXPECT_EQ(world.saves[0].path, ResyncPath(2)) << "the index turns from 0 to 1 before the first save";
    EXPECT_EQ(world.saves[0].turn, 121u) << "written before turn 121 runs";
    EXPECT_EQ(world.saves[1].path, ResyncPath(1));
    EXPECT_EQ(world.saves[1].turn, 241u);
    EXPECT_EQ(environment.Folder() + "Save/Resync(testpc1).nsav", ResyncPath(1));
    EXPECT_EQ(manager.ResyncSaveCount, 2);
    EXPECT_EQ(manager.ResyncIndex, 0);
    EXPECT_EQ(manager.LastResyncTurn, 241);
    EXPECT_EQ(manager.NextResyncTurn, 360);

    // Each turn is reported with the turn as advanced and the checksum.
    ASSERT_EQ(source.reports.size(), 241u);
    EXPECT_EQ(source.reports.front().turn, 2u);
    EXPECT_EQ(source.reports.back().turn, 242u);
    EXPECT_EQ(source.reports.back().checksum, world.ComputeChecksum());
}

TEST_F(GameManagerTurnLoop, AtEightTurnsASecondTheSavesComeEvery240Turns)
{
    StartMultiplayer();
    // The rate is set after the start, so the first threshold is still 120. From then on the step
    // is 240 turns, 30 seconds at this rate, which gives 360 and a save at turn 361.
    manager.TurnsPerSecond = 8;
    RunTurns(362);
    ASSERT_EQ(world.saves.size(), 2u);
    EXPECT_EQ(world.saves[0].turn, 121u);
    EXPECT_EQ(world.saves[1].turn, 361u);
}

TEST_F(GameManagerTurnLoop, OutsideMultiplayerNothingIsSavedOrReported)
{
    AttachAll(false, false);
    // In multiplayer 130 turns would be enough for the save at turn 121, so an empty list here
    // means that the mode prevents it.
    RunTurns(130);
    EXPECT_TRUE(world.saves.empty());
    EXPECT_TRUE(source.reports.empty());
}

TEST_F(GameManagerTurnLoop, WithoutTurnsAMachineStillReportsEvery100Milliseconds)
{
    StartMultiplayer();
    ASSERT_EQ(manager.RunFrame(1), 1);
    ASSERT_EQ(source.reports.size(), 1u) << "never reported: at once";
    EXPECT_EQ(source.reports[0].turn, 1u);
    // Exactly 100 ms is not enough; the report goes out only when more than 100 ms have passed,
    // hence the extra millisecond below.
    clock->AdvanceMilliseconds(100);
    ASSERT_EQ(manager.RunFrame(1), 1);
    EXPECT_EQ(source.reports.size(), 1u);
    clock->AdvanceMilliseconds(1);
    ASSERT_EQ(manager.RunFrame(1), 1);
    EXPECT_EQ(source.reports.size(), 2u);
}

TEST_F(GameManagerTurnLoop, TheSynchronisationCheck)
{
    // Each case says which of the packet's two values differs from the world's own. One switch,
    // useChecksum, governs both comparisons, the seed's as well.
    struct Case {
        const char* what;
        int32_t useChecksum;
        bool seedDiffers;
        bool checksumDiffers;
        const char* line;  // the one line logged, or null
    };
    // The brackets hold the packet's value first and this machine's second, so 00001235:00001234
    // means that the packet brought 1235.
    const Case cases[] = {
        {"both differ: only the seed line", 1, true, true, "Gone Out Of Sync (Seed) GT 1 [00001235:00001234]\n"},
        {"the checksum alone", 1, false, true, "Gone Out Of Sync (Checksum) GT 1 [0000ABCE:0000ABCD]\n"},
        {"both agree", 1, false, false, nullptr},
        {"the switch off compares nothing", 0, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        looptest::Journal journal;
        looptest::LoopWorld checked(&journal);
        CGameManager game;
        looptest::ScriptedTurnSource turns(&journal);
        game.Recorder = &recorder;
        game.StartGame();
        ASSERT_EQ(game.AttachTurnSource(&turns), 1);
        ASSERT_EQ(game.AttachWorld(&checked), 1);
        checked.seed = 0x1234;
        checked.checksum = 0xABCD;
        GetSettings().UseChecksum = c.useChecksum;
        // The log keeps growing from case to case, so only what is written after this point is
        // searched.
        const std::string logBefore = Log();

        TurnPacket packet;
        packet.GameTurn = 2;
        packet.SeedPresent = 1;
        packet.RandomSeed = c.seedDiffers ? 0x1235 : 0x1234;
        packet.ChecksumPresent = 1;
        packet.Checksum = c.checksumDiffers ? 0xABCE : 0xABCD;
        turns.due.push_back(packet);
        // Any earlier call is wiped out, so the count covers this one frame.
        checked.checksumCalls = 0;
        EXPECT_EQ(game.RunFrame(1), 1);
        const std::string logged = Log().substr(logBefore.size());
        // The lines are counted and not just looked for, because a seed mismatch must not be
        // followed by a second line for the checksum.
        size_t lines = 0;
        for (size_t at = logged.find("Gone Out Of Sync"); at != std::string::npos;
             at = logged.find("Gone Out Of Sync", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.line ? 1u : 0u) << logged;
        if (c.line) {
            EXPECT_NE(logged.find(c.line), std::string::npos) << logged;
        }
        EXPECT_EQ(game.OutOfSync, c.line ? 1 : 0);
        EXPECT_EQ(game.OutOfSyncTurn, c.line ? 1 : 0);
        if (c.seedDiffers && c.useChecksum) {
            EXPECT_EQ(checked.checksumCalls, 0) << "no checksum after a seed mismatch";
        }
        // The source is declared after the manager and so is destroyed before it; detaching first
        // keeps the manager from holding a dead pointer.
        game.DetachWorld();
        game.DetachTurnSource();
    }
}

TEST_F(GameManagerTurnLoop, AnOutOfSyncMachineSendsAMarkerEveryTurn)
{
    AttachAll(false, false);
    const uint16_t local = AddLocalPlayer();
    world.seed = 0x1234;
    TurnPacket packet;
    packet.GameTurn = 2;
    packet.SeedPresent = 1;
    packet.RandomSeed = 0x4321;
    source.due.push_back(packet);
    ASSERT_EQ(manager.RunFrame(1), 1);
    EXPECT_EQ(manager.CommandRing.Count(), 0) << "found in this turn: told from the next one";

    // This second turn queues the marker after the frame's drain, so it waits in the ring until
    // the next frame.
    RunTurns(1);
    EXPECT_NE(Log().find("Out Of Sync(on GT 1) GT 2\n"), std::string::npos);
    EXPECT_EQ(std::string(GetGameMessageText()).find("Packet Load"), std::string::npos) << "not a playback";
    EXPECT_EQ(manager.CommandRing.Count(), 1);
    // The drain hands the first marker to the source, and then the turn queues another, which is
    // why the ring holds one again at the end.
    RunTurns(1);
    ASSERT_EQ(source.queued.size(), 1u) << "drained to the turn source";
    const PlayerCommand& marker = source.queued[0];
    EXPECT_EQ(marker.Type, kOutOfSyncCommandType);
    // The marker names the turn on which synchronisation was lost, 1, although it was queued
    // during turn 2.
    EXPECT_EQ(marker.Param1, 1);
    EXPECT_EQ(marker.Param2, 1);
    EXPECT_EQ(marker.Param3, 0);
    EXPECT_EQ(marker.Player, local);
    EXPECT_NE(Log().find("Out Of Sync(on GT 1) GT 3\n"), std::string::npos);
    EXPECT_EQ(manager.CommandRing.Count(), 1) << "one marker a turn";
}

TEST_F(GameManagerTurnLoop, APacketFromAMachineOutOfSyncIsShown)
{
    AttachAll(false, false);
    GetSettings().Game.LogOutOfSync = 1;
    // The number is deliberately far from the game turn: the message below shows the packet's 7,
    // not the manager's own turn.
    source.Add(7);
    source.due.back().SenderOutOfSync = 1;
    ASSERT_EQ(manager.RunFrame(1), 1);
    EXPECT_STREQ(GetGameMessageText(), "GamePacket says we're OOS (GT 7) (Already Logged)");
    EXPECT_NE(journal.IndexOf("world log"), -1) << "-LOGOOS dumps the world";
    // The message text is global, so it is cleared to keep it out of the tests that follow.
    ClearGameMessageText();
}

// After one reload of the older save, the next request before a periodic
// save ends the game for this machine.
TEST_F(GameManagerTurnLoop, ASecondResyncRequestEndsTheGameWithLeftGame)
{
    StartMultiplayer();
    // The game is now at turn 242, with file 2 saved at turn 121 and file 1 at turn 241.
    RunTurns(241);
    // This machine is out of sync since turn 230 and queues a marker in
    // the turn before the request arrives.
    manager.OutOfSync = 1;
    manager.OutOfSyncTurn = 230;
    source.Add(manager.GameTurn + 1);
    AddResyncRequest(230);
    source.Add(manager.GameTurn + 3);
    source.Add(manager.GameTurn + 4);
    // One frame works through several waiting packets. Turn 242 runs and queues a marker, then the
    // request at 243 triggers the reload, which ends the loop with two packets left.
    ASSERT_EQ(manager.RunFrame(1), 1);
    EXPECT_NE(Log().find("Need To Resync GT 243\n"), std::string::npos);
    // A save helps only if it was made before the first turn out of sync. The one of 241 is later
    // than 230, so the older one of 121 has to serve.
    ASSERT_EQ(world.loads, (std::vector<std::string>{ResyncPath(2)})) << "the newest save is not older than turn 230";
    EXPECT_EQ(manager.GameTurn, 121u);
    EXPECT_EQ(source.resetTurns, (std::vector<uint32_t>{121}));
    EXPECT_EQ(manager.CommandRing.Count(), 0) << "the marker of turn 242 is dropped";
    EXPECT_EQ(manager.OutOfSync, 0);
    EXPECT_EQ(manager.OutOfSyncTurn, 0);
    EXPECT_EQ(manager.LastResyncTurn, 121);
    EXPECT_EQ(manager.UseOlderResync, 1);
    EXPECT_EQ(manager.OlderResyncTried, 1);
    // After a reload the next save is counted from the loaded turn: 121 + 120 = 241.
    EXPECT_EQ(manager.NextResyncTurn, 241);
    EXPECT_EQ(source.due.size(), 2u) << "the turn loop stops for this frame";
    EXPECT_FALSE(LeftGame());

    // The two packets left over belong to the abandoned run of turns, so they are removed to make
    // the new request the next thing read.
    source.due.clear();
    // The older save has been tried and no periodic save has come since, so the manager gives up:
    // it marks the local player as having left, ends the game and returns 0.
    AddResyncRequest(120);
    EXPECT_EQ(manager.RunFrame(1), 0);
    EXPECT_EQ(world.loads.size(), 1u) << "nothing more is loaded";
    EXPECT_TRUE(LeftGame());
    EXPECT_EQ(world.IsGameOver(), 1);
}

TEST_F(GameManagerTurnLoop, APeriodicSaveBetweenRequestsAllowsTheNextResync)
{
    StartMultiplayer();
    RunTurns(241);
    AddResyncRequest(230);
    ASSERT_EQ(manager.RunFrame(1), 1);
    ASSERT_EQ(manager.GameTurn, 121u);
    // From turn 121, 122 turns reach turn 242, the first past the threshold of 241.
    RunTurns(122);  // the save at 242 clears both flags
    ASSERT_EQ(world.saves.back().turn, 242u);
    EXPECT_EQ(manager.OlderResyncTried, 0);
    // The newest save, of turn 242, is older than turn 243, so this time the newest file is the
    // right one and the game goes back just one turn.
    AddResyncRequest(243);
    ASSERT_EQ(manager.RunFrame(1), 1);
    EXPECT_EQ(world.loads.back(), world.saves.back().path);
    EXPECT_EQ(manager.GameTurn, 242u);
    EXPECT_FALSE(LeftGame());
}

// A resync file is loaded only when this game's latest save to it
// succeeded: a failed save may have left a save 240 turns older, or of
// another game.
TEST_F(GameManagerTurnLoop, AResyncNeverLoadsAFileThisGameDidNotSave)
{
    struct Case {
        const char* what;
        int32_t turns;          // run before the request
        uint32_t failedSaveTurn;  // 0: every save succeeds
        int32_t firstTurn;      // of the request's marker
        int32_t loadResult;
        int32_t useChecksum;
        bool reloads;
    };
    // With 245 turns the second save, at 241, fails, and it is the one needed for 243. With 130
    // turns there is only the save of 121 in file 2: turn 100 would need the unwritten file 1,
    // while turn 125 can use file 2, and the last case does so but the load returns 0.
    const Case cases[] = {
        {"the newest save failed", 245, 241, 243, 1, 1, false},
        {"the older file was never written", 130, 0, 100, 1, 1, false},
        {"the newest file is good, sync check off", 130, 0, 125, 1, 0, true},
        {"a load that fails", 130, 0, 125, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        looptest::Journal journal;
        looptest::LoopWorld resyncing(&journal);
        looptest::ScriptedTurnSource turns(&journal);
        CGameManager game;
        game.Recorder = &recorder;
        GetSettings().Game.GameMode = 3;
        GetSettings().UseChecksum = c.useChecksum;
        game.StartGame();
        ASSERT_EQ(game.AttachTurnSource(&turns), 1);
        ASSERT_EQ(game.AttachWorld(&resyncing), 1);
        uint16_t local = 0;
        ASSERT_TRUE(resyncing.Players.CreatePlayer(3, &local));
        resyncing.LocalPlayerId = local;
        resyncing.loadResult = c.loadResult;
        // The results are keyed by game turn, so only the save of that turn fails and the earlier
        // one stays good.
        if (c.failedSaveTurn)
            resyncing.saveResults[c.failedSaveTurn] = 0;
        resyncing.seed = 77;  // every packet's seed differs: ignored with the switch off
        for (int32_t i = 0; i < c.turns; ++i) {
            turns.Add(game.GameTurn + 1);
            // With the switch on, the packets carry no seed, so no mismatch comes up before the
            // request; with it off they carry one that differs and must have no effect.
            turns.due.back().SeedPresent = c.useChecksum ? 0 : 1;
            ASSERT_EQ(game.RunFrame(1), 1);
        }
        turns.Add(game.GameTurn + 1, {Command(kOutOfSyncCommandType, c.firstTurn, c.firstTurn, local)});
        const std::string logBefore = Log();
        EXPECT_EQ(game.RunFrame(1), c.reloads ? 1 : 0);
        // A load is attempted when the file is usable, even if it then fails; in the other two
        // cases the manager refuses before touching a file.
        EXPECT_EQ(resyncing.loads.size(), (c.reloads || !c.loadResult) ? 1u : 0u);
        CPlayer* player = resyncing.GetPlayer(local);
        ASSERT_NE(player, nullptr);
        // When the resync cannot be done the local player is flagged as having left and the game
        // is over, the same end as after a second request.
        EXPECT_EQ((player->PlayerFlags & kPlayerFlagLeftGame) != 0, !c.reloads);
        EXPECT_EQ(resyncing.IsGameOver(), c.reloads ? 0 : 1);
        if (c.reloads) {
            EXPECT_EQ(game.GameTurn, 121u);
        } else {
            EXPECT_NE(Log().find("Resync save", logBefore.size()), std::string::npos) << "one line says why";
        }
        if (c.failedSaveTurn) {
            EXPECT_NE(Log().find("Resync save 1 could not be written at GT 241\n"), std::string::npos);
        }
        game.DetachWorld();
        game.DetachTurnSource();
    }
}

TEST_F(GameManagerTurnLoop, TheGameEndsWhenTheLocalPlayerLeavesOrTheGameIsOver)
{
    AttachAll();
    // The check comes after the turn has run, so the packet is used up, but the frame returns 0
    // before the turn is counted and before anything is drawn.
    world.stillInGame = 0;
    source.Add(2);
    EXPECT_EQ(manager.RunFrame(1), 0);
    EXPECT_EQ(manager.GameTurn, 1u) << "the turn that ended the game does not count";
    EXPECT_EQ(journal.IndexOf("begin frame"), -1);

    world.stillInGame = 1;
    // This is tested with no packet waiting, so the check for a finished game cannot depend on a
    // turn having run.
    world.SetGameOver(1);
    EXPECT_EQ(manager.RunFrame(1), 0) << "game over, even without a turn";
}

TEST_F(GameManagerTurnLoop, WorldTurnsAreTimed)
{
    AttachAll(false, false);
    uint32_t next = 0;
    const uint32_t durations[] = {30, 10, 26, 14, 5};
    // The test clock moves only inside the world's turn, so the measured times are exactly the
    // listed durations. The first four make 80, an average of 20, and the fifth brings the total
    // to 85; 30 and 26 are the two long ones.
    world.onTurn = [&](looptest::LoopWorld&) { clock->AdvanceMilliseconds(durations[next++]); };
    RunTurns(5);
    const TimingCounter& turns = GetPerformanceCounters().WorldTurns;
    EXPECT_EQ(turns.Count, 5);
    EXPECT_EQ(turns.TotalTime, 85);
    EXPECT_EQ(turns.HighestTime, 30);
    EXPECT_EQ(turns.LongCount, 2) << "above 25 ms";
    EXPECT_EQ(turns.AverageOfFour, 20);
}

// Every packet is recorded with the camera's view position: a game
// without commands records 68 bytes and then 29 a turn.
TEST_F(GameManagerTurnLoop, RecordingWritesEachPacketWithTheViewPosition)
{
    AttachAll();
    engine.camera.Position = {4096, 8192, 0};
    engine.camera.ViewOffset = {1, 2, 3};
    ASSERT_EQ(recorder.OpenForRecording("frames"), 1);
    RunTurns(3);
    // The recording is closed before the file is read back, so that its size and content are
    // final.
    recorder.Close();
    std::string bytes;
    ASSERT_TRUE(fixtures::ReadFileBytes(environment.Folder() + "PacketRecord/frames.sav", bytes));
    ASSERT_EQ(bytes.size(), 68u + 3u * 29u);
    // Past the 68 bytes at the start, the view position fills the last 12 of a turn's 29 bytes,
    // from offset 17. It is position plus offset: 4096 + 1, 8192 + 2 and 0 + 3.
    ByteReader view(reinterpret_cast<const uint8_t*>(bytes.data()) + 68 + 17, 12);
    EXPECT_EQ(view.I32(), 4097);
    EXPECT_EQ(view.I32(), 8194);
    EXPECT_EQ(view.I32(), 3);
}

// A playback replaces every packet with the recorded one, reports where
// the replay departs, and ends the game at its quit turn.
TEST_F(GameManagerTurnLoop, PlaybackReportsItsDepartureAndEndsAtTheQuitTurn)
{
    world.seed = 0x1234;
    fixtures::RecordingWriter writer("Sample1");
    for (uint32_t turn = 1; turn <= 10; ++turn) {
        TurnPacket packet = fixtures::MakePacket(turn + 1, {Command(47, int32_t(turn))});
        // Only this packet carries a seed, and it differs from the world's 0x1234, so the replay
        // departs at exactly turn 3.
        if (turn == 3) {
            packet.SeedPresent = 1;
            packet.RandomSeed = 0x9999;
        }
        writer.AddTurn(packet);
    }
    std::filesystem::create_directories(environment.Folder() + "PacketRecord");
    ASSERT_TRUE(writer.WriteTo(environment.Folder() + "PacketRecord/demo.sav"));
    // The last argument is the quit turn: ten turns are recorded but the playback ends with the
    // sixth.
    ASSERT_EQ(recorder.OpenForPlayback("demo", 10, 6), 1);

    CLocalCommunication local;
    local.Recorder = &recorder;
    AttachAll(false, false, &local);
    local.StartTurnClock();
    // A single frame runs all six turns here, because the playback does not wait for the turn
    // clock.
    EXPECT_EQ(manager.RunFrame(1), 0) << "the quit turn ends the game";
    EXPECT_EQ(world.turnsRun, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    // The quit turn runs but is not counted, so the game turn stays at 6.
    EXPECT_EQ(manager.GameTurn, 6u);
    int32_t recordedCommands = 0;
    for (const std::string& event : journal.events)
        recordedCommands += event == "world command 47";
    EXPECT_EQ(recordedCommands, 6) << "the recorded packets ran";
    const std::string log = Log();
    EXPECT_NE(log.find("Gone Out Of Sync (Seed) GT 3 [00009999:00001234]\n"), std::string::npos);
    EXPECT_NE(log.find("Out Of Sync(on GT 3) GT 4\n"), std::string::npos);
    // The text is replaced on each later turn, so what remains is the one from the last turn run,
    // 6.
    EXPECT_STREQ(GetGameMessageText(), "Packet Load Out of Sync (on GT 3) GT 6 [F10 to Log]\n");
    ClearGameMessageText();
    manager.DetachTurnSource();
}

// The quit turn ends a live game too, recorded or not, once its turn has
// run (and been recorded); the front end's own level runs on past it.
TEST_F(GameManagerTurnLoop, TheQuitTurnEndsALiveGameAfterItsTurnButNotTheFrontEndsLevel)
{
    AttachAll();
    ASSERT_EQ(recorder.OpenForRecording("quit"), 1);
    recorder.QuitTurn = 3;
    RunTurns(2);
    // The third turn is stepped by hand, since RunTurns requires every frame to return 1 and this
    // one returns 0.
    source.Add(manager.GameTurn + 1);
    EXPECT_EQ(manager.RunFrame(1), 0) << "the quit turn ends the game";
    EXPECT_EQ(world.turnsRun, (std::vector<uint32_t>{1, 2, 3}));
    recorder.Close();
    std::string bytes;
    ASSERT_TRUE(fixtures::ReadFileBytes(environment.Folder() + "PacketRecord/quit.sav", bytes));
    EXPECT_EQ(bytes.size(), 68u + 3u * 29u) << "every turn up to the quit turn is recorded";
    manager.DetachTurnSource();

    // Mode 5 is the front end's own level. With the quit turn at 2, four turns still run, each
    // frame returning 1 as RunTurns demands.
    GetSettings().Game.GameMode = 5;
    manager.StartGame();
    AttachAll();
    world.turnsRun.clear();
    recorder.QuitTurn = 2;
    RunTurns(4);
    EXPECT_EQ(world.turnsRun.size(), 4u);
    recorder.QuitTurn = 0;
}
