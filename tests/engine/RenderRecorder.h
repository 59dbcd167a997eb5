/*
 * Turns drawing calls into text and raw vertex data that tests can compare exactly. RenderWorld
 * brings the engine's global drawing state up in a fixed order and installs the recording table,
 * whose functions write to the recorder that CurrentRecorder points at. Present builds the
 * batches, which calls each entry's primitive, and then flushes the queue into the device or the
 * software table. MeshPrimitive feeds its geometry through the object callbacks, so clipping,
 * projection and output run as engine code. Only one RenderWorld may be alive at a time, because
 * the state is shared by all.
 */
#pragma once
// Test doubles of the drawing side: a Direct3D-shaped device and a software
// drawing table that write every call into a text log, a mesh primitive
// that emits its triangles through the object protocol, and a world of
// helpers that sets the render queue, the vertex pipeline and the batch
// lists up for one test.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineHeap.h"
#include "engine/EnginePrimitive.h"
#include "engine/PCEngineInterface.h"
#include "engine/RenderQueue.h"
#include "engine/VertexPipeline.h"
#include "platform/Device3D.h"

namespace rendertest {

// Declared apart from the definition to carry the attribute, which lets the compiler check the
// arguments against the format string.
inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...)
{
    // One call yields at most 511 characters; vsnprintf cuts off longer text without an error.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// 64-bit FNV-1a of bytes.
inline uint64_t Hash(const void* data, size_t size, uint64_t hash = 1469598103934665603ull)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The incoming hash is the starting state, so data in several pieces can be hashed by passing
    // the last result on. A size of zero returns it unchanged.
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}
inline uint64_t Hash(const std::string& text)
{
    return Hash(text.data(), text.size());
}

// Stands in for the device by logging each call as one line, in call order. Tests clear Log
// themselves when they want only the calls of one step.
class RecordingDevice : public platform::Device3D {
public:
    std::string Log;
    // Every drawn vertex's bytes, in draw order.
    std::vector<uint8_t> DrawnVertices;
    // Stored as passed, so indices count from the start of their own draw. In a second draw after
    // one of 10 vertices, index 0 means the eleventh vertex in DrawnVertices.
    std::vector<uint16_t> DrawnIndices;
    // What GetCaps reports. A test that needs other capabilities must change them before it makes
    // the RenderWorld.
    platform::Device3DCaps Caps;

    RecordingDevice()
    {
        using namespace platform;
        Caps.DeviceCaps = kD3DDevCapsDrawPrimTLVertex;
        Caps.SrcBlendCaps = kD3DBlendCapsOne | kD3DBlendCapsSrcAlpha | kD3DBlendCapsZero;
        Caps.DestBlendCaps = kD3DBlendCapsOne | kD3DBlendCapsInvSrcAlpha | kD3DBlendCapsInvSrcColor;
        Caps.ZCmpCaps = kD3DCmpCapsLessEqual;
        Caps.TextureBlendCaps = kD3DTBlendCapsModulateAlpha | kD3DTBlendCapsModulate;
        Caps.TextureOpCaps = 0;
    }
    void GetCaps(platform::Device3DCaps& caps) override { caps = Caps; }
    void SetRenderState(uint32_t state, uint32_t value) override { Log += Format("rs %u %u\n", state, value); }
    void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override
    {
        Log += Format("tss %u %u %u\n", stage, state, value);
    }
    void SetTexture(uint32_t stage, platform::Device3DTexture texture) override
    {
        Log += Format("tex %u %u\n", stage, unsigned(texture));
    }
    void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h, float minZ, float maxZ) override
    {
        Log += Format("viewport %d %d %d %d %g %g\n", x, y, w, h, minZ, maxZ);
    }
    void DrawIndexedPrimitive(uint32_t type, uint32_t format, const void* vertices, uint32_t vertexCount,
                              const uint16_t* indices, uint32_t indexCount, uint32_t flags) override
    {
        Log += Format("draw %u 0x%x %u %u 0x%x [", type, format, vertexCount, indexCount, flags);
        // Indices are added one at a time because a full draw has 768 of them, far more than one
        // Format call can hold.
        for (uint32_t i = 0; i < indexCount; ++i)
            Log += Format(i ? " %u" : "%u", indices[i]);
        Log += "]\n";
        // Bits 8 to 11 of the vertex format hold the number of texture coordinate sets, at 8 bytes
        // each on top of 20 for position and colour. Format 0x144 has one set: 20 + 8 = 28 bytes.
        const uint32_t stride = 20 + 8 * ((format >> 8) & 0xF);
        const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
        // The bytes are copied during the call, since the caller may reuse its vertex buffer for
        // the next draw.
        DrawnVertices.insert(DrawnVertices.end(), bytes, bytes + size_t(vertexCount) * stride);
        DrawnIndices.insert(DrawnIndices.end(), indices, indices + indexCount);
    }
};

