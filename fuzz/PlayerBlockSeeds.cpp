// Seeds of fuzz_player_block: player blocks written by the fixture writer
// from the block's layout table, for a world without types.
#include "SeedFormats.h"
#include "fixtures/PlayerBlocksWriter.h"
#include "game/players/ComputerPlayer.h"
#include "library/ByteStream.h"

namespace fuzzing {

void AddPlayerBlockSeeds(std::vector<Seed>& seeds)
{
    using fixtures::SavedPlayer;
    const std::vector<uint8_t> emptyStack = fixtures::WriteTaskStackBlock({}, 1);
    SavedPlayer fresh;
    fresh.taskStack = emptyStack;
    seeds.push_back({"player_block", "fresh", fixtures::WritePlayerBlock(fresh)});
    SavedPlayer busy;
    busy.money = 2500;
    busy.hand = {9, 12, 40};
    busy.name = u"Keeper";
    busy.taskStack = fixtures::WriteTaskStackBlock({{.type = 1, .x = 4, .y = 5}, {.type = 6, .x = 7, .y = 2}}, 3);
    busy.computer = 1;
    seeds.push_back({"player_block", "busy", fixtures::WritePlayerBlock(busy)});

    // Computer players: one planning with preset 0, one in the middle of a
    // gold spiral with an attack queued and a breach remembered.
    ComputerPlayer planner;
    planner.Reset();
    planner.ApplyPreset(0);
    ByteWriter plannerBlock;
    planner.WriteBlock(plannerBlock);
    SavedPlayer planning = fresh;
    planning.computer = 1;
    planning.computerBlock = plannerBlock.Data();
    seeds.push_back({"player_block", "computer_planning", fixtures::WritePlayerBlock(planning)});
    ComputerPlayer digger;
    digger.Reset();
    digger.ApplyPreset(3);
    digger.Task = 6;
    digger.NextTask = 4;
    digger.MaxX = 3;
    digger.MaxY = 2;
    digger.DigDX = -1;
    digger.InnerLoopXOrY = 2;
    digger.DigRoomAt = {10, 12};
    digger.DigRoomAtCurrent = {11, 12};
    digger.EventTask[1] = 1;
    digger.CurrentEventTask = 1;
    digger.NumberOfEventTasks = 1;
    digger.EventTaskInfo[1] = EventTaskData{-40, 0, 9, 9};
    digger.EnemyBreaches[4].Tunnels[0] = ComputerPlayerTunnel{{5, 6}, {30, 31}};
    digger.BlibBlubBlob = 5;
    digger.UntagGoldCounter = 240;
    digger.GoldDeposits[0] = ComputerPlayerGoldDeposit{10, 12, 4096};
    ByteWriter diggerBlock;
    digger.WriteBlock(diggerBlock);
    SavedPlayer digging = busy;
    digging.computerBlock = diggerBlock.Data();
    seeds.push_back({"player_block", "computer_digging", fixtures::WritePlayerBlock(digging)});
}

} // namespace fuzzing
