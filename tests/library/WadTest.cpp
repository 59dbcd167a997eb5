/*
 * Exercises the reader for WAD archives by building small ones in memory, writing them to a
 * temporary folder and opening them again. One standard set of members, stored plain or in either
 * of two compressed forms, feeds many of the tests, and its order matters because tests refer to
 * members and archive entries by index. A list-and-read walk turns an opened archive into a map
 * from path to bytes, which is compared with the expected contents. Further tests patch or cut the
 * built bytes and check what is refused, what is left out and what still reads whole. The last
 * ones cover the fuzz seeds and reading on two threads.
 */
#include "library/WadFileStorage.h"

#include "library/DiscFileStorage.h"
#include "library/FileManager.h"

#include "FileTestSupport.h"
#include "fixtures/LogCapture.h"
#include "fixtures/TempDir.h"
#include "fixtures/WadWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using filetest::Pattern;

// Call this on a freshly opened file, since the buffer is sized for the whole file. The outcome of
// the read is not reported: the buffer starts as zeros, so a short read shows up as a mismatch
// when the caller compares the bytes.
std::vector<uint8_t> ReadAll(QvDiscFile& file)
{
    // A negative size is clamped to 0 and gives an empty vector instead of a huge allocation.
    std::vector<uint8_t> out(size_t(std::max(file.GetSize(), 0)));
    int32_t exact = 0;
    if (!out.empty())
        FileReadExact(&exact, &file, out.data(), int32_t(out.size()));
    return out;
}

// Overwrites four bytes in little-endian order, so 0x10000000 becomes 00 00 00 10. The caller must
// keep offset + 4 within the vector, as nothing here checks it.
void PatchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * i));
}

// The members of the standard test archive, by the path that finds them.
struct Member {
    std::string path;
    std::vector<uint8_t> bytes;
    // Selects the writer call in StandardWriter, and with it how the bytes are stored. The bytes
    // field always holds the decoded contents.
    int kind; // 0 plain, 1 LZ, 2 BILZ
};

