// The GUI manager on injected input: building from tables, the virtual
// space, hit testing, capture and presses, windows, sounds and text entry.
#include "GuiTestSupport.h"

#include <filesystem>
#include <memory>

#include "fixtures/TempDir.h"
#include "game/gui/Buttons.h"
#include "game/gui/GuiSprites.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "library/TextSystem.h"
#include "tools/LanguageFolder.h"

using namespace guitest;

namespace {

// The callbacks log their name and two arguments, which the tests read back from GuiCalls() as
// text such as "left:7,8".
void LeftPress(int32_t a, int32_t b, void*) { Record("left", a, b); }
void RightPress(int32_t a, int32_t b, void*) { Record("right", a, b); }
// Count callbacks for repeating windows: one far above what the window's area allows, one within
// it, and one that asks for nothing.
int32_t CountHundred(CWindow*, int32_t, void*) { return 100; }
int32_t CountOne(CWindow*, int32_t, void*) { return 1; }
int32_t CountZero(CWindow*, int32_t, void*) { return 0; }

// A gadget list ends at a KeyId of -1 and a window table at an Id of -1. The type plays no part in
// ending a list.
const GadgetDescription kEndGadget{.KeyId = -1};
const WindowDescription kEndWindow{.Id = -1};

// A gadget record at (x, y) of size (w, h) with a hit box of the same size.
GadgetDescription Gadget(int8_t type, int32_t key, int16_t x, int16_t y, uint16_t w, uint16_t h)
{
    GadgetDescription d;
    d.Type = type;
    d.KeyId = key;
    d.X = x;
    d.Y = y;
    d.Width = w;
    d.Height = h;
    d.HitWidth = w;
    d.HitHeight = h;
    // Both buttons get a callback, so a press that reaches the wrong gadget or the wrong button's
    // callback shows up in the log.
    d.OnLeftPress = &LeftPress;
    d.OnRightPress = &RightPress;
    return d;
}

// Describes a visible window whose hit box has its own size. Only the pointer to the gadget list
// is stored, so the caller's array has to outlive the build; null means a window without gadgets.
WindowDescription Window(int32_t id, int16_t x, int16_t y, uint16_t w, uint16_t h, const GadgetDescription* gadgets)
{
    WindowDescription d;
    d.Id = id;
    d.Visible = 1;
    d.X = x;
    d.Y = y;
    d.Width = w;
    d.Height = h;
    d.HitWidth = w;
    d.HitHeight = h;
    d.Gadgets = gadgets;
    return d;
}

// A null window counts as 0, the same as a window without gadgets, so a test that cares about the
// difference has to check FindWindow as well.
int32_t CountGadgets(const CWindow* window)
{
    int32_t n = 0;
    for (const CButton* g = window ? window->FirstGadget : nullptr; g; g = g->Next)
        ++n;
    return n;
}

class GuiManagerTest : public GuiDisplayFixture {
protected:
    // Builds a manager from windows (each ended table made here) and makes
    // it the target of the injected input.
    void Build(std::vector<const WindowDescription*> windows)
    {
        // The table is kept in a member rather than on the stack, so it stays valid after this
        // call and a test can build a second manager from it.
        m_table = std::move(windows);
        m_table.push_back(&kEndWindow);
        // Building again destroys the previous manager, so window and gadget pointers taken from
        // it must not be used after a second Build.
        m_manager = std::make_unique<CGuiManager>();
        // A failed assertion here leaves only this helper, not the test that called it, and the
        // input target is then not switched to the new manager.
        ASSERT_EQ(m_manager->CreateFromTable(m_table.data(), this), 1);
        Target() = m_manager.get();
    }
    // n updates.
    void Frames(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            m_manager->Update(this);
    }
    std::vector<const WindowDescription*> m_table;
    // Declared after m_table so that it is destroyed first, while the table it was built from
    // still exists.
    std::unique_ptr<CGuiManager> m_manager;
};

TEST_F(GuiManagerTest, EndRecordsBuildNothing)
{
    const WindowDescription* onlyEnd[] = {&kEndWindow};
    CGuiManager manager;
    ASSERT_EQ(manager.CreateFromTable(onlyEnd, nullptr), 1);
    EXPECT_EQ(manager.FirstWindow(), nullptr);

    // The end record stands first, so the valid button behind it must not be built.
    const GadgetDescription gadgets[] = {kEndGadget, Gadget(kGadgetClickButton, 1, 0, 0, 10, 10)};
    // Neither type 13 nor type -1 yields a gadget, although both records have ordinary keys and
    // stand before the end record.
    const GadgetDescription unknown[] = {Gadget(13, 1, 0, 0, 10, 10), Gadget(-1, 2, 0, 0, 10, 10), kEndGadget};
    const WindowDescription a = Window(5, 0, 0, 100, 100, gadgets);
    const WindowDescription b = Window(6, 0, 0, 100, 100, unknown);
    Build({&a, &b});
    ASSERT_NE(m_manager->FindWindow(5), nullptr);
    EXPECT_EQ(m_manager->FindWindow(5)->FirstGadget, nullptr);
    EXPECT_EQ(m_manager->FindWindow(6)->FirstGadget, nullptr);
    // An id that no window bears finds none.
    EXPECT_EQ(m_manager->FindWindow(77), nullptr);
}

TEST_F(GuiManagerTest, RepeatingWindowsAreLimitedByTheirArea)
{
    GadgetDescription item = Gadget(kGadgetClickButton, 9, 0, 0, 10, 10);
    // Value1 is the number of the first copy. The copies count up from it in Param1, which the
    // loop below checks.
    item.Value1 = 40;
    const GadgetDescription items[] = {item, kEndGadget};
    WindowDescription hundred = Window(1, 0, 0, 980, 432, items);
    hundred.Flags = kWindowRepeating;
    hundred.OnCount = &CountHundred;
    WindowDescription one = hundred, zero = hundred;
    one.Id = 2;
    one.OnCount = &CountOne;
    zero.Id = 3;
    zero.OnCount = &CountZero;
    // A repeating window without gadgets builds nothing.
    WindowDescription empty = hundred;
    empty.Id = 4;
    empty.Gadgets = nullptr;
    Build({&hundred, &one, &zero, &empty});
    const CWindow* window = m_manager->FindWindow(1);
    ASSERT_EQ(CountGadgets(window), 25);   // 980 x 432 / 16384
    // The callback asks for 100 copies but the area allows 25, so Param1 runs from 40 to 64 in
    // list order.
    int32_t expected = 40;
    for (const CButton* g = window->FirstGadget; g; g = g->Next)
        EXPECT_EQ(g->Param1, expected++);
    EXPECT_EQ(CountGadgets(m_manager->FindWindow(2)), 1);
    // A count of zero still builds one gadget, so only the window without a gadget list ends up
    // with none.
    EXPECT_EQ(CountGadgets(m_manager->FindWindow(3)), 1);
    EXPECT_EQ(CountGadgets(m_manager->FindWindow(4)), 0);
}

TEST_F(GuiManagerTest, ConversionsFollowTheScreenAndReadZeroWithoutOne)
{
    CGuiManager manager;
    manager.RefreshScreenSize();
    QvPoint out;
    // The virtual space is 2560 by 1920 and the screen here 640 by 480, a factor of 4. The last
    // virtual point gives 2559 / 4 = 639 and 1919 / 4 = 479, rounded down, so it stays on the
    // screen.
    manager.VirtualToScreenPoint(out, {2559, 1919});
    EXPECT_EQ(out.x, 639);
    EXPECT_EQ(out.y, 479);
    manager.ScreenToVirtualPoint(out, {1, 1});
    EXPECT_EQ(out.x, 4);
    EXPECT_EQ(out.y, 4);
    QvRect rect;
    // The edges are left, top, right and bottom, each divided by 4: 256 becomes 64 and 384 becomes
    // 96.
    manager.VirtualToScreenRect(rect, {256, 192, 512, 384});
    EXPECT_EQ(rect.left, 64);
    EXPECT_EQ(rect.bottom, 96);

    // Before a screen mode the pointer reads (0, 0) and rectangles are empty.
    manager.ScreenWidth = manager.ScreenHeight = 0;
    // With a size of zero there is no scale to divide by, so both conversions have to answer zero
    // instead of dividing.
    manager.ScreenToVirtualPoint(out, {300, 200});
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    manager.VirtualToScreenRect(rect, {256, 192, 512, 384});
    EXPECT_EQ(rect.right - rect.left, 0);
    EXPECT_EQ(rect.bottom - rect.top, 0);
}

TEST_F(GuiManagerTest, RectanglesHitBoxesAndAnchors)
{
    GadgetDescription wide = Gadget(kGadgetClickButton, 1, 1000, 0, 200, 50);
    // The left edge of a gadget's hit box is 1000 + 48 = 1048. The right edge lies HitX + HitWidth
    // beyond that, 1048 + 48 + 80 = 1176, so the offset counts twice. The window's hit box further
    // down counts it once.
    wide.HitX = 48;
    wide.HitWidth = 80;
    GadgetDescription anchored = Gadget(kGadgetClickButton, 2, 16, 16, 128, 128);
    anchored.Anchor = kAnchorRight | kAnchorBottom;
    const GadgetDescription gadgets[] = {wide, anchored, kEndGadget};
    // The window sits at the top-level area's origin {0, 0}.
    const WindowDescription window = Window(1, 0, 0, 288, 432, gadgets);
    Build({&window});
    const CButton* first = m_manager->FindWindow(1)->FirstGadget;
    QvRect hit;
    first->GetHitRect(hit);
    EXPECT_EQ(hit.left, 1048);
    EXPECT_EQ(hit.right, 1176);
    // The left edge belongs to the box and the right edge does not: 1048 and 1175 hit, 1047 and
    // 1176 miss.
    EXPECT_EQ(first->HitTest({1047, 10}), 0);
    EXPECT_EQ(first->HitTest({1048, 10}), 1);
    EXPECT_EQ(first->HitTest({1175, 10}), 1);
    EXPECT_EQ(first->HitTest({1176, 10}), 0);
    QvRect rect;
    first->Next->GetRect(rect);
    // With the right and bottom anchors, X and Y are distances from the far edges. In the 288 by
    // 432 window the right edge is 288 - 16 = 272 and the left 272 - 128 = 144; the bottom is 432
    // - 16 = 416 and the top 416 - 128 = 288.
    EXPECT_EQ(rect.left, 144);
    EXPECT_EQ(rect.top, 288);
    EXPECT_EQ(rect.right, 272);
    EXPECT_EQ(rect.bottom, 416);

    // A window's rectangle lies in its parent's, or in the top-level area.
    WindowDescription offset = Window(2, 100, 50, 200, 100, nullptr);
    offset.HitX = 10;
    offset.HitWidth = 20;
    CWindow child, parent;
    parent.Init(offset, m_manager.get());
    child.Init(offset, m_manager.get());
    // Both windows come from the same record at (100, 50), so the linked child lands at twice
    // that, (200, 100).
    child.Parent = &parent;
    child.GetRect(rect);
    EXPECT_EQ(rect.left, 200);
    EXPECT_EQ(rect.top, 100);
    parent.GetHitRect(hit);
    // The left edge is 100 + 10 = 110 and the right edge 110 + 20 = 130.
    EXPECT_EQ(hit.left, 110);
    EXPECT_EQ(hit.right, 130);
}

TEST_F(GuiManagerTest, ClickButtonsFireOncePerPressAndHoldButtonsEveryFrame)
{
    GadgetDescription click = Gadget(kGadgetClickButton, 1, 0, 0, 400, 400);
    click.Value1 = 7;
    click.Value2 = 8;
    click.SoundIndex = 14;
    GadgetDescription hold = Gadget(kGadgetHoldButton, 2, 800, 0, 400, 400);
    const GadgetDescription gadgets[] = {click, hold, kEndGadget};
    const WindowDescription window = Window(1, 0, 0, 2000, 1000, gadgets);
    Build({&window});

    // Button 0 is the left one and button 1 the right one. The positions are given in virtual
    // units and turned into pixels by PixelX and PixelY.
    Button(PixelX(100), PixelY(100), 0, true);
    Frames(10);
    Button(PixelX(100), PixelY(100), 0, false);
    Frames(2);
    // Ten updates with the button held give a single call, and its arguments are the record's
    // Value1 and Value2.
    EXPECT_EQ(GuiCalls(), (std::vector<std::string>{"left:7,8"}));
    EXPECT_EQ(m_manager->ActiveGadget, nullptr);
    // The press and release samples of row 14, from its loaded bank.
    ASSERT_EQ(sound.played.size(), 2u);
    EXPECT_EQ(sound.played[0].sample, 260);
    EXPECT_EQ(sound.played[1].sample, 310);
    EXPECT_EQ(sound.played[0].bank, GetGadgetSoundTable()[14].BankHandle);

    GuiCalls().clear();
    Button(PixelX(900), PixelY(100), 0, true);
    Frames(10);
    Button(PixelX(900), PixelY(100), 0, false);
    Frames(1);
    // The hold button calls back once for each of the ten updates while pressed, and the update
    // after the release adds none.
    EXPECT_EQ(GuiCalls().size(), 10u);

    // A right click calls the right callback once and never the left one.
    GuiCalls().clear();
    Button(PixelX(100), PixelY(100), 1, true);
    Frames(5);
    Button(PixelX(100), PixelY(100), 1, false);
    Frames(1);
    EXPECT_EQ(GuiCalls(), (std::vector<std::string>{"right:7,8"}));
}

TEST_F(GuiManagerTest, CheckBoxesToggleOnlyWhenReleasedInside)
{
    const GadgetDescription gadgets[] = {Gadget(kGadgetCheckBox, 3, 0, 0, 400, 400), kEndGadget};
    const WindowDescription window = Window(1, 0, 0, 2000, 1000, gadgets);
    Build({&window});
    auto* box = static_cast<CCheckBoxButton*>(m_manager->FindWindow(1)->FirstGadget);
    Button(PixelX(100), PixelY(100), 0, true);
    Frames(1);
    // The release at x 1000 lies outside the 400 wide box, so the press is dropped: no change of
    // state and no callback.
    Button(PixelX(1000), PixelY(100), 0, false);
    Frames(1);
    EXPECT_EQ(box->CheckState, 0);
    EXPECT_TRUE(GuiCalls().empty());
    Button(PixelX(100), PixelY(100), 0, true);
    Frames(1);
    // The pointer may move between press and release as long as it stays in the box, as here from
    // 100 to 120. The callback comes with the toggle.
    Button(PixelX(120), PixelY(100), 0, false);
    Frames(1);
    EXPECT_EQ(box->CheckState, 1);
    EXPECT_EQ(GuiCalls().size(), 1u);
}

TEST_F(GuiManagerTest, WindowsTakeClicksInTableOrderAndPassThroughOnlyOverGadgets)
{
    const GadgetDescription first[] = {Gadget(kGadgetClickButton, 1, 0, 0, 400, 400), kEndGadget};
    GadgetDescription second = Gadget(kGadgetClickButton, 2, 0, 0, 400, 400);
    // Had the covered window taken the click, the log would read "left:2,0" instead of "left:0,0".
    second.Value1 = 2;
    const GadgetDescription seconds[] = {second, kEndGadget};
    const WindowDescription top = Window(1, 0, 0, 400, 400, first);
    const WindowDescription under = Window(2, 0, 0, 400, 400, seconds);
    // The window is 800 high but its gadget covers only the upper 400, so a press at y 200 meets
    // the gadget and one at y 600 meets bare window.
    WindowDescription pass = Window(3, 500, 0, 400, 800, first);
    pass.PassThrough = 1;
    Build({&top, &under, &pass});

    EXPECT_EQ(m_manager->MouseButtonEvent(PixelX(100), PixelY(100), kGuiLeftButton, 1), 1);
    Frames(1);
    m_manager->MouseButtonEvent(PixelX(100), PixelY(100), kGuiLeftButton, 0);
    Frames(1);
    EXPECT_EQ(GuiCalls(), (std::vector<std::string>{"left:0,0"}));

    // Away from its gadget a pass-through window leaves the click to the world.
    EXPECT_EQ(m_manager->MouseButtonEvent(PixelX(500 + 200), PixelY(200), kGuiLeftButton, 1), 1);
    m_manager->MouseButtonEvent(PixelX(500 + 200), PixelY(200), kGuiLeftButton, 0);
    Frames(1);
    // Forgets any earlier press, so that the next answer depends only on what lies under the
    // pointer.
    m_manager->ClearPressedGadget();
    EXPECT_EQ(m_manager->MouseButtonEvent(PixelX(500 + 200), PixelY(600), kGuiLeftButton, 1), 0);
    // Nowhere near a window.
    EXPECT_EQ(m_manager->MouseButtonEvent(630, 470, kGuiLeftButton, 1), 0);
}

TEST_F(GuiManagerTest, UpdateWithoutVisibleWindowsAnswersZero)
{
    WindowDescription hidden = Window(1, 0, 0, 2000, 1000, nullptr);
    // The pointer is placed inside this window's rectangle, so it is the missing visibility alone
    // that makes Update answer 0 and leaves nothing hovered.
    hidden.Visible = 0;
    Build({&hidden});
    MoveTo(10, 10);
    EXPECT_EQ(m_manager->Update(this), 0);
    EXPECT_EQ(m_manager->HoveredGadget, nullptr);
    EXPECT_EQ(m_manager->PointerOverGui, 0);
}

TEST_F(GuiManagerTest, HoverAndTooltipFollowThePointer)
{
    GadgetDescription tip = Gadget(kGadgetClickButton, 1, 0, 0, 400, 400);
    tip.TooltipId = 55;
    const GadgetDescription gadgets[] = {tip, kEndGadget};
    const WindowDescription window = Window(1, 0, 0, 2000, 1000, gadgets);
    Build({&window});
    MoveTo(PixelX(100), PixelY(100));
    EXPECT_EQ(m_manager->Update(this), 1);
    EXPECT_EQ(m_manager->HoveredTooltipGadget, m_manager->FindWindow(1)->FirstGadget);
    // At x 1000 the pointer has left the 400 wide gadget but is still in the 2000 wide window. No
    // gadget is hovered, yet the pointer still counts as over the GUI.
    MoveTo(PixelX(1000), PixelY(100));
    m_manager->Update(this);
    EXPECT_EQ(m_manager->HoveredGadget, nullptr);
    EXPECT_EQ(m_manager->PointerOverGui, 1);
}

TEST_F(GuiManagerTest, ShowAndHideWindowsAndUnknownIdsShowNothing)
{
    GadgetDescription show = Gadget(kGadgetClickButton, 1, 0, 0, 400, 400);
    show.ShowWindowId = 2;
    show.HidesWindow = 1;
    GadgetDescription unknown = Gadget(kGadgetClickButton, 2, 800, 0, 400, 400);
    // No window has this id, so pressing the gadget must change nothing and must not fail on a
    // window that is not found.
    unknown.ShowWindowId = 99;
    const GadgetDescription gadgets[] = {show, unknown, kEndGadget};
    const WindowDescription first = Window(1, 0, 0, 2000, 1000, gadgets);
    WindowDescription second = Window(2, 0, 1000, 2000, 800, nullptr);
    second.Visible = 0;
    Build({&first, &second});
    // This gadget has to be tried first, because pressing the other one hides the window that
    // holds them both.
    m_manager->MouseButtonEvent(PixelX(900), PixelY(100), kGuiLeftButton, 1);
    Frames(1);
    m_manager->MouseButtonEvent(PixelX(900), PixelY(100), kGuiLeftButton, 0);
    Frames(1);
    EXPECT_EQ(m_manager->FindWindow(2)->Visible, 0);
    m_manager->MouseButtonEvent(PixelX(100), PixelY(100), kGuiLeftButton, 1);
    Frames(1);
    // The press and one update are enough to swap the windows; no release is sent.
    EXPECT_EQ(m_manager->FindWindow(1)->Visible, 0);
    EXPECT_EQ(m_manager->FindWindow(2)->Visible, 1);
}

TEST_F(GuiManagerTest, TheFrontEndSceneDropsShownWindows)
{
    GadgetDescription a = Gadget(kGadgetClickButton, 1, 0, 0, 10, 10);
    a.ShowWindowId = 2;
    a.Value2 = 5;
    // The copies differ from the first record in one field each, HitX here and Value2 in the next,
    // and either difference is enough to keep the window id.
    GadgetDescription b = a;
    b.HitX = 1;
    GadgetDescription c = a;
    c.Value2 = 0x50000;
    const GadgetDescription gadgets[] = {a, b, c, kEndGadget};
    const WindowDescription window = Window(1, 0, 0, 100, 100, gadgets);
    // The flag has to be set before Build, since the window id is dropped while the gadgets are
    // made and not when they are pressed.
    FrontEnd3DScene = 1;
    Build({&window});
    const CButton* g = m_manager->FindWindow(1)->FirstGadget;
    EXPECT_EQ(g->ShowWindowId, 0);
    EXPECT_EQ(g->Next->ShowWindowId, 2);
    EXPECT_EQ(g->Next->Next->ShowWindowId, 2);
    // With this flag also set, even the first record keeps its window id. The manager is built
    // anew because existing gadgets are not changed by the flag.
    FrontEndDirectMenus = 1;
    Build({&window});
    EXPECT_EQ(m_manager->FindWindow(1)->FirstGadget->ShowWindowId, 2);
}

TEST_F(GuiManagerTest, SoundBanksLoadOnceForTwoManagersAndSoundsStayInTheTable)
{
    const WindowDescription window = Window(1, 0, 0, 100, 100, nullptr);
    Build({&window});
    CGuiManager second;
    second.CreateFromTable(m_table.data(), nullptr);
    // The second build adds no request, so the 26 banks stand for both managers together.
    ASSERT_EQ(sound.banks.size(), 26u);
    EXPECT_EQ(sound.banks.front(), "GLOBAL\\|GUI_BUTTON_TAB_ROOMS");
    EXPECT_EQ(sound.banks.back(), "GLOBAL\\|OPTIONS");
    // Not each row of the sound table has a bank; such a row keeps a handle of zero.
    EXPECT_EQ(GetGadgetSoundTable()[27].BankHandle, 0u);

    // The row played is index + part, and a sample of 0 means that nothing may be heard. Row 36
    // still plays, while 36 + 1 and 30 + 7 both give 37 and 5 - 6 gives -1, which lie outside the
    // table and stay silent.
    struct Case {
        int32_t pressed, index, part, sample;
    } cases[] = {
        {1, 17, 0, 774}, {1, 17, 7, 782}, {1, 17, 4, 778}, {0, 16, 0, 773}, {0, 17, 0, 0},
        {1, 0, 3, 0},    {1, 36, 0, 782}, {1, 36, 1, 0},   {1, 30, 7, 0},  {1, 5, -6, 0},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the count below covers just this one call.
        sound.played.clear();
        m_manager->PlayGadgetSound(c.pressed, c.index, c.part);
        if (c.sample == 0) {
            EXPECT_TRUE(sound.played.empty()) << c.index << "+" << c.part;
        } else {
            ASSERT_EQ(sound.played.size(), 1u) << c.index << "+" << c.part;
            EXPECT_EQ(sound.played[0].sample, c.sample);
        }
    }
}

TEST_F(GuiManagerTest, DeleteGadgetsLeavesNothingDangling)
{
    GadgetDescription input = Gadget(kGadgetTextInput, 1, 0, 0, 400, 100);
    input.Value2 = 20;
    const GadgetDescription gadgets[] = {input, Gadget(kGadgetClickButton, 2, 0, 200, 400, 100), kEndGadget};
    const WindowDescription window = Window(1, 0, 0, 2000, 1000, gadgets);
    Build({&window});
    // The move, the press and the update set the hovered, active and text gadgets, so the manager
    // really holds pointers into the window before it is emptied.
    MoveTo(PixelX(100), PixelY(50));
    m_manager->MouseButtonEvent(PixelX(100), PixelY(50), kGuiLeftButton, 1);
    Frames(1);
    ASSERT_EQ(m_manager->IsTextEntryActive(), 1);
    ASSERT_NE(m_manager->TextGadget, nullptr);
    m_manager->DeleteGadgets();
    EXPECT_EQ(m_manager->FirstWindow(), nullptr);
    EXPECT_EQ(m_manager->ActiveGadget, nullptr);
    EXPECT_EQ(m_manager->TextGadget, nullptr);
    EXPECT_EQ(m_manager->HoveredGadget, nullptr);
    EXPECT_EQ(m_manager->ProcessedWindow, nullptr);
    EXPECT_EQ(m_manager->IsTextEntryActive(), 0);
    EXPECT_EQ(m_manager->FindWindow(1), nullptr);
    // An update and a draw after it touch nothing that is gone.
    EXPECT_EQ(m_manager->Update(this), 0);
    // Drawing with no windows left still answers 1, whereas Update answers 0 because there is no
    // visible window.
    EXPECT_EQ(m_manager->Draw(this), 1);
}

TEST_F(GuiManagerTest, GuiSpritesAreAskedForInOrderAndStopAtTheFirstFailure)
{
    // The engine notes each request in order, so the indices below check the sequence of the
    // loading calls and not just their number.
    gametest::RecordingEngine engine;
    GuiSpriteSet* set = nullptr;
    ASSERT_EQ(LoadGuiSprites(&set, &engine), 1);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(engine.resources.size(), 274u);
    EXPECT_EQ(engine.resources[0].name, "gui\\scroll bars\\v-up_arrow");
    EXPECT_EQ(engine.resources[108].name, "gui\\Filters\\F-Guard");
    EXPECT_EQ(engine.resources[109].name, "gui\\Filters\\F-Black_Knight");
    EXPECT_EQ(engine.resources[82].kind, 3);
    EXPECT_EQ(engine.resources[10].kind, 1);
    EXPECT_EQ(engine.resources[12].kind, 2);
    EXPECT_EQ(engine.resources[0].flags, 0x80000u);
    EXPECT_EQ(engine.resources.back().name, "gui\\tabs\\messages\\mt-allymsg-02");
    EXPECT_EQ(set->Entries[82].Kind, 3);
    EXPECT_NE(set->Entries[108].Handle, 0u);
    // This entry has no handle although the load succeeded, so a zero handle by itself is not a
    // sign of failure.
    EXPECT_EQ(set->Entries[116].Handle, 0u);
    FreeGuiSprites(set);

    gametest::RecordingEngine failing;
    failing.failResource = "gui\\Filters\\F-Guard";
    set = nullptr;
    EXPECT_EQ(LoadGuiSprites(&set, &failing), 0);
    ASSERT_NE(set, nullptr);
    // Requests 0 to 108 were made, the failing one included, and none after it.
    EXPECT_EQ(failing.resources.size(), 109u);
    EXPECT_NE(set->Entries[107].Handle, 0u);
    EXPECT_EQ(set->Entries[109].Handle, 0u);
    EXPECT_EQ(set->Entries[108].Handle, 0u);
    // A failed load still hands back a set with the entries loaded so far, and the caller has to
    // free it just like a complete one.
    FreeGuiSprites(set);
}

// ---- text entry -------------------------------------------------------------------------

class GuiEntryTest : public GuiManagerTest {
protected:
    // The language folder is made once for the whole suite and shared through the static members.
    // A failure is only noted here, and SetUp reports it in each test with its reason.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<fixtures::TempDir>();
        s_made = tools::MakeEnglishLanguageFolder(std::filesystem::path(s_dir->Path()) / "English",
                                                  tools::kDefaultFontFolder, &s_why) == 0;
    }
    static void TearDownTestSuite() { s_dir.reset(); }
    // The name must match the folder made above, since it selects the language inside the text
    // folder.
    static const char* English() { return "English"; }
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so the display exists for as long as
        // the text system is open.
        GuiManagerTest::SetUp();
        ASSERT_TRUE(s_made) << s_why;
        SetTextFolder(s_dir->Path().c_str());
        SetTextLanguageNameSource(English);
        ASSERT_EQ(OpenTextSystem(), 1);
    }
    // GoogleTest also runs this after a failed SetUp, so the calls here have to cope with a text
    // system that was never opened.
    void TearDown() override
    {
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
        GuiManagerTest::TearDown();
    }
    // Builds a window with a text input on top and a click button below it. The records are kept
    // in members so that they outlive the call, and the returned input is valid only until the
    // next Build.
    CTextInput* BuildInput(int32_t options, int32_t limit)
    {
        GadgetDescription input = Gadget(kGadgetTextInput, 1, 0, 0, 800, 100);
        input.Options = options;
        input.Value2 = limit;
        m_gadgets = {input, Gadget(kGadgetClickButton, 2, 0, 400, 400, 100), kEndGadget};
        m_window = Window(1, 0, 0, 2000, 1000, m_gadgets.data());
        Build({&m_window});
        return static_cast<CTextInput*>(m_manager->FindWindow(1)->FirstGadget);
    }
    // Clicks inside the input at (100, 50), with an update after the press and another after the
    // release, so that the entry is running and the button is up again when characters follow.
    void StartEntry()
    {
        Button(PixelX(100), PixelY(50), 0, true);
        Frames(1);
        Button(PixelX(100), PixelY(50), 0, false);
        Frames(1);
    }
    std::vector<GadgetDescription> m_gadgets;
    WindowDescription m_window;
    static inline std::unique_ptr<fixtures::TempDir> s_dir;
    static inline bool s_made = false;
    static inline std::string s_why;
};

