// The game loop's golden scenario: 10,000 turns of the sample level
// "Sample1" played as a game through the game manager, the local turn
// source and the recorder, one turn a frame, with a script of the world's
// own commands from the local player and its rival (player 4): dig
// selections and their undoing, clicks on the gold seam, alliances offered,
// accepted and broken, gifts of gold and mana both ways (a gift of gold
// is taken from the giver's treasuries: none yet in Sample1), game-speed
// changes, two pauses, a burst of sixteen gifts in one frame, commands the
// world does not take (a camera command, the two "nothing" commands), two
// rounds of the hand, slaps and Umbrex spells aimed at the local player's
// creatures and objects, and quiet stretches. Its per-turn records (seed,
// checksum, world-log hash) are golden: they are the same at -O0 and -O2, with g++ and clang, under
// the sanitizers, in playback of the game's own recording (which reports
// no out-of-sync), and when the script is written as a recording and
// played.
//
// Under the sanitizers the runs stop after the first 1,500 turns and are
// checked against the golden values of those turns: a sanitized turn of
// the sample level costs many times a plain one.
//
// The golden values live in GameManagerScenarioGolden.inc: a fingerprint of
// each block of 100 turn records, the records of every 500th turn and the
// last, and a fingerprint of all. They change only when a rule of the world
// changes on purpose (or a manager gets its full checksum). To re-record
// them after such a change, run this test with DEEPS_WRITE_GOLDEN set to the
// path of that file (in a plain build), and say in the commit why they
// moved.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "GameManagerScenario.h"
#include "fixtures/TempDir.h"
#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/ScenarioGolden.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

using gametest::GoldenSample;

#include "GameManagerScenarioGolden.inc"

constexpr int32_t kScenarioFrames = 10000;
#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kRunFrames = 1500;
#else
constexpr int32_t kRunFrames = kScenarioFrames;
#endif
constexpr size_t kBlockRecords = 100;
constexpr size_t kSampleEvery = 500;

const gametest::GoldenFormat kGoldenFormat{"GameManagerScenarioTest", kBlockRecords, kSampleEvery};

// Compares a run with the golden values (or writes them again, with
// DEEPS_WRITE_GOLDEN set to the golden file's path).
void ExpectGolden(const std::vector<TurnRecord>& records)
{
    if (const char* path = std::getenv("DEEPS_WRITE_GOLDEN")) {
        ASSERT_TRUE(gametest::WriteScenarioGolden(path, kGoldenFormat, records)) << path;
        GTEST_SKIP() << "golden values written to " << path;
    }
    gametest::ExpectScenarioGolden(
        records, gametest::MakeGoldenValues(kGoldenRecordCount, kGoldenBlocks, kGoldenSamples, kGoldenFingerprint),
        kGoldenFormat);
}

// The first turn record at which two runs differ, or -1.
int64_t FirstDifference(const std::vector<TurnRecord>& a, const std::vector<TurnRecord>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!(a[i] == b[i]))
            return int64_t(i);
    return a.size() == b.size() ? -1 : int64_t(a.size() < b.size() ? a.size() : b.size());
}

bool HasOutOfSyncReport(const std::string& log)
{
    return log.find("Out Of Sync") != std::string::npos || log.find("Need To Resync") != std::string::npos;
}

// The recorder forces every turn's record to the disc (fsync), which on a
// disc file system costs milliseconds a turn. For the length of a test the
// temporary folders go to the memory file system when the machine has one;
// the same calls are made, they only return sooner.
class TemporaryFoldersInMemory {
public:
    TemporaryFoldersInMemory()
    {
        const char* current = std::getenv("TMPDIR");
        m_had = current != nullptr;
        if (m_had)
            m_saved = current;
        std::error_code error;
        if (std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK | X_OK) == 0)
            setenv("TMPDIR", "/dev/shm", 1);
    }
    ~TemporaryFoldersInMemory()
    {
        if (m_had)
            setenv("TMPDIR", m_saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TemporaryFoldersInMemory(const TemporaryFoldersInMemory&) = delete;
    TemporaryFoldersInMemory& operator=(const TemporaryFoldersInMemory&) = delete;

private:
    bool m_had = false;
    std::string m_saved;
};

// The tags of the sample level's local player (3) and its rival (4), and
// of the local player's brawler, its two workers, the loose gold pile on
// its floor and the level's call-to-arms banner: the same in every run, as
// the tag hint is reset at every game start.
struct SamplePlayers {
    uint16_t Local = 0;
    uint16_t Rival = 0;
    uint16_t Brawler = 0;
    uint16_t Workers[2] = {};
    uint16_t Gold = 0;
    uint16_t Banner = 0;
};

bool WriteSample(ScenarioDriver& driver)
{
    return tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder());
}

