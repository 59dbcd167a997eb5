/*
 * Drives the message log, the error log and a bare QvLogFile inside a temporary folder with the
 * clock pinned, so that whole files can be compared as text. The logs, the error count, the game
 * turn, the screen hook and the log directory are shared by the whole process; the fixture
 * therefore closes the logs before it moves the directory and puts that state back afterwards.
 * Tests write through LogMessage, ReportError or the assert handler and then read the file that
 * results.
 */
#include "library/ErrorReport.h"
#include "library/Log.h"
#include "library/LogFile.h"

#include "fixtures/TempDir.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The one-digit day makes padding visible: a header prints it as 7-03-2026, a line stamp as
// 07-03-2026.
platform::LocalDateTime FixedTime()
{
    platform::LocalDateTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 7;
    t.hour = 9;
    t.minute = 5;
    t.second = 2;
    return t;
}

class LogTest : public ::testing::Test {
protected:
    fixtures::TempDir dir;
    std::string m_savedLogDirectory;

    void SetUp() override
    {
        platform::SetLocalTimeOverride(&FixedTime);
        // A closed log starts its file afresh on its next line, so closing here makes that happen
        // in the temporary folder.
        g_LibraryLogs.CloseLogs();
        g_LibraryLogs.errorCount = 0; // earlier tests of the program may have reported errors
        m_savedLogDirectory = GetLogDirectory(); // the test program's own log folder
        SetLogDirectory(dir.Path().c_str());
    }
    void TearDown() override
    {
        // dir is a member and is destroyed only after TearDown, so the logs let go of their files
        // while the folder is still there.
        g_LibraryLogs.CloseLogs();
        SetLogDirectory(m_savedLogDirectory.c_str());
        platform::SetLocalTimeOverride({});
        SetCurrentGameTurn(0);
        g_LibraryLogs.errorCount = 0;
        SetErrorScreenHook(nullptr);
    }
    std::string Read(const char* name)
    {
        std::string text;
        fixtures::ReadFileBytes(dir.File(name), text);
        return text;
    }
};

TEST_F(LogTest, FirstLineTruncatesAndWritesTheHeader)
{
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("MESSAGE.LOG"), "old run\n", 8));
    // This piece has no line end, so the next call must continue the same line without a second
    // header.
    LogMessage("Cmd Line: ");
    LogMessage("%s %d\n", "-level", 3);
    // Formatting turns %% into one percent sign, while the % inside the argument has to pass
    // through untouched.
    LogMessage("100%% sure, %s\n", "50% off");
    EXPECT_EQ(Read("MESSAGE.LOG"), "LOG CREATED  @ 09:05:02  7-03-2026\n\nCmd Line: -level 3\n100% sure, 50% off\n");
    // After the logs are closed the next line starts the file afresh.
    g_LibraryLogs.CloseLogs();
    LogMessage("again\n");
    EXPECT_EQ(Read("MESSAGE.LOG"), "LOG CREATED  @ 09:05:02  7-03-2026\n\nagain\n");
}

TEST_F(LogTest, FlagsChooseHeaderAndStamps)
{
    struct Case {
        uint32_t flags;
        const char* expected;
    };
    const Case cases[] = {
        {kLogHeader | kLogHeaderDate | kLogHeaderTime, "old\nLOG APPENDED  @ 09:05:02  7-03-2026\n\nline\n"},
        {kLogHeader | kLogHeaderDate, "old\nLOG APPENDED   @ 7-03-2026\n\nline\n"},
        {kLogCreate | kLogHeader, "LOG CREATED\n\nline\n"},
        {kLogCreate | kLogLineDate | kLogLineTime, "07-03-2026 09:05:02 line\n"},
        {0, "oldline\n"},
    };
    for (const Case& c : cases) {
        // The seed has no line end, so joins show up: flags 0 gives "oldline", an appended header
        // brings its own line break first, and kLogCreate drops the seed.
        ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("flags.log"), "old", 3));
        QvLogFile log;
        int32_t result = 5;
        ASSERT_EQ(log.Open(&result, "flags.log", c.flags), 0);
        EXPECT_EQ(log.Write(&result, "line\n"), 0);
        // log is still open here, so Write must have handed its text to the file by the time it
        // returns.
        EXPECT_EQ(Read("flags.log"), c.expected) << c.flags;
    }
}

