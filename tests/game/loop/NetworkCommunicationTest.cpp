// The network turn source's object: attach and detach, OnMessage by type,
// role and sender, the event queue, the timed messages on a manual clock,
// ResetToTurn and the loading screens' session.
#include <gtest/gtest.h>

#include <sstream>

#include "LockstepTestSupport.h"
#include "fixtures/LockstepMessageWriter.h"
#include "fixtures/LogCapture.h"
#include "fixtures/TurnPacketWriter.h"

namespace {

using fixtures::LockstepNetwork;
using lockstep_test::Machines;

// These are player numbers within one session. kAbsent is a number a player can have, but the
// table test marks that player as not present; kOutOfRange belongs to no player record at all. The
// two are kept apart because a message from an absent player still refreshes its last-heard time,
// while one from a number out of range changes nothing.
constexpr int32_t kHost = 0;
constexpr int32_t kClient = 1;
constexpr int32_t kOtherClient = 2;
constexpr int32_t kAbsent = 3;
constexpr uint32_t kOutOfRange = 9;

// What a message may change, LastHeard aside.
std::string Snapshot(CNetworkCommunication& s, LockstepNetwork& network)
{
    std::ostringstream out;
    // Held for the whole read, so the fields describe one moment even though an attached source
    // has a timer thread of its own.
    platform::CriticalSectionLock guard(s.Lock);
    // The number of messages sent is part of the text, so a message that is refused but still
    // provokes an answer also shows up as a difference.
    out << "state " << s.State << " events " << s.EventCount << " ack " << s.SyncAckMask << " high "
        << s.HighestReportedTurn << " input " << s.HostInput.Count() << " fill " << s.ReceivedFill.load()
        << " sent " << network.Sent().size() << "\n";
    for (int p = 0; p < 4; ++p)
        out << "point " << p << " mask " << s.ReadyMask[p] << " open " << s.RendezvousOpen[p] << "\n";
    for (int n = 0; n < CNetworkCommunication::kMaxPlayers; ++n) {
        const NetworkPlayerRecord& r = s.Players[n];
        out << "player " << n << ":";
        for (int i = 0; i < 4; ++i)
            out << " " << r.Arrived[i] << "/" << r.Values[i];
        out << " turn " << r.ReportedTurn << " value " << r.ReportedValue << "\n";
    }
    return out.str();
}

// Kept apart from Snapshot because a refused message still moves its sender's time. A single text
// holding both would differ for every sender in range.
std::vector<uint32_t> LastHeard(CNetworkCommunication& s)
{
    std::vector<uint32_t> heard;
    for (int n = 0; n < CNetworkCommunication::kMaxPlayers; ++n)
        heard.push_back(s.GetLastHeardTime(n));
    return heard;
}

// Types 3, 12, 21 and 31 share this shape: the type followed by two numbers. Negative numbers are
// passed as uint32_t(-1), which is how the rows test an index or a point below zero.
std::vector<uint8_t> Pair(uint8_t type, uint32_t a, uint32_t b)
{
    return fixtures::PairMessageBytes(type, a, b);
}

// Makes a message one byte too short. The vector is taken by value, so the caller's whole message
// stays usable; it must not be empty, since pop_back on an empty vector is undefined.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes)
{
    bytes.pop_back();
    return bytes;
}

using Check = std::function<void(CNetworkCommunication&, LockstepNetwork&)>;

// One row of the table: the bytes arrive at receiver as if sent by sender, and check then looks at
// the result. Since ownTurn comes last and has a default, only the rows about sync pings and
// replies need to give it.
struct MessageCase {
    const char* name;
    int32_t receiver;       // kHost or kClient
    uint32_t sender;
    std::vector<uint8_t> bytes;
    Check check;            // null: nothing but LastHeard changes
    int32_t ownTurn = 0;    // the receiver's LastTurnOut
};

// Rows are grouped by message type. Next to a message that is accepted stand rows that change one
// thing about it, such as the receiver's role, the sender, the length or the index, so a failing
// row points at the rule that broke.
std::vector<MessageCase> Cases()
{
    // The last argument claims player 0, while the accepted row sends the command from player 1.
    // The check for c.Player == kClient can therefore only pass if the receiver overwrites the
    // claimed number with the sender's.
    const PlayerCommand forged = fixtures::MakeCommand(40, 1, 2, 3, 0);
    const std::vector<uint8_t> packets = fixtures::PacketsMessageBytes(fixtures::MakePacket(2, {forged}));
    // Shared by the rows whose message moves the receiver to Running. Other checks capture it by
    // value, because they are called after Cases() has returned and a reference to this local
    // would dangle.
    const auto running = [](CNetworkCommunication& s, LockstepNetwork&) {
        platform::CriticalSectionLock guard(s.Lock);
        EXPECT_EQ(s.State, kNetworkRunning);
    };
    return {
        // 1 Packets: the host's alone, its own included.
        {"packets from the host", kClient, kHost, packets,
         [running](CNetworkCommunication& s, LockstepNetwork& n) {
             EXPECT_EQ(s.ReceivedPackets.PacketCount(), 1u);
             EXPECT_EQ(s.ReceivedFill.load(), 33u);
             running(s, n);
         }},
        {"the host's own packets", kHost, kHost, packets,
         [](CNetworkCommunication& s, LockstepNetwork&) { EXPECT_EQ(s.ReceivedPackets.PacketCount(), 1u); }},
        {"packets forged by a client", kClient, kOtherClient, packets, nullptr},
        {"packets from a number out of range", kClient, kOutOfRange, packets, nullptr},
        {"packets, cut", kClient, kHost, Cut(packets),
         [running](CNetworkCommunication& s, LockstepNetwork& n) {
             // A cut message stores no record, yet it still moves the client to Running. That is
             // why this row has a check of its own instead of the null that stands for no change.
             EXPECT_EQ(s.ReceivedPackets.PacketCount(), 0u);
             running(s, n);
         }},
        // 2 Input: on the host from a present player; the sender's number
        // replaces the Player field.
        {"input from a client", kHost, kClient, fixtures::InputMessageBytes(forged),
         [](CNetworkCommunication& s, LockstepNetwork&) {
             // ASSERT_EQ returns from this lambda alone, so a failure here skips the reads of an
             // unfilled command and the table goes on with its next row.
             PlayerCommand c;
             ASSERT_EQ(s.TakeHostInput(c), 1);
             EXPECT_EQ(c.Type, 40);
             EXPECT_EQ(c.Param3, 3);
             EXPECT_EQ(c.Player, kClient);
         }},
        {"input from the host itself", kHost, kHost, fixtures::InputMessageBytes(forged),
         [](CNetworkCommunication& s, LockstepNetwork&) { EXPECT_EQ(s.HostInput.Count(), 1); }},
        {"input from an absent player", kHost, kAbsent, fixtures::InputMessageBytes(forged), nullptr},
        {"input to a client", kClient, kOtherClient, fixtures::InputMessageBytes(forged), nullptr},
        {"input, cut", kHost, kClient, Cut(fixtures::InputMessageBytes(forged)), nullptr},
        // 3 Resend request: the host leaves Waiting.
        {"resend request from a client", kHost, kClient, Pair(3, 5, 9), running},
        {"resend request from an absent player", kHost, kAbsent, Pair(3, 5, 9), nullptr},
        {"resend request to a client", kClient, kOtherClient, Pair(3, 5, 9), nullptr},
        {"resend request, cut", kHost, kClient, Cut(Pair(3, 5, 9)), nullptr},
        // 11 Ready mask: the host's, on a client.
        {"ready mask from the host", kClient, kHost, fixtures::ReadyMaskMessageBytes(2, 0x7),
         [](CNetworkCommunication& s, LockstepNetwork&) {
             // ReadyMask and Arrived are separate: the mask is stored even for a closed point,
             // while arrivals are copied from it only when the point is open, as the rendezvous
             // test further down shows.
             platform::CriticalSectionLock guard(s.Lock);
             EXPECT_EQ(s.ReadyMask[2], 0x7);
             // The point is not open: no arrivals are taken from it.
             EXPECT_EQ(s.Players[0].Arrived[2], 0);
         }},
        {"ready mask forged by a client", kClient, kOtherClient, fixtures::ReadyMaskMessageBytes(2, 0x7), nullptr},
        {"ready mask on the host", kHost, kHost, fixtures::ReadyMaskMessageBytes(2, 0x7), nullptr},
        {"ready mask for point 4", kClient, kHost, fixtures::ReadyMaskMessageBytes(4, 0x7), nullptr},
        {"ready mask, cut", kClient, kHost, Cut(fixtures::ReadyMaskMessageBytes(2, 0x7)), nullptr},
        // 12 Join: on the host from a present player.
        {"join from a client", kHost, kClient, Pair(12, 1, 4343),
         [](CNetworkCommunication& s, LockstepNetwork&) {
             platform::CriticalSectionLock guard(s.Lock);
             // The first number of a join is the point and the second the code. For point 1 from
             // player 1 the mask becomes 1 << 1 = 2, the sender's Arrived[1] is set and 4343 lands
             // in its ReportedValue.
             EXPECT_EQ(s.ReadyMask[1], 1 << kClient);
             EXPECT_EQ(s.Players[kClient].Arrived[1], 1);
             EXPECT_EQ(s.Players[kClient].ReportedValue, 4343);
         }},
        {"join at point 7 keeps only the code", kHost, kClient, Pair(12, 7, 4343),
         [](CNetworkCommunication& s, LockstepNetwork&) {
             platform::CriticalSectionLock guard(s.Lock);
             // Point 7 lies outside the four points, so no mask may change, but the code does not
             // depend on the point and is stored all the same.
             EXPECT_EQ(s.Players[kClient].ReportedValue, 4343);
             for (int p = 0; p < 4; ++p)
                 EXPECT_EQ(s.ReadyMask[p], 0);
         }},
        {"join at a negative point", kHost, kClient, Pair(12, uint32_t(-1), 4343),
         [](CNetworkCommunication& s, LockstepNetwork&) {
             platform::CriticalSectionLock guard(s.Lock);
             // A point of -1 must not be taken for point 0, so that entry is the one looked at.
             EXPECT_EQ(s.Players[kClient].Arrived[0], 0);
             EXPECT_EQ(s.ReadyMask[0], 0);
         }},
        {"join from an absent player", kHost, kAbsent, Pair(12, 1, 4343), nullptr},
        {"join to a client", kClient, kOtherClient, Pair(12, 1, 4343), nullptr},
        // 21 Turn report.
        {"turn report from a client", kHost, kClient, Pair(21, 30, 0xABCD),
         [](CNetworkCommunication& s, LockstepNetwork&) {
             platform::CriticalSectionLock guard(s.Lock);
             // One report feeds two places: the highest turn over the session and the sender's own
             // record, which holds the turn together with its value.
             EXPECT_EQ(s.HighestReportedTurn, 30u);
             EXPECT_EQ(s.Players[kClient].ReportedTurn, 30u);
             EXPECT_EQ(s.Players[kClient].ReportedValue, 0xABCD);
         }},
        {"turn report to a client", kClient, kHost, Pair(21, 30, 0xABCD), nullptr},
        {"turn report from an absent player", kHost, kAbsent, Pair(21, 30, 0xABCD), nullptr},
        // 31 Player value: any machine, Index 0..3.
        {"player value 0", kClient, kOtherClient, Pair(31, 0, 17),
         [](CNetworkCommunication& s, LockstepNetwork&) { EXPECT_EQ(s.GetPlayerValue(0, kOtherClient), 17); }},
        {"player value 3 on the host", kHost, kClient, Pair(31, 3, 5),
         [](CNetworkCommunication& s, LockstepNetwork&) { EXPECT_EQ(s.GetPlayerValue(3, kClient), 5); }},
        {"player value index 4", kClient, kOtherClient, Pair(31, 4, 17), nullptr},
        {"player value index -1", kClient, kOtherClient, Pair(31, uint32_t(-1), 17), nullptr},
        {"player value from a number out of range", kClient, kOutOfRange, Pair(31, 0, 17), nullptr},
        {"player value, cut", kClient, kOtherClient, Cut(Pair(31, 0, 17)), nullptr},
        // 32 Keep-alive and unknown types: heard, nothing more.
        {"keep-alive", kHost, kClient, fixtures::KeepAliveMessageBytes(), nullptr},
        {"unknown type", kHost, kClient, {99, 1, 2, 3, 4, 5, 6, 7, 8}, nullptr},
        {"empty datagram", kHost, kClient, {}, nullptr},
        // 41 Sync ping: the host's, on a client; answered with the client's
        // own turn to everybody.
        {"sync ping ahead of the client", kClient, kHost, fixtures::TurnMessageBytes(41, 5),
         [](CNetworkCommunication& s, LockstepNetwork& n) {
             {
                 // The client's last turn out is 3 and the ping says 5, so it is behind and goes
                 // to Synchronising. It answers with its own 3, not with the 5 it was sent.
                 platform::CriticalSectionLock guard(s.Lock);
                 EXPECT_EQ(s.State, kNetworkSynchronising);
             }
             const auto sent = n.Sent();
             // A message to everybody is recorded once per present player, the sender included. Of
             // the four machines player 3 is absent, which leaves three copies of one reply.
             ASSERT_EQ(sent.size(), 3u);
             EXPECT_EQ(sent[0].Bytes, fixtures::TurnMessageBytes(42, 3));
             EXPECT_EQ(sent[0].Destination, kNetworkToAll);
         },
         3},
        {"sync ping level with the client", kClient, kHost, fixtures::TurnMessageBytes(41, 5),
         [running](CNetworkCommunication& s, LockstepNetwork& n) {
             // Being level (5 against 5) changes the state to Running but does not silence the
             // client: the reply goes out in three copies here too.
             running(s, n);
             EXPECT_EQ(n.Sent().size(), 3u);
         },
         5},
        {"sync ping forged by a client", kClient, kOtherClient, fixtures::TurnMessageBytes(41, 5), nullptr},
        {"sync ping on the host", kHost, kHost, fixtures::TurnMessageBytes(41, 5), nullptr},
        {"sync ping, cut", kClient, kHost, Cut(fixtures::TurnMessageBytes(41, 5)), nullptr},
        // 42 Sync reply: on the host, the sender's bit when level.
        {"sync reply level with the host", kHost, kClient, fixtures::TurnMessageBytes(42, 12),
         [](CNetworkCommunication& s, LockstepNetwork&) {
             platform::CriticalSectionLock guard(s.Lock);
             // The reply names turn 12 and the host's last turn is 12, so the mask gets 1 << 1 =
             // 2. In the next row 11 against 12 is behind and leaves the mask as it was.
             EXPECT_EQ(s.SyncAckMask, 1 << kClient);
         },
         12},
        {"sync reply behind the host", kHost, kClient, fixtures::TurnMessageBytes(42, 11), nullptr, 12},
        {"sync reply from an absent player", kHost, kAbsent, fixtures::TurnMessageBytes(42, 12), nullptr, 12},
        {"sync reply to a client", kClient, kOtherClient, fixtures::TurnMessageBytes(42, 12), nullptr, 12},
    };
}

// Runs the table. Each row takes a picture of the receiver, injects one message and compares: with
// a check the row decides what must have changed, without one the two pictures must be equal.
TEST(NetworkCommunicationTest, OnMessageActsByTypeRoleAndSender)
{
    for (const MessageCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // New machines for each row, so that nothing an earlier message left, such as a state or a
        // mask bit, can make a later row pass or fail.
        Machines m(4);
        m.Network.SetPresent(kAbsent, false);
        CNetworkCommunication& receiver = m[c.receiver];
        // Set before the first snapshot and before the message, since the handling of pings and
        // replies compares the turn they carry with this one.
        receiver.LastTurnOut.store(c.ownTurn);
        const std::string before = Snapshot(receiver, m.Network);
        const std::vector<uint32_t> heardBefore = LastHeard(receiver);
        // Moves the clock away from the time of attaching. Without it the new last-heard time
        // could equal the old one and the comparison below would prove nothing.
        m.Clock.Advance(25);
        const uint32_t now = GetTimerMilliseconds();
        m.Network.Inject(c.receiver, c.sender, c.bytes);

        // Every sender in the session's range is heard, whatever it sent;
        // a number outside it changes nothing at all.
        std::vector<uint32_t> heardAfter = LastHeard(receiver);
        // The range test also protects the indexing: sender 9 has no entry in the vector.
        if (c.sender < uint32_t(CNetworkCommunication::kMaxPlayers)) {
            EXPECT_EQ(heardAfter[c.sender], now);
            // Once the sender's new time is checked, the old one is put back, so that one
            // comparison of the whole vectors shows that no other player's time moved.
            heardAfter[c.sender] = heardBefore[c.sender];
        }
        EXPECT_EQ(heardAfter, heardBefore);
        if (c.check)
            c.check(receiver, m.Network);
        else
            EXPECT_EQ(Snapshot(receiver, m.Network), before);
    }
}

// A report counts only when its turn is higher than the sender's last one. Of 40/111, 39/222 and
// 40/333 the second is lower and the third merely equal, so turn and value both stay those of the
// first.
TEST(NetworkCommunicationTest, ALowerTurnReportChangesNothingForItsSender)
{
    Machines m(2);
    m.Network.Inject(kHost, kClient, Pair(21, 40, 111));
    m.Network.Inject(kHost, kClient, Pair(21, 39, 222));
    m.Network.Inject(kHost, kClient, Pair(21, 40, 333));
    platform::CriticalSectionLock guard(m[kHost].Lock);
    EXPECT_EQ(m[kHost].Players[kClient].ReportedTurn, 40u);
    EXPECT_EQ(m[kHost].Players[kClient].ReportedValue, 111);
    EXPECT_EQ(m[kHost].HighestReportedTurn, 40u);
}

// Duplicates are not filtered on arrival but when the packets are stored by turn. Both copies of
// turn 2 are therefore in ReceivedPackets, and the ring ends up with one.
TEST(NetworkCommunicationTest, ADuplicatePacketIsKeptOnce)
{
    Machines m(2);
    const std::vector<uint8_t> message = fixtures::PacketsMessageBytes(fixtures::MakePacket(2, {}, 9));
    m.Network.Inject(kClient, kHost, message);
    m.Network.Inject(kClient, kHost, message);
    CNetworkCommunication& client = m[kClient];
    EXPECT_EQ(client.ReceivedPackets.PacketCount(), 2u);
    TurnPacket packet;
    // Moves the received records into the ring by hand. The second Store meets turn 2 already
    // present and adds nothing, hence the count of 1 and the kRingEmpty after a single Take.
    while (client.ReceivedPackets.PopFrontAsPacket(packet))
        client.PacketRing.Store(packet);
    EXPECT_EQ(client.PacketRing.Count(), 1u);
    ASSERT_EQ(client.PacketRing.Take(packet), kRingTaken);
    EXPECT_EQ(packet.GameTurn, 2u);
    EXPECT_EQ(client.PacketRing.Take(packet), kRingEmpty);
}

TEST(NetworkCommunicationTest, ADamagedRecordEndsTheWalkAndKeepsTheRecordsBeforeIt)
{
    fixtures::LogCapture log;
    Machines m(2);
    std::vector<uint8_t> bad = fixtures::WirePacketBytes(fixtures::MakePacket(4, {}));
    // Spoils one byte inside the encoded record of turn 4. The records around it stay well formed,
    // so whatever is lost after it is lost because the walk stopped there.
    bad[4] = 17;
    const std::vector<uint8_t> message = fixtures::PacketsMessageFromRecords(
        {fixtures::WirePacketBytes(fixtures::MakePacket(3, {})), bad, fixtures::WireEmptyRunBytes(5, 6)});
    m.Network.Inject(kClient, kHost, message);
    m.Network.Inject(kClient, kHost, message);
    // Each of the two messages yields its first record, turn 3, and nothing from the damaged one
    // on: 2 times 1 makes 2. The damage is logged for the first message and not again for the
    // second.
    EXPECT_EQ(m[kClient].ReceivedPackets.PacketCount(), 2u);
    EXPECT_EQ(log.CountLines("cut short or damaged"), 1);
}

// Follows one client through three pings for turn 10 with its own turn at 7, 9 and 10. Being
// closer is not enough: 9 still leaves it Synchronising, and only 10 brings it to Running.
TEST(NetworkCommunicationTest, AClientBehindAPingStaysSynchronisingUntilAPingFindsItLevel)
{
    Machines m(2);
    CNetworkCommunication& client = m[kClient];
    // Reads State under the lock and returns a copy, so the lock is free again before the next
    // ping is injected.
    const auto state = [&client] {
        platform::CriticalSectionLock guard(client.Lock);
        return client.State;
    };
    client.LastTurnOut.store(7);
    m.Network.Inject(kClient, kHost, fixtures::TurnMessageBytes(41, 10));
    EXPECT_EQ(state(), kNetworkSynchronising);
    client.LastTurnOut.store(9);
    m.Network.Inject(kClient, kHost, fixtures::TurnMessageBytes(41, 10));
    EXPECT_EQ(state(), kNetworkSynchronising);
    client.LastTurnOut.store(10);
    m.Network.Inject(kClient, kHost, fixtures::TurnMessageBytes(41, 10));
    EXPECT_EQ(state(), kNetworkRunning);
    // Every ping was answered with the client's own turn, to everybody.
    std::vector<std::vector<uint8_t>> replies;
    // Each reply goes to both players and so appears twice in the list; keeping the copies
    // addressed to the host leaves one per ping, in the order they were sent.
    for (const auto& d : m.Network.Sent())
        if (d.To == kHost)
            replies.push_back(d.Bytes);
    EXPECT_EQ(replies, (std::vector<std::vector<uint8_t>>{fixtures::TurnMessageBytes(42, 7),
                                                          fixtures::TurnMessageBytes(42, 9),
                                                          fixtures::TurnMessageBytes(42, 10)}));
    // The replies reach the host: level with its turn, the client's bit.
    m[kHost].LastTurnOut.store(10);
    // All three replies arrive while the host stands at turn 10. Those for 7 and 9 are behind and
    // set nothing; the one for 10 sets 1 << 1 = 2. The host's turn has to be stored before this
    // call, as the replies are compared with it on arrival.
    m.Network.Deliver();
    platform::CriticalSectionLock guard(m[kHost].Lock);
    EXPECT_EQ(m[kHost].SyncAckMask, 1 << kClient);
}

// A client that waits at a point and sees the host's mask without its own bit has not been counted
// there, so it repeats its join in reply to the mask instead of waiting for a timer.
TEST(NetworkCommunicationTest, AReadyMaskWithoutTheClientsBitAtAnOpenPointMakesItJoinAgainAtOnce)
{
    Machines m(3);
    CNetworkCommunication& client = m[kClient];
    {
        platform::CriticalSectionLock guard(client.Lock);
        // Opened by hand, so that no join has been sent before the mask arrives and each message
        // recorded afterwards is an answer to it.
        client.RendezvousOpen[1] = 1;
    }
    m.Network.Inject(kClient, kHost, fixtures::ReadyMaskMessageBytes(1, 0b101));
    const auto sent = m.Network.Sent();
    // Three copies of a single join, one for each of the three players.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].Bytes, Pair(12, 1, 4343));
    EXPECT_EQ(sent[0].From, kClient);
    {
        platform::CriticalSectionLock guard(client.Lock);
        // The mask 0b101 has bits 0 and 2, so players 0 and 2 are marked as arrived. The client's
        // own entry stays 0 until a mask carries bit 1, which 0b111 does below.
        EXPECT_EQ(client.Players[0].Arrived[1], 1);
        EXPECT_EQ(client.Players[1].Arrived[1], 0);
        EXPECT_EQ(client.Players[2].Arrived[1], 1);
    }
    // With its bit the client stays quiet and takes the arrivals.
    m.Network.ClearSent();
    m.Network.Inject(kClient, kHost, fixtures::ReadyMaskMessageBytes(1, 0b111));
    EXPECT_TRUE(m.Network.Sent().empty());
    platform::CriticalSectionLock guard(client.Lock);
    EXPECT_EQ(client.Players[1].Arrived[1], 1);
}

// The limit counts a sender's commands still waiting in the queue, not those it has sent in total,
// so taking one makes room for one more.
TEST(NetworkCommunicationTest, OneSenderCannotFillTheHostsInput)
{
    fixtures::LogCapture log;
    Machines m(3);
    CNetworkCommunication& host = m[kHost];
    for (int i = 0; i < 12; ++i)
        m.Network.Inject(kHost, kClient, fixtures::InputMessageBytes(fixtures::MakeCommand(100 + i)));
    // Of the twelve commands 100 to 111 the first eight, 100 to 107, are kept. The other four are
    // dropped with one log line between them, so a flood of commands does not become a flood of
    // log lines.
    EXPECT_EQ(host.HostInput.Count(), CNetworkCommunication::kMaxInputPerSender);
    EXPECT_EQ(log.CountLines("commands of player 1 dropped"), 1);
    // Another player still gets through.
    m.Network.Inject(kHost, kOtherClient, fixtures::InputMessageBytes(fixtures::MakeCommand(200)));
    EXPECT_EQ(host.HostInput.Count(), CNetworkCommunication::kMaxInputPerSender + 1);
    // Once one is taken the sender has room for one more; a new burst logs again.
    PlayerCommand c;
    ASSERT_EQ(host.TakeHostInput(c), 1);
    EXPECT_EQ(c.Type, 100);
    // Taking 100 left player 1 with seven waiting. 300 fills the free place and 301 is over the
    // limit again; since a command was accepted in between, this drop is logged anew.
    m.Network.Inject(kHost, kClient, fixtures::InputMessageBytes(fixtures::MakeCommand(300)));
    m.Network.Inject(kHost, kClient, fixtures::InputMessageBytes(fixtures::MakeCommand(301)));
    EXPECT_EQ(host.HostInput.Count(), CNetworkCommunication::kMaxInputPerSender + 1);
    EXPECT_EQ(log.CountLines("commands of player 1 dropped"), 2);
    // In order of arrival.
    std::vector<int32_t> types;
    while (host.TakeHostInput(c))
        types.push_back(c.Type);
    // 200 stands before 300 because the queue is shared by all senders and keeps the order of
    // arrival. The place freed by 100 is not reused in position.
    EXPECT_EQ(types, (std::vector<int32_t>{101, 102, 103, 104, 105, 106, 107, 200, 300}));
}

// Both the client's and the host's own commands travel through the network and reach the host's
// queue only on Deliver. Each leaves it with its sender's number, whatever Player it was made
// with.
TEST(NetworkCommunicationTest, CommandsTravelToTheHostAndPlayerValuesToEveryMachine)
{
    Machines m(3);
    EXPECT_EQ(m[kClient].QueueCommand(fixtures::MakeCommand(9, 1, 2, 3, 0)), 1);
    EXPECT_EQ(m[kHost].QueueCommand(fixtures::MakeCommand(8)), 1);
    m[kOtherClient].SendValue31(0, 21);
    m.Network.Deliver();
    PlayerCommand c;
    ASSERT_EQ(m[kHost].TakeHostInput(c), 1);
    EXPECT_EQ(c.Player, kClient);
    ASSERT_EQ(m[kHost].TakeHostInput(c), 1);
    EXPECT_EQ(c.Player, kHost);
    // Commands go to the host alone, so the client that queued one does not find it in its own
    // input.
    EXPECT_EQ(m[kClient].HostInput.Count(), 0);
    // The loop includes the sender itself: player 2 learns its own value from the copy that comes
    // back to it.
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(m[n].GetPlayerValue(0, kOtherClient), 21) << n;
}

TEST(NetworkCommunicationTest, SendsAnswerWhetherTheSessionSentAndStampTheTime)
{
    Machines m(2);
    CNetworkCommunication& client = m[kClient];
    // The stamp left by attaching, against which the first send is compared. The clock is advanced
    // before each attempt so that a new stamp can be told from the old one.
    const uint32_t attached = client.LastSendTime.load();
    m.Clock.Advance(40);
    EXPECT_EQ(client.QueueCommand(PlayerCommand{}), 1);
    const uint32_t sent = client.LastSendTime.load();
    EXPECT_NE(sent, attached);
    m.Clock.Advance(40);
    m.Network.RefuseSends(true);
    EXPECT_EQ(client.QueueCommand(PlayerCommand{}), 0);
    // A refused send answers 0 and keeps the earlier stamp, so LastSendTime means the last message
    // that really went out.
    EXPECT_EQ(client.LastSendTime.load(), sent);
    // Allowed again before the size test, so that the 0 for the longer payload comes from its
    // length and not from the refusal.
    m.Network.RefuseSends(false);
    // 511 payload bytes and the type make 512: sent; one more is not.
    std::vector<uint8_t> payload(512, 0);
    m.Network.ClearSent();
    EXPECT_EQ(client.SendMessage(77, payload.data(), 511, kNetworkToHost), 1);
    EXPECT_EQ(client.SendMessage(77, payload.data(), 512, kNetworkToHost), 0);
    // Of the two calls only the one with 511 + 1 = 512 bytes reached the network; the other, at
    // 513, was stopped before it. A message to the host is recorded as a single copy.
    ASSERT_EQ(m.Network.Sent().size(), 1u);
    EXPECT_EQ(m.Network.Sent()[0].Bytes.size(), 512u);
}

// ---- attach and detach ----------------------------------------------------------

TEST(NetworkCommunicationTest, AttachRegistersLastAndDetachLeavesNoThreadNorHandler)
{
    // The second argument leaves the machines unattached, so the state before, during and after
    // Attach can be compared on one object.
    Machines m(2, false);
    CNetworkCommunication& s = m[kClient];
    EXPECT_FALSE(m.Network.At(kClient).HasDataHandler());
    ASSERT_EQ(s.Attach(), 1);
    EXPECT_TRUE(s.TimerThreadRunning());
    EXPECT_TRUE(m.Network.At(kClient).HasDataHandler());
    EXPECT_TRUE(m.Network.At(kClient).HasSystemHandler());
    EXPECT_TRUE(s.History.IsValid());
    // Two is the first turn a freshly attached source hands out, which is why packets elsewhere in
    // these tests start at turn 2.
    EXPECT_EQ(s.PacketRing.NextTurn(), 2u);
    EXPECT_EQ(lockstep_test::InstalledLoadingSession(), &s.LoadingSession());
    {
        platform::CriticalSectionLock guard(s.Lock);
        EXPECT_EQ(s.State, kNetworkWaiting);
    }
    s.Detach();
    EXPECT_FALSE(s.TimerThreadRunning());
    EXPECT_FALSE(m.Network.At(kClient).HasDataHandler());
    EXPECT_FALSE(m.Network.At(kClient).HasSystemHandler());
    EXPECT_FALSE(s.History.IsValid());
    // The loading screens must stop using the session once its source is detached, so Detach takes
    // back what Attach installed.
    EXPECT_EQ(lockstep_test::InstalledLoadingSession(), nullptr);
    // Nothing reaches a detached source.
    m.Network.Inject(kClient, kHost, Pair(31, 0, 5));
    EXPECT_EQ(s.GetPlayerValue(0, kHost), 0);
    // A second detach is harmless; a new attach starts from zero.
    s.Detach();
    ASSERT_EQ(s.Attach(), 1);
    EXPECT_TRUE(s.TimerThreadRunning());
}

// Leaves one trace of each kind (a player value, an unread packet, an event, a timed entry), then
// detaches and attaches the same object. Anything that survived would leak from one game into the
// next.
TEST(NetworkCommunicationTest, AttachZeroesWhatTheLastGameLeft)
{
    Machines m(2);
    CNetworkCommunication& s = m[kClient];
    m.Network.Inject(kClient, kHost, Pair(31, 1, 5));
    m.Network.Inject(kClient, kHost, fixtures::PacketsMessageBytes(fixtures::MakePacket(2, {})));
    s.MergeEvent({kNetworkEventAllHeard, 1, 0, 0});
    s.AddTimedMessage(1, 800, 0);
    s.Detach();
    ASSERT_EQ(s.Attach(), 1);
    EXPECT_EQ(s.GetPlayerValue(1, kHost), 0);
    EXPECT_EQ(s.ReceivedFill.load(), 0u);
    NetworkEvent e;
    EXPECT_EQ(s.TakeEvent(e), 0);
    // Removing answers 1 when it finds the entry, so the 0 shows that the entry added before the
    // detach is gone.
    EXPECT_EQ(s.RemoveTimedMessage(1, 0), 0);
    platform::CriticalSectionLock guard(s.Lock);
    EXPECT_EQ(s.State, kNetworkWaiting);
}

// Replaces the step that starts the timer thread with one that fails, which makes Attach take its
// failure path without having to exhaust the system's threads.
class NoTimerSource : public CNetworkCommunication {
public:
    using CNetworkCommunication::CNetworkCommunication;

protected:
    bool StartTimerThread() override { return false; }
};

TEST(NetworkCommunicationTest, AttachFailsCleanlyWhenTheTimerThreadCannotStart)
{
    fixtures::LogCapture log;
    lockstep_test::TestClock clock;
    LockstepNetwork network(2);
    // Empties the recorder first, so that a session recorded by an earlier test cannot be mistaken
    // for one this source installed.
    lockstep_test::RecordLoadingSession(nullptr);
    NoTimerSource s(network.At(kClient), &lockstep_test::RecordLoadingSession);
    EXPECT_EQ(s.Attach(), 0);
    EXPECT_FALSE(s.IsAttached());
    // A failed Attach leaves the source as if it had never been tried: no handler, no history and
    // no installed session that could later call into it.
    EXPECT_FALSE(network.At(kClient).HasDataHandler());
    EXPECT_FALSE(network.At(kClient).HasSystemHandler());
    EXPECT_FALSE(s.History.IsValid());
    EXPECT_EQ(lockstep_test::InstalledLoadingSession(), nullptr);
    EXPECT_EQ(log.CountLines("timer thread cannot start"), 1);
}

TEST(NetworkCommunicationTest, PacingAnswersAreTheNetworkGames)
{
    // These answers do not depend on a running session, so the machines are not attached.
    Machines m(2, false);
    EXPECT_EQ(m[0].GetMaxCatchUpTurns(), 4);
    EXPECT_EQ(m[0].ResetClockWhenBehind(), 0);
    EXPECT_EQ(m[0].RunsWhileInactive(), 1);
    EXPECT_EQ(m[0].IsTurnReady(), 1);
}

// ---- events -------------------------------------------------------------------------

TEST(NetworkCommunicationTest, EventsMergeByTypeOrByPlayer)
{
    Machines m(2);
    CNetworkCommunication& s = m[kHost];
    // The fields are type, time, player and extra. Silences and departures merge only with a
    // queued event of the same type and player, which is why player 2's silence gets an entry of
    // its own.
    EXPECT_EQ(s.MergeEvent({kNetworkEventPlayerSilent, 100, 1, 36000}), kEventQueued);
    EXPECT_EQ(s.MergeEvent({kNetworkEventPlayerSilent, 200, 1, 36200}), kEventMerged);
    EXPECT_EQ(s.MergeEvent({kNetworkEventPlayerSilent, 300, 2, 35500}), kEventQueued);
    EXPECT_EQ(s.MergeEvent({kNetworkEventSessionLost, 400, 0, 0}), kEventQueued);
    // A lost session merges by type alone, although this one names player 3. The queued entry
    // takes the new time, 500, and keeps its player 0.
    EXPECT_EQ(s.MergeEvent({kNetworkEventSessionLost, 500, 3, 9}), kEventMerged);
    EXPECT_EQ(s.MergeEvent({kNetworkEventPlayerLeft, 600, 2, 7}), kEventQueued);
    EXPECT_EQ(s.MergeEvent({kNetworkEventPlayerLeft, 700, 2, 8}), kEventMerged);
    EXPECT_EQ(s.MergeEvent({kNetworkEventHostSilent, 800, 0, 40000}), kEventQueued);
    EXPECT_EQ(s.MergeEvent({kNetworkEventHostSilent, 900, 0, 41000}), kEventMerged);

    NetworkEvent e;
    // Nine calls left five entries, which come out in the order they were first queued. A merge
    // refreshes an entry in place and does not move it to the back.
    ASSERT_EQ(s.TakeEvent(e), 1);
    // The refreshed silence: the new time and the new time silent.
    EXPECT_EQ(e.Type, kNetworkEventPlayerSilent);
    EXPECT_EQ(e.Player, 1);
    EXPECT_EQ(e.Time, 200u);
    EXPECT_EQ(e.Extra, 36200);
    ASSERT_EQ(s.TakeEvent(e), 1);
    EXPECT_EQ(e.Player, 2);
    ASSERT_EQ(s.TakeEvent(e), 1);
    EXPECT_EQ(e.Type, kNetworkEventSessionLost);
    EXPECT_EQ(e.Time, 500u);
    EXPECT_EQ(e.Player, 0);
    ASSERT_EQ(s.TakeEvent(e), 1);
    EXPECT_EQ(e.Type, kNetworkEventPlayerLeft);
    EXPECT_EQ(e.Time, 700u);
    EXPECT_EQ(e.Extra, 7);   // only types 3 and 7 take the new Extra
    ASSERT_EQ(s.TakeEvent(e), 1);
    EXPECT_EQ(e.Type, kNetworkEventHostSilent);
    EXPECT_EQ(e.Extra, 40000);
    EXPECT_EQ(s.TakeEvent(e), 0);
}

TEST(NetworkCommunicationTest, AFullQueueDropsTheNewEventAndWrapsAround)
{
    Machines m(2);
    CNetworkCommunication& s = m[kHost];
    NetworkEvent e;
    // Putting in five events and taking them out again moves the queue's start away from its first
    // place, so the 32 events that follow have to wrap around the end of the storage.
    for (int i = 0; i < 5; ++i) {
        s.MergeEvent({kNetworkEventPlayerLeft, 0, i, 0});
        s.TakeEvent(e);
    }
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(s.MergeEvent({kNetworkEventResendFailed, uint32_t(i), 100 + i, i}), kEventQueued);
    // The queue holds 32. A new player finds no room and is dropped, leaving the older events
    // untouched, whereas player 131, the last one queued, merges on the next line because merging
    // needs no free place.
    EXPECT_EQ(s.MergeEvent({kNetworkEventResendFailed, 99, 999, 0}), kEventDropped);
    EXPECT_EQ(s.MergeEvent({kNetworkEventResendFailed, 99, 131, 0}), kEventMerged);
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(s.TakeEvent(e), 1);
        EXPECT_EQ(e.Player, 100 + i);
    }
    EXPECT_EQ(s.TakeEvent(e), 0);
}

