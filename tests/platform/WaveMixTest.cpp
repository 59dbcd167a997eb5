// The mixer stand-in read back from its WAV sink sample by sample: rates,
// interpolation, volumes, pan and distance gains, ramps, the end of a wave,
// and the calls it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/WaveMix.h"
#include "fixtures/WavReader.h"

namespace {

using namespace platform;

// A wave of 16-bit mono samples, handed out one buffer at a time.
struct TestStream {
    std::vector<int16_t> samples;
    // Read position, kept across buffers. It never goes back, so a stream plays through once.
    size_t at = 0;
    int fills = 0;
    static int32_t Fill(void* user, uint8_t* buffer, uint32_t bytes)
    {
        auto* s = static_cast<TestStream*>(user);
        ++s->fills;
        // Writes whole samples, low byte first. Once the samples run out the rest of the buffer is
        // filled with zeros, since the mixer asks for a fixed size; an odd last byte would be left
        // unwritten.
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            const int16_t v = s->at < s->samples.size() ? s->samples[s->at++] : 0;
            buffer[i] = static_cast<uint8_t>(v);
            buffer[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        }
        // Answers 0 together with the buffer that holds the last sample, not one buffer later:
        // 4,608 samples fill 9,216 bytes exactly and give 0 on the first call.
        return s->at < s->samples.size() ? 1 : 0;
    }
};

// A session on a WAV file with one channel playing a stream.
class WaveMixFixture : public ::testing::Test {
protected:
    // The file variable is set only around the opening of the session. Whatever the words hold,
    // output is written at 44,100 frames a second, so 10 ms are 441 frames in the tests below.
    // After QSWaveMixOpenChannel channels 0 to 3 can be used and 4 is refused.
    void SetUp() override
    {
        path = ::testing::TempDir() + "/wavemix.wav";
        setenv("DEEPS_AUDIO_WAV", path.c_str(), 1);
        QMixConfig config;
        config.words[0] = sizeof(QMixConfig);
        config.words[2] = 22050;
        config.words[5] = 4;
        mixer = QSWaveMixInitEx(&config);
        unsetenv("DEEPS_AUDIO_WAV");
        ASSERT_NE(mixer, 0u);
        ASSERT_EQ(QSWaveMixOpenChannel(mixer, 4, 2), 0);
    }
    // Also called in the middle of tests that loop over cases, each time followed by SetUp, which
    // puts a new handle in mixer.
    void TearDown() override
    {
        if (mixer)
            QSWaveMixCloseSession(mixer);
    }
    // The record points at the format member and not at a local, so the description is still there
    // after this returns; another call overwrites it. The stream belongs to the test and has to
    // live as long as the mixer may fill from it. 9,216 bytes are 4,608 samples.
    QMixWave Open(TestStream& stream, uint32_t rate)
    {
        format.channels = 1;
        format.bitsPerSample = 16;
        format.samplesPerSec = rate;
        QMixStreamRecord record{&format, 9216, &TestStream::Fill, &stream, 0};
        return QSWaveMixOpenWaveEx(mixer, &record, 17);
    }
    // Renders ms milliseconds and answers the whole file so far.
    std::vector<int16_t> Render(uint32_t ms)
    {
        // The pump renders as many frames as the clock has moved on, so time has to advance first.
        // Successive calls add up: Render(10) and then Render(20) answer 1,323 frames.
        clock.AdvanceMilliseconds(ms);
        EXPECT_EQ(QSWaveMixPump(mixer), 0);
        return fixtures::ReadWavSamples(path);
    }
    // Q15 gain, where 32768 means 1. The shift rounds down, also below zero: sample -1 at gain
    // 23170 gives -1, not 0. The expected values need the same rounding as the mixer to match
    // exactly.
    static int32_t Side(int32_t sample, int32_t gain) { return (sample * gain) >> 15; }

