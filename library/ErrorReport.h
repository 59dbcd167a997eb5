#pragma once
// Error reports and the library's assertion hook.
//
// Both logs, the error count, the error-screen switch and the quit flag
// belong to the display object; until it exists they live in the holder
// g_LibraryLogs, which the display object takes over. No error screen can be
// shown yet, so every report takes the no-screen path: it is logged and the
// program goes on.
#include <cstdint>

#include "library/LogFile.h"

constexpr const char* kMessageLogName = "MESSAGE.LOG";
constexpr const char* kErrorLogName = "ERROR.LOG";

struct QvLogHolder {
    QvLogFile messageLog;
    QvLogFile errorLog;
    int32_t errorCount = 0;   // error reports since start
    int32_t errorScreens = 1; // the error-screen switch (-NOERRORS clears it)
    int32_t quit = 0;         // the user chose Quit on an error screen
    int32_t screenResult = 0; // 1 when the last error screen ended with Debug, 0 with F10

    // Closes both logs, so that the next line starts its file afresh.
    void CloseLogs();
};

extern QvLogHolder g_LibraryLogs;

// Logs (and, once the display can show it, shows) an error. Returns 1 when
// the user asked for the debugger, else 0. A report raised while another is
// in progress is dropped and answers 0.
int32_t ReportError(const char* sourceFile, int32_t line, const char* kind, const char* text);

// The assertion hook while a screen mode is set: splits "word: path(line):
// message\n" and reports the message with the kind "ASSERT".
int32_t ReportAssertion(const char* text);

// The default assertion hook: the text goes to the message log and to the
// debugger output, and a box owned by the main window ("Library ASSERT!",
// a warning, Abort, Retry and Ignore, Ignore the default) asks what to do:
// Abort ends the process with exit code 1, Retry answers 1 (break into the
// debugger), Ignore 0. Headless (DEEPS_HEADLESS=1) nobody can answer: the
// text goes to standard error and the answer is Ignore.
int32_t LibraryAssertBox(const char* text);

using QvAssertHandler = int32_t (*)(const char* text);
void SetAssertHandler(QvAssertHandler handler);
QvAssertHandler GetAssertHandler();
// Calls the current assertion hook; nonzero asks for the debugger.
int32_t CallAssertHandler(const char* text);

// Seams for the display object: the error screen (called when the switch
// is on; returns the screen's result) and the close run by FatalExit.
using QvErrorScreenHook = int32_t (*)(const char* kind, const char* fileName, int32_t line, const char* text);
void SetErrorScreenHook(QvErrorScreenHook hook);
using QvFatalCloseHook = void (*)();
void SetFatalCloseHook(QvFatalCloseHook hook);

// Closes the display object when it is open, then ends the process with
// exit code 1.
[[noreturn]] void FatalExit();

// The file name of a path: the text after its last '\' or '/'.
const char* FileNameWithoutFolders(const char* path);
