#pragma once
// QvTextRenderer: lays out a narrow text inside a rectangle with a QvFont,
// breaking it into lines that fit the width, aligning each line and the
// block of lines, and draws it through the glyph writers. The same layout
// without drawing measures text.
//
// Layout levels: characters (QvCharPlacer), tokens (runs of one class),
// words (a token, or break spaces and the token after them), lines and the
// block. Each level measures a unit first, then rewinds and walks it again
// drawing. Coordinates are origin-relative pixels of the 2-D drawing layer.
//
// Character codes with a meaning of their own (the language tables decide
// which bytes encode them): 11 and 12 break spaces, 13 line break, 18 the
// hyphen glyph, 19 an inline item whose id is the next raw byte.
#include <cstdint>

#include "library/gfx/GlyphWriter.h"

enum : uint16_t {
    kCodeBreakSpace = 11,
    kCodeBreakSpace2 = 12,
    kCodeLineBreak = 13,
    kCodeHyphen = 18,
    kCodeInlineItem = 19,
};

// Classes of codes: 0 code 0; 1 ordinary (1..10, above 13) and inline
// items; 2 break spaces; 3 line break; 4 end of text (set by the placer).
enum : int32_t {
    kCharClassZero = 0,
    kCharClassText = 1,
    kCharClassBreakSpace = 2,
    kCharClassLineBreak = 3,
    kCharClassEnd = 4,
};
int32_t ClassifyCode(uint16_t code);

// Draws inline items (icons) inside text. Not owned by fonts or renderers.
class QvFontRenderCallback {
public:
    virtual ~QvFontRenderCallback() = default;
    // Draws item itemId with its pen at position's left and top. advanceBox:
    // the room the item takes in the line; inkBox: the pixels it covered.
    virtual int DrawInlineItem(uint8_t itemId, QvSurface* target, const QvRect& position, QvRect& advanceBox,
                               QvRect& inkBox) = 0;
    // The advance box only.
    virtual int MeasureInlineItem(uint8_t itemId, QvSurface* target, const QvRect& position, QvRect& advanceBox) = 0;
};

// A position in a text being laid out and what the layout reads with it.
// Plain value: copied to save and restore positions.
struct QvTextCursor {
    uint16_t code = 0;   // last decoded code
    int32_t charClass = kCharClassZero;
    const uint8_t* text = nullptr; // next byte
    const QvFontWriter* writer = nullptr;
    QvFontFace* face = nullptr;
    QvFontRenderCallback* callback = nullptr;
    uint8_t hyphenation = 0;
    int32_t charIndex = 0; // codes decoded so far
};

// Layout results: 0 failure, 1 placed (more follows), 2 does not fit,
// 3 end of text, 4 line break.

// The smallest box holding every non-empty box added (a box is empty when
// its left equals its right and its top its bottom).
class QvBoxAccumulator {
public:
    void Add(const QvRect& box)
    {
        if (box.left == box.right && box.top == box.bottom)
            return;
        if (!m_any) {
            m_box = box;
            m_any = true;
            return;
        }
        if (box.left < m_box.left) m_box.left = box.left;
        if (box.top < m_box.top) m_box.top = box.top;
        if (box.right > m_box.right) m_box.right = box.right;
        if (box.bottom > m_box.bottom) m_box.bottom = box.bottom;
    }
    bool Any() const { return m_any; }
    // The union, or {0, 0, 0, 0} when nothing was added.
    QvRect Get() const { return m_any ? m_box : QvRect{}; }
    // The union, or an empty box at pen when nothing was added, so that a
    // layout step that placed nothing leaves the pen where it was.
    QvRect GetOr(int32_t x, int32_t y) const { return m_any ? m_box : QvRect{x, y, x, y}; }

private:
    QvRect m_box{};
    bool m_any = false;
};

class QvCharPlacer {
public:
    virtual ~QvCharPlacer() = default;
    int MeasureChar(const QvRect& rect, QvTextCursor& cursor, QvRect& box, QvBoxAccumulator& ink) const
    {
        return StepChar(false, rect, cursor, box, ink);
    }
    int DrawChar(const QvRect& rect, QvTextCursor& cursor, QvRect& box, QvBoxAccumulator& ink) const
    {
        return StepChar(true, rect, cursor, box, ink);
    }
    // Places the character under the cursor with its pen at rect's left
    // and top; box is its advance box.
    int StepChar(bool drawing, const QvRect& rect, QvTextCursor& cursor, QvRect& box, QvBoxAccumulator& ink) const;
    // Places the characters of a word too wide for a line while they fit;
    // with placeOne the first character is placed even when it does not
    // (the line would otherwise take nothing).
    int BreakLongWord(bool drawing, QvRect rect, QvTextCursor& cursor, QvRect& box, QvBoxAccumulator& ink,
                      bool placeOne = false) const;
};

