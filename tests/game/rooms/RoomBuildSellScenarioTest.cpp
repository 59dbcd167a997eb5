// Building and selling between turns on Sample1: after every turn a fixed
// sequence picks a tile of player 3's domain and builds a room tile there
// (treasury, lair or library, free) or sells the room tile it finds (with
// the refund), so rooms grow, merge, split and vanish while the game runs.
// The per-turn seeds, checksums and world-log hashes are golden; the same
// run saved and read into a fresh world after every turn saves the same
// bytes again after each load and equals the plain run, with the free pool
// rooms' order carried over by name; without it (a real load, which builds
// the free list afresh, so later rooms take other tags) it holds golden
// values of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace roombuildsell {

constexpr int32_t kTurns = 300;
// Player 3's claimed floor and the room types built on it.
constexpr int32_t kFirst = 6;
constexpr int32_t kLast = 12;
constexpr uint8_t kClaimedFloor = 8;
constexpr uint8_t kTypes[] = {1, 2, 6};

struct Run {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    int32_t built = 0;
    int32_t sold = 0;
    int32_t mostRooms = 0;
    bool chainsSound = true;
};

// Every room in use chains exactly Size tiles of its own tag.
bool ChainsSound(CWorld& world)
{
    bool sound = true;
    for (uint16_t tag = world.Rooms.RoomList; tag != 0;) {
        CRoom* room = world.Rooms.GetRoom(tag);
        if (!room)
            return false;
        int32_t tiles = 0;
        ForEachRoomTile(*room, [&](int32_t x, int32_t y) {
            ++tiles;
            sound = sound && world.GetMapElement(x, y)->GetRoomTag() == room->TagId;
        });
        sound = sound && tiles == room->Size;
        tag = room->ManagerNode.Next;
    }
    return sound;
}

Run RunScenario(bool saveAndReload)
{
    gametest::RecordingEngine engine;
    ScenarioDriver::Options options;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    Run run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    // Player 3 may have the three types, so that a sale refunds.
    if (CPlayer* local = driver.World().Players.GetPlayerByNumber(tools::kSampleLocalPlayer))
        for (uint8_t type : kTypes)
            local->SetRoomAvailability(type, 3);
    // The scenario's own sequence: it never touches the world's seed.
    uint32_t state = 2718281u;
    auto next = [&state](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return int32_t((state >> 8) % range);
    };
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& world = d.World();
        CPlayer* local = world.Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
        if (!local)
            return;
        // Two changes a turn.
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t x = kFirst + next(uint32_t(kLast - kFirst + 1));
            const int32_t y = kFirst + next(uint32_t(kLast - kFirst + 1));
            const uint8_t type = kTypes[next(3)];
            const MapElement* tile = world.GetMapElement(x, y);
            if (tile->GetOwnerTag() != local->TagId)
                continue;
            if (const CRoom* room = world.Rooms.GetRoom(tile->GetRoomTag())) {
                // The heart stays.
                if (room->TypeId != 5 && local->SellRoomTile(x, y, 1))
                    ++run.sold;
            } else if (tile->TerrainType == kClaimedFloor && local->BuildRoomTileNow(x, y, type, 1, 1)) {
                ++run.built;
            }
        }
        run.mostRooms = std::max(run.mostRooms, world.Rooms.NumberOfRooms);
        run.chainsSound = run.chainsSound && ChainsSound(world);
    });
    driver.SetSaveAndReload(saveAndReload);
    run.records = driver.Run(kTurns);
    run.faults = driver.SaveReloadFaults();
    return run;
}

} // namespace roombuildsell

using roombuildsell::RunScenario;

TEST(RoomBuildSellScenario, BuildingAndSellingBetweenTurnsIsGolden)
{
    const roombuildsell::Run plain = RunScenario(false);
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const roombuildsell::Run again = RunScenario(false);
#endif
    ASSERT_EQ(plain.records.size(), size_t(roombuildsell::kTurns));
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, again.records), "");
#endif
    EXPECT_TRUE(plain.chainsSound);
    EXPECT_GT(plain.built, 20);
    EXPECT_GT(plain.sold, 20);
    EXPECT_GE(plain.mostRooms, 5);
    // Golden values: they move when a rule of building, selling, money or
    // the room turn changes, or Sample1's data does.
    EXPECT_EQ(plain.records.back().Seed, 3494484799u);
    EXPECT_EQ(plain.records.back().Checksum, 1358929449u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 16607810097800275250ull);
}

TEST(RoomBuildSellScenario, SavedAndReadBackEveryTurnSavesTheSameBytesAndEqualsThePlainRun)
{
    const roombuildsell::Run plain = RunScenario(false);
    const roombuildsell::Run saved = RunScenario(true);
    ASSERT_EQ(saved.records.size(), size_t(roombuildsell::kTurns));
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_TRUE(saved.chainsSound);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, saved.records), "");
}

TEST(RoomBuildSellScenario, SavedAndReadBackEveryTurnSavesTheSameBytesAndHoldsItsOwnGoldenTurns)
{
    const roombuildsell::Run saved = RunScenario(true);
    ASSERT_EQ(saved.records.size(), size_t(roombuildsell::kTurns));
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_TRUE(saved.chainsSound);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(saved.records.back().Seed, 3494484799u);
    EXPECT_EQ(saved.records.back().Checksum, 1358929449u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(saved.records), 16607810097800275250ull);
#endif
}
