// The network turn source's rendezvous over the in-memory network, on a
// manual clock: joins and ready masks, a lost join, a lost final mask, a
// wiped join, the host's patience and give-up, the laggard, the client's
// give-up and the points that are not open.
#include <gtest/gtest.h>

#include <functional>

#include "LockstepGameDouble.h"
#include "fixtures/LockstepMessageWriter.h"
#include "fixtures/TurnPacketWriter.h"

namespace rendezvous_test {

using fixtures::LockstepNetwork;
using lockstep_test::Games;
using Fate = LockstepNetwork::Fate;

constexpr int32_t kHost = 0;
constexpr int32_t kClient = 1;
constexpr int32_t kPoint = 1;

// The progress callback runs a test's step: the clock and the network.
std::function<void()>& Step()
{
    static std::function<void()> step;
    return step;
}
int32_t RunStep(int32_t)
{
    if (Step())
        Step()();
    return 1;
}

// Each poll of the host's wait: the network is delivered, then the clock
// moves on by stepMs.
void PaceWith(Games& g, uint32_t stepMs, std::function<void()> extra = nullptr)
{
    Step() = [&g, stepMs, extra] {
        g.M.Network.Deliver();
        if (extra)
            extra();
        g.M.Clock.Advance(stepMs);
    };
    g.M[kHost].SetProgressCallback(&RunStep, 0);
}

struct StepReset {
    ~StepReset() { Step() = nullptr; }
};

size_t Joins(LockstepNetwork& network, int32_t from)
{
    size_t count = 0;
    for (const auto& d : network.Sent())
        if (d.Bytes[0] == kLockstepJoin && d.From == from && d.To == kHost)
            ++count;
    return count;
}

void SetWaiting(CNetworkCommunication& source)
{
    platform::CriticalSectionLock guard(source.Lock);
    source.State = kNetworkWaiting;
}

int32_t StateOf(CNetworkCommunication& source)
{
    platform::CriticalSectionLock guard(source.Lock);
    return source.State;
}

TEST(NetworkCommunicationRendezvousTest, TwoMachinesMeetAndTheClientIsReleasedByTheFirstPacket)
{
    StepReset reset;
    Games g(2);
    SetWaiting(g.M[kHost]);
    ASSERT_EQ(g.M[kClient].BeginRendezvous(kPoint), 0);
    EXPECT_EQ(StateOf(g.M[kClient]), kNetworkWaiting);
    PaceWith(g, 10);
    EXPECT_EQ(g.M[kHost].WaitForPlayers(kPoint), 1);
    EXPECT_EQ(StateOf(g.M[kHost]), kNetworkRunning);
    // The host's last mask names both; the client still waits for a packet.
    g.M.Network.Deliver();
    EXPECT_EQ(g.M[kClient].PollRendezvous(kPoint, nullptr, 0), kRendezvousWaiting);
    g.Frame(kHost);
    g.M.Network.Deliver();
    EXPECT_EQ(g.M[kClient].PollRendezvous(kPoint, nullptr, 0), kRendezvousComplete);
    EXPECT_EQ(g.M[kClient].EndRendezvous(kPoint), 2);
    EXPECT_TRUE(g.M.Network.Dumped.empty());
    EXPECT_EQ(g.M[kClient].PollRendezvous(kPoint, nullptr, 0), kRendezvousNotOpen);
}

TEST(NetworkCommunicationRendezvousTest, ALostJoinIsSentAgainAtTheNextMaskWithoutItsBit)
{
    StepReset reset;
    Games g(2);
    bool lost = false;
    g.M.Network.SetFateHook([&lost](const LockstepNetwork::Datagram& d) {
        if (d.Bytes[0] != kLockstepJoin || lost)
            return Fate::Deliver;
        lost = d.To == kHost;
        return Fate::Drop;
    });
    ASSERT_EQ(g.M[kClient].BeginRendezvous(kPoint), 0);
    PaceWith(g, 100);
    EXPECT_EQ(g.M[kHost].WaitForPlayers(kPoint), 1);
    EXPECT_EQ(Joins(g.M.Network, kClient), 2u);
    // The host waited for its mask (1.5 s) to bring the join back.
    uint32_t masks = 0;
    for (const auto& d : g.M.Network.Sent())
        masks += d.Bytes[0] == kLockstepReadyMask && d.To == kClient;
    EXPECT_EQ(masks, 2u);
}

TEST(NetworkCommunicationRendezvousTest, AJoinTheHostsLaterBeginWipesIsSentAgain)
{
    // A resync's reload: the client, still Running, opens its point and
    // joins before the host has opened its own.
    StepReset reset;
    Games g(2);
    ASSERT_EQ(g.M[kClient].BeginRendezvous(kPoint), 0);
    EXPECT_EQ(StateOf(g.M[kClient]), kNetworkWaiting);
    EXPECT_EQ(g.M[kClient].PollRendezvous(kPoint, nullptr, 0), kRendezvousWaiting);
    g.M.Network.Deliver();
    PaceWith(g, 100);
    EXPECT_EQ(g.M[kHost].WaitForPlayers(kPoint), 1);
    EXPECT_EQ(Joins(g.M.Network, kClient), 2u);
    g.Frame(kHost);
    g.M.Network.Deliver();
    EXPECT_EQ(g.M[kClient].PollRendezvous(kPoint, nullptr, 0), kRendezvousComplete);
}

TEST(NetworkCommunicationRendezvousTest, ALostFinalMaskStillStartsTheClient)
{
    StepReset reset;
    Games g(2);
    g.M.Network.SetFateHook([](const LockstepNetwork::Datagram& d) {
        return d.Bytes[0] == kLockstepReadyMask ? Fate::Drop : Fate::Deliver;
    });
    ASSERT_EQ(g.M[kClient].BeginRendezvous(kPoint), 0);
    PaceWith(g, 10);
    ASSERT_EQ(g.M[kHost].WaitForPlayers(kPoint), 1);
    // The client, with no mask at all, runs its own wait; the host's first
    // packet releases it and it counts itself arrived.
    Step() = [&g] {
        g.M.Clock.Advance(10);
        g.Frame(kHost);
        g.M.Network.Deliver();
    };
    g.M[kClient].SetProgressCallback(&RunStep, 0);
    EXPECT_EQ(g.M[kClient].WaitForPlayers(kPoint), 1);
    EXPECT_EQ(StateOf(g.M[kClient]), kNetworkRunning);
    {
        platform::CriticalSectionLock guard(g.M[kClient].Lock);
        EXPECT_EQ(g.M[kClient].Players[kClient].Arrived[kPoint], 1);
        EXPECT_EQ(g.M[kClient].Rendezvous[kPoint].ArrivedCount, 1);
    }
    EXPECT_TRUE(g.M.Network.Dumped.empty());
    EXPECT_EQ(g.Frame(kClient), 1);
}

TEST(NetworkCommunicationRendezvousTest, TheHostStartsWithTheTwoThatArrivedAfter200sWhileALaggardIsHeard)
{
    StepReset reset;
    Games g(3);
    ASSERT_EQ(g.M[kClient].BeginRendezvous(kPoint), 0);
    // Player 2 keeps talking but never joins.
    PaceWith(g, 1000, [&g] { g.M.Network.Inject(kHost, 2, fixtures::KeepAliveMessageBytes()); });
    const uint32_t start = GetTimerMilliseconds();
    EXPECT_EQ(g.M[kHost].WaitForPlayers(kPoint), 1);
    const uint32_t waited = GetTimerMilliseconds() - start;
    EXPECT_GT(waited, 200000u);
    EXPECT_LE(waited, 202000u);
    EXPECT_EQ(g.M.Network.Dumped, std::vector<int32_t>{2});
    platform::CriticalSectionLock guard(g.M[kHost].Lock);
    EXPECT_EQ(g.M[kHost].Rendezvous[kPoint].ArrivedCount, 2);
    EXPECT_EQ(g.M[kHost].State, kNetworkRunning);
}

TEST(NetworkCommunicationRendezvousTest, AfterItsPatienceTheHostGivesUpOnALaggardSilentFor30s)
{
    StepReset reset;
    Games g(3);
    ASSERT_EQ(g.M[kClient].BeginRendezvous(kPoint), 0);
    PaceWith(g, 1000);
    const uint32_t start = GetTimerMilliseconds();
    EXPECT_EQ(g.M[kHost].WaitForPlayers(kPoint), 1);
    const uint32_t waited = GetTimerMilliseconds() - start;
    EXPECT_GT(waited, 160000u);
    EXPECT_LE(waited, 162000u);
    EXPECT_EQ(g.M.Network.Dumped, std::vector<int32_t>{2});
}

TEST(NetworkCommunicationRendezvousTest, TheLaggardIsThePlayerNotArrivedHeardFromLongestAgo)
{
    Games g(4);
    ASSERT_EQ(g.M[kHost].BeginRendezvous(kPoint), 0);
    g.M.Network.Inject(kHost, kClient, fixtures::PairMessageBytes(kLockstepJoin, kPoint, 4343));
    g.M.Clock.Advance(150000);
    g.M.Network.Inject(kHost, 3, fixtures::KeepAliveMessageBytes());
    g.M.Clock.Advance(10);
    g.M.Network.Inject(kHost, 2, fixtures::KeepAliveMessageBytes());
    g.M.Clock.Advance(9000);
    int32_t laggard = -1;
    EXPECT_EQ(g.M[kHost].PollRendezvous(kPoint, &laggard, 0), kRendezvousWaiting);
    g.M.Clock.Advance(1000);
    // The client arrived long ago; of the two heard within 30 s, 3 was
    // heard first.
    EXPECT_EQ(g.M[kHost].PollRendezvous(kPoint, &laggard, 0), kRendezvousLaggard);
    EXPECT_EQ(laggard, 3);
    // An extension re-sends the mask at once.
    g.M.Network.ClearSent();
    EXPECT_EQ(g.M[kHost].PollRendezvous(kPoint, &laggard, kRendezvousExtensionMs), kRendezvousWaiting);
    size_t masks = 0;
    for (const auto& d : g.M.Network.Sent())
        masks += d.Bytes[0] == kLockstepReadyMask;
    EXPECT_EQ(masks, 4u);
    g.M.Clock.Advance(30000);
    EXPECT_EQ(g.M[kHost].PollRendezvous(kPoint, &laggard, 0), kRendezvousGiveUp);
}

TEST(NetworkCommunicationRendezvousTest, AClientGivesUpAfter206sOnASilentHost)
{
    StepReset reset;
    Games g(2);
    Step() = [&g] { g.M.Clock.Advance(1000); };
    g.M[kClient].SetProgressCallback(&RunStep, 0);
    const uint32_t start = GetTimerMilliseconds();
    EXPECT_EQ(g.M[kClient].WaitForPlayers(kPoint), 0);
    const uint32_t waited = GetTimerMilliseconds() - start;
    EXPECT_GT(waited, 206000u);
    EXPECT_LE(waited, 208000u);
    EXPECT_EQ(StateOf(g.M[kClient]), kNetworkWaiting);
}

TEST(NetworkCommunicationRendezvousTest, PointsThatAreNotOpenAndSessionsOfOne)
{
    Games g(2);
    EXPECT_EQ(g.M[kHost].PollRendezvous(kPoint, nullptr, 0), kRendezvousNotOpen);
    EXPECT_EQ(g.M[kHost].BeginRendezvous(4), -1);
    EXPECT_EQ(g.M[kHost].BeginRendezvous(-1), -1);
    EXPECT_EQ(g.M[kHost].PollRendezvous(7, nullptr, 0), kRendezvousNotOpen);
    ASSERT_EQ(g.M[kHost].BeginRendezvous(kPoint), 0);
    g.M.Network.Inject(kHost, kClient, fixtures::PairMessageBytes(kLockstepJoin, kPoint, 4343));
    g.M[kHost].CancelRendezvous(kPoint);
    EXPECT_EQ(g.M[kHost].PollRendezvous(kPoint, nullptr, 0), kRendezvousNotOpen);
    {
        platform::CriticalSectionLock guard(g.M[kHost].Lock);
        EXPECT_EQ(g.M[kHost].Players[kClient].Arrived[kPoint], 0);
        EXPECT_EQ(g.M[kHost].RendezvousOpen[kPoint], 0);
    }
    // The client went away: a poll finds the host alone.
    ASSERT_EQ(g.M[kHost].BeginRendezvous(kPoint), 0);
    g.M.Network.SetPresent(kClient, false);
    EXPECT_EQ(g.M[kHost].PollRendezvous(kPoint, nullptr, 0), kRendezvousAlone);
    // A host alone cannot open a point, so its wait fails at once.
    EXPECT_EQ(g.M[kHost].BeginRendezvous(kPoint), -1);
    EXPECT_EQ(g.M[kHost].WaitForPlayers(kPoint), 0);
}

} // namespace rendezvous_test
