// The game component on a headless 640 x 480 x 16 display with the sample
// level "Sample1":
// - GameStart: everything before the frame loop (the display mode, the
//   bridge, the four attaches, the level load, the level-start notice, the
//   turn clock and the two blank presents); the end of the game, untimed,
//   after each. Goal: under 300 ms.
// - GameFrame: one pass of the frame loop with no turn due and no pacing
//   wait (input step, frame step, present and clear). Goal: under 0.5 ms.
//
// No library runs games of this kind, so there is no reference pair.
#include "fixtures/TempDir.h"
#include "game/loop/GameComponent.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/StringHelpers.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Window.h"
#include "tools/SampleLevel.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

// A private install folder with Sample1 and an open headless display at
// 640 x 480 x 16, for the whole run.
struct Install {
    fixtures::TempDir dir;
    Install()
    {
        platform::SelectDisplayBackend(platform::DisplayBackend::Headless);
        tools::MakeSampleLevelFiles().WriteAll(dir.Path());
        SetBaseDirectory(dir.Path().c_str());
        g_LibraryLogs.CloseLogs();
        SetLogDirectory(dir.Path().c_str());
        CSettings& settings = GetSettings();
        const std::string editor = dir.Path() + "data\\editor\\";
        StringCopy(settings.Paths.EditorPath, sizeof settings.Paths.EditorPath, editor.c_str());
        const std::string saves = dir.Path() + "Data/Save/";
        StringCopy(settings.Paths.SavePath, sizeof settings.Paths.SavePath, saves.c_str());
        settings.Game.GameMode = 1;
        settings.Game.LocalPlayerNumber = 3;
        settings.Game.SetLevelName(u"Sample1");
        settings.Video.ScreenWidth = 640;
        settings.Video.ScreenHeight = 480;
        settings.Video.ScreenDepth = 16;
        settings.Video.ScreenWindowed = 0;
        settings.Video.EngineId = kEngineSoftware3DMmx;
        settings.Video.SavedEngineId = 0;
        opened = GetDisplay().Open() == 1;
    }
    bool opened = false;
};

Install& TheInstall()
{
    static Install install;
    return install;
}

void BM_GameStart(benchmark::State& state)
{
    if (!TheInstall().opened) {
        state.SkipWithError("no display");
        return;
    }
    CGameComponent component;
    int64_t started = 0;
    for (auto _ : state) {
        component.Enter();
        started += component.StartGame();
        state.PauseTiming();
        component.EndGame();
        state.ResumeTiming();
    }
    if (started != int64_t(state.iterations()))
        state.SkipWithError("the game did not start");
}
BENCHMARK(BM_GameStart)->Unit(benchmark::kMillisecond);

void BM_GameFrame(benchmark::State& state)
{
    if (!TheInstall().opened) {
        state.SkipWithError("no display");
        return;
    }
    // A clock that stands still: after the first turn none is due.
    std::optional<platform::ManualClock> clock(std::in_place, uint64_t(1000) * 1000);
    InitTimer();
    CGameComponent component;
    component.Enter();
    if (!component.StartGame()) {
        state.SkipWithError("the game did not start");
        return;
    }
    component.RunFrameStep();  // the first turn
    for (auto _ : state)
        component.RunFrameStep();
    if (component.QuitRequested)
        state.SkipWithError("the game ended");
    component.EndGame();
    clock.reset();
    InitTimer();
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond);

} // namespace
