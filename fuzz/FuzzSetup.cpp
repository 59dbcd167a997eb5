// Set-up shared by every fuzz target, run once before the first input (by
// libFuzzer, or by CorpusDriver.cpp in a g++ build): the library's logs, the
// registry folder and temporary files go to a private folder that is removed
// at exit, so that neither a fuzzing run nor the corpus tests running side by
// side write MESSAGE.LOG beside the program, and the display stand-ins run
// headless.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "library/LogFile.h"

namespace {

std::string g_runFolder;

void RemoveRunFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(g_runFolder, ec);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/deeps-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "fuzz target: cannot make a private folder under TMPDIR\n");
        std::exit(2);
    }
    g_runFolder = pattern + "/";
    std::atexit(RemoveRunFolder);
    setenv("DEEPS_HEADLESS", "1", 1);
    setenv("DEEPS_CONFIG_DIR", g_runFolder.c_str(), 1);
    setenv("TMPDIR", g_runFolder.c_str(), 1);
    SetLogDirectory(g_runFolder.c_str());
    return 0;
}
