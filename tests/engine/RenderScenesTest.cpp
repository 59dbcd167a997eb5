// Golden call logs and vertex bytes: a set of scenes drawn through the
// render queue on a recording Direct3D-shaped device (three stages) and on
// the recording software table. Any change to what reaches a device (a
// state, an order, a vertex byte) moves these values; they are re-recorded
// only when a drawing rule changes on purpose.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tests/engine/RenderScenes.h"

using namespace rendertest;

namespace {

struct SceneHashes {
    const char* name;
    uint64_t deviceHash;
    uint64_t softwareHash;
};

// Rows stand in the order of RenderSceneList; the test pairs them by index and then checks the
// name.
const SceneHashes kSceneHashes[] = {
    {"opaque", 0x99bf0f184602f809ull, 0x96347f1f4c0113b8ull},
    {"additive", 0xbbcfa219a765c6d3ull, 0x10e6de368bf911d2ull},
    {"alpha", 0xfb6cbc9f9273158aull, 0x6ce19bb51f09cd8dull},
    {"darken and vertex alpha", 0xd281f9f5f0b7fdb7ull, 0xfc462001f2ce0dc0ull},
    {"bump", 0x57e5c959e7ba366cull, 0xb85b7cfbc88571deull},
    {"two passes", 0xb2027d690c25cb7full, 0x0a65133b02c3916bull},
    {"depth-sorted stack", 0x05407cb701050502ull, 0x9c2aec5862532988ull},
    {"clipped with fog", 0xd3b9b07af04a43fcull, 0xb1ad893f6f2df162ull},
    {"screen clipper", 0xeb7ae3e2f314dc9cull, 0xec9edc9a8034f5c7ull},
};

// Gives the value in the form the table uses, zero-padded to 16 digits, so a failed comparison
// prints text that can be put straight into a row.
std::string HashText(uint64_t value)
{
    return Format("0x%016llxull", static_cast<unsigned long long>(value));
}

TEST(RenderScenesTest, CallLogsAndVertexBytesAreGolden)
{
    const std::vector<NamedScene>& scenes = RenderSceneList();
    // Fatal, because the loop indexes the golden table with the scene's index and a longer scene
    // list would read past its end.
    ASSERT_EQ(scenes.size(), sizeof kSceneHashes / sizeof kSceneHashes[0]);
    for (size_t index = 0; index < scenes.size(); ++index) {
        const NamedScene& scene = scenes[index];
        const SceneHashes& golden = kSceneHashes[index];
        ASSERT_STREQ(scene.name, golden.name);
        uint64_t deviceHash = 0;
        {
            RecordingDevice device;
            RenderWorld world(&device, 3);
            SetViewTransform(StandardView(8, 40.0f));
            SceneSet set;
            scene.build(set);
            // Drops the calls logged while the world was set up and the scene was built, leaving
            // those that Present makes.
            device.Log.clear();
            world.Present();
            if (std::getenv("DEEPS_SCENE_LOGS"))
                std::printf("== %s (device)\n%s", scene.name, device.Log.c_str());
            // The log's hash is passed into the vertex hash, so one value covers both the calls
            // and the vertex bytes.
            deviceHash = Hash(device.DrawnVertices.data(), device.DrawnVertices.size(), Hash(device.Log));
            // An empty log still hashes to some value; this tells a scene that drew nothing from
            // one that merely changed.
            EXPECT_NE(device.Log, "") << scene.name;
        }
        uint64_t softwareHash = 0;
        {
            // Without a device the same scene goes to the software table, in a new world and from
            // a newly built set.
            RenderWorld world(nullptr, 1, kEngineFlagSoftwareFilter);
            SetViewTransform(StandardView(8, 40.0f));
            SceneSet set;
            scene.build(set);
            world.Present();
            if (std::getenv("DEEPS_SCENE_LOGS"))
                std::printf("== %s (software)\n%s", scene.name, world.Recorder.Log.c_str());
            // The hash takes the vertices as raw bytes, so a change to the layout of
            // SoftwareVertex moves it as well.
            softwareHash = Hash(world.Recorder.Vertices.data(), world.Recorder.Vertices.size() * sizeof(SoftwareVertex),
                                Hash(world.Recorder.Log));
            EXPECT_NE(world.Recorder.Log, "") << scene.name;
        }
        // Not fatal, so one run reports the new values of all scenes that moved, on both paths.
        EXPECT_EQ(HashText(deviceHash), HashText(golden.deviceHash)) << scene.name << " (device)";
        EXPECT_EQ(HashText(softwareHash), HashText(golden.softwareHash)) << scene.name << " (software)";
    }
}

} // namespace