// The software drawing calls, logged.
struct SoftwareRecorder {
    std::string Log;
    // Three are added per triangle, so triangle n starts at element 3n.
    std::vector<SoftwareVertex> Vertices;  // every rasterised vertex, in order
};
// The recording functions capture nothing, so they find their recorder through this one pointer.
// It is null outside a RenderWorld's lifetime, and the functions use it unchecked.
inline SoftwareRecorder*& CurrentRecorder()
{
    static SoftwareRecorder* recorder = nullptr;
    return recorder;
}
// Logs only the integer screen positions; the full vertices are kept as copies, so depth, colour
// and coordinates can be checked after the flush.
inline void RecordTriangle(const char* kind, const SoftwareVertex* a, const SoftwareVertex* b,
                           const SoftwareVertex* c)
{
    SoftwareRecorder* r = CurrentRecorder();
    r->Log += Format("%s (%d,%d) (%d,%d) (%d,%d)\n", kind, a->X, a->Y, b->X, b->Y, c->X, c->Y);
    r->Vertices.push_back(*a);
    r->Vertices.push_back(*b);
    r->Vertices.push_back(*c);
}
inline SoftwareDrawTable RecordingTable()
{
    SoftwareDrawTable t;
    t.ResetSpanFiller = [] { CurrentRecorder()->Log += "reset\n"; };
    t.SelectSpanFiller = [](uint32_t flags, bool filter) {
        CurrentRecorder()->Log += Format("select 0x%x %d\n", flags, filter ? 1 : 0);
    };
    t.RasteriseTriangleZ = [](const SoftwareVertex* a, const SoftwareVertex* b, const SoftwareVertex* c) {
        RecordTriangle("triz", a, b, c);
    };
    t.RasteriseTriangle = [](const SoftwareVertex* a, const SoftwareVertex* b, const SoftwareVertex* c) {
        RecordTriangle("tri", a, b, c);
    };
    // The first texel serves as the page's name in the log, so a test page needs at least one
    // texel; a null page logs as 0.
    t.SetTexelBase = [](const uint32_t* page) {
        CurrentRecorder()->Log += Format("page %u\n", page ? unsigned(page[0]) : 0u);
    };
    // The four quad functions take the same arguments and differ only in the logged word, which
    // shows the blend path that was chosen.
    t.DrawQuad = [](int32_t x, int32_t y, int32_t u, int32_t v, int32_t w, int32_t h, uint32_t c) {
        CurrentRecorder()->Log += Format("quad %d %d %d %d %d %d %08x\n", x, y, u, v, w, h, c);
    };
    t.DrawQuadAlphaTested = [](int32_t x, int32_t y, int32_t u, int32_t v, int32_t w, int32_t h, uint32_t c) {
        CurrentRecorder()->Log += Format("quadtest %d %d %d %d %d %d %08x\n", x, y, u, v, w, h, c);
    };
    t.DrawQuadBlended = [](int32_t x, int32_t y, int32_t u, int32_t v, int32_t w, int32_t h, uint32_t c) {
        CurrentRecorder()->Log += Format("quadblend %d %d %d %d %d %d %08x\n", x, y, u, v, w, h, c);
    };
    t.DrawQuadAdditive = [](int32_t x, int32_t y, int32_t u, int32_t v, int32_t w, int32_t h, uint32_t c) {
        CurrentRecorder()->Log += Format("quadadd %d %d %d %d %d %d %08x\n", x, y, u, v, w, h, c);
    };
    return t;
}

