// Seeds of fuzz_texture_cache: caches made with the texture-cache writer,
// each as the directory's length, the directory, then the data file.
#include <cstdint>
#include <string>
#include <vector>

#include "SeedFormats.h"
#include "fixtures/TextureCacheWriter.h"

namespace fuzzing {

namespace {

// The length is needed because nothing else marks where the directory ends; the data file has none
// and runs to the end of the input.
std::vector<uint8_t> Join(const fixtures::TextureCacheWriter& writer)
{
    const std::vector<uint8_t> dir = writer.Directory();
    const std::vector<uint8_t> dat = writer.Data();
    std::vector<uint8_t> out;
    const uint32_t n = uint32_t(dir.size());
    // Low byte first: a directory of 300 bytes starts the seed with 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(n >> (8 * i)));
    out.insert(out.end(), dir.begin(), dir.end());
    out.insert(out.end(), dat.begin(), dat.end());
    return out;
}

std::vector<uint8_t> Picture(const char* name, uint32_t w, uint32_t h)
{
    return fixtures::TextureCacheWriter::Compress(fixtures::PatternPicture(name, w, h), w, h);
}

} // namespace

void AddTextureCacheSeeds(std::vector<Seed>& seeds)
{
    fixtures::TextureCacheWriter chain;
    chain.Add("RockMM0", 32, 32, Picture("Rock", 32, 32));
    chain.Add("RockMM1", 16, 16, Picture("Rock1", 16, 16));
    // An entry with no picture bytes, beside two that have them.
    chain.Add("FlatMM0", 16, 16, {});
    seeds.push_back({"texture_cache", "chain", Join(chain)});

    fixtures::TextureCacheWriter odd;
    // Neither side is a power of two, though both are multiples of 4.
    odd.Add("OddMM0", 20, 12, Picture("Odd", 20, 12));
    seeds.push_back({"texture_cache", "odd_size", Join(odd)});

    fixtures::TextureCacheWriter damaged;
    damaged.Add("GoodMM0", 16, 16, Picture("Good", 16, 16));
    // The size is overridden through the reference that Add returns, which has to happen before
    // Join asks the writer for its directory.
    fixtures::TextureCacheEntry& bad = damaged.Add("BadMM0", 16, 16, Picture("Bad", 16, 16));
    bad.overrideSize = true;
    bad.size = 0x7FFFFFFF;
    // Announces 1000 entries where two were added.
    damaged.overrideCount = true;
    damaged.count = 1000;
    seeds.push_back({"texture_cache", "damaged", Join(damaged)});

    fixtures::TextureCacheWriter old;
    old.version = 3;
    old.Add("OldMM0", 16, 16, Picture("Old", 16, 16));
    seeds.push_back({"texture_cache", "version3", Join(old)});
}

} // namespace fuzzing
