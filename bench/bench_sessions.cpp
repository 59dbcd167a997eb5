// The connection screens' session list: BuildSessionList over 1,000 held
// sessions (every row rebuilt: name, players, level name, version and the
// joinable rule), as each 250 ms search tick does. The session layer's
// search is answered at once by the test hook, and no library is open, so
// no findings are merged: the figure is the list's own work.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "frontend/ConnectionScreens.h"
#include "frontend/FrontEndComponent.h"

namespace {

SessionDescBytes BenchSession(int32_t index)
{
    SessionDescBytes desc{};
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            desc[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(SessionDescOffset::Version, index % 3 ? ProgramVersionWord() : 0x10002);
    put32(SessionDescOffset::Instance, uint32_t(index));
    put32(SessionDescOffset::PlayerCount, uint32_t(index % 4));
    put32(SessionDescOffset::UserWords, 0x40000u | (12u << 8) | uint32_t(index % 2));
    put32(SessionDescOffset::UserWords + 4, uint32_t(index * 7919));
    const char16_t name[] = u"Session of the Pit";
    for (size_t i = 0; name[i]; ++i)
        desc[SessionDescOffset::Name + 2 * i] = uint8_t(name[i]);
    return desc;
}

void BM_BuildSessionList(benchmark::State& state)
{
    const int32_t count = int32_t(state.range(0));
    GetConnectionScreenState() = ConnectionScreenState{};
    for (int32_t i = 0; i < count; ++i)
        HoldSession(BenchSession(i));
    ConnectionHooks hooks;
    hooks.EnumerateSessions = [](int32_t) { return uint32_t(ZKRPLAY_OK); };
    SetConnectionHooksForTest(hooks);
    CFrontEndComponent frontEnd;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BuildSessionList(frontEnd));
        benchmark::DoNotOptimize(GetConnectionScreenState().Rows.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    SetConnectionHooksForTest({});
    GetConnectionScreenState() = ConnectionScreenState{};
}
BENCHMARK(BM_BuildSessionList)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
