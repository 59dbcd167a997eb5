#pragma once
// The containers in which the game manager and the turn sources keep
// commands and packets:
// - PlayerCommandRing: 32 commands, first in first out (the game manager's
//   input ring and the local turn source's own ring);
// - WirePacketQueue: wire entries back to back in 32768 bytes, as the
//   network threads receive them;
// - TurnPacketRing: 96 packets by game turn, handed out in turn order;
// - TurnPacketHistory: the recent packets of consecutive turns packed in a
//   byte ring, for resends and empty-run searches.
// None allocates after it is set up; none locks (callers that share one
// between threads hold their own lock).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "game/loop/TurnPacket.h"

class PlayerCommandRing {
public:
    static constexpr int32_t kCapacity = 32;

    // 1, or 0 when 32 commands are queued (the command is dropped).
    int32_t Push(const PlayerCommand& command);
    // Takes the oldest command into target (dropped when target is null);
    // 0 when the ring is empty.
    int32_t Pop(PlayerCommand* target);
    // Empties the ring and zeroes every slot.
    void Clear();

    int32_t Count() const { return m_count; }
    int32_t ReadIndex() const { return m_readIndex; }
    int32_t WriteIndex() const { return m_writeIndex; }

private:
    PlayerCommand m_commands[kCapacity];
    int32_t m_count = 0;       // 0..32
    int32_t m_readIndex = 0;   // slot of the oldest command, 0..31
    int32_t m_writeIndex = 0;  // slot the next command goes to, 0..31
};

class WirePacketQueue {
public:
    static constexpr int32_t kCapacity = 32768;  // bytes

    WirePacketQueue() { Clear(); }

    // Zeroes the buffer, the bytes in use, the packet count and the highest
    // packet count; the highest byte count is kept for the run.
    void Clear();
    // Appends a wire entry (count 0..16, or the empty-run mark 255). 0 when
    // the count byte is anything else (with a log line) or the entry does
    // not fit in the 32768 bytes; 1 otherwise.
    int32_t Append(const TurnPacketWire& wire);
    // The same for an entry at the start of received bytes: also 0 (with a
    // log line) when fewer bytes are available than the count byte claims.
    int32_t Append(const uint8_t* bytes, size_t available);
    // Moves the front entry into target (its bytes, the rest of the target
    // zeroed) and the remaining entries down; 0 when empty.
    int32_t PopFront(TurnPacketWire& target);
    // As PopFront, the entry built into a packet with TurnPacket::FromWire.
    // 0 when empty, and 0 with the queue unchanged when the front entry is
    // an empty-run record (take those with PopFront).
    int32_t PopFrontAsPacket(TurnPacket& target);
    // True when an entry is queued and the front one is an empty-run record.
    bool IsFrontMarker() const;

    uint32_t BytesInUse() const { return m_bytesInUse; }
    uint32_t PacketCount() const { return m_packetCount; }
    uint32_t HighestPacketCount() const { return m_highestPacketCount; }
    uint32_t HighestBytesInUse() const { return m_highestBytesInUse; }

private:
    uint8_t m_buffer[kCapacity];
    uint32_t m_bytesInUse = 0;
    uint32_t m_packetCount = 0;
    uint32_t m_highestPacketCount = 0;
    uint32_t m_highestBytesInUse = 0;
};

// Results of TurnPacketRing.
enum : int32_t {
    kRingEmpty = 0,          // Take: nothing held
    kRingTaken = 1,          // Take: the next turn's packet was copied out
    kRingWaiting = 2,        // Take: later turns are held, the next one is missing
    kRingOutsideWindow = 3,  // Store, StoreEmptyRange: no turn of the window
    kRingStored = 4,         // Store, StoreEmptyRange: done (or already held)
};

class TurnPacketRing {
public:
    static constexpr int32_t kSlots = 96;

    TurnPacketRing() { Reset(0); }

    // Every slot emptied; the next turn to hand out is turn.
    void Reset(uint32_t turn);
    // Stores the packet in its turn's slot when the turn lies in the window
    // NextTurn .. NextTurn + 95 (else kRingOutsideWindow, also for a packet
    // holding more than 16 commands, with a log line); a turn already held
    // keeps its first copy and is counted once. kRingStored.
    int32_t Store(const TurnPacket& packet);
    // Fills each turn of first..last inside the window that is not yet held
    // with a packet that has only its turn set (no commands, no seed, no
    // checksum). kRingOutsideWindow when no turn of the range is inside.
    int32_t StoreEmptyRange(uint32_t first, uint32_t last);
    // kRingTaken with the packet of NextTurn copied out and NextTurn + 1;
    // kRingWaiting when that turn is missing but others are held;
    // kRingEmpty when nothing is held.
    int32_t Take(TurnPacket& target);

