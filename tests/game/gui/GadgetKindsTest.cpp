// The gadget kinds' own rules: sliders, spin buttons, list and text boxes,
// radio groups, drag handles and the progress bar.
#include "GuiTestSupport.h"

#include <memory>

#include "game/gui/Buttons.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"

using namespace guitest;

namespace {

// Ends the gadget array. Build hands the window a bare pointer with no count, so the KeyId of -1
// is what marks the end.
const GadgetDescription kKindsEnd{.KeyId = -1};
// Ends the window table in the same way, by an Id of -1, since CreateFromTable gets no count
// either.
const WindowDescription kKindsEndWindow{.Id = -1};

void KindsPress(int32_t a, int32_t b, void*) { Record("press", a, b); }

// A global because the two list callbacks are plain functions; a test sets it before Build and the
// list box reads it through KindsRowCount.
int32_t g_rowCount = 0;
int32_t KindsRowCount(CListBox*, void*) { return g_rowCount; }
const char16_t* KindsRowText(CListBox*, int32_t, void*) { return u"row"; }

// Gives a record a hit area equal to its drawn rectangle and the recording press callback, so a
// test sets only the fields its kind reads, such as Value1, Value2 or Group.
GadgetDescription KindRecord(int8_t type, int16_t x, int16_t y, uint16_t w, uint16_t h)
{
    GadgetDescription d;
    d.Type = type;
    d.KeyId = 1;
    d.X = x;
    d.Y = y;
    d.Width = w;
    d.Height = h;
    d.HitWidth = w;
    d.HitHeight = h;
    d.OnLeftPress = &KindsPress;
    return d;
}

// Builds a one-window GUI from gadget records and drives it with injected mouse input. Build must
// come first, as First, Press and Release all use the manager it makes. Positions are in virtual
// units, four to a pixel here. The manager is declared last, so it is destroyed before the records
// and table it was built from.
class GadgetKindsTest : public GuiDisplayFixture {
protected:
    // One window of the given gadgets over the whole top-left of the space.
    void Build(std::vector<GadgetDescription> gadgets)
    {
        m_gadgets = std::move(gadgets);
        // The end record goes in before data() is taken below, because push_back may move the
        // array and leave the window with a dangling pointer.
        m_gadgets.push_back(kKindsEnd);
        m_window = WindowDescription{};
        m_window.Id = 1;
        m_window.Visible = 1;
        m_window.Width = m_window.HitWidth = 2560;
        m_window.Height = m_window.HitHeight = 1920;
        m_window.Gadgets = m_gadgets.data();
        m_table[0] = &m_window;
        m_table[1] = &kKindsEndWindow;
        m_manager = std::make_unique<CGuiManager>();
        m_manager->CreateFromTable(m_table, nullptr);
        Target() = m_manager.get();
    }
    // The other gadgets follow through Next in record order, with a scroll bar the list or text
    // box made standing right after its owner.
    CButton* First() const { return m_manager->FindWindow(1)->FirstGadget; }
    // The left button at a virtual point, injected, then updates.
    void Press(int32_t vx, int32_t vy, int32_t frames = 1)
    {
        // One button event, then one update per frame with the button still down. Frames therefore
        // count how long a press is held, which is what repeats an arrow's step.
        Button(PixelX(vx), PixelY(vy), 0, true);
        for (int32_t i = 0; i < frames; ++i)
            m_manager->Update(nullptr);
    }
    void Release(int32_t vx, int32_t vy)
    {
        Button(PixelX(vx), PixelY(vy), 0, false);
        m_manager->Update(nullptr);
    }

