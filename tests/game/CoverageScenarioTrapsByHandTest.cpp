// Traps and doors by packets on Sample1: player 3 is given every trap and
// door type and gold, lays a blueprint of each of the four trap kinds on
// free tiles of its claimed floor, has them built at once, fires each by
// hand, slaps one, locks and unlocks its door, and sells two traps and the
// door again, while player 4's creatures wander within reach of the
// sentries. 240 turns. The run's last record and fingerprint are golden:
// they move when a rule of laying, firing, locking or selling traps and
// doors moves.
#include <gtest/gtest.h>

#include <vector>

#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace coveragetraps {

constexpr int32_t kTurns = 240;

enum TrapCommand : int32_t {
    kSellDoor = 51,
    kPlaceTrap = 52,
    kSellTrap = 53,
    kSlapObject = 63,
    kFireTrap = 64,
    kCheatAddGold = 67,
    kCheatAllTraps = 70,
    kCheatAllDoors = 71,
    kCheatBuildTraps = 73,
    kToggleDoorLock = 93,
};
constexpr uint8_t kClaimedFloor = 8;
constexpr uint32_t kPlaceTurn = 5, kBuildTurn = 10, kFireTurn = 30, kSlapTurn = 40, kLockTurn = 50,
                   kUnlockTurn = 120, kSellTurn = 200;

int32_t PackTile(int32_t column, int32_t row)
{
    return int32_t((uint32_t(uint16_t(row)) << 16) | uint16_t(column));
}

struct TrapsRun {
    std::vector<TurnRecord> records;
    int32_t blueprints = 0;   // the four kinds laid
    int32_t trapsAtFire = 0;  // player 3's traps when they are fired
    int32_t trapsAfterFire = 0;   // 5 turns after
    int32_t trapsAtEnd = 0;
};

int32_t TrapsOf(CWorld& world, uint16_t player, std::vector<uint16_t>* tags = nullptr)
{
    int32_t count = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingTrap], &CThing::TypeNode, [&](CThing* thing) {
        if (thing->PlayerId != player)
            return;
        ++count;
        if (tags)
            tags->push_back(thing->TagId);
    });
    return count;
}

TrapsRun PlayTraps()
{
    ScenarioDriver driver;
    TrapsRun run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CWorld& world = driver.World();
    const CPlayer* local = world.FindLivePlayerByNumber(tools::kSampleLocalPlayer);
    if (!local) {
        ADD_FAILURE() << "no player 3";
        return run;
    }
    const uint16_t p3 = local->TagId;
    using commandtest::MakeCommand;
    driver.AddCommand(2, MakeCommand(kCheatAddGold, p3, 20000));
    driver.AddCommand(2, MakeCommand(kCheatAllTraps, p3));
    driver.AddCommand(2, MakeCommand(kCheatAllDoors, p3));
    // The first free tiles of player 3's claimed floor, one trap kind each,
    // two tiles apart.
    std::vector<int32_t> tiles;
    for (int32_t row = 1; row < tools::kSampleLevelSize - 1 && tiles.size() < 4; row += 2)
        for (int32_t column = 1; column < tools::kSampleLevelSize - 1 && tiles.size() < 4; column += 2) {
            const MapElement* tile = world.GetMapElement(column, row);
            if (tile->GetOwnerTag() == p3 && tile->TerrainType == kClaimedFloor && tile->GetRoomTag() == 0 &&
                tile->MapWhoHead == 0)
                tiles.push_back(PackTile(column, row));
        }
    for (size_t i = 0; i < tiles.size(); ++i)
        driver.AddCommand(kPlaceTurn, MakeCommand(kPlaceTrap, p3, tiles[i], int32_t(i + 1)));
    driver.AddCommand(kBuildTurn, MakeCommand(kCheatBuildTraps, p3));
    const int32_t door = PackTile(tools::kSampleDoorColumn, tools::kSampleDoorRow);
    uint16_t doorTag = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingDoor], &CThing::TypeNode, [&](CThing* thing) {
        if (!doorTag && thing->PlayerId == p3)
            doorTag = thing->TagId;
    });
    driver.AddCommand(kLockTurn, MakeCommand(kToggleDoorLock, p3, doorTag));
    driver.AddCommand(kUnlockTurn, MakeCommand(kToggleDoorLock, p3, doorTag));
    driver.AddCommand(kSellTurn, MakeCommand(kSellDoor, p3, door));
    if (tiles.size() >= 2) {
        driver.AddCommand(kSellTurn, MakeCommand(kSellTrap, p3, tiles[0]));
        driver.AddCommand(kSellTurn, MakeCommand(kSellTrap, p3, tiles[1]));
    }
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& w = d.World();
        const uint32_t turn = w.GetGameTurn();
        if (turn == kFireTurn + 5)
            run.trapsAfterFire = TrapsOf(w, p3);
        if (turn == kPlaceTurn + 1)
            run.blueprints = TrapsOf(w, p3);
        // The packets of a later turn, made once the traps stand.
        if (turn == kFireTurn - 1) {
            std::vector<uint16_t> tags;
            run.trapsAtFire = TrapsOf(w, p3, &tags);
            for (size_t i = 0; i < tags.size(); ++i)
                d.AddCommand(kFireTurn, MakeCommand(kFireTrap, p3, tags[i], int32_t(i * 512)));
            if (!tags.empty())
                d.AddCommand(kSlapTurn, MakeCommand(kSlapObject, p3, tags.back()));
        }
    });
    run.records = driver.Run(kTurns);
    run.trapsAtEnd = TrapsOf(world, p3);
    return run;
}

} // namespace coveragetraps

TEST(CoverageScenario, Sample1TrapsAndADoorAreLaidFiredLockedAndSoldByPackets)
{
    using namespace coveragetraps;
    const TrapsRun run = PlayTraps();
    ASSERT_EQ(run.records.size(), size_t(kTurns));
    EXPECT_EQ(run.blueprints, 4);
    EXPECT_EQ(run.trapsAtFire, 4);
    // The boulder trap is spent by its shot; of the other three, two are
    // sold.
    EXPECT_EQ(run.trapsAfterFire, 3);
    EXPECT_EQ(run.trapsAtEnd, 1);
    // Golden values: they move when a rule of laying, firing, locking or
    // selling traps and doors moves.
    EXPECT_EQ(run.records.back().Checksum, 4015425449u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(run.records), 935027182666209068ull);
}