TEST_F(GuiEntryTest, TypedTextIsCommittedWithEnterAndSwallowsClicks)
{
    CTextInput* input = BuildInput(0, 20);
    input->SetText(u"old");
    StartEntry();
    ASSERT_EQ(m_manager->IsTextEntryActive(), 1);
    EXPECT_EQ(std::u16string(m_manager->EditBuffer), u"old");
    // The backspace takes the "d" off "old", then "x:" is added. The colon is accepted because
    // this entry is not modal.
    Type(u"\bx:");
    EXPECT_EQ(std::u16string(m_manager->EditBuffer), u"olx:");
    // Clicks go to the captured entry and are taken from the world.
    EXPECT_EQ(m_manager->MouseButtonEvent(630, 470, kGuiLeftButton, 1), 1);
    m_manager->MouseButtonEvent(630, 470, kGuiLeftButton, 0);
    Frames(1);
    Type(u"\r");
    Frames(1);
    EXPECT_EQ(m_manager->IsTextEntryActive(), 0);
    EXPECT_EQ(std::u16string(input->GetText()), u"olx:");
    // The callback runs once, for the commit and not for the click that began the entry. Its
    // second argument is Value2, the length limit of 20.
    EXPECT_EQ(GuiCalls(), (std::vector<std::string>{"left:0,20"}));
    EXPECT_EQ(m_manager->ActiveGadget, nullptr);
}

