/*
 * Describes one window with twenty gadgets in a fixed layout and puts a manager built from it into
 * the states to be drawn. The constructor fills a gadget vector, closes it with a key of -1 and
 * hangs it on the window, which goes into a two-entry table. A manager has to be built from
 * Table() first, because ApplyStates works on the built gadgets and looks them up by key. The
 * callbacks keep no state of their own, and FixtureTable hands out one shared constant instance.
 */
#pragma once
// The GUI tests' fixture screen: one window over the whole virtual space
// with every gadget kind, and the states the pictures show (enabled and
// disabled, a placeholder label, sliders at both ends and the middle, an
// entry wider than its box, a scrolled list and text box).
#include <cstdint>
#include <vector>

#include "game/gui/Buttons.h"
#include "game/gui/GuiManager.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "library/Display.h"
#include "library/gfx/Draw.h"

namespace guitest {

inline int32_t FixtureRows(CListBox*, void*) { return 20; }
inline const char16_t* FixtureRowText(CListBox*, int32_t row, void*)
{
    static const char16_t* const rows[4] = {u"Alpha row", u"Beta row", u"Gamma row", u"Delta row"};
    // Twenty rows share four texts, so row 5 reads "Beta row" and row 19 "Delta row". The row must
    // not be negative, since the remainder would then index before the array.
    return rows[row % 4];
}
inline void FixturePress(int32_t, int32_t, void*) {}
// The window's own drawing: a grey frame around its screen rectangle, so
// that the kinds that draw nothing by default still have a place to stand.
inline void FixtureWindowDraw(CWindow* window, void*)
{
    QvRect rect, screen;
    window->GetRect(rect);
    // The window answers in virtual units and the outline is drawn in pixels, so the rectangle is
    // converted first.
    window->Manager->VirtualToScreenRect(screen, rect);
    const QvStandardColour& white = GetDisplay().Colour(kColourWhite);
    DrawRectOutline(&screen, white.Value(), white.index);
}

inline const char* FixtureLongText()
{
    return "A text box holds the owner's text and wraps it word by word inside its rectangle. "
           "When the laid-out text is taller than the box, its scroll bar appears at the right "
           "and the text moves up by the bar's value, in pixels. This text runs over several "
           "lines so that the box has to scroll. At every screen size the box is narrower than "
           "the text is long, and its bar stands half-way down, so that the first lines are above "
           "the box and the last ones below it.";
}

// The window points into m_gadgets and the table points at m_window and m_end, so the object has
// to stay alive and at its address while its table is in use.
class GuiFixture {
public:
    // The three slider keys must stay consecutive and in this order: the constructor computes them
    // as kSliderLow + i, which gives 3, 4 and 5.
    enum Key : int32_t {
        kClick = 1, kRadio, kSliderLow, kSliderMiddle, kSliderHigh, kHorizontal, kDrag, kHold, kCheckOn, kCheckOff,
        kCheckDisabled, kTextBox, kEntry, kEntryPlain, kSpin, kList, kProgress, kLabel, kPlaceholder, kSliderDisabled,
    };

