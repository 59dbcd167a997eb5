// Twelve voices of 16-bit mono PCM at 22,050 Hz (six pitched, six placed in
// 3-D) mixed into one second of 44,100 Hz stereo per iteration.
// "Mix12/ours" runs them through stream channels, the mixer driver and the
// mixer stand-in (null sink; the clock is moved a second per iteration, so
// the stream thread's refills and the fill hand-overs are all inside the
// time). "Mix12/reference" converts the same samples with SDL_AudioStream
// (22,050 Hz mono to 44,100 Hz stereo) and sums them with
// SDL_MixAudioFormat at a volume; it does no pitch change, no pan and no
// distance gain, and reads straight from memory with no stream thread, so
// it is the floor of the job, not the same job. "Refill/loop_fade" is one
// 9,216-byte block read through a channel over a loop and a fade-out.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/SampleDataWriter.h"
#include "fixtures/TempDir.h"
#include "platform/Clock.h"
#include "sound/SoundDevice.h"
#include "sound/SourceFactory.h"
#include "sound/StreamChannel.h"
#include "sound/VoiceDescriptor.h"

#if DEEPS_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

constexpr int kVoices = 12;
constexpr uint32_t kFrames = 22050 * 4; // four seconds of data per voice

std::vector<int16_t> VoiceSamples(int voice)
{
    std::vector<int16_t> v(kFrames);
    uint32_t x = 99u + uint32_t(voice);
    for (auto& s : v) {
        x = x * 1664525u + 1013904223u;
        s = int16_t(int32_t(x >> 16) - 32768) / 4;
    }
    return v;
}

fixtures::SampleDataEntry Entry(const std::vector<int16_t>& samples)
{
    fixtures::SampleDataEntry e;
    for (int16_t s : samples) {
        e.data.push_back(uint8_t(uint16_t(s)));
        e.data.push_back(uint8_t(uint16_t(s) >> 8));
    }
    e.dataLength = uint32_t(e.data.size());
    e.sampleRate = 22050;
    e.bitsPerSample = 16;
    return e;
}

std::string WriteBank(const fixtures::TempDir& dir)
{
    std::vector<fixtures::SampleDataEntry> entries;
    for (int i = 0; i < kVoices; ++i)
        entries.push_back(Entry(VoiceSamples(i)));
    const std::vector<uint8_t> bytes = fixtures::WriteSampleData(entries);
    const std::string path = dir.File("mix.sdt");
    fixtures::WriteFileBytes(path, bytes.data(), bytes.size());
    return path;
}

void Mix12Ours(benchmark::State& state)
{
    setenv("DEEPS_HEADLESS", "1", 1);
    unsetenv("DEEPS_AUDIO_WAV");
    fixtures::TempDir dir;
    const std::string bank = WriteBank(dir);
    platform::ManualClock clock(1000000);
    SoundDevice* device = new SoundDevice;
    SoundOpenDescriptor open;
    open.channelCount = kVoices;
    open.options = 0x40;
    int32_t result = -1;
    device->Open(&result, &open);
    const uint32_t source = device->CreateSource(kBankMapped, bank.c_str());
    if (result != 0 || !source) {
        state.SkipWithError("no device");
        device->Release();
        return;
    }
    for (int i = 0; i < kVoices; ++i) {
        VoiceDescriptor v;
        v.sampleNumber = uint32_t(i + 1);
        v.sourceHandle = source;
        v.flags = kVoiceSampleNumber | kVoiceSourceHandle | kVoiceLoopCount;
        v.loopCount = kLoopForever;
        v.mode = i % 2 ? uint32_t(kModePositioned3D) : 0u;
        const uint32_t id = device->StartVoice(0, &v);
        VoiceDescriptor change;
        const float position[3] = {float(i) - 6.0f, 0.0f, 5.0f};
        change.mode = v.mode;
        change.flags = kVoiceVolume | (i % 2 ? uint32_t(kVoicePosition | kVoiceDistances) : uint32_t(kVoicePitch));
        change.volume = 100;
        change.pitch = 24 + i;
        change.position = position;
        change.distances[0] = 2.0f;
        change.distances[1] = 40.0f;
        change.distances[2] = 0.5f;
        device->ApplyVoice(&result, id, &change);
        if (!id || *device->Activate(&result, id) != 0) {
            state.SkipWithError("a voice did not start");
            device->Release();
            return;
        }
    }
    for (auto _ : state) {
        clock.AdvanceMilliseconds(1000);
        device->Commit();
    }
    state.SetItemsProcessed(state.iterations() * 44100);
    device->Release();
}
BENCHMARK(Mix12Ours)->Name("Mix12/ours")->Unit(benchmark::kMillisecond);

