/*
 * Turns sprites, flat quads and meshes into batch entries and later into lit, textured vertices.
 * Submit places the primitive in view space, settles its lights and texture level and appends
 * entries to the frame's batch array. Draw is then handed the entry and the draw parameter stored
 * in it, and sends vertices through the object callbacks. Submit stores results such as
 * ViewPosition, Lights and LodLevel in the primitive for Draw to read, so it must run first, and
 * the primitive and its light list must live until the batches are drawn. The world state, the
 * side planes and the shadow operations are shared by the primitives here and must be set before
 * Submit.
 */
#include "engine/WorldPrimitives.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/EngineRounding.h"
#include "engine/EngineTexture.h"
#include "engine/MeshResource.h"
#include "engine/VertexPipeline.h"

// The vertex flags are read afresh after every triangle callback: the
// clip test may make room for clip-made vertices and move them.

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// An angle pair further apart than this many turns is not brought closer.
constexpr int32_t kMaxAngleTurns = 1024;

// Read during Submit and Draw, so a change between primitives affects those submitted afterwards.
WorldPrimitiveState g_state;
// Unit normals pointing into the view, in the order left, right, top, bottom. The planes pass
// through the eye, so a dot product with a view-space point is its distance from the plane.
Vector3 g_sidePlanes[4];
// Starts as the do-nothing set, so the operations can be called without a null test before
// SetShadowOperations has run.
ShadowOperations g_shadow = DefaultShadowOperations();

// The scene carries its lights untyped; what it points at must be a LightList. With no lights the
// shared empty list stands in, so the callers here get a list in either case.
const LightList& SceneLights(const CSceneContext& scene)
{
    return scene.Lights ? *static_cast<const LightList*>(scene.Lights) : GetEmptyLightList();
}

Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Subtract(const Vector3& a, const Vector3& b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The ambient light is added to colours already multiplied by 255, so it must be on the 0 to 255
// scale too. It changes the colour in place: adding it twice brightens the primitive twice.
void AddAmbient(Vector3& colour)
{
    colour.x += g_state.AmbientLight[0];
    colour.y += g_state.AmbientLight[1];
    colour.z += g_state.AmbientLight[2];
}

Vector3 Times255(const Vector3& colour) { return Vector3{colour.x * 255.0f, colour.y * 255.0f, colour.z * 255.0f}; }

// The level a single-texture world entry draws: a texture phase and the
// slot the ratio picks.
CTextureLevel* PickLevel(const CEngineTexture* texture, float phase, float a, float b)
{
    return GetTexturePhaseLevel(texture, phase, ChooseTextureLevelSlot(texture, a, b));
}

// One texture in one pass, the form used for the entries made in these classes. A null level is
// passed on as it is, and AppendWorldEntry then drops the entry, so callers need no test for a
// missing texture.
void AppendSingle(CTextureLevel* level, uint32_t flags, CEnginePrimitiveBase* primitive, uint16_t parameter,
                  uint16_t triangles, uint16_t vertices, int8_t bias)
{
    const uint8_t perPass[2] = {1, 0};
    AppendWorldEntry(&level, 1, &flags, 1, perPass, primitive, parameter, triangles, vertices, bias);
}

// The mesh resource's parts that drawing reads, whatever its kind.
struct MeshParts {
    // Points into the resource itself, so it may be used just as long as the resource is held. The
    // other fields are copies and stay good after the release.
    const EngineVector<MeshSprite>* Groups = nullptr;
    Vector3 Centre;
    float Radius = 0.0f;
    int32_t LevelCount = 0;
};

// On false the parts are left untouched. A false answer can still come with a non-null resource of
// another kind, which is why callers release the resource on that path as well.
bool GetMeshParts(const CMeshResourceBase* resource, MeshParts& parts)
{
    if (!resource)
        return false;
    if (resource->GetKind() == CMeshResourceBase::kPoly) {
        const auto* poly = static_cast<const CPolyMeshResource*>(resource);
        parts = MeshParts{&poly->Sprites, poly->Centre, poly->Radius, poly->LevelCount};
        return true;
    }
    if (resource->GetKind() == CMeshResourceBase::kAnimated) {
        const auto* anim = static_cast<const CAnimMeshResource*>(resource);
        parts = MeshParts{&anim->Sprites, anim->Centre, anim->Radius, anim->LevelCount};
        return true;
    }
    return false;
}

// The triangle bytes of a group at a level (3 vertex numbers each), and
// their count; none past the group's bytes.
const uint8_t* GroupTriangles(const MeshSprite& group, int32_t level, int32_t& count)
{
    count = 0;
    if (level < 0 || level >= kMeshMaxLevels)
        return nullptr;
    // The level's whole byte range is tested once here, so callers may read 3 x count bytes
    // without further checks. On failure count stays 0 and their loops do nothing.
    const size_t start = group.LevelStart[level];
    const size_t bytes = size_t(group.LevelTriangles[level]) * 3;
    if (start + bytes > group.Triangles.size())
        return nullptr;
    count = group.LevelTriangles[level];
    return group.Triangles.data() + start;
}

int32_t CapLevel(int32_t level, int32_t levelCount)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. Level 5 of a mesh with 3 levels gives 2; a mesh with no levels gives 0.
    return std::clamp(level, 0, std::max(levelCount - 1, 0));
}

// Keeps a shadow corner inside the coverage image.
int32_t ShadowUnit(float value)
{
    return std::clamp(EngineRoundDown(value), 0, 255);
}

void NoShadowLights(ShadowSelection& selection, const LightList&, float, float, float) { selection.Count = 0; }
int32_t NoShadowTexture(const char*, int32_t) { return -1; }
int32_t NoDynamicShadow() { return -1; }
void NoShadowBegin(int32_t) {}
void NoShadowTriangle(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void NoShadowEnd() {}
void NoLightShadow(BatchEntry*, float, float, float, const Vector3&, float, float, float) {}

} // namespace

WorldPrimitiveState& GetWorldPrimitiveState()
{
    return g_state;
}

void SetViewSidePlanes(const EngineView& view)
{
    // A point is right of the left edge when CentreX + f * x / z >= ViewportLeft. Multiplied by z
    // this is the dot product with the first normal. With f = 400, CentreX = 320 and ViewportLeft
    // = 0 the normal is (400, 0, 320) before scaling, and the point x = -8, z = 10 gives 0: it
    // lies on the edge.
    const ViewRecord& r = view.View;
    const float f = r.ProjectionScale;
    const Vector3 planes[4] = {
        {f, 0.0f, view.CentreX - r.ViewportLeft},
        {-f, 0.0f, r.ViewportRight - view.CentreX},
        {0.0f, f, view.CentreY - r.ViewportTop},
        {0.0f, -f, r.ViewportBottom - view.CentreY},
    };
    for (int32_t i = 0; i < 4; ++i) {
        // Unit length is needed because IsSphereInView compares the dot products with a radius. A
        // normal of no length becomes zero rather than being divided by 0.
        const float length = std::sqrt(Dot(planes[i], planes[i]));
        g_sidePlanes[i] = length > 0.0f ? Vector3{planes[i].x / length, planes[i].y / length, planes[i].z / length}
                                        : Vector3{};
    }
}

