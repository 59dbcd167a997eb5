#pragma once
// Software blit of a 32-bit ARGB8888 image with per-pixel alpha onto a
// surface of the screen's format (RGB565, RGB555/ARGB1555, XRGB8888,
// ARGB4444 or another 16-bit truecolour format).
#include <cstdint>

#include "library/gfx/Surface.h"

enum AlphaBlitMode : int32_t {
    AlphaBlitBlend = 0,   // per-pixel alpha blend (a stipple when StippleAlpha is on)
    AlphaBlitOpaque = 1,  // every source pixel copied, its alpha ignored
    AlphaBlitStipple = 2, // RGB565: 2 x 2 screen-door by alpha; other formats blend
};

// Draws source (or sourceRect of it) with its top-left at (x, y) of the
// destination. The drawn area is clipped to the destination, so nothing
// outside it is written. 0 when it drew (or had nothing to draw); -1 when
// it refused: an empty source, a source that is not ARGB8888, no pixels,
// a source rectangle that is inverted or not inside the source, or a
// destination format it cannot draw into.
int AlphaBlendBlit(QvSurface& destination, int32_t x, int32_t y, const QvSurface& source, const QvRect* sourceRect,
                   int32_t mode);

// The video settings' "StippleAlpha" switch, read at every call: non-zero
// makes mode 0 stipple. The program's settings object installs its reader
// when it is built; before that, or after null is passed, the reader
// answers 0.
using StippleAlphaReader = int (*)();
void SetStippleAlphaReader(StippleAlphaReader reader);
