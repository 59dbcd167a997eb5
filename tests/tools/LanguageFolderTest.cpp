/*
 * Makes the sample language folder and reads it back through the library's own text system. The
 * wording is encoded into string tables, opened by language name, fetched by row and turned back
 * into wide text for comparison; the fonts are loaded, measured and drawn with in the same way.
 * The fixture's tests share one folder, and each opens the text system itself after SetUp has
 * named the folder and the language. The tests after them make folders of their own to check that
 * the output repeats and that failures give a reason. The last one does the same for the level
 * writers.
 */
#include "tools/ArenaLevel.h"
#include "tools/EnglishWording.h"
#include "tools/LanguageEncoding.h"
#include "tools/LanguageFolder.h"
#include "tools/SampleLevel.h"

#include "library/CharMap.h"
#include "library/ResourceIndex.h"
#include "library/StringTable.h"
#include "library/TextSystem.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/TextRender.h"

#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The language folder is made once for the whole suite: the tests only read
// it.
class LanguageFolderTest : public ::testing::Test {
protected:
    // Making the folder renders many glyphs, so it is done once. The outcome is kept in s_made and
    // s_why, and SetUp reports it for each test.
    static void SetUpTestSuite()
    {
        s_dir = new fixtures::TempDir();
        std::string why;
        s_made = tools::MakeEnglishLanguageFolder(fs::path(s_dir->Path()) / "English", tools::kDefaultFontFolder,
                                                  &why) == 0;
        s_why = why;
    }
    // Runs after the suite's last test, when no test needs the folder's files any longer.
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // Names the folder above "English", since the language name picks the folder inside it. The
    // text system is left closed so that a test can change s_language before opening it.
    void SetUp() override
    {
        ASSERT_TRUE(s_made) << s_why;
        SetTextFolder(s_dir->Path().c_str());
        SetTextLanguageNameSource(Language);
    }
    // Closes the text system before its folder and name source are taken away. s_language is
    // static and would carry over into the next test, so it is put back as well.
    void TearDown() override
    {
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
        s_language = "English";
    }

    // Handed over as a function, so the language is read when the text system asks for it and not
    // when SetUp runs.
    static const char* Language() { return s_language; }

    static std::u16string Wide(const char* text)
    {
        char16_t buffer[512];
        if (!text || TextToWide(text, buffer, 512) != 1)
            return u"<none>";
        return buffer;
    }

    // A pointer, so that the folder is made and removed at the suite's start and end and not with
    // the program's static objects.
    static fixtures::TempDir* s_dir;
    static bool s_made;
    static std::string s_why;
    static const char* s_language;
};

fixtures::TempDir* LanguageFolderTest::s_dir = nullptr;
bool LanguageFolderTest::s_made = false;
std::string LanguageFolderTest::s_why;
const char* LanguageFolderTest::s_language = "English";

TEST_F(LanguageFolderTest, TextSystemReadsTheProgramsTexts)
{
    // Opening returns 1 on success, unlike the loading and formatting calls below, which return 0.
    ASSERT_EQ(OpenTextSystem(), 1);
    EXPECT_STREQ(GetText(tools::kTextApplicationTitle), "Deeps");
    EXPECT_EQ(Wide(GetText(tools::kTextNo3dParagraph1)),
              u"This computer has no 3-D graphics card that the game can use, and its processor cannot draw the "
              u"game without one.");
    EXPECT_EQ(Wide(GetText(tools::kTextNo3dParagraph2)),
              u"Please fit a 3-D graphics card, or install the latest drivers for the one you have, then start the "
              u"game again.");
    // Key names and screen-mode labels by the ids their callers use.
    EXPECT_EQ(Wide(GetText(1242)), u"Escape");
    EXPECT_EQ(Wide(GetText(1699)), u"A");
    EXPECT_EQ(Wide(GetText(1689)), u"0");
    EXPECT_EQ(Wide(GetText(1238)), u"Up");
    EXPECT_EQ(Wide(GetText(1201)), u"Caps Lock");
    // The multiplication sign is one of the Windows-1252 characters, so it survives the trip
    // through single bytes.
    EXPECT_EQ(Wide(GetText(1453)), u"640 \u00D7 480");
    EXPECT_EQ(Wide(GetText(1550)), u"1024 \u00D7 768");
    // Spaces are the break-space byte in the table's text.
    EXPECT_STREQ(GetText(1201), "Caps\x0CLock");
    // Rows without wording are empty.
    EXPECT_EQ(GetText(0), nullptr);
    EXPECT_EQ(GetText(43), nullptr);
    EXPECT_EQ(GetText(2916), nullptr);
    // An empty row reads differently by table: GetAuxText gives an empty string here, where
    // GetText gives null.
    EXPECT_STREQ(GetAuxText(507), "");
    // The second table's first rows name the creatures, then their blood.
    EXPECT_STREQ(GetAuxText(0), "Grub");
    EXPECT_STREQ(GetAuxText(499), "Wrir");
    EXPECT_STREQ(GetAuxText(506), "Silver");

    // Every plain wording entry reads back as written (a row with variable
    // tags is no plain text: it is formatted with its tags).
    for (const tools::WordingEntry& entry : tools::EnglishMainTexts()) {
        // Looks for the brace alone, so an entry with a doubled, literal brace would be passed
        // over too.
        if (std::string(entry.text).find('{') != std::string::npos)
            continue;
        std::u16string expected;
        ASSERT_TRUE(tools::Utf8ToWide(entry.text, expected));
        EXPECT_EQ(Wide(GetText(entry.row)), expected) << entry.row;
    }
}

