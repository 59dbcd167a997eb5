// Fuzzes the lobby's message handlers: any bytes as data, start and chat
// messages from any sender, to a lobby that is the host or a client. A
// crash, an overrun, a slot whose name does not end within its field, a
// computer type outside 0 to 8, more than eight players or a level name of
// 64 characters or more is a fault.
//
// Input: a byte (bit 0: the lobby is the host; bits 1-3: its own slot);
// then records to the input's end, each:
//   byte     what: bits 0-1 the handler (0 data, 1 start, 2 chat, 3 the
//            once-a-second update), bits 4-7 the sender (0-7 a slot, 8 the
//            host's address, 9 the library's address, others 10 to 15)
//   2 bytes  size (little-endian, mod 2048)
//   bytes    the message, as many as the size names (missing ones are 0)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/Lobby.h"

namespace {

class FuzzLobbyNet : public LobbyNetwork {
public:
    bool Send(uint32_t, const uint8_t*, size_t, bool) override { return true; }
    bool SendChat(uint32_t, const char16_t*) override { return true; }
    bool ReadPlayers(FrontEndPlayerEntry (&out)[kLobbySlots]) override
    {
        for (int s = 0; s < kLobbySlots; ++s) {
            out[s].Status = uint8_t(s < 4 ? (s == 0 ? 0x11 : 0x01) : 0);
            out[s].Id = 100 + uint32_t(s);
        }
        return true;
    }
    int32_t LocalSlot() override { return Local; }
    bool IsHost() override { return Host; }
    uint32_t NowMs() override { return Now += 300; }
    void SetSessionWords(uint32_t, const uint32_t (&)[4]) override {}
    void EnableNewPlayers(bool) override {}
    int32_t Local = 0;
    bool Host = false;
    uint32_t Now = 1000;
};

void Check(const CLobby& lobby)
{
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    if (lobby.ComputerCount < 0 || lobby.HumanCount < 0 || lobby.ComputerCount + lobby.HumanCount > kLobbySlots)
        std::abort();
    if (lobby.LevelName.size() >= size_t(kLobbyLevelNameChars))
        std::abort();
    for (const LobbySlot& slot : lobby.Slots) {
        if (slot.Name[kLobbyNameChars] != 0)
            std::abort();
        if (slot.Computer() && (slot.ComputerType < 0 || slot.ComputerType >= kComputerTypes))
            std::abort();
    }
    if (lobby.ChatLines.size() > CLobby::kChatKeptLines || lobby.ChatLines.size() != lobby.ChatLineRows.size())
        std::abort();
    for (const std::u16string& line : lobby.ChatLines)
        if (line.size() > 1 + kLobbyNameChars + 2 + CLobby::kChatLineChars)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzLobbyNet net;
    net.Host = (data[0] & 1) != 0;
    net.Local = net.Host ? 0 : 1 + ((data[0] >> 1) & 3) % 3;
    CLobby lobby;
    lobby.Network = &net;
    lobby.LargestPlayerCount = 8;
    lobby.Actions.HasLevel = [](const std::u16string&) { return true; };
    lobby.Reset();
    lobby.Options.Lists[0].assign(10, 1);
    lobby.Begin(u"Fuzz", net.Host);
    lobby.ReadPlayerTable();
    size_t at = 1;
    while (at + 3 <= size) {
        const uint8_t what = data[at];
        const size_t length = size_t(data[at + 1] | data[at + 2] << 8) % 2048;
        at += 3;
        std::vector<uint8_t> message(length, 0);
        for (size_t i = 0; i < length && at + i < size; ++i)
            message[i] = data[at + i];
        at += length;
        const uint32_t code = what >> 4;
        const uint32_t sender = code < 8 ? code : code == 8 ? kLobbyFromHost : code == 9 ? kLobbyFromLibrary : code;
        switch (what & 3) {
        case 0: lobby.OnLobbyData(message.data(), message.size(), sender); break;
        case 1: lobby.OnStartMessage(message.data(), message.size(), sender); break;
        case 2: {
            std::u16string text;
            for (size_t i = 0; i + 1 < message.size(); i += 2)
                text.push_back(char16_t(message[i] | message[i + 1] << 8));
            lobby.OnChatMessage(sender, text.c_str());
            break;
        }
        default: lobby.Update(); break;
        }
        Check(lobby);
    }
    return 0;
}
