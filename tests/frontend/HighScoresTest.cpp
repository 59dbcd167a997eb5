// The high-score table: its file (a hand-made 1320-byte fixture, bad sizes,
// a failed write), the insertion rules, the row texts, and the name entry on
// a window 18 of rows, inputs and the OK button.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FrontEndSupport.h"
#include "fixtures/TempDir.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/HighScores.h"
#include "game/gui/GuiDescriptions.h"
#include "game/gui/TextGadgets.h"
#include "library/TextSystem.h"
#include "tools/LanguageFolder.h"

namespace {

// The layout written from its table, not through the encoder: score at 0,
// the name's 32 units at 4, the label's 32 units at 68, 132 bytes an entry.
struct HsFixtureEntry {
    // Signed here, but written through uint32_t as its two's-complement bits, so -7 is stored as
    // F9 FF FF FF.
    int32_t score;
    // At most 32 units reach the file. A name of exactly 32 fills the field and leaves no
    // terminator, which one test relies on.
    std::u16string name;
    std::u16string label;
};

// Stores one UTF-16 unit low byte first, whatever the host's byte order: 0x00C6 becomes C6 00.
// There is no bounds check, so the caller must keep at + 1 inside the vector.
void HsPutU16(std::vector<uint8_t>& bytes, size_t at, char16_t unit)
{
    bytes[at] = uint8_t(unit);
    bytes[at + 1] = uint8_t(unit >> 8);
}

// Builds the whole 1320-byte image from zeros, so a text shorter than its field ends in zero units
// and an entry not supplied stays blank. Entries past the tenth are ignored.
std::vector<uint8_t> HsFixtureFile(const std::vector<HsFixtureEntry>& entries)
{
    std::vector<uint8_t> bytes(1320, 0);
    for (size_t i = 0; i < entries.size() && i < 10; ++i) {
        const size_t at = i * 132;
        const uint32_t score = uint32_t(entries[i].score);
        // Low byte first: 900 = 0x0384 gives 84 03 00 00.
        for (int b = 0; b < 4; ++b)
            bytes[at + b] = uint8_t(score >> (8 * b));
        // The cap of 32 keeps a long name out of the label: the last unit lands at 4 + 62 = 66 and
        // 67, and the label starts at 68.
        for (size_t u = 0; u < entries[i].name.size() && u < 32; ++u)
            HsPutU16(bytes, at + 4 + 2 * u, entries[i].name[u]);
        for (size_t u = 0; u < entries[i].label.size() && u < 32; ++u)
            HsPutU16(bytes, at + 68 + 2 * u, entries[i].label[u]);
    }
    return bytes;
}

// Ten entries that differ from the default table in every score: 900, 800 and so on down to 0,
// named "P0" to "P9". A test can therefore tell a table that was read from one that was replaced
// by the defaults.
std::vector<HsFixtureEntry> HsCountdown()
{
    std::vector<HsFixtureEntry> entries;
    for (int32_t i = 0; i < 10; ++i)
        entries.push_back({900 - 100 * i, u"P" + std::u16string(1, char16_t(u'0' + i)), u"L"});
    return entries;
}

// Replaces any file already at the path. The stream closes when the function returns, so the bytes
// are on file before a test calls the loader.
void HsWrite(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened reads as an empty vector, so a comparison with expected bytes fails
// instead of throwing.
std::vector<uint8_t> HsRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Returns a new table by value at each call, so one case's insertion cannot leak into the next
// case's expectations.
HighScoreTable HsDefaults()
{
    HighScoreTable table;
    SetDefaultHighScores(table);
    return table;
}

TEST(HighScoreFile, DefaultTableAndItsBytes)
{
    const HighScoreTable table = HsDefaults();
    const int32_t scores[10] = {1000000, 800000, 600000, 400000, 200000, 100000, 80000, 60000, 40000, 20000};
    const char16_t* labels[10] = {u"20", u"19", u"18", u"17", u"14", u"14", u"11c", u"8", u"6a", u"2"};
    // Scores and labels are pinned exactly, while a default name only has to be present.
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(table.Entries[i].Score, scores[i]) << i;
        EXPECT_EQ(std::u16string(table.Entries[i].LevelLabel), labels[i]) << i;
        EXPECT_FALSE(std::u16string(table.Entries[i].PlayerName).empty()) << i;
    }
    const std::vector<uint8_t> bytes = EncodeHighScores(table);
    ASSERT_EQ(bytes.size(), 1320u);
    // 1000000 = 0x000F4240 little-endian at 0; entry 8's label "6a" at 8 x 132 + 68.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0x40, 0x42, 0x0F, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1124, bytes.begin() + 1130),
              (std::vector<uint8_t>{'6', 0, 'a', 0, 0, 0}));
    // 20000 = 0x4E20 at entry 9.
    EXPECT_EQ(bytes[1188], 0x20);
    EXPECT_EQ(bytes[1189], 0x4E);
}

