// Fighting on a 128 x 128 arena: 448 creatures of four players (112 each,
// fight categories 0 to 4 in turn, sight 8 tiles, path limit 6 tiles) in
// four blocks round the middle, split by two walls with a gap every eight
// tiles, so that many candidates lie behind a wall and the searches test
// path distances.
//
// SelectAVictim/448: one victim search for every creature in turn (five
// passes); after each, the creature stops attacking and goes back to the
// idle state. Counters: median and 99th percentile of one search in
// microseconds, and the share of searches that found a target.
// FightTurn/448: one turn of the fight for every creature: the per-turn
// fight check, the threat spread and its state's handler (the fighting
// states for those in a fight), over 100 turns after 10 of warm-up;
// median and 99th percentile of one turn in milliseconds.
// IsSurrounded/448: one test for every creature (five passes), microseconds.
//
// Times are the thread's processor time, so that a shared machine does not
// count other programs' time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/PlayerManager.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/World.h"
#include "library/FilePath.h"
#include "library/LogFile.h"

namespace {

constexpr int32_t kSize = 128;
constexpr int32_t kPlayers = 4;
constexpr int32_t kPerPlayer = kCreaturePoolSize / kPlayers;   // 112
constexpr int32_t kPasses = 5;
constexpr int32_t kWarmUpTurns = 10;
constexpr int32_t kTimedTurns = 100;

double ThreadUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

void Report(benchmark::State& state, std::vector<double>& values, const char* unit)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters[std::string("median_") + unit] = values[values.size() / 2];
    state.counters[std::string("p99_") + unit] = values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

class FightBenchWorld : public CWorld {
public:
    FightBenchWorld()
    {
        for (uint8_t category = 0; category <= 4; ++category) {
            CreatureTypeData& type = m_types[uint8_t(20 + category)];
            type.TypeId = uint8_t(20 + category);
            type.MaxHealth = 100;
            type.Width = 600;
            type.Height = 1000;
            type.TurnRate = 256;
            type.FightCategory = category;
            type.SightDistance = 8;
            type.SecondDistance = 6;
            type.Property105 = 600;
            type.ThreatValue = 40;
            type.FearThreshold = 200;
            type.MovementSpeeds[0] = 256;
            type.MovementSpeeds[1] = 512;
            type.MovementSpeeds[2] = 128;
        }
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return GetCreatureType(id); }
    CreatureTypeData* GetCreatureType(uint8_t id) override
    {
        auto found = m_types.find(id);
        return found == m_types.end() ? nullptr : &found->second;
    }
    int32_t HasCreatureType(uint8_t id) override { return GetCreatureType(id) ? 1 : 0; }

private:
    std::map<uint8_t, CreatureTypeData> m_types;
};

int32_t Centre(int32_t tile)
{
    return tile * 4096 + 2048;
}

bool IsWall(int32_t x, int32_t y)
{
    if (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1)
        return true;
    if ((x == 63 || x == 64) && (y % 8) != 0)
        return true;
    return (y == 63 || y == 64) && (x % 8) != 0;
}

struct Arena {
    std::string folder;
    CGameManager manager;
    FightBenchWorld world;
    std::vector<CCreature*> creatures;
    bool ok = false;

