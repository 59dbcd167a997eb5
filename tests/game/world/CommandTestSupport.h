#pragma once
// Support of the world command tests: the tile-map fixture (an attached
// world with the hero side, the neutral player, the local player 3 and an
// enemy 4, definition tables the test fills, and helpers that put terrain,
// rooms and things on tiles) with the command table of the game and helpers
// that build and run commands on both routes.
#include "game/loop/TurnPacket.h"
#include "game/world/MapTestSupport.h"
#include "game/world/World.h"

namespace commandtest {

using namespace maptest;

inline PlayerCommand MakeCommand(int32_t type, uint16_t player, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
{
    PlayerCommand command;
    command.Type = type;
    command.Player = player;
    command.Param1 = p1;
    command.Param2 = p2;
    command.Param3 = p3;
    return command;
}

// A packed tile: x low, y high (16 bits each).
inline int32_t TileWord(int32_t x, int32_t y)
{
    return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}

// Restores the game settings' mode when it leaves.
class GameModeGuard {
public:
    explicit GameModeGuard(int32_t mode) : m_saved(GetSettings().Game.GameMode) { GetSettings().Game.GameMode = mode; }
    ~GameModeGuard() { GetSettings().Game.GameMode = m_saved; }
    GameModeGuard(const GameModeGuard&) = delete;
    GameModeGuard& operator=(const GameModeGuard&) = delete;

private:
    int32_t m_saved;
};

class CommandFixture : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        world->BuildCommandTable(WorldCommandList);
        manager.GameTurn = 7;
    }

    // Runs a command at once, as game logic does.
    int32_t Execute(const PlayerCommand& command) { return world->ExecuteCommand(command); }
    int32_t Execute(int32_t type, uint16_t player, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
    {
        return Execute(MakeCommand(type, player, p1, p2, p3));
    }
    // Runs one command as a turn packet's command.
    int32_t RunFromPacket(const PlayerCommand& command) { return world->RunPacketCommand(command); }

    CPlayer& Local() { return *PlayerOf(local); }
    CPlayer& Enemy() { return *PlayerOf(enemy); }
};

} // namespace commandtest
