// The creature record's hot paths:
//  - SetState over 1M random requests (the permission rule, group handlers
//    and the change), each request from whatever state the last left;
//  - CState::Process of 448 creatures in a turn;
//  - CreatureTypeData::Build of 64 creature definitions;
//  - saving and loading the records of 448 creatures.
// Budgets: under 30 ns a SetState, 25 us a Process turn, 2 ms 64 builds,
// 3 ms a save and 3 ms a load of 448.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/CreatureDefinitionWriter.h"
#include "fixtures/ThingBlockWriter.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"

namespace {

// Times the hot paths of the creature record on a small real world. BenchWorld opens a map, makes
// four players and fills the creature pool, answering type lookups itself, so no creature
// definitions have to be loaded for it. Each benchmark but BM_BuildTypes makes its own BenchWorld,
// skips if Ok() is false, and then drives the pointers in Creatures() while that world is in
// scope. BM_BuildTypes has no world and installs global variables of its own instead.
class BenchWorld : public CWorld {
public:
    BenchWorld()
    {
        // The same id, 2, stands in the three lookups and in the NewCreature call below; change
        // them together, or the lookups return null for the creatures' type.
        m_type.TypeId = 2;
        m_type.MaxHealth = 100;
        m_type.Width = 600;
        m_type.Height = 1000;
        m_type.UnhappyThreshold = 100;
        // An unset or empty TMPDIR falls back to /tmp. The process id keeps two runs at once out
        // of each other's folder, which the destructor deletes whole.
        const char* base = std::getenv("TMPDIR");
        m_folder = std::string(base && *base ? base : "/tmp") + "/deeps-bench-creatures-" +
                   std::to_string(::getpid()) + "/";
        std::error_code ec;
        std::filesystem::create_directories(m_folder + "Data", ec);
        SetBaseDirectory(m_folder.c_str());
        SetLogDirectory(m_folder.c_str());
        ResetTagHint();
        m_manager.GameTurn = 1;
        // The && chain and the m_ok tests in both loops stop the setup at the first failure, so
        // Ok() is true only if every step returned 1.
        m_ok = m_manager.AttachWorld(this) == 1 && Map.Open(this, 64, 64) == 1;
        for (int32_t number = 1; m_ok && number <= 4; ++number) {
            uint16_t tag = 0;
            m_ok = Players.CreatePlayer(number, &tag) == 1;
            m_players[number] = tag;
        }
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        for (int32_t i = 0; m_ok && i < kCreaturePoolSize; ++i) {
            CFixedVector at;
            // Creatures stand on tile centres in rows of 56, within columns 4 to 59 of the 64.
            // Creature 57 gets column 5 and row 5, so x = y = 5 * 4096 + 2048 = 22528.
            at.x = (4 + i % 56) * 4096 + 2048;
            at.y = (4 + i / 56 % 56) * 4096 + 2048;
            CCreature* creature = nullptr;
            m_ok = Things.NewCreature(2, m_players[3 + i % 2], at, &creature) == 1;
            if (m_ok)
                m_creatures.push_back(creature);
        }
    }
    // The manager is detached here, while the whole world still exists, and the logs are closed
    // before the folder they were directed to is removed.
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
    std::vector<CCreature*>& Creatures() { return m_creatures; }

private:
    CreatureTypeData m_type;
    std::string m_folder;
    CGameManager m_manager;
    uint16_t m_players[8] = {};
    std::vector<CCreature*> m_creatures;
    bool m_ok = false;
};

void BM_SetState(benchmark::State& state)
{
    BenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    constexpr int32_t kRequests = 1 << 20;
    std::vector<int32_t> requests(kRequests);
    uint32_t seed = 99;
    for (int32_t& r : requests) {
        // The low bits of such a generator repeat after short periods, so the lowest 8 are
        // dropped. The fixed seed gives the same requests in every run, and they are drawn before
        // the timing starts.
        seed = seed * 1664525u + 1013904223u;
        r = int32_t((seed >> 8) % kCreatureStateCount);
    }
    // One creature takes all the requests and is not reset between iterations, so a later
    // iteration starts from the state the one before ended in.
    CCreature* creature = world.Creatures().front();
    int64_t changed = 0;
    for (auto _ : state) {
        for (int32_t r : requests)
            changed += creature->State.SetState(r);
    }
    benchmark::DoNotOptimize(changed);
    state.SetItemsProcessed(state.iterations() * kRequests);
    state.counters["changed"] = double(changed) / double(state.iterations());
}

void BM_ProcessTurn(benchmark::State& state)
{
    BenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    // Mixed states: idle, stay-while-instance, do-nothing and giving-up
    // job rows, so handlers and fall-backs both run.
    const int32_t states[] = {1, 50, 252, 30};
    for (auto _ : state) {
        // Process may change the state, so the mix is restored before each pass with the timer
        // stopped. Owners alternate too: player 3's creatures get states 1 and 252, player 4's get
        // 50 and 30.
        state.PauseTiming();
        int32_t i = 0;
        for (CCreature* c : world.Creatures())
            c->State.CurrentState = states[i++ % 4];
        state.ResumeTiming();
        for (CCreature* c : world.Creatures())
            benchmark::DoNotOptimize(c->State.Process());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.Creatures().size()));
}

