// Fuzzes the localized creature-name file ("HXL.dat"): a run of
// zero-terminated UTF-16 names read 64 bytes at a time into a table of 500
// names of at most 31 characters. Any input fills the table from the start
// without reading past the input or writing past an entry, and every entry
// stays terminated.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/creatures/CreatureTypeData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (auto& name : LocalizedCreatureNames)
        for (char16_t& ch : name)
            ch = u'?';
    // An exact-size copy, so that ASan sees any read past the input.
    const std::vector<uint8_t> bytes(data, data + size);
    const int32_t filled = ReadLocalizedCreatureNames(bytes.data(), bytes.size());
    if (filled < 0 || filled > kLocalizedNameCount)
        std::abort();
    for (int32_t i = 0; i < filled; ++i)
        if (LocalizedCreatureNames[i][kLocalizedNameLength - 1] != 0)
            std::abort();
    return 0;
}
