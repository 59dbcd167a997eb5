/*
 * Serialises lockstep messages into byte vectors that the caller owns. Messages with the same
 * payload shape share TypeAndPair or TypeAndTurn, and the others write their fields directly.
 * PacketsRecordLength serves the receiving side, measuring one record at a time so that a packets
 * message can be walked from record to record.
 */
#include "game/loop/LockstepMessages.h"

#include "library/ByteStream.h"

namespace lockstep {

namespace {

std::vector<uint8_t> TypeAndPair(uint8_t type, uint32_t first, uint32_t second)
{
    ByteWriter out;
    out.U8(type);
    out.U32(first);
    out.U32(second);
    return out.Take();
}

std::vector<uint8_t> TypeAndTurn(uint8_t type, int32_t turn)
{
    ByteWriter out;
    out.U8(type);
    out.I32(turn);
    return out.Take();
}

} // namespace

std::vector<uint8_t> PacketsMessage(const TurnPacket& packet, uint32_t runFirst, uint32_t runLast)
{
    TurnPacketWire wire;
    const int32_t size = packet.ToWire(wire);
    // Send in the network turn source refuses an empty message, so a packet that does not encode
    // is not sent.
    if (size <= 0)
        return {};
    ByteWriter out;
    out.U8(kLockstepPackets);
    out.Bytes(wire.Bytes, size_t(size));
    if (runLast != 0) {
        out.U32(runFirst);
        // Takes the place of a packet's count byte, at offset 4 after the first turn, which is how
        // a reader tells a run from a packet.
        out.U8(kWireEmptyRunCount);
        out.U32(runLast);
        // Pads the run to 4 + 1 + 4 + 6 = 15 bytes, the length of a packet without commands.
        out.Zeros(6);
    }
    return out.Take();
}

std::vector<uint8_t> InputMessage(const PlayerCommand& command)
{
    ByteWriter out;
    out.U8(kLockstepInput);
    WritePlayerCommand(out, command);
    return out.Take();
}

std::vector<uint8_t> ResendRequestMessage(uint32_t fromTurn, uint32_t toTurn)
{
    return TypeAndPair(kLockstepResendRequest, fromTurn, toTurn);
}

std::vector<uint8_t> ReadyMaskMessage(uint16_t point, int32_t mask)
{
    ByteWriter out;
    out.U8(kLockstepReadyMask);
    out.U16(point);
    // Keeps the mask at payload offset 4, making 1 + 2 + 2 + 4 = 9 bytes, the same as the pair
    // messages.
    out.U16(0);
    out.I32(mask);
    return out.Take();
}

std::vector<uint8_t> JoinMessage(int32_t point, int32_t code)
{
    return TypeAndPair(kLockstepJoin, uint32_t(point), uint32_t(code));
}

std::vector<uint8_t> TurnReportMessage(uint32_t turn, uint32_t checksum)
{
    return TypeAndPair(kLockstepTurnReport, turn, checksum);
}

std::vector<uint8_t> PlayerValueMessage(int32_t index, int32_t value)
{
    // The casts keep the bits, so a value of -1 travels as 0xFFFFFFFF and reads back as -1 through
    // I32.
    return TypeAndPair(kLockstepPlayerValue, uint32_t(index), uint32_t(value));
}

std::vector<uint8_t> KeepAliveMessage()
{
    return {kLockstepKeepAlive};
}

std::vector<uint8_t> SyncPingMessage(int32_t turn)
{
    return TypeAndTurn(kLockstepSyncPing, turn);
}

std::vector<uint8_t> SyncReplyMessage(int32_t turn)
{
    return TypeAndTurn(kLockstepSyncReply, turn);
}

uint32_t PacketsRecordLength(const uint8_t* bytes, uint32_t available)
{
    // The count byte sits at record offset 4.
    if (!bytes || available < 5)
        return 0;
    const int32_t size = WireEntrySize(bytes[4]);
    // A count of 2 needs 15 + 2 x 18 = 51 bytes; with 50 available the result is 0, which ends the
    // receiver's walk.
    if (size <= 0 || uint32_t(size) > available)
        return 0;
    return uint32_t(size);
}

} // namespace lockstep
