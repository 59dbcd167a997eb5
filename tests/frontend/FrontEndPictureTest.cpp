// Pictures of the flat front end at 640 x 480 drawn into the headless
// display's memory surface with the sample texts and art, compared exactly
// with the committed ones (DEEPS_WRITE_GOLDEN=folder rewrites them): the
// main menu with its logo and glowing labels over its background, the
// single-player menu and the quit box over it, the pointer away from every
// button.
#include "FrontEndPicture.h"

#include <string>

#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/TempDir.h"

using namespace fetest;

namespace {

class FrontEndPictureTest : public FrontEndPictureFixture {
protected:
    static std::string GoldenFolder() { return fixtures::SourcePath("tests/frontend/FrontEndGolden"); }
    fixtures::TempDir m_failures;
};

TEST_F(FrontEndPictureTest, TheFlatMenusAndTheQuitBoxAt640x480)
{
    UseSampleData();
    ShowMainMenu();
    MoveTo(2, 2);
    Frame();
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "main_menu_640x480", DrawFrontEnd());

    ShowFrontEndWindow(frontEnd(), 0, 1);
    ShowFrontEndWindow(frontEnd(), 1, 2);
    Frame();
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "single_player_640x480", DrawFrontEnd());

    ShowFrontEndWindow(frontEnd(), 0, 2);
    FrontEndNavigate(1, 8 | (255 << 16), &frontEnd());
    ASSERT_TRUE(Visible(44));
    Frame();
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "message_box_640x480", DrawFrontEnd());
}

TEST_F(FrontEndPictureTest, TheMainMenuWithItsFirstLabelGlowingAt640x480)
{
    UseSampleData();
    ShowMainMenu();
    PointAtLabel(1, 2);
    Frame();
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "main_menu_play_glowing_640x480",
                                    DrawFrontEnd());
}

} // namespace