// The position in this list is also the entry number in the built archive. Tests use both: index 0
// is ogre.vmf, 1 imp.vmf, 2 dragon.vmf, 3 readme and 5 floor.tqi. Reordering or inserting members
// breaks those tests as well as the expected listing orders.
std::vector<Member> StandardMembers()
{
    // The phrase has 28 characters, so the text is 8400 highly repetitive bytes, which suits the
    // compressed members.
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

// Returns the writer, not the bytes, so that the caller decides when to call Build. Entries are
// added in the order of StandardMembers.
fixtures::WadWriter StandardWriter(uint32_t version)
{
    fixtures::WadWriter writer(version);
    for (const Member& m : StandardMembers()) {
        // Store names in mixed spelling; the reader normalises them.
        std::string stored = m.path;
        for (char& c : stored)
            if (c == '\\')
                c = '/';
        // For example, models\ogre.vmf is stored as Models/ogre.vmf, so a lookup by the member's
        // own path succeeds only if the reader folds both case and separators.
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

// Gives the tests a temporary folder and a way to put archive bytes into it. Archives go through a
// real file because Open takes a path.
class WadTest : public ::testing::Test {
protected:
    fixtures::TempDir dir;

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // A failed write is recorded but does not stop the test, and the path is returned either
        // way.
        EXPECT_TRUE(fixtures::WriteFileBytes(dir.File(name), bytes.data(), bytes.size()));
        return dir.File(name);
    }
};

TEST(WadHash, SignedBytesInGroupsUnsignedInTheTail)
{
    // Letters are hashed as upper case, and the four bytes of a group weigh 1, 2, 4 and 8: 65 +
    // 132 + 268 + 544 = 1009. A fifth byte falls in the tail, where it is added with weight 1.
    EXPECT_EQ(WadNameHash("abcd", 4), 65u + 2 * 66 + 4 * 67 + 8 * 68);
    EXPECT_EQ(WadNameHash("abcde", 5), 1009u + 69);
    // The literal is split because b, c and d are hex digits and would otherwise be read as part
    // of the \x80 escape. Inside a group the byte 0x80 counts as -128, while in the tail two lines
    // below it counts as +128.
    EXPECT_EQ(WadNameHash("\x80" "bcd", 4), uint32_t(-128 + 2 * 66 + 4 * 67 + 8 * 68));
    EXPECT_EQ(WadNameHash("abcd\x80", 5), 1009u + 128);
    // Each byte is -1 here, so the sum is -(1 + 2 + 4 + 8) = -15, wrapped to unsigned.
    EXPECT_EQ(WadNameHash("\xff\xff\xff\xff", 4), uint32_t(-15));
    // The reader's hash and the writer's must agree across case and separator, or names stored by
    // the writer would not be found by their hash.
    EXPECT_EQ(WadNameHash("models\\ogre.vmf", 15), fixtures::WadHash("Models/Ogre.VMF"));
}

TEST(WadWildcard, CompileAndMatch)
{
    QvCharStringList list;
    int32_t result;
    // The list is split into literal pieces and wildcards. After the inner star the question mark
    // disappears and the literal is joined to the star, whereas after a leading star, as in the
    // next pattern, the question mark stays with the literal.
    CompileWildcard(&result, list, "a?*?c");
    EXPECT_EQ(list, (QvCharStringList{"a", "?", "*c"}));
    CompileWildcard(&result, list, "*?c");
    EXPECT_EQ(list, (QvCharStringList{"*", "?c"}));
    // The list still holds the pieces of the previous pattern, so this also shows that compiling
    // starts by discarding them.
    CompileWildcard(&result, list, "");
    EXPECT_TRUE(list.empty());

    struct Case {
        const char* pattern;
        const char* name;
        int match;
    };
    // Text after a star may be found anywhere and the rest of the name is then ignored, so *.vmf
    // accepts a.vmf.old. Without a star the name must end where the pattern does, so ogre.vmf
    // rejects ogre.vmfx. A question mark needs one character to stand for, and an empty pattern
    // matches every name tried here.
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
    // The same members are written in each format version, so a difference in the results points
    // at the reading of that version's directory.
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
            // The reported path is the normalised one, lower case with backslashes, and not the
            // spelling that was stored.
            EXPECT_STREQ(record.path, m.path.c_str());

            QvDiscFile file;
            ASSERT_EQ(wad.OpenFile(&result, &file, m.path.c_str(), kModeRead, 0), 0);
            EXPECT_EQ(file.GetSize(), int32_t(m.bytes.size()));
            EXPECT_EQ(ReadAll(file), m.bytes);
            char c;
            EXPECT_EQ(file.Write(&c, 1), 0);

            // The same member through a wildcard of its own name.
            std::string wild = m.path;
            // For example, readme becomes readm?. No two standard members of one folder differ
            // only in their last character, so the wildcard can find just the one member.
            wild[wild.size() - 1] = '?';
            QvDiscFile again;
            ASSERT_EQ(wad.OpenFile(&result, &again, wild.c_str(), kModeRead, 0), 0);
            EXPECT_EQ(ReadAll(again), m.bytes);
        }
        // Member seeks stay inside the member for every kind.
        QvDiscFile file;
        ASSERT_EQ(wad.OpenFile(&result, &file, "models\\big\\dragon.vmf", kModeRead, 0), 0);
        // The member has 40000 bytes, so ten before its end is 39990. Going back 40000 from there
        // would land at -10, before the member's start; that seek returns -1 and leaves the
        // position unchanged.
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
    // Differs from the first search in case and separators, and has an extra separator at both
    // ends. The two must still give the same path.
    ASSERT_EQ(wad.FindFirst(&result, "/Models/Ogre.VMF/", &b), 0);
    EXPECT_STREQ(a.path, b.path);
    EXPECT_STREQ(a.NamePart(), "ogre.vmf");

    // A subfolder is listed before the members of its folder; *.* also
    // lists names without a dot.
    std::vector<std::string> listed;
    // FindFirst and FindNext both report through result, which is 0 as long as record data was
    // found, so it serves as the loop condition. The slash is added here to mark folders, whose
    // attributes are 16.
    for (wad.FindFirst(&result, "models\\*.*", &a); result == 0; wad.FindNext(&result, &a))
        listed.push_back(std::string(a.path) + (a.attributes == 16 ? "/" : ""));
    EXPECT_EQ(listed, (std::vector<std::string>{"models\\big/", "models\\ogre.vmf", "models\\imp.vmf"}));
    listed.clear();
    for (wad.FindFirst(&result, "*.*", &a); result == 0; wad.FindNext(&result, &a))
        listed.push_back(a.path);
    // Folders come newest first, so textures precedes models although models was added earlier.
    // The plain members that follow keep their order in the archive.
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
    // Members are added through their raw specification here, because the helper calls do not let
    // the test choose flags and sizes that disagree.
    fixtures::WadWriter writer(1);
    fixtures::WadMemberSpec plain;
    plain.name = "plain.bin";
    plain.stored = Pattern(10);
    plain.decodedSize = 1000; // flags 0: the stored size is listed
    writer.Add(plain);
    fixtures::WadMemberSpec locked;
    locked.name = "locked.bin";
    locked.stored = Pattern(10);
    // With this flag set the member stays in the directory but cannot be opened, as the OpenFile
    // call below expects.
    locked.flags = 1;
    locked.decodedSize = 10;
    writer.Add(locked);
    // Both names normalise to twice.bin. Their sizes differ, 5 and 6 bytes, so that the test can
    // tell which entry was opened.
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
    // With the member closed, the null stream checked after the next three opens shows that none
    // of those failures attached anything.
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
    // The part after the star names a folder inside the archive, which becomes the root of the
    // mount. It is folded like other names, so Models finds models.
    ASSERT_EQ(wad.Open(&result, (path + "*/Models").c_str(), kFileMultimedia), 0);
    QvFindData record;
    ASSERT_EQ(wad.FindFirst(&result, "ogre.vmf", &record), 0);
    // Paths are reported relative to the mounted folder, without the models prefix.
    EXPECT_STREQ(record.path, "ogre.vmf");
    ASSERT_EQ(wad.FindFirst(&result, "big\\dragon.vmf", &record), 0);
    EXPECT_STREQ(record.path, "big\\dragon.vmf");
    // readme lies in the archive's own root, above the mounted folder, and so cannot be reached.
    EXPECT_EQ(wad.FindFirst(&result, "readme", &record), -1);
    QvDiscFile file;
    ASSERT_EQ(wad.OpenFile(&result, &file, "big\\dragon.vmf", kModeRead, 0), 0);
    EXPECT_EQ(ReadAll(file), StandardMembers()[2].bytes);

    QvWadFileStorage nowhere;
    // A mount folder that does not exist makes the open itself fail, rather than giving an archive
    // that finds nothing.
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
        // A plain member is used on purpose: its bytes come from the archive's file, so reading it
        // after wad is destroyed needs the open member to keep that file available by itself.
        ASSERT_EQ(wad.OpenFile(&result, &file, "models\\ogre.vmf", kModeRead, 0), 0);
    }
    EXPECT_EQ(ReadAll(file), StandardMembers()[0].bytes);
}

