// Presenting a 1024x768 frame: the blit onto the primary, the expansion to
// 0x00RRGGBB and (on a display) the texture upload, against a plain memcpy
// of the frame's bytes. The row expansion alone is timed against SDL's own
// converter as the reference.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/gfx/Screen.h"
#include "platform/Display.h"

#ifdef DEEPS_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;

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
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * ((bits + 7) / 8));
    CloseScreen();
    platform::SelectDisplayBackend(platform::DisplayBackend::Headless);
}

void BM_PresentHeadless(benchmark::State& state)
{
    Present(state, platform::DisplayBackend::Headless);
}
BENCHMARK(BM_PresentHeadless)->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_PresentSdl(benchmark::State& state)
{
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
    const size_t bytes = size_t(kWidth) * kHeight * size_t((state.range(0) + 7) / 8);
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_FrameMemcpy)->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);

// The 16-bit frame expanded to 0x00RRGGBB row by row.
void BM_Expand565(benchmark::State& state, bool reference)
{
    std::vector<uint16_t> frame(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint16_t(i * 2654435761u >> 7);
    std::vector<uint32_t> out(frame.size());
    const platform::DisplayPixelFormat format = platform::DisplayFormatForDepth(16);
    for (auto _ : state) {
        if (reference) {
#ifdef DEEPS_HAVE_SDL2
            SDL_ConvertPixels(kWidth, kHeight, SDL_PIXELFORMAT_RGB565, frame.data(), kWidth * 2,
                              SDL_PIXELFORMAT_RGB888, out.data(), kWidth * 4);
#else
            state.SkipWithError("no SDL2");
            return;
#endif
        } else {
            for (int32_t y = 0; y < kHeight; ++y)
                platform::ExpandRowToXrgb(reinterpret_cast<const uint8_t*>(frame.data() + size_t(y) * kWidth), format,
                                          nullptr, kWidth, out.data() + size_t(y) * kWidth);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 2);
}
BENCHMARK_CAPTURE(BM_Expand565, ours, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Expand565, reference, true)->Unit(benchmark::kMicrosecond);

} // namespace
