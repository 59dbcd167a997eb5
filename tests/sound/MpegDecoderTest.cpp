// The MPEG audio decoder against the slow double-precision reference
// decoder, over streams made by the Layer I and II writer; header edge
// cases; forbidden codes; the leaves over both kinds of bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fixtures/MpegAudioWriter.h"
#include "fixtures/SampleChains.h"
#include "fixtures/SampleDataWriter.h"
#include "platform/Clock.h"
#include "sound/MpegDecoder.h"
#include "sound/MpegSources.h"
#include "sound/MpegReference.h"

namespace {

using fixtures::MpegAudioOptions;

// Sets the process-wide decoder flags for a scope.
struct DecoderMode {
    // The flags are process-wide, so they act on whatever decoder runs while the object lives.
    // halfRate is 0 to force full rate, 1 to force half rate, and -1 for no override.
    DecoderMode(bool fixed, int halfRate, bool simd = true)
    {
        SetMpegFixedPath(fixed);
        SetMpegHalfRateOverride(halfRate);
        MpegFixedSynthesis::s_simd = simd;
    }
    // Restores the defaults and not the values found on entry, so two of these must not be nested:
    // the inner one would undo the outer one's settings.
    ~DecoderMode()
    {
        SetMpegFixedPath(true);
        SetMpegHalfRateOverride(-1);
        MpegFixedSynthesis::s_simd = true;
    }
};

// Returns all the samples of a stream, or none when Open refuses it. A read that gives less than
// asked marks the end. chunk has to be even, because a trailing odd byte of a read is not kept.
std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& stream, uint32_t chunk = 1u << 20)
{
    QvMpegDecoder* decoder = new QvMpegDecoder;
    std::vector<int16_t> out;
    if (decoder->Open(stream.data(), uint32_t(stream.size())) == 0) {
        std::vector<uint8_t> buffer(chunk);
        for (;;) {
            const uint32_t got = decoder->Decode(buffer.data(), chunk);
            const size_t at = out.size();
            out.resize(at + got / 2);
            std::memcpy(out.data() + at, buffer.data(), got & ~1u);
            if (got < chunk)
                break;
        }
    }
    delete decoder;
    return out;
}

struct StreamCase {
    const char* what;
    MpegAudioOptions options;
    // There is a 3 as well: Signal answers a value other than 0, 1 or 2 with the full-scale square
    // wave.
    int signal; // 0 tone, 1 chord, 2 noise
    uint32_t frames;
};

// The order counts: TheCommittedReferenceDecodesHold pairs these rows with its hashes by position,
// so a new row needs its hashes at the same index.
std::vector<StreamCase> Streams()
{
    // mode is the header's channel field: 0 stereo, 1 joint stereo, 2 dual channel, 3 mono. ext
    // goes with joint stereo, and a pad of 1 pads every frame.
    auto o = [](int layer, uint32_t rate, uint32_t bitrate, int mode, int ext = 0, bool crc = false, int pad = -1) {
        MpegAudioOptions options;
        options.layer = layer;
        options.sampleRate = rate;
        options.bitrate = bitrate;
        options.mode = mode;
        options.modeExtension = ext;
        options.checkWord = crc;
        options.padding = pad;
        return options;
    };
    return {
        {"Layer II 44,100 stereo 192 chord", o(2, 44100, 192, 0), 1, 8000},
        {"Layer II 44,100 joint stereo 128 noise", o(2, 44100, 128, 1, 2, true), 2, 6000},
        {"Layer II 48,000 mono 64 tone", o(2, 48000, 64, 3), 0, 6000},
        {"Layer II 32,000 mono 48 noise (12 subbands)", o(2, 32000, 48, 3), 2, 6000},
        {"Layer II 44,100 dual 64 chord (8 subbands)", o(2, 44100, 64, 2), 1, 6000},
        {"Layer II 44,100 mono 320 noise (30 subbands)", o(2, 44100, 320, 3), 2, 5000},
        {"Layer II 22,050 mono 64 chord, check word", o(2, 22050, 64, 3, 0, true), 1, 6000},
        {"Layer II 16,000 stereo 160 noise", o(2, 16000, 160, 0), 2, 5000},
        {"Layer II 8,000 mono 160 padded (largest body)", o(2, 8000, 160, 3, 0, false, 1), 2, 3000},
        {"Layer II 11,025 joint stereo 32 chord", o(2, 11025, 32, 1, 0), 1, 4000},
        {"Layer II 12,000 mono 24 tone", o(2, 12000, 24, 3), 0, 4000},
        {"Layer I 44,100 stereo 384 noise", o(1, 44100, 384, 0), 2, 5000},
        {"Layer I 32,000 mono 32 tone", o(1, 32000, 32, 3), 0, 4000},
        {"Layer I 48,000 joint stereo 256 chord, check word", o(1, 48000, 256, 1, 1, true), 1, 5000},
        {"Layer I 24,000 mono 144 noise", o(1, 24000, 144, 3), 2, 4000},
        {"Layer I 8,000 stereo 64 chord", o(1, 8000, 64, 0), 1, 3000},
        {"Layer II 44,100 stereo 256 full-scale square (clips)", o(2, 44100, 256, 0), 3, 4000},
        {"Layer I 32,000 mono 192 full-scale square (clips)", o(1, 32000, 192, 3), 3, 3000},
    };
}