    std::vector<GadgetDescription> m_gadgets;
    WindowDescription m_window;
    const WindowDescription* m_table[2] = {};
    std::unique_ptr<CGuiManager> m_manager;
};

TEST_F(GadgetKindsTest, SliderThumbsValuesAndRanges)
{
    // Track 200: a rectangle 40 wide and 280 long.
    GadgetDescription ten = KindRecord(kGadgetVerticalSlider, 0, 0, 40, 280);
    // Value2 is the maximum and the minimum stays 0, so this slider has eleven values.
    ten.Value2 = 10;
    GadgetDescription hundred = KindRecord(kGadgetVerticalSlider, 100, 0, 40, 280);
    hundred.Value2 = 100;
    GadgetDescription fixed = hundred;
    fixed.X = 200;
    fixed.Options = kSliderFixedThumb;
    GadgetDescription flat = KindRecord(kGadgetVerticalSlider, 300, 0, 40, 60);   // track -20
    flat.Value2 = 10;
    GadgetDescription across = KindRecord(kGadgetHorizontalSlider, 400, 0, 280, 40);
    across.Value2 = 10;
    Build({ten, hundred, fixed, flat, across});
    auto* a = static_cast<CVerticalSlider*>(First());
    auto* b = static_cast<CVerticalSlider*>(a->Next);
    auto* c = static_cast<CVerticalSlider*>(b->Next);
    auto* d = static_cast<CVerticalSlider*>(c->Next);
    auto* h = static_cast<CHorizontalSlider*>(d->Next);
    // The track is 280 less two arrows of 40. Eleven values share 200 units, giving 18 rounded
    // down; 101 values would give 1, so the lower limit of 16 applies. The fixed thumb is 64
    // whatever the range.
    EXPECT_EQ(a->GetThumbLength(200), 18);
    EXPECT_EQ(b->GetThumbLength(200), 16);
    EXPECT_EQ(c->GetThumbLength(200), 64);
    QvRect thumb;
    a->GetThumbRect(thumb);
    EXPECT_EQ(thumb.top, 40);
    EXPECT_EQ(thumb.bottom, 58);
    a->SetValue(10);
    a->GetThumbRect(thumb);
    // The thumb's top travels 200 - 18 = 182 units, so at the maximum it stands at 222 and its
    // bottom meets the track's end at 240.
    EXPECT_EQ(thumb.top, 40 + 200 - 18);
    a->SetValue(5);
    a->GetThumbRect(thumb);
    // Half of the travel: 5 * 182 / 10 = 91, so the top is at 131.
    EXPECT_EQ(thumb.top, 40 + 5 * 182 / 10);

    a->SetValue(10);
    a->Step(+1);
    EXPECT_EQ(a->GetValue(), 10);
    a->SetValue(-5);
    EXPECT_EQ(a->GetValue(), 0);
    // A maximum below the minimum is raised to it, leaving the single value 5, and the value 9 is
    // clamped to that.
    a->SetRange(5, 2, 9);
    EXPECT_EQ(a->GetMinimum(), 5);
    EXPECT_EQ(a->GetMaximum(), 5);
    EXPECT_EQ(a->GetValue(), 5);
    // The span of this range does not fit in 32 signed bits; the thumb must still lie inside the
    // track, from 40 to 240.
    a->SetRange(INT32_MIN, INT32_MAX, 0);
    a->GetThumbRect(thumb);
    EXPECT_GE(thumb.top, 40);
    EXPECT_LE(thumb.bottom, 240);

    // No track: the thumb stays at the track's start; the arrows still step.
    d->SetValue(7);
    d->GetThumbRect(thumb);
    EXPECT_EQ(thumb.top, 40);
    Press(310, 10, 3);
    Release(310, 10);
    // Three held updates on the first arrow take 7 down to 4.
    EXPECT_EQ(d->GetValue(), 4);

    // The horizontal slider runs along x.
    h->SetValue(10);
    h->GetThumbRect(thumb);
    EXPECT_EQ(thumb.left, 400 + 40 + 200 - 18);
    EXPECT_EQ(thumb.top, 0);
}

TEST_F(GadgetKindsTest, SliderArrowsTrackAndThumbWithTheirSounds)
{
    GadgetDescription slider = KindRecord(kGadgetVerticalSlider, 0, 0, 40, 280);
    slider.Value2 = 10;
    slider.SoundIndex = 17;
    GadgetDescription across = KindRecord(kGadgetHorizontalSlider, 400, 0, 280, 40);
    across.Value2 = 10;
    across.SoundIndex = 17;
    Build({slider, across});
    auto* s = static_cast<CVerticalSlider*>(First());
    // The second arrow held for three frames steps three times.
    Press(10, 260, 3);
    Release(10, 260);
    EXPECT_EQ(s->GetValue(), 3);
    // Part 4 (down arrow) of row 17 is row 21: press 778, no release sample.
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0].sample, 778);
    // The slider does not run the press callback, although KindRecord set one.
    EXPECT_TRUE(GuiCalls().empty());

    // A press on the track after the thumb steps once per press.
    sound.played.clear();
    // At value 3 the thumb covers 94 to 112, so 200 is on the track beyond it and short of the
    // arrow at 240. Four updates still give one step, unlike a held arrow.
    Press(10, 200, 4);
    Release(10, 200);
    EXPECT_EQ(s->GetValue(), 4);
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0].sample, 778);

    // The thumb follows the pointer and the value with it.
    QvRect thumb;
    s->GetThumbRect(thumb);
    MoveTo(PixelX(10), PixelY(thumb.top + 4));
    Press(10, thumb.top + 4);
    // State 3 means the thumb is held. Without it the moves below would prove nothing, so the test
    // stops here if it is not reached.
    ASSERT_EQ(s->State, 3);
    MoveTo(PixelX(10), PixelY(236));
    m_manager->Update(nullptr);
    EXPECT_EQ(s->GetValue(), 10);
    MoveTo(PixelX(10), PixelY(40));
    m_manager->Update(nullptr);
    EXPECT_EQ(s->GetValue(), 0);
    Release(10, 40);
    EXPECT_EQ(s->State, 0);
    EXPECT_EQ(s->Dragging, 0);

    // The horizontal slider's left arrow plays part 1 (row 18, 775).
    sound.played.clear();
    auto* h = static_cast<CVerticalSlider*>(s->Next);
    h->SetValue(5);
    // The left arrow covers x 400 to 440; two held updates take 5 to 3.
    Press(410, 10, 2);
    Release(410, 10);
    EXPECT_EQ(h->GetValue(), 3);
    ASSERT_FALSE(sound.played.empty());
    EXPECT_EQ(sound.played[0].sample, 775);
}

