// The interface's 2-D sprites at 1024 x 768, 32-bit: 500 prescaled 64 x 64
// and 128 x 128 sprites a frame, wholly on screen and cut at the edges,
// made by CreateEngine2DSprite and drawn by the rasteriser (".../ours"; a
// sprite at its texture's own size, or cut, keeps the texture itself and so
// goes through the filtered triangle path; only prescaled copies of other
// sizes become screen quads), against SDL_BlitSurface of
// the same images onto a surface of the same size (".../reference"), in the
// matching mode: none, blend, add. Colour modulation goes through SDL's
// colour mod; note that the additive quad scales its texel by the colour
// / 512, where SDL's additive blit uses / 255.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/EngineHeap.h"
#include "engine/EnginePrimitive.h"
#include "engine/EngineTexture.h"
#include "engine/RenderQueue.h"
#include "engine/ScreenPrimitives.h"
#include "engine/SoftwareRaster.h"
#include "engine/TexturePage.h"
#include "engine/VertexPipeline.h"
#include "fixtures/TextureCacheWriter.h"
#include "library/gfx/Surface.h"

#ifdef DEEPS_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

constexpr int32_t kBench2DWidth = 1024;
constexpr int32_t kBench2DHeight = 768;
constexpr int32_t kBench2DSprites = 500;

struct Bench2DArt {
    std::map<std::string, std::vector<uint32_t>> Pixels;
    std::map<std::string, QvSurface> Surfaces;
};
Bench2DArt* g_bench2DArt = nullptr;

QvSurface* Bench2DArtSource(const char* name)
{
    if (!g_bench2DArt)
        return nullptr;
    const std::string key = name;
    const int32_t size = key.find("128") != std::string::npos ? 128 : 64;
    std::vector<uint32_t>& pixels = g_bench2DArt->Pixels[key];
    pixels = fixtures::PatternPicture(key, uint32_t(size), uint32_t(size));
    QvSurface& surface = g_bench2DArt->Surfaces[key];
    surface.Init({size, size}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(pixels.data()), size * 4);
    return &surface;
}

// The sprite positions of a frame: whole, or cut by the screen's edges.
std::vector<std::pair<int32_t, int32_t>> Bench2DPositions(int32_t size, bool cut)
{
    std::vector<std::pair<int32_t, int32_t>> at;
    uint32_t seed = 2026;
    for (int32_t n = 0; n < kBench2DSprites; ++n) {
        seed = seed * 1103515245u + 12345u;
        int32_t x = int32_t((seed >> 8) % uint32_t(kBench2DWidth - size));
        seed = seed * 1103515245u + 12345u;
        int32_t y = int32_t((seed >> 8) % uint32_t(kBench2DHeight - size));
        if (cut) {
            // Half over one of the four edges.
            switch (n % 4) {
            case 0: x = -size / 2; break;
            case 1: x = kBench2DWidth - size / 2; break;
            case 2: y = -size / 2; break;
            default: y = kBench2DHeight - size / 2; break;
            }
        }
        at.emplace_back(x, y);
    }
    return at;
}

