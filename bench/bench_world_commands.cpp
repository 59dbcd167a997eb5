// World command timings: dispatching one 16-command turn packet on the
// sample level "Sample1" (half of its commands refused: dead player tags,
// types without a handler, tiles off the map), selecting a 256 x 256
// rectangle of diggable rock to dig (type 40, the shell walk: 479 tasks
// made, the pool's reserve then refuses every further tile) and selecting
// a 256 x 256 seam of gold with one click (type 42, the scanline fill over
// the whole map; the pool fills on the way). Goals: a packet under 2 us;
// types 40 and 42 each under 5 ms.
//
// No library dispatches these commands, so there is no reference pair.
#include "fixtures/TempDir.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/players/Player.h"
#include "game/world/Map.h"
#include "game/world/Tag.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/StringHelpers.h"
#include "tools/SampleLevel.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int32_t kSide = 256;
constexpr uint8_t kRock = 1;
constexpr uint8_t kGold = 2;

// A private install folder with the sample level, for the whole run.
struct Install {
    fixtures::TempDir dir;
    Install()
    {
        tools::MakeSampleLevelFiles().WriteAll(dir.Path());
        SetBaseDirectory(dir.Path().c_str());
        g_LibraryLogs.CloseLogs();
        SetLogDirectory(dir.Path().c_str());
        const std::string editor = dir.Path() + "data\\editor\\";
        StringCopy(GetSettings().Paths.EditorPath, sizeof GetSettings().Paths.EditorPath, editor.c_str());
        GetSettings().Game.LocalPlayerNumber = tools::kSampleLocalPlayer;
        GetSettings().Game.GameMode = 1;
    }
};

Install& TheInstall()
{
    static Install install;
    return install;
}

PlayerCommand Command(int32_t type, uint16_t player, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
{
    PlayerCommand command;
    command.Type = type;
    command.Player = player;
    command.Param1 = p1;
    command.Param2 = p2;
    command.Param3 = p3;
    return command;
}

int32_t TileWord(int32_t x, int32_t y)
{
    return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}

void BM_PacketSample1(benchmark::State& state)
{
    TheInstall();
    CWorld world;
    CGameManager manager;
    ResetTagHint();
    manager.GameTurn = 1;
    if (manager.AttachWorld(&world) != 1 || !world.LoadLevel(tools::kSampleLevelName)) {
        state.SkipWithError("Sample1 did not load");
        return;
    }
    uint16_t partner = 0;
    world.Players.CreatePlayer(4, &partner);
    const uint16_t local = world.GetLocalPlayerId();
    const uint16_t dead = uint16_t(kTagIdCount - 1);
    // Eight run (their effects repeat: the same selections, speed, offer and
    // flags every time); eight are refused (dead player tags, types without
    // a handler, places off the map).
    const PlayerCommand packet[kTurnPacketMaxCommands] = {
        Command(40, local, TileWord(2, 2), TileWord(5, 4)),
        Command(40, dead, TileWord(2, 2), TileWord(5, 4)),
        Command(46, local, 8),
        Command(46, dead, 8),
        Command(118, local, partner, 1),
        Command(118, dead, partner, 1),
        Command(20, local, 1),
        Command(99, local),
        Command(41, local, TileWord(20, 20), TileWord(22, 22)),
        Command(40, local, TileWord(40, 40), TileWord(50, 50)),
        Command(42, local, TileWord(27, 6), 1),
        Command(0, local),
        Command(34, local, 1),
        Command(135, local, 3, -1, 0),
        Command(45, local, 0),
        Command(32, dead),
    };
    int64_t handled = 0;
    for (auto _ : state) {
        for (const PlayerCommand& command : packet)
            handled += world.RunPacketCommand(command) != 0;
    }
    benchmark::DoNotOptimize(handled);
    state.counters["handled"] = double(handled) / double(state.iterations());
    manager.DetachWorld();
}

// A world with a 256 x 256 map of diggable rock (or gold, valuable too) and
// the players 1 to 3.
struct BigMap {
    CWorld world;
    CGameManager manager;
    uint16_t local = 0;

    bool Open(bool gold)
    {
        TheInstall();
        ResetTagHint();
        manager.GameTurn = 1;
        if (manager.AttachWorld(&world) != 1)
            return false;
        uint16_t tag = 0;
        if (!world.Players.CreatePlayer(1, &tag) || !world.Players.CreatePlayer(2, &tag) ||
            !world.Players.CreatePlayer(3, &local))
            return false;
        world.LocalPlayerId = local;
        if (!world.TerrainTypes.Allocate(8))
            return false;
        for (uint8_t id : {kRock, kGold}) {
            TerrainDefinition& terrain = world.TerrainTypes.Records[id];
            terrain.Id = id;
            terrain.Flags = kTerrainSolid | kTerrainDiggable;
            terrain.InitialHealth = terrain.FullHealth = 1000;
            terrain.TerrainAtFullHealth = terrain.TerrainAtZeroHealth = id;
            ++world.TerrainTypes.Used;
        }
        world.TerrainTypes.Records[kGold].SpecialValue = 200;
        if (!world.Map.Open(&world, kSide, kSide))
            return false;
        if (gold) {
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x)
                    world.Map.GetMapElement(uint32_t(x), uint32_t(y))->TerrainType = kGold;
        }
        return true;
    }
    ~BigMap()
    {
        world.Map.Close();
        manager.DetachWorld();
    }
};

void TimeSelection(benchmark::State& state, bool gold, const PlayerCommand& command)
{
    BigMap big;
    if (!big.Open(gold)) {
        state.SkipWithError("the map did not open");
        return;
    }
    CPlayer* player = big.world.GetPlayer(big.local);
    PlayerCommand aimed = command;
    aimed.Player = big.local;
    int64_t tasks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        player->Tasks.Open();
        state.ResumeTiming();
        big.world.ExecuteCommand(aimed);
        tasks += kTaskPoolSize - player->Tasks.GetFreeTaskCount();
    }
    state.counters["tasks"] = double(tasks) / double(state.iterations());
}

void BM_SelectDigArea256(benchmark::State& state)
{
    TimeSelection(state, false, Command(40, 0, TileWord(0, 0), TileWord(kSide - 1, kSide - 1)));
}

void BM_SelectSeam256(benchmark::State& state)
{
    TimeSelection(state, true, Command(42, 0, TileWord(128, 128), 1));
}

} // namespace

BENCHMARK(BM_PacketSample1)->Name("WorldCommands/Packet16Sample1")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectDigArea256)->Name("WorldCommands/SelectDigArea256")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectSeam256)->Name("WorldCommands/SelectSeam256")->Unit(benchmark::kMillisecond);
