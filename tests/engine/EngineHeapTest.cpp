/*
 * Drives the engine heap through its public calls and then inspects the blocks it leaves behind.
 * Most heap tests allocate and free a few blocks and hand over to CheckHeap, which walks chunks
 * and free lists and compares them with the statistics, so damage is reported at the step that
 * caused it. The heap is one global state, so tests that set it up share a fixture that releases
 * it afterwards. Builds with AddressSanitizer also check that free payloads are poisoned. The last
 * fixture covers the settings value from which the heap size is taken.
 */
#include "engine/EngineHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures/LogCapture.h"
#include "fixtures/TempDir.h"
#include "library/GameSettings.h"
#include "library/SettingsKeys.h"
#include "platform/Registry.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(HEAP_TEST_ASAN)
// Clang announces the sanitizer through __has_feature, GCC through this macro. With neither,
// HEAP_TEST_ASAN stays undefined and #if reads it as 0.
#define HEAP_TEST_ASAN 1
#endif
#if HEAP_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr uint64_t kMegabyte = 1024 * 1024;

// Steps back over the 32-byte header in front of a payload. It only computes an address, so it
// also serves to name the block of a payload already freed.
const EngineBlockHeader* HeaderOf(const void* payload)
{
    return reinterpret_cast<const EngineBlockHeader*>(static_cast<const uint8_t*>(payload) - 32);
}

// The size includes the header, so adding it lands on the next header. It must not be used on a
// block marked lastInChunk, as nothing follows that one.
const EngineBlockHeader* NextBlock(const EngineBlockHeader* block)
{
    return reinterpret_cast<const EngineBlockHeader*>(reinterpret_cast<const uint8_t*>(block) + block->size);
}

// Walks every chunk and every free list and answers what is wrong, or "".
std::string CheckHeap(uint64_t expectBlocksInUse)
{
    // Kept between calls so that the storage is reused: the random test calls this function
    // 100,000 times. Both must be cleared at the start for that reason.
    static std::vector<const EngineBlockHeader*> freeByWalk, freeByList;
    freeByWalk.clear();
    freeByList.clear();
    uint64_t used = 0, usedBytes = 0, total = 0;
    for (int c = 0; c < EngineHeapChunkCount(); ++c) {
        const EngineBlockHeader* block = EngineHeapChunkFirstBlock(c);
        if (reinterpret_cast<uintptr_t>(block) % 32)
            return "chunk not on a 32-byte boundary";
        const EngineBlockHeader* previous = nullptr;
        uint64_t covered = 0;
        for (;;) {
            if (block->previousPhysical != previous)
                return "previous physical link broken";
            // A size of 0 would also keep the walk on the same block for ever, so it has to be
            // caught before NextBlock.
            if (block->size == 0 || block->size % 64)
                return "block size not a multiple of 64";
            covered += block->size;
            // Tested before moving on, so that a damaged size ends the walk with an answer instead
            // of leading it out of the chunk.
            if (covered > EngineHeapChunkBytes(c))
                return "blocks run past their chunk";
            if (block->used) {
                ++used;
                usedBytes += block->size;
                // What a request does not need is split off, so a used block has exactly its
                // class's size: 5,000 bytes sit in a block of 5,120.
                if (block->size != EngineHeapClassSize(block->sizeClass))
                    return "used block not its class's nominal size";
            } else {
                // Freeing merges neighbours, so two free blocks side by side mean that a merge was
                // missed.
                if (previous && !previous->used)
                    return "two free blocks adjacent";
                // A free block can have a size between two classes. Filing it by the class below
                // guarantees that every block in a list is at least as large as that list's class.
                if (block->sizeClass != EngineHeapFloorClass(block->size))
                    return "free block not in its floor class";
                freeByWalk.push_back(block);
#if HEAP_TEST_ASAN
                const auto* payload = reinterpret_cast<const uint8_t*>(block) + 32;
                // The payload is 32 bytes shorter than the block, so its last byte is at size -
                // 33, or 31 for a 64-byte block. Only the first and last bytes are looked at.
                if (!__asan_address_is_poisoned(payload) || !__asan_address_is_poisoned(payload + block->size - 33))
                    return "free payload not poisoned";
#endif
            }
            if (block->lastInChunk)
                break;
            previous = block;
            block = NextBlock(block);
        }
        // Catches a lastInChunk mark set too early, which would leave the end of the chunk outside
        // the walk.
        if (covered != EngineHeapChunkBytes(c))
            return "blocks do not tile their chunk";
        total += covered;
    }
    for (int c = 0; c < kEngineHeapClasses; ++c) {
        const EngineBlockHeader* previous = nullptr;
        // Comparing previousFree also ends a list that loops, since a block met twice would need
        // two different predecessors.
        for (const EngineBlockHeader* block = EngineHeapFreeListHead(c); block; block = block->nextFree) {
            if (block->used || block->sizeClass != c || block->previousFree != previous)
                return "free list " + std::to_string(c) + " damaged";
            // Checks one side only: the recorded highest class may be above every filled list, but
            // never below one.
            if (c > EngineHeapHighestClass())
                return "free block above the highest class";
            freeByList.push_back(block);
            previous = block;
        }
    }
    // Each free block of the chunks once in the lists, and nothing else.
    std::sort(freeByWalk.begin(), freeByWalk.end());
    // The walk goes by address and the lists by class, so both are sorted before they can be
    // compared.
    std::sort(freeByList.begin(), freeByList.end());
    if (freeByList != freeByWalk)
        return "free lists and chunks disagree";
    const EngineHeapStatistics statistics = GetEngineHeapStatistics();
    if (used != expectBlocksInUse || statistics.blocksInUse != used)
        return "in-use count wrong";
    if (statistics.bytesInUse != usedBytes || statistics.totalBytes != total)
        return "statistics wrong";
    return "";
}

class EngineHeapTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so the next test never meets a heap left over from this one.
    void TearDown() override { EngineHeapRelease(); }
};

// Needs no heap, since classes follow from sizes alone. Four classes span each doubling: 64 bytes
// is class 24 and 128 is class 28, so 2 MB, fifteen doublings above 64 bytes, is 24 + 15 x 4 = 84.
TEST(EngineHeapClasses, SizesAndClasses)
{
    struct Case {
        uint64_t bytes;
        int floorClass;
    } floors[] = {{64, 24}, {128, 28}, {192, 30}, {256, 32}, {320, 33}, {5120, 49}, {6000, 49}, {2 * kMegabyte, 84}};
    for (const Case& c : floors) {
        EXPECT_EQ(EngineHeapFloorClass(c.bytes), c.floorClass) << c.bytes;
        EXPECT_LE(EngineHeapClassSize(c.floorClass), c.bytes);
    }
    // Requests with the 32-byte header: 32 bytes fit a 64-byte block, 33 need 128.
    struct Request {
        size_t n;
        int sizeClass;
        uint64_t block;
    } requests[] = {{0, 24, 64},     {32, 24, 64},     {33, 28, 128},  {96, 28, 128},  {97, 30, 192},
                    {5000, 49, 5120}, {5088, 49, 5120}, {5089, 50, 6144}, {2 * kMegabyte - 32, 84, 2 * kMegabyte},
                    {(1u << 30) - 32, 120, 1u << 30}, {(1u << 30) - 31, -1, 0}, {SIZE_MAX, -1, 0}};
    // The header is added and the sum rounded up to a class whose size is a multiple of 64: 5,088
    // + 32 fits 5,120 exactly, while one byte more needs 6,144. The largest block is 1 GB.
    // SIZE_MAX + 32 would wrap round to 31, so the limit has to hold before the sum is trusted.
    for (const Request& r : requests) {
        EXPECT_EQ(EngineHeapRequestClass(r.n), r.sizeClass) << r.n;
        if (r.sizeClass >= 0) {
            EXPECT_EQ(EngineHeapClassSize(r.sizeClass), r.block) << r.n;
        }
    }
}

