/*
 * Runs the text system against language folders written to a temporary directory. WriteLanguage
 * makes a folder with index, converters, string tables and faces, and can leave out single files
 * or an index entry; the tests then open the system, read texts and fonts, and close it. Faces and
 * tables carry marks, such as a line height or a row with the id or language name, so that a check
 * can tell which one was loaded. The text system is global, so the fixture sets its folder and
 * language source before each test and clears them after. Later tests count references to show who
 * holds a resource.
 */
#include "library/TextSystem.h"

#include "library/CharMap.h"
#include "library/ResourceIndex.h"
#include "library/Settings.h"
#include "library/StringHelpers.h"
#include "library/StringTable.h"
#include "library/gfx/Font.h"
#include "library/gfx/FontFace.h"

#include "fixtures/CharMapWriter.h"
#include "fixtures/F4pmWriter.h"
#include "fixtures/LogCapture.h"
#include "fixtures/ResIdxWriter.h"
#include "fixtures/StringTableWriter.h"
#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using fixtures::PlainRow;
using fixtures::ResIdxEntry;
using fixtures::StringRow;

// Every face a language needs: the global fonts' and the scaled fonts'.
const uint32_t kFaceIds[] = {1092, 1093, 1095, 1096, 1097, 1098, 1099, 1100, 1101,
                             1102, 1108, 1109, 1110, 1111, 1112, 1113};
// Level tables written: message 1056 (level 1), 1080 (25), 1081 (26, 35
// to 40); information 1000 (level 1), 1025 (35).
const uint32_t kLevelTableIds[] = {1000, 1025, 1056, 1080, 1081};

// Faces tell their id by their line height.
uint8_t FaceMark(uint32_t id) { return uint8_t(id - 1080); }

// One 2 by 2 glyph for A is enough, as the tests look at the line height and the decoding, not at
// pixels. The mark is the id less 1080, from 12 for 1092 to 33 for 1113, so no two faces share it.
std::vector<uint8_t> Face(uint32_t id)
{
    fixtures::F4pmFont font;
    font.lineHeight = FaceMark(id);
    fixtures::F4pmGlyph glyph;
    glyph.code = 'A';
    glyph.character = 'A';
    glyph.width = 2;
    glyph.height = 2;
    glyph.advance = 3;
    glyph.coverage = {15, 0, 0, 15};
    font.glyphs.push_back(glyph);
    return fixtures::WriteF4pm(font);
}

// ASSERT_TRUE leaves only this helper; a failed write marks the test as failed, but the caller
// goes on.
void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(fixtures::WriteFileBytes(path, bytes.data(), bytes.size()));
}

// Writes a language folder whose main table's row 0 names the language.
// leaveOut: tables and faces whose files are not written; unindexed: an id
// whose entry the index leaves out (0: none).
void WriteLanguage(const fixtures::TempDir& dir, const std::string& name, const std::vector<uint32_t>& leaveOut = {},
                   uint32_t unindexed = 0)
{
    std::string folder = dir.File(name) + "/";
    mkdir(folder.c_str(), 0755);
    // An entry is id, kind and file name. Kind 0 is the narrow-to-wide converter, 1 the
    // wide-to-narrow map, 3 a string table and 4 a face; later tests ask the index for the same
    // pairs of id and kind.
    std::vector<ResIdxEntry> entries = {{1, 0, "MbToWide.dat"}, {2, 1, "WideToMb.dat"}};
    Write(folder + "MbToWide.dat", fixtures::WriteCodePageWideTable());
    Write(folder + "WideToMb.dat", fixtures::WriteCodePageCharMap());
    std::vector<uint32_t> tables(std::begin(kLevelTableIds), std::end(kLevelTableIds));
    tables.push_back(1090);
    tables.push_back(1091);
    for (uint32_t id : kFaceIds)
        tables.push_back(id);
    std::sort(tables.begin(), tables.end());
    for (uint32_t id : tables) {
        bool face = id >= 1092;
        std::string file = std::to_string(id) + (face ? ".f4p" : ".dat");
        // Entered before the leave-out check, so a file left out is still listed and the text
        // system meets a known id without a file. The unindexed case is the reverse: the file is
        // written, and its entry is taken out after the loop.
        entries.push_back({id, uint16_t(face ? 4 : 3), file});
        if (std::find(leaveOut.begin(), leaveOut.end(), id) != leaveOut.end())
            continue;
        if (face)
            Write(folder + file, Face(id));
        else if (id == 1091)
            Write(folder + file, fixtures::WriteStringTable(id, {PlainRow(name), PlainRow("Caf\xE9"),
                                                                 StringRow().Literal("x").Tag(1).End()}));
        else if (id == 1090)
            Write(folder + file, fixtures::WriteStringTable(id, {PlainRow("aux"),
                                                                 StringRow()
                                                                     .Literal("You have ")
                                                                     .Tag(1)
                                                                     .Literal(" gold, ")
                                                                     .Tag(2)
                                                                     .Literal(".")
                                                                     .End()}));
        else
            Write(folder + file, fixtures::WriteStringTable(id, {PlainRow("table " + std::to_string(id))}));
    }
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [unindexed](const ResIdxEntry& e) { return unindexed && e.id == unindexed; }),
                  entries.end());
    Write(folder + "ResIdx.dat", fixtures::WriteResIdx(entries));
}

