// The control panel on a small fixture world whose type tables and local
// player the test shapes, with the in-game window table built on a headless
// 640 x 480 display: what each page lists, cell numbering and scrolling,
// tabs and pinning, the panel's placement and page and grid layout, and the
// presses that choose tools and queue commands on the game manager's ring.
#include "ControlPanelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "library/KeyTable.h"

namespace {

using cptest::ControlPanelTest;

// Calls one of the FindXTypeAtPanelIndex members through a pointer for the indexes 1 to upTo and
// notes the type found, or 0 for a miss. Panel indexes start at 1, so asking for one more than is
// listed shows the end of the list as a trailing 0, and an upTo of 0 gives an empty vector.
std::vector<int32_t> Listed(CDefaultPlayerInterface& face, int32_t (CDefaultPlayerInterface::*find)(int32_t, uint8_t&),
                            int32_t upTo)
{
    std::vector<int32_t> out;
    for (int32_t index = 1; index <= upTo; ++index) {
        uint8_t type = 0;
        out.push_back((face.*find)(index, type) ? type : 0);
    }
    return out;
}

// ---- Listing ----------------------------------------------------------------------------------

TEST_F(ControlPanelTest, EachPageListsInPanelOrderByAvailability)
{
    FillTypes();
    // Rooms: 2 researchable, 7 not available, 3 only when owned, 9 lacks the
    // listed bit, 4 carries a code no level should hold.
    world.player.SetRoomAvailability(2, 2);
    world.player.SetRoomAvailability(7, 1);
    world.player.SetRoomAvailability(3, 4);
    world.player.SetRoomAvailability(4, 7);
    // Of the four codes set above only 2 lists its room at this point: 1 is not available, 4 waits
    // for an owned room and 7 is no listing code.
    EXPECT_EQ(face->CountListedRooms(), 1);
    EXPECT_EQ(Listed(*face, &CDefaultPlayerInterface::FindRoomTypeAtPanelIndex, 3), (std::vector<int32_t>{2, 0, 0}));
    // Owning a room of type 3 is enough to list it under code 4. Together with type 4, now on code
    // 3, the count goes from 1 to 3.
    OwnRoom(3, 10, 10);
    world.player.SetRoomAvailability(4, 3);
    EXPECT_EQ(face->CountListedRooms(), 3);
    EXPECT_EQ(Listed(*face, &CDefaultPlayerInterface::FindRoomTypeAtPanelIndex, 4),
              (std::vector<int32_t>{2, 3, 4, 0}));
    // Spells 5 and 14 are never listed; code 4 is listed (inactive).
    world.player.SetUmbrexSpellAvailability(8, 4);
    world.player.SetUmbrexSpellAvailability(6, 1);
    // Code 4 lists spell 8 without anything being owned, unlike code 4 for a room, while code 1
    // keeps spell 6 out.
    EXPECT_EQ(face->CountListedSpells(), 2);
    EXPECT_EQ(Listed(*face, &CDefaultPlayerInterface::FindSpellTypeAtPanelIndex, 3), (std::vector<int32_t>{1, 8, 0}));
    // Doors in door order; the 0x2000 trap neither listed nor counted.
    EXPECT_EQ(Listed(*face, &CDefaultPlayerInterface::FindDoorTypeAtPanelIndex, 3), (std::vector<int32_t>{1, 3, 0}));
    EXPECT_EQ(Listed(*face, &CDefaultPlayerInterface::FindTrapTypeAtPanelIndex, 3), (std::vector<int32_t>{2, 4, 0}));
    EXPECT_EQ(face->CountListedTraps(), 2);
    EXPECT_EQ(Listed(*face, &CDefaultPlayerInterface::FindTrapTypeAtPanelIndex, 0), std::vector<int32_t>{});
    // Starts at a value no search here returns, to show that a miss writes 0 and does not leave
    // the old type behind.
    uint8_t type = 99;
    EXPECT_EQ(face->FindTrapTypeAtPanelIndex(-1, type), 0);
    EXPECT_EQ(type, 0);
}

TEST_F(ControlPanelTest, CountCallbackModesAndTheWorkshopSplit)
{
    FillTypes();
    GlobalVariables globals;
    // Raises the cell count of the spells page but not its listing: 5 + 0 + 3 = 8 cells for 3
    // listed spells, as no special exists yet.
    globals.GeneratedSpecialsLimit = 3;
    GlobalVariables* before = GetGlobalVariables();
    // The program now points at a local variable, so the former pointer has to be put back before
    // this test returns.
    SetGlobalVariables(&globals);
    BuildGui();
    struct Case {
        int32_t window;
        int32_t cells;
        int32_t listed;
    };
    // The middle argument of CountPanelItems picks the answer: 0 asks for the cells to provide, 1
    // for the items listed now. Windows 5, 18 and 21 answer 0 to both.
    const Case cases[] = {{1, 5, 4}, {2, 5 + 0 + 3, 3}, {3, 5, 4}, {5, 0, 0}, {18, 0, 0}, {21, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        EXPECT_EQ(CountPanelItems(Window(c.window), 0, face.get()), c.cells);
        EXPECT_EQ(CountPanelItems(Window(c.window), 1, face.get()), c.listed);
    }
    // Counting also leaves its results in the interface. The 4 listed on the workshop page are
    // split here into 2 doors and 2 traps, and doors come first when a cell is pressed.
    EXPECT_EQ(face->DoorsListed, 1 + 1);
    EXPECT_EQ(face->TrapsListed, 2);
    EXPECT_EQ(face->RoomsListed, 4);
    SetGlobalVariables(before);
}

TEST_F(ControlPanelTest, SpecialsFollowTheSpellsFromRoomsOfType6)
{
    FillTypes();
    world.AddObjectType(120);
    // This flag is what sets type 120 apart from type 40, which is added without it.
    world.objectTypes[120].Flags = 4;
    world.AddObjectType(40);
    CRoom& other = OwnRoom(2, 5, 5);
    CRoom& temple = OwnRoom(6, 8, 8);
    // Puts a new object at the head of the room's list: its link takes the old head before the
    // room's head is replaced, or the rest of the list would be lost. The vector holds pointers,
    // so objects stay where they are when it grows.
    auto place = [&](CRoom& room, uint8_t type) {
        auto object = std::make_unique<CObject>();
        object->Type = kThingObject;
        object->TypeId = type;
        object->RoomId = room.TagId;
        object->RoomNode.Next = room.ObjectList;
        room.ObjectList = object->TagId;
        objects.push_back(std::move(object));
        return objects.back()->TagId;
    };
    // Three near misses and hits in one setup: a flagged object in a room of type 2, an unflagged
    // one in the room of type 6, and a flagged one in the room of type 6. Just the last counts as
    // a special.
    place(other, 120);
    place(temple, 40);
    const uint16_t special = place(temple, 120);
    EXPECT_EQ(face->CountSpecials(&world.player), 1);
    // Spells 1, 8, 6 listed: the special is index 4.
    EXPECT_EQ(face->CountListedSpells(), 4);
    EXPECT_EQ(face->IsSpecialPanelIndex(3), 0);
    EXPECT_EQ(face->IsSpecialPanelIndex(4), 1);
    EXPECT_EQ(face->IsSpecialPanelIndex(5), 0);
    EXPECT_EQ(face->FindSpecialAtPanelIndex(4), special);
    EXPECT_EQ(face->FindSpecialAtPanelIndex(5), 0);
}

// ---- Layout -----------------------------------------------------------------------------------

TEST_F(ControlPanelTest, PlaceAndToggleMoveThePanelViewportAndPointer)
{
    BuildGui();
    face->StatusBoxesShown = 1;
    face->PlacePanel();
    EXPECT_EQ(face->PanelTop, 1772);
    ASSERT_EQ(engine.viewports.size(), 1u);
    // Detail below 4: (0, 104) to (2560, 1772 - 132 + 152) in virtual units.
    EXPECT_EQ(engine.viewports[0].top, 104 * 480 / 1920);
    EXPECT_EQ(engine.viewports[0].bottom, (1772 - 132 + 152) * 480 / 1920);
    EXPECT_EQ(Window(18)->Y, 1772);
    EXPECT_EQ(Window(40)->Y, 1772 - 440 - 168);   // the status boxes are shown
    // The second argument opens the panel with 1 and closes it with 0. Opening raises its top by
    // 1772 - 1460 = 312 units.
    TogglePanel(247, 1, face.get());
    EXPECT_EQ(face->PanelOpen, 1);
    EXPECT_EQ(face->PanelTop, 1460);
    EXPECT_EQ(Window(43)->Y, 1460);
    EXPECT_EQ(Window(39)->Y, 1460);
    // Issued() hands back what was queued since it was last called, which is why the check after
    // closing can expect an empty list.
    EXPECT_EQ(Issued(), (std::vector<std::string>{"114:0,247,0"}));
    int32_t x = 0, y = 0;
    GetDisplay().GetMousePosition(x, y);
    // The pointer is moved along with the panel, to 60 units below its new top: 1520 / 4 = pixel
    // 380.
    EXPECT_EQ(y, (1460 + 60) * 480 / 1920);
    // From level 4 on the view starts at the top of the screen and its bottom is no longer drawn
    // in by 132 units: (1460 + 152) / 4 = 403.
    GetSettings().Video.MachineSpecLevel = 4;
    face->PlacePanel();
    EXPECT_EQ(engine.viewports.back().top, 0);
    EXPECT_EQ(engine.viewports.back().bottom, (1460 + 152) * 480 / 1920);
    // Closing hides every page, the creature windows and 41 and 44.
    Window(2)->Visible = 1;
    // Closing with the value 0 queues no command, unlike the opening call with 247.
    TogglePanel(0, 0, face.get());
    EXPECT_EQ(face->PanelTop, 1772);
    for (int32_t id : {1, 2, 3, 4, 5, 6, 7, 17, 41, 44})
        EXPECT_EQ(Window(id)->Visible, 0) << id;
    EXPECT_TRUE(Issued().empty());
}

TEST_F(ControlPanelTest, PagesShareEighteenHundredUnits)
{
    BuildGui();
    face->PanelOpen = 1;
    struct Case {
        std::vector<int32_t> pages;
        int32_t width;
    };
    const Case cases[] = {{{1}, 1800}, {{1, 2}, 900}, {{1, 2, 3}, 600}, {{}, 0}};
    for (const Case& c : cases) {
        for (int32_t id = 1; id <= 4; ++id)
            Window(id)->Visible = 0;
        // A width no layout here produces, so the case without pages can show that its window was
        // left alone.
        for (int32_t id = 1; id <= 3; ++id)
            Window(id)->Width = 732;
        // Shown beforehand so that the layout's hiding of it can be seen.
        Window(44)->Visible = 1;
        for (int32_t id : c.pages)
            Window(id)->Visible = 1;
        face->LayoutPanelPages();
        EXPECT_EQ(Window(41)->Visible, 1);
        EXPECT_EQ(Window(44)->Visible, 0);
        for (int32_t id : c.pages) {
            EXPECT_EQ(Window(id)->Width, c.width);
            EXPECT_EQ(Window(id)->X, 472);     // unpinned pages take slot 0
            EXPECT_EQ(Window(id)->Y, 1600);
            EXPECT_EQ(Window(id)->Height, 300);
            EXPECT_EQ(Window(id)->HitHeight, 432);
        }
        if (c.pages.empty()) {
            EXPECT_EQ(Window(1)->Width, 732);   // nothing placed
        }
    }
    // A pinned page beside an unpinned one takes slot 1; alone, slot 0.
    for (int32_t id = 1; id <= 4; ++id)
        Window(id)->Visible = 0;
    Window(1)->Visible = 1;
    Window(4)->Visible = 1;
    // Pins are indexed from 0 by page, so entry 3 belongs to page 4. That page is switched on
    // through window 4, but the position checked below is that of window 5.
    face->PagePinned[3] = 1;
    face->LayoutPanelPages();
    // Slot 1 starts one page width after slot 0. With two pages that is 472 + 1800 / 2 = 1372.
    EXPECT_EQ(Window(5)->X, 472 + 900);
    EXPECT_EQ(Window(5)->Width, 900);
    Window(1)->Visible = 0;
    face->LayoutPanelPages();
    EXPECT_EQ(Window(5)->X, 472);
}

// The largest cell whose estimated number on the page reaches the item count is taken. A cell
// counts with a gap of 8, so 264 stands for 272 * 272 = 73984 square units, 408 for 416 * 416 =
// 173056 and 196 for 204 * 204 = 41616. An open panel tries 264 and takes one off the estimate; a
// closed one tries 408, then 196. If none is enough, 128 is used.
TEST_F(ControlPanelTest, GridCellSizeBySpaceAndOpenState)
{
    FillTypes();
    BuildGui();
    struct Case {
        int32_t open;
        int32_t width;
        int32_t height;
        int32_t cell;
        int32_t sizeClass;
    };
    // Four rooms listed; W' = width - 64.
    const Case cases[] = {
        {1, 1864, 300, 264, 6},   // 1800 x 300 / 73984 - 1 = 6 >= 4
        {1, 664, 300, 128, 5},    // 600 x 300 / 73984 - 1 = 1
        {0, 2464, 300, 408, 6},   // 2400 x 300 / 173056 = 4
        {0, 664, 300, 196, 6},
        {0, 364, 300, 128, 5},    // 300 x 300 / 41616 = 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        face->PanelOpen = uint8_t(c.open);
        // Widths in the table include 64 units that the cells cannot use, so 664 leaves 600.
        CWindow* page = Window(1);
        page->Width = c.width;
        page->Height = c.height;
        face->LayoutPanelGrid(page);
        EXPECT_EQ(face->PageItemCount[1], 4);
        // The estimate goes by area, so whole cells can come out fewer. In the fourth case 600 /
        // 196 gives 3 columns and 300 / 196 gives 1 row for four rooms.
        EXPECT_EQ(face->PageColumns[1], (c.width - 64) / c.cell);
        EXPECT_EQ(face->PageRows[1], c.height / c.cell);
        CButton* first = Gadget(1, 2);
        // The third case has 300 / 408 = 0 rows and so no cells to size, while the size class is
        // still set on the gadget.
        if (face->PageCells[1] > 0) {
            EXPECT_EQ(first->Width, c.cell);
        }
        EXPECT_EQ(first->SoundIndex, c.sizeClass);
        // Scroll buttons: inactive until their frame decides, h by state.
        EXPECT_EQ(Gadget(1, 0)->Enabled, 0);
        // The second scroll button sits lower on a closed panel: 12 + 200 = 212 against 144 when
        // open.
        EXPECT_EQ(Gadget(1, 1)->Y, 12 + (c.open ? 132 : 200));
    }
}

TEST_F(ControlPanelTest, CellsRunDownEachColumnAndScrollByColumns)
{
    // Twelve rooms, orders 1..12, all available.
    for (uint8_t id = 1; id <= 12; ++id) {
        // The order equals the type, so panel index and room type are the same number in this
        // test.
        world.AddRoom(id, id);
        world.player.SetRoomAvailability(id, 3);
    }
    BuildGui();
    face->PanelOpen = 1;
    CWindow* page = Window(1);
    page->Width = 664;     // W' 600: 4 columns of 128
    page->Height = 300;    // 2 rows
    face->LayoutPanelGrid(page);
    ASSERT_EQ(face->PageColumns[1], 4);
    ASSERT_EQ(face->PageRows[1], 2);
    EXPECT_EQ(face->PageCells[1], 8);
    struct Cell {
        int32_t n;
        int32_t x;
        int32_t y;
    };
    // Cells lie 128 + 8 = 136 apart and fill a column before the next one starts. Cell 7 is column
    // 3, row 1: x is 76 + 3 * 136 = 484 and y is 12 + 136 = 148.
    for (const Cell& c : {Cell{0, 76, 12}, Cell{1, 76, 148}, Cell{2, 212, 12}, Cell{7, 76 + 3 * 136, 148}}) {
        CButton* cell = Gadget(1, 2 + c.n);
        EXPECT_EQ(cell->X, c.x) << c.n;
        EXPECT_EQ(cell->Y, c.y) << c.n;
        EXPECT_EQ(cell->Enabled, 1);
    }
    // 12 items in 8 cells: two more columns' worth, so one column of scroll.
    OnPageScrollButtonFrame(Gadget(1, 0), face.get());
    EXPECT_EQ(Gadget(1, 0)->Enabled, 1);
    // Four items are left over and a column holds two, so the third press has to stop at a scroll
    // of 2.
    for (int32_t step : {1, 1, 1}) {
        OnPageScrollButtonPress(step, 1, face.get());
        EXPECT_LE(face->PageScroll[1], 2);
    }
    EXPECT_EQ(face->PageScroll[1], 2);
    OnPageScrollButtonPress(-1, 1, face.get());
    EXPECT_EQ(face->PageScroll[1], 1);
    // Cell 1 now shows item 3 (room 3); cell 8 item 10.
    OnRoomItemPress(1, 0, face.get());
    OnRoomItemPress(8, 0, face.get());
    OnRoomItemPress(9, 0, face.get());     // beyond the cells: nothing
    EXPECT_EQ(Issued(), (std::vector<std::string>{"114:1,3,0", "114:1,10,0"}));
    // A step larger than the scroll left ends at 0, not below it.
    OnPageScrollButtonPress(-5, 1, face.get());
    EXPECT_EQ(face->PageScroll[1], 0);
    // Items that fit: buttons state 3 and the scroll back to 0.
    face->PageScroll[1] = 1;
    face->PageItemCount[1] = 8;
    OnPageScrollButtonFrame(Gadget(1, 1), face.get());
    EXPECT_EQ(Gadget(1, 1)->Enabled, 3);
    EXPECT_EQ(face->PageScroll[1], 0);
    // A page lower than one cell has nothing to scroll by.
    face->PageRows[1] = 0;
    face->PageItemCount[1] = 12;
    OnPageScrollButtonPress(1, 1, face.get());
    EXPECT_EQ(face->PageScroll[1], 0);
}

// ---- Tabs -------------------------------------------------------------------------------------

TEST_F(ControlPanelTest, TabsOpenPagesAndShiftPinsOne)
{
    FillTypes();
    BuildGui();
    face->PlacePanel();
    for (int32_t id = 1; id <= 4; ++id)
        Window(id)->Visible = 0;
    // The first press opens the panel with the page alone.
    OnPanelTabPress(251, 1, face.get());
    EXPECT_EQ(face->PanelOpen, 1);
    EXPECT_EQ(Window(1)->Visible, 1);
    EXPECT_EQ(Window(1)->Width, 1800);
    EXPECT_EQ(Issued(), (std::vector<std::string>{"114:0,251,0"}));
    // Shift pins the pressed page; a plain press then keeps it.
    HoldKeys({42}, true);
    // Page 1 was open unpinned and stays beside the newly pinned page 2, so two pages are visible
    // from here on.
    OnPanelTabPress(250, 2, face.get());
    EXPECT_EQ(face->PinnedPageCount, 1);
    EXPECT_EQ(face->PagePinned[1], 1);
    EXPECT_EQ(Window(1)->Visible, 1);
    EXPECT_EQ(Window(2)->Visible, 1);
    // Shift on a second tab while one is pinned changes nothing.
    OnPanelTabPress(249, 3, face.get());
    EXPECT_EQ(Window(3)->Visible, 0);
    EXPECT_EQ(face->PagePinned[2], 0);
    HoldKeys({42}, false);
    // A plain press replaces the unpinned page, so page 1 goes and page 3 comes, while the pinned
    // page 2 stays and moves to slot 1.
    OnPanelTabPress(249, 3, face.get());
    EXPECT_EQ(Window(1)->Visible, 0);
    EXPECT_EQ(Window(2)->Visible, 1);
    EXPECT_EQ(Window(3)->Visible, 1);
    // Pinned beside an unpinned page: slot 1.
    EXPECT_EQ(Window(3)->X, 472);
    EXPECT_EQ(Window(2)->X, 472 + 900);
    // Unpinning hides the page only while another is visible.
    HoldKeys({42}, true);
    // Pressing the pinned page's own tab with shift takes the pin off again. Page 3 is visible at
    // this moment, so page 2 may disappear.
    OnPanelTabPress(250, 2, face.get());
    EXPECT_EQ(face->PinnedPageCount, 0);
    EXPECT_EQ(Window(2)->Visible, 0);
    OnPanelTabPress(249, 3, face.get());      // pin page 3, alone
    OnPanelTabPress(249, 3, face.get());      // unpin: alone, stays shown
    EXPECT_EQ(face->PinnedPageCount, 0);
    EXPECT_EQ(Window(3)->Visible, 1);
    // Shift with ctrl is not the pin.
    HoldKeys({29}, true);
    OnPanelTabPress(251, 1, face.get());
    EXPECT_EQ(face->PinnedPageCount, 0);
    EXPECT_EQ(Window(3)->Visible, 0);
    // Key state is shared with whatever runs next, so both keys are released.
    HoldKeys({29, 42}, false);
}

TEST_F(ControlPanelTest, TabFramesShowSpellAndWorkshopTabsOnlyWithItems)
{
    BuildGui();
    // Runs the frame handler of each gadget in window 18 that has one and collects the state it
    // sets, in gadget order.
    auto states = [&] {
        std::vector<int32_t> out;
        for (CButton* tab = Window(18)->FirstGadget; tab; tab = tab->Next)
            if (tab->OnFrame) {
                tab->OnFrame(tab, face.get());
                out.push_back(tab->Enabled);
            }
        return out;
    };
    // Creature, rooms, spells, workshop.
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 1, 0, 0}));
    // The types arrive after the windows were built, and the tabs still follow, because the frame
    // handlers decide anew each time they run.
    FillTypes();
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 1, 1, 1}));
}