TEST_F(LanguageFolderTest, ConversionsFollowTheEncoding)
{
    ASSERT_EQ(OpenTextSystem(), 1);
    char narrow[64];
    ASSERT_EQ(TextToNarrow(u"\u00C9t\u00E9 \u20AC\n", narrow, sizeof narrow), 1);
    // Both directions use the special bytes: the space is 0C and the line break 0E, as in the
    // stored tables.
    EXPECT_STREQ(narrow, "\xC9t\xE9\x0C\x80\x0E");
    EXPECT_EQ(Wide(narrow), u"\u00C9t\u00E9 \u20AC\n");
    EXPECT_TRUE(IsCharacterAvailable(u'A'));
    EXPECT_TRUE(IsCharacterAvailable(u' '));
    EXPECT_TRUE(IsCharacterAvailable(u'\u00FF'));
    EXPECT_FALSE(IsCharacterAvailable(u'\u03A9'));
    // The carriage return has no byte in the encoding. The line break below does have one, yet is
    // refused as well.
    EXPECT_FALSE(IsCharacterAvailable(13));
    EXPECT_FALSE(IsCharacterAvailable(u'\n')) << "control codes are never typed";
}

TEST_F(LanguageFolderTest, FormatsTextsWithInsertedValues)
{
    ASSERT_EQ(OpenTextSystem(), 1);
    // The value is matched to the text by its tag number, so this must be the number written in
    // braces in the wording.
    QvUniStringVTag name(tools::kAuxTagPlayerName, u"Gr\u00E9ta");
    char16_t wide[64];
    ASSERT_EQ(QvStringTable::FormatWide(GetAuxTextTable(), wide, 64, tools::kAuxTextPlayerLeft, &name), 0);
    EXPECT_EQ(std::u16string(wide), u"Gr\u00E9ta has left the game.");

    char narrow[64];
    ASSERT_EQ(QvStringTable::FormatNarrow(GetAuxTextTable(), narrow, sizeof narrow, tools::kAuxTextPlayerLeft, &name),
              0);
    // The inserted name is encoded along with the rest: its accented letter becomes byte E9, and
    // the spaces of the row stay 0C.
    EXPECT_STREQ(narrow, "Gr\xE9ta\x0Chas\x0Cleft\x0Cthe\x0Cgame.");

    // A cut buffer keeps its terminator; a missing tag fails.
    ASSERT_EQ(QvStringTable::FormatWide(GetAuxTextTable(), wide, 6, tools::kAuxTextPlayerLeft, &name), 0);
    // Six units hold the five letters of the name and the terminator. Cutting the text is no
    // failure: the call still returned 0.
    EXPECT_EQ(std::u16string(wide), u"Gr\u00E9ta");
    // Carries number 2, which is not the tag that the row asks for, so formatting has nothing to
    // insert and returns -1.
    QvIntegerVTag other(2, 5);
    EXPECT_EQ(QvStringTable::FormatWide(GetAuxTextTable(), wide, 64, tools::kAuxTextPlayerLeft, &other), -1);
}

