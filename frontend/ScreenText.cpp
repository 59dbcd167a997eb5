/*
 * Each draw borrows two pieces of shared state, the font's colour and the global clip rectangle,
 * and puts both back before it returns. The wide draw only converts into a stack buffer and then
 * goes through the narrow one, which alone checks font and rectangle. The height query reads the
 * font's face without drawing.
 */
#include "frontend/ScreenText.h"

#include "library/Display.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/TextRender.h"

void DrawScreenText(int fontSlot, uint32_t colour, const QvRect& rect, const char* text, int horizontal, int vertical)
{
    QvFont* font = GetGlobalFont(fontSlot);
    if (!font || !text || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    const QvFontColour previous = font->GetColour();
    font->SetColour(QvFontColour{colour, previous.paletteIndex});
    // Held by value: GetClipRect gives a pointer, and what it points at may change with the
    // SetClipRect below.
    const QvRect previousClip = *GetClipRect();
    SetClipRect(&rect);
    QvTextRenderer renderer;
    renderer.SetHorizontalAlignment(horizontal);
    renderer.SetVerticalAlignment(vertical);
    renderer.DrawTextInRect(rect, text, *font, nullptr);
    SetClipRect(&previousClip);
    font->SetColour(previous);
}

void DrawScreenTextWide(int fontSlot, uint32_t colour, const QvRect& rect, const char16_t* text, int horizontal,
                        int vertical)
{
    if (!text)
        return;
    char narrow[256];
    if (TextToNarrow(text, narrow, sizeof narrow) != 1)
        WideToNarrow(text, narrow, int(sizeof narrow));
    // Ends the text at byte 255 at the latest, whichever converter filled the buffer.
    narrow[sizeof narrow - 1] = 0;
    DrawScreenText(fontSlot, colour, rect, narrow, horizontal, vertical);
}

int32_t ScreenFontHeight(int fontSlot)
{
    const QvFont* font = GetGlobalFont(fontSlot);
    const QvFontFace* face = font ? font->PeekFace() : nullptr;
    return face ? face->GetLineHeight() : 0;
}
