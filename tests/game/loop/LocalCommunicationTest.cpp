/*
 * Drives a local turn source frame by frame on a manual clock and checks when it hands out turn
 * packets and what they carry. The fixture wires one source to a game manager, a packet recorder
 * and a world with fixed answers, attaches it, then starts its turn clock. Each simulated frame
 * pulls packets until the source refuses and advances the manager's turn once per packet, so the
 * tests only move the clock, queue commands or change the recorder's state and then count turns.
 */
#include "game/loop/LocalCommunication.h"

#include "LoopTestSupport.h"
#include "fixtures/RecordingWriter.h"
#include "fixtures/TurnPacketWriter.h"
#include "game/loop/GameManager.h"
#include "game/loop/PacketRecorder.h"
#include "game/world/World.h"
#include "library/GameSettings.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

using fixtures::MakeCommand;

namespace {

// A world that answers the two values a turn packet carries.
class SeedWorld : public CWorld {
public:
    // Seed and checksum differ, so a packet that mixed up the two fields would fail.
    uint32_t Seed = 0x5EED0001u;
    uint32_t Checksum = 0xC0FFEE00u;
    // Counts the calls, so a test can tell a checksum that was never computed from one that was
    // computed and left out.
    int ChecksumCalls = 0;
    uint32_t GetGameSeed() override { return Seed; }
    uint32_t ComputeChecksum() override
    {
        ++ChecksumCalls;
        return Checksum;
    }
};

// Member order matters: recorder is built from game, and folder, declared first, is destroyed
// last, after the recorder that uses files in it.
class LocalCommunicationTest : public ::testing::Test {
protected:
    looptest::ProgramFolder folder;
    looptest::LogCapture log;
    // Optional so that SetUp can install the manual clock and TearDown can remove it before the
    // timer is initialised again.
    std::optional<platform::ManualClock> clock;
    CGameSettings game;
    PacketRecorder recorder{game};
    std::unique_ptr<SeedWorld> world = std::make_unique<SeedWorld>();
    CGameManager manager;
    CLocalCommunication source;
    // The settings object is shared beyond this fixture, so the value is kept here and TearDown
    // puts it back for later tests.
    int32_t savedUseChecksum = GetSettings().UseChecksum;

    void SetUp() override
    {
        clock.emplace(uint64_t(5000) * 1000000);
        // Must follow the clock's installation, so that the timer starts from manual time.
        // TearDown keeps the same order after removing the clock.
        InitTimer();
        game.SetLevelName(u"Sample1");
        game.UseProgramFileStamp = 0;
        manager.World = world.get();
        // The source gets plain pointers to fixture members, so recorder, manager and world have
        // to be in place before any packet is built.
        source.Recorder = &recorder;
        source.GameManager = &manager;
        ASSERT_EQ(source.Attach(), 1);
        source.StartTurnClock();
    }
    void TearDown() override
    {
        GetSettings().UseChecksum = savedUseChecksum;
        recorder.Close();
        clock.reset();
        InitTimer();
    }

    // One frame of the turn loop: packets while the source hands them out;
    // each runs one turn.
    int Frame(std::vector<TurnPacket>* packets = nullptr)
    {
        int turns = 0;
        TurnPacket packet;
        while (source.GetNextTurnPacket(packet)) {
            if (packets)
                packets->push_back(packet);
            // Stands in for running the turn. The packet is numbered from the manager's turn, so
            // this has to happen before the next one is requested.
            ++manager.GameTurn;
            ++turns;
        }
        return turns;
    }
    int Frames(int count, uint32_t frameMs)
    {
        int turns = 0;
        for (int i = 0; i < count; ++i) {
            // Time moves before the frame runs, so Frames(15, 16) makes its last check at 240 ms,
            // not at 224 ms.
            clock->AdvanceMilliseconds(frameMs);
            turns += Frame();
        }
        return turns;
    }
};

} // namespace

