#pragma once
// The modal error screen of an error report: it shows the report over a
// black screen with the debug font and waits for a key: F10 continues,
// SPACE asks for the debugger, ESC quits the program and E switches further
// error screens off (or on again).
//
// A screen that nobody can answer must not hang the program: headless, when
// the input layer is lost, or when the window has been asked to
// close, the screen answers as F10 (continue).
#include <cstdint>

class CDisplay;

inline constexpr int32_t kScanEscape = 1;
inline constexpr int32_t kScanE = 18;
inline constexpr int32_t kScanSpace = 57;
inline constexpr int32_t kScanF10 = 68;

// The key line of the screen; %s is "OFF" while screens are on, "ON" while off.
inline constexpr const char* kErrorScreenKeyLine = "[F10] Continue  [ESC] Quit  [SPACE] Debug  [E] Turn Errors %s";

// The input layer's key listener: scan code, key-down flag, modifier state
// and the user value given to the poll.
using InputKeyHandler = void (*)(int32_t scanCode, int32_t down, uint32_t modifiers, void* user);
// Pumps window messages and hands the buffered key events to handler; the
// number of events, or negative when input is lost.
using InputPollFunction = int32_t (*)(InputKeyHandler handler, void* user);
// The input system's PollInput (one pass, window messages pumped) unless a
// test installs another; null restores PollInput.
void SetErrorScreenInputPoll(InputPollFunction poll);
// The default: PollInput with the key handler as its key callback.
int32_t PollInputForErrorScreen(InputKeyHandler handler, void* user);

// Shows the screen until a key ends it (the display must be open; when it
// is not, the screen answers at once). Returns the screen result: 1 Debug,
// 0 Continue.
int32_t ShowErrorScreen(CDisplay& display, const char* kind, const char* fileName, int32_t line, const char* text);

// The screen's key handler (user: the display object).
void ErrorScreenKeyHandler(int32_t scanCode, int32_t down, uint32_t modifiers, void* user);

// Draws the screen once and presents it.
void DrawErrorScreen(CDisplay& display, const char* kind, const char* fileName, int32_t line, const char* text);
