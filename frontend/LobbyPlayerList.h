#pragma once
// The visible side of the lobby's slots: the player list's rows, alliance
// boxes, computer types, the remove and ready buttons, the slot-count
// line's colour, and the lobby chat (sending, receiving, the lines shown).
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/Lobby.h"

// The slots that show a row, in slot order, over the first count slots.
std::vector<int32_t> OccupiedLobbySlots(const CLobby& lobby, int32_t count);

// A row's text: name, ping and carried field, each followed by the code 1.
std::u16string FormatPlayerListRow(const CLobby& lobby, int32_t slot);
// Field n of a row (fields end with the code 1); false when it has fewer.
bool GetPlayerListField(const char16_t* row, int32_t n, std::u16string& out);

// The local slot's wish toward slot is toggled; one's own slot does nothing.
void ToggleAllianceWish(CLobby& lobby, int32_t slot);
// The selected slot's computer type steps 0, 1, ..., 8, 0 (next) or back.
void NextComputerType(CLobby& lobby, int32_t slot);
void PreviousComputerType(CLobby& lobby, int32_t slot);
void ToggleReady(CLobby& lobby);

// The remove button. form -1 (skirmish set-up, trimming): slot, or the
// selected slot when 0 is given; a human stays, and so does the last
// computer player. Any other form: the host's lobby button on the selected
// slot; a computer player is removed, a human one sent the removal. True
// when something was removed or sent.
bool RemovePlayer(CLobby& lobby, int32_t form, int32_t slot, int32_t selectedSlot);

// The slot-count line: red and blinking (1000 ms shown, 1000 ms hidden)
// while the level has fewer slots than players.
struct SlotCountLineStyle {
    bool Visible = true;
    bool Red = false;
};
SlotCountLineStyle GetSlotCountLineStyle(const CLobby& lobby, uint32_t nowMs);

// Chat. The sent text: the number of digits of the channel, the channel,
// the typed text (at most 64 characters). False when not sent.
bool SendChatMessage(CLobby& lobby, const std::u16string& typed);
// The lines the chat box shows (at most 5 rows, newest last), each without
// its leading slot digit, with the slot it came from.
struct ChatLineShown {
    int32_t Slot = 0;
    std::u16string Text;
    int32_t Rows = 1;
};
std::vector<ChatLineShown> ChatLinesToDraw(const CLobby& lobby);

// ---- the windows' callbacks (main thread) ----------------------------------
class CButton;
class CFrontEndComponent;
class CListBox;
struct QvRect;

// Pixel geometry of the player list at 640 x 480: rows of 20 pixels; the
// alliance box 125 to 143 pixels right of the list's left, 18 high.
inline constexpr int32_t kPlayerListRowHeight = 20;
inline constexpr int32_t kAllianceBoxLeft = 125, kAllianceBoxSize = 18;

// List callbacks of gadgets 86 and 462: ComputerCount + HumanCount rows.
int32_t CountPlayerListRows(CListBox* list, void* owner);
const char16_t* GetPlayerListRow(CListBox* list, int32_t row, void* owner);
// Draw callbacks: the player list (86 of window 9, 462 of window 32), the
// slot-count line (459), the address line (104, 466) and the chat (461).
void DrawPlayerList(CButton* gadget, void* owner);
void DrawAllianceSquares(const QvRect& row, int32_t slot);
void DrawSlotCountLine(CButton* gadget, void* owner);
void DrawAddressLine(CButton* gadget, void* owner);
void DrawChat(CButton* gadget, void* owner);
// Window 46: text box 690 the message of text 2908 with the level name,
// 691 to 694 the names of slots 0 to 3 that lack the level.
void DrawMissingLevelNotice(CButton* gadget, void* owner);
// The message of text 2908 with the level name in place of its "%s".
std::u16string MissingLevelMessage(const char* format, const std::u16string& levelName);
// The player list's per-frame callback: the lobby's update while its
// window shows.
void LobbyListFrame(CButton* gadget, void* owner);
// Press callbacks: remove (Value1 the form), ready, the computer type's
// left and right press, and the chat input's enter.
void LobbyRemovePress(int32_t form, int32_t zero, void* owner);
void LobbyReadyPress(int32_t, int32_t, void* owner);
void LobbyNextTypePress(int32_t, int32_t, void* owner);
void LobbyPreviousTypePress(int32_t, int32_t, void* owner);
void LobbyChatPress(int32_t, int32_t, void* owner);
// The front end's mouse hook on the lobby screen: a click at (x, y) pixels
// in an alliance box toggles the local wish toward that row's slot.
void ToggleAllianceWishAt(CFrontEndComponent& frontEnd, int32_t x, int32_t y);
// True while the chat input (460 of window 32) is being edited.
bool IsChatInputEditing(CFrontEndComponent& frontEnd);
// The slot of the selected row (the front end's selection), -1 none.
int32_t SelectedLobbySlot(CFrontEndComponent& frontEnd);