const Vector3* GetViewSidePlanes()
{
    return g_sidePlanes;
}

bool IsSphereInView(const Vector3& centre, float radius, bool& fullyInside)
{
    // Tests the sphere against the eye's own plane, which the side planes do not cover. Being
    // partly behind the eye does not reject the sphere; it just rules out fullyInside.
    fullyInside = centre.z - radius >= 0.0f;
    for (const Vector3& plane : g_sidePlanes) {
        const float distance = Dot(centre, plane);
        // Written as a negated comparison so that NaN counts as outside. With radius 1, distances
        // 3, 3, 0.5 and 3 leave the sphere in view but not fully inside, while -1.5 at one plane
        // rejects it.
        if (!(distance >= -radius)) {
            fullyInside = false;
            return false;
        }
        if (!(distance >= radius))
            fullyInside = false;
    }
    return true;
}

void ProjectToViewPlane(const Vector3& centre, float radius, float& screenX, float& screenY, float& projectedRadius)
{
    const EngineView& view = GetEngineView();
    // A sphere that reaches the eye plane has no finite outline, so it is put at the view centre
    // with a huge radius: texture choice then takes it as very large. Past this test z is positive
    // and can be divided by. With scale 400, z 10 and radius 0.5 the projected radius is 20.
    if (!(centre.z >= radius) || !(centre.z > 0.0f)) {
        screenX = view.CentreX;
        screenY = view.CentreY;
        projectedRadius = 1e30f;
        return;
    }
    const float scale = view.View.ProjectionScale / centre.z;
    screenX = view.CentreX + centre.x * scale;
    screenY = view.CentreY + centre.y * scale;
    projectedRadius = radius * scale;
}

Vector3 WorldToViewSpace(const Vector3& point)
{
    // The orientation holds the view's axes, so its transpose takes a world offset from the eye
    // into view space, where z is the depth used for projection and culling.
    const ViewRecord& view = GetEngineView().View;
    Vector3 out;
    view.Orientation.TransformTransposed(Subtract(point, view.Eye), out);
    return out;
}

float InterpolateAngle(float previous, float current, float t)
{
    // Brings the two angles within half a turn so the blend goes the short way round. From 6.2 to
    // 0.1 with t = 0.5, the second becomes about 6.383 and the answer is about 6.292, not 3.15.
    // The result may lie beyond one turn. The loop bound ends the search for infinite or far apart
    // angles.
    for (int32_t i = 0; i < kMaxAngleTurns && current - previous > kPi; ++i)
        previous += kTwoPi;
    for (int32_t i = 0; i < kMaxAngleTurns && previous - current > kPi; ++i)
        current += kTwoPi;
    return previous + t * (current - previous);
}

Vector3 InterpolatePosition(const Vector3& previous, const Vector3& current, float t)
{
    return Vector3{previous.x + (current.x - previous.x) * t, previous.y + (current.y - previous.y) * t,
                   previous.z + (current.z - previous.z) * t};
}

CTextureLevel* GetTexturePhaseLevel(const CEngineTexture* texture, float phase, int32_t slot)
{
    // Slots is a flat array read below as rows of four levels per frame, so it must hold at least
    // 4 x FrameCount pointers. A null answer makes the entry vanish in AppendWorldEntry.
    if (!texture || texture->FrameCount <= 0 || texture->Slots.size() < size_t(texture->FrameCount) * 4)
        return nullptr;
    return GetTextureFrameLevel(reinterpret_cast<CTextureLevel* const(*)[4]>(texture->Slots.data()),
                                texture->FrameCount, slot, phase);
}

uint32_t TranslateTextureFlags(const CEngineTexture* texture, uint32_t primitiveFlags)
{
    uint32_t keep = 0;
    uint32_t set = 0;
    // The primitive's flags decide which of the texture's render bits survive (keep) and which are
    // forced on (set). A missing texture adds no bits, so just the forced ones remain.
    GetPrimitiveRenderMasks(primitiveFlags, keep, set);
    return ((texture ? texture->RenderBits : 0u) & keep) | set;
}

void AppendWorldEntry(CTextureLevel* const* levels, uint8_t textureCount, const uint32_t* passFlags, uint8_t passCount,
                      const uint8_t* texturesPerPass, CEnginePrimitiveBase* primitive, uint16_t drawParameter,
                      uint16_t triangles, uint16_t vertices, int8_t depthBias)
{
    // Such a call is dropped without a sign to the caller. Only the first level is tested: a later
    // null level is still stored, and just not touched below.
    if (triangles == 0 || textureCount == 0 || !levels[0] || passCount == 0)
        return;
    // Limits the counts before the loops that copy into the entry's arrays.
    textureCount = std::min<uint8_t>(textureCount, 4);
    passCount = std::min<uint8_t>(passCount, 2);
    BatchEntryArray& array = GetFrameBatchEntries();
    if (array.Count >= array.Capacity)
        GrowBatchArray(array, array.Count);
    // Tested a second time because growing may fail; the entry is then lost rather than written
    // past the end.
    if (array.Count >= array.Capacity)
        return;
    // Runs on across the passes: with two textures in pass 0 and one in pass 1, levels 0 and 1 are
    // touched with the flags of pass 0 and level 2 with those of pass 1.
    uint8_t texture = 0;
    for (uint8_t pass = 0; pass < passCount; ++pass)
        for (uint8_t k = 0; k < texturesPerPass[pass] && texture < textureCount; ++k, ++texture)
            if (levels[texture])
                TouchTextureLevel(levels[texture], passFlags[pass]);
    // The reference is taken after the growth above, and the slot is cleared first so that levels
    // and passes not set here hold their defaults.
    BatchEntry& entry = array.Entries[array.Count++];
    entry = BatchEntry{};
    for (uint8_t k = 0; k < textureCount; ++k)
        entry.Levels[k] = levels[k];
    for (uint8_t pass = 0; pass < passCount; ++pass) {
        entry.PassFlags[pass] = passFlags[pass];
        entry.TexturesPerPass[pass] = texturesPerPass[pass];
    }
    entry.TriangleCount = triangles;
    entry.VertexCount = vertices;
    entry.DepthRange = g_CurrentDepthRange;
    entry.TextureCount = textureCount;
    entry.PassCount = passCount;
    entry.BucketBias = depthBias;
    // The entry keeps a plain pointer and does not own the primitive.
    entry.Primitive = primitive;
    entry.DrawParameter = drawParameter;
}

void OutputWorldVertex(uint32_t n, const Vector3& colour, float u, float v)
{
    // The same colour goes to both passes and the same coordinates to the four textures. The lists
    // are written out for two passes and four textures; with larger constants the added places
    // would be zero.
    const float colours[3 * kMaxPasses] = {colour.x, colour.y, colour.z, colour.x, colour.y, colour.z};
    const float coordinates[2 * kMaxTextures] = {u, v, u, v, u, v, u, v};
    g_ObjectCallbacks.Output(n, colours, coordinates);
}

