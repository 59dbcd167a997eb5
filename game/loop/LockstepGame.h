#pragma once
// CLockstepGame: what the network turn source needs of the running game,
// and nothing more: the game turn and its rate, the world's seed and
// checksum for the host's packets, the stamp that ties a command to its
// sender's world player, the end of the game, the removal of the leaving
// host's player and the notice that a player left.
//
// The program fills it from the game manager's world and player interface
// (GetNetworkCommunication); tests put doubles in its place, so the turn
// source's exchange runs without a world. Everything is called on the main
// thread.
#include <cstdint>

struct PlayerCommand;

class CLockstepGame {
public:
    virtual ~CLockstepGame() = default;

    // The game turn being played; the next packet is for the one after.
    virtual uint32_t GetGameTurn() = 0;
    // Turns a second (2..16 once a level is loaded).
    virtual int32_t GetTurnsPerSecond() = 0;
    virtual uint32_t GetGameSeed() = 0;
    virtual uint32_t ComputeChecksum() = 0;
    // Stamps the command with the tag of world player 3 + position (the
    // sender's position among the players present when the game began);
    // 0 when that player does not exist (the command is then dropped).
    virtual int32_t StampCommandSender(PlayerCommand& command, int32_t position) = 0;
    // Ends the game with that text of the main table shown afterwards.
    virtual void EndGame(int32_t textId) = 0;
    // The host's own leave, once every client has caught up.
    virtual void RemovePlayerFromGame(const PlayerCommand& command, int32_t quit) = 0;
    // Tells the local player that world player worldPlayerNumber left.
    virtual void ShowPlayerLeft(int32_t worldPlayerNumber) = 0;
};
