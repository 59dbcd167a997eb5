// Save, load, save on small variations of the sample level: the save made
// right after a load into a fresh world must hold the same bytes as the
// save it was read from, and the reloaded run must go on as the plain one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

namespace saveloadsave {

using gametest::ScenarioDriver;
using gametest::TurnRecord;

// Sample1's terrains: claimed floor and the hatchery's floor.
constexpr uint8_t kClaimedFloor = 8;
constexpr uint8_t kHatcheryFloor = 11;
constexpr uint8_t kObjectCoop = 35;

struct Area {
    int32_t x0, y0, x1, y1;
    uint8_t terrain, owner;
};

// Sample1 with player 3's floor (6..12 each way) claimed and the given
// areas laid on it.
fixtures::LevelFileSet LevelWith(const std::vector<Area>& areas)
{
    tools::SampleLevelContent content = tools::MakeSampleLevelContent();
    std::vector<Area> all{{6, 6, 12, 12, kClaimedFloor, 3}};
    all.insert(all.end(), areas.begin(), areas.end());
    for (const Area& a : all)
        for (int32_t y = a.y0; y <= a.y1; ++y)
            for (int32_t x = a.x0; x <= a.x1; ++x) {
                const size_t at = size_t(y * content.map.width + x) * 4;
                content.map.tiles[at] = a.terrain;
                content.map.tiles[at + 1] = a.owner;
            }
    fixtures::LevelFileSet files = tools::MakeSampleLevelFiles();
    const std::string maps = std::string("data/editor/Maps/") + tools::kSampleLevelName;
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(content.map).Build());
    return files;
}

struct LevelRun {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    int32_t coops = 0;   // coops standing after the level load
};

LevelRun RunLevel(const fixtures::LevelFileSet& level, bool saveAndReload, int32_t turns)
{
    // The list orders no saved game holds are carried over, so that the
    // reloaded run can equal the plain one.
    ScenarioDriver::Options options;
    ScenarioDriver driver(std::move(options));
    LevelRun run;
    if (!level.WriteAll(driver.Environment().Folder()) || !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    WalkTagList<CThing>(driver.World().Things.ThingsList[kThingObject], &CThing::TypeNode, [&](CThing* thing) {
        run.coops += static_cast<CObject*>(thing)->TypeId == kObjectCoop ? 1 : 0;
    });
    driver.SetSaveAndReload(saveAndReload);
    run.records = driver.Run(turns);
    run.faults = driver.SaveReloadFaults();
    return run;
}

} // namespace saveloadsave

// A 3 x 3 hatchery gets its furniture at the level load (a coop, pillars)
// and the walls round it the level load's block distances. The load of a
// saved game must keep those distances as saved, not work them out again
// round the furniture by play's rule.
TEST(SaveLoadSave, AThreeByThreeHatcheryWithACoopSavesTheSameBytesAfterALoad)
{
    using namespace saveloadsave;
    const fixtures::LevelFileSet level = LevelWith({{6, 6, 8, 8, kHatcheryFloor, 3}});
    const LevelRun plain = RunLevel(level, false, 3);
    const LevelRun saved = RunLevel(level, true, 3);
    EXPECT_GT(saved.coops, 0);
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, saved.records), "");
}
