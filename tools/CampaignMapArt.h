#pragma once
// The flat campaign map's pictures in the front-end archive: 116 level
// sprites "2DlevelN-G.png" (group G: 1 locked, 2 completed, 3 lit, 4
// hovered; sizes of the map's sprite table, transparent outside a rounded
// plate) and the level mask "2D-BG\MapMask.png", a 640 x 480 greyscale
// picture whose pixel values are map numbers (0 none). Generated, the same
// bytes on every run.
#include <string>
#include <vector>

#include "fixtures/PngWriter.h"

namespace fixtures {
class WadWriter;
}

namespace tools {

// Member names and their pictures.
const std::vector<std::string>& CampaignMapArtNames();
fixtures::PngImage CampaignMapPicture(const std::string& member);
// Adds every picture to an archive; false when one cannot be encoded.
bool AddCampaignMapArt(fixtures::WadWriter& wad, std::string* why);

} // namespace tools
