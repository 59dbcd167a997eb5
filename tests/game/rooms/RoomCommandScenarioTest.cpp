// Building and selling rooms by player command on Sample1, whose treasury
// has loose gold lying on it and room to spare, and whose player 3 has a
// water strip inside its walls: player 3's packets sell a treasury tile
// first (the treasury, changing size, takes the loose gold in: the money
// to build with), drag areas of rooms (command 47) over its claimed floor,
// sell single tiles (48) and areas (49), lay a wooden bridge over the
// water strip, drag rooms over the whole domain, and start two libraries
// the money cannot pay for in full. After every turn the money is the
// gold the treasuries and the heart hold, pile by pile. The per-turn seeds, checksums and world-log
// hashes are golden. Saved and read back every turn, the run saves the same
// bytes after each load and keeps the plain run's turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace roomcommands {

constexpr int32_t kTurns = 340;
// The run saved and read back every turn, through every command: the area
// sale of turn 45 (whose last tile keeps its room floor and takes the
// map's mask), the whole-domain placements that turn a treasury's interior
// tiles into edge tiles without a change of its size (its way in is worked
// out again at the end of the turn), the sale of bridge tiles next to
// claimed floor (whose settled flags a load keeps as saved) and the rooms
// made after it (the free rooms' order is carried over by name).
constexpr int32_t kReloadedTurns = kTurns;
constexpr uint8_t kTreasury = 1;
constexpr uint8_t kLair = 2;
constexpr uint8_t kHeart = 5;
constexpr uint8_t kLibrary = 6;
constexpr uint8_t kBridge = 8;
constexpr uint8_t kGoldBag = 3;

struct Run {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;  // the saves after a load that differ from the saves before it
    bool moneyHeld = true;       // Money = the rooms' tallies = their bags' gold, every turn
    std::string moneyFault;
    int32_t mostMoney = INT32_MIN;
    int32_t mostRooms = 0;
    int32_t bridgeTiles = 0;     // the most bridge tiles standing at once
    int32_t placing = 0;         // placements in progress after the last turn
    bool ranOutOfMoney = false;  // a placement ended with less money left than a library tile costs
};

PlayerCommand Command(int32_t type, uint16_t player, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
{
    PlayerCommand command;
    command.Type = type;
    command.Player = player;
    command.Param1 = p1;
    command.Param2 = p2;
    command.Param3 = p3;
    return command;
}

int32_t Corner(int32_t x, int32_t y)
{
    return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}

// The gold of the bags (object type 3) a room holds.
int64_t BagGold(CWorld& world, const CRoom& room)
{
    int64_t gold = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingObject], &CThing::TypeNode, [&](CThing* thing) {
        const CObject* object = dynamic_cast<CObject*>(thing);
        if (object && object->TypeId == kGoldBag && object->RoomId == room.TagId)
            gold += object->GoldHeld;
    });
    return gold;
}

void CheckMoney(CWorld& world, CPlayer& player, Run& run)
{
    int64_t tallies = 0;
    int64_t bags = 0;
    int32_t rooms = 0;
    int32_t bridge = 0;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        ++rooms;
        bridge += room->TypeId == kBridge ? room->Size : 0;
        if (room->TypeId == kTreasury || (room->TypeId == kHeart && !room->IsDestroyed())) {
            tallies += room->GetGoldTally();
            bags += BagGold(world, *room);
        }
    });
    run.mostRooms = std::max(run.mostRooms, rooms);
    run.bridgeTiles = std::max(run.bridgeTiles, bridge);
    run.mostMoney = std::max(run.mostMoney, player.Money);
    int32_t placing = 0;
    for (const PlayerRoomPlacmentInfo& record : player.RoomPlacementInfo)
        placing += record.RoomTypeId != 0 ? 1 : 0;
    const RoomDefinition* library = world.GetRoomType(kLibrary);
    if (placing < run.placing && library && int64_t(player.Money) < int64_t(library->CostPerTile))
        run.ranOutOfMoney = true;
    run.placing = placing;
    if (run.moneyHeld && (player.Money != tallies || tallies != bags)) {
        run.moneyHeld = false;
        run.moneyFault = "turn " + std::to_string(world.GetGameTurn()) + ": money " + std::to_string(player.Money) +
                         ", tallies " + std::to_string(tallies) + ", bags " + std::to_string(bags);
    }
}

