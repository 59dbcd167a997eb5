/*
 * Keeps one static buffer that the setter formats into and the getter exposes directly, so a
 * pointer obtained earlier shows whatever was written last.
 */
#include "game/loop/GameMessageText.h"

#include <cstdarg>
#include <cstdio>

namespace {
char g_gameMessageText[kGameMessageTextBytes] = "";
} // namespace

const char* GetGameMessageText()
{
    return g_gameMessageText;
}

void SetGameMessageText(const char* format, ...)
{
    if (!format) {
        g_gameMessageText[0] = 0;
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    // A text of 300 characters returns 300, which is no failure, and keeps its first 255.
    if (std::vsnprintf(g_gameMessageText, sizeof g_gameMessageText, format, arguments) < 0)
        g_gameMessageText[0] = 0;
    va_end(arguments);
}

void ClearGameMessageText()
{
    g_gameMessageText[0] = 0;
}
