// Rooms in play on Sample1: every 20 turns the scenario drops one of the
// creatures of players 3 and 4 on a tile of one of the level's rooms (the
// way a hand drops it: out of its old room and state, onto the tile, into
// the room's work or the dropped state, and into the room when the room is
// open to it); from turn 100 player 4 wears player 3's lair down until it
// passes to player 4, and from turn 300 player 3 wears the neutral library
// down until it passes to player 3. Hints are on (the level start sets
// their option bit) and the owned walls erode (level values 145 and 146).
// The per-turn seeds, checksums and world-log hashes of 600 turns are
// golden; the same run saved and read into a fresh world after every turn
// (after every tenth from turn 500 on) saves the same bytes again after
// each load and holds golden values of its own: a room's creatures are
// listed in the order they came in, which no saved game holds (the load
// links them in the order of the thing lists), so the room's list head
// and the walks over it can differ from the plain run's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace roomsample1 {

constexpr int32_t kTurns = 600;
constexpr uint32_t kDropEvery = 20;
// The wearing down: from which turn, every how many turns, by how much.
constexpr uint32_t kLairAttackFrom = 100;
constexpr uint32_t kLibraryAttackFrom = 300;
constexpr uint32_t kAttackEvery = 5;
constexpr int32_t kAttackDamage = 40;
// A tile of each of Sample1's rooms: treasury, lair, heart (player 3; its
// 5 x 5 heart outside the ring) and library (neutral).
constexpr int32_t kRoomTiles[4][2] = {{9, 6}, {6, 11}, {2, 2}, {18, 15}};
constexpr int32_t kLair = 1;
constexpr int32_t kLibrary = 3;
// Erosion: tiles tried a turn, health change of each eroded wall.
constexpr int32_t kErosionTries = 3;
constexpr int32_t kErosionAmount = -20;

struct Run {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    int32_t drops = 0;
    int32_t taken = 0;            // drops the room took the creature in
    uint32_t lairPassedAt = 0;    // the turn the lair went over to player 4
    uint32_t libraryPassedAt = 0; // the turn the library went over to player 3
    int32_t erodedWalls = 0;      // player 3's walls below full health at the end
    bool roomsSound = true;
};

// Sample1 with the erosion values added to its global values.
fixtures::LevelFileSet LevelWithErosion()
{
    namespace wd = fixtures::worlddata;
    tools::SampleLevelContent content = tools::MakeSampleLevelContent();
    content.variables.push_back(fixtures::VariableRecord(145, kErosionTries));
    content.variables.push_back(fixtures::VariableRecord(146, kErosionAmount));
    fixtures::LevelFileSet files = tools::MakeSampleLevelFiles();
    files.Add("data/editor/GlobalVariables.vwd",
              fixtures::WorldDataWriter().AddRecords(wd::kVariables, content.variables).Build());
    return files;
}

CRoom* RoomAt(CWorld& world, int32_t index)
{
    const MapElement* tile = world.GetMapElement(kRoomTiles[index][0], kRoomTiles[index][1]);
    return tile ? world.Rooms.GetRoom(tile->GetRoomTag()) : nullptr;
}

// The live creatures of players 3 and 4 in tag order (a saved game keeps
// the tags, not the order of the type lists).
std::vector<CCreature*> Droppable(CWorld& world)
{
    const CPlayer* local = world.Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
    const CPlayer* rival = world.Players.GetPlayerByNumber(tools::kSampleRival);
    std::vector<CCreature*> found;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        CCreature* c = static_cast<CCreature*>(thing);
        if (c->IsDyingOrDead() || c->IsInstanceActive())
            return;
        if ((local && c->PlayerId == local->TagId) || (rival && c->PlayerId == rival->TagId))
            found.push_back(c);
    });
    std::sort(found.begin(), found.end(), [](CCreature* a, CCreature* b) { return a->TagId < b->TagId; });
    return found;
}

// Every room in use chains Size tiles of its own tag and owner, and each
// player's room count is the number of rooms it owns.
bool RoomsSound(CWorld& world)
{
    bool sound = true;
    std::vector<int32_t> owned(8, 0);
    for (uint16_t tag = world.Rooms.RoomList; tag != 0;) {
        CRoom* room = world.Rooms.GetRoom(tag);
        if (!room)
            return false;
        int32_t tiles = 0;
        ForEachRoomTile(*room, [&](int32_t x, int32_t y) {
            ++tiles;
            const MapElement* element = world.GetMapElement(x, y);
            sound = sound && element->GetRoomTag() == room->TagId && element->GetOwnerTag() == room->Owner;
        });
        sound = sound && tiles == room->Size && room->Health > 0;
        if (CPlayer* owner = world.GetPlayer(room->Owner))
            ++owned[size_t(owner->Number & 7)];
        tag = room->ManagerNode.Next;
    }
    for (int32_t number = 1; number <= 7; ++number)
        if (CPlayer* player = world.Players.GetPlayerByNumber(number))
            sound = sound && player->NumberOfRooms == owned[size_t(number)];
    return sound;
}

