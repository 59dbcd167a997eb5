// The rooms that hold captives and take offerings: the free-device search of
// a torture room with 16 devices and 30 creatures, 15 of them strapped on
// the nearest devices (goal: under 3 us); a temple's offerings tried against
// a full table of 128 recipes of which only the last matches (goal: under
// 3 us the whole table); the release of 30 prisoners (goal: under 2 ms);
// the alarm's call (state 251) over a player's 400 creatures, none of them
// a guard of the post, so that no route is searched (goal: under 30 us);
// whole game turns of a 64 x 64 level of four domains, each with a guard
// post and 10 sentries, a prison holding 20 prisoners, a torture room and a
// temple with 20 pilgrims (Captivity/FourPlayerTurn; goal: median under
// 1 ms, p99 under 2.5 ms), and, for comparison, of the second sample level
// (Captivity/Sample2Turn), whose players 3 and 4 keep one of each.
// No library does the same jobs, so there are no reference pairs.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/RoomBenchWorld.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/WorldSacrifice.h"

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

constexpr uint8_t kPrison = 11;
constexpr uint8_t kTorture = 12;
constexpr uint8_t kTemple = 13;
constexpr uint8_t kWheel = 8;
constexpr int32_t kDevices = 16;
constexpr int32_t kVictims = 30;
constexpr int32_t kPrisoners = 30;

// The three room types and the wheel; the room of the type built over an
// 8 x 8 square for player 3.
struct CaptivityWorld : roombench::RoomBenchWorld {
    CaptivityWorld(const char* name, uint8_t roomType)
        : RoomBenchWorld(name, {kPrison, kTorture, kTemple}, roomType,
                         [](creaturebench::CreatureBenchWorld& w) { roombench::AddObjectType(w, kWheel, 800); })
    {
    }
};

void BM_FindFreeTortureDevice(benchmark::State& state)
{
    CaptivityWorld w("captivity_devices", kTorture);
    if (!w.room) {
        state.SkipWithError("the torture room cannot be made");
        return;
    }
    const uint16_t owner = w.world.PlayerTag(3);
    // Two rows of eight devices, the nearest to the asking creature first.
    CObject* devices[kDevices] = {};
    for (int32_t i = 0; i < kDevices; ++i) {
        const CFixedVector at{Centre(kX0 + i % 8), Centre(kY0 + 2 + (i / 8) * 3), 0};
        if (!w.world.Things.CreateObject(kWheel, owner, at, &devices[i]) || !devices[i]) {
            state.SkipWithError("the devices cannot be made");
            return;
        }
        w.room->AddAutoPlacedObject(devices[i]);
    }
    // Fifteen victims strapped on the first fifteen devices, fifteen more
    // waiting about on the top row.
    for (int32_t i = 0; i < kVictims; ++i) {
        CCreature* c = w.world.Creatures()[size_t(kCreaturePoolSize / 2 + i)];
        if (i < kDevices - 1) {
            c->MoveToWithoutFloorCheck(devices[i]->Position);
            c->State.CurrentState = 131;
        } else {
            c->MoveToWithoutFloorCheck(CFixedVector{Centre(kX0 + i % kSideTiles), Centre(kY0), 0});
        }
        w.room->AddCreature(c);
    }
    CCreature* asking = w.world.Creatures()[size_t(kCreaturePoolSize / 2 + kVictims - 1)];
    uint16_t device = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.room->FindFreeTortureDevice(asking, &device));
        benchmark::DoNotOptimize(device);
    }
    if (device != devices[kDevices - 1]->TagId)
        state.SkipWithError("the free device was not found");
}
BENCHMARK(BM_FindFreeTortureDevice)->Unit(benchmark::kMicrosecond);

