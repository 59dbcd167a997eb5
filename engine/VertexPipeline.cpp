/*
 * Turns an object's vertices into screen vertices and its triangles into the indices or the depth
 * queue of the current batch, for hardware and software streams. BeginObject must come first: it
 * sets texture transforms, depth range, matrices and callbacks. The drawer then transforms
 * vertices, hands in triangles and outputs the vertices marked kVertexMustWrite. Triangles that
 * cross a clip plane wait in Pending until EndObject passes them to the clipper and resets the
 * object's vertices. The functions share one global pipeline, whose records are indexed by the
 * object's own vertex numbers.
 */
#include "engine/VertexPipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/EngineRounding.h"
#include "library/Log.h"

ObjectCallbacks g_ObjectCallbacks;

namespace {

constexpr uint32_t kRecordStep = 1024;
constexpr int32_t kColourFloats = 3 * kMaxPasses;
constexpr int32_t kCoordinateFloats = 2 * kMaxTextures;
// Clipping one triangle makes at most eight vertices (two a plane).
constexpr uint32_t kClipVerticesPerTriangle = 8;

// The four vectors run in parallel: entry n of each belongs to vertex n. Current is a copy of the
// entry of Ranges that LoadedRange names; -1 means the copy must be made again.
struct PipelineState {
    EngineDeviceRecord Record;
    PipelineView View;
    DepthRange Ranges[2];
    int32_t LoadedRange = -1;
    DepthRange Current;
    ObjectState Object;
    std::vector<ProjectedVertex> Records;
    std::vector<uint8_t> Flags;
    std::vector<float> RawColours;
    std::vector<float> RawCoordinates;

    PipelineState() { Reserve(kRecordStep); View.ViewMatrix.SetIdentity(1); View.ObjectMatrix.SetIdentity(1); }

    // Grows the four arrays together in steps of 1024 and does not shrink them: 1025 vertices give
    // room for 2048. A count above kMaxObjectVertices is refused and changes nothing. Growth can
    // move the arrays, so pointers and references into them must be fetched again afterwards.
    bool Reserve(uint32_t count)
    {
        if (count > kMaxObjectVertices)
            return false;
        if (Records.size() >= count)
            return true;
        const size_t size = std::min<size_t>((size_t(count) + kRecordStep - 1) / kRecordStep * kRecordStep,
                                             kMaxObjectVertices);
        Records.resize(size);
        Flags.resize(size, 0);
        RawColours.resize(size * kColourFloats, 0.0f);
        RawCoordinates.resize(size * kCoordinateFloats, 0.0f);
        return true;
    }
};

// One pipeline for the program; the callbacks reach it on every vertex, so
// it is a plain global rather than a function-local static.
PipelineState g_pipeline;

inline PipelineState& P()
{
    return g_pipeline;
}

// Testing the records is enough for the flags and raw attributes too, as Reserve sizes them alike.
inline bool InRange(uint32_t n)
{
    return n < P().Records.size();
}

inline int32_t Clamp8(int64_t value)
{
    return value < 0 ? 0 : (value > 255 ? 255 : int32_t(value));
}

// Stores the camera position and, when no side plane is crossed, the screen position, depth and
// fog. A vertex outside a side plane keeps its old screen values, which must not be used; its
// nonzero Planes keeps its triangles from being emitted directly.
void Project(uint32_t n, const Vector3& c, bool planeTests)
{
    PipelineState& p = P();
    ProjectedVertex& v = p.Records[n];
    uint8_t flags = kVertexTransformed;
    v.X = c.x;
    v.Y = c.y;
    v.Z = c.z;
    uint8_t planes = 0;
    // Camera x and y are already scaled by the focal ratios, so the four sides of the view are
    // simply x = -z, x = z, y = -z and y = z, with y pointing down.
    if (planeTests) {
        if (c.z + c.x < 0.0f)
            planes |= kPlaneLeft;
        if (c.z - c.y < 0.0f)
            planes |= kPlaneBelow;
        if (c.z - c.x < 0.0f)
            planes |= kPlaneRight;
        if (c.z + c.y < 0.0f)
            planes |= kPlaneAbove;
    }
    if (planes == 0) {
        const PipelineView& view = p.View;
        v.Fog = 65535;
        if (view.Fog) {
            // Distance is approximated without a square root. With FogEnd 20 and FogScale 0.1, d =
            // 15 gives g = 0.5 and Fog 32768; below d = 10 there is no fog, and past 20 the vertex
            // counts as outside the fog plane.
            const float d = c.z + 0.5f * (std::fabs(c.x) + std::fabs(c.y));
            const float g = (view.FogEnd - d) * view.FogScale;
            if (g < 0.0f) {
                planes |= kPlaneBeyondFog;
                v.Fog = 0;
                flags |= kVertexFogged;
            } else if (g < 1.0f) {
                flags |= kVertexFogged;
                v.Fog = EngineRoundDown(g * 65536.0f);
            }
        }
        v.InverseZ = 1.0f / c.z;
        v.ScreenX = c.x * view.HalfWidth * v.InverseZ + view.CentreX;
        v.ScreenY = c.y * view.HalfHeight * v.InverseZ + view.CentreY;
        v.Depth = ProjectDepth(c.z);
    }
    v.Planes = planes;
    p.Flags[n] = flags;
}

} // namespace

