/*
 * Runs a scrolled text box, a text entry field and a number entry field on top of the button
 * gadget, and builds the box's scroll bar. The gadgets poll the GUI manager: a held left button
 * moves State to 1, and a later call with the button up finishes the action. Typing goes into the
 * manager's edit buffer, so a field registers itself as TextGadget and waits for the entry flags
 * to drop. Text is measured and drawn in screen pixels by one renderer, which lets a scroll range
 * found in SetText serve directly as a drawing offset.
 */
#include "game/gui/TextGadgets.h"

#include <cstdio>
#include <new>

#include "game/gui/GuiManager.h"
#include "game/gui/Sliders.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/TextRender.h"

namespace {

constexpr int32_t kScrollBarWidth = 64;     // virtual units
// Room for four narrow bytes for each of the 128 characters a field can hold.
constexpr int32_t kNarrowTextBytes = 512;
constexpr int32_t kShortEntryLanguage = 17;
// Far wider than any screen: a measuring rectangle that never wraps a line.
constexpr int32_t kUnboundedWidth = 1 << 20;

// One renderer for the gadgets' text, made once so that drawing a frame
// allocates nothing.
QvTextRenderer& GuiTextRenderer()
{
    static QvTextRenderer renderer;
    return renderer;
}

const QvFont* GuiFont() { return GetGlobalFont(0); }

// Copies up to the terminator or kGuiTextCapacity - 1 characters, whichever comes first, and
// always terminates. A null text gives an empty string.
void CopyWide(char16_t* out, const char16_t* text)
{
    int32_t n = 0;
    while (text && text[n] && n < kGuiTextCapacity - 1) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

} // namespace

// Reuses the box's description so that the bar gets the same vertical placement, then replaces
// what must differ. With X 100, Width 300 and gap 8 the bar starts at 408. Returns null when the
// allocation fails, so callers must test the result.
CVerticalSlider* BuildScrollBar(CButton* box, const GadgetDescription& description, int32_t gap, int32_t options)
{
    GadgetDescription copy = description;
    copy.Type = kGadgetVerticalSlider;
    copy.X = int16_t(description.X + description.Width + gap);
    copy.Width = kScrollBarWidth;
    copy.HitX = 0;
    copy.HitWidth = kScrollBarWidth;
    copy.Value1 = 0;
    copy.Value2 = 1;
    // The copied description still carries the box's callbacks; cleared here so that the bar does
    // not run them. Its drawing callback comes from a field of its own.
    copy.OnLeftPress = nullptr;
    copy.OnRightPress = nullptr;
    copy.OnFrame = nullptr;
    copy.OnDraw = description.ScrollBarOnDraw;
    copy.Options = options;
    CVerticalSlider* bar = new (std::nothrow) CVerticalSlider;
    if (!bar)
        return nullptr;
    bar->Init(box->Window, copy, box);
    // Disabled until SetText or SetContentHeight finds content taller than the box.
    bar->Enabled = 0;
    return bar;
}

int32_t DefaultTextLengthLimit() { return GetSettings().Player.Language == kShortEntryLanguage ? 11 : 16; }

// ---- CTextBox ---------------------------------------------------------------------------

void CTextBox::InitFromDescription(const GadgetDescription& description)
{
    CButton::InitFromDescription(description);
    Text = nullptr;
    // Group serves as the gap between box and bar, and kNoScrollBar means a box without one. m_bar
    // then stays null, which the other methods allow for.
    if (description.Group != kNoScrollBar)
        m_bar = BuildScrollBar(this, description, description.Group, description.Options);
}

CButton* CTextBox::MouseInput(void* owner)
{
    // Acts on release: while the button is held the box only claims the input, and once it is up
    // the callback runs if the click point lies inside the box. The window is hidden after the
    // callback, not before.
    CGuiManager* manager = Manager();
    if (manager && manager->LeftButton) {
        State = 1;
        return this;
    }
    if (State == 1) {
        State = 0;
        if (manager && HitTest(manager->ClickPoint)) {
            if (OnLeftPress)
                OnLeftPress(Param1, Param2, owner);
            if (HidesWindow && Window)
                Window->Visible = 0;
        }
    }
    return nullptr;
}

void CTextBox::SetText(const char* text)
{
    Text = text;
    if (!m_bar)
        return;
    // The bar is reset before the early returns, so a null text or a missing font leaves it
    // disabled and at the top instead of scrolled for the previous text.
    m_bar->Enabled = 0;
    m_bar->SetValue(0);
    CGuiManager* manager = Manager();
    if (!manager || !text)
        return;
    QvRect screen, barWidth;
    GetScreenRect(screen);
    manager->VirtualToScreenRect(barWidth, {0, 0, kScrollBarWidth, 0});
    const QvFont* font = GuiFont();
    if (!font)
        return;
    QvRect box;
    // The layout is narrowed by the bar's width in pixels and made very tall, so that wrapping
    // matches Draw while the height is not cut at the box.
    const QvRect layout{screen.left, screen.top, screen.right - barWidth.right, screen.top + kUnboundedWidth};
    GuiTextRenderer().MeasureTextInRect(layout, text, *font, &box);
    const int32_t textHeight = box.bottom - box.top;
    const int32_t boxHeight = screen.bottom - screen.top;
    if (textHeight > boxHeight) {
        // The range is the hidden part in pixels: a text 500 high in a box 300 high gives 0 to
        // 200, and at 200 the last line meets the bottom edge.
        m_bar->SetRange(0, textHeight - boxHeight, 0);
        m_bar->Enabled = 1;
    }
}

void CTextBox::SetContentHeight(int32_t lineHeight, int32_t count)
{
    if (!m_bar)
        return;
    m_bar->Enabled = 0;
    m_bar->SetValue(0);
    QvRect screen;
    GetScreenRect(screen);
    // Multiplied in 64 bits, since a long list could pass 32 bits; the range is cut to INT32_MAX
    // below. Thirty lines of 20 pixels in a box of 400 give a range of 200.
    const int64_t content = int64_t(lineHeight) * count;
    const int64_t boxHeight = screen.bottom - screen.top;
    if (content > boxHeight) {
        const int64_t range = content - boxHeight;
        m_bar->SetRange(0, range > INT32_MAX ? INT32_MAX : int32_t(range), 0);
        m_bar->Enabled = 1;
    }
}

int32_t CTextBox::Draw(void*)
{
    if (Enabled != 1)
        return 1;
    CGuiManager* manager = Manager();
    const QvFont* font = GuiFont();
    if (!manager || !font || !Text)
        return 1;
    QvRect screen;
    GetScreenRect(screen);
    SetClipRect(&screen);
    QvRect textRect = screen;
    if (m_bar) {
        QvRect barWidth;
        manager->VirtualToScreenRect(barWidth, {0, 0, kScrollBarWidth, 0});
        // The bar's width comes off even while the bar is disabled, because SetText measured the
        // text at this narrower width. Only the top moves with the scroll value; the clip
        // rectangle set above hides what leaves the box.
        textRect.right -= barWidth.right;
        if (m_bar->Enabled)
            textRect.top -= m_bar->GetValue();
    }
    GuiTextRenderer().DrawTextInRect(textRect, Text, *font, nullptr);
    ResetClipRect();
    return 1;
}

// ---- CTextInput -------------------------------------------------------------------------

void CTextInput::InitFromDescription(const GadgetDescription& description)
{
    CButton::InitFromDescription(description);
    Text[0] = 0;
    // Value1 is the id of the starting text, with 0 for none.
    if (description.Value1 != 0)
        if (const char* text = ::GetText(uint32_t(description.Value1)))
            TextToWide(text, Text, kGuiTextCapacity);
    Text[kGuiTextCapacity - 1] = 0;
    LengthLimit = description.Value2 == -1 ? DefaultTextLengthLimit() : description.Value2;
    if (LengthLimit > kGuiTextCapacity)
        LengthLimit = kGuiTextCapacity;
    Editing = 0;
    SavedText[0] = 0;
    // Options packs two switches, each compared with exactly 1: the low 16 bits give
    // RestoreIfEmpty, the high 16 bits KeepFocus. 0x00010001 turns both on.
    RestoreIfEmpty = (description.Options & 0xFFFF) == 1 ? 1 : 0;
    KeepFocus = (uint32_t(description.Options) >> 16) == 1 ? 1 : 0;
}

void CTextInput::SetText(const char16_t* text) { CopyWide(Text, text); }

CButton* CTextInput::MouseInput(void* owner)
{
    CGuiManager* manager = Manager();
    if (!manager)
        return nullptr;
    // Text and number entries share one edit buffer, so a running entry of either kind keeps a new
    // one from starting.
    const bool entryRuns = manager->TextEntryActive || manager->NumberEntryActive;
    if (manager->LeftButton) {
        if ((!manager->PendingClick && FrontEnd3DScene == 0) || entryRuns)
            return this;
        State = 1;
        manager->TextEntryActive = 1;
        if (Options & kTextInputModal) {
            manager->ModalTextEntry = 1;
            // Clearing the button makes this press count as used for whatever reads the manager
            // afterwards.
            manager->LeftButton = 0;
        }
        if (RestoreIfEmpty) {
            // The entry starts with an empty buffer and the old text is kept in SavedText;
            // otherwise editing continues from the current text.
            manager->SetText(u"");
            CopyWide(SavedText, Text);
        } else {
            manager->SetText(Text);
        }
        manager->TextGadget = this;
        Editing = 1;
        return this;
    }
    // Reached with the button up. The field keeps the input while the entry runs; afterwards
    // TextCommitted tells a confirmed entry from a dropped one, and is cleared so that the
    // callback runs once per commit.
    if (State == 1) {
        if (entryRuns) {
            Editing = 1;
            return this;
        }
        if (!KeepFocus) {
            State = 0;
            Editing = 0;
        }
        if (manager->TextCommitted == 1) {
            manager->TextCommitted = 0;
            if (OnLeftPress)
                OnLeftPress(Param1, Param2, owner);
        }
        return KeepFocus ? this : nullptr;
    }
    return nullptr;
}

void CTextInput::DrawClippedText(const char16_t* text, bool keepEndVisible) const
{
    const QvFont* font = GuiFont();
    if (!font)
        return;
    char narrow[kNarrowTextBytes];
    if (!TextToNarrow(text, narrow, sizeof narrow))
        return;
    QvRect screen;
    GetScreenRect(screen);
    QvRect rect{screen.left, screen.top, screen.left + kUnboundedWidth, screen.bottom};
    if (keepEndVisible) {
        QvRect box;
        GuiTextRenderer().MeasureTextInRect(rect, narrow, *font, &box);
        // The text is measured on one unbounded line. When it is 350 pixels wide in a box of 300,
        // the rectangle moves left by 50 so that the end being typed stays in view.
        const int32_t overflow = (box.right - box.left) - (screen.right - screen.left);
        if (overflow > 0) {
            rect.left -= overflow;
            rect.right -= overflow;
        }
    }
    SetClipRect(&screen);
    GuiTextRenderer().DrawTextInRect(rect, narrow, *font, nullptr);
    ResetClipRect();
}

int32_t CTextInput::Draw(void*)
{
    if (Enabled != 1)
        return 1;
    CGuiManager* manager = Manager();
    if (!manager)
        return 1;
    if (State == 1)
        DrawClippedText(manager->EditBuffer, true);
    else
        DrawClippedText(Text, false);
    return 1;
}

// ---- CSpinButton ------------------------------------------------------------------------

void CSpinButton::InitFromDescription(const GadgetDescription& description)
{
    // Calls the button's version directly, skipping CTextInput's, because here Value1 and Value2
    // are the bounds and not a text id and a length limit.
    CButton::InitFromDescription(description);
    Editing = 0;
    SavedText[0] = 0;
    RestoreIfEmpty = 0;
    KeepFocus = 0;
    Minimum = description.Value1;
    Maximum = description.Value2;
    Value = Minimum;
    LengthLimit = 10;
    FormatValue();
}

void CSpinButton::FormatValue()
{
    // The longest result, -2147483648, takes 11 characters and a terminator.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", int(Value));
    int32_t n = 0;
    for (; digits[n]; ++n)
        Text[n] = char16_t(digits[n]);
    Text[n] = 0;
}

void CSpinButton::SetText(const char16_t* text)
{
    // Skips leading spaces, takes one sign and stops at the first character that is not a digit: "
    // -12x" gives -12, and an empty or null text gives 0 before clamping.
    int64_t value = 0;
    bool negative = false;
    const char16_t* p = text ? text : u"";
    while (*p == u' ')
        ++p;
    if (*p == u'-' || *p == u'+')
        negative = *p++ == u'-';
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        value = value * 10 + (*p - u'0');
        // Held at 2147483648 on each digit so that long input cannot overflow. That value is one
        // above INT32_MAX to let -2147483648 through; a positive one is cut afterwards.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    // The maximum is applied last, so it wins if the bounds cross. With bounds 1 and 50, "75"
    // becomes 50.
    if (value < Minimum)
        value = Minimum;
    if (value > Maximum)
        value = Maximum;
    Value = int32_t(value);
    FormatValue();
}

CButton* CSpinButton::MouseInput(void*)
{
    CGuiManager* manager = Manager();
    if (!manager)
        return nullptr;
    const bool entryRuns = manager->TextEntryActive || manager->NumberEntryActive;
    QvRect rect;
    GetRect(rect);
    const QvPoint click = manager->ClickPoint;
    if (manager->LeftButton) {
        // The square at the right is as wide as the gadget is high; what lies left of it is the
        // text part, where a press starts a number entry. No callback runs for either part: the
        // owner reads Value.
        const bool inTextPart = click.x >= rect.left && click.x < rect.right - Height && click.y >= rect.top &&
                                click.y < rect.bottom;
        if (inTextPart) {
            if (State == 0 && !entryRuns) {
                State = 1;
                manager->NumberEntryActive = 1;
                manager->SetText(Text);
                manager->TextGadget = this;
                return this;
            }
            return nullptr;
        }
        int64_t value = Value;
        // Each call with the button held steps once. With the top at 100 and Height 40, a click at
        // y 119 adds one and at 120 subtracts one. The 64-bit sum keeps a step at the integer
        // limits from overflowing.
        value += click.y < rect.top + Height / 2 ? 1 : -1;
        if (value < Minimum)
            value = Minimum;
        if (value > Maximum)
            value = Maximum;
        Value = int32_t(value);
        FormatValue();
        State = 1;
        return this;
    }
    if (State == 1) {
        if (entryRuns)
            return this;
        State = 0;
    }
    return nullptr;
}

int32_t CSpinButton::Draw(void* owner)
{
    CTextInput::Draw(owner);
    if (Enabled != 1)
        return 1;
    CGuiManager* manager = Manager();
    if (!manager)
        return 1;
    QvRect rect, screen, square;
    GetRect(rect);
    manager->VirtualToScreenRect(screen, rect);
    // The left edge and the middle line mark the same square and halves that MouseInput tests.
    manager->VirtualToScreenRect(square, {rect.right - Height, rect.top, rect.right, rect.bottom});
    const QvStandardColour& white = GetDisplay().Colour(kColourWhite);
    DrawVerticalLine(square.left, square.top, square.bottom - square.top, white.Value(), white.index);
    DrawHorizontalLine(square.left, (square.top + square.bottom) / 2, square.right - square.left, white.Value(),
                       white.index);
    return 1;
}