#if DEEPS_HAVE_SDL2
void Mix12Reference(benchmark::State& state)
{
    std::vector<std::vector<int16_t>> voices;
    std::vector<SDL_AudioStream*> streams;
    for (int i = 0; i < kVoices; ++i) {
        voices.push_back(VoiceSamples(i));
        streams.push_back(SDL_NewAudioStream(AUDIO_S16SYS, 1, 22050, AUDIO_S16SYS, 2, 44100));
    }
    std::vector<size_t> at(kVoices, 0);
    std::vector<int16_t> converted(2 * 44100 + 64);
    std::vector<int16_t> out(2 * 44100);
    const int bytes = int(out.size() * sizeof(int16_t));
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size() * sizeof(int16_t));
        for (int i = 0; i < kVoices; ++i) {
            // Feed one second of input (looping the data), take one second out.
            const size_t chunk = 22050;
            if (at[i] + chunk > voices[i].size())
                at[i] = 0;
            SDL_AudioStreamPut(streams[i], voices[i].data() + at[i], int(chunk * sizeof(int16_t)));
            at[i] += chunk;
            const int got = SDL_AudioStreamGet(streams[i], converted.data(), bytes);
            if (got > 0)
                SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(converted.data()),
                                   AUDIO_S16SYS, Uint32(got), 100);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 44100);
    for (SDL_AudioStream* s : streams)
        SDL_FreeAudioStream(s);
}
BENCHMARK(Mix12Reference)->Name("Mix12/reference")->Unit(benchmark::kMillisecond);
#endif

void RefillLoopFade(benchmark::State& state)
{
    fixtures::TempDir dir;
    const std::string bank = WriteBank(dir);
    SoundDevice* device = new SoundDevice;
    const uint32_t source = device->CreateSource(kBankMapped, bank.c_str());
    platform::Event refill(true, false);
    StreamChannel channel(0, &refill);
    // The fade-out ends the chain after its passes: it is rebuilt then,
    // outside the time.
    auto build = [&]() {
        VoiceDescriptor v;
        v.sampleNumber = 1;
        v.sourceHandle = source;
        v.flags = kVoiceSampleNumber | kVoiceSourceHandle | kVoiceLoopCount | kVoiceFadeLength;
        v.loopCount = 3;
        v.mode = kModeFadeOut;
        v.fadeLength = 4096;
        QvAudioSource* chain = SourceFactory::BuildChain(&channel, &v, 1, device);
        if (chain)
            channel.AttachChain(chain);
        return chain != nullptr;
    };
    if (!build()) {
        state.SkipWithError("no chain");
        device->Release();
        return;
    }
    std::vector<uint8_t> block(kStreamBlockBytes);
    for (auto _ : state) {
        uint32_t delivered = 0;
        uint32_t flags = 0;
        channel.Read(block.data(), kStreamBlockBytes, &delivered, &flags);
        benchmark::DoNotOptimize(block.data());
        if (!channel.HasChain()) {
            state.PauseTiming();
            build();
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * kStreamBlockBytes);
    channel.ReleaseChain();
    device->Release();
}
BENCHMARK(RefillLoopFade)->Name("Refill/loop_fade");

} // namespace
