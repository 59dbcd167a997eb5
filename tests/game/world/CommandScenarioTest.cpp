// World commands on the sample level: the level reload (102) and a golden
// command script (dig selections, game speed, alliances, leaving) whose
// per-turn records are pinned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/MapTestSupport.h"
#include "game/world/LoadingScreen.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

namespace {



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

bool LoadSample(gametest::ScenarioDriver& driver)
{
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()))
        return false;
    // The reload reads the level name of the game settings (the driver
    // restores it afterwards).
    GetSettings().Game.SetLevelName(u"Sample1");
    return driver.Load(tools::kSampleLevelName);
}

// ---- The level reload ---------------------------------------------------------------

TEST(CommandReload, TheLevelRestartsWithEmptyBattlesAndTremorsAtTurnOne)
{
    maptest::MapRecordingEngine engine;
    gametest::ScenarioDriver driver;
    driver.Manager().Engine = &engine;
    ASSERT_TRUE(LoadSample(driver)) << driver.Environment().ReadMessageLog();
    CWorld& world = driver.World();
    const uint16_t local = world.GetLocalPlayerId();
    const uint32_t loadedChecksum = world.ComputeChecksum();
    driver.Run(5);
    ASSERT_EQ(driver.Manager().GameTurn, 6u);

    // Left-overs of the old run: a dug tile, tasks, a battle, a tremor,
    // the game-over flag and an objective.
    ASSERT_EQ(world.ExecuteCommand(Command(40, local, TileWord(3, 3), TileWord(6, 6))), 1);
    ASSERT_GT(world.GetPlayer(local)->Tasks.GetTaskCount(1), 0);
    world.Battles[0].MemberCount = 3;
    world.Battles[0].MemberList = 77;
    world.Tremors[0].Radius = 4096;
    world.Tremors[0].Duration = 40;
    world.GameOver = 1;
    world.LevelObjectives[0].Objective = 5;
    world.LevelObjectives[0].Reached = 1;
    engine.messages.clear();

    ASSERT_EQ(world.ExecuteCommand(Command(102, local)), 1) << driver.Environment().ReadMessageLog();
    EXPECT_EQ(driver.Manager().GameTurn, 1u);
    for (const Battle& battle : world.Battles) {
        EXPECT_EQ(battle.MemberCount, 0u);
        EXPECT_EQ(battle.MemberList, 0);
    }
    for (const CTremor& tremor : world.Tremors)
        EXPECT_EQ(tremor.Radius, 0);
    EXPECT_EQ(world.GameOver, 0);
    EXPECT_EQ(world.LevelObjectives[0].Objective, 0);
    EXPECT_EQ(world.LevelObjectives[0].Reached, 0);
    const std::vector<GameMessage> starts = engine.MessagesOf(kMessageLevelStart);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].Param1, 1);
    // The same level as loaded: the local player's tag, the map and the
    // world's checksum; the old tasks are gone with the old players.
    EXPECT_EQ(world.GetLocalPlayerId(), local);
    ASSERT_NE(world.GetPlayer(local), nullptr);
    EXPECT_EQ(world.GetPlayer(local)->Tasks.GetTaskCount(1), 0);
    EXPECT_EQ(world.Map.Width, 32u);
    EXPECT_EQ(world.ComputeChecksum(), loadedChecksum);
    EXPECT_EQ(world.GetWaterTerrainTypeId(), 4);
    EXPECT_EQ(world.GetLavaTerrainTypeId(), 5);
    // And it runs on.
    const auto& records = driver.Run(3);
    EXPECT_EQ(records.back().StillInGame, 1);
}

// The pictures the reload asked for, and whether the old level was still
// open at that moment.
std::vector<std::string> g_reloadPictures;
std::vector<bool> g_reloadMapOpen;
CWorld* g_reloadWorld = nullptr;

int32_t RecordReloadPicture(QvScreenSurface&, const char* name, int32_t)
{
    g_reloadPictures.push_back(name);
    g_reloadMapOpen.push_back(g_reloadWorld && g_reloadWorld->Map.Opened != 0);
    return 0;
}

TEST(CommandReload, TheLoadingPictureIsShownAndFreedBeforeTheOldLevelCloses)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(LoadSample(driver));
    CWorld& world = driver.World();
    g_reloadPictures.clear();
    g_reloadMapOpen.clear();
    g_reloadWorld = &world;
    const LoadingPictureLoader savedLoader = GetLoadingPictureLoader();
    SetLoadingPictureLoader(&RecordReloadPicture);
    const int32_t result = world.ExecuteCommand(Command(102, world.GetLocalPlayerId()));
    SetLoadingPictureLoader(savedLoader);
    g_reloadWorld = nullptr;
    ASSERT_EQ(result, 1) << driver.Environment().ReadMessageLog();
    ASSERT_EQ(g_reloadPictures.size(), 1u);
    EXPECT_EQ(g_reloadPictures[0].rfind("LoadingScreen\\LoadingScreen", 0), 0u) << g_reloadPictures[0];
    EXPECT_TRUE(g_reloadMapOpen[0]) << "shown before the old level is shut down";
    EXPECT_EQ(world.LoadingScreenLoaded, 0) << "and freed at once";
}

TEST(CommandReload, ALevelNameThatIsNoPlainFileNameIsRefused)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(LoadSample(driver));
    CWorld& world = driver.World();
    const uint32_t before = world.ComputeChecksum();
    for (const char16_t* name : {u"..\\Sample1", u"Maps/Sample1", u""}) {
        GetSettings().Game.SetLevelName(name);
        EXPECT_EQ(world.ExecuteCommand(Command(102, world.GetLocalPlayerId())), 0);
    }
    EXPECT_EQ(world.ComputeChecksum(), before) << "nothing was torn down";
    EXPECT_NE(driver.Environment().ReadMessageLog().find("Unable to load level"), std::string::npos);
}

