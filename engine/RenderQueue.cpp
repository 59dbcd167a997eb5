/*
 * Turns a frame's collected batch entries into draw calls, either through Direct3D or through a
 * table of software rasterisers. BuildRenderBatches groups the entries by texture page, pass flags
 * and depth bias, then lets their primitives write geometry through g_RenderCursor between
 * BeginBatch and EndBatch. Unsorted batches are drawn in EndBatch, while depth-sorted ones leave
 * triangles in depth buckets that FlushRenderQueue later draws from the highest bucket down. All
 * of it works on the single g_queue, whose path and buffers InitRenderQueue sets up, so that call
 * comes first and a build comes before its flush. The pick circles at the end are a separate list
 * for hit tests.
 */
#include "engine/RenderQueue.h"

#include <algorithm>
#include <cstring>

#include "engine/EngineDevice.h"
#include "engine/EngineHeap.h"
#include "engine/EnginePrimitive.h"
#include "library/Log.h"

RenderCursor g_RenderCursor;
uint8_t g_CurrentDepthRange = 0;

namespace {

constexpr uint32_t kGrowthStep = 512;
constexpr uint32_t kStreamVertices = 1024;
constexpr uint32_t kIndexListTriangles = 1024;
// The most triangles and vertices clipping makes of one triangle.
constexpr uint32_t kClipTriangles = 5;
constexpr uint32_t kClipVertices = 7;
// Output indices of an immediate batch are 16-bit.
constexpr uint32_t kMaxBatchVertices = 65536;

// The vectors here are grown storage, so their sizes are capacities; the number of live elements
// is in the separate counters such as TriangleCount and QuadCount.
struct QueueState {
    EngineDeviceRecord Record;
    bool Software = true;
    bool Initialised = false;
    // Head of each bucket's chain, linked through the Next field of the queued triangles and
    // quads; -1 is an empty bucket.
    int32_t Buckets[kDepthBuckets];
    std::vector<QueuedTriangle> Triangles;
    uint32_t TriangleCount = 0;
    std::vector<QueuedQuad> Quads;
    uint32_t QuadCount = 0;
    std::vector<uint8_t> Vertices;           // Direct3D frame vertices
    std::vector<SoftwareVertex> SoftwareVertices;
    // Where the current batch's vertices start in the frame vertex array. It moves on only in
    // EndBatch, so indices given to QueueTriangle stay relative to the batch until then.
    uint32_t VertexBase = 0;
    // Indexed by frame vertex, it holds that vertex's position in the stream of the draw being
    // built. It must stay at least as long as the Direct3D frame vertex array, so
    // ReserveFrameVertices grows the two together.
    std::vector<int16_t> Remap;              // -1: not in the draw being built
    std::vector<uint8_t> Streams[2];
    std::vector<SoftwareVertex> SoftwareStreams[2];
    std::vector<uint16_t> IndexList;
    uint32_t VertexFormat = 0;
    uint32_t Stride = 28;
    uint32_t CurrentFlags = 0;
    uint32_t StagesInUse = 1;
    std::vector<RenderBatch> Batches;
    uint32_t BuiltBatches = 0;
    PickCircle Circles[kMaxPickCircles];
    int32_t CircleCount = 0;
    SoftwareDrawTable Table = DefaultSoftwareDrawTable();

    QueueState() { std::fill(std::begin(Buckets), std::end(Buckets), -1); }
};

QueueState g_queue;

inline QueueState& Q()
{
    return g_queue;
}

BatchEntryArray g_entries;
// The batch list head of entries without a texture.
CTexturePage g_noPage;

// Capacity in whole steps of 512 until it exceeds needed.
uint32_t StepsAbove(uint32_t current, uint64_t needed)
{
    // The result is strictly greater than needed, so an element with index needed fits: current
    // 512 and needed 511 stay at 512, while needed 512 gives 1024.
    uint64_t capacity = current;
    while (capacity <= needed)
        capacity += kGrowthStep;
    return uint32_t(std::min<uint64_t>(capacity, UINT32_MAX));
}

uint32_t VertexCapacity()
{
    QueueState& q = Q();
    return q.Software ? uint32_t(q.SoftwareVertices.size()) : uint32_t(q.Vertices.size() / q.Stride);
}

// Growing may move the array and so invalidate the cursor's stream pointers. BeginBatch therefore
// reserves for the whole batch before it takes them.
void ReserveFrameVertices(uint64_t needed)
{
    QueueState& q = Q();
    const uint32_t current = VertexCapacity();
    if (current > needed)
        return;
    const uint32_t capacity = StepsAbove(current, needed);
    if (q.Software) {
        q.SoftwareVertices.resize(capacity);
    } else {
        q.Vertices.resize(size_t(capacity) * q.Stride);
        q.Remap.resize(capacity, int16_t(-1));
    }
}

void ReserveTriangles(uint64_t needed)
{
    QueueState& q = Q();
    if (q.Triangles.size() > needed)
        return;
    q.Triangles.resize(StepsAbove(uint32_t(q.Triangles.size()), needed));
}

CTexturePage* PageKey(CTexturePage* page)
{
    return page ? page : &g_noPage;
}

// Depths outside the range, negative ones included, fall into the last bucket. The flush starts
// there, so such items are drawn first and end up behind the rest: depth -10 is treated like one
// that is too far away.
int32_t BucketOf(int64_t depth)
{
    return depth < 0 || depth >= kDepthBuckets ? kDepthBuckets - 1 : int32_t(depth);
}

void SetStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    Q().Record.Device->SetTextureStageState(stage, state, value);
}

