#include "frontend/SetupText.h"

#include "library/Display.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/TextRender.h"
#include "game/gui/Gadget.h"
#include "library/TextSystem.h"

void DrawSetupText(const QvRect& rect, const char* text, int fontSlot, int32_t alignment, uint32_t colour)
{
    if (!text || !text[0])
        return;
    QvFont* font = GetGlobalFont(fontSlot);
    if (!font)
        return;
    const QvFontColour plain = font->GetColour();
    if (colour)
        font->SetColour(QvFontColour{colour, plain.paletteIndex});
    QvTextRenderer renderer;
    renderer.SetHorizontalAlignment(alignment);
    renderer.SetVerticalAlignment(2);
    renderer.DrawTextInRect(rect, text, *font, nullptr);
    if (colour)
        font->SetColour(plain);
}

void DrawSetupHighlight(const QvRect& rect)
{
    const CDisplay& display = GetDisplay();
    DrawRectOutline(&rect, display.HighlightColour(), display.Colour(kColourRed).index);
}

void DrawSetupButton(CButton* gadget, void*)
{
    if (!gadget)
        return;
    QvRect box;
    gadget->GetScreenRect(box);
    const CDisplay& display = GetDisplay();
    const int32_t colour = gadget->Hover ? kColourRed : kColourWhite;
    DrawRectOutline(&box, display.Colour(StandardColour(colour)).Value(), display.Colour(StandardColour(colour)).index);
    if (gadget->Arg2 > 0)
        DrawSetupText(box, GetText(uint32_t(gadget->Arg2)), 2, kSetupAlignCentre);
}
