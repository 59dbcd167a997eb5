// The colour ramp: tints, blends, the queue, long gaps and bad gammas. What
// reaches the device is read from the engine's stored gamma ramp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/ColourRamp.h"
#include "engine/EngineDevice.h"

namespace colour_ramp_test {

const uint16_t* DeviceRamp()
{
    return GetEngineDeviceState().GammaRamp;
}

void MarkDevice(uint16_t value)
{
    std::fill(std::begin(GetEngineDeviceState().GammaRamp), std::end(GetEngineDeviceState().GammaRamp), value);
}

bool AllEntries(const uint16_t* ramp, uint16_t value)
{
    for (int32_t i = 0; i < kColourRampEntries; ++i)
        if (ramp[i] != value)
            return false;
    return true;
}

} // namespace colour_ramp_test

using namespace colour_ramp_test;

TEST(ColourRamp, ConstructionHoldsZerosAndTouchesNoDevice)
{
    MarkDevice(7);
    CColourRamp ramp;
    EXPECT_EQ(ramp.Gamma, 0.0f);
    EXPECT_EQ(ramp.Active, 0);
    EXPECT_TRUE(AllEntries(ramp.Current, 0));
    EXPECT_TRUE(AllEntries(ramp.Target, 0));
    EXPECT_TRUE(AllEntries(DeviceRamp(), 7));
    ramp.SetGamma(0.0f);  // the same gamma: only re-sends the stored ramp
    EXPECT_TRUE(AllEntries(DeviceRamp(), 7));
}

TEST(ColourRamp, TintTables)
{
    uint16_t ramp[kColourRampEntries];
    CColourRamp::ComputeRamp(ramp, 0, 1.0f);
    for (int32_t i = 0; i < 256; ++i) {
        const uint16_t expected = uint16_t(std::lround(double(i) / 256.0 * 65535.0));
        EXPECT_EQ(ramp[i], expected);
        EXPECT_EQ(ramp[256 + i], expected);
        EXPECT_EQ(ramp[512 + i], expected);
    }
    EXPECT_EQ(ramp[255], 65279);
    for (float gamma : {0.0f, 0.5f, 1.0f, 2.0f}) {
        CColourRamp::ComputeRamp(ramp, 8, gamma);
        for (int32_t i = 0; i < 256; ++i) {
            EXPECT_EQ(ramp[i], 65535);
            EXPECT_EQ(ramp[256 + i], 0);
            EXPECT_EQ(ramp[512 + i], 0);
        }
    }
    // Entry 128 (g = 0.5 at gamma 1) of each tint: R, G, B.
    struct Case {
        int32_t mode;
        uint16_t r, g, b;
    };
    const Case cases[] = {
        {1, 32768, 10923, 10923}, {2, 32768, 10923, 32768}, {3, 16384, 16384, 49151}, {4, 65535, 32768, 32768},
        {11, 65535, 32768, 32768}, {5, 32768, 32768, 65535}, {6, 65535, 65535, 65535}, {7, 0, 0, 0},
        {9, 16384, 0, 0},         {10, 0, uint16_t(std::lround(std::sin(3.14159265358979323846 / 2) * 65535)), 0},
        {12, 0, 0, 0},            {13, 0, 0, 0}, {14, 0, 0, 49151}, {15, 32768, 45875, 0},
    };
    for (const Case& c : cases) {
        CColourRamp::ComputeRamp(ramp, c.mode, 1.0f);
        EXPECT_EQ(ramp[128], c.r) << c.mode;
        EXPECT_EQ(ramp[256 + 128], c.g) << c.mode;
        EXPECT_EQ(ramp[512 + 128], c.b) << c.mode;
    }
    // Entry 64 (g = 0.25): tint 12's red and 13's green start there (sin 0);
    // entry 96 (g = 0.375): a peak of red for 12, of green for 13.
    CColourRamp::ComputeRamp(ramp, 12, 1.0f);
    EXPECT_EQ(ramp[96], 65535);
    EXPECT_EQ(ramp[256 + 96], 0);
    CColourRamp::ComputeRamp(ramp, 13, 1.0f);
    EXPECT_EQ(ramp[96], 0);
    EXPECT_EQ(ramp[256 + 96], 65535);
    // Tint 10, entry 0: blue sin(0) = 0; entry 32 (g = 1/8): blue only.
    CColourRamp::ComputeRamp(ramp, 10, 1.0f);
    EXPECT_EQ(ramp[32], 0);
    EXPECT_GT(ramp[512 + 32], 0);
    // A mode above 15 leaves the ramp as it was.
    std::fill(std::begin(ramp), std::end(ramp), uint16_t(1234));
    CColourRamp::ComputeRamp(ramp, 16, 1.0f);
    CColourRamp::ComputeRamp(ramp, -1, 1.0f);
    EXPECT_TRUE(AllEntries(ramp, 1234));
}

