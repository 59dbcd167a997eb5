/*
 * Each scene is a callback that fills a fresh SceneSet: it assigns the primitive's meshes first,
 * then appends batch entries whose counts are read from those meshes. The entries point at the
 * set's own levels, which point at its pages and texels, so the set has to stay alive and in place
 * until the frame is drawn. RenderSceneList hands the callbacks out by name in a fixed order that
 * callers may index.
 */
#pragma once
// A set of scenes for the render queue: each blend mode, depth, the bump
// states, a depth-sorted stack and both clippers, built from lit quads over
// three texture pages. The recording devices' golden call logs and the
// OpenGL device's golden pictures draw the same scenes.
#include <functional>
#include <vector>

#include "tests/engine/RenderRecorder.h"

namespace rendertest {

struct SceneSet {
    CTexturePage Pages[3];
    uint32_t Texels[3] = {11, 22, 33};
    CTextureLevel Levels[3];
    MeshPrimitive Primitive;

    SceneSet()
    {
        for (int i = 0; i < 3; ++i) {
            Pages[i].SoftwareTexels = &Texels[i];
            // The handles 100, 101 and 102 come from no device; they only have to differ, so that
            // the three pages can be told apart.
            Pages[i].DeviceTexture = platform::Device3DTexture(100 + i);
            Levels[i].Page = &Pages[i];
            // The U and V scales differ, so swapped axes would change the coordinates, and UOffset
            // steps through 0, 0.125 and 0.25 to set the levels apart.
            Levels[i].UScale = 0.5f;
            Levels[i].VScale = 0.25f;
            Levels[i].UOffset = 0.125f * float(i);
            Levels[i].VOffset = 0.5f;
        }
    }
};

// A lit quad of two triangles at depth z, centred on (x, y).
inline Mesh SceneQuad(float x, float y, float z, float size)
{
    Mesh mesh;
    mesh.Positions = {{x - size, y - size, z}, {x + size, y - size, z}, {x + size, y + size, z}, {x - size, y + size, z}};
    mesh.Triangles = {0, 1, 2, 0, 2, 3};
    // Three components per vertex. The third vertex has 300, -4 and 128.7, so values above and
    // below the byte range and a fraction go through the colour conversion.
    mesh.Colours = {255, 128, 64, 10, 20, 30, 300, -4, 128.7f, 0, 255, 255};
    mesh.Coordinates = {0, 0, 1, 0, 1, 1, 0, 1};
    return mesh;
}

// The mesh must already be in the primitive, and textures may be 3 at most, the number of levels
// in the set. Scenes adjust the entry through the returned reference before they append the next
// one.
inline BatchEntry& SceneEntry(SceneSet& set, uint16_t mesh, uint32_t flags, uint8_t textures = 1, uint8_t passes = 1)
{
    const Mesh& m = set.Primitive.Meshes[mesh];
    BatchEntry& entry = AppendEntry(&set.Primitive, mesh, uint16_t(m.Triangles.size() / 3), uint16_t(m.Positions.size()));
    entry.PassFlags[0] = entry.PassFlags[1] = flags;
    entry.TextureCount = textures;
    entry.PassCount = passes;
    // With two passes the first takes one texture and the second takes the rest, so 2 textures
    // split 1 and 1; a single pass takes them all.
    entry.TexturesPerPass[0] = passes == 2 ? 1 : textures;
    entry.TexturesPerPass[1] = passes == 2 ? uint8_t(textures - 1) : 0;
    for (int i = 0; i < textures; ++i)
        entry.Levels[i] = &set.Levels[i];
    return entry;
}

struct NamedScene {
    const char* name;
    std::function<void(SceneSet&)> build;
};

inline const std::vector<NamedScene>& RenderSceneList()
{
    // Built once, on the first call. The golden table is matched to this list by position, so a
    // scene added or moved here needs the same change there.
    static const std::vector<NamedScene> scenes = {
        {"opaque",
         [](SceneSet& s) {
             s.Primitive.Meshes = {SceneQuad(0, 0, 10, 3)};
             SceneEntry(s, 0, 0x5C0);
         }},
        {"additive",
         [](SceneSet& s) {
             s.Primitive.Meshes = {SceneQuad(1, 0, 8, 2)};
             SceneEntry(s, 0, 0x301);
         }},
        {"alpha",
         [](SceneSet& s) {
             s.Primitive.Meshes = {SceneQuad(-1, 1, 12, 2)};
             s.Primitive.Alpha = 0.5f;
             SceneEntry(s, 0, 0x320);
         }},
        {"darken and vertex alpha",
         [](SceneSet& s) {
             s.Primitive.Meshes = {SceneQuad(0, 0, 10, 3), SceneQuad(2, 2, 9, 1)};
             SceneEntry(s, 0, 0x1180);
             SceneEntry(s, 1, 0x4320);
         }},
        {"bump",
         [](SceneSet& s) {
             s.Primitive.Meshes = {SceneQuad(0, 0, 10, 3), SceneQuad(0, 0, 11, 3)};
             SceneEntry(s, 0, 0x8180, 3);
             SceneEntry(s, 1, 0x10180, 3);
             // Mesh 1 again with a single texture, straight after two entries with three.
             SceneEntry(s, 1, 0x180, 1);
         }},
        {"two passes",
         [](SceneSet& s) {
             s.Primitive.Meshes = {SceneQuad(0, 0, 10, 3)};
             BatchEntry& e = SceneEntry(s, 0, 0x180, 2, 2);
             e.PassFlags[1] = 0x1A1;
         }},
        {"depth-sorted stack",
         [](SceneSet& s) {
             // The depths are 5, 20, 12 and 12, so the order of submission is not the order of
             // depth, and the last two tie except for the bias given to one of them.
             s.Primitive.Meshes = {SceneQuad(0, 0, 5, 1), SceneQuad(0.5f, 0, 20, 4), SceneQuad(0, 0.5f, 12, 2), SceneQuad(0, 0, 12, 2)};
             SceneEntry(s, 0, 0x320);
             BatchEntry& e = SceneEntry(s, 1, 0x301);
             e.Levels[0] = &s.Levels[1];
             SceneEntry(s, 2, 0x320).BucketBias = -1;
             SceneEntry(s, 3, 0x320);
         }},
        {"clipped with fog",
         [](SceneSet& s) {
             s.Primitive.Meshes = {SceneQuad(-9, 6, 10, 4), SceneQuad(0, 0, 60, 30)};
             SceneEntry(s, 0, 0x580);
             SceneEntry(s, 1, 0x320);
         }},
        {"screen clipper",
         [](SceneSet& s) {
             // The quad spans x 580 to 660 and y -20 to 60, so it crosses the top edge of the
             // screen.
             Mesh m = SceneQuad(620, 20, 0.5f, 40);
             m.Space = Mesh::Screen;
             s.Primitive.Meshes = {m};
             s.Primitive.Perspective = false;
             // A global, set only round these two appends and put back to 0 so that the next scene
             // does not inherit it.
             g_CurrentDepthRange = 1;
             SceneEntry(s, 0, 0x320);
             SceneEntry(s, 0, 0x180);
             g_CurrentDepthRange = 0;
         }},
    };
    return scenes;
}

} // namespace rendertest