// A mesh: positions (object space, view space or screen space by Kind),
// triangles, per-vertex colour and (u, v) for each texture.
struct Mesh {
    // Chooses the callback that receives the positions: World goes through the full transform,
    // View skips the step into view space, and Screen is taken as already projected.
    enum Kind { World, View, Screen } Space = World;
    std::vector<Vector3> Positions;
    std::vector<uint32_t> Triangles;   // three vertex numbers each
    std::vector<float> Colours;        // 3 a pass, per vertex (empty: white)
    std::vector<float> Coordinates;    // 2 a texture, per vertex (empty: (0, 0))
};

// A primitive that draws meshes, one per draw parameter.
class MeshPrimitive : public CEngineWorldPrimitive {
public:
    std::vector<Mesh> Meshes;
    bool Perspective = true;
    bool Unclipped = false;
    float Alpha = 1.0f;
    // Borrowed, not owned; it has to stay valid until the batches have been built.
    const Matrix3* Orientation = nullptr;
    Vector3 Position;
    // Counts destructions, so a test can tell that the engine freed a primitive. The counter must
    // outlive the primitive.
    int* DestroyCount = nullptr;

    ~MeshPrimitive() override
    {
        if (DestroyCount)
            ++*DestroyCount;
    }

    // Follows the object protocol: begin, hand over all vertices, then the triangles, then output,
    // then end. Triangles refer to vertices by number, so those must have been transformed first.
    void Draw(uint16_t drawParameter, BatchEntry* entry) override
    {
        // A draw parameter without a mesh throws here instead of reading past the end.
        const Mesh& mesh = Meshes.at(drawParameter);
        BeginObject(entry, Perspective, Orientation, Position, Alpha, Unclipped);
        const uint32_t count = uint32_t(mesh.Positions.size());
        for (uint32_t n = 0; n < count; ++n) {
            if (mesh.Space == Mesh::World)
                g_ObjectCallbacks.Transform(n, mesh.Positions[n]);
            else if (mesh.Space == Mesh::View)
                g_ObjectCallbacks.ViewTransform(n, mesh.Positions[n]);
            else
                g_ObjectCallbacks.ScreenVertex(n, mesh.Positions[n]);
        }
        for (size_t t = 0; t + 2 < mesh.Triangles.size(); t += 3)
            g_ObjectCallbacks.Triangle(mesh.Triangles[t], mesh.Triangles[t + 1], mesh.Triangles[t + 2]);
        const uint8_t* flags = GetVertexFlags();
        const uint32_t passes = entry->PassCount;
        const uint32_t textures = entry->TextureCount;
        std::vector<float> colours(3 * passes, 255.0f);
        // The two extra floats keep the buffer from being empty when the entry has no textures, so
        // data() points at real storage.
        std::vector<float> coordinates(2 * textures + 2, 0.0f);
        for (uint32_t n = 0; n < count; ++n) {
            // Only vertices flagged for writing are output; the others get no colour or
            // coordinates.
            if (!(flags[n] & kVertexMustWrite))
                continue;
            // Every pass gets the vertex's same three values: for vertex 2, k = 4 reads element 2
            // * 3 + 1 = 7.
            for (uint32_t k = 0; k < 3 * passes; ++k)
                colours[k] = mesh.Colours.empty() ? 255.0f : mesh.Colours[(n * 3 + k % 3)];
            // Every texture gets the same (u, v) pair: for vertex 3, k = 3 reads element 3 * 2 + 1
            // = 7.
            for (uint32_t k = 0; k < 2 * textures; ++k)
                coordinates[k] = mesh.Coordinates.empty() ? 0.0f : mesh.Coordinates[n * 2 + k % 2];
            g_ObjectCallbacks.Output(n, colours.data(), coordinates.data());
        }
        EndObject();
    }
};

