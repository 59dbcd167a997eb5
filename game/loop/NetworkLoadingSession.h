#pragma once
// CNetworkLoadingSession: what the loading screens of a multiplayer game ask
// of the network: the names of the players present (the session's player
// list, in slot order), the loading stage each announced (its player value
// 0, message 31) and the timed message that announces this machine's stage
// while the main thread is busy loading. The network turn source installs
// it on attach and removes it on detach.
#include <cstdint>
#include <string>
#include <vector>

#include "game/world/LoadingScreen.h"

class CNetworkCommunication;

class CNetworkLoadingSession final : public CLoadingSession {
public:
    explicit CNetworkLoadingSession(CNetworkCommunication& owner) : m_owner(owner) {}

    // Also keeps each position's player number for GetLoadingStage.
    int32_t GetPlayerList(std::vector<std::u16string>& names) override;
    // Value 0 of the player at that position of the last list; 0 outside it.
    int32_t GetLoadingStage(int32_t index) override;
    void AddTimedMessage(int32_t kind, int32_t valueIndex, int32_t interval) override;
    void RemoveTimedMessage(int32_t kind, int32_t valueIndex, int32_t interval) override;

private:
    CNetworkCommunication& m_owner;
    // The player numbers of the last list, by position (main thread).
    int32_t m_numbers[kLoadingSessionMaxPlayers] = {};
    int32_t m_count = 0;
};
