/*
 * Checks two compressors with like interfaces: an LZ format built of command bytes, and a zlib
 * stream behind a BILZ header. Data from fixed seeds is encoded, decoded and compared, and the
 * fixture writers add containers that the library did not make. Damaged, cut or wrongly sized
 * containers must be refused with the answer 0. An empty LZ container also decodes to 0 bytes, so
 * a size of 0 alone does not tell success from failure. The zlib codec is run through callbacks
 * too, with Source feeding the decoder and Sink collecting from the encoder.
 */
#include "library/Codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures/BilzWriter.h"
#include "fixtures/LzEncoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The standard fixes the output of std::mt19937, so a seed gives the same bytes on each run and a
// failing case can be repeated. Such bytes hold few repeats and hardly compress.
Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = uint8_t(rng());
    return out;
}

// Text-like data with repeats at short and long distances.
Bytes MixedBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    static const char* words[] = {"imp ", "dungeon ", "heart ", "gold ", "treasury ", "lair ", "portal ", "the "};
    Bytes out;
    while (out.size() < n) {
        if (rng() % 7 == 0) out.push_back(uint8_t(rng()));
        const char* w = words[rng() % 8];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    // The last word may have run past n.
    out.resize(n);
    return out;
}

// Encodes into a buffer of the worst-case size and trims it to what was written. An empty result
// means failure, because even empty input makes a container of six bytes.
Bytes LzEncodeOurs(const Bytes& data)
{
    QvLzCodec codec;
    Bytes out(QvLzCodec::MaxEncodedSize(uint32_t(data.size())));
    uint32_t size = codec.Encode(out.data(), out.size(), data.data(), uint32_t(data.size()), nullptr);
    out.resize(size);
    return out;
}

// Decodes into a buffer of exactly the stated size (so that ASan sees any
// write past it); answers the decoded bytes, or nothing with ok = false.
Bytes LzDecode(const Bytes& container, bool& ok, size_t capacity = SIZE_MAX)
{
    QvLzCodec codec;
    uint32_t stated = codec.DecodedSize(container.data(), container.size());
    Bytes out(std::min<size_t>(stated, capacity));
    uint32_t size = codec.Decode(out.data(), out.size(), container.data(), container.size(), nullptr);
    // Holds when the decoder wrote the stated size and this fills the buffer; a capacity below the
    // stated size therefore gives false. A container that states 0 passes with the answer 0, which
    // a refusal gives too, so callers also compare the bytes.
    ok = size == stated && size == out.size() && (size > 0 || stated == 0);
    return out;
}

} // namespace

TEST(CodecHelpers, BigEndianAndMatchingBytes)
{
    const uint8_t bytes[] = {0x10, 0xFB, 0x01, 0x02};
    EXPECT_EQ(ReadBigEndian(bytes, 2), 0x10FBu);
    EXPECT_EQ(ReadBigEndian(bytes, 4), 0x10FB0102u);
    uint8_t written[3] = {};
    // Three bytes take the low 24 bits, highest byte first, and 0xAA is dropped.
    WriteBigEndian(written, 0xAABBCCDD, 3);
    EXPECT_EQ(written[0], 0xBB);
    EXPECT_EQ(written[1], 0xCC);
    EXPECT_EQ(written[2], 0xDD);
    const uint8_t a[] = {1, 2, 3, 4, 5};
    const uint8_t b[] = {1, 2, 3, 9, 5};
    // Counting stops at the first difference, index 3, although the bytes after it match again.
    EXPECT_EQ(CountMatchingBytes(a, b, 5), 3u);
    EXPECT_EQ(CountMatchingBytes(a, a, 4), 4u);
}

