// MPEG audio entries. Input: one flags byte, then the entry's coded data.
// Flags bit 0: the fixed synthesis path (else float); bit 1: half-rate mode;
// bit 2: the entry header gives a decoded length (from the next flag bits,
// in units of 4,608 bytes); bits 3-4 choose the read size. The data is put in
// a sample-data file and played through the memory and the file leaf, which
// must give the same bytes, never more than asked, within a bounded number
// of reads; the decoder on its own must agree with the memory leaf.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DrainSource.h"
#include "fixtures/SampleChains.h"
#include "fixtures/SampleDataWriter.h"
#include "sound/MpegDecoder.h"
#include "sound/MpegSources.h"

namespace {

std::vector<uint8_t> Play(QvBankDataFile* file, uint32_t chunk, uint32_t* length)
{
    uint8_t copy[kEntryHeaderSize] = {};
    const uint8_t* header = copy;
    int32_t result = -1;
    file->ReadEntryHeader(&result, &header, 1);
    std::vector<uint8_t> out;
    if (result != 0)
        return out;
    QvMpegSource* leaf = file->IsStreamed() ? static_cast<QvMpegSource*>(new QvMpegFileSource(file, header, 1))
                                            : static_cast<QvMpegSource*>(new QvMpegMemorySource(file, header));
    leaf->Open(&result, nullptr);
    *length = leaf->GetLength();
    if (result == 0)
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
    SetMpegFixedPath((flags & 1) != 0);
    SetMpegHalfRateOverride((flags & 2) ? 1 : 0);
    static const uint32_t kChunks[4] = {9216, 4608, 1000, 7};
    const uint32_t chunk = kChunks[(flags >> 3) & 3];
    std::vector<uint8_t> stream(data + 1, data + size);
    uint8_t format = fixtures::kSdtMpeg;
    uint32_t decodedLength = 0;
    if (flags & 4) {
        format |= fixtures::kSdtVariant;
        decodedLength = uint32_t(flags >> 5) * 4608;
    }
    fixtures::OpenedBank bank(fixtures::WriteSampleData({fixtures::CodedEntry(format, stream, 22050, decodedLength)}));
    if (bank.mappedResult != 0 || bank.streamedResult != 0)
        std::abort();
    uint32_t memoryLength = 0, fileLength = 0;
    const std::vector<uint8_t> memory = Play(bank.mapped, chunk, &memoryLength);
    const std::vector<uint8_t> file = Play(bank.streamed, chunk, &fileLength);
    if (memory != file || memoryLength != fileLength)
        std::abort();
    // The decoder alone gives the same bytes, at least as many.
    auto* decoder = new QvMpegDecoder;
    if (decoder->Open(stream.data(), uint32_t(stream.size())) == 0) {
        std::vector<uint8_t> all(memory.size() + 4608);
        const uint32_t got = decoder->Decode(all.data(), uint32_t(all.size()));
        if (got < memory.size() || (!memory.empty() && std::memcmp(all.data(), memory.data(), memory.size()) != 0))
            std::abort();
    } else if (!memory.empty()) {
        std::abort();
    }
    delete decoder;
    return 0;
}