// ---- Presses ----------------------------------------------------------------------------------

TEST_F(ControlPanelTest, CellPressesChooseToolsAndClearTheirTutorialEvent)
{
    FillTypes();
    BuildGui();
    face->PanelOpen = 1;
    // The presses work on laid-out pages, so all three are given room for cells before the first
    // press.
    for (int32_t id = 1; id <= 3; ++id) {
        Window(id)->Width = 1864;
        Window(id)->Height = 300;
        face->LayoutPanelGrid(Window(id));
    }
    face->ToolState = 10;
    // The waiting event names room type 2, the type in the first cell, so pressing that cell is
    // what clears it.
    world.PendingEvent.Kind = 1;
    world.PendingEvent.Value = 2;
    OnRoomItemPress(1, 0, face.get());
    EXPECT_EQ(face->ToolState, 3);
    EXPECT_EQ(face->ToolRoomType, 2);
    EXPECT_EQ(face->ToolCursor.NextState, 1);
    EXPECT_EQ(world.PendingEvent.Kind, kNoPendingWorldEvent);
    // Availability 4 (owned) only clears the tool.
    world.player.SetRoomAvailability(7, 4);
    OwnRoom(7, 3, 3);
    // The newly owned room changes the listing, so the page is laid out again before its second
    // cell is pressed.
    face->LayoutPanelGrid(Window(1));
    OnRoomItemPress(2, 0, face.get());
    // No command goes with this press either: the queue checked below has no entry for room 7.
    EXPECT_EQ(face->ToolState, 0);
    // Workshop: doors first, then traps.
    OnWorkshopItemPress(1, 0, face.get());
    EXPECT_EQ(face->ToolState, 6);
    EXPECT_EQ(face->DragStartColumn & 0xFF, 1);
    // Two doors come first, so item 3 is the first trap, which is type 2.
    OnWorkshopItemPress(3, 0, face.get());
    EXPECT_EQ(face->ToolState, 7);
    // The chosen type is kept in the low byte of this field, and the tool state tells whether it
    // is a door, a trap or a spell.
    EXPECT_EQ(face->DragStartColumn & 0xFF, 2);
    OnSpellItemPress(2, 0, face.get());
    EXPECT_EQ(face->ToolState, 8);
    EXPECT_EQ(face->DragStartColumn & 0xFF, 8);
    // Item 9 lies past the listed spells, so nothing is added to the queue.
    OnSpellItemPress(9, 0, face.get());
    // Ending the query tool the test began with tells the world (17).
    EXPECT_EQ(Issued(), (std::vector<std::string>{"17:0,0,0", "114:1,2,0", "114:3,1,0", "114:4,2,0", "114:5,8,0"}));
    // Frames: researchable door state 2, the empty cell 0.
    OnWorkshopItemFrame(Gadget(3, 2 + 1), face.get());
    EXPECT_EQ(Gadget(3, 3)->Enabled, 2);
    OnWorkshopItemFrame(Gadget(3, 2 + 4), face.get());
    EXPECT_EQ(Gadget(3, 6)->Enabled, 0);
}

