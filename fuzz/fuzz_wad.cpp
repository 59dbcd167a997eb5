// Fuzzes the WAD reader: the input is written to a temporary file, opened as
// an archive, and a list-and-read loop walks every folder its directory
// lists, opening and reading each member while the listing runs. Any result
// is fine; a crash, hang or overrun is not.
#include "library/WadFileStorage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string TempPath()
{
    static std::string path;
    if (path.empty()) {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base && *base ? base : "/tmp") + "/deeps-fuzz-wad-" + std::to_string(::getpid()) + ".wad";
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = TempPath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (size)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    QvWadFileStorage wad;
    int32_t result;
    if (wad.Open(&result, path.c_str()) == 0) {
        QvFindData record;
        std::vector<uint8_t> buffer(4096);
        std::vector<std::string> folders = {""};
        int listed = 0;
        while (!folders.empty() && listed < 10000) {
            const std::string folder = folders.back();
            folders.pop_back();
            for (wad.FindFirst(&result, (folder + "*").c_str(), &record); result == 0 && listed < 10000;
                 wad.FindNext(&result, &record)) {
                ++listed;
                if (record.attributes == kAttributeDirectory) {
                    folders.push_back(std::string(record.path) + "\\");
                    continue;
                }
                QvDiscFile file;
                int32_t opened;
                if (wad.OpenFile(&opened, &file, record.path, kModeRead, 0) != 0)
                    continue;
                while (file.Read(buffer.data(), int32_t(buffer.size())) > 0) {
                }
                file.Seek(-1, 2);
                file.Seek(-1, 1);
            }
        }
        // Wildcard searches below the root exercise the folder walk.
        for (const char* pattern : {"*\\*", "*.*", "a?c", "x\\y\\*"}) {
            wad.FindFirst(&result, pattern, &record);
        }
    }
    std::remove(path.c_str());
    return 0;
}
