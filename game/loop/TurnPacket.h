#pragma once
// Player commands and turn packets in their memory form. A turn packet is
// everything the world needs to run one game turn: the commands of every
// player for that turn and the sender's random seed and world checksum.
//
// These are in-memory records; their stored forms (18 bytes a command,
// 17 + 18 x CommandCount bytes a packet, little-endian, unpadded) are written
// and read field by field through the byte reader and writer, never copied.
//
// Stored packet form (recordings and the packet history):
//   0 CommandCount (1)   1 GameTurn (4)   5 RandomSeed (4)   9 Checksum (4)
//   13 SeedPresent (1)   14 ChecksumPresent (1)   15 ResyncNeeded (1)
//   16 SenderOutOfSync (1)   17 CommandCount commands of 18 bytes
// Wire form (datagrams, the wire packet queue):
//   0 GameTurn (4)   4 CommandCount (1; 255 marks an empty-run record)
//   5 RandomSeed (4)   9 Checksum (4)   13 ResyncNeeded (1)
//   14 SenderOutOfSync (1)   15 CommandCount commands of 18 bytes
// Command form: 0 Param1, 4 Param2, 8 Param3, 12 Type (4 each), 16 Player (2).
#include <cstddef>
#include <cstdint>

#include "engine/EngineInterface.h"

class ByteReader;
class ByteWriter;

// PlayerCommand, one player command, lives with the engine's shared
// interfaces.

inline constexpr int kPlayerCommandBytes = 18;
inline constexpr int kOutOfSyncCommandType = 117;
inline constexpr int kTurnPacketMaxCommands = 16;
inline constexpr int kTurnPacketHeaderBytes = 17;
inline constexpr int kTurnPacketBytes = kTurnPacketHeaderBytes + kPlayerCommandBytes * kTurnPacketMaxCommands;  // 305
inline constexpr int kTurnPacketWireHeaderBytes = 15;
inline constexpr int kTurnPacketWireMaxBytes =
    kTurnPacketWireHeaderBytes + kPlayerCommandBytes * kTurnPacketMaxCommands;  // 303
// The count byte of a wire entry that carries no commands (the network's
// empty-run record); such an entry has the size of a command-less packet.
inline constexpr uint8_t kWireEmptyRunCount = 255;

// The command's 18 stored bytes.
void WritePlayerCommand(ByteWriter& out, const PlayerCommand& command);
// Reads 18 bytes; a short input fails the reader and yields zeros.
PlayerCommand ReadPlayerCommand(ByteReader& in);

// Size in bytes of a wire entry with this count byte: 15 + 18 x count for
// 0..16, 15 for the empty-run mark 255, and 0 for any other count (an entry
// that no sender makes and no reader may trust).
int32_t WireEntrySize(uint8_t countByte);

// A wire entry as received or about to be sent: the bytes of one packet (or
// empty-run record) in wire form, at most 303. Only the first Size() bytes
// carry meaning.
struct TurnPacketWire {
    uint8_t Bytes[kTurnPacketWireMaxBytes] = {};

    uint32_t GameTurn() const;  // offset 0
    uint8_t CountByte() const { return Bytes[4]; }
    int32_t Size() const { return WireEntrySize(CountByte()); }
};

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

    // Adds a command at the end; 0 when the packet already holds 16.
    // Out-of-sync markers (type 117) are kept to one per packet: a second
    // one widens the first (smallest first turn in Param1, largest last turn
    // in Param2) and answers 1; a first one whose first out-of-sync turn
    // (Param1, unsigned) lies after the packet's turn is left out, still
    // answering 1; otherwise it is added and ResyncNeeded is set.
    int32_t AddCommand(const PlayerCommand& command);

    // Builds the packet from a wire entry: header zeroed, turn, seed,
    // checksum, ResyncNeeded and SenderOutOfSync copied, both presence bytes
    // set, then each command added in order (so markers merge). 1; 0 with a
    // log line and the packet unchanged when the count byte is not 0..16
    // (the empty-run mark included).
    int32_t FromWire(const TurnPacketWire& wire);
    // Writes the wire form (presence bytes dropped, the rest of the buffer
    // zeroed); the entry's size, 15 + 18 x CommandCount, or 0 with a log
    // line and nothing written when CommandCount is above 16.
    int32_t ToWire(TurnPacketWire& wire) const;

    // Size of the stored form, 17 + 18 x CommandCount (CommandCount is
    // trusted; check IsValid first where it may be damaged).
    int32_t StoredSize() const { return kTurnPacketHeaderBytes + kPlayerCommandBytes * CommandCount; }
    bool IsValid() const { return CommandCount <= kTurnPacketMaxCommands; }
    // Writes the stored form; false and nothing written when CommandCount
    // is above 16.
    bool WriteStored(ByteWriter& out) const;
    // Reads the stored form. False, with the packet unchanged, when the
    // count is above 16 or the input ends inside the packet; the reader's
    // failure flag tells a short input from a bad count.
    bool ReadStored(ByteReader& in);
};
