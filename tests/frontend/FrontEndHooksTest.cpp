// The front end's default input hooks over the real screens: a click in the
// lobby's alliance box, the chat line being edited, a click on the campaign
// map, each through the injected pointer and the loop.
#include <gtest/gtest.h>

#include <mutex>

#include "LobbyPicture.h"
#include "frontend/CampaignMap.h"
#include "frontend/FrontEndInput.h"
#include "frontend/LevelSelection.h"
#include "frontend/LobbyPlayerList.h"

using namespace fetest;

namespace {

class FrontEndHooksTest : public LobbyPictureFixture {
protected:
    // The pointer over Ann's alliance box (her row is the second).
    void PointAtAnnsAllianceBox()
    {
        CButton* list = Gadget(32, 462);
        ASSERT_NE(list, nullptr);
        QvRect rect;
        list->GetScreenRect(rect);
        MoveTo(rect.left + kAllianceBoxLeft + kAllianceBoxSize / 2,
               rect.top + kPlayerListRowHeight + kAllianceBoxSize / 2);
    }
    uint8_t HostsWishTowardAnn()
    {
        CLobby& lobby = GetFrontEndLobby();
        std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
        return lobby.Slots[0].AllianceWish[1];
    }
};

TEST_F(FrontEndHooksTest, AClickInAnAllianceBoxTogglesTheWishOnlyOnTheLobbyScreen)
{
    ShowTwoPlayerLobby();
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
        GetLevelCatalogue().LobbyLevelName[0] = 0;
        SetSelectedLevelName(u"Meadow");
        Frame();
        EXPECT_EQ(std::u16string(GetLevelCatalogue().LobbyLevelName), u"Meadow") << window;
        SetSelectedLevelName(u"");
        GetLevelCatalogue().LobbyLevelName[0] = 0;
    }
}

} // namespace