TEST_F(LogTest, OpenAndWriteFailuresGiveResults)
{
    QvLogFile log;
    int32_t result = 0;
    // A log that was never opened answers -1 to both writing and closing.
    EXPECT_EQ(log.Write(&result, "x"), -1);
    EXPECT_EQ(log.Close(&result), -1);
    EXPECT_EQ(log.Open(&result, "missing/folder.log", kLogStandard), -1);
    EXPECT_FALSE(log.IsOpen());
    // A folder that cannot be written: the open succeeds (the folder
    // exists), the write answers -1.
    ASSERT_EQ(log.Open(&result, "/proc/deeps-no-such-log.log", kLogStandard), 0);
    EXPECT_EQ(log.Write(&result, "x\n"), -1);
    EXPECT_EQ(log.Close(&result), 0);
    // The library's logs swallow their lines there without harm.
    SetLogDirectory("/proc/");
    LogMessage("nowhere\n");
    EXPECT_EQ(ReportError("a.cpp", 1, "ERROR", "nowhere"), 0);
}

TEST_F(LogTest, ReportLineAndCounts)
{
    SetCurrentGameTurn(42);
    // The folder is cut off at either kind of slash, and the %s must reach the file as plain text,
    // not be taken as a format.
    EXPECT_EQ(ReportError("game\\world\\World.cpp", 120, "ERROR", "bad tile 7%s"), 0);
    EXPECT_EQ(ReportError("/src/library/Stream.cpp", 9, "WARNING", "second"), 0);
    EXPECT_EQ(Read("ERROR.LOG"), "LOG CREATED  @ 09:05:02  7-03-2026\n\n"
                                 "World.cpp[120][GT 42]: ERROR: bad tile 7%s\n"
                                 "Stream.cpp[9][GT 42]: WARNING: second\n");
    // A WARNING counts just like an ERROR.
    EXPECT_EQ(g_LibraryLogs.errorCount, 2);
}

// Answers 1 so that its result differs from the 0 that ReportError gives when no screen is hooked.
int32_t DebugScreen(const char*, const char*, int32_t, const char*) { return 1; }

TEST_F(LogTest, ScreenResultIsKeptWhileScreensAreOff)
{
    SetErrorScreenHook(&DebugScreen);
    EXPECT_EQ(ReportError("a.cpp", 1, "ERROR", "shown"), 1);
    g_LibraryLogs.errorScreens = 0;
    EXPECT_EQ(ReportError("a.cpp", 2, "ERROR", "not shown"), 1); // the last screen's result
    // TearDown leaves these two fields alone, so the test puts them back for the ones that follow.
    g_LibraryLogs.errorScreens = 1;
    g_LibraryLogs.screenResult = 0;
}

TEST_F(LogTest, AssertionTextIsSplit)
{
    SetCurrentGameTurn(3);
    // The text is taken apart into Thing, 120 and the message, then written in the same layout as
    // any reported error.
    EXPECT_EQ(ReportAssertion("ASSERT: game\\things\\Thing(120): tag out of range\n"), 0);
    EXPECT_NE(Read("ERROR.LOG").find("Thing[120][GT 3]: ASSERT: tag out of range\n"), std::string::npos);
}

TEST_F(LogTest, AssertHookDefaultsToTheLibraryBox)
{
    EXPECT_EQ(GetAssertHandler(), &LibraryAssertBox);
    SetAssertHandler(&ReportAssertion);
    EXPECT_EQ(GetAssertHandler(), &ReportAssertion);
    // Null brings the default box back instead of leaving no handler, as the text found in
    // MESSAGE.LOG shows.
    SetAssertHandler(nullptr);
    EXPECT_EQ(CallAssertHandler("ASSERT: x\\y(5): boom\n"), 0); // headless: Ignore
    EXPECT_NE(Read("MESSAGE.LOG").find("ASSERT: x\\y(5): boom\n\nRetry to Debug, Abort to EXIT\n"), std::string::npos);
}

} // namespace

namespace {

TEST(LogDeathTest, FatalExitEndsWithCodeOne)
{
    // This style starts the test program anew for the child process instead of going on from a
    // plain fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FatalExit(), ::testing::ExitedWithCode(1), "");
}

} // namespace
