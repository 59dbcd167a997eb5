#pragma once
// Shadows under things. Two kinds, both drawn by the meshes as textured
// quads on the ground:
// - coverage images made at run time: a mesh projects its triangles into a
//   32 x 32 coverage image (anti-aliased in 1/8 texel), which is uploaded
//   into one of the 64 dynamic shadow textures of the frame or into a named
//   one kept with the mesh resource;
// - a shadow quad per nearby light, stretched away from the light and
//   faded with the light's distance.
// The lights that make shadows lie within a radius that follows the frame
// rate. Device set-up makes the dynamic textures and installs these
// operations for the meshes (SetShadowOperations).
#include <cstdint>

#include "engine/LightSet.h"
#include "engine/WorldPrimitives.h"

struct BatchEntry;

inline constexpr uint32_t kLightCastsShadow = 0x10;  // light type flag
inline constexpr int32_t kDynamicShadowTextures = 64;
inline constexpr int32_t kShadowImageSide = 32;      // texels
inline constexpr int32_t kShadowUnitsPerTexel = 8;   // coordinates are in 1/8 texel
inline constexpr float kShadowRadiusMax = 2.5f;      // tiles

struct ShadowState {
    int32_t DynamicTextures[kDynamicShadowTextures];  // engine texture indexes, -1 when not made
    int32_t DynamicCounter = 0;     // dynamic shadows begun this frame, 0 .. 64
    int32_t Target = -1;            // texture of the shadow being drawn
    uint8_t Coverage[kShadowImageSide * kShadowImageSide] = {};  // 0 .. 255 a texel, pitch 32
    float Radius = kShadowRadiusMax;                 // tiles, 0 .. 2.5
    float RadiusSquared = kShadowRadiusMax * kShadowRadiusMax;
    // While the texture-page view is on, coverage is uploaded as grey so
    // that it shows on the page.
    bool PageView = false;

    ShadowState();
};
ShadowState& GetShadowState();

// The engine's shadow operations (what device set-up installs).
ShadowOperations EngineShadowOperations();

// At device set-up: the 64 dynamic textures "ENGINE_SHADOW_DYNAMIC_n",
// the radius back to 2.5, the page view off, and these operations
// installed for the meshes. (Declared with the device set-up.)
void MakeDynamicShadowTextures();
// The named shadow texture "ENGINE_SHADOW_<name>_<number>", found or made
// (32 x 32); -1 when none can be made.
int32_t MakeShadowTexture(const char* name, int32_t number);
// The next dynamic texture of the frame as the target, its coverage
// cleared; the 64th and later shadows of a frame share texture 63. -1
// when the textures were not made.
int32_t BeginDynamicShadow();
void BeginShadow(int32_t texture);
// Adds a triangle's coverage; coordinates in 1/8 texel (the image is
// 0 .. 255 both ways; anything outside is clipped). Triangles wound the
// other way (seen from below) and degenerate ones add nothing.
void RasteriseShadowTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Uploads the coverage into the target's first level.
void EndShadow();
// The frame's dynamic shadows start again from texture 0.
void ResetDynamicShadowCounter();
// Every frame start: the radius moves 0.1 towards what the frame rate
// allows.
void AdaptShadowRadius(int32_t framesPerSecond);
void SelectShadowLights(ShadowSelection& selection, const LightList& lights, float x, float y, float z);
// The shadow quad of one light on the ground (engine units; angle in
// radians, the tilt of the light's shadow texture; range: the distance at
// which the shadow has faded out).
void DrawLightShadow(BatchEntry* entry, float lightX, float lightY, float angle, const Vector3& object, float size,
                     float ground, float range);
