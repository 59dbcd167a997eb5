// Drawing throughput: fills, lines and run-coded sprites per second at 16
// and 32 bits (plain, clipped, mirrored, in one colour), blended fills and
// sprites through the translucent routines, and the 8-bit blended and
// scaled sprite paths. Sprites are timed against SDL's RLE colour-key blit
// of the same sprite in the target's format (".../reference"): the same
// pixels land in the same places.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "fixtures/RleSpriteWriter.h"
#include "library/gfx/Draw.h"
#include "library/gfx/DrawRoutines.h"
#include "library/gfx/RleSprite.h"
#include "library/gfx/RleSpriteScaled.h"
#include "library/gfx/Screen.h"
#include "library/gfx/TranslucentDraw.h"

#if defined(DEEPS_HAVE_SDL2)
#include <SDL.h>
#endif

namespace {

// Measures drawing routines on a 640 x 480 surface in memory. The initialiser of g_registered
// registers the cases, binding pixel depth, position and flags to a few shared functions. These
// reach the drawing code in three ways: through the current draw surface, which is set before the
// loop and cleared after it; through the blend tables, which take surface and clip as arguments;
// and through the shared SpriteDrawState for 8 bits. The sprite cases share one sprite, while each
// run gets a Target of its own.
constexpr int kScreenW = 640, kScreenH = 480, kSpriteSize = 64;

// A pixel buffer and a surface that points into it, so the vector must not be resized once the
// constructor has run. At 32 bits the buffer takes 640 * 480 * 4 = 1,228,800 bytes.
struct Target {
    std::vector<uint8_t> pixels;
    QvSurface surface;
    explicit Target(const QvPixelFormat& f)
        : pixels(static_cast<size_t>(kScreenW) * kScreenH * f.BytesPerPixel())
    {
        surface.Init(QvSize{kScreenW, kScreenH}, f, pixels.data(), 0);
    }
};

// A 64 x 64 sprite, about a third transparent in runs, and its pixels.
struct Sprite {
    // One entry per pixel, either a palette index from 1 to 254 or fixtures::kTransparent.
    // SpriteReference reads these to build its own copy of the picture.
    std::vector<int> pixels;
    std::vector<uint8_t> rows;
    QvRleSprite sprite;
    Sprite()
    {
        // The C++ standard fixes the output of mt19937 for a given seed, and plain remainders are
        // used instead of library distributions, so the sprite is the same on every platform.
        std::mt19937 rng(5);
        pixels.resize(kSpriteSize * kSpriteSize);
        for (int y = 0; y < kSpriteSize; ++y)
            for (int x = 0; x < kSpriteSize;) {
                // Each run is 1 to 12 pixels long and wholly clear or wholly opaque. The inner
                // loop advances x for the outer one, which has no step of its own, and cuts a run
                // at the row's end: a run of 12 begun at x = 60 stops after 4 pixels.
                const int n = 1 + static_cast<int>(rng() % 12);
                const bool clear = rng() % 3 == 0;
                for (int i = 0; i < n && x < kSpriteSize; ++i, ++x)
                    pixels[y * kSpriteSize + x] = clear ? fixtures::kTransparent : 1 + static_cast<int>(rng() % 254);
            }
        rows = fixtures::WriteRleSprite(kSpriteSize, kSpriteSize, pixels);
        MakeRleSprite(sprite, rows.data(), rows.size(), kSpriteSize, kSpriteSize);
    }
};

const Sprite& TheSprite()
{
    // Built at the first call and shared from then on. The benchmarks call this before their timed
    // loops, so the building is not measured.
    static const Sprite s;
    return s;
}

void SetPalette()
{
    // Green wraps at 256: index 100 becomes red 100, green 300 - 256 = 44 and blue 155.
    // SpriteReference works out its colours with the same formula; change both together, or the
    // two sprites no longer match.
    QvPaletteEntry entries[256];
    for (int i = 0; i < 256; ++i)
        entries[i] = QvPaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i), 0};
    SetPaletteEntries(entries, 0, 256);
}