TEST(HighScoreFile, ReadsTheFixtureFieldByField)
{
    std::vector<HsFixtureEntry> entries = HsCountdown();
    // A negative score shows that the four bytes are read back as signed.
    entries[3].score = -7;
    // U+00C6 lies outside ASCII but still takes one unit, so a reader that narrowed the text to
    // ASCII would fail here.
    entries[3].name = u"\u00C6lfric";
    std::vector<uint8_t> bytes = HsFixtureFile(entries);
    // Starting from the defaults means that a field the decoder left untouched would keep its old
    // value and be noticed.
    HighScoreTable table = HsDefaults();
    ASSERT_EQ(DecodeHighScores(bytes.data(), bytes.size(), table), 1);
    EXPECT_EQ(table.Entries[0].Score, 900);
    EXPECT_EQ(table.Entries[3].Score, -7);
    EXPECT_EQ(std::u16string(table.Entries[3].PlayerName), u"\u00C6lfric");
    EXPECT_EQ(std::u16string(table.Entries[9].PlayerName), u"P9");
    // Written back, the same bytes.
    EXPECT_EQ(EncodeHighScores(table), bytes);
}

TEST(HighScoreFile, TextsThatFillTheirFieldAreEndedWithinIt)
{
    std::vector<HsFixtureEntry> entries = HsCountdown();
    entries[0].name = std::u16string(32, u'N');    // no terminator in the field
    entries[0].label = std::u16string(32, u'L');
    std::vector<uint8_t> bytes = HsFixtureFile(entries);
    HighScoreTable table;
    ASSERT_EQ(DecodeHighScores(bytes.data(), bytes.size(), table), 1);
    // The last of the 32 units gives way to the terminator, which leaves 31.
    EXPECT_EQ(std::u16string(table.Entries[0].PlayerName), std::u16string(31, u'N'));
    EXPECT_EQ(std::u16string(table.Entries[0].LevelLabel), std::u16string(31, u'L'));
    EXPECT_EQ(std::u16string(table.Entries[1].PlayerName), u"P1");   // the next entry starts at 132
    // Units after a terminator are not kept.
    bytes[4 + 2] = 0;
    ASSERT_EQ(DecodeHighScores(bytes.data(), bytes.size(), table), 1);
    EXPECT_EQ(std::u16string(table.Entries[0].PlayerName), u"N");
    // The file still holds 'N' at unit 5, and the same table object held 'N' there after the first
    // decode. A zero proves that the rest of the field is cleared, not just cut short at the
    // terminator.
    EXPECT_EQ(table.Entries[0].PlayerName[5], 0);
}

