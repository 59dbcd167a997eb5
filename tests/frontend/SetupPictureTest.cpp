// Pictures of the set-up screens at 640 x 480 drawn into the headless
// display's memory surface, compared exactly with the committed ones
// (DEEPS_WRITE_GOLDEN=folder rewrites them): the graphics options as they
// open from fixed video settings, and the game-settings screen's rooms tab
// with nine entries (scroll bar shown) of every code.
#include "FrontEndPicture.h"

#include <string>

#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/TempDir.h"
#include "frontend/Availability.h"
#include "frontend/Lobby.h"
#include "frontend/OptionScreens.h"

using namespace fetest;

namespace {

// Each test puts the settings, option state or availability lists into a fixed condition, opens
// one set-up window, runs a frame and compares the drawn picture with the golden one of the same
// name. Everything that can change the picture must be set before the window is shown. That data
// is global, so the fixture saves what the tests alter and restores it before the base fixture is
// torn down.
class SetupPictureTest : public FrontEndPictureFixture {
protected:
    void SetUp() override
    {
        FrontEndPictureFixture::SetUp();
        const CVideoSettings& video = GetSettings().Video;
        m_video[0] = video.GammaLevel;
        m_video[1] = video.ShadowLevel;
        m_video[2] = video.TextureReductionLevel;
        m_video[3] = video.TranslucentWater;
        m_video[4] = video.EnvironmentMapping;
        m_availability = GetAvailability();
        // Only the option word is saved from the lobby, as it is the only lobby field these tests
        // write.
        m_optionWord = GetFrontEndLobby().Options.OptionWord;
        m_options = GetOptionScreenState();
    }
    void TearDown() override
    {
        CVideoSettings& video = GetSettings().Video;
        video.SetGammaLevel(&m_video[0]);
        video.SetShadowLevel(m_video[1]);
        video.SetTextureReductionLevel(m_video[2]);
        video.SetTranslucentWater(m_video[3]);
        video.SetEnvironmentMapping(m_video[4]);
        GetAvailability() = m_availability;
        GetFrontEndLobby().Options.OptionWord = m_optionWord;
        GetOptionScreenState() = m_options;
        FrontEndPictureFixture::TearDown();
    }
    static std::string GoldenFolder() { return fixtures::SourcePath("tests/frontend/FrontEndGolden"); }
    fixtures::TempDir m_failures;
    int32_t m_video[5] = {};
    AvailabilityState m_availability;
    uint32_t m_optionWord = 0;
    OptionScreenState m_options;
};

TEST_F(SetupPictureTest, GraphicsOptionsAt640x480)
{
    CVideoSettings& video = GetSettings().Video;
    // A named constant is needed because SetGammaLevel takes a pointer.
    const int32_t gamma = 6144;
    video.SetGammaLevel(&gamma);
    video.SetShadowLevel(2);
    video.SetTextureReductionLevel(1);
    video.SetTranslucentWater(1);
    video.SetEnvironmentMapping(0);
    ShowMainMenu();
    MoveTo(2, 2);
    ShowFrontEndWindow(frontEnd(), 0, 1);
    // The command runs after the video settings are fixed, so the screen opens with these levels.
    FrontEndCommand(0, 29, &frontEnd());
    ShowFrontEndWindow(frontEnd(), 1, kGraphicsOptionsWindow);
    Frame();
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "graphics_options_640x480", DrawFrontEnd());
}

TEST_F(SetupPictureTest, AvailabilityListsAt640x480)
{
    ShowMainMenu();
    MoveTo(2, 2);
    AvailabilityState& state = GetAvailability();
    // Resetting the whole state leaves the other lists empty and drops entries from earlier tests,
    // so the rooms list holds just the nine added below.
    state = AvailabilityState{};
    GetFrontEndLobby().Options.OptionWord = 0;
    state.Built = 1;
    AvailabilityList& rooms = state.Lists[kAvailabilityRooms];
    // Ids run from 1 to 9 and names from 100 to 108. The values repeat 1, 2, 3, so each code
    // appears three times.
    for (int32_t i = 0; i < 9; ++i) {
        rooms.Ids.push_back(uint8_t(i + 1));
        rooms.Names.push_back(uint16_t(100 + i));
        rooms.Values.push_back(1 + i % 3);
    }
    ShowFrontEndWindow(frontEnd(), 0, 1);
    ShowFrontEndWindow(frontEnd(), 1, kGameOptionsWindow);
    // The tab is selected once the list is filled and the window shown, and the frame that follows
    // comes before drawing.
    SelectAvailabilityTab(frontEnd(), kAvailabilityRooms);
    Frame();
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "availability_lists_640x480", DrawFrontEnd());
}

} // namespace
