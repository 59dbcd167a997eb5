// Textures: converting a 2-D image into a texture image
// (ConvertImageToTexture/.../ours against SDL_ConvertPixels/.../reference on
// the same 128 x 128 source and destination formats), placing a frame's 300
// levels of 16 to 128 texels in the page sets (a steady frame whose levels
// are all placed, and a frame that refills every page, decoding the
// compressed levels from the texture cache), and box-resampling a 128 x 128
// image into its mip chain.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include "engine/EngineDevice.h"
#include "engine/EngineHeap.h"
#include "engine/EngineSurface.h"
#include "engine/EngineTexture.h"
#include "engine/TexturePage.h"
#include "fixtures/TempDir.h"
#include "fixtures/TextureCacheWriter.h"

namespace {

// Source, target and mip chain sizes all follow from this side.
constexpr int kSide = 128;

// Each case names one pair of formats twice, in the library's terms and in SDL's. Both must
// describe the same bytes in memory, or the two converters do different work. The destination must
// have 16 bits, since both benchmarks give the target 2 bytes a texel.
struct ConvertCase {
    const char* name;
    uint32_t sourceBits;
    QvPixelFormat source;
    QvPixelFormat destination;
    uint32_t sdlSource;
    uint32_t sdlDestination;
};

// The registrations at the end pick cases by position, so a new case belongs at the end of the
// table.
const ConvertCase kConvertCases[] = {
    {"8888_to_4444", 32, PixelFormatARGB8888, PixelFormatARGB4444, SDL_PIXELFORMAT_ARGB8888,
     SDL_PIXELFORMAT_ARGB4444},
    {"8888_to_565", 32, PixelFormatARGB8888, PixelFormatRGB565, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB565},
    // The 24-bit source lies blue, green, red in memory: SDL's BGR24.
    {"888_to_4444", 24, PixelFormatRGB888, PixelFormatARGB4444, SDL_PIXELFORMAT_BGR24, SDL_PIXELFORMAT_ARGB4444},
    {"888_to_565", 24, PixelFormatRGB888, PixelFormatRGB565, SDL_PIXELFORMAT_BGR24, SDL_PIXELFORMAT_RGB565},
};

std::vector<uint8_t> Noise(size_t bytes)
{
    std::vector<uint8_t> out(bytes);
    // The fixed seed gives both converters identical input on every run; the first byte is 70.
    uint32_t seed = 99;
    for (uint8_t& b : out) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the high bits of this generator vary best.
        b = uint8_t(seed >> 24);
    }
    return out;
}