TEST_F(LocalCommunicationTest, TheFirstTurnIsDueAtOnceAndCarriesTheNextTurnAndTheSeed)
{
    std::vector<TurnPacket> packets;
    EXPECT_EQ(Frame(&packets), 1);
    ASSERT_EQ(packets.size(), 1u);
    const TurnPacket& p = packets[0];
    EXPECT_EQ(p.GameTurn, 2u);
    EXPECT_EQ(p.RandomSeed, 0x5EED0001u);
    EXPECT_EQ(p.SeedPresent, 1);
    EXPECT_EQ(p.ChecksumPresent, 0);
    EXPECT_EQ(p.Checksum, 0u);
    EXPECT_EQ(p.ResyncNeeded, 0);
    EXPECT_EQ(p.CommandCount, 0);
    EXPECT_EQ(world->ChecksumCalls, 0);
    EXPECT_EQ(Frames(15, 16), 0);  // 240 ms
    // The sixteenth frame ends at 256 ms. No turn at 240 ms and one here places the default turn
    // period between the two.
    EXPECT_EQ(Frames(1, 16), 1);
}

TEST_F(LocalCommunicationTest, TwentyCommandsGoSixteenThenFour)
{
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(source.QueueCommand(MakeCommand(47, i)), 1);
    std::vector<TurnPacket> packets;
    Frame(&packets);
    // Just past one turn period, so exactly one more packet is due and it takes the four commands
    // left over.
    clock->AdvanceMilliseconds(251);
    Frame(&packets);
    ASSERT_EQ(packets.size(), 2u);
    ASSERT_EQ(packets[0].CommandCount, 16);
    ASSERT_EQ(packets[1].CommandCount, 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(packets[0].Commands[i].Param1, i);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(packets[1].Commands[i].Param1, 16 + i);
    EXPECT_EQ(source.Commands().Count(), 0);
}

TEST_F(LocalCommunicationTest, MarkersMergeWhilePacking)
{
    // The marker takes the first slot. With the 14 commands after it and the one numbered 14 that
    // makes 1 + 14 + 1 = 16, which only fits if the second marker uses no slot.
    source.QueueCommand(MakeCommand(117, 1, 1));
    for (int i = 0; i < 14; ++i)
        source.QueueCommand(MakeCommand(47, i));
    source.QueueCommand(MakeCommand(117, 1, 2));  // merged: no room taken
    source.QueueCommand(MakeCommand(47, 14));      // the 16th
    source.QueueCommand(MakeCommand(48));          // waits for the next turn
    std::vector<TurnPacket> packets;
    Frame(&packets);
    ASSERT_EQ(packets[0].CommandCount, 16);
    EXPECT_EQ(packets[0].ResyncNeeded, 1);
    // The merged marker stays in the first slot but holds the second marker's Param2, 2, not the
    // first one's 1 or their sum.
    EXPECT_EQ(packets[0].Commands[0].Param2, 2);
    EXPECT_EQ(source.Commands().Count(), 1);
}

TEST_F(LocalCommunicationTest, AFullRingRefusesAndAttachEmptiesIt)
{
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(source.QueueCommand(MakeCommand(47, i)), 1);
    // The ring holds 32 commands. The 33rd is refused with 0 and the caller has to handle that.
    EXPECT_EQ(source.QueueCommand(MakeCommand(47, 99)), 0);
    ASSERT_EQ(source.Attach(), 1);
    EXPECT_EQ(source.Commands().Count(), 0);
}

TEST_F(LocalCommunicationTest, TheChecksumIsCarriedOnlyWhileRecordingWithTheSyncCheck)
{
    // A recording without turns is enough here, since playback only has to be open for the packet
    // to be built.
    fixtures::RecordingWriter writer("Sample1");
    std::filesystem::create_directories(folder.File("PacketRecord"));
    ASSERT_TRUE(writer.WriteTo(folder.File("PacketRecord/empty.sav")));
    struct Case {
        const char* what;
        int32_t useChecksum;
        int mode;  // 0 idle, 1 recording, 2 playing back
        bool carried;
    } const cases[] = {
        {"idle", 1, 0, false},          {"recording", 1, 1, true},  {"playing back", 1, 2, true},
        {"recording, no check", 0, 1, false}, {"playing back, no check", 0, 2, false},
    };
    for (const Case& c : cases) {
        GetSettings().UseChecksum = c.useChecksum;
        // Returns the recorder to idle, so no case inherits the mode of the one before.
        recorder.Close();
        if (c.mode == 1) {
            ASSERT_EQ(recorder.OpenForRecording("out"), 1);
        }
        if (c.mode == 2) {
            ASSERT_EQ(recorder.OpenForPlayback("empty", 0, 0), 1);
        }
        world->ChecksumCalls = 0;
        TurnPacket packet;
        // Builds the packet directly, without asking whether a turn is due, so the clock plays no
        // part in these cases.
        source.BuildTurnPacket(packet);
        EXPECT_EQ(packet.ChecksumPresent, c.carried ? 1 : 0) << c.what;
        EXPECT_EQ(packet.Checksum, c.carried ? 0xC0FFEE00u : 0u) << c.what;
        // Where no checksum is carried, it must not be computed either.
        EXPECT_EQ(world->ChecksumCalls, c.carried ? 1 : 0) << c.what;
        EXPECT_EQ(packet.SeedPresent, 1) << c.what;
    }
}

TEST_F(LocalCommunicationTest, AfterATwoSecondStallTwoTurnsRunInOneFrame)
{
    Frame();
    Frames(60, 16);
    clock->AdvanceMilliseconds(2000);
    // The stall spans about eight turn periods, but one frame runs only the due turn and a single
    // catch-up turn, matching GetMaxCatchUpTurns() == 1.
    EXPECT_EQ(Frame(), 2);
    // The rest of the backlog is dropped: the game goes on at its pace.
    EXPECT_EQ(Frames(30, 16), 2);
}

TEST_F(LocalCommunicationTest, FastPlaybackRunsExactlyTheRecordersTurnsPerFrame)
{
    fixtures::RecordingWriter writer("Sample1");
    // Turns 2 to 99 give 98 packets, well above the 4 * 10 = 40 that the frames below use up.
    for (uint32_t t = 2; t < 100; ++t)
        writer.AddTurn(fixtures::MakePacket(t, {}));
    std::filesystem::create_directories(folder.File("PacketRecord"));
    ASSERT_TRUE(writer.WriteTo(folder.File("PacketRecord/fast.sav")));
    ASSERT_EQ(recorder.OpenForPlayback("fast", 10, 0), 1);
    // Frame lengths from 0 to 3000 ms give the same ten turns, so elapsed time neither holds turns
    // back nor adds any.
    for (uint32_t frameMs : {0u, 16u, 3000u, 1u}) {
        clock->AdvanceMilliseconds(frameMs);
        EXPECT_EQ(Frame(), 10) << frameMs;
    }
}

TEST_F(LocalCommunicationTest, ResetMakesTheNextTurnDueAtOnce)
{
    Frame();
    // Only 80 ms go by, far short of a period, so the turn that follows can come only from the
    // reset.
    Frames(5, 16);
    source.ResetTurnClock();
    clock->AdvanceMilliseconds(1);
    EXPECT_EQ(Frame(), 1);
}

TEST_F(LocalCommunicationTest, TheClockFollowsTheGameManagersTurnsPerSecond)
{
    manager.TurnsPerSecond = 8;
    // 1000 ms / 8 turns = 125 ms.
    EXPECT_EQ(source.GetTurnPeriod(), 125u);
    Frame();
    EXPECT_EQ(Frames(7, 16), 0);  // 112 ms
    EXPECT_EQ(Frames(1, 16), 1);  // 128 ms
    clock->AdvanceMilliseconds(100);
    EXPECT_EQ(source.GetTimeSinceLastTurn(), GetTimerMilliseconds() - source.Clock.TurnTime);
    EXPECT_GE(source.GetTimeSinceLastTurn(), 100u);
    clock->AdvanceMilliseconds(5000);
    // The elapsed time is capped at the period plus 999 ms, here 1124, although more than 5000 ms
    // have passed.
    EXPECT_EQ(source.GetTimeSinceLastTurn(), 125u + 999);
}

TEST_F(LocalCommunicationTest, TheLocalSourceAnswersLikeALocalSource)
{
    EXPECT_EQ(source.GetMaxCatchUpTurns(), 1);
    EXPECT_EQ(source.ResetClockWhenBehind(), 1);
    EXPECT_EQ(source.RunsWhileInactive(), 0);
    EXPECT_EQ(source.IsTurnReady(), 1);
    EXPECT_EQ(source.WaitForPlayers(1), 1);
    EXPECT_EQ(source.BeginLeaveGame(MakeCommand(125), 1), 0);
    EXPECT_EQ(source.GetStatsText(0), nullptr);
    source.GameManager = nullptr;
    // Without a game manager the source reports no turn due, rather than needing one to answer.
    EXPECT_EQ(source.IsTurnDue(), 0);
    EXPECT_EQ(&GetLocalCommunication(), &GetLocalCommunication());
}
