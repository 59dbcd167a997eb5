// The creature page of the control panel on the fixture world: counts by
// type and category (with creatures in the hand, leaving in state 193 and
// in each anger state), the categories, the rows each mode lays out, and
// picking up and viewing creatures from a count.
#include "ControlPanelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/creatures/CreatureTypeData.h"
#include "library/KeyTable.h"

namespace {

using cptest::ControlPanelTest;

class CreaturePageTest : public ControlPanelTest {
protected:
    void SetUp() override
    {
        ControlPanelTest::SetUp();
        SetDefaultKeyBindings(GetSettings().Player.KeyTable, false);
        globals.HandCapacity = 8;
        previousGlobals = GetGlobalVariables();
        SetGlobalVariables(&globals);
        // Lead type 1 (order 3), type 2 (order 1), type 3 never listed
        // (order 2), type 4 listed only with creatures (order 4).
        AddCreatureType(1, 3);
        AddCreatureType(2, 1);
        AddCreatureType(3, 2, 0x8000000);
        AddCreatureType(4, 4);
        face->LeadCreatureTypeId = 1;
        fighting = StateWithActivity(4);
        idle = StateWithActivity(5);
        imprisoned = StateWithActivity(21);
        torture = StateWithActivity(22);
        ASSERT_GT(fighting, 0);
        ASSERT_GT(idle, 0);
        ASSERT_GT(imprisoned, 0);
        ASSERT_GT(torture, 0);
    }
    void TearDown() override
    {
        SetGlobalVariables(previousGlobals);
        ControlPanelTest::TearDown();
    }

    GlobalVariables globals;
    GlobalVariables* previousGlobals = nullptr;
    int32_t fighting = 0, idle = 0, imprisoned = 0, torture = 0;
};

TEST_F(CreaturePageTest, CountsByTypeAndCategory)
{
    OwnCreature(2, fighting, 0);
    OwnCreature(2, idle, 1);
    OwnCreature(2, imprisoned, 2);
    OwnCreature(2, torture, 5);
    OwnCreature(2, 193, 0);
    CCreature& held = OwnCreature(2, idle, 0);
    world.player.ThingInHand[0] = held.TagId;
    world.player.NumberOfThingsInHand = 1;
    OwnCreature(3, idle, 0);
    world.player.NumberOfCreatureTypes = 2;
    face->CountPanelCreatures();
    EXPECT_EQ(face->PanelCreatureTypeCount, 2);
    // Lead first, then the listed types in panel order; type 4 has none.
    EXPECT_EQ(std::vector<int32_t>(face->PanelCreatureTypeIds, face->PanelCreatureTypeIds + 5),
              (std::vector<int32_t>{0, 1, 2, 0, 0}));
    const int32_t* row = face->PanelCreatureRecords[2];
    struct Column {
        int32_t index;
        int32_t count;
    };
    // Six creatures less the leaving one and the held one.
    const Column columns[] = {{0, 4}, {4, 1}, {5, 1}, {21, 1}, {22, 1}, {6, 2},
                              {23, 4 - 0 - 1 - 1}, {24, 4 - 1 - 1}, {25, 1}, {26, 1}, {27, 2}};
    for (const Column& c : columns)
        EXPECT_EQ(row[c.index], c.count) << "column " << c.index;
    EXPECT_EQ(face->PanelCreatureRecords[1][0], 0);
    // The unlisted type's creature is counted in row 0.
    EXPECT_EQ(face->PanelCreatureRecords[0][5], 1);
    // Mode 1 counts of the creature windows: the player's type count.
    BuildGui();
    EXPECT_EQ(CountPanelItems(Window(7), 1, face.get()), 2);
    EXPECT_EQ(CountPanelItems(Window(7), 0, face.get()), 4);
}

TEST_F(CreaturePageTest, CategoriesByActivityMoodAndFlag)
{
    CCreature& c = OwnCreature(2, idle, 0);
    struct Case {
        int32_t activity;
        int32_t category;
        int32_t anger;
        uint32_t flags;
        int32_t in;
    };
    const Case cases[] = {
        {9, 0, 0, 0, 1},    {4, 6, 0, 0, 0},  {5, 6, 0, 0, 0},      {9, 6, 0, 0, 1},  {20, 23, 0, 0, 0},
        {9, 23, 0, 0, 1},   {22, 24, 0, 0, 0}, {9, 24, 0, 0, 1},    {3, 21, 0, 0x8000, 1},
        {3, 21, 0, 0, 0},   {21, 21, 0, 0, 1}, {9, 25, 2, 0, 1},     {9, 26, 1, 0, 1}, {9, 27, 0, 0, 1},
        {9, 27, 5, 0, 0},   {9, 25, 5, 0, 0},  {9, 9, 0, 0, 1},      {9, 30, 0, 0, 0},
    };
    for (const Case& k : cases) {
        c.State.Anger.State = k.anger;
        c.Flags = k.flags;
        EXPECT_EQ(CDefaultPlayerInterface::IsCreatureInCategory(2, k.activity, k.category, c), k.in)
            << k.activity << " in " << k.category;
    }
    c.Flags = 0;
}

TEST_F(CreaturePageTest, EachModeLaysOutItsRows)
{
    OwnCreature(2, idle);
    world.player.NumberOfCreatureTypes = 1;
    face->CountPanelCreatures();
    BuildGui();
    face->PlacePanel();
    OnPanelTabPress(0, 4, face.get());
    struct Case {
        int32_t mode;
        std::vector<int32_t> shown;
        int32_t rowHeight;
        int32_t cellHeight;
    };
    const Case cases[] = {{0, {7}, 344, 244}, {1, {8, 9, 10, 11}, 64, 64}, {2, {12, 13, 14}, 84, 84},
                          {3, {15, 16, 17}, 84, 84}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        OnCreaturePanelModePress(c.mode, 0, face.get());
        EXPECT_EQ(face->CreaturePanelMode, c.mode);
        CWindow* icons = Window(5);
        // The page alone: 1800 wide at 472, less the fixed block of 432.
        EXPECT_EQ(Window(6)->Visible, 1);
        EXPECT_EQ(Window(6)->X, 472);
        EXPECT_EQ(Window(6)->Y, 1600);
        EXPECT_EQ(icons->X, 472 + 432);
        EXPECT_EQ(icons->Width, 1800 - 432);
        EXPECT_EQ(icons->Height, c.rowHeight);
        EXPECT_EQ(face->PageColumns[5], (1800 - 432) / 116);
        for (int32_t id = 7; id <= 17; ++id) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
            EXPECT_EQ(Window(id)->Visible, shown ? 1 : 0) << id;
        }
        for (size_t i = 0; i < c.shown.size(); ++i) {
            CWindow* row = Window(c.shown[i]);
            EXPECT_EQ(row->X, icons->X);
            EXPECT_EQ(row->Y, 1600 + 16 + c.cellHeight * int32_t(i));
            EXPECT_EQ(row->Height, c.rowHeight);
            EXPECT_EQ(row->HitHeight, c.rowHeight + (i + 1 == c.shown.size() ? 80 : 0));
            // Four creature types: four cells, all within the 11 columns.
            int32_t j = 0;
            for (CButton* cell = row->FirstGadget; cell; cell = cell->Next, ++j) {
                EXPECT_EQ(cell->Enabled, 1);
                EXPECT_EQ(cell->X, 20 + 136 * j);
                EXPECT_EQ(cell->Height, c.cellHeight);
            }
            EXPECT_EQ(j, 4);
        }
    }
}