TEST(HighScoreFile, AWrongSizeOrMissingFileGivesTheDefaultTableWritten)
{
    struct Case {
        const char* what;
        int32_t size;          // -1: no file
    };
    // 1319 and 1321 sit one byte either side of the right size, so a check for "at least" or "at
    // most" 1320 would fail one of them.
    const Case cases[] = {{"missing", -1}, {"empty", 0}, {"1319 bytes", 1319}, {"1321 bytes", 1321}};
    const std::vector<uint8_t> defaults = EncodeHighScores(HsDefaults());
    for (const Case& c : cases) {
        fixtures::TempDir dir;
        const std::string path = dir.File("HiScores.dat");
        if (c.size >= 0) {
            std::vector<uint8_t> bytes = HsFixtureFile(HsCountdown());
            // Cuts the valid image for sizes 0 and 1319, and adds a single 0x55 byte for 1321. The
            // contents are otherwise good, so the size alone causes the refusal.
            bytes.resize(size_t(c.size), 0x55);
            HsWrite(path, bytes);
        }
        HighScoreTable table;
        // A marker that is neither a default nor a fixture score. It must be gone after the load,
        // even though the load reports 0.
        table.Entries[0].Score = 123;
        EXPECT_EQ(LoadHighScoreFile(table, path.c_str()), 0) << c.what;
        EXPECT_EQ(table.Entries[0].Score, 1000000) << c.what;
        // Falling back also rewrites the file, so the next load would find a table of the right
        // size.
        EXPECT_EQ(HsRead(path), defaults) << c.what;
        // Saving goes through a temporary file beside the real one, and that file must not be left
        // behind.
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << c.what;
    }
    // An exact file is taken as it stands.
    fixtures::TempDir dir;
    const std::string path = dir.File("HiScores.dat");
    const std::vector<uint8_t> good = HsFixtureFile(HsCountdown());
    HsWrite(path, good);
    HighScoreTable table;
    // 1 means the file itself was used; 0 above meant the defaults took its place.
    EXPECT_EQ(LoadHighScoreFile(table, path.c_str()), 1);
    EXPECT_EQ(table.Entries[0].Score, 900);
    EXPECT_EQ(HsRead(path), good);
}

TEST(HighScoreFile, AFailedWriteLeavesTheOldFileWhole)
{
    fixtures::TempDir dir;
    const std::string path = dir.File("HiScores.dat");
    const std::vector<uint8_t> old = HsFixtureFile(HsCountdown());
    HsWrite(path, old);
    // The temporary file cannot be made: a folder holds its name.
    std::filesystem::create_directory(path + ".tmp");
    // The save fails at its first step, before the real file is touched, and reports -1.
    EXPECT_EQ(SaveHighScores(HsDefaults(), path.c_str()), -1);
    EXPECT_EQ(HsRead(path), old);
    // With the folder gone the same call returns 0, which shows that the folder was the one
    // obstacle.
    std::filesystem::remove(path + ".tmp");
    EXPECT_EQ(SaveHighScores(HsDefaults(), path.c_str()), 0);
    EXPECT_EQ(HsRead(path), EncodeHighScores(HsDefaults()));
}

