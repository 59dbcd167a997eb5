// The software rasteriser at 1024 x 768 with one generated 256 x 256 page:
// fixed-seed triangles of about 16, 256, 4096 and 65536 pixels through every
// span filler ("raster/<filler>/<size>/ours"), against the same triangles
// drawn by Mesa's llvmpipe (".../reference"); the 2x-overdraw frame with its
// 16-bit present ("raster/frame_2x/..."); the clear and the conversions
// against memset and memcpy of the same bytes.
//
// The reference: EGL's surfaceless platform, OpenGL 3.3 core, a framebuffer
// object of RGBA8 colour and 16-bit depth; window-coordinate positions,
// noperspective colour and texture coordinates (ours are linear in screen
// space), the filter, repeat wrap, blend and depth test and write of each
// filler. Everything is uploaded and drawn once untimed; the timed loop
// holds one draw per set and glFinish. Both run on one thread pinned to one
// core: llvmpipe gets LP_NUM_THREADS=0 (no worker thread) before the display
// opens. The reference's arithmetic differs from ours (its modulation and
// blending are rounded floats), so its pixels are close, not equal. Without
// the EGL headers, an EGL display or llvmpipe it skips with a message.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/SoftwareRaster.h"

#ifdef DEEPS_HAVE_EGL
#include "bench/LlvmpipeReference.h"
#endif

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;

// A fixed pseudo-random sequence.
struct Sequence {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int32_t Range(int32_t low, int32_t high) { return low + int32_t(Next() % uint32_t(high - low + 1)); }
};

std::vector<uint32_t> MakePage()
{
    std::vector<uint32_t> page(256 * 256);
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t u = 0; u < 256; ++u) {
            const uint32_t checker = ((u / 16) ^ (v / 16)) & 1;
            page[v * 256 + u] = ((u + 2 * v) & 0xFF) << 24 | (checker ? 255 - u : u) << 16 | v << 8 | (u ^ v);
        }
    return page;
}

const std::vector<uint32_t>& Page()
{
    static const std::vector<uint32_t> page = MakePage();
    return page;
}

// Right triangles of legs s x s (s^2 / 2 pixels), at random places inside
// the screen, random colours and page coordinates, depths in 8000..24000;
// about 2^20 pixels a set (at least 16 triangles).
std::vector<SoftwareVertex> MakeTriangles(int32_t pixels, uint32_t seed)
{
    int32_t side = 1;
    while (side * side / 2 < pixels)
        ++side;
    const int32_t count = std::max(16, (1 << 20) / pixels);
    Sequence sequence{seed};
    std::vector<SoftwareVertex> out;
    for (int32_t n = 0; n < count; ++n) {
        const int32_t x = sequence.Range(0, std::max(0, kWidth - side - 1)) * 16 + sequence.Range(0, 15);
        const int32_t y = sequence.Range(0, std::max(0, kHeight - side - 1)) * 16 + sequence.Range(0, 15);
        const int32_t flipX = int32_t(sequence.Next() & 1), flipY = int32_t(sequence.Next() & 1);
        const int32_t s = side * 16;
        SoftwareVertex v[3];
        v[0].X = x + flipX * s;
        v[0].Y = y + flipY * s;
        v[1].X = x + (1 - flipX) * s;
        v[1].Y = v[0].Y;
        v[2].X = v[0].X;
        v[2].Y = y + (1 - flipY) * s;
        const uint32_t u0 = sequence.Next() & 4095, v0 = sequence.Next() & 4095;
        for (SoftwareVertex& vertex : v) {
            vertex.Colour = sequence.Next() | 0x80808080u;
            vertex.Depth = MakeSoftwareDepth(sequence.Range(8000, 24000), 0);
            vertex.U = u0 + uint32_t(vertex.X - x) * 2;
            vertex.V = v0 + uint32_t(vertex.Y - y) * 2;
        }
        // Front-facing: a positive doubled area.
        const int64_t area = int64_t(v[1].X - v[0].X) * (v[2].Y - v[0].Y) - int64_t(v[2].X - v[0].X) * (v[1].Y - v[0].Y);
        if (area < 0)
            std::swap(v[1], v[2]);
        out.insert(out.end(), v, v + 3);
    }
    return out;
}

