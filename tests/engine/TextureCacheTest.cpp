/*
 * Tests the texture cache against a directory file and a data file written fresh for each test. A
 * test fills a fixture writer, which puts both files in a temporary folder; the cache is then
 * opened on them and asked for entry counts, sizes and surfaces by name. Damage is made by
 * overriding fields in the writer before the files are written. Captured log lines show which
 * check turned a record or a file away, so a capture has to start before the call it watches.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/EngineHeap.h"
#include "engine/EngineSurface.h"
#include "engine/TextureCache.h"
#include "fixtures/LogCapture.h"
#include "fixtures/TempDir.h"
#include "fixtures/TextureCacheWriter.h"

namespace texturecachetest {

class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs without the heap.
        ASSERT_TRUE(EngineHeapInit(4 * 1024 * 1024));
        // Four masks of eight bits make a 32-bit pixel, which is why a surface 16 wide has a pitch
        // of 16 * 4 = 64 below.
        format.SetFromMasks(0xFF000000u, 0xFF0000, 0xFF00, 0xFF, 32);
    }
    void TearDown() override
    {
        // The cache is closed while the heap still exists. Some tests have closed it already, so a
        // second Close must do no harm.
        cache.Close();
        EngineHeapRelease();
    }
    void OpenWith(const fixtures::TextureCacheWriter& writer)
    {
        ASSERT_TRUE(writer.Write(dir.Path()));
        // These names must match the ones the writer gives its files in the folder.
        cache.SetFileNames(dir.File("EngineTextures.dir"), dir.File("EngineTextures.dat"));
        cache.Open(&format);
    }
    // The name goes only to the pattern; the entry's own name is the one given to Add.
    static std::vector<uint8_t> Picture(const char* name, uint32_t w, uint32_t h)
    {
        return fixtures::TextureCacheWriter::Compress(fixtures::PatternPicture(name, w, h), w, h);
    }

    // Members are destroyed in reverse order, so the cache goes before the format it was opened
    // with and the folder holding its files.
    fixtures::TempDir dir;
    EnginePixelFormat format;
    CTextureCache cache;
};

TEST_F(TextureCacheTest, ReadsEntriesByFoldedNames)
{
    fixtures::TextureCacheWriter writer;
    writer.Add("WallMM0", 32, 16, Picture("Wall", 32, 16));
    writer.Add("WallMM1", 16, 8, Picture("Wall1", 16, 8));
    writer.Add("EmptyMM0", 16, 16, {});
    OpenWith(writer);
    EXPECT_TRUE(cache.IsOpen());
    EXPECT_EQ(cache.GetEntryCount(), 3);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(cache.ReadSize("WALLmm0", w, h));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    std::unique_ptr<CEngineCompressedSurface> s(cache.ReadSurface("wallMM1"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Width, 16);
    EXPECT_EQ(s->Pitch, 64);
    size_t size = 0;
    ASSERT_NE(s->GetData(size), nullptr);
    // entries[1] is WallMM1, the second one added; the surface must report exactly its compressed
    // size.
    EXPECT_EQ(size, writer.entries[1].data.size());
    // An entry of size 0 is a surface without data.
    std::unique_ptr<CEngineCompressedSurface> empty(cache.ReadSurface("EmptyMM0"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetData(size), nullptr);
    EXPECT_EQ(cache.ReadSurface("NothingMM0"), nullptr);
    // The level of a chain must have the chain's size.
    std::unique_ptr<CEngineCompressedSurface> sized(cache.ReadSurface("WallMM1", 16, 8));
    EXPECT_TRUE(sized);
    fixtures::LogCapture log;
    EXPECT_EQ(cache.ReadSurface("WallMM1", 32, 16), nullptr);
    EXPECT_EQ(log.CountLines("not 32x16"), 1);
}

TEST_F(TextureCacheTest, AnotherVersionIsIgnoredWhole)
{
    fixtures::TextureCacheWriter writer;
    writer.version = 3;
    writer.Add("WallMM0", 32, 32, Picture("Wall", 32, 32));
    OpenWith(writer);
    EXPECT_TRUE(cache.IsOpen());
    EXPECT_EQ(cache.GetEntryCount(), 0);
    EXPECT_EQ(cache.ReadSurface("WallMM0"), nullptr);
}

TEST_F(TextureCacheTest, WithoutTheDataFileTheDirectoryIsEmptied)
{
    fixtures::TextureCacheWriter writer;
    writer.Add("WallMM0", 32, 32, Picture("Wall", 32, 32));
    ASSERT_TRUE(writer.Write(dir.Path()));
    // The writer did write a data file; naming another one leaves a good directory with no data
    // behind it.
    cache.SetFileNames(dir.File("EngineTextures.dir"), dir.File("Missing.dat"));
    fixtures::LogCapture log;
    cache.Open(&format);
    EXPECT_EQ(cache.GetEntryCount(), 0);
    EXPECT_EQ(log.CountLines("no data file"), 1);
}

TEST_F(TextureCacheTest, ACountPastTheChunkStopsAtItsEnd)
{
    fixtures::TextureCacheWriter writer;
    writer.Add("AMM0", 16, 16, Picture("A", 16, 16));
    writer.Add("BMM0", 16, 16, Picture("B", 16, 16));
    writer.overrideCount = true;
    // The count claims far more records than the two written, so reading must be bounded by the
    // chunk and keep those two.
    writer.count = 0xFFFFFFFFu;
    fixtures::LogCapture log;
    OpenWith(writer);
    EXPECT_EQ(cache.GetEntryCount(), 2);
    EXPECT_EQ(log.CountLines("directory ends after 2"), 1);
}

TEST_F(TextureCacheTest, DamagedRecordsAreLevelsNotInTheCache)
{
    struct Case {
        const char* what;
        bool overrideOffset;
        uint32_t offset;
        bool overrideSize;
        uint32_t size;
        uint32_t width;
        // Null marks the case whose offset depends on the written data and is worked out in the
        // loop.
        const char* line;
    };
    const Case cases[] = {
        {"offset past the end", true, 0x7FFFFFF0u, false, 0, 16, "outside the data file"},
        {"offset in the last bytes", true, 0, false, 0, 16, nullptr}, // patched below
        {"size past the end", false, 0, true, 0x10000, 16, "more than it can"},
        {"size above the bound", false, 0, true, 0xFFFFFFF0u, 16, "more than it can"},
        {"zero width", false, 0, false, 0, 0, "has a size of"},
    };
    for (const Case& c : cases) {
        fixtures::TextureCacheWriter writer;
        writer.Add("GoodMM0", 16, 16, Picture("Good", 16, 16));
        // The bad entry is added last, so no later Add can move what this reference names.
        fixtures::TextureCacheEntry& bad = writer.Add("BadMM0", c.width, 16, Picture("Bad", 16, 16));
        bad.overrideOffset = c.overrideOffset;
        bad.offset = c.offset;
        bad.overrideSize = c.overrideSize;
        bad.size = c.size;
        if (!c.line) {
            bad.overrideOffset = true;
            // The offset itself lies inside the data, but only four bytes follow it.
            bad.offset = uint32_t(writer.Data().size() - 4);
        }
        fixtures::LogCapture log;
        OpenWith(writer);
        EXPECT_EQ(cache.ReadSurface("BadMM0"), nullptr) << c.what;
        int32_t w = 0, h = 0;
        EXPECT_FALSE(cache.ReadSize("BadMM0", w, h)) << c.what;
        std::unique_ptr<CEngineCompressedSurface> good(cache.ReadSurface("GoodMM0"));
        EXPECT_TRUE(good) << c.what;
        // Both the ReadSurface and the ReadSize of the bad entry are refused, and reading the good
        // one must add no such line.
        EXPECT_EQ(log.CountLines(c.line ? c.line : "outside the data file"), 2) << c.what;
        // The next pass writes both files again under the same names.
        cache.Close();
    }
}

TEST_F(TextureCacheTest, ANameAddedTwiceFindsTheLaterAndInCacheAsksForTheFirstLevel)
{
    fixtures::TextureCacheWriter writer;
    writer.Add("WallMM0", 16, 16, Picture("Wall", 16, 16));
    writer.Add("wallmm0", 32, 32, Picture("Wall", 32, 32));
    writer.Add("DoorMM1", 16, 16, Picture("Door", 16, 16));
    OpenWith(writer);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(cache.ReadSize("WallMM0", w, h));
    EXPECT_EQ(w, 32);
    cache.Close();
    // IsTextureInCache looks in this shared cache, not the fixture's. TearDown does not touch it,
    // so the test closes it and clears its names itself.
    CTextureCache& engineCache = GetTextureCache();
    engineCache.SetFileNames(dir.File("EngineTextures.dir"), dir.File("EngineTextures.dat"));
    engineCache.Open(&format);
    EXPECT_TRUE(IsTextureInCache("WALL"));
    // Door has only an MM1 entry, and the question is answered by MM0 alone.
    EXPECT_FALSE(IsTextureInCache("Door"));
    engineCache.Close();
    engineCache.ClearFileNames();
}

} // namespace texturecachetest
