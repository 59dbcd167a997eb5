/*
 * Builds one keyed mesh for each attack overlay name: a flat textured quad that slides sideways
 * across its own centre line. A name's position in the list, counted from one, sets the angle of
 * its stroke, so reordering the names changes the meshes too.
 */
#include "tools/AttackOverlayMeshes.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "fixtures/MeshWriter.h"

namespace tools {

namespace {

constexpr uint32_t kOverlayFrames = 22;
constexpr uint32_t kOverlayKeyEvery = 7;    // frames 0, 7, 14, 21
constexpr float kStrokeHalfLength = 0.5f;
constexpr float kStrokeHalfWidth = 0.06f;
constexpr float kSweep = 0.3f;             // the stroke's travel to each side

// Packs u into the low and v into the high 16 bits, with 32768 standing for 1.0, so (1, 0) gives
// 0x00008000. A negative u, or one of 2 or more, would spill into v's half.
uint32_t OverlayUV(float u, float v)
{
    return uint32_t(std::lround(u * 32768.0f)) | uint32_t(std::lround(v * 32768.0f)) << 16;
}

fixtures::AnimMeshSpec OverlayStroke(const std::string& name, int32_t index)
{
    fixtures::AnimMeshSpec m;
    m.Name = name;
    m.Frames = kOverlayFrames;
    m.Flags = 0;   // played once
    m.Extent = 1.0f;
    m.Materials = {fixtures::MeshMaterialSpec{"Pattern32", {"Pattern32"}, 0x1, 1.0f, 0.0f, ""}};   // additive
    fixtures::MeshSpriteSpec quad;
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint16_t i = 0; i < 4; ++i)
        quad.Vertices.push_back(fixtures::MeshVertexSpec{i, OverlayUV(uv[i][0], uv[i][1]), {0.0f, 0.0f, -1.0f}});
    quad.LevelCounts = {2};
    quad.Triangles = {0, 1, 2, 0, 2, 3};
    m.Sprites = {quad};
    // Each overlay's own slant; the stroke moves along its normal.
    const float slant = float(index) * 6.2831853f / 22.0f;
    // (ax, ay) runs along the stroke and (nx, ny) across it. Indices eleven apart differ by half a
    // turn, so their strokes lie on one line but sweep opposite ways.
    const float ax = std::cos(slant), ay = std::sin(slant);
    const float nx = -ay, ny = ax;
    const float corners[4][2] = {{-kStrokeHalfLength, -kStrokeHalfWidth},
                                 {kStrokeHalfLength, -kStrokeHalfWidth},
                                 {kStrokeHalfLength, kStrokeHalfWidth},
                                 {-kStrokeHalfLength, kStrokeHalfWidth}};
    m.PointKeys.resize(4);
    for (uint32_t p = 0; p < 4; ++p) {
        for (uint32_t f = 0; f < kOverlayFrames; f += kOverlayKeyEvery) {
            // Gives -0.3, -0.1, 0.1 and 0.3 at frames 0, 7, 14 and 21. The last frame has to stay
            // a multiple of the key step, or the sweep would stop short.
            const float travel = -kSweep + 2.0f * kSweep * float(f) / float(kOverlayFrames - 1);
            const float x = corners[p][0] * ax + (corners[p][1] + travel) * nx;
            const float y = corners[p][0] * ay + (corners[p][1] + travel) * ny;
            m.PointKeys[p].push_back({f, fixtures::PackMeshPosition(x, y, 0.0f, m.Extent)});
        }
    }
    m.Centre = {0, 0, 0};
    // The farthest corner is 0.5 along and 0.36 across, about 0.62 from the centre, so this radius
    // covers the whole sweep.
    m.Radius = 0.9f;
    return m;
}

} // namespace

const std::vector<const char*>& AttackOverlayNames()
{
    static const std::vector<const char*> names = {
        "Bite",          "Claw_Slash",    "Club_Smash",        "Dark-FGBS_Slash",  "King-FGBS_Slash", "L-Punch",
        "R-Punch",       "L-Scythe_Slash", "R-Scythe_Slash",   "Mistress_Slash",   "Small_Slash",     "Staff_Strike",
        "Sword_Slash",   "Light_Arrow",   "Dark_Arrow",        "L-Bile_Smash",     "R-Bile_Smash",    "Hypnotise",
        "L-Small_Punch", "R-Small_Punch", "L-King-FGBS_Slash", "R-King-FGBS_Slash",
    };
    return names;
}

std::vector<SampleMesh> MakeAttackOverlayMeshes()
{
    std::vector<SampleMesh> meshes;
    int32_t index = 1;
    for (const char* name : AttackOverlayNames())
        meshes.push_back({name, fixtures::WriteAnimMesh(OverlayStroke(name, index++))});
    return meshes;
}

} // namespace tools
