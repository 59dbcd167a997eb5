// Chunk files (mesh files, the texture cache index) read from a memory
// image: opening with either outer id, opening every four-character id the
// bytes hold at every depth, reading strings and data, and closing never
// read outside the image, loop, or leave the chunk stack.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "engine/IFFFile.h"
#include "library/Log.h"

namespace {

void DropLine(const char*, void*) {}

// Opens, reads and closes chunks below the open one, at most a few per level.
void Walk(CIFFFile& file, const std::set<uint32_t>& ids, int& budget)
{
    for (uint32_t id : ids) {
        if (--budget < 0)
            return;
        const int64_t before = file.GetPosition();
        const int32_t depth = file.GetDepth();
        if (!file.OpenChunk(id)) {
            if (file.GetPosition() != before || file.GetDepth() != depth)
                std::abort(); // a failed search leaves the position where it was
            continue;
        }
        if (file.GetDepth() != depth + 1 || file.GetDepth() >= CIFFFile::kStackEntries)
            std::abort();
        char text[256];
        if (file.ReadString(text, sizeof text) && std::memchr(text, 0, sizeof text) == nullptr)
            std::abort();
        uint8_t data[16];
        file.ReadData(data, sizeof data);
        Walk(file, ids, budget);
        if (!file.CloseChunk() || file.GetDepth() != depth)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetThreadLogMessageSink(DropLine, nullptr); // bad files log a line each; keep the disc quiet
    const std::vector<uint8_t> image(data, data + size); // exact-size copy for ASan
    std::set<uint32_t> ids;
    for (size_t i = 0; i + 4 <= size && ids.size() < 64; ++i) {
        uint32_t id;
        std::memcpy(&id, data + i, 4); // the host is little-endian, as the files are
        ids.insert(id);
    }
    for (uint32_t outer : {IFFChunkId("TCHC"), IFFChunkId("VMSH")}) {
        CMemLoadIFFFile file;
        uint32_t version = 0;
        if (!file.Open(image.data(), image.size(), outer, &version))
            continue;
        int budget = 4096;
        Walk(file, ids, budget);
        file.Close();
        if (file.GetMode() != CIFFFile::kClosed)
            std::abort();
    }
    SetThreadLogMessageSink(nullptr, nullptr);
    return 0;
}
