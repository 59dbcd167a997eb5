/*
 * Checks how path text is normalised, matched against the disc and vetted before use. Tests that
 * depend on the base directory set it through BaseDirectoryGuard, because that directory is shared
 * state and must be put back for the next test. Only the case-blind lookup creates real files; the
 * others work from strings.
 */
#include "library/FilePath.h"

#include "FileTestSupport.h"
#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Absolute(const char* path)
{
    char out[kMaxPath];
    // Seeded with neither 0 nor -1, so the check below proves that a successful call writes the
    // result itself.
    int32_t result = 7;
    EXPECT_EQ(MakeAbsolutePath(&result, out, sizeof out, path), 0);
    EXPECT_EQ(result, 0);
    return out;
}

TEST(FilePath, BaseDirectoryGetsASeparator)
{
    filetest::BaseDirectoryGuard guard("C:\\game");
    EXPECT_STREQ(GetBaseDirectory(), "C:/game/");
    SetBaseDirectory("/srv/deeps/");
    EXPECT_STREQ(GetBaseDirectory(), "/srv/deeps/");
    // 260 characters or more is ignored.
    SetBaseDirectory(std::string(260, 'a').c_str());
    EXPECT_STREQ(GetBaseDirectory(), "/srv/deeps/");
}

TEST(FilePath, MakeAbsolutePathForms)
{
    filetest::BaseDirectoryGuard guard("D:\\game\\");
    EXPECT_EQ(Absolute(nullptr), "D:/game/");
    EXPECT_EQ(Absolute("x"), "D:/game/x");
    EXPECT_EQ(Absolute("data\\Meshes.Wad"), "D:/game/data/Meshes.Wad");
    // The rooted path \x and the drive path D:\x both land at the root.
    EXPECT_EQ(Absolute("\\x"), "/x");
    EXPECT_EQ(Absolute("D:\\x"), "/x");
    EXPECT_EQ(Absolute("\\\\host\\share\\f"), "//host/share/f");
}

TEST(FilePath, MakeAbsolutePathRefusesACutPath)
{
    filetest::BaseDirectoryGuard guard("/base/");
    char out[kMaxPath];
    int32_t result = 0;
    std::string longName(kMaxPath - 6, 'n'); // "/base/" + this = 260 characters: no room for the zero
    EXPECT_EQ(MakeAbsolutePath(&result, out, sizeof out, longName.c_str()), -1);
    EXPECT_EQ(result, -1);
    EXPECT_STREQ(out, "");
    // 6 + 253 = 259 characters plus the zero fill all 260 bytes, so this is the longest path
    // accepted here.
    std::string fits(kMaxPath - 7, 'n');
    EXPECT_EQ(MakeAbsolutePath(&result, out, sizeof out, fits.c_str()), 0);
    // A small destination is honoured too.
    char small[8];
    // "/base/abc" takes 9 characters and the zero, 10 bytes for a destination of 8.
    EXPECT_EQ(MakeAbsolutePath(&result, small, sizeof small, "abc"), -1);
}

TEST(FilePath, ResolvesComponentsWithoutRegardToCase)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("Data/Meshes.Wad"), "x", 1));
    EXPECT_EQ(ResolveDiscPath(dir.Path() + "DATA/meshes.wad"), dir.Path() + "Data/Meshes.Wad");
    EXPECT_EQ(ResolveDiscPath(dir.Path() + "data\\MESHES.WAD"), dir.Path() + "Data/Meshes.Wad");
    // A missing name keeps the caller's spelling below the last match.
    EXPECT_EQ(ResolveDiscPath(dir.Path() + "data/New/File.txt"), dir.Path() + "Data/New/File.txt");
}

TEST(FilePath, NamesFromOutsideStayInTheirFolder)
{
    struct Case {
        const char* name;
        bool plain;
        bool contained;
    };
    // A plain name is a single component; a contained one may have folders but must not climb
    // above its start. "maps/../../x" goes down one level and up two, so it fails both. "." stays
    // in the folder without naming a file, and the dots in "a..b" are just part of a name.
    const Case cases[] = {
        {"Ogre.vmf", true, true},     {"Maps\\Level1.vwd", false, true}, {"a/b/c", false, true},
        {"..", false, false},         {".", false, true},               {"..\\secret", false, false},
        {"maps/../../x", false, false}, {"/etc/passwd", false, false},  {"\\x", false, false},
        {"C:\\x", false, false},      {"", false, false},               {"a..b", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
        EXPECT_EQ(IsContainedRelativePath(c.name), c.contained) << c.name;
    }
    EXPECT_FALSE(IsPlainFileName(nullptr));
    EXPECT_FALSE(IsContainedRelativePath(nullptr));
}

TEST(FilePath, DiscPatterns)
{
    EXPECT_TRUE(MatchDiscPattern("*", "."));
    EXPECT_TRUE(MatchDiscPattern("*.VWD", "level.vwd"));
    // The dot in *.* is not demanded of the name, so names without an extension match too.
    EXPECT_TRUE(MatchDiscPattern("*.*", "noext"));
    EXPECT_TRUE(MatchDiscPattern("a?c", "ABC"));
    // A question mark needs exactly one character, so it cannot match nothing between a and c.
    EXPECT_FALSE(MatchDiscPattern("a?c", "ac"));
    EXPECT_FALSE(MatchDiscPattern("*.vwd", "level.vld"));
}

} // namespace