// The library names players by its own ids and the queue by player number, so a departure has to
// be translated. Five events are raised and three are queued: the unknown id 55 and the event 3
// vanish silently.
TEST(NetworkCommunicationTest, LibraryEventsBecomeQueuedEventsAndAnUnknownIdNone)
{
    Machines m(3);
    CNetworkCommunication& s = m[kHost];
    m.Clock.Advance(5);
    // The id kIdBase + 2 belongs to player 2, the number expected in the queued event.
    m.Network.RaiseSystemEvent(kHost, 2, LockstepNetwork::kIdBase + 2);
    m.Network.RaiseSystemEvent(kHost, 2, 55);   // no player has it
    m.Network.RaiseSystemEvent(kHost, 10);
    m.Network.RaiseSystemEvent(kHost, 12);
    m.Network.RaiseSystemEvent(kHost, 3);       // not one the turn source takes
    NetworkEvent e;
    ASSERT_EQ(s.TakeEvent(e), 1);
    EXPECT_EQ(e.Type, kNetworkEventPlayerLeft);
    EXPECT_EQ(e.Player, 2);
    ASSERT_EQ(s.TakeEvent(e), 1);
    EXPECT_EQ(e.Type, kNetworkEventAllHeard);
    ASSERT_EQ(s.TakeEvent(e), 1);
    EXPECT_EQ(e.Type, kNetworkEventSessionLost);
    EXPECT_EQ(s.TakeEvent(e), 0);
}

