/*
 * Draws elliptical plates for the campaign map's places, and a mask that holds a map number at
 * each plate pixel. One table and one ellipse test serve both, so a sprite's opaque pixels and the
 * mask's numbered ones agree. The name list and the picture lookup build member names by the same
 * rule; the archive step walks the list, looks each picture up and encodes it.
 */
#include "tools/CampaignMapArt.h"

#include <cstdint>

#include "fixtures/WadWriter.h"

namespace tools {

namespace {

// The map's level places at 640 x 480 (map numbers 1-30; 25 has none), as
// the front end's flat sprite table gives them.
struct Place {
    const char* name;
    int x, y, width, height;
};
// A row's index plus one is its map number, whatever its name says: "2Dlevel6b" is map 7. The
// nameless row holds map 25's place, so that the five rows after it stay 26 to 30.
constexpr Place kPlaces[30] = {
    {"2Dlevel1", 234, 287, 140, 106}, {"2Dlevel2", 380, 300, 64, 52},   {"2Dlevel3", 450, 330, 64, 52},
    {"2Dlevel4", 500, 380, 64, 52},   {"2Dlevel5", 420, 400, 64, 52},   {"2Dlevel6a", 330, 410, 60, 48},
    {"2Dlevel6b", 250, 420, 60, 48},  {"2Dlevel7", 170, 400, 64, 52},   {"2Dlevel8", 100, 360, 64, 52},
    {"2Dlevel9", 60, 300, 64, 52},    {"2Dlevel10", 80, 230, 64, 52},   {"2Dlevel11a", 150, 190, 56, 46},
    {"2Dlevel11b", 210, 170, 56, 46}, {"2Dlevel11c", 270, 150, 56, 46}, {"2Dlevel12", 330, 190, 64, 52},
    {"2Dlevel13", 400, 200, 64, 52},  {"2Dlevel14", 470, 220, 64, 52},  {"2Dlevel15a", 540, 260, 56, 46},
    {"2Dlevel15b", 560, 180, 56, 46}, {"2Dlevel16", 520, 120, 64, 52},  {"2Dlevel17", 440, 110, 64, 52},
    {"2Dlevel18", 360, 90, 64, 52},   {"2Dlevel19", 280, 80, 64, 52},   {"2Dlevel20", 190, 60, 80, 64},
    {nullptr, 0, 0, 0, 0},            {"2DlevelS1", 20, 40, 32, 30},    {"2DlevelS2", 590, 40, 32, 30},
    {"2DlevelS3", 20, 430, 32, 30},   {"2DlevelS4", 590, 430, 32, 30},  {"2DlevelS5", 466, 43, 32, 30},
};
constexpr const char* kMaskMember = "2D-BG\\MapMask.png";

// Plate colours by group: locked, completed, lit, hovered.
constexpr uint8_t kGroupColours[4][3] = {{70, 60, 55}, {150, 30, 20}, {240, 190, 40}, {255, 250, 220}};

// Inside the ellipse of a w x h box, in quarter pixels (no floating point).
bool Inside(int x, int y, int width, int height)
{
    // Measured from pixel centres, hence the added 2: x = 0 in a box 64 wide gives -126 against a
    // radius of 128. The products need 64 bits, as the 140 x 106 plate reaches 280 * 280 * 212 *
    // 212, about 3.5 billion.
    const int64_t dx = int64_t(4 * x + 2 - 2 * width), dy = int64_t(4 * y + 2 - 2 * height);
    const int64_t rx = 2 * width, ry = 2 * height;
    return dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry;
}

fixtures::PngImage Sprite(const Place& place, int group)
{
    fixtures::PngImage image;
    image.colourType = 6;
    image.bitDepth = 8;
    image.compression = 9;
    image.width = place.width;
    image.height = place.height;
    const uint8_t* colour = kGroupColours[group - 1];
    for (int y = 0; y < place.height; ++y) {
        for (int x = 0; x < place.width; ++x) {
            const bool inside = Inside(x, y, place.width, place.height);
            // The inner ellipse is four pixels narrower but equally tall, so the rim is two pixels
            // wide at the middle row and thins towards top and bottom.
            const bool rim = inside && !Inside(x - 2, y, place.width - 4, place.height);
            // A darker rim and a light band across the middle.
            const int shade = rim ? 60 : (y * 3 / place.height == 1 ? 115 : 100);
            // A shade of 115 is the full colour, so no channel passes its group value: a locked
            // plate's red of 70 stays 70 in the middle band, drops to 60 elsewhere and to 36 on
            // the rim.
            for (int c = 0; c < 3; ++c)
                image.samples.push_back(inside ? uint16_t(colour[c] * shade / 115) : 0);
            image.samples.push_back(inside ? 255 : 0);
        }
    }
    return image;
}

fixtures::PngImage Mask()
{
    fixtures::PngImage image;
    image.colourType = 0;
    image.bitDepth = 8;
    image.compression = 9;
    image.width = 640;
    image.height = 480;
    image.samples.assign(size_t(640) * 480, 0);
    // Goes in map order, so where two plates overlapped the later map would win. A place's box has
    // to lie wholly inside 640 x 480, since its offsets go straight into the sample index.
    for (int map = 1; map <= 30; ++map) {
        const Place& place = kPlaces[map - 1];
        if (!place.name)
            continue;
        for (int y = 0; y < place.height; ++y)
            for (int x = 0; x < place.width; ++x)
                if (Inside(x, y, place.width, place.height))
                    image.samples[size_t(place.y + y) * 640 + size_t(place.x + x)] = uint16_t(map);
    }
    return image;
}

} // namespace

const std::vector<std::string>& CampaignMapArtNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int group = 1; group <= 4; ++group)
            for (const Place& place : kPlaces)
                if (place.name)
                    list.push_back(std::string(place.name) + "-" + std::to_string(group) + ".png");
        list.push_back(kMaskMember);
        return list;
    }();
    return names;
}

fixtures::PngImage CampaignMapPicture(const std::string& member)
{
    if (member == kMaskMember)
        return Mask();
    for (int group = 1; group <= 4; ++group)
        for (const Place& place : kPlaces)
            if (place.name && member == std::string(place.name) + "-" + std::to_string(group) + ".png")
                return Sprite(place, group);
    return fixtures::PngImage{};
}

// Stops at the first picture that fails to encode, with the earlier ones already in the archive;
// why may be null.
bool AddCampaignMapArt(fixtures::WadWriter& wad, std::string* why)
{
    for (const std::string& name : CampaignMapArtNames()) {
        const std::vector<uint8_t> png = fixtures::EncodePng(CampaignMapPicture(name));
        if (png.empty()) {
            if (why)
                *why = "cannot encode " + name;
            return false;
        }
        wad.AddPlain(name, png);
    }
    return true;
}

} // namespace tools
