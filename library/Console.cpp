/*
 * Keeps typed and printed lines in two rings that wrap at kLines. HandleChar and HandleKey edit
 * the slot at m_currentInput; Enter passes it to the active list, whose handlers may call Print,
 * and then moves to the next slot. Print fills the slot at m_outputPosition and advances, and
 * drawing counts back from there.
 */
#include "library/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "library/CommandList.h"
#include "library/Display.h"
#include "library/TextConvert.h"
#include "library/gfx/Draw.h"

namespace {

// Copies a line into a console slot, cut to the slot's size.
void CopyLine(char* destination, const char* text)
{
    // Reads at most 127 characters, which leaves room for the terminator; null becomes an empty
    // line.
    const size_t length = text ? strnlen(text, CConsole::kLineSize - 1) : 0;
    if (length > 0) std::memmove(destination, text, length);  // the text may be another line
    destination[length] = '\0';
}

} // namespace

CConsole& GetConsole()
{
    static CConsole console;
    return console;
}

CConsole::CConsole()
{
    Clear();
}

void CConsole::Clear()
{
    std::memset(m_input, 0, sizeof m_input);
    std::memset(m_output, 0, sizeof m_output);
    m_currentInput = 0;
    m_historyCount = 0;
    m_cursor = 0;
    m_browse = 0;
    m_outputPosition = 1;
    m_outputCount = 0;
}

// Keeps both ends of the link in step: the old list loses its console before the new one gets it.
// The console owns neither.
CCommandList* CConsole::SetCommandList(CCommandList* list)
{
    CCommandList* previous = m_list;
    if (previous && previous != list)
        previous->SetConsole(nullptr);
    m_list = list;
    if (list)
        list->SetConsole(this);
    return previous;
}

void CConsole::Print(const char* text)
{
    CopyLine(m_output[m_outputPosition], text);
    if (m_outputCount < kLines)
        ++m_outputCount;
    m_outputPosition = (m_outputPosition + 1) % kLines;
    // Blanks the slot to be written next. In a full ring that was the oldest line, so at most 63
    // lines keep their text.
    m_output[m_outputPosition][0] = '\0';
}

int32_t CConsole::PrintWide(const char16_t* text)
{
    char narrow[512];
    if (!WideToNarrow(text, narrow, int(sizeof narrow)))
        return 0;
    Print(narrow);
    return 1;
}

void CConsole::Printf(const char* format, ...)
{
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    Print(buffer);
}

void CConsole::NewLine()
{
    Print("");
}

const char* CConsole::PrintedLine(int32_t newest) const
{
    if (newest < 0 || newest >= m_outputCount)
        return nullptr;
    // The remainder of a negative number is negative, hence the added kLines: at position 0 the
    // newest line is -1, which becomes slot 63.
    const int32_t slot = ((m_outputPosition - 1 - newest) % kLines + kLines) % kLines;
    return m_output[slot];
}

// Copies the older line into the current slot, so editing a recalled line leaves the history
// unchanged.
void CConsole::CopyHistoryLine()
{
    const int32_t slot = ((m_currentInput - m_browse) % kLines + kLines) % kLines;
    std::memmove(m_input[m_currentInput], m_input[slot], kLineSize);
    m_input[m_currentInput][kLineSize - 1] = '\0';
    m_cursor = int32_t(std::strlen(m_input[m_currentInput]));
}

int32_t CConsole::HandleKey(int32_t scanCode, void* user)
{
    char* line = m_input[m_currentInput];
    switch (scanCode) {
    case kScanBackspace:
        if (m_cursor > 0)
            line[--m_cursor] = '\0';
        return 0;
    case kScanEnter: {
        // Stops at 63 because one of the 64 slots is the line being typed; browsing back can thus
        // never reach that slot itself.
        if (m_historyCount < kLines - 1)
            ++m_historyCount;
        if (m_list) {
            // The handler may print or change the list; give it a copy.
            char submitted[kLineSize];
            std::memcpy(submitted, line, kLineSize);
            m_list->Execute(submitted, user);
        }
        m_currentInput = (m_currentInput + 1) % kLines;
        m_input[m_currentInput][0] = '\0';
        m_cursor = 0;
        m_browse = 0;
        return 1;
    }
    case kScanUp:
        if (m_browse < m_historyCount) {
            ++m_browse;
            CopyHistoryLine();
        }
        return 0;
    case kScanDown:
        if (m_browse > 0)
            --m_browse;
        if (m_browse > 0) {
            CopyHistoryLine();
        } else {
            // Going down past the newest entry gives an empty line; text typed before browsing was
            // overwritten by the copy.
            line[0] = '\0';
            m_cursor = 0;
        }
        return 0;
    default:
        return 0;
    }
}

void CConsole::HandleChar(int32_t character)
{
    // Printable characters of the code page only.
    if (character < 32 || character == 127 || character > 255)
        return;
    // The cursor is also the length of the line, since no key moves it within the text.
    if (m_cursor >= kLineSize - 1)
        return;
    char* line = m_input[m_currentInput];
    line[m_cursor++] = static_cast<char>(character);
    line[m_cursor] = '\0';
}

void CConsole::Draw()
{
    CDisplay& display = GetDisplay();
    Draw(display.CurrentMode().height, display.TextColour(), display.TextColourIndex());
}

void CConsole::Draw(int32_t screenHeight, uint32_t colour, uint8_t paletteIndex)
{
    DrawDebugText(0, screenHeight - 16, ">", colour, paletteIndex);
    DrawDebugText(8, screenHeight - 16, m_input[m_currentInput], colour, paletteIndex);
    int32_t y = screenHeight - 32;
    // Goes upwards in steps of 8 until the top edge: a height of 480 starts at y 448 and has room
    // for 57 lines.
    for (int32_t newest = 0; newest < m_outputCount && y >= 0; ++newest, y -= 8)
        DrawDebugText(0, y, PrintedLine(newest), colour, paletteIndex);
}
