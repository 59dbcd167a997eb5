// The rooms' part of a game turn and of the creatures' comings and goings:
// every room's turn (CRoomManager::ProcessTurn) over 7 players x 30 rooms x
// 50 tiles, each room a 5 x 10 lair with the border spark and health to
// regenerate (goal: under 50 us a turn), and AssignCreature followed by
// RemoveCreature of 300 creatures in one lair (goal: under 50 us for the
// 300 pairs). The room searches of the players and the players' turn are
// timed in bench_player_turn.cpp. No library does the same job, so there are
// no reference pairs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/BenchFolder.h"
#include "bench/CreatureBenchWorld.h"
#include "game/loop/GameManager.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/world/Map.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kSide = 160;
constexpr int32_t kPlayers = 7;
constexpr int32_t kRoomsPerPlayer = 30;
constexpr int32_t kRoomWidth = 5;
constexpr int32_t kRoomHeight = 10;
constexpr uint8_t kClaimed = 3;
constexpr uint8_t kRoomFloor = 8;
constexpr uint8_t kLair = 2;
constexpr int32_t kCreatures = 300;

// 210 lairs of 5 x 10 tiles on a 160 x 160 map, one tile apart, 30 for
// each of players 1 to 7, each a little below full health.
class RoomTurnBench {
public:
    RoomTurnBench() : m_folder("room_turn")
    {
        world = std::make_unique<CWorld>();
        if (!benchworld::OpenWorld(*world, m_manager, kSide, kPlayers, m_players))
            return;
        world->TerrainTypes.Allocate(256);
        world->RoomTypes.Allocate(32);
        benchworld::DefineTerrain(*world, kClaimed, kTerrainOwnable | kTerrainClaimable, 100, 100);
        benchworld::DefineTerrain(*world, kRoomFloor, kTerrainRoomFloor | kTerrainOwnable, 50, 50).TerrainAtFullHealth =
            kClaimed;
        RoomDefinition& lair = world->RoomTypes.Records[world->RoomTypes.Used++];
        lair = RoomDefinition{};
        lair.TypeId = kLair;
        lair.FloorTerrainId = kRoomFloor;
        lair.Flags = kRoomFlagBorderSpark;
        lair.HealthRegeneration = 1;
        // Terrains defined after the map opened are looked up at once.
        TerrainTypeTable[kClaimed] = &world->TerrainTypes.Records[kClaimed];
        TerrainTypeTable[kRoomFloor] = &world->TerrainTypes.Records[kRoomFloor];
        NeutralPlayerId = m_players[2];
        const int32_t across = (kSide - 1) / (kRoomWidth + 1);
        for (int32_t i = 0; i < kPlayers * kRoomsPerPlayer; ++i) {
            const uint16_t owner = m_players[1 + i % kPlayers];
            const int32_t x0 = 1 + (i % across) * (kRoomWidth + 1);   // tile (0, 0) takes no room
            const int32_t y0 = 1 + (i / across) * (kRoomHeight + 1);
            for (int32_t y = y0; y < y0 + kRoomHeight; ++y)
                for (int32_t x = x0; x < x0 + kRoomWidth; ++x) {
                    world->Map.ChangeTerrain(x, y, kClaimed, owner, 0, 0);
                    int32_t change = 0;
                    if (world->Rooms.AddRoomTile(x, y, kLair, owner, 255, &change, 8) != 1)
                        return;
                }
        }
        ok = world->Rooms.NumberOfRooms == kPlayers * kRoomsPerPlayer;
        WalkTagList<CRoom>(world->Rooms.RoomList, &CRoom::ManagerNode, [](CRoom* room) {
            room->ResetSpark();
            room->Health -= 1000000;
        });
    }
    ~RoomTurnBench()
    {
        benchworld::CloseWorld(m_manager);
        world.reset();
        NeutralPlayerId = 0;
    }

    std::unique_ptr<CWorld> world;
    bool ok = false;
    CGameManager m_manager;

private:
    benchworld::BenchFolder m_folder;
    uint16_t m_players[8] = {};
};

void BM_RoomManagerTurn(benchmark::State& state)
{
    RoomTurnBench bench;
    if (!bench.ok) {
        state.SkipWithError("the rooms cannot be built");
        return;
    }
    uint32_t turn = 1;
    for (auto _ : state) {
        bench.m_manager.GameTurn = ++turn;
        benchmark::DoNotOptimize(bench.world->Rooms.ProcessTurn());
    }
    state.counters["rooms"] = double(bench.world->Rooms.NumberOfRooms);
}
BENCHMARK(BM_RoomManagerTurn)->Unit(benchmark::kMicrosecond);

// 300 creatures of the creature benchmarks' world taken into one lair of
// player 3 and let go again.
void BM_AssignAndRemove300(benchmark::State& state)
{
    CRoom* lair = nullptr;
    creaturebench::CreatureBenchWorld world("room_assign", true, [&](creaturebench::CreatureBenchWorld& w,
                                                                     CreatureTypeData& type) {
        type.RoomValue = 1;
        w.TerrainTypes.Allocate(256);
        w.RoomTypes.Allocate(32);
        benchworld::DefineTerrain(w, kRoomFloor, kTerrainRoomFloor | kTerrainOwnable, 50, 50);
        RoomDefinition& definition = w.RoomTypes.Records[w.RoomTypes.Used++];
        definition = RoomDefinition{};
        definition.TypeId = kLair;
        definition.FloorTerrainId = kRoomFloor;
        uint16_t tag = 0;
        if (!w.Rooms.CreateRoom(kLair, w.PlayerTag(3), &tag))
            return false;
        lair = w.Rooms.GetRoom(tag);
        return lair != nullptr;
    });
    if (!world.Ok() || !lair || world.Creatures().size() < size_t(kCreatures)) {
        state.SkipWithError("the world cannot be made");
        return;
    }
    lair->TotalCapacity = kCreatures;
    for (auto _ : state) {
        for (int32_t i = 0; i < kCreatures; ++i)
            lair->AssignCreature(world.Creatures()[size_t(i)]);
        for (int32_t i = 0; i < kCreatures; ++i)
            lair->RemoveCreature(world.Creatures()[size_t(i)]);
    }
    if (lair->UsedCapacity != 0 || lair->CreatureList != 0)
        state.SkipWithError("the lair did not give its creatures back");
}
BENCHMARK(BM_AssignAndRemove300)->Unit(benchmark::kMicrosecond);

// --- The player benchmarks' cases are in bench_player_turn.cpp. ---

} // namespace
