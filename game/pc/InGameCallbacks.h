/*
 * Declares the free functions through which windows, buttons and list boxes reach the game, in a
 * few fixed signatures. Presses get two integers, drawing and per-frame updates get the gadget or
 * window, and lists use one function for the row count and another for a row's text. The owner
 * comes last in every signature and is the only route to game state, so a body casts it to the
 * interface type before use. Functions of one signature have the same pointer type, so the
 * compiler accepts a frame callback put in a draw slot, or one button's press given to another.
 * Only the names guard against that.
 */
#pragma once
// The callbacks the in-game window table puts on its windows and gadgets,
// under the names the table gives them. Each takes the GUI's opaque owner,
// the in-game interface object; the control panel's (ControlPanel.cpp,
// CreaturePage.cpp, PanelDrawing.cpp) do nothing with none. Each area's
// bodies live beside the rest of that area's code.
#include <cstdint>

#include "game/gui/GuiDescriptions.h"

// Control panel: pages, tabs, minimap and top-bar buttons.
int32_t CountPanelItems(CWindow* window, int32_t mode, void* owner);
// A press signature carries no gadget pointer. A body that serves several buttons can tell them
// apart only by the two integers or by state reached through the owner.
void OnGoldCounterPress(int32_t param1, int32_t param2, void* owner);
void OnHeartIconRightPress(int32_t param1, int32_t param2, void* owner);
void OnMinimapZoomInPress(int32_t param1, int32_t param2, void* owner);
void OnMinimapZoomOutPress(int32_t param1, int32_t param2, void* owner);
// The frame and press halves of one button are separate functions that share no argument except
// the owner. Anything one must tell the other has to be kept in the interface object.
void OnPageScrollButtonFrame(CButton* gadget, void* owner);
void OnPageScrollButtonPress(int32_t param1, int32_t param2, void* owner);
void OnPanelTabFrame(CButton* gadget, void* owner);
void OnPanelTabPress(int32_t param1, int32_t param2, void* owner);
// Room items have three entry points: this one gets the gadget, while the left and right presses
// get only integers. Code that needs the gadget itself therefore belongs here or in a draw
// callback.
void OnRoomItemFrame(CButton* gadget, void* owner);
void OnRoomItemPress(int32_t param1, int32_t param2, void* owner);
void OnRoomItemRightPress(int32_t param1, int32_t param2, void* owner);
void OnSellButtonPress(int32_t param1, int32_t param2, void* owner);
void OnSpellItemFrame(CButton* gadget, void* owner);
void OnSpellItemPress(int32_t param1, int32_t param2, void* owner);
void OnWorkshopItemFrame(CButton* gadget, void* owner);
void OnWorkshopItemPress(int32_t param1, int32_t param2, void* owner);
void OnWorkshopItemRightPress(int32_t param1, int32_t param2, void* owner);
// Named as an action but typed as a press, so it can go straight into a press slot without a
// wrapper.
void TogglePanel(int32_t param1, int32_t param2, void* owner);

// Panel and interface drawing: sprite buttons, tabs, frames, sliders, scroll bars and list rows.
void DrawAllyWindowButton(CButton* gadget, void* owner);
// Takes the window, not a gadget, so it cannot be swapped with the button drawing around it: the
// compiler rejects a CWindow* callback in a CButton* slot.
void DrawDialogFrame(CWindow* window, void* owner);
void DrawGoldCounter(CButton* gadget, void* owner);
void DrawMinimapFrame(CButton* gadget, void* owner);
void DrawPanelItem(CButton* gadget, void* owner);
void DrawPanelTab(CButton* gadget, void* owner);
// The bar is drawn for the whole window, while DrawPanelTab above draws for one gadget.
void DrawPanelTabBar(CWindow* window, void* owner);
void DrawScrollBar(CButton* gadget, void* owner);
void DrawSliderWithRange(CButton* gadget, void* owner);
void DrawSpriteButton(CButton* gadget, void* owner);
// A per-frame callback kept among the drawing functions; it has their signature, so a mix-up with
// them compiles.
void OnListRowFrame(CButton* gadget, void* owner);

