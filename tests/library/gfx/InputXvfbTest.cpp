// Real keyboard and mouse input through SDL2 on an X display: keys typed and
// mouse moves made with xdotool reach the callbacks. Runs only when
// DEEPS_TEST_DISPLAY=1 and DISPLAY is set (e.g. under Xvfb); skipped
// otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "InputTestSupport.h"
#include "library/EventDispatcher.h"
#include "library/gfx/Screen.h"

// The leak checker of the sanitizer build ignores the D-Bus library's
// buffer that SDL's start-up leaves (the suppression lives with the screen's
// real-display test in this same test program).

namespace {

using namespace inputtest;

const char* const kTitle = "deeps-input-xvfb-test";

// What the display object does with the screen window's messages: device
// events to the input layer, typed characters to the input queue.
intptr_t TestWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (HandleInputWindowMessage(window, message, wParam, lParam))
        return 0;
    if (message == platform::WM_CHAR)
        PostInputMessage(platform::WM_CHAR, uint32_t(wParam));
    return platform::DefaultWindowProc(window, message, wParam, lParam);
}

bool RunCommand(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// Pumps messages and polls until condition holds (20 s at most).
bool PumpUntil(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        PumpMessages();
        PollInput(&RecordingCallbacks(), 0, 5, 1);
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
}

bool HasCall(const std::string& kind, uint32_t code, uint32_t down)
{
    for (const CallRecord& c : Calls())
        if (c.kind == kind && c.code == code && c.down == down)
            return true;
    return false;
}

int CountCalls(const std::string& kind, uint32_t code, uint32_t down)
{
    int count = 0;
    for (const CallRecord& c : Calls())
        if (c.kind == kind && c.code == code && c.down == down)
            ++count;
    return count;
}

// Skips the test unless it may run on the X display, and selects SDL.
bool DisplayWanted()
{
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    return wanted && std::string(wanted) == "1" && display && *display;
}

// Brings the window titled title to the front with the keyboard focus.
bool FocusWindow(const char* title)
{
    const std::string find = std::string("xdotool search --sync --name ") + title;
    return RunCommand(find + " windowactivate --sync %1 >/dev/null 2>&1 || " + find +
                      " windowfocus --sync %1 >/dev/null 2>&1");
}

TEST(InputXvfbTest, TypedKeysAndMouseMovesReachTheCallbacks)
{
    if (!DisplayWanted())
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 and DISPLAY to run against an X display";
    if (!platform::SelectDisplayBackend(platform::DisplayBackend::Sdl))
        GTEST_SKIP() << "SDL2 cannot open the display";

    Calls().clear();
    platform::ResetInputState();
    platform::WindowDesc desc;
    desc.title = kTitle;
    desc.width = 320;
    desc.height = 240;
    desc.visible = true;
    desc.proc = &TestWindowProc;
    platform::WindowHandle window = platform::CreateAppWindow(desc);
    ASSERT_NE(window, nullptr);
    SetMainWindow(window);
    ResetInputSystem();
    int32_t result = 1;
    ASSERT_EQ(*InitKeyboard(&result), 0);
    ASSERT_EQ(*InitMouse(&result), 0);
    // A windowed mode: both devices non-exclusive, in the background.
    ScreenEvent set;
    set.kind = kScreenEventModeSet;
    set.width = 320;
    set.height = 240;
    set.windowed = 1;
    EventDispatcher::Dispatch(kEventChannelDisplay, &set);
    const QvPoint centre{160, 120};
    SetMousePosition(&centre);
    for (int i = 0; i < 10; ++i)
        PumpMessages();

    const std::string find = std::string("xdotool search --sync --name ") + kTitle;
    ASSERT_TRUE(RunCommand(find + " windowactivate --sync %1 >/dev/null 2>&1 || " + find +
                    " windowfocus --sync %1 >/dev/null 2>&1"));
    ASSERT_TRUE(RunCommand("xdotool key a Return BackSpace Down >/dev/null 2>&1"));
    // Characters take one more trip through the window's message queue than
    // keys do: wait for both.
    EXPECT_TRUE(PumpUntil([] { return HasCall("key", 208, 0) && HasCall("message", platform::WM_CHAR, u'a'); }));
    EXPECT_TRUE(HasCall("key", 30, 8));
    EXPECT_TRUE(HasCall("key", 28, 8));
    EXPECT_TRUE(HasCall("key", 14, 8));
    EXPECT_TRUE(HasCall("message", platform::WM_CHAR, u'a'));

    // Mouse: a move inside the window, then a click.
    const QvPoint before = *GetMousePosition();
    ASSERT_TRUE(RunCommand(find + " mousemove --sync --window %1 20 20 >/dev/null 2>&1"));
    ASSERT_TRUE(RunCommand("xdotool mousemove_relative --sync 30 25 >/dev/null 2>&1"));
    ASSERT_TRUE(RunCommand("xdotool click 1 >/dev/null 2>&1"));
    EXPECT_TRUE(PumpUntil([before] {
        return HasCall("button", 240, 0) && GetMousePosition()->x != before.x && GetMousePosition()->y != before.y;
    }));
    EXPECT_TRUE(HasCall("button", 240, 8));
    const QvPoint after = *GetMousePosition();
    EXPECT_NE(after.x, before.x);
    EXPECT_NE(after.y, before.y);

    ResetInputSystem();
    SetMainWindow(nullptr);
    platform::DestroyAppWindow(window);
}

// A fast mouse: every motion event of the burst reaches the devices in one
// message pump, well over the 32 records a device buffers; no click and no
// key may be lost among them.
TEST(InputXvfbTest, MovementFloodsAroundClicksAndKeysLoseNothing)
{
    if (!DisplayWanted())
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 and DISPLAY to run against an X display";
    if (!platform::SelectDisplayBackend(platform::DisplayBackend::Sdl))
        GTEST_SKIP() << "SDL2 cannot open the display";

    const char* const title = "deeps-input-flood-test";
    Calls().clear();
    platform::ResetInputState();
    platform::WindowDesc desc;
    desc.title = title;
    desc.width = 320;
    desc.height = 240;
    desc.visible = true;
    desc.proc = &TestWindowProc;
    platform::WindowHandle window = platform::CreateAppWindow(desc);
    ASSERT_NE(window, nullptr);
    SetMainWindow(window);
    ResetInputSystem();
    int32_t result = 1;
    ASSERT_EQ(*InitKeyboard(&result), 0);
    ASSERT_EQ(*InitMouse(&result), 0);
    ScreenEvent set;
    set.kind = kScreenEventModeSet;
    set.width = 320;
    set.height = 240;
    set.windowed = 1;
    EventDispatcher::Dispatch(kEventChannelDisplay, &set);
    for (int i = 0; i < 10; ++i)
        PumpMessages();
    ASSERT_TRUE(FocusWindow(title));
    ASSERT_TRUE(RunCommand(std::string("xdotool search --sync --name ") + title +
                           " mousemove --sync --window %1 160 120 >/dev/null 2>&1"));
    for (int i = 0; i < 10; ++i)
        PumpMessages();
    Calls().clear();

    // One xdotool run, while this thread does not pump: ten rounds of 60
    // moves back and forth, a click and a key.
    const int rounds = 10;
    std::string command = "xdotool";
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 30; ++i)
            command += " mousemove_relative -- 2 1 mousemove_relative -- -2 -1";
        command += " click 1 key b";
    }
    ASSERT_TRUE(RunCommand(command + " >/dev/null 2>&1"));
    EXPECT_TRUE(PumpUntil([] {
        return CountCalls("button", 240, 0) >= rounds && CountCalls("key", 48, 0) >= rounds;
    }));
    EXPECT_EQ(CountCalls("button", 240, 8), rounds);
    EXPECT_EQ(CountCalls("button", 240, 0), rounds);
    EXPECT_EQ(CountCalls("key", 48, 8), rounds);
    EXPECT_EQ(CountCalls("key", 48, 0), rounds);

    ResetInputSystem();
    SetMainWindow(nullptr);
    platform::DestroyAppWindow(window);
}

