// The filters over real leaves: loops and loop regions, start offsets,
// fades, sequences, overlaps and crossfades, end notification, the
// descriptor write-back and the identifiers; each mend with the fixture that
// shows its fault; golden bytes of the fixture chains, streamed and mapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "fixtures/SampleChains.h"
#include "fixtures/SampleDataWriter.h"
#include "platform/Clock.h"
#include "sound/FadeFilters.h"
#include "sound/LoopFilters.h"
#include "sound/SequenceFilters.h"
#include "sound/VoiceDescriptor.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::OpenedBank;
using Results = std::vector<std::pair<int32_t, uint32_t>>;

// Chain gives this identifier to the outermost filter. Provider::NextPart is called with it and
// uses Find to reach the source that takes the next part, so both sides must agree on one value.
constexpr uint32_t kChainId = 77;
constexpr uint32_t kHandle = 0x1234;

// Payload of one entry, with index counted from 1. An entry is a 40-byte header followed by its
// data, and the data length in bytes is the 32-bit value at header offset 4. The copy by memcpy
// means the offset does not have to be aligned.
Bytes FilterEntryData(const Bytes& file, uint32_t index)
{
    const uint32_t offset = fixtures::SampleDataEntryOffset(file, index);
    uint32_t length = 0;
    std::memcpy(&length, file.data() + offset + 4, 4);
    return Bytes(file.begin() + offset + 40, file.begin() + offset + 40 + length);
}

// Takes the bytes from `from` up to but not including `to`. There is no range check, so callers
// need from <= to <= size.
Bytes Slice(const Bytes& bytes, size_t from, size_t to)
{
    return Bytes(bytes.begin() + from, bytes.begin() + to);
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The index counts 16-bit samples, not bytes: sample 3 is bytes 6 and 7. The memcpy reads them
// without casting the byte pointer to an int16_t pointer.
int16_t SampleAt(const Bytes& bytes, size_t i)
{
    int16_t v;
    std::memcpy(&v, bytes.data() + 2 * i, 2);
    return v;
}

// Saturates as the mixers are expected to: 40,000 is stored as 32,767. The expected bytes of
// overlaps and crossfades rely on this clamp.
void PutSample(Bytes& bytes, size_t i, int32_t v)
{
    const int16_t s = int16_t(std::clamp(v, -32768, 32767));
    std::memcpy(bytes.data() + 2 * i, &s, 2);
}

// Builds root -> filters[0] -> ... -> leaf; the outermost gets the chain's
// identifier and the chain is opened with the descriptor.
fixtures::ChainRoot* Chain(QvAudioSource* leaf, std::initializer_list<QvAudioSource*> filters,
                           VoiceDescriptor* descriptor = nullptr)
{
    QvAudioSource* top = leaf;
    std::vector<QvAudioSource*> list(filters);
    // Links from the leaf outwards, so the list reads from outermost to innermost: {A, B} gives
    // root -> A -> B -> leaf.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        (*it)->SetInner(top);
        top = *it;
    }
    // Set only after the links exist, because some filters hand the identifier on to their inner
    // source instead of keeping it. With an empty filter list the leaf itself gets it.
    top->SetId(kChainId);
    fixtures::ChainRoot* root = fixtures::MakeRoot(top);
    VoiceDescriptor none;
    int32_t result = -1;
    // The descriptor is needed only during this call. OverlapChain passes a local one that is gone
    // by the first read, so a filter has to copy what it wants while it opens.
    root->Open(&result, descriptor ? descriptor : &none);
    // ASSERT_EQ cannot be used here because it needs a function that returns void. A failed open
    // is therefore recorded and the root is still returned for the caller to release.
    EXPECT_EQ(result, 0);
    return root;
}

// A voice as the filters see it: attaches what next() makes to the source of
// the chain that carries the chain's identifier.
struct Provider : SoundProvider {
    // Has to be set after Chain returns and before the first read, since NextPart searches the
    // chain from here. The chain does not exist yet when the provider goes into the descriptor.
    QvAudioSource* root = nullptr;
    // An unset function or a null result both mean that there is no next part, and the chain is
    // then left as it is.
    std::function<QvAudioSource*()> next;
    int nextCalls = 0;
    int doneCalls = 0;
    uint32_t lastId = 0, lastHandle = 0;
    int32_t lastKeep = -1;
    void NextPart(uint32_t chainId, uint32_t handle) override
    {
        // Counted before next() runs, so a next() that checks the counter sees 1 on its first
        // call.
        ++nextCalls;
        lastId = chainId;
        lastHandle = handle;
        QvAudioSource* made = next ? next() : nullptr;
        if (!made)
            return;
        // Searched for on every call and not remembered, because filters can take themselves out
        // of the chain between reads. A failed assertion here only leaves NextPart; the test goes
        // on and reports the failure.
        QvAudioSource* at = root->Find(chainId);
        ASSERT_NE(at, nullptr);
        at->SetInner(made);
    }
    void DeviceDone(uint32_t chainId, uint32_t handle, int32_t keep) override
    {
        ++doneCalls;
        lastId = chainId;
        lastHandle = handle;
        lastKeep = keep;
    }
};

// 16-bit mono entries at 22,050 Hz of the given frame counts.
Bytes MonoFile(std::initializer_list<uint32_t> frames)
{
    std::vector<fixtures::SampleDataEntry> entries;
    // Each entry gets its own seed, 1, 2, 3 and so on, so that the parts can be told apart in the
    // joined or mixed output.
    uint32_t seed = 1;
    for (uint32_t n : frames)
        entries.push_back(fixtures::PcmEntry(22050, 16, 1, n, seed++));
    return fixtures::WriteSampleData(entries);
}

// ---------------------------------------------------------------------------
// Loops.