TEST_F(CreaturePageTest, CellFramesShowListedColumnsOnly)
{
    OwnCreature(2, idle);
    world.player.NumberOfCreatureTypes = 1;
    face->CountPanelCreatures();
    BuildGui();
    face->PageColumns[5] = 11;
    CButton* cell = Window(7)->FirstGadget;     // column 2: type 2
    cell->Hover = 1;
    OnCreatureCellFrame(cell, face.get());
    EXPECT_EQ(cell->Enabled, 1);
    EXPECT_EQ(face->HoveredItemKind, 4);
    EXPECT_EQ(face->HoveredItemIndex, 2);
    cell->Next->Hover = 0;
    OnCreatureCellFrame(cell->Next, face.get());    // column 3: nothing listed
    EXPECT_EQ(cell->Next->Enabled, 0);
    // A column beyond the world's types is empty, scrolled or not.
    face->PageScroll[5] = 200;
    OnCreatureCellFrame(cell, face.get());
    EXPECT_EQ(cell->Enabled, 0);
    EXPECT_EQ(face->PanelColumnType(5), 0);
    EXPECT_EQ(face->PanelColumnType(-1), 0);
    // The lead cells of window 6 always show column 1.
    CButton* lead = Window(6)->FirstGadget->Next->Next->Next;
    ASSERT_EQ(lead->Param1, 1);
    OnCreatureCellFrame(lead, face.get());
    EXPECT_EQ(lead->Enabled, 1);
}

