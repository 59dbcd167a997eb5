// The work instances of one game turn:
//  - Handlers/WorkersDigOrClaim: 100 workers of one player on a 64 x 64 map,
//    half of them each turn starting a dig (instance 1) into the rock beside
//    them, half claiming (instance 4) the neutral floor under them, through
//    CCreature::ProcessInstance. The tiles are put back between turns
//    (outside the timing), so that every turn is a hit that leaves the tile
//    standing: the rarer turns in which a tile falls or is taken also change
//    its terrain and navigation, which the map's own benchmarks time. This
//    is the workers' share of the 448-creature handler turn (budget for the
//    whole turn: under 0.6 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/BenchFolder.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/WorkAmounts.h"
#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/PlayerManager.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kMapSize = 64;
constexpr uint8_t kWorkerType = 1;
constexpr int32_t kWorkers = 100;
constexpr uint8_t kRock = 1;
constexpr uint8_t kFloor = 2;
constexpr uint8_t kClaimed = 3;
constexpr uint16_t kFullHealth = 32000;

class WorkBenchWorld : public CWorld {
public:
    WorkBenchWorld()
    {
        m_type.TypeId = kWorkerType;
        m_type.TypeFlags = kCreatureTypeWorker;
        m_type.MaxHealth = 100;
        m_type.Width = 400;
        m_type.Height = 600;
        m_type.ExperiencePerLevel = 60000;
        m_terrains[kRock].Flags = kTerrainSolid | kTerrainDiggable;
        m_terrains[kFloor].Flags = kTerrainOwnable;
        m_terrains[kFloor].ExtraFlags = kTerrainExtraClaimableNeutralFloor;
        m_terrains[kClaimed].Flags = kTerrainOwnable | kTerrainClaimable;
        for (uint8_t id : {kRock, kFloor, kClaimed}) {
            m_terrains[id].Id = id;
            m_terrains[id].FullHealth = kFullHealth;
            m_terrains[id].TerrainAtFullHealth = id == kFloor ? kClaimed : id;
            m_terrains[id].TerrainAtZeroHealth = id == kRock ? kFloor : id;
        }
        m_ok = benchworld::OpenWorld(*this, m_manager, kMapSize, 4, m_players);
        if (!m_ok)
            return;
        NeutralPlayerId = m_players[2];
        GoodPlayerId = m_players[1];
        for (uint8_t id : {kRock, kFloor, kClaimed})
            TerrainTypeTable[id] = &m_terrains[id];
        GlobalVariables* globals = GetGlobalVariables();
        globals->SetValue(work::kWorkAmountVariable[5], uint32_t(-6));   // dig a neutral tile
        globals->SetValue(work::kWorkAmountVariable[1], 6);              // claim a neutral floor
        globals->SetValue(work::kVariableWorkExperience, 1);
        // Rows of workers on neutral floor, each with rock to its east.
        for (int32_t y = 0; y < kMapSize; ++y)
            for (int32_t x = 0; x < kMapSize; ++x) {
                MapElement* tile = Map.GetMapElement(uint32_t(x), uint32_t(y));
                tile->TerrainType = kRock;
                tile->OwnerWord = m_players[2];
                tile->Health = kFullHealth;
            }
        for (int32_t i = 0; m_ok && i < kWorkers; ++i) {
            const int32_t column = 2 + (i % 10) * 6;
            const int32_t row = 2 + (i / 10) * 6;
            MapElement* floor = Map.GetMapElement(uint32_t(column), uint32_t(row));
            floor->TerrainType = kFloor;
            Map.Navigation->SetTileShape(column, row, kShapeFloor);
            CCreature* creature = nullptr;
            m_ok = Things.NewCreature(kWorkerType, m_players[3], CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0},
                                      &creature) == 1;
            if (!m_ok)
                break;
            creature->WorkModifier = 4096;
            m_workers.push_back(creature);
            m_targets.push_back(i % 2 ? CFixedVector{column * 4096, row * 4096, 0}
                                      : CFixedVector{(column + 1) * 4096, row * 4096, 0});
        }
        Map.Navigation->RetriangulateWholeMap();
    }
    ~WorkBenchWorld() override
    {
        for (uint8_t id : {kRock, kFloor, kClaimed})
            if (TerrainTypeTable[id] == &m_terrains[id])
                TerrainTypeTable[id] = nullptr;
        benchworld::CloseWorld(m_manager);
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return id == kWorkerType ? &m_type : nullptr; }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == kWorkerType ? &m_type : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == kWorkerType ? 1 : 0; }

    bool Ok() const { return m_ok; }

    // Puts every target tile back (rock at full health, floor unclaimed),
    // restarts the digs and keeps the claims running; then a turn passes.
    void PrepareTurn()
    {
        for (size_t i = 0; i < m_workers.size(); ++i) {
            CCreature* c = m_workers[i];
            MapElement* tile = GetMapElementAtPoint(m_targets[i]);
            tile->Health = i % 2 ? 0 : kFullHealth;
            c->ExperiencePoints = 0;
            if (!c->IsInstanceActive())
                c->StartInstanceAt(i % 2 ? 4 : 1, m_targets[i], 0, 0, 0);
        }
        ++m_manager.GameTurn;
    }
    void RunTurn()
    {
        for (CCreature* c : m_workers)
            c->ProcessInstance();
    }
    size_t WorkerCount() const { return m_workers.size(); }
    // After a turn: 1 when every target tile took its hit.
    bool EveryTileWasHit()
    {
        for (size_t i = 0; i < m_workers.size(); ++i) {
            const MapElement* tile = GetMapElementAtPoint(m_targets[i]);
            if (tile->Health != (i % 2 ? 6 : kFullHealth - 6))
                return false;
        }
        return true;
    }

private:
    CreatureTypeData m_type;
    TerrainDefinition m_terrains[4];
    benchworld::BenchFolder m_folder{"work"};
    CGameManager m_manager;
    uint16_t m_players[8] = {};
    std::vector<CCreature*> m_workers;
    std::vector<CFixedVector> m_targets;
    bool m_ok = false;
};

void BM_WorkersDigOrClaim(benchmark::State& state)
{
    WorkBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        world.PrepareTurn();
        state.ResumeTiming();
        world.RunTurn();
    }
    if (!world.EveryTileWasHit())
        state.SkipWithError("a worker missed its tile");
    state.SetItemsProcessed(state.iterations() * int64_t(world.WorkerCount()));
}

} // namespace

BENCHMARK(BM_WorkersDigOrClaim)->Name("Handlers/WorkersDigOrClaim")->Unit(benchmark::kMicrosecond);