TEST_F(EngineHeapTest, InitFilesOneFreeBlockAndRejectsBadSizes)
{
    fixtures::LogCapture log;
    // The odd 63 bytes are dropped, because a chunk is a whole number of 64-byte units.
    ASSERT_TRUE(EngineHeapInit(kMegabyte + 63));
    EXPECT_EQ(EngineHeapChunkCount(), 1);
    EXPECT_EQ(EngineHeapChunkBytes(0), kMegabyte);
    const EngineBlockHeader* block = EngineHeapFreeListHead(EngineHeapFloorClass(kMegabyte));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block, EngineHeapChunkFirstBlock(0));
    EXPECT_EQ(block->size, kMegabyte);
    EXPECT_EQ(block->lastInChunk, 1);
    EXPECT_EQ(EngineHeapHighestClass(), EngineHeapFloorClass(kMegabyte));
    EXPECT_EQ(CheckHeap(0), "");
    EXPECT_FALSE(PurgeEngineCaches());

    // One byte too few for the smallest block, then 64 bytes more than the largest class.
    EXPECT_FALSE(EngineHeapInit(63));
    EXPECT_FALSE(EngineHeapInit((1ull << 30) + 64));
    // The 1 MB heap set up above is gone too: a refused size does not leave the old heap in place.
    EXPECT_FALSE(EngineHeapIsInitialised());
    EXPECT_EQ(log.CountLines("Engine heap"), 2);
}

TEST_F(EngineHeapTest, PayloadsAre32ByteAlignedAndSplitLeavesTheRest)
{
    ASSERT_TRUE(EngineHeapInit(64 * 1024));
    void* p = EngineAlloc(0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    EXPECT_EQ(HeaderOf(p)->size, 64u);
    EXPECT_EQ(HeaderOf(p)->sizeClass, 24);
    void* q = EngineAlloc(33);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 32, 0u);
    EXPECT_EQ(HeaderOf(q)->size, 128u);
    // A split hands out the front of the free block, so the second payload lies one 64-byte block
    // after the first.
    EXPECT_EQ(static_cast<uint8_t*>(q) - static_cast<uint8_t*>(p), 64);
    void* r = EngineAlloc(5000);
    EXPECT_EQ(HeaderOf(r)->size, 5120u);
    EXPECT_EQ(HeaderOf(r)->sizeClass, 49);
    EXPECT_EQ(CheckHeap(3), "");
    // Counts whole blocks, with headers and rounding, not the bytes asked for.
    EXPECT_EQ(GetEngineHeapStatistics().bytesInUse, 64u + 128u + 5120u);
}

// Freeing B then A leaves one free block in front of C; freeing C merges
// everything back into the whole chunk.
TEST_F(EngineHeapTest, FreesMergeWithBothNeighbours)
{
    ASSERT_TRUE(EngineHeapInit(64 * 1024));
    void* a = EngineAlloc(100);  // 192-byte block
    void* b = EngineAlloc(1000); // 1,280
    void* c = EngineAlloc(40);   // 128
    // Both neighbours are in use, so nothing merges yet. The merge comes when a is freed.
    EngineFree(b);
    EXPECT_EQ(CheckHeap(2), "");
    EngineFree(a);
    EXPECT_EQ(CheckHeap(1), "");
    const EngineBlockHeader* first = EngineHeapChunkFirstBlock(0);
    EXPECT_EQ(first->used, 0);
    EXPECT_EQ(first->size, 192u + 1280u);
    EXPECT_EQ(NextBlock(first), HeaderOf(c));
    // 1,472 is not a class size, so the merged block is filed under the class below it, that of
    // 1,280 bytes.
    EXPECT_EQ(EngineHeapFreeListHead(EngineHeapFloorClass(1472)), first);
    EngineFree(c);
    EXPECT_EQ(CheckHeap(0), "");
    // The merged block keeps the header at its front, which is why first still points to a valid
    // block.
    EXPECT_EQ(first->size, 64u * 1024u);
    EXPECT_EQ(first->lastInChunk, 1);
    EXPECT_EQ(EngineHeapFreeListHead(EngineHeapFloorClass(64 * 1024)), first);
    // The high-water mark stays at the 1,600 bytes of the three blocks, although everything is
    // free again.
    EXPECT_EQ(GetEngineHeapStatistics().highWaterBytes, 192u + 1280u + 128u);
}

