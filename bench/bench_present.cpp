// Presenting a 1024x768 frame: the blit onto the primary, the expansion to
// 0x00RRGGBB and (on a display) the texture upload, against a plain memcpy
// of the frame's bytes. The row expansion alone is timed against SDL's own
// converter as the reference. Screen-surface blits of a 256 x 256 off-screen
// surface onto the back buffer, plain and colour-keyed, against SDL's blit
// between surfaces of the same format.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/gfx/Screen.h"
#include "library/gfx/ScreenSurface.h"
#include "platform/Display.h"

#ifdef DEEPS_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;

// Selects the back end, which must come before the screen is opened, then sets the mode and fills
// the back buffer. After true the caller has to call CloseScreen; after false no screen is left
// open, since a failed mode change closes it here.
bool OpenMode(platform::DisplayBackend backend, int32_t bits)
{
    if (!platform::SelectDisplayBackend(backend))
        return false;
    if (OpenScreen(nullptr, 1, nullptr, nullptr) != 0)
        return false;
    if (SetScreenMode(kWidth, kHeight, bits, kScreenBlitPresent, nullptr) != 0) {
        CloseScreen();
        return false;
    }
    // A frame with some content in every channel.
    uint8_t* pixels = nullptr;
    QvScreenSurface& back = GetBackBufferSurface();
    if (LockScreenSurface(back, &pixels) == 0) {
        const QvSurface& desc = back.desc;
        // The loop runs over the pitch in bytes, not over pixels, so the same code fills every
        // depth. Values wrap at 256: byte 40 of row 10 gets 280 + 30 - 256 = 54.
        for (int32_t y = 0; y < desc.height; ++y)
            for (int32_t x = 0; x < desc.pitch; ++x)
                pixels[size_t(y) * size_t(desc.pitch) + size_t(x)] = uint8_t(x * 7 + y * 3);
        UnlockScreenSurface(back);
    }
    return true;
}

void Present(benchmark::State& state, platform::DisplayBackend backend)
{
    const int32_t bits = int32_t(state.range(0));
    if (!OpenMode(backend, bits)) {
        state.SkipWithError("no display for this back end");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(PresentScreen(0));
    // Counts the bytes of the frame at its own depth, not of the expanded output: 8, 16, 24 and 32
    // bits give 1, 2, 3 and 4 bytes a pixel, so a 32-bit frame is 3,145,728 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * ((bits + 7) / 8));
    CloseScreen();
    // Goes back to the headless back end once the screen is closed, so that an SDL run does not
    // pass its choice on to later benchmarks.
    platform::SelectDisplayBackend(platform::DisplayBackend::Headless);
}

void BM_PresentHeadless(benchmark::State& state)
{
    Present(state, platform::DisplayBackend::Headless);
}
BENCHMARK(BM_PresentHeadless)->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_PresentSdl(benchmark::State& state)
{
    // An unset or empty DISPLAY skips the run before SDL is selected. A value that leads to no
    // usable display is still caught when Present opens the mode.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    Present(state, platform::DisplayBackend::Sdl);
}
BENCHMARK(BM_PresentSdl)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_FrameMemcpy(benchmark::State& state)
{
    // The same bytes-per-pixel rounding as in Present, so the two rates can be compared directly.
    const size_t bytes = size_t(kWidth) * kHeight * size_t((state.range(0) + 7) / 8);
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_FrameMemcpy)->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);

// Args: bits (16 or 32), keyed (0 or 1).
void BM_ScreenBlit_ours(benchmark::State& state)
{
    const int32_t bits = int32_t(state.range(0));
    const bool keyed = state.range(1) != 0;
    if (!OpenMode(platform::DisplayBackend::Headless, bits)) {
        state.SkipWithError("no headless screen");
        return;
    }
    {
        // The inner block ends the holder's life before CloseScreen runs below.
        OffscreenSurfaceHolder source;
        if (source.Create(QvSize{256, 256}, 0) != 0) {
            state.SkipWithError("off-screen surface");
            CloseScreen();
            return;
        }
        // Stripes of the key colour across the image when keyed.
        FillScreenSurface(source.surface, nullptr, 0xFF3366CC, 0, 0);
        for (int32_t y = 0; y < 256; y += 8) {
            // The rectangle holds edges, not a size. At y = 8 it is left 40, top 8, right 232,
            // bottom 12. The left edge stays below 64 and the right above 192, so no band is
            // empty, and half of the rows carry some key colour.
            QvRect band{(y * 5) % 64, y, 256 - (y * 3) % 64, y + 4};
            FillScreenSurface(source.surface, &band, 0xFFFF00FF, 0, 0);
        }
        // The key is set for the plain run too, so the two runs differ only in the flags passed to
        // the blit.
        source.surface.keyColour = 0xFFFF00FF;
        QvScreenSurface& back = GetBackBufferSurface();
        // The 256 x 256 image at 300, 200 ends at 556, 456, inside the back buffer, so nothing is
        // clipped.
        for (auto _ : state)
            benchmark::DoNotOptimize(BlitScreenSurface(back, 300, 200, source.surface, nullptr, keyed ? 0x11 : 0x10));
        state.SetItemsProcessed(state.iterations() * 256 * 256);
    }
    CloseScreen();
}
BENCHMARK(BM_ScreenBlit_ours)->ArgNames({"bits", "keyed"})->ArgsProduct({{16, 32}, {0, 1}})->Unit(benchmark::kMicrosecond);

