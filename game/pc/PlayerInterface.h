#pragma once
// CPlayerInterface: the local player's in-game interface as the world and
// the game manager see it. The base does nothing visible: its attach and
// input succeed, it draws nothing and issues no command; the program's
// interface is CDefaultPlayerInterface (DefaultPlayerInterface.h).
#include <cstdint>
#include <string>

#include "game/loop/GameManagerInterface.h"

// Fits width x height into a box keeping the aspect: with r = width /
// height, a box at least as wide (relatively) gets the box's width and
// width / r; otherwise r x the box's height and the box's height
// (truncated). The map's turn places the map view's picture with it.
void FitSizeKeepingAspect(int32_t* width, int32_t* height, int32_t boxWidth, int32_t boxHeight);

class CPlayerInterface : public CGameManagerInterface {
public:
    // Set-up for a game, showing the local player (its tag is kept in
    // LocalPlayer); 0 on failure. Detach ends the game's use of it.
    virtual int32_t Attach(uint16_t localPlayerId)
    {
        LocalPlayer = localPlayerId;
        return 1;
    }
    virtual void Detach() {}
    // Once a frame: polls the input (which pumps the window messages) and
    // turns it into player commands for the game manager; active is the
    // window's active state. 1 to go on, 0 to end the game.
    virtual int32_t ProcessInput(int32_t active)
    {
        (void)active;
        return 1;
    }
    // Draws the interface over the 3-D view, between the engine's Begin2D
    // and End2D.
    virtual void Draw() {}
    // Starts the interface's play after a level was loaded.
    virtual void StartPlay() {}
    // Tear down and rebuild the interface's windows around a saved-game
    // load; 0 on failure.
    virtual int32_t DestroyGui() { return 1; }
    virtual int32_t CreateGui() { return 1; }
    // The input flag that IsInputLocked answers; the base keeps it but
    // does nothing with it.
    virtual void LockInput() {}
    virtual void UnlockInput() {}
    virtual int32_t IsInputLocked() { return InputLocked; }
    // Opens the level's text window (game turn 2 of a single level).
    virtual void OpenTextWindow() {}
    // The reaper's won sequence is over: the mentor speaks and the window
    // of the level's reward opens.
    virtual void OpenRewardWindow() {}
    // A battle has begun for the local player.
    virtual void ShowBattleAlert() {}
    // Sets bit 0 of the interface's flags byte to bit 0 of value (the
    // loads clear it, and set it again after); answers the old byte.
    virtual int32_t SetFlagBit0(int32_t value)
    {
        (void)value;
        return 0;
    }
    // A message for the player (a player left the game, for example) with
    // its 16-bit value; the base keeps the last one (MessageText,
    // MessageValue) for whoever shows it.
    virtual void ShowMessageText(uint16_t value, const char16_t* text)
    {
        MessageValue = value;
        MessageText = text ? text : u"";
    }
    // Whether the interface's text window may show (the engine then clears
    // its whole frame); 0 until the interface's windows are built.
    virtual int32_t IsTextWindowAllowed() { return 0; }
    // Whether the local player can act now (the hand shows its light):
    // while the input is not locked.
    virtual int32_t CanPlayerAct() { return IsInputLocked() ? 0 : 1; }

    // The engine texture index of the map view's panel picture, drawn by
    // the engine's frame in camera mode 7; -1 when there is none.
    virtual int32_t GetMapPanelTexture() { return -1; }

    // The map panel's size in screen pixels, recorded while the camera is
    // in the map view (mode 7); 0 x 0 before the map is first entered.
    int32_t MapPanelWidth = 0;
    int32_t MapPanelHeight = 0;

    uint16_t LocalPlayer = 0;  // tag of the player the interface shows
    std::u16string MessageText;
    uint16_t MessageValue = 0;
    int32_t InputLocked = 0;
};