// A free 192-byte block (list 30) and a free 320-byte block (list 33): a
// request for a 256-byte block (class 32) passes over list 30, takes the
// 320-byte block and leaves 64 bytes in list 24.
TEST_F(EngineHeapTest, RequestSkipsSmallerListsAndSplits)
{
    ASSERT_TRUE(EngineHeapInit(64 * 1024));
    void* small = EngineAlloc(160); // 192
    // The two keep blocks stay in use, so the freed blocks can merge neither with each other nor
    // with the rest of the chunk.
    void* keep1 = EngineAlloc(0);
    void* large = EngineAlloc(288); // 320
    void* keep2 = EngineAlloc(0);
    EngineFree(small);
    EngineFree(large);
    EXPECT_EQ(EngineHeapFreeListHead(30), HeaderOf(small));
    EXPECT_EQ(EngineHeapFreeListHead(33), HeaderOf(large));
    EXPECT_EQ(EngineHeapFreeListHead(24), nullptr);
    void* got = EngineAlloc(224); // 224 + 32 = 256
    EXPECT_EQ(got, large);
    EXPECT_EQ(HeaderOf(got)->size, 256u);
    EXPECT_EQ(HeaderOf(got)->sizeClass, 32);
    const EngineBlockHeader* rest = EngineHeapFreeListHead(24);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest, NextBlock(HeaderOf(got)));
    EXPECT_EQ(rest->size, 64u);
    EXPECT_EQ(EngineHeapFreeListHead(30), HeaderOf(small));
    EXPECT_EQ(CheckHeap(3), "");
    (void)keep1;
    (void)keep2;
}

TEST_F(EngineHeapTest, BadFreesAreLoggedAndIgnored)
{
    fixtures::LogCapture log;
    ASSERT_TRUE(EngineHeapInit(64 * 1024));
    void* a = EngineAlloc(10);
    void* b = EngineAlloc(10);
    void* c = EngineAlloc(10);
    EngineFree(b);
    const EngineHeapStatistics before = GetEngineHeapStatistics();
    EngineFree(b);                                // already free
    int local = 0;
    EngineFree(&local);                           // not from the heap
    EngineFree(static_cast<uint8_t*>(a) + 8);     // inside a block
    EngineFree(nullptr);                          // ignored without a word
    // Three lines for four calls, since the null pointer is passed over in silence.
    EXPECT_EQ(log.CountLines("not a block in use"), 3);
    EXPECT_EQ(GetEngineHeapStatistics().blocksInUse, before.blocksInUse);
    EXPECT_EQ(CheckHeap(2), "");
    EngineFree(a); // a merges with b's free block
    EngineFree(a); // its header now lies inside a free block
    EXPECT_EQ(log.CountLines("not a block in use"), 4);
    EXPECT_EQ(CheckHeap(1), "");
    EngineFree(c);
    EXPECT_EQ(CheckHeap(0), "");

    EngineHeapRelease();
    EXPECT_EQ(EngineAlloc(10), nullptr);
    EXPECT_EQ(EngineHeapTryAlloc(10), nullptr);
    // One line for the two refused calls, not one each.
    EXPECT_EQ(log.CountLines("before the heap is set up"), 1);
}

#if HEAP_TEST_ASAN
TEST_F(EngineHeapTest, FreePayloadsArePoisoned)
{
    ASSERT_TRUE(EngineHeapInit(64 * 1024));
    auto* a = static_cast<uint8_t*>(EngineAlloc(40));
    void* b = EngineAlloc(40);
    EXPECT_FALSE(__asan_address_is_poisoned(a + 39));
    // The request takes a 128-byte block with room for 96 bytes. The 56 bytes beyond the 40 asked
    // for are poisoned, so a small overrun is caught inside the block.
    EXPECT_TRUE(__asan_address_is_poisoned(a + 40)) << "past the request";
    EngineFree(a);
    EXPECT_TRUE(__asan_address_is_poisoned(a));
    // The sanitizer answers with the first poisoned address, or null if there is none. Getting a
    // back means the poison starts at the first byte.
    EXPECT_TRUE(__asan_region_is_poisoned(a, 40) == a);
    EngineFree(b);
}
#endif

