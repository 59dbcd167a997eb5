// The lobby's once-a-second work on the host (UpdateLobby past its check
// time) with eight occupied slots: the player table read, the level name,
// availability, session words and all-slots messages built and sent, the
// time-outs walked, the alliances computed and the readiness test. The
// network stands in: sends are counted, the player table is eight present
// entries, and each ping is answered at once (its reply handled inside).
// The clock advances 1000 ms per iteration, so every call does the whole
// check.
//
// No well-known library does the same job, so there is no reference half.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "frontend/Lobby.h"

namespace {

class BenchLobbyNet : public LobbyNetwork {
public:
    bool Send(uint32_t destination, const uint8_t* bytes, size_t length, bool) override
    {
        Bytes += length;
        if (length == 5 && bytes[0] == kLobbyPing && Lobby) {
            uint8_t reply[5] = {kLobbyPingReply, bytes[1], bytes[2], bytes[3], bytes[4]};
            Lobby->OnLobbyData(reply, sizeof reply, destination);
        }
        return true;
    }
    bool SendChat(uint32_t, const char16_t*) override { return true; }
    bool ReadPlayers(FrontEndPlayerEntry (&out)[kLobbySlots]) override
    {
        for (int s = 0; s < kLobbySlots; ++s) {
            out[s].Status = uint8_t(s == 0 ? 0x11 : 0x01);
            out[s].Id = 100 + uint32_t(s);
        }
        return true;
    }
    int32_t LocalSlot() override { return 0; }
    bool IsHost() override { return true; }
    uint32_t NowMs() override { return Now; }
    void SetSessionWords(uint32_t, const uint32_t (&)[4]) override {}
    void EnableNewPlayers(bool) override {}

    CLobby* Lobby = nullptr;
    uint32_t Now = 1000;
    uint64_t Bytes = 0;
};

void UpdateLobbyOnceASecond(benchmark::State& state)
{
    BenchLobbyNet net;
    CLobby lobby;
    net.Lobby = &lobby;
    lobby.Network = &net;
    lobby.Actions.HasLevel = [](const std::u16string&) { return true; };
    lobby.Reset();
    lobby.Options.SetSlotCount(8);
    for (std::vector<uint8_t>& list : lobby.Options.Lists)
        list.assign(5 * 20, 1);
    lobby.Begin(u"Host", true);
    lobby.LevelName = u"Eight Player Meadow";
    lobby.ReadPlayerTable();
    for (int s = 1; s < kLobbySlots; ++s) {
        lobby.Slots[s].SetName(u"Player");
        lobby.Slots[s].Status = kSlotHuman | kSlotHasLevel;
        lobby.Slots[s].NetworkId = 100 + uint32_t(s);
        lobby.Slots[s].AllianceWish[(s + 1) % kLobbySlots] = 1;
    }
    lobby.Update();
    for (auto _ : state) {
        net.Now += 1000;
        lobby.Update();
    }
    state.counters["bytes_sent_per_check"] =
        benchmark::Counter(double(net.Bytes) / double(state.iterations() + 1));
}
BENCHMARK(UpdateLobbyOnceASecond);

} // namespace

BENCHMARK_MAIN();
