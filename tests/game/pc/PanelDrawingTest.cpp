// The panel's drawing as the 2-D primitives it queues with a recording
// engine: the digit sets' loading, numbers (low-resolution digits below 640
// pixels), sprite-button state colours, an item cell's marks, the tab bar
// and the pay-day clock.
#include "ControlPanelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "game/gui/GuiSprites.h"
#include "game/things/RenderInfo.h"

namespace {

using cptest::ControlPanelTest;

// Records each queued primitive: screen position, layer, the sprite's
// handle and pixel size, its tint and flags.
class PdEngine : public CEngineInterface {
public:
    // A flat copy of what was passed in, taken at the time of the call, so the checks don't depend
    // on render info that may be changed or gone later.
    struct Primitive {
        int32_t x, y, layer;
        uint32_t handle;
        int32_t width, height;
        uint8_t tint[4];
        uint32_t flags;
    };
    // The name is stored as "name#kind/flags" and the handle follows from the number of names so
    // far: the first load after a clear gives 501, the second 502.
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle, int32_t,
                               int32_t) override
    {
        names.push_back(std::string(name) + "#" + std::to_string(kind) + "/" + std::to_string(flags));
        if (handle)
            *handle = 500 + uint32_t(names.size());
        // failAt counts from 1, since the name was added before the comparison. Its default of 0
        // therefore matches no load. A failing load still leaves its name and handle behind.
        return failAt == int32_t(names.size()) ? 0 : 1;
    }
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo* info) override
    {
        Primitive p{x, y, int32_t(depth), 0, 0, 0, {}, 0};
        // Without an animation the handle, size and flags stay 0 but the primitive is still
        // queued, so a count of primitives includes such calls.
        if (info && info->Animation) {
            p.handle = info->Animation->Handle;
            p.width = int32_t(info->Animation->ParameterU32(0));
            p.height = int32_t(info->Animation->ParameterU32(4));
            p.flags = info->Animation->Flags;
        }
        if (info)
            for (int32_t i = 0; i < 4; ++i)
                p.tint[i] = info->Tint[i];
        queued.push_back(p);
        return 1;
    }
    void SetAlternateViewport(const QvRect&) override {}
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        // Texture numbers start at 9000, far from the sprite handles used in these tests, and rise
        // by one for each created texture whose index is asked for.
        if (index)
            *index = 9000 + textures++;
        return 1;
    }
    int32_t UpdateTexture(uint32_t texture, const QvSurface*, int32_t) override
    {
        updated.push_back(texture);
        return 1;
    }
    uint32_t textures = 0;
    std::vector<uint32_t> updated;
    std::vector<std::string> names;
    std::vector<Primitive> queued;
    int32_t failAt = 0;
};

class PanelDrawingTest : public ControlPanelTest {
protected:
    void SetUp() override
    {
        ControlPanelTest::SetUp();
        // Has to follow the base class's SetUp, so that this recording engine is the one in place
        // when the test draws.
        manager.Engine = &drawEngine;
        for (int32_t i = 0; i < kGuiSpriteCount; ++i) {
            ResourceParameters parameters;
            parameters.Kind = 2;
            sprites.Entries[i].Clear();
            // Sprite i gets handle 1000 + i, so a handle in a check reads back as a sprite number:
            // 1044 is sprite 44.
            sprites.Entries[i].Set(uint32_t(1000 + i), parameters);
        }
        face->GuiSprites = &sprites;
    }
    void TearDown() override
    {
        // The sprite set belongs to this fixture, so the interface lets go of it before the base
        // class tears the interface's surroundings down.
        face->GuiSprites = nullptr;
        ControlPanelTest::TearDown();
    }
    std::vector<uint32_t> Handles() const
    {
        std::vector<uint32_t> out;
        for (const auto& p : drawEngine.queued)
            out.push_back(p.handle);
        return out;
    }

    PdEngine drawEngine;
    GuiSpriteSet sprites;
};

