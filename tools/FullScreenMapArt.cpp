/*
 * Draws the pictures of the full-screen map pixel by pixel in memory and encodes them as PNG.
 * FullScreenMapPictures gathers them into one list, and both ways out, plain files below a folder
 * or members of a sprite archive, walk that same list, so names and pixels agree between them. The
 * list is drawn afresh on each call and nothing is kept in between.
 */
#include "tools/FullScreenMapArt.h"

#include <filesystem>
#include <fstream>

#include "fixtures/WadWriter.h"

namespace tools {

namespace {

// Colour type 2 is PNG's RGB without alpha, hence three samples a pixel. The zero fill makes the
// picture black, which RoomIcon relies on for its corners.
fixtures::PngImage Blank(int width, int height)
{
    fixtures::PngImage image;
    image.width = width;
    image.height = height;
    image.colourType = 2;
    image.samples.assign(size_t(width) * size_t(height) * 3, 0);
    return image;
}

// Expects an RGB picture from Blank and a point inside it, as nothing is checked here. In a
// picture 64 wide, pixel (2, 1) starts at sample (64 + 2) * 3 = 198.
void Put(fixtures::PngImage& image, int x, int y, int red, int green, int blue)
{
    const size_t at = (size_t(y) * size_t(image.width) + size_t(x)) * 3;
    image.samples[at] = uint16_t(red);
    image.samples[at + 1] = uint16_t(green);
    image.samples[at + 2] = uint16_t(blue);
}

// A dark parchment with a lighter frame where the map sits and a panel
// where the names are listed (both at their places on a 640 x 480 screen,
// here at a tenth).
fixtures::PngImage Background()
{
    fixtures::PngImage image = Blank(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // Both bounds are inclusive: the frame covers 41 x 41 pixels and the name panel 12 x
            // 17.
            const bool frame = x >= 3 && x <= 43 && y >= 2 && y <= 42;
            const bool names = x >= 46 && x <= 57 && y >= 26 && y <= 42;
            // Runs from 40 to 61 in steps of 3 and repeats every eight diagonals. The brightest
            // panel red is 90 + 61 = 151, well within a byte.
            const int shade = 40 + (x + y) % 8 * 3;
            if (frame || names)
                Put(image, x, y, 90 + shade, 70 + shade, 40);
            else
                Put(image, x, y, shade, shade / 2, 20);
        }
    return image;
}

// Rock: a brown check of 4-pixel squares.
fixtures::PngImage Rock()
{
    fixtures::PngImage image = Blank(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Integer division groups the pixels by fours. The check repeats every 8 pixels and 32
            // is a multiple of that, so copies laid side by side join without a seam.
            const bool dark = ((x / 4) + (y / 4)) % 2 == 0;
            Put(image, x, y, dark ? 70 : 96, dark ? 52 : 72, dark ? 36 : 50);
        }
    return image;
}

// A room icon: a disc of the room's own colour on black, ringed in white.
fixtures::PngImage RoomIcon(int index)
{
    fixtures::PngImage image = Blank(16, 16);
    // Each part stays between 60 and 249, so no disc is lost on the black. Index 3 gives red 60 +
    // 213 % 190 = 83, green 209 and blue 151.
    const int red = 60 + (index * 71) % 190;
    const int green = 60 + (index * 113) % 190;
    const int blue = 60 + (index * 157) % 190;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Doubled coordinates put the centre between pixels 7 and 8 without fractions. In
            // these half-pixel units 144 is a radius of 6 pixels and 225 one of 7.5.
            const int dx = 2 * x - 15;
            const int dy = 2 * y - 15;
            const int d = dx * dx + dy * dy;
            if (d <= 144)
                Put(image, x, y, red, green, blue);
            else if (d <= 225)
                Put(image, x, y, 255, 255, 255);
        }
    return image;
}

// The position in this list picks the icon's colour, so a name put in the middle recolours those
// after it.
constexpr const char* kRoomIconFiles[] = {
    "treasury", "lair",    "portal", "hatchery",  "heart",  "dark_library", "training",     "Bridge_Wooden", "guard_room",
    "workshop", "prison",  "torture", "temple",   "graveyard", "casino",    "pit",          "Bridge_Stone",
};

} // namespace

std::vector<FullScreenMapPicture> FullScreenMapPictures()
{
    std::vector<FullScreenMapPicture> pictures;
    pictures.push_back({"MapBack.png", Background()});
    pictures.push_back({"MapRock.png", Rock()});
    int index = 0;
    for (const char* file : kRoomIconFiles)
        pictures.push_back({std::string("gui\\rooms\\") + file + ".png", RoomIcon(index++)});
    return pictures;
}

int WriteFullScreenMapPictures(const std::string& folder, std::string* why)
{
    for (const FullScreenMapPicture& picture : FullScreenMapPictures()) {
        std::string relative = picture.name;
        for (char& c : relative)
            if (c == '\\')
                c = '/';
        const std::filesystem::path path = std::filesystem::path(folder) / relative;
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        const std::vector<uint8_t> png = fixtures::EncodePng(picture.image);
        std::ofstream out(path, std::ios::binary);
        // One test covers a picture that did not encode, a file that did not open and a failed
        // write. A folder that could not be created shows up here too, since its error code is not
        // looked at above.
        if (png.empty() || !out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()))) {
            if (why)
                *why = "cannot write " + path.string();
            return 1;
        }
    }
    return 0;
}

bool AddFullScreenMapPictures(fixtures::WadWriter& sprites, std::string* why)
{
    for (const FullScreenMapPicture& picture : FullScreenMapPictures()) {
        const std::vector<uint8_t> png = fixtures::EncodePng(picture.image);
        if (png.empty()) {
            if (why)
                *why = "cannot encode " + picture.name;
            return false;
        }
        // Pictures added before a failure stay in the archive.
        sprites.AddPlain(picture.name, png);
    }
    return true;
}

} // namespace tools