// A key released while the screen changes mode: the release waits in the
// message queue that the mode change flushes, and must still reach the
// callbacks.
TEST(InputXvfbTest, AKeyReleasedDuringAModeChangeIsNotLeftDown)
{
    if (!DisplayWanted())
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 and DISPLAY to run against an X display";
    if (!platform::SelectDisplayBackend(platform::DisplayBackend::Sdl))
        GTEST_SKIP() << "SDL2 cannot open the display";

    const char* const title = "deeps-mode-change-test";
    Calls().clear();
    platform::ResetInputState();
    SetWindowProcHook(&TestWindowProc);
    ASSERT_EQ(OpenScreen(nullptr, 1, nullptr, nullptr), 0);
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent, nullptr), 0);
    platform::WindowHandle window = GetScreenWindow();
    ASSERT_NE(window, nullptr);
    platform::SetAppWindowTitle(window, title);
    ResetInputSystem();
    int32_t result = 1;
    ASSERT_EQ(*InitKeyboard(&result), 0);
    ASSERT_EQ(*InitMouse(&result), 0);
    for (int i = 0; i < 10; ++i)
        PumpMessages();
    ASSERT_TRUE(FocusWindow(title));

    ASSERT_TRUE(RunCommand("xdotool keydown a >/dev/null 2>&1"));
    ASSERT_TRUE(PumpUntil([] { return HasCall("key", 30, 8); }));
    EXPECT_NE(IsKeyDown(30), 0);
    // Released while nothing pumps; the mode change finds the release
    // waiting.
    ASSERT_TRUE(RunCommand("xdotool keyup a >/dev/null 2>&1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent, nullptr), 0);
    // Polled without pumping: the release came through the mode change.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!HasCall("key", 30, 0) && std::chrono::steady_clock::now() < limit) {
        PollInput(&RecordingCallbacks(), 0, 5, 1);
        std::this_thread::yield();
    }
    EXPECT_TRUE(HasCall("key", 30, 0));
    EXPECT_EQ(IsKeyDown(30), 0);

    ResetInputSystem();
    SetWindowProcHook(nullptr);
    CloseScreen();
    SetMainWindow(nullptr);
}

} // namespace
