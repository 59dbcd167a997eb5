// Pixel conversion and the alpha blit against SDL2 on the same buffers:
// ".../ours" is the library, ".../reference" SDL_ConvertPixels or SDL's
// blended blit (SDL_BlitSurface with SDL_BLENDMODE_BLEND). One frame of
// 640 x 480 pixels per iteration.
//
// Truecolour to palette indices has no fair reference: ours picks the
// nearest of the 256 colours (through a 32 x 32 x 32 map built for the
// palette), SDL a coarser match, so "Convert/ARGB8888_to_Palette8/
// sdl_coarse_match" is a speed figure beside ours, not a pair. Building
// that map is timed on its own ("InverseColourMap/build").
#include "library/InverseColourMap.h"
#include "library/gfx/AlphaBlit.h"
#include "library/gfx/PixelConverter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifdef DEEPS_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

// Times the library's pixel conversion, its alpha blend and its inverse colour map build, and with
// SDL2 present runs SDL over the same input. The initialiser of kRegistered walks two tables of
// cases and registers each under a name ending in its side, handing the case by value to the
// function that runs it. Buffers and MakeArt draw from fixed seeds, so both sides of a pair read
// identical pixels. Buffers are allocated before the timed loops, and throughput is reported in
// pixels, or in cells for the map.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
// 307,200 pixels. The 64-bit type leaves room for totals over many frames: 10,000 frames are
// already 3,072,000,000 pixels, too many for a signed 32-bit integer.
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

QvPixelFormat Palettised()
{
    QvPixelFormat f;
    f.Set(0, 0, 0, 0, 8, 1);
    return f;
}

// Both pixel buffers are sized for the widest format, 1,228,800 bytes, and narrower formats use
// only the front part. The source and palette are random but repeat exactly for a given seed,
// while the destination starts as zeros. The palette is drawn after the source from the same
// generator, so a change to the source size changes the colours too.
struct Buffers {
    std::vector<uint8_t> source;      // up to 4 bytes per pixel
    std::vector<uint8_t> destination; // up to 4 bytes per pixel
    std::vector<QvPaletteEntry> palette;
    explicit Buffers(uint32_t seed) : source(kPixels * 4), destination(kPixels * 4), palette(256)
    {
        std::mt19937 rng(seed);
        for (auto& b : source)
            b = static_cast<uint8_t>(rng());
        // Elements of a braced list are evaluated left to right, so the three draws reach the
        // channels in a fixed order, which function arguments would not guarantee.
        for (auto& e : palette)
            e = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 0};
    }
};

// Filled by position from the table in kRegistered. The two SDL fields exist only with SDL2, and
// DEEPS_SDL drops their initialisers in step, so field order and macro arguments must change
// together.
struct ConversionCase {
    const char* name;
    QvPixelFormat source;
    QvPixelFormat destination;
#ifdef DEEPS_HAVE_SDL2
    uint32_t sdlSource;
    uint32_t sdlDestination;
#endif
};

