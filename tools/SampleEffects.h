#pragma once
// The sample set's effect definition files, "data/editor/EffectElements.vwd"
// and "data/editor/Effects.vwd": a few plain elements and the ten digits,
// one effect of every generation type (ids 1 to 19 for the types 0 to 18)
// and the effects the bridge makes by id (22 and 364 the value effects, 45
// the reveal, 222 the possession's arrival). The plain elements are drawn
// as small sprites, our own soft round pictures stored under "Effects\" in
// "data/EngineTextures.wad" (tools/SampleImages.h).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/PngWriter.h"

namespace fixtures {
class WadWriter;
}

namespace tools {

struct SampleEffectSprite {
    std::string name;  // the member name, "Effects\Spark.png"
    fixtures::PngImage image;
};
inline constexpr int kSampleEffectSpriteSize = 16;

// The elements' pictures: white and grey on a clear ground, so that an
// element's colour tints them; the same bytes on every run.
std::vector<SampleEffectSprite> SampleEffectSprites();
// Adds them to the engine textures archive; false when one cannot be
// encoded.
bool AddSampleEffectSprites(fixtures::WadWriter& textures);

struct SampleEffectFiles {
    std::vector<uint8_t> elements;
    std::vector<uint8_t> effects;
};

SampleEffectFiles MakeSampleEffectFiles();
// Writes both below the install folder; 0, or -1 and why.
int WriteSampleEffects(const std::filesystem::path& installFolder, std::string* why);

} // namespace tools
