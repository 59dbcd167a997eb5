// The front end's art work at entry. GlowApply/r is one glow of radius r
// over a 420 x 90 ARGB label strip holding text-like strokes (about a fifth
// of the pixels opaque): grow, blur with the radius's kernel, into a second
// strip of the same size. The goal for radius 3 is under 2 ms.
//
// No reference library does this pair of steps (a square maximum, then an
// integer-weighted convolution with the window clipped at the edges), so
// only ours is timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frontend/Glow.h"

namespace {

constexpr int32_t kArtStripWidth = 420;
constexpr int32_t kArtStripHeight = 90;

// Letters 40 pixels tall between rows 25 and 65: vertical strokes every 14
// pixels, horizontal bars every 10 rows, with anti-aliased edges.
std::vector<uint32_t> MakeArtTextStrip()
{
    std::vector<uint32_t> pixels(static_cast<size_t>(kArtStripWidth * kArtStripHeight), 0x00FFFFFFu);
    for (int32_t y = 25; y < 65; ++y) {
        for (int32_t x = 10; x < kArtStripWidth - 10; ++x) {
            const int32_t column = x % 14;
            uint32_t alpha = 0;
            if (column == 3 || column == 4)
                alpha = 255;
            else if (column == 2 || column == 5)
                alpha = 96;
            else if ((y - 25) % 10 < 2 && column > 4 && column < 11)
                alpha = 255;
            pixels[static_cast<size_t>(y * kArtStripWidth + x)] = alpha << 24 | 0xFFFFFFu;
        }
    }
    return pixels;
}

void GlowApply(benchmark::State& state)
{
    std::vector<uint32_t> sourcePixels = MakeArtTextStrip();
    std::vector<uint32_t> destinationPixels(sourcePixels.size());
    QvSurface source;
    QvSurface destination;
    source.Init(QvSize{kArtStripWidth, kArtStripHeight}, PixelFormatARGB8888,
                reinterpret_cast<uint8_t*>(sourcePixels.data()), 0);
    destination.Init(QvSize{kArtStripWidth, kArtStripHeight}, PixelFormatARGB8888,
                     reinterpret_cast<uint8_t*>(destinationPixels.data()), 0);
    const QvColour colour{0xFFF0C040u, 0};
    const auto radius = static_cast<int32_t>(state.range(0));
    CGlow glow;
    for (auto _ : state) {
        int32_t result = 0;
        glow.Apply(&result, &destination, &source, radius, colour);
        if (result != 0) {
            state.SkipWithError("the glow failed");
            break;
        }
        benchmark::DoNotOptimize(destinationPixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kArtStripWidth * kArtStripHeight);
}
BENCHMARK(GlowApply)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

} // namespace
