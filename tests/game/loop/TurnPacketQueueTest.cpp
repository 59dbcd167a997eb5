/*
 * Exercises the containers a turn packet passes through: a ring of player commands, a byte queue
 * of wire entries, a ring that sorts arriving turns and a history of past turns. The two packet
 * rings differ in what they accept: the turn ring takes turns in mixed order inside a 96-turn
 * window and hands them out in sequence, while the history takes consecutive turns and makes room
 * by dropping the oldest. Packets are built from their turn number, so a packet returned for the
 * wrong turn fails a byte comparison. Sizes matter throughout: a wire entry is 15 bytes plus 18
 * per command, a history entry 17 plus 18 per command.
 */
#include "game/loop/TurnPacketQueue.h"

#include "LoopTestSupport.h"
#include "fixtures/TurnPacketWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using fixtures::MakeCommand;
using fixtures::MakePacket;

namespace {

// The loop index goes into two parameters and the player field, so swapped or lost commands show
// up when bytes are compared. Type 47 does not merge as type 117 markers do, so the packet keeps
// exactly the count asked for.
std::vector<PlayerCommand> Commands(int count, int32_t tag = 0)
{
    std::vector<PlayerCommand> out;
    for (int i = 0; i < count; ++i)
        out.push_back(MakeCommand(47, tag, i, -i, static_cast<uint16_t>(i)));
    return out;
}

// Tag, seed and checksum all derive from the turn: Packet(2, 3) has tag 2, seed 6 and checksum 10.
// Calling it again with the same arguments gives the expected value for a comparison.
TurnPacket Packet(uint32_t turn, int commands)
{
    return MakePacket(turn, Commands(commands, static_cast<int32_t>(turn)), turn * 3, turn * 5);
}

// Packets compared through their stored bytes: header and used commands.
std::vector<uint8_t> Stored(const TurnPacket& packet)
{
    return fixtures::StoredPacketBytes(packet);
}

} // namespace

// ---- PlayerCommandRing ----------------------------------------------------

TEST(PlayerCommandRing, HoldsThirtyTwoInOrderAndWraps)
{
    PlayerCommandRing ring;
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(ring.Push(MakeCommand(i)), 1);
    EXPECT_EQ(ring.Push(MakeCommand(99)), 0);
    EXPECT_EQ(ring.Count(), 32);
    // After 32 pushes the write index is back at 0, where it also stands in a cleared ring, so the
    // indices alone cannot tell full from empty; the count does.
    EXPECT_EQ(ring.WriteIndex(), 0);

    PlayerCommand c;
    ASSERT_EQ(ring.Pop(&c), 1);
    EXPECT_EQ(c.Type, 0);
    ASSERT_EQ(ring.Push(MakeCommand(32)), 1);
    EXPECT_EQ(ring.WriteIndex(), 1);
    ASSERT_EQ(ring.Pop(nullptr), 1);  // dropped
    // Command 0 was popped and 1 discarded, so 2 to 32 remain. Command 32 went into the slot that
    // 0 left, which makes this loop read across the wrap.
    for (int expected = 2; expected <= 32; ++expected) {
        ASSERT_EQ(ring.Pop(&c), 1);
        EXPECT_EQ(c.Type, expected);
    }
    EXPECT_EQ(ring.Pop(&c), 0);

    ring.Push(MakeCommand(5));
    // So far 34 commands went in and 33 came out, which leaves the indices at 2 and 1. Clear has
    // to reset both of them, not just the count.
    ring.Clear();
    EXPECT_EQ(ring.Count(), 0);
    EXPECT_EQ(ring.ReadIndex(), 0);
    EXPECT_EQ(ring.WriteIndex(), 0);
    EXPECT_EQ(ring.Pop(&c), 0);
}

// ---- WirePacketQueue ------------------------------------------------------