void BM_ConvertOurs(benchmark::State& state, const ConvertCase& c)
{
    // Rows are packed without padding: 128 * 4 = 512 bytes for a 32-bit source and 128 * 3 = 384
    // for a 24-bit one.
    const int32_t sourcePitch = kSide * int32_t(c.sourceBits / 8);
    std::vector<uint8_t> source = Noise(size_t(sourcePitch) * kSide);
    std::vector<uint8_t> target(size_t(kSide) * kSide * 2);
    QvSurface s, d;
    // The surfaces only describe the two vectors, which must outlive them.
    s.Init({kSide, kSide}, c.source, source.data(), sourcePitch);
    d.Init({kSide, kSide}, c.destination, target.data(), kSide * 2);
    for (auto _ : state) {
        // The destination comes first here, while SDL_ConvertPixels takes the source first.
        ConvertImageToTexture(d, s);
        benchmark::DoNotOptimize(target.data());
    }
    // Items are texels, 16,384 an iteration, so the rates can be set beside the reference's.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void BM_ConvertReference(benchmark::State& state, const ConvertCase& c)
{
    const int32_t sourcePitch = kSide * int32_t(c.sourceBits / 8);
    std::vector<uint8_t> source = Noise(size_t(sourcePitch) * kSide);
    std::vector<uint8_t> target(size_t(kSide) * kSide * 2);
    for (auto _ : state) {
        // Buffers, pitches and sizes repeat those of BM_ConvertOurs; change both together.
        SDL_ConvertPixels(kSide, kSide, c.sdlSource, source.data(), sourcePitch, c.sdlDestination, target.data(),
                          kSide * 2);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// A device keeping its textures in memory (the default surfaces).
class MemoryDevice : public platform::Device3D {
public:
    // The caps structure is left as the caller prepared it, and the other overrides drop their
    // arguments, so the timings hold no driver work.
    void GetCaps(platform::Device3DCaps&) override {}
    void SetRenderState(uint32_t, uint32_t) override {}
    void SetTextureStageState(uint32_t, uint32_t, uint32_t) override {}
    void SetTexture(uint32_t, platform::Device3DTexture) override {}
    void SetViewport(int32_t, int32_t, int32_t, int32_t, float, float) override {}
    void DrawIndexedPrimitive(uint32_t, uint32_t, const void*, uint32_t, const uint16_t*, uint32_t, uint32_t) override
    {
    }
};

// 300 file levels from a texture cache, sizes cycling from 16 x 16 to
// 128 x 128.
struct PlacementWorld {
    // The folder and device are members so that they are still there when the destructor body
    // closes the texture system.
    fixtures::TempDir dir;
    MemoryDevice device;
    std::vector<CTextureLevel*> levels;

    // The order matters: the cache is written before its folder is set, and the heap, folder and
    // device are ready before the texture system opens. Only then can textures be requested.
    explicit PlacementWorld(bool software)
    {
        static const int sizes[7][2] = {{16, 16}, {32, 16}, {32, 32}, {64, 32}, {64, 64}, {128, 64}, {128, 128}};
        fixtures::TextureCacheWriter writer;
        // Each size is compressed once and shared by its levels. Level i has size i % 7, so the
        // six smaller sizes get 43 levels each and 128 x 128 gets 42.
        std::vector<uint8_t> images[7];
        for (int k = 0; k < 7; ++k)
            images[k] = fixtures::TextureCacheWriter::Compress(
                fixtures::PatternPicture("bench" + std::to_string(k), uint32_t(sizes[k][0]), uint32_t(sizes[k][1])),
                uint32_t(sizes[k][0]), uint32_t(sizes[k][1]));
        for (int i = 0; i < 300; ++i)
            writer.Add("L" + std::to_string(i) + "MM0", uint32_t(sizes[i % 7][0]), uint32_t(sizes[i % 7][1]),
                       images[i % 7]);
        writer.Write(dir.Path());
        EngineHeapInit(128u * 1024u * 1024u);
        std::string folder = dir.Path();
        // The folder is passed on without the closing separator of the path.
        folder.pop_back();
        SetTextureCacheFolder(folder.c_str());
        GetEngineDeviceState().Device = software ? nullptr : &device;
        OpenTextureSystem(software ? nullptr : &device, 1, software ? kEngineFlagSoftware : 0, 0);
        for (int i = 0; i < 300; ++i) {
            const std::string name = "L" + std::to_string(i);
            CTextureRequest r;
            // The request uses the bare name, such as L0, while the cache entry written above is
            // L0MM0, with the level suffix.
            r.InitSingle(name.c_str(), name.c_str(), 0, 1.0f, 0);
            CEngineTexture* t = GetEngineTexture(FindOrCreateTexture(r, 1));
            // These pointers belong to the texture system and are good only until it closes.
            levels.push_back(t->Slots[0]);
        }
    }
    ~PlacementWorld()
    {
        // Teardown reverses the set-up: the texture system closes while its device and heap still
        // exist, and the heap goes last.
        CloseTextureSystem();
        GetEngineDeviceState().Device = nullptr;
        EngineHeapRelease();
    }
    void Frame()
    {
        // Levels have to be marked as used first, since the placement works on what the frame
        // asked for.
        for (CTextureLevel* level : levels)
            UseTextureLevel(level, 0);
        PlaceFrameTextures();
    }
    void EmptyEveryPage(bool software)
    {
        // software must be the value given to the constructor, so that the page set emptied is the
        // one being filled.
        if (software)
            GetSoftwarePageSet()->EmptyPages();
        else
            GetMainPageSet()->EmptyPages();
    }
};

void BM_PlaceSteady(benchmark::State& state, bool software)
{
    PlacementWorld world(software);
    // This first frame does the decoding and placing, so the loop meets only levels that are
    // already in their pages.
    world.Frame();
    for (auto _ : state)
        world.Frame();
}

void BM_PlaceRefill(benchmark::State& state, bool software)
{
    PlacementWorld world(software);
    world.Frame();
    for (auto _ : state) {
        // Emptying is inside the timed loop, so its cost is part of the result.
        world.EmptyEveryPage(software);
        world.Frame();
    }
}

void BM_ResampleChain(benchmark::State& state)
{
    std::vector<uint8_t> bytes = Noise(size_t(kSide) * kSide * 4);
    std::vector<uint32_t> source(size_t(kSide) * kSide);
    // The noise is made as bytes and copied into 32-bit texels, which avoids reading a byte buffer
    // through a wider pointer type.
    std::memcpy(source.data(), bytes.data(), bytes.size());
    std::vector<uint32_t> target(size_t(kSide) * kSide);
    for (auto _ : state) {
        // The sides are 64, 32 and 16. Each level is made from the full 128 x 128 source, not from
        // the level before it, and overwrites the corner of the same target, whose row step stays
        // 128.
        for (int side = kSide / 2; side >= 16; side /= 2)
            ResampleImageBox(source.data(), kSide, kSide, kSide, target.data(), side, side, kSide);
        benchmark::DoNotOptimize(target.data());
    }
}

} // namespace

// The second macro argument only forms a default name, which Name replaces, so it may begin with a
// digit. The shared prefix keeps the ours and reference rows together under a name filter.
BENCHMARK_CAPTURE(BM_ConvertOurs, 8888_to_4444, kConvertCases[0])->Name("ConvertImageToTexture/8888_to_4444/ours");
BENCHMARK_CAPTURE(BM_ConvertReference, 8888_to_4444, kConvertCases[0])
    ->Name("ConvertImageToTexture/8888_to_4444/reference");
BENCHMARK_CAPTURE(BM_ConvertOurs, 8888_to_565, kConvertCases[1])->Name("ConvertImageToTexture/8888_to_565/ours");
BENCHMARK_CAPTURE(BM_ConvertReference, 8888_to_565, kConvertCases[1])
    ->Name("ConvertImageToTexture/8888_to_565/reference");
BENCHMARK_CAPTURE(BM_ConvertOurs, 888_to_4444, kConvertCases[2])->Name("ConvertImageToTexture/888_to_4444/ours");
BENCHMARK_CAPTURE(BM_ConvertReference, 888_to_4444, kConvertCases[2])
    ->Name("ConvertImageToTexture/888_to_4444/reference");
BENCHMARK_CAPTURE(BM_ConvertOurs, 888_to_565, kConvertCases[3])->Name("ConvertImageToTexture/888_to_565/ours");
BENCHMARK_CAPTURE(BM_ConvertReference, 888_to_565, kConvertCases[3])
    ->Name("ConvertImageToTexture/888_to_565/reference");
// The flag is false for the device's page set and true for the software one, and must agree with
// the label.
BENCHMARK_CAPTURE(BM_PlaceSteady, direct3d, false)->Name("PlaceFrameTextures/steady/direct3d");
BENCHMARK_CAPTURE(BM_PlaceSteady, software, true)->Name("PlaceFrameTextures/steady/software");
BENCHMARK_CAPTURE(BM_PlaceRefill, direct3d, false)->Name("PlaceFrameTextures/refill/direct3d");
BENCHMARK_CAPTURE(BM_PlaceRefill, software, true)->Name("PlaceFrameTextures/refill/software");
BENCHMARK(BM_ResampleChain)->Name("ResampleImageBox/chain128");
