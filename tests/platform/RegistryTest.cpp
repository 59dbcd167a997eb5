/*
 * Exercises a registry of keys and typed values kept in one text file, checking both the results
 * of the calls and the bytes left on disk. The base fixture points the registry at a temporary
 * folder; its tests change the registry through handles or write the file text by hand and see how
 * it is read. The second fixture also collects the lines the registry logs, to show what happens
 * when the file is damaged or must not be replaced. The folder override, the log hook and the
 * collected lines outlast a single test, so the fixtures set and reset them.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/TempDir.h"

using namespace platform;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    // The folder is empty at the start of a test, so nothing carries over from one test to the
    // next. gtest destroys the fixture after TearDown, so the override is gone before m_dir is.
    void SetUp() override { SetRegistryFolderOverride(m_dir.Path()); }
    void TearDown() override { SetRegistryFolderOverride(""); }

    std::string FileText()
    {
        std::string text;
        fixtures::ReadFileBytes(RegistryFilePath(), text);
        return text;
    }
    void WriteFileText(const std::string& text)
    {
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(fixtures::WriteFileBytes(RegistryFilePath(), text.data(), text.size()));
    }
    RegistryHandle Create(RegistryHandle parent, const char* path)
    {
        RegistryHandle h = 0;
        // This has to be EXPECT, because ASSERT needs a function that returns void. If the call
        // fails without setting h, the caller gets 0.
        EXPECT_EQ(RegistryCreate(parent, path, false, &h), kRegistryOk);
        return h;
    }
    std::vector<uint8_t> Query(RegistryHandle key, const char* name, uint32_t& type)
    {
        // The first call passes no buffer and only learns the size; the second passes that size as
        // the room it has. For an empty value data() may be null, and the second call is then just
        // another size query.
        uint32_t size = 0;
        EXPECT_EQ(RegistryQueryValue(key, name, &type, nullptr, &size), kRegistryOk);
        std::vector<uint8_t> data(size);
        EXPECT_EQ(RegistryQueryValue(key, name, &type, data.data(), &size), kRegistryOk);
        return data;
    }

    fixtures::TempDir m_dir;
};

TEST_F(RegistryTest, FolderFollowsEnvironmentWithoutOverride)
{
    SetRegistryFolderOverride("");
    // The environment belongs to the whole process, so both variables are saved and put back at
    // the end. The checks in between are EXPECT because an early return from ASSERT would skip the
    // restore.
    std::string saved = getenv("DEEPS_CONFIG_DIR") ? getenv("DEEPS_CONFIG_DIR") : "";
    setenv("DEEPS_CONFIG_DIR", "/some/where", 1);
    EXPECT_EQ(RegistryFilePath(), "/some/where/registry.txt");
    unsetenv("DEEPS_CONFIG_DIR");
    std::string savedXdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    // DEEPS_CONFIG_DIR names the folder itself, while XDG_CONFIG_HOME names a parent to which
    // deeps/ is added.
    EXPECT_EQ(RegistryFolder(), "/xdg/deeps/");
    unsetenv("XDG_CONFIG_HOME");
    std::string folder = RegistryFolder();
    // With both variables unset the path starts at a home folder that differs between machines, so
    // only its tail is checked.
    EXPECT_NE(folder.find("/.config/deeps/"), std::string::npos) << folder;
    if (!savedXdg.empty())
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    if (!saved.empty())
        setenv("DEEPS_CONFIG_DIR", saved.c_str(), 1);
}

TEST_F(RegistryTest, EmptyRegistryHasOnlyRoots)
{
    RegistryHandle h = 0;
    EXPECT_EQ(RegistryOpen(kRegistryCurrentUser, "software", &h), kRegistryNotFound);
    EXPECT_EQ(h, 0u);
    // A null path opens the root itself, and the handle that comes back is closed like one for a
    // named key.
    EXPECT_EQ(RegistryOpen(kRegistryCurrentUser, nullptr, &h), kRegistryOk);
    EXPECT_EQ(RegistryClose(h), kRegistryOk);
    EXPECT_EQ(RegistryOpen(12345, "x", &h), kRegistryInvalidHandle);
}

// Every type the settings use keeps its type number and exact size through
// the file, and the file reads as text a person can follow.
TEST_F(RegistryTest, ValuesKeepTypeAndSizeThroughTheFile)
{
    RegistryHandle key = Create(kRegistryCurrentUser, "software\\Marlpike Productions Ltd\\Umbrex Deeps II Demo");
    // Numbers are held low byte first: the bytes 4, 0, 0, 0 are the number 4, which the file shows
    // as dword:00000004.
    const uint8_t dword[4] = {4, 0, 0, 0};
    const uint8_t big[4] = {0, 0, 1, 2};
    const uint8_t blob[5] = {0, 0xff, 0x10, 0, 7};
    const char text[] = "Quote\" back\\slash \x01 \xe9";
    const char expand[] = "%HOME%";
    // These two do not fit the plain forms of their types: a dword has four bytes, and quoted text
    // is read back with an ending zero. They must still return as exactly 2 and 3 bytes.
    const uint8_t shortDword[2] = {1, 2};
    const uint8_t textNoZero[3] = {'a', 'b', 'c'};
    // The size counts bytes, so for Text and Expand it includes the ending zero that sizeof sees.
    struct Case {
        const char* name;
        uint32_t type;
        const void* data;
        uint32_t size;
    } cases[] = {
        {"Number", 4, dword, 4},
        {"Big", 5, big, 4},
        {"Blob", 3, blob, 5},
        {"Key Table", 9, blob, 5},
        {"Text", 1, text, sizeof text},
        {"Expand", 2, expand, sizeof expand},
        {"Short", 4, shortDword, 2},
        {"Unterminated", 1, textNoZero, 3},
        {"Empty", 3, nullptr, 0},
    };
    for (const Case& c : cases)
        ASSERT_EQ(RegistrySetValue(key, c.name, c.type, c.data, c.size), kRegistryOk) << c.name;
    // A null name stands for the unnamed value of the key, which the file writes as @. Its 8 bytes
    // are seven letters and the ending zero, and the query with an empty name below reads the same
    // value.
    ASSERT_EQ(RegistrySetValue(key, nullptr, 1, "default", 8), kRegistryOk);
    RegistryClose(key);

    std::string file = FileText();
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix.
    EXPECT_EQ(file.rfind("Deeps Registry 1\n", 0), 0u);
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\software\\Marlpike Productions Ltd\\Umbrex Deeps II Demo]\n"), std::string::npos);
    EXPECT_NE(file.find("\"Number\"=dword:00000004\n"), std::string::npos);
    // The number in brackets is the type, which keeps a type without a word of its own, such as 9,
    // from being lost.
    EXPECT_NE(file.find("\"Key Table\"=hex(9):00,ff,10,00,07\n"), std::string::npos);
    EXPECT_NE(file.find("\"Text\"=\"Quote\\\" back\\\\slash \\x01 \\xe9\"\n"), std::string::npos);
    EXPECT_NE(file.find("\"Expand\"=expand:\"%HOME%\"\n"), std::string::npos);
    EXPECT_NE(file.find("@=\"default\"\n"), std::string::npos);

    // Case-insensitive names on the way back.
    key = 0;
    ASSERT_EQ(RegistryOpen(kRegistryCurrentUser, "SOFTWARE\\marlpike productions ltd\\umbrex deeps ii demo", &key), kRegistryOk);
    for (const Case& c : cases) {
        uint32_t type = 0;
        std::vector<uint8_t> got = Query(key, c.name, type);
        EXPECT_EQ(type, c.type) << c.name;
        ASSERT_EQ(got.size(), c.size) << c.name;
        // For the empty value both pointers may be null, and memcmp must not be given a null
        // pointer even for a length of 0.
        if (c.size) {
            EXPECT_EQ(std::memcmp(got.data(), c.data, c.size), 0) << c.name;
        }
    }
    uint32_t type = 0;
    EXPECT_EQ(Query(key, "number", type).size(), 4u);
    EXPECT_EQ(Query(key, "", type).size(), 8u);
    RegistryClose(key);
}

TEST_F(RegistryTest, QueryReportsRoomAndMissingValues)
{
    RegistryHandle key = Create(kRegistryCurrentUser, "a\\b");
    ASSERT_EQ(RegistrySetValue(key, "v", 3, "12345678", 8), kRegistryOk);
    uint8_t small[4] = {9, 9, 9, 9};
    uint32_t size = sizeof small;
    // The size goes in as the room available, 4, and comes out as the room needed, 8, so a caller
    // can allocate and ask again.
    EXPECT_EQ(RegistryQueryValue(key, "v", nullptr, small, &size), kRegistryMoreData);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(small[0], 9); // nothing copied
    EXPECT_EQ(RegistryQueryValue(key, "w", nullptr, nullptr, &size), kRegistryNotFound);
    // This is one byte over the limit. The temporary string lives until the end of the whole
    // statement, so its data pointer is still valid during the call.
    EXPECT_EQ(RegistrySetValue(key, "big", 3, std::string(kRegistryMaxValueSize + 1, 'x').data(),
                  kRegistryMaxValueSize + 1),
        kRegistryInvalidParameter);
    RegistryClose(key);
}

TEST_F(RegistryTest, KeyNamesAreChecked)
{
    RegistryHandle h = 0;
    // Undoing the C++ escapes leaves two backslashes in a row, which is an empty key name between
    // them. The next line has an empty name in front of its first backslash.
    EXPECT_EQ(RegistryCreate(kRegistryCurrentUser, "a\\\\b", false, &h), kRegistryInvalidParameter);
    EXPECT_EQ(RegistryCreate(kRegistryCurrentUser, "\\a", false, &h), kRegistryInvalidParameter);
    EXPECT_EQ(RegistryCreate(kRegistryCurrentUser, std::string(256, 'k').c_str(), false, &h), kRegistryInvalidParameter);
    EXPECT_EQ(RegistryCreate(kRegistryCurrentUser, "a", true, &h), kRegistryNotSupported);
    // The limit applies to a single key name: 255 characters pass where 256 were refused above.
    EXPECT_EQ(RegistryCreate(kRegistryCurrentUser, std::string(255, 'k').c_str(), false, &h), kRegistryOk);
    RegistryClose(h);
}

TEST_F(RegistryTest, DeletedKeyFailsThroughOpenHandles)
{
    RegistryHandle key = Create(kRegistryLocalMachine, "x\\y");
    ASSERT_EQ(RegistrySetValue(key, "v", 4, "\1\0\0\0", 4), kRegistryOk);
    // Value names ignore case, so deleting V removes v, and the second deletion finds nothing.
    EXPECT_EQ(RegistryDeleteValue(key, "V"), kRegistryOk);
    EXPECT_EQ(RegistryDeleteValue(key, "v"), kRegistryNotFound);
    // Deleting x takes x\y with it, although a handle to the inner key is still open.
    EXPECT_EQ(RegistryDeleteKey(kRegistryLocalMachine, "x"), kRegistryOk);
    uint32_t size = 0;
    EXPECT_EQ(RegistryQueryValue(key, "v", nullptr, nullptr, &size), kRegistryKeyDeleted);
    EXPECT_EQ(RegistrySetValue(key, "v", 4, "\1\0\0\0", 4), kRegistryKeyDeleted);
    // A handle to a deleted key stays a valid handle and still has to be closed. After that it is
    // unknown, so closing it again is an error of a different kind.
    EXPECT_EQ(RegistryClose(key), kRegistryOk);
    EXPECT_EQ(RegistryClose(key), kRegistryInvalidHandle);
}

TEST_F(RegistryTest, BothRootsShareTheFileButNotTheirKeys)
{
    RegistryHandle user = Create(kRegistryCurrentUser, "software\\m");
    RegistryHandle machine = Create(kRegistryLocalMachine, "software\\m");
    RegistrySetValue(user, "v", 4, "\1\0\0\0", 4);
    RegistrySetValue(machine, "v", 4, "\2\0\0\0", 4);
    uint32_t type = 0;
    // The first byte is the low one, so it alone tells the stored 1 and 2 apart.
    EXPECT_EQ(Query(user, "v", type)[0], 1);
    EXPECT_EQ(Query(machine, "v", type)[0], 2);
    RegistryClose(user);
    RegistryClose(machine);
    std::string file = FileText();
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\software\\m]"), std::string::npos);
    EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\software\\m]"), std::string::npos);
}

// A file that is not a registry file (no header line) is an empty
// registry; the first write keeps it aside and starts a good one.
TEST_F(RegistryTest, AFileWithoutTheHeaderReadsAsEmpty)
{
    RegistryHandle h = 0;
    // The third text has the right words but another version number. The last has a zero byte
    // where the space belongs; it is joined from pieces because a string built from a plain
    // literal would stop at that byte.
    const std::string notRegistries[] = {
        "garbage",
        "\n[HKEY_CURRENT_USER\\k]\n",                                // no header
        "Deeps Registry 2\n[HKEY_CURRENT_USER\\k]\n",
        "Deeps" + std::string(1, '\0') + "Registry 1\n[HKEY_CURRENT_USER\\k]\n",
    };
    for (const std::string& text : notRegistries) {
        WriteFileText(text);
        EXPECT_EQ(RegistryOpen(kRegistryCurrentUser, "k", &h), kRegistryNotFound) << text.substr(0, 80);
    }

    WriteFileText("Deeps Registry 2\n[HKEY_CURRENT_USER\\k]\n\"v\"=dword:00000001\n");
    // Creating a key is enough to cause a write, so this is the moment the unreadable file is set
    // aside.
    RegistryHandle fresh = Create(kRegistryCurrentUser, "fresh");
    RegistryClose(fresh);
    std::string kept;
    ASSERT_TRUE(fixtures::ReadFileBytes(RegistryFilePath() + ".damaged", kept));
    EXPECT_NE(kept.find("Deeps Registry 2"), std::string::npos);
    // The key in the old text was never read, so it must not turn up in the new file either.
    EXPECT_EQ(FileText().find("[HKEY_CURRENT_USER\\k]"), std::string::npos);
    EXPECT_NE(FileText().find("[HKEY_CURRENT_USER\\fresh]"), std::string::npos);
}

// In a registry file, a line that cannot be read costs only what it held:
// the good values before and after it are read, and a key line that names
// no key drops the values below it (they belong to no key).
TEST_F(RegistryTest, ALineThatCannotBeReadIsDroppedAndTheRestKept)
{
    struct Case {
        std::string line;  // between a good value of key k and a good key j
        bool kKept;        // k's value "v" is still read
    };
    // Each entry breaks the format in one place. 0000001 has seven digits where a dword needs
    // eight, 0 and 001 are not two-digit bytes, and hex(9:00 lacks its closing bracket. A zero
    // byte is refused both as the escape \x00 and as a raw byte, and a value without a name must
    // be written as @ rather than as empty quotes.
    const Case cases[] = {
        {"\"w\"=dword:0000001", true},
        {"\"w\"=dword:0000000g", true},
        {"\"w\"=hex:0,01", true},
        {"\"w\"=hex:001", true},
        {"\"w\"=hex:zz", true},
        {"\"w\"=hex(123456789):00", true},
        {"\"w\"=hex(9:00", true},
        {"\"w\"=\"unterminated", true},
        {"\"w\"=\"bad \\q escape\"", true},
        {"\"w\"=\"zero \\x00 inside\"", true},
        {"\"w\"=\"trailing\" junk", true},
        {"\"w\"=word:1", true},
        {"\"\"=\"unnamed must be @\"", true},
        {"w=dword:00000001", true},
        {"\"w\"=dword:" + std::string(1, '\0') + "0000001", true},
        {"\"" + std::string(16384, 'n') + "\"=dword:00000001", true},
        {std::string("\"w\"=hex:") + [] {
             std::string s = "00";
             // One 00 stands before the loop and kRegistryMaxValueSize more are added, so the
             // value is exactly one byte too long.
             for (size_t i = 1; i <= kRegistryMaxValueSize; ++i)
                 s += ",00";
             return s;
         }(),
         true},
        // A key line that cannot be read: what follows it, up to the next
        // good key line, is dropped with it.
        {"[HKEY_NOWHERE\\x]\n\"w\"=dword:00000002", true},
        {"[HKEY_CURRENT_USER\\x\n\"w\"=dword:00000002", true},
        {"[HKEY_CURRENT_USER\\x\\\\y]\n\"w\"=dword:00000002", true},
        {"[HKEY_CURRENT_USER\\x" + std::string(1, '\0') + "junk]\n\"w\"=dword:00000002", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        // The bad line sits between two good ones, so the checks below can tell whether reading
        // stopped too early or went on under the wrong key.
        WriteFileText("Deeps Registry 1\n[HKEY_CURRENT_USER\\k]\n\"v\"=dword:00000007\n" + c.line +
                      "\n[HKEY_CURRENT_USER\\j]\n\"u\"=dword:00000009\n");
        RegistryHandle k = 0;
        RegistryHandle j = 0;
        ASSERT_EQ(RegistryOpen(kRegistryCurrentUser, "k", &k), kRegistryOk);
        ASSERT_EQ(RegistryOpen(kRegistryCurrentUser, "j", &j), kRegistryOk);
        uint32_t type = 0;
        EXPECT_EQ(Query(k, "v", type), (std::vector<uint8_t>{7, 0, 0, 0}));
        EXPECT_EQ(Query(j, "u", type), (std::vector<uint8_t>{9, 0, 0, 0}));
        uint32_t size = 0;
        // In the cases with a bad key line, a readable w follows it. Finding no w here shows that
        // it did not fall to k, the last good key above it.
        EXPECT_EQ(RegistryQueryValue(k, "w", nullptr, nullptr, &size), kRegistryNotFound);
        RegistryHandle x = 0;
        EXPECT_EQ(RegistryOpen(kRegistryCurrentUser, "x", &x), kRegistryNotFound);
        RegistryClose(k);
        RegistryClose(j);
    }
    // A value before any key line belongs to no key.
    WriteFileText("Deeps Registry 1\n\"w\"=dword:00000001\n[HKEY_CURRENT_USER\\k]\n\"v\"=dword:00000007\n");
    RegistryHandle k = 0;
    ASSERT_EQ(RegistryOpen(kRegistryCurrentUser, "k", &k), kRegistryOk);
    uint32_t type = 0;
    EXPECT_EQ(Query(k, "v", type), (std::vector<uint8_t>{7, 0, 0, 0}));
    RegistryClose(k);

    // The first write keeps the damaged file aside, with its dropped line,
    // and writes every value that was read.
    WriteFileText("Deeps Registry 1\n[HKEY_CURRENT_USER\\k]\n\"v\"=dword:00000007\n\"w\"=hex:zz\n");
    RegistryHandle fresh = Create(kRegistryCurrentUser, "fresh");
    RegistryClose(fresh);
    std::string kept;
    ASSERT_TRUE(fixtures::ReadFileBytes(RegistryFilePath() + ".damaged", kept));
    EXPECT_NE(kept.find("hex:zz"), std::string::npos);
    // The match runs from the key line straight to its value, which shows that v is still under k
    // and not merely somewhere in the file.
    EXPECT_NE(FileText().find("[HKEY_CURRENT_USER\\k]\n\"v\"=dword:00000007\n"), std::string::npos) << FileText();
    EXPECT_EQ(FileText().find("hex:zz"), std::string::npos);
    EXPECT_NE(FileText().find("[HKEY_CURRENT_USER\\fresh]"), std::string::npos);
}

TEST_F(RegistryTest, HandEditedFileIsAccepted)
{
    // The text starts with a UTF-8 byte order mark and uses CRLF line ends, a comment, a blank
    // line, a root name in lower case and an upper-case hex digit. The literal is split after \xbf
    // because the D and e of Deeps are hex digits and would otherwise be taken into the escape.
    WriteFileText("\xef\xbb\xbf" "Deeps Registry 1\r\n; comment\r\n\r\n[hkey_current_user\\k]\r\n\"v\"=dword:0000000A\r\n"
                  "\"b\"=hex:\r\n\"t\"=\"caf\xc3\xa9\"\r\n[HKEY_CURRENT_USER]\r\n@=\"root\"\r\n");
    RegistryHandle h = 0;
    ASSERT_EQ(RegistryOpen(kRegistryCurrentUser, "K", &h), kRegistryOk);
    uint32_t type = 0;
    // 0000000A is 10, stored low byte first.
    EXPECT_EQ(Query(h, "v", type), (std::vector<uint8_t> {10, 0, 0, 0}));
    EXPECT_EQ(Query(h, "b", type).size(), 0u);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(Query(h, "t", type).size(), 6u); // UTF-8 bytes as stored, and the zero
    RegistryClose(h);
    // A root serves as a handle without being opened and can hold values itself. The unnamed value
    // is "root" and its ending zero, so 5 bytes.
    EXPECT_EQ(Query(kRegistryCurrentUser, nullptr, type).size(), 5u);
}

TEST_F(RegistryTest, WriteFailureKeepsTheOldFile)
{
    RegistryHandle key = Create(kRegistryCurrentUser, "k");
    ASSERT_EQ(RegistrySetValue(key, "v", 4, "\1\0\0\0", 4), kRegistryOk);
    const std::string before = FileText();
    // A folder that cannot be made: its parent is a plain file.
    fixtures::WriteFileBytes(m_dir.File("plain"), "x", 1);
    SetRegistryFolderOverride(m_dir.File("plain") + "/sub");
    RegistryHandle other = 0;
    EXPECT_EQ(RegistryCreate(kRegistryCurrentUser, "k", false, &other), kRegistryWriteFault);
    // FileText reads whatever path the override gives, so the first folder has to be back in place
    // before the comparison.
    SetRegistryFolderOverride(m_dir.Path());
    EXPECT_EQ(FileText(), before);
    RegistryClose(key);
}

// Writers replace the file by renaming a complete temporary file over it,
// so a reader of the file only ever sees one whole version or the other.
TEST_F(RegistryTest, ReaderNeverSeesAHalfWrittenFile)
{
    RegistryHandle key = Create(kRegistryCurrentUser, "k");
    const std::string a(64 * 1024, 'a');
    const std::string b(64 * 1024, 'b');
    ASSERT_EQ(RegistrySetValue(key, "blob", 3, a.data(), static_cast<uint32_t>(a.size())), kRegistryOk);
    // These two texts are the only ones the reader may see later. That works because writing the
    // same value again gives exactly the same file text.
    const std::string fileA = FileText();
    ASSERT_EQ(RegistrySetValue(key, "blob", 3, b.data(), static_cast<uint32_t>(b.size())), kRegistryOk);
    const std::string fileB = FileText();
    // If both texts were equal, the check in the read loop could not tell one version from the
    // other.
    ASSERT_NE(fileA, fileB);

    std::atomic<bool> done {false};
    std::thread writer([&] {
        // The file holds b at this point and i = 0 writes a, so each of the 40 writes changes the
        // text.
        for (int i = 0; i < 40; ++i) {
            const std::string& v = (i % 2) ? b : a;
            RegistrySetValue(key, "blob", 3, v.data(), static_cast<uint32_t>(v.size()));
        }
        done = true;
    });
    int reads = 0;
    // The loop outlasts the writer and makes at least 10 reads, so a writer that finishes quickly
    // does not leave the test without any.
    while (!done || reads < 10) {
        std::string seen;
        ASSERT_TRUE(fixtures::ReadFileBytes(RegistryFilePath(), seen));
        ASSERT_TRUE(seen == fileA || seen == fileB) << "torn read of " << seen.size() << " bytes";
        ++reads;
    }
    // The writer uses key, a and b by reference, so it must have ended before the handle is
    // closed.
    writer.join();
    RegistryClose(key);

    // No temporary files are left behind.
    DIR* dir = opendir(m_dir.Path().c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* e = readdir(dir))
        EXPECT_EQ(std::string(e->d_name).find(".tmp"), std::string::npos) << e->d_name;
    closedir(dir);
}


// ---- paths the user protected ---------------------------------------------

std::vector<std::string>& ReportedLines()
{
    // The hook is a plain function that knows nothing of the fixture, so the lines are kept in a
    // static rather than in a member. They stay from test to test until someone clears them.
    static std::vector<std::string> lines;
    return lines;
}

// The line is copied into a string here, so the pointer is not used after the call.
void RecordLine(const char* line) { ReportedLines().push_back(line); }

int CountReported(const std::string& part)
{
    // Counts matching lines, not matches: a line that contains the text twice adds 1.
    int count = 0;
    for (const std::string& line : ReportedLines())
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// Everything under a folder (name -> bytes, "<dir>" or "<fifo>"), to show
// that nothing the user had was lost, moved or added to.
std::map<std::string, std::string> FolderContents(const std::string& folder)
{
    // The folder must end with a slash, because entry names are appended to it directly. A folder
    // that cannot be opened gives an empty map.
    std::map<std::string, std::string> contents;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return contents;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // lstat describes a link itself and not its target. The kind has to be known before
        // reading, since opening a FIFO to read would wait for a writer.
        lstat((folder + name).c_str(), &st);
        if (S_ISDIR(st.st_mode))
            contents[name] = "<dir>";
        else if (S_ISFIFO(st.st_mode))
            contents[name] = "<fifo>";
        else if (S_ISLNK(st.st_mode))
            contents[name] = "<link>";
        else
            fixtures::ReadFileBytes(folder + name, contents[name]);
    }
    closedir(dir);
    return contents;
}

// Adds a record of the logged lines to the temporary folder. SetUp clears what an earlier test
// left before it installs the hook, and TearDown removes the hook first and then lets the base
// class end the override.
class ProtectedRegistryTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        ReportedLines().clear();
        SetRegistryLogHook(&RecordLine);
    }
    void TearDown() override
    {
        SetRegistryLogHook(nullptr);
        RegistryTest::TearDown();
    }
    // Tries a read and three changes; each change must fail (the deletion
    // finds nothing where the registry reads as empty).
    void ReadAndTryToChange(bool keyExists = false)
    {
        RegistryHandle h = 0;
        uint32_t size = 0;
        // The result does not matter here. The call makes the registry look at the file, so that
        // the tests can check that reads and refused changes together log a single line.
        RegistryQueryValue(kRegistryCurrentUser, "anything", nullptr, nullptr, &size);
        EXPECT_EQ(RegistryCreate(kRegistryCurrentUser, "new", false, &h), kRegistryWriteFault);
        EXPECT_EQ(RegistrySetValue(kRegistryCurrentUser, "v", 4, "\2\0\0\0", 4), kRegistryWriteFault);
        // Where k was read, the deletion gets as far as the write and is refused there; where
        // nothing was read, it ends earlier because there is no such key.
        EXPECT_EQ(RegistryDeleteKey(kRegistryCurrentUser, "k"), keyExists ? kRegistryWriteFault : kRegistryNotFound);
    }
};

const char kGoodFile[] = "Deeps Registry 1\n[HKEY_CURRENT_USER\\k]\n\"v\"=dword:00000001\n";

TEST_F(ProtectedRegistryTest, AReadOnlyFileIsReadButNeverReplaced)
{
    WriteFileText(kGoodFile);
    // The mode alone would not stop a replacement: renaming over a file needs write permission on
    // the folder, not on the file. The refusal therefore has to come from the registry looking at
    // the mode.
    ASSERT_EQ(chmod(RegistryFilePath().c_str(), 0444), 0);
    const auto before = FolderContents(m_dir.Path());
    RegistryHandle h = 0;
    ASSERT_EQ(RegistryOpen(kRegistryCurrentUser, "k", &h), kRegistryOk);
    uint32_t type = 0;
    EXPECT_EQ(Query(h, "v", type), (std::vector<uint8_t>{1, 0, 0, 0}));
    ReadAndTryToChange(true);
    RegistryClose(h);
    EXPECT_EQ(FolderContents(m_dir.Path()), before);
    struct stat st {};
    ASSERT_EQ(stat(RegistryFilePath().c_str(), &st), 0);
    // FolderContents records names and bytes but no permissions, so the mode is checked
    // separately. The mask drops the bits for the kind of file.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(CountReported("is read-only"), 1); // once, for three refused changes
    EXPECT_EQ(ReportedLines().size(), 1u);
}

TEST_F(ProtectedRegistryTest, AFolderThatCannotBeWrittenInFailsEveryChangeWithOneLine)
{
    // The process may be allowed to write anywhere (root), so the folder is
    // one no process may create files in.
    fixtures::TempDir parent;
    std::string folder = parent.File("locked/");
    ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
    if (geteuid() == 0)
        folder = "/proc/self/";
    SetRegistryFolderOverride(folder);
    // The folder holds no registry file, so the registry reads as empty and the deletion is
    // expected to find nothing.
    ReadAndTryToChange();
    EXPECT_EQ(CountReported("is not writable"), 1);
    EXPECT_EQ(ReportedLines().size(), 1u);
    chmod(parent.File("locked").c_str(), 0755);
}

TEST_F(ProtectedRegistryTest, SomethingElseThanAFileIsNeitherReadNorMovedNorWritten)
{
    struct Case {
        const char* what;
        // Returns 0 on success, as mkfifo, mkdir and symlink do. Lambdas that capture nothing
        // convert to this pointer, so the folder has to be passed in.
        int (*make)(const std::string& path, const std::string& folder);
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& path, const std::string&) { return mkfifo(path.c_str(), 0600); }},
        {"a folder", [](const std::string& path, const std::string&) { return mkdir(path.c_str(), 0700); }},
        {"a link to a file",
         [](const std::string& path, const std::string& folder) {
             const std::string target = folder + "elsewhere.txt";
             // sizeof counts the ending zero of the array, which is no part of the file, hence the
             // 1 taken off.
             fixtures::WriteFileBytes(target, kGoodFile, sizeof kGoodFile - 1);
             return symlink(target.c_str(), path.c_str());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir folder;
        SetRegistryFolderOverride(folder.Path());
        ASSERT_EQ(c.make(RegistryFilePath(), folder.Path()), 0);
        // SetUp runs once for the whole test, so the lines of the previous case have to be cleared
        // here for the counts below to hold.
        ReportedLines().clear();
        const auto before = FolderContents(folder.Path());
        RegistryHandle h = 0;
        // The link points to a good file that does contain k, so not finding it shows that the
        // link is not followed.
        EXPECT_EQ(RegistryOpen(kRegistryCurrentUser, "k", &h), kRegistryNotFound); // read as empty, at once
        ReadAndTryToChange();
        EXPECT_EQ(FolderContents(folder.Path()), before);
        EXPECT_EQ(CountReported("is not a regular file"), 1); // one line for the reads and the refused writes
        EXPECT_EQ(ReportedLines().size(), 1u);
    }
}

TEST_F(ProtectedRegistryTest, EveryDamagedCopyIsKept)
{
    const std::string damaged[] = {"first damage", "second damage", "third damage"};
    for (const std::string& text : damaged) {
        // From the second pass on this overwrites the good file that the previous pass created, so
        // each pass starts with fresh damage.
        WriteFileText(text);
        RegistryHandle h = Create(kRegistryCurrentUser, "fresh");
        RegistryClose(h);
    }
    const auto contents = FolderContents(m_dir.Path());
    EXPECT_EQ(contents.at("registry.txt.damaged"), damaged[0]);
    // The first copy takes the plain name and later ones add a number: .damaged, then .damaged.1,
    // then .damaged.2. An existing copy is not overwritten.
    EXPECT_EQ(contents.at("registry.txt.damaged.1"), damaged[1]);
    EXPECT_EQ(contents.at("registry.txt.damaged.2"), damaged[2]);
    EXPECT_NE(contents.at("registry.txt").find("[HKEY_CURRENT_USER\\fresh]"), std::string::npos);
    EXPECT_EQ(CountReported("is damaged"), 3);
    EXPECT_EQ(CountReported("it is kept as " + RegistryFilePath() + ".damaged.2"), 1);
}

TEST_F(ProtectedRegistryTest, TheDroppedLinesAreReportedOnceByNumber)
{
    WriteFileText("Deeps Registry 1\n[HKEY_CURRENT_USER\\k]\n\"v\"=dword:00000007\n\"w\"=hex:zz\n"
                  "\"x\"=word:1\n");
    RegistryHandle k = 0;
    ASSERT_EQ(RegistryOpen(kRegistryCurrentUser, "k", &k), kRegistryOk);
    RegistryClose(k);
    // Opening the key again must not log the same damage again, which is why one line is expected
    // after both.
    ASSERT_EQ(RegistryOpen(kRegistryCurrentUser, "k", &k), kRegistryOk);
    RegistryClose(k);
    ASSERT_EQ(ReportedLines().size(), 1u);
    EXPECT_NE(ReportedLines()[0].find("lines 4, 5 cannot be read and are dropped; every other value is kept"),
              std::string::npos)
        << ReportedLines()[0];
}

TEST_F(ProtectedRegistryTest, StaleTemporaryFilesOfEndedProcessesAreRemoved)
{
    // A process that has ended: a child that exits at once.
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        _exit(0);
    int status = 0;
    // Until waitpid collects the child, its process number still counts as in use, and its file
    // would not look abandoned.
    ASSERT_EQ(waitpid(ended, &status, 0), ended);

    const std::string folder = m_dir.Path();
    const std::string stale = "registry.txt.tmp" + std::to_string(ended) + ".3";
    // Temporary names carry the number of the process that writes them. The parent is still
    // running, so this file may belong to a write in progress and must stay.
    const std::string running = "registry.txt.tmp" + std::to_string(getppid()) + ".1";
    const std::string own = "registry.txt.tmp" + std::to_string(getpid()) + ".2";
    // None of these match the pattern: one has no process number after tmp, one is a damaged copy,
    // and one belongs to another file although its process has ended.
    const std::string others[] = {"registry.txt.tmpx.1", "registry.txt.damaged", "other.tmp" + std::to_string(ended) + ".1"};
    for (const std::string& name : {stale, running, own})
        ASSERT_TRUE(fixtures::WriteFileBytes(folder + name, "x", 1));
    for (const std::string& name : others)
        ASSERT_TRUE(fixtures::WriteFileBytes(folder + name, "x", 1));
    WriteFileText(kGoodFile);

    EXPECT_EQ(RegistryRemoveStaleTemporaryFiles(), 1);
    const auto contents = FolderContents(folder);
    EXPECT_EQ(contents.count(stale), 0u);
    EXPECT_EQ(contents.count(running), 1u);
    EXPECT_EQ(contents.count(own), 1u);
    for (const std::string& name : others)
        EXPECT_EQ(contents.count(name), 1u) << name;
    EXPECT_EQ(contents.at("registry.txt"), kGoodFile);
    EXPECT_EQ(CountReported(stale + ", left by a write that was interrupted, is removed"), 1);
    // A second call finds nothing left to remove.
    EXPECT_EQ(RegistryRemoveStaleTemporaryFiles(), 0);
}

TEST_F(ProtectedRegistryTest, TheNewFileKeepsTheOldOnesPermissions)
{
    WriteFileText(kGoodFile);
    // A write puts a new file in place of the old one, so the mode survives only if it is carried
    // over to the new file.
    ASSERT_EQ(chmod(RegistryFilePath().c_str(), 0640), 0);
    ASSERT_EQ(RegistrySetValue(kRegistryCurrentUser, "v", 4, "\2\0\0\0", 4), kRegistryOk);
    struct stat st {};
    ASSERT_EQ(stat(RegistryFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A change that succeeds on a good file logs nothing.
    EXPECT_TRUE(ReportedLines().empty());
}

} // namespace
