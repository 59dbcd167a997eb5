// Creature instances, creature triggers and walks.
//
// ProcessInstance/448: one turn of instance processing for the 448
// creatures of the pool, each running an instance of one of the forms: a
// timed one (42, 48 turns), a duo one whose handler completes at once and
// whose animation plays on (3), a single one without handler that waits
// for its animation (35), and one that counts as none (21). An instance
// that ends is started again in the same turn (counted in the time).
//
// FireTriggerEvent/200: one event on a creature whose tree is a top When
// node with a chain of 199 nodes below it: When nodes testing the
// creature's level, each with an action (the fighter flag) as its child.
//
// Chase/448: 448 creatures in state 8 on a 128 x 128 cave map, in pairs
// that stand within 8 tiles of each other (as fights start within sight)
// and each close in on the other, as the fight code sends them; each
// turn runs every creature's state-8 handler (the tenth turn re-plans its
// path, spread over the turns by creature) and its pilot's step, as the
// creature's turn does. A chase that ends (its path finished) is started
// again at once. Counters: median, mean and 99th percentile of one turn in
// milliseconds of the thread's processor time, over 400 turns after 40 of
// warm-up, and the route searches of those turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureInstance.h"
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
constexpr int32_t kCount = kCreaturePoolSize;   // 448
constexpr int32_t kWarmUpTurns = 40;
constexpr int32_t kTimedTurns = 400;
constexpr uint8_t kType = 2;

struct Lcg {
    uint32_t state;
    uint32_t Next(uint32_t range)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    }
};

// A cave: random rock smoothed by four rounds of the 4-5 rule, rock round
// the edge; the floor kept is the largest 4-connected part.
struct Cave {
    std::vector<uint8_t> open;
    std::vector<int32_t> floor;   // tile indexes of the kept part
};

const Cave& GetCave()
{
    static Cave cave = [] {
        Cave c;
        Lcg lcg{20261214};
        std::vector<uint8_t> rock(size_t(kSize) * kSize);
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
                rock[size_t(y * kSize + x)] =
                    (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1 || lcg.Next(100) < 42) ? 1 : 0;
        for (int32_t round = 0; round < 4; ++round) {
            std::vector<uint8_t> next = rock;
            for (int32_t y = 1; y < kSize - 1; ++y)
                for (int32_t x = 1; x < kSize - 1; ++x) {
                    int32_t walls = 0;
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx) walls += rock[size_t((y + dy) * kSize + x + dx)];
                    next[size_t(y * kSize + x)] = walls >= 5 ? 1 : 0;
                }
            rock = next;
        }
        std::vector<int32_t> part(rock.size(), -1);
        size_t bestSize = 0;
        int32_t best = -1;
        for (int32_t start = 0; start < kSize * kSize; ++start) {
            if (rock[size_t(start)] || part[size_t(start)] >= 0) continue;
            std::vector<int32_t> stack{start};
            part[size_t(start)] = start;
            size_t count = 0;
            while (!stack.empty()) {
                const int32_t t = stack.back();
                stack.pop_back();
                ++count;
                const int32_t next[4] = {t - 1, t + 1, t - kSize, t + kSize};
                for (int32_t n : next)
                    if (!rock[size_t(n)] && part[size_t(n)] < 0) {
                        part[size_t(n)] = start;
                        stack.push_back(n);
                    }
            }
            if (count > bestSize) {
                bestSize = count;
                best = start;
            }
        }
        c.open.assign(rock.size(), 0);
        for (int32_t t = 0; t < kSize * kSize; ++t)
            if (part[size_t(t)] == best) {
                c.open[size_t(t)] = 1;
                c.floor.push_back(t);
            }
        return c;
    }();
    return cave;
}

double ThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class BenchWorld : public CWorld {
public:
    BenchWorld()
    {
        m_type.TypeId = kType;
        m_type.MaxHealth = 100;
        m_type.Width = 800;
        m_type.Height = 1000;
        m_type.TurnRate = 1024;
        for (int32_t id = 1; id < kCreatureAnimationCount; ++id) {
            AnimationRecord& record = m_type.Animations[id];
            record.Kind = 6;
            record.Flags = kAnimationPresent;
            record.Handle = uint32_t(id);
            record.SetParameterU16(4, 16);
            record.SetParameterU16(6, 16);
        }
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return GetCreatureType(id); }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == kType ? &m_type : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == kType ? 1 : 0; }

private:
    CreatureTypeData m_type;
};

int32_t Centre(int32_t tile) { return tile * 4096 + 2048; }

// A world on the cave map with the creature pool filled, at turn 1.
struct Scene {
    std::string folder;
    CGameManager manager;
    BenchWorld world;
    std::vector<CCreature*> creatures;
    bool ok = false;

    Scene()
    {
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/deeps-bench-instances-" + std::to_string(::getpid()) +
                 "/";
        std::error_code ec;
        std::filesystem::create_directories(folder + "Data", ec);
        SetBaseDirectory(folder.c_str());
        SetLogDirectory(folder.c_str());
        manager.GameTurn = 1;
        ok = manager.AttachWorld(&world) == 1 && world.Map.Open(&world, kSize, kSize) == 1;
        uint16_t players[2] = {};
        for (int32_t number = 1; ok && number <= 2; ++number)
            ok = world.Players.CreatePlayer(number, &players[number - 1]) == 1;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        if (!ok) return;
        const Cave& cave = GetCave();
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
                world.Map.Navigation->SetTileShape(x, y, cave.open[size_t(y * kSize + x)] ? kShapeFloor : kShapeSolid);
        world.Map.Navigation->RetriangulateWholeMap();
        Lcg lcg{448};
        int32_t previous = 0;
        for (int32_t i = 0; ok && i < kCount; ++i) {
            int32_t t = cave.floor[lcg.Next(uint32_t(cave.floor.size()))];
            // The second of a pair: a floor tile within 8 tiles of the first.
            for (int32_t tries = 0; (i & 1) && tries < 1000; ++tries) {
                const int32_t x = previous % kSize + int32_t(lcg.Next(17)) - 8;
                const int32_t y = previous / kSize + int32_t(lcg.Next(17)) - 8;
                if (x > 0 && y > 0 && x < kSize - 1 && y < kSize - 1 && cave.open[size_t(y * kSize + x)]) {
                    t = y * kSize + x;
                    break;
                }
            }
            previous = t;
            CCreature* creature = nullptr;
            ok = world.Things.NewCreature(kType, players[i % 2], CFixedVector{Centre(t % kSize), Centre(t / kSize), 0},
                                          &creature) == 1;
            if (!ok) break;
            creature->Pilot.max_speed = 1024 * 16;
            creature->Pilot.radius = uint16_t(400 * 16);
            creatures.push_back(creature);
        }
    }
    ~Scene()
    {
        manager.DetachWorld();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

void Report(benchmark::State& state, std::vector<double>& ms)
{
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms) sum += m;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["mean_ms"] = sum / double(ms.size());
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// --- Instances ---

constexpr int32_t kForms[] = {42, 3, 35, 21};

void ProcessInstances(benchmark::State& state)
{
    auto scene = std::make_unique<Scene>();
    if (!scene->ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    for (int32_t i = 0; i < kCount; ++i) {
        CCreature* c = scene->creatures[size_t(i)];
        c->StartInstance(kForms[i % 4], 0, 0, 0);
        c->RenderInfo.FrameChange = 300;   // the animations play on
    }
    int64_t restarts = 0;
    for (auto _ : state) {
        ++scene->manager.GameTurn;
        for (int32_t i = 0; i < kCount; ++i) {
            CCreature* c = scene->creatures[size_t(i)];
            c->ProcessInstance();
            if (c->Instance.Type == 0) {
                c->StartInstance(kForms[i % 4], 0, 0, 0);
                ++restarts;
            }
        }
    }
    state.counters["restarts"] = double(restarts);
}
BENCHMARK(ProcessInstances)->Name("ProcessInstance/448")->Unit(benchmark::kMicrosecond);

// --- Triggers ---

void FireTriggerEvents(benchmark::State& state)
{
    auto scene = std::make_unique<Scene>();
    if (!scene->ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    CWorld& world = scene->world;
    // 1 (event 6) -> child 2; 2..200 When nodes (level >= 1) chained by
    // next, each with action -k (the fighter flag) as its child.
    constexpr int32_t kWhens = 200;
    if (!world.AllocateTriggerTables(kWhens, kWhens - 1)) {
        state.SkipWithError("no trigger tables");
        return;
    }
    world.TriggerWhens[world.NumberOfUsedTriggerWhens++].InitFromRecord(
        fixtures::TriggerNodeBytes(0, 0, 1, 0, 2, 6, 2).data());
    for (int16_t id = 2; id <= kWhens; ++id) {
        world.TriggerWhens[world.NumberOfUsedTriggerWhens++].InitFromRecord(
            fixtures::TriggerNodeBytes(5, 1, id, id < kWhens ? int16_t(id + 1) : 0, int16_t(-id), 49, 2).data());
        world.TriggerActions[world.NumberOfUsedTriggerActions++].InitFromRecord(
            fixtures::TriggerNodeBytes(1, 0, int16_t(-id), 0, 0, 36, 0).data());
    }
    CCreature* creature = scene->creatures[0];
    creature->SetTriggerRoot(1);
    for (auto _ : state)
        creature->FireTriggerEvent(6);
}
BENCHMARK(FireTriggerEvents)->Name("FireTriggerEvent/200")->Unit(benchmark::kMicrosecond);

// --- Chases ---

void StartChase(CCreature* chaser, CCreature* target, int32_t stagger)
{
    chaser->Fight.Attacking = target->TagId;
    chaser->Flags |= kCreatureAttackAbnormalTargets;
    if (chaser->State.InitMoveWithinRangeOfThing(target, 1, kCreatureStateIdle))
        chaser->State.UtilityStateData[18] = uint8_t(1 + stagger % 10);   // ReCalcNavCounter
}

void Chases(benchmark::State& state)
{
    auto scene = std::make_unique<Scene>();
    if (!scene->ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    std::vector<CCreature*>& cs = scene->creatures;
    for (int32_t i = 0; i < kCount; ++i)
        StartChase(cs[size_t(i)], cs[size_t(i ^ 1)], i);
    auto turn = [&] {
        ++scene->manager.GameTurn;
        for (int32_t i = 0; i < kCount; ++i) {
            CCreature* c = cs[size_t(i)];
            if (c->State.CurrentState != 8) {
                StartChase(c, cs[size_t(i ^ 1)], 0);
                continue;
            }
            c->State.spMoveWithinRangeOfThing();
            Pilot& pilot = c->Pilot;
            int32_t vx = 0, vy = 0;
            pilot.GetVelocity(vx, vy);
            pilot.SetPositionAndVelocity(c->Position.x, c->Position.y, vx, vy);
            pilot.SetMoverPermissions(c);
            int32_t x = 0, y = 0;
            pilot.GetPosition(x, y);
            c->MoveTo(CFixedVector{x, y, 0});
        }
    };
    for (int32_t i = 0; i < kWarmUpTurns; ++i) turn();
    std::vector<double> ms;
    const NavigationStats& stats = scene->world.Map.Navigation->GetMap().Stats();
    const uint64_t searchesBefore = stats.RouteSearches;
    for (auto _ : state) {
        for (int32_t i = 0; i < kTimedTurns; ++i) {
            const double t0 = ThreadMs();
            turn();
            ms.push_back(ThreadMs() - t0);
        }
    }
    state.counters["searches"] = double(stats.RouteSearches - searchesBefore);
    Report(state, ms);
}
BENCHMARK(Chases)->Name("Chase/448")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
