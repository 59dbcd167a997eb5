#include "library/WadFileStorage.h"

#include "library/DiscFileStorage.h"
#include "library/FileManager.h"

#include "FileTestSupport.h"
#include "fixtures/TempDir.h"
#include "fixtures/WadWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using filetest::Pattern;

std::vector<uint8_t> ReadAll(QvDiscFile& file)
{
    std::vector<uint8_t> out(size_t(std::max(file.GetSize(), 0)));
    int32_t exact = 0;
    if (!out.empty())
        FileReadExact(&exact, &file, out.data(), int32_t(out.size()));
    return out;
}

void PatchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * i));
}

// The members of the standard test archive, by the path that finds them.
struct Member {
    std::string path;
    std::vector<uint8_t> bytes;
    int kind; // 0 plain, 1 LZ, 2 BILZ
};

std::vector<Member> StandardMembers()
{
    std::vector<uint8_t> text;
    for (int i = 0; i < 300; ++i)
        for (char c : std::string("the ogre walks the dungeon; "))
            text.push_back(uint8_t(c));
    return {
        {"models\\ogre.vmf", Pattern(1500, 1), 0},
        {"models\\imp.vmf", text, 1},
        {"models\\big\\dragon.vmf", Pattern(40000, 2), 2},
        {"readme", Pattern(7, 3), 0},
        {"textures\\wall.tqi", text, 2},
        {"textures\\floor.tqi", Pattern(3000, 4), 1},
        {"empty.bin", {}, 0},
    };
}

fixtures::WadWriter StandardWriter(uint32_t version)
{
    fixtures::WadWriter writer(version);
    for (const Member& m : StandardMembers()) {
        // Store names in mixed spelling; the reader normalises them.
        std::string stored = m.path;
        for (char& c : stored)
            if (c == '\\')
                c = '/';
        if (!stored.empty())
            stored[0] = char(std::toupper(stored[0]));
        if (m.kind == 0)
            writer.AddPlain(stored, m.bytes);
        else if (m.kind == 1)
            writer.AddLz(stored, m.bytes);
        else
            writer.AddBilz(stored, m.bytes);
    }
    return writer;
}

class WadTest : public ::testing::Test {
protected:
    fixtures::TempDir dir;

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        EXPECT_TRUE(fixtures::WriteFileBytes(dir.File(name), bytes.data(), bytes.size()));
        return dir.File(name);
    }
};

TEST(WadHash, SignedBytesInGroupsUnsignedInTheTail)
{
    EXPECT_EQ(WadNameHash("abcd", 4), 65u + 2 * 66 + 4 * 67 + 8 * 68);
    EXPECT_EQ(WadNameHash("abcde", 5), 1009u + 69);
    EXPECT_EQ(WadNameHash("\x80" "bcd", 4), uint32_t(-128 + 2 * 66 + 4 * 67 + 8 * 68));
    EXPECT_EQ(WadNameHash("abcd\x80", 5), 1009u + 128);
    EXPECT_EQ(WadNameHash("\xff\xff\xff\xff", 4), uint32_t(-15));
    EXPECT_EQ(WadNameHash("models\\ogre.vmf", 15), fixtures::WadHash("Models/Ogre.VMF"));
}

TEST(WadWildcard, CompileAndMatch)
{
    QvCharStringList list;
    int32_t result;
    CompileWildcard(&result, list, "a?*?c");
    EXPECT_EQ(list, (QvCharStringList{"a", "?", "*c"}));
    CompileWildcard(&result, list, "*?c");
    EXPECT_EQ(list, (QvCharStringList{"*", "?c"}));
    CompileWildcard(&result, list, "");
    EXPECT_TRUE(list.empty());

    struct Case {
        const char* pattern;
        const char* name;
        int match;
    };
    const Case cases[] = {
        {"a?c", "abc", 1},      {"a?c", "ac", 0},         {"a?c", "abcd", 0},   {"*abc", "xabcx", 1},
        {"*.vmf", "a.vmf.old", 1}, {"*?c", "c", 0},       {"*?c", "xc", 1},     {"ogre.vmf", "ogre.vmf", 1},
        {"ogre.vmf", "ogre.vmfx", 0}, {"", "anything", 1}, {"*", "", 1},        {"a*", "b", 0},
    };
    for (const Case& c : cases) {
        CompileWildcard(&result, list, c.pattern);
        EXPECT_EQ(MatchWildcard(list, c.name), c.match) << c.pattern << " " << c.name;
    }
}

