/*
 * Holds commands and packets in four separate containers that share no state. Wire entries queue
 * back to back and leave from the front, either raw or built into a packet; the turn ring accepts
 * packets in any order inside its window and hands them out by turn. The history takes consecutive
 * turns only, packs their stored form into a circular buffer and finds each through a table of
 * offsets. Its Create must succeed before it accepts packets, and it drops its oldest turns to
 * make room.
 */
#include "game/loop/TurnPacketQueue.h"

#include "library/ByteStream.h"
#include "library/Log.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---- PlayerCommandRing ----------------------------------------------------

int32_t PlayerCommandRing::Push(const PlayerCommand& command)
{
    // The count tells full from empty; the two indexes are equal in both cases.
    if (m_count >= kCapacity)
        return 0;
    m_commands[m_writeIndex] = command;
    m_writeIndex = (m_writeIndex + 1) % kCapacity;
    ++m_count;
    return 1;
}

int32_t PlayerCommandRing::Pop(PlayerCommand* target)
{
    if (m_count <= 0)
        return 0;
    if (target)
        *target = m_commands[m_readIndex];
    m_readIndex = (m_readIndex + 1) % kCapacity;
    --m_count;
    return 1;
}

void PlayerCommandRing::Clear()
{
    m_count = 0;
    m_readIndex = 0;
    m_writeIndex = 0;
    for (PlayerCommand& command : m_commands)
        command = PlayerCommand{};
}

// ---- WirePacketQueue ------------------------------------------------------

void WirePacketQueue::Clear()
{
    std::memset(m_buffer, 0, sizeof m_buffer);
    m_bytesInUse = 0;
    m_packetCount = 0;
    m_highestPacketCount = 0;
}

int32_t WirePacketQueue::Append(const TurnPacketWire& wire)
{
    // The whole 303-byte array is offered, but only the size given by its count byte is copied.
    return Append(wire.Bytes, sizeof wire.Bytes);
}

int32_t WirePacketQueue::Append(const uint8_t* bytes, size_t available)
{
    // The count byte at offset 4 can be read only once a full header is known to be there.
    if (!bytes || available < static_cast<size_t>(kTurnPacketWireHeaderBytes)) {
        LogMessage("Wire packet queue: entry of %zu bytes is shorter than a header, refused\n", bytes ? available : 0);
        return 0;
    }
    const uint8_t countByte = bytes[4];
    const int32_t size = WireEntrySize(countByte);
    if (size == 0) {
        LogMessage("Wire packet queue: entry with command count %u refused\n", unsigned(countByte));
        return 0;
    }
    if (available < static_cast<size_t>(size)) {
        LogMessage("Wire packet queue: entry of %d bytes cut to %zu, refused\n", size, available);
        return 0;
    }
    // A full queue refuses the entry without a log line and changes nothing. 108 entries of 303
    // bytes fit (32724 bytes); a 109th does not.
    if (m_bytesInUse + static_cast<uint32_t>(size) > static_cast<uint32_t>(kCapacity))
        return 0;
    std::memcpy(m_buffer + m_bytesInUse, bytes, static_cast<size_t>(size));
    m_bytesInUse += static_cast<uint32_t>(size);
    ++m_packetCount;
    m_highestPacketCount = std::max(m_highestPacketCount, m_packetCount);
    m_highestBytesInUse = std::max(m_highestBytesInUse, m_bytesInUse);
    return 1;
}

int32_t WirePacketQueue::PopFront(TurnPacketWire& target)
{
    if (m_packetCount == 0 || m_bytesInUse == 0)
        return 0;
    // Append admits only entries of a known size, so the front one is whole.
    const auto size = static_cast<uint32_t>(WireEntrySize(m_buffer[4]));
    std::memcpy(target.Bytes, m_buffer, size);
    std::memset(target.Bytes + size, 0, sizeof target.Bytes - size);
    const uint32_t rest = m_bytesInUse - size;
    // The ranges can overlap, hence memmove. Each pop moves the remaining bytes, so an offset into
    // the buffer does not stay valid across it.
    std::memmove(m_buffer, m_buffer + size, rest);
    // The vacated tail is zeroed, so the buffer past the bytes in use is
    // always zero, as after Clear.
    std::memset(m_buffer + rest, 0, size);
    m_bytesInUse = rest;
    --m_packetCount;
    return 1;
}

