// The session layer's player queries that the turn source asks for every
// host-or-client decision, from any thread (GetLocalPlayerState reads the
// eight entries from the library first; IsPlayerPresent asks the library for
// one player), with eight players in a session on the loopback: the layer
// hosts and seven plain library machines have joined.
//
// SessionListGrowth: a search listing 1,000 sessions, each answer copied to
// the end of the list, which grows by 64 descriptions at a time.
//
// No well-known library does the same job, so there is no reference half.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "game/loop/NetworkSession.h"
#include "library/Settings.h"
#include "platform/net/ZKRPlay.h"

namespace {

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void IgnoreEvent(uintptr_t, uintptr_t, uintptr_t, int32_t, void*) {}

// A plain machine that joins the session described by desc.
struct Joiner {
    ZKRPlay play;
    bool joined = false;

    explicit Joiner(const std::vector<uint8_t>& desc)
    {
        if (!play.StartupNetwork(&IgnoreEvent))
            return;
        const std::u16string address = u"127.0.0.1";
        MpaidINetRecord inet{address.c_str(), uint32_t(address.size()), 0};
        NetworkAddressElement element{MPAID_INet, 10, &inet};
        uint32_t size = 0;
        play.CreateNetworkAddress(&element, 1, nullptr, &size);
        std::vector<uint8_t> buffer(size);
        if (play.CreateNetworkAddress(&element, 1, buffer.data(), &size) != ZKRPLAY_OK ||
            !play.SetupConnection(buffer.data(), &ApplicationGuid, this))
            return;
        uint8_t record[kSessionCreateRecordSize] = {};
        Put32(record, uint32_t(kSessionCreateRecordSize));
        uint32_t number = 0;
        uint32_t result = ZKRPLAY_CONNECTING;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (result == ZKRPLAY_CONNECTING && std::chrono::steady_clock::now() < end)
            result = play.JoinSession(desc.data(), &number, u"Joiner", record);
        joined = result == ZKRPLAY_OK;
    }
    ~Joiner() { play.ShutdownNetwork(); }
};

// The layer hosting eight players, for as long as the benchmark runs.
struct EightPlayers {
    std::vector<std::unique_ptr<Joiner>> joiners;
    bool ready = false;

    EightPlayers()
    {
        CNetworkSettings& settings = GetSettings().Network;
        std::strcpy(settings.JoinAddress, "127.0.0.1");
        settings.JoinPort = 0;
        NetworkServiceRef service;
        uint32_t id = 0;
        if (!NetworkSession::Open() || !NetworkSession::GetService(0, service) ||
            !NetworkSession::SetupService(service) || !NetworkSession::CreateSession(u"Bench", u"Host", &id, 8))
            return;
        std::vector<uint8_t> desc(kSessionDescSize);
        uint32_t size = kSessionDescSize;
        ZKRPlay* library = NetworkSession::GetLibrary();
        if (library->GetSessionDesc(desc.data(), &size) != ZKRPLAY_OK)
            return;
        const uint8_t loopback[4] = {127, 0, 0, 1};
        std::memcpy(desc.data() + SessionDescOffset::HostAddress, loopback, 4);
        Put32(desc.data() + SessionDescOffset::HostPort, library->HostPort());
        for (int i = 0; i < 7; ++i) {
            joiners.push_back(std::make_unique<Joiner>(desc));
            if (!joiners.back()->joined)
                return;
        }
        LobbyPlayerRecord records[8];
        int32_t count = 0;
        ready = NetworkSession::GetPlayerList(records, &count) && count == 8;
    }
    ~EightPlayers()
    {
        joiners.clear();
        NetworkSession::Close();
    }
};

EightPlayers& Session()
{
    static EightPlayers session;
    return session;
}

void BM_GetLocalPlayerState(benchmark::State& state)
{
    if (!Session().ready) {
        state.SkipWithError("no session of eight players");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(NetworkSession::GetLocalPlayerState());
}
BENCHMARK(BM_GetLocalPlayerState)->Unit(benchmark::kMicrosecond);

void BM_IsPlayerPresent(benchmark::State& state)
{
    if (!Session().ready) {
        state.SkipWithError("no session of eight players");
        return;
    }
    int32_t number = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NetworkSession::IsPlayerPresent(number));
        number = (number + 1) & 7;
    }
}
BENCHMARK(BM_IsPlayerPresent)->Unit(benchmark::kMicrosecond);

void BM_SessionListGrowth(benchmark::State& state)
{
    NetworkSession& session = NetworkSession::Instance();
    uint8_t desc[kSessionDescSize] = {};
    for (auto _ : state) {
        state.PauseTiming();
        {
            // An empty list with no room, as after Open.
            session.Sessions.reset();
            session.SessionCapacity = 0;
            session.SessionCount = 0;
        }
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            Put32(desc + SessionDescOffset::PlayerCount, uint32_t(i));
            NetworkSession::OnSession(desc, &session);
        }
    }
    state.counters["capacity"] = session.SessionCapacity;
}
BENCHMARK(BM_SessionListGrowth)->Unit(benchmark::kMillisecond);

} // namespace