TEST_F(WadTest, EveryVersionReadsEveryMemberByExactAndWildcardName)
{
    for (uint32_t version : {0u, 1u, 2u}) {
        SCOPED_TRACE(version);
        std::string path = Write("v" + std::to_string(version) + ".wad", StandardWriter(version).Build());
        QvWadFileStorage wad;
        int32_t result = 5;
        ASSERT_EQ(wad.Open(&result, path.c_str()), 0);
        for (const Member& m : StandardMembers()) {
            SCOPED_TRACE(m.path);
            QvFindData record;
            ASSERT_EQ(wad.FindFirst(&result, m.path.c_str(), &record), 0);
            EXPECT_EQ(record.attributes, kWadMemberAttributes);
            EXPECT_EQ(record.size, m.bytes.size());
            EXPECT_STREQ(record.path, m.path.c_str());

            QvDiscFile file;
            ASSERT_EQ(wad.OpenFile(&result, &file, m.path.c_str(), kModeRead, 0), 0);
            EXPECT_EQ(file.GetSize(), int32_t(m.bytes.size()));
            EXPECT_EQ(ReadAll(file), m.bytes);
            char c;
            EXPECT_EQ(file.Write(&c, 1), 0);

            // The same member through a wildcard of its own name.
            std::string wild = m.path;
            wild[wild.size() - 1] = '?';
            QvDiscFile again;
            ASSERT_EQ(wad.OpenFile(&result, &again, wild.c_str(), kModeRead, 0), 0);
            EXPECT_EQ(ReadAll(again), m.bytes);
        }
        // Member seeks stay inside the member for every kind.
        QvDiscFile file;
        ASSERT_EQ(wad.OpenFile(&result, &file, "models\\big\\dragon.vmf", kModeRead, 0), 0);
        EXPECT_EQ(file.Seek(-10, 2), 39990);
        EXPECT_EQ(file.Seek(-40000, 1), -1);
        EXPECT_EQ(file.Tell(), 39990);
    }
}

TEST_F(WadTest, SearchesFoldCaseAndSeparators)
{
    std::string path = Write("a.wad", StandardWriter(2).Build());
    QvWadFileStorage wad;
    int32_t result;
    ASSERT_EQ(wad.Open(&result, path.c_str()), 0);
    QvFindData a, b;
    ASSERT_EQ(wad.FindFirst(&result, "models\\ogre.vmf", &a), 0);
    ASSERT_EQ(wad.FindFirst(&result, "/Models/Ogre.VMF/", &b), 0);
    EXPECT_STREQ(a.path, b.path);
    EXPECT_STREQ(a.NamePart(), "ogre.vmf");

    // A subfolder is listed before the members of its folder; *.* also
    // lists names without a dot.
    std::vector<std::string> listed;
    for (wad.FindFirst(&result, "models\\*.*", &a); result == 0; wad.FindNext(&result, &a))
        listed.push_back(std::string(a.path) + (a.attributes == 16 ? "/" : ""));
    EXPECT_EQ(listed, (std::vector<std::string>{"models\\big/", "models\\ogre.vmf", "models\\imp.vmf"}));
    listed.clear();
    for (wad.FindFirst(&result, "*.*", &a); result == 0; wad.FindNext(&result, &a))
        listed.push_back(a.path);
    EXPECT_EQ(listed, (std::vector<std::string>{"textures", "models", "readme", "empty.bin"}));

    // No wildcards in folder parts; missing folders find nothing.
    EXPECT_EQ(wad.FindFirst(&result, "m*\\ogre.vmf", &a), -1);
    EXPECT_EQ(wad.FindFirst(&result, "nowhere\\ogre.vmf", &a), -1);
    EXPECT_EQ(wad.FindFirst(&result, "", &a), -1);
    // The archive's base path names it with a star.
    EXPECT_EQ(std::string(wad.GetBasePath()), path + "*");
}