const QvPixelFormat& FormatFor(int bits)
{
    return bits == 16 ? PixelFormatRGB565 : PixelFormatARGB8888;
}

void Fill(benchmark::State& state, int bits)
{
    Target t(FormatFor(bits));
    SetDrawSurfaceWithModes(&t.surface, 0, nullptr, nullptr);
    // BlendedFill uses the same rectangle, so the two fills can be compared.
    const QvRect r{20, 20, 220, 170};
    for (auto _ : state)
        FillRect(&r, 0xFF336699, 3);
    state.SetItemsProcessed(state.iterations());
    // The draw surface is a member of the local Target, so the library must let go of it before
    // this function returns. The other functions that set a draw surface end in the same way.
    SetDrawSurface(nullptr);
}

void BlendedFill(benchmark::State& state, int bits)
{
    Target t(FormatFor(bits));
    BlendDrawRoutineTable& table = bits == 16 ? BlendDrawRoutines16Bit() : BlendDrawRoutines32Bit();
    const QvRect r{20, 20, 220, 170}, clip{0, 0, kScreenW, kScreenH};
    // The colour of the plain fill with a top byte of 0x80, about half of 255.
    PixelColour c{0x80336699};
    for (auto _ : state)
        table.FillRect(t.surface, clip, 0x08, &r, &c);
    state.SetItemsProcessed(state.iterations());
}

void Lines(benchmark::State& state, int bits)
{
    Target t(FormatFor(bits));
    SetDrawSurfaceWithModes(&t.surface, 0, nullptr, nullptr);
    std::mt19937 rng(1);
    std::vector<int> coords(4096);
    for (size_t i = 0; i < coords.size(); i += 2) {
        // Points lie from -100 to 739 across and from -100 to 579 down, so some lines start or end
        // off the surface and have to be clipped.
        coords[i] = static_cast<int>(rng() % (kScreenW + 200)) - 100;
        coords[i + 1] = static_cast<int>(rng() % (kScreenH + 200)) - 100;
    }
    size_t i = 0;
    for (auto _ : state) {
        DrawLine(coords[i], coords[i + 1], coords[i + 2], coords[i + 3], 0xFFFFFFFF, 1);
        // Steps through the list four values at a time. From i = 4088 the next value is 4092 %
        // 4092 = 0, so the highest index read is 4091 and the 1023 lines then repeat.
        i = (i + 4) % (coords.size() - 4);
    }
    state.SetItemsProcessed(state.iterations());
    SetDrawSurface(nullptr);
}

// Sprite positions: wholly inside, or cut by the left edge.
constexpr int kInsideX = 100, kClippedX = -20;

// Draws the shared sprite through the current draw surface. The flags are given with the surface
// and not with each draw call. With kClippedX = -20 the left 20 of the 64 columns fall outside,
// leaving 44.
void SpriteOurs(benchmark::State& state, int bits, int x, uint32_t flags)
{
    SetPalette();
    Target t(FormatFor(bits));
    SetDrawSurfaceWithModes(&t.surface, flags, nullptr, nullptr);
    const QvRleSprite& s = TheSprite().sprite;
    for (auto _ : state)
        DrawSpriteThroughTable(x, 50, &s);
    state.SetItemsProcessed(state.iterations());
    SetDrawSurface(nullptr);
}

// The sprite's shape in one colour through the routine table.
void SpriteSolid(benchmark::State& state, int bits)
{
    Target t(FormatFor(bits));
    SetDrawSurfaceWithModes(&t.surface, 0, nullptr, nullptr);
    const QvRleSprite& s = TheSprite().sprite;
    for (auto _ : state)
        DrawSpriteSolidThroughTable(kInsideX, 50, &s, 0xFF336699, 3);
    state.SetItemsProcessed(state.iterations());
    SetDrawSurface(nullptr);
}

