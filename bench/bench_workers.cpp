// The workers' choice of a job (state 10):
//  - Workers/Turn/128: a 128 x 128 map in four quarters, one for each of
//    four players, each quarter a square of the player's claimed floor
//    inside rock, with a strip of neutral floor and a strip of the next
//    player's floor on it (claims and conversions), a ring of walls below
//    full health round it (reinforcing), 40 workers and 499 tasks (rock,
//    gold-seam and door-flag tiles of the rings round the floor). One
//    timed "turn" is every worker's decision in state 10 (the four full
//    decisions a player makes a turn, the rest turned away by the budget);
//    between turns (not timed) the workers go back to their places and to
//    state 10. Counters: thread CPU time of a turn (median, p99, in ms) and
//    route queries per turn.
//  - Workers/EmptyDecision/256: one full decision of one worker on a 256 x
//    256 map of its own floor with nothing to do (every search runs to its
//    end).
//  - Workers/FindDigTask/499: the dig list search over 499 type-1 tasks.
//
// The map is built in code on the test world's tables (as the work handler
// benchmark does), not loaded from level files: the worker rules read only
// the map, the task stacks and the creatures, which are the same either way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <utility>
#include <vector>

#include "bench/BenchFolder.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/nav/NavigationSystemMap.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace {

constexpr uint8_t kWorkerType = 1;
constexpr uint8_t kRock = 1;
constexpr uint8_t kFloor = 2;
constexpr uint8_t kClaimed = 3;
constexpr uint8_t kGold = 4;
constexpr uint16_t kFullHealth = 1000;
constexpr int32_t kUnlimited = 2147483647;

double ThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class WorkerBenchWorld : public CWorld {
public:
    // players: 1 (one worker, no tasks, all floor its own) or 4.
    WorkerBenchWorld(int32_t size, int32_t players, int32_t workersEach, int32_t tasksEach) : m_size(size)
    {
        m_type.TypeId = kWorkerType;
        m_type.TypeFlags = kCreatureTypeWorker;
        m_type.MaxHealth = 100;
        m_type.MaxGold = 100;
        m_type.Width = 400;
        m_type.Height = 600;
        m_type.MovementSpeeds[0] = 300;
        m_type.TurnRate = 256;
        m_terrains[kRock].Flags = kTerrainSolid | kTerrainDiggable;
        m_terrains[kGold].Flags = kTerrainSolid | kTerrainDiggable;
        m_terrains[kGold].SpecialValue = 100;
        m_terrains[kFloor].Flags = kTerrainOwnable;
        m_terrains[kFloor].ExtraFlags = kTerrainExtraClaimableNeutralFloor;
        m_terrains[kClaimed].Flags = kTerrainOwnable | kTerrainClaimable;
        for (uint8_t id : {kRock, kFloor, kClaimed, kGold}) {
            m_terrains[id].Id = id;
            m_terrains[id].FullHealth = kFullHealth;
            m_terrains[id].TerrainAtFullHealth = id == kFloor ? kClaimed : id;
            m_terrains[id].TerrainAtZeroHealth = id == kRock || id == kGold ? kFloor : id;
        }
        m_ok = benchworld::OpenWorld(*this, m_manager, size, 2 + players, m_players);
        if (!m_ok)
            return;
        NeutralPlayerId = m_players[2];
        GoodPlayerId = m_players[1];
        for (uint8_t id : {kRock, kFloor, kClaimed, kGold})
            TerrainTypeTable[id] = &m_terrains[id];
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                Set(x, y, kRock, m_players[2], kFullHealth);
        if (players == 1) {
            for (int32_t y = 1; y < size - 1; ++y)
                for (int32_t x = 1; x < size - 1; ++x)
                    Set(x, y, kClaimed, m_players[3], kFullHealth);
            AddWorker(m_players[3], size / 2, size / 2);
        } else {
            const int32_t q = size / 2;
            for (int32_t p = 0; p < 4; ++p)
                BuildQuarter(p, (p % 2) * q, (p / 2) * q, q, workersEach, tasksEach);
        }
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                Map.Navigation->SetTileShape(x, y, IsSolidTerrain(*TerrainTypeTable[At(x, y)->TerrainType]) ? kShapeSolid
                                                                                                          : kShapeFloor);
        Map.Navigation->RetriangulateWholeMap();
    }
    ~WorkerBenchWorld() override
    {
        for (uint8_t id : {kRock, kFloor, kClaimed, kGold})
            if (TerrainTypeTable[id] == &m_terrains[id])
                TerrainTypeTable[id] = nullptr;
        benchworld::CloseWorld(m_manager);
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return id == kWorkerType ? &m_type : nullptr; }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == kWorkerType ? &m_type : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == kWorkerType ? 1 : 0; }

    bool Ok() const { return m_ok; }
    std::vector<CCreature*>& Workers() { return m_workers; }
    NavigationSystemMap* Nav() { return Map.Navigation ? &Map.Navigation->GetMap() : nullptr; }

    // Every worker back at its place, in state 10 with no job, and every
    // player's decision budget fresh; a new game turn.
    void Reset()
    {
        ++m_manager.GameTurn;
        for (size_t i = 0; i < m_workers.size(); ++i) {
            CCreature* c = m_workers[i];
            c->State.SetState(kCreatureStateIdle);
            c->StopNavigation();
            c->MoveToWithoutFloorCheck(m_homes[i]);
            c->State.SetState(10);
            c->State.ImpTaskID = 0;
            c->State.LastTaskType = 0;
            c->State.DroppedTask = 0;
            c->State.JustDropped = 0;
        }
        for (int32_t n = 3; n < 8; ++n)
            if (CPlayer* p = GetPlayer(m_players[n]))
                p->ImpProcessedCounter = 0;
    }

