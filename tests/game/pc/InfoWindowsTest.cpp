// The information windows: the player information cells' formats, the
// window's toggle under the options menu, the fight button's view move and
// the tooltip's source.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/pc/InGameWindowTable.h"
#include "game/players/Player.h"
#include "game/support/TestWorld.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "platform/Input.h"

namespace {

// The cell formatter is a static function and is tested alone; the other tests run a player
// interface on a 640 x 480 display, with a one-player world and a real command ring. They set the
// interface's fields directly, call a button handler or a selection method, and then check the
// fields, the windows or the commands left in the ring. The video settings are global, so the
// fixture saves them before opening the display and puts them back at the end.
TEST(PlayerInfoCell, FormatsValuesThousandsAndUnshared)
{
    // Thousands are cut off, not rounded: 1999 gives "1K". A value that isn't shared gives "-"
    // even when it is 0, so a hidden value can't be mistaken for a real zero.
    const struct {
        int32_t value, shared;
        const char* text;
    } cases[] = {
        {999, 1, "999"}, {1000, 1, "1K"}, {1999, 1, "1K"}, {25000, 1, "25K"},
        {-5, 1, "-5"},   {0, 1, "0"},     {1000, 0, "-"},  {0, 0, "-"},
    };
    for (const auto& c : cases) {
        // Starts with other text, so a call that wrote nothing would fail the comparison.
        char out[16] = "x";
        CDefaultPlayerInterface::FormatPlayerInfoCell(out, sizeof out, c.value, c.shared);
        EXPECT_STREQ(out, c.text) << c.value << " shared " << c.shared;
    }
    // A narrow buffer is never overrun.
    char narrow[3];
    // The full text would be "123K"; three bytes hold "12" and the terminator.
    CDefaultPlayerInterface::FormatPlayerInfoCell(narrow, sizeof narrow, 123456, 1);
    EXPECT_STREQ(narrow, "12");
}

// Knows a single player and answers null for any other tag. Its map is 64 tiles of 4096 units on a
// side.
class InfoTestWorld : public gametest::TestWorld {
public:
    CPlayer* GetPlayer(uint16_t tag) override { return tag == player.TagId ? &player : nullptr; }
    int32_t IsPointOnMap(const CFixedVector& p) override
    {
        // The upper bound is exclusive: 262143 is still on the map, 262144 (64 * 4096) is not.
        return p.x >= 0 && p.y >= 0 && p.x < 64 * 4096 && p.y < 64 * 4096 ? 1 : 0;
    }
    CPlayer player;
};

// World, manager and interface are wired together by plain pointers, so the interface is destroyed
// in TearDown while the other two still exist.
class InfoWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CVideoSettings& video = GetSettings().Video;
        // Saved before the fields are overwritten; TearDown reads the array back by the same
        // positions.
        saved[0] = video.ScreenWidth;
        saved[1] = video.ScreenHeight;
        saved[2] = video.ScreenDepth;
        saved[3] = video.ScreenWindowed;
        saved[4] = video.EngineId;
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        video.EngineId = 3;
        ASSERT_EQ(GetDisplay().Open(), 1);
        manager.World = &world;
        face = std::make_unique<CDefaultPlayerInterface>();
        face->GameManager = &manager;
        face->World = &world;
        face->LocalPlayer = world.player.TagId;
        // The interface is passed as the owner of the windows, so it has to exist before the table
        // is built.
        ASSERT_EQ(face->Gui.CreateFromTable(GetInGameWindowTable(), face.get()), 1);
    }
    void TearDown() override
    {
        // The gadgets and then the interface go while the display is still open; closing comes
        // after them.
        face->Gui.DeleteGadgets();
        face.reset();
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = saved[0];
        video.ScreenHeight = saved[1];
        video.ScreenDepth = saved[2];
        video.ScreenWindowed = saved[3];
        video.EngineId = saved[4];
    }
    // Empties the command ring and writes each command as type:param1,param2,param3. A second call
    // returns only what was issued in between.
    std::vector<std::string> Issued()
    {
        std::vector<std::string> out;
        PlayerCommand c;
        while (manager.CommandRing.Pop(&c))
            out.push_back(std::to_string(c.Type) + ":" + std::to_string(c.Param1) + "," + std::to_string(c.Param2) +
                          "," + std::to_string(c.Param3));
        return out;
    }

    InfoTestWorld world;
    CGameManager manager;
    std::unique_ptr<CDefaultPlayerInterface> face;
    int32_t saved[5] = {};
};

