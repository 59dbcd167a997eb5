// The lobby's player list and chat (see LobbyPlayerList.h).
#include "frontend/FrontEndArt.h"
#include "frontend/LobbyPlayerList.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndScreens.h"
#include "game/gui/Gadget.h"
#include "game/gui/TextGadgets.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/Draw.h"
#include "library/gfx/SystemServices.h"

namespace {

// The chat box shows at most this many rows.
constexpr int32_t kChatRowsShown = 5;
// Closes every field, the last one included, so a reader knows a field is complete only when it
// meets this code.
constexpr char16_t kFieldEnd = 1;

std::u16string Widen(const char* text)
{
    // Each byte passes through unsigned char: where char is signed, byte 0xE9 would otherwise
    // widen to 0xFFE9 instead of 0x00E9. A null pointer gives an empty string.
    std::u16string out;
    for (; text && *text; ++text)
        out.push_back(char16_t(static_cast<unsigned char>(*text)));
    return out;
}

std::u16string Decimal(uint32_t value)
{
    // A 32-bit value has at most 10 digits, so 16 characters always hold it with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return Widen(text);
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

// The index into the result is the row on screen and the value is the slot: with slots 0, 2 and 5
// taken, row 1 is slot 2. Drawing, selection and mouse hits all build the list with
// LargestPlayerCount, so a row means the same slot to each of them.
std::vector<int32_t> OccupiedLobbySlots(const CLobby& lobby, int32_t count)
{
    // The mutex has to be recursive: DrawPlayerList already holds it when it calls this function
    // and FormatPlayerListRow.
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    std::vector<int32_t> slots;
    // The clamp turns a negative count into no rows and stops a large one at the end of the slot
    // array.
    for (int32_t s = 0; s < std::clamp(count, 0, kLobbySlots); ++s)
        if (!lobby.Slots[s].Empty())
            slots.push_back(s);
    return slots;
}

std::u16string FormatPlayerListRow(const CLobby& lobby, int32_t slot)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    // A slot out of range gives a wholly empty row, without even the field codes, so
    // GetPlayerListField finds no field in it.
    if (slot < 0 || slot >= kLobbySlots)
        return std::u16string();
    const LobbySlot& s = lobby.Slots[slot];
    // A computer player shows the name of its type, but only when the hook that supplies type
    // names is set; otherwise the slot's own name is used, as for a human.
    std::u16string row = s.Computer() && lobby.Actions.ComputerTypeName ? lobby.Actions.ComputerTypeName(s.ComputerType)
                                                                         : std::u16string(s.Name);
    row.push_back(kFieldEnd);
    row += Decimal(s.Ping);
    row.push_back(kFieldEnd);
    row += Decimal(s.Carried);
    row.push_back(kFieldEnd);
    // The row buffer holds 51 characters with its terminator.
    if (row.size() > 50)
        row.resize(50);
    return row;
}

// A field counts only once its end code is read, so text after the last code is not a field. With
// "Ann", 1, "40", 1, "7", 1 as the row, n = 1 gives "40" and n = 3 gives false. On false, out
// keeps its old value.
bool GetPlayerListField(const char16_t* row, int32_t n, std::u16string& out)
{
    if (!row || n < 0)
        return false;
    int32_t field = 0;
    std::u16string text;
    for (const char16_t* c = row; *c; ++c) {
        if (*c != kFieldEnd) {
            text.push_back(*c);
            continue;
        }
        // The test comes before the count goes up, because the text gathered so far belongs to the
        // field this code closes.
        if (field == n) {
            out = text;
            return true;
        }
        ++field;
        text.clear();
    }
    return false;
}

void ToggleAllianceWish(CLobby& lobby, int32_t slot)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    if (slot < 0 || slot >= kLobbySlots || slot == lobby.LocalSlot)
        return;
    // The wish is one-sided: it is written in the local slot's own table, and the other player's
    // wish toward us stands in that player's slot. LocalSlot is used as an index directly, so it
    // must be a valid slot by now.
    uint8_t& wish = lobby.Slots[lobby.LocalSlot].AllianceWish[slot];
    wish = wish ? 0 : 1;
}

