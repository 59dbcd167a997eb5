/*
 * Exercises the disc file layer on real files: opening, exact transfers, whole-file loads and
 * saves, attributes, folders and searches. The fixture makes a fresh temporary folder the base
 * directory, so the short names used in the tests resolve inside it. Put writes its input through
 * the fixture helper instead of the layer being tested, so a fault in the layer's own writing
 * cannot spoil the input of the other tests. Results come back both as return values and through a
 * result pointer, and several tests check the two together.
 */
#include "library/DiscFile.h"

#include "FileTestSupport.h"
#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using filetest::Pattern;

class DiscFileTest : public ::testing::Test {
protected:
    fixtures::TempDir dir;
    // Must stay below dir: members are built in order of declaration and this one reads
    // dir.Path(). Destruction runs the other way, so the guard ends before the folder object does.
    filetest::BaseDirectoryGuard base{dir.Path()};

    void Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // A failed ASSERT leaves only Put, not the test that called it; the test runs on with the
        // failure recorded.
        ASSERT_TRUE(fixtures::WriteFileBytes(dir.File(name), bytes.data(), bytes.size()));
    }
};

TEST_F(DiscFileTest, ExactTransfersReportShortReads)
{
    Put("data.bin", Pattern(100));
    QvDiscFile* file = nullptr;
    int32_t result = 5;
    ASSERT_EQ(DiscOpenFile(&result, &file, "data.bin", kModeRead), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(FileGetSize(file), 100);
    // Origin 2 counts from the end: 100 - 4 = 96, which leaves 4 bytes for the 10 asked for next.
    EXPECT_EQ(FileSeek(file, -4, 2), 96);
    uint8_t buffer[10] = {};
    int32_t done = -1;
    // A short read answers 0, yet the bytes that were there are delivered and counted in done.
    // Callers that accept a partial read must look at done.
    EXPECT_EQ(FileReadExact(&result, file, buffer, 10, &done), 0);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(std::memcmp(buffer, Pattern(100).data() + 96, 4), 0);
    EXPECT_EQ(FileTell(file), 100);
    EXPECT_EQ(FileSeek(file, 10, 0), 10);
    EXPECT_EQ(FileReadExact(&result, file, buffer, 10, &done), 1);
    EXPECT_EQ(done, 10);
    EXPECT_EQ(std::memcmp(buffer, Pattern(100).data() + 10, 10), 0);
    // A read-only file takes no bytes.
    EXPECT_EQ(FileWriteExact(&result, file, buffer, 4, &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(DiscCloseFile(&result, file), 0);
}

TEST_F(DiscFileTest, WriteThenReadBackByteForByte)
{
    // 70000 does not fit in 16 bits; a count cut to that width would come back as 4464.
    std::vector<uint8_t> bytes = Pattern(70000, 3);
    QvDiscFile* file = nullptr;
    int32_t result;
    ASSERT_EQ(DiscOpenFile(&result, &file, "out.bin", kModeWriteNew), 0);
    int32_t done = 0;
    EXPECT_EQ(FileWriteExact(&result, file, bytes.data(), int32_t(bytes.size()), &done), 1);
    EXPECT_EQ(done, 70000);
    EXPECT_EQ(FileFlush(&result, file), 0);
    DiscCloseFile(&result, file);

    std::string back;
    // Read back by a separate helper after the close, so the comparison covers what reached the
    // disc.
    ASSERT_TRUE(fixtures::ReadFileBytes(dir.File("out.bin"), back));
    ASSERT_EQ(back.size(), bytes.size());
    EXPECT_EQ(std::memcmp(back.data(), bytes.data(), bytes.size()), 0);
}

TEST_F(DiscFileTest, OpenModes)
{
    Put("here.bin", Pattern(8));
    QvDiscFile file;
    int32_t result;
    // Without the create bit the file must exist.
    EXPECT_EQ(file.Open(&result, "missing.bin", kModeRead), -1);
    // Create-only-when-absent refuses a present file.
    EXPECT_EQ(file.Open(&result, "here.bin", 0xC0000050u), -1);
    // The same mode makes a file that is absent. The failed opens before it left the object
    // closed, so it can be used again.
    EXPECT_EQ(file.Open(&result, "new.bin", 0xC0000050u), 0);
    // Needed before the next open, because Open on an object that already holds a file answers -1.
    file.Close();
    // Open-always keeps a present file's bytes.
    EXPECT_EQ(file.Open(&result, "here.bin", kModeReadWriteAlways), 0);
    EXPECT_EQ(file.GetSize(), 8);
    file.Close();
    // Create empties it.
    EXPECT_EQ(file.Open(&result, "here.bin", kModeWriteNew), 0);
    EXPECT_EQ(file.GetSize(), 0);
    file.Close();
    // A folder is no file.
    ASSERT_EQ(DiscCreateDirectory(&result, "folder"), 0);
    EXPECT_EQ(file.Open(&result, "folder", kModeRead), -1);
}

TEST_F(DiscFileTest, OpenOnAnOpenFileFailsAndKeepsIt)
{
    Put("a.bin", Pattern(10, 1));
    Put("b.bin", Pattern(20, 2));
    QvDiscFile file;
    int32_t result;
    ASSERT_EQ(file.Open(&result, "a.bin", kModeRead), 0);
    EXPECT_EQ(file.Open(&result, "b.bin", kModeRead), -1);
    // A size of 10, not 20, shows that a.bin is still the file being held.
    EXPECT_EQ(file.GetSize(), 10);
}

TEST_F(DiscFileTest, SeparatorsAndCaseNameTheSameFile)
{
    Put("Sub/Folder/File.Bin", Pattern(33));
    // The first spelling is the stored one, the second changes the separators and the third the
    // case as well, so the name printed on failure tells which conversion broke.
    const char* names[] = {"Sub/Folder/File.Bin", "Sub\\Folder\\File.Bin", "sub\\FOLDER\\file.bin"};
    for (const char* name : names) {
        QvDiscFile file;
        int32_t result;
        EXPECT_EQ(file.Open(&result, name, kModeRead), 0) << name;
        EXPECT_EQ(file.GetSize(), 33) << name;
    }
    // An absolute name works as well as one relative to the base directory.
    QvDiscFile file;
    int32_t result;
    EXPECT_EQ(file.Open(&result, (dir.Path() + "sub/folder/FILE.BIN").c_str(), kModeRead), 0);
}

TEST_F(DiscFileTest, ClosedFileAnswers)
{
    QvDiscFile file;
    char buffer[4];
    int32_t result = 0;
    // Closing an object that holds no file counts as success, while the other calls below answer
    // -1, or null for Map.
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.Read(buffer, 4), -1);
    EXPECT_EQ(file.Write(buffer, 4), -1);
    EXPECT_EQ(file.Seek(0, 0), -1);
    EXPECT_EQ(file.GetSize(), -1);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Map(), nullptr);
    EXPECT_EQ(file.Flush(&result), -1);
    EXPECT_EQ(result, -1);
}

TEST_F(DiscFileTest, WholeFilesFitTheirBuffer)
{
    std::vector<uint8_t> bytes = Pattern(64, 9);
    int32_t result;
    ASSERT_EQ(SaveWholeFile(&result, "whole.bin", bytes.data(), 64), 0);
    std::vector<uint8_t> buffer(64);
    int32_t size = 0;
    EXPECT_EQ(LoadWholeFile(&result, "whole.bin", buffer.data(), 64, &size), 0);
    EXPECT_EQ(size, 64);
    EXPECT_EQ(buffer, bytes);
    // One byte too few is a failure, not a partial load.
    EXPECT_EQ(LoadWholeFile(&result, "whole.bin", buffer.data(), 63, &size), -1);
    EXPECT_EQ(LoadWholeFile(&result, "absent.bin", buffer.data(), 64, &size), -1);
    // A path cut by the 260-character limit fails instead of naming another file.
    std::string longName(300, 'x');
    EXPECT_EQ(SaveWholeFile(&result, longName.c_str(), bytes.data(), 64), -1);
    EXPECT_EQ(LoadWholeFile(&result, longName.c_str(), buffer.data(), 64, &size), -1);
    // A folder that does not exist cannot take a file.
    EXPECT_EQ(SaveWholeFile(&result, "nowhere/whole.bin", bytes.data(), 64), -1);
}

// A save that fails part-way (here the file-size limit cuts the write short)
// keeps the old file whole and leaves no temporary file behind; a save that
// succeeds replaces the file.
TEST_F(DiscFileTest, FailedSaveKeepsTheOldFile)
{
    // The sizes lie on either side of the 1024-byte limit set below: 50 bytes fit and 4000 do not.
    const std::vector<uint8_t> old = Pattern(50, 3);
    const std::vector<uint8_t> bigger = Pattern(4000, 5);
    int32_t result;
    ASSERT_EQ(SaveWholeFile(&result, "keep.bin", old.data(), 50), 0);

    // The file-size limit holds for a whole process, so a child takes it and the test program
    // keeps its own.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write return an error for the save to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Starts at 0, so the child exits with 0 only if the save itself stores -1. Leaving
        // through _exit keeps the child from running the fixture's teardown on the folder the
        // parent still uses.
        int32_t saved = 0;
        SaveWholeFile(&saved, "keep.bin", bigger.data(), 4000);
        ::_exit(saved == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only after a normal exit; a child killed by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Room for the larger content, so a replaced or half-written file would load and show a wrong
    // size instead of failing to fit.
    std::vector<uint8_t> buffer(4000);
    int32_t size = 0;
    ASSERT_EQ(LoadWholeFile(&result, "keep.bin", buffer.data(), 4000, &size), 0);
    ASSERT_EQ(size, 50);
    EXPECT_TRUE(std::equal(old.begin(), old.end(), buffer.begin()));
    EXPECT_EQ(DiscFileExists("keep.bin.tmp"), 0);

    ASSERT_EQ(SaveWholeFile(&result, "keep.bin", bigger.data(), 4000), 0);
    ASSERT_EQ(LoadWholeFile(&result, "keep.bin", buffer.data(), 4000, &size), 0);
    EXPECT_EQ(size, 4000);
    EXPECT_EQ(buffer, bigger);
    EXPECT_EQ(DiscFileExists("keep.bin.tmp"), 0);
}

TEST_F(DiscFileTest, AttributesAndHelpers)
{
    Put("file.txt", Pattern(5));
    int32_t result;
    ASSERT_EQ(DiscCreateDirectory(&result, "Folder"), 0);
    // A folder answers with its attribute bit, 16, and not with 1. Zero stands for a plain file
    // and for a missing name alike.
    EXPECT_EQ(DiscIsDirectory("Folder"), 16u);
    EXPECT_EQ(DiscIsDirectory("file.txt"), 0u);
    EXPECT_EQ(DiscIsDirectory("absent"), 0u);
    EXPECT_EQ(DiscFileExists("file.txt"), 1);
    // Folders count as existing too, and case is ignored: it was made as "Folder".
    EXPECT_EQ(DiscFileExists("FOLDER"), 1);
    EXPECT_EQ(DiscFileExists("absent"), 0);
    EXPECT_EQ(DiscGetFileSize("file.txt"), 5);
    EXPECT_EQ(DiscGetFileSize("absent"), -1);
    uint32_t attributes = 0;
    EXPECT_EQ(DiscSetAttributes(&result, "file.txt", kAttributeReadOnly), 0);
    EXPECT_EQ(DiscGetAttributes(&result, "file.txt", &attributes), 0);
    EXPECT_TRUE(attributes & kAttributeReadOnly);
    // Read-only is taken off before the move and the delete, so those steps do not depend on how
    // read-only files are treated.
    EXPECT_EQ(DiscSetAttributes(&result, "file.txt", kAttributeNormal), 0);
    EXPECT_EQ(DiscMoveFile(&result, "file.txt", "moved.txt"), 0);
    EXPECT_EQ(DiscFileExists("file.txt"), 0);
    EXPECT_EQ(DiscDeleteFile(&result, "moved.txt"), 0);
    EXPECT_EQ(DiscDeleteFile(&result, "moved.txt"), -1);
    EXPECT_EQ(DiscRemoveDirectory(&result, "Folder"), 0);
    EXPECT_EQ(DiscGetAttributes(&result, "Folder", &attributes), -1);
}

TEST_F(DiscFileTest, EnsureDirectoryAcceptsAFolderAlreadyThere)
{
    // Another process (a parallel test, a second game) may make the folder
    // between a look and the mkdir: the folder being there is success.
    Put("file.txt", Pattern(5));
    // Starts at a value no case expects, so a success has to store its 0.
    int32_t result = 7;
    // The rows run in order and share the folder: the second finds what the first has made.
    struct Case {
        const char* path;
        int32_t answer;
    } cases[] = {
        {"made", 0},          // missing: made
        {"made", 0},          // already a folder
        {"file.txt", -1},     // a file of that name is no folder
        {"absent/sub", -1},   // no parent
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiscEnsureDirectory(&result, c.path), c.answer) << c.path;
        EXPECT_EQ(result, c.answer) << c.path;
    }
    EXPECT_EQ(DiscIsDirectory("made"), 16u);
}

TEST_F(DiscFileTest, SearchWithAttributeMask)
{
    Put("b.txt", Pattern(3));
    Put("a.txt", Pattern(4));
    int32_t result;
    DiscCreateDirectory(&result, "sub");

    QvDiscSearch search;
    std::vector<std::string> folders;
    std::string pattern = dir.Path() + "*";
    // The result steers the loop: 0 means an entry was found, anything else ends it. Mask 16 lets
    // only folders through, so the two text files are left out.
    for (DiscFindFirst(&result, pattern.c_str(), &search, 16); result == 0; DiscFindNext(&result, &search)) {
        EXPECT_EQ(search.attributes & 16u, 16u);
        folders.push_back(search.namePart);
        // The path names the found entry.
        EXPECT_EQ(std::string(search.path), dir.Path() + search.namePart);
    }
    DiscFindClose(&result, &search);
    EXPECT_EQ(folders, (std::vector<std::string>{".", "..", "sub"}));

    std::vector<std::string> all;
    for (DiscFindFirst(&result, (dir.Path() + "*.TXT").c_str(), &search, 0xFFFFFFFFu); result == 0;
         DiscFindNext(&result, &search))
        all.push_back(search.namePart);
    // b.txt was written first, so the order is by name and not by creation. The pattern is in
    // capitals and still matches.
    EXPECT_EQ(all, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(DiscFindFirst(&result, (dir.Path() + "*.none").c_str(), &search, 0xFFFFFFFFu), -1);
}

} // namespace