TEST(WirePacketQueue, EntriesComeOutInOrderWithTheirOwnBytes)
{
    WirePacketQueue queue;
    const std::vector<uint8_t> a = fixtures::WirePacketBytes(Packet(2, 3));
    const std::vector<uint8_t> run = fixtures::WireEmptyRunBytes(3, 9);
    const std::vector<uint8_t> b = fixtures::WirePacketBytes(Packet(10, 16));
    ASSERT_EQ(queue.Append(a.data(), a.size()), 1);
    ASSERT_EQ(queue.Append(run.data(), run.size()), 1);
    ASSERT_EQ(queue.Append(b.data(), b.size()), 1);
    // 15 + 3 * 18 = 69 for the first packet, 15 for the empty run, which is a header alone, and 15
    // + 16 * 18 = 303 for the full packet. The total of 387 is also the byte peak checked at the
    // end.
    EXPECT_EQ(queue.BytesInUse(), 69u + 15 + 303);
    EXPECT_EQ(queue.PacketCount(), 3u);
    EXPECT_FALSE(queue.IsFrontMarker());

    TurnPacket p;
    ASSERT_EQ(queue.PopFrontAsPacket(p), 1);
    EXPECT_EQ(p.GameTurn, 2u);
    EXPECT_EQ(p.CommandCount, 3);
    EXPECT_EQ(p.SeedPresent, 1);

    EXPECT_TRUE(queue.IsFrontMarker());
    TurnPacket untouched = p;
    EXPECT_EQ(queue.PopFrontAsPacket(untouched), 0);  // empty runs come out with PopFront
    // The refused pop must leave the marker at the front; otherwise the run of turns 3 to 9 would
    // be lost.
    EXPECT_EQ(queue.PacketCount(), 2u);
    TurnPacketWire wire;
    ASSERT_EQ(queue.PopFront(wire), 1);
    EXPECT_EQ(std::vector<uint8_t>(wire.Bytes, wire.Bytes + 15), run);
    // The wire buffer has room for the largest entry, so the part behind a short entry has to be
    // zero and not leftover bytes.
    for (size_t i = 15; i < sizeof wire.Bytes; ++i)
        ASSERT_EQ(wire.Bytes[i], 0);

    ASSERT_EQ(queue.PopFront(wire), 1);
    EXPECT_EQ(std::vector<uint8_t>(wire.Bytes, wire.Bytes + 303), b);
    EXPECT_EQ(queue.PopFront(wire), 0);
    EXPECT_EQ(queue.BytesInUse(), 0u);
    EXPECT_FALSE(queue.IsFrontMarker());
    // Both peaks describe the fullest moment and therefore survive the draining of the queue.
    EXPECT_EQ(queue.HighestPacketCount(), 3u);
    EXPECT_EQ(queue.HighestBytesInUse(), 387u);
}

TEST(WirePacketQueue, RefusesCountsItCannotSizeAndCutEntries)
{
    looptest::LogCapture log;
    WirePacketQueue queue;
    std::vector<uint8_t> bytes = fixtures::WirePacketBytes(Packet(4, 16));
    // The count is the fifth byte, after the four-byte turn. Counts of 17 to 254 have no entry
    // size. 255 is left out of the list because it does have one, a bare 15-byte header.
    for (int count : {17, 27, 100, 254}) {
        bytes[4] = static_cast<uint8_t>(count);
        EXPECT_EQ(queue.Append(bytes.data(), bytes.size()), 0) << count;
    }
    // A datagram whose record claims more commands than it carries.
    const std::vector<uint8_t> cut = fixtures::WirePacketBytes(Packet(4, 2));
    // Two commands need 51 bytes and 50 are offered. The next call offers 10, which reaches the
    // count byte but not the end of the header.
    EXPECT_EQ(queue.Append(cut.data(), cut.size() - 1), 0);
    EXPECT_EQ(queue.Append(cut.data(), 10), 0);
    EXPECT_EQ(queue.Append(nullptr, 100), 0);
    EXPECT_EQ(queue.PacketCount(), 0u);
    EXPECT_EQ(queue.BytesInUse(), 0u);
    // One line for each refusal: four counts, two cut entries and the null pointer.
    EXPECT_EQ(log.Lines(), 7);
}

TEST(WirePacketQueue, AFullQueueRefusesWithoutSplitting)
{
    WirePacketQueue queue;
    TurnPacketWire full;
    Packet(7, 16).ToWire(full);
    int accepted = 0;
    // Append returns 0 once a whole entry no longer fits, which ends the loop with 32768 - 32724 =
    // 44 bytes free.
    while (queue.Append(full) == 1)
        ++accepted;
    EXPECT_EQ(accepted, 32768 / 303);  // 108 entries, 32724 bytes
    EXPECT_EQ(queue.BytesInUse(), 32724u);
    const std::vector<uint8_t> empty = fixtures::WirePacketBytes(Packet(8, 0));
    EXPECT_EQ(queue.Append(empty.data(), empty.size()), 1);  // 15 bytes still fit
    EXPECT_EQ(queue.Append(empty.data(), empty.size()), 1);
    EXPECT_EQ(queue.Append(empty.data(), empty.size()), 0);  // 14 bytes left
    EXPECT_EQ(queue.BytesInUse(), 32754u);

    queue.Clear();
    EXPECT_EQ(queue.BytesInUse(), 0u);
    EXPECT_EQ(queue.PacketCount(), 0u);
    // Clear restarts the packet peak but not the byte peak, so after a clear the two figures cover
    // different spans of time.
    EXPECT_EQ(queue.HighestPacketCount(), 0u);
    EXPECT_EQ(queue.HighestBytesInUse(), 32754u);  // kept for the run
}