ObjectState& GetObjectState() { return P().Object; }
ProjectedVertex* GetProjectedVertices() { return P().Records.data(); }
uint8_t* GetVertexFlags() { return P().Flags.data(); }
// Three floats a pass. The pointer holds only until the arrays grow.
float* GetRawColours(uint32_t n) { return P().RawColours.data() + size_t(n) * kColourFloats; }
float* GetRawCoordinates(uint32_t n) { return P().RawCoordinates.data() + size_t(n) * kCoordinateFloats; }
bool ReserveObjectVertices(uint32_t count) { return P().Reserve(count); }
PipelineView& GetPipelineView() { return P().View; }
const DepthRange& GetDepthRange(int32_t index) { return P().Ranges[index & 1]; }

// Logs the first dropped triangle and stays silent until ResetVertexPipelineFrame clears the mark,
// so a full batch cannot flood the log.
void ReportDroppedTriangle()
{
    ObjectState& object = P().Object;
    if (!object.DroppedThisFrame) {
        object.DroppedThisFrame = true;
        LogMessage("Engine: a clipped triangle found no room for its vertices and was dropped\n");
    }
}

void ResetVertexPipelineFrame()
{
    P().Object.DroppedThisFrame = false;
}

// Builds the world-to-camera transform and the screen mapping. The view centre is read from the
// record's Spare values, and the half sizes are measured from it to the left and top edges.
void SetViewTransform(const ViewRecord& record)
{
    PipelineView& view = P().View;
    const float centreX = record.Spare[0];
    const float centreY = record.Spare[1];
    view.Eye = record.Eye;
    view.HalfWidth = centreX - record.ViewportLeft;
    view.HalfHeight = centreY - record.ViewportTop;
    view.CentreX = centreX + 0.25f;
    view.CentreY = centreY + 0.25f;
    // With a projection scale of 640 and a half width of 320 the ratio is 2: a point at x = 1, z =
    // 2 gets camera x = 2, exactly on the right plane, and lands 320 pixels from the centre.
    view.FocalOverWidth = view.HalfWidth != 0.0f ? record.ProjectionScale / view.HalfWidth : 0.0f;
    view.FocalOverHeight = view.HalfHeight != 0.0f ? record.ProjectionScale / view.HalfHeight : 0.0f;
    view.FogEnd = record.ViewRange;
    // The scale makes g fall from 1 at half the view range to 0 at its end.
    view.FogScale = record.ViewRange != 0.0f ? 2.0f / record.ViewRange : 0.0f;
    view.Fog = (record.ViewFlags & 8u) != 0;
    Matrix3 diagonal;
    diagonal.SetIdentity(1);
    diagonal.m[0] = view.FocalOverWidth;
    diagonal.m[4] = view.FocalOverHeight;
    diagonal.Multiply(view.ViewMatrix, record.Orientation);
    Vector3 negativeEye{-record.Eye.x, -record.Eye.y, -record.Eye.z};
    view.ViewMatrix.TransformTransposed(negativeEye, view.ViewTranslation);
    // The object transform must follow the new view here, because BeginObject skips this copy
    // while ObjectIsView is set.
    view.ObjectMatrix = view.ViewMatrix;
    view.ObjectTranslation = view.ViewTranslation;
    view.ObjectIsView = true;
}