// ---- timed messages -----------------------------------------------------------------

TEST(NetworkCommunicationTest, ATimedMessageFiresAtTheFirstWakeUpAfterItsInterval)
{
    Machines m(2);
    CNetworkCommunication& s = m[kClient];
    // The timed entry sends the machine's own stored value, so the client first needs one. A 12 is
    // easy to tell from the 0 it would otherwise send.
    m.Network.Inject(kClient, kClient, Pair(31, 0, 12));   // its own announced stage
    const uint32_t start = 50000;
    ASSERT_EQ(s.AddTimedMessage(kTimedMessagePlayerValue, 800, 0), 1);
    {
        platform::CriticalSectionLock guard(s.Lock);
        // Replaces the stamp made when the entry was added, so the times below can be counted from
        // start.
        s.TimedMessages[0].LastTime = start;
    }
    // The sleep is the interval less the time since the stamp: 800 - 0, 800 - 300 = 500 and 800 -
    // 800 = 0. One millisecond later the difference would be negative, and the one-second period
    // is used instead.
    EXPECT_EQ(s.TimerSleepMilliseconds(start), 800u);
    EXPECT_EQ(s.TimerSleepMilliseconds(start + 300), 500u);
    EXPECT_EQ(s.TimerSleepMilliseconds(start + 800), 0u);
    // Overdue: the thread waits its full period.
    EXPECT_EQ(s.TimerSleepMilliseconds(start + 801), 1000u);

    // A wake-up exactly on time only restamps.
    s.TimerWakeUp(start + 800);
    EXPECT_TRUE(m.Network.Sent().empty());
    // From that stamp, one a millisecond past the interval sends.
    s.TimerWakeUp(start + 1600);
    // The wake-up at 800 moved the stamp there, so at 1600 again exactly 800 ms have passed and
    // nothing is sent. Had the stamp stayed at start, 1600 would have been well past the interval.
    // From 1600 to 2401 is 801, which sends.
    EXPECT_TRUE(m.Network.Sent().empty());
    s.TimerWakeUp(start + 2401);
    const auto sent = m.Network.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Bytes, Pair(31, 0, 12));
    EXPECT_EQ(sent[0].Destination, kNetworkToAll);
    platform::CriticalSectionLock guard(s.Lock);
    EXPECT_EQ(s.TimedMessages[0].LastTime, start + 2401);
}

