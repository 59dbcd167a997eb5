// The bridge's resource loading: mesh files under the resource prefix and
// plain, bitmaps with the "NoTexture" stand-in, the shared surface, the
// size and name limits, and the ten digit textures that Attach loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/LogCapture.h"
#include "fixtures/PngWriter.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Bridge.h"
#include "game/support/WorldDoubles.h"
#include "library/DataPaths.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "tools/SampleImages.h"

namespace {

// A data folder mounted as the mesh and engine-texture areas for one test.
class ResourceFolder {
public:
    // Both areas get the same folder, so one written file can be found as a mesh or as a bitmap.
    ResourceFolder()
    {
        int32_t result = 0;
        MountDiscFolder(&result, GetSettings().Paths.MeshFiles, "%s", m_dir.Path().c_str());
        MountDiscFolder(&result, GetSettings().Paths.EngineTextureFiles, "%s", m_dir.Path().c_str());
    }
    // The areas belong to the global settings, so they are emptied here for the next folder. The
    // body runs before m_dir is destroyed, so the folder is still there when it is unmounted.
    ~ResourceFolder()
    {
        GetSettings().Paths.MeshFiles.UnmountAll();
        GetSettings().Paths.EngineTextureFiles.UnmountAll();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        // A failed ASSERT returns from Write only; the calling test is marked as failed but goes
        // on.
        ASSERT_TRUE(fixtures::WriteFileBytes(m_dir.File(name), bytes.data(), bytes.size()));
    }
    void Write(const std::string& name, const std::string& text) const
    {
        ASSERT_TRUE(fixtures::WriteFileBytes(m_dir.File(name), text.data(), text.size()));
    }

private:
    fixtures::TempDir m_dir;
};

// A grey RGB picture of the given size, every pixel the value v.
std::vector<uint8_t> GreyPng(int width, int height, uint16_t v)
{
    fixtures::PngImage image;
    image.width = width;
    image.height = height;
    // Three equal samples a pixel give grey: a 4 x 3 picture has 36.
    image.samples.assign(size_t(width) * size_t(height) * 3, v);
    return fixtures::EncodePng(image);
}

// Turns a missing mesh into the text "(none)", so that hits and misses compare in one table. The
// size is not read when the pointer is null.
std::string MeshText(const uint8_t* bytes, size_t size)
{
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string("(none)");
}

struct ResourceBridgeFixture : ::testing::Test {
    // Art patching is a global setting, so its old value is kept and TearDown puts it back, also
    // after a failed ASSERT.
    void SetUp() override
    {
        savedArtPatching = GetSettings().Game.ArtPatching;
        GetSettings().Game.ArtPatching = 1;  // PNG and TQI art
    }
    void TearDown() override { GetSettings().Game.ArtPatching = savedArtPatching; }
    int32_t savedArtPatching = 0;
    // gtest builds a new fixture for each test, so a prefix set in one test does not reach the
    // next.
    CBridge bridge;
};

} // namespace

TEST_F(ResourceBridgeFixture, MeshesAreLookedUpUnderThePrefixThenPlain)
{
    struct Case {
        const char* prefix;
        std::vector<std::string> files;
        const char* expected;
    };
    // Each file holds its own name as its content, so the bytes returned tell which file was read.
    // With the prefix "Lvl_" and both files there, the prefixed one wins; with an empty prefix,
    // "Lvl_Imp.vmf" alone is not found.
    const Case cases[] = {
        {"Lvl_", {"Lvl_Imp.vmf", "Imp.vmf"}, "Lvl_Imp.vmf"},
        {"Lvl_", {"Imp.vmf"}, "Imp.vmf"},
        {"", {"Lvl_Imp.vmf", "Imp.vmf"}, "Imp.vmf"},
        {"", {"Lvl_Imp.vmf"}, "(none)"},
        {"Lvl_", {}, "(none)"},
    };
    for (const Case& c : cases) {
        fixtures::LogCapture log;
        ResourceFolder folder;
        for (const std::string& file : c.files)
            folder.Write(file, file);
        // Set again for each case, because the bridge is shared by the loop and would keep the
        // last prefix.
        bridge.SetResourcePrefix(c.prefix);
        size_t size = 99;
        const uint8_t* bytes = bridge.LoadMeshResource("Imp", &size);
        EXPECT_EQ(MeshText(bytes, size), c.expected) << c.prefix << " " << c.files.size();
        // Falling back from the prefixed to the plain name is not reported; one line appears only
        // when no file was found. The log is new for each case, so the counts do not add up.
        EXPECT_EQ(log.CountLines("Unable to Load Resource, 'Imp'"), std::string(c.expected) == "(none)" ? 1 : 0);
    }
}