ShadowOperations DefaultShadowOperations()
{
    ShadowOperations o;
    o.SelectShadowLights = &NoShadowLights;
    o.MakeShadowTexture = &NoShadowTexture;
    o.BeginDynamicShadow = &NoDynamicShadow;
    o.BeginShadow = &NoShadowBegin;
    o.RasteriseShadowTriangle = &NoShadowTriangle;
    o.EndShadow = &NoShadowEnd;
    o.DrawLightShadow = &NoLightShadow;
    return o;
}

void SetShadowOperations(const ShadowOperations* operations)
{
    // The operations are copied, so the caller's struct need not outlive the call. Null goes back
    // to the do-nothing set.
    g_shadow = operations ? *operations : DefaultShadowOperations();
}

const ShadowOperations& GetShadowOperations()
{
    return g_shadow;
}

// ---------------------------------------------------------------------------
// Sprites and quad planes

CEngineSprite::CEngineSprite(const Vector3& position, float angle, float width, float height, const Vector3& colour,
                             int32_t textureIndex, float texturePhase, float offsetX, float offsetY, uint32_t flags,
                             float alpha)
    : Width(width), Height(height), Angle(angle), OffsetX(offsetX), OffsetY(offsetY), Position(position),
      Colour(Times255(colour)), Alpha(alpha), TextureIndex(textureIndex), TexturePhase(texturePhase), Flags(flags)
{
}

// Blends between the previous and the current turn by the view's sub-turn fraction at the time of
// construction. The engine view must therefore be set up for the frame before such sprites are
// made.
CEngineSprite::CEngineSprite(const Vector3& previousPosition, const Vector3& currentPosition, float previousAngle,
                             float currentAngle, float width, float height, const Vector3& colour,
                             int32_t textureIndex, float texturePhase, float offsetX, float offsetY, uint32_t flags,
                             float alpha)
    : CEngineSprite(InterpolatePosition(previousPosition, currentPosition, GetEngineView().SubTurnFraction),
                    InterpolateAngle(previousAngle, currentAngle, GetEngineView().SubTurnFraction), width, height,
                    colour, textureIndex, texturePhase, offsetX, offsetY, flags, alpha)
{
}

void CEngineSprite::Submit(const CSceneContext& scene)
{
    // Drops sprites of no size, negative size or NaN size before any state is changed.
    if (!(Width > 1e-10f) || !(Height > 1e-10f))
        return;
    // The warp comes before the move to view space and overwrites Position, which lighting also
    // uses. The second grid works on the result of the first. As Position and Colour change in
    // place, a sprite must be submitted once: a second Submit would warp and brighten it again.
    if (Flags & kPrimitiveWarped) {
        WarpPoint(g_state.CurrentWarp, Position.x, Position.y, Position.z, Position);
        if (scene.WarpGrid)
            WarpPoint(g_state.SecondWarp, Position.x, Position.y, Position.z, Position);
    }
    const CEngineTexture* texture = GetEngineTexture(TextureIndex);
    const uint32_t flags = TranslateTextureFlags(texture, Flags);
    if (flags & kRenderLit) {
        AddAmbient(Colour);
        Lights = &SceneLights(scene);
    } else {
        // An unlit sprite gets the empty list, so Draw can run the same lighting code for both
        // cases.
        Lights = &GetEmptyLightList();
    }
    ViewPosition = WorldToViewSpace(Position);
    // The width on screen in pixels, from which the texture level is picked.
    const float size = GetEngineView().View.ProjectionScale * Width / ViewPosition.z;
    AppendSingle(PickLevel(texture, TexturePhase, size, 1.0f), flags, this, 0, 2, 4, 0);
}

namespace {

// The four corners of a quad (view or world space), turned about z unless
// the angle is 0, then through the callback with the lit colour.
void DrawQuadCorners(BatchEntry* entry, float alpha, const LightList* lights, const Vector3& lightPoint,
                     const Vector3& colour, const Vector3& origin, const float (*corners)[2], float angle,
                     bool viewSpace)
{
    // No orientation or position is handed over, because the corners below are turned and moved
    // here before they reach the callbacks.
    BeginObject(entry, true, nullptr, Vector3{}, alpha, false);
    LightSet set;
    FillLightSet(set, lights ? *lights : GetEmptyLightList(), ~0u);
    Vector3 lit = colour;
    // The quad is lit once, at a single world-space point, and its four corners share that colour.
    // The point is separate from the origin because a sprite's corners are in view space while its
    // lights are in the world.
    LightPoint(set, lit, lightPoint);
    Matrix3 turn;
    turn.SetIdentity(1);
    if (angle != 0.0f)
        turn.SetAxisRotation(2, angle);
    for (uint32_t n = 0; n < 4; ++n) {
        // The turn is applied before the origin is added, so it goes about the origin and not
        // about the middle of the picture. A sprite with an offset therefore swings round its
        // position.
        Vector3 corner{corners[n][0], corners[n][1], 0.0f};
        if (angle != 0.0f)
            turn.TransformTransposed(corner, corner);
        const Vector3 point = Add(origin, corner);
        if (viewSpace)
            g_ObjectCallbacks.ViewTransform(n, point);
        else
            g_ObjectCallbacks.Transform(n, point);
    }
    // The two triangles share the diagonal from corner 0 to corner 2. Both go through the callback
    // before anything is output, so a shared corner is written once, and only if a triangle marked
    // it as needed.
    g_ObjectCallbacks.Triangle(0, 1, 2);
    g_ObjectCallbacks.Triangle(0, 2, 3);
    // In the same order as the corners given by the callers, whose first corner has the lowest x
    // and y. Reordering one without the other would twist the picture.
    static constexpr float kCoordinates[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint32_t n = 0; n < 4; ++n)
        if (GetVertexFlags()[n] & kVertexMustWrite)
            OutputWorldVertex(n, lit, kCoordinates[n][0], kCoordinates[n][1]);
    EndObject();
}

} // namespace

void CEngineSprite::Draw(uint16_t, BatchEntry* entry)
{
    const float w = Width / 2.0f;
    const float h = Height / 2.0f;
    const float corners[4][2] = {
        {OffsetX - w, OffsetY - h}, {OffsetX + w, OffsetY - h}, {OffsetX + w, OffsetY + h}, {OffsetX - w, OffsetY + h}};
    // Built in view space, so the sprite faces the viewer whatever way the view is turned.
    DrawQuadCorners(entry, Alpha, Lights, Position, Colour, ViewPosition, corners, Angle, true);
}

