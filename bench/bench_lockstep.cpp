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
// The baseline, measured in the same run just before each game, with no
// project code: one datagram every turn period (62.5 ms) on the loopback
// from one thread to another blocked in poll (one hand-over), and the same
// with the receiver waking a third thread through a condition variable
// (two hand-overs, the shape of the game's path), 400 each. Each game
// reports base1_p99_ms, base2_p99_ms and ratio = its p99 / the
// two-hand-over p99, and resends = its p99 in the library's resend
// intervals (200 ms).
//
// Budgets: without loss, ratio at most 1.5 with 2 and 4 machines; at 5%
// loss, p99 within 3 resend intervals (resends at most 3). Absolute figures
// on these virtual machines vary with the host's load; the ratio does not
// depend on it as much, as both halves pay the same wake-ups.
//
// Reading the tail on a virtual machine: the turns above 1 ms that were
// traced waited on no timer of the exchange. Each hand-over is a wake-up
// (the socket wakes the other machine's network thread, a notice wakes a
// turn loop), and on a virtual machine whose idle processors halt, a
// wake-up that must start a halted processor costs about 3 ms now and
// then, in bursts of a few seconds, and stalls the waking thread about as
// long. So figures taken on such a machine vary from run to run with the
// load of its host (a busy host also delays a lone processor's wake-ups).
//
// No well-known library does the same job, so there is no reference half.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// ---- the baseline: bare loopback hand-overs --------------------------------

constexpr int kBaselineSamples = 400;
constexpr auto kBaselinePeriod = std::chrono::microseconds(1000000 / kBenchTurnsPerSecond);

// One datagram a turn period from a sending thread to a receiving thread on
// the loopback; with relay set, the receiver hands each on to a third
// thread through a condition variable, as the library's network thread
// wakes a turn loop. The latencies (ms) from the send to the last thread's
// wake-up; empty when the sockets cannot be made.
std::vector<double> LoopbackHandOvers(bool relay)
{
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (receiver < 0 || sender < 0 || bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (receiver >= 0)
            close(receiver);
        if (sender >= 0)
            close(sender);
        return {};
    }
    std::vector<Clock::time_point> sent(kBaselineSamples), woke(kBaselineSamples);
    std::mutex lock;
    std::condition_variable handed;
    int handedCount = 0;  // under lock
    std::atomic<bool> stop{false};

    std::thread last;
    if (relay) {
        last = std::thread([&] {
            int seen = 0;
            std::unique_lock<std::mutex> guard(lock);
            while (seen < kBaselineSamples && !stop.load()) {
                handed.wait_for(guard, std::chrono::milliseconds(100), [&] { return handedCount > seen; });
                for (; seen < handedCount; ++seen)
                    woke[size_t(seen)] = Clock::now();
            }
        });
    }
    std::thread receiving([&] {
        int got = 0;
        while (got < kBaselineSamples && !stop.load()) {
            pollfd fd{receiver, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0)
                continue;
            int32_t index = -1;
            if (recv(receiver, &index, sizeof index, 0) != sizeof index || index < 0 || index >= kBaselineSamples)
                continue;
            ++got;
            if (!relay) {
                woke[size_t(index)] = Clock::now();
                continue;
            }
            std::lock_guard<std::mutex> guard(lock);
            handedCount = index + 1;
            handed.notify_one();
        }
    });
    auto next = Clock::now();
    for (int32_t i = 0; i < kBaselineSamples; ++i) {
        next += kBaselinePeriod;
        std::this_thread::sleep_until(next);
        sent[size_t(i)] = Clock::now();
        sendto(sender, &i, sizeof i, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Everything sent has had time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.store(true);
    receiving.join();
    if (last.joinable())
        last.join();
    close(receiver);
    close(sender);
    std::vector<double> latencies;
    for (int i = 0; i < kBaselineSamples; ++i)
        if (woke[size_t(i)] >= sent[size_t(i)])
            latencies.push_back(std::chrono::duration<double, std::milli>(woke[size_t(i)] - sent[size_t(i)]).count());
    return latencies;
}

struct Baseline {
    double oneP99 = 0;
    double twoP99 = 0;
};

// Measured beside each game, so that both see the machine's load of the
// moment.
Baseline LoopbackBaseline()
{
    Baseline baseline;
    baseline.oneP99 = Percentile(LoopbackHandOvers(false), 0.99);
    baseline.twoP99 = Percentile(LoopbackHandOvers(true), 0.99);
    return baseline;
}

void BM_LockstepTurnLatency(benchmark::State& state)
{
    const int32_t machines = int32_t(state.range(0));
    const uint32_t loss = uint32_t(state.range(1));
    InitTimer();
    const Baseline baseline = LoopbackBaseline();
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
    const double p99 = Percentile(latencies, 0.99);
    state.counters["base1_p99_ms"] = baseline.oneP99;
    state.counters["base2_p99_ms"] = baseline.twoP99;
    state.counters["ratio"] = baseline.twoP99 > 0 ? p99 / baseline.twoP99 : 0;
    state.counters["resends"] = p99 / double(kZKRPlayMaxResendWaitMs);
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
