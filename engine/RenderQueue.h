#pragma once
// The render queue: the frame's batch entries, grouped at present into
// render batches that share texture pages and render state; immediate
// batches are drawn pass by pass at once, depth-sorted ones are linked into
// 1,024 depth buckets that the flush draws from the farthest (1023) to the
// nearest. The same records serve the Direct3D-shaped device and the
// software rasteriser; only the drawing calls differ.
//
// Records refer to each other by index where their arrays move when they
// grow. Everything runs on the game thread.
#include <cstdint>
#include <vector>

#include "engine/SoftwareRaster.h"
#include "engine/TexturePage.h"
#include "platform/Device3D.h"

class CEnginePrimitiveBase;

// Render flags: one word per batch pass, copied into every queued record.
enum : uint32_t {
    kRenderAdditive = 0x1,
    kRenderAlphaTest = 0x2,       // software quads skip texels of alpha 0
    kRenderAlphaBlend = 0x20,
    kRenderLit = 0x40,
    kRenderDepthWrite = 0x80,
    kRenderDepthTest = 0x100,
    kRenderDepthSorted = 0x200,
    kRenderBilinear = 0x400,
    kRenderHasBump = 0x800,
    kRenderDarken = 0x1000,
    kRenderSprite2D = 0x2000,
    kRenderVertexAlpha = 0x4000,
    kRenderBump = 0x8000,
    kRenderBumpLuminance = 0x10000,
};

// What the engine's device set-up hands the render queue and the vertex
// pipeline.
struct EngineDeviceRecord {
    platform::Device3D* Device = nullptr;  // null on the software path
    uint32_t StageCount = 1;               // texture stages of the vertex format (1..4)
    uint16_t EngineFlags = 0;
};

// EngineFlags bits.
enum : uint16_t {
    kEngineFlagSoftware = 0x1,
    kEngineFlagGamma = 0x2,
    kEngineFlag32BitTextures = 0x4,
    kEngineFlagSoftwareFilter = 0x8,
    kEngineFlagTextureOp1 = 0x10,
    kEngineFlagTextureOp2 = 0x20,
    kEngineFlagAlternativeBlend = 0x40,
};

// One primitive's share of a frame's drawing.
struct BatchEntry {
    CTextureLevel* Levels[4] = {};
    uint32_t PassFlags[2] = {};
    uint16_t TriangleCount = 0;
    uint16_t VertexCount = 0;    // bound on the distinct vertex numbers Draw uses
    uint8_t DepthRange = 0;      // 0 the world, 1 the 2-D overlay
    uint8_t TextureCount = 0;    // at most 4
    uint8_t PassCount = 0;       // at most 2
    uint8_t TexturesPerPass[2] = {};
    int8_t BucketBias = 0;
    CEnginePrimitiveBase* Primitive = nullptr;
    BatchEntry* NextInBatch = nullptr;
    uint16_t DrawParameter = 0;
};

// A growable array of batch entries on the engine heap.
struct BatchEntryArray {
    int32_t GrowthStep = 512;
    int32_t Capacity = 0;
    BatchEntry* Entries = nullptr;
    int32_t Count = 0;
};

struct RenderBatch {
    CTexturePage* Pages[4] = {};
    uint32_t PassFlags[2] = {};
    // Sums over the entries. Wider than an entry's counts: entries join a
    // batch by triangles, and their vertex counts may sum past 16 bits.
    uint32_t TriangleTotal = 0;
    uint32_t VertexTotal = 0;
    uint8_t TextureCount = 0;
    uint8_t PassCount = 0;
    uint8_t TexturesPerPass[2] = {};
    int8_t BucketBias = 0;
    BatchEntry* Entries = nullptr;       // newest first
    RenderBatch* NextOfPage = nullptr;
    RenderBatch* NextInFrame = nullptr;
};

inline constexpr int32_t kDepthBuckets = 1024;
inline constexpr uint32_t kQueuedQuadBit = 0x40000000u;
inline constexpr uint32_t kMaxBatchTriangles = 256;

struct QueuedTriangle {
    int32_t Next = -1;
    uint32_t Flags = 0;
    CTexturePage* Pages[3] = {};
    uint8_t TextureCount = 0;
    uint32_t Vertices[3] = {};  // absolute indices into the frame's vertices
};

struct QueuedQuad {
    int32_t Next = -1;
    uint32_t Flags = 0;
    CTexturePage* Page = nullptr;
    uint8_t TextureCount = 1;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t U = 0;
    int32_t V = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    uint32_t Colour = 0xFFFFFFFFu;  // ARGB; all ones unmodulated
};

