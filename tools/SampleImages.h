#pragma once
// The sample set's bitmaps beside the 3-D engine and its image samples,
// all our own patterns, the same bytes on every run:
//   - "data/EngineTextures.wad": the bridge's bitmaps: the ten in-game digits
//     "InGameDigit0.png" to "InGameDigit9.png" (white seven-segment figures
//     on a clear ground, 16 x 16), the stand-in "NoTexture.png" (a 32 x 32
//     magenta and black checker), a TQI picture "SampleStone.444" and the
//     overhead icons under "Gui\Moods\" (tools/SampleIcons.h), the effect
//     elements' sprites under "Effects\" (tools/SampleEffects.h) and the
//     pointer's tool icons under "gui\cursors\" (tools/CursorArt.h);
//   - "data/Texture/": BMP samples of 24 bits, 8 bits run-length coded and
//     4 bits;
//   - "data/Sprite.Wad": a sprite bank "SampleSprites.spr" of three
//     run-coded sprites, and the pointer's cursor pictures
//     (tools/CursorArt.h).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/BmpWriter.h"
#include "fixtures/PngWriter.h"
#include "fixtures/SpriteBankWriter.h"
#include "fixtures/TqiWriter.h"

namespace tools {

inline constexpr int kSampleDigitSize = 16;
inline constexpr int kNoTextureSize = 32;

// Digit 0 to 9 as an RGBA picture.
fixtures::PngImage SampleDigitPicture(int digit);
fixtures::PngImage NoTexturePicture();
fixtures::TqiImage SampleTqiPicture();

struct SampleBmp {
    std::string name;  // file name in data/Texture/
    fixtures::BmpImage image;
};
std::vector<SampleBmp> SampleBmpPictures();

fixtures::SpriteBankFile SampleSpriteBank();

// Writes the three places under root; 0, or -1 with the reason in why.
int WriteSampleImages(const std::filesystem::path& root, std::string* why);

} // namespace tools
