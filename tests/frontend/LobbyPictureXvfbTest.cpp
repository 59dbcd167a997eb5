// The two-player lobby in a real SDL2 window, as the X server shows it,
// equals its committed 640 x 480 picture. Runs only with
// DEEPS_TEST_DISPLAY=1 and a DISPLAY (see FrontEndPictureXvfbTest.cpp).
#include "LobbyPicture.h"

using namespace fetest;

namespace {

class LobbyPictureXvfbTest : public LobbyPictureFixture {};

TEST_F(LobbyPictureXvfbTest, TheTwoPlayerLobbyInARealWindow)
{
    goldentest::Picture golden;
    if (const std::string why = RealWindowUnavailable("lobby_two_players_640x480.png", golden); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(OpenRealWindow());
    GetSettings().Game.FrontEndActive = 1;
    ShowTwoPlayerLobby();
    MoveTo(2, 2);
    Frame();
    ExpectRealWindowShows(golden);
}

} // namespace
