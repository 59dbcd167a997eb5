// The rooms where creatures spend their leisure:
// - Leisure/FindCasinoGameA: the nearest free game of a casino of 8 x 8 tiles
//   with 12 game objects, 30 gamblers in it and 11 of the games taken, for a
//   gambler on the casino's far corner (goal: under 3 us);
// - Leisure/FindPitOpponent: the opponent search of a combat pit of 8 x 8
//   tiles with 40 fighters on its floor (goal: under 2 us);
// - Leisure/PartyTurn: a party turn of a casino with 30 dancers: the room's
//   turn and each dancer's own state turn, in which its dance ends (goal:
//   under 50 us);
// - Leisure/Sample2Turn: whole game turns of the second sample level (64 x
//   64), whose players 3 and 4 keep casinos, a combat pit, a graveyard with
//   bodies and a crypt beside their other rooms: 200 turns of warm-up, then
//   1,000 timed turns, thread CPU time of one turn, median, p99 and max in ms
//   (for comparison: it holds fewer creatures than four full domains);
// - Leisure/FourPlayerTurn: the same on a 64 x 64 level of four domains,
//   each with a casino of 30 gamblers, a combat pit with 10 fighters and 20
//   more gamblers to watch, a graveyard of 40 bodies and a crypt (goal:
//   median under 1 ms, p99 under 2.5 ms).
// No library does the same jobs, so there are no reference pairs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/RoomBenchWorld.h"
#include "game/creatures/State.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"

// The scenario driver (level loading into a private install folder) lives
// with the tests, in the library both link (deeps_scenario_support).
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldTestSupport.h"

#include "bench/Sample2FourPlayers.h"
#include "bench/Sample2Turns.h"

namespace {

using roombench::Centre;
using roombench::kSideTiles;
using roombench::kX0;
using roombench::kY0;

constexpr uint8_t kCasino = 15;
constexpr uint8_t kPit = 16;
constexpr uint8_t kDiceTable = 150;
constexpr uint8_t kCardTable = 151;
constexpr uint8_t kChipTable = 152;
constexpr int32_t kGames = 12;
constexpr int32_t kGamblers = 30;
constexpr int32_t kFighters = 40;
constexpr int32_t kDancers = 30;
constexpr int32_t kGameInUseAt = 24;   // a gambler's state data: the game object it uses
constexpr int32_t kStateDance = 153;
constexpr int32_t kVariablePitLevelCap = 192;

// The casino and pit types and the casino's three games; a room of the
// type over an 8 x 8 square of player 3.
struct LeisureWorld : roombench::RoomBenchWorld {
    LeisureWorld(const char* name, uint8_t roomType)
        : RoomBenchWorld(name, {kCasino, kPit}, roomType, [](creaturebench::CreatureBenchWorld& w) {
              RoomDefinition* casino = roombench::RoomType(w, kCasino);
              const uint8_t games[3] = {kDiceTable, kCardTable, kChipTable};
              for (int32_t i = 0; i < 3; ++i) {
                  if (casino)
                      casino->WorkObjectTypes[i] = games[i];
                  roombench::AddObjectType(w, games[i], 2048);
              }
              GetGlobalVariables()->SetValue(kVariablePitLevelCap, 10);
          })
    {
    }