void NextComputerType(CLobby& lobby, int32_t slot)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    // SelectedLobbySlot gives -1 when no row is selected, and that ends here before the array is
    // touched.
    if (slot < 0 || slot >= kLobbySlots || !lobby.Slots[slot].Computer())
        return;
    int32_t& type = lobby.Slots[slot].ComputerType;
    type = (type + 1) % kComputerTypes;
}

void PreviousComputerType(CLobby& lobby, int32_t slot)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    if (slot < 0 || slot >= kLobbySlots || !lobby.Slots[slot].Computer())
        return;
    int32_t& type = lobby.Slots[slot].ComputerType;
    // Adding kComputerTypes first keeps the left side from going negative, since in C++ -1 % 9 is
    // -1. With nine types, 0 steps back to (0 + 9 - 1) % 9 = 8.
    type = (type + kComputerTypes - 1) % kComputerTypes;
}

void ToggleReady(CLobby& lobby)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    // The exclusive or flips the ready bit alone and leaves the other bits of Status as they were.
    lobby.Slots[lobby.LocalSlot].Status ^= kSlotReady;
}

bool RemovePlayer(CLobby& lobby, int32_t form, int32_t slot, int32_t selectedSlot)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    if (form == -1) {
        // Zero stands for "use the selection", so slot 0 itself can only be reached through
        // selectedSlot.
        const int32_t target = slot ? slot : selectedSlot;
        if (target < 0 || target >= kLobbySlots || lobby.Slots[target].Human() || lobby.ComputerCount == 1)
            return false;
        if (!lobby.Slots[target].Computer())
            return false;
        lobby.RemoveComputer(target);
        return true;
    }
    // From here on the slot argument is ignored and only the selection counts.
    if (!lobby.Host || selectedSlot < 0 || selectedSlot >= kLobbySlots)
        return false;
    if (lobby.Slots[selectedSlot].Computer()) {
        lobby.RemoveComputer(selectedSlot);
        return true;
    }
    // A human is not taken out of the slot here: the removal is only sent, and the result is
    // whatever SendRemoval reports. It needs a running session, and the host cannot pick its own
    // slot.
    if (lobby.Slots[selectedSlot].Human() && lobby.SessionActive && selectedSlot != lobby.LocalSlot)
        return lobby.SendRemoval(selectedSlot);
    return false;
}

SlotCountLineStyle GetSlotCountLineStyle(const CLobby& lobby, uint32_t nowMs)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    SlotCountLineStyle style;
    // Equal numbers are still fine: 4 slots with 4 players keep the default style, visible and not
    // red, while a fifth player makes the line blink.
    if (lobby.Options.SlotCount() >= lobby.ComputerCount + lobby.HumanCount)
        return style;
    style.Red = true;
    // The phase comes from the clock and not from the moment the players became too many: 2500 ms
    // is in second 2 and shows, 3999 ms is in second 3 and hides.
    style.Visible = (nowMs / 1000) % 2 == 0;
    return style;
}

bool SendChatMessage(CLobby& lobby, const std::u16string& typed)
{
    std::u16string text;
    {
        // The inner scope ends this function's hold on the lock before the network call is made.
        std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
        if (!lobby.SessionActive || !lobby.Network)
            return false;
        const std::u16string channel = Decimal(lobby.ChatChannel);
        // The leading digit count lets the receiver part the channel from a text that itself
        // starts with digits: "5 go" on channel 12 is sent as "2125 go", read back as two digits,
        // 12, then "5 go".
        text = Decimal(uint32_t(channel.size())) + channel + typed.substr(0, CLobby::kChatLineChars);
    }
    return lobby.Network->SendChat(kLobbyToAll, text.c_str());
}

