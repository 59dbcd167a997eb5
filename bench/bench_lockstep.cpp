// The lockstep exchange between machines: 2 and 4 machines in one process,
// each a network turn source over its own copy of the network library on
// the loopback (LibraryLockstepSession), with a game double that runs a
// turn per packet at 16 turns a second, for 2,000 turns. Measured: from
// the host building a turn's packet to the last machine handing it to its
// game, in ms (p50, p99, max), without loss and with the library losing 5%
// of the data messages. Each machine's turn loop runs on a thread of its
// own and waits in the turn source between calls (WaitForWork): a message
// wakes it at once, and so does the next step that time alone brings (the
// host's next turn, a client's next request for a gap), so the figures are
// the exchange's, not a frame loop's. A datagram reaches the turn loop in
// two hand-overs: the socket wakes the library's network thread, which runs
// the turn source's handler, and the handler wakes the turn loop.
//
// Budgets: p99 under 2 ms without loss; under one turn period (62.5 ms)
// + 40 ms at 5% loss.
//
// Reading the tail on a virtual machine: the turns above 1 ms that were
// traced waited on no timer of the exchange. Each hand-over is a wake-up
// (the socket wakes the other machine's network thread, a notice wakes a
// turn loop), and on a virtual machine whose idle processors halt, a
// wake-up that must start a halted processor costs about 3 ms now and
// then, in bursts of a few seconds, and stalls the waking thread about as
// long. Two threads that pass one datagram on the loopback every 30 ms,
// pinned to two processors, show the same: p99 1 to 6 ms, against under
// 1 ms with both processors kept busy. So figures taken on such a machine
// vary from run to run with the load of its host (a busy host also delays
// a lone processor's wake-ups: on one processor, p99 ranged from under
// 1 ms to about 4 ms).
//
// No well-known library does the same job, so there is no reference half.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "fixtures/LibraryLockstepSession.h"
#include "game/loop/LockstepGame.h"
#include "game/loop/NetworkCommunication.h"
#include "library/gfx/SystemServices.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kBenchTurns = 2000;
constexpr int32_t kBenchTurnsPerSecond = 16;
// A turn loop waits at most this long for work (ms), so that it sees the
// end of the game or the deadline.
constexpr uint32_t kLongestWaitMs = 100;

// The game double: turns, a seed and checksum that follow them, stamps by
// position, and the time each turn was built (host) and ran.
class BenchGame final : public CLockstepGame {
public:
    explicit BenchGame(std::vector<Clock::time_point>* built) : m_built(built) {}
    uint32_t GetGameTurn() override { return Turn; }
    int32_t GetTurnsPerSecond() override { return kBenchTurnsPerSecond; }
    uint32_t GetGameSeed() override { return 5000 + Turn; }
    uint32_t ComputeChecksum() override
    {
        // Called once per packet the host builds: the packet's start.
        if (m_built && Turn + 1 < m_built->size())
            (*m_built)[Turn + 1] = Clock::now();
        return 9000 + Turn;
    }
    int32_t StampCommandSender(PlayerCommand& command, int32_t position) override
    {
        command.Player = uint16_t(100 + position);
        return 1;
    }
    void EndGame(int32_t) override { Ended.store(true); }
    void RemovePlayerFromGame(const PlayerCommand&, int32_t) override {}
    void ShowPlayerLeft(int32_t) override {}

    uint32_t Turn = 1;
    std::atomic<bool> Ended{false};
    std::vector<Clock::time_point> Ran = std::vector<Clock::time_point>(kBenchTurns + 2);

private:
    std::vector<Clock::time_point>* m_built;
};

struct Machine {
    fixtures::LibraryLockstepSession session;
    std::unique_ptr<CNetworkCommunication> source;
    std::unique_ptr<BenchGame> game;
};