void BM_MatchSacrificeRecipes(benchmark::State& state)
{
    CaptivityWorld w("captivity_recipes", kTemple);
    if (!w.room) {
        state.SkipWithError("the temple cannot be made");
        return;
    }
    // 128 three-item recipes; only the last is the three offerings made.
    for (int32_t i = 0; i < kSacrificeCombinationCount; ++i) {
        WorldSacrifice recipe;
        recipe.NumberOfItems = 3;
        for (int32_t k = 0; k < 3; ++k)
            recipe.Items[k] = WorldSacrificeItem{1, uint8_t(i == kSacrificeCombinationCount - 1 ? 2 : 3 + k), 1};
        recipe.Reward.Reward = 4;
        recipe.Reward.DataInfo.Data = i;
        w.world.AddSacrificeCombination(recipe);
    }
    for (int32_t k = 0; k < 3; ++k)
        w.room->AddSacrificeItem(1, 2, uint8_t(1 + k));
    int32_t matched = -1;
    for (auto _ : state) {
        matched = -1;
        for (int32_t i = 0; i < w.world.NumberOfSacrificeCombinations; ++i) {
            SacrificeReward reward;
            if (w.room->MatchSacrificeRecipe(w.world.SacrificeCombinations[i], &reward)) {
                matched = reward.Value;
                break;
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    if (matched != kSacrificeCombinationCount - 1)
        state.SkipWithError("the last recipe did not match");
}
BENCHMARK(BM_MatchSacrificeRecipes)->Unit(benchmark::kMicrosecond);

void BM_ReleasePrisoners(benchmark::State& state)
{
    CaptivityWorld w("captivity_prison", kPrison);
    if (!w.room) {
        state.SkipWithError("the prison cannot be made");
        return;
    }
    std::vector<CCreature*> prisoners;
    for (int32_t i = 0; i < kPrisoners; ++i) {
        CCreature* c = w.world.Creatures()[size_t(kCreaturePoolSize / 2 + i)];
        prisoners.push_back(c);
    }
    int64_t released = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Back in the cells: on the interior tiles, listed, in state 115.
        for (int32_t i = 0; i < kPrisoners; ++i) {
            CCreature* c = prisoners[size_t(i)];
            c->StopNavigation();
            c->MoveToWithoutFloorCheck(
                CFixedVector{Centre(kX0 + 1 + i % (kSideTiles - 2)), Centre(kY0 + 1 + i / (kSideTiles - 2)), 0});
            c->State.SetState(115);
            w.room->AddCreature(c);
        }
        state.ResumeTiming();
        w.room->ReleasePrisoners(1, 0, 1);
        for (CCreature* c : prisoners)
            released += c->State.CurrentState != 115;
    }
    state.counters["released"] = benchmark::Counter(double(released), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReleasePrisoners)->Unit(benchmark::kMillisecond);

void BM_AlarmCall(benchmark::State& state)
{
    creaturebench::CreatureBenchWorld world("captivity_alarm", true);
    if (!world.Ok()) {
        state.SkipWithError("the world cannot be made");
        return;
    }
    const uint16_t owner = world.PlayerTag(3);
    for (size_t i = kCreaturePoolSize / 2; i < 400; ++i)
        world.Creatures()[i]->SetOwner(owner);
    CCreature* raiser = world.Creatures()[0];
    constexpr uint16_t kNoPost = 4000;   // a tag no room has: nobody guards it
    int32_t result = 0;
    for (auto _ : state) {
        CState& s = raiser->State;
        s.CurrentState = 251;
        s.Data.SetI32(20, raiser->Position.x);
        s.Data.SetI32(24, raiser->Position.y);
        s.Data.SetU16(28, 1000);
        s.Data.SetU16(30, kNoPost);
        result = s.spJobState<251>();
        benchmark::DoNotOptimize(result);
    }
    if (result != 1)
        state.SkipWithError("the call did not run to its end");
}
BENCHMARK(BM_AlarmCall)->Unit(benchmark::kMicrosecond);

void BM_Sample2Turn(benchmark::State& state)
{
    sample2bench::TimeSample2Turns(state);
}
BENCHMARK(BM_Sample2Turn)->Name("Captivity/Sample2Turn")->Unit(benchmark::kMillisecond)->Iterations(1);

// Counters: creatures held in prisons, on torture devices, praying and
// guarding (a turn's average), and the torture rooms' devices.
void BM_FourPlayerTurn(benchmark::State& state)
{
    fourplayerbench::TimeTurns(state, fourplayerbench::Rooms::Captivity,
                               {{"prisoners", 114, 126}, {"tortured", 127, 136}, {"praying", 101, 107},
                                {"guarding", 97, 100}, {"alarm", 251, 254}},
                               [](CWorld& world, benchmark::State& s) {
                                   s.counters["devices"] = fourplayerbench::CountRoomObjects(world, kTorture, {kWheel, 61});
                               });
}
BENCHMARK(BM_FourPlayerTurn)->Name("Captivity/FourPlayerTurn")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
