// The front end's window table: its 32 windows in their order with the end
// record, their geometry and backgrounds, the lint's verdict, and the menu
// buttons' handler words.
#include "frontend/FrontEndNavigation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frontend/FrontEndLabels.h"
#include "game/gui/GuiTableLint.h"

namespace {

// Finds a gadget by walking the static table itself, so no GUI has to be built. Both levels end in
// a record of -1, and a window with no gadget list is passed over. The answer is null when the
// pair is absent, so callers must check it before reading fields.
const GadgetDescription* FindTableGadget(int32_t window, int32_t key)
{
    for (WindowTable table = GetFrontEndWindowTable(); (*table)->Id != -1; ++table) {
        if ((*table)->Id != window)
            continue;
        for (const GadgetDescription* g = (*table)->Gadgets; g && g->KeyId != -1; ++g)
            if (g->KeyId == key)
                return g;
    }
    return nullptr;
}

TEST(FrontEndWindowTable, HoldsTheThirtyTwoWindowsInOrderAndPassesTheLint)
{
    // The ids are not in ascending order (34 stands before 33, and 27 follows 42), and position
    // matters: backgrounds is read by the same index. Window 38, at index 22, therefore expects
    // background 4. Inserting a window means inserting into both lists at the same place.
    const std::vector<int32_t> order = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 15, 16, 17, 18, 26,
                                        30, 32, 34, 33, 35, 37, 38, 39, 40, 42, 27, 45, 44, 47, 46, 48};
    const std::vector<uint16_t> backgrounds = {1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                               2, 2, 2, 2, 2, 3, 4, 0, 2, 2, 2, 2, 0, 0, 2, 4};
    WindowTable table = GetFrontEndWindowTable();
    std::vector<int32_t> ids;
    for (int32_t i = 0; table[i]->Id != -1 && i < 64; ++i) {
        const WindowDescription& window = *table[i];
        ids.push_back(window.Id);
        EXPECT_EQ(window.Visible, 0) << window.Id;
        // Window 47 is the one exception to the full 2560 x 1920 area. It still ends inside it, at
        // 1000 + 680 = 1680.
        if (window.Id == 47) {
            EXPECT_EQ(window.X, 0);
            EXPECT_EQ(window.Y, 1000);
            EXPECT_EQ(window.Width, 400);
            EXPECT_EQ(window.Height, 680);
        } else {
            EXPECT_EQ(window.X, 0);
            EXPECT_EQ(window.Y, 0);
            EXPECT_EQ(window.Width, 2560) << window.Id;
            EXPECT_EQ(window.Height, 1920) << window.Id;
        }
        // Keeps a table that has grown from reading past the list; the comparison of ids below
        // then reports the extra window.
        if (i < int32_t(backgrounds.size())) {
            EXPECT_EQ(window.Extra2, backgrounds[size_t(i)]) << window.Id;
        }
        // Checks both directions: windows 10, 11 and 39 must have the callback and the others must
        // not.
        EXPECT_EQ(window.OnCount != nullptr, window.Id == 10 || window.Id == 11 || window.Id == 39) << window.Id;
    }
    EXPECT_EQ(ids, order);
    EXPECT_TRUE(LintWindowTable(table).empty());
    bool registered = false;
    // Matches by address, so a registered copy with equal contents would not count.
    for (const RegisteredWindowTable& entry : GetRegisteredWindowTables())
        registered = registered || entry.table == table;
    EXPECT_TRUE(registered);
}