TEST_F(ResourceBridgeFixture, AMeshThatFailsAfterALoadAnswersNoneNotTheEarlierBytes)
{
    ResourceFolder folder;
    folder.Write("Imp.vmf", std::string("imp mesh"));
    size_t size = 0;
    ASSERT_NE(bridge.LoadMeshResource("Imp", &size), nullptr);
    EXPECT_EQ(size, 8u);
    // A value other than 0, so the check below shows that the failed load itself cleared the size.
    size = 5;
    EXPECT_EQ(bridge.LoadMeshResource("Ogre", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(bridge.LoadMeshResource(nullptr, &size), nullptr);
}

// The log is shared by the whole test, so the expected counts are running totals.
TEST_F(ResourceBridgeFixture, NamesThatDoNotFitTheirBufferFail)
{
    fixtures::LogCapture log;
    ResourceFolder folder;
    folder.Write("NoTexture.png", GreyPng(2, 2, 9));
    const std::string longName(300, 'a');
    size_t size = 0;
    // No prefix is set yet, so the 300-character name adds one line.
    EXPECT_EQ(bridge.LoadMeshResource(longName.c_str(), &size), nullptr);
    EXPECT_EQ(log.CountLines("resource name too long"), 1);
    // A prefix that makes the name too long fails that try only; the plain
    // name is still tried.
    bridge.SetResourcePrefix(std::string(31, 'p').c_str());
    // With the prefix this is 31 + 225 = 256 characters before any extension, which is too long,
    // while 225 alone fits. The total goes from 1 to 2, and the plain try then fails only because
    // there is no such file.
    const std::string name(225, 'm');
    EXPECT_EQ(bridge.LoadMeshResource(name.c_str(), &size), nullptr);
    EXPECT_EQ(log.CountLines("resource name too long"), 2);
    EXPECT_EQ(log.CountLines("Unable to Load Resource"), 2);
    // A bitmap whose name does not fit becomes the stand-in.
    QvSurface* surface = bridge.LoadBitmapResource(longName.c_str());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->width, 2);
    EXPECT_EQ(log.CountLines("resource name too long"), 4);
}

TEST_F(ResourceBridgeFixture, BitmapsFallBackToNoTextureAndShareOneSurface)
{
    fixtures::LogCapture log;
    ResourceFolder folder;
    folder.Write("Lvl_Wall.png", GreyPng(4, 3, 200));
    folder.Write("Floor.png", GreyPng(5, 2, 100));
    folder.Write("NoTexture.png", GreyPng(2, 2, 9));
    bridge.SetResourcePrefix("Lvl_");

    QvSurface* wall = bridge.LoadBitmapResource("Wall");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->width, 4);
    EXPECT_EQ(wall->height, 3);
    ASSERT_NE(wall->data, nullptr);
    // Kept apart because wall points to the shared surface, whose fields the next load replaces.
    const uint8_t* wallPixels = wall->data;

    QvSurface* floor = bridge.LoadBitmapResource("Floor");
    // A caller must finish with a bitmap before loading the next: after this call wall->width is 5
    // too.
    EXPECT_EQ(floor, wall) << "one surface for every bitmap";
    EXPECT_EQ(floor->width, 5);
    EXPECT_EQ(floor->data, wallPixels) << "the second overwrites the first's pixels";

    QvSurface* missing = bridge.LoadBitmapResource("Missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->width, 2);
    EXPECT_EQ(missing->height, 2);
    // Three files read, three size lines; none for the missing name.
    EXPECT_EQ(log.CountLines("["), 3);
    EXPECT_EQ(log.CountLines("Unable to Load Bitmap Resource"), 0);
}

TEST_F(ResourceBridgeFixture, WithoutNoTextureAMissingBitmapIsNone)
{
    fixtures::LogCapture log;
    ResourceFolder folder;
    EXPECT_EQ(bridge.LoadBitmapResource("Missing"), nullptr);
    EXPECT_EQ(bridge.BitmapSurface.data, nullptr);
    EXPECT_EQ(log.CountLines("Unable to Load Bitmap Resource, 'Missing'"), 1);
    EXPECT_EQ(bridge.LoadBitmapResource(nullptr), nullptr);
}

TEST_F(ResourceBridgeFixture, ABitmapAbove256MiBBecomesNoTexture)
{
    fixtures::LogCapture log;
    ResourceFolder folder;
    folder.Write("NoTexture.png", GreyPng(2, 2, 9));
    // 4 bytes a pixel: 8192 x 8193 is just above 256 MiB, 32767 x 32767 wraps
    // 32 bits as rows x pitch.
    for (const auto& [width, height] : {std::pair{8192, 8193}, {32767, 32767}}) {
        // Width and height are stored low byte first: 8193 is 0x2001, so bytes 2 and 3 are 0x01
        // and 0x20. The file has only 16 bytes, so the refusal has to come from the stated size,
        // not from the pixels.
        std::vector<uint8_t> bytes(16, 0);
        bytes[0] = uint8_t(width);
        bytes[1] = uint8_t(width >> 8);
        bytes[2] = uint8_t(height);
        bytes[3] = uint8_t(height >> 8);
        folder.Write("Huge.444", bytes);
        // 8192 x 8193 x 4 is 268468224, which is 32768 over the limit. 32767 x 32767 x 4 is
        // 4294705156, which reads as -262140 in a signed 32-bit number and would pass a signed
        // comparison.
        QvSurface* surface = bridge.LoadBitmapResource("Huge");
        ASSERT_NE(surface, nullptr) << width;
        EXPECT_EQ(surface->width, 2) << "the stand-in, not the huge picture";
    }
    EXPECT_EQ(log.CountLines("is too large"), 2);
}

TEST(BridgeDigits, AttachLoadsTheTenDigitTexturesAndFailsWithoutOne)
{
    // Declared before the bridge so that it outlives it.
    gametest::RecordingEngine next;
    CBridge bridge;
    ASSERT_EQ(bridge.Connect(&next), 1);
    ASSERT_EQ(bridge.Attach(&GetSettings().Video), 1);
    // Attach may ask for more than the digits, but they must come first, since the loop reads
    // entries 0 to 9.
    ASSERT_GE(next.resources.size(), 10u);
    ASSERT_NE(bridge.DigitReferences, nullptr);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(next.resources[size_t(i)].name, "InGameDigit" + std::to_string(i));
        EXPECT_EQ(next.resources[size_t(i)].kind, 1);
        EXPECT_EQ(next.resources[size_t(i)].flags, 0u);
        const ResourceReference& reference = bridge.DigitReferences[i];
        EXPECT_EQ(reference.Kind, 1);
        EXPECT_EQ(reference.Flags, 1u);
        // Handles follow the order of the requests: digit 0 gets 1001 and digit 9 gets 1010. A
        // load placed before the digits would shift them.
        EXPECT_EQ(reference.Handle, uint32_t(1001 + i));
        EXPECT_EQ(reference.ParameterU32(0), 4096u);
        EXPECT_EQ(reference.ParameterU32(4), 4096u);
    }
    bridge.Detach();
    EXPECT_EQ(bridge.DigitReferences, nullptr);

    // Emptied so that the second Attach is counted from zero. The request that fails is recorded
    // as well, so digits 0 to 6 make 7.
    next.resources.clear();
    next.failResource = "InGameDigit6";
    EXPECT_EQ(bridge.Attach(&GetSettings().Video), 0);
    EXPECT_EQ(next.resources.size(), 7u) << "stops at the first failure";
    // Detach is called after the failed Attach too, before the engine is disconnected.
    bridge.Detach();
    bridge.Disconnect();
}

