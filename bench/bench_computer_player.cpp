// Computer player timings. No library keeps these structures, so there are
// no reference pairs.
//
// - FindGoldDeposits on a 256 x 256 map of rock with 600 gold seams of 1 to
//   40 tiles (about 6 % of the map) and eight rooms of the player: the whole
//   search (flood fills, points, the nearest room of each area). Goal:
//   under 2 ms.
// - ChooseWallHugSide on a 256 x 256 maze of indestructible rock (a perfect
//   maze of 127 x 127 cells, corridors one tile wide): both simulated walks
//   follow the maze's walls from a start at one corner to an end at the
//   other, so each walks most of the maze. Goal: under 2 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "bench/BenchFolder.h"
#include "game/loop/GameManager.h"
#include "game/players/ComputerPlayer.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"

namespace computerbench {

constexpr int32_t kSide = 256;
constexpr uint8_t kRock = 1;
constexpr uint8_t kFloor = 2;
constexpr uint8_t kGold = 3;
constexpr uint8_t kImpenetrable = 4;
constexpr uint8_t kRoomFloor = 5;
constexpr uint8_t kLair = 2;

// A small deterministic generator for the maps (not the game's Random).
class Lcg {
public:
    explicit Lcg(uint32_t seed) : m_state(seed) {}
    uint32_t Next(uint32_t range)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) % range;
    }

private:
    uint32_t m_state;
};

class ComputerBench {
public:
    ComputerBench() : m_folder("computer")
    {
        world = std::make_unique<CWorld>();
        ResetTagHint();
        m_manager.GameTurn = 1;
        if (m_manager.AttachWorld(world.get()) != 1)
            return;
        uint16_t tags[4] = {};
        for (int32_t number = 1; number <= 3; ++number)
            if (world->Players.CreatePlayer(number, &tags[number]) != 1)
                return;
        NeutralPlayerId = tags[2];
        player = world->GetPlayer(tags[3]);
        world->TerrainTypes.Allocate(256);
        benchworld::DefineTerrain(*world, kRock, kTerrainSolid | kTerrainDiggable, 100, 100);
        benchworld::DefineTerrain(*world, kFloor, kTerrainOwnable, 100, 100);
        benchworld::DefineTerrain(*world, kGold, kTerrainSolid | kTerrainDiggable, 100, 100).SpecialValue = 200;
        benchworld::DefineTerrain(*world, kImpenetrable, kTerrainSolid | kTerrainIndestructible, 0, 0);
        benchworld::DefineTerrain(*world, kRoomFloor, kTerrainRoomFloor | kTerrainOwnable, 100, 100);
        world->RoomTypes.Allocate(4);
        world->RoomTypes.Records[0].TypeId = kLair;
        world->RoomTypes.Records[0].FloorTerrainId = kRoomFloor;
        world->RoomTypes.Used = 1;
        if (world->Map.Open(world.get(), kSide, kSide) != 1)
            return;
        cp.Attach(world.get(), player);
        cp.Reset();
        ok = player != nullptr;
    }
    ~ComputerBench()
    {
        benchworld::CloseWorld(m_manager);
        world.reset();
        NeutralPlayerId = 0;
    }

    void Fill(uint8_t terrain)
    {
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                Set(x, y, terrain);
    }
    void Set(int32_t x, int32_t y, uint8_t terrain)
    {
        world->Map.GetMapElement(uint32_t(x), uint32_t(y))->TerrainType = terrain;
    }

