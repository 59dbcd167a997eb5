/*
 * Drives the storage classes from the bare proxy, through a folder on disc, up to the manager that
 * searches several mounted folders. Calls report through both the return value and the result
 * argument, 0 for success and -1 for failure. A disc storage has to be opened on a path before it
 * can serve names, and the manager finds nothing until a storage is mounted. The files are made
 * afresh in a temporary folder, with sizes and contents that tell them apart.
 */
#include "library/DiscFileStorage.h"
#include "library/FileManager.h"

#include "FileTestSupport.h"
#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using filetest::Pattern;

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder
// and sees no files from another.
class FileStorageTest : public ::testing::Test {
protected:
    fixtures::TempDir dir;
    // Returns void because ASSERT_TRUE may only be used in such a function. A failed write returns
    // from Put alone; the calling test carries on with the failure recorded.
    void Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(fixtures::WriteFileBytes(dir.File(name), bytes.data(), bytes.size()));
    }
};

TEST_F(FileStorageTest, EmptyProxyAnswersMinusOne)
{
    FileSystem::QvFileStorage storage;
    int32_t result = 0;
    QvFindData record;
    QvDiscFile file;
    std::string out;
    char buffer[16];
    EXPECT_EQ(storage.FindFirst(&result, "*", &record), -1);
    EXPECT_EQ(storage.FindNext(&result, &record), -1);
    EXPECT_EQ(storage.OpenFile(&result, &file, "x", kModeRead, 0), -1);
    EXPECT_EQ(storage.MakePath(&result, out, "x"), -1);
    EXPECT_EQ(storage.MakePathInto(&result, buffer, "x", sizeof buffer), -1);
    // The base path has no result argument, so null is its sign that nothing is behind the proxy.
    EXPECT_EQ(storage.GetBasePath(), nullptr);
    EXPECT_EQ(storage.SetAttributes(&result, "x", 0), -1);
    EXPECT_EQ(storage.CreateDirectory(&result, "x"), -1);
    EXPECT_EQ(storage.Delete(&result, "x"), -1);
    EXPECT_EQ(storage.Move(&result, "x", "y"), -1);
    EXPECT_EQ(result, -1);
}

TEST_F(FileStorageTest, DiscFolderOpensFindsAndBuildsPaths)
{
    Put("a.bin", Pattern(12));
    QvDiscFileStorage storage;
    int32_t result;
    EXPECT_EQ(storage.Open(&result, dir.File("missing").c_str()), -1);
    EXPECT_FALSE(storage.IsOpen());
    ASSERT_EQ(storage.Open(&result, dir.Path().c_str()), 0);
    EXPECT_EQ(std::string(storage.GetBasePath()), dir.Path());

    // "*" lists "." as a folder among the others.
    QvFindData record;
    std::vector<std::string> names;
    bool dotIsFolder = false;
    // FindFirst starts the search and FindNext continues it. Both write result, which is the
    // loop's only stop condition: the first call that finds nothing more ends it.
    for (storage.FindFirst(&result, "*", &record); result == 0; storage.FindNext(&result, &record)) {
        names.push_back(record.path);
        if (std::strcmp(record.NamePart(), ".") == 0)
            dotIsFolder = record.attributes == kAttributeDirectory;
    }
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.bin"}));
    EXPECT_TRUE(dotIsFolder);
    // The search ignores case, so A.BIN finds the file stored as a.bin.
    ASSERT_EQ(storage.FindFirst(&result, "A.BIN", &record), 0);
    EXPECT_EQ(record.size, 12u);

    // A copy shares the open folder.
    QvDiscFileStorage copy(storage);
    // Closing the original must not close the folder for the copy, which does the rest of the work
    // in this test.
    storage.Close();
    QvDiscFile file;
    ASSERT_EQ(copy.OpenFile(&result, &file, "a.bin", kModeRead, 0), 0);
    EXPECT_EQ(file.GetSize(), 12);
    // A file that already has a stream is refused.
    EXPECT_EQ(copy.OpenFile(&result, &file, "a.bin", kModeRead, 0), -1);

    char buffer[16];
    // 16 characters on their own already overflow the 16-byte buffer, so the call fails however
    // short the temporary folder's path is.
    std::string longer = "0123456789abcdef";
    EXPECT_EQ(copy.MakePathInto(&result, buffer, longer.c_str(), sizeof buffer), -1);
    // On failure the buffer still holds the first 15 characters and a zero. This differs from
    // MakeAbsolutePath, which leaves an empty string.
    EXPECT_EQ(std::string(buffer), (dir.Path() + longer).substr(0, 15));
    std::string made;
    EXPECT_EQ(copy.MakePath(&result, made, "x"), 0);
    EXPECT_EQ(made, dir.Path() + "x");
}

TEST_F(FileStorageTest, DiscFolderOnAFileOpensButFindsNothing)
{
    Put("plain.txt", Pattern(3));
    QvDiscFileStorage storage;
    int32_t result;
    // Open accepts a path that exists even when it is a file, and still appends the slash. The
    // mistake shows only when a search is made.
    ASSERT_EQ(storage.Open(&result, dir.File("plain.txt").c_str()), 0);
    EXPECT_EQ(std::string(storage.GetBasePath()), dir.File("plain.txt") + "/");
    QvFindData record;
    EXPECT_EQ(storage.FindFirst(&result, "*", &record), -1);
}