TEST(LzCodec, EncodesExactContainers)
{
    struct Case {
        const char* name;
        Bytes input;
        Bytes expected;
    };
    // Lengths and distances are stored less a base. In 0x1B 0x02 the low two bits give 3 literals,
    // the next three bits give 6 for a length of 6 + 3 = 9, and the second byte gives 2 for a
    // distance of 3; 3 + 9 makes the 12 bytes. In the run, 194 stands for 194 + 5 = 199, which
    // with one literal makes 200. 0xFC ends the stream.
    const Case cases[] = {
        {"empty", {}, {0x10, 0xFB, 0, 0, 0, 0xFC}},
        // Three literals ride in a 2-byte command of distance 3, length 9.
        {"abcabcabcabc", FromText("abcabcabcabc"), {0x10, 0xFB, 0, 0, 12, 0x1B, 0x02, 'a', 'b', 'c', 0xFC}},
        // One literal, then a 4-byte command of length 199 at distance 1.
        {"run of 200", Bytes(200, 'x'), {0x10, 0xFB, 0, 0, 200, 0xC1, 0x00, 0x00, 194, 'x', 0xFC}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes encoded = LzEncodeOurs(c.input);
        EXPECT_EQ(encoded, c.expected);
        bool ok = false;
        EXPECT_EQ(LzDecode(encoded, ok), c.input);
        EXPECT_TRUE(ok);
    }
    QvLzCodec codec;
    const Bytes empty = {0x10, 0xFB, 0, 0, 0, 0xFC};
    // Nothing is to be written, so a null output of size 0 will do.
    EXPECT_EQ(codec.Decode(nullptr, 0, empty.data(), empty.size(), nullptr), 0u);
    EXPECT_EQ(codec.DecodedSize(empty.data(), empty.size()), 0u);
}

TEST(LzCodec, RoundTripsBothEncoders)
{
    // Random bytes offer almost no matches of their own, so the repeat added below can only be
    // shortened by reaching 70,000 - 10 = 69,990 bytes back.
    Bytes longDistance = RandomBytes(70000, 3);
    // A repeat beyond 65,536 bytes back needs the distance's top bit.
    longDistance.insert(longDistance.end(), longDistance.begin() + 10, longDistance.begin() + 1100);
    Bytes literalsOnly = RandomBytes(1000, 4);
    const std::vector<std::pair<const char*, Bytes>> inputs = {
        {"one byte", Bytes(1, 7)},
        {"two bytes", Bytes{1, 2}},
        {"five literals", FromText("abcde")},
        {"random", literalsOnly},
        {"mixed", MixedBytes(6000, 1)},
        {"long run", Bytes(5000, 0)},
        {"long distance", longDistance},
    };
    for (const auto& [name, data] : inputs) {
        SCOPED_TRACE(name);
        bool ok = false;
        Bytes ours = LzEncodeOurs(data);
        ASSERT_FALSE(ours.empty());
        // The bound matters most for the random input, which can grow when encoded.
        EXPECT_LE(ours.size(), QvLzCodec::MaxEncodedSize(uint32_t(data.size())));
        EXPECT_EQ(LzDecode(ours, ok), data);
        EXPECT_TRUE(ok);
        if (data.size() <= 8000) {
            // The independent greedy encoder checks the decoder against
            // containers the library did not make.
            Bytes theirs = fixtures::LzEncode(data);
            EXPECT_EQ(LzDecode(theirs, ok), data);
            EXPECT_TRUE(ok);
        }
    }
    // The mixed data really compresses.
    EXPECT_LT(LzEncodeOurs(MixedBytes(6000, 1)).size(), 3000u);
}

TEST(LzCodec, DecodesEveryCommandForm)
{
    const Bytes lits = FromText("WXYZabcdefgh");
    // The size given here has no effect on the result: only the bytes from offset 5 on, behind
    // this header, are used below.
    fixtures::LzContainerWriter w(4 + 3 + 2 + 10 + 67 + 1 + 1028 + 8 + 2, false);
    w.LiteralRun(lits.data(), 4);                      // WXYZ
    // The arguments are the command's size in bytes, its literals and their count, then distance
    // and length.
    w.Match(2, lits.data() + 4, 3, 4, 3);              // abc + WXY (max distance 1024 not needed here)
    w.Match(2, lits.data() + 7, 2, 1, 10);             // de + eeeeeeeeee
    w.Match(3, nullptr, 0, 16, 67);                    // 67 from 16 back (overlapping)
    w.Match(3, lits.data() + 9, 1, 1, 4);              // f + ffff ... (length 4 is the 3-byte minimum)
    w.Match(4, nullptr, 0, 50, 1028);                  // maximum length
    w.LiteralRun(lits.data(), 8);
    w.Stop(lits.data() + 10, 2);
    // Recompute the stated size from what the commands produce.
    Bytes expected;
    auto lit = [&](const Bytes& src, size_t from, size_t n) { expected.insert(expected.end(), src.begin() + from, src.begin() + from + n); };
    // Copies one byte at a time from the growing end, so that a match longer than its distance
    // repeats bytes it has just made: distance 1 and length 10 after an 'e' give ten more. The
    // distance counts from behind the literals of the same command, so those must be added first.
    auto match = [&](size_t distance, size_t length) {
        for (size_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
    };
    lit(lits, 0, 4);
    lit(lits, 4, 3); match(4, 3);
    lit(lits, 7, 2); match(1, 10);
    match(16, 67);
    lit(lits, 9, 1); match(1, 4);
    match(50, 1028);
    lit(lits, 0, 8);
    lit(lits, 10, 2);

    // A writer without commands yields just the header, two magic bytes and a 3-byte size, now
    // with the counted size. The commands of w are then put behind it.
    fixtures::LzContainerWriter exact(uint32_t(expected.size()), false);
    Bytes container = exact.Bytes();
    container.insert(container.end(), w.Bytes().begin() + 5, w.Bytes().end());
    bool ok = false;
    EXPECT_EQ(LzDecode(container, ok), expected);
    EXPECT_TRUE(ok);
}

TEST(LzCodec, DecodesDistancesBeyond64K)
{
    // A hand-made container: 70,000 literal bytes, then a 4-byte command
    // reaching 69,990 bytes back (the distance's 17th bit set).
    const Bytes head = RandomBytes(70000, 11);
    Bytes expected = head;
    // The hundred bytes that the match has to fetch: 69,990 back from position 70,000 is index 10.
    expected.insert(expected.end(), head.begin() + 10, head.begin() + 110);
    fixtures::LzContainerWriter w(uint32_t(expected.size()));
    // Literals go in as runs of 112 bytes, and 70,000 / 112 = 625 leaves no rest.
    for (size_t at = 0; at < head.size(); at += 112)
        w.LiteralRun(head.data() + at, uint32_t(std::min<size_t>(112, head.size() - at)));
    w.Match(4, nullptr, 0, 69990, 100);
    w.Stop(nullptr, 0);
    bool ok = false;
    EXPECT_EQ(LzDecode(w.Bytes(), ok), expected);
    EXPECT_TRUE(ok);
}

TEST(LzCodec, SkippedFieldAndSizeOffsetAgree)
{
    QvLzCodec codec;
    const Bytes text = FromText("abc");
    // 0x11: bit 0 set, a 3-byte field before the size.
    fixtures::LzContainerWriter skipped(3, true);
    skipped.Stop(text.data(), 3);
    EXPECT_EQ(codec.DecodedSize(skipped.Bytes().data(), skipped.Bytes().size()), 3u);
    bool ok = false;
    EXPECT_EQ(LzDecode(skipped.Bytes(), ok), text);
    EXPECT_TRUE(ok);

    // 0x10 0xFC: bit 0 of the first byte is clear, so the size sits at offset
    // 2 for both the decoder and DecodedSize.
    Bytes other = {0x10, 0xFC, 0, 0, 3, 0xFF, 'a', 'b', 'c'};
    // The low two bits of the stop command count its literals: 0xFF brings three, 0xFC none.
    EXPECT_EQ(codec.DecodedSize(other.data(), other.size()), 3u);
    EXPECT_EQ(LzDecode(other, ok), text);
    EXPECT_TRUE(ok);
}

TEST(LzCodec, RefusesBadContainers)
{
    QvLzCodec codec;
    const Bytes data = MixedBytes(3000, 9);
    const Bytes good = LzEncodeOurs(data);

    // Every truncation fails, and never reads past the cut.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        Bytes part(good.begin(), good.begin() + cut);
        // Asks for a block without spare room behind the cut, so that an address checker can
        // notice a read beyond it.
        part.shrink_to_fit();
        Bytes out(data.size());
        // This holds even for the longest part, which lacks only the final byte.
        EXPECT_EQ(codec.Decode(out.data(), out.size(), part.data(), part.size(), nullptr), 0u) << cut;
    }

    const uint8_t abcd[] = {'a', 'b', 'c', 'd'};
    // The stated size is passed separately from the commands, which lets a case make the two
    // disagree.
    auto container = [&](uint32_t size, auto build) {
        fixtures::LzContainerWriter w(size);
        build(w);
        return w.Bytes();
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The first case has written 2 bytes when its match reaches 3 back, one before the start. The
    // second would make 2 + 8 = 10 bytes where 6 are stated. In the case without a stop command,
    // 0xE0 brings exactly the four stated bytes, yet a complete output is not enough: the stream
    // must also be ended.
    const Case cases[] = {
        {"distance before the start", container(10, [&](auto& w) { w.Match(2, abcd, 2, 3, 8); w.Stop(nullptr, 0); })},
        {"match past the stated size", container(6, [&](auto& w) { w.Match(2, abcd, 2, 1, 8); w.Stop(nullptr, 0); })},
        {"literals past the stated size", container(3, [&](auto& w) { w.LiteralRun(abcd, 4); w.Stop(nullptr, 0); })},
        {"stops short of the stated size", container(9, [&](auto& w) { w.Stop(abcd, 3); })},
        {"literals past the input", Bytes{0x10, 0xFB, 0, 0, 3, 0xFF, 'a'}},
        {"no stop command", Bytes{0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b', 'c', 'd'}},
        {"header only", Bytes{0x10, 0xFB, 0, 0, 0}},
        {"one byte", Bytes{0x10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Larger than any size stated in these cases, so a refusal cannot come from lack of output
        // room.
        Bytes out(64);
        EXPECT_EQ(codec.Decode(out.data(), out.size(), c.bytes.data(), c.bytes.size(), nullptr), 0u);
    }

    // The stated size does not fit the output buffer: refused before writing.
    Bytes small(data.size() - 1, 0xEE);
    EXPECT_EQ(codec.Decode(small.data(), small.size(), good.data(), good.size(), nullptr), 0u);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(codec.Decode(nullptr, 0, nullptr, 10, nullptr), 0u);
}

TEST(LzCodec, EncodeRespectsOutputRoomAndWorkspace)
{
    QvLzCodec codec;
    const Bytes data = RandomBytes(500, 5);
    const Bytes full = LzEncodeOurs(data);
    // One byte short has to fail outright; a cut container must not be passed off as a result.
    Bytes tight(full.size() - 1);
    EXPECT_EQ(codec.Encode(tight.data(), tight.size(), data.data(), uint32_t(data.size()), nullptr), 0u);

    // The workspace size is in bytes, and 786,432 / 4 gives 196,608 elements.
    std::vector<uint32_t> workspace(codec.EncodeWorkspaceSize() / 4);
    Bytes out(full.size());
    ASSERT_EQ(codec.Encode(out.data(), out.size(), data.data(), uint32_t(data.size()), workspace.data()), full.size());
    EXPECT_EQ(out, full);
    EXPECT_EQ(codec.EncodeWorkspaceSize(), 786432u);
    EXPECT_EQ(codec.DecodeWorkspaceSize(), 0u);
}

// Without a caller's block the encoder sizes its own to the input; around the
// size of the link table (where positions start to share links) it encodes
// exactly as with the full block.
TEST(LzCodec, OwnWorkspaceSizedToTheInputEncodesAsTheFullOne)
{
    QvLzCodec codec;
    std::vector<uint32_t> workspace(codec.EncodeWorkspaceSize() / 4);
    for (const uint32_t size : {0u, 1u, 3u, 131071u, 131072u, 131073u, 300000u}) {
        // Repeats far apart and near, so that matches reach across the wrap.
        Bytes data = RandomBytes(size, size + 1);
        // Every second stretch of 4,096 bytes repeats the one 65,536 bytes back, starting with
        // stretch 18 at 73,728. Stretch 34 copies stretch 18, itself a copy of stretch 2, so its
        // bytes are also found 131,072 back. The three smallest sizes never enter the loop.
        for (uint32_t i = 70000; i < size; ++i)
            if ((i / 4096) % 2 == 0) data[i] = data[i - 65536];
        Bytes own(QvLzCodec::MaxEncodedSize(size)), given(own.size());
        const uint32_t ownSize = codec.Encode(own.data(), own.size(), data.data(), size, nullptr);
        // The same block serves each size without being cleared in between, so the encoder's
        // output must not depend on what an earlier round left in it.
        const uint32_t givenSize = codec.Encode(given.data(), given.size(), data.data(), size, workspace.data());
        // This holds for size 0 as well, since an empty input still gets a header and a stop
        // command.
        ASSERT_NE(ownSize, 0u) << size;
        ASSERT_EQ(ownSize, givenSize) << size;
        own.resize(ownSize);
        given.resize(givenSize);
        EXPECT_EQ(own, given) << size;
        Bytes back(size);
        EXPECT_EQ(codec.Decode(back.data(), back.size(), own.data(), own.size(), nullptr), size);
        EXPECT_EQ(back, data) << size;
    }
}

// ---------------------------------------------------------------------------

namespace {

// Puts the value together low byte first, as the BILZ header stores it, whatever the byte order of
// the host.
uint32_t ReadU32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A chunk source over a byte vector, with an optional early end.
struct Source {
    const Bytes* bytes;
    size_t pos = 0;
    // Bytes from this position on are held back, as if the source ended there; the default holds
    // back nothing.
    size_t stopAt = SIZE_MAX;
    // Hands out at most count bytes and moves pos on by what it gave. At the end it answers 0, and
    // goes on doing so at each further call.
    static uint32_t Read(void* buffer, uint32_t count, void* user)
    {
        Source* s = static_cast<Source*>(user);
        size_t end = std::min(s->bytes->size(), s->stopAt);
        // The inner min keeps the unsigned subtraction from wrapping if pos lies beyond end. With
        // stopAt 20 and a count of 256, the first call gives 20 bytes and the next 0.
        uint32_t n = uint32_t(std::min<size_t>(count, end - std::min(end, s->pos)));
        std::memcpy(buffer, s->bytes->data() + s->pos, n);
        s->pos += n;
        return n;
    }
};

struct Sink {
    Bytes bytes;
    size_t failAfter = SIZE_MAX;
    static uint32_t Write(const void* buffer, uint32_t count, void* user)
    {
        Sink* s = static_cast<Sink*>(user);
        // A block is taken whole or refused whole; answering 0 instead of count tells the encoder
        // that the write failed.
        if (s->bytes.size() + count > s->failAfter) return 0;
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        s->bytes.insert(s->bytes.end(), p, p + count);
        return count;
    }
};

Bytes ZlibDecode(const Bytes& container, bool& ok)
{
    QvZlibCodec& codec = *GetZlibCodec();
    uint32_t stated = codec.DecodedSize(container.data(), container.size());
    Bytes out(stated);
    uint32_t size = codec.Decode(out.data(), out.size(), container.data(), container.size(), nullptr);
    // Unlike in LzDecode, 0 is never a success here, so a container that states 0 bytes gives ok =
    // false.
    ok = size == stated && size > 0;
    return out;
}

} // namespace

TEST(ZlibCodec, EncodesHeaderAndRoundTrips)
{
    QvZlibCodec& codec = *GetZlibCodec();
    const Bytes data = MixedBytes(20000, 2);
    // No larger than the input: the codec has to save space or fail, so a success needs no more
    // room than this.
    Bytes out(data.size());
    std::vector<uint8_t> workspace(codec.EncodeWorkspaceSize());
    const uint32_t total = codec.Encode(out.data(), out.size(), data.data(), uint32_t(data.size()), workspace.data());
    ASSERT_GT(total, 28u);
    out.resize(total);
    // The header is 28 bytes, the four letters and six 32-bit fields. The decoded size stands at
    // 4, the total with the header at 8, and the window bits at 12, where 15 means 2^15 = 32,768
    // bytes. The zlib stream starts at 28.
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "BILZ");
    EXPECT_EQ(ReadU32(out, 4), data.size());
    EXPECT_EQ(ReadU32(out, 8), total);
    EXPECT_EQ(ReadU32(out, 12), 15u);
    EXPECT_EQ(ReadU32(out, 16), 9u);
    EXPECT_EQ(ReadU32(out, 20), 0u);
    EXPECT_EQ(ReadU32(out, 24), 0u);
    EXPECT_EQ(out[28], 0x78);   // zlib header: deflate, 32 KB window
    bool ok = false;
    EXPECT_EQ(ZlibDecode(out, ok), data);
    EXPECT_TRUE(ok);

    // Same with the codec's own workspace allocation.
    Bytes again(data.size());
    EXPECT_EQ(codec.Encode(again.data(), again.size(), data.data(), uint32_t(data.size()), nullptr), total);
    again.resize(total);
    EXPECT_EQ(again, out);
}

TEST(ZlibCodec, RefusesTinyAndIncompressibleInput)
{
    QvZlibCodec& codec = *GetZlibCodec();
    Bytes out(4096);
    // As long as the header alone, so no container can be shorter than this input, however well
    // zeros compress.
    const Bytes tiny(28, 0);
    EXPECT_EQ(codec.Encode(out.data(), out.size(), tiny.data(), 28, nullptr), 0u);
    const Bytes noise = RandomBytes(2000, 6);
    // The output has room for 4,096 bytes, so the refusal comes from the lack of any gain and not
    // from a full buffer.
    EXPECT_EQ(codec.Encode(out.data(), out.size(), noise.data(), uint32_t(noise.size()), nullptr), 0u);
    // Too little output room is a failure, not an overrun.
    const Bytes zeros(2000, 0);
    // Leaves two bytes behind the header, too few for a zlib stream, whose own header and checksum
    // already take six.
    Bytes small(30);
    EXPECT_EQ(codec.Encode(small.data(), small.size(), zeros.data(), uint32_t(zeros.size()), nullptr), 0u);
}

TEST(ZlibCodec, DecodesFixtureContainers)
{
    const Bytes data = MixedBytes(5000, 7);
    bool ok = false;
    EXPECT_EQ(ZlibDecode(fixtures::WriteBilz(data), ok), data);
    EXPECT_TRUE(ok);
    fixtures::BilzOptions streamed;
    streamed.streamed = true;
    streamed.level = 9;
    EXPECT_EQ(ZlibDecode(fixtures::WriteBilz(data, streamed), ok), data);
    EXPECT_TRUE(ok);
}

TEST(ZlibCodec, RefusesBadContainers)
{
    QvZlibCodec& codec = *GetZlibCodec();
    const Bytes data = MixedBytes(4000, 8);
    const Bytes good = fixtures::WriteBilz(data);
    // The spare 100 bytes make sure that no refusal below comes from lack of room.
    Bytes out(data.size() + 100);

    Bytes wrongMagic = good;
    std::memcpy(wrongMagic.data(), "ZLIB", 4);
    EXPECT_EQ(codec.DecodedSize(wrongMagic.data(), wrongMagic.size()), 0u);
    EXPECT_EQ(codec.Decode(out.data(), out.size(), wrongMagic.data(), wrongMagic.size(), nullptr), 0u);

    // Tries every length up to 40, which covers the 28-byte header and the start of the stream,
    // then goes on in steps of 37.
    for (size_t cut = 0; cut < good.size(); cut += (cut < 40 ? 1 : 37)) {
        Bytes part(good.begin(), good.begin() + cut);
        part.shrink_to_fit();
        EXPECT_EQ(codec.Decode(out.data(), out.size(), part.data(), part.size(), nullptr), 0u) << cut;
    }

    // The header's size must fit the output buffer and match the stream.
    Bytes exact(data.size() - 1);
    EXPECT_EQ(codec.Decode(exact.data(), exact.size(), good.data(), good.size(), nullptr), 0u);
    // The stream itself is intact and the buffer has exactly the stated size, so only the mismatch
    // between header and stream is left as a reason to refuse. A stated 0 is refused as well,
    // although it asks for no output.
    for (uint32_t stated : {uint32_t(data.size() - 1), uint32_t(data.size() + 1), 0u}) {
        fixtures::BilzOptions o;
        o.overrideDecodedSize = true;
        o.decodedSize = stated;
        Bytes lying = fixtures::WriteBilz(data, o);
        Bytes room(stated);
        EXPECT_EQ(codec.Decode(room.data(), room.size(), lying.data(), lying.size(), nullptr), 0u) << stated;
    }

    Bytes badBits = good;
    // This is the low byte of the window bits, for which zlib allows 15 at most. Passed on
    // unchecked, 31 would mean 15 + 16 to inflateInit2, which then expects a gzip stream.
    badBits[12] = 31;
    EXPECT_EQ(codec.Decode(out.data(), out.size(), badBits.data(), badBits.size(), nullptr), 0u);

    // Flipped bytes in the stream: a failure or the right bytes, never more.
    for (size_t at = 28; at < good.size(); at += 13) {
        Bytes corrupt = good;
        corrupt[at] ^= 0x55;
        Bytes room(data.size());
        uint32_t n = codec.Decode(room.data(), room.size(), corrupt.data(), corrupt.size(), nullptr);
        // A zlib stream ends with an Adler-32 checksum of the decoded data, which exposes changed
        // output. A flip that leaves the output as it was may pass, and then the bytes must all be
        // right.
        EXPECT_TRUE(n == 0 || (n == data.size() && room == data)) << at;
    }
}

TEST(ZlibCodec, StreamsThroughChunks)
{
    QvZlibCodec& codec = *GetZlibCodec();
    const Bytes data = MixedBytes(30000, 10);
    Sink sink;
    QvCodecCallbacks writer(Sink::Write, nullptr, &sink);
    // Far smaller than the container, so the encoder has to empty it into the sink many times.
    Bytes chunk(64);
    const uint32_t total =
        codec.EncodeStream(data.data(), uint32_t(data.size()), chunk.data(), uint32_t(chunk.size()), nullptr, writer);
    ASSERT_GT(total, 28u);
    // The answer counts all that went through the callback, header included.
    EXPECT_EQ(sink.bytes.size(), total);
    EXPECT_EQ(ReadU32(sink.bytes, 4), data.size());
    EXPECT_EQ(ReadU32(sink.bytes, 8), 0u);   // the streaming header leaves the total open
    bool ok = false;
    EXPECT_EQ(ZlibDecode(sink.bytes, ok), data);
    EXPECT_TRUE(ok);

    // From the smallest size that works, one more than the 29 refused below, to one that takes the
    // whole container in a single read. With 30 and 97 the header and the stream are split at
    // uneven places.
    for (uint32_t chunkSize : {30u, 97u, 4096u, 100000u}) {
        SCOPED_TRACE(chunkSize);
        Source source{&sink.bytes};
        Bytes readChunk(chunkSize);
        Bytes out(data.size());
        EXPECT_EQ(DecodeZlibWithCallback(out.data(), out.size(), readChunk.data(), chunkSize, Source::Read, &source,
                                         nullptr),
                  data.size());
        EXPECT_EQ(out, data);
    }

    // Failures: a chunk too small, a source that ends early, too little
    // output room, a write callback that refuses.
    Bytes readChunk(256);
    Bytes out(data.size());
    // Each attempt needs a source of its own, because reading moves pos.
    Source s1{&sink.bytes};
    EXPECT_EQ(DecodeZlibWithCallback(out.data(), out.size(), readChunk.data(), 29, Source::Read, &s1, nullptr), 0u);
    // Halfway through, the source starts to answer 0. The decoder must take that as a failure and
    // neither wait for more nor report the part it has.
    Source s2{&sink.bytes, 0, sink.bytes.size() / 2};
    EXPECT_EQ(DecodeZlibWithCallback(out.data(), out.size(), readChunk.data(), 256, Source::Read, &s2, nullptr), 0u);
    Source s3{&sink.bytes};
    Bytes small(data.size() - 1);
    EXPECT_EQ(DecodeZlibWithCallback(small.data(), small.size(), readChunk.data(), 256, Source::Read, &s3, nullptr), 0u);
    // Ends at byte 20, inside the 28-byte header, before any of the stream has been read.
    Source s4{&sink.bytes, 0, 20};
    EXPECT_EQ(DecodeZlibWithCallback(out.data(), out.size(), readChunk.data(), 256, Source::Read, &s4, nullptr), 0u);

    Sink refusing;
    // Lets the start of the container through and refuses the block that would pass 100 bytes.
    // EncodeStream must then answer 0, although the sink keeps what it took before.
    refusing.failAfter = 100;
    QvCodecCallbacks refusingWriter(Sink::Write, nullptr, &refusing);
    EXPECT_EQ(codec.EncodeStream(data.data(), uint32_t(data.size()), chunk.data(), uint32_t(chunk.size()), nullptr,
                                 refusingWriter),
              0u);
    EXPECT_EQ(codec.EncodeWorkspaceSize(), 404025u);
    EXPECT_EQ(codec.DecodeWorkspaceSize(), 86920u);
}
