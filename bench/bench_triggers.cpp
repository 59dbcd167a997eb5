// Level script timings: one walk of the world's tree over 100, 1,000 and
// 16,000 nodes, as a long chain (When nodes that hold, each with one
// Action child that adds to a flag) and as a nested tree (each When node
// the child of the one before, one Action at the bottom); the event form
// on a player's 1,000-node top chain, one node of which matches; and
// switching a 16,000-node subtree on.
//
// Items are visited nodes, so items per second compare the cost per node
// across sizes. Goals: the cost per node at 16,000 nodes within 2 times that
// at 100, and a 1,000-node walk under 50 us. No library walks trees of this
// kind, so there is no reference pair.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"

namespace {

constexpr uint8_t kAlways = 43;
constexpr uint8_t kKeyEvent = 53;
constexpr uint8_t kChangeFlag = 7;
constexpr uint8_t kEveryTime = 255;
// Action 7 on flag 0: add the operand v (bits 1 and 4 of byte 1).
constexpr int32_t kAddOneToFlag0 = 0x1200;

struct Node {
    int16_t id, next, child;
    uint8_t type;
    int32_t data1;
    uint8_t repeat;
};

// A world with players 1 to 4 in a private folder, attached to a game
// manager, its node tables built from node records as the level reader
// builds them.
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
        m_ok = m_manager.AttachWorld(m_world.get()) == 1;
        for (int32_t number = 1; m_ok && number <= 4; ++number)
            m_ok = m_world->Players.CreatePlayer(number, &m_players[number]) != 0;
        m_manager.GameTurn = 100;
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
    bool Build(const std::vector<Node>& whens, const std::vector<Node>& actions)
    {
        if (!m_ok || !m_world->AllocateTriggerTables(int32_t(whens.size()), int32_t(actions.size())))
            return false;
        for (const Node& n : whens)
            m_world->TriggerWhens[m_world->NumberOfUsedTriggerWhens++].InitFromRecord(
                fixtures::TriggerNodeBytes(n.data1, 0, n.id, n.next, n.child, n.type, n.repeat).data());
        for (const Node& n : actions)
            m_world->TriggerActions[m_world->NumberOfUsedTriggerActions++].InitFromRecord(
                fixtures::TriggerNodeBytes(n.data1, 1, n.id, n.next, n.child, n.type, 0).data());
        return true;
    }
    CWorld& World() { return *m_world; }
    CPlayer& Player(int32_t number) { return *m_world->GetPlayer(m_players[number]); }

private:
    std::string m_folder;
    CGameManager m_manager;
    std::unique_ptr<CWorld> m_world;
    uint16_t m_players[5] = {};
    bool m_ok = false;
};

// nodes / 2 When nodes on one Next chain, each with one Action child.
void Chain(int32_t nodes, std::vector<Node>& whens, std::vector<Node>& actions)
{
    const int32_t count = nodes / 2;
    for (int32_t i = 1; i <= count; ++i) {
        whens.push_back({int16_t(i), int16_t(i < count ? i + 1 : 0), int16_t(-i), kAlways, 0, kEveryTime});
        actions.push_back({int16_t(-i), 0, 0, kChangeFlag, kAddOneToFlag0, 0});
    }
}

// nodes - 1 When nodes, each the child of the one before, and one Action
// child of the deepest.
void Nested(int32_t nodes, std::vector<Node>& whens, std::vector<Node>& actions)
{
    const int32_t count = nodes - 1;
    for (int32_t i = 1; i <= count; ++i)
        whens.push_back({int16_t(i), 0, int16_t(i < count ? i + 1 : -1), kAlways, 0, kEveryTime});
    actions.push_back({-1, 0, 0, kChangeFlag, kAddOneToFlag0, 0});
}

void BM_WorldWalk(benchmark::State& state, bool nested)
{
    const int32_t nodes = int32_t(state.range(0));
    BenchWorld bench;
    std::vector<Node> whens;
    std::vector<Node> actions;
    if (nested)
        Nested(nodes, whens, actions);
    else
        Chain(nodes, whens, actions);
    if (!bench.Build(whens, actions)) {
        state.SkipWithError("the node tables could not be built");
        return;
    }
    CWorld& world = bench.World();
    for (auto _ : state) {
        world.ProcessTriggers(1, kEveryTime);
        benchmark::DoNotOptimize(world.TriggerFlag[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nodes);
}

// Player 3's top chain of 1,000 event nodes, the 500th matching the keys;
// its child is an Action that adds to a flag.
void BM_FireEventTriggers(benchmark::State& state)
{
    constexpr int32_t kChain = 1000;
    BenchWorld bench;
    std::vector<Node> whens;
    for (int32_t i = 1; i <= kChain; ++i) {
        const int32_t keys = i == kChain / 2 ? 0x0201 : 0x0403;
        whens.push_back({int16_t(i), int16_t(i < kChain ? i + 1 : 0), int16_t(i == kChain / 2 ? -1 : 0), kKeyEvent,
                         keys, kEveryTime});
    }
    if (!bench.Build(whens, {{-1, 0, 0, kChangeFlag, kAddOneToFlag0, 0}})) {
        state.SkipWithError("the node tables could not be built");
        return;
    }
    CPlayer& player = bench.Player(3);
    player.SetTriggerRoot(1);
    for (auto _ : state) {
        player.FireEventTriggers(kKeyEvent, 1, 2);
        benchmark::DoNotOptimize(bench.World().TriggerFlag[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kChain);
}

// A root When node whose child chain holds 15,999 When nodes.
void BM_SetTriggersEnabled(benchmark::State& state)
{
    constexpr int32_t kNodes = 16000;
    BenchWorld bench;
    std::vector<Node> whens;
    whens.push_back({1, 0, 2, kAlways, 0, 0});
    for (int32_t i = 2; i <= kNodes; ++i)
        whens.push_back({int16_t(i), int16_t(i < kNodes ? i + 1 : 0), 0, kAlways, 0, 0});
    if (!bench.Build(whens, {})) {
        state.SkipWithError("the node tables could not be built");
        return;
    }
    CWorld& world = bench.World();
    int32_t enable = 0;
    for (auto _ : state) {
        enable ^= 1;
        world.SetTriggersEnabled(1, enable);
        benchmark::DoNotOptimize(world.TriggerWhens[kNodes - 1].Flags);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

} // namespace

BENCHMARK_CAPTURE(BM_WorldWalk, chain, false)
    ->Name("TriggerWalk/Chain")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(16000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WorldWalk, nested, true)
    ->Name("TriggerWalk/Nested")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(16000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FireEventTriggers)->Name("FireEventTriggers/TopChain1000")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetTriggersEnabled)->Name("SetTriggersEnabled/Subtree16000")->Unit(benchmark::kMicrosecond);