TEST(HighScoreTableRules, InsertionPlacesTiesAboveAndDropsTheLast)
{
    struct Case {
        int32_t score;
        int32_t position;          // -1: not entered
        int32_t lastAfter;         // entry 9's score afterwards
    };
    const Case cases[] = {
        {1000000, 0, 40000},   // the best equal score goes on top; 20000 leaves
        {1000001, 0, 40000},
        {40000, 8, 40000},     // a tie goes above the old equal entry
        {20000, 9, 20000},     // equal to the last still qualifies
        {19999, -1, 20000},
        {-5, -1, 20000},
    };
    for (const Case& c : cases) {
        // Each case needs an untouched table, because an insertion shifts the entries below it.
        HighScoreTable table = HsDefaults();
        HighScoreEntry entry;
        entry.Score = c.score;
        entry.PlayerName[0] = u'Q';
        // Asked before the insertion changes the table; the answer must agree with whether
        // InsertHighScore then returns a position or -1.
        EXPECT_EQ(QualifiesForHighScore(table, c.score), c.position >= 0) << c.score;
        EXPECT_EQ(InsertHighScore(table, entry), c.position) << c.score;
        // For 40000 the new entry takes place 8, the old 40000 moves down to 9 and 20000 drops
        // out, so the last score becomes 40000.
        EXPECT_EQ(table.Entries[9].Score, c.lastAfter) << c.score;
        if (c.position >= 0) {
            EXPECT_EQ(table.Entries[c.position].Score, c.score);
            EXPECT_EQ(std::u16string(table.Entries[c.position].PlayerName), u"Q");
            // At position 9 there is no lower place: the old last entry is the one dropped. The
            // expected name comes from a fresh default table, since this one has already shifted.
            if (c.position < 9) {   // the old entry one place lower, its name kept
                EXPECT_EQ(std::u16string(table.Entries[c.position + 1].PlayerName),
                          std::u16string(HsDefaults().Entries[c.position].PlayerName));
            }
        } else {
            // A refused score must leave every byte of the table as it was, not just the last
            // score.
            EXPECT_EQ(EncodeHighScores(table), EncodeHighScores(HsDefaults()));
        }
    }
}

TEST(HighScoreTableRules, LabelsAndRowTexts)
{
    // Map numbers run ahead of labels wherever one label covers several maps. Map 8 is "7" after
    // 6a and 6b, map 15 is "12" after 11a to 11c, and map 20 is "16" after 15a and 15b. Map 30
    // does not follow that offset and keeps its own number.
    const std::pair<int32_t, const char16_t*> labels[] = {
        {1, u"1"},    {5, u"5"},    {6, u"6a"},   {7, u"6b"},   {8, u"7"},    {11, u"10"},  {12, u"11a"},
        {13, u"11b"}, {14, u"11c"}, {15, u"12"},  {17, u"14"},  {18, u"15a"}, {19, u"15b"}, {20, u"16"},
        {24, u"20"},  {30, u"30"},
    };
    for (const auto& [map, label] : labels)
        EXPECT_EQ(HighScoreLevelLabel(map), label) << map;
    // The place counts from zero and is shown from one, padded on the left to two characters.
    EXPECT_EQ(HighScorePlaceText(0), " 1");
    EXPECT_EQ(HighScorePlaceText(9), "10");
    // Padded on the left to five characters; a longer score such as 1000000 is shown whole.
    EXPECT_EQ(HighScoreScoreText(123), "  123");
    EXPECT_EQ(HighScoreScoreText(1000000), "1000000");
    // A negative rating reads as one, not as a ten-digit number.
    EXPECT_EQ(HighScoreScoreText(-42), "  -42");
}

// A window 18 as the screen has it: header row 26, rows 27-36, name inputs
// 37-46 (length limit -1), the OK button 47; and window 26 to hide.
class HighScoreEntryTest : public fetest::FrontEndFixture {
protected:
    // Makes the English text folder once for all tests of the suite. The outcome is kept in s_made
    // and s_why, and SetUp asserts on them so that each test reports the reason for a failure.
    static void SetUpTestSuite()
    {
        s_texts = std::make_unique<fixtures::TempDir>();
        s_made = tools::MakeEnglishLanguageFolder(std::filesystem::path(s_texts->Path()) / "English",
                                                  tools::kDefaultFontFolder, &s_why) == 0;
    }
    static void TearDownTestSuite() { s_texts.reset(); }
    static const char* English() { return "English"; }