SamplePlayers ScenarioPlayers()
{
    ScenarioDriver driver;
    SamplePlayers players;
    EXPECT_TRUE(WriteSample(driver) && driver.StartLevel(tools::kSampleLevelName));
    CWorld& world = driver.World();
    players.Local = world.GetLocalPlayerId();
    if (CPlayer* rival = world.Players.GetPlayerByNumber(tools::kSampleRival))
        players.Rival = rival->TagId;
    size_t workers = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        const uint8_t type = static_cast<CCreature*>(thing)->TypeId;
        if (thing->PlayerId != players.Local)
            return;
        if (type == tools::kSampleBrawler && players.Brawler == 0)
            players.Brawler = thing->TagId;
        if (type == tools::kSampleWorker && workers < 2)
            players.Workers[workers++] = thing->TagId;
    });
    WalkTagList<CThing>(world.Things.ThingsList[kThingObject], &CThing::TypeNode, [&](CThing* thing) {
        const uint8_t type = static_cast<CObject*>(thing)->TypeId;
        if (type == objecttype::kCallToArms && players.Banner == 0)
            players.Banner = thing->TagId;
        if ((thing->Position.x >> 12) == 7 && (thing->Position.y >> 12) == 7 && players.Gold == 0)
            players.Gold = thing->TagId;
    });
    EXPECT_NE(players.Brawler, 0);
    EXPECT_NE(players.Workers[1], 0);
    EXPECT_NE(players.Gold, 0);
    EXPECT_NE(players.Banner, 0);
    return players;
}

