// Level load timings: CWorld::LoadLevel of the sample level "Sample1"
// (32 x 32 tiles, terrains only) and of a generated level of 256 x 256 tiles
// with all nine definition kinds (16 records of each), 200 objects, 50
// creatures, 40 doors, 40 traps, action points and 200 trigger nodes. Each
// iteration attaches a fresh world, and only the load itself (the four
// passes and the finishing pass) is timed. Goals: Sample1 under 5 ms, the
// generated level under 100 ms.
//
// No library loads levels of this format, so there is no reference pair.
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

using fixtures::RecordBytes;
namespace wd = fixtures::worlddata;

constexpr int32_t kBigSize = 256;
constexpr int32_t kTypesPerKind = 16;

// The generated level's files, listed as the sample level lists its own.
fixtures::LevelFileSet BigLevelFiles()
{
    const tools::SampleLevelContent sample = tools::MakeSampleLevelContent();
    fixtures::LevelFileSet files;
    const std::string maps = "data/editor/Maps/Big";
    const std::string listed = "data\\editor\\Maps\\Big";

    // Nine definition kinds, each record only its id (and a room's floor
    // terrain, which must be defined).
    fixtures::WorldDataWriter definitions;
    definitions.AddRecords(wd::kTerrain, sample.terrains);
    struct Kind {
        int32_t chunk;
        int32_t idAt;
    };
    const Kind kinds[] = {{wd::kRoom, wd::kRoomIdAt},           {wd::kCreature, wd::kCreatureBaseIdAt},
                          {wd::kDoor, wd::kDoorIdAt},           {wd::kTrap, wd::kTrapIdAt},
                          {wd::kObject, wd::kObjectIdAt},       {wd::kUmbrexSpell, wd::kUmbrexSpellIdAt},
                          {wd::kCreatureSpell, wd::kCreatureSpellIdAt}, {wd::kShot, wd::kShotIdAt}};
    for (const Kind& kind : kinds) {
        std::vector<std::vector<uint8_t>> records;
        for (int32_t id = 1; id <= kTypesPerKind; ++id) {
            RecordBytes record(size_t(wd::RecordSizeOf(kind.chunk)));
            record.U8(size_t(kind.idAt), uint8_t(id));
            if (kind.chunk == wd::kRoom)
                record.U8(wd::kRoomTerrainAt, 3);
            records.push_back(record.Bytes());
        }
        definitions.AddRecords(kind.chunk, records);
    }
    files.Add(maps + "Definitions.vwd", definitions.Build());
    files.Add(maps + "Variables.vld", fixtures::WorldDataWriter().AddRecords(wd::kVariables, sample.variables).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, sample.players).Build());

    // Rock round the edge, earth with veins of gold, open floor and
    // player 3's floor in bands.
    fixtures::MapChunk map;
    map.width = kBigSize;
    map.height = kBigSize;
    for (int32_t y = 0; y < kBigSize; ++y) {
        for (int32_t x = 0; x < kBigSize; ++x) {
            uint8_t terrain = 2;
            uint8_t owner = 2;
            if (x == 0 || y == 0 || x == kBigSize - 1 || y == kBigSize - 1)
                terrain = 1;
            else if ((x / 8 + y / 8) % 5 == 0)
                terrain = 3;
            else if ((x * 7 + y * 3) % 23 == 0)
                terrain = 6;
            else if (x >= 100 && x < 140 && y >= 100 && y < 140)
                terrain = 8, owner = 3;
            fixtures::AppendMapTile(map.tiles, terrain, owner);
        }
    }
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(map).Build());

    fixtures::ThingsChunk things;
    for (int32_t i = 0; i < 200; ++i)
        things.things.push_back({wd::kThingObject, fixtures::ObjectThing(8 + i % 200, 16 + i / 40, uint8_t(1 + i % 16), 3).Bytes(), {}});
    for (int32_t i = 0; i < 50; ++i) {
        fixtures::CreatureThingFields creature;
        creature.column = 110 + i % 20;
        creature.row = 110 + i / 20;
        creature.type = uint8_t(1 + i % 16);
        creature.level = uint8_t(1 + i % 10);
        things.things.push_back({wd::kThingNeutralCreature, fixtures::NeutralCreatureThing(creature, 3).Bytes(), {}});
    }
    for (int32_t i = 0; i < 40; ++i) {
        things.things.push_back({wd::kThingDoor, fixtures::DoorThing(120 + i % 10, 130 + i / 10, 1, 3, 0).Bytes(), {}});
        things.things.push_back({wd::kThingTrap, fixtures::TrapThing(100 + i % 10, 135 + i / 10, 1, 3, 1).Bytes(), {}});
    }
    for (int32_t i = 0; i < 10; ++i)
        things.things.push_back({wd::kThingActionPoint,
                                 fixtures::ActionPointThing(20 * i + 10, 20, 0, 3, 10, 0x10, 0, uint8_t(i + 1), 0).Bytes(), {}});
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(things).Build());

    fixtures::TriggersChunk triggers;
    for (int16_t i = 1; i <= 100; ++i) {
        triggers.entries.push_back({wd::kWhenEntry, fixtures::TriggerNodeBytes(0, 30, i, int16_t(i < 100 ? i + 1 : 0), int16_t(-i), 34, 1), {}});
        triggers.entries.push_back({wd::kActionEntry, fixtures::TriggerNodeBytes(0, 5, int16_t(-i), 0, 0, 16, 0), {}});
    }
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(triggers).Build());

    fixtures::LevelChunk level = sample.level;
    RecordBytes information(wd::kLevelInformationSize);
    information.U16(wd::kInfoTriggerRootAt, 1).U16(wd::kInfoTicksPerSecondAt, 4);
    level.information = information.Bytes();
    level.files.clear();
    for (const char* file : {"Definitions.vwd", "Variables.vld", "Players.vld", "Map.vld", "Things.vld", "Triggers.vld"})
        level.files.push_back({0, listed + file});
    files.Add(maps + ".vwd", fixtures::WorldDataWriter().AddLevel(level).Build());
    return files;
}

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
