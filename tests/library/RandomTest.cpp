/*
 * Checks a seeded generator that steps a caller-owned 32-bit seed, and the optional trace that
 * logs its draws. The fixture routes log lines through Capture into g_lines, and the tests compare
 * results, seeds and the exact text written there. Sink, trace switch, watched seed and game turn
 * are global settings, so they are reset both before and after a test.
 */
#include "library/Log.h"
#include "library/Random.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Global because Capture gets only the text, with no pointer to a test object.
std::vector<std::string> g_lines;

void Capture(const char* line) { g_lines.push_back(line); }

class RandomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_lines.clear();
        SetRandomLogSink(Capture);
        SetRandomTraceSwitch(false, 0, 0);
        SetRandomTraceWorldSeed(nullptr);
        SetCurrentGameTurn(0);
    }
    void TearDown() override
    {
        SetRandomLogSink(nullptr);
        SetRandomTraceSwitch(false, 0, 0);
        SetRandomTraceWorldSeed(nullptr);
        SetCurrentGameTurn(0);
    }
};

} // namespace

TEST_F(RandomTest, KnownSequenceFromSeedZero)
{
    uint32_t seed = 0;
    // The seed steps first and the result comes from the new value: 0 becomes 1013904223, which
    // rotated right by 13 is 2600067959, and modulo 1000 that leaves 959.
    EXPECT_EQ(Random(1000, &seed, "a.cpp", 1), 959u);
    EXPECT_EQ(seed, 1013904223u);
    // Each next value by hand: seed * 1664525 + 1013904223, rotated right by 13.
    uint32_t expectedSeed = 1013904223u;
    for (int i = 0; i < 5; ++i) {
        expectedSeed = expectedSeed * 1664525u + 1013904223u;
        const uint32_t rotated = (expectedSeed >> 13) | (expectedSeed << 19);
        EXPECT_EQ(Random(0xFFFFFFFFu, &seed, "a.cpp", 1), rotated % 0xFFFFFFFFu);
        EXPECT_EQ(seed, expectedSeed);
    }
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(RandomTest, RangeOneAdvancesSeedAndRangeZeroLeavesIt)
{
    uint32_t seed = 0;
    // Anything modulo 1 is 0, yet the draw still counts as a step of the seed.
    EXPECT_EQ(Random(1, &seed, "a.cpp", 1), 0u);
    EXPECT_EQ(seed, 1013904223u);

    seed = 12345;
    EXPECT_EQ(Random(0, &seed, "c:\\src\\game\\World.cpp", 77), 0u);
    EXPECT_EQ(seed, 12345u);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "Random called with mod of 0 [c:\\src\\game\\World.cpp:77]\n");
    EXPECT_EQ(Random(10, nullptr, "a.cpp", 1), 0u);
}

TEST_F(RandomTest, ResultsStayInRange)
{
    uint32_t seed = 99;
    // The last range is above 2^31, where signed arithmetic would give wrong remainders.
    for (uint32_t range : {2u, 3u, 7u, 100u, 65536u, 0x80000001u}) {
        for (int i = 0; i < 200; ++i) EXPECT_LT(Random(range, &seed, "a.cpp", 1), range);
    }
}

TEST_F(RandomTest, TraceWritesOnlyDrawsOnTheWorldSeedInsideTheWindow)
{
    uint32_t worldSeed = 0;
    uint32_t otherSeed = 0;
    SetRandomTraceWorldSeed(&worldSeed);

    // Switch off: nothing.
    Random(10, &worldSeed, "/src/game/world/World.cpp", 12);
    EXPECT_TRUE(g_lines.empty());

    // Switch on, window 0..0: every turn; the seed before the draw, signed.
    SetRandomTraceSwitch(true, 0, 0);
    // The untraced draw above already moved the seed, so it goes back to 0 to make the logged
    // values predictable.
    worldSeed = 0;
    SetCurrentGameTurn(500);
    Random(10, &worldSeed, "/src/game/world/World.cpp", 12);
    Random(10, &worldSeed, "c:\\Game\\Creature.cpp", 3400);
    // Left out of the log because the trace follows the address of worldSeed.
    Random(10, &otherSeed, "/src/game/world/World.cpp", 13);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "R[World.cpp:12] 0\n");
    EXPECT_EQ(g_lines[1], "R[Creature.cpp:3400] 1013904223\n");

    g_lines.clear();
    worldSeed = 0xF0000000u;
    Random(10, &worldSeed, "x.cpp", 1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "R[x.cpp:1] -268435456\n");

    // A window of turns 10..20, inclusive.
    SetRandomTraceSwitch(true, 10, 20);
    struct Case {
        int32_t turn;
        bool traced;
    };
    for (const Case& c : {Case{9, false}, Case{10, true}, Case{20, true}, Case{21, false}}) {
        g_lines.clear();
        SetCurrentGameTurn(c.turn);
        Random(10, &worldSeed, "x.cpp", 1);
        EXPECT_EQ(g_lines.size(), c.traced ? 1u : 0u) << "turn " << c.turn;
    }
}

TEST_F(RandomTest, TraceChangesNeitherSeedNorResult)
{
    uint32_t traced = 777;
    uint32_t plain = 777;
    std::vector<uint32_t> a, b;
    for (int i = 0; i < 20; ++i) b.push_back(Random(1000, &plain, "x.cpp", 1));
    SetRandomTraceWorldSeed(&traced);
    SetRandomTraceSwitch(true, 0, 0);
    for (int i = 0; i < 20; ++i) a.push_back(Random(1000, &traced, "x.cpp", 1));
    EXPECT_EQ(a, b);
    EXPECT_EQ(traced, plain);
    // Proves the trace was really running; otherwise the comparison above would show nothing.
    EXPECT_EQ(g_lines.size(), 20u);
}
