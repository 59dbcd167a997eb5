#pragma once
// Player commands and turn packets in their memory form. A turn packet is
// everything the world needs to run one game turn: the commands of every
// player for that turn and the sender's random seed and world checksum.
//
// These are in-memory records; their stored forms (18 bytes a command,
// 17 + 18 x CommandCount bytes a packet, little-endian, unpadded) are written
// and read field by field through the byte reader and writer, never copied.
#include <cstdint>

// One player command, 18 bytes when stored: three signed parameters, the
// command type and the tag id of the player it acts for. Types 0..137 are
// shared by the world and the engine interface; 117 marks a machine that has
// gone out of sync. The type is kept signed as stored, and every table lookup
// compares it unsigned, so a negative type names no handler.
struct PlayerCommand {
    int32_t Param1 = 0;
    int32_t Param2 = 0;
    int32_t Param3 = 0;
    int32_t Type = 0;
    uint16_t Player = 0;  // tag id of the acting player
};

inline constexpr int kPlayerCommandBytes = 18;
inline constexpr int kOutOfSyncCommandType = 117;
inline constexpr int kTurnPacketMaxCommands = 16;
inline constexpr int kTurnPacketHeaderBytes = 17;
inline constexpr int kTurnPacketBytes = kTurnPacketHeaderBytes + kPlayerCommandBytes * kTurnPacketMaxCommands;  // 305

// A turn packet in memory: a 17-byte header and room for 16 commands.
struct TurnPacket {
    uint8_t CommandCount = 0;   // 0..16
    uint32_t GameTurn = 0;      // the game turn the packet is for
    uint32_t RandomSeed = 0;    // the sender's world random seed
    uint32_t Checksum = 0;      // the sender's world checksum
    uint8_t SeedPresent = 0;    // 1 when RandomSeed is valid
    uint8_t ChecksumPresent = 0;  // 1 when Checksum is valid
    uint8_t ResyncNeeded = 0;   // 1 when the packet holds an out-of-sync marker
    uint8_t SenderOutOfSync = 0;  // 1 when the sender reports itself out of sync
    PlayerCommand Commands[kTurnPacketMaxCommands];
};
