// The briefing's captions with the English texts and fonts open: a level
// whose name-only flag is set shows the "Your task" caption (164) but not
// the "Good to know" one (167); another level shows both.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "FrontEndPicture.h"
#include "fixtures/LevelHeaderWriter.h"
#include "fixtures/TempDir.h"
#include "frontend/LevelBriefing.h"
#include "game/support/WorldTestSupport.h"
#include "library/TextSystem.h"
#include "tools/LanguageFolder.h"

namespace level_briefing_caption_test {

// Draws the pet-dungeon briefing for two levels that differ in one header flag and counts lit
// pixels where each caption belongs. The text folder is made once for the suite, while SetUp opens
// the texts and writes the two level headers for each test. The test types a level name, starts
// the briefing, draws a frame and measures it through LitIn. TearDown must clear the typed name
// and close the texts, since both belong to shared state.
class LevelBriefingCaptionTest : public fetest::FrontEndPictureFixture {
protected:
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
        fetest::FrontEndPictureFixture::SetUp();
        ASSERT_TRUE(s_made) << s_why;
        SetTextFolder(s_texts->Path().c_str());
        SetTextLanguageNameSource(English);
        ASSERT_EQ(OpenTextSystem(), 1);
        fixtures::LevelFileSet files;
        for (const char* name : {"mpd8", "mpd9"}) {
            fixtures::LevelHeaderSpec spec;
            spec.fileName = name;
            spec.players = 3;
            // The fourth character tells the levels apart: "mpd8" gets the name-only flag, "mpd9"
            // does not.
            spec.flags = uint16_t(fixtures::kLevelFlagPetDungeon |
                                  (name[3] == '8' ? fixtures::kLevelFlagNameOnly : 0));
            fixtures::AddLevelHeaderFiles(files, spec);
        }
        ASSERT_TRUE(files.WriteAll(m_environment.Folder()));
    }
    void TearDown() override
    {
        frontEnd().TypedLevelName.clear();
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
        fetest::FrontEndPictureFixture::TearDown();
    }

    // Lit pixels of the drawn frame inside a gadget of window 7.
    int32_t LitIn(const goldentest::Picture& picture, int32_t key)
    {
        // The rectangle is clipped to the picture, so a gadget partly off the frame cannot index
        // outside the pixels and one wholly outside counts 0.
        QvRect rect;
        Gadget(7, key)->GetScreenRect(rect);
        int32_t lit = 0;
        for (int32_t y = std::max(rect.top, 0); y < std::min(rect.bottom, picture.height); ++y)
            for (int32_t x = std::max(rect.left, 0); x < std::min(rect.right, picture.width); ++x)
                lit += (picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] & 0xFFFFFFu) != 0 ? 1 : 0;
        return lit;
    }

    static inline std::unique_ptr<fixtures::TempDir> s_texts;
    static inline bool s_made = false;
    static inline std::string s_why;
    gametest::WorldEnvironment m_environment;
};

TEST_F(LevelBriefingCaptionTest, ANameOnlyLevelSkipsTheSecondCaption)
{
    struct Case {
        const char16_t* level;
        bool nameOnly;
    };
    for (const Case& c : {Case{u"mpd8", true}, Case{u"mpd9", false}}) {
        EnterWith(38);
        Frame(3);
        // The typed name makes the briefing take this level instead of a numbered one.
        frontEnd().TypedLevelName = c.level;
        ASSERT_EQ(StartLevelBriefing(frontEnd(), kBriefingPetDungeon), 1);
        ShowFrontEndWindow(frontEnd(), 0, 38);
        EXPECT_EQ(IsLevelNameOnly(), c.nameOnly);
        // Parks the pointer in the corner, away from the captions, before the frame is drawn.
        MoveTo(2, 2);
        Frame();
        const goldentest::Picture picture = DrawFrontEnd();
        // Caption 164 is the control: it must show in both cases, so a blank 167 cannot come from
        // a frame that drew no text.
        EXPECT_GT(LitIn(picture, 164), 0);
        if (c.nameOnly)
            EXPECT_EQ(LitIn(picture, 167), 0);
        else
            EXPECT_GT(LitIn(picture, 167), 0);
        // The title has a subtitle only when the flag is clear.
        EXPECT_EQ(GetLevelNameLabel().find(" - ") != std::string::npos, !c.nameOnly);
        // Leaves the front end so that the next pass can enter it afresh.
        frontEnd().Leave();
    }
}

} // namespace level_briefing_caption_test
