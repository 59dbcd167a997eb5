// Golden call logs and vertex bytes: a set of scenes drawn through the
// render queue on a recording Direct3D-shaped device (three stages) and on
// the recording software table. Any change to what reaches a device (a
// state, an order, a vertex byte) moves these values; they are re-recorded
// only when a drawing rule changes on purpose.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tests/engine/RenderRecorder.h"

using namespace rendertest;

namespace {

struct SceneSet {
    CTexturePage Pages[3];
    uint32_t Texels[3] = {11, 22, 33};
    CTextureLevel Levels[3];
    MeshPrimitive Primitive;

    SceneSet()
    {
        for (int i = 0; i < 3; ++i) {
            Pages[i].SoftwareTexels = &Texels[i];
            Pages[i].DeviceTexture = platform::Device3DTexture(100 + i);
            Levels[i].Page = &Pages[i];
            Levels[i].UScale = 0.5f;
            Levels[i].VScale = 0.25f;
            Levels[i].UOffset = 0.125f * float(i);
            Levels[i].VOffset = 0.5f;
        }
    }
};

// A lit quad of two triangles at depth z, centred on (x, y).
Mesh Quad(float x, float y, float z, float size)
{
    Mesh mesh;
    mesh.Positions = {{x - size, y - size, z}, {x + size, y - size, z}, {x + size, y + size, z}, {x - size, y + size, z}};
    mesh.Triangles = {0, 1, 2, 0, 2, 3};
    mesh.Colours = {255, 128, 64, 10, 20, 30, 300, -4, 128.7f, 0, 255, 255};
    mesh.Coordinates = {0, 0, 1, 0, 1, 1, 0, 1};
    return mesh;
}

BatchEntry& Entry(SceneSet& set, uint16_t mesh, uint32_t flags, uint8_t textures = 1, uint8_t passes = 1)
{
    const Mesh& m = set.Primitive.Meshes[mesh];
    BatchEntry& entry = AppendEntry(&set.Primitive, mesh, uint16_t(m.Triangles.size() / 3), uint16_t(m.Positions.size()));
    entry.PassFlags[0] = entry.PassFlags[1] = flags;
    entry.TextureCount = textures;
    entry.PassCount = passes;
    entry.TexturesPerPass[0] = passes == 2 ? 1 : textures;
    entry.TexturesPerPass[1] = passes == 2 ? uint8_t(textures - 1) : 0;
    for (int i = 0; i < textures; ++i)
        entry.Levels[i] = &set.Levels[i];
    return entry;
}

struct Scene {
    const char* name;
    std::function<void(SceneSet&)> build;
    uint64_t deviceHash;
    uint64_t softwareHash;
};

const Scene kScenes[] = {
    {"opaque",
     [](SceneSet& s) {
         s.Primitive.Meshes = {Quad(0, 0, 10, 3)};
         Entry(s, 0, 0x5C0);
     },
     0x99bf0f184602f809ull, 0x96347f1f4c0113b8ull},
    {"additive",
     [](SceneSet& s) {
         s.Primitive.Meshes = {Quad(1, 0, 8, 2)};
         Entry(s, 0, 0x301);
     },
     0xbbcfa219a765c6d3ull, 0x10e6de368bf911d2ull},
    {"alpha",
     [](SceneSet& s) {
         s.Primitive.Meshes = {Quad(-1, 1, 12, 2)};
         s.Primitive.Alpha = 0.5f;
         Entry(s, 0, 0x320);
     },
     0xfb6cbc9f9273158aull, 0x6ce19bb51f09cd8dull},
    {"darken and vertex alpha",
     [](SceneSet& s) {
         s.Primitive.Meshes = {Quad(0, 0, 10, 3), Quad(2, 2, 9, 1)};
         Entry(s, 0, 0x1180);
         Entry(s, 1, 0x4320);
     },
     0xd281f9f5f0b7fdb7ull, 0xfc462001f2ce0dc0ull},
    {"bump",
     [](SceneSet& s) {
         s.Primitive.Meshes = {Quad(0, 0, 10, 3), Quad(0, 0, 11, 3)};
         Entry(s, 0, 0x8180, 3);
         Entry(s, 1, 0x10180, 3);
         Entry(s, 1, 0x180, 1);
     },
     0x57e5c959e7ba366cull, 0xb85b7cfbc88571deull},
    {"two passes",
     [](SceneSet& s) {
         s.Primitive.Meshes = {Quad(0, 0, 10, 3)};
         BatchEntry& e = Entry(s, 0, 0x180, 2, 2);
         e.PassFlags[1] = 0x1A1;
     },
     0xb2027d690c25cb7full, 0x0a65133b02c3916bull},
    {"depth-sorted stack",
     [](SceneSet& s) {
         s.Primitive.Meshes = {Quad(0, 0, 5, 1), Quad(0.5f, 0, 20, 4), Quad(0, 0.5f, 12, 2), Quad(0, 0, 12, 2)};
         Entry(s, 0, 0x320);
         BatchEntry& e = Entry(s, 1, 0x301);
         e.Levels[0] = &s.Levels[1];
         Entry(s, 2, 0x320).BucketBias = -1;
         Entry(s, 3, 0x320);
     },
     0x05407cb701050502ull, 0x9c2aec5862532988ull},
    {"clipped with fog",
     [](SceneSet& s) {
         s.Primitive.Meshes = {Quad(-9, 6, 10, 4), Quad(0, 0, 60, 30)};
         Entry(s, 0, 0x580);
         Entry(s, 1, 0x320);
     },
     0xd3b9b07af04a43fcull, 0xb1ad893f6f2df162ull},
    {"screen clipper",
     [](SceneSet& s) {
         Mesh m = Quad(620, 20, 0.5f, 40);
         m.Space = Mesh::Screen;
         s.Primitive.Meshes = {m};
         s.Primitive.Perspective = false;
         g_CurrentDepthRange = 1;
         Entry(s, 0, 0x320);
         Entry(s, 0, 0x180);
         g_CurrentDepthRange = 0;
     },
     0xeb7ae3e2f314dc9cull, 0xec9edc9a8034f5c7ull},
};

std::string HashText(uint64_t value)
{
    return Format("0x%016llxull", static_cast<unsigned long long>(value));
}

TEST(RenderScenesTest, CallLogsAndVertexBytesAreGolden)
{
    for (const Scene& scene : kScenes) {
        uint64_t deviceHash = 0;
        {
            RecordingDevice device;
            RenderWorld world(&device, 3);
            SetViewTransform(StandardView(8, 40.0f));
            SceneSet set;
            scene.build(set);
            device.Log.clear();
            world.Present();
            if (std::getenv("DEEPS_SCENE_LOGS"))
                std::printf("== %s (device)\n%s", scene.name, device.Log.c_str());
            deviceHash = Hash(device.DrawnVertices.data(), device.DrawnVertices.size(), Hash(device.Log));
            EXPECT_NE(device.Log, "") << scene.name;
        }
        uint64_t softwareHash = 0;
        {
            RenderWorld world(nullptr, 1, kEngineFlagSoftwareFilter);
            SetViewTransform(StandardView(8, 40.0f));
            SceneSet set;
            scene.build(set);
            world.Present();
            if (std::getenv("DEEPS_SCENE_LOGS"))
                std::printf("== %s (software)\n%s", scene.name, world.Recorder.Log.c_str());
            softwareHash = Hash(world.Recorder.Vertices.data(), world.Recorder.Vertices.size() * sizeof(SoftwareVertex),
                                Hash(world.Recorder.Log));
            EXPECT_NE(world.Recorder.Log, "") << scene.name;
        }
        EXPECT_EQ(HashText(deviceHash), HashText(scene.deviceHash)) << scene.name << " (device)";
        EXPECT_EQ(HashText(softwareHash), HashText(scene.softwareHash)) << scene.name << " (software)";
    }
}

} // namespace
