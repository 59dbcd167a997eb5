// The flat main menu in a real SDL2 window, as the X server shows it, equals
// the committed 640 x 480 picture of it. Runs only with DEEPS_TEST_DISPLAY=1
// and a DISPLAY, e.g.:
//   DEEPS_HEADLESS=1 xvfb-run -a -s "-screen 0 1024x768x24" env DEEPS_TEST_DISPLAY=1
//     build/tests/deeps_tests_frontend --gtest_filter='*XvfbTest.*'
// (one command line).
// (./test.sh runs the *XvfbTest suites on its virtual display).
#include "FrontEndPicture.h"

using namespace fetest;

namespace {

class FrontEndPictureXvfbTest : public FrontEndPictureFixture {};

TEST_F(FrontEndPictureXvfbTest, PlainStartShowsTheMainMenuInARealWindow)
{
    goldentest::Picture golden;
    if (const std::string why = RealWindowUnavailable("main_menu_640x480.png", golden); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(OpenRealWindow());
    // A plain start: the front end over the game component, flat.
    GetSettings().Game.FrontEndActive = 1;
    UseSampleData();
    ShowMainMenu();
    MoveTo(2, 2);
    Frame();
    ExpectRealWindowShows(golden);
}

} // namespace