void ConvertOurs(benchmark::State& state, ConversionCase c)
{
    Buffers buffers(1);
    PixelConverter converter;
    // A palette is passed to the converter only when one side is indexed; pairs of direct colour
    // formats get null.
    const bool palette = c.source.palettised != 0 || c.destination.palettised != 0;
    // Rows are packed without padding: 1,280 bytes for a 16-bit format, 2,560 for a 32-bit one and
    // 640 for palette indices.
    const int32_t sourcePitch = static_cast<int32_t>(kWidth * c.source.BytesPerPixel());
    const int32_t destinationPitch = static_cast<int32_t>(kWidth * c.destination.BytesPerPixel());
    for (auto _ : state) {
        // Set-up each frame, as the reference pays its own per call.
        converter.SetFormats(c.destination, c.source, palette ? buffers.palette.data() : nullptr, kWidth);
        // Destination comes before source, and height before width. Swapping 480 and 640 would
        // still compile, but would walk the rows wrongly.
        converter.ConvertRect(buffers.destination.data(), buffers.source.data(), destinationPitch, sourcePitch,
                              kHeight, kWidth);
        // Exposing the pointer and then clobbering memory makes the compiler treat the written
        // pixels as read, so it cannot drop the conversion.
        benchmark::DoNotOptimize(buffers.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

#ifdef DEEPS_HAVE_SDL2
// SDL_ConvertPixels refuses indexed formats, so the palette pairs go
// through SDL's own conversion blit between two surfaces, with the same
// 256 colours on the indexed one.
void ConvertReference(benchmark::State& state, ConversionCase c)
{
    // The same seed as in ConvertOurs, so SDL converts the same bytes with the same 256 colours.
    Buffers buffers(1);
    const int sourceBytes = static_cast<int>(c.source.BytesPerPixel());
    const int destinationBytes = static_cast<int>(c.destination.BytesPerPixel());
    const bool indexed = c.source.palettised != 0 || c.destination.palettised != 0;
    SDL_Surface* source = nullptr;
    SDL_Surface* destination = nullptr;
    if (indexed) {
        // These surfaces wrap the vectors' memory instead of copying it, so the buffers must
        // outlive them.
        source = SDL_CreateRGBSurfaceWithFormatFrom(buffers.source.data(), kWidth, kHeight, sourceBytes * 8,
                                                    kWidth * sourceBytes, c.sdlSource);
        destination = SDL_CreateRGBSurfaceWithFormatFrom(buffers.destination.data(), kWidth, kHeight,
                                                         destinationBytes * 8, kWidth * destinationBytes,
                                                         c.sdlDestination);
        if (source == nullptr || destination == nullptr) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        std::vector<SDL_Color> colours(256);
        // Alpha is set to 255 here, not copied, because the fourth field of the random palette's
        // entries is 0.
        for (int i = 0; i < 256; ++i)
            colours[i] = {buffers.palette[i].red, buffers.palette[i].green, buffers.palette[i].blue, 255};
        // Exactly one side is indexed in the registered palette pairs. The colours go to that
        // surface, since the other one has no palette to set.
        SDL_Surface* withPalette = c.source.palettised != 0 ? source : destination;
        SDL_SetPaletteColors(withPalette->format->palette, colours.data(), 0, 256);
        // SDL turns blending on by default for a surface whose format has alpha. Without this line
        // the ARGB8888 source would be mixed into the destination by its random alpha instead of
        // being converted.
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    }
    for (auto _ : state) {
        const int result = indexed ? SDL_BlitSurface(source, nullptr, destination, nullptr)
                                   : SDL_ConvertPixels(kWidth, kHeight, c.sdlSource, buffers.source.data(),
                                                       kWidth * sourceBytes, c.sdlDestination,
                                                       buffers.destination.data(), kWidth * destinationBytes);
        // Both SDL calls return 0 on success. After SkipWithError the loop has to be left
        // explicitly, hence the break.
        if (result != 0) {
            state.SkipWithError(SDL_GetError());
            break;
        }
        benchmark::DoNotOptimize(buffers.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    // For direct colour pairs both pointers are still null, which SDL_FreeSurface accepts. For
    // wrapped surfaces it frees the surface but not the pixels, which belong to the vectors.
    SDL_FreeSurface(source);
    SDL_FreeSurface(destination);
}
#endif

enum class AlphaFill { Zero, Full, Mixed };

// Builds a frame with alpha in the top byte: a draw of 0x12345678 gives 0x00345678 for Zero and
// 0xFF345678 for Full. Those two share the same colours, as each takes one draw a pixel. Mixed
// takes a second draw for the alpha, so its colours follow a different sequence.
std::vector<uint32_t> MakeArt(AlphaFill fill)
{
    std::mt19937 rng(7);
    std::vector<uint32_t> art(kPixels);
    for (auto& p : art) {
        const uint32_t colour = rng() & 0xFFFFFF;
        switch (fill) {
        case AlphaFill::Zero:
            p = colour;
            break;
        case AlphaFill::Full:
            p = colour | 0xFF000000;
            break;
        case AlphaFill::Mixed:
            p = colour | (rng() & 0xFF000000);
            break;
        }
    }
    return art;
}

// Holds no source format, because both blit functions always read ARGB8888 art.
struct BlitCase {
    QvPixelFormat destination;
    AlphaFill fill;
#ifdef DEEPS_HAVE_SDL2
    uint32_t sdlDestination;
#endif
};

void BlitOurs(benchmark::State& state, BlitCase c)
{
    std::vector<uint32_t> art = MakeArt(c.fill);
    QvSurface source;
    source.Init({kWidth, kHeight}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(art.data()), 0);
    // Only the destination of these buffers is used, and it starts as zeros whatever the seed.
    Buffers buffers(3);
    QvSurface destination;
    destination.Init({kWidth, kHeight}, c.destination, buffers.destination.data(), 0);
    for (auto _ : state) {
        // The destination is not cleared between iterations, so from the second frame on the art
        // is blended over the previous result. The reference does the same, which keeps the two
        // comparable.
        AlphaBlendBlit(destination, 0, 0, source, nullptr, AlphaBlitBlend);
        benchmark::DoNotOptimize(buffers.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

#ifdef DEEPS_HAVE_SDL2
void BlitReference(benchmark::State& state, BlitCase c)
{
    std::vector<uint32_t> art = MakeArt(c.fill);
    Buffers buffers(3);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(art.data(), kWidth, kHeight, 32, kWidth * 4,
                                                             SDL_PIXELFORMAT_ARGB8888);
    const int bytes = static_cast<int>(c.destination.BytesPerPixel());
    SDL_Surface* destination = SDL_CreateRGBSurfaceWithFormatFrom(
        buffers.destination.data(), kWidth, kHeight, bytes * 8, kWidth * bytes, c.sdlDestination);
    if (source == nullptr || destination == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_BLEND);
    for (auto _ : state) {
        // Null rectangles mean the whole surface, so SDL covers the full 640 x 480 frame.
        SDL_BlitSurface(source, nullptr, destination, nullptr);
        benchmark::DoNotOptimize(buffers.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    SDL_FreeSurface(source);
    SDL_FreeSurface(destination);
}
#endif

#ifdef DEEPS_HAVE_SDL2
// The comma belongs to the expansion. A table entry therefore has none before the macro:
// "PixelFormatRGB565 DEEPS_SDL(a, b)" becomes three initialisers with SDL2 and just one without
// it.
#define DEEPS_SDL(...) , __VA_ARGS__
#else
#define DEEPS_SDL(...)
#endif

// The nearest-colour map of a random palette (4 bytes an entry): 32 x 32 x
// 32 cells at 5 bits a channel over 256 entries, with its distance work area.
void InverseColourMapBuild(benchmark::State& state)
{
    Buffers buffers(5);
    std::vector<uint8_t> palette(256 * 4);
    // Repacks the palette at a stride of 4 bytes, so entry 10 fills bytes 40 to 42. Byte 43, like
    // every fourth byte, keeps the vector's 0.
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = buffers.palette[i].red;
        palette[4 * i + 1] = buffers.palette[i].green;
        palette[4 * i + 2] = buffers.palette[i].blue;
    }
    // 5 bits a channel give 32 steps, so each array has 32,768 cells. Both are allocated once
    // here, which keeps allocation out of the build time.
    std::vector<uint32_t> distances(32 * 32 * 32);
    std::vector<uint8_t> cube(32 * 32 * 32);
    for (auto _ : state) {
        benchmark::DoNotOptimize(BuildInverseColourMap(0, 256, palette.data(), 5, distances.data(), cube.data()));
        benchmark::ClobberMemory();
    }
    // Items are cells of the map here, not pixels, so this rate cannot be compared with those of
    // the conversions.
    state.SetItemsProcessed(state.iterations() * 32 * 32 * 32);
}
BENCHMARK(InverseColourMapBuild)->Name("InverseColourMap/build")->Unit(benchmark::kMicrosecond);

// The lambda runs during static initialisation, so the cases are registered before main starts the
// benchmarks. The 0 it returns only gives the constant a value.
const int kRegistered = [] {
    // SDL names its 24-bit formats by byte order in memory, so RGB888 is paired with
    // SDL_PIXELFORMAT_BGR24, which stores blue first.
    const ConversionCase conversions[] = {
        {"Convert/ARGB8888_to_RGB565", PixelFormatARGB8888,
         PixelFormatRGB565 DEEPS_SDL(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB565)},
        {"Convert/RGB888_to_RGB565", PixelFormatRGB888,
         PixelFormatRGB565 DEEPS_SDL(SDL_PIXELFORMAT_BGR24, SDL_PIXELFORMAT_RGB565)},
        {"Convert/RGB565_to_ARGB8888", PixelFormatRGB565,
         PixelFormatARGB8888 DEEPS_SDL(SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_ARGB8888)},
        {"Convert/Palette8_to_RGB565", Palettised(),
         PixelFormatRGB565 DEEPS_SDL(SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_RGB565)},
        {"Convert/Palette8_to_ARGB8888", Palettised(),
         PixelFormatARGB8888 DEEPS_SDL(SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_ARGB8888)},
        {"Convert/ARGB8888_to_Palette8", PixelFormatARGB8888,
         Palettised() DEEPS_SDL(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_INDEX8)},
    };
    for (const ConversionCase& c : conversions) {
        // The joined name is a temporary and the table is local to the lambda, but the library
        // keeps its own copy of the name and the case is captured by value.
        benchmark::RegisterBenchmark((std::string(c.name) + "/ours").c_str(), ConvertOurs, c);
#ifdef DEEPS_HAVE_SDL2
        // Only the pair that ends in palette indices gets the other suffix, so it is not read as a
        // like-for-like reference.
        const bool toPalette = c.destination.palettised != 0;
        benchmark::RegisterBenchmark((std::string(c.name) + (toPalette ? "/sdl_coarse_match" : "/reference")).c_str(),
                                     ConvertReference, c);
#endif
    }

    struct Named {
        const char* name;
        BlitCase blit;
    };
    // SDL_PIXELFORMAT_RGB888 is a 32-bit format with an unused top byte despite its name, which is
    // why it stands beside XRGB8888. Each destination is run with all three alpha fills, as a
    // blend may take shortcuts for fully clear or fully opaque pixels.
    const Named blits[] = {
        {"AlphaBlit/over_RGB565/alpha0", {PixelFormatRGB565, AlphaFill::Zero DEEPS_SDL(SDL_PIXELFORMAT_RGB565)}},
        {"AlphaBlit/over_RGB565/alpha255", {PixelFormatRGB565, AlphaFill::Full DEEPS_SDL(SDL_PIXELFORMAT_RGB565)}},
        {"AlphaBlit/over_RGB565/mixed", {PixelFormatRGB565, AlphaFill::Mixed DEEPS_SDL(SDL_PIXELFORMAT_RGB565)}},
        {"AlphaBlit/over_XRGB8888/alpha0",
         {PixelFormatXRGB8888, AlphaFill::Zero DEEPS_SDL(SDL_PIXELFORMAT_RGB888)}},
        {"AlphaBlit/over_XRGB8888/alpha255",
         {PixelFormatXRGB8888, AlphaFill::Full DEEPS_SDL(SDL_PIXELFORMAT_RGB888)}},
        {"AlphaBlit/over_XRGB8888/mixed",
         {PixelFormatXRGB8888, AlphaFill::Mixed DEEPS_SDL(SDL_PIXELFORMAT_RGB888)}},
    };
    for (const Named& b : blits) {
        benchmark::RegisterBenchmark((std::string(b.name) + "/ours").c_str(), BlitOurs, b.blit);
#ifdef DEEPS_HAVE_SDL2
        benchmark::RegisterBenchmark((std::string(b.name) + "/reference").c_str(), BlitReference, b.blit);
#endif
    }
    return 0;
}();

} // namespace