// Read on each call of PlayerLanguage, so a test can change the language after SetUp has installed
// the function.
const char* g_language = "French";
const char* PlayerLanguage() { return g_language; }

class TextSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_language = "French";
        SetTextFolder(dir.Path().c_str());
        SetTextLanguageNameSource(PlayerLanguage);
    }
    void TearDown() override
    {
        // Runs too after tests that have closed the system already or never opened it here, so
        // closing must be allowed in both states. It comes before the folder is cleared and before
        // dir goes away.
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
    }

    fixtures::TempDir dir;
};

TEST_F(TextSystemTest, OpensThePlayersLanguage)
{
    WriteLanguage(dir, "French");
    WriteLanguage(dir, "English");
    ASSERT_EQ(OpenTextSystem(), 1);
    EXPECT_TRUE(IsTextSystemOpen());
    EXPECT_STREQ(GetText(0), "French");
    EXPECT_STREQ(GetText(1), "Caf\xE9");
    EXPECT_EQ(GetText(2), nullptr) << "not plain text";
    EXPECT_EQ(GetText(3), nullptr) << "no such row";
    EXPECT_STREQ(GetAuxText(0), "aux");
    // The getters differ: for a row with tags, or no row, GetText returns null, but the auxiliary
    // and special getters return an empty text.
    EXPECT_STREQ(GetAuxText(1), "");
    EXPECT_STREQ(GetAuxText(7), "");
    EXPECT_STREQ(GetSpecialText(3), "");
    // The global fonts have their faces, slot by slot, in opaque white.
    const uint32_t order[] = {1108, 1109, 1110, 1098, 1099, 1111, 1102, 1112, 1113};
    for (int i = 0; i < kGlobalFontCount; ++i) {
        ASSERT_NE(GetGlobalFont(i)->PeekFace(), nullptr) << i;
        EXPECT_EQ(GetGlobalFont(i)->PeekFace()->GetLineHeight(), FaceMark(order[i])) << i;
        EXPECT_EQ(GetGlobalFont(i)->GetColour().colour, 0xFFFFFFFFu);
        EXPECT_EQ(GetGlobalFont(i)->GetAntialiasing(), 1u);
    }
}

TEST_F(TextSystemTest, FormatsAuxTextWithInsertedValues)
{
    WriteLanguage(dir, "French");
    ASSERT_EQ(OpenTextSystem(), 1);
    // The first argument of a value is the number of the tag it fills. In row 1 of the auxiliary
    // table tag 1 takes the gold and tag 2 the name, which is narrow text and is converted for the
    // wide result.
    QvIntegerVTag gold(1, 1250);
    QvMBStringVTag name(2, "Andr\xE9");
    char16_t wide[64];
    EXPECT_EQ(QvStringTable::FormatWide(GetAuxTextTable(), wide, 64, 1, &gold, &name, nullptr), 0);
    EXPECT_EQ(std::u16string(wide), u"You have 1250 gold, Andr\u00E9.");
    char narrow[64];
    EXPECT_EQ(QvStringTable::FormatNarrow(GetAuxTextTable(), narrow, 64, 1, &gold, &name, nullptr), 0);
    EXPECT_STREQ(narrow, "You have 1250 gold, Andr\xE9.");
    QvUniStringVTag word(1, u"\u00E9t\u00E9");
    // Row 2 is x followed by tag 1. Here the inserted text is wide and the result narrow, so
    // U+00E9 becomes the byte 0xE9.
    EXPECT_EQ(QvStringTable::FormatNarrow(GetTextTable(), narrow, 64, 2, &word), 0);
    EXPECT_STREQ(narrow, "x\xE9t\xE9");
}

