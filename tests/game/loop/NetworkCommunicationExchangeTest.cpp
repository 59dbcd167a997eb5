// The network turn source's exchange of turn packets over the in-memory
// network, on a manual clock, with game doubles: packing, empty runs, gaps
// and resends, silence, the end of a game, the host's leave and the
// statistics.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "LockstepGameDouble.h"
#include "fixtures/LockstepMessageWriter.h"
#include "fixtures/TurnPacketWriter.h"

namespace exchange_test {

using fixtures::LockstepNetwork;
using lockstep_test::Games;
using Fate = LockstepNetwork::Fate;

constexpr int32_t kHost = 0;
constexpr int32_t kClient = 1;
constexpr uint32_t kPeriod = 250;  // ms at 4 turns a second

uint32_t TurnAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The resend requests sent, as bytes.
std::vector<std::vector<uint8_t>> Requests(LockstepNetwork& network)
{
    std::vector<std::vector<uint8_t>> found;
    for (const auto& d : network.Sent())
        if (d.Bytes[0] == kLockstepResendRequest)
            found.push_back(d.Bytes);
    return found;
}

// A command as the host's receiver leaves it: the sender's number in Player.
void PushInput(CNetworkCommunication& host, int32_t sender, int32_t sequence)
{
    PlayerCommand command = fixtures::MakeCommand(40, sequence, 0, 0, uint16_t(sender));
    QvSemaphoreLock input(host.InputLock, false);
    input.Acquire(1);
    ASSERT_EQ(host.HostInput.Push(command), 1);
}

// Drops every packets message to one machine while set.
void DropPacketsTo(LockstepNetwork& network, int32_t machine, const bool* active)
{
    network.SetFateHook([machine, active](const LockstepNetwork::Datagram& d) {
        return *active && d.To == machine && d.Bytes[0] == kLockstepPackets ? Fate::Drop : Fate::Deliver;
    });
}

TEST(NetworkCommunicationExchangeTest, TwentyWaitingCommandsGoSixteenThenFourInTheirOrder)
{
    Games g(3);
    for (int32_t i = 0; i < 20; ++i)
        PushInput(g.M[kHost], i % 3, i);
    EXPECT_EQ(g.Frame(kHost), 1);
    g.M.Clock.Advance(kPeriod + 1);
    EXPECT_EQ(g.Frame(kHost), 1);
    const auto& ran = g.G[kHost].Ran;
    ASSERT_EQ(ran.size(), 2u);
    ASSERT_EQ(ran[0].CommandCount, 16);
    ASSERT_EQ(ran[1].CommandCount, 4);
    for (int32_t i = 0; i < 20; ++i) {
        const PlayerCommand& c = i < 16 ? ran[0].Commands[i] : ran[1].Commands[i - 16];
        EXPECT_EQ(c.Param1, i);
        // Stamped with the tag of the sender's world player.
        EXPECT_EQ(c.Player, lockstep_test::GameDouble::kTagBase + i % 3);
    }
    EXPECT_EQ(ran[0].GameTurn, 2u);
    EXPECT_EQ(ran[0].RandomSeed, 5001u);
    EXPECT_EQ(ran[0].Checksum, 9001u);
    EXPECT_EQ(ran[0].SeedPresent, 1);
    EXPECT_EQ(ran[0].ChecksumPresent, 1);
    EXPECT_EQ(g.M[kHost].LastInputTurn.load(), 3);
}

TEST(NetworkCommunicationExchangeTest, TheHostBuildsEachTurnOnceAndKeepsNoCommandTwice)
{
    // The host's copy reaches its ring at once, so a call while no turn is
    // due, and the copy that comes back, neither build nor run anything.
    Games g(2);
    PushInput(g.M[kHost], kClient, 1);
    EXPECT_EQ(g.Frame(kHost), 1);
    PushInput(g.M[kHost], kClient, 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(g.Frame(kHost), 0);
    g.M.Clock.Advance(kPeriod + 1);
    EXPECT_EQ(g.Frame(kHost), 1);
    EXPECT_EQ(g.Frame(kHost), 0);
    const auto& ran = g.G[kHost].Ran;
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].Commands[0].Param1, 1);
    EXPECT_EQ(ran[1].Commands[0].Param1, 2);
    // Even when its send is refused the host runs on; the clients ask.
    g.M.Network.RefuseSends(true);
    g.M.Clock.Advance(kPeriod + 1);
    EXPECT_EQ(g.Frame(kHost), 1);  // 4, never sent
    g.M.Network.RefuseSends(false);
    g.M.Clock.Advance(kPeriod + 1);
    EXPECT_EQ(g.Frame(kHost), 1);  // 5
    EXPECT_EQ(g.Frame(kClient), 2);  // 2 and 3; asks for 4
    EXPECT_EQ(g.Frame(kClient), 2);  // 4 and 5
}

