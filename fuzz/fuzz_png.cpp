// Fuzz target: PNG files through the PNG loader's header and image reads,
// into ARGB8888, RGB565, RGB888 and palette destinations larger and smaller
// than the image, each with guard bytes; a write outside a destination
// aborts (CRCs are mended first for half the inputs, below). Images of more than 2^16 pixels stop after the header, so that
// one execution stays short; for the same reason a truecolour image goes
// into the palette destinations only for one input size in 16, since each
// such read builds the converter's 32,768-entry nearest-colour map.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "MemoryFile.h"
#include "fixtures/GuardedSurface.h"
#include "library/image/PNGLoader.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Rewrites every whole chunk's CRC to match its type and data, so that
// mutations reach the decoder instead of stopping at the CRC check; an
// input whose first byte is odd keeps its CRCs as they are.
void FixChunkCrcs(std::vector<uint8_t>& png)
{
    if (png.empty() || (png[0] & 1) == 0)
        return;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 |
                                png[at + 3];
        if (length > png.size() - at - 12)
            return;
        const uLong crc = crc32(0, png.data() + at + 4, uInt(length + 4));
        const size_t end = at + 8 + length;
        png[end] = uint8_t(crc >> 24);
        png[end + 1] = uint8_t(crc >> 16);
        png[end + 2] = uint8_t(crc >> 8);
        png[end + 3] = uint8_t(crc);
        at = end + 4;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QvPNGLoader loader;
    std::vector<uint8_t> png(data, data + size);
    FixChunkCrcs(png);
    data = png.data();
    fuzzing::MemoryFile headerFile(data, size);
    QvSurface header;
    int32_t result = -1;
    loader.ReadHeaderFrom(&result, &headerFile, &header);
    if (result != 0)
        return 0;
    Check(header.width > 0 && header.height > 0 && header.width <= 16384 && header.height <= 16384);
    if (int64_t(header.width) * header.height > 65536)
        return 0;
    const QvPixelFormat formats[] = {PixelFormatARGB8888, PixelFormatRGB565, PixelFormatRGB888, PixelFormat8Palette};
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
