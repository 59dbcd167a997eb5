// The X server's whole screen read back for the tests that show a picture
// in a real window under Xvfb, and a search for that picture in it (where the
// window stands is the window system's choice).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/GoldenPicture.h"

namespace goldentest {

// The X server's root window as ARGB rows, read back with xwd; false when
// xwd is missing or its picture has a layout this reader does not know.
inline bool ReadRootWindow(Picture& out)
{
    std::FILE* pipe = popen("xwd -root -silent 2>/dev/null", "r");
    if (!pipe)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    if (pclose(pipe) != 0 || bytes.size() < 100)
        return false;
    // The header: 25 big-endian 32-bit fields, then the window name.
    auto field = [&bytes](size_t index) {
        const uint8_t* p = bytes.data() + index * 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    };
    const uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    const uint32_t step = bitsPerPixel / 8;
    if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || redMask != 0xFF0000 || greenMask != 0xFF00 ||
        blueMask != 0xFF || size_t(bytesPerLine) < size_t(width) * step ||
        start + size_t(bytesPerLine) * height > bytes.size())
        return false;
    out.width = int32_t(width);
    out.height = int32_t(height);
    out.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = bytes.data() + start + size_t(y) * bytesPerLine + size_t(x) * step;
            const uint32_t value = byteOrder == 0 ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16))
                                                  : ((uint32_t(p[step - 3]) << 16) | (uint32_t(p[step - 2]) << 8) |
                                                     p[step - 1]);
            out.pixels[size_t(y) * width + x] = 0xFF000000u | (value & 0xFFFFFF);
        }
    return true;
}

// Whether the picture stands whole in the root window with its top-left at
// (left, top).
inline bool StandsAt(const Picture& root, const Picture& picture, int32_t left, int32_t top)
{
    if (left + picture.width > root.width || top + picture.height > root.height)
        return false;
    for (int32_t y = 0; y < picture.height; ++y)
        if (std::memcmp(&root.pixels[size_t(top + y) * root.width + left], &picture.pixels[size_t(y) * picture.width],
                        size_t(picture.width) * 4) != 0)
            return false;
    return true;
}

// Whether the picture stands whole anywhere in the root window.
inline bool RootShowsPicture(const Picture& root, const Picture& picture)
{
    for (int32_t top = 0; top + picture.height <= root.height; ++top)
        for (int32_t left = 0; left + picture.width <= root.width; ++left)
            if (StandsAt(root, picture, left, top))
                return true;
    return false;
}

} // namespace goldentest
