// Mesh files: the input is one mesh file image, served under every name,
// so a group's members are the same bytes again (a group then names
// itself). The mesh is registered and loaded with its textures; every
// vertex of every sprite is asked at every frame (a whole and a half frame
// on), and a group's members are resolved through the cache. Nothing may
// read outside the image, loop, or leave the cache unable to free itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/EngineDevice.h"
#include "engine/EngineHeap.h"
#include "engine/EngineTexture.h"
#include "engine/MeshResource.h"
#include "engine/TexturePage.h"
#include "library/Log.h"

namespace {

void DropLine(const char*, void*) {}

std::vector<uint8_t>* g_image = nullptr;
volatile float g_sink = 0.0f; // keeps the positions asked for

const uint8_t* SameBytes(const char*, size_t* size)
{
    *size = g_image->size();
    return g_image->data();
}

QvSurface* NoArt(const char*)
{
    return nullptr;
}

// Positions asked per input at most, so that one input stays quick.
constexpr int64_t kPositionBudget = 1 << 20;

void Visit(int32_t index, int depth, int64_t& budget)
{
    CMeshResourceBase* resource = GetMeshResource(index);
    if (!resource) {
        ReleaseMeshResource(index);
        return;
    }
    if (auto* anim = dynamic_cast<CAnimMeshResource*>(resource)) {
        for (size_t s = 0; s < anim->Sprites.size(); ++s)
            for (int32_t f = 0; f < anim->FrameCount && budget > 0; ++f)
                for (int32_t v = 0; v < anim->Sprites[s].VertexCount && budget > 0; ++v, budget -= 2) {
                    const Vector3 a = anim->GetVertexPosition(int32_t(s), float(f), f, v);
                    const Vector3 b = anim->GetVertexPosition(int32_t(s), float(f) + 0.5f, f, v);
                    g_sink = g_sink + a.x + b.y;
                }
    } else if (auto* group = dynamic_cast<CMeshGroup*>(resource)) {
        if (depth < 4)
            for (const MeshGroupMember& m : group->Members)
                if (m.Mesh != index)
                    Visit(m.Mesh, depth + 1, budget);
    } else if (auto* poly = dynamic_cast<CPolyMeshResource*>(resource)) {
        for (const MeshSprite& s : poly->Sprites)
            for (const MeshVertex& v : s.Vertices)
                if (v.Point >= poly->Points.size())
                    std::abort();
    }
    ReleaseMeshResource(index);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetThreadLogMessageSink(DropLine, nullptr); // every refused file logs a line
    static bool heap = EngineHeapInit(64u * 1024u * 1024u);
    if (!heap)
        std::abort();
    std::vector<uint8_t> image(data, data + size); // exact-size copy for ASan
    g_image = &image;
    SetMeshFileSource(SameBytes);
    SetTextureBitmapSource(NoArt);
    SetTextureCacheFolder("");
    OpenTextureSystem(nullptr, 1, kEngineFlagSoftware, 0);
    InitMeshCache();

    int64_t budget = kPositionBudget;
    const int32_t index = RegisterMeshResource("fuzz", 1, 1, 0);
    Visit(index, 0, budget);
    // A second texture set and a trim with everything released.
    Visit(RegisterMeshResource("fuzz", 0, 1, 1), 0, budget);
    TrimMeshCache();

    ReleaseMeshCache();
    CloseTextureSystem();
    SetTextureBitmapSource(nullptr);
    SetMeshFileSource(nullptr);
    g_image = nullptr;
    SetThreadLogMessageSink(nullptr, nullptr);
    return 0;
}
