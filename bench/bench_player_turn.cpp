// A player's room searches and turn.
//
// Searches: 300 creatures each ask for a lair of player 3 among its 30,
// spread over a 128 x 128 map whose open floor is cut by walls with gaps,
// with five lairs boxed in where no creature can reach them, so the route
// tests are real navigation queries that sometimes fail. One iteration is
// all 300 searches (goal: under 30 ms); "route tests per search" counts,
// outside the timing, the route tests the searches asked for (the route
// test runs only for a room nearer than the best so far).
//
// Turn: CPlayer::ProcessTurn of the seven players of a 64 x 64 map (no
// computer player), each Umbrex player with a 5 x 5 treasury holding gold,
// hints and erosion on, one game turn an iteration so the once-a-second
// steps fall on every fourth (goal: under 50 us for the seven).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BenchFolder.h"
#include "bench/CreatureBenchWorld.h"
#include "game/creatures/Creature.h"
#include "game/creatures/State.h"
#include "game/nav/CreatureNavigation.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"

namespace searchbench {

constexpr uint8_t kLair = 2;
constexpr int32_t kRooms = 30;
constexpr int32_t kBoxed = 5;
constexpr int32_t kSearchers = 300;
constexpr int32_t kSide = creaturebench::kMapSize;

int32_t Centre(int32_t tile)
{
    return tile * 4096 + 2048;
}

class SearchBench {
public:
    SearchBench() : world("player-searches", true, [this](creaturebench::CreatureBenchWorld& w, CreatureTypeData&) {
        return Cut(w);
    })
    {
        if (!world.Ok())
            return;
        player = world.GetPlayer(world.PlayerTag(3));
        for (int32_t r = 0; r < kRooms && player; ++r) {
            uint16_t tag = 0;
            if (world.Rooms.CreateRoom(kLair, world.PlayerTag(3), &tag) != 1)
                return;
            CRoom* room = world.Rooms.GetPoolRoom(tag);
            // The boxed lairs sit inside closed squares; the others on a
            // grid over the open floor.
            const int32_t x = r < kBoxed ? 10 + 24 * r : 6 + (r * 37) % 116;
            const int32_t y = r < kBoxed ? 120 : 6 + (r * 53) % 100;
            room->FirstSlab[0] = room->NavigationPos[0] = uint8_t(x);
            room->FirstSlab[1] = room->NavigationPos[1] = uint8_t(y);
            room->CentrePos[0] = uint16_t(x);
            room->CentrePos[1] = uint16_t(y);
            room->Size = 9;
            room->TotalCapacity = 100;
        }
        ok = player != nullptr;
    }

    // Walls across the map every 20 columns with a gap every 30 rows, and
    // a closed 3 x 3 box round each boxed lair's tile.
    static bool Cut(creaturebench::CreatureBenchWorld& w)
    {
        NavigationSystem* nav = w.Map.Navigation;
        if (!nav)
            return false;
        for (int32_t x = 20; x < kSide - 1; x += 20)
            for (int32_t y = 1; y < kSide - 1; ++y)
                if (y % 30 != 15)
                    nav->SetTileShape(x, y, kShapeSolid);
        for (int32_t b = 0; b < kBoxed; ++b) {
            const int32_t cx = 10 + 24 * b;
            for (int32_t dy = -2; dy <= 2; ++dy)
                for (int32_t dx = -2; dx <= 2; ++dx)
                    if (dx == -2 || dx == 2 || dy == -2 || dy == 2)
                        nav->SetTileShape(cx + dx, 120 + dy, kShapeSolid);
        }
        nav->RetriangulateWholeMap();
        return true;
    }

