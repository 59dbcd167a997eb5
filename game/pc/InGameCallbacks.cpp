/*
 * Gives the window table link targets that have no effect: the press, frame and draw bodies return
 * at once, the row counters answer 0 and the row text getters answer null. No state is read or
 * changed, so these callbacks may run in any order and with any owner, null included. Each
 * definition has to keep the parameter types of its declaration in the header. C++ would take a
 * changed parameter list as a new overload, and the table's reference to the declared function
 * would then fail at link time.
 */
#include "game/pc/InGameCallbacks.h"

#include "game/pc/DefaultPlayerInterface.h"

namespace {

// The one place where the GUI's opaque owner becomes the interface object:
// every in-game GUI is built with the interface as its owner. The bodies
// that do something go through it.
[[maybe_unused]] CDefaultPlayerInterface* InterfaceOf(void* owner)
{
    // Being in an unnamed namespace, this helper has internal linkage and does not clash with the
    // function of the same name in ImeCandidateList.cpp. No body below calls it, which is why it
    // carries maybe_unused. A body that starts to use it still has to test the result, since a
    // null owner comes back as null.
    return static_cast<CDefaultPlayerInterface*>(owner);
}

} // namespace

// Options menu switch.
void ToggleOptionsMenu(int32_t, int32_t, void*) {}

// Information windows: dialogs, objective and player information.
void ToggleAllyWindow(int32_t, int32_t, void*) {}

// Options pages: graphics, sound, controls, key bindings and camera slots.
int32_t CountKeyActions(CListBox*, void*) { return 0; }
// The draw bodies leave the bitmap, the viewport and the gadget untouched. A body that sets a
// viewport for its gadget should restore the full screen before returning, as the candidate list
// drawing does.
void DrawAlternativeScrollValue(CButton*, void*) {}
void DrawEnvironmentMappingValue(CButton*, void*) {}
void DrawEnvironmentalEffectsValue(CButton*, void*) {}
void DrawHeadphonesValue(CButton*, void*) {}
void DrawInGameKeyList(CButton*, void*) {}
void DrawInvertMouseValue(CButton*, void*) {}
void DrawMessageTabsValue(CButton*, void*) {}
void DrawMusicSwitchValue(CButton*, void*) {}
void DrawOptionsButton(CButton*, void*) {}
void DrawOptionsButtonCampaign(CButton*, void*) {}
void DrawQSoundValue(CButton*, void*) {}
void DrawQuitButton(CButton*, void*) {}
void DrawSavedGameList(CButton*, void*) {}
void DrawSfxSwitchValue(CButton*, void*) {}
void DrawSoundQualityValue(CButton*, void*) {}
void DrawSpeechSwitchValue(CButton*, void*) {}
void DrawTextureQualityValue(CButton*, void*) {}
void DrawTranslucentWaterValue(CButton*, void*) {}
void DrawWorldTooltipsValue(CButton*, void*) {}
// Null goes with CountKeyActions' 0: a list that asks only for rows below the count never gets
// here. If the count is changed to a real one, this has to answer for every row from 0 to count -
// 1.
const char16_t* GetKeyActionText(CListBox*, int32_t, void*) { return nullptr; }
// The press bodies leave their parameters unnamed because none is read, which also avoids
// unused-parameter warnings.
void OnAlternativeScrollPress(int32_t, int32_t, void*) {}
void OnCameraBackPress(int32_t, int32_t, void*) {}
// A frame body shares its signature with the draw bodies, so only the name tells which slot it is
// meant for.
void OnCameraButtonFrame(CButton*, void*) {}
void OnCameraSlotPress(int32_t, int32_t, void*) {}
void OnCameraStorePress(int32_t, int32_t, void*) {}
void OnControlsPageOpen(int32_t, int32_t, void*) {}
void OnEffectsVolumeFrame(CButton*, void*) {}
void OnEnvironmentMappingPress(int32_t, int32_t, void*) {}
void OnEnvironmentalEffectsFrame(CButton*, void*) {}
void OnEnvironmentalEffectsPress(int32_t, int32_t, void*) {}
// The gadget is not read, so moving this slider changes nothing through this callback.
void OnGameSpeedFrame(CButton*, void*) {}
void OnGammaLabelFrame(CButton*, void*) {}
void OnGammaSliderFrame(CButton*, void*) {}
void OnGraphicsPageOpen(int32_t, int32_t, void*) {}
void OnHeadphonesPress(int32_t, int32_t, void*) {}
void OnInvertMousePress(int32_t, int32_t, void*) {}
void OnKeyListPress(int32_t, int32_t, void*) {}
void OnMasterVolumeFrame(CButton*, void*) {}
void OnMessageTabsPress(int32_t, int32_t, void*) {}
void OnMouseSensitivityFrame(CButton*, void*) {}
void OnMusicSwitchPress(int32_t, int32_t, void*) {}
void OnMusicVolumeFrame(CButton*, void*) {}
void OnObjectiveButtonPress(int32_t, int32_t, void*) {}
void OnObjectivePageButtonFrame(CButton*, void*) {}
void OnQSoundPress(int32_t, int32_t, void*) {}
void OnScrollSpeedFrame(CButton*, void*) {}
void OnSfxSwitchPress(int32_t, int32_t, void*) {}
void OnShadowSliderFrame(CButton*, void*) {}
void OnSoundPageOpen(int32_t, int32_t, void*) {}
void OnSoundQualityPress(int32_t, int32_t, void*) {}
void OnSpeechSwitchPress(int32_t, int32_t, void*) {}
void OnSpeechVolumeFrame(CButton*, void*) {}
void OnTextureQualityPress(int32_t, int32_t, void*) {}
void OnTranslucentWaterPress(int32_t, int32_t, void*) {}
void OnWorldTooltipsPress(int32_t, int32_t, void*) {}

// Load and save pages.
int32_t CountSaveListRows(CListBox*, void*) { return 0; }
void DrawSaveNameField(CButton*, void*) {}
// Paired with CountSaveListRows in the same way as the key list's two functions: 0 rows and no
// text, so both must change together.
const char16_t* GetSaveListRowText(CListBox*, int32_t, void*) { return nullptr; }
void OnLoadListPress(int32_t, int32_t, void*) {}
void OnLoadSaveButtonFrame(CButton*, void*) {}
void OnLoadSavePageOpen(int32_t, int32_t, void*) {}
void OnSaveListPress(int32_t, int32_t, void*) {}
// Reads neither the integers nor the owner, so a committed name is not stored or acted on here.
void OnSaveNameCommit(int32_t, int32_t, void*) {}

// Multiplayer, alert and status windows: chat line, ally window, talisman, alerts, status boxes, won-level dialog and candidate list.
int32_t CountImeCandidates(CListBox*, void*) { return 0; }
// The bodies from here on that take a gadget accept null for it, because they never dereference
// it.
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
// Does not change the gadget, so any visibility or enabled state it had before the call remains.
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
// Nothing is sent or cleared when the line is committed; the typed text stays wherever the entry
// keeps it.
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
// Leave and stay have the same effect here, which is none; the choice is not recorded.
void OnWonLevelLeavePress(int32_t, int32_t, void*) {}
void OnWonLevelStayPress(int32_t, int32_t, void*) {}