TEST_F(GadgetKindsTest, SpinButtonsStepClampAndSaturate)
{
    GadgetDescription spin = KindRecord(kGadgetSpinButton, 0, 0, 400, 100);
    // Value1 and Value2 are the limits, and the button starts at the lower one.
    spin.Value1 = 1;
    spin.Value2 = 8;
    Build({spin});
    auto* s = static_cast<CSpinButton*>(First());
    EXPECT_EQ(std::u16string(s->GetText()), u"1");
    EXPECT_EQ(s->LengthLimit, 10);
    s->SetText(u"8");
    // The upper half of the square at the right, held.
    Press(350, 10, 5);
    Release(350, 10);
    // Already at the maximum, so five updates upwards change nothing.
    EXPECT_EQ(s->Value, 8);
    Press(350, 90, 3);
    Release(350, 90);
    EXPECT_EQ(s->Value, 5);
    EXPECT_EQ(std::u16string(s->GetText()), u"5");

    // Twenty digits overflow even 64 bits. The number must saturate rather than wrap, so that the
    // clamp ends at the limit on the correct side.
    s->SetText(u"99999999999999999999");
    EXPECT_EQ(s->Value, 8);
    s->SetText(u"-99999999999999999999");
    EXPECT_EQ(s->Value, 1);
    // Parsing stops at the first character that is not a digit and keeps the 6 before it.
    s->SetText(u"6x");
    EXPECT_EQ(s->Value, 6);

    // A press on the text part starts a number entry.
    Press(100, 50);
    EXPECT_EQ(m_manager->NumberEntryActive, 1);
    EXPECT_EQ(std::u16string(m_manager->EditBuffer), u"6");
    m_manager->KeyInput(u'2', nullptr);
    m_manager->KeyInput(u'x', nullptr);
    m_manager->KeyInput(13, nullptr);
    // The letter is dropped, and the carriage return neither joins the text nor ends the entry. 62
    // is above the maximum of 8, so the limits do not apply to the buffer during typing.
    EXPECT_EQ(std::u16string(m_manager->EditBuffer), u"62");
    EXPECT_EQ(m_manager->NumberEntryActive, 1);
}