void BM_BuildTypes(benchmark::State& state)
{
    std::vector<std::vector<uint8_t>> definitions;
    for (int32_t i = 0; i < 64; ++i) {
        fixtures::CreatureDefinitionSpec spec;
        spec.baseId = uint8_t(i + 1);
        spec.values = {{60, 4096 + i}, {61, 8192}, {70, 100 + i}, {87, 12}, {97, 40}, {106, 4096}};
        // Ids 1, 4, 7 and so on up to 52 give each definition 18 animations.
        for (int32_t id = 1; id <= 52; id += 3)
            spec.animations[id] = {"Anim" + std::to_string(id), 6, 0x18, 12};
        definitions.push_back(fixtures::CreatureCallbackBytes(fixtures::CreatureDefinitionBytes(spec)));
    }
    // The global pointer refers to this local object, so it is set back to null before the
    // function returns.
    GlobalVariables globals;
    globals.Reset();
    globals.SetValue(kVariableGameTicksPerSecond, 4);
    SetGlobalVariables(&globals);
    CEngineInterface engine;   // finds nothing: the builder's own work is timed
    std::vector<CreatureTypeData> types(64);
    for (auto _ : state) {
        for (size_t i = 0; i < definitions.size(); ++i)
            types[i].Build(definitions[i].data(), nullptr, &engine);
        benchmark::DoNotOptimize(types.data());
    }
    SetGlobalVariables(nullptr);
}

void BM_SaveCreatures(benchmark::State& state)
{
    BenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    for (auto _ : state) {
        fixtures::MemoryFile file;
        for (CCreature* c : world.Creatures())
            c->Save(&file);
        benchmark::DoNotOptimize(file.Bytes().data());
    }
}

void BM_LoadCreatures(benchmark::State& state)
{
    BenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    std::vector<std::vector<uint8_t>> records;
    for (CCreature* c : world.Creatures()) {
        fixtures::MemoryFile file;
        c->Save(&file);
        // Load is given the record without its header, so the first kCreatureHeaderSize bytes that
        // Save wrote are cut off here, outside the timed loop.
        records.emplace_back(file.Bytes().begin() + kCreatureHeaderSize, file.Bytes().end());
    }
    int64_t loaded = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < records.size(); ++i) {
            // A new file for each load starts at the beginning of the record. Each record goes
            // back into the creature it was saved from.
            fixtures::MemoryFile file(records[i]);
            loaded += world.Creatures()[i]->Load(&file);
        }
    }
    benchmark::DoNotOptimize(loaded);
}

} // namespace

// One iteration is 1,048,576 requests, so 30 ns a request shows here as about 31 ms.
BENCHMARK(BM_SetState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildTypes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveCreatures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadCreatures)->Unit(benchmark::kMicrosecond);