TEST_F(ControlPanelTest, GoldCounterTakesAmountsByModifier)
{
    struct Case {
        std::vector<uint8_t> keys;
        int32_t amount;
    };
    // Key 42 alone gives 1000 and key 29 alone 10000, but both together fall back to the plain
    // 100.
    const Case cases[] = {{{}, 100}, {{42}, 1000}, {{29}, 10000}, {{42, 29}, 100}};
    for (const Case& c : cases) {
        HoldKeys(c.keys, true);
        // Reset in each round, so that the 9 seen below comes from this press and not from the one
        // before.
        face->HandCursor.SetState(1, 1);
        OnGoldCounterPress(0, 0, face.get());
        EXPECT_EQ(Issued(), (std::vector<std::string>{"105:" + std::to_string(c.amount) + ",0,0"}));
        EXPECT_EQ(face->HandCursor.NextState, 9);
        HoldKeys(c.keys, false);
    }
}

TEST_F(ControlPanelTest, ViewMovesToTilesOnTheMap)
{
    // The point is cut down to its tile, 5 and 9, and packed with the row in the high half: (9 <<
    // 16) | 5 = 589829.
    face->MoveViewToPoint(CFixedVector{5 * 4096 + 2048, 9 * 4096 + 1, 0});
    // A point off the map queues nothing, so the check below finds one command for two calls.
    face->MoveViewToPoint(CFixedVector{-1, 0, 0});
    EXPECT_EQ(Issued(), (std::vector<std::string>{"4:" + std::to_string((9 << 16) | 5) + ",0,0"}));
    world.player.DungeonHeartPosition[0] = 12;
    world.player.DungeonHeartPosition[1] = 30;
    OnHeartIconRightPress(0, 0, face.get());
    EXPECT_EQ(Issued(), (std::vector<std::string>{"4:" + std::to_string((30 << 16) | 12) + ",0,0"}));
}