private:
    MapElement* At(int32_t x, int32_t y) { return Map.GetMapElement(uint32_t(x), uint32_t(y)); }
    void Set(int32_t x, int32_t y, uint8_t terrain, uint16_t owner, uint16_t health)
    {
        MapElement* tile = At(x, y);
        tile->TerrainType = terrain;
        tile->OwnerWord = owner;
        tile->Health = health;
    }
    void AddWorker(uint16_t owner, int32_t x, int32_t y)
    {
        CCreature* creature = nullptr;
        const CFixedVector at{x * 4096 + 2048, y * 4096 + 2048, 0};
        if (Things.NewCreature(kWorkerType, owner, at, &creature) != 1 || !creature) {
            m_ok = false;
            return;
        }
        creature->MoveToWithoutFloorCheck(at);
        creature->State.SetState(10);
        m_workers.push_back(creature);
        m_homes.push_back(at);
    }
    void BuildQuarter(int32_t p, int32_t x0, int32_t y0, int32_t q, int32_t workers, int32_t tasks)
    {
        const uint16_t owner = m_players[3 + p];
        const uint16_t next = m_players[3 + (p + 1) % 4];
        const int32_t a = x0 + 12, b = x0 + q - 13, c = y0 + 12, d = y0 + q - 13;
        for (int32_t y = c; y <= d; ++y)
            for (int32_t x = a; x <= b; ++x)
                Set(x, y, kClaimed, owner, kFullHealth);
        // A strip of neutral floor and one of the next player's floor.
        for (int32_t y = c + 4; y <= d - 4; ++y) {
            Set(a + 6, y, kFloor, m_players[2], 0);
            Set(a + 10, y, kClaimed, next, kFullHealth);
        }
        // The first ring of rock round the floor: walls below full health.
        for (int32_t x = a - 1; x <= b + 1; ++x) {
            At(x, c - 1)->Health = kFullHealth / 2 + 100;
            At(x, d + 1)->Health = kFullHealth / 2 + 100;
        }
        TaskStack& stack = GetPlayer(owner)->Tasks;
        int32_t made = 0;
        // The rings round the floor, row by row: the rock rows above and
        // below, then the columns to the left and right.
        std::vector<std::pair<int32_t, int32_t>> ring;
        for (int32_t r = 1; r <= 6; ++r) {
            for (int32_t x = a - r; x <= b + r; ++x)
                for (int32_t y : {c - r, d + r})
                    ring.emplace_back(x, y);
            for (int32_t y = c - r + 1; y <= d + r - 1; ++y)
                for (int32_t x : {a - r, b + r})
                    ring.emplace_back(x, y);
        }
        for (const auto& [x, y] : ring) {
                    if (made >= tasks)
                        break;
                    int32_t type = 1;
                    if (made % 7 == 3) {
                        At(x, y)->TerrainType = kGold;
                        type = 2;
                    } else if (made % 13 == 5) {
                        At(x, y)->FlagByte |= kTileDoorFlag;
                        type = 11;
                    }
                    if (stack.AddTask(type, x, y))
                        ++made;
                }
        for (int32_t i = 0; i < workers; ++i)
            AddWorker(owner, a + 1 + (i % 8) * 3, c + 1 + (i / 8) * 3);
    }

    int32_t m_size;
    CreatureTypeData m_type;
    TerrainDefinition m_terrains[5];
    benchworld::BenchFolder m_folder{"workers"};
    CGameManager m_manager;
    uint16_t m_players[8] = {};
    std::vector<CCreature*> m_workers;
    std::vector<CFixedVector> m_homes;
    bool m_ok = false;
};

