// Float block entries. Input: one flags byte, then the entry's coded data.
// Flags bit 0: a stereo entry; bit 1: the entry's format bit 2 (no stereo
// bit in the stream); bits 2-3 choose the read size. The data is put in a
// sample-data file (with an entry of all-ones bytes after it, which no
// reader may reach) and played through the memory and the file leaf, which
// must give the same bytes, never more than asked, within a bounded number
// of reads.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DrainSource.h"
#include "fixtures/SampleChains.h"
#include "fixtures/SampleDataWriter.h"
#include "sound/FloatBlockSources.h"

namespace {

std::vector<uint8_t> Play(QvBankDataFile* file, uint32_t chunk)
{
    uint8_t copy[kEntryHeaderSize] = {};
    const uint8_t* header = copy;
    int32_t result = -1;
    file->ReadEntryHeader(&result, &header, 1);
    std::vector<uint8_t> out;
    if (result != 0)
        return out;
    QvAudioSource* leaf = file->IsStreamed() ? static_cast<QvAudioSource*>(new QvFloatBlockFileSource(file, header, 1))
                                             : static_cast<QvAudioSource*>(new QvFloatBlockMemorySource(file, header));
    leaf->Open(&result, nullptr);
    if (result != 0)
        std::abort();
    DrainSource(*leaf, chunk, out);
    leaf->Release();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    static const uint32_t kChunks[4] = {9216, 4096, 862, 6};
    const uint32_t chunk = kChunks[(flags >> 2) & 3];
    uint8_t format = fixtures::kSdtFloatBlock;
    if (flags & 1)
        format |= fixtures::kSdtStereo;
    if (flags & 2)
        format |= fixtures::kSdtVariant;
    const std::vector<uint8_t> stream(data + 1, data + size);
    fixtures::OpenedBank bank(fixtures::WriteSampleData(
        {fixtures::CodedEntry(format, stream, 22050, 0),
         fixtures::CodedEntry(fixtures::kSdtFloatBlock, std::vector<uint8_t>(64, 0xFF), 22050, 0)}));
    if (bank.mappedResult != 0 || bank.streamedResult != 0)
        std::abort();
    if (Play(bank.mapped, chunk) != Play(bank.streamed, chunk))
        std::abort();
    return 0;
}
