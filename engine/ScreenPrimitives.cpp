/*
 * Builds 2-D primitives for the frame and emits their geometry: upright and rotated sprites,
 * triangle surfaces, and static or animated meshes placed in screen coordinates. A Create function
 * allocates the primitive on the engine heap, pushes it to the frame's list and appends one batch
 * entry, or one per group for a mesh. Draw then receives such an entry and feeds the vertex
 * pipeline between BeginObject and EndObject: positions first, then triangles, then colour and
 * texture coordinates for the vertices the pipeline has flagged for writing. Upright sprites on
 * the software path can skip this and queue a screen-aligned quad instead. Meshes keep only a mesh
 * index, so each use fetches the shared resource and releases it again.
 */
#include "engine/ScreenPrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/EngineHeap.h"
#include "engine/EngineRounding.h"
#include "engine/EngineTexture.h"
#include "engine/MeshResource.h"
#include "engine/RenderQueue.h"
#include "engine/TexturePage.h"
#include "engine/VertexPipeline.h"
#include "engine/WorldPrimitives.h"

namespace {

// Returns null when the heap has no memory, without running the constructor. Callers therefore
// test the result before they push it or append an entry that points to it.
template <class T, class... Args>
T* NewScreenPrimitive(Args&&... args)
{
    void* memory = EngineAlloc(sizeof(T));
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

int16_t ToInt16(float value)
{
    // The negated test also catches NaN, for which each comparison is false; it ends up as -32768
    // instead of reaching a cast whose result would be undefined.
    if (!(value > -32768.0f))
        return -32768;
    if (value > 32767.0f)
        return 32767;
    // The cast cuts toward zero: 10.7 becomes 10 and -10.7 becomes -10.
    return int16_t(value);
}

// Saturates rather than wraps, so 40000 becomes 32767 and not a negative coordinate.
int16_t ToInt16(int32_t value)
{
    return int16_t(std::clamp<int32_t>(value, -32768, 32767));
}

Vector3 Times255(float r, float g, float b) { return Vector3{r * 255.0f, g * 255.0f, b * 255.0f}; }

// The software rasteriser sorts what the 2-D overlay draws: no depth test,
// depth-sorted.
uint32_t SoftwareAdjusted(uint32_t flags)
{
    // For example 0x120 (blend and depth test) becomes 0x220 (blend and depth-sorted). On the
    // device path the flags pass through unchanged.
    if (g_EngineFlags & kEngineFlagSoftware)
        flags = (flags & ~kRenderDepthTest) | kRenderDepthSorted;
    return flags;
}

// Describes a single pass with a single texture. The parameter comes back to Draw as its first
// argument; meshes use it to find their group, while sprites and surfaces pass 0 and ignore it.
void AppendScreenEntry(CTextureLevel* level, uint32_t flags, CEnginePrimitiveBase* primitive, uint16_t parameter,
                       uint16_t triangles, uint16_t vertices)
{
    const uint8_t perPass[2] = {1, 0};
    AppendWorldEntry(&level, 1, &flags, 1, perPass, primitive, parameter, triangles, vertices, 0);
}

// The triangle bytes of a group's full-detail list and their count; none
// past the group's bytes.
const uint8_t* FullDetailTriangles(const MeshSprite& group, int32_t& count)
{
    // Cleared first, so that the null return always comes with a count of 0 and a caller's loop
    // never touches the null pointer.
    count = 0;
    const size_t start = group.LevelStart[0];
    // Each triangle is three one-byte vertex numbers: 20 triangles starting at byte 30 need the
    // group to hold at least 90 bytes. A list that runs past the end is refused whole, not
    // shortened.
    const size_t bytes = size_t(group.LevelTriangles[0]) * 3;
    if (start + bytes > group.Triangles.size())
        return nullptr;
    count = group.LevelTriangles[0];
    return group.Triangles.data() + start;
}

// The kind decides which cast is valid, so it must be tested before the resource is read as either
// type. Null means there are no groups to draw, whether the resource is absent or of another kind.
const EngineVector<MeshSprite>* MeshGroups(const CMeshResourceBase* resource)
{
    if (!resource)
        return nullptr;
    if (resource->GetKind() == CMeshResourceBase::kPoly)
        return &static_cast<const CPolyMeshResource*>(resource)->Sprites;
    if (resource->GetKind() == CMeshResourceBase::kAnimated)
        return &static_cast<const CAnimMeshResource*>(resource)->Sprites;
    return nullptr;
}

// Each group's entry: its texture's frame by the phase, slot 0, with the
// texture's own flags (the models keep their own states).
void AppendMeshEntries(CEngine2DStaticMesh* mesh, float texturePhase)
{
    CMeshResourceBase* resource = GetMeshResource(mesh->Mesh);
    const EngineVector<MeshSprite>* groups = MeshGroups(resource);
    if (groups) {
        // The group number j travels as the entry's draw parameter, and CEngine2DStaticMesh::Draw
        // uses it to select the same group again. Groups from number 1000 on get no entry.
        for (size_t j = 0; j < groups->size() && j < 1000; ++j) {
            const MeshSprite& group = (*groups)[j];
            const CEngineTexture* texture = GetEngineTexture(group.Material);
            int32_t count = 0;
            FullDetailTriangles(group, count);
            AppendScreenEntry(GetTexturePhaseLevel(texture, texturePhase, 0), texture ? texture->RenderBits : 0u,
                              mesh, uint16_t(j), uint16_t(count), group.VertexCount);
        }
    }
    // Only a fetch that gave a resource is released. The entries hold no pointer into it, since
    // Draw fetches it again through the mesh index.
    if (resource)
        ReleaseMeshResource(mesh->Mesh);
}

void OutputScreenVertex(uint32_t n, const Vector3& colour, float u, float v)
{
    OutputWorldVertex(n, colour, u, v);
}

} // namespace

// ---------------------------------------------------------------------------
// Sprites

CEngine2DSprite::CEngine2DSprite(int16_t x, int16_t y, int16_t width, int16_t height, float z, float red, float green,
                                 float blue, float alpha, uint32_t flags, const Clip2DRect& clip)
    : X(x), Y(y), Width(width), Height(height), Z(z), Red(red), Green(green), Blue(blue), Alpha(alpha), Flags(flags)
{
    // The viewport may be any rectangle; the sprite never draws outside the
    // screen the pipeline clips to.
    const PipelineView& screen = GetPipelineView();
    // Intersects the two rectangles once, at creation, so a later change of the clip rectangle
    // does not affect this sprite. A clip of -50 to 700 on a screen of 0 to 640 becomes 0 to 640;
    // rectangles that do not meet give a left edge beyond the right one, which Draw rejects.
    ClipLeft = ToInt16(std::max(clip.Left, screen.ClipLeft));
    ClipRight = ToInt16(std::min(clip.Right, screen.ClipRight));
    ClipTop = ToInt16(std::max(clip.Top, screen.ClipTop));
    ClipBottom = ToInt16(std::min(clip.Bottom, screen.ClipBottom));
}

void CEngine2DSprite::Draw(uint16_t, BatchEntry* entry)
{
    // Beyond skipping empty sprites, this protects the divisions by Width and Height below.
    if (!entry || Width <= 0 || Height <= 0)
        return;
    // Summed in 32 bits because the edge may not fit in 16: 32000 + 2000 is 34000.
    const int32_t right = int32_t(X) + Width;
    const int32_t bottom = int32_t(Y) + Height;
    // An inverted or empty clip rectangle shows nothing.
    if (ClipLeft >= right || ClipTop >= bottom || X >= ClipRight || Y >= ClipBottom || ClipLeft >= ClipRight ||
        ClipTop >= ClipBottom)
        return;
    const int32_t left = std::max<int32_t>(X, ClipLeft);
    const int32_t top = std::max<int32_t>(Y, ClipTop);
    const int32_t clippedRight = std::min<int32_t>(right, ClipRight);
    const int32_t clippedBottom = std::min<int32_t>(bottom, ClipBottom);
    // Cutting the rectangle must cut the texture by the same share, or the picture would be
    // squeezed into what remains. With X 100, Width 200 and a clip from 150 to 250, u0 is 50/200 =
    // 0.25 and u1 is -50/200 + 1 = 0.75.
    const float u0 = float(left - X) / float(Width);
    const float v0 = float(top - Y) / float(Height);
    // Measured back from the right edge, so an unclipped sprite gets exactly 1.
    const float u1 = float(clippedRight - right) / float(Width) + 1.0f;
    const float v1 = float(clippedBottom - bottom) / float(Height) + 1.0f;
    // The clamp keeps a channel within its byte; without it a value above 1 or below 0 would spill
    // into the neighbouring channels when shifted.
    const auto channel = [](float c) { return uint32_t(std::clamp(EngineRoundDown(c * 255.0f), 0, 255)); };
    const uint32_t colour = channel(Alpha) << 24 | channel(Red) << 16 | channel(Green) << 8 | channel(Blue);
    CTextureLevel* level = entry->Levels[0];
    const uint32_t flags = entry->PassFlags[0];

    // This path bypasses the vertex pipeline, so the clipping done above is all that the quad
    // carries with it. Its depth is Z times 102.4: a Z of 5 asks for depth 512 on the scale of
    // 1,024 buckets.
    if (IsRenderQueueSoftware() && (flags & kRenderSprite2D) && level) {
        // A screen-aligned copy of the prescaled level: its texels one to
        // one with the sprite's pixels.
        QueuedQuad* quad = QueueQuad(EngineRoundDown(Z * 0.1f * 1024.0f));
        if (!quad)
            return;
        const int32_t levelWidth = level->Width;
        const int32_t levelHeight = level->Height;
        // The quads live in a vector that moves when it grows, so the record is filled at once and
        // the pointer is not kept for use after another QueueQuad.
        quad->Flags = flags;
        quad->Page = level->Page;
        quad->X = left;
        quad->Y = top;
        quad->Width = clippedRight - left;
        quad->Height = clippedBottom - top;
        // The level's offset, a fraction of a 256-texel page, becomes texels, and the clipped-off
        // pixels are added at the level's scale. When the level is as wide as the sprite, 50
        // clipped pixels skip 50 texels; a level of 128 under a width of 64 would skip 100.
        // Multiplying before dividing keeps the fraction until the end.
        quad->U = EngineRoundDown(level->UOffset * 256.0f) + (left - X) * levelWidth / Width;
        quad->V = EngineRoundDown(level->VOffset * 256.0f) + (top - Y) * levelHeight / Height;
        quad->Colour = colour;
        return;
    }

    // Alpha goes in here for the whole object, while the colour is given per vertex further down.
    BeginObject(entry, false, nullptr, Vector3{}, Alpha, false);
    const Vector3 corners[4] = {Vector3{float(left), float(top), Z}, Vector3{float(clippedRight), float(top), Z},
                                Vector3{float(clippedRight), float(clippedBottom), Z},
                                Vector3{float(left), float(clippedBottom), Z}};
    for (uint32_t n = 0; n < 4; ++n)
        g_ObjectCallbacks.ScreenVertex(n, corners[n]);
    // The quad is split along the diagonal from corner 0 to corner 2, with corners running from
    // top left through top right. The texture coordinates below must keep that same order.
    g_ObjectCallbacks.Triangle(0, 1, 2);
    g_ObjectCallbacks.Triangle(0, 2, 3);
    const float coordinates[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    const Vector3 rgb = Times255(Red, Green, Blue);
    // The flags are read after the Triangle calls, and a vertex without the must-write bit gets no
    // colour or coordinates.
    for (uint32_t n = 0; n < 4; ++n)
        if (GetVertexFlags()[n] & kVertexMustWrite)
            OutputScreenVertex(n, rgb, coordinates[n][0], coordinates[n][1]);
    EndObject();
}

void CreateEngine2DSprite(int32_t x, int32_t y, int32_t width, int32_t height, float z, int32_t textureIndex,
                          float red, float green, float blue, float alpha, float texturePhase, uint32_t flags)
{
    if (width <= 0 || height <= 0)
        return;
    // Runs once, or twice when kPrimitiveSubmitTwice is set. The flag is cleared before the second
    // round, which therefore ends at the same test.
    for (int32_t copy = 0; copy < 2; ++copy) {
        const Clip2DRect& clip = Get2DClipRect();
        auto* sprite = NewScreenPrimitive<CEngine2DSprite>(ToInt16(x), ToInt16(y), ToInt16(width), ToInt16(height), z,
                                                           red, green, blue, alpha, flags, clip);
        if (!sprite)
            return;
        PushFramePrimitive(sprite);
        // The edge is added in 64 bits because the caller's x and width are not yet clamped and
        // their 32-bit sum could overflow.
        const bool inside = float(x) >= clip.Left && float(x + int64_t(width)) <= clip.Right &&
                            float(y) >= clip.Top && float(y + int64_t(height)) <= clip.Bottom;
        // A prescaled texture is looked up only for a sprite wholly inside the clip rectangle; one
        // that is cut by it uses the ordinary texture.
        const CEngineTexture* texture =
            inside ? FindPrescaledTexture(textureIndex, width, height) : GetEngineTexture(textureIndex);
        const uint32_t passFlags = SoftwareAdjusted(TranslateTextureFlags(texture, flags));
        // Two triangles over vertex numbers 0 to 3 are exactly what Draw emits in its triangle
        // path. The two counts must be changed together with it.
        AppendScreenEntry(GetTexturePhaseLevel(texture, texturePhase, 0), passFlags, sprite, 0, 2, 4);
        if (!(flags & kPrimitiveSubmitTwice))
            return;
        // The second copy is additive, two depth-queue steps nearer.
        flags = (flags & ~kPrimitiveSubmitTwice) | kPrimitiveAdditive;
        // A smaller Z means a nearer bucket. Depth-sorted drawing runs from far to near, so the
        // additive copy lands on top of the first.
        z -= kScreenAdditiveCopyStep;
    }
}

// Unlike the upright sprite this one stores no clip rectangle, and Draw passes its corners on
// uncut.
CEngine2DRotatableSprite::CEngine2DRotatableSprite(int16_t x, int16_t y, int16_t width, int16_t height, float angle,
                                                   float z, const Vector3& colour, float alpha, uint32_t flags)
    : X(x), Y(y), Width(width), Height(height), Angle(angle), Z(z), Colour(colour), Alpha(alpha), Flags(flags)
{
}

void CEngine2DRotatableSprite::Draw(uint16_t, BatchEntry* entry)
{
    if (!entry)
        return;
    // Whole-pixel halves: an odd size loses its last pixel.
    const float hw = float(Width / 2);
    // The halves are offsets from X and Y, which are thus the sprite's centre and not its top left
    // corner. A width of 5 gives halves of 2 and so 4 pixels.
    const float hh = float(Height / 2);
    Matrix3 turn;
    turn.SetAxisRotation(2, Angle);
    const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    BeginObject(entry, false, nullptr, Vector3{}, Alpha, false);
    for (uint32_t n = 0; n < 4; ++n) {
        Vector3 corner{corners[n][0], corners[n][1], 0.0f};
        // The offset is turned while still relative to the centre; adding X and Y first would
        // swing the sprite around the screen's origin.
        turn.TransformTransposed(corner, corner);
        g_ObjectCallbacks.ScreenVertex(n, Vector3{float(X) + corner.x, float(Y) + corner.y, Z + corner.z});
    }
    g_ObjectCallbacks.Triangle(0, 1, 2);
    g_ObjectCallbacks.Triangle(0, 2, 3);
    static constexpr float kCoordinates[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint32_t n = 0; n < 4; ++n)
        if (GetVertexFlags()[n] & kVertexMustWrite)
            OutputScreenVertex(n, Colour, kCoordinates[n][0], kCoordinates[n][1]);
    EndObject();
}

void CreateEngine2DRotatableSprite(int32_t x, int32_t y, int32_t width, int32_t height, float angle, float z,
                                   int32_t textureIndex, float red, float green, float blue, float alpha,
                                   float texturePhase, uint32_t flags)
{
    if (width <= 0 || height <= 0)
        return;
    // The colour is scaled to 0..255 here because this class hands it to the pipeline as stored.
    // CEngine2DSprite keeps 0..1 and scales inside Draw.
    auto* sprite = NewScreenPrimitive<CEngine2DRotatableSprite>(ToInt16(x), ToInt16(y), ToInt16(width),
                                                                ToInt16(height), angle, z,
                                                                Times255(red, green, blue), alpha, flags);
    if (!sprite)
        return;
    PushFramePrimitive(sprite);
    const CEngineTexture* texture = GetEngineTexture(textureIndex);
    // The texture's own states: the flags argument is kept, not applied.
    const uint32_t passFlags = SoftwareAdjusted(texture ? texture->RenderBits : 0u);
    AppendScreenEntry(GetTexturePhaseLevel(texture, texturePhase, 0), passFlags, sprite, 0, 2, 4);
}

// ---------------------------------------------------------------------------
// Mesh surfaces

CEngine2DMeshSurface::CEngine2DMeshSurface(int32_t vertexCount, int32_t triangleCount, const Screen2DVertex* vertices,
                                           const uint16_t (*triangles)[3], float z, const Vector3& colour,
                                           uint32_t flags)
    : Z(z), Colour(colour), Flags(flags)
{
    // A missing array or a negative count is treated as an empty one, so the sizes computed below
    // cannot come from a negative number.
    vertexCount = (vertices && vertexCount > 0) ? vertexCount : 0;
    triangleCount = (triangles && triangleCount > 0) ? triangleCount : 0;
    if (vertexCount > 0) {
        // The surface takes its own copy, so the caller's arrays need not outlive the call.
        Vertices = static_cast<Screen2DVertex*>(EngineAlloc(sizeof(Screen2DVertex) * size_t(vertexCount)));
        if (Vertices) {
            std::memcpy(Vertices, vertices, sizeof(Screen2DVertex) * size_t(vertexCount));
            // The count is set only once the copy exists. Code that reads it, such as the entry's
            // counts at creation, sees 0 after a failed allocation.
            VertexCount = vertexCount;
        }
    }
    // Triangles are of no use without vertices, so they are not copied when the vertex allocation
    // failed. Draw shows nothing unless both arrays are present.
    if (triangleCount > 0 && Vertices) {
        Triangles = static_cast<uint16_t(*)[3]>(EngineAlloc(sizeof(uint16_t[3]) * size_t(triangleCount)));
        if (Triangles) {
            std::memcpy(Triangles, triangles, sizeof(uint16_t[3]) * size_t(triangleCount));
            TriangleCount = triangleCount;
        }
    }
}

// Both arrays came from EngineAlloc and belong to the surface alone, so they go back through
// EngineFree.
CEngine2DMeshSurface::~CEngine2DMeshSurface()
{
    if (Triangles)
        EngineFree(Triangles);
    if (Vertices)
        EngineFree(Vertices);
}

void CEngine2DMeshSurface::Draw(uint16_t, BatchEntry* entry)
{
    if (!entry || !Vertices || !Triangles)
        return;
    BeginObject(entry, false, nullptr, Vector3{}, 1.0f, false);
    for (int32_t t = 0; t < TriangleCount; ++t) {
        const uint16_t* corner = Triangles[t];
        // A triangle naming a vertex the surface does not have is dropped.
        if (corner[0] >= VertexCount || corner[1] >= VertexCount || corner[2] >= VertexCount)
            continue;
        // Works triangle by triangle: a vertex shared by several triangles is positioned again
        // each time with the same values, and the must-write flag is looked at afresh after each
        // Triangle call.
        for (int32_t k = 0; k < 3; ++k) {
            const Screen2DVertex& v = Vertices[corner[k]];
            g_ObjectCallbacks.ScreenVertex(corner[k], Vector3{v.X, v.Y, Z});
        }
        g_ObjectCallbacks.Triangle(corner[0], corner[1], corner[2]);
        for (int32_t k = 0; k < 3; ++k)
            if (GetVertexFlags()[corner[k]] & kVertexMustWrite)
                OutputScreenVertex(corner[k], Colour, Vertices[corner[k]].U, Vertices[corner[k]].V);
    }
    EndObject();
}

void CreateEngine2DMeshSurface(int32_t vertexCount, int32_t triangleCount, const Screen2DVertex* vertices,
                               const uint16_t (*triangles)[3], float z, int32_t textureIndex, const Vector3& colour,
                               float texturePhase, uint32_t flags)
{
    // Vertex numbers are 16-bit, and so are an entry's counts.
    vertexCount = std::clamp(vertexCount, 0, 65535);
    // Triangles past the limit are cut off here. Those that name a vertex lost to the limit above
    // are dropped later, in Draw.
    triangleCount = std::clamp(triangleCount, 0, 65535);
    // As with sprites, a second round adds an additive copy, but here it keeps the same z. Each
    // round builds a separate surface with its own arrays.
    for (int32_t copy = 0; copy < 2; ++copy) {
        auto* surface = NewScreenPrimitive<CEngine2DMeshSurface>(vertexCount, triangleCount, vertices, triangles, z,
                                                                 Vector3{colour.x * 255.0f, colour.y * 255.0f,
                                                                         colour.z * 255.0f},
                                                                 flags);
        if (!surface)
            return;
        PushFramePrimitive(surface);
        const CEngineTexture* texture = GetEngineTexture(textureIndex);
        const uint32_t passFlags = SoftwareAdjusted(TranslateTextureFlags(texture, flags));
        // The counts are taken from the surface and not from the arguments, because a failed
        // allocation leaves the surface with fewer.
        AppendScreenEntry(GetTexturePhaseLevel(texture, texturePhase, 0), passFlags, surface, 0,
                          uint16_t(surface->TriangleCount), uint16_t(surface->VertexCount));
        if (!(flags & kPrimitiveSubmitTwice))
            return;
        flags = (flags & ~kPrimitiveSubmitTwice) | kPrimitiveAdditive;
    }
}

// ---------------------------------------------------------------------------
// Meshes

CEngine2DStaticMesh::CEngine2DStaticMesh(float x, float y, float z, const Matrix3& rotation, float scale,
                                         float depthScale, int32_t meshIndex, const Vector3& colour)
    : X(x), Y(y), Z(z), Rotation(rotation), Scale(scale), DepthScale(depthScale),
      Colour(Vector3{colour.x * 255.0f, colour.y * 255.0f, colour.z * 255.0f}), Mesh(meshIndex)
{
}

// A group vertex does not hold its position but the number of a point, so several vertices with
// different texture coordinates can share one. Any number out of range yields a default vector
// instead of a read past an array. The animated mesh overrides this, and Draw and GetPointPosition
// both go through it.
Vector3 CEngine2DStaticMesh::VertexPosition(const CMeshResourceBase* resource, int32_t group, int32_t vertex) const
{
    if (!resource || resource->GetKind() != CMeshResourceBase::kPoly)
        return Vector3{};
    const auto* poly = static_cast<const CPolyMeshResource*>(resource);
    if (group < 0 || size_t(group) >= poly->Sprites.size())
        return Vector3{};
    const MeshSprite& sprite = poly->Sprites[size_t(group)];
    if (vertex < 0 || size_t(vertex) >= sprite.Vertices.size())
        return Vector3{};
    const uint16_t point = sprite.Vertices[size_t(vertex)].Point;
    return point < poly->Points.size() ? poly->Points[point] : Vector3{};
}

// Depth has its own scale, so a model can be enlarged on screen without taking up more depth: with
// X 320 and Scale 2, a p.x of 10 lands on 340 whatever DepthScale is. This version accepts every
// point; the perspective one may refuse.
bool CEngine2DStaticMesh::ToScreen(const Vector3& p, Vector3& screen) const
{
    screen = Vector3{X + p.x * Scale, Y + p.y * Scale, Z + p.z * DepthScale};
    return true;
}

// Draws the one group that the entry's parameter names. Vertices are positioned on first use, so
// those that no valid triangle names cost nothing.
void CEngine2DStaticMesh::Draw(uint16_t drawParameter, BatchEntry* entry)
{
    if (!entry)
        return;
    CMeshResourceBase* resource = GetMeshResource(Mesh);
    const EngineVector<MeshSprite>* groups = MeshGroups(resource);
    // The resource is fetched anew here, so the group number is checked against what it holds now.
    // This early exit has to release the resource too.
    if (!groups || drawParameter >= groups->size()) {
        if (resource)
            ReleaseMeshResource(Mesh);
        return;
    }
    const int32_t groupIndex = drawParameter;
    const MeshSprite& group = (*groups)[drawParameter];
    int32_t count = 0;
    const uint8_t* triangles = FullDetailTriangles(group, count);
    // The smaller of the stated count and the real array size bounds every vertex number below,
    // including the reads of group.Vertices.
    const uint32_t vertexCount = std::min<uint32_t>(group.VertexCount, uint32_t(group.Vertices.size()));
    // Vertices that cannot be shown (behind a virtual eye) drop their
    // triangles.
    std::vector<uint8_t> hidden(vertexCount, 0);
    BeginObject(entry, false, nullptr, Vector3{}, 1.0f, false);
    for (int32_t t = 0; t < count; ++t) {
        const uint32_t corner[3] = {triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]};
        bool valid = true;
        // One bad corner drops the triangle before its numbers are used to index the flags or the
        // hidden list.
        for (uint32_t n : corner)
            valid = valid && n < vertexCount;
        if (!valid)
            continue;
        for (uint32_t n : corner) {
            // Each shared vertex is rotated and projected once: the pipeline's flag marks those
            // already given to it, and the hidden list those already refused.
            if (GetVertexFlags()[n] & kVertexTransformed || hidden[n])
                continue;
            Vector3 p;
            Rotation.TransformTransposed(VertexPosition(resource, groupIndex, int32_t(n)), p);
            Vector3 screen;
            if (!ToScreen(p, screen)) {
                hidden[n] = 1;
                continue;
            }
            g_ObjectCallbacks.ScreenVertex(n, screen);
        }
        // A triangle with a refused corner is left out whole, not cut at the eye plane. That
        // corner was never handed to ScreenVertex, so Triangle must not see it.
        if (hidden[corner[0]] || hidden[corner[1]] || hidden[corner[2]])
            continue;
        g_ObjectCallbacks.Triangle(corner[0], corner[1], corner[2]);
        for (uint32_t n : corner) {
            if (!(GetVertexFlags()[n] & kVertexMustWrite))
                continue;
            const MeshVertex& vertex = group.Vertices[n];
            // The low 16 bits hold u and the high 16 bits v, with 32768 standing for 1.0: 0x4000
            // gives 0.5, and the largest value is just under 2.
            OutputScreenVertex(n, Colour, float(vertex.PackedUV & 0xFFFFu) / 32768.0f,
                               float(vertex.PackedUV >> 16) / 32768.0f);
        }
    }
    EndObject();
    // Comes last because group and triangles point into the resource.
    ReleaseMeshResource(Mesh);
}

int32_t CEngine2DStaticMesh::GetPointCount()
{
    return GetMeshControlPointCount(Mesh);
}

int32_t CEngine2DStaticMesh::GetPointId(int32_t index)
{
    return GetMeshControlPointId(Mesh, index);
}

void CEngine2DStaticMesh::GetPointPosition(Vector3& out, int32_t index)
{
    // The mesh's own origin is the answer when the resource is missing or the control point is not
    // found.
    out = Vector3{X, Y, Z};
    CMeshResourceBase* resource = GetMeshResource(Mesh);
    if (!resource)
        return;
    Vector3 point;
    // The lookup goes through the virtual VertexPosition, so on an animated mesh a control point
    // follows the current frame.
    const auto vertexAt = [&](int32_t sprite, int32_t vertex) { return VertexPosition(resource, sprite, vertex); };
    if (FindMeshControlPoint(resource, index, point, vertexAt)) {
        Vector3 p;
        Rotation.TransformTransposed(point, p);
        // Must agree with ToScreen above, rotation first and then the scales, or things attached
        // to a control point would drift from the drawn mesh.
        out = Vector3{X + Scale * p.x, Y + Scale * p.y, Z + DepthScale * p.z};
    }
    ReleaseMeshResource(Mesh);
}

// The animation phase is turned into a frame once, here. Only the resulting position and index are
// kept, and each later vertex lookup uses them.
CEngine2DAnimMesh::CEngine2DAnimMesh(float x, float y, float z, const Matrix3& rotation, float scale,
                                     float depthScale, float phase, int32_t meshIndex, const Vector3& colour)
    : CEngine2DStaticMesh(x, y, z, rotation, scale, depthScale, meshIndex, colour), Phase(phase)
{
    CMeshResourceBase* resource = GetMeshResource(Mesh);
    if (resource && resource->GetKind() == CMeshResourceBase::kAnimated) {
        const auto* anim = static_cast<const CAnimMeshResource*>(resource);
        GetAnimationFrame(Phase, anim->FrameCount, (anim->Flags & 1u) != 0, FramePosition, FrameIndex);
    }
    if (resource)
        ReleaseMeshResource(Mesh);
}

// If the index names a mesh that is not animated, every vertex comes back as the default vector.
Vector3 CEngine2DAnimMesh::VertexPosition(const CMeshResourceBase* resource, int32_t group, int32_t vertex) const
{
    if (!resource || resource->GetKind() != CMeshResourceBase::kAnimated)
        return Vector3{};
    return static_cast<const CAnimMeshResource*>(resource)->GetVertexPosition(group, FramePosition, FrameIndex, vertex);
}

CEngineVirtualPerspective2DAnimMesh::CEngineVirtualPerspective2DAnimMesh(int32_t x, int32_t y, float z,
                                                                         float eyeDistance, const Matrix3& rotation,
                                                                         float scale, float depthScale, float phase,
                                                                         int32_t meshIndex, const Vector3& colour)
    : CEngine2DAnimMesh(float(x), float(y), z, rotation, scale, depthScale, phase, meshIndex, colour),
      EyeDistance(eyeDistance)
{
}

bool CEngineVirtualPerspective2DAnimMesh::ToScreen(const Vector3& p, Vector3& screen) const
{
    // At or behind the virtual eye a point has no picture.
    const float distance = EyeDistance + p.z;
    // Written as a negation so that a NaN distance is refused as well, and the division below
    // never sees zero.
    if (!(distance > 0.0f))
        return false;
    // Nearer points spread wider. With Scale 400 and EyeDistance 4, a p.z of 1 gives a factor of
    // 400/5 = 80, and a p.z of -2 gives 400/2 = 200. Depth stays linear in p.z and is not divided.
    const float f = Scale / distance;
    screen = Vector3{X + p.x * f, Y + p.y * f, Z + p.z * DepthScale};
    return true;
}

// This kind offers no control points: the count is 0, and a position asked for regardless is the
// default vector, not the mesh's origin.
void CEngineVirtualPerspective2DAnimMesh::GetPointPosition(Vector3& out, int32_t) { out = Vector3{}; }
int32_t CEngineVirtualPerspective2DAnimMesh::GetPointCount() { return 0; }
int32_t CEngineVirtualPerspective2DAnimMesh::GetPointId(int32_t) { return 0; }

// Returns the mesh so the caller can query its control points. If the mesh resource cannot be
// fetched, the object is still made and returned, but it gets no entries and nothing is drawn.
CEngine2DMeshPrimitive* CreateEngine2DStaticMesh(int32_t x, int32_t y, float z, const Matrix3& rotation, float scale,
                                                 float depthScale, int32_t meshIndex, const Vector3& colour,
                                                 float texturePhase, float ignored)
{
    auto* mesh = NewScreenPrimitive<CEngine2DStaticMesh>(float(x), float(y), z, rotation, scale, depthScale, meshIndex,
                                                         colour);
    if (!mesh)
        return nullptr;
    mesh->Unused = ignored;
    PushFramePrimitive(mesh);
    AppendMeshEntries(mesh, texturePhase);
    return mesh;
}

// The two phases are independent: phase picks the frame of the model's animation, and texturePhase
// the frame of each group's texture.
CEngine2DMeshPrimitive* CreateEngine2DAnimMesh(int32_t x, int32_t y, float z, const Matrix3& rotation, float scale,
                                               float depthScale, float phase, int32_t meshIndex, const Vector3& colour,
                                               float texturePhase, float ignored)
{
    auto* mesh = NewScreenPrimitive<CEngine2DAnimMesh>(float(x), float(y), z, rotation, scale, depthScale, phase,
                                                       meshIndex, colour);
    if (!mesh)
        return nullptr;
    mesh->Unused = ignored;
    PushFramePrimitive(mesh);
    AppendMeshEntries(mesh, texturePhase);
    return mesh;
}

CEngine2DMeshPrimitive* CreateEngineVirtualPerspective2DAnimMesh(int32_t x, int32_t y, float z, float eyeDistance,
                                                                 const Matrix3& rotation, float scale,
                                                                 float depthScale, float phase, int32_t meshIndex,
                                                                 const Vector3& colour, float texturePhase,
                                                                 float ignored)
{
    auto* mesh = NewScreenPrimitive<CEngineVirtualPerspective2DAnimMesh>(x, y, z, eyeDistance, rotation, scale,
                                                                         depthScale, phase, meshIndex, colour);
    if (!mesh)
        return nullptr;
    mesh->Unused = ignored;
    PushFramePrimitive(mesh);
    // The perspective mesh shares the entries and the Draw of the plain ones; only its ToScreen
    // and its control point answers differ from those of the animated mesh.
    AppendMeshEntries(mesh, texturePhase);
    return mesh;
}
