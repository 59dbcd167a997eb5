/*
 * Draws the pointer's pictures and the tool icons from tables, by arithmetic alone. DrawCursor
 * turns a table row into a tall RGB strip of frames, CursorPictures pairs the strip with its frame
 * size and hot spot, and the result goes to loose PNG files or into an archive. Pointers mark
 * their background with pure green, while the icons are RGBA with clear pixels. Colours depend on
 * the position in the table, so reordering the rows changes the pictures.
 */
#include "tools/CursorArt.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fixtures/WadWriter.h"

namespace tools {

namespace {

struct CursorRow {
    const char* name;
    // The hot spot may lie outside the frame, as HoldGold.png's hotX of -18 does. CursorPictures
    // passes it on unchanged; only the drawing clamps it.
    int32_t frames, width, height, hotX, hotY;
};

// The pointer's images: frames, frame size and hot spot at 640 x 480.
constexpr CursorRow kCursorRows[] = {
    {"Point.png", 41, 82, 53, 2, 17},
    {"SmallPoint.png", 1, 42, 20, 2, 2},
    {"Idle.png", 1, 83, 39, 2, 4},
    {"PickAxeHold.png", 1, 84, 86, 4, 51},
    {"PickAxeTag.png", 1, 88, 65, 7, 30},
    {"PickAxeHoldTagging.png", 1, 88, 65, 7, 30},
    {"HoldThing.png", 1, 74, 70, 8, 42},
    {"DropThing.png", 14, 88, 103, 2, 64},
    {"HoldGold.png", 1, 63, 43, -18, 7},
    {"DropGold.png", 16, 87, 95, 5, 59},
    {"Slap.png", 15, 126, 99, 2, 64},
    {"SpellCast.png", 12, 87, 104, 1, 65},
    {"SpellPossess.png", 6, 64, 64, 32, 32},
    {"SpellPossessNoGo.png", 1, 64, 64, 32, 32},
};

// Twice the signed area of the triangle (a, b, p): the side of p.
int64_t Side(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py)
{
    // The sign tells the two sides of the line apart and zero means on it. The result is 64 bits
    // wide because DrawCursor squares it.
    return int64_t(bx - ax) * (py - ay) - int64_t(by - ay) * (px - ax);
}

// Squared length of the edge a-b.
int64_t EdgeSquared(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    return int64_t(bx - ax) * (bx - ax) + int64_t(by - ay) * (by - ay);
}

fixtures::PngImage DrawCursor(const CursorRow& row, int32_t index)
{
    fixtures::PngImage image;
    image.width = row.width;
    // Frames are stacked downwards: Point.png's 41 frames of 53 rows make a strip 2173 rows high.
    image.height = row.height * row.frames;
    image.colourType = 2;
    image.samples.assign(size_t(image.width) * size_t(image.height) * 3, 0);
    for (size_t i = 0; i < image.samples.size(); i += 3)
        image.samples[i + 1] = 255;  // the transparent green
    // The tip on the hot spot (kept inside the frame), the shape reaching
    // two thirds of the way to the frame's far sides.
    const int32_t ax = std::clamp(row.hotX, 0, row.width - 1);
    const int32_t ay = std::clamp(row.hotY, 0, row.height - 1);
    // For Point.png the tip is (2, 17) and the reaches are 53 and 24, which puts the other corners
    // at (19, 41) and (55, 25). The minimum of 3 keeps reach / 3 at 1 or more, so the triangle
    // can't collapse to a line even with the tip at the far edge.
    const int32_t reachX = std::max((row.width - ax) * 2 / 3, 3);
    const int32_t reachY = std::max((row.height - ay) * 2 / 3, 3);
    const int32_t bx = ax + reachX / 3, by = ay + reachY;
    const int32_t cx = ax + reachX, cy = ay + reachY / 3;
    const int64_t edges[3] = {EdgeSquared(ax, ay, bx, by), EdgeSquared(bx, by, cx, cy), EdgeSquared(cx, cy, ax, ay)};
    for (int32_t frame = 0; frame < row.frames; ++frame) {
        // Red and green step with the frame, so the frames of an animation differ, while blue
        // depends on the picture alone. Green stays below 190 and red is at least 80, so the shape
        // can't take on the background's pure green.
        const uint16_t red = uint16_t(80 + (index * 37 + frame * 11) % 160);
        const uint16_t green = uint16_t(40 + (frame * 23) % 150);
        const uint16_t blue = uint16_t(90 + (index * 53) % 150);
        for (int32_t y = 0; y < row.height; ++y) {
            for (int32_t x = 0; x < row.width; ++x) {
                const int64_t sides[3] = {Side(ax, ay, bx, by, x, y), Side(bx, by, cx, cy, x, y),
                                          Side(cx, cy, ax, ay, x, y)};
                // Accepting either sign makes the winding of the corners irrelevant; points on an
                // edge count as inside.
                const bool inside = (sides[0] <= 0 && sides[1] <= 0 && sides[2] <= 0) ||
                                    (sides[0] >= 0 && sides[1] >= 0 && sides[2] >= 0);
                if (!inside)
                    continue;
                // A dark rim: within a pixel of an edge (distance = side /
                // edge length, compared squared).
                bool rim = false;
                for (int32_t e = 0; e < 3; ++e)
                    rim = rim || sides[e] * sides[e] < edges[e];
                // Skips the frames above this one: pixel (0, 0) of frame 2 in Point.png is at 2 *
                // 53 * 82 * 3 = 26076.
                const size_t at = (size_t(frame * row.height + y) * size_t(row.width) + size_t(x)) * 3;
                image.samples[at] = rim ? 20 : red;
                image.samples[at + 1] = rim ? 20 : green;
                image.samples[at + 2] = rim ? 30 : blue;
            }
        }
    }
    return image;
}

} // namespace

std::vector<CursorPicture> CursorPictures()
{
    std::vector<CursorPicture> pictures;
    int32_t index = 0;
    for (const CursorRow& row : kCursorRows) {
        CursorPicture picture;
        picture.name = row.name;
        picture.frames = row.frames;
        picture.width = row.width;
        picture.height = row.height;
        picture.hotX = row.hotX;
        picture.hotY = row.hotY;
        picture.image = DrawCursor(row, index++);
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

int WriteCursorPictures(const std::string& folder, std::string* why)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const CursorPicture& picture : CursorPictures()) {
        const std::vector<uint8_t> png = fixtures::EncodePng(picture.image);
        const std::filesystem::path path = std::filesystem::path(folder) / picture.name;
        std::ofstream out(path, std::ios::binary);
        // A failure to make the folder was left in ec and shows up here, as the file then can't be
        // opened and the write fails.
        if (png.empty() || !out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()))) {
            if (why)
                *why = "cannot write " + path.string();
            return 1;
        }
    }
    return 0;
}