TEST_F(WadTest, ManagerSearchesTheLatestMountFirst)
{
    std::string path = Write("e.wad", StandardWriter(2).Build());
    // Uses other contents and another size than the archive's ogre.vmf, so the bytes loaded show
    // which mount answered.
    std::vector<uint8_t> loose = Pattern(99, 77);
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("loose/models/ogre.vmf"), loose.data(), loose.size()));
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("loose/extra.txt"), "extra", 5));
    QvWadFileStorage wad;
    QvDiscFileStorage folder;
    int32_t result;
    ASSERT_EQ(wad.Open(&result, path.c_str()), 0);
    ASSERT_EQ(folder.Open(&result, dir.File("loose").c_str()), 0);

    // Both orders are tried so that the result must follow from the mount order and not from the
    // kind of storage.
    for (bool folderInFront : {true, false}) {
        SCOPED_TRACE(folderInFront);
        // A new manager for each round starts without mounts. The two storages are declared before
        // it and stay open across both rounds.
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
            // For example, readme is opened as readm*. When the folder is in front it holds no
            // match, so the search must carry on to the archive for wildcard names too.
            std::string wild = m.path.substr(0, m.path.size() - 1) + "*";
            ASSERT_EQ(manager.OpenFile(&result, &file, wild.c_str()), 0) << wild;
            EXPECT_EQ(ReadAll(file), m.bytes);
        }
        ASSERT_EQ(manager.LoadFile(&result, &buffer, "extra.txt"), 0);
        EXPECT_EQ(buffer.size, 5);
        // A name that no mount holds gives -1 after both have been searched.
        EXPECT_EQ(manager.LoadFile(&result, &buffer, "absent"), -1);
    }
}

// ---- list-and-read --------------------------------------------------------