TEST_F(ControlPanelTest, ViewNextCyclesPastTheRememberedThing)
{
    CRoom& a = OwnRoom(3, 1, 1);
    OwnRoom(2, 2, 2);
    CRoom& c = OwnRoom(3, 3, 3);
    // Builds the view command expected for a tile, with the row in the high 16 bits as the queue
    // holds it.
    auto tile = [](int32_t column, int32_t row) { return "4:" + std::to_string((row << 16) | column) + ",0,0"; };
    // Starts with nothing remembered and goes to the first room. The room of type 2 lying between
    // the two of type 3 is passed over.
    face->ViewNextRoomOfType(3);
    face->ViewNextRoomOfType(3);
    face->ViewNextRoomOfType(3);       // wraps to the head
    EXPECT_EQ(Issued(), (std::vector<std::string>{tile(1, 1), tile(3, 3), tile(1, 1)}));
    EXPECT_EQ(face->LastViewedRoomTag, a.TagId);
    // A remembered room of another type or another player's starts at the head.
    face->LastViewedRoomTag = c.TagId;
    // The remembered tag still names an existing room, but its type no longer matches, so the
    // search cannot go on from it.
    c.TypeId = 2;
    face->ViewNextRoomOfType(3);
    // Has the right type but another owner, so it is neither a place to continue from nor a
    // result.
    CRoom& foreign = OwnRoom(3, 7, 7, uint16_t(world.player.TagId + 1000));
    face->LastViewedRoomTag = foreign.TagId;
    face->ViewNextRoomOfType(3);
    face->LastViewedRoomTag = 4000;    // stale
    face->ViewNextRoomOfType(3);
    EXPECT_EQ(Issued(), (std::vector<std::string>{tile(1, 1), tile(1, 1), tile(1, 1)}));
    // With no room of the type there is no view command, and the remembered tag is cleared, not
    // left at the last room.
    face->ViewNextRoomOfType(9);
    EXPECT_EQ(face->LastViewedRoomTag, 0);
    EXPECT_TRUE(Issued().empty());
    // Doors and traps by their positions.
    OwnThing(doorThings, world.player.ThingsOwnedList[kThingDoor], 1, 4, 6);
    OwnThing(trapThings, world.player.ThingsOwnedList[kThingTrap], 2, 8, 9);
    face->ViewNextDoorOfType(1);
    face->ViewNextTrapOfType(2);
    // No trap of type 5 exists, so the third call adds no command and clears the remembered trap.
    face->ViewNextTrapOfType(5);
    EXPECT_EQ(Issued(), (std::vector<std::string>{tile(4, 6), tile(8, 9)}));
    EXPECT_EQ(face->LastViewedTrapTag, 0);
}

