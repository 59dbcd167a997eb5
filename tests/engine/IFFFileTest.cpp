/*
 * Checks reading and writing of nested, length-prefixed chunk files through the common CIFFFile
 * interface. SampleFile builds one small file with the fixture writer, and Opened hands the same
 * bytes to either the memory or the disc reader, so the parameterised tests expect equal answers
 * from both. Searches only go forward: a test opens the outer chunk, then opens and closes inner
 * chunks in stored order and compares positions with fixed offsets. PatchU32 falsifies single
 * length fields to see how a search ends. Image limits, writing to disc and the fixture seeds have
 * tests of their own.
 */
#include "engine/IFFFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/IffWriter.h"
#include "fixtures/LogCapture.h"
#include "fixtures/TempDir.h"

namespace {

constexpr uint32_t kVmsh = IFFChunkId("VMSH");
constexpr uint32_t kTchc = IFFChunkId("TCHC");
constexpr uint32_t kHead = IFFChunkId("HEAD");
constexpr uint32_t kData = IFFChunkId("DATA");
constexpr uint32_t kNest = IFFChunkId("NEST");
constexpr uint32_t kLeaf = IFFChunkId("LEAF");
constexpr uint32_t kStr = IFFChunkId("STR ");
constexpr uint32_t kTail = IFFChunkId("TAIL");

// Offsets of the sample file's chunks.
constexpr int64_t kHeadAt = 12, kDataAt = 20, kNestAt = 33, kLeafAt = 41, kStrAt = 53, kTailAt = 69, kEnd = 81;

// VMSH version 7: an empty HEAD, DATA with an odd 5-byte body, NEST holding
// LEAF and a chunk of two strings, and TAIL.
std::vector<uint8_t> SampleFile(size_t* dataLengthField = nullptr, size_t* leafLengthField = nullptr)
{
    // The offsets above follow from these calls. The outer header takes 12 bytes (id, length,
    // version) and an inner header 8, so HEAD fills 12 to 19, DATA 20 to 32, and NEST starts at
    // 33. A change here must be carried over to the offsets.
    fixtures::IffWriter w;
    w.BeginForm("VMSH", 7);
    w.Begin("HEAD");
    w.End();
    // Begin returns where the chunk starts, from which the place of its length field is worked out
    // below. No padding follows the 5-byte body, hence the odd offset of NEST.
    const size_t data = w.Begin("DATA");
    w.Bytes("abcde", 5);
    w.End();
    w.Begin("NEST");
    const size_t leaf = w.Begin("LEAF");
    w.U32(0x11223344);
    w.End();
    // Both strings are stored with their NUL: 8 + 6 + 2 = 16 bytes, from 53 up to TAIL at 69.
    w.Begin("STR ");
    w.String("hello");
    w.String("x");
    w.End();
    w.End();
    w.Begin("TAIL");
    w.U32(99);
    w.End();
    w.End();
    if (dataLengthField)
        *dataLengthField = data + fixtures::kIffLengthField;
    if (leafLengthField)
        *leafLengthField = leaf + fixtures::kIffLengthField;
    return w.Take();
}

// Overwrites four existing bytes, low byte first: 62 becomes 3E 00 00 00. Nothing else moves, so
// the patched length then disagrees with the real layout. The caller must keep at + 3 inside the
// vector.
void PatchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Opens the same bytes as a memory image or as a disc file.
class Opened {
public:
    // The object keeps the bytes as a member because Open gives the memory reader a pointer to
    // them, which has to stay valid while the tests read.
    Opened(bool disc, std::vector<uint8_t> bytes) : m_bytes(std::move(bytes))
    {
        if (disc) {
            m_path = m_dir.File("Sample.vmf");
            fixtures::WriteFileBytes(m_path, m_bytes.data(), m_bytes.size());
            m_disc = std::make_unique<CDirectIFFFile>();
        } else {
            m_memory = std::make_unique<CMemLoadIFFFile>();
        }
    }
    int32_t Open(uint32_t outer, uint32_t* version)
    {
        // The constructor made exactly one of the two readers, so a null m_disc means the memory
        // one is there.
        return m_disc ? m_disc->Open(m_path.c_str(), outer, version)
                      : m_memory->Open(m_bytes.data(), m_bytes.size(), outer, version);
    }
    // Both arms of the conditional need one common type, so the disc reader is cast to the base
    // and the memory reader converts to it.
    CIFFFile& File() { return m_disc ? static_cast<CIFFFile&>(*m_disc) : *m_memory; }

private:
    // Declared first and so destroyed last: the readers are gone before the folder object is.
    fixtures::TempDir m_dir;
    std::vector<uint8_t> m_bytes;
    std::string m_path;
    std::unique_ptr<CDirectIFFFile> m_disc;
    std::unique_ptr<CMemLoadIFFFile> m_memory;
};

// The parameter chooses the reader: false for memory, true for disc.
class IFFFileTest : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Kinds, IFFFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Disc" : "Memory"; });

TEST_P(IFFFileTest, ChunksAreFoundForwardAndClosedToTheirEnds)
{
    Opened opened(GetParam(), SampleFile());
    CIFFFile& f = opened.File();
    uint32_t version = 0;
    ASSERT_EQ(opened.Open(kVmsh, &version), 1);
    EXPECT_EQ(version, 7u);
    EXPECT_EQ(f.GetMode(), CIFFFile::kReading);
    EXPECT_EQ(f.GetPosition(), kHeadAt);

    // An empty chunk opens and closes, leaving the position at the next one.
    ASSERT_EQ(f.OpenChunk(kHead), 1);
    // The header is 8 bytes, so the body starts, and for HEAD also ends, at 20.
    EXPECT_EQ(f.GetPosition(), kHeadAt + 8);
    EXPECT_EQ(f.CloseChunk(), 1);
    EXPECT_EQ(f.GetPosition(), kDataAt);

    // A part read, then the close goes on exactly at the next sibling.
    ASSERT_EQ(f.OpenChunk(kData), 1);
    char two[2];
    // Only 2 of the 5 body bytes are read. The close must skip the other 3, from 30 to 33.
    ASSERT_EQ(f.ReadData(two, 2), 1);
    EXPECT_EQ(std::string(two, 2), "ab");
    EXPECT_EQ(f.CloseChunk(), 1);
    EXPECT_EQ(f.GetPosition(), kNestAt);

    // A chunk that lies only before the position is not found.
    EXPECT_EQ(f.OpenChunk(kHead), 0);
    EXPECT_EQ(f.GetPosition(), kNestAt);

    ASSERT_EQ(f.OpenChunk(kNest), 1);
    // The search steps over LEAF by its length, 41 + 12 = 53, without opening it.
    ASSERT_EQ(f.OpenChunk(kStr), 1) << "LEAF is skipped";
    EXPECT_EQ(f.GetDepth(), 3);
    char text[256];
    ASSERT_EQ(f.ReadString(text, sizeof text), 1);
    EXPECT_STREQ(text, "hello");
    ASSERT_EQ(f.ReadString(text, sizeof text), 1);
    EXPECT_STREQ(text, "x");
    // Reading both strings uses up the body exactly: 61 + 6 + 2 = 69, which is the end of the
    // chunk, of NEST, and the start of TAIL.
    EXPECT_EQ(f.GetPosition(), kTailAt);
    EXPECT_EQ(f.CloseChunk(), 1);
    EXPECT_EQ(f.OpenChunk(kLeaf), 0) << "behind the position inside NEST";
    EXPECT_EQ(f.CloseChunk(), 1);
    ASSERT_EQ(f.OpenChunk(kTail), 1);
    uint8_t word[4];
    ASSERT_EQ(f.ReadData(word, 4), 1);
    EXPECT_EQ(word[0], 99);
    EXPECT_EQ(f.CloseChunk(), 1);
    EXPECT_EQ(f.GetPosition(), kEnd);
    // At the end of the outer chunk there is no header left to read, so the search fails without
    // moving.
    EXPECT_EQ(f.OpenChunk(kTail), 0);
    EXPECT_EQ(f.GetPosition(), kEnd);

    // Once closed, the same calls that worked above must answer 0 instead of using the old
    // position.
    f.Close();
    EXPECT_EQ(f.GetMode(), CIFFFile::kClosed);
    EXPECT_EQ(f.ReadData(word, 4), 0);
    EXPECT_EQ(f.OpenChunk(kVmsh), 0);
}

TEST_P(IFFFileTest, AnotherOuterIdCannotBeOpened)
{
    Opened opened(GetParam(), SampleFile());
    // A value the file does not hold, so an unwanted write to the version on failure would show.
    uint32_t version = 123;
    EXPECT_EQ(opened.Open(kTchc, &version), 0);
    EXPECT_EQ(version, 123u);
    EXPECT_EQ(opened.File().GetMode(), CIFFFile::kClosed);
    EXPECT_EQ(opened.File().OpenChunk(kHead), 0);
}

// A length below 8, or a chunk running past its parent, ends the search
// with the position where it was: a length of 0 would put the search back
// on the same header for ever, 1 to 7 inside the header just read, and a
// huge length wraps a 32-bit end behind the start.
TEST_P(IFFFileTest, BadLengthsEndTheSearch)
{
    struct Case {
        const char* what;
        uint32_t length;
    } cases[] = {{"zero", 0}, {"one", 1}, {"seven", 7}, {"past the outer chunk", uint32_t(kEnd - kDataAt + 1)},
                 {"wrapping", 0xFFFFFFF8u}, {"largest", 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        // A new capture for each case, so that the count of 1 below belongs to this length alone.
        fixtures::LogCapture log;
        size_t dataLength = 0;
        std::vector<uint8_t> bytes = SampleFile(&dataLength);
        // The case one past the outer chunk is 81 - 20 + 1 = 62, which puts the end of DATA at 82.
        // With 0xFFFFFFF8 a 32-bit end would be 20 - 8 = 12, before the chunk itself.
        PatchU32(bytes, dataLength, c.length);
        Opened opened(GetParam(), bytes);
        CIFFFile& f = opened.File();
        uint32_t version;
        ASSERT_EQ(opened.Open(kVmsh, &version), 1) << c.what;
        // Opening and closing HEAD moves the position to 20, so the search for TAIL meets the
        // patched DATA header first and must come back to that place.
        ASSERT_EQ(f.OpenChunk(kHead), 1);
        f.CloseChunk();
        EXPECT_EQ(f.OpenChunk(kTail), 0) << c.what;
        EXPECT_EQ(f.GetPosition(), kDataAt) << c.what;
        EXPECT_EQ(f.GetDepth(), 1) << c.what;
        EXPECT_EQ(log.CountLines("Chunk file: chunk \"DATA\""), 1) << c.what;
    }
}

TEST_P(IFFFileTest, AChunkRunningPastItsParentEndsTheSearch)
{
    size_t leafLength = 0;
    std::vector<uint8_t> bytes = SampleFile(nullptr, &leafLength);
    // The length becomes 69 - 41 + 4 = 32, so LEAF would end at 73: past NEST at 69 but still
    // before 81. Only a check against the direct parent catches it.
    PatchU32(bytes, leafLength, uint32_t(kTailAt - kLeafAt + 4)); // inside the outer chunk, past NEST
    Opened opened(GetParam(), bytes);
    CIFFFile& f = opened.File();
    uint32_t version;
    ASSERT_EQ(opened.Open(kVmsh, &version), 1);
    ASSERT_EQ(f.OpenChunk(kNest), 1);
    EXPECT_EQ(f.OpenChunk(kStr), 0);
    EXPECT_EQ(f.GetPosition(), kLeafAt);
    // Closing goes by the length of NEST, which is intact, so the position reaches TAIL although
    // the search inside failed.
    EXPECT_EQ(f.CloseChunk(), 1);
    EXPECT_EQ(f.OpenChunk(kTail), 1) << "the parent's siblings are still found";
}

TEST_P(IFFFileTest, StringsMustEndInTheirBufferAndChunk)
{
    Opened opened(GetParam(), SampleFile());
    CIFFFile& f = opened.File();
    uint32_t version;
    ASSERT_EQ(opened.Open(kVmsh, &version), 1);
    ASSERT_EQ(f.OpenChunk(kNest), 1);
    ASSERT_EQ(f.OpenChunk(kStr), 1);
    char text[6];
    // "hello" needs 6 bytes with its NUL. A failed read leaves an empty string and the position at
    // 61, so the next try with enough room gets the whole string.
    EXPECT_EQ(f.ReadString(text, 5), 0) << "no NUL within 5 bytes";
    EXPECT_STREQ(text, "");
    EXPECT_EQ(f.GetPosition(), kStrAt + 8);
    ASSERT_EQ(f.ReadString(text, 6), 1);
    EXPECT_STREQ(text, "hello");
    ASSERT_EQ(f.ReadString(text, 6), 1);
    EXPECT_EQ(f.ReadString(text, 6), 0) << "the chunk ends first";
    EXPECT_EQ(f.GetPosition(), kTailAt);
    EXPECT_EQ(f.ReadString(text, 0), 0);
    f.CloseChunk();
    f.CloseChunk();
    // The failed reads must not have upset the nesting: two closes lead back to the outer chunk.
    ASSERT_EQ(f.OpenChunk(kTail), 1);
}

TEST_P(IFFFileTest, NestingStopsAtOneHundredTwentySevenChunks)
{
    fixtures::IffWriter w;
    w.BeginForm("VMSH", 1);
    // Makes 128 nested chunks inside the outer one, 129 in all and so two more than can be opened.
    // The loop after it ends all 129.
    for (int i = 1; i < 129; ++i)
        w.Begin("NEST");
    for (int i = 1; i < 130; ++i)
        w.End();
    fixtures::LogCapture log;
    Opened opened(GetParam(), w.Take());
    CIFFFile& f = opened.File();
    uint32_t version;
    ASSERT_EQ(opened.Open(kVmsh, &version), 1);
    // The outer chunk counts as depth 1, so 126 more reach the limit of 127. The next one exists
    // in the file but is refused and logged.
    for (int depth = 2; depth <= 127; ++depth)
        ASSERT_EQ(f.OpenChunk(kNest), 1) << depth;
    EXPECT_EQ(f.GetDepth(), 127);
    EXPECT_EQ(f.OpenChunk(kNest), 0);
    EXPECT_EQ(f.GetDepth(), 127);
    EXPECT_EQ(log.CountLines("nest deeper"), 1);
}

TEST(MemLoadIFFFileTest, ReadsNeverPassTheImage)
{
    const std::vector<uint8_t> whole = SampleFile();
    // Keeps 51 bytes: the header of LEAF at 41 to 48 and 2 of its 4 body bytes. The stored lengths
    // still describe the full 81.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + kLeafAt + 10);
    fixtures::LogCapture log;
    CMemLoadIFFFile f;
    uint32_t version;
    ASSERT_EQ(f.Open(cut.data(), cut.size(), kVmsh, &version), 1) << "the outer header is whole";
    // HEAD, DATA and NEST are skipped by length, which leads to 69, past the 51 bytes held. The
    // position then returns to the start of the search.
    EXPECT_EQ(f.OpenChunk(kTail), 0) << "the search runs off the image";
    EXPECT_EQ(f.GetPosition(), kHeadAt);
    ASSERT_EQ(f.OpenChunk(kNest), 1);
    ASSERT_EQ(f.OpenChunk(kLeaf), 1);
    uint8_t buffer[16];
    EXPECT_EQ(f.ReadData(buffer, 4), 0) << "the body lies past the image";
    EXPECT_EQ(f.GetPosition(), kLeafAt + 8);
    // The refused read took nothing, so the 2 bytes that are there can still be read.
    EXPECT_EQ(f.ReadData(buffer, 2), 1);
    EXPECT_GE(log.CountLines("passes the image"), 2);

    struct Short {
        // All of these are shorter than the 12-byte outer header; 11 lacks just the last byte of
        // the version.
        size_t size;
    } shorts[] = {{0}, {4}, {8}, {11}};
    for (const Short& s : shorts) {
        CMemLoadIFFFile g;
        EXPECT_EQ(g.Open(whole.data(), s.size, kVmsh, &version), 0) << s.size;
        EXPECT_EQ(g.GetMode(), CIFFFile::kClosed);
    }
    CMemLoadIFFFile none;
    EXPECT_EQ(none.Open(nullptr, 100, kVmsh, &version), 0);
}

TEST(MemLoadIFFFileTest, WritingAndWrongModesAnswerZero)
{
    const std::vector<uint8_t> bytes = SampleFile();
    CMemLoadIFFFile f;
    char text[8];
    uint8_t b = 0;
    // Before any Open the reader is closed, and reads and closes must answer 0.
    EXPECT_EQ(f.ReadData(&b, 1), 0);
    EXPECT_EQ(f.ReadString(text, sizeof text), 0);
    EXPECT_EQ(f.CloseChunk(), 0);
    uint32_t version;
    ASSERT_EQ(f.Open(bytes.data(), bytes.size(), kVmsh, &version), 1);
    // The image is open here, but for reading only.
    EXPECT_EQ(f.WriteData(&b, 1), 0);
    EXPECT_EQ(f.WriteBytes(&b, 1), 0);
    f.Close();
    EXPECT_EQ(f.CloseChunk(), 0);
}

// The fixture writer builds the expected bytes of what the engine writes.
TEST(DirectIFFFileTest, WritingBackPatchesEveryLength)
{
    fixtures::TempDir dir;
    const std::string path = dir.File("EngineTextures.dir");
    // An older file lies at the path, so the test also shows that Create and Close replace it
    // whole.
    ASSERT_TRUE(fixtures::WriteFileBytes(path, "old", 3));
    {
        CDirectIFFFile f;
        ASSERT_EQ(f.Create(path.c_str(), kTchc, 4), 1);
        EXPECT_EQ(f.GetMode(), CIFFFile::kWriting);
        ASSERT_EQ(f.OpenChunk(kData), 1);
        ASSERT_EQ(f.WriteData("0123456789", 10), 1);
        ASSERT_EQ(f.CloseChunk(), 1);
        char back[4];
        EXPECT_EQ(f.ReadData(back, 4), 0) << "no reading while writing";
        ASSERT_EQ(f.OpenChunk(kNest), 1);
        ASSERT_EQ(f.OpenChunk(kLeaf), 1);
        ASSERT_EQ(f.WriteData("z", 1), 1);
        // DATA was closed by hand, but LEAF and NEST are still open. Close has to fill in their
        // lengths, 9 and 17, and the outer length of 47.
        EXPECT_EQ(f.Close(), 1) << "closes LEAF, NEST and the outer chunk";
    }
    fixtures::IffWriter w;
    w.BeginForm("TCHC", 4);
    w.Begin("DATA");
    w.Bytes("0123456789", 10);
    w.End();
    w.Begin("NEST");
    w.Begin("LEAF");
    w.U8('z');
    w.End();
    w.End();
    w.End();
    const std::vector<uint8_t> expected = w.Take();
    std::string written;
    ASSERT_TRUE(fixtures::ReadFileBytes(path, written));
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_EQ(std::memcmp(written.data(), expected.data(), expected.size()), 0);
    // DATA starts at 12 behind the outer header, so the low byte of its length is at 16. Lengths
    // count the 8-byte header too.
    EXPECT_EQ(uint8_t(written[16]), 18) << "a chunk of 10 body bytes has the length 18";
    std::string temporary;
    // No file with the added .tmp ending may be left once the writing is done.
    EXPECT_FALSE(fixtures::ReadFileBytes(path + ".tmp", temporary));

    CDirectIFFFile r;
    uint32_t version = 0;
    ASSERT_EQ(r.Open(path.c_str(), kTchc, &version), 1);
    EXPECT_EQ(version, 4u);
    ASSERT_EQ(r.OpenChunk(kNest), 1);
    ASSERT_EQ(r.OpenChunk(kLeaf), 1);
}

TEST(DirectIFFFileTest, MissingFilesAndFoldersFail)
{
    fixtures::TempDir dir;
    fixtures::LogCapture log;
    CDirectIFFFile f;
    uint32_t version;
    EXPECT_EQ(f.Open(dir.File("Absent.dir").c_str(), kTchc, &version), 0);
    // The parent folder does not exist and is not made, so Create fails and the object stays
    // closed.
    EXPECT_EQ(f.Create(dir.File("NoFolder/New.dir").c_str(), kTchc, 4), 0);
    EXPECT_EQ(f.GetMode(), CIFFFile::kClosed);
    EXPECT_EQ(f.Open(nullptr, kTchc, &version), 0);
}

TEST(IFFSeedsTest, SeedsOpenAsTheyShould)
{
    for (const auto& [name, bytes] : fixtures::MakeIffSeeds()) {
        CMemLoadIFFFile f;
        uint32_t version = 0;
        const bool cache = name == "texture-cache";
        ASSERT_EQ(f.Open(bytes.data(), bytes.size(), cache ? kTchc : kVmsh, &version), 1) << name;
        if (cache) {
            EXPECT_EQ(version, 4u);
            // The cache has its data directly in the outer chunk, so it is read without opening an
            // inner one.
            uint8_t count[4];
            ASSERT_EQ(f.ReadData(count, 4), 1);
            EXPECT_EQ(count[0], 3);
            char text[256];
            ASSERT_EQ(f.ReadString(text, sizeof text), 1);
            EXPECT_STREQ(text, "WallMM0");
            continue;
        }
        ASSERT_EQ(f.OpenChunk(IFFChunkId("HEAD")), 1) << name;
        f.CloseChunk();
        ASSERT_EQ(f.OpenChunk(IFFChunkId("MATL")), 1) << name;
        f.CloseChunk();
        // The result is kept and not asserted at once, because the seeds differ from here on: GEOM
        // can be opened in "mesh" and in no other.
        const int32_t mesh = f.OpenChunk(IFFChunkId("MESH"));
        if (name == "mesh") {
            ASSERT_EQ(mesh, 1);
            ASSERT_EQ(f.OpenChunk(IFFChunkId("GEOM")), 1);
        } else {
            EXPECT_EQ(mesh, 1) << "the outer chunk claims the missing bytes";
            EXPECT_EQ(f.OpenChunk(IFFChunkId("GEOM")), 0) << "but they cannot be read";
        }
    }
}

} // namespace