void CLobby::OnChatMessage(uint32_t sender, const char16_t* text)
{
    if (!text)
        return;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // The host's address speaks for the host's slot; the library's own
    // address has no slot and no name to show.
    if (sender == kLobbyFromHost)
        sender = uint32_t(HostSlot);
    // The comparison is unsigned, so a negative HostSlot becomes a huge number and is dropped here
    // too. The clamp keeps the later Slots[sender] inside the array even if LargestPlayerCount is
    // larger.
    if (sender >= uint32_t(std::clamp(LargestPlayerCount, 0, kLobbySlots)))
        return;
    std::u16string message;
    // The copy stops at one count digit, five channel digits and a full chat line, which bounds
    // the work for a text of any length.
    for (const char16_t* c = text; *c && message.size() < 6 + kChatLineChars; ++c)
        message.push_back(*c);
    // The channel: its digit count, then that many digits, all within the
    // text.
    if (message.empty() || !IsDigit(message[0]))
        return;
    const size_t digits = size_t(message[0] - u'0');
    // Five digits reach 99999 at most, so the channel cannot overflow 32 bits. The size test makes
    // each message[i] in the loop below a character that exists.
    if (digits == 0 || digits > 5 || message.size() < 1 + digits)
        return;
    uint32_t channel = 0;
    for (size_t i = 1; i <= digits; ++i) {
        if (!IsDigit(message[i]))
            return;
        channel = channel * 10 + uint32_t(message[i] - u'0');
    }
    // A message for another channel is dropped without a trace, so players see only the channel
    // they are on.
    if (channel != ChatChannel)
        return;
    const std::u16string body = message.substr(1 + digits, kChatLineChars);
    const std::u16string shown = std::u16string(Slots[sender].Name) + u": " + body;
    // The name and colon are measured along with the body, because they are drawn on the same line
    // and take up room too.
    int32_t rows = MeasureChatLine ? MeasureChatLine(shown) : 1;
    // A line that cannot be measured still takes one row.
    rows = std::clamp(rows, 1, 255);
    // ChatLinesToDraw takes exactly one character off the front as the slot, so the sender's
    // number must stay a single digit.
    ChatLines.push_back(Decimal(sender) + shown);
    // ChatLines and ChatLineRows run in parallel: entry i of one belongs to entry i of the other,
    // so whatever adds or erases in one must do the same in the other.
    ChatLineRows.push_back(uint8_t(rows));
    if (ChatLines.size() > kChatKeptLines) {
        ChatLines.erase(ChatLines.begin());
        ChatLineRows.erase(ChatLineRows.begin());
    }
}

std::vector<ChatLineShown> ChatLinesToDraw(const CLobby& lobby)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    std::vector<ChatLineShown> shown;
    const size_t count = std::min(lobby.ChatLines.size(), lobby.ChatLineRows.size());
    size_t first = count;
    int32_t sum = 0;
    // Walks from the newest message back and adds up rows. With rows 1, 2, 2 from old to new the
    // sums are 2, 4, 5: the last passes 4 but fits in 5, so all three show. With rows 3, 1, 3 the
    // sums are 3, 4, 7, and the oldest is left out.
    while (first > 0) {
        sum += lobby.ChatLineRows[first - 1];
        if (sum > kChatRowsShown - 1) {
            // The message that brought the sum over 4 stays when it fits.
            if (sum <= kChatRowsShown)
                --first;
            break;
        }
        --first;
    }
    for (size_t i = first; i < count; ++i) {
        const std::u16string& line = lobby.ChatLines[i];
        ChatLineShown entry;
        // Undoes the prefix that OnChatMessage put in front; an empty line counts as slot 0 with
        // no text.
        entry.Slot = line.empty() ? 0 : int32_t(line[0] - u'0');
        entry.Text = line.empty() ? line : line.substr(1);
        entry.Rows = lobby.ChatLineRows[i];
        shown.push_back(std::move(entry));
    }
    return shown;
}

// ---- the windows' callbacks ---------------------------------------------------

