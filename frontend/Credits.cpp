/*
 * Rolls a fixed table of names and role texts upwards through a gadget's screen box, in an endless
 * loop. The gadget callback sets the font colour and the clip rectangle, then hands the shared
 * roller and the table to a frame routine that first moves the roller by the time passed and then
 * lays the lines out from the top entry down. That routine reaches fonts and texts only through a
 * painter interface, so the rolling and layout do not depend on the real font. The roller keeps
 * its position between frames, so it must be restarted whenever the roll is to begin afresh.
 */
#include "frontend/Credits.h"

#include <algorithm>

#include "frontend/FrontEndComponent.h"
#include "game/gui/Gadget.h"
#include "library/Display.h"
#include "library/TextSystem.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/SystemServices.h"
#include "library/gfx/TextRender.h"

namespace {

// Who is credited, with the text id of what they did. The names are made up.
const CreditEntry kCreditEntries[kCreditEntryCount + 1] = {
    {u"Ambrel Ashcombe", 2733},
    {u"Brisk Hollowell", 377},
    {u"Corwen Oakhollow", 379},
    {u"Dalla Vellumgate", 379},
    {u"Emmert Elderbrook", 379},
    {u"Fenna Glimmerby", 2734},
    {u"*", 0},
    {u"Gorlan Nettlecombe", 381},
    {u"Hestia Umberdown", 402},
    {u"Ivor Driftwood", 380},
    {u"Jessamy Fallowmere", 380},
    {u"Keldan Mossgrave", 380},
    {u"Lirra Thistlebeck", 380},
    {u"Morwen Candlewick", 380},
    {u"Nettle Emberlane", 380},
    {u"Orrin Larkspurrow", 380},
    {u"Pella Saltmarsh", 380},
    {u"Quillan Blackmere", 380},
    {u"Rusk Duskwater", 380},
    {u"Sabine Kettleburn", 416},
    {u"Torvald Rookfield", 416},
    {u"Ulla Zephyrcross", 416},
    {u"Varro Cobbleway", 415},
    {u"Wrenna Juniperhall", 415},
    {u"Yorick Quarrystone", 415},
    {u"Ambrel Zephyrcross", 415},
    {u"Brisk Cobbleway", 2735},
    {u"Corwen Juniperhall", 2737},
    {u"Dalla Quarrystone", 385},
    {u"Emmert Yarrowdell", 385},
    {u"*", 0},
    {u"Fenna Brindlemoor", 2738},
    {u"Gorlan Inchbrook", 2739},
    {u"Hestia Pebblewick", 2740},
    {u"Ivor Wickerhythe", 2740},
    {u"Jessamy Ashcombe", 2740},
    {u"*", 0},
    {u"Keldan Hollowell", 2742},
    {u"Lirra Oakhollow", 374},
    {u"Morwen Vellumgate", 374},
    {u"Nettle Elderbrook", 374},
    {u"*", 0},
    {u"Orrin Glimmerby", 2743},
    {u"Pella Nettlecombe", 2744},
    {u"Quillan Umberdown", 2745},
    {u"Rusk Driftwood", 388},
    {u"Sabine Fallowmere", 388},
    {u"Torvald Mossgrave", 388},
    {u"Ulla Thistlebeck", 388},
    {u"Varro Candlewick", 2746},
    {u"*", 0},
    {u"Wrenna Emberlane", 2748},
    {u"Yorick Larkspurrow", 2748},
    {u"*", 0},
    {u"Ambrel Thistlebeck", 2749},
    {u"Brisk Candlewick", 2749},
    {u"*", 0},
    {u"Corwen Emberlane", 2750},
    {u"*", 0},
    {u"Dalla Larkspurrow", 2751},
    {u"Emmert Saltmarsh", 401},
    {u"Fenna Blackmere", 401},
    {u"Gorlan Duskwater", 401},
    {u"Hestia Kettleburn", 399},
    {u"Ivor Rookfield", 2753},
    {u"*", 0},
    {u"Jessamy Zephyrcross", 2754},
    {u"Keldan Cobbleway", 2755},
    {u"*", 0},
    {u"Lirra Juniperhall", 2756},
    {u"Morwen Quarrystone", 2756},
    {u"Nettle Yarrowdell", 2756},
    {u"Orrin Brindlemoor", 2756},
    {u"*", 0},
    {u"Pella Inchbrook", 2757},
    {u"Quillan Pebblewick", 2757},
    {u"Rusk Wickerhythe", 2757},
    {u"Sabine Ashcombe", 2757},
    {u"Torvald Hollowell", 2757},
    {u"Ulla Oakhollow", 2757},
    {u"Varro Vellumgate", 2757},
    {u"Wrenna Elderbrook", 2757},
    {u"Yorick Glimmerby", 2757},
    {u"Ambrel Oakhollow", 2757},
    {u"*", 0},
    {u"Brisk Vellumgate", 2758},
    {u"Corwen Elderbrook", 2758},
    {u"Dalla Glimmerby", 2758},
    {u"Emmert Nettlecombe", 2758},
    {u"*", 0},
    {u"Fenna Umberdown", 2759},
    {u"Gorlan Driftwood", 2759},
    {u"Hestia Fallowmere", 2759},
    {u"Ivor Mossgrave", 2759},
    {u"Jessamy Thistlebeck", 2759},
    {u"Keldan Candlewick", 2759},
    {u"Lirra Emberlane", 2759},
    {u"Morwen Larkspurrow", 2759},
    {u"Nettle Saltmarsh", 407},
    {u"Orrin Blackmere", 407},
    {u"Pella Duskwater", 407},
    {u"Quillan Kettleburn", 407},
    {u"*", 0},
    {u"Rusk Rookfield", 410},
    {u"Sabine Zephyrcross", 410},
    {u"Torvald Cobbleway", 410},
    {u"Ulla Juniperhall", 410},
    {u"Varro Quarrystone", 410},
    {u"Wrenna Yarrowdell", 410},
    {u"Yorick Brindlemoor", 410},
    {u"Ambrel Juniperhall", 410},
    {u"Brisk Quarrystone", 410},
    {u"Corwen Yarrowdell", 410},
    {u"Dalla Brindlemoor", 410},
    {u"Emmert Inchbrook", 410},
    {u"*", 0},
    {u"Fenna Pebblewick", 406},
    {u"Gorlan Wickerhythe", 406},
    {u"Hestia Ashcombe", 406},
    {u"Ivor Hollowell", 406},
    {u"Jessamy Oakhollow", 406},
    {u"Keldan Vellumgate", 406},
    {u"Lirra Elderbrook", 406},
    {u"*", 0},
    {u"Morwen Glimmerby", 427},
    {u"Nettle Nettlecombe", 427},
    {u"Orrin Umberdown", 427},
    {u"*", 0},
    {u"Pella Driftwood", 398},
    {u"Quillan Fallowmere", 2762},
    {u"Rusk Mossgrave", 2763},
    {u"*", 0},
    {u"Sabine Thistlebeck", 405},
    {u"Torvald Candlewick", 405},
    {u"Ulla Emberlane", 405},
    {u"Varro Larkspurrow", 405},
    {u"Wrenna Saltmarsh", 405},
    {u"Yorick Blackmere", 405},
    {u"Ambrel Emberlane", 405},
    {u"Brisk Larkspurrow", 405},
    {u"Corwen Saltmarsh", 405},
    {u"Dalla Blackmere", 405},
    {u"Emmert Duskwater", 405},
    {u"Fenna Kettleburn", 405},
    {u"Gorlan Rookfield", 405},
    {u"Hestia Zephyrcross", 405},
    {u"Ivor Cobbleway", 405},
    {u"Jessamy Juniperhall", 405},
    {u"Keldan Quarrystone", 405},
    {u"Lirra Yarrowdell", 405},
    {u"Morwen Brindlemoor", 405},
    {u"Nettle Inchbrook", 405},
    {u"Orrin Pebblewick", 405},
    {u"Pella Wickerhythe", 405},
    {u"Quillan Ashcombe", 405},
    {u"Rusk Hollowell", 405},
    {u"Sabine Oakhollow", 405},
    {u"Torvald Vellumgate", 405},
    {u"Ulla Elderbrook", 405},
    {u"Varro Glimmerby", 405},
    {u"Wrenna Nettlecombe", 405},
    {u"Yorick Umberdown", 405},
    {u"Ambrel Elderbrook", 405},
    {u"Brisk Glimmerby", 405},
    {u"Corwen Nettlecombe", 405},
    {u"Dalla Umberdown", 405},
    {u"Emmert Driftwood", 405},
    {u"Fenna Fallowmere", 405},
    {u"Gorlan Mossgrave", 405},
    {u"Hestia Thistlebeck", 405},
    {u"*", 0},
    {u"Ivor Candlewick", 2766},
    {u"*", 0},
    {u"Jessamy Emberlane", 2767},
    {u"Keldan Larkspurrow", 2768},
    {u"Lirra Saltmarsh", 2768},
    {u"Morwen Blackmere", 2768},
    {u"Nettle Duskwater", 2768},
    {u"Orrin Kettleburn", 2768},
    {u"Pella Rookfield", 2768},
    {u"Quillan Zephyrcross", 2768},
    {u"Rusk Cobbleway", 423},
    {u"Sabine Juniperhall", 423},
    {u"Torvald Quarrystone", 423},
    {u"Ulla Yarrowdell", 423},
    {u"*", 0},
    {u"Varro Brindlemoor", 407},
    {u"*", 0},
    {u"=", 429},
    {u"Wrenna Inchbrook", 0},
    {u"Yorick Pebblewick", 0},
    {u"Ambrel Yarrowdell", 0},
    {u"Brisk Brindlemoor", 0},
    {u"Corwen Inchbrook", 0},
    {nullptr, 0},
};

// Text colours of the credit lines (0x??RRGGBB): the grey of the 3-D front
// end's texts.
constexpr uint32_t kCreditsGrey = 0xFFBFBFBFu;

// The one roller DrawCredits advances. It outlives the window, so its position stays where the
// last drawn frame left it until RestartCredits runs.
CreditsRoller g_credits;

int32_t Height(const QvRect& box)
{
    return box.bottom - box.top;
}

// Gives the name's measured width, from which the role's left edge is worked out.
int32_t Width(const QvRect& box)
{
    return box.right - box.left;
}

} // namespace