// Random sizes freed in random order, with growth, checked after each step.
TEST_F(EngineHeapTest, RandomAllocationsKeepEveryInvariant)
{
    ASSERT_TRUE(EngineHeapInit(256 * 1024));
    // A fixed seed gives the same sequence on every run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(20261215);
    struct Live {
        uint8_t* p;
        size_t n;
        uint8_t fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 100000; ++step) {
        // Slightly more steps allocate than free, so the number of live blocks climbs towards 300.
        // There a free is forced, as an allocation is when none are live.
        const bool allocate = live.empty() || (live.size() < 300 && rng() % 100 < 52);
        if (allocate) {
            size_t n;
            const uint32_t kind = rng() % 1000;
            // One request in a thousand takes 2 to 3 MB, nineteen take 64 to 320 KB, and the
            // others stay below 6,000 bytes and may be 0.
            if (kind == 0)
                n = 2 * kMegabyte + rng() % (kMegabyte); // above a growth chunk
            else if (kind < 20)
                n = 64 * 1024 + rng() % (256 * 1024);
            else
                n = rng() % 6000;
            auto* p = static_cast<uint8_t*>(EngineAlloc(n));
            ASSERT_NE(p, nullptr);
#if HEAP_TEST_ASAN
            ASSERT_EQ(__asan_region_is_poisoned(p, n), nullptr) << "step " << step;
#endif
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
            // The low byte of the step number, so blocks made within 256 steps of each other carry
            // different fills.
            const uint8_t fill = static_cast<uint8_t>(step);
            std::memset(p, fill, n);
            live.push_back({p, n, fill});
        } else {
            const size_t at = rng() % live.size();
            const Live gone = live[at];
            // A block that overlapped another would have lost its fill.
            for (size_t i = 0; i < gone.n; i += 61)
                ASSERT_EQ(gone.p[i], gone.fill) << "step " << step;
            EngineFree(gone.p);
            // The last entry takes the freed one's place, which removes it without shifting the
            // others. The order of live has no meaning here.
            live[at] = live.back();
            live.pop_back();
        }
        const std::string problem = CheckHeap(live.size());
        ASSERT_EQ(problem, "") << "step " << step;
    }
    EXPECT_GT(EngineHeapChunkCount(), 1) << "the run should have grown the heap";
    for (const Live& l : live)
        EngineFree(l.p);
    EXPECT_EQ(CheckHeap(0), "");
}

TEST_F(EngineHeapTest, ARequestAboveTwoMegabytesGrowsOneLargeChunk)
{
    ASSERT_TRUE(EngineHeapInit(kMegabyte));
    auto* p = static_cast<uint8_t*>(EngineAlloc(5 * kMegabyte));
    ASSERT_NE(p, nullptr);
    p[0] = 1;
    p[5 * kMegabyte - 1] = 2;
    EXPECT_EQ(EngineHeapChunkCount(), 2);
    // With its header the request no longer fits the 5 MB class and takes the 6 MB one, so the
    // chunk is 6 MB and the total 1 + 6 = 7 MB.
    EXPECT_EQ(EngineHeapChunkBytes(1), 6 * kMegabyte);
    EXPECT_EQ(GetEngineHeapStatistics().totalBytes, 7 * kMegabyte);
    EXPECT_EQ(CheckHeap(1), "");
    EngineFree(p);
    EXPECT_EQ(CheckHeap(0), "");
}

