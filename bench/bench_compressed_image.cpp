// The compressed image codec against libjpeg-turbo on the same pixels.
//
// Our data is the YUV variant, with and without the alpha plane, of a
// 128 x 128 texture and a 512 x 512 picture (smooth gradients, a little
// noise, an alpha ramp). ".../ours" decodes it into ARGB8888 or RGB565;
// ".../reference" decodes a 4:4:4 JPEG of the same pixels into BGRA, at the
// quality whose size comes nearest ours (within 10%; the counter "size"
// gives the JPEG's size over ours). libjpeg-turbo has no 565 output, so the
// 565 pair is timed against the same BGRA decode; a JPEG has no alpha plane,
// so against the alpha variant it codes three planes in the bytes we spend
// on four. Encoding is timed likewise: ours from ARGB8888, the reference
// from BGRA at that quality into a buffer of its worst-case size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "library/image/CompressedImage.h"

#ifdef DEEPS_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

std::vector<uint32_t> MakePixels(int width, int height)
{
    std::mt19937 random{uint32_t(width)};
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int noise = int(random() % 7) - 3;
            const double wave = 40 * std::sin(x * 0.11) * std::cos(y * 0.07);
            const int r = std::clamp(int(x * 200 / width + wave) + noise, 0, 255);
            const int g = std::clamp(int(y * 220 / height - wave) + noise, 0, 255);
            const int b = std::clamp(int(128 + wave) + noise, 0, 255);
            const int a = (x * 255) / width;
            pixels[size_t(y) * width + x] = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        }
    return pixels;
}

std::vector<uint8_t> EncodeOurs(const std::vector<uint32_t>& pixels, int width, int height, uint32_t flags)
{
    std::vector<uint8_t> out(CompressedImageMaxSize(width, height, flags));
    out.resize(EncodeCompressedImage(reinterpret_cast<const uint8_t*>(pixels.data()), out.data(), out.size(), width,
                                     height, width * 4, 0, flags));
    return out;
}

void DecodeOurs(benchmark::State& state, int width, uint32_t flags, bool to565)
{
    const int height = width;
    const std::vector<uint8_t> data = EncodeOurs(MakePixels(width, height), width, height, flags);
    if (to565)
        SetupCompressedImageColourTables(0xF800, 0x07E0, 0x001F, 0);
    else
        SetupCompressedImageColourTables(0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    const int pixelBytes = to565 ? 2 : 4;
    std::vector<uint8_t> out(size_t(width) * height * pixelBytes);
    for (auto _ : state) {
        DecodeCompressedImage(data.data(), data.size(), out.data(), width * pixelBytes, width, height);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
    state.counters["bytes"] = double(data.size());
}

void EncodeOursBench(benchmark::State& state, int width, uint32_t flags)
{
    const std::vector<uint32_t> pixels = MakePixels(width, width);
    std::vector<uint8_t> out(CompressedImageMaxSize(width, width, flags));
    for (auto _ : state) {
        const size_t size = EncodeCompressedImage(reinterpret_cast<const uint8_t*>(pixels.data()), out.data(),
                                                  out.size(), width, width, width * 4, 0, flags);
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * width * width);
}

#ifdef DEEPS_HAVE_TURBOJPEG
// The 4:4:4 JPEG of the pixels whose size is nearest target, and its quality.
std::vector<uint8_t> MatchingJpeg(const std::vector<uint32_t>& pixels, int width, int height, size_t target,
                                  int& quality)
{
    tjhandle handle = tjInitCompress();
    std::vector<uint8_t> best;
    double bestDistance = 1e30;
    std::vector<uint8_t> buffer(tjBufSize(width, height, TJSAMP_444));
    for (int q = 1; q <= 100; ++q) {
        unsigned char* out = buffer.data();
        unsigned long size = buffer.size();
        if (tjCompress2(handle, reinterpret_cast<const unsigned char*>(pixels.data()), width, width * 4, height,
                        TJPF_BGRA, &out, &size, TJSAMP_444, q, TJFLAG_NOREALLOC) != 0)
            continue;
        const double distance = std::fabs(double(size) - double(target));
        if (distance < bestDistance) {
            bestDistance = distance;
            best.assign(buffer.begin(), buffer.begin() + long(size));
            quality = q;
        }
    }
    tjDestroy(handle);
    return best;
}

void DecodeReference(benchmark::State& state, int width, uint32_t flags)
{
    const int height = width;
    const std::vector<uint32_t> pixels = MakePixels(width, height);
    const size_t ours = EncodeOurs(pixels, width, height, flags).size();
    int quality = 0;
    const std::vector<uint8_t> jpeg = MatchingJpeg(pixels, width, height, ours, quality);
    tjhandle handle = tjInitDecompress();
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (auto _ : state) {
        tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), width, width * 4, height, TJPF_BGRA, 0);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(handle);
    state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
    state.counters["size"] = double(jpeg.size()) / double(ours);
    state.counters["quality"] = quality;
    if (std::fabs(double(jpeg.size()) / double(ours) - 1.0) > 0.10)
        state.SkipWithError("no JPEG quality gives a size within 10% of ours");
}

void EncodeReference(benchmark::State& state, int width, uint32_t flags)
{
    const std::vector<uint32_t> pixels = MakePixels(width, width);
    const size_t ours = EncodeOurs(pixels, width, width, flags).size();
    int quality = 0;
    const std::vector<uint8_t> jpeg = MatchingJpeg(pixels, width, width, ours, quality);
    tjhandle handle = tjInitCompress();
    std::vector<uint8_t> buffer(tjBufSize(width, width, TJSAMP_444));
    for (auto _ : state) {
        unsigned char* out = buffer.data();
        unsigned long size = buffer.size();
        tjCompress2(handle, reinterpret_cast<const unsigned char*>(pixels.data()), width, width * 4, width, TJPF_BGRA,
                    &out, &size, TJSAMP_444, quality, TJFLAG_NOREALLOC);
        benchmark::DoNotOptimize(size);
    }
    tjDestroy(handle);
    state.SetItemsProcessed(int64_t(state.iterations()) * width * width);
    state.counters["size"] = double(jpeg.size()) / double(ours);
}
#endif

int Register()
{
    struct Variant {
        const char* name;
        uint32_t flags;
    } variants[] = {{"YUV", kEncodeYuv}, {"YUV_alpha", kEncodeYuv | kEncodeAlpha}};
    for (int width : {128, 512}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(width);
        for (const Variant& v : variants) {
            for (bool to565 : {false, true}) {
                const std::string base =
                    std::string("CompressedImage/Decode/") + v.name + (to565 ? "/565/" : "/8888/") + size;
                benchmark::RegisterBenchmark((base + "/ours").c_str(), DecodeOurs, width, v.flags, to565)
                    ->Unit(benchmark::kMicrosecond);
#ifdef DEEPS_HAVE_TURBOJPEG
                benchmark::RegisterBenchmark((base + "/reference").c_str(), DecodeReference, width, v.flags)
                    ->Unit(benchmark::kMicrosecond);
#endif
            }
            const std::string base = std::string("CompressedImage/Encode/") + v.name + "/" + size;
            benchmark::RegisterBenchmark((base + "/ours").c_str(), EncodeOursBench, width, v.flags)
                ->Unit(benchmark::kMicrosecond);
#ifdef DEEPS_HAVE_TURBOJPEG
            benchmark::RegisterBenchmark((base + "/reference").c_str(), EncodeReference, width, v.flags)
                ->Unit(benchmark::kMicrosecond);
#endif
        }
    }
    return 0;
}
const int g_registered = Register();

} // namespace
