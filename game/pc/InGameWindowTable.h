#pragma once
// The in-game GUI's window table: the control panel's pages and tabs, the
// minimap frame, the options pages, the message bar and the information,
// multiplayer and status windows, 52 windows with ids 1 to 53 (19 unused).
// The player interface builds it with CGuiManager::CreateFromTable, itself
// as the owner. Owners reach windows by id and gadgets by their place in a
// window's list or by KeyId, so ids, order and keys are fixed.
#include "game/gui/GuiDescriptions.h"

// The table, ended by its Id -1 record.
extern const WindowTable InGameWindowTable;
WindowTable GetInGameWindowTable();
