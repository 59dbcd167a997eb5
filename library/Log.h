#pragma once
// The message log ("MESSAGE.LOG") and the error log ("ERROR.LOG").
#include <cstdint>

// Formats printf-style (cut to 511 characters) and appends the text to the
// message log. Adds no line end: callers end their lines with "\n".
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A sink that takes the message-log lines of one thread instead of the file:
// while it is installed on a thread, LogMessage on that thread formats the
// text as always (cut to 511 characters) and hands it to the sink, and the
// file is not touched. The world log goes through one, so that a test or a
// benchmark can hash it without the file. Installing null restores the
// file. Answers the sink (and user value) that was installed before.
using LogMessageSink = void (*)(const char* text, void* user);
struct LogTextHash;
struct LogMessageSinkSlot {
    LogMessageSink sink = nullptr;
    void* user = nullptr;
    // Set instead of a sink: the lines are only hashed (below).
    LogTextHash* hash = nullptr;
};
LogMessageSinkSlot SetThreadLogMessageSink(LogMessageSink sink, void* user);
// The same for a thread whose lines are only hashed: LogMessage adds each
// line to the hash as it formats it (FormatLogTextHashed in
// "library/LogFormat.h"), the same hash a sink calling HashLogText on each
// line would keep, in less time: a scenario hashing its world log every
// turn ran in four fifths of it (the sanitizer build in seven tenths).
// Null restores the file.
LogMessageSinkSlot SetThreadLogMessageHash(LogTextHash* hash);
// Puts back a slot these answered, sink or hash.
void RestoreThreadLogMessageSink(const LogMessageSinkSlot& slot);

// A watcher of one thread's message-log lines: while it is installed,
// every line that LogMessage on that thread writes to the file or hands to
// a sink is also shown to it (hashed lines are not). The program's start-up
// and game start keep the line that says why a step failed, to tell the
// user. Installing null removes it; answers the watcher (and user value)
// installed before, to be put back with the same call.
using LogLineWatcher = void (*)(const char* text, void* user);
struct LogLineWatcherSlot {
    LogLineWatcher watcher = nullptr;
    void* user = nullptr;
};
LogLineWatcherSlot SetThreadLogLineWatcher(LogLineWatcher watcher, void* user);

// One line for the user on standard error, "deeps: " and the text (cut to
// 511 characters) and a line end, for what ends or changes the run that the
// user cannot see otherwise: a game that could not start, a second copy, a
// log or recording that cannot be written, a playback that ended. The
// caller logs its own line.
void TellUser(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The game turn that log and error lines carry ("GT %d"); the world sets it
// every turn.
int32_t GetCurrentGameTurn();
void SetCurrentGameTurn(int32_t turn);

// The log folder (the program's folder unless set) is set with
// SetLogDirectory in "library/LogFile.h"; error reports, assertions and the
// holder of both logs are in "library/ErrorReport.h".
