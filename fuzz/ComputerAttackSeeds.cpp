// Seeds of fuzz_player_block for the computer player's attack state: a
// full event ring that wraps, remembered breach tunnels against several
// enemies, and the attack and call-to-arms counters under way.
#include "SeedFormats.h"
#include "fixtures/PlayerBlocksWriter.h"
#include "game/players/ComputerPlayer.h"
#include "library/ByteStream.h"

namespace fuzzing {

// Both seeds start from the same base player and replace only its computerBlock, with the bytes a
// ComputerPlayer writes through WriteBlock. The layout of the block thus follows the class, and no
// offsets are repeated here.
void AddComputerAttackSeeds(std::vector<Seed>& seeds)
{
    using fixtures::SavedPlayer;
    SavedPlayer base;
    base.taskStack = fixtures::WriteTaskStackBlock({}, 1);
    base.computer = 1;

    ComputerPlayer defender;
    // The fields are set after Reset and ApplyPreset, so neither can overwrite them.
    defender.Reset();
    defender.ApplyPreset(0);
    defender.FightGoingOn = 1;
    defender.HaveBeenAttacked = 1;
    defender.AttackingPlayerId = 0x1234;
    defender.TrapsStartFights = 1;
    // The current slot is the last of the three filled below, so a step past it has to wrap to
    // slot 0.
    defender.CurrentEventTask = 2;
    defender.NumberOfEventTasks = 3;
    // 32767 and -32768 are the two ends of the signed 16-bit range.
    const EventTaskData events[3] = {{32767, 0, 12, 7}, {-32768, 0, 3, 3}, {0, 0, 1, 40}};
    for (int32_t i = 0; i < 3; ++i) {
        defender.EventTask[i] = 1;
        defender.EventTaskInfo[i] = events[i];
    }
    ByteWriter defenderBlock;
    defender.WriteBlock(defenderBlock);
    SavedPlayer defending = base;
    defending.computerBlock = defenderBlock.Data();
    seeds.push_back({"player_block", "computer_events", fixtures::WritePlayerBlock(defending)});

    ComputerPlayer attacker;
    attacker.Reset();
    attacker.ApplyPreset(4);
    attacker.Task = 7;
    attacker.NextTask = 4;
    attacker.DigRoomAt = {40, 41};
    attacker.DigRoomAtCurrent = {6, 7};
    // One bit for each player number: bits 4 and 6 give 0x50, and the same numbers index
    // EnemyBreaches below.
    attacker.PlayersAttackedFlags = (1u << 4) | (1u << 6);
    attacker.FirstAttackFlag = 1u << 4;
    attacker.BlibBlubBlob = 0xF7;
    attacker.CallToArmsInUse = 1;
    attacker.CallToArmsPos[0] = 40960 + 2048;
    attacker.CallToArmsPos[1] = 8192 + 2048;
    attacker.CallToArmsCounter = 240;
    attacker.CannotAttackCounter = 360;
    // No tunnels are left by the count although the loop fills all the slots. Each slot differs:
    // for l = 3 it holds {13, 12} and {30, 23}.
    attacker.EnemyBreaches[4].TunnelsLeft = 0;
    for (int32_t l = 0; l < kComputerPlayerBreachTunnels; ++l)
        attacker.EnemyBreaches[4].Tunnels[l] = ComputerPlayerTunnel{{uint16_t(10 + l), 12}, {30, uint16_t(20 + l)}};
    attacker.EnemyBreaches[6].TunnelsLeft = 255;
    // Enemy 15 has no bit in PlayersAttackedFlags. This line needs arrays of at least 16 enemies
    // and 8 tunnels.
    attacker.EnemyBreaches[15].Tunnels[7] = ComputerPlayerTunnel{{65535, 65535}, {0, 0}};
    ByteWriter attackerBlock;
    attacker.WriteBlock(attackerBlock);
    SavedPlayer attacking = base;
    attacking.computerBlock = attackerBlock.Data();
    seeds.push_back({"player_block", "computer_breaches", fixtures::WritePlayerBlock(attacking)});
}

} // namespace fuzzing
