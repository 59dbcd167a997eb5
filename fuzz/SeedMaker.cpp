// Writes the seed corpora of the fuzz targets whose seeds are made rather
// than found: deeps_fuzz_seeds <corpus folder> writes each seed below
// <corpus folder>/<format>/, the same bytes on every run. Built on request
// only (cmake --build <build> --target deeps_fuzz_seeds).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SeedFormats.h"

namespace {

std::filesystem::path g_root;
int g_written = 0;
bool g_failed = false;

void Write(const std::string& format, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path folder = g_root / format;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", format.c_str(), name.c_str());
        g_failed = true;
        return;
    }
    ++g_written;
}

} // namespace

// The shared set-up (FuzzSetup.cpp): logs, registry and temporary files in
// a private folder removed at exit.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: deeps_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    g_root = std::filesystem::absolute(argv[1]);
    LLVMFuzzerInitialize(&argc, &argv);
    for (const fuzzing::Seed& seed : fuzzing::MakeSeeds())
        Write(seed.format, seed.name, seed.bytes);
    std::printf("wrote %d seeds\n", g_written);
    return g_failed || !fuzzing::ScriptedLevelSeedsOk() ? 1 : 0;
}
