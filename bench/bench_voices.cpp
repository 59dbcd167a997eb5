// The voice manager and the engine's play path: VoiceManager::Update with
// 100 and 1,000 busy voices on 12 channels (the 12 most important started
// on the mixer, the others waiting), targets 10 us and 100 us; one
// QvAudioSystem::Play of a new voice, target 2 us; and play-and-release
// cycles of a one-shot, a chain and a continuous stream through the mixer,
// whose "allocs" counter (heap allocations after the warm-up) must be 0:
// voice slots come from blocks, chain parts and sources from their pools,
// and the mixer stand-in reuses the table entries of freed waves.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "fixtures/SampleDataWriter.h"
#include "fixtures/SoundMapWriter.h"
#include "fixtures/TempDir.h"
#include "sound/AudioSystem.h"
#include "sound/SoundOutput.h"
#include "sound/SysCommand.h"
#include "sound/VoiceManager.h"

using benchalloc::g_allocations;
using benchalloc::g_counting;

namespace {

fixtures::SfxMapSample Sample(uint32_t id, uint16_t flags, uint16_t file, int variations = 1)
{
    fixtures::SfxMapSample s;
    s.id = id;
    s.flags = flags;
    for (int i = 0; i < variations; ++i) {
        fixtures::SfxMapVariation v;
        v.entries.push_back({1, 0xFFFF, 1000, file});
        v.intervalMinMs = 10;
        v.intervalMaxMs = 40;
        v.weight = uint32_t(0xFFFF * (i + 1) / variations);
        s.variations.push_back(v);
    }
    return s;
}

// An engine over one bank: file 1 has sample data, file 2 names a file
// that does not exist (voices of it never reach the device).
struct Engine {
    fixtures::TempDir dir;
    QvAudioSystem system;
    SoundBankHandle bank = 0;
    Engine()
    {
        std::filesystem::create_directories(dir.File("snd"));
        const std::vector<uint8_t> data =
            fixtures::WriteSampleData({fixtures::PcmEntry(22050, 16, 1, 22050, 1)});
        fixtures::WriteFileBytes(dir.File("snd/AMW.sdt"), data.data(), data.size());
        fixtures::BankMap map;
        map.files.push_back({"snd/A", 0x1});
        map.files.push_back({"snd/Missing", 0x1});
        fixtures::SfxMap sfx;
        sfx.banks.resize(1);
        sfx.banks[0].samples.push_back(Sample(1, kSampleLooped, 1));
        sfx.banks[0].samples.push_back(Sample(2, 0, 1));
        sfx.banks[0].samples.push_back(Sample(3, kSampleSequence, 1, 3));
        sfx.banks[0].samples.push_back(Sample(4, kSampleSequence | kSampleContinuous, 1, 3));
        fixtures::WriteSoundBank(dir.Path(), "B", fixtures::WriteBankMap(map), fixtures::WriteSfxMap(sfx));
        const std::string wav = dir.File("out.wav");
        setenv("DEEPS_AUDIO_WAV", wav.c_str(), 1);
        int32_t r = -1;
        system.Startup(&r, dir.Path().c_str());
        unsetenv("DEEPS_AUDIO_WAV");
        system.LoadBankDirectory(&r, "", "B", &bank);
        if (r != 0)
            std::abort();
    }
    SoundHandle Play(uint32_t sample, float x, float z)
    {
        PlayRequest request;
        request.bank = bank;
        request.sampleId = sample;
        request.position[0] = x;
        request.position[2] = z;
        return system.Play(0, request);
    }
};

void BM_Update(benchmark::State& state)
{
    Engine engine;
    const int voices = int(state.range(0));
    for (int i = 0; i < voices; ++i)
        engine.Play(1, float((i * 7919) % 40000), float((i * 104729) % 40000));
    VoiceManager& manager = *engine.system.Voices();
    const float listener[3] = {0.0f, 0.0f, 0.0f};
    manager.Update(listener, 4294967296.0f); // the first update starts the 12
    for (auto _ : state)
        manager.Update(listener, 4294967296.0f);
    state.counters["busy"] = double(manager.BusyCount());
}
BENCHMARK(BM_Update)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_Play(benchmark::State& state)
{
    Engine engine;
    VoiceManager& manager = *engine.system.Voices();
    const float listener[3] = {0.0f, 0.0f, 0.0f};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const SoundHandle h = engine.Play(2, 1000.0f, 2000.0f);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        int32_t r;
        manager.Stop(&r, h);
        manager.Update(listener, 4294967296.0f);
    }
}
BENCHMARK(BM_Play)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Play, start (a chain takes its first part from its pool), stop, free.
void BM_PlayReleaseCycle(benchmark::State& state)
{
    Engine engine;
    VoiceManager& manager = *engine.system.Voices();
    const float listener[3] = {0.0f, 0.0f, 0.0f};
    const uint32_t sample = uint32_t(state.range(0));
    auto cycle = [&] {
        const SoundHandle h = engine.Play(sample, 500.0f, 0.0f);
        manager.Update(listener, 4294967296.0f);
        int32_t r;
        manager.Stop(&r, h);
        manager.Update(listener, 4294967296.0f);
    };
    for (int i = 0; i < 300; ++i)
        cycle();
    uint64_t allocations = 0;
    for (auto _ : state) {
        g_allocations.store(0);
        g_counting.store(true);
        cycle();
        g_counting.store(false);
        allocations += g_allocations.load();
    }
    state.counters["allocs"] = double(allocations);
}
BENCHMARK(BM_PlayReleaseCycle)->ArgName("sample")->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace
