/*
 * Pins down the allocation rules that callers depend on: a zero size gives null, null may be
 * freed, and ResizeBlock moves the data to another block, giving up the old one only when it
 * succeeds.
 */
#include "library/MemAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(MemAlloc, ZeroBytesGiveNull)
{
    EXPECT_EQ(MemAlloc(0), nullptr);
    void* block = MemAlloc(1);
    EXPECT_NE(block, nullptr);
    MemFree(block);
    MemFree(nullptr);
}

TEST(ResizeBlock, CopiesTheSmallerSizeAndFreesTheOldBlock)
{
    struct Case {
        size_t oldSize, newSize, copied;
    };
    // Growing 8 to 16 and shrinking 16 to 8 both carry over 8 bytes; the rest of a grown block is
    // not compared.
    for (Case c : {Case{8, 16, 8}, Case{16, 8, 8}, Case{12, 12, 12}}) {
        auto* old = static_cast<uint8_t*>(MemAlloc(c.oldSize));
        for (size_t i = 0; i < c.oldSize; ++i)
            old[i] = uint8_t(i + 1);
        auto* fresh = static_cast<uint8_t*>(ResizeBlock(old, c.oldSize, c.newSize));
        ASSERT_NE(fresh, nullptr);
        for (size_t i = 0; i < c.copied; ++i)
            EXPECT_EQ(fresh[i], uint8_t(i + 1));
        MemFree(fresh); // the old block is already gone (ASan would see a leak or a double free)
    }
}

TEST(ResizeBlock, FailureAnswersNullAndKeepsTheOldBlock)
{
    auto* old = static_cast<uint8_t*>(MemAlloc(4));
    std::memcpy(old, "abc", 4);
    // After either failure, size zero or a size above the limit, the caller still owns old and
    // must free it.
    EXPECT_EQ(ResizeBlock(old, 4, 0), nullptr);
    SetMemAllocLimit(100);
    EXPECT_EQ(ResizeBlock(old, 4, 1000), nullptr);
    SetMemAllocLimit(SIZE_MAX);
    EXPECT_STREQ(reinterpret_cast<char*>(old), "abc");
    MemFree(old);

    // From nothing: a fresh block, nothing copied.
    void* fresh = ResizeBlock(nullptr, 50, 8);
    EXPECT_NE(fresh, nullptr);
    MemFree(fresh);
}