TEST_F(TextSystemTest, FallsBackToDefaultThenEnglish)
{
    // The folders are tried in the order player's language, Default, English. Each later step
    // deletes the index of the folder that won, so the next open has to move on, and the last
    // finds none and returns 0.
    WriteLanguage(dir, "Default");
    WriteLanguage(dir, "English");
    mkdir(dir.File("French").c_str(), 0755); // a folder without "ResIdx.dat"
    ASSERT_EQ(OpenTextSystem(), 1);
    EXPECT_STREQ(GetText(0), "Default");
    CloseTextSystem();

    std::remove(dir.File("Default/ResIdx.dat").c_str());
    ASSERT_EQ(OpenTextSystem(), 1);
    EXPECT_STREQ(GetText(0), "English");
    CloseTextSystem();

    std::remove(dir.File("English/ResIdx.dat").c_str());
    EXPECT_EQ(OpenTextSystem(), 0);
    EXPECT_FALSE(IsTextSystemOpen());
}

TEST_F(TextSystemTest, AnEmptyIndexLeavesTheOtherLanguagesReachable)
{
    WriteLanguage(dir, "French");
    WriteLanguage(dir, "English");
    // The index is well formed but has no entries; such a language is passed over like one without
    // an index.
    Write(dir.File("French/ResIdx.dat"), fixtures::WriteResIdx({}));
    ASSERT_EQ(OpenTextSystem(), 1);
    EXPECT_STREQ(GetText(0), "English");
}

TEST_F(TextSystemTest, LanguageNamesStayInsideTheTextFolder)
{
    WriteLanguage(dir, "English");
    WriteLanguage(dir, "French");
    // A name with a path separator is not used, so the open falls back to English. SelectLanguage
    // refuses such a name and an empty one with -1, even where the folder exists, and takes the
    // plain French afterwards.
    g_language = "../French";
    ASSERT_EQ(OpenTextSystem(), 1);
    EXPECT_STREQ(GetText(0), "English");
    EXPECT_EQ(SelectLanguage("French/"), -1);
    EXPECT_EQ(SelectLanguage(""), -1);
    EXPECT_EQ(SelectLanguage("French"), 0);
}

TEST_F(TextSystemTest, AMissingResourceStopsStartUpAndCloseReleasesTheRest)
{
    struct Case {
        const char* what;
        uint32_t missing;
    };
    const Case cases[] = {{"main table", 1091}, {"second table", 1090}, {"a global face", 1111}};
    for (const Case& c : cases) {
        // A new folder for each case, so that files of the case before cannot fill the gap. The
        // system is closed before the folder goes out of scope.
        fixtures::TempDir folder;
        SetTextFolder(folder.Path().c_str());
        WriteLanguage(folder, "French", {c.missing});
        EXPECT_EQ(OpenTextSystem(), 0) << c.what;
        EXPECT_FALSE(IsTextSystemOpen());
        // Called although the open failed: afterwards no main table or index may be left,
        // whichever resource stopped the start-up.
        CloseTextSystem();
        EXPECT_EQ(GetText(0), nullptr);
        EXPECT_EQ(GetTextResourceIndex(), nullptr);
    }
    SetTextFolder(dir.File("NoSuchFolder").c_str());
    EXPECT_EQ(OpenTextSystem(), 0);
}