int32_t WirePacketQueue::PopFrontAsPacket(TurnPacket& target)
{
    if (m_packetCount == 0 || IsFrontMarker())
        return 0;
    // With the empty-run mark ruled out above, the count is one that Append admitted, 0..16, so
    // FromWire accepts the entry after it has left the queue.
    TurnPacketWire wire;
    PopFront(wire);
    return target.FromWire(wire);
}

bool WirePacketQueue::IsFrontMarker() const
{
    return m_bytesInUse != 0 && m_buffer[4] == kWireEmptyRunCount;
}

// ---- TurnPacketRing -------------------------------------------------------

namespace {

// Window arithmetic in 64 bits, so a window near the top of the 32-bit turn
// range ends there instead of wrapping to turn 0.
constexpr uint64_t WindowEnd(uint32_t nextTurn)
{
    // For nextTurn 4294967290 this is 4294967386; in 32 bits it would wrap to 90 and the window
    // would look empty.
    return uint64_t(nextTurn) + uint64_t(TurnPacketRing::kSlots);  // first turn past the window
}

} // namespace

void TurnPacketRing::Reset(uint32_t turn)
{
    for (TurnPacket& slot : m_slots)
        slot = TurnPacket{};
    std::fill(std::begin(m_filled), std::end(m_filled), false);
    m_count = 0;
    m_nextTurn = turn;
}

bool TurnPacketRing::Holds(uint32_t turn) const
{
    const uint32_t slot = turn % kSlots;
    // Turns 100 and 196 share slot 4, so the turn must match as well as the flag. A taken turn
    // still matches until its slot is reused, so callers ask only about m_nextTurn or later turns.
    return m_filled[slot] && m_slots[slot].GameTurn == turn;
}

int32_t TurnPacketRing::Store(const TurnPacket& packet)
{
    const uint32_t turn = packet.GameTurn;
    // With next turn 10, turns 10..105 are accepted.
    if (turn < m_nextTurn || uint64_t(turn) >= WindowEnd(m_nextTurn))
        return kRingOutsideWindow;
    if (!packet.IsValid()) {
        LogMessage("Turn packet ring: GT %u holds %u commands, refused\n", turn, unsigned(packet.CommandCount));
        return kRingOutsideWindow;
    }
    if (Holds(turn))
        return kRingStored;
    const uint32_t slot = turn % kSlots;
    // Any packet overwritten here has already been taken: the window's 96 turns each have a slot
    // of their own.
    m_slots[slot] = packet;
    m_filled[slot] = true;
    ++m_count;
    return kRingStored;
}

int32_t TurnPacketRing::StoreEmptyRange(uint32_t first, uint32_t last)
{
    if (last < m_nextTurn || uint64_t(first) >= WindowEnd(m_nextTurn))
        return kRingOutsideWindow;
    // The range is cut to the window: with next turn 10, a range of 5..200 fills 10..105.
    const uint64_t from = std::max(first, m_nextTurn);
    const uint64_t to = std::min(uint64_t(last), WindowEnd(m_nextTurn) - 1);
    // The 64-bit counter lets the loop end when the last turn is 0xFFFFFFFF; a 32-bit one would
    // wrap to 0 and go on.
    for (uint64_t t = from; t <= to; ++t) {
        const auto turn = static_cast<uint32_t>(t);
        // A packet already received is not replaced by an empty one.
        if (Holds(turn))
            continue;
        const uint32_t slot = turn % kSlots;
        m_slots[slot] = TurnPacket{};
        m_slots[slot].GameTurn = turn;
        m_filled[slot] = true;
        ++m_count;
    }
    return kRingStored;
}

int32_t TurnPacketRing::Take(TurnPacket& target)
{
    if (Holds(m_nextTurn)) {
        target = m_slots[m_nextTurn % kSlots];
        // Moving the window on is what releases the slot; its filled flag stays set.
        ++m_nextTurn;
        --m_count;
        return kRingTaken;
    }
    return m_count != 0 ? kRingWaiting : kRingEmpty;
}

// ---- TurnPacketHistory ----------------------------------------------------

