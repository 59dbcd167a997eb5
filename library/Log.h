#pragma once
// The message log ("MESSAGE.LOG") and the error log ("ERROR.LOG").
#include <cstdint>

// Formats printf-style (cut to 511 characters) and appends the text to the
// message log. Adds no line end: callers end their lines with "\n".
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The game turn that log and error lines carry ("GT %d"); the world sets it
// every turn.
int32_t GetCurrentGameTurn();
void SetCurrentGameTurn(int32_t turn);

// The log folder (the program's folder unless set) is set with
// SetLogDirectory in "library/LogFile.h"; error reports, assertions and the
// holder of both logs are in "library/ErrorReport.h".
