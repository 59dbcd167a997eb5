#pragma once
// World primitives that the tile walk submits every frame: camera-facing
// sprites and ground quads, rigid and key-framed meshes. Each is a
// tile-held dynamic primitive: built on the engine heap for a visible tile,
// submitted with the tile's scene context (appending batch entries), drawn
// by the batch builder at present.
//
// Also here: what these primitives read of the frame (the view's four side
// planes, the sphere test and projection, the ambient light, the warp
// grids) and the seam to the shadow operations, whose defaults choose no
// lights and render nothing; device set-up installs the shadows
// (engine/Shadows.h).
#include <cstdint>
#include <new>
#include <utility>

#include "engine/EngineHeap.h"
#include "engine/EnginePrimitive.h"
#include "engine/LightSet.h"
#include "engine/Matrix3.h"
#include "engine/MeshResource.h"
#include "engine/PCEngineInterface.h"
#include "engine/WarpGrid.h"

struct CEngineTexture;
class CMeshResourceBase;

// What the world primitives read of the engine besides the view: copied
// from the engine object at every frame start (a test sets it itself).
struct WorldPrimitiveState {
    float AmbientLight[3] = {};     // 0 .. 255 each
    int32_t EnvironmentMapping = 0;
    int32_t MeshReductionLevel = 0; // 16 in the front end, else the video setting
    int32_t ShadowLevel = 0;        // 0 none .. 3 one texture per light
    // The lattices of the tile being built or walked, and the tile's
    // second lattices; the tile code sets both before it builds or submits
    // a tile's primitives.
    WarpGrid CurrentWarp;
    WarpGrid SecondWarp;
};
WorldPrimitiveState& GetWorldPrimitiveState();

// The four inward unit normals (left, right, top, bottom) of the view's
// side planes, from the view record, its projection scale and viewport
// centre (view space: x right, y down, z forward).
void SetViewSidePlanes(const EngineView& view);
const Vector3* GetViewSidePlanes();
// Whether a view-space sphere reaches inside all four side planes; fully
// inside when it is also wholly in front of the eye and inside each plane
// by its radius.
bool IsSphereInView(const Vector3& centre, float radius, bool& fullyInside);
// The sphere's screen centre (pixels) and projected radius (radius x
// projection scale / depth); a sphere nearer than its radius (or at or
// behind the eye) gets the viewport centre and a radius of 1e30.
void ProjectToViewPlane(const Vector3& centre, float radius, float& screenX, float& screenY, float& projectedRadius);
// A world point in view space: the view matrix applied to (point - eye).
Vector3 WorldToViewSpace(const Vector3& point);

// Angles in radians brought within pi of each other, then interpolated by
// t (0 .. 1); the short way round.
float InterpolateAngle(float previous, float current, float t);
Vector3 InterpolatePosition(const Vector3& previous, const Vector3& current, float t);

// A texture's level of the frame a phase picks, in a slot; null when the
// texture or the level is missing.
CTextureLevel* GetTexturePhaseLevel(const CEngineTexture* texture, float phase, int32_t slot);
// The render flags of a pass: the texture's own flags translated by the
// primitive flags (0 for a missing texture).
uint32_t TranslateTextureFlags(const CEngineTexture* texture, uint32_t primitiveFlags);
// Appends an entry of up to four textures in one or two passes; nothing for
// 0 triangles or a missing first level. Every level is touched with the
// flags of its pass.
void AppendWorldEntry(CTextureLevel* const* levels, uint8_t textureCount, const uint32_t* passFlags, uint8_t passCount,
                      const uint8_t* texturesPerPass, CEnginePrimitiveBase* primitive, uint16_t drawParameter,
                      uint16_t triangles, uint16_t vertices, int8_t depthBias);
// Hands vertex n to the output callback with the same colour for every
// pass of the entry and the same coordinates for every texture.
void OutputWorldVertex(uint32_t n, const Vector3& colour, float u, float v);

