// The creature rules that run every turn for every creature, and the level
// rise:
//  - Handlers/StatusAndAnimation: CCreature::ProcessStatusTimers and
//    CCreature::UpdateAnimation for 448 creatures of two players on a
//    128 x 128 map, a quarter of them with running timers (speed change,
//    poison, fear, fire, invisibility), the rest standing or in movement
//    mode 2. Budget: under 80 us for all 448.
//  - Handlers/LevelUp: CCreature::LevelUp of a creature at half health,
//    taken back down by LevelDown outside the timing. Budget: under 1 us.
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
#include "game/players/PlayerManager.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/World.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"

namespace {

constexpr int32_t kMapSize = 128;
constexpr uint8_t kType = 2;

class HandlerBenchWorld : public CWorld {
public:
    HandlerBenchWorld()
    {
        m_type.TypeId = kType;
        m_type.MaxHealth = 200;
        m_type.Width = 400;
        m_type.Height = 1000;
        m_type.MovementSpeeds[0] = 1024;
        m_type.MovementSpeeds[2] = 2048;
        m_type.ExperiencePerLevel = 1000;
        m_type.UnhappyThreshold = 30000;
        for (int32_t id : {1, 2, 7, 34, 38, 39, 41}) {
            AnimationRecord& r = m_type.Animations[id];
            r.Kind = id == 1 ? 6 : 1;
            r.Flags = kAnimationPresent;
            r.Handle = uint32_t(100 + id);
            r.SetParameterU16(4, 12);
        }
        const char* base = std::getenv("TMPDIR");
        m_folder = std::string(base && *base ? base : "/tmp") + "/deeps-bench-handlers-" +
                   std::to_string(::getpid()) + "/";
        std::error_code ec;
        std::filesystem::create_directories(m_folder + "Data", ec);
        SetBaseDirectory(m_folder.c_str());
        SetLogDirectory(m_folder.c_str());
        ResetTagHint();
        m_manager.GameTurn = 1;
        m_ok = m_manager.AttachWorld(this) == 1 && Map.Open(this, kMapSize, kMapSize) == 1;
        for (int32_t number = 1; m_ok && number <= 4; ++number) {
            uint16_t tag = 0;
            m_ok = Players.CreatePlayer(number, &tag) == 1;
            m_players[number] = tag;
        }
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        for (int32_t i = 0; m_ok && i < kCreaturePoolSize; ++i) {
            CFixedVector at;
            at.x = (4 + (i * 7) % 120) * 4096 + 2048;
            at.y = (4 + (i * 13) % 120) * 4096 + 2048;
            CCreature* creature = nullptr;
            m_ok = Things.NewCreature(kType, m_players[3 + i % 2], at, &creature) == 1;
            if (m_ok)
                m_creatures.push_back(creature);
        }
    }
    ~HandlerBenchWorld() override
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
    std::vector<CCreature*>& Creatures() { return m_creatures; }

private:
    CreatureTypeData m_type;
    std::string m_folder;
    CGameManager m_manager;
    uint16_t m_players[8] = {};
    std::vector<CCreature*> m_creatures;
    bool m_ok = false;
};

// Keeps a quarter of the creatures under timers that never run out.
void RefreshTimers(std::vector<CCreature*>& creatures)
{
    for (size_t i = 0; i < creatures.size(); ++i) {
        CCreature* c = creatures[i];
        c->Health = 200;
        c->MovementMode = i % 2 ? 2 : 0;
        if (i % 4 != 0)
            continue;
        c->SpeedChangeTimer = 100;
        c->PoisonedTimer = 100;
        c->PoisonedSeverity = 0;
        c->FearedTimer = 100;
        c->FearedSeverity = 0;
        c->OnFireCounter = 100;
        c->InvisibleTimer = 100;
    }
}

void BM_StatusAndAnimation(benchmark::State& state)
{
    HandlerBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    std::vector<CCreature*>& creatures = world.Creatures();
    for (auto _ : state) {
        state.PauseTiming();
        RefreshTimers(creatures);
        state.ResumeTiming();
        for (CCreature* c : creatures) {
            c->ProcessStatusTimers();
            c->UpdateAnimation();
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(creatures.size()));
}

void BM_LevelUp(benchmark::State& state)
{
    HandlerBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    CCreature* c = world.Creatures().front();
    int64_t levels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c->Level = 1;
        c->Health = 100;
        state.ResumeTiming();
        levels += c->LevelUp();
    }
    benchmark::DoNotOptimize(levels);
}

} // namespace

BENCHMARK(BM_StatusAndAnimation)->Name("Handlers/StatusAndAnimation")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelUp)->Name("Handlers/LevelUp")->Unit(benchmark::kNanosecond);
