/*
 * Turns errors and assertion texts into log lines and tells the caller whether to break into the
 * debugger. ReportAssertion splits its text and passes the pieces to ReportError, which counts,
 * logs and optionally shows them through the error screen hook. CallAssertHandler runs whichever
 * handler is installed, by default LibraryAssertBox, which asks the user directly and bypasses
 * ReportError. The logs, switches and hooks are plain globals without locking.
 */
#include "library/ErrorReport.h"

#include "library/LibraryCore.h"
#include "library/Log.h"
#include "platform/Input.h"
#include "platform/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

QvLogHolder g_LibraryLogs;

namespace {

int32_t g_reportInProgress = 0;
QvAssertHandler g_assertHandler = &LibraryAssertBox;
QvErrorScreenHook g_errorScreenHook = nullptr;
QvFatalCloseHook g_fatalCloseHook = nullptr;

bool Headless()
{
    // Read afresh on each call, and only the first character counts: "1" and "10" both mean
    // headless.
    const char* value = std::getenv("DEEPS_HEADLESS");
    return value && value[0] == '1';
}

} // namespace

void QvLogHolder::CloseLogs()
{
    int32_t result;
    messageLog.Close(&result);
    errorLog.Close(&result);
}

// The result points into path, so it lives no longer than path does. "a\b/c.cpp" gives "c.cpp",
// and a path ending in a separator gives an empty name.
const char* FileNameWithoutFolders(const char* path)
{
    if (!path)
        return "";
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name;
}

int32_t ReportError(const char* sourceFile, int32_t line, const char* kind, const char* text)
{
    // An error raised by the logging or the screen hook below would otherwise recurse. Each later
    // return must clear the flag first, or all further reports would be dropped.
    if (g_reportInProgress)
        return 0;
    g_reportInProgress = 1;
    QvLogHolder& logs = g_LibraryLogs;
    ++logs.errorCount;
    const char* fileName = FileNameWithoutFolders(sourceFile);
    int32_t result;
    // The log is opened by the first error that needs it, and again after CloseLogs.
    if (!logs.errorLog.IsOpen())
        logs.errorLog.Open(&result, kErrorLogName, kLogStandard);
    if (logs.errorLog.IsOpen()) {
        char buffer[1024];
        // snprintf cuts a longer line to fit the buffer, terminator included.
        std::snprintf(buffer, sizeof buffer, "%s[%d][GT %d]: %s: %s\n", fileName, line, GetCurrentGameTurn(),
                      kind ? kind : "", text ? text : "");
        logs.errorLog.Write(&result, buffer);
    }
    // After Quit, errors are still counted and logged, but no screen appears.
    if (logs.quit) {
        g_reportInProgress = 0;
        return 0;
    }
    if (logs.errorScreens && g_errorScreenHook)
        logs.screenResult = g_errorScreenHook(kind ? kind : "", fileName, line, text ? text : "");
    g_reportInProgress = 0;
    return logs.screenResult;
}

int32_t ReportAssertion(const char* text)
{
    if (!text)
        return 0;
    // "word: path(line): message\n"
    std::string whole(text);
    // In "Assert: C:\src\foo.cpp(42): x > 0", the drive colon has no space after it, so the path
    // starts at "C:"; the line is 42 and the message "x > 0".
    size_t pathStart = whole.find(": ");
    pathStart = pathStart == std::string::npos ? 0 : pathStart + 2;
    size_t open = whole.find('(', pathStart);
    size_t close = open == std::string::npos ? std::string::npos : whole.find(')', open);
    std::string path, message;
    int32_t line = 0;
    if (close != std::string::npos) {
        path = whole.substr(pathStart, open - pathStart);
        line = int32_t(std::strtol(whole.c_str() + open + 1, nullptr, 10));
        size_t messageStart = whole.find(": ", close);
        messageStart = messageStart == std::string::npos ? close + 1 : messageStart + 2;
        message = whole.substr(std::min(messageStart, whole.size()));
    } else {
        // Without a parenthesised line number, the path stays empty, the line stays 0 and the rest
        // is the message.
        message = whole.substr(pathStart);
    }
    // ReportError ends its log line with its own newline.
    if (!message.empty() && message.back() == '\n')
        message.pop_back();
    return ReportError(FileNameWithoutFolders(path.c_str()), line, "ASSERT", message.c_str());
}

int32_t LibraryAssertBox(const char* text)
{
    const char* shown = text ? text : "";
    const std::string message = std::string(shown) + "\nRetry to Debug, Abort to EXIT";
    // The message log keeps every assertion, whoever answers it.
    LogMessage("%s\n", message.c_str());
    if (Headless()) {
        // Nobody to answer a box: the text goes where a test run shows it,
        // and the answer is the box's default, Ignore.
        std::fputs(shown, stderr);
        return 0;
    }
    platform::OutputDebugText(shown);
    const int answer = platform::ShowMessageBox(GetMainWindow(), message.c_str(), "Library ASSERT!",
                                                platform::MB_ABORTRETRYIGNORE | platform::MB_ICONWARNING |
                                                    platform::MB_DEFBUTTON3);
    if (answer == platform::IDABORT)
        std::exit(1);
    // Any answer other than Abort or Retry counts as Ignore.
    return answer == platform::IDRETRY ? 1 : 0;
}

// Null restores the default, so CallAssertHandler can call the pointer without a test.
void SetAssertHandler(QvAssertHandler handler) { g_assertHandler = handler ? handler : &LibraryAssertBox; }
QvAssertHandler GetAssertHandler() { return g_assertHandler; }
int32_t CallAssertHandler(const char* text) { return g_assertHandler(text); }

void SetErrorScreenHook(QvErrorScreenHook hook) { g_errorScreenHook = hook; }
void SetFatalCloseHook(QvFatalCloseHook hook) { g_fatalCloseHook = hook; }

void FatalExit()
{
    // The hook runs before exit, while static objects such as g_LibraryLogs still exist.
    if (g_fatalCloseHook)
        g_fatalCloseHook();
    std::exit(1);
}
