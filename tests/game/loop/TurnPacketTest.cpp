/*
 * Checks a single turn packet: how commands are added to it and how it converts to and from its
 * two byte forms. The stored form has a 17-byte header with the count first and includes the
 * presence bytes; the wire form has a 15-byte header with the turn first and leaves them out, so
 * FromWire sets them. Commands take 18 bytes in both. Type 117 commands are markers that merge
 * into one, whether they come through AddCommand or FromWire. The refusal tests start from filled
 * targets, so a partial write before a refusal would be seen.
 */
#include "game/loop/TurnPacket.h"

#include "LoopTestSupport.h"
#include "fixtures/TurnPacketWriter.h"
#include "library/ByteStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using fixtures::MakeCommand;
using fixtures::MakePacket;

namespace {

// Compares field by field, so padding in the struct cannot affect the result.
bool SameCommand(const PlayerCommand& a, const PlayerCommand& b)
{
    return a.Param1 == b.Param1 && a.Param2 == b.Param2 && a.Param3 == b.Param3 && a.Type == b.Type &&
           a.Player == b.Player;
}

bool SamePacket(const TurnPacket& a, const TurnPacket& b)
{
    if (a.CommandCount != b.CommandCount || a.GameTurn != b.GameTurn || a.RandomSeed != b.RandomSeed ||
        a.Checksum != b.Checksum || a.SeedPresent != b.SeedPresent || a.ChecksumPresent != b.ChecksumPresent ||
        a.ResyncNeeded != b.ResyncNeeded || a.SenderOutOfSync != b.SenderOutOfSync)
        return false;
    // Slots past the count are ignored, since they may hold old commands. The second bound keeps a
    // damaged count from reading past the array.
    for (int i = 0; i < a.CommandCount && i < kTurnPacketMaxCommands; ++i)
        if (!SameCommand(a.Commands[i], b.Commands[i]))
            return false;
    return true;
}

std::vector<uint8_t> WireVector(const TurnPacketWire& wire, int32_t size)
{
    return std::vector<uint8_t>(wire.Bytes, wire.Bytes + size);
}

TurnPacketWire WireFrom(const std::vector<uint8_t>& bytes)
{
    TurnPacketWire wire;
    // The smaller of the two sizes is copied, so neither the source nor the wire buffer is
    // overrun.
    std::memcpy(wire.Bytes, bytes.data(), std::min(bytes.size(), sizeof wire.Bytes));
    return wire;
}

// The bytes within the turn, seed and checksum all differ, so a wrong byte order or two swapped
// fields cannot pass unnoticed. No command is a type 117 marker, so the count stays 3.
TurnPacket ThreeCommandPacket()
{
    TurnPacket p = MakePacket(0x01020304u,
                              {MakeCommand(47, 7, -1, 0x11223344, 0x0A0B), MakeCommand(2, 100, 200, 300, 3),
                               MakeCommand(136, -5, 0, 9, 0xFFFF)},
                              0xA1B2C3D4u, 0x55667788u);
    p.SeedPresent = 1;
    p.ChecksumPresent = 1;
    p.SenderOutOfSync = 1;
    return p;
}

} // namespace

TEST(TurnPacket, CommandStoredFormIsEighteenLittleEndianBytes)
{
    ByteWriter out;
    WritePlayerCommand(out, MakeCommand(0x0D0C0B0A, 0x04030201, -2, 0x7F, 0xBEEF));
    // The three parameters come first, then the type and the two-byte player, although MakeCommand
    // takes the type first. The -2 becomes FE FF FF FF.
    const std::vector<uint8_t> expected = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0xFF, 0xFF, 0x7F,
                                           0x00, 0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0xEF, 0xBE};
    EXPECT_EQ(out.Data(), expected);
    ByteReader in(out.Data());
    EXPECT_TRUE(SameCommand(ReadPlayerCommand(in), MakeCommand(0x0D0C0B0A, 0x04030201, -2, 0x7F, 0xBEEF)));
    EXPECT_TRUE(in.Ok());
}

