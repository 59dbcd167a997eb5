// Fuzz target: TQI files through the TQI loader's header and image reads,
// into ARGB8888, RGB565 and ARGB1555 destinations of the image's width
// (and one 8 pixels wider, which is refused), as tall as the image and
// taller, each with guard bytes; a write outside a destination aborts.
// Images of more than 2^16 pixels stop after the header, so that one
// execution stays short.
#include <cstdint>
#include <cstdlib>

#include "MemoryFile.h"
#include "fixtures/GuardedSurface.h"
#include "library/image/TQILoader.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QvTQILoader loader;
    fuzzing::MemoryFile headerFile(data, size);
    QvSurface header;
    int32_t result = -1;
    loader.ReadHeaderFrom(&result, &headerFile, &header);
    if (result != 0)
        return 0;
    Check(header.width > 0 && header.height > 0);
    if (int64_t(header.width) * header.height > 65536)
        return 0;
    const QvPixelFormat formats[] = {PixelFormatARGB8888, PixelFormatRGB565, PixelFormatARGB1555};
    for (const QvPixelFormat& format : formats) {
        const int sizes[3][2] = {{header.width, header.height},
                                 {header.width, header.height + 5},
                                 {header.width + 8, header.height}};
        for (const auto& dimensions : sizes) {
            fixtures::GuardedSurface destination(dimensions[0], dimensions[1], format);
            fuzzing::MemoryFile file(data, size);
            loader.ReadImageFrom(&result, &destination.surface, &file, &loader.Header);
            Check(destination.GuardsIntact());
            Check(dimensions[0] == header.width || result == -1);
        }
    }
    return 0;
}