    // Points the shared settings at a private folder and describes the windows in memory. It does
    // not create the gadgets: each test calls Build when its settings are ready.
    void SetUp() override
    {
        fetest::FrontEndFixture::SetUp();
        ASSERT_TRUE(s_made) << s_why;
        // The folder and the language name are both given before the text system is opened.
        SetTextFolder(s_texts->Path().c_str());
        SetTextLanguageNameSource(English);
        ASSERT_EQ(OpenTextSystem(), 1);
        CSettings& settings = GetSettings();
        // Copies the full 260 bytes, so SettingsPath must be at least that long. The high-score
        // file lives in this folder, and redirecting it keeps the tests off the user's own table.
        std::memcpy(m_savedPath, settings.Paths.SettingsPath, sizeof m_savedPath);
        std::snprintf(settings.Paths.SettingsPath, sizeof settings.Paths.SettingsPath, "%s", m_dir.Path().c_str());
        m_savedLanguage = settings.Player.Language;
        m_savedRating = settings.Player.GetTotalEvilRating(kLevel);
        // Mode 1 is the campaign, the one mode here in which a rating can enter the table; the
        // refusal test overrides it.
        settings.Game.PreviousGameMode = 1;
        SetDefaultHighScores(HighScores());

        // Fills in what the gadgets share. Each caller then adds the fields peculiar to its kind.
        auto box = [](int8_t type, int32_t key, int16_t y) {
            GadgetDescription g;
            g.Type = type;
            g.KeyId = key;
            g.X = 100;
            g.Y = y;
            g.Width = 600;
            g.Height = 60;
            return g;
        };
        m_gadgets.push_back(box(kGadgetTextBox, kHighScoreHeaderRow, 100));
        for (int32_t row = 0; row < kHighScoreEntries; ++row) {
            // Rows are 80 apart and 60 high, so they never overlap: row 0 is at 200 and row 9 at
            // 920.
            GadgetDescription text = box(kGadgetTextBox, kHighScoreFirstRow + row, int16_t(200 + 80 * row));
            // Tells the text row which table entry it stands for.
            text.Arg3 = row;
            m_gadgets.push_back(text);
        }
        for (int32_t row = 0; row < kHighScoreEntries; ++row) {
            // Row and input share one index, so entry 8 pairs row gadget 35 with input 45.
            GadgetDescription input = box(kGadgetTextInput, kHighScoreFirstInput + row, int16_t(200 + 80 * row));
            // Puts the input to the right of its text row, which spans 100 to 700.
            input.X = 800;
            // No limit comes from the description, so the stops at 15 and 10 characters seen in
            // the tests must be set when the entry starts.
            input.Value2 = -1;
            m_gadgets.push_back(input);
        }
        GadgetDescription ok = box(kGadgetClickButton, kHighScoreOkButton, 1200);
        ok.Value2 = 65;
        m_gadgets.push_back(ok);
        GadgetDescription end;
        // A key of -1 ends a window's gadget list; without it the reader would run past the
        // vector.
        end.KeyId = -1;
        m_gadgets.push_back(end);
        m_end.KeyId = -1;
        m_windows[0] = {};
        m_windows[0].Id = kHighScoreWindow;
        m_windows[0].Width = 2560;
        m_windows[0].Height = 1920;
        // Taken after the last push_back, since growing the vector moves its storage and would
        // leave this pointer dangling.
        m_windows[0].Gadgets = m_gadgets.data();
        m_windows[1] = {};
        m_windows[1].Id = 26;
        // Starts visible so that a test can see whether the entry hides it.
        m_windows[1].Visible = 1;
        m_windows[1].Width = 100;
        m_windows[1].Height = 100;
        // Window 26 has an empty list: just the end marker.
        m_windows[1].Gadgets = &m_end;
        m_windows[2] = {};
        // An Id of -1 ends the window table, as a key of -1 ends a gadget list.
        m_windows[2].Id = -1;
        m_table[0] = &m_windows[0];
        m_table[1] = &m_windows[1];
        m_table[2] = &m_windows[2];
    }
    // Undoes SetUp on state that outlives the test: settings, the shared score table and the text
    // system. The base fixture goes last because frontEnd() is still needed here.
    void TearDown() override
    {
        CFrontEndComponent& fe = frontEnd();
        // The entry is ended before the gadgets are deleted, because the GUI's TextGadget points
        // at one of them while typing is active.
        fe.Gui.EndEntry();
        fe.Gui.DeleteGadgets();
        CSettings& settings = GetSettings();
        settings.Player.SetTotalEvilRating(kLevel, m_savedRating);
        settings.Player.Language = m_savedLanguage;
        std::memcpy(settings.Paths.SettingsPath, m_savedPath, sizeof m_savedPath);
        SetDefaultHighScores(HighScores());
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
        fetest::FrontEndFixture::TearDown();
    }
    // Kept apart from SetUp so that a test can change settings first, as the short-entry test does
    // with the language. The assertion inside leaves just this function, not the calling test.
    void Build()
    {
        CFrontEndComponent& fe = frontEnd();
        fe.Gui.DeleteGadgets();
        ASSERT_EQ(fe.Gui.CreateFromTable(m_table, &fe), 1);
    }
    // Gives null when the gadget is missing or is not a text input. Rows run from 0 to 9.
    CTextInput* Input(int32_t row) { return dynamic_cast<CTextInput*>(Gadget(kHighScoreWindow, kHighScoreFirstInput + row)); }
    std::string FilePath() const { return m_dir.File("HiScores.dat"); }

