// The bytes of every lockstep message the turn source sends, against the
// message writer; the walk of a full packets message.
#include <gtest/gtest.h>

#include "LockstepTestSupport.h"
#include "fixtures/LockstepMessageWriter.h"
#include "fixtures/TurnPacketWriter.h"
#include "game/loop/LockstepMessages.h"

namespace {

using fixtures::LockstepNetwork;
using lockstep_test::Machines;

// The one datagram the last send queued (to the given receiver).
std::vector<uint8_t> LastSentTo(LockstepNetwork& network, int32_t receiver)
{
    // Each match overwrites the one before, so the last datagram wins. The result is empty if
    // nothing went to that receiver.
    std::vector<uint8_t> bytes;
    for (const LockstepNetwork::Datagram& d : network.Sent())
        if (d.To == receiver)
            bytes = d.Bytes;
    return bytes;
}

TEST(LockstepMessagesTest, EverySendBuildsTheTablesBytesToItsDestination)
{
    // Three machines are needed to tell a send to the host (one datagram) from a send to all
    // (three).
    Machines m(3);
    CNetworkCommunication& client = m[1];
    // A negative parameter and unequal field values make swapped fields, a lost sign or reversed
    // byte order show up in the comparison.
    const PlayerCommand command = fixtures::MakeCommand(77, -5, 0x12345678, 3, 0xBEEF);

    // Pairs one send with the exact bytes it must produce and the destination it must name. The
    // calls are stored as functions so that each runs only after the record of sent datagrams is
    // cleared.
    struct Case {
        const char* name;
        std::function<void()> send;
        std::vector<uint8_t> expected;
        uint32_t destination;
    };
    const std::vector<Case> cases = {
        {"input", [&] { EXPECT_EQ(client.QueueCommand(command), 1); }, fixtures::InputMessageBytes(command),
         kNetworkToHost},
        {"turn report", [&] { client.SendValue21(0x01020304u, 0xA0B0C0D0u); },
         fixtures::PairMessageBytes(21, 0x01020304u, 0xA0B0C0D0u), kNetworkToHost},
        {"player value", [&] { client.SendValue31(2, -7); }, fixtures::PairMessageBytes(31, 2, uint32_t(-7)),
         kNetworkToAll},
        {"join", [&] { client.SendJoinInfo(1, kLockstepJoinCode); }, fixtures::PairMessageBytes(12, 1, 4343),
         kNetworkToAll},
        {"keep-alive", [&] { client.SendKeepAlive(); }, fixtures::KeepAliveMessageBytes(), kNetworkToHost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.Network.ClearSent();
        c.send();
        const auto sent = m.Network.Sent();
        // Without this the loop below would pass without checking anything when a send produced no
        // datagram.
        ASSERT_FALSE(sent.empty());
        for (const LockstepNetwork::Datagram& d : sent) {
            EXPECT_EQ(d.From, 1);
            EXPECT_EQ(d.Destination, c.destination);
            EXPECT_EQ(d.Bytes, c.expected);
        }
        // To the host: the host alone; to all: every machine, the sender too.
        EXPECT_EQ(sent.size(), c.destination == kNetworkToHost ? 1u : 3u);
        if (c.destination == kNetworkToHost) {
            EXPECT_EQ(sent[0].To, 0);
        }
    }
}

TEST(LockstepMessagesTest, TheReadyMaskSendsThePointsMaskAsItStands)
{
    Machines m(2);
    {
        // The mask is written under the source's lock, and the scope ends before SendReadyMask is
        // called, so the send does not run with the lock held by the test.
        platform::CriticalSectionLock guard(m[0].Lock);
        // 0x85 sets bits 0, 2 and 7. Only two machines exist, so the test also shows that the mask
        // is not trimmed to the machines present.
        m[0].ReadyMask[3] = 0x85;
    }
    m[0].SendReadyMask(3);
    EXPECT_EQ(LastSentTo(m.Network, 1), fixtures::ReadyMaskMessageBytes(3, 0x85));
    // A point outside 0..3 addresses no mask: nothing is sent.
    m.Network.ClearSent();
    // 4 and -1 are the nearest values on either side of the valid range.
    m[0].SendReadyMask(4);
    m[0].SendReadyMask(-1);
    EXPECT_TRUE(m.Network.Sent().empty());
}

TEST(LockstepMessagesTest, BuildersMatchTheWriterForEveryType)
{
    TurnPacket packet = fixtures::MakePacket(40, {fixtures::MakeCommand(5, 1, 2, 3, 4)}, 0x11111111u, 0x22222222u);
    EXPECT_EQ(lockstep::PacketsMessage(packet), fixtures::PacketsMessageBytes(packet));
    // The empty run starts at 41, the turn right after the packet's own turn 40, and ends at 60.
    EXPECT_EQ(lockstep::PacketsMessage(packet, 41, 60), fixtures::PacketsMessageBytes(packet, true, 41, 60));
    EXPECT_EQ(lockstep::ResendRequestMessage(11, 13), fixtures::PairMessageBytes(3, 11, 13));
    EXPECT_EQ(lockstep::SyncPingMessage(90), fixtures::TurnMessageBytes(41, 90));
    EXPECT_EQ(lockstep::SyncReplyMessage(88), fixtures::TurnMessageBytes(42, 88));
    // From here on only the lengths are compared, which ties the size constants to what the
    // builders really produce.
    EXPECT_EQ(lockstep::KeepAliveMessage().size(), kLockstepKeepAliveBytes);
    EXPECT_EQ(lockstep::InputMessage(PlayerCommand{}).size(), kLockstepInputBytes);
    EXPECT_EQ(lockstep::JoinMessage(0, 0).size(), kLockstepPairBytes);
    EXPECT_EQ(lockstep::SyncPingMessage(0).size(), kLockstepTurnBytes);
}

TEST(LockstepMessagesTest, AFullPacketWithAnEmptyRunIs319BytesWalkedAsTwoRecords)
{
    std::vector<PlayerCommand> commands;
    for (int i = 0; i < 16; ++i)
        commands.push_back(fixtures::MakeCommand(10 + i, i, -i, i * 7, uint16_t(3)));
    const TurnPacket packet = fixtures::MakePacket(50, commands, 0xCAFEu, 0xF00Du);
    const std::vector<uint8_t> message = fixtures::PacketsMessageBytes(packet, true, 51, 59);
    // One type byte, a packet record of 15 + 16 * 18 = 303 bytes and an empty-run record of 15
    // make 319. Sixteen commands is the most a packet holds, so this is also the maximum size.
    ASSERT_EQ(message.size(), 319u);
    ASSERT_EQ(message.size(), kLockstepMaxPacketsBytes);
    EXPECT_EQ(lockstep::PacketsMessage(packet, 51, 59), message);

    Machines m(2);
    m.Network.Inject(1, 0, message);
    CNetworkCommunication& client = m[1];
    EXPECT_EQ(client.ReceivedPackets.PacketCount(), 2u);
    // The type byte is not stored, so the fill is 303 + 15 = 318.
    EXPECT_EQ(client.ReceivedFill.load(), 318u);
    TurnPacket first;
    ASSERT_EQ(client.ReceivedPackets.PopFrontAsPacket(first), 1);
    EXPECT_EQ(first.GameTurn, 50u);
    EXPECT_EQ(first.CommandCount, 16);
    // Types start at 10, so the sixteenth command has type 10 + 15 = 25.
    EXPECT_EQ(first.Commands[15].Type, 25);
    ASSERT_TRUE(client.ReceivedPackets.IsFrontMarker());
    TurnPacketWire run;
    // The run is taken out in wire form, because its count byte holds a marker value instead of a
    // number of commands.
    ASSERT_EQ(client.ReceivedPackets.PopFront(run), 1);
    EXPECT_EQ(run.GameTurn(), 51u);
    EXPECT_EQ(run.CountByte(), kWireEmptyRunCount);
}

TEST(LockstepMessagesTest, ARecordLengthNeedsItsCountByteAndAllItsBytes)
{
    const TurnPacket packet = fixtures::MakePacket(7, {fixtures::MakeCommand(1)});
    const std::vector<uint8_t> wire = fixtures::WirePacketBytes(packet);
    // A fixed part of 15 bytes plus 18 for the single command gives 33.
    EXPECT_EQ(lockstep::PacketsRecordLength(wire.data(), uint32_t(wire.size())), 33u);
    // One missing byte makes the length 0, so a truncated record is never reported with a partial
    // size.
    EXPECT_EQ(lockstep::PacketsRecordLength(wire.data(), uint32_t(wire.size() - 1)), 0u);
    // The count byte is at index 4, so four bytes end just before it and no length can be worked
    // out.
    EXPECT_EQ(lockstep::PacketsRecordLength(wire.data(), 4), 0u);
    std::vector<uint8_t> bad = wire;
    // 17 is one more than a packet can hold. The result is 0 because of the count itself, not only
    // because the bytes run out.
    bad[4] = 17;
    EXPECT_EQ(lockstep::PacketsRecordLength(bad.data(), uint32_t(bad.size())), 0u);
    const std::vector<uint8_t> run = fixtures::WireEmptyRunBytes(3, 9);
    // An empty run has a fixed size: turns 3 to 9 take the same 15 bytes as turns 51 to 59 in the
    // test above.
    EXPECT_EQ(lockstep::PacketsRecordLength(run.data(), uint32_t(run.size())), 15u);
}

} // namespace
