// The GUI manager's frame on the headless display at 1024 x 768: a table of
// 50 windows holding 300 gadgets of the kinds the screens use most (buttons,
// check boxes, sliders, text inputs, list and text boxes with their bars),
// every drawing callback a no-op so that Draw times the manager's walk and
// not the pixels. Update and Draw must allocate nothing in a steady frame:
// the allocation counter is on while they are timed, and a count other than
// 0 fails the benchmark.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "GuiBench.h"

namespace {

using benchalloc::g_allocations;
using benchalloc::g_counting;

constexpr int32_t kWindows = 50;
constexpr int32_t kGadgetsPerWindow = 6;   // 300 in all, with the bars of the list and text boxes

void NoDraw(CButton*, void*) {}
void NoWindowDraw(CWindow*, void*) {}
void NoPress(int32_t, int32_t, void*) {}
int32_t Rows(CListBox*, void*) { return 20; }
const char16_t* RowText(CListBox*, int32_t, void*) { return u"row"; }

struct BenchTable {
    std::vector<std::vector<GadgetDescription>> gadgets;
    std::vector<WindowDescription> windows;
    std::vector<const WindowDescription*> table;

    BenchTable()
    {
        // Kinds by position in a window; the list and text boxes each add a bar.
        const int8_t kinds[kGadgetsPerWindow - 1] = {kGadgetClickButton, kGadgetCheckBox, kGadgetVerticalSlider,
                                                     kGadgetTextInput, kGadgetListBox};
        gadgets.resize(kWindows);
        windows.resize(kWindows + 1);
        for (int32_t w = 0; w < kWindows; ++w) {
            for (int32_t g = 0; g < kGadgetsPerWindow - 1; ++g) {
                GadgetDescription d;
                d.Type = w % 2 && g == 4 ? int8_t(kGadgetTextBox) : kinds[g];
                d.KeyId = g;
                d.X = int16_t(g * 40);
                d.Width = d.HitWidth = 32;
                d.Height = d.HitHeight = 64;
                d.OnLeftPress = &NoPress;
                d.OnDraw = &NoDraw;
                d.ScrollBarOnDraw = &NoDraw;
                d.Value2 = 10;
                d.CountCallback = &Rows;
                d.ItemTextCallback = &RowText;
                d.TooltipId = g;
                gadgets[w].push_back(d);
            }
            gadgets[w].push_back(GadgetDescription{.KeyId = -1});
            WindowDescription& window = windows[w];
            window.Id = w + 1;
            window.Visible = 1;
            window.X = int16_t((w % 10) * 250);
            window.Y = int16_t((w / 10) * 380);
            window.Width = window.HitWidth = 240;
            window.Height = window.HitHeight = 370;
            window.OnDraw = &NoWindowDraw;
            window.Gadgets = gadgets[w].data();
        }
        windows[kWindows].Id = -1;
        for (const WindowDescription& window : windows)
            table.push_back(&window);
    }
};

using guibench::CountGadgets;
using guibench::OpenDisplay;

void BM_GuiUpdate(benchmark::State& state)
{
    OpenDisplay();
    static BenchTable fixture;
    CGuiManager manager;
    manager.CreateFromTable(fixture.table.data(), nullptr);
    manager.Update(nullptr);
    g_allocations = 0;
    g_counting = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.Update(nullptr));
    g_counting = false;
    state.counters["gadgets"] = CountGadgets(manager);
    state.counters["allocations"] = double(g_allocations.load());
    if (g_allocations.load() != 0)
        state.SkipWithError("Update allocated in a steady frame");
}
BENCHMARK(BM_GuiUpdate);

void BM_GuiDraw(benchmark::State& state)
{
    OpenDisplay();
    static BenchTable fixture;
    CGuiManager manager;
    manager.CreateFromTable(fixture.table.data(), nullptr);
    manager.Draw(nullptr);
    g_allocations = 0;
    g_counting = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.Draw(nullptr));
    g_counting = false;
    state.counters["allocations"] = double(g_allocations.load());
    if (g_allocations.load() != 0)
        state.SkipWithError("Draw allocated in a steady frame");
}
BENCHMARK(BM_GuiDraw);

void BM_GuiCreateAndDelete(benchmark::State& state)
{
    OpenDisplay();
    static BenchTable fixture;
    CGuiManager manager;
    for (auto _ : state) {
        manager.CreateFromTable(fixture.table.data(), nullptr);
        manager.DeleteGadgets();
    }
}
BENCHMARK(BM_GuiCreateAndDelete);

} // namespace