    // Map 14, whose label is "11c".
    static constexpr int32_t kLevel = 14;
    fixtures::TempDir m_dir;
    char m_savedPath[260] = {};
    uint16_t m_savedLanguage = 0;
    int32_t m_savedRating = 0;
    // Owns the descriptions that window 18 points into, so it must not grow after SetUp.
    std::vector<GadgetDescription> m_gadgets;
    GadgetDescription m_end;
    WindowDescription m_windows[3];
    const WindowDescription* m_table[3] = {};
    static inline std::unique_ptr<fixtures::TempDir> s_texts;
    static inline bool s_made = false;
    static inline std::string s_why;
};

TEST_F(HighScoreEntryTest, LoadWritesTheDefaultsAndDisablesTheInputs)
{
    Build();
    // One byte short, so the load falls back to the defaults and rewrites the file. The gadgets
    // are built first because the load also disables the inputs.
    HsWrite(FilePath(), std::vector<uint8_t>(1319, 1));
    frontend_screens::LoadHighScores(frontEnd());
    EXPECT_EQ(HsRead(FilePath()), EncodeHighScores(HsDefaults()));
    for (int32_t row = 0; row < kHighScoreEntries; ++row)
        EXPECT_EQ(Input(row)->Enabled, 0) << row;
}

TEST_F(HighScoreEntryTest, AWonCampaignLevelOpensItsRowAndStoresTheTypedName)
{
    Build();
    // 50000 lies between entry 7's 60000 and entry 8's 40000, so it takes place 8 and pushes 40000
    // down to 9.
    GetSettings().Player.SetTotalEvilRating(kLevel, 50000);
    ASSERT_EQ(GetSettings().Player.GetTotalEvilRating(kLevel), 50000);
    ASSERT_EQ(frontend_screens::StartHighScoreEntry(frontEnd(), kLevel), 1);
    // 50000 takes entry 8, labelled "11c"; its input holds the focus.
    EXPECT_EQ(HighScores().Entries[8].Score, 50000);
    EXPECT_EQ(std::u16string(HighScores().Entries[8].LevelLabel), u"11c");
    EXPECT_EQ(HighScores().Entries[9].Score, 40000);
    EXPECT_EQ(Input(8)->Enabled, 1);
    EXPECT_EQ(Input(7)->Enabled, 0);
    // Arg2 is 1 on the row being entered and returns to 0 when the entry ends.
    EXPECT_EQ(Gadget(kHighScoreWindow, kHighScoreFirstRow + 8)->Arg2, 1);
    EXPECT_EQ(Gadget(kHighScoreWindow, kHighScoreOkButton)->Param2, 104);
    EXPECT_TRUE(Visible(kHighScoreWindow));
    EXPECT_FALSE(Visible(26));
    CGuiManager& gui = frontEnd().Gui;
    ASSERT_EQ(gui.TextEntryActive, 1);
    ASSERT_EQ(gui.TextGadget, Input(8));

    // Nineteen characters are typed and the input keeps fifteen, so "kind" is lost.
    for (char16_t c : std::u16string(u"Grimwald the Unkind"))
        gui.KeyInput(c, &frontEnd());
    // 13 is the carriage return, which finishes the typing.
    gui.KeyInput(13, &frontEnd());
    EXPECT_EQ(std::u16string(Input(8)->GetText()), u"Grimwald the Un");   // 15 characters

    frontEnd().ResultLevel = kLevel;
    frontend_screens::EndHighScoreEntry(frontEnd());
    EXPECT_EQ(std::u16string(HighScores().Entries[8].PlayerName), u"Grimwald the Un");
    EXPECT_EQ(Gadget(kHighScoreWindow, kHighScoreFirstRow + 8)->Arg2, 0);
    EXPECT_EQ(Input(8)->Enabled, 0);
    // Read into a separate table, so a match proves that the name reached the file and not just
    // memory. The result 1 rules out a fallback to the defaults.
    HighScoreTable saved;
    EXPECT_EQ(LoadHighScoreFile(saved, FilePath().c_str()), 1);
    EXPECT_EQ(EncodeHighScores(saved), EncodeHighScores(HighScores()));
}

