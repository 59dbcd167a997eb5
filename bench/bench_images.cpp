// BMP, TQI and sprite-bank loading.
//
// BMP: 1024 x 1024 files of 24 bits and of 8 bits run-length coded, loaded
// with LoadArtToBuffer in the file's own format (RGB888, or 8-bit indices),
// ".../ours", against SDL2's SDL_LoadBMP on the same file, which gives the
// same formats (BGR24 bytes, or INDEX8), ".../reference". Both open the
// file, decode and allocate on every load; the pixels are compared once
// before timing.
// TQI: a 1024 x 1024 picture (gradients and a little noise) decoded by the
// loader from its file into ARGB8888 and into RGB565 (dithered).
// Sprite bank: a bank of 2,000 sprites of 16 x 16 loaded from its file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifdef DEEPS_HAVE_SDL2
#include <SDL.h>
#endif

#include "fixtures/BmpWriter.h"
#include "fixtures/GuardedSurface.h"
#include "fixtures/SpriteBankWriter.h"
#include "fixtures/TempDir.h"
#include "fixtures/TqiWriter.h"
#include "library/DiscFile.h"
#include "library/DiscFileStorage.h"
#include "library/FileManager.h"
#include "library/image/GraphicFileLoader.h"
#include "library/image/SpriteBank.h"

namespace {

// Builds synthetic pictures from fixed random seeds, writes them to one temporary folder and times
// loading them back. The library's loads go through a file manager mounted on that folder, while
// SDL2 opens the same BMP file by its full path. Files are written the first time a benchmark body
// needs them, before its timed loop, so encoding and writing stay out of the results. Nothing is
// declared with the BENCHMARK macro: the cases are registered while the program's static objects
// are initialised, each with its format bound as an extra argument.
constexpr int kImageSide = 1024;

// The order of the members matters: the constructor mounts the path of dir, so dir has to exist
// first, and as members are destroyed in reverse, the file manager goes before the folder it
// reads.
struct ImageFiles {
    fixtures::TempDir dir;
    CFileManager files;
    ImageFiles()
    {
        QvDiscFileStorage storage;
        int32_t result = -1;
        storage.Open(&result, dir.Path().c_str());
        files.Mount(&result, storage);
    }
    // Returns the full path, which SDL2 needs; the library's own loads use the bare name through
    // the mounted folder.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = dir.File(name);
        fixtures::WriteFileBytes(path, bytes.data(), bytes.size());
        return path;
    }
};

// Made on the first call and shared by all cases, so registering the benchmarks alone creates no
// folder.
ImageFiles& Files()
{
    static ImageFiles files;
    return files;
}

fixtures::BmpImage BenchBmp(bool rle)
{
    fixtures::BmpImage image;
    image.width = kImageSide;
    image.height = kImageSide;
    image.bitsPerPixel = rle ? 8 : 24;
    image.compression = rle ? 1 : 0;
    std::mt19937 random{7};
    // A grey ramp: multiplying by 0x010101 repeats the index in three bytes, so entry 5 is
    // 0x050505.
    if (rle)
        for (uint32_t i = 0; i < 256; ++i)
            image.palette.push_back(i * 0x010101u);
    image.pixels.reserve(size_t(kImageSide) * kImageSide);
    for (int y = 0; y < kImageSide; ++y)
        for (int x = 0; x < kImageSide; ++x) {
            // The index rises by one every 6 columns and every 4 rows and wraps at 256: the last
            // pixel, unless replaced by a random one, is 170 + 255 = 425, stored as 169.
            if (rle) {
                // Runs of a few pixels with the odd literal, as drawn art has.
                image.pixels.push_back(random() % 8 == 0 ? random() % 256 : uint32_t((x / 6 + y / 4) % 256));
            } else {
                const uint32_t noise = random() % 5;
                image.pixels.push_back(uint32_t(x * 255 / kImageSide + noise) << 16 |
                                       uint32_t(y * 255 / kImageSide + noise) << 8 | uint32_t((x + y) / 8 % 256));
            }
        }
    return image;
}

// Both names must end in a four-character extension, because BmpOurs cuts off exactly that much.
const char* BmpName(bool rle)
{
    return rle ? "rle8.bmp" : "rgb24.bmp";
}

// The first call writes both files, whichever is asked for; later calls only copy a path. It must
// run before a BMP is loaded by name.
std::string BmpPath(bool rle)
{
    static const std::string paths[2] = {Files().Write(BmpName(false), fixtures::EncodeBmp(BenchBmp(false))),
                                         Files().Write(BmpName(true), fixtures::EncodeBmp(BenchBmp(true)))};
    return paths[rle ? 1 : 0];
}

#ifdef DEEPS_HAVE_SDL2
// Compares size, bytes per pixel and then the pixel bytes; for 8-bit files these are the indices,
// and the palettes are not compared.
bool SameAsSdl(const QvSurface& ours, const std::string& path)
{
    SDL_Surface* reference = SDL_LoadBMP(path.c_str());
    if (!reference)
        return false;
    // Only the bytes that hold pixels count, 3072 a row for 24 bits; each surface steps by its own
    // pitch, so row padding may differ.
    const int rowBytes = ours.width * int(ours.BytesPerPixel());
    bool same = reference->w == ours.width && reference->h == ours.height &&
                int(reference->format->BytesPerPixel) == int(ours.BytesPerPixel());
    // Testing same first stops at the first differing row and keeps memcmp from running at all
    // when the sizes disagree.
    for (int y = 0; same && y < ours.height; ++y)
        same = std::memcmp(static_cast<const uint8_t*>(reference->pixels) + size_t(y) * size_t(reference->pitch),
                           ours.data + size_t(y) * size_t(ours.pitch), size_t(rowBytes)) == 0;
    SDL_FreeSurface(reference);
    return same;
}
#endif

