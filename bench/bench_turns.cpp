// Turn-packet timings, per 16-command packet: conversion to and from the
// wire form and the stored form, the wire queue (append and pop), the packet
// ring (store and take), the packet history (append, get, empty-run search),
// the turn clock and the local source's packet building; the recorder's
// per-turn write with its flush, and its playback read. The game loop: one
// frame of the game manager with one turn (local source, an idle world
// double, no engine), idle and recording, and the scenario driver's turns a
// second over the golden scenario's fixture level.
#include "game/loop/GameManager.h"
#include "game/loop/PerformanceCounters.h"
#include "game/loop/LocalCommunication.h"
#include "game/loop/PacketRecorder.h"
#include "game/loop/TurnClock.h"
#include "game/loop/TurnPacketQueue.h"
#include "game/world/World.h"

#include "fixtures/RecordingWriter.h"
#include "fixtures/TempDir.h"
#include "library/ByteStream.h"
#include "library/FilePath.h"
#include "library/ErrorReport.h"
#include "library/GameSettings.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

// The golden scenario's fixture level lives with the tests and is built in
// here; the scenario driver is in the library the tests and the benchmarks
// link (deeps_scenario_support).
#include "game/loop/GameManagerScenario.cpp"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldTestSupport.h"

namespace {

TurnPacket FullPacket(uint32_t turn)
{
    TurnPacket p;
    p.GameTurn = turn;
    p.RandomSeed = turn * 1664525u;
    p.Checksum = turn * 22695477u;
    p.SeedPresent = 1;
    p.ChecksumPresent = 1;
    for (int i = 0; i < kTurnPacketMaxCommands; ++i) {
        PlayerCommand c;
        c.Type = 47;
        c.Param1 = i;
        c.Param2 = static_cast<int32_t>(turn);
        c.Param3 = -i;
        c.Player = 3;
        p.AddCommand(c);
    }
    return p;
}

void BM_PacketToWire(benchmark::State& state)
{
    const TurnPacket packet = FullPacket(100);
    TurnPacketWire wire;
    for (auto _ : state) {
        benchmark::DoNotOptimize(packet.ToWire(wire));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PacketToWire);

void BM_PacketFromWire(benchmark::State& state)
{
    TurnPacketWire wire;
    FullPacket(100).ToWire(wire);
    TurnPacket packet;
    for (auto _ : state) {
        benchmark::DoNotOptimize(packet.FromWire(wire));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PacketFromWire);

void BM_PacketStoredRoundTrip(benchmark::State& state)
{
    const TurnPacket packet = FullPacket(100);
    TurnPacket back;
    for (auto _ : state) {
        ByteWriter out;
        packet.WriteStored(out);
        ByteReader in(out.Data());
        benchmark::DoNotOptimize(back.ReadStored(in));
    }
}
BENCHMARK(BM_PacketStoredRoundTrip);

// One append and one pop per iteration, a few entries queued behind.
void BM_WireQueueAppendPop(benchmark::State& state)
{
    static WirePacketQueue queue;
    queue.Clear();
    TurnPacketWire wire;
    FullPacket(100).ToWire(wire);
    for (int i = 0; i < 4; ++i)
        queue.Append(wire);
    TurnPacketWire out;
    for (auto _ : state) {
        queue.Append(wire);
        benchmark::DoNotOptimize(queue.PopFront(out));
    }
}
BENCHMARK(BM_WireQueueAppendPop);

void BM_WireQueuePopAsPacket(benchmark::State& state)
{
    static WirePacketQueue queue;
    queue.Clear();
    TurnPacketWire wire;
    FullPacket(100).ToWire(wire);
    for (int i = 0; i < 4; ++i)
        queue.Append(wire);
    TurnPacket out;
    for (auto _ : state) {
        queue.Append(wire);
        benchmark::DoNotOptimize(queue.PopFrontAsPacket(out));
    }
}
BENCHMARK(BM_WireQueuePopAsPacket);

void BM_RingStoreTake(benchmark::State& state)
{
    static TurnPacketRing ring;
    ring.Reset(2);
    TurnPacket packet = FullPacket(2);
    TurnPacket out;
    for (auto _ : state) {
        ring.Store(packet);
        benchmark::DoNotOptimize(ring.Take(out));
        ++packet.GameTurn;
    }
}
BENCHMARK(BM_RingStoreTake);

void BM_HistoryAppend(benchmark::State& state)
{
    TurnPacketHistory history;
    history.Create(720, 10240);
    TurnPacket packet = FullPacket(2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(history.Append(packet));
        ++packet.GameTurn;
    }
}
BENCHMARK(BM_HistoryAppend);

void BM_HistoryGet(benchmark::State& state)
{
    TurnPacketHistory history;
    history.Create(720, 10240);
    for (uint32_t t = 2; t < 2 + 100; ++t)
        history.Append(FullPacket(t));
    TurnPacket out;
    uint32_t turn = history.FirstTurn();
    for (auto _ : state) {
        benchmark::DoNotOptimize(history.Get(turn, out));
        turn = turn == history.LastTurn() ? history.FirstTurn() : turn + 1;
    }
}
BENCHMARK(BM_HistoryGet);

// The host's search: 32 turns back over command-less packets.
void BM_HistoryEmptyRunStart(benchmark::State& state)
{
    TurnPacketHistory history;
    history.Create(720, 10240);
    for (uint32_t t = 2; t < 2 + 200; ++t) {
        TurnPacket p;
        p.GameTurn = t;
        history.Append(p);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(history.FindEmptyRunStart(history.LastTurn(), 32));
}
BENCHMARK(BM_HistoryEmptyRunStart);

// One due turn per iteration: the check that lets it through and the
// advance after it (a frame's worth of time between turns).
void BM_TurnClockDueAndAdvance(benchmark::State& state)
{
    CTurnClock clock;
    uint32_t now = 1000;
    clock.Start(now);
    const TurnPacing pacing;
    uint32_t turn = 2;
    for (auto _ : state) {
        now += 251;
        benchmark::DoNotOptimize(clock.IsTurnDue(now, 250, turn, 0, pacing));
        clock.Advance(now, 250);
        clock.IsTurnDue(now, 250, turn, 0, pacing);  // the frame's closing check
        ++turn;
    }
}
BENCHMARK(BM_TurnClockDueAndAdvance);

// A world that answers the seed and checksum at once: the time is the
// source's own.
class IdleWorld : public CWorld {
public:
    uint32_t GetGameSeed() override { return 12345; }
    uint32_t ComputeChecksum() override { return 67890; }
};

// Sixteen commands queued, then packed into the next turn's packet.
void BM_LocalSourceBuildPacket(benchmark::State& state)
{
    static IdleWorld* world = new IdleWorld;
    CGameManager manager;
    manager.World = world;
    CLocalCommunication source;
    source.GameManager = &manager;
    source.Attach();
    CGameSettings game;
    PacketRecorder idle(game);
    source.Recorder = &idle;
    PlayerCommand command;
    command.Type = 47;
    TurnPacket packet;
    for (auto _ : state) {
        for (int i = 0; i < kTurnPacketMaxCommands; ++i) {
            command.Param1 = i;
            source.QueueCommand(command);
        }
        source.BuildTurnPacket(packet);
        benchmark::DoNotOptimize(packet.CommandCount);
        ++manager.GameTurn;
    }
}
BENCHMARK(BM_LocalSourceBuildPacket);

// The recorder's folder and log in a temporary folder for the whole run.
struct RecorderFolder {
    fixtures::TempDir dir;
    RecorderFolder()
    {
        SetBaseDirectory(dir.Path().c_str());
        SetLogDirectory(dir.Path().c_str());
        std::filesystem::create_directories(dir.File("PacketRecord"));
    }
};

RecorderFolder& Folder()
{
    static RecorderFolder folder;
    return folder;
}

// The per-turn write while recording, flush included (the flush reaches
// the disc, so this is mostly the file system's time).
void BM_RecorderTurnWithFlush(benchmark::State& state)
{
    Folder();
    CGameSettings game;
    game.SetLevelName(u"Sample1");
    PacketRecorder recorder(game);
    recorder.OpenForRecording("bench");
    TurnPacket packet = FullPacket(2);
    for (auto _ : state) {
        recorder.ProcessTurn(packet, {4096, 4096, 0});
        ++packet.GameTurn;
    }
    recorder.Close();
}
BENCHMARK(BM_RecorderTurnWithFlush)->Unit(benchmark::kMicrosecond);

// Playback: one whole record read over the live packet per turn.
void BM_RecorderPlaybackTurn(benchmark::State& state)
{
    RecorderFolder& folder = Folder();
    fixtures::RecordingWriter writer("Sample1");
    for (uint32_t t = 2; t < 2 + 5000; ++t)
        writer.AddTurn(FullPacket(t), 1, 2, 3);
    writer.WriteTo(folder.dir.File("PacketRecord/play.sav"));
    CGameSettings game;
    PacketRecorder recorder(game);
    recorder.OpenForPlayback("play", 0, 0);
    TurnPacket packet;
    for (auto _ : state) {
        if (recorder.ReadTurn(packet) == 0) {
            state.PauseTiming();
            recorder.OpenForPlayback("play", 0, 0);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_RecorderPlaybackTurn);

// A world whose turn does nothing: what is timed is the loop around it.
class IdleTurnWorld : public IdleWorld {
public:
    IdleTurnWorld()
    {
        static const WorldCommandEntry kCommands[] = {
            {47, static_cast<WorldCommandHandler>(&IdleTurnWorld::Take)},
            {0, nullptr},
        };
        BuildCommandTable(kCommands);
    }
    int32_t Take(const PlayerCommand&) { return 1; }
    int32_t ProcessGameTurn(const TurnPacket& packet) override
    {
        benchmark::DoNotOptimize(packet.CommandCount);
        return 1;
    }
};

// One frame of the game manager with exactly one turn in it: the sound
// listener, the command drain (two commands a frame), the local source's
// due check and packet, the recorder's part, the world turn, the sound and
// speech updates and the timing counters. Recording writes to the memory
// file system when there is one, so that the flush, which forces each
// record to the disc, is left to BM_RecorderTurnWithFlush.
void TurnLoop(benchmark::State& state, bool recording)
{
    static IdleTurnWorld* world = new IdleTurnWorld;
    fixtures::TempDir dir;
    std::optional<fixtures::TempDir> memory;
    const char* savedTmp = std::getenv("TMPDIR");
    const std::string saved = savedTmp ? savedTmp : "";
    if (access("/dev/shm", W_OK | X_OK) == 0) {
        setenv("TMPDIR", "/dev/shm", 1);
        memory.emplace();
        savedTmp ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
    }
    const std::string folder = memory ? memory->Path() : dir.Path();
    const std::string savedBase = GetBaseDirectory();
    const std::string savedLogs = GetLogDirectory();
    SetBaseDirectory(folder.c_str());
    SetLogDirectory(folder.c_str());

    platform::ManualClock clock(uint64_t(1000) * 1000000);
    InitTimer();
    CGameSettings game;
    game.SetLevelName(u"Sample1");
    game.UseProgramFileStamp = 0;
    PacketRecorder recorder(game);
    if (recording && !recorder.OpenForRecording("loop")) {
        state.SkipWithError("the recording did not open");
        return;
    }
    CGameManager manager;
    manager.Recorder = &recorder;
    manager.StartGame();
    CLocalCommunication source;
    source.Recorder = &recorder;
    manager.TurnSource = &source;
    source.GameManager = &manager;
    source.Attach();
    manager.World = world;
    source.StartTurnClock();
    PlayerCommand command;
    command.Type = 47;  // a command the world takes: it travels in the packet
    command.Param1 = 5;
    for (auto _ : state) {
        manager.QueueCommand(command);
        manager.QueueCommand(command);
        benchmark::DoNotOptimize(manager.RunFrame(1));
        clock.AdvanceMilliseconds(251);
    }
    state.SetItemsProcessed(int64_t(manager.GameTurn) - 1);
    recorder.Close();
    manager.World = nullptr;
    manager.TurnSource = nullptr;
    g_LibraryLogs.CloseLogs();
    SetBaseDirectory(savedBase.c_str());
    SetLogDirectory(savedLogs.c_str());
}

void BM_TurnLoopFrame_Idle(benchmark::State& state)
{
    TurnLoop(state, false);
}
BENCHMARK(BM_TurnLoopFrame_Idle);

void BM_TurnLoopFrame_Recording(benchmark::State& state)
{
    TurnLoop(state, true);
}
BENCHMARK(BM_TurnLoopFrame_Recording);

// The scenario driver playing the golden scenario's fixture level as a
// game: one frame and one turn an iteration, with the turn's record (seed,
// checksum, world-log hash); items are turns.
void BM_ScenarioDriverTurns(benchmark::State& state)
{
    gametest::ScenarioDriver driver(looptest::ScenarioOptions());
    if (!driver.StartGame(looptest::BuildScenarioWorld)) {
        state.SkipWithError("the game did not start");
        return;
    }
    const uint16_t player = static_cast<looptest::ScenarioWorld&>(driver.World()).LocalTag;
    looptest::AddScriptAsInput(driver, looptest::ScenarioScript(20000, player));
    for (auto _ : state)
        benchmark::DoNotOptimize(driver.RunFrame());
    state.SetItemsProcessed(int64_t(driver.Records().size()));
}
BENCHMARK(BM_ScenarioDriverTurns)->Unit(benchmark::kMicrosecond);

} // namespace
