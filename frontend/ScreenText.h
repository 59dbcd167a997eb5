#pragma once
// Plain text drawing of the campaign, result, high-score and movie screens:
// one of the front end's global fonts in a colour, laid out in a screen
// rectangle and clipped to it. The front end's named text colours are kept
// here as plain values until the shared text styles carry them.
#include <cstdint>

#include "library/gfx/Surface.h"

// Colours as 0xAARRGGBB.
inline constexpr uint32_t kScreenTextHighlight = 0xFFFFD200u;   // entry 0, result labels
inline constexpr uint32_t kScreenTextGrey = 0xFFBFBFBFu;
inline constexpr uint32_t kScreenTextWarm = 0xFFFFA850u;        // the result rating line
inline constexpr uint32_t kScreenTextGlow = 0xFFFFF0B0u;        // result values
inline constexpr uint32_t kScreenTextRed = 0xFFFF0000u;         // new high-score row, the score

// Horizontal alignment 0 left, 1 right, 2 centre; vertical 4 top, 5 bottom,
// 2 middle (the text renderer's numbers).
inline constexpr int kTextLeft = 0, kTextRight = 1, kTextCentre = 2;
inline constexpr int kTextTop = 4, kTextBottom = 5, kTextMiddle = 2;

// Draws text (the language's multi-byte encoding) with font slot in colour
// inside rect (screen pixels), clipped to rect; the font's colour is put
// back afterwards. Nothing when the font is missing or the text null.
void DrawScreenText(int fontSlot, uint32_t colour, const QvRect& rect, const char* text, int horizontal,
                    int vertical = kTextTop);
// A wide text, converted by the text system (the code page when the
// language has no conversion), at most 255 bytes.
void DrawScreenTextWide(int fontSlot, uint32_t colour, const QvRect& rect, const char16_t* text, int horizontal,
                        int vertical = kTextTop);
// The line height of a font slot (0 without a face).
int32_t ScreenFontHeight(int fontSlot);