// Sets all the device's stages and not just those in use, so the bump stages already have the
// right filter when they are switched on later.
void SetFilter(uint32_t value)
{
    for (uint32_t stage = 0; stage < Q().Record.StageCount; ++stage) {
        SetStageState(stage, platform::kD3DTssMagFilter, value);
        SetStageState(stage, platform::kD3DTssMinFilter, value);
    }
}

void SetStage0Modulate()
{
    using namespace platform;
    SetStageState(0, kD3DTssColorOp, kD3DTopModulate);
    SetStageState(0, kD3DTssColorArg1, kD3DTaTexture);
    SetStageState(0, kD3DTssColorArg2, kD3DTaDiffuse);
    SetStageState(0, kD3DTssAlphaOp, kD3DTopModulate);
    SetStageState(0, kD3DTssAlphaArg1, kD3DTaTexture);
    SetStageState(0, kD3DTssAlphaArg2, kD3DTaDiffuse);
}

// Stage 0 draws the base texture, stage 1 reads the bump map that shifts the coordinates of stage
// 2, and stage 2 adds its texture on top. Alpha operations are disabled from stage 1 on, so alpha
// comes from stage 0 alone.
void SetBumpStages(uint32_t operation)
{
    using namespace platform;
    SetStage0Modulate();
    SetStageState(1, kD3DTssColorOp, operation);
    SetStageState(1, kD3DTssColorArg1, kD3DTaTexture);
    SetStageState(1, kD3DTssColorArg2, kD3DTaCurrent);
    SetStageState(1, kD3DTssAlphaOp, kD3DTopDisable);
    // The bump matrix is the identity, with luminance scale 1 and offset 0, so the offsets in the
    // map apply unscaled. Direct3D takes these floats as raw bits in an integer state value.
    SetStageState(1, kD3DTssBumpEnvMat00, D3DFloatBits(1.0f));
    SetStageState(1, kD3DTssBumpEnvMat01, D3DFloatBits(0.0f));
    SetStageState(1, kD3DTssBumpEnvMat10, D3DFloatBits(0.0f));
    SetStageState(1, kD3DTssBumpEnvMat11, D3DFloatBits(1.0f));
    SetStageState(1, kD3DTssBumpEnvLScale, D3DFloatBits(1.0f));
    SetStageState(1, kD3DTssBumpEnvLOffset, D3DFloatBits(0.0f));
    SetStageState(2, kD3DTssColorOp, kD3DTopAdd);
    SetStageState(2, kD3DTssColorArg1, kD3DTaTexture);
    SetStageState(2, kD3DTssColorArg2, kD3DTaCurrent);
    SetStageState(2, kD3DTssAlphaOp, kD3DTopDisable);
    Q().StagesInUse = 3;
}

// Walks the buckets from far to near and draws queued triangles and quads in one mixed sequence.
// Within a bucket the item queued last is drawn first, because queueing pushes onto the head of
// the chain.
void FlushSoftware()
{
    QueueState& q = Q();
    const SoftwareDrawTable& t = q.Table;
    const bool filter = (q.Record.EngineFlags & kEngineFlagSoftwareFilter) != 0;
    const CTexturePage* bound = nullptr;
    for (int32_t bucket = kDepthBuckets - 1; bucket >= 0; --bucket) {
        int32_t index = q.Buckets[bucket];
        q.Buckets[bucket] = -1;
        // The end mark has to be tested before the quad bit: -1 has every bit set and would
        // otherwise be taken for a quad.
        while (index != -1) {
            if (uint32_t(index) & kQueuedQuadBit) {
                const uint32_t n = uint32_t(index) & ~kQueuedQuadBit;
                if (n >= q.QuadCount)
                    break;
                const QueuedQuad& quad = q.Quads[n];
                if (t.SelectSpanFiller)
                    t.SelectSpanFiller(quad.Flags, filter);
                if (quad.Page != bound) {
                    bound = quad.Page;
                    BindTexturePage(quad.Page, 0);
                }
                // One routine is chosen even when several flags are set: blending wins over alpha
                // testing, and alpha testing over additive drawing.
                auto draw = (quad.Flags & kRenderAlphaBlend) ? t.DrawQuadBlended
                            : (quad.Flags & kRenderAlphaTest) ? t.DrawQuadAlphaTested
                            : (quad.Flags & kRenderAdditive)  ? t.DrawQuadAdditive
                                                              : t.DrawQuad;
                if (draw)
                    draw(quad.X, quad.Y, quad.U, quad.V, quad.Width, quad.Height, quad.Colour);
                index = quad.Next;
            } else {
                if (uint32_t(index) >= q.TriangleCount)
                    break;
                const QueuedTriangle& tri = q.Triangles[size_t(index)];
                if (t.SelectSpanFiller)
                    t.SelectSpanFiller(tri.Flags, filter);
                if (tri.Pages[0] != bound) {
                    bound = tri.Pages[0];
                    BindTexturePage(tri.Pages[0], 0);
                }
                const SoftwareVertex* v = q.SoftwareVertices.data();
                auto draw = (tri.Flags & kRenderDepthTest) ? t.RasteriseTriangleZ : t.RasteriseTriangle;
                if (draw)
                    draw(&v[tri.Vertices[0]], &v[tri.Vertices[1]], &v[tri.Vertices[2]]);
                index = tri.Next;
            }
        }
    }
}