TEST_F(TextSystemTest, EveryMissingOrDamagedLanguageFileGivesOneLineNamingIt)
{
    struct Case {
        const char* what;
        const char* file;    // in the language folder
        int damage;          // 0 removed, 1 overwritten with junk, 2 left out of the index
        const char* expected; // the line's text after the folder path
    };
    // The expected text is the part after the folder path, so file names stand without it. The
    // closing bracket after 1091.dat belongs to the line written for a damaged string table.
    const Case cases[] = {
        {"wide converter missing", "MbToWide.dat", 0, "MbToWide.dat is missing"},
        {"character map missing", "WideToMb.dat", 0, "WideToMb.dat is missing"},
        {"main table missing", "1091.dat", 0, "1091.dat is missing"},
        {"second table missing", "1090.dat", 0, "1090.dat is missing"},
        {"a global face missing", "1111.f4p", 0, "1111.f4p is missing"},
        {"wide converter damaged", "MbToWide.dat", 1, "MbToWide.dat: no MPMU header"},
        {"character map damaged", "WideToMb.dat", 1, "WideToMb.dat: no MPUM header"},
        {"main table damaged", "1091.dat", 1, "1091.dat): no MPST header"},
        {"a global face damaged", "1108.f4p", 1, "1108.f4p: short file or bad magic"},
        {"main table not in the index", "1091.dat", 2, "ResIdx.dat has no resource 1091"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir folder;
        SetTextFolder(folder.Path().c_str());
        WriteLanguage(folder, "French", {}, c.damage == 2 ? 1091u : 0u);
        const std::string path = folder.File("French/") + c.file;
        if (c.damage == 0)
            ASSERT_EQ(std::remove(path.c_str()), 0);
        else if (c.damage == 1)
            Write(path, {'j', 'u', 'n', 'k', 0, 0, 0, 0, 0, 0, 0, 0});
        fixtures::LogCapture log;
        EXPECT_EQ(OpenTextSystem(), 0);
        // The text and the folder path are counted apart. With one line in all besides the header
        // and the empty line, both matches must be in the same line.
        EXPECT_EQ(log.CountLines(c.expected), 1) << log.Messages();
        EXPECT_EQ(log.CountLines(folder.File("French/")), 1) << log.Messages();
        // One line in all, after the log's header and its empty line.
        EXPECT_EQ(log.CountLines(""), 3) << log.Messages();
        CloseTextSystem();
    }
}

TEST_F(TextSystemTest, LevelTables)
{
    WriteLanguage(dir, "French");
    // Loading needs an open text system, though the files are there already.
    EXPECT_EQ(LoadLevelMessageTextTable(1), 0) << "closed";
    ASSERT_EQ(OpenTextSystem(), 1);
    EXPECT_EQ(LoadLevelMessageTextTable(1), 1);
    EXPECT_EQ(LoadLevelInfoTextTable(1), 1);
    EXPECT_STREQ(GetLevelMessageText(0), "table 1056");
    EXPECT_STREQ(GetLevelInfoText(0), "table 1000");
    EXPECT_STREQ(GetLevelInfoText(1), "");

    EXPECT_EQ(LoadLevelMessageTextTable(25), 1);
    EXPECT_STREQ(GetLevelMessageText(0), "table 1080");
    EXPECT_EQ(LoadLevelInfoTextTable(25), 0);
    EXPECT_STREQ(GetLevelInfoText(0), "") << "the previous table is released";

    EXPECT_EQ(LoadLevelMessageTextTable(35), 1);
    EXPECT_EQ(LoadLevelInfoTextTable(35), 1);
    EXPECT_STREQ(GetLevelMessageText(0), "table 1081");
    EXPECT_STREQ(GetLevelInfoText(0), "table 1025");

    // Level 0 has no table; the failed load leaves none of the former texts behind.
    EXPECT_EQ(LoadLevelMessageTextTable(0), 0);
    EXPECT_STREQ(GetLevelMessageText(0), "");
    EXPECT_EQ(LoadLevelMessageTextTable(2), 0) << "listed table without a file";
    EXPECT_EQ(LoadLevelMessageTextTable(60), 0);
    EXPECT_EQ(LoadLevelInfoTextTable(-1), 0);
}

TEST(TextSystemTables, LevelTableIds)
{
    struct Case {
        int32_t level;
        uint32_t message;
        uint32_t info;
    };
    // In these rows the message id is the level plus 1055 up to level 34: 24 gives 1079 and 34
    // gives 1089. Information ids come in runs, tested at their ends: levels 1 to 24 add 999, 27
    // to 31 add 1004 and 35 to 40 add 990, so 40 gives 1030. A 0 means that the level has no
    // table.
    const Case cases[] = {{0, 0, 0},       {1, 1056, 1000},    {24, 1079, 1023}, {25, 1080, 0},
                          {26, 1081, 1024}, {27, 1082, 1031},  {31, 1086, 1035}, {32, 1087, 0},
                          {34, 1089, 0},    {35, 1081, 1025},  {40, 1081, 1030}, {41, 0, 0},
                          {59, 0, 0},       {60, 0, 0},        {-5, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(LevelMessageTableId(c.level), c.message) << c.level;
        EXPECT_EQ(LevelInfoTableId(c.level), c.info) << c.level;
    }
}

TEST(TextSystemTables, ScaledFaceIds)
{
    struct Case {
        int32_t width;
        uint32_t faces[3];
    };
    // The faces grow with the width, but not at every step for every size: nominal 10 has face
    // 1093 at both 400 and 512, while 14 goes from 1095 to 1096 and 18 from 1097 to 1098.
    const Case cases[] = {
        {400, {1093, 1095, 1097}}, {512, {1093, 1096, 1098}}, {640, {1095, 1097, 1099}},
        {800, {1096, 1098, 1100}}, {1024, {1097, 1099, 1101}},
    };
    for (const Case& c : cases) {
        int32_t nominal[3] = {10, 14, 18};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ScaledFontFaceId(ScaledFontSize(nominal[i], c.width)), c.faces[i]) << c.width << " " << i;
    }
}

TEST_F(TextSystemTest, ScaledFontsGetTheirFaces)
{
    WriteLanguage(dir, "French");
    ASSERT_EQ(OpenTextSystem(), 1);
    EXPECT_EQ(LoadScaledFonts(400), 1);
    const uint32_t expected[] = {1093, 1095, 1097};
    for (int i = 0; i < kScaledFontCount; ++i) {
        ASSERT_NE(GetScaledFont(i)->PeekFace(), nullptr);
        EXPECT_EQ(GetScaledFont(i)->PeekFace()->GetLineHeight(), FaceMark(expected[i]));
        EXPECT_EQ(GetScaledFont(i)->GetAntialiasing(), 0u);
    }
    EXPECT_EQ(LoadScaledFonts(1024), 1);
    EXPECT_EQ(GetScaledFont(2)->PeekFace()->GetLineHeight(), FaceMark(1101));
    // Width 800 needs face 1100, which neither earlier width used, so it has to come from its
    // file. A face loaded before would still be held by the index.
    std::remove(dir.File("French/1100.f4p").c_str());
    EXPECT_EQ(LoadScaledFonts(800), 0);
}

TEST_F(TextSystemTest, ConvertsThroughTheLanguagesTables)
{
    char16_t wide[8] = {u'#'};
    char narrow[8] = {'#'};
    // Without a language the conversion returns 0, yet it empties the buffer, so the # is replaced
    // by a zero.
    EXPECT_EQ(TextToWide("abc", wide, 8), 0) << "no language yet";
    EXPECT_EQ(wide[0], 0);
    EXPECT_FALSE(IsCharacterAvailable(u'A'));
    WriteLanguage(dir, "French");
    ASSERT_EQ(OpenTextSystem(), 1);
    EXPECT_EQ(TextToWide("Caf\xE9 \x80", wide, 8), 1);
    EXPECT_EQ(std::u16string(wide), u"Caf\u00E9 \u20AC");
    // A text cut to fit still returns 1, with the last of the four places given to the zero.
    EXPECT_EQ(TextToWide("abcdefghij", wide, 4), 1);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(TextToNarrow(u"\u00E9t\u00E9", narrow, 8), 1);
    EXPECT_STREQ(narrow, "\xE9t\xE9");
    EXPECT_EQ(TextToNarrow(u"abc", narrow, 1), 1);
    EXPECT_STREQ(narrow, "");
    EXPECT_TRUE(IsCharacterAvailable(u'A'));
    EXPECT_TRUE(IsCharacterAvailable(u'\u20AC'));
    // Code 13 is refused though it is an ordinary byte of the code page; the character after it
    // lies outside the code page.
    EXPECT_FALSE(IsCharacterAvailable(13));
    EXPECT_FALSE(IsCharacterAvailable(u'\u8A9E'));
}

// A language whose wide converter has the lead value 200: bytes above 200
// lead two-byte codes.
void WriteLeadTwoHundredConverter(const fixtures::TempDir& dir, const std::string& name)
{
    // Replaces the converter file that WriteLanguage made, so it must be called after that and
    // before the file is loaded. The 600 entries are all x, as the tests need the lead value and
    // not the characters.
    Write(dir.File(name) + "/MbToWide.dat",
          fixtures::WriteWideTable(200, fixtures::MultiByteEndCode(200, 600), std::vector<char16_t>(600, u'x')));
}

// The added zero ends the text, so that a lead byte at the end of the input is still followed by a
// byte inside the vector.
uint16_t DecodeOne(const QvFontFace* face, std::vector<uint8_t> bytes)
{
    bytes.push_back(0);
    const uint8_t* cursor = bytes.data();
    return face->DecodeChar(cursor);
}

TEST_F(TextSystemTest, GlobalFacesDecodeWithTheLanguagesWideConverter)
{
    WriteLanguage(dir, "French");
    WriteLeadTwoHundredConverter(dir, "French");
    ASSERT_EQ(OpenTextSystem(), 1);
    QvResource* converter = nullptr;
    ASSERT_EQ(GetTextResourceIndex()->GetLoadedResourceById(1, 0, &converter), 0);
    ASSERT_NE(dynamic_cast<QvWideTable*>(converter), nullptr);
    for (int slot = 0; slot < kGlobalFontCount; ++slot) {
        const auto* face = dynamic_cast<const QvFourBitFontFace*>(GetGlobalFont(slot)->PeekFace());
        ASSERT_NE(face, nullptr) << slot;
        // One object: the index's resource 1, not a copy of its lead value.
        EXPECT_EQ(face->GetWideConverter(), converter) << slot;
        EXPECT_EQ(face->GetSingleByteCount(), 200) << slot;
    }
    const QvFontFace* face = GetGlobalFont(0)->PeekFace();
    // Single bytes give their value less one, so 200 gives 199. A pair gives 200 + (lead - 201) *
    // 255 + (second - 1): 201 and 255 give 454, and 202 and 1 start the next row at 455.
    EXPECT_EQ(DecodeOne(face, {200}), 199);
    EXPECT_EQ(DecodeOne(face, {201, 1}), 200);
    EXPECT_EQ(DecodeOne(face, {201, 255}), 454);
    EXPECT_EQ(DecodeOne(face, {202, 1}), 455);
    converter->Release();
}

TEST_F(TextSystemTest, AFaceLoadedBeforeTheConverterDecodesEveryByteAlone)
{
    WriteLanguage(dir, "French");
    WriteLeadTwoHundredConverter(dir, "French");
    QvResourceIndex* index = nullptr;
    int32_t read;
    ASSERT_EQ(ReadResourceIndex(&read, (dir.File("French") + "/").c_str(), &index), 0);
    QvResource* early = nullptr;
    // The order of these three loads is the test: a face takes the index's converter when it is
    // loaded, and does not look for it later. Face 1108 comes before the converter, 1109 after it.
    ASSERT_EQ(index->GetResourceById(1108, 4, &early), 0);
    QvResource* converter = nullptr;
    ASSERT_EQ(index->GetResourceById(1, 0, &converter), 0);
    QvResource* late = nullptr;
    ASSERT_EQ(index->GetResourceById(1109, 4, &late), 0);
    const auto* earlyFace = dynamic_cast<QvFourBitFontFace*>(early);
    const auto* lateFace = dynamic_cast<QvFourBitFontFace*>(late);
    ASSERT_NE(earlyFace, nullptr);
    ASSERT_NE(lateFace, nullptr);
    EXPECT_EQ(earlyFace->GetWideConverter(), nullptr);
    // Without a converter 202 is no lead byte and decodes alone to 201; the late face reads both
    // bytes and gets 455.
    EXPECT_EQ(DecodeOne(earlyFace, {202, 1}), 201);
    EXPECT_EQ(lateFace->GetWideConverter(), converter);
    EXPECT_EQ(DecodeOne(lateFace, {202, 1}), 455);
    // Index, late face and this test.
    EXPECT_EQ(converter->GetRefCount(), 3);
    // Dropping the index drops the faces, and the late face its converter.
    early->Release();
    late->Release();
    index->Release();
    EXPECT_EQ(converter->GetRefCount(), 1);
    converter->Release();
}

TEST_F(TextSystemTest, CloseReleasesEveryReferenceAndEmptiesTheFonts)
{
    WriteLanguage(dir, "French");
    ASSERT_EQ(OpenTextSystem(), 1);
    // Width 640 suits the shared face: nominal size 18 gives 1099 there, which global slot 4 uses
    // as well.
    ASSERT_EQ(LoadScaledFonts(640), 1);
    ASSERT_EQ(LoadLevelMessageTextTable(1), 1);
    // Held by this test across the close: one face of each kind of font,
    // the face both kinds share (1099: global slot 4, scaled size 18), the
    // converters and a table.
    QvFontFace* global = GetGlobalFont(0)->GetFace();
    QvFontFace* scaled = GetScaledFont(0)->GetFace();
    QvFontFace* shared = GetScaledFont(2)->GetFace();
    ASSERT_NE(global, nullptr);
    ASSERT_NE(scaled, nullptr);
    // PeekFace adds no reference, unlike GetFace, so this check does not change the counts that
    // follow.
    ASSERT_EQ(shared, GetGlobalFont(4)->PeekFace());
    // One count per holder: the index, the text system, the font, this test.
    EXPECT_EQ(global->GetRefCount(), 4);
    // The index, the text system twice, both fonts and this test.
    EXPECT_EQ(shared->GetRefCount(), 6);
    QvResource* toWide = nullptr;
    QvResource* toNarrow = nullptr;
    ASSERT_EQ(GetTextResourceIndex()->GetLoadedResourceById(1, 0, &toWide), 0);
    ASSERT_EQ(GetTextResourceIndex()->GetLoadedResourceById(2, 1, &toNarrow), 0);
    // GetTextTable lends its pointer, so the test needs a reference of its own to keep the table
    // past the close.
    QvStringTable* table = GetTextTable();
    table->AddRef();

    CloseTextSystem();
    for (int slot = 0; slot < kGlobalFontCount; ++slot) {
        EXPECT_EQ(GetGlobalFont(slot)->PeekFace(), nullptr) << slot;
        EXPECT_EQ(GetGlobalFont(slot)->GetColourMode(), uint32_t(kFontModeUnset)) << slot;
    }
    for (int slot = 0; slot < kScaledFontCount; ++slot)
        EXPECT_EQ(GetScaledFont(slot)->PeekFace(), nullptr) << slot;
    // Only this test's references are left; releasing them frees everything
    // (the sanitizer build reports anything still held).
    QvResource* held[] = {global, scaled, shared, table};
    for (QvResource* object : held) {
        EXPECT_EQ(object->GetRefCount(), 1);
        object->Release();
    }
    // The faces and the table held the converters until now.
    EXPECT_EQ(toWide->GetRefCount(), 1);
    EXPECT_EQ(toNarrow->GetRefCount(), 1);
    toWide->Release();
    toNarrow->Release();
}

// Without overrides the text system reads the settings: the data paths'
// text folder and the player's language name. Run in a child process so
// that the global settings object of this process is never built; the
// child leaves with _exit, writing nothing to any registry.
TEST_F(TextSystemTest, ByDefaultTheFolderAndLanguageComeFromTheSettings)
{
    WriteLanguage(dir, "English");
    WriteLanguage(dir, "Italian");
    const std::string folder = dir.Path();
    // The child answers through its exit code, as a failed EXPECT there would not reach this
    // process. English is there as well, so falling back would give another text than Italian and
    // end with 1.
    EXPECT_EXIT(
        {
            setenv("DEEPS_CONFIG_DIR", folder.c_str(), 1);
            SetTextFolder(nullptr);
            SetTextLanguageNameSource(nullptr);
            CSettings& settings = GetSettings();
            StringCopy(settings.Paths.TextPath, sizeof settings.Paths.TextPath, folder.c_str());
            settings.Player.SetLanguageName("Italian");
            const bool italian = OpenTextSystem() == 1 && std::string(GetText(0)) == "Italian";
            CloseTextSystem();
            // An empty text folder is no folder at all.
            settings.Paths.TextPath[0] = 0;
            const bool refused = OpenTextSystem() == 0;
            CloseTextSystem();
            _exit(italian && refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
