/*
 * Draws and word-wraps text with one current font, a callback table and a user-data word held in
 * g_simpleFont. SetSimpleTextFont has to run first, since measuring gives 0 and drawing does
 * nothing without a table. The sprite-font functions are ready callbacks that find their glyphs
 * through the user data. DrawSimpleTextInRect breaks the text into lines, normally once to count
 * them and once to draw, and passes whole lines to DrawSimpleTextLine for horizontal placement.
 * Layout uses measured widths while the pen moves by the advance that drawing returns, so a font
 * must keep the two equal.
 */
#include "library/gfx/SimpleText.h"

namespace {

SimpleTextFont g_simpleFont;

bool IsWhite(uint32_t c) { return (c >= 9 && c <= 13) || c == 32; }

// The test against 32 must come before the subtraction, which would wrap for smaller characters.
// With a count of 96, character 127 gives index 95 and 128 gives null.
const QvRleSprite* SpriteOf(uintptr_t userData, uint32_t character)
{
    const auto* glyphs = reinterpret_cast<const SpriteFontGlyphs*>(userData);
    if (glyphs == nullptr || glyphs->sprites == nullptr || character < 32 || character - 32 >= glyphs->count)
        return nullptr;
    return &glyphs->sprites[character - 32];
}

// A glyph's size in pixels from the current font; 0 by 0 without one.
QvSize MeasureChar(uint32_t character)
{
    QvSize size;
    const SimpleTextFontCallbacks* table = g_simpleFont.callbacks;
    if (table != nullptr && table->measureGlyph != nullptr)
        table->measureGlyph(g_simpleFont.userData, size, character);
    return size;
}

int32_t DrawChar(int32_t x, int32_t y, uint32_t character, QvColour colour)
{
    const SimpleTextFontCallbacks* table = g_simpleFont.callbacks;
    if (table == nullptr || table->drawGlyph == nullptr)
        return 0;
    return table->drawGlyph(g_simpleFont.userData, x, y, character, colour);
}

// Returns 0 and sets end to p itself when p is already at white space or the terminator; end may
// be null.
int64_t WordWidth(const char16_t* p, const char16_t** end)
{
    int64_t w = 0;
    while (*p != 0 && !IsWhite(*p))
        w += GetGlyphWidth(*p++);
    if (end != nullptr)
        *end = p;
    return w;
}

// The shift rounds down, also above the rectangle: 640 gives 2 rows below top, -128 gives 1 row
// above it.
int32_t LineY(const QvRect& rect, int64_t y256) { return static_cast<int32_t>(rect.top + (y256 >> 8)); }

} // namespace

const SimpleTextFont& GetSimpleTextFont() { return g_simpleFont; }

// Only the pointer and the word are stored, so the table and whatever the user data points at must
// outlive their use as the current font.
void SetSimpleTextFont(const SimpleTextFontCallbacks* callbacks, uintptr_t userData)
{
    g_simpleFont.callbacks = callbacks;
    g_simpleFont.userData = userData;
}

void SpriteFontMeasureGlyph(uintptr_t userData, QvSize& size, uint32_t character)
{
    const QvRleSprite* sprite = SpriteOf(userData, character);
    size.width = sprite != nullptr ? sprite->width : 0;
    size.height = sprite != nullptr ? sprite->height : 0;
}

// The colour is ignored here; the parameter is there to match the callback type.
int32_t SpriteFontDrawGlyph(uintptr_t userData, int32_t x, int32_t y, uint32_t character, QvColour)
{
    const QvRleSprite* sprite = SpriteOf(userData, character);
    if (sprite == nullptr)
        return 0;
    DrawSpriteThroughTable(x, y, sprite);
    return sprite->width;
}

int32_t SpriteFontDrawGlyphSolid(uintptr_t userData, int32_t x, int32_t y, uint32_t character, QvColour colour)
{
    const QvRleSprite* sprite = SpriteOf(userData, character);
    if (sprite == nullptr)
        return 0;
    DrawSpriteSolidThroughTable(x, y, sprite, colour.colour, colour.index);
    return sprite->width;
}