TEST_F(InfoWindowsTest, PlayerInfoOpensOnlyOutsideTheOptionsButAlwaysCloses)
{
    CWindow* window = face->Gui.FindWindow(38);
    face->OptionsOpen = 1;
    OnPlayerInfoButtonPress(0, 0, face.get());
    EXPECT_EQ(face->PlayerInfoOpen, 0);
    EXPECT_FALSE(window->Visible);
    face->OptionsOpen = 0;
    OnPlayerInfoButtonPress(0, 0, face.get());
    EXPECT_EQ(face->PlayerInfoOpen, 1);
    EXPECT_TRUE(window->Visible);
    // The options menu blocks opening but not closing, so the open window still goes away here.
    face->OptionsOpen = 1;
    OnPlayerInfoButtonPress(0, 0, face.get());
    EXPECT_EQ(face->PlayerInfoOpen, 0);
    EXPECT_FALSE(window->Visible);
}

TEST_F(InfoWindowsTest, OwnRowAlwaysShowsItsStatistics)
{
    char out[16];
    // The row's player is also the viewing player, so the real value, 0, is shown and not "-".
    EXPECT_STREQ(face->PlayerInfoCellText(2, world.player, world.player.TagId, out, sizeof out), "0");
    // A player that shares nothing with the local one: "-".
    CPlayer other;
    EXPECT_STREQ(face->PlayerInfoCellText(2, other, world.player.TagId, out, sizeof out), "-");
}

TEST_F(InfoWindowsTest, FightButtonMovesTheViewToTheFight)
{
    face->FirstFightTileX = 12;
    face->FirstFightTileY = 30;
    OnFightButtonPress(0, 0, face.get());
    // The tile is packed into one number with y above the low 16 bits: 30 * 65536 + 12 = 1966092.
    // The list comparison also proves that no second command was issued.
    EXPECT_EQ(Issued(), (std::vector<std::string>{"4:" + std::to_string(30 * 65536 + 12) + ",0,0"}));
}

TEST_F(InfoWindowsTest, TooltipSourceByGadgetThingAndForce)
{
    CButton gadget;
    gadget.TooltipId = 700;
    face->HoveredItemKind = 2;
    face->Gui.HoveredGadget = &gadget;
    face->SelectTooltipSource(0);
    EXPECT_EQ(face->TooltipPendingId, 700);
    EXPECT_EQ(face->TooltipSourceGadget, &gadget);

    // The tooltip shown already: the pending choice is left alone, so the
    // delay is not restarted.
    face->TooltipCurrentId = 700;
    face->TooltipPendingId = 0;
    face->TooltipSourceGadget = nullptr;
    face->SelectTooltipSource(0);
    EXPECT_EQ(face->TooltipPendingId, 0);
    EXPECT_EQ(face->TooltipSourceGadget, nullptr);

    // With no panel item under the pointer only a gadget with a tooltip counts.
    face->HoveredItemKind = 6;
    face->Gui.HoveredTooltipGadget = nullptr;
    face->SelectTooltipSource(33);
    EXPECT_EQ(face->TooltipPendingId, -1);
    EXPECT_EQ(face->TooltipThingTag, 33);
    // The current id was still 700, so a change of source also ends the tooltip on show.
    EXPECT_EQ(face->TooltipCurrentId, 0);
    // Makes the thing's help the tooltip on show. The pending 5 is a marker that survives only if
    // the next call leaves the choice alone.
    face->TooltipCurrentId = -1;
    face->TooltipPendingId = 5;
    face->SelectTooltipSource(33);   // the same thing's help: unchanged
    EXPECT_EQ(face->TooltipPendingId, 5);
    // The current id is still -1, but the tag differs, so the help is chosen anew for thing 34.
    face->SelectTooltipSource(34);
    EXPECT_EQ(face->TooltipPendingId, -1);
    EXPECT_EQ(face->TooltipThingTag, 34);

    // A forced id wins over the hovered gadget's own 700, and no source gadget is kept.
    face->TooltipForced = 1;
    face->TooltipForcedId = 901;
    face->Gui.HoveredGadget = &gadget;
    face->HoveredItemKind = 0;
    face->SelectTooltipSource(34);
    EXPECT_EQ(face->TooltipPendingId, 901);
    EXPECT_EQ(face->TooltipSourceGadget, nullptr);
    // The gadget is a local of this test, while the interface lives on until TearDown.
    face->Gui.HoveredGadget = nullptr;
}

} // namespace
