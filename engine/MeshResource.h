#pragma once
// Mesh files and mesh resources: static polygon meshes, vertex-animated
// meshes and groups of meshes placed at offsets, read from mesh files
// (chunk files with the outer id "VMSH") and kept in the mesh cache.
//
// The mesh cache maps a cache name (the mesh name, or "<name>TEXTURE_SET<n>"
// for a texture set n other than 0) to an entry; the entry's name-table
// index is the mesh cache index handed to the bridge and the primitives.
// Resources load on first use and may be dropped again under memory
// pressure while no one uses them.
//
// Mesh files are user data: a file that does not match its layout (a chunk
// or count beyond its bytes, an index beyond its table, a float that is not
// finite, a count beyond the engine's limits) is refused with one log line,
// and its entry then answers no resource until shutdown.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/EngineHeap.h"
#include "engine/Matrix3.h"

// The standard containers of a resource, on the engine heap.
template <class T>
struct EngineHeapAllocator {
    using value_type = T;
    EngineHeapAllocator() = default;
    template <class U>
    EngineHeapAllocator(const EngineHeapAllocator<U>&) {}
    T* allocate(size_t n)
    {
        void* p = EngineAlloc(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { EngineFree(p); }
    template <class U>
    bool operator==(const EngineHeapAllocator<U>&) const { return true; }
};
template <class T>
using EngineVector = std::vector<T, EngineHeapAllocator<T>>;

inline constexpr int32_t kMeshMaxMaterials = 256;
inline constexpr int32_t kMeshMaxLevels = 16;
inline constexpr int32_t kMeshMaxLevelTriangles = 255;
inline constexpr int32_t kMeshMaxVertices = 65535;
// Draw parameters from 1000 up stand for bump passes and shadows, so a
// sprite index never reaches them.
inline constexpr int32_t kMeshMaxSprites = 999;
// Groups inside groups load at most this deep.
inline constexpr int32_t kMeshMaxGroupDepth = 16;

struct MeshVertex {
    uint16_t Point = 0;    // geometry point (static) or animated point
    uint32_t PackedUV = 0; // u low 16 bits, v high; 32768 = 1.0
    float Normal[3] = {};
};

struct MeshSprite {
    float MipFactor = 0.0f;
    uint8_t LevelTriangles[kMeshMaxLevels] = {};
    uint32_t LevelStart[kMeshMaxLevels] = {}; // byte offset of each level's triangles
    EngineVector<uint8_t> Triangles;          // 3 bytes each, padded to 4
    uint16_t VertexCount = 0;
    EngineVector<MeshVertex> Vertices;
    int32_t Material = -1; // engine texture index
};

struct MeshControlPoint {
    uint32_t Point = 0;
    uint32_t Id = 0;
};

struct MeshAnimControl {
    uint16_t Sprite = 0;
    uint16_t Vertex = 0;
    uint32_t Id = 0;
};

class CMeshResourceBase {
public:
    enum Kind : int32_t { kPoly = 0, kAnimated = 1, kGroup = 2 };
    virtual ~CMeshResourceBase() = default;
    virtual int32_t GetKind() const = 0;
    // Loads the textures of the materials (make chains as asked), or, for a
    // group, every member.
    virtual void SetTextureLevel(int32_t makeChains) = 0;

    // The engine texture of the mesh's shadow seen from above, rendered on
    // first use; -1 until then.
    int32_t ShadowTexture = -1;
};

class CPolyMeshResource : public CMeshResourceBase {
public:
    int32_t GetKind() const override { return kPoly; }
    void SetTextureLevel(int32_t makeChains) override;

    int32_t LevelCount = 0;
    Vector3 Centre;
    float Radius = 0.0f;
    uint16_t LevelZeroTriangles = 0; // set with the texture level
    EngineVector<MeshSprite> Sprites;
    EngineVector<Vector3> Points;
    EngineVector<MeshControlPoint> Controls;
};

class CAnimMeshResource : public CMeshResourceBase {
public:
    int32_t GetKind() const override { return kAnimated; }
    void SetTextureLevel(int32_t makeChains) override;

    // A vertex's position at time t (frames, fractional) in frame f: the
    // key in force at f, blended towards the point's next key of the same
    // block when there is one. Zero for a sprite, vertex or frame out of
    // range.
    Vector3 GetVertexPosition(int32_t sprite, float t, int32_t frame, int32_t vertex) const;
    // The position a packed key stands for.
    Vector3 UnpackKey(uint32_t packed) const;

    int32_t LevelCount = 0;
    int32_t FrameCount = 0; // T
    int32_t PointCount = 0; // P
    uint32_t Flags = 0;     // bit 0: loops
    Vector3 Centre;
    float Radius = 0.0f;
    float Extent = 0.0f;
    float Scale[3] = {};    // E / (511 x 2^20), E / (511 x 2^10), E / 511
    EngineVector<MeshSprite> Sprites;
    EngineVector<uint32_t> KeyPositions;
    EngineVector<uint8_t> KeyFrames;
    EngineVector<uint32_t> FirstKeys;   // (T / 128 + 1) x P
    EngineVector<uint8_t> KeyOffsets;   // P x T
    EngineVector<MeshAnimControl> Controls;
};

struct MeshGroupMember {
    int32_t Mesh = -1; // mesh cache index
    Vector3 Offset;
};

class CMeshGroup : public CMeshResourceBase {
public:
    int32_t GetKind() const override { return kGroup; }
    void SetTextureLevel(int32_t makeChains) override;

    EngineVector<MeshGroupMember> Members;
};

// Where mesh file bytes come from: the bytes of a name and their size, or
// null. The default asks the bridge (LoadMeshFile); tests and tools set
// their own; null restores the default.
using MeshFileSource = const uint8_t* (*)(const char* name, size_t* size);
void SetMeshFileSource(MeshFileSource source);

// Reads a mesh resource by cache name ("...TEXTURE_SET<n>" selects the
// texture set) and sets its texture level. Null, with one log line, when
// the file is missing or refused.
CMeshResourceBase* CreateMeshResource(const char* name, int32_t textureLevel);
void DestroyMeshResource(CMeshResourceBase* resource);

// The mesh cache. RegisterMeshResource answers the mesh cache index (-1
// when the name cannot be kept); a texture level of 0 loads at once.
int32_t RegisterMeshResource(const char* name, int32_t loadNow, int32_t textureLevel, int32_t textureSet);
// The resource of a cache index, loaded when needed and marked in use until
// ReleaseMeshResource; null when it cannot be had.
CMeshResourceBase* GetMeshResource(int32_t index);
void ReleaseMeshResource(int32_t index);
// The control points of a cache entry's poly or animated mesh: their count,
// and the id of one (0 out of range, for another kind or without a resource).
int32_t GetMeshControlPointCount(int32_t index);
int32_t GetMeshControlPointId(int32_t index, int32_t point);
// The point list of a cache entry's poly or animated mesh: every control
// point's position (mesh space, engine units; an animated mesh at frame 0)
// and id, in file order. Empty for another kind or without a resource.
struct MeshListPoint {
    Vector3 Position;
    int32_t Value = 0;
};
std::vector<MeshListPoint> GetMeshPointList(int32_t index);
// Drops the resources of a tenth of the entries, least recently used
// first, never one in use; true when one was dropped.
bool TrimMeshCache();
// An empty cache (engine start), and everything freed (engine shutdown).
void InitMeshCache();
void ReleaseMeshCache();

// For tests and the log: the entry count, an entry's cache name ("" out of
// range), whether it holds a resource, and whether it was refused.
int32_t GetMeshCacheCount();
const char* GetMeshCacheName(int32_t index);
bool IsMeshLoaded(int32_t index);
bool IsMeshRefused(int32_t index);