CEngineQuadPlane::CEngineQuadPlane(const Vector3& position, float angle, float halfSize, const Vector3& colour,
                                   int32_t textureIndex, float texturePhase, uint32_t flags, float alpha)
    : HalfSize(halfSize), Angle(angle), Position(position), Colour(Times255(colour)), TextureIndex(textureIndex),
      TexturePhase(texturePhase), Alpha(alpha), Flags(flags)
{
}

void CEngineQuadPlane::Submit(const CSceneContext& scene)
{
    const CEngineTexture* texture = GetEngineTexture(TextureIndex);
    const uint32_t flags = TranslateTextureFlags(texture, Flags);
    if (flags & kRenderLit) {
        // Changes Colour in place, so as with sprites the plane must be submitted once.
        AddAmbient(Colour);
        Lights = &SceneLights(scene);
    } else {
        Lights = &GetEmptyLightList();
    }
    ViewPosition = WorldToViewSpace(Position);
    const float size = GetEngineView().View.ProjectionScale * HalfSize / ViewPosition.z;
    AppendSingle(PickLevel(texture, TexturePhase, size, 1.0f), flags, this, 0, 2, 4, 0);
}

void CEngineQuadPlane::Draw(uint16_t, BatchEntry* entry)
{
    const float s = HalfSize;
    const float corners[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
    // Position serves as both light point and origin, since the corners are in world space. They
    // keep the height Position.z, so the quad lies level in the world instead of facing the
    // viewer.
    DrawQuadCorners(entry, Alpha, Lights, Position, Colour, Position, corners, Angle, false);
}

// ---------------------------------------------------------------------------
// Dynamic and animated meshes

void GetAnimationFrame(float phase, int32_t frames, bool loops, float& framePosition, int32_t& frameIndex)
{
    // Zero, negative, infinite and NaN phases start at the first frame, which also keeps the
    // rounding below within range.
    if (!(phase > 0.0f) || !std::isfinite(phase))
        phase = 0.0f;
    if (phase > 1.0f)
        // Looping: whole turns off, a whole number of turns playing the end
        // (into 0 .. 1); otherwise held at the end.
        phase = loops ? phase - (std::ceil(phase) - 1.0f) : 1.0f;
    framePosition = phase * float(std::max(frames - 1, 0));
    // The index stops one short of the last frame so that a following frame exists to blend with.
    // With 5 frames, phase 0.5 gives position 2 and index 2; phase 1 gives position 4 but index 3.
    // A single frame gives 0 for both.
    frameIndex = std::clamp(EngineRoundDown(framePosition), 0, std::max(frames - 2, 0));
}

int32_t ChooseMeshLodLevel(float radius, float depth, float projectionScale, int32_t reductionLevel)
{
    // Depth is first scaled to a projection of 460, so a zoomed view keeps more detail. Reduction
    // begins at depth b, which grows with the radius, and is complete at depth 10. With scale 460,
    // radius 0.25 and depth 6.25, b is 2.5 and q is 0.5; a reductionLevel of 4 lowers q to 0.25.
    const float r = std::min(radius, 0.5f);
    const float b = 1.0f + 6.0f * r;
    float q = (460.0f / projectionScale * depth - b) / (10.0f - b) - float(reductionLevel) / 16.0f;
    // The negated test also sends NaN to 0, so the conversion to an integer stays defined.
    if (!(q > 0.0f))
        q = 0.0f;
    if (q > 1.0f)
        q = 1.0f;
    // q = 1 gives kMeshLodLevels itself, and a mesh may have fewer levels, so the caller must cap
    // the result with CapLevel.
    return int32_t(q * float(kMeshLodLevels));
}

CEngineDynamicMesh::CEngineDynamicMesh(const Vector3& position, float angleX, float angleY, float angleZ,
                                       float scaleX, float scaleY, float scaleZ, int32_t meshIndex, int32_t pickId,
                                       uint32_t flags, float alpha, const Vector3& colour, float texturePhase,
                                       const MeshShadowArgument* shadow, const MeshTextureArgument* textures)
    : Position(position), Alpha(alpha), PickId(pickId), Flags(flags), TexturePhase(texturePhase)
{
    Construct(angleX, angleY, angleZ, scaleX, scaleY, scaleZ, meshIndex, colour, shadow, textures);
}

CEngineDynamicMesh::CEngineDynamicMesh(const Vector3& previousPosition, const Vector3& currentPosition,
                                       float previousAngleX, float currentAngleX, float previousAngleY,
                                       float currentAngleY, float previousAngleZ, float currentAngleZ, float scaleX,
                                       float scaleY, float scaleZ, int32_t meshIndex, int32_t pickId, uint32_t flags,
                                       float alpha, const Vector3& colour, float texturePhase,
                                       const MeshShadowArgument* shadow, const MeshTextureArgument* textures)
    : Alpha(alpha), PickId(pickId), Flags(flags), TexturePhase(texturePhase)
{
    // The members set in the initialiser list are the same at both turns; position and angles are
    // blended here. The three angles are blended one by one, each the short way round.
    const float t = GetEngineView().SubTurnFraction;
    Position = InterpolatePosition(previousPosition, currentPosition, t);
    Construct(InterpolateAngle(previousAngleX, currentAngleX, t), InterpolateAngle(previousAngleY, currentAngleY, t),
              InterpolateAngle(previousAngleZ, currentAngleZ, t), scaleX, scaleY, scaleZ, meshIndex, colour, shadow,
              textures);
}

void CEngineDynamicMesh::Construct(float angleX, float angleY, float angleZ, float scaleX, float scaleY, float scaleZ,
                                   int32_t meshIndex, const Vector3& colour, const MeshShadowArgument* shadow,
                                   const MeshTextureArgument* textures)
{
    // Orientation carries the scale as well as the turns. Mesh points go through
    // TransformTransposed, which applies the factors from the left: scale first, then the turns
    // about x, y and z.
    Matrix3 scale;
    scale.SetIdentity(1);
    scale.m[0] = scaleX;
    scale.m[4] = scaleY;
    scale.m[8] = scaleZ;
    Matrix3 rx, ry, rz;
    rx.SetAxisRotation(0, angleX);
    ry.SetAxisRotation(1, angleY);
    rz.SetAxisRotation(2, angleZ);
    // Multiply answers b x this: S . Rx, then . Ry, then . Rz.
    Matrix3 product;
    rx.Multiply(product, scale);
    ry.Multiply(product, product);
    rz.Multiply(Orientation, product);
    // The bounding sphere must still enclose the mesh when the axes are scaled differently, so the
    // radius grows by the largest factor: scales of 1, 2 and 0.5 double it.
    MaxScale = std::max({scaleX, scaleY, scaleZ});
    Colour = Times255(colour);
    Mesh = meshIndex;
    // Without a shadow argument, or with no lights allowed, Shadow keeps its defaults and Submit
    // skips the shadow work.
    if (shadow && shadow->MaxLights != 0) {
        Shadow.GroundHeight = shadow->GroundHeight;
        // The record holds as many lights as a light list.
        Shadow.MaxLights = uint8_t(std::min<int32_t>(shadow->MaxLights, kLightListEntries));
    }
    if (textures) {
        ReplacementTexture = textures->ReplacementTexture;
        LayerTexture = textures->LayerTexture;
        LayerTexturePhase = textures->LayerTexturePhase;
    }
}

Vector3 CEngineDynamicMesh::VertexPosition(const CMeshResourceBase* resource, int32_t group, int32_t vertex) const
{
    // Drawing, shadows, exact picking and control points fetch their points through this method,
    // so a subclass changes them together by overriding it. A wrong kind or an index out of range
    // gives the zero point instead of reading past the arrays.
    if (!resource || resource->GetKind() != CMeshResourceBase::kPoly)
        return Vector3{};
    const auto* poly = static_cast<const CPolyMeshResource*>(resource);
    if (group < 0 || size_t(group) >= poly->Sprites.size())
        return Vector3{};
    const MeshSprite& sprite = poly->Sprites[size_t(group)];
    if (vertex < 0 || size_t(vertex) >= sprite.Vertices.size())
        return Vector3{};
    // Vertices name their points by number, so several vertices with different normals or texture
    // coordinates can share one position.
    const uint16_t point = sprite.Vertices[size_t(vertex)].Point;
    return point < poly->Points.size() ? poly->Points[point] : Vector3{};
}

void CEngineDynamicMesh::Submit(const CSceneContext& scene)
{
    // Colour and Flags are changed here for good, so a mesh must be submitted once.
    if (!(Flags & kPrimitiveUnlit))
        AddAmbient(Colour);
    Lights = &SceneLights(scene);
    CMeshResourceBase* resource = GetMeshResource(Mesh);
    MeshParts parts;
    if (!GetMeshParts(resource, parts)) {
        // GetMeshResource and ReleaseMeshResource are paired: once a resource was returned, each
        // way out of this method releases it.
        if (resource)
            ReleaseMeshResource(Mesh);
        return;
    }
    // The mesh's centre need not be its origin. The sphere tests and the light gathering need the
    // turned and scaled centre in the world, while vertices are still placed from Position.
    Vector3 offset;
    Orientation.TransformTransposed(parts.Centre, offset);
    WorldCentre = Add(Position, offset);
    const float radius = parts.Radius * MaxScale;
    ViewCentre = WorldToViewSpace(WorldCentre);
    bool inside = false;
    if (!IsSphereInView(ViewCentre, radius, inside)) {
        ReleaseMeshResource(Mesh);
        return;
    }
    // Kept for DrawGroup, which tells BeginObject that the whole mesh lies within the view.
    if (inside)
        Flags |= kPrimitiveInsideView;
    float screenX = 0.0f;
    float screenY = 0.0f;
    float projected = 0.0f;
    ProjectToViewPlane(ViewCentre, radius, screenX, screenY, projected);
    const EngineView& view = GetEngineView();
    LodLevel = (Flags & kPrimitiveNoReduction)
                   ? 0
                   : ChooseMeshLodLevel(radius, ViewCentre.z, view.View.ProjectionScale, g_state.MeshReductionLevel);
    // Needed after the choice above, as the level later indexes the groups' level arrays.
    LodLevel = CapLevel(LodLevel, parts.LevelCount);

    const LightList& lights = *Lights;
    // Lights are split in two by kind. Those for vertices are just noted in a mask here and
    // applied to each vertex in DrawGroup; those for the whole mesh are worked into Colour now,
    // once, at the mesh's position.
    VertexLightMask = GatherLightMask(lights, WorldCentre.x, WorldCentre.y, WorldCentre.z, radius, kLightMeshVertex);
    LightSet set;
    FillLightSet(set, lights, GatherLightMask(lights, WorldCentre.x, WorldCentre.y, WorldCentre.z, radius, kLightMeshWhole));
    LightPoint(set, Colour, Position);

    // A PickId of 0 means the mesh cannot be picked. Culled meshes have left by now, and once the
    // circles run out a mesh is still drawn but not registered. The circle takes the squared
    // radius and a plain pointer to this mesh.
    if (PickId != 0 && GetPickCircleCount() < kMaxPickCircles)
        AddPickCircle(screenX, screenY, projected * projected, this);

    uint32_t keep = 0;
    uint32_t setMask = 0;
    GetPrimitiveRenderMasks(Flags, keep, setMask);
    const EngineVector<MeshSprite>& groups = *parts.Groups;
    for (size_t g = 0; g < groups.size(); ++g) {
        const MeshSprite& group = groups[g];
        // A group may have no triangles left at a reduced level, and then gets no entry.
        const uint16_t triangles = group.LevelTriangles[LodLevel];
        const uint16_t vertices = group.VertexCount;
        if (triangles == 0)
            continue;
        // Draw receives this number again and takes it as the group to draw.
        const uint16_t parameter = uint16_t(g);
        const CEngineTexture* own = GetEngineTexture(group.Material);
        // Worked out even when a replacement texture is drawn, because the tests further down
        // depend on the group's own texture.
        const uint32_t ownFlags = ((own ? own->RenderBits : 0u) & keep) | setMask;
        if (Flags & kPrimitiveReplacementTexture) {
            const CEngineTexture* replacement = GetEngineTexture(ReplacementTexture);
            const uint32_t flags = setMask | (keep & (replacement ? replacement->RenderBits : 0u));
            AppendSingle(PickLevel(replacement, LayerTexturePhase, projected, group.MipFactor), flags, this, parameter,
                         triangles, vertices, 0);
        } else {
            AppendSingle(PickLevel(own, TexturePhase, projected, group.MipFactor), ownFlags, this, parameter,
                         triangles, vertices, 0);
        }
        // A blended group gets neither the layer nor the bump entry unless the mesh asks to keep
        // its passes.
        if ((ownFlags & (kRenderAdditive | kRenderAlphaBlend)) && !(Flags & kPrimitiveKeepPasses))
            continue;
        if (Flags & kPrimitiveLayerTexture) {
            const CEngineTexture* layer = GetEngineTexture(LayerTexture);
            // The layer draws the same triangles once more with its own render bits, unchanged by
            // the mesh's flags. The bias of -1 sets it apart from the base entry, which has 0. A
            // mesh with a layer gets no bump entry.
            AppendSingle(PickLevel(layer, LayerTexturePhase, projected, group.MipFactor),
                         layer ? layer->RenderBits : 0u, this, parameter, triangles, vertices, -1);
        } else if ((ownFlags & kRenderHasBump) && g_state.EnvironmentMapping && own) {
            // The same group again, with its number shifted by kMeshBumpParameter so that Draw can
            // tell the bump pass from the plain one.
            AppendSingle(own->BumpLevel, 0x741, this, uint16_t(parameter + kMeshBumpParameter), triangles, vertices, 0);
        }
    }

    // Must be cleared even when shadows are off, since Draw checks shadow parameters against it.
    Shadow.Count = 0;
    if (g_state.ShadowLevel > 0 && Shadow.MaxLights != 0) {
        g_shadow.SelectShadowLights(Shadow, lights, WorldCentre.x, WorldCentre.y, WorldCentre.z);
        // The selection comes from a replaceable operation, so its count is limited again to what
        // was asked for and to the size of the textures array below.
        Shadow.Count = uint8_t(std::min<int32_t>({Shadow.Count, Shadow.MaxLights, kLightListEntries}));
        int32_t textures[kLightListEntries];
        std::fill(textures, textures + kLightListEntries, -1);
        if (Shadow.Count != 0)
            RenderShadowTextures(resource, textures);
        for (int32_t i = 0; i < Shadow.Count; ++i) {
            const CEngineTexture* texture = GetEngineTexture(textures[i]);
            // Without a texture the level is null and the entry is dropped, so a light whose
            // shadow could not be made draws nothing. The parameter carries the shadow's number
            // for Draw.
            AppendSingle(GetTexturePhaseLevel(texture, 0.0f, 0), texture ? texture->RenderBits : 0u, this,
                         uint16_t(kMeshShadowParameter + i), 2, 4, 0);
        }
    }
    ReleaseMeshResource(Mesh);
}

float CEngineDynamicMesh::ShadowTilt(int32_t lightNumber) const
{
    const EngineLight* light =
        Lights && lightNumber >= 0 && lightNumber < kLightListEntries ? Lights->Lights[lightNumber] : nullptr;
    if (!light)
        return 0.0f;
    const float dx = WorldCentre.x - light->Position.x;
    const float dy = WorldCentre.y - light->Position.y;
    // The tilt grows in step with the horizontal distance to the light: about 0.47 radians for
    // each tile, so 1.18 at 2.5 tiles. RenderLightShadow and Draw both take it from here, so the
    // image and its placement agree.
    return std::sqrt(dx * dx + dy * dy) * kPi * 0.25f * 1.5f / 2.5f;
}

void CEngineDynamicMesh::RasteriseShadow(CMeshResourceBase* resource, const Matrix3& projection, int32_t level)
{
    MeshParts parts;
    if (!GetMeshParts(resource, parts))
        return;
    const EngineVector<MeshSprite>& groups = *parts.Groups;
    for (size_t g = 0; g < groups.size(); ++g) {
        const MeshSprite& group = groups[g];
        const CEngineTexture* texture = GetEngineTexture(group.Material);
        // Blended groups cast no shadow.
        if (texture && (texture->RenderBits & 0x1023u))
            continue;
        int32_t count = 0;
        const uint8_t* triangles = GroupTriangles(group, CapLevel(level, parts.LevelCount), count);
        for (int32_t t = 0; t < count; ++t) {
            int32_t corner[6];
            for (int32_t k = 0; k < 3; ++k) {
                Vector3 mapped;
                // The callers scale the projection so that the bounding sphere has a radius of
                // 125. Points about the centre thus map to -125 to 125, and adding 128 puts them
                // at 3 to 253, clear of the image border. The mapped z is dropped.
                projection.TransformTransposed(
                    Subtract(VertexPosition(resource, int32_t(g), triangles[3 * t + k]), parts.Centre), mapped);
                corner[2 * k] = ShadowUnit(mapped.x + 128.0f);
                corner[2 * k + 1] = ShadowUnit(mapped.y + 128.0f);
            }
            g_shadow.RasteriseShadowTriangle(corner[0], corner[1], corner[2], corner[3], corner[4], corner[5]);
        }
    }
}

int32_t CEngineDynamicMesh::RenderCachedShadow(CMeshResourceBase* resource, bool keep)
{
    // The image is stored on the resource, so the meshes that share the resource share it too, and
    // it is drawn once.
    if (keep && resource->ShadowTexture >= 0)
        return resource->ShadowTexture;
    MeshParts parts;
    // A mesh of no size casts no shadow.
    if (!GetMeshParts(resource, parts) || !(parts.Radius > 0.0f))
        return -1;
    // A kept texture is made under the mesh's name and needs BeginShadow before rasterising.
    // BeginDynamicShadow picks and opens its target in one step.
    const int32_t texture = keep ? g_shadow.MakeShadowTexture(GetMeshCacheName(Mesh), 0) : g_shadow.BeginDynamicShadow();
    if (texture < 0)
        return -1;
    if (keep)
        g_shadow.BeginShadow(texture);
    Matrix3 projection;
    // The quarter turn about x brings the mesh's z into the image's y, giving a silhouette seen
    // from the side. Orientation is left out, which is what lets differently turned meshes share
    // the picture.
    projection.SetAxisRotation(0, kPi / 2.0f);
    projection.Scale(projection, 125.0f / parts.Radius);
    RasteriseShadow(resource, projection, 0);
    g_shadow.EndShadow();
    // Stored after the image is finished. A failure above leaves the resource without a texture,
    // so the next call tries again.
    if (keep)
        resource->ShadowTexture = texture;
    return texture;
}

int32_t CEngineDynamicMesh::RenderLightShadow(CMeshResourceBase* resource, int32_t lightNumber)
{
    MeshParts parts;
    // Unlike the cached image this one includes the mesh's scale, because Orientation does; the
    // size must include it as well or the outline would not fit.
    const float size = GetMeshParts(resource, parts) ? parts.Radius * MaxScale : 0.0f;
    const EngineLight* light =
        Lights && lightNumber >= 0 && lightNumber < kLightListEntries ? Lights->Lights[lightNumber] : nullptr;
    // A mesh of no size casts no shadow.
    if (!(size > 0.0f) || !light)
        return -1;
    const int32_t target = g_shadow.BeginDynamicShadow();
    if (target < 0)
        return -1;
    // The horizontal unit direction from the mesh to the light. With the light straight above or
    // below there is none, and the y axis is taken instead of dividing by 0.
    float dx = light->Position.x - WorldCentre.x;
    float dy = light->Position.y - WorldCentre.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
    } else {
        dx = 0.0f;
        dy = 1.0f;
    }
    Matrix3 b;
    // A turn about z that brings the direction to the light onto the y axis. For a light towards
    // +x (dx = 1, dy = 0) the point (1, 0, 0) becomes (0, 1, 0).
    const float rows[9] = {dy, dx, 0.0f, -dx, dy, 0.0f, 0.0f, 0.0f, 1.0f};
    std::copy(rows, rows + 9, b.m);
    Matrix3 tilt;
    tilt.SetAxisRotation(0, ShadowTilt(lightNumber));
    Matrix3 ob;
    // Multiply puts its argument on the left, so points are first scaled and turned as in the
    // world, then faced to the light, then tilted. Another order would tilt about the wrong axis.
    b.Multiply(ob, Orientation);
    Matrix3 projection;
    tilt.Multiply(projection, ob);
    projection.Scale(projection, 125.0f / size);
    RasteriseShadow(resource, projection, LodLevel);
    g_shadow.EndShadow();
    return target;
}

