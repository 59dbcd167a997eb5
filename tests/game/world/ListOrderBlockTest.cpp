// The saved game's list-order block: read back whole it gives every list
// its saved order; cut short, damaged or naming a thing that is not there,
// the load fails with one log line saying so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "game/world/WorldSave.h"
#include "tools/SampleLevel.h"

namespace {

struct ListOrderCase {
    const char* name;
    // Changes the saved bytes; blockAt is where the list-order block starts.
    void (*damage)(std::string& bytes, size_t blockAt);
    const char* logLine;   // null: the load succeeds
};

void PutU16(std::string& bytes, size_t at, uint16_t value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

uint16_t GetU16(const std::string& bytes, size_t at)
{
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// Where the players' play state starts after the block's lists (its player
// count), and where each player's record in it starts (its number byte).
std::vector<size_t> PlayStateOffsets(const std::string& bytes, size_t blockAt)
{
    size_t at = blockAt + 2;
    const uint32_t lists = uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    at += 4;
    for (uint32_t i = 0; i < lists; ++i)
        at += 7 + size_t(GetU16(bytes, at + 5)) * 2;
    std::vector<size_t> offsets{at};
    const uint8_t players = uint8_t(bytes[at]);
    ++at;
    for (uint8_t i = 0; i < players; ++i) {
        offsets.push_back(at);
        at += 7 + size_t(GetU16(bytes, at + 5)) * 8;
    }
    return offsets;
}

} // namespace

TEST(ListOrderBlock, ReadsBackWholeAndRefusesABlockCutShortDamagedOrNamingAMissingThing)
{
    const ListOrderCase cases[] = {
        {"whole", [](std::string&, size_t) {}, nullptr},
        {"cut short", [](std::string& b, size_t) { b.resize(b.size() - 3); }, "the list-order block is cut short"},
        {"tag hint 0", [](std::string& b, size_t at) { PutU16(b, at, 0); }, "the list-order block is damaged"},
        {"a list of an unknown family", [](std::string& b, size_t at) { b[at + 6] = char(99); },
         "the list-order block is damaged"},
        // The first list's first member: a tag no live thing holds.
        {"a tag that is not there", [](std::string& b, size_t at) { PutU16(b, at + 6 + 7, 4090); },
         "names a thing or room that is not there"},
        // The players' play state after the lists: spell clocks and the
        // cap of the mana gain, which the players' own blocks do not carry.
        {"a play state of player 9",
         [](std::string& b, size_t at) { b[PlayStateOffsets(b, at)[1]] = char(9); },
         "the list-order block is damaged (the play state of player 9"},
        {"a play state of 8 players", [](std::string& b, size_t at) { b[PlayStateOffsets(b, at)[0]] = char(8); },
         "the list-order block is damaged (the play state of 8 players)"},
        {"a play state cut short", [](std::string& b, size_t) { b.resize(b.size() - 5); },
         "the list-order block is cut short (the players' play state)"},
        // The last player's record gets one spell record more than the
        // world's spell count.
        {"a play state of another spell count",
         [](std::string& b, size_t at) {
             const size_t last = PlayStateOffsets(b, at).back();
             PutU16(b, last + 5, uint16_t(GetU16(b, last + 5) + 1));
             b.append(8, '\0');
         },
         "play state of player"},
    };
    std::string saved;
    size_t blockAt = 0;
    std::string folder;
    {
        gametest::ScenarioDriver driver;
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
        ASSERT_TRUE(driver.Load(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
        driver.Run(20);
        const std::string path = (std::filesystem::path(driver.Environment().Folder()) / "orders.sav").string();
        ASSERT_TRUE(driver.World().SaveGame(path.c_str()));
        fixtures::ReadFileBytes(path, saved);
        SavedGameBuffer block;
        ASSERT_EQ(SaveListOrders(driver.World(), &block), 1);
        ASSERT_GT(saved.size(), block.Bytes().size());
        blockAt = saved.size() - block.Bytes().size();
        ASSERT_GT(block.Bytes().size(), size_t(6 + 7 + 2)) << "a list with a member";
        const std::vector<size_t> play = PlayStateOffsets(saved, blockAt);
        ASSERT_GT(play.size(), size_t(1)) << "a player's play state";
        ASSERT_EQ(play.back() + 7 + size_t(GetU16(saved, play.back() + 5)) * 8, saved.size())
            << "the play state ends the file";
    }
    for (const ListOrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = saved;
        c.damage(bytes, blockAt);
        gametest::ScenarioDriver driver;
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
        const std::string path = (std::filesystem::path(driver.Environment().Folder()) / "orders.sav").string();
        ASSERT_TRUE(fixtures::WriteFileBytes(path, bytes.data(), bytes.size()));
        const std::string fault = driver.ReadSavedGame(path);
        if (!c.logLine) {
            EXPECT_EQ(fault, "");
            continue;
        }
        EXPECT_NE(fault, "");
        EXPECT_NE(driver.Environment().ReadMessageLog().find(c.logLine), std::string::npos)
            << driver.Environment().ReadMessageLog();
    }
    // A refused block leaves every list as the load built it, so the worlds
    // gave every tag back.
    EXPECT_EQ(ThingTagFreeCount, kTagIdCount);
}
