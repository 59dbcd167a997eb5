/*
 * Drives ReportError with a scripted key source on a headless display and checks its answer, the
 * number of input polls and the text written to ERROR.LOG. The fixture points the log folder at a
 * temporary directory and resets the display, settings and log switches, which are shared by the
 * whole process. Tests open the display, install a poll function, fill g_keys and then report an
 * error. An answer of 0 means continue and 1 means debug, while Escape ends the process.
 */
#include "library/ErrorScreen.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "SettingsTestSupport.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LibraryCore.h"
#include "library/Log.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/gfx/Screen.h"
#include "platform/Display.h"

namespace {

// Keys handed out one poll at a time; an empty queue reports no events.
std::deque<int32_t> g_keys;
int g_polls = 0;
// Delivers one key per call as a release followed by a press, and returns the number of handler
// calls made: 2 for a key, 0 for an empty queue.
int32_t QueuePoll(InputKeyHandler handler, void* user)
{
    ++g_polls;
    if (g_keys.empty())
        return 0;
    // Copied before the pop, because pop_front destroys the element that front refers to.
    const int32_t key = g_keys.front();
    g_keys.pop_front();
    handler(key, 0, 0, user); // key-up first: ignored
    handler(key, 1, 0, user);
    return 2;
}
// Reports failed input through a negative result, without calling the handler.
int32_t LostPoll(InputKeyHandler, void*)
{
    ++g_polls;
    return -1;
}

class ErrorScreenTest : public SettingsTestBase {
protected:
    void SetUp() override
    {
        SettingsTestBase::SetUp();
        // Has to be read before the next line replaces the directory, so that TearDown can put it
        // back.
        m_savedLogDirectory = GetLogDirectory(); // the test program's own log folder
        SetLogDirectory(m_work.Path().c_str());
        platform::SetDesktopDisplayModeOverride(1280, 1024, 16);
        ResetDisplayDeviceTable();
        g_LibraryLogs.CloseLogs();
        g_LibraryLogs.errorScreens = 1;
        g_LibraryLogs.screenResult = 0;
        g_LibraryLogs.quit = 0;
        g_keys.clear();
        g_polls = 0;
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 16;
        video.ScreenWindowed = 0;
    }
    void TearDown() override
    {
        // Leaves no poll installed for the next test; HeadlessWithoutInputAnswersContinue starts
        // without setting one.
        SetErrorScreenInputPoll(nullptr);
        GetDisplay().Close();
        g_LibraryLogs.errorScreens = 1;
        g_LibraryLogs.screenResult = 0;
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        // m_work is destroyed only after TearDown, so the log directory stops pointing at the
        // temporary folder before that folder's object goes away.
        SetLogDirectory(m_savedLogDirectory.c_str());
        SetCloseRequested(0);
        SettingsTestBase::TearDown();
    }
    std::string ErrorLog()
    {
        std::string content;
        fixtures::ReadFileBytes(m_work.File("ERROR.LOG"), content);
        return content;
    }
    fixtures::TempDir m_work;
    std::string m_savedLogDirectory;
};

TEST_F(ErrorScreenTest, ScreenOffLogsOneLineAfterTheHeader)
{
    g_LibraryLogs.errorScreens = 0;
    SetCurrentGameTurn(17);
    // With the display open, the absence of polls below comes from the errorScreens switch and not
    // from a missing display.
    ASSERT_EQ(GetDisplay().Open(), 1);
    SetErrorScreenInputPoll(&QueuePoll);
    // The percent sign must reach the log unchanged, and the source path is cut to its file name.
    EXPECT_EQ(ReportError("src\\game\\Thing.cpp", 120, "ERROR", "100% broken"), 0);
    EXPECT_EQ(g_polls, 0); // no screen, no waiting
    const std::string log = ErrorLog();
    ASSERT_EQ(log.rfind("LOG CREATED  @ ", 0), 0u) << log;
    const size_t body = log.find("\n\n");
    ASSERT_NE(body, std::string::npos);
    // Skips the two newlines that end the header; comparing the whole remainder also proves that
    // exactly one line was logged.
    EXPECT_EQ(log.substr(body + 2), "Thing.cpp[120][GT 17]: ERROR: 100% broken\n");
    SetCurrentGameTurn(0);
}

TEST_F(ErrorScreenTest, HeadlessWithoutInputAnswersContinue)
{
    ASSERT_EQ(GetDisplay().Open(), 1);
    ASSERT_EQ(GetDisplay().LockScreen(), 1); // a locked surface is unlocked and locked again
    EXPECT_EQ(ReportError("a.cpp", 1, "ERROR", "no input"), 0);
    EXPECT_TRUE(GetDisplay().IsLocked());
    GetDisplay().UnlockScreen();
    // The screen was drawn: its text is on the presented frame.
    platform::PresentedFrame frame;
    ASSERT_TRUE(platform::GetPresentedFrame(GetScreenWindow(), frame));
    bool lit = false;
    // Scans the top left 200 by 8 pixels until one is not black; the mask ignores the top byte of
    // each pixel.
    for (int32_t x = 0; x < 200 && !lit; ++x)
        for (int32_t y = 0; y < 8 && !lit; ++y)
            lit = (frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)] & 0xFFFFFF) != 0;
    EXPECT_TRUE(lit);

    // Lost input, a close request, and a headless poll with no keys all
    // continue as F10 does.
    SetErrorScreenInputPoll(&LostPoll);
    EXPECT_EQ(ReportError("a.cpp", 2, "ERROR", "lost"), 0);
    EXPECT_EQ(g_polls, 1);
    SetErrorScreenInputPoll(&QueuePoll);
    // The queue is empty here, so the close request must be cleared again before the last case can
    // test an empty queue alone.
    SetCloseRequested(1);
    EXPECT_EQ(ReportError("a.cpp", 3, "ERROR", "closing"), 0);
    SetCloseRequested(0);
    EXPECT_EQ(ReportError("a.cpp", 4, "ERROR", "quiet"), 0);
}

