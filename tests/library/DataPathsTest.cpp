/*
 * Checks how CDataPaths turns one install path into folder strings, settles on a disc path and
 * mounts archives. The disc search is a replaceable function that takes a label and answers a
 * drive letter or 0, so each test decides which disc is present. It has to be set before
 * BuildDataPaths, which calls it. The mount test writes real archives and loose files into a
 * temporary folder and reads them back through Load.
 */
#include "library/DataPaths.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/TempDir.h"
#include "fixtures/WadWriter.h"

namespace {

std::vector<uint8_t> TextBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Loads name through the manager; "" when it is not there.
std::string Load(CFileManager& manager, const char* name)
{
    int32_t result = 0;
    QvByteBuffer buffer;
    if (manager.LoadFile(&result, &buffer, name) != 0)
        return "";
    // Copied by count, so a zero byte inside a member does not end the text early.
    return std::string(reinterpret_cast<const char*>(buffer.data.get()), static_cast<size_t>(buffer.size));
}

} // namespace

TEST(DataPaths, FoldersComeFromTheInstallPath)
{
    CDataPaths paths;
    paths.FindCdDrive = [](const char*) -> char { return 0; };
    paths.BuildDataPaths("/games/x/");
    EXPECT_STREQ(paths.InstallPath, "/games/x/");
    // The folder names are appended with backslashes whatever separator the install path uses, so
    // both kinds stand in one string.
    EXPECT_STREQ(paths.EditorPath, "/games/x/data\\editor\\");
    EXPECT_STREQ(paths.SavePath, "/games/x/data\\Save\\");
    EXPECT_STREQ(paths.SettingsPath, "/games/x/data\\Settings\\");
    EXPECT_STREQ(paths.TextPath, "/games/x/data\\Text\\");
    EXPECT_STREQ(paths.SoundEffectsPath, "/games/x/data\\sound\\SFX\\");
    EXPECT_STREQ(paths.MusicPath, "/games/x/data\\sound\\Music\\");
    EXPECT_STREQ(paths.GlobalPath, "GLOBAL\\");
    // The install path already ends with a separator: two stand before the name.
    EXPECT_STREQ(paths.TextureCachePath, "/games/x/\\VrnTextureCache");
    // No game disc: the movies are looked for below the install folder.
    EXPECT_STREQ(paths.CDPath, paths.InstallPath);
    EXPECT_STREQ(paths.MoviePath, "/games/x/data\\Movies");
    // Nothing is there to mount.
    EXPECT_EQ(paths.MeshFiles.FindFile("ogre.vmf"), nullptr);
}

TEST(DataPaths, GameDiscAndCdPathOption)
{
    CDataPaths paths;
    paths.FindCdDrive = [](const char* label) -> char { return std::string(label) == "VRN" ? 'E' : 0; };
    paths.BuildDataPaths("/games/x/");
    EXPECT_STREQ(paths.CDPath, "E:\\");
    EXPECT_STREQ(paths.MoviePath, "E:\\data\\Movies");

    // Changing the disc path rebuilds MoviePath as well, so the two never name different drives.
    paths.SetCDPath("F:\\");
    EXPECT_STREQ(paths.MoviePath, "F:\\data\\Movies");

    // A path that cannot fit its field is refused, never cut.
    std::string longPath(300, 'a');
    paths.SetCDPath(longPath.c_str());
    EXPECT_STREQ(paths.CDPath, "");
    EXPECT_STREQ(paths.MoviePath, "");
}

TEST(DataPaths, KeyDiscPromptsUntilDeclined)
{
    CDataPaths paths;
    int asked = 0;
    paths.FindCdDrive = [](const char* label) -> char { return std::string(label) == "VRN_KEY" ? 'D' : 0; };
    // The first two prompts answer 1 and the third 0, so asking stops at three. Only the VRN_KEY
    // label is ever found, which is why CDPath falls back to the install path.
    paths.AskForGameDisc = [&asked] { return ++asked < 3 ? 1 : 0; };
    paths.BuildDataPaths("/games/x/");
    EXPECT_EQ(asked, 3);
    EXPECT_STREQ(paths.CDPath, "/games/x/");
}

TEST(DataPaths, ArchivesMountAndPatchFoldersReplaceMembers)
{
    fixtures::TempDir dir;
    fixtures::WadWriter meshes(2);
    meshes.AddPlain("ogre.vmf", TextBytes("ogre from the archive"));
    meshes.AddLz("imp.vmf", TextBytes("imp from the archive imp from the archive"));
    ASSERT_TRUE(meshes.WriteTo(dir.File("data/Meshes.Wad")));
    fixtures::WadWriter frontEnd(1);
    frontEnd.AddPlain("title.png", TextBytes("title"));
    ASSERT_TRUE(frontEnd.WriteTo(dir.File("data/FrontEnd.wad")));
    const std::string palette = "palette bytes";
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("data/palette/main.pal"), palette.data(), palette.size()));
    const std::string patched = "ogre from a loose file";
    // The loose file exists before the paths are built, so the first load of ogre.vmf shows that
    // the archive alone is in use until MountPatchFolders runs.
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("data/Meshes/ogre.vmf"), patched.data(), patched.size()));

    CDataPaths paths;
    paths.FindCdDrive = [](const char*) -> char { return 0; };
    paths.BuildDataPaths(dir.Path().c_str());
    EXPECT_EQ(Load(paths.MeshFiles, "ogre.vmf"), "ogre from the archive");
    // Stored as title.png and asked for in capitals: the lookup ignores case.
    EXPECT_EQ(Load(paths.FrontEndFiles, "TITLE.PNG"), "title");
    EXPECT_EQ(Load(paths.PaletteFiles, "main.pal"), palette);
    // Archives that do not exist leave their managers empty.
    EXPECT_EQ(Load(paths.SpriteFiles, "cursor.spr"), "");

    paths.MountPatchFolders();
    EXPECT_EQ(Load(paths.MeshFiles, "ogre.vmf"), patched);
    // No loose file replaces imp.vmf, so the archive member must stay reachable.
    EXPECT_EQ(Load(paths.MeshFiles, "imp.vmf"), "imp from the archive imp from the archive");
}