PlayerCommand GoldenCommand(int32_t type, uint16_t player, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
{
    PlayerCommand command;
    command.Type = type;
    command.Player = player;
    command.Param1 = p1;
    command.Param2 = p2;
    command.Param3 = p3;
    return command;
}

int32_t GoldenTileWord(int32_t x, int32_t y)
{
    return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}

int32_t GoldenCentre(int32_t tile) { return tile * 4096 + 2048; }

// The hand, slap and cast commands of one frame of a 100-frame round (step
// 0 to 100): the brawler picked up and dropped, the gold pile picked up and
// dropped, both workers grabbed and dropped one by one, a dead-body pick-up
// aimed at the brawler (refused: it is alive), slaps of the brawler and of
// the level's banner, gold taken from the treasury into the hand and
// dropped, and casts, each refused when the player's mana or the spell's
// recharge does not allow it: a worker on the player's floor, the heal on
// the brawler, the call to arms on the gold pile, the reaper and the
// once-a-game fire storm east of the player's rooms.
void AddHandAndCasts(std::vector<PlayerCommand>& commands, int32_t step, const SamplePlayers& p)
{
    const uint16_t me = p.Local;
    const int32_t twoWorkers = int32_t(uint32_t(p.Workers[0]) | uint32_t(p.Workers[1]) << 16);
    switch (step) {
    case 0: commands.push_back(GoldenCommand(57, me, p.Brawler)); break;
    case 4: commands.push_back(GoldenCommand(61, me, GoldenCentre(8), GoldenCentre(8), 512 << 16)); break;
    case 10: commands.push_back(GoldenCommand(59, me, p.Gold)); break;
    case 14: commands.push_back(GoldenCommand(61, me, GoldenCentre(10), GoldenCentre(7), 0)); break;
    case 20: commands.push_back(GoldenCommand(58, me, twoWorkers)); break;
    case 24: commands.push_back(GoldenCommand(61, me, GoldenCentre(7), GoldenCentre(9), 0)); break;
    case 26: commands.push_back(GoldenCommand(61, me, GoldenCentre(8), GoldenCentre(9), 0)); break;
    case 28: commands.push_back(GoldenCommand(60, me, p.Brawler)); break;
    case 30: commands.push_back(GoldenCommand(62, me, p.Brawler, 1024)); break;
    case 34: commands.push_back(GoldenCommand(63, me, p.Banner, 0)); break;
    case 40: commands.push_back(GoldenCommand(105, me, 100)); break;
    case 44: commands.push_back(GoldenCommand(61, me, GoldenCentre(9), GoldenCentre(8), 0)); break;
    case 50:
        commands.push_back(GoldenCommand(54, me, tools::kSampleSpellWorker, GoldenCentre(7), GoldenCentre(10)));
        break;
    case 60: commands.push_back(GoldenCommand(55, me, tools::kSampleSpellHeal, p.Brawler)); break;
    case 70: commands.push_back(GoldenCommand(56, me, tools::kSampleSpellCallToArms, p.Gold)); break;
    case 80:
        commands.push_back(GoldenCommand(54, me, tools::kSampleSpellReaper, GoldenCentre(19), GoldenCentre(12)));
        break;
    case 90:
        commands.push_back(GoldenCommand(54, me, tools::kSampleSpellOnce, GoldenCentre(20), GoldenCentre(12)));
        break;
    default: break;
    }
}

// The commands of each frame (index 0 is frame 1), at most 16 a frame, so
// that each frame's commands travel in that frame's packet.
std::vector<std::vector<PlayerCommand>> SampleScript(int32_t frames, SamplePlayers players)
{
    std::vector<std::vector<PlayerCommand>> script(size_t(frames > 0 ? frames : 0));
    // A small linear congruential sequence picks places and amounts; it is
    // the script's own and never touches the world's seed. Each value is
    // drawn into its own variable, in order: the order in which a call's
    // arguments are evaluated differs between compilers.
    uint32_t state = 12345;
    auto next = [&state](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return int32_t((state >> 8) % range);
    };
    const uint16_t local = players.Local;
    const uint16_t rival = players.Rival;
    for (int32_t frame = 1; frame <= frames; ++frame) {
        std::vector<PlayerCommand>& commands = script[size_t(frame - 1)];
        // Quiet stretches: the first 150 frames and frames 4001 to 5000.
        if (frame <= 150 || (frame > 4000 && frame <= 5000))
            continue;
        // Dig selections inside the rock ring, some of them undone later;
        // every fifth one reaches past the map's edge.
        if (frame % 97 == 0) {
            const int32_t x0 = 1 + next(28);
            const int32_t y0 = 1 + next(28);
            const int32_t w = next(6);
            const int32_t h = next(6);
            const int32_t stretch = (frame / 97) % 5 == 0 ? 40 : 0;
            commands.push_back(GoldenCommand(40, local, GoldenTileWord(x0, y0), GoldenTileWord(x0 + w + stretch, y0 + h)));
        }
        if (frame % 251 == 0) {
            const int32_t x0 = 1 + next(28);
            const int32_t y0 = 1 + next(28);
            commands.push_back(GoldenCommand(41, local, GoldenTileWord(x0, y0), GoldenTileWord(x0 + 8, y0 + 8)));
        }
        // Clicks on the gold seam: select its connected tiles, then clear them.
        if (frame % 211 == 0)
            commands.push_back(GoldenCommand(42, local, GoldenTileWord(27, 6), (frame / 211) % 2));
        // Alliances: offered by the local player, accepted by the rival,
        // broken by one side or the other.
        if (frame % 389 == 0)
            commands.push_back(GoldenCommand(118, local, rival, 1));
        if (frame % 389 == 5)
            commands.push_back(GoldenCommand(123, rival, local));
        if (frame % 389 == 200)
            commands.push_back(GoldenCommand(122, (frame / 389) % 2 ? rival : local, (frame / 389) % 2 ? local : rival));
        // Gifts of gold and mana, both ways.
        if (frame % 53 == 0) {
            const int32_t amount = 1 + next(200);
            commands.push_back(GoldenCommand(119, (frame / 53) % 3 ? local : rival, (frame / 53) % 3 ? rival : local, amount));
        }
        if (frame % 131 == 0) {
            const int32_t amount = 1 + next(50);
            commands.push_back(GoldenCommand(120, local, rival, amount));
        }
        // Commands the world does not take: a camera command, and the two
        // that do nothing.
        if (frame % 301 == 0) {
            const int32_t x = next(100000);
            const int32_t y = next(100000);
            commands.push_back(GoldenCommand(2, local, x, 0, y));
        }
        if (frame % 503 == 0)
            commands.push_back(GoldenCommand(32 + 12 * (frame % 2), local));
        // A burst of sixteen gifts in one frame.
        if (frame == 2500)
            for (int32_t i = 0; i < 16; ++i)
                commands.push_back(GoldenCommand(119, local, rival, i + 1));
        // Two pauses, the second one resumed twice and paused twice.
        if (frame == 2000 || frame == 7000 || frame == 7010)
            commands.push_back(GoldenCommand(92, local, 1));
        if (frame == 2100 || frame == 7050 || frame == 7060)
            commands.push_back(GoldenCommand(92, local, 0));
        // Game speed: 8, then 6, then the limits, then 4 again.
        if (frame == 3000)
            commands.push_back(GoldenCommand(46, local, 8));
        if (frame == 3500)
            commands.push_back(GoldenCommand(45, local, -2));
        if (frame == 6000)
            commands.push_back(GoldenCommand(45, local, 40));
        if (frame == 6500)
            commands.push_back(GoldenCommand(46, local, -5));
        if (frame == 8000)
            commands.push_back(GoldenCommand(46, local, 4));
        // The hand, slaps and casts of the local player, twice: frames 200
        // to 300 and 5200 to 5300.
        if ((frame >= 200 && frame <= 300) || (frame >= 5200 && frame <= 5300))
            AddHandAndCasts(commands, frame % 1000 - 200, players);
    }
    return script;
}

} // namespace

