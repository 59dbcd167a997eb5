// Fuzzes the turn-packet forms and containers against plain models: the
// input is a script of operations (wire entries appended to and popped from
// the wire queue, packets stored in and taken from the packet ring, appended
// to, read from and cut off the packet history, packets built command by
// command and sent through the wire form). Every result, every byte handed
// out and every counter must match the model; a crash, an overrun or a
// mismatch is a finding.
#include "game/loop/TurnPacketQueue.h"

#include "fixtures/TurnPacketWriter.h"
#include "library/LogFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Prints which comparison failed and aborts, so the fuzzer keeps the input that led there. It
// tests ok in every build type, unlike assert, which NDEBUG removes.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_turn_packet: model mismatch: %s\n", what);
        std::abort();
    }
}

// Turns the input into operands. Once the input is used up, U8 returns 0 without moving on, so an
// operation that starts on the last byte still runs to its end with zero operands, and Done then
// stops the loop in Run. The bytes are borrowed and must outlive the Script.
class Script {
public:
    Script(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_pos >= m_size; }
    uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return uint32_t(U16()) | (uint32_t(U16()) << 16); }
    // Unlike U8, this does not pad: near the end of the input the result is shorter than count,
    // possibly empty, so callers have to use its size.
    std::vector<uint8_t> Bytes(size_t count)
    {
        std::vector<uint8_t> out;
        while (count-- && m_pos < m_size)
            out.push_back(m_data[m_pos++]);
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Packets are compared through this byte form instead of field by field. The history model also
// counts its length against the capacity and reads its first byte to recognise an empty turn.
std::vector<uint8_t> Stored(const TurnPacket& packet)
{
    return fixtures::StoredPacketBytes(packet);
}

// Turns drawn near a moving base, so that windows, wraps and collisions are
// reached often; now and then anywhere in the 32-bit range.
uint32_t Turn(Script& s, uint32_t base)
{
    // Values 0 to 249 give base - 20 to base + 229, so with base 1000 the turns run from 980 to
    // 1229, which falls before, inside and beyond the ring's 96-turn window. The sum is unsigned
    // and may wrap: base 5 with kind 0 gives 4294967281.
    const uint8_t kind = s.U8();
    if (kind >= 250)
        return s.U32();
    return base + static_cast<uint32_t>(kind) - 20u;
}

// At least a quarter of the kinds become out-of-sync markers, so that merging is reached often.
// Param1 and Param2 range from -28 to 227; the negative ones matter because the marker rule
// compares Param1 with the turn as unsigned.
PlayerCommand Command(Script& s)
{
    PlayerCommand c;
    const uint8_t kind = s.U8();
    c.Type = (kind & 3) == 0 ? kOutOfSyncCommandType : static_cast<int32_t>(kind);
    c.Param1 = static_cast<int32_t>(static_cast<int8_t>(s.U8())) + 100;
    c.Param2 = static_cast<int32_t>(static_cast<int8_t>(s.U8())) + 100;
    c.Param3 = static_cast<int32_t>(s.U16());
    c.Player = s.U16();
    return c;
}

// A packet as a sender would fill it in directly (count up to 16, or now
// and then a damaged count).
TurnPacket Packet(Script& s, uint32_t base)
{
    TurnPacket p;
    p.GameTurn = Turn(s, base);
    const uint8_t count = s.U8();
    // Counts from 240 up are kept as they are and exceed the 16-command limit, which the
    // containers have to refuse; lower ones are reduced to 0 to 16. The fill loop below has its
    // own bound, so a damaged count cannot write past Commands.
    p.CommandCount = count >= 240 ? count : static_cast<uint8_t>(count % 17);
    p.RandomSeed = s.U32();
    p.Checksum = s.U32();
    const uint8_t flags = s.U8();
    p.SeedPresent = flags & 1;
    p.ChecksumPresent = (flags >> 1) & 1;
    p.ResyncNeeded = (flags >> 2) & 1;
    p.SenderOutOfSync = (flags >> 3) & 1;
    for (int i = 0; i < p.CommandCount && i < kTurnPacketMaxCommands; ++i)
        p.Commands[i] = Command(s);
    return p;
}

// The marker rule written out plainly.
int32_t ModelAdd(TurnPacket& p, const PlayerCommand& c)
{
    // Returns 0 only when a command needs a new slot and all 16 are taken. A marker that is merged
    // or left out still returns 1. The callers start from a default packet, since the test for
    // exactly 16 would not stop a larger count.
    if (c.Type == kOutOfSyncCommandType) {
        int marker = -1;
        for (int i = 0; i < p.CommandCount; ++i)
            if (p.Commands[i].Type == kOutOfSyncCommandType) {
                marker = i;
                break;
            }
        // Merging comes before the test for a full packet because it needs no slot. It widens the
        // range: a held marker (50, 60) merged with (40, 55) becomes (40, 60). With ResyncNeeded
        // clear, a marker already present is not merged into and a second one is appended.
        if (p.ResyncNeeded && marker >= 0) {
            p.Commands[marker].Param1 = std::min(p.Commands[marker].Param1, c.Param1);
            p.Commands[marker].Param2 = std::max(p.Commands[marker].Param2, c.Param2);
            return 1;
        }
        if (p.CommandCount == 16)
            return 0;
        // The cast makes a negative Param1 very large: -1 becomes 4294967295, so the marker is
        // dropped for nearly any turn, yet the call still reports success.
        if (static_cast<uint32_t>(c.Param1) > p.GameTurn)
            return 1;
        p.Commands[p.CommandCount++] = c;
        p.ResyncNeeded = 1;
        return 1;
    }
    if (p.CommandCount == 16)
        return 0;
    p.Commands[p.CommandCount++] = c;
    return 1;
}

// The wire entry decoded from its table, markers merged through the model.
bool ModelFromWire(const std::vector<uint8_t>& w, TurnPacket& out)
{
    // Byte 4 is the command count, so a queue marker, which has 255 there, is refused as well.
    // Only the header length is checked: callers must pass all 18 bytes of each counted command,
    // or the reads below run past the vector.
    if (w.size() < 15 || w[4] > 16)
        return false;
    auto u32 = [&](size_t o) {
        return uint32_t(w[o]) | (uint32_t(w[o + 1]) << 8) | (uint32_t(w[o + 2]) << 16) | (uint32_t(w[o + 3]) << 24);
    };
    TurnPacket p;
    p.GameTurn = u32(0);
    p.RandomSeed = u32(5);
    p.Checksum = u32(9);
    // The flag has to be set before the commands are added, because ModelAdd merges markers only
    // while it is set. With byte 13 nonzero, two markers on the wire can end up as one command.
    p.ResyncNeeded = w[13];
    p.SenderOutOfSync = w[14];
    // The wire form has no presence bytes, so a decoded packet counts both its seed and its
    // checksum as present.
    p.SeedPresent = 1;
    p.ChecksumPresent = 1;
    for (int i = 0; i < w[4]; ++i) {
        // A command takes 18 bytes after the 15-byte header, so the third one (i = 2) starts at 51
        // and sixteen end at 303. The result of ModelAdd can be ignored, as at most 16 commands
        // never fill the packet early.
        const size_t o = 15 + 18 * size_t(i);
        PlayerCommand c;
        c.Param1 = static_cast<int32_t>(u32(o));
        c.Param2 = static_cast<int32_t>(u32(o + 4));
        c.Param3 = static_cast<int32_t>(u32(o + 8));
        c.Type = static_cast<int32_t>(u32(o + 12));
        c.Player = static_cast<uint16_t>(w[o + 16] | (w[o + 17] << 8));
        ModelAdd(p, c);
    }
    out = p;
    return true;
}

// Gives the size the header claims, or 0 for a record to refuse. A count of 2 gives 51, 255 gives
// the bare 15-byte header of a marker, and 17 to 254 give 0. The claimed size may exceed the bytes
// at hand, so the caller must compare the two.
size_t ModelEntrySize(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 15)
        return 0;
    const uint8_t count = bytes[4];
    if (count == 255)
        return 15;
    return count <= 16 ? 15 + 18 * size_t(count) : 0;
}

