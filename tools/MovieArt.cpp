/*
 * Draws the movie list's thumbnails and its hover frame and adds them to an archive as PNG
 * members. MovieArtNames fixes the members and their order, MoviePicture turns a name into a
 * picture by its place in that list, and AddMovieArt runs through both. Reordering the names
 * therefore changes the pictures.
 */
#include "tools/MovieArt.h"

#include <cstdio>

#include "fixtures/WadWriter.h"

namespace tools {

namespace {

constexpr const char* kHighlight = "Mov_Shots\\M-Hilight.png";
constexpr const char* kUnavailable = "Mov_Shots\\M-Unavailable-0.png";

// A thumbnail: a diagonal two-colour scene whose hues follow the seed.
fixtures::PngImage Thumbnail(int seed, bool locked)
{
    fixtures::PngImage image;
    image.colourType = 6;
    image.bitDepth = 8;
    image.compression = 9;
    image.width = kMovieThumbnailWidth;
    image.height = kMovieThumbnailHeight;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The edge falls one row for every two pixels across. Seed 1 gives a bound of 71, so
            // row 0 is all upper colour and row 10 changes at x = 51.
            const bool upper = x + 2 * y < 64 + (seed * 7) % 40;
            // The remainders keep each part below 256. Seed 1 gives (93, 61, 131) above the edge
            // and (49, 32, 23) below it.
            int r = upper ? 40 + (seed * 53) % 160 : 20 + (seed * 29) % 80;
            int g = upper ? 30 + (seed * 31) % 120 : 15 + (seed * 17) % 60;
            int b = upper ? 60 + (seed * 71) % 150 : 10 + (seed * 13) % 50;
            if (locked)
                r = g = b = ((x / 8 + y / 8) % 2) ? 50 : 35;
            image.samples.insert(image.samples.end(), {uint16_t(r), uint16_t(g), uint16_t(b), 255});
        }
    }
    return image;
}

fixtures::PngImage Highlight()
{
    fixtures::PngImage image;
    image.colourType = 6;
    image.bitDepth = 8;
    image.compression = 9;
    image.width = kMovieThumbnailWidth;
    image.height = kMovieThumbnailHeight;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const bool border = x < 2 || y < 2 || x >= image.width - 2 || y >= image.height - 2;
            // Colour type 6 is RGBA, four samples a pixel, appended in row order. Alpha 0 inside
            // the two-pixel border lets the thumbnail show through.
            image.samples.insert(image.samples.end(),
                                 {uint16_t(border ? 255 : 0), uint16_t(border ? 220 : 0), 0, uint16_t(border ? 255 : 0)});
        }
    }
    return image;
}

} // namespace

const std::vector<std::string>& MovieArtNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = {"Mov_Shots\\M-Intro-0.png", "Mov_Shots\\M-Outro-0.png"};
        for (int i = 0; i <= 18; ++i) {
            char name[48];
            std::snprintf(name, sizeof name, "Mov_Shots\\M-0%02d-0.png", i);
            list.push_back(name);
        }
        list.push_back(kUnavailable);
        list.push_back(kHighlight);
        return list;
    }();
    return names;
}

fixtures::PngImage MoviePicture(const std::string& member)
{
    // Tested first because the frame is in the name list too and would otherwise come out as a
    // thumbnail.
    if (member == kHighlight)
        return Highlight();
    const std::vector<std::string>& names = MovieArtNames();
    // The seed is the position plus one: the intro has 1, the outro 2 and "M-000-0" 3.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == member)
            return Thumbnail(int(i) + 1, member == kUnavailable);
    return fixtures::PngImage{};
}

bool AddMovieArt(fixtures::WadWriter& wad, std::string* why)
{
    for (const std::string& name : MovieArtNames()) {
        const std::vector<uint8_t> png = fixtures::EncodePng(MoviePicture(name));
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