// What a list-and-read loop gets from an archive: it lists each folder and
// opens every member the listing names while the listing runs, walking into
// every folder listed. Member path -> bytes; members whose open failed are
// in failed.
struct WalkResult {
    std::map<std::string, std::vector<uint8_t>> read;
    // Entries land here when a listing names them but OpenFile refuses their path. A path can
    // appear more than once, as it is a plain list.
    std::vector<std::string> failed;
    // Holds the folders in the order the walk met them, so it also records the listing order.
    std::vector<std::string> folders;
};

// Walks the archive with a stack of folder prefixes instead of recursion. The root is the empty
// prefix, and each other prefix ends in a backslash so that appending a star lists that folder. In
// the standard archive the root yields textures and then models; models is popped first and yields
// models\big, so folders reads textures, models, models\big. The archive must already be open.
WalkResult ListAndRead(QvWadFileStorage& wad)
{
    WalkResult walk;
    std::vector<std::string> pending = {""};
    while (!pending.empty()) {
        // This must be a copy, because pop_back destroys the string that a reference would point
        // to.
        const std::string folder = pending.back();
        pending.pop_back();
        QvFindData record;
        int32_t result;
        for (wad.FindFirst(&result, (folder + "*").c_str(), &record); result == 0; wad.FindNext(&result, &record)) {
            if (record.attributes == kAttributeDirectory) {
                walk.folders.push_back(record.path);
                pending.push_back(std::string(record.path) + "\\");
                continue;
            }
            QvDiscFile file;
            // The open needs its own result variable: writing to result would change the condition
            // that drives the listing.
            int32_t opened;
            if (wad.OpenFile(&opened, &file, record.path, kModeRead, 0) == 0) {
                // A second entry of one path opens the first (as exact
                // lookups do), whose size may differ from its listing.
                if (walk.read.count(record.path))
                    continue;
                // EXPECT is used because the ASSERT macros return from the function without a
                // value, which does not compile in one that returns a WalkResult.
                EXPECT_EQ(file.GetSize(), int32_t(record.size)) << record.path;
                walk.read[record.path] = ReadAll(file);
            } else {
                EXPECT_EQ(file.GetStream(), nullptr);
                walk.failed.push_back(record.path);
            }
        }
    }
    return walk;
}

// Being a map, the result is ordered by path, so comparing it with a walk does not depend on the
// listing order.
std::map<std::string, std::vector<uint8_t>> StandardContents()
{
    std::map<std::string, std::vector<uint8_t>> contents;
    for (const Member& m : StandardMembers())
        contents[m.path] = m.bytes;
    return contents;
}

TEST_F(WadTest, AListAndReadLoopReadsEveryMember)
{
    for (uint32_t version : {0u, 1u, 2u}) {
        SCOPED_TRACE(version);
        std::string path = Write("walk.wad", StandardWriter(version).Build());
        QvWadFileStorage wad;
        int32_t result;
        ASSERT_EQ(wad.Open(&result, path.c_str()), 0);
        WalkResult walk = ListAndRead(wad);
        EXPECT_EQ(walk.read, StandardContents());
        EXPECT_TRUE(walk.failed.empty());
        EXPECT_EQ(walk.folders, (std::vector<std::string>{"textures", "models", "models\\big"}));
    }
}

TEST_F(WadTest, OpeningAMemberLeavesTheListingWhereItWas)
{
    std::string path = Write("listing.wad", StandardWriter(2).Build());
    QvWadFileStorage wad;
    int32_t result;
    ASSERT_EQ(wad.Open(&result, path.c_str()), 0);
    std::vector<std::string> listed;
    QvFindData record;
    // The position of the listing is kept in wad, the same object that serves the opens in the
    // loop body. If an open moved it, the loop would skip, repeat or end early, and the list
    // compared at the end would differ.
    for (wad.FindFirst(&result, "models\\*", &record); result == 0; wad.FindNext(&result, &record)) {
        listed.push_back(record.path);
        // Opens of other members, by exact and by wildcard name, and one
        // that finds nothing.
        QvDiscFile a, b, c;
        int32_t opened;
        EXPECT_EQ(wad.OpenFile(&opened, &a, "textures\\floor.tqi", kModeRead, 0), 0);
        // A wildcard open has to search the root for a match, which makes it the likeliest to
        // disturb the listing of models.
        EXPECT_EQ(wad.OpenFile(&opened, &b, "readm?", kModeRead, 0), 0);
        EXPECT_EQ(wad.OpenFile(&opened, &c, "nothing", kModeRead, 0), -1);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"models\\big", "models\\ogre.vmf", "models\\imp.vmf"}));
}

