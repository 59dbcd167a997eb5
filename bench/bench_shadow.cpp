// Shadows: 64 dynamic shadows of the sample prop a frame, each its
// triangles (from the sample mesh, turned to one of 64 orientations and
// scaled into the 32 x 32 image as a light's shadow is) added to the
// coverage image and uploaded into a dynamic texture on the software path.
// The goal: a frame's 64 shadows under 1 ms on one core.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineDevice.h"
#include "engine/EngineHeap.h"
#include "engine/EnginePrimitive.h"
#include "engine/EngineTexture.h"
#include "engine/MeshResource.h"
#include "engine/Shadows.h"
#include "engine/TexturePage.h"
#include "tools/SampleMeshes.h"

namespace {

std::map<std::string, std::vector<uint8_t>> g_meshFiles;

// An unknown name gives a null pointer and size 0. A known name gives bytes that the map still
// owns, so its entry must stay unchanged while the mesh code may read them.
const uint8_t* BenchMeshFile(const char* name, size_t* size)
{
    auto found = g_meshFiles.find(name);
    *size = found == g_meshFiles.end() ? 0 : found->second.size();
    return found == g_meshFiles.end() ? nullptr : found->second.data();
}

using Triangle = std::array<int32_t, 6>;

struct ShadowWorld {
    std::vector<std::vector<Triangle>> shadows;  // 64 orientations

    // The mesh files go into the map before registration asks for one by name. If the prop is
    // missing or is not a poly mesh, the constructor returns early, shadows stays empty and both
    // counters read 0.
    ShadowWorld()
    {
        EngineHeapInit(64u * 1024u * 1024u);
        g_EngineFlags = kEngineFlagSoftware;
        OpenTextureSystem(nullptr, 1, kEngineFlagSoftware, 0);
        MakeDynamicShadowTextures();
        for (const tools::SampleMesh& mesh : tools::MakeSampleMeshes())
            g_meshFiles[mesh.name] = mesh.bytes;
        SetMeshFileSource(BenchMeshFile);
        InitMeshCache();
        const int32_t index = RegisterMeshResource("SampleProp", 1, 1, 0);
        const auto* prop = static_cast<const CPolyMeshResource*>(GetMeshResource(index));
        if (!prop || prop->GetKind() != CMeshResourceBase::kPoly)
            return;
        for (int32_t k = 0; k < kDynamicShadowTextures; ++k) {
            Matrix3 turn;
            // The step is a full turn divided by 64, so k = 16 gives about 1.5708, a quarter turn.
            turn.SetAxisRotation(2, float(k) * 0.0981748f);
            Matrix3 tilt;
            tilt.SetAxisRotation(0, 0.6f);
            Matrix3 projection;
            tilt.Multiply(projection, turn);
            // A point at distance Radius from the centre lands at most 125 from the middle value
            // 128, which keeps its coordinates within 3 to 253.
            projection.Scale(projection, 125.0f / prop->Radius);
            std::vector<Triangle> triangles;
            for (const MeshSprite& group : prop->Sprites) {
                const size_t start = group.LevelStart[0];
                // The second test admits only complete index triples: from start 0 with 9 indices,
                // t = 2 reads up to index 8 and t = 3 is refused.
                for (size_t t = 0; t < group.LevelTriangles[0] && start + 3 * t + 2 < group.Triangles.size(); ++t) {
                    Triangle corners{};
                    for (size_t c = 0; c < 3; ++c) {
                        const uint8_t vertex = group.Triangles[start + 3 * t + c];
                        const uint16_t point = vertex < group.Vertices.size() ? group.Vertices[vertex].Point : 0;
                        const Vector3 p = point < prop->Points.size() ? prop->Points[point] : Vector3{};
                        const Vector3 relative{p.x - prop->Centre.x, p.y - prop->Centre.y, p.z - prop->Centre.z};
                        Vector3 mapped;
                        projection.TransformTransposed(relative, mapped);
                        // floor rounds down on both sides of zero, where a plain cast would turn
                        // -0.5 into 0 instead of -1.
                        corners[2 * c] = int32_t(std::floor(mapped.x + 128.0f));
                        corners[2 * c + 1] = int32_t(std::floor(mapped.y + 128.0f));
                    }
                    triangles.push_back(corners);
                }
            }
            shadows.push_back(triangles);
        }
        // The shadows hold their corners as plain integers, so nothing points into the prop any
        // more.
        ReleaseMeshResource(index);
    }
};

ShadowWorld& World()
{
    // Built on the first call and then kept, so the repeated runs of the benchmark library share
    // one setup, which stays outside the timed loop.
    static ShadowWorld world;
    return world;
}

void BM_DynamicShadowsOfAFrame(benchmark::State& state)
{
    ShadowWorld& world = World();
    size_t triangles = 0;
    for (const auto& shadow : world.shadows)
        triangles += shadow.size();
    for (auto _ : state) {
        ResetDynamicShadowCounter();
        for (const auto& shadow : world.shadows) {
            BeginDynamicShadow();
            for (const Triangle& t : shadow)
                RasteriseShadowTriangle(t[0], t[1], t[2], t[3], t[4], t[5]);
            EndShadow();
        }
        benchmark::DoNotOptimize(GetShadowState().Coverage[0]);
    }
    state.counters["shadows"] = double(world.shadows.size());
    state.counters["triangles"] = double(triangles);
}

} // namespace

BENCHMARK(BM_DynamicShadowsOfAFrame)->Name("DynamicShadows/64_sample_prop")->Unit(benchmark::kMicrosecond);
