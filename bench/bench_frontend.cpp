// The front end on the headless display at 640 x 480, flat, by itself:
// FrontEndFrame is one iteration of its loop showing the main menu (input
// poll, GUI update, state machine, drawing and presenting; the manual clock
// moves 16 ms per iteration so that every iteration draws); FrontEndEnter is
// a Leave and an Enter after the first (no title screen), the 50 ms black
// pause included, as the real clock waits it.
#include <benchmark/benchmark.h>

#include <memory>

#include "frontend/FrontEndComponent.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "platform/Clock.h"
#include "platform/Display.h"

namespace {

struct FrontEndBenchDisplay {
    FrontEndBenchDisplay()
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CSettings& settings = GetSettings();
        settings.Video.ScreenWidth = 640;
        settings.Video.ScreenHeight = 480;
        settings.Video.ScreenDepth = 32;
        settings.Video.ScreenWindowed = 0;
        settings.Game.FrontEndActive = 0;
        settings.Game.FrontEnd2DPreferred = 1;
        opened = GetDisplay().Open() == 1;
        CFrontEndComponent& frontEnd = GetFrontEndComponent();
        frontEnd.IsMinimised = [] { return false; };
        frontEnd.Init();
        frontEnd.IntroShown = 1;
    }
    ~FrontEndBenchDisplay()
    {
        CFrontEndComponent& frontEnd = GetFrontEndComponent();
        if (frontEnd.Entered)
            frontEnd.Leave();
        GetDisplay().Close();
        ResetInputSystem();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
    }
    bool opened = false;
};

void FrontEndFrame(benchmark::State& state)
{
    FrontEndBenchDisplay display;
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    platform::ManualClock clock(1000000);
    if (!display.opened || frontEnd.Enter() != 1) {
        state.SkipWithError("the front end did not enter");
        return;
    }
    for (int i = 0; i < 3; ++i) {
        clock.AdvanceMilliseconds(kFrontEndDrawIntervalMs);
        frontEnd.RunIteration();
    }
    CWindow* menu = frontEnd.Gui.FindWindow(1);
    if (!menu || !menu->Visible) {
        state.SkipWithError("the main menu did not show");
        return;
    }
    for (auto _ : state) {
        clock.AdvanceMilliseconds(kFrontEndDrawIntervalMs);
        frontEnd.RunIteration();
    }
}
BENCHMARK(FrontEndFrame)->Unit(benchmark::kMicrosecond);

void FrontEndEnter(benchmark::State& state)
{
    FrontEndBenchDisplay display;
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    if (!display.opened || frontEnd.Enter() != 1) {
        state.SkipWithError("the front end did not enter");
        return;
    }
    for (auto _ : state) {
        frontEnd.Leave();
        if (frontEnd.Enter() != 1) {
            state.SkipWithError("the front end did not enter again");
            return;
        }
    }
}
BENCHMARK(FrontEndEnter)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