// A run of consecutive queued triangles with equal flags and pages, gathered into one indexed
// draw. Triangles holds their queue indices, so that IssueDraw can find the remap entries to undo.
struct PendingDraw {
    uint32_t Flags = 0;
    uint8_t TextureCount = 0;
    CTexturePage* Pages[3] = {};
    uint32_t Triangles[kMaxBatchTriangles];
    uint32_t TriangleCount = 0;
    uint32_t VertexCount = 0;
};

// Draws the gathered run from stream 0 and empties it. With no triangles it returns at once, which
// covers both the first triangle of a flush and a frame without sorted geometry.
void IssueDraw(PendingDraw& draw)
{
    QueueState& q = Q();
    if (draw.TriangleCount == 0)
        return;
    // Only the vertices this draw used are put back to -1, which costs less than clearing the
    // whole table. Left in place, the old positions would make the next draw index vertices that
    // were never copied into its stream.
    for (uint32_t i = 0; i < draw.TriangleCount; ++i)
        for (uint32_t vertex : q.Triangles[draw.Triangles[i]].Vertices)
            q.Remap[vertex] = -1;
    SetRenderState(draw.Flags);
    for (uint32_t stage = 0; stage < draw.TextureCount; ++stage)
        BindTexturePage(draw.Pages[stage], stage);
    DrawBatchTriangles(0, draw.TriangleCount, draw.VertexCount);
    draw.TriangleCount = 0;
    draw.VertexCount = 0;
}

// Draws the sorted triangles from far to near, merging neighbours in that order where their state
// matches. A state change ends the run even if an earlier state comes back later, because merging
// across it would break the depth order.
void FlushDirect3D()
{
    QueueState& q = Q();
    // Static, so it outlives the call, and the counts are reset below. Flags and pages left from
    // an earlier flush do no harm, since a triangle can join only when the run already holds one.
    static PendingDraw draw;
    draw.TriangleCount = 0;
    draw.VertexCount = 0;
    const uint32_t stride = q.Stride;
    for (int32_t bucket = kDepthBuckets - 1; bucket >= 0; --bucket) {
        int32_t index = q.Buckets[bucket];
        q.Buckets[bucket] = -1;
        while (index != -1) {
            // Quads are queued on the software path only.
            if ((uint32_t(index) & kQueuedQuadBit) || uint32_t(index) >= q.TriangleCount)
                break;
            const QueuedTriangle& tri = q.Triangles[size_t(index)];
            const bool joins = draw.TriangleCount > 0 && draw.TriangleCount < kMaxBatchTriangles &&
                               tri.Flags == draw.Flags && tri.TextureCount == draw.TextureCount &&
                               std::equal(tri.Pages, tri.Pages + 3, draw.Pages);
            if (!joins) {
                IssueDraw(draw);
                draw.Flags = tri.Flags;
                draw.TextureCount = tri.TextureCount;
                std::copy(tri.Pages, tri.Pages + 3, draw.Pages);
            }
            // Taken after IssueDraw, which sets the count back to zero; the first triangle of a
            // new run must write its indices at the start of the list.
            uint16_t* indices = q.IndexList.data() + size_t(draw.TriangleCount) * 3;
            for (int k = 0; k < 3; ++k) {
                const uint32_t vertex = tri.Vertices[k];
                // Each frame vertex is copied once per draw and shared afterwards. Triangles (700,
                // 701, 702) and (701, 702, 703) become (0, 1, 2) and (1, 2, 3), with four vertices
                // copied.
                if (q.Remap[vertex] < 0) {
                    q.Remap[vertex] = int16_t(draw.VertexCount);
                    std::memcpy(q.Streams[0].data() + size_t(draw.VertexCount) * stride,
                                q.Vertices.data() + size_t(vertex) * stride, stride);
                    ++draw.VertexCount;
                }
                indices[k] = uint16_t(q.Remap[vertex]);
            }
            draw.Triangles[draw.TriangleCount++] = uint32_t(index);
            index = tri.Next;
        }
    }
    IssueDraw(draw);
}

} // namespace

SoftwareDrawTable DefaultSoftwareDrawTable()
{
    SoftwareDrawTable t;
    t.ResetSpanFiller = &ResetSpanFiller;
    t.SelectSpanFiller = &SelectSpanFiller;
    t.RasteriseTriangleZ = &RasteriseTriangleZ;
    t.RasteriseTriangle = &RasteriseTriangle;
    t.SetTexelBase = &SetSoftwareTexelBase;
    t.DrawQuad = &DrawQuad;
    t.DrawQuadAlphaTested = &DrawQuadAlphaTested;
    t.DrawQuadBlended = &DrawQuadBlended;
    t.DrawQuadAdditive = &DrawQuadAdditive;
    return t;
}

// Null restores the built-in routines. Single entries of a table may be null too: the callers test
// each one before the call and skip that step.
void SetSoftwareDrawTable(const SoftwareDrawTable* table)
{
    Q().Table = table ? *table : DefaultSoftwareDrawTable();
}

