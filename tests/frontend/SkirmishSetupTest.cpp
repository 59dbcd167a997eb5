// The skirmish set-up's slots: command 21 fills them, command 90's start
// writes them into the game settings by the one numbering.
#include <gtest/gtest.h>

#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/Lobby.h"
#include "frontend/LobbyPlayerList.h"
#include "library/Settings.h"

// Drives the front end's lobby from its commands and helper calls, then checks what reaches the
// lobby slots and the game settings. A skirmish is written to the settings directly from the
// slots, while a start passed to the lobby's actions waits for the next lobby frame. The front
// end, lobby, settings and hooks are reached through global getters and shared by the tests, so
// each test ends by resetting the lobby.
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
    // Slots 1 to 4 hold the computers, so an empty slot 5 shows that the filling stops there.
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
    // The toggle above sets only the player's own wish; the computer's answer, its wish towards
    // slot 0, is set by hand here.
    lobby.Slots[4].AllianceWish[0] = 1;
    CGameSettings& game = GetSettings().Game;
    const int32_t savedKinds[8] = {game.ComputerPlayerKinds[0], game.ComputerPlayerKinds[1],
                                   game.ComputerPlayerKinds[2], game.ComputerPlayerKinds[3],
                                   game.ComputerPlayerKinds[4], game.ComputerPlayerKinds[5],
                                   game.ComputerPlayerKinds[6], game.ComputerPlayerKinds[7]};
    frontend_screens::WriteSkirmishSlots(frontEnd);
    EXPECT_EQ(game.LocalPlayerNumber, 3);
    // Indexed by player number: the human in slot 0 becomes 3 (255), and the computers left in
    // slots 1, 3 and 4 become 4, 5 and 6 with types 0, 1 and 0. The removed slot 2 leaves no gap,
    // and unused numbers read 9.
    const int32_t kinds[8] = {9, 9, 9, 255, 0, 1, 0, 9};
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(game.ComputerPlayerKinds[n], kinds[n]) << n;
    EXPECT_EQ(game.ComputerCount, 3);
    // Alliance rows count from player number 3, so row 0 is the player and row 3 is number 6, the
    // computer of slot 4.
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

TEST(FrontEndLobbyStart, TheStartWritesTheSettingsOnTheMainThread)
{
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    frontend_screens::ResetLobby(frontEnd);
    CLobby& lobby = GetFrontEndLobby();
    CGameSettings& game = GetSettings().Game;
    const int32_t savedMode = game.GameMode, savedNumber = game.LocalPlayerNumber;
    const int32_t savedReturn = GetSettings().Player.ReturnMenu;
    const int32_t savedEntry = FrontEndEntryWindow();
    int32_t applied = 0;
    const FrontEndLobbyHooks savedHooks = GetFrontEndLobbyHooks();
    // The hook holds a reference to a local variable, so the saved hooks must be put back before
    // the test returns.
    GetFrontEndLobbyHooks().ApplyOptions = [&applied](const LobbyOptions& options) {
        applied = int32_t(options.OptionWord & 0xFF);
    };
    LobbyStartSettings start;
    start.LocalPlayerNumber = 4;
    start.LevelName = u"Meadow";
    start.Names[3] = u"Host";
    start.Names[4] = u"Ann";
    for (int32_t& kind : start.ComputerKinds)
        kind = 9;
    start.ComputerKinds[3] = start.ComputerKinds[4] = 255;
    LobbyOptions options;
    // Non-zero, so an untouched 0 in the captured value proves that the hook has not run; it fits
    // the low byte that the hook keeps.
    options.OptionWord = 0x42;
    // As the network thread hands it over; nothing is written until the
    // main thread's frame.
    lobby.Actions.Start(start, options);
    EXPECT_EQ(applied, 0);
    // This frame carries out the waiting start: options, mode, names, kinds and return menu are
    // all checked only after it.
    FrontEndLobbyFrame(nullptr, 0, &frontEnd);
    EXPECT_EQ(applied, 0x42);
    EXPECT_EQ(game.GameMode, 3);
    EXPECT_EQ(game.LocalPlayerNumber, 4);
    EXPECT_EQ(std::u16string(game.GetLevelName()), u"Meadow");
    EXPECT_EQ(std::u16string(game.GetPlayerName(4)), u"Ann");
    EXPECT_EQ(game.ComputerPlayerKinds[5], 9);
    EXPECT_EQ(GetSettings().Player.ReturnMenu, 27);
    GetFrontEndLobbyHooks() = savedHooks;
    game.GameMode = savedMode;
    game.LocalPlayerNumber = savedNumber;
    GetSettings().Player.ReturnMenu = savedReturn;
    FrontEndEntryWindow() = savedEntry;
    frontEnd.ClearExit();
    frontEnd.FrontEndFlags = 0;
    frontend_screens::ResetLobby(frontEnd);
}