// Entries are held cut to their exact size, so bytes is the sum of their lengths. The two highest
// values are peaks: they grow on append and popping leaves them alone.
struct QueueModel {
    std::deque<std::vector<uint8_t>> entries;
    uint32_t bytes = 0;
    uint32_t highestCount = 0;
    uint32_t highestBytes = 0;
};

// Held turns lie from next to next + 95. Taking a packet moves next forward by one, and the window
// moves with it.
struct RingModel {
    uint32_t next = 0;
    std::map<uint32_t, std::vector<uint8_t>> held;
};

// Oldest packet at the front, each turn one after the turn before it. The value used is the sum of
// the stored lengths in held and has to change with every insertion and removal, since the free
// byte count is derived from it.
struct HistoryModel {
    bool valid = false;
    int32_t slots = 0;
    int32_t capacity = 0;
    int32_t used = 0;
    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> held;

    // The pointer refers into held, so it is good only until held is next changed.
    const std::vector<uint8_t>* Find(uint32_t turn) const
    {
        for (const auto& h : held)
            if (h.first == turn)
                return &h.second;
        return nullptr;
    }
    // A turn that is not held is not an empty turn. The first stored byte being 0 is what marks a
    // held packet as empty.
    bool IsEmptyTurn(uint32_t turn) const
    {
        const auto* bytes = Find(turn);
        return bytes && (*bytes)[0] == 0;
    }
    // Needs a non-empty deque. The size is taken off first, while the front entry still exists.
    void PopFront()
    {
        used -= static_cast<int32_t>(held.front().second.size());
        held.pop_front();
    }
};