TEST_F(FileStorageTest, DiscFolderKeepsNamesInside)
{
    // secret.bin lies one level above the opened folder. It really exists, so the refusals below
    // cannot be explained by a missing file.
    Put("inside/a.bin", Pattern(4));
    Put("secret.bin", Pattern(4));
    QvDiscFileStorage storage;
    int32_t result;
    ASSERT_EQ(storage.Open(&result, dir.File("inside").c_str()), 0);
    QvDiscFile file;
    EXPECT_EQ(storage.OpenFile(&result, &file, "../secret.bin", kModeRead, 0), -1);
    EXPECT_EQ(storage.OpenFile(&result, &file, "..\\secret.bin", kModeRead, 0), -1);
    EXPECT_EQ(storage.OpenFile(&result, &file, dir.File("secret.bin").c_str(), kModeRead, 0), -1);
    QvFindData record;
    EXPECT_EQ(storage.FindFirst(&result, "..\\*", &record), -1);
    EXPECT_EQ(storage.Delete(&result, "../secret.bin"), -1);
    // The source name is fine here; the target alone leaves the folder, so Move has to check both
    // names.
    EXPECT_EQ(storage.Move(&result, "a.bin", "../moved.bin"), -1);
    // Shows that ordinary names still work, and that the refused opens left no stream in file,
    // since a file with a stream would be refused.
    EXPECT_EQ(storage.OpenFile(&result, &file, "a.bin", kModeRead, 0), 0);
}

TEST_F(FileStorageTest, DiscFolderChangesItsFolder)
{
    QvDiscFileStorage storage;
    int32_t result;
    ASSERT_EQ(storage.Open(&result, dir.Path().c_str()), 0);
    EXPECT_EQ(storage.CreateDirectory(&result, "Save"), 0);
    // A folder is answered with 16, not 1, so callers should not compare the answer with true.
    EXPECT_EQ(DiscIsDirectory(dir.File("Save").c_str()), 16u);
    Put("Save/one.sav", Pattern(2));
    EXPECT_EQ(storage.Move(&result, "Save\\one.sav", "Save\\two.sav"), 0);
    EXPECT_EQ(storage.Delete(&result, "Save\\two.sav"), 0);
    // The folder is empty by now: its one file was renamed and then deleted.
    EXPECT_EQ(storage.Delete(&result, "Save"), 0); // a folder is removed as one
    EXPECT_EQ(DiscFileExists(dir.File("Save").c_str()), 0);
}

TEST_F(FileStorageTest, ManagerLookups)
{
    // The sizes 10, 20 and 30 show which file was loaded; shared.txt is in both folders to test
    // the search order.
    Put("first/shared.txt", Pattern(10, 1));
    Put("second/shared.txt", Pattern(20, 2));
    Put("second/only.txt", Pattern(30, 3));
    QvDiscFileStorage first, second;
    int32_t result;
    ASSERT_EQ(first.Open(&result, dir.File("first").c_str()), 0);
    ASSERT_EQ(second.Open(&result, dir.File("second").c_str()), 0);

    CFileManager manager;
    QvDiscFile file;
    QvByteBuffer buffer;
    EXPECT_EQ(manager.OpenFile(&result, &file, "shared.txt"), -1);
    EXPECT_EQ(manager.LoadFile(&result, &buffer, "shared.txt"), -1);
    EXPECT_EQ(manager.FindFile("shared.txt"), nullptr);
    EXPECT_EQ(manager.GetBasePath(), nullptr);
    // The storage mounted last is searched first, so mounting second and then first makes first
    // win for shared.txt.
    manager.Mount(&result, second);
    manager.Mount(&result, first);
    EXPECT_EQ(std::string(manager.GetBasePath()), dir.File("first") + "/");

    // The proxy operations have no implementation behind them.
    QvFindData record;
    // Called through the base class type, these operations fail even though two storages are
    // mounted: the mounts are reached through the manager's own lookups.
    EXPECT_EQ(static_cast<FileSystem::QvFileStorage&>(manager).FindFirst(&result, "*", &record), -1);
    EXPECT_EQ(static_cast<FileSystem::QvFileStorage&>(manager).OpenFile(&result, &file, "only.txt", kModeRead, 0), -1);

    const char* found = manager.FindFile("SHARED.TXT");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "shared.txt");
    // The file is missing from the first folder, so the search goes on to the second. The text
    // behind found changes with this call; a caller that needs the earlier name must copy it.
    const char* again = manager.FindFile("only.txt");
    EXPECT_EQ(found, again); // the manager's own record, overwritten
    EXPECT_STREQ(again, "only.txt");

    // The counter is global and may hold bytes from earlier loads. From zero, the three loads
    // below add 10 + 30 + 10 = 50.
    LoadedBytesTotal = 0;
    ASSERT_EQ(manager.LoadFile(&result, &buffer, "shared.txt"), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.data.get(), buffer.data.get() + buffer.size), Pattern(10, 1));
    // A buffer large enough keeps its block.
    ASSERT_EQ(manager.LoadFile(&result, &buffer, "only.txt"), 0);
    uint8_t* block = buffer.data.get();
    ASSERT_EQ(manager.LoadFile(&result, &buffer, "shared.txt"), 0);
    EXPECT_EQ(buffer.data.get(), block);
    EXPECT_EQ(buffer.capacity, 30);
    EXPECT_EQ(buffer.size, 10);
    EXPECT_EQ(LoadedBytesTotal, 50u);

    manager.UnmountAll();
    EXPECT_EQ(manager.FindFile("shared.txt"), nullptr);
}

} // namespace
