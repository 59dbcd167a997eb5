// The rooms where creatures work: a researcher's choice of furniture in a
// library (CRoom::FindResearchSpot) with 16 desks and bookcases and 20
// creatures in the room, 15 of them heading for a piece each so that only
// the farthest is free (goal: under 10 us a search); the placing of 60
// crates in a workshop (CRoom::ArrangeCrates, goal: under 30 us); the
// withdrawal of an
// order from a full ring of 128 manufacture orders (goal: under 2 us). No
// library does the same job, so there are no reference pairs.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/CreatureBenchWorld.h"
#include "bench/RoomBenchWorld.h"
#include "game/players/ManufactureList.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"

namespace {

using roombench::Centre;
using roombench::kSideTiles;
using roombench::kX0;
using roombench::kY0;

constexpr uint8_t kLibrary = 6;
constexpr uint8_t kDesk = 58;
constexpr uint8_t kBookCase = 64;
constexpr uint8_t kWorkshop = 10;
constexpr uint8_t kTrapCrate = 105;
constexpr int32_t kCrates = 60;
constexpr int32_t kFurniture = 16;
constexpr int32_t kResearchers = 20;
void BM_FindResearchSpot(benchmark::State& state)
{
    roombench::RoomBenchWorld bench("room_work", {kLibrary}, kLibrary, [](creaturebench::CreatureBenchWorld& w) {
        for (uint8_t id : {kDesk, kBookCase}) {
            ObjectTypeData& type = w.ObjectTypes.Records[w.ObjectTypes.Used++];
            type.TypeId = id;
            type.Width = 800;
            type.Health = 100;
        }
    });
    CRoom* library = bench.room;
    if (!library) {
        state.SkipWithError("the library cannot be built");
        return;
    }
    creaturebench::CreatureBenchWorld& world = bench.world;
    const uint16_t owner = world.PlayerTag(3);
    // Four rows of four pieces, the nearest to the researcher first.
    CObject* furniture[kFurniture] = {};
    for (int32_t i = 0; i < kFurniture; ++i) {
        const CFixedVector at{Centre(kX0 + 1 + (i % 4) * 2), Centre(kY0 + 1 + (i / 4) * 2), 0};
        if (!world.Things.CreateObject(i % 2 ? kBookCase : kDesk, owner, at, &furniture[i]) || !furniture[i]) {
            state.SkipWithError("the furniture cannot be made");
            return;
        }
        furniture[i]->SetKindU8(0, 2);   // double-sided bookcases
        library->AddAutoPlacedObject(furniture[i]);
    }
    CCreature* researchers[kResearchers] = {};
    for (int32_t i = 0; i < kResearchers; ++i) {
        CCreature* c = world.Creatures()[size_t(i)];
        // On the top row, off every standing place.
        c->MoveToWithoutFloorCheck(CFixedVector{Centre(kX0 + i % kSideTiles), Centre(kY0), 0});
        library->AddCreature(c);
        if (i < kFurniture - 1) {
            c->State.Data.SetI32(20, furniture[i]->Position.x);
            c->State.Data.SetI32(24, furniture[i]->Position.y);
        }
        researchers[i] = c;
    }
    CCreature* asking = researchers[kResearchers - 1];
    asking->MoveToWithoutFloorCheck(CFixedVector{Centre(kX0), Centre(kY0), 0});
    CObject* chosen = nullptr;
    CFixedVector point;
    for (auto _ : state) {
        benchmark::DoNotOptimize(library->FindResearchSpot(asking, &chosen, &point));
        benchmark::DoNotOptimize(chosen);
    }
    if (chosen != furniture[kFurniture - 1])
        state.SkipWithError("the free piece was not chosen");
}
BENCHMARK(BM_FindResearchSpot)->Unit(benchmark::kMicrosecond);

// A workshop of 8 x 8 tiles holding 60 crates, placed again each time as
// the release of a crate does.
void BM_ArrangeCrates(benchmark::State& state)
{
    roombench::RoomBenchWorld bench("room_work_crates", {kWorkshop}, kWorkshop, [](creaturebench::CreatureBenchWorld& w) {
        ObjectTypeData& crate = w.ObjectTypes.Records[w.ObjectTypes.Used++];
        crate.TypeId = kTrapCrate;
        crate.Width = 800;
        crate.Health = 100;
    });
    CRoom* workshop = bench.room;
    if (!workshop) {
        state.SkipWithError("the workshop cannot be built");
        return;
    }
    creaturebench::CreatureBenchWorld& world = bench.world;
    const uint16_t owner = world.PlayerTag(3);
    for (int32_t i = 0; i < kCrates; ++i) {
        CObject* crate = nullptr;
        if (!world.Things.CreateObject(kTrapCrate, owner, CFixedVector{Centre(kX0), Centre(kY0), 0}, &crate) ||
            !crate || workshop->AddObject(crate) != 1) {
            state.SkipWithError("the crates cannot be made");
            return;
        }
    }
    int32_t placed = 0;
    for (auto _ : state) {
        placed = workshop->ArrangeCrates();
        benchmark::DoNotOptimize(placed);
    }
    if (placed != 1)
        state.SkipWithError("the crates did not all find a place");
}
BENCHMARK(BM_ArrangeCrates)->Unit(benchmark::kMicrosecond);

// A full ring that wraps (its first order at place 100) whose second order
// is the one withdrawn, so that the 126 later orders close the gap: the
// longest a withdrawal can take. Each iteration works on a fresh copy of
// the ring (2 KB), which the time includes.
void BM_RemoveItemFromAFullRing(benchmark::State& state)
{
    ManufactureList full;
    full.Construct();
    full.Opened = 1;
    full.StartIndex = 100;
    full.NextFreeIndex = 100;
    full.NumberOfUsedItems = uint8_t(kManufactureItems);
    for (int32_t i = 0; i < kManufactureItems; ++i) {
        full.Items[i].Type = kManufactureTrap;
        full.Items[i].TypeId = 1;
        full.Items[i].ManufactureRequired = 100;
    }
    full.Items[101].TypeId = 2;
    int32_t answer = 0;
    for (auto _ : state) {
        ManufactureList list = full;
        answer = list.RemoveItem(kManufactureTrap, 2);
        benchmark::DoNotOptimize(answer);
        benchmark::DoNotOptimize(list.Items);
    }
    if (answer != 0)
        state.SkipWithError("a later order answers 0");
}
BENCHMARK(BM_RemoveItemFromAFullRing)->Unit(benchmark::kMicrosecond);

} // namespace
