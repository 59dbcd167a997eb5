// Money and room placement timings.
//
// Room placement (this block): the bridge area over a 128 x 128 lake
// against a plain queue flood fill written here (same seeds, same
// connectivity, same count: the reference); a 20 x 20 treasury placed
// through the player's placement record, one diagonal a turn, with its
// whole time and its worst turn (goal: under 30 ms in all, 2 ms in the
// worst turn); and the furnishing of a 15 x 15 room with floor furniture
// (goal: under 0.5 ms).
#include "bench/BenchFolder.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <memory>
#include <vector>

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

BENCHMARK_MAIN();