// Prepares the constants that map camera z from nearZ..farZ to depth low..high, and those that map
// a triangle to a sort bucket.
void SetDepthRange(int32_t index, float nearZ, float farZ, float low, float high, bool hyperbolic)
{
    PipelineState& p = P();
    DepthRange& r = p.Ranges[index & 1];
    const float f = high - low;
    // The division by 3 lets EmitTriangle use the plain sum of three z values. For near 0, far 32,
    // low 0 and high 1, three vertices at z = 16 sum to 48 and give bucket 512.
    r.BucketScale = f * 1024.0f / (farZ - nearZ) / 3.0f;
    r.BucketOffset = low * 1024.0f - 3.0f * nearZ * r.BucketScale;
    if (!hyperbolic) {
        r.Slope = f / (farZ - nearZ);
        r.Offset = low - nearZ * r.Slope;
    } else if (nearZ > 0.5f) {
        // Depth is Base - Scale / z, which gives low at nearZ and high at farZ. For 1..4 mapped to
        // 0..1 both constants are 4/3, and z = 2 gives 2/3.
        r.Scale = f / (1.0f / nearZ - 1.0f / farZ);
        r.Base = low + r.Scale / nearZ;
        // Nothing nearer than the range is expected; what comes is held at
        // the range's near value.
        r.Slope = 0.0f;
        r.Offset = low;
    } else {
        // A near plane this close would make 1 / z too steep, so depth runs linearly up to z = 0.5
        // and hyperbolically beyond. m makes both value and slope agree at the join: with farZ 1
        // and depth 0..1, m is 1/3, both parts give 2/3 at z = 0.5, and z = 1 gives 1.
        const float m = 0.5f * farZ / (2.0f * farZ - 0.5f);
        r.Offset = low;
        r.Slope = 4.0f * f * m;
        r.Scale = f * m;
        r.Base = low + f * (m / farZ + 1.0f);
    }
    // Forces the next BeginObject to copy the range again, even if it uses the same index.
    p.LoadedRange = -1;
}

// Uses the range that BeginObject loaded last, and holds the result within 0..kMaxDepthValue.
float ProjectDepth(float z)
{
    const DepthRange& r = P().Current;
    float depth = z > 0.5f ? r.Base - r.Scale / z : r.Slope * z + r.Offset;
    // Written as a negated test so that a NaN also becomes 0.
    if (!(depth >= 0.0f))
        depth = 0.0f;
    return depth < kMaxDepthValue ? depth : kMaxDepthValue;
}

void Set2DClipRect(float left, float right, float top, float bottom)
{
    PipelineView& view = P().View;
    view.ClipLeft = left;
    view.ClipRight = right;
    view.ClipTop = top;
    view.ClipBottom = bottom;
}

void InitVertexPipeline(const EngineDeviceRecord& record)
{
    PipelineState& p = P();
    p.Record = record;
    p.Reserve(kRecordStep);
}

void ReleaseVertexPipeline()
{
    PipelineState& p = P();
    p.Record = EngineDeviceRecord{};
    p.Object.Pending.clear();
    p.Object.Pending.shrink_to_fit();
}

// An Output of -1 means the vertex has no slot in the batch; EmitTriangle gives it one on first
// use.
void ResetVertexOutputIndices()
{
    for (ProjectedVertex& v : P().Records)
        v.Output = -1;
}

