// The world core's hot paths: taking and giving back a tag id (every thing,
// room and player creation and destruction) with the tag table nearly empty
// and nearly full, and the synchronisation checksum that every turn packet
// carries, over a 256 x 256 map with 2000 When and 2000 Action nodes, then
// with the tag table full of things as well. There is no reference library
// for either; the budgets are 50 ns and 5 us a tag pair and 1 ms a checksum.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/loop/GameManager.h"
#include "game/things/ActionPoint.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"

namespace {

class BenchTag : public CTag {};

// Holds `held` ids spread evenly over the range, so that the free ids are
// spread too and a search from the hint walks the distance between them.
std::vector<std::unique_ptr<BenchTag>> FillTable(int32_t held)
{
    ResetTagHint();
    std::vector<std::unique_ptr<BenchTag>> all;
    all.reserve(kTagIdCount);
    for (int32_t i = 0; i < kTagIdCount; ++i)
        all.push_back(std::make_unique<BenchTag>());
    const int32_t freeCount = kTagIdCount - held;
    std::vector<std::unique_ptr<BenchTag>> kept;
    for (int32_t i = 0; i < kTagIdCount; ++i) {
        bool release = freeCount > 0 && (int64_t(i) * freeCount) % kTagIdCount < freeCount;
        if (!release)
            kept.push_back(std::move(all[size_t(i)]));
    }
    return kept;  // the others are destroyed here, giving their ids back
}

void BM_TagTakeAndGiveBack(benchmark::State& state)
{
    const double fullness = double(state.range(0)) / 1000.0;
    auto held = FillTable(int32_t(kTagIdCount * fullness));
    for (auto _ : state) {
        BenchTag tag;
        benchmark::DoNotOptimize(tag.TagId);
    }
    state.counters["held"] = double(held.size());
    held.clear();
    ResetTagHint();
}

// A world in a private install folder, attached to a game manager.
class BenchWorld {
public:
    BenchWorld()
    {
        char pattern[] = "/tmp/deeps-bench-XXXXXX";
        if (mkdtemp(pattern))
            m_folder = std::string(pattern) + "/";
        std::error_code ec;
        std::filesystem::create_directories(m_folder + "Data", ec);
        SetBaseDirectory(m_folder.c_str());
        SetLogDirectory(m_folder.c_str());
        ResetTagHint();
        m_world = std::make_unique<CWorld>();
        m_ok = m_manager.AttachWorld(m_world.get()) == 1 && m_world->Map.Open(m_world.get(), 256, 256) == 1;
        if (!m_ok)
            return;
        for (uint32_t i = 0; i < 256u * 256u; ++i) {
            MapElement& e = m_world->Map.MapElements[i];
            e.TerrainType = uint8_t(i % 40);
            e.Health = uint16_t(i % 32000);
            e.OwnerWord = uint16_t(i % 7);
        }
        m_world->TriggerWhens = new TriggerWhen[2000]();
        m_world->TriggerActions = new TriggerAction[2000]();
        m_world->NumberOfTriggerWhens = m_world->NumberOfUsedTriggerWhens = 2000;
        m_world->NumberOfTriggerActions = m_world->NumberOfUsedTriggerActions = 2000;
        for (int i = 0; i < 2000; ++i) {
            m_world->TriggerWhens[i].Id = int16_t(i + 1);
            m_world->TriggerWhens[i].Data1 = i;
            m_world->TriggerActions[i].Id = int16_t(-(i + 1));
            m_world->TriggerActions[i].Data2 = i;
        }
    }
    ~BenchWorld()
    {
        if (m_manager.World)
            m_manager.DetachWorld();
        m_world.reset();
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ec);
    }
    bool Ok() const { return m_ok; }
    CWorld& World() { return *m_world; }

private:
    std::string m_folder;
    CGameManager m_manager;
    std::unique_ptr<CWorld> m_world;
    bool m_ok = false;
};

void BM_ComputeChecksum(benchmark::State& state)
{
    BenchWorld bench;
    if (!bench.Ok()) {
        state.SkipWithError("world");
        return;
    }
    if (state.range(0)) {
        // Fill every free tag with a thing.
        CActionPoint* point = nullptr;
        while (ThingTagFreeCount > 0 && bench.World().Things.CreateActionPoint(1, 0, 0, 1, 1, &point)) {
        }
    }
    state.counters["things"] = bench.World().Things.GetCount(kThingActionPoint);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.World().ComputeChecksum());
}

} // namespace

BENCHMARK(BM_TagTakeAndGiveBack)->Name("TagTakeAndGiveBack/10%")->Arg(100);
BENCHMARK(BM_TagTakeAndGiveBack)->Name("TagTakeAndGiveBack/99.9%")->Arg(999);
BENCHMARK(BM_ComputeChecksum)->Name("ComputeChecksum/map256+4000nodes")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeChecksum)->Name("ComputeChecksum/map256+4000nodes+things")->Arg(1)->Unit(benchmark::kMicrosecond);
