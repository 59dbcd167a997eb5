#pragma once
// The game's message text: one narrow text that game code fills (for
// example "Unable to load level, %s", or an out-of-sync report) for the
// player to see. How and when it is shown belongs to the interface; the
// writers only fill it, and a later text replaces an earlier one.
#include <cstdint>

// The buffer's size in bytes, the terminating zero included; a longer text
// is cut to fit.
inline constexpr int32_t kGameMessageTextBytes = 256;

// The current text ("" when none was set).
const char* GetGameMessageText();
// Formats printf-style into the buffer, never past its end.
void SetGameMessageText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ClearGameMessageText();