TEST_F(GadgetKindsTest, ListBoxesSelectOnlyExistingRows)
{
    g_rowCount = 5;
    GadgetDescription list = KindRecord(kGadgetListBox, 0, 0, 800, 800);
    list.CountCallback = &KindsRowCount;
    list.ItemTextCallback = &KindsRowText;
    Build({list});
    auto* l = static_cast<CListBox*>(First());
    // The list makes its own bar and links it in as the next gadget; it stays disabled while the
    // rows fit.
    ASSERT_NE(l->ScrollBar(), nullptr);
    EXPECT_EQ(l->Next, l->ScrollBar());
    EXPECT_EQ(l->ScrollBar()->Enabled, 0);
    EXPECT_EQ(l->ScrollBar()->FixedThumbLength, 64);

    // 5 rows of 20 pixels fit in the box's 200.
    l->SetRowHeight(20);
    EXPECT_EQ(l->Width, 800);
    Press(100, 4 * 45);
    Release(100, 4 * 45);   // pixel 45: row 2
    EXPECT_EQ(l->Selected, 2);
    // Below the last row: Selected stays, the callback still runs.
    Press(100, 4 * 150);
    Release(100, 4 * 150);
    EXPECT_EQ(l->Selected, 2);
    // The callback's first argument is the selected row, so the press below the rows reports 2
    // again.
    EXPECT_EQ(GuiCalls(), (std::vector<std::string>{"press:2,0", "press:2,0"}));

    // Rows too tall: the list gives 16 units to its bar, and back.
    l->SetRowHeight(60);
    EXPECT_EQ(l->Width, 784);
    EXPECT_EQ(l->ScrollBar()->Enabled, 1);
    // The bar scrolls in pixels: 300 of content less the 200 visible leaves 100.
    EXPECT_EQ(l->ScrollBar()->GetMaximum(), 5 * 60 - 200);
    l->SetRowHeight(20);
    EXPECT_EQ(l->Width, 800);
    EXPECT_EQ(l->ScrollBar()->Enabled, 0);

    // A row height of 0 with no font to measure a space: nothing selected.
    l->SetRowHeight(0);
    // Recorded calls add up over the test, so they are cleared for the count below to cover this
    // press alone.
    GuiCalls().clear();
    Press(100, 4 * 5);
    Release(100, 4 * 5);
    EXPECT_EQ(l->Selected, 2);
    EXPECT_EQ(GuiCalls().size(), 1u);
    // The count outlives the test, so it goes back to its starting value.
    g_rowCount = 0;
}

