// Geometry generated each frame: a lightning bolt 8 tiles long (subdivided,
// thinned, projected and turned into its quads; target under 50 us) and the
// tile cursor's frame of 24 bars with its glow (target under 10 us). The
// sink copies each mesh into reused buffers, as the frame's primitives copy
// their inputs. No well-known library generates these meshes, so there is
// no reference half.
#include <benchmark/benchmark.h>

#include "engine/ProceduralThing.h"
#include "library/RuntimeRandom.h"

namespace {

// Copies what it is given into buffers that keep their capacity.
class CopyingSink : public ProceduralMeshSink {
public:
    void AddMesh(const ProceduralMesh& mesh) override
    {
        copy.Positions.assign(mesh.Positions.begin(), mesh.Positions.end());
        copy.Vertices.assign(mesh.Vertices.begin(), mesh.Vertices.end());
        copy.Triangles.assign(mesh.Triangles.begin(), mesh.Triangles.end());
        triangles += mesh.Triangles.size();
    }
    ProceduralMesh copy;
    size_t triangles = 0;
};

ProceduralContext BenchContext(CopyingSink& sink)
{
    ProceduralContext context;
    context.Sink = &sink;
    context.MaxBoltLength = MapDiagonal(128, 128);
    context.View.ProjectionScale = 320.0f;
    context.View.CentreX = 320.0f;
    context.View.CentreY = 240.0f;
    return context;
}

Vector3 BenchPoint(float x, float y, float z)
{
    Vector3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

void BM_LightningBolt8Tiles(benchmark::State& state)
{
    CopyingSink sink;
    const ProceduralContext context = BenchContext(sink);
    SeedRuntimeRandom(1);
    const Vector3 start = BenchPoint(-4.0f, 0.0f, 10.0f);
    const Vector3 end = BenchPoint(4.0f, 0.5f, 10.0f);
    for (auto _ : state)
        BuildLightningBolt(context, start, end, 192);
    benchmark::DoNotOptimize(sink.triangles);
    state.counters["triangles/bolt"] = double(sink.triangles) / double(state.iterations());
}
BENCHMARK(BM_LightningBolt8Tiles)->Unit(benchmark::kMicrosecond);

void BM_CursorFrame(benchmark::State& state)
{
    CopyingSink sink;
    ProceduralContext context = BenchContext(sink);
    ProceduralThingInput cursor;
    cursor.Kind = kProceduralCursor;
    cursor.Position = BenchPoint(12.5f, 20.5f, 0.0f);
    cursor.SideByte = 0x1F;
    for (auto _ : state) {
        ++context.NowMs;
        BuildProceduralThing(context, cursor);
    }
    benchmark::DoNotOptimize(sink.triangles);
}
BENCHMARK(BM_CursorFrame)->Unit(benchmark::kMicrosecond);

} // namespace