TEST_F(PanelDrawingTest, DigitSetsLoadInOrderAndOneFailureFailsTheLoad)
{
    ASSERT_EQ(face->LoadDigitSprites(), 1);
    // Four sets of ten digits, loaded one set after another: names 0 to 9 are the first set, 20 to
    // 29 the third. The third set's zero is thus the 21st load and has handle 521.
    ASSERT_EQ(drawEngine.names.size(), 40u);
    EXPECT_EQ(drawEngine.names[0], "Gui\\icons\\i-0#2/524288");
    EXPECT_EQ(drawEngine.names[19], "Gui\\icons\\mana\\s-9#2/524288");
    EXPECT_EQ(drawEngine.names[20], "Gui\\icons\\lo-0#2/524288");
    EXPECT_EQ(drawEngine.names[39], "Gui\\spells\\rt-9#2/524288");
    EXPECT_EQ(face->DigitSprites[2][0].Handle, 521u);
    EXPECT_EQ(face->DigitSprites[0][0].ParameterU32(0), 4096u);
    // Both the handles and failAt count from the length of this list. Without the clear, the 13th
    // load of the second run would be number 53 and the failure would never come.
    drawEngine.names.clear();
    drawEngine.failAt = 13;
    EXPECT_EQ(face->LoadDigitSprites(), 0);
    // Loading stops at the failing sprite and does not try the remaining 27.
    EXPECT_EQ(drawEngine.names.size(), 13u);
    EXPECT_EQ(face->DigitSpritesLoaded, 0);
}

TEST_F(PanelDrawingTest, NumbersUseLowResolutionDigitsBelow640Pixels)
{
    ASSERT_EQ(face->LoadDigitSprites(), 1);
    const uint8_t white[4] = {255, 255, 255, 255};
    // -305 right-aligned in 7 digits: three empty places, the minus, 3, 0, 5.
    face->DrawNumber(-305, 100, 200, white, 1, 7, 0);
    // The three empty places queue nothing; they just move the minus and the digits to the right.
    ASSERT_EQ(drawEngine.queued.size(), 4u);
    const uint32_t normal0 = face->DigitSprites[0][0].Handle;
    EXPECT_EQ(Handles(), (std::vector<uint32_t>{1106, normal0 + 3, normal0, normal0 + 5}));
    // Positions are in units of a 2560 by 1920 screen, a quarter of which is the 640 by 480 pixel
    // one. The minus after three places of 48 units stands at (100 + 144) / 4 = 61 and the 3 at
    // (100 + 192) / 4 = 73.
    EXPECT_EQ(drawEngine.queued[0].x, (100 + 3 * 48) * 640 / 2560);
    EXPECT_EQ(drawEngine.queued[1].x, (100 + 4 * 48) * 640 / 2560);
    EXPECT_EQ(drawEngine.queued[1].y, 200 * 480 / 1920);
    EXPECT_EQ(drawEngine.queued[1].width, 48 * 640 / 2560);
    EXPECT_EQ(drawEngine.queued[1].layer, 2);
    // The most negative 64-bit value: its magnitude, 19 digits and a minus.
    drawEngine.queued.clear();
    face->DrawNumber(std::numeric_limits<int64_t>::min(), 0, 0, white, 0, 0, 1);
    ASSERT_EQ(drawEngine.queued.size(), 20u);
    // The magnitude is 9223372036854775808, one more than a signed 64-bit value can hold, so
    // negating the number in its own type would not give this leading 9.
    EXPECT_EQ(drawEngine.queued[1].handle, normal0 + 9);
    EXPECT_EQ(drawEngine.queued[1].width, 96 * 640 / 2560);
    // Below 640 pixels the low-resolution set.
    ASSERT_EQ(GetDisplay().SetScreenMode({400, 300, 16, 1, 0, 1}), 1);
    drawEngine.queued.clear();
    face->DrawNumber(7, 0, 0, white, 0, 0, 0);
    ASSERT_EQ(drawEngine.queued.size(), 1u);
    // Set 2 is the low-resolution one, where the same digit on the wider screen came from set 0.
    EXPECT_EQ(drawEngine.queued[0].handle, face->DigitSprites[2][7].Handle);
}

