// The world log: its lines, their order and values, the sink they go
// through, and the message log when no sink is installed.
#include "game/world/WorldLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/LogCapture.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "library/Log.h"
#include "library/LogFormat.h"

using gametest::ScenarioDriver;

namespace {

// A sink that keeps the lines it is given.
class LineSink : public WorldLogSink {
public:
    // The text is copied into a string, so the lines stay usable after the pointer passed in has
    // gone.
    void Write(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

class WorldLogTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // against a world that was not attached.
    void SetUp() override { ASSERT_TRUE(driver.Attach()); }
    CWorld& world() { return driver.World(); }

    // Writes the whole log into a sink of its own and returns the lines. Each call writes the log
    // afresh, so a test can change the world and compare.
    std::vector<std::string> Log()
    {
        LineSink sink;
        WorldLogSink* previous = SetWorldLogSink(&sink);
        world().WriteWorldLog();
        // The sink lives on this function's stack, so it has to be taken out again before the
        // return, or the next log would be written through a dangling pointer.
        SetWorldLogSink(previous);
        return sink.lines;
    }
    // Matches whole lines including the newline. Starting from npos the loop does not run and npos
    // comes back, so in a chain of searches one miss carries through to the last.
    static size_t IndexOf(const std::vector<std::string>& lines, const std::string& line, size_t from = 0)
    {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i] == line)
                return i;
        return std::string::npos;
    }

    ScenarioDriver driver;
};

} // namespace

TEST_F(WorldLogTest, OpensWithTheTurnTheChecksumsAndTheLocalPlayer)
{
    driver.Manager().GameTurn = 17;
    const uint16_t local = driver.CreatePlayer(3);
    driver.SetLocalPlayer(local);
    world().GetPlayer(local)->SetName(u"Eldra");
    // Taken before the log is written, while the managers' checksums below are taken after it.
    // Both must match the printed lines, so writing the log may not change the state they cover.
    const uint32_t checksum = world().ComputeChecksum();
    const std::vector<std::string> lines = Log();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], kWorldLogSeparator);
    // Spells the separator out once, so that comparing lines with the constant elsewhere also
    // fixes its text: 79 asterisks and a newline.
    EXPECT_EQ(std::string(kWorldLogSeparator), std::string(79, '*') + "\n");
    EXPECT_EQ(lines[1], "World Log at GameTick 17\n");
    char expected[160];
    std::snprintf(expected, sizeof expected, "Checksums: Exe 0, Level %x, Data %x, TM %x, Map %x, RM %x, PM %x\n",
                  world().LevelChecksum, 0u, world().Things.GetChecksum(), world().Map.GetChecksum(),
                  world().Rooms.GetChecksum(), world().Players.GetChecksum());
    EXPECT_EQ(lines[2], expected);
    std::snprintf(expected, sizeof expected, "  Checksum %x\n", checksum);
    EXPECT_EQ(lines[3], expected);
    std::snprintf(expected, sizeof expected, "  Seed     %x\n", world().GameSeed);
    EXPECT_EQ(lines[4], expected);
    std::snprintf(expected, sizeof expected, "  ME Player TagId %d [Eldra]\n", local);
    EXPECT_EQ(lines[5], expected);
    EXPECT_EQ(lines[6], kWorldLogSeparator);
    EXPECT_EQ(lines[7], " Data Checksums:\n");
    EXPECT_EQ(lines[8], "   Terrain       0\n");
    EXPECT_EQ(lines[16], "   Shot          0\n");
    EXPECT_EQ(lines[17], kWorldLogSeparator);
}

TEST_F(WorldLogTest, WithoutALocalPlayerTheNameIsEmpty)
{
    world().LocalPlayerId = 0;
    const std::vector<std::string> lines = Log();
    EXPECT_NE(IndexOf(lines, "  ME Player TagId 0 []\n"), std::string::npos);
    // A tag that names no live player (a thing's, or a freed one) too.
    world().LocalPlayerId = 4000;
    // The tag is printed as it stands even when it finds no player. Only the name between the
    // brackets is left empty.
    EXPECT_NE(IndexOf(Log(), "  ME Player TagId 4000 []\n"), std::string::npos);
}

