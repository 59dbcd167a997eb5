// The high-score window of the front end's own table: its name inputs stop
// typing at 15 characters (10 in language 17), and a won campaign level's
// entry opens the input of its row there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "FrontEndSupport.h"
#include "fixtures/TempDir.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/HighScores.h"
#include "game/gui/TextGadgets.h"
#include "library/TextSystem.h"
#include "tools/LanguageFolder.h"

namespace high_score_window_test {

// Makes the texts once for the suite but opens them for each test, with the settings path pointed
// at a temporary folder. Tests pick a language, enter the front end with ShowMainMenu, then type
// through TypeIntoNewEntry.
class HighScoreWindowTest : public fetest::FrontEndFixture {
protected:
    // The typed characters must be in the font: the English texts and fonts.
    static void SetUpTestSuite()
    {
        s_texts = std::make_unique<fixtures::TempDir>();
        s_made = tools::MakeEnglishLanguageFolder(std::filesystem::path(s_texts->Path()) / "English",
                                                  tools::kDefaultFontFolder, &s_why) == 0;
    }
    static void TearDownTestSuite() { s_texts.reset(); }
    static const char* English() { return "English"; }

    void SetUp() override
    {
        fetest::FrontEndFixture::SetUp();
        ASSERT_TRUE(s_made) << s_why;
        SetTextFolder(s_texts->Path().c_str());
        SetTextLanguageNameSource(English);
        ASSERT_EQ(OpenTextSystem(), 1);
        CSettings& settings = GetSettings();
        // Copies the whole 260-byte array, so SettingsPath must be at least that long; TearDown
        // writes it back the same way.
        std::memcpy(m_savedPath, settings.Paths.SettingsPath, sizeof m_savedPath);
        std::snprintf(settings.Paths.SettingsPath, sizeof settings.Paths.SettingsPath, "%s", m_dir.Path().c_str());
        m_language = settings.Player.Language;
        m_rating = settings.Player.GetTotalEvilRating(kLevel);
    }
    void TearDown() override
    {
        CSettings& settings = GetSettings();
        // Ends the entry while the front end is still entered, because the base TearDown leaves
        // it. The texts are closed after that, and here rather than in the base, which closes only
        // what UseSampleData opened.
        frontEnd().Gui.EndEntry();
        settings.Player.SetTotalEvilRating(kLevel, m_rating);
        settings.Player.Language = m_language;
        std::memcpy(settings.Paths.SettingsPath, m_savedPath, sizeof m_savedPath);
        // Drops the name a test entered, so the next one starts from the default scores.
        SetDefaultHighScores(HighScores());
        fetest::FrontEndFixture::TearDown();
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
    }
    // Needs the front end entered first. Failures come back as marker strings, since a gtest
    // ASSERT cannot be used in a function that returns a value; the caller's comparison then shows
    // which step failed.
    std::u16string TypeIntoNewEntry(const std::u16string& typed)
    {
        GetSettings().Game.PreviousGameMode = 1;
        // The rating has to take the top row, because only the first input is looked at below.
        GetSettings().Player.SetTotalEvilRating(kLevel, 2000000);
        if (frontend_screens::StartHighScoreEntry(frontEnd(), kLevel) != 1)
            return u"(no entry)";
        auto* input = dynamic_cast<CTextInput*>(Gadget(kHighScoreWindow, kHighScoreFirstInput));
        if (!input || frontEnd().Gui.TextGadget != input)
            return u"(no focus)";
        // Sends every character through the GUI, even those past the limit, so it is the input
        // that must cut the text.
        for (char16_t c : typed)
            frontEnd().Gui.KeyInput(c, &frontEnd());
        // 13 is the carriage return. The text is read afterwards, so the name must still be in the
        // input once Enter has been handled.
        frontEnd().Gui.KeyInput(13, &frontEnd());
        return input->GetText();
    }

    static constexpr int32_t kLevel = 14;
    fixtures::TempDir m_dir;
    char m_savedPath[260] = {};
    uint16_t m_language = 0;
    int32_t m_rating = 0;
    static inline std::unique_ptr<fixtures::TempDir> s_texts;
    static inline bool s_made = false;
    static inline std::string s_why;
};

TEST_F(HighScoreWindowTest, TheWindowHasItsRowsAndInputs)
{
    ShowMainMenu();
    // The keys run on from the header to the tenth row. Rows carry 0 to 9 and the header carries
    // 10, so the fourth row expects 3.
    for (int32_t key = kHighScoreHeaderRow; key <= kHighScoreFirstRow + 9; ++key) {
        CButton* row = Gadget(kHighScoreWindow, key);
        ASSERT_NE(row, nullptr) << key;
        EXPECT_EQ(row->Arg3, key == kHighScoreHeaderRow ? 10 : key - kHighScoreFirstRow);
        EXPECT_EQ(row->OnDraw, &DrawHighScoreRow);
    }
    for (int32_t row = 0; row < kHighScoreEntries; ++row) {
        auto* input = dynamic_cast<CTextInput*>(Gadget(kHighScoreWindow, kHighScoreFirstInput + row));
        ASSERT_NE(input, nullptr) << row;
        EXPECT_EQ(input->Enabled, 0) << "disabled until a name is entered";
    }
}

TEST_F(HighScoreWindowTest, TypingStopsAtFifteenCharacters)
{
    GetSettings().Player.Language = 9;
    ShowMainMenu();
    // The name has 19 characters, spaces included, so the last four, "kind", are refused.
    EXPECT_EQ(TypeIntoNewEntry(u"Grimwald the Unkind"), u"Grimwald the Un");
}

TEST_F(HighScoreWindowTest, TypingStopsAtTenInLanguage17)
{
    GetSettings().Player.Language = 17;
    ShowMainMenu();
    // Sixteen letters would pass the other limit of 15 as well, so stopping at j shows that
    // language 17 has its own.
    EXPECT_EQ(TypeIntoNewEntry(u"abcdefghijklmnop"), u"abcdefghij");
}

} // namespace high_score_window_test