TEST(SourceFilterTest, LoopCountsArePlays)
{
    const Bytes file = MonoFile({1000});
    const Bytes data = FilterEntryData(file, 1);
    OpenedBank bank(file);
    const struct {
        // The count is the total number of plays, not of repeats: 3 gives the 2,000-byte entry
        // three times, 6,000 bytes. Both 0 and 1 play it once.
        int32_t count;
        // The sizes place the end of a pass differently. 9,216 takes all three passes in one read,
        // while 1,500 does not divide 2,000, so a single read has to cross from one pass into the
        // next.
        uint32_t chunk;
        int plays;    // whole plays expected before the end (or within the reads)
        bool ends;
    } cases[] = {{3, 9216, 3, true}, {3, 1500, 3, true}, {1, 700, 1, true}, {0, 9216, 1, true},
                 {2, 2000, 2, true}, {kLoopForever, 9216, 0, false}};
    for (const auto& c : cases)
        for (bool streamed : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.count << " " << c.chunk << (streamed ? " streamed" : " mapped"));
            VoiceDescriptor d;
            // The flags name the descriptor fields that carry a value; loopCount goes with
            // kVoiceLoopCount.
            d.flags = kVoiceLoopCount;
            d.loopCount = c.count;
            fixtures::ChainRoot* root = Chain(fixtures::MakeLeaf(bank.Kind(streamed), 1), {new QvLoopFilter}, &d);
            Results results;
            // Bit 0 clear: the loop sets it for its inner, and it stays set.
            const Bytes out = fixtures::ReadOut(root, c.chunk, 0, 40, &results);
            if (c.ends) {
                EXPECT_EQ(results.back().first, 1);
                EXPECT_GT(results.back().second, 0u) << "the last bytes come with the end";
                Bytes expected;
                for (int i = 0; i < c.plays; ++i)
                    expected.insert(expected.end(), data.begin(), data.end());
                EXPECT_EQ(out, expected);
            } else {
                // An endless loop stops only at the read limit. All 40 reads must be full and
                // return 0, which shows that the wrap back to the start never shortens a read.
                EXPECT_EQ(results.size(), 40u);
                EXPECT_EQ(results.back().first, 0);
                EXPECT_EQ(out.size(), 40u * c.chunk);
                // Samples the 368,640 bytes instead of comparing them all. The stride of 997 has
                // no common factor with the 2,000-byte entry, so the checks fall on different
                // places in each pass.
                for (size_t i = 0; i < out.size(); i += 997)
                    EXPECT_EQ(out[i], data[i % data.size()]);
            }
            root->Release();
        }
}

TEST(SourceFilterTest, AnEmptyEntryLoopedForEverEndsButAPassFromTheEndLoops)
{
    const Bytes file = fixtures::WriteSampleData({fixtures::PcmEntry(22050, 16, 1, 0, 1), fixtures::SilentEntry(0),
                                                  fixtures::PcmEntry(22050, 16, 1, 500, 2)});
    OpenedBank bank(file);
    for (bool streamed : {true, false})
        for (uint32_t index : {1u, 2u}) {
            VoiceDescriptor d;
            d.flags = kVoiceLoopCount;
            d.loopCount = kLoopForever;
            fixtures::ChainRoot* root = Chain(fixtures::MakeLeaf(bank.Kind(streamed), index), {new QvLoopFilter}, &d);
            Results results;
            // Five reads are allowed but a single result is expected: the end has to be found
            // inside the first read. A loop that kept rewinding an empty source would never return
            // from it.
            EXPECT_TRUE(fixtures::ReadOut(root, 9216, 0, 5, &results).empty());
            EXPECT_EQ(results.size(), 1u) << "the rewound pass that gave nothing ends the loop";
            EXPECT_EQ(results[0].first, 1);
            root->Release();
        }
    // A first pass that starts at the end (a start offset equal to the length)
    // still rewinds and plays the loop.
    const Bytes data = FilterEntryData(file, 3);
    for (bool streamed : {true, false}) {
        VoiceDescriptor d;
        d.flags = kVoiceLoopCount;
        d.loopCount = kLoopForever;
        QvAudioSource* leaf = fixtures::MakeLeaf(bank.Kind(streamed), 3);
        // Done before the chain is opened, so the first pass delivers nothing although the entry
        // has 1,000 bytes. A pass without data may end the loop only if it began at the start.
        leaf->SetPosition(leaf->GetLength());
        fixtures::ChainRoot* root = Chain(leaf, {new QvLoopFilter}, &d);
        // One read of 2,500 bytes must give two whole passes and 500 bytes of a third, with no
        // trace of the empty first pass.
        const Bytes out = fixtures::ReadOut(root, 2500, 0, 1);
        EXPECT_EQ(out, Join({data, data, Slice(data, 0, 500)}));
        root->Release();
    }
}

// A 2,000-byte entry with the loop region given.
Bytes RegionFile(uint32_t start, uint32_t end)
{
    // 1,000 frames of 16-bit mono are 2,000 bytes. The loop bounds are byte offsets into that
    // data, with the end excluded.
    fixtures::SampleDataEntry entry = fixtures::PcmEntry(22050, 16, 1, 1000, 9);
    entry.loopStart = start;
    entry.loopEnd = end;
    return fixtures::WriteSampleData({entry});
}

TEST(SourceFilterTest, LoopRegionsRepeatTheRegionThenPlayOn)
{
    const struct {
        const char* name;
        uint32_t start, end;
        // Counts the passes through the region, the one that runs into it from the start included.
        // Three plays of 400 to 1,000 give 1,000 + 600 + 600 bytes, then the last 1,000: 3,200 in
        // all.
        int32_t count;
        // Byte position of the leaf before the first read. At or behind the loop end the first
        // pass adds no bytes but still uses up one play: from 1,500 with a count of 2 the region
        // is heard once, then the rest, which is bytes 400 to 2,000.
        uint32_t startPosition;
        // Builds the expected output from the entry's data, so each case states its order of
        // slices and needs no stored bytes.
        std::function<Bytes(const Bytes&)> expected;
    } cases[] = {
        {"three plays", 400, 1000, 3, 0,
         [](const Bytes& d) {
             return Join({Slice(d, 0, 1000), Slice(d, 400, 1000), Slice(d, 400, 1000), Slice(d, 1000, 2000)});
         }},
        {"region to the data's end", 400, 2000, 2, 0,
         [](const Bytes& d) { return Join({d, Slice(d, 400, 2000)}); }},
        {"start offset behind the loop end", 400, 1000, 2, 1500,
         [](const Bytes& d) { return Slice(d, 400, 2000); }},
        {"start offset at the loop end", 400, 1000, 3, 1000,
         [](const Bytes& d) { return Join({Slice(d, 400, 1000), Slice(d, 400, 1000), Slice(d, 1000, 2000)}); }},
        // Regions that do not lie inside the data loop the whole entry.
        {"start after end", 1000, 400, 2, 0, [](const Bytes& d) { return Join({d, d}); }},
        {"end past the data", 400, 2002, 2, 0, [](const Bytes& d) { return Join({d, d}); }},
        {"empty region", 600, 600, 3, 0, [](const Bytes& d) { return Join({d, d, d}); }},
    };
    for (const auto& c : cases) {
        const Bytes file = RegionFile(c.start, c.end);
        const Bytes data = FilterEntryData(file, 1);
        OpenedBank bank(file);
        for (bool streamed : {true, false})
            for (uint32_t chunk : {9216u, 300u, 7u}) {
                // Chunks of 7 bytes split 16-bit samples and meet the loop points in mid-read, so
                // the region must be kept to the byte. The longest case, 6,000 bytes, needs 858
                // such reads, well below the limit of 5,000.
                SCOPED_TRACE(testing::Message() << c.name << " " << chunk << (streamed ? " streamed" : " mapped"));
                uint8_t header[40];
                // The region reaches the filter through this copy of the entry's 40-byte header,
                // while the descriptor brings only the count.
                std::memcpy(header, file.data() + fixtures::SampleDataEntryOffset(file, 1), 40);
                VoiceDescriptor d;
                d.flags = kVoiceLoopCount;
                d.loopCount = c.count;
                QvAudioSource* leaf = fixtures::MakeLeaf(bank.Kind(streamed), 1);
                // Must come before Chain opens the filters, so that the region filter starts with
                // a leaf that has already moved.
                leaf->SetPosition(c.startPosition);
                fixtures::ChainRoot* root = Chain(leaf, {new QvLoopRegionFilter(header)}, &d);
                Results results;
                // Bit 0 set: once the region filter has left, the leaf below
                // would drain on the clock.
                EXPECT_EQ(fixtures::ReadOut(root, chunk, kReadEndAtOnce, 5000, &results), c.expected(data));
                EXPECT_EQ(results.back().first, 1);
                root->Release();
            }
    }
}