std::vector<int16_t> Signal(const StreamCase& c)
{
    const int channels = c.options.mode == 3 ? 1 : 2;
    if (c.signal == 0)
        return fixtures::ToneSignal(c.options.sampleRate, channels, c.frames, 440.0, 20000.0);
    if (c.signal == 1)
        return fixtures::ChordSignal(c.options.sampleRate, channels, c.frames);
    if (c.signal == 2)
        return fixtures::NoiseSignal(channels, c.frames, 7);
    // A square wave at full scale: the filterbank's ripple takes the decoded
    // edges past the 16-bit range, so the output saturates.
    std::vector<int16_t> square(size_t(c.frames) * size_t(channels));
    // Dividing by the channel count gives both channels of a frame the same value. The wave has a
    // period of 64 frames, 32 high and 32 low.
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / size_t(channels)) % 64 < 32 ? 32767 : -32768;
    return square;
}

TEST(MpegDecoderTest, HeadersGiveTheirBodyLengthsAndRefuseReservedFields)
{
    struct Case {
        const char* what;
        uint32_t word;
        bool ok;
        uint32_t rate;
        uint32_t body;
    };
    const Case cases[] = {
        {"Layer I 32 kbit/s 32,000 Hz", 0xFFFF1800u, true, 32000, 44},
        {"Layer II 128 kbit/s 44,100 Hz padded", 0xFFFD8200u, true, 44100, 414},
        {"Layer II 160 kbit/s 8,000 Hz padded", 0xFFE5E800u | 0x200u, true, 8000, 2877},
        {"MPEG 2.5 11,025 Hz", 0xFFE58000u, true, 11025, 144000 * 64 / 11025 - 4},
        {"MPEG 2.5 12,000 Hz", 0xFFE58400u, true, 12000, 144000 * 64 / 12000 - 4},
        {"MPEG-2 22,050 Hz", 0xFFF58000u, true, 22050, 144000 * 64 / 22050 - 4},
        {"MPEG-2 24,000 Hz Layer I", 0xFFF78400u, true, 24000, (12000 * 128 / 24000) * 4 - 4},
        {"no sync", 0xFFC58000u, false, 0, 0},
        {"version bits 01 (reserved)", 0xFFED8000u, false, 0, 0},
        {"rate field 3", 0xFFFD8C00u, false, 0, 0},
        {"bitrate index 15", 0xFFFDF000u, false, 0, 0},
        {"free format", 0xFFFD0000u, false, 0, 0},
        {"layer field 0", 0xFFF98000u, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MpegFrameHeader h;
        ASSERT_EQ(ParseMpegHeader(c.word, &h), c.ok);
        // The rate and body columns count for accepted headers alone.
        if (!c.ok)
            continue;
        EXPECT_EQ(h.sampleRate, c.rate);
        EXPECT_EQ(h.bodyLength, c.body);
    }
    // MPEG 2.5 has to set both flags, its own and the one for low sampling rates. The 2,877 bytes
    // of this header's body must stay within kMpegMaxBody.
    MpegFrameHeader h;
    ASSERT_TRUE(ParseMpegHeader(0xFFE5E800u | 0x200u, &h));
    EXPECT_TRUE(h.mpeg25);
    EXPECT_TRUE(h.lowSampling);
    EXPECT_EQ(h.layer, 2);
    EXPECT_EQ(h.channels, 2);
    EXPECT_LE(h.bodyLength, kMpegMaxBody);
}

// Writer and parser have to agree on the frame lengths first; otherwise the comparisons of decoded
// sound would start from frames cut at the wrong place.
TEST(MpegDecoderTest, TheWriterHeadersAreWhatTheDecoderParses)
{
    for (const StreamCase& c : Streams()) {
        SCOPED_TRACE(c.what);
        MpegFrameHeader h;
        ASSERT_TRUE(ParseMpegHeader(fixtures::MpegHeaderWord(c.options, 1), &h));
        // The writer's count includes the 4 header bytes, the parser's does not.
        EXPECT_EQ(h.bodyLength + 4, fixtures::MpegFrameBytes(c.options, 1));
        EXPECT_EQ(h.sampleRate, c.options.sampleRate);
        EXPECT_EQ(h.bitrate, c.options.bitrate);
        EXPECT_EQ(h.layer, c.options.layer);
    }
}

// The float path within 1 of the reference in every sample; the fixed path
// within the standard's accuracy bound (RMS error below 2^-11 / sqrt(12) of
// full scale); the SSE2 and scalar fixed paths the same bits; half-rate mode
// every second sample of each.
TEST(MpegDecoderTest, BothPathsMatchTheReferenceDecoder)
{
    for (const StreamCase& c : Streams()) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> stream = fixtures::EncodeMpegAudio(c.options, Signal(c));
        const reference::Decoded ref = reference::DecodeMpeg(stream);
        // At least three frames, so that more than the filterbank's start is compared.
        ASSERT_GT(ref.frames, 2);
        for (bool half : {false, true}) {
            SCOPED_TRACE(half ? "half rate" : "full rate");
            const std::vector<int16_t> expected = reference::ToPcm(ref, half);
            std::vector<int16_t> floatOut, fixedOut, scalarOut;
            {
                // Each decode has its own scope, so the destructor puts the defaults back before
                // the next mode is set. half turns into 0 or 1, which forces the rate in both
                // passes.
                DecoderMode mode(false, half);
                floatOut = DecodeAll(stream);
            }
            {
                DecoderMode mode(true, half);
                fixedOut = DecodeAll(stream);
            }
            {
                // The fixed path once more with the SSE2 code switched off; its output must equal
                // fixedOut bit for bit.
                DecoderMode mode(true, half, false);
                scalarOut = DecodeAll(stream);
            }
            ASSERT_EQ(floatOut.size(), expected.size());
            ASSERT_EQ(fixedOut.size(), expected.size());
            int worst = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                worst = std::max(worst, std::abs(int(floatOut[i]) - int(expected[i])));
            // One step is the room for rounding: a value close to a half may fall to either side
            // in float and in double.
            EXPECT_LE(worst, 1);
            if (c.signal == 3) {
                // The reference passes full scale; both paths saturate there.
                const auto [low, high] = std::minmax_element(ref.samples.begin(), ref.samples.end());
                // Beyond 32767.5 and -32768.5 a value needs the clamp even after rounding, so this
                // shows that the stream really passes the range in both directions.
                ASSERT_TRUE(*high > 32767.5 && *low < -32768.5);
                for (const std::vector<int16_t>* out : {&floatOut, &fixedOut}) {
                    EXPECT_EQ(*std::max_element(out->begin(), out->end()), 32767);
                    EXPECT_EQ(*std::min_element(out->begin(), out->end()), -32768);
                }
            }
            double squares = 0.0;
            for (size_t i = 0; i < expected.size(); ++i) {
                // Against the unrounded reference (clamped where it clips).
                const size_t channels = size_t(ref.channels);
                const size_t frame = i / channels;
                // Half rate keeps every second frame. In stereo, i = 5 is channel 1 of frame 2,
                // which is frame 4 of the reference: index 4 x 2 + 1 = 9.
                const size_t source = half ? (2 * frame) * channels + i % channels : i;
                // Without the clamp, the part of the reference beyond full scale would count as an
                // error of the fixed path.
                const double r = std::clamp(ref.samples[source], -32768.0, 32767.0);
                const double e = (fixedOut[i] - r) / 32768.0;
                squares += e * e;
            }
            const double rms = std::sqrt(squares / double(expected.size()));
            // About 0.000141 of full scale, or 4.6 steps of a 16-bit sample.
            EXPECT_LT(rms, std::pow(2.0, -11) / std::sqrt(12.0));
            EXPECT_TRUE(fixedOut == scalarOut);
        }
    }
}