// Names as archives in use store them in version 2: the length field 0, a
// length shorter than the name, one that wraps; folder entries (a path
// ending in a separator); a name of 300 characters.
TEST_F(WadTest, VersionTwoNamesAreReadToTheirZero)
{
    // 5 + 287 + 8 characters make 300. The middle part becomes a folder whose name alone has 287
    // characters.
    const std::string longName = "long/" + std::string(287, 'x') + "/end.bin"; // 300 characters
    ASSERT_EQ(longName.size(), 300u);
    struct Spec {
        std::string stored;
        uint32_t length;
        std::vector<uint8_t> bytes;
    };
    // The length is what goes into the directory, whatever the name's real length: 3 for a name of
    // 14 characters, 260 for one of 300. Only the 9 of Graphics/ is exact.
    const std::vector<Spec> specs = {
        {"Models/Ogre.vmf", 0, Pattern(100, 1)},
        {"models/imp.vmf", 3, Pattern(50, 2)},
        {"readme.txt", 0xFFFFFFFF, Pattern(7, 3)},
        {"Graphics/", 9, {}},
        {"graphics/icons/", 0, {}},
        {longName, 260, Pattern(300, 4)},
    };
    fixtures::WadWriter writer(2);
    for (const Spec& spec : specs) {
        fixtures::WadMemberSpec m;
        m.name = spec.stored;
        m.stored = spec.bytes;
        // Without this switch the length chosen in the specification would not be the one under
        // test.
        m.overrideNameLength = true;
        m.nameLength = spec.length;
        writer.Add(m);
    }
    // The capture must exist before Open, since that is where complaints about unreadable entries
    // would be logged.
    fixtures::LogCapture log;
    std::string path = Write("names.wad", writer.Build());
    QvWadFileStorage wad;
    int32_t result;
    ASSERT_EQ(wad.Open(&result, path.c_str()), 0);
    EXPECT_EQ(log.Messages(), ""); // nothing was left out

    std::string listedLong = longName;
    // Only the separators need changing, as the name is already in lower case.
    for (char& c : listedLong)
        if (c == '/')
            c = '\\';
    WalkResult walk = ListAndRead(wad);
    const std::map<std::string, std::vector<uint8_t>> expected = {{"models\\ogre.vmf", specs[0].bytes},
                                                                  {"models\\imp.vmf", specs[1].bytes},
                                                                  {"readme.txt", specs[2].bytes},
                                                                  {listedLong, specs[5].bytes}};
    EXPECT_EQ(walk.read, expected);
    // A folder entry lists its folder, and in it a member of empty name that
    // no name opens (its path names the folder).
    std::vector<std::string> failed = walk.failed;
    // The order in which the walk reaches the two folders is not what is tested here.
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<std::string>{"graphics\\", "graphics\\icons\\"}));
    QvFindData record;
    ASSERT_EQ(wad.FindFirst(&result, "graphics", &record), 0);
    EXPECT_EQ(record.attributes, uint32_t(kAttributeDirectory));
    // The folder has no subfolders, so the first thing listed is the member with the empty name
    // that its own folder entry produced.
    ASSERT_EQ(wad.FindFirst(&result, "graphics\\icons\\*", &record), 0);
    EXPECT_EQ(record.attributes, kWadMemberAttributes);
    EXPECT_STREQ(record.NamePart(), "");
    // The long name opens by its own name too.
    QvDiscFile file;
    ASSERT_EQ(wad.OpenFile(&result, &file, longName.c_str(), kModeRead, 0), 0);
    EXPECT_EQ(ReadAll(file), specs[5].bytes);
}

