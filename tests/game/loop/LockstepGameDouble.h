#pragma once
// The running game as the network turn source sees it, doubled: a game
// turn that the turn loop double advances, a seed and a checksum that
// follow the turn, world players at positions 0..n-1 with tags 100 +
// position, and records of what the turn source asked of the game.
#include <cstdint>
#include <vector>

#include "LockstepTestSupport.h"
#include "game/loop/LockstepGame.h"
#include "game/loop/NetworkCommunication.h"

namespace lockstep_test {

class GameDouble final : public CLockstepGame {
public:
    static constexpr uint16_t kTagBase = 100;

    uint32_t GetGameTurn() override { return Turn; }
    int32_t GetTurnsPerSecond() override { return TurnsPerSecond; }
    uint32_t GetGameSeed() override { return 5000 + Turn; }
    uint32_t ComputeChecksum() override { return 9000 + Turn; }
    int32_t StampCommandSender(PlayerCommand& command, int32_t position) override
    {
        if (position < 0 || position >= Players)
            return 0;
        command.Player = uint16_t(kTagBase + position);
        return 1;
    }
    void EndGame(int32_t textId) override { EndedWith.push_back(textId); }
    void RemovePlayerFromGame(const PlayerCommand& command, int32_t quit) override
    {
        Removed.push_back(command);
        RemovedQuit = quit;
    }
    void ShowPlayerLeft(int32_t worldPlayerNumber) override { Left.push_back(worldPlayerNumber); }

    // The turn loop double: every packet the turn source hands out in one
    // frame runs, and must be the next turn's.
    int32_t Frame(CNetworkCommunication& source)
    {
        int32_t ran = 0;
        TurnPacket packet;
        while (source.GetNextTurnPacket(packet)) {
            EXPECT_EQ(packet.GameTurn, Turn + 1);
            Ran.push_back(packet);
            ++Turn;
            ++ran;
        }
        return ran;
    }

    uint32_t Turn = 1;
    int32_t TurnsPerSecond = 4;
    int32_t Players = 8;  // world players at positions 0..Players-1
    std::vector<int32_t> EndedWith;
    std::vector<PlayerCommand> Removed;
    int32_t RemovedQuit = -1;
    std::vector<int32_t> Left;
    std::vector<TurnPacket> Ran;
};

// Machines with a game double each, released from the rendezvous (Running).
struct Games {
    explicit Games(int32_t count) : M(count), G(size_t(count))
    {
        for (int32_t n = 0; n < count; ++n) {
            M[n].SetGame(&G[size_t(n)]);
            platform::CriticalSectionLock guard(M[n].Lock);
            M[n].State = kNetworkRunning;
        }
    }
    // Delivers the network, then runs one frame of machine n.
    int32_t Frame(int32_t n)
    {
        M.Network.Deliver();
        return G[size_t(n)].Frame(M[n]);
    }
    // One frame of every machine, host first.
    void FrameAll()
    {
        for (int32_t n = 0; n < M.Network.Size(); ++n)
            Frame(n);
    }
    // Datagrams of a type sent to machine to (-1: any), since the last
    // ClearSent.
    size_t SentOfType(uint8_t type, int32_t to = -1)
    {
        size_t count = 0;
        for (const auto& d : M.Network.Sent())
            if (!d.Bytes.empty() && d.Bytes[0] == type && (to < 0 || d.To == to))
                ++count;
        return count;
    }
    Machines M;
    std::vector<GameDouble> G;
};

} // namespace lockstep_test
