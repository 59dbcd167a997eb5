// The float block decoder on small hand-worked streams (each step pinned),
// its edge cases, and the leaves over both kinds of bank with golden PCM.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures/FloatBlockWriter.h"
#include "fixtures/SampleChains.h"
#include "fixtures/SampleDataWriter.h"
#include "sound/FloatBlockDecoder.h"
#include "sound/FloatBlockSources.h"

namespace {

using fixtures::FloatBlockPulse;
using fixtures::FloatBlockStream;

// Decodes blocks from bytes with the memory reader.
struct Decoded {
    std::vector<std::vector<float>> channel[2]; // [ch][block][sample]
};

// The caller says how many blocks to decode, since nothing here looks for the end of the bytes.
// stereoBit tells the decoder whether the stream opens with a stereo flag; a wrong value would
// shift all that follows by one bit.
Decoded Decode(const std::vector<uint8_t>& bytes, int blocks, bool stereoBit = true)
{
    QvFloatBlockBitReader reader;
    reader.StartMemory(bytes.data(), uint32_t(bytes.size()));
    auto* decoder = new QvFloatBlockDecoder;
    decoder->Start(&reader, stereoBit);
    Decoded out;
    for (int b = 0; b < blocks; ++b) {
        decoder->DecodeBlock();
        // A mono stream leaves channel[1] empty, so tests on mono data may index channel[0] alone.
        for (int ch = 0; ch < (decoder->Stereo() ? 2 : 1); ++ch)
            out.channel[ch].emplace_back(decoder->Output(ch), decoder->Output(ch) + 432);
    }
    delete decoder;
    return out;
}

// 108 (or 54) unvoiced codes: zeros except the given positions.
std::vector<FloatBlockPulse> Sparse(int count, std::initializer_list<std::pair<int, int>> values, bool voiced = false)
{
    std::vector<int> v(size_t(count), 0);
    // The key is the index of the code, not of the sample. In mode 1 the codes fall on every
    // second sample, so index 3 with phase 1 lands at sample 2 x 3 + 1 = 7.
    for (auto [at, value] : values)
        v[size_t(at)] = value;
    return fixtures::FloatBlockPulses(v, voiced);
}

// Each sub-block gets a full set of 108 zero codes, as mode 0 expects, and a test then replaces
// the few it needs. A test that switches to mode 1 has to replace all four sets with 54 codes.
FloatBlockStream QuietStream(int blocks)
{
    FloatBlockStream s;
    s.b = 1; // gain[0] = 16
    s.blocks.resize(size_t(blocks));
    for (auto& block : s.blocks)
        for (auto& sub : block[0].sub)
            sub.pulses = Sparse(108, {});
    return s;
}

// With all filter coefficients zero the output is the excitation itself, gain times pulse, so it
// can be compared exactly. Sub-block 1 starts at sample 108, which puts its pulse 3 at sample 111:
// 16 x 1.05 x 1.05 x 2 = 35.28.
TEST(FloatBlockDecoderTest, AllCoefficientsZeroGiveGainTimesPulses)
{
    FloatBlockStream s = QuietStream(1);
    s.c = 10; // r = 1.05
    auto& sub = s.blocks[0][0].sub;
    sub[0].pulses = Sparse(108, {{0, 2}, {5, -2}});
    sub[1].gainIndex = 2;
    sub[1].pulses = Sparse(108, {{3, 2}});
    const Decoded d = Decode(fixtures::WriteFloatBlock(s), 1);
    const std::vector<float>& out = d.channel[0][0];
    const float r = 1.04f + 0.001f * 10.0f;
    // Multiplied one factor at a time: the check is for equal floats, and forming r * r first
    // could round differently.
    const float g2 = (16.0f * r) * r;
    for (int i = 0; i < 432; ++i) {
        float expected = 0.0f;
        if (i == 0)
            expected = 32.0f;
        else if (i == 5)
            expected = -32.0f;
        else if (i == 111)
            expected = g2 * 2.0f;
        ASSERT_EQ(out[size_t(i)], expected) << i;
    }
}

// The decoder goes from the old coefficient to the new one in four equal steps, at samples 0, 12,
// 24 and 36. From 0 to 0.670635 the stages are about 0.168, 0.335, 0.503 and 0.671.
TEST(FloatBlockDecoderTest, OneCoefficientIsAOnePoleFilterReachedInFourSteps)
{
    FloatBlockStream s = QuietStream(2);
    s.blocks[0][0].indices[0] = 45; // entry 32 + 13: 0.670635, unvoiced (45 >= 32)
    s.blocks[1][0].indices[0] = 45;
    s.blocks[0][0].sub[0].pulses = Sparse(108, {{0, 2}});
    s.blocks[1][0].sub[0].pulses = Sparse(108, {{0, 2}});
    const Decoded d = Decode(fixtures::WriteFloatBlock(s), 2);
    const float k = 0.670635f;
    const float step = (k - 0.0f) * 0.25f;
    float coefficient = 0.0f;
    float previous = 0.0f;
    for (int stage = 0; stage < 4; ++stage) {
        coefficient = coefficient + step;
        // The first three stages last 12 samples each; the fourth runs from 36 to the block's end.
        const int end = stage < 3 ? 12 * stage + 12 : 432;
        for (int n = 12 * stage; n < end; ++n) {
            const float e = n == 0 ? 32.0f : 0.0f;
            // Each output feeds the next one with its sign turned: the pulse gives 32, and sample
            // 1 is -0.16766 x 32, about -5.37.
            const float y = e + -coefficient * previous;
            ASSERT_FLOAT_EQ(d.channel[0][0][size_t(n)], y) << n;
            previous = y;
        }
    }
    // The second block starts from the coefficient reached: no steps left.
    const float again = coefficient + (k - coefficient) * 0.25f;
    // previous still holds the last output of the first block, because the filter's memory carries
    // over the border between blocks.
    EXPECT_NEAR(d.channel[0][1][0], 32.0f + -again * previous, 1e-3f);
}

// A lag field of 0 stands for a delay of 108 samples, one whole sub-block. The coefficients are
// zero, so the output shows the excitation directly.
TEST(FloatBlockDecoderTest, PitchGainCopiesTheHistory)
{
    FloatBlockStream s = QuietStream(2);
    auto& first = s.blocks[0][0].sub;
    first[0].pulses = Sparse(108, {{0, 2}, {50, -2}, {107, 2}});
    for (int k = 1; k < 4; ++k) {
        first[size_t(k)].pitchGain = 15; // 1.0: the sub-block before, again
        first[size_t(k)].lag = 0;
    }
    first[1].pulses = Sparse(108, {});
    first[2].pulses = Sparse(108, {});
    first[3].pulses = Sparse(108, {{10, 2}}); // on top of the copy
    // Block 2, sub-block 0: a delay of 255 + 108 reaches 39 samples before
    // the history: those take 0.
    auto& second = s.blocks[1][0].sub;
    second[0].pitchGain = 15;
    second[0].lag = 255;
    const Decoded d = Decode(fixtures::WriteFloatBlock(s), 2);
    const std::vector<float>& a = d.channel[0][0];
    for (int i = 0; i < 108; ++i) {
        ASSERT_EQ(a[size_t(108 + i)], a[size_t(i)]) << i;
        ASSERT_EQ(a[size_t(216 + i)], a[size_t(i)]) << i;
        ASSERT_EQ(a[size_t(324 + i)], a[size_t(i)] + (i == 10 ? 32.0f : 0.0f)) << i;
    }
    // History value j is block 1's excitation 108 + j.
    const std::vector<float>& b = d.channel[0][1];
    // The history is 324 samples long and the delay is 363, so sample i looks back to history
    // value i - 39. Block 1's pulse at sample 108 comes back at 39, and the one at 158 at 89.
    for (int i = 0; i < 108; ++i) {
        const float expected = i < 39 ? 0.0f : a[size_t(108 + i - 39)];
        ASSERT_EQ(b[size_t(i)], expected) << i;
    }
}

// A mode 1 sub-block codes 54 of its 108 pulses, on the odd samples when phase is 1. With zeroFill
// 0 the samples between are interpolated and the gain is halved; with zeroFill 1 they stay zero
// and the gain stays 16.
TEST(FloatBlockDecoderTest, ModeOneInterpolatesTheOtherPositionsAndHalvesTheGain)
{
    for (int zeroFill : {0, 1}) {
        SCOPED_TRACE(zeroFill);
        FloatBlockStream s = QuietStream(1);
        s.mode = 1;
        for (auto& sub : s.blocks[0][0].sub)
            sub.pulses = Sparse(54, {});
        auto& sub = s.blocks[0][0].sub[0];
        sub.phase = 1;
        sub.zeroFill = zeroFill;
        sub.pulses = Sparse(54, {{0, 2}, {3, -2}}); // positions 1 and 7
        const Decoded d = Decode(fixtures::WriteFloatBlock(s), 1);
        // Five zeros stand on each side of the 108 pulses, since the interpolation reaches five
        // samples left and right: 5 + 108 + 5 = 118.
        float p[118] = {};
        float* pulses = p + 5;
        pulses[1] = 2.0f;
        pulses[7] = -2.0f;
        float gain = 16.0f;
        if (!zeroFill) {
            // Can be done in place: the even positions written take their input from the odd
            // offsets 1, 3 and 5, so from odd positions alone. Position 0 becomes 0.59738594 x 2 =
            // 1.195, which at gain 8 is about 9.56.
            for (int m = 0; m < 108; m += 2)
                pulses[m] = 0.01803268f * (pulses[m - 5] + pulses[m + 5]) - 0.11459156f * (pulses[m - 3] + pulses[m + 3]) +
                            0.59738594f * (pulses[m - 1] + pulses[m + 1]);
            gain = gain * 0.5f;
        }
        for (int i = 0; i < 108; ++i)
            ASSERT_EQ(d.channel[0][0][size_t(i)], gain * pulses[i]) << i;
        if (!zeroFill) {
            EXPECT_NE(d.channel[0][0][0], 0.0f);
            EXPECT_NE(d.channel[0][0][2], 0.0f);
        } else {
            EXPECT_EQ(d.channel[0][0][0], 0.0f);
        }
    }
}

// Values are written as {value, 0} and runs of zeros as {0, length}. The later sub-blocks show
// that the excess of the long run is dropped and not carried over.
TEST(FloatBlockDecoderTest, AZeroRunIsCutAtTheSubBlocksEnd)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const int positions = mode ? 54 : 108;
        FloatBlockStream s;
        s.mode = mode;
        s.b = 1;
        s.blocks.resize(1);
        auto& block = s.blocks[0][0];
        block.indices[0] = 0; // coefficient 0, voiced (0 < 32)
        for (auto& sub : block.sub) {
            sub.zeroFill = 1;
            sub.pulses.clear();
        }
        // Sub-block 0: position 0 to 96 (or 0, 2, .. 96) hold 1, then a
        // run of 70 from position 98: 10 zeros (5 at step 2) are written.
        for (int p = 0; p < 98; p += mode ? 2 : 1)
            block.sub[0].pulses.push_back({1, 0});
        block.sub[0].pulses.push_back({0, 70});
        // The next sub-blocks read on from the right bit.
        block.sub[1].pulses = {{5, 0}, {0, 70}, {0, positions - 71}};
        // In mode 1, 54 - 71 is negative, so the three codes above do not fit. One run of 53
        // follows the 5 instead: 1 + 53 = 54.
        if (positions - 71 < 7)
            block.sub[1].pulses = {{5, 0}, {0, positions - 1}};
        block.sub[2].pulses = {{0, positions}};
        if (positions > 70)
            block.sub[2].pulses = {{0, 70}, {0, positions - 70}};
        block.sub[3].pulses = {{-4, 0}, {0, 70}};
        const Decoded d = Decode(fixtures::WriteFloatBlock(s), 1);
        const std::vector<float>& out = d.channel[0][0];
        const int step = mode ? 2 : 1;
        for (int i = 0; i < 108; ++i)
            ASSERT_EQ(out[size_t(i)], (i % step == 0 && i < 98) ? 16.0f : 0.0f) << i;
        // Gain 16 times the first codes 5, 0 and -4. They come out right if the cut run in
        // sub-block 0 left the reader on the next sub-block's first bit.
        EXPECT_EQ(out[108], 80.0f);
        EXPECT_EQ(out[216], 0.0f);
        EXPECT_EQ(out[324], -64.0f);
    }
}