BatchEntryArray& GetFrameBatchEntries()
{
    return g_entries;
}

bool IsRenderQueueSoftware()
{
    return Q().Software;
}

// Starts from a released queue, then chooses the path once for all later calls. The record has to
// be stored before any stage state is set, because SetStageState reaches the device through it. A
// table set earlier by SetSoftwareDrawTable is kept.
void InitRenderQueue(const EngineDeviceRecord& record)
{
    using namespace platform;
    ReleaseRenderQueue();
    QueueState& q = Q();
    q.Record = record;
    q.Record.StageCount = std::clamp<uint32_t>(record.StageCount, 1, 4);
    // A record without a device selects the software path whatever its flags say, so the Direct3D
    // branch below can use the device without a test.
    q.Software = !record.Device || (record.EngineFlags & kEngineFlagSoftware);
    q.Initialised = true;
    q.CurrentFlags = 0;
    q.StagesInUse = 1;
    q.VertexBase = 0;
    q.TriangleCount = 0;
    q.QuadCount = 0;
    if (q.Software) {
        q.Stride = sizeof(SoftwareVertex);
        if (q.Table.ResetSpanFiller)
            q.Table.ResetSpanFiller();
        q.SoftwareVertices.assign(kGrowthStep, SoftwareVertex{});
        for (auto& stream : q.SoftwareStreams)
            stream.assign(kStreamVertices, SoftwareVertex{});
        q.Quads.assign(kGrowthStep, QueuedQuad{});
    } else {
        // The texture coordinate count sits at bit 8 of a Direct3D vertex format, hence the shift.
        q.VertexFormat = kD3DFvfXyzRhw | kD3DFvfDiffuse | (q.Record.StageCount << 8);
        // Position with reciprocal w takes 16 bytes and the diffuse colour 4, then each stage adds
        // a pair of floats: 28 bytes with one stage, 36 with two, 52 with four. This must agree
        // with VertexFormat.
        q.Stride = 20 + 8 * q.Record.StageCount;
        Device3D* device = q.Record.Device;
        device->SetRenderState(kD3DRsShadeMode, kD3DShadeGouraud);
        device->SetRenderState(kD3DRsTexturePerspective, 1);
        device->SetRenderState(kD3DRsDitherEnable, 1);
        device->SetRenderState(kD3DRsCullMode, kD3DCullNone);
        device->SetRenderState(kD3DRsSpecularEnable, 0);
        device->SetRenderState(kD3DRsSubPixel, 1);
        device->SetRenderState(kD3DRsZFunc, kD3DCmpLessEqual);
        SetStage0Modulate();
        for (uint32_t stage = 0; stage < q.Record.StageCount; ++stage) {
            SetStageState(stage, kD3DTssTexCoordIndex, stage);
            SetStageState(stage, kD3DTssAddress, kD3DAddressWrap);
        }
        SetRenderState(0);
        q.Vertices.assign(size_t(kGrowthStep) * q.Stride, 0);
        q.Remap.assign(kGrowthStep, int16_t(-1));
        for (auto& stream : q.Streams)
            stream.assign(size_t(kStreamVertices) * q.Stride, 0);
    }
    q.IndexList.assign(size_t(kIndexListTriangles) * 3, 0);
    q.Triangles.assign(kGrowthStep, QueuedTriangle{});
    g_RenderCursor = RenderCursor{};
    g_RenderCursor.Software = q.Software;
    g_RenderCursor.Stride = q.Stride;
    g_RenderCursor.StageCount = q.Record.StageCount;
}

// Leaves the queue on the software path with an empty record, so later calls that would reach the
// device return early. The batch lists, the draw table and the pick circles are not touched.
void ReleaseRenderQueue()
{
    QueueState& q = Q();
    q.Initialised = false;
    q.Triangles = {};
    q.Quads = {};
    q.Vertices = {};
    q.SoftwareVertices = {};
    q.Remap = {};
    for (auto& stream : q.Streams)
        stream = {};
    for (auto& stream : q.SoftwareStreams)
        stream = {};
    q.IndexList = {};
    q.TriangleCount = q.QuadCount = q.VertexBase = 0;
    std::fill(std::begin(q.Buckets), std::end(q.Buckets), -1);
    q.Record = EngineDeviceRecord{};
    q.Software = true;
    g_RenderCursor = RenderCursor{};
}

void InitBatchLists()
{
    ReleaseBatchLists();
    GrowBatchArray(g_entries, 0);
    Q().Batches.assign(kGrowthStep, RenderBatch{});
}

void ReleaseBatchLists()
{
    EngineFree(g_entries.Entries);
    g_entries = BatchEntryArray{};
    Q().Batches = {};
}

// Forgets what is queued by unlinking it; the triangle and quad counts stay as they are until
// FlushRenderQueue resets them.
void ResetDepthBuckets()
{
    std::fill(std::begin(Q().Buckets), std::end(Q().Buckets), -1);
}

void SetDeviceViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    QueueState& q = Q();
    if (!q.Software && q.Record.Device)
        q.Record.Device->SetViewport(x, y, width, height, 0.0f, 1.0f);
}