// The software path's drawing calls. They default to the rasteriser's; a
// test installs recording ones.
struct SoftwareDrawTable {
    void (*ResetSpanFiller)() = nullptr;
    void (*SelectSpanFiller)(uint32_t renderFlags, bool softwareFilter) = nullptr;
    void (*RasteriseTriangleZ)(const SoftwareVertex*, const SoftwareVertex*, const SoftwareVertex*) = nullptr;
    void (*RasteriseTriangle)(const SoftwareVertex*, const SoftwareVertex*, const SoftwareVertex*) = nullptr;
    void (*SetTexelBase)(const uint32_t* page) = nullptr;
    void (*DrawQuad)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) = nullptr;
    void (*DrawQuadAlphaTested)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) = nullptr;
    void (*DrawQuadBlended)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) = nullptr;
    void (*DrawQuadAdditive)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) = nullptr;
};
SoftwareDrawTable DefaultSoftwareDrawTable();
// Installs a table (the default one when null).
void SetSoftwareDrawTable(const SoftwareDrawTable* table);

// Where the current batch writes: the vertex pipeline reads and advances
// this as primitives emit.
struct RenderCursor {
    RenderBatch* Batch = nullptr;
    bool DepthSorted = false;
    bool Software = true;
    uint32_t Flags0 = 0;             // pass 0's render flags
    uint32_t BatchVertexCount = 0;   // output indices handed out
    uint32_t BatchTriangleCount = 0;
    // Output indices the current batch may hand out, and triangles its
    // index list holds (immediate batches).
    uint32_t VertexLimit = 0;
    uint32_t TriangleLimit = 0;
    uint8_t* Stream[2] = {};         // Direct3D vertices, Stride bytes each
    SoftwareVertex* SoftwareStream[2] = {};
    uint16_t* Indices = nullptr;
    uint32_t Stride = 28;
    uint32_t StageCount = 1;
};
extern RenderCursor g_RenderCursor;

// The frame's batch entry array, and the depth-range index new entries take
// (0 while the scene is built, 1 from Begin2D to the next scene).
BatchEntryArray& GetFrameBatchEntries();
extern uint8_t g_CurrentDepthRange;

// Set-up and release with the device (software when Device is null or
// flag bit 0 is set).
void InitRenderQueue(const EngineDeviceRecord& record);
void ReleaseRenderQueue();
void InitBatchLists();
void ReleaseBatchLists();
void ResetDepthBuckets();
bool IsRenderQueueSoftware();
void SetDeviceViewport(int32_t x, int32_t y, int32_t width, int32_t height);

// Makes the array hold index; whole growth steps, new entries zeroed.
void GrowBatchArray(BatchEntryArray& array, int32_t index);
void TouchTextureLevel(CTextureLevel* level, uint32_t renderFlags);

void BeginBatch(RenderBatch* batch);
void EndBatch();
void DrawBatchTriangles(uint32_t stream, uint32_t triangles, uint32_t vertices);
// A triangle of the current (depth-sorted) batch, by output indices.
void QueueTriangle(uint32_t a, uint32_t b, uint32_t c, int32_t depth);
// A software 2-D quad; the caller fills flags, page and the seven values.
QueuedQuad* QueueQuad(int32_t depth);
void BuildRenderBatches();
void FlushRenderQueue();
void SetRenderState(uint32_t flags);
void BindTexturePage(CTexturePage* page, uint32_t stage);

// The queue's state, for tests and the benchmarks.
int32_t GetDepthBucketHead(int32_t bucket);
const std::vector<QueuedTriangle>& GetQueuedTriangles();
const std::vector<QueuedQuad>& GetQueuedQuads();
uint32_t GetFrameVertexBase();
uint32_t GetQueuedTriangleCount();
uint32_t GetCurrentRenderFlags();
uint32_t GetStagesInUse();
const uint8_t* GetFrameVertexBytes();          // Direct3D frame vertices
const SoftwareVertex* GetFrameSoftwareVertices();
uint32_t GetRenderBatchCount();                // batches built by the last BuildRenderBatches

// The frame's pick circles.
struct PickCircle {
    float X = 0.0f;
    float Y = 0.0f;
    float RadiusSquared = 0.0f;
    CEnginePrimitiveBase* Primitive = nullptr;
};
inline constexpr int32_t kMaxPickCircles = 256;
// False when the list is full.
bool AddPickCircle(float x, float y, float radiusSquared, CEnginePrimitiveBase* primitive);
void ClearPickCircles();
int32_t GetPickCircleCount();
CEnginePrimitiveBase* NextPickCircle(float x, float y, int32_t& cursor);