// ---- TurnPacketRing -------------------------------------------------------

TEST(TurnPacketRing, AcceptsTheNinetySixTurnWindowOnly)
{
    TurnPacketRing ring;
    // Reset names the next turn to hand out. The window is that turn and the 95 after it, here 50
    // to 145, so 49 and 146 fall just outside its two ends.
    ring.Reset(50);
    EXPECT_EQ(ring.Store(Packet(49, 1)), kRingOutsideWindow);
    EXPECT_EQ(ring.Store(Packet(50 + 96, 1)), kRingOutsideWindow);
    EXPECT_EQ(ring.Store(Packet(50 + 95, 1)), kRingStored);
    EXPECT_EQ(ring.Count(), 1u);

    // A second copy of a held turn is dropped and not counted.
    EXPECT_EQ(ring.Store(Packet(60, 2)), kRingStored);
    EXPECT_EQ(ring.Store(Packet(60, 5)), kRingStored);
    EXPECT_EQ(ring.Count(), 2u);

    // Only later turns: waiting, and nothing moves.
    TurnPacket out = Packet(1, 1);
    const std::vector<uint8_t> before = Stored(out);
    // Turns 60 and 145 are held but 50 is missing, hence waiting. The empty result is for a ring
    // that holds nothing.
    EXPECT_EQ(ring.Take(out), kRingWaiting);
    EXPECT_EQ(Stored(out), before);
    EXPECT_EQ(ring.NextTurn(), 50u);
    EXPECT_EQ(ring.Count(), 2u);

    // Turn 60 was held before the reset and is now the next turn, yet Take finds nothing: a reset
    // also discards the stored packets.
    ring.Reset(60);
    EXPECT_EQ(ring.Take(out), kRingEmpty);
}

TEST(TurnPacketRing, HandsOutTurnsInOrder)
{
    TurnPacketRing ring;
    ring.Reset(2);
    ASSERT_EQ(ring.Store(Packet(3, 4)), kRingStored);
    ASSERT_EQ(ring.Store(Packet(2, 1)), kRingStored);
    TurnPacket out;
    ASSERT_EQ(ring.Take(out), kRingTaken);
    EXPECT_EQ(Stored(out), Stored(Packet(2, 1)));
    ASSERT_EQ(ring.Take(out), kRingTaken);
    EXPECT_EQ(Stored(out), Stored(Packet(3, 4)));
    EXPECT_EQ(ring.Take(out), kRingEmpty);
    EXPECT_EQ(ring.NextTurn(), 4u);

    // A turn 96 later reuses a taken slot.
    ASSERT_EQ(ring.Store(Packet(2 + 96, 7)), kRingStored);
    // The window now covers 4 to 99, so 98 is accepted, but it must not be handed out in place of
    // the missing turn 4.
    EXPECT_EQ(ring.Take(out), kRingWaiting);
    // Turns 4 to 97 close the gap in front of 98. Storing them must not disturb the packet for 98,
    // which the last Take compares.
    for (uint32_t t = 4; t < 98; ++t)
        ASSERT_EQ(ring.Store(Packet(t, 0)), kRingStored);
    for (uint32_t t = 4; t < 98; ++t)
        ASSERT_EQ(ring.Take(out), kRingTaken);
    ASSERT_EQ(ring.Take(out), kRingTaken);
    EXPECT_EQ(Stored(out), Stored(Packet(98, 7)));
}