// Makes the given index usable, growing by whole steps. Pointers to entries become invalid when
// the array grows, so this must not happen while BuildRenderBatches has them linked.
void GrowBatchArray(BatchEntryArray& array, int32_t index)
{
    if (index < array.Capacity && array.Entries)
        return;
    const int32_t step = array.GrowthStep > 0 ? array.GrowthStep : 512;
    int64_t capacity = array.Capacity;
    while (capacity <= index)
        capacity += step;
    BatchEntry* entries = static_cast<BatchEntry*>(EngineAlloc(size_t(capacity) * sizeof(BatchEntry)));
    // On failure the old array and its capacity stay valid, so a caller has to check the capacity
    // before it writes to the index.
    if (!entries)
        return;
    // The block is raw memory, so every entry is constructed in place: old ones as copies, the
    // rest with their defaults.
    for (int64_t i = 0; i < capacity; ++i)
        new (&entries[i]) BatchEntry(i < array.Capacity ? array.Entries[i] : BatchEntry{});
    EngineFree(array.Entries);
    array.Entries = entries;
    array.Capacity = int32_t(capacity);
}

void TouchTextureLevel(CTextureLevel* level, uint32_t renderFlags)
{
    UseTextureLevel(level, (renderFlags & kRenderBilinear) ? 1u : 0u);
}

// Points the cursor at the storage the batch's primitives write to. Depth-sorted batches append to
// the frame arrays, which must last until the flush; others use the two scratch streams, one for
// each pass, which the next batch overwrites.
void BeginBatch(RenderBatch* batch)
{
    QueueState& q = Q();
    RenderCursor& c = g_RenderCursor;
    c.Batch = batch;
    c.BatchVertexCount = 0;
    c.BatchTriangleCount = 0;
    c.Flags0 = batch->PassFlags[0];
    c.DepthSorted = (batch->PassFlags[0] & kRenderDepthSorted) != 0;
    c.Software = q.Software;
    c.Stride = q.Stride;
    c.StageCount = q.Record.StageCount;
    // Clipping makes up to five triangles and seven new vertices of one.
    const uint64_t vertices = uint64_t(batch->VertexTotal) + uint64_t(kClipVertices) * batch->TriangleTotal;
    // Room is made for the worst case, since the clipped amount is unknown beforehand. A batch of
    // 100 triangles and 300 vertices gets limits of 500 triangles and 300 + 7 * 100 = 1000
    // vertices.
    const uint64_t triangles = uint64_t(kClipTriangles) * batch->TriangleTotal;
    if (c.DepthSorted) {
        ReserveFrameVertices(q.VertexBase + vertices);
        ReserveTriangles(q.TriangleCount + triangles);
        c.VertexLimit = uint32_t(std::min<uint64_t>(vertices, VertexCapacity() - q.VertexBase));
        c.TriangleLimit = uint32_t(std::min<uint64_t>(triangles, UINT32_MAX));
        if (q.Software) {
            c.SoftwareStream[0] = q.SoftwareVertices.data() + q.VertexBase;
            c.SoftwareStream[1] = nullptr;
        } else {
            c.Stream[0] = q.Vertices.data() + size_t(q.VertexBase) * q.Stride;
            c.Stream[1] = nullptr;
        }
        // Sorted triangles are recorded through QueueTriangle with their own vertex numbers, so
        // there is no index list to fill.
        c.Indices = nullptr;
        return;
    }
    c.VertexLimit = uint32_t(std::min<uint64_t>(vertices, kMaxBatchVertices));
    c.TriangleLimit = uint32_t(triangles);
    for (int j = 0; j < 2; ++j) {
        if (q.Software) {
            if (q.SoftwareStreams[j].size() < c.VertexLimit)
                q.SoftwareStreams[j].resize(c.VertexLimit);
            c.SoftwareStream[j] = q.SoftwareStreams[j].data();
        } else {
            if (q.Streams[j].size() < size_t(c.VertexLimit) * q.Stride)
                q.Streams[j].resize(size_t(c.VertexLimit) * q.Stride);
            c.Stream[j] = q.Streams[j].data();
        }
    }
    if (q.IndexList.size() < size_t(c.TriangleLimit) * 3)
        q.IndexList.resize(size_t(c.TriangleLimit) * 3);
    c.Indices = q.IndexList.data();
}

// Closes the batch opened by BeginBatch. Sorted geometry is only accounted for here, while
// unsorted geometry is drawn at once, pass by pass, since the streams are reused by the next
// batch.
void EndBatch()
{
    QueueState& q = Q();
    RenderCursor& c = g_RenderCursor;
    RenderBatch* batch = c.Batch;
    if (!batch)
        return;
    if (c.DepthSorted) {
        // The next sorted batch writes after these vertices; without this step it would overwrite
        // vertices that queued triangles still refer to.
        q.VertexBase += c.BatchVertexCount;
        // QueueTriangle counted the triangles as it queued them.
    } else if (c.BatchVertexCount > 0) {
        // Runs on across the passes, while the stage starts again at 0 in each. With two textures
        // in the first pass and one in the second, Pages[0] and Pages[1] go to stages 0 and 1,
        // then Pages[2] goes to stage 0.
        uint32_t page = 0;
        const uint32_t passes = std::min<uint32_t>(batch->PassCount, 2);
        for (uint32_t j = 0; j < passes; ++j) {
            const uint32_t textures = batch->TexturesPerPass[j];
            for (uint32_t k = 0; k < textures && page < 4; ++k, ++page)
                BindTexturePage(batch->Pages[page], k);
            if (q.Software) {
                if (q.Table.SelectSpanFiller)
                    q.Table.SelectSpanFiller(batch->PassFlags[j], (q.Record.EngineFlags & kEngineFlagSoftwareFilter) != 0);
                const SoftwareVertex* v = q.SoftwareStreams[j].data();
                const uint16_t* index = q.IndexList.data();
                if (q.Table.RasteriseTriangleZ)
                    for (uint32_t t = 0; t < c.BatchTriangleCount; ++t, index += 3)
                        q.Table.RasteriseTriangleZ(&v[index[0]], &v[index[1]], &v[index[2]]);
            } else {
                SetRenderState(batch->PassFlags[j]);
                DrawBatchTriangles(j, c.BatchTriangleCount, c.BatchVertexCount);
            }
        }
    }
    // Makes a second EndBatch a no-op and lets QueueTriangle see that no batch is open.
    c.Batch = nullptr;
}

