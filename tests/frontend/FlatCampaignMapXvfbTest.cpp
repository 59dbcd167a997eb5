// The flat campaign map after its reveal, in a real SDL2 window as the X
// server shows it, equals its committed 640 x 480 picture. Runs only with
// DEEPS_TEST_DISPLAY=1 and a DISPLAY, e.g.:
//   Xvfb :94 -screen 0 1024x768x24 &
//   DISPLAY=:94 DEEPS_TEST_DISPLAY=1 DEEPS_HEADLESS=0
//     build/tests/deeps_tests_frontend --gtest_filter='FlatCampaignMapXvfbTest.*'
// (one command line).
#include "FlatCampaignMapPicture.h"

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

class FlatCampaignMapXvfbTest : public FlatCampaignMapFixture {};

TEST_F(FlatCampaignMapXvfbTest, TheMapAfterItsRevealInARealWindow)
{
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (!wanted || std::strcmp(wanted, "1") != 0 || !x11 || !*x11)
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 with a DISPLAY to run";
    goldentest::Picture golden;
    ASSERT_TRUE(goldentest::ReadArgb(
        fixtures::SourcePath("tests/frontend/FrontEndGolden") + "/campaign_map_after_reveal.png", golden));
    // The X pointer far from the window, so that only injected movement
    // moves the front end's pointer.
    if (std::system("xdotool mousemove 1023 767 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is needed to move the X pointer away";
    GetDisplay().Close();
    ASSERT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Sdl));
    GetSettings().Video.ScreenWindowed = 1;
    ASSERT_EQ(GetDisplay().Open(), 1);
    ShowFlatMap();
    clock->AdvanceMilliseconds(kRevealPhaseMs + kFlatRevealMs);
    MoveTo(170 + 32, 400 + 26);
    Frame();
    ASSERT_EQ(frontEnd().SelectedLevel, 8);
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
    EXPECT_TRUE(goldentest::RootShowsPicture(root, golden)) << "the window's picture differs from the committed one";
}

} // namespace
