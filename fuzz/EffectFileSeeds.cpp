// Seeds of fuzz_effect_files: the sample set's two effect files (every
// generation type), a small pair of chained and light-carrying effects, a
// pair whose effect file is cut short, and a pair with two effect headers.
#include <cstdint>
#include <string>
#include <vector>

#include "SeedFormats.h"
#include "fixtures/EffectFileWriter.h"
#include "fixtures/WorldDataWriter.h"
#include "tools/SampleEffects.h"

namespace fuzzing {

namespace {

// Joins two files into one input: the length of the elements as four bytes, lowest byte first,
// then both files. A length of 0x1234 is written as 34 12 00 00. The effects need no length of
// their own, as they run to the end of the input.
std::vector<uint8_t> Pair(const std::vector<uint8_t>& elements, const std::vector<uint8_t>& effects)
{
    std::vector<uint8_t> bytes;
    const uint32_t n = uint32_t(elements.size());
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(n >> (8 * i)));
    bytes.insert(bytes.end(), elements.begin(), elements.end());
    bytes.insert(bytes.end(), effects.begin(), effects.end());
    return bytes;
}

} // namespace

void AddEffectFileSeeds(std::vector<Seed>& seeds)
{
    const tools::SampleEffectFiles sample = tools::MakeSampleEffectFiles();
    seeds.push_back({"effect_files", "sample", Pair(sample.elements, sample.effects)});

    fixtures::EffectElementSpec spark;
    spark.id = 1;
    spark.lifeMin = 2;
    spark.lifeMax = 6;
    spark.speedMax = 400;
    spark.gravity = 20;
    // The element names its own id as its end element, a chain that leads back to itself.
    spark.endElement = 1;
    fixtures::EffectSpec burst;
    burst.id = 1;
    // Effect 2 names effect 1 as its next in turn, so following nextEffect from either one goes
    // round without an end.
    burst.nextEffect = 2;
    burst.generation = 4;
    burst.count = 3;
    burst.list[0] = 1;
    burst.lifeMin = burst.lifeMax = 8;
    burst.light.radius = 3000;
    burst.light.colour = {200, 100, 50};
    // The copy is taken once burst is complete, so both effects share its list, lifetime and
    // light.
    fixtures::EffectSpec chained = burst;
    chained.id = 2;
    chained.nextEffect = 1;
    chained.generation = 14;
    const std::vector<uint8_t> elements = fixtures::EffectElementFile({spark});
    const std::vector<uint8_t> effects = fixtures::EffectFile({burst, chained});
    seeds.push_back({"effect_files", "chain", Pair(elements, effects)});
    // Only the effect file is halved. The length in front covers the elements, so it stays right
    // and the split still falls in the same place.
    std::vector<uint8_t> cut = effects;
    cut.resize(cut.size() / 2);
    seeds.push_back({"effect_files", "cut", Pair(elements, cut)});
    // The same record goes in under both headers, so id 1 is defined twice.
    const std::vector<std::vector<uint8_t>> one{fixtures::EffectRecord(burst)};
    seeds.push_back({"effect_files", "two_headers",
                     Pair(elements, fixtures::WorldDataWriter().AddRecords(270, one).AddRecords(270, one).Build())});
}

} // namespace fuzzing