TEST(SourceFilterTest, ALoopRegionLeavesTheChainAfterItsLastPassAndForEverNeverEnds)
{
    const Bytes file = RegionFile(400, 1000);
    OpenedBank bank(file);
    uint8_t header[40];
    std::memcpy(header, file.data() + fixtures::SampleDataEntryOffset(file, 1), 40);
    VoiceDescriptor d;
    d.flags = kVoiceLoopCount;
    d.loopCount = 2;
    QvAudioSource* leaf = fixtures::MakeLeaf(bank.mapped, 1);
    fixtures::ChainRoot* root = Chain(leaf, {new QvLoopRegionFilter(header)}, &d);
    // 1,000 bytes, the region's 600 once more, then 100 of the rest.
    std::vector<uint8_t> buffer(1700);
    // Bit 0 starts clear so that the check below can show that the region filter sets it.
    uint32_t got = 0, flags = 0;
    EXPECT_EQ(root->Read(buffer.data(), 1700, &got, &flags), 0);
    EXPECT_EQ(got, 1700u);
    EXPECT_EQ(flags & kReadEndAtOnce, kReadEndAtOnce) << "bit 0 stays set for the caller";
    // After the last pass the filter has linked its inner source to the root and is gone, so the
    // leaf is now directly below. This happens within the one read that also delivers the first
    // 100 bytes behind the region.
    EXPECT_EQ(root->GetInner(), leaf);
    root->Release();

    d.loopCount = kLoopForever;
    // The same descriptor serves again with only the count changed. The first chain is released by
    // then, so nothing is shared but the bank and the header.
    root = Chain(fixtures::MakeLeaf(bank.streamed, 1), {new QvLoopRegionFilter(header)}, &d);
    Results results;
    EXPECT_EQ(fixtures::ReadOut(root, 9216, 0, 30, &results).size(), 30u * 9216);
    EXPECT_EQ(results.back().first, 0);
    root->Release();
}

// ---------------------------------------------------------------------------
// Start offsets.

TEST(SourceFilterTest, StartOffsetsLandOnWholeFrames)
{
    const struct {
        uint16_t rate;
        uint8_t bits;
        int channels;
        uint32_t frames;
        uint32_t ms;
        // Expected leaf position in bytes, a multiple of the frame size. For 16-bit stereo a frame
        // is 4 bytes: stopping at 266 would start on the right channel and swap the two sides, so
        // the position falls back to 264.
        uint32_t position;
    } cases[] = {
        {22050, 16, 2, 1000, 1, 88},   // 88.2 bytes: 88
        {22050, 16, 2, 1000, 3, 264},  // 264.6: 265, made 266, half a frame in: 264
        {11025, 8, 1, 1000, 10, 112},  // 110.25: 110, made 112
        {44100, 16, 1, 1000, 30, 648}, // 2,646: made 2,648, past 2,000 bytes: 648
        {44100, 16, 2, 10, 0, 0},
        {22050, 16, 1, 0, 5, 0},       // no data: unmoved
    };
    for (const auto& c : cases) {
        const Bytes file = fixtures::WriteSampleData({fixtures::PcmEntry(c.rate, c.bits, c.channels, c.frames, 3)});
        const Bytes data = FilterEntryData(file, 1);
        OpenedBank bank(file);
        for (bool streamed : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.rate << " " << int(c.bits) << " " << c.channels << " " << c.ms
                                            << (streamed ? " streamed" : " mapped"));
            QvAudioSource* leaf = fixtures::MakeLeaf(bank.Kind(streamed), 1);
            auto* offset = new QvStartOffsetFilter;
            // This filter works before the chain is built: it gets the leaf, moves it, and is
            // finished. The order matters, because without an inner source MoveToOffset returns
            // -1, as the end of this test shows.
            offset->SetInner(leaf);
            EXPECT_EQ(offset->MoveToOffset(c.ms), 0);
            // From here on only the leaf is used. The filter is not released by hand after Finish,
            // unlike the one below that never had a leaf.
            offset->Finish();
            EXPECT_EQ(leaf->GetPosition(), c.position);
            fixtures::ChainRoot* root = fixtures::MakeRoot(leaf);
            // The sound must run from the new position to the end of the data. For the entry
            // without data both sides are empty.
            EXPECT_EQ(fixtures::ReadOut(root, 9216, kReadEndAtOnce, 10), Slice(data, c.position, data.size()));
            root->Release();
        }
    }
    auto* alone = new QvStartOffsetFilter;
    EXPECT_EQ(alone->MoveToOffset(10), -1);
    // Starts at a value other than 0 so that the check proves that Read clears the count even when
    // it fails. The null buffer is harmless because nothing is delivered.
    uint32_t got = 5;
    EXPECT_EQ(alone->Read(nullptr, 10, &got, nullptr), -1);
    EXPECT_EQ(got, 0u);
    alone->Release();
}

// ---------------------------------------------------------------------------
// Fades.

// The samples of data from sample first on, for count samples, times the
// gain start + k x step of the k-th (below 0 taken as 0).
void RampExpected(Bytes& data, size_t first, size_t count, float start, float step)
{
    for (size_t k = 0; k < count; ++k) {
        // Computed afresh from k for each sample. Adding up the step would gather rounding errors,
        // and the results are compared byte for byte with what the filters deliver.
        const float gain = std::max(float(k) * step + start, 0.0f);
        // lrint rounds to the nearest integer, and halves to the even one in the default mode: 1.5
        // and 2.5 both become 2. A plain cast would cut off the fraction and give other bytes.
        PutSample(data, first + k, int32_t(std::lrint(float(SampleAt(data, first + k)) * gain)));
    }
}