// A 640 x 480 view from the origin looking down +z, focal 320: the view
// pyramid is |x| <= z, |y| <= 0.75 z in world units.
inline ViewRecord StandardView(uint32_t viewFlags = 0, float range = 100.0f)
{
    ViewRecord view;
    view.Orientation.SetIdentity(1);
    // A point with x = z lands at 320 + 320 = 640, the right edge, and one with y = 0.75 z lands
    // 240 from the centre, on a horizontal edge.
    view.ProjectionScale = 320.0f;
    view.ViewportLeft = 0.0f;
    view.ViewportRight = 640.0f;
    view.ViewportTop = 0.0f;
    view.ViewportBottom = 480.0f;
    view.Spare[0] = 320.0f;
    view.Spare[1] = 240.0f;
    view.ViewRange = range;
    view.ViewFlags = viewFlags;
    return view;
}

// Sets the engine's drawing state up for a test and tears it down.
class RenderWorld {
public:
    // The heap comes first and the flags are set before the queue and pipeline start. A null
    // device adds the software flag, so callers never pass it themselves.
    explicit RenderWorld(platform::Device3D* device, uint32_t stages = 1, uint16_t flags = 0)
    {
        EngineHeapInit(4u * 1024u * 1024u);
        CurrentRecorder() = &Recorder;
        const SoftwareDrawTable table = RecordingTable();
        SetSoftwareDrawTable(&table);
        EngineDeviceRecord record;
        record.Device = device;
        record.StageCount = stages;
        record.EngineFlags = uint16_t(device ? flags : (flags | kEngineFlagSoftware));
        g_EngineFlags = record.EngineFlags;
        InitRenderQueue(record);
        InitVertexPipeline(record);
        InitBatchLists();
        ResetDepthBuckets();
        ResetVertexOutputIndices();
        // The two ranges meet without a gap: range 1 ends at distance 1 and depth 0.1, where range
        // 0 begins.
        SetDepthRange(1, 0.0f, 1.0f, 0.0f, 0.1f, false);
        SetDepthRange(0, 1.0f, 65.0f, 0.1f, 1.0f, true);
        SetViewTransform(StandardView());
        Set2DClipRect(0.0f, 640.0f, 0.0f, 480.0f);
        g_CurrentDepthRange = 0;
        // The parity carries over from earlier tests, so it is flipped only when set, and each
        // test starts from the same state.
        if (GetSoftwareDepthParity())
            ToggleSoftwareDepthParity();
        Recorder.Log.clear();
    }
    // Primitives are freed while the lists that hold them still exist, and the heap goes last,
    // after everything set up on top of it.
    ~RenderWorld()
    {
        FreeFramePrimitives();
        ReleaseVertexPipeline();
        ReleaseRenderQueue();
        ReleaseBatchLists();
        SetSoftwareDrawTable(nullptr);
        CurrentRecorder() = nullptr;
        g_EngineFlags = kEngineFlagSoftware;
        g_CurrentDepthRange = 0;
        EngineHeapRelease();
    }
    // A copy would run the teardown of the global state a second time, and the recorder pointer
    // refers to this object's own member.
    RenderWorld(const RenderWorld&) = delete;
    RenderWorld& operator=(const RenderWorld&) = delete;

    // A frame's present: batches built, then the queue flushed.
    void Present()
    {
        // Building must come first: it runs the primitives, whose Draw fills the queue that the
        // flush then empties.
        BuildRenderBatches();
        FlushRenderQueue();
    }

    SoftwareRecorder Recorder;
};

// Appends an entry by hand (two passes, several textures).
inline BatchEntry& AppendEntry(CEnginePrimitiveBase* primitive, uint16_t parameter, uint16_t triangles,
                               uint16_t vertices)
{
    BatchEntryArray& array = GetFrameBatchEntries();
    // Growth comes before the slot is taken, so that the element at Count exists.
    GrowBatchArray(array, array.Count);
    BatchEntry& entry = array.Entries[array.Count++];
    // The slot may hold values from an earlier frame, so it is reset first. Passes, textures and
    // flags are left for the caller to fill in.
    entry = BatchEntry{};
    entry.TriangleCount = triangles;
    entry.VertexCount = vertices;
    entry.Primitive = primitive;
    entry.DrawParameter = parameter;
    entry.DepthRange = g_CurrentDepthRange;
    return entry;
}

} // namespace rendertest
