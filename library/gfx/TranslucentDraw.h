#pragma once
// Stateless drawing routines, solid or translucent: every call names its
// target surface, clip rectangle (surface pixels, right and bottom
// exclusive) and draw flags. The clip is cut to the surface's bounds before
// anything is drawn: the routines would otherwise trust the caller's clip to
// lie inside the surface, and a larger one would write past its pixels. Flags: 0x01/0x02
// mirror sprites, 0x04 triangle outline, 0x08 blend the colour into each
// pixel with weight = its alpha byte, 0x10 with 255 - alpha. Blending mixes
// each red, green and blue channel in place through the surface's masks and
// keeps the destination's alpha bits. Sprites never blend.
#include <cstdint>

#include "library/gfx/RleSprite.h"
#include "library/gfx/Surface.h"

class BlendDrawRoutineTable {
public:
    virtual ~BlendDrawRoutineTable() = default;
    virtual void DrawCircleOutline(const QvSurface& surface, const QvRect& clip, uint32_t flags, int32_t cx, int32_t cy,
                                   int32_t radius, PixelColour* colour) = 0; // 0
    virtual void FillCircle(const QvSurface& surface, const QvRect& clip, uint32_t flags, int32_t cx, int32_t cy,
                            int32_t radius, PixelColour* colour) = 0; // 1
    virtual void DrawHorizontalLine(const QvSurface& surface, const QvRect& clip, uint32_t flags, int32_t x, int32_t y,
                                    int32_t length, PixelColour* colour) = 0; // 2
    virtual void DrawVerticalLine(const QvSurface& surface, const QvRect& clip, uint32_t flags, int32_t x, int32_t y,
                                  int32_t length, PixelColour* colour) = 0; // 3
    virtual void DrawLine(const QvSurface& surface, const QvRect& clip, uint32_t flags, int32_t x1, int32_t y1,
                          int32_t x2, int32_t y2, PixelColour* colour) = 0; // 4
    virtual void PlotPixel(const QvSurface& surface, const QvRect& clip, uint32_t flags, int32_t x, int32_t y,
                           PixelColour* colour) = 0; // 5
    virtual void DrawDebugText(const QvSurface& surface, const QvRect& clip, uint32_t flags, int32_t x, int32_t y,
                               const char* text, PixelColour* colour) = 0; // 6
    virtual void DrawRectOutline(const QvSurface& surface, const QvRect& clip, uint32_t flags, const QvRect* rect,
                                 PixelColour* colour) = 0; // 7
    virtual void FillRect(const QvSurface& surface, const QvRect& clip, uint32_t flags, const QvRect* rect,
                          PixelColour* colour) = 0; // 8
    virtual void DrawTriangle(const QvSurface& surface, const QvRect& clip, uint32_t flags, int32_t x1, int32_t y1,
                              int32_t x2, int32_t y2, int32_t x3, int32_t y3, PixelColour* colour) = 0; // 9
    virtual void DrawSpriteSolid(const QvSurface& surface, const QvRect& clip, uint32_t flags, int32_t x, int32_t y,
                                 const QvRleSprite* sprite, PixelColour* colour) = 0; // 10
    // pixelTable: 256 pixel values already in the surface's format.
    virtual void DrawSprite(const QvSurface& surface, const QvRect& clip, uint32_t flags, const uint32_t* pixelTable,
                            int32_t x, int32_t y, const QvRleSprite* sprite) = 0; // 11
};

BlendDrawRoutineTable& BlendDrawRoutines8Bit();
BlendDrawRoutineTable& BlendDrawRoutines16Bit();
BlendDrawRoutineTable& BlendDrawRoutines24Bit();
BlendDrawRoutineTable& BlendDrawRoutines32Bit();