// A wake-up stamps each entry whether or not it fired, so an entry is measured from the last
// wake-up and not from its last sending. Entries with different intervals therefore affect each
// other.
TEST(NetworkCommunicationTest, EveryWakeUpRestampsEveryEntry)
{
    Machines m(2);
    CNetworkCommunication& s = m[kClient];
    ASSERT_EQ(s.AddTimedMessage(kTimedMessagePlayerValue, 100, 0), 1);
    ASSERT_EQ(s.AddTimedMessage(kTimedMessagePlayerValue, 300, 1), 1);
    {
        platform::CriticalSectionLock guard(s.Lock);
        s.TimedMessages[0].LastTime = s.TimedMessages[1].LastTime = 0;
    }
    // The shorter interval sets the sleep; its wake-ups keep the longer one
    // from ever firing.
    EXPECT_EQ(s.TimerSleepMilliseconds(0), 100u);
    // Nine wake-ups, 101 to 909, each 101 ms after the one before. That is more than 100 but never
    // more than 300, so the first entry fires each time and the second not once.
    for (uint32_t t = 101; t < 1000; t += 101)
        s.TimerWakeUp(t);
    // The byte after the type tells which value is sent; 0 is the first entry's, while the second
    // entry would send value 1.
    for (const auto& d : m.Network.Sent())
        EXPECT_EQ(d.Bytes[1], 0);
    // A sleep past both fires both.
    m.Network.ClearSent();
    s.TimerWakeUp(2000);
    // The last stamp was 909, and 2000 - 909 = 1091 exceeds both intervals. Two messages to two
    // players make four copies.
    EXPECT_EQ(m.Network.Sent().size(), 4u);
}

