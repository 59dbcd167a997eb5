#pragma once
// The drawing routine tables behind the 2-D drawing API: 16 routines per
// target depth. All four depths draw the same pixels for the same figure;
// they differ in how a colour becomes a pixel and how it is stored. Every
// routine reads the drawing state (Draw.h) and clips to its clip rectangle.
#include <cstdint>

#include "library/gfx/Draw.h"

class DrawRoutineTable {
public:
    virtual ~DrawRoutineTable() = default;
    virtual void PlotPixel(int32_t x, int32_t y, QvColour colour) = 0;                        // 0
    virtual void DrawRect(const QvRect* rect, QvColour colour);                              // 1
    virtual void DrawRectOutline(const QvRect* rect, QvColour colour);                       // 2
    virtual void FillRect(const QvRect* rect, QvColour colour) = 0;                          // 3
    virtual void DrawCircle(int32_t x, int32_t y, int32_t radius, QvColour colour);          // 4
    virtual void DrawCircleOutline(int32_t x, int32_t y, int32_t radius, QvColour colour) = 0; // 5
    virtual void FillCircle(int32_t x, int32_t y, int32_t radius, QvColour colour) = 0;      // 6
    virtual void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, QvColour colour) = 0; // 7
    virtual void DrawHorizontalLine(int32_t x, int32_t y, int32_t length, QvColour colour) = 0; // 8
    virtual void DrawVerticalLine(int32_t x, int32_t y, int32_t length, QvColour colour) = 0;   // 9
    virtual void DrawTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                              QvColour colour);                                              // 10
    virtual void FillClipRect(QvColour colour) = 0;                                          // 11
    virtual void DrawDebugText(int32_t x, int32_t y, const char* text, QvColour colour) = 0; // 12
    virtual void DrawDebugTextWide(int32_t x, int32_t y, const char16_t* text, QvColour colour) = 0; // 13
    virtual void DrawSprite(int32_t x, int32_t y, const QvRleSprite* sprite) = 0;            // 14
    virtual void DrawSpriteSolid(int32_t x, int32_t y, const QvRleSprite* sprite, QvColour colour) = 0; // 15
};

// The four static tables, for 8, 16, 24 and 32 bits per pixel.
DrawRoutineTable& DrawRoutines8Bit();
DrawRoutineTable& DrawRoutines16Bit();
DrawRoutineTable& DrawRoutines24Bit();
DrawRoutineTable& DrawRoutines32Bit();

// The table for a depth: 16, 24 and 32 their own, every other value the
// 8-bit one.
DrawRoutineTable& DrawRoutinesForBits(uint32_t bitsPerPixel);
