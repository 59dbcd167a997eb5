// The anger record: its clamp, its state and the world's anger switch.
#include <gtest/gtest.h>

#include "game/creatures/AngerRecord.h"
#include "game/things/ThingTestSupport.h"

using namespace thingtest;

namespace {

// Covers a record of six anger values and the state worked out from the strongest of them. The
// fixture builds the world first, then turns on the level's anger option and initialises the
// record, because with the option off the values cannot be changed. Each test then adds to, scales
// or clears values and reads back the value, which is held between 0 and 65533, or the state from
// 0 to 2.
class Anger : public ThingWorld {
protected:
    void SetUp() override
    {
        ThingWorld::SetUp();
        world->LevelOptionByte = kLevelOptionAnger;
        record.Init();
    }
    AngerRecord record;
};

} // namespace

TEST_F(Anger, StateFollowsTheStrongestValue)
{
    EXPECT_EQ(record.State, 0);
    record.Add(3, 1);
    EXPECT_EQ(record.State, 1);
    record.Add(0, 32768);
    EXPECT_EQ(record.State, 2);
    record.ClearAll();
    EXPECT_EQ(record.State, 0);
    record.UnhappyAt = 40000;
    // 40000 meets the raised threshold and is past 32768 too, so state 1 is never passed through.
    record.Add(1, 40000);
    EXPECT_EQ(record.State, 2) << "a threshold above 32768 jumps straight to angry";
}

TEST_F(Anger, ClampAndPercent)
{
    record.Add(2, 70000);
    EXPECT_EQ(record.Get(2), 65533);
    record.Add(2, -80000);
    EXPECT_EQ(record.Get(2), 0);
    record.Add(0, 1001);
    // 50 percent of 1001 is 500.5, cut to 500, which gives 1501.
    record.AddPercent(0, 50);
    EXPECT_EQ(record.Get(0), 1501);
    record.AddPercent(0, -50);
    EXPECT_EQ(record.Get(0), 751) << "1501 - 750, truncating towards zero";
    record.Add(1, 65000);
    // Even after dividing by 100 the increase is 1300000000000, beyond 32 bits, so the clamp has
    // to come before any narrowing.
    record.AddPercent(1, 2000000000);
    EXPECT_EQ(record.Get(1), 65533) << "the product in 64 bits";
    record.SetAllMaximum();
    for (int32_t i = 0; i < kAngerValueCount; ++i)
        EXPECT_EQ(record.Get(i), 65533);
    record.Clear(4);
    EXPECT_EQ(record.Get(4), 0);
    EXPECT_EQ(record.Get(6), 0) << "an index out of range reads 0";
    record.Add(6, 5);   // and changes nothing
}

TEST_F(Anger, StrongestIndexAndAverage)
{
    const int32_t values[6] = {5, 9, 9, 0, 0, 0};
    for (int32_t i = 0; i < 6; ++i)
        record.Add(i, values[i]);
    // Indices 1 and 2 tie at 9, and the lower index wins.
    EXPECT_EQ(record.GetStrongestIndex(), 1);
    record.ClearAll();
    for (int32_t i = 0; i < 5; ++i)
        record.Add(i, 1);
    // The sum of 5 is divided by all six values in whole numbers, so the average is 0.
    EXPECT_EQ(record.GetAverage(), 0);
}

TEST_F(Anger, TheSwitchOffOnlyRecomputesTheState)
{
    record.Add(0, 100);
    world->LevelOptionByte = 0;
    record.Add(0, 100);
    record.AddPercent(0, 100);
    record.SetAllMaximum();
    EXPECT_EQ(record.Get(0), 100);
    EXPECT_EQ(record.State, 1);
    record.UnhappyAt = 200;
    // The 5 is not added, but the call still compares the old 100 with the new threshold of 200,
    // so the state drops to 0.
    record.Add(0, 5);
    EXPECT_EQ(record.State, 0) << "the state follows the new threshold";
    record.ClearAll();
    EXPECT_EQ(record.Get(0), 100);
}

TEST_F(Anger, DumpLines)
{
    record.Add(2, 7);
    const std::string text = Logged([&] { record.Dump(); });
    EXPECT_NE(text.find("    Anger:\n      UnhappyAt 1\n      State 1\n      Anger Values: 0 0 7 0 0 0 \n"),
              std::string::npos)
        << text;
}
