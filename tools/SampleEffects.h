#pragma once
// The sample set's effect definition files, "data/editor/EffectElements.vwd"
// and "data/editor/Effects.vwd": a few plain elements and the ten digits,
// one effect of every generation type (ids 1 to 19 for the types 0 to 18)
// and the effects the bridge makes by id (22 and 364 the value effects, 45
// the reveal, 222 the possession's arrival).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

struct SampleEffectFiles {
    std::vector<uint8_t> elements;
    std::vector<uint8_t> effects;
};

SampleEffectFiles MakeSampleEffectFiles();
// Writes both below the install folder; 0, or -1 and why.
int WriteSampleEffects(const std::filesystem::path& installFolder, std::string* why);

} // namespace tools