TEST(SourceFilterTest, AFadeInEndsAtItsLengthAndLeavesTheChain)
{
    const Bytes file = MonoFile({1000});
    OpenedBank bank(file);
    // Fade lengths are in bytes of the 2,000-byte sound: one that ends inside it, none at all, one
    // of exactly its length, and one that is longer.
    for (uint32_t fade : {400u, 0u, 2000u, 5000u})
        for (uint32_t chunk : {300u, 9216u}) {
            SCOPED_TRACE(testing::Message() << fade << " " << chunk);
            VoiceDescriptor d;
            d.flags = kVoiceFadeLength;
            d.fadeLength = fade;
            QvAudioSource* leaf = fixtures::MakeLeaf(bank.mapped, 1);
            fixtures::ChainRoot* root = Chain(leaf, {new QvFadeInFilter}, &d);
            Bytes expected = FilterEntryData(file, 1);
            // The step comes from the requested length even when the sound is shorter. A length of
            // 5,000 gives 2/5,000 per sample, so the last of the 1,000 samples only reaches a gain
            // of 0.3996. A length of 0 scales nothing.
            RampExpected(expected, 0, std::min(fade, 2000u) / 2, 0.0f, fade ? 2.0f / float(fade) : 0.0f);
            std::vector<uint8_t> buffer(chunk);
            Bytes out;
            uint32_t reads = 0;
            for (;;) {
                // The flags are set again for every read because Read may change them.
                uint32_t got = 0, flags = kReadEndAtOnce;
                const int32_t r = root->Read(buffer.data(), chunk, &got, &flags);
                out.insert(out.end(), buffer.begin(), buffer.begin() + got);
                ++reads;
                // The filter must be gone right after the read that completes the ramp, and not
                // before. With a fade of 400 and reads of 300 it is still there after the first
                // read and has left after the second.
                if (out.size() >= std::min(fade, 2000u) || r == 1)
                    EXPECT_EQ(root->GetInner(), leaf) << "left the chain after " << out.size();
                else
                    EXPECT_NE(root->GetInner(), leaf);
                if (r == 1)
                    break;
            }
            EXPECT_EQ(out, expected);
            root->Release();
        }
}

TEST(SourceFilterTest, AFadeOutAsLongAsTheSoundStartsOnTheSecondReadAndEndsAboveZero)
{
    const Bytes file = MonoFile({1000});
    OpenedBank bank(file);
    VoiceDescriptor d;
    d.flags = kVoiceFadeLength;
    d.fadeLength = 5000;
    // The pointer is kept only to look at the computed values before reading starts. The chain
    // owns the filter, and root->Release() frees it.
    auto* fade = new QvFadeOutFilter;
    fixtures::ChainRoot* root = Chain(fixtures::MakeLeaf(bank.mapped, 1), {fade}, &d);
    // A fade longer than the sound is cut to the sound's 2,000 bytes, so it starts at 0 and the
    // step is -2/2,000, not -2/5,000.
    EXPECT_EQ(fade->FadeStart(), 0u);
    EXPECT_FLOAT_EQ(fade->Step(), -2.0f / 2000.0f);
    Bytes expected = FilterEntryData(file, 1);
    // The first read of 500 bytes, 250 samples, passes at full gain and the ramp starts with the
    // second. Only 750 samples are left for it, so the last gain is 1 - 749 x 0.001 = 0.251 and
    // the sound ends before it is silent.
    RampExpected(expected, 250, 750, 1.0f, -2.0f / 2000.0f);
    Results results;
    EXPECT_EQ(fixtures::ReadOut(root, 500, kReadEndAtOnce, 10, &results), expected);
    EXPECT_EQ(results.size(), 4u);
    EXPECT_EQ(results.back().first, 1);
    root->Release();
}

TEST(SourceFilterTest, AFadeOutLooksOneStreamBufferAheadAndEndsWithTheFade)
{
    const Bytes file = MonoFile({10000, 1000});
    OpenedBank bank(file);
    for (uint32_t fadeLength : {400u, 0u}) {
        SCOPED_TRACE(fadeLength);
        VoiceDescriptor d;
        d.flags = kVoiceFadeLength;
        d.fadeLength = fadeLength;
        for (bool streamed : {true, false}) {
            fixtures::ChainRoot* root = Chain(fixtures::MakeLeaf(bank.Kind(streamed), 1), {new QvFadeOutFilter}, &d);
            Bytes expected = FilterEntryData(file, 1);
            // The fade starts 400 bytes before the end of 20,000, at byte 19,600 or sample 9,800,
            // and takes 200 steps of 1/200. That point lies 1,168 bytes into the third read, so
            // one read holds both untouched and faded samples. A length of 0 leaves the data as it
            // is.
            if (fadeLength)
                RampExpected(expected, 9800, 200, 1.0f, -2.0f / 400.0f);
            Results results;
            EXPECT_EQ(fixtures::ReadOut(root, 9216, kReadEndAtOnce, 10, &results), expected);
            EXPECT_EQ(results.size(), 3u);
            // Two full reads take 18,432 bytes. The remaining 1,568 arrive together with the end
            // result, not in a read before it.
            EXPECT_EQ(results.back(), std::make_pair(1, 20000u - 2 * 9216));
            root->Release();
        }
    }
    // Over a draining leaf the fade scales only what was delivered; the
    // sound ends with the drain (its last buffer is heard).
    platform::ManualClock clock(1000000);
    VoiceDescriptor d;
    d.flags = kVoiceFadeLength;
    d.fadeLength = 2000;
    fixtures::ChainRoot* root = Chain(fixtures::MakeLeaf(bank.mapped, 2), {new QvFadeOutFilter}, &d);
    Results results;
    // With bit 0 clear, four reads deliver the 2,000 bytes and the other six return 0 with no
    // data, because the manual clock stands still and the leaf is still draining.
    const Bytes out = fixtures::ReadOut(root, 500, 0, 10, &results);
    EXPECT_EQ(out.size(), 2000u);
    EXPECT_EQ(results.size(), 10u);
    EXPECT_EQ(results.back(), std::make_pair(0, 0u));
    // 2,000 bytes at 44,100 bytes a second last about 45 ms, so 300 ms is well past the end of the
    // sound.
    clock.AdvanceMilliseconds(300);
    std::vector<uint8_t> buffer(500);
    uint32_t got = 0, flags = 0;
    EXPECT_EQ(root->Read(buffer.data(), 500, &got, &flags), 1);
    root->Release();
}

// ---------------------------------------------------------------------------
// Sequences.

