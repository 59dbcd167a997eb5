// The in-game window table: its descriptions against a golden file written
// from the table's own layout (not from the code), the table lint, the
// built GUI's windows and repeated cells, the minimap buttons' anchored
// rectangles, and the options pages' navigation by synthetic clicks.
#include "InGameTableTestSupport.h"
#include "../gui/GuiTestSupport.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include "fixtures/BuildPaths.h"
#include "game/gui/Gadget.h"
#include "game/gui/GuiTableLint.h"

using namespace ingametabletest;

namespace {

// The golden and lint tests read the in-game table directly, while the fixture tests build windows
// from a table and inspect or click them. BuildCopy sets the shared cell count and empties the
// shared press list before it creates a manager from the fixture's own copy of the table. What
// those tests check therefore depends on the last BuildCopy call. Clicks are sent as button
// changes, each followed by an Update of the manager, and are judged by the visible windows and
// the recorded presses.
std::vector<std::string> InGameTableReadGolden()
{
    std::vector<std::string> lines;
    std::ifstream file(fixtures::SourcePath("tests/game/pc/InGameTableGolden/in_game_table.txt"));
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

TEST(InGameWindowTable, DescriptionsEqualTheGoldenFile)
{
    const std::vector<std::string> golden = InGameTableReadGolden();
    const std::vector<std::string> dump = DumpTable(GetInGameWindowTable());
    // A file that can't be opened gives an empty vector, not an error, so the test stops here with
    // a clear cause.
    ASSERT_FALSE(golden.empty());
    // Only the common length is compared. The first difference ends the test, since one inserted
    // line would shift every line after it.
    for (size_t i = 0; i < std::min(golden.size(), dump.size()); ++i)
        ASSERT_EQ(dump[i], golden[i]) << "line " << i + 1;
    // Catches extra or missing lines at the end, which the loop above doesn't reach.
    EXPECT_EQ(dump.size(), golden.size());
}

TEST(InGameWindowTable, IsRegisteredAndPassesTheLint)
{
    EXPECT_EQ(GetInGameWindowTable(), InGameWindowTable);
    int32_t found = 0;
    for (const RegisteredWindowTable& entry : GetRegisteredWindowTables())
        if (entry.table == InGameWindowTable)
            ++found;
    // A missing registration would give 0 and a double one 2.
    EXPECT_EQ(found, 1);
    const std::vector<std::string> faults = LintWindowTable(InGameWindowTable);
    // The message is evaluated only when the expectation fails, so front() isn't called on an
    // empty vector.
    EXPECT_TRUE(faults.empty()) << faults.front();
}

// Walks the window's gadget chain. A null window counts as 0, so a missing window shows up as a
// mismatch wherever a positive count is expected.
int32_t InGameTableGadgetCount(const CWindow* window)
{
    int32_t n = 0;
    for (const CButton* g = window ? window->FirstGadget : nullptr; g; g = g->Next)
        ++n;
    return n;
}

class InGameTableBuiltTest : public guitest::GuiDisplayFixture {
protected:
    // The ASSERT leaves only this helper when creation fails: Target() is then not updated and the
    // calling test carries on.
    void BuildCopy(int32_t count)
    {
        // Must be set before CreateFromTable, because the repeated cells are made while the
        // windows are built.
        InGameTableCount() = count;
        InGameTablePresses().clear();
        m_manager = std::make_unique<CGuiManager>();
        ASSERT_EQ(m_manager->CreateFromTable(m_copy.Table(), nullptr), 1);
        Target() = m_manager.get();
    }
    void TearDown() override
    {
        // Null in a test that builds its own manager. After the minimap test this is a second
        // DeleteGadgets on the same manager.
        if (m_manager)
            m_manager->DeleteGadgets();
        guitest::GuiDisplayFixture::TearDown();
    }

    InGameTableCopy m_copy;
    // Declared after m_copy, so it is destroyed before the table copy it was built from.
    std::unique_ptr<CGuiManager> m_manager;
};

TEST_F(InGameTableBuiltTest, FiftyTwoWindowsWithTheDeclaredCounts)
{
    CGuiManager manager;
    ASSERT_EQ(manager.CreateFromTable(InGameWindowTable, nullptr), 1);
    int32_t windows = 0;
    for (const CWindow* w = manager.FirstWindow(); w; w = w->Next)
        ++windows;
    EXPECT_EQ(windows, 52);
    const CWindow* four = manager.FindWindow(4);
    ASSERT_NE(four, nullptr);
    QvRect rect;
    four->GetRect(rect);
    EXPECT_EQ(rect.right - rect.left, 0);
    EXPECT_EQ(rect.bottom - rect.top, 0);
    EXPECT_EQ(four->FirstGadget, nullptr);
    // With no interface as the owner CountPanelItems answers 0: each
    // repeating page keeps its description's gadgets.
    const std::pair<int32_t, int32_t> kept[] = {{1, 3}, {2, 3}, {3, 3}, {7, 1}, {8, 1}, {17, 1}, {42, 30}, {39, 18}};
    for (const auto& [id, gadgets] : kept)
        EXPECT_EQ(InGameTableGadgetCount(manager.FindWindow(id)), gadgets) << "window " << id;
    EXPECT_EQ(manager.FindWindow(19), nullptr);
    // This manager is local to the test, so TearDown doesn't clear it.
    manager.DeleteGadgets();
}

// The number of cells is the area divided by 16384, rounded down: 732 * 468 = 342576 gives 20, and
// pages 1 to 3 add their 2 fixed gadgets to make 22.
TEST_F(InGameTableBuiltTest, RepeatingPagesFillTheirAreaAndNoMore)
{
    // 30 is more than the largest page holds (27), so the area sets the limit and not the count.
    BuildCopy(30);
    struct Case {
        int32_t id, gadgets, fixed;
    };
    // 732 x 468 holds 20 cells of 16384 square units, 980 x 432 holds 25,
    // 980 x 468 holds 27.
    const Case cases[] = {{1, 22, 2}, {2, 22, 2}, {3, 22, 2}, {7, 25, 0}, {8, 27, 0}, {12, 27, 0}, {17, 27, 0}};
    for (const Case& c : cases) {
        const CWindow* window = m_manager->FindWindow(c.id);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(InGameTableGadgetCount(window), c.gadgets) << "window " << c.id;
        int32_t index = 0;
        // Param1 numbers the cells in chain order, from 1 on pages 1 to 3 and from 2 on the
        // others. Window 1 runs from 1 to 20 after its fixed gadgets, window 7 from 2 to 26.
        int32_t expected = c.id == 1 || c.id == 2 || c.id == 3 ? 1 : 2;
        for (const CButton* g = window->FirstGadget; g; g = g->Next, ++index) {
            if (index >= c.fixed) {
                EXPECT_EQ(g->Param1, expected++) << "window " << c.id << " gadget " << index;
            }
        }
    }
    EXPECT_EQ(InGameTableGadgetCount(m_manager->FindWindow(4)), 0);
}

TEST_F(InGameTableBuiltTest, FindWindowFindsEveryIdTheOwnersUse)
{
    BuildCopy(0);
    std::vector<int32_t> ids;
    // The ranges leave out 19, 36, 37 and 51; the table has no window 19.
    for (int32_t id = 1; id <= 18; ++id)
        ids.push_back(id);
    for (int32_t id = 20; id <= 35; ++id)
        ids.push_back(id);
    for (int32_t id = 38; id <= 50; ++id)
        ids.push_back(id);
    ids.push_back(52);
    for (int32_t id : ids) {
        const CWindow* window = m_manager->FindWindow(id);
        ASSERT_NE(window, nullptr) << id;
        EXPECT_EQ(window->Id, id);
    }
}

// The minimap window's sell (right), zoom (right and bottom) and options
// (bottom) buttons, screen and hit rectangles in pixels, at two screen sizes
// and before and after the window is moved and resized: the anchored edges
// follow the window's corner.
TEST_F(InGameTableBuiltTest, MinimapButtonsKeepTheirCorner)
{
    struct Case {
        int32_t width, height;
        bool moved;
        int32_t gadget;
        QvRect screen, hit;
    };
    // At 640 x 480 the move shifts gadget 1 by +60, -115 (right and top edges), gadget 2 by +60,
    // -55 (right and bottom) and gadget 3 by +25, -55 (left and bottom). At 1024 x 768 each shift
    // is 1.6 times as large.
    const Case cases[] = {
        {640, 480, false, 1, {85, 365, 115, 395}, {97, 365, 129, 385}},
        {640, 480, false, 2, {84, 444, 116, 476}, {96, 456, 128, 488}},
        {640, 480, false, 3, {5, 443, 37, 475}, {5, 455, 25, 487}},
        {640, 480, true, 1, {145, 250, 175, 280}, {157, 250, 189, 270}},
        {640, 480, true, 2, {144, 389, 176, 421}, {156, 401, 188, 433}},
        {640, 480, true, 3, {30, 388, 62, 420}, {30, 400, 50, 432}},
        {1024, 768, false, 1, {136, 584, 184, 632}, {155, 584, 206, 616}},
        {1024, 768, false, 2, {134, 710, 185, 761}, {153, 729, 204, 780}},
        {1024, 768, false, 3, {8, 708, 59, 760}, {8, 728, 40, 779}},
        {1024, 768, true, 1, {232, 400, 280, 448}, {251, 400, 302, 432}},
        {1024, 768, true, 2, {230, 622, 281, 673}, {249, 641, 300, 692}},
        {1024, 768, true, 3, {48, 620, 99, 672}, {48, 640, 80, 691}},
    };
    for (const Case& c : cases) {
        // The mode is set before the build, so each case gets a new manager at its own screen
        // size.
        ASSERT_EQ(GetDisplay().SetScreenMode({c.width, c.height, 32, 0, 0, 0}), 1);
        BuildCopy(0);
        m_manager->Update(nullptr);
        CWindow* minimap = m_manager->FindWindow(20);
        ASSERT_NE(minimap, nullptr);
        if (c.moved) {
            // Window fields are in virtual units: X 120 is pixel 30 at width 640 and 48 at 1024.
            // No Update follows, so the rectangles must come from the fields as they stand when
            // asked for.
            minimap->X = 120;
            minimap->Y = 1000;
            minimap->Width = 600;
            minimap->Height = 700;
        }
        CButton* gadget = minimap->FirstGadget;
        // The gadget number counts from 0, so 1 is the second in the chain. A chain that is too
        // short ends in null and fails the check below.
        for (int32_t i = 0; i < c.gadget && gadget; ++i)
            gadget = gadget->Next;
        ASSERT_NE(gadget, nullptr);
        QvRect screen, hit, hitScreen;
        gadget->GetScreenRect(screen);
        gadget->GetHitRect(hit);
        // GetHitRect answers in virtual units, unlike GetScreenRect, so its result is converted
        // before the comparison in pixels.
        m_manager->VirtualToScreenRect(hitScreen, hit);
        const std::string what = std::to_string(c.width) + (c.moved ? " moved" : "") + " gadget " +
                                 std::to_string(c.gadget);
        EXPECT_EQ((std::vector<int32_t>{screen.left, screen.top, screen.right, screen.bottom}),
                  (std::vector<int32_t>{c.screen.left, c.screen.top, c.screen.right, c.screen.bottom}))
            << what;
        EXPECT_EQ((std::vector<int32_t>{hitScreen.left, hitScreen.top, hitScreen.right, hitScreen.bottom}),
                  (std::vector<int32_t>{c.hit.left, c.hit.top, c.hit.right, c.hit.bottom}))
            << what;
        // Done before the next BuildCopy replaces this manager.
        m_manager->DeleteGadgets();
    }
}

// Which of the options pages 22-35 are visible.
std::vector<int32_t> InGameTableVisiblePages(const CGuiManager& manager)
{
    std::vector<int32_t> pages;
    // Each id from 22 to 35 must exist, as the result isn't checked for null. Page 28 is included
    // although the walk never visits it.
    for (int32_t id = 22; id <= 35; ++id)
        if (manager.FindWindow(id)->Visible)
            pages.push_back(id);
    return pages;
}

// From page 22 every line that names a page is clicked, on every page it
// leads to: the target shows and the page hides, so exactly one page is
// visible after each press; the "back" lines reach ToggleOptionsMenu. The
// clicks go through the display's input, the descriptions decide the rest.
TEST_F(InGameTableBuiltTest, OptionsPagesShowOnePageAtATime)
{
    BuildCopy(0);
    std::vector<int32_t> toVisit = {22};
    std::vector<int32_t> visited;
    int32_t navigations = 0;
    int32_t backs = 0;
    while (!toVisit.empty()) {
        const int32_t page = toVisit.back();
        toVisit.pop_back();
        // A page is pushed once for every line that leads to it, so repeats are dropped here;
        // without this, pages that link to each other would loop forever.
        if (std::find(visited.begin(), visited.end(), page) != visited.end())
            continue;
        visited.push_back(page);
        int32_t index = 0;
        for (CButton* line = m_manager->FindWindow(page)->FirstGadget; line; line = line->Next, ++index) {
            const bool back = line->OnLeftPress == &InGameTableToggleOptions;
            if (line->ShowWindowId == 0 && !back)
                continue;
            // The previous click may have hidden this page, so the starting state is restored
            // before each line.
            for (int32_t id = 22; id <= 35; ++id)
                m_manager->FindWindow(id)->Visible = id == page ? 1 : 0;
            InGameTablePresses().clear();
            QvRect hit;
            line->GetHitRect(hit);
            const int32_t x = guitest::PixelX((hit.left + hit.right) / 2);
            // Aims at most 36 units below the top: a rectangle from 100 to 300 is clicked at 136,
            // not at its middle, 200.
            const int32_t y = guitest::PixelY((hit.top + std::min(hit.bottom, hit.top + 72)) / 2);
            // Press and release each get their own Update, so the manager handles them as two
            // separate changes.
            Button(x, y, 0, true);
            m_manager->Update(nullptr);
            Button(x, y, 0, false);
            m_manager->Update(nullptr);
            const std::string what = "page " + std::to_string(page) + " line " + std::to_string(index);
            if (back) {
                ++backs;
                EXPECT_EQ(InGameTablePresses().size(), 1u) << what;
            }
            // Not an else: a line can both call the back handler and name a page, and then both
            // checks apply.
            if (line->ShowWindowId != 0) {
                ++navigations;
                EXPECT_EQ(InGameTableVisiblePages(*m_manager), (std::vector<int32_t>{line->ShowWindowId})) << what;
                toVisit.push_back(line->ShowWindowId);
            }
        }
    }
    // The stack visits pages in an order that depends on the table's links, so they are sorted
    // before comparing.
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (std::vector<int32_t>{22, 23, 24, 25, 26, 27, 29, 30, 31, 32, 33, 34, 35}));
    // Counts clicked lines, not distinct pages, so several lines may lead to the same page.
    EXPECT_EQ(navigations, 28);
    EXPECT_EQ(backs, 13);
}

} // namespace
