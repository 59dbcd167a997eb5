// Resource indexes ("ResIdx.dat"): reading never passes the file, and every
// entry of an index that reads is found by its id and names a terminated
// file name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/ResourceIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> input(data, data + size); // exact-size copy for ASan
    QvResourceIndex* index = nullptr;
    if (QvResourceIndex::FromBytes(input.data(), input.size(), &index) != 0) {
        if (index)
            std::abort();
        return 0;
    }
    for (uint32_t i = 0; i < index->GetEntryCount() && i < 4096; ++i) {
        uint32_t id = 0;
        std::memcpy(&id, input.data() + 8 + 12 * size_t(i), 4); // little-endian host
        QvResourceEntry* entry = index->FindEntry(id);
        if (!entry || entry->id != id)
            std::abort();
        volatile size_t length = std::strlen(index->GetEntryName(entry));
        (void)length;
        QvResourceIndex::GetEntryKind(index->FindEntry(id + 1));
        QvResource* object = nullptr;
        if (index->GetLoadedResource(entry, &object) == 0)
            std::abort(); // nothing is loaded yet
    }
    index->Release();
    return 0;
}
