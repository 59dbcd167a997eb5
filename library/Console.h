#pragma once
// CConsole: the one debug text console. It keeps a ring of printed lines
// and a ring of typed lines with history, draws both with the debug font at
// the bottom of the screen, and hands a finished line to the active command
// list.
#include <cstdint>

class CCommandList;

class CConsole {
public:
    static constexpr int32_t kLines = 64;
    static constexpr int32_t kLineSize = 128;   // characters, with the terminator

    CConsole();

    // Makes list active (null: none); returns the previously active list.
    CCommandList* SetCommandList(CCommandList* list);
    CCommandList* GetCommandList() const { return m_list; }

    void Print(const char* text);
    // 0 when the text cannot be converted; else 1.
    int32_t PrintWide(const char16_t* text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void NewLine();

    // Editing keys (DirectInput scan codes); 1 when a line was submitted.
    int32_t HandleKey(int32_t scanCode, void* user);
    void HandleChar(int32_t character);

    // Draws onto the current draw surface in the display's text colour.
    void Draw();
    // The same with the screen height and colour given.
    void Draw(int32_t screenHeight, uint32_t colour, uint8_t paletteIndex);

    // For tests and drawing: the current input line, and the n-th newest
    // printed line (0 the newest; null beyond the shown count).
    const char* CurrentInput() const { return m_input[m_currentInput]; }
    const char* PrintedLine(int32_t newest) const;
    int32_t PrintedCount() const { return m_outputCount; }
    int32_t HistoryCount() const { return m_historyCount; }

    // Forgets every line (as at start); the active list stays.
    void Clear();

private:
    void CopyHistoryLine();

    CCommandList* m_list = nullptr;
    char m_input[kLines][kLineSize];
    int32_t m_currentInput = 0;
    int32_t m_historyCount = 0;
    int32_t m_cursor = 0;
    int32_t m_browse = 0;
    char m_output[kLines][kLineSize];
    int32_t m_outputPosition = 1;
    int32_t m_outputCount = 0;
};

// The program's console.
CConsole& GetConsole();

// Scan codes of the console's editing keys.
inline constexpr int32_t kScanBackspace = 14;
inline constexpr int32_t kScanEnter = 28;
inline constexpr int32_t kScanUp = 200;
inline constexpr int32_t kScanDown = 208;
