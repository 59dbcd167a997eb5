/*
 * Checks the buffer's growth policy: it allocates exactly what is asked, never gives memory back
 * on shrinking, and ends up empty when an allocation fails.
 */
#include "library/GrowBuffer.h"
#include "library/MemAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(QvGrowBuffer, GrowsToExactlyTheRequestAndKeepsItsBlockWhenShrinking)
{
    QvGrowBuffer buffer;
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_TRUE(buffer.Resize(0)); // nothing to allocate
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Capacity(), 0u);

    ASSERT_TRUE(buffer.Resize(100));
    EXPECT_EQ(buffer.Capacity(), 100u);
    EXPECT_EQ(buffer.Size(), 100u);
    uint8_t* block = buffer.Data();
    ASSERT_NE(block, nullptr);
    block[0] = 0xAB;
    // Offset 39 is the last byte that the smaller size of 40 still covers.
    block[39] = 0xCD;

    // Smaller or equal: same block, same contents, only the size changes.
    for (size_t n : {40u, 100u, 0u}) {
        ASSERT_TRUE(buffer.Resize(n));
        EXPECT_EQ(buffer.Data(), block);
        EXPECT_EQ(buffer.Capacity(), 100u);
        EXPECT_EQ(buffer.Size(), n);
    }
    EXPECT_EQ(block[0], 0xAB);
    EXPECT_EQ(block[39], 0xCD);

    // Larger: a new block of exactly the new size.
    ASSERT_TRUE(buffer.Resize(101));
    EXPECT_EQ(buffer.Capacity(), 101u);
    EXPECT_EQ(buffer.Size(), 101u);
}

TEST(QvGrowBuffer, FailedGrowthClearsEverything)
{
    QvGrowBuffer buffer;
    ASSERT_TRUE(buffer.Resize(64));
    // The limit is global to the allocator, so it is lifted right after the failing call;
    // otherwise it would also restrict later tests.
    SetMemAllocLimit(1000);
    EXPECT_FALSE(buffer.Resize(2000));
    SetMemAllocLimit(SIZE_MAX);
    // The old 64-byte block is gone as well, so callers must not count on their earlier contents
    // after a failed Resize.
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Capacity(), 0u);
    EXPECT_EQ(buffer.Size(), 0u);
    // Usable again afterwards.
    ASSERT_TRUE(buffer.Resize(16));
    EXPECT_NE(buffer.Data(), nullptr);
}