int32_t TurnPacketHistory::Create(int32_t slots, int32_t capacity)
{
    Destroy();
    // The buffer must hold one full packet, or the loop in Append that drops packets to make room
    // might never end.
    if (slots <= 0 || capacity < kTurnPacketBytes)
        return 0;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]());
    std::unique_ptr<int32_t[]> offsets(new (std::nothrow) int32_t[static_cast<size_t>(slots)]);
    // Members are set only after both allocations succeed; on failure the unique_ptrs free
    // whatever was allocated and the history stays destroyed.
    if (!buffer || !offsets)
        return 0;
    // Offset 0 is a real position, so an unused slot is marked -1.
    std::fill(offsets.get(), offsets.get() + slots, -1);
    m_buffer = std::move(buffer);
    m_offsets = std::move(offsets);
    m_capacity = capacity;
    m_slotCount = slots;
    m_freeBytes = capacity;
    m_readOffset = 0;
    m_writeOffset = 0;
    m_firstTurn = 0;
    // One below m_firstTurn with wrap-around, so HeldCount gives 0.
    m_lastTurn = 0xFFFFFFFFu;
    m_valid = 1;
    return 1;
}

void TurnPacketHistory::Destroy()
{
    m_buffer.reset();
    m_offsets.reset();
    m_valid = 0;
    m_firstTurn = 0;
    m_lastTurn = 0xFFFFFFFFu;
    m_readOffset = 0;
    m_writeOffset = 0;
    m_capacity = 0;
    m_slotCount = 0;
    m_freeBytes = 0;
}

bool TurnPacketHistory::Holds(uint32_t turn) const
{
    // The unsigned difference checks both ends at once: with 100..109 held, turn 99 gives
    // 4294967295, which is not below 10. The tests before Entry also keep it from dividing by a
    // slot count of 0 after Destroy.
    return m_valid != 0 && turn - m_firstTurn < HeldCount() && Entry(turn) >= 0;
}

void TurnPacketHistory::CopyIn(int32_t offset, const uint8_t* bytes, int32_t count)
{
    // Splits the copy at the buffer's end: with capacity 1000, offset 990 and 53 bytes, 10 go to
    // the end and 43 to the start. The count must not exceed the capacity.
    const int32_t first = std::min(count, m_capacity - offset);
    std::memcpy(m_buffer.get() + offset, bytes, static_cast<size_t>(first));
    std::memcpy(m_buffer.get(), bytes + first, static_cast<size_t>(count - first));
}

void TurnPacketHistory::CopyOut(int32_t offset, uint8_t* out, int32_t count) const
{
    const int32_t first = std::min(count, m_capacity - offset);
    std::memcpy(out, m_buffer.get() + offset, static_cast<size_t>(first));
    std::memcpy(out + first, m_buffer.get(), static_cast<size_t>(count - first));
}

void TurnPacketHistory::MakeEmpty()
{
    // Unlike Destroy, this keeps both blocks and m_valid, so appending can go on at once.
    std::memset(m_buffer.get(), 0, static_cast<size_t>(m_capacity));
    std::fill(m_offsets.get(), m_offsets.get() + m_slotCount, -1);
    m_freeBytes = m_capacity;
    m_readOffset = 0;
    m_writeOffset = 0;
    m_firstTurn = 0;
    m_lastTurn = 0xFFFFFFFFu;
}

void TurnPacketHistory::DropOldest()
{
    if (HeldCount() == 0)
        return;
    int32_t& entry = Entry(m_firstTurn);
    // A packet's size is known from its own count byte, so the only packet
    // held (which may fill the whole buffer) drops like any other.
    const int32_t size = kTurnPacketHeaderBytes + kPlayerCommandBytes * m_buffer[entry];
    // Cleared only after the size has been read, because entry is a reference to the offset used
    // for that.
    entry = -1;
    ++m_firstTurn;
    m_freeBytes += size;
    if (HeldCount() == 0) {
        m_freeBytes = m_capacity;
        m_readOffset = 0;
        m_writeOffset = 0;
    } else {
        m_readOffset = Entry(m_firstTurn);
    }
}