const CreditEntry* CreditEntries()
{
    return kCreditEntries;
}

// Hands out the live roller, not a copy: a change made through the reference shows in the next
// drawn frame.
CreditsRoller& Credits()
{
    return g_credits;
}

// Puts the roller back to its initial state; nothing is drawn until the next frame.
void RestartCredits(CreditsRoller& roller)
{
    roller.FirstEntry = 0;
    // Zero makes the next frame take its own time as the starting point. With an old time kept
    // here, the whole pause since the last drawn frame would count as roll and the first lines
    // would be skipped.
    roller.PreviousDrawTime = 0;
    roller.Offset = kCreditsStartOffset;
}

void RestartCredits()
{
    RestartCredits(g_credits);
}

// Moves the roller first and draws second, so the drawn position already includes this frame's
// step. FirstEntry must index the list passed in, so a roller that is switched to another list has
// to be restarted first.
void DrawCreditsFrame(CreditsRoller& roller, const CreditEntry* entries, const QvRect& box, uint32_t now,
                      CreditsPainter& painter)
{
    if (!entries)
        return;
    // Asked once and used for both the scrolling and the blank lines, so the two agree within a
    // frame.
    const int32_t lineHeight = painter.LineHeight();

    // The remainder of each division is dropped, and every frame moves at
    // least one pixel, so a slow frame rate rolls faster than 40 pixels a
    // second and a stall jumps.
    if (roller.PreviousDrawTime == 0)
        roller.PreviousDrawTime = now;
    // Unsigned subtraction keeps the difference right when the millisecond counter wraps. After 60
    // ms, 60 / 25 gives 2 pixels; after 16 ms the quotient 0 is raised to 1. On a first frame the
    // difference is 0, so the offset goes from -294 to -293.
    const uint32_t advance = std::max<uint32_t>((now - roller.PreviousDrawTime) / kCreditsMsPerPixel, 1);
    roller.PreviousDrawTime = now;
    // At most 2^32 / 25 pixels: fits.
    roller.Offset += static_cast<int32_t>(advance);

    // Every entry counts one line height here, whatever height it is drawn
    // with. A face without height scrolls nothing off.
    while (lineHeight > 0 && roller.Offset >= lineHeight) {
        // Trades whole line heights of offset for entries. With a line height of 20 and an offset
        // of 45, two entries are dropped and 5 pixels remain. A negative offset never enters the
        // loop, so the first entry stays while it is still rising to the box top.
        roller.Offset -= lineHeight;
        ++roller.FirstEntry;
        // Checked right after the step, so the index never rests on the terminator and the drawing
        // below starts at a real entry.
        if (!entries[roller.FirstEntry].Name) {
            roller.FirstEntry = 0;
            roller.PreviousDrawTime = now;
            // Whatever offset was left over is discarded, and leaving the loop keeps the restart
            // from being scrolled again. The drawing below still runs in this frame, with the
            // first entry back at its starting place.
            roller.Offset = kCreditsStartOffset;
            break;
        }
    }

    // A positive offset places the first entry above the box, a negative one below its top: with
    // the top at 100 and an offset of -294, y is 394.
    int32_t y = box.top - roller.Offset;
    char name[kCreditsNameBytes];
    // Each entry moves y down by the height it takes up, so a wrapped text pushes the following
    // lines further down.
    for (const CreditEntry* entry = entries + roller.FirstEntry; entry->Name; ++entry) {
        // Only the first character decides, so a name that merely begins with one of the two marks
        // is treated as that kind and its remaining characters are ignored.
        const char16_t first = entry->Name[0];
        if (first == u'=') {
            const char* role = entry->Role ? painter.RoleText(entry->Role) : nullptr;
            // A heading without text takes up no height, and the next entry is drawn in its place.
            if (role)
                y += Height(painter.Draw(QvRect{box.left, y, box.right, box.bottom}, role, 0));
        } else if (first == u'*') {
            y += lineHeight;
        } else if (painter.ConvertName(entry->Name, name, sizeof name)) {
            // A name that fails to convert never gets here: it is left out together with its role
            // and takes no space.
            const QvRect nameRect{box.left, y, box.right, box.bottom};
            // Measured before drawing because the role's left edge and the row height both depend
            // on this box.
            const QvRect nameBox = painter.Measure(nameRect, name, 0);
            painter.Draw(nameRect, name, 0);
            int32_t height = Height(nameBox);
            const char* role = entry->Role ? painter.RoleText(entry->Role) : nullptr;
            if (role) {
                // The role starts right of the name. With the box's left edge at 20 and a name 120
                // wide, it starts at 20 + 120 + 16 = 156. Its top is the name's, so both share a
                // row.
                const QvRect roleRect{box.left + Width(nameBox) + kCreditsRoleGap, y, box.right, box.bottom};
                const QvRect roleBox = painter.Measure(roleRect, role, 1);
                // Right-aligned text ends at the rectangle's right edge, so narrowing the
                // rectangle moves the role inwards. The row height still comes from the
                // measurement in the full rectangle.
                painter.Draw(QvRect{roleRect.left, y, roleRect.right - kCreditsRoleInset, box.bottom}, role, 1);
                // The taller of the two sets the row height, so a role that wraps onto more lines
                // than the name is not overlapped by the next entry.
                height = std::max(height, Height(roleBox));
            }
            y += height;
        }
        // Tested after drawing, so a line that crosses the bottom edge is still drawn, and so is
        // the first entry when it lies wholly below the box. The caller's clip rectangle has to
        // cut off what sticks out.
        if (y > box.bottom)
            break;
    }
}