// Low byte first whatever the host's byte order, so the hashes do not depend on the machine's. The
// cast to uint16_t comes before the shift: -2 is 0xFFFE and gives FE, then FF.
std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& pcm)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(pcm.size() * 2);
    for (int16_t v : pcm) {
        bytes.push_back(uint8_t(uint16_t(v)));
        bytes.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return bytes;
}

// The committed reference: per stream, the hash of the writer's bytes, of
// the slow decoder's rounded output (what the comparisons above measure
// against), and of the fixed path's output at full and half rate (the path
// the game uses; a speed change to it must not move a byte).
TEST(MpegDecoderTest, TheCommittedReferenceDecodesHold)
{
    struct Golden {
        uint64_t stream, reference, fixed, fixedHalf;
    };
    // One row for each entry of Streams(), in the same order. A change to a stream's options or
    // signal changes its whole row.
    const Golden goldens[] = {
        {0x25ff85429b19ecebull, 0x19528bcd14ce9725ull, 0xab68560055db11bfull, 0x11de0cc545731f5cull},
        {0xba7dfdb68a513c93ull, 0xe70c78b14e009ab3ull, 0x68808e871903c70aull, 0x75d88e1bad316f61ull},
        {0xacfb1eb7e39d667dull, 0xf466241b2d9749adull, 0x776c740aebbce93eull, 0xd16304536097acbeull},
        {0x37a5ae9f87805aa1ull, 0x95e2776d435ac13eull, 0x70fa7456fd7522ceull, 0x15ae7140c2f7253eull},
        {0xcdba7abd88f3c9c0ull, 0x5dca0da949c53553ull, 0x4a4ecebe24aed400ull, 0x8a656e9da2029c57ull},
        {0x23fb58924d34295aull, 0x0f600d6fbf89289bull, 0x921193a0485269d9ull, 0xc9d3731cfc5d2340ull},
        {0x2c4f3237954d93f2ull, 0x2b833387d8c53c26ull, 0x1b41955108a9e0cdull, 0x3278a40d8c91bc30ull},
        {0xff292b8e9ee03970ull, 0x1aa5c5ab9382efdcull, 0x98d236a1249d0752ull, 0x5cdba66816e586acull},
        {0x887ef4cbb4ec7838ull, 0x083325b76cfbfbdfull, 0x59e23a5de519de98ull, 0x5ed116552d3e813full},
        {0x2bb58feafc8a7935ull, 0x13add9af5ab031eeull, 0x80e71d34784c23aaull, 0x605349c082c719edull},
        {0x6a201a0d7e446bccull, 0xbe4d80b32b65580eull, 0x6eedd69e962e6473ull, 0xaf52c36d2671172bull},
        {0x6573387f1f075377ull, 0xd031882cf3acafc8ull, 0x4c5874fa533946ceull, 0x2d65f612d16fb449ull},
        {0x377767bc1d9fce49ull, 0x171728047f2daaedull, 0x3b0cf4f8c6f2cf02ull, 0xb7b1adb93220538full},
        {0x27cd44d20ae9e8a1ull, 0xb07fefb512c37231ull, 0x7ad146113564d433ull, 0x738be85c70f06320ull},
        {0xeac7a50f7f0ae409ull, 0xeb4b0192238c578bull, 0x5c14faebf727ce0cull, 0x1c717b091078b6a7ull},
        {0xd8b96afe01abab3aull, 0xde2c6b14f60c4b29ull, 0x00fbb9b1db3a2bb7ull, 0x571c03b54b2bb6cdull},
        {0x18df66501ab4a567ull, 0x2731706868628e0full, 0x558e548197a3411bull, 0x909bfae4f6c7987bull},
        {0xca8217ceb971a175ull, 0x1e72086199830c43ull, 0x95a71d3e071981baull, 0x9260d4d4b8356a65ull},
    };
    const std::vector<StreamCase> streams = Streams();
    // Stops here if a stream was added without its hashes, as the loop below indexes both lists
    // together.
    ASSERT_EQ(streams.size(), std::size(goldens));
    for (size_t i = 0; i < streams.size(); ++i) {
        const StreamCase& c = streams[i];
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> stream = fixtures::EncodeMpegAudio(c.options, Signal(c));
        const reference::Decoded ref = reference::DecodeMpeg(stream);
        // The reference is hashed at full rate. The two zeros are filled in below, each under its
        // own decoder mode.
        Golden got{fixtures::Fnv1a(stream), fixtures::Fnv1a(PcmBytes(reference::ToPcm(ref, false))), 0, 0};
        {
            DecoderMode mode(true, 0);
            got.fixed = fixtures::Fnv1a(PcmBytes(DecodeAll(stream)));
        }
        {
            DecoderMode mode(true, 1);
            got.fixedHalf = fixtures::Fnv1a(PcmBytes(DecodeAll(stream)));
        }
        // Read a failure from the top: when the writer's bytes move, the decodes move with them.
        // When the first two hold and a fixed hash differs, the change is in the fixed path.
        EXPECT_EQ(got.stream, goldens[i].stream) << "the writer's bytes";
        EXPECT_EQ(got.reference, goldens[i].reference) << "the reference decode";
        EXPECT_EQ(got.fixed, goldens[i].fixed) << "the fixed path";
        EXPECT_EQ(got.fixedHalf, goldens[i].fixedHalf) << "the fixed path at half rate";
    }
}

