// The hero jobs and the tunnel planner:
//  - Heroes/RaceWallTracers/256: the two wall tracers racing through a
//    256 x 256 serpentine maze of indestructible walls (every fourth column
//    a wall with its gap alternately at the top and the bottom) from the
//    west edge to the east edge, inside an indestructible rim: one tracer
//    threads the whole maze (the argument is the goal's column: 249 beside
//    the last wall, 254 beside the rim).
//  - Heroes/PlanTunnelStep/80: one plan from in front of an indestructible
//    obstacle 80 tiles deep across a 128 x 128 map (straight run, the leave
//    tile search, the tracers' race round it and the first trace steps).
//  - Heroes/PartyFollowing/20x8: 20 parties of 8 on a 128 x 128 floor; one
//    timed "turn" is every member's state-222 step (the standing place
//    worked out and the walk there planned); between turns (not timed) the
//    leaders turn and the members go back to state 222. Counters: thread
//    CPU time of a turn (median, p99, in ms).
//  - Heroes/HuntStart/300: job 18's start against a player of 300
//    creatures, all but the last in its list walled in, so that every
//    creature's reachability is asked; the player under attack is chosen by
//    the search over the players' creature values.
//
// The maps are built in code on the world's tables, as the worker benchmark
// does: these rules read only the map, the players and the creatures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "bench/BenchFolder.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/TunnelData.h"
#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace {

constexpr uint8_t kHeroType = 2;
constexpr uint8_t kRock = 1;
constexpr uint8_t kFloor = 2;
constexpr uint8_t kHard = 3;   // indestructible rock

double ThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class HeroBenchWorld : public CWorld {
public:
    explicit HeroBenchWorld(int32_t size) : m_size(size)
    {
        m_type.TypeId = kHeroType;
        m_type.TypeFlags = kCreatureTypeWorker;   // digs
        m_type.MaxHealth = 100;
        m_type.Width = 400;
        m_type.Height = 600;
        m_type.MovementSpeeds[0] = 300;
        m_type.TurnRate = 256;
        m_type.Property129 = 1;   // score value
        m_terrains[kRock].Flags = kTerrainSolid | kTerrainDiggable;
        m_terrains[kFloor].Flags = kTerrainOwnable;
        m_terrains[kHard].Flags = kTerrainSolid | kTerrainIndestructible;
        for (uint8_t id : {kRock, kFloor, kHard}) {
            m_terrains[id].Id = id;
            m_terrains[id].FullHealth = 1000;
            m_terrains[id].TerrainAtFullHealth = id;
            m_terrains[id].TerrainAtZeroHealth = id == kRock ? kFloor : id;
        }
        m_ok = benchworld::OpenWorld(*this, m_manager, size, 4, m_players);
        if (!m_ok)
            return;
        NeutralPlayerId = m_players[2];
        GoodPlayerId = m_players[1];
        for (uint8_t id : {kRock, kFloor, kHard})
            TerrainTypeTable[id] = &m_terrains[id];
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x) {
                const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
                Set(x, y, edge ? kRock : kFloor);
            }
    }
    ~HeroBenchWorld() override
    {
        for (uint8_t id : {kRock, kFloor, kHard})
            if (TerrainTypeTable[id] == &m_terrains[id])
                TerrainTypeTable[id] = nullptr;
        benchworld::CloseWorld(m_manager);
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return id == kHeroType ? &m_type : nullptr; }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == kHeroType ? &m_type : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == kHeroType ? 1 : 0; }

    bool Ok() const { return m_ok; }
    uint16_t PlayerTag(int32_t number) const { return m_players[number]; }
    CGameManager& Manager() { return m_manager; }

    void Set(int32_t x, int32_t y, uint8_t terrain)
    {
        MapElement* tile = Map.GetMapElement(uint32_t(x), uint32_t(y));
        tile->TerrainType = terrain;
        tile->OwnerWord = NeutralPlayerId;
        tile->Health = 1000;
    }
    // The navigation shapes from the terrains, once the map is drawn.
    void Finish()
    {
        for (int32_t y = 0; y < m_size; ++y)
            for (int32_t x = 0; x < m_size; ++x) {
                const MapElement* tile = Map.GetMapElement(uint32_t(x), uint32_t(y));
                Map.Navigation->SetTileShape(x, y, IsSolidTerrain(*TerrainTypeTable[tile->TerrainType]) ? kShapeSolid
                                                                                                         : kShapeFloor);
            }
        Map.Navigation->RetriangulateWholeMap();
    }
    CCreature* Add(int32_t number, int32_t x, int32_t y)
    {
        CCreature* creature = nullptr;
        const CFixedVector at{x * 4096 + 2048, y * 4096 + 2048, 0};
        if (Things.NewCreature(kHeroType, m_players[number], at, &creature) != 1 || !creature) {
            m_ok = false;
            return nullptr;
        }
        creature->MoveToWithoutFloorCheck(at);
        creature->State.SetState(kCreatureStateIdle);
        return creature;
    }

