// The lockstep messages on their hot paths, each with a stand-in session
// behind the turn source (its sends go into a fixed queue of datagrams):
// - OnMessage/Packets319OnClient: a 319-byte message 1 (a packet of 16
//   commands and an empty-run record) arriving on a client; the received
//   records are cleared every 64 messages, before their 32768 bytes fill;
// - OnMessage/InputOnHost: a message 2 arriving on the host; every eighth
//   message the eight commands are taken out again (TakeHostInput), so the
//   figure holds one take per message;
// - MergeEvent/FullQueue: an event for a new player offered to a full
//   queue (32 events searched, then dropped);
// - Send/...: a message built and sent through the session interface into
//   the stand-in's queue.
//
// No well-known library does the same job, so there is no reference half.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "fixtures/LockstepMessageWriter.h"
#include "fixtures/TurnPacketWriter.h"
#include "game/loop/LockstepSession.h"
#include "game/loop/NetworkCommunication.h"

namespace {

class BenchSession final : public CLockstepSession {
public:
    explicit BenchSession(int32_t local) : m_local(local) {}

    int32_t GetLocalPlayerState() override { return m_local == 0 ? 1 : 0; }
    int32_t IsPlayerPresent(int32_t number) override { return number >= 0 && number < 4; }
    int32_t IsPlayerHost(int32_t number) override { return number == 0; }
    int32_t GetPlayerCount(int32_t* count) override
    {
        *count = 4;
        return 1;
    }
    int32_t GetPlayerNumberById(uint32_t) override { return -1; }
    int32_t GetLocalNumber() override { return m_local; }
    int32_t GetPlayerList(LobbyPlayerRecord*, int32_t* count) override
    {
        *count = 0;
        return 1;
    }
    int32_t SendData(const void* bytes, uint32_t length, uint32_t) override
    {
        Datagram& d = m_queue[m_next++ % m_queue.size()];
        d.length = length;
        std::memcpy(d.bytes, bytes, length);
        return 1;
    }
    int32_t SetDataHandler(NetworkDataHandler, void*) override { return 1; }
    int32_t SetSystemHandler(NetworkSystemHandler, void*) override { return 1; }
    int32_t SetChatHandler(NetworkChatHandler, void*) override { return 1; }
    uint32_t DumpPlayer(int32_t) override { return 2; }

private:
    struct Datagram {
        uint32_t length = 0;
        uint8_t bytes[kLockstepMaxMessageBytes];
    };
    int32_t m_local;
    std::array<Datagram, 64> m_queue;
    size_t m_next = 0;
};

struct Machine {
    BenchSession session;
    std::unique_ptr<CNetworkCommunication> source;

    explicit Machine(int32_t local) : session(local)
    {
        source = std::make_unique<CNetworkCommunication>(session);
        source->SetTimerManualWakeUps(true);
        source->Attach();
    }
    ~Machine() { source->Detach(); }
};

std::vector<uint8_t> FullPacketsMessage()
{
    std::vector<PlayerCommand> commands;
    for (int i = 0; i < 16; ++i)
        commands.push_back(fixtures::MakeCommand(30 + i, i, -i, 7 * i, 5));
    return fixtures::PacketsMessageBytes(fixtures::MakePacket(40, commands, 11, 22), true, 41, 70);
}

void BM_OnMessagePackets319OnClient(benchmark::State& state)
{
    Machine client(1);
    const std::vector<uint8_t> message = FullPacketsMessage();
    uint32_t n = 0;
    for (auto _ : state) {
        client.source->OnMessage(message.data(), uint32_t(message.size()), 0);
        if (++n % 64 == 0)
            client.source->ReceivedPackets.Clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(message.size()));
}
BENCHMARK(BM_OnMessagePackets319OnClient)->Name("OnMessage/Packets319OnClient");

void BM_OnMessageInputOnHost(benchmark::State& state)
{
    Machine host(0);
    const std::vector<uint8_t> message = fixtures::InputMessageBytes(fixtures::MakeCommand(12, 1, 2, 3, 0));
    uint32_t n = 0;
    PlayerCommand command;
    for (auto _ : state) {
        host.source->OnMessage(message.data(), uint32_t(message.size()), 2);
        if (++n % CNetworkCommunication::kMaxInputPerSender == 0) {
            while (host.source->TakeHostInput(command)) {
            }
        }
    }
}
BENCHMARK(BM_OnMessageInputOnHost)->Name("OnMessage/InputOnHost");

void BM_MergeEventFullQueue(benchmark::State& state)
{
    Machine host(0);
    for (int i = 0; i < CNetworkCommunication::kEventCapacity; ++i)
        host.source->MergeEvent({kNetworkEventResendFailed, 0, 100 + i, i});
    const NetworkEvent offered{kNetworkEventResendFailed, 5, 999, 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(host.source->MergeEvent(offered));
}
BENCHMARK(BM_MergeEventFullQueue)->Name("MergeEvent/FullQueue");

void BM_SendInput(benchmark::State& state)
{
    Machine client(1);
    const PlayerCommand command = fixtures::MakeCommand(12, 1, 2, 3, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(client.source->QueueCommand(command));
}
BENCHMARK(BM_SendInput)->Name("Send/Input");

void BM_SendPlayerValue(benchmark::State& state)
{
    Machine client(1);
    int32_t value = 0;
    for (auto _ : state)
        client.source->SendValue31(0, ++value);
}
BENCHMARK(BM_SendPlayerValue)->Name("Send/PlayerValue");

void BM_SendPacketsMessage(benchmark::State& state)
{
    Machine host(0);
    const std::vector<uint8_t> message = FullPacketsMessage();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            host.source->SendMessage(message[0], message.data() + 1, uint32_t(message.size() - 1), kNetworkToAll));
}
BENCHMARK(BM_SendPacketsMessage)->Name("Send/Packets319");

} // namespace