TEST_F(GuiEntryTest, ModalEntriesRefuseFileNameCharactersUnlessAllowed)
{
    BuildInput(kTextInputModal, 20);
    StartEntry();
    ASSERT_EQ(m_manager->ModalTextEntry, 1);
    // Of the eleven characters the nine that file names may not contain are dropped, and only "a"
    // and "b" reach the buffer.
    Type(u":a\"*/<>?\\|b");
    EXPECT_EQ(std::u16string(m_manager->EditBuffer), u"ab");
    // The permission applies to characters typed from now on and lasts only for this entry; it
    // reads 0 again after the escape.
    m_manager->AllowAnyCharacter = 1;
    Type(u":");
    EXPECT_EQ(std::u16string(m_manager->EditBuffer), u"ab:");
    // Escape ends it and keeps the gadget's text.
    Type(u"\x1b");
    EXPECT_EQ(m_manager->IsTextEntryActive(), 0);
    EXPECT_EQ(m_manager->AllowAnyCharacter, 0);
}

TEST_F(GuiEntryTest, RestoreIfEmptyKeepsTheOldTextOnAnEmptyEnter)
{
    CTextInput* input = BuildInput(kTextInputRestoreIfEmpty, 20);
    input->SetText(u"kept");
    StartEntry();
    // With this option the edit buffer starts empty instead of holding the old text, so Enter at
    // once is an empty commit.
    EXPECT_EQ(m_manager->EditLength, 0);
    Type(u"\r");
    EXPECT_EQ(std::u16string(input->GetText()), u"kept");
    StartEntry();
    // The escape throws "zz" away, so the text survives a cancelled entry as well as an empty one.
    Type(u"zz\x1b");
    EXPECT_EQ(std::u16string(input->GetText()), u"kept");
}