// Creature page and creature group pages.
void DrawCreatureCountCell(CButton* gadget, void* owner);
void DrawCreaturePanelModeButton(CButton* gadget, void* owner);
// The icon has its own callback apart from the mode button's, and both have the same type, so
// exchanging the two gives no compile error.
void DrawCreaturePanelModeIcon(CButton* gadget, void* owner);
void OnCreatureCellFrame(CButton* gadget, void* owner);
void OnCreatureCellPress(int32_t param1, int32_t param2, void* owner);
void OnCreatureCellRightPress(int32_t param1, int32_t param2, void* owner);
void OnCreaturePanelModePress(int32_t param1, int32_t param2, void* owner);

// Pointer information line.
void DrawInfoLine(CButton* gadget, void* owner);

// GUI set-up: creature portraits, query button, options menu switch and confirmation page.
void DrawCreaturePortraitWindow(CWindow* window, void* owner);
// The answer is told by which function runs, not by a parameter: no and yes are separate
// callbacks, and the page's opening is a third.
void OnConfirmNo(int32_t param1, int32_t param2, void* owner);
void OnConfirmPageOpen(int32_t param1, int32_t param2, void* owner);
void OnConfirmYes(int32_t param1, int32_t param2, void* owner);
void OnQueryButtonPress(int32_t param1, int32_t param2, void* owner);
void ToggleOptionsMenu(int32_t param1, int32_t param2, void* owner);

// Minimap presses.
void OnMinimapLeftPress(int32_t param1, int32_t param2, void* owner);
// Left and right presses on the minimap are separate callbacks, and the signature does not say
// which mouse button was used.
void OnMinimapRightPress(int32_t param1, int32_t param2, void* owner);

// Message tabs and the event message window.
void DrawEventMessageText(CButton* gadget, void* owner);
void OnMessageTabPress(int32_t param1, int32_t param2, void* owner);
void OnMessageTabRightPress(int32_t param1, int32_t param2, void* owner);
// The three Update functions take a gadget like the draw and frame callbacks, so they fit those
// slots and not a press slot.
void UpdateAcknowledgeButton(CButton* gadget, void* owner);
void UpdateCloseButton(CButton* gadget, void* owner);
void UpdateGotoButton(CButton* gadget, void* owner);

// Information windows: dialogs, objective and player information.
void DrawFightButton(CButton* gadget, void* owner);
void DrawFirstFightText(CButton* gadget, void* owner);
void DrawGeneralText(CButton* gadget, void* owner);
void DrawObjectiveText(CButton* gadget, void* owner);
void DrawPlayerInfo(CButton* gadget, void* owner);
void OnFightButtonPress(int32_t param1, int32_t param2, void* owner);
void OnPlayerInfoButtonPress(int32_t param1, int32_t param2, void* owner);
void ToggleAllyWindow(int32_t param1, int32_t param2, void* owner);

