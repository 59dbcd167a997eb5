// The in-game interface over Sample1 through the real software engine, as
// the window presents it: the GUI pass (panel band and pages, information
// line, head-up indicators, minimap disc) over the 3-D view with the
// software pointer, at three screen sizes, with the pointer over the map
// and over the panel; compared exactly with committed pictures
// (tests/game/pc/InterfaceScreenGolden; DEEPS_WRITE_GOLDEN=folder rewrites
// them). InterfaceScreenXvfbTest shows one of them in a real window.
#include "InterfaceScreen.h"

#include <functional>
#include <string>

#include "game/pc/InGameCallbacks.h"
#include "game/players/PlayerMessageQueue.h"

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

// The information windows over Sample1: the message window opened from a
// tab (the tab row with it) and the player information table, at 640 x 480
// and 1024 x 768. Their texts are checked in their text bitmaps too.
struct InterfaceWindowShot {
    const char* name;
    int32_t width, height;
    int32_t window;  // the window that must be shown
};

const InterfaceWindowShot kInterfaceWindowShots[] = {
    {"message_640x480", 640, 480, 40},       {"message_1024x768", 1024, 768, 40},
    {"player_info_640x480", 640, 480, 38},   {"player_info_1024x768", 1024, 768, 38},
};

// The pixels of a text bitmap that hold something.
int32_t LitTextPixels(const TextBitmap* bitmap)
{
    int32_t lit = 0;
    if (!bitmap || !bitmap->Surface.data)
        return 0;
    for (int32_t y = 0; y < bitmap->Surface.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bitmap->Surface.data + int64_t(y) * bitmap->Surface.pitch);
        for (int32_t x = 0; x < bitmap->Surface.width; ++x)
            lit += row[x] != 0 ? 1 : 0;
    }
    return lit;
}

class InterfaceWindowScreenTest : public InterfaceScreenFixture,
                                  public ::testing::WithParamInterface<InterfaceWindowShot> {};

TEST_P(InterfaceWindowScreenTest, TheWindowOverSample1EqualsThePicture)
{
    const InterfaceWindowShot& shot = GetParam();
    ASSERT_TRUE(StartSample1(shot.width, shot.height));
    // The pointer at the top of the view, away from every window.
    PointTo(shot.width / 2, shot.height / 5);
    switch (shot.window) {
    case 40:
        // A message that wants a tab; once its tab is in place it is opened.
        ASSERT_NE(world.MessageQueue.AddMessage(14, ui.LocalPlayer, 0, 0, 1), nullptr);
        Frames(uiscreen::kInterfaceScreenFrames);
        ASSERT_NE(ui.FindTabMessage(0), nullptr);
        OnMessageTabPress(0, 0, &ui);
        break;
    default:
        Frames(uiscreen::kInterfaceScreenFrames);
        OnPlayerInfoButtonPress(0, 0, &ui);
        break;
    }
    // The set-up's first texts cleared, so that what shows is this frame's.
    for (const char* name : {"Event Message Text", "Player Info Text"})
        ClearTextBitmap(*ui.FindGuiText(name), 0);
    ui.MessageTextScroll = -1;
    Frames(2);
    ASSERT_TRUE(ui.Gui.FindWindow(shot.window)->Visible);
    if (shot.window == 40) {
        EXPECT_STREQ(ui.MessageBoxText, world.MessageQueue.GetMessageText(&ui.CurrentMessage));
        EXPECT_EQ(LitTextPixels(ui.FindGuiText("Event Message Text")) > 0, ui.MessageBoxText[0] != 0);
    } else {
        EXPECT_GT(LitTextPixels(ui.FindGuiText("Player Info Text")), 0) << "the header and the players' rows";
    }
    const goldentest::Picture shown = Presented();
    ASSERT_EQ(shown.width, shot.width);
    goldentest::ExpectGoldenPicture(uiscreen::InterfaceScreenGoldenFolder(), "failures", shot.name, shown);
}

INSTANTIATE_TEST_SUITE_P(Windows, InterfaceWindowScreenTest, ::testing::ValuesIn(kInterfaceWindowShots),
                         [](const ::testing::TestParamInfo<InterfaceWindowShot>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