TEST_F(GadgetKindsTest, TextBoxesBuildTheirBarUnlessGroupIs255)
{
    GadgetDescription plain = KindRecord(kGadgetTextBox, 0, 0, 400, 400);
    // For a text box, Group is the gap to its bar: 400 + 10 puts the left edge at 410, and a bar
    // 64 wide ends at 474.
    plain.Group = 10;
    GadgetDescription bare = KindRecord(kGadgetTextBox, 0, 800, 400, 400);
    bare.Group = kNoScrollBar;
    Build({plain, bare});
    auto* box = static_cast<CTextBox*>(First());
    ASSERT_NE(box->ScrollBar(), nullptr);
    QvRect rect;
    box->ScrollBar()->GetRect(rect);
    EXPECT_EQ(rect.left, 410);
    EXPECT_EQ(rect.right, 474);
    auto* second = static_cast<CTextBox*>(box->ScrollBar()->Next);
    EXPECT_EQ(second->ScrollBar(), nullptr);
    EXPECT_EQ(second->Next, nullptr);

    // Content of 10 lines of 20 pixels in a box of 100.
    box->SetContentHeight(20, 10);
    EXPECT_EQ(box->ScrollBar()->Enabled, 1);
    // The box is 100 pixels high, so 200 pixels of lines leave 100 to scroll; five lines fill it
    // exactly and need no bar.
    EXPECT_EQ(box->ScrollBar()->GetMaximum(), 100);
    box->SetContentHeight(20, 5);
    EXPECT_EQ(box->ScrollBar()->Enabled, 0);
}

TEST_F(GadgetKindsTest, RadioGroupsKeepOneSelected)
{
    GadgetDescription a = KindRecord(kGadgetRadioButton, 0, 0, 100, 100);
    a.Value1 = 1;
    a.Group = 3;
    GadgetDescription b = KindRecord(kGadgetRadioButton, 200, 0, 100, 100);
    // A Value1 of 1 starts a button selected, but 0x100 does not. The callback still receives the
    // whole value, hence the 256 below.
    b.Value1 = 0x100;
    b.Group = 3;
    GadgetDescription other = KindRecord(kGadgetRadioButton, 400, 0, 100, 100);
    other.Value1 = 1;
    other.Group = 4;
    Build({a, b, other});
    CButton* first = First();
    EXPECT_EQ(first->State, 1);
    EXPECT_EQ(first->Next->State, 0);
    Press(210, 10);
    Release(210, 10);
    EXPECT_EQ(first->State, 0);
    EXPECT_EQ(first->Next->State, 1);
    // The third button is in group 4, so a choice in group 3 leaves it selected.
    EXPECT_EQ(first->Next->Next->State, 1);
    EXPECT_EQ(GuiCalls(), (std::vector<std::string>{"press:256,0"}));
    // Pressing the selected one changes nothing.
    Press(210, 10);
    Release(210, 10);
    EXPECT_EQ(GuiCalls().size(), 1u);
}

TEST_F(GadgetKindsTest, DragButtonsMoveTheirWindowAndProgressBarsTakeNothing)
{
    Build({KindRecord(kGadgetDragButton, 0, 0, 200, 200), KindRecord(kGadgetProgressBar, 400, 0, 200, 200)});
    MoveTo(PixelX(100), PixelY(100));
    Press(100, 100);
    MoveTo(PixelX(100) + 10, PixelY(100) + 5);
    m_manager->Update(nullptr);
    // Ten pixels across and five down are 40 and 20 virtual units.
    EXPECT_EQ(m_manager->FindWindow(1)->X, 40);
    EXPECT_EQ(m_manager->FindWindow(1)->Y, 20);
    Release(140, 120);
    EXPECT_EQ(m_manager->ActiveGadget, nullptr);
    Press(500, 10);
    EXPECT_EQ(m_manager->ActiveGadget, nullptr);
}

TEST_F(GadgetKindsTest, ClickTextLabels)
{
    EXPECT_EQ(std::u16string(ClickTextLabel(0)), u"ERROR! ZERO TOOL TIP");
    EXPECT_EQ(std::u16string(ClickTextLabel(5)), u"Button 5:");
    EXPECT_EQ(std::u16string(ClickTextLabel(14)), u"NO TEXT");
    EXPECT_EQ(std::u16string(ClickTextLabel(17)), u"Options");
    // The indexes just past either end give null. These two compare the pointer itself, since
    // building a string from null is undefined.
    EXPECT_EQ(ClickTextLabel(18), nullptr);
    EXPECT_EQ(ClickTextLabel(-1), nullptr);
}

} // namespace