namespace {

constexpr int32_t kLobbyWindowId = 32;
constexpr int32_t kLobbyListKey = 462, kChatInputKey = 460;
// Row columns in pixels from the row's left: name, ready icon, ping,
// carried field, the alliance squares and their step.
constexpr int32_t kNameLeft = 8, kReadyLeft = 325, kPingLeft = 240, kCarriedLeft = 280;
constexpr int32_t kSquaresLeft = 156, kSquareStep = 14, kSquareTop = 9, kSquareSize = 4;
constexpr int32_t kSlotCountLabelText = 1492;
constexpr uint32_t kMissingLevelText = 2908;
constexpr int32_t kComputerTypeKey = 681;
constexpr int32_t kNoticeMessageKey = 690;
// The slot-count line's red.
constexpr uint32_t kBlinkRed = 0xFFFF0000u;
// The chat's rows, in pixels (the debug font's line).
constexpr int32_t kChatRowPixels = 10;

// Indexed by row on screen, not by slot. DrawPlayerList refills the rows it draws, and
// GetPlayerListRow hands out pointers into these strings, so a pointer must not be kept past the
// next draw.
std::u16string g_rows[kLobbySlots];

CFrontEndComponent* FrontEndOf(void* owner)
{
    return static_cast<CFrontEndComponent*>(owner);
}

QvColour Standard(StandardColour which)
{
    const QvStandardColour& colour = GetDisplay().Colour(which);
    return QvColour{colour.Value(), colour.index};
}

// The player colour of a slot: the world's colour of player number slot +
// 3; numbers past the table's eight draw white.
QvColour SlotColour(int32_t slot)
{
    // Slot 0 takes entry 3 and slot 4 takes entry 7, the last; slot 5 and up would read past the
    // table and get white instead.
    const int32_t number = slot + 3;
    if (number >= 8)
        return Standard(kColourWhite);
    return QvColour{PlayerColours[number][0] | 0xFF000000u, Standard(kColourWhite).index};
}

QvColour Brightened(QvColour colour)
{
    // Each channel is raised and capped by itself, so none carries into its neighbour: 0x10
    // becomes 0x30 and 0xF0 stops at 0xFF. The alpha byte is kept.
    uint32_t out = colour.colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= uint32_t(std::min<uint32_t>(((colour.colour >> shift) & 0xFF) + 32, 255)) << shift;
    return QvColour{out, colour.index};
}

// Text drawn with the 2-D layer's own small font, one byte a character.
void DrawNarrow(int32_t x, int32_t y, const std::u16string& text, QvColour colour, size_t maxChars = 64)
{
    std::string narrow;
    for (char16_t c : text) {
        if (narrow.size() >= maxChars)
            break;
        // Anything outside printable ASCII becomes one question mark, so the length in characters,
        // and with it the width, stays the same.
        narrow.push_back(c >= 32 && c < 127 ? char(c) : '?');
    }
    DrawDebugText(x, y, narrow.c_str(), colour.colour, colour.index);
}

bool OnLobbyWindow(const CButton* gadget)
{
    return gadget && gadget->Window && gadget->Window->Id == kLobbyWindowId;
}

CTextInput* ChatInput(CFrontEndComponent& frontEnd)
{
    CWindow* window = frontEnd.Gui.FindWindow(kLobbyWindowId);
    // The first gadget with the key decides. The dynamic_cast gives null when that gadget is not a
    // text input, so callers test one pointer for all failures.
    for (CButton* gadget = window ? window->FirstGadget : nullptr; gadget; gadget = gadget->Next)
        if (gadget->KeyId == kChatInputKey)
            return dynamic_cast<CTextInput*>(gadget);
    return nullptr;
}

} // namespace

void LobbyListFrame(CButton* gadget, void* owner)
{
    if (OnLobbyWindow(gadget))
        FrontEndLobbyFrame(gadget->Window, 0, owner);
}

int32_t SelectedLobbySlot(CFrontEndComponent& frontEnd)
{
    const CLobby& lobby = GetFrontEndLobby();
    const std::vector<int32_t> slots = OccupiedLobbySlots(lobby, lobby.LargestPlayerCount);
    const int32_t row = frontEnd.SelectedRow;
    // The stored selection can be past the end once players have left; such a row gives -1 like no
    // selection at all.
    return row >= 0 && row < int32_t(slots.size()) ? slots[size_t(row)] : -1;
}

int32_t CountPlayerListRows(CListBox*, void*)
{
    const CLobby& lobby = GetFrontEndLobby();
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    // The list takes its length from these counters while DrawPlayerList draws one row for each
    // occupied slot, so the counters must be kept in step with the slots.
    return lobby.ComputerCount + lobby.HumanCount;
}

const char16_t* GetPlayerListRow(CListBox*, int32_t row, void*)
{
    if (row < 0 || row >= kLobbySlots)
        return nullptr;
    return g_rows[row].c_str();
}