TEST(NetworkCommunicationExchangeTest, TheHostBacklogRunsFiveTurnsAFrameAndKeepsTheRest)
{
    Games g(2);
    EXPECT_EQ(g.Frame(kHost), 1);
    g.M.Clock.Advance(100000);
    EXPECT_EQ(g.Frame(kHost), 5);
    // The rest is kept and caught up in the next frames.
    EXPECT_GE(g.Frame(kHost), 1);
}

TEST(NetworkCommunicationExchangeTest, TenIdleTurnsTravelAsOneRunThatFillsALostStretch)
{
    Games g(2);
    bool dropping = false;
    DropPacketsTo(g.M.Network, kClient, &dropping);
    PushInput(g.M[kHost], kClient, 1);
    g.FrameAll();  // turn 2 holds a command
    dropping = true;
    for (int i = 0; i < 10; ++i) {  // turns 3..12, idle, lost to the client
        g.M.Clock.Advance(kPeriod + 1);
        g.FrameAll();
    }
    dropping = false;
    EXPECT_EQ(g.G[kClient].Turn, 2u);
    g.M.Network.ClearSent();
    g.M.Clock.Advance(kPeriod + 1);
    g.Frame(kHost);
    EXPECT_EQ(g.M[kHost].EmptyRunLength.load(), 9);
    const auto sent = g.M.Network.Sent();
    ASSERT_FALSE(sent.empty());
    // Packet 13 (15 bytes) and the run {3, 12} (15 bytes).
    EXPECT_EQ(sent.front().Bytes.size(), 31u);
    EXPECT_EQ(g.Frame(kClient), 11);
    EXPECT_EQ(g.G[kClient].Turn, 13u);
    EXPECT_EQ(g.M[kClient].ResendRequests.load(), 0);
    // Turns filled from the run carry neither seed nor checksum.
    EXPECT_EQ(g.M[kClient].UnsafeTurns.load(), 10);
    EXPECT_EQ(g.G[kClient].Ran.back().ChecksumPresent, 1);
}

TEST(NetworkCommunicationExchangeTest, AGapIsAskedForAtMostEvery16msUntilItComesThenRunsInOneFrame)
{
    Games g(2);
    for (int i = 0; i < 9; ++i) {  // turns 2..10 everywhere
        PushInput(g.M[kHost], kHost, i);
        g.FrameAll();
        g.M.Clock.Advance(kPeriod + 1);
    }
    ASSERT_EQ(g.G[kClient].Turn, 10u);
    bool dropping = true;
    DropPacketsTo(g.M.Network, kClient, &dropping);
    PushInput(g.M[kHost], kHost, 100);
    g.Frame(kHost);  // 11, lost
    dropping = false;
    for (int i = 0; i < 2; ++i) {  // 12 and 13 arrive
        g.M.Clock.Advance(kPeriod + 1);
        PushInput(g.M[kHost], kHost, 101 + i);
        g.Frame(kHost);
    }
    // 12 and 13 arrive: {11, 11}, at most once in 16 ms, however often
    // the turn loop calls; the host only sees the requests later.
    g.M.Network.Deliver();
    g.M.Network.ClearSent();
    EXPECT_EQ(g.G[kClient].Frame(g.M[kClient]), 0);
    EXPECT_EQ(g.G[kClient].Frame(g.M[kClient]), 0);
    g.M.Clock.Advance(15);
    EXPECT_EQ(g.G[kClient].Frame(g.M[kClient]), 0);
    g.M.Clock.Advance(1);
    EXPECT_EQ(g.G[kClient].Frame(g.M[kClient]), 0);
    const auto asked = Requests(g.M.Network);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], fixtures::PairMessageBytes(kLockstepResendRequest, 11, 11));
    EXPECT_EQ(asked[1], asked[0]);
    EXPECT_EQ(g.M[kClient].ResendRequests.load(), 2);
    // The host's answer: 11, then 11, 12 and 13 in the same frame.
    g.M.Network.Deliver();
    EXPECT_EQ(g.G[kClient].Frame(g.M[kClient]), 3);
    const auto& client = g.G[kClient].Ran;
    const auto& host = g.G[kHost].Ran;
    ASSERT_EQ(client.size(), 12u);
    ASSERT_EQ(host.size(), 12u);
    for (size_t i = 0; i < client.size(); ++i) {
        EXPECT_EQ(client[i].GameTurn, host[i].GameTurn);
        EXPECT_EQ(client[i].Commands[0].Param1, host[i].Commands[0].Param1);
    }
}

