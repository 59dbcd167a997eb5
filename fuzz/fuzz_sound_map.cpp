// Sound bank map files. Input: a 32-bit little-endian size n, then n bytes
// of "BANK.map" (n = 0xFFFFFFFF: no BANK.map file), then the rest as
// "SFX.map". A well-formed bank that shares a file name with the input's
// list is loaded first. A failed load must leave the tables as they were;
// a loaded bank's every link must name a variation of its own sample and
// every entry's file index a file of the table.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/SoundMapWriter.h"
#include "fixtures/TempDir.h"
#include "sound/SoundDatabase.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void Walk(SoundDatabase& db, const SfxBankRecord* bank)
{
    Check(bank != nullptr);
    for (uint32_t s = 0; s < bank->sampleCount; ++s) {
        const SfxSampleRecord& sample = bank->samples[s];
        for (uint32_t v = 0; v < sample.variationCount; ++v) {
            const SfxVariation& variation = sample.variations[v];
            for (uint32_t e = 0; e < variation.entryCount; ++e) {
                const uint16_t index = variation.entries[e].fileIndex;
                Check(index == 0 || db.GetFileEntry(index) != nullptr);
            }
            for (uint32_t l = 0; l < variation.linkCount; ++l) {
                const SfxVariation* target = variation.links[l].target;
                Check(target >= sample.variations && target < sample.variations + sample.variationCount);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fixtures::TempDir dir;
    // The shared bank lists "sfx/A"; its entries all name that one file.
    static const bool written = [] {
        fixtures::BankMap map;
        map.files.push_back({"sfx/A"});
        fixtures::SfxMap one = fixtures::SmallSfxMap();
        for (auto& s : one.banks[0].samples)
            for (auto& v : s.variations)
                for (auto& e : v.entries)
                    e.fileIndex = 1;
        return fixtures::WriteSoundBank(dir.Path(), "SHARED", fixtures::WriteBankMap(map), fixtures::WriteSfxMap(one));
    }();
    Check(written);
    if (size < 4)
        return 0;
    const uint32_t stated = uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 24);
    data += 4;
    size -= 4;
    const bool noBank = stated == 0xFFFFFFFFu;
    const size_t bankSize = noBank ? 0 : std::min<size_t>(stated, size);
    const std::string bankPath = dir.File("INBANK.map");
    std::remove(bankPath.c_str());
    if (!noBank)
        Check(fixtures::WriteFileBytes(bankPath, data, bankSize));
    Check(fixtures::WriteFileBytes(dir.File("INSFX.map"), data + bankSize, size - bankSize));

    SoundDatabase db;
    int32_t result = 0;
    SoundBankHandle handle = 0;
    db.LoadBank(&result, dir.Path().c_str(), "SHARED", &handle);
    Check(result == 0 && handle == 1);

    db.LoadBank(&result, dir.Path().c_str(), "IN", &handle);
    if (result != 0) {
        Check(handle == 0);
        Check(db.FileCount() == 1);
        Check(db.GetFileEntry(0)->referenceCount == 1);
        Check(db.GetBank(2) == nullptr);
    } else {
        Check(handle == 2);
        Walk(db, db.GetBank(handle));
        std::vector<uint32_t> exclusive;
        db.CollectExclusiveFiles(handle, exclusive);
        for (uint32_t index : exclusive) {
            Check(index < db.FileCount());
            Check(db.GetFileEntry(index)->referenceCount == 1);
        }
    }
    Walk(db, db.GetBank(1));
    return 0;
}