// Tone frequency and level survive coding and decoding.
TEST(MpegDecoderTest, DecodedTonesKeepTheirFrequencyAndLevel)
{
    for (int layer : {1, 2}) {
        MpegAudioOptions o;
        o.layer = layer;
        o.sampleRate = 44100;
        o.bitrate = layer == 1 ? 384 : 192;
        o.mode = 3;
        const std::vector<uint8_t> stream = fixtures::EncodeMpegAudio(o, fixtures::ToneSignal(44100, 1, 20000, 1000.0, 16000.0));
        for (bool fixed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "layer " << layer << (fixed ? " fixed" : " float"));
            DecoderMode mode(fixed, 0);
            const std::vector<int16_t> out = DecodeAll(stream);
            // The loop below reads up to sample 18,639, so the output has to be at least as long
            // as the signal.
            ASSERT_GE(out.size(), 20000u);
            // The projection on 1 kHz over 400 whole periods, past the
            // filterbank's delay and before the signal ends.
            double c = 0.0, s = 0.0, energy = 0.0;
            // 17,640 samples are 400 periods of 44.1 samples. Over whole periods the sine and
            // cosine parts do not leak into each other, so the phase left by the filterbank's
            // delay does not matter.
            for (size_t i = 1000; i < 1000 + 17640; ++i) {
                const double phase = 2.0 * M_PI * 1000.0 * double(i) / 44100.0;
                c += out[i] * std::cos(phase);
                s += out[i] * std::sin(phase);
                energy += double(out[i]) * out[i];
            }
            // A sine of amplitude a projects to a x N / 2, hence the factor 2 / N; hypot joins the
            // two parts whatever the phase.
            const double amplitude = 2.0 * std::hypot(c, s) / 17640.0;
            EXPECT_NEAR(amplitude, 16000.0, 16000.0 * 0.03);
            // Almost all the energy is at that frequency.
            const double toneEnergy = amplitude * amplitude / 2.0 * 17640.0;
            EXPECT_GT(toneEnergy / energy, 0.99);
        }
    }
}

// A stereo Layer II frame gives 1152 x 2 x 2 = 4,608 bytes. The larger chunks lie just around one
// and two frames, and 1 and 3 split samples in the middle, so the decoder has to keep the rest of
// a frame between reads.
TEST(MpegDecoderTest, ReadsOfAnySizeGiveTheSameBytes)
{
    MpegAudioOptions o;
    o.sampleRate = 22050;
    o.bitrate = 64;
    o.mode = 0;
    const std::vector<uint8_t> stream = fixtures::EncodeMpegAudio(o, fixtures::ChordSignal(22050, 2, 6000));
    const std::vector<int16_t> whole = DecodeAll(stream);
    for (uint32_t chunk : {1u, 3u, 1000u, 4607u, 4608u, 9217u}) {
        SCOPED_TRACE(chunk);
        QvMpegDecoder* decoder = new QvMpegDecoder;
        ASSERT_EQ(decoder->Open(stream.data(), uint32_t(stream.size())), 0);
        std::vector<uint8_t> bytes;
        // One byte more than a read, as the writing starts at index 1.
        std::vector<uint8_t> buffer(chunk + 1);
        for (;;) {
            // An odd start in the buffer: the decoder stages the frame.
            const uint32_t got = decoder->Decode(buffer.data() + 1, chunk);
            bytes.insert(bytes.end(), buffer.begin() + 1, buffer.begin() + 1 + got);
            if (got < chunk)
                break;
        }
        delete decoder;
        // A byte lost or doubled between two reads would show in the size, and a swapped one in
        // the comparison after it.
        ASSERT_EQ(bytes.size(), whole.size() * 2);
        EXPECT_EQ(std::memcmp(bytes.data(), whole.data(), bytes.size()), 0);
    }
}

