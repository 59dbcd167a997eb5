#include "library/gfx/TextRender.h"

#include <climits>

#include "library/gfx/Draw.h"

namespace {

const QvLeftAligner g_leftAligner;
const QvRightAligner g_rightAligner;
const QvCentreAligner g_centreAligner;
const QvTopAligner g_topAligner;
const QvBottomAligner g_bottomAligner;
const QvMiddleAligner g_middleAligner;
const QvCharPlacer g_charPlacer;

// Pixel arithmetic that saturates instead of wrapping, so that a far pen or
// a huge advance never overflows.
int32_t Sat(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

bool Contains(const QvRect& outer, const QvRect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

int64_t Width(const QvRect& r) { return int64_t(r.right) - r.left; }
int64_t Height(const QvRect& r) { return int64_t(r.bottom) - r.top; }

void MoveRight(QvRect& r, int64_t d)
{
    r.left = Sat(r.left + d);
    r.right = Sat(r.right + d);
}

void MoveDown(QvRect& r, int64_t d)
{
    r.top = Sat(r.top + d);
    r.bottom = Sat(r.bottom + d);
}

// One token (a run of characters of one class) from cursor. With drawing,
// every character is stepped a second time with drawing on as it is
// measured. Results: 0, 1 fits, 2 does not fit (a break-space run is left
// consumed, any other token is rewound), 3 end of text, 4 line break.
int WalkToken(bool drawing, const QvRect& rect, QvTextCursor& b, QvRect& box, QvBoxAccumulator& ink, int32_t& tokenClass)
{
    const QvTextCursor start = b;
    QvTextCursor a = b;
    QvRect charBox;
    const int r = g_charPlacer.StepChar(false, rect, b, charBox, ink);
    if (r == 0)
        return 0;
    if (r == 3) {
        box = charBox;
        return 3;
    }
    if (r == 4) {
        box = QvRect{rect.left, rect.top, rect.left, rect.top};
        return 4;
    }
    tokenClass = b.charClass;
    QvBoxAccumulator tokenBox;
    QvRect pen = rect;
    QvTextCursor remembered;
    do {
        if (drawing) {
            QvRect drawnBox;
            g_charPlacer.StepChar(true, pen, a, drawnBox, ink);
        }
        tokenBox.Add(charBox);
        remembered = b;
        pen.left = charBox.right;
        g_charPlacer.StepChar(false, pen, b, charBox, ink);
    } while (b.charClass == tokenClass);
    b = remembered;
    box = tokenBox.GetOr(rect.left, rect.top);
    // A token that takes no room (codes without glyphs) always fits; it
    // could otherwise never be placed.
    if (!tokenBox.Any() || Contains(rect, box))
        return 1;
    if (tokenClass != kCharClassBreakSpace)
        b = start;
    return 2;
}

// Measures a token, rewinds and walks it again drawing. Always 1.
int DrawToken(const QvRect& rect, QvTextCursor& cursor, QvRect& box, QvBoxAccumulator& ink)
{
    const QvTextCursor saved = cursor;
    int32_t tokenClass = 0;
    const int r = WalkToken(false, rect, cursor, box, ink, tokenClass);
    if (r == 1 || r == 3) {
        cursor = saved;
        WalkToken(true, rect, cursor, box, ink, tokenClass);
    }
    return 1;
}

// One word: a token, or a run of break spaces and the token after it.
int WalkWord(bool drawing, const QvRect& rect, QvTextCursor& b, QvRect& box, QvBoxAccumulator& ink)
{
    QvTextCursor a = b;
    QvRect tokenBox;
    int32_t tokenClass = 0;
    const int r = WalkToken(false, rect, b, tokenBox, ink, tokenClass);
    if (r != 1) {
        box = tokenBox;
        return r;
    }
    if (tokenClass != kCharClassBreakSpace) {
        if (drawing)
            DrawToken(rect, a, tokenBox, ink);
        box = tokenBox;
        return 1;
    }
    const QvRect spaceBox = tokenBox;
    QvRect after = rect;
    after.left = spaceBox.right;
    const QvTextCursor remembered = b;
    QvRect nextBox;
    int32_t nextClass = 0;
    const int r2 = WalkToken(false, after, b, nextBox, ink, nextClass);
    switch (r2) {
    case 1: {
        if (drawing) {
            QvRect drawn;
            DrawToken(rect, a, drawn, ink);
            QvTextCursor t = remembered;
            DrawToken(after, t, nextBox, ink);
        }
        QvBoxAccumulator word;
        word.Add(spaceBox);
        word.Add(nextBox);
        box = word.GetOr(rect.left, rect.top);
        return 1;
    }
    case 3:
    case 4:
        box = spaceBox;
        return r2;
    default:
        b = remembered;
        box = spaceBox;
        return r2;
    }
}

int DrawWord(const QvRect& rect, QvTextCursor& cursor, QvRect& box, QvBoxAccumulator& ink)
{
    const QvTextCursor saved = cursor;
    WalkWord(false, rect, cursor, box, ink);
    cursor = saved;
    WalkWord(true, rect, cursor, box, ink);
    return 1;
}

// One line from rect's left. 3 at the end of the text, 1 when more follows,
// 0 on failure.
//
// A line that would take nothing from the text (a rectangle narrower than
// its first glyph) would start the next line at the same character for
// ever, so every line takes at least one character, fitting or not.
//
// The box of a line that still places nothing (an empty line of a face
// whose line height is 0, break spaces dropped where the line wraps) is the
// empty box at the line's pen, {left, top, left, top}, and not the
// {0, 0, 0, 0} of a union that received nothing: the block goes on below
// the lines before it instead of jumping back to the surface's top row, and
// the aligners measure such a line from the rectangle, not from the origin.
int LayOutLine(bool drawing, const QvRect& rect, QvTextCursor& b, QvRect& box, QvBoxAccumulator& ink)
{
    const uint8_t* const lineStart = b.text;
    QvRect pen = rect;
    pen.bottom = INT32_MAX; // a line is never limited in height
    QvBoxAccumulator lineBox;
    bool forced = false;
    int r;
    for (;;) {
        QvTextCursor a = b;
        QvRect wordBox;
        r = WalkWord(false, pen, b, wordBox, ink);
        if (r == 1) {
            if (drawing)
                DrawWord(pen, a, wordBox, ink);
            lineBox.Add(wordBox);
            pen.left = wordBox.right;
            continue;
        }
        if (r == 3) {
            lineBox.Add(wordBox);
        } else if (r == 2 && Width(wordBox) > Width(rect)) {
            QvRect broken;
            const bool placeOne = !forced && b.text == lineStart;
            g_charPlacer.BreakLongWord(drawing, pen, b, broken, ink, placeOne);
            lineBox.Add(broken);
            forced = forced || placeOne;
            if (placeOne && (*b.text == 0 || b.face->IsIncompleteChar(b.text))) {
                // The forced character was the last: the line ends the text,
                // as a line whose last word fits does.
                QvRect end;
                pen.left = broken.right;
                r = g_charPlacer.StepChar(false, pen, b, end, ink);
                lineBox.Add(end);
            }
        } else if (r == 4) {
            const uint16_t lineHeight = b.face->GetLineHeight();
            if (lineHeight != 0)
                lineBox.Add(QvRect{rect.left, rect.top, rect.left, Sat(int64_t(rect.top) + lineHeight)});
        }
        if (r == 2 && !forced && b.text == lineStart) {
            forced = true;
            QvRect charBox;
            if (g_charPlacer.StepChar(drawing, pen, b, charBox, ink) == 1) {
                lineBox.Add(charBox);
                pen.left = charBox.right;
                continue;
            }
        }
        break;
    }
    box = lineBox.GetOr(rect.left, rect.top);
    return r == 3 ? 3 : r == 0 ? 0 : 1;
}

// A cursor at the start of a block of text (none reads as empty). It has
// no writer: drawing sets one, measuring leaves it out.
QvTextCursor BlockCursor(const char* text, QvFontFace* face, const QvFont& font, uint8_t hyphenation)
{
    QvTextCursor cursor;
    cursor.text = reinterpret_cast<const uint8_t*>(text != nullptr ? text : "");
    cursor.face = face;
    cursor.callback = font.renderCallback;
    cursor.hyphenation = hyphenation;
    return cursor;
}

} // namespace

int32_t ClassifyCode(uint16_t code)
{
    if (code == 0)
        return kCharClassZero;
    if (code == kCodeBreakSpace || code == kCodeBreakSpace2)
        return kCharClassBreakSpace;
    if (code == kCodeLineBreak)
        return kCharClassLineBreak;
    return kCharClassText;
}

int QvCharPlacer::StepChar(bool drawing, const QvRect& rect, QvTextCursor& c, QvRect& box, QvBoxAccumulator& ink) const
{
    const int32_t x = rect.left, y = rect.top;
    const uint16_t lineHeight = c.face->GetLineHeight();
    // The end of the text, or a lead byte cut off by it: the cursor stays.
    if (*c.text == 0 || c.face->IsIncompleteChar(c.text)) {
        c.charClass = kCharClassEnd;
        box = QvRect{x, y, x, Sat(int64_t(y) + lineHeight)};
        return 3;
    }
    c.code = c.face->DecodeChar(c.text);
    ++c.charIndex;
    if (c.code == kCodeLineBreak) {
        c.charClass = kCharClassLineBreak;
        box = QvRect{x, y, x, y};
        return 4;
    }
    if (c.code == kCodeInlineItem) {
        c.charClass = kCharClassText;
        // The item id is the next byte, taken raw; the terminator is never
        // taken as one.
        const uint8_t item = *c.text;
        if (item != 0)
            ++c.text;
        box = QvRect{x, y, x, y};
        if (c.callback == nullptr || item == 0)
            return 1;
        QvSurface* target = GetDrawState().surface;
        if (drawing) {
            QvRect itemInk{};
            c.callback->DrawInlineItem(item, target, rect, box, itemInk);
            ink.Add(itemInk);
        } else {
            c.callback->MeasureInlineItem(item, target, rect, box);
        }
        return 1;
    }
    c.charClass = ClassifyCode(c.code);
    if (drawing && c.writer != nullptr) {
        QvRect drawn{};
        c.writer->RenderGlyph(QvPoint{x, y}, c.code, &drawn);
        ink.Add(drawn);
    }
    const QvGlyphMetrics metrics = c.face->GetGlyphMetrics(c.code);
    box = QvRect{x, y, Sat(int64_t(x) + metrics.advance), Sat(int64_t(y) + metrics.height)};
    return 1;
}

int QvCharPlacer::BreakLongWord(bool drawing, QvRect rect, QvTextCursor& c, QvRect& box, QvBoxAccumulator& ink,
                                bool placeOne) const
{
    QvGlyphMetrics hyphen{};
    if (c.hyphenation) {
        hyphen = c.face->GetGlyphMetrics(kCodeHyphen);
        rect.right = Sat(int64_t(rect.right) - hyphen.advance);
    }
    const int32_t startX = rect.left, startY = rect.top;
    QvBoxAccumulator placed;
    for (;;) {
        const QvTextCursor remembered = c;
        QvRect charBox;
        // The end of the text or a line break ends the word as well.
        const int r = StepChar(false, rect, c, charBox, ink);
        if (r != 1 || (!Contains(rect, charBox) && !placeOne)) {
            c = remembered;
            break;
        }
        if (drawing) {
            c = remembered;
            StepChar(true, rect, c, charBox, ink);
        }
        placed.Add(charBox);
        rect.left = charBox.right;
        placeOne = false;
    }
    if (c.hyphenation) {
        if (drawing && c.writer != nullptr) {
            QvRect drawn{};
            c.writer->RenderGlyph(QvPoint{rect.left, rect.top}, kCodeHyphen, &drawn);
            ink.Add(drawn);
        }
        placed.Add(QvRect{rect.left, rect.top, Sat(int64_t(rect.left) + hyphen.advance),
                          Sat(int64_t(rect.top) + hyphen.height)});
    }
    box = placed.GetOr(startX, startY);
    return 1;
}

int QvHorizontalAligner::MeasureTextLine(const QvRect& rect, QvTextCursor& cursor, QvRect& box,
                                         QvBoxAccumulator& ink) const
{
    const int r = LayOutLine(false, rect, cursor, box, ink);
    MoveRight(box, Offset(Width(rect), Width(box)));
    return r;
}

int QvHorizontalAligner::DrawTextLine(const QvRect& rect, QvTextCursor& cursor, QvRect& box,
                                      QvBoxAccumulator& ink) const
{
    const QvTextCursor saved = cursor;
    QvRect measured;
    const int r = LayOutLine(false, rect, cursor, measured, ink);
    if (r == 1 || r == 3) {
        cursor = saved;
        QvRect shifted = rect;
        shifted.left = Sat(int64_t(rect.left) + Offset(Width(rect), Width(measured)));
        LayOutLine(true, shifted, cursor, box, ink);
    }
    return 1;
}

int QvVerticalAligner::LayOutLines(bool drawing, const QvHorizontalAligner& lines, const QvRect& rect,
                                   QvTextCursor& lookAhead, QvRect& box, QvBoxAccumulator& ink)
{
    QvTextCursor committed = lookAhead;
    QvRect pen = rect;
    QvBoxAccumulator block;
    int r;
    do {
        QvRect lineBox;
        r = lines.MeasureTextLine(pen, lookAhead, lineBox, ink);
        if (drawing) {
            QvRect drawn;
            lines.DrawTextLine(pen, committed, drawn, ink);
        }
        block.Add(lineBox);
        pen.top = lineBox.bottom;
    } while (r == 1);
    box = block.GetOr(rect.left, rect.top);
    return r == 3 ? 3 : r == 0 ? 0 : 1;
}

int QvVerticalAligner::MeasureTextBlock(const QvHorizontalAligner& lines, const QvRect& rect, QvTextCursor& cursor,
                                        QvRect& box, QvBoxAccumulator& ink) const
{
    const int r = LayOutLines(false, lines, rect, cursor, box, ink);
    MoveDown(box, Offset(Height(rect), Height(box)));
    return r;
}

int QvVerticalAligner::DrawTextBlock(const QvHorizontalAligner& lines, const QvRect& rect, QvTextCursor& cursor,
                                     QvRect& box, QvBoxAccumulator& ink) const
{
    const QvTextCursor saved = cursor;
    QvRect measured;
    const int r = LayOutLines(false, lines, rect, cursor, measured, ink);
    if (r == 1 || r == 3) {
        cursor = saved;
        QvRect shifted = rect;
        shifted.top = Sat(int64_t(rect.top) + Offset(Height(rect), Height(measured)));
        LayOutLines(true, lines, shifted, cursor, box, ink);
    }
    return 1;
}

QvTextRenderer::QvTextRenderer() : m_horizontal(&g_leftAligner), m_vertical(&g_topAligner) {}

QvTextRenderer::~QvTextRenderer() = default;

int QvTextRenderer::SetHorizontalAlignment(int value)
{
    switch (value) {
    case 0: m_horizontal = &g_leftAligner; return 0;
    case 1: m_horizontal = &g_rightAligner; return 0;
    case 2: m_horizontal = &g_centreAligner; return 0;
    default: return -1;
    }
}

int QvTextRenderer::SetVerticalAlignment(int value)
{
    switch (value) {
    case 4: m_vertical = &g_topAligner; return 0;
    case 5: m_vertical = &g_bottomAligner; return 0;
    case 2: m_vertical = &g_middleAligner; return 0;
    default: return -1;
    }
}

int QvTextRenderer::DrawTextInRect(const QvRect& rect, const char* text, const QvFont& font, QvRect* outBox)
{
    if (m_writer.SetFont(font) != 0)
        return -1;
    QvFontFace* face = font.GetFace();
    if (face == nullptr)
        return -1;
    QvTextCursor cursor = BlockCursor(text, face, font, m_hyphenation);
    cursor.writer = &m_writer;
    QvBoxAccumulator ink;
    QvRect block;
    m_vertical->DrawTextBlock(*m_horizontal, rect, cursor, block, ink);
    if (outBox != nullptr)
        *outBox = ink.Get();
    face->Release();
    return 0;
}

int QvTextRenderer::MeasureTextInRect(const QvRect& rect, const char* text, const QvFont& font, QvRect* outBox)
{
    QvFontFace* face = font.GetFace();
    if (face == nullptr) {
        if (outBox != nullptr)
            *outBox = QvRect{};
        return 0;
    }
    QvTextCursor cursor = BlockCursor(text, face, font, m_hyphenation);
    QvBoxAccumulator ink;
    QvRect block;
    m_vertical->MeasureTextBlock(*m_horizontal, rect, cursor, block, ink);
    if (outBox != nullptr)
        *outBox = (block.left == block.right && block.top == block.bottom) ? QvRect{} : block;
    face->Release();
    return 0;
}