TEST(TurnPacket, ThreeCommandsMakeSixtyNineWireBytes)
{
    const TurnPacket packet = ThreeCommandPacket();
    TurnPacketWire wire;
    // Filling the buffer with a non-zero value shows that ToWire itself clears everything behind
    // the 69 bytes it uses.
    std::memset(wire.Bytes, 0xCC, sizeof wire.Bytes);
    ASSERT_EQ(packet.ToWire(wire), 69);
    EXPECT_EQ(WireVector(wire, 69), fixtures::WirePacketBytes(packet));
    // The turn first, then the count, then seed and checksum; no presence bytes.
    const std::vector<uint8_t> head = {0x04, 0x03, 0x02, 0x01, 3, 0xD4, 0xC3, 0xB2,
                                       0xA1, 0x88, 0x77, 0x66, 0x55, 0, 1};
    EXPECT_EQ(WireVector(wire, 15), head);
    for (size_t i = 69; i < sizeof wire.Bytes; ++i)
        ASSERT_EQ(wire.Bytes[i], 0) << i;
    EXPECT_EQ(wire.Size(), 69);
    EXPECT_EQ(wire.GameTurn(), 0x01020304u);

    TurnPacket back;
    // An old command in a slot beyond the three that arrive must not make the decoded packet
    // differ.
    back.Commands[5] = MakeCommand(9, 9, 9, 9, 9);
    ASSERT_EQ(back.FromWire(wire), 1);
    TurnPacket expected = packet;
    expected.SeedPresent = 1;
    expected.ChecksumPresent = 1;
    EXPECT_TRUE(SamePacket(back, expected));
}

TEST(TurnPacket, FromWireSetsBothPresenceBytesAndMergesMarkers)
{
    TurnPacket sent = MakePacket(10, {MakeCommand(117, 5, 5), MakeCommand(47, 1), MakeCommand(117, 3, 3)}, 77, 88);
    const TurnPacketWire wire = WireFrom(fixtures::WirePacketBytes(sent));
    TurnPacket got;
    ASSERT_EQ(got.FromWire(wire), 1);
    EXPECT_EQ(got.SeedPresent, 1);
    EXPECT_EQ(got.ChecksumPresent, 1);
    EXPECT_EQ(got.ResyncNeeded, 1);
    ASSERT_EQ(got.CommandCount, 2);
    // The third command is folded into the first marker, past the ordinary command between them:
    // the lower first turn, 3, and the higher last turn, 5, are kept. The ordinary command
    // therefore moves up to no new place and the count is 2.
    EXPECT_TRUE(SameCommand(got.Commands[0], MakeCommand(117, 3, 5)));
    EXPECT_EQ(got.Commands[1].Type, 47);
}

TEST(TurnPacket, FromWireRefusesCountsOutsideZeroToSixteen)
{
    looptest::LogCapture log;
    const TurnPacket original = ThreeCommandPacket();
    // 255 is refused here too, although WireEntrySize gives it 15 bytes: it has a size in a queue
    // but is no command count for a packet.
    for (int count : {17, 27, 254, 255}) {
        std::vector<uint8_t> bytes = fixtures::WirePacketBytes(MakePacket(4, {}));
        bytes[4] = static_cast<uint8_t>(count);
        TurnPacket target = original;
        EXPECT_EQ(target.FromWire(WireFrom(bytes)), 0) << count;
        EXPECT_TRUE(SamePacket(target, original)) << count;
    }
    EXPECT_EQ(log.Lines(), 4);
    EXPECT_TRUE(log.Contains("command count 17"));
}

TEST(TurnPacket, SeventeenthCommandIsRefusedUnlessItMergesIntoAMarker)
{
    TurnPacket packet;
    packet.GameTurn = 10;
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(packet.AddCommand(MakeCommand(47, i)), 1);
    ASSERT_EQ(packet.AddCommand(MakeCommand(117, 4, 6)), 1);
    ASSERT_EQ(packet.CommandCount, 16);
    EXPECT_EQ(packet.AddCommand(MakeCommand(47, 99)), 0);
    EXPECT_EQ(packet.AddCommand(MakeCommand(2, 99)), 0);
    // Merging needs no free slot, so a full packet still takes this marker. Turns 4 to 6 and 2 to
    // 9 combine to 2 to 9.
    EXPECT_EQ(packet.AddCommand(MakeCommand(117, 2, 9)), 1);
    EXPECT_EQ(packet.CommandCount, 16);
    EXPECT_TRUE(SameCommand(packet.Commands[15], MakeCommand(117, 2, 9)));

    // A full packet without a marker has no room for one.
    TurnPacket full;
    full.GameTurn = 10;
    for (int i = 0; i < 16; ++i)
        full.AddCommand(MakeCommand(3));
    EXPECT_EQ(full.AddCommand(MakeCommand(117, 1, 1)), 0);
    // The flag must not be set for a marker that found no room, or it would announce a command the
    // packet does not contain.
    EXPECT_EQ(full.ResyncNeeded, 0);
}

