// Seeds of fuzz_sound_map: bank and sample maps from the fixture writer
// behind the target's 32-bit BANK.map size.
#include <cstdint>
#include <string>
#include <vector>

#include "SeedFormats.h"
#include "fixtures/SoundMapWriter.h"

namespace fuzzing {

namespace {

std::vector<uint8_t> Pair(const std::vector<uint8_t>* bank, const std::vector<uint8_t>& sfx)
{
    const uint32_t size = bank ? uint32_t(bank->size()) : 0xFFFFFFFFu;
    std::vector<uint8_t> out = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    if (bank)
        out.insert(out.end(), bank->begin(), bank->end());
    out.insert(out.end(), sfx.begin(), sfx.end());
    return out;
}

} // namespace

void AddSoundMapSeeds(std::vector<Seed>& seeds)
{
    const std::string format = "sound_map";
    const std::vector<uint8_t> bank = fixtures::WriteBankMap(fixtures::SmallBankMap("sfx/"));
    const std::vector<uint8_t> sfx = fixtures::WriteSfxMap(fixtures::SmallSfxMap());
    seeds.push_back({format, "small_bank", Pair(&bank, sfx)});

    // Shares "sfx/A" with the target's first bank.
    fixtures::BankMap shared;
    shared.files.push_back({"sfx/C", 0x4});
    shared.files.push_back({"sfx/A", 0x2});
    const std::vector<uint8_t> sharedBank = fixtures::WriteBankMap(shared);
    seeds.push_back({format, "shared_file", Pair(&sharedBank, sfx)});

    // No bank list: every entry names file 0.
    fixtures::SfxMap zero = fixtures::SmallSfxMap();
    for (auto& s : zero.banks[0].samples)
        for (auto& v : s.variations)
            for (auto& e : v.entries)
                e.fileIndex = 0;
    seeds.push_back({format, "no_bank_list", Pair(nullptr, fixtures::WriteSfxMap(zero))});

    // Two bank records, the second with a sample of three linked variations.
    fixtures::SfxMap two = fixtures::SmallSfxMap();
    fixtures::SfxMapBank extra;
    fixtures::SfxMapSample chain;
    chain.id = 40;
    chain.flags = 0x4 | 0x10 | 0x400;
    for (uint32_t i = 0; i < 3; ++i) {
        fixtures::SfxMapVariation v;
        v.entries.push_back({i, 0xFFFF, 250, uint16_t(1 + i % 2)});
        v.links.push_back({(i + 1) % 3 + 1, 0, 127});
        chain.variations.push_back(v);
    }
    extra.samples.push_back(chain);
    two.banks.push_back(extra);
    seeds.push_back({format, "two_bank_records", Pair(&bank, fixtures::WriteSfxMap(two))});

    // A link past its sample's variations: the load fails.
    fixtures::SfxMap badLink = fixtures::SmallSfxMap();
    badLink.banks[0].samples[1].variations[0].links[0].target = 3;
    seeds.push_back({format, "bad_link", Pair(&bank, fixtures::WriteSfxMap(badLink))});

    // Cut inside the second sample's variations.
    const std::vector<uint8_t> cut(sfx.begin(), sfx.begin() + 120);
    seeds.push_back({format, "truncated", Pair(&bank, cut)});
}

} // namespace fuzzing
