/*
 * Turns meshes and height fields into world-space geometry once, then queues and draws that
 * geometry frame by frame. The static types build a CStaticMeshGeometry under the warp current at
 * construction, bake part of their lighting into the vertices, and share DrawStaticGeometry; the
 * dynamic height field keeps only heights and normals and works out positions and light as it
 * draws. Submit stores the scene's lights, and for the static types also the warp grid and tile,
 * in the object and appends batch entries; Draw later reads them back, so Submit has to come first
 * and the light list must still exist when the entry is drawn.
 */
#include "engine/StaticGeometry.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineRounding.h"
#include "engine/EngineTexture.h"
#include "engine/VertexPipeline.h"
#include "library/Log.h"

namespace {

Vector3 Plus(const Vector3& a, const Vector3& b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }

// The pointer has to be a LightList, since the cast checks nothing. Null gives the shared empty
// list, so callers can take the address of the result and keep it without a null test of their
// own.
const LightList& ListOf(const void* lights)
{
    return lights ? *static_cast<const LightList*>(lights) : GetEmptyLightList();
}

// The texture coordinate of i / n, in 1/32768, rounded down.
uint32_t GridCoordinate(int32_t i, int32_t n)
{
    return uint32_t(EngineRoundDownIndex(float(i) / float(n) * 32768.0f));
}

// The lit colour of a static vertex: base, baked, and the frame's lights.
void AppendStaticEntry(CEnginePrimitiveBase* primitive, CTextureLevel* level, uint32_t flags, uint16_t parameter,
                       uint16_t triangles, uint16_t vertices, int8_t bias)
{
    // One pass with one texture; the second count is 0 because only one pass is handed over. The
    // level goes by address as an array of one, which is the form AppendWorldEntry takes.
    const uint8_t perPass[2] = {1, 0};
    AppendWorldEntry(&level, 1, &flags, 1, perPass, primitive, parameter, triangles, vertices, bias);
}

} // namespace

// Each of the two primitive flags asks for its own view bit, 2 for the first and 4 for the second.
// A mesh with both flags needs both bits: with view flags 4 it is hidden, with 6 it shows. A mesh
// with neither flag is not hidden here.
bool IsStaticMeshHidden(uint32_t flags, uint32_t viewFlags)
{
    return ((flags & kPrimitiveViewFlag1) && !(viewFlags & 2u)) || ((flags & kPrimitiveViewFlag2) && !(viewFlags & 4u));
}

// Fills the groups from a poly mesh, one per sprite; a null mesh or one of another kind leaves no
// groups. Each point is rotated, moved to the position and then bent by CurrentWarp, so that warp
// must be set before the call. Normals are rotated but not warped. The bounds come last because
// they are measured on the warped positions.
void BuildStaticMeshGeometry(CStaticMeshGeometry& geometry, const CMeshResourceBase* mesh, const Vector3& position,
                             const Matrix3& rotation, const Vector3& colour, uint32_t flags)
{
    geometry.Groups.clear();
    // Colours arrive with 1.0 as full and are kept on a scale of 255, the scale on which
    // DrawStaticGeometry adds them to the ambient light and the texture's colour.
    geometry.Colour = Vector3{colour.x * 255.0f, colour.y * 255.0f, colour.z * 255.0f};
    if (mesh && mesh->GetKind() == CMeshResourceBase::kPoly) {
        const auto* poly = static_cast<const CPolyMeshResource*>(mesh);
        const WarpGrid& warp = GetWorldPrimitiveState().CurrentWarp;
        geometry.Groups.resize(poly->Sprites.size());
        for (size_t g = 0; g < poly->Sprites.size(); ++g) {
            const MeshSprite& sprite = poly->Sprites[g];
            StaticGeometryGroup& group = geometry.Groups[g];
            group.Size = sprite.MipFactor;
            group.TextureIndex = sprite.Material;
            const size_t start = sprite.LevelStart[0];
            const size_t bytes = size_t(sprite.LevelTriangles[0]) * 3;
            // Only level 0 is copied, three index bytes a triangle. If the range runs past the
            // sprite's triangle data the copy is skipped and the group gets no indices, so it
            // draws nothing.
            if (start + bytes <= sprite.Triangles.size()) {
                group.Triangles.assign(sprite.Triangles.begin() + ptrdiff_t(start),
                                       sprite.Triangles.begin() + ptrdiff_t(start + bytes));
                group.TriangleCount = sprite.LevelTriangles[0];
            }
            // The smaller of the stored and the declared count, so the loop below cannot read past
            // the sprite's vertices.
            group.VertexCount = uint16_t(std::min<size_t>(sprite.Vertices.size(), sprite.VertexCount));
            group.Vertices.resize(group.VertexCount);
            for (size_t n = 0; n < group.VertexCount; ++n) {
                const MeshVertex& source = sprite.Vertices[n];
                StaticGeometryVertex& vertex = group.Vertices[n];
                // A point index beyond the mesh's points falls back to the mesh origin, so that
                // vertex lands on the mesh's position instead of reading outside the array.
                const Vector3 point = source.Point < poly->Points.size() ? poly->Points[source.Point] : Vector3{};
                Vector3 placed;
                rotation.TransformTransposed(point, placed);
                placed = Plus(placed, position);
                WarpPoint(warp, placed.x, placed.y, placed.z, vertex.Position);
                vertex.TexCoord = source.PackedUV;
                const float sign = (flags & kPrimitiveReversedNormals) ? -1.0f : 1.0f;
                const Vector3 normal{sign * source.Normal[0], sign * source.Normal[1], sign * source.Normal[2]};
                rotation.TransformTransposed(normal, vertex.Normal);
            }
        }
    }
    ComputeGeometryBounds(geometry);
}