void CEngineDynamicMesh::RenderShadowTextures(CMeshResourceBase* resource, int32_t* textures)
{
    // From shadow level 3 on, each chosen light gets its own image; below that the lights share
    // the mesh's cached one. The array must hold at least Shadow.Count entries.
    for (int32_t i = 0; i < Shadow.Count; ++i)
        textures[i] = g_state.ShadowLevel >= 3 ? RenderLightShadow(resource, Shadow.Lights[i])
                                               : RenderCachedShadow(resource, true);
}

void CEngineDynamicMesh::Draw(uint16_t drawParameter, BatchEntry* entry)
{
    // The parameter's ranges are tested from the top down: shadows, then bump groups, then plain
    // groups. This needs kMeshShadowParameter above kMeshBumpParameter, and group numbers below
    // the latter.
    if (drawParameter >= kMeshShadowParameter) {
        const int32_t i = drawParameter - kMeshShadowParameter;
        if (i >= Shadow.Count || !Lights)
            return;
        // The remainder keeps the light number inside the list, whatever the shadow selection
        // stored.
        const EngineLight* light = Lights->Lights[Shadow.Lights[i] % kLightListEntries];
        CMeshResourceBase* resource = GetMeshResource(Mesh);
        MeshParts parts;
        const bool have = GetMeshParts(resource, parts);
        // The release can come before the drawing because only the radius, a copy held in parts,
        // is needed afterwards.
        if (resource)
            ReleaseMeshResource(Mesh);
        if (!light || !have)
            return;
        g_shadow.DrawLightShadow(entry, light->Position.x, light->Position.y, ShadowTilt(Shadow.Lights[i]),
                                 WorldCentre, parts.Radius * MaxScale, Shadow.GroundHeight, Shadow.Distance);
        return;
    }
    if (drawParameter >= kMeshBumpParameter)
        DrawGroup(drawParameter - kMeshBumpParameter, entry, true);
    else
        DrawGroup(drawParameter, entry, false);
}