// There are four places. A removal must match both the type and the index of an entry, and a place
// freed that way can be filled again.
TEST(NetworkCommunicationTest, AFifthTimedMessageAndRemovingAMissingOneAnswerZero)
{
    Machines m(2);
    CNetworkCommunication& s = m[kClient];
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.AddTimedMessage(kTimedMessagePlayerValue, 800, i), 1);
    // Refused for want of room, even though it repeats an entry that is already there.
    EXPECT_EQ(s.AddTimedMessage(kTimedMessagePlayerValue, 800, 0), 0);
    EXPECT_EQ(s.RemoveTimedMessage(kTimedMessagePlayerValue, 9), 0);
    EXPECT_EQ(s.RemoveTimedMessage(2, 0), 0);
    EXPECT_EQ(s.RemoveTimedMessage(kTimedMessagePlayerValue, 2), 1);
    EXPECT_EQ(s.RemoveTimedMessage(kTimedMessagePlayerValue, 2), 0);
    EXPECT_EQ(s.AddTimedMessage(kTimedMessagePlayerValue, 800, 2), 1);
    // No entry: the thread wakes once a second.
    for (int i = 0; i < 4; ++i)
        s.RemoveTimedMessage(kTimedMessagePlayerValue, i);
    EXPECT_EQ(s.TimerSleepMilliseconds(12345), 1000u);
}

