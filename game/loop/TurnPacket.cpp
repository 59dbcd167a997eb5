/*
 * Converts commands and turn packets between memory and two byte layouts, the wire form and the
 * stored form, and keeps out-of-sync markers merged as commands are added. Wire input goes through
 * FromWire, which rebuilds the command list with AddCommand, while ReadStored fills the list
 * directly. Both readers build a local packet and assign it only at the end, so a refused input
 * leaves the old contents alone. Both writers test the command count before they write a byte.
 */
#include "game/loop/TurnPacket.h"

#include "library/ByteStream.h"
#include "library/Log.h"

#include <cstring>

void WritePlayerCommand(ByteWriter& out, const PlayerCommand& command)
{
    out.I32(command.Param1);
    out.I32(command.Param2);
    out.I32(command.Param3);
    out.I32(command.Type);
    out.U16(command.Player);
}

PlayerCommand ReadPlayerCommand(ByteReader& in)
{
    // Each field is read in its own statement because the order of the reads is the byte layout;
    // it must match WritePlayerCommand.
    PlayerCommand command;
    command.Param1 = in.I32();
    command.Param2 = in.I32();
    command.Param3 = in.I32();
    command.Type = in.I32();
    command.Player = in.U16();
    return command;
}

int32_t WireEntrySize(uint8_t countByte)
{
    // Tested before the range check, which would otherwise answer 0 for the mark, as 255 is above
    // 16.
    if (countByte == kWireEmptyRunCount)
        return kTurnPacketWireHeaderBytes;
    if (countByte > kTurnPacketMaxCommands)
        return 0;
    // A count of 2 gives 15 + 18 x 2 = 51 bytes.
    return kTurnPacketWireHeaderBytes + kPlayerCommandBytes * countByte;
}

uint32_t TurnPacketWire::GameTurn() const
{
    ByteReader in(Bytes, sizeof Bytes);
    return in.U32();
}

int32_t TurnPacket::AddCommand(const PlayerCommand& command)
{
    if (command.Type == kOutOfSyncCommandType) {
        // One marker per packet: a later report widens the first one to
        // cover the earliest first turn and the latest last turn.
        if (ResyncNeeded != 0) {
            // ResyncNeeded may be set with no marker in the list yet, since FromWire copies it
            // before adding commands; the search then finds nothing and the marker is added below.
            for (int i = 0; i < CommandCount && i < kTurnPacketMaxCommands; ++i) {
                PlayerCommand& marker = Commands[i];
                if (marker.Type != kOutOfSyncCommandType)
                    continue;
                if (command.Param1 < marker.Param1)
                    marker.Param1 = command.Param1;
                if (command.Param2 > marker.Param2)
                    marker.Param2 = command.Param2;
                return 1;
            }
        }
        // Checked after the merge, so a full packet can still widen the marker it holds.
        if (CommandCount >= kTurnPacketMaxCommands)
            return 0;
        // A divergence reported for a later turn than this packet's cannot
        // be acted on yet; it is dropped (the reporter repeats it every turn).
        if (static_cast<uint32_t>(command.Param1) > GameTurn)
            return 1;
        Commands[CommandCount++] = command;
        ResyncNeeded = 1;
        return 1;
    }
    if (CommandCount >= kTurnPacketMaxCommands)
        return 0;
    Commands[CommandCount++] = command;
    return 1;
}

int32_t TurnPacket::FromWire(const TurnPacketWire& wire)
{
    ByteReader in(wire.Bytes, sizeof wire.Bytes);
    const uint32_t turn = in.U32();
    const uint8_t count = in.U8();
    if (count > kTurnPacketMaxCommands) {
        LogMessage("Turn packet: wire entry for GT %u has command count %u, refused\n", turn, unsigned(count));
        return 0;
    }
    // GameTurn has to be set before the commands are added, because AddCommand compares a marker's
    // first turn with it.
    TurnPacket built;
    built.GameTurn = turn;
    built.RandomSeed = in.U32();
    built.Checksum = in.U32();
    built.ResyncNeeded = in.U8();
    built.SenderOutOfSync = in.U8();
    built.SeedPresent = 1;
    built.ChecksumPresent = 1;
    // Merged or left-out markers can make CommandCount end below count: three entries with two
    // mergeable markers leave two commands.
    for (int i = 0; i < count; ++i)
        built.AddCommand(ReadPlayerCommand(in));
    *this = built;
    return 1;
}

int32_t TurnPacket::ToWire(TurnPacketWire& wire) const
{
    if (!IsValid()) {
        LogMessage("Turn packet: GT %u holds %u commands, not sent\n", GameTurn, unsigned(CommandCount));
        return 0;
    }
    ByteWriter out;
    out.U32(GameTurn);
    out.U8(CommandCount);
    out.U32(RandomSeed);
    out.U32(Checksum);
    out.U8(ResyncNeeded);
    out.U8(SenderOutOfSync);
    for (int i = 0; i < CommandCount; ++i)
        WritePlayerCommand(out, Commands[i]);
    const size_t size = out.Size();
    // IsValid has limited the size to 303 bytes, the length of wire.Bytes.
    std::memcpy(wire.Bytes, out.Data().data(), size);
    std::memset(wire.Bytes + size, 0, sizeof wire.Bytes - size);
    return static_cast<int32_t>(size);
}

bool TurnPacket::WriteStored(ByteWriter& out) const
{
    if (!IsValid())
        return false;
    // The count goes first so that a reader can work out the packet's size from its first byte.
    out.U8(CommandCount);
    out.U32(GameTurn);
    out.U32(RandomSeed);
    out.U32(Checksum);
    out.U8(SeedPresent);
    out.U8(ChecksumPresent);
    out.U8(ResyncNeeded);
    out.U8(SenderOutOfSync);
    for (int i = 0; i < CommandCount; ++i)
        WritePlayerCommand(out, Commands[i]);
    return true;
}

bool TurnPacket::ReadStored(ByteReader& in)
{
    if (in.Remaining() < static_cast<size_t>(kTurnPacketHeaderBytes)) {
        in.Fail();
        return false;
    }
    // The count is looked at without being consumed, so a bad count returns with the reader where
    // it was and not failed.
    const uint8_t count = in.Current()[0];
    if (count > kTurnPacketMaxCommands)
        return false;
    // With 2 commands the packet needs 17 + 36 = 53 bytes, checked before the first field is read.
    const size_t size = static_cast<size_t>(kTurnPacketHeaderBytes) + size_t(kPlayerCommandBytes) * count;
    if (in.Remaining() < size) {
        in.Fail();
        return false;
    }
    TurnPacket read;
    read.CommandCount = in.U8();
    read.GameTurn = in.U32();
    read.RandomSeed = in.U32();
    read.Checksum = in.U32();
    read.SeedPresent = in.U8();
    read.ChecksumPresent = in.U8();
    read.ResyncNeeded = in.U8();
    read.SenderOutOfSync = in.U8();
    // Stored directly, not through AddCommand, so the commands match the stored count and order
    // exactly.
    for (int i = 0; i < count; ++i)
        read.Commands[i] = ReadPlayerCommand(in);
    *this = read;
    return true;
}
