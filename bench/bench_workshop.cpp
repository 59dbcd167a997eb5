// The workshop's crate work: ArrangeCrates of 60 crates stored in a 10 x 10
// workshop (goal: under 30 us), and ManufactureList::RemoveItem of the
// second order of a full ring of 128, which moves the 126 later orders back
// (goal: under 2 us, the ring's copy back included). No library does the
// same job, so there are no reference pairs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "bench/BenchFolder.h"
#include "bench/CreatureBenchWorld.h"
#include "game/loop/GameManager.h"
#include "game/players/ManufactureList.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"

namespace {

constexpr uint8_t kFloor = 2;
constexpr uint8_t kWorkshopFloor = 11;
constexpr uint8_t kWorkshop = 10;
constexpr uint8_t kCrateType = 60;
constexpr int32_t kCrates = 60;

// Builds the smallest world that can hold a stocked workshop. The constructor leaves early when a
// step fails, so ok stays false and room may be null; a caller must test ok before it touches
// room.
class WorkshopBench {
public:
    WorkshopBench() : m_folder("workshop")
    {
        ResetTagHint();
        world = std::make_unique<CWorld>();
        if (m_manager.AttachWorld(world.get()) != 1)
            return;
        // The neutral player's tag goes into a global, which the destructor clears.
        world->Players.CreatePlayer(2, &NeutralPlayerId);
        world->Players.CreatePlayer(3, &world->LocalPlayerId);
        world->TerrainTypes.Allocate(256);
        benchworld::DefineTerrain(*world, kFloor, kTerrainOwnable, 100, 100);
        benchworld::DefineTerrain(*world, kWorkshopFloor, kTerrainRoomFloor | kTerrainOwnable, 100, 100);
        world->RoomTypes.Allocate(4);
        world->RoomTypes.Records[0].TypeId = kWorkshop;
        world->RoomTypes.Records[0].FloorTerrainId = kWorkshopFloor;
        world->RoomTypes.Used = 1;
        world->ObjectTypes.Allocate(4);
        ObjectTypeData& crateType = world->ObjectTypes.Records[world->ObjectTypes.Used++];
        crateType.TypeId = kCrateType;
        crateType.Flags = objectflag::kCrate;
        crateType.StorageSize = 1;
        crateType.Health = 100;
        GetGlobalVariables()->SetValue(19, 4);
        if (world->Map.Open(world.get(), 32, 32) != 1)
            return;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                world->Map.ChangeTerrain(x, y, kFloor, world->LocalPlayerId, 0, 0);
        // Tiles 4 to 13 both ways make 100 room tiles, with plain floor left all round. The room
        // is then looked up by the tag on its first tile, (4, 4).
        for (int32_t y = 4; y < 14; ++y)
            for (int32_t x = 4; x < 14; ++x) {
                int32_t change = 0;
                world->Rooms.AddRoomTile(x, y, kWorkshop, world->LocalPlayerId, 96, &change, 8);
            }
        room = world->Rooms.GetRoom(world->Map.GetMapElement(4, 4)->GetRoomTag());
        if (!room) {
            std::fprintf(stderr, "no room\n");
            return;
        }
        // Set by hand far above the need: 60 crates of storage size 1 take 60.
        room->TotalCapacity = 1000;
        for (int32_t i = 0; i < kCrates; ++i) {
            CObject* crate = nullptr;
            // A tile is 4096 units wide, so 2048 is the centre of tile (0, 0). Each crate starts
            // there, outside the workshop, before StoreObject takes it in.
            if (!world->Things.CreateObject(kCrateType, NeutralPlayerId, CFixedVector{2048, 2048, 0}, &crate) ||
                !crate || !room->StoreObject(crate)) {
                // The second number tells the failures apart: 1 means the crate was made but not
                // stored, 0 that none was made.
                std::fprintf(stderr, "crate %d: %d\n", i, crate ? 1 : 0);
                return;
            }
        }
        // This first arrangement is untimed and proves that the call succeeds.
        ok = room->ArrangeCrates() == 1;
        if (!ok)
            std::fprintf(stderr, "arrange\n");
    }
    ~WorkshopBench()
    {
        // The world must go by hand while the manager and folder still exist: world is declared
        // before them, so by default it would be destroyed after both.
        m_manager.DetachWorld();
        world.reset();
        NeutralPlayerId = 0;
    }

    std::unique_ptr<CWorld> world;
    CRoom* room = nullptr;
    bool ok = false;

private:
    benchworld::BenchFolder m_folder;
    CGameManager m_manager;
};

void BM_ArrangeSixtyCrates(benchmark::State& state)
{
    WorkshopBench bench;
    if (!bench.ok) {
        state.SkipWithError("the workshop cannot be built");
        return;
    }
    // Nothing is reset between passes, so each timed call works on crates that an earlier call has
    // already arranged.
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.room->ArrangeCrates());
}
BENCHMARK(BM_ArrangeSixtyCrates)->Unit(benchmark::kMicrosecond);

void BM_RemoveItemFromAFullRing(benchmark::State& state)
{
    ManufactureList full;
    full.Init(nullptr);
    for (int32_t i = 0; i < kManufactureItems; ++i) {
        // All the orders share TypeId 7 and only index 1 has Type 0, so RemoveItem(0, 7) can match
        // nothing but the second order.
        full.Items[i].Type = uint8_t(i == 1 ? 0 : 1);
        full.Items[i].TypeId = 7;
        full.Items[i].ManufactureRequired = uint16_t(100 + i);
    }
    // Start and next free index coincide in a full ring, as 128 orders from 0 wrap back to 0; the
    // used count marks it as full.
    full.StartIndex = 0;
    full.NextFreeIndex = 0;
    full.NumberOfUsedItems = kManufactureItems;
    ManufactureList ring = full;
    for (auto _ : state) {
        // Each removal takes out the only match, so without this copy the second pass would find
        // nothing to remove.
        ring = full;
        benchmark::DoNotOptimize(ring.RemoveItem(0, 7));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RemoveItemFromAFullRing)->Unit(benchmark::kMicrosecond);

} // namespace
