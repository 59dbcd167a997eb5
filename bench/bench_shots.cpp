// Shots on a 64 x 64 map among 448 enemy creatures:
//  - a turn of 200 shots (missiles, area-kind-2 balls of radius 2, homing
//    shots and lobbed bouncing shots), each shot's whole Process;
//  - one hit test of a flying shot among them (the search and the
//    half-step look-ahead);
//  - area kind 2 with radius 3.
// Budgets: 0.4 ms a turn of 200 shots, 1 us a hit test (median), 15 us an
// area-kind-2 call.
//
// The creatures' type takes no damage, so the measured work stays the same
// however long the run: every search, distance and damage call still runs,
// and ChangeHealth returns at its first test.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/ShotDefinitionWriter.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/things/Shot.h"
#include "game/things/ShotTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"

namespace {

constexpr uint8_t kMissile = 1;
constexpr uint8_t kBall = 2;
constexpr uint8_t kHoming = 3;
constexpr uint8_t kBouncing = 4;
constexpr int32_t kShots = 200;

fixtures::ShotDefinitionSpec ShotSpec(uint8_t id)
{
    fixtures::ShotDefinitionSpec spec;
    spec.typeId = id;
    spec.life = 100;
    spec.speed = 800;
    spec.size = 120;
    spec.hitKind = 2;
    spec.areaKind = 7;
    spec.data1 = 5;
    switch (id) {
    case kBall:
        spec.areaKind = 2;
        spec.data2 = 2;
        break;
    case kHoming:
        spec.processId = 28;
        spec.processEvents = 2;
        break;
    case kBouncing:
        spec.flags = kShotBounces | kShotLobbed;
        spec.mass = 1;
        break;
    default:
        break;
    }
    return spec;
}

// A world in a private folder: a 64 x 64 map, four players, one creature
// type that flies and takes no damage, and the four shot types.
class BenchWorld : public CWorld {
public:
    BenchWorld()
    {
        m_type.TypeId = 2;
        m_type.MaxHealth = 100;
        m_type.Width = 600;
        m_type.Height = 1000;
        m_type.TypeFlags = kCreatureTypeFlies | kCreatureTypeNoDamage;
        const char* base = std::getenv("TMPDIR");
        m_folder = std::string(base && *base ? base : "/tmp") + "/deeps-bench-shots-" + std::to_string(::getpid()) + "/";
        std::error_code ec;
        std::filesystem::create_directories(m_folder + "Data", ec);
        SetBaseDirectory(m_folder.c_str());
        SetLogDirectory(m_folder.c_str());
        ResetTagHint();
        m_manager.GameTurn = 1;
        m_ok = m_manager.AttachWorld(this) == 1 && Map.Open(this, 64, 64) == 1;
        for (int32_t number = 1; m_ok && number <= 4; ++number) {
            uint16_t tag = 0;
            m_ok = Players.CreatePlayer(number, &tag) == 1;
            m_players[number] = tag;
        }
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        GetGlobalVariables()->Gravity = 4;
        m_ok = m_ok && ShotTypes.Allocate(4) == 1;
        for (uint8_t id : {kMissile, kBall, kHoming, kBouncing})
            CWorld::OnShotDefinition(fixtures::ShotCallbackRecord(ShotSpec(id)).data(), this);
        // 448 enemies spread over the map, one every 1.5 tiles or so.
        for (int32_t i = 0; m_ok && i < kCreaturePoolSize; ++i) {
            const CFixedVector at{(4 + i % 28 * 2) * 4096 + 2048, (4 + i / 28 * 3) * 4096 + 1024, 1000};
            CCreature* creature = nullptr;
            Things.NewCreature(2, m_players[4], at, &creature);
            m_creatures.push_back(creature);
        }
        m_ok = m_ok && m_creatures.back() != nullptr;
    }
    ~BenchWorld() override
    {
        if (m_manager.World)
            m_manager.DetachWorld();
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return id == 2 ? &m_type : nullptr; }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == 2 ? &m_type : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == 2 ? 1 : 0; }

    bool Ok() const { return m_ok; }
    uint16_t PlayerTag(int32_t number) const { return m_players[number]; }
    const std::vector<CCreature*>& Creatures() const { return m_creatures; }

    // A shot of the local player cast by the last creature (so that its
    // searches run and never find the caster).
    CShot* MakeShot(uint8_t type, const CFixedVector& at)
    {
        CShot* shot = nullptr;
        if (!Things.CreateShot(type, m_players[3], at, 0, &shot, 0))
            return nullptr;
        shot->CastByThingId = m_creatures.back()->TagId;
        return shot;
    }

private:
    CreatureTypeData m_type;
    std::string m_folder;
    CGameManager m_manager;
    uint16_t m_players[8] = {};
    std::vector<CCreature*> m_creatures;
    bool m_ok = false;
};

void BM_ShotTurn(benchmark::State& state)
{
    BenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    const uint8_t types[] = {kMissile, kBall, kHoming, kBouncing};
    std::vector<CShot*> shots;
    for (int32_t i = 0; i < kShots; ++i) {
        const CFixedVector at{(6 + i % 25 * 2) * 4096 + 1024, (6 + i / 25 * 6) * 4096 + 3000, 1500};
        CShot* shot = world.MakeShot(types[i % 4], at);
        if (!shot) {
            state.SkipWithError("shot");
            return;
        }
        shot->TargetThing = world.Creatures()[size_t(i * 2)]->TagId;
        shots.push_back(shot);
    }
    int32_t turn = 0;
    for (auto _ : state) {
        // Each shot gets a push of up to a quarter tile that turns with the
        // turn, so that the shots cross tiles and circle their starts (the
        // homing ones steer on top of it).
        for (size_t i = 0; i < shots.size(); ++i) {
            const int32_t phase = (turn + int32_t(i)) % 8;
            const int32_t quarter = (phase + 2) % 8;
            shots[i]->TransitiveVelocity = CFixedVector{(2 * phase - 7) * 2500, (2 * quarter - 7) * 2500, 0};
            benchmark::DoNotOptimize(shots[i]->Process());
        }
        ++turn;
    }
    state.counters["shots"] = double(world.Things.GetCount(kThingShot));
}

void BM_TestHit(benchmark::State& state)
{
    BenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    // Between two creatures: the search at the shot finds nothing, the
    // look-ahead finds the next one.
    CShot* shot = world.MakeShot(kMissile, CFixedVector{20 * 4096 + 2048 - 2500, 13 * 4096 + 1024, 1000});
    if (!shot) {
        state.SkipWithError("shot");
        return;
    }
    for (auto _ : state) {
        shot->ForceVelocity = CFixedVector{16 * 5000, 0, 0};
        shot->TestHit();
        benchmark::DoNotOptimize(shot->ForceVelocity);
    }
}

void BM_AreaKind2Radius3(benchmark::State& state)
{
    BenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    CShot* shot = world.MakeShot(kBall, CFixedVector{32 * 4096, 30 * 4096, 1000});
    if (!shot) {
        state.SkipWithError("shot");
        return;
    }
    shot->Data2 = 3;
    for (auto _ : state)
        shot->ApplyAreaDamage();
}

} // namespace

BENCHMARK(BM_ShotTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TestHit)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_AreaKind2Radius3)->Unit(benchmark::kMicrosecond);
