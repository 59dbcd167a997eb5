// Money and room placement timings. No library keeps these structures, so
// there are no reference pairs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/loop/GameManager.h"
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
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"

// ===========================================================================
// Money: AddMoney of 10^6 gold at a tile, spread over ten treasuries of 50
// tiles (5 x 10 each) of a 64 x 64 map, 4000 gold a tile. "Piles" stores
// into piles that already hold gold (the usual case), "Empty" into empty
// treasuries, so that every tile's pile is created (500 objects). The gold
// is reset between runs outside the timing. Goal: under 50 us.
// ===========================================================================
namespace moneybench {

constexpr uint8_t kFloor = 2;
constexpr uint8_t kTreasuryFloor = 10;
constexpr uint8_t kTreasury = 1;
constexpr int32_t kRooms = 10;
constexpr int32_t kGain = 1000000;

class MoneyBench {
public:
    MoneyBench()
    {
        char pattern[] = "/tmp/deeps-bench-money-XXXXXX";
        if (mkdtemp(pattern))
            m_folder = std::string(pattern) + "/";
        std::error_code ec;
        std::filesystem::create_directories(m_folder + "Data", ec);
        SetBaseDirectory(m_folder.c_str());
        SetLogDirectory(m_folder.c_str());
        ResetTagHint();
        world = std::make_unique<CWorld>();
        if (m_manager.AttachWorld(world.get()) != 1)
            return;
        world->Players.CreatePlayer(2, &NeutralPlayerId);
        world->Players.CreatePlayer(3, &world->LocalPlayerId);
        player = world->GetPlayer(world->LocalPlayerId);
        world->TerrainTypes.Allocate(256);
        Define(kFloor, kTerrainOwnable);
        Define(kTreasuryFloor, kTerrainRoomFloor | kTerrainOwnable);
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
        GetGlobalVariables()->SetValue(19, 4);
        GetGlobalVariables()->SetValue(24, 4000);
        if (world->Map.Open(world.get(), 64, 64) != 1)
            return;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                world->Map.ChangeTerrain(x, y, kFloor, world->LocalPlayerId, 0, 0);
        for (int32_t r = 0; r < kRooms; ++r) {
            const int32_t x0 = 2 + (r % 5) * 12;
            const int32_t y0 = 2 + (r / 5) * 30;
            for (int32_t y = y0; y < y0 + 10; ++y)
                for (int32_t x = x0; x < x0 + 5; ++x) {
                    int32_t change = 0;
                    world->Rooms.AddRoomTile(x, y, kTreasury, world->LocalPlayerId, 96, &change, 8);
                }
            rooms.push_back(world->Rooms.GetRoom(world->Map.GetMapElement(uint32_t(x0), uint32_t(y0))->GetRoomTag()));
        }
        ok = rooms.size() == size_t(kRooms) && rooms.back() && rooms.back()->Size == 50;
    }
    ~MoneyBench()
    {
        if (m_manager.World)
            m_manager.DetachWorld();
        world.reset();
        NeutralPlayerId = 0;
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ec);
    }

    // Every tile's pile back to `held` (0: no piles at all).
    void Reset(int32_t held)
    {
        for (CRoom* room : rooms) {
            room->TakeGoldFromTile(room->FirstSlab[0], room->FirstSlab[1], room->GetGoldTally());
            if (held > 0)
                for (int32_t y = room->FirstSlab[1]; y < room->FirstSlab[1] + 10; ++y)
                    for (int32_t x = room->FirstSlab[0]; x < room->FirstSlab[0] + 5; ++x)
                        room->StoreGoldOnTile(x, y, held);
        }
        world->Things.ProcessTurn();   // the emptied piles go
    }

    std::unique_ptr<CWorld> world;
    CPlayer* player = nullptr;
    std::vector<CRoom*> rooms;
    bool ok = false;

private:
    void Define(uint8_t id, uint32_t flags)
    {
        TerrainDefinition& terrain = world->TerrainTypes.Records[id];
        terrain.Id = id;
        terrain.Flags = flags;
        terrain.InitialHealth = terrain.FullHealth = 100;
        terrain.TerrainAtFullHealth = terrain.TerrainAtZeroHealth = id;
        ++world->TerrainTypes.Used;
    }

    CGameManager m_manager;
    std::string m_folder;
};

MoneyBench& Bench()
{
    static MoneyBench bench;
    return bench;
}

void Run(benchmark::State& state, int32_t held)
{
    MoneyBench& bench = Bench();
    if (!bench.ok) {
        state.SkipWithError("the money world could not be set up");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        bench.Reset(held);
        state.ResumeTiming();
        benchmark::DoNotOptimize(bench.player->AddMoney(kGain, 0, 1, 1));
    }
    state.counters["money"] = double(bench.player->Money);
}

void AddMoneyPiles(benchmark::State& state)
{
    Run(state, 1);
}
BENCHMARK(AddMoneyPiles)->Unit(benchmark::kMicrosecond);

void AddMoneyEmpty(benchmark::State& state)
{
    Run(state, 0);
}
BENCHMARK(AddMoneyEmpty)->Unit(benchmark::kMicrosecond);

} // namespace moneybench