private:
    int32_t m_size;
    CreatureTypeData m_type;
    TerrainDefinition m_terrains[4];
    benchworld::BenchFolder m_folder{"heroes"};
    CGameManager m_manager;
    uint16_t m_players[8] = {};
    bool m_ok = false;
};

void BM_RaceWallTracers(benchmark::State& state)
{
    constexpr int32_t kSize = 256;
    HeroBenchWorld world(kSize);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    // Indestructible rock round the map, so that the walls hang together.
    for (int32_t i = 0; i < kSize; ++i) {
        world.Set(i, 0, kHard);
        world.Set(i, kSize - 1, kHard);
        world.Set(0, i, kHard);
        world.Set(kSize - 1, i, kHard);
    }
    for (int32_t x = 4, n = 0; x < kSize - 4; x += 4, ++n)
        for (int32_t y = 1; y < kSize - 1; ++y) {
            const bool gap = (n % 2 == 0) ? y == kSize - 2 : y == 1;
            if (!gap)
                world.Set(x, y, kHard);
        }
    world.Finish();
    CCreature* hero = world.Add(1, 3, kSize / 2);
    if (!hero) {
        state.SkipWithError("creature");
        return;
    }
    // From beside the first wall (as a trace starts, the obstacle east of
    // it) to the tile beyond the last wall.
    const int32_t goal = state.range(0);
    int32_t result = -1;
    for (auto _ : state)
        benchmark::DoNotOptimize(result = hero->State.RaceWallTracers(3, kSize / 2, goal, kSize / 2, 1));
    state.counters["left_hand_won"] = result;
}

void BM_PlanTunnelStep(benchmark::State& state)
{
    constexpr int32_t kSize = 128;
    HeroBenchWorld world(kSize);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    for (int32_t y = 1; y < kSize - 1; ++y)
        for (int32_t x = 20; x < 100; ++x)
            world.Set(x, y, kHard);
    world.Finish();
    CCreature* hero = world.Add(1, 10, kSize / 2);
    if (!hero || !hero->State.StartTunnellingTo(CFixedVector{110 * 4096 + 2048, kSize / 2 * 4096, 0}, 1)) {
        state.SkipWithError("start");
        return;
    }
    const StateData start = hero->State.Data;
    int32_t planned = 0;
    for (auto _ : state) {
        hero->State.Data = start;
        planned += hero->State.PlanTunnelStep();
    }
    state.counters["leave_column"] = hero->State.Data.U16(kTunnelLeaveColumnAt);
    if (planned != int32_t(state.iterations()))
        state.SkipWithError("no tile planned");
}

