// Fuzz target: compressed image data through the decoder. The first 16
// bytes are the destination's red, green, blue and alpha masks (32-bit,
// little-endian; any masks, also ones outside the format's use); the rest
// is the data, decoded with its own size into a guarded destination of the
// header's size (held to 64 x 64) at the depth the set-up chose. A write
// outside the destination aborts; so does a read past the data, under ASan.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixtures/GuardedSurface.h"
#include "library/image/CompressedImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16)
        return 0;
    uint32_t masks[4];
    for (int i = 0; i < 4; ++i)
        masks[i] = uint32_t(data[4 * i]) | uint32_t(data[4 * i + 1]) << 8 | uint32_t(data[4 * i + 2]) << 16 |
                   uint32_t(data[4 * i + 3]) << 24;
    SetupCompressedImageColourTables(masks[0], masks[1], masks[2], masks[3]);
    const uint8_t* image = data + 16;
    const size_t imageSize = size - 16;
    int width = 8;
    int height = 8;
    if (imageSize >= 4) {
        width = 1 + (image[0] | image[1] << 8) % 64;
        height = 1 + (image[2] | image[3] << 8) % 64;
    }
    const QvPixelFormat format = CompressedImageOutputDepth() == 16 ? PixelFormatRGB565 : PixelFormatARGB8888;
    fixtures::GuardedSurface destination(width, height, format);
    // An exact-size copy: the decoder must not read past the bytes it is given.
    std::vector<uint8_t> exact(image, image + imageSize);
    const int32_t result = DecodeCompressedImage(exact.empty() ? nullptr : exact.data(), exact.size(),
                                                 destination.surface.data, destination.surface.pitch, width, height);
    if (result != 0 && result != -1)
        std::abort();
    if (!destination.GuardsIntact())
        std::abort();
    return 0;
}
