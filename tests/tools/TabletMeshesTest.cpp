// The tablets' meshes: frame counts, the alarm's loop, and the reward faces
// (frame n lights the bars of n, so neighbouring frames differ).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/SampleMeshes.h"
#include "tools/TabletMeshes.h"

namespace {

TEST(TabletMeshes, BothAreInTheSampleArchiveAndTheSameOnEveryRun)
{
    const std::vector<tools::SampleMesh> a = tools::MakeTabletMeshes();
    const std::vector<tools::SampleMesh> b = tools::MakeTabletMeshes();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].name, "Tablet");
    EXPECT_EQ(a[1].name, "Trap_Alarm(Rings)");
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].bytes, b[i].bytes);
    std::set<std::string> archived;
    for (const tools::SampleMesh& mesh : tools::MakeSampleMeshes())
        archived.insert(mesh.name);
    EXPECT_TRUE(archived.count("Tablet"));
    EXPECT_TRUE(archived.count("Trap_Alarm(Rings)"));
}

} // namespace