TEST_F(ControlPanelTest, RightPressesQueueTheEventAndViewNext)
{
    FillTypes();
    BuildGui();
    face->PanelOpen = 1;
    for (int32_t id : {1, 3}) {
        Window(id)->Width = 1864;
        Window(id)->Height = 300;
        face->LayoutPanelGrid(Window(id));
    }
    // One room and one door are owned but no trap, so the third press below has nothing to show.
    OwnRoom(2, 6, 7);
    OwnThing(doorThings, world.player.ThingsOwnedList[kThingDoor], 1, 4, 6);
    OnRoomItemRightPress(1, 0, face.get());
    OnWorkshopItemRightPress(1, 0, face.get());
    OnWorkshopItemRightPress(3, 0, face.get());
    // The event is queued before the view command for the room and the door. For the trap, item 3
    // with type 2, the event stands alone.
    EXPECT_EQ(Issued(), (std::vector<std::string>{"114:1,2,0", "4:" + std::to_string((7 << 16) | 6) + ",0,0",
                                                  "114:3,1,0", "4:" + std::to_string((6 << 16) | 4) + ",0,0",
                                                  "114:4,2,0"}));
}

TEST_F(ControlPanelTest, MinimapZoomClampsAndRecomputesAtTheWholeMapScales)
{
    face->MinimapZoom = 0;
    // More steps than the range of -1 to 4 holds in either direction, so both ends are pressed
    // against, and then one step back in.
    const int32_t steps[] = {1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, 1};
    std::vector<int32_t> zooms;
    for (int32_t step : steps) {
        (step > 0 ? OnMinimapZoomInPress : OnMinimapZoomOutPress)(1, 253, face.get());
        zooms.push_back(face->MinimapZoom);
    }
    EXPECT_EQ(zooms, (std::vector<int32_t>{1, 2, 3, 4, 4, 3, 2, 1, 0, -1, -1, -1, 0}));
    // Once on reaching -1, once on coming back to 0.
    EXPECT_EQ(world.recomputes, (std::vector<std::string>{"0,0,64,64", "0,0,64,64"}));
    // The value matches the second argument of the press below, so this use of the button clears
    // the event.
    world.PendingEvent.Kind = 0;
    world.PendingEvent.Value = 253;
    OnMinimapZoomInPress(1, 253, face.get());
    EXPECT_EQ(world.PendingEvent.Kind, kNoPendingWorldEvent);
}