TEST_F(WadTest, VersionZeroAndOneNamesEndAtTheirZeroWithinTheirLength)
{
    for (uint32_t version : {0u, 1u}) {
        SCOPED_TRACE(version);
        struct Spec {
            const char* name;
            uint32_t length;
        };
        // A length beyond the name (even beyond the file) only bounds the
        // read; one that stops before the name's zero leaves the entry out.
        const Spec specs[] = {
            {"a/first.bin", 11}, {"second.bin", 500}, {"third.bin", 0xFFFFFFF0},
            {"fourth.bin", 4},   {"fifth.bin", 0},    {"sixth.bin", 9},
        };
        fixtures::WadWriter writer(version);
        for (const Spec& spec : specs) {
            fixtures::WadMemberSpec m;
            m.name = spec.name;
            m.stored = Pattern(20, 9);
            m.overrideNameLength = true;
            m.nameLength = spec.length;
            writer.Add(m);
        }
        fixtures::LogCapture log;
        std::string path = Write("old.wad", writer.Build());
        QvWadFileStorage wad;
        int32_t result;
        ASSERT_EQ(wad.Open(&result, path.c_str()), 0);
        WalkResult walk = ListAndRead(wad);
        std::vector<std::string> read;
        for (const auto& entry : walk.read)
            read.push_back(entry.first);
        // The names come out of a map, so they are sorted. The log carries one line for both
        // missing entries: it gives the count and the reason for the first, fourth.bin, which is
        // entry 3 counting from 0.
        EXPECT_EQ(read, (std::vector<std::string>{"a\\first.bin", "second.bin", "sixth.bin", "third.bin"}));
        EXPECT_EQ(log.CountLines("2 of its entries cannot be read and are left out (entry 3: its name has no zero "
                                 "within its length)"),
                  1)
            << log.Messages();
    }
}

TEST_F(WadTest, EightyThousandMembersEachInItsOwnFolderOpenAndRead)
{
    // Folders are found by name, not by walking their siblings, so this
    // opens in time proportional to the count (the walk took seconds).
    const int count = 80000;
    fixtures::WadWriter writer(2);
    // The three bytes spell the member's number, which identifies it; two would not be enough, as
    // 80000 is above 65535.
    for (int i = 0; i < count; ++i)
        writer.AddPlain("f" + std::to_string(i) + "/m.bin", {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)});
    std::string path = Write("many.wad", writer.Build());
    QvWadFileStorage wad;
    int32_t result;
    ASSERT_EQ(wad.Open(&result, path.c_str()), 0);
    // Steps of 997 open 81 members spread over the whole range, from 0 to 79760. The walk below
    // then reads all of them.
    for (int i = 0; i < count; i += 997) {
        QvDiscFile file;
        const std::string name = "F" + std::to_string(i) + "\\M.BIN";
        ASSERT_EQ(wad.OpenFile(&result, &file, name.c_str(), kModeRead, 0), 0) << name;
        EXPECT_EQ(ReadAll(file), (std::vector<uint8_t>{uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)}));
    }
    WalkResult walk = ListAndRead(wad);
    EXPECT_EQ(walk.read.size(), size_t(count));
    // An ASSERT, because front on an empty vector would be undefined behaviour.
    ASSERT_EQ(walk.folders.size(), size_t(count));
    EXPECT_EQ(walk.folders.front(), "f" + std::to_string(count - 1)); // newest first
}

// ---- damaged archives -----------------------------------------------------

class DamagedWadTest : public WadTest {
protected:
    fixtures::LogCapture m_log; // the refusals' lines stay in the test's folder

    // Opens the bytes as an archive; when it opens, the list-and-read loop
    // reads every member (which must not crash). The open's result.
    int32_t OpenAndReadAll(const std::vector<uint8_t>& bytes, WalkResult* walk = nullptr)
    {
        std::string path = Write("damaged.wad", bytes);
        QvWadFileStorage wad;
        int32_t result;
        wad.Open(&result, path.c_str());
        if (result != 0) {
            EXPECT_FALSE(wad.IsOpen());
            return result;
        }
        WalkResult got = ListAndRead(wad);
        if (walk)
            *walk = got;
        return 0;
    }
};