TEST_F(LanguageFolderTest, EveryFaceLoadsForEveryScreenWidth)
{
    ASSERT_EQ(OpenTextSystem(), 1);
    QvResourceIndex* index = GetTextResourceIndex();
    ASSERT_NE(index, nullptr);
    // The faces decode with the language's own wide converter, resource 1.
    QvResource* converter = nullptr;
    // Fetches the converter that opening has already loaded. The loop compares pointers, so it
    // proves that the fonts share this one object and not merely an equal copy.
    ASSERT_EQ(index->GetLoadedResourceById(1, kResourceWideTable, &converter), 0);
    for (int slot = 0; slot < kGlobalFontCount; ++slot) {
        const QvFont& font = *GetGlobalFont(slot);
        ASSERT_NE(font.PeekFace(), nullptr);
        EXPECT_EQ(static_cast<const QvFourBitFontFace*>(font.PeekFace())->GetWideConverter(), converter) << slot;
        EXPECT_EQ(font.GetColourMode(), uint32_t(kFontModeColour));
        EXPECT_EQ(font.GetAntialiasing(), 1u);
    }
    // Gives back the reference that the lookup handed out; the faces released further down follow
    // the same rule.
    converter->Release();
    int previousHeight = 0;
    for (const tools::FontFaceSpec& spec : tools::EnglishFontFaces()) {
        QvResource* object = nullptr;
        ASSERT_EQ(index->GetResourceById(spec.id, kResourceFontFace, &object), 0) << spec.id;
        // The index hands out the base type, so the cast checks that the resource really is a font
        // face before its methods are used.
        auto* face = dynamic_cast<QvFontFace*>(object);
        ASSERT_NE(face, nullptr) << spec.id;
        EXPECT_EQ(face->GetKind(), kFontFaceKindFourBit);
        EXPECT_EQ(face->GetLastCode(), 254);
        // Every character the maps hold has a glyph that takes room, but
        // the line break and the inline item, which the layout handles.
        const auto* fourBit = static_cast<const QvFourBitFontFace*>(face);
        const std::vector<char16_t>& table = tools::EnglishCodeTable();
        for (uint16_t code = 0; code < table.size(); ++code) {
            if (table[code] == 0 || code == kCodeLineBreak || code == kCodeInlineItem)
                continue;
            QvGlyphRecord record;
            ASSERT_TRUE(fourBit->GetGlyphRecord(code, record));
            EXPECT_GT(record.advance, 0) << spec.id << " code " << code;
        }
        // Only the regular faces are compared with each other; a bold face neither has to be
        // taller than the one before nor changes the height remembered.
        if (!spec.bold) {
            EXPECT_GT(face->GetLineHeight(), previousHeight) << "the sizes grow with the id";
            previousHeight = face->GetLineHeight();
        }
        object->Release();
    }
    // The widths rise to 1600 and then drop to 320, so the fonts are also loaded again for a
    // screen narrower than the last.
    for (int32_t width : {400, 512, 640, 800, 1024, 1280, 1600, 320}) {
        ASSERT_EQ(LoadScaledFonts(width), 1) << width;
        for (int slot = 0; slot < kScaledFontCount; ++slot) {
            const QvFont& font = *GetScaledFont(slot);
            ASSERT_NE(font.PeekFace(), nullptr) << width;
            EXPECT_GT(font.PeekFace()->GetLineHeight(), 0);
            // The scaled fonts are drawn without antialiasing, while the global fonts above have
            // it on.
            EXPECT_EQ(font.GetAntialiasing(), 0u);
        }
    }
}

TEST_F(LanguageFolderTest, DrawsTextAndWrapsAtSpaces)
{
    ASSERT_EQ(OpenTextSystem(), 1);
    constexpr int kWidth = 160, kHeight = 120;
    // Starts out all zero, so a pixel with a colour byte other than 0 was drawn by the text.
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, 0);
    QvSurface surface;
    surface.Init({kWidth, kHeight}, PixelFormatXRGB8888, pixels.data(), 0);
    SetDrawSurface(&surface);

    QvTextRenderer renderer;
    QvRect box;
    const QvRect rect{4, 4, kWidth - 4, kHeight - 4};
    ASSERT_EQ(renderer.DrawTextInRect(rect, GetText(tools::kTextApplicationTitle), *GetGlobalFont(0), &box), 0);
    EXPECT_GT(box.right, box.left);
    EXPECT_GT(box.bottom, box.top);
    size_t lit = 0;
    // Steps four bytes at a time and looks at the first three, since the fourth byte of an XRGB
    // pixel is no colour.
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0;
    EXPECT_GT(lit, 20u);
    // The surface and its pixels are locals of this test, so the library must let go of them
    // before they are gone. Measuring needs no surface.
    SetDrawSurface(nullptr);

    // The long paragraph breaks into lines at its spaces, each within the
    // rectangle; on one line it is far wider.
    const QvFont& font = *GetGlobalFont(0);
    const int lineHeight = font.PeekFace()->GetLineHeight();
    QvRect measured;
    ASSERT_EQ(renderer.MeasureTextInRect(rect, GetText(tools::kTextNo3dParagraph1), font, &measured), 0);
    EXPECT_GE(measured.bottom - measured.top, 3 * lineHeight);
    EXPECT_LE(measured.right, rect.right);
    // Wide enough that the paragraph never has to wrap, which gives its full length on one line.
    QvRect wide{0, 0, 100000, 100};
    ASSERT_EQ(renderer.MeasureTextInRect(wide, GetText(tools::kTextNo3dParagraph1), font, &measured), 0);
    EXPECT_EQ(measured.bottom - measured.top, lineHeight);
    // The first rectangle is 156 - 4 = 152 wide, so the single line must be longer than 456.
    EXPECT_GT(measured.right - measured.left, 3 * (rect.right - rect.left));
}