TEST(TurnPacketRing, EmptyRangesFillOnlyTheGapsInTheWindow)
{
    TurnPacketRing ring;
    ring.Reset(10);
    ASSERT_EQ(ring.Store(Packet(12, 3)), kRingStored);
    // The range is clipped to the window, which is 10 to 105. Four gaps are filled, and turn 12
    // keeps its three commands.
    EXPECT_EQ(ring.StoreEmptyRange(5, 14), kRingStored);  // 10..14, 12 already held
    EXPECT_EQ(ring.Count(), 5u);
    EXPECT_EQ(ring.StoreEmptyRange(1, 9), kRingOutsideWindow);
    EXPECT_EQ(ring.StoreEmptyRange(106, 200), kRingOutsideWindow);
    // The end is the largest 32-bit turn, so the range has to be clipped before it is walked. Six
    // more turns make 5 + 6 = 11.
    EXPECT_EQ(ring.StoreEmptyRange(100, 0xFFFFFFFFu), kRingStored);  // clipped to 100..105
    EXPECT_EQ(ring.Count(), 11u);

    TurnPacket out;
    for (uint32_t t = 10; t <= 14; ++t) {
        ASSERT_EQ(ring.Take(out), kRingTaken);
        EXPECT_EQ(out.GameTurn, t);
        if (t == 12) {
            EXPECT_EQ(out.CommandCount, 3);
        } else {
            EXPECT_EQ(Stored(out), Stored(MakePacket(t, {})));  // no seed, no checksum, no presence
        }
    }
    // Turn 15 is next and missing, while 100 to 105 are still held.
    EXPECT_EQ(ring.Take(out), kRingWaiting);
}

TEST(TurnPacketRing, TurnZeroIsNotHeldAfterAReset)
{
    TurnPacketRing ring;
    ring.Reset(0);
    TurnPacket out;
    // Zero is a valid turn, so a slot whose turn number reads 0 is no proof that a packet was
    // stored. Without a separate sign of being held, Take would hand out a turn that never
    // arrived.
    EXPECT_EQ(ring.Take(out), kRingEmpty);
    EXPECT_EQ(ring.Count(), 0u);
    EXPECT_EQ(ring.Store(Packet(0, 2)), kRingStored);
    EXPECT_EQ(ring.Count(), 1u);
    ASSERT_EQ(ring.Take(out), kRingTaken);
    EXPECT_EQ(out.CommandCount, 2);
}

TEST(TurnPacketRing, WindowNearTheTopOfTheTurnRangeDoesNotWrap)
{
    TurnPacketRing ring;
    ring.Reset(0xFFFFFFF0u);
    // In 32-bit unsigned arithmetic 3 - 0xFFFFFFF0 is 19, which would look like a place inside the
    // 96-turn window. The turn must be refused all the same.
    EXPECT_EQ(ring.Store(Packet(3, 0)), kRingOutsideWindow);
    // The range ends at the largest turn, where a counter stepped once more would wrap to 0 and a
    // plain "up to and including the end" loop would not stop.
    EXPECT_EQ(ring.StoreEmptyRange(0xFFFFFFFEu, 0xFFFFFFFFu), kRingStored);
    EXPECT_EQ(ring.Count(), 2u);
}

// ---- TurnPacketHistory ----------------------------------------------------

TEST(TurnPacketHistory, CreateRefusesTooLittleRoom)
{
    TurnPacketHistory history;
    // The buffer must hold at least one full packet: 17 + 16 * 18 = 305 bytes, so 304 is one too
    // few. The first argument, the number of table entries, must be positive.
    EXPECT_EQ(history.Create(720, 304), 0);
    EXPECT_EQ(history.Create(0, 10240), 0);
    EXPECT_EQ(history.Create(-1, 10240), 0);
    EXPECT_FALSE(history.IsValid());
    EXPECT_EQ(history.Append(Packet(1, 0)), 0);
    ASSERT_EQ(history.Create(720, 305), 1);
    EXPECT_TRUE(history.IsValid());
    EXPECT_EQ(history.FreeBytes(), 305);
    history.Destroy();
    EXPECT_FALSE(history.IsValid());
    EXPECT_EQ(history.Capacity(), 0);
}

TEST(TurnPacketHistory, KeepsTheNewestThirtyThreeFullPacketsInTenKilobytes)
{
    TurnPacketHistory history;
    ASSERT_EQ(history.Create(720, 10240), 1);
    for (uint32_t t = 2; t < 2 + 100; ++t)
        ASSERT_EQ(history.Append(Packet(t, 16)), 1) << t;
    // Bytes set the limit here, not the 720 table entries: 33 * 305 = 10065 fits in 10240, and 34
    // * 305 = 10370 does not.
    EXPECT_EQ(history.HeldCount(), 33u);
    EXPECT_EQ(history.FirstTurn(), 101u - 32);
    EXPECT_EQ(history.LastTurn(), 101u);
    EXPECT_EQ(history.FreeBytes(), 10240 - 33 * 305);
    TurnPacket out;
    EXPECT_EQ(history.Get(68, out), 0);
    for (uint32_t t = 69; t <= 101; ++t) {
        ASSERT_EQ(history.Get(t, out), 1) << t;
        EXPECT_EQ(Stored(out), Stored(Packet(t, 16))) << t;
    }
    EXPECT_EQ(history.Get(102, out), 0);
}