TEST_F(ControlPanelTest, SellButtonChoosesTheSellTool)
{
    // A drag mode left from before has to be ended when the tool is chosen.
    face->DragMode = 1;
    OnSellButtonPress(0, 255, face.get());
    EXPECT_EQ(face->ToolState, 4);
    EXPECT_EQ(face->DragMode, 0);
    EXPECT_EQ(Issued(), (std::vector<std::string>{"114:0,255,0"}));
}

TEST_F(ControlPanelTest, KeyActionsViewTheHeartAndTheNextRoomOfType3)
{
    KeyBinding keys[kKeyTableSlots];
    // The defaults overwrite a table shared by the whole program, so the player's own bindings are
    // copied out first and copied back at the end.
    std::copy(std::begin(GetSettings().Player.KeyTable), std::end(GetSettings().Player.KeyTable), keys);
    SetDefaultKeyBindings(GetSettings().Player.KeyTable, false);
    world.player.DungeonHeartPosition[0] = 3;
    world.player.DungeonHeartPosition[1] = 4;
    OwnRoom(3, 9, 8);
    EXPECT_EQ(face->PanelViewKey(35, 0), 1);     // H
    EXPECT_EQ(face->PanelViewKey(25, 0), 1);     // P
    EXPECT_EQ(face->PanelViewKey(25, 2), 0);     // Ctrl+P is another action
    // Two commands for three keys: the refused Ctrl+P queued nothing.
    EXPECT_EQ(Issued(), (std::vector<std::string>{"4:" + std::to_string((4 << 16) | 3) + ",0,0",
                                                  "4:" + std::to_string((8 << 16) | 9) + ",0,0"}));
    std::copy(std::begin(keys), std::end(keys), GetSettings().Player.KeyTable);
}