    GuiFixture()
    {
        // Appends a record whose hit box equals its size and returns a reference into the vector,
        // so that the caller can fill in the fields that only some kinds need.
        auto add = [this](int8_t type, int32_t key, int16_t x, int16_t y, uint16_t w, uint16_t h) -> GadgetDescription& {
            GadgetDescription d;
            d.Type = type;
            d.KeyId = key;
            d.X = x;
            d.Y = y;
            d.Width = w;
            d.Height = h;
            d.HitWidth = w;
            d.HitHeight = h;
            d.OnLeftPress = &FixturePress;
            m_gadgets.push_back(d);
            return m_gadgets.back();
        };
        // Twenty gadgets and the end record make 21 entries. With room for 32 the vector never
        // moves, which keeps the references returned by add valid while more records follow.
        m_gadgets.reserve(32);
        add(kGadgetClickButton, kClick, 40, 40, 200, 100);
        add(kGadgetRadioButton, kRadio, 280, 40, 200, 100).Value1 = 1;
        for (int32_t i = 0; i < 3; ++i)
            add(kGadgetVerticalSlider, kSliderLow + i, int16_t(40 + 120 * i), 200, 80, 640).Value2 = 10;
        add(kGadgetHorizontalSlider, kHorizontal, 440, 200, 800, 80).Value2 = 20;
        add(kGadgetVerticalSlider, kSliderDisabled, 440, 320, 80, 520).Value2 = 5;
        add(kGadgetDragButton, kDrag, 520, 40, 120, 100);
        add(kGadgetHoldButton, kHold, 680, 40, 120, 100);
        add(kGadgetCheckBox, kCheckOn, 840, 40, 160, 100);
        add(kGadgetCheckBox, kCheckOff, 1040, 40, 160, 100);
        add(kGadgetCheckBox, kCheckDisabled, 1240, 40, 160, 100);
        GadgetDescription& textBox = add(kGadgetTextBox, kTextBox, 600, 360, 720, 240);
        textBox.Group = 16;
        add(kGadgetTextInput, kEntry, 1440, 360, 480, 100).Value2 = 100;
        add(kGadgetTextInput, kEntryPlain, 1440, 500, 480, 100).Value2 = 100;
        GadgetDescription& spin = add(kGadgetSpinButton, kSpin, 1440, 640, 480, 100);
        spin.Value1 = -5;
        spin.Value2 = 99;
        GadgetDescription& list = add(kGadgetListBox, kList, 40, 960, 900, 560);
        list.CountCallback = &FixtureRows;
        list.ItemTextCallback = &FixtureRowText;
        list.Arg2 = 8;
        add(kGadgetProgressBar, kProgress, 1100, 960, 600, 80);
        add(kGadgetClickTextButton, kLabel, 1100, 1100, 800, 200).Value2 = 15;
        add(kGadgetClickTextButton, kPlaceholder, 1100, 1360, 800, 120);
        // The end record closes the list. It has to be in place before data() is taken for the
        // window below, and nothing may be appended afterwards.
        m_gadgets.push_back(GadgetDescription{.KeyId = -1});
        m_window = WindowDescription{.Id = 1, .Visible = 1, .X = 0, .Y = 0, .Width = 2400, .Height = 1800,
                                     .HitWidth = 2400, .HitHeight = 1800, .OnDraw = &FixtureWindowDraw,
                                     .Gadgets = m_gadgets.data()};
        m_table[0] = &m_window;
        m_table[1] = &m_end;
    }

    WindowTable Table() const { return m_table; }

    // The gadget of a key in a built manager.
    static CButton* Find(CGuiManager& manager, int32_t key)
    {
        // Walks the gadgets of window 1, which must exist, and answers null for a key that was not
        // built. ApplyStates uses the results unchecked, so a key it names must stay in the
        // constructor.
        for (CButton* g = manager.FindWindow(1)->FirstGadget; g; g = g->Next)
            if (g->KeyId == key && !(g->IsSlider() && g->Previous && g->Previous->KeyId == key))
                return g;
        return nullptr;
    }

    // Puts the built gadgets in the states the pictures show. Sizes that are
    // in pixels (the list's rows) follow the screen.
    static void ApplyStates(CGuiManager& manager)
    {
        static_cast<CVerticalSlider*>(Find(manager, kSliderMiddle))->SetValue(5);
        static_cast<CVerticalSlider*>(Find(manager, kSliderHigh))->SetValue(10);
        static_cast<CVerticalSlider*>(Find(manager, kHorizontal))->SetValue(20);
        Find(manager, kSliderDisabled)->Enabled = 3;
        static_cast<CCheckBoxButton*>(Find(manager, kCheckOn))->CheckState = 1;
        Find(manager, kCheckDisabled)->Enabled = 3;
        Find(manager, kPlaceholder)->Enabled = 2;
        auto* box = static_cast<CTextBox*>(Find(manager, kTextBox));
        box->SetText(FixtureLongText());
        // The bar's maximum depends on the text, so the text is set first. Half of it leaves lines
        // hidden both above and below the box.
        box->ScrollBar()->SetValue(box->ScrollBar()->GetMaximum() / 2);
        auto* entry = static_cast<CTextInput*>(Find(manager, kEntry));
        entry->SetText(u"an entry far wider than the box it is typed in");
        entry->State = 1;
        // The entry is shown as being edited, so the manager's edit buffer is given the same text
        // as the gadget.
        manager.SetText(entry->GetText());
        static_cast<CTextInput*>(Find(manager, kEntryPlain))->SetText(u"plain text");
        static_cast<CSpinButton*>(Find(manager, kSpin))->SetText(u"42");
        auto* list = static_cast<CListBox*>(Find(manager, kList));
        // A 480 pixel high screen gives rows of 16 pixels. The height is set before the bar's
        // maximum is read, so that the position is worked out for these rows.
        list->SetRowHeight(manager.ScreenHeight / 30);
        list->ScrollBar()->SetValue(list->ScrollBar()->GetMaximum() / 3);
    }

private:
    std::vector<GadgetDescription> m_gadgets;
    WindowDescription m_window;
    const WindowDescription m_end{.Id = -1};
    const WindowDescription* m_table[2] = {};
};

inline const GuiFixture& FixtureTable()
{
    // Built at the first call and kept until the program ends, so the pointers inside it stay good
    // for every caller.
    static const GuiFixture fixture;
    return fixture;
}

} // namespace guitest