// One game of `machines` machines; the latencies of its turns in ms, empty
// when the session could not be set up or the game did not finish.
std::vector<double> RunGame(int32_t machines, uint32_t lossPerMille)
{
    std::vector<Clock::time_point> built(kBenchTurns + 2);
    std::vector<std::unique_ptr<Machine>> m;
    for (int32_t n = 0; n < machines; ++n) {
        m.push_back(std::make_unique<Machine>());
        if (!m.back()->session.Start())
            return {};
    }
    if (!m[0]->session.Host(u"Bench", 8))
        return {};
    const std::vector<uint8_t> desc = m[0]->session.Description();
    for (int32_t n = 1; n < machines; ++n)
        if (!m[size_t(n)]->session.Join(desc, u"Peer"))
            return {};
    const auto joined = Clock::now() + std::chrono::seconds(10);
    int32_t count = 0;
    while ((!m[0]->session.GetPlayerCount(&count) || count < machines) && Clock::now() < joined)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int32_t n = 0; n < machines; ++n) {
        Machine& machine = *m[size_t(n)];
        ZKRPlayDataFaults faults;
        faults.seed = uint64_t(n + 1);
        faults.lossPerMille = lossPerMille;
        machine.session.Play().SetDataFaults(faults);
        machine.game = std::make_unique<BenchGame>(n == 0 ? &built : nullptr);
        machine.source = std::make_unique<CNetworkCommunication>(machine.session);
        machine.source->SetGame(machine.game.get());
        if (!machine.source->Attach())
            return {};
        // Released as a finished rendezvous would release them.
        platform::CriticalSectionLock guard(machine.source->Lock);
        machine.source->State = kNetworkRunning;
    }

    std::vector<std::thread> loops;
    const auto deadline = Clock::now() + std::chrono::seconds(kBenchTurns / kBenchTurnsPerSecond + 60);
    for (int32_t n = 0; n < machines; ++n) {
        loops.emplace_back([&m, n, deadline] {
            Machine& machine = *m[size_t(n)];
            machine.source->StartTurnClock();
            TurnPacket packet;
            while (machine.game->Turn <= kBenchTurns && !machine.game->Ended.load() && Clock::now() < deadline) {
                while (machine.source->GetNextTurnPacket(packet)) {
                    if (packet.GameTurn != machine.game->Turn + 1)
                        return;
                    ++machine.game->Turn;
                    if (machine.game->Turn < machine.game->Ran.size())
                        machine.game->Ran[machine.game->Turn] = Clock::now();
                }
                // A message that came during the calls ends the wait at once.
                machine.source->WaitForWork(kLongestWaitMs);
            }
        });
    }
    for (std::thread& loop : loops)
        loop.join();
    std::vector<double> latencies;
    bool finished = true;
    for (auto& machine : m)
        finished = finished && machine->game->Turn > kBenchTurns;
    if (finished) {
        for (uint32_t turn = 2; turn <= kBenchTurns + 1; ++turn) {
            Clock::time_point last = built[turn];
            for (auto& machine : m)
                last = std::max(last, machine->game->Ran[turn]);
            latencies.push_back(std::chrono::duration<double, std::milli>(last - built[turn]).count());
        }
    }
    for (auto& machine : m)
        machine->source->Detach();
    return latencies;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[at];
}

void BM_LockstepTurnLatency(benchmark::State& state)
{
    const int32_t machines = int32_t(state.range(0));
    const uint32_t loss = uint32_t(state.range(1));
    InitTimer();
    std::vector<double> latencies;
    for (auto _ : state) {
        latencies = RunGame(machines, loss);
        if (latencies.empty()) {
            state.SkipWithError("the game did not run to its end");
            return;
        }
    }
    state.counters["p50_ms"] = Percentile(latencies, 0.50);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
    state.counters["max_ms"] = Percentile(latencies, 1.0);
    state.counters["turns"] = double(latencies.size());
}

} // namespace

// Arguments: machines, loss in parts per thousand.
BENCHMARK(BM_LockstepTurnLatency)
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({2, 50})
    ->Args({4, 50})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