TEST(TurnPacketHistory, AFullTableDropsTheOldestTurn)
{
    TurnPacketHistory history;
    ASSERT_EQ(history.Create(4, 10240), 1);
    for (uint32_t t = 1; t <= 10; ++t)
        ASSERT_EQ(history.Append(Packet(t, static_cast<int>(t % 3))), 1);
    // Now the table is the limit: four entries keep turns 7 to 10 although the buffer is nearly
    // unused.
    EXPECT_EQ(history.FirstTurn(), 7u);
    EXPECT_EQ(history.HeldCount(), 4u);
    int used = 0;
    // The command counts are 1, 2, 0 and 1, so 4 * 17 + 4 * 18 = 140 bytes are in use. Dropped
    // turns must have given back their own sizes for this to match.
    for (uint32_t t = 7; t <= 10; ++t)
        used += 17 + 18 * static_cast<int>(t % 3);
    EXPECT_EQ(history.FreeBytes(), 10240 - used);
}

TEST(TurnPacketHistory, AppendsOnlyTheNextTurn)
{
    TurnPacketHistory history;
    ASSERT_EQ(history.Create(720, 10240), 1);
    ASSERT_EQ(history.Append(Packet(40, 1)), 1);
    // An empty history starts at whatever turn comes first, here 40. After that a gap, a repeat
    // and an older turn are refused, and 41 is still accepted afterwards.
    EXPECT_EQ(history.Append(Packet(42, 1)), 0);
    EXPECT_EQ(history.Append(Packet(40, 1)), 0);
    EXPECT_EQ(history.Append(Packet(39, 1)), 0);
    EXPECT_EQ(history.Append(Packet(41, 1)), 1);
    EXPECT_EQ(history.HeldCount(), 2u);
    TurnPacket damaged = Packet(42, 1);
    // Turn 42 is the right next turn, so the count of 17 is the sole reason for the refusal.
    damaged.CommandCount = 17;
    looptest::LogCapture log;
    EXPECT_EQ(history.Append(damaged), 0);
    EXPECT_EQ(log.Lines(), 1);
}

TEST(TurnPacketHistory, DroppingTheOnlyPacketEmptiesTheHistory)
{
    // Room for one full packet only: each append must drop the one before,
    // even though the two fill the buffer exactly.
    TurnPacketHistory history;
    ASSERT_EQ(history.Create(720, 305), 1);
    ASSERT_EQ(history.Append(Packet(5, 16)), 1);
    EXPECT_EQ(history.FreeBytes(), 0);
    ASSERT_EQ(history.Append(Packet(6, 16)), 1);
    EXPECT_EQ(history.HeldCount(), 1u);
    EXPECT_EQ(history.FirstTurn(), 6u);
    TurnPacket out;
    EXPECT_EQ(history.Get(5, out), 0);
    ASSERT_EQ(history.Get(6, out), 1);
    EXPECT_EQ(Stored(out), Stored(Packet(6, 16)));
    // No byte is free, so turn 6 goes even though only 17 bytes are needed. Turn 8 then fits
    // beside turn 7, for 34 bytes in use.
    ASSERT_EQ(history.Append(Packet(7, 0)), 1);
    ASSERT_EQ(history.Append(Packet(8, 0)), 1);
    EXPECT_EQ(history.HeldCount(), 2u);
    EXPECT_EQ(history.FreeBytes(), 305 - 34);
}

