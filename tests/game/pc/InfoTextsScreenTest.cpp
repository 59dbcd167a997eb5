// The dialogs' text boxes on a running Sample1 (the harness of
// InterfaceScreen.h: real world, fonts and texts, software engine): window
// 40 showing a creature's information for an event about it, and going
// back to messages when the event's creature is gone; the general text
// rendered once per change of its scroll value; the player information
// table's rows.
#include "InterfaceScreen.h"

#include <cstring>
#include <string>

#include "game/creatures/Creature.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "game/things/Object.h"
#include "game/world/Tag.h"
#include "library/TextConvert.h"

namespace {

class InfoTextsScreenTest : public uiscreen::InterfaceScreenFixture {
protected:
    static int32_t Lit(const TextBitmap* bitmap)
    {
        int32_t lit = 0;
        if (!bitmap || !bitmap->Surface.data)
            return 0;
        for (int32_t y = 0; y < bitmap->Surface.height; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(bitmap->Surface.data + int64_t(y) * bitmap->Surface.pitch);
            for (int32_t x = 0; x < bitmap->Surface.width; ++x)
                lit += row[x] != 0 ? 1 : 0;
        }
        return lit;
    }
    // The first live creature of the level.
    static CCreature* AnyCreature()
    {
        for (uint32_t tag = 1; tag < uint32_t(kTagTableSize); ++tag)
            if (CCreature* creature = LiveCreatureOfTag(tag))
                return creature;
        return nullptr;
    }
    CTextBox* MessageBox()
    {
        CWindow* window = ui.Gui.FindWindow(40);
        CButton* box = window ? window->FirstGadget : nullptr;
        for (int32_t i = 0; i < 4 && box; ++i)
            box = box->Next;
        return dynamic_cast<CTextBox*>(box);
    }
};

TEST_F(InfoTextsScreenTest, AnEventAboutACreatureShowsItsInformationUntilTheCreatureIsGone)
{
    ASSERT_TRUE(StartSample1(640, 480));
    Frames(5);
    CCreature* creature = AnyCreature();
    ASSERT_NE(creature, nullptr);
    ui.Gui.FindWindow(40)->Visible = 1;
    ui.MessageWindowMode = 1;
    ui.EventKind = 2;
    ui.EventThingTag = uint16_t(creature->TagId);
    Frames(1);
    char16_t wide[600] = {};
    creature->GetInfoText(wide);
    char expected[kPlayerMessageTextBytes] = {};
    WideToNarrow(wide, expected, int(sizeof expected));
    EXPECT_STREQ(ui.MessageBoxText, expected);
    ASSERT_NE(MessageBox(), nullptr);
    EXPECT_EQ(MessageBox()->Text, ui.MessageBoxText) << "the box shows the interface's copy";
    EXPECT_EQ(ui.MessageWindowMode, 1);

    // An event of another kind, or one whose thing is no live creature,
    // returns the window to the player's messages.
    for (const auto& [kind, tag] : {std::pair<int32_t, uint16_t>{4, uint16_t(creature->TagId)}, {2, 0}}) {
        ui.MessageWindowMode = 1;
        ui.EventKind = kind;
        ui.EventThingTag = tag;
        Frames(1);
        EXPECT_EQ(ui.MessageWindowMode, 0) << "kind " << kind << " tag " << tag;
    }
}

TEST_F(InfoTextsScreenTest, TheGeneralTextRendersOncePerScrollChange)
{
    ASSERT_TRUE(StartSample1(640, 480));
    Frames(2);
    TextBitmap* bitmap = ui.FindGuiText("General Text");
    ASSERT_NE(bitmap, nullptr);
    ui.Gui.FindWindow(36)->Visible = 1;
    ui.GeneralTextId = 1199;   // a plain text of the English sample set
    ASSERT_NE(GetText(1199), nullptr);
    ui.GeneralTextScroll = -1;
    ClearTextBitmap(*bitmap, 0);
    Frames(1);
    EXPECT_EQ(ui.GeneralTextScroll, 0);
    EXPECT_GT(Lit(bitmap), 0);
    // The same scroll value: not rendered again.
    ClearTextBitmap(*bitmap, 0);
    Frames(1);
    EXPECT_EQ(Lit(bitmap), 0);
}

TEST_F(InfoTextsScreenTest, ThePlayerInformationTableHasARowForEachPlayer)
{
    ASSERT_TRUE(StartSample1(640, 480));
    Frames(2);
    OnPlayerInfoButtonPress(0, 0, &ui);
    ASSERT_EQ(ui.PlayerInfoOpen, 1);
    TextBitmap* bitmap = ui.FindGuiText("Player Info Text");
    ASSERT_NE(bitmap, nullptr);
    ClearTextBitmap(*bitmap, 0);
    Frames(1);
    // The header takes the first line (the sample set has no text 142);
    // the first player's row is the line below it.
    const QvFont* font = GetGlobalFont(0);
    ASSERT_NE(font, nullptr);
    QvTextRenderer renderer;
    QvRect line;
    renderer.MeasureTextInRect({0, 0, 0x3FFFFFFF, 0x3FFFFFFF}, "Ag", *font, &line);
    const int32_t h = line.bottom - line.top;
    ASSERT_GT(h, 0);
    const auto litRows = [&](int32_t top, int32_t bottom) {
        int32_t lit = 0;
        for (int32_t y = top; y < bottom && y < bitmap->Surface.height; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(bitmap->Surface.data + int64_t(y) * bitmap->Surface.pitch);
            for (int32_t x = 0; x < bitmap->Surface.width; ++x)
                lit += row[x] != 0 ? 1 : 0;
        }
        return lit;
    };
    EXPECT_GT(litRows(h, 2 * h), 0) << "the first player's row";
    OnPlayerInfoButtonPress(0, 0, &ui);
    EXPECT_EQ(ui.PlayerInfoOpen, 0);
}

TEST_F(InfoTextsScreenTest, AHoveredMessageTabPutsItsTextOnTheInformationLine)
{
    ASSERT_TRUE(StartSample1(640, 480));
    ASSERT_NE(world.MessageQueue.AddMessage(48, ui.LocalPlayer, 0, 0, 1), nullptr);
    Frames(3);
    PlayerMessage* message = ui.FindTabMessage(0);
    ASSERT_NE(message, nullptr);
    const std::string text = world.MessageQueue.GetMessageText(message);
    ASSERT_FALSE(text.empty()) << "message 48 names a player in the sample texts";
    CButton tab;
    ui.Gui.HoveredGadget = &tab;
    ui.HoveredItemKind = 5;
    ui.TooltipPendingId = 77;
    ui.HoveredItemIndex = 0;
    EXPECT_EQ(ui.BuildPanelItemInfo(), 1);
    char narrow[600] = {};
    WideToNarrow(ui.GuiTextBuffer, narrow, int(sizeof narrow));
    EXPECT_EQ(std::string(narrow), text);
    EXPECT_EQ(ui.TooltipPendingId, 0);
    // A tab past the messages: nothing.
    ui.HoveredItemKind = 5;
    ui.HoveredItemIndex = 3;
    EXPECT_EQ(ui.BuildPanelItemInfo(), 0);
    ui.Gui.HoveredGadget = nullptr;
}

int32_t TenListRows(CListBox*, void*) { return 10; }

TEST_F(InfoTextsScreenTest, TheListRowUnderThePointerBecomesTheHoveredRow)
{
    ASSERT_TRUE(StartSample1(640, 480));
    Frames(1);
    // The first in-game list box that keeps its hovered row.
    CListBox* list = nullptr;
    for (CWindow* window = ui.Gui.FirstWindow(); window && !list; window = window->Next)
        for (CButton* gadget = window->FirstGadget; gadget && !list; gadget = gadget->Next)
            if (gadget->OnFrame == &OnListRowFrame)
                list = dynamic_cast<CListBox*>(gadget);
    ASSERT_NE(list, nullptr);
    list->CountCallback = &TenListRows;
    QvTextRenderer renderer;
    QvRect line;
    renderer.MeasureTextInRect({0, 0, 0x3FFFFFFF, 0x3FFFFFFF}, "Ag", *GetGlobalFont(0), &line);
    const int32_t h = line.bottom - line.top;
    ASSERT_GT(h, 0);
    QvRect screen;
    list->GetScreenRect(screen);
    struct Case {
        int32_t x, y;     // from the list's top-left corner, pixels
        int32_t scroll;   // the bar's value, when it is enabled
        int32_t hovered;
    };
    const Case cases[] = {
        {2, 0, 0, 0},             {2, h - 1, 0, 0},      {2, h, 0, 1},
        {2, 3 * h + 1, 0, 3},     {2, 1, h * 2, 2},      {2, 9 * h, h * 2, -1},   // row 11 does not exist
        {-1, 1, 0, -1},           {2, -1, 0, -1},
    };
    CVerticalSlider* bar = list->ScrollBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " scroll " << c.scroll);
        if (bar) {
            bar->Enabled = c.scroll != 0 ? 1 : 0;
            bar->SetRange(0, 100 * h, c.scroll);
        } else if (c.scroll != 0) {
            continue;
        }
        ui.Gui.Pointer = QvPoint{screen.left + c.x, screen.top + c.y};
        list->HoveredRow = 7;
        OnListRowFrame(list, &ui);
        EXPECT_EQ(list->HoveredRow, c.hovered);
    }
}

} // namespace