TEST(TurnPacket, OutOfSyncMarkers)
{
    struct Case {
        const char* what;
        std::vector<PlayerCommand> markers;
        int expectedCount;
        int expectedResync;
        int32_t first;
        int32_t last;
    };
    const Case cases[] = {
        {"two reports widen one marker", {MakeCommand(117, 5, 5), MakeCommand(117, 3, 3)}, 1, 1, 3, 5},
        {"a later report widens the last turn", {MakeCommand(117, 3, 4), MakeCommand(117, 6, 9)}, 1, 1, 3, 9},
        {"a first turn after the packet's turn is left out", {MakeCommand(117, 11, 11)}, 0, 0, 0, 0},
        {"a first turn equal to the packet's turn is taken", {MakeCommand(117, 10, 10)}, 1, 1, 10, 10},
        {"a negative first turn counts as a huge one", {MakeCommand(117, -1, 2)}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TurnPacket packet;
        packet.GameTurn = 10;
        // A marker whose first turn lies after turn 10 also returns 1 although it is left out, so
        // the count, not the return value, shows what happened. Read as unsigned, -1 is 0xFFFFFFFF
        // and is left out by the same comparison.
        for (const PlayerCommand& m : c.markers)
            EXPECT_EQ(packet.AddCommand(m), 1) << c.what;
        ASSERT_EQ(packet.CommandCount, c.expectedCount) << c.what;
        EXPECT_EQ(packet.ResyncNeeded, c.expectedResync) << c.what;
        if (c.expectedCount) {
            EXPECT_EQ(packet.Commands[0].Param1, c.first) << c.what;
            EXPECT_EQ(packet.Commands[0].Param2, c.last) << c.what;
        }
    }
}

TEST(TurnPacket, StoredFormRoundTripsAndRefusesDamage)
{
    const TurnPacket packet = ThreeCommandPacket();
    ByteWriter out;
    ASSERT_TRUE(packet.WriteStored(out));
    EXPECT_EQ(out.Size(), 17u + 3 * 18);
    EXPECT_EQ(out.Data(), fixtures::StoredPacketBytes(packet));

    ByteReader in(out.Data());
    TurnPacket back;
    ASSERT_TRUE(back.ReadStored(in));
    EXPECT_TRUE(SamePacket(back, packet));
    EXPECT_EQ(in.Remaining(), 0u);

    // A count above 16: refused, the target untouched, the reader still good.
    std::vector<uint8_t> damaged = out.Data();
    damaged[0] = 17;
    // Enough bytes for 17 commands are supplied, so the refusal comes from the count and not from
    // running out of data.
    damaged.resize(17 + 17 * 18, 0);
    ByteReader bad(damaged);
    TurnPacket target = packet;
    EXPECT_FALSE(target.ReadStored(bad));
    EXPECT_TRUE(bad.Ok());
    EXPECT_TRUE(SamePacket(target, packet));

    // Cut inside the commands or the header: refused, the reader failed.
    for (size_t size : {size_t(70), size_t(17), size_t(16), size_t(0)}) {
        // The whole form is 71 bytes: 70 cuts the last command by one byte, 17 leaves the header
        // alone, 16 cuts the header and 0 has nothing to read.
        std::vector<uint8_t> cut(out.Data().begin(), out.Data().begin() + static_cast<long>(size));
        ByteReader shortIn(cut);
        TurnPacket t = packet;
        // Differs from the turn in the bytes, so a header copied before the failure would be
        // noticed.
        t.GameTurn = 5;
        EXPECT_FALSE(t.ReadStored(shortIn)) << size;
        EXPECT_FALSE(shortIn.Ok()) << size;
        EXPECT_EQ(t.GameTurn, 5u) << size;
    }

    TurnPacket tooMany = packet;
    tooMany.CommandCount = 17;
    ByteWriter none;
    EXPECT_FALSE(tooMany.WriteStored(none));
    // The count is checked before anything is written, so a refusal leaves no half packet in the
    // stream.
    EXPECT_EQ(none.Size(), 0u);
}

TEST(TurnPacket, WireEntrySizes)
{
    EXPECT_EQ(WireEntrySize(0), 15);
    EXPECT_EQ(WireEntrySize(16), 303);
    // 255 sizes as a header without commands. For 17 and 254 the result is 0, which means no valid
    // size.
    EXPECT_EQ(WireEntrySize(255), 15);
    EXPECT_EQ(WireEntrySize(17), 0);
    EXPECT_EQ(WireEntrySize(254), 0);
}

TEST(TurnPacket, ToWireRefusesADamagedCount)
{
    looptest::LogCapture log;
    TurnPacket packet;
    packet.CommandCount = 40;
    TurnPacketWire wire;
    // A refused ToWire must not touch the buffer, unlike a successful one, which also clears the
    // unused tail.
    wire.Bytes[0] = 0x5A;
    EXPECT_EQ(packet.ToWire(wire), 0);
    EXPECT_EQ(wire.Bytes[0], 0x5A);
    EXPECT_EQ(log.Lines(), 1);
}