// Options pages: graphics, sound, controls, key bindings and camera slots.
int32_t CountKeyActions(CListBox* list, void* owner);
// Each of the Draw...Value functions in this group has a matching On...Press, here
// OnAlternativeScrollPress. The drawing half is not handed the setting, so both halves must use
// the same stored value for the label to follow the press.
void DrawAlternativeScrollValue(CButton* gadget, void* owner);
void DrawEnvironmentMappingValue(CButton* gadget, void* owner);
void DrawEnvironmentalEffectsValue(CButton* gadget, void* owner);
void DrawHeadphonesValue(CButton* gadget, void* owner);
// A list drawn through this signature arrives as a CButton*. A body that needs the row height or
// the scroll bar must compare Type with kGadgetListBox before casting to CListBox*, as
// DrawImeCandidateList does.
void DrawInGameKeyList(CButton* gadget, void* owner);
void DrawInvertMouseValue(CButton* gadget, void* owner);
void DrawMessageTabsValue(CButton* gadget, void* owner);
void DrawMusicSwitchValue(CButton* gadget, void* owner);
void DrawOptionsButton(CButton* gadget, void* owner);
void DrawOptionsButtonCampaign(CButton* gadget, void* owner);
void DrawQSoundValue(CButton* gadget, void* owner);
void DrawQuitButton(CButton* gadget, void* owner);
void DrawSavedGameList(CButton* gadget, void* owner);
void DrawSfxSwitchValue(CButton* gadget, void* owner);
void DrawSoundQualityValue(CButton* gadget, void* owner);
void DrawSpeechSwitchValue(CButton* gadget, void* owner);
void DrawTextureQualityValue(CButton* gadget, void* owner);
void DrawTranslucentWaterValue(CButton* gadget, void* owner);
void DrawWorldTooltipsValue(CButton* gadget, void* owner);
// Returns a bare pointer, so the text must outlive the call: a pointer to a local array or a
// temporary string would dangle. Storage owned by the interface, like GuiTextBuffer, fits, though
// a shared buffer holds only one row at a time.
const char16_t* GetKeyActionText(CListBox* list, int32_t row, void* owner);
void OnAlternativeScrollPress(int32_t param1, int32_t param2, void* owner);
void OnCameraBackPress(int32_t param1, int32_t param2, void* owner);
void OnCameraButtonFrame(CButton* gadget, void* owner);
void OnCameraSlotPress(int32_t param1, int32_t param2, void* owner);
void OnCameraStorePress(int32_t param1, int32_t param2, void* owner);
void OnControlsPageOpen(int32_t param1, int32_t param2, void* owner);
// The volume callbacks get no value argument; a body has to read the position from the gadget. The
// same holds for the speed, gamma, sensitivity and shadow callbacks below.
void OnEffectsVolumeFrame(CButton* gadget, void* owner);
void OnEnvironmentMappingPress(int32_t param1, int32_t param2, void* owner);
void OnEnvironmentalEffectsFrame(CButton* gadget, void* owner);
void OnEnvironmentalEffectsPress(int32_t param1, int32_t param2, void* owner);
void OnGameSpeedFrame(CButton* gadget, void* owner);
void OnGammaLabelFrame(CButton* gadget, void* owner);
void OnGammaSliderFrame(CButton* gadget, void* owner);
// Takes the press signature although it is named for a page opening, so it has no window pointer
// and reaches the page through the owner.
void OnGraphicsPageOpen(int32_t param1, int32_t param2, void* owner);
void OnHeadphonesPress(int32_t param1, int32_t param2, void* owner);
void OnInvertMousePress(int32_t param1, int32_t param2, void* owner);
void OnKeyListPress(int32_t param1, int32_t param2, void* owner);
void OnMasterVolumeFrame(CButton* gadget, void* owner);
void OnMessageTabsPress(int32_t param1, int32_t param2, void* owner);
void OnMouseSensitivityFrame(CButton* gadget, void* owner);
void OnMusicSwitchPress(int32_t param1, int32_t param2, void* owner);
void OnMusicVolumeFrame(CButton* gadget, void* owner);
void OnObjectiveButtonPress(int32_t param1, int32_t param2, void* owner);
void OnObjectivePageButtonFrame(CButton* gadget, void* owner);
void OnQSoundPress(int32_t param1, int32_t param2, void* owner);
void OnScrollSpeedFrame(CButton* gadget, void* owner);
void OnSfxSwitchPress(int32_t param1, int32_t param2, void* owner);
void OnShadowSliderFrame(CButton* gadget, void* owner);
void OnSoundPageOpen(int32_t param1, int32_t param2, void* owner);
void OnSoundQualityPress(int32_t param1, int32_t param2, void* owner);
void OnSpeechSwitchPress(int32_t param1, int32_t param2, void* owner);
void OnSpeechVolumeFrame(CButton* gadget, void* owner);
void OnTextureQualityPress(int32_t param1, int32_t param2, void* owner);
void OnTranslucentWaterPress(int32_t param1, int32_t param2, void* owner);
void OnWorldTooltipsPress(int32_t param1, int32_t param2, void* owner);

// Load and save pages.
int32_t CountSaveListRows(CListBox* list, void* owner);
void DrawSaveNameField(CButton* gadget, void* owner);
// Works with CountSaveListRows: both must use the same list in the same order, or a row will show
// text that does not belong to it.
const char16_t* GetSaveListRowText(CListBox* list, int32_t row, void* owner);
void OnLoadListPress(int32_t param1, int32_t param2, void* owner);
void OnLoadSaveButtonFrame(CButton* gadget, void* owner);
void OnLoadSavePageOpen(int32_t param1, int32_t param2, void* owner);
void OnSaveListPress(int32_t param1, int32_t param2, void* owner);
// The name is not passed; a body has to fetch it through the owner, because the two integers
// cannot carry a string.
void OnSaveNameCommit(int32_t param1, int32_t param2, void* owner);