TEST_F(WorldLogTest, SectionsComeInOrderAndTheLogEndsWithItsSeparator)
{
    const std::vector<std::string> lines = Log();
    // The managers' and the map's own dumps come through the sink too.
    const size_t players = IndexOf(lines, "  PlayerManager:\n");
    // Each search starts where the one before it matched, so a section that is present but too
    // early is not found. Its npos then passes to the searches after it.
    const size_t rooms = IndexOf(lines, "  RoomManager:\n", players);
    const size_t map = IndexOf(lines, "  Map:\n", rooms);
    const size_t seed = IndexOf(lines, "  GameSeed 1\n", map);
    const size_t queue = IndexOf(lines, "  PlayerMessageQueue:\n", seed);
    const size_t score = IndexOf(lines, "  LevelScore 0\n", queue);
    const size_t loading = IndexOf(lines, "  LoadingLevelId 0\n", score);
    const size_t research = IndexOf(lines, "      ResearchOrder:\n", loading);
    const size_t root = IndexOf(lines, "  TriggerRoot 0\n", research);
    const size_t slaps = IndexOf(lines, "  SpecialInfoMaximumSlaps -1\n", root);
    const size_t sacrifice = IndexOf(lines, "    WorldSacrifice:\n", slaps);
    // For the tables the last entry is looked up, such as 127 of the 128 flags, so the next
    // section must come after the whole table.
    const size_t flag = IndexOf(lines, "  TriggerFlag[ 127] 0\n", sacrifice);
    const size_t timer = IndexOf(lines, "  TriggerTimer[ 15] 0\n", flag);
    const size_t creature = IndexOf(lines, "  CreatureOnLevel[ 255] 0\n", timer);
    const size_t tremor = IndexOf(lines, "    CTremor:\n", creature);
    const size_t party = IndexOf(lines, "Invasion Party Count 23: 0\n", tremor);
    const size_t override = IndexOf(lines, "Level Intro Override 7: (0, 0)\n", party);
    for (size_t index : {players, rooms, map, seed, queue, score, loading, research, root, slaps, sacrifice, flag,
                         timer, creature, tremor, party, override})
        ASSERT_NE(index, std::string::npos);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "End World Log\n");
    EXPECT_EQ(lines.back(), kWorldLogSeparator);
    // The last intro override, the end line and the closing separator are the last three lines,
    // with nothing between them.
    EXPECT_EQ(override, lines.size() - 3);
}

TEST_F(WorldLogTest, TablesPrintEveryEntryAndTheCreatureListEndsAtItsFirstZero)
{
    // The list is 5, 9, 0, 7. It ends at the 0 in entry 2, so the 7 behind it must not appear in
    // the log.
    world().CreatureOnLevel[0] = 5;
    world().CreatureOnLevel[1] = 9;
    world().CreatureOnLevel[3] = 7;  // past the list's end: printed as 0
    world().TriggerFlag[4] = 200;
    world().TriggerTimer[15] = -3;
    world().InvasionPartyCount[2] = 6;
    world().SetLevelObjective(1, 300, 4);
    world().Tremors[7].Radius = 4096;
    world().Tremors[7].WorldX = -12;
    const std::vector<std::string> lines = Log();
    EXPECT_NE(IndexOf(lines, "  CreatureOnLevel[ 0] 5\n"), std::string::npos);
    EXPECT_NE(IndexOf(lines, "  CreatureOnLevel[ 1] 9\n"), std::string::npos);
    EXPECT_NE(IndexOf(lines, "  CreatureOnLevel[ 2] 0\n"), std::string::npos);
    EXPECT_NE(IndexOf(lines, "  CreatureOnLevel[ 3] 0\n"), std::string::npos);
    EXPECT_NE(IndexOf(lines, "  TriggerFlag[ 4] 200\n"), std::string::npos);
    EXPECT_NE(IndexOf(lines, "  TriggerTimer[ 15] -3\n"), std::string::npos);
    EXPECT_NE(IndexOf(lines, "Invasion Party Count 2: 6\n"), std::string::npos);
    EXPECT_NE(IndexOf(lines, "Level Objective 1: (300, 4)\n"), std::string::npos);
    // The eighth tremor's block.
    size_t tremor = std::string::npos;
    // Each pass starts one line past the block just found, so the eighth pass arrives at the block
    // of Tremors[7].
    for (int i = 0, from = 0; i < 8; ++i, from = int(tremor) + 1)
        tremor = IndexOf(lines, "    CTremor:\n", size_t(from));
    ASSERT_NE(tremor, std::string::npos);
    EXPECT_EQ(lines[tremor + 1], "      WorldX -12\n");
    // The offsets count from the block's title line: WorldX is the first line below it and Radius
    // the fifth.
    EXPECT_EQ(lines[tremor + 5], "      Radius 4096\n");
    // Every flag, timer, list entry, party count and sacrifice slot.
    auto count = [&lines](const std::string& prefix) {
        // rfind with position 0 can match only at the start of the line, so this counts the lines
        // that begin with the prefix.
        size_t n = 0;
        for (const std::string& line : lines)
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count("  TriggerFlag["), 128u);
    EXPECT_EQ(count("  TriggerTimer["), 16u);
    EXPECT_EQ(count("  CreatureOnLevel["), 256u);
    EXPECT_EQ(count("    WorldSacrifice:"), 128u);
    EXPECT_EQ(count("Invasion Party Count "), 24u);
    EXPECT_EQ(count("Level Text Id "), 7u);
    EXPECT_EQ(count("Previous Reward Id "), 5u);
    EXPECT_EQ(count("Current Reward Id "), 5u);
}