void BmpOurs(benchmark::State& state, bool rle)
{
    // Needed even in a build without SDL2, where path itself goes unread: this call is what puts
    // the file in the folder.
    const std::string path = BmpPath(rle);
    std::string name = BmpName(rle);
    name.resize(name.size() - 4);
    QvSurface check;
    int32_t result = -1;
    LoadArtToBuffer(&result, check, nullptr, Files().files, name.c_str(), kArtKindBmp);
#ifdef DEEPS_HAVE_SDL2
    if (result != 0 || !SameAsSdl(check, path)) {
        check.Free();
        state.SkipWithError("the loader and SDL2 disagree");
        return;
    }
#endif
    check.Free();
    for (auto _ : state) {
        QvSurface surface;
        LoadArtToBuffer(&result, surface, nullptr, Files().files, name.c_str(), kArtKindBmp);
        benchmark::DoNotOptimize(surface.data);
        // Released inside the timing, as in the SDL2 case, so both sides pay for allocating and
        // freeing on every load.
        surface.Free();
    }
    // Items are pixels, so the reported rate is pixels per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kImageSide * kImageSide);
}

#ifdef DEEPS_HAVE_SDL2
void BmpReference(benchmark::State& state, bool rle)
{
    const std::string path = BmpPath(rle);
    for (auto _ : state) {
        SDL_Surface* surface = SDL_LoadBMP(path.c_str());
        benchmark::DoNotOptimize(surface);
        SDL_FreeSurface(surface);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kImageSide * kImageSide);
}
#endif

void TqiDecode(benchmark::State& state, QvPixelFormat format)
{
    // The benchmark library may call this function several times while it settles the iteration
    // count, and two formats share it; the static makes the picture only once.
    static const bool written = [] {
        fixtures::TqiImage image;
        image.width = kImageSide;
        image.height = kImageSide;
        std::mt19937 random{11};
        image.pixels.reserve(size_t(kImageSide) * kImageSide);
        for (int y = 0; y < kImageSide; ++y)
            for (int x = 0; x < kImageSide; ++x) {
                const uint32_t noise = random() % 7;
                image.pixels.push_back(0xFF000000u | uint32_t(x * 255 / kImageSide + noise) << 16 |
                                       uint32_t(y * 255 / kImageSide) << 8 | uint32_t((x ^ y) & 0xFF));
            }
        Files().Write("picture.444", fixtures::EncodeTqi(image));
        return true;
    }();
    benchmark::DoNotOptimize(written);
    // Allocated once, ahead of the loop: unlike the BMP cases, the time covers opening and
    // decoding but not the destination's memory.
    fixtures::GuardedSurface destination(kImageSide, kImageSide, format);
    int32_t result = -1;
    for (auto _ : state) {
        QvDiscFile file;
        QvGraphicFileLoader* loader = OpenGraphicFile(file, Files().files, "picture", kArtKindTqi);
        if (!loader) {
            state.SkipWithError("no TQI file");
            // Leaving the loop early is allowed here because SkipWithError has already been
            // called.
            return;
        }
        loader->ReadImage(&result, &destination.surface, &file, nullptr);
        if (result != 0) {
            state.SkipWithError("the TQI decode failed");
            return;
        }
        benchmark::DoNotOptimize(destination.surface.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kImageSide * kImageSide);
}

void SpriteBankLoad(benchmark::State& state)
{
    fixtures::SpriteBankFile bank;
    for (int i = 0; i < 2000; ++i) {
        fixtures::SpriteBankSprite sprite;
        sprite.width = 16;
        sprite.height = 16;
        // Every fifth pixel is zero, and the pattern shifts by one from sprite to sprite, so
        // neighbouring sprites differ.
        for (int p = 0; p < 256; ++p)
            sprite.pixels.push_back((p + i) % 5 == 0 ? 0 : uint8_t(p + i));
        bank.sprites.push_back(sprite);
    }
    Files().Write("sprites.bank", fixtures::EncodeSpriteBank(bank));
    // Kept across iterations, so each load after the first also replaces the bank before it; a
    // Count other than 2000 ends the run.
    _QvSnarvelSpriteBank loaded;
    for (auto _ : state) {
        QvDiscFile file;
        int32_t opened = -1;
        Files().files.OpenFile(&opened, &file, "sprites.bank");
        int result = -1;
        loaded.Load(&result, &file);
        if (opened != 0 || result != 0 || loaded.Count != 2000) {
            state.SkipWithError("the bank did not load");
            return;
        }
        benchmark::DoNotOptimize(loaded.Sprite(1999));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2000);
}

// Returns a value only so that it can initialise a constant.
int Register()
{
    for (bool rle : {false, true}) {
        const std::string base = std::string("LoadBmp/") + (rle ? "RLE8" : "RGB24") + "/1024x1024";
        benchmark::RegisterBenchmark((base + "/ours").c_str(), BmpOurs, rle)->Unit(benchmark::kMicrosecond);
#ifdef DEEPS_HAVE_SDL2
        benchmark::RegisterBenchmark((base + "/reference").c_str(), BmpReference, rle)
            ->Unit(benchmark::kMicrosecond);
#endif
    }
    benchmark::RegisterBenchmark("LoadTqi/ARGB8888/1024x1024", TqiDecode, PixelFormatARGB8888)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadTqi/RGB565/1024x1024", TqiDecode, PixelFormatRGB565)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadSpriteBank/2000", SpriteBankLoad)->Unit(benchmark::kMicrosecond);
    return 0;
}

// The value is never read; its initialiser runs the registration before main looks for benchmarks.
const int g_registered = Register();

} // namespace