// ---- The golden command script --------------------------------------------------------

// Beside the driver's records, a per-turn hash of what these commands change
// that the world checksum does not yet cover: the local player's task stack,
// the alliance tables of players 3 and 4, their flag words and the game
// speed.
struct ScriptRecord {
    uint32_t Turn = 0;
    uint32_t Tasks = 0;
    uint32_t Alliances = 0;
    uint32_t Flags = 0;
    int32_t TurnsPerSecond = 0;
    bool operator==(const ScriptRecord&) const = default;
};

uint64_t Fold(uint64_t hash, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        hash ^= (value >> (8 * i)) & 0xFFu;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

TEST(CommandScript, DigSelectionsSpeedAlliancesAndLeavingGiveGoldenTurns)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(LoadSample(driver));
    CWorld& world = driver.World();
    const uint16_t local = world.GetLocalPlayerId();
    // Sample1's second ruling player.
    ASSERT_NE(world.Players.GetPlayerByNumber(4), nullptr);
    const uint16_t rival = world.Players.GetPlayerByNumber(4)->TagId;
    CPlayer* localPlayer = world.GetPlayer(local);
    CPlayer* rivalPlayer = world.GetPlayer(rival);

    driver.AddCommand(2, Command(40, local, TileWord(2, 2), TileWord(12, 8)));
    driver.AddCommand(3, Command(42, local, TileWord(27, 6), 1));
    driver.AddCommand(4, Command(46, local, 8));
    driver.AddCommand(5, Command(45, local, 20));
    driver.AddCommand(6, Command(118, local, rival, 1));
    driver.AddCommand(7, Command(123, rival, local));
    driver.AddCommand(8, Command(41, local, TileWord(8, 8), TileWord(4, 4)));
    driver.AddCommand(9, Command(40, local, TileWord(40, 40), TileWord(-3, 20)));
    driver.AddCommand(10, Command(45, local, -30));
    driver.AddCommand(11, Command(122, rival, local));
    driver.AddCommand(12, Command(42, local, TileWord(27, 6), 0));
    // Refused: a dead player tag, an unknown type, a seam click off the map.
    driver.AddCommand(13, Command(40, uint16_t(kTagIdCount - 1), TileWord(2, 2), TileWord(5, 5)));
    driver.AddCommand(13, Command(99, local));
    driver.AddCommand(13, Command(42, local, TileWord(32, 6), 1));
    driver.AddCommand(14, Command(1, rival));
    driver.AddCommand(20, Command(1, local));

    std::vector<ScriptRecord> script;
    driver.SetAfterTurn([&](gametest::ScenarioDriver& d) {
        ScriptRecord record;
        record.Turn = d.Manager().GameTurn - 1;   // the turn that ran
        record.Tasks = localPlayer->Tasks.GetChecksum();
        for (int i = 0; i < 8; ++i)
            record.Alliances = record.Alliances * 31 + localPlayer->Ally[i] * 3 + localPlayer->OfferedAllyTo[i] +
                               rivalPlayer->Ally[i] * 7 + rivalPlayer->OfferedAllyTo[i] * 5;
        record.Flags = localPlayer->PlayerFlags ^ (rivalPlayer->PlayerFlags << 1);
        record.TurnsPerSecond = d.Manager().TurnsPerSecond;
        script.push_back(record);
    });
    const auto& records = driver.Run(30);

    // The local player left in turn 20.
    ASSERT_EQ(records.size(), 20u);
    EXPECT_NE(localPlayer->PlayerFlags & kPlayerFlagLeftGame, 0u);
    EXPECT_EQ(rivalPlayer->PlayerFlags & kPlayerFlagActive, 0u);
    // Record i is turn i + 1: speed 8 in turn 4, 8 + 20 gives 16 in turn 5,
    // 16 - 30 gives 2 in turn 10.
    EXPECT_EQ(script[3].TurnsPerSecond, 8);
    EXPECT_EQ(script[4].TurnsPerSecond, 16);
    EXPECT_EQ(script[9].TurnsPerSecond, 2);

    uint64_t scriptHash = 0xcbf29ce484222325ull;
    for (const ScriptRecord& r : script) {
        for (uint32_t value : {r.Turn, r.Tasks, r.Alliances, r.Flags, uint32_t(r.TurnsPerSecond)})
            scriptHash = Fold(scriptHash, value);
    }
    // Golden: the world's records (the things' own turns draw from the seed)
    // and the script's own hash of what the world checksum does not count
    // yet. Sample1's nine creatures count in the checksum, their name and
    // blood-colour draws at load move the seed, and they live their turns
    // (idle states, needs, the neutral claim). The rival is the level's own
    // player 4, whose flags the script hash folds in. Its eight objects
    // count too (their positions, the object table, the chicken's draws).
    EXPECT_EQ(records.front().Checksum, 2905190493u);
    EXPECT_EQ(records.back().Checksum, 1745859214u);
    EXPECT_EQ(records.back().Seed, 3882783399u);
    EXPECT_EQ(gametest::ScenarioDriver::Fingerprint(records), 12759026787728350830ull);
    EXPECT_EQ(script[1].Tasks, 250987u);
    EXPECT_EQ(scriptHash, 8702136698968954307ull);
}

} // namespace