TEST(NetworkCommunicationExchangeTest, ResendOfFiveToSixtyIsThirtyTwoMessagesAndTheClientAsksForTheRest)
{
    Games g(2);
    {
        platform::CriticalSectionLock guard(g.M[kHost].Lock);
        for (uint32_t turn = 2; turn <= 70; ++turn)
            ASSERT_EQ(g.M[kHost].History.Append(fixtures::MakePacket(turn, {fixtures::MakeCommand(40, int32_t(turn))})),
                      1);
    }
    EXPECT_EQ(g.M[kHost].ServeResend(5, 60, kClient), 1);
    const auto sent = g.M.Network.Sent();
    ASSERT_EQ(sent.size(), 32u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].To, kClient);
        EXPECT_EQ(sent[i].Bytes[0], kLockstepPackets);
        EXPECT_EQ(TurnAt(sent[i].Bytes, 1), 5 + i);
    }
    EXPECT_EQ(g.M[kHost].ResendsServed.load(), 32);
    // The client, holding 5..36 now and knowing of 60, asks for 37..60.
    g.M[kClient].ResetToTurn(4);
    g.M[kClient].HighestTurnReceived.store(60);
    g.G[kClient].Turn = 4;
    g.M.Network.ClearSent();
    g.M.Network.Deliver();
    EXPECT_EQ(g.G[kClient].Frame(g.M[kClient]), 32);
    const auto asked = Requests(g.M.Network);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], fixtures::PairMessageBytes(kLockstepResendRequest, 37, 60));
}

TEST(NetworkCommunicationExchangeTest, ResendsFollowAPacketWithItsEmptyRunAndSkipIt)
{
    Games g(2);
    {
        platform::CriticalSectionLock guard(g.M[kHost].Lock);
        for (uint32_t turn = 2; turn <= 60; ++turn) {
            const bool busy = turn == 2 || turn == 50;
            ASSERT_EQ(g.M[kHost].History.Append(
                          fixtures::MakePacket(turn, busy ? std::vector<PlayerCommand>{fixtures::MakeCommand(40)}
                                                          : std::vector<PlayerCommand>{})),
                      1);
        }
    }
    EXPECT_EQ(g.M[kHost].ServeResend(2, 60, kClient), 1);
    const auto sent = g.M.Network.Sent();
    // 2 with the run 3..35 (32 turns looked ahead), 36 with 37..49, 50
    // with 51..60.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].Bytes, fixtures::PacketsMessageBytes(fixtures::MakePacket(2, {fixtures::MakeCommand(40)}), true,
                                                           3, 35));
    EXPECT_EQ(sent[1].Bytes, fixtures::PacketsMessageBytes(fixtures::MakePacket(36, {}), true, 37, 49));
    EXPECT_EQ(sent[2].Bytes, fixtures::PacketsMessageBytes(fixtures::MakePacket(50, {fixtures::MakeCommand(40)}),
                                                           true, 51, 60));
}