TEST_F(CreaturePageTest, PressesPickUpByLevelOrInTurn)
{
    CCreature& a = OwnCreature(2, idle, 0, 3);
    CCreature& b = OwnCreature(2, idle, 0, 7);
    CCreature& c = OwnCreature(2, fighting, 0, 1);
    CCreature& d = OwnCreature(2, idle, 0, 7);
    world.player.NumberOfCreatureTypes = 1;
    face->CountPanelCreatures();
    auto pick = [](const CCreature& creature) { return "57:" + std::to_string(creature.TagId) + ",0,0"; };
    // The world here never takes a creature into the hand, so each pick-up
    // is forgotten before the next press, which would otherwise skip it as
    // still pending.
    auto press = [this](int32_t cell, int32_t mode) {
        OnCreatureCellPress(cell, mode, face.get());
        face->PendingHandCount = 0;
    };
    // Ctrl+',' (binding 54): lowest level; Ctrl+'.' (53): highest, first of a tie.
    HoldKeys({29, 51}, true);
    press(2, 0);
    HoldKeys({51}, false);
    HoldKeys({52}, true);
    press(2, 0);
    // In a category: the fighting one only.
    press(2, 4);
    HoldKeys({29, 52}, false);
    EXPECT_EQ(Issued(), (std::vector<std::string>{pick(c), pick(b), pick(c)}));
    EXPECT_EQ(face->HandCursor.NextState, 7);
    // Without a binding: in list order past the last one picked, wrapping.
    press(2, 0);
    press(2, 0);
    press(2, 5);
    EXPECT_EQ(Issued(), (std::vector<std::string>{pick(a), pick(b), pick(d)}));
    EXPECT_EQ(face->LastPickedCreatureTags[2], d.TagId);
    // A held creature is skipped; a full hand refuses.
    world.player.ThingInHand[0] = a.TagId;
    world.player.NumberOfThingsInHand = 1;
    face->LastPickedCreatureTags[2] = d.TagId;
    press(2, 0);
    EXPECT_EQ(Issued(), (std::vector<std::string>{pick(b)}));
    globals.HandCapacity = 1;
    press(2, 0);
    HoldKeys({29, 52}, true);
    press(2, 0);
    HoldKeys({29, 52}, false);
    EXPECT_TRUE(Issued().empty());
    // Nothing while paused.
    globals.HandCapacity = 8;
    manager.Paused = 1;
    press(2, 0);
    EXPECT_TRUE(Issued().empty());
    manager.Paused = 0;
}

TEST_F(CreaturePageTest, RightPressesViewTheNextCreature)
{
    CCreature& a = OwnCreature(2, idle);
    OwnCreature(2, 193);
    CCreature& c = OwnCreature(2, fighting);
    OwnCreature(4, fighting);
    world.player.NumberOfCreatureTypes = 2;
    face->CountPanelCreatures();
    auto view = [](const CCreature& creature) {
        return "4:" + std::to_string(((creature.Position.y >> 12) << 16) | (creature.Position.x >> 12)) + ",0,0";
    };
    OnCreatureCellRightPress(2, 0, face.get());
    OnCreatureCellRightPress(2, 0, face.get());     // the leaving one is skipped
    OnCreatureCellRightPress(2, 0, face.get());
    EXPECT_EQ(Issued(), (std::vector<std::string>{view(a), view(c), view(a)}));
    // The fighting header of window 6 (Param1 0, unscrolled): any type.
    face->LastViewedCreatureTag = 0;
    OnCreatureCellRightPress(0, 4, face.get());
    OnCreatureCellRightPress(0, 4, face.get());
    EXPECT_EQ(Issued(), (std::vector<std::string>{view(c), view(*creatures[3])}));
    // Nothing of the type: the remembered tag is forgotten.
    OnCreatureCellRightPress(0, 0, face.get());
    EXPECT_TRUE(Issued().empty());
    EXPECT_EQ(face->LastViewedCreatureTag, 0);
}

TEST_F(CreaturePageTest, AnActivityBeyondTheCountersIsCountedInNoColumn)
{
    const int32_t releasing = StateWithActivity(29);
    ASSERT_GT(releasing, 0);
    OwnCreature(2, releasing, 0);
    OwnCreature(4, idle, 0);
    world.player.NumberOfCreatureTypes = 2;
    face->CountPanelCreatures();
    const int32_t* row = face->PanelCreatureRecords[2];
    EXPECT_EQ(row[0], 1);
    for (int32_t column : {1, 2, 3, 4, 5, 20, 21, 22})
        EXPECT_EQ(row[column], 0) << column;
    EXPECT_EQ(row[27], 1);
    // The next row keeps only its own creature.
    EXPECT_EQ(face->PanelCreatureRecords[3][0], 1);
    EXPECT_EQ(face->PanelCreatureRecords[3][1], 0);
}

} // namespace
