// The committed sine table: its pinned entries, its symmetries (truncation
// toward zero keeps them exact), the quarter past a full turn that the
// cosine reads, and every entry against the sine it stands for.
#include <gtest/gtest.h>

#include <cmath>

#include "library/SineTable.h"

namespace {

TEST(SineTable, PinnedEntries)
{
    EXPECT_EQ(kSineTable[0], 0);
    EXPECT_EQ(kSineTable[1], 201);
    EXPECT_EQ(kSineTable[2], 402);
    EXPECT_EQ(kSineTable[3], 603);
    EXPECT_EQ(kSineTable[512], kSineOne);
    EXPECT_EQ(kSineTable[1024], 0);
    EXPECT_EQ(kSineTable[1536], -kSineOne);
    EXPECT_EQ(kSineTable[2048], 0);
    EXPECT_EQ(kSineTable[kSineTableSize - 1], kSineTable[511]);
}

TEST(SineTable, SymmetriesHoldExactly)
{
    for (int32_t i = 0; i <= 512; ++i)
        ASSERT_EQ(kSineTable[1024 - i], kSineTable[i]) << i;
    for (int32_t i = 0; i <= 1024; ++i)
        ASSERT_EQ(kSineTable[1024 + i], -kSineTable[i]) << i;
    for (int32_t i = 0; i < 512; ++i)
        ASSERT_EQ(kSineTable[2048 + i], kSineTable[i]) << i;
    for (int32_t i = 1; i <= 512; ++i)
        ASSERT_GT(kSineTable[i], kSineTable[i - 1]) << i;
}

TEST(SineTable, EveryEntryIsTheTruncatedSine)
{
    const long double step = 2.0L * 3.14159265358979323846264338327950288L / 2048.0L;
    for (int32_t i = 0; i < kSineTableSize; ++i) {
        const long double exact = std::sin(step * i) * 65536.0L;
        // Within one unit of the exact value, and never further from zero.
        ASSERT_LE(std::fabs(exact - kSineTable[i]), 1.0L) << i;
        ASSERT_LE(std::abs(kSineTable[i]), int32_t(std::fabs(exact) + 1e-9L)) << i;
    }
}

TEST(SineTable, SineAndCosineUseTheLowElevenBits)
{
    EXPECT_EQ(SineOf(512), kSineOne);
    EXPECT_EQ(CosineOf(0), kSineOne);
    EXPECT_EQ(CosineOf(1024), -kSineOne);
    EXPECT_EQ(SineOf(2048 + 3), 603);
    EXPECT_EQ(SineOf(-1), kSineTable[2047]);
    EXPECT_EQ(CosineOf(2047), kSineTable[2559]);
}

} // namespace
