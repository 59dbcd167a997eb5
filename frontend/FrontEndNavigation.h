#pragma once
// The front end's window table, its navigation handlers, the command
// dispatcher FrontEndCommand and the per-frame state machine. The handlers
// are press callbacks of the table: (Value1, Value2, owner), the owner
// being the CFrontEndComponent.
#include <cstdint>

#include "game/gui/GuiDescriptions.h"

class CButton;
class CFrontEndComponent;
class CWindow;

// The 32 windows, ended by a window whose id is -1.
WindowTable GetFrontEndWindowTable();
// The hover slot of a window's menu buttons (0 for windows without menu
// buttons).
int32_t GetWindowHoverSlot(int32_t window);

// Value1: low half the button's own window, high half a window to show at
// once; Value2: low half the target (1-16), high half the button index of
// the hover test (255: no test).
void FrontEndNavigate(int32_t value1, int32_t value2, void* owner);
// Value1: low half the window to hide, high half the window to show;
// Value2: low half the button index of the hover test, high half a command
// id (0 none). 1 when the button was highlighted.
int32_t FrontEndSwapWindowsCall(int32_t value1, int32_t value2, void* owner);
void FrontEndSwapWindows(int32_t value1, int32_t value2, void* owner);
// Value2 is the command id; ids without a case do nothing.
void FrontEndCommand(int32_t value1, int32_t value2, void* owner);

// Sets a window's visible flag (an unknown id: nothing).
void ShowFrontEndWindow(CFrontEndComponent& frontEnd, int32_t show, int32_t id);
void SwitchFrontEndWindow(CFrontEndComponent& frontEnd, int32_t show, int32_t hide);
// Window 44. buttons: bit 0 the confirm button, bit 1 the cancel button.
void ShowMessageBox(CFrontEndComponent& frontEnd, int32_t title, int32_t message, int32_t second,
                    int32_t confirmLabel, int32_t cancelLabel, int32_t buttons, const char16_t* customText,
                    int32_t confirmValue1, int32_t cancelValue1);
// Shows a status text before a blocking network call; full-screen only.
void ShowConnectingText(CFrontEndComponent& frontEnd, int32_t textId);
// In the 3-D front end plays camera path number path; in both clears the
// shown latch and sets the state.
void StartCameraPath(CFrontEndComponent& frontEnd, int32_t path, int32_t state);
void FrontEndOpenEntryWindow(CFrontEndComponent& frontEnd);
void FrontEndUpdateState(CFrontEndComponent& frontEnd);

// The campaign reset of a new campaign: levels 1-25 locked with no rating,
// attempts of 1-40 cleared, level 1 available, secrets cleared, level
// numbers 1, the custom-level flag cleared.
void ResetCampaignProgress();
// Opens the next campaign levels after level (1-24) was completed; a level
// already completed or closed keeps its status.
void OpenLevelsAfter(int32_t level);
// The campaign level number that follows a completed level (1-24).
int32_t NextCampaignLevelNumber(int32_t level);

// Starting a game: the settings written, then a switch to the game
// component. StartPreparedGame is command 12 for mode 1-4 with the level
// name; StartSavedGame is command 7 with a saved game's file name (a plain
// name ending ".sav" or ".SAV"); 0 and one log line when nothing starts.
int32_t PrepareGame(int32_t mode, const char16_t* levelName);
int32_t StartPreparedGame(CFrontEndComponent& frontEnd);
int32_t StartSavedGame(CFrontEndComponent& frontEnd, const char16_t* fileName);