// The estimate comes from the data length and the first header, without walking the frames, so one
// frame either way is allowed.
TEST(MpegDecoderTest, TheFrameEstimateCountsTheFrames)
{
    for (const StreamCase& c : Streams()) {
        SCOPED_TRACE(c.what);
        if (c.options.padding == 1)
            continue; // every frame padded: longer than the average
        const std::vector<uint8_t> stream = fixtures::EncodeMpegAudio(c.options, Signal(c));
        const reference::Decoded ref = reference::DecodeMpeg(stream);
        QvMpegDecoder* decoder = new QvMpegDecoder;
        ASSERT_EQ(decoder->Open(stream.data(), uint32_t(stream.size())), 0);
        EXPECT_NEAR(double(decoder->EstimatedFrames()), double(ref.frames), 1.0);
        const uint32_t samples = c.options.layer == 1 ? 384 : 1152;
        // For stereo Layer II that is 4,608 bytes a frame. The cast to 64 bits comes first, so the
        // product of a long stream cannot wrap at 32 bits.
        EXPECT_EQ(decoder->TotalOutputBytes(), uint64_t(decoder->EstimatedFrames()) * samples * decoder->Channels() * 2);
        delete decoder;
    }
    // A long entry: the length times rate / 100 passes 32 bits. Layer II at
    // 128 kbit/s and 44,100 Hz: 417 whole bytes and 423 hundredths of a
    // byte per 441 frames, so 50,000,000 bytes hold (50,000,001 x 441) /
    // 184,320 = 119,628 frames. Opening reads only the first header, so the
    // length may exceed the bytes given.
    MpegAudioOptions o;
    o.sampleRate = 44100;
    o.bitrate = 128;
    o.mode = 3;
    const std::vector<uint8_t> stream = fixtures::EncodeMpegAudio(o, fixtures::NoiseSignal(1, 1152, 1));
    QvMpegDecoder* decoder = new QvMpegDecoder;
    // The length claims far more than the vector holds, so this decoder must not be asked to
    // Decode: it could read beyond the bytes given.
    ASSERT_EQ(decoder->Open(stream.data(), 50000000u), 0);
    EXPECT_EQ(decoder->EstimatedFrames(), 119628u);
    // 2,304 bytes for each mono frame, 275,622,912 in all.
    EXPECT_EQ(decoder->TotalOutputBytes(), 119628ull * 1152 * 2);
    decoder->Close();
    delete decoder;
}

// Hand-made frames: header, then fields written most significant bit first.
struct FrameBits {
    std::vector<uint8_t> bytes;
    // The place of the next bit in the last byte, counted from the top. At 0 the next bit opens a
    // new byte.
    int bit = 0;
    // Appends the low count bits of value. Put(5, 3) on an empty frame writes 1, 0, 1: the first
    // byte becomes 0xA0 and bit stands at 3.
    void Put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (bit == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> bit);
            bit = (bit + 1) & 7;
        }
    }
};

// The bad frame stands between two good ones. If the decoder skipped it, two frames would come
// out; a single frame shows that it stops. Each good frame holds the neighbouring value that is
// still allowed (26, 62 or 14), which pins the limit from both sides.
TEST(MpegDecoderTest, ForbiddenCodesEndTheStream)
{
    // Layer II mono 64 kbit/s 44,100 Hz: 27 subbands, 208-byte frames.
    const uint32_t layer2 = 0xFFFD50C0u;
    auto layer2Frame = [&](uint32_t scalefactor, uint32_t code) {
        FrameBits f;
        f.Put(layer2, 32);
        f.Put(1, 4); // subband 0: 3 levels
        // The other 26 subbands get an allocation of zero: 4 bits each up to subband 10, 3 bits up
        // to 22, then 2. A wrong width would shift the scalefactor and the code after it.
        for (int sb = 1; sb < 27; ++sb)
            f.Put(0, sb < 11 ? 4 : sb < 23 ? 3 : 2);
        f.Put(2, 2); // one scalefactor
        f.Put(scalefactor, 6);
        // With 3 levels, three samples share one 5-bit code. There are 3 x 3 x 3 = 27
        // combinations, numbered 0 to 26, so 27 stands for none.
        f.Put(code, 5);
        // 144000 x 64 / 44100 = 208 whole bytes. The codes after the first are zeros, which are
        // valid, so the fields under test decide the outcome.
        f.bytes.resize(208, 0);
        return f.bytes;
    };
    // Layer I mono 32 kbit/s 32,000 Hz: 48-byte frames.
    auto layer1Frame = [&](uint32_t allocation, uint32_t scalefactor) {
        FrameBits f;
        f.Put(0xFFFF18C0u, 32);
        f.Put(allocation, 4);
        for (int sb = 1; sb < 32; ++sb)
            f.Put(0, 4);
        f.Put(scalefactor, 6);
        // 12000 x 32 / 32000 = 12 slots of 4 bytes.
        f.bytes.resize(48, 0);
        return f.bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bad;
        std::vector<uint8_t> good;
    };
    const Case cases[] = {
        {"Layer II grouped code 27", layer2Frame(10, 27), layer2Frame(10, 26)},
        {"Layer II scalefactor 63", layer2Frame(63, 0), layer2Frame(62, 0)},
        {"Layer I allocation 15", layer1Frame(15, 0), layer1Frame(14, 0)},
        {"Layer I scalefactor 63", layer1Frame(1, 63), layer1Frame(1, 62)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool fixed : {false, true}) {
            DecoderMode mode(fixed, 0);
            std::vector<uint8_t> stream = c.good;
            stream.insert(stream.end(), c.bad.begin(), c.bad.end());
            stream.insert(stream.end(), c.good.begin(), c.good.end());
            // The frame's length tells the layer here: 208 bytes for Layer II, 48 for Layer I.
            const size_t frameSamples = c.good.size() == 208 ? 1152 : 384;
            EXPECT_EQ(DecodeAll(stream).size(), frameSamples) << "one good frame, then the end";
        }
    }
}

