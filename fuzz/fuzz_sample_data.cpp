// Sample-data files: the bytes are opened streamed and mapped; both kinds
// agree on every header and duration, and every chain over a PCM or silent
// entry (plain, loop, loop region from a start offset, fade-in, fade-out, a
// sequence that attaches a second entry, overlap and crossfade) reads out
// the same bytes from both, with read flags bit 0 set and clear, within a
// bounded number of reads and never past the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/SampleChains.h"
#include "fixtures/TempDir.h"
#include "platform/Clock.h"
#include "sound/FadeFilters.h"
#include "sound/LoopFilters.h"
#include "sound/SequenceFilters.h"
#include "sound/VoiceDescriptor.h"

namespace {

constexpr uint32_t kChainId = 3;

// Attaches one leaf of another entry when first asked.
struct Provider : SoundProvider {
    QvAudioSource* root = nullptr;
    QvBankDataFile* file = nullptr;
    uint32_t index = 0;
    int calls = 0;
    void NextPart(uint32_t chainId, uint32_t) override
    {
        if (calls++ != 0)
            return;
        QvAudioSource* at = root->Find(chainId);
        QvAudioSource* leaf = fixtures::MakeLeaf(file, index);
        if (at && leaf)
            at->SetInner(leaf);
        else if (leaf)
            leaf->Release();
    }
    void DeviceDone(uint32_t, uint32_t, int32_t) override {}
};

// Builds chain kind over entry index of file and reads it out.
std::vector<uint8_t> Run(QvBankDataFile* file, uint32_t index, uint32_t second, int kind, uint32_t flags,
                         uint32_t chunk, uint32_t param, platform::ManualClock& clock)
{
    std::vector<uint8_t> out;
    QvAudioSource* leaf = fixtures::MakeLeaf(file, index);
    if (!leaf)
        return out;
    uint8_t copy[kEntryHeaderSize] = {};
    const uint8_t* header = copy;
    int32_t result = 0;
    file->ReadEntryHeader(&result, &header, index);
    Provider provider;
    provider.file = file;
    provider.index = second;
    VoiceDescriptor d;
    d.flags = kVoiceLoopCount | kVoiceFadeLength | kVoiceOverlapLength | kVoiceSequenceOwner | kVoiceHandle;
    d.loopCount = int32_t(param % 4) == 3 ? kLoopForever : int32_t(param % 4);
    d.fadeLength = param;
    d.overlapLength = param & 1 ? 0 : param >> 1;
    d.sequenceOwner = &provider;
    QvAudioSource* top = leaf;
    auto wrap = [&top](QvAudioSource* filter) {
        filter->SetInner(top);
        top = filter;
    };
    switch (kind) {
    case 1: wrap(new QvLoopFilter); break;
    case 2: {
        auto* offset = new QvStartOffsetFilter;
        offset->SetInner(leaf);
        offset->MoveToOffset(param % 100000);
        offset->Finish();
        wrap(new QvLoopRegionFilter(header));
        break;
    }
    case 3: wrap(new QvFadeInFilter); break;
    case 4: wrap(new QvFadeOutFilter); break;
    case 5: wrap(new QvSequenceFilter); break;
    case 6: wrap(new QvOverlapFilter); break;
    case 7: wrap(new QvCrossfadeFilter); break;
    default: break;
    }
    top->SetId(kChainId);
    fixtures::ChainRoot* root = fixtures::MakeRoot(top);
    provider.root = root;
    root->Open(&result, &d);
    if (result != 0)
        std::abort(); // every source here opens
    std::vector<uint8_t> buffer(chunk);
    for (int i = 0; i < 12; ++i) {
        uint32_t delivered = 0;
        uint32_t readFlags = flags;
        const int32_t r = root->Read(buffer.data(), chunk, &delivered, &readFlags);
        if (delivered > chunk || r < 0)
            std::abort();
        out.insert(out.end(), buffer.begin(), buffer.begin() + delivered);
        if (r != 0)
            break;
        clock.AdvanceMilliseconds(150);
    }
    root->Release();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::ManualClock clock(1000000);
    const std::vector<uint8_t> bytes(data, data + size);
    fixtures::OpenedBank bank(bytes);
    if (bank.streamedResult != bank.mappedResult)
        std::abort();
    if (bank.streamedResult != 0)
        return 0;
    const uint32_t count = bank.mapped->GetEntryCount();
    if (bank.streamed->GetEntryCount() != count)
        std::abort();
    // Every index, 0 and one past the count included (the count is bounded
    // by the file's size).
    for (uint32_t i = 0; i <= count + 1; ++i) {
        uint8_t copy[kEntryHeaderSize] = {};
        const uint8_t* streamedHeader = copy;
        const uint8_t* mappedHeader = nullptr;
        int32_t a = 0, b = 0;
        bank.streamed->ReadEntryHeader(&a, &streamedHeader, i);
        bank.mapped->ReadEntryHeader(&b, &mappedHeader, i);
        if (a != b || (a == 0 && std::memcmp(streamedHeader, mappedHeader, kEntryHeaderSize) != 0))
            std::abort();
        if (bank.streamed->GetEntryDurationMs(i) != bank.mapped->GetEntryDurationMs(i))
            std::abort();
    }
    // A parameter for the chains from the file's last bytes.
    uint32_t param = 0;
    for (size_t i = size > 4 ? size - 4 : 0; i < size; ++i)
        param = (param << 8) | data[i];
    param %= 60000;
    const uint32_t entries = count < 4 ? count : 4;
    for (uint32_t index = 1; index <= entries; ++index)
        for (int kind = 0; kind < 8; ++kind)
            for (uint32_t flags : {0u, uint32_t(kReadEndAtOnce)}) {
                const uint32_t chunk = (kind + index) % 3 == 0 ? 20000 : 4096;
                const uint32_t second = index % count + 1;
                const std::vector<uint8_t> streamed =
                    Run(bank.streamed, index, second, kind, flags, chunk, param, clock);
                const std::vector<uint8_t> mapped = Run(bank.mapped, index, second, kind, flags, chunk, param, clock);
                if (streamed != mapped) {
                    size_t at = 0;
                    while (at < streamed.size() && at < mapped.size() && streamed[at] == mapped[at]) ++at;
                    std::fprintf(stderr, "DIFF index %u kind %d flags %u chunk %u param %u sizes %zu %zu at %zu\n", index, kind, flags, chunk, param, streamed.size(), mapped.size(), at);
                    std::abort();
                }
            }
    return 0;
}
