#pragma once
// Plain text and highlight drawing of the set-up screens' own renderers
// (option, connection and game-option screens): a text in one of the
// global fonts, aligned in a rectangle of screen pixels and vertically
// centred; the highlight bar of a selected row.
#include <cstdint>

#include "library/gfx/Surface.h"

inline constexpr int32_t kSetupAlignLeft = 0;
inline constexpr int32_t kSetupAlignRight = 1;
inline constexpr int32_t kSetupAlignCentre = 2;

// Nothing when the font slot holds no font. colour: 0 keeps the font's.
void DrawSetupText(const QvRect& rect, const char* text, int fontSlot, int32_t alignment, uint32_t colour = 0);
void DrawSetupHighlight(const QvRect& rect);

class CButton;
// The set-up screens' two-way buttons until the front end's own button
// art draws them: a frame (red while the pointer is over it) and the label
// of text id Arg2, centred in font 2.
void DrawSetupButton(CButton* gadget, void* owner);
