// The network turn source with messages arriving on other threads while the
// main thread attaches, takes and detaches (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LockstepTestSupport.h"
#include "fixtures/LockstepMessageWriter.h"
#include "fixtures/TurnPacketWriter.h"

namespace {

using fixtures::LockstepNetwork;

void CheckInvariants(CNetworkCommunication& s)
{
    platform::CriticalSectionLock guard(s.Lock);
    EXPECT_GE(s.EventCount, 0);
    EXPECT_LE(s.EventCount, CNetworkCommunication::kEventCapacity);
    EXPECT_GE(s.EventHead, 0);
    EXPECT_LT(s.EventHead, CNetworkCommunication::kEventCapacity);
    EXPECT_LE(s.ReceivedFill.load(), uint32_t(WirePacketQueue::kCapacity));
}

void CheckInput(CNetworkCommunication& s)
{
    // HostInput is InputLock's, never taken together with Lock.
    QvSemaphoreLock input(s.InputLock, false);
    input.Acquire(1);
    EXPECT_LE(s.HostInput.Count(), PlayerCommandRing::kCapacity);
    EXPECT_LE(s.ReceivedPackets.BytesInUse(), uint32_t(WirePacketQueue::kCapacity));
}

TEST(NetworkCommunicationThreadTest, MessagesArriveWhileTheMainThreadAttachesTakesAndDetaches)
{
    lockstep_test::TestClock clock;
    LockstepNetwork network(4);
    std::vector<std::unique_ptr<CNetworkCommunication>> sources;
    for (int n = 0; n < 4; ++n)
        sources.push_back(std::make_unique<CNetworkCommunication>(network.At(n)));
    // Machines 1..3 stay attached; the host's source is attached and
    // detached over and over while they talk to it.
    for (int n = 1; n < 4; ++n)
        ASSERT_EQ(sources[size_t(n)]->Attach(), 1);
    network.StartDelivery();

    std::atomic<bool> stop{false};
    std::vector<std::thread> talkers;
    for (int n = 1; n < 4; ++n) {
        talkers.emplace_back([&, n] {
            CNetworkCommunication& s = *sources[size_t(n)];
            int i = 0;
            while (!stop.load()) {
                s.QueueCommand(fixtures::MakeCommand(i, n));
                s.SendValue31(i & 3, i);
                s.SendValue21(uint32_t(i), uint32_t(n));
                s.SendJoinInfo(1, kLockstepJoinCode);
                s.SendKeepAlive();
                network.RaiseSystemEvent(0, 10);
                network.RaiseSystemEvent(0, 2, LockstepNetwork::kIdBase + uint32_t(n));
                ++i;
                std::this_thread::yield();
            }
        });
    }
    // A host that also sends packets to everybody and pings the clients.
    std::thread packets([&] {
        uint32_t turn = 2;
        while (!stop.load()) {
            network.At(0).SendData(fixtures::PacketsMessageBytes(fixtures::MakePacket(turn, {}), true, turn + 1,
                                                                 turn + 4).data(),
                                   1 + 15 + 15, kNetworkToAll);
            const auto ping = fixtures::TurnMessageBytes(41, turn);
            network.At(0).SendData(ping.data(), uint32_t(ping.size()), kNetworkToAll);
            turn += 5;
            std::this_thread::yield();
        }
    });

    CNetworkCommunication& host = *sources[0];
    for (int round = 0; round < 40; ++round) {
        ASSERT_EQ(host.Attach(), 1);
        host.AddTimedMessage(kTimedMessagePlayerValue, 1, 0);
        for (int k = 0; k < 20; ++k) {
            PlayerCommand c;
            while (host.TakeHostInput(c))
                EXPECT_LT(c.Player, 4);
            NetworkEvent e;
            while (host.TakeEvent(e))
                EXPECT_TRUE(e.Type == kNetworkEventAllHeard || e.Type == kNetworkEventPlayerLeft);
            host.KickTimer();
            (void)host.GetPlayerValue(0, 1);
            (void)host.GetLastHeardTime(2);
            (void)host.ReceivedFill.load();
            CheckInvariants(host);
            CheckInput(host);
            std::this_thread::yield();
        }
        host.Detach();
        EXPECT_FALSE(host.TimerThreadRunning());
        EXPECT_FALSE(network.At(0).HasDataHandler());
    }
    stop.store(true);
    for (std::thread& t : talkers)
        t.join();
    packets.join();
    network.StopDelivery();
    for (auto& s : sources) {
        CheckInvariants(*s);
        s->Detach();
    }
}

TEST(NetworkCommunicationThreadTest, TheRealTimerThreadSendsWhileHandlersRunAndDetachWakesIt)
{
    lockstep_test::TestClock clock;
    LockstepNetwork network(2);
    CNetworkCommunication host(network.At(0));
    CNetworkCommunication client(network.At(1));
    ASSERT_EQ(host.Attach(), 1);
    ASSERT_EQ(client.Attach(), 1);
    network.StartDelivery();
    // The client learns its own value from its own message, as every machine.
    client.SendValue31(0, 4);
    ASSERT_TRUE(lockstep_test::WaitFor([&] { return client.GetPlayerValue(0, 1) == 4; }));
    network.ClearSent();
    ASSERT_EQ(client.AddTimedMessage(kTimedMessagePlayerValue, 0, 0), 1);
    // Each wake-up after the clock moved sends the value again.
    const auto timedSent = [&] {
        for (const auto& d : network.Sent())
            if (d.From == 1 && d.Bytes == fixtures::PairMessageBytes(31, 0, 4))
                return true;
        clock.Advance(2);
        client.KickTimer();
        return false;
    };
    ASSERT_TRUE(lockstep_test::WaitFor(timedSent));
    EXPECT_TRUE(lockstep_test::WaitFor([&] { return host.GetPlayerValue(0, 1) == 4; }));
    // Detach ends the thread at once, not at its next 1-second wake-up: the
    // wait below is for the thread's join only.
    client.Detach();
    EXPECT_FALSE(client.TimerThreadRunning());
    network.StopDelivery();
    host.Detach();
}

} // namespace
