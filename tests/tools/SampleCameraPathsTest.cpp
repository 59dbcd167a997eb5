// The sample set's camera path: the same bytes on every run, the layout of
// a path file, and the archive beside the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/TempDir.h"
#include "tools/SampleCameraPaths.h"

namespace {

uint32_t SampleCameraPathWord(const std::vector<uint8_t>& bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

TEST(SampleCameraPaths, NinetyKeysTheSameEveryRun)
{
    const std::vector<uint8_t> bytes = tools::MakeSampleCameraPath();
    EXPECT_EQ(bytes, tools::MakeSampleCameraPath());
    ASSERT_EQ(bytes.size(), 16u + 90u * 56u);
    EXPECT_EQ(SampleCameraPathWord(bytes, 0), 90u);
    EXPECT_EQ(SampleCameraPathWord(bytes, 4), 0u);
    // Key 0's height: z = -1.0f, two tiles up.
    EXPECT_EQ(SampleCameraPathWord(bytes, 16 + 8), 0xBF800000u);
}

TEST(SampleCameraPaths, ArchiveWritten)
{
    fixtures::TempDir dir;
    std::string why;
    ASSERT_EQ(tools::WriteSampleCameraPaths(std::filesystem::path(dir.Path()), &why), 0) << why;
    EXPECT_TRUE(std::filesystem::exists(dir.File("data/Paths.wad")));
}

} // namespace