void DrawAllianceSquares(const QvRect& row, int32_t slot)
{
    const CLobby& lobby = GetFrontEndLobby();
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    if (slot < 0 || slot >= kLobbySlots)
        return;
    int32_t k = 0;
    for (int32_t i = 0; i < kLobbySlots; ++i) {
        if (lobby.Slots[slot].Alliance[i] != 1)
            continue;
        // k moves on only for an ally, so the squares close up without gaps: allies 2 and 5 land
        // at 156 and 170 pixels, each in the ally's colour and not the row's.
        const int32_t left = row.left + kSquaresLeft + kSquareStep * k++;
        const QvRect square{left, row.top + kSquareTop, left + kSquareSize, row.top + kSquareTop + kSquareSize};
        const QvColour colour = SlotColour(i);
        FillRect(&square, colour.colour, colour.index);
    }
}

void DrawPlayerList(CButton* gadget, void* owner)
{
    if (!gadget || !owner)
        return;
    CFrontEndComponent& frontEnd = *FrontEndOf(owner);
    const CLobby& lobby = GetFrontEndLobby();
    // Held for the whole draw, so the list of slots and the slots' contents cannot change between
    // one row and the next.
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    QvRect list;
    gadget->GetScreenRect(list);
    const bool lobbyWindow = OnLobbyWindow(gadget);
    const std::vector<int32_t> slots = OccupiedLobbySlots(lobby, lobby.LargestPlayerCount);
    const int32_t selected = frontEnd.SelectedRow;
    // The bar is filled before the rows are drawn; filled later it would cover their text and
    // icons.
    if ((lobby.Host || frontEnd.FrontEndScreen == 7) && selected >= 0 && selected < int32_t(slots.size())) {
        const int32_t top = list.top + selected * kPlayerListRowHeight;
        const QvRect bar{list.left, top, list.right, top + kPlayerListRowHeight};
        const QvColour blue = Standard(kColourBlue);
        FillRect(&bar, blue.colour, blue.index);
    }
    // The computer-type button serves a selected computer player only (and
    // only the host or the set-up's player).
    const bool selectedComputer = selected >= 0 && selected < int32_t(slots.size()) &&
                                  lobby.Slots[slots[size_t(selected)]].Computer();
    // The button's state is set anew at each draw, so it follows a change of selection without any
    // other code having to update it.
    for (CButton* other = gadget->Window ? gadget->Window->FirstGadget : nullptr; other; other = other->Next)
        if (other->KeyId == kComputerTypeKey)
            other->Enabled = selectedComputer && (lobby.Host || frontEnd.FrontEndScreen == 7) ? 1 : 0;
    for (size_t r = 0; r < slots.size(); ++r) {
        const int32_t slot = slots[r];
        const LobbySlot& s = lobby.Slots[slot];
        const QvRect row{list.left, list.top + int32_t(r) * kPlayerListRowHeight, list.right,
                         list.top + int32_t(r + 1) * kPlayerListRowHeight};
        // The row text is stored first and its fields are read back from it, so the drawn fields
        // carry the same 50-character cut as the text GetPlayerListRow returns.
        g_rows[r] = FormatPlayerListRow(lobby, slot);
        std::u16string name, ping, carried;
        GetPlayerListField(g_rows[r].c_str(), 0, name);
        GetPlayerListField(g_rows[r].c_str(), 1, ping);
        GetPlayerListField(g_rows[r].c_str(), 2, carried);
        // A computer player shows the green icon whatever its ready bit says.
        if (s.Computer() || s.Ready()) {
            const QvRect icon{row.left + kReadyLeft, row.top + 5, row.left + kReadyLeft + 10, row.top + 15};
            const QvColour green = Standard(kColourGreen);
            FillRect(&icon, green.colour, green.index);
        }
        if (lobbyWindow) {
            DrawAllianceSquares(row, slot);
            // The boxes are drawn once, when the loop reaches the local player's row, but they are
            // placed on the rows of the other humans.
            if (slot == lobby.LocalSlot) {
                for (size_t other = 0; other < slots.size(); ++other) {
                    const int32_t o = slots[other];
                    if (o > 3 || o == lobby.LocalSlot || !lobby.Slots[o].Human())
                        continue;
                    // The position comes from the row number and not from the slot, since empty
                    // slots take up no row.
                    const int32_t top = list.top + int32_t(other) * kPlayerListRowHeight + 2;
                    const QvRect box{list.left + kAllianceBoxLeft, top, list.left + kAllianceBoxLeft + kAllianceBoxSize,
                                     top + kAllianceBoxSize};
                    const QvColour white = Standard(kColourWhite);
                    DrawRectOutline(&box, white.colour, white.index);
                    // One tick for each side's wish.
                    if (lobby.Slots[lobby.LocalSlot].AllianceWish[o])
                        DrawLine(box.left + 3, box.top + 9, box.left + 8, box.bottom - 3, white.colour, white.index);
                    // This long stroke starts where the short one ends. One wish alone shows half
                    // of the mark, and only when both sides wish it is the tick whole.
                    if (lobby.Slots[o].AllianceWish[lobby.LocalSlot])
                        DrawLine(box.left + 8, box.bottom - 3, box.right - 3, box.top + 3, white.colour, white.index);
                }
            }
        }
        const QvColour colour = SlotColour(slot);
        // Room for (148 - 8) / 8 = 17 characters; at 8 pixels each the name ends at 144, before
        // the alliance squares at 156.
        DrawNarrow(row.left + kNameLeft, row.top + 6, name, colour, (148 - kNameLeft) / 8);
        if (lobbyWindow) {
            DrawNarrow(row.left + kPingLeft, row.top + 6, ping, colour, 4);
            DrawNarrow(row.left + kCarriedLeft, row.top + 6, carried, colour, 4);
        }
    }
}