TEST_F(WorldLogTest, TheHashFollowsTheStateAndNotTheTimedAreas)
{
    WorldLogHashSink sink;
    auto hash = [&] {
        // One sink serves all the runs, so it is reset first. Without that the second hash would
        // continue from the first and differ for an unchanged world.
        sink.Reset();
        WorldLogSink* previous = SetWorldLogSink(&sink);
        world().WriteWorldLog();
        SetWorldLogSink(previous);
        return sink.Hash;
    };
    const uint64_t before = hash();
    EXPECT_EQ(hash(), before) << "the same world gives the same log";
    // The sink still holds the last run's line count. Two empty logs would hash alike, so this
    // shows that there was a log to compare.
    EXPECT_GT(sink.Lines, 1000u);
    world().LevelScore += 1;
    EXPECT_NE(hash(), before);
    // Undoing the change has to bring back the first hash, which shows that the difference came
    // from the score alone.
    world().LevelScore -= 1;
    EXPECT_EQ(hash(), before);
    // Not part of the synchronised state: timed areas.
    world().SetTimedArea(2, 30);
    EXPECT_EQ(hash(), before);
}

TEST_F(WorldLogTest, TheHashingSinkHashesWhatASinkOfTheTextWouldHash)
{
    // A sink given the text, hashing it line by line, against the hashing
    // sink, which has the lines hashed as they are formatted.
    class TextHashSink : public WorldLogSink {
    public:
        void Write(const char* text) override { HashLogText(text, hash); }
        LogTextHash hash;
    };
    const uint16_t local = driver.CreatePlayer(3);
    driver.SetLocalPlayer(local);
    world().GetPlayer(local)->SetName(u"Eldra");
    TextHashSink text;
    WorldLogHashSink hashed;
    // The casts give both elements one type, which a braced list in a range-based for needs. The
    // world is not changed between the two passes, so both sinks get the same log.
    for (WorldLogSink* sink : {static_cast<WorldLogSink*>(&text), static_cast<WorldLogSink*>(&hashed)}) {
        WorldLogSink* previous = SetWorldLogSink(sink);
        world().WriteWorldLog();
        SetWorldLogSink(previous);
    }
    EXPECT_GT(hashed.Lines, 1000u);
    EXPECT_EQ(hashed.Hash, text.hash.Hash);
    EXPECT_EQ(hashed.Lines, text.hash.Lines);
    EXPECT_EQ(hashed.Bytes, text.hash.Bytes);
}

TEST_F(WorldLogTest, WithoutASinkTheLinesGoToTheMessageLog)
{
    fixtures::LogCapture capture;
    // The test depends on no sink being installed. The other tests put back the one they found,
    // which keeps this true in whatever order they run.
    ASSERT_EQ(GetWorldLogSink(), nullptr);
    world().WriteWorldLog();
    EXPECT_EQ(capture.CountLines("World Log at GameTick"), 1);
    EXPECT_EQ(capture.CountLines("End World Log"), 1);
    EXPECT_EQ(capture.CountLines("  PlayerManager:"), 1);
}

TEST_F(WorldLogTest, WithASinkTheMessageLogTakesNothingOfIt)
{
    fixtures::LogCapture capture;
    // The lines before and after show that the capture was working and that the message log was in
    // use again, so a count of 0 for the world log has a meaning.
    LogMessage("before\n");
    WorldLogHashSink sink;
    WorldLogSink* previous = SetWorldLogSink(&sink);
    world().WriteWorldLog();
    SetWorldLogSink(previous);
    LogMessage("after\n");
    EXPECT_EQ(capture.CountLines("World Log"), 0);
    EXPECT_EQ(capture.CountLines("before"), 1);
    EXPECT_EQ(capture.CountLines("after"), 1);
}

