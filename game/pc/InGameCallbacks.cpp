#include "game/pc/InGameCallbacks.h"

#include "game/pc/DefaultPlayerInterface.h"

namespace {

// The one place where the GUI's opaque owner becomes the interface object:
// every in-game GUI is built with the interface as its owner. The bodies
// that do something go through it.
[[maybe_unused]] CDefaultPlayerInterface* InterfaceOf(void* owner)
{
    return static_cast<CDefaultPlayerInterface*>(owner);
}

} // namespace

// Panel and interface drawing: sprite buttons, tabs, frames, sliders, scroll bars and list rows.
void OnListRowFrame(CButton*, void*) {}


// Message tabs and the event message window.
void DrawEventMessageText(CButton*, void*) {}

// Information windows: dialogs, objective and player information.
void DrawFightButton(CButton*, void*) {}
void DrawFirstFightText(CButton*, void*) {}
void DrawGeneralText(CButton*, void*) {}
void DrawObjectiveText(CButton*, void*) {}
void DrawPlayerInfo(CButton*, void*) {}
void ToggleAllyWindow(int32_t, int32_t, void*) {}

// Multiplayer, alert and status windows: chat line, ally window, talisman, alerts, status boxes, won-level dialog and candidate list.
int32_t CountImeCandidates(CListBox*, void*) { return 0; }
void DrawAllyChatButton(CButton*, void*) {}
void DrawAllyLabel(CButton*, void*) {}
void DrawAllyRowGem(CButton*, void*) {}
void DrawAllyRowState(CButton*, void*) {}
void DrawChatLine(CButton*, void*) {}
void DrawImeCandidateList(CButton*, void*) {}
void DrawKillsBox(CButton*, void*) {}
void DrawKingOfTheHillBox(CButton*, void*) {}
void DrawNextRoomBox(CButton*, void*) {}
void DrawReaperTalisman(CButton*, void*) {}
void DrawScoreBox(CButton*, void*) {}
void DrawSlapsBox(CButton*, void*) {}
void DrawTimerBox(CButton*, void*) {}
void DrawWonLevelText(CButton*, void*) {}
const char16_t* GetImeCandidateText(CListBox*, int32_t, void*) { return nullptr; }
void OnAlarmAlertFrame(CButton*, void*) {}
void OnAlarmAlertRightPress(int32_t, int32_t, void*) {}
void OnAllyButtonPress(int32_t, int32_t, void*) {}
void OnAllyChatPress(int32_t, int32_t, void*) {}
void OnAllyRowFrame(CButton*, void*) {}
void OnAllyRowSelect(int32_t, int32_t, void*) {}
void OnAllyTabFrame(CButton*, void*) {}
void OnAllyTabPress(int32_t, int32_t, void*) {}
void OnCallToArmsFrame(CButton*, void*) {}
void OnCallToArmsPress(int32_t, int32_t, void*) {}
void OnCallToArmsRightPress(int32_t, int32_t, void*) {}
void OnChatLineCommit(int32_t, int32_t, void*) {}
void OnEventClosePress(int32_t, int32_t, void*) {}
void OnEventGotoPress(int32_t, int32_t, void*) {}
void OnEventHandButtonPress(int32_t, int32_t, void*) {}
void OnFightAlertFrame(CButton*, void*) {}
void OnFightAlertRightPress(int32_t, int32_t, void*) {}
void OnReaperTalismanFrame(CButton*, void*) {}
void OnReaperTalismanPress(int32_t, int32_t, void*) {}
void OnReaperTalismanRightPress(int32_t, int32_t, void*) {}
void OnScriptButtonPress(int32_t, int32_t, void*) {}
void OnScriptButtonViewPress(int32_t, int32_t, void*) {}
void OnShareButtonFrame(CButton*, void*) {}
void OnShareGoldPress(int32_t, int32_t, void*) {}
void OnShareManaPress(int32_t, int32_t, void*) {}
void OnShareMapPress(int32_t, int32_t, void*) {}
void OnWonLevelLeavePress(int32_t, int32_t, void*) {}
void OnWonLevelStayPress(int32_t, int32_t, void*) {}