TEST(SourceFilterTest, ASequenceGoesOnWithTheNextPartOrEnds)
{
    const Bytes file = MonoFile({1000, 1500});
    OpenedBank bank(file);
    for (bool attach : {true, false})
        for (uint32_t chunk : {9216u, 700u}) {
            SCOPED_TRACE(testing::Message() << attach << " " << chunk);
            Provider provider;
            // Gives the second entry on the first call and nothing afterwards. With attach false
            // it never gives one, and the sequence has to end with the first part.
            provider.next = [&] {
                return attach && provider.nextCalls == 1 ? fixtures::MakeLeaf(bank.streamed, 2) : nullptr;
            };
            VoiceDescriptor d;
            d.flags = kVoiceSequenceOwner | kVoiceHandle;
            d.sequenceOwner = &provider;
            d.handle = kHandle;
            // The first part is mapped and the second streamed, so one sequence also crosses from
            // one kind of leaf to the other.
            fixtures::ChainRoot* root = Chain(fixtures::MakeLeaf(bank.mapped, 1), {new QvSequenceFilter}, &d);
            provider.root = root;
            Results results;
            // Bit 0 set: once the filter has left, the part below would drain.
            const Bytes out = fixtures::ReadOut(root, chunk, kReadEndAtOnce, 20, &results);
            // A read that reaches the end of the second part too asks again.
            EXPECT_EQ(provider.nextCalls, attach && chunk > 5000 ? 2 : 1);
            EXPECT_EQ(provider.lastId, kChainId);
            EXPECT_EQ(provider.lastHandle, kHandle);
            EXPECT_EQ(results.back().first, 1);
            if (attach) {
                EXPECT_EQ(out, Join({FilterEntryData(file, 1), FilterEntryData(file, 2)}));
                // Only the reads of 700 bytes end while the second part is still playing. The
                // 9,216-byte read takes both parts, 5,000 bytes, at once and asks for a third, so
                // it says nothing about when the filter leaves.
                if (chunk < 5000) {
                    EXPECT_NE(dynamic_cast<QvPcmFileSource*>(root->GetInner()), nullptr) << "the filter left the chain";
                }
            } else {
                EXPECT_EQ(out, FilterEntryData(file, 1));
            }
            root->Release();
        }
    // No provider at all.
    fixtures::ChainRoot* root = Chain(fixtures::MakeLeaf(bank.mapped, 1), {new QvSequenceFilter});
    Results results;
    // The end has to come within five reads although bit 0 is clear, and a missing provider must
    // not be called.
    EXPECT_EQ(fixtures::ReadOut(root, 9216, 0, 5, &results), FilterEntryData(file, 1));
    EXPECT_EQ(results.back().first, 1);
    root->Release();
}

TEST(SourceFilterTest, ASequenceOfEmptyPartsDoesNotHoldTheReader)
{
    OpenedBank bank(fixtures::WriteSampleData({fixtures::SilentEntry(0)}));
    Provider provider;
    // Every request is answered with another empty part, so there is always a next one and never
    // any data. Without a limit the first read would not return.
    provider.next = [&] { return fixtures::MakeLeaf(bank.mapped, 1); };
    VoiceDescriptor d;
    d.flags = kVoiceSequenceOwner;
    d.sequenceOwner = &provider;
    fixtures::ChainRoot* root = Chain(fixtures::MakeLeaf(bank.mapped, 1), {new QvSequenceFilter}, &d);
    provider.root = root;
    Results results;
    fixtures::ReadOut(root, 9216, 0, 10, &results);
    // Exactly one read's worth of requests: at the limit the filter reports the end, and the nine
    // further reads that are allowed do not happen.
    EXPECT_EQ(provider.nextCalls, QvSequenceFilter::kMaxPartsPerRead);
    EXPECT_EQ(results.back().first, 1);
    root->Release();
}

// ---------------------------------------------------------------------------
// Overlaps and crossfades.

// a, then b mixed in from byte point on (saturating), then the rest of b.
Bytes OverlapExpected(const Bytes& a, const Bytes& b, size_t point)
{
    Bytes out = a;
    // Resizing fills the new bytes with 0 and never shortens the output below a. For 20,000 and
    // 6,000 bytes with the point at 16,000 the result is 22,000 bytes: 4,000 mixed, then 2,000 of
    // b alone.
    out.resize(std::max(a.size(), point + b.size()));
    for (size_t i = 0; i < b.size() / 2; ++i) {
        // The point is in bytes and i in samples, hence the halving; the point has to be even.
        const size_t at = point / 2 + i;
        const int32_t previous = 2 * at < a.size() ? SampleAt(a, at) : 0;
        PutSample(out, at, previous + SampleAt(b, i));
    }
    return out;
}

fixtures::ChainRoot* OverlapChain(OpenedBank& bank, bool streamed, QvAudioSource* filter, uint32_t length,
                                  Provider& provider, uint32_t first = 1, uint32_t second = 2)
{
    // The bank is captured by reference and must outlive the chain, while the other two are
    // parameters of this function and are copied. The provider is the caller's for the same
    // reason: the descriptor only points to it.
    provider.next = [&bank, streamed, second] { return fixtures::MakeLeaf(bank.Kind(streamed), second); };
    VoiceDescriptor d;
    d.flags = kVoiceSequenceOwner | kVoiceHandle | kVoiceOverlapLength;
    d.sequenceOwner = &provider;
    d.handle = kHandle;
    d.overlapLength = length;
    fixtures::ChainRoot* root = Chain(fixtures::MakeLeaf(bank.Kind(streamed), first), {filter}, &d);
    provider.root = root;
    return root;
}

TEST(SourceFilterTest, AnOverlapMixesTheNextPartInBeforeTheEnd)
{
    const Bytes file = MonoFile({10000, 3000, 1000, 15000});
    OpenedBank bank(file);
    const Bytes a = FilterEntryData(file, 1), b = FilterEntryData(file, 2), c = FilterEntryData(file, 3), e = FilterEntryData(file, 4);
    const struct {
        const char* name;
        // The length counts bytes back from the end of the first part: 4,000 before the end of
        // 20,000 puts the point at 16,000. A length of 0 does not mean no overlap; the next part
        // is then mixed in from the very start.
        uint32_t first, second, length, chunk;
        Bytes expected;
    } cases[] = {
        {"4,000 bytes before the end", 1, 2, 4000, 9216, OverlapExpected(a, b, 16000)},
        {"length 0 starts at once", 3, 2, 0, 9216, OverlapExpected(c, b, 0)},
        {"length 0 in small reads", 3, 2, 0, 1000, OverlapExpected(c, b, 0)},
        // The point is 0, but the phase starts after the first read.
        {"a length past the sound", 3, 2, 50000, 700, OverlapExpected(c, b, 700)},
        // A read bigger than the side buffer goes in pieces.
        {"reads of 20,000 bytes", 3, 4, 0, 20000, OverlapExpected(c, e, 0)},
    };
    for (const auto& t : cases)
        for (bool streamed : {true, false}) {
            SCOPED_TRACE(testing::Message() << t.name << (streamed ? " streamed" : " mapped"));
            Provider provider;
            fixtures::ChainRoot* root =
                OverlapChain(bank, streamed, new QvOverlapFilter, t.length, provider, t.first, t.second);
            Results results;
            EXPECT_EQ(fixtures::ReadOut(root, t.chunk, kReadEndAtOnce, 100, &results), t.expected);
            EXPECT_EQ(results.back().first, 1);
            // One request per overlap, even where the next part outlasts the first: its remainder
            // plays without asking for another part.
            EXPECT_EQ(provider.nextCalls, 1);
            root->Release();
        }
}