void BM_PartyFollowing(benchmark::State& state)
{
    constexpr int32_t kSize = 128;
    constexpr int32_t kParties = 20;
    constexpr int32_t kMembers = 8;
    HeroBenchWorld world(kSize);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    world.Finish();
    std::vector<CCreature*> leaders;
    std::vector<CCreature*> members;
    std::vector<CFixedVector> homes;
    for (int32_t p = 0; p < kParties; ++p) {
        const int32_t cx = 12 + (p % 5) * 24, cy = 12 + (p / 5) * 28;
        CCreature* leader = world.Add(1, cx, cy);
        if (!leader)
            break;
        leader->PartyId = uint8_t(p);
        leader->FlagsByte |= kCreaturePartyLeader;
        leader->PositionInParty = kMembers - 1;
        leaders.push_back(leader);
        for (int32_t m = 1; m < kMembers; ++m) {
            CCreature* member = world.Add(1, cx + m % 3, cy + 2 + m / 3);
            if (!member)
                break;
            member->PartyId = uint8_t(p);
            member->FlagsByte |= kCreaturePartyMember;
            member->MyLeadersId = leader->TagId;
            member->PositionInParty = uint8_t(m);
            members.push_back(member);
            homes.push_back(member->Position);
        }
    }
    if (!world.Ok() || members.size() != size_t(kParties * (kMembers - 1))) {
        state.SkipWithError("parties");
        return;
    }
    constexpr int32_t kTurns = 200;
    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        for (int32_t turn = 0; turn < kTurns; ++turn) {
            ++world.Manager().GameTurn;
            for (size_t i = 0; i < leaders.size(); ++i)
                leaders[i]->Angle = uint16_t((turn * 300 + int32_t(i) * 97) & 2047);
            for (size_t i = 0; i < members.size(); ++i) {
                members[i]->State.SetState(kCreatureStateIdle);
                members[i]->StopNavigation();
                members[i]->MoveToWithoutFloorCheck(homes[i]);
                members[i]->State.SetState(222);
            }
            const double t0 = ThreadMs();
            for (CCreature* member : members)
                (member->State.*StateTable[222].Handler)();
            ms.push_back(ThreadMs() - t0);
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_HuntStart(benchmark::State& state)
{
    constexpr int32_t kSize = 128;
    constexpr int32_t kCreatures = 300;
    HeroBenchWorld world(kSize);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    // The first creature made ends the list: it stands in the open; the
    // others each stand in a sealed pocket of their own.
    std::vector<std::pair<int32_t, int32_t>> places;
    for (int32_t i = 1; i < kCreatures; ++i) {
        const int32_t x = 3 + (i % 20) * 4, y = 40 + (i / 20) * 4;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                world.Set(x + dx, y + dy, dx == 0 && dy == 0 ? kFloor : kHard);
        places.emplace_back(x, y);
    }
    world.Finish();
    CCreature* open = world.Add(3, 100, 10);
    for (const auto& [x, y] : places)
        world.Add(3, x, y);
    CCreature* hunter = world.Add(1, 10, 10);
    if (!world.Ok() || !open || !hunter) {
        state.SkipWithError("creatures");
        return;
    }
    int32_t started = 0;
    for (auto _ : state) {
        state.PauseTiming();
        hunter->State.SetState(kCreatureStateIdle);
        hunter->StopNavigation();
        hunter->GoodAttackPlayerId = 0;
        state.ResumeTiming();
        started += hunter->State.TryJobHuntCreatures();
    }
    if (started != int32_t(state.iterations()) || (hunter->State.GetUtilityTargetX() >> 12) != 100)
        state.SkipWithError("the hunt did not start at the open creature");
}

} // namespace

BENCHMARK(BM_RaceWallTracers)->Name("Heroes/RaceWallTracers/256")->Arg(249)->Arg(254)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanTunnelStep)->Name("Heroes/PlanTunnelStep/80")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartyFollowing)->Name("Heroes/PartyFollowing/20x8")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HuntStart)->Name("Heroes/HuntStart/300")->Unit(benchmark::kMillisecond);
