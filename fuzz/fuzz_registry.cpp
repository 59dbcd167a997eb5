// Fuzzes the reader of the registry file, which the user may edit by hand:
// the input is the whole file, placed in a folder of its own; keys are then
// opened and values read under both roots. A file without the header reads
// as an empty registry and a line that cannot be read is dropped with the
// rest kept; a crash, hang or overrun is a fault.
#include "platform/Registry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Folder()
{
    static std::string folder;
    if (folder.empty()) {
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/deeps-fuzz-registry-" + std::to_string(::getpid());
        ::mkdir(folder.c_str(), 0700);
        std::atexit([] {
            ::unlink(platform::RegistryFilePath().c_str());
            ::rmdir(Folder().c_str());
        });
        platform::SetRegistryFolderOverride(folder);
        // The file is the input: nothing the target does may rewrite it.
        platform::SetRegistryWritesFail(true);
        platform::SetRegistryLogHook([](const char*) {});
    }
    return folder;
}

void ReadValues(platform::RegistryHandle key)
{
    static const char* const kNames[] = {nullptr, "v", "Version Number", "Key Table", "Server Name", "Language"};
    for (const char* name : kNames) {
        uint32_t type = 0;
        uint32_t size = 0;
        if (platform::RegistryQueryValue(key, name, &type, nullptr, &size) != platform::kRegistryOk)
            continue;
        if (size > platform::kRegistryMaxValueSize)
            std::abort();
        std::vector<uint8_t> data(size ? size : 1);
        uint32_t room = size;
        if (platform::RegistryQueryValue(key, name, &type, data.data(), &room) != platform::kRegistryOk ||
            room != size)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Folder();
    const std::string path = platform::RegistryFilePath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (size)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    static const char* const kKeys[] = {"", "k", "k\\j", "software\\Marlpike Productions Ltd\\Umbrex Deeps II Demo",
        "software\\Marlpike Productions Ltd\\Umbrex Deeps II Demo\\Configuration\\Player"};
    const platform::RegistryHandle roots[] = {platform::kRegistryCurrentUser, platform::kRegistryLocalMachine};
    for (platform::RegistryHandle root : roots) {
        for (const char* name : kKeys) {
            platform::RegistryHandle key = 0;
            if (platform::RegistryOpen(root, name, &key) != platform::kRegistryOk)
                continue;
            ReadValues(key);
            platform::RegistryClose(key);
        }
    }
    return 0;
}
