// The flat campaign map after its reveal, in a real SDL2 window as the X
// server shows it, equals its committed 640 x 480 picture. Runs only with
// DEEPS_TEST_DISPLAY=1 and a DISPLAY, e.g.:
//   Xvfb :94 -screen 0 1024x768x24 &
//   DISPLAY=:94 DEEPS_TEST_DISPLAY=1 DEEPS_HEADLESS=0
//     build/tests/deeps_tests_frontend --gtest_filter='FlatCampaignMapXvfbTest.*'
// (one command line).
#include "FlatCampaignMapPicture.h"

using namespace fetest;

namespace {

class FlatCampaignMapXvfbTest : public FlatCampaignMapFixture {};

TEST_F(FlatCampaignMapXvfbTest, TheMapAfterItsRevealInARealWindow)
{
    goldentest::Picture golden;
    if (const std::string why = RealWindowUnavailable("campaign_map_after_reveal.png", golden); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(OpenRealWindow());
    ShowFlatMap();
    clock->AdvanceMilliseconds(kRevealPhaseMs + kFlatRevealMs);
    MoveTo(170 + 32, 400 + 26);
    Frame();
    ASSERT_EQ(frontEnd().SelectedLevel, 8);
    ExpectRealWindowShows(golden);
}

} // namespace