// ToSample rounds to the nearest integer and clamps. The ties 2.5 and -2.5 go to 2 and -2 while
// 0.6 goes to 1, so neither truncation nor rounding halves away from zero would pass.
TEST(FloatBlockDecoderTest, ValuesPastTheSixteenBitRangeSaturate)
{
    struct Case {
        float value;
        int16_t sample;
    };
    for (Case c : {Case{32766.6f, 32767}, Case{40000.0f, 32767}, Case{1e30f, 32767}, Case{-32768.4f, -32768},
                   Case{-70000.0f, -32768}, Case{-1e30f, -32768}, Case{2.5f, 2}, Case{-2.5f, -2}, Case{0.6f, 1}}) {
        EXPECT_EQ(QvFloatBlockDecoder::ToSample(c.value), c.sample) << c.value;
    }
    // Through a stream: gain 128 x 1.103^63 x 6.
    FloatBlockStream s;
    // r is 1.04 + 0.063 = 1.103, so gain index 63 multiplies 128 by about 481. A pulse of 6 then
    // comes to roughly 370,000, far outside the 16-bit range.
    s.b = 15;
    s.c = 63;
    s.blocks.resize(1);
    auto& block = s.blocks[0][0];
    block.indices[0] = 0; // voiced
    for (auto& sub : block.sub) {
        sub.gainIndex = 63;
        sub.pulses = {{0, 70}, {0, 38}};
    }
    // Two values and two runs fill the sub-block: 2 + 70 + 36 = 108.
    block.sub[0].pulses = {{6, 0}, {-6, 0}, {0, 70}, {0, 36}};
    const Decoded d = Decode(fixtures::WriteFloatBlock(s), 1);
    EXPECT_EQ(QvFloatBlockDecoder::ToSample(d.channel[0][0][0]), 32767);
    EXPECT_EQ(QvFloatBlockDecoder::ToSample(d.channel[0][0][1]), -32768);
}