    // Rock with gold seams (random walks of 1 to 40 tiles) and eight 5 x 5
    // rooms of the player.
    void MakeGoldMap()
    {
        Fill(kRock);
        Lcg random(62);
        for (int32_t seam = 0; seam < 600; ++seam) {
            int32_t x = int32_t(random.Next(kSide));
            int32_t y = int32_t(random.Next(kSide));
            const int32_t length = 1 + int32_t(random.Next(40));
            for (int32_t i = 0; i < length; ++i) {
                Set(x, y, kGold);
                const uint32_t d = random.Next(4);
                x = std::min(kSide - 1, std::max(0, x + (d == 0 ? 1 : d == 1 ? -1 : 0)));
                y = std::min(kSide - 1, std::max(0, y + (d == 2 ? 1 : d == 3 ? -1 : 0)));
            }
        }
        for (int32_t r = 0; r < 8; ++r) {
            const int32_t x0 = 20 + (r % 4) * 60;
            const int32_t y0 = 60 + (r / 4) * 120;
            for (int32_t y = y0; y < y0 + 5; ++y)
                for (int32_t x = x0; x < x0 + 5; ++x) {
                    world->Map.ChangeTerrain(x, y, kFloor, player->TagId, 0, 0);
                    int32_t change = 0;
                    world->Rooms.AddRoomTile(x, y, kLair, player->TagId, 96, &change, 8);
                }
        }
    }

    // A perfect maze: cells at odd coordinates 1..253, walls elsewhere, carved
    // by a depth-first walk with an explicit stack.
    void MakeMaze()
    {
        Fill(kImpenetrable);
        constexpr int32_t kCells = (kSide - 2) / 2;   // 127
        std::vector<uint8_t> seen(size_t(kCells * kCells), 0);
        std::vector<std::pair<int32_t, int32_t>> stack;
        Lcg random(7);
        stack.emplace_back(0, 0);
        seen[0] = 1;
        Set(1, 1, kFloor);
        const int32_t dx[4] = {1, -1, 0, 0};
        const int32_t dy[4] = {0, 0, 1, -1};
        while (!stack.empty()) {
            const auto [cx, cy] = stack.back();
            int32_t options[4];
            int32_t count = 0;
            for (int32_t d = 0; d < 4; ++d) {
                const int32_t nx = cx + dx[d];
                const int32_t ny = cy + dy[d];
                if (nx >= 0 && ny >= 0 && nx < kCells && ny < kCells && !seen[size_t(nx + ny * kCells)])
                    options[count++] = d;
            }
            if (count == 0) {
                stack.pop_back();
                continue;
            }
            const int32_t d = options[random.Next(uint32_t(count))];
            const int32_t nx = cx + dx[d];
            const int32_t ny = cy + dy[d];
            seen[size_t(nx + ny * kCells)] = 1;
            Set(1 + 2 * cx + dx[d], 1 + 2 * cy + dy[d], kFloor);
            Set(1 + 2 * nx, 1 + 2 * ny, kFloor);
            stack.emplace_back(nx, ny);
        }
    }

    std::unique_ptr<CWorld> world;
    CPlayer* player = nullptr;
    ComputerPlayer cp;
    bool ok = false;

private:
    benchworld::BenchFolder m_folder;   // before the manager: the world is detached first
    CGameManager m_manager;
};

void FindGoldDeposits256(benchmark::State& state)
{
    ComputerBench bench;
    if (!bench.ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    bench.MakeGoldMap();
    for (auto _ : state) {
        bench.cp.FindGoldDeposits();
        benchmark::DoNotOptimize(bench.cp.GoldDeposits[0].Value);
    }
    state.counters["value0"] = double(bench.cp.GoldDeposits[0].Value);
}
BENCHMARK(FindGoldDeposits256)->Unit(benchmark::kMicrosecond);

void ChooseWallHugSideMaze256(benchmark::State& state)
{
    ComputerBench bench;
    if (!bench.ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    bench.MakeMaze();
    // From the top-left cell, heading west into the outer wall, to the
    // bottom-right cell.
    const ComputerPlayerTile start{1, 1};
    const ComputerPlayerTile end{253, 253};
    const ComputerPlayerTile target{254, 254};
    int32_t side = 0;
    for (auto _ : state) {
        side = bench.cp.ChooseWallHugSide(start, end, target, 1 << 20, 3);
        benchmark::DoNotOptimize(side);
    }
    state.counters["left"] = double(side);
}
BENCHMARK(ChooseWallHugSideMaze256)->Unit(benchmark::kMicrosecond);

} // namespace computerbench