#ifdef DEEPS_HAVE_SDL2
void BM_ScreenBlit_reference(benchmark::State& state)
{
    const int bits = int(state.range(0));
    const bool keyed = state.range(1) != 0;
    // SDL's RGB888 takes 32 bits a pixel with the top byte unused, so it fits the 32-bit case.
    const uint32_t format = bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, bits, format);
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, bits, format);
    if (dst == nullptr || src == nullptr) {
        state.SkipWithError("SDL surface");
        return;
    }
    const uint32_t key = SDL_MapRGB(src->format, 255, 0, 255);
    SDL_FillRect(src, nullptr, SDL_MapRGB(src->format, 0x33, 0x66, 0xCC));
    for (int y = 0; y < 256; y += 8) {
        // SDL wants a width and height, so the left edge is subtracted as well: at y = 8 the width
        // is 256 - 24 - 40 = 192, the same band as in the other benchmark.
        SDL_Rect band{(y * 5) % 64, y, 256 - (y * 3) % 64 - (y * 5) % 64, 4};
        SDL_FillRect(src, &band, key);
    }
    if (keyed)
        SDL_SetColorKey(src, SDL_TRUE, key);
    // Keeps the blit a plain copy without blending; a colour key, if set, still applies.
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    for (auto _ : state) {
        // SDL_BlitSurface writes the clipped rectangle back into its destination argument, so it
        // is made afresh each round.
        SDL_Rect at{300, 200, 256, 256};
        benchmark::DoNotOptimize(SDL_BlitSurface(src, nullptr, dst, &at));
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}
BENCHMARK(BM_ScreenBlit_reference)
    ->ArgNames({"bits", "keyed"})
    ->ArgsProduct({{16, 32}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
#endif

// The 16-bit frame expanded to 0x00RRGGBB row by row.
void BM_Expand565(benchmark::State& state, bool reference)
{
    std::vector<uint16_t> frame(size_t(kWidth) * kHeight);
    // The multiplier scatters the 16-bit values over the frame so that neighbouring pixels differ:
    // pixel 0 is 0 and pixel 1 is 28403.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint16_t(i * 2654435761u >> 7);
    std::vector<uint32_t> out(frame.size());
    const platform::DisplayPixelFormat format = platform::DisplayFormatForDepth(16);
    for (auto _ : state) {
        // Tested once a frame, which costs nothing noticeable beside 786,432 pixels.
        if (reference) {
#ifdef DEEPS_HAVE_SDL2
            // SDL takes both pitches in bytes, 2048 for the source and 4096 for the output, and
            // converts the whole frame in one call.
            SDL_ConvertPixels(kWidth, kHeight, SDL_PIXELFORMAT_RGB565, frame.data(), kWidth * 2,
                              SDL_PIXELFORMAT_RGB888, out.data(), kWidth * 4);
#else
            state.SkipWithError("no SDL2");
            return;
#endif
        } else {
            // The row offsets count pixels, as both pointers are typed; the cast to bytes comes
            // after the addition.
            for (int32_t y = 0; y < kHeight; ++y)
                platform::ExpandRowToXrgb(reinterpret_cast<const uint8_t*>(frame.data() + size_t(y) * kWidth), format,
                                          nullptr, kWidth, out.data() + size_t(y) * kWidth);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Only the two source bytes of each pixel are counted, for both variants.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 2);
}
BENCHMARK_CAPTURE(BM_Expand565, ours, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Expand565, reference, true)->Unit(benchmark::kMicrosecond);

} // namespace