TEST(NetworkCommunicationTest, ATimedEntryWithAValueIndexOutsideTheFourSendsNothing)
{
    Machines m(2);
    CNetworkCommunication& s = m[kClient];
    // Adding does not look at the value index, so both entries are accepted; the index is checked
    // when the entry comes to be sent.
    ASSERT_EQ(s.AddTimedMessage(kTimedMessagePlayerValue, 10, 4), 1);
    ASSERT_EQ(s.AddTimedMessage(kTimedMessagePlayerValue, 10, -1), 1);
    // Five seconds is far past the 10 ms interval, so both entries are due and the silence can
    // only come from their indexes.
    s.TimerWakeUp(GetTimerMilliseconds() + 5000);
    EXPECT_TRUE(m.Network.Sent().empty());
}

// ---- resynchronisation ------------------------------------------------------------------

TEST(NetworkCommunicationTest, ResetToTurnHandsOutTheNextTurnAndForgetsEveryReceivedRecord)
{
    Machines m(2);
    CNetworkCommunication& s = m[kClient];
    // Fills the ring and the history with turns 2 to 7, so that a reset to 5 has both earlier and
    // later turns to deal with.
    for (uint32_t turn = 2; turn < 8; ++turn) {
        TurnPacket p = fixtures::MakePacket(turn, {});
        s.PacketRing.Store(p);
        platform::CriticalSectionLock guard(s.Lock);
        s.History.Append(p);
    }
    m.Network.Inject(kClient, kHost, fixtures::PacketsMessageBytes(fixtures::MakePacket(8, {}), true, 9, 12));
    // Makes sure there is something to forget; otherwise the zero fill after the reset would say
    // nothing.
    ASSERT_GT(s.ReceivedFill.load(), 0u);

    // The turn given is the last one that counts as done, so the next to hand out is 6. The stored
    // turns 6 and 7 are dropped as well, not kept for reuse, and have to arrive again.
    s.ResetToTurn(5);
    EXPECT_EQ(s.PacketRing.NextTurn(), 6u);
    EXPECT_EQ(s.PacketRing.Count(), 0u);
    EXPECT_EQ(s.ReceivedFill.load(), 0u);
    EXPECT_EQ(s.ReceivedPackets.PacketCount(), 0u);
    EXPECT_EQ(s.HighestTurnReceived.load(), 5);
    platform::CriticalSectionLock guard(s.Lock);
    // The history is cut back rather than emptied: it had reached turn 7 and now ends at 5, in
    // step with the ring.
    EXPECT_EQ(s.History.LastTurn(), 5u);
}