// ---------------------------------------------------------------------------
// The leaves.

QvAudioSource* FloatLeaf(QvBankDataFile* file, uint32_t index)
{
    // ReadEntryHeader gets the address of header, so it may fill copy or point header elsewhere.
    // copy ends with this function, so a source must not keep a pointer to it.
    uint8_t copy[kEntryHeaderSize] = {};
    const uint8_t* header = copy;
    int32_t result = -1;
    file->ReadEntryHeader(&result, &header, index);
    if (result != 0)
        return nullptr;
    if (file->IsStreamed())
        return new QvFloatBlockFileSource(file, header, index);
    return new QvFloatBlockMemorySource(file, header);
}

std::vector<uint8_t> PlayLeaf(QvBankDataFile* file, uint32_t index, uint32_t chunk)
{
    QvAudioSource* leaf = FloatLeaf(file, index);
    // A fatal ASSERT needs a void function, so a null leaf is reported here and left through an
    // empty result.
    EXPECT_NE(leaf, nullptr);
    if (!leaf)
        return {};
    int32_t result = -1;
    leaf->Open(&result, nullptr);
    EXPECT_EQ(result, 0);
    std::vector<uint8_t> out = fixtures::ReadOut(leaf, chunk, kReadEndAtOnce, 100000);
    // The second pass has to start from the same state as the first: pitch history or coefficients
    // kept across the rewind would change the bytes.
    leaf->Rewind();
    EXPECT_TRUE(fixtures::ReadOut(leaf, chunk, kReadEndAtOnce, 100000) == out) << "a rewind replays the stream";
    leaf->Release();
    return out;
}