TEST_F(WadTest, ListedSizesLockedMembersDuplicatesAndModes)
{
    fixtures::WadWriter writer(1);
    fixtures::WadMemberSpec plain;
    plain.name = "plain.bin";
    plain.stored = Pattern(10);
    plain.decodedSize = 1000; // flags 0: the stored size is listed
    writer.Add(plain);
    fixtures::WadMemberSpec locked;
    locked.name = "locked.bin";
    locked.stored = Pattern(10);
    locked.flags = 1;
    locked.decodedSize = 10;
    writer.Add(locked);
    writer.AddPlain("twice.bin", Pattern(5, 1));
    writer.AddPlain("TWICE.BIN", Pattern(6, 2));
    std::string path = Write("b.wad", writer.Build());

    QvWadFileStorage wad;
    int32_t result;
    ASSERT_EQ(wad.Open(&result, path.c_str()), 0);
    QvFindData record;
    ASSERT_EQ(wad.FindFirst(&result, "plain.bin", &record), 0);
    EXPECT_EQ(record.size, 10u);
    QvDiscFile file;
    EXPECT_EQ(wad.OpenFile(&result, &file, "locked.bin", kModeRead, 0), -1);
    EXPECT_EQ(file.GetStream(), nullptr); // nothing stays attached
    ASSERT_EQ(wad.OpenFile(&result, &file, "twice.bin", kModeRead, 0), 0);
    EXPECT_EQ(file.GetSize(), 5); // the earlier entry
    file.Close();
    EXPECT_EQ(wad.OpenFile(&result, &file, "plain.bin", kModeWriteNew, 0), -1);
    EXPECT_EQ(wad.OpenFile(&result, &file, "plain.bin", 0x80000003u, 0), -1);
    EXPECT_EQ(wad.OpenFile(&result, &file, "nothing.bin", kModeRead, 0), -1);
    EXPECT_EQ(file.GetStream(), nullptr);
    int32_t r2;
    EXPECT_EQ(wad.Delete(&r2, "plain.bin"), -1);
    EXPECT_EQ(wad.CreateDirectory(&r2, "x"), 0);
}

TEST_F(WadTest, MountPrefixAndMultimediaBackEnd)
{
    std::string path = Write("c.wad", StandardWriter(2).Build());
    QvWadFileStorage wad;
    int32_t result;
    ASSERT_EQ(wad.Open(&result, (path + "*/Models").c_str(), kFileMultimedia), 0);
    QvFindData record;
    ASSERT_EQ(wad.FindFirst(&result, "ogre.vmf", &record), 0);
    EXPECT_STREQ(record.path, "ogre.vmf");
    ASSERT_EQ(wad.FindFirst(&result, "big\\dragon.vmf", &record), 0);
    EXPECT_STREQ(record.path, "big\\dragon.vmf");
    EXPECT_EQ(wad.FindFirst(&result, "readme", &record), -1);
    QvDiscFile file;
    ASSERT_EQ(wad.OpenFile(&result, &file, "big\\dragon.vmf", kModeRead, 0), 0);
    EXPECT_EQ(ReadAll(file), StandardMembers()[2].bytes);

    QvWadFileStorage nowhere;
    EXPECT_EQ(nowhere.Open(&result, (path + "*\\nowhere").c_str()), -1);
    EXPECT_FALSE(nowhere.IsOpen());
    EXPECT_EQ(nowhere.Open(&result, dir.Path().c_str()), -1); // a folder
}

TEST_F(WadTest, MembersOutliveTheirArchive)
{
    std::string path = Write("d.wad", StandardWriter(0).Build());
    QvDiscFile file;
    int32_t result;
    {
        QvWadFileStorage wad;
        ASSERT_EQ(wad.Open(&result, path.c_str()), 0);
        ASSERT_EQ(wad.OpenFile(&result, &file, "models\\ogre.vmf", kModeRead, 0), 0);
    }
    EXPECT_EQ(ReadAll(file), StandardMembers()[0].bytes);
}

TEST_F(WadTest, ManagerSearchesTheLatestMountFirst)
{
    std::string path = Write("e.wad", StandardWriter(2).Build());
    std::vector<uint8_t> loose = Pattern(99, 77);
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("loose/models/ogre.vmf"), loose.data(), loose.size()));
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("loose/extra.txt"), "extra", 5));
    QvWadFileStorage wad;
    QvDiscFileStorage folder;
    int32_t result;
    ASSERT_EQ(wad.Open(&result, path.c_str()), 0);
    ASSERT_EQ(folder.Open(&result, dir.File("loose").c_str()), 0);

    for (bool folderInFront : {true, false}) {
        SCOPED_TRACE(folderInFront);
        CFileManager manager;
        if (folderInFront) {
            manager.Mount(&result, wad);
            manager.Mount(&result, folder);
        } else {
            manager.Mount(&result, folder);
            manager.Mount(&result, wad);
        }
        QvByteBuffer buffer;
        ASSERT_EQ(manager.LoadFile(&result, &buffer, "models\\ogre.vmf"), 0);
        std::vector<uint8_t> got(buffer.data.get(), buffer.data.get() + buffer.size);
        EXPECT_EQ(got, folderInFront ? loose : StandardMembers()[0].bytes);
        // Every other name still comes from wherever it is.
        for (const Member& m : StandardMembers()) {
            if (m.path == "models\\ogre.vmf")
                continue;
            ASSERT_EQ(manager.LoadFile(&result, &buffer, m.path.c_str()), 0) << m.path;
            EXPECT_EQ(std::vector<uint8_t>(buffer.data.get(), buffer.data.get() + buffer.size), m.bytes);
            QvDiscFile file;
            std::string wild = m.path.substr(0, m.path.size() - 1) + "*";
            ASSERT_EQ(manager.OpenFile(&result, &file, wild.c_str()), 0) << wild;
            EXPECT_EQ(ReadAll(file), m.bytes);
        }
        ASSERT_EQ(manager.LoadFile(&result, &buffer, "extra.txt"), 0);
        EXPECT_EQ(buffer.size, 5);
        EXPECT_EQ(manager.LoadFile(&result, &buffer, "absent"), -1);
    }
}