Run RunScenario(bool saveAndReload)
{
    gametest::RecordingEngine engine;
    ScenarioDriver::Options options;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    Run run;
    if (!LevelWithErosion().WriteAll(driver.Environment().Folder()) || !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    // The scenario's own sequence: it never touches the world's seed.
    uint32_t state = 1618033u;
    auto next = [&state](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return uint32_t((state >> 8) % range);
    };
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& world = d.World();
        const uint32_t turn = world.GetGameTurn();
        CPlayer* local = world.Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
        CPlayer* rival = world.Players.GetPlayerByNumber(tools::kSampleRival);
        if (!local || !rival)
            return;
        if (turn % kDropEvery == 0) {
            std::vector<CCreature*> creatures = Droppable(world);
            const uint32_t pick = next(1000);
            CRoom* room = RoomAt(world, int32_t(next(4)));
            if (!creatures.empty() && room) {
                CCreature* creature = creatures[pick % creatures.size()];
                std::vector<std::pair<int32_t, int32_t>> tiles;
                ForEachRoomTile(*room, [&](int32_t x, int32_t y) { tiles.emplace_back(x, y); });
                const auto [x, y] = tiles[next(uint32_t(tiles.size()))];
                if (CRoom* old = world.Rooms.GetRoom(creature->RoomId))
                    old->RemoveCreature(creature);
                creature->StopNavigation();
                creature->SetState(1);
                const CFixedVector at{x * 4096 + 2048, y * 4096 + 2048, creature->Position.z};
                creature->MoveTo(at);
                creature->LastPosition = at;
                creature->TryStartRoomWork(0);
                if (room->IsOpenToCreature(creature) && room->AssignCreature(creature))
                    ++run.taken;
                ++run.drops;
            }
        }
        if (turn >= kLairAttackFrom && turn % kAttackEvery == 0 && run.lairPassedAt == 0)
            if (CRoom* lair = RoomAt(world, kLair)) {
                lair->ChangeHealth(rival->TagId, -kAttackDamage);
                if (lair->Owner == rival->TagId)
                    run.lairPassedAt = turn;
            }
        if (turn >= kLibraryAttackFrom && turn % kAttackEvery == 0 && run.libraryPassedAt == 0)
            if (CRoom* library = RoomAt(world, kLibrary)) {
                library->ChangeHealth(local->TagId, -kAttackDamage);
                if (library->Owner == local->TagId)
                    run.libraryPassedAt = turn;
            }
        run.roomsSound = run.roomsSound && RoomsSound(world);
    });
    driver.SetSaveAndReload(saveAndReload);
    run.records = driver.Run(kTurns);
    run.faults = driver.SaveReloadFaults();
    CWorld& world = driver.World();
    if (CPlayer* local = world.Players.GetPlayerByNumber(tools::kSampleLocalPlayer))
        for (int32_t y = 5; y <= 13; ++y)
            for (int32_t x = 5; x <= 13; ++x) {
                const MapElement* tile = world.GetMapElement(x, y);
                run.erodedWalls += tile->GetOwnerTag() == local->TagId && tile->TerrainType == 7 &&
                                           tile->Health < tile->GetTerrain().FullHealth
                                       ? 1
                                       : 0;
            }
    return run;
}

} // namespace roomsample1

TEST(RoomSample1Scenario, DroppedCreaturesAndRoomsWornDownUntilTheyPassAreGolden)
{
    const roomsample1::Run plain = roomsample1::RunScenario(false);
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const roomsample1::Run again = roomsample1::RunScenario(false);
#endif
    ASSERT_EQ(plain.records.size(), size_t(roomsample1::kTurns));
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, again.records), "");
#endif
    EXPECT_TRUE(plain.roomsSound);
    EXPECT_EQ(plain.drops, roomsample1::kTurns / int32_t(roomsample1::kDropEvery));
    EXPECT_GT(plain.taken, 0);
    EXPECT_GT(plain.lairPassedAt, roomsample1::kLairAttackFrom);
    EXPECT_GT(plain.libraryPassedAt, roomsample1::kLibraryAttackFrom);
    EXPECT_GT(plain.erodedWalls, 0);
    // Golden values: they move when a rule of the room or player turn, of
    // rooms' contents or owners, of the creatures' room work, or Sample1's
    // data changes.
    EXPECT_EQ(plain.records.back().Seed, 1539281593u);
    EXPECT_EQ(plain.records.back().Checksum, 3697960766u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 7143341918926680102ull);
}

TEST(RoomSample1Scenario, SavedAndReadBackEveryTurnSavesTheSameBytesAndHoldsItsOwnGoldenTurns)
{
    const roomsample1::Run saved = roomsample1::RunScenario(true);
    ASSERT_EQ(saved.records.size(), size_t(roomsample1::kTurns));
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_TRUE(saved.roomsSound);
    EXPECT_GT(saved.lairPassedAt, roomsample1::kLairAttackFrom);
    EXPECT_GT(saved.libraryPassedAt, roomsample1::kLibraryAttackFrom);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(saved.records.back().Seed, 1539281593u);
    EXPECT_EQ(saved.records.back().Checksum, 3697960766u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(saved.records), 7143341918926680102ull);
#endif
}

TEST(RoomSample1Scenario, ReadBackRunFirstInItsProcessEqualsThePlainRun)
{
    // The read-back runs before the plain run, so that nothing a plain run
    // leaves in the process can make the two agree; only the list orders
    // no saved game holds are carried over.
    const roomsample1::Run saved = roomsample1::RunScenario(true);
    const roomsample1::Run plain = roomsample1::RunScenario(false);
    ASSERT_EQ(saved.records.size(), size_t(roomsample1::kTurns));
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, saved.records), "");
}
