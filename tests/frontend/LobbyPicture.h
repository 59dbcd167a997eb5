// The two-player lobby and the skirmish set-up as the picture tests and
// their real-window twin draw them: the lobby's state filled in directly
// (no session), the window shown over the flat front end.
#pragma once

#include "FrontEndPicture.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/LevelSelection.h"
#include "frontend/Lobby.h"

namespace fetest {

class LobbyPictureFixture : public FrontEndPictureFixture {
protected:
    void TearDown() override
    {
        frontend_screens::ResetLobby(frontEnd());
        frontEnd().SelectedRow = -1;
        FrontEndPictureFixture::TearDown();
    }

    // The host's lobby: the host (ready, allied with Ann), Ann, a computer
    // player of type 2, two chat lines; a level of 4 slots.
    void ShowTwoPlayerLobby()
    {
        ShowMainMenu();
        // No level chosen: the selected-level box stays empty.
        SelectLevel(frontEnd(), -1);
        CLobby& lobby = GetFrontEndLobby();
        {
            std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
            lobby.Reset();
            lobby.LargestPlayerCount = 4;
            lobby.Options.SetSlotCount(4);
            lobby.LocalSlot = 0;
            lobby.Host = true;
            lobby.Slots[0].SetName(u"Host");
            lobby.Slots[0].Status = kSlotHuman | kSlotHost | kSlotReady | kSlotHasLevel;
            lobby.Slots[0].Carried = 257;
            lobby.Slots[1].SetName(u"Ann");
            lobby.Slots[1].Status = kSlotHuman | kSlotHasLevel;
            lobby.Slots[1].Ping = 42;
            lobby.Slots[1].Carried = 129;
            lobby.Slots[0].AllianceWish[1] = lobby.Slots[1].AllianceWish[0] = 1;
            lobby.Slots[0].Alliance[1] = lobby.Slots[1].Alliance[0] = 1;
            lobby.Slots[2].Status = kSlotComputer;
            lobby.Slots[2].ComputerType = 2;
            lobby.HumanCount = 2;
            lobby.ComputerCount = 1;
            lobby.ChatLines = {u"0Host: welcome", u"1Ann: hello"};
            lobby.ChatLineRows = {1, 1};
        }
        frontEnd().SelectedRow = 2;
        ShowFrontEndWindow(frontEnd(), 0, 1);
        ShowFrontEndWindow(frontEnd(), 1, 32);
        Frame();
    }

    void ShowSkirmishSetup()
    {
        ShowMainMenu();
        FrontEndCommand(0, 21, &frontEnd());
        SelectLevel(frontEnd(), -1);
        // A level of 6 slots: the five players fit, the line stays grey.
        GetFrontEndLobby().LargestPlayerCount = 6;
        GetFrontEndLobby().Options.SetSlotCount(6);
        frontEnd().SelectedRow = 1;
        ShowFrontEndWindow(frontEnd(), 0, 1);
        ShowFrontEndWindow(frontEnd(), 1, 9);
        Frame();
    }
};

} // namespace fetest