// The entry must stay valid until EndObject, since WriteVertex and OutputVertex read its pass and
// texture counts. A null orientation means the vertices are in world space.
void BeginObject(BatchEntry* entry, bool perspective, const Matrix3* orientation, const Vector3& position,
                 float alpha, bool unclipped)
{
    PipelineState& p = P();
    ObjectState& object = p.Object;
    for (int32_t i = 0; i < kMaxTextures; ++i) {
        const CTextureLevel* level = i < entry->TextureCount ? entry->Levels[i] : nullptr;
        const CTextureLevel* drawn = level ? level->DrawnLevel : nullptr;
        float* slot = object.PageTransform[i];
        if (drawn) {
            // Maps a texture's own coordinates to its place on the drawn page as u * scale +
            // offset; a missing texture gets the identity.
            slot[0] = drawn->UScale;
            slot[1] = drawn->VScale;
            slot[2] = drawn->UOffset;
            slot[3] = drawn->VOffset;
        } else {
            slot[0] = slot[1] = 1.0f;
            slot[2] = slot[3] = 0.0f;
        }
    }
    object.Entry = entry;
    object.Range = entry->DepthRange & 1;
    if (object.Range != p.LoadedRange) {
        p.Current = p.Ranges[object.Range];
        p.LoadedRange = object.Range;
    }
    object.Perspective = perspective;
    // Alpha sits ready in the top byte, so WriteVertex only has to add the three colour channels:
    // 1.0 gives 0xFF000000.
    object.Alpha = uint32_t(Clamp8(EngineRoundDown(alpha * 255.0f))) << 24;
    object.VertexCount = entry->VertexCount;
    object.Pending.clear();
    object.NegateDepth = g_RenderCursor.Software && GetSoftwareDepthParity() != 0;
    p.Reserve(std::max<uint32_t>(object.VertexCount, 1));

    PipelineView& view = p.View;
    if (orientation) {
        view.ViewMatrix.Multiply(view.ObjectMatrix, *orientation);
        // The eye is subtracted before the view matrix is applied, so the translation is the
        // object's origin in camera space.
        Vector3 relative{position.x - view.Eye.x, position.y - view.Eye.y, position.z - view.Eye.z};
        view.ViewMatrix.TransformTransposed(relative, view.ObjectTranslation);
        view.ObjectIsView = false;
    } else if (!view.ObjectIsView) {
        view.ObjectMatrix = view.ViewMatrix;
        view.ObjectTranslation = view.ViewTranslation;
        view.ObjectIsView = true;
    }

    g_ObjectCallbacks.ViewTransform = &TransformViewVertex;
    g_ObjectCallbacks.ScreenVertex = &ScreenVertex;
    // The unclipped set skips the side plane tests and the pending list, so it suits only objects
    // known to lie wholly in view.
    if (unclipped) {
        g_ObjectCallbacks.Transform = &TransformVertexUnclipped;
        g_ObjectCallbacks.Triangle = &EmitTriangle;
        g_ObjectCallbacks.Output = &WriteVertex;
    } else {
        g_ObjectCallbacks.Transform = &TransformVertex;
        g_ObjectCallbacks.Triangle = &ClipTestTriangle;
        g_ObjectCallbacks.Output = &OutputVertex;
    }
}

// Clipping waits until here because a drawer outputs its vertices' attributes after handing in the
// triangle, and the clipper needs them to blend new vertices.
void EndObject()
{
    PipelineState& p = P();
    ObjectState& object = p.Object;
    // Clipping adds vertices (and may grow the records): walk by index.
    for (size_t i = 0; i + 2 < object.Pending.size(); i += 3) {
        const uint32_t a = object.Pending[i], b = object.Pending[i + 1], c = object.Pending[i + 2];
        if (object.Perspective)
            ClipTriangle3D(a, b, c);
        else
            ClipTriangle2D(a, b, c);
    }
    // The next object numbers its vertices from 0 again. A flag or output index left over would
    // make it reuse this object's projected vertices.
    const uint32_t count = std::min<uint32_t>(object.VertexCount, uint32_t(p.Records.size()));
    std::memset(p.Flags.data(), 0, count);
    for (uint32_t n = 0; n < count; ++n)
        p.Records[n].Output = -1;
    object.Pending.clear();
}

void ProjectVertexClipped(uint32_t n, const Vector3& camera)
{
    if (InRange(n))
        Project(n, camera, true);
}

