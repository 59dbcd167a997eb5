// Money and room placement timings. No library keeps these structures, so
// there are no reference pairs, apart from the flood fill below.
//
// Room placement (its block below the money's): the bridge area over a
// 128 x 128 lake against a plain queue flood fill written here (same seeds,
// same connectivity, same count: the reference); a 20 x 20 treasury placed
// through the player's placement record, one diagonal a turn, with its
// whole time and its worst turn (goal: under 30 ms in all, 2 ms in the
// worst turn); and the furnishing of a 15 x 15 room with floor furniture
// (goal: under 0.5 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFolder.h"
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
    MoneyBench() : m_folder("money")
    {
        ResetTagHint();
        world = std::make_unique<CWorld>();
        if (m_manager.AttachWorld(world.get()) != 1)
            return;
        world->Players.CreatePlayer(2, &NeutralPlayerId);
        world->Players.CreatePlayer(3, &world->LocalPlayerId);
        player = world->GetPlayer(world->LocalPlayerId);
        world->TerrainTypes.Allocate(256);
        benchworld::DefineTerrain(*world, kFloor, kTerrainOwnable, 100, 100);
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
    benchworld::BenchFolder m_folder;   // before the manager: the world is detached first
    CGameManager m_manager;
};

// A world of its own for each run of a benchmark, made before the timing:
// the tag table and the game manager's world are the process's, so a world
// kept for the whole program (as this one once was) was still attached when
// the placement benchmarks attached theirs, and released its treasuries'
// piles through their tags at exit, after those worlds had freed them.
void Run(benchmark::State& state, int32_t held)
{
    MoneyBench bench;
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

namespace {

// ---------------------------------------------------------------------------
// Room placement.

namespace placementbench {

constexpr int32_t kSide = 130;        // a 128 x 128 lake inside a rim of land
constexpr uint8_t kRock = 1;
constexpr uint8_t kClaimed = 3;
constexpr uint8_t kWater = 4;
constexpr uint8_t kRoomFloor = 8;
constexpr uint8_t kBridgeFloor = 12;
constexpr uint8_t kTreasury = 1;
constexpr uint8_t kLibrary = 6;
constexpr uint8_t kBridge = 8;

class PlacementWorld : public CWorld {
public:
    explicit PlacementWorld(bool lake) : m_folder("placement")
    {
        // The tables after the attachment, which clears them.
        m_ok = benchworld::OpenWorld(*this, m_manager, kSide, 3, m_players);
        if (!m_ok)
            return;
        TerrainTypes.Allocate(256);
        RoomTypes.Allocate(16);
        ObjectTypes.Allocate(16);
        Terrain(kRock, kTerrainSolid);
        Terrain(kClaimed, kTerrainOwnable | kTerrainClaimable);
        Terrain(kWater, kTerrainWater);
        Terrain(kRoomFloor, kTerrainRoomFloor | kTerrainOwnable).TerrainAtFullHealth = kClaimed;
        Terrain(kBridgeFloor, kTerrainRoomFloor | kTerrainOwnable);
        Room(kTreasury, kRoomFloor, kRoomFlagOnOwnFloor | kRoomFlagPillars).CostPerTile = 1;
        RoomDefinition& library = Room(kLibrary, kRoomFloor, kRoomFlagOnOwnFloor | kRoomFlagFloorFurniture);
        library.WorkObjectTypes[0] = 64;
        library.WorkObjectTypes[1] = 49;
        Room(kBridge, kBridgeFloor, kRoomFlagOnWater).CostPerTile = 1;
        for (uint8_t id : {uint8_t(49), uint8_t(64), uint8_t(76)}) {
            ObjectTypes.Records[ObjectTypes.Used].TypeId = id;
            ++ObjectTypes.Used;
        }
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const bool rim = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
                MapElement* e = Map.GetMapElement(uint32_t(x), uint32_t(y));
                const bool water = lake && !rim;
                e->TerrainType = water ? kWater : kClaimed;
                e->OwnerWord = uint16_t(water ? 0 : m_players[3]);
                Map.Navigation->SetTileShape(x, y, water ? kShapeWater : kShapeFloor);
            }
        Map.Navigation->RetriangulateWholeMap();
        Me().Money = 1 << 30;
    }
    ~PlacementWorld() override { benchworld::CloseWorld(m_manager); }
    bool Ok() const { return m_ok; }
    CPlayer& Me() { return *GetPlayer(m_players[3]); }
    CGameManager& Manager() { return m_manager; }

private:
    TerrainDefinition& Terrain(uint8_t id, uint32_t flags)
    {
        TerrainDefinition& t = TerrainTypes.Records[id];
        t.Id = id;
        t.Flags = flags;
        t.TerrainAtFullHealth = t.TerrainAtZeroHealth = id;
        t.InitialHealth = t.FullHealth = 100;
        ++TerrainTypes.Used;
        TerrainTypeTable[id] = &t;
        return t;
    }
    RoomDefinition& Room(uint8_t id, uint8_t floor, uint32_t flags)
    {
        RoomDefinition& r = RoomTypes.Records[RoomTypes.Used++];
        r.TypeId = id;
        r.FloorTerrainId = floor;
        r.Flags = flags;
        r.FlagByte = uint8_t(flags);
        r.TileKind = 2;
        return r;
    }

    benchworld::BenchFolder m_folder;
    CGameManager m_manager;
    uint16_t m_players[4] = {};
    bool m_ok = false;
};

void BridgeAreaOurs(benchmark::State& state)
{
    PlacementWorld world(true);
    if (!world.Ok()) {
        state.SkipWithError("no world");
        return;
    }
    std::vector<uint32_t> grid(128 * 128);
    int32_t count = 0;
    for (auto _ : state) {
        count = world.Me().GetBridgeArea(kBridge, 1, 1, 128, 128, grid.data(), grid.size());
        benchmark::DoNotOptimize(count);
    }
    state.counters["tiles"] = count;
}
BENCHMARK(BridgeAreaOurs)->Name("BridgeArea128/ours")->Unit(benchmark::kMicrosecond);

// The reference: the seeds by the same tile test, then a breadth-first
// flood over side neighbours through a std::deque.
void BridgeAreaReference(benchmark::State& state)
{
    PlacementWorld world(true);
    if (!world.Ok()) {
        state.SkipWithError("no world");
        return;
    }
    const uint16_t me = world.Me().TagId;
    std::vector<uint8_t> marked(128 * 128);
    int32_t count = 0;
    for (auto _ : state) {
        std::fill(marked.begin(), marked.end(), 0);
        std::deque<int32_t> queue;
        count = 0;
        const auto water = [&](int32_t x, int32_t y) {
            return (world.Map.GetMapElement(uint32_t(x), uint32_t(y))->GetTerrain().Flags & kTerrainWater) != 0;
        };
        for (int32_t y = 1; y <= 128; ++y)
            for (int32_t x = 1; x <= 128; ++x)
                if (water(x, y) && world.CanBuildRoomOnTile(x, y, me, kBridge)) {
                    marked[size_t((y - 1) * 128 + x - 1)] = 1;
                    queue.push_back((y - 1) * 128 + x - 1);
                    ++count;
                }
        while (!queue.empty()) {
            const int32_t cell = queue.front();
            queue.pop_front();
            const int32_t cx = cell % 128;
            const int32_t cy = cell / 128;
            const int32_t near[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
            for (const auto& n : near) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= 128 || n[1] >= 128)
                    continue;
                const size_t at = size_t(n[1] * 128 + n[0]);
                if (marked[at] || !water(n[0] + 1, n[1] + 1))
                    continue;
                marked[at] = 1;
                queue.push_back(int32_t(at));
                ++count;
            }
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["tiles"] = count;
}
BENCHMARK(BridgeAreaReference)->Name("BridgeArea128/reference")->Unit(benchmark::kMicrosecond);

// This thread's processor time, so that a loaded machine's preemptions do
// not count as the worst turn.
double ThreadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// A 20 x 20 treasury from the command's record to its last diagonal; the
// worst single turn (processor time, milliseconds) is a counter.
void PlaceTreasury20(benchmark::State& state)
{
    PlacementWorld world(false);
    if (!world.Ok()) {
        state.SkipWithError("no world");
        return;
    }
    CPlayer& me = world.Me();
    double worst = 0;
    for (auto _ : state) {
        if (!me.StartRoomPlacement(kTreasury, PackTileWord(30, 30), PackTileWord(11, 11))) {
            state.SkipWithError("refused");
            return;
        }
        while (me.IsPlacingRoom()) {
            const double start = ThreadCpuMilliseconds();
            me.ProcessRoomPlacements();
            worst = std::max(worst, ThreadCpuMilliseconds() - start);
            ++world.Manager().GameTurn;
        }
        state.PauseTiming();
        for (int32_t y = 11; y <= 30; ++y)
            for (int32_t x = 11; x <= 30; ++x)
                me.SellRoomTile(x, y, 0);
        state.ResumeTiming();
    }
    state.counters["worst_turn_ms"] = worst;
}
BENCHMARK(PlaceTreasury20)->Unit(benchmark::kMillisecond);

void FurnishRoom15(benchmark::State& state)
{
    PlacementWorld world(false);
    if (!world.Ok()) {
        state.SkipWithError("no world");
        return;
    }
    CPlayer& me = world.Me();
    for (int32_t y = 20; y < 35; ++y)
        for (int32_t x = 20; x < 35; ++x)
            me.BuildRoomTile(x, y, kLibrary, 0, 1, 0, 8);
    CRoom* room = world.Rooms.GetRoom(world.Map.GetMapElement(20, 20)->GetRoomTag());
    if (!room) {
        state.SkipWithError("no room");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        room->RemoveAllAutoPlacedObjects();
        state.ResumeTiming();
        world.Rooms.FurnishRoom(room);
    }
}
BENCHMARK(FurnishRoom15)->Unit(benchmark::kMicrosecond);

} // namespace placementbench

} // namespace
