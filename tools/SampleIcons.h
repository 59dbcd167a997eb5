#pragma once
// The sample set's overhead icons: one small picture for every entry of
// the engine's icon tables (health, levels, moods, needs, jobs, worker
// jobs and special states), stored under "Gui\Moods\" in
// "data/EngineTextures.wad". Each is our own pattern, white on a clear
// ground so that the engine's pulse colour tints it, and differs from every
// other; the same bytes on every run.
#include <string>
#include <vector>

#include "fixtures/PngWriter.h"

namespace fixtures {
class WadWriter;
}

namespace tools {

inline constexpr int kSampleIconSize = 32;

struct SampleIcon {
    std::string name;  // the member name, "Gui\Moods\H-05.png"
    fixtures::PngImage image;
};

// Every icon picture, table by table (the special table's names once,
// though the jobs and special tables share some).
std::vector<SampleIcon> SampleIconPictures();

// Adds them to the engine textures archive; false when one cannot be
// encoded.
bool AddSampleIcons(fixtures::WadWriter& textures);

} // namespace tools
