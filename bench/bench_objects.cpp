// Objects in play:
//  - one turn of 2,000 objects: 1,000 resting gold piles, 400 chickens
//    wandering over their owner's open land, 300 sparkling specials and 300
//    candles (the thing manager's whole turn over them, the sweep included);
//  - saving and loading the thing block of the 2,000 (the load includes
//    emptying the manager first, as the saved-game reader does).
// Budgets: 0.8 ms a turn, 3 ms a save and 3 ms a load.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "bench/BenchFolder.h"
#include "fixtures/ThingBlockWriter.h"
#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kSide = 64;

// A world in a private folder with a 64 x 64 map of open floor, owned by
// player 3, four players and the object types of the benchmark.
class ObjectBenchWorld : public CWorld {
public:
    ObjectBenchWorld()
    {
        AddType(1, 0x40 | 0x100, 16, 100);      // gold pile, resting
        AddType(9, 0x100, 10, 100).Speed = 64;  // chicken, wandering
        ObjectTypeData& chicken = m_types[9];
        chicken.TurnStep = 64;
        AddType(120, 0x4 | 0x8, 21, 0);         // special, sparkling
        AddType(110, 0, 33, 0).EffectId = 5;    // candle
        m_ok = benchworld::OpenWorld(*this, m_manager, kSide, 4, m_players);
        if (!m_ok)
            return;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                Map.Navigation->SetTileShape(x, y, kShapeFloor);
                MapElement* e = Map.GetMapElement(uint32_t(x), uint32_t(y));
                e->OwnerWord = uint16_t((e->OwnerWord & ~kOwnerTagMask) | m_players[3]);
            }
        Map.Navigation->RetriangulateWholeMap();
    }
    ~ObjectBenchWorld() override
    {
        benchworld::CloseWorld(m_manager);
    }
    int32_t HasObjectType(uint8_t id) override { return m_types.count(id) ? 1 : 0; }
    ObjectTypeData* GetObjectType(uint8_t id) override
    {
        auto found = m_types.find(id);
        return found == m_types.end() ? nullptr : &found->second;
    }

    bool Ok() const { return m_ok; }

    // The 2,000 objects, each kind spread over the map.
    void Fill()
    {
        auto add = [this](uint8_t type, int32_t count, int32_t offset, uint16_t owner) {
            for (int32_t i = 0; i < count; ++i) {
                const int32_t cell = (i * 7 + offset) % (kSide * kSide);
                const CFixedVector at{(cell % kSide) * 4096 + 1024 + offset * 97 % 2048,
                                      (cell / kSide) * 4096 + 1024 + offset * 53 % 2048, 0};
                CObject* object = nullptr;
                if (Things.CreateObject(type, owner, at, &object) && object && type == 1)
                    object->AddGoldHeld(100 + i);
            }
        };
        add(1, 1000, 0, m_players[2]);
        add(9, 400, 1, m_players[3]);
        add(120, 300, 2, m_players[2]);
        add(110, 300, 3, m_players[3]);
    }

private:
    ObjectTypeData& AddType(uint8_t id, uint32_t flags, uint8_t state, uint16_t mass)
    {
        ObjectTypeData& type = m_types[id];
        type.TypeId = id;
        type.Flags = flags;
        type.InitialState = state;
        type.Mass = mass;
        type.Health = 1000;
        return type;
    }

    std::map<uint8_t, ObjectTypeData> m_types;
    benchworld::BenchFolder m_folder{"objects"};
    CGameManager m_manager;
    uint16_t m_players[8] = {};
    bool m_ok = false;
};

void BM_ObjectTurn(benchmark::State& state)
{
    ObjectBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    world.Fill();
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Things.ProcessTurn());
    state.counters["objects"] = double(world.Things.GetCount(kThingObject));
}

void BM_SaveObjects(benchmark::State& state)
{
    ObjectBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    world.Fill();
    size_t bytes = 0;
    for (auto _ : state) {
        fixtures::MemoryFile file;
        benchmark::DoNotOptimize(world.Things.Save(&file));
        bytes = file.Bytes().size();
    }
    state.counters["bytes"] = double(bytes);
}

void BM_LoadObjects(benchmark::State& state)
{
    ObjectBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    world.Fill();
    fixtures::MemoryFile saved;
    world.Things.Save(&saved);
    const std::vector<uint8_t> block = saved.Bytes();
    int32_t ok = 1;
    for (auto _ : state) {
        world.Things.RemoveAll();
        ResetTagHint();
        fixtures::MemoryFile file(block);
        world.Status |= kWorldReadingSavedGame;
        ok &= world.Things.Load(&file);
        world.Status &= uint8_t(~kWorldReadingSavedGame);
        ok &= world.Things.RestoreLinks();
        ClearForcedTagId();
    }
    if (!ok)
        state.SkipWithError("the block did not load");
    state.counters["objects"] = double(world.Things.GetCount(kThingObject));
}

} // namespace

BENCHMARK(BM_ObjectTurn)->Name("ObjectTurn/2000objects")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveObjects)->Name("ObjectBlock/Save/2000objects")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjects)->Name("ObjectBlock/Load/2000objects")->Unit(benchmark::kMillisecond);
