#pragma once
// CLocalCommunication: the single-player turn source. Commands queued on
// this machine wait in its own 32-command ring and are packed, at most 16
// a packet, into one turn packet per due turn, with the world's random seed
// (and, while a recording records or plays back with the sync check on,
// the world checksum). At most 2 turns run in a frame; a longer backlog is
// dropped, so the game slows instead of catching up; the game holds while
// the window is inactive.
#include <cstdint>

#include "game/loop/CommunicationInterface.h"
#include "game/loop/TurnPacketQueue.h"

class CLocalCommunication : public CCommunicationInterface {
public:
    // Empties the ring, so no command survives from one game into the next.
    int32_t Attach() override;
    void Detach() override {}
    // 0 when 32 commands are waiting (the command is lost).
    int32_t QueueCommand(const PlayerCommand& command) override;
    // 0 when no turn is due; else the packet of the next turn, built from
    // the waiting commands, and the clock advanced.
    int32_t GetNextTurnPacket(TurnPacket& packet) override;
    int32_t IsTurnReady() override { return 1; }
    void SendValue21(uint32_t, uint32_t) override {}
    void SendValue31(int32_t, int32_t) override {}
    void SendJoinInfo(int32_t, int32_t) override {}
    void SendReadyMask(int32_t) override {}
    void SendKeepAlive() override {}
    int32_t GetMaxCatchUpTurns() override { return 1; }
    int32_t ResetClockWhenBehind() override { return 1; }
    int32_t RunsWhileInactive() override { return 0; }
    void ResetToTurn(uint32_t) override {}

    // The packet of the turn after the game manager's: header zeroed, the
    // world's seed, the checksum as above, then the oldest waiting commands
    // while the packet has room (16); the rest wait for the next turn.
    void BuildTurnPacket(TurnPacket& packet);

    const PlayerCommandRing& Commands() const { return m_commands; }

private:
    PlayerCommandRing m_commands;
};

// The program's local turn source.
CLocalCommunication& GetLocalCommunication();
