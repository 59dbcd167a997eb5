// The MPEG audio decoder against libmpg123 on the same bytes: Layer II at
// 44,100 Hz stereo 192 kbit/s and at 22,050 Hz mono 64 kbit/s, 10 s each,
// from memory to 16-bit PCM in reads of one stream buffer (9,216 bytes).
//
// ".../ours" is the path the game uses (the 16-bit fixed path, SSE2);
// ".../reference" is libmpg123 with its default decoder, fed the whole
// stream once and read to 16-bit signed output at the stream's rate and
// channels. ".../float" is our float path and ".../half" our fixed path in
// half-rate mode (half the output; libmpg123 is not asked for that).
// Counters: "rt" is seconds of sound decoded per second of time.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/MpegAudioWriter.h"
#include "sound/MpegDecoder.h"

#ifdef DEEPS_HAVE_MPG123
#include <mpg123.h>
#endif

namespace {

constexpr uint32_t kChunk = 9216;

struct Stream {
    std::vector<uint8_t> bytes;
    uint32_t rate;
    int channels;
};

const Stream& GetStream(int which)
{
    static const std::array<Stream, 2> streams = [] {
        Stream s[2];
        fixtures::MpegAudioOptions a;
        a.sampleRate = 44100;
        a.bitrate = 192;
        a.mode = 0;
        s[0] = {fixtures::EncodeMpegAudio(a, fixtures::ChordSignal(44100, 2, 441000)), 44100, 2};
        fixtures::MpegAudioOptions b;
        b.sampleRate = 22050;
        b.bitrate = 64;
        b.mode = 3;
        s[1] = {fixtures::EncodeMpegAudio(b, fixtures::ChordSignal(22050, 1, 220500)), 22050, 1};
        return std::array<Stream, 2>{s[0], s[1]};
    }();
    return streams[which];
}

void Ours(benchmark::State& state, int which, bool fixed, bool half)
{
    const Stream& s = GetStream(int(which));
    SetMpegFixedPath(fixed);
    SetMpegHalfRateOverride(half ? 1 : 0);
    std::vector<uint8_t> buffer(kChunk);
    auto* decoder = new QvMpegDecoder;
    uint64_t bytes = 0;
    for (auto _ : state) {
        if (decoder->Open(s.bytes.data(), uint32_t(s.bytes.size())) != 0)
            state.SkipWithError("open failed");
        bytes = 0;
        for (;;) {
            const uint32_t got = decoder->Decode(buffer.data(), kChunk);
            bytes += got;
            benchmark::DoNotOptimize(buffer.data());
            if (got < kChunk)
                break;
        }
    }
    delete decoder;
    SetMpegFixedPath(true);
    SetMpegHalfRateOverride(-1);
    const double seconds = double(bytes) / (2.0 * s.channels * (half ? s.rate / 2 : s.rate));
    state.counters["rt"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pcm_bytes"] = double(bytes);
}

#ifdef DEEPS_HAVE_MPG123
void Reference(benchmark::State& state, int which)
{
    const Stream& s = GetStream(which);
    static const bool initialised = mpg123_init() == MPG123_OK;
    (void)initialised;
    int error = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    if (!mh) {
        state.SkipWithError("mpg123_new failed");
        return;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(mh);
    mpg123_format(mh, long(s.rate), s.channels == 2 ? MPG123_STEREO : MPG123_MONO, MPG123_ENC_SIGNED_16);
    std::vector<uint8_t> buffer(kChunk);
    uint64_t bytes = 0;
    for (auto _ : state) {
        mpg123_open_feed(mh);
        mpg123_feed(mh, s.bytes.data(), s.bytes.size());
        bytes = 0;
        for (;;) {
            size_t done = 0;
            const int r = mpg123_read(mh, buffer.data(), kChunk, &done);
            bytes += done;
            benchmark::DoNotOptimize(buffer.data());
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
                break;
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    const double seconds = double(bytes) / (2.0 * s.channels * s.rate);
    state.counters["rt"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pcm_bytes"] = double(bytes);
}
#endif

void Register()
{
    const char* names[2] = {"Mpeg/LayerII_44100_stereo_192", "Mpeg/LayerII_22050_mono_64"};
    for (int which = 0; which < 2; ++which) {
        const std::string base = names[which];
        benchmark::RegisterBenchmark((base + "/ours").c_str(), [which](benchmark::State& st) { Ours(st, which, true, false); })
            ->Unit(benchmark::kMillisecond);
#ifdef DEEPS_HAVE_MPG123
        benchmark::RegisterBenchmark((base + "/reference").c_str(), [which](benchmark::State& st) { Reference(st, which); })
            ->Unit(benchmark::kMillisecond);
#endif
        benchmark::RegisterBenchmark((base + "/float").c_str(), [which](benchmark::State& st) { Ours(st, which, false, false); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "/half").c_str(), [which](benchmark::State& st) { Ours(st, which, true, true); })
            ->Unit(benchmark::kMillisecond);
    }
}

const bool g_registered = (Register(), true);

} // namespace
