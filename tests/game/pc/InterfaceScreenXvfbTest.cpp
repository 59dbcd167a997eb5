// Sample1 with the in-game GUI in a real SDL2 window through the software
// engine: the X server's screen shows the committed 800 x 600 picture of
// the headless run (InterfaceScreenTest) exactly. Runs only with
// DEEPS_TEST_DISPLAY=1 and a DISPLAY, e.g.:
//   DEEPS_HEADLESS=1 xvfb-run -a -s "-screen 0 1024x768x24" env DEEPS_TEST_DISPLAY=1
//     build/tests/deeps_tests_game --gtest_filter='*XvfbTest.*'
// (one command line; ./test.sh runs the *XvfbTest suites on its display).
#include "InterfaceScreen.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/RootWindowPicture.h"

namespace {

class InterfaceScreenXvfbTest : public uiscreen::InterfaceScreenFixture {};

TEST_F(InterfaceScreenXvfbTest, Sample1WithTheGuiInARealWindowEqualsThePicture)
{
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (!wanted || std::strcmp(wanted, "1") != 0 || !x11 || !*x11)
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 with a DISPLAY to run";
    if (std::system("command -v xwd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xwd is needed to read the X screen";
    goldentest::Picture golden;
    ASSERT_TRUE(goldentest::ReadArgb(uiscreen::InterfaceScreenGoldenFolder() + "/sample1_map_800x600.png", golden));
    realWindow = true;
    ASSERT_TRUE(StartSample1(800, 600));
    PointTo(400, 250);
    Frames(uiscreen::kInterfaceScreenFrames);
    EXPECT_EQ(world.GetGameTurn(), uiscreen::kInterfaceScreenTurn);
    // The X server shows the last frame once it has handled the window's
    // requests.
    for (int32_t pump = 0; pump < 10; ++pump) {
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    goldentest::Picture root;
    const bool read = goldentest::ReadRootWindow(root);
    // The X pointer back to the middle of the screen, where a fresh server
    // has it and the next real-window test expects it.
    const std::string centre = "xdotool mousemove --sync " + std::to_string(read ? root.width / 2 : 512) + " " +
                               std::to_string(read ? root.height / 2 : 384) + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(centre.c_str()), 0);
    ASSERT_TRUE(read) << "xwd could not read the root window";
    if (root.width < golden.width || root.height < golden.height)
        GTEST_SKIP() << "the X screen is smaller than the window";
    EXPECT_TRUE(goldentest::RootShowsPicture(root, golden)) << "the window's picture differs from the committed one";
    if (::testing::Test::HasFailure())
        goldentest::WritePng("failures/sample1_map_800x600.xvfb_root.png", root);
}

} // namespace
