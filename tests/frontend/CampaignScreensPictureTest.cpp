// Pictures of the flat front end's result, high-score and credits screens
// at 640 x 480 with the English sample texts and fonts, drawn into the
// headless display's memory surface and compared exactly with the committed
// ones (DEEPS_WRITE_GOLDEN=folder rewrites them).
#include "FrontEndPicture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/ResultRecordWriter.h"
#include "fixtures/TempDir.h"
#include "frontend/Credits.h"
#include "frontend/HighScores.h"
#include "frontend/LevelResults.h"
#include "library/TextSystem.h"
#include "tools/LanguageFolder.h"

using namespace fetest;

namespace {

// Draws three front-end screens from fixed state and compares each with its stored picture. The
// suite makes one English text folder that its tests share. SetUp opens the text system on that
// folder, and TearDown puts back the global settings, result rows and high scores. A test goes in
// through the main menu, sets up its data, switches the window and runs a frame before the drawing
// is taken.
class CampaignScreensPictureTest : public FrontEndPictureFixture {
protected:
    static void SetUpTestSuite()
    {
        s_texts = std::make_unique<fixtures::TempDir>();
        // The outcome is kept, not asserted here, so that SetUp can fail each test with the reason
        // in s_why. A return of 0 means the folder was made.
        s_made = tools::MakeEnglishLanguageFolder(std::filesystem::path(s_texts->Path()) / "English",
                                                  tools::kDefaultFontFolder, &s_why) == 0;
    }
    static void TearDownTestSuite() { s_texts.reset(); }
    static const char* English() { return "English"; }
    static std::string GoldenFolder() { return fixtures::SourcePath("tests/frontend/FrontEndGolden"); }

    void SetUp() override
    {
        FrontEndPictureFixture::SetUp();
        ASSERT_TRUE(s_made) << s_why;
        SetTextFolder(s_texts->Path().c_str());
        SetTextLanguageNameSource(English);
        // Takes no arguments, so the folder and the language name source have to be set before it.
        ASSERT_EQ(OpenTextSystem(), 1);
        CSettings& settings = GetSettings();
        // Copies 260 bytes whatever the length of the text, so SettingsPath must be at least as
        // large as m_savedPath.
        std::memcpy(m_savedPath, settings.Paths.SettingsPath, sizeof m_savedPath);
        std::snprintf(settings.Paths.SettingsPath, sizeof settings.Paths.SettingsPath, "%s", m_dir.Path().c_str());
    }
    void TearDown() override
    {
        CSettings& settings = GetSettings();
        settings.Player.ClearSlotRecords();
        LevelResults().clear();
        SetDefaultHighScores(HighScores());
        std::memcpy(settings.Paths.SettingsPath, m_savedPath, sizeof m_savedPath);
        // The front end goes down while the texts are still open. Only then is the text system
        // closed and its language source and folder cleared.
        FrontEndPictureFixture::TearDown();
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
    }

    fixtures::TempDir m_dir;
    fixtures::TempDir m_failures;
    char m_savedPath[260] = {};
    static inline std::unique_ptr<fixtures::TempDir> s_texts;
    static inline bool s_made = false;
    static inline std::string s_why;
};

TEST_F(CampaignScreensPictureTest, TheCampaignResultTable)
{
    ShowMainMenu();
    MoveTo(2, 2);
    CSettings& settings = GetSettings();
    CPlayerSettings& player = settings.Player;
    // Secret level 2 (map 27): the summary shows no campaign total.
    settings.Game.PreviousGameMode = 1;
    player.SecretLevelNumber = 2;
    const int32_t savedRating = player.GetTotalEvilRating(27);
    // TearDown does not reset this rating, so the test puts the old value back itself once the
    // picture is taken.
    player.SetTotalEvilRating(27, 123456);
    fixtures::ResultRecordFields fields;
    for (uint32_t i = 0; i < 11; ++i)
        fields.stats[i] = 10 * (i + 1);
    // Replaces the 80 from the loop with the bit pattern of a negative number in an unsigned
    // field.
    fields.stats[7] = uint32_t(-25);
    // 20480 + 205 = 20685, which is 5.05 times 4096 to the nearest whole number.
    fields.stats[11] = 5 * 4096 + 205;
    fields.won = 1;
    fields.seconds = 59 * 60 + 30;
    fields.byte65 = 2;
    fields.byte66 = 3;
    const std::vector<uint8_t> record = fixtures::WriteResultRecord(fields);
    player.SetSlotRecord(3, record.data());
    player.SetSlotValue(3, 83);
    // Is given only the front end, so the slot's record and value must already be in the settings.
    BuildLevelResults(frontEnd());
    SwitchFrontEndWindow(frontEnd(), 26, 1);
    SetLevelResultScrollRange(frontEnd());
    Frame();
    const goldentest::Picture picture = DrawFrontEnd();
    player.SetTotalEvilRating(27, savedRating);
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "level_result_640x480", picture);
}

TEST_F(CampaignScreensPictureTest, TheHighScoreTableWithARowBeingEntered)
{
    ShowMainMenu();
    MoveTo(2, 2);
    HighScoreTable& table = HighScores();
    SetDefaultHighScores(table);
    table.Entries[9].Score = -42;   // a negative score shows its sign
    const char16_t name[] = u"Grimwald";
    // The size counts the ending zero: 9 units, 18 bytes.
    std::memcpy(table.Entries[3].PlayerName, name, sizeof name);
    Gadget(kHighScoreWindow, kHighScoreFirstRow + 3)->Arg2 = 1;
    SwitchFrontEndWindow(frontEnd(), kHighScoreWindow, 1);
    Frame();
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "high_scores_640x480", DrawFrontEnd());
}

TEST_F(CampaignScreensPictureTest, ACreditsFrame)
{
    ShowMainMenu();
    MoveTo(2, 2);
    SwitchFrontEndWindow(frontEnd(), 40, 1);
    RestartCredits();
    // 4 s of roll: 160 pixels up from the box's bottom.
    Frame();
    // A restarted roll moves one pixel at its first draw, however late that is. The frame before
    // this line uses up that draw, so the 4000 ms count in full, at 25 ms a pixel.
    clock->AdvanceMilliseconds(4000);
    Frame();
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "credits_640x480", DrawFrontEnd());
}

} // namespace