// The sample set's own digits and stand-in, read from its engine-texture
// archive in the in-game art order (".444" first).
TEST(BridgeSampleBitmaps, TheSampleDigitsAndNoTextureLoadThroughTheBridge)
{
    fixtures::TempDir dir;
    std::string why;
    ASSERT_EQ(tools::WriteSampleImages(dir.Path(), &why), 0) << why;
    CFileManager& files = GetSettings().Paths.EngineTextureFiles;
    // Starts at -1, so the 0 checked below must have been written by the mount.
    int32_t result = -1;
    MountWadArchive(&result, files, "%sdata\\EngineTextures.wad", dir.Path().c_str());
    ASSERT_EQ(result, 0);
    // No engine is connected: loading bitmaps needs only the mounted files. No prefix is set
    // either, so plain names are looked up.
    CBridge bridge;
    for (int digit = 0; digit < 10; ++digit) {
        const std::string name = "InGameDigit" + std::to_string(digit);
        QvSurface* surface = bridge.LoadBitmapResource(name.c_str());
        ASSERT_NE(surface, nullptr) << name;
        EXPECT_EQ(surface->width, tools::kSampleDigitSize) << name;
    }
    QvSurface* stand = bridge.LoadBitmapResource("NotInTheSampleSet");
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->width, tools::kNoTextureSize);
    QvSurface* stone = bridge.LoadBitmapResource("SampleStone");
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->width, 64);
    // The file manager is global, so the archive is unmounted here, while dir still exists.
    files.UnmountAll();
}
