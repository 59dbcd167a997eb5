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