const SimpleTextFontCallbacks SpriteFontCallbacks{nullptr, nullptr, SpriteFontMeasureGlyph, SpriteFontDrawGlyph};
const SimpleTextFontCallbacks SpriteFontSolidCallbacks{nullptr, nullptr, SpriteFontMeasureGlyph,
                                                       SpriteFontDrawGlyphSolid};

int32_t GetGlyphWidth(uint32_t character)
{
    return MeasureChar(character).width;
}

int32_t GetGlyphHeight(uint32_t character)
{
    return MeasureChar(character).height;
}

void DrawSimpleText(int32_t x, int32_t y, const char* text, QvColour colour)
{
    if (text == nullptr || g_simpleFont.callbacks == nullptr)
        return;
    int32_t px = x;
    // Read as unsigned so that bytes 128 to 255 reach the font as those values and not as huge
    // ones made from negative chars.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p == 10) {
            y += GetGlyphHeight(32);
            px = x;
            continue;
        }
        px += DrawChar(px, y, *p, colour);
    }
}

// The first alignment flag found wins, in the order left, right, centre, justify; with none the
// line is drawn as left. Offsets are kept in 1/256 pixel until a word is drawn.
void DrawSimpleTextLine(int32_t x, int32_t y, const char16_t* firstWord, int32_t wordCount, QvColour colour,
                        uint32_t flags, bool newline, int32_t width, int32_t lineSum)
{
    if (firstWord == nullptr || wordCount <= 0)
        return;
    const int64_t s = GetGlyphWidth(32);
    // Width 100, space 4 and words of 30 and 20 give a line sum of 58 and room 46; right-aligned,
    // the text covers 46 to 100.
    const int64_t room = int64_t(width) + s - lineSum; // the line sum holds one space per word
    int64_t x0 = 0, gap = s * 256;
    if (flags & kSimpleTextLeft) {
    } else if (flags & kSimpleTextRight) {
        x0 = room * 256;
    } else if (flags & kSimpleTextCentre) {
        // Half the room, cut to a whole pixel: room 45 gives 5760, masked to 5632, which is 22
        // pixels.
        x0 = (room * 128) & ~int64_t(0xFF);
    } else if ((flags & kSimpleTextJustify) && !newline && wordCount >= 2) {
        // The free width shared by the gaps; a line never holds more than
        // the width, but a negative share is held at 0 all the same.
        const int64_t free = int64_t(width) - lineSum + int64_t(wordCount) * s;
        // In the same example free is 100 - 58 + 8 = 50, so the single gap is 12800, or 50 pixels,
        // and the second word runs from 80 to 100.
        gap = free > 0 ? (free * 65536) / (int64_t(wordCount - 1) * 256) : 0;
    }
    const char16_t* p = firstWord;
    if (wordCount < 2) {
        int64_t px = x + (x0 >> 8);
        for (; *p != 0 && !IsWhite(*p); ++p)
            px += DrawChar(static_cast<int32_t>(px), y, *p, colour);
        return;
    }
    // The fraction is carried from word to word: 50 pixels over three gaps are 4266 units each, 49
    // pixels in total, where whole-pixel gaps of 16 would give 48.
    int64_t X = x0;
    for (int32_t word = 0; word < wordCount && *p != 0; ++word) {
        const char16_t* end = nullptr;
        const int64_t w = WordWidth(p, &end);
        int64_t px = x + (X >> 8);
        for (; p < end; ++p)
            px += DrawChar(static_cast<int32_t>(px), y, *p, colour);
        X += gap + w * 256;
        // A run of white space counts as one gap, just as the wrapping code counts it.
        while (*p != 0 && IsWhite(*p))
            ++p;
    }
}

