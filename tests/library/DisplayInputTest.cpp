// The display object, the error screen and the library window reach the
// real input system when no test has installed hooks of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "SettingsTestSupport.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/ErrorReport.h"
#include "library/ErrorScreen.h"
#include "library/LibraryCore.h"
#include "library/LibraryWindow.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "platform/Window.h"

namespace {

bool WaitQueued(uint32_t count)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (GetPendingInputCount() < count) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class DisplayInputTest : public SettingsTestBase {
protected:
    void SetUp() override
    {
        SettingsTestBase::SetUp();
        m_savedLogDirectory = GetLogDirectory(); // the test program's own log folder
        SetLogDirectory(m_work.Path().c_str());
        platform::SetDesktopDisplayModeOverride(1280, 1024, 16);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 16;
        video.ScreenWindowed = 0;
    }
    void TearDown() override
    {
        GetDisplay().Close();
        g_LibraryLogs.errorScreens = 1;
        g_LibraryLogs.screenResult = 0;
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        SetLogDirectory(m_savedLogDirectory.c_str());
        SettingsTestBase::TearDown();
    }
    fixtures::TempDir m_work;
    std::string m_savedLogDirectory;
};

TEST_F(DisplayInputTest, OpeningTheDisplayOpensTheDevicesAndCentresTheMouse)
{
    CDisplay& display = GetDisplay();
    EXPECT_EQ(GetInputSystem().Keyboard(), nullptr);
    ASSERT_EQ(display.Open(), 1);
    EXPECT_NE(GetInputSystem().Keyboard(), nullptr);
    EXPECT_NE(GetInputSystem().Mouse(), nullptr);

    int32_t x = -1, y = -1;
    display.GetMousePosition(x, y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    // The bounds are the screen: a position beyond it is clamped to the
    // last column.
    display.SetMousePosition(5000, -7);
    EXPECT_EQ(GetMousePosition()->x, 639);
    EXPECT_EQ(GetMousePosition()->y, 0);

    // Reopening while open keeps the devices it already has.
    ASSERT_EQ(display.Open(), 1);
    EXPECT_NE(GetInputSystem().Keyboard(), nullptr);

    display.Close();
    EXPECT_EQ(GetInputSystem().Keyboard(), nullptr);
    EXPECT_EQ(GetInputSystem().Mouse(), nullptr);
}

TEST_F(DisplayInputTest, SyntheticKeyReachesTheErrorScreen)
{
    ASSERT_EQ(GetDisplay().Open(), 1);
    platform::InjectKey(uint8_t(kScanSpace), true);
    platform::InjectKey(uint8_t(kScanSpace), false);
    ASSERT_TRUE(WaitQueued(2));
    // SPACE answers Debug (1); without the key the headless screen would
    // continue (0).
    EXPECT_EQ(ReportError("a.cpp", 1, "ERROR", "key"), 1);
    EXPECT_EQ(GetPendingInputCount(), 0u);
}

TEST_F(DisplayInputTest, SyntheticEscapeEndsTheProgramFromTheErrorScreen)
{
    // The open display runs the input thread, which a forked child would
    // not have: the child runs the test again from the start instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(GetDisplay().Open(), 1);
    EXPECT_EXIT(
        {
            platform::InjectKey(uint8_t(kScanEscape), true);
            if (!WaitQueued(1))
                std::_Exit(3);
            // Key-up and later events keep arriving while the program
            // closes the display and releases the devices.
            platform::InjectKey(uint8_t(kScanEscape), false);
            ReportError("a.cpp", 1, "ERROR", "quit");
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(DisplayInputTest, WindowCharactersAndMouseMovesReachTheInputLayer)
{
    ASSERT_EQ(GetDisplay().Open(), 1);
    // A character byte of the code page arrives as its wide character.
    DisplayWindowHook(nullptr, platform::WM_CHAR, 0xE9, 0);
    ASSERT_TRUE(WaitQueued(1));
    InputEventRecord record;
    ASSERT_EQ(GetNextInputEvent(&record), 1);
    EXPECT_EQ(record.kind, 3);
    EXPECT_EQ(record.downOrId, platform::WM_CHAR);
    EXPECT_EQ(record.position, 0xE9u);

    LibWindowProc(nullptr, platform::WM_MOUSEMOVE, 0, intptr_t((120 << 16) | 33));
    EXPECT_EQ(GetMousePosition()->x, 33);
    EXPECT_EQ(GetMousePosition()->y, 120);
}

} // namespace