TEST(NetworkCommunicationExchangeTest, ATooOldTurnDropsTheRequesterOnceAndALateOneIsNotServed)
{
    Games g(3);
    {
        platform::CriticalSectionLock guard(g.M[kHost].Lock);
        for (uint32_t turn = 10; turn <= 40; ++turn)
            ASSERT_EQ(g.M[kHost].History.Append(fixtures::MakePacket(turn, {fixtures::MakeCommand(40)})), 1);
    }
    // Past the newest (a late duplicate after a resync): nothing, no drop.
    EXPECT_EQ(g.M[kHost].ServeResend(41, 45, kClient), 0);
    g.M.Clock.Advance(8);
    // Reaching past the newest: served up to it.
    EXPECT_EQ(g.M[kHost].ServeResend(39, 45, kClient), 1);
    EXPECT_EQ(g.SentOfType(kLockstepPackets, kClient), 2u);
    g.M.Clock.Advance(8);
    EXPECT_EQ(g.M[kHost].ServeResend(5, 12, kClient), 0);
    g.M.Clock.Advance(8);
    EXPECT_EQ(g.M[kHost].ServeResend(5, 12, kClient), 0);
    EXPECT_TRUE(g.M.Network.Dumped.empty());  // not at once
    {
        platform::CriticalSectionLock guard(g.M[kHost].Lock);
        ASSERT_EQ(g.M[kHost].EventCount, 1);
        EXPECT_EQ(g.M[kHost].Events[g.M[kHost].EventHead].Type, kNetworkEventResendFailed);
        EXPECT_EQ(g.M[kHost].Events[g.M[kHost].EventHead].Extra, 5);
    }
    // Another requester is dropped for itself.
    EXPECT_EQ(g.M[kHost].ServeResend(3, 3, 2), 0);
    g.Frame(kHost);
    EXPECT_EQ(g.M.Network.Dumped, (std::vector<int32_t>{kClient, 2}));
}

TEST(NetworkCommunicationExchangeTest, OneRequesterIsServedAtMostEvery8ms)
{
    Games g(3);
    {
        platform::CriticalSectionLock guard(g.M[kHost].Lock);
        ASSERT_EQ(g.M[kHost].History.Append(fixtures::MakePacket(2, {fixtures::MakeCommand(40)})), 1);
    }
    int32_t served = 0;
    for (int i = 0; i < 100; ++i)
        served += g.M[kHost].ServeResend(2, 2, kClient);
    EXPECT_EQ(served, 1);
    EXPECT_EQ(g.M[kHost].ServeResend(2, 2, 2), 1);  // another requester
    g.M.Clock.Advance(7);
    EXPECT_EQ(g.M[kHost].ServeResend(2, 2, kClient), 0);
    g.M.Clock.Advance(1);
    EXPECT_EQ(g.M[kHost].ServeResend(2, 2, kClient), 1);
    EXPECT_EQ(g.M[kHost].ServeResend(3, 2, kClient), 0);  // too soon, even when empty
    g.M.Clock.Advance(8);
    EXPECT_EQ(g.M[kHost].ServeResend(3, 2, kClient), 0);  // from past the newest
    g.M.Clock.Advance(8);
    EXPECT_EQ(g.M[kHost].ServeResend(2, 1, kClient), 1);  // from > to: nothing to send
}

TEST(NetworkCommunicationExchangeTest, AClientEndsTheGameWith2113AfterMoreThan35sOfSilence)
{
    Games g(2);
    g.M.Network.ClearSent();
    g.M.Clock.Advance(1001);
    EXPECT_EQ(g.Frame(kClient), 0);
    EXPECT_EQ(g.SentOfType(kLockstepKeepAlive, kHost), 1u);
    EXPECT_EQ(g.Frame(kClient), 0);
    EXPECT_EQ(g.SentOfType(kLockstepKeepAlive, kHost), 1u);  // sent again only after 1 s
    g.M.Clock.Advance(35000 - 1001);
    EXPECT_EQ(g.Frame(kClient), 0);
    EXPECT_TRUE(g.G[kClient].EndedWith.empty());
    g.M.Clock.Advance(1);
    EXPECT_EQ(g.Frame(kClient), 0);
    EXPECT_EQ(g.G[kClient].EndedWith, std::vector<int32_t>{2113});
}

TEST(NetworkCommunicationExchangeTest, AnyPacketsMessageKeepsTheHostHeard)
{
    Games g(2);
    for (int i = 0; i < 8; ++i) {
        g.M.Clock.Advance(30000);
        g.M.Network.Inject(kClient, kHost, fixtures::PacketsMessageBytes(fixtures::MakePacket(500, {})));
        g.Frame(kClient);
    }
    EXPECT_TRUE(g.G[kClient].EndedWith.empty());
}

