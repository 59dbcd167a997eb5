// Source chains: one 9,216-byte read (one stream buffer) through a mapped
// PCM leaf, a streamed PCM leaf, a loop region, a fade-in, a fade-out and a
// crossfade over two leaves. "Read/memcpy" copies the same bytes from the
// same mapped view with memcpy, the floor the mapped leaf is held against.
// Each read is timed alone (manual time), so that rebuilding a chain that
// has run out is not counted; "allocs" counts heap allocations made inside
// the timed reads, which must be 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "AllocationCounter.h"
#include "fixtures/SampleChains.h"
#include "fixtures/SampleDataWriter.h"
#include "sound/FadeFilters.h"
#include "sound/LoopFilters.h"
#include "sound/SequenceFilters.h"
#include "sound/VoiceDescriptor.h"

using benchalloc::g_allocations;
using benchalloc::g_counting;

namespace {

constexpr uint32_t kRead = 9216;
constexpr uint32_t kChainId = 5;

// Two long 16-bit stereo entries at 44,100 Hz (about 5.9 s each), the
// second with a loop region.
struct Bank {
    std::vector<uint8_t> bytes;
    fixtures::OpenedBank* opened;
    Bank()
    {
        fixtures::SampleDataEntry first = fixtures::PcmEntry(44100, 16, 2, 262144, 1);
        fixtures::SampleDataEntry second = fixtures::PcmEntry(44100, 16, 2, 262144, 2);
        second.loopStart = 4096;
        second.loopEnd = 1000000;
        bytes = fixtures::WriteSampleData({first, second});
        opened = new fixtures::OpenedBank(bytes);
    }
};

Bank& TheBank()
{
    static Bank bank;
    return bank;
}

// Attaches the second entry when the overlap asks.
struct Provider : SoundProvider {
    QvAudioSource* root = nullptr;
    QvBankDataFile* file = nullptr;
    void NextPart(uint32_t chainId, uint32_t) override { root->Find(chainId)->SetInner(fixtures::MakeLeaf(file, 2)); }
    void DeviceDone(uint32_t, uint32_t, int32_t) override {}
};

// Times reads of kRead bytes from the chain that build() makes, building a
// new one (untimed) whenever the current one has ended.
void TimeReads(benchmark::State& state, const std::function<QvAudioSource*(Provider&)>& build)
{
    std::vector<uint8_t> buffer(kRead);
    Provider provider;
    provider.file = TheBank().opened->mapped;
    QvAudioSource* root = build(provider);
    uint64_t allocations = 0;
    for (auto _ : state) {
        uint32_t delivered = 0, flags = kReadEndAtOnce;
        g_allocations.store(0);
        g_counting.store(true);
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = root->Read(buffer.data(), kRead, &delivered, &flags);
        const auto end = std::chrono::steady_clock::now();
        g_counting.store(false);
        allocations += g_allocations.load();
        benchmark::DoNotOptimize(buffer.data());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (result != 0 || delivered < kRead) {
            root->Release();
            root = build(provider);
        }
    }
    root->Release();
    state.counters["allocs"] = double(allocations);
    state.SetBytesProcessed(int64_t(state.iterations()) * kRead);
}

fixtures::ChainRoot* Wrap(QvAudioSource* leaf, std::initializer_list<QvAudioSource*> filters, VoiceDescriptor& d)
{
    QvAudioSource* top = leaf;
    std::vector<QvAudioSource*> list(filters);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        (*it)->SetInner(top);
        top = *it;
    }
    top->SetId(kChainId);
    fixtures::ChainRoot* root = fixtures::MakeRoot(top);
    int32_t result = 0;
    root->Open(&result, &d);
    return root;
}

void Memcpy(benchmark::State& state)
{
    const uint8_t* data = TheBank().opened->mapped->GetEntryData(1) + 32;
    std::vector<uint8_t> buffer(kRead);
    uint32_t position = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(buffer.data(), data + position, kRead);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        position = position + 2 * kRead > 1048576 ? 0 : position + kRead;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRead);
}

void MappedLeaf(benchmark::State& state)
{
    TimeReads(state, [](Provider&) { return fixtures::MakeRoot(fixtures::MakeLeaf(TheBank().opened->mapped, 1)); });
}

void StreamedLeaf(benchmark::State& state)
{
    TimeReads(state, [](Provider&) { return fixtures::MakeRoot(fixtures::MakeLeaf(TheBank().opened->streamed, 1)); });
}

void LoopRegion(benchmark::State& state)
{
    TimeReads(state, [](Provider&) {
        QvBankDataFile* file = TheBank().opened->mapped;
        const uint8_t* header = nullptr;
        int32_t result = 0;
        file->ReadEntryHeader(&result, &header, 2);
        VoiceDescriptor d;
        d.flags = kVoiceLoopCount;
        d.loopCount = kLoopForever;
        return Wrap(fixtures::MakeLeaf(file, 2), {new QvLoopRegionFilter(header)}, d);
    });
}

void FadeIn(benchmark::State& state)
{
    TimeReads(state, [](Provider&) {
        VoiceDescriptor d;
        d.flags = kVoiceFadeLength;
        d.fadeLength = 0x7FFFFFFF; // never done: every read is scaled
        return Wrap(fixtures::MakeLeaf(TheBank().opened->mapped, 1), {new QvFadeInFilter}, d);
    });
}

void FadeOut(benchmark::State& state)
{
    TimeReads(state, [](Provider&) {
        VoiceDescriptor d;
        d.flags = kVoiceFadeLength;
        d.fadeLength = 0x7FFFFFFF; // the whole sound fades: every read from the second is scaled
        return Wrap(fixtures::MakeLeaf(TheBank().opened->mapped, 1), {new QvFadeOutFilter}, d);
    });
}

void Crossfade(benchmark::State& state)
{
    TimeReads(state, [](Provider& provider) {
        VoiceDescriptor d;
        d.flags = kVoiceSequenceOwner | kVoiceOverlapLength;
        d.sequenceOwner = &provider;
        d.overlapLength = 0x7FFFFFFF; // crossfaded from the second read to the first part's end
        fixtures::ChainRoot* root = Wrap(fixtures::MakeLeaf(TheBank().opened->mapped, 1), {new QvCrossfadeFilter}, d);
        provider.root = root;
        return root;
    });
}

} // namespace

BENCHMARK(Memcpy)->Name("Read/memcpy")->UseManualTime();
BENCHMARK(MappedLeaf)->Name("Read/mapped_pcm")->UseManualTime();
BENCHMARK(StreamedLeaf)->Name("Read/streamed_pcm")->UseManualTime();
BENCHMARK(LoopRegion)->Name("Read/loop_region")->UseManualTime();
BENCHMARK(FadeIn)->Name("Read/fade_in")->UseManualTime();
BENCHMARK(FadeOut)->Name("Read/fade_out")->UseManualTime();
BENCHMARK(Crossfade)->Name("Read/crossfade")->UseManualTime();
