/*
 * Shows rows of text supplied by callbacks and turns a mouse release into a selected row.
 * SetRowHeight decides whether the rows overflow the box and, if so, gives the scroll bar a range
 * in pixels. Draw and MouseInput both subtract the bar's value from the row positions, so their
 * arithmetic must stay in step.
 */
#include "game/gui/ListBox.h"

#include "game/gui/GuiManager.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "library/TextSystem.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/SimpleText.h"
#include "library/gfx/TextRender.h"

namespace {

constexpr int32_t kBarAllowance = 16;      // virtual units the list gives up to its bar
constexpr int32_t kRowTextBytes = 512;

QvTextRenderer& ListTextRenderer()
{
    static QvTextRenderer renderer;
    return renderer;
}

} // namespace

void CListBox::InitFromDescription(const GadgetDescription& description)
{
    CButton::InitFromDescription(description);
    CountCallback = description.CountCallback;
    ItemTextCallback = description.ItemTextCallback;
    Selected = 0;
    RowHeight = 0;
    m_bar = BuildScrollBar(this, description, description.Arg2 > 0 ? description.Arg2 : 0, kSliderFixedThumb);
}

int32_t CListBox::GetCount() const
{
    CGuiManager* manager = Manager();
    // The callback takes a list it may change, hence the cast; without a manager it gets a null
    // owner.
    return CountCallback ? CountCallback(const_cast<CListBox*>(this), manager ? manager->Owner() : nullptr) : 0;
}

int32_t CListBox::GetEffectiveRowHeight() const { return RowHeight != 0 ? RowHeight : GetGlyphHeight(' '); }

void CListBox::SetRowHeight(int32_t height)
{
    // Takes back the narrowing of an earlier call before measuring. A list 200 wide goes to 184
    // with a bar, and a second call starts from 200 again instead of shrinking to 168.
    if (m_bar && m_bar->Enabled) {
        m_bar->Enabled = 0;
        Width += kBarAllowance;
        HitLeft = HitTop = 0;
        HitRight = Width;
        HitBottom = Height;
    }
    RowHeight = height;
    if (!m_bar)
        return;
    QvRect screen;
    GetScreenRect(screen);
    const int64_t content = int64_t(height) * GetCount();
    const int64_t boxHeight = screen.bottom - screen.top;
    if (content <= boxHeight)
        return;
    Width -= kBarAllowance;
    HitLeft = HitTop = 0;
    HitRight = Width;
    HitBottom = Height;
    // The range is the overflow: 30 rows of 20 pixels in a 400-pixel box scroll from 0 to 200.
    // SetRange clamps the bar's present value, so the position is kept where it still fits.
    const int64_t range = content - boxHeight;
    m_bar->SetRange(0, range > INT32_MAX ? INT32_MAX : int32_t(range), m_bar->GetValue());
    m_bar->Enabled = 1;
}

int32_t CListBox::Draw(void* owner)
{
    if (Enabled != 1 || !ItemTextCallback)
        return 1;
    const int32_t count = GetCount();
    const int32_t rowHeight = GetEffectiveRowHeight();
    const QvFont* font = GetGlobalFont(0);
    if (count <= 0 || rowHeight <= 0 || !font)
        return 1;
    QvRect screen;
    GetScreenRect(screen);
    // Cuts rows that stick out of the box; the clip must be reset before returning.
    SetClipRect(&screen);
    const int32_t scroll = m_bar && m_bar->Enabled ? m_bar->GetValue() : 0;
    // Only the rows that reach into the box are drawn.
    int32_t first = scroll / rowHeight;
    if (first < 0)
        first = 0;
    for (int32_t row = first; row < count; ++row) {
        // With scroll 50 and rows of 20, drawing starts at row 2, whose top lies 10 pixels above
        // the box.
        const int64_t top = int64_t(screen.top) - scroll + int64_t(row) * rowHeight;
        if (top >= screen.bottom)
            break;
        const char16_t* text = ItemTextCallback(this, row, owner);
        char narrow[kRowTextBytes];
        // A row without usable text leaves a gap; the others keep their places because each top is
        // worked out from the row number.
        if (!text || !TextToNarrow(text, narrow, sizeof narrow))
            continue;
        const QvRect rect{screen.left, int32_t(top), screen.right, int32_t(top) + rowHeight};
        ListTextRenderer().DrawTextInRect(rect, narrow, *font, nullptr);
    }
    ResetClipRect();
    return 1;
}

CButton* CListBox::MouseInput(void* owner)
{
    CGuiManager* manager = Manager();
    if (!manager)
        return nullptr;
    if (manager->LeftButton) {
        State = 1;
        return this;
    }
    // A release counts only after a press that this list took.
    if (State != 1)
        return nullptr;
    State = 0;
    // The row under the click, in pixels; only a row that exists and lies
    // wholly inside the box is taken.
    const int32_t rowHeight = GetEffectiveRowHeight();
    if (rowHeight > 0) {
        QvRect screen;
        GetScreenRect(screen);
        QvPoint click;
        manager->VirtualToScreenPoint(click, manager->ClickPoint);
        const int64_t scroll = m_bar && m_bar->Enabled ? m_bar->GetValue() : 0;
        const int64_t offset = scroll + click.y - screen.top;
        if (offset >= 0) {
            // With scroll 50 and rows of 20, a click 15 pixels down gives offset 65 and row 3,
            // whose top is 10 pixels inside the box. A click 5 pixels down gives row 2, which is
            // cut off at the top, so Selected stays as it was.
            const int64_t row = offset / rowHeight;
            const int64_t rowTop = screen.top - scroll + row * rowHeight;
            if (row < GetCount() && rowTop >= screen.top && rowTop + rowHeight <= screen.bottom)
                Selected = int32_t(row);
        }
    }
    if (HitTest(manager->ClickPoint)) {
        // The window is hidden before the callback runs, so a callback that shows it again has the
        // last word.
        if (HidesWindow && Window)
            Window->Visible = 0;
        if (OnLeftPress)
            OnLeftPress(Selected, 0, owner);
    }
    return nullptr;
}
