// The end of the interface's current-reward show, applied in the turn so
// that every machine, a saved game and a playback see the same player:
// Param1 nonzero says the interface found the player's bit 21, which asks
// to leave once the rewards were shown (its command 1 follows); the bit is
// cleared here, and the player's record notes that the show has ended.
#include "game/players/Player.h"
#include "game/world/World.h"

namespace {
constexpr uint32_t kPlayerFlagLeaveAfterRewards = 1u << 21;
}

int32_t CWorld::CmdRewardShowEnded(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    if (command.Param1 != 0)
        player->PlayerFlags &= ~kPlayerFlagLeaveAfterRewards;
    player->CurrentRewardsShown = 1;
    return 1;
}