// Multiplayer, alert and status windows: chat line, ally window, talisman, alerts, status boxes, won-level dialog and candidate list.
int32_t CountImeCandidates(CListBox* list, void* owner);
void DrawAllyChatButton(CButton* gadget, void* owner);
void DrawAllyLabel(CButton* gadget, void* owner);
void DrawAllyRowGem(CButton* gadget, void* owner);
void DrawAllyRowState(CButton* gadget, void* owner);
void DrawChatLine(CButton* gadget, void* owner);
void DrawImeCandidateList(CButton* gadget, void* owner);
void DrawKillsBox(CButton* gadget, void* owner);
void DrawKingOfTheHillBox(CButton* gadget, void* owner);
void DrawNextRoomBox(CButton* gadget, void* owner);
void DrawReaperTalisman(CButton* gadget, void* owner);
void DrawScoreBox(CButton* gadget, void* owner);
void DrawSlapsBox(CButton* gadget, void* owner);
void DrawTimerBox(CButton* gadget, void* owner);
void DrawWonLevelText(CButton* gadget, void* owner);
const char16_t* GetImeCandidateText(CListBox* list, int32_t row, void* owner);
void OnAlarmAlertFrame(CButton* gadget, void* owner);
// The alert has a right press but no left press declared beside it; OnFightAlertRightPress follows
// the same pattern.
void OnAlarmAlertRightPress(int32_t param1, int32_t param2, void* owner);
void OnAllyButtonPress(int32_t param1, int32_t param2, void* owner);
void OnAllyChatPress(int32_t param1, int32_t param2, void* owner);
void OnAllyRowFrame(CButton* gadget, void* owner);
void OnAllyRowSelect(int32_t param1, int32_t param2, void* owner);
void OnAllyTabFrame(CButton* gadget, void* owner);
void OnAllyTabPress(int32_t param1, int32_t param2, void* owner);
void OnCallToArmsFrame(CButton* gadget, void* owner);
// Call to arms has a frame callback and both presses, so a change to its state must be seen by
// three separate functions.
void OnCallToArmsPress(int32_t param1, int32_t param2, void* owner);
void OnCallToArmsRightPress(int32_t param1, int32_t param2, void* owner);
// As with the save name, the signature carries no text, so the line must be read through the
// owner.
void OnChatLineCommit(int32_t param1, int32_t param2, void* owner);
void OnEventClosePress(int32_t param1, int32_t param2, void* owner);
void OnEventGotoPress(int32_t param1, int32_t param2, void* owner);
void OnEventHandButtonPress(int32_t param1, int32_t param2, void* owner);
void OnFightAlertFrame(CButton* gadget, void* owner);
void OnFightAlertRightPress(int32_t param1, int32_t param2, void* owner);
void OnReaperTalismanFrame(CButton* gadget, void* owner);
void OnReaperTalismanPress(int32_t param1, int32_t param2, void* owner);
void OnReaperTalismanRightPress(int32_t param1, int32_t param2, void* owner);
void OnScriptButtonPress(int32_t param1, int32_t param2, void* owner);
void OnScriptButtonViewPress(int32_t param1, int32_t param2, void* owner);
// One frame callback is declared for the share buttons, against three presses for gold, mana and
// map. If it serves them all, it must tell them apart by the gadget it is given.
void OnShareButtonFrame(CButton* gadget, void* owner);
void OnShareGoldPress(int32_t param1, int32_t param2, void* owner);
void OnShareManaPress(int32_t param1, int32_t param2, void* owner);
void OnShareMapPress(int32_t param1, int32_t param2, void* owner);
void OnWonLevelLeavePress(int32_t param1, int32_t param2, void* owner);
// Staying and leaving are separate callbacks, so neither has to decode the choice from its
// integers.
void OnWonLevelStayPress(int32_t param1, int32_t param2, void* owner);
