#include "game/loop/TurnClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr TurnPacing kLocal{1, 1};    // the local source: 2 turns a frame, backlog dropped
constexpr TurnPacing kNetwork{4, 0};  // the host of a network game: 5 a frame, backlog kept

// A game as the turn loop drives the clock: per frame, turns run while one
// is due; each advances the game turn and the clock.
struct Game {
    CTurnClock clock;
    uint32_t now = 100000;
    uint32_t gameTurn = 1;
    uint32_t period = 250;
    int32_t fast = 0;
    TurnPacing pacing = kLocal;

    Game() { clock.Start(now); }
    int Frame()
    {
        int turns = 0;
        while (clock.IsTurnDue(now, period, gameTurn, fast, pacing)) {
            ++gameTurn;
            clock.Advance(now, period);
            ++turns;
        }
        return turns;
    }
    // Frames of the given length over a stretch of time; the turns of each.
    std::vector<int> Frames(int count, uint32_t frameMs)
    {
        std::vector<int> turns;
        for (int i = 0; i < count; ++i) {
            now += frameMs;
            turns.push_back(Frame());
        }
        return turns;
    }
};

int Sum(const std::vector<int>& v)
{
    int total = 0;
    for (int x : v)
        total += x;
    return total;
}

} // namespace

TEST(TurnClock, PeriodIsAThousandMillisecondsOverTheRate)
{
    EXPECT_EQ(TurnPeriodMilliseconds(4), 250u);
    EXPECT_EQ(TurnPeriodMilliseconds(3), 333u);
    EXPECT_EQ(TurnPeriodMilliseconds(16), 62u);
    EXPECT_EQ(TurnPeriodMilliseconds(0), 1000u);
    EXPECT_EQ(TurnPeriodMilliseconds(-4), 1000u);
    EXPECT_EQ(TurnPeriodMilliseconds(5000), 1u);
}

TEST(TurnClock, TheFirstTurnRunsInTheFirstFrame)
{
    Game game;
    EXPECT_EQ(game.Frame(), 1);  // turn 1 at once, no time passed
    EXPECT_EQ(game.gameTurn, 2u);
    EXPECT_EQ(game.Frames(15, 16), std::vector<int>(15, 0));  // 240 ms
    EXPECT_EQ(game.Frames(2, 16), (std::vector<int>{1, 0}));   // 256 ms: the second turn
}

TEST(TurnClock, SixtyFramesASecondSeeATurnAboutEveryFifteenthFrame)
{
    Game game;
    game.Frame();
    std::vector<int> turns;
    for (int i = 0; i < 600; ++i) {  // ten seconds of 16 and 17 ms frames
        game.now += (i % 3 == 0) ? 17 : 16;
        turns.push_back(game.Frame());
    }
    // Four a second, a little under: a turn fires in the first frame after
    // its time, and the smoothing keeps half of that lateness.
    EXPECT_GE(Sum(turns), 37);
    EXPECT_LE(Sum(turns), 40);
    int last = -1;
    for (int i = 0; i < 600; ++i) {
        EXPECT_LE(turns[i], 1) << i;
        if (turns[i]) {
            if (last >= 0) {
                EXPECT_GE(i - last, 14) << i;
                EXPECT_LE(i - last, 17) << i;
            }
            last = i;
        }
    }
}

TEST(TurnClock, TheRenderFractionRisesBetweenTurns)
{
    Game game;
    game.Frame();
    game.Frames(20, 16);  // settle
    std::vector<uint32_t> fractions;
    for (int i = 0; i < 40; ++i) {
        game.now += 16;
        if (game.Frame())
            fractions.push_back(9999);  // a turn boundary
        else
            fractions.push_back(game.clock.TimeSinceLastTurn(game.now, game.period) * 256 / game.period);
    }
    for (size_t i = 1; i < fractions.size(); ++i) {
        if (fractions[i] == 9999 || fractions[i - 1] == 9999)
            continue;
        EXPECT_GT(fractions[i], fractions[i - 1]) << i;
        EXPECT_LT(fractions[i], 300u) << i;
    }
}