int32_t TurnPacketHistory::Append(const TurnPacket& packet)
{
    if (m_valid == 0)
        return 0;
    if (!packet.IsValid()) {
        LogMessage("Turn packet history: GT %u holds %u commands, refused\n", packet.GameTurn,
                   unsigned(packet.CommandCount));
        return 0;
    }
    const uint32_t turn = packet.GameTurn;
    // An empty history takes on the packet's turn, so that the check for consecutive turns passes
    // for any turn.
    if (HeldCount() == 0) {
        m_firstTurn = turn;
        m_lastTurn = turn - 1;
    }
    // Refuses repeated turns as well as gaps, so the held turns stay one unbroken run.
    if (turn != m_lastTurn + 1)
        return 0;
    const int32_t size = packet.StoredSize();
    // A table slot still in use means the table is full: the turn's slot is
    // the oldest turn's.
    if (Entry(turn) >= 0)
        DropOldest();
    // Ends at the latest when the history is empty, as DropOldest then frees the full capacity, at
    // least 305 bytes.
    while (m_freeBytes < size)
        DropOldest();
    if (HeldCount() == 0) {
        m_firstTurn = turn;
        m_lastTurn = turn - 1;
    }
    ByteWriter out;
    packet.WriteStored(out);
    CopyIn(m_writeOffset, out.Data().data(), size);
    Entry(turn) = m_writeOffset;
    // Wraps like the copy: 980 + 53 in a 1000-byte buffer continues at 33.
    m_writeOffset = (m_writeOffset + size) % m_capacity;
    m_freeBytes -= size;
    m_lastTurn = turn;
    return 1;
}

int32_t TurnPacketHistory::Get(uint32_t turn, TurnPacket& target) const
{
    if (!Holds(turn))
        return 0;
    const int32_t offset = Entry(turn);
    const int32_t size = kTurnPacketHeaderBytes + kPlayerCommandBytes * m_buffer[offset];
    // A packet may wrap around the buffer's end, so it is joined here before being read. 305 bytes
    // suffice because Append refuses more than 16 commands.
    uint8_t bytes[kTurnPacketBytes];
    CopyOut(offset, bytes, size);
    ByteReader in(bytes, static_cast<size_t>(size));
    return target.ReadStored(in) ? 1 : 0;
}

bool TurnPacketHistory::IsEmptyTurn(uint32_t turn) const
{
    // The first stored byte is the command count; a packet with a seed or checksum but no commands
    // still counts as empty.
    return Holds(turn) && m_buffer[Entry(turn)] == 0;
}

uint32_t TurnPacketHistory::FindEmptyRunStart(uint32_t turn, int32_t steps) const
{
    if (!IsEmptyTurn(turn))
        return 0;
    uint32_t start = turn;
    // With turns 45..50 empty and turn 50 asked for, 3 steps give 47 and 10 steps give 45. The
    // test for 0 keeps start - 1 from wrapping.
    for (int32_t step = 0; step < steps && start != 0 && IsEmptyTurn(start - 1); ++step)
        --start;
    return start;
}

uint32_t TurnPacketHistory::FindEmptyRunEnd(uint32_t turn, int32_t steps) const
{
    if (!IsEmptyTurn(turn))
        return 0;
    uint32_t end = turn;
    // Mirrors FindEmptyRunStart; the test for the highest turn keeps end + 1 from wrapping to 0.
    for (int32_t step = 0; step < steps && end != 0xFFFFFFFFu && IsEmptyTurn(end + 1); ++step)
        ++end;
    return end;
}

void TurnPacketHistory::TruncateFrom(uint32_t turn)
{
    if (m_valid == 0)
        return;
    if (turn < m_firstTurn) {
        MakeEmpty();
        return;
    }
    // Removes from the newest back: with 10..17 held, truncating from 15 removes 17, 16 and 15,
    // and the next append must be turn 15. The count is tested because removing turn 0 wraps
    // m_lastTurn to 0xFFFFFFFF, which is still not below turn.
    while (HeldCount() != 0 && m_lastTurn >= turn) {
        int32_t& entry = Entry(m_lastTurn);
        // The newest packet runs from its offset to the write position.
        const int32_t size = kTurnPacketHeaderBytes + kPlayerCommandBytes * m_buffer[entry];
        // Stepping back to the removed packet's start lets the next append overwrite it.
        m_writeOffset = entry;
        m_freeBytes += size;
        entry = -1;
        --m_lastTurn;
    }
    // The loop has already cleared the table entries, so only the free space and positions are
    // reset; Append sets the turns anew.
    if (HeldCount() == 0) {
        m_freeBytes = m_capacity;
        m_readOffset = 0;
        m_writeOffset = 0;
    }
}
