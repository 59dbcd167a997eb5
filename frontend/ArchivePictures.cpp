/*
 * Turns archive art into plain 32-bit pixel arrays and plots them one pixel at a time. The loader
 * copies the pixels out of a temporary surface, so a picture owns its memory and outlives that
 * surface.
 */
#include "frontend/ArchivePictures.h"

#include "library/Settings.h"
#include "library/gfx/Draw.h"
#include "library/image/GraphicFileLoader.h"

ArgbPicture LoadArchivePicture(const char* name, int32_t width, int32_t height)
{
    ArgbPicture picture;
    QvSurface surface;
    int32_t result = -1;
    CSettings& settings = GetSettings();
    if (!name ||
        LoadArtToBuffer(&result, surface, &PixelFormatARGB8888, settings.Paths.FrontEndFiles, name,
                        uint32_t(settings.Game.GetArtFileKinds())) != 0 ||
        !surface.data)
        return picture;
    // Zero accepts any size in that direction. On a mismatch the picture stays empty, but control
    // still reaches the Free below.
    if ((width == 0 || surface.width == width) && (height == 0 || surface.height == height)) {
        picture.Width = surface.width;
        picture.Height = surface.height;
        picture.Pixels.resize(size_t(surface.width) * size_t(surface.height));
        for (int32_t y = 0; y < surface.height; ++y) {
            // Rows are pitch bytes apart, which need not equal 4 * width.
            const uint8_t* row = surface.data + int64_t(y) * surface.pitch;
            for (int32_t x = 0; x < surface.width; ++x) {
                // The lowest byte comes first: bytes 10 20 30 FF become 0xFF302010.
                const uint8_t* p = row + 4 * x;
                picture.Pixels[size_t(y) * size_t(surface.width) + size_t(x)] =
                    uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            }
        }
    }
    surface.Free();
    return picture;
}

void DrawArchivePicture(const ArgbPicture& picture, int32_t x, int32_t y)
{
    // Guards the indexing below against a picture whose size fields and pixel count disagree.
    if (picture.Pixels.size() != size_t(picture.Width) * size_t(picture.Height))
        return;
    for (int32_t row = 0; row < picture.Height; ++row) {
        for (int32_t column = 0; column < picture.Width; ++column) {
            const uint32_t pixel = picture.Pixels[size_t(row) * size_t(picture.Width) + size_t(column)];
            if (pixel >> 24)
                PlotPixel(x + column, y + row, pixel, 0);
        }
    }
}
