#pragma once
// A triangle list generated at run time (the procedural thing meshes, the
// level rings) with its colours baked into the vertices: drawn with no
// lighting at all. The vertex pipeline numbers the vertices of one batch
// entry with at most 256 triangles, so a longer list is cut at
// construction into chunks of 256 triangles, each numbering its own
// vertices densely from 0, and each chunk becomes one batch entry.
#include <cstdint>

#include "engine/EnginePrimitive.h"
#include "engine/ProceduralThing.h"

inline constexpr int32_t kUnlitChunkTriangles = 256;
// A chunk-local number of a triangle that is not drawn (it names a vertex
// or a position the mesh does not have).
inline constexpr uint16_t kUnlitDroppedVertex = 0xFFFF;

class CEngineUnlitProceduralMesh : public CEngineDynamicPrimitive {
public:
    // The arrays are copied into one engine-heap block the primitive owns;
    // owner is kept for the caller and not used for drawing. Flag 0x1000
    // (kProceduralViewSpace): the positions are in view space.
    CEngineUnlitProceduralMesh(int32_t positionCount, int32_t vertexCount, int32_t triangleCount,
                               const Vector3* positions, const ProceduralVertex* vertices,
                               const ProceduralTriangle* triangles, uint32_t flags, void* owner);
    ~CEngineUnlitProceduralMesh() override;
    void Submit(const CSceneContext& scene) override;
    void Draw(uint16_t drawParameter, BatchEntry* entry) override;

    int32_t PositionCount = 0;
    int32_t VertexCount = 0;
    int32_t TriangleCount = 0;
    int32_t ChunkCount = 0;
    Vector3* Positions = nullptr;
    ProceduralVertex* Vertices = nullptr;
    ProceduralTriangle* Triangles = nullptr;
    uint16_t* ChunkVertexCounts = nullptr;  // per chunk
    uint16_t* LocalNumbers = nullptr;       // three per triangle
    int32_t TextureIndex = -1;              // the first triangle's; -1 for an empty mesh
    uint32_t Flags = 0;
    void* Owner = nullptr;
    // False when the engine heap had no room: the mesh is empty.
    bool Built = false;
};

// A mesh of a generator as a primitive on the engine heap; null when the
// heap is out.
CEngineUnlitProceduralMesh* CreateUnlitProceduralMesh(const ProceduralMesh& mesh, void* owner);

// Turns each generated mesh into an unlit procedural primitive of the
// frame (freed after the present), submitted with the given scene.
class UnlitProceduralMeshSink : public ProceduralMeshSink {
public:
    explicit UnlitProceduralMeshSink(const CSceneContext& scene, void* owner = nullptr) : m_scene(scene), m_owner(owner)
    {
    }
    void AddMesh(const ProceduralMesh& mesh) override;

private:
    CSceneContext m_scene;
    void* m_owner;
};