TEST(SourceFilterTest, ASilentNextPartMixesAsSilence)
{
    const Bytes file = fixtures::WriteSampleData({fixtures::PcmEntry(22050, 16, 1, 3000, 1),
                                                  fixtures::PcmEntry(22050, 16, 1, 3000, 2), fixtures::SilentEntry(6000)});
    OpenedBank bank(file);
    const Bytes a = FilterEntryData(file, 1);
    for (bool crossfade : {false, true}) {
        SCOPED_TRACE(crossfade ? "crossfade" : "overlap");
        // Both branches have to give one pointer type, which works because the crossfade filter
        // derives from the overlap filter.
        auto make = [crossfade]() -> QvAudioSource* {
            return crossfade ? new QvCrossfadeFilter : new QvOverlapFilter;
        };
        // A PCM part first: the freed filter's side buffer held its samples
        // (its memory is likely the next filter's).
        Provider first;
        fixtures::ChainRoot* root = OverlapChain(bank, false, make(), 0, first, 1, 2);
        fixtures::ReadOut(root, 9216, kReadEndAtOnce, 10);
        root->Release();
        // A silent part adds nothing: the silent source writes nothing.
        Provider provider;
        root = OverlapChain(bank, false, make(), 0, provider, 1, 3);
        Bytes expected = a;
        // With a length of 0 the fade spans the whole first part, 6,000 bytes or 3,000 samples.
        // The silent part adds nothing, so the output is the first part alone, falling from full
        // gain by 1/3,000 per sample.
        if (crossfade)
            RampExpected(expected, 0, 3000, 1.0f, -1.0f / 3000.0f);
        const Bytes out = fixtures::ReadOut(root, 9216, kReadEndAtOnce, 10);
        // Fatal on purpose: the Slice below does not check its range and would read past the end
        // of a shorter output.
        ASSERT_EQ(out.size(), 6000u);
        EXPECT_EQ(Slice(out, 0, 6000), expected);
        root->Release();
    }
}

TEST(SourceFilterTest, APreviousPartThatEndsBeforeTheOverlapPointMixesNothing)
{
    // The first part starts 1,800 bytes in: it ends 1,300 bytes before its
    // overlap point (1,500). Bit 0 clear: it drains, then ends.
    const Bytes file = MonoFile({1000, 1500});
    OpenedBank bank(file);
    const Bytes a = FilterEntryData(file, 1), b = FilterEntryData(file, 2);
    for (bool streamed : {true, false}) {
        platform::ManualClock clock(1000000);
        Provider provider;
        provider.next = [&] { return fixtures::MakeLeaf(bank.Kind(streamed), 2); };
        VoiceDescriptor d;
        d.flags = kVoiceSequenceOwner | kVoiceOverlapLength;
        d.sequenceOwner = &provider;
        d.overlapLength = 500;
        QvAudioSource* leaf = fixtures::MakeLeaf(bank.Kind(streamed), 1);
        leaf->SetPosition(1800);
        fixtures::ChainRoot* root = Chain(leaf, {new QvOverlapFilter}, &d);
        provider.root = root;
        // Filled with a value that is not silence, so that silence the filter merely skipped
        // instead of writing would show up in the comparison.
        std::vector<uint8_t> buffer(9216, 0xEE);
        uint32_t got = 0, flags = 0;
        EXPECT_EQ(root->Read(buffer.data(), 9216, &got, &flags), 0);
        EXPECT_EQ(Slice(buffer, 0, got), Slice(a, 1800, 2000));
        // Lets the first part finish draining. Until then the read above has only its 200 bytes to
        // give, and the overlap cannot go on to the next part.
        clock.AdvanceMilliseconds(1000);
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        EXPECT_EQ(root->Read(buffer.data(), 9216, &got, &flags), 0);
        // The point of 1,500 counts bytes delivered, not the leaf's position: 200 have come out,
        // so 1,300 bytes of silence are still due before the 3,000 of the next part.
        EXPECT_EQ(Slice(buffer, 0, got), Join({Bytes(1300, 0), b})) << "silence up to the point, then the next part";
        EXPECT_NE(dynamic_cast<QvSampleSource*>(root->GetInner()), nullptr) << "the overlap left the chain";
        root->Release();
    }
}

TEST(SourceFilterTest, MixingSaturates)
{
    const struct {
        int16_t previous, next;
        int16_t sum;
    } cases[] = {{30000, 10000, 32767}, {-30000, -10000, -32768}, {32767, 1, 32767},
                 {-32768, -1, -32768}, {100, -50, 50},            {-20000, 20000, 0}};
    auto* overlap = new QvOverlapFilter;
    auto* crossfade = new QvCrossfadeFilter; // never opened with a length: plain mixing
    for (QvOverlapFilter* filter : {static_cast<QvOverlapFilter*>(overlap), static_cast<QvOverlapFilter*>(crossfade)})
        for (const auto& c : cases) {
            // The second value is a guard: the count given to MixInto is in samples, and a count
            // taken as something larger would change the 7.
            int16_t dest[2] = {c.previous, 7};
            const int16_t side[2] = {c.next, 9};
            uint8_t d[4], s[4];
            std::memcpy(d, dest, 4);
            std::memcpy(s, side, 4);
            filter->MixInto(d, s, 1);
            std::memcpy(dest, d, 4);
            EXPECT_EQ(dest[0], c.sum) << c.previous << " + " << c.next;
            EXPECT_EQ(dest[1], 7) << "one sample only";
        }
    overlap->Release();
    crossfade->Release();
}

