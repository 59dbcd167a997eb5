// Seeds of fuzz_player_block: player blocks written by the fixture writer
// from the block's layout table, for a world without types.
#include "SeedFormats.h"
#include "fixtures/PlayerBlocksWriter.h"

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
}

} // namespace fuzzing