TEST_F(DamagedWadTest, EveryTruncationGivesAResultAndWhatOpensReadsWhole)
{
    const std::map<std::string, std::vector<uint8_t>> whole = StandardContents();
    for (uint32_t version : {0u, 2u}) {
        std::vector<uint8_t> bytes = StandardWriter(version).Build();
        // The header and the seven 40-byte entries take 88 + 280 = 368 bytes, so the first 600
        // cuts try every length of the directory's fixed part. Beyond that, steps of 97 keep the
        // run short. The complete archive is never among the cuts.
        for (size_t cut = 0; cut < bytes.size(); cut += (cut < 600 ? 1 : 97)) {
            SCOPED_TRACE(testing::Message() << "version " << version << " cut at " << cut);
            std::vector<uint8_t> part(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
            WalkResult walk;
            // A refusal is an acceptable outcome for a cut archive; the checks below concern only
            // those that open.
            if (OpenAndReadAll(part, &walk) != 0)
                continue;
            // Members whose data were cut are left out; the others read whole.
            EXPECT_LT(walk.read.size(), whole.size());
            // A path that was never in the archive makes at throw, which fails the test, so
            // invented names are caught along with wrong bytes.
            for (const auto& [name, data] : walk.read)
                EXPECT_EQ(data, whole.at(name)) << name;
            // Cut members must be missing from the listing, not be listed and then fail to open.
            EXPECT_TRUE(walk.failed.empty());
        }
    }
}

TEST_F(DamagedWadTest, AnArchiveWhoseDirectoryLiesOutsideTheFileIsRefused)
{
    struct Case {
        const char* what;
        uint32_t version;
        // This is a byte offset into the header, which ends at 88 where the entries begin.
        size_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {"version 3", 2, 4, 3},
        {"entry count x 40 past the end", 2, 72, 0x10000000},
        {"entry count that wraps", 2, 72, 0xFFFFFFFF},
        {"names block past the end", 2, 76, 0x7FFFFFF0},
        {"names block size past the end", 2, 80, 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = StandardWriter(c.version).Build();
        PatchU32(bytes, c.offset, c.value);
        // A capture for each case, so that exactly one line is expected from each refusal.
        fixtures::LogCapture log;
        EXPECT_EQ(OpenAndReadAll(bytes), -1) << c.what;
        EXPECT_EQ(log.CountLines("WAD: "), 1) << c.what;
    }
    std::vector<uint8_t> magic = StandardWriter(2).Build();
    // Changes the first byte of the file, which is enough for the archive to be refused.
    magic[0] = 'M';
    EXPECT_EQ(OpenAndReadAll(magic), -1);
}

TEST_F(DamagedWadTest, AnEntryThatCannotBeReadIsLeftOutWithOneLine)
{
    struct Case {
        const char* what;
        uint32_t version;
        int entry;       // StandardMembers index
        // The cases use 4 for the name's offset, 8 for its length, 12 for the data's offset, 16
        // for the stored size and 24 for the decoded size.
        int field;       // byte offset in its 40-byte entry
        uint32_t value;
        const char* why; // "" when the entry still reads
    };
    const Case cases[] = {
        {"name outside the names block", 2, 0, 4, 3, "its name lies outside the names block"},
        {"name past the names block", 2, 3, 4, 0x7FFFFFF0, "its name lies outside the names block"},
        {"name past the end, version 1", 1, 3, 4, 0xFFFFFFF0, "its name lies outside the file"},
        {"name length 0, version 1", 1, 3, 8, 0, "its name has no zero within its length"},
        {"data past the end", 2, 0, 12, 0x7FFFFF00, "its data lie outside the file"},
        {"stored size past the end", 2, 3, 16, 0xFFFFFFFF, "its data lie outside the file"},
        {"decoded size no container can hold", 2, 1, 24, 0x7FFFFFFF, "its decoded size is more than its stored bytes can hold"},
        // Lengths are no reason to leave a name out in version 2, and only a
        // bound in version 0.
        {"name length that wraps", 2, 0, 8, 0xFFFFFFFF, ""},
        {"name length short of the name", 2, 0, 8, 3, ""},
        {"name length that wraps, version 0", 0, 0, 8, 0xFFFFFFFF, ""},
    };
    const std::vector<Member> members = StandardMembers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = StandardWriter(c.version).Build();
        // Entries start at byte 88 and take 40 bytes each, so field 16 of entry 3 is at 88 + 120 +
        // 16 = 224.
        PatchU32(bytes, 88 + 40 * size_t(c.entry) + size_t(c.field), c.value);
        fixtures::LogCapture log;
        WalkResult walk;
        // One bad entry must not stop the archive from opening, unlike damage to the header.
        ASSERT_EQ(OpenAndReadAll(bytes, &walk), 0);
        std::map<std::string, std::vector<uint8_t>> expected = StandardContents();
        // An empty reason means the odd value is harmless: nothing may be logged, and the contents
        // must be complete.
        if (*c.why) {
            expected.erase(members[size_t(c.entry)].path);
            EXPECT_EQ(log.CountLines("1 of its entries cannot be read and are left out (entry " +
                                     std::to_string(c.entry) + ": " + c.why),
                      1)
                << log.Messages();
        } else {
            EXPECT_EQ(log.Messages(), "");
        }
        EXPECT_EQ(walk.read, expected);
    }
}

TEST_F(DamagedWadTest, DamagedCompressedMembersFailToOpen)
{
    // imp.vmf (entry 1) is LZ, dragon.vmf (entry 2) is BILZ.
    std::vector<uint8_t> good = StandardWriter(2).Build();
    // Reads a field from the undamaged bytes, lowest byte first. The top byte is cast before its
    // shift because it would otherwise be an int, where a shift by 24 can reach the sign bit.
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
    // imp.vmf decodes to 8400 bytes, so its two wrong sizes are 8399 and 8401. Being off by one in
    // either direction must be noticed.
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
        // Each case starts again from the good bytes, so damage does not add up.
        std::vector<uint8_t> bytes = good;
        // A stream case finds the member's data through field 12 and flips bits there. The mask is
        // not zero, so the byte is sure to change.
        if (c.field >= 0)
            PatchU32(bytes, 88 + 40 * size_t(c.entry) + size_t(c.field), c.value);
        else
            bytes[entryField(c.entry, 12) + c.value] ^= 0x5A;
        std::string path = Write("member.wad", bytes);
        QvWadFileStorage wad;
        int32_t result;
        // Opening the archive does not uncover this kind of damage; it appears only when the
        // member itself is opened.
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

// The fuzz seeds open, and the list-and-read loop reads every member their
// directories can give: all of them, but the cut ones of "truncated".
TEST_F(WadTest, FuzzSeedsBehave)
{
    for (const auto& [name, bytes] : fixtures::MakeWadSeeds()) {
        SCOPED_TRACE(name);
        std::string path = Write(name + ".wad", bytes);
        QvWadFileStorage wad;
        int32_t result;
        ASSERT_EQ(wad.Open(&result, path.c_str()), 0);
        WalkResult walk = ListAndRead(wad);
        // These seeds, whose names start with v, and the one with a wrapped name length lose
        // nothing: all four members must be read.
        if (name[0] == 'v' || name == "wrapped-name") {
            EXPECT_EQ(walk.read.size(), 4u);
            // An ASSERT, because at in the next line would throw if the member were missing.
            ASSERT_EQ(walk.read.count("textures\\wall.tqi"), 1u);
            EXPECT_EQ(walk.read.at("textures\\wall.tqi").size(), 51u);
        } else if (name == "truncated") {
            // The last 20 bytes held the tail of wall.tqi; readme's empty
            // data now start past the end.
            EXPECT_EQ(walk.read.size(), 2u);
            EXPECT_EQ(walk.read.count("textures\\wall.tqi"), 0u);
        } else if (name == "names") {
            EXPECT_EQ(walk.read.size(), 4u);
        } else if (name == "folders") {
            EXPECT_EQ(walk.read.size(), 12u);
            EXPECT_EQ(walk.failed, (std::vector<std::string>{"f1\\"})); // the folder entry's empty name
        } else {
            // For the remaining seeds it is enough that at least one member can be read.
            EXPECT_FALSE(walk.read.empty());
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
    // Each thread writes only its own flag, and the test reads the flags after both joins, so they
    // need no lock.
    bool okA = true, okC = true;
    // Captures nothing and works through pointers, so the files, the expected bytes and the flags
    // must live until the threads are joined.
    auto reader = [](QvDiscFile* file, const std::vector<uint8_t>* expected, bool* ok) {
        std::vector<uint8_t> got(expected->size());
        for (int round = 0; round < 200 && *ok; ++round) {
            file->Seek(0, 0);
            // Reading three bytes at a time gives the threads many chances to interleave: 500
            // reads a round for ogre.vmf, and reads of 3, 3 and 1 bytes for readme. A shared
            // position would mix up the bytes.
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
    // Both joins must come before the checks: they make the flags final, and destroying a thread
    // that is still joinable would end the program.
    one.join();
    two.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okC);
    // The LZ member was open throughout and must still start at its beginning, untouched by the
    // reads of the other two.
    EXPECT_EQ(ReadAll(b), StandardMembers()[5].bytes);
}

} // namespace