struct Filler {
    const char* name;
    bool depthTested;
    int32_t position;
    bool bilinear;
    int blend; // 0 opaque, 1 alpha, 2 additive
};
const Filler kFillers[] = {
    {"depth0", true, 0, false, 0}, {"depth1", true, 1, false, 1}, {"depth2", true, 2, false, 2},
    {"depth4", true, 4, true, 2},  {"depth5", true, 5, true, 0},  {"depth6", true, 6, true, 1},
    {"plain0", false, 0, false, 0}, {"plain1", false, 1, false, 1}, {"plain2", false, 2, false, 2},
    {"plain4", false, 4, true, 2},  {"plain5", false, 5, true, 0},  {"plain6", false, 6, true, 1},
};
const int32_t kSizes[] = {16, 256, 4096, 65536};

// The software target, made once.
struct SoftwareTarget {
    uint32_t* colour = nullptr;
    uint16_t* depth = nullptr;
    SoftwareTarget()
    {
        colour = InitSoftwareBuffers(nullptr, &depth, kWidth, kHeight);
        SetSoftwareTexelBase(Page().data());
    }
};
SoftwareTarget& Target()
{
    static SoftwareTarget target;
    return target;
}

void PinToOneCore()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
}

void Ours(benchmark::State& state, Filler filler, int32_t pixels)
{
    SoftwareTarget& target = Target();
    if (!target.colour) {
        state.SkipWithError("no software buffers");
        return;
    }
    const std::vector<SoftwareVertex> triangles = MakeTriangles(pixels, uint32_t(pixels) * 31 + 7);
    ClearSoftwareBuffers(kWidth, kHeight, target.colour, kWidth * 4, target.depth, kWidth * 2);
    SelectSpanFillerAt(filler.depthTested, filler.position);
    for (auto _ : state) {
        for (size_t i = 0; i < triangles.size(); i += 3)
            RasteriseTriangleZ(&triangles[i], &triangles[i + 1], &triangles[i + 2]);
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(triangles.size() / 3) * pixels * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

// The 2x-overdraw frame: a jittered grid of 256-pixel triangles (16 x 32
// cells, split) covering every pixel once, then a jittered grid of
// 4096-pixel triangles (64 x 128 cells) over it, half of the cells nearer
// (drawn) and half farther (failing the depth test); depth-tested opaque
// point-sampled. Each frame runs the other parity without a clear, as the
// present does, then converts to 16 bits.
struct FrameGeometry {
    std::vector<SoftwareVertex> triangles[2]; // one per parity
};

void AddGrid(std::vector<SoftwareVertex>& out, int32_t cellW, int32_t cellH, Sequence& sequence, bool secondLayer,
             int32_t parity)
{
    const int32_t columns = kWidth / cellW, rows = kHeight / cellH;
    std::vector<SoftwareVertex> grid(size_t(columns + 1) * size_t(rows + 1));
    for (int32_t j = 0; j <= rows; ++j)
        for (int32_t i = 0; i <= columns; ++i) {
            SoftwareVertex& v = grid[size_t(j * (columns + 1) + i)];
            const bool edgeX = i == 0 || i == columns, edgeY = j == 0 || j == rows;
            v.X = i * cellW * 16 + (edgeX ? 0 : sequence.Range(-40, 40));
            v.Y = j * cellH * 16 + (edgeY ? 0 : sequence.Range(-40, 40));
            v.Colour = sequence.Next() | 0xC0C0C0C0u;
            v.U = uint32_t(v.X) * 2;
            v.V = uint32_t(v.Y) * 2;
        }
    for (int32_t j = 0; j < rows; ++j)
        for (int32_t i = 0; i < columns; ++i) {
            const int32_t depth = !secondLayer ? 16000 : (((i + j) & 1) ? 8000 : 24000);
            SoftwareVertex a = grid[size_t(j * (columns + 1) + i)], b = grid[size_t(j * (columns + 1) + i + 1)];
            SoftwareVertex c = grid[size_t((j + 1) * (columns + 1) + i)],
                           d = grid[size_t((j + 1) * (columns + 1) + i + 1)];
            for (SoftwareVertex* v : {&a, &b, &c, &d})
                v->Depth = MakeSoftwareDepth(depth, parity);
            const SoftwareVertex t[6] = {a, b, c, b, d, c};
            out.insert(out.end(), t, t + 6);
        }
}

const FrameGeometry& Frame()
{
    static const FrameGeometry frame = [] {
        FrameGeometry g;
        for (int32_t parity = 0; parity < 2; ++parity) {
            Sequence sequence{2024};
            AddGrid(g.triangles[parity], 16, 32, sequence, false, parity);
            AddGrid(g.triangles[parity], 64, 128, sequence, true, parity);
        }
        return g;
    }();
    return frame;
}

void Frame2xOurs(benchmark::State& state)
{
    SoftwareTarget& target = Target();
    if (!target.colour) {
        state.SkipWithError("no software buffers");
        return;
    }
    const FrameGeometry& frame = Frame();
    std::vector<uint16_t> back(size_t(kWidth) * kHeight);
    ClearSoftwareBuffers(kWidth, kHeight, target.colour, kWidth * 4, target.depth, kWidth * 2);
    SelectSpanFiller(0x180, false);
    for (auto _ : state) {
        ToggleSoftwareDepthParity();
        const std::vector<SoftwareVertex>& t = frame.triangles[GetSoftwareDepthParity()];
        for (size_t i = 0; i < t.size(); i += 3)
            RasteriseTriangleZ(&t[i], &t[i + 1], &t[i + 2]);
        ConvertFrameTo16(target.colour, back.data(), kWidth, kHeight, kWidth * 4, kWidth * 2);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
}

void ClearOurs(benchmark::State& state)
{
    SoftwareTarget& target = Target();
    for (auto _ : state) {
        ClearSoftwareBuffers(kWidth, kHeight, target.colour, kWidth * 4, target.depth, kWidth * 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 6);
}

void ClearMemset(benchmark::State& state)
{
    SoftwareTarget& target = Target();
    for (auto _ : state) {
        std::memset(target.colour, 0, size_t(kWidth) * kHeight * 4);
        std::memset(target.depth, 0x80, size_t(kWidth) * kHeight * 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 6);
}

void Convert(benchmark::State& state, int bits, bool ours)
{
    SoftwareTarget& target = Target();
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
        target.colour[i] = uint32_t(i * 2654435761u);
    std::vector<uint8_t> back(size_t(kWidth) * kHeight * 4);
    const size_t bytes = size_t(kWidth) * kHeight * size_t(bits / 8);
    for (auto _ : state) {
        if (!ours)
            std::memcpy(back.data(), target.colour, bytes);
        else if (bits == 16)
            ConvertFrameTo16(target.colour, back.data(), kWidth, kHeight, kWidth * 4, kWidth * 2);
        else
            ConvertFrameTo32(target.colour, back.data(), kWidth, kHeight, kWidth * 4, kWidth * 4);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

#ifdef DEEPS_HAVE_EGL
// ---------------------------------------------------------------------------
// The llvmpipe reference.

using Gl = llvmpipe::LlvmpipeGl;
using llvmpipe::GlVertex;

Gl& OpenGl()
{
    static Gl gl = [] {
        Gl g;
        llvmpipe::OpenLlvmpipe(g, kWidth, kHeight);
        if (!g.ready)
            return g;
        // The page: our ARGB words are B, G, R, A bytes in memory.
        std::vector<uint8_t> rgba(256 * 256 * 4);
        for (size_t i = 0; i < 256 * 256; ++i) {
            const uint32_t p = Page()[i];
            rgba[i * 4 + 0] = uint8_t(p >> 16);
            rgba[i * 4 + 1] = uint8_t(p >> 8);
            rgba[i * 4 + 2] = uint8_t(p);
            rgba[i * 4 + 3] = uint8_t(p >> 24);
        }
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        return g;
    }();
    return gl;
}

std::vector<GlVertex> ToGl(const std::vector<SoftwareVertex>& triangles)
{
    std::vector<GlVertex> out;
    out.reserve(triangles.size());
    for (const SoftwareVertex& v : triangles) {
        GlVertex g;
        g.x = float(v.X) / 16.0f;
        g.y = float(v.Y) / 16.0f;
        g.z = float(v.Depth & 0xFFFF) / 65536.0f;
        g.colour[0] = uint8_t(v.Colour >> 16);
        g.colour[1] = uint8_t(v.Colour >> 8);
        g.colour[2] = uint8_t(v.Colour);
        g.colour[3] = uint8_t(v.Colour >> 24);
        g.u = float(int32_t(v.U)) / 4096.0f;
        g.v = float(int32_t(v.V)) / 4096.0f;
        out.push_back(g);
    }
    return out;
}

// The filler's state: filter, blend, depth test and write.
void SetGlState(Gl& g, const Filler& filler)
{
    const GLint filter = filler.bilinear ? GL_LINEAR : GL_NEAREST;
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (filler.blend == 0) {
        g.glDisable(GL_BLEND);
    } else {
        g.glEnable(GL_BLEND);
        if (filler.blend == 1)
            g.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        else
            g.glBlendFunc(GL_ONE, GL_ONE);
    }
    if (filler.depthTested) {
        g.glEnable(GL_DEPTH_TEST);
        g.glDepthFunc(GL_LEQUAL); // parity 0: stored >= new passes
        g.glDepthMask(filler.blend == 0 ? GL_TRUE : GL_FALSE);
    } else {
        g.glDisable(GL_DEPTH_TEST);
        g.glDepthMask(GL_FALSE);
    }
}

void Reference(benchmark::State& state, Filler filler, int32_t pixels)
{
    Gl& g = OpenGl();
    if (!g.ready) {
        state.SkipWithError(("llvmpipe reference skipped: " + g.why).c_str());
        return;
    }
    const std::vector<SoftwareVertex> triangles = MakeTriangles(pixels, uint32_t(pixels) * 31 + 7);
    const std::vector<GlVertex> vertices = ToGl(triangles);
    g.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(GlVertex)), vertices.data(), GL_STATIC_DRAW);
    g.glDepthMask(GL_TRUE);
    g.glClearColor(0, 0, 0, 0);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetGlState(g, filler);
    g.glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    g.glFinish();
    for (auto _ : state) {
        g.glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
        g.glFinish();
    }
    state.SetLabel(g.renderer);
    state.counters["pixels/s"] = benchmark::Counter(double(triangles.size() / 3) * pixels * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

// The same frame: llvmpipe clears its depth buffer each frame (it has no
// parity scheme), draws both layers and reads the frame back as 5-6-5, the
// counterpart of our conversion into the back buffer.
void Frame2xReference(benchmark::State& state)
{
    Gl& g = OpenGl();
    if (!g.ready) {
        state.SkipWithError(("llvmpipe reference skipped: " + g.why).c_str());
        return;
    }
    const std::vector<GlVertex> vertices = ToGl(Frame().triangles[0]);
    g.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(GlVertex)), vertices.data(), GL_STATIC_DRAW);
    SetGlState(g, kFillers[0]);
    std::vector<uint16_t> back(size_t(kWidth) * kHeight);
    auto frame = [&] {
        g.glDepthMask(GL_TRUE);
        g.glClear(GL_DEPTH_BUFFER_BIT);
        g.glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
        g.glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, back.data());
        g.glFinish();
    };
    frame();
    for (auto _ : state)
        frame();
    state.SetLabel(g.renderer);
}
#else
void Reference(benchmark::State& state, Filler, int32_t)
{
    state.SkipWithError("llvmpipe reference skipped: built without the EGL and GLES3 headers");
}
void Frame2xReference(benchmark::State& state)
{
    state.SkipWithError("llvmpipe reference skipped: built without the EGL and GLES3 headers");
}
#endif

int RegisterAll()
{
    PinToOneCore();
    for (const Filler& filler : kFillers)
        for (int32_t pixels : kSizes) {
            const std::string base = std::string("raster/") + filler.name + "/" + std::to_string(pixels);
            benchmark::RegisterBenchmark((base + "/ours").c_str(), Ours, filler, pixels)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "/reference").c_str(), Reference, filler, pixels)
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::RegisterBenchmark("raster/frame_2x/ours", Frame2xOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("raster/frame_2x/reference", Frame2xReference)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("raster/clear/ours", ClearOurs)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("raster/clear/memset", ClearMemset)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("raster/convert16/ours", Convert, 16, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("raster/convert16/memcpy", Convert, 16, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("raster/convert32/ours", Convert, 32, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("raster/convert32/memcpy", Convert, 32, false)->Unit(benchmark::kMicrosecond);
    return 0;
}
[[maybe_unused]] const int kRegistered = RegisterAll();

} // namespace