    ManualClock clock{1000000};
    std::string path;
    QMixHandle mixer = 0;
    QMixWaveFormat format;
};

// Computed as int and then narrowed, so the last value has to fit 16 bits: Ramp(9000, -9000, 2)
// runs from -9000 to 8998.
std::vector<int16_t> Ramp(size_t n, int16_t from, int16_t by)
{
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(from + by * static_cast<int>(i));
    return v;
}

TEST_F(WaveMixFixture, AVoiceAtTheHeadGivesItsSamplesTimesItsGain)
{
    TestStream stream;
    stream.samples = Ramp(9000, -9000, 2);
    const QMixWave wave = Open(stream, 44100);
    ASSERT_NE(wave, 0u);
    // Set before the channel plays, so the gain applies from the first frame and no ramp gets into
    // the comparison.
    ASSERT_EQ(QSWaveMixSetVolume(mixer, 1, 0, 20000), 0);
    ASSERT_EQ(QSWaveMixPlayEx(mixer, 1, 32, wave, 0, nullptr), 0);
    const std::vector<int16_t> out = Render(100); // 4,410 frames
    ASSERT_EQ(out.size(), 2u * 4410);
    int32_t pan[2];
    WaveMixPanGains(0.0f, 0.0f, &pan[0], &pan[1]);
    EXPECT_EQ(pan[0], pan[1]);
    EXPECT_EQ(pan[0], 23170); // cos(pi/4) in Q15
    // Gains are multiplied in Q15 and cut back to it after each product. At full volume this would
    // be 32768 * 23170 >> 15 = 23170.
    const int32_t gain = (WaveMixVolumeGain(20000) * pan[0]) >> 15;
    for (size_t f = 0; f < 4410; ++f) {
        // The wave has the output's rate, so frame f is sample f with no interpolation.
        ASSERT_EQ(out[2 * f], Side(stream.samples[f], gain)) << f;
        ASSERT_EQ(out[2 * f + 1], Side(stream.samples[f], gain)) << f;
    }
    // The top volume gives exactly 1, not 32767/32768, so a full-volume voice loses nothing.
    EXPECT_EQ(WaveMixVolumeGain(32767), 32768);
    EXPECT_EQ(WaveMixVolumeGain(0), 0);
}

TEST_F(WaveMixFixture, RatesAreResampledByLinearInterpolation)
{
    struct Case {
        uint32_t rate;
        uint32_t frequency; // 0: the format's
        // The playing rate over 44,100, times 65,536: 22,050 gives 0x8000, half a sample per
        // frame, and 11,025 gives 0x4000.
        uint32_t step;      // 16.16 source frames per output frame
    };
    // 22,050 Hz reads every sample twice with the midpoint between; a
    // frequency of twice the rate (pitch up an octave) skips every other.
    for (Case c : {Case{22050, 0, 0x8000}, Case{44100, 88200, 0x20000}, Case{22050, 44100, 0x10000},
                   Case{11025, 0, 0x4000}}) {
        SCOPED_TRACE(c.rate * 10 + c.frequency);
        // A new session for each case, so the file starts again at frame 0 and no voice of the
        // last case plays on.
        TearDown();
        SetUp();
        TestStream stream;
        stream.samples = Ramp(20000, -20000, 2);
        // On a straight ramp a wrong neighbour or fraction could still give plausible values; the
        // bumps make them show.
        for (size_t i = 0; i < stream.samples.size(); i += 3)
            stream.samples[i] = static_cast<int16_t>(stream.samples[i] + 7); // not a straight line
        const QMixWave wave = Open(stream, c.rate);
        ASSERT_EQ(QSWaveMixSetVolume(mixer, 0, 0, 32767), 0);
        ASSERT_EQ(QSWaveMixPlayEx(mixer, 0, 32, wave, 0, nullptr), 0);
        if (c.frequency) {
            // Changed after play, so it acts on a channel that is already playing, and still
            // before the first frame is rendered.
            ASSERT_EQ(QSWaveMixSetFrequency(mixer, 0, 0, c.frequency), 0);
        }
        const std::vector<int16_t> out = Render(50);
        ASSERT_EQ(out.size(), 2u * 2205);
        int32_t pan[2];
        WaveMixPanGains(0.0f, 0.0f, &pan[0], &pan[1]);
        const int32_t gain = (32768 * pan[0]) >> 15;
        uint64_t position = 0;
        // The position is kept in 16.16: the high part picks the sample, the low 16 bits the
        // fraction. The fastest case reaches sample 2 * 2204 + 1 = 4,409, far inside the 20,000.
        for (size_t f = 0; f < 2205; ++f, position += c.step) {
            const size_t i = position >> 16;
            const int32_t s0 = stream.samples[i];
            const int32_t s1 = stream.samples[i + 1];
            // Widened to 64 bits before the product and rounded down by the shift. Halfway between
            // the first two samples, -19993 and -19998, the step is -5 * 32768 >> 16 = -3, so the
            // frame is -19996.
            const int32_t v = s0 + static_cast<int32_t>(((s1 - s0) * static_cast<int64_t>(position & 0xFFFF)) >> 16);
            ASSERT_EQ(out[2 * f], Side(v, gain)) << f;
        }
    }
}

TEST_F(WaveMixFixture, APlacedVoiceIsPannedByAzimuthAndAttenuatedByDistance)
{
    struct Case {
        QMixVector position; // listener at (0, 0, 0) facing +z, up +y
        float right;         // the source in the listener's frame
        float front;
        float distance;
    };
    // By the formula below, full gain up to distance 2, falling at rate 0.5, and no further fall
    // beyond 40.
    const QMixDistanceMapping mapping{16, 2.0f, 40.0f, 0.5f};
    // Each case fixes one rule: hard right at distance 10 (gain 1/3), behind neither ear at 3-4-5,
    // a height that counts for distance but not for pan and stays inside the near limit, and a
    // source at 100 that is treated as 40 (2/21, about 0.095).
    for (Case c : {Case{{10.0f, 0.0f, 0.0f}, 10.0f, 0.0f, 10.0f}, Case{{-3.0f, 0.0f, 4.0f}, -3.0f, 4.0f, 5.0f},
                   Case{{0.0f, 1.0f, 1.0f}, 0.0f, 1.0f, 1.41421356f}, Case{{0.0f, 0.0f, 100.0f}, 0.0f, 100.0f, 40.0f}}) {
        SCOPED_TRACE(c.right * 100 + c.front);
        TearDown();
        SetUp();
        TestStream stream;
        // A constant wave makes every frame show the gain directly, so the first frame is enough
        // to check.
        stream.samples.assign(5000, 12000);
        const QMixWave wave = Open(stream, 44100);
        ASSERT_EQ(QSWaveMixSetDistanceMapping(mixer, 2, 0, &mapping), 0);
        ASSERT_EQ(QSWaveMixSetSourcePosition(mixer, 2, 0, &c.position), 0);
        ASSERT_EQ(QSWaveMixPlayEx(mixer, 2, 32, wave, 0, nullptr), 0);
        const std::vector<int16_t> out = Render(10);
        ASSERT_GE(out.size(), 2u);
        int32_t pan[2];
        WaveMixPanGains(c.right, c.front, &pan[0], &pan[1]);
        const int32_t distance = WaveMixDistanceGain(c.distance, mapping);
        const float expectedDistance = c.distance <= 2.0f ? 1.0f : 2.0f / (2.0f + 0.5f * (std::min(c.distance, 40.0f) - 2.0f));
        EXPECT_NEAR(distance / 32768.0, expectedDistance, 1e-4);
        // The order of the products matters: volume and pan first, cut to Q15, then distance, cut
        // again. Another order could differ by one in the last place.
        for (int side = 0; side < 2; ++side)
            EXPECT_EQ(out[side], Side(12000, (((32768 * pan[side]) >> 15) * distance) >> 15)) << side;
        if (c.right > 0) {
            EXPECT_EQ(out[0], 0); // hard right
        }
        if (c.right < 0) {
            EXPECT_GT(out[0], out[1]);
        }
    }
}

TEST_F(WaveMixFixture, AGainChangeOfAPlayingChannelRampsOverItsPanRate)
{
    TestStream stream;
    stream.samples.assign(20000, 10000);
    const QMixWave wave = Open(stream, 44100);
    // A ramp of 10 ms at 44,100 frames a second.
    ASSERT_EQ(QSWaveMixSetPanRate(mixer, 0, 0, 10), 0); // 441 frames
    ASSERT_EQ(QSWaveMixPlayEx(mixer, 0, 32, wave, 0, nullptr), 0);
    // Lets the voice play 441 frames at its full gain, so the volume change below meets a channel
    // that is already sounding.
    Render(10);
    ASSERT_EQ(QSWaveMixSetVolume(mixer, 0, 0, 0), 0);
    const std::vector<int16_t> out = Render(20);
    ASSERT_EQ(out.size(), 2u * 1323);
    int32_t pan[2];
    WaveMixPanGains(0.0f, 0.0f, &pan[0], &pan[1]);
    const int32_t start = (32768 * pan[0]) >> 15;
    // The first frame after the change is already one step down and the 441st reaches the target
    // exactly. From 23170 the first step is -23170 / 441, cut to -52, which gives 23118.
    for (uint32_t k = 1; k <= 441; ++k) {
        const int32_t gain = start + static_cast<int32_t>(static_cast<int64_t>(0 - start) * k / 441);
        ASSERT_EQ(out[2 * (441 + k - 1)], Side(10000, gain)) << k;
    }
    EXPECT_EQ(out[2 * 1322], 0);
}

TEST_F(WaveMixFixture, AWavePlaysOutAndItsChannelStops)
{
    TestStream stream;
    // Buffers hold 4,608 samples, so the ten more force a second fill, which is mostly padding.
    stream.samples.assign(4608 + 10, 5000); // one buffer and ten samples
    const QMixWave wave = Open(stream, 44100);
    ASSERT_EQ(QSWaveMixPlayEx(mixer, 3, 32, wave, 0, nullptr), 0);
    // 22,050 frames, far more than the 4,618 samples, so the wave ends inside this one pump.
    const std::vector<int16_t> out = Render(500);
    EXPECT_EQ(stream.fills, 2); // the second buffer said nothing follows
    QMixChannelState state;
    ASSERT_TRUE(QSWaveMixQueryChannel(mixer, 3, &state));
    EXPECT_FALSE(state.playing);
    // The padding of the last buffer plays as silence, then nothing.
    EXPECT_NE(out[2 * (4608 + 9)], 0);
    EXPECT_EQ(out[2 * (4608 + 10)], 0);
    ASSERT_EQ(out.size(), 2u * 22050);
}

TEST_F(WaveMixFixture, UnknownHandlesChannelsAndBadValuesAreRefused)
{
    TestStream stream;
    stream.samples.assign(10, 1);
    const QMixWave wave = Open(stream, 22050);
    ASSERT_NE(wave, 0u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const QMixVector bad{1.0f, nan, 0.0f};
    const QMixVector good{};
    // Copies the format that Open has just filled and changes the sample size alone, so nothing
    // else can cause the refusal.
    QMixWaveFormat odd = format;
    odd.bitsPerSample = 12;
    QMixStreamRecord oddRecord{&odd, 9216, &TestStream::Fill, &stream, 0};
    struct Call {
        const char* what;
        int32_t result;
    };
    // The calls run here, in order, while the array is built; the loop below only looks at their
    // results.
    const Call calls[] = {
        {"unknown mixer", QSWaveMixPlayEx(mixer + 100, 0, 32, wave, 0, nullptr)},
        {"channel at the count", QSWaveMixPlayEx(mixer, 4, 32, wave, 0, nullptr)},
        {"negative channel", QSWaveMixSetVolume(mixer, -1, 0, 100)},
        {"unknown wave", QSWaveMixPlayEx(mixer, 0, 32, wave + 1, 0, nullptr)},
        {"volume above 32767", QSWaveMixSetVolume(mixer, 0, 0, 32768)},
        {"position not a number", QSWaveMixSetSourcePosition(mixer, 0, 0, &bad)},
        {"listener not a number", QSWaveMixSetListenerPosition(mixer, &bad, 0)},
        {"orientation not a number", QSWaveMixSetListenerOrientation(mixer, &good, &bad, 0)},
        {"free unknown wave", QSWaveMixFreeWave(mixer, wave + 1)},
        {"frequency 0", QSWaveMixSetFrequency(mixer, 0, 0, 0)},
        {"unknown mixer pump", QSWaveMixPump(0)},
    };
    for (const Call& call : calls) {
        EXPECT_NE(call.result, 0) << call.what;
    }
    // Opening answers a handle, so a refusal is 0 here, unlike the calls above where 0 means
    // success.
    EXPECT_EQ(QSWaveMixOpenWaveEx(mixer, &oddRecord, 17), 0u);
    EXPECT_EQ(QSWaveMixGetDirectSound(mixer), nullptr);
    EXPECT_EQ(QSWaveMixCloseSession(mixer + 100), 1);
    // The real wave can still be freed, so the refused calls before it have not disturbed it.
    EXPECT_EQ(QSWaveMixFreeWave(mixer, wave), 0);
}

TEST(WaveMixTest, AHeadlessSessionWithoutAFileUsesTheNullSink)
{
    QMixConfig config;
    // The default configuration doesn't hold its own size in the first word, so no session opens
    // until that is filled in.
    EXPECT_EQ(QSWaveMixInitEx(&config), 0u); // the size word is wrong
    config.words[0] = sizeof(QMixConfig);
    ManualClock clock(0);
    const QMixHandle mixer = QSWaveMixInitEx(&config);
    ASSERT_NE(mixer, 0u);
    EXPECT_EQ(QSWaveMixOpenChannel(mixer, 2, 2), 0);
    clock.AdvanceMilliseconds(1000);
    EXPECT_EQ(QSWaveMixPump(mixer), 0);
    QMixSessionState state;
    ASSERT_TRUE(QSWaveMixQuerySession(mixer, &state));
    // One second in a single pump renders 44,100 frames even though nothing keeps them.
    EXPECT_EQ(state.framesRendered, 44100u);
    EXPECT_EQ(QSWaveMixCloseSession(mixer), 0);
    EXPECT_FALSE(QSWaveMixQuerySession(mixer, &state));
}

} // namespace

namespace {

// SDL's dummy audio driver stands in for a sound card: the session opens
// its SDL sink, whose thread renders through the fill callbacks, and closes
// without waiting on itself. (Its pace is SDL's: nothing here is timed.)
TEST(WaveMixTest, AWindowedSessionOpensAndClosesTheSdlSink)
{
    const char* headless = std::getenv("DEEPS_HEADLESS");
    // Copied into a string because the pointer from getenv may no longer hold after unsetenv.
    const std::string saved = headless ? headless : "";
    unsetenv("DEEPS_HEADLESS");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    QMixConfig config;
    config.words[0] = sizeof(QMixConfig);
    const QMixHandle mixer = QSWaveMixInitEx(&config);
    // The environment is put back before any check that can leave the test, so neither a skip nor
    // a failure carries it into later tests.
    unsetenv("SDL_AUDIODRIVER");
    if (headless)
        setenv("DEEPS_HEADLESS", saved.c_str(), 1);
    if (!mixer)
        GTEST_SKIP() << "no SDL audio in this build";
    ASSERT_EQ(QSWaveMixOpenChannel(mixer, 2, 2), 0);
    TestStream stream;
    stream.samples.assign(100000, 100);
    QMixWaveFormat format;
    format.channels = 1;
    format.bitsPerSample = 16;
    format.samplesPerSec = 22050;
    QMixStreamRecord record{&format, 9216, &TestStream::Fill, &stream, 0};
    const QMixWave wave = QSWaveMixOpenWaveEx(mixer, &record, 17);
    ASSERT_EQ(QSWaveMixPlayEx(mixer, 0, 32, wave, 0, nullptr), 0);
    EXPECT_EQ(QSWaveMixPump(mixer), 0); // nothing to do: SDL's thread renders
    // SDL's thread may call Fill on the local stream until this returns, so the session has to
    // close before stream goes out of scope.
    EXPECT_EQ(QSWaveMixCloseSession(mixer), 0);
}

} // namespace
