#pragma once
// Static world geometry: meshes placed on a tile and height grids, whose
// vertices are placed, warped and lit by the static lights once when the
// tile is built; each frame adds only the dynamic lights and, on tiles
// that have one, the second warp. Also the height grid rebuilt every frame
// (water and other moving surfaces).
#include <cstdint>

#include "engine/MeshResource.h"
#include "engine/WorldPrimitives.h"

struct StaticGeometryVertex {
    Vector3 Position;      // world, warped
    uint32_t TexCoord = 0; // u low 16 bits, v high; 32768 = 1.0
    Vector3 Normal;        // world
    Vector3 BakedColour;   // static lights, 0 .. 255
};

// One texture's triangles. The counts are 16-bit: a group may hold more
// vertices than a byte counts, though its triangles name the first 256.
struct StaticGeometryGroup {
    float Size = 0.0f;         // the group's size factor for the level slot
    int32_t TextureIndex = 0;
    EngineVector<uint8_t> Triangles;  // 3 vertex numbers a triangle
    EngineVector<StaticGeometryVertex> Vertices;
    uint16_t TriangleCount = 0;
    uint16_t VertexCount = 0;
};

struct CStaticMeshGeometry {
    EngineVector<StaticGeometryGroup> Groups;
    Vector3 Centre;            // bounding sphere, world
    Vector3 Colour;            // 0 .. 255
    float Radius = 0.0f;
    uint32_t BakedLightMask = 0;
    uint32_t StaticLightMask = 0;
    uint32_t LightMask = 0;    // per frame
};

// Fills geometry from a mesh placed at position with the rotation (the
// first warp grid bends it; flag 0x80 turns the normals round).
void BuildStaticMeshGeometry(CStaticMeshGeometry& geometry, const CMeshResourceBase* mesh, const Vector3& position,
                             const Matrix3& rotation, const Vector3& colour, uint32_t flags);
void ComputeGeometryBounds(CStaticMeshGeometry& geometry);
// Bakes the static lights of query 0x60 into the vertices and keeps the
// lights of query 0xA0 for every frame.
void PrepareGeometryLighting(CStaticMeshGeometry& geometry, const LightList& lights);
void UpdateGeometryLightMask(CStaticMeshGeometry& geometry, const LightList& lights);
// Emits one group; warpGrid is the tile's second lattices (or null).
void DrawStaticGeometry(const CStaticMeshGeometry& geometry, int32_t group, BatchEntry* entry, const LightList* lights,
                        bool needsClipping, const void* warpGrid, int32_t tileX, int32_t tileY, float alpha);

// The frame's view flag bits that hide static meshes; a mesh flagged with
// 0x8 shows while bit 1 is set, one flagged 0x10 while bit 2 is.
bool IsStaticMeshHidden(uint32_t primitiveFlags, uint32_t viewFlags);

// The optional texture triple of a static mesh.
struct StaticMeshTextures {
    int32_t Ignored = 0;
    int32_t LayerTexture = 0;
    float LayerTexturePhase = 0.0f;
};

class CEngineStaticMesh : public CEngineStaticPrimitive {
public:
    CEngineStaticMesh(const Vector3& position, const Matrix3& rotation, int32_t meshIndex, uint32_t flags,
                      const Vector3& colour, float texturePhase, const StaticMeshTextures* textures);
    void Submit(const CSceneContext& scene) override;
    void Draw(uint16_t drawParameter, BatchEntry* entry) override;
    void PrepareStaticLighting(void* lights) override;

    CStaticMeshGeometry Geometry;
    const LightList* Lights = nullptr;
    uint32_t Flags = 0;
    const void* WarpGrid = nullptr;
    uint16_t TileX = 0;
    uint16_t TileY = 0;
    float TexturePhase = 0.0f;
    StaticMeshTextures Textures;
    float Alpha = 1.0f;
    bool NeedsClipping = true;
};

// Height grids of n cells a side: static ones at most 11 (their vertex
// numbers are bytes), dynamic ones at most 181 (16-bit counts).
inline constexpr int32_t kMaxStaticHeightCells = 11;
inline constexpr int32_t kMaxDynamicHeightCells = 181;

class CEngineStaticHeightField : public CEngineStaticPrimitive {
public:
    // heights and normals: (n + 1)^2 each, row by row. A grid of n outside
    // 1 .. 11 builds nothing (one log line).
    CEngineStaticHeightField(const Vector3& origin, int32_t n, bool reversed, const float* heights,
                             const Vector3* normals, int32_t textureIndex, uint32_t flags, int32_t ignored,
                             const Vector3& colour);
    void Submit(const CSceneContext& scene) override;
    void Draw(uint16_t drawParameter, BatchEntry* entry) override;
    void PrepareStaticLighting(void* lights) override;

    uint32_t Flags = 0;
    const LightList* Lights = nullptr;
    CStaticMeshGeometry Geometry;
    int32_t TextureIndex = 0;
    int32_t Cells = 0;
    const void* WarpGrid = nullptr;
    uint16_t TileX = 0;
    uint16_t TileY = 0;
};

class CEngineDynamicHeightField : public CEngineDynamicPrimitive {
public:
    // A grid of n outside 1 .. 181 draws nothing (one log line).
    CEngineDynamicHeightField(const Vector3& origin, int32_t n, const float* heights, const Vector3* normals,
                              int32_t textureIndex, int32_t bumpTexture, int32_t environmentTexture, uint32_t flags,
                              float alpha, const Vector3& colour, float texturePhase);
    void Submit(const CSceneContext& scene) override;
    void Draw(uint16_t drawParameter, BatchEntry* entry) override;

    int32_t Cells = 0;
    EngineVector<Vector3> Normals;
    EngineVector<float> Heights;     // base height added
    int32_t TextureIndex = 0;
    int32_t BumpTexture = 0;
    int32_t EnvironmentTexture = 0;
    Vector3 Origin;                  // x, y and the base height
    Vector3 Centre;
    float Alpha = 1.0f;
    uint32_t Flags = 0;
    Vector3 Colour;                  // 0 .. 255
    float TexturePhase = 0.0f;
    const LightList* Lights = nullptr;
};

// The environment texture's coordinate of a dynamic height field vertex:
// continuous over neighbouring fields, repeating every 12 tiles, shifted
// by the normal's component.
float EnvironmentCoordinate(float normal, float origin, int32_t i, int32_t n);