// With nothing for the caches to drop, each request that the free lists
// cannot meet adds exactly one 2 MB chunk.
TEST_F(EngineHeapTest, ExhaustionGrowsOneChunkPerFailedRequest)
{
    ASSERT_TRUE(EngineHeapInit(kMegabyte));
    // The block leaves 256 KB of a 2 MB chunk, too little for a second one of its kind, and the
    // first chunk of 1 MB is too small from the start.
    const size_t n = 3 * kMegabyte / 2; // a 1.75 MB block: one per chunk
    for (int i = 1; i < kEngineHeapMaxChunks; ++i) {
        // EngineHeapTryAlloc gives up where EngineAlloc grows the heap, so the added chunk comes
        // from the call below.
        EXPECT_EQ(EngineHeapTryAlloc(n), nullptr);
        ASSERT_NE(EngineAlloc(n), nullptr);
        EXPECT_EQ(EngineHeapChunkCount(), i + 1);
        EXPECT_EQ(EngineHeapChunkBytes(i), 2 * kMegabyte);
        // The small rest of each chunk still serves small requests.
        ASSERT_NE(EngineAlloc(1000), nullptr);
        EXPECT_EQ(EngineHeapChunkCount(), i + 1);
    }
    // Class 84 is that of a whole 2 MB chunk as it is filed before being split.
    EXPECT_EQ(EngineHeapHighestClass(), 84);
    EXPECT_EQ(CheckHeap(2 * (kEngineHeapMaxChunks - 1)), "");
}

TEST_F(EngineHeapTest, AThirtyThirdChunkEndsTheProgramAfterItsLogLine)
{
    fixtures::LogCapture log;
    ASSERT_TRUE(EngineHeapInit(kMegabyte));
    // The statement runs in a child process. The first 31 requests fill the table up to 32 chunks
    // and the next one must end the program with 255; reaching _Exit(0) would fail the test.
    EXPECT_EXIT(
        {
            for (int i = 0; i < kEngineHeapMaxChunks; ++i)
                EngineAlloc(3 * kMegabyte / 2);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(255), "");
    // The total is the first 1 MB and 31 chunks of 2 MB: 63 MB, or 66,060,288 bytes. The line is
    // written by the child and counted in the parent.
    EXPECT_EQ(log.CountLines("Engine heap has no chunk left: request of 1572864 bytes, 32 chunks, 66060288 bytes"), 1);
}

// Points the registry to a temporary folder and fixes the physical memory at 48 MB, so the default
// size does not depend on the machine running the test.
class EngineHeapSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetRegistryFolderOverride(m_registry.Path());
        SetPhysicalMemorySource([] { return uint64_t(48) << 20; }); // 32 MB heap by default
    }
    void TearDown() override
    {
        SetPhysicalMemorySource(nullptr);
        platform::SetRegistryFolderOverride("");
    }
    // Destroyed after TearDown, when the override no longer points to its folder.
    fixtures::TempDir m_registry;
};

TEST_F(EngineHeapSettingsTest, SizeOutsideOneToOneThousandTwentyFourTakesTheDefault)
{
    struct Case {
        int32_t megabytes;
        uint64_t bytes;
        int logLines;
    } cases[] = {{1, kMegabyte, 0},      {18, 18 * kMegabyte, 0},  {1024, 1024 * kMegabyte, 0},
                 {0, 32 * kMegabyte, 1}, {1025, 32 * kMegabyte, 1}, {-1, 32 * kMegabyte, 1},
                 {INT32_MAX, 32 * kMegabyte, 1}};
    // The limits 1 and 1024 are accepted as they stand. Their neighbours 0 and 1025 take the 32 MB
    // default and log one line, as do -1 and INT32_MAX.
    for (const Case& c : cases) {
        // A new capture for each case keeps its line count apart from the others.
        fixtures::LogCapture log;
        CGameSettings settings;
        settings.EngineHeapMegabytes = c.megabytes;
        EXPECT_EQ(settings.GetEngineHeapBytes(), c.bytes) << c.megabytes;
        EXPECT_EQ(log.CountLines("Engine heap size"), c.logLines) << c.megabytes;
    }
}

} // namespace
