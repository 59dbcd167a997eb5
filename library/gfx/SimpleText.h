#pragma once
// The simple text API of the 2-D layer: text drawn with the current simple
// font, a table of two callbacks (measure a character, draw a character)
// and one user-data word handed to both. Positions inside a rectangle are
// kept in 1/256 pixel.
//
// White space for this API: characters 9 to 13 and 32.
#include <cstdint>

#include "library/gfx/Draw.h"

struct SimpleTextFontCallbacks {
    const void* reserved0 = nullptr; // never called
    const void* reserved1 = nullptr; // never called
    // Width and height of a character in pixels.
    void (*measureGlyph)(uintptr_t userData, QvSize& size, uint32_t character) = nullptr;
    // Draws a character with its top-left at (x, y); returns its advance.
    int32_t (*drawGlyph)(uintptr_t userData, int32_t x, int32_t y, uint32_t character, QvColour colour) = nullptr;
};

struct SimpleTextFont {
    const SimpleTextFontCallbacks* callbacks = nullptr; // null: nothing is drawn or measured
    uintptr_t userData = 0;
};

// The current simple font, empty at start.
const SimpleTextFont& GetSimpleTextFont();
// Installs a callback table and its user data (null callbacks: no font).
void SetSimpleTextFont(const SimpleTextFontCallbacks* callbacks, uintptr_t userData);

// The user data of the sprite-font tables: sprites[i] is the glyph of
// character 32 + i. Characters outside the array measure {0, 0}, draw
// nothing and advance 0.
struct SpriteFontGlyphs {
    const QvRleSprite* sprites = nullptr;
    uint32_t count = 0;
};

void SpriteFontMeasureGlyph(uintptr_t userData, QvSize& size, uint32_t character);
// Through slot 14 (DrawSprite) of the current routine table; advance = width.
int32_t SpriteFontDrawGlyph(uintptr_t userData, int32_t x, int32_t y, uint32_t character, QvColour colour);
// Through slot 15 (DrawSpriteSolid) in the colour; advance = width.
int32_t SpriteFontDrawGlyphSolid(uintptr_t userData, int32_t x, int32_t y, uint32_t character, QvColour colour);

// The two ready tables; their user data is the address of a SpriteFontGlyphs.
extern const SimpleTextFontCallbacks SpriteFontCallbacks;
extern const SimpleTextFontCallbacks SpriteFontSolidCallbacks;

// Each byte a character; byte 10 moves down by the height of character 32
// and back to x.
void DrawSimpleText(int32_t x, int32_t y, const char* text, QvColour colour);
int32_t GetGlyphWidth(uint32_t character);
int32_t GetGlyphHeight(uint32_t character);

// Flags of DrawSimpleTextInRect.
enum : uint32_t {
    kSimpleTextLeft = 0x01,
    kSimpleTextRight = 0x02,
    kSimpleTextCentre = 0x04,
    kSimpleTextJustify = 0x08,  // word gaps stretched, except a line ended by a newline or of one word
    kSimpleTextOnePass = 0x10,  // no vertical alignment, text from the top
    kSimpleTextBottom = 0x20,
    kSimpleTextMiddle = 0x40,
    kSimpleTextSpread = 0x80,   // lines spread over the full height
};

// Wraps wide text into rect word by word and draws it.
void DrawSimpleTextInRect(const QvRect& rect, const char16_t* text, uint32_t flags, QvColour colour);
// Draws one line of wordCount words from firstWord at (x, y) in a line of
// width pixels whose words sum lineSum (each with one trailing space width).
void DrawSimpleTextLine(int32_t x, int32_t y, const char16_t* firstWord, int32_t wordCount, QvColour colour,
                        uint32_t flags, bool newline, int32_t width, int32_t lineSum);
