#pragma once
// A lobby hub for tests: several CLobby objects in one thread, each with a
// fake network (manual clock, player table, a queue the test pumps), so
// time-outs and forged messages can be driven exactly.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "frontend/Lobby.h"

namespace lobbytest {

struct Sent {
    uint32_t From = 0;
    uint32_t To = 0;
    std::vector<uint8_t> Bytes;
    bool Guaranteed = false;
};

class Hub;

class FakeLobbyNet : public LobbyNetwork {
public:
    FakeLobbyNet(Hub& hub, int32_t slot) : m_hub(hub), m_slot(slot) {}
    bool Send(uint32_t destination, const uint8_t* bytes, size_t length, bool guaranteed) override;
    bool SendChat(uint32_t destination, const char16_t* text) override;
    bool ReadPlayers(FrontEndPlayerEntry (&out)[kLobbySlots]) override;
    int32_t LocalSlot() override { return m_slot; }
    bool IsHost() override { return m_slot == 0; }
    uint32_t NowMs() override;
    void SetSessionWords(uint32_t word36, const uint32_t (&userWords)[4]) override
    {
        Word36 = word36;
        for (int i = 0; i < 4; ++i)
            UserWords[i] = userWords[i];
    }
    void EnableNewPlayers(bool enable) override { NewPlayers = enable; }

    uint32_t Word36 = 0;
    uint32_t UserWords[4] = {};
    bool NewPlayers = true;

private:
    Hub& m_hub;
    int32_t m_slot;
};

// One machine: a lobby, its network, and what it asked of its screen.
struct Machine {
    CLobby Lobby;
    std::unique_ptr<FakeLobbyNet> Net;
    std::vector<std::pair<int32_t, int32_t>> Commands;
    std::vector<int32_t> Notices;
    int32_t MissingLevelShown = 0;
    int32_t Starts = 0;
    LobbyStartSettings Start;
    LobbyOptions StartOptions;
};

class Hub {
public:
    // Machines at slots 0 (the host), 1, 2, ... all present.
    explicit Hub(int32_t machines);
    Machine& operator[](int32_t slot) { return *Machines[slot]; }
    // Delivers queued messages until none are left (at most rounds times).
    void Pump(int rounds = 50);
    // Every machine's update once.
    void UpdateAll();
    // Advances the clock and updates and pumps.
    void Run(uint32_t ms, uint32_t step = 250);

    uint32_t Now = 1000;
    bool Present[kLobbySlots] = {};
    std::vector<std::unique_ptr<Machine>> Machines;
    std::deque<Sent> Queue;
    std::vector<std::pair<uint32_t, std::u16string>> Chats;  // sender, text
};

std::u16string TypeName(int32_t type);

} // namespace lobbytest