TEST(NetworkCommunicationExchangeTest, TheLibrarysEnd2077ComesAheadOfLaterEvents)
{
    Games g(3);
    g.M.Network.RaiseSystemEvent(kClient, 12);
    g.M.Network.RaiseSystemEvent(kClient, 2, LockstepNetwork::kIdBase + 2);
    EXPECT_EQ(g.Frame(kClient), 0);
    EXPECT_EQ(g.G[kClient].EndedWith, std::vector<int32_t>{2077});
    EXPECT_TRUE(g.G[kClient].Left.empty());
    platform::CriticalSectionLock guard(g.M[kClient].Lock);
    EXPECT_EQ(g.M[kClient].EventCount, 1);
}

// The library's notice that a player left may be handled after the
// session's table was refreshed without that player: it is still named.
TEST(NetworkCommunicationExchangeTest, APlayerWhoLeftIsNamedWhenTheSessionNoLongerListsIt)
{
    lockstep_test::Machines m(3, false);
    m.Network.SetForgetsAbsentIds(true);
    lockstep_test::GameDouble game;
    m[kHost].SetGame(&game);
    ASSERT_EQ(m[kHost].Attach(), 1);
    {
        platform::CriticalSectionLock guard(m[kHost].Lock);
        m[kHost].State = kNetworkRunning;
    }
    m.Network.SetPresent(2, false);
    m.Network.RaiseSystemEvent(kHost, 2, LockstepNetwork::kIdBase + 2);
    // An id that no player had at attach names nobody.
    m.Network.RaiseSystemEvent(kHost, 2, LockstepNetwork::kIdBase + 7);
    game.Frame(m[kHost]);
    EXPECT_EQ(game.Left, std::vector<int32_t>{5});
}

TEST(NetworkCommunicationExchangeTest, APlayerWhoLeftIsNamedByItsPositionAtAttach)
{
    // Player 1 is absent when the game begins: player 2 is at position 1,
    // world player 4.
    lockstep_test::Machines m(3, false);
    m.Network.SetPresent(1, false);
    lockstep_test::GameDouble game;
    m[kHost].SetGame(&game);
    ASSERT_EQ(m[kHost].Attach(), 1);
    {
        platform::CriticalSectionLock guard(m[kHost].Lock);
        m[kHost].State = kNetworkRunning;
    }
    EXPECT_EQ(m[kHost].PositionOf(0), 0);
    EXPECT_EQ(m[kHost].PositionOf(1), -1);
    EXPECT_EQ(m[kHost].PositionOf(2), 1);
    m.Network.RaiseSystemEvent(kHost, 2, LockstepNetwork::kIdBase + 2);
    game.Frame(m[kHost]);
    EXPECT_EQ(game.Left, std::vector<int32_t>{4});
    // Its commands carry world player 4's tag; a forged or absent sender's
    // are dropped.
    PushInput(m[kHost], 2, 7);
    PushInput(m[kHost], 1, 8);
    PushInput(m[kHost], 0, 9);
    m.Clock.Advance(kPeriod + 1);
    m.Network.Deliver();
    game.Frame(m[kHost]);
    ASSERT_FALSE(game.Ran.empty());
    const TurnPacket& packet = game.Ran.back();
    ASSERT_EQ(packet.CommandCount, 2);
    EXPECT_EQ(packet.Commands[0].Player, lockstep_test::GameDouble::kTagBase + 1);
    EXPECT_EQ(packet.Commands[1].Player, lockstep_test::GameDouble::kTagBase + 0);
}

TEST(NetworkCommunicationExchangeTest, ASilentPlayerIsDroppedByTheHostAfter35s)
{
    Games g(3);
    g.Frame(kHost);  // stamps everyone heard now
    for (int i = 0; i < 35; ++i) {
        g.M.Clock.Advance(1000);
        g.M.Network.Inject(kHost, kClient, fixtures::KeepAliveMessageBytes());
        g.Frame(kHost);
    }
    EXPECT_TRUE(g.M.Network.Dumped.empty());
    g.M.Clock.Advance(1);
    g.M.Network.Inject(kHost, kClient, fixtures::KeepAliveMessageBytes());
    g.Frame(kHost);
    // Asked again on each call until the library takes the player away.
    ASSERT_FALSE(g.M.Network.Dumped.empty());
    for (int32_t dropped : g.M.Network.Dumped)
        EXPECT_EQ(dropped, 2);
}