// The damaged stereo streams keep two whole frames in front, so they must give exactly 2 x 1152
// samples per channel: what came before the damage is kept, and nothing follows it.
TEST(MpegDecoderTest, TruncatedAndChangingStreamsEnd)
{
    MpegAudioOptions o;
    o.sampleRate = 44100;
    o.bitrate = 128;
    o.mode = 0;
    std::vector<uint8_t> stream = fixtures::EncodeMpegAudio(o, fixtures::NoiseSignal(2, 1152 * 3, 3));
    ASSERT_EQ(DecodeAll(stream).size(), 3u * 1152 * 2);
    std::vector<uint8_t> cut(stream.begin(), stream.end() - 1);
    EXPECT_EQ(DecodeAll(cut).size(), 2u * 1152 * 2) << "a body cut short ends the stream";
    // A reserved or refused field in the third header ends the stream
    // there, on both paths and through the file decoder's header read too.
    size_t third = 0;
    // Follows the lengths in the first two headers, since padding can make one frame a byte longer
    // than another. After the loop, third is the offset of the third header.
    for (int f = 0; f < 2; ++f) {
        MpegFrameHeader h;
        ASSERT_TRUE(ParseMpegHeader(uint32_t(stream[third]) << 24 | uint32_t(stream[third + 1]) << 16 |
                                        uint32_t(stream[third + 2]) << 8 | stream[third + 3],
                                    &h));
        third += h.bodyLength + 4;
    }
    struct Corruption {
        const char* what;
        size_t byte;
        uint8_t mask, value;
    };
    // The bits under mask are replaced by value. The last row leaves a valid header, with the rate
    // field changed from 0 (44,100 Hz) to 1 (48,000 Hz): it ends the stream because it no longer
    // matches the frames before it.
    const Corruption corruptions[] = {
        {"no sync", 1, 0xE0, 0xC0},
        {"version bits 01", 1, 0x18, 0x08},
        {"layer field 0", 1, 0x06, 0x00},
        {"bitrate index 15", 2, 0xF0, 0xF0},
        {"free format", 2, 0xF0, 0x00},
        {"rate field 3", 2, 0x0C, 0x0C},
        {"another rate", 2, 0x0C, 0x04},
    };
    for (const Corruption& c : corruptions) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = stream;
        bad[third + c.byte] = uint8_t((bad[third + c.byte] & ~c.mask) | c.value);
        for (bool fixed : {false, true}) {
            DecoderMode mode(fixed, 0);
            EXPECT_EQ(DecodeAll(bad).size(), 2u * 1152 * 2);
        }
    }
    // A third frame that turns mono would overflow a stereo frame's
    // buffers: it ends the stream.
    MpegAudioOptions mono = o;
    // Rate and bitrate stay as they were, so the channel count is what differs.
    mono.mode = 3;
    std::vector<uint8_t> changed(stream.begin(), stream.begin() + long(stream.size() * 2 / 3));
    const std::vector<uint8_t> tail = fixtures::EncodeMpegAudio(mono, fixtures::NoiseSignal(1, 1152, 3));
    changed.insert(changed.end(), tail.begin(), tail.end());
    EXPECT_EQ(DecodeAll(changed).size(), 2u * 1152 * 2);
    // Layer III is recognised and not decoded.
    std::vector<uint8_t> layer3 = stream;
    // The two layer bits become 01, the code for Layer III.
    layer3[1] = uint8_t((layer3[1] & ~0x06) | 0x02);
    QvMpegDecoder* decoder = new QvMpegDecoder;
    // Open accepts the header; it is the first Decode that ends the stream, with 0 bytes.
    EXPECT_EQ(decoder->Open(layer3.data(), uint32_t(layer3.size())), 0);
    std::vector<uint8_t> buffer(4608);
    EXPECT_EQ(decoder->Decode(buffer.data(), 4608), 0u);
    // One byte further on there is no sync at the start. Open does not search ahead for one, so it
    // fails. It is called here on a decoder that is already open.
    EXPECT_EQ(decoder->Open(layer3.data() + 1, uint32_t(layer3.size() - 1)), -1);
    delete decoder;
}

// ---------------------------------------------------------------------------
// The leaves.

QvMpegSource* MpegLeaf(QvBankDataFile* file, uint32_t index)
{
    uint8_t copy[kEntryHeaderSize] = {};
    const uint8_t* header = copy;
    // Starts as a failure, so a call that left result alone would not be taken for success.
    int32_t result = -1;
    file->ReadEntryHeader(&result, &header, index);
    if (result != 0)
        return nullptr;
    // The return type is QvMpegSource and not the base class, because the half-rate test also
    // calls Decoder().
    if (file->IsStreamed())
        return new QvMpegFileSource(file, header, index);
    return new QvMpegMemorySource(file, header);
}

std::vector<uint8_t> ReadLeaf(QvAudioSource* leaf, uint32_t chunk, std::vector<std::pair<int32_t, uint32_t>>* results = nullptr)
{
    return fixtures::ReadOut(leaf, chunk, kReadEndAtOnce, 100000, results);
}