// Without the side tests the vertex is projected at once; the fog plane can still be set.
void ProjectVertex(uint32_t n, const Vector3& camera)
{
    if (InRange(n))
        Project(n, camera, false);
}

void TransformVertex(uint32_t n, const Vector3& position)
{
    const PipelineView& view = P().View;
    Vector3 camera;
    view.ObjectMatrix.TransformTransposed(position, camera);
    camera.x += view.ObjectTranslation.x;
    camera.y += view.ObjectTranslation.y;
    camera.z += view.ObjectTranslation.z;
    ProjectVertexClipped(n, camera);
}

void TransformVertexUnclipped(uint32_t n, const Vector3& position)
{
    const PipelineView& view = P().View;
    Vector3 camera;
    view.ObjectMatrix.TransformTransposed(position, camera);
    camera.x += view.ObjectTranslation.x;
    camera.y += view.ObjectTranslation.y;
    camera.z += view.ObjectTranslation.z;
    ProjectVertex(n, camera);
}

// The position is already in camera space and lacks only the focal scaling that the view matrix
// would have applied.
void TransformViewVertex(uint32_t n, const Vector3& position)
{
    const PipelineView& view = P().View;
    ProjectVertexClipped(n, Vector3{position.x * view.FocalOverWidth, position.y * view.FocalOverHeight, position.z});
}

// Takes a vertex already in pixels: no fog, and an InverseZ of 1 for no perspective. Vertices
// exactly on the clip rectangle's edge count as inside.
void ScreenVertex(uint32_t n, const Vector3& position)
{
    if (!InRange(n))
        return;
    PipelineState& p = P();
    ProjectedVertex& v = p.Records[n];
    float z = position.z;
    // Holds z within 1/16384..1; the negated test sends a NaN to the lower bound.
    if (!(z >= 1.0f / 16384.0f))
        z = 1.0f / 16384.0f;
    if (z > 1.0f)
        z = 1.0f;
    v.X = position.x;
    v.Y = position.y;
    v.Z = z;
    float depth = p.Current.Slope * z + p.Current.Offset;
    if (!(depth >= 0.0f))
        depth = 0.0f;
    v.Depth = depth < kMaxDepthValue ? depth : kMaxDepthValue;
    v.InverseZ = 1.0f;
    v.ScreenX = position.x;
    v.ScreenY = position.y;
    v.Fog = 65535;
    const PipelineView& view = p.View;
    uint8_t planes = 0;
    if (position.x < view.ClipLeft)
        planes |= kPlaneLeft;
    if (position.x > view.ClipRight)
        planes |= kPlaneRight;
    if (position.y < view.ClipTop)
        planes |= kPlaneAbove;
    if (position.y > view.ClipBottom)
        planes |= kPlaneBelow;
    v.Planes = planes;
    p.Flags[n] = kVertexTransformed;
}

// Sorts a triangle three ways: dropped when its vertices all lie outside one same plane, emitted
// when none is outside any, otherwise kept for EndObject. A triangle with one vertex off the left
// and another off the right shares no plane and is kept.
void ClipTestTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    PipelineState& p = P();
    if (!InRange(a) || !InRange(b) || !InRange(c))
        return;
    const uint8_t pa = p.Records[a].Planes, pb = p.Records[b].Planes, pc = p.Records[c].Planes;
    if (pa & pb & pc)
        return;
    if ((pa | pb | pc) == 0) {
        EmitTriangle(a, b, c);
        return;
    }
    ObjectState& object = p.Object;
    // Room for what clipping may add, so that the clipper finds records
    // (and raw attributes) for its vertices.
    const uint64_t room = uint64_t(object.VertexCount) +
                          uint64_t(kClipVerticesPerTriangle) * (object.Pending.size() / 3 + 1);
    // An object of 24 vertices with two triangles already pending asks for 24 + 8 * 3 = 48
    // records.
    p.Reserve(uint32_t(std::min<uint64_t>(room, kMaxObjectVertices)));
    // kVertexPending makes OutputVertex keep the attributes for the clipper, and kVertexMustWrite
    // makes the drawer supply them.
    for (uint32_t n : {a, b, c})
        p.Flags[n] |= kVertexPending | kVertexMustWrite;
    object.Pending.push_back(uint16_t(a));
    object.Pending.push_back(uint16_t(b));
    object.Pending.push_back(uint16_t(c));
}

void EmitTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    PipelineState& p = P();
    if (!InRange(a) || !InRange(b) || !InRange(c))
        return;
    ProjectedVertex& va = p.Records[a];
    ProjectedVertex& vb = p.Records[b];
    ProjectedVertex& vc = p.Records[c];
    if (va.Planes & vb.Planes & vc.Planes)
        return;
    // Twice the signed screen area. Corners (0, 0), (10, 0), (0, 10), clockwise on screen, give
    // 100 and pass; the reverse order gives -100 and is culled. Zero area passes, a NaN does not.
    const float area = (vc.ScreenY - va.ScreenY) * (vb.ScreenX - va.ScreenX) -
                       (vb.ScreenY - va.ScreenY) * (vc.ScreenX - va.ScreenX);
    if (!(area >= 0.0f))
        return;
    RenderCursor& cursor = g_RenderCursor;
    if (!cursor.Batch)
        return;
    // Counts only distinct vertices without a slot, before any is assigned, so a triangle that
    // does not fit leaves the batch unchanged.
    const uint32_t needed = (va.Output < 0) + (vb.Output < 0 && b != a) + (vc.Output < 0 && c != a && c != b);
    if (cursor.BatchVertexCount + needed > cursor.VertexLimit || cursor.BatchTriangleCount + 1 > cursor.TriangleLimit) {
        ReportDroppedTriangle();
        return;
    }
    for (uint32_t n : {a, b, c}) {
        ProjectedVertex& v = p.Records[n];
        // A vertex that has a slot is shared by index and not marked for writing again.
        if (v.Output < 0) {
            v.Output = int32_t(cursor.BatchVertexCount++);
            p.Flags[n] |= kVertexMustWrite | kVertexEmitted;
        }
    }
    if (cursor.DepthSorted) {
        const DepthRange& r = p.Current;
        // Uses the sum of the camera z values, matching the factor 3 built into the bucket
        // constants.
        const int32_t depth = EngineRoundDown((va.Z + vb.Z + vc.Z) * r.BucketScale + r.BucketOffset);
        QueueTriangle(uint32_t(va.Output), uint32_t(vb.Output), uint32_t(vc.Output), depth);
    } else {
        uint16_t* index = cursor.Indices + size_t(cursor.BatchTriangleCount) * 3;
        index[0] = uint16_t(va.Output);
        index[1] = uint16_t(vb.Output);
        index[2] = uint16_t(vc.Output);
    }
    ++cursor.BatchTriangleCount;
}

void OutputVertex(uint32_t n, const float* colours, const float* coordinates)
{
    PipelineState& p = P();
    if (!InRange(n))
        return;
    uint8_t& flags = p.Flags[n];
    // The attributes are kept as given, before fog and page transform, so that the clipper can
    // blend them. The copy is skipped when the caller already passes the raw arrays.
    if (flags & kVertexPending) {
        const BatchEntry* entry = p.Object.Entry;
        const size_t passes = std::min<size_t>(entry ? entry->PassCount : 0, kMaxPasses);
        const size_t textures = std::min<size_t>(entry ? entry->TextureCount : 0, kMaxTextures);
        float* rawColours = GetRawColours(n);
        float* rawCoordinates = GetRawCoordinates(n);
        if (colours && colours != rawColours)
            std::memmove(rawColours, colours, passes * 3 * sizeof(float));
        if (coordinates && coordinates != rawCoordinates)
            std::memmove(rawCoordinates, coordinates, textures * 2 * sizeof(float));
    }
    // A vertex used only by pending triangles has no slot yet. Should a later triangle emit it,
    // EmitTriangle sets kVertexMustWrite again and the drawer outputs it a second time.
    if (!(flags & kVertexEmitted)) {
        flags &= uint8_t(~kVertexMustWrite);
        return;
    }
    WriteVertex(n, colours, coordinates);
}

