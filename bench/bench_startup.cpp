// The program's start-up: GameMain, headless, with -LEVEL Sample1 and the
// settings already stored, from its entry to the game component's first
// present. A present listener then raises the close request; the splash
// screens' waits run on a manual clock, so they cost nothing. The first,
// untimed run stores the settings (and measures the processor once, 1 s;
// its splash screens take 10 s of the real clock).
// Goal: under 1 s.
//
// No library starts a program of this kind, so there is no reference pair.
#include "app/GameMain.h"
#include "fixtures/TempDir.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/ErrorReport.h"
#include "library/EventDispatcher.h"
#include "library/FilePath.h"
#include "library/LibraryCore.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/StringHelpers.h"
#include "library/SystemInfo.h"
#include "library/TextSystem.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Window.h"
#include "tools/FrontEndPictures.h"
#include "tools/LanguageFolder.h"
#include "tools/SampleLevel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A private install folder, config folder and runtime folder for the run.
struct Install {
    fixtures::TempDir dir;
    bool ready = false;
    Install()
    {
        const std::filesystem::path root(dir.Path());
        std::filesystem::create_directories(root / "config");
        std::filesystem::create_directories(root / "runtime");
        setenv("DEEPS_HEADLESS", "1", 1);
        setenv("DEEPS_CONFIG_DIR", (root / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        platform::SelectDisplayBackend(platform::DisplayBackend::Headless);
        std::string why;
        if (tools::MakeEnglishLanguageFolder(root / "data" / "Text" / "English", tools::kDefaultFontFolder, &why) != 0 ||
            tools::WriteSampleLevel(root, &why) != 0 || tools::WriteFrontEndWad(root, &why) != 0)
            return;
        SetBaseDirectory(dir.Path().c_str());
        g_LibraryLogs.CloseLogs();
        SetLogDirectory(dir.Path().c_str());
        CSettings& settings = GetSettings();
        const std::string editor = dir.Path() + "data\\editor\\";
        StringCopy(settings.Paths.EditorPath, sizeof settings.Paths.EditorPath, editor.c_str());
        SetTextFolder((dir.Path() + "data/Text/").c_str());
        ready = true;
    }
};

Install& TheInstall()
{
    static Install install;
    return install;
}

struct FirstPresent {
    bool seen = false;
    Clock::time_point at;
};

int32_t OnPresent(int, void*, void* user)
{
    auto* first = static_cast<FirstPresent*>(user);
    if (!first->seen) {
        first->seen = true;
        first->at = Clock::now();
    }
    SetCloseRequested(1);
    return 0;
}

int RunProgram()
{
    std::vector<std::string> arguments = {"deeps", "-LEVEL", "Sample1"};
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return GameMain(int(arguments.size()), argv.data());
}

void BM_StartUp(benchmark::State& state)
{
    if (!TheInstall().ready) {
        state.SkipWithError("the sample data could not be made");
        return;
    }
    FirstPresent first;
    EventDispatcher::Add(kEventChannelPresent, &OnPresent, &first);
    // The settings stored, the processor measured: not timed (its splash
    // screens wait 10 s on the real clock).
    {
        if (RunProgram() != 0) {
            EventDispatcher::Remove(kEventChannelPresent, &OnPresent, &first);
            state.SkipWithError("the first run failed");
            return;
        }
    }
    std::optional<platform::ManualClock> clock(std::in_place, uint64_t(1000) * 1000);
    InitTimer();
    for (auto _ : state) {
        first = FirstPresent{};
        const Clock::time_point start = Clock::now();
        const int result = RunProgram();
        if (result != 0 || !first.seen) {
            state.SkipWithError("the run did not reach its first present");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(first.at - start).count());
    }
    EventDispatcher::Remove(kEventChannelPresent, &OnPresent, &first);
    clock.reset();
    InitTimer();
}
BENCHMARK(BM_StartUp)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