// ---- damaged archives -----------------------------------------------------

class DamagedWadTest : public WadTest {
protected:
    // Opens the bytes as an archive; when it opens, every member is read
    // (which must not crash) and the open's result is answered.
    int32_t OpenAndReadAll(const std::vector<uint8_t>& bytes)
    {
        std::string path = Write("damaged.wad", bytes);
        QvWadFileStorage wad;
        int32_t result;
        wad.Open(&result, path.c_str());
        if (result != 0) {
            EXPECT_FALSE(wad.IsOpen());
            return result;
        }
        QvFindData record;
        for (wad.FindFirst(&result, "*", &record); result == 0; wad.FindNext(&result, &record)) {
            QvDiscFile file;
            int32_t opened;
            wad.OpenFile(&opened, &file, record.path, kModeRead, 0);
            if (opened == 0)
                ReadAll(file);
            else
                EXPECT_EQ(file.GetStream(), nullptr);
        }
        return 0;
    }
};

TEST_F(DamagedWadTest, EveryTruncationGivesAResult)
{
    for (uint32_t version : {0u, 2u}) {
        std::vector<uint8_t> whole = StandardWriter(version).Build();
        for (size_t cut = 0; cut < whole.size(); cut += (cut < 600 ? 1 : 97)) {
            std::vector<uint8_t> part(whole.begin(), whole.begin() + ptrdiff_t(cut));
            int32_t result = OpenAndReadAll(part);
            // Every member's data range now runs past the end or the
            // directory is short: nothing this short opens.
            EXPECT_EQ(result, -1) << "version " << version << " cut at " << cut;
        }
    }
}

TEST_F(DamagedWadTest, FieldsBeyondTheFileAreRefused)
{
    struct Case {
        const char* what;
        uint32_t version;
        size_t offset;
        uint32_t value;
    };
    const size_t e0 = 88; // first directory entry
    const Case cases[] = {
        {"version 3", 2, 4, 3},
        {"entry count x 40 past the end", 2, 72, 0x10000000},
        {"entry count that wraps", 2, 72, 0xFFFFFFFF},
        {"names block past the end", 2, 76, 0x7FFFFFF0},
        {"names block size past the end", 2, 80, 0xFFFFFFF0},
        {"name length that wraps", 2, e0 + 8, 0xFFFFFFFF},
        {"name length that wraps, version 0", 0, e0 + 8, 0xFFFFFFFF},
        {"name length 0", 1, e0 + 8, 0},
        {"name outside the names block", 2, e0 + 4, 3},
        {"name past the end, version 1", 1, e0 + 4, 0xFFFFFFF0},
        {"unterminated name", 2, e0 + 8, 3},
        {"data past the end", 2, e0 + 12, 0x7FFFFF00},
        {"stored size past the end", 2, e0 + 16, 0xFFFFFFFF},
        {"decoded size no container can hold", 2, e0 + 40 + 24, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = StandardWriter(c.version).Build();
        PatchU32(bytes, c.offset, c.value);
        EXPECT_EQ(OpenAndReadAll(bytes), -1) << c.what;
    }
    std::vector<uint8_t> magic = StandardWriter(2).Build();
    magic[0] = 'M';
    EXPECT_EQ(OpenAndReadAll(magic), -1);
}

TEST_F(DamagedWadTest, DamagedCompressedMembersFailToOpen)
{
    // imp.vmf (entry 1) is LZ, dragon.vmf (entry 2) is BILZ.
    std::vector<uint8_t> good = StandardWriter(2).Build();
    auto entryField = [&](int entry, int field) {
        size_t at = 88 + 40 * size_t(entry) + size_t(field);
        return uint32_t(good[at] | good[at + 1] << 8 | good[at + 2] << 16 | uint32_t(good[at + 3]) << 24);
    };
    struct Case {
        const char* what;
        const char* member;
        int entry;
        int field;     // -1: damage a data byte at this offset into the member
        uint32_t value;
    };
    const Case cases[] = {
        {"LZ decoded size one short", "models\\imp.vmf", 1, 24, entryField(1, 24) - 1},
        {"LZ decoded size one long", "models\\imp.vmf", 1, 24, entryField(1, 24) + 1},
        {"BILZ decoded size one short", "models\\big\\dragon.vmf", 2, 24, entryField(2, 24) - 1},
        {"BILZ stream damaged", "models\\big\\dragon.vmf", 2, -1, 40},
        {"BILZ magic damaged", "models\\big\\dragon.vmf", 2, -1, 0},
        {"LZ container cut short", "models\\imp.vmf", 1, 16, 20},
        {"BILZ container cut short", "models\\big\\dragon.vmf", 2, 16, 100},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.field >= 0)
            PatchU32(bytes, 88 + 40 * size_t(c.entry) + size_t(c.field), c.value);
        else
            bytes[entryField(c.entry, 12) + c.value] ^= 0x5A;
        std::string path = Write("member.wad", bytes);
        QvWadFileStorage wad;
        int32_t result;
        ASSERT_EQ(wad.Open(&result, path.c_str()), 0) << c.what;
        QvDiscFile file;
        EXPECT_EQ(wad.OpenFile(&result, &file, c.member, kModeRead, 0), -1) << c.what;
        EXPECT_EQ(file.GetStream(), nullptr) << c.what;
        // The other members are untouched.
        ASSERT_EQ(wad.OpenFile(&result, &file, "readme", kModeRead, 0), 0);
        EXPECT_EQ(ReadAll(file), StandardMembers()[3].bytes);
    }
}

} // namespace

