/*
 * Draws a set-up button from its window's prebuilt label strip, or as an outlined box with centred
 * text when the strip has no label for it. The button's window gives a hover slot, the slot and
 * the gadget's draw words give a label number, and -1 at either step leads to the box. The text
 * drawing serves that box and other callers, and leaves the shared font's colour as it found it.
 */
#include "frontend/SetupText.h"

#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndLabels.h"
#include "frontend/FrontEndNavigation.h"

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
    // Colour 0 means no change, so the restore below runs under the same test.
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

namespace {

// The built label a set-up button shows: the one of its text id, or, for a
// button without one, the label number in its third draw word; -1 when its
// window's strip holds none for it.
int32_t SetupButtonLabel(const CButton& gadget, int32_t slot)
{
    // A text id decides alone: when the strip lacks it, the third draw word is not tried.
    if (gadget.Arg2 > 0)
        return FindStripLabel(slot, gadget.KeyId, gadget.Arg2);
    const int32_t number = gadget.Arg3;
    // Number 0 stands for no label; the upper bound keeps the index inside the slot's row of
    // labels.
    if (number <= 0 || number >= kHoverButtons)
        return -1;
    const MenuLabel& label = GetFrontEndArt().Labels[slot][number];
    // The key must match too, so that a label built for another gadget under this number is not
    // shown.
    return label.Built && label.GadgetKey == gadget.KeyId ? number : -1;
}

} // namespace

void DrawSetupButton(CButton* gadget, void* owner)
{
    if (!gadget)
        return;
    const int32_t slot = gadget->Window ? GetWindowHoverSlot(gadget->Window->Id) : -1;
    // The slot is checked here because SetupButtonLabel indexes the label table with it unchecked.
    const int32_t label = slot >= 0 && slot < kHoverSlots ? SetupButtonLabel(*gadget, slot) : -1;
    if (label >= 0) {
        // A disabled button with a label draws nothing at all: the return below also keeps it from
        // the plain box.
        if (gadget->Enabled)
            DrawStripLabel(gadget, owner ? *static_cast<CFrontEndComponent*>(owner) : GetFrontEndComponent(), slot,
                           label);
        return;
    }
    QvRect box;
    gadget->GetScreenRect(box);
    const CDisplay& display = GetDisplay();
    const int32_t colour = gadget->Hover ? kColourRed : kColourWhite;
    DrawRectOutline(&box, display.Colour(StandardColour(colour)).Value(), display.Colour(StandardColour(colour)).index);
    if (gadget->Arg2 > 0)
        DrawSetupText(box, GetText(uint32_t(gadget->Arg2)), 2, kSetupAlignCentre);
}
