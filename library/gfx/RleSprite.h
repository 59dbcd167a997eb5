#pragma once
// Run-length-coded sprites of 8-bit palette indices.
//
// Row data: height rows, top row first, back to back. Each row is a run of
// codes, one byte b each: 0x00 ends the row; 0x01..0x7F is a literal run of
// b pixel bytes that follow; 0x80..0xFF skips 256 - b transparent pixels
// (0x80 skips 128). Every row, the last included, ends with 0x00, and the
// literal and skip lengths of a row add up to at most the sprite's width.
#include <cstddef>
#include <cstdint>
#include <memory>

struct RleSpriteConversion;

struct QvRleSprite {
    QvRleSprite() = default;
    QvRleSprite(const uint8_t* rows, uint16_t boxWidth, uint16_t boxHeight)
        : data(rows), width(boxWidth), height(boxHeight)
    {
    }

    const uint8_t* data = nullptr; // first code byte of the first row
    uint16_t width = 0;            // box width in pixels
    uint16_t height = 0;           // number of rows
    // The sprite converted to a 16-, 24- or 32-bit target's pixels at its
    // last draw there (RleSpriteTrueColour.h); copies of the record share it.
    mutable std::shared_ptr<RleSpriteConversion> converted;
};

// Checks every row of size bytes of run codes against width and height and,
// when all of them are sound, fills sprite. A row must end with 0x00 inside
// the buffer and its runs must cover at most width pixels; an empty sprite
// (width or height 0) is accepted without reading data. On success returns
// 0 and, when bytesUsed is given, the bytes the rows take; otherwise -1, one
// log line, and sprite is left as it was.
int MakeRleSprite(QvRleSprite& sprite, const uint8_t* data, size_t size, int32_t width, int32_t height,
                  size_t* bytesUsed = nullptr);

// The target of DrawRleSprite, filled by the caller before each call.
struct SpriteDrawState {
    int32_t pitch = 0;                  // bytes from one destination row to the next
    int32_t clipWidth = 0;              // clip window width in pixels
    int32_t clipHeight = 0;             // clip window height in rows
    uint32_t drawFlags = 0;             // 0x01 mirror left-right, 0x02 top-bottom, 0x08/0x10 blend, 0x20 remap
    uint8_t* destinationBase = nullptr; // the drawing origin (origin-relative pixel 0, 0)
    const uint8_t* blendTable = nullptr; // 256 x 256 bytes, read as T[a * 256 + b]
    const uint8_t* remapTable = nullptr; // 256 bytes; only the scaled sprites use it
    int32_t clipLeft = 0;               // column of the clip window's left edge, from the origin
    int32_t clipTop = 0;                // row of the clip window's top edge, from the origin
};

SpriteDrawState& GetSpriteDrawState();

// Draws a sprite onto an 8-bit target through SpriteDrawState. x and y are
// relative to the clip window's top-left corner. Flags 0x01 and 0x02 mirror;
// 0x08 blends source first (T[src * 256 + dst]), 0x10 destination first;
// without a blend table both draw plain pixels.
void DrawRleSprite(int32_t x, int32_t y, const QvRleSprite* sprite);

// Which row loop a sprite is drawn with: the straight one when the box is
// not cut at the left or right, or always the clipped one. Both give the same
// pixels; tests compare them.
enum class RleSpritePath { Best, Clipped };
void DrawRleSpriteWithPath(int32_t x, int32_t y, const QvRleSprite* sprite, RleSpritePath path);