void CEngineDynamicMesh::DrawGroup(int32_t groupIndex, BatchEntry* entry, bool bump)
{
    CMeshResourceBase* resource = GetMeshResource(Mesh);
    MeshParts parts;
    if (!GetMeshParts(resource, parts) || groupIndex < 0 || size_t(groupIndex) >= parts.Groups->size()) {
        if (resource)
            ReleaseMeshResource(Mesh);
        return;
    }
    const MeshSprite& group = (*parts.Groups)[size_t(groupIndex)];
    const CEngineTexture* texture = GetEngineTexture(group.Material);
    // The callbacks receive mesh-space points, so the orientation and position are handed over
    // here.
    BeginObject(entry, true, &Orientation, Position, Alpha, (Flags & kPrimitiveInsideView) != 0);
    Vector3 base = Colour;
    if (texture && !bump) {
        base.x += texture->Colour[0];
        base.y += texture->Colour[1];
        base.z += texture->Colour[2];
    }
    LightSet set;
    // For plain groups the entry's own pass flags decide, so the base, replacement and layer
    // entries of one group can be lit differently. The bump pass goes by the mesh's flags instead.
    const bool lit = bump ? !(Flags & kPrimitiveUnlit) : (entry->PassFlags[0] & kRenderLit) != 0;
    if (lit && Lights)
        FillMeshLocalLightSet(set, *Lights, VertexLightMask, Orientation, WorldCentre);
    Vector3 centreOffset;
    Orientation.TransformTransposed(parts.Centre, centreOffset);
    const float material = texture ? texture->Material : 0.0f;

    int32_t count = 0;
    const uint8_t* triangles = GroupTriangles(group, LodLevel, count);
    const uint32_t vertexCount = group.VertexCount;
    for (int32_t t = 0; t < count; ++t) {
        const uint32_t corner[3] = {triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]};
        bool valid = true;
        // The vertex numbers are bytes from the mesh data. A triangle naming a vertex beyond the
        // count given to the entry, or beyond the group's array, is skipped whole.
        for (uint32_t n : corner)
            valid = valid && n < vertexCount && n < group.Vertices.size();
        if (!valid)
            continue;
        for (uint32_t n : corner)
            if (!(GetVertexFlags()[n] & kVertexTransformed))
                g_ObjectCallbacks.Transform(n, VertexPosition(resource, groupIndex, int32_t(n)));
        g_ObjectCallbacks.Triangle(corner[0], corner[1], corner[2]);
        for (uint32_t n : corner) {
            // The callback marks the vertices whose output is needed; lighting is skipped for the
            // others, such as those of triangles it rejected.
            if (!(GetVertexFlags()[n] & kVertexMustWrite))
                continue;
            const MeshVertex& vertex = group.Vertices[n];
            const Vector3 position = VertexPosition(resource, groupIndex, int32_t(n));
            const Vector3 normal{vertex.Normal[0], vertex.Normal[1], vertex.Normal[2]};
            Vector3 colour = base;
            LightMeshVertex(set, colour, Subtract(position, centreOffset), normal);
            // The low 16 bits are u and the high 16 bits v, in units of 1/32768, so values run up
            // to just under 2. 0x80004000 gives u = 0.5 and v = 1.
            float u = float(vertex.PackedUV & 0xFFFFu) / 32768.0f;
            float v = float(vertex.PackedUV >> 16) / 32768.0f;
            if (bump) {
                // The bump pass scales the light by the texture's material value and replaces the
                // coordinates with ones derived from the normal and the line of sight.
                colour = Vector3{colour.x * material, colour.y * material, colour.z * material};
                Vector3 world;
                Orientation.TransformTransposed(position, world);
                Vector3 d = WorldToViewSpace(Add(Position, world));
                const float length = std::sqrt(Dot(d, d));
                // A vertex exactly at the eye has no direction; d then stays zero and both
                // coordinates come out as 0.5.
                if (length > 0.0f)
                    d = Vector3{d.x / length, d.y / length, d.z / length};
                Vector3 turned;
                Orientation.TransformTransposed(normal, turned);
                u = 0.5f + (turned.z * d.x - turned.x * d.z) / 2.0f;
                v = 0.5f + (turned.z * d.y - turned.y * d.z) / 2.0f;
            }
            OutputWorldVertex(n, colour, u, v);
        }
    }
    EndObject();
    ReleaseMeshResource(Mesh);
}