class QvHorizontalAligner {
public:
    virtual ~QvHorizontalAligner() = default;
    // Lays one line out from rect's left without drawing and moves its box
    // by the alignment offset.
    int MeasureTextLine(const QvRect& rect, QvTextCursor& cursor, QvRect& box, QvBoxAccumulator& ink) const;
    // Measures, rewinds and lays the line out again drawing. Always 1.
    int DrawTextLine(const QvRect& rect, QvTextCursor& cursor, QvRect& box, QvBoxAccumulator& ink) const;

protected:
    // How far right a line of lineWidth starts in a rectangle of width.
    virtual int64_t Offset(int64_t width, int64_t lineWidth) const = 0;
};

class QvLeftAligner final : public QvHorizontalAligner {
protected:
    int64_t Offset(int64_t, int64_t) const override { return 0; }
};
class QvRightAligner final : public QvHorizontalAligner {
protected:
    int64_t Offset(int64_t width, int64_t lineWidth) const override { return width - lineWidth; }
};
class QvCentreAligner final : public QvHorizontalAligner {
protected:
    int64_t Offset(int64_t width, int64_t lineWidth) const override { return (width - lineWidth) / 2; }
};

class QvVerticalAligner {
public:
    virtual ~QvVerticalAligner() = default;
    int MeasureTextBlock(const QvHorizontalAligner& lines, const QvRect& rect, QvTextCursor& cursor, QvRect& box,
                         QvBoxAccumulator& ink) const;
    int DrawTextBlock(const QvHorizontalAligner& lines, const QvRect& rect, QvTextCursor& cursor, QvRect& box,
                      QvBoxAccumulator& ink) const;
    // Lines one below the other from rect's top, without a vertical limit.
    static int LayOutLines(bool drawing, const QvHorizontalAligner& lines, const QvRect& rect, QvTextCursor& cursor,
                           QvRect& box, QvBoxAccumulator& ink);

protected:
    virtual int64_t Offset(int64_t height, int64_t blockHeight) const = 0;
};

class QvTopAligner final : public QvVerticalAligner {
protected:
    int64_t Offset(int64_t, int64_t) const override { return 0; }
};
class QvBottomAligner final : public QvVerticalAligner {
protected:
    int64_t Offset(int64_t height, int64_t blockHeight) const override { return height - blockHeight; }
};
class QvMiddleAligner final : public QvVerticalAligner {
protected:
    int64_t Offset(int64_t height, int64_t blockHeight) const override { return (height - blockHeight) / 2; }
};

class QvTextRenderer {
public:
    QvTextRenderer();
    QvTextRenderer(const QvTextRenderer&) = delete;
    QvTextRenderer& operator=(const QvTextRenderer&) = delete;
    virtual ~QvTextRenderer();

    // 0 left, 1 right, 2 centre; anything else: -1, aligner kept.
    int SetHorizontalAlignment(int value);
    // 4 top, 5 bottom, 2 middle; anything else: -1, aligner kept.
    int SetVerticalAlignment(int value);
    // Lines that break inside a word end with the hyphen glyph (code 18)
    // and leave room for it. Off by default.
    void SetHyphenation(bool on) { m_hyphenation = on ? 1 : 0; }

    // Draws text (zero-terminated, the language's multi-byte encoding) in
    // rect. -1 when the font has no glyph writer (nothing drawn, outBox not
    // written); else 0 with outBox (may be null) the union of the drawn
    // glyph and item boxes, {0, 0, 0, 0} when nothing was drawn.
    int DrawTextInRect(const QvRect& rect, const char* text, const QvFont& font, QvRect* outBox);
    // Lays text out without drawing; outBox gets the union of the advance
    // boxes and empty lines' heights, moved by the alignment. Always 0; a
    // font without a face measures {0, 0, 0, 0}.
    int MeasureTextInRect(const QvRect& rect, const char* text, const QvFont& font, QvRect* outBox);

private:
    QvFontWriter m_writer;
    const QvHorizontalAligner* m_horizontal;
    const QvVerticalAligner* m_vertical;
    uint8_t m_hyphenation = 0;
};
