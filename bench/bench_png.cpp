// PNG loading: LoadArtToBuffer into ARGB8888 (".../ours") against libpng's
// simplified API reading the same file into BGRA, the same bytes in memory
// (".../reference"). Both open the file, decode it and allocate the output
// on every load. The files carry no gAMA, sRGB or iCCP chunk, so the
// reference does no colour conversion; the outputs are compared once before
// timing. RGB, RGBA, palette and interlaced RGB images of 128 x 128 and
// 1024 x 768 pixels with smooth gradients and a little noise.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures/PngWriter.h"
#include "fixtures/TempDir.h"
#include "library/DiscFileStorage.h"
#include "library/FileManager.h"
#include "library/image/GraphicFileLoader.h"

namespace {

// The colour types are the PNG standard's numbers: 2 is RGB, 3 is palette and 6 is RGB with alpha.
// The name becomes part of the benchmark's name.
struct Kind {
    const char* name;
    int colourType;
    bool interlaced;
};

const Kind kKinds[] = {{"RGB", 2, false}, {"RGBA", 6, false}, {"Palette", 3, false}, {"RGB_interlaced", 2, true}};

// The generator is seeded from the width and colour type alone, so each run times the same pixels,
// and the plain and interlaced RGB images of one size hold equal samples.
fixtures::PngImage MakeImage(const Kind& kind, int width, int height)
{
    fixtures::PngImage image;
    image.width = width;
    image.height = height;
    image.colourType = kind.colourType;
    image.interlaced = kind.interlaced;
    std::mt19937 random{uint32_t(width * 31 + kind.colourType)};
    const int channels = fixtures::PngChannels(kind.colourType);
    image.samples.reserve(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The noise runs from -4 to 4. The masks below wrap a sum outside 0 to 255 instead of
            // clamping it, so -3 at the left edge becomes 253.
            const int noise = int(random() % 9) - 4;
            const int r = (x * 255 / width + noise) & 0xFF;
            const int g = (y * 255 / height + noise) & 0xFF;
            const int b = ((x + y) * 2 + noise) & 0xFF;
            if (kind.colourType == 3) {
                // A palette image stores one index per pixel: the top four bits of red, then the
                // top four of green. Red 0x9C and green 0x47 give index 0x94; the blue gradient is
                // not used.
                image.samples.push_back(uint16_t((r >> 4) << 4 | (g >> 4)));
                continue;
            }
            image.samples.push_back(uint16_t(r));
            image.samples.push_back(uint16_t(g));
            image.samples.push_back(uint16_t(b));
            if (channels == 4)
                image.samples.push_back(uint16_t((x ^ y) & 0xFF));
        }
    if (kind.colourType == 3)
        for (int i = 0; i < 256; ++i) {
            // The palette undoes that packing. Multiplying by 17 spreads 0 to 15 over 0 to 255, so
            // entry 0x94 is red 153, green 68, blue 148.
            image.palette.push_back(uint8_t((i >> 4) * 17));
            image.palette.push_back(uint8_t((i & 15) * 17));
            image.palette.push_back(uint8_t(i));
        }
    return image;
}

// The directory is declared first and so destroyed last, after the file manager that has it
// mounted.
struct Fixture {
    fixtures::TempDir dir;
    CFileManager files;
    std::string path;
    Fixture(const Kind& kind, int width, int height)
    {
        const std::vector<uint8_t> png = fixtures::EncodePng(MakeImage(kind, width, height));
        path = dir.File("image.png");
        fixtures::WriteFileBytes(path, png.data(), png.size());
        QvDiscFileStorage storage;
        int32_t result = -1;
        storage.Open(&result, dir.Path().c_str());
        files.Mount(&result, storage);
    }
};

bool Reference(const std::string& path, std::vector<uint8_t>& out)
{
    png_image image;
    // libpng's simplified API requires a zeroed structure with the version set before the read
    // begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format must be set before the size is taken, as PNG_IMAGE_SIZE depends on it. The row
    // stride of 0 below means rows without padding.
    image.format = PNG_FORMAT_BGRA;
    out.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
}

void Ours(benchmark::State& state, const Kind& kind, int width, int height)
{
    Fixture fixture(kind, width, height);
    QvSurface check;
    int32_t result = -1;
    // The art is asked for as "image", without the extension of the file on disk.
    LoadArtToBuffer(&result, check, &PixelFormatARGB8888, fixture.files, "image", 1);
    std::vector<uint8_t> expected;
    // The load result is tested first, so the pixels are compared only after both decoders
    // succeed. The pitch must equal the reference's unpadded row, 512 bytes at a width of 128, for
    // one memcmp to cover the whole image.
    if (result != 0 || !Reference(fixture.path, expected) || check.pitch != width * 4 ||
        std::memcmp(check.data, expected.data(), expected.size()) != 0) {
        check.Free();
        state.SkipWithError("the loader and libpng disagree");
        return;
    }
    check.Free();
    for (auto _ : state) {
        QvSurface surface;
        LoadArtToBuffer(&result, surface, &PixelFormatARGB8888, fixture.files, "image", 1);
        benchmark::DoNotOptimize(surface.data);
        // Freeing is inside the timing, as it is for the reference's vector, which dies at the end
        // of each round.
        surface.Free();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

void ReferenceLoad(benchmark::State& state, const Kind& kind, int width, int height)
{
    Fixture fixture(kind, width, height);
    for (auto _ : state) {
        std::vector<uint8_t> out;
        Reference(fixture.path, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

// Registers an ours and reference pair for each kind and size, 16 benchmarks in all, with names
// such as LoadPng/RGB/128x128/ours.
int Register()
{
    const int sizes[2][2] = {{128, 128}, {1024, 768}};
    for (const Kind& kind : kKinds)
        for (const auto& size : sizes) {
            const std::string base =
                std::string("LoadPng/") + kind.name + "/" + std::to_string(size[0]) + "x" + std::to_string(size[1]);
            benchmark::RegisterBenchmark((base + "/ours").c_str(), Ours, kind, size[0], size[1])
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((base + "/reference").c_str(), ReferenceLoad, kind, size[0], size[1])
                ->Unit(benchmark::kMicrosecond);
        }
    return 0;
}
// Initialising this constant runs the registration before main, when the library has yet to look
// for benchmarks to run.
const int g_registered = Register();

} // namespace