int32_t CEngineDynamicMesh::Pick(float screenX, float screenY, float& depth, int32_t& pickId, int32_t exact)
{
    // The quick test compares depths and does not look at the screen point, so the caller must
    // have matched that already. Here and in the exact test, depth and pickId change only on a
    // nearer hit, so passing the same depth from mesh to mesh leaves the nearest one.
    if (!exact) {
        const float z = std::max(ViewCentre.z, 0.001f);
        if (!(z < depth))
            return 0;
        depth = z;
        pickId = PickId;
        return 1;
    }
    CMeshResourceBase* resource = GetMeshResource(Mesh);
    MeshParts parts;
    if (!GetMeshParts(resource, parts)) {
        if (resource)
            ReleaseMeshResource(Mesh);
        return 0;
    }
    const EngineView& view = GetEngineView();
    const float scale = view.View.ProjectionScale;
    float best = depth;
    bool hit = false;
    std::vector<Vector3> projected;
    for (size_t g = 0; g < parts.Groups->size(); ++g) {
        const MeshSprite& group = (*parts.Groups)[g];
        // Filled anew for each group because vertex numbers count from the group's start.
        projected.assign(group.Vertices.size(), Vector3{});
        for (size_t n = 0; n < group.Vertices.size(); ++n) {
            Vector3 world;
            Orientation.TransformTransposed(VertexPosition(resource, int32_t(g), int32_t(n)), world);
            const Vector3 v = WorldToViewSpace(Add(Position, world));
            // Keeps points at or behind the eye from dividing by zero or flipping to the other
            // side of the screen.
            const float z = std::max(v.z, 0.001f);
            projected[n] = Vector3{scale / z * v.x + view.CentreX, scale / z * v.y + view.CentreY, z};
        }
        int32_t count = 0;
        // Uses the level Submit chose, so the pick tests the triangles that were drawn.
        const uint8_t* triangles = GroupTriangles(group, LodLevel, count);
        for (int32_t t = 0; t < count; ++t) {
            const uint32_t a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
            if (a >= projected.size() || b >= projected.size() || c >= projected.size())
                continue;
            const Vector3* corner[3] = {&projected[a], &projected[b], &projected[c]};
            bool inside = true;
            for (int32_t k = 0; k < 3 && inside; ++k) {
                const Vector3& p = *corner[k];
                const Vector3& q = *corner[(k + 1) % 3];
                // Not greater than 0 on the inner side of a front-facing
                // (screen-clockwise) triangle's edges.
                const float edge = (q.y - p.y) * (screenX - p.x) - (screenY - p.y) * (q.x - p.x);
                // For corners (0, 0), (10, 0), (0, 10) and the point (2, 2) the edges give -20,
                // -60 and -20: a hit. Reversed corners give positive values, so back faces are not
                // hit; a point right on an edge counts as inside.
                inside = edge <= 0.0f;
            }
            if (!inside)
                continue;
            // The mean depth of the corners stands for the triangle, not the depth at the screen
            // point. That is enough to order the hits.
            const float z = (corner[0]->z + corner[1]->z + corner[2]->z) * 0.33333334f;
            if (z < best) {
                best = z;
                hit = true;
            }
        }
    }
    ReleaseMeshResource(Mesh);
    if (!hit)
        return 0;
    depth = best;
    pickId = PickId;
    return 1;
}

