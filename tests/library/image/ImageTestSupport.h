#pragma once
// A temporary folder of image files mounted in a file manager, and the
// expected pixels of PNG fixtures in the loaders' formats.
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/PngWriter.h"
#include "fixtures/TempDir.h"
#include "library/DiscFileStorage.h"
#include "library/FileManager.h"
#include "library/gfx/Surface.h"

namespace imagetest {

class ImageFolder {
public:
    ImageFolder()
    {
        QvDiscFileStorage storage;
        int32_t result = -1;
        storage.Open(&result, dir.Path().c_str());
        files.Mount(&result, storage);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        fixtures::WriteFileBytes(dir.File(name), bytes.data(), bytes.size());
    }
    fixtures::TempDir dir;
    CFileManager files;
};

// The 0xAARRGGBB colour of pixel i of a fixture image as the loader gives
// it: 16-bit samples keep their high byte, grey below 8 bits is stretched
// to 8 bits, grey becomes R = G = B, images without alpha are opaque, tRNS
// is ignored.
inline uint32_t ExpectedColour(const fixtures::PngImage& image, int i)
{
    const int channels = fixtures::PngChannels(image.colourType);
    auto sample = [&](int c) -> uint32_t {
        const uint32_t value = image.samples[size_t(i) * channels + c];
        if (image.bitDepth == 16)
            return value >> 8;
        if (image.bitDepth < 8 && image.colourType != 3)
            return value * 255 / ((1u << image.bitDepth) - 1);
        return value;
    };
    switch (image.colourType) {
    case 0:
        return 0xFF000000u | sample(0) * 0x010101u;
    case 2:
        return 0xFF000000u | sample(0) << 16 | sample(1) << 8 | sample(2);
    case 3: {
        const uint32_t index = sample(0);
        return 0xFF000000u | uint32_t(image.palette[3 * index]) << 16 | uint32_t(image.palette[3 * index + 1]) << 8 |
               image.palette[3 * index + 2];
    }
    case 4:
        return sample(1) << 24 | sample(0) * 0x010101u;
    default:
        return sample(3) << 24 | sample(0) << 16 | sample(1) << 8 | sample(2);
    }
}

// A colour as a pixel of a truecolour format: each channel's top bits.
inline uint32_t ColourIn(const QvPixelFormat& format, uint32_t colour)
{
    uint32_t pixel = 0;
    const uint32_t masks[4] = {format.redMask, format.greenMask, format.blueMask, format.alphaMask};
    const int tops[4] = {23, 15, 7, 31};
    for (int c = 0; c < 4; ++c) {
        const uint32_t mask = masks[c];
        if (!mask)
            continue;
        const int low = __builtin_ctz(mask);
        const int bits = __builtin_popcount(mask);
        const uint32_t channel = (colour >> (tops[c] - 7)) & 0xFF;
        pixel |= ((channel >> (8 - bits)) << low) & mask;
    }
    return pixel;
}

} // namespace imagetest
