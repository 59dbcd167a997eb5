// The hand and sight of creatures at full pool, on a 128 x 128 map of open
// floor with 448 creatures (the first half of the local player, the second
// half of an enemy):
//  - HandSight/RevealMapAround: RevealMapAround for 448 creatures of the
//    local player that have just changed tile, in one turn (the tiles are
//    hidden again between iterations, outside the timing). Budget: under
//    0.5 ms.
//  - HandSight/CheckSneakDetection: one sneak test on an enemy tile against
//    224 watchers of the tile's owner and 224 of the sneaking player (448
//    creatures walked). Budget: under 40 us.
//  - HandSight/GetInfoText: a creature's information text. Without a
//    language folder loaded the text table is absent and the call forms
//    the personal name and gives an empty text; the formatting of the rows
//    themselves is timed by the text benchmarks. Budget: under 5 us.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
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
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/FilePath.h"
#include "library/ErrorReport.h"
#include "library/LogFile.h"

namespace {

constexpr int32_t kMapSize = 128;
constexpr uint8_t kType = 2;

class SightBenchWorld : public CWorld {
public:
    SightBenchWorld()
    {
        m_type.TypeId = kType;
        m_type.MaxHealth = 200;
        m_type.Width = 400;
        m_type.Height = 1000;
        m_type.MovementSpeeds[0] = 1024;   // a quarter tile a turn
        m_type.TurnRate = 1024;            // half a turn a turn
        m_type.UnhappyThreshold = 30000;
        m_type.HungerValue = 1;
        m_type.Property82 = 40;
        m_type.SleepTurns = 40;
        m_type.TimeValueA = 80;
        m_type.JoblessAnger = 1;
        m_type.SightDistance = 5;
        for (int32_t i = 0; i < 3; ++i) {
            m_type.JobPreferences[i].Weight = 33;
            m_type.JobPreferences[i].JobId = uint8_t(3 + i);
        }
        m_type.JobPreferenceCount = 3;
        const char* base = std::getenv("TMPDIR");
        m_folder = std::string(base && *base ? base : "/tmp") + "/deeps-bench-hand-sight-" +
                   std::to_string(::getpid()) + "/";
        std::error_code ec;
        std::filesystem::create_directories(m_folder + "Data", ec);
        SetBaseDirectory(m_folder.c_str());
        SetLogDirectory(m_folder.c_str());
        ResetTagHint();
        m_manager.GameTurn = 1;
        m_ok = m_manager.AttachWorld(this) == 1 && Map.Open(this, kMapSize, kMapSize) == 1 && Map.Navigation;
        if (m_ok) {
            for (int32_t y = 0; y < kMapSize; ++y)
                for (int32_t x = 0; x < kMapSize; ++x) {
                    const bool edge = x == 0 || y == 0 || x == kMapSize - 1 || y == kMapSize - 1;
                    Map.Navigation->SetTileShape(x, y, edge ? kShapeSolid : kShapeFloor);
                }
            Map.Navigation->RetriangulateWholeMap();
        }
        for (int32_t number = 1; m_ok && number <= 4; ++number) {
            uint16_t tag = 0;
            m_ok = Players.CreatePlayer(number, &tag) == 1;
            m_players[number] = tag;
        }
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        GetGlobalVariables()->SetValue(88, 30);
        for (int32_t i = 0; m_ok && i < kCreaturePoolSize; ++i) {
            CFixedVector at;
            at.x = (4 + (i * 7) % 120) * 4096 + 2048;
            at.y = (4 + (i * 13) % 120) * 4096 + 2048;
            CCreature* creature = nullptr;
            m_ok = Things.NewCreature(kType, m_players[i < kCreaturePoolSize / 2 ? 3 : 4], at, &creature) == 1;
            if (m_ok)
                m_creatures.push_back(creature);
        }
    }
    ~SightBenchWorld() override
    {
        if (m_manager.World)
            m_manager.DetachWorld();
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return id == kType ? &m_type : nullptr; }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == kType ? &m_type : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == kType ? 1 : 0; }

    bool Ok() const { return m_ok; }
    uint16_t PlayerTag(int32_t number) const { return m_players[number]; }
    std::vector<CCreature*>& Creatures() { return m_creatures; }
    CGameManager& Manager() { return m_manager; }

private:
    CreatureTypeData m_type;
    std::string m_folder;
    CGameManager m_manager;
    uint16_t m_players[8] = {};
    std::vector<CCreature*> m_creatures;
    bool m_ok = false;
};

void HideAll(SightBenchWorld& world)
{
    for (int32_t y = 0; y < kMapSize; ++y)
        for (int32_t x = 0; x < kMapSize; ++x)
            world.Map.GetMapElement(uint32_t(x), uint32_t(y))->ClearRevealed();
}

void BM_RevealMapAround(benchmark::State& state)
{
    SightBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    world.LocalPlayerId = world.PlayerTag(3);
    for (CCreature* c : world.Creatures()) {
        c->PlayerId = world.PlayerTag(3);
        c->TypeData->RevealRadius = 3 * 4096;
    }
    for (auto _ : state) {
        state.PauseTiming();
        HideAll(world);
        state.ResumeTiming();
        for (CCreature* c : world.Creatures())
            c->RevealMapAround();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.Creatures().size()));
}

void BM_CheckSneakDetection(benchmark::State& state)
{
    SightBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    const uint16_t enemy = world.PlayerTag(4);
    // The sneaker stands in a corner far from every watcher, so that the
    // whole list is walked.
    CCreature* sneaker = world.Creatures().front();
    sneaker->MoveTo(CFixedVector{2 * 4096 + 2048, 2 * 4096 + 2048, 0});
    world.Map.GetMapElement(2, 2)->SetOwner(enemy);
    for (CCreature* c : world.Creatures())
        if (c != sneaker && c->Position.x < 12 * 4096 && c->Position.y < 12 * 4096)
            c->MoveTo(CFixedVector{100 * 4096, 100 * 4096, 0});
    int64_t sneaking = 0;
    for (auto _ : state) {
        sneaker->SneakingAs = 0;
        sneaker->CheckSneakDetection(2, 2);
        sneaking += sneaker->SneakingAs != 0;
    }
    benchmark::DoNotOptimize(sneaking);
    state.counters["unseen"] = double(sneaking) / double(state.iterations());
}

void BM_GetInfoText(benchmark::State& state)
{
    SightBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    world.LocalPlayerId = world.PlayerTag(3);
    char16_t buffer[kThingTextLength];
    CCreature* creature = world.Creatures().front();
    for (auto _ : state) {
        creature->GetInfoText(buffer);
        benchmark::DoNotOptimize(buffer[0]);
    }
}

} // namespace

BENCHMARK(BM_RevealMapAround)->Name("HandSight/RevealMapAround")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckSneakDetection)->Name("HandSight/CheckSneakDetection")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetInfoText)->Name("HandSight/GetInfoText")->Unit(benchmark::kNanosecond);
