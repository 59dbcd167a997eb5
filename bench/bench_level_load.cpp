// Level load timings: CWorld::LoadLevel of the sample level "Sample1"
// (32 x 32 tiles, terrains only) and of a generated level of 256 x 256 tiles
// with all nine definition kinds (16 records of each), 200 objects, 50
// creatures, 40 doors, 40 traps, action points and 200 trigger nodes. Each
// iteration attaches a fresh world, and only the load itself (the four
// passes and the finishing pass) is timed. Goals: Sample1 under 5 ms, the
// generated level under 100 ms.
//
// No library loads levels of this format, so there is no reference pair.
#include "GeneratedLevel.h"
#include "fixtures/TempDir.h"
#include "fixtures/WorldDataWriter.h"
#include "game/loop/GameManager.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/StringHelpers.h"
#include "tools/SampleLevel.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using benchlevels::BigLevelFiles;

// A private install folder with both levels, for the whole run.
struct Install {
    fixtures::TempDir dir;
    Install()
    {
        tools::MakeSampleLevelFiles().WriteAll(dir.Path());
        BigLevelFiles().WriteAll(dir.Path());
        SetBaseDirectory(dir.Path().c_str());
        g_LibraryLogs.CloseLogs();
        SetLogDirectory(dir.Path().c_str());
        const std::string editor = dir.Path() + "data\\editor\\";
        StringCopy(GetSettings().Paths.EditorPath, sizeof GetSettings().Paths.EditorPath, editor.c_str());
        GetSettings().Game.LocalPlayerNumber = 3;
        GetSettings().Game.GameMode = 1;
    }
};

Install& TheInstall()
{
    static Install install;
    return install;
}

void LoadEach(benchmark::State& state, const char* name)
{
    TheInstall();
    CWorld world;
    CGameManager manager;
    int64_t loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetTagHint();
        manager.GameTurn = 1;
        manager.AttachWorld(&world);
        state.ResumeTiming();
        loaded += world.LoadLevel(name);
        state.PauseTiming();
        manager.DetachWorld();
        state.ResumeTiming();
    }
    if (loaded != int64_t(state.iterations()))
        state.SkipWithError("the level did not load");
}

void BM_LoadLevelSample1(benchmark::State& state) { LoadEach(state, tools::kSampleLevelName); }
void BM_LoadLevelGenerated256(benchmark::State& state) { LoadEach(state, "Big"); }

} // namespace

BENCHMARK(BM_LoadLevelSample1)->Name("LoadLevel/Sample1")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLevelGenerated256)->Name("LoadLevel/Generated256")->Unit(benchmark::kMillisecond);