Run RunScenario(bool saveAndReload, int32_t turns = kTurns)
{
    gametest::RecordingEngine engine;
    // The libraries' book cases: a load makes a room's furniture again after
    // the saved objects, so it joins the object kind list and its owner's
    // object list at other places than play gave it. Those orders steer no
    // rule's outcome (the room work scenario shows it), only the lists'
    // heads in the checksum: they are carried over by name.
    ScenarioDriver::Options options;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    Run run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CPlayer* local = driver.World().Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
    if (!local) {
        ADD_FAILURE() << "Sample1 lacks player 3";
        return run;
    }
    const uint16_t me = local->TagId;
    // Sample1's starting money lies in player 3's heart, whose gold no sale
    // ever gives back: it is spent at once, so that the loose gold the
    // treasury takes in is the money to build with and runs out.
    local->AddMoney(-local->Money, 0, 0, 0);
    for (uint8_t type : {kTreasury, kLair, kLibrary, kBridge})
        local->SetRoomAvailability(type, 3);
    // Player 3's claimed floor runs 6..12 each way round its three rooms.
    driver.AddCommand(3, Command(48, me, Corner(9, 6)));
    driver.AddCommand(30, Command(47, me, kTreasury, Corner(9, 6), Corner(9, 6)));
    driver.AddCommand(5, Command(47, me, kLibrary, Corner(6, 6), Corner(8, 8)));
    driver.AddCommand(20, Command(47, me, kTreasury, Corner(11, 6), Corner(12, 8)));
    driver.AddCommand(40, Command(48, me, Corner(7, 7)));
    driver.AddCommand(45, Command(49, me, Corner(8, 6), Corner(6, 7)));
    driver.AddCommand(60, Command(47, me, kBridge, Corner(8, 12), Corner(12, 12)));
    driver.AddCommand(80, Command(47, me, kLair, Corner(6, 9), Corner(8, 10)));
    driver.AddCommand(100, Command(48, me, Corner(12, 7)));
    // The whole domain, four times.
    driver.AddCommand(120, Command(47, me, kLibrary, Corner(12, 12), Corner(6, 6)));
    driver.AddCommand(140, Command(47, me, kLair, Corner(6, 12), Corner(12, 6)));
    driver.AddCommand(160, Command(47, me, kTreasury, Corner(6, 6), Corner(12, 12)));
    driver.AddCommand(180, Command(47, me, kLibrary, Corner(12, 6), Corner(6, 12)));
    driver.AddCommand(200, Command(49, me, Corner(6, 6), Corner(9, 12)));
    driver.AddCommand(220, Command(47, me, kTreasury, Corner(6, 6), Corner(8, 10)));
    // Corners off the map are clamped into it.
    driver.AddCommand(250, Command(49, me, Corner(-40, -40), Corner(8, 8)));
    driver.AddCommand(260, Command(47, me, kLair, Corner(600, 8), Corner(6, 8)));
    // The money runs out: two libraries that each fit the money, together
    // not; both start, and they stop at the first tile neither can pay.
    // (3 x 2 each: 480 gold of the 677 left after the sale of turn 290.)
    driver.AddCommand(290, Command(49, me, Corner(6, 6), Corner(9, 12)));
    driver.AddCommand(310, Command(47, me, kLibrary, Corner(6, 6), Corner(8, 7)));
    driver.AddCommand(310, Command(47, me, kLibrary, Corner(6, 10), Corner(8, 11)));
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& world = d.World();
        if (CPlayer* player = world.Players.GetPlayerByNumber(tools::kSampleLocalPlayer))
            CheckMoney(world, *player, run);
    });
    driver.SetSaveAndReload(saveAndReload);
    run.records = driver.Run(turns);
    run.faults = driver.SaveReloadFaults();
    return run;
}

} // namespace roomcommands

TEST(RoomCommandScenario, RoomsPlacedAndSoldByCommandAreGoldenAndTheMoneyIsTheGoldHeld)
{
    const roomcommands::Run plain = roomcommands::RunScenario(false);
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const roomcommands::Run again = roomcommands::RunScenario(false);
#endif
    ASSERT_EQ(plain.records.size(), size_t(roomcommands::kTurns));
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, again.records), "");
#endif
    EXPECT_TRUE(plain.moneyHeld) << plain.moneyFault;
    EXPECT_GE(plain.mostRooms, 5);
    EXPECT_GT(plain.bridgeTiles, 0);
    EXPECT_GT(plain.mostMoney, 1000) << "the loose gold was taken in";
    EXPECT_TRUE(plain.ranOutOfMoney);
    // Golden values: they move when a rule of placing, selling, money or
    // the room turn changes, or Sample1's data does.
    EXPECT_EQ(plain.records.back().Seed, 2195600197u);
    EXPECT_EQ(plain.records.back().Checksum, 59731924u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 2185251351291210634ull);
}

TEST(RoomCommandScenario, SavedAndReadBackEveryTurnSavesTheSameBytesAndEqualsThePlainRun)
{
    const roomcommands::Run plain = roomcommands::RunScenario(false, roomcommands::kReloadedTurns);
    const roomcommands::Run saved = roomcommands::RunScenario(true, roomcommands::kReloadedTurns);
    ASSERT_EQ(saved.records.size(), size_t(roomcommands::kReloadedTurns));
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, saved.records), "");
    EXPECT_TRUE(saved.moneyHeld) << saved.moneyFault;
}
