// The sample set's camera path: the same bytes on every run, the layout of
// a path file, and the archive beside the program.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "fixtures/TempDir.h"
#include "library/DataPaths.h"
#include "library/FileManager.h"
#include "tools/FrontEndLevel.h"
#include "tools/SampleCameraPaths.h"

namespace {

// Puts four bytes together lowest first, so the result doesn't depend on the host's byte order: 00
// 00 80 BF gives 0xBF800000. The index isn't checked, so offset + 3 must lie inside bytes; the
// tests assert the file's size before they call this.
uint32_t SampleCameraPathWord(const std::vector<uint8_t>& bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

TEST(SampleCameraPaths, NinetyKeysTheSameEveryRun)
{
    const std::vector<uint8_t> bytes = tools::MakeSampleCameraPath();
    EXPECT_EQ(bytes, tools::MakeSampleCameraPath());
    // A 16-byte header and 90 keys of 56 bytes make 5056 bytes. The check is fatal because the
    // word reads below would run past the end of a shorter vector.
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

// Copies the word's bits into a float with memcpy, as reading them through a cast pointer would
// break the aliasing rules. 0xBF800000 comes out as -1.0f.
float SampleCameraPathFloat(const std::vector<uint8_t>& bytes, size_t offset)
{
    const uint32_t bits = SampleCameraPathWord(bytes, offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(SampleCameraPaths, FrontEndPathsStayOverTheirLevel)
{
    std::set<std::vector<uint8_t>> seen;
    for (int32_t number = tools::kFrontEndFirstCameraPath; number <= tools::kFrontEndLastCameraPath; ++number) {
        const std::vector<uint8_t> bytes = tools::MakeFrontEndCameraPath(number);
        EXPECT_EQ(bytes, tools::MakeFrontEndCameraPath(number)) << number;
        ASSERT_EQ(bytes.size(), 16u + 30u * 56u) << number;
        EXPECT_EQ(SampleCameraPathWord(bytes, 0), 30u);
        for (size_t key = 0; key < 30; ++key) {
            // Key 29 starts at 16 + 29 * 56 = 1640 and ends at 1696, which is exactly the size
            // asserted above.
            const size_t at = 16 + key * 56;
            // Tiles from the centre of the tile the front end plays them
            // from: every key lies inside the level's ring of rock.
            const float x = SampleCameraPathFloat(bytes, at) + float(tools::kFrontEndPathTileX) + 0.5f;
            const float y = SampleCameraPathFloat(bytes, at + 4) + float(tools::kFrontEndPathTileY) + 0.5f;
            EXPECT_GT(x, 1.0f) << number << " key " << key;
            EXPECT_LT(x, float(tools::kFrontEndLevelSize - 1)) << number << " key " << key;
            EXPECT_GT(y, 1.0f) << number << " key " << key;
            EXPECT_LT(y, float(tools::kFrontEndLevelSize - 1)) << number << " key " << key;
            // The height is compared as raw bits, so it must be exactly -1.0f, with no rounding
            // allowed for.
            EXPECT_EQ(SampleCameraPathWord(bytes, at + 8), 0xBF800000u);
        }
        // The set drops equal paths, so two screen changes with the same bytes would leave the
        // count below short.
        seen.insert(bytes);
    }
    // Each screen change ends on a view of its own.
    EXPECT_EQ(seen.size(), 25u);
    // Numbers just outside the range give an empty vector, not a default path.
    EXPECT_TRUE(tools::MakeFrontEndCameraPath(249).empty());
    EXPECT_TRUE(tools::MakeFrontEndCameraPath(275).empty());
}

TEST(SampleCameraPaths, ArchiveHoldsTheSampleAndTheFrontEndPaths)
{
    fixtures::TempDir dir;
    std::string why;
    ASSERT_EQ(tools::WriteSampleCameraPaths(std::filesystem::path(dir.Path()), &why), 0) << why;
    CFileManager files;
    int32_t result = 0;
    const std::string& folder = dir.Path();
    // The format has no separator between the folder and "data", so the folder's path must already
    // end in one.
    ASSERT_EQ(MountWadArchive(&result, files, "%sdata\\Paths.wad", folder.c_str()), 0);
    // Returns an empty vector when the load fails or brings no data, so a missing member fails the
    // comparisons below and is what the check of 275 expects. The bytes are copied out because the
    // buffer ends with the call.
    auto member = [&files](int32_t number) {
        QvByteBuffer buffer;
        int32_t loadResult = 0;
        const std::string name = "EnginePath" + std::to_string(number) + ".xcs";
        if (files.LoadFile(&loadResult, &buffer, name.c_str()) != 0 || !buffer.data)
            return std::vector<uint8_t>();
        return std::vector<uint8_t>(buffer.data.get(), buffer.data.get() + buffer.size);
    };
    EXPECT_EQ(member(tools::kSampleCameraPathNumber), tools::MakeSampleCameraPath());
    for (int32_t number = tools::kFrontEndFirstCameraPath; number <= tools::kFrontEndLastCameraPath; ++number)
        EXPECT_EQ(member(number), tools::MakeFrontEndCameraPath(number)) << number;
    EXPECT_TRUE(member(275).empty());
    // Lets go of the archive while the temporary folder still exists.
    files.UnmountAll();
}

} // namespace