TEST(GameLoopGoldenScenario, TheGameAndThePlaybackOfItsRecordingMatchTheGoldenTurns)
{
    TemporaryFoldersInMemory memory;
    const SamplePlayers players = ScenarioPlayers();
    ASSERT_NE(players.Rival, 0);
    const auto script = SampleScript(kRunFrames, players);
    std::vector<TurnRecord> live;
    std::vector<TurnRecord> played;
    {
        ScenarioDriver driver;
        ASSERT_TRUE(WriteSample(driver));
        ASSERT_TRUE(driver.RecordTo("golden"));
        ASSERT_TRUE(driver.StartLevel(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
        for (size_t i = 0; i < script.size(); ++i)
            for (const PlayerCommand& command : script[i])
                driver.AddInput(int32_t(i + 1), command);
        live = driver.RunFrames(kRunFrames);
        EXPECT_EQ(driver.FramesRun(), kRunFrames);
        EXPECT_EQ(driver.Manager().Paused, 0);
        if (kRunFrames == kScenarioFrames) {
            EXPECT_EQ(driver.Manager().TurnsPerSecond, 4);
        }
        driver.EndGame();
        EXPECT_FALSE(HasOutOfSyncReport(driver.Environment().ReadMessageLog()));

        // The same install folder: the recording is there.
        ScenarioDriver playback;
        ASSERT_TRUE(WriteSample(playback));
        std::string recording;
        ASSERT_TRUE(fixtures::ReadFileBytes(driver.Environment().Folder() + "PacketRecord/golden.sav", recording));
        std::filesystem::create_directories(playback.Environment().Folder() + "PacketRecord");
        ASSERT_TRUE(fixtures::WriteFileBytes(playback.Environment().Folder() + "PacketRecord/golden.sav",
                                             recording.data(), recording.size()));
        ASSERT_TRUE(playback.PlayBack("golden"));
        ASSERT_TRUE(playback.StartLevel()) << playback.Environment().ReadMessageLog();
        played = playback.RunFrames(kRunFrames);
        const std::string log = playback.Environment().ReadMessageLog();
        EXPECT_FALSE(HasOutOfSyncReport(log)) << "the replay departs from the recorded game";
    }
    ASSERT_EQ(live.size(), size_t(kRunFrames));
    EXPECT_EQ(FirstDifference(live, played), -1) << "the playback differs from the game";
    EXPECT_NE(live[200].Seed, live[1400].Seed) << "the sample's creatures draw on the world's seed";
    ExpectGolden(live);
}

TEST(GameLoopGoldenScenario, TheScriptWrittenAsARecordingPlaysTheSameGame)
{
    TemporaryFoldersInMemory memory;
    const auto script = SampleScript(kRunFrames, ScenarioPlayers());
    ScenarioDriver::Options options;
    options.LevelName = u"Sample1";
    ScenarioDriver driver(std::move(options));
    ASSERT_TRUE(WriteSample(driver));
    for (size_t i = 0; i < script.size(); ++i)
        for (const PlayerCommand& command : script[i])
            driver.AddCommand(uint32_t(i + 1), command);
    ASSERT_TRUE(driver.WriteScriptAsRecording("script", kRunFrames));
    ASSERT_TRUE(driver.PlayBack("script"));
    ASSERT_TRUE(driver.StartLevel()) << driver.Environment().ReadMessageLog();
    const std::vector<TurnRecord> records = driver.RunFrames(kRunFrames);
    ExpectGolden(records);
}

// A front-end scene (game mode 5) starts at 4 turns a second whatever the
// speed before it; any other game keeps the speed until its level load
// sets the game settings' own.
TEST(GameLoopGoldenScenario, AFrontEndSceneStartsAtFourTurnsASecond)
{
    for (const int32_t mode : {5, 1}) {
        ScenarioDriver::Options options = looptest::ScenarioOptions();
        options.GameMode = mode;
        ScenarioDriver driver(std::move(options));
        driver.Manager().TurnsPerSecond = 9;
        ASSERT_TRUE(driver.StartGame(looptest::BuildScenarioWorld)) << mode;
        EXPECT_EQ(driver.Manager().TurnsPerSecond, mode == 5 ? 4 : 9) << mode;
    }
}