TEST_F(PanelDrawingTest, TheAllyButtonUploadsTheAllyTextWhileActive)
{
    BuildGui();
    TextBitmap* text = face->FindGuiText("Ally window Text");
    ASSERT_NE(text, nullptr);
    // Created at 256 by 64 pixels through the recording engine, which is what makes the tiles'
    // uploads countable below.
    ASSERT_EQ(CreateTextBitmap(&drawEngine, 256, 64, "Ally window Text", *text), 1);
    CButton button;
    button.Arg1 = 142;
    for (const int32_t enabled : {1, 0, 2}) {
        SCOPED_TRACE(enabled);
        // Cleared in each round so that uploads from creating the bitmap or from the round before
        // are not counted as this draw's.
        drawEngine.updated.clear();
        drawEngine.queued.clear();
        button.Enabled = enabled;
        DrawAllyWindowButton(&button, face.get());
        // Two by two tiles of 128 x 32 pixels, uploaded before the button.
        EXPECT_EQ(drawEngine.updated.size(), enabled == 1 ? 4u : 0u);
    }
    FreeTextBitmap(*text);
}

TEST_F(PanelDrawingTest, SpriteButtonsTakeTheirStateColours)
{
    BuildGui();
    CButton* toggle = Gadget(18, 4);     // the open/close button, art 44
    struct Case {
        int32_t state;
        int32_t hover;
        int32_t drawn;
        uint8_t red, green, blue;
        uint32_t addFlag;
    };
    // State 1 draws white and gains flag 8 when hovered, state 2 draws dark red, state 3 grey, and
    // state 0 queues nothing.
    const Case cases[] = {{1, 0, 1, 255, 255, 255, 0}, {1, 1, 1, 255, 255, 255, 8}, {2, 0, 1, 100, 0, 0, 0},
                          {3, 0, 1, 100, 100, 100, 0}, {0, 0, 0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        drawEngine.queued.clear();
        toggle->Enabled = c.state;
        toggle->Hover = c.hover;
        DrawSpriteButton(toggle, face.get());
        ASSERT_EQ(int32_t(drawEngine.queued.size()), c.drawn);
        // State 0 leaves the list empty, so there is no first primitive to look at.
        if (!c.drawn)
            continue;
        const auto& p = drawEngine.queued[0];
        EXPECT_EQ(p.handle, 1044u);
        EXPECT_EQ(p.layer, 6);
        EXPECT_EQ(p.tint[0], c.red);
        EXPECT_EQ(p.tint[1], c.green);
        EXPECT_EQ(p.tint[2], c.blue);
        EXPECT_EQ(p.flags & 8u, c.addFlag);
    }
    // Minimap window: the sell button shows only while hovered or selling.
    CButton* sell = Gadget(20, 1);
    drawEngine.queued.clear();
    sell->Hover = 0;
    DrawSpriteButton(sell, face.get());
    EXPECT_TRUE(drawEngine.queued.empty());
    // Tool state 4 is the selling case: the button now appears although Hover is still 0.
    face->ToolState = 4;
    DrawSpriteButton(sell, face.get());
    ASSERT_EQ(drawEngine.queued.size(), 1u);
    EXPECT_EQ(drawEngine.queued[0].handle, 1033u);
}

TEST_F(PanelDrawingTest, ItemCellsShowTheirMarks)
{
    FillTypes();
    // No money against a cost of 10 per tile makes room 2 unaffordable, which the drawing shows by
    // a tint of 100 instead of 255.
    world.player.Money = 0;
    world.rooms[2].CostPerTile = 10;
    world.rooms[2].MainGraphic.Kind = 2;
    // Handles 77 and 78 lie well below the sprite set's 1000 and up, so a room's own picture can't
    // be mistaken for a mark in the checks.
    world.rooms[2].MainGraphic.Handle = 77;
    world.rooms[7].MainGraphic.Kind = 2;
    world.rooms[7].MainGraphic.Handle = 78;
    world.player.SetRoomAvailability(7, 4);
    OwnRoom(7, 2, 2);
    world.player.SetRoomAvailability(3, 2);
    BuildGui();
    face->PanelOpen = 1;
    Window(1)->Width = 1864;
    Window(1)->Height = 300;
    // The window's size is set by hand and its cells laid out before drawing. Cell n is gadget n +
    // 1 of the window, so cell 1 is drawn through gadget 2.
    face->LayoutPanelGrid(Window(1));
    face->ToolState = 3;
    face->ToolRoomType = 2;
    // Cell 1: room 2 unaffordable and selected; cell 2: room 7 of code 4;
    // cell 3: room 3 researchable.
    DrawPanelItem(Gadget(1, 2), face.get());
    ASSERT_EQ(drawEngine.queued.size(), 2u);
    EXPECT_EQ(drawEngine.queued[0].handle, 77u);
    EXPECT_EQ(drawEngine.queued[0].tint[0], 100);
    EXPECT_EQ(drawEngine.queued[0].layer, 7);
    EXPECT_EQ(drawEngine.queued[1].handle, 1174u);   // selected-room
    EXPECT_EQ(drawEngine.queued[1].layer, 5);
    drawEngine.queued.clear();
    world.player.Money = 1000;
    DrawPanelItem(Gadget(1, 3), face.get());
    ASSERT_EQ(drawEngine.queued.size(), 2u);
    EXPECT_EQ(drawEngine.queued[0].handle, 78u);
    EXPECT_EQ(drawEngine.queued[0].tint[0], 255);
    EXPECT_EQ(drawEngine.queued[1].handle, 1235u);   // the slash of code 4
    EXPECT_EQ(drawEngine.queued[1].layer, 3);
    drawEngine.queued.clear();
    DrawPanelItem(Gadget(1, 4), face.get());
    // A room that can merely be researched shows the icon in place of its own picture, so there is
    // one primitive and not two.
    ASSERT_EQ(drawEngine.queued.size(), 1u);
    EXPECT_EQ(drawEngine.queued[0].handle, 1118u);   // the rooms' research icon
    // A cell with nothing to show draws nothing.
    drawEngine.queued.clear();
    DrawPanelItem(Gadget(1, 6), face.get());
    EXPECT_TRUE(drawEngine.queued.empty());
}

TEST_F(PanelDrawingTest, TabBarEndPiecesFillToTheRightEdge)
{
    BuildGui();
    DrawPanelTabBar(Window(18), face.get());
    // Five tiles of 512 across, then the two end pieces of 240 from 2080.
    ASSERT_EQ(drawEngine.queued.size(), 7u);
    EXPECT_EQ(drawEngine.queued[0].handle, 1072u);
    EXPECT_EQ(drawEngine.queued[5].handle, 1217u);
    EXPECT_EQ(drawEngine.queued[5].x, 2080 * 640 / 2560);
    EXPECT_EQ(drawEngine.queued[5].width, 240 * 640 / 2560);
    EXPECT_EQ(drawEngine.queued[6].x, 2320 * 640 / 2560);
}

TEST_F(PanelDrawingTest, PayDayClockWithoutASpanDrawsFull)
{
    world.player.LastPayDayTime = 50;
    // With the world's pay day at 0 and the last one at 50 there is no positive span to take a
    // fraction of. The clock then queues its two full pieces, the second tinted with 0 red.
    world.player.WorldPayDayTime = 0;
    face->DrawPayDayClock(516, 12);
    ASSERT_EQ(drawEngine.queued.size(), 2u);
    EXPECT_EQ(drawEngine.queued[0].handle, 1086u);
    EXPECT_EQ(drawEngine.queued[1].handle, 1087u);
    EXPECT_EQ(drawEngine.queued[1].tint[0], 0);
    EXPECT_EQ(drawEngine.queued[1].layer, 3);
}

} // namespace
