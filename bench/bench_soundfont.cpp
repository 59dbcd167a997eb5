// The SoundFont path over the FluidSynth stand-in.
// "PlaySoundFontNote": one play request of a SoundFont bank (pan, expression
// and reverb controllers, the preset's name, the note on; each a bank select
// and program change first) from the writer's test tones. The MIDI output
// hands each message over to the synthesiser's queue; the synthesiser acts
// on them when it renders, which happens every 64 notes outside the timing
// (all notes off, 4,096 frames), so that its work is counted in Mix12 and
// voice stealing is not what is timed.
// "Mix12/ours": twelve held notes (a looped sine, keys 48 to 59) mixed into
// one second of 44,100 Hz stereo per iteration through the mixer stand-in
// (null sink, the clock moved a second per iteration): the synthesiser's
// rendering, its conversion and the mix. "Mix12/synth" is the synthesiser's
// share alone: the same second rendered by the synthesiser into a sum.
// Targets: a note under 5 us; Mix12 under 50 ms an iteration (5% of one core
// per second of output).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/SoundFontWriter.h"
#include "fixtures/TempDir.h"
#include "platform/Clock.h"
#include "platform/SoundFontSynth.h"
#include "platform/WaveMix.h"
#include "sound/SoundFontBankFile.h"
#include "sound/SoundFontManager.h"
#include "sound/VoiceDescriptor.h"

namespace {

struct LoadedFont {
    fixtures::TempDir dir;
    QvSoundFontManager* manager = nullptr;
    QvSoundFontBankFile* file = nullptr;
    bool ok = false;

    explicit LoadedFont(const fixtures::SoundFontBank& bank)
    {
        const std::vector<uint8_t> bytes = fixtures::WriteSoundFont(bank);
        const std::string path = dir.File("bench.sf2");
        fixtures::WriteFileBytes(path, bytes.data(), bytes.size());
        manager = new QvSoundFontManager;
        int32_t r = -1;
        manager->Init(&r);
        file = new QvSoundFontBankFile(nullptr, manager);
        file->Open(&r, path.c_str(), 0);
        ok = r == 0;
    }
    ~LoadedFont()
    {
        file->Release();
        manager->Shutdown();
        manager->Release();
    }
};

// One looped sine preset that holds while its key is down.
fixtures::SoundFontBank HeldBank()
{
    fixtures::SoundFontBank bank;
    fixtures::SoundFontSample s;
    s.name = "held";
    s.rate = 44100;
    s.data = fixtures::SineTone(44100, 44100, 261.625565, 12000);
    s.looped = true;
    s.loopStart = 1000;
    s.loopEnd = 1000 + 44100 - 2000; // whole periods do not matter for timing
    bank.samples.push_back(s);
    bank.presets.push_back({"Held", 0, 0, 0});
    return bank;
}

void BM_PlaySoundFontNote(benchmark::State& state)
{
    LoadedFont font(fixtures::ToneSoundFont());
    if (!font.ok) {
        state.SkipWithError("the SoundFont did not load");
        return;
    }
    VoiceDescriptor d;
    d.flags = kVoiceSampleNumber | kVoicePan | kVoiceVolume | kVoiceReverbMix;
    d.pan = 64;
    d.volume = 90;
    d.reverbMix = 0.3f;
    uint32_t n = 0;
    std::vector<int32_t> sum(2 * 4096);
    for (auto _ : state) {
        d.sampleNumber = 1 + (n & 3);
        int32_t r = -1;
        font.file->PlaySoundFontNote(&r, &d);
        benchmark::DoNotOptimize(r);
        if ((++n & 63) == 0) {
            state.PauseTiming();
            font.manager->AllNotesOff();
            platform::RenderSoundFontSynth(sum.data(), 4096);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlaySoundFontNote)->Name("PlaySoundFontNote");

void HoldTwelve(QvSoundFontManager* manager)
{
    for (uint32_t key = 48; key < 60; ++key) {
        int32_t r;
        manager->PlayMidi(&r, 0, kMidiNoteOn, 100, key);
    }
}

void BM_Mix12(benchmark::State& state)
{
    setenv("DEEPS_HEADLESS", "1", 1);
    unsetenv("DEEPS_AUDIO_WAV");
    LoadedFont font(HeldBank());
    if (!font.ok) {
        state.SkipWithError("the SoundFont did not load");
        return;
    }
    platform::ManualClock clock(1000000);
    platform::QMixConfig config;
    config.words[0] = sizeof(platform::QMixConfig);
    const platform::QMixHandle mixer = platform::QSWaveMixInitEx(&config);
    HoldTwelve(font.manager);
    for (auto _ : state) {
        clock.AdvanceMilliseconds(1000);
        platform::QSWaveMixPump(mixer);
    }
    state.counters["voices"] = platform::SoundFontSynthActiveVoices();
    platform::QSWaveMixCloseSession(mixer);
    state.SetItemsProcessed(int64_t(state.iterations()) * 44100);
}
BENCHMARK(BM_Mix12)->Name("Mix12/ours")->Unit(benchmark::kMillisecond);

void BM_Synth12(benchmark::State& state)
{
    LoadedFont font(HeldBank());
    if (!font.ok) {
        state.SkipWithError("the SoundFont did not load");
        return;
    }
    HoldTwelve(font.manager);
    std::vector<int32_t> sum(2 * 1024);
    for (auto _ : state) {
        for (int block = 0; block < 44100 / 1024; ++block)
            platform::RenderSoundFontSynth(sum.data(), 1024);
        platform::RenderSoundFontSynth(sum.data(), 44100 % 1024);
        benchmark::DoNotOptimize(sum.data());
    }
    state.counters["voices"] = platform::SoundFontSynthActiveVoices();
    state.SetItemsProcessed(int64_t(state.iterations()) * 44100);
}
BENCHMARK(BM_Synth12)->Name("Mix12/synth")->Unit(benchmark::kMillisecond);

} // namespace
