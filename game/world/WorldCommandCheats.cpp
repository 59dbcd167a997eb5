// The cheat commands 66 to 85: each runs the player operation of its type
// for the command's player (PlayerCheats.cpp); 66 and 82 run other cheat
// commands through ExecuteCommand, for the same player, in their order.
// In a multiplayer game the turn packets carry none of them but 75, whose
// reveal acts on the local machine alone (CWorld::IsPacketCommandAllowed).
#include "game/world/World.h"

#include "game/loop/TurnPacket.h"
#include "game/players/Player.h"

namespace {

// Runs a cheat operation for the command's player; every cheat answers 1
// (0 when the command names no live player).
template <class Operation>
int32_t RunCheat(CWorld& world, const PlayerCommand& command, Operation&& operation)
{
    // The player is looked up before the operation runs, so the operation can take a reference and
    // needs no null check of its own.
    CPlayer* player = world.GetCommandPlayer(command);
    if (!player)
        return 0;
    // Whatever the operation returns is dropped: the 1 below says that the player was found, not
    // that the cheat changed anything.
    operation(*player);
    return 1;
}

// Builds a fresh command instead of copying the original, so the original's Param2 and Param3 are
// not carried over. The player is, which makes the cheat act for whoever sent the outer command.
PlayerCommand CommandFor(const PlayerCommand& original, int32_t type, int32_t param1)
{
    PlayerCommand command;
    command.Type = type;
    command.Param1 = param1;
    command.Player = original.Player;
    return command;
}

// Used as Param1 of both 67 and 68, so one cheat-all command asks for 10000 of each.
constexpr int32_t kCheatAllAmount = 10000;

} // namespace

int32_t CWorld::CmdCheatAll(const PlayerCommand& command)
{
    // Checked here although each command run below finds the player again: their answers are
    // ignored, so this is the only way to answer 0.
    if (!GetCommandPlayer(command))
        return 0;
    ExecuteCommand(CommandFor(command, 67, kCheatAllAmount));
    ExecuteCommand(CommandFor(command, 68, kCheatAllAmount));
    // These take no amount, so Param1 is 0. The range ends at 75: commands 76 to 78 and 83 to 85
    // are run neither here nor by 82, and have to be sent on their own.
    for (int32_t type = 69; type <= 75; ++type)
        ExecuteCommand(CommandFor(command, type, 0));
    return 1;
}

int32_t CWorld::CmdCheatAddGold(const PlayerCommand& command)
{
    // Capturing the command by reference holds because RunCheat calls the lambda before it returns
    // and keeps no copy of it.
    return RunCheat(*this, command, [&](CPlayer& player) { player.CheatAddGold(command.Param1); });
}

int32_t CWorld::CmdCheatAddMana(const PlayerCommand& command)
{
    return RunCheat(*this, command, [&](CPlayer& player) { player.CheatAddMana(command.Param1); });
}

int32_t CWorld::CmdCheatAllRooms(const PlayerCommand& command)
{
    // The lambda captures nothing, here and in the other handlers without an amount: of the
    // command, only its player matters to them.
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatAllRooms(); });
}

int32_t CWorld::CmdCheatAllTraps(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatAllTraps(); });
}

int32_t CWorld::CmdCheatAllDoors(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatAllDoors(); });
}

int32_t CWorld::CmdCheatAllSpells(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatAllSpells(); });
}

int32_t CWorld::CmdCheatBuildTraps(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatBuildTraps(); });
}

int32_t CWorld::CmdCheatBuildDoors(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatBuildDoors(); });
}

int32_t CWorld::CmdCheatRevealMap(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatRevealMap(); });
}

int32_t CWorld::CmdCheatProtectHeart(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatProtectHeart(); });
}

int32_t CWorld::CmdCheatClearInvulnerability(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatClearInvulnerability(); });
}

int32_t CWorld::CmdCheatMaxLevels(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatMaxLevels(); });
}

int32_t CWorld::CmdCheatKillHeroCreatures(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatKillHeroCreatures(); });
}

int32_t CWorld::CmdCheatKillNeutralCreatures(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatKillNeutralCreatures(); });
}

int32_t CWorld::CmdCheatKillEnemyCreatures(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatKillEnemyCreatures(); });
}

int32_t CWorld::CmdCheatKillAllOthers(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    // Runs 79, 80 and 81 in that order, each as a command of its own, so a change to one of those
    // handlers takes effect here too.
    for (int32_t type = 79; type <= 81; ++type)
        ExecuteCommand(CommandFor(command, type, 0));
    return 1;
}

int32_t CWorld::CmdCheatDestroyHearts(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatDestroyHearts(); });
}

int32_t CWorld::CmdCheatWinLevel(const PlayerCommand& command)
{
    // Answers 1 for a live player whatever CheatWinLevel does, so the answer does not tell how the
    // level ended.
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatWinLevel(); });
}

int32_t CWorld::CmdCheatLoseLevel(const PlayerCommand& command)
{
    return RunCheat(*this, command, [](CPlayer& player) { player.CheatLoseLevel(); });
}
