// Sample1 with the in-game GUI in a real SDL2 window through the software
// engine: the X server's screen shows the committed picture of the
// headless run exactly, for the GUI over the map (InterfaceScreenTest),
// the options menu, the room page of the open panel and the minimap with a
// message tab (InterfaceScreenPagesTest). Runs only with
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
#include "game/pc/InGameCallbacks.h"
#include "game/players/PlayerMessageQueue.h"

namespace {

// The scenes, each arranged as its headless twin arranges it. The windows
// are smaller than the X screen, so that the X pointer's far corner lies
// outside them.
enum class XvfbScene { Map, OptionsMenu, RoomPage, MessageTab };

struct XvfbShot {
    const char* golden;
    int32_t width, height;
    int32_t pointerX, pointerY;  // screen pixels
    XvfbScene scene;
};

const XvfbShot kXvfbShots[] = {
    {"sample1_map_800x600", 800, 600, 400, 250, XvfbScene::Map},
    {"options_menu_640x480", 640, 480, 320, 96, XvfbScene::OptionsMenu},
    {"room_page_640x480", 640, 480, 320, 96, XvfbScene::RoomPage},
    {"message_tab_640x480", 640, 480, 320, 96, XvfbScene::MessageTab},
};

class InterfaceScreenXvfbTest : public uiscreen::InterfaceScreenFixture,
                                public ::testing::WithParamInterface<XvfbShot> {};

TEST_P(InterfaceScreenXvfbTest, Sample1WithTheGuiInARealWindowEqualsThePicture)
{
    const XvfbShot& shot = GetParam();
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (!wanted || std::strcmp(wanted, "1") != 0 || !x11 || !*x11)
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 with a DISPLAY to run";
    if (std::system("command -v xwd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xwd is needed to read the X screen";
    goldentest::Picture golden;
    ASSERT_TRUE(goldentest::ReadArgb(uiscreen::InterfaceScreenGoldenFolder() + "/" + shot.golden + ".png", golden));
    realWindow = true;
    ASSERT_TRUE(StartSample1(shot.width, shot.height));
    PointTo(shot.pointerX, shot.pointerY);
    Frames(uiscreen::kInterfaceScreenFrames);
    EXPECT_EQ(world.GetGameTurn(), uiscreen::kInterfaceScreenTurn);
    switch (shot.scene) {
    case XvfbScene::Map:
        break;
    case XvfbScene::OptionsMenu:
        ToggleOptionsMenu(0, 0, &ui);
        Frames(2);
        EXPECT_TRUE(ui.Gui.FindWindow(22)->Visible);
        break;
    case XvfbScene::RoomPage:
        OnPanelTabPress(0, 1, &ui);
        Frames(2);
        EXPECT_NE(ui.PanelOpen, 0);
        EXPECT_TRUE(ui.Gui.FindWindow(1)->Visible);
        break;
    case XvfbScene::MessageTab:
        ASSERT_NE(world.MessageQueue.AddMessage(14, ui.LocalPlayer, 0, 0, 1), nullptr);
        Frames(uiscreen::kInterfaceScreenFrames);
        EXPECT_NE(ui.FindTabMessage(0), nullptr);
        break;
    }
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
        goldentest::WritePng(std::string("failures/") + shot.golden + ".xvfb_root.png", root);
}

INSTANTIATE_TEST_SUITE_P(Shots, InterfaceScreenXvfbTest, ::testing::ValuesIn(kXvfbShots),
                         [](const ::testing::TestParamInfo<XvfbShot>& info) {
                             return std::string(info.param.golden);
                         });

} // namespace