TEST(TurnPacketHistory, TruncationFreesTheRemovedPacketsOwnBytes)
{
    // Packets of different sizes: removing the newest must free its own
    // size, or later appends would overwrite the packets still held.
    TurnPacketHistory history;
    ASSERT_EQ(history.Create(720, 1000), 1);
    ASSERT_EQ(history.Append(Packet(1, 16)), 1);  // 305
    ASSERT_EQ(history.Append(Packet(2, 0)), 1);   // 17
    ASSERT_EQ(history.Append(Packet(3, 10)), 1);  // 197
    // Removes turns 2 and 3 and must free 17 + 197 bytes, leaving the 305 of turn 1.
    history.TruncateFrom(2);
    EXPECT_EQ(history.LastTurn(), 1u);
    EXPECT_EQ(history.FreeBytes(), 1000 - 305);
    for (uint32_t t = 2; t <= 4; ++t)
        ASSERT_EQ(history.Append(Packet(t, 16)), 1);
    // 4 x 305 does not fit in 1000: turn 1 was dropped, 2..4 are whole.
    EXPECT_EQ(history.FirstTurn(), 2u);
    TurnPacket out;
    for (uint32_t t = 2; t <= 4; ++t) {
        ASSERT_EQ(history.Get(t, out), 1);
        EXPECT_EQ(Stored(out), Stored(Packet(t, 16)));
    }
    EXPECT_EQ(history.FreeBytes(), 1000 - 3 * 305);

    // After the buffer wrapped: truncate the two newest and refill.
    history.TruncateFrom(3);
    // Turn 2 alone is left, with its 305 bytes.
    EXPECT_EQ(history.FreeBytes(), 1000 - 305);
    ASSERT_EQ(history.Append(Packet(3, 1)), 1);
    ASSERT_EQ(history.Append(Packet(4, 2)), 1);
    // Turn 2 is read again after the refill because a wrong write position after the truncation
    // would have overwritten it.
    ASSERT_EQ(history.Get(2, out), 1);
    EXPECT_EQ(Stored(out), Stored(Packet(2, 16)));
    ASSERT_EQ(history.Get(4, out), 1);
    EXPECT_EQ(Stored(out), Stored(Packet(4, 2)));
}

TEST(TurnPacketHistory, TruncatingBeforeTheFirstTurnEmptiesIt)
{
    TurnPacketHistory history;
    ASSERT_EQ(history.Create(720, 10240), 1);
    for (uint32_t t = 20; t <= 25; ++t)
        history.Append(Packet(t, 2));
    history.TruncateFrom(30);  // nothing at or after 30
    EXPECT_EQ(history.HeldCount(), 6u);
    // The given turn is removed too, so truncating at the first held turn leaves nothing.
    history.TruncateFrom(20);
    EXPECT_EQ(history.HeldCount(), 0u);
    EXPECT_EQ(history.FreeBytes(), 10240);
    for (uint32_t t = 20; t <= 22; ++t)
        history.Append(Packet(t, 2));
    history.TruncateFrom(3);
    EXPECT_EQ(history.HeldCount(), 0u);
    EXPECT_EQ(history.FreeBytes(), 10240);
    EXPECT_EQ(history.Append(Packet(7, 1)), 1);  // any turn may start it again
    EXPECT_EQ(history.FirstTurn(), 7u);
}

TEST(TurnPacketHistory, EmptyRuns)
{
    TurnPacketHistory history;
    ASSERT_EQ(history.Create(720, 10240), 1);
    // Turns 10..30: commands at 10, 15 and 30; empty elsewhere.
    for (uint32_t t = 10; t <= 30; ++t)
        history.Append(Packet(t, (t == 10 || t == 15 || t == 30) ? 1 : 0));
    // The step count limits the search in each direction: turn 20 with 2 steps gives 18 to 22,
    // while 32 steps run until the commands at 15 and 30 and give 16 to 29. A turn that has
    // commands or is not held gives 0 for both ends.
    struct Case {
        uint32_t turn;
        int32_t steps;
        uint32_t start;
        uint32_t end;
    } const cases[] = {
        {14, 32, 11, 14}, {11, 32, 11, 14}, {12, 1, 11, 13}, {20, 32, 16, 29}, {20, 2, 18, 22},
        {20, 0, 20, 20},  {15, 32, 0, 0},   {9, 32, 0, 0},   {31, 32, 0, 0},   {29, 32, 16, 29},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(history.FindEmptyRunStart(c.turn, c.steps), c.start) << c.turn << " " << c.steps;
        EXPECT_EQ(history.FindEmptyRunEnd(c.turn, c.steps), c.end) << c.turn << " " << c.steps;
    }
    // Emptiness goes by commands alone: turn 11 counts as empty although its packet has seed 33
    // and checksum 55. A turn that is not held, such as 31, is not reported as empty.
    EXPECT_TRUE(history.IsEmptyTurn(11));
    EXPECT_FALSE(history.IsEmptyTurn(10));
    EXPECT_FALSE(history.IsEmptyTurn(31));
}
