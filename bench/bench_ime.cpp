// The input method's candidate page on the fake input method: a query on an
// unchanged page (no rebuild; target 100 ns) and the rebuild of a page of a
// 200-candidate list shown whole (page size 0; target 20 us).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/pc/Ime.h"
#include "platform/InputMethod.h"
#include "platform/Window.h"

namespace {

struct ImeBenchSetup {
    ImeBenchSetup(uint32_t count, uint32_t pageSize)
    {
        platform::SelectInputMethodBackend(platform::InputMethodBackend::Fake);
        platform::WindowDesc desc;
        window = platform::CreateAppWindow(desc);
        ime.Attach(window);
        std::vector<std::string> candidates;
        for (uint32_t i = 0; i < count; ++i)
            candidates.push_back("cand" + std::to_string(i));
        platform::fakeime::SetCandidateList(ime.InputContext, 0, candidates, count / 2, 0, pageSize);
        ime.WindowProc(window, platform::WM_IME_NOTIFY, platform::IMN_OPENCANDIDATE, 1);
    }
    ~ImeBenchSetup()
    {
        ime.Detach();
        platform::DestroyAppWindow(window);
        platform::SelectInputMethodBackend(platform::InputMethodBackend::Absent);
    }
    platform::WindowHandle window = nullptr;
    IME::CIME ime;
};

void BM_ImeCandidateUnchangedPage(benchmark::State& state)
{
    ImeBenchSetup setup(200, 9);
    int32_t n = 0;
    for (auto _ : state) {
        const std::u16string& text = setup.ime.GetCandidate(n);
        benchmark::DoNotOptimize(text.data());
        n = (n + 1) % 9;
    }
}
BENCHMARK(BM_ImeCandidateUnchangedPage);

void BM_ImeCandidatePageRebuild200(benchmark::State& state)
{
    ImeBenchSetup setup(200, 0);
    for (auto _ : state) {
        // A changed count is what a new read leaves: the page is built again.
        ++setup.ime.CandidateLists[0].ChangeCount;
        benchmark::DoNotOptimize(setup.ime.GetCandidateCount());
    }
}
BENCHMARK(BM_ImeCandidatePageRebuild200);

} // namespace