// Keeps the slot number only; each call looks the font up again, so no font pointer is held
// between calls.
CreditsFontPainter::CreditsFontPainter(int fontSlot) : m_fontSlot(fontSlot) {}

// A missing font or face gives 0, which DrawCreditsFrame takes as a sign not to drop entries.
int32_t CreditsFontPainter::LineHeight()
{
    const QvFont* font = GetGlobalFont(m_fontSlot);
    const QvFontFace* face = font ? font->PeekFace() : nullptr;
    return face ? face->GetLineHeight() : 0;
}

const char* CreditsFontPainter::RoleText(int32_t textId)
{
    return GetText(static_cast<uint32_t>(textId));
}

bool CreditsFontPainter::ConvertName(const char16_t* name, char* buffer, size_t size)
{
    // Any result other than 1 counts as a failure, and the entry is then skipped.
    return TextToNarrow(name, buffer, size) == 1;
}

QvRect CreditsFontPainter::Measure(const QvRect& rect, const char* text, int32_t alignment)
{
    QvRect box;
    const QvFont* font = GetGlobalFont(m_fontSlot);
    if (!font)
        return box;
    // A fresh renderer for each call, so the alignment set for a role cannot carry over to the
    // next name.
    QvTextRenderer renderer;
    renderer.SetHorizontalAlignment(alignment);
    renderer.MeasureTextInRect(rect, text, *font, &box);
    return box;
}