TEST(ColourRamp, BadGammasStayInRange)
{
    uint16_t ramp[kColourRampEntries];
    CColourRamp::ComputeRamp(ramp, 0, 0.0f);
    EXPECT_TRUE(AllEntries(ramp, 0));
    CColourRamp::ComputeRamp(ramp, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(AllEntries(ramp, 0));
    CColourRamp::ComputeRamp(ramp, 0, -1.0f);  // (i / 256)^-1: above 1, clamped
    EXPECT_TRUE(AllEntries(ramp, 65535));
    CColourRamp::ComputeRamp(ramp, 9, -0.5f);
    EXPECT_EQ(ramp[10], 65535);
    EXPECT_EQ(ramp[256 + 10], 0);
}

TEST(ColourRamp, BlackToWhiteHalfway)
{
    CColourRamp ramp;
    ramp.SetGamma(1.0f);
    ramp.StartTransition(7, 500, 0);  // black at once
    EXPECT_EQ(ramp.Active, 0);
    EXPECT_TRUE(AllEntries(DeviceRamp(), 0));
    ramp.StartTransition(6, 1000, 1000);
    EXPECT_EQ(ramp.Active, 1);
    ramp.Update(1500);
    EXPECT_TRUE(AllEntries(ramp.Current, 32767));
    EXPECT_TRUE(AllEntries(DeviceRamp(), 32767));
    ramp.Update(1999);
    EXPECT_EQ(ramp.Active, 1);
    ramp.Update(2000);
    EXPECT_EQ(ramp.Active, 0);
    EXPECT_TRUE(AllEntries(DeviceRamp(), 65535));
    // Idle: an update changes nothing.
    MarkDevice(9);
    ramp.Update(5000);
    EXPECT_TRUE(AllEntries(DeviceRamp(), 9));
}

TEST(ColourRamp, LongGapsAndClockWrap)
{
    CColourRamp ramp;
    ramp.SetGamma(1.0f);
    ramp.StartTransition(7, 0, 0);
    // A 40 s gap ends a 1 s transition (no overflow of the fraction).
    ramp.StartTransition(6, 100, 1000);
    ramp.Update(40100);
    EXPECT_EQ(ramp.Active, 0);
    EXPECT_TRUE(AllEntries(ramp.Current, 65535));
    // A long transition whose elapsed time times 65536 passes 32 bits.
    ramp.StartTransition(7, 0, 100000);
    ramp.Update(50000);
    EXPECT_TRUE(AllEntries(ramp.Current, 32767));
    // The clock wraps between the start and now.
    ramp.StartTransition(6, 0xFFFFFF00u, 1024);
    ramp.Update(0x100u);
    EXPECT_EQ(ramp.Active, 1);
    EXPECT_EQ(ramp.Current[0], 49151);  // halfway from 32767 to 65535
}

TEST(ColourRamp, QueueRunsInOrderAndDropsTheNinth)
{
    CColourRamp ramp;
    ramp.SetGamma(1.0f);
    ramp.StartTransition(6, 0, 0);
    ramp.StartTransition(9, 0, 1500);
    ramp.QueueTransition(7, 1500);
    ramp.Update(1500);
    EXPECT_EQ(ramp.Active, 1);
    EXPECT_EQ(ramp.Mode, 7);
    EXPECT_EQ(ramp.StartTime, 1500u);
    EXPECT_EQ(ramp.Current[128], 16384);  // tint 9 in full
    ramp.Update(2250);
    EXPECT_EQ(ramp.Current[128], 8192);
    ramp.Update(3000);
    EXPECT_EQ(ramp.Active, 0);
    EXPECT_TRUE(AllEntries(DeviceRamp(), 0));

    for (int32_t i = 0; i < 9; ++i)
        ramp.QueueTransition(i == 8 ? 6 : 7, 10);
    EXPECT_EQ(ramp.QueueCount, 8);
    // A new start empties the queue.
    ramp.StartTransition(6, 0, 10);
    EXPECT_EQ(ramp.QueueCount, 0);
    ramp.Update(10);
    EXPECT_EQ(ramp.Active, 0);
    EXPECT_TRUE(AllEntries(DeviceRamp(), 65535));
}

TEST(ColourRamp, QueuedZeroDurationAppliesAtOnce)
{
    CColourRamp ramp;
    ramp.SetGamma(1.0f);
    ramp.StartTransition(6, 0, 100);
    ramp.QueueTransition(8, 0);
    ramp.Update(100);
    EXPECT_EQ(ramp.Active, 0);
    EXPECT_EQ(ramp.Mode, 8);
    EXPECT_EQ(DeviceRamp()[0], 65535);
    EXPECT_EQ(DeviceRamp()[256], 0);
    // A zero-duration entry followed by a timed one: the timed one runs.
    ramp.StartTransition(7, 200, 100);
    ramp.QueueTransition(6, 0);
    ramp.QueueTransition(8, 100);
    ramp.Update(300);
    EXPECT_EQ(ramp.Active, 1);
    EXPECT_EQ(ramp.Mode, 8);
    EXPECT_TRUE(AllEntries(ramp.Current, 65535));
    ramp.Update(350);
    EXPECT_EQ(ramp.Current[0], 65535);
    EXPECT_EQ(ramp.Current[256], 32767);
}

TEST(ColourRamp, SetGammaDropsTransitionsUnlessUnchanged)
{
    CColourRamp ramp;
    ramp.SetGamma(1.0f);
    ramp.StartTransition(7, 0, 1000);
    ramp.QueueTransition(6, 1000);
    ramp.SetGamma(1.0f);
    EXPECT_EQ(ramp.Active, 1);
    EXPECT_EQ(ramp.QueueCount, 1);
    ramp.SetGamma(2.0f);
    EXPECT_EQ(ramp.Active, 0);
    EXPECT_EQ(ramp.QueueCount, 0);
    EXPECT_EQ(ramp.Mode, 0);
    EXPECT_EQ(DeviceRamp()[64], uint16_t(std::lround(std::pow(0.25, 0.5) * 65535.0)));
    // Reset keeps the gamma and hands nothing over.
    ramp.StartTransition(7, 0, 0);
    MarkDevice(3);
    ramp.Reset();
    EXPECT_EQ(ramp.Gamma, 2.0f);
    EXPECT_EQ(ramp.Current[64], 32768);
    EXPECT_TRUE(AllEntries(DeviceRamp(), 3));
    // A mode above 15 keeps the target it had.
    ramp.StartTransition(20, 0, 0);
    EXPECT_EQ(ramp.Current[64], 32768);
}