void DrawSlotCountLine(CButton* gadget, void*)
{
    if (!gadget || !gadget->Enabled)
        return;
    const CLobby& lobby = GetFrontEndLobby();
    const SlotCountLineStyle style = GetSlotCountLineStyle(lobby, GetTimerMilliseconds());
    if (!style.Visible)
        return;
    QvRect box;
    gadget->GetScreenRect(box);
    const char* label = GetText(kSlotCountLabelText);
    char text[96];
    std::snprintf(text, sizeof text, "%s : %d", label ? label : "", int(lobby.Options.SlotCount()));
    const QvColour colour =
        style.Red ? QvColour{kBlinkRed, Standard(kColourRed).index} : GetFrontEndArt().TextColourGrey;
    DrawDebugText(box.left, box.top, text, colour.colour, colour.index);
}

void DrawAddressLine(CButton* gadget, void*)
{
    if (!gadget || !OnLobbyWindow(gadget))
        return;
    // Only a service that uses an address shows it; the address text is
    // empty until the connection screens have asked for it.
    const char* address = GetSettings().Network.LocalAddressText;
    if (!address[0])
        return;
    QvRect box;
    gadget->GetScreenRect(box);
    const QvColour white = Standard(kColourWhite);
    DrawDebugText(box.left, box.top, address, white.colour, white.index);
}

void DrawChat(CButton* gadget, void*)
{
    if (!gadget || !gadget->Enabled)
        return;
    QvRect box;
    gadget->GetScreenRect(box);
    const QvColour frame = Standard(kColourWhite);
    DrawRectOutline(&box, frame.colour, frame.index);
    int32_t y = box.top + 2;
    for (const ChatLineShown& line : ChatLinesToDraw(GetFrontEndLobby())) {
        DrawNarrow(box.left + 4, y, line.Text, Brightened(SlotColour(line.Slot)), 76);
        // The next message starts below all the rows this one was measured at: a message of 2 rows
        // moves y down by 20 pixels.
        y += kChatRowPixels * line.Rows;
    }
}

std::u16string MissingLevelMessage(const char* format, const std::u16string& levelName)
{
    // The text is data, never a format: only its first "%s" is replaced.
    const std::u16string text = Widen(format);
    const size_t at = text.find(u"%s");
    // A text without the placeholder is returned unchanged, and a null format ends here as an
    // empty text.
    if (at == std::u16string::npos)
        return text;
    return text.substr(0, at) + levelName + text.substr(at + 2);
}

