// One lockstep turn's exchange on the loopback: every joiner sends 19 bytes
// to the host, and once the host holds them all it sends 319 bytes to all.
// An iteration is one turn, from the joiners' sends to the last joiner
// holding the host's message; the counters give its median and 99th
// percentile in microseconds.
//
// ours: the network stand-in (ENet through the host, callbacks on the
// network threads). reference: plain UDP sockets, the host a thread that
// relays with sendto as soon as a turn is complete, the joiners read by the
// benchmark's thread. The reference carries no reliability of its own
// beyond what the recovery case adds: there a joiner that has no answer
// after a 16 ms frame asks again (sends its message once more), and the
// host answers a repeated message of a finished turn with the turn again.
//
// TurnRecovery runs both through a relay that loses 5% of the datagrams
// each way (the relay of the network tests).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/ZKRPlay.h"
// The relay is test code; the benchmark compiles its own copy.
#include "net/UdpRelay.cpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kJoinerBytes = 19;
constexpr size_t kHostBytes = 319;
constexpr int kWaitMs = 5000;

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

void Report(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// ---- ours -------------------------------------------------------------

struct Machine {
    ZKRPlay play;
    uint32_t number = 0;
    int joiners = 0;            // on the host: how many joiners a turn waits for
    uint32_t turnCount = 0;     // on the host: messages of the current turn
    uint32_t currentTurn = 0;
    std::mutex lock;
    std::condition_variable changed;
    uint32_t lastTurn = 0;      // on a joiner: the last turn held

    static void OnEvent(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context)
    {
        Machine* m = static_cast<Machine*>(context);
        if (event != ZKRPLAY_EVENT_DATA) return;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(a2);
        const uint32_t turn = Get32(b);
        if (m->number == 0) {
            if (a3 != kJoinerBytes || a1 == 0) return;
            if (turn != m->currentTurn) m->currentTurn = turn, m->turnCount = 0;
            if (++m->turnCount == uint32_t(m->joiners)) {
                uint8_t reply[kHostBytes] = {};
                Put32(reply, turn);
                m->play.SendData(ZKRPLAY_TO_ALL, reply, kHostBytes, 0, nullptr);
            }
        } else if (a3 == kHostBytes) {
            std::lock_guard<std::mutex> guard(m->lock);
            m->lastTurn = std::max(m->lastTurn, turn);
            m->changed.notify_all();
        }
    }

    bool SetUp(uint16_t port)
    {
        if (!play.StartupNetwork(&Machine::OnEvent)) return false;
        const std::u16string address = u"127.0.0.1";
        MpaidINetRecord inet{address.c_str(), uint32_t(address.size()), port};
        NetworkAddressElement element{MPAID_INet, 10, &inet};
        uint32_t size = 0;
        play.CreateNetworkAddress(&element, 1, nullptr, &size);
        std::vector<uint8_t> buffer(size);
        play.CreateNetworkAddress(&element, 1, buffer.data(), &size);
        static const ZKRGuid application = {{'b', 'e', 'n', 'c', 'h'}};
        return play.SetupConnection(buffer.data(), &application, this) != 0;
    }

    bool WaitTurn(uint32_t turn)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return lastTurn >= turn; });
    }
};

std::vector<uint8_t> CreateRecord(uint32_t maxPlayers)
{
    std::vector<uint8_t> r(kSessionCreateRecordSize, 0);
    r[0] = 48;
    r[4] = 1;
    r[16] = r[20] = uint8_t(maxPlayers);
    return r;
}

void RunOurs(benchmark::State& state, int machines, uint32_t lossPerMille)
{
    Machine host;
    host.joiners = machines - 1;
    if (!host.SetUp(0)) return state.SkipWithError("no network");
    const std::vector<uint8_t> create = CreateRecord(8);
    if (host.play.CreateSession(&host.number, u"B", u"H", create.data(), 4) != ZKRPLAY_OK)
        return state.SkipWithError("no session");
    nettest::RelayFaults faults;
    faults.seed = 5;
    faults.lossPerMille = lossPerMille;
    std::unique_ptr<nettest::UdpRelay> relay;
    uint16_t port = host.play.HostPort();
    if (lossPerMille) {
        relay = std::make_unique<nettest::UdpRelay>(port, faults, 600000);
        port = relay->Port();
    }
    std::vector<uint8_t> desc(kSessionDescSize);
    uint32_t size = kSessionDescSize;
    host.play.GetSessionDesc(desc.data(), &size);
    desc[SessionDescOffset::HostAddress] = 127;
    desc[SessionDescOffset::HostAddress + 3] = 1;
    desc[SessionDescOffset::HostPort] = uint8_t(port);
    desc[SessionDescOffset::HostPort + 1] = uint8_t(port >> 8);
    std::vector<std::unique_ptr<Machine>> joiners;
    const std::vector<uint8_t> join = CreateRecord(0);
    for (int i = 1; i < machines; ++i) {
        joiners.push_back(std::make_unique<Machine>());
        Machine& j = *joiners.back();
        if (!j.SetUp(port)) return state.SkipWithError("no network");
        uint32_t result = ZKRPLAY_CONNECTING;
        for (int tries = 0; tries < 2000 && result == ZKRPLAY_CONNECTING; ++tries)
            result = j.play.JoinSession(desc.data(), &j.number, u"J", join.data());
        if (result != ZKRPLAY_OK) return state.SkipWithError("no join");
    }
    std::vector<double> micros;
    uint32_t turn = 0;
    // Warm-up turns let ENet measure the round trip.
    for (auto _ : state) {
        ++turn;
        const auto start = Clock::now();
        uint8_t message[kJoinerBytes] = {};
        Put32(message, turn);
        for (auto& j : joiners) j->play.SendData(ZKRPLAY_TO_HOST, message, kJoinerBytes, 0, nullptr);
        for (auto& j : joiners)
            if (!j->WaitTurn(turn)) return state.SkipWithError("a turn did not arrive");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (turn > 20) micros.push_back(seconds * 1e6);
    }
    Report(state, micros);
    for (auto& j : joiners) j->play.ShutdownNetwork();
    host.play.ShutdownNetwork();
}

