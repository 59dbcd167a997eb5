#pragma once
// The sample set's full-screen map pictures: "MapBack.png" (the screen's
// background, drawn scaled over the whole screen), "MapRock.png" (the rock
// the map's cells are drawn over) and one small icon for each room icon
// file the map names ("gui\rooms\treasury.png" ...). Plain shapes of our
// own, the same bytes on every run; stored in "data/Sprite.Wad" where the
// map loads them.
#include <string>
#include <vector>

#include "fixtures/PngWriter.h"

namespace fixtures {
class WadWriter;
}

namespace tools {

struct FullScreenMapPicture {
    std::string name;   // archive name, "\" between folders
    fixtures::PngImage image;
};

std::vector<FullScreenMapPicture> FullScreenMapPictures();

// Writes them as plain files below a folder ("\" becomes a folder); 0, or
// 1 with the reason in why.
int WriteFullScreenMapPictures(const std::string& folder, std::string* why);

// Adds them to the sprite archive; false with the reason in why.
bool AddFullScreenMapPictures(fixtures::WadWriter& sprites, std::string* why);

} // namespace tools