TEST_F(GuiEntryTest, LengthLimitsStopTheBufferAndLongTextsKeep127Characters)
{
    BuildInput(0, 5);
    StartEntry();
    Type(u"abcdefg");
    // The limit counts the closing zero, so 5 leaves room for four characters and the rest are
    // ignored.
    EXPECT_EQ(std::u16string(m_manager->EditBuffer), u"abcd");

    CTextInput* input = BuildInput(0, 400);
    // A limit of 400 is cut to the buffer's 128 places, which hold 127 characters and the closing
    // zero.
    EXPECT_EQ(input->LengthLimit, 128);
    const std::u16string longText(300, u'q');
    input->SetText(longText.c_str());
    EXPECT_EQ(std::u16string(input->GetText()).size(), 127u);
    m_manager->SetText(longText.c_str());
    EXPECT_EQ(m_manager->EditLength, 127);
    EXPECT_EQ(m_manager->EditBuffer[127], 0);
    StartEntry();
    // The buffer is already full with the gadget's 127 characters, so further typing is dropped
    // and the length stays the same.
    Type(u"rrr");
    EXPECT_EQ(m_manager->EditLength, 127);

    // The default limit: 16, or 11 for language 17.
    EXPECT_EQ(BuildInput(0, -1)->LengthLimit, 16);
}

