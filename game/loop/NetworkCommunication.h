#pragma once
// CNetworkCommunication: the multiplayer turn source. Declared here with
// what the game component needs of it: until the network game is built its
// Attach refuses, so a multiplayer start ends cleanly (the game component
// logs why) before anything else is attached. Its pacing answers are those of a
// network game: it keeps its backlog and runs while the window is inactive.
#include <cstdint>

#include "game/loop/CommunicationInterface.h"

class CNetworkCommunication : public CCommunicationInterface {
public:
    // 0: no network game can be played yet.
    int32_t Attach() override;
    void Detach() override {}
    int32_t QueueCommand(const PlayerCommand&) override { return 0; }
    int32_t GetNextTurnPacket(TurnPacket&) override { return 0; }
    int32_t IsTurnReady() override { return 0; }
    void SendValue21(uint32_t, uint32_t) override {}
    void SendValue31(int32_t, int32_t) override {}
    void SendJoinInfo(int32_t, int32_t) override {}
    void SendReadyMask(int32_t) override {}
    void SendKeepAlive() override {}
    int32_t GetMaxCatchUpTurns() override { return 4; }
    int32_t ResetClockWhenBehind() override { return 0; }
    int32_t RunsWhileInactive() override { return 1; }
    void ResetToTurn(uint32_t) override {}
};

// The program's network turn source.
CNetworkCommunication& GetNetworkCommunication();
