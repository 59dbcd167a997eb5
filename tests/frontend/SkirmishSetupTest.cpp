// The skirmish set-up's slots: command 21 fills them, command 90's start
// writes them into the game settings by the one numbering.
#include <gtest/gtest.h>

#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/Lobby.h"
#include "frontend/LobbyPlayerList.h"
#include "library/Settings.h"

TEST(SkirmishSetup, CommandTwentyOnePutsFourComputersAfterThePlayer)
{
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    FrontEndCommand(0, 21, &frontEnd);
    EXPECT_EQ(frontEnd.FrontEndScreen, 7);
    EXPECT_EQ(frontEnd.ReturnWindow, 9);
    CLobby& lobby = GetFrontEndLobby();
    EXPECT_TRUE(lobby.Slots[0].Human());
    for (int s = 1; s <= 4; ++s) {
        EXPECT_TRUE(lobby.Slots[s].Computer()) << s;
        EXPECT_EQ(lobby.Slots[s].ComputerType, 0);
    }
    EXPECT_TRUE(lobby.Slots[5].Empty());
    EXPECT_EQ(lobby.ComputerCount, 4);
    EXPECT_EQ(lobby.HumanCount, 1);
    frontEnd.FrontEndScreen = 0;
    frontEnd.ReturnWindow = 0;
    frontend_screens::ResetLobby(frontEnd);
}

TEST(SkirmishSetup, TheStartNumbersThePlayerThenTheComputers)
{
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    frontend_screens::PrepareSkirmishSetup(frontEnd);
    CLobby& lobby = GetFrontEndLobby();
    // The player removes the computer in slot 2, sets slot 3's type, and
    // allies with slot 4 (computers accept).
    ASSERT_TRUE(RemovePlayer(lobby, -1, 2, -1));
    NextComputerType(lobby, 3);
    ToggleAllianceWish(lobby, 4);
    lobby.Slots[4].AllianceWish[0] = 1;
    CGameSettings& game = GetSettings().Game;
    const int32_t savedKinds[8] = {game.ComputerPlayerKinds[0], game.ComputerPlayerKinds[1],
                                   game.ComputerPlayerKinds[2], game.ComputerPlayerKinds[3],
                                   game.ComputerPlayerKinds[4], game.ComputerPlayerKinds[5],
                                   game.ComputerPlayerKinds[6], game.ComputerPlayerKinds[7]};
    frontend_screens::WriteSkirmishSlots(frontEnd);
    EXPECT_EQ(game.LocalPlayerNumber, 3);
    const int32_t kinds[8] = {9, 9, 9, 255, 0, 1, 0, 9};
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(game.ComputerPlayerKinds[n], kinds[n]) << n;
    EXPECT_EQ(game.ComputerCount, 3);
    EXPECT_EQ(game.IsStartAlly(0, 3), 1);
    EXPECT_EQ(game.IsStartAlly(3, 0), 1);
    EXPECT_EQ(game.IsStartAlly(0, 1), 0);
    for (int n = 0; n < 8; ++n)
        game.ComputerPlayerKinds[n] = savedKinds[n];
    const uint8_t none[8] = {};
    for (int r = 0; r < 8; ++r)
        game.SetStartAllianceRow(r, none);
    game.ComputerCount = 0;
    frontend_screens::ResetLobby(frontEnd);
}
