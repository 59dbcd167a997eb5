// The attack overlays' strokes in the sample mesh archive.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/AttackOverlayMeshes.h"

namespace attackoverlaymeshestest {

TEST(AttackOverlayMeshes, OneStrokeForEachNameTheSameBytesOnEveryRun)
{
    const std::vector<tools::SampleMesh> a = tools::MakeAttackOverlayMeshes();
    const std::vector<tools::SampleMesh> b = tools::MakeAttackOverlayMeshes();
    ASSERT_EQ(a.size(), 22u);
    ASSERT_EQ(b.size(), a.size());
    std::set<std::string> names;
    std::set<std::vector<uint8_t>> pictures;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, tools::AttackOverlayNames()[i]);
        EXPECT_EQ(a[i].bytes, b[i].bytes) << a[i].name;
        names.insert(a[i].name);
        pictures.insert(a[i].bytes);
    }
    EXPECT_EQ(names.size(), 22u);
    // Each overlay has a stroke of its own.
    EXPECT_EQ(pictures.size(), 22u);
    // They are members of the sample archive.
    std::set<std::string> archive;
    for (const tools::SampleMesh& mesh : tools::MakeSampleMeshes())
        archive.insert(mesh.name);
    for (const std::string& name : names)
        EXPECT_TRUE(archive.count(name)) << name;
}

} // namespace attackoverlaymeshestest
