// The vertex pipeline: a 1,000-vertex, 2,000-triangle mesh from BeginObject
// to EndObject (transform, projection, plane codes, triangle rejection and
// culling, numbering and vertex output), in both vertex formats:
//  - inside: the mesh lies inside the view (rate in vertices);
//  - clipped: the mesh spreads across all four planes (rate in triangles);
//  - reference: Eigen transforming the same 1,000 vertices by the same
//    matrix and translation and dividing by depth into screen positions.
//    It does no plane tests, culling, clipping or output; it is the floor
//    of what a vertex costs.
#include <benchmark/benchmark.h>

#include <vector>

#include "RenderBench.h"

#if DEEPS_HAVE_EIGEN
#include <Eigen/Dense>
#endif

namespace {

constexpr int32_t kColumns = 50;
constexpr int32_t kRows = 20;
constexpr uint32_t kVertices = kColumns * kRows;  // 1,000
constexpr uint32_t kTriangles = 2000;

struct Mesh {
    std::vector<Vector3> Positions;
    std::vector<uint16_t> Triangles;
};

// A grid at depth 10 spanning width x height world units, centred.
Mesh Grid(float width, float height)
{
    Mesh mesh;
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < kColumns; ++c)
            mesh.Positions.push_back({(float(c) / (kColumns - 1) - 0.5f) * width,
                                      (float(r) / (kRows - 1) - 0.5f) * height, 10.0f + 0.01f * float(c)});
    // Front-facing cell triangles; the cells repeat from the start to make
    // up 2,000.
    uint32_t cell = 0;
    while (mesh.Triangles.size() < kTriangles * 3) {
        const uint32_t c = cell % (kColumns - 1);
        const uint32_t r = (cell / (kColumns - 1)) % (kRows - 1);
        const uint16_t a = uint16_t(r * kColumns + c), b = uint16_t(a + 1), d = uint16_t(a + kColumns), e = uint16_t(d + 1);
        for (uint16_t n : {a, b, e})
            mesh.Triangles.push_back(n);
        if (mesh.Triangles.size() < kTriangles * 3)
            for (uint16_t n : {a, e, d})
                mesh.Triangles.push_back(n);
        ++cell;
    }
    return mesh;
}

void DrawMesh(benchmark::State& state, bool software, const Mesh& mesh, bool countTriangles)
{
    renderbench::Engine engine(software);
    BatchEntry entry;
    entry.PassFlags[0] = 0x180;
    entry.TriangleCount = kTriangles;
    entry.VertexCount = kVertices;
    entry.TextureCount = entry.PassCount = entry.TexturesPerPass[0] = 1;
    RenderBatch batch;
    batch.PassFlags[0] = 0x180;
    batch.TriangleTotal = kTriangles;
    batch.VertexTotal = kVertices;
    batch.TextureCount = batch.PassCount = batch.TexturesPerPass[0] = 1;
    const float colours[3] = {200.0f, 150.0f, 100.0f};
    const float uv[2] = {0.5f, 0.25f};
    uint64_t emitted = 0;
    uint64_t clipped = 0;
    for (auto _ : state) {
        BeginBatch(&batch);
        BeginObject(&entry, true, nullptr, Vector3{}, 1.0f, false);
        for (uint32_t n = 0; n < kVertices; ++n)
            g_ObjectCallbacks.Transform(n, mesh.Positions[n]);
        for (size_t t = 0; t < mesh.Triangles.size(); t += 3)
            g_ObjectCallbacks.Triangle(mesh.Triangles[t], mesh.Triangles[t + 1], mesh.Triangles[t + 2]);
        const uint8_t* flags = GetVertexFlags();
        for (uint32_t n = 0; n < kVertices; ++n)
            if (flags[n] & kVertexMustWrite)
                g_ObjectCallbacks.Output(n, colours, uv);
        clipped += GetObjectState().Pending.size() / 3;
        EndObject();
        emitted += g_RenderCursor.BatchTriangleCount;
        benchmark::DoNotOptimize(g_RenderCursor.BatchVertexCount);
        g_RenderCursor.Batch = nullptr;  // nothing drawn: the pipeline alone is timed
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (countTriangles ? kTriangles : kVertices));
    state.counters["emitted"] = benchmark::Counter(double(emitted) / double(state.iterations()));
    // Triangles that went through the clipper, a second.
    state.counters["clipped_per_second"] = benchmark::Counter(double(clipped), benchmark::Counter::kIsRate);
}

// Inside: 8 x 6 at depth 10 (the view is 20 x 15 there).
void BM_VertexInside(benchmark::State& state)
{
    static const Mesh mesh = Grid(8.0f, 6.0f);
    DrawMesh(state, state.range(0) != 0, mesh, false);
}
BENCHMARK(BM_VertexInside)->Name("vertex/inside/ours")->Arg(0)->Arg(1)->ArgName("software");

// Across all four planes: 40 x 30 at depth 10.
void BM_VertexClipped(benchmark::State& state)
{
    static const Mesh mesh = Grid(40.0f, 30.0f);
    DrawMesh(state, state.range(0) != 0, mesh, true);
}
BENCHMARK(BM_VertexClipped)->Name("vertex/clipped/ours")->Arg(0)->Arg(1)->ArgName("software");

#if DEEPS_HAVE_EIGEN
void BM_VertexReference(benchmark::State& state)
{
    static const Mesh mesh = Grid(8.0f, 6.0f);
    Eigen::Matrix3f matrix;
    matrix << 1.0f, 0.0f, 0.0f, 0.0f, 4.0f / 3.0f, 0.0f, 0.0f, 0.0f, 1.0f;
    const Eigen::Vector3f translation(0.0f, 0.0f, 0.0f);
    std::vector<Eigen::Vector3f> in(kVertices);
    for (uint32_t n = 0; n < kVertices; ++n)
        in[n] = Eigen::Vector3f(mesh.Positions[n].x, mesh.Positions[n].y, mesh.Positions[n].z);
    std::vector<Eigen::Vector2f> out(kVertices);
    const Eigen::Vector2f half(320.0f, 240.0f);
    const Eigen::Vector2f centre(320.25f, 240.25f);
    for (auto _ : state) {
        for (uint32_t n = 0; n < kVertices; ++n) {
            const Eigen::Vector3f c = matrix * in[n] + translation;
            out[n] = c.head<2>().cwiseProduct(half) / c.z() + centre;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_VertexReference)->Name("vertex/inside/reference");
#endif

} // namespace