    // The route tests the reachable search asks for, counted by its own
    // rule: one for each room in list order nearer than the best so far.
    int64_t CountReachableRouteTests()
    {
        int64_t tests = 0;
        for (int32_t i = 0; i < kSearchers; ++i) {
            CCreature* creature = world.Creatures()[size_t(i)];
            uint32_t best = 0xFFFFFFFFu;
            WalkTagList<CRoom>(player->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
                const int64_t dx = int64_t(Centre(room->NavigationPos[0])) - creature->Position.x;
                const int64_t dy = int64_t(Centre(room->NavigationPos[1])) - creature->Position.y;
                const uint32_t m = uint32_t(uint64_t(dx * dx) >> 12) + uint32_t(uint64_t(dy * dy) >> 12);
                if (m >= best)
                    return;
                ++tests;
                const CFixedVector at{Centre(room->NavigationPos[0]), Centre(room->NavigationPos[1]), 0};
                if (creature->State.CanMoveToPosition(at, 0))
                    best = m;
            });
        }
        return tests;
    }
    int64_t CountBestRouteTests()
    {
        int64_t tests = 0;
        for (int32_t i = 0; i < kSearchers; ++i) {
            CCreature* creature = world.Creatures()[size_t(i)];
            uint32_t best = 0xFFFFFFFFu;
            WalkTagList<CRoom>(player->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
                const int64_t dx = int64_t(Centre(room->CentrePos[0])) - creature->Position.x;
                const int64_t dy = int64_t(Centre(room->CentrePos[1])) - creature->Position.y;
                const uint32_t m = uint32_t(uint64_t(dx * dx) >> 12) + uint32_t(uint64_t(dy * dy) >> 12);
                if (m >= best)
                    return;
                ++tests;
                const CFixedVector at{Centre(room->NavigationPos[0]), Centre(room->NavigationPos[1]), 0};
                if (IsCreatureRouteAvailable(creature, at, 128))
                    best = m;
            });
        }
        return tests;
    }

    creaturebench::CreatureBenchWorld world;
    CPlayer* player = nullptr;
    bool ok = false;
};

SearchBench& Bench()
{
    static SearchBench bench;
    return bench;
}

void FindNearestReachableRoomWithSpace300(benchmark::State& state)
{
    SearchBench& bench = Bench();
    if (!bench.ok) {
        state.SkipWithError("the search world could not be set up");
        return;
    }
    int64_t found = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < kSearchers; ++i) {
            CCreature* creature = bench.world.Creatures()[size_t(i)];
            CRoom* room = nullptr;
            found += bench.player->FindNearestReachableRoomWithSpace(creature, kLair, 1, creature->Position, &room, 0);
        }
    }
    state.counters["found per 300"] = double(found) / double(state.iterations());
    state.counters["route tests per search"] = double(bench.CountReachableRouteTests()) / kSearchers;
}
BENCHMARK(FindNearestReachableRoomWithSpace300)->Unit(benchmark::kMillisecond);

void FindBestRoomForCreature300(benchmark::State& state)
{
    SearchBench& bench = Bench();
    if (!bench.ok) {
        state.SkipWithError("the search world could not be set up");
        return;
    }
    int64_t found = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < kSearchers; ++i) {
            CCreature* creature = bench.world.Creatures()[size_t(i)];
            CRoom* room = nullptr;
            found += bench.player->FindBestRoomForCreature(kLair, 1, creature->Position, &room, creature);
        }
    }
    state.counters["found per 300"] = double(found) / double(state.iterations());
    state.counters["route tests per search"] = double(bench.CountBestRouteTests()) / kSearchers;
}
BENCHMARK(FindBestRoomForCreature300)->Unit(benchmark::kMillisecond);

} // namespace searchbench

