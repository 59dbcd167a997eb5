// Placeholder until the log files land: lines go to standard error.
#include "library/Log.h"

#include <cstdarg>
#include <cstdio>

namespace {
int32_t g_gameTurn = 0;
}

void LogMessage(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::fputs(buffer, stderr);
}

int32_t GetCurrentGameTurn() { return g_gameTurn; }
void SetCurrentGameTurn(int32_t turn) { g_gameTurn = turn; }