// The translucent routines: the sprite through a pixel table, and its shape
// blended in a half-transparent colour.
void SpriteTranslucent(benchmark::State& state, int bits, bool solid)
{
    Target t(FormatFor(bits));
    BlendDrawRoutineTable& table = bits == 16 ? BlendDrawRoutines16Bit() : BlendDrawRoutines32Bit();
    const QvRect clip{0, 0, kScreenW, kScreenH};
    // A table of 256 different pixel values: the multiplier is odd, so no two products agree
    // modulo 2^32, and i + 1 keeps entry 0 from being zero.
    uint32_t pixels[256];
    for (uint32_t i = 0; i < 256; ++i)
        pixels[i] = 0x9E3779B9u * (i + 1);
    PixelColour colour{0x80336699};
    const QvRleSprite& s = TheSprite().sprite;
    for (auto _ : state) {
        if (solid)
            table.DrawSpriteSolid(t.surface, clip, 0x08, kInsideX, 50, &s, &colour);
        else
            table.DrawSprite(t.surface, clip, 0, pixels, kInsideX, 50, &s);
    }
    state.SetItemsProcessed(state.iterations());
}

void Sprite8(benchmark::State& state, uint32_t flags, bool scaled)
{
    Target t(QvPixelFormat{0, 0, 0, 0, 8, 1});
    // One entry for each pair of 8-bit values, holding their average: the pair 200 and 100 is
    // entry 200 * 256 + 100 = 51300 and gives 150. The average is the same either way round, so it
    // does not matter which byte is the sprite's.
    std::vector<uint8_t> blend(65536);
    for (int i = 0; i < 65536; ++i)
        blend[i] = static_cast<uint8_t>(((i >> 8) + (i & 0xFF)) / 2);
    // This state is shared by all users of the 8-bit routines, so surface, clip, flags and blend
    // table are set afresh on each run instead of relying on what an earlier one left.
    SpriteDrawState& d = GetSpriteDrawState();
    d.pitch = t.surface.pitch;
    d.destinationBase = t.surface.data;
    d.clipLeft = 0;
    d.clipTop = 0;
    d.clipWidth = kScreenW;
    d.clipHeight = kScreenH;
    d.drawFlags = flags;
    d.blendTable = blend.data();
    const QvRleSprite& s = TheSprite().sprite;
    // The tables carry the position and the growth from 64 to 96 pixels, which is why the scaled
    // draw passes 0, 0. They are built once, outside the timed loop.
    if (scaled)
        BuildSpriteScaleTables(100, 50, kSpriteSize, kSpriteSize, 96, 96);
    for (auto _ : state) {
        if (scaled)
            DrawRleSpriteScaled(0, 0, &s);
        else
            DrawRleSprite(kInsideX, 50, &s);
    }
    state.SetItemsProcessed(state.iterations());
}

#if defined(DEEPS_HAVE_SDL2)
void SpriteReference(benchmark::State& state, int bits, int x, uint32_t flags)
{
    if (flags != 0) {
        state.SkipWithError("SDL has no mirrored blit");
        return;
    }
    const uint32_t format = bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_ARGB8888;
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kScreenW, kScreenH, bits, format);
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kSpriteSize, kSpriteSize, bits, format);
    if (dst == nullptr || src == nullptr) {
        state.SkipWithError("SDL surface");
        return;
    }
    // The same sprite in the target's format, transparent pixels in a key colour.
    const uint32_t key = SDL_MapRGB(src->format, 255, 0, 255);
    SDL_LockSurface(src);
    for (int y = 0; y < kSpriteSize; ++y)
        for (int xx = 0; xx < kSpriteSize; ++xx) {
            // No opaque pixel can match the key colour. The key has full red and full blue, but
            // red is v and blue is 255 - v; even in 5 bits, full red needs v of 248 or more and
            // full blue needs v of 7 or less.
            const int v = TheSprite().pixels[y * kSpriteSize + xx];
            const uint32_t p = v == fixtures::kTransparent
                                   ? key
                                   : SDL_MapRGB(src->format, static_cast<uint8_t>(v), static_cast<uint8_t>(v * 3),
                                                static_cast<uint8_t>(255 - v));
            // Rows are stepped by the surface's pitch, as SDL may pad them beyond width times
            // pixel size.
            uint8_t* at = static_cast<uint8_t*>(src->pixels) + y * src->pitch + xx * (bits / 8);
            if (bits == 16)
                *reinterpret_cast<uint16_t*>(at) = static_cast<uint16_t>(p);
            else
                *reinterpret_cast<uint32_t*>(at) = p;
        }
    SDL_UnlockSurface(src);
    // Set only after the pixels are written. SDL encodes the runs at the first blit, so that cost
    // falls into the timed loop and is spread over its iterations.
    SDL_SetColorKey(src, SDL_TRUE | SDL_RLEACCEL, key);
    // SDL turns blending on by default for surfaces with an alpha channel, which would time a
    // blend instead of a keyed copy.
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    for (auto _ : state) {
        // Made anew for each blit because SDL writes the clipped rectangle back: x = -20 would
        // come back as x = 0 with width 44, and the next blit would no longer be clipped.
        SDL_Rect at{x, 50, kSpriteSize, kSpriteSize};
        SDL_BlitSurface(src, nullptr, dst, &at);
    }
    state.SetItemsProcessed(state.iterations());
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}
#endif

