// The library's own assertion box: what it shows, and what each answer does.
#include "library/ErrorReport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <sys/wait.h>

#include "fixtures/LogCapture.h"
#include "fixtures/TempDir.h"
#include "platform/Window.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEEPS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DEEPS_ASAN 1
#endif

#ifdef DEEPS_ASAN
// The system's D-Bus library, which SDL's video start-up loads for the real
// box, keeps a buffer for the whole run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif

namespace {

struct Shown {
    std::string text;
    std::string caption;
    uint32_t type = 0;
};

Shown g_shown;
int g_answer = 0;

int Answer(const char* text, const char* caption, uint32_t type)
{
    g_shown = {text, caption, type};
    return g_answer;
}

// Not headless, with a stand-in for the user who answers the box.
class AssertBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* headless = std::getenv("DEEPS_HEADLESS");
        m_savedHeadless = headless ? headless : "";
        setenv("DEEPS_HEADLESS", "0", 1);
        g_shown = Shown();
        platform::SetMessageBoxAnswerHook(&Answer);
    }
    void TearDown() override
    {
        platform::SetMessageBoxAnswerHook(nullptr);
        if (m_savedHeadless.empty())
            unsetenv("DEEPS_HEADLESS");
        else
            setenv("DEEPS_HEADLESS", m_savedHeadless.c_str(), 1);
    }

    fixtures::LogCapture m_log;
    std::string m_savedHeadless;
};

TEST_F(AssertBoxTest, RetryAsksForTheDebuggerAndIgnoreGoesOn)
{
    const struct {
        int answer;
        int32_t result;
    } cases[] = {{platform::IDRETRY, 1}, {platform::IDIGNORE, 0}};
    for (const auto& c : cases) {
        g_answer = c.answer;
        const uint32_t boxes = platform::MessageBoxCount();
        EXPECT_EQ(LibraryAssertBox("ASSERT: game\\things\\Thing.cpp(120): no owner\n"), c.result);
        EXPECT_EQ(platform::MessageBoxCount(), boxes + 1);
        EXPECT_EQ(g_shown.caption, "Library ASSERT!");
        EXPECT_EQ(g_shown.text, "ASSERT: game\\things\\Thing.cpp(120): no owner\n\nRetry to Debug, Abort to EXIT");
        EXPECT_EQ(g_shown.type, platform::MB_ABORTRETRYIGNORE | platform::MB_ICONWARNING | platform::MB_DEFBUTTON3);
    }
    EXPECT_EQ(m_log.CountLines("Retry to Debug, Abort to EXIT"), 2);
    // The library's hook is this box until a screen mode installs another.
    g_answer = platform::IDRETRY;
    EXPECT_EQ(CallAssertHandler("ASSERT: x(1): y\n"), 1);
}

TEST_F(AssertBoxTest, AbortEndsTheProcessWithExitCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_answer = platform::IDABORT;
    EXPECT_EXIT(LibraryAssertBox("ASSERT: a.cpp(1): fatal\n"), ::testing::ExitedWithCode(1), "");
}

TEST_F(AssertBoxTest, HeadlessNobodyIsAskedAndTheAnswerIsIgnore)
{
    setenv("DEEPS_HEADLESS", "1", 1);
    g_answer = platform::IDABORT;
    const uint32_t boxes = platform::MessageBoxCount();
    EXPECT_EQ(LibraryAssertBox("ASSERT: a.cpp(1): headless\n"), 0);
    EXPECT_EQ(platform::MessageBoxCount(), boxes);
    EXPECT_EQ(m_log.CountLines("ASSERT: a.cpp(1): headless"), 1);
}

// A real box on an X display (DEEPS_TEST_DISPLAY=1 under Xvfb): the box
// appears, the user presses Return, and that takes the default button,
// Ignore. SDL draws the box with an X core font (Debian's xfonts-base); the
// user finds it with xwininfo (x11-utils) and answers with xdotool.
TEST(AssertBoxDisplayTest, ARealBoxAnswersIgnoreOnReturn)
{
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    if (!wanted || std::strcmp(wanted, "1") != 0 || !display || !*display)
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 with a DISPLAY to run";
    ASSERT_EQ(std::system("command -v xwininfo >/dev/null && command -v xdotool >/dev/null"), 0)
        << "xwininfo (x11-utils) and xdotool are needed to answer the box";
    if (!platform::SelectDisplayBackend(platform::DisplayBackend::Sdl))
        GTEST_SKIP() << "SDL2 cannot open the display";
    const char* headless = std::getenv("DEEPS_HEADLESS");
    const std::string saved = headless ? headless : "";
    setenv("DEEPS_HEADLESS", "0", 1);
    fixtures::LogCapture log;
    // Made once the box has returned, so that the user stops looking for a
    // box that did not appear.
    fixtures::TempDir marks;
    const std::string returned = marks.File("box-returned");
    // The user: waits for the box (found by its title; the box has no window
    // class that xdotool's search would take), gives it the focus and presses
    // Return (again while that fails). Exit status 0 only when the box was
    // found and answered; the count of rounds only bounds the search.
    const std::string script =
        "while [ ! -e '" + returned + "' ]; do "
        "w=$(xwininfo -root -tree 2>/dev/null | grep '\"Library ASSERT!\"' | awk '{print $1}' | head -n 1); "
        "[ -n \"$w\" ] && xdotool windowfocus --sync $w key Return >/dev/null 2>&1 && exit 0; "
        "n=$((n + 1)); [ $n -ge 3000 ] && exit 3; sleep 0.1; done; exit 4";
    int userStatus = -1;
    std::thread user([&] { userStatus = std::system(script.c_str()); });
    const uint32_t boxes = platform::MessageBoxCount();
    const int32_t answer = LibraryAssertBox("ASSERT: box.cpp(7): shown on the display\n");
    if (std::FILE* mark = std::fopen(returned.c_str(), "w"))
        std::fclose(mark);
    user.join();
    const int userExit = userStatus == -1 ? -1 : WEXITSTATUS(userStatus);
    EXPECT_EQ(userExit, 0) << "the box did not appear on the display or was not answered "
                                "(4: it returned unanswered, as it does without an X core font; 3: never seen)";
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(platform::MessageBoxCount(), boxes + 1);
    setenv("DEEPS_HEADLESS", saved.empty() ? "1" : saved.c_str(), 1);
    EXPECT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Headless));
}

} // namespace