// Entries 1 to 3 hold the same stream under different headers and must play the same bytes; entry
// 4 has no sync in its first header. The first three differ in the length and the flags that the
// entry states.
TEST(MpegDecoderTest, MemoryAndFileLeavesGiveTheDecodersBytes)
{
    MpegAudioOptions o;
    o.sampleRate = 24000;
    o.bitrate = 96;
    o.mode = 1;
    o.modeExtension = 1;
    const std::vector<int16_t> pcm = fixtures::ChordSignal(24000, 2, 1152 * 5);
    const std::vector<uint8_t> stream = fixtures::EncodeMpegAudio(o, pcm);
    const std::vector<int16_t> decoded = DecodeAll(stream);
    ASSERT_EQ(decoded.size(), 5u * 1152 * 2);
    // 5 frames x 1152 samples x 2 channels x 2 bytes = 23,040.
    const uint32_t bytes = uint32_t(decoded.size() * 2);
    // The entry's header rate says 11,025 Hz: the stream's own rate holds.
    fixtures::SampleDataEntry known = fixtures::CodedEntry(fixtures::kSdtMpeg | fixtures::kSdtVariant | fixtures::kSdtStereo,
                                                           stream, 11025, bytes);
    // This entry states a length of 0, so the one reported has to come from the stream. At 96
    // kbit/s and 24,000 Hz a frame is exactly 576 bytes, so counting frames by length leaves no
    // remainder.
    fixtures::SampleDataEntry estimated = fixtures::CodedEntry(fixtures::kSdtMpeg | fixtures::kSdtStereo, stream, 11025, 0);
    // A header length past the stream's end: the leaf ends with the stream.
    fixtures::SampleDataEntry longer = fixtures::CodedEntry(fixtures::kSdtMpeg | fixtures::kSdtVariant, stream, 24000, bytes + 40000);
    std::vector<uint8_t> badStream = stream;
    badStream[0] = 0;
    fixtures::SampleDataEntry invalid = fixtures::CodedEntry(fixtures::kSdtMpeg, badStream, 24000, 0);
    fixtures::OpenedBank bank(fixtures::WriteSampleData({known, estimated, longer, invalid}));
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "file" : "memory");
        for (uint32_t index : {1u, 2u, 3u}) {
            SCOPED_TRACE(index);
            QvMpegSource* leaf = MpegLeaf(bank.Kind(streamed), index);
            ASSERT_NE(leaf, nullptr);
            int32_t result = -1;
            leaf->Open(&result, nullptr);
            ASSERT_EQ(result, 0);
            EXPECT_EQ(leaf->GetSampleRate(), 24000);
            // Entry 3 lacks the stereo flag in its format and still has to report the two channels
            // of its stream.
            EXPECT_EQ(leaf->GetChannels(), 2u);
            EXPECT_EQ(leaf->GetBitsPerSample(), 16u);
            // Entry 3 reports the 63,040 bytes its header states, though 23,040 come out.
            EXPECT_EQ(leaf->GetLength(), index == 3 ? bytes + 40000 : bytes);
            std::vector<std::pair<int32_t, uint32_t>> results;
            const std::vector<uint8_t> out = ReadLeaf(leaf, 9216, &results);
            ASSERT_EQ(out.size(), bytes);
            EXPECT_EQ(std::memcmp(out.data(), decoded.data(), bytes), 0);
            // The last read has to return 1, the result that marks the end.
            EXPECT_EQ(results.back().first, 1);
            // Rewound, it plays the same bytes again.
            leaf->Rewind();
            EXPECT_EQ(ReadLeaf(leaf, 1000).size(), bytes);
            leaf->Release();
        }
        QvMpegSource* leaf = MpegLeaf(bank.Kind(streamed), 4);
        ASSERT_NE(leaf, nullptr);
        // Starts as success here, so Open has to write the failure itself.
        int32_t result = 0;
        leaf->Open(&result, nullptr);
        EXPECT_EQ(result, -1) << "an invalid first header fails";
        // A leaf whose Open failed still belongs to the test and has to be released.
        leaf->Release();
    }
}

TEST(MpegDecoderTest, TheFileLeafTakesTheLargestBody)
{
    // Layer II at 160 kbit/s and 8,000 Hz, every frame padded: 2,877 bytes
    // after each header.
    MpegAudioOptions o;
    o.sampleRate = 8000;
    o.bitrate = 160;
    o.mode = 0;
    o.padding = 1;
    const std::vector<uint8_t> stream = fixtures::EncodeMpegAudio(o, fixtures::NoiseSignal(2, 1152 * 3, 4));
    // 144000 x 160 / 8000 = 2,880 bytes, and 1 for padding.
    ASSERT_EQ(stream.size(), 3u * 2881);
    const std::vector<int16_t> decoded = DecodeAll(stream);
    ASSERT_EQ(decoded.size(), 3u * 1152 * 2);
    // The next entry follows in the file: the reader must stop at the end.
    fixtures::OpenedBank bank(fixtures::WriteSampleData(
        {fixtures::CodedEntry(fixtures::kSdtMpeg | fixtures::kSdtStereo, stream, 8000, 0),
         fixtures::CodedEntry(fixtures::kSdtMpeg, stream, 8000, 0)}));
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "file" : "memory");
        QvMpegSource* leaf = MpegLeaf(bank.Kind(streamed), 1);
        int32_t result = -1;
        leaf->Open(&result, nullptr);
        ASSERT_EQ(result, 0);
        const std::vector<uint8_t> out = ReadLeaf(leaf, 9216);
        // All three frames came through, 13,824 bytes. A body too long for the leaf's reader would
        // have ended the stream early.
        ASSERT_EQ(out.size(), decoded.size() * 2);
        EXPECT_EQ(std::memcmp(out.data(), decoded.data(), out.size()), 0);
        leaf->Release();
    }
}