// Initialising this constant registers the benchmarks before main runs. The lambdas run much
// later, so they capture bits and c by value; references to the loop variables would be dangling
// by then.
const bool g_registered = [] {
    for (int bits : {16, 32}) {
        const std::string b = std::to_string(bits);
        benchmark::RegisterBenchmark(("Fill/" + b).c_str(), [bits](benchmark::State& s) { Fill(s, bits); });
        benchmark::RegisterBenchmark(("FillBlended/" + b).c_str(), [bits](benchmark::State& s) { BlendedFill(s, bits); });
        benchmark::RegisterBenchmark(("Line/" + b).c_str(), [bits](benchmark::State& s) { Lines(s, bits); });
        struct Case {
            const char* name;
            int x;
            uint32_t flags;
        };
        for (const Case c : {Case{"inside", kInsideX, 0u}, Case{"clipped", kClippedX, 0u}, Case{"flipped", kInsideX, 3u}}) {
            // Gives names such as Sprite/clipped/16/ours, with the SDL counterpart beside it under
            // /reference for the cases without flags.
            const std::string base = std::string("Sprite/") + c.name + "/" + b;
            benchmark::RegisterBenchmark((base + "/ours").c_str(),
                                         [bits, c](benchmark::State& s) { SpriteOurs(s, bits, c.x, c.flags); });
#if defined(DEEPS_HAVE_SDL2)
            if (c.flags == 0)
                benchmark::RegisterBenchmark((base + "/reference").c_str(),
                                             [bits, c](benchmark::State& s) { SpriteReference(s, bits, c.x, c.flags); });
#endif
        }
    }
    for (int bits : {16, 32}) {
        const std::string b = std::to_string(bits);
        benchmark::RegisterBenchmark(("SpriteSolid/" + b).c_str(), [bits](benchmark::State& s) { SpriteSolid(s, bits); });
        benchmark::RegisterBenchmark(("SpriteTranslucent/pixels/" + b).c_str(),
                                     [bits](benchmark::State& s) { SpriteTranslucent(s, bits, false); });
        benchmark::RegisterBenchmark(("SpriteTranslucent/blended_colour/" + b).c_str(),
                                     [bits](benchmark::State& s) { SpriteTranslucent(s, bits, true); });
    }
    benchmark::RegisterBenchmark("Sprite8/plain", [](benchmark::State& s) { Sprite8(s, 0, false); });
    benchmark::RegisterBenchmark("Sprite8/flipped", [](benchmark::State& s) { Sprite8(s, 3, false); });
    benchmark::RegisterBenchmark("Sprite8/blended", [](benchmark::State& s) { Sprite8(s, 0x08, false); });
    benchmark::RegisterBenchmark("Sprite8/scaled", [](benchmark::State& s) { Sprite8(s, 0, true); });
    return true;
}();

} // namespace
