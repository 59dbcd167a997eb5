#pragma once
// Pictures of the front-end archive (the settings' front-end files) held as
// 0xAARRGGBB pixels, and their drawing onto the locked draw surface with
// alpha 0 as the colour key. Used by the campaign map and the movie list.
#include <cstdint>
#include <vector>

struct ArgbPicture {
    int32_t Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;   // Width x Height, row by row; empty when not loaded
    bool Loaded() const { return !Pixels.empty(); }
};

// Loads a picture by its art name (extensions by the game's art kinds); an
// empty picture when it cannot be read, or when width and height are given
// (nonzero) and it is not of that size.
ArgbPicture LoadArchivePicture(const char* name, int32_t width = 0, int32_t height = 0);
// Draws the pixels whose alpha is not 0 with their top-left at (x, y).
void DrawArchivePicture(const ArgbPicture& picture, int32_t x, int32_t y);