TEST(NetworkCommunicationExchangeTest, TheLeavingHostWaitsForAClientThreeTurnsBehind)
{
    Games g(2);
    bool holding = false;
    g.M.Network.SetFateHook([&holding](const LockstepNetwork::Datagram& d) {
        return holding && d.To == kClient && d.Bytes[0] == kLockstepPackets ? Fate::Delay : Fate::Deliver;
    });
    for (int i = 0; i < 5; ++i) {
        holding = i >= 2;
        g.FrameAll();
        g.M.Clock.Advance(kPeriod + 1);
    }
    holding = false;
    ASSERT_EQ(g.G[kHost].Turn, 6u);
    ASSERT_EQ(g.G[kClient].Turn, 3u);
    const PlayerCommand leave = fixtures::MakeCommand(10, 0, 0, 0, 3);
    EXPECT_EQ(g.M[kClient].BeginLeaveGame(leave, 1), 0);
    EXPECT_EQ(g.M[kHost].BeginLeaveGame(leave, 1), 1);
    g.M.Network.ClearSent();
    g.M.Clock.Advance(1);
    g.FrameAll();  // ping 6; the client answers 3
    EXPECT_EQ(g.SentOfType(kLockstepSyncPing, kClient), 1u);
    g.M.Network.Deliver();
    EXPECT_TRUE(g.G[kHost].Removed.empty());
    g.M.Clock.Advance(kPeriod + 1);
    g.FrameAll();  // no packet is built while leaving
    EXPECT_EQ(g.G[kHost].Turn, 6u);
    g.M.Network.ReleaseDelayed();
    g.M.Network.Deliver();
    g.Frame(kClient);
    EXPECT_EQ(g.G[kClient].Turn, 6u);
    EXPECT_TRUE(g.G[kHost].Removed.empty());
    g.M.Clock.Advance(1000);
    g.FrameAll();  // ping again; now the answer is 6
    g.M.Network.Deliver();
    g.Frame(kHost);
    ASSERT_EQ(g.G[kHost].Removed.size(), 1u);
    EXPECT_EQ(g.G[kHost].Removed[0].Type, 10);
    EXPECT_EQ(g.G[kHost].RemovedQuit, 1);
    EXPECT_EQ(g.SentOfType(kLockstepSyncPing, kClient), 2u);
}

TEST(NetworkCommunicationExchangeTest, TheLeavingHostGivesUpOnASilentClientAfter15s)
{
    Games g(2);
    g.FrameAll();
    g.M.Network.SetFateHook([](const LockstepNetwork::Datagram& d) {
        return d.Bytes[0] == kLockstepSyncReply ? Fate::Drop : Fate::Deliver;
    });
    ASSERT_EQ(g.M[kHost].BeginLeaveGame(fixtures::MakeCommand(10), 0), 1);
    for (int i = 0; i < 15; ++i) {
        g.M.Clock.Advance(1000);
        g.FrameAll();
        EXPECT_TRUE(g.G[kHost].Removed.empty()) << i;
    }
    g.M.Clock.Advance(1);
    g.Frame(kHost);
    EXPECT_EQ(g.G[kHost].Removed.size(), 1u);
}

TEST(NetworkCommunicationExchangeTest, StatisticsLinesAndTheirToggle)
{
    Games g(2);
    g.FrameAll();
    const std::string first = g.M[kClient].GetStatsText(0);
    EXPECT_EQ(first.substr(0, 16), "Client: RawInp:0");
    EXPECT_EQ(first.substr(first.size() - 3), "[X]");
    const std::string second = g.M[kClient].GetStatsText(0);
    EXPECT_EQ(second.substr(second.size() - 3), "[x]");
    EXPECT_STREQ(g.M[kHost].GetStatsText(2), "Host: Resends:0 LastEvent@0 NullRun:0");
    EXPECT_EQ(g.M[kClient].GetStatsText(2), nullptr);
    EXPECT_EQ(g.M[kClient].GetStatsText(6), nullptr);
    EXPECT_EQ(g.M[kClient].GetStatsText(-1), nullptr);
    EXPECT_STREQ(g.M[kClient].GetStatsText(1), "Raw: Received(Data):0");
    const std::string ka = g.M[kClient].GetStatsText(3);
    EXPECT_EQ(ka, "KA[0]: " + std::to_string(g.M[kClient].GetLastHeardTime(0)));
}

} // namespace exchange_test