int32_t CEngineDynamicMesh::GetPointCount()
{
    return GetMeshControlPointCount(Mesh);
}

int32_t CEngineDynamicMesh::GetPointId(int32_t index)
{
    return GetMeshControlPointId(Mesh, index);
}

void CEngineDynamicMesh::GetPointPosition(Vector3& out, int32_t index)
{
    // The mesh's own position is the answer when the resource or the control point cannot be
    // found.
    out = Position;
    CMeshResourceBase* resource = GetMeshResource(Mesh);
    if (!resource)
        return;
    Vector3 point;
    // The lookup fetches vertices through the virtual method, so a point on an animated mesh
    // follows the current frame. The result is in mesh space and is turned and moved below.
    const auto vertexAt = [&](int32_t sprite, int32_t vertex) { return VertexPosition(resource, sprite, vertex); };
    if (FindMeshControlPoint(resource, index, point, vertexAt)) {
        Vector3 offset;
        Orientation.TransformTransposed(point, offset);
        out = Add(Position, offset);
    }
    ReleaseMeshResource(Mesh);
}

CEngineAnimMesh::CEngineAnimMesh(const Vector3& previousPosition, const Vector3& currentPosition,
                                 float previousAngleX, float currentAngleX, float previousAngleY, float currentAngleY,
                                 float previousAngleZ, float currentAngleZ, float scaleX, float scaleY, float scaleZ,
                                 float previousPhase, float currentPhase, int32_t meshIndex, int32_t pickId,
                                 uint32_t flags, float alpha, const Vector3& colour, float texturePhase,
                                 const MeshShadowArgument* shadow, const MeshTextureArgument* textures)
    : CEngineDynamicMesh(previousPosition, currentPosition, previousAngleX, currentAngleX, previousAngleY,
                         currentAngleY, previousAngleZ, currentAngleZ, scaleX, scaleY, scaleZ, meshIndex, pickId,
                         flags, alpha, colour, texturePhase, shadow, textures)
{
    // The animation wrapped when the phase went down.
    if (previousPhase > currentPhase && std::isfinite(previousPhase) && std::isfinite(currentPhase))
        currentPhase += std::ceil(previousPhase - currentPhase);
    // From 0.9 to 0.1 the second phase becomes 1.1, so the blend runs on over the end. At fraction
    // 0.75 it gives 1.05, which GetAnimationFrame turns into 0.05 for a looping animation and
    // holds at 1 for others.
    AnimPhase = previousPhase + GetEngineView().SubTurnFraction * (currentPhase - previousPhase);
    CMeshResourceBase* resource = GetMeshResource(Mesh);
    if (resource && resource->GetKind() == CMeshResourceBase::kAnimated) {
        const auto* anim = static_cast<CAnimMeshResource*>(resource);
        // The frame is fixed here for the life of the object, so drawing, shadows and picking see
        // the same pose. A resource of another kind leaves the frame members as they were.
        GetAnimationFrame(AnimPhase, anim->FrameCount, (anim->Flags & 1u) != 0, FramePosition, FrameIndex);
    }
    if (resource)
        ReleaseMeshResource(Mesh);
}

Vector3 CEngineAnimMesh::VertexPosition(const CMeshResourceBase* resource, int32_t group, int32_t vertex) const
{
    // Accepts animated resources alone, where the base method accepts poly ones; another kind
    // gives the zero point.
    if (!resource || resource->GetKind() != CMeshResourceBase::kAnimated)
        return Vector3{};
    return static_cast<const CAnimMeshResource*>(resource)->GetVertexPosition(group, FramePosition, FrameIndex, vertex);
}

void CEngineAnimMesh::RenderShadowTextures(CMeshResourceBase* resource, int32_t* textures)
{
    if (g_state.ShadowLevel >= 3) {
        CEngineDynamicMesh::RenderShadowTextures(resource, textures);
        return;
    }
    if (g_state.ShadowLevel == 1) {
        // The image stays on the resource, so it shows the pose of the mesh that first drew it,
        // and later frames reuse it unchanged.
        const int32_t cached = RenderCachedShadow(resource, true);
        std::fill(textures, textures + Shadow.Count, cached);
        return;
    }
    // One texture a frame for the mesh, shared by its lights.
    const int32_t shared = RenderCachedShadow(resource, false);
    // A result of -1 is spread in the same way, and Submit then gets no texture for these lights.
    std::fill(textures, textures + Shadow.Count, shared);
}
