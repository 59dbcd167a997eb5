// Seeds of fuzz_sound_bank: banks from the fixture writer that name the
// target's two sample-data files, one sample of every kind the flags select.
#include <cstdint>
#include <string>
#include <vector>

#include "SeedFormats.h"
#include "fixtures/SoundMapWriter.h"

namespace fuzzing {

namespace {

std::vector<uint8_t> Pair(const std::vector<uint8_t>& bank, const std::vector<uint8_t>& sfx)
{
    const uint32_t size = uint32_t(bank.size());
    std::vector<uint8_t> out = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    out.insert(out.end(), bank.begin(), bank.end());
    out.insert(out.end(), sfx.begin(), sfx.end());
    return out;
}

fixtures::SfxMapSample Kind(uint32_t id, uint16_t flags, uint32_t variations)
{
    fixtures::SfxMapSample s;
    s.id = id;
    s.flags = flags;
    s.slot0Id = 1;
    s.priority = 100 + id;
    for (uint32_t i = 0; i < variations; ++i) {
        fixtures::SfxMapVariation v;
        v.volumeMin = 90;
        v.volumeMax = 40; // reversed: put in order when used
        v.pitchMin = -4;
        v.pitchMax = 6;
        v.intervalMinMs = 50;
        v.intervalMaxMs = uint16_t(20 + 100 * i); // the first one reversed too
        v.slot1Id = 2;
        v.slot1Flags = 0x1;
        v.slot2Id = 3;
        v.slot2Flags = 0x2;
        v.weight = 0xFFFF * (i + 1) / variations;
        v.entries.push_back({i + 1, 0x8000, 30 + 20 * i, uint16_t(1 + i % 2)});
        v.entries.push_back({4 - i % 4, 0xFFFF, 1500, uint16_t(1 + (i + 1) % 2)});
        v.links.push_back({(i + 1) % variations + 1, 0, 60});
        v.links.push_back({1, 61, 126});
        s.variations.push_back(v);
    }
    return s;
}

} // namespace

void AddSoundBankSeeds(std::vector<Seed>& seeds)
{
    const std::string format = "sound_bank";
    const std::vector<uint8_t> bank = fixtures::WriteBankMap(fixtures::SmallBankMap("sfx/"));
    seeds.push_back({format, "small_bank", Pair(bank, fixtures::WriteSfxMap(fixtures::SmallSfxMap()))});

    fixtures::SfxMap kinds;
    kinds.banks.resize(1);
    kinds.banks[0].categoryMask = 0x8;
    const uint16_t flagSets[] = {0x0, 0x8, 0x200, 0x20, 0x4 | 0x10, 0x4 | 0x10 | 0x8, 0x4 | 0x2 | 0x400,
                                 0x4 | 0x2, 0x4 | 0x400, 0x4, 0x1, 0x1 | 0x8, 0x4 | 0x8};
    uint32_t id = 1;
    for (uint16_t flags : flagSets)
        kinds.banks[0].samples.push_back(Kind(id++, flags, 3));
    seeds.push_back({format, "every_kind", Pair(bank, fixtures::WriteSfxMap(kinds))});

    // The hand's own samples and an entry of no length.
    fixtures::SfxMap hand;
    hand.banks.resize(1);
    for (uint32_t handId : {202u, 203u, 222u})
        hand.banks[0].samples.push_back(Kind(handId, 0x0, 1));
    hand.banks[0].samples[0].variations[0].entries[0].lengthMs = 0;
    seeds.push_back({format, "hand_and_empty_entry", Pair(bank, fixtures::WriteSfxMap(hand))});

    // Streams whose next part names an entry the sample data lacks.
    fixtures::SfxMap unreadable;
    unreadable.banks.resize(1);
    for (uint16_t flags : {uint16_t(0x4 | 0x10), uint16_t(0x4 | 0x2)}) {
        fixtures::SfxMapSample s = Kind(uint32_t(flags), flags, 2);
        s.variations[1].entries = {{99, 0xFFFF, 100, 1}};
        unreadable.banks[0].samples.push_back(s);
    }
    seeds.push_back({format, "unreadable_next_part", Pair(bank, fixtures::WriteSfxMap(unreadable))});

    // A music bank with a reverb of its own.
    fixtures::SfxMap music = kinds;
    music.banks[0].categoryMask = 0x2;
    music.banks[0].reverbEnvironment = 9;
    seeds.push_back({format, "music_bank", Pair(bank, fixtures::WriteSfxMap(music))});
}

} // namespace fuzzing