// ---- the loading screens' session ------------------------------------------------------

TEST(NetworkCommunicationTest, TheLoadingSessionShowsABarPerPlayerFedByPeersValues)
{
    Machines m(3);
    m[kOtherClient].SendValue31(0, 17);
    m[kHost].SendValue31(0, 33);
    m.Network.Deliver();
    CLoadingSession& loading = m[kClient].LoadingSession();
    std::vector<std::u16string> names;
    // The list is taken before the stages because GetLoadingStage goes by position in it, not by
    // player number.
    ASSERT_EQ(loading.GetPlayerList(names), 1);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Player 0", u"Player 1", u"Player 2"}));
    EXPECT_EQ(loading.GetLoadingStage(0), 33);
    // Player 1 has announced nothing, so its bar stands at 0. Positions 3 and -1, outside the
    // list, give the same 0 instead of an error.
    EXPECT_EQ(loading.GetLoadingStage(1), 0);
    EXPECT_EQ(loading.GetLoadingStage(2), 17);
    EXPECT_EQ(loading.GetLoadingStage(3), 0);
    EXPECT_EQ(loading.GetLoadingStage(-1), 0);
    // Positions follow the players present: with player 1 gone, player 2's
    // bar is the second.
    m.Network.SetPresent(kClient, false);
    // The host's list now holds players 0 and 2, so position 1 means player 2 and shows its 17.
    ASSERT_EQ(m[kHost].LoadingSession().GetPlayerList(names), 1);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(m[kHost].LoadingSession().GetLoadingStage(1), 17);
}