    uint32_t NextTurn() const { return m_nextTurn; }
    uint32_t Count() const { return m_count; }

private:
    bool Holds(uint32_t turn) const;

    TurnPacket m_slots[kSlots];
    // A slot holds turn t when it was filled for t since the last Reset; a
    // taken slot keeps its packet, and its turn no longer lies in the window.
    bool m_filled[kSlots] = {};
    uint32_t m_nextTurn = 0;  // the turn to hand out next
    uint32_t m_count = 0;     // packets held for turns of the window
};

class TurnPacketHistory {
public:
    TurnPacketHistory() = default;
    ~TurnPacketHistory() { Destroy(); }
    TurnPacketHistory(const TurnPacketHistory&) = delete;
    TurnPacketHistory& operator=(const TurnPacketHistory&) = delete;

    // Releases anything held and zeroes the descriptor (not valid).
    void Clear() { Destroy(); }
    // Allocates a table of slots entries and a buffer of capacity bytes.
    // 0 when slots is not positive, capacity is below one full packet (305
    // bytes) or an allocation fails, nothing allocated then; a history
    // already created is destroyed first. 1 on success, empty.
    int32_t Create(int32_t slots, int32_t capacity);
    // Frees both blocks; the history is no longer valid.
    void Destroy();

    // Appends the packet of the turn after the newest (any turn when
    // empty), dropping the oldest packets while the table or the buffer is
    // full. 0 when the turn does not follow on, the history is not created
    // or the packet holds more than 16 commands; 1.
    int32_t Append(const TurnPacket& packet);
    // Copies the packet of a held turn into target (header and its
    // commands); 0 when the turn is not held.
    int32_t Get(uint32_t turn, TurnPacket& target) const;
    // Removes the packets of turn and later; a turn before the oldest held
    // empties the history, after which an append may bring any turn.
    void TruncateFrom(uint32_t turn);
    // True when the turn is held and its packet has no commands.
    bool IsEmptyTurn(uint32_t turn) const;
    // The earliest turn of the run of command-less held turns that ends at
    // turn, looking back at most steps turns; 0 when turn itself is not a
    // command-less held turn.
    uint32_t FindEmptyRunStart(uint32_t turn, int32_t steps) const;
    // The latest turn of the run of command-less held turns that starts at
    // turn, looking ahead at most steps turns; 0 as above.
    uint32_t FindEmptyRunEnd(uint32_t turn, int32_t steps) const;

    bool IsValid() const { return m_valid != 0; }
    // Turns held: FirstTurn() .. LastTurn(), HeldCount() of them.
    uint32_t FirstTurn() const { return m_firstTurn; }
    uint32_t LastTurn() const { return m_lastTurn; }
    uint32_t HeldCount() const { return m_lastTurn + 1u - m_firstTurn; }
    int32_t Capacity() const { return m_capacity; }
    int32_t SlotCount() const { return m_slotCount; }
    int32_t FreeBytes() const { return m_freeBytes; }

private:
    bool Holds(uint32_t turn) const;
    int32_t& Entry(uint32_t turn) const { return m_offsets[turn % static_cast<uint32_t>(m_slotCount)]; }
    void DropOldest();
    void MakeEmpty();
    void CopyOut(int32_t offset, uint8_t* out, int32_t count) const;
    void CopyIn(int32_t offset, const uint8_t* bytes, int32_t count);

    int32_t m_valid = 0;
    // The run of consecutive turns held; empty when m_lastTurn = m_firstTurn - 1.
    uint32_t m_firstTurn = 0;
    uint32_t m_lastTurn = 0xFFFFFFFFu;
    std::unique_ptr<uint8_t[]> m_buffer;
    // Per slot: offset in the buffer of the packet of turn t (slot t mod
    // slot count), -1 when the slot holds nothing.
    std::unique_ptr<int32_t[]> m_offsets;
    int32_t m_readOffset = 0;   // start of the oldest packet
    int32_t m_writeOffset = 0;  // where the next packet goes
    int32_t m_capacity = 0;     // bytes
    int32_t m_slotCount = 0;
    int32_t m_freeBytes = 0;
};