void DrawMissingLevelNotice(CButton* gadget, void*)
{
    if (!gadget)
        return;
    QvRect box;
    gadget->GetScreenRect(box);
    const QvColour white = Standard(kColourWhite);
    const CLobby& lobby = GetFrontEndLobby();
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    if (gadget->KeyId == kNoticeMessageKey) {
        DrawNarrow(box.left, box.top, MissingLevelMessage(GetText(kMissingLevelText), lobby.LevelName), white, 76);
        return;
    }
    // Key 691 gives slot 0 and key 694 gives slot 3; any other key falls outside the range and
    // draws nothing.
    const int32_t slot = gadget->KeyId - kNoticeMessageKey - 1;
    if (slot < 0 || slot > 3 || lobby.MissingLevel[slot] != 1)
        return;
    // At most 15 characters of a name.
    DrawNarrow(box.left, box.top, lobby.Slots[slot].Name, white, 15);
}

void LobbyRemovePress(int32_t form, int32_t, void* owner)
{
    if (!owner)
        return;
    CFrontEndComponent& frontEnd = *FrontEndOf(owner);
    const int32_t slot = SelectedLobbySlot(frontEnd);
    // Without a selection slot is -1, which RemovePlayer refuses. The selection is cleared on
    // success because the rows below a removed player move up, and the old row number would then
    // mean someone else.
    if (RemovePlayer(GetFrontEndLobby(), form, form == -1 ? slot : 0, slot))
        frontEnd.SelectedRow = -1;
}

void LobbyReadyPress(int32_t, int32_t, void*)
{
    ToggleReady(GetFrontEndLobby());
}

void LobbyNextTypePress(int32_t, int32_t, void* owner)
{
    if (owner)
        NextComputerType(GetFrontEndLobby(), SelectedLobbySlot(*FrontEndOf(owner)));
}

void LobbyPreviousTypePress(int32_t, int32_t, void* owner)
{
    if (owner)
        PreviousComputerType(GetFrontEndLobby(), SelectedLobbySlot(*FrontEndOf(owner)));
}

void LobbyChatPress(int32_t, int32_t, void* owner)
{
    if (!owner)
        return;
    CTextInput* input = ChatInput(*FrontEndOf(owner));
    if (!input || !input->GetText() || !input->GetText()[0])
        return;
    // The input is emptied only after a successful send, so a text that could not be sent stays
    // there to be tried again.
    if (SendChatMessage(GetFrontEndLobby(), input->GetText()))
        input->SetText(u"");
}

void ToggleAllianceWishAt(CFrontEndComponent& frontEnd, int32_t x, int32_t y)
{
    CWindow* window = frontEnd.Gui.FindWindow(kLobbyWindowId);
    // The list's scroll bar follows it under the same key: the first is the list.
    CButton* list = nullptr;
    for (CButton* gadget = window ? window->FirstGadget : nullptr; gadget && !list; gadget = gadget->Next)
        if (gadget->KeyId == kLobbyListKey)
            list = gadget;
    if (!list)
        return;
    QvRect rect;
    list->GetScreenRect(rect);
    CLobby& lobby = GetFrontEndLobby();
    const std::vector<int32_t> slots = OccupiedLobbySlots(lobby, lobby.LargestPlayerCount);
    for (size_t r = 0; r < slots.size(); ++r) {
        const int32_t top = rect.top + int32_t(r) * kPlayerListRowHeight;
        // Right and bottom edges are exclusive: x from 125 to 142 counts, and so do the first 18
        // pixels of each 20-pixel row. A hit on the local player's own row reaches
        // ToggleAllianceWish, which ignores it.
        if (x >= rect.left + kAllianceBoxLeft && x < rect.left + kAllianceBoxLeft + kAllianceBoxSize && y >= top &&
            y < top + kAllianceBoxSize)
            ToggleAllianceWish(lobby, slots[r]);
    }
}

bool IsChatInputEditing(CFrontEndComponent& frontEnd)
{
    const CTextInput* input = ChatInput(frontEnd);
    // With the lobby window closed there is no input to find, and the answer is false.
    return input && input->Editing;
}
