// The host's own packets coming back to it through the session: it stored
// each one when it built it, so the copy waits in the received records and
// is dropped as a duplicate at the next call, without waking the host's
// turn loop; every other message still wakes the machine it reaches.
#include <gtest/gtest.h>

#include "LockstepGameDouble.h"
#include "fixtures/LockstepMessageWriter.h"
#include "fixtures/TurnPacketWriter.h"

namespace own_packets_test {

using lockstep_test::Games;

constexpr int32_t kHost = 0;
constexpr int32_t kClient = 1;

TurnPacket PacketOfTurn(uint32_t turn)
{
    TurnPacket packet;
    packet.GameTurn = turn;
    packet.RandomSeed = 5000 + turn - 1;
    packet.SeedPresent = 1;
    packet.Checksum = 9000 + turn - 1;
    packet.ChecksumPresent = 1;
    return packet;
}

TEST(NetworkCommunicationOwnPacketsTest, OnlyTheHostsOwnPacketsLeaveItsTurnLoopAsleep)
{
    struct Case {
        const char* name;
        int32_t machine;  // the one the message reaches
        int32_t sender;
        std::vector<uint8_t> message;
        int32_t wakes;
    };
    const Case cases[] = {
        {"the host's own packet", kHost, kHost, fixtures::PacketsMessageBytes(PacketOfTurn(2)), 0},
        {"the host's own packet with an empty run", kHost, kHost,
         fixtures::PacketsMessageBytes(PacketOfTurn(2), true, 2, 1), 0},
        {"a client's keep-alive at the host", kHost, kClient, fixtures::KeepAliveMessageBytes(), 1},
        {"a packet a client claims to have built", kHost, kClient, fixtures::PacketsMessageBytes(PacketOfTurn(2)), 1},
        {"the host's own keep-alive", kHost, kHost, fixtures::KeepAliveMessageBytes(), 1},
        {"the host's packet at a client", kClient, kHost, fixtures::PacketsMessageBytes(PacketOfTurn(2)), 1},
        {"a packet at a client under its own number", kClient, kClient,
         fixtures::PacketsMessageBytes(PacketOfTurn(2)), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Games g(2);
        CNetworkCommunication& machine = g.M[c.machine];
        TurnPacket packet;
        // A call begins the count of what reached the turn source since.
        machine.GetNextTurnPacket(packet);
        ASSERT_EQ(machine.WaitForWork(1), 0);
        machine.OnMessage(c.message.data(), uint32_t(c.message.size()), uint32_t(c.sender));
        EXPECT_EQ(machine.WaitForWork(1), c.wakes);
    }
}

TEST(NetworkCommunicationOwnPacketsTest, TheHostsCopyIsDrainedAsADuplicateAtItsNextCall)
{
    Games g(2);
    CNetworkCommunication& host = g.M[kHost];
    // The host builds turn 2, keeps it and runs it in the same call.
    ASSERT_EQ(g.Frame(kHost), 1);
    ASSERT_EQ(g.G[kHost].Turn, 2u);
    // Its copy comes back: queued, no wake-up.
    g.M.Network.Deliver();
    EXPECT_NE(host.ReceivedFill.load(), 0u);
    EXPECT_EQ(host.WaitForWork(1), 0);
    // The next call drops it; turn 2 does not run twice, and the host goes
    // on building and running its turns.
    EXPECT_EQ(g.G[kHost].Frame(host), 0);
    EXPECT_EQ(host.ReceivedFill.load(), 0u);
    EXPECT_EQ(g.G[kHost].Turn, 2u);
    g.M.Clock.Advance(251);
    EXPECT_EQ(g.Frame(kHost), 1);
    EXPECT_EQ(g.G[kHost].Turn, 3u);
    // The client runs both from its own copies.
    EXPECT_EQ(g.Frame(kClient), 2);
    EXPECT_EQ(g.G[kClient].Turn, 3u);
}

} // namespace own_packets_test