// Two kinds of bank and two kinds of length make four leaves, which must give the same bytes under
// each decoder path. One DecoderMode covers the whole turn, so Open and the reads see the same
// rate.
TEST(MpegDecoderTest, HalfRateHalvesTheRateTheFramesAndTheLength)
{
    MpegAudioOptions o;
    o.sampleRate = 22050;
    o.bitrate = 64;
    o.mode = 0;
    const std::vector<uint8_t> stream = fixtures::EncodeMpegAudio(o, fixtures::ChordSignal(22050, 2, 1152 * 4));
    const uint32_t full = 4 * 1152 * 2 * 2;
    fixtures::OpenedBank bank(fixtures::WriteSampleData(
        {fixtures::CodedEntry(fixtures::kSdtMpeg | fixtures::kSdtVariant | fixtures::kSdtStereo, stream, 22050, full),
         fixtures::CodedEntry(fixtures::kSdtMpeg | fixtures::kSdtStereo, stream, 22050, 0)}));
    for (bool fixed : {false, true}) {
        DecoderMode mode(fixed, 1);
        std::vector<uint8_t> first;
        for (bool streamed : {false, true})
            for (uint32_t index : {1u, 2u}) {
                SCOPED_TRACE(testing::Message() << (streamed ? "file " : "memory ") << index);
                QvMpegSource* leaf = MpegLeaf(bank.Kind(streamed), index);
                int32_t result = -1;
                leaf->Open(&result, nullptr);
                ASSERT_EQ(result, 0);
                EXPECT_EQ(leaf->GetSampleRate(), 11025);
                // Half of 1152 leaves 576 samples x 2 channels x 2 bytes = 2,304.
                EXPECT_EQ(leaf->Decoder()->OutputBytesPerFrame(), 2u * 1152);
                // 18,432 bytes at full rate become 9,216. That holds for entry 1 too, whose header
                // states the full-rate length.
                EXPECT_EQ(leaf->GetLength(), full / 2);
                const std::vector<uint8_t> out = ReadLeaf(leaf, 4000);
                EXPECT_EQ(out.size(), full / 2);
                // The first leaf sets the bytes that the other three are compared with. first
                // starts empty for each path, because float and fixed output need not be equal.
                if (first.empty())
                    first = out;
                EXPECT_TRUE(out == first);
                leaf->Release();
            }
        const reference::Decoded ref = reference::DecodeMpeg(stream);
        const std::vector<int16_t> expected = reference::ToPcm(ref, true);
        // The amount alone is compared with the reference here; BothPathsMatchTheReferenceDecoder
        // compares the values.
        ASSERT_EQ(first.size(), expected.size() * 2);
    }
}

// After its last byte a leaf goes on returning 0 with nothing delivered until the sound has had
// time to play, and then returns 1. The manual clock makes that moment exact.
TEST(MpegDecoderTest, TheDrainCoversTheBufferAskedForAndTheBytesDelivered)
{
    MpegAudioOptions o;
    o.sampleRate = 22050;
    o.bitrate = 64;
    o.mode = 3;
    const std::vector<uint8_t> stream = fixtures::EncodeMpegAudio(o, fixtures::ChordSignal(22050, 1, 1152 * 2));
    fixtures::OpenedBank bank(fixtures::WriteSampleData({fixtures::CodedEntry(fixtures::kSdtMpeg, stream, 22050, 0)}));
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "file" : "memory");
        platform::ManualClock clock(2000000);
        QvMpegSource* leaf = MpegLeaf(bank.Kind(streamed), 1);
        int32_t result = -1;
        leaf->Open(&result, nullptr);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(leaf->GetLength(), 4608u);
        std::vector<uint8_t> buffer(9216);
        uint32_t delivered = 0, flags = 0;
        // Asked for 9,216 bytes, the leaf gives the 4,608 it has and does not report the end yet.
        EXPECT_EQ(leaf->Read(buffer.data(), 9216, &delivered, &flags), 0);
        EXPECT_EQ(delivered, 4608u);
        // (9,216 + 4,608) bytes of 16-bit mono at 22,050 Hz: 313 ms, + 200.
        clock.AdvanceMilliseconds(512);
        // 13,824 bytes at 44,100 bytes a second last 313.5 ms, cut to 313, so the wait ends at 513
        // ms. At 512 the leaf still has to hold back, and the one millisecond more below ends it.
        EXPECT_EQ(leaf->Read(buffer.data(), 9216, &delivered, &flags), 0);
        EXPECT_EQ(delivered, 0u);
        clock.AdvanceMilliseconds(1);
        EXPECT_EQ(leaf->Read(buffer.data(), 9216, &delivered, &flags), 1);
        leaf->Release();
    }
}

// An opened leaf uses a decoder from a pool, and Release must give it back. A decoder that did not
// return would lower the free count or force a new heap allocation.
TEST(MpegDecoderTest, DecodersComeBackToTheirPool)
{
    MpegAudioOptions o;
    o.sampleRate = 44100;
    o.bitrate = 128;
    const std::vector<uint8_t> stream = fixtures::EncodeMpegAudio(o, fixtures::NoiseSignal(2, 1152, 1));
    fixtures::OpenedBank bank(fixtures::WriteSampleData({fixtures::CodedEntry(fixtures::kSdtMpeg, stream, 44100, 0)}));
    for (bool streamed : {false, true}) {
        // File and memory decoders have separate pools, so each turn watches the one its leaves
        // draw from.
        SourcePool& pool = streamed ? QvMpegFileDecoder::Pool() : QvMpegDecoder::Pool();
        // One leaf goes first, uncounted: it may have to allocate the decoder that later leaves
        // reuse, so the counts are taken after its release.
        QvMpegSource* leaf = MpegLeaf(bank.Kind(streamed), 1);
        int32_t result = -1;
        leaf->Open(&result, nullptr);
        leaf->Release();
        const size_t free = pool.FreeCount();
        const uint64_t heap = pool.HeapAllocations();
        for (int i = 0; i < 3; ++i) {
            leaf = MpegLeaf(bank.Kind(streamed), 1);
            leaf->Open(&result, nullptr);
            EXPECT_EQ(result, 0);
            leaf->Release();
        }
        // Equal counts after three more leaves show that each was served from the pool and left it
        // as it was.
        EXPECT_EQ(pool.FreeCount(), free);
        EXPECT_EQ(pool.HeapAllocations(), heap);
    }
}

} // namespace