TEST(LogMessageSink, TakesTheLinesOfItsOwnThreadOnly)
{
    fixtures::LogCapture capture;
    std::vector<std::string> taken;
    auto sink = [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(text); };
    // Returns the slot that was in force, which the test has to put back before taken goes out of
    // scope, as the slot keeps a pointer to it.
    const LogMessageSinkSlot previous = SetThreadLogMessageSink(sink, &taken);
    EXPECT_EQ(previous.sink, nullptr);
    LogMessage("mine %d\n", 1);
    std::thread other([] { LogMessage("theirs\n"); });
    // Joined before the next message, so the other thread's line is written by the time the counts
    // are checked.
    other.join();
    // A line longer than the log's 511 characters is cut as the file's is.
    LogMessage("%s\n", std::string(600, 'x').c_str());
    // A conversion the log's formatter leaves to the C library, after one it
    // wrote itself: the C library gets the arguments from the first.
    LogMessage("%d then %5.2f\n", 7, 2.5);
    const LogMessageSinkSlot restored = SetThreadLogMessageSink(previous.sink, previous.user);
    EXPECT_EQ(restored.user, &taken);
    LogMessage("mine again\n");
    LogMessage("file %d then %.1f\n", 3, 1.5);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0], "mine 1\n");
    // 600 letters and the newline make 601 characters. Cut to 511 they are all letters, so the
    // line reaches the sink without its newline.
    EXPECT_EQ(taken[1].size(), 511u);
    // The width of 5 puts a space before 2.50, which gives two spaces after "then". Had the C
    // library been given the arguments from the second on, the 7 would be wrong.
    EXPECT_EQ(taken[2], "7 then  2.50\n");
    EXPECT_EQ(capture.CountLines("file 3 then 1.5"), 1);
    EXPECT_EQ(capture.CountLines("theirs"), 1);
    EXPECT_EQ(capture.CountLines("mine again"), 1);
    EXPECT_EQ(capture.CountLines("mine 1"), 0);
}

TEST(LogMessageHash, HashesTheLinesOfItsOwnThreadAsASinkOfTheirTextWould)
{
    fixtures::LogCapture capture;
    // Lines the formatter writes, one cut at the log's 511 characters, one
    // it leaves to the C library, and one a zero character ends.
    const std::string long_(600, 'x');
    // The same messages are sent twice, first to the text sink and then to the hash. The other
    // thread's line must not enter either.
    auto log = [&] {
        LogMessage("mine %d\n", 1);
        std::thread other([] { LogMessage("theirs\n"); });
        other.join();
        LogMessage("%s\n", long_.c_str());
        LogMessage("%d then %5.2f\n", 7, 2.5);
        // The 0 is written as a zero character with two spaces after it. A reader of the text
        // stops there and sees only "[", and the hash has to stop at the same place.
        LogMessage("[%-3c] %d\n", 0, 8);
    };
    LogTextHash text;
    auto sink = [](const char* line, void* user) { HashLogText(line, *static_cast<LogTextHash*>(user)); };
    const LogMessageSinkSlot none = SetThreadLogMessageSink(sink, &text);
    log();
    // A copy is kept because text goes on taking lines once its sink is restored further down.
    const LogTextHash first = text;
    LogTextHash hashed;
    // Takes the place of the text sink and returns that sink's slot. The two slots are put back in
    // reverse order, first the text sink and then what was there before it.
    const LogMessageSinkSlot previous = SetThreadLogMessageHash(&hashed);
    EXPECT_EQ(previous.user, &text);
    log();
    RestoreThreadLogMessageSink(previous);
    LogMessage("mine again\n");
    RestoreThreadLogMessageSink(none);
    LogMessage("file %d\n", 3);

    EXPECT_EQ(hashed.Hash, first.Hash);
    EXPECT_EQ(hashed.Lines, first.Lines);
    EXPECT_EQ(hashed.Bytes, first.Bytes);
    // The cut line lost its "\n"; the last is "[" to its reader.
    EXPECT_EQ(hashed.Lines, 2u);
    EXPECT_EQ(hashed.Bytes, 7u + 511u + 13u + 1u);
    // The sink restored took its line; the file took only the other
    // threads' lines and the last.
    EXPECT_EQ(text.Lines, 2u + 1u);
    // One line from the other thread for each of the two runs.
    EXPECT_EQ(capture.CountLines("theirs"), 2);
    EXPECT_EQ(capture.CountLines("file 3"), 1);
    EXPECT_EQ(capture.CountLines("mine"), 0);
}