void DrawBatchTriangles(uint32_t stream, uint32_t triangles, uint32_t vertices)
{
    QueueState& q = Q();
    if (q.Software || !q.Record.Device || triangles == 0 || stream > 1)
        return;
    q.Record.Device->DrawIndexedPrimitive(platform::kD3DPtTriangleList, q.VertexFormat, q.Streams[stream].data(),
                                          vertices, q.IndexList.data(), triangles * 3, platform::kD3DDrawFlags);
}

// Pushes one triangle onto its bucket's chain, with the flags and up to three pages of the open
// batch. Without an open batch it gets no flags and no pages.
void QueueTriangle(uint32_t a, uint32_t b, uint32_t c, int32_t depth)
{
    QueueState& q = Q();
    const RenderBatch* batch = g_RenderCursor.Batch;
    ReserveTriangles(q.TriangleCount);
    QueuedTriangle& t = q.Triangles[q.TriangleCount];
    // The bias is added in 64 bits, so an extreme depth cannot wrap round into a valid bucket.
    const int32_t bucket = BucketOf(int64_t(depth) + (batch ? batch->BucketBias : 0));
    t.Next = q.Buckets[bucket];
    t.Flags = batch ? batch->PassFlags[0] : 0;
    t.TextureCount = batch ? uint8_t(std::min<uint32_t>(batch->TextureCount, 3)) : 0;
    for (int k = 0; k < 3; ++k)
        t.Pages[k] = batch && k < t.TextureCount ? batch->Pages[k] : nullptr;
    // Turned into frame vertex numbers here, because VertexBase will have moved on by the time of
    // the flush.
    t.Vertices[0] = a + q.VertexBase;
    t.Vertices[1] = b + q.VertexBase;
    t.Vertices[2] = c + q.VertexBase;
    q.Buckets[bucket] = int32_t(q.TriangleCount);
    ++q.TriangleCount;
}

// Returns a cleared quad, already linked, for the caller to fill in. The caller must leave Next
// alone, and the pointer holds only until the next call, which may move the array.
QueuedQuad* QueueQuad(int32_t depth)
{
    QueueState& q = Q();
    if (q.Quads.size() <= q.QuadCount)
        q.Quads.resize(StepsAbove(uint32_t(q.Quads.size()), q.QuadCount));
    QueuedQuad& quad = q.Quads[q.QuadCount];
    quad = QueuedQuad{};
    const int32_t bucket = BucketOf(depth);
    quad.Next = q.Buckets[bucket];
    quad.TextureCount = 1;
    // The bit marks the index as a quad's, which lets quads and triangles share one chain and keep
    // their common drawing order.
    q.Buckets[bucket] = int32_t(q.QuadCount | kQueuedQuadBit);
    ++q.QuadCount;
    return &quad;
}