// Each real container sits beside its model. An operation has to be applied to both before the
// next comparison, or a false mismatch is reported.
struct State {
    WirePacketQueue queue;
    TurnPacketRing ring;
    TurnPacketHistory history;
    QueueModel queueModel;
    RingModel ringModel;
    HistoryModel historyModel;
};

// Runs after refused operations too, so a refusal that still changes a counter is caught. Reading
// byte 4 of the front entry is in range because an accepted entry has at least 15 bytes.
void CheckQueue(const State& st)
{
    const QueueModel& m = st.queueModel;
    Check(st.queue.BytesInUse() == m.bytes, "queue bytes in use");
    Check(st.queue.PacketCount() == m.entries.size(), "queue packet count");
    Check(st.queue.HighestPacketCount() == m.highestCount, "queue highest count");
    Check(st.queue.HighestBytesInUse() == m.highestBytes, "queue highest bytes");
    Check(st.queue.IsFrontMarker() == (!m.entries.empty() && m.entries.front()[4] == 255), "queue front marker");
}

// An invalid history is compared for validity alone, and the first and last turns only when
// something is held, as the model has no value for them otherwise.
void CheckHistory(const State& st)
{
    const HistoryModel& m = st.historyModel;
    Check(st.history.IsValid() == m.valid, "history valid");
    if (!m.valid)
        return;
    Check(st.history.HeldCount() == m.held.size(), "history held count");
    Check(st.history.FreeBytes() == m.capacity - m.used, "history free bytes");
    if (!m.held.empty()) {
        Check(st.history.FirstTurn() == m.held.front().first, "history first turn");
        Check(st.history.LastTurn() == m.held.back().first, "history last turn");
    }
}