class Bench2DEngine {
public:
    Bench2DEngine()
        : folder(std::filesystem::temp_directory_path() / ("deeps-bench-2d-" + std::to_string(getpid()))),
          colour(size_t(kBench2DWidth) * kBench2DHeight), depth(size_t(kBench2DWidth) * kBench2DHeight)
    {
        std::filesystem::create_directories(folder);
        EngineHeapInit(64u * 1024u * 1024u);
        g_bench2DArt = &art;
        SetTextureBitmapSource(Bench2DArtSource);
        SetTextureCacheFolder(folder.string().c_str());
        Ready = OpenTextureSystem(nullptr, 1, kEngineFlagSoftware, 0) == 1;
        EngineDeviceRecord record;
        record.EngineFlags = kEngineFlagSoftware;
        g_EngineFlags = record.EngineFlags;
        InitRenderQueue(record);
        InitVertexPipeline(record);
        InitBatchLists();
        SetDepthRange(1, 0.0f, 1.0f, 0.0f, 0.1f, false);
        SetSoftwareRenderTarget(colour.data(), kBench2DWidth * 4, depth.data(), kBench2DWidth * 2, kBench2DWidth,
                                kBench2DHeight);
    }
    ~Bench2DEngine()
    {
        FreeFramePrimitives();
        GetFrameBatchEntries().Count = 0;
        SetSoftwareRenderTarget(nullptr, 0, nullptr, 0, 0, 0);
        ReleaseVertexPipeline();
        ReleaseRenderQueue();
        ReleaseBatchLists();
        CloseTextureSystem();
        SetTextureBitmapSource(nullptr);
        g_bench2DArt = nullptr;
        EngineHeapRelease();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    int32_t Texture(const char* name, uint32_t requestFlags)
    {
        CTextureRequest r;
        r.InitSingle(name, name, requestFlags, 1.0f, 0);
        return FindOrCreateTexture(r, 1);
    }
    void Frame(int32_t texture, int32_t size, const std::vector<std::pair<int32_t, int32_t>>& at, uint32_t flags)
    {
        StartFramePrimitives(kBench2DWidth, kBench2DHeight);
        Begin2D();
        for (const auto& [x, y] : at)
            CreateEngine2DSprite(x, y, size, size, 0.5f, texture, 1.0f, 0.75f, 0.5f, 1.0f, 0.0f, flags);
        ResetDepthBuckets();
        ResetVertexOutputIndices();
        BuildRenderBatches();
        FlushRenderQueue();
    }

    bool Ready = false;

private:
    std::filesystem::path folder;
    Bench2DArt art;
    std::vector<uint32_t> colour;
    std::vector<uint16_t> depth;
};

// Mode: 0 none, 1 blend, 2 add.
void BM_2DSpritesOurs(benchmark::State& state)
{
    const int32_t size = int32_t(state.range(0));
    const bool cut = state.range(1) != 0;
    const int32_t mode = int32_t(state.range(2));
    Bench2DEngine engine;
    if (!engine.Ready) {
        state.SkipWithError("texture system");
        return;
    }
    const char* name = size == 128 ? "Sprite128" : "Sprite64";
    // Request flag 0x2: an alpha-blended texture.
    const int32_t texture = engine.Texture(name, mode == 1 ? 0x2u : 0u);
    const uint32_t flags = mode == 2 ? kPrimitiveAdditive : 0u;
    const auto at = Bench2DPositions(size, cut);
    // The first frame makes the prescaled copies; later frames reuse them.
    engine.Frame(texture, size, at, flags);
    for (auto _ : state)
        engine.Frame(texture, size, at, flags);
    state.SetItemsProcessed(state.iterations() * kBench2DSprites);
}
BENCHMARK(BM_2DSpritesOurs)
    ->Name("2d_sprites/ours")
    ->ArgNames({"size", "cut", "mode"})
    ->ArgsProduct({{64, 128}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

#ifdef DEEPS_HAVE_SDL2
void BM_2DSpritesReference(benchmark::State& state)
{
    const int32_t size = int32_t(state.range(0));
    const bool cut = state.range(1) != 0;
    const int32_t mode = int32_t(state.range(2));
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kBench2DWidth, kBench2DHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    std::vector<uint32_t> pixels = fixtures::PatternPicture(size == 128 ? "Sprite128" : "Sprite64", uint32_t(size),
                                                            uint32_t(size));
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4,
                                                          SDL_PIXELFORMAT_ARGB8888);
    if (!dst || !src) {
        state.SkipWithError("SDL surface");
        return;
    }
    SDL_SetSurfaceBlendMode(src, mode == 0 ? SDL_BLENDMODE_NONE : mode == 1 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_ADD);
    SDL_SetSurfaceColorMod(src, 255, 191, 127);
    const auto at = Bench2DPositions(size, cut);
    for (auto _ : state) {
        for (const auto& [x, y] : at) {
            SDL_Rect where{x, y, size, size};
            SDL_BlitSurface(src, nullptr, dst, &where);
        }
        benchmark::DoNotOptimize(dst->pixels);
    }
    state.SetItemsProcessed(state.iterations() * kBench2DSprites);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}
BENCHMARK(BM_2DSpritesReference)
    ->Name("2d_sprites/reference")
    ->ArgNames({"size", "cut", "mode"})
    ->ArgsProduct({{64, 128}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);
#endif

} // namespace