    // The n-th creature of player 3's half of the pool, moved onto the tile.
    CCreature* Place(int32_t n, int32_t column, int32_t row)
    {
        CCreature* c = world.Creatures()[size_t(n)];
        c->StopNavigation();
        c->MoveToWithoutFloorCheck(CFixedVector{Centre(column), Centre(row), 0});
        return c;
    }
};

void BM_FindCasinoGameA(benchmark::State& state)
{
    LeisureWorld w("leisure_games", kCasino);
    if (!w.room) {
        state.SkipWithError("the casino cannot be made");
        return;
    }
    const uint16_t owner = w.world.PlayerTag(3);
    // Twelve games on two rows, the farthest from the asking gambler last.
    const uint8_t kinds[3] = {kDiceTable, kCardTable, kChipTable};
    CObject* games[kGames] = {};
    for (int32_t i = 0; i < kGames; ++i) {
        const CFixedVector at{Centre(kX0 + 1 + i % 6), Centre(kY0 + 2 + (i / 6) * 3), 0};
        if (!w.world.Things.CreateObject(kinds[i % 3], owner, at, &games[i]) || !games[i]) {
            state.SkipWithError("the games cannot be made");
            return;
        }
        w.room->AddAutoPlacedObject(games[i]);
    }
    // Thirty gamblers in the casino; the first eleven play the games
    // nearest the asking one.
    for (int32_t i = 0; i < kGamblers; ++i) {
        CCreature* c = w.Place(i, kX0 + i % kSideTiles, kY0 + i / kSideTiles);
        c->State.CurrentState = 145;
        c->State.Data.SetU16(kGameInUseAt, i < kGames - 1 ? games[kGames - 1 - i]->TagId : 0);
        w.room->AddCreature(c);
    }
    CCreature* asking = w.Place(kGamblers, kX0 + kSideTiles - 1, kY0 + kSideTiles - 1);
    w.room->AddCreature(asking);
    CObject* found = nullptr;
    int32_t result = 0;
    for (auto _ : state) {
        result = w.room->FindCasinoGameA(asking, &found);
        benchmark::DoNotOptimize(found);
    }
    if (result != 1 || found != games[0])
        state.SkipWithError("the free game was not found");
}
BENCHMARK(BM_FindCasinoGameA)->Name("Leisure/FindCasinoGameA")->Unit(benchmark::kMicrosecond);

void BM_FindPitOpponent(benchmark::State& state)
{
    LeisureWorld w("leisure_pit", kPit);
    if (!w.room) {
        state.SkipWithError("the pit cannot be made");
        return;
    }
    // Forty fighters of player 3 on the pit's 6 x 6 floor, the asking one
    // among them.
    for (int32_t i = 0; i < kFighters; ++i) {
        CCreature* c = w.Place(i, kX0 + 1 + i % 6, kY0 + 1 + (i / 6) % 6);
        c->Flags |= kCreatureCombatPitFighter;
        w.room->AddCreature(c);
    }
    CCreature* asking = w.world.Creatures()[0];
    CCreature* found = nullptr;
    for (auto _ : state) {
        found = w.room->FindPitOpponent(asking);
        benchmark::DoNotOptimize(found);
    }
    if (!found)
        state.SkipWithError("no opponent was found");
}
BENCHMARK(BM_FindPitOpponent)->Name("Leisure/FindPitOpponent")->Unit(benchmark::kMicrosecond);

void BM_PartyTurn(benchmark::State& state)
{
    LeisureWorld w("leisure_party", kCasino);
    if (!w.room) {
        state.SkipWithError("the casino cannot be made");
        return;
    }
    std::vector<CCreature*> dancers;
    for (int32_t i = 0; i < kDancers; ++i) {
        CCreature* c = w.Place(i, kX0 + i % kSideTiles, kY0 + i / kSideTiles);
        w.room->AddCreature(c);
        dancers.push_back(c);
    }
    int64_t ended = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A party that has just begun, everyone dancing. The bench's type
        // has no dance of its own, so every dancer's dance ends in the timed
        // turn: the dearer way through the turn.
        w.room->DiscoModeActive = 1;
        w.room->DiscoModeStartedOnGameTick = int32_t(w.world.Manager().GameTurn);
        for (CCreature* c : dancers) {
            c->State.CurrentState = kStateDance;
            c->State.Age = 2;
        }
        state.ResumeTiming();
        w.room->ProcessCasinoTurn();
        for (CCreature* c : dancers)
            c->State.Process();
        for (CCreature* c : dancers)
            ended += c->State.CurrentState != kStateDance;
    }
    state.counters["dances_ended"] = benchmark::Counter(double(ended), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PartyTurn)->Name("Leisure/PartyTurn")->Unit(benchmark::kMicrosecond);

void BM_Sample2Turn(benchmark::State& state)
{
    sample2bench::TimeSample2Turns(state);
}
BENCHMARK(BM_Sample2Turn)->Name("Leisure/Sample2Turn")->Unit(benchmark::kMillisecond)->Iterations(1);

// Counters: creatures gambling, fighting in or watching a pit, sulking
// and in crypts (a turn's average), the casinos' game objects and the
// graveyards' risen creatures at the end.
void BM_FourPlayerTurn(benchmark::State& state)
{
    fourplayerbench::TimeTurns(state, fourplayerbench::Rooms::Leisure,
                               {{"gambling", 145, 158}, {"pit_fighting", 137, 141}, {"pit_watching", 142, 144},
                                {"in_crypts", 274, 277}},
                               [](CWorld& world, benchmark::State& s) {
                                   s.counters["games"] = fourplayerbench::CountRoomObjects(world, 15, {150, 151});
                                   int32_t risen = 0;
                                   fourplayerbench::ForEachCreature(
                                       world, [&](CCreature* c) { risen += c->TypeId == tools::kSample2Ghoul; });
                                   s.counters["risen"] = risen;
                               });
}
BENCHMARK(BM_FourPlayerTurn)->Name("Leisure/FourPlayerTurn")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
