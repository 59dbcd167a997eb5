// Saved-game timings on the sample level "Sample1" (32 x 32 tiles) and on
// the generated 256 x 256 level of bench_level_load: CWorld::SaveGame (the
// whole file made in memory, then written beside the target and renamed
// over it), CWorld::ReadSavedGame (the checks, the level read again, the
// blocks read over it and the finishing pass), and CWorld::WriteWorldLog
// of the generated level into the hashing sink. Goals: a save under 20 ms,
// a read under 200 ms with its level, the world log under 50 ms.
//
// The owner blocks that later issues fill (research order, players, rooms,
// player messages) are empty in this tree, so the figures cover the world's
// own blocks, the settings, the map, the things and the triggers.
//
// No library reads or writes this format, so there is no reference pair.
#include "GeneratedLevel.h"
#include "fixtures/TempDir.h"
#include "game/loop/GameManager.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "game/world/WorldLog.h"
#include "game/world/WorldSave.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/StringHelpers.h"
#include "tools/SampleLevel.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

struct Install {
    fixtures::TempDir dir;
    Install()
    {
        tools::MakeSampleLevelFiles().WriteAll(dir.Path());
        benchlevels::BigLevelFiles().WriteAll(dir.Path());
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

// A world attached to its game manager with the level loaded and named in
// the game settings, as a game in progress has it.
struct LoadedGame {
    CWorld world;
    CGameManager manager;
    bool ok = false;
    explicit LoadedGame(const char* level, const char16_t* wideName)
    {
        TheInstall();
        ResetTagHint();
        manager.GameTurn = 1;
        GetSettings().Game.SetLevelName(wideName);
        ok = manager.AttachWorld(&world) == 1 && world.LoadLevel(level) == 1;
    }
    ~LoadedGame() { manager.DetachWorld(); }
};

void SaveEach(benchmark::State& state, const char* level, const char16_t* wideName)
{
    LoadedGame game(level, wideName);
    const std::string path = TheInstall().dir.Path() + "bench.sav";
    int64_t saved = 0;
    for (auto _ : state)
        saved += game.ok ? game.world.SaveGame(path.c_str()) : 0;
    if (saved != int64_t(state.iterations()))
        state.SkipWithError("the game was not saved");
}

void ReadEach(benchmark::State& state, const char* level, const char16_t* wideName)
{
    LoadedGame game(level, wideName);
    const std::string path = TheInstall().dir.Path() + "bench-read.sav";
    if (!game.ok || !game.world.SaveGame(path.c_str())) {
        state.SkipWithError("the game could not be saved");
        return;
    }
    int64_t read = 0;
    for (auto _ : state)
        read += game.world.ReadSavedGame(path.c_str());
    if (read != int64_t(state.iterations()))
        state.SkipWithError("the saved game was not read");
}

void BM_SaveSample1(benchmark::State& state) { SaveEach(state, tools::kSampleLevelName, u"Sample1"); }
void BM_SaveGenerated256(benchmark::State& state) { SaveEach(state, "Big", u"Big"); }
void BM_ReadSample1(benchmark::State& state) { ReadEach(state, tools::kSampleLevelName, u"Sample1"); }
void BM_ReadGenerated256(benchmark::State& state) { ReadEach(state, "Big", u"Big"); }

void BM_WorldLogGenerated256(benchmark::State& state)
{
    LoadedGame game("Big", u"Big");
    if (!game.ok) {
        state.SkipWithError("the level did not load");
        return;
    }
    WorldLogHashSink sink;
    WorldLogSink* previous = SetWorldLogSink(&sink);
    for (auto _ : state)
        game.world.WriteWorldLog();
    SetWorldLogSink(previous);
    benchmark::DoNotOptimize(sink.Hash);
}

} // namespace

BENCHMARK(BM_SaveSample1)->Name("SaveGame/Sample1")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGenerated256)->Name("SaveGame/Generated256")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSample1)->Name("ReadSavedGame/Sample1")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGenerated256)->Name("ReadSavedGame/Generated256")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldLogGenerated256)->Name("WriteWorldLog/Generated256")->Unit(benchmark::kMillisecond);