QvRect CreditsFontPainter::Draw(const QvRect& rect, const char* text, int32_t alignment)
{
    QvRect box;
    const QvFont* font = GetGlobalFont(m_fontSlot);
    if (!font)
        return box;
    QvTextRenderer renderer;
    renderer.SetHorizontalAlignment(alignment);
    // A nonzero result clears the box, so the caller does not advance by the extent of a text that
    // failed to draw.
    if (renderer.DrawTextInRect(rect, text, *font, &box) != 0)
        box.Clear();
    return box;
}

// Changes two shared settings, the font's colour and the clip rectangle, and sets both again
// before it returns. The early returns come before either is touched. The owner must be the
// CFrontEndComponent, since the cast cannot check it.
void DrawCredits(CButton* gadget, void* owner)
{
    if (!gadget || !owner)
        return;
    const CFrontEndComponent& frontEnd = *static_cast<const CFrontEndComponent*>(owner);
    QvFont* font = GetGlobalFont(kCreditsFont);
    if (!font)
        return;
    // The highlight colour is also the labels' default colour, which the
    // font gets back afterwards.
    const CDisplay& display = GetDisplay();
    const QvStandardColour& highlightColour = display.Colour(kColourRed);
    const QvFontColour highlight{highlightColour.Value(), highlightColour.index};
    // Both choices carry the highlight's colour index; only the colour value differs.
    font->SetColour(frontEnd.FlatFrontEnd ? highlight : QvFontColour{kCreditsGrey, highlightColour.index});

    QvRect box;
    gadget->GetScreenRect(box);
    // Copied by value before the clip is replaced, so the restore does not depend on what the
    // returned pointer refers to by then.
    const QvRect previousClip = *GetClipRect();
    SetClipRect(&box);
    CreditsFontPainter painter(kCreditsFont);
    DrawCreditsFrame(g_credits, kCreditEntries, box, GetTimerMilliseconds(), painter);
    SetClipRect(&previousClip);
    // The font is set to the highlight whichever colour was used above, not to a colour saved on
    // entry.
    font->SetColour(highlight);
}