TEST_F(HighScoreEntryTest, TheShortEntryLanguageStopsTypingAtTen)
{
    // This language allows ten characters, where the test above allowed fifteen.
    GetSettings().Player.Language = 17;
    Build();
    // Beats the best default of 1000000, so the entry opens in row 0.
    GetSettings().Player.SetTotalEvilRating(kLevel, 2000000);
    ASSERT_EQ(frontend_screens::StartHighScoreEntry(frontEnd(), kLevel), 1);
    CGuiManager& gui = frontEnd().Gui;
    ASSERT_EQ(gui.TextGadget, Input(0));
    for (char16_t c : std::u16string(u"abcdefghijklmnop"))
        gui.KeyInput(c, &frontEnd());
    gui.KeyInput(13, &frontEnd());
    EXPECT_EQ(std::u16string(Input(0)->GetText()), u"abcdefghij");
}

TEST_F(HighScoreEntryTest, NoEntryOutsideAWonCampaignLevel)
{
    Build();
    GetSettings().Player.SetTotalEvilRating(kLevel, 2000000);
    struct Case {
        const char* what;
        int32_t mode;
        int32_t level;
        int32_t rating;
    };
    // In the first four cases 2000000 would top the table, so the mode or the level must cause the
    // refusal. The last case has the right mode and level, but 19999 is one below the last entry's
    // 20000.
    const Case cases[] = {
        {"a pet-dungeon game", 4, kLevel, 2000000},
        {"a skirmish", 2, kLevel, 2000000},
        {"level 25", 1, 25, 2000000},
        {"no level", 1, 0, 2000000},
        {"a rating below the table", 1, kLevel, 19999},
    };
    for (const Case& c : cases) {
        GetSettings().Game.PreviousGameMode = c.mode;
        GetSettings().Player.SetTotalEvilRating(kLevel, c.rating);
        EXPECT_EQ(frontend_screens::StartHighScoreEntry(frontEnd(), c.level), 0) << c.what;
        // A refusal leaves the shared table at its defaults, so the next case needs no reset.
        EXPECT_EQ(EncodeHighScores(HighScores()), EncodeHighScores(HsDefaults())) << c.what;
        EXPECT_EQ(frontEnd().Gui.TextEntryActive, 0) << c.what;
        EXPECT_TRUE(Visible(26)) << c.what;
    }
}

} // namespace