void BM_WorkerTurn(benchmark::State& state)
{
    WorkerBenchWorld world(128, 4, 40, 499);
    if (!world.Ok() || world.Workers().size() != 160) {
        state.SkipWithError("world");
        return;
    }
    constexpr int32_t kTurns = 200;
    std::vector<double> ms;
    uint64_t routes = 0;
    int64_t taken = 0;
    for (auto _ : state) {
        ms.clear();
        for (int32_t turn = 0; turn < kTurns; ++turn) {
            world.Reset();
            NavigationSystemMap* nav = world.Nav();
            const uint64_t before = nav ? nav->Stats().RouteSearches : 0;
            const double t0 = ThreadMs();
            for (CCreature* c : world.Workers())
                c->State.ImpFindWork();
            const double t1 = ThreadMs();
            ms.push_back(t1 - t0);
            routes += (nav ? nav->Stats().RouteSearches : 0) - before;
            for (CCreature* c : world.Workers())
                taken += c->State.ImpTaskID != 0 ? 1 : 0;
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["routes_per_turn"] = double(routes) / double(state.iterations() * kTurns);
    state.counters["jobs_per_turn"] = double(taken) / double(state.iterations() * kTurns);
}

void BM_EmptyDecision(benchmark::State& state)
{
    WorkerBenchWorld world(256, 1, 1, 0);
    if (!world.Ok() || world.Workers().size() != 1) {
        state.SkipWithError("world");
        return;
    }
    CCreature* worker = world.Workers()[0];
    for (auto _ : state) {
        state.PauseTiming();
        world.Reset();
        state.ResumeTiming();
        worker->State.ImpFindWork();
    }
    if (worker->State.CurrentState != 12)
        state.SkipWithError("the worker found something to do");
}

void BM_FindDigTask(benchmark::State& state)
{
    WorkerBenchWorld world(128, 4, 1, 499);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    CCreature* worker = world.Workers()[0];
    CPlayer* owner = worker->GetOwner();
    // Only rock tasks: the gold and door ones become rock tasks too.
    TaskStack& stack = owner->Tasks;
    for (int32_t type : {2, 11}) {
        WorkerTask task;
        while (stack.GetFirstTask(type, &task)) {
            stack.RemoveTaskById(task.Id);
            MapElement* tile = world.GetMapElement(task.X, task.Y);
            tile->TerrainType = kRock;
            tile->FlagByte &= uint8_t(~kTileDoorFlag);
            stack.AddTask(1, task.X, task.Y);
        }
    }
    if (stack.GetTaskCount(1) != 499) {
        state.SkipWithError("tasks");
        return;
    }
    int64_t taken = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.Reset();
        state.ResumeTiming();
        taken += worker->State.ImpFindDigTask(kUnlimited);
    }
    if (taken != int64_t(state.iterations()))
        state.SkipWithError("no task was taken");
}

} // namespace

BENCHMARK(BM_WorkerTurn)->Name("Workers/Turn/128")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EmptyDecision)->Name("Workers/EmptyDecision/256")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindDigTask)->Name("Workers/FindDigTask/499")->Unit(benchmark::kMicrosecond);
