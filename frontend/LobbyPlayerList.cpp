// The lobby's player list and chat (see LobbyPlayerList.h).
#include "frontend/LobbyPlayerList.h"

#include <algorithm>
#include <cstdio>

namespace {

// The chat box shows at most this many rows.
constexpr int32_t kChatRowsShown = 5;
constexpr char16_t kFieldEnd = 1;

std::u16string Widen(const char* text)
{
    std::u16string out;
    for (; text && *text; ++text)
        out.push_back(char16_t(static_cast<unsigned char>(*text)));
    return out;
}

std::u16string Decimal(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return Widen(text);
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::vector<int32_t> OccupiedLobbySlots(const CLobby& lobby, int32_t count)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    std::vector<int32_t> slots;
    for (int32_t s = 0; s < std::clamp(count, 0, kLobbySlots); ++s)
        if (!lobby.Slots[s].Empty())
            slots.push_back(s);
    return slots;
}

std::u16string FormatPlayerListRow(const CLobby& lobby, int32_t slot)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    if (slot < 0 || slot >= kLobbySlots)
        return std::u16string();
    const LobbySlot& s = lobby.Slots[slot];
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
    uint8_t& wish = lobby.Slots[lobby.LocalSlot].AllianceWish[slot];
    wish = wish ? 0 : 1;
}

void NextComputerType(CLobby& lobby, int32_t slot)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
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
    type = (type + kComputerTypes - 1) % kComputerTypes;
}

void ToggleReady(CLobby& lobby)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    lobby.Slots[lobby.LocalSlot].Status ^= kSlotReady;
}

bool RemovePlayer(CLobby& lobby, int32_t form, int32_t slot, int32_t selectedSlot)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    if (form == -1) {
        const int32_t target = slot ? slot : selectedSlot;
        if (target < 0 || target >= kLobbySlots || lobby.Slots[target].Human() || lobby.ComputerCount == 1)
            return false;
        if (!lobby.Slots[target].Computer())
            return false;
        lobby.RemoveComputer(target);
        return true;
    }
    if (!lobby.Host || selectedSlot < 0 || selectedSlot >= kLobbySlots)
        return false;
    if (lobby.Slots[selectedSlot].Computer()) {
        lobby.RemoveComputer(selectedSlot);
        return true;
    }
    if (lobby.Slots[selectedSlot].Human() && lobby.SessionActive && selectedSlot != lobby.LocalSlot)
        return lobby.SendRemoval(selectedSlot);
    return false;
}

SlotCountLineStyle GetSlotCountLineStyle(const CLobby& lobby, uint32_t nowMs)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    SlotCountLineStyle style;
    if (lobby.Options.SlotCount() >= lobby.ComputerCount + lobby.HumanCount)
        return style;
    style.Red = true;
    style.Visible = (nowMs / 1000) % 2 == 0;
    return style;
}

bool SendChatMessage(CLobby& lobby, const std::u16string& typed)
{
    std::u16string text;
    {
        std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
        if (!lobby.SessionActive || !lobby.Network)
            return false;
        const std::u16string channel = Decimal(lobby.ChatChannel);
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
    if (sender >= uint32_t(std::clamp(LargestPlayerCount, 0, kLobbySlots)))
        return;
    std::u16string message;
    for (const char16_t* c = text; *c && message.size() < 6 + kChatLineChars; ++c)
        message.push_back(*c);
    // The channel: its digit count, then that many digits, all within the
    // text.
    if (message.empty() || !IsDigit(message[0]))
        return;
    const size_t digits = size_t(message[0] - u'0');
    if (digits == 0 || digits > 5 || message.size() < 1 + digits)
        return;
    uint32_t channel = 0;
    for (size_t i = 1; i <= digits; ++i) {
        if (!IsDigit(message[i]))
            return;
        channel = channel * 10 + uint32_t(message[i] - u'0');
    }
    if (channel != ChatChannel)
        return;
    const std::u16string body = message.substr(1 + digits, kChatLineChars);
    const std::u16string shown = std::u16string(Slots[sender].Name) + u": " + body;
    int32_t rows = MeasureChatLine ? MeasureChatLine(shown) : 1;
    // A line that cannot be measured still takes one row.
    rows = std::clamp(rows, 1, 255);
    ChatLines.push_back(Decimal(sender) + shown);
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
        entry.Slot = line.empty() ? 0 : int32_t(line[0] - u'0');
        entry.Text = line.empty() ? line : line.substr(1);
        entry.Rows = lobby.ChatLineRows[i];
        shown.push_back(std::move(entry));
    }
    return shown;
}
