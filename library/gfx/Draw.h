#pragma once
// The 2-D drawing API: one current target surface, a view and a clip
// rectangle, and free functions that hand each figure to the routine table
// of the target's depth (DrawRoutines.h).
//
// Coordinates are relative to the drawing origin, the top-left corner of
// the view; x grows right, y down. Rectangles are {left, top, right, bottom}
// with right and bottom exclusive.
#include <cstdint>

#include "library/gfx/RleSprite.h"
#include "library/gfx/Surface.h"

class DrawRoutineTable;
struct QvScreenSurface;

// A colour for the drawing calls: 0xAARRGGBB for 16-, 24- and 32-bit targets
// and a palette index for 8-bit ones (and for the remap mode elsewhere).
struct QvColour {
    uint32_t colour = 0;
    uint8_t index = 0;
};

// Draw-flag bits.
enum : uint32_t {
    kDrawFlipX = 0x01,         // sprites mirrored left to right
    kDrawFlipY = 0x02,         // sprites mirrored top to bottom
    kDrawOutline = 0x04,       // outline instead of filled rectangle, circle, triangle
    kDrawBlendSource = 0x08,   // 8-bit: new = blend[index * 256 + old]
    kDrawBlendDest = 0x10,     // 8-bit: new = blend[old * 256 + index], when 0x08 is clear
    kDrawRemap = 0x20,         // index replaced by remap[index] first, when 0x08 and 0x10 are clear
};

struct QvDrawState {
    QvSurface* surface = nullptr;  // current target; null = none
    QvRect view;                   // in surface pixels; its top-left is the origin
    uint8_t* origin = nullptr;     // byte of the origin pixel
    QvRect clip;                   // origin-relative, inside view and surface; {0,0,0,0} when empty
    DrawRoutineTable* table = nullptr;
    ChannelShift shifts[4];        // red, green, blue, alpha of the target's format
    uint32_t drawFlags = 0;
    const uint8_t* blendTable = nullptr; // 65,536 bytes
    const uint8_t* remapTable = nullptr; // 256 bytes
};

// The one drawing state; only the operations below change it.
const QvDrawState& GetDrawState();

void SetDrawSurface(QvSurface* surface);
// Takes the drawing modes of a screen surface (flags, blend and remap
// tables) and its refreshed description as the target, like SetDrawSurface.
// The surface must stay locked while it is drawn into. Null forgets the
// target only.
void SetDrawScreenSurface(QvScreenSurface* surface);
// The same with the modes given: what SetDrawScreenSurface does after
// reading them from the screen surface.
void SetDrawSurfaceWithModes(QvSurface* surface, uint32_t drawFlags, const uint8_t* blendTable,
                             const uint8_t* remapTable);
int SetDrawViewRect(const QvRect* rect);
int SetClipRect(const QvRect* rect);
int ResetClipRect();
const QvRect* GetClipRect();
int IsBoxVisible(const QvRect* rect);
DrawRoutineTable* GetDrawRoutineTable();

void PlotPixel(int32_t x, int32_t y, uint32_t colour, uint8_t index);
void DrawRect(const QvRect* rect, uint32_t colour, uint8_t index);
void DrawRectOutline(const QvRect* rect, uint32_t colour, uint8_t index);
void FillRect(const QvRect* rect, uint32_t colour, uint8_t index);
void FillRectOrClip(const QvRect* rect, uint32_t colour, uint8_t index);
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, uint8_t index);
void DrawHorizontalLine(int32_t x, int32_t y, int32_t length, uint32_t colour, uint8_t index);
void DrawVerticalLine(int32_t x, int32_t y, int32_t length, uint32_t colour, uint8_t index);
void DrawCircle(int32_t x, int32_t y, int32_t radius, uint32_t colour, uint8_t index);
void DrawCircleOutline(int32_t x, int32_t y, int32_t radius, uint32_t colour, uint8_t index);
void FillCircle(int32_t x, int32_t y, int32_t radius, uint32_t colour, uint8_t index);
void DrawDebugText(int32_t x, int32_t y, const char* text, uint32_t colour, uint8_t index);
void DrawSpriteThroughTable(int32_t x, int32_t y, const QvRleSprite* sprite);
void DrawSpriteSolidThroughTable(int32_t x, int32_t y, const QvRleSprite* sprite, uint32_t colour, uint8_t index);
