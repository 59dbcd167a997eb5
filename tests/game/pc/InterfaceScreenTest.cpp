// The in-game interface over Sample1 through the real software engine, as
// the window presents it: the GUI pass (panel band and pages, information
// line, head-up indicators, minimap disc) over the 3-D view with the
// software pointer, at three screen sizes, with the pointer over the map
// and over the panel; compared exactly with committed pictures
// (tests/game/pc/InterfaceScreenGolden; DEEPS_WRITE_GOLDEN=folder rewrites
// them). InterfaceScreenXvfbTest shows one of them in a real window.
#include "InterfaceScreen.h"

#include <string>

namespace {

using uiscreen::InterfaceScreenFixture;

struct InterfaceShot {
    const char* name;
    int32_t width, height;
    int32_t pointerX, pointerY;  // screen pixels
};

const InterfaceShot kInterfaceShots[] = {
    {"sample1_map_640x480", 640, 480, 320, 200},
    {"sample1_map_800x600", 800, 600, 400, 250},
    {"sample1_map_1024x768", 1024, 768, 512, 320},
    {"sample1_panel_800x600", 800, 600, 300, 560},
};

class InterfaceScreenTest : public InterfaceScreenFixture, public ::testing::WithParamInterface<InterfaceShot> {};

TEST_P(InterfaceScreenTest, Sample1WithTheGuiEqualsThePicture)
{
    const InterfaceShot& shot = GetParam();
    ASSERT_TRUE(StartSample1(shot.width, shot.height));
    PointTo(shot.pointerX, shot.pointerY);
    Frames(uiscreen::kInterfaceScreenFrames);
    EXPECT_EQ(ui.frames, uiscreen::kInterfaceScreenFrames);
    EXPECT_EQ(world.GetGameTurn(), uiscreen::kInterfaceScreenTurn) << "turns run on the manual clock";
    const goldentest::Picture shown = Presented();
    ASSERT_EQ(shown.width, shot.width);
    ASSERT_EQ(shown.height, shot.height);
    goldentest::ExpectGoldenPicture(uiscreen::InterfaceScreenGoldenFolder(), "failures", shot.name, shown);
}

INSTANTIATE_TEST_SUITE_P(Shots, InterfaceScreenTest, ::testing::ValuesIn(kInterfaceShots),
                         [](const ::testing::TestParamInfo<InterfaceShot>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
