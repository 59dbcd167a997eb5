/*
 * Writes the sample mesh archive and texture cache to a temporary folder, then loads each mesh
 * through the engine's own mesh cache and checks its frames, textures or group members. The engine
 * takes its files through plain function pointers, so the loader here finds its file manager and
 * buffers through one static pointer. The heap, the file sources, the texture system and the mesh
 * cache are set up in that order before the first mesh is registered, and all of them are global,
 * so the test must undo them at its end. A separate test compares two runs of the mesh maker byte
 * by byte.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/EngineDevice.h"
#include "engine/EngineHeap.h"
#include "engine/EngineTexture.h"
#include "engine/MeshResource.h"
#include "engine/TexturePage.h"
#include "fixtures/TempDir.h"
#include "library/DataPaths.h"
#include "tools/SampleMeshes.h"
#include "tools/TextureCacheFolder.h"

namespace samplemeshestest {

// The bridge's mesh loading as a double: a mesh name is read as
// "<name>.vmf" through the meshes file manager and kept while the test
// runs.
struct MeshFiles {
    // Borrowed from the test's CDataPaths, which must outlive this.
    CFileManager* Manager = nullptr;
    // Owns the bytes whose addresses LoadSampleMesh hands out. A map never moves its entries, so
    // loading more meshes leaves earlier pointers valid.
    std::map<std::string, QvByteBuffer> Loaded;
};
// Returns a reference to the static pointer, so the test can set and clear it by assignment. It is
// null until the test sets it, and LoadSampleMesh uses it without a check.
MeshFiles*& Files()
{
    static MeshFiles* files = nullptr;
    return files;
}
const uint8_t* LoadSampleMesh(const char* name, size_t* size)
{
    *size = 0;
    MeshFiles* f = Files();
    const std::string file = std::string(name) + ".vmf";
    // Creates an empty entry on the first request. If the load fails the entry stays empty, so a
    // later request for the name tries the file again; once loaded, the file isn't read twice.
    QvByteBuffer& buffer = f->Loaded[file];
    int32_t result = 0;
    if (!buffer.data && f->Manager->LoadFile(&result, &buffer, file.c_str()) != 0)
        return nullptr;
    *size = size_t(buffer.size);
    return buffer.data.get();
}

// Supplies no bitmap for any name, so the textures found below can't have come from loose art.
QvSurface* NoSampleArt(const char*)
{
    return nullptr;
}

TEST(SampleMeshes, TheSameBytesOnEveryRun)
{
    const std::vector<tools::SampleMesh> a = tools::MakeSampleMeshes();
    const std::vector<tools::SampleMesh> b = tools::MakeSampleMeshes();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].bytes, b[i].bytes) << a[i].name;
}

TEST(SampleMeshes, EveryMemberOfTheArchiveLoadsWithItsTexturesFromTheSampleCache)
{
    fixtures::TempDir dir;
    std::string why;
    ASSERT_EQ(tools::WriteSampleMeshes(dir.Path(), &why), 0) << why;
    ASSERT_EQ(tools::WriteTextureCacheFolder(dir.Path(), &why), 0) << why;
    CDataPaths paths;
    paths.FindCdDrive = [](const char*) -> char { return 0; };
    paths.BuildDataPaths(dir.Path().c_str());
    MeshFiles files{&paths.MeshFiles, {}};
    Files() = &files;

    ASSERT_TRUE(EngineHeapInit(32u * 1024u * 1024u));
    SetMeshFileSource(LoadSampleMesh);
    SetTextureBitmapSource(NoSampleArt);
    const std::string cache = dir.Path() + "VrnTextureCache";
    SetTextureCacheFolder(cache.c_str());
    ASSERT_EQ(OpenTextureSystem(nullptr, 1, kEngineFlagSoftware, 0), 1);
    InitMeshCache();

    const std::vector<tools::SampleMesh> meshes = tools::MakeSampleMeshes();
    int creatures = 0;
    for (const tools::SampleMesh& mesh : meshes) {
        const int32_t index = RegisterMeshResource(mesh.name.c_str(), 1, 1, 0);
        CMeshResourceBase* resource = GetMeshResource(index);
        ASSERT_NE(resource, nullptr) << mesh.name;
        if (auto* anim = dynamic_cast<CAnimMeshResource*>(resource)) {
            // rfind with position 0 matches only at the start of the name, so this is a prefix
            // test. Other animated meshes still get the texture check but are left out of the
            // creature count.
            if (mesh.name.rfind("SAMPLE_", 0) == 0) {
                ++creatures;
                const int32_t frames = mesh.name.ends_with("_IDLE") ? 16 : mesh.name.ends_with("_WALK") ? 12 : 20;
                EXPECT_EQ(anim->FrameCount, frames) << mesh.name;
            }
            // Each sprite's Material is an index into the engine's textures. The pointer is
            // asserted before its first slot is read.
            for (const MeshSprite& s : anim->Sprites) {
                const CEngineTexture* texture = GetEngineTexture(s.Material);
                ASSERT_NE(texture, nullptr) << mesh.name;
                EXPECT_TRUE(texture->Slots[0] && texture->Slots[0]->Surface) << mesh.name;
            }
        } else if (auto* poly = dynamic_cast<CPolyMeshResource*>(resource)) {
            for (const MeshSprite& s : poly->Sprites) {
                const CEngineTexture* texture = GetEngineTexture(s.Material);
                ASSERT_NE(texture, nullptr) << mesh.name;
                // The picture came from the sample texture cache.
                EXPECT_TRUE(texture->Slots[0] && texture->Slots[0]->Surface) << mesh.name;
            }
        } else if (auto* group = dynamic_cast<CMeshGroup*>(resource)) {
            EXPECT_EQ(group->Members.size(), 3u);
            for (const MeshGroupMember& m : group->Members)
                EXPECT_TRUE(IsMeshLoaded(m.Mesh)) << GetMeshCacheName(m.Mesh);
        }
        // Gives back this pass's registration before the next mesh. The ones made after the loop
        // are left to ReleaseMeshCache.
        ReleaseMeshResource(index);
    }
    // Three animations for each of the ten creature types.
    EXPECT_EQ(creatures, 30);
    EXPECT_GE(RegisterMeshResource("Torch1", 1, 1, 0), 0);
    EXPECT_TRUE(IsMeshLoaded(RegisterMeshResource("Torch1", 1, 1, 0)));
    // The reward tablet's 52 faces and the alarm's looping ring.
    auto* tablet = dynamic_cast<CAnimMeshResource*>(GetMeshResource(RegisterMeshResource("Tablet", 1, 1, 0)));
    ASSERT_NE(tablet, nullptr);
    EXPECT_EQ(tablet->FrameCount, 52);
    auto* alarm =
        dynamic_cast<CAnimMeshResource*>(GetMeshResource(RegisterMeshResource("Trap_Alarm(Rings)", 1, 1, 0)));
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->FrameCount, 16);
    // Bit 0 of Flags marks an animation that loops.
    EXPECT_EQ(alarm->Flags & 1u, 1u);
    auto* loop = dynamic_cast<CAnimMeshResource*>(GetMeshResource(RegisterMeshResource("SampleLoop", 1, 1, 0)));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->FrameCount, 300);
    EXPECT_EQ(loop->Flags & 1u, 1u);

    // Meshes go first, then the texture system they draw on, and the heap last, once nothing is
    // left to use it.
    ReleaseMeshCache();
    CloseTextureSystem();
    // This state outlives the test, so it is put back to -1 rather than left at the software
    // setting used here.
    GetTextureSystem().LastSoftware = -1;
    SetTextureBitmapSource(nullptr);
    SetMeshFileSource(nullptr);
    EngineHeapRelease();
    // The local files object is about to end, and the static pointer would otherwise dangle.
    Files() = nullptr;
}

} // namespace samplemeshestest