// Works in two steps: every entry is first assigned to a batch, then the batches are drawn. The
// totals must be complete before BeginBatch, which sizes the buffers from them.
void BuildRenderBatches()
{
    QueueState& q = Q();
    PlaceFrameTextures();
    const int32_t count = g_entries.Count;
    // An entry opens at most one batch, so this is enough room for the frame, and the array cannot
    // move while pages and batches hold pointers into it. With no entries the test fails, so count
    // - 1 is never formed from zero.
    if (q.Batches.size() < size_t(count))
        q.Batches.resize(StepsAbove(uint32_t(q.Batches.size()), uint32_t(count) - 1));
    uint32_t used = 0;
    RenderBatch* frameList = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        BatchEntry& entry = g_entries.Entries[i];
        const uint32_t textures = std::min<uint32_t>(entry.TextureCount, 4);
        const uint32_t passes = std::min<uint32_t>(entry.PassCount, 2);
        CTexturePage* keys[4] = {};
        for (uint32_t k = 0; k < textures; ++k)
            keys[k] = DrawnPage(entry.Levels[k]);
        // The search is limited to batches with the same first page, so the comparison below
        // starts at the second page.
        CTexturePage* head = PageKey(keys[0]);
        RenderBatch* batch = head->BatchHead;
        for (; batch; batch = batch->NextOfPage) {
            if (batch->PassCount != passes || batch->BucketBias != entry.BucketBias ||
                batch->TextureCount != textures)
                continue;
            bool same = std::equal(entry.PassFlags, entry.PassFlags + passes, batch->PassFlags);
            for (uint32_t k = 1; k < textures && same; ++k)
                same = batch->Pages[k] == keys[k];
            if (!same)
                continue;
            // A matching batch without enough room ends the search, and a new one is opened in
            // front of it, where later entries find it first. An entry above the limit by itself
            // still gets a batch of its own, which then takes no further triangles.
            if (batch->TriangleTotal + entry.TriangleCount > kMaxBatchTriangles)
                batch = nullptr;
            break;
        }
        if (!batch) {
            batch = &q.Batches[used++];
            *batch = RenderBatch{};
            std::copy(keys, keys + 4, batch->Pages);
            std::copy(entry.PassFlags, entry.PassFlags + 2, batch->PassFlags);
            batch->TextureCount = uint8_t(textures);
            batch->PassCount = uint8_t(passes);
            batch->TexturesPerPass[0] = entry.TexturesPerPass[0];
            batch->TexturesPerPass[1] = entry.TexturesPerPass[1];
            batch->BucketBias = entry.BucketBias;
            batch->NextOfPage = head->BatchHead;
            head->BatchHead = batch;
            batch->NextInFrame = frameList;
            frameList = batch;
        }
        // Entries and batches are both pushed at the front, so they are drawn newest first. The
        // bucket chains reverse this again: of two sorted primitives added as A, B and sharing a
        // bucket, B is queued first, A is flushed first and B ends up on top.
        entry.NextInBatch = batch->Entries;
        batch->Entries = &entry;
        batch->TriangleTotal += entry.TriangleCount;
        batch->VertexTotal += entry.VertexCount;
    }
    q.BuiltBatches = used;
    for (RenderBatch* batch = frameList; batch; batch = batch->NextInFrame) {
        BeginBatch(batch);
        for (BatchEntry* entry = batch->Entries; entry; entry = entry->NextInBatch)
            if (entry->Primitive)
                entry->Primitive->Draw(entry->DrawParameter, entry);
        EndBatch();
        // Page heads outlive the frame while the batch records are reused, so each head is cleared
        // once its batch is drawn. Clearing one twice, for pages with several batches, does no
        // harm.
        PageKey(batch->Pages[0])->BatchHead = nullptr;
    }
    g_entries.Count = 0;
}

// Draws what the buckets hold and empties the queue for the next frame. The buckets have to be
// emptied on every branch, since their indices mean nothing once the counts return to zero.
void FlushRenderQueue()
{
    QueueState& q = Q();
    if (q.Software)
        FlushSoftware();
    else if (q.Record.Device)
        FlushDirect3D();
    else
        ResetDepthBuckets();
    // Only the counters go back; the arrays keep the size they have grown to, so later frames of
    // similar size need no new memory.
    q.VertexBase = 0;
    q.TriangleCount = 0;
    q.QuadCount = 0;
}

// Sends the device just the difference from the flags set last. This relies on CurrentFlags
// matching the device, so code that changes these states directly would make later calls skip
// needed changes. The software path returns early and records nothing.
void SetRenderState(uint32_t flags)
{
    using namespace platform;
    QueueState& q = Q();
    const uint32_t old = q.CurrentFlags;
    if (flags == old || q.Software || !q.Record.Device)
        return;
    Device3D* device = q.Record.Device;
    // Cleared bits are undone before new ones are applied, because both can write the same state.
    // Going from additive to blended drawing clears one bit and sets the other, and the newly set
    // blend factors must win.
    const uint32_t cleared = old & ~flags;
    const uint32_t set = flags & ~old;
    const uint32_t oldStages = q.StagesInUse;
    constexpr uint32_t kBlendBits = kRenderAdditive | kRenderAlphaTest | kRenderAlphaBlend | kRenderDarken;
    if (cleared & (kRenderBump | kRenderBumpLuminance)) {
        SetStage0Modulate();
        q.StagesInUse = 1;
    }
    // Blending is switched off only when no blend flag remains; otherwise the flags that stay or
    // are newly set still need it.
    if ((cleared & kBlendBits) && !(flags & kBlendBits)) {
        device->SetRenderState(kD3DRsSrcBlend, kD3DBlendOne);
        device->SetRenderState(kD3DRsDestBlend, kD3DBlendZero);
        device->SetRenderState(kD3DRsAlphaBlendEnable, 0);
    }
    // Restores texture times vertex alpha. At stage 0 the current colour of Direct3D is the
    // diffuse one, so this has the same effect as the argument chosen in SetStage0Modulate.
    if (cleared & kRenderVertexAlpha) {
        SetStageState(0, kD3DTssAlphaOp, kD3DTopModulate);
        SetStageState(0, kD3DTssAlphaArg1, kD3DTaTexture);
        SetStageState(0, kD3DTssAlphaArg2, kD3DTaCurrent);
    }
    if (cleared & kRenderDepthWrite)
        device->SetRenderState(kD3DRsZWriteEnable, 0);
    if (cleared & kRenderDepthTest)
        device->SetRenderState(kD3DRsZEnable, 0);
    if (cleared & kRenderBilinear)
        SetFilter(kD3DFilterPoint);

    if (set & kRenderAdditive) {
        device->SetRenderState(kD3DRsSrcBlend, kD3DBlendOne);
        device->SetRenderState(kD3DRsDestBlend, kD3DBlendOne);
        device->SetRenderState(kD3DRsAlphaBlendEnable, 1);
    }
    if (set & kRenderAlphaBlend) {
        device->SetRenderState(kD3DRsSrcBlend, kD3DBlendSrcAlpha);
        device->SetRenderState(kD3DRsDestBlend, kD3DBlendInvSrcAlpha);
        device->SetRenderState(kD3DRsAlphaBlendEnable, 1);
    }
    if (set & kRenderVertexAlpha) {
        SetStageState(0, kD3DTssAlphaOp, kD3DTopSelectArg1);
        SetStageState(0, kD3DTssAlphaArg1, kD3DTaDiffuse);
    }
    if (set & kRenderDarken) {
        device->SetRenderState(kD3DRsSrcBlend, kD3DBlendZero);
        device->SetRenderState(kD3DRsDestBlend, kD3DBlendInvSrcColor);
        device->SetRenderState(kD3DRsAlphaBlendEnable, 1);
    }
    if (set & kRenderDepthWrite)
        device->SetRenderState(kD3DRsZWriteEnable, 1);
    if (set & kRenderDepthTest)
        device->SetRenderState(kD3DRsZEnable, 1);
    if (set & kRenderBilinear)
        SetFilter(kD3DFilterLinear);
    if (set & kRenderBump)
        SetBumpStages(kD3DTopBumpEnvMap);
    if (set & kRenderBumpLuminance)
        SetBumpStages(kD3DTopBumpEnvMapLuminance);
    // Switches off the stages no longer needed. Leaving bump mapping goes from 3 stages to 1 and
    // disables stages 1 and 2; changing between the two bump kinds ends at 3 again and disables
    // none.
    for (uint32_t stage = q.StagesInUse; stage < oldStages; ++stage) {
        SetStageState(stage, kD3DTssColorOp, kD3DTopDisable);
        SetStageState(stage, kD3DTssAlphaOp, kD3DTopDisable);
    }
    q.CurrentFlags = flags;
}

