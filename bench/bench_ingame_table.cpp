// The in-game window table on the headless display at 1024 x 768: building
// it and deleting it again with every repeating page full (its count
// answering 60, more than any page holds), as a GUI rebuild after a load
// pays it (goal: under 300 us); and one Update of the built table with the
// declared callbacks, the windows shown as at build (goal: under 30 us).
#include <benchmark/benchmark.h>

#include <vector>

#include "GuiBench.h"

#include "game/pc/InGameCallbacks.h"
#include "game/pc/InGameWindowTable.h"

namespace {

int32_t FullPage(CWindow*, int32_t, void*) { return 60; }

// The table with CountPanelItems replaced by FullPage.
struct FullPagesTable {
    std::vector<WindowDescription> windows;
    std::vector<const WindowDescription*> table;

    FullPagesTable()
    {
        WindowTable source = GetInGameWindowTable();
        int32_t w = 0;
        for (; source[w]->Id != -1; ++w) {
            windows.push_back(*source[w]);
            if (windows.back().OnCount == &CountPanelItems)
                windows.back().OnCount = &FullPage;
        }
        windows.push_back(*source[w]);
        for (const WindowDescription& window : windows)
            table.push_back(&window);
    }
};

using guibench::CountGadgets;
using guibench::OpenDisplay;

void BM_InGameTableCreateAndDelete(benchmark::State& state)
{
    OpenDisplay();
    static FullPagesTable full;
    CGuiManager manager;
    int32_t gadgets = 0;
    for (auto _ : state) {
        manager.CreateFromTable(full.table.data(), nullptr);
        gadgets = CountGadgets(manager);
        manager.DeleteGadgets();
    }
    state.counters["gadgets"] = gadgets;
}
BENCHMARK(BM_InGameTableCreateAndDelete)->Unit(benchmark::kMicrosecond);

void BM_InGameTableUpdate(benchmark::State& state)
{
    OpenDisplay();
    CGuiManager manager;
    manager.CreateFromTable(InGameWindowTable, nullptr);
    manager.Update(nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.Update(nullptr));
    state.counters["gadgets"] = CountGadgets(manager);
    manager.DeleteGadgets();
}
BENCHMARK(BM_InGameTableUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