// One byte picks each operation: 0 to 3 work on the queue, 4 to 7 on the ring, 8 to 12 on the
// history, 13 on building and decoding, 14 and 15 on raw wire bytes. The variable base follows the
// turns last used by the ring or the history, so later operations land near what is held. The step
// limit bounds the time one input can take.
void Run(State& st, Script& s)
{
    uint32_t base = 1000;
    int steps = 0;
    while (!s.Done() && steps++ < 4000) {
        const uint8_t op = s.U8();
        switch (op % 16) {
        case 0: {  // a received record
            // Ranges from 0 to 511, so raw records can be shorter than a header or longer than the
            // 303 bytes of a full entry.
            size_t length = s.U8() + (s.U8() & 1) * 256u;
            std::vector<uint8_t> bytes;
            if (s.U8() & 1) {  // a well-formed entry
                TurnPacketWire wire;
                Packet(s, base).ToWire(wire);
                const int32_t size = wire.Size();
                // When Size gives 0, the 15 header bytes are still taken, so that the queue is
                // offered a record and not an empty one.
                bytes.assign(wire.Bytes, wire.Bytes + (size ? size : 15));
                // Turns some entries into queue markers. Command bytes may still follow the
                // header; they are surplus, as a marker is 15 bytes long.
                if (length % 7 == 0 && !bytes.empty())
                    bytes[4] = 255;
            } else {
                bytes = s.Bytes(length);
            }
            const size_t size = ModelEntrySize(bytes);
            QueueModel& m = st.queueModel;
            // The record must have a valid count, be complete, and keep the total at or below
            // 32768 bytes. Surplus bytes do not cause a refusal: the model keeps only the first
            // size bytes, so a 60-byte record with 2 commands is held as 51.
            const bool fits = size != 0 && bytes.size() >= size && m.bytes + size <= 32768;
            const int32_t got = st.queue.Append(bytes.data(), bytes.size());
            Check(got == (fits ? 1 : 0), "queue append");
            if (fits) {
                m.entries.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(size));
                m.bytes += static_cast<uint32_t>(size);
                m.highestCount = std::max<uint32_t>(m.highestCount, static_cast<uint32_t>(m.entries.size()));
                m.highestBytes = std::max(m.highestBytes, m.bytes);
            }
            CheckQueue(st);
            break;
        }
        case 1: {  // pop the raw entry
            TurnPacketWire wire;
            // The filler makes stale bytes visible. A pop has to overwrite the whole buffer, with
            // zeros after the entry, so a tail that was left alone would show up as 0xEE.
            std::memset(wire.Bytes, 0xEE, sizeof wire.Bytes);
            const int32_t got = st.queue.PopFront(wire);
            QueueModel& m = st.queueModel;
            Check(got == (m.entries.empty() ? 0 : 1), "queue pop");
            if (got) {
                const std::vector<uint8_t>& front = m.entries.front();
                Check(std::memcmp(wire.Bytes, front.data(), front.size()) == 0, "queue pop bytes");
                for (size_t i = front.size(); i < sizeof wire.Bytes; ++i)
                    Check(wire.Bytes[i] == 0, "queue pop tail");
                m.bytes -= static_cast<uint32_t>(front.size());
                m.entries.pop_front();
            }
            CheckQueue(st);
            break;
        }
        case 2: {  // pop as a packet
            // The target starts with arbitrary contents, so that a refused pop which still writes
            // to it is noticed, and so is a successful one which leaves an old field behind.
            TurnPacket packet = Packet(s, base);
            const std::vector<uint8_t> before = Stored(packet);
            const int32_t got = st.queue.PopFrontAsPacket(packet);
            QueueModel& m = st.queueModel;
            // A marker at the front is refused and stays in the queue. It blocks later packet pops
            // until a raw pop or a clear removes it.
            if (m.entries.empty() || m.entries.front()[4] == 255) {
                Check(got == 0, "queue pop packet refused");
                Check(Stored(packet) == before, "queue pop packet untouched");
            } else {
                TurnPacket expected;
                Check(ModelFromWire(m.entries.front(), expected), "queue front decodes");
                Check(got == 1, "queue pop packet");
                Check(Stored(packet) == Stored(expected), "queue pop packet bytes");
                m.bytes -= static_cast<uint32_t>(m.entries.front().size());
                m.entries.pop_front();
            }
            CheckQueue(st);
            break;
        }
        case 3:
            st.queue.Clear();
            st.queueModel.entries.clear();
            st.queueModel.bytes = 0;
            // Clearing resets the highest packet count but not the highest byte count, so
            // highestBytes is deliberately absent here and CheckQueue expects the old peak.
            st.queueModel.highestCount = 0;
            CheckQueue(st);
            break;
        case 4: {  // ring reset
            const uint32_t turn = Turn(s, base);
            st.ring.Reset(turn);
            st.ringModel.held.clear();
            st.ringModel.next = turn;
            // Moves base along, so that the turns drawn next fall around the new window.
            base = turn;
            break;
        }
        case 5: {  // ring store
            const TurnPacket p = Packet(s, base);
            RingModel& m = st.ringModel;
            int32_t expected = kRingStored;
            // The sum is made in 64 bits so the window does not wrap near the top of the range:
            // with next at 4294967290, turn 4294967295 is inside, while a 32-bit sum would be 90
            // and exclude it. A turn already held also reports kRingStored, but the first packet
            // is kept.
            if (p.GameTurn < m.next || uint64_t(p.GameTurn) >= uint64_t(m.next) + 96 || p.CommandCount > 16)
                expected = kRingOutsideWindow;
            else if (!m.held.count(p.GameTurn))
                m.held[p.GameTurn] = Stored(p);
            Check(st.ring.Store(p) == expected, "ring store");
            Check(st.ring.Count() == m.held.size(), "ring count");
            break;
        }
        case 6: {  // ring empty range
            const uint32_t first = Turn(s, base);
            // The second bound is either drawn on its own, and may then lie before first, or is up
            // to 255 turns further on, which is more than the window holds.
            const uint32_t last = (s.U8() & 1) ? Turn(s, base) : first + s.U8();
            RingModel& m = st.ringModel;
            int32_t expected = kRingStored;
            // A range that only partly overlaps the window is clipped, not refused. With next at
            // 1000, 990 to 1010 fills 1000 to 1010, and 1090 to 1300 fills 1090 to 1095. A
            // reversed range inside the window, such as 1050 to 1020, stores nothing but still
            // reports kRingStored.
            if (last < m.next || uint64_t(first) >= uint64_t(m.next) + 96) {
                expected = kRingOutsideWindow;
            } else {
                const uint64_t to = std::min<uint64_t>(last, uint64_t(m.next) + 95);
                // The counter is 64 bits wide because the last turn can be 4294967295; a 32-bit
                // one would wrap to 0 and never pass the end.
                for (uint64_t t = std::max(first, m.next); t <= to; ++t) {
                    const auto turn = static_cast<uint32_t>(t);
                    // Turns that already hold a packet keep it; only the gaps get an empty one.
                    if (!m.held.count(turn)) {
                        TurnPacket empty;
                        empty.GameTurn = turn;
                        m.held[turn] = Stored(empty);
                    }
                }
            }
            Check(st.ring.StoreEmptyRange(first, last) == expected, "ring empty range");
            Check(st.ring.Count() == m.held.size(), "ring count after range");
            break;
        }
        case 7: {  // ring take
            TurnPacket out = Packet(s, base);
            const std::vector<uint8_t> before = Stored(out);
            const int32_t got = st.ring.Take(out);
            RingModel& m = st.ringModel;
            // Only the exact next turn can be taken. If later turns are held but this one is
            // missing, the result is kRingWaiting; with nothing held it is kRingEmpty. In both
            // cases next stays put.
            auto it = m.held.find(m.next);
            if (it != m.held.end()) {
                Check(got == kRingTaken, "ring take");
                Check(Stored(out) == it->second, "ring take bytes");
                m.held.erase(it);
                ++m.next;
            } else {
                Check(got == (m.held.empty() ? kRingEmpty : kRingWaiting), "ring take result");
                Check(Stored(out) == before, "ring take untouched");
            }
            Check(st.ring.NextTurn() == m.next, "ring next turn");
            base = m.next;
            break;
        }
        case 8: {  // history create
            const uint8_t kind = s.U8();
            // Covers no slots, the large count 720, and small counts up to 39 that make the slot
            // limit easy to reach. Multiples of 40 give 0 again.
            const int32_t slots = kind == 0 ? 0 : (kind == 1 ? 720 : kind % 40);
            const int32_t capacity = static_cast<int32_t>(s.U16() % 4000);
            const int32_t got = st.history.Create(slots, capacity);
            HistoryModel& m = st.historyModel;
            // The model is emptied before the arguments are judged, because a refused Create also
            // discards the history held before it.
            m = HistoryModel{};
            if (slots > 0 && capacity >= 305) {
                m.valid = true;
                m.slots = slots;
                m.capacity = capacity;
            }
            Check(got == (m.valid ? 1 : 0), "history create");
            CheckHistory(st);
            break;
        }
        case 9: {  // history append: mostly the next turn
            HistoryModel& m = st.historyModel;
            TurnPacket p = Packet(s, base);
            // When something is held, about three packets in four get the turn that follows, since
            // a gap is refused and random turns would rarely build up a history. The extra byte is
            // read only when held is not empty.
            if (!m.held.empty() && (s.U8() & 3) != 0)
                p.GameTurn = m.held.back().first + 1;
            int32_t expected = 0;
            // An empty history accepts any turn as its first. The addition is 32-bit, so turn 0
            // may follow 4294967295.
            if (m.valid && p.CommandCount <= 16 && (m.held.empty() || p.GameTurn == m.held.back().first + 1)) {
                expected = 1;
                const std::vector<uint8_t> bytes = Stored(p);
                // Two limits apply in order: a full slot table drops the oldest packet, then more
                // are dropped until the bytes fit. The loop relies on the stored form of a valid
                // packet being no longer than the 305-byte minimum capacity; otherwise it would
                // pop from an empty deque.
                if (m.held.size() == static_cast<size_t>(m.slots))
                    m.PopFront();
                while (m.capacity - m.used < static_cast<int32_t>(bytes.size()))
                    m.PopFront();
                m.held.emplace_back(p.GameTurn, bytes);
                m.used += static_cast<int32_t>(bytes.size());
            }
            Check(st.history.Append(p) == expected, "history append");
            CheckHistory(st);
            // Follows the attempted turn even when the append was refused.
            base = p.GameTurn;
            break;
        }
        case 10: {  // history get
            const uint32_t turn = Turn(s, base);
            TurnPacket out = Packet(s, base);
            const std::vector<uint8_t> before = Stored(out);
            const int32_t got = st.history.Get(turn, out);
            const std::vector<uint8_t>* held = st.historyModel.Find(turn);
            Check(got == (held ? 1 : 0), "history get");
            // A turn that is not held must leave the output packet as it was, which is why it is
            // filled and recorded beforehand.
            Check(Stored(out) == (held ? *held : before), "history get bytes");
            break;
        }
        case 11: {  // history truncate
            const uint32_t turn = Turn(s, base);
            st.history.TruncateFrom(turn);
            HistoryModel& m = st.historyModel;
            if (m.valid && !m.held.empty()) {
                // Holding 100 to 105, a cut at 103 keeps 100 to 102 and a cut at 90 removes all.
                // The separate case matters once turns have wrapped: holding 4294967294 to 1, a
                // cut at 5 is below the first turn and clears everything, while the loop below
                // would stop at once because 1 is less than 5.
                if (turn < m.held.front().first) {
                    m.held.clear();
                    m.used = 0;
                } else {
                    while (!m.held.empty() && m.held.back().first >= turn) {
                        m.used -= static_cast<int32_t>(m.held.back().second.size());
                        m.held.pop_back();
                    }
                }
            }
            CheckHistory(st);
            break;
        }
        case 12: {  // history empty runs
            const uint32_t turn = Turn(s, base);
            // Ranges from -2 to 37. With zero or fewer steps the loops do not run, and both
            // results are the turn itself.
            const int32_t steps = static_cast<int32_t>(s.U8() % 40) - 2;
            const HistoryModel& m = st.historyModel;
            Check(st.history.IsEmptyTurn(turn) == m.IsEmptyTurn(turn), "history empty turn");
            uint32_t start = 0, end = 0;
            // If the turn is not empty, both results are 0. Otherwise each search goes at most
            // steps turns: with 100 to 110 empty, turn 105 and 3 steps give 102 and 108. The tests
            // against 0 and 0xFFFFFFFF keep a run from continuing across the wrap.
            if (m.IsEmptyTurn(turn)) {
                start = end = turn;
                for (int32_t k = 0; k < steps && start != 0 && m.IsEmptyTurn(start - 1); ++k)
                    --start;
                for (int32_t k = 0; k < steps && end != 0xFFFFFFFFu && m.IsEmptyTurn(end + 1); ++k)
                    ++end;
            }
            Check(st.history.FindEmptyRunStart(turn, steps) == start, "history run start");
            Check(st.history.FindEmptyRunEnd(turn, steps) == end, "history run end");
            break;
        }
        case 13: {  // a packet built command by command, through the wire and back
            TurnPacket built;
            TurnPacket model;
            built.GameTurn = model.GameTurn = Turn(s, base);
            built.RandomSeed = model.RandomSeed = s.U32();
            // Up to 23 commands, so that adding beyond the 16th is tried as well. Results are
            // compared one by one, because a dropped marker and a full packet differ only in the
            // return value.
            const int commands = s.U8() % 24;
            for (int i = 0; i < commands; ++i) {
                const PlayerCommand c = Command(s);
                Check(built.AddCommand(c) == ModelAdd(model, c), "add command");
            }
            Check(Stored(built) == Stored(model), "added commands");
            TurnPacketWire wire;
            const int32_t size = built.ToWire(wire);
            const std::vector<uint8_t> expected = fixtures::WirePacketBytes(built);
            Check(size == static_cast<int32_t>(expected.size()), "to wire size");
            Check(std::memcmp(wire.Bytes, expected.data(), expected.size()) == 0, "to wire bytes");
            TurnPacket back;
            Check(back.FromWire(wire) == 1, "from wire");
            // Back through the marker rule: a merged marker whose first turn
            // became negative (a signed minimum) is left out on the way in
            // (an unsigned comparison with the turn); otherwise the round
            // trip only sets the presence bytes.
            TurnPacket decoded;
            Check(ModelFromWire(expected, decoded), "model decodes");
            Check(Stored(back) == Stored(decoded), "wire round trip");
            bool negativeMarker = false;
            // For example, merging a held marker (10, 20) with (-5, 30) gives (-5, 30), although
            // (-5, 30) alone would have been dropped. Decoding sees it as a new marker and drops
            // it, so the packet that comes back is one command short.
            for (int i = 0; i < model.CommandCount; ++i)
                negativeMarker |= model.Commands[i].Type == kOutOfSyncCommandType && model.Commands[i].Param1 < 0;
            model.SeedPresent = 1;
            model.ChecksumPresent = 1;
            Check(negativeMarker || Stored(back) == Stored(model), "wire round trip keeps the packet");
            break;
        }
        default: {  // any 303 bytes as a wire entry
            TurnPacketWire wire;
            const std::vector<uint8_t> bytes = s.Bytes(sizeof wire.Bytes);
            // An empty vector may have a null data pointer, which memcpy must not be given even
            // for zero bytes.
            if (!bytes.empty())
                std::memcpy(wire.Bytes, bytes.data(), bytes.size());
            // Copied from the wire buffer and not from the input, so the model sees the same 303
            // bytes even when the input ran short. At that length the count in byte 4 alone
            // decides whether the entry is valid.
            std::vector<uint8_t> full(wire.Bytes, wire.Bytes + sizeof wire.Bytes);
            TurnPacket packet = Packet(s, base);
            const std::vector<uint8_t> before = Stored(packet);
            TurnPacket expected;
            const bool valid = ModelFromWire(full, expected);
            Check(packet.FromWire(wire) == (valid ? 1 : 0), "from wire result");
            Check(Stored(packet) == (valid ? Stored(expected) : before), "from wire packet");
            break;
        }
        }
    }
}

// Runs its body once per process. The process id in the folder name keeps fuzzers running side by
// side from sharing logs, and the error code overload keeps a failed creation from throwing.
void QuietLogs()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const char* base = std::getenv("TMPDIR");
    const std::string folder =
        std::string(base && *base ? base : "/tmp") + "/deeps-fuzz-turn-packet-" + std::to_string(::getpid());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    SetLogDirectory(folder.c_str());
}

} // namespace

// Logging is redirected before any container exists. The state is built anew for each input, so a
// finding depends on that input alone and can be replayed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietLogs();
    auto st = std::make_unique<State>();
    // Ring, ring model and the starting base in Run all have to agree on 1000: a different model
    // value would fail the first ring check, and a different base would draw turns away from the
    // window.
    st->ring.Reset(1000);
    st->ringModel.next = 1000;
    Script script(data, size);
    Run(*st, script);
    return 0;
}