// A null page unbinds the texture, or clears the texel base on the software path. That path has a
// single texture, so stages above 0 are ignored there.
void BindTexturePage(CTexturePage* page, uint32_t stage)
{
    QueueState& q = Q();
    if (q.Software) {
        if (stage == 0 && q.Table.SetTexelBase)
            q.Table.SetTexelBase(page ? page->SoftwareTexels : nullptr);
    } else if (q.Record.Device) {
        q.Record.Device->SetTexture(stage, page ? page->DeviceTexture : 0);
        // A page whose memory went with the display mode: the device is
        // made again at the next frame start.
        if (page && page->IsDirect3D && page->Surface &&
            static_cast<CEngineDDSurface*>(page->Surface)->IsLost())
            GetEngineDeviceState().DeviceLost = 1;
    }
}

// Gives -1 for an empty bucket as well as for one out of range. Any other value may carry
// kQueuedQuadBit and then counts into the quads, not the triangles.
int32_t GetDepthBucketHead(int32_t bucket)
{
    return bucket >= 0 && bucket < kDepthBuckets ? Q().Buckets[bucket] : -1;
}
const std::vector<QueuedTriangle>& GetQueuedTriangles() { return Q().Triangles; }
const std::vector<QueuedQuad>& GetQueuedQuads() { return Q().Quads; }
uint32_t GetFrameVertexBase() { return Q().VertexBase; }
uint32_t GetQueuedTriangleCount() { return Q().TriangleCount; }
uint32_t GetCurrentRenderFlags() { return Q().CurrentFlags; }
uint32_t GetStagesInUse() { return Q().StagesInUse; }
const uint8_t* GetFrameVertexBytes() { return Q().Vertices.data(); }
const SoftwareVertex* GetFrameSoftwareVertices() { return Q().SoftwareVertices.data(); }
uint32_t GetRenderBatchCount() { return Q().BuiltBatches; }

// Answers false and drops the circle when the list is full. The primitive is kept as a plain
// pointer, so it must outlive its place in the list.
bool AddPickCircle(float x, float y, float radiusSquared, CEnginePrimitiveBase* primitive)
{
    QueueState& q = Q();
    if (q.CircleCount >= kMaxPickCircles)
        return false;
    q.Circles[q.CircleCount++] = PickCircle{x, y, radiusSquared, primitive};
    return true;
}

void ClearPickCircles()
{
    Q().CircleCount = 0;
}

int32_t GetPickCircleCount()
{
    return Q().CircleCount;
}

// Steps through the circles that contain a point, in the order they were added. Start with a
// cursor of 0 and pass it back unchanged; each hit leaves it just behind the circle found.
CEnginePrimitiveBase* NextPickCircle(float x, float y, int32_t& cursor)
{
    QueueState& q = Q();
    for (int32_t i = std::max(cursor, 0); i < q.CircleCount; ++i) {
        const PickCircle& circle = q.Circles[i];
        const float dx = circle.X - x;
        const float dy = circle.Y - y;
        // Compares squares, which saves the root, and leaves out the rim. For a circle at (10, 10)
        // with squared radius 25, the point (13, 13) gives 18 and hits, while (13, 14) gives
        // exactly 25 and misses.
        if (dx * dx + dy * dy < circle.RadiusSquared) {
            cursor = i + 1;
            return circle.Primitive;
        }
    }
    // Parked at the end, so further calls with this cursor keep returning null unless circles are
    // added.
    cursor = q.CircleCount;
    return nullptr;
}