TEST_F(LanguageFolderTest, MissingLanguageFallsBackToDefaultThenEnglish)
{
    // Set before opening, as the language name is looked up when the text system opens.
    s_language = "Klingon";
    ASSERT_EQ(OpenTextSystem(), 1);
    EXPECT_STREQ(GetText(tools::kTextApplicationTitle), "Deeps") << "English after no Klingon and no Default";
    CloseTextSystem();

    // A "Default" language: the English folder with its own main table.
    fixtures::TempDir dir;
    std::string why;
    ASSERT_EQ(tools::MakeEnglishLanguageFolder(fs::path(dir.Path()) / "English", tools::kDefaultFontFolder, &why), 0)
        << why;
    // Copies the whole folder, fonts and index included, so that only the main table has to be
    // replaced to tell the two languages apart.
    fs::copy(fs::path(dir.Path()) / "English", fs::path(dir.Path()) / "Default");
    std::vector<uint8_t> table;
    ASSERT_TRUE(tools::MakeStringTable(1091, {{tools::kTextApplicationTitle, "Default title"}}, table, &why)) << why;
    // Writes over the copied main table, whose id 1091 is also in its file name. The path is
    // joined without a slash because Path() already ends in one.
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.Path() + "Default/Text1091.dat", table.data(), table.size()));
    SetTextFolder(dir.Path().c_str());
    // The language is still "Klingon", and both other folders exist now, so reading the new title
    // shows that Default is tried before English.
    ASSERT_EQ(OpenTextSystem(), 1);
    EXPECT_EQ(Wide(GetText(tools::kTextApplicationTitle)), u"Default title");
}

TEST(LanguageFolder, SameBytesOnEveryRun)
{
    fixtures::TempDir dir;
    std::string why;
    const fs::path first = fs::path(dir.Path()) / "first";
    const fs::path second = fs::path(dir.Path()) / "second";
    ASSERT_EQ(tools::MakeEnglishLanguageFolder(first, tools::kDefaultFontFolder, &why), 0) << why;
    ASSERT_EQ(tools::MakeEnglishLanguageFolder(second, tools::kDefaultFontFolder, &why), 0) << why;
    size_t files = 0, total = 0;
    // Takes the names from the first folder and opens the file of the same name in the second; one
    // that is missing there ends the test.
    for (const fs::directory_entry& entry : fs::directory_iterator(first)) {
        std::string a, b;
        ASSERT_TRUE(fixtures::ReadFileBytes(entry.path().string(), a));
        ASSERT_TRUE(fixtures::ReadFileBytes((second / entry.path().filename()).string(), b)) << entry.path();
        EXPECT_EQ(a, b) << entry.path().filename();
        ++files;
        total += a.size();
    }
    // Index, two conversion tables, two text tables and 17 faces.
    EXPECT_EQ(files, 22u);
    EXPECT_LT(total, 512u * 1024u) << "the sample language stays small";
}

TEST(LanguageFolder, MissingFontsFailWithAReason)
{
    fixtures::TempDir dir;
    std::string why;
    // The font folder named here does not exist. The reason must name it, so that a user can see
    // which path to put right.
    EXPECT_EQ(tools::MakeEnglishLanguageFolder(fs::path(dir.Path()) / "English", dir.Path() + "nofonts", &why), -1);
    EXPECT_NE(why.find("nofonts"), std::string::npos) << why;
    // Nothing is made before the fonts are found.
    EXPECT_FALSE(fs::exists(fs::path(dir.Path()) / "English"));
}

// A level that cannot be written names the file or folder that failed: here
// a file stands where the levels' folder "data" must go.
TEST(SampleLevels, AWriteFailureNamesThePath)
{
    fixtures::TempDir dir;
    // With a plain file of that name in place, the folder cannot be created, whatever rights the
    // user has.
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("data"), "x", 1));
    using Writer = int (*)(const fs::path&, std::string*);
    // The casts give both writers one pointer type, so that a single loop can run them. Each
    // starts with an empty reason, so the second cannot pass on the first one's text.
    for (Writer write : {Writer(&tools::WriteSampleLevel), Writer(&tools::WriteArenaLevel)}) {
        std::string why;
        EXPECT_NE(write(fs::path(dir.Path()), &why), 0);
        EXPECT_NE(why.find(dir.Path() + "data"), std::string::npos) << why;
    }
}

} // namespace