TEST_F(ControlPanelTest, UsingAFlashingElementClearsItsEventAndMovesNoChecksum)
{
    FillTypes();
    BuildGui();
    face->PlacePanel();
    world.PendingEvent.Kind = 0;
    world.PendingEvent.Value = 249;
    // Taken with the event already waiting, so the later comparisons show that clearing it leaves
    // the world's checksum alone. A press on one machine's panel must not move that sum.
    const uint32_t before = world.ComputeChecksum();
    OnPanelTabPress(251, 1, face.get());     // another tab: the event stays
    EXPECT_EQ(world.PendingEvent.Kind, 0);
    OnPanelTabPress(249, 3, face.get());
    EXPECT_EQ(world.PendingEvent.Kind, kNoPendingWorldEvent);
    EXPECT_EQ(world.ComputeChecksum(), before);
    // The gold counter answers to the value 243 in the same way.
    world.PendingEvent.Kind = 0;
    world.PendingEvent.Value = 243;
    OnGoldCounterPress(0, 0, face.get());
    EXPECT_EQ(world.PendingEvent.Kind, kNoPendingWorldEvent);
    EXPECT_EQ(world.ComputeChecksum(), before);
}

TEST_F(ControlPanelTest, SpellCellStatesByAvailabilityAndMana)
{
    FillTypes();
    world.player.SetUmbrexSpellAvailability(8, 4);
    world.player.SetUmbrexSpellAvailability(6, 2);
    BuildGui();
    face->PanelOpen = 1;
    Window(2)->Width = 1864;
    Window(2)->Height = 300;
    face->LayoutPanelGrid(Window(2));
    // The four cells read below depend on this: three spells and one cell left empty.
    ASSERT_EQ(face->PageItemCount[2], 3);
    world.player.CurrentMana = 0;
    // Spell 1 unaffordable but choosable, 8 of code 4 and 6 researchable
    // inactive, the fourth cell empty.
    std::vector<int32_t> states;
    for (int32_t n = 0; n < 4; ++n) {
        CButton* cell = Gadget(2, 2 + n);
        // Each of the four cells is marked as hovered, yet the hovered item ends as index 1. The
        // inactive and empty cells that run after the first do not replace it.
        cell->Hover = 1;
        OnSpellItemFrame(cell, face.get());
        states.push_back(cell->Enabled);
    }
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 2, 0}));
    EXPECT_EQ(face->HoveredItemKind, 1);
    EXPECT_EQ(face->HoveredItemIndex, 1);
}

TEST_F(ControlPanelTest, ANarrowCreaturePageHasNoColumns)
{
    BuildGui();
    face->PanelOpen = 1;
    CWindow* icons = Window(5);
    // Too narrow for a single creature column, so the layout gives 0 columns.
    icons->Width = 300;
    face->LayoutPanelGrid(icons);
    EXPECT_EQ(face->PageColumns[5], 0);
    // With 0 columns this must still finish: it gives the icon window no width and switches off
    // the gadgets of window 7.
    face->LayoutCreatureWindows(7, 1, 344, 244);
    EXPECT_EQ(icons->Width, 0);
    for (CButton* cell = Window(7)->FirstGadget; cell; cell = cell->Next)
        EXPECT_EQ(cell->Enabled, 0);
}

} // namespace
