// The front end's default input hooks over the real screens: a click in the
// lobby's alliance box, the chat line being edited, a click on the campaign
// map, each through the injected pointer and the loop.
#include <gtest/gtest.h>

#include <mutex>

#include "LobbyPicture.h"
#include "frontend/Availability.h"
#include "frontend/CampaignMap.h"
#include "frontend/FrontEndInput.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/LevelSelection.h"
#include "frontend/LobbyPlayerList.h"
#include "library/Settings.h"

using namespace fetest;

namespace {

// Each test brings up a real screen, acts through the pointer or a command, and reads the outcome
// back from the lobby, the hook table or the settings. Those are reached through global accessors,
// so a test that changes the settings has to put them back.
class FrontEndHooksTest : public LobbyPictureFixture {
protected:
    // The pointer over Ann's alliance box (her row is the second).
    void PointAtAnnsAllianceBox()
    {
        CButton* list = Gadget(32, 462);
        ASSERT_NE(list, nullptr);
        QvRect rect;
        list->GetScreenRect(rect);
        // Aims half a box in from the box's left edge and half a box below the top of the second
        // row, which starts one row height down the list.
        MoveTo(rect.left + kAllianceBoxLeft + kAllianceBoxSize / 2,
               rect.top + kPlayerListRowHeight + kAllianceBoxSize / 2);
    }
    uint8_t HostsWishTowardAnn()
    {
        CLobby& lobby = GetFrontEndLobby();
        // The slot is read with the lobby's lock held. Slot 0 is the host and index 1 is Ann, so
        // this is one direction of the alliance only.
        std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
        return lobby.Slots[0].AllianceWish[1];
    }
};

TEST_F(FrontEndHooksTest, AClickInAnAllianceBoxTogglesTheWishOnlyOnTheLobbyScreen)
{
    ShowTwoPlayerLobby();
    // The cases run in sequence on one lobby: the first click turns the wish from on to 0, the
    // second turns it back to 1, and the third, made on screen 0, must leave that 1 alone.
    const struct {
        uint8_t screen;
        uint8_t wish;
    } cases[] = {{16, 0}, {16, 1}, {0, 1}};
    for (const auto& c : cases) {
        frontEnd().FrontEndScreen = c.screen;
        PointAtAnnsAllianceBox();
        PressAndRelease();
        EXPECT_EQ(HostsWishTowardAnn(), c.wish) << int(c.screen);
    }
}

TEST_F(FrontEndHooksTest, TheChatLineIsInUseWhileItIsEdited)
{
    ShowTwoPlayerLobby();
    frontEnd().FrontEndScreen = 16;
    const FrontEndInputHooks& hooks = GetFrontEndInputHooks();
    ASSERT_NE(hooks.IsLobbyChatInUse, nullptr);
    ASSERT_NE(hooks.LobbyChatKey, nullptr);
    EXPECT_EQ(hooks.IsLobbyChatInUse(frontEnd()), 0);
    PointAt(32, kLobbyChatInput);
    PressAndRelease();
    Frame();
    EXPECT_TRUE(IsChatInputEditing(frontEnd()));
    EXPECT_EQ(hooks.IsLobbyChatInUse(frontEnd()), 1);
    // A click elsewhere ends the edit.
    MoveTo(2, 2);
    PressAndRelease();
    Frame();
    EXPECT_EQ(hooks.IsLobbyChatInUse(frontEnd()), 0);
}

TEST_F(FrontEndHooksTest, TheLobbysSelectedLevelBoxShowsTheLevelTheHostSends)
{
    for (int32_t window : {32, 9}) {
        if (window == 32)
            ShowTwoPlayerLobby();
        else
            ShowSkirmishSetup();
        ASSERT_NE(Gadget(window, 456), nullptr) << window;
        // Emptied before each pass, so that a name left by window 32 cannot satisfy the check for
        // window 9.
        GetLevelCatalogue().LobbyLevelName[0] = 0;
        SetSelectedLevelName(u"Meadow");
        Frame();
        EXPECT_EQ(std::u16string(GetLevelCatalogue().LobbyLevelName), u"Meadow") << window;
        SetSelectedLevelName(u"");
        GetLevelCatalogue().LobbyLevelName[0] = 0;
    }
}

TEST_F(FrontEndHooksTest, TheStartCommandWritesTheGameOptionsIntoTheSettings)
{
    ShowMainMenu();
    CGameSettings& game = GetSettings().Game;
    const int32_t savedFog = game.FogOfWar, savedWalls = game.ImpenetrableWalls;
    const int32_t savedCustom = game.WriteCustomGameOptions, savedMode = game.GameMode;
    const std::u16string savedLevel = game.GetLevelName();
    const uint32_t savedWord = GetFrontEndLobby().Options.OptionWord;
    const int32_t savedEntry = FrontEndEntryWindow();
    // The fog option is switched on in both cases, so a FogOfWar still at 0 after the second shows
    // that the refused level name stopped the command before it wrote anything.
    const struct {
        const char16_t* level;
        int32_t fog;
    } cases[] = {{u"level1", 1}, {u"..\\level1", 0}};  // no start, nothing written
    for (const auto& c : cases) {
        game.WriteCustomGameOptions = 0;
        game.SetFogOfWar(0);
        game.SetImpenetrableWalls(0);
        game.GameMode = 2;
        game.SetLevelName(c.level);
        SetOptionFogOfWar(1);
        SetOptionImpenetrableWalls(c.fog);
        FrontEndCommand(0, 12, &frontEnd());
        EXPECT_EQ(game.FogOfWar, c.fog);
        EXPECT_EQ(game.ImpenetrableWalls, c.fog);
        // Drops the exit and the flags a successful start leaves behind, so the next case begins
        // from an idle front end.
        frontEnd().ClearExit();
        frontEnd().FrontEndFlags = 0;
    }
    game.SetFogOfWar(savedFog);
    game.SetImpenetrableWalls(savedWalls);
    game.WriteCustomGameOptions = savedCustom;
    game.GameMode = savedMode;
    game.SetLevelName(savedLevel.c_str());
    GetFrontEndLobby().Options.OptionWord = savedWord;
    FrontEndEntryWindow() = savedEntry;
}

} // namespace