// Builds a world primitive on the engine heap; null when the heap is out.
template <class T, class... Args>
T* NewWorldPrimitive(Args&&... args)
{
    void* memory = EngineAlloc(sizeof(T));
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

// The lights a mesh casts shadows from: the ground height under it, the
// distance of the nearest light left out, the most lights (0 casts none)
// and the chosen lights' numbers in the tile's light list.
struct ShadowSelection {
    float GroundHeight = 0.0f;
    float Distance = 0.0f;
    uint8_t MaxLights = 0;
    uint8_t Count = 0;
    uint8_t Lights[kLightListEntries] = {};
};

// The shadow operations the meshes call. The defaults choose no lights and
// render nothing; device set-up installs the engine's (Shadows.h).
struct ShadowOperations {
    void (*SelectShadowLights)(ShadowSelection& selection, const LightList& lights, float x, float y, float z) = nullptr;
    int32_t (*MakeShadowTexture)(const char* name, int32_t number) = nullptr;
    int32_t (*BeginDynamicShadow)() = nullptr;
    void (*BeginShadow)(int32_t texture) = nullptr;
    // Coordinates in 1/8 texel of the 32 x 32 coverage image, 0 .. 255.
    void (*RasteriseShadowTriangle)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = nullptr;
    void (*EndShadow)() = nullptr;
    void (*DrawLightShadow)(BatchEntry* entry, float lightX, float lightY, float angle, const Vector3& object,
                            float size, float ground, float range) = nullptr;
};
ShadowOperations DefaultShadowOperations();
// Installs a table (the defaults when null).
void SetShadowOperations(const ShadowOperations* operations);
const ShadowOperations& GetShadowOperations();

// A quad that always faces the viewer.
class CEngineSprite : public CEngineDynamicPrimitive {
public:
    CEngineSprite(const Vector3& position, float angle, float width, float height, const Vector3& colour,
                  int32_t textureIndex, float texturePhase, float offsetX, float offsetY, uint32_t flags, float alpha);
    // Placed between two game turns by the frame's sub-turn fraction.
    CEngineSprite(const Vector3& previousPosition, const Vector3& currentPosition, float previousAngle,
                  float currentAngle, float width, float height, const Vector3& colour, int32_t textureIndex,
                  float texturePhase, float offsetX, float offsetY, uint32_t flags, float alpha);
    void Submit(const CSceneContext& scene) override;
    void Draw(uint16_t drawParameter, BatchEntry* entry) override;

    float Width = 0.0f;
    float Height = 0.0f;
    float Angle = 0.0f;      // radians, in the view plane
    float OffsetX = 0.0f;    // view space
    float OffsetY = 0.0f;
    Vector3 Position;
    Vector3 ViewPosition;
    Vector3 Colour;          // 0 .. 255
    float Alpha = 1.0f;
    int32_t TextureIndex = 0;
    float TexturePhase = 0.0f;
    uint32_t Flags = 0;
    const LightList* Lights = nullptr;
};

// A square lying flat in the world's horizontal plane.
class CEngineQuadPlane : public CEngineDynamicPrimitive {
public:
    CEngineQuadPlane(const Vector3& position, float angle, float halfSize, const Vector3& colour, int32_t textureIndex,
                     float texturePhase, uint32_t flags, float alpha);
    void Submit(const CSceneContext& scene) override;
    void Draw(uint16_t drawParameter, BatchEntry* entry) override;

    float HalfSize = 0.0f;
    float Angle = 0.0f;      // radians, about the vertical
    Vector3 Position;
    Vector3 ViewPosition;
    Vector3 Colour;          // 0 .. 255
    int32_t TextureIndex = 0;
    float TexturePhase = 0.0f;
    float Alpha = 1.0f;
    uint32_t Flags = 0;
    const LightList* Lights = nullptr;
};

// Optional constructor arguments of the meshes.
struct MeshShadowArgument {
    float GroundHeight = 0.0f;
    uint8_t MaxLights = 0;
};
struct MeshTextureArgument {
    int32_t ReplacementTexture = 0;
    int32_t LayerTexture = 0;
    float LayerTexturePhase = 0.0f;
};

// Draw parameters of a mesh's entries: a group's own pass below 1000, its
// bump-level pass from 1000, a shadow quad from 2000.
inline constexpr uint16_t kMeshBumpParameter = 1000;
inline constexpr uint16_t kMeshShadowParameter = 2000;
inline constexpr int32_t kMeshLodLevels = 12;

// The model-space position of a mesh's control point: a poly mesh's point,
// or an animated mesh's vertex as vertexAt(sprite, vertex) places it; false
// when the index or its point is out of range, or for another kind.
template <typename VertexAt>
bool FindMeshControlPoint(const CMeshResourceBase* resource, int32_t index, Vector3& point, VertexAt vertexAt)
{
    if (resource->GetKind() == CMeshResourceBase::kPoly) {
        const auto* poly = static_cast<const CPolyMeshResource*>(resource);
        if (index < 0 || size_t(index) >= poly->Controls.size() ||
            poly->Controls[size_t(index)].Point >= poly->Points.size())
            return false;
        point = poly->Points[poly->Controls[size_t(index)].Point];
        return true;
    }
    if (resource->GetKind() == CMeshResourceBase::kAnimated) {
        const auto* anim = static_cast<const CAnimMeshResource*>(resource);
        if (index < 0 || size_t(index) >= anim->Controls.size())
            return false;
        const MeshAnimControl& control = anim->Controls[size_t(index)];
        point = vertexAt(control.Sprite, control.Vertex);
        return true;
    }
    return false;
}

// A rigid mesh of the mesh cache, placed, turned and scaled.
class CEngineDynamicMesh : public CEngineDynamicPrimitive {
public:
    CEngineDynamicMesh(const Vector3& position, float angleX, float angleY, float angleZ, float scaleX, float scaleY,
                       float scaleZ, int32_t meshIndex, int32_t pickId, uint32_t flags, float alpha,
                       const Vector3& colour, float texturePhase, const MeshShadowArgument* shadow,
                       const MeshTextureArgument* textures);
    CEngineDynamicMesh(const Vector3& previousPosition, const Vector3& currentPosition, float previousAngleX,
                       float currentAngleX, float previousAngleY, float currentAngleY, float previousAngleZ,
                       float currentAngleZ, float scaleX, float scaleY, float scaleZ, int32_t meshIndex,
                       int32_t pickId, uint32_t flags, float alpha, const Vector3& colour, float texturePhase,
                       const MeshShadowArgument* shadow, const MeshTextureArgument* textures);
    void Submit(const CSceneContext& scene) override;
    void Draw(uint16_t drawParameter, BatchEntry* entry) override;
    int32_t Pick(float screenX, float screenY, float& depth, int32_t& pickId, int32_t exact) override;
    void GetPointPosition(Vector3& out, int32_t index) override;
    int32_t GetPointCount() override;
    int32_t GetPointId(int32_t index) override;

    Vector3 Position;
    Matrix3 Orientation;     // rotation times scale
    int32_t Mesh = -1;       // mesh cache index
    Vector3 Colour;          // 0 .. 255
    float Alpha = 1.0f;
    int32_t PickId = 0;
    uint32_t Flags = 0;
    float TexturePhase = 0.0f;
    float MaxScale = 0.0f;
    const LightList* Lights = nullptr;
    uint32_t VertexLightMask = 0;
    int32_t ReplacementTexture = 0;
    int32_t LayerTexture = 0;
    float LayerTexturePhase = 0.0f;
    int32_t LodLevel = 0;
    ShadowSelection Shadow;
    // Set by Submit: the bound sphere's world centre and its view-space
    // centre.
    Vector3 WorldCentre;
    Vector3 ViewCentre;

protected:
    void Construct(float angleX, float angleY, float angleZ, float scaleX, float scaleY, float scaleZ,
                   int32_t meshIndex, const Vector3& colour, const MeshShadowArgument* shadow,
                   const MeshTextureArgument* textures);
    // A group vertex's mesh-space position.
    virtual Vector3 VertexPosition(const CMeshResourceBase* resource, int32_t group, int32_t vertex) const;
    // The shadow texture of each chosen light (index i into textures[i],
    // -1 for none), rendered as the shadow level asks.
    virtual void RenderShadowTextures(CMeshResourceBase* resource, int32_t* textures);
    // The shadow seen from above (level of detail 0): kept with the
    // resource, or rendered into a dynamic texture for this frame.
    int32_t RenderCachedShadow(CMeshResourceBase* resource, bool keep);
    // The shadow away from one light, into a dynamic texture.
    int32_t RenderLightShadow(CMeshResourceBase* resource, int32_t lightNumber);
    void RasteriseShadow(CMeshResourceBase* resource, const Matrix3& projection, int32_t level);
    float ShadowTilt(int32_t lightNumber) const;
    void DrawGroup(int32_t group, BatchEntry* entry, bool bump);
};

// A key-framed mesh: its vertices move between key frames.
class CEngineAnimMesh : public CEngineDynamicMesh {
public:
    CEngineAnimMesh(const Vector3& previousPosition, const Vector3& currentPosition, float previousAngleX,
                    float currentAngleX, float previousAngleY, float currentAngleY, float previousAngleZ,
                    float currentAngleZ, float scaleX, float scaleY, float scaleZ, float previousPhase,
                    float currentPhase, int32_t meshIndex, int32_t pickId, uint32_t flags, float alpha,
                    const Vector3& colour, float texturePhase, const MeshShadowArgument* shadow,
                    const MeshTextureArgument* textures);

    float AnimPhase = 0.0f;      // 0 .. 1 over the animation
    float FramePosition = 0.0f;  // frames
    int32_t FrameIndex = 0;

protected:
    Vector3 VertexPosition(const CMeshResourceBase* resource, int32_t group, int32_t vertex) const override;
    void RenderShadowTextures(CMeshResourceBase* resource, int32_t* textures) override;
};

// FramePosition and FrameIndex of an animation of frames key frames at a
// phase (looping or held at its end).
void GetAnimationFrame(float phase, int32_t frames, bool loops, float& framePosition, int32_t& frameIndex);
// The level of detail of a sphere of radius at view depth z (0 .. 12,
// before the cap at the mesh's own level count).
int32_t ChooseMeshLodLevel(float radius, float depth, float projectionScale, int32_t reductionLevel);