TEST(TurnClock, AfterATwoSecondStallTheLocalSourceRunsTwoTurnsThenKeepsPace)
{
    Game game;
    game.Frame();
    game.Frames(100, 16);
    const uint32_t before = game.gameTurn;
    game.now += 2000;
    EXPECT_EQ(game.Frame(), 2);
    // The other six are dropped: the clock restarts so that one turn is due
    // at once, and the game goes on at one turn a period from there.
    const std::vector<int> after = game.Frames(30, 16);
    EXPECT_EQ(after[0], 1);
    EXPECT_EQ(Sum(after), 2);
    for (int turns : after)
        EXPECT_LE(turns, 1);
    EXPECT_EQ(game.gameTurn, before + 4);
}

TEST(TurnClock, AfterATwoSecondStallTheHostMayBuildFiveAndKeepsTheBacklog)
{
    // The host builds a packet whenever a turn is due and advances the clock
    // only when that packet comes back to be run, so within a frame the
    // clock sees one due turn after another until the frame's limit.
    Game game;
    game.pacing = kNetwork;
    game.Frame();
    game.Frames(100, 16);
    game.now += 2000;
    int built = 0;
    while (game.clock.IsTurnDue(game.now, game.period, game.gameTurn, 0, game.pacing))
        ++built;
    EXPECT_EQ(built, 5);
    // The backlog is kept: the next frame may build again at once.
    const uint32_t turnTime = game.clock.TurnTime;
    game.now += 16;
    EXPECT_TRUE(game.clock.IsTurnDue(game.now, game.period, game.gameTurn, 0, game.pacing));
    EXPECT_EQ(game.clock.TurnTime, turnTime);
}

TEST(TurnClock, FastPlaybackRunsExactlyNTurnsEveryFrame)
{
    Game game;
    game.fast = 10;
    game.Frame();  // the first frame too
    for (uint32_t frameMs : {0u, 1u, 16u, 5000u, 3u}) {
        game.now += frameMs;
        EXPECT_EQ(game.Frame(), 10) << frameMs;
    }
    EXPECT_EQ(game.gameTurn, 61u);
    game.fast = -3;  // a negative rate plays at normal speed instead of never
    game.now += 600;  // fast turns ran ahead of the time: the clock is a period ahead
    EXPECT_EQ(game.Frame(), 1);
}

TEST(TurnClock, AdvanceMovesTheSmoothedTimeHalfWay)
{
    CTurnClock clock;
    clock.Start(1000);
    clock.Advance(1400, 250);  // 150 ms late: half of it
    EXPECT_EQ(clock.ScheduledTurnTime, 1250u);
    EXPECT_EQ(clock.TurnTime, 1325u);
    clock.Advance(1500, 250);  // 75 ms early: half of it back
    EXPECT_EQ(clock.ScheduledTurnTime, 1500u);
    EXPECT_EQ(clock.TurnTime, 1575u - 37);
    clock.Advance(1825, 250);  // 37 ms late
    EXPECT_EQ(clock.TurnTime, 1788u + 18);
}

TEST(TurnClock, ResetMakesTheNextTurnDueAndTheTimeSinceIsCapped)
{
    Game game;
    game.Frame();
    game.Frames(10, 16);
    game.now += 1;
    game.clock.Reset(game.now, game.period);
    game.now += 1;
    EXPECT_EQ(game.Frame(), 1);
    EXPECT_EQ(game.clock.TimeSinceLastTurn(game.clock.TurnTime + 100, 250), 100u);
    EXPECT_EQ(game.clock.TimeSinceLastTurn(game.clock.TurnTime + 5000, 250), 1249u);
    EXPECT_EQ(1249u * 256 / 250, 1278u);  // the largest render fraction at 4 turns a second
}