TEST(FrontEndWindowTable, MenuButtonsCarryTheirHandlersAndHoverWords)
{
    // Both values pack two 16-bit halves. The low half of value1 is the button's own window: 4 |
    // (15 << 16) is 983044, window 4 with 15 above it. The index recurs in value2, in the high
    // half for FrontEndNavigate and in the low half for FrontEndSwapWindows.
    struct Case {
        int32_t window, key;
        GadgetPressCallback press;
        int32_t value1, value2, label, index, x, y;
    };
    const Case cases[] = {
        {1, 2, FrontEndNavigate, 1, 2 | (0 << 16), 72, 0, 628, 672},
        {1, 3, FrontEndNavigate, 1, 5 | (1 << 16), 94, 1, 628, 932},
        {1, 5, FrontEndNavigate, 1, 8 | (2 << 16), 28, 2, 628, 1192},
        {2, 6, FrontEndNavigate, 2, 1 | (0 << 16), 140, 0, 616, 408},
        {2, 567, FrontEndNavigate, 2, 13 | (1 << 16), 2059, 1, 616, 588},
        {2, 8, FrontEndNavigate, 2, 10 | (2 << 16), 141, 2, 616, 852},
        {2, 7, FrontEndNavigate, 2, 7 | (3 << 16), 145, 3, 616, 1032},
        {4, 110, FrontEndSwapWindows, 4 | (15 << 16), 0 | (29 << 16), 96, 0, 608, 416},
        {4, 111, FrontEndSwapWindows, 4 | (16 << 16), 1 | (26 << 16), 95, 1, 608, 596},
        {4, 112, FrontEndSwapWindows, 4 | (17 << 16), 2 | (58 << 16), 98, 2, 608, 776},
        {6, 19, FrontEndSwapWindows, 6 | (18 << 16), 0 | (61 << 16), 2802, 0, 616, 428},
        {6, 23, FrontEndSwapWindows, 6, 3 | (99 << 16), 372, 3, 616, 1040},
    };
    for (const Case& c : cases) {
        const GadgetDescription* g = FindTableGadget(c.window, c.key);
        ASSERT_NE(g, nullptr) << c.window << "/" << c.key;
        EXPECT_EQ(g->OnLeftPress, c.press) << c.key;
        EXPECT_EQ(g->Value1, c.value1) << c.key;
        EXPECT_EQ(g->Value2, c.value2) << c.key;
        EXPECT_EQ(g->Arg2, c.label) << c.key;
        EXPECT_EQ(g->Arg3, c.index) << c.key;
        // The slot in the upper half of Options and the index in Arg3 together select a label in
        // the front end's art: window 1, key 3 uses slot 4, label 1.
        EXPECT_EQ(g->Options >> 16, GetWindowHoverSlot(c.window)) << c.key;
        EXPECT_EQ(g->X, c.x);
        EXPECT_EQ(g->Y, c.y);
        EXPECT_EQ(g->Width, 1304);
        EXPECT_EQ(g->Height, 172);
        EXPECT_EQ(g->OnDraw, DrawMenuButton);
    }
    // Window 2's back button: shows 1 and hides 2 by its fields; its
    // command id matches no command.
    const GadgetDescription* back = FindTableGadget(2, 9);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ShowWindowId, 1);
    EXPECT_NE(back->HidesWindow, 0);
    // 262144 is 4 << 16: the low half is 0 and the high half is 4, the next index after this
    // window's four buttons, 0 to 3.
    EXPECT_EQ(back->Value2, 262144);
    EXPECT_EQ(back->X, 2336);
    EXPECT_EQ(back->Y, 1688);
}

TEST(FrontEndWindowTable, HoverSlotsByWindow)
{
    // Pairs of window id and slot. Windows 10 and 11 cross over, to slots 11 and 10. The nonzero
    // slots listed all differ, while windows 3 and 44 answer 0.
    const int32_t slots[][2] = {{1, 4},  {2, 5},  {4, 6},  {6, 7},   {9, 9},  {10, 11}, {11, 10},
                                {16, 1}, {17, 2}, {32, 3}, {38, 13}, {39, 12}, {3, 0},  {44, 0}};
    for (const auto& s : slots)
        EXPECT_EQ(GetWindowHoverSlot(s[0]), s[1]) << s[0];
}

} // namespace
