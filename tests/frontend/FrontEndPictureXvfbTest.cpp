// The flat main menu in a real SDL2 window, as the X server shows it, equals
// the committed 640 x 480 picture of it. Runs only with DEEPS_TEST_DISPLAY=1
// and a DISPLAY, e.g.:
//   DEEPS_HEADLESS=1 xvfb-run -a -s "-screen 0 1024x768x24" env DEEPS_TEST_DISPLAY=1
//     build/tests/deeps_tests_frontend --gtest_filter='*XvfbTest.*'
// (one command line).
// (./test.sh runs the *XvfbTest suites on its virtual display).
#include "FrontEndPicture.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/GoldenPicture.h"
#include "engine/RootWindowPicture.h"
#include "fixtures/BuildPaths.h"
#include "library/LibraryCore.h"
#include "platform/Window.h"

using namespace fetest;

namespace {

class FrontEndPictureXvfbTest : public FrontEndPictureFixture {};

TEST_F(FrontEndPictureXvfbTest, PlainStartShowsTheMainMenuInARealWindow)
{
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (!wanted || std::strcmp(wanted, "1") != 0 || !x11 || !*x11)
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 with a DISPLAY to run";
    goldentest::Picture golden;
    ASSERT_TRUE(goldentest::ReadArgb(fixtures::SourcePath("tests/frontend/FrontEndGolden") + "/main_menu_640x480.png",
                                     golden));
    // The X pointer to the screen's far corner (1024 x 768 in the run above),
    // so that it hovers over no button of a window the window system may
    // place anywhere; the menu's own pointer is moved by injected input.
    if (std::system("xdotool mousemove 1023 767 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is needed to move the X pointer away";
    GetDisplay().Close();
    ASSERT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Sdl));
    GetSettings().Video.ScreenWindowed = 1;
    ASSERT_EQ(GetDisplay().Open(), 1);
    // A plain start: the front end over the game component, flat.
    GetSettings().Game.FrontEndActive = 1;
    UseSampleData();
    ShowMainMenu();
    MoveTo(2, 2);
    Frame();
    const goldentest::Picture drawn = DrawFrontEnd(true);
    for (int32_t pump = 0; pump < 10; ++pump)
        PumpMessages();
    goldentest::Picture root;
    const bool read = goldentest::ReadRootWindow(root);
    frontEnd().Leave();
    GetDisplay().Close();
    EXPECT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Headless));
    ASSERT_TRUE(read) << "xwd could not read the root window";
    ASSERT_EQ(drawn.width, 640);
    ASSERT_EQ(drawn.height, 480);
    EXPECT_EQ(drawn.pixels, golden.pixels);
    // Where the window stands is the window system's choice: the picture is
    // looked for anywhere on the screen.
    EXPECT_TRUE(goldentest::RootShowsPicture(root, golden)) << "the window's picture differs from the committed one";
}

} // namespace
