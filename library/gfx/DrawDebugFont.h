#pragma once
// The built-in debug font: 105 glyphs for the codes 32 to 136 (glyph g is
// code g + 32). Each record: six pixel rows, top first, bit 6 the leftmost
// of five columns and bit 2 the rightmost; then the advance in pixels; then
// a zero byte. 32..126 are printable ASCII with descenders in row 5, 127 a
// solid block, 128..136 symbols (arrows up, down, left, right, circle, disc,
// square, diamond, cross).
#include <cstdint>

inline constexpr int kDebugFontGlyphs = 105;
extern const uint8_t kDebugFont[kDebugFontGlyphs][8];