// ---- reference: plain UDP ---------------------------------------------

int LoopbackSocket()
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
}

sockaddr_in LoopbackAddress(int s)
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    return a;
}

void RunReference(benchmark::State& state, int machines, uint32_t lossPerMille)
{
    const int joinerCount = machines - 1;
    const int hostSocket = LoopbackSocket();
    std::atomic<bool> stop{false};
    // The host: collects a turn's messages by joiner and sends the turn to
    // every joiner when it has them all; a repeated message of a finished
    // turn gets the turn again.
    std::thread hostThread([&] {
        uint32_t turn = 0;
        std::vector<bool> have(joinerCount, false);
        std::vector<sockaddr_in> from(joinerCount);
        uint8_t reply[kHostBytes] = {};
        while (!stop) {
            pollfd p{hostSocket, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            uint8_t b[64];
            sockaddr_in source{};
            socklen_t n = sizeof source;
            const ssize_t got = recvfrom(hostSocket, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&source), &n);
            if (got != ssize_t(kJoinerBytes)) continue;
            const uint32_t t = Get32(b);
            const int index = b[4];
            if (index >= joinerCount) continue;
            from[index] = source;
            if (t < turn || (t == turn && std::all_of(have.begin(), have.end(), [](bool h) { return h; }))) {
                Put32(reply, t);
                sendto(hostSocket, reply, kHostBytes, 0, reinterpret_cast<sockaddr*>(&source), sizeof source);
                continue;
            }
            if (t > turn) turn = t, std::fill(have.begin(), have.end(), false);
            have[index] = true;
            if (std::all_of(have.begin(), have.end(), [](bool h) { return h; })) {
                Put32(reply, turn);
                for (const sockaddr_in& to : from)
                    sendto(hostSocket, reply, kHostBytes, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
        }
    });
    sockaddr_in hostAddress = LoopbackAddress(hostSocket);
    nettest::RelayFaults faults;
    faults.seed = 5;
    faults.lossPerMille = lossPerMille;
    std::unique_ptr<nettest::UdpRelay> relay;
    if (lossPerMille) {
        relay = std::make_unique<nettest::UdpRelay>(ntohs(hostAddress.sin_port), faults, 600000);
        hostAddress.sin_port = htons(relay->Port());
    }
    std::vector<int> joiners;
    for (int i = 0; i < joinerCount; ++i) joiners.push_back(LoopbackSocket());

    std::vector<double> micros;
    uint32_t turn = 0;
    for (auto _ : state) {
        ++turn;
        const auto start = Clock::now();
        uint8_t message[kJoinerBytes] = {};
        Put32(message, turn);
        for (int i = 0; i < joinerCount; ++i) {
            message[4] = uint8_t(i);
            sendto(joiners[i], message, kJoinerBytes, 0, reinterpret_cast<sockaddr*>(&hostAddress), sizeof hostAddress);
        }
        // Every joiner waits for the turn; after a frame without it, each
        // one still waiting asks again.
        std::vector<bool> held(joinerCount, false);
        int waiting = joinerCount;
        bool failed = false;
        const auto giveUp = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (waiting > 0) {
            std::vector<pollfd> fds;
            for (int i = 0; i < joinerCount; ++i) fds.push_back({joiners[i], POLLIN, 0});
            if (poll(fds.data(), fds.size(), 16) > 0) {
                for (int i = 0; i < joinerCount; ++i) {
                    if (!(fds[i].revents & POLLIN)) continue;
                    uint8_t b[512];
                    if (recv(joiners[i], b, sizeof b, 0) == ssize_t(kHostBytes) && Get32(b) == turn && !held[i])
                        held[i] = true, --waiting;
                }
                continue;
            }
            if (Clock::now() > giveUp) {
                failed = true;
                break;
            }
            for (int i = 0; i < joinerCount; ++i) {
                if (held[i]) continue;
                message[4] = uint8_t(i);
                sendto(joiners[i], message, kJoinerBytes, 0, reinterpret_cast<sockaddr*>(&hostAddress),
                       sizeof hostAddress);
            }
        }
        if (failed) {
            state.SkipWithError("a turn did not arrive");
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (turn > 20) micros.push_back(seconds * 1e6);
    }
    Report(state, micros);
    stop = true;
    hostThread.join();
    for (int s : joiners) close(s);
    close(hostSocket);
}

void BM_TurnExchange_ours(benchmark::State& state) { RunOurs(state, int(state.range(0)), 0); }
void BM_TurnExchange_reference(benchmark::State& state) { RunReference(state, int(state.range(0)), 0); }
void BM_TurnRecovery5pct_ours(benchmark::State& state) { RunOurs(state, 4, 50); }
void BM_TurnRecovery5pct_reference(benchmark::State& state) { RunReference(state, 4, 50); }

} // namespace

BENCHMARK(BM_TurnExchange_ours)->Name("TurnExchange/ours")->Arg(2)->Arg(4)->UseManualTime()->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TurnExchange_reference)->Name("TurnExchange/reference")->Arg(2)->Arg(4)->UseManualTime()
    ->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TurnRecovery5pct_ours)->Name("TurnRecovery/5pct/ours")->UseManualTime()->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TurnRecovery5pct_reference)->Name("TurnRecovery/5pct/reference")->UseManualTime()->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);
