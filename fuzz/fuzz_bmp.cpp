// Fuzz target: BMP files through the BMP loader's header and image reads,
// into palette, RGB888, ARGB8888 and RGB565 destinations larger and smaller
// than the image, each with guard bytes; a write outside a destination
// aborts. Images of more than 2^16 pixels stop after the header, so that
// one execution stays short; truecolour images go into the palette
// destination only for one input size in 16, since each such read builds
// the converter's nearest-colour map.
#include <cstdint>
#include <cstdlib>

#include "MemoryFile.h"
#include "fixtures/GuardedSurface.h"
#include "library/image/BMPLoader.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QvBMPLoader loader;
    fuzzing::MemoryFile headerFile(data, size);
    QvSurface header;
    int32_t result = -1;
    loader.ReadHeaderFrom(&result, &headerFile, &header);
    if (result != 0)
        return 0;
    Check(header.width > 0 && header.height > 0 && header.width <= kBmpMaxDimension &&
          header.height <= kBmpMaxDimension);
    if (int64_t(header.width) * header.height > 65536)
        return 0;
    const QvPixelFormat formats[] = {PixelFormat8Palette, PixelFormatRGB888, PixelFormatARGB8888, PixelFormatRGB565};
    for (const QvPixelFormat& format : formats) {
        if (format.palettised && !header.format.palettised && size % 16 != 0)
            continue;
        const int sizes[2][2] = {{header.width + 3, header.height + 2},
                                 {header.width / 2 + 1, header.height / 2 + 1}};
        for (const auto& dimensions : sizes) {
            fixtures::GuardedSurface destination(dimensions[0], dimensions[1], format);
            fuzzing::MemoryFile file(data, size);
            loader.ReadImageFrom(&result, &destination.surface, &file, &loader.Header);
            Check(destination.GuardsIntact());
        }
    }
    return 0;
}
