// The turn loop's wake-ups: how long a turn loop of its own may wait for the
// network turn source (the host's next turn, a client's next request for a
// gap, the keep-alive), and a message that reaches the turn source ending
// the wait at once, whether it came during the last call or while waiting.
#include <gtest/gtest.h>

#include <thread>

#include "LockstepGameDouble.h"
#include "fixtures/LockstepMessageWriter.h"
#include "fixtures/TurnPacketWriter.h"

namespace wake_test {

using lockstep_test::Games;

constexpr int32_t kHost = 0;
constexpr int32_t kClient = 1;
constexpr uint32_t kPeriod = 250;  // ms at 4 turns a second

// A command of the host's own for its next packet, so that the packet is
// not part of an empty run that a later packet would fill.
void PushInput(CNetworkCommunication& host, int32_t sequence)
{
    PlayerCommand command = fixtures::MakeCommand(40, sequence, 0, 0, uint16_t(kHost));
    QvSemaphoreLock input(host.InputLock, false);
    input.Acquire(1);
    ASSERT_EQ(host.HostInput.Push(command), 1);
}

TEST(NetworkCommunicationWakeTest, TheHostWaitsForItsNextTurnAndNoLonger)
{
    Games g(2);
    CNetworkCommunication& host = g.M[kHost];
    // The first turn is due at once.
    EXPECT_EQ(host.MillisecondsUntilDue(GetTimerMilliseconds()), 0u);
    ASSERT_EQ(g.Frame(kHost), 1);
    // The next one a period and a millisecond after it.
    EXPECT_EQ(host.MillisecondsUntilDue(GetTimerMilliseconds()), kPeriod + 1);
    g.M.Clock.Advance(100);
    EXPECT_EQ(host.MillisecondsUntilDue(GetTimerMilliseconds()), kPeriod + 1 - 100);
    g.M.Clock.Advance(kPeriod - 100);
    EXPECT_EQ(host.MillisecondsUntilDue(GetTimerMilliseconds()), 1u);
    EXPECT_EQ(g.Frame(kHost), 0);
    g.M.Clock.Advance(1);
    EXPECT_EQ(host.MillisecondsUntilDue(GetTimerMilliseconds()), 0u);
    EXPECT_EQ(g.Frame(kHost), 1);
    // At 1 turn a second nothing but the silence checks' second is waited.
    g.G[kHost].TurnsPerSecond = 1;
    EXPECT_EQ(host.MillisecondsUntilDue(GetTimerMilliseconds()), CNetworkCommunication::kTimerMaxSleepMs);
    // The leaving host: its first ping is due a millisecond on.
    ASSERT_EQ(host.BeginLeaveGame(PlayerCommand{}, 0), 1);
    EXPECT_EQ(host.MillisecondsUntilDue(GetTimerMilliseconds()), 1u);
}

TEST(NetworkCommunicationWakeTest, AClientWaitsForItsNextRequestForAGapAndItsKeepAlive)
{
    Games g(2);
    CNetworkCommunication& client = g.M[kClient];
    g.FrameAll();  // turn 2 everywhere
    ASSERT_EQ(g.G[kClient].Turn, 2u);
    // Nothing missing: only the keep-alive, a second after the last send.
    const uint32_t sent = client.LastSendTime.load();
    const uint32_t now = GetTimerMilliseconds();
    EXPECT_EQ(client.MillisecondsUntilDue(now), sent + CNetworkCommunication::kKeepAliveMs + 1 - now);
    // Turn 3 is lost and 4 arrives: the client asks for 3 at once, then
    // again 16 ms later while it stays missing. Both carry a command, so
    // 4 brings no empty run that would fill 3.
    bool dropping = true;
    g.M.Network.SetFateHook([&dropping](const fixtures::LockstepNetwork::Datagram& d) {
        const bool turn3 = dropping && d.Bytes.size() > 4 && d.Bytes[0] == kLockstepPackets && d.Bytes[1] == 3;
        return d.To == kClient && turn3 ? fixtures::LockstepNetwork::Fate::Drop
                                        : fixtures::LockstepNetwork::Fate::Deliver;
    });
    for (int i = 0; i < 2; ++i) {
        g.M.Clock.Advance(kPeriod + 1);
        PushInput(g.M[kHost], i);
        g.Frame(kHost);
    }
    EXPECT_EQ(g.Frame(kClient), 0);
    EXPECT_EQ(client.ResendRequests.load(), 1);
    EXPECT_EQ(client.MillisecondsUntilDue(GetTimerMilliseconds()), CNetworkCommunication::kResendAskMs);
    g.M.Clock.Advance(10);
    EXPECT_EQ(client.MillisecondsUntilDue(GetTimerMilliseconds()), CNetworkCommunication::kResendAskMs - 10);
    g.M.Clock.Advance(CNetworkCommunication::kResendAskMs - 10);
    EXPECT_EQ(client.MillisecondsUntilDue(GetTimerMilliseconds()), 0u);
    // The host answers; with the gap filled only the keep-alive is left.
    EXPECT_EQ(g.Frame(kClient), 0);
    EXPECT_EQ(client.ResendRequests.load(), 2);
    // The first request reached the host during that call (its answer was
    // lost too); the second comes after the host's 8 ms between answers.
    dropping = false;
    g.M.Clock.Advance(CNetworkCommunication::kResendServeMs);
    g.M.Network.Deliver();
    EXPECT_EQ(g.Frame(kClient), 2);
    EXPECT_GT(client.MillisecondsUntilDue(GetTimerMilliseconds()), CNetworkCommunication::kResendAskMs);
}

TEST(NetworkCommunicationWakeTest, AMessageThatCameDuringTheLastCallEndsTheWaitAtOnce)
{
    Games g(2);
    CNetworkCommunication& client = g.M[kClient];
    TurnPacket packet;
    EXPECT_EQ(client.GetNextTurnPacket(packet), 0);
    // Nothing came since: the wait runs out.
    EXPECT_EQ(client.WaitForWork(1), 0);
    EXPECT_EQ(client.GetNextTurnPacket(packet), 0);
    // The host's packet arrives after the call began (here on this thread,
    // as a library thread would deliver it): no wait at all, however long
    // the caller would allow, and the packet is there.
    g.Frame(kHost);
    g.M.Network.Deliver();
    EXPECT_EQ(client.WaitForWork(60000), 1);
    EXPECT_EQ(client.WaitForWork(60000), 1);  // until the next call
    EXPECT_EQ(client.GetNextTurnPacket(packet), 1);
    EXPECT_EQ(packet.GameTurn, 2u);
    // Library events wake it too.
    EXPECT_EQ(client.GetNextTurnPacket(packet), 0);
    g.M.Network.RaiseSystemEvent(kClient, 10);
    EXPECT_EQ(client.WaitForWork(60000), 1);
}

TEST(NetworkCommunicationWakeTest, AMessageFromAnotherThreadWakesTheWaitingTurnLoop)
{
    Games g(2);
    CNetworkCommunication& client = g.M[kClient];
    g.Frame(kHost);  // turn 2 waits in the network
    // The client sends its keep-alive now, so its next one is a second of
    // real time away on the manual clock: only a wake-up makes the wait
    // answer 1.
    g.M.Clock.Advance(CNetworkCommunication::kKeepAliveMs + 1);
    TurnPacket packet;
    EXPECT_EQ(client.GetNextTurnPacket(packet), 0);
    ASSERT_EQ(client.LastSendTime.load(), GetTimerMilliseconds());
    std::thread library([&g] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g.M.Network.Deliver();
    });
    const int32_t woken = client.WaitForWork(60000);
    library.join();
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(client.GetNextTurnPacket(packet), 1);
}

} // namespace wake_test