TEST_F(ErrorScreenTest, KeysDebugContinueAndTurnOff)
{
    ASSERT_EQ(GetDisplay().Open(), 1);
    SetErrorScreenInputPoll(&QueuePoll);
    // The wait must carry on past 30 to the space, which arrives with the second poll.
    g_keys = {30, kScanSpace};
    EXPECT_EQ(ReportError("a.cpp", 1, "ERROR", "debug"), 1);
    g_keys = {kScanF10};
    EXPECT_EQ(ReportError("a.cpp", 2, "ERROR", "continue"), 0);
    g_keys = {kScanSpace};
    EXPECT_EQ(ReportError("a.cpp", 3, "ERROR", "debug again"), 1);

    // E turns later screens off; the screen keeps waiting for F10.
    g_keys = {kScanE, kScanF10};
    g_polls = 0;
    EXPECT_EQ(ReportError("a.cpp", 4, "ERROR", "turn off"), 0);
    // One poll brings E and the next brings F10, so E alone did not end the wait.
    EXPECT_EQ(g_polls, 2);
    EXPECT_EQ(g_LibraryLogs.errorScreens, 0);
    g_polls = 0;
    EXPECT_EQ(ReportError("a.cpp", 5, "ERROR", "not shown"), 0);
    EXPECT_EQ(g_polls, 0);

    const std::string log = ErrorLog();
    // Turning the screen off does not stop the logging.
    EXPECT_NE(log.find("a.cpp[5][GT 0]: ERROR: not shown\n"), std::string::npos);
}

TEST_F(ErrorScreenTest, KeyLineShowsTheSwitch)
{
    char line[128];
    std::snprintf(line, sizeof line, kErrorScreenKeyLine, "OFF");
    EXPECT_STREQ(line, "[F10] Continue  [ESC] Quit  [SPACE] Debug  [E] Turn Errors OFF");
}

TEST_F(ErrorScreenTest, EscapeQuitsWithCodeOne)
{
    // The open display runs the input thread, which a forked child would
    // not have: the child runs the test again from the start instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(GetDisplay().Open(), 1);
    SetErrorScreenInputPoll(&QueuePoll);
    // The queue is filled inside the statement, so only the child process receives the Escape key;
    // the empty pattern accepts whatever the child prints to stderr.
    EXPECT_EXIT(
        {
            g_keys = {kScanEscape};
            ReportError("a.cpp", 1, "ERROR", "quit");
        },
        ::testing::ExitedWithCode(1), "");
}

} // namespace