// Stops at the first picture that can't be encoded, with the earlier ones already in the archive.
bool AddCursorPictures(fixtures::WadWriter& sprites, std::string* why)
{
    for (const CursorPicture& picture : CursorPictures()) {
        const std::vector<uint8_t> png = fixtures::EncodePng(picture.image);
        if (png.empty()) {
            if (why)
                *why = "cannot encode " + picture.name;
            return false;
        }
        sprites.AddPlain(picture.name, png);
    }
    return true;
}

std::vector<ToolIconPicture> ToolIconPictures()
{
    static const char* const kNames[] = {
        "I-Dig",        "I-Dismiss",    "I-Kill",       "I-Lv_up",  "I-Max_Lv",    "I-No_Go",  "I-Place_Door",
        "I-Place_Room", "I-Place_Trap", "I-Query",      "I-Resurrect", "I-Sell",   "I-Transfer",
    };
    std::vector<ToolIconPicture> out;
    int index = 0;
    for (const char* name : kNames) {
        // Raised before use, so the first icon carries one mark and not none.
        ++index;
        ToolIconPicture icon;
        icon.name = std::string("gui\\cursors\\") + name + ".png";
        icon.image.width = kToolIconSize;
        icon.image.height = kToolIconSize;
        icon.image.colourType = 6;
        // A colour of its own: the index's bits spread over the channels.
        const uint16_t red = uint16_t(60 + (index * 53) % 196);
        // None of the three multipliers shares a factor with 196, so no two icons repeat a value
        // in a channel, and the values stay from 60 to 255. The first icon gets (113, 157, 211).
        const uint16_t green = uint16_t(60 + (index * 97) % 196);
        const uint16_t blue = uint16_t(60 + (index * 151) % 196);
        for (int y = 0; y < kToolIconSize; ++y)
            for (int x = 0; x < kToolIconSize; ++x) {
                const bool frame = x < 3 || y < 3 || x >= kToolIconSize - 3 || y >= kToolIconSize - 3;
                // The index as dots in the middle row: one 2 x 2 dot a unit.
                const int dot = (x - 3) / 2;
                // The two parity tests together leave every fourth column, so a mark is one pixel
                // wide and four rows high: index 3 lights columns 3, 7 and 11.
                const bool mark = y >= 14 && y < 18 && x >= 3 && (x - 3) % 2 == 0 && dot < index * 2 && dot % 2 == 0;
                const bool lit = frame || mark;
                icon.image.samples.push_back(lit ? red : 0);
                icon.image.samples.push_back(lit ? green : 0);
                icon.image.samples.push_back(lit ? blue : 0);
                icon.image.samples.push_back(lit ? 255 : 0);
            }
        out.push_back(std::move(icon));
    }
    return out;
}

bool AddToolIconPictures(fixtures::WadWriter& textures)
{
    for (const ToolIconPicture& icon : ToolIconPictures()) {
        const std::vector<uint8_t> png = fixtures::EncodePng(icon.image);
        // Ends without a reason, unlike AddCursorPictures; icons added before this one stay in the
        // archive.
        if (png.empty())
            return false;
        textures.AddPlain(icon.name, png);
    }
    return true;
}

} // namespace tools