// Writes one vertex into the stream of each pass. Null colours give black and null coordinates
// give 0.
void WriteVertex(uint32_t n, const float* colours, const float* coordinates)
{
    PipelineState& p = P();
    if (!InRange(n))
        return;
    // Cleared before the slot test, so the vertex counts as handled even when nothing is written.
    p.Flags[n] &= uint8_t(~kVertexMustWrite);
    const ProjectedVertex& v = p.Records[n];
    const ObjectState& object = p.Object;
    const BatchEntry* entry = object.Entry;
    const RenderCursor& cursor = g_RenderCursor;
    if (v.Output < 0 || uint32_t(v.Output) >= cursor.VertexLimit || !entry)
        return;
    const bool fogged = (p.Flags[n] & kVertexFogged) != 0;
    const uint32_t passes = std::min<uint32_t>(entry->PassCount, kMaxPasses);
    uint32_t texture = 0;
    for (uint32_t j = 0; j < passes; ++j) {
        uint32_t colour = object.Alpha;
        for (int32_t k = 0; k < 3; ++k) {
            // Fog darkens toward black: a channel of 200 with Fog 32768 becomes 100. The first
            // channel goes to bits 16-23, the third to bits 0-7.
            int64_t channel = colours ? EngineRoundDown(colours[j * 3 + k]) : 0;
            if (fogged)
                channel = (channel * v.Fog) >> 16;
            colour |= uint32_t(Clamp8(channel)) << (16 - 8 * k);
        }
        const uint32_t textures = entry->TexturesPerPass[j];
        if (cursor.Software) {
            SoftwareVertex* out = cursor.SoftwareStream[j];
            if (!out)
                break;
            SoftwareVertex& s = out[v.Output];
            // Fixed point: sixteenths of a pixel here, 4096ths for the texture coordinates below.
            s.X = EngineRoundDown(v.ScreenX * 16.0f);
            s.Y = EngineRoundDown(v.ScreenY * 16.0f);
            // Clamped to 1..32767 before the parity's negation, so that the
            // two parities' values never meet and the cleared depth lies
            // beyond both.
            s.Depth = MakeSoftwareDepth(EngineRoundDown(v.Depth * 32768.0f), object.NegateDepth ? 1 : 0);
            s.Colour = colour;
            s.U = s.V = 0;
            // The software vertex has room for one coordinate pair, so only the pass's first
            // texture is written.
            if (textures > 0 && texture < kMaxTextures) {
                const float* slot = object.PageTransform[texture];
                const float u = coordinates ? coordinates[texture * 2] : 0.0f;
                const float w = coordinates ? coordinates[texture * 2 + 1] : 0.0f;
                s.U = uint32_t(EngineRoundDown((u * slot[0] + slot[2]) * 4096.0f));
                s.V = uint32_t(EngineRoundDown((w * slot[1] + slot[3]) * 4096.0f));
            }
        } else {
            uint8_t* out = cursor.Stream[j];
            if (!out)
                break;
            // Layout: 16 bytes of position, 4 of colour, then 8 for each coordinate pair, so the
            // second pair starts at byte 28. Stride must cover the pairs written.
            uint8_t* d = out + size_t(v.Output) * cursor.Stride;
            const float position[4] = {v.ScreenX, v.ScreenY, v.Depth, v.InverseZ};
            std::memcpy(d, position, sizeof position);
            std::memcpy(d + 16, &colour, 4);
            for (uint32_t k = 0; k < textures && k < cursor.StageCount && texture + k < kMaxTextures; ++k) {
                const uint32_t t = texture + k;
                const float* slot = object.PageTransform[t];
                const float u = coordinates ? coordinates[t * 2] : 0.0f;
                const float w = coordinates ? coordinates[t * 2 + 1] : 0.0f;
                const float uv[2] = {u * slot[0] + slot[2], w * slot[1] + slot[3]};
                std::memcpy(d + 20 + 8 * k, uv, sizeof uv);
            }
        }
        // Coordinates run on across passes: after a first pass with two textures, the second pass
        // starts at coordinates[4].
        texture += textures;
    }
}