TEST_F(GuiEntryTest, AnOwnerEndsAnEntryWithoutCommittingIt)
{
    CTextInput* input = BuildInput(kTextInputModal, 20);
    input->SetText(u"before");
    GuiCalls().clear();
    StartEntry();
    ASSERT_EQ(m_manager->IsTextEntryActive(), 1);
    m_manager->AllowAnyCharacter = 1;
    Type(u"typed");
    m_manager->EndEntry();
    EXPECT_EQ(m_manager->IsTextEntryActive(), 0);
    EXPECT_EQ(m_manager->ModalTextEntry, 0);
    EXPECT_EQ(m_manager->AllowAnyCharacter, 0);
    // Without this mark the input takes nothing from the buffer, which is how ending an entry
    // differs from Enter.
    EXPECT_EQ(m_manager->TextCommitted, 0);
    // The input lets the capture go at the next update, keeps its text and
    // calls nothing; characters no longer reach the buffer.
    Frames(1);
    EXPECT_EQ(m_manager->ActiveGadget, nullptr);
    EXPECT_EQ(input->Editing, 0);
    EXPECT_EQ(std::u16string(input->GetText()), u"before");
    EXPECT_TRUE(GuiCalls().empty());
    Type(u"x");
    // Ending the entry does not empty the buffer: it still holds the old text with the typed one
    // behind it, and the "x" is missing.
    EXPECT_EQ(std::u16string(m_manager->EditBuffer), u"beforetyped");
    // A number entry ends the same way.
    m_manager->NumberEntryActive = 1;
    m_manager->EndEntry();
    EXPECT_EQ(m_manager->IsTextEntryActive(), 0);
}

TEST_F(GuiEntryTest, AnEntryWithoutATextGadgetEndsWithEnterAndIgnoresCharacters)
{
    BuildInput(0, 20);
    // The entry is switched on by hand, without a click on the input, so the manager has no text
    // gadget to pass characters to.
    m_manager->TextEntryActive = 1;
    m_manager->KeyInput(u'a', nullptr);
    EXPECT_EQ(m_manager->EditLength, 0);
    // 13 is the carriage return. It ends the entry and marks it as committed even though there is
    // no gadget to take the text.
    m_manager->KeyInput(13, nullptr);
    EXPECT_EQ(m_manager->IsTextEntryActive(), 0);
    EXPECT_EQ(m_manager->TextCommitted, 1);
}

} // namespace
