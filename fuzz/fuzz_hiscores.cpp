// Fuzzes the high-score file: the input is the whole of "HiScores.dat" as
// LoadHighScoreFile finds it on disc. A file that is not exactly 1320 bytes
// gives the default table, which is written over it; any file is read
// without a crash, a hang or an overrun, and every text of the table ends
// within its field.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/HighScores.h"

namespace {

bool Ended(const char16_t (&field)[kHighScoreTextUnits])
{
    for (char16_t unit : field) {
        if (unit == 0)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The set-up points TMPDIR at the target's private folder.
    const char* folder = std::getenv("TMPDIR");
    const std::string path = std::string(folder && *folder ? folder : "/tmp") + "/HiScores.dat";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    HighScoreTable table;
    const int32_t taken = LoadHighScoreFile(table, path.c_str());
    if (taken != (size == size_t(kHighScoreFileBytes) ? 1 : 0)) {
        std::fprintf(stderr, "fuzz_hiscores: a %zu-byte file was %s\n", size, taken ? "taken" : "refused");
        std::abort();
    }
    for (const HighScoreEntry& entry : table.Entries) {
        if (!Ended(entry.PlayerName) || !Ended(entry.LevelLabel)) {
            std::fprintf(stderr, "fuzz_hiscores: a text runs past its field\n");
            std::abort();
        }
    }
    HighScoreTable defaults;
    SetDefaultHighScores(defaults);
    if (!taken && EncodeHighScores(table) != EncodeHighScores(defaults)) {
        std::fprintf(stderr, "fuzz_hiscores: a refused file did not give the default table\n");
        std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
