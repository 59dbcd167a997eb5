#pragma once
// The lockstep messages between the machines of a multiplayer game: one
// datagram each, a type byte first, then the payload; integers
// little-endian, fields without gaps, int a signed 32-bit value.
//
//   1 Packets         1 + records: wire packets (15 + 18 x count bytes) and
//                     empty-run records {FirstTurn (4), 255, LastTurn (4),
//                     six zero bytes}; one packet, optionally one run after it
//   2 Input           19: the 18-byte PlayerCommand
//   3 Resend request  9: FromTurn, ToTurn
//  11 Ready mask      9: Point (16-bit), 0 (16-bit), Mask
//  12 Join            9: Point, Code (4343)
//  21 Turn report     9: Turn, Checksum
//  31 Player value    9: Index (0..3), Value
//  32 Keep-alive      1
//  41 Sync ping       5: Turn (the host's last turn handed out)
//  42 Sync reply      5: Turn (the client's last turn handed out)
//
// The builders below write whole messages, type byte included, through the
// byte writer.
#include <cstdint>
#include <vector>

#include "game/loop/TurnPacket.h"

enum : uint8_t {
    kLockstepPackets = 1,
    kLockstepInput = 2,
    kLockstepResendRequest = 3,
    kLockstepReadyMask = 11,
    kLockstepJoin = 12,
    kLockstepTurnReport = 21,
    kLockstepPlayerValue = 31,
    kLockstepKeepAlive = 32,
    kLockstepSyncPing = 41,
    kLockstepSyncReply = 42,
};

// A datagram is at most this long, type byte included; nothing longer is sent.
inline constexpr uint32_t kLockstepMaxMessageBytes = 512;
inline constexpr uint32_t kLockstepInputBytes = 1 + kPlayerCommandBytes;  // 19
inline constexpr uint32_t kLockstepPairBytes = 9;    // types 3, 11, 12, 21, 31
inline constexpr uint32_t kLockstepTurnBytes = 5;    // types 41, 42
inline constexpr uint32_t kLockstepKeepAliveBytes = 1;
inline constexpr uint32_t kLockstepEmptyRunBytes = 15;
// One full packet and one empty-run record: 1 + 303 + 15.
inline constexpr uint32_t kLockstepMaxPacketsBytes = 1 + kTurnPacketWireMaxBytes + kLockstepEmptyRunBytes;
// The code every join carries.
inline constexpr int32_t kLockstepJoinCode = 4343;
// Rendezvous points 0..3.
inline constexpr int32_t kLockstepPoints = 4;
// Player values 0..3 (value 0: the level-loading stage).
inline constexpr int32_t kLockstepPlayerValues = 4;

namespace lockstep {

// Message 1: the packet in wire form, then, when runLast is not 0, the
// empty-run record {runFirst, runLast}. Empty when the packet holds more
// than 16 commands.
std::vector<uint8_t> PacketsMessage(const TurnPacket& packet, uint32_t runFirst = 0, uint32_t runLast = 0);
std::vector<uint8_t> InputMessage(const PlayerCommand& command);
std::vector<uint8_t> ResendRequestMessage(uint32_t fromTurn, uint32_t toTurn);
std::vector<uint8_t> ReadyMaskMessage(uint16_t point, int32_t mask);
std::vector<uint8_t> JoinMessage(int32_t point, int32_t code);
std::vector<uint8_t> TurnReportMessage(uint32_t turn, uint32_t checksum);
std::vector<uint8_t> PlayerValueMessage(int32_t index, int32_t value);
std::vector<uint8_t> KeepAliveMessage();
std::vector<uint8_t> SyncPingMessage(int32_t turn);
std::vector<uint8_t> SyncReplyMessage(int32_t turn);

// The length of the message 1 record at bytes (available bytes from there):
// 15 + 18 x count for a packet, 15 for an empty run; 0 when the count byte
// is neither 0..16 nor 255 or fewer bytes are there than the record needs.
uint32_t PacketsRecordLength(const uint8_t* bytes, uint32_t available);

} // namespace lockstep
