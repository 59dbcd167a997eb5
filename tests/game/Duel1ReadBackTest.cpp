// A saved game plays on exactly as the game that saved it: Duel1 (its two
// computer players and the heroes, no command from outside) is saved at
// game turns 1,000 and 5,000 of a plain run (before those turns run), and each file is read back in a
// fresh process (this test program started again, running only the
// read-back) that plays on to the plain run's end; every turn after the
// load records the same seed, checksum and world-log hash as the plain
// run. Nothing is carried over from the saving process: the list orders
// and the tag hint come from the file. Under the sanitizers the runs stop
// at turn 1,400, past the first save only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/Duel1Level.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace duel1readback {

#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kTurns = 1400;
constexpr std::array<uint32_t, 1> kSaveTurns = {1000};
#else
constexpr int32_t kTurns = 8000;
constexpr std::array<uint32_t, 2> kSaveTurns = {1000, 5000};
#endif

// Player 4 plays by preset 0 of a custom game's slot (as in Duel1's golden
// scenario); the slot is a setting of the whole program.
class Duel1SlotGuard {
public:
    Duel1SlotGuard()
    {
        int32_t* kinds = GetSettings().Game.ComputerPlayerKinds;
        std::copy(kinds, kinds + kSlots, m_saved.begin());
        kinds[tools::kDuel1East] = 0;
    }
    ~Duel1SlotGuard() { std::copy(m_saved.begin(), m_saved.end(), GetSettings().Game.ComputerPlayerKinds); }

private:
    static constexpr size_t kSlots = sizeof(CGameSettings::ComputerPlayerKinds) / sizeof(int32_t);
    std::array<int32_t, kSlots> m_saved{};
};

ScenarioDriver::Options ReadBackOptions()
{
    ScenarioDriver::Options options;
    options.GameMode = 2;
    // A real load's own values: nothing carried over by name.
    options.Exceptions.TagHint = false;
    options.Exceptions.MaxManaGainPerSecond = false;
    return options;
}

bool WriteRecords(const std::string& path, const std::vector<TurnRecord>& records)
{
    std::ofstream out(path, std::ios::binary);
    for (const TurnRecord& r : records) {
        const uint32_t still = uint32_t(r.StillInGame);
        out.write(reinterpret_cast<const char*>(&r.Turn), 4);
        out.write(reinterpret_cast<const char*>(&r.Seed), 4);
        out.write(reinterpret_cast<const char*>(&r.Checksum), 4);
        out.write(reinterpret_cast<const char*>(&r.WorldLogHash), 8);
        out.write(reinterpret_cast<const char*>(&still), 4);
    }
    return bool(out);
}

std::vector<TurnRecord> ReadRecords(const std::string& path)
{
    std::vector<TurnRecord> records;
    std::ifstream in(path, std::ios::binary);
    TurnRecord r;
    uint32_t still = 0;
    while (in.read(reinterpret_cast<char*>(&r.Turn), 4) && in.read(reinterpret_cast<char*>(&r.Seed), 4) &&
           in.read(reinterpret_cast<char*>(&r.Checksum), 4) && in.read(reinterpret_cast<char*>(&r.WorldLogHash), 8) &&
           in.read(reinterpret_cast<char*>(&still), 4)) {
        r.StillInGame = int32_t(still);
        records.push_back(r);
    }
    return records;
}

} // namespace duel1readback

// The read-back half, run only in the process the test below starts: it
// reads DEEPS_DUEL1_SAVED_GAME, plays on to turn DEEPS_DUEL1_TURNS and
// writes its records to DEEPS_DUEL1_RECORDS.
TEST(Duel1ReadBackChild, PlaysOnFromTheSavedGame)
{
    const char* saved = std::getenv("DEEPS_DUEL1_SAVED_GAME");
    const char* out = std::getenv("DEEPS_DUEL1_RECORDS");
    const char* turns = std::getenv("DEEPS_DUEL1_TURNS");
    if (!saved || !out || !turns)
        GTEST_SKIP() << "run by Duel1ReadBack in a process of its own";
    duel1readback::Duel1SlotGuard slot;
    ScenarioDriver driver(duel1readback::ReadBackOptions());
    ASSERT_TRUE(tools::MakeDuel1LevelFiles().WriteAll(driver.Environment().Folder()));
    const std::string fault = driver.ReadSavedGame(saved);
    ASSERT_EQ(fault, "");
    const uint32_t last = uint32_t(std::atoi(turns));
    while (driver.Manager().GameTurn <= last)
        driver.RunTurn();
    ASSERT_TRUE(duel1readback::WriteRecords(out, driver.Records()));
}

// The spells' TimeLastCast and TimeLastChecked (summed into the players'
// checksum, steering the computer players' casting) and each player's
// MaxManaGainPerSecond (the mana step's cap; at turn 999 of Duel1 play holds
// -650 for player 3 where the tiles sum to 90) come from the saved game's
// list-order block; without them the read-back departed in its first
// turn's checksum.
TEST(Duel1ReadBack, SavedAtTurns1000And5000AndReadInAFreshProcessPlaysOnAsThePlainRun)
{
    using namespace duel1readback;
    Duel1SlotGuard slot;
    ScenarioDriver::Options options = ReadBackOptions();
    ScenarioDriver driver(std::move(options));
    ASSERT_TRUE(tools::MakeDuel1LevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kDuel1LevelName)) << driver.Environment().ReadMessageLog();
    const std::filesystem::path folder = driver.Environment().Folder();
    std::vector<std::string> saves;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        for (uint32_t at : kSaveTurns)
            if (d.World().GetGameTurn() == at) {
                const std::string path = (folder / ("Duel1At" + std::to_string(at) + ".sav")).string();
                EXPECT_TRUE(d.World().SaveGame(path.c_str())) << at;
                saves.push_back(path);
            }
    });
    for (int32_t turn = 0; turn < kTurns; ++turn)
        driver.RunTurn();
    const std::vector<TurnRecord> plain = driver.Records();
    ASSERT_EQ(saves.size(), kSaveTurns.size());

    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    for (size_t i = 0; i < saves.size(); ++i) {
        SCOPED_TRACE("saved at turn " + std::to_string(kSaveTurns[i]));
        const std::string records = saves[i] + ".records";
        // The child runs its one test whatever shard of the program this
        // process is (CTest hands each shard its index in the environment).
        const std::string command = "GTEST_TOTAL_SHARDS=1 GTEST_SHARD_INDEX=0 DEEPS_HEADLESS=1 DEEPS_DUEL1_SAVED_GAME='" +
                                    saves[i] + "' DEEPS_DUEL1_RECORDS='" +
                                    records + "' DEEPS_DUEL1_TURNS=" + std::to_string(plain.back().Turn) + " '" +
                                    std::string(self) +
                                    "' --gtest_filter=Duel1ReadBackChild.PlaysOnFromTheSavedGame --gtest_brief=1 "
                                    ">/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::vector<TurnRecord> loaded = ReadRecords(records);
        // The game turn is the next one to run when the game is saved: the
        // plain run's records from that turn on.
        const std::vector<TurnRecord> after = ScenarioDriver::Slice(plain, kSaveTurns[i] - 1, plain.size());
        ASSERT_FALSE(loaded.empty());
        EXPECT_EQ(loaded.front().Turn, kSaveTurns[i]);
        EXPECT_EQ(ScenarioDriver::FirstDivergence(after, loaded), "");
    }
}

