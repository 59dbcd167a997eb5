// The scenario driver's things-only reload on a level with furnished
// rooms: a room's furniture (its auto-placed objects) is saved in the
// room's own block, not the thing block, so the reload reads it back from
// the room as a saved game's reader does. Duel1's two hearts are furnished:
// with the list orders no saved game holds carried over, the run reloaded
// after every turn is the plain run, and every heart keeps its objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/Object.h"
#include "game/world/World.h"
#include "tools/Duel1Level.h"

namespace {

constexpr uint8_t kHeartRoomType = 5;
constexpr int32_t kTurns = 40;

struct DuelRun {
    std::vector<gametest::TurnRecord> records;
    int32_t reloadFailures = 0;
    std::vector<int32_t> furniture;   // each heart's auto-placed objects after the last turn
};

DuelRun RunDuel(bool reloadThings)
{
    gametest::ScenarioDriver::Options options;
    options.ReloadThingsEveryTurn = reloadThings;
    gametest::ScenarioDriver driver(std::move(options));
    DuelRun run;
    if (!tools::MakeDuel1LevelFiles().WriteAll(driver.Environment().Folder()) || !driver.Load(tools::kDuel1LevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    run.records = driver.Run(kTurns);
    run.reloadFailures = driver.ReloadFailures();
    WalkTagList<CRoom>(driver.World().Rooms.RoomList, &CRoom::ManagerNode, [&](CRoom* room) {
        if (room->TypeId != kHeartRoomType)
            return;
        int32_t count = 0;
        for (uint16_t tag = room->ThingList; tag != 0 && count < 64; ++count) {
            CObject* object = LiveObjectOfTag(tag);
            if (!object)
                break;
            tag = object->AutoPlacedObjectNode.Next;
        }
        run.furniture.push_back(count);
    });
    return run;
}

} // namespace

TEST(ThingsReloadFurniture, AFurnishedRoomKeepsItsObjectsAndTheRunGoesOnAsThePlainOne)
{
    const DuelRun plain = RunDuel(false);
    const DuelRun reloaded = RunDuel(true);
    ASSERT_EQ(plain.records.size(), size_t(kTurns));
    EXPECT_EQ(reloaded.reloadFailures, 0);
    ASSERT_EQ(plain.furniture.size(), 2u);
    for (int32_t count : plain.furniture)
        EXPECT_GT(count, 0);
    EXPECT_EQ(reloaded.furniture, plain.furniture);
    EXPECT_EQ(gametest::ScenarioDriver::FirstDivergence(plain.records, reloaded.records), "");
}