    Arena()
    {
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/deeps-bench-fight-" + std::to_string(::getpid()) + "/";
        std::error_code ec;
        std::filesystem::create_directories(folder + "Data", ec);
        SetBaseDirectory(folder.c_str());
        SetLogDirectory(folder.c_str());
        manager.GameTurn = 1;
        ok = manager.AttachWorld(&world) == 1 && world.Map.Open(&world, kSize, kSize) == 1;
        uint16_t players[6] = {};
        for (int32_t number = 1; ok && number <= 2 + kPlayers; ++number)
            ok = world.Players.CreatePlayer(number, &players[number - 1]) == 1;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        GetGlobalVariables()->SetValue(211, 8);
        GetGlobalVariables()->SetValue(212, 40);
        if (!ok)
            return;
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
                world.Map.Navigation->SetTileShape(x, y, IsWall(x, y) ? kShapeSolid : kShapeFloor);
        world.Map.Navigation->RetriangulateWholeMap();
        // Blocks of 14 x 8 creatures, their inner edges two tiles from the
        // walls.
        const int32_t left[kPlayers] = {48, 66, 48, 66};
        const int32_t top[kPlayers] = {53, 53, 66, 66};
        for (int32_t p = 0; ok && p < kPlayers; ++p) {
            for (int32_t i = 0; ok && i < kPerPlayer; ++i) {
                CCreature* creature = nullptr;
                const CFixedVector at{Centre(left[p] + i % 14), Centre(top[p] + i / 14), 0};
                ok = world.Things.NewCreature(uint8_t(20 + i % 5), players[2 + p], at, &creature) == 1;
                if (!ok)
                    break;
                creature->FlagsByte |= kCreatureFighter | kCreatureWorkerFlag;
                creature->LastPosition = creature->Position;
                creature->UpdateIsAttackable();
                creatures.push_back(creature);
            }
        }
    }
    ~Arena()
    {
        manager.DetachWorld();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void Reset(CCreature* c)
    {
        c->StopAttacking();
        c->SetState(kCreatureStateIdle);
    }
};

void SelectAVictimBench(benchmark::State& state)
{
    auto arena = std::make_unique<Arena>();
    if (!arena->ok) {
        state.SkipWithError("the arena could not be set up");
        return;
    }
    std::vector<double> us;
    int64_t found = 0;
    for (auto _ : state) {
        for (int32_t pass = 0; pass < kPasses; ++pass) {
            for (CCreature* c : arena->creatures) {
                const double t0 = ThreadUs();
                const int32_t result = c->SelectAVictim();
                us.push_back(ThreadUs() - t0);
                found += result != 0;
                arena->Reset(c);
            }
        }
    }
    state.counters["found_share"] = double(found) / double(us.size());
    Report(state, us, "us");
}

void FightTurnBench(benchmark::State& state)
{
    auto arena = std::make_unique<Arena>();
    if (!arena->ok) {
        state.SkipWithError("the arena could not be set up");
        return;
    }
    auto turn = [&] {
        ++arena->manager.GameTurn;
        for (CCreature* c : arena->creatures) {
            c->ProcessFight();
            c->SpreadThreat();
            c->State.Process();
        }
    };
    for (int32_t i = 0; i < kWarmUpTurns; ++i)
        turn();
    std::vector<double> ms;
    int32_t fighting = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < kTimedTurns; ++i) {
            const double t0 = ThreadUs();
            turn();
            ms.push_back((ThreadUs() - t0) / 1000.0);
        }
    }
    for (CCreature* c : arena->creatures)
        fighting += c->State.GetGroup() == kStateGroupFighting;
    state.counters["fighting"] = double(fighting);
    Report(state, ms, "ms");
}

void IsSurroundedBench(benchmark::State& state)
{
    auto arena = std::make_unique<Arena>();
    if (!arena->ok) {
        state.SkipWithError("the arena could not be set up");
        return;
    }
    std::vector<double> us;
    for (auto _ : state) {
        for (int32_t pass = 0; pass < kPasses; ++pass) {
            for (CCreature* c : arena->creatures) {
                const double t0 = ThreadUs();
                benchmark::DoNotOptimize(c->IsSurrounded());
                us.push_back(ThreadUs() - t0);
            }
        }
    }
    Report(state, us, "us");
}

int RegisterAll()
{
    benchmark::RegisterBenchmark("SelectAVictim/448", SelectAVictimBench)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("FightTurn/448", FightTurnBench)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("IsSurrounded/448", IsSurroundedBench)->Unit(benchmark::kMillisecond)->Iterations(1);
    return 0;
}

[[maybe_unused]] const int kRegistered = RegisterAll();

} // namespace
