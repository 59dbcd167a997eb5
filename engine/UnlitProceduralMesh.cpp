/*
 * Copies a generated triangle mesh into one heap block, cuts it into chunks of at most 256
 * triangles and draws each chunk with its vertex colours unlit. The constructor does the
 * numbering: for every triangle it stores three chunk-local vertex numbers, or the dropped mark.
 * Submit adds one batch entry per chunk that has triangles, with the chunk index as draw
 * parameter, and Draw uses that index to find the chunk's triangles again. Positions and
 * attributes are looked up through the triangle's own vertex numbers, while the local numbers
 * address the pipeline's vertex records.
 */
#include "engine/UnlitProceduralMesh.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/EngineHeap.h"
#include "engine/EngineTexture.h"
#include "engine/VertexPipeline.h"
#include "engine/WorldPrimitives.h"

namespace {

// Rounds n up to a multiple of alignment: 13 with alignment 4 gives 16, and 16 stays 16.
size_t AlignUp(size_t n, size_t alignment)
{
    return (n + alignment - 1) / alignment * alignment;
}

} // namespace

CEngineUnlitProceduralMesh::CEngineUnlitProceduralMesh(int32_t positionCount, int32_t vertexCount,
                                                       int32_t triangleCount, const Vector3* positions,
                                                       const ProceduralVertex* vertices,
                                                       const ProceduralTriangle* triangles, uint32_t flags,
                                                       void* owner)
    : Flags(flags), Owner(owner)
{
    PositionCount = positions ? std::max(positionCount, 0) : 0;
    // The cap leaves 0xFFFE as the highest valid vertex number, so kUnlitDroppedVertex cannot be
    // mistaken for a real vertex.
    VertexCount = vertices ? std::clamp(vertexCount, 0, 0xFFFF) : 0;
    TriangleCount = triangles ? std::max(triangleCount, 0) : 0;
    // Signed: no triangles still make one (empty) chunk.
    ChunkCount = (TriangleCount - 1) / kUnlitChunkTriangles + 1;

    // One block: positions, vertices, triangles, chunk vertex counts,
    // local numbers.
    const size_t positionsAt = 0;
    // Each offset is rounded up to the alignment of the array that starts there. The local numbers
    // need no rounding, since they follow another uint16_t array.
    const size_t verticesAt = AlignUp(positionsAt + sizeof(Vector3) * size_t(PositionCount), alignof(ProceduralVertex));
    const size_t trianglesAt =
        AlignUp(verticesAt + sizeof(ProceduralVertex) * size_t(VertexCount), alignof(ProceduralTriangle));
    const size_t countsAt = AlignUp(trianglesAt + sizeof(ProceduralTriangle) * size_t(TriangleCount), alignof(uint16_t));
    const size_t localAt = countsAt + sizeof(uint16_t) * size_t(ChunkCount);
    const size_t bytes = localAt + sizeof(uint16_t) * 3 * size_t(TriangleCount);
    auto* block = static_cast<uint8_t*>(EngineAlloc(bytes));
    if (!block) {
        // Without the block the mesh counts as empty: Submit stops at zero triangles and Draw at
        // Built.
        PositionCount = VertexCount = TriangleCount = 0;
        ChunkCount = 1;
        return;
    }
    Built = true;
    Positions = reinterpret_cast<Vector3*>(block + positionsAt);
    Vertices = reinterpret_cast<ProceduralVertex*>(block + verticesAt);
    Triangles = reinterpret_cast<ProceduralTriangle*>(block + trianglesAt);
    ChunkVertexCounts = reinterpret_cast<uint16_t*>(block + countsAt);
    LocalNumbers = reinterpret_cast<uint16_t*>(block + localAt);
    for (int32_t i = 0; i < PositionCount; ++i)
        new (&Positions[i]) Vector3(positions[i]);
    for (int32_t i = 0; i < VertexCount; ++i)
        new (&Vertices[i]) ProceduralVertex(vertices[i]);
    for (int32_t i = 0; i < TriangleCount; ++i)
        new (&Triangles[i]) ProceduralTriangle(triangles[i]);
    TextureIndex = TriangleCount > 0 ? int32_t(Triangles[0].Texture) : -1;

    // A triangle is drawn only when its three vertices exist and name
    // existing positions.
    auto drawable = [this](const ProceduralTriangle& t) {
        // The vertex number is tested before it is used as an index, so the order of the two
        // conditions matters.
        for (uint16_t n : t.Vertices)
            if (n >= VertexCount || Vertices[n].Position >= PositionCount)
                return false;
        return true;
    };
    // A single chunk keeps the triangles' own numbers when the entry's
    // vertex count (3 a triangle) covers them all; otherwise, and for
    // every chunk of a longer mesh, vertices are numbered densely per chunk.
    if (TriangleCount <= kUnlitChunkTriangles && VertexCount <= 3 * TriangleCount) {
        ChunkVertexCounts[0] = uint16_t(VertexCount);
        for (int32_t t = 0; t < TriangleCount; ++t) {
            const bool keep = drawable(Triangles[t]);
            for (int32_t k = 0; k < 3; ++k)
                LocalNumbers[3 * t + k] = keep ? Triangles[t].Vertices[k] : kUnlitDroppedVertex;
        }
        return;
    }
    // Holds the number a mesh vertex got in the current chunk, -1 for none yet. Triangles (7, 9,
    // 12) and (9, 12, 30) become (0, 1, 2) and (1, 2, 3), and the chunk counts 4 vertices.
    std::vector<int32_t> remap(size_t(VertexCount), -1);
    for (int32_t chunk = 0; chunk < ChunkCount; ++chunk) {
        const int32_t first = chunk * kUnlitChunkTriangles;
        const int32_t end = std::min(TriangleCount, first + kUnlitChunkTriangles);
        int32_t next = 0;
        for (int32_t t = first; t < end; ++t) {
            const bool keep = drawable(Triangles[t]);
            for (int32_t k = 0; k < 3; ++k) {
                if (!keep) {
                    LocalNumbers[3 * t + k] = kUnlitDroppedVertex;
                    continue;
                }
                const uint16_t n = Triangles[t].Vertices[k];
                if (remap[n] < 0)
                    remap[n] = next++;
                LocalNumbers[3 * t + k] = uint16_t(remap[n]);
            }
        }
        ChunkVertexCounts[chunk] = uint16_t(next);
        // Only entries named by this chunk go back to -1, so the cost follows its triangles and
        // not the whole vertex list. Dropped triangles are walked too, hence the range test.
        for (int32_t t = first; t < end; ++t)
            for (uint16_t n : Triangles[t].Vertices)
                if (n < VertexCount)
                    remap[n] = -1;
    }
}

