#include "library/Log.h"

#include "library/ErrorReport.h"
#include "library/LogFormat.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
int32_t g_gameTurn = 0;
// The shared format buffer (512 bytes: lines are cut to 511 characters).
char g_logBuffer[512];
std::mutex g_logMutex;
// The sink of this thread's lines, if any.
thread_local LogMessageSinkSlot t_sink;
// The text of this thread's hashed lines.
thread_local char t_line[sizeof g_logBuffer];
// The watcher of this thread's lines, if any.
thread_local LogLineWatcherSlot t_watcher;
// The message log's path once a line could not be written to it: the user
// is told once per path.
char g_unwritableLog[512];

void Watch(const char* line)
{
    if (t_watcher.watcher)
        t_watcher.watcher(line, t_watcher.user);
}

// Once a run per log path: a log that cannot be written is otherwise lost
// without a word, as its lines are where failures are told.
void TellLogUnwritable(const QvLogFile& log)
{
    if (std::strncmp(g_unwritableLog, log.Path(), sizeof g_unwritableLog) == 0)
        return;
    std::snprintf(g_unwritableLog, sizeof g_unwritableLog, "%s", log.Path());
    TellUser("the message log %s cannot be written (%s); its lines are lost", log.Path(), std::strerror(errno));
}
} // namespace

LogLineWatcherSlot SetThreadLogLineWatcher(LogLineWatcher watcher, void* user)
{
    const LogLineWatcherSlot previous = t_watcher;
    t_watcher.watcher = watcher;
    t_watcher.user = watcher ? user : nullptr;
    return previous;
}

void TellUser(const char* format, ...)
{
    char text[sizeof g_logBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "deeps: %s\n", text);
    std::fflush(stderr);
}

LogMessageSinkSlot SetThreadLogMessageSink(LogMessageSink sink, void* user)
{
    const LogMessageSinkSlot previous = t_sink;
    t_sink = LogMessageSinkSlot{};
    t_sink.sink = sink;
    t_sink.user = sink ? user : nullptr;
    return previous;
}

LogMessageSinkSlot SetThreadLogMessageHash(LogTextHash* hash)
{
    const LogMessageSinkSlot previous = t_sink;
    t_sink = LogMessageSinkSlot{};
    t_sink.hash = hash;
    return previous;
}

void RestoreThreadLogMessageSink(const LogMessageSinkSlot& slot)
{
    t_sink = slot;
    if (!t_sink.sink)
        t_sink.user = nullptr;
}

void LogMessage(const char* format, ...)
{
    // The arguments are started once; the rare format the log's formatter
    // leaves to vsnprintf starts them again (a list cannot be rewound, and
    // a copy taken beforehand would be paid by every line).
    va_list args;
    va_start(args, format);
    if (LogTextHash* hash = t_sink.hash) {
        // No sink reads the text: it is hashed as it is formatted, and
        // written (into the thread's one buffer: on the stack, the
        // sanitizer build would guard and clear it at each line) only for
        // a format left to vsnprintf.
        if (!TryHashLogFormat(sizeof t_line, format, args, *hash)) {
            va_end(args);
            va_start(args, format);
            std::vsnprintf(t_line, sizeof t_line, format, args);
            HashLogText(t_line, *hash);
        }
    } else if (t_sink.sink) {
        // The thread's own buffer: the sink may be slow, and other threads
        // go on logging to the file meanwhile.
        char line[sizeof g_logBuffer];
        if (!TryFormatLogText(line, sizeof line, format, args)) {
            va_end(args);
            va_start(args, format);
            std::vsnprintf(line, sizeof line, format, args);
        }
        Watch(line);
        t_sink.sink(line, t_sink.user);
    } else {
        std::lock_guard<std::mutex> hold(g_logMutex);
        if (!TryFormatLogText(g_logBuffer, sizeof g_logBuffer, format, args)) {
            va_end(args);
            va_start(args, format);
            std::vsnprintf(g_logBuffer, sizeof g_logBuffer, format, args);
        }
        QvLogFile& log = g_LibraryLogs.messageLog;
        int32_t result;
        if (!log.IsOpen())
            log.Open(&result, kMessageLogName, kLogStandard);
        if (log.IsOpen() && log.Write(&result, g_logBuffer) != 0)
            TellLogUnwritable(log);
        Watch(g_logBuffer);
    }
    va_end(args);
}

int32_t GetCurrentGameTurn() { return g_gameTurn; }
void SetCurrentGameTurn(int32_t turn) { g_gameTurn = turn; }