// Both passes break lines by the same steps, so the count from pass 0 holds for the drawing in
// pass 1.
void DrawSimpleTextInRect(const QvRect& rect, const char16_t* text, uint32_t flags, QvColour colour)
{
    if (text == nullptr || g_simpleFont.callbacks == nullptr)
        return;
    const int64_t W = int64_t(rect.right) - rect.left;
    const int64_t H = int64_t(rect.bottom) - rect.top;
    const int64_t h = GetGlyphHeight(32);
    const int64_t s = GetGlyphWidth(32);
    // Leading newlines are skipped too, so they leave no blank lines at the top.
    while (*text != 0 && IsWhite(*text))
        ++text;

    int64_t Y = 0;          // 1/256 pixel below rect.top
    int64_t A = h * 256;    // line advance, 1/256 pixel
    const bool onePass = (flags & kSimpleTextOnePass) != 0;
    // One-pass mode starts at the drawing pass and keeps Y = 0 and the plain advance set above.
    for (int pass = onePass ? 1 : 0; pass < 2; ++pass) {
        const bool drawing = pass == 1;
        int64_t lines = 0, sum = 0;
        int32_t words = 0;
        const char16_t* lineStart = text;
        const char16_t* p = text;
        // Moves down even when the line has no words, which is how a second newline in a row
        // leaves a blank line.
        auto endLine = [&](bool newline) {
            if (drawing && words > 0)
                DrawSimpleTextLine(rect.left, LineY(rect, Y), lineStart, words, colour, flags, newline,
                                   static_cast<int32_t>(W), static_cast<int32_t>(sum));
            Y += A;
            ++lines;
            sum = 0;
            words = 0;
        };
        while (*p != 0) {
            const char16_t* end = nullptr;
            const int64_t w = WordWidth(p, &end);
            // The sum already holds a space after each earlier word. With W = 100 and a sum of 58,
            // a word of 42 still fits and one of 43 wraps; its own trailing space is not counted.
            if (sum + w > W && sum != 0) {
                endLine(false); // the word is tried again on the next line
                continue;
            }
            if (sum + w > W) {
                // The word alone is wider than the line: its first characters
                // while they fit, at least one so that the text moves on.
                const char16_t* q = p;
                int64_t run = 0;
                while (q < end) {
                    const int64_t cw = GetGlyphWidth(*q);
                    if (q != p && run + cw > W)
                        break;
                    run += cw;
                    ++q;
                }
                if (q < end) {
                    // A split piece is drawn from the left edge whatever the alignment flags say.
                    if (drawing) {
                        int64_t px = rect.left;
                        for (const char16_t* c = p; c < q; ++c)
                            px += DrawChar(static_cast<int32_t>(px), LineY(rect, Y), *c, colour);
                    }
                    Y += A;
                    ++lines;
                    p = q; // the rest starts the next line
                    continue;
                }
                // A one-character word wider than the line stands alone on it.
            }
            if (sum == 0)
                lineStart = p;
            sum += w + s;
            ++words;
            p = end;
            // Each character 10 ends a line; the other white space, 13 included, is only skipped.
            for (; *p != 0 && IsWhite(*p); ++p)
                if (*p == 10)
                    endLine(true);
        }
        // The last line is counted even when empty, so text ending in a newline counts one line
        // more. It is passed as not ended by a newline, so justify stretches it too.
        ++lines;
        if (drawing && words > 0)
            DrawSimpleTextLine(rect.left, LineY(rect, Y), lineStart, words, colour, flags, false,
                               static_cast<int32_t>(W), static_cast<int32_t>(sum));
        if (drawing)
            break;
        // Vertical placement for the drawing pass, from n lines.
        const int64_t n = lines;
        // The counting pass has moved Y, so each branch below sets it afresh.
        A = h * 256;
        if (flags & kSimpleTextBottom) {
            // Height 100 with three lines of 12 starts at 64. Text taller than the rectangle gives
            // a negative Y and starts above it.
            Y = (H - n * h) * 256;
        } else if (flags & kSimpleTextMiddle) {
            Y = ((H - n * h) / 2) * 256;
        } else if (flags & kSimpleTextSpread) {
            if (n > 1) {
                Y = 0;
                // Text taller than the rectangle keeps its plain spacing.
                const int64_t spare = H - n * h;
                // With the same numbers the spare 64 adds 32 pixels to each advance: lines start
                // at 0, 44 and 88, and the last ends at 100.
                if (spare > 0)
                    A += (spare * 65536) / ((n - 1) * 256);
            } else {
                // A single line has no gap to widen, so it is centred.
                Y = ((H - h) / 2) * 256;
            }
        } else {
            Y = 0;
        }
    }
}