// The variant flag marks mono data without the leading stereo bit, so the bytes passed in must
// have been written to match.
fixtures::SampleDataEntry FloatEntry(const std::vector<uint8_t>& bytes, bool stereo, bool variant)
{
    uint8_t format = fixtures::kSdtFloatBlock;
    if (stereo)
        format |= fixtures::kSdtStereo;
    if (variant)
        format |= fixtures::kSdtVariant;
    return fixtures::CodedEntry(format, bytes, 22050, 0);
}

TEST(FloatBlockDecoderTest, MemoryAndFileLeavesGiveTheSameGoldenBytes)
{
    struct Case {
        const char* what;
        uint32_t seed;
        int blocks;
        bool stereo;
        int mode;
        uint64_t golden;
    };
    const Case cases[] = {
        {"mono, mode 0", 1, 30, false, 0, 0x5c11963bb6584754ull},
        {"stereo, mode 1", 2, 25, true, 1, 0x9e8bd22420781503ull},
        {"mono, mode 1, 40 blocks", 3, 40, false, 1, 0x1afa7a3a3909101eull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = fixtures::WriteFloatBlock(fixtures::RandomFloatBlockStream(c.seed, c.blocks, c.stereo, c.mode));
        // The entry after it is all ones: a reader that ran past its entry
        // would decode them.
        fixtures::SampleDataEntry after = fixtures::CodedEntry(fixtures::kSdtFloatBlock, std::vector<uint8_t>(9000, 0xFF), 22050, 0);
        fixtures::OpenedBank bank(fixtures::WriteSampleData({FloatEntry(bytes, c.stereo, false), after}));
        const std::vector<uint8_t> memory = PlayLeaf(bank.Kind(false), 1, 9216);
        // 1,000 bytes is no multiple of a block's 864 (mono) or 1,728 (stereo), so these reads
        // stop and resume inside blocks.
        const std::vector<uint8_t> file = PlayLeaf(bank.Kind(true), 1, 1000);
        const size_t channels = c.stereo ? 2 : 1;
        EXPECT_EQ(memory.size(), size_t(c.blocks) * 432 * channels * 2);
        EXPECT_TRUE(memory == file);
        // The same samples as the decoder's own blocks.
        const Decoded d = Decode(bytes, c.blocks);
        for (size_t i = 0; i < memory.size() / 2; ++i) {
            // Samples are interleaved. In stereo, i = 865 is channel 1 of frame 432, which is
            // sample 0 of block 1.
            const size_t frame = i / channels;
            const float v = d.channel[i % channels][frame / 432][frame % 432];
            const int16_t s = int16_t(memory[2 * i] | memory[2 * i + 1] << 8);
            ASSERT_EQ(s, QvFloatBlockDecoder::ToSample(v)) << i;
        }
        // Sound, not silence or a rail: the generator keeps the filter quiet.
        int peak = 0;
        size_t clipped = 0;
        for (size_t i = 0; i < memory.size() / 2; ++i) {
            // Widened to int before abs, so that -32768 gives 32768 and counts as clipped.
            const int v = std::abs(int(int16_t(memory[2 * i] | memory[2 * i + 1] << 8)));
            peak = std::max(peak, v);
            clipped += v >= 32767;
        }
        EXPECT_GT(peak, 100);
        EXPECT_LT(clipped, memory.size() / 200);
        EXPECT_EQ(fixtures::Fnv1a(memory), c.golden);
    }
}

// The stream is written in mode 1 without a stereo bit, so its first bit is a 1 that belongs to
// the mode. A leaf that took it for a stereo flag would give two channels and miss the expected
// size.
TEST(FloatBlockDecoderTest, AMonoEntryWithFormatBit2HasNoStereoBit)
{
    FloatBlockStream s = fixtures::RandomFloatBlockStream(4, 6, false, 1);
    s.stereoBit = false;
    const std::vector<uint8_t> bytes = fixtures::WriteFloatBlock(s);
    ASSERT_EQ(bytes[0] & 1, 1) << "the first bit is the excitation mode";
    fixtures::OpenedBank bank(fixtures::WriteSampleData({FloatEntry(bytes, false, true)}));
    const Decoded d = Decode(bytes, 6, false);
    for (bool streamed : {false, true}) {
        const std::vector<uint8_t> out = PlayLeaf(bank.Kind(streamed), 1, 4096);
        ASSERT_EQ(out.size(), 6u * 432 * 2);
        for (size_t i = 0; i < out.size() / 2; ++i)
            ASSERT_EQ(int16_t(out[2 * i] | out[2 * i + 1] << 8), QvFloatBlockDecoder::ToSample(d.channel[0][i / 432][i % 432]));
    }
}

// PlayLeaf expects Open to succeed for each cut, so even an entry with no data at all has to open,
// play and rewind.
TEST(FloatBlockDecoderTest, TruncatedAndEmptyDataEndWithoutReadingPastTheEntry)
{
    const std::vector<uint8_t> bytes = fixtures::WriteFloatBlock(fixtures::RandomFloatBlockStream(5, 10, false, 0));
    for (size_t cut : {size_t(0), size_t(1), size_t(3), bytes.size() / 2}) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        fixtures::SampleDataEntry entry = FloatEntry(part, false, false);
        entry.dataLength = uint32_t(part.size());
        // The entry behind the cut one is filled with 0xAA, so bits read beyond the cut would not
        // pass for zeros.
        fixtures::OpenedBank bank(fixtures::WriteSampleData({entry, FloatEntry(std::vector<uint8_t>(100, 0xAA), false, false)}));
        const std::vector<uint8_t> memory = PlayLeaf(bank.Kind(false), 1, 9216);
        const std::vector<uint8_t> file = PlayLeaf(bank.Kind(true), 1, 9216);
        EXPECT_TRUE(memory == file);
        // Ten whole blocks would be 8,640 bytes; the cut data has to end sooner.
        EXPECT_LT(memory.size(), 10u * 432 * 2);
    }
}

} // namespace