// The limits apply when a stage is read for display: 500 becomes 33 and -7 becomes 0, while
// GetPlayerValue still returns the 500 that arrived.
TEST(NetworkCommunicationTest, APeersStageIsShownClampedToTheBar)
{
    // A peer's announced value is only shown: a bar of 0 to 33 steps,
    // whatever the peer sends.
    Machines m(3);
    m[kHost].SendValue31(0, 500);
    m[kOtherClient].SendValue31(0, -7);
    m.Network.Deliver();
    CLoadingSession& loading = m[kClient].LoadingSession();
    std::vector<std::u16string> names;
    ASSERT_EQ(loading.GetPlayerList(names), 1);
    EXPECT_EQ(loading.GetLoadingStage(0), 33);
    EXPECT_EQ(loading.GetLoadingStage(2), 0);
    // The value itself is kept as sent.
    EXPECT_EQ(m[kClient].GetPlayerValue(0, kHost), 500);
}

TEST(NetworkCommunicationTest, TheLoadingProgressIsSentEvery800msByTheTimerThread)
{
    Machines m(2);
    CNetworkCommunication& client = m[kClient];
    client.SendValue31(0, 9);
    // Delivered so that the client holds its own value 9, which the timed entry will send. The
    // record is cleared next, so that the count sees the timer's messages and not this one.
    m.Network.Deliver();
    m.Network.ClearSent();
    client.LoadingSession().AddTimedMessage(kLoadingProgressMessage, kLoadingStageValue, kLoadingProgressInterval);

    // Lets the real timer thread make a pass at a chosen time. The clock moves first and the pass
    // counter is read before the kick; read afterwards, it might already include the pass and the
    // wait would never see it rise.
    const auto wakeAfter = [&](uint32_t ms) {
        m.Clock.Advance(ms);
        const uint32_t passes = client.TimerPasses();
        client.KickTimer();
        ASSERT_TRUE(lockstep_test::WaitFor([&] { return client.TimerPasses() > passes; }));
    };
    // Counts only the copy addressed to the host, since each sending also makes one for the client
    // itself. Each firing therefore adds exactly 1.
    const auto progressSent = [&] {
        size_t n = 0;
        for (const auto& d : m.Network.Sent())
            n += d.From == kClient && d.To == kHost && d.Bytes == Pair(31, 0, 9) ? 1 : 0;
        return n;
    };
    wakeAfter(400);
    EXPECT_EQ(progressSent(), 0u);
    wakeAfter(401);   // 801 ms after it was added, but 401 after the last wake-up
    EXPECT_EQ(progressSent(), 0u);
    // The last wake-up stamped the entry, so a full 801 ms must pass in one stretch before it
    // fires; 400 + 401 in two steps did not do it.
    wakeAfter(801);
    EXPECT_EQ(progressSent(), 1u);
    wakeAfter(801);
    EXPECT_EQ(progressSent(), 2u);
    client.LoadingSession().RemoveTimedMessage(kLoadingProgressMessage, kLoadingStageValue, kLoadingProgressInterval);
    // Much longer than the interval, so an entry that was still there would have fired and raised
    // the count to 3.
    wakeAfter(2000);
    EXPECT_EQ(progressSent(), 2u);
    // The peer shows it.
    m.Network.Deliver();
    EXPECT_EQ(m[kHost].GetPlayerValue(0, kClient), 9);
}

} // namespace