TEST(SourceFilterTest, ACrossfadeCrossesTheGainsOverTheOverlap)
{
    const Bytes file = MonoFile({10000, 3000, 1000});
    OpenedBank bank(file);
    const Bytes a = FilterEntryData(file, 1), b = FilterEntryData(file, 2);
    // 4,000 bytes: 2,000 samples, a step of 1/2,000 per sample.
    Bytes expected = OverlapExpected(a, b, 16000);
    const float step = 1.0f / 2000.0f;
    // Replaces the 2,000 overlapped samples, from sample 8,000 of the first part. At k = 500 the
    // gains are 0.75 for the first part and 0.25 for the next. Each product is rounded on its own
    // before the sum; rounding the sum once could differ by 1.
    for (size_t k = 0; k < 2000; ++k) {
        const size_t at = 8000 + k;
        const float t = float(k) * step;
        PutSample(expected, at, int32_t(std::lrint(float(SampleAt(a, at)) * std::clamp(1.0f - t, 0.0f, 1.0f))) +
                                    int32_t(std::lrint(float(SampleAt(b, k)) * std::clamp(t, 0.0f, 1.0f))));
    }
    for (bool streamed : {true, false}) {
        Provider provider;
        auto* crossfade = new QvCrossfadeFilter;
        fixtures::ChainRoot* root = OverlapChain(bank, streamed, crossfade, 4000, provider);
        // The step is per sample while the length is in bytes: 4,000 bytes are 2,000 samples.
        EXPECT_FLOAT_EQ(crossfade->Step(), step);
        EXPECT_EQ(fixtures::ReadOut(root, 9216, kReadEndAtOnce, 100), expected);
        root->Release();
    }
    // Nothing to cross over (a first part with no data, overlapped from its
    // start): the parts mix as the plain overlap; an overlap of one byte has
    // no step either.
    const Bytes empty =
        fixtures::WriteSampleData({fixtures::PcmEntry(22050, 16, 1, 0, 1), fixtures::PcmEntry(22050, 16, 1, 500, 2)});
    OpenedBank second(empty);
    {
        Provider provider;
        auto* crossfade = new QvCrossfadeFilter;
        fixtures::ChainRoot* root = OverlapChain(second, false, crossfade, 0, provider);
        // A step of 0 must select plain mixing. Used as a ramp it would hold the next part's gain
        // at 0 for the whole overlap, and the output below would be silent instead of the second
        // entry.
        EXPECT_EQ(crossfade->Step(), 0.0f);
        EXPECT_EQ(fixtures::ReadOut(root, 9216, kReadEndAtOnce, 100), FilterEntryData(empty, 2));
        root->Release();
    }
    {
        Provider provider;
        auto* crossfade = new QvCrossfadeFilter;
        fixtures::ChainRoot* root = OverlapChain(bank, false, crossfade, 1, provider);
        // One byte holds no whole 16-bit sample, so there is no sample count to divide by. Here it
        // only matters that the chain still runs to its end.
        EXPECT_EQ(crossfade->Step(), 0.0f);
        Results results;
        fixtures::ReadOut(root, 9216, kReadEndAtOnce, 100, &results);
        EXPECT_EQ(results.back().first, 1);
        root->Release();
    }
}

// ---------------------------------------------------------------------------
// End notification, write-back and identifiers.

TEST(SourceFilterTest, TheEndIsNotifiedOnce)
{
    OpenedBank bank(MonoFile({100}));
    Provider provider;
    VoiceDescriptor d;
    d.flags = kVoiceCallbackOwner | kVoiceHandle;
    d.callbackOwner = &provider;
    d.handle = kHandle;
    auto* notify = new QvEndNotifyFilter;
    int32_t result = -1;
    EXPECT_EQ(*notify->Open(&result, &d), 0) << "opens without an inner";
    uint32_t got = 5;
    // Without an inner source this filter reports a normal end with no bytes, where the start
    // offset filter returns an error.
    EXPECT_EQ(notify->Read(nullptr, 10, &got, nullptr), 1);
    EXPECT_EQ(got, 0u);
    // The source is attached after the filter was opened, and nothing is opened again. The owner
    // and the handle that DeviceDone gets must therefore have been kept from that first call.
    notify->SetInner(fixtures::MakeLeaf(bank.mapped, 1));
    notify->SetId(kChainId);
    fixtures::ChainRoot* root = fixtures::MakeRoot(notify);
    EXPECT_EQ(fixtures::ReadOut(root, 9216, kReadEndAtOnce, 3).size(), 200u);
    root->NotifyEnd(1);
    // Called with the other value on purpose: one call in total and a stored keep of 1 show that
    // the first notification went through and this one was dropped.
    root->NotifyEnd(0);
    EXPECT_EQ(provider.doneCalls, 1);
    EXPECT_EQ(provider.lastId, kChainId);
    EXPECT_EQ(provider.lastHandle, kHandle);
    EXPECT_EQ(provider.lastKeep, 1);
    root->Release();
}

TEST(SourceFilterTest, FiltersWriteTheirSettingsBack)
{
    OpenedBank bank(MonoFile({1000}));
    Provider sequence, callback;
    VoiceDescriptor d;
    d.flags = kVoiceLoopCount | kVoiceSequenceOwner | kVoiceHandle | kVoiceCallbackOwner | kVoiceFadeLength;
    d.loopCount = 3;
    d.sequenceOwner = &sequence;
    d.callbackOwner = &callback;
    d.handle = kHandle;
    d.fadeLength = 100;
    // The descriptor passes through all four filters and each picks out its own fields. The loop
    // is innermost, so its count has to travel through the other three in both directions.
    fixtures::ChainRoot* root = Chain(fixtures::MakeLeaf(bank.mapped, 1),
                                      {new QvEndNotifyFilter, new QvSequenceFilter, new QvFadeOutFilter, new QvLoopFilter}, &d);
    std::vector<uint8_t> buffer(2500);
    uint32_t got = 0, flags = 0;
    root->Read(buffer.data(), 2500, &got, &flags); // one pass and a half
    VoiceDescriptor back;
    // For a write-back the flags say which fields are wanted. The descriptor without flags further
    // down has to keep its defaults.
    back.flags = kVoiceLoopCount | kVoiceSequenceOwner | kVoiceHandle;
    root->StoreParameters(&back);
    // The count written back is what is left, the current pass included: 2,500 bytes are one full
    // pass of 2,000 and part of the second, so 3 becomes 2.
    EXPECT_EQ(back.loopCount, 2);
    EXPECT_EQ(back.sequenceOwner, &sequence);
    EXPECT_EQ(back.handle, kHandle);
    VoiceDescriptor unasked;
    root->StoreParameters(&unasked);
    EXPECT_EQ(unasked.loopCount, 0);
    EXPECT_EQ(unasked.sequenceOwner, nullptr);
    // Opening again with a new count (a voice changing its loops) takes it.
    VoiceDescriptor again;
    again.flags = kVoiceLoopCount;
    again.loopCount = kLoopForever;
    int32_t result = -1;
    // Opens a chain that is already playing, with only the loop count flagged, so the new count
    // replaces the 2 plays that were left.
    root->Open(&result, &again);
    root->StoreParameters(&back);
    EXPECT_EQ(back.loopCount, kLoopForever);
    root->Release();
}