// Two passes: the first finds the box around the vertices and takes its middle as the centre, the
// second takes the farthest vertex from that centre as the radius. A flat unit square from (0,0,0)
// to (1,1,0) gives centre (0.5,0.5,0) and radius sqrt(0.5), about 0.707. Light gathering and the
// view test both use this sphere, so it must be recomputed whenever positions change.
void ComputeGeometryBounds(CStaticMeshGeometry& geometry)
{
    bool any = false;
    Vector3 low, high;
    for (const StaticGeometryGroup& group : geometry.Groups)
        for (const StaticGeometryVertex& vertex : group.Vertices) {
            const Vector3& p = vertex.Position;
            if (!any) {
                low = high = p;
                any = true;
            }
            low = Vector3{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = Vector3{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
    geometry.Centre = Vector3{(low.x + high.x) / 2.0f, (low.y + high.y) / 2.0f, (low.z + high.z) / 2.0f};
    float largest = 0.0f;
    for (const StaticGeometryGroup& group : geometry.Groups)
        for (const StaticGeometryVertex& vertex : group.Vertices) {
            const float dx = vertex.Position.x - geometry.Centre.x;
            const float dy = vertex.Position.y - geometry.Centre.y;
            const float dz = vertex.Position.z - geometry.Centre.z;
            // Squared distances are compared, so a single square root after the loop is enough.
            largest = std::max(largest, dx * dx + dy * dy + dz * dz);
        }
    geometry.Radius = std::sqrt(largest);
}

// Splits the static lights reaching the bounding sphere into two masks. Those in BakedLightMask
// are summed into each vertex's BakedColour here; those in StaticLightMask are only remembered,
// and UpdateGeometryLightMask adds them to the lights worked out at draw time. The bounds must be
// computed first.
void PrepareGeometryLighting(CStaticMeshGeometry& geometry, const LightList& lights)
{
    const Vector3& c = geometry.Centre;
    geometry.BakedLightMask = GatherLightMask(lights, c.x, c.y, c.z, geometry.Radius, kLightStaticOnly | kLightBaked);
    geometry.StaticLightMask =
        GatherLightMask(lights, c.x, c.y, c.z, geometry.Radius, kLightStaticOnly | kLightEveryFrame);
    LightSet set;
    FillLightSet(set, lights, geometry.BakedLightMask);
    for (StaticGeometryGroup& group : geometry.Groups)
        for (StaticGeometryVertex& vertex : group.Vertices) {
            // Starting from zero makes a second preparation replace the earlier bake instead of
            // adding to it.
            vertex.BakedColour = Vector3{};
            LightVertex(set, vertex.BakedColour, vertex.Position, vertex.Normal);
        }
}

// Rebuilds LightMask from scratch at each submit: the dynamic lights now in reach plus the
// remembered every-frame static ones. The baked lights are not merged in, because
// DrawStaticGeometry already adds BakedColour and they would count twice.
void UpdateGeometryLightMask(CStaticMeshGeometry& geometry, const LightList& lights)
{
    const Vector3& c = geometry.Centre;
    geometry.LightMask =
        GatherLightMask(lights, c.x, c.y, c.z, geometry.Radius, kLightQueryDynamic) | geometry.StaticLightMask;
}

// Draws one group between BeginObject and EndObject. For each triangle the corners are transformed
// first, then the triangle is handed over, and only then are the vertex flags read again to see
// which corners must be written with colour and coordinates. An index outside the groups returns
// before BeginObject, so the pair stays matched.
void DrawStaticGeometry(const CStaticMeshGeometry& geometry, int32_t groupIndex, BatchEntry* entry,
                        const LightList* lights, bool needsClipping, const void* warpGrid, int32_t tileX,
                        int32_t tileY, float alpha)
{
    if (groupIndex < 0 || size_t(groupIndex) >= geometry.Groups.size())
        return;
    const StaticGeometryGroup& group = geometry.Groups[size_t(groupIndex)];
    BeginObject(entry, true, nullptr, Vector3{}, alpha, !needsClipping);
    WorldPrimitiveState& state = GetWorldPrimitiveState();
    Vector3 base{state.AmbientLight[0] + geometry.Colour.x, state.AmbientLight[1] + geometry.Colour.y,
                 state.AmbientLight[2] + geometry.Colour.z};
    if (const CEngineTexture* texture = GetEngineTexture(group.TextureIndex)) {
        base.x += texture->Colour[0];
        base.y += texture->Colour[1];
        base.z += texture->Colour[2];
    }
    // By the time entries are drawn the engine's grid holds the last tile
    // walked: set it again for this one.
    if (warpGrid)
        SetWarpGrid(state.SecondWarp, static_cast<const Vector3* const*>(warpGrid), float(tileX - 1),
                    float(tileY - 1));
    LightSet set;
    FillLightSet(set, lights ? *lights : GetEmptyLightList(), geometry.LightMask);
    const size_t vertexCount = group.Vertices.size();
    // Bounded by the bytes really held as well as by the count, and the loop condition drops an
    // incomplete triple at the end.
    const size_t triangleBytes = std::min<size_t>(size_t(group.TriangleCount) * 3, group.Triangles.size());
    for (size_t t = 0; t + 2 < triangleBytes; t += 3) {
        const uint32_t corner[3] = {group.Triangles[t], group.Triangles[t + 1], group.Triangles[t + 2]};
        // The indices come from mesh data, so a triangle naming a vertex the group lacks is
        // dropped before its corners index the vertex flags or the vertex array.
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
            continue;
        for (uint32_t n : corner) {
            // Corners shared with an earlier triangle already carry the flag and are not
            // transformed again.
            if (GetVertexFlags()[n] & kVertexTransformed)
                continue;
            const Vector3& p = group.Vertices[n].Position;
            if (warpGrid) {
                Vector3 warped;
                WarpPoint(state.SecondWarp, p.x, p.y, p.z, warped);
                g_ObjectCallbacks.Transform(n, warped);
            } else {
                g_ObjectCallbacks.Transform(n, p);
            }
        }
        g_ObjectCallbacks.Triangle(corner[0], corner[1], corner[2]);
        for (uint32_t n : corner) {
            if (!(GetVertexFlags()[n] & kVertexMustWrite))
                continue;
            const StaticGeometryVertex& vertex = group.Vertices[n];
            Vector3 colour = Plus(base, vertex.BakedColour);
            // Lighting uses the stored position, not the one bent by the second warp, which
            // matches the space in which the baked colours and the bounds were computed.
            LightVertex(set, colour, vertex.Position, vertex.Normal);
            // The low half of TexCoord is u and the high half v, both in 1/32768: 0x40008000 gives
            // u = 1.0 and v = 0.5.
            OutputWorldVertex(n, colour, float(vertex.TexCoord & 0xFFFFu) / 32768.0f,
                              float(vertex.TexCoord >> 16) / 32768.0f);
        }
    }
    EndObject();
}

// ---------------------------------------------------------------------------

CEngineStaticMesh::CEngineStaticMesh(const Vector3& position, const Matrix3& rotation, int32_t meshIndex,
                                     uint32_t flags, const Vector3& colour, float texturePhase,
                                     const StaticMeshTextures* textures)
    : Flags(flags), TexturePhase(texturePhase)
{
    if (textures)
        Textures = *textures;
    CMeshResourceBase* mesh = GetMeshResource(meshIndex);
    // The geometry takes its own copies of triangles and vertices, so the mesh resource is needed
    // only during this call and is given back straight after. The release is tied to a successful
    // get, and a null mesh simply builds an object without groups.
    BuildStaticMeshGeometry(Geometry, mesh, position, rotation, colour, flags);
    if (mesh)
        ReleaseMeshResource(meshIndex);
}

void CEngineStaticMesh::PrepareStaticLighting(void* lights)
{
    PrepareGeometryLighting(Geometry, ListOf(lights));
}

// Rejects the mesh or queues one or two entries per group, each carrying the group's index, which
// comes back to Draw as drawParameter. What Draw needs is stored in members shared by all of these
// entries, so another Submit before they are drawn would replace it for them too.
void CEngineStaticMesh::Submit(const CSceneContext& scene)
{
    if (IsStaticMeshHidden(Flags, GetEngineView().View.ViewFlags))
        return;
    // Scene-translucent meshes are not queued at all when the software path or the alternative
    // blend is on.
    if ((Flags & kPrimitiveSceneTranslucent) && (g_EngineFlags & (kEngineFlagSoftware | kEngineFlagAlternativeBlend)))
        return;
    Lights = &ListOf(scene.Lights);
    WarpGrid = scene.WarpGrid;
    TileX = uint16_t(scene.TileX);
    TileY = uint16_t(scene.TileY);
    Alpha = (Flags & kPrimitiveSceneTranslucent) ? scene.Transparency : 1.0f;
    const Vector3 centre = WorldToViewSpace(Geometry.Centre);
    bool inside = false;
    const bool visible = IsSphereInView(centre, Geometry.Radius, inside);
    // A second warp may bend the mesh out of its sphere: no rejection, and
    // always clipped.
    if (!WarpGrid && !visible)
        return;
    NeedsClipping = !inside || WarpGrid != nullptr;
    float screenX = 0.0f;
    float screenY = 0.0f;
    float projected = 0.0f;
    ProjectToViewPlane(centre, Geometry.Radius, screenX, screenY, projected);
    UpdateGeometryLightMask(Geometry, *Lights);

    for (size_t i = 0; i < Geometry.Groups.size(); ++i) {
        const StaticGeometryGroup& group = Geometry.Groups[i];
        const uint16_t parameter = uint16_t(i);
        const CEngineTexture* texture = GetEngineTexture(group.TextureIndex);
        CTextureLevel* own =
            GetTexturePhaseLevel(texture, TexturePhase, ChooseTextureLevelSlot(texture, group.Size, projected));
        const uint32_t e = TranslateTextureFlags(texture, Flags);
        // With neither flag the group's own texture is used alone. If both flags are set the layer
        // case wins, since it is tested first; with only the replacement flag the texture named by
        // LayerTexture stands in for the group's own.
        if (!(Flags & (kPrimitiveReplacementTexture | kPrimitiveLayerTexture))) {
            AppendStaticEntry(this, own, e, parameter, group.TriangleCount, group.VertexCount, 0);
            continue;
        }
        const CEngineTexture* layerTexture = GetEngineTexture(Textures.LayerTexture);
        CTextureLevel* layer = GetTexturePhaseLevel(layerTexture, Textures.LayerTexturePhase,
                                                    ChooseTextureLevelSlot(layerTexture, group.Size, projected));
        const uint32_t g = TranslateTextureFlags(layerTexture, Flags);
        if (Flags & kPrimitiveLayerTexture) {
            // An unsorted group takes both textures in one entry of two passes, one texture each,
            // with two flag bits removed from the second pass. A depth-sorted group gets two
            // separate entries instead, and the layer's bias of -1 sets it apart from the base
            // entry, which has 0.
            if (!(e & kRenderDepthSorted)) {
                CTextureLevel* levels[2] = {own, layer};
                const uint32_t passFlags[2] = {e, g & ~0x280u};
                const uint8_t perPass[2] = {1, 1};
                AppendWorldEntry(levels, 2, passFlags, 2, perPass, this, parameter, group.TriangleCount,
                                 group.VertexCount, 0);
            } else {
                AppendStaticEntry(this, own, e, parameter, group.TriangleCount, group.VertexCount, 0);
                AppendStaticEntry(this, layer, g, parameter, group.TriangleCount, group.VertexCount, -1);
            }
        } else {
            AppendStaticEntry(this, layer, g, parameter, group.TriangleCount, group.VertexCount, 0);
        }
    }
}

void CEngineStaticMesh::Draw(uint16_t drawParameter, BatchEntry* entry)
{
    DrawStaticGeometry(Geometry, drawParameter, entry, Lights, NeedsClipping, WarpGrid, TileX, TileY, Alpha);
}

// ---------------------------------------------------------------------------

CEngineStaticHeightField::CEngineStaticHeightField(const Vector3& origin, int32_t n, bool reversed,
                                                   const float* heights, const Vector3* normals, int32_t textureIndex,
                                                   uint32_t flags, int32_t, const Vector3& colour)
    : Flags(flags), TextureIndex(textureIndex)
{
    Geometry.Colour = Vector3{colour.x * 255.0f, colour.y * 255.0f, colour.z * 255.0f};
    if (n < 1 || n > kMaxStaticHeightCells || !heights || !normals) {
        LogMessage("Static height field of %d cells a side refused (1 to %d)\n", n, kMaxStaticHeightCells);
        return;
    }
    Cells = n;
    const ::WarpGrid& warp = GetWorldPrimitiveState().CurrentWarp;
    Geometry.Groups.resize(1);
    StaticGeometryGroup& group = Geometry.Groups[0];
    group.TextureIndex = textureIndex;
    group.Size = 1.0f;
    const int32_t side = n + 1;
    group.VertexCount = uint16_t(side * side);
    group.TriangleCount = uint16_t(2 * n * n);
    group.Vertices.resize(group.VertexCount);
    for (int32_t j = 0; j <= n; ++j)
        for (int32_t i = 0; i <= n; ++i) {
            // Row j, column i. The same numbering is used for the heights, the normals and the
            // triangle indices below, so the three must change together.
            const int32_t k = j * side + i;
            StaticGeometryVertex& vertex = group.Vertices[size_t(k)];
            WarpPoint(warp, origin.x + float(i) / float(n), origin.y + float(j) / float(n), origin.z + heights[k],
                      vertex.Position);
            vertex.Normal = normals[k];
            vertex.TexCoord = GridCoordinate(i, n) | GridCoordinate(j, n) << 16;
        }
    group.Triangles.reserve(size_t(group.TriangleCount) * 3);
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
            // Indices are single bytes, so (n + 1) squared may not exceed 256, which means at most
            // 15 cells a side; raising kMaxStaticHeightCells beyond that would need wider indices.
            const uint8_t tl = uint8_t(r * side + c), tr = uint8_t(tl + 1);
            const uint8_t bl = uint8_t(tl + side), br = uint8_t(bl + 1);
            // The diagonal alternates from cell to cell like a chessboard. With n = 2, the cell at
            // r = 1, c = 0 has corners 3, 4, 6 and 7 and is odd, giving triangles 3-4-6 and 4-7-6.
            // The reversed tables keep the same diagonals and swap two corners of each triangle to
            // turn its winding; the normals are not touched.
            const bool odd = ((r + c) & 1) != 0;
            uint8_t t[6];
            if (!reversed) {
                const uint8_t even[6] = {tl, tr, br, tl, br, bl};
                const uint8_t other[6] = {tl, tr, bl, tr, br, bl};
                std::copy(odd ? other : even, (odd ? other : even) + 6, t);
            } else {
                const uint8_t even[6] = {tr, tl, br, br, tl, bl};
                const uint8_t other[6] = {tr, tl, bl, br, tr, bl};
                std::copy(odd ? other : even, (odd ? other : even) + 6, t);
            }
            group.Triangles.insert(group.Triangles.end(), t, t + 6);
        }
    ComputeGeometryBounds(Geometry);
}

void CEngineStaticHeightField::PrepareStaticLighting(void* lights)
{
    PrepareGeometryLighting(Geometry, ListOf(lights));
}

// Queues the single group. With a second warp the sphere test is skipped, as the bent field may
// leave its sphere. The result in inside is not kept: Draw decides on clipping from
// kPrimitiveInsideView alone.
void CEngineStaticHeightField::Submit(const CSceneContext& scene)
{
    if (Cells == 0 || IsStaticMeshHidden(Flags, GetEngineView().View.ViewFlags))
        return;
    Lights = &ListOf(scene.Lights);
    WarpGrid = scene.WarpGrid;
    TileX = uint16_t(scene.TileX);
    TileY = uint16_t(scene.TileY);
    const Vector3 centre = WorldToViewSpace(Geometry.Centre);
    bool inside = false;
    if (!WarpGrid && !IsSphereInView(centre, Geometry.Radius, inside))
        return;
    float screenX = 0.0f;
    float screenY = 0.0f;
    float projected = 0.0f;
    ProjectToViewPlane(centre, Geometry.Radius, screenX, screenY, projected);
    UpdateGeometryLightMask(Geometry, *Lights);
    const CEngineTexture* texture = GetEngineTexture(TextureIndex);
    CTextureLevel* level =
        GetTexturePhaseLevel(texture, 0.0f, ChooseTextureLevelSlot(texture, projected, Geometry.Radius));
    const StaticGeometryGroup& group = Geometry.Groups[0];
    AppendStaticEntry(this, level, TranslateTextureFlags(texture, Flags), 0, group.TriangleCount, group.VertexCount,
                      0);
}

void CEngineStaticHeightField::Draw(uint16_t, BatchEntry* entry)
{
    DrawStaticGeometry(Geometry, 0, entry, Lights, !(Flags & kPrimitiveInsideView), WarpGrid, TileX, TileY, 1.0f);
}

// ---------------------------------------------------------------------------

float EnvironmentCoordinate(float normal, float origin, int32_t i, int32_t n)
{
    const float a = origin / 12.0f;
    const float fraction = a - float(EngineRoundDown(a));
    return normal + 0.5f + fraction + float(i) / (12.0f * float(n));
}

CEngineDynamicHeightField::CEngineDynamicHeightField(const Vector3& origin, int32_t n, const float* heights,
                                                     const Vector3* normals, int32_t textureIndex,
                                                     int32_t bumpTexture, int32_t environmentTexture, uint32_t flags,
                                                     float alpha, const Vector3& colour, float texturePhase)
    : TextureIndex(textureIndex), BumpTexture(bumpTexture), EnvironmentTexture(environmentTexture), Origin(origin),
      Alpha(alpha), Flags(flags), Colour{colour.x * 255.0f, colour.y * 255.0f, colour.z * 255.0f},
      TexturePhase(texturePhase)
{
    // A provisional centre at the origin's height, so that a refused field still has one; the true
    // middle height replaces it at the end.
    Centre = Vector3{origin.x + 0.5f, origin.y + 0.5f, origin.z};
    if (n < 1 || n > kMaxDynamicHeightCells || !heights || !normals) {
        LogMessage("Dynamic height field of %d cells a side refused (1 to %d)\n", n, kMaxDynamicHeightCells);
        return;
    }
    Cells = n;
    const size_t count = size_t(n + 1) * size_t(n + 1);
    Normals.assign(normals, normals + count);
    Heights.resize(count);
    float lowest = 0.0f;
    float highest = 0.0f;
    for (size_t k = 0; k < count; ++k) {
        // Heights are stored with origin.z already added, so Draw must not add it again. Only z is
        // treated so; x and y are derived from the vertex number when needed.
        Heights[k] = heights[k] + origin.z;
        // The first height seeds both limits. Starting from 0 would stretch the range of a field
        // lying wholly above or below zero and shift its centre.
        lowest = k == 0 ? Heights[k] : std::min(lowest, Heights[k]);
        highest = k == 0 ? Heights[k] : std::max(highest, Heights[k]);
    }
    Centre.z = (lowest + highest) / 2.0f;
}

// Queues the field without a view test or a light mask. The entry is a single-texture one unless
// the engine has the first texture operation and the field is flagged as bumped; then one pass
// carries three textures: surface, bump and environment.
void CEngineDynamicHeightField::Submit(const CSceneContext& scene)
{
    if (Cells == 0)
        return;
    Lights = &ListOf(scene.Lights);
    const Vector3 centre = WorldToViewSpace(Vector3{Origin.x + 0.5f, Origin.y + 0.5f, Origin.z});
    float screenX = 0.0f;
    float screenY = 0.0f;
    float projected = 0.0f;
    ProjectToViewPlane(centre, 1.0f, screenX, screenY, projected);
    const CEngineTexture* texture = GetEngineTexture(TextureIndex);
    CTextureLevel* level = GetTexturePhaseLevel(texture, TexturePhase, ChooseTextureLevelSlot(texture, projected, 1.0f));
    const uint32_t e = TranslateTextureFlags(texture, Flags);
    const uint16_t triangles = uint16_t(2 * Cells * Cells);
    const uint16_t vertices = uint16_t((Cells + 1) * (Cells + 1));
    if (!(g_EngineFlags & kEngineFlagTextureOp1) || !(Flags & kPrimitiveBumped)) {
        AppendStaticEntry(this, level, e, 0, triangles, vertices, 0);
        return;
    }
    CTextureLevel* levels[3] = {level, GetTexturePhaseLevel(GetEngineTexture(BumpTexture), TexturePhase, 0),
                                GetTexturePhaseLevel(GetEngineTexture(EnvironmentTexture), TexturePhase, 0)};
    const uint32_t flags = e | ((g_EngineFlags & kEngineFlagTextureOp2) ? kRenderBumpLuminance : kRenderBump);
    const uint32_t passFlags[2] = {flags, 0};
    const uint8_t perPass[2] = {3, 0};
    AppendWorldEntry(levels, 3, passFlags, 1, perPass, this, 0, triangles, vertices, 0);
}

void CEngineDynamicHeightField::Draw(uint16_t, BatchEntry* entry)
{
    if (Cells == 0)
        return;
    BeginObject(entry, true, nullptr, Vector3{}, Alpha, (Flags & kPrimitiveInsideView) != 0);
    const WorldPrimitiveState& state = GetWorldPrimitiveState();
    const Vector3 base{state.AmbientLight[0] + Colour.x, state.AmbientLight[1] + Colour.y,
                       state.AmbientLight[2] + Colour.z};
    LightSet set;
    // No mask was gathered for this field, so every bit is set and the whole light list is
    // considered.
    FillLightSet(set, Lights ? *Lights : GetEmptyLightList(), ~0u);
    const int32_t n = Cells;
    const int32_t side = n + 1;
    // Recovers column and row from the vertex number. With n = 4 a row holds 5 vertices, so vertex
    // 7 is column 2, row 1, at Origin.x + 0.5 and Origin.y + 0.25.
    auto position = [&](int32_t k) {
        return Vector3{Origin.x + float(k % side) / float(n), Origin.y + float(k / side) / float(n),
                       Heights[size_t(k)]};
    };
    // The texture count of the entry tells which form Submit queued, so Draw needs no second look
    // at the engine flags.
    const bool bumped = entry->TextureCount >= 3;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
            const uint32_t tl = uint32_t(r * side + c), tr = tl + 1, bl = tl + uint32_t(side), br = bl + 1;
            const bool even = ((r + c) & 1) == 0;
            // The diagonals alternate here too, but with the opposite parity to the static field:
            // even cells are cut from top right to bottom left, odd ones from top left to bottom
            // right.
            const uint32_t triangles[2][3] = {{tl, tr, even ? bl : br}, {even ? tr : tl, br, bl}};
            for (const auto& t : triangles) {
                for (uint32_t k : t)
                    if (!(GetVertexFlags()[k] & kVertexTransformed))
                        g_ObjectCallbacks.Transform(k, position(int32_t(k)));
                g_ObjectCallbacks.Triangle(t[0], t[1], t[2]);
                for (uint32_t k : t) {
                    if (!(GetVertexFlags()[k] & kVertexMustWrite))
                        continue;
                    const int32_t i = int32_t(k) % side;
                    const int32_t j = int32_t(k) / side;
                    const Vector3& normal = Normals[k];
                    Vector3 colour = base;
                    LightVertex(set, colour, position(int32_t(k)), normal);
                    const float u = float(i) / float(n);
                    const float v = float(j) / float(n);
                    // One colour triple per pass, the same light in both.
                    const float colours[3 * kMaxPasses] = {colour.x, colour.y, colour.z,
                                                           colour.x, colour.y, colour.z};
                    // One pair per texture: the surface and bump textures share the grid
                    // coordinates, and the third pair is filled in only when an environment
                    // texture is bound.
                    float coordinates[2 * kMaxTextures] = {u, v, u, v, 0.0f, 0.0f, 0.0f, 0.0f};
                    if (bumped) {
                        coordinates[4] = EnvironmentCoordinate(normal.x, Origin.x, i, n);
                        coordinates[5] = EnvironmentCoordinate(normal.y, Origin.y, j, n);
                    }
                    g_ObjectCallbacks.Output(k, colours, coordinates);
                }
            }
        }
    EndObject();
}
