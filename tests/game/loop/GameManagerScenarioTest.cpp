// The game loop's golden scenario: 10,000 turns of the fixture level (see
// GameManagerScenario.h) played as a game through the game manager, the
// local turn source and the recorder, one turn a frame. Its per-turn
// records (seed, checksum, world-log hash) are golden: they are the same at
// -O0 and -O2, with g++ and clang, under the sanitizers, in playback of the
// game's own recording (which reports no out-of-sync), and when the script
// is written as a recording and played.
//
// The golden values live in GameManagerScenarioGolden.inc: a fingerprint of
// each block of 100 turn records, the records of every 500th turn and the
// last, and a fingerprint of all. They change only when a rule of the world
// changes on purpose (or a manager gets its full checksum). To re-record
// them after such a change, run this test with DEEPS_WRITE_GOLDEN set to the
// path of that file, and say in the commit why they moved.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "GameManagerScenario.h"
#include "fixtures/TempDir.h"
#include "game/support/ScenarioDriver.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

struct GoldenSample {
    uint32_t Record;  // 0-based index of the turn record
    uint32_t Turn;
    uint32_t Seed;
    uint32_t Checksum;
};

#include "GameManagerScenarioGolden.inc"

constexpr int32_t kScenarioFrames = 10000;
constexpr size_t kBlockRecords = 100;
constexpr size_t kSampleEvery = 500;

std::vector<TurnRecord> Slice(const std::vector<TurnRecord>& records, size_t first, size_t count)
{
    const size_t end = first + count < records.size() ? first + count : records.size();
    return std::vector<TurnRecord>(records.begin() + std::ptrdiff_t(first), records.begin() + std::ptrdiff_t(end));
}

bool WriteGolden(const char* path, const std::vector<TurnRecord>& records)
{
    FILE* file = std::fopen(path, "w");
    if (!file)
        return false;
    std::fprintf(file, "// Golden values of GameManagerScenarioTest, written by that test with\n"
                       "// DEEPS_WRITE_GOLDEN set to this file's path. Re-record them only when a rule\n"
                       "// of the world changed on purpose, and say why in the commit.\n");
    std::fprintf(file, "constexpr size_t kGoldenRecordCount = %zu;\n", records.size());
    std::fprintf(file, "constexpr uint64_t kGoldenBlocks[] = {\n");
    for (size_t first = 0; first < records.size(); first += kBlockRecords)
        std::fprintf(file, "    0x%016llxull,\n",
                     static_cast<unsigned long long>(ScenarioDriver::Fingerprint(Slice(records, first, kBlockRecords))));
    std::fprintf(file, "};\n");
    std::fprintf(file, "constexpr GoldenSample kGoldenSamples[] = {\n");
    for (size_t i = 0; i < records.size(); ++i) {
        if (i % kSampleEvery != kSampleEvery - 1 && i != records.size() - 1)
            continue;
        std::fprintf(file, "    {%zu, %u, 0x%08xu, 0x%08xu},\n", i, records[i].Turn, records[i].Seed,
                     records[i].Checksum);
    }
    std::fprintf(file, "};\n");
    std::fprintf(file, "constexpr uint64_t kGoldenFingerprint = 0x%016llxull;\n",
                 static_cast<unsigned long long>(ScenarioDriver::Fingerprint(records)));
    return std::fclose(file) == 0;
}