CEngineUnlitProceduralMesh::~CEngineUnlitProceduralMesh()
{
    // Positions lies at offset 0 of the block, so this one call releases all five arrays.
    if (Built)
        EngineFree(Positions);
}

void CEngineUnlitProceduralMesh::Submit(const CSceneContext&)
{
    // An empty mesh has no triangle 0 and no texture: nothing is touched.
    if (TriangleCount <= 0)
        return;
    const CEngineTexture* texture = GetEngineTexture(TextureIndex);
    CTextureLevel* level = GetTexturePhaseLevel(texture, 0.0f, 0);
    if (!level)
        return;
    const uint32_t flags = texture->RenderBits;
    int32_t remaining = TriangleCount;
    for (int32_t chunk = 0; chunk < ChunkCount; ++chunk) {
        // 600 triangles give entries of 256, 256 and 88. Three vertices a triangle is an upper
        // bound on the chunk's local numbers.
        const int32_t count = std::min(remaining, kUnlitChunkTriangles);
        if (count > 0)
            AppendBatchEntry(level, flags, this, uint16_t(chunk), uint16_t(count), uint16_t(3 * count), 0);
        remaining -= kUnlitChunkTriangles;
    }
}

void CEngineUnlitProceduralMesh::Draw(uint16_t drawParameter, BatchEntry* entry)
{
    if (!Built || drawParameter >= ChunkCount)
        return;
    const int32_t first = int32_t(drawParameter) * kUnlitChunkTriangles;
    const int32_t end = std::min(TriangleCount, first + kUnlitChunkTriangles);
    const bool viewSpace = (Flags & kProceduralViewSpace) != 0;
    // The null orientation keeps the view's own matrix, so positions passed to Transform are world
    // positions; the last argument asks for clipping.
    BeginObject(entry, true, nullptr, Vector3{}, 1.0f, false);
    for (int32_t t = first; t < end; ++t) {
        const uint16_t* local = LocalNumbers + 3 * t;
        // The three numbers of a triangle are marked together, so testing the first is enough.
        if (local[0] == kUnlitDroppedVertex)
            continue;
        for (int32_t k = 0; k < 3; ++k) {
            const uint32_t n = local[k];
            // The flag stays set until EndObject, so a vertex shared by triangles of the chunk is
            // projected once.
            if (GetVertexFlags()[n] & kVertexTransformed)
                continue;
            const Vector3& position = Positions[Vertices[Triangles[t].Vertices[k]].Position];
            if (viewSpace)
                g_ObjectCallbacks.ViewTransform(n, position);
            else
                g_ObjectCallbacks.Transform(n, position);
        }
        // Needs all three vertices projected. It sets kVertexMustWrite on those whose attributes
        // are wanted, so the output loop must follow it.
        g_ObjectCallbacks.Triangle(local[0], local[1], local[2]);
        for (int32_t k = 0; k < 3; ++k) {
            const uint32_t n = local[k];
            if (!(GetVertexFlags()[n] & kVertexMustWrite))
                continue;
            const ProceduralVertex& vertex = Vertices[Triangles[t].Vertices[k]];
            OutputWorldVertex(n, Vector3{vertex.Red * 255.0f, vertex.Green * 255.0f, vertex.Blue * 255.0f}, vertex.U,
                              vertex.V);
        }
    }
    EndObject();
}

CEngineUnlitProceduralMesh* CreateUnlitProceduralMesh(const ProceduralMesh& mesh, void* owner)
{
    // Sizes are capped before the cast, so that a huge one cannot become a negative count.
    return NewWorldPrimitive<CEngineUnlitProceduralMesh>(
        int32_t(std::min<size_t>(mesh.Positions.size(), 0x7FFFFFFF)),
        int32_t(std::min<size_t>(mesh.Vertices.size(), 0x7FFFFFFF)),
        int32_t(std::min<size_t>(mesh.Triangles.size(), 0x7FFFFFFF)), mesh.Positions.data(), mesh.Vertices.data(),
        mesh.Triangles.data(), mesh.Flags, owner);
}

void UnlitProceduralMeshSink::AddMesh(const ProceduralMesh& mesh)
{
    CEngineUnlitProceduralMesh* primitive = CreateUnlitProceduralMesh(mesh, m_owner);
    if (!primitive)
        return;
    // Submit hands the primitive's address to the batch entries for a later Draw, so the frame
    // takes hold of it first.
    PushFramePrimitive(primitive);
    primitive->Submit(m_scene);
}