namespace turnbench {

constexpr int32_t kSide = 64;
constexpr uint8_t kFloor = 2;
constexpr uint8_t kWall = 3;
constexpr uint8_t kTreasuryFloor = 10;
constexpr uint8_t kTreasury = 1;

class TurnBench {
public:
    TurnBench() : m_folder("player-turn")
    {
        world = std::make_unique<CWorld>();
        if (!benchworld::OpenWorld(*world, m_manager, kSide, 7, tags))
            return;
        NeutralPlayerId = tags[2];
        GoodPlayerId = tags[1];
        world->LocalPlayerId = tags[3];
        world->TerrainTypes.Allocate(256);
        benchworld::DefineTerrain(*world, kFloor, kTerrainOwnable, 100, 100);
        benchworld::DefineTerrain(*world, kWall, kTerrainSolid | kTerrainOwnable, 800, 800);
        benchworld::DefineTerrain(*world, kTreasuryFloor, kTerrainRoomFloor | kTerrainOwnable, 100, 100);
        world->RoomTypes.Allocate(4);
        world->RoomTypes.Records[0].TypeId = kTreasury;
        world->RoomTypes.Records[0].FloorTerrainId = kTreasuryFloor;
        world->RoomTypes.Used = 1;
        world->ObjectTypes.Allocate(4);
        for (uint8_t id : {uint8_t(1), uint8_t(3)}) {
            ObjectTypeData& type = world->ObjectTypes.Records[world->ObjectTypes.Used++];
            type.TypeId = id;
            type.Flags = objectflag::kGoldFlag;
            type.Health = 100;
        }
        GlobalVariables& globals = *GetGlobalVariables();
        globals.SetValue(24, 4000);
        globals.SetValue(145, 4);                       // erosion tries a turn
        globals.SetValue(146, uint32_t(uint8_t(-1)));   // a point of health each
        world->LevelOptionByte = uint8_t(world->LevelOptionByte | kLevelOptionBit2);
        // Each Umbrex player's quarter: walls round owned floor, a 5 x 5
        // treasury with gold on every tile.
        for (int32_t number = 3; number <= 7; ++number) {
            const uint16_t owner = tags[number];
            const int32_t x0 = 2 + ((number - 3) % 3) * 20;
            const int32_t y0 = 2 + ((number - 3) / 3) * 30;
            for (int32_t y = y0; y < y0 + 16; ++y)
                for (int32_t x = x0; x < x0 + 16; ++x) {
                    const bool edge = x == x0 || y == y0 || x == x0 + 15 || y == y0 + 15;
                    world->Map.ChangeTerrain(x, y, edge ? kWall : kFloor, owner, 0, 0);
                }
            for (int32_t y = y0 + 3; y < y0 + 8; ++y)
                for (int32_t x = x0 + 3; x < x0 + 8; ++x) {
                    int32_t change = 0;
                    world->Rooms.AddRoomTile(x, y, kTreasury, owner, 96, &change, 8);
                }
            CRoom* room = world->Rooms.GetRoom(world->Map.GetMapElement(uint32_t(x0 + 3), uint32_t(y0 + 3))->GetRoomTag());
            if (!room)
                return;
            for (int32_t y = y0 + 3; y < y0 + 8; ++y)
                for (int32_t x = x0 + 3; x < x0 + 8; ++x)
                    room->StoreGoldOnTile(x, y, 1000);
            CPlayer* player = world->GetPlayer(owner);
            player->SetDungeonHeartPosition(x0 + 10, y0 + 10);
            player->MaxMana = 200000;
            player->BasicManaPerSecond = 100;
            player->MaxManaGainPerSecond = 1000;
            player->PlayerScanTick = 1 << 30;
        }
        ok = true;
    }
    ~TurnBench()
    {
        benchworld::CloseWorld(m_manager);
        world.reset();
        NeutralPlayerId = 0;
        GoodPlayerId = 0;
    }

    std::unique_ptr<CWorld> world;
    uint16_t tags[8] = {};
    bool ok = false;
    benchworld::BenchFolder m_folder;   // before the manager: the world is detached first
    CGameManager m_manager;
};

void ProcessTurnOfSevenPlayers(benchmark::State& state)
{
    static TurnBench bench;
    if (!bench.ok) {
        state.SkipWithError("the turn world could not be set up");
        return;
    }
    for (auto _ : state) {
        bench.m_manager.GameTurn += 1;
        benchmark::DoNotOptimize(bench.world->Players.ProcessTurn());
    }
    CPlayer* third = bench.world->GetPlayer(bench.tags[3]);
    state.counters["treasury tiles of player 3"] = double(third->GetRoomAreaOfType(turnbench::kTreasury));
}
BENCHMARK(ProcessTurnOfSevenPlayers)->Unit(benchmark::kMicrosecond);

} // namespace turnbench

BENCHMARK_MAIN();