#include "fixtures/WadCorpus.h"

namespace {

// The fuzz seeds: the good ones open and read, the damaged ones are refused.
TEST_F(WadTest, FuzzSeedsBehave)
{
    for (const auto& [name, bytes] : fixtures::MakeWadSeeds()) {
        std::string path = Write(name + ".wad", bytes);
        QvWadFileStorage wad;
        int32_t result;
        wad.Open(&result, path.c_str());
        bool damaged = name == "wrapped-name" || name == "truncated";
        EXPECT_EQ(result, damaged ? -1 : 0) << name;
        if (name[0] == 'v') {
            QvDiscFile file;
            ASSERT_EQ(wad.OpenFile(&result, &file, "textures\\wall.tqi", kModeRead, 0), 0) << name;
            EXPECT_EQ(file.GetSize(), 51);
        }
    }
}

} // namespace

#include <thread>

namespace {

// Members of one archive share its file; each keeps its own position, also
// when read on two threads at once.
TEST_F(WadTest, MembersReadOnTwoThreads)
{
    std::string path = Write("threads.wad", StandardWriter(2).Build());
    QvWadFileStorage wad;
    int32_t result;
    ASSERT_EQ(wad.Open(&result, path.c_str()), 0);
    QvDiscFile a, b;
    ASSERT_EQ(wad.OpenFile(&result, &a, "models\\ogre.vmf", kModeRead, 0), 0);
    ASSERT_EQ(wad.OpenFile(&result, &b, "textures\\floor.tqi", kModeRead, 0), 0);
    // floor.tqi is an LZ member (decoded into memory); read a plain one on the
    // second thread as well so both go to the shared file.
    QvDiscFile c;
    ASSERT_EQ(wad.OpenFile(&result, &c, "readme", kModeRead, 0), 0);
    bool okA = true, okC = true;
    auto reader = [](QvDiscFile* file, const std::vector<uint8_t>* expected, bool* ok) {
        std::vector<uint8_t> got(expected->size());
        for (int round = 0; round < 200 && *ok; ++round) {
            file->Seek(0, 0);
            for (size_t at = 0; at < got.size(); at += 3) {
                int32_t n = int32_t(std::min<size_t>(3, got.size() - at));
                if (file->Read(got.data() + at, n) != n)
                    *ok = false;
            }
            *ok = *ok && got == *expected;
        }
    };
    std::vector<uint8_t> ogre = StandardMembers()[0].bytes;
    std::vector<uint8_t> readme = StandardMembers()[3].bytes;
    std::thread one(reader, &a, &ogre, &okA);
    std::thread two(reader, &c, &readme, &okC);
    one.join();
    two.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okC);
    EXPECT_EQ(ReadAll(b), StandardMembers()[5].bytes);
}

} // namespace
