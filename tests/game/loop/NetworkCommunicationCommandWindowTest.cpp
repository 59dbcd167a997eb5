// A machine's own commands: at most 8 on their way to the host and back at
// once (the host's cap of one sender's waiting commands), the rest kept for
// a later turn and sent as earlier ones come back in packets, so the host
// never drops one; a machine that cannot keep one more says so.
#include <gtest/gtest.h>

#include "LockstepGameDouble.h"

namespace command_window_test {

using lockstep_test::Games;

constexpr int32_t kWindowHost = 0;
constexpr int32_t kWindowClient = 1;
constexpr uint32_t kWindowPeriod = 250;  // ms at 4 turns a second
constexpr uint8_t kInputMessage = 2;

PlayerCommand Numbered(int32_t number)
{
    PlayerCommand command;
    command.Type = 40;
    command.Param1 = number;
    return command;
}

// Runs turns until the client has run count commands or 100 turns passed;
// the commands it ran, in order.
std::vector<PlayerCommand> RunUntil(Games& g, size_t count)
{
    std::vector<PlayerCommand> ran;
    size_t seen = 0;
    for (int turn = 0; turn < 100 && ran.size() < count; ++turn) {
        g.M.Clock.Advance(kWindowPeriod + 1);
        g.Frame(kWindowHost);
        g.Frame(kWindowClient);
        const auto& packets = g.G[kWindowClient].Ran;
        for (; seen < packets.size(); ++seen)
            for (int32_t c = 0; c < packets[seen].CommandCount; ++c)
                ran.push_back(packets[seen].Commands[c]);
    }
    return ran;
}

TEST(NetworkCommunicationCommandWindowTest, TwentyCommandsAtOnceGoEightAtATimeAndAllRunInOrder)
{
    Games g(2);
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(g.M[kWindowClient].QueueCommand(Numbered(i)), 1);
    EXPECT_EQ(g.SentOfType(kInputMessage, kWindowHost), 8u);
    EXPECT_EQ(g.M[kWindowClient].CommandsOnTheirWay(), 8);
    EXPECT_EQ(g.M[kWindowClient].CommandsWaitingHere(), 12);
    const std::vector<PlayerCommand> ran = RunUntil(g, 20);
    ASSERT_EQ(ran.size(), 20u);
    for (int32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(ran[size_t(i)].Param1, i);
        EXPECT_EQ(ran[size_t(i)].Player, lockstep_test::GameDouble::kTagBase + 1);
    }
    EXPECT_EQ(g.SentOfType(kInputMessage, kWindowHost), 20u);
    EXPECT_EQ(g.M[kWindowClient].CommandsOnTheirWay(), 0);
    EXPECT_EQ(g.M[kWindowClient].CommandsWaitingHere(), 0);
}

TEST(NetworkCommunicationCommandWindowTest, OneCommandMoreThanItCanKeepIsRefused)
{
    Games g(2);
    const int32_t most = CNetworkCommunication::kMaxInputPerSender + CNetworkCommunication::kOwnQueueCapacity;
    for (int32_t i = 0; i < most; ++i)
        EXPECT_EQ(g.M[kWindowClient].QueueCommand(Numbered(i)), 1) << i;
    EXPECT_EQ(g.M[kWindowClient].QueueCommand(Numbered(most)), 0);
    // The rest all run, in order; the refused one never does.
    const std::vector<PlayerCommand> ran = RunUntil(g, size_t(most));
    ASSERT_EQ(ran.size(), size_t(most));
    for (int32_t i = 0; i < most; ++i)
        EXPECT_EQ(ran[size_t(i)].Param1, i);
}

TEST(NetworkCommunicationCommandWindowTest, CommandsThatNeverComeBackAreLetGoAfter35Seconds)
{
    Games g(2);
    // Lost below the turn source: the eight never reach the host.
    g.M.Network.DropNext(8);
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(g.M[kWindowClient].QueueCommand(Numbered(i)), 1);
    EXPECT_EQ(g.M[kWindowClient].CommandsWaitingHere(), 1);
    const std::vector<PlayerCommand> early = RunUntil(g, 1);
    EXPECT_TRUE(early.empty());
    g.M.Clock.Advance(CNetworkCommunication::kCommandLostMs);
    const std::vector<PlayerCommand> ran = RunUntil(g, 1);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].Param1, 8);
    EXPECT_EQ(g.M[kWindowClient].CommandsOnTheirWay(), 0);
}

// A divergence report is repeated every turn and merged by the host: it is
// sent at once, whatever waits, and never counted.
TEST(NetworkCommunicationCommandWindowTest, ADivergenceReportIsNeverHeldBack)
{
    Games g(2);
    for (int32_t i = 0; i < 10; ++i)
        g.M[kWindowClient].QueueCommand(Numbered(i));
    g.M.Network.ClearSent();
    PlayerCommand report;
    report.Type = kOutOfSyncCommandType;
    EXPECT_EQ(g.M[kWindowClient].QueueCommand(report), 1);
    EXPECT_EQ(g.SentOfType(kInputMessage, kWindowHost), 1u);
    EXPECT_EQ(g.M[kWindowClient].CommandsOnTheirWay(), 8);
    EXPECT_EQ(g.M[kWindowClient].CommandsWaitingHere(), 2);
}

} // namespace command_window_test