TEST(SourceFilterTest, IdentifiersAreKeptOrHandedOnByKind)
{
    OpenedBank bank(MonoFile({100}));
    const struct {
        const char* name;
        std::function<QvAudioSource*()> make;
        // The filters that take a next part keep the identifier and leave their inner source at 0.
        // Find then stops at the filter, and the new part is attached there instead of below the
        // old leaf.
        uint32_t own, inner; // identifiers after SetId(5)
    } cases[] = {
        {"fade-in", [] { return new QvFadeInFilter; }, 0, 5},
        {"fade-out", [] { return new QvFadeOutFilter; }, 0, 5},
        {"loop", [] { return new QvLoopFilter; }, 5, 5},
        {"loop region", [] { return new QvLoopRegionFilter(nullptr); }, 5, 5},
        {"start offset", [] { return new QvStartOffsetFilter; }, 5, 5},
        {"sequence", [] { return new QvSequenceFilter; }, 5, 0},
        {"overlap", [] { return new QvOverlapFilter; }, 5, 0},
        {"crossfade", [] { return new QvCrossfadeFilter; }, 5, 0},
        {"end notify", [] { return new QvEndNotifyFilter; }, 5, 0},
    };
    for (const auto& c : cases) {
        QvAudioSource* filter = c.make();
        QvAudioSource* leaf = fixtures::MakeLeaf(bank.mapped, 1);
        filter->SetInner(leaf);
        filter->SetId(5);
        EXPECT_EQ(filter->Id(), c.own) << c.name;
        EXPECT_EQ(leaf->Id(), c.inner) << c.name;
        // The leaf is not released separately: a source goes with the filter that holds it.
        filter->Release();
    }
}

// ---------------------------------------------------------------------------
// Golden bytes of the fixture chains, the same streamed and mapped.

TEST(SourceFilterTest, FixtureChainsGiveTheirGoldenBytesStreamedAndMapped)
{
    fixtures::SampleDataEntry looped = fixtures::PcmEntry(22050, 16, 2, 6000, 21);
    looped.loopStart = 4000;
    looped.loopEnd = 16000;
    const Bytes file = fixtures::WriteSampleData({fixtures::PcmEntry(44100, 16, 1, 12000, 11),
                                                  fixtures::PcmEntry(22050, 16, 1, 9000, 12), looped,
                                                  fixtures::PcmEntry(11025, 8, 1, 5000, 13), fixtures::SilentEntry(3000)});
    OpenedBank bank(file);
    uint8_t header3[40];
    // Entry 3 is the stereo one with the loop region. The copy lives on the stack of this test,
    // which is enough because the chains are built and released within it.
    std::memcpy(header3, file.data() + fixtures::SampleDataEntryOffset(file, 3), 40);
    struct Golden {
        const char* name;
        std::function<fixtures::ChainRoot*(bool, Provider&)> build;
        // Depends on every byte, so a change in the generated samples, the rounding or the order
        // of mixing shows here even if the size stays the same.
        uint64_t hash;
        size_t size;
    };
    // All chains share these values, and the flags choose which of them a chain takes. The loop
    // count is in plays; the fade and overlap lengths are in bytes.
    auto descriptor = [](uint32_t flags) {
        VoiceDescriptor d;
        d.flags = flags;
        d.loopCount = 3;
        d.fadeLength = 6000;
        d.overlapLength = 5000;
        d.handle = kHandle;
        return d;
    };
    const Golden goldens[] = {
        {"loop of 3",
         [&](bool s, Provider&) {
             VoiceDescriptor d = descriptor(kVoiceLoopCount);
             return Chain(fixtures::MakeLeaf(bank.Kind(s), 4), {new QvLoopFilter}, &d);
         },
         0xe52063b5bc5332cfull, 15000},
        {"region of 3 from a start offset",
         [&](bool s, Provider&) {
             VoiceDescriptor d = descriptor(kVoiceLoopCount);
             QvAudioSource* leaf = fixtures::MakeLeaf(bank.Kind(s), 3);
             auto* offset = new QvStartOffsetFilter;
             offset->SetInner(leaf);
             // 33 ms of 16-bit stereo at 22,050 Hz are 2,910.6 bytes, and the leaf lands on 2,912.
             // The size follows from that: 13,088 bytes to the loop end, two more passes of 12,000
             // and the last 8,000 give 45,088.
             offset->MoveToOffset(33);
             offset->Finish();
             return Chain(leaf, {new QvLoopRegionFilter(header3)}, &d);
         },
         0x05966a490a401a56ull, 45088},
        {"fade-in and fade-out",
         [&](bool s, Provider&) {
             VoiceDescriptor d = descriptor(kVoiceFadeLength);
             // The fade-in is the inner filter and the fade-out the outer. With 6,000 bytes each
             // in a sound of 24,000 the two ramps do not meet.
             return Chain(fixtures::MakeLeaf(bank.Kind(s), 1), {new QvFadeOutFilter, new QvFadeInFilter}, &d);
         },
         0x5c965d5c773b89caull, 24000},
        {"sequence of two parts",
         [&](bool s, Provider& p) {
             VoiceDescriptor d = descriptor(kVoiceSequenceOwner | kVoiceHandle);
             d.sequenceOwner = &p;
             int part = 0;
             // Holds its own copy of the counter, because the local one is gone when build returns
             // and next is called later, during the reads. The flag s is copied for the same
             // reason. Only the first call gives a part.
             p.next = [&bank, s, part]() mutable -> QvAudioSource* {
                 return ++part == 1 ? fixtures::MakeLeaf(bank.Kind(s), 2) : nullptr;
             };
             fixtures::ChainRoot* root = Chain(fixtures::MakeLeaf(bank.Kind(s), 1), {new QvSequenceFilter}, &d);
             p.root = root;
             return root;
         },
         0xc7a3c09a624f6693ull, 42000},
        {"overlap",
         [&](bool s, Provider& p) { return OverlapChain(bank, s, new QvOverlapFilter, 5000, p, 1, 2); }, 0xe6f59415ea1d1ff8ull, 37000},
        {"crossfade",
         [&](bool s, Provider& p) { return OverlapChain(bank, s, new QvCrossfadeFilter, 5000, p, 1, 2); }, 0x1b48e3aefa34bd0aull, 37000},
    };
    for (const Golden& g : goldens) {
        std::vector<Bytes> outs;
        for (bool streamed : {true, false}) {
            // A new provider for each run: its root and next belong to one chain only and would
            // point to a released one otherwise.
            Provider provider;
            fixtures::ChainRoot* root = g.build(streamed, provider);
            outs.push_back(fixtures::ReadOut(root, 9216, kReadEndAtOnce, 1000));
            root->Release();
        }
        // The streamed output is first and the mapped one second, as in the loop above. Because
        // they must be equal, one hash and one size cover both. For the overlap chains the size is
        // 24,000 - 5,000 + 18,000 = 37,000.
        EXPECT_EQ(outs[0], outs[1]) << g.name;
        EXPECT_EQ(fixtures::Fnv1a(outs[1]), g.hash) << g.name;
        EXPECT_EQ(outs[1].size(), g.size) << g.name;
    }
}

} // namespace