// Compares a run with the golden values; on a difference, names the first
// block of 100 turns that differs and lists its records.
void ExpectGolden(const std::vector<TurnRecord>& records)
{
    if (const char* path = std::getenv("DEEPS_WRITE_GOLDEN")) {
        ASSERT_TRUE(WriteGolden(path, records)) << path;
        GTEST_SKIP() << "golden values written to " << path;
    }
    ASSERT_EQ(records.size(), kGoldenRecordCount);
    const size_t blocks = sizeof kGoldenBlocks / sizeof kGoldenBlocks[0];
    ASSERT_EQ((records.size() + kBlockRecords - 1) / kBlockRecords, blocks);
    for (size_t block = 0; block < blocks; ++block) {
        const std::vector<TurnRecord> slice = Slice(records, block * kBlockRecords, kBlockRecords);
        if (ScenarioDriver::Fingerprint(slice) == kGoldenBlocks[block])
            continue;
        std::string listing;
        for (size_t i = 0; i < slice.size(); ++i) {
            char line[128];
            std::snprintf(line, sizeof line, "  record %zu: turn %u seed %08X checksum %08X log %016llX\n",
                          block * kBlockRecords + i, slice[i].Turn, slice[i].Seed, slice[i].Checksum,
                          static_cast<unsigned long long>(slice[i].WorldLogHash));
            listing += line;
        }
        ADD_FAILURE() << "the first block that differs from the golden values: records " << block * kBlockRecords
                      << " to " << block * kBlockRecords + slice.size() - 1 << "\n"
                      << listing;
        break;
    }
    for (const GoldenSample& sample : kGoldenSamples) {
        ASSERT_LT(sample.Record, records.size());
        const TurnRecord& record = records[sample.Record];
        EXPECT_EQ(record.Turn, sample.Turn) << "record " << sample.Record;
        EXPECT_EQ(record.Seed, sample.Seed) << "record " << sample.Record;
        EXPECT_EQ(record.Checksum, sample.Checksum) << "record " << sample.Record;
    }
    EXPECT_EQ(ScenarioDriver::Fingerprint(records), kGoldenFingerprint);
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

// The local player's tag in the fixture level (the same in every run: the
// tag hint is reset at every game start).
uint16_t ScenarioPlayer()
{
    ScenarioDriver driver(looptest::ScenarioOptions());
    EXPECT_TRUE(driver.StartGame(looptest::BuildScenarioWorld));
    return static_cast<looptest::ScenarioWorld&>(driver.World()).LocalTag;
}

} // namespace

TEST(GameLoopGoldenScenario, TheGameAndThePlaybackOfItsRecordingMatchTheGoldenTurns)
{
    TemporaryFoldersInMemory memory;
    const auto script = looptest::ScenarioScript(kScenarioFrames, ScenarioPlayer());
    std::vector<TurnRecord> live;
    std::vector<TurnRecord> played;
    {
        ScenarioDriver driver(looptest::ScenarioOptions());
        ASSERT_TRUE(driver.RecordTo("golden"));
        ASSERT_TRUE(driver.StartGame(looptest::BuildScenarioWorld));
        looptest::AddScriptAsInput(driver, script);
        live = driver.RunFrames(kScenarioFrames);
        EXPECT_EQ(driver.FramesRun(), kScenarioFrames);
        EXPECT_EQ(driver.Manager().Paused, 0);
        EXPECT_EQ(driver.Manager().TurnsPerSecond, 4);
        driver.EndGame();
        EXPECT_FALSE(HasOutOfSyncReport(driver.Environment().ReadMessageLog()));

        // The same install folder: the recording is there.
        ScenarioDriver::Options options = looptest::ScenarioOptions();
        ScenarioDriver playback(std::move(options));
        std::string recording;
        ASSERT_TRUE(fixtures::ReadFileBytes(driver.Environment().Folder() + "PacketRecord/golden.sav", recording));
        std::filesystem::create_directories(playback.Environment().Folder() + "PacketRecord");
        ASSERT_TRUE(fixtures::WriteFileBytes(playback.Environment().Folder() + "PacketRecord/golden.sav",
                                             recording.data(), recording.size()));
        ASSERT_TRUE(playback.PlayBack("golden"));
        ASSERT_TRUE(playback.StartGame(looptest::BuildScenarioWorld));
        played = playback.RunFrames(kScenarioFrames);
        const std::string log = playback.Environment().ReadMessageLog();
        EXPECT_FALSE(HasOutOfSyncReport(log)) << "the replay departs from the recorded game";
    }
    ASSERT_EQ(live.size(), size_t(kScenarioFrames));
    EXPECT_EQ(FirstDifference(live, played), -1) << "the playback differs from the game";
    EXPECT_NE(live[1000].Seed, live[9000].Seed) << "the tremors draw on the world's seed";
    ExpectGolden(live);
}

TEST(GameLoopGoldenScenario, TheScriptWrittenAsARecordingPlaysTheSameGame)
{
    const auto script = looptest::ScenarioScript(kScenarioFrames, ScenarioPlayer());
    ScenarioDriver driver(looptest::ScenarioOptions());
    looptest::AddScriptAsPackets(driver, script);
    ASSERT_TRUE(driver.WriteScriptAsRecording("script", kScenarioFrames));
    ASSERT_TRUE(driver.PlayBack("script"));
    ASSERT_TRUE(driver.StartGame(looptest::BuildScenarioWorld));
    const std::vector<TurnRecord> records = driver.RunFrames(kScenarioFrames);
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
