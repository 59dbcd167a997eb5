// The two-player lobby and the skirmish set-up at 640 x 480 drawn into the
// headless display's memory surface, compared exactly with the committed
// pictures (DEEPS_WRITE_GOLDEN=folder rewrites them).
#include "LobbyPicture.h"

#include <string>

#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/TempDir.h"

using namespace fetest;

namespace {

class LobbyPictureTest : public LobbyPictureFixture {
protected:
    static std::string LobbyGoldenFolder() { return fixtures::SourcePath("tests/frontend/FrontEndGolden"); }
    fixtures::TempDir m_lobbyFailures;
};

TEST_F(LobbyPictureTest, TheTwoPlayerLobbyAt640x480)
{
    ShowTwoPlayerLobby();
    MoveTo(2, 2);
    Frame();
    ASSERT_TRUE(Visible(32));
    goldentest::ExpectGoldenPicture(LobbyGoldenFolder(), m_lobbyFailures.Path(), "lobby_two_players_640x480",
                                    DrawFrontEnd());
}

TEST_F(LobbyPictureTest, TheSkirmishSetupAt640x480)
{
    ShowSkirmishSetup();
    MoveTo(2, 2);
    Frame();
    ASSERT_TRUE(Visible(9));
    goldentest::ExpectGoldenPicture(LobbyGoldenFolder(), m_lobbyFailures.Path(), "skirmish_setup_640x480",
                                    DrawFrontEnd());
}

} // namespace
