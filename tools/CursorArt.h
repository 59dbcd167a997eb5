#pragma once
// The sample set's cursor pictures: one PNG for each cursor image the
// in-game pointer names ("Point.png" to "SpellPossessNoGo.png"), its frames
// stacked top to bottom at the 640 x 480 reference size, on the cursor's
// transparent green (0, 255, 0). Each frame is our own plain pointer shape
// whose tip sits on the image's hot spot and whose colours step from frame
// to frame, so that an animation shows; the same bytes on every run. They
// are stored in "data/Sprite.Wad" beside the sample sprite bank, where the
// pointer loads them.
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/PngWriter.h"

namespace fixtures {
class WadWriter;
}

namespace tools {

struct CursorPicture {
    std::string name;        // "Point.png"
    int32_t frames = 1;
    int32_t width = 0;       // one frame, reference pixels
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
    fixtures::PngImage image;
};

// The 14 pictures (a name the pointer uses twice comes once).
std::vector<CursorPicture> CursorPictures();

// Writes them as plain files into a folder (made when missing); 0, or 1
// with the reason in why.
int WriteCursorPictures(const std::string& folder, std::string* why);

// Adds them to the sprite archive; false with the reason in why when one
// cannot be encoded.
bool AddCursorPictures(fixtures::WadWriter& sprites, std::string* why);

// The pointer's 13 tool icons, engine sprites it loads by name
// ("gui\cursors\I-Dig" to "gui\cursors\I-Transfer"): 32 x 32 RGBA
// pictures on a clear ground, each a frame in a colour of its own with its
// index (1 to 13) written in it as a row of dots, so that a wrong icon shows.
struct ToolIconPicture {
    std::string name;   // "gui\cursors\I-Dig.png"
    fixtures::PngImage image;
};
inline constexpr int kToolIconSize = 32;
std::vector<ToolIconPicture> ToolIconPictures();
// Adds them to the engine textures archive; false when one cannot be
// encoded.
bool AddToolIconPictures(fixtures::WadWriter& textures);

} // namespace tools
