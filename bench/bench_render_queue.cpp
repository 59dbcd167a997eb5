// The render queue: a frame of 2,000 batch entries and 50,000 triangles,
// half of them depth-sorted, built into batches (each entry's primitive
// emitting through the vertex pipeline) and flushed, on a null
// Direct3D-shaped device and on the software path with a table that draws
// nothing. The goal is a frame in under 3 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "RenderBench.h"

namespace {

constexpr int32_t kEntries = 2000;
constexpr int32_t kTrianglesPerEntry = 25;  // 50,000 in all
constexpr int32_t kVerticesPerEntry = 24;   // a strip of 12 columns x 2 rows

class StripPrimitive : public CEnginePrimitiveBase {
public:
    std::vector<Vector3> Positions;
    std::vector<uint16_t> Triangles;

    void Draw(uint16_t parameter, BatchEntry* entry) override
    {
        const Vector3 offset{float(parameter % 40) * 0.4f - 8.0f, float(parameter / 40 % 50) * 0.3f - 7.0f,
                             2.0f + float(parameter % 7)};
        BeginObject(entry, true, nullptr, Vector3{}, 1.0f, false);
        for (uint32_t n = 0; n < Positions.size(); ++n)
            g_ObjectCallbacks.Transform(
                n, Vector3{Positions[n].x + offset.x, Positions[n].y + offset.y, Positions[n].z + offset.z});
        for (size_t t = 0; t < Triangles.size(); t += 3)
            g_ObjectCallbacks.Triangle(Triangles[t], Triangles[t + 1], Triangles[t + 2]);
        static const float colours[3] = {255.0f, 255.0f, 255.0f};
        static const float uv[2] = {0.5f, 0.5f};
        const uint8_t* flags = GetVertexFlags();
        for (uint32_t n = 0; n < Positions.size(); ++n)
            if (flags[n] & kVertexMustWrite)
                g_ObjectCallbacks.Output(n, colours, uv);
        EndObject();
    }
};

void BM_RenderQueue(benchmark::State& state)
{
    const bool software = state.range(0) != 0;
    renderbench::Engine engine(software);
    StripPrimitive primitive;
    for (int32_t c = 0; c < kVerticesPerEntry / 2; ++c)
        for (int32_t r = 0; r < 2; ++r)
            primitive.Positions.push_back({float(c) * 0.03f, float(r) * 0.05f, 0.0f});
    // 22 strip triangles, then three more over its ends.
    for (uint16_t c = 0; c + 1 < kVerticesPerEntry / 2; ++c) {
        const uint16_t a = uint16_t(2 * c), b = uint16_t(a + 1), d = uint16_t(a + 2), e = uint16_t(a + 3);
        for (uint16_t n : {a, d, e, a, e, b})
            primitive.Triangles.push_back(n);
    }
    for (uint16_t n : {0, 4, 5, 2, 6, 7, 4, 8, 9})
        primitive.Triangles.push_back(n);
    primitive.Triangles.resize(size_t(kTrianglesPerEntry) * 3);
    CTexturePage pages[4];
    CTextureLevel levels[4];
    for (int i = 0; i < 4; ++i)
        levels[i].Page = &pages[i];
    for (auto _ : state) {
        for (int32_t i = 0; i < kEntries; ++i) {
            const uint32_t flags = (i & 1) ? 0x320u : 0x180u;
            AppendBatchEntry(&levels[i % 4], flags, &primitive, uint16_t(i), kTrianglesPerEntry, kVerticesPerEntry, 0);
        }
        BuildRenderBatches();
        FlushRenderQueue();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries * kTrianglesPerEntry);
    state.counters["indices"] = benchmark::Counter(double(engine.Device.Indices) / double(state.iterations()));
}
BENCHMARK(BM_RenderQueue)->Name("render_queue/frame/ours")->Arg(0)->Arg(1)->ArgName("software")->Unit(benchmark::kMillisecond);

} // namespace