namespace exchange_long_test {

using fixtures::LockstepNetwork;
using lockstep_test::Games;
using Fate = LockstepNetwork::Fate;

TEST(NetworkCommunicationExchangeTest, AThousandTurnsOverALossyNetworkPackEveryCommandOnceInOrder)
{
    constexpr int32_t kMachines = 3;
    constexpr uint32_t kTurns = 1001;  // turns 2..1001
    Games g(kMachines);
    for (auto& game : g.G)
        game.TurnsPerSecond = 16;
    // Turn packets and resend requests are lost, duplicated and held back
    // (and so reordered); commands travel as the protocol needs them to:
    // a lost command is lost for good, a duplicated one would run twice.
    std::mt19937 faults(1234);
    g.M.Network.SetFateHook([&faults](const LockstepNetwork::Datagram& d) {
        if (d.Bytes[0] != kLockstepPackets && d.Bytes[0] != kLockstepResendRequest)
            return Fate::Deliver;
        const uint32_t roll = faults() % 100;
        return roll < 5 ? Fate::Drop : roll < 10 ? Fate::Duplicate : roll < 15 ? Fate::Delay : Fate::Deliver;
    });
    std::mt19937 issue(99);
    int32_t issued[kMachines] = {};
    for (int round = 0; g.G[0].Turn < kTurns || g.G[1].Turn < g.G[0].Turn || g.G[2].Turn < g.G[0].Turn; ++round) {
        ASSERT_LT(round, 40000);
        if (g.G[0].Turn < kTurns - 20) {
            for (int32_t n = 0; n < kMachines; ++n) {
                if (issue() % 4 != 0)
                    continue;
                EXPECT_EQ(g.M[n].QueueCommand(fixtures::MakeCommand(40, n << 20 | issued[n], 0, 0, 77)), 1);
                ++issued[n];
            }
        }
        if (round % 3 == 0)
            g.M.Network.ReleaseDelayed();
        g.FrameAll();
        g.M.Clock.Advance(8);
    }
    // Every machine ran the same packets.
    for (int32_t n = 1; n < kMachines; ++n) {
        ASSERT_EQ(g.G[n].Ran.size(), g.G[0].Ran.size());
        for (size_t i = 0; i < g.G[0].Ran.size(); ++i) {
            const TurnPacket& a = g.G[0].Ran[i];
            const TurnPacket& b = g.G[n].Ran[i];
            ASSERT_EQ(a.GameTurn, b.GameTurn);
            ASSERT_EQ(a.CommandCount, b.CommandCount) << a.GameTurn;
            for (int c = 0; c < a.CommandCount; ++c) {
                EXPECT_EQ(a.Commands[c].Param1, b.Commands[c].Param1);
                EXPECT_EQ(a.Commands[c].Player, b.Commands[c].Player);
            }
            if (b.ChecksumPresent) {
                EXPECT_EQ(b.Checksum, a.Checksum);
                EXPECT_EQ(b.RandomSeed, a.RandomSeed);
            }
        }
    }
    // Each sender's commands once, in the order issued, with its tag.
    int32_t next[kMachines] = {};
    for (const TurnPacket& packet : g.G[0].Ran) {
        for (int c = 0; c < packet.CommandCount; ++c) {
            const int32_t sender = packet.Commands[c].Param1 >> 20;
            ASSERT_GE(sender, 0);
            ASSERT_LT(sender, kMachines);
            EXPECT_EQ(packet.Commands[c].Param1 & 0xFFFFF, next[sender]);
            EXPECT_EQ(packet.Commands[c].Player, lockstep_test::GameDouble::kTagBase + sender);
            next[sender] = (packet.Commands[c].Param1 & 0xFFFFF) + 1;
        }
    }
    for (int32_t n = 0; n < kMachines; ++n) {
        EXPECT_EQ(next[n], issued[n]) << n;
        EXPECT_GT(issued[n], 500);
    }
    EXPECT_GT(g.M[1].ResendRequests.load() + g.M[2].ResendRequests.load(), 0);
    EXPECT_GT(g.M[0].ResendsServed.load(), 0);
    EXPECT_TRUE(g.M.Network.Dumped.empty());
    for (auto& game : g.G)
        EXPECT_TRUE(game.EndedWith.empty());
}

} // namespace exchange_long_test
