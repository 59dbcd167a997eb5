#pragma once
// Light sets: world primitives are lit on the processor from the point
// lights near their tile. A tile's light list holds its gathered lights,
// static ones first; a bit mask picks lights of the list by query and
// reach, a light set copies the picked ones compactly, and the set is
// evaluated at a point, at a vertex with a normal, or at a mesh vertex in
// the mesh's own space. Colours are 0 .. 255 per channel and their sums are
// left unclamped (the vertex pipeline clamps them).
#include <cstdint>

#include "engine/Matrix3.h"

inline constexpr int32_t kLightListEntries = 24;
inline constexpr int32_t kLightListStatic = 12;
inline constexpr int32_t kLightFalloffEntries = 256;

// Light type flags matched by the queries.
enum : uint32_t {
    kLightQueryDynamic = 0x1,      // selects dynamic lights only
    kLightFlicker = 0x2,
    kLightMeshWhole = 0x4,         // lights a mesh as a whole
    kLightStaticOnly = 0x20,       // selects static lights only
    kLightBaked = 0x40,            // baked into static vertex colours
    kLightEveryFrame = 0x80,       // added to static geometry every frame
    kLightMeshVertex = 0x100,      // lights each vertex of a mesh
};

// A light as the tile code keeps it (engine units, colour 0 .. 255).
struct EngineLight {
    EngineLight* Next = nullptr;
    uint32_t TypeFlags = 0;
    Vector3 Position;
    float Colour[3] = {};
    float Radius = 0.0f;
    float RadiusSquared = 0.0f;
    float InverseRadiusSquared = 0.0f;
    float FlickerLevel = 1.0f;
    float BaseIntensity = 0.0f;
    float Intensity = 0.0f;
};

// A tile's gathered lights: the static ones first, then the dynamic ones.
struct LightList {
    int32_t StaticCount = 0;
    int32_t DynamicCount = 0;
    const EngineLight* Lights[kLightListEntries] = {};
};

// The light list of primitives that are not lit: no lights.
const LightList& GetEmptyLightList();

struct LightSetEntry {
    float Position[3];
    float RadiusSquared;
    float InverseRadiusSquared;
    float Attenuation; // mesh-local sets only
    float Intensity;
    float Colour[3];
};
static_assert(sizeof(LightSetEntry) == 10 * sizeof(float));

struct LightSet {
    int32_t Count = 0;
    LightSetEntry Entries[kLightListEntries];
};

// The falloff at squared distance d2: 1/4 + 16/k for k = 16 x d2 rounded
// down (the engine's rounding); infinite below 1/16.
float LightFalloff(float d2);

// Bit i set when light i of the list is chosen by the query and its sphere
// overlaps (x, y, z, radius). Query bit 0x1 takes dynamic lights only, bit
// 0x20 static ones only; a light's flags must hold every bit of the query.
uint32_t GatherLightMask(const LightList& list, float x, float y, float z, float radius, uint32_t query);
void FillLightSet(LightSet& set, const LightList& list, uint32_t mask);
// The masked lights as seen from a mesh centred at centre with the given
// orientation, each attenuated once at the centre; lights that do not
// reach the centre are left out.
void FillMeshLocalLightSet(LightSet& set, const LightList& list, uint32_t mask, const Matrix3& meshMatrix,
                           const Vector3& centre);
// Add the set's light to colour. A light whose strength is not a number
// (no intensity at a point on top of it, or a normal at right angles to
// it) adds nothing.
void LightPoint(const LightSet& set, Vector3& colour, const Vector3& point);
void LightVertex(const LightSet& set, Vector3& colour, const Vector3& position, const Vector3& normal);
void LightMeshVertex(const LightSet& set, Vector3& colour, const Vector3& offset, const Vector3& normal);
